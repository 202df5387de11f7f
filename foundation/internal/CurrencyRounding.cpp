#include "foundation/internal/CurrencyRounding.h"

#include <algorithm>
#include <limits>

#include <QString>

#include "foundation/Exceptions.h"

namespace foundation::internal {

namespace {

constexpr int kMaxDigits = 20;

// The whole quotient of n / d (d > 0) rounded by `ties`; no range check.
__int128 RoundedQuotient(__int128 n, __int128 d, Ties ties) {
  __int128 q = n / d;
  const __int128 r = n % d;
  const __int128 twice = (r < 0 ? -r : r) * 2;
  const bool up = ties == Ties::kToEven ? (twice > d || (twice == d && q % 2 != 0)) : twice >= d;
  if (up) q += n < 0 ? -1 : 1;
  return q;
}

// raw rounded to a multiple of kStep by `ties`, in 64 bits: the caller keeps raw far enough from
// the ends of the range that neither the rounding nor the product can leave it.
template <int64_t kStep>
int64_t RoundToStep64(int64_t raw, Ties ties) {
  int64_t q = raw / kStep;
  const int64_t r = raw % kStep;
  const int64_t twice = (r < 0 ? -r : r) * 2;
  const bool up = ties == Ties::kToEven ? (twice > kStep || (twice == kStep && q % 2 != 0)) : twice >= kStep;
  if (up) q += raw < 0 ? -1 : 1;
  return q * kStep;
}

int64_t CheckedInt64(__int128 value) {
  if (value > std::numeric_limits<int64_t>::max() || value < std::numeric_limits<int64_t>::min())
    ThrowCurrencyOverflow();
  return static_cast<int64_t>(value);
}

}  // namespace

void ThrowCurrencyOverflow() { throw EOverflow(QStringLiteral("Überlauf bei Währungsberechnung")); }

int64_t RoundQuotient(__int128 n, __int128 d, Ties ties) {
  if (d == 0) throw EZeroDivide(QStringLiteral("Division durch Null"));
  if (d < 0) {
    n = -n;
    d = -d;
  }
  return CheckedInt64(RoundedQuotient(n, d, ties));
}

int64_t RoundToPlaces(int64_t raw, int digits, Ties ties) {
  digits = std::clamp(digits, -kMaxDigits, kMaxDigits);
  if (digits >= 4) return raw;
  // The usual places of amounts, with constant steps: the same quotient in 64 bits.
  constexpr int64_t kSafe = int64_t{1} << 62;
  if (digits >= 0 && raw > -kSafe && raw < kSafe) {
    switch (digits) {
      case 0:
        return RoundToStep64<10000>(raw, ties);
      case 1:
        return RoundToStep64<1000>(raw, ties);
      case 2:
        return RoundToStep64<100>(raw, ties);
      default:
        return RoundToStep64<10>(raw, ties);
    }
  }
  __int128 step = 1;  // at most 10^24
  for (int i = digits; i < 4; ++i) step *= 10;
  return CheckedInt64(RoundedQuotient(raw, step, ties) * step);
}

}  // namespace foundation::internal
