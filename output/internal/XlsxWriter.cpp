/*
 * Builds a workbook package as XML text, deflates it and writes it as a zip. Rows and cells gather
 * in pending_, which goes to the body's Deflater in pieces; EndSheet ends that stream, compresses
 * the sheet's head separately, since the used range is known only then, and keeps both in done_.
 * Finish builds the small parts around the kept sheets and passes everything to ZipFile. A sheet
 * needs BeginRow, its cells and EndRow for each row, then EndSheet; nothing is sorted, so the
 * calls' order is the file's order. Formats registered with Style are shared by all sheets and
 * written last.
 */
#include "output/internal/XlsxWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <initializer_list>

#include <QDateTime>

#include <zlib.h>

#include "foundation/AtomicSave.h"
#include "foundation/Exceptions.h"
#include "foundation/Utf8.h"
#include "output/internal/XlsxTheme.h"

namespace output::internal {

namespace {

constexpr char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr char kMainNamespace[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr char kRelationships[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// The format keeps the number format ids below this for its built-in formats; the masks of the
// workbook count up from here.
constexpr int kFirstCustomFormat = 164;
// The default width of a column in characters; a column of another width is marked as such.
constexpr double kDefaultColumnWidth = 8.43;
// The XML handed to the compressor in pieces of about this size.
constexpr qsizetype kPendingBytes = 256 * 1024;

// The buffer holds the longest value, "-9223372036854775808" with 20 characters. std::to_chars
// writes no terminator, so the length comes from the returned pointer.
void AppendNumber(QByteArray& out, int64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr - buffer);
}

// A number as the format stores it: 16 significant digits, the shortest form that shows them, an
// exponent "E" where one is needed ("1E+20", "0.3", "-0"); the same in every locale.
void AppendDouble(QByteArray& out, double value) {
  // The longest result, such as "-1.234567890123456e-308", has 23 characters. With 16 digits the
  // sum 0.1 + 0.2 comes out as "0.3", not as 0.30000000000000004.
  char buffer[40];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 16);
  for (char* p = buffer; p != result.ptr; ++p)
    if (*p == 'e') *p = 'E';
  out.append(buffer, result.ptr - buffer);
}

// "A", ..., "Z", "AA", ... for columns from 1.
void AppendColumnName(QByteArray& out, int column) {
  // The letters come out last one first and are appended in reverse. There is no digit for zero,
  // hence the column - 1: 28 gives 27 % 26 = 1, "B", then 27 / 26 = 1, "A", together "AB"; 26
  // gives "Z" and ends. Four letters reach to column 475254; a column of 0 or less appends
  // nothing.
  char name[4];
  int n = 0;
  while (column > 0) {
    name[n++] = static_cast<char>('A' + (column - 1) % 26);
    column = (column - 1) / 26;
  }
  while (n > 0) out.append(name[--n]);
}

void AppendCellRef(QByteArray& out, int column, int row) {
  AppendColumnName(out, column);
  AppendNumber(out, row);
}

// The view of the sheet: frozen panes (the first scrolling cell, "topLeftCell") and the current cell.
void AppendSheetView(QByteArray& out, const SheetLayout& layout, bool selected) {
  // Both are counts of frozen lines, so the first scrolling cell is one further each way: 1 column
  // and 2 rows give xSplit 1, ySplit 2 and topLeftCell "B3".
  const int columns = layout.freeze_column;
  const int rows = layout.freeze_row;
  const bool frozen = columns > 0 || rows > 0;
  out += selected ? "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\""
                  : "<sheetViews><sheetView workbookViewId=\"0\"";
  if (!frozen && layout.select_column == 0) {
    out += "/></sheetViews>";
    return;
  }
  // Names the scrolling part, which is also where the selection belongs. With nothing frozen the
  // value is computed but not written.
  const char* pane = columns > 0 && rows > 0 ? "bottomRight" : columns > 0 ? "topRight" : "bottomLeft";
  out += ">";
  if (frozen) {
    out += "<pane";
    if (columns > 0) {
      out += " xSplit=\"";
      AppendNumber(out, columns);
      out += '"';
    }
    if (rows > 0) {
      out += " ySplit=\"";
      AppendNumber(out, rows);
      out += '"';
    }
    out += " topLeftCell=\"";
    AppendCellRef(out, columns + 1, rows + 1);
    out += "\" activePane=\"";
    out += pane;
    out += "\" state=\"frozen\"/>";
  }
  if (layout.select_column > 0 || frozen) {
    // Without a current cell of its own the first cell of the scrolling part is current.
    const int column = layout.select_column > 0 ? layout.select_column : columns + 1;
    // The column decides for the row too: a select_row without a select_column is not used.
    const int row = layout.select_column > 0 ? layout.select_row : rows + 1;
    out += "<selection";
    if (frozen) {
      out += " pane=\"";
      out += pane;
      out += '"';
    }
    out += " activeCell=\"";
    AppendCellRef(out, column, row);
    out += "\" sqref=\"";
    AppendCellRef(out, column, row);
    out += "\"/>";
  }
  out += "</sheetView></sheetViews>";
}

bool IsHex(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f'); }

// True at an underscore that starts what reads as the format's escape of a character ("_x0041_").
bool StartsEscapePattern(QStringView text, qsizetype i) {
  // The length is tested first, because the pattern reaches to i + 6 and the later tests read up
  // to there.
  if (i + 6 >= text.size() || text[i + 1] != u'x' || text[i + 6] != u'_') return false;
  for (qsizetype k = i + 2; k < i + 6; ++k)
    if (!IsHex(text[k].unicode())) return false;
  return true;
}

// Writes exactly seven characters at `o` and moves it on; the caller provides the room. Only the
// low 16 bits of `c` count: U+0001 gives "_x0001_", the underscore "_x005F_".
void AppendEscapeOf(char*& o, char32_t c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const char escape[7] = {'_',           'x', kHex[(c >> 12) & 0xF], kHex[(c >> 8) & 0xF], kHex[(c >> 4) & 0xF],
                          kHex[c & 0xF], '_'};
  o = std::copy(escape, escape + 7, o);
}

// Appends `text` as the content of an element (`attribute` false) or an attribute value, in UTF-8.
// Element content follows the format's rule for texts: what XML cannot carry (control characters but
// tab and line feed, U+FFFE, U+FFFF) is written as "_xHHHH_", and an underscore that would read as the
// start of such an escape is escaped itself, so every text reads back exactly as it stands. A lone
// surrogate becomes U+FFFD.
void AppendXml(QByteArray& out, QStringView text, bool attribute) {
  const qsizetype start = out.size();
  // At most 7 bytes per UTF-16 unit ("_x0001_"; a character of 3 UTF-8 bytes is one unit, one of 4 two).
  out.resize(start + text.size() * 7);
  // From here the text is written through this pointer without further size checks, which the
  // resize for the worst case allows. Nothing may resize `out` until the truncate at the end, or
  // the pointer would dangle.
  char* o = out.data() + start;
  const auto put = [&o](const char* s, qsizetype n) { o = std::copy(s, s + n, o); };
  for (qsizetype i = 0; i < text.size(); ++i) {
    char32_t c = text[i].unicode();
    if (c < 0x80) {
      switch (c) {
        case u'&':
          put("&amp;", 5);
          continue;
        case u'<':
          put("&lt;", 4);
          continue;
        case u'>':
          put("&gt;", 4);
          continue;
        case u'"':
          if (attribute) {
            put("&quot;", 6);
            continue;
          }
          break;
        case u'_':
          if (!attribute && StartsEscapePattern(text, i)) {
            // The text "_x0041_" becomes "_x005F_x0041_"; read back, the escape gives the
            // underscore again and the rest stands as it is, instead of the whole turning into
            // "A".
            AppendEscapeOf(o, c);
            continue;
          }
          break;
        default:
          // A carriage return is escaped in element content, because an XML parser turns a bare
          // one into a line feed. In attributes tab, line feed and carriage return need character
          // references, because a parser would read them as spaces.
          if (c >= 0x20 || (!attribute && (c == u'\t' || c == u'\n'))) break;
          if (!attribute) {
            AppendEscapeOf(o, c);
          } else if (c == u'\t') {
            put("&#9;", 4);
          } else if (c == u'\n') {
            put("&#10;", 5);
          } else if (c == u'\r') {
            put("&#13;", 5);
          }  // an attribute cannot carry the other control characters
          continue;
      }
      *o++ = static_cast<char>(c);
      continue;
    }
    if (QChar::isSurrogate(c)) {
      if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        // The pair is one character of four UTF-8 bytes; the low half is skipped here so that the
        // loop does not meet it as a lone surrogate.
        c = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
        ++i;
      } else {
        c = 0xFFFD;
      }
    } else if (c == 0xFFFE || c == 0xFFFF) {
      // An attribute has no such escape in this writer, so there the character is dropped.
      if (!attribute) AppendEscapeOf(o, c);
      continue;
    }
    o = foundation::PutUtf8(o, c);
  }
  // Cuts the worst-case room back to what was written.
  out.truncate(o - out.constData());
}

bool IsXmlBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

// A column width as the file stores it: characters of the default font's digit plus the cell's
// padding, in 1/256 of a character.
double FileColumnWidth(double chars) {
  // For 10 characters: (10 * 7 + 5) / 7 * 256 = 2742.86, rounded down to 2742, and 2742 / 256 =
  // 10.7109375.
  constexpr double kDigitPixels = 7;
  constexpr double kPaddingPixels = 5;
  if (chars <= 0) return 0;
  // Below one character the padding shrinks with the width. At 1 both forms give 12 / 7, so there
  // is no jump; 0.5 gives 219 / 256 = 0.85546875.
  if (chars < 1) return std::floor((chars * (kDigitPixels + kPaddingPixels)) / kDigitPixels * 256.0) / 256.0;
  return std::floor((chars * kDigitPixels + kPaddingPixels) / kDigitPixels * 256.0) / 256.0;
}

// Sizes and offsets from this on take the ZIP64 fields; the format's limit unless a test lowers it.
uint64_t zip64_limit = 0xFFFFFFFFu;

// The zip container of the package, written straight into the file being saved: entries already
// compressed, then the directory. Sizes and offsets past 4 GB take the ZIP64 fields.
class ZipFile {
 public:
  explicit ZipFile(const QString& name) : file_(name) {}

