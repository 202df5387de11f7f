// The XML document model of GAEB DA XML files and their XHTML texts, with the helpers the readers and
// writers use. Elements are matched by their written names; namespaces are not checked on reading and
// are written (as "xmlns") where a created node needs one. Loading processes no DTD, resolves no
// external entity, never touches the network and refuses input above a size cap. XPath expressions
// are constants of the program; values from files reach them only as XPath variables.
// A document and its nodes are used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "foundation/Exceptions.h"

namespace pugi {
class xml_document;
struct xml_node_struct;
struct xml_attribute_struct;
}  // namespace pugi

class Stream;
class XmlDocument;

// The DOM node type numbers.
enum class XmlNodeType : uint8_t {
  kNull = 0,
  kElement = 1,
  kAttribute = 2,
  kText = 3,
  kCData = 4,
  kProcessingInstruction = 7,  // also the XML declaration, named "xml"
  kComment = 8,
  kDocument = 9,
  kDocumentType = 10,
};

// A document could not be loaded or saved; the message is German and names the position.
class EXMLDocumentError : public Exception {
 public:
  using Exception::Exception;
};

// A handle of one node of a document (element, attribute, text, declaration, ...). Handles are cheap
// values; a default handle is null, and every operation on a null handle answers null, empty or false.
// Handles die with their document.
class XmlNode {
 public:
  XmlNode() = default;

  [[nodiscard]] bool IsNull() const { return node_ == nullptr; }
  explicit operator bool() const { return node_ != nullptr; }
  friend bool operator==(const XmlNode& a, const XmlNode& b) { return a.node_ == b.node_ && a.attr_ == b.attr_; }

  [[nodiscard]] XmlNodeType Type() const;
  // Element and attribute: the written name; text "#text"; declaration and instruction their target;
  // comment "#comment"; document "#document".
  [[nodiscard]] QString Name() const;
  // True when the written name equals `name` (ASCII, exact case). Faster than Name() == ...
  [[nodiscard]] bool NameIs(const char* name) const;
  // Name() as stored (UTF-8), without a copy; "" for null. Valid as long as the node.
  [[nodiscard]] const char* NameUtf8() const;
  // The DOM "text": element and document: all descendant text and CDATA joined in document order;
  // attribute, text, CDATA, comment, instruction: their value.
  [[nodiscard]] QString Text() const;
  // Element: replaces the children by one text node (none for an empty text); others: sets the value.
  // Every value set on a node is stored as XML can carry it: the characters XML 1.0 forbids (control
  // characters but tab, line feed and carriage return, NUL included, and U+FFFE, U+FFFF) are replaced
  // by blanks (foundation::FixFileText), and the value as stored is noted in the thread's
  // foundation::FixedTextLog.
  void SetText(QStringView text) const;
  // Text and CDATA nodes: appends to the value.
  void AppendText(QStringView text) const;
  // The stored value as UTF-8 (text, CDATA, comment, instruction, attribute); "" for other nodes.
  // Valid until the node changes. Setting it takes UTF-8 as well; both spare the converters a copy.
  [[nodiscard]] const char* ValueUtf8() const;
  void SetValueUtf8(QByteArrayView utf8) const;

  [[nodiscard]] XmlNode Parent() const;  // null for attributes and the document
  [[nodiscard]] XmlNode FirstChild() const;
  [[nodiscard]] XmlNode LastChild() const;
  [[nodiscard]] XmlNode NextSibling() const;
  [[nodiscard]] XmlNode PreviousSibling() const;
  [[nodiscard]] bool HasChildNodes() const;
  // The document node this node belongs to.
  [[nodiscard]] XmlNode OwnerDocument() const;
  // The first child element with the written name `name`, or null.
  [[nodiscard]] XmlNode ChildElement(const char* name) const;
  // All child elements with that name (all child elements for nullptr), in document order.
  [[nodiscard]] std::vector<XmlNode> ChildElements(const char* name = nullptr) const;

  // Attributes of an element (for a declaration: its pseudo-attributes).
  [[nodiscard]] bool HasAttribute(QStringView name) const;
  [[nodiscard]] QString Attribute(QStringView name, const QString& default_value = QString()) const;
  [[nodiscard]] XmlNode AttributeNode(QStringView name) const;  // null when missing
  // The same for an ASCII name, without converting it.
  [[nodiscard]] bool HasAttribute(const char* name) const;
  [[nodiscard]] QString Attribute(const char* name, const QString& default_value = QString()) const;
  // The attribute's value as stored (UTF-8), "" when missing; valid until the attribute changes.
  [[nodiscard]] const char* AttributeUtf8(const char* name) const;
  [[nodiscard]] XmlNode FirstAttribute() const;
  // For an attribute handle: the next attribute of the same element, or null.
  [[nodiscard]] XmlNode NextAttribute() const;
  // Sets the attribute, adding it at the end when missing.
  void SetAttribute(QStringView name, QStringView value) const;
  void SetAttribute(const char* ascii_name, QStringView value) const;
  void SetAttributeUtf8(const char* ascii_name, QByteArrayView utf8_value) const;
  // Returns false when there was no such attribute.
  bool RemoveAttribute(QStringView name) const;

