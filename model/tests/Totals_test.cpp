// The rounding rules of total prices and discounted totals: the exact integer path must give the
// cent the long-double rounding gives, ties and amounts near its limits included.
#include "model/internal/Totals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "foundation/Utils.MathFct.h"
#include "model/RUZU.DB.Types.BQ.h"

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
  // Magnitudes from cents to beyond the exact path's limit of 10^7 at the result's places.
  const int64_t kPriceLimits[] = {100, 100000, 10000000, 1000000000, 100000000000};
  for (int i = 0; i < 200000; ++i) {
    SCOPED_TRACE(i);
    const int q_places = static_cast<int>(pick(0, 4));
    double quantity = Decimal(pick(-2000000, 2000000), q_places);
    if (i % 50 == 0) quantity *= 1 + 1e-12;  // not a decimal of few places: the long-double path
    const Currency up = Currency::FromRaw(pick(-1, 1) * pick(0, kPriceLimits[i % 5]));
    const int up_places = static_cast<int>(pick(0, 4));
    const int tp_places = static_cast<int>(pick(0, 4));
    const bool percentage = i % 3 == 0;
    ASSERT_EQ(TotalPrice(quantity, up, up_places, tp_places, percentage),
              SlowTotalPrice(quantity, up, up_places, tp_places, percentage))
        << quantity << " x " << up.Raw() << " places " << up_places << "/" << tp_places;

    const int p_places = static_cast<int>(pick(0, 3));
    const int64_t p_scale = static_cast<int64_t>(std::pow(10, p_places));
    const double percent = i % 7 == 0 ? 0 : Decimal(pick(-150 * p_scale, 150 * p_scale), p_places);
    const Currency amount = Currency::FromRaw(pick(-1, 1) * pick(0, kPriceLimits[(i / 5) % 5] * 10));
    ASSERT_EQ(LessPercent(amount, percent, tp_places), SlowLessPercent(amount, percent, tp_places))
        << amount.Raw() << " less " << percent << " % places " << tp_places;
    // A percentage discount's amount as the discount record rounds it.
    ASSERT_EQ(PercentOf(amount, percent, tp_places),
              TryRoundCurrToDecs(tp_places, static_cast<Extended>(percent) / 100 * amount.ToExtended()))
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

}  // namespace
