// Commercial rounding: halves round away from zero, and a scaled fraction from 0.5 - 1e-8 upwards
// counts as a half, so values that float arithmetic left just below a half still round up.
// Digits outside -20..20 are clamped; negative digits round to tens, hundreds and so on.
#pragma once

#include <optional>

#include "foundation/Currency.h"
#include "foundation/Extended.h"

// Integer part of x plus one when the fraction plus 1e-8 is at least 0.5. Requires x >= 0.
// Not-finite values come back unchanged.
[[nodiscard]] Extended RoundHalfUp(Extended x);
// x rounded half away from zero to `digits` places. Not-finite values come back unchanged.
[[nodiscard]] Extended RoundToDecs(int digits, Extended x);
// c rounded half away from zero to `digits` places, exactly on the ten-thousandths.
// Raises EOverflow when the rounded amount leaves the currency range (possible only for negative
// digits near the ends of the range).
[[nodiscard]] Currency RoundCurrencyDecs(int digits, Currency c);
// x rounded by RoundToDecs and converted to currency. Raises EOverflow when x is not finite or the
// result lies outside the currency range; TryRoundCurrToDecs returns nothing instead.
[[nodiscard]] Currency RoundCurrToDecs(int digits, Extended x);
[[nodiscard]] std::optional<Currency> TryRoundCurrToDecs(int digits, Extended x);
// RoundCurrToDecs with the currency decimals of ProgramFormatSettings().
[[nodiscard]] Currency RoundToCurrencyDecs(Extended x);
// True when x is finite and within the range of a double (either sign, denormals included).
[[nodiscard]] bool IsValidFloat(Extended x);
// IsInCurrencyRange(x) (foundation/Currency.h): x finite and -(2^63 - 1) <= x * 10000 <= 2^63 - 1.
