/*
 * Finds the gaps of a text and reads, selects, replaces or marks them. A string or an accessor is
 * first cut into lines that carry their start positions; ScanGaps pairs the apostrophes over these
 * lines, and the operations turn a gap's line and column back into a source position. A gap is
 * known only by its index in scan order, so an index holds for one text and one GapScan. Positions
 * hold for the text as it was when its lines were taken, so edits run from the last gap to the
 * first. Reading bid lines and converting apostrophes need no gap scan.
 */
#include "text/internal/TextGaps.h"

#include <algorithm>

#include "foundation/FormatSettings.h"
#include "text/RUZU.Lib.TextParams.h"
#include "text/Utils.RTF.Hlp.h"
#include "text/Utils.RTF.Std.h"
#include "text/Utils.Text.Access.h"

using namespace Qt::StringLiterals;

namespace text::internal {

// An empty string gives one empty line, and a break at the very end gives an empty last line, so
// the result is never empty. Two equal break characters are two breaks: "a", CR, LF, LF, "b" gives
// "a", "" and "b" with the starts 0, 3 and 4.
GapLines LinesOfString(const QString& text) {
  GapLines lines;
  qsizetype start = 0;
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n) {
    const QChar c = text.at(i);
    if (c != u'\r' && c != u'\n') {
      ++i;
      continue;
    }
    lines.push_back(GapLine{text.mid(start, i - start), static_cast<int>(start)});
    // CR LF and LF CR are one break
    if (i + 1 < n && (text.at(i + 1) == u'\r' || text.at(i + 1) == u'\n') && text.at(i + 1) != c) ++i;
    ++i;
    start = i;
  }
  lines.push_back(GapLine{text.mid(start), static_cast<int>(start)});
  return lines;
}

GapLines LinesOfAccessor(TTextAccessor& ed) {
  GapLines lines;
  TStrings& list = ed.Lines();
  const int n = list.Count();
  lines.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const int start = ed.LineIndex(i);
    // A negative start would spoil every position computed from the line, so the list ends before
    // it.
    if (start < 0) break;
    lines.push_back(GapLine{list.Get(i), start});
  }
  return lines;
}

