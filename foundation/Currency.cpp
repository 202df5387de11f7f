#include "foundation/Currency.h"

#include <cmath>
#include <limits>

#include "foundation/Exceptions.h"

namespace {

[[noreturn]] void ThrowOverflow() { throw EOverflow(QStringLiteral("Überlauf bei Währungsberechnung")); }

// Rounds a 128-bit quotient n / d to nearest, ties to even, and checks the 64-bit range.
int64_t DivRoundEven(__int128 n, __int128 d) {
  if (d == 0) throw EZeroDivide(QStringLiteral("Division durch Null"));
  if (d < 0) {
    n = -n;
    d = -d;
  }
  __int128 q = n / d;
  __int128 r = n % d;
  const __int128 twice = (r < 0 ? -r : r) * 2;
  if (twice > d || (twice == d && (q % 2 != 0))) q += (n < 0) ? -1 : 1;
  if (q > std::numeric_limits<int64_t>::max() || q < std::numeric_limits<int64_t>::min()) ThrowOverflow();
  return static_cast<int64_t>(q);
}

}  // namespace

bool IsInCurrencyRange(Extended x) {
  if (!std::isfinite(x)) return false;
  constexpr Extended kLimit =
      static_cast<Extended>(std::numeric_limits<int64_t>::max());  // 2^63 - 1 is exact in 64 bits
  const Extended scaled = x * Currency::kScale;
  return scaled >= -kLimit && scaled <= kLimit;
}

std::optional<Currency> Currency::TryFromExtended(Extended value) {
  if (!IsInCurrencyRange(value)) return std::nullopt;
  const Extended scaled = std::nearbyint(value * kScale);  // default mode: to nearest, ties to even
  if (scaled > static_cast<Extended>(std::numeric_limits<int64_t>::max()) ||
      scaled < static_cast<Extended>(std::numeric_limits<int64_t>::min()))
    return std::nullopt;
  return FromRaw(static_cast<int64_t>(scaled));
}

Currency Currency::FromExtended(Extended value) {
  const std::optional<Currency> c = TryFromExtended(value);
  if (!c) ThrowOverflow();
  return *c;
}

Currency Currency::FromInt(int64_t whole_units) {
  int64_t raw = 0;
  if (__builtin_mul_overflow(whole_units, kScale, &raw)) ThrowOverflow();
  return FromRaw(raw);
}

Currency Currency::operator-() const {
  if (raw_ == std::numeric_limits<int64_t>::min()) ThrowOverflow();
  return FromRaw(-raw_);
}

Currency& Currency::operator+=(Currency other) {
  if (__builtin_add_overflow(raw_, other.raw_, &raw_)) ThrowOverflow();
  return *this;
}

Currency& Currency::operator-=(Currency other) {
  if (__builtin_sub_overflow(raw_, other.raw_, &raw_)) ThrowOverflow();
  return *this;
}

Currency operator*(Currency a, Currency b) {
  return Currency::FromRaw(DivRoundEven(static_cast<__int128>(a.raw_) * b.raw_, Currency::kScale));
}

Currency operator/(Currency a, Currency b) {
  return Currency::FromRaw(DivRoundEven(static_cast<__int128>(a.raw_) * Currency::kScale, b.raw_));
}

Currency operator*(Currency a, int64_t factor) {
  int64_t raw = 0;
  if (__builtin_mul_overflow(a.raw_, factor, &raw)) ThrowOverflow();
  return Currency::FromRaw(raw);
}
