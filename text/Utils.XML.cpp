#include "text/Utils.XML.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <pugixml.hpp>

#include "foundation/Exceptions.h"
#include "foundation/FileText.h"
#include "foundation/Stream.h"
#include "text/internal/Ascii.h"
#include "text/internal/Cp1252.h"
#include "text/internal/XmlPagePool.h"

namespace {

using text::internal::Cp1252Byte;
using text::internal::DecodeCp1252;

// UTF-8 for pugixml; the QByteArray form saves a copy on the hot paths.
QByteArray Utf8(QStringView text) { return text.toUtf8(); }

// The UTF-8 of a value that goes into a document: characters XML cannot carry (not even as a
// character reference) are replaced by blanks first, and the text as written is noted in the
// thread's log of fixed texts, so that a writer can say which of its texts changed.
QByteArray ValueUtf8Of(QStringView text) {
  if (!foundation::HasForbiddenFileChars(text)) return Utf8(text);
  QString fixed = text.toString();
  foundation::FixFileText(fixed);
  foundation::FixedTextLog::Note(fixed);
  return Utf8(fixed);
}

// The same on UTF-8: `utf8` itself when it needs no change (no copy on the converters' hot path),
// else a view of `fixed`, which holds the bytes replaced.
QByteArrayView ValueUtf8Of(QByteArrayView utf8, QByteArray& fixed) {
  if (!foundation::HasForbiddenFileCharsUtf8(utf8)) return utf8;
  fixed = utf8.toByteArray();
  foundation::FixFileTextUtf8(fixed);
  foundation::FixedTextLog::Note(QString::fromUtf8(fixed));
  return fixed;
}

std::string ToUtf8(QStringView text) {
  const QByteArray bytes = text.toUtf8();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

QString FromUtf8(const char* text) { return QString::fromUtf8(text, qsizetype(std::strlen(text))); }

bool IsStructuralType(pugi::xml_node_type type) { return type == pugi::node_element || type == pugi::node_document; }

// Walks the subtree without recursion, so deeply nested input cannot exhaust the stack.
void CollectText(pugi::xml_node node, QString& out) {
  pugi::xml_node child = node.first_child();
  while (child) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      out += QString::fromUtf8(child.value());
    } else if (child.type() == pugi::node_element && child.first_child()) {
      child = child.first_child();
      continue;
    }
    while (!child.next_sibling() && child.parent() != node) child = child.parent();
    child = child.next_sibling();
  }
}

pugi::xml_node_type ToPugiType(XmlNodeType type) {
  switch (type) {
    case XmlNodeType::kElement:
      return pugi::node_element;
    case XmlNodeType::kText:
      return pugi::node_pcdata;
    case XmlNodeType::kCData:
      return pugi::node_cdata;
    case XmlNodeType::kProcessingInstruction:
      return pugi::node_pi;
    case XmlNodeType::kComment:
      return pugi::node_comment;
    default:
      return pugi::node_null;
  }
}

// Finds the attribute without building a QString for every attribute name.
pugi::xml_attribute FindAttribute(pugi::xml_node node, QStringView name) {
  const QByteArray key = Utf8(name);
  return node.attribute(key.constData());
}

// The encoding named in a declaration at the very start of `bytes` (no byte-order mark), as written.
QByteArray DeclaredEncoding(QByteArrayView bytes) {
  if (!bytes.startsWith("<?xml")) return {};
  const qsizetype end = bytes.indexOf("?>");
  const QByteArrayView decl = bytes.first(end < 0 ? std::min<qsizetype>(bytes.size(), 200) : end);
  const qsizetype pos = decl.indexOf("encoding");
  if (pos < 0) return {};
  qsizetype i = pos + 8;
  while (i < decl.size() && (decl[i] == ' ' || decl[i] == '=' || decl[i] == '\t')) ++i;
  if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) return {};
  const char quote = decl[i++];
  const qsizetype start = i;
  while (i < decl.size() && decl[i] != quote) ++i;
  return decl.sliced(start, i - start).toByteArray();
}

// XML's white space.
constexpr bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string AsciiLowerName(QByteArrayView name) {
  std::string lower;
  for (const char c : name) lower += text::internal::AsciiLower(c);
  return lower;
}

