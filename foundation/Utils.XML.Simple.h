// The program's own small XML model for the files it keeps for itself (rights store, object XML,
// text parameter folders, language file): a tree of TXMLNode with a tolerant parser, a compact
// writer and UTF-8, UTF-16 and ISO-8859-1 (stored as code page 1252) on load and save.
// No DTD is processed and nothing outside the given text is ever read. Nesting deeper than
// kXmlMaxDepth elements raises EXMLErrorTooDeep instead of exhausting the stack.
// Exchange files of the GAEB standard do not use this model.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringView>

#include "foundation/Exceptions.h"
#include "foundation/Stream.h"

enum TNodeType : uint8_t {
  ntReserved,
  ntElement,
  ntAttribute,
  ntText,
  ntCData,
  ntEntityRef,
  ntEntity,
  ntProcessingInstr,
  ntComment,
  ntDocument,
  ntDocType,
  ntDocFragment,
  ntNotation,
};
// Bit n stands for the node type n.
using TNodeTypes = uint16_t;
[[nodiscard]] constexpr TNodeTypes NodeTypeBit(TNodeType type) { return TNodeTypes(1u << type); }

enum TXMLEncoding : uint8_t { enUnknown, enUTF8, enUTF16, enANSI_1252 };

constexpr int kXmlMaxDepth = 512;

// Parse errors. The message is the fixed English text; Position() is the 0-based index of the
// unclosed construct in the decoded text (UTF-16 units), Line() and Column() its 1-based place.
class EXMLError : public Exception {
 public:
  EXMLError(const QString& message, qsizetype position, int line, int column);
  [[nodiscard]] qsizetype Position() const { return position_; }
  [[nodiscard]] int Line() const { return line_; }
  [[nodiscard]] int Column() const { return column_; }

 private:
  qsizetype position_;
  int line_;
  int column_;
};
class EXMLErrorItemNotClosed : public EXMLError {
 public:
  using EXMLError::EXMLError;
};
#define RUZU_XML_ERROR(Name, Base)                  \
  class Name : public Base {                        \
   public:                                          \
    Name(qsizetype position, int line, int column); \
    [[nodiscard]] static QString Text();            \
  };
RUZU_XML_ERROR(EXMLErrorElementNotClosed, EXMLErrorItemNotClosed)    // "Element not closed"
RUZU_XML_ERROR(EXMLErrorAttributeNotClosed, EXMLErrorItemNotClosed)  // "Attribute not closed"
RUZU_XML_ERROR(EXMLErrorPCDATANotClosed, EXMLErrorItemNotClosed)     // "PCDATA not closed"
RUZU_XML_ERROR(EXMLErrorCommentNotClosed, EXMLErrorItemNotClosed)    // "Comment not closed"
RUZU_XML_ERROR(EXMLErrorProcInstrNotClosed, EXMLErrorItemNotClosed)  // "Process Instruction not closed"
RUZU_XML_ERROR(EXMLErrorDocTypeNotClosed, EXMLErrorItemNotClosed)    // "Document Type not closed"
RUZU_XML_ERROR(EXMLErrorTooDeep, EXMLError)                          // "Elements nested too deeply"
#undef RUZU_XML_ERROR

class TXMLNodeList;
// Lists returned by SelectNodes are shared; they borrow their nodes and must not outlive the document.
using IXMLNodeList = std::shared_ptr<TXMLNodeList>;

// How the parser and writer treat a doc type declaration. The language file's loader uses
// kLanguageFile: "<!DOCTYPE" is skipped like any unknown "<!" markup, and a doc type node is written
// with its name instead of its text children.
enum class XmlDialect : uint8_t { kStandard, kLanguageFile };

// One node. A node owns its attributes and children; deleting a node deletes them and unlinks the
// node from its parent. Nodes returned by the creators with a parent belong to that parent.
class TXMLNode {
 public:
  // Returns false to stop an enumeration.
  using TNodeEnum = std::function<bool(TXMLNode& node)>;

  ~TXMLNode();
  TXMLNode(const TXMLNode&) = delete;
  TXMLNode& operator=(const TXMLNode&) = delete;

