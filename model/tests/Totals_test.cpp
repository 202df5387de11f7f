// The rounding rules of total prices and discounted totals: the exact integer path must give the
// cent the long-double rounding gives, ties and amounts near its limits included.
#include "model/internal/Totals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "foundation/Currency.h"
#include "foundation/Utils.MathFct.h"
#include "model/RUZU.DB.Types.BQ.h"

namespace totals_test {

// A decimal reference on digit strings, written for the obvious rather than the fast: the product of
// two integers by schoolbook multiplication, a decimal point set `fraction` digits from the right,
// rounding half away from zero by the first digit cut off (the value is exact, so 5 or more is at
// least a half). Shares nothing with the integer arithmetic of the rules.
std::string DigitsOf(uint64_t n) { return std::to_string(n); }

std::string Multiply(const std::string& a, const std::string& b) {
  std::string digits(a.size() + b.size(), 0);
  for (size_t i = a.size(); i-- > 0;) {
    int carry = 0;
    for (size_t j = b.size(); j-- > 0;) {
      const int sum = digits[i + j + 1] + (a[i] - '0') * (b[j] - '0') + carry;
      digits[i + j + 1] = static_cast<char>(sum % 10);
      carry = sum / 10;
    }
    digits[i] = static_cast<char>(digits[i] + carry);
  }
  for (char& d : digits) d = static_cast<char>(d + '0');
  const size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? "0" : digits.substr(first);
}

std::string Increment(std::string digits) {
  size_t i = digits.size();
  while (i-- > 0) {
    if (digits[i] != '9') {
      ++digits[i];
      return digits;
    }
    digits[i] = '0';
  }
  return "1" + digits;
}

// a x b / 10^fraction rounded to whole units (`fraction` may be negative), with the product's sign.
struct Rounded {
  bool negative = false;
  std::string units;
};
Rounded RoundProduct(int64_t a, int64_t b, int fraction) {
  const auto magnitude = [](int64_t v) {
    return v < 0 ? static_cast<uint64_t>(0) - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  };
  std::string product = Multiply(DigitsOf(magnitude(a)), DigitsOf(magnitude(b)));
  if (fraction < 0) {
    if (product != "0") product.append(-fraction, '0');
    fraction = 0;
  }
  if (static_cast<int>(product.size()) <= fraction) product.insert(0, fraction + 1 - product.size(), '0');
  std::string units = product.substr(0, product.size() - fraction);
  if (fraction > 0 && product[product.size() - fraction] >= '5') units = Increment(units);
  const bool zero = units.find_first_not_of('0') == std::string::npos;
  return {!zero && (a < 0) != (b < 0), units};
}

// Units of `places` places as a currency amount; empty beyond the currency range.
std::optional<Currency> AsCurrency(const Rounded& r, int places) {
  std::string raw = r.units + std::string(4 - places, '0');
  raw.erase(0, std::min(raw.find_first_not_of('0'), raw.size() - 1));
  const std::string max = std::to_string(std::numeric_limits<int64_t>::max());
  if (raw.size() > max.size() || (raw.size() == max.size() && raw > max)) return std::nullopt;
  const int64_t value = std::stoll(raw);
  return Currency::FromRaw(r.negative ? -value : value);
}

// A decimal value: whole / 10^places.
struct Dec {
  int64_t whole;
  int places;
};
int64_t Pow10(int n) { return n == 0 ? 1 : 10 * Pow10(n - 1); }

// The unit price rounded to its places, as units of them.
int64_t PriceUnits(Currency up, int up_places) {
  const Rounded r = RoundProduct(up.Raw(), 1, 4 - up_places);
  const int64_t units = std::stoll(r.units);
  return r.negative ? -units : units;
}
std::optional<Currency> RefTotalPrice(Dec q, Currency up, int up_places, int tp_places, bool percentage) {
  return AsCurrency(
      RoundProduct(q.whole, PriceUnits(up, up_places), q.places + up_places + (percentage ? 2 : 0) - tp_places),
      tp_places);
}
// amount x (100 - percent) / 100
std::optional<Currency> RefLessPercent(Currency amount, Dec percent, int places) {
  return AsCurrency(
      RoundProduct(amount.Raw(), 100 * Pow10(percent.places) - percent.whole, 4 + percent.places + 2 - places), places);
}
std::optional<Currency> RefVat(Currency net, Dec rate, int places) {
  return AsCurrency(RoundProduct(net.Raw(), rate.whole, 4 + rate.places + 2 - places), places);
}

}  // namespace totals_test

