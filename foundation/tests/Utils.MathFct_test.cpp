/*
 * Checks rounding to decimal places for floating-point and Currency values, plus the test whether
 * a value fits the double range. The floating-point functions count a value as a half when it
 * falls short by up to about 1e-8 after scaling, while RoundCurrencyDecs works on the exact raw
 * amount in ten-thousandths. Results outside the Currency range come back as an empty optional
 * from the Try form and as EOverflow from the throwing ones.
 */
#include "foundation/Utils.MathFct.h"

#include <cfenv>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "foundation/Exceptions.h"
#include "foundation/internal/CurrencyRounding.h"

namespace {

TEST(RoundToDecs, HalvesRoundAwayFromZeroWithTolerance) {
  struct Case {
    int digits;
    Extended value;
    Extended expected;
  };
  // The tolerance applies after shifting by the digits: 1.00499999995 with two digits becomes
  // 100.499999995, only 5e-9 short of the half, and rounds up to 101, that is 1.01. Negative
  // digits round in front of the point: 1250 with -2 becomes 12.5, then 13, then 1300.
  const Case cases[] = {
      {2, 2.345L, 2.35L},
      {2, -2.345L, -2.35L},
      {0, 0.5L, 1},
      {0, 2.5L, 3},
      {0, -2.5L, -3},
      {0, 0.49999999L, 1},  // within 1e-8 of a half
      {0, 0.4999999L, 0},
      {2, 1.00499999995L, 1.01L},
      {2, 1.005, 1.01L},  // the double just below 1.005
      {-2, 1250, 1300},
      {-2, -1250, -1300},
      {-2, 1249, 1200},
      {3, 0.0004L, 0},
      {25, 0.123456789L, 0.123456789L},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.digits << " " << static_cast<double>(c.value));
    // Doubles near 1300 lie much further apart than 1e-15, so for the large rows this demands
    // equality; the slack matters for the small fractions.
    EXPECT_NEAR(static_cast<double>(RoundToDecs(c.digits, c.value)), static_cast<double>(c.expected), 1e-15);
  }
  // Digit counts beyond 20 in either direction act like 20 and -20.
  EXPECT_EQ(RoundToDecs(25, 2.0L / 3.0L), RoundToDecs(20, 2.0L / 3.0L));
  EXPECT_EQ(RoundToDecs(-30, 4e20L), RoundToDecs(-20, 4e20L));
  EXPECT_TRUE(std::isnan(RoundToDecs(2, std::numeric_limits<Extended>::quiet_NaN())));
  // Scaling this value up by 20 digits would overflow, yet it has to come back unchanged and not
  // as infinity.
  EXPECT_EQ(RoundToDecs(20, std::numeric_limits<Extended>::max()), std::numeric_limits<Extended>::max());
  EXPECT_EQ(RoundHalfUp(7.4999999999L), 8);
  EXPECT_EQ(RoundHalfUp(7.49L), 7);
}

