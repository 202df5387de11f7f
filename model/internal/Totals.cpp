#include "model/internal/Totals.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "foundation/Utils.MathFct.h"
#include "model/RUZU.DB.Types.BQ.h"

namespace model::internal {

namespace {

constexpr int64_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// The decimal a double stands for: `x` lies within four units of its last bit of whole / 10^places
// for the fewest places up to `max_places`. Quantities, percentages and discounts arrive rounded to
// their places, so they pass; anything else does not.
struct Decimal {
  int64_t whole = 0;
  int places = 0;
};
std::optional<Decimal> AsDecimal(double x, int max_places) {
  if (!(std::fabs(x) < 1e12)) return std::nullopt;  // also not finite
  for (int places = 0; places <= max_places; ++places) {
    const double scaled = x * static_cast<double>(kPow10[places]);
    const auto whole = static_cast<int64_t>(scaled + std::copysign(0.5, scaled));
    if (std::fabs(scaled - static_cast<double>(whole)) <= 4 * 0x1p-53 * std::fabs(scaled))
      return Decimal{whole, places};
  }
  return std::nullopt;
}

// n / 10^exponent rounded half away from zero to a whole number, as raw ten-thousandths of
// `places` places; empty when the rounded value reaches 10^7 in either direction.
//
// This is the long-double rounding (RoundCurrToDecs with its 1e-8 allowance for a half) done exactly,
// and it gives the same amount wherever it answers: the long-double product of the same rounded
// inputs lies within 6e-16 of the exact one relative to it, so below 10^7 it is off by less than
// 1e-8; an exact fraction is a multiple of 10^-exponent >= 1e-7, so a half stays a half (taken by the
// allowance) and anything else stays more than 1e-8 away from one.
std::optional<Currency> RoundExact(__int128 n, int exponent, int places) {
  if (exponent < 0 || exponent > 7) return std::nullopt;
  const bool negative = n < 0;
  const __int128 magnitude = negative ? -n : n;
  const int64_t divisor = kPow10[exponent];
  if (magnitude >= static_cast<__int128>(10000000) * divisor) return std::nullopt;
  // Below 10^14 now: a 64-bit division does.
  const auto small = static_cast<int64_t>(magnitude);
  int64_t rounded = small / divisor;
  if (2 * (small % divisor) >= divisor) ++rounded;
  const int64_t raw = rounded * kPow10[4 - places];
  return Currency::FromRaw(negative ? -raw : raw);
}

// n / 10^exponent rounded half away from zero to a whole number, as raw ten-thousandths of `places`
// places, for any magnitude; empty beyond the currency range.
std::optional<Currency> RoundRatio(__int128 n, int exponent, int places) {
  if (exponent < 0 || exponent > 18) return std::nullopt;
  const bool negative = n < 0;
  const __int128 magnitude = negative ? -n : n;
  __int128 divisor = 1;
  for (int i = 0; i < exponent; ++i) divisor *= 10;
  __int128 rounded = magnitude / divisor;
  if (2 * (magnitude % divisor) >= divisor) ++rounded;
  const __int128 raw = rounded * kPow10[4 - places];
  if (raw > std::numeric_limits<int64_t>::max()) return std::nullopt;
  return Currency::FromRaw(static_cast<int64_t>(negative ? -raw : raw));
}

}  // namespace

std::optional<Currency> TotalPrice(double quantity, Currency up, int up_places, int tp_places, bool percentage) {
  const Currency price = RoundCurrencyDecs(up_places, up);
  // Exactly on the integers where the inputs are decimals of few places (the usual case).
  if (tp_places >= 0 && tp_places <= 4) {
    if (const std::optional<Decimal> q = AsDecimal(quantity, 4)) {
      const int exponent = q->places + (percentage ? 2 : 0) + 4 - tp_places;
      if (std::optional<Currency> exact =
              RoundExact(static_cast<__int128>(q->whole) * price.Raw(), exponent, tp_places))
        return exact;
    }
  }
  Extended factor = quantity;
  if (percentage) factor /= 100;
  return TryRoundCurrToDecs(tp_places, factor * price.ToExtended());
}

std::optional<Currency> LessPercent(Currency amount, double percent, int places) {
  if (places >= 0 && places <= 4 && std::fabs(percent) <= 100) {
    if (const std::optional<Decimal> p = AsDecimal(percent, 4)) {
      // amount x (10^(places + 2) - whole) / 10^(places + 2) of the percentage's places
      const int64_t hundred = kPow10[p->places + 2];
      const int exponent = 4 + p->places + 2 - places;
      // The amount itself must stay below 10^7 at `places`: the error of the long-double factor
      // scales with it, not with the result.
      const __int128 scaled_amount = static_cast<__int128>(amount.Raw()) * kPow10[places];
      const __int128 limit = static_cast<__int128>(10000000) * 10000;
      if (scaled_amount < limit && scaled_amount > -limit) {
        if (std::optional<Currency> exact =
                RoundExact(static_cast<__int128>(amount.Raw()) * (hundred - p->whole), exponent, places))
          return exact;
      }
    }
  }
  return TryRoundCurrToDecs(places, amount.ToExtended() * (1 - static_cast<Extended>(percent) / 100));
}

// A markup item's total price is the same product: the percentage of an amount kept to the
// ten-thousandths, which rounding to four places leaves as it is.
std::optional<Currency> PercentOf(Currency amount, double percent, int places) {
  return TotalPrice(percent, amount, 4, places, true);
}

std::optional<Currency> DiscountedTP(Currency tp, std::optional<double> percent, int places) {
  if (!percent || *percent == 0) return tp;
  return LessPercent(tp, *percent, places);
}

std::optional<Currency> MarkupShare(double counted, Currency up, int up_places, int tp_places,
                                    std::optional<double> discount) {
  const std::optional<Currency> tp = TotalPrice(counted, up, up_places, tp_places, false);
  if (!tp) return std::nullopt;
  return DiscountedTP(*tp, discount, tp_places);
}

std::optional<Currency> VatOf(Currency net, double rate, int places) {
  if (places >= 0 && places <= 4) {
    if (const std::optional<Decimal> r = AsDecimal(rate, 4)) {
      // net x whole / 10^(rate places + 2), in ten-thousandths, to `places`
      return RoundRatio(static_cast<__int128>(net.Raw()) * r->whole, r->places + 2 + 4 - places, places);
    }
  }
  return TryRoundCurrToDecs(places, net.ToExtended() * static_cast<Extended>(rate) / 100);
}

std::optional<Currency> GrossOf(Currency net, double rate, int places) {
  const std::optional<Currency> vat = VatOf(net, rate, places);
  if (!vat) return std::nullopt;
  const __int128 sum = static_cast<__int128>(net.Raw()) + vat->Raw();
  if (sum > std::numeric_limits<int64_t>::max() || sum < std::numeric_limits<int64_t>::min()) return std::nullopt;
  return Currency::FromRaw(static_cast<int64_t>(sum));
}

std::optional<Currency> DiscountedTotal(TDiscountKind kind, std::optional<Currency> cleared,
                                        std::optional<double> discount, int places) {
  switch (kind) {
    case dkAbsolute:
      if (!cleared && !discount) return std::nullopt;
      return cleared.value_or(Currency()) - (discount ? Currency::FromDouble(*discount) : Currency());
    case dkLumpSum:
      if (!discount) return cleared;
      return Currency::FromDouble(*discount);
    case dkPercent:
    default:
      if (!cleared) return std::nullopt;
      return LessPercent(*cleared, discount.value_or(0), places);
  }
}

}  // namespace model::internal
