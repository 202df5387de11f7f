// The rounding rules of every amount, on plain values: total prices, discounted totals, a markup
// item's base, VAT and gross. The calculation views, the bids, the views and the writers gather their
// inputs (read rounded) and take each amount from here; a field stays null when a rule answers
// nothing. No amount is formed in a binary floating type where its inputs are decimals: quantities,
// rates and percentages of up to four places (as every field rounds them) and amounts are multiplied
// on the integers and rounded once, half away from zero, exactly over the whole currency range.
// Only a factor that is no such decimal (which no field holds) is taken in long double.
#pragma once

#include <cstdint>
#include <optional>

#include "foundation/Currency.h"
#include "foundation/Utils.ZVBtypes.Decs.h"

enum TDiscountKind : uint8_t;  // model/RUZU.DB.Types.BQ.h

namespace model::internal {

// Quantity (already rounded to its places) times the unit price rounded to `up_places`, rounded to
// `tp_places`; with `percentage` the quantity is a percentage of the price (a markup item). Empty
// when the product is not finite or lies outside the currency range.
[[nodiscard]] std::optional<Currency> TotalPrice(double quantity, Currency up, int up_places, int tp_places,
                                                 bool percentage);
// amount x (1 - percent / 100), rounded to `places`; empty outside the currency range.
[[nodiscard]] std::optional<Currency> LessPercent(Currency amount, double percent, int places);
// percent / 100 x amount, rounded to `places` (a percentage discount's amount); empty outside the
// currency range.
[[nodiscard]] std::optional<Currency> PercentOf(Currency amount, double percent, int places);

// A position's total after its own discount (a percentage; none counts as 0): its total price less
// the percentage as LessPercent takes it, round(tp x (1 - percent / 100)), never tp minus a rounded
// discount. The figure on the position's own line, which every markup base, markup listing and file
// takes too. Empty outside the currency range.
[[nodiscard]] std::optional<Currency> DiscountedTP(Currency tp, std::optional<double> percent, int places);

// A position's share in a markup item's base: the total price of the quantity the markup counts
// (`counted`, rounded to the quantity's places; TotalPrice) after the position's own discount
// (DiscountedTP). Where the markup counts the whole quantity this is the figure on the position's own
// line. A markup item's base is the sum of its positions' shares, added exactly.
[[nodiscard]] std::optional<Currency> MarkupShare(double counted, Currency up, int up_places, int tp_places,
                                                  std::optional<double> discount);

// The VAT of a net amount at `rate` percent (the rate as it applies, rounded to its places):
// net x rate / 100 rounded to `places`, half away from zero, exactly on the integers for a rate of
// up to four places. Empty outside the currency range.
[[nodiscard]] std::optional<Currency> VatOf(Currency net, double rate, int places);
// The gross amount: the net plus its VAT (VatOf), never net x (1 + rate / 100) rounded as a whole.
[[nodiscard]] std::optional<Currency> GrossOf(Currency net, double rate, int places);

// A part of a section's total (an item's total price, a section's total) on the places of `decs`:
// every part computed by the rules here is on them already and stands as it is, without the call
// through the program-wide rounding function; any other amount is rounded to them. Inline: a sum
// takes every child through it.
[[nodiscard]] inline Currency RoundedTo(const TDecs& decs, Currency value) {
  static constexpr int64_t kStep[] = {10000, 1000, 100, 10, 1};
  if (value.Raw() % kStep[decs.Max < 4 ? decs.Max : 4] == 0) return value;
  return decs.Round(value);
}

// A section's total after its own discount, from its total before it (`cleared`, on `places`) and
// the discount as entered, rounded to its places (`discount`; empty for none):
//   dkPercent   cleared less the percentage (LessPercent); empty without a cleared total;
//   dkAbsolute  cleared minus the amount, an empty one counting as 0; empty when both are empty;
//   dkLumpSum   the amount in place of the total; the cleared total where there is no amount.
// Any other kind counts as dkPercent. An absolute discount beyond the currency range raises EOverflow
// as Currency's arithmetic does.
[[nodiscard]] std::optional<Currency> DiscountedTotal(TDiscountKind kind, std::optional<Currency> cleared,
                                                      std::optional<double> discount, int places);

}  // namespace model::internal
