/*
 * Presents a string list as one continuous text with a character-offset selection. Edits through
 * the selection rebuild the whole text and hand it back to the list, while line queries walk the
 * lines adding up lengths and breaks. Selection ends are stored unchecked and put in order by
 * Normalize before use. The text length is cached until Changed runs, so each edit here ends with
 * that call.
 */
#include "text/Utils.Text.Access.Strings.h"

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Every CR LF, lone CR and lone LF of `text` becomes `line_break`.
QString AdjustLineBreaks(const QString& text, const QString& line_break) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c == u'\r') {
      if (i + 1 < text.size() && text.at(i + 1) == u'\n') ++i;
      out += line_break;
    } else if (c == u'\n') {
      out += line_break;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

TTextAccessorStrings::TTextAccessorStrings(TStrings& lines)
    : FLines(lines), FLineBreak(lines.LineBreak()), FLineBreakLen(static_cast<int>(FLineBreak.size())) {}

const TTextAccessorClass& TTextAccessorStrings::Class() {
  static const TTextAccessorClass cls{u"TTextAccessorStrings"_s, TextAccessorRank::kStrings, false,
                                      [](const EditorHandle& ed) { return ed.As<TStrings>() != nullptr; },
                                      [](const EditorHandle& ed, bool) -> std::unique_ptr<TTextAccessor> {
                                        // Dereferences the cast unchecked, so the handle must
                                        // already have passed the test above.
                                        return std::make_unique<TTextAccessorStrings>(*ed.As<TStrings>());
                                      }};
  return cls;
}

QString TTextAccessorStrings::Text() {
  QString text = FLines.Text();
  // Removes one break only, so a last empty line still shows as a trailing break and the length
  // agrees with TextLen.
  if (!FLineBreak.isEmpty() && text.endsWith(FLineBreak)) text.chop(FLineBreak.size());
  return text;
}

void TTextAccessorStrings::SetText(const QString& value) {
  FLines.SetText(value);
  Changed();
}

int TTextAccessorStrings::TextLen() {
  if (FTextLen < 0) {
    const int n = FLines.Count();
    // Breaks count only between lines: "ab" and "c" with CR LF give 2 + 3 = 5.
    int len = n > 0 ? (n - 1) * FLineBreakLen : 0;
    for (int i = 0; i < n; ++i) len += static_cast<int>(FLines.Get(i).size());
    FTextLen = len;
  }
  return FTextLen;
}

void TTextAccessorStrings::Normalize() {
  const int len = TextLen();
  FSelStart = std::clamp(FSelStart, 0, len);
  FSelEnd = std::clamp(FSelEnd, 0, len);
  // A negative selection length ends up here: start 5 with length -2 stores end 3 and becomes 3 to
  // 5.
  if (FSelEnd < FSelStart) std::swap(FSelStart, FSelEnd);
}

int TTextAccessorStrings::SelStart() {
  Normalize();
  return FSelStart;
}

void TTextAccessorStrings::SetSelStart(int value) {
  FSelStart = value;
  FSelEnd = value;
}

int TTextAccessorStrings::SelLength() {
  Normalize();
  return FSelEnd - FSelStart;
}

void TTextAccessorStrings::SetSelLength(int value) {
  Normalize();
  // Cancels the start added below, so the end becomes kSelectToEnd itself, left for the next
  // Normalize to clamp.
  if (value == kSelectToEnd) value -= FSelStart;
  FSelEnd = FSelStart + value;
}

QString TTextAccessorStrings::SelText() {
  Normalize();
  if (FSelEnd <= FSelStart) return {};
  return Text().mid(FSelStart, FSelEnd - FSelStart);
}

void TTextAccessorStrings::SetSelText(const QString& value) {
  Normalize();
  if (FSelEnd == FSelStart && value.isEmpty()) return;
  QString inserted = value;
  // Must precede the length calculation below: with CR LF, "a\nb" grows from 3 to 4 characters.
  if (FLineBreak == u"\r\n"_s || FLineBreak == u"\n"_s) inserted = AdjustLineBreaks(value, FLineBreak);
  QString text = Text();
  text.replace(FSelStart, FSelEnd - FSelStart, inserted);
  // The list drops a final break when it splits a text, so one more keeps a break typed at the end.
  if (text.isEmpty()) {
    FLines.Clear();
  } else {
    FLines.SetText(text + FLineBreak);
  }
  // The inserted text stays selected.
  FSelEnd = FSelStart + static_cast<int>(inserted.size());
  Changed();
}

void TTextAccessorStrings::AddLine(const QString& line) {
  TStringList parts;
  parts.SetLineBreak(FLineBreak);
  parts.SetText(line);
  // An empty text splits into no parts but must still add one empty line.
  if (parts.Count() == 0) parts.Add(QString());
  FLines.BeginUpdate();
  for (const QString& part : parts.Items()) FLines.Add(part);
  FLines.EndUpdate();
  Changed();
}

int TTextAccessorStrings::LineFromChar(int char_idx) {
  if (char_idx == -1) char_idx = SelStart();
  if (char_idx < 0) return -1;
  // A line spans [start, start + length + tail], tail = break length - 2 but at least 0: its end
  // belongs to it whatever the break's length.
  const int tail = std::max(FLineBreakLen, 2) - 2;
  const int n = FLines.Count();
  int start = 0;
  for (int i = 0; i < n; ++i) {
    const int len = static_cast<int>(FLines.Get(i).size());
    if (char_idx < start) return -1;
    if (char_idx <= start + len + tail) return i;
    start += len + FLineBreakLen;
  }
  return -1;
}

// Gives the offset where a line starts, or -1 if there is no such line; -1 asks for the line of
// the selection start.
int TTextAccessorStrings::LineIndex(int line_idx) {
  if (line_idx == -1) line_idx = LineFromChar(SelStart());
  if (line_idx < 0 || line_idx >= FLines.Count()) return -1;
  int start = 0;
  for (int i = 0; i < line_idx; ++i) start += static_cast<int>(FLines.Get(i).size()) + FLineBreakLen;
  return start;
}

int TTextAccessorStrings::LineLength(int char_idx) {
  const int line = LineFromChar(char_idx);
  return line < 0 ? 0 : static_cast<int>(FLines.Get(line).size());
}

void TTextAccessorStrings::Changed() {
  TTextAccessorCached::Changed();
  // Forces TextLen to count again; a negative value means not known.
  FTextLen = -1;
}
