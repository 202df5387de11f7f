/*
 * Turns the sheets held in memory into an OpenDocument spreadsheet package and leaves reading one
 * to ReadOdsBook. WriteFile leads: for each sheet WriteTable appends columns and rows to byte
 * arrays and asks one shared ContentStyles for style names, so the styles, which stand before the
 * tables in the file, can be joined in only after the last table. StylesXml adds a master page per
 * sheet with its header and footer, OdsSettingsXml the view of each sheet, and OdsZip packs the
 * parts in memory before anything is saved. The XML is put together as plain bytes, so texts from
 * the sheet have to pass AppendEscaped on their way in.
 */
#include "output/RUZU.Doc.SpreadSheet.OpenCalc.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <vector>

#include <QHash>

#include <zip.h>

#include "foundation/Exceptions.h"
#include "foundation/Stream.h"
#include "foundation/Utf8.h"
#include "output/internal/DesktopMime.h"
#include "output/internal/SheetFileReader.h"

namespace {

using output::internal::CellStyle;
using output::internal::SheetCell;
using output::internal::Underline;

using output::internal::kOdsMimeType;

// Begins with a blank because it is pasted right behind the name of the root element, in
// content.xml and in styles.xml. The prefix "of" is needed although no element uses it: the
// formulas of WriteTable start with "of:=".
constexpr char kNamespaces[] =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\""
    " xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\""
    " office:version=\"1.3\"";

// A character XML 1.0 can carry; the others (control characters, lone surrogates, U+FFFE, U+FFFF)
// cannot be stored in the file at all and are left out.
bool IsXmlChar(char32_t c) {
  // The gap between 0xD7FF and 0xE000 is the surrogate range. AppendEscaped joins complete pairs
  // before it asks, so a surrogate that arrives here is a lone one and is refused.
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// Appends `text` escaped for an attribute or element, dropping what XML cannot carry. Encodes straight
// into the buffer: sheets carry megabytes of long texts.
void AppendEscaped(QByteArray& out, QStringView text) {
  // The text is added behind what the buffer already holds, so callers can escape right into a
  // half-written element.
  const qsizetype start = out.size();
  // At most 6 bytes per UTF-16 unit ("&quot;"; a character of 3 UTF-8 bytes is one unit, one of 4 two).
  out.resize(start + text.size() * 6);
  // Taken after the resize, which may move the buffer. Until the truncate below nothing else may
  // grow or copy `out`, or this pointer would no longer point into it.
  char* o = out.data() + start;
  const auto put = [&o](const char* s, qsizetype n) { o = std::copy(s, s + n, o); };
  for (qsizetype i = 0; i < text.size(); ++i) {
    char32_t c = text[i].unicode();
    // A pair counts as one character and uses up two units: D83D DE00 becomes U+1F600, written as
    // 4 bytes. The check of i + 1 keeps a high surrogate at the very end from reading past the
    // text.
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
      ++i;
    }
    // Only the character itself is lost and its neighbours close up: "a", U+0001, "b" is written
    // as "ab".
    if (!IsXmlChar(c)) continue;
    switch (c) {
      case u'&':
        put("&amp;", 5);
        break;
      case u'<':
        put("&lt;", 4);
        break;
      case u'>':
        put("&gt;", 4);
        break;
      case u'"':
        put("&quot;", 6);
        break;
      default:
        o = foundation::PutUtf8(o, c);
    }
  }
  // Cuts the reserve back to what was written: "a&b" reserves 18 bytes and keeps the 7 of
  // "a&amp;b".
  out.truncate(o - out.constData());
}

// Appends one paragraph's text: every blank that XML would collapse (at the start or end, or after
// another blank) as <text:s/>, tabs as <text:tab/>.
void AppendParagraphText(QByteArray& out, QStringView line) {
  // Works run by run: a tab, a stretch without blanks and tabs, or a stretch of blanks. Each
  // branch moves i forward by at least one, so the loop ends.
  qsizetype i = 0;
  while (i < line.size()) {
    if (line[i] == u'\t') {
      out += "<text:tab/>";
      ++i;
      continue;
    }
    if (line[i] != u' ') {
      qsizetype j = i;
      while (j < line.size() && line[j] != u' ' && line[j] != u'\t') ++j;
      AppendEscaped(out, line.mid(i, j - i));
      i = j;
      continue;
    }
    qsizetype j = i;
    while (j < line.size() && line[j] == u' ') ++j;
    qsizetype blanks = j - i;
    // A run of blanks may keep one real blank only with text on both sides; at an end of the line
    // or beside a tab it would be collapsed. So "a   b" becomes "a", a blank, a <text:s> counting
    // 2 and "b", while two blanks before "a" become a <text:s> counting 2 alone. Testing i > 0
    // first protects line[i - 1].
    const bool inside = i > 0 && j < line.size() && line[i - 1] != u'\t' && line[j] != u'\t';
    if (inside) {
      out += ' ';
      --blanks;
    }
    if (blanks == 1) out += "<text:s/>";
    if (blanks > 1) out += "<text:s text:c=\"" + QByteArray::number(blanks) + "\"/>";
    i = j;
  }
}

// One <text:p> per line of the text.
void AppendTextParagraphs(QByteArray& out, QStringView text) {
  // An empty text still gives one empty paragraph, and a line feed at the end gives an empty last
  // one, so the number of paragraphs is the number of line feeds plus one.
  qsizetype start = 0;
  while (true) {
    qsizetype end = text.indexOf(u'\n', start);
    const bool last = end < 0;
    if (last) end = text.size();
    QStringView line = text.mid(start, end - start);
    // Takes the carriage return off a Windows line end: "a\r\nb" becomes the paragraphs "a" and
    // "b". A carriage return elsewhere in the line stays.
    if (line.endsWith(u'\r')) line.chop(1);
    out += "<text:p>";
    AppendParagraphText(out, line);
    out += "</text:p>";
    if (last) break;
    start = end + 1;
  }
}

// 17 significant digits are enough for each double to be read back as the same value; 0.1 is
// written as 0.10000000000000001. The decimal sign is a point whatever the locale, as the file
// format wants it.
QByteArray Number(double value) { return QByteArray::number(value, 'g', 17); }

// The text properties of a line under the text: its style, single or double, and its width, by
// Underline (the accounting lines of the other program as their single and double lines).
QByteArray UnderlineXml(Underline underline) {
  static constexpr struct {
    const char* style;
    const char* type;
    const char* width;
  } kLines[] = {
      {"none", "single", "auto"},      {"solid", "single", "auto"},    {"solid", "double", "auto"},
      {"dotted", "single", "auto"},    {"solid", "single", "auto"},    {"dash", "single", "auto"},
      {"long-dash", "single", "auto"}, {"dot-dash", "single", "auto"}, {"dot-dot-dash", "single", "auto"},
      {"wave", "single", "thin"},      {"wave", "single", "auto"},     {"wave", "double", "auto"},
      {"solid", "single", "bold"},     {"dotted", "single", "bold"},   {"dash", "single", "bold"},
      {"long-dash", "single", "bold"}, {"dot-dash", "single", "bold"}, {"dot-dot-dash", "single", "bold"},
      {"wave", "single", "bold"},      {"solid", "single", "auto"},    {"solid", "double", "auto"},
  };
  // The row is picked by the number of the Underline member, so the rows must keep the
  // enumeration's order. This check finds a missing or surplus row, but not two that have changed
  // places.
  static_assert(std::size(kLines) == static_cast<size_t>(Underline::kDoubleAccounting) + 1);
  const auto& line = kLines[static_cast<size_t>(underline)];
  return QByteArray(" style:text-underline-style=\"") + line.style + "\" style:text-underline-type=\"" + line.type +
         "\" style:text-underline-width=\"" + line.width + "\" style:text-underline-color=\"font-color\"";
}

// ---- Masks to data styles ----

// The data style of a mask: the inner elements and the element name. Masks are the ones the driver
// class builds: a number part of "#", "0", "," (grouping) and "." (decimals), quoted literals and
// blanks before or after it, or "@" for text. A quoted literal other than "%" is a currency sign; a
// "%" outside quotes makes a per-cent number, shown times 100, as in the spreadsheet's format codes.
struct DataStyle {
  QByteArray element;  // number:number-style, number:currency-style, number:percentage-style, number:text-style
  // The children of the element, already escaped, to be pasted between its tags as they are.
  QByteArray body;
};

// Reads the mask once from left to right and adds one element per part, so the parts keep their
// order. The mask #,##0.00 "EUR" gives a number with 2 decimals, 1 whole digit at least and
// grouping, then the text of one blank, then the currency symbol EUR, and so a currency style.
DataStyle MaskToDataStyle(const QString& mask) {
  DataStyle style;
  bool text = false, currency = false, percent = false;
  QByteArray body;
  QString literal;
  // Literal characters gather in `literal` so that neighbours share one text element. It has to
  // run before another element is added and once after the loop; otherwise the text would land
  // behind that element or be lost.
  const auto flush_literal = [&]() {
    if (literal.isEmpty()) return;
    body += "<number:text>";
    AppendEscaped(body, literal);
    body += "</number:text>";
    literal.clear();
  };
  for (qsizetype i = 0; i < mask.size();) {
    const QChar c = mask[i];
    if (c == u'"') {
      // Without a closing quote the rest of the mask counts as quoted, and i moves to the end. An
      // empty pair of quotes adds nothing.
      const qsizetype close = mask.indexOf(u'"', i + 1);
      const QString quoted = mask.mid(i + 1, (close < 0 ? mask.size() : close) - i - 1);
      i = close < 0 ? mask.size() : close + 1;
      if (quoted.isEmpty()) continue;
      // A quoted "%" is mere text and leaves `percent` unset, so the number is not shown times
      // 100. Quoted blanks are spacing and must not turn the style into a currency one.
      if (quoted == u"%" || quoted.trimmed().isEmpty()) {
        literal += quoted;
      } else {
        flush_literal();
        currency = true;
        body += "<number:currency-symbol>";
        AppendEscaped(body, quoted);
        body += "</number:currency-symbol>";
      }
    } else if (c == u'@') {
      flush_literal();
      text = true;
      body += "<number:text-content/>";
      ++i;
    } else if (c == u'#' || c == u'0' || c == u',' || c == u'.') {
      flush_literal();
      qsizetype j = i;
      while (j < mask.size() && QStringView(u"#0,.").contains(mask[j])) ++j;
      const QString part = mask.mid(i, j - i);
      const qsizetype dot = part.indexOf(u'.');
      const QString whole = dot < 0 ? part : part.left(dot);
      const QString decimals = dot < 0 ? QString() : part.mid(dot + 1);
      // Each "0" before the point demands a digit, "#" does not: "#,##0" gives 1, "000" gives 3
      // and "#" gives 0, which lets a zero before the decimal point vanish.
      const auto min_int = std::max<qsizetype>(whole.count(u'0'), 0);
      body += "<number:number number:decimal-places=\"" + QByteArray::number(decimals.size()) +
              "\" number:min-decimal-places=\"" + QByteArray::number(decimals.count(u'0')) +
              "\" number:min-integer-digits=\"" + QByteArray::number(min_int) + "\"";
      if (whole.contains(u',')) body += " number:grouping=\"true\"";
      body += "/>";
      i = j;
    } else {
      // Sets the kind of the style and still falls through to the literal, because the sign itself
      // has to be written as text to be seen.
      if (c == u'%') percent = true;
      literal += c;
      ++i;
    }
  }
  flush_literal();
  // A style has only one kind, so the first that applies wins: "@" before a currency sign, a
  // currency sign before a per cent sign. A mask with both a currency sign and an unquoted "%"
  // therefore becomes a currency style.
  style.element = text       ? "number:text-style"
                  : currency ? "number:currency-style"
                  : percent  ? "number:percentage-style"
                             : "number:number-style";
  style.body = body;
  return style;
}

}  // namespace

