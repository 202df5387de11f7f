/*
 * Turns XML text into a tree of nodes and writes such a tree back as bytes. Loading picks a
 * decoding from the leading bytes, then a recursive-descent parser hangs new nodes below the
 * receiving node. Saving walks the tree depth-first through a buffered writer as UTF-8, which is
 * re-encoded afterwards when UTF-16 or the 8-bit code page is wanted. A node owns its children and
 * attributes in two separate sibling lists, and the first node of a list keeps the last one in its
 * back link; appending, moving and deleting depend on that link. Buffered output reaches the
 * stream when a buffer fills or is flushed.
 */
#include "foundation/Utils.XML.Simple.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "foundation/FormatSettings.h"
#include "foundation/Utils.StrFct.h"
#include "foundation/Utils.WStrFct.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Text positions for error messages.
struct TextPlace {
  int line = 1;
  int column = 1;
};

TextPlace PlaceOf(QStringView text, qsizetype position) {
  TextPlace place;
  const qsizetype end = std::min(position, text.size());
  for (qsizetype i = 0; i < end; ++i) {
    if (text[i] == u'\n') {
      ++place.line;
      place.column = 1;
    } else {
      ++place.column;
    }
  }
  return place;
}

// The first test rejects blanks, control characters, "!" and the double quote in one go. It also
// rejects 0, which At() returns past the end, so a lookahead there ends a name. Otherwise the rule
// is loose: digits and "-" may start a name.
bool IsNameChar(char16_t c) {
  if (c <= 34) return false;
  switch (c) {
    case u'&':
    case u'\'':
    case u'/':
    case u'<':
    case u'=':
    case u'>':
    case u'?':
      return false;
    default:
      return true;
  }
}

bool IsBlank(char16_t c) { return c >= 1 && c <= 32; }

// The caller has to pass a valid scalar value. U+1F600 lies above 0xFFFF and becomes the two units
// D83D and DE00.
void AppendCodePoint(QString& out, char32_t code) {
  if (code > 0xFFFF) {
    out.append(QChar(QChar::highSurrogate(code)));
    out.append(QChar(QChar::lowSurrogate(code)));
  } else {
    out.append(QChar(char16_t(code)));
  }
}

// Decodes character and entity references; anything unrecognised stays as it is. References
// above U+FFFF become surrogate pairs; numbers that are no Unicode scalar value stay unchanged.
QString DecodeEntities(QStringView text) {
  // Text without "&" is the common case and is copied in one piece; otherwise the part before the
  // first "&" is taken over unchanged and the scan starts there.
  const qsizetype amp = text.indexOf(u'&');
  if (amp < 0) return text.toString();
  QString out;
  out.reserve(text.size());
  out.append(text.left(amp));
  qsizetype i = amp;
  const qsizetype n = text.size();
  while (i < n) {
    const QChar c = text[i];
    if (c != u'&') {
      out.append(c);
      ++i;
      continue;
    }
    // A lower-case "x" alone marks a hexadecimal number. In "&#X41;" the "X" is not a digit, so no
    // digits are read and the text stays as it stands.
    if (i + 1 < n && text[i + 1] == u'#') {
      const bool hex = i + 2 < n && text[i + 2] == u'x';
      qsizetype j = i + (hex ? 3 : 2);
      // The limits keep the sum far inside 32 bits: at most 0xFFFFFF or 9999999. A longer number
      // has a digit where ";" is required below, so it stays as text. "&#x41;" gives 4 * 16 + 1 =
      // 65, the letter A.
      const int max_digits = hex ? 6 : 7;
      char32_t code = 0;
      int digits = 0;
      while (j < n && digits < max_digits) {
        const char16_t d = text[j].unicode();
        int v = -1;
        if (d >= u'0' && d <= u'9') {
          v = d - u'0';
        } else if (hex && d >= u'a' && d <= u'f') {
          v = d - u'a' + 10;
        } else if (hex && d >= u'A' && d <= u'F') {
          v = d - u'A' + 10;
        }
        if (v < 0) break;
        code = code * (hex ? 16 : 10) + char32_t(v);
        ++digits;
        ++j;
      }
      // Surrogate values and values above 0x10FFFF are refused because they would put broken
      // UTF-16 into the tree. Zero passes, so the "&#0;" written by ConvToXML reads back.
      const bool scalar = code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
      if (digits > 0 && j < n && text[j] == u';' && scalar) {
        AppendCodePoint(out, code);
        i = j + 1;
        continue;
      }
    } else {
      // "&" and at most five characters up to ";", compared without case.
      static constexpr struct {
        const char16_t* name;
        char16_t ch;
      } kEntities[] = {{u"lt", u'<'}, {u"gt", u'>'}, {u"amp", u'&'}, {u"apos", u'\''}, {u"quot", u'"'}};
      // The window of five characters fits the longest names with their semicolon, "apos;" and
      // "quot;". Requiring semi > 0 leaves "&;" alone.
      const qsizetype semi = text.mid(i + 1, std::min<qsizetype>(5, n - i - 1)).indexOf(u';');
      if (semi > 0) {
        const QStringView name = text.mid(i + 1, semi);
        bool found = false;
        for (const auto& entity : kEntities) {
          if (name.compare(QStringView(entity.name), Qt::CaseInsensitive) == 0) {
            out.append(QChar(entity.ch));
            // Steps over "&", the name and ";". For "&lt;" semi is 2, so i moves by 4.
            i += semi + 2;
            found = true;
            break;
          }
        }
        if (found) continue;
      }
    }
    // Reached for plain text after an unrecognised "&" too: just the "&" is copied and scanning
    // goes on behind it. Decoded characters are not scanned again, so "&amp;lt;" yields "&lt;" and
    // not "<".
    out.append(c);
    ++i;
  }
  return out;
}

}  // namespace

// Grants the parser and writer of this unit access to the links of a node.
class XmlNodeAccess {
 public:
  // The node is linked to its parent before it is filled, and the parent owns it. If parsing
  // throws later, the partial tree is therefore still freed with its root. The returned pointer
  // must not be deleted unless the node is meant to leave the tree.
  static TXMLNode* NewChild(TXMLNode& parent, TNodeType type, QString data) {
    TXMLNode* node = TXMLNode::Create(parent);
    node->FNodeType = type;
    node->FNodeData = std::move(data);
    return node;
  }
  // Does not look for an attribute of the same name. Repeated attributes in the input become
  // separate nodes, and SelectAttr finds the first of them.
  static TXMLNode* NewAttr(TXMLNode& parent, QString name) {
    TXMLNode* attr = TXMLNode::CreateAttr(parent);
    attr->FNodeData = std::move(name);
    return attr;
  }
  // Gives the raw data whatever the node type, unlike NodeName(), which is empty for types without
  // a name.
  static const QString& Data(const TXMLNode& node) { return node.FNodeData; }
};