bool IsCp1252Name(const std::string& name) { return name == "windows-1252" || name == "cp1252" || name == "x-cp1252"; }
bool IsLatin1Name(const std::string& name) {
  return name == "iso-8859-1" || name == "latin1" || name == "iso_8859-1" || name == "l1";
}
// Latin-1 bytes as UTF-8: each byte is the character of its value.
QByteArray Latin1ToUtf8(QByteArrayView latin1) {
  QByteArray utf8;
  utf8.reserve(latin1.size() + latin1.size() / 8);
  for (const char c : latin1) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      utf8 += c;
    } else {
      utf8 += static_cast<char>(0xC0 | (b >> 6));
      utf8 += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return utf8;
}
bool IsUtf8Name(const std::string& name) { return name.empty() || name == "utf-8" || name == "utf8"; }
// Names of encodings whose bytes the parser tells by themselves (a byte-order mark or the first
// characters) or reads as UTF-8 as they are: ASCII is a part of UTF-8.
bool IsUnicodeName(const std::string& name) {
  static constexpr std::string_view kNames[] = {"us-ascii", "ascii",    "utf-16",          "utf16",          "utf-16le",
                                                "utf-16be", "ucs-2",    "iso-10646-ucs-2", "utf-32",         "utf32",
                                                "utf-32le", "utf-32be", "ucs-4",           "iso-10646-ucs-4"};
  return IsUtf8Name(name) || std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

// The code units of the bytes as the parser tells them from the first four: 1 for 8-bit text, 2 for
// UTF-16, 4 for UTF-32; `big_endian` for the 16- and 32-bit forms; `skip` bytes of byte-order mark.
struct UnitForm {
  int width = 1;
  bool big_endian = false;
  qsizetype skip = 0;
};

UnitForm UnitFormOf(QByteArrayView bytes) {
  const auto at = [&bytes](qsizetype i) { return i < bytes.size() ? static_cast<uint8_t>(bytes[i]) : 0xFFu; };
  const uint8_t b0 = at(0), b1 = at(1), b2 = at(2), b3 = at(3);
  if (b0 == 0 && b1 == 0 && b2 == 0xFE && b3 == 0xFF) return {4, true, 4};
  if (b0 == 0xFF && b1 == 0xFE && b2 == 0 && b3 == 0) return {4, false, 4};
  if (b0 == 0 && b1 == 0 && b2 == 0 && b3 == '<') return {4, true, 0};
  if (b0 == '<' && b1 == 0 && b2 == 0 && b3 == 0) return {4, false, 0};
  if (b0 == 0xFE && b1 == 0xFF) return {2, true, 2};
  if (b0 == 0xFF && b1 == 0xFE) return {2, false, 2};
  if (b0 == 0 && b1 == '<') return {2, true, 0};
  if (b0 == '<' && b1 == 0) return {2, false, 0};
  return {};
}

// UTF-16 or UTF-32 `bytes` (of the form `form`) as UTF-8, a byte-order mark included: the text in which
// the parser, which reads them as UTF-8, tells where it found a fault.
QByteArray WideToUtf8(QByteArrayView bytes, const UnitForm& form) {
  const auto unit = [&](qsizetype at) {
    char32_t value = 0;
    for (int i = 0; i < form.width; ++i) {
      const auto b = static_cast<uint8_t>(bytes[at + (form.big_endian ? i : form.width - 1 - i)]);
      value = (value << 8) | b;
    }
    return value;
  };
  QString text;
  text.reserve(bytes.size() / form.width);
  for (qsizetype at = 0; at + form.width <= bytes.size(); at += form.width) {
    const char32_t value = unit(at);
    if (form.width == 2) {
      text += QChar(static_cast<char16_t>(value));
    } else if (value <= 0x10FFFF) {
      text += QString::fromUcs4(&value, 1);
    } else {
      text += QChar(QChar::ReplacementCharacter);
    }
  }
  return text.toUtf8();
}

// Whether all of `bytes` is UTF-8. A large text is checked in parts on threads of their own: the check
// is a pass over every byte of the file that the reading of a tender of 20,000 items otherwise waits
// for. Each part begins where a sequence begins, so the parts are valid exactly when the whole is.
bool IsValidUtf8(QByteArrayView bytes) {
  constexpr qsizetype kPart = qsizetype{8} << 20;
  constexpr int kMaxParts = 4;
  const int parts = static_cast<int>(std::min<qsizetype>(kMaxParts, bytes.size() / kPart));
  if (parts < 2) return bytes.isValidUtf8();
  std::array<bool, kMaxParts> valid{};
  std::vector<std::thread> threads;
  qsizetype begin = 0;
  for (int i = 0; i < parts; ++i) {
    qsizetype end = i + 1 == parts ? bytes.size() : bytes.size() / parts * (i + 1);
    while (end > begin && end < bytes.size() && (static_cast<uint8_t>(bytes[end]) & 0xC0) == 0x80) --end;
    const QByteArrayView part = bytes.sliced(begin, end - begin);
    begin = end;
    if (i + 1 < parts) {
      try {
        threads.emplace_back([part, &flag = valid[size_t(i)]] { flag = part.isValidUtf8(); });
        continue;
      } catch (const std::system_error&) {  // no thread to be had: checked here
      }
    }
    valid[size_t(i)] = part.isValidUtf8();
  }
  for (std::thread& thread : threads) thread.join();
  return std::all_of(valid.begin(), valid.begin() + parts, [](bool v) { return v; });
}

// Pieces of UTF-8 handed to the decoder at a time: a huge line is counted without a huge copy.
constexpr qsizetype kDecodePiece = qsizetype{1} << 20;

// The U+FFFD that the decoder of the node texts (QString::fromUtf8) makes of `bytes` where they do
// not spell one themselves, with the line of the first.
XmlDecodingNote CheckUtf8(QByteArrayView bytes) {
  XmlDecodingNote note;
  if (IsValidUtf8(bytes)) return note;
  static constexpr QByteArrayView kSpelled = "\xEF\xBF\xBD";
  int64_t line = 1;
  for (qsizetype at = 0; at < bytes.size();) {
    const qsizetype feed = bytes.indexOf('\n', at);
    const qsizetype line_end = feed < 0 ? bytes.size() : feed + 1;
    while (at < line_end) {
      qsizetype end = std::min(line_end, at + kDecodePiece);
      // A piece ends before a byte that starts a sequence (or is none): no sequence is split.
      while (end < line_end && end > at + 1 && (static_cast<uint8_t>(bytes[end]) & 0xC0) == 0x80) --end;
      const QByteArrayView piece = bytes.sliced(at, end - at);
      if (!piece.isValidUtf8()) {
        const int64_t made = QString::fromUtf8(piece).count(QChar::ReplacementCharacter) - piece.count(kSpelled);
        if (made > 0 && note.replaced == 0) note.first_line = line;
        note.replaced += std::max<int64_t>(made, 0);
      }
      at = end;
    }
    ++line;
  }
  if (note.replaced > 0) note.encoding = QStringLiteral("UTF-8");
  return note;
}

// The surrogates of UTF-16 `bytes` (from `form.skip` on) that stand alone: the parser would drop
// them, so they become U+FFFD in `bytes` (which `writable` gives when they must change; it is called
// once, before the first change, and the bytes are read from what it returns from then on).
template <class Writable>
XmlDecodingNote ReplaceLoneSurrogates(QByteArrayView bytes, UnitForm form, Writable writable) {
  XmlDecodingNote note;
  char* out = nullptr;
  const qsizetype units = (bytes.size() - form.skip) / 2;
  const auto unit = [&](qsizetype i) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + form.skip + 2 * i);
    return static_cast<char16_t>(form.big_endian ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0]);
  };
  int64_t line = 1;
  for (qsizetype i = 0; i < units; ++i) {
    const char16_t u = unit(i);
    if (u == u'\n') ++line;
    if (!QChar::isSurrogate(u)) continue;
    if (QChar::isHighSurrogate(u) && i + 1 < units && QChar::isLowSurrogate(unit(i + 1))) {
      ++i;
      continue;
    }
    if (out == nullptr) {
      out = writable();
      bytes = QByteArrayView(out, bytes.size());
    }
    char* p = out + form.skip + 2 * i;
    p[form.big_endian ? 0 : 1] = static_cast<char>(0xFF);
    p[form.big_endian ? 1 : 0] = static_cast<char>(0xFD);
    if (note.replaced++ == 0) note.first_line = line;
  }
  if (note.replaced > 0) note.encoding = QStringLiteral("UTF-16");
  return note;
}

