// Conversion between the XHTML texts of GAEB DA XML and RTF. Reading turns an XHTML fragment (the
// children of a text element) into an RTF document built on an RTF parse tree; writing walks an RTF
// parse tree and appends the XHTML subset (p or div, span, br, table, col, tr, td with "style"
// attributes) to a target element. A converter is used by one thread; it changes no program-wide
// setting. Use a fresh converter per text, or set the source or target again: each conversion starts
// from a fresh format stack.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include "text/Utils.XHTMLhlp.h"
#include "text/Utils.XML.h"

namespace text::internal {
class RtfGroupWalker;
enum class RtfControl : uint8_t;
}  // namespace text::internal

class TRTFTree;
class TRTFItem;

enum TImageKind : uint8_t { ikReferenz, ikURL, ikData };
enum TImageInText : uint8_t { iitNone, iitSimple, iitFull };

struct TImage {
  TImageKind Kind = ikURL;
  QString Data;
};

class TXHTMLconv {
 public:
  // With a tree, the converter works on it and does not own it; without one it owns an empty tree.
  explicit TXHTMLconv(TRTFTree* rtf = nullptr);
  TXHTMLconv(const TXHTMLconv&) = delete;
  TXHTMLconv& operator=(const TXHTMLconv&) = delete;
  ~TXHTMLconv();

  // The RTF of the tree (read after reading XHTML; set before writing XHTML). Plain text is accepted.
  [[nodiscard]] QString RTF() const;
  void SetRTF(const QString& rtf);
  [[nodiscard]] TRTFTree& Tree() const { return *FRTF; }

  // Namespace URI given to every element and attribute written.
  [[nodiscard]] const QString& NameSpace() const { return FNameSpace; }
  void SetNameSpace(const QString& name_space) { FNameSpace = name_space; }

  // Reads the children of `node` into the tree (nothing for a null node). Reading changes no DOM.
  void SetSourceNode(XmlNode node);
  [[nodiscard]] XmlNode SourceNode() const { return FSourceNode; }
  // Appends the XHTML of the tree to `node` (nothing for a null node or an empty tree).
  void SetTargetNode(XmlNode node);
  [[nodiscard]] XmlNode TargetNode() const { return FTargetNode; }

  // Whether a "table" element is open while writing; true opens a new one, false closes it.
  [[nodiscard]] bool InTable() const { return !FTable.IsNull(); }
  void SetInTable(bool in_table);

  // The RTF group that receives what is read.
  [[nodiscard]] TRTFItem* Current() const { return FCurrent; }

  // Pictures met while reading that were not embedded, in document order.
  [[nodiscard]] int ImageCount() const { return static_cast<int>(FImages.size()); }
  [[nodiscard]] TImageKind ImageKind(int index) const;
  [[nodiscard]] QString ImageSource(int index) const;
  [[nodiscard]] std::vector<TImage> Images() const;
  [[nodiscard]] TImageInText ImageInText() const { return FImageInText; }
  void SetImageInText(TImageInText value) { FImageInText = value; }

  [[nodiscard]] int32_t DefFontSize() const { return FDefFontSize; }  // points
  void SetDefFontSize(int32_t points) { FDefFontSize = points; }
  [[nodiscard]] const QString& DefFontName() const { return FDefFontName; }
  void SetDefFontName(const QString& name) { FDefFontName = name; }
  // Text directly inside paragraphs is read (else only text inside spans).
  [[nodiscard]] bool Mixed() const { return FMixed; }
  void SetMixed(bool mixed) { FMixed = mixed; }
  // Paragraphs are written as "p" instead of "div".
  [[nodiscard]] bool UseP_Tags() const { return FUseP_Tags; }
  void SetUseP_Tags(bool use) { FUseP_Tags = use; }

 private:
  struct TColRec;
  struct TStyleTexts;

