// The text accessor over a memo (exactly a QPlainTextEdit). It keeps the model of the platform's
// memo: `Text` joins lines with CR LF and positions count a line break twice; they are translated
// to the widget's, which count it once. Lines are the memo's display lines; unwrapping works on a
// hidden copy without word wrap whose text and selection go back when the accessor is freed.
#pragma once

#include <memory>

#include "text/Utils.Text.Access.h"

class QPlainTextEdit;

class TTextAccessorMemo : public TTextAccessorCached {
 public:
  // `memo` is borrowed and must outlive the accessor.
  TTextAccessorMemo(QPlainTextEdit& memo, bool unwrap);
  ~TTextAccessorMemo() override;
  static const TTextAccessorClass& Class();

  [[nodiscard]] QString ClassName() const override { return QStringLiteral("TTextAccessorMemo"); }
  EditorHandle Editor() override;
  TStrings& GetEditorLines() override { return *FLines; }
  int ExactLineCount() override;
  bool ReadOnly() override;
  void SetReadOnly(bool value) override;
  QString Text() override;
  void SetText(const QString& value) override;
  int TextLen() override;
  int SelStart() override;
  void SetSelStart(int value) override;
  int SelLength() override;
  void SetSelLength(int value) override;
  QString SelText() override;
  void SetSelText(const QString& value) override;
  void AddLine(const QString& line) override;
  int LineFromChar(int char_idx) override;
  int LineIndex(int line_idx) override;
  int LineLength(int char_idx) override;
  void UnWrap() override;

  // The memo worked on: the one passed in, or the hidden copy.
  [[nodiscard]] QPlainTextEdit& Memo() const { return *FMemo; }

 private:
  QPlainTextEdit* const FMemoIn;          // not owned
  QPlainTextEdit* FMemo;                  // FMemoIn or FCopy
  std::unique_ptr<QPlainTextEdit> FCopy;  // the hidden copy after unwrapping
  std::unique_ptr<TStrings> FLines;
};