QString ReasonText(const pugi::xml_parse_result& result) {
  switch (result.status) {
    case pugi::status_out_of_memory:
      return QStringLiteral("Nicht genug Speicher zum Lesen des XML-Dokuments");
    case pugi::status_no_document_element:
      return QStringLiteral("Das XML-Dokument enthält kein Wurzelelement");
    case pugi::status_end_element_mismatch:
      return QStringLiteral("Endtag passt nicht zum Starttag (Position %1)").arg(result.offset);
    case pugi::status_unrecognized_tag:
    case pugi::status_bad_start_element:
    case pugi::status_bad_end_element:
      return QStringLiteral("Ungültiges Element (Position %1)").arg(result.offset);
    case pugi::status_bad_attribute:
      return QStringLiteral("Ungültiges Attribut (Position %1)").arg(result.offset);
    default:
      return QStringLiteral("Das XML-Dokument ist fehlerhaft (Position %1)").arg(result.offset);
  }
}

// Whether a parse failed because the input ended before the document was complete: the fault lies
// at the end of the content (`content_end`: before trailing white space), or in markup that no ">"
// after it closes (a tag, comment or section cut short). Elements left open at the end are reported
// at the last byte of the input; an end tag that does not match its start tag before it.
bool EndsEarly(const pugi::xml_parse_result& result, QByteArrayView bytes, qsizetype content_end) {
  if (result.status == pugi::status_out_of_memory) return false;
  const auto offset = static_cast<qsizetype>(result.offset);
  if (offset >= content_end) return true;
  switch (result.status) {
    case pugi::status_end_element_mismatch:
      return offset >= content_end - 1;
    case pugi::status_unrecognized_tag:
    case pugi::status_bad_pi:
    case pugi::status_bad_comment:
    case pugi::status_bad_cdata:
    case pugi::status_bad_doctype:
    case pugi::status_bad_start_element:
    case pugi::status_bad_attribute:
    case pugi::status_bad_end_element:
      return offset >= 0 && !bytes.first(std::min(content_end, bytes.size())).sliced(offset).contains('>');
    default:
      return false;
  }
}

constexpr unsigned kParseOptions = pugi::parse_cdata | pugi::parse_comments | pugi::parse_declaration | pugi::parse_pi |
                                   pugi::parse_escapes | pugi::parse_eol | pugi::parse_wconv_attribute |
                                   pugi::parse_ws_pcdata;
constexpr unsigned kSaveOptions = pugi::format_raw | pugi::format_no_declaration;

class ByteWriter : public pugi::xml_writer {
 public:
  void write(const void* data, size_t size) override { bytes.append(static_cast<const char*>(data), qsizetype(size)); }
  QByteArray bytes;
};

// Writes `text` in an 8-bit encoding; characters it lacks become character references. Only text and
// attribute values can hold such characters in the documents we write, where a reference is valid.
QByteArray EncodeEightBit(const QString& text, bool cp1252) {
  QByteArray out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar ch = text[i];
    const int b = cp1252 ? Cp1252Byte(ch) : (ch.unicode() < 0x100 ? int(ch.unicode()) : -1);
    if (b >= 0) {
      out.append(static_cast<char>(b));
      continue;
    }
    char32_t code = ch.unicode();
    if (ch.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      code = QChar::surrogateToUcs4(ch, text[i + 1]);
      ++i;
    }
    out.append("&#").append(QByteArray::number(uint(code))).append(';');
  }
  return out;
}

// The element a parse that stopped early stood in: the last element of what it built, as the path
// of names from the root (a deep one keeps its first and last names around "..."), and its nesting.
struct ElementAtEnd {
  QString path;
  int64_t depth = 0;
};

ElementAtEnd LastElementOf(const pugi::xml_document& doc) {
  pugi::xml_node last;
  for (pugi::xml_node node = doc.last_child(); node; node = node.last_child()) {
    if (node.type() == pugi::node_element) last = node;
  }
  constexpr int64_t kNamesAtEachEnd = 3;
  ElementAtEnd at_end;
  for (pugi::xml_node node = last; node.type() == pugi::node_element; node = node.parent()) ++at_end.depth;
  QStringList names;  // from the root on
  int64_t level = at_end.depth;
  for (pugi::xml_node node = last; node.type() == pugi::node_element; node = node.parent(), --level) {
    if (level <= kNamesAtEachEnd || level > at_end.depth - kNamesAtEachEnd) {
      names.prepend(FromUtf8(node.name()));
    } else if (level == at_end.depth - kNamesAtEachEnd) {
      names.prepend(QStringLiteral("..."));  // once, for all the names in the middle
    }
  }
  at_end.path = names.join(u'/');
  return at_end;
}

// Documents deeper than this keep their deeper content unindented.
constexpr int kMaxIndentLevel = 256;