namespace {

using model::internal::DiscountedTotal;
using model::internal::DiscountedTP;
using model::internal::GrossOf;
using model::internal::LessPercent;
using model::internal::MarkupShare;
using model::internal::PercentOf;
using model::internal::TotalPrice;
using model::internal::VatOf;

// The rules as written first, in long double throughout: the oracle.
std::optional<Currency> SlowTotalPrice(double quantity, Currency up, int up_places, int tp_places, bool percentage) {
  const Currency price = RoundCurrencyDecs(up_places, up);
  Extended factor = quantity;
  if (percentage) factor /= 100;
  return TryRoundCurrToDecs(tp_places, factor * price.ToExtended());
}

std::optional<Currency> SlowLessPercent(Currency amount, double percent, int places) {
  return TryRoundCurrToDecs(places, amount.ToExtended() * (1 - static_cast<Extended>(percent) / 100));
}

// A value with `places` places as the program holds it: rounded by the float rounding function.
double Decimal(int64_t whole, int places) {
  return static_cast<double>(RoundToDecs(places, static_cast<Extended>(whole) / std::pow(10.0L, places)));
}

TEST(Totals, PinnedAmounts) {
  struct Case {
    double quantity;
    int64_t up_raw;
    bool percentage;
    int64_t tp_raw;
  };
  const Case cases[] = {
      {3.33, 100100, false, 333300},  // 3.33 x 10.01 = 33.3333
      {8, 1300, false, 10400},        // 8 x 0.13 (the UP rounded first)
      {-0.5, 2500, false, -1300},     // -0.125: the half away from zero
      {0.5, 100, false, 100},         // 0.005 -> 0.01
      {0.5, 300, false, 200},         // 0.015 -> 0.02
      {5, 2325000, true, 116300},     // 5 % of 232.50 = 11.625 -> 11.63
      {2.5, 0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.quantity << " x " << c.up_raw);
    const std::optional<Currency> tp = TotalPrice(c.quantity, Currency::FromRaw(c.up_raw), 2, 2, c.percentage);
    ASSERT_TRUE(tp);
    EXPECT_EQ(tp->Raw(), c.tp_raw);
  }
  EXPECT_EQ(LessPercent(Currency::FromRaw(333300), 2.5, 2), Currency::FromRaw(325000));  // 32.49675
  EXPECT_EQ(LessPercent(Currency::FromRaw(1000000), 3, 2), Currency::FromRaw(970000));   // 100 less 3 %
  EXPECT_EQ(LessPercent(Currency::FromRaw(-10500), 50, 2), Currency::FromRaw(-5300));    // -0.525
  EXPECT_FALSE(TotalPrice(std::nan(""), Currency::FromRaw(100), 2, 2, false));
  EXPECT_FALSE(TotalPrice(1e300, Currency::FromRaw(100), 2, 2, false));
  EXPECT_FALSE(LessPercent(Currency::FromRaw(100), std::numeric_limits<double>::infinity(), 2));
}

TEST(Totals, ExactPathMatchesLongDoubleRounding) {
  std::mt19937_64 random(20261215);
  const auto pick = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(random); };
  // Long double gives the exact cent where an amount stays below 10^7 units of its places; beyond, its
  // error can pass a half, and the decimal reference tells the cent.
  const auto small = [](const std::optional<Currency>& slow, int places) {
    return slow && (slow->Raw() < 0 ? -slow->Raw() : slow->Raw()) / totals_test::Pow10(4 - places) < 10000000;
  };
  // Magnitudes from cents to beyond the exact path's limit of 10^7 at the result's places.
  const int64_t kPriceLimits[] = {100, 100000, 10000000, 1000000000, 100000000000};
  for (int i = 0; i < 200000; ++i) {
    SCOPED_TRACE(i);
    const int q_places = static_cast<int>(pick(0, 4));
    const int64_t q_whole = pick(-2000000, 2000000);
    double quantity = Decimal(q_whole, q_places);
    if (i % 50 == 0) quantity *= 1 + 1e-12;  // not a decimal of few places: the long-double path
    const Currency up = Currency::FromRaw(pick(-1, 1) * pick(0, kPriceLimits[i % 5]));
    const int up_places = static_cast<int>(pick(0, 4));
    const int tp_places = static_cast<int>(pick(0, 4));
    const bool percentage = i % 3 == 0;
    const std::optional<Currency> slow_tp = SlowTotalPrice(quantity, up, up_places, tp_places, percentage);
    ASSERT_EQ(TotalPrice(quantity, up, up_places, tp_places, percentage),
              i % 50 == 0 || small(slow_tp, tp_places)
                  ? slow_tp
                  : totals_test::RefTotalPrice({q_whole, q_places}, up, up_places, tp_places, percentage))
        << quantity << " x " << up.Raw() << " places " << up_places << "/" << tp_places;

    const int p_places = static_cast<int>(pick(0, 3));
    const int64_t p_scale = static_cast<int64_t>(std::pow(10, p_places));
    const int64_t p_whole = i % 7 == 0 ? 0 : pick(-150 * p_scale, 150 * p_scale);
    const double percent = i % 7 == 0 ? 0 : Decimal(p_whole, p_places);
    const totals_test::Dec exact_percent{p_whole, p_places};
    const Currency amount = Currency::FromRaw(pick(-1, 1) * pick(0, kPriceLimits[(i / 5) % 5] * 10));
    const std::optional<Currency> slow_less = SlowLessPercent(amount, percent, tp_places);
    ASSERT_EQ(LessPercent(amount, percent, tp_places),
              small(slow_less, tp_places) ? slow_less : totals_test::RefLessPercent(amount, exact_percent, tp_places))
        << amount.Raw() << " less " << percent << " % places " << tp_places;
    // A percentage discount's amount as the discount record rounds it.
    const std::optional<Currency> slow_of =
        TryRoundCurrToDecs(tp_places, static_cast<Extended>(percent) / 100 * amount.ToExtended());
    ASSERT_EQ(
        PercentOf(amount, percent, tp_places),
        small(slow_of, tp_places) ? slow_of : totals_test::RefTotalPrice(exact_percent, amount, 4, tp_places, true))
        << percent << " % of " << amount.Raw() << " places " << tp_places;
  }
}