  // One entry of `raw` deflated data, `crc` and `size` of the uncompressed bytes.
  void Add(const char* name, std::initializer_list<const QByteArray*> raw, uint32_t crc, uint64_t size) {
    // offset_ still points to where this entry's header will start, which is the offset the
    // directory must name.
    Entry e{name, crc, 0, size, offset_};
    for (const QByteArray* piece : raw) e.compressed += static_cast<uint64_t>(piece->size());
    // One size past the limit moves both into the extra field, as the local header's ZIP64 field
    // has to hold the two together. The directory in Close moves them singly.
    const bool zip64 = e.compressed >= zip64_limit || e.size >= zip64_limit;
    QByteArray header;
    Put32(header, 0x04034b50);
    Put16(header, zip64 ? 45 : 20);
    // No flag is needed for sizes that follow the data: `crc` and both sizes are known before the
    // header is written.
    Put16(header, 0);  // flags
    Put16(header, 8);  // deflated
    Put16(header, 0);  // 1980-01-01 00:00
    Put16(header, 0x21);
    Put32(header, crc);
    Put32(header, zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(e.compressed));
    Put32(header, zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(e.size));
    Put16(header, static_cast<uint16_t>(e.name.size()));
    // 20 bytes: two for the field's id, two for its length and twice eight for the sizes.
    Put16(header, zip64 ? 20 : 0);
    header += e.name;
    if (zip64) {
      Put16(header, 1);
      Put16(header, 16);
      // The uncompressed size comes first here, the reverse of the order in the fixed part of the
      // header.
      Put64(header, e.size);
      Put64(header, e.compressed);
    }
    Write(header);
    for (const QByteArray* piece : raw) Write(*piece);
    // The entry is kept for Close, which repeats its values in the directory.
    entries_.push_back(std::move(e));
  }