// The automatic styles of content.xml: data styles by mask, cell styles by resolved style.
class TSS_OpenCalcDriver::ContentStyles {
 public:
  // Returns the name of the style and writes its definition at the first request; equal styles
  // share one name. Names count up from "ce1" with the size of the table, which works because
  // entries are never removed.
  QByteArray CellStyleName(const CellStyle& style) {
    if (const auto found = cells_.constFind(style); found != cells_.cend()) return *found;
    const QByteArray name = "ce" + QByteArray::number(cells_.size() + 1);
    cells_.insert(style, name);
    xml_ += "<style:style style:name=\"" + name + "\" style:family=\"table-cell\" style:parent-style-name=\"Default\"";
    // DataStyleName may write a definition of its own at this point. It goes into data_xml_, so
    // the half-written cell style in xml_ is not torn apart.
    if (!style.mask.isEmpty()) xml_ += " style:data-style-name=\"" + DataStyleName(style.mask) + "\"";
    xml_ += "><style:table-cell-properties";
    if (style.wrap) xml_ += " fo:wrap-option=\"wrap\"";
    if (style.top) xml_ += " style:vertical-align=\"top\"";
    // The paragraph alignment written below counts only with the source "fix". Without has_align
    // neither is written, and the program aligns by the kind of value, numbers to the right and
    // texts to the left.
    if (style.has_align) xml_ += " style:text-align-source=\"fix\" style:repeat-content=\"false\"";
    xml_ += "/>";
    if (style.has_align) {
      const char* align = style.align == TAlignment::taRightJustify ? "end"
                          : style.align == TAlignment::taCenter     ? "center"
                                                                    : "start";
      xml_ += "<style:paragraph-properties fo:text-align=\"" + QByteArray(align) + "\" fo:margin-left=\"0mm\"/>";
    }
    if (style.bold || style.italic || style.underline != Underline::kNone || style.strike_out ||
        !style.font.isEmpty() || style.font_size > 0 || style.color >= 0) {
      xml_ += "<style:text-properties";
      if (!style.font.isEmpty()) {
        QByteArray family = "'";
        // The family is wrapped in apostrophes so that names with blanks stay one name; an
        // apostrophe inside would end it early and is therefore taken out.
        AppendEscaped(family, QString(style.font).remove(u'\''));
        family += "'";
        // The format keeps the font properties apart for western, Asian and complex scripts.
        // Family, size, weight and slant are each given three times, so that a cell looks the same
        // whatever its script.
        xml_ += " fo:font-family=\"" + family + "\" style:font-family-asian=\"" + family +
                "\" style:font-family-complex=\"" + family + "\"";
      }
      if (style.font_size > 0) {
        const QByteArray size = QByteArray::number(style.font_size) + "pt";
        xml_ += " fo:font-size=\"" + size + "\" style:font-size-asian=\"" + size + "\" style:font-size-complex=\"" +
                size + "\"";
      }
      // A negative colour means that none is set. The hexadecimal digits are filled up to six, as
      // the attribute demands: 255 becomes #0000ff.
      if (style.color >= 0) xml_ += " fo:color=\"#" + QByteArray::number(style.color, 16).rightJustified(6, '0') + "\"";
      if (style.bold)
        xml_ += " fo:font-weight=\"bold\" style:font-weight-asian=\"bold\" style:font-weight-complex=\"bold\"";
      if (style.italic)
        xml_ += " fo:font-style=\"italic\" style:font-style-asian=\"italic\" style:font-style-complex=\"italic\"";
      if (style.underline != Underline::kNone) xml_ += UnderlineXml(style.underline);
      if (style.strike_out) xml_ += " style:text-line-through-style=\"solid\"";
      xml_ += "/>";
    }
    xml_ += "</style:style>";
    return name;
  }

