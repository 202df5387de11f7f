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

// x, a whole number inside int64, as int64. A plain cast would switch the x87 unit to truncation
// and back around its store, which stalls the pipeline; a whole number converts exactly in any
// rounding mode, so the store in the current mode gives the same value.
[[nodiscard]] inline int64_t WholeToInt64(long double x) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  int64_t r;
  __asm__("fistpll %0" : "=m"(r) : "t"(x) : "st");
  return r;
#else
  return static_cast<int64_t>(x);
#endif
}

// x cut to its whole part (towards zero), as std::trunc, without switching the rounding mode: the
// nearest whole number, one step back towards zero where it lies beyond x. Right in every rounding
// mode, since any of them lands on one of the two whole numbers around x.
[[nodiscard]] inline long double TruncWhole(long double x) {
  const long double r = NearestEven(x);
  if (x >= 0) return r > x ? r - 1 : r;
  return r < x ? r + 1 : r;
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