// The whole part is taken without switching the unit's rounding mode, so it must come out the same
// whatever mode a library left behind.
TEST(RoundHalfUp, SameInEveryRoundingMode) {
  // 4503599627370495.5 is the half just below 2^52, the point from which double can no longer hold
  // halves.
  const Extended values[] = {0,       0.5L,   2.5L,   -2.5L,        7.4999999999L,
                             7.49L,   -7.49L, 1e-30L, -0.3L,        12.51L,
                             -12.51L, 3e18L,  -3e18L, 1e25L + 0.5L, 4503599627370495.5L};
  const int modes[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
  const int before = std::fegetround();
  for (const Extended v : values) {
    // The expected values are worked out before the loop changes the rounding mode, since the
    // additions here depend on it.
    const Extended whole = std::trunc(v);
    // Below zero the fraction is not positive and never reaches the half, so the result is the cut
    // value: -2.5 gives -2 here, whereas RoundToDecs(0, -2.5) gives -3.
    const Extended expected = (v - whole) + 1e-8L >= 0.5L ? whole + 1 : whole;
    for (const int mode : modes) {
      SCOPED_TRACE(testing::Message() << static_cast<double>(v) << " mode " << mode);
      std::fesetround(mode);
      const Extended cut = foundation::internal::TruncWhole(v);
      const Extended rounded = RoundHalfUp(v);
      // Restored before the checks, so that neither they nor later tests run in a changed mode.
      std::fesetround(before);
      EXPECT_EQ(cut, whole);
      EXPECT_EQ(rounded, expected);
    }
  }
  // The two largest magnitudes are the ends of int64_t, 2^63 - 1 and -2^63. The first needs 63
  // bits of mantissa, more than a double has.
  const Extended ends[] = {0, -1, 9223372036854775807.0L, -9223372036854775807.0L - 1, 123456789012345.0L};
  for (const Extended e : ends) EXPECT_EQ(foundation::internal::WholeToInt64(e), static_cast<int64_t>(e));
}

TEST(RoundCurrencyDecs, RoundsTheExactAmountAndReportsOverflow) {
  // Raw counts ten-thousandths: 12350 is 1.2350, which rounds to 1.24 and so to raw 12400.
  EXPECT_EQ(RoundCurrencyDecs(2, Currency::FromRaw(12350)).Raw(), 12400);
  EXPECT_EQ(RoundCurrencyDecs(2, Currency::FromRaw(-12350)).Raw(), -12400);
  EXPECT_EQ(RoundCurrencyDecs(2, Currency::FromRaw(12349)).Raw(), 12300);
  EXPECT_EQ(RoundCurrencyDecs(0, Currency::FromRaw(25000)).Raw(), 30000);
  EXPECT_EQ(RoundCurrencyDecs(-2, Currency::FromRaw(12500000)).Raw(), 13000000);
  EXPECT_EQ(RoundCurrencyDecs(6, Currency::FromRaw(12345)).Raw(), 12345);
  // Currency has four decimals, so rounding to four or more changes nothing and even the largest
  // amount passes without overflow.
  const Currency max = Currency::FromRaw(std::numeric_limits<int64_t>::max());
  EXPECT_EQ(RoundCurrencyDecs(4, max), max);
  // 922337203685477.5807 to whole tens is 922337203685480, beyond the range: an error, not 0.
  EXPECT_THROW((void)RoundCurrencyDecs(-1, max), EOverflow);
  EXPECT_THROW((void)RoundCurrencyDecs(-1, Currency::FromRaw(-std::numeric_limits<int64_t>::max())), EOverflow);
  // A rounding step of 10^20 exceeds twice the largest amount, so the result is 0 and not an
  // overflow.
  EXPECT_EQ(RoundCurrencyDecs(-20, Currency::FromRaw(12345)).Raw(), 0);
}

TEST(RoundCurrToDecs, ConvertsOrReportsValuesOutsideTheRange) {
  EXPECT_EQ(RoundCurrToDecs(2, 2.345L).Raw(), 23500);
  EXPECT_EQ(RoundCurrToDecs(2, -2.345L).Raw(), -23500);
  EXPECT_EQ(RoundToCurrencyDecs(1.005).Raw(), 10100);  // two currency decimals in the German settings
  // The Try form reports an unrepresentable value by an empty optional; the throwing form turns
  // the same value into EOverflow.
  EXPECT_FALSE(TryRoundCurrToDecs(2, 1e20L).has_value());
  EXPECT_FALSE(TryRoundCurrToDecs(2, std::numeric_limits<Extended>::infinity()).has_value());
  EXPECT_THROW((void)RoundCurrToDecs(2, 1e20L), EOverflow);
  EXPECT_THROW((void)RoundCurrToDecs(2, std::numeric_limits<Extended>::quiet_NaN()), EOverflow);
  // The largest amount itself must still convert exactly, without being refused at the limit.
  EXPECT_EQ(TryRoundCurrToDecs(4, 922337203685477.5807L)->Raw(), std::numeric_limits<int64_t>::max());
}

TEST(IsValidFloat, AcceptsFiniteValuesOfTheDoubleRange) {
  EXPECT_TRUE(IsValidFloat(0.0L));
  EXPECT_TRUE(IsValidFloat(-0.0L));
  EXPECT_TRUE(IsValidFloat(std::numeric_limits<double>::denorm_min()));
  EXPECT_TRUE(IsValidFloat(std::numeric_limits<double>::max()));
  EXPECT_TRUE(IsValidFloat(-std::numeric_limits<double>::max()));
  // The largest double is about 1.8e308, so 1e309 is refused even where Extended can hold it.
  EXPECT_FALSE(IsValidFloat(1e309L));
  EXPECT_FALSE(IsValidFloat(std::numeric_limits<Extended>::infinity()));
  EXPECT_FALSE(IsValidFloat(std::numeric_limits<Extended>::quiet_NaN()));
}

}  // namespace