  // Creates a node of `type` (element, text, CDATA, comment, instruction) under this node: before
  // `before` when given (it must be a child), else at the end. Returns null for other types.
  XmlNode InsertNewChild(XmlNodeType type, QStringView name, XmlNode before) const;
  XmlNode AppendNewChild(XmlNodeType type, QStringView name) const;
  XmlNode AppendNewChild(XmlNodeType type, const char* ascii_name) const;
  // Creates an attribute at the end of this element's attributes (or returns the existing one).
  XmlNode AddAttribute(QStringView name) const;
  // Removes a child with its subtree; false when `child` is not a child of this node.
  bool RemoveChild(XmlNode child) const;

  // XPath, relative to this node. Requires: `xpath` is a constant of the program. Values from a file
  // go in `variables` and are referenced as $name. An invalid expression raises EXMLDocumentError.
  using XPathVariables = std::initializer_list<std::pair<const char*, QString>>;
  [[nodiscard]] XmlNode SelectSingleNode(const char* xpath, XPathVariables variables = {}) const;
  [[nodiscard]] std::vector<XmlNode> SelectNodes(const char* xpath, XPathVariables variables = {}) const;

  // The node written as XML (UTF-16), without indentation.
  [[nodiscard]] QString Xml() const;

  // The underlying node of a non-attribute handle; for the implementation of the DOM helpers only.
  [[nodiscard]] pugi::xml_node_struct* InternalNode() const { return attr_ ? nullptr : node_; }
  [[nodiscard]] static XmlNode FromInternal(pugi::xml_node_struct* node) { return XmlNode(node); }

 private:
  friend class XmlDocument;
  explicit XmlNode(pugi::xml_node_struct* node, pugi::xml_attribute_struct* attr = nullptr)
      : node_(node), attr_(attr) {}

  // For an attribute: the element (or declaration) that holds it.
  pugi::xml_node_struct* node_ = nullptr;
  pugi::xml_attribute_struct* attr_ = nullptr;
};

// What a load read leniently that the bytes do not say as their encoding wants it. A declaration
// that names an encoding the reader does not know: its name, and the bytes are read as UTF-8 (a
// character they do not spell in UTF-8 becomes U+FFFD). Else the characters that are not valid in
// the encoding the bytes are read in (UTF-8 or UTF-16; the 8-bit code pages have none): each is read
// as U+FFFD; `first_line` (1-based, by line feeds) holds the first of them.
struct XmlDecodingNote {
  QString unknown_encoding;  // as the declaration writes it; empty when known or not named
  QString encoding;          // "UTF-8" or "UTF-16" when characters were replaced
  int64_t replaced = 0;
  int64_t first_line = 0;
};

struct XmlParseResult {
  bool ok = false;
  QString reason;      // German, empty when ok
  int64_t offset = 0;  // byte offset of the fault in the input
  // The input ended before the document was complete (cut short): the fault lies at its end, with
  // nothing but white space after it. The reason then says so.
  bool ends_early = false;
  // The document would have taken more memory for its nodes than one of its size may
  // (XmlDocument::NodeBudget): parsing stopped at `offset`, before building the rest. `element` is the
  // element it stood in, as the path of names from the root ("GAEB/PrjInfo/x"; a deep one with "..."
  // for its middle), `depth` that element's nesting (the root element 1).
  bool too_many_nodes = false;
  QString element;
  int64_t depth = 0;
  XmlDecodingNote decoding;
};

// A whole XML document. White space in texts is always kept.
class XmlDocument {
 public:
  static constexpr int64_t kDefaultMaxBytes = int64_t{512} * 1024 * 1024;
  // The memory the nodes of a document parsed from `input_bytes` bytes may take: a free allowance and
  // three times the input. An element or a text takes 64 bytes and an attribute 40, so beyond the
  // allowance (about two million nodes) a document has at least 21 bytes of input per node; GAEB
  // tenders have 30 to 35 (a small one written with indents 12 to 18). A load stops at the node
  // beyond it, so that a file of nothing but tiny elements never takes more than that.
  static constexpr int64_t kFreeNodeBytes = int64_t{128} << 20;
  static constexpr int64_t kNodeBytesPerInputByte = 3;
  [[nodiscard]] static constexpr int64_t NodeBudget(int64_t input_bytes, int64_t free_bytes = kFreeNodeBytes) {
    return free_bytes + kNodeBytesPerInputByte * input_bytes;
  }

  XmlDocument();
  ~XmlDocument();
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  // Bytes of parser pages that all documents together hold outside malloc's heap (they come from a
  // pool of huge-page blocks set up by text::initialize()): for memory figures.
  [[nodiscard]] static size_t PooledBytes();

  // The document node (type kDocument): parent of the declaration and the root element.
  [[nodiscard]] XmlNode Node() const;
  // The root element, or null.
  [[nodiscard]] XmlNode DocumentElement() const;

