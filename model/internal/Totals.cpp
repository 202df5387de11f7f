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

// n / 10^exponent rounded half away from zero to a whole number of units of `places` places, as raw
// ten-thousandths; empty beyond the currency range. Exact for any n: every rule below forms its
// product on the integers and rounds it here once.
std::optional<Currency> RoundRatio(__int128 n, int exponent, int places) {
  if (exponent < 0 || exponent > 18 || places < 0 || places > 4) return std::nullopt;
  const bool negative = n < 0;
  const __int128 magnitude = negative ? -n : n;
  __int128 divisor = 1;
  for (int i = 0; i < exponent; ++i) divisor *= 10;
  __int128 rounded = magnitude / divisor;
  if (2 * (magnitude % divisor) >= divisor) ++rounded;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  const int64_t step = kPow10[4 - places];
  if (rounded > kMax / step) return std::nullopt;
  const auto raw = static_cast<int64_t>(rounded) * step;
  return Currency::FromRaw(negative ? -raw : raw);
}

// The places a rule rounds to, as a Currency holds them: more than its four are its four.
int CurrencyPlaces(int places) { return places > 4 ? 4 : places; }

}  // namespace

std::optional<Currency> TotalPrice(double quantity, Currency up, int up_places, int tp_places, bool percentage) {
  // The unit price rounded to its places, in ten-thousandths; wider than a Currency, for a price at
  // the end of the range may round beyond it.
  __int128 price = up.Raw();
  if (up_places >= 0 && up_places < 4) {
    const int64_t step = kPow10[4 - up_places];
    const __int128 magnitude = price < 0 ? -price : price;
    __int128 rounded = magnitude / step;
    if (2 * (magnitude % step) >= step) ++rounded;
    price = (price < 0 ? -rounded : rounded) * step;
  }
  // Exactly on the integers where the quantity is a decimal of few places (always, but for a value
  // no field holds): whole x price / 10^(places + 4 - tp places), the percentage's 2 more. The whole
  // is below 2^54 and the price below 2^64, so the product fits.
  if (tp_places >= 0) {
    if (const std::optional<Decimal> q = AsDecimal(quantity, 4)) {
      const int places = CurrencyPlaces(tp_places);
      const int exponent = q->places + (percentage ? 2 : 0) + 4 - places;
      return RoundRatio(q->whole * price, exponent, places);
    }
  }
  Extended factor = quantity;
  if (percentage) factor /= 100;
  return TryRoundCurrToDecs(tp_places, factor * (static_cast<Extended>(price) / 10000));
}

std::optional<Currency> LessPercent(Currency amount, double percent, int places) {
  if (places >= 0) {
    if (const std::optional<Decimal> p = AsDecimal(percent, 4)) {
      // amount x (10^(p places + 2) - whole) / 10^(p places + 2): a factor below 2^54, an amount
      // below 2^63.
      const int to = CurrencyPlaces(places);
      const int64_t hundred = kPow10[p->places + 2];
      return RoundRatio(static_cast<__int128>(amount.Raw()) * (hundred - p->whole), 4 + p->places + 2 - to, to);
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
  if (places >= 0) {
    if (const std::optional<Decimal> r = AsDecimal(rate, 4)) {
      // net x whole / 10^(rate places + 2), in ten-thousandths, to `places`
      const int to = CurrencyPlaces(places);
      return RoundRatio(static_cast<__int128>(net.Raw()) * r->whole, r->places + 2 + 4 - to, to);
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
