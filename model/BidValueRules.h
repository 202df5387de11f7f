// What a bid's discount and VAT rate may be: the one rule that every way a value enters a bid takes,
// typed into the window, read from a tender or a bid file, given in a prices file, and that every
// writer checks before it writes a bid. A value outside it is no value a bid can mean: a percentage
// discount below 0 or above 100 (a negative total after it, or more than the price), a VAT rate below 0
// or of 100 % and more (a gross below the net, or at twice the net and beyond), an amount taken off a
// section that is more than its total, a lump sum below 0.
#pragma once

#include "foundation/Currency.h"
#include "model/RUZU.DB.Types.BQ.h"

// Whether `percent` is a percentage discount a bid can mean: 0 to 100, both included.
[[nodiscard]] constexpr bool IsDiscountPercentMeant(double percent) { return percent >= 0 && percent <= 100; }

// Whether `rate` is a VAT rate in percent a bid can mean: 0 up to, not including, 100.
[[nodiscard]] constexpr bool IsVATRateMeant(double rate) { return rate >= 0 && rate < 100; }

// Whether a discount amount of `kind` (dkAbsolute or dkLumpSum) leaves a total of `before` below 0:
// an amount taken off that is more than the total, or a lump sum below 0. False for dkPercent, whose
// rule is IsDiscountPercentMeant.
[[nodiscard]] bool DiscountMakesTotalNegative(TDiscountKind kind, Currency amount, Currency before);
