#include "foundation/DateTime.h"

#include <gtest/gtest.h>

#include "foundation/Exceptions.h"

TEST(DateTime, EncodesAndDecodesAcrossTheWholeRange) {
  struct Case {
    int y, m, d;
    double serial;
  };
  const Case cases[] = {
      {1899, 12, 30, 0}, {1900, 1, 1, 2}, {1899, 12, 29, -1}, {2000, 2, 29, 36585},
      {2024, 12, 31, 45657}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << '-' << c.m << '-' << c.d);
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial);
    // Negative serials carry their time fraction away from zero: -1.75 is 1899-12-29 18:00.
    const DateParts p = DecodeDate(c.serial + (c.serial < 0 ? -0.75 : 0.75));
    EXPECT_EQ(p.year, c.y);
    EXPECT_EQ(p.month, c.m);
    EXPECT_EQ(p.day, c.d);
  }
  EXPECT_THROW((void)EncodeDate(2023, 2, 29), EConvertError);
  EXPECT_FALSE(TryEncodeDate(0, 1, 1).has_value());
}

TEST(DateTime, TimeOfDayRoundsToTheMillisecond) {
  const TDateTime t = EncodeTime(23, 59, 59, 999);
  const TimeParts p = DecodeTime(45000 + t);
  EXPECT_EQ(p.hour, 23);
  EXPECT_EQ(p.minute, 59);
  EXPECT_EQ(p.second, 59);
  EXPECT_EQ(p.msec, 999);
  EXPECT_EQ(DecodeTime(0.5).hour, 12);
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 1).has_value());
  EXPECT_EQ(DayOfWeek(0), 7);           // 1899-12-30 was a Saturday
  EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 14)), 2);  // a Monday
}
