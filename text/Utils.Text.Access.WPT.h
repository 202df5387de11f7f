// The text accessor over the rich-text container and its engine (any TRTFEditor). An engine that
// wraps lines is unwrapped on request into a hidden copy on the default engine, so that a line is
// a paragraph or a piece ended by a soft line break; the copy's document goes back to the engine
// when the accessor is freed, but only when the accessor changed it, and its selection always.
#pragma once

#include <memory>

#include "text/Utils.Text.Access.h"

class TRTFEditorWPT;

class TTextAccessorWPT : public TTextAccessorRichFormat {
 public:
  // `editor` is borrowed and must outlive the accessor.
  TTextAccessorWPT(TRTFEditor& editor, bool unwrap);
  // Writes a hidden copy back (see above); never throws.
  ~TTextAccessorWPT() override;
  static const TTextAccessorClass& Class();

  [[nodiscard]] QString ClassName() const override { return QStringLiteral("TTextAccessorWPT"); }
  EditorHandle Editor() override { return EditorHandle(FED); }
  // The editor's display lines; Get, Put and Delete of a missing line raise EListError.
  TStrings& GetEditorLines() override;
  bool IsEmpty() override;
  bool IsParSelectAble() override { return false; }
  TTextAbilities Abilities() override {
    return TextAbility(taFormatedText) | TextAbility(taGraphic) | TextAbility(taExtendedGraphic);
  }
  bool ReadOnly() override;
  void SetReadOnly(bool value) override;
  bool AllowOLE() override;
  void SetAllowOLE(bool value) override;
  QByteArray NativeText() override;
  void SetNativeText(const QByteArray& value) override;  // RTF, or plain text when it is no RTF
  QByteArray SelNativeText() override;
  void SetSelNativeText(const QByteArray& value) override;  // the inserted range stays selected
  QString Text() override;
  void SetText(const QString& value) override;
  int TextLen() override;
  int SelStart() override;
  void SetSelStart(int value) override;
  int SelLength() override;
  void SetSelLength(int value) override;
  QString SelText() override;
  void SetSelText(const QString& value) override;  // "" deletes; else the inserted text stays selected
  void AddLine(const QString& line) override;
  void Clear() override;
  int Find(const QString& find, int start_pos) override;
  void GotoEnd() override;
  int LineFromChar(int char_idx) override;  // -1 for a negative position
  int LineIndex(int line_idx) override;
  int LineLength(int char_idx) override;  // without the soft break that ends the line
  void SetFont(const QString& name, uint16_t size) override;
  void TrimRight() override;
  // Takes the smallest indent of each asked side off every paragraph (all to 0 when they share one).
  void RemoveContinuousIndents(bool left, bool right) override;
  // A negative size follows the picture's aspect ratio from the other; two negative sizes come
  // from the picture's pixels. False for an empty picture.
  bool AppendGraphic(const RtfGraphic& graphic, int32_t tmm_height, int32_t tmm_width, const QString& name) override;
  bool CanPaste() override;
  void PasteFromClipboard() override;
  void CutToClipboard() override;
  void CopyToClipboard() override;
  std::unique_ptr<TTextSelAttributes> CreateSelAttributes() override;
  void UnWrap() override;

  // The engine worked on: the one passed in, or the hidden copy after unwrapping.
  [[nodiscard]] TRTFEditor& Engine() { return *FED; }

 private:
  TRTFEditor& FEdIn;                     // not owned
  TRTFEditor* FED;                       // FEdIn or FCopy
  std::unique_ptr<TRTFEditorWPT> FCopy;  // the unwrapped copy, if any
  std::unique_ptr<TStrings> FLines;      // made on first use
};
