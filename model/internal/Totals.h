// The rounding rules of total prices and discounted totals, on plain values: the calculation views
// gather their inputs (read rounded) and leave a field null when a rule answers nothing.
#pragma once

#include <optional>

#include "foundation/Currency.h"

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

}  // namespace model::internal