  // Data styles come first in the file; cell styles refer to them.
  [[nodiscard]] QByteArray Xml() const { return data_xml_ + xml_; }

 private:
  // One data style per mask, however many cell styles use it: a bold and a plain cell with the
  // same mask both refer to the same "N1".
  QByteArray DataStyleName(const QString& mask) {
    if (const auto found = data_.constFind(mask); found != data_.cend()) return *found;
    const QByteArray name = "N" + QByteArray::number(data_.size() + 1);
    data_.insert(mask, name);
    const DataStyle style = MaskToDataStyle(mask);
    data_xml_ += "<" + style.element + " style:name=\"" + name + "\">" + style.body + "</" + style.element + ">";
    return name;
  }

  // The lookup rests on the equality and hash of CellStyle. A field that CellStyleName writes must
  // take part in both, or cells that differ in it alone would share the first one's style.
  QHash<CellStyle, QByteArray> cells_;
  QHash<QString, QByteArray> data_;
  // Two buffers, because a data style can turn up while cell styles are being written, yet has to
  // stand before them in the file.
  QByteArray xml_, data_xml_;
};

namespace {

// Fixed notation with two decimals, never an exponent, which a length in the file could not carry:
// 25.4 becomes "25.40mm".
QByteArray ColumnWidth(double mm) { return QByteArray::number(mm, 'f', 2) + "mm"; }

// ---- The zip ----

// Compression of a file in the zip: stored, the library's default level, or the fastest level (the
// sheet's bulk of repetitive XML still shrinks to a small part).
constexpr int kStored = -1;
constexpr int kDeflate = 0;
constexpr int kFastDeflate = 1;

// The package is put together in memory and saved as the file in one piece (SaveBytesToFile): the
// library's own way to a file, a temporary file it renames, neither syncs nor refuses a target that is
// no regular file.
class OdsZip {
 public:
  OdsZip() {
    zip_error_t error;
    zip_error_init(&error);
    buffer_ = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (buffer_ != nullptr) {
      zip_source_keep(buffer_);  // stays readable after zip_close
      // ZIP_TRUNCATE starts an empty archive, whatever the source holds. From success on the
      // archive has its own hold on the buffer and gives it up when it is closed or discarded.
      zip_ = zip_open_from_source(buffer_, ZIP_TRUNCATE, &error);
    }
    if (zip_ == nullptr) {
      // The message is copied before zip_error_fini, which may release the text it points to.
      const QString message = QString::fromLocal8Bit(zip_error_strerror(&error));
      zip_error_fini(&error);
      if (buffer_ != nullptr) zip_source_free(buffer_);
      throw Exception(message);
    }
    zip_error_fini(&error);
  }
  ~OdsZip() {
    // Still set when Close was not reached or failed; the unfinished archive is then dropped
    // without being written. After a successful Close only the reference taken in the constructor
    // is left to give back.
    if (zip_ != nullptr) zip_discard(zip_);
    zip_source_free(buffer_);
  }
  OdsZip(const OdsZip&) = delete;
  OdsZip& operator=(const OdsZip&) = delete;

