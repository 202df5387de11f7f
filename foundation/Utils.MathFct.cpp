/*
 * Rounds floating-point and currency values to a number of decimal places and checks that results
 * fit their range. RoundToDecs takes the sign off, scales by a power of ten from a table, lets
 * RoundHalfUp make a whole number and scales back. The currency functions taking an Extended go
 * through it and then convert, while RoundCurrencyDecs stays on the raw ten-thousandths.
 */
#include "foundation/Utils.MathFct.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <QString>

#include "foundation/Exceptions.h"
#include "foundation/FormatSettings.h"
#include "foundation/internal/CurrencyRounding.h"

namespace {

constexpr int kMaxDigits = 20;

// Powers of ten and their reciprocals for -20..20 places, as 80-bit constants: rounding multiplies
// by the stored reciprocal instead of dividing.
struct PowerPair {
  Extended scale;
  Extended inverse;
};

// Entry i holds 10^(i - 20) and its reciprocal, so `digits` is found at digits + 20: 2 gives index
// 22 with 1e2 and 1e-2. A change of kMaxDigits needs a matching change of the rows.
constexpr std::array<PowerPair, 2 * kMaxDigits + 1> kPowers = {{
    {1e-20L, 1e20L}, {1e-19L, 1e19L}, {1e-18L, 1e18L}, {1e-17L, 1e17L}, {1e-16L, 1e16L}, {1e-15L, 1e15L},
    {1e-14L, 1e14L}, {1e-13L, 1e13L}, {1e-12L, 1e12L}, {1e-11L, 1e11L}, {1e-10L, 1e10L}, {1e-9L, 1e9L},
    {1e-8L, 1e8L},   {1e-7L, 1e7L},   {1e-6L, 1e6L},   {1e-5L, 1e5L},   {1e-4L, 1e4L},   {1e-3L, 1e3L},
    {1e-2L, 1e2L},   {1e-1L, 1e1L},   {1e0L, 1e0L},    {1e1L, 1e-1L},   {1e2L, 1e-2L},   {1e3L, 1e-3L},
    {1e4L, 1e-4L},   {1e5L, 1e-5L},   {1e6L, 1e-6L},   {1e7L, 1e-7L},   {1e8L, 1e-8L},   {1e9L, 1e-9L},
    {1e10L, 1e-10L}, {1e11L, 1e-11L}, {1e12L, 1e-12L}, {1e13L, 1e-13L}, {1e14L, 1e-14L}, {1e15L, 1e-15L},
    {1e16L, 1e-16L}, {1e17L, 1e-17L}, {1e18L, 1e-18L}, {1e19L, 1e-19L}, {1e20L, 1e-20L},
}};

[[noreturn]] void ThrowOverflow() { foundation::internal::ThrowCurrencyOverflow(); }

}  // namespace

Extended RoundHalfUp(Extended x) {
  if (!std::isfinite(x)) return x;
  const Extended whole = foundation::internal::TruncWhole(x);
  // 2.499999995 has a fraction of 0.499999995; with 1e-8 added it passes 0.5 and gives 3, while
  // 2.4999 stays 2.
  return (x - whole) + 1e-8L >= 0.5L ? whole + 1 : whole;
}

Extended RoundToDecs(int digits, Extended x) {
  if (!std::isfinite(x)) return x;
  digits = std::clamp(digits, -kMaxDigits, kMaxDigits);
  const bool negative = x < 0;
  // Working on the magnitude meets RoundHalfUp's x >= 0 and makes both signs round alike: -2.5 to
  // 0 places gives -3.
  const Extended magnitude = std::fabs(x);
  Extended r = 0;
  if (digits == 0) {
    r = RoundHalfUp(magnitude);
  } else {
    const PowerPair& p = kPowers[static_cast<size_t>(digits + kMaxDigits)];
    const Extended scaled = magnitude * p.scale;
    if (!std::isfinite(scaled)) return x;  // far too large to carry any of these places
    // 1234 with digits -2 becomes 12.34, then 12, then 1200.
    r = RoundHalfUp(scaled) * p.inverse;
  }
  return negative ? -r : r;
}

Currency RoundCurrencyDecs(int digits, Currency c) {
  using foundation::internal::Ties;
  return Currency::FromRaw(foundation::internal::RoundToPlaces(c.Raw(), digits, Ties::kAwayFromZero));
}

std::optional<Currency> TryRoundCurrToDecs(int digits, Extended x) {
  const Extended r = RoundToDecs(digits, x);
  // NaN and infinities pass through RoundToDecs unchanged and are turned away here, before the
  // conversion.
  if (!IsInCurrencyRange(r)) return std::nullopt;
  return Currency::TryFromExtended(r);
}

Currency RoundCurrToDecs(int digits, Extended x) {
  const std::optional<Currency> c = TryRoundCurrToDecs(digits, x);
  if (!c) ThrowOverflow();
  return *c;
}

Currency RoundToCurrencyDecs(Extended x) { return RoundCurrToDecs(ProgramFormatSettings().CurrencyDecimals, x); }

bool IsValidFloat(Extended x) {
  // An Extended can be finite and still exceed the largest double, so isfinite alone is not
  // enough.
  constexpr Extended kMax = std::numeric_limits<double>::max();
  return std::isfinite(x) && x >= -kMax && x <= kMax;
}