namespace {

// Recursive-descent parser over the decoded text. Every loop consumes at least one character,
// and recursion is bounded by kXmlMaxDepth.
class XmlParser {
 public:
  // Keeps a view and no copy, so the caller's text must outlive the parser.
  XmlParser(QStringView text, XmlDialect dialect) : text_(text), dialect_(dialect) {}

  // The receiving node is treated as a document whatever its type: the end of the text is a normal
  // end, and stray end tags are skipped.
  void ParseDocument(TXMLNode& node) { ParseContent(node, true, 0, 0); }

 private:
  // Callers pass the position where the construct began, not where the text ran out, so the
  // message points at the opening the user has to look for. The line and column are worked out
  // here, at the moment of failure.
  [[noreturn]] void Fail(int kind, qsizetype position) const {
    const TextPlace place = PlaceOf(text_, position);
    switch (kind) {
      case 0:
        throw EXMLErrorElementNotClosed(position, place.line, place.column);
      case 1:
        throw EXMLErrorAttributeNotClosed(position, place.line, place.column);
      case 2:
        throw EXMLErrorPCDATANotClosed(position, place.line, place.column);
      case 3:
        throw EXMLErrorCommentNotClosed(position, place.line, place.column);
      case 4:
        throw EXMLErrorProcInstrNotClosed(position, place.line, place.column);
      case 5:
        throw EXMLErrorDocTypeNotClosed(position, place.line, place.column);
      default:
        throw EXMLErrorTooDeep(position, place.line, place.column);
    }
  }
  // The order must match the case numbers in Fail(), which switches on the plain integers.
  enum { kElement, kAttribute, kPCData, kComment, kProcInstr, kDocType, kTooDeep };

  // Returns 0 past the end, which lets callers look one character ahead without a bounds check of
  // their own.
  [[nodiscard]] char16_t At(qsizetype i) const { return i < text_.size() ? text_[i].unicode() : 0; }
  [[nodiscard]] bool StartsAt(qsizetype i, QStringView s) const { return text_.mid(i).startsWith(s); }
  void SkipBlanks() {
    while (pos_ < text_.size() && IsBlank(text_[pos_].unicode())) ++pos_;
  }
  // May return an empty view when no name character stands at pos_; it does not fail by itself.
  QStringView ReadName() {
    const qsizetype start = pos_;
    while (pos_ < text_.size() && IsNameChar(text_[pos_].unicode())) ++pos_;
    return text_.mid(start, pos_ - start);
  }
  // Passes everything up to and including the next ">"; only one character when there is none.
  void SkipMarkup() {
    // Once a search found no ">" up to the end, later searches from further on cannot find one
    // either; remembering that keeps a run of lone "<" linear instead of quadratic.
    const qsizetype close = pos_ >= no_close_from_ ? -1 : text_.indexOf(u'>', pos_);
    if (close < 0) no_close_from_ = std::min(no_close_from_, pos_);
    pos_ = close < 0 ? pos_ + 1 : close + 1;
  }

  // The content of a document or element. `start` is where the element's tag began.
  void ParseContent(TXMLNode& node, bool is_document, qsizetype start, int depth) {
    // The reference stays valid during the loop, since parsing adds children to the node but does
    // not change its own data.
    const QString& name = XmlNodeAccess::Data(node);
    while (true) {
      // Running out of text is fine for a document, but inside an element it means the end tag is
      // absent.
      if (pos_ >= text_.size()) {
        if (is_document) return;
        Fail(kElement, start);
      }
      // Runs of blanks become text nodes as well, so "<a> </a>" keeps its blank and line breaks
      // between elements survive a load and save.
      if (text_[pos_] != u'<') {
        const qsizetype lt = text_.indexOf(u'<', pos_);
        const qsizetype end = lt < 0 ? text_.size() : lt;
        XmlNodeAccess::NewChild(node, ntText, DecodeEntities(text_.mid(pos_, end - pos_)));
        pos_ = end;
        continue;
      }
      // These markers must be tested before the name check at the end of the chain: "!", "?" and
      // "/" are not name characters, so such markup would otherwise be skipped. In the
      // language-file dialect "<!DOCTYPE" does end up skipped, up to the next ">".
      if (StartsAt(pos_, u"<!--")) {
        ParseComment(node);
      } else if (StartsAt(pos_, u"<![CDATA[")) {
        ParseCData(node);
      } else if (dialect_ == XmlDialect::kStandard && StartsAt(pos_, u"<!DOCTYPE")) {
        ParseDocType(node);
      } else if (StartsAt(pos_, u"<?")) {
        ParseProcInstr(node);
      } else if (StartsAt(pos_, u"</")) {
        // An element ends just at an end tag with its own name, compared with case. In
        // "<a></b></a>" the "</b>" is passed over and "</a>" then closes the element. At document
        // level there is nothing to close, so the tag is skipped.
        if (!is_document) {
          const qsizetype save = pos_;
          pos_ += 2;
          SkipBlanks();
          if (ReadName() == QStringView(name)) {
            SkipBlanks();
            if (At(pos_) == u'>') {
              ++pos_;
              return;
            }
          }
          // Back to the "<", so that SkipMarkup() passes the foreign end tag as a whole.
          pos_ = save;
        }
        SkipMarkup();
      } else if (IsNameChar(At(pos_ + 1))) {
        ParseElement(node, depth + 1);
      } else {
        SkipMarkup();
      }
    }
  }

  void ParseElement(TXMLNode& parent, int depth) {
    const qsizetype start = pos_;
    // Checked before anything is created, since ParseElement and ParseContent call each other and
    // use stack for each level. Children of the document have depth 1.
    if (depth > kXmlMaxDepth) Fail(kTooDeep, start);
    ++pos_;
    TXMLNode* element = XmlNodeAccess::NewChild(parent, ntElement, ReadName().toString());
    ParseAttributes(*element);
    // A "/" makes the element empty, so ParseContent() is not called and no end tag is expected.
    if (At(pos_) == u'/') {
      ++pos_;
      SkipBlanks();
      if (At(pos_) == u'>') ++pos_;
      return;
    }
    // For text that ends inside the tag, such as "<a", there is nothing to pass; ParseContent()
    // then reports the element as not closed at its start.
    if (pos_ < text_.size()) ++pos_;  // the ">"
    ParseContent(*element, false, start, depth);
  }

