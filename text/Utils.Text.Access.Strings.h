// The text accessor over a string list: the list's lines joined by its own line break, with a
// selection kept by the accessor (the list has none). Positions count the line break string.
#pragma once

#include "text/Utils.Text.Access.h"

class TTextAccessorStrings : public TTextAccessorCached {
 public:
  // `lines` is borrowed and must outlive the accessor; the list never unwraps.
  explicit TTextAccessorStrings(TStrings& lines);
  static const TTextAccessorClass& Class();

  [[nodiscard]] QString ClassName() const override { return QStringLiteral("TTextAccessorStrings"); }
  EditorHandle Editor() override { return EditorHandle(&FLines); }
  TStrings& GetEditorLines() override { return FLines; }
  bool ReadOnly() override { return FReadOnly; }
  void SetReadOnly(bool value) override { FReadOnly = value; }
  // The list's text without its final line break.
  QString Text() override;
  void SetText(const QString& value) override;
  int TextLen() override;
  int SelStart() override;
  void SetSelStart(int value) override;
  int SelLength() override;
  void SetSelLength(int value) override;
  QString SelText() override;
  // Line breaks in `value` become the list's; the inserted text stays selected.
  void SetSelText(const QString& value) override;
  void AddLine(const QString& line) override;
  // A line spans its characters and its end, so the caret at a line's end belongs to the line; with
  // a two-character break the position between the two belongs to no line (-1). -1 as argument
  // means SelStart.
  int LineFromChar(int char_idx) override;
  int LineIndex(int line_idx) override;
  int LineLength(int char_idx) override;
  void Changed() override;

 private:
  void Normalize();

  TStrings& FLines;  // not owned
  const QString FLineBreak;
  const int FLineBreakLen;
  int FSelStart = 0;
  int FSelEnd = 0;    // exclusive
  int FTextLen = -1;  // -1: not yet computed
  bool FReadOnly = false;
};
