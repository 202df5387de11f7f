/*
 * Checks integer scaling with rounding, the test of result codes and the validity of code pages.
 */
#include "foundation/Utils.OsFct.h"

#include <gtest/gtest.h>

TEST(OsFct, MulDivRoundsAndRefuses) {
  struct Case {
    int32_t a, b, c, result;
  };
  // The result -1 also reports failure, for a zero divisor or a result beyond 32 bits. 2^30 * 8 is
  // 2^33, and divided by 16 it fits again as 2^29.
  const Case cases[] = {
      {10, 3, 4, 8},    // 7.5 rounds up
      {-10, 3, 4, -8},  // halves away from zero
      {10, -3, 4, -8},
      {7, 1, 3, 2},
      {1 << 30, 8, 16, 1 << 29},  // the product needs 64 bits
      {5, 5, 0, -1},
      {1 << 30, 1 << 30, 1, -1},  // result too large
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << "*" << c.b << "/" << c.c);
    EXPECT_EQ(OsMulDiv(c.a, c.b, c.c), c.result);
  }
}

TEST(OsFct, ResultCodesAndCodePages) {
  EXPECT_EQ(OsSucceeded(0), 0xFFFFFFFFu);
  EXPECT_EQ(OsSucceeded(1), 0xFFFFFFFFu);
  // A set sign bit means failure; zero and positive codes count as success.
  EXPECT_EQ(OsSucceeded(static_cast<int32_t>(0x80004005u)), 0u);
  EXPECT_TRUE(OsIsValidCodePage(OsGetOEMCP()));
  EXPECT_TRUE(OsIsValidCodePage(OsGetACP()));
  EXPECT_TRUE(OsIsValidCodePage(437));
  EXPECT_FALSE(OsIsValidCodePage(20127));
  // The low 16 bits alone would be the valid page 858, so the number must not be cut to a word.
  EXPECT_FALSE(OsIsValidCodePage(0x10000 + 858));
}