  // Stops without consuming at the first character that cannot start a name, such as "/", ">", "?"
  // or the end of the text. What may follow is for the caller to judge, which lets elements and
  // processing instructions share this method.
  void ParseAttributes(TXMLNode& node) {
    while (true) {
      SkipBlanks();
      if (!IsNameChar(At(pos_))) return;
      const qsizetype start = pos_;
      TXMLNode* attr = XmlNodeAccess::NewAttr(node, ReadName().toString());
      SkipBlanks();
      // The accepted form is name="value" with double quotes, blanks being allowed around "=". A
      // name without a value or a value in single quotes throws, with the position of the
      // attribute's name.
      if (At(pos_) != u'=') Fail(kAttribute, start);
      ++pos_;
      SkipBlanks();
      if (At(pos_) != u'"') Fail(kAttribute, start);
      ++pos_;
      const qsizetype close = text_.indexOf(u'"', pos_);
      if (close < 0) Fail(kAttribute, start);
      // An empty value gets no text child, the same shape that SetNodeValue() makes for an empty
      // string.
      if (close > pos_) XmlNodeAccess::NewChild(*attr, ntText, DecodeEntities(text_.mid(pos_, close - pos_)));
      pos_ = close + 1;
    }
  }

  void ParseProcInstr(TXMLNode& parent) {
    const qsizetype start = pos_;
    pos_ += 2;
    TXMLNode* pi = XmlNodeAccess::NewChild(parent, ntProcessingInstr, ReadName().toString());
    ParseAttributes(*pi);
    if (At(pos_) == u'?' || At(pos_ + 1) == u'>') {
      pos_ = std::min(pos_ + 2, text_.size());
      return;
    }
    Fail(kProcInstr, start);
  }

  // The text is taken over without decoding references, which matches WriteNode(): it writes
  // comments unescaped.
  void ParseComment(TXMLNode& parent) {
    const qsizetype start = pos_;
    pos_ += 4;
    const qsizetype dashes = text_.indexOf(u"--", pos_);
    if (dashes < 0) Fail(kComment, start);
    XmlNodeAccess::NewChild(parent, ntComment, text_.mid(pos_, dashes - pos_).toString());
    pos_ = std::min(dashes + 3, text_.size());
  }

  // References are decoded here as in ordinary text. This turns back the "&gt;" that ConvToXML
  // writes for ">" in such sections.
  void ParseCData(TXMLNode& parent) {
    const qsizetype start = pos_;
    pos_ += 9;
    const qsizetype close = text_.indexOf(u"]]>", pos_);
    if (close < 0) Fail(kPCData, start);
    XmlNodeAccess::NewChild(parent, ntCData, DecodeEntities(text_.mid(pos_, close - pos_)));
    pos_ = close + 3;
  }

  // Takes everything up to the first ">" into a text child and leaves the node's own data empty.
  // The writer reads it from that child in the standard dialect.
  void ParseDocType(TXMLNode& parent) {
    const qsizetype start = pos_;
    pos_ += 9;
    const qsizetype close = text_.indexOf(u'>', pos_);
    if (close < 0) Fail(kDocType, start);
    TXMLNode* doctype = XmlNodeAccess::NewChild(parent, ntDocType, QString());
    if (close > pos_) XmlNodeAccess::NewChild(*doctype, ntText, DecodeEntities(text_.mid(pos_, close - pos_)));
    pos_ = close + 1;
  }