  // Reading
  void ReadXHTML();
  void ApplyStyle(const char* css_utf8);
  void OpenGroup();
  void CloseGroup();
  void FormatToRTF(TFormat& format, TFMTLastChange change);
  void ReadChildren(XmlNode element, bool in_cell, bool in_unknown = false);
  void ReadText(XmlNode node);
  void ReadFlat(XmlNode element);
  void ReadList(XmlNode list);
  void ReadListItem(XmlNode item);
  void AddNumberingGroup(const char* kind, int level);
  void AddBullet(char16_t bullet, const QString& font);
  void ReadImage(XmlNode image);
  bool EmbedImage(XmlNode image, const QString& data);
  void ReadTables(XmlNode table);
  void ReadTable(XmlNode table);
  void ReadColumns(const std::vector<XmlNode>& cols, const QString& style, const QStringList& lines,
                   std::vector<TColRec>& columns) const;
  static QStringList AttrLines(XmlNode element, QStringList lines);
  static std::optional<THorAlign> CellAlign(XmlNode cell);
  void AddControl(const QByteArray& control) const;
  void AddControl(const char* word, int value) const;

  // Writing
  void WriteXHTML();
  void WriteItem(const TRTFItem& item);
  void WriteFlat(const TRTFItem& group);
  void WriteControl(const TRTFItem& item);
  void WriteTableControl(text::internal::RtfControl control, int value);
  void FormatToXHTML(TFormat& format, TFMTLastChange change);
  void AddChar(char16_t ch);
  void AddTextBytes(QByteArrayView bytes);
  void BeginText();
  void EnsureLevel(int level);
  void CreateParagraph();
  void EnsureRow();
  void EnsureCell();
  void CloseText();
  void CloseSpan();
  void CloseParagraph();
  void CloseTable();
  XmlNode NewElement(XmlNode parent, const char* name) const;
  void SetNodeAttr(XmlNode node, const QString& name, const QString& value) const;

  // The tree and the format stacks; FRTF is owned when FOwnsRTF.
  TRTFTree* const FRTF;
  const bool FOwnsRTF;
  TFormatStack FStack;   // format in effect, one entry per open group or element
  TFormatStack FXStack;  // writing: the open paragraph's reference format

  // Writing state: what is open in the target. The text of the open text node collects in
  // FPendingText and goes into the node when it closes.
  XmlNode FTargetNode;
  XmlNode FPar, FSpan, FText, FTable, FRow, FCell, FCellDesc;
  QByteArray FPendingText;          // UTF-8
  char16_t FHighSurrogate = 0;      // first half of a character written as two "u" controls
  bool FTargetInNameSpace = false;  // the target's default namespace is FNameSpace
  QString FDefFont;
  int32_t FWriteDepth = 0;                   // nesting of the groups being written
  std::unique_ptr<TStyleTexts> FStyleTexts;  // never null
  // "\\uc" and the fallback after "\\u" of the groups being written; never null
  std::unique_ptr<text::internal::RtfGroupWalker> FWalker;

  // Reading state
  XmlNode FSourceNode;
  TRTFItem* FCurrent = nullptr;
  bool FInXTable = false;
  bool FInSpan = false;
  int32_t FLevelIn = 0;
  QStringList FImages;                                      // "d:", "r:" or "u:" followed by data, reference or address
  std::vector<std::pair<QByteArray, TStyles>> FStyleCache;  // parsed style attributes (UTF-8 text) of this text
  // What applying a cached style did to a format: the format before and after (kept in
  // FEffectFormats) and the controls it wrote.
  struct StyleEffect {
    int style = -1;
    TFormat* before = nullptr;
    TFormat* after = nullptr;
    std::vector<QByteArray> controls;
  };
  std::vector<StyleEffect> FStyleEffects;
  TFormatStack FEffectFormats;  // storage of the formats above; never raises events

  // Options
  int32_t FDefFontSize = 12;
  QString FDefFontName = QStringLiteral("Arial");
  QString FNameSpace;
  bool FMixed = true;
  bool FUseP_Tags = false;
  TImageInText FImageInText = iitNone;
};