void IndentNode(pugi::xml_node node, int level, int width, const QStringList& keep) {
  pugi::xml_node child = node.first_child();
  if (!child || level > kMaxIndentLevel) return;
  std::string inner(size_t((level + 1) * width) + 1, ' ');
  inner[0] = '\n';
  while (child) {
    if (child.type() == pugi::node_element) {
      node.insert_child_before(pugi::node_pcdata, child).set_value(inner.c_str());
      const QString name = FromUtf8(child.name());
      if (!keep.contains(name, Qt::CaseInsensitive)) IndentNode(child, level + 1, width, keep);
      if (!child.next_sibling()) {
        std::string closing(size_t(level * width) + 1, ' ');
        closing[0] = '\n';
        node.append_child(pugi::node_pcdata).set_value(closing.c_str());
      }
    }
    child = child.next_sibling();
  }
}

// The namespace URI bound to `prefix` ("" for the default namespace) at `node`, or nullopt when none.
std::optional<std::string> NamespaceInScope(pugi::xml_node node, const std::string& prefix) {
  const std::string attr_name = prefix.empty() ? std::string("xmlns") : "xmlns:" + prefix;
  for (; node && node.type() == pugi::node_element; node = node.parent()) {
    if (const pugi::xml_attribute a = node.attribute(attr_name.c_str())) return std::string(a.value());
  }
  return std::nullopt;
}

std::string PrefixOf(const std::string& name) {
  const size_t colon = name.find(':');
  return colon == std::string::npos ? std::string() : name.substr(0, colon);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// XmlNode

XmlNodeType XmlNode::Type() const {
  if (!node_) return XmlNodeType::kNull;
  if (attr_) return XmlNodeType::kAttribute;
  switch (pugi::xml_node(node_).type()) {
    case pugi::node_document:
      return XmlNodeType::kDocument;
    case pugi::node_element:
      return XmlNodeType::kElement;
    case pugi::node_pcdata:
      return XmlNodeType::kText;
    case pugi::node_cdata:
      return XmlNodeType::kCData;
    case pugi::node_comment:
      return XmlNodeType::kComment;
    case pugi::node_pi:
    case pugi::node_declaration:
      return XmlNodeType::kProcessingInstruction;
    case pugi::node_doctype:
      return XmlNodeType::kDocumentType;
    default:
      return XmlNodeType::kNull;
  }
}

QString XmlNode::Name() const {
  if (!node_) return {};
  return FromUtf8(NameUtf8());
}

const char* XmlNode::NameUtf8() const {
  if (!node_) return "";
  if (attr_) return pugi::xml_attribute(attr_).name();
  const pugi::xml_node n(node_);
  switch (n.type()) {
    case pugi::node_pcdata:
      return "#text";
    case pugi::node_cdata:
      return "#cdata-section";
    case pugi::node_comment:
      return "#comment";
    case pugi::node_document:
      return "#document";
    default:
      return n.name();
  }
}

bool XmlNode::NameIs(const char* name) const {
  if (!node_) return false;
  if (attr_) return std::strcmp(pugi::xml_attribute(attr_).name(), name) == 0;
  return std::strcmp(pugi::xml_node(node_).name(), name) == 0;
}

QString XmlNode::Text() const {
  if (!node_) return {};
  if (attr_) return FromUtf8(pugi::xml_attribute(attr_).value());
  const pugi::xml_node n(node_);
  if (IsStructuralType(n.type())) {
    QString out;
    CollectText(n, out);
    return out;
  }
  return FromUtf8(n.value());
}

void XmlNode::SetText(QStringView text) const {
  if (!node_) return;
  const QByteArray value = ValueUtf8Of(text);
  const auto size = static_cast<size_t>(value.size());
  if (attr_) {
    pugi::xml_attribute(attr_).set_value(value.constData(), size);
    return;
  }
  pugi::xml_node n(node_);
  if (n.type() == pugi::node_element) {
    while (n.first_child()) n.remove_child(n.first_child());
    if (!value.isEmpty()) n.append_child(pugi::node_pcdata).set_value(value.constData(), size);
  } else if (n.type() != pugi::node_document) {
    n.set_value(value.constData(), size);
  }
}

void XmlNode::AppendText(QStringView text) const {
  if (!node_ || attr_ || text.isEmpty()) return;
  pugi::xml_node n(node_);
  if (n.type() != pugi::node_pcdata && n.type() != pugi::node_cdata) return;
  std::string value = n.value();
  const QByteArray more = ValueUtf8Of(text);
  value.append(more.constData(), static_cast<size_t>(more.size()));
  n.set_value(value.c_str(), value.size());
}

const char* XmlNode::ValueUtf8() const {
  if (!node_) return "";
  if (attr_) return pugi::xml_attribute(attr_).value();
  return pugi::xml_node(node_).value();
}

void XmlNode::SetValueUtf8(QByteArrayView utf8) const {
  if (!node_) return;
  QByteArray fixed;
  const QByteArrayView value = ValueUtf8Of(utf8, fixed);
  const auto size = static_cast<size_t>(value.size());
  if (attr_) {
    pugi::xml_attribute(attr_).set_value(value.data(), size);
    return;
  }
  pugi::xml_node n(node_);
  if (n.type() != pugi::node_element && n.type() != pugi::node_document) n.set_value(value.data(), size);
}

XmlNode XmlNode::Parent() const {
  if (!node_ || attr_) return {};
  return XmlNode(pugi::xml_node(node_).parent().internal_object());
}
XmlNode XmlNode::FirstChild() const {
  if (!node_ || attr_) return {};
  return XmlNode(pugi::xml_node(node_).first_child().internal_object());
}
XmlNode XmlNode::LastChild() const {
  if (!node_ || attr_) return {};
  return XmlNode(pugi::xml_node(node_).last_child().internal_object());
}
XmlNode XmlNode::NextSibling() const {
  if (!node_ || attr_) return {};
  return XmlNode(pugi::xml_node(node_).next_sibling().internal_object());
}
XmlNode XmlNode::PreviousSibling() const {
  if (!node_ || attr_) return {};
  return XmlNode(pugi::xml_node(node_).previous_sibling().internal_object());
}
bool XmlNode::HasChildNodes() const { return node_ && !attr_ && pugi::xml_node(node_).first_child(); }

XmlNode XmlNode::OwnerDocument() const {
  if (!node_) return {};
  return XmlNode(pugi::xml_node(node_).root().internal_object());
}

XmlNode XmlNode::ChildElement(const char* name) const {
  if (!node_ || attr_) return {};
  return XmlNode(pugi::xml_node(node_).child(name).internal_object());
}

std::vector<XmlNode> XmlNode::ChildElements(const char* name) const {
  std::vector<XmlNode> out;
  if (!node_ || attr_) return out;
  for (pugi::xml_node c = pugi::xml_node(node_).first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element && (name == nullptr || std::strcmp(c.name(), name) == 0)) {
      out.push_back(XmlNode(c.internal_object()));
    }
  }
  return out;
}