TEST(Totals, TiesRoundAwayFromZeroOnBothPaths) {
  // Every product that ends in a half at the total's places, both signs.
  for (int64_t cents = -3000; cents <= 3000; ++cents) {
    const Currency up = Currency::FromRaw(cents * 100 + 50);  // x.x5 with one more place than the total
    for (double quantity : {1.0, 3.0, 0.5, 1.5, 0.1}) {
      SCOPED_TRACE(testing::Message() << quantity << " x " << up.Raw());
      ASSERT_EQ(TotalPrice(quantity, up, 3, 2, false), SlowTotalPrice(quantity, up, 3, 2, false));
    }
    ASSERT_EQ(LessPercent(up, 0, 2), SlowLessPercent(up, 0, 2));
    ASSERT_EQ(LessPercent(up, 50, 2), SlowLessPercent(up, 50, 2));
  }
}

// The section discount of the tender's views and of a bid: what an empty total or discount gives.
TEST(Totals, DiscountedSectionTotal) {
  struct Case {
    TDiscountKind kind;
    std::optional<int64_t> cleared_raw;
    std::optional<double> discount;
    std::optional<int64_t> raw;
  };
  const Case cases[] = {
      {dkPercent, 1000000, 3, 970000},              // 100.00 less 3 %
      {dkPercent, 1000000, std::nullopt, 1000000},  // no discount
      {dkPercent, std::nullopt, 3, std::nullopt},   // nothing to discount
      {dkAbsolute, 1000000, 12.5, 875000},
      {dkAbsolute, std::nullopt, 12.5, -125000},  // an empty total counts as 0
      {dkAbsolute, 1000000, std::nullopt, 1000000},
      {dkAbsolute, std::nullopt, std::nullopt, std::nullopt},
      {dkLumpSum, 1000000, 90, 900000},  // the amount replaces the total
      {dkLumpSum, std::nullopt, 90, 900000},
      {dkLumpSum, 1000000, std::nullopt, 1000000},
      {dkLumpSum, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << ", total " << c.cleared_raw.value_or(-1));
    const std::optional<Currency> cleared =
        c.cleared_raw ? std::optional(Currency::FromRaw(*c.cleared_raw)) : std::nullopt;
    const std::optional<Currency> total = DiscountedTotal(c.kind, cleared, c.discount, 2);
    const std::optional<Currency> expected = c.raw ? std::optional(Currency::FromRaw(*c.raw)) : std::nullopt;
    EXPECT_EQ(total, expected);
  }
}

