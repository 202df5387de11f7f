/*
 * Reads a text number from a slashed, a compact or a GAEB notation into separate fields and joins
 * those fields into any of the three again. The readers clear the record first, test for a StutLB
 * number by its fixed positions, and otherwise pass the LB to SetLB, which derives the kind from
 * its value. The writers work from the fields alone, so a number can come in one notation and go
 * out in another, as CorvanToFMTNo does. A StutLB number has its digits in T only.
 */
#include "text/RUZU.Lib.Types.StL.h"

#include "foundation/FormatSettings.h"
#include "text/internal/TextGaps.h"

using namespace Qt::StringLiterals;

namespace {

// The last `n` characters, left-padded with `pad` to `n`.
QString LastPadded(const QString& s, int n, QChar pad = u'0') { return s.right(n).rightJustified(n, pad); }

// ASCII digits only, while QChar::isDigit also takes those of other scripts. An empty view is no
// number.
bool IsDigits(QStringView s) {
  for (const QChar c : s) {
    if (c < u'0' || c > u'9') return false;
  }
  return !s.isEmpty();
}

}  // namespace

bool TStLNo::IsStutLB(const QString& nr, bool old_format) {
  // The exact length is tested first, so the fixed positions below can be read without further
  // bounds checks.
  if (nr.size() != 9) return false;
  const QStringView v(nr);
  if (old_format) return v.at(0) == u' ' && IsDigits(v.mid(1, 3)) && v.at(4) == u' ' && IsDigits(v.mid(5, 4));
  return IsDigits(v.mid(0, 1)) && v.at(1) == u'.' && IsDigits(v.mid(2, 2)) && v.at(4) == u'.' && IsDigits(v.mid(5, 4));
}

void TStLNo::SetLB(const QString& lb) {
  FLB = lb.trimmed();
  FTyp = stUnknown;
  if (FLB.isEmpty()) return;
  // "7" becomes "007" and falls into the range 0 to 99.
  if (FLB.size() < 3) FLB = FLB.rightJustified(3, u'0');
  int32_t value = 0;
  // Text that is no number stays in FLB with the kind unknown, so IsValid rejects it.
  if (!IsDigits(FLB) || !TryStrToInt(FLB, value)) return;
  if ((value >= 0 && value <= 99) || (value >= 300 && value <= 599) || (value >= 700 && value <= 799)) {
    FTyp = stSTLB;
  } else if ((value >= 100 && value <= 299) || (value >= 800 && value <= 899)) {
    FTyp = stSTLK;
  } else if (value >= 600 && value <= 699) {
    FTyp = stSTLBZ;
  } else if (value >= 900 && value <= 999) {
    FTyp = stRLK;
  }
}

void TStLNo::SetLibNo(const QString& lib_no) {
  Clear();
  if (IsStutLB(lib_no, false)) {
    FTyp = stStutLB;
    T = {lib_no.mid(0, 1), lib_no.mid(2, 2), lib_no.mid(5, 4)};
    return;
  }
  const qsizetype first = lib_no.indexOf(u'/');
  if (first < 0) return;
  // One slash means year and LB, two mean month, year and LB: "12/034.120" leaves Month empty.
  const qsizetype second = lib_no.indexOf(u'/', first + 1);
  qsizetype last = first;
  if (second < 0) {
    Year = lib_no.left(first).trimmed();
  } else {
    Month = lib_no.left(first).trimmed();
    Year = lib_no.mid(first + 1, second - first - 1).trimmed();
    last = second;
  }
  int piece_no = 0;
  // Empty pieces are not counted, so "034..120.5" gives LB 034 and the parts "120" and "05".
  for (const QString& raw : lib_no.mid(last + 1).split(u'.')) {
    const QString piece = raw.trimmed();
    if (piece.isEmpty()) continue;
    if (piece_no == 0) {
      SetLB(piece.rightJustified(3, u'0'));
    } else {
      T << piece.rightJustified(piece_no == 1 ? 3 : 2, u'0');
    }
    ++piece_no;
  }
}