  const QStringView text_;
  const XmlDialect dialect_;
  qsizetype pos_ = 0;
  qsizetype no_close_from_ = std::numeric_limits<qsizetype>::max();  // no ">" at or after this position
};

// ---------------------------------------------------------------------------------------------
// Writer: compact UTF-8, no added line breaks or indentation.

void WriteEscaped(TBufferedStreamWriter& out, const QString& text, bool is_pcdata) {
  out.Write(TXMLNode::ConvToXML(text.toUtf8(), is_pcdata));
}

// Declared ahead because WriteNode() and the two list writers below call each other.
void WriteNode(TBufferedStreamWriter& out, const TXMLNode& node, XmlDialect dialect);

void WriteAttributes(TBufferedStreamWriter& out, const TXMLNode& node, XmlDialect dialect) {
  for (const TXMLNode* attr = node.FirstAttr(); attr != nullptr; attr = attr->NextSibling()) {
    WriteNode(out, *attr, dialect);
  }
}

void WriteChildren(TBufferedStreamWriter& out, const TXMLNode& node, XmlDialect dialect) {
  for (const TXMLNode* child = node.FirstChild(); child != nullptr; child = child->NextSibling()) {
    WriteNode(out, *child, dialect);
  }
}

// Writes one node with everything below it, one recursion level per tree level. Values pass
// through escaping; names and comments are written raw, so they must already be valid there.
void WriteNode(TBufferedStreamWriter& out, const TXMLNode& node, XmlDialect dialect) {
  const QString& data = XmlNodeAccess::Data(node);
  switch (node.NodeType()) {
    case ntElement:
      out.Write("<");
      out.WriteWide(data);
      WriteAttributes(out, node, dialect);
      // Both "<a></a>" and "<a/>" are read as an element without children, so either is written as
      // "<a/>".
      if (node.FirstChild() == nullptr) {
        out.Write("/>");
      } else {
        out.Write(">");
        WriteChildren(out, node, dialect);
        out.Write("</");
        out.WriteWide(data);
        out.Write(">");
      }
      break;
    case ntAttribute:
      out.Write(" ");
      out.WriteWide(data);
      out.Write("=\"");
      // Takes text children alone, as NodeValue() does for an attribute, so the written value
      // equals the one callers read.
      for (const TXMLNode* child = node.FirstChild(); child != nullptr; child = child->NextSibling()) {
        if (child->NodeType() == ntText) WriteEscaped(out, XmlNodeAccess::Data(*child), false);
      }
      out.Write("\"");
      break;
    case ntText:
      WriteEscaped(out, data, false);
      break;
    case ntCData:
      out.Write("<![CDATA[");
      WriteEscaped(out, data, true);
      out.Write("]]>");
      break;
    case ntProcessingInstr:
      out.Write("<?");
      out.WriteWide(data);
      WriteAttributes(out, node, dialect);
      out.Write("?>");
      break;
    case ntComment:
      out.Write("<!--");
      out.WriteWide(data);
      out.Write("-->");
      break;
    case ntDocument:
      WriteChildren(out, node, dialect);
      break;
    case ntDocType:
      out.Write("<!DOCTYPE ");
      // The dialects keep the content in different places: the language-file dialect in the node's
      // own data, the standard one in text or CDATA children.
      if (dialect == XmlDialect::kLanguageFile) {
        out.WriteWide(data);
      } else {
        for (const TXMLNode* child = node.FirstChild(); child != nullptr; child = child->NextSibling()) {
          if (child->NodeType() == ntText || child->NodeType() == ntCData) {
            out.WriteWide(XmlNodeAccess::Data(*child));
          }
        }
      }
      out.Write(" >");
      break;
    // A node of another type, such as a reserved one, writes nothing. This is why loading turns a
    // bare node into a document.
    default:
      break;
  }
}

QByteArray WriteUtf8(const TXMLNode& node, XmlDialect dialect) {
  MemoryStream stream;
  {
    // The writer may still hold bytes in its buffer, so it is flushed and destroyed before the
    // stream's content is read.
    TBufferedStreamWriter writer(stream);
    WriteNode(writer, node, dialect);
    writer.Flush();
  }
  return stream.Bytes();
}

// The enum value is the index, so the order of the names must follow the enum. Values beyond the
// last known one give the empty first entry.
const QString& EncodingName(TXMLEncoding encoding) {
  static const QString kNames[] = {QString(), QStringLiteral("UTF-8"), QStringLiteral("UTF-16"),
                                   QStringLiteral("ISO-8859-1")};
  return kNames[encoding <= enANSI_1252 ? encoding : 0];
}

// Climbs from the given node to its document and looks among the direct children for the first
// processing instruction named "xml". A node in a tree without a document has no declaration, and
// the result is nullptr.
TXMLNode* FindDeclaration(const TXMLNode& node) {
  const TXMLNode* doc = &node;
  while (doc != nullptr && doc->NodeType() != ntDocument) doc = doc->ParentNode();
  if (doc == nullptr) return nullptr;
  for (TXMLNode* child = doc->FirstChild(); child != nullptr; child = child->NextSibling()) {
    if (child->NodeType() == ntProcessingInstr && XmlNodeAccess::Data(*child) == u"xml") return child;
  }
  return nullptr;
}

// Unpaired surrogates are kept as they are; an odd last byte is dropped.
QString FromUtf16(QByteArrayView bytes, bool big_endian) {
  return (big_endian ? TEncoding::BigEndianUnicode() : TEncoding::Unicode()).GetString(bytes);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Exceptions

EXMLError::EXMLError(const QString& message, qsizetype position, int line, int column)
    : Exception(message), position_(position), line_(line), column_(column) {}

// Text() is called while the base is not constructed yet, so it must not use the state of the
// object.
#define RUZU_XML_ERROR_IMPL(Name, Base, text)                                                    \
  Name::Name(qsizetype position, int line, int column) : Base(Text(), position, line, column) {} \
  QString Name::Text() { return QStringLiteral(text); }
RUZU_XML_ERROR_IMPL(EXMLErrorElementNotClosed, EXMLErrorItemNotClosed, "Element not closed")
RUZU_XML_ERROR_IMPL(EXMLErrorAttributeNotClosed, EXMLErrorItemNotClosed, "Attribute not closed")
RUZU_XML_ERROR_IMPL(EXMLErrorPCDATANotClosed, EXMLErrorItemNotClosed, "PCDATA not closed")
RUZU_XML_ERROR_IMPL(EXMLErrorCommentNotClosed, EXMLErrorItemNotClosed, "Comment not closed")
RUZU_XML_ERROR_IMPL(EXMLErrorProcInstrNotClosed, EXMLErrorItemNotClosed, "Process Instruction not closed")
RUZU_XML_ERROR_IMPL(EXMLErrorDocTypeNotClosed, EXMLErrorItemNotClosed, "Document Type not closed")
RUZU_XML_ERROR_IMPL(EXMLErrorTooDeep, EXMLError, "Elements nested too deeply")
#undef RUZU_XML_ERROR_IMPL

// ---------------------------------------------------------------------------------------------
// TXMLNode: tree

TXMLNode::~TXMLNode() {
  // The contents go first, then the node leaves its parent's list. A plain delete of a linked node
  // is therefore enough and leaves the siblings' links intact; DeleteAttr() and the clearing loops
  // depend on this.
  Clear();
  Unlink();
}

std::unique_ptr<TXMLNode> TXMLNode::Create() { return std::unique_ptr<TXMLNode>(new TXMLNode()); }

TXMLNode* TXMLNode::Create(TXMLNode& parent) {
  auto* node = new TXMLNode();
  parent.AppendChild(node);
  return node;
}

// With enUnknown the document stays without a declaration; Encoding() then reports UTF-8 for it.
std::unique_ptr<TXMLNode> TXMLNode::CreateDoc(TXMLEncoding encoding) {
  std::unique_ptr<TXMLNode> doc = Create();
  doc->FNodeType = ntDocument;
  if (encoding != enUnknown) CreateXMLHeader(*doc, encoding);
  return doc;
}

// The declaration is appended, so it comes first in the output just when the parent has no
// children yet. With enUnknown it carries the version alone.
TXMLNode* TXMLNode::CreateXMLHeader(TXMLNode& parent, TXMLEncoding encoding) {
  TXMLNode* pi = XmlNodeAccess::NewChild(parent, ntProcessingInstr, QStringLiteral("xml"));
  CreateAttr(*pi, u"version", u"1.0");
  if (encoding != enUnknown) CreateAttr(*pi, u"encoding", EncodingName(encoding));
  return pi;
}

TXMLNode* TXMLNode::CreateElement(TXMLNode& parent, QStringView name) {
  return XmlNodeAccess::NewChild(parent, ntElement, name.toString());
}

TXMLNode* TXMLNode::CreateElement(TXMLNode& parent, QStringView name, QStringView value) {
  TXMLNode* element = CreateElement(parent, name);
  element->SetNodeValue(value);
  return element;
}

TXMLNode* TXMLNode::CreateText(TXMLNode& parent, QStringView value) {
  return XmlNodeAccess::NewChild(parent, ntText, value.toString());
}

// The type is set before linking; Move() later uses it to choose between the child list and the
// attribute list.
TXMLNode* TXMLNode::CreateAttr(TXMLNode& parent) {
  auto* attr = new TXMLNode();
  attr->FNodeType = ntAttribute;
  parent.AppendAttr(attr);
  return attr;
}

TXMLNode* TXMLNode::CreateAttr(TXMLNode& parent, QStringView name, QStringView value) {
  TXMLNode* attr = CreateAttr(parent);
  attr->FNodeData = name.toString();
  attr->SetNodeValue(value);
  return attr;
}

bool TXMLNode::HasName() const {
  switch (FNodeType) {
    case ntElement:
    case ntAttribute:
    case ntProcessingInstr:
    case ntDocType:
    case ntNotation:
      return true;
    default:
      return false;
  }
}

// Governs what FirstChild() shows, not what AppendChild() accepts. Children below another type
// exist and are freed, but are neither listed nor written.
bool TXMLNode::CanHaveChildren() const {
  switch (FNodeType) {
    case ntElement:
    case ntAttribute:
    case ntComment:
    case ntDocument:
    case ntDocType:
      return true;
    default:
      return false;
  }
}

bool TXMLNode::CanHaveAttributes() const {
  return FNodeType == ntElement || FNodeType == ntProcessingInstr || FNodeType == ntDocType;
}

// For types without a name the data field holds their text, which must not be taken for a name.
QString TXMLNode::NodeName() const { return HasName() ? FNodeData : QString(); }

void TXMLNode::SetNodeName(QStringView name) {
  if (HasName()) FNodeData = name.toString();
}

TXMLNode* TXMLNode::FirstChild() const { return CanHaveChildren() ? FFirst : nullptr; }

TXMLNode* TXMLNode::FirstAttr() const { return FFirstAttr; }

TXMLNode* TXMLNode::PrevSibling() const {
  if (FParent == nullptr) return nullptr;
  // The first node of a list keeps the last one in FPrev.
  const TXMLNode* first = FInAttrList ? FParent->FFirstAttr : FParent->FFirst;
  return this == first ? nullptr : FPrev;
}

int TXMLNode::Level() const {
  int level = 0;
  for (const TXMLNode* p = FParent; p != nullptr; p = p->FParent) ++level;
  return level;
}

// Runs in constant time through the back link of the first node. Appending A to an empty list sets
// A.FPrev = A; appending B then sets A.FNext = B, B.FPrev = A and A.FPrev = B. The child must not
// be linked elsewhere, as its old links are overwritten without Unlink(). This node owns it
// afterwards.
void TXMLNode::AppendChild(TXMLNode* child) {
  child->FParent = this;
  child->FInAttrList = false;
  child->FNext = nullptr;
  if (FFirst == nullptr) {
    FFirst = child;
    child->FPrev = child;
  } else {
    TXMLNode* last = FFirst->FPrev;
    last->FNext = child;
    child->FPrev = last;
    FFirst->FPrev = child;
  }
}

void TXMLNode::AppendAttr(TXMLNode* attr) {
  attr->FParent = this;
  // Tells Unlink() and PrevSibling() which list head of the parent belongs to this node.
  attr->FInAttrList = true;
  attr->FNext = nullptr;
  if (FFirstAttr == nullptr) {
    FFirstAttr = attr;
    attr->FPrev = attr;
  } else {
    TXMLNode* last = FFirstAttr->FPrev;
    last->FNext = attr;
    attr->FPrev = last;
    FFirstAttr->FPrev = attr;
  }
}

// Takes the node out of its list but does not free it: whoever calls this must link it again or
// delete it. Without a parent there is nothing to do.
void TXMLNode::Unlink() {
  if (FParent == nullptr) return;
  TXMLNode*& first = FInAttrList ? FParent->FFirstAttr : FParent->FFirst;
  if (this == first) {
    first = FNext;
    // With the list A, B, A.FPrev is B. Removing A passes this on, so B.FPrev = B, the form of a
    // list with one node.
    if (FNext != nullptr) FNext->FPrev = FPrev;  // carries the last node
  } else {
    FPrev->FNext = FNext;
    if (FNext != nullptr) {
      FNext->FPrev = FPrev;
    } else {
      first->FPrev = FPrev;  // this was the last node
    }
  }
  FParent = nullptr;
  FPrev = nullptr;
  FNext = nullptr;
}

void TXMLNode::Clear() {
  ClearAttr();
  ClearChilds();
}

// Deletes from the end: the first node's back link is the last node, and its destructor unlinks
// it. With A, B first B goes and A.FPrev becomes A, then A goes and the head becomes null, which
// ends the loop.
void TXMLNode::ClearAttr() {
  while (FFirstAttr != nullptr) delete FFirstAttr->FPrev;
}

// Works like ClearAttr(), on the child list: the loop ends because each deleted node takes itself
// out of it.
void TXMLNode::ClearChilds() {
  while (FFirst != nullptr) delete FFirst->FPrev;
}

// With prev_sibling the node goes directly behind it and `parent` is ignored. With a parent alone
// it becomes the first of its list. With neither it ends up detached, and the caller is
// responsible for it.
void TXMLNode::Move(TXMLNode* parent, TXMLNode* prev_sibling) {
  if (parent == this || prev_sibling == this) return;
  TXMLNode* target = prev_sibling != nullptr ? prev_sibling->FParent : parent;
  // A node cannot become its own descendant.
  for (const TXMLNode* p = target; p != nullptr; p = p->FParent) {
    if (p == this) return;
  }
  // Comes after the checks, so a refused move leaves the tree as it was.
  Unlink();
  if (prev_sibling != nullptr) {
    // A sibling without a parent belongs to no list that could be joined; the node stays detached.
    if (target == nullptr) return;
    FParent = target;
    // The sibling decides the list here, not the type of this node.
    FInAttrList = prev_sibling->FInAttrList;
    // Head and neighbours are read after Unlink(), which may have changed them when the node came
    // from the same list.
    TXMLNode*& first = FInAttrList ? target->FFirstAttr : target->FFirst;
    FPrev = prev_sibling;
    FNext = prev_sibling->FNext;
    prev_sibling->FNext = this;
    if (FNext != nullptr) {
      FNext->FPrev = this;
    } else {
      // The node is the new last one, so the head's back link must name it. This also holds when
      // prev_sibling is itself the head.
      first->FPrev = this;
    }
  } else if (parent != nullptr) {
    FParent = parent;
    FInAttrList = FNodeType == ntAttribute;
    TXMLNode*& first = FInAttrList ? parent->FFirstAttr : parent->FFirst;
    if (first == nullptr) {
      FPrev = this;
      FNext = nullptr;
    } else {
      // Putting X before A, B: X.FPrev = B takes over the link to the last node, X.FNext = A and
      // A.FPrev = X. The order matters, because the old head's back link is read before it is
      // overwritten.
      FPrev = first->FPrev;
      FNext = first;
      first->FPrev = this;
    }
    first = this;
  }
}

// Visits a node before its children and leaves attributes out. A false from `fn` ends the whole
// walk, through all levels. `fn` must not delete the node it is given and return true, since that
// node's children are read next.
bool TXMLNode::Enum(const TNodeEnum& fn, bool include_self) {
  if (include_self && !fn(*this)) return false;
  for (TXMLNode* child = FirstChild(); child != nullptr;) {
    // Read before the call, so the walk goes on in this list even if `fn` moves the child
    // elsewhere.
    TXMLNode* next = child->FNext;
    if (!child->Enum(fn, true)) return false;
    child = next;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// TXMLNode: values

QString TXMLNode::NodeValue() const {
  switch (FNodeType) {
    case ntElement:
    case ntAttribute: {
      QString value;
      for (const TXMLNode* child = FFirst; child != nullptr; child = child->FNext) {
        if (child->FNodeType == ntText || (FNodeType == ntElement && child->FNodeType == ntCData)) {
          value += child->FNodeData;
        }
      }
      return value;
    }
    case ntText:
    case ntCData:
    case ntComment:
      return FNodeData;
    default:
      return {};
  }
}

void TXMLNode::SetNodeValue(QStringView value) {
  switch (FNodeType) {
    case ntElement:
    case ntAttribute:
      // Setting a value removes nested elements too, not just text. `value` must not be a view
      // into one of these children, as it is read after they are deleted.
      ClearChilds();
      if (!value.isEmpty()) CreateText(*this, value);
      break;
    case ntText:
    case ntCData:
    case ntComment:
      FNodeData = value.toString();
      break;
    default:
      break;
  }
}

// Stored numbers use a point, while the parser follows the program's settings. With a decimal
// comma "1.5" becomes "1,5" first. Text that is no number gives 0, which cannot be told from a
// stored zero.
double TXMLNode::NodeAsFloat() const {
  const QChar decimal = ProgramFormatSettings().DecimalSeparator;
  QString text = NodeValue();
  const qsizetype point = text.indexOf(u'.');
  if (point >= 0) text[point] = decimal;
  double value = 0;
  return TryStrToFloat(text, value, ProgramFormatSettings()) ? value : 0.0;
}

// Uses the invariant settings instead of the program's own, so the stored text does not change
// with them.
void TXMLNode::SetNodeAsFloat(double value) { SetNodeValue(FloatToStr(value, FormatSettings::Invariant())); }

// Compares names exactly, with case, and returns the first match.
TXMLNode* TXMLNode::SelectAttr(QStringView name) const {
  for (TXMLNode* attr = FFirstAttr; attr != nullptr; attr = attr->FNext) {
    if (attr->FNodeData == name) return attr;
  }
  return nullptr;
}

// An absent attribute and an empty one both give an empty string; use SelectAttr() to tell them
// apart.
QString TXMLNode::GetAttrValue(QStringView name) const {
  const TXMLNode* attr = SelectAttr(name);
  return attr != nullptr ? attr->NodeValue() : QString();
}

// Changes an existing attribute in place, so it keeps its position in the output. Node types
// without attributes ignore the call silently.
void TXMLNode::SetAttrValue(QStringView name, QStringView value) {
  if (!CanHaveAttributes()) return;
  if (TXMLNode* attr = SelectAttr(name)) {
    attr->SetNodeValue(value);
  } else {
    CreateAttr(*this, name, value);
  }
}

// An unknown name is harmless, since deleting a null pointer does nothing; a found attribute
// unlinks itself in its destructor.
void TXMLNode::DeleteAttr(QStringView name) { delete SelectAttr(name); }

// ---------------------------------------------------------------------------------------------
// TXMLNode: serialised forms

QByteArray TXMLNode::AsUTF8String() const { return WriteUtf8(*this, XmlDialect::kStandard); }

// The bytes count as UTF-8 whatever encoding a declaration in them names; LoadFromStream() is the
// way in that looks at it.
void TXMLNode::SetAsUTF8String(const QByteArray& text) {
  QByteArrayView bytes(text);
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes = bytes.sliced(3);
  SetAsWideString(QString::fromUtf8(bytes));
}

QString TXMLNode::AsWideString() const { return QString::fromUtf8(AsUTF8String()); }

void TXMLNode::SetAsWideString(QStringView text) {
  // The old content is gone before parsing starts. When parsing throws, the node holds what was
  // read up to the error, so `text` must not point into this node's own children either.
  Clear();
  if (FNodeType == ntReserved) FNodeType = ntDocument;
  XmlParser(text, XmlDialect::kStandard).ParseDocument(*this);
}

QByteArray TXMLNode::AsAnsiString() const { return StrToAnsiStr(AsWideString()); }

void TXMLNode::SetAsAnsiString(const QByteArray& text) { SetAsWideString(AnsiStrToStr(text)); }

// Not const, because saving may adjust the encoding named in the declaration.
QByteArray TXMLNode::AsBytes() {
  MemoryStream stream;
  SaveToStream(stream, true, enUnknown);
  return stream.Bytes();
}

// No declaration, or one without an encoding, counts as UTF-8. A name outside the known ones gives
// enUnknown, which SaveToStream() turns into UTF-8.
TXMLEncoding TXMLNode::Encoding() const {
  const TXMLNode* declaration = FindDeclaration(*this);
  if (declaration == nullptr) return enUTF8;
  const TXMLNode* attr = declaration->SelectAttr(u"encoding");
  if (attr == nullptr) return enUTF8;
  const QString name = attr->NodeValue();
  for (TXMLEncoding e : {enUTF8, enUTF16, enANSI_1252}) {
    if (name.compare(EncodingName(e), Qt::CaseInsensitive) == 0) return e;
  }
  return enUnknown;
}

void TXMLNode::LoadFromStream(Stream& stream, XmlDialect dialect) {
  const QByteArray bytes = stream.ReadRest();
  Clear();
  // A bare node made by Create() becomes the document it is loaded with; otherwise its children
  // would be there but never listed or written.
  if (FNodeType == ntReserved) FNodeType = ntDocument;
  // An empty stream gives an empty document and no error.
  if (bytes.isEmpty()) return;
  QString text;
  const QByteArrayView view(bytes);
  // Byte-order marks are tested first and so win over whatever the declaration says. The mark is
  // cut off, so the parser does not meet it as text.
  if (view.startsWith("\xEF\xBB\xBF")) {
    text = QString::fromUtf8(view.sliced(3));
  } else if (view.startsWith("\xFF\xFE")) {
    text = FromUtf16(view.sliced(2), false);
  } else if (view.startsWith("\xFE\xFF")) {
    text = FromUtf16(view.sliced(2), true);
  } else if (view.startsWith("<?xml")) {
    bool ansi = false;
    // The search stays inside the declaration, so the word "encoding" further down in the document
    // has no effect.
    const qsizetype end = view.indexOf("?>");
    const QByteArrayView declaration = view.first(end < 0 ? view.size() : end);
    qsizetype p = declaration.indexOf("encoding");
    // From encoding="ISO-8859-1" the steps go past the 8 letters of the word to "=", then to the
    // opening quote and to the closing one. If a step finds nothing, p turns negative, the rest is
    // skipped and the text is read as UTF-8.
    if (p >= 0) p = declaration.indexOf('=', p + 8);
    if (p >= 0) p = declaration.indexOf('"', p + 1);
    if (p >= 0) {
      const qsizetype close = declaration.indexOf('"', p + 1);
      if (close > p) ansi = declaration.sliced(p + 1, close - p - 1).compare("ISO-8859-1", Qt::CaseInsensitive) == 0;
    }
    text = ansi ? AnsiStrToStr(view) : QString::fromUtf8(view);
  } else if (view.startsWith(QByteArrayView("<\0?\0x\0m\0l\0", 10))) {
    text = FromUtf16(view, false);
  } else if (view.startsWith(QByteArrayView("\0<\0?\0x\0m\0l", 10))) {
    text = FromUtf16(view, true);
  } else {
    text = QString::fromUtf8(view);
  }
  XmlParser(text, dialect).ParseDocument(*this);
}

// Uses the encoding asked for, else the one declared, else UTF-8. The tree itself can change: its
// declaration is brought in line before anything is written.
void TXMLNode::SaveToStream(Stream& stream, bool write_bom, TXMLEncoding encoding, XmlDialect dialect) {
  if (encoding == enUnknown) encoding = Encoding();
  if (encoding == enUnknown) encoding = enUTF8;
  // A declaration naming another encoding than the bytes carry would make the file unreadable.
  if (TXMLNode* declaration = FindDeclaration(*this)) {
    // A declaration without an encoding already means UTF-8, so the attribute is added just for
    // other encodings. Names are compared without case, so "utf-8" stays as the file had it.
    TXMLNode* attr = declaration->SelectAttr(u"encoding");
    if (attr != nullptr ? attr->NodeValue().compare(EncodingName(encoding), Qt::CaseInsensitive) != 0
                        : encoding != enUTF8) {
      declaration->SetAttrValue(u"encoding", EncodingName(encoding));
    }
  }
  switch (encoding) {
    case enUTF16: {
      const QString text = QString::fromUtf8(WriteUtf8(*this, dialect));
      // An empty result writes nothing, not even the mark.
      if (text.isEmpty()) return;
      QByteArray bytes;
      bytes.reserve(2 + text.size() * 2);
      if (write_bom) bytes.append("\xFF\xFE", 2);
      for (QChar c : text) {
        // The low byte goes first whatever the byte order of the machine: U+20AC is written as AC
        // 20.
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
      }
      stream.WriteBytes(bytes);
      break;
    }
    case enANSI_1252:
      // The 8-bit code page has no byte-order mark, so write_bom has no effect here.
      stream.WriteBytes(StrToAnsiStr(QString::fromUtf8(WriteUtf8(*this, dialect))));
      break;
    default: {
      // Written directly to the stream before the writer exists, so the mark comes ahead of the
      // buffered content.
      if (write_bom) stream.WriteBuffer("\xEF\xBB\xBF", 3);
      TBufferedStreamWriter writer(stream);
      WriteNode(writer, *this, dialect);
      writer.Flush();
      break;
    }
  }
}

void TXMLNode::ConvertToXML(QByteArray& text, bool is_pcdata) { text = ConvToXML(text, is_pcdata); }

// In a CDATA section just ">" is replaced, which keeps "]]>" in the data from ending the section
// early. Elsewhere the quotes are replaced too, so one routine serves both text and attribute
// values.
QByteArray TXMLNode::ConvToXML(const QByteArray& text, bool is_pcdata) {
  QByteArray out;
  out.reserve(text.size() + text.size() / 8);
  // Every special character is ASCII and no byte of a multi-byte UTF-8 sequence is below 0x80,
  // so a byte-wise scan escapes exactly the characters meant, also in malformed input.
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '>') {
      out.append("&gt;");
    } else if (is_pcdata) {
      out.append(ch);
    } else if (c == '<') {
      out.append("&lt;");
    } else if (c == '&') {
      out.append("&amp;");
    } else if (c == '"') {
      out.append("&quot;");
    } else if (c == '\'') {
      out.append("&apos;");
    } else if (c < 32 && c != '\t' && c != '\n' && c != '\r') {
      // Includes 0, which would otherwise end up raw in the file.
      out.append("&#").append(QByteArray::number(c)).append(';');
    } else {
      out.append(ch);
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Selection

TXMLNode* TXMLNode::SelectNode(QStringView path) const {
  // Works relative to this node, with or without a leading slash. Names are compared with case,
  // and attributes cannot be addressed.
  const TPWPathList parts(path);
  if (parts.Count() == 0) return nullptr;
  const TXMLNode* node = this;
  for (int i = 0; i < parts.Count(); ++i) {
    const QString part = parts.GetItem(i);
    // Empty parts in the middle or at the front are passed over, so "/a//b" means the same as
    // "a/b". An empty last part finds nothing, as in "/" or "a//"; "a/" still works because the
    // path list adds no item after a final slash.
    if (part.isEmpty()) {
      if (i == parts.Count() - 1) return nullptr;
      continue;
    }
    const TXMLNode* found = nullptr;
    // The first element with the name is taken and there is no going back: if the first "a" has no
    // "b", "a/b" gives nullptr even when a second "a" has one.
    for (const TXMLNode* child = node->FirstChild(); child != nullptr; child = child->FNext) {
      if (child->FNodeType == ntElement && child->FNodeData == part) {
        found = child;
        break;
      }
    }
    if (found == nullptr) return nullptr;
    node = found;
  }
  return const_cast<TXMLNode*>(node);
}

// Follows the path as SelectNode() does, through the first match at each step, then collects the
// children that carry the last name. The result is a list even when nothing is found. It holds
// plain pointers, so the nodes must outlive its use.
IXMLNodeList TXMLNode::SelectNodes(QStringView path) const {
  auto list = std::make_shared<TXMLNodeList>();
  const TPWPathList parts(path);
  int last = parts.Count() - 1;
  while (last >= 0 && parts.GetItem(last).isEmpty()) --last;
  // An empty path or one with an empty last part, such as "a//", gives an empty list.
  if (last < 0 || last != parts.Count() - 1) return list;
  const TXMLNode* node = this;
  for (int i = 0; i < last; ++i) {
    const QString part = parts.GetItem(i);
    if (part.isEmpty()) continue;
    const TXMLNode* found = nullptr;
    for (const TXMLNode* child = node->FirstChild(); child != nullptr; child = child->FNext) {
      if (child->FNodeType == ntElement && child->FNodeData == part) {
        found = child;
        break;
      }
    }
    if (found == nullptr) return list;
    node = found;
  }
  const QString name = parts.GetItem(last);
  for (TXMLNode* child = node->FirstChild(); child != nullptr; child = child->FNext) {
    if (child->FNodeType == ntElement && child->FNodeData == name) list->Add(child);
  }
  return list;
}

// ---------------------------------------------------------------------------------------------
// TXMLNodeList

void TXMLNodeList::Clear() {
  FItems.clear();
  // -1 stands before the first item, so the next nextNode() starts again at index 0.
  FCurrentNode = -1;
}

TXMLNode* TXMLNodeList::GetItems(int index) const {
  return index >= 0 && index < Count() ? FItems[size_t(index)] : nullptr;
}

// With two items the calls return item 0, item 1 and then nullptr. The position stays at Count()
// after that, so further calls on an unchanged list keep returning nullptr.
TXMLNode* TXMLNodeList::nextNode() {
  if (FCurrentNode + 1 >= Count()) {
    FCurrentNode = Count();
    return nullptr;
  }
  return FItems[size_t(++FCurrentNode)];
}

// The copy refers to the same nodes; the reading position is not taken over.
IXMLNodeList TXMLNodeList::Clone() const {
  auto copy = std::make_shared<TXMLNodeList>();
  copy->FItems = FItems;
  return copy;
}

// Written one after another without byte-order marks, which would otherwise stand in the middle of
// the stream.
void TXMLNodeList::SaveToStream(Stream& stream) {
  for (TXMLNode* node : FItems) node->SaveToStream(stream, false, enUnknown);
}

void TXMLNodeList::SaveToStream(Stream& stream, TNodeTypes types) {
  for (TXMLNode* node : FItems) {
    // `types` is a set of bits, one for each wanted node type; nodes of other types are left out.
    if ((types & NodeTypeBit(node->NodeType())) != 0) node->SaveToStream(stream, false, enUnknown);
  }
}

// ---------------------------------------------------------------------------------------------
// TBufferedStreamWriter

TBufferedStreamWriter::TBufferedStreamWriter(Stream& stream) : FStream(stream), FBuffer(new char[kBufferSize]) {}

// Flushing may throw, hence noexcept(false). While another exception is under way the flush is
// left out, since a second one would end the program; the buffered bytes are then lost.
TBufferedStreamWriter::~TBufferedStreamWriter() noexcept(false) {
  if (std::uncaught_exceptions() == 0) Flush();
}

// For bytes that are already encoded: the UTF-8 switch of WriteWide() does not apply to them.
void TBufferedStreamWriter::Write(const QByteArray& bytes) { WriteRaw(bytes.constData(), bytes.size()); }

void TBufferedStreamWriter::WriteWide(QStringView text) {
  if (FConvertToUTF8) {
    const QByteArray utf8 = text.toUtf8();
    WriteRaw(utf8.constData(), utf8.size());
  } else {
    // Without conversion the characters go out as 16-bit units with the low byte first.
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (QChar c : text) {
      bytes.append(char(c.unicode() & 0xFF));
      bytes.append(char(c.unicode() >> 8));
    }
    WriteRaw(bytes.constData(), bytes.size());
  }
}

// Splits data larger than the free space over several rounds. The buffer is emptied as soon as it
// is full, so each round starts with room for at least one byte and the loop must end.
void TBufferedStreamWriter::WriteRaw(const char* data, qsizetype size) {
  while (size > 0) {
    const qsizetype n = std::min<qsizetype>(size, kBufferSize - FInBuffer);
    std::memcpy(FBuffer.get() + FInBuffer, data, size_t(n));
    FInBuffer += int(n);
    data += n;
    size -= n;
    if (FInBuffer == kBufferSize) Flush();
  }
}

void TBufferedStreamWriter::Flush() {
  if (FInBuffer == 0) return;
  const int n = FInBuffer;
  // Reset before the write: if the stream throws, a later Flush(), such as the destructor's, does
  // not send the same bytes again.
  FInBuffer = 0;
  FStream.WriteBuffer(FBuffer.get(), n);
}

// ---------------------------------------------------------------------------------------------
// TPWPathList

TPWPathList::TPWPathList(QStringView path) {
  // Splits at each slash: "a/b" gives "a" and "b", "/a" gives an empty item and "a", "a/" gives
  // just "a", and an empty path gives no items.
  qsizetype start = 0;
  while (true) {
    const qsizetype slash = path.indexOf(u'/', start);
    if (slash < 0) {
      if (start < path.size()) FList.push_back(path.mid(start).toString());
      break;
    }
    FList.push_back(slash > start ? path.mid(start, slash - start).toString() : QString());
    start = slash + 1;
  }
}

// A wrong index throws here, whereas TXMLNodeList::GetItems() returns nullptr for one.
QString TPWPathList::GetItem(int index) const {
  if (index < 0 || index >= Count()) {
    throw EStringListError(TextListIndexError(index));
  }
  return FList[size_t(index)];
}

int TPWPathList::GetItemLen(int index) const { return static_cast<int>(GetItem(index).size()); }