// A position's discounted total was formed as tp - round(d x tp) in the markup base and listing and
// as round(tp x (1 - d)) on its own line: a cent apart at every half cent. One rule now, the line's.
TEST(Totals, DiscountedPositionTotalIsTheLinesFigureEverywhere) {
  struct Case {
    int64_t tp_raw;
    std::optional<double> percent;
    int64_t raw;
  };
  const Case cases[] = {
      {1005000, 5, 954800},      // 100.50 x 0.95 = 95.475 -> 95.48 (100.50 - 5.03 would give 95.47)
      {2418100, 3, 2345600},     // 241.81 x 0.97 = 234.5557
      {1000000, 3.125, 968800},  // 100.00 x 0.96875 = 96.875 -> 96.88: a discount of three places
      {-1005000, 5, -954800},    // the half away from zero
      {1234500, std::nullopt, 1234500},
      {1234500, 0, 1234500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tp_raw << " less " << c.percent.value_or(-1));
    EXPECT_EQ(DiscountedTP(Currency::FromRaw(c.tp_raw), c.percent, 2), Currency::FromRaw(c.raw));
    // A markup base counts the whole quantity at the line's figure: 1 x the total as the unit price.
    EXPECT_EQ(MarkupShare(1, Currency::FromRaw(c.tp_raw), 2, 2, c.percent), Currency::FromRaw(c.raw));
  }
  // A part of the quantity: its total price first (the unit price rounded to its places), then the
  // discount.
  EXPECT_EQ(MarkupShare(5.5, Currency::FromRaw(123456), 3, 2, 5), Currency::FromRaw(645100));  // 67.90 -> 64.505
}

// The GAEB 2000 bid's gross was (1 + 19 / 100) x net in double: 2043149,67 on a net of 1.716.932,50
// where every window said 2.043.149,68. Gross is net + round(net x rate), exactly.
TEST(Totals, VatAndGrossExactToTheCent) {
  struct Case {
    int64_t net_raw;
    double rate;
    int places;
    int64_t vat_raw;
    int64_t gross_raw;
  };
  const Case cases[] = {
      {17169325000, 19, 2, 3262171800, 20431496800},           // 326.217,175 -> ,18
      {14210039681500, 19, 2, 2699907539500, 16909947221000},  // 1.421.003.968,15 at 19 %
      {10000000, 16.13, 2, 1613000, 11613000},                 // a rate of two places
      {10050000, 7, 2, 703500, 10753500},
      {31456540, 19, 3, 5976740, 37433280},     // a currency of three places: 597,6743 -> 597,674
      {-10050000, 19, 2, -1909500, -11959500},  // -190.95 exactly
      {50, 19, 2, 0, 50},                       // 0.0005 -> VAT 0.00
      {0, 19, 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.net_raw << " at " << c.rate);
    EXPECT_EQ(VatOf(Currency::FromRaw(c.net_raw), c.rate, c.places), Currency::FromRaw(c.vat_raw));
    EXPECT_EQ(GrossOf(Currency::FromRaw(c.net_raw), c.rate, c.places), Currency::FromRaw(c.gross_raw));
  }
  EXPECT_FALSE(GrossOf(Currency::FromRaw(std::numeric_limits<int64_t>::max() - 1), 19, 2));
}