  // Detached nodes (the caller owns them) and nodes appended to `parent` (the parent owns them).
  [[nodiscard]] static std::unique_ptr<TXMLNode> Create();
  static TXMLNode* Create(TXMLNode& parent);
  // A document; unless `encoding` is enUnknown, with an XML declaration naming it.
  [[nodiscard]] static std::unique_ptr<TXMLNode> CreateDoc(TXMLEncoding encoding);
  static TXMLNode* CreateXMLHeader(TXMLNode& parent, TXMLEncoding encoding);
  static TXMLNode* CreateElement(TXMLNode& parent, QStringView name);
  static TXMLNode* CreateElement(TXMLNode& parent, QStringView name, QStringView value);
  static TXMLNode* CreateText(TXMLNode& parent, QStringView value);
  static TXMLNode* CreateAttr(TXMLNode& parent);  // an empty attribute appended to the attribute list
  static TXMLNode* CreateAttr(TXMLNode& parent, QStringView name, QStringView value);

  [[nodiscard]] TNodeType NodeType() const { return FNodeType; }
  void SetNodeType(TNodeType type) { FNodeType = type; }
  // Empty for kinds without a name; setting the name of such a node does nothing.
  [[nodiscard]] QString NodeName() const;
  void SetNodeName(QStringView name);

  // All nullptr when absent.
  [[nodiscard]] TXMLNode* FirstChild() const;
  [[nodiscard]] TXMLNode* FirstAttr() const;
  [[nodiscard]] TXMLNode* NextSibling() const { return FNext; }
  [[nodiscard]] TXMLNode* PrevSibling() const;
  [[nodiscard]] TXMLNode* ParentNode() const { return FParent; }
  [[nodiscard]] int Level() const;  // number of ancestors
  [[nodiscard]] bool IsElement() const { return FNodeType == ntElement; }

  void Clear();  // attributes, then children
  void ClearAttr();
  void ClearChilds();
  // Inserts this node after `prev_sibling` (in its parent) or, without one, as first child of
  // `parent`; without either the node is only unlinked. Nothing happens when this node is `parent`
  // or `prev_sibling`, or when the move would put the node below itself.
  void Move(TXMLNode* parent, TXMLNode* prev_sibling);
  // Depth-first pre-order walk over children (not attributes); returns false when `fn` stopped it.
  bool Enum(const TNodeEnum& fn, bool include_self);

  [[nodiscard]] QString NodeValue() const;
  void SetNodeValue(QStringView value);
  // Read: the value with "." or the program's decimal separator; 0 when it is no number.
  // Write: the shortest text with "." as decimal separator.
  [[nodiscard]] double NodeAsFloat() const;
  void SetNodeAsFloat(double value);

  [[nodiscard]] QString GetAttrValue(QStringView name) const;  // empty when absent
  void SetAttrValue(QStringView name, QStringView value);
  [[nodiscard]] TXMLNode* SelectAttr(QStringView name) const;  // nullptr when absent
  void DeleteAttr(QStringView name);

  // UTF-8 without BOM, whatever the declaration says. Setting parses (a leading BOM is dropped).
  [[nodiscard]] QByteArray AsUTF8String() const;
  void SetAsUTF8String(const QByteArray& text);
  [[nodiscard]] QString AsWideString() const;
  void SetAsWideString(QStringView text);
  // Code page 1252; characters outside it become "?".
  [[nodiscard]] QByteArray AsAnsiString() const;
  void SetAsAnsiString(const QByteArray& text);
  // SaveToStream with BOM in the declared encoding.
  [[nodiscard]] QByteArray AsBytes();
  // The encoding named by the declaration of this node's document; enUTF8 without document,
  // declaration or "encoding" attribute, enUnknown for any other name.
  [[nodiscard]] TXMLEncoding Encoding() const;

  // Replaces the content of this node by the document read from the stream's position to its end.
  // Raises the EXMLError family; the nodes built up to the error stay.
  void LoadFromStream(Stream& stream, XmlDialect dialect = XmlDialect::kStandard);
  // Writes this node. With enUnknown the declared encoding is used (UTF-8 when that is unknown);
  // the declaration's "encoding" attribute is made to name the encoding actually written.
  void SaveToStream(Stream& stream, bool write_bom, TXMLEncoding encoding, XmlDialect dialect = XmlDialect::kStandard);

