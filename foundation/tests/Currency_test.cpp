#include "foundation/Currency.h"

#include <limits>

#include <gtest/gtest.h>

#include "foundation/Exceptions.h"

TEST(Currency, ConvertsFromFloatsToNearestTiesToEven) {
  struct Case {
    long double value;
    int64_t raw;
  };
  const Case cases[] = {
      {1.5L, 15000},       {0.00005L, 0},  // tie: to even
      {0.00015L, 2},                       // tie: to even
      {-2.34567L, -23457}, {922337203685477.5807L, std::numeric_limits<int64_t>::max()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<double>(c.value));
    EXPECT_EQ(Currency::FromExtended(c.value).Raw(), c.raw);
  }
}

TEST(Currency, RefusesValuesOutsideTheRange) {
  EXPECT_FALSE(Currency::TryFromExtended(1e15L).has_value());
  EXPECT_FALSE(Currency::TryFromExtended(std::numeric_limits<long double>::infinity()).has_value());
  EXPECT_FALSE(Currency::TryFromExtended(std::numeric_limits<long double>::quiet_NaN()).has_value());
  EXPECT_THROW((void)Currency::FromExtended(-1e16L), EOverflow);
  EXPECT_THROW((void)Currency::FromInt(std::numeric_limits<int64_t>::max() / 1000), EOverflow);
}

TEST(Currency, ArithmeticIsExactAndChecked) {
  const Currency max = Currency::FromRaw(std::numeric_limits<int64_t>::max());
  EXPECT_THROW(max + Currency::FromRaw(1), EOverflow);
  EXPECT_THROW(-max - Currency::FromRaw(2), EOverflow);
  EXPECT_THROW(max * Currency::FromInt(2), EOverflow);
  EXPECT_THROW(Currency::FromInt(1) / Currency(), EZeroDivide);

  // 12.3456 * 2.5 = 30.864 exactly; 1 / 3 = 0.3333; 2 / 3 = 0.6667
  EXPECT_EQ((Currency::FromRaw(123456) * Currency::FromRaw(25000)).Raw(), 308640);
  EXPECT_EQ((Currency::FromInt(1) / Currency::FromInt(3)).Raw(), 3333);
  EXPECT_EQ((Currency::FromInt(2) / Currency::FromInt(3)).Raw(), 6667);
  // 0.0001 * 0.5 = 0.00005: a tie, rounded to even
  EXPECT_EQ((Currency::FromRaw(1) * Currency::FromRaw(5000)).Raw(), 0);
  EXPECT_EQ((Currency::FromRaw(3) * Currency::FromRaw(5000)).Raw(), 2);
  // A product beyond 64 bits in the middle of the computation is still exact.
  EXPECT_EQ((Currency::FromInt(900000000) * Currency::FromInt(1000)).Raw(), 900000000000LL * 10000);
}
