/*
 * Does the checked arithmetic on raw ten-thousandths. Sums, differences and whole-number multiples
 * rely on the compiler's overflow builtins, while products and quotients of two amounts widen to
 * 128 bits first and are rounded once. Floats pass a range test before they become an integer.
 */
#include "foundation/Currency.h"

#include <cmath>
#include <limits>

#include "foundation/Exceptions.h"
#include "foundation/internal/CurrencyRounding.h"

namespace {

using foundation::internal::RoundQuotient;
using foundation::internal::Ties;

[[noreturn]] void ThrowOverflow() { foundation::internal::ThrowCurrencyOverflow(); }

}  // namespace

bool IsInCurrencyRange(Extended x) {
  if (!std::isfinite(x)) return false;
  constexpr Extended kLimit =
      static_cast<Extended>(std::numeric_limits<int64_t>::max());  // 2^63 - 1 is exact in 64 bits
  // The limits are symmetric, so -2^63 is refused here although FromRaw can hold it.
  const Extended scaled = x * Currency::kScale;
  return scaled >= -kLimit && scaled <= kLimit;
}

std::optional<Currency> Currency::TryFromExtended(Extended value) {
  if (!IsInCurrencyRange(value)) return std::nullopt;
  // 1.23456 scales to 12345.6 and is stored as 12346, that is 1.2346.
  const Extended scaled = foundation::internal::NearestEven(value * kScale);  // default mode: to nearest, ties to even
  if (scaled > static_cast<Extended>(std::numeric_limits<int64_t>::max()) ||
      scaled < static_cast<Extended>(std::numeric_limits<int64_t>::min()))
    return std::nullopt;
  return FromRaw(foundation::internal::WholeToInt64(scaled));
}

Currency Currency::FromExtended(Extended value) {
  const std::optional<Currency> c = TryFromExtended(value);
  if (!c) ThrowOverflow();
  return *c;
}

Currency Currency::FromInt(int64_t whole_units) {
  int64_t raw = 0;
  // 922337203685477 is the largest whole amount that still fits after scaling.
  if (__builtin_mul_overflow(whole_units, kScale, &raw)) ThrowOverflow();
  return FromRaw(raw);
}

Currency Currency::operator-() const {
  // The lowest raw value has no positive counterpart in 64 bits.
  if (raw_ == std::numeric_limits<int64_t>::min()) ThrowOverflow();
  return FromRaw(-raw_);
}

// The sum goes to a local first: an overflow leaves the operand as it was.
Currency& Currency::operator+=(Currency other) {
  int64_t sum = 0;
  if (__builtin_add_overflow(raw_, other.raw_, &sum)) ThrowOverflow();
  raw_ = sum;
  return *this;
}

Currency& Currency::operator-=(Currency other) {
  int64_t difference = 0;
  if (__builtin_sub_overflow(raw_, other.raw_, &difference)) ThrowOverflow();
  raw_ = difference;
  return *this;
}

Currency operator*(Currency a, Currency b) {
  // The raw product carries the scale twice, so one is divided out: 0.0001 * 0.5 gives 5000 /
  // 10000, a tie that goes to 0.
  return Currency::FromRaw(RoundQuotient(static_cast<__int128>(a.raw_) * b.raw_, Currency::kScale, Ties::kToEven));
}

Currency operator/(Currency a, Currency b) {
  // Scaling the dividend first keeps four places: 1 / 3 becomes 100000000 / 30000, stored as 3333.
  return Currency::FromRaw(RoundQuotient(static_cast<__int128>(a.raw_) * Currency::kScale, b.raw_, Ties::kToEven));
}

Currency operator*(Currency a, int64_t factor) {
  int64_t raw = 0;
  if (__builtin_mul_overflow(a.raw_, factor, &raw)) ThrowOverflow();
  return Currency::FromRaw(raw);
}