bool XmlNode::HasAttribute(QStringView name) const {
  return node_ && !attr_ && FindAttribute(pugi::xml_node(node_), name);
}

QString XmlNode::Attribute(QStringView name, const QString& default_value) const {
  if (!node_ || attr_) return default_value;
  const pugi::xml_attribute a = FindAttribute(pugi::xml_node(node_), name);
  return a ? FromUtf8(a.value()) : default_value;
}

bool XmlNode::HasAttribute(const char* name) const { return node_ && !attr_ && pugi::xml_node(node_).attribute(name); }

QString XmlNode::Attribute(const char* name, const QString& default_value) const {
  if (!node_ || attr_) return default_value;
  const pugi::xml_attribute a = pugi::xml_node(node_).attribute(name);
  return a ? FromUtf8(a.value()) : default_value;
}

const char* XmlNode::AttributeUtf8(const char* name) const {
  if (!node_ || attr_) return "";
  return pugi::xml_node(node_).attribute(name).value();
}

XmlNode XmlNode::AttributeNode(QStringView name) const {
  if (!node_ || attr_) return {};
  const pugi::xml_attribute a = FindAttribute(pugi::xml_node(node_), name);
  return a ? XmlNode(node_, a.internal_object()) : XmlNode();
}

XmlNode XmlNode::FirstAttribute() const {
  if (!node_ || attr_) return {};
  const pugi::xml_attribute a = pugi::xml_node(node_).first_attribute();
  return a ? XmlNode(node_, a.internal_object()) : XmlNode();
}

XmlNode XmlNode::NextAttribute() const {
  if (!attr_) return {};
  const pugi::xml_attribute next = pugi::xml_attribute(attr_).next_attribute();
  return next ? XmlNode(node_, next.internal_object()) : XmlNode();
}

void XmlNode::SetAttribute(QStringView name, QStringView value) const {
  if (XmlNode a = AddAttribute(name)) a.SetText(value);
}

void XmlNode::SetAttribute(const char* ascii_name, QStringView value) const {
  if (!node_ || attr_) return;
  pugi::xml_node n(node_);
  if (n.type() != pugi::node_element) return;
  pugi::xml_attribute a = n.attribute(ascii_name);
  if (!a) a = n.append_attribute(ascii_name);
  const QByteArray utf8 = ValueUtf8Of(value);
  a.set_value(utf8.constData(), static_cast<size_t>(utf8.size()));
}

void XmlNode::SetAttributeUtf8(const char* ascii_name, QByteArrayView utf8_value) const {
  if (!node_ || attr_) return;
  pugi::xml_node n(node_);
  if (n.type() != pugi::node_element) return;
  pugi::xml_attribute a = n.attribute(ascii_name);
  if (!a) a = n.append_attribute(ascii_name);
  QByteArray fixed;
  const QByteArrayView utf8 = ValueUtf8Of(utf8_value, fixed);
  a.set_value(utf8.data(), static_cast<size_t>(utf8.size()));
}

bool XmlNode::RemoveAttribute(QStringView name) const {
  if (!node_ || attr_) return false;
  pugi::xml_node n(node_);
  const pugi::xml_attribute a = FindAttribute(n, name);
  return a && n.remove_attribute(a);
}

XmlNode XmlNode::InsertNewChild(XmlNodeType type, QStringView name, XmlNode before) const {
  if (!node_ || attr_) return {};
  const pugi::xml_node_type pugi_type = ToPugiType(type);
  if (pugi_type == pugi::node_null) return {};
  pugi::xml_node n(node_);
  pugi::xml_node created = before.node_ && !before.attr_
                               ? n.insert_child_before(pugi_type, pugi::xml_node(before.node_))
                               : n.append_child(pugi_type);
  if (created && (pugi_type == pugi::node_element || pugi_type == pugi::node_pi)) {
    created.set_name(Utf8(name).constData());
  }
  return XmlNode(created.internal_object());
}

XmlNode XmlNode::AppendNewChild(XmlNodeType type, QStringView name) const {
  return InsertNewChild(type, name, XmlNode());
}

XmlNode XmlNode::AppendNewChild(XmlNodeType type, const char* ascii_name) const {
  if (!node_ || attr_) return {};
  const pugi::xml_node_type pugi_type = ToPugiType(type);
  if (pugi_type == pugi::node_null) return {};
  pugi::xml_node created = pugi::xml_node(node_).append_child(pugi_type);
  if (created && (pugi_type == pugi::node_element || pugi_type == pugi::node_pi)) created.set_name(ascii_name);
  return XmlNode(created.internal_object());
}

XmlNode XmlNode::AddAttribute(QStringView name) const {
  if (!node_ || attr_) return {};
  pugi::xml_node n(node_);
  if (n.type() != pugi::node_element && n.type() != pugi::node_declaration) return {};
  const QByteArray key = Utf8(name);
  pugi::xml_attribute a = n.attribute(key.constData());
  if (!a) a = n.append_attribute(key.constData());
  return a ? XmlNode(node_, a.internal_object()) : XmlNode();
}

