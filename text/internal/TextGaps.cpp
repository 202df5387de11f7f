#include "text/internal/TextGaps.h"

#include <algorithm>

#include "foundation/FormatSettings.h"
#include "text/RUZU.Lib.TextParams.h"
#include "text/Utils.RTF.Std.h"
#include "text/Utils.Text.Access.h"

using namespace Qt::StringLiterals;

namespace text::internal {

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
    if (start < 0) break;
    lines.push_back(GapLine{list.Get(i), start});
  }
  return lines;
}

namespace {

// The next apostrophe at or after (line, col); false when none.
bool FindApostrophe(const GapLines& lines, int& line, int& col) {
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
    Gap g{line, col, line, col + 1};
    if (!FindApostrophe(lines, g.close_line, g.close_col)) {
      if (unpaired != nullptr) *unpaired = true;
      break;
    }
    gaps.push_back(g);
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
    if (ascii_alnum && u != u'h') safe += c;
  }
  return safe;
}
}  // namespace

QString BookmarkStart(const QString& name) { return u"hhbkmkstart "_s + SafeName(name) + u'h'; }
QString BookmarkEnd(const QString& name) { return u"hhbkmkend "_s + SafeName(name) + u'h'; }

void ReplaceRange(TTextAccessor& ed, int pos, int length, const QString& text) {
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
    while (j < lines.size() && is_bid_line(lines.at(j), number)) {
      joined += lines.at(j).mid(5) + u"\r\n"_s;
      ++j;
    }
    lines.remove(i, j - i);
    --i;
    joined.chop(2);
    const qsizetype first = joined.indexOf(u'\'');
    QString value = joined;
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

ModifyEventOff::ModifyEventOff(TTextParams& params) : params_(params), saved_(std::move(params.OnModify)) {
  params.OnModify = nullptr;
}

ModifyEventOff::~ModifyEventOff() { params_.OnModify = std::move(saved_); }
}  // namespace text::internal
