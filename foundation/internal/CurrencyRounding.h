// Exact rounding on the ten-thousandths of currency amounts, shared by the checked arithmetic of
// `Currency` and by the two rounding families of amounts (ties to even, halves away from zero).
// Every result passes one range check: outside int64 it raises EOverflow, never wraps.
#pragma once

#include <cmath>
#include <cstdint>

namespace foundation::internal {

// x rounded to a whole number in the current rounding mode (to nearest, ties to even, unless a
// caller changed it): what std::nearbyint answers. On x86-64 one x87 instruction does it, where the
// library call saves and restores the floating-point environment around the same instruction;
// amounts are rounded this way for every total.
[[nodiscard]] inline long double NearestEven(long double x) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  long double r;
  __asm__("frndint" : "=t"(r) : "0"(x));
  return r;
#else
  return std::nearbyint(x);
#endif
}

enum class Ties : uint8_t { kToEven, kAwayFromZero };

// "Überlauf bei Währungsberechnung".
[[noreturn]] void ThrowCurrencyOverflow();

// n / d rounded to a whole number by `ties`. Raises EZeroDivide for d == 0 and EOverflow when the
// result lies outside int64.
[[nodiscard]] int64_t RoundQuotient(__int128 n, __int128 d, Ties ties);

// raw rounded to `digits` places of the ten-thousandths, that is to a multiple of 10^(4 - digits);
// digits are clamped to -20..20 and 4 or more return raw. Raises EOverflow when the rounded amount
// lies outside int64 (possible only for negative digits near the ends of the range).
[[nodiscard]] int64_t RoundToPlaces(int64_t raw, int digits, Ties ties);

}  // namespace foundation::internal
