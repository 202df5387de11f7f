// The text accessor over a single-line edit (QLineEdit): its text as a list of at most one line.
#pragma once

#include <memory>

#include "text/Utils.Text.Access.h"

class QLineEdit;

class TTextAccessorEdit : public TTextAccessorCached {
 public:
  // `edit` is borrowed and must outlive the accessor; an edit never unwraps.
  explicit TTextAccessorEdit(QLineEdit& edit);
  ~TTextAccessorEdit() override;
  static const TTextAccessorClass& Class();

  [[nodiscard]] QString ClassName() const override { return QStringLiteral("TTextAccessorEdit"); }
  EditorHandle Editor() override;
  TStrings& GetEditorLines() override { return *FLines; }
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
  // Only an empty edit takes the line.
  void AddLine(const QString& line) override;
  int LineFromChar(int char_idx) override;
  int LineIndex(int line_idx) override;
  int LineLength(int char_idx) override;

 private:
  QLineEdit& FEdit;                  // not owned
  std::unique_ptr<TStrings> FLines;  // the edit's text as a list
};
