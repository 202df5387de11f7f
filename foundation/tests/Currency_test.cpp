/*
 * Checks fixed-point money, where an amount is a 64-bit count of ten-thousandths and 1.5 has the
 * raw value 15000. The arithmetic is compared by raw values, which keeps binary fractions out of
 * the expected results. Two rounding families run side by side, ties to even and ties away from
 * zero, first on chosen amounts and then against a 128-bit reference. Results outside the range
 * must raise or come back empty and leave the operand as it was.
 */
#include "foundation/Currency.h"

#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Exceptions.h"
#include "foundation/Utils.MathFct.h"
#include "foundation/Utils.ZVBtypes.Decs.h"

// -2.34567 scales to -23456.7 and becomes -23457. The last case needs the wider mantissa of an
// 80-bit long double: a double would hold 922337203685477.625, which is already past the largest
// raw value once scaled.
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
  // The argument fits in 64 bits, but scaled by 10000 it is about ten times the largest raw value,
  // so the scaling itself has to be checked.
  EXPECT_THROW((void)Currency::FromInt(std::numeric_limits<int64_t>::max() / 1000), EOverflow);
}

TEST(Currency, ArithmeticIsExactAndChecked) {
  const Currency max = Currency::FromRaw(std::numeric_limits<int64_t>::max());
  EXPECT_THROW(max + Currency::FromRaw(1), EOverflow);
  // -max is one above the smallest raw value, so subtracting 1 would still fit; 2 is the first
  // step that leaves the range.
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

// A caught overflow used to leave the wrapped, sign-flipped sum in the operand of += and -=.
TEST(Currency, OperationThatRaisesLeavesItsOperandUnchanged) {
  const Currency max = Currency::FromRaw(std::numeric_limits<int64_t>::max());
  const Currency min = Currency::FromRaw(std::numeric_limits<int64_t>::min());
  struct Case {
    const char* name;
    Currency start;
    std::function<void(Currency&)> operation;
  };
  // Apart from the division by zero, the operations start at an end of the range. The smallest raw
  // value has no positive counterpart, dividing by 0.5 doubles the maximum, and rounding the
  // maximum to 3 places turns ...5807 into ...5810, three units too far.
  const Case cases[] = {
      {"+=", max, [](Currency& c) { c += Currency::FromRaw(1); }},
      {"-=", min, [](Currency& c) { c -= Currency::FromRaw(1); }},
      {"+= of two negatives", -max, [max](Currency& c) { c += -max; }},
      {"negation", min, [](Currency& c) { c = -c; }},
      {"* currency", max, [](Currency& c) { c = c * Currency::FromInt(2); }},
      {"* factor", max, [](Currency& c) { c = c * int64_t{-2}; }},
      {"/ by zero", Currency::FromInt(5), [](Currency& c) { c = c / Currency(); }},
      {"/ small", max, [](Currency& c) { c = c / Currency::FromRaw(5000); }},
      {"rounding to even", max, [](Currency& c) { c = DefaultRoundCurr(3, c); }},
      {"rounding half up", -max, [](Currency& c) { c = RoundCurrencyDecs(3, c); }},
      {"TDecs::Round", max, [](Currency& c) { c = TDecs(0).Round(c); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Currency value = c.start;
    // The table mixes a division by zero with overflows, so the exception type is left open. +=
    // and -= change their operand in place and therefore have to check before they store.
    EXPECT_ANY_THROW(c.operation(value));
    EXPECT_EQ(value.Raw(), c.start.Raw());
  }
}

TEST(Currency, RoundingFamiliesDifferOnlyInTies) {
  struct Case {
    int64_t raw;
    // Places after the decimal point; a negative count rounds to the left of it, so -2 means whole
    // hundreds.
    int digits;
    int64_t to_even;
    int64_t away_from_zero;
  };
  // 12250 at 2 places is 122.5 steps of 100: to even gives 12200, away from zero 12300. For 12350
  // the even neighbour is also the one farther from zero, so both families agree.
  const Case cases[] = {
      {25000, 0, 20000, 30000},         // 2.5
      {-25000, 0, -20000, -30000},      // -2.5
      {35000, 0, 40000, 40000},         // 3.5
      {12345, 2, 12300, 12300},         // 1.2345 -> 1.23 (no tie)
      {12350, 2, 12400, 12400},         // 1.235: tie, 4 is even
      {12250, 2, 12200, 12300},         // 1.225: tie
      {1500000, -2, 2000000, 2000000},  // 150 -> 200
      {12345, 4, 12345, 12345},         // nothing to round
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.raw << " to " << c.digits << " places");
    EXPECT_EQ(DefaultRoundCurr(c.digits, Currency::FromRaw(c.raw)).Raw(), c.to_even);
    EXPECT_EQ(RoundCurrencyDecs(c.digits, Currency::FromRaw(c.raw)).Raw(), c.away_from_zero);
  }
}

// Rounding to 0..3 places over the whole range, against the rule done with floor division in 128
// bits: the neighbours below and above, the nearer one, a tie by its family.
TEST(Currency, RoundingToPlacesMatchesTheRuleOverTheWholeRange) {
  const auto expected = [](int64_t raw, int digits, bool to_even) -> std::optional<int64_t> {
    // The rounding unit in raw terms, 10 for 3 places and 10000 for none. 128 bits keep the
    // products and the doubled rest from overflowing.
    __int128 step = 1;
    for (int i = digits; i < 4; ++i) step *= 10;
    __int128 below = raw / step;
    // Division truncates towards zero, which lies above a negative amount: -25000 / 10000 gives -2
    // and is corrected to -3, leaving a rest of 5000.
    if (below * step > raw) --below;  // floor
    const __int128 rest = raw - below * step;
    __int128 whole = below;
    // For -25000 the tie has -3 below it: to even moves the odd -3 up to -2, away from zero keeps
    // it. The parity test uses != 0 because -3 % 2 is -1.
    if (2 * rest > step || (2 * rest == step && (to_even ? below % 2 != 0 : raw > 0))) whole = below + 1;
    const __int128 result = whole * step;
    if (result > std::numeric_limits<int64_t>::max() || result < std::numeric_limits<int64_t>::min())
      return std::nullopt;
    return static_cast<int64_t>(result);
  };
  std::mt19937_64 random(1215);
  const int64_t max = std::numeric_limits<int64_t>::max();
  // Ties and tiny amounts of both signs, the ends of the range, and amounts around 2^62, where a
  // doubled raw value stops fitting in 64 bits.
  std::vector<int64_t> values = {0,
                                 1,
                                 -1,
                                 5,
                                 -5,
                                 50,
                                 -50,
                                 500,
                                 -500,
                                 5000,
                                 -5000,
                                 15000,
                                 -15000,
                                 25000,
                                 -25000,
                                 max,
                                 -max,
                                 max - 4999,
                                 -max + 4999,
                                 (int64_t{1} << 62) - 5000,
                                 -(int64_t{1} << 62) + 5000,
                                 (int64_t{1} << 62),
                                 -(int64_t{1} << 62),
                                 (int64_t{1} << 62) + 5000};
  for (int i = 0; i < 20000; ++i) {
    // The random shift spreads the amounts over many magnitudes; unshifted numbers would nearly
    // all be huge. Even rounds then turn 12345678 into 12344999, 12345000 or 12345001, a tie at 0
    // places or one unit beside it.
    const int64_t magnitude = static_cast<int64_t>(random() >> (random() % 63));
    // Ties and their neighbours in half the cases.
    const int64_t v = i % 2 ? magnitude : magnitude / 10000 * 10000 + 5000 + static_cast<int64_t>(random() % 3) - 1;
    values.push_back(random() % 2 ? v : -v);
  }
  for (const int64_t raw : values) {
    for (int digits = 0; digits <= 3; ++digits) {
      SCOPED_TRACE(testing::Message() << raw << " to " << digits << " places");
      const Currency c = Currency::FromRaw(raw);
      if (const std::optional<int64_t> away = expected(raw, digits, false))
        ASSERT_EQ(RoundCurrencyDecs(digits, c).Raw(), *away);
      else
        ASSERT_THROW((void)RoundCurrencyDecs(digits, c), EOverflow);
      if (const std::optional<int64_t> even = expected(raw, digits, true))
        ASSERT_EQ(DefaultRoundCurr(digits, c).Raw(), *even);
      else
        ASSERT_THROW((void)DefaultRoundCurr(digits, c), EOverflow);
    }
  }
}
