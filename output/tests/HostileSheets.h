// Hostile workbooks for the spreadsheet readers, made on the fly: small files of a few hundred bytes
// to a few hundred KB that expand, when unpacked, into deep nesting, counts that overflow, millions of
// strings or one large part named by many sheets. Each zip entry is a list of pieces repeated a number
// of times and is packed as it is produced, so even an entry of 250 MB costs no memory to write.
// Tests and benchmarks only.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <zip.h>

namespace hostile_sheets {

// A piece of an entry: `bytes` written `times` times.
struct Piece {
  QByteArray bytes;
  int64_t times = 1;
};

struct Entry {
  const char* name;
  std::vector<Piece> pieces;
};

namespace detail {

struct Producer {
  const std::vector<Piece>* pieces = nullptr;
  size_t piece = 0;
  int64_t done = 0;      // copies of the current piece written
  qsizetype offset = 0;  // bytes of the current copy written
};

inline zip_int64_t Produce(void* state, void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
  auto* p = static_cast<Producer*>(state);
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      p->piece = 0;
      p->done = 0;
      p->offset = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      auto* out = static_cast<char*>(data);
      zip_uint64_t written = 0;
      while (written < length && p->piece < p->pieces->size()) {
        const Piece& piece = (*p->pieces)[p->piece];
        if (p->done >= piece.times || piece.bytes.isEmpty()) {
          ++p->piece;
          p->done = 0;
          p->offset = 0;
          continue;
        }
        const auto n =
            std::min<zip_uint64_t>(length - written, static_cast<zip_uint64_t>(piece.bytes.size() - p->offset));
        std::memcpy(out + written, piece.bytes.constData() + p->offset, n);
        written += n;
        p->offset += static_cast<qsizetype>(n);
        if (p->offset == piece.bytes.size()) {
          p->offset = 0;
          ++p->done;
        }
      }
      return static_cast<zip_int64_t>(written);
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
      return 2 * sizeof(int);
    case ZIP_SOURCE_FREE:
      delete p;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return ZIP_SOURCE_SUPPORTS_READABLE;
    default:
      return -1;
  }
}

}  // namespace detail

// Writes the zip; false when it cannot be written.
inline bool WriteZip(const QString& file, const std::vector<Entry>& entries) {
  int error = 0;
  zip_t* zip = zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (zip == nullptr) return false;
  for (const Entry& entry : entries) {
    auto* producer = new detail::Producer{&entry.pieces};
    zip_source_t* source = zip_source_function(zip, detail::Produce, producer);
    if (source == nullptr) {
      delete producer;
      zip_discard(zip);
      return false;
    }
    const zip_int64_t index = zip_file_add(zip, entry.name, source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      zip_discard(zip);
      return false;
    }
    // The mimetype of an .ods stays stored, as the format wants it.
    if (std::strcmp(entry.name, "mimetype") == 0)
      zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    else
      zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
  }
  return zip_close(zip) == 0;
}

// ---- The parts around the hostile ones ----

inline const QByteArray kOdsHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
    "<table:table table:name=\"Blatt\">";
inline const QByteArray kOdsTail = "</table:table></office:spreadsheet></office:body></office:document-content>";

// An .ods whose table is `rows`.
inline bool WriteOds(const QString& file, std::vector<Piece> rows) {
  std::vector<Piece> content{{kOdsHead}};
  for (Piece& piece : rows) content.push_back(std::move(piece));
  content.push_back({kOdsTail});
  return WriteZip(
      file, {{"mimetype", {{"application/vnd.oasis.opendocument.spreadsheet"}}}, {"content.xml", std::move(content)}});
}