void TStLNo::SetCompactNo(const QString& no) {
  Clear();
  if (IsStutLB(no, true)) {
    FTyp = stStutLB;
    T = {no.mid(1, 1), no.mid(2, 2), no.mid(5, 4)};
    return;
  }
  const qsizetype p = no.indexOf(u'/') + 1;  // 1-based, 0 when none
  if (p > 0) Month = no.left(p - 1).trimmed();
  // p is also the 0-based index behind the slash. "04/1203412010" has p = 3: year "12", LB "034"
  // from index 5, then "120" and "10".
  Year = no.mid(p, 2).trimmed();
  SetLB(no.mid(p + 2, 3));
  qsizetype at = p + 5;
  int width = 3;
  while (at < no.size()) {
    const QString piece = no.mid(at, width);
    if (!piece.isEmpty()) T << piece;
    at += width;
    width = 2;
  }
}

void TStLNo::SetGAEBNo(const QString& no) {
  QString compact = no.left(16);
  while (!compact.isEmpty() && compact.back().isSpace()) compact.chop(1);
  SetCompactNo(compact);
  // The number fills the first 16 columns; the version digit behind them counts only when the
  // number itself was understood.
  if (IsValid() && no.size() > 16 && no.at(16).isDigit()) FVersion = no.mid(16, 1);
}

QString TStLNo::GetLibNo() const {
  if (FTyp == stStutLB) return T.join(u'.');
  QString out;
  if (!Month.isEmpty()) out += LastPadded(Month, 2) + u'/';
  out += LastPadded(Year, 2) + u'/' + FLB.right(3);
  bool first = true;
  for (const QString& t : T) {
    if (t.isEmpty()) continue;
    out += u'.' + LastPadded(t, first ? 3 : 2);
    first = false;
  }
  return out;
}

QString TStLNo::GetCompactNo() const {
  if (FTyp == stStutLB) return T.size() == 3 ? u' ' + T[0] + T[1] + u' ' + T[2] : QString();
  QString out;
  if (!Month.isEmpty()) out += LastPadded(Month, 2) + u'/';
  out += LastPadded(Year, 2) + FLB.right(3);
  bool first = true;
  for (const QString& t : T) {
    if (t.isEmpty()) continue;
    out += LastPadded(t, first ? 3 : 2);
    first = false;
  }
  return out;
}

QString TStLNo::GetGAEBNo() const {
  if (FTyp == stStutLB || !IsValid()) return {};
  // Works on a copy without the month, because GetCompactNo would put it in front.
  TStLNo without_month = *this;
  without_month.Month.clear();
  QString out = without_month.GetCompactNo();
  // "1203412010" is filled with blanks to 16 columns, so the version lands at index 16, where
  // SetGAEBNo looks for it.
  if (!FVersion.isEmpty() && !out.isEmpty()) out = out.leftJustified(16, u' ') + FVersion.left(1);
  return out;
}

void TStLNo::Create(const QString& lib_no, const QString& version) {
  Clear();
  SetLibNo(lib_no);
  FVersion = version;
}

bool TStLNo::TryGetDate(TDateTime& date) const {
  int32_t month = 0;
  int32_t year = 0;
  if (!TryStrToInt(Month, month) || !TryStrToInt(Year, year)) return false;
  if (year >= 0 && year < 100) year += year < 71 ? 2000 : 1900;
  const std::optional<TDateTime> first = TryEncodeDate(year, month, 1);
  if (!first) return false;
  date = *first;
  return true;
}

QString TStLNo::CorvanToFMTNo(const QString& no) {
  TStLNo number;
  number.SetCompactNo(no);
  return number.GetLibNo();
}

bool TStLNo::IsValid() const { return FTyp != stUnknown && !T.isEmpty() && (FTyp == stStutLB || !FLB.isEmpty()); }

QString ApostrophesToQuotes(const QString& text) { return text::internal::ApostrophesToQuotes(text); }

QString QuoteStLText(const QString& text) { return u'\'' + ApostrophesToQuotes(text) + u'\''; }