  // Escapes UTF-8 text for the writer: with `is_pcdata` false the five markup characters become
  // entities and control characters other than tab, LF and CR become "&#n;"; with `is_pcdata`
  // true only ">" is escaped.
  static void ConvertToXML(QByteArray& text, bool is_pcdata);
  [[nodiscard]] static QByteArray ConvToXML(const QByteArray& text, bool is_pcdata);

  // "/"-separated element names below this node; nullptr or an empty list when nothing matches.
  [[nodiscard]] TXMLNode* SelectNode(QStringView path) const;
  [[nodiscard]] IXMLNodeList SelectNodes(QStringView path) const;

 private:
  friend class XmlNodeAccess;
  TXMLNode() = default;
  void AppendChild(TXMLNode* child);
  void AppendAttr(TXMLNode* attr);
  void Unlink();
  [[nodiscard]] bool HasName() const;
  [[nodiscard]] bool CanHaveChildren() const;
  [[nodiscard]] bool CanHaveAttributes() const;

  // A first child's FPrev points at the last child (and likewise for attributes), so appending is
  // O(1); PrevSibling() hides that link.
  TNodeType FNodeType = ntReserved;
  QString FNodeData;  // name, or content of text, CDATA and comment nodes
  TXMLNode* FParent = nullptr;
  TXMLNode* FPrev = nullptr;
  TXMLNode* FNext = nullptr;
  TXMLNode* FFirst = nullptr;
  TXMLNode* FFirstAttr = nullptr;
  bool FInAttrList = false;  // linked into the parent's attribute list, not its children
};

// A list of borrowed nodes with a cursor.
class TXMLNodeList {
 public:
  TXMLNodeList() = default;
  void Add(TXMLNode* node) { FItems.push_back(node); }
  void Clear();
  [[nodiscard]] int Count() const { return static_cast<int>(FItems.size()); }
  [[nodiscard]] TXMLNode* GetItems(int index) const;  // nullptr outside 0..Count()-1
  // The first item when the cursor is empty, else the one after it; nullptr at the end.
  TXMLNode* nextNode();
  void reset() { FCurrentNode = -1; }
  [[nodiscard]] IXMLNodeList Clone() const;
  // Each item (of a type in `types`) with SaveToStream, no BOM, its declared encoding.
  void SaveToStream(Stream& stream);
  void SaveToStream(Stream& stream, TNodeTypes types);

 private:
  std::vector<TXMLNode*> FItems;
  int FCurrentNode = -1;  // index of the cursor, -1 when empty
};

// Collects bytes and passes them to the stream in blocks. Flush() must be called to finish; the
// destructor flushes too unless an exception is already on its way.
class TBufferedStreamWriter {
 public:
  explicit TBufferedStreamWriter(Stream& stream);
  ~TBufferedStreamWriter() noexcept(false);
  TBufferedStreamWriter(const TBufferedStreamWriter&) = delete;
  TBufferedStreamWriter& operator=(const TBufferedStreamWriter&) = delete;

  [[nodiscard]] bool ConvertToUTF8() const { return FConvertToUTF8; }
  void SetConvertToUTF8(bool value) { FConvertToUTF8 = value; }
  void Write(const QByteArray& bytes);
  // As UTF-8 when ConvertToUTF8, else as UTF-16 little-endian units.
  void WriteWide(QStringView text);
  void Flush();

 private:
  void WriteRaw(const char* data, qsizetype size);

  static constexpr int kBufferSize = 16385;
  Stream& FStream;
  std::unique_ptr<char[]> FBuffer;
  int FInBuffer = 0;
  bool FConvertToUTF8 = true;
};

// The parts of a selection path: every text between two "/" is a part (also an empty one); the
// text after the last "/" only when it is not empty.
class TPWPathList {
 public:
  explicit TPWPathList(QStringView path);
  [[nodiscard]] int Count() const { return static_cast<int>(FList.size()); }
  // A null string for an empty part. Raises Exception for an index outside 0..Count()-1.
  [[nodiscard]] QString GetItem(int index) const;
  [[nodiscard]] int GetItemLen(int index) const;

 private:
  std::vector<QString> FList;
};