  // The directory; the file is complete afterwards.
  void Close() {
    // Taken before anything is written here: the directory starts right after the last entry's
    // data.
    const uint64_t directory = offset_;
    QByteArray out;
    for (const Entry& e : entries_) {
      QByteArray extra;
      // Only the values that reach the limit go into the extra field, always in this order, and
      // each has 0xFFFFFFFF in its fixed field to announce it. An entry that merely starts past 4
      // GB thus has an extra field of 8 bytes and keeps both sizes in 32 bits.
      if (e.size >= zip64_limit) Put64(extra, e.size);
      if (e.compressed >= zip64_limit) Put64(extra, e.compressed);
      if (e.offset >= zip64_limit) Put64(extra, e.offset);
      const bool zip64 = !extra.isEmpty();
      Put32(out, 0x02014b50);
      Put16(out, zip64 ? 45 : 20);  // made by
      Put16(out, zip64 ? 45 : 20);  // needed
      Put16(out, 0);
      Put16(out, 8);
      Put16(out, 0);
      Put16(out, 0x21);
      Put32(out, e.crc);
      Put32(out, e.compressed >= zip64_limit ? 0xFFFFFFFFu : static_cast<uint32_t>(e.compressed));
      Put32(out, e.size >= zip64_limit ? 0xFFFFFFFFu : static_cast<uint32_t>(e.size));
      Put16(out, static_cast<uint16_t>(e.name.size()));
      // The 4 bytes on top are the field's own id and length.
      Put16(out, zip64 ? static_cast<uint16_t>(extra.size() + 4) : 0);
      Put16(out, 0);  // comment
      Put16(out, 0);  // disk
      Put16(out, 0);  // internal attributes
      Put32(out, 0);  // external attributes
      Put32(out, e.offset >= zip64_limit ? 0xFFFFFFFFu : static_cast<uint32_t>(e.offset));
      out += e.name;
      if (zip64) {
        Put16(out, 1);
        Put16(out, static_cast<uint16_t>(extra.size()));
        out += extra;
      }
    }
    // Measured before the end records are appended to the same buffer, so it covers the directory
    // entries alone; `end` is then where the ZIP64 end record starts, if there is one.
    const auto size = static_cast<uint64_t>(out.size());
    const uint64_t end = directory + size;
    if (directory >= zip64_limit || size >= zip64_limit) {
      Put32(out, 0x06064b50);
      // The record's length without its signature and this field: 2 + 2 + 4 + 4 bytes and four
      // times 8, together 44.
      Put64(out, 44);
      Put16(out, 45);
      Put16(out, 45);
      Put32(out, 0);
      Put32(out, 0);
      Put64(out, entries_.size());
      Put64(out, entries_.size());
      Put64(out, size);
      Put64(out, directory);
      // The locator stands directly before the ordinary end record, where a reader looks for it,
      // and leads to the ZIP64 end record at `end`.
      Put32(out, 0x07064b50);
      Put32(out, 0);
      Put64(out, end);
      Put32(out, 1);
    }
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<uint16_t>(entries_.size()));
    Put16(out, static_cast<uint16_t>(entries_.size()));
    Put32(out, size >= zip64_limit ? 0xFFFFFFFFu : static_cast<uint32_t>(size));
    Put32(out, directory >= zip64_limit ? 0xFFFFFFFFu : static_cast<uint32_t>(directory));
    Put16(out, 0);
    Write(out);
    // Reached only when all the writing went through, so a failure before it does not replace the
    // target.
    file_.Commit();
  }

 private:
  struct Entry {
    QByteArray name;
    uint32_t crc;
    uint64_t compressed;
    uint64_t size;
    uint64_t offset;
  };

  // The zip format stores numbers low byte first. Shifting gives that on any machine: 0x04034b50
  // is written as the bytes 50 4B 03 04.
  static void Put16(QByteArray& out, uint16_t v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>(v >> 8));
  }
  static void Put32(QByteArray& out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v & 0xFFFF));
    Put16(out, static_cast<uint16_t>(v >> 16));
  }
  static void Put64(QByteArray& out, uint64_t v) {
    Put32(out, static_cast<uint32_t>(v & 0xFFFFFFFFu));
    Put32(out, static_cast<uint32_t>(v >> 32));
  }
  // All bytes of the archive have to pass through here, because offset_ supplies the positions in
  // the directory.
  void Write(const QByteArray& data) {
    file_.WriteBytes(data);
    offset_ += static_cast<uint64_t>(data.size());
  }

  AtomicSaveStream file_;  // the target is replaced by Close only
  std::vector<Entry> entries_;
  uint64_t offset_ = 0;
};

}  // namespace

