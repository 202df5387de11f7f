// What a bid's discount and VAT rate may be: the one rule that every way a value enters a bid takes,
// typed into the window, read from a tender or a bid file, given in a prices file, and that every
// writer checks before it writes a bid. A value outside it is no value a bid can mean: a discount that
// leaves the total it is taken off below 0 (a percentage above 100, an amount taken off that is more
// than the total, a lump sum below 0), a discount that itself, or whose total after it, lies beyond
// the money range, a VAT rate below 0 or of 100 % and more (a gross below the net, or at twice the net
// and beyond). A discount below 0 is a surcharge, which bids carry: it is taken as given.
#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "foundation/Currency.h"
#include "foundation/Utils.ZVBtypes.Decs.h"
#include "model/RUZU.DB.Types.BQ.h"

class ItemValues;

// The largest amount the money range holds, on two places as every message names it
// ("922.337.203.685.477,58").
[[nodiscard]] QString LargestAmountShown();

// Whether `rate` is a VAT rate in percent a bid can mean: 0 up to, not including, 100.
[[nodiscard]] constexpr bool IsVATRateMeant(double rate) { return rate >= 0 && rate < 100; }

// What a discount does to the total it is taken off.
enum class TDiscountVerdict : uint8_t {
  kTaken,            // a discount a bid can mean; one below 0 is a surcharge
  kPercentAbove100,  // a percentage above 100: the total after it below 0
  kTotalBelowZero,   // an amount taken off that is more than the total, a lump sum below 0
  kBeyondRange,      // the amount itself, or the total after the discount, beyond the money range
};

// A discount judged against its total (JudgeDiscount).
struct TDiscountJudgement {
  TDiscountVerdict Verdict = TDiscountVerdict::kTaken;
  // As the totals take it: a position's discount is always a percentage.
  TDiscountKind Kind = dkPercent;
  // The places of the value: the discount places for a percentage, else those of total prices.
  TDecs Decs{0, 4};
  // The value on its places, as the totals take it (for an amount: Amount, where the money range
  // holds it).
  double Taken = 0;
  std::optional<Currency> Amount;  // dkAbsolute and dkLumpSum; empty beyond the money range
  // The total the discount is taken off: a section's or the BQ's total after the discounts of its
  // children (TotalSumCleared), a position's total price (TP); empty where there is none, or where
  // it lies beyond the money range (BeforeOutOfRange), against which no amount taken off is judged.
  std::optional<Currency> Before;
  bool BeforeOutOfRange = false;
  // The total after the discount where it is taken and one can be formed: what every view and file
  // shows as the total after discount.
  std::optional<Currency> After;
  [[nodiscard]] bool IsTaken() const { return Verdict == TDiscountVerdict::kTaken; }
};

// The one rule of a discount of the item of `values` (a BQ, a section or a position), for every way
// a value enters a bid and for every writer: `value` of `kind` as given (not rounded yet), judged on
// the places the totals round it to and against the total it is taken off, by the rules the totals
// form the total after it with (model/internal/Totals.h). A position takes only a percentage, so
// `kind` counts as dkPercent there. Without data (`values.HasData()` false) only the value itself is
// judged, as JudgeDiscountValue does.
[[nodiscard]] TDiscountJudgement JudgeDiscount(const ItemValues& values, TDiscountKind kind, double value);
// The discount `values` holds, judged so; empty where it holds none.
[[nodiscard]] std::optional<TDiscountJudgement> JudgeDiscount(const ItemValues& values);
// The value alone, where its total is not known yet (a file still being read) or not at hand (the "%"
// dialog): a percentage above 100, a lump sum below 0, an amount beyond the money range, each on the
// places of the item of `values`, or on `places` (none: as given). JudgeDiscount's first step.
[[nodiscard]] TDiscountJudgement JudgeDiscountValue(const ItemValues& values, TDiscountKind kind, double value);
[[nodiscard]] TDiscountJudgement JudgeDiscountValue(TDiscountKind kind, double value,
                                                    std::optional<TDecs> places = std::nullopt);
