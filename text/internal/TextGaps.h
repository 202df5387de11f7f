// Gaps of standard texts: a gap is written between two apostrophes. One scanner over a string or an
// accessor's lines serves every parameter kind, with the spans, bookmark placeholders, GAEB 90
// line marks and the read-back of bid lines built on it. Accessors are read by lines and positions
// (LineIndex plus column), never by offsets into their Text.
#pragma once

#include <functional>
#include <vector>

#include <QByteArray>

#include <QString>
#include <QStringList>

#include "persistence/RUZU.Lib.Types.h"

class TTextAccessor;
class TTextParams;

namespace text::internal {

// A text as lines, each with the position of its first character in the source.
struct GapLine {
  QString text;
  int start = 0;
};
using GapLines = std::vector<GapLine>;

// Lines of a string: CR LF, LF CR, a lone CR and a lone LF end a line.
[[nodiscard]] GapLines LinesOfString(const QString& text);
// Lines of an accessor's text.
[[nodiscard]] GapLines LinesOfAccessor(TTextAccessor& ed);

struct Gap {
  int open_line = 0, open_col = 0;    // the opening apostrophe
  int close_line = 0, close_col = 0;  // the closing apostrophe
};

enum class GapScan {
  kPair,  // the next gap may start right after a closing apostrophe
  kLine,  // the next gap starts on the line after the closing apostrophe's line
};

// The gaps in scan order; `unpaired` (when given) tells whether an opening apostrophe had no
// closing one (which ends the scan).
[[nodiscard]] std::vector<Gap> ScanGaps(const GapLines& lines, GapScan scan, bool* unpaired = nullptr);

// Positions in the source.
[[nodiscard]] inline int OpenPos(const GapLines& l, const Gap& g) { return l[g.open_line].start + g.open_col; }
[[nodiscard]] inline int ClosePos(const GapLines& l, const Gap& g) { return l[g.close_line].start + g.close_col; }
// The span from the start of the opening apostrophe's line to the end of the closing one's.
[[nodiscard]] inline int SpanStart(const GapLines& l, const Gap& g) { return l[g.open_line].start; }
[[nodiscard]] inline int SpanEnd(const GapLines& l, const Gap& g) {
  return l[g.close_line].start + static_cast<int>(l[g.close_line].text.size());
}
// The text between the apostrophes, lines joined by CR LF.
[[nodiscard]] QString GapValue(const GapLines& lines, const Gap& g);
// The lines from the opening to the closing apostrophe's line, joined by CR LF.
[[nodiscard]] QString GapLinesText(const GapLines& lines, const Gap& g);
// The text of a string reduced to its gaps (apostrophes included), one per line, joined by CR LF.
[[nodiscard]] QString ReduceToGaps(const QString& text, GapScan scan);

// The index of the first gap whose span shares a position with [sel_start, sel_start + sel_length]
// (both ends included), -1 when none.
[[nodiscard]] int GapAtSelection(const GapLines& lines, const std::vector<Gap>& gaps, int sel_start, int sel_length);

// Bookmark placeholders that ResolveBookmarkPlaceholders turns into RTF bookmarks. Names keep only
// ASCII letters and digits other than a lower-case "h", so a placeholder always resolves.
[[nodiscard]] QString BookmarkStart(const QString& name);
[[nodiscard]] QString BookmarkEnd(const QString& name);

// Replaces [pos, pos + length) of the accessor's text by plain text.
void ReplaceRange(TTextAccessor& ed, int pos, int length, const QString& text);

// Reads a bid's GAEB 90 text lines back: lines whose characters 3-4 name a bidder entry of
// `params` (IndexOf) and whose fifth character is "B" give, joined from character 6 on, the entry's
// value between its first and second apostrophe. Returns the other lines joined by CR LF.
[[nodiscard]] QString ExtractBidLines(TTextParams& params, const QString& gaeb_lines, bool need_five_chars);

// Splits GAEB lines at CR LF, LF or CR.
[[nodiscard]] QStringList SplitLines(const QString& text);
// "true"/"false" in any case, or an integer (non-zero is true); anything else is false.
[[nodiscard]] bool ReadBool(const QString& text);

}  // namespace text::internal