bool XmlNode::RemoveChild(XmlNode child) const {
  if (!node_ || attr_ || !child.node_ || child.attr_) return false;
  return pugi::xml_node(node_).remove_child(pugi::xml_node(child.node_));
}

namespace {

pugi::xpath_query MakeQuery(const char* xpath, XmlNode::XPathVariables variables, pugi::xpath_variable_set& set) {
  for (const auto& [name, value] : variables) set.set(name, ToUtf8(value).c_str());
  try {
    pugi::xpath_query query(xpath, variables.size() ? &set : nullptr);
    if (query) return query;
  } catch (const pugi::xpath_exception&) {
    // reported below, as for a build without exceptions
  }
  throw EXMLDocumentError(QStringLiteral("Ungültiger XPath-Ausdruck: %1").arg(FromUtf8(xpath)));
}

}  // namespace

XmlNode XmlNode::SelectSingleNode(const char* xpath, XPathVariables variables) const {
  if (!node_ || attr_) return {};
  pugi::xpath_variable_set set;
  const pugi::xpath_query query = MakeQuery(xpath, variables, set);
  const pugi::xpath_node found = pugi::xml_node(node_).select_node(query);
  if (found.attribute()) return XmlNode(found.parent().internal_object(), found.attribute().internal_object());
  return XmlNode(found.node().internal_object());
}

std::vector<XmlNode> XmlNode::SelectNodes(const char* xpath, XPathVariables variables) const {
  std::vector<XmlNode> out;
  if (!node_ || attr_) return out;
  pugi::xpath_variable_set set;
  const pugi::xpath_query query = MakeQuery(xpath, variables, set);
  pugi::xpath_node_set nodes = pugi::xml_node(node_).select_nodes(query);
  nodes.sort();
  for (const pugi::xpath_node& found : nodes) {
    if (found.attribute()) {
      out.push_back(XmlNode(found.parent().internal_object(), found.attribute().internal_object()));
    } else {
      out.push_back(XmlNode(found.node().internal_object()));
    }
  }
  return out;
}

QString XmlNode::Xml() const {
  if (!node_) return {};
  if (attr_) {
    const pugi::xml_attribute a(attr_);
    return FromUtf8(a.name()) + QStringLiteral("=\"") + FromUtf8(a.value()) + QLatin1Char('"');
  }
  ByteWriter writer;
  pugi::xml_node(node_).print(writer, "", kSaveOptions);
  return QString::fromUtf8(writer.bytes);
}

// ---------------------------------------------------------------------------------------------------
// XmlDocument

XmlDocument::XmlDocument() : doc_(std::make_unique<pugi::xml_document>()) {}
size_t XmlDocument::PooledBytes() { return text::internal::XmlPoolBytesInUse(); }
XmlDocument::~XmlDocument() = default;

XmlNode XmlDocument::Node() const { return XmlNode(doc_->internal_object()); }
XmlNode XmlDocument::DocumentElement() const { return XmlNode(doc_->document_element().internal_object()); }
void XmlDocument::Clear() {
  doc_->reset();
  own_bytes_.clear();
}

XmlParseResult XmlDocument::LoadFromBytes(QByteArrayView bytes, int64_t max_bytes, int64_t free_node_bytes) {
  return Load(bytes, max_bytes, free_node_bytes, nullptr);
}

XmlParseResult XmlDocument::LoadFromOwnBytes(QByteArray bytes, int64_t max_bytes, int64_t free_node_bytes) {
  return Load(bytes, max_bytes, free_node_bytes, &bytes);
}