  // Adds a file of the parts joined, compressed at `level` (kStored: not at all). The parts must live
  // until Close.
  void Add(const char* name, const std::vector<QByteArray>& parts, int level) {
    // The fragments only point into the parts; nothing is copied here, and the bytes are read when
    // the archive is closed. The const_cast serves the type of the library's struct, and the last
    // argument 0 below tells it not to free the memory.
    std::vector<zip_buffer_fragment_t> fragments;
    for (const QByteArray& part : parts)
      if (!part.isEmpty())
        fragments.push_back({reinterpret_cast<zip_uint8_t*>(const_cast<char*>(part.constData())),
                             static_cast<zip_uint64_t>(part.size())});
    zip_source_t* source =
        zip_source_buffer_fragment(zip_, fragments.data(), static_cast<zip_uint64_t>(fragments.size()), 0);
    if (source == nullptr) Fail();
    const zip_int64_t index = zip_file_add(zip_, name, source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
      // The archive takes over the source only when the file was added, so it is released here on
      // failure and must not be released after success.
      zip_source_free(source);
      Fail();
    }
    const auto method = level == kStored ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
    // The library takes an unsigned level, where 0 stands for its default. kStored is -1 and is
    // raised to 0; storing is decided by the method alone.
    if (zip_set_file_compression(zip_, static_cast<zip_uint64_t>(index), method,
                                 static_cast<zip_uint32_t>(std::max(level, 0))) != 0)
      Fail();
  }
  // Completes the package and saves it as `file`, whole or not at all. Raises EFileSaveError for the
  // file, a German Exception when the package cannot be completed.
  void Close(const QString& file) {
    // The parts are compressed and the package is written to the buffer only here, so Bytes has to
    // come after it. When it fails, zip_ stays set: Fail needs it for the message and the
    // destructor for discarding.
    if (zip_close(zip_) != 0) Fail();
    zip_ = nullptr;
    // The target is first touched here, with the package complete in memory, so a failure while
    // packing leaves an existing file as it was.
    SaveBytesToFile(file, Bytes());
  }

 private:
  // Reads the message from zip_, so it may be called only while the archive is open, that is
  // before Close sets zip_ to nullptr.
  [[noreturn]] void Fail() { throw Exception(QString::fromLocal8Bit(zip_strerror(zip_))); }

  // The completed package.
  QByteArray Bytes() {
    // Finds the size by seeking to the end, then reads everything in one call. A short read counts
    // as failure just like a failed seek, so no cut-off package can reach the file.
    QByteArray bytes;
    bool read = false;
    if (zip_source_open(buffer_) == 0) {
      zip_int64_t size = -1;
      if (zip_source_seek(buffer_, 0, SEEK_END) == 0) size = zip_source_tell(buffer_);
      if (size >= 0 && zip_source_seek(buffer_, 0, SEEK_SET) == 0) {
        bytes.resize(static_cast<qsizetype>(size));
        read = size == 0 || zip_source_read(buffer_, bytes.data(), static_cast<zip_uint64_t>(size)) == size;
      }
      zip_source_close(buffer_);
    }
    if (!read) throw Exception(QString::fromLocal8Bit(zip_error_strerror(zip_source_error(buffer_))));
    return bytes;
  }

  zip_source_t* buffer_ = nullptr;  // the package in memory; kept past zip_close
  zip_t* zip_ = nullptr;
};

// Has to name the content files that WriteFile adds: one more file in the package needs an entry
// here. The format leaves "mimetype" and the manifest itself out of the list, and the type of "/"
// must be the same text as in "mimetype".
QByteArray Manifest() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
         "manifest:version=\"1.3\">"
         "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.3\" manifest:media-type=\"" +
         QByteArray(kOdsMimeType) +
         "\"/>"
         "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
         "<manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>"
         "<manifest:file-entry manifest:full-path=\"settings.xml\" manifest:media-type=\"text/xml\"/>"
         "</manifest:manifest>";
}

// The header or footer element of the master page; three empty texts switch it off.
QByteArray HeaderFooterXml(const char* element, const output::internal::HeaderFooter& hf,
                           QList<QByteArray>& span_styles) {
  QByteArray out = "<style:" + QByteArray(element);
  if (hf.IsEmpty()) return out + " style:display=\"false\"/>";
  out += ">";
  const auto region = [&](const char* name, const QString& codes) {
    // span_styles is handed on and grows with each new combination of properties, so the names in
    // the spans stay unique across the headers and footers of all sheets.
    out += "<style:" + QByteArray(name) + "><text:p>" + TSS_OpenCalcDriver::HeaderFooterTextXml(codes, span_styles) +
           "</text:p></style:" + QByteArray(name) + ">";
  };
  region("region-left", hf.left);
  region("region-center", hf.center);
  region("region-right", hf.right);
  return out + "</style:" + QByteArray(element) + ">";
}

// The page style of the sheet `index` (from 0): "Default" for the first, "Default_2" ... for the others.
QByteArray MasterPageName(int index) {
  // Both StylesXml, which defines the page, and WriteFile, whose table style refers to it, take
  // the name from here; that keeps the two files of the package in step.
  return index == 0 ? QByteArray("Default") : "Default_" + QByteArray::number(index + 1);
}