namespace text::internal {
// Every apostrophe becomes a double quote; in RTF an apostrophe right after a backslash that is not
// itself escaped stays (a hexadecimal escape).
[[nodiscard]] QString ApostrophesToQuotes(const QString& text);
}  // namespace text::internal

namespace text::internal {
// The integer of a trimmed text, `fallback` for anything else.
[[nodiscard]] int ToIntOr(const QString& text, int fallback);

// Switches a parameter set's modify event off for a scope.
class ModifyEventOff {
 public:
  explicit ModifyEventOff(TTextParams& params);
  ~ModifyEventOff();
  ModifyEventOff(const ModifyEventOff&) = delete;
  ModifyEventOff& operator=(const ModifyEventOff&) = delete;

 private:
  TTextParams& params_;
  std::function<void(TTextParams&)> saved_;
};
}  // namespace text::internal

// Operations on the gaps of a text that the parameter kinds share; `scan` decides which gaps there
// are, gap i belongs to entry i.
namespace text::internal {

// The gap whose span the accessor's selection touches, -1 when none.
[[nodiscard]] int GapAtSelection(TTextAccessor& ed, GapScan scan);
// The same for a plain text; writes back the span's first position (from 1) plus one and its
// length minus two for the gap found.
[[nodiscard]] int GapAtSelection(const QString& plain, GapScan scan, int& sel_start, int& sel_length);
// Selects the text between the apostrophes of gap `idx` or, with speech, the lines from the opening
// to the closing apostrophe; false when there is no such gap.
bool SelectGap(TTextAccessor& ed, GapScan scan, int idx, bool with_speech);
// The text before the opening apostrophe of gap `idx` on its line; empty when there is no such gap.
[[nodiscard]] QString SpeechOf(const QString& plain, GapScan scan, int idx);

// Which gaps of the first `count` an operation takes, and the value it writes there.
using GapFilter = std::function<bool(int idx)>;
using GapValueOf = std::function<QString(int idx)>;
// Replaces the text between the apostrophes of the gaps taken, the last first; the number replaced.
// The string form writes plain text (RTF values become their plain text), the accessor form writes
// native text so a rich editor keeps an RTF value's formatting.
int ReplaceGaps(QString& plain, GapScan scan, int count, const GapFilter& take, const GapValueOf& value);
int ReplaceGaps(TTextAccessor& ed, GapScan scan, int count, const GapFilter& take, const GapValueOf& value);
// Reads every entry of the asked role (the bidder's, else every editable one) from its gap (the
// kind's SelectEntry, native text); a missing gap gives an empty value. The number read.
int ExtractGaps(TTextParams& params, TTextAccessor& ed, bool bidder_only);
// Empties the editor and puts back the lines of the gaps `keep` holds, one block per gap, each on a
// new line. False when no gap was kept (the editor is empty then).
bool KeepGapLines(TTextAccessor& ed, GapScan scan, int count, const GapFilter& keep);
// The text as parts (line scan): plain parts between the gaps' lines, one complement per gap with
// caption, value and tail; `complement` fills in the kind's flags of gap i.
[[nodiscard]] TTextParts GapTextParts(TTextAccessor& ed,
                                      const std::function<void(int idx, TTextPart& part)>& complement);

// A gap to be marked for printouts: "Feld" + nr around the value, kind + nr ("TA"/"TB") around its
// lines.
struct GapMark {
  Gap gap;
  QString nr;
  QString kind;
};
// Inserts the bookmark placeholders of `marks` (gaps of `lines`), trims the text at the right and
// answers the native text with the placeholders resolved when anything was marked.
[[nodiscard]] QByteArray MarkGapsRTF(TTextAccessor& ed, const GapLines& lines, const std::vector<GapMark>& marks);

}  // namespace text::internal