// Parses `bytes`; in place when `own` holds them, which then moves into the document.
XmlParseResult XmlDocument::Load(QByteArrayView bytes, int64_t max_bytes, int64_t free_node_bytes, QByteArray* own) {
  doc_->reset();
  own_bytes_.clear();
  XmlParseResult result;
  if (bytes.size() > max_bytes) {
    result.reason =
        QStringLiteral("Das XML-Dokument ist zu groß (%1 Bytes, höchstens %2)").arg(bytes.size()).arg(max_bytes);
    return result;
  }
  const int64_t node_budget = NodeBudget(bytes.size(), std::max<int64_t>(free_node_bytes, 0));
  // pugixml knows UTF-8/16/32 and Latin-1; windows-1252 is decoded here first. Other names are read
  // as UTF-8, as pugixml reads any 8-bit text it has no name for.
  pugi::xml_encoding encoding = pugi::encoding_auto;
  QByteArray converted;
  const QByteArray written = DeclaredEncoding(bytes);
  const std::string declared = AsciiLowerName(written);
  if (IsCp1252Name(declared)) {
    converted = DecodeCp1252(bytes).toUtf8();
    bytes = converted;
    own = &converted;
    encoding = pugi::encoding_utf8;
  } else if (IsLatin1Name(declared)) {
    // Decoded here too: the parser would decode it into a buffer of its own, and the offset of a fault
    // would lie in that buffer rather than in these bytes.
    converted = Latin1ToUtf8(bytes);
    bytes = converted;
    own = &converted;
    encoding = pugi::encoding_utf8;
  } else if (const UnitForm form = UnitFormOf(bytes); form.width == 2) {
    result.decoding = ReplaceLoneSurrogates(bytes, form, [&]() -> char* {
      if (own == nullptr) {
        converted = bytes.toByteArray();
        own = &converted;
      }
      return own->data();
    });
    if (own != nullptr) bytes = *own;
  } else if (form.width == 1) {
    // UTF-32 is left to the parser as it stands.
    if (IsUnicodeName(declared)) {
      result.decoding = CheckUtf8(bytes);
    } else {
      result.decoding.unknown_encoding = QString::fromLatin1(written);
    }
  }
  // Where the content ends: a fault there (or beyond) means the document was cut short. The in-place
  // parse below changes the bytes, so this is looked at first.
  qsizetype content_end = bytes.size();
  if (UnitFormOf(bytes).width == 1) {
    while (content_end > 0 && IsXmlSpace(bytes[content_end - 1])) --content_end;
  }
  pugi::xml_parse_result parsed;
  bool over_budget = false;
  {
    text::internal::InstallXmlPagePool();  // the budget needs the parser's allocations
    text::internal::XmlPageBudget budget(static_cast<size_t>(node_budget));
    if (own != nullptr && !own->isEmpty()) {
      own_bytes_ = std::move(*own);
      parsed = doc_->load_buffer_inplace(own_bytes_.data(), size_t(own_bytes_.size()), kParseOptions, encoding);
    } else {
      parsed = doc_->load_buffer(bytes.data(), size_t(bytes.size()), kParseOptions, encoding);
    }
    over_budget = !parsed && parsed.status == pugi::status_out_of_memory && budget.Exceeded();
  }
  if (over_budget) {
    // What was built up to there stays until it is described.
    const ElementAtEnd at_end = LastElementOf(*doc_);
    result.too_many_nodes = true;
    result.element = at_end.path;
    result.depth = at_end.depth;
    result.offset = parsed.offset;
    result.reason =
        QStringLiteral(
            "Das XML-Dokument hat mehr Elemente und Attribute, als eines seiner Größe haben kann (Position %1)")
            .arg(parsed.offset);
    doc_->reset();
    own_bytes_.clear();
    return result;
  }
  if (!parsed) {
    // The bytes the parser read (an in-place parse leaves those after the fault as they were); UTF-16
    // and UTF-32 as the UTF-8 the parser made of them, in which the fault's offset lies.
    QByteArrayView parsed_bytes = own_bytes_.isEmpty() ? bytes : QByteArrayView(own_bytes_);
    QByteArray wide_as_utf8;
    if (const UnitForm form = UnitFormOf(parsed_bytes); form.width > 1) {
      wide_as_utf8 = WideToUtf8(parsed_bytes, form);
      parsed_bytes = wide_as_utf8;
      content_end = parsed_bytes.size();
      while (content_end > 0 && IsXmlSpace(parsed_bytes[content_end - 1])) --content_end;
    }
    result.ends_early = EndsEarly(parsed, parsed_bytes, content_end);
    result.reason = result.ends_early ? QStringLiteral("Die Datei endet, bevor das XML-Dokument vollständig ist.")
                                      : ReasonText(parsed);
    result.offset = parsed.offset;
    doc_->reset();
    own_bytes_.clear();
    return result;
  }
  if (!doc_->document_element()) {
    result.reason = QStringLiteral("Das XML-Dokument enthält kein Wurzelelement");
    doc_->reset();
    own_bytes_.clear();
    return result;
  }
  result.ok = true;
  return result;
}

XmlParseResult XmlDocument::LoadFromStream(Stream& stream, int64_t max_bytes) {
  const int64_t remaining = stream.Size() - stream.Position();
  if (remaining > max_bytes) {
    doc_->reset();
    own_bytes_.clear();
    XmlParseResult result;
    result.reason =
        QStringLiteral("Das XML-Dokument ist zu groß (%1 Bytes, höchstens %2)").arg(remaining).arg(max_bytes);
    return result;
  }
  return LoadFromOwnBytes(stream.ReadRest(), max_bytes);
}

XmlParseResult XmlDocument::LoadFromText(QStringView text) {
  const QByteArray utf8 = text.toUtf8();
  doc_->reset();
  own_bytes_.clear();
  XmlParseResult result;
  const pugi::xml_parse_result parsed =
      doc_->load_buffer(utf8.constData(), size_t(utf8.size()), kParseOptions, pugi::encoding_utf8);
  if (!parsed || !doc_->document_element()) {
    result.reason = parsed ? QStringLiteral("Das XML-Dokument enthält kein Wurzelelement") : ReasonText(parsed);
    result.offset = parsed.offset;
    doc_->reset();
    return result;
  }
  result.ok = true;
  return result;
}

QByteArray XmlDocument::SaveToBytes() const {
  const QString encoding_name = XMLGetEncoding(this);
  const std::string name = encoding_name.toLower().toStdString();
  ByteWriter writer;
  if (IsUtf8Name(name)) {
    doc_->save(writer, "", kSaveOptions, pugi::encoding_utf8);
    return writer.bytes;
  }
  if (name == "utf-16" || name == "utf16") {
    doc_->save(writer, "", kSaveOptions | pugi::format_write_bom, pugi::encoding_utf16_le);
    return writer.bytes;
  }
  if (IsCp1252Name(name) || IsLatin1Name(name)) {
    doc_->save(writer, "", kSaveOptions, pugi::encoding_utf8);
    return EncodeEightBit(QString::fromUtf8(writer.bytes), IsCp1252Name(name));
  }
  throw EXMLDocumentError(QStringLiteral("Die Kodierung \"%1\" kann nicht geschrieben werden").arg(encoding_name));
}

void XmlDocument::SaveToStream(Stream& stream) const { stream.WriteBytes(SaveToBytes()); }

void XmlDocument::SaveToFile(const QString& path) const {
  const QByteArray bytes = SaveToBytes();
  try {
    SaveBytesToFile(path, bytes);
  } catch (const EFileSaveError&) {
    throw;  // a save that failed stays one: its callers tell it from a broken document
  } catch (const EStreamError& e) {
    throw EXMLDocumentError(e.Message());  // callers of the document know one error family
  }
}