// One master page per sheet, each with the sheet's header and footer.
QByteArray StylesXml(const std::vector<const output::internal::MemorySheet*>& sheets) {
  // The master pages are built first although they stand last in the file: building them fills
  // span_styles, whose definitions have to be written before them.
  QList<QByteArray> span_styles;
  QByteArray master;
  for (size_t i = 0; i < sheets.size(); ++i)
    master += "<style:master-page style:name=\"" + MasterPageName(static_cast<int>(i)) +
              "\" style:page-layout-name=\"pm1\">" + HeaderFooterXml("header", sheets[i]->header, span_styles) +
              HeaderFooterXml("footer", sheets[i]->footer, span_styles) + "</style:master-page>";
  QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-styles" + QByteArray(kNamespaces) +
                   "><office:styles>"
                   "<style:default-style style:family=\"table-cell\"><style:text-properties "
                   "style:font-name=\"Liberation Sans\" fo:font-family=\"'Liberation Sans'\" fo:font-size=\"10pt\"/>"
                   "</style:default-style>"
                   "<style:style style:name=\"Default\" style:family=\"table-cell\"/>"
                   "</office:styles><office:automatic-styles>"
                   "<style:page-layout style:name=\"pm1\"><style:page-layout-properties style:writing-mode=\"lr-tb\"/>"
                   "<style:header-style><style:header-footer-properties fo:min-height=\"0.75cm\" "
                   "fo:margin-bottom=\"0.25cm\"/></style:header-style>"
                   "<style:footer-style><style:header-footer-properties fo:min-height=\"0.75cm\" "
                   "fo:margin-top=\"0.25cm\"/></style:footer-style></style:page-layout>";
  // Entry i is named HF and i + 1, the same count from 1 that HeaderFooterTextXml uses for its
  // spans; the two must change together.
  for (qsizetype i = 0; i < span_styles.size(); ++i)
    out += "<style:style style:name=\"HF" + QByteArray::number(i + 1) +
           "\" style:family=\"text\"><style:text-properties" + span_styles[i] + "/></style:style>";
  out +=
      "</office:automatic-styles><office:master-styles>" + master + "</office:master-styles></office:document-styles>";
  return out;
}

}  // namespace

std::unique_ptr<TSpreadSheetDriver> TSS_OpenCalcDriverClass::Create(TSpreadSheet* parent) const {
  return std::make_unique<TSS_OpenCalcDriver>(parent);
}

int TSS_OpenCalcDriverClass::IsInstalled() const {
  return output::internal::DesktopOpens(QString::fromLatin1(kOdsMimeType)) ? 1 : 0;
}

QStringList TSS_OpenCalcDriverClass::GetFileExtensions() const {
  return {QStringLiteral("ods"), QStringLiteral("sxc"), QStringLiteral("xls"), QStringLiteral("xlsx")};
}

TSS_OpenCalcDriver::TSS_OpenCalcDriver(TSpreadSheet* parent)
    : MemorySheetDriver(ClassType(), parent, QStringLiteral(".ods")) {}

const TSS_OpenCalcDriverClass& TSS_OpenCalcDriver::ClassType() {
  // Built at the first call and kept until the program ends, so the reference that the constructor
  // passes to the base class stays valid for each driver.
  static const TSS_OpenCalcDriverClass descriptor;
  return descriptor;
}

// These are the separators of the formula notation in the file. WriteTable puts a formula's text
// behind "of:=" with nothing changed but the escaping, so the text has to be built with them
// already.
bool TSS_OpenCalcDriver::GetFormulaSeparators(QString& decimal, QString& param, QString& table) {
  decimal = QStringLiteral(".");
  param = QStringLiteral(";");
  table = QStringLiteral(".");
  return true;
}