namespace {

// The next apostrophe at or after (line, col); false when none.
bool FindApostrophe(const GapLines& lines, int& line, int& col) {
  // The given column counts for the first line only; later lines are searched from column 0. The
  // column may lie just past a line's end, where indexOf finds nothing and the search moves on.
  for (; line < static_cast<int>(lines.size()); ++line, col = 0) {
    const qsizetype at = lines[static_cast<size_t>(line)].text.indexOf(u'\'', col);
    if (at >= 0) {
      col = static_cast<int>(at);
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<Gap> ScanGaps(const GapLines& lines, GapScan scan, bool* unpaired) {
  std::vector<Gap> gaps;
  if (unpaired != nullptr) *unpaired = false;
  int line = 0, col = 0;
  while (FindApostrophe(lines, line, col)) {
    // The closing apostrophe is sought from one column further on, otherwise the opening one would
    // be found again. Two adjacent apostrophes therefore form a gap with an empty value.
    Gap g{line, col, line, col + 1};
    if (!FindApostrophe(lines, g.close_line, g.close_col)) {
      if (unpaired != nullptr) *unpaired = true;
      break;
    }
    gaps.push_back(g);
    // For the line x 'a' y 'b' the pair scan gives two gaps. The line scan gives only the first
    // and skips the rest of the line, so an apostrophe left over there is not reported as unpaired
    // either.
    if (scan == GapScan::kPair) {
      line = g.close_line;
      col = g.close_col + 1;
    } else {
      line = g.close_line + 1;
      col = 0;
    }
  }
  return gaps;
}

QString GapValue(const GapLines& lines, const Gap& g) {
  if (g.open_line == g.close_line) return lines[g.open_line].text.mid(g.open_col + 1, g.close_col - g.open_col - 1);
  // The lines x 'ab and cd' y give "ab", CR LF, "cd". The join is CR LF whatever break the source
  // had, so the value's size may differ from the distance between the apostrophes; edits must use
  // OpenPos and ClosePos.
  QString value = lines[g.open_line].text.mid(g.open_col + 1);
  for (int l = g.open_line + 1; l < g.close_line; ++l) value += u"\r\n"_s + lines[l].text;
  value += u"\r\n"_s + lines[g.close_line].text.left(g.close_col);
  return value;
}

QString GapLinesText(const GapLines& lines, const Gap& g) {
  QString text = lines[g.open_line].text;
  for (int l = g.open_line + 1; l <= g.close_line; ++l) text += u"\r\n"_s + lines[l].text;
  return text;
}

QString ReduceToGaps(const QString& text, GapScan scan) {
  const GapLines lines = LinesOfString(text);
  QStringList parts;
  for (const Gap& g : ScanGaps(lines, scan)) parts << u'\'' + GapValue(lines, g) + u'\'';
  return parts.join(u"\r\n"_s);
}

int GapAtSelection(const GapLines& lines, const std::vector<Gap>& gaps, int sel_start, int sel_length) {
  const int sel_end = sel_start + sel_length;
  for (size_t i = 0; i < gaps.size(); ++i) {
    // Both comparisons include the ends, so a bare caret counts too: for a span from 10 to 20, a
    // caret at 10 or at 20 is a hit, one at 21 is not.
    if (SpanStart(lines, gaps[i]) <= sel_end && sel_start <= SpanEnd(lines, gaps[i])) return static_cast<int>(i);
  }
  return -1;
}

namespace {
QString SafeName(const QString& name) {
  QString safe;
  for (const QChar c : name) {
    const char16_t u = c.unicode();
    const bool ascii_alnum = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
    // The lower-case "h" ends the name in a placeholder, so one inside the name would cut it
    // short. "Feld h1" becomes "Feld1"; names that differ only in dropped characters become the
    // same.
    if (ascii_alnum && u != u'h') safe += c;
  }
  return safe;
}
}  // namespace

QString BookmarkStart(const QString& name) { return u"hhbkmkstart "_s + SafeName(name) + u'h'; }
QString BookmarkEnd(const QString& name) { return u"hhbkmkend "_s + SafeName(name) + u'h'; }

void ReplaceRange(TTextAccessor& ed, int pos, int length, const QString& text) {
  // With length 0 nothing is selected and the text is inserted at pos; MarkGapsRTF relies on this.
  ed.SetSelStart(pos);
  ed.SetSelLength(length);
  ed.SetSelText(text);
}

QStringList SplitLines(const QString& text) {
  QStringList out;
  for (const GapLine& l : LinesOfString(text)) out << l.text;
  return out;
}

bool ReadBool(const QString& text) {
  const QString t = text.trimmed();
  if (t.compare(u"true"_s, Qt::CaseInsensitive) == 0) return true;
  int32_t value = 0;
  return TryStrToInt(t, value) && value != 0;
}

QString ExtractBidLines(TTextParams& params, const QString& gaeb_lines, bool need_five_chars) {
  params.ClearBidderEntries();
  QStringList lines = SplitLines(gaeb_lines);
  // A closing break makes SplitLines add an empty last line that is no line of the input; it would
  // come back as an extra CR LF in the result.
  if (!gaeb_lines.isEmpty() && (gaeb_lines.endsWith(u'\n') || gaeb_lines.endsWith(u'\r'))) lines.removeLast();
  auto is_bid_line = [](const QString& line, const QString& number) {
    return line.size() >= 5 && line.mid(2, 2).trimmed() == number && (line.at(4) == u'B' || line.at(4) == u'b');
  };
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString& line = lines.at(i);
    const QString number = line.mid(2, 2).trimmed();
    if (number.isEmpty() || (need_five_chars && line.size() <= 4) || !is_bid_line(line, number)) continue;
    const int idx = params.IndexOf(number);
    if (idx < 0 || !params.GetIsBidderEntry(idx)) continue;
    QString joined;
    qsizetype j = i;
    // Neighbouring bid lines of the same number form one value, which may run over several lines.
    while (j < lines.size() && is_bid_line(lines.at(j), number)) {
      joined += lines.at(j).mid(5) + u"\r\n"_s;
      ++j;
    }
    lines.remove(i, j - i);
    --i;
    // Every joined line ended in CR LF; the last one does not belong to the value.
    joined.chop(2);
    const qsizetype first = joined.indexOf(u'\'');
    QString value = joined;
    // Without an apostrophe the whole joined text is the value; with only one, everything after
    // it.
    if (first >= 0) {
      const qsizetype second = joined.indexOf(u'\'', first + 1);
      value = second >= 0 ? joined.mid(first + 1, second - first - 1) : joined.mid(first + 1);
    }
    params.SetEntry(idx, value);
  }
  return lines.join(u"\r\n"_s);
}

}  // namespace text::internal

namespace text::internal {
QString ApostrophesToQuotes(const QString& text) {
  const bool rtf = IsRTFText(text);
  QString out = text;
  for (qsizetype i = 0; i < out.size(); ++i) {
    if (out.at(i) != u'\'') continue;
    const bool escape = rtf && i > 0 && out.at(i - 1) == u'\\' && (i < 2 || out.at(i - 2) != u'\\');
    // One character replaces one, so the index and the length stay right during the loop.
    if (!escape) out[i] = u'"';
  }
  return out;
}
}  // namespace text::internal

namespace text::internal {
int ToIntOr(const QString& text, int fallback) {
  int32_t value = 0;
  return TryStrToInt(text.trimmed(), value) ? value : fallback;
}

// A moved-from std::function has an unspecified state, so the event is cleared explicitly. The
// parameter set must outlive this object, which keeps a reference to it.
ModifyEventOff::ModifyEventOff(TTextParams& params) : params_(params), saved_(std::move(params.OnModify)) {
  params.OnModify = nullptr;
}

// Whatever handler was assigned during the scope is overwritten by the saved one.
ModifyEventOff::~ModifyEventOff() { params_.OnModify = std::move(saved_); }
}  // namespace text::internal

namespace text::internal {

int GapAtSelection(TTextAccessor& ed, GapScan scan) {
  const GapLines lines = LinesOfAccessor(ed);
  return GapAtSelection(lines, ScanGaps(lines, scan), ed.SelStart(), ed.SelLength());
}

int GapAtSelection(const QString& plain, GapScan scan, int& sel_start, int& sel_length) {
  const GapLines lines = LinesOfString(plain);
  const auto gaps = ScanGaps(lines, scan);
  const int found = GapAtSelection(lines, gaps, sel_start, sel_length);
  if (found >= 0) {
    const Gap& g = gaps[static_cast<size_t>(found)];
    // A span from 10 to 30 gives start 12 and length 18. The length cannot become negative, as a
    // span holds at least its two apostrophes. When no gap is found both arguments keep their
    // values.
    sel_start = SpanStart(lines, g) + 2;
    sel_length = SpanEnd(lines, g) - SpanStart(lines, g) - 2;
  }
  return found;
}

bool SelectGap(TTextAccessor& ed, GapScan scan, int idx, bool with_speech) {
  const GapLines lines = LinesOfAccessor(ed);
  const auto gaps = ScanGaps(lines, scan);
  if (idx < 0 || idx >= static_cast<int>(gaps.size())) return false;
  const Gap& g = gaps[static_cast<size_t>(idx)];
  if (with_speech) {
    ed.SetSelStart(SpanStart(lines, g));
    ed.SetSelLength(SpanEnd(lines, g) - SpanStart(lines, g));
  } else {
    // For the line Typ 'ab' starting at 10, the apostrophes are at 14 and 17, so 2 characters from
    // 15 are selected; with speech it would be 8 from 10.
    ed.SetSelStart(OpenPos(lines, g) + 1);
    ed.SetSelLength(ClosePos(lines, g) - OpenPos(lines, g) - 1);
  }
  return true;
}

QString SpeechOf(const QString& plain, GapScan scan, int idx) {
  const GapLines lines = LinesOfString(plain);
  const auto gaps = ScanGaps(lines, scan);
  if (idx < 0 || idx >= static_cast<int>(gaps.size())) return {};
  const Gap& g = gaps[static_cast<size_t>(idx)];
  return lines[g.open_line].text.left(g.open_col);
}

namespace {
// Calls `put` with the position after the opening apostrophe and the value's length for each gap
// taken, the last first; the number of calls.
int ForGapsTaken(const GapLines& lines, GapScan scan, int count, const GapFilter& take,
                 const std::function<void(int idx, int start, int length)>& put) {
  const auto gaps = ScanGaps(lines, scan);
  int taken = 0;
  // Gaps beyond `count` are left alone, as are entries without a gap. Going backwards keeps the
  // positions valid: with gaps at 5 and 20, a longer value at 20 does not move the one at 5.
  for (int i = std::min(static_cast<int>(gaps.size()), count) - 1; i >= 0; --i) {
    if (!take(i)) continue;
    const Gap& g = gaps[static_cast<size_t>(i)];
    put(i, OpenPos(lines, g) + 1, ClosePos(lines, g) - OpenPos(lines, g) - 1);
    ++taken;
  }
  return taken;
}
}  // namespace

int ReplaceGaps(QString& plain, GapScan scan, int count, const GapFilter& take, const GapValueOf& value) {
  // The lines are a snapshot with strings of their own and live until the call returns, so the
  // callback may change `plain` meanwhile.
  return ForGapsTaken(LinesOfString(plain), scan, count, take, [&](int i, int start, int length) {
    const QString v = value(i);
    plain.replace(start, length, IsRTFText(v) ? RTFToText(v, false) : v);
  });
}

int ReplaceGaps(TTextAccessor& ed, GapScan scan, int count, const GapFilter& take, const GapValueOf& value) {
  return ForGapsTaken(LinesOfAccessor(ed), scan, count, take, [&](int i, int start, int length) {
    ed.SetSelStart(start);
    ed.SetSelLength(length);
    ed.SetSelNativeTextW(value(i));
  });
}

int ExtractGaps(TTextParams& params, TTextAccessor& ed, bool bidder_only) {
  int count = 0;
  for (int i = 0; i < params.EntryCount(); ++i) {
    if (bidder_only ? !params.GetIsBidderEntry(i) : !params.GetIsEntryEditAble(i)) continue;
    // SelectEntry has to run first, because the native text is read from the selection it makes.
    // An entry whose gap is missing is still counted.
    params.SetEntry(i, params.SelectEntry(ed, i, false) ? ed.SelNativeTextW() : QString());
    ++count;
  }
  return count;
}

bool KeepGapLines(TTextAccessor& ed, GapScan scan, int count, const GapFilter& keep) {
  const GapLines lines = LinesOfAccessor(ed);
  const auto gaps = ScanGaps(lines, scan);
  QStringList blocks;
  for (int i = 0; i < std::min(static_cast<int>(gaps.size()), count); ++i) {
    if (!keep(i)) continue;
    const Gap& g = gaps[static_cast<size_t>(i)];
    ed.SetSelStart(SpanStart(lines, g));
    ed.SetSelLength(SpanEnd(lines, g) - SpanStart(lines, g));
    // All blocks are read before the editor is cleared, since the positions and the native text
    // exist only in the old content.
    blocks << ed.SelNativeTextW();
  }
  ed.Clear();
  for (qsizetype b = 0; b < blocks.size(); ++b) {
    ed.GotoEndOfControl();
    // The break goes between blocks only, so the text neither starts nor ends with an added one.
    if (b > 0) {
      ed.SetSelText(u"\r\n"_s);
      ed.GotoEndOfControl();
    }
    ed.SetSelNativeTextW(blocks.at(b));
  }
  return !blocks.isEmpty();
}

TTextParts GapTextParts(TTextAccessor& ed, const std::function<void(int idx, TTextPart& part)>& complement) {
  TTextParts parts;
  if (ed.IsEmpty() && ed.TextLen() == 0) return parts;
  const GapLines lines = LinesOfAccessor(ed);
  const auto gaps = ScanGaps(lines, GapScan::kLine);
  auto plain = [&](int from, int to) {  // lines [from, to] as a plain part when not empty
    QStringList text;
    for (int l = from; l <= to; ++l) text << lines[static_cast<size_t>(l)].text;
    TTextPart p;
    p.Body = text.join(u"\r\n"_s);
    // An empty range, as between two gaps on neighbouring lines, gives no part, nor does a single
    // blank line. Two blank lines join to a CR LF and do give one.
    if (!p.Body.isEmpty()) parts.push_back(p);
  };
  int next_line = 0;
  for (size_t i = 0; i < gaps.size(); ++i) {
    const Gap& g = gaps[i];
    plain(next_line, g.open_line - 1);
    TTextPart p;
    p.Complement = true;
    p.Caption = lines[g.open_line].text.left(g.open_col);
    p.Body = GapValue(lines, g);
    p.Tail = lines[g.close_line].text.mid(g.close_col + 1);
    // Called once the texts are set and before the part is copied into the list, so changes made
    // by the callback are kept.
    complement(static_cast<int>(i), p);
    parts.push_back(p);
    next_line = g.close_line + 1;
  }
  plain(next_line, static_cast<int>(lines.size()) - 1);
  return parts;
}

QByteArray MarkGapsRTF(TTextAccessor& ed, const GapLines& lines, const std::vector<GapMark>& marks) {
  // From the last gap to the first, and inside a gap from its end, so earlier positions hold (the
  // line scan keeps the gaps on lines of their own).
  for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
    const Gap& g = it->gap;
    // `lines` must match the editor's present text and `marks` must be in ascending order. For Typ
    // 'ab' starting at 10 the writes go to 18, 17, 14 and 10. The two apostrophes are replaced, so
    // they vanish from the printout, while the outer pair is only inserted.
    ReplaceRange(ed, SpanEnd(lines, g), 0, BookmarkEnd(it->kind + it->nr));
    ReplaceRange(ed, ClosePos(lines, g), 1, BookmarkEnd(u"Feld"_s + it->nr));
    ReplaceRange(ed, OpenPos(lines, g), 1, BookmarkStart(u"Feld"_s + it->nr));
    ReplaceRange(ed, SpanStart(lines, g), 0, BookmarkStart(it->kind + it->nr));
  }
  ed.TrimRight();
  QByteArray rtf = ed.NativeText();
  if (!marks.empty()) ResolveBookmarkPlaceholders(rtf);
  return rtf;
}

}  // namespace text::internal
