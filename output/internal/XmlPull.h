// A pull reader of XML for the parts of a workbook. It reads a part as it is unpacked, a piece at a
// time, and hands out start elements, end elements and text one after the other, so a part of any size
// is read with a buffer of a few hundred KB: nothing of the file is kept that the caller does not keep.
// No recursion: the open elements are a list, at most kMaxDepth deep.
//
// It reads what the parts of .xlsx and .ods files use: elements, attributes, text, CDATA, comments,
// processing instructions, the five predefined entities and character references, in UTF-8. A
// document type declaration is refused, and with it every entity of the file's own. Every fault
// raises a German Exception naming the part and the byte where it is.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QByteArrayView>
#include <QString>

namespace output::internal {

class XmlPull {
 public:
  // Puts up to `size` bytes of the part at `buffer` and returns their count; 0 once the part ends.
  // May raise; the exception passes through Next.
  using Source = std::function<qsizetype(char* buffer, qsizetype size)>;

  enum Token : uint8_t { kStartElement, kEndElement, kText, kEndOfPart };

  // The deepest nesting of elements a part may have.
  static constexpr int kMaxDepth = 256;
  // The longest start tag, comment, processing instruction or CDATA section, in bytes.
  static constexpr qsizetype kMaxMarkupBytes = qsizetype{4} << 20;
  // The most attributes one element may have, and the longest name of an element.
  static constexpr int kMaxAttributes = 1024;
  static constexpr qsizetype kMaxNameBytes = 1024;

  // `part` names the part in messages ("content.xml").
  XmlPull(Source source, QString part);
  XmlPull(const XmlPull&) = delete;
  XmlPull& operator=(const XmlPull&) = delete;

  // The next token. An empty element ("<a/>") gives a start and an end element. Text inside the root
  // element may come in several pieces one after the other (a long text is not kept whole); blanks
  // around the root element are skipped. kEndOfPart once the root element has ended and the part is
  // read; raises when the part ends before.
  Token Next();
  [[nodiscard]] Token Current() const { return token_; }

  // A start or end element: its name without a prefix ("table-cell" of "table:table-cell").
  [[nodiscard]] QByteArrayView Name() const { return local_; }
  [[nodiscard]] bool Is(const char* local) const { return local_ == QByteArrayView(local); }
  [[nodiscard]] bool IsStart(const char* local) const { return token_ == kStartElement && Is(local); }
  // The element's depth (1 for the root); for text, the depth of the element around it.
  [[nodiscard]] int Depth() const { return token_depth_; }

  // Of the current start element: the value of the attribute with this name (without its prefix),
  // among the attributes with a prefix ("table:name") or those without one ("r"); references are
  // resolved and blanks normalised. nullopt when it has none. Valid until the next Next.
  [[nodiscard]] std::optional<QByteArrayView> Attr(const char* local, bool prefixed = false) const;
  // The same as text; "" when absent.
  [[nodiscard]] QString AttrText(const char* local, bool prefixed = false) const;

  // kText: the piece in UTF-8 with references resolved and line ends as LF. Valid until Next.
  [[nodiscard]] QByteArrayView Text() const {
    return QByteArrayView(text_.data(), static_cast<qsizetype>(text_.size()));
  }

  // True at each token inside the element that started at `depth`, false at its end element. Use:
  //   const int depth = pull.Depth();  // at its start element
  //   while (pull.NextIn(depth)) { ... }
  bool NextIn(int depth);
  // At a start element: reads on to its end element.
  void Skip();

  [[nodiscard]] const QString& Part() const { return part_; }
  // The offset in the part of the byte being read.
  [[nodiscard]] qint64 Offset() const { return consumed_ + pos_; }
  // Raises the German error that the part is damaged at the current byte: `what` says how.
  [[noreturn]] void Fail(const QString& what) const;

 private:
  [[noreturn]] void FailAt(qint64 offset, const QString& what) const;
  struct Attribute {
    qsizetype name, name_size;    // in buf_
    qsizetype value, value_size;  // in buf_ or, when decoded, in attr_text_
    bool decoded;
    bool prefixed;
    qsizetype local;  // offset of the local name within the name
  };

  // Makes sure `count` bytes from pos_ are in the buffer, growing it up to the markup limit; false
  // when the part ends first.
  bool Ensure(qsizetype count);
  // Reads more of the part after the bytes in the buffer; false at its end.
  bool Fill();
  // The offset from pos_ of `seq` at or after `from`; reads more as needed. -1 when the part ends.
  qsizetype Find(const char* seq, qsizetype from);
  void CheckStart();
  void Declaration(QByteArrayView body);
  void StartTag();
  void EndTag();
  void TextPiece();
  void Decode(std::string& out, const char* p, const char* end, bool attribute) const;

  Source source_;
  const QString part_;
  std::vector<char> buf_;
  qsizetype pos_ = 0, end_ = 0;
  qint64 consumed_ = 0;  // bytes of the part before buf_[0]
  bool eof_ = false;
  bool started_ = false;  // the part's first bytes were checked
  bool root_seen_ = false;
  bool pending_end_ = false;  // the start element was empty: its end element follows

  Token token_ = kEndOfPart;
  int token_depth_ = 0;
  QByteArrayView local_;  // into name_
  std::string name_;      // the current element's whole name
  std::vector<Attribute> attributes_;
  std::string attr_text_;
  std::string text_;
  // The open elements' names, one after the other, and where each starts.
  std::string open_names_;
  std::vector<qsizetype> open_starts_;
};

}  // namespace output::internal
