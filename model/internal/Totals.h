// The rounding rules of total prices and discounted totals, on plain values: the calculation views
// and the bids gather their inputs (read rounded) and leave a field null when a rule answers nothing.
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