// A raw deflate stream into memory, with the CRC and size of what went in.
class XlsxWriter::Deflater {
 public:
  Deflater() {
    // The negative window size asks for a raw stream without zlib's header and checksum, as zip
    // entries need it.
    if (deflateInit2(&z_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw Exception(QStringLiteral("Der Speicher für das Packen der Arbeitsmappe reicht nicht aus."));
  }
  ~Deflater() { deflateEnd(&z_); }
  // zlib's internal state points back to z_, so the object must stay at its address; the writer
  // holds its body stream through a pointer.
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // `flush` Z_NO_FLUSH while more follows, Z_FULL_FLUSH to end a piece that another stream continues
  // (byte-aligned, no block marked last), Z_FINISH to end the stream.
  void Write(const char* data, size_t size, int flush = Z_NO_FLUSH) {
    // The zip needs the checksum and length of the uncompressed bytes, so they are counted before
    // compressing.
    crc_ = crc32_z(crc_, reinterpret_cast<const Bytef*>(data), size);
    size_ += size;
    // The loop runs at least once, so that a call with no data can still flush or end the stream.
    do {
      // avail_in is a 32-bit count, so larger data goes in pieces of 1 GB; only the last piece
      // carries the caller's flush mode.
      const size_t piece = std::min<size_t>(size, 1u << 30);
      z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
      z_.avail_in = static_cast<uInt>(piece);
      data += piece;
      size -= piece;
      const int mode = size == 0 ? flush : Z_NO_FLUSH;
      for (;;) {
        // Keeps at least 64 KB free for each call and grows by doubling: the first call makes 256
        // KB, and with 200000 of those 262144 bytes used the next size is 524288.
        if (out_.size() - used_ < 64 * 1024) out_.resize(std::max<qsizetype>(out_.size() * 2, used_ + 256 * 1024));
        // Set anew on each pass, because the resize may have moved the buffer.
        z_.next_out = reinterpret_cast<Bytef*>(out_.data() + used_);
        const auto space = static_cast<uInt>(std::min<qsizetype>(out_.size() - used_, 1 << 30));
        z_.avail_out = space;
        const int result = deflate(&z_, mode);
        used_ += space - z_.avail_out;
        if (result == Z_STREAM_ERROR) throw Exception(QStringLiteral("Die Arbeitsmappe kann nicht gepackt werden."));
        // Ending the stream is done only at Z_STREAM_END. In the other modes all input must be
        // taken and room be left over: a full output buffer means that more may be waiting. A last
        // call that finds nothing to do returns Z_BUF_ERROR, which is no failure here.
        if (mode == Z_FINISH ? result == Z_STREAM_END : (z_.avail_in == 0 && z_.avail_out != 0)) break;
      }
    } while (size > 0);
  }

  // The compressed bytes; complete once the stream ended.
  QByteArray& Out() {
    // Drops the unused room at the end. A reference is returned so that EndSheet can move the
    // bytes out instead of copying them.
    out_.truncate(used_);
    return out_;
  }
  [[nodiscard]] uint32_t Crc() const { return static_cast<uint32_t>(crc_); }
  [[nodiscard]] uint64_t Size() const { return size_; }

 private:
  // Zeroed, which makes zlib use its own memory functions.
  z_stream z_{};
  QByteArray out_;
  qsizetype used_ = 0;
  uLong crc_ = crc32_z(0, nullptr, 0);
  uint64_t size_ = 0;
};

namespace {

// A small part compressed whole.
struct Part {
  QByteArray raw;
  uint32_t crc = 0;
  uint64_t size = 0;
};

}  // namespace

struct XlsxWriter::DoneSheet {
  QString name;
  SheetLayout layout;
  QByteArray head, body;  // deflated, the head ending byte-aligned
  // Checksum and length of head and body together, uncompressed, as the zip entry names them.
  uint32_t crc = 0;
  uint64_t size = 0;
};

XlsxWriter::XlsxWriter() : body_(std::make_unique<Deflater>()) {
  styles_.emplace_back();  // the default format
  // The default format gets number 0, with font 0 and mask 0. Cell and the column list rely on
  // this: they leave out the style attribute for 0.
  style_numbers_.insert(styles_.back(), 0);
  style_fonts_.push_back(0);
  style_masks_.push_back(0);
  fonts_.emplace_back();
  // The room beyond the threshold lets the row that crosses it usually fit without a reallocation.
  pending_.reserve(kPendingBytes + 64 * 1024);
}

XlsxWriter::~XlsxWriter() = default;

// Returns the same number for equal formats and registers new ones. styles_, style_fonts_ and
// style_masks_ grow in step: a format's number is its index in all three and its position in the
// written style table, so nothing may be removed or reordered.
int XlsxWriter::Style(const CellStyle& style) {
  if (const auto found = style_numbers_.constFind(style); found != style_numbers_.cend()) return *found;
  Font font;
  // Bits 1, 2 and 8 stand for bold, italic and struck out; Finish tests the same bits when it
  // writes the fonts.
  font.styles = static_cast<uint8_t>((style.bold ? 1 : 0) | (style.italic ? 2 : 0) | (style.strike_out ? 8 : 0));
  font.underline = style.underline;
  font.size = style.font_size;
  font.color = style.color;
  font.name = style.font;
  // Formats that differ only in mask or alignment share one font entry.
  auto font_at = std::find(fonts_.begin(), fonts_.end(), font);
  if (font_at == fonts_.end()) font_at = fonts_.insert(fonts_.end(), font);
  int mask = 0;
  if (!style.mask.isEmpty()) {
    auto found = masks_.constFind(style.mask);
    if (found == masks_.cend()) {
      // The first mask gets 164, the second 165. mask_order_ remembers the sequence, from which
      // Finish derives the same ids again.
      found = masks_.insert(style.mask, kFirstCustomFormat + static_cast<int>(mask_order_.size()));
      mask_order_.push_back(style.mask);
    }
    mask = *found;
  }
  const int number = static_cast<int>(styles_.size());
  styles_.push_back(style);
  style_fonts_.push_back(static_cast<int>(font_at - fonts_.begin()));
  style_masks_.push_back(mask);
  style_numbers_.insert(style, number);
  return number;
}

// Opens the row and remembers its number for the cells that follow. The surrounding element is
// opened by the first row only, so EndSheet can tell a sheet without rows and write it as an empty
// element.
void XlsxWriter::BeginRow(int row) {
  if (!any_row_) {
    pending_ += "<sheetData>";
    any_row_ = true;
  }
  row_ = row;
  pending_ += "<row r=\"";
  AppendNumber(pending_, row);
  pending_ += "\">";
}

// Widens the used range and writes the start of the cell's tag, leaving it open: the caller must
// add "/>" or ">", the content and the end tag. Without a `type` the cell counts as a number.
void XlsxWriter::Cell(int column, int style, const char* type) {
  // A row of 0 means no cell so far, so rows must count from 1. Cells at B3 and D5 give the range
  // B3:D5.
  if (min_row_ == 0) {
    min_row_ = max_row_ = row_;
    min_col_ = max_col_ = column;
  } else {
    min_row_ = std::min(min_row_, row_);
    max_row_ = std::max(max_row_, row_);
    min_col_ = std::min(min_col_, column);
    max_col_ = std::max(max_col_, column);
  }
  pending_ += "<c r=\"";
  AppendCellRef(pending_, column, row_);
  pending_ += '"';
  if (style != 0) {
    pending_ += " s=\"";
    AppendNumber(pending_, style);
    pending_ += '"';
  }
  if (type != nullptr) {
    pending_ += " t=\"";
    pending_ += type;
    pending_ += '"';
  }
}

void XlsxWriter::Number(int column, double value, int style) {
  if (!std::isfinite(value)) {  // the format has no such numbers: the cell keeps only its format
    // With style 0 this writes no cell at all, as for an empty text.
    String(column, QStringView(), style);
    return;
  }
  Cell(column, style, nullptr);
  pending_ += "><v>";
  AppendDouble(pending_, value);
  pending_ += "</v></c>";
}

void XlsxWriter::String(int column, QStringView text, int style) {
  if (text.isEmpty()) {
    // A cell with neither text nor format is left out and does not widen the used range.
    if (style == 0) return;
    Cell(column, style, nullptr);
    pending_ += "/>";
    return;
  }
  // The text stands in the cell itself. A shared table of texts would have to stay in memory until
  // the end, while rows can be compressed and forgotten.
  Cell(column, style, "inlineStr");
  // Without the attribute a reading program may drop blanks at the start or end of the text. The
  // text is not empty here, so it has a first and a last character.
  pending_ += IsXmlBlank(text.front()) || IsXmlBlank(text.back()) ? "><is><t xml:space=\"preserve\">" : "><is><t>";
  AppendXml(pending_, text, false);
  pending_ += "</t></is></c>";
}

void XlsxWriter::Formula(int column, QStringView formula, int style) {
  // The file holds formulas without the equals sign: "=A1+1" is stored as "A1+1". Just one sign is
  // removed.
  if (formula.startsWith(u'=')) formula = formula.mid(1);
  Cell(column, style, nullptr);
  pending_ += "><f>";
  AppendXml(pending_, formula, false);
  // The 0 only fills the place of the result; fullCalcOnLoad, set in Finish, has the program
  // calculate it when the workbook is opened.
  pending_ += "</f><v>0</v></c>";
}

void XlsxWriter::EndRow() {
  pending_ += "</row>";
  // Keeps the uncompressed text in memory to roughly one piece and one row, however long the sheet
  // is.
  if (pending_.size() >= kPendingBytes) Flush();
}

void XlsxWriter::Flush() {
  // The compressor may hold back part of the data; it all comes out when EndSheet ends the stream.
  body_->Write(pending_.constData(), static_cast<size_t>(pending_.size()));
  pending_.clear();
}

void SetXlsxZip64LimitForTests(uint64_t bytes) { zip64_limit = bytes; }

bool XlsxWriter::IsValidSheetName(const QString& name) {
  // Counted in characters, as the spreadsheet programs count them.
  if (CharacterCount(name) > 31) return false;
  if (name.isEmpty() || name.startsWith(u'\'') || name.endsWith(u'\'')) return false;
  // The listed characters are refused by the spreadsheet programs. The control characters, U+FFFE
  // and U+FFFF would be dropped when the name is written as an attribute, so the file would hold
  // another name than the one checked.
  for (const QChar c : name)
    if (QStringView(u"[]:*?/\\").contains(c) || c.unicode() < 0x20 || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF)
      return false;
  return true;
}

// Ends the current sheet and writes the workbook with the first sheet active. Sheets ended before
// are written too, in front of this one.
void XlsxWriter::Finish(const QString& file, const QString& sheet_name, const std::vector<XlsxColumn>& columns,
                        const QString& header, const QString& footer, const SheetLayout& layout) {
  EndSheet(sheet_name, columns, header, footer, layout);
  Finish(file, 0);
}

void XlsxWriter::EndSheet(const QString& sheet_name, const std::vector<XlsxColumn>& columns, const QString& header,
                          const QString& footer, const SheetLayout& layout, bool selected) {
  // All checks come before the first change, so after an exception the sheet is still open and can
  // be ended under another name. Names that differ only in case count as the same, as they do in
  // the spreadsheet programs.
  if (!IsValidSheetName(sheet_name)) throw Exception(QStringLiteral("Das Arbeitsblatt kann nicht angelegt werden."));
  for (const DoneSheet& done : done_)
    if (done.name.compare(sheet_name, Qt::CaseInsensitive) == 0)
      throw Exception(QStringLiteral("Das Arbeitsblatt kann nicht angelegt werden."));

  // The rest of the sheet after its rows.
  pending_ += any_row_ ? "</sheetData>" : "<sheetData/>";
  // The schema prescribes the order of what follows the rows: margins, header and footer, then row
  // breaks.
  pending_ += "<pageMargins";
  const PageMargins& margins = layout.margins;
  for (const auto& [name, value] : {std::pair{" left=\"", margins.left}, std::pair{" right=\"", margins.right},
                                    std::pair{" top=\"", margins.top}, std::pair{" bottom=\"", margins.bottom},
                                    std::pair{" header=\"", margins.header}, std::pair{" footer=\"", margins.footer}}) {
    pending_ += name;
    // NaN and infinity cannot be stored, so such a margin becomes 0.
    AppendDouble(pending_, std::isfinite(value) ? value : 0.0);
    pending_ += '"';
  }
  pending_ += "/>";
  // A text past the limit is left out whole, not cut.
  const auto fits = [](const QString& text) {
    return !text.isEmpty() && CharacterCount(text) <= MemorySheetDriver::kMaxHeaderFooterChars;
  };
  const bool has_header = fits(header);
  const bool has_footer = fits(footer);
  if (has_header || has_footer) {
    pending_ += "<headerFooter>";
    if (has_header) {
      pending_ += "<oddHeader>";
      AppendXml(pending_, header, false);
      pending_ += "</oddHeader>";
    }
    if (has_footer) {
      pending_ += "<oddFooter>";
      AppendXml(pending_, footer, false);
      pending_ += "</oddFooter>";
    }
    pending_ += "</headerFooter>";
  }
  if (!layout.page_breaks.empty()) {
    // A break above a row is a break after the row before it.
    pending_ += "<rowBreaks count=\"";
    AppendNumber(pending_, static_cast<int64_t>(layout.page_breaks.size()));
    pending_ += "\" manualBreakCount=\"";
    AppendNumber(pending_, static_cast<int64_t>(layout.page_breaks.size()));
    pending_ += "\">";
    for (const int row : layout.page_breaks) {
      pending_ += "<brk id=\"";
      // A break above row 5 gets the id 4. The range up to 16383, the last column counted from 0,
      // makes it run across the whole sheet.
      AppendNumber(pending_, row - 1);
      pending_ += "\" max=\"16383\" man=\"1\"/>";
    }
    pending_ += "</rowBreaks>";
  }
  pending_ += "</worksheet>";
  // Ends the body's stream, which makes its bytes, checksum and size final for the joining below.
  body_->Write(pending_.constData(), static_cast<size_t>(pending_.size()), Z_FINISH);
  pending_.clear();

  // The head of the sheet, which needs the used range, goes in front as a piece of its own.
  QByteArray head = kXmlDeclaration;
  head += "<worksheet xmlns=\"";
  head += kMainNamespace;
  head += "\" xmlns:r=\"";
  head += kRelationships;
  head += "\"><dimension ref=\"";
  // A sheet without cells names A1 as its range; a single cell is named without a colon.
  if (min_row_ == 0) {
    head += "A1";
  } else {
    AppendCellRef(head, min_col_, min_row_);
    if (min_col_ != max_col_ || min_row_ != max_row_) {
      head += ':';
      AppendCellRef(head, max_col_, max_row_);
    }
  }
  head += "\"/>";
  AppendSheetView(head, layout, selected);
  head += "<sheetFormatPr defaultRowHeight=\"15\"/>";
  // The column list may not be empty, so its element is opened by the first column that differs
  // from the default.
  bool any_column = false;
  for (size_t c = 0; c < columns.size(); ++c) {
    const XlsxColumn& column = columns[c];
    // A width of 0 or less stands for the default. The comparison below can be exact because the
    // very same constant was assigned.
    const double width = column.width_chars > 0 ? column.width_chars : kDefaultColumnWidth;
    if (column.style == 0 && width == kDefaultColumnWidth) continue;
    if (!any_column) head += "<cols>";
    any_column = true;
    head += "<col min=\"";
    AppendNumber(head, static_cast<int64_t>(c + 1));
    head += "\" max=\"";
    AppendNumber(head, static_cast<int64_t>(c + 1));
    head += "\" width=\"";
    AppendDouble(head, FileColumnWidth(width));
    head += '"';
    if (column.style != 0) {
      head += " style=\"";
      AppendNumber(head, column.style);
      head += '"';
    }
    if (width != kDefaultColumnWidth) head += " customWidth=\"1\"";
    head += "/>";
  }
  if (any_column) head += "</cols>";
  Deflater head_stream;
  // The full flush ends the head on a byte boundary without marking a last block, so the body's
  // bytes can follow directly and both inflate as one stream. With Z_FINISH a reader would stop
  // after the head.
  head_stream.Write(head.constData(), static_cast<size_t>(head.size()), Z_FULL_FLUSH);
  // Computes the checksum of head followed by body from the two checksums and the body's length,
  // without reading the data again. The order of the arguments is the order in the file.
  const uint32_t sheet_crc =
      static_cast<uint32_t>(crc32_combine(head_stream.Crc(), body_->Crc(), static_cast<z_off_t>(body_->Size())));
  const uint64_t sheet_size = head_stream.Size() + body_->Size();
  // The bytes are moved out of both streams, so checksum and size had to be taken before, and the
  // body's stream is replaced right after.
  DoneSheet done{sheet_name, layout, std::move(head_stream.Out()), std::move(body_->Out()), sheet_crc, sheet_size};
  // The next sheet starts afresh; the cell formats stay the workbook's.
  body_ = std::make_unique<Deflater>();
  pending_.clear();
  row_ = 0;
  any_row_ = false;
  min_row_ = max_row_ = min_col_ = max_col_ = 0;
  done_.push_back(std::move(done));
}

void XlsxWriter::Finish(const QString& file, int active_sheet) {
  // A workbook needs at least one sheet.
  if (done_.empty()) throw Exception(QStringLiteral("Das Arbeitsblatt kann nicht angelegt werden."));
  // With three sheets an index of 7 becomes 2, the last one. This sets only the workbook's active
  // tab; the sheet's own tabSelected was already compressed by EndSheet, so the caller has to
  // choose the same sheet in both places.
  active_sheet = std::clamp(active_sheet, 0, static_cast<int>(done_.size()) - 1);

  // The small parts.
  QByteArray sheet_overrides, sheet_rels, sheet_list, sheet_titles, print_titles;
  for (size_t i = 0; i < done_.size(); ++i) {
    const DoneSheet& done = done_[i];
    QByteArray number;
    AppendNumber(number, static_cast<int64_t>(i + 1));
    // The number from 1 ties the parts together: it appears in the part name, the relationship and
    // the sheet list, and the entry names written at the end must match it.
    sheet_overrides +=
        "<Override PartName=\"/xl/worksheets/sheet" + number +
        ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    // The sheets take the first relationship numbers, theme and styles follow.
    sheet_rels += "<Relationship Id=\"rId" + number +
                  "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                  "Target=\"worksheets/sheet" +
                  number + ".xml\"/>";
    sheet_list += "<sheet name=\"";
    AppendXml(sheet_list, done.name, true);
    sheet_list += "\" sheetId=\"" + number + "\" r:id=\"rId" + number + "\"/>";
    sheet_titles += "<vt:lpstr>";
    AppendXml(sheet_titles, done.name, false);
    sheet_titles += "</vt:lpstr>";
    const SheetLayout& layout = done.layout;
    if (layout.title_column > 0 || layout.title_row > 0) {
      // The print titles: the column, then the row, each on the sheet named in quotes.
      print_titles += "<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"";
      // Sheets are counted from 0 here, unlike in the part names.
      AppendNumber(print_titles, static_cast<int64_t>(i));
      print_titles += "\">";
      // An apostrophe in the name is doubled inside the quotes. Column 1 and row 2 on the sheet
      // Q'1 give 'Q''1'!$A:$A,'Q''1'!$2:$2.
      QByteArray quoted = "'";
      AppendXml(quoted, QString(done.name).replace(u'\'', QStringLiteral("''")), false);
      quoted += "'!";
      if (layout.title_column > 0) {
        print_titles += quoted;
        for (int k = 0; k < 2; ++k) {
          print_titles += k == 0 ? "$" : ":$";
          AppendColumnName(print_titles, layout.title_column);
        }
      }
      if (layout.title_row > 0) {
        if (layout.title_column > 0) print_titles += ',';
        print_titles += quoted;
        for (int k = 0; k < 2; ++k) {
          print_titles += k == 0 ? "$" : ":$";
          AppendNumber(print_titles, layout.title_row);
        }
      }
      print_titles += "</definedName>";
    }
  }
  QByteArray sheet_count;
  AppendNumber(sheet_count, static_cast<int64_t>(done_.size()));
  // With two sheets on rId1 and rId2 the theme gets rId3 and the styles rId4.
  const QByteArray theme_rel = "rId" + QByteArray::number(static_cast<qint64>(done_.size()) + 1);
  const QByteArray styles_rel = "rId" + QByteArray::number(static_cast<qint64>(done_.size()) + 2);
  // Each small part gets a stream of its own that is ended at once. Out comes first in the list,
  // but checksum and size do not depend on it.
  const auto part = [](const QByteArray& xml) {
    Deflater d;
    d.Write(xml.constData(), static_cast<size_t>(xml.size()), Z_FINISH);
    return Part{d.Out(), d.Crc(), d.Size()};
  };
  QByteArray types = kXmlDeclaration;
  types +=
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/docProps/app.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
      "<Override PartName=\"/docProps/core.xml\" "
      "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
      "<Override PartName=\"/xl/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
      "<Override PartName=\"/xl/theme/theme1.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.theme+xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
  types += sheet_overrides + "</Types>";
  QByteArray rels = kXmlDeclaration;
  rels +=
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
      "Target=\"xl/workbook.xml\"/>"
      "<Relationship Id=\"rId2\" "
      "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
      "Target=\"docProps/core.xml\"/>"
      "<Relationship Id=\"rId3\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties\" "
      "Target=\"docProps/app.xml\"/></Relationships>";
  QByteArray book_rels = kXmlDeclaration;
  book_rels += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  book_rels += sheet_rels + "<Relationship Id=\"" + theme_rel +
               "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme\" "
               "Target=\"theme/theme1.xml\"/><Relationship Id=\"" +
               styles_rel +
               "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
               "Target=\"styles.xml\"/></Relationships>";
  QByteArray book = kXmlDeclaration;
  book += "<workbook xmlns=\"";
  book += kMainNamespace;
  book += "\" xmlns:r=\"";
  book += kRelationships;
  book +=
      "\"><fileVersion appName=\"xl\" lastEdited=\"4\" lowestEdited=\"4\" rupBuild=\"4505\"/>"
      "<workbookPr defaultThemeVersion=\"124226\"/><bookViews><workbookView xWindow=\"240\" yWindow=\"15\" "
      "windowWidth=\"16095\" windowHeight=\"9660\"";
  // The attribute counts from 0 and is left out for the first sheet, which is its default.
  if (active_sheet > 0) {
    book += " activeTab=\"";
    AppendNumber(book, active_sheet);
    book += '"';
  }
  book += "/></bookViews><sheets>" + sheet_list + "</sheets>";
  // Left out when no sheet has titles, as the element may not be empty.
  if (!print_titles.isEmpty()) book += "<definedNames>" + print_titles + "</definedNames>";
  book += "<calcPr calcId=\"124519\" fullCalcOnLoad=\"1\"/></workbook>";

  QByteArray styles = kXmlDeclaration;
  styles += "<styleSheet xmlns=\"";
  styles += kMainNamespace;
  styles += "\">";
  if (!mask_order_.empty()) {
    styles += "<numFmts count=\"";
    AppendNumber(styles, static_cast<int64_t>(mask_order_.size()));
    styles += "\">";
    for (size_t m = 0; m < mask_order_.size(); ++m) {
      styles += "<numFmt numFmtId=\"";
      // Must give the ids that Style handed out, which holds because both count along mask_order_.
      AppendNumber(styles, kFirstCustomFormat + static_cast<int64_t>(m));
      styles += "\" formatCode=\"";
      AppendXml(styles, mask_order_[m], true);
      styles += "\"/>";
    }
    styles += "</numFmts>";
  }
  styles += "<fonts count=\"";
  AppendNumber(styles, static_cast<int64_t>(fonts_.size()));
  styles += "\">";
  for (const Font& font : fonts_) {
    styles += "<font>";
    // The fonts are written in the order of fonts_, since the formats below refer to them by
    // position.
    if (font.styles & 1) styles += "<b/>";
    if (font.styles & 2) styles += "<i/>";
    if (font.styles & 8) styles += "<strike/>";
    switch (font.underline) {
      case Underline::kNone:
        break;
      case Underline::kDouble:
      case Underline::kDoubleWave:
        styles += "<u val=\"double\"/>";
        break;
      case Underline::kSingleAccounting:
        styles += "<u val=\"singleAccounting\"/>";
        break;
      case Underline::kDoubleAccounting:
        styles += "<u val=\"doubleAccounting\"/>";
        break;
      default:  // the format has one single line for the other kinds
        styles += "<u/>";
        break;
    }
    styles += "<sz val=\"";
    // A size of 0 or less stands for the default of 11. The tag stays open here; both branches of
    // the colour below begin by closing it.
    AppendNumber(styles, font.size > 0 ? font.size : 11);
    if (font.color >= 0) {
      char rgb[16];
      // Full opacity followed by the low 24 bits in six digits: 0x1A2B gives "FF001A2B". A
      // negative colour means none and takes the theme's text colour instead.
      std::snprintf(rgb, sizeof rgb, "FF%06X", static_cast<unsigned>(font.color) & 0xFFFFFFu);
      styles += "\"/><color rgb=\"";
      styles += rgb;
      styles += "\"/>";
    } else {
      styles += "\"/><color theme=\"1\"/>";
    }
    if (font.name.isEmpty()) {
      styles += "<name val=\"Calibri\"/><family val=\"2\"/><scheme val=\"minor\"/></font>";
    } else {
      styles += "<name val=\"";
      AppendXml(styles, font.name, true);
      styles += "\"/></font>";
    }
  }
  // The spreadsheet programs expect these two fills in the first places, even though every format
  // here uses fill 0.
  styles +=
      "</fonts><fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
      "patternType=\"gray125\"/></fill></fills><borders count=\"1\"><border><left/><right/><top/><bottom/>"
      "<diagonal/></border></borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
      "borderId=\"0\"/></cellStyleXfs><cellXfs count=\"";
  AppendNumber(styles, static_cast<int64_t>(styles_.size()));
  styles += "\">";
  // The position in this list is the number the cells carry in their style attribute.
  for (size_t s = 0; s < styles_.size(); ++s) {
    const CellStyle& style = styles_[s];
    const int font = style_fonts_[s];
    const int mask = style_masks_[s];
    // Format 0 stays without an alignment of its own, so cells without a style attribute look like
    // the workbook's default.
    const bool aligned = s != 0 && (style.has_align || style.top || style.wrap);
    styles += "<xf numFmtId=\"";
    AppendNumber(styles, mask);
    styles += "\" fontId=\"";
    AppendNumber(styles, font);
    styles += "\" fillId=\"0\" borderId=\"0\" xfId=\"0\"";
    // These marks tell the program to take the format's own mask and font instead of those of the
    // named style "Normal".
    if (mask != 0) styles += " applyNumberFormat=\"1\"";
    if (font != 0) styles += " applyFont=\"1\"";
    if (!aligned) {
      styles += "/>";
      continue;
    }
    styles += " applyAlignment=\"1\"><alignment";
    if (style.has_align) {
      switch (style.align) {
        case TAlignment::taRightJustify:
          styles += " horizontal=\"right\"";
          break;
        case TAlignment::taCenter:
          styles += " horizontal=\"center\"";
          break;
        default:
          styles += " horizontal=\"left\"";
          break;
      }
    }
    if (style.top) styles += " vertical=\"top\"";
    if (style.wrap) styles += " wrapText=\"1\"";
    styles += "/></xf>";
  }
  styles +=
      "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
      "<dxfs count=\"0\"/><tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\" "
      "defaultPivotStyle=\"PivotStyleLight16\"/></styleSheet>";

  QByteArray core = kXmlDeclaration;
  // For a UTC time Qt ends the ISO form with "Z", which the W3CDTF type of the two fields takes as
  // the time zone.
  const QByteArray now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toLatin1();
  core +=
      "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
      "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
      "<dc:creator></dc:creator><cp:lastModifiedBy></cp:lastModifiedBy><dcterms:created xsi:type=\"dcterms:W3CDTF\">";
  core += now;
  core += "</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">";
  core += now;
  core += "</dcterms:modified></cp:coreProperties>";

  QByteArray app = kXmlDeclaration;
  app +=
      "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
      "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\"><Application>Microsoft "
      "Excel</Application><DocSecurity>0</DocSecurity><ScaleCrop>false</ScaleCrop><HeadingPairs><vt:vector "
      "size=\"2\" baseType=\"variant\"><vt:variant><vt:lpstr>Worksheets</vt:lpstr></vt:variant><vt:variant>"
      "<vt:i4>";
  // The count stands twice, for the heading and for the list of titles, and has to equal the
  // number of names appended.
  app += sheet_count + "</vt:i4></vt:variant></vt:vector></HeadingPairs><TitlesOfParts><vt:vector size=\"" +
         sheet_count + "\" baseType=\"lpstr\">" + sheet_titles;
  app +=
      "</vt:vector></TitlesOfParts><Company></Company><LinksUpToDate>false</LinksUpToDate>"
      "<SharedDoc>false</SharedDoc><HyperlinksChanged>false</HyperlinksChanged><AppVersion>12.0000</AppVersion>"
      "</Properties>";

  // In the order the spreadsheet programs write them.
  ZipFile zip(file);
  const auto add = [&zip](const char* name, const Part& p) { zip.Add(name, {&p.raw}, p.crc, p.size); };
  add("[Content_Types].xml", part(types));
  add("_rels/.rels", part(rels));
  add("xl/_rels/workbook.xml.rels", part(book_rels));
  for (size_t i = 0; i < done_.size(); ++i) {
    const QByteArray name = "xl/worksheets/sheet" + QByteArray::number(static_cast<qint64>(i + 1)) + ".xml";
    // The two pieces are written back to back and form the one deflate stream that the joined
    // checksum and size describe.
    zip.Add(name.constData(), {&done_[i].head, &done_[i].body}, done_[i].crc, done_[i].size);
  }
  add("xl/workbook.xml", part(book));
  add("xl/theme/theme1.xml", part(QByteArray(kXlsxTheme)));
  add("xl/styles.xml", part(styles));
  add("docProps/core.xml", part(core));
  add("docProps/app.xml", part(app));
  zip.Close();
  // Dropped only after the file is complete: if writing raises, the sheets are still there for
  // another attempt. Afterwards Finish needs a newly ended sheet.
  done_.clear();
}

}  // namespace output::internal