int64_t XmlDocument::SourceOffset(XmlNode node) const {
  pugi::xml_node_struct* raw = node.InternalNode();
  if (raw == nullptr) return -1;
  const pugi::xml_node parsed(raw);
  // A parse in place leaves the names in the document's own bytes; any other in the parser's copy,
  // whose offsets the parser knows itself.
  const auto name = reinterpret_cast<uintptr_t>(parsed.name());
  const auto begin = reinterpret_cast<uintptr_t>(own_bytes_.constData());
  if (!own_bytes_.isEmpty() && name >= begin && name < begin + static_cast<uintptr_t>(own_bytes_.size()))
    return static_cast<int64_t>(name - begin);
  return parsed.offset_debug();
}

QString XmlDocument::Xml() const {
  ByteWriter writer;
  doc_->save(writer, "", kSaveOptions, pugi::encoding_utf8);
  return QString::fromUtf8(writer.bytes);
}

// ---------------------------------------------------------------------------------------------------
// Helpers

std::unique_ptr<XmlDocument> XMLCreateDocument(bool with_declaration, const QString& encoding, bool standalone) {
  auto document = std::make_unique<XmlDocument>();
  if (with_declaration) XMLSetDeclaration(*document, encoding, standalone);
  return document;
}

XmlNode XMLFindDeclaration(const XmlDocument* document) {
  if (!document) return {};
  for (XmlNode child = document->Node().FirstChild(); child; child = child.NextSibling()) {
    if (child.Type() == XmlNodeType::kProcessingInstruction &&
        child.Name().compare(QLatin1StringView("xml"), Qt::CaseInsensitive) == 0) {
      return child;
    }
  }
  return {};
}

XmlNode XMLSetDeclaration(XmlDocument& document, const QString& encoding, bool standalone) {
  XmlNode declaration = XMLFindDeclaration(&document);
  if (!declaration) {
    pugi::xml_node root(document.Node().InternalNode());
    pugi::xml_node created = root.first_child() ? root.insert_child_before(pugi::node_declaration, root.first_child())
                                                : root.append_child(pugi::node_declaration);
    created.set_name("xml");
    created.append_attribute("version").set_value("1.0");
    declaration = XmlNode::FromInternal(created.internal_object());
  }
  XMLSetDeclAttr(declaration, QStringLiteral("encoding"), encoding);
  XMLSetDeclAttr(declaration, QStringLiteral("standalone"), standalone ? QStringLiteral("yes") : QString());
  return declaration;
}

void XMLSetDeclAttr(XmlNode declaration, const QString& name, const QString& value) {
  if (!declaration) return;
  if (value.isEmpty()) {
    declaration.RemoveAttribute(name);
    return;
  }
  XmlNode attr = declaration.AttributeNode(name);
  if (!attr) attr = declaration.AddAttribute(name);
  if (attr.Text() != value) attr.SetText(value);
}

bool IsXMLText(QStringView text) { return text.startsWith(u"<?xml"); }
bool IsXMLTextA(QByteArrayView text) { return text.startsWith("<?xml"); }

void XMLFormatDocument(XmlDocument* document, uint8_t width, const QStringList& keep_as_is) {
  if (width == 0 || !document) return;
  const XmlNode root = document->DocumentElement();
  if (!root) return;
  IndentNode(pugi::xml_node(root.InternalNode()), 0, width, keep_as_is);
}

bool XMLHasElementChild(XmlNode node) {
  for (XmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
    if (child.Type() == XmlNodeType::kElement) return true;
  }
  return false;
}

QString XMLGetChildText(XmlNode node, const char* xpath) {
  if (!node) return {};
  return node.SelectSingleNode(xpath).Text();
}

QString XMLGetText(XmlNode node, const QString& default_text) { return node ? node.Text() : default_text; }

QString XMLGetAttr(XmlNode node, QStringView name, const QString& default_text) {
  return node ? node.Attribute(name, default_text) : default_text;
}

QString XMLGetEncoding(const XmlDocument* document) {
  if (!document) return {};
  const XmlNode declaration = XMLFindDeclaration(document);
  const XmlNode encoding = declaration.AttributeNode(u"encoding");
  return encoding ? encoding.Text() : QStringLiteral("UTF-8");
}

XmlNode XMLCreateNode(XmlNode parent, QStringView name, const QString& namespace_uri, XmlNodeType type,
                      bool insert_after, XmlNode reference) {
  if (!parent) return {};
  const std::string qualified = ToUtf8(name);
  const std::string prefix = PrefixOf(qualified);
  if (type == XmlNodeType::kAttribute) {
    XmlNode attr = parent.AddAttribute(name);
    // An attribute without prefix is in no namespace whatever the URI; a prefixed one needs its binding.
    if (!prefix.empty() && prefix != "xml" && prefix != "xmlns" && !namespace_uri.isEmpty()) {
      const pugi::xml_node element(parent.InternalNode());
      if (NamespaceInScope(element, prefix) != ToUtf8(namespace_uri)) {
        parent.SetAttribute(QString::fromStdString("xmlns:" + prefix), namespace_uri);
      }
    }
    return attr;
  }
  XmlNode before;
  if (reference) before = insert_after ? reference.NextSibling() : reference;
  XmlNode created = parent.InsertNewChild(type, name, before);
  if (created && type == XmlNodeType::kElement) {
    const std::string uri = ToUtf8(namespace_uri);
    const std::optional<std::string> in_scope = NamespaceInScope(pugi::xml_node(parent.InternalNode()), prefix);
    if (in_scope.value_or(std::string()) != uri) {
      created.SetAttribute(prefix.empty() ? QStringLiteral("xmlns") : QString::fromStdString("xmlns:" + prefix),
                           namespace_uri);
    }
  }
  return created;
}

XmlNode XMLCreateAttribute(XmlNode element, QStringView name, const QString& namespace_uri) {
  return XMLCreateNode(element, name, namespace_uri, XmlNodeType::kAttribute, false, XmlNode());
}

QString XMLDefaultNamespace(XmlNode element) {
  const std::optional<std::string> uri = NamespaceInScope(pugi::xml_node(element.InternalNode()), std::string());
  return uri ? QString::fromStdString(*uri) : QString();
}
