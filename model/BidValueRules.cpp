#include "model/BidValueRules.h"

#include <cmath>
#include <limits>

#include <QString>

#include "foundation/Exceptions.h"
#include "foundation/FormatSettings.h"
#include "model/ItemValues.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.h"
#include "model/internal/Totals.h"

namespace {

// The places of a percentage discount of the item of `values`: those of the discount it holds, where
// it holds a percentage, else the project's for its calculation kind.
TDecs PercentPlaces(const ItemValues& values) {
  if (values.HasData() && values.DiscountKind() == dkPercent) return values.DiscountDecs();
  const int8_t kind = values.Calc() != nullptr ? values.Calc()->Kind() : TBQItem::ckEstimate;
  return TProject::GetDecs_(values.Item().Project(), TProject::dkDiscount, kind, QString());
}

TDecs AmountPlaces(const ItemValues& values) {
  return values.HasData() ? values.TPDecs()
                          : TProject::GetDecs_(values.Item().Project(), TProject::dkTP, -1, QString());
}

// A position's discount is a percentage whatever kind it says: the totals apply it so.
TDiscountKind KindOn(const ItemValues& values, TDiscountKind kind) {
  return values.Item().IsBQorStruct() ? kind : dkPercent;
}

// `j`, the value judged alone (JudgeDiscountValue), judged against the total it is taken off.
TDiscountJudgement AgainstTotal(const ItemValues& values, TDiscountJudgement j) {
  TBQItem& item = values.Item();
  if (!values.HasData()) return j;
  const int places = values.TPDecs().Max;
  if (!item.IsBQorStruct()) {
    j.Before = values.TP();
    if (!j.IsTaken() || !j.Before) return j;
    j.After = model::internal::DiscountedTP(*j.Before, j.Taken, places);
    if (!j.After) j.Verdict = TDiscountVerdict::kBeyondRange;
    return j;
  }
  j.BeforeOutOfRange = values.TotalSumClearedOutOfRange();
  if (!j.BeforeOutOfRange) j.Before = values.TotalSumCleared();
  // The lump sum takes the place of the total. No other discount is judged against a total beyond the
  // money range: that total is named as such wherever it shows, and no bid is written with it.
  if (!j.IsTaken() || j.Kind == dkLumpSum || j.BeforeOutOfRange) return j;
  if (j.Kind == dkPercent && !j.Before) return j;
  // The total after it as the totals form it; an amount off a section without a total leaves it at 0
  // less the amount.
  try {
    j.After = model::internal::DiscountedTotal(j.Kind, j.Before, j.Taken, places);
  } catch (const EOverflow&) {  // an amount off that takes the total beyond the range
  }
  if (j.Kind == dkAbsolute && *j.Amount > Currency() && *j.Amount > j.Before.value_or(Currency()))
    j.Verdict = TDiscountVerdict::kTotalBelowZero;
  else if (!j.After)
    j.Verdict = TDiscountVerdict::kBeyondRange;
  return j;
}

template <class Kept>
std::optional<TRoundedValue> Rounded(const QString& text, const TDecs& places, Kept kept) {
  const FileNumber number(text);
  if (!number.IsNumber() || number.Places() <= places.Max) return std::nullopt;
  return TRoundedValue{number.ToText(0, ProgramFormatSettings()), places.Fmt(kept, false)};
}

}  // namespace

bool IsVATRateMeant(double rate, const TDecs& places) {
  return IsVATRateMeant(rate) && IsVATRateMeant(places.Round(rate));
}

QString KeptVATRateShown(double rate, const TDecs& places) {
  return TDecs(places.Max, places.Max).Fmt(places.Round(rate), true);
}

std::optional<TRoundedValue> RoundedValue(const QString& text, const TDecs& places, double kept) {
  return Rounded(text, places, kept);
}

std::optional<TRoundedValue> RoundedValue(const QString& text, const TDecs& places, Currency kept) {
  return Rounded(text, places, kept);
}

QString LargestAmountShown() { return TDecs(2, 2).Fmt(Currency::FromRaw(std::numeric_limits<int64_t>::max()), true); }

TDiscountJudgement JudgeDiscountValue(TDiscountKind kind, double value, std::optional<TDecs> places) {
  TDiscountJudgement j;
  j.Kind = kind == dkAbsolute || kind == dkLumpSum ? kind : dkPercent;
  if (places) j.Decs = *places;
  j.Taken = places ? places->Round(value) : value;
  if (!std::isfinite(j.Taken)) {
    j.Verdict = TDiscountVerdict::kBeyondRange;
    return j;
  }
  if (j.Kind == dkPercent) {
    if (j.Taken > 100) j.Verdict = TDiscountVerdict::kPercentAbove100;
    return j;
  }
  // As the totals take an amount: rounded to the places of total prices, then as money.
  j.Amount = Currency::TryFromExtended(j.Taken);
  if (!j.Amount) {
    j.Verdict = TDiscountVerdict::kBeyondRange;
  } else if (j.Kind == dkLumpSum) {
    j.After = j.Amount;
    if (*j.Amount < Currency()) j.Verdict = TDiscountVerdict::kTotalBelowZero;
  }
  return j;
}

TDiscountJudgement JudgeDiscountValue(const ItemValues& values, TDiscountKind kind, double value) {
  kind = KindOn(values, kind);
  return JudgeDiscountValue(kind, value,
                            kind == dkAbsolute || kind == dkLumpSum ? AmountPlaces(values) : PercentPlaces(values));
}

TDiscountJudgement JudgeDiscount(const ItemValues& values, TDiscountKind kind, double value) {
  return AgainstTotal(values, JudgeDiscountValue(values, kind, value));
}

TDiscountJudgement JudgeEnteredDiscount(const ItemValues& values, TDiscountKind kind, double value) {
  TDiscountJudgement kept = JudgeDiscount(values, kind, value);
  const TDiscountJudgement given = AgainstTotal(values, JudgeDiscountValue(KindOn(values, kind), value));
  if (!given.IsTaken()) kept.Verdict = given.Verdict;
  return kept;
}

std::optional<TDiscountJudgement> JudgeDiscount(const ItemValues& values) {
  if (!values.HasData() || !values.Item().IsDiscountAble()) return std::nullopt;
  const std::optional<double> discount = values.Discount();
  if (!discount) return std::nullopt;
  return JudgeDiscount(values, values.DiscountKind(), *discount);
}
