// The default editor engine: a windowless editor on the program's rich-text document model
// (text/RichDocument.h). Conversions build their own document per call and are thread-safe.
// Undo is not kept (the engine serves hidden editors and conversions).
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "text/RTFContainer.h"
#include "text/RichDocument.h"

// The bullet of simple numbering: character 173 in the font "Symbol" (bulleted lists read from
// GAEB DA XML use it).
constexpr char16_t kSimpleNumberingBulletChar = 173;
inline constexpr char kSimpleNumberingBulletFont[] = "Symbol";

// The bullet that readers give a bulleted list without its own: the engine's own default is
// character 108 of "Wingdings" until the text library's start-up sets the one above.
struct SimpleNumberingBullet {
  char16_t character = 108;
  QString font = QStringLiteral("Wingdings");
};
[[nodiscard]] SimpleNumberingBullet CurrentSimpleNumberingBullet();
void SetSimpleNumberingBullet(const SimpleNumberingBullet& bullet);  // start-up only

class TRTFEditorWPT : public TRTFEditor {
 public:
  explicit TRTFEditorWPT(TRTFContainer* container);
  ~TRTFEditorWPT() override;

  // The document; positions are those of RichDocument. Taking it for writing drops the line layout.
  [[nodiscard]] RichDocument& Document() {
    FLinesValid = false;
    return FDoc;
  }
  [[nodiscard]] const RichDocument& Document() const { return FDoc; }

  // One line of the layout: a paragraph, or a piece of one ended by a soft line break.
  using LineInfo = TextLine;
  // The layout, built on first use after a change; valid until the next change.
  const std::vector<LineInfo>& LineLayout();
  void InvalidateLayout() { FLinesValid = false; }
  // A line edit changed the text: the selection is kept inside it and the change reported
  // (Modified, the container's OnChange).
  void LinesChanged();

  TRTFLines& Lines() override;
  bool ReadOnly() override { return FReadOnly; }
  void SetReadOnly(bool value) override { FReadOnly = value; }
  QByteArray RTF() override;
  int SelLength() override { return FSelLength; }
  QByteArray SelRTF() override;
  int SelStart() override { return FSelStart; }
  QString SelText() override;
  QString Text() override;
  void SetRTF(const QByteArray& value) override;
  void SetSelLength(int value) override;
  void SetSelRTF(const QByteArray& value) override;
  void SetSelStart(int value) override;
  void SetSelText(const QString& value) override;
  void SetText(const QString& value) override;
  std::unique_ptr<TRTFSelAttr> CreateSelAttr() override;
  std::unique_ptr<TRTFSelPar> CreateSelPar() override;
  TPoint CaretPos() override;
  void SetCaretPos(TPoint value) override;
  QString GetTextRange(int from, int to) override { return FDoc.TextRange(from, to); }
  bool IsEmpty() override { return FDoc.IsEmpty(); }
  bool WordWrap() override { return FWordWrap; }
  void SetWordWrap(bool value) override { FWordWrap = value; }
  bool AllowOle() override { return FAllowOle; }
  void SetAllowOle(bool value) override { FAllowOle = value; }
  bool IsExtendedEditor() override { return true; }
  bool AllowProtection() override { return FAllowProtection; }
  void SetAllowProtection(bool value) override { FAllowProtection = value; }
  int32_t EditWidthTwips() override { return FEDWidthTwips; }
  bool WantReturns() override { return FWantReturns; }
  void SetWantReturns(bool value) override { FWantReturns = value; }
  bool Modified() override { return FModified; }
  void SetModified(bool value) override { FModified = value; }
  int GraphicCount() override { return FDoc.PictureCount(); }
  bool EmbeddedGraphicsOnly() override { return FEmbeddedGraphicsOnly; }
  void SetEmbeddedGraphicsOnly(bool value) override { FEmbeddedGraphicsOnly = value; }
  int Zoom() override { return FZoom; }
  void SetZoom(int value) override { FZoom = value <= 0 ? 1 : value; }
  bool CanUndo() override { return false; }
  void Undo() override {}
  bool Reset(const QString& font_name, int font_size) override;
  void SelectAll() override;
  void SetEditWidthTwips(int32_t twips, bool rerender) override;
  bool SelectNextWord() override;
  void TrimRight() override;
  void TypeText(const QString& text) override;
  bool WordAt(int pos, QString& word, int& start, int& end) override;
  bool GotoBeginOfLine(int line) override;
  int Find(const QString& find, int start_pos, bool select) override;
  void Clear() override;
  void ClearSelection() override;
  void GraphicArrived(const QString& id, const RtfGraphic& graphic) override;
  bool AppendGraphic(const RtfGraphic& graphic, int32_t tmm_height, int32_t tmm_width, const QString& name) override;
  void ConvertGraphicsToEmbedded() override;
  bool ResetTextFormat(const QString& font_name, int font_size, const QByteArray& def_format) override;
  // Never wraps, whatever WordWrap says: the engine has no layout width.
  bool WrapsLines() override { return false; }
  int TextLength() override { return FDoc.Length(); }
  int LineCount() override { return static_cast<int>(LineLayout().size()); }
  LineSpan LineAt(int line) override;
  int LineFromChar(int pos) override;

  // Thread-safe conversions: each call builds its own document.
  static QString RTFToText(const QByteArray& rtf, bool trim_right);
  static QByteArray TextToRTF(const QString& text, const QByteArray& init, bool trim_right);
  static bool IsThreadSafe() { return true; }

  // The format that typed text takes when nothing is selected (set through SelAttr).
  std::optional<CharFormat> FTypingFormat;

 private:
  // The RTF of the whole text (`from` < 0) or of [from, to), pictures prepared by the picture events.
  QByteArray WriteRTF(int from, int to);
  void Changed();
  void Loading(bool done);
  void Saving(bool done);

  RichDocument FDoc;
  std::vector<LineInfo> FLineLayout;  // valid while FLinesValid
  bool FLinesValid = false;
  std::unique_ptr<TRTFLines> FLines;
  int FSelStart = 0;
  int FSelLength = 0;
  int32_t FEDWidthTwips = 0;
  int FZoom = 100;
  bool FReadOnly = false;
  bool FModified = false;
  bool FWordWrap = true;
  bool FAllowOle = true;
  bool FAllowProtection = false;
  bool FWantReturns = true;
  bool FEmbeddedGraphicsOnly = true;
};