// A percentage discount on an amount of 100,000 or more was taken in long double and could end a cent
// low: 7.257.554.525,25 less 10 % gave 6.531.799.072,72 (the exact figure ends in ,725). Every rule
// is exact now over the whole currency range: checked against a decimal reference on digit strings
// over random amounts from cents to the range's end.
TEST(Totals, ExactOverTheWholeMoneyRange) {
  using totals_test::Dec;
  EXPECT_EQ(LessPercent(Currency::FromRaw(72575545252500), 10, 2), Currency::FromRaw(65317990727300));
  EXPECT_EQ(LessPercent(Currency::FromRaw(72575545252500), 5, 2), Currency::FromRaw(68946767989900));
  EXPECT_EQ(DiscountedTP(Currency::FromRaw(72575545252500), 10.0, 2), Currency::FromRaw(65317990727300));

  std::mt19937_64 random(20261216);
  const auto pick = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(random); };
  // An amount of any size: ten-thousandths up to 10^0 .. 10^18, either sign, now and then the end of
  // the range itself.
  const auto amount = [&] {
    if (pick(0, 99) == 0)
      return Currency::FromRaw(pick(0, 1) ? std::numeric_limits<int64_t>::max() : -std::numeric_limits<int64_t>::max());
    const int64_t magnitude = pick(0, totals_test::Pow10(static_cast<int>(pick(0, 18))));
    return Currency::FromRaw(pick(0, 1) ? -magnitude : magnitude);
  };
  // A decimal of up to four places below `limit` in magnitude, as the program holds it.
  const auto decimal = [&](int64_t limit) {
    const int places = static_cast<int>(pick(0, 4));
    const int64_t whole = pick(-limit * totals_test::Pow10(places), limit * totals_test::Pow10(places));
    return std::pair{Dec{whole, places}, Decimal(whole, places)};
  };
  for (int i = 0; i < 100000; ++i) {
    SCOPED_TRACE(i);
    const int places = static_cast<int>(pick(0, 4));
    const Currency a = amount();
    const auto [percent, percent_value] = decimal(i % 2 ? 100 : 1000);
    ASSERT_EQ(LessPercent(a, percent_value, places), totals_test::RefLessPercent(a, percent, places))
        << a.Raw() << " less " << percent_value << " % to " << places;
    ASSERT_EQ(VatOf(a, percent_value, places), totals_test::RefVat(a, percent, places))
        << percent_value << " % of " << a.Raw() << " to " << places;
    ASSERT_EQ(PercentOf(a, percent_value, places), totals_test::RefTotalPrice(percent, a, 4, places, true))
        << percent_value << " % of " << a.Raw() << " to " << places;

    const auto [quantity, quantity_value] = decimal(totals_test::Pow10(static_cast<int>(pick(0, 8))));
    const int up_places = static_cast<int>(pick(0, 4));
    const bool percentage = i % 5 == 0;
    ASSERT_EQ(TotalPrice(quantity_value, a, up_places, places, percentage),
              totals_test::RefTotalPrice(quantity, a, up_places, places, percentage))
        << quantity_value << " x " << a.Raw() << " places " << up_places << "/" << places;
  }
}

}  // namespace