  // Replaces the content by the parsed bytes. The encoding follows the byte-order mark or the
  // declaration (UTF-8, UTF-16, UTF-32, ISO-8859-1, windows-1252; any other name is read as UTF-8).
  // The nodes keep to NodeBudget(size of the bytes, `free_node_bytes`) (see
  // XmlParseResult::too_many_nodes). Characters the encoding does not allow are read as U+FFFD and
  // noted in the result's `decoding`. A DOCTYPE is skipped, entities other than the five predefined and
  // character references stay unresolved. On failure the document is left empty.
  XmlParseResult LoadFromBytes(QByteArrayView bytes, int64_t max_bytes = kDefaultMaxBytes,
                               int64_t free_node_bytes = kFreeNodeBytes);
  // The same on bytes the document takes over and parses in place, without a copy.
  XmlParseResult LoadFromOwnBytes(QByteArray bytes, int64_t max_bytes = kDefaultMaxBytes,
                                  int64_t free_node_bytes = kFreeNodeBytes);
  XmlParseResult LoadFromStream(Stream& stream, int64_t max_bytes = kDefaultMaxBytes);
  XmlParseResult LoadFromText(QStringView text);
  void Clear();

  // The document as bytes in the encoding its declaration names (UTF-8 when none; characters the
  // encoding lacks become character references). Raises EXMLDocumentError for an encoding we can't
  // write.
  [[nodiscard]] QByteArray SaveToBytes() const;
  void SaveToStream(Stream& stream) const;
  // Saves the document as the file `path`, whole or not at all (SaveBytesToFile). A failed save raises
  // EFileSaveError, a document that cannot be written in its encoding EXMLDocumentError.
  void SaveToFile(const QString& path) const;
  // The document as text (the DOM "xml"), without indentation.
  [[nodiscard]] QString Xml() const;

  // The byte offset in the parsed bytes at which `node` (an element, declaration or instruction of
  // this document) begins its name; -1 when it is not known (the node was created, not parsed).
  [[nodiscard]] int64_t SourceOffset(XmlNode node) const;

 private:
  XmlParseResult Load(QByteArrayView bytes, int64_t max_bytes, int64_t free_node_bytes, QByteArray* own);

  QByteArray own_bytes_;  // the bytes an in-place parse left the document's strings in
  std::unique_ptr<pugi::xml_document> doc_;
};

// Unit Utils.XML: the helpers of the readers and writers, on the model above.

// A new empty document; with the flag it gets a declaration (XMLSetDeclaration).
[[nodiscard]] std::unique_ptr<XmlDocument> XMLCreateDocument(bool with_declaration, const QString& encoding,
                                                             bool standalone);
// The XML declaration of the document (found by a case-insensitive "xml"), or null.
[[nodiscard]] XmlNode XMLFindDeclaration(const XmlDocument* document);
// Makes sure the declaration exists first (version "1.0") and carries the encoding and, with the
// flag, standalone="yes"; an empty encoding removes the encoding, a clear flag removes standalone.
XmlNode XMLSetDeclaration(XmlDocument& document, const QString& encoding, bool standalone);
// Sets, changes or (empty value) removes one pseudo-attribute of a declaration node.
void XMLSetDeclAttr(XmlNode declaration, const QString& name, const QString& value);
// True when the text starts with exactly "<?xml".
[[nodiscard]] bool IsXMLText(QStringView text);
[[nodiscard]] bool IsXMLTextA(QByteArrayView text);
// Indents the document in place for saving, `width` blanks per level; the content of elements named
// in `keep_as_is` (any letter case) stays untouched. Width 0 or a null document: nothing happens.
void XMLFormatDocument(XmlDocument* document, uint8_t width, const QStringList& keep_as_is);
// False for null.
[[nodiscard]] bool XMLHasElementChild(XmlNode node);
// The text of the node that `xpath` selects below `node`; empty when nothing or `node` is null.
// Requires: `xpath` is a constant of the program.
[[nodiscard]] QString XMLGetChildText(XmlNode node, const char* xpath);
[[nodiscard]] QString XMLGetText(XmlNode node, const QString& default_text);
[[nodiscard]] QString XMLGetAttr(XmlNode node, QStringView name, const QString& default_text);
// The encoding named by the declaration; "UTF-8" without declaration or encoding; empty for null.
[[nodiscard]] QString XMLGetEncoding(const XmlDocument* document);
// Creates a node of `type` named `name` in the namespace `namespace_uri` and places it: attributes
// on `parent`; other nodes at the end of `parent` without `reference`, else after (flag set) or
// before `reference`. An element whose namespace differs from the one in effect gets an "xmlns"
// attribute. Returns the new node.
XmlNode XMLCreateNode(XmlNode parent, QStringView name, const QString& namespace_uri, XmlNodeType type,
                      bool insert_after, XmlNode reference);
XmlNode XMLCreateAttribute(XmlNode element, QStringView name, const QString& namespace_uri);
// The default namespace in effect at `element` (its own or an ancestor's "xmlns"); empty when none.
[[nodiscard]] QString XMLDefaultNamespace(XmlNode element);
