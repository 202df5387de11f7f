// What a bid's discount and VAT rate may be: the one rule that every way a value enters a bid takes,
// typed into the window, read from a tender or a bid file, given in a prices file, and that every
// writer checks before it writes a bid. A value outside it is no value a bid can mean: a discount that
// leaves the total it is taken off below 0 (a percentage above 100, an amount taken off that is more
// than the total, a lump sum below 0), a discount that itself, or whose total after it, lies beyond
// the money range, a VAT rate below 0 or of 100 % and more (a gross below the net, or at twice the net
// and beyond). A discount below 0 is a surcharge, which bids carry: it is taken as given. A value the
// bidder enters (typed, or given in a prices file) is judged as given and as it is kept on its places:
// it is refused where either lies outside the rule, and one kept with fewer places than it was given
// with is named with the figure kept (RoundedValue), as a bid read back names it.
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
// Whether `rate` as given, and as it is kept on `places` (the places of VAT rates every way in rounds
// it to), is a VAT rate a bid can mean: 99,999 is below 100, but kept on two places it is 100,00.
[[nodiscard]] bool IsVATRateMeant(double rate, const TDecs& places);
// `rate` as it is kept on `places`, with all of them, as a message that refuses it names it ("100,00").
[[nodiscard]] QString KeptVATRateShown(double rate, const TDecs& places);

// A value given as the number `text` ("." or "," as decimal point) and kept on `places`, where it has
// more places than they keep: the value as given, with all its places in the program's notation
// ("3,12345"), and `kept` on the places ("3,123"), as every message names a value taken rounded ("Der
// Wert "3,12345" (Nachlass) ... wurde als 3,123 übernommen."). Empty where the text has no more places
// than are kept, and for a text that is no number.
struct TRoundedValue {
  QString Given;
  QString Kept;
};
[[nodiscard]] std::optional<TRoundedValue> RoundedValue(const QString& text, const TDecs& places, double kept);
[[nodiscard]] std::optional<TRoundedValue> RoundedValue(const QString& text, const TDecs& places, Currency kept);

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
// A discount the bidder enters for the item of `values` (typed, or given in a prices file): `value`
// judged as given (not rounded) and as JudgeDiscount judges it on its places, each against the total
// it is taken off. No bid can mean it where either lies outside the rule: 100,0001 % is above 100
// although it is kept as 100,00 %, an amount of 510,004 off a total of 510,00 leaves it below 0
// although it is kept as 510,00, a lump sum of -0,001 is below 0 although it is kept as 0,00. The
// verdict is the one of the value as given where that is refused, else the one of the value kept;
// every figure is the one of the value kept. (A bid read back judges what it takes as kept, and names
// a value it rounded as critical.)
[[nodiscard]] TDiscountJudgement JudgeEnteredDiscount(const ItemValues& values, TDiscountKind kind, double value);