// Turns header codes into the text of one paragraph. Codes change the switches below, and text or
// fields written afterwards take the style then in force. "&BTotal&B &P" gives "Total" in a bold
// span, then a blank as <text:s/>, then the page number, both without a span.
QByteArray TSS_OpenCalcDriver::HeaderFooterTextXml(const QString& codes, QList<QByteArray>& span_styles) {
  QByteArray out;
  // The character switches in force and the font set by codes; text runs in a span of their style.
  bool bold = false, italic = false, underline = false, double_underline = false, strike = false, super = false,
       sub = false;
  QString font;
  int size = 0;
  // The properties are always joined in the same order, so equal switches give equal text, and
  // that text is the key in span_styles. An empty result means that no span is needed.
  const auto span_style = [&]() -> QByteArray {
    QByteArray props;
    if (bold) props += " fo:font-weight=\"bold\"";
    if (italic) props += " fo:font-style=\"italic\"";
    if (underline) props += " style:text-underline-style=\"solid\" style:text-underline-type=\"single\"";
    if (double_underline) props += " style:text-underline-style=\"solid\" style:text-underline-type=\"double\"";
    if (strike) props += " style:text-line-through-style=\"solid\"";
    if (super) props += " style:text-position=\"super 58%\"";
    if (sub) props += " style:text-position=\"sub 58%\"";
    if (!font.isEmpty()) {
      props += " fo:font-family=\"";
      AppendEscaped(props, font);
      props += "\"";
    }
    if (size > 0) props += " fo:font-size=\"" + QByteArray::number(size) + "pt\"";
    if (props.isEmpty()) return {};
    qsizetype index = span_styles.indexOf(props);
    if (index < 0) {
      span_styles.append(props);
      index = span_styles.size() - 1;
    }
    return "HF" + QByteArray::number(index + 1);
  };
  // Takes finished XML and does not escape it; plain text has to go through put_text.
  const auto put = [&](const QByteArray& xml) {
    const QByteArray style = span_style();
    if (style.isEmpty())
      out += xml;
    else
      out += "<text:span text:style-name=\"" + style + "\">" + xml + "</text:span>";
  };
  const auto put_text = [&](QStringView text) {
    if (text.isEmpty()) return;
    QByteArray xml;
    AppendParagraphText(xml, text);
    put(xml);
  };

  qsizetype i = 0, literal_start = 0;
  while (i < codes.size()) {
    if (codes[i] != u'&') {
      ++i;
      continue;
    }
    // Writes the text collected since the last code before the new code is looked at, so that a
    // switch affects only what follows it.
    put_text(QStringView(codes).mid(literal_start, i - literal_start));
    ++i;  // past the "&"
    // A single "&" at the very end is dropped. Moving literal_start to the end leaves nothing for
    // the put_text after the loop.
    if (i >= codes.size()) {
      literal_start = i;
      break;
    }
    const QChar code = codes[i++];
    if (code == u'"') {
      // The name runs to the closing quote, or to the end of the codes when there is none; a
      // doubled quote inside stands for one. An empty name keeps the font in force.
      QString name;
      while (i < codes.size()) {
        if (codes[i] == u'"') {
          if (i + 1 < codes.size() && codes[i + 1] == u'"') {
            name += u'"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        name += codes[i++];
      }
      if (!name.isEmpty()) font = name;
    } else if (code == u'&') {
      // "&&" stands for one ampersand, given here already escaped because put adds it as it is.
      put("&amp;");
    } else if (code.isDigit()) {
      // The first digit has already been passed, so the number starts one back: "&12Sum" sets 12
      // points for "Sum". Sizes above 999 are cut to 999. 0, which toInt also returns for a number
      // too large for it, means no size in the span.
      qsizetype j = i - 1;
      while (i < codes.size() && codes[i].isDigit()) ++i;
      size = std::min(codes.mid(j, i - j).toInt(), 999);
    } else if (code == u'B') {
      bold = !bold;
    } else if (code == u'I') {
      italic = !italic;
    } else if (code == u'S') {
      strike = !strike;
    } else if (code == u'U') {
      // Single and double underline switch each other off, as do the raised and lowered positions
      // below. With both on, span_style would write the same attribute twice, which is not valid
      // XML.
      underline = !underline;
      double_underline = false;
    } else if (code == u'E') {
      double_underline = !double_underline;
      underline = false;
    } else if (code == u'X') {
      super = !super;
      sub = false;
    } else if (code == u'Y') {
      sub = !sub;
      super = false;
    } else if (code == u'D') {
      put("<text:date/>");
    } else if (code == u'T') {
      put("<text:time/>");
    } else if (code == u'F') {
      put("<text:file-name text:display=\"name-and-extension\"/>");
    } else if (code == u'N') {
      put("<text:page-count>1</text:page-count>");
    } else if (code == u'P') {
      // "&P&3": an ampersand and digits right after the page code give an offset.
      QByteArray adjust;
      // Read here together with the page code, since the main loop would take the digits for a
      // font size: "&P&3" gives an adjustment of 3 and leaves the size alone. Without the second
      // "&" the digits are ordinary text after the number.
      if (i + 1 < codes.size() && codes[i] == u'&' && codes[i + 1].isDigit()) {
        qsizetype j = i + 1;
        while (j < codes.size() && codes[j].isDigit()) ++j;
        adjust =
            " text:page-adjust=\"" + QByteArray::number(std::min(codes.mid(i + 1, j - i - 1).toInt(), 99999)) + "\"";
        i = j;
      }
      put("<text:page-number text:select-page=\"current\"" + adjust + ">1</text:page-number>");
    }
    // "L", "C", "R" leave the alignment to the region; "A" and every other code add nothing.
    literal_start = i;
  }
  // The text after the last code, or the whole text when there is no code at all.
  put_text(QStringView(codes).mid(literal_start));
  return out;
}

namespace {

// settings.xml: the view of each sheet, its frozen panes and its current cell (counted from 0), and
// the sheet shown first.
QByteArray OdsSettingsXml(const std::vector<const output::internal::MemorySheet*>& sheets, int active) {
  // The value goes between the tags as it is, so callers pass numbers or text that is already
  // escaped.
  const auto item = [](const char* key, const char* type, const QByteArray& value) {
    return "<config:config-item config:name=\"" + QByteArray(key) + "\" config:type=\"" + type + "\">" + value +
           "</config:config-item>";
  };
  QByteArray tables;
  for (const output::internal::MemorySheet* one : sheets) {
    const output::internal::SheetLayout& layout = one->layout;
    QByteArray name;
    AppendEscaped(name, one->name);
    // select_column above 0 marks a cell that was chosen; otherwise the first cell past the frozen
    // panes is taken. With 2 frozen columns and 1 frozen row that is column 3, row 2, written
    // below as 2 and 1; without panes it is the first cell, 0 and 0.
    const int select_column = layout.select_column > 0 ? layout.select_column : layout.freeze_column + 1;
    const int select_row = layout.select_column > 0 ? layout.select_row : layout.freeze_row + 1;
    QByteArray sheet = item("CursorPositionX", "int", QByteArray::number(select_column - 1)) +
                       item("CursorPositionY", "int", QByteArray::number(select_row - 1));
    if (layout.freeze_column > 0) {
      // The number of frozen columns is also the position, counted from 0, of the first column
      // that scrolls: with 2 frozen, columns 0 and 1 stand still and the right part starts at 2.
      // The rows below work the same way.
      sheet += item("HorizontalSplitMode", "short", "2") +
               item("HorizontalSplitPosition", "int", QByteArray::number(layout.freeze_column)) +
               item("PositionLeft", "int", "0") +
               item("PositionRight", "int", QByteArray::number(layout.freeze_column));
    }
    if (layout.freeze_row > 0) {
      sheet += item("VerticalSplitMode", "short", "2") +
               item("VerticalSplitPosition", "int", QByteArray::number(layout.freeze_row)) +
               item("PositionTop", "int", "0") + item("PositionBottom", "int", QByteArray::number(layout.freeze_row));
    }
    if (layout.freeze_column > 0 || layout.freeze_row > 0)
      sheet += item("ActiveSplitRange", "short", layout.freeze_row > 0 ? "2" : "3");
    tables += "<config:config-item-map-entry config:name=\"" + name + "\">" + sheet + "</config:config-item-map-entry>";
  }
  // The sheet to show is found by its name, so it has to be escaped just like the entry names
  // above. `active` is used as an index unchecked and must lie within the sheets.
  QByteArray active_name;
  AppendEscaped(active_name, sheets[static_cast<size_t>(active)]->name);
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-settings"
         " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
         " xmlns:config=\"urn:oasis:names:tc:opendocument:xmlns:config:1.0\" office:version=\"1.3\">"
         "<office:settings><config:config-item-set config:name=\"ooo:view-settings\">"
         "<config:config-item-map-indexed config:name=\"Views\"><config:config-item-map-entry>" +
         item("ViewId", "string", "view1") + "<config:config-item-map-named config:name=\"Tables\">" + tables +
         "</config:config-item-map-named>" + item("ActiveTable", "string", active_name) +
         "</config:config-item-map-entry></config:config-item-map-indexed></config:config-item-set>"
         "</office:settings></office:document-settings>";
}

}  // namespace

void TSS_OpenCalcDriver::WriteFile(const QString& file) {
  // One collection for the whole book, so cells of different sheets share equal styles. It must
  // see each table before its Xml is taken.
  ContentStyles styles;
  std::vector<const output::internal::MemorySheet*> sheets;
  for (int i = 0; i < SheetCount(); ++i) sheets.push_back(&Sheet(i));
  // Gathers the row, table and column styles of all sheets; it becomes the first part of the
  // automatic styles.
  QByteArray column_styles;
  // Rows with a manual page break above share one row style.
  if (std::any_of(sheets.begin(), sheets.end(),
                  [](const output::internal::MemorySheet* one) { return !one->layout.page_breaks.empty(); }))
    column_styles +=
        "<style:style style:name=\"ro1\" style:family=\"table-row\"><style:table-row-properties "
        "fo:break-before=\"page\"/></style:style>";
  std::vector<QByteArray> tables;  // per sheet its head and its rows
  for (size_t i = 0; i < sheets.size(); ++i) {
    const QByteArray table_style = "ta" + QByteArray::number(static_cast<qint64>(i + 1));
    column_styles += "<style:style style:name=\"" + table_style +
                     "\" style:family=\"table\" style:master-page-name=\"" + MasterPageName(static_cast<int>(i)) +
                     "\"><style:table-properties table:display=\"true\"/></style:style>";
    QByteArray table_head = "<table:table table:name=\"";
    AppendEscaped(table_head, sheets[i]->name);
    table_head += "\" table:style-name=\"" + table_style + "\">";
    tables.push_back(table_head);
    // Both entries are added before WriteTable gets references to them: a push_back during that
    // call could move the vector's elements and leave the references dangling.
    tables.push_back(QByteArray());
    // The underscore keeps the names of the column styles apart between sheets: "co2_1" is column
    // 1 of the second sheet, while "co21" is column 21 of the first.
    WriteTable(*sheets[i], i == 0 ? QByteArray("co") : "co" + QByteArray::number(static_cast<qint64>(i + 1)) + "_",
               styles, column_styles, tables[tables.size() - 2], tables.back());
    tables.back() += "</table:table>";
  }

  QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content" + QByteArray(kNamespaces) +
                    "><office:automatic-styles>" + column_styles;
  // Cell styles are complete only now that every row has been seen.
  head += styles.Xml();
  head += "</office:automatic-styles><office:body><office:spreadsheet>";
  const QByteArray tail = "</office:spreadsheet></office:body></office:document-content>";

  // The parts are named variables because the zip reads their bytes only in Close. The lists
  // passed to Add are gone sooner, but they hold shared copies of the same data, which lives on in
  // these variables.
  const QByteArray mimetype(kOdsMimeType);
  const QByteArray styles_xml = StylesXml(sheets);
  const QByteArray manifest = Manifest();
  const QByteArray settings_xml = OdsSettingsXml(sheets, CurrentSheet());
  // Filling the list copies no text, since a copied QByteArray shares its data; it may therefore
  // hold all the rows once more at no cost.
  std::vector<QByteArray> content{head};
  content.insert(content.end(), tables.begin(), tables.end());
  content.push_back(tail);
  OdsZip zip;
  // The format wants this file first and uncompressed, so that the type can be recognised from the
  // first bytes of the package. It must stay the first Add.
  zip.Add("mimetype", {mimetype}, kStored);
  // The rows are the bulk of the file and of the time: joined by the zip, not copied into one text.
  zip.Add("content.xml", content, kFastDeflate);
  zip.Add("styles.xml", {styles_xml}, kDeflate);
  zip.Add("settings.xml", {settings_xml}, kDeflate);
  zip.Add("META-INF/manifest.xml", {manifest}, kDeflate);
  zip.Close(file);
}

// Writes one sheet into three places: its column widths into column_styles, the column elements
// into `head`, which arrives with the table's tag open, and the rows into rows_xml. The caller
// joins head and rows in this order and closes the table.
void TSS_OpenCalcDriver::WriteTable(const output::internal::MemorySheet& sheet, const QByteArray& column_prefix,
                                    ContentStyles& styles, QByteArray& column_styles, QByteArray& head,
                                    QByteArray& rows_xml) const {
  const int columns = sheet.ColumnCount();
  const std::vector<output::internal::SheetColumn>& sheet_columns = sheet.columns;
  const output::internal::SheetLayout& layout = sheet.layout;

  QByteArray columns_xml;
  for (int c = 1; c <= columns; ++c) {
    // A column in use need not have settings of its own; it then gets the width 0, which writes no
    // width style and leaves the program's default.
    const bool formatted = static_cast<size_t>(c) <= sheet_columns.size();
    const double width = formatted ? sheet_columns[static_cast<size_t>(c - 1)].width_mm : 0;
    const bool title = c == layout.title_column;
    if (title) columns_xml += "<table:table-header-columns>";
    columns_xml += "<table:table-column";
    if (width > 0) {
      const QByteArray name = column_prefix + QByteArray::number(c);
      column_styles += "<style:style style:name=\"" + name +
                       "\" style:family=\"table-column\"><style:table-column-properties style:column-width=\"" +
                       ColumnWidth(width) + "\"/></style:style>";
      columns_xml += " table:style-name=\"" + name + "\"";
    }
    // Rows name a cell's style only where it differs from this one, so the column has to carry its
    // style even when no cell of it is filled.
    columns_xml += " table:default-cell-style-name=\"" + styles.CellStyleName(ColumnStyle(sheet, c)) + "\"/>";
    if (title) columns_xml += "</table:table-header-columns>";
  }
  // A title column beyond the used ones is an empty column of its own.
  if (layout.title_column > columns) {
    // Fills the gap up to the title column: with 3 columns used and column 6 as title, 2 empty
    // columns come first and the title column follows.
    if (layout.title_column > columns + 1)
      columns_xml += "<table:table-column table:number-columns-repeated=\"" +
                     QByteArray::number(layout.title_column - columns - 1) + "\"/>";
    columns_xml += "<table:table-header-columns><table:table-column/></table:table-header-columns>";
  }
  const std::vector<int>& breaks = layout.page_breaks;
  // Moves only forward while the rows are counted up, and the last entry is taken below as the
  // highest, so page_breaks must be in ascending order. Entries given twice are passed over
  // together.
  size_t next_break = 0;
  const int title_row = layout.title_row;
  // A title row or page break below the last filled row still needs its row in the file; such rows
  // are written from the empty kNoRow.
  const int row_count = std::max({sheet.RowCount(), title_row, breaks.empty() ? 0 : breaks.back()});

  // Most cells have no format of their own and sit in a row without one: they show their column's
  // style, which the column already names.
  std::vector<CellStyle> column_style(static_cast<size_t>(columns) + 1);
  // Worked out once per column instead of once per cell. Entry 0 stays unused, so the column
  // number serves as the index.
  for (int c = 1; c <= columns; ++c) column_style[static_cast<size_t>(c)] = ColumnStyle(sheet, c);
  rows_xml.reserve(sheet.RowCount() * 64);
  static const output::internal::SheetRow kNoRow;
  for (int r = 1; r <= row_count; ++r) {
    if (r == title_row) rows_xml += "<table:table-header-rows>";
    while (next_break < breaks.size() && breaks[next_break] < r) ++next_break;
    rows_xml += next_break < breaks.size() && breaks[next_break] == r ? "<table:table-row table:style-name=\"ro1\">"
                                                                      : "<table:table-row>";
    const output::internal::SheetRow& row = r <= sheet.RowCount() ? sheet.Row(r) : kNoRow;
    const bool row_plain = row.format.IsEmpty();
    const std::vector<SheetCell>& cells = row.cells;
    // Empty cells are only counted and are written when a filled one follows: two empty cells, a 5
    // and another empty cell give one cell repeated 2 times and the 5. Empty cells at the end of a
    // row are left out.
    int pending_empty = 0;
    bool any = false;
    for (int c = 1; c <= static_cast<int>(cells.size()); ++c) {
      const SheetCell& cell = cells[static_cast<size_t>(c - 1)];
      if (cell.kind == SheetCell::kEmpty) {
        ++pending_empty;
        continue;
      }
      if (pending_empty == 1) rows_xml += "<table:table-cell/>";
      if (pending_empty > 1)
        rows_xml += "<table:table-cell table:number-columns-repeated=\"" + QByteArray::number(pending_empty) + "\"/>";
      pending_empty = 0;
      any = true;
      rows_xml += "<table:table-cell";
      // Only a cell with a format of its own or in a formatted row can differ from its column, so
      // the others skip the costly style lookup. Even then the name is written only for a real
      // difference.
      if (!row_plain || !cell.format.IsEmpty()) {
        const CellStyle style = EffectiveStyle(sheet, c, r);
        const CellStyle& column = c <= columns ? column_style[static_cast<size_t>(c)] : ColumnStyle(sheet, c);
        if (!(style == column)) rows_xml += " table:style-name=\"" + styles.CellStyleName(style) + "\"";
      }
      switch (cell.kind) {
        case SheetCell::kNumber:
          rows_xml += " office:value-type=\"float\" office:value=\"" + Number(cell.number) + "\"/>";
          break;
        case SheetCell::kText:
          rows_xml += " office:value-type=\"string\">";
          AppendTextParagraphs(rows_xml, cell.Text());
          rows_xml += "</table:table-cell>";
          break;
        default:  // a formula, in the file's formula notation
          // The "=" belongs to the prefix, so the cell's text has to come without one. No result
          // is stored beside the formula; the program that opens the file has to calculate it.
          rows_xml += " table:formula=\"of:=";
          AppendEscaped(rows_xml, cell.Text());
          rows_xml += "\"/>";
          break;
      }
    }
    // The format asks for at least one cell in a row, so a row without content gets an empty one.
    if (!any) rows_xml += "<table:table-cell/>";
    rows_xml += "</table:table-row>";
    if (r == title_row) rows_xml += "</table:table-header-rows>";
  }

  if (columns == 0) head += "<table:table-column/>";
  head += columns_xml;
  // The format also asks for at least one row in a table. With row_count 0 rows_xml is empty, so
  // this row can go straight to the end of the head.
  if (row_count == 0) head += "<table:table-row><table:table-cell/></table:table-row>";
}

void TSS_OpenCalcDriver::ReadFile(const QString& file, output::internal::LoadedBook& book) {
  output::internal::ReadOdsBook(file, book);
}

bool TSS_OpenCalcDriver::SheetNameAllowed(const QString& name) const {
  // Apart from the empty name, one character of the set is enough for a refusal: "Q1/Q2" fails
  // because of its slash.
  if (name.isEmpty()) return false;
  return std::none_of(name.cbegin(), name.cend(), [](QChar c) { return QStringView(u"[]*?:/\\").contains(c); });
}

bool TSS_OpenCalcDriver::AlignmentOfCode(int code, std::optional<TAlignment>& alignment) const {
  switch (code) {
    case 0:  // STANDARD: the program's default
      // Emptying the value means that no alignment is set, which is a valid answer and differs
      // from the false for an unknown code. With false the caller's value stays untouched.
      alignment.reset();
      return true;
    case 1:
      alignment = TAlignment::taLeftJustify;
      return true;
    case 2:
      alignment = TAlignment::taCenter;
      return true;
    case 3:
      alignment = TAlignment::taRightJustify;
      return true;
    default:
      return false;
  }
}

bool TSS_OpenCalcDriver::UnderlineOfCode(int code, output::internal::Underline& underline) const {
  // The program's codes are the first members of Underline, in its order.
  if (code < 0 || code > static_cast<int>(Underline::kBoldWave)) return false;
  // The cast is right only after the range check above, which ends at kBoldWave.
  // kDoubleAccounting, the last member, lies beyond it and so has no code here; a refused code
  // leaves `underline` as it was.
  underline = static_cast<Underline>(code);
  return true;
}