// An .xlsx with the sheets named "S1" ... of `sheet_targets` (paths below xl/), and more parts.
inline bool WriteXlsx(const QString& file, const std::vector<QByteArray>& sheet_targets, std::vector<Entry> parts) {
  QByteArray sheets, rels;
  for (size_t i = 0; i < sheet_targets.size(); ++i) {
    const QByteArray n = QByteArray::number(static_cast<qint64>(i + 1));
    sheets += "<sheet name=\"S" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"" +
            sheet_targets[i] + "\"/>";
  }
  rels +=
      "<Relationship Id=\"rS\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
      "sharedStrings\" Target=\"sharedStrings.xml\"/>";
  std::vector<Entry> entries{
      {"_rels/.rels",
       {{"<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
         "relationships\"><Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
         "Target=\"xl/workbook.xml\"/></Relationships>"}}},
      {"xl/workbook.xml",
       {{"<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>" +
         sheets + "</sheets></workbook>"}}},
      {"xl/_rels/workbook.xml.rels",
       {{"<?xml version=\"1.0\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
         rels + "</Relationships>"}}},
  };
  for (Entry& part : parts) entries.push_back(std::move(part));
  return WriteZip(file, entries);
}

inline const QByteArray kSheetHead =
    "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
inline const QByteArray kSheetTail = "</sheetData></worksheet>";

// ---- The hostile workbooks ----

enum class Kind {
  kOdsNestedSpans,           // a cell's text in `scale` nested spans
  kOdsNestedRowGroups,       // a row in `scale` nested row groups
  kOdsRowRepeatOverflow,     // a row of two cells repeated 2^63 - 1 times after a first row
  kOdsColumnRepeatOverflow,  // empty cells repeated 2^63 - 1 times after A1, then a far cell
  kOdsBlankRuns,             // one cell of `scale` runs of 1024 blanks
  kXlsxEmptySharedStrings,   // `scale` empty shared strings
  kXlsxSheetsShareAPart,     // 1024 sheets naming one part of `scale` bytes of blanks
};

struct Case {
  const char* name;
  Kind kind;
  int64_t scale;            // for the tests; the figures use more
  const char* reason = "";  // what the refusal says
};

inline bool Write(const QString& file, Kind kind, int64_t scale) {
  switch (kind) {
    case Kind::kOdsNestedSpans:
      return WriteOds(file, {{"<table:table-row><table:table-cell office:value-type=\"string\"><text:p>"},
                             {"<text:span>", scale},
                             {"tief"},
                             {"</text:span>", scale},
                             {"</text:p></table:table-cell></table:table-row>"}});
    case Kind::kOdsNestedRowGroups:
      return WriteOds(file, {{"<table:table-row-group>", scale},
                             {"<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"1\"/>"
                              "</table:table-row>"},
                             {"</table:table-row-group>", scale}});
    case Kind::kOdsRowRepeatOverflow:
      return WriteOds(
          file,
          {{"<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"1\"/></table:table-row>"
            "<table:table-row table:number-rows-repeated=\"9223372036854775807\">"
            "<table:table-cell office:value-type=\"float\" office:value=\"2\"/>"
            "<table:table-cell office:value-type=\"float\" office:value=\"3\"/></table:table-row>"}});
    case Kind::kOdsColumnRepeatOverflow:
      return WriteOds(file, {{"<table:table-row><table:table-cell office:value-type=\"string\"><text:p>A1</text:p>"
                              "</table:table-cell>"
                              "<table:table-cell table:number-columns-repeated=\"9223372036854775807\"/>"
                              "<table:table-cell office:value-type=\"string\"><text:p>weit</text:p>"
                              "</table:table-cell></table:table-row>"}});
    case Kind::kOdsBlankRuns:
      return WriteOds(file, {{"<table:table-row><table:table-cell office:value-type=\"string\"><text:p>"},
                             {"<text:s text:c=\"1024\"/>", scale},
                             {"</text:p></table:table-cell></table:table-row>"}});
    case Kind::kXlsxEmptySharedStrings:
      return WriteXlsx(file, {"worksheets/sheet1.xml"},
                       {{"xl/worksheets/sheet1.xml", {{kSheetHead + kSheetTail}}},
                        {"xl/sharedStrings.xml",
                         {{"<?xml version=\"1.0\"?><sst "
                           "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"},
                          {"<si/>", scale},
                          {"</sst>"}}}});
    case Kind::kXlsxSheetsShareAPart:
      return WriteXlsx(file, std::vector<QByteArray>(1024, "worksheets/sheet1.xml"),
                       {{"xl/worksheets/sheet1.xml", {{kSheetHead}, {"        ", scale / 8}, {kSheetTail}}}});
  }
  return false;
}

}  // namespace hostile_sheets
