// The text accessor over the program's own rich edit control (or a widget whose direct child is
// one). Native text is the control's RTF; abilities: formatted text and pictures. Unwrapping works
// on a hidden copy; freeing the accessor gives the copy's RTF back only when something changed
// through the accessor, and always its selection.
#pragma once

#include <memory>

#include "text/Utils.Text.Access.h"

class TCustomNRichEdit;

class TTextAccessorRichEd : public TTextAccessorRichFormat {
 public:
  // `edit` is borrowed and must outlive the accessor.
  TTextAccessorRichEd(TCustomNRichEdit& edit, bool unwrap);
  ~TTextAccessorRichEd() override;
  static const TTextAccessorClass& Class();
  // The control an object stands for: itself, or its first direct child control; nullptr if none.
  [[nodiscard]] static TCustomNRichEdit* ControlOf(QObject* object);

  [[nodiscard]] QString ClassName() const override { return QStringLiteral("TTextAccessorRichEd"); }
  EditorHandle Editor() override;
  TStrings& GetEditorLines() override { return *FLines; }
  int ExactLineCount() override;
  TTextAbilities Abilities() override { return TextAbility(taFormatedText) | TextAbility(taGraphic); }
  QByteArray NativeText() override;
  void SetNativeText(const QByteArray& value) override;
  QByteArray SelNativeText() override;
  void SetSelNativeText(const QByteArray& value) override;
  QString Text() override;
  void SetText(const QString& value) override;
  int TextLen() override;
  int SelStart() override;
  void SetSelStart(int value) override;
  int SelLength() override;
  void SetSelLength(int value) override;
  QString SelText() override;
  void SetSelText(const QString& value) override;
  bool ReadOnly() override;
  void SetReadOnly(bool value) override;
  bool AllowOLE() override;
  void SetAllowOLE(bool value) override;
  void AddLine(const QString& line) override;
  void Clear() override;
  int Find(const QString& find, int start_pos) override;
  int LineFromChar(int char_idx) override;
  int LineIndex(int line_idx) override;
  int LineLength(int char_idx) override;
  void TrimRight() override;
  void SetFont(const QString& name, uint16_t size) override;
  void RemoveContinuousIndents(bool left, bool right) override;
  bool CanPaste() override;
  void CutToClipboard() override;
  void CopyToClipboard() override;
  void PasteFromClipboard() override;
  std::unique_ptr<TTextSelAttributes> CreateSelAttributes() override;
  void UnWrap() override;

  [[nodiscard]] TCustomNRichEdit& Memo() const { return *FMemo; }

 private:
  TCustomNRichEdit* const FMemoIn;          // not owned
  TCustomNRichEdit* FMemo;                  // FMemoIn or the hidden copy
  std::unique_ptr<TCustomNRichEdit> FForm;  // the hidden copy after unwrapping
  std::unique_ptr<TStrings> FLines;
};
