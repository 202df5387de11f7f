/*
 * Checks the date helpers: ISO week numbers, year arithmetic, date formats with a week token, ISO
 * text in both directions and the change between UTC and local time. A TDateTime counts days, with
 * the time of day as the fraction, so whole numbers move dates and 0.25 is six o'clock. Expected
 * values are built with the two small helpers below. Texts with a zone are converted to local
 * time, which is why these tests depend on the pinned Berlin zone.
 */
#include "foundation/Utils.DateFct.h"

#include <limits>

#include <QDate>

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

// Local time is Berlin time (pinned by the test main): UTC+1 in winter, UTC+2 in summer.

namespace {

TDateTime Date(int y, int m, int d) { return EncodeDate(y, m, d); }
TDateTime At(int y, int m, int d, int h, int n, int s = 0, int ms = 0) {
  return EncodeDate(y, m, d) + EncodeTime(h, n, s, ms);
}

}  // namespace

TEST(DateFct, WeekNumbersAcrossYearEnds) {
  struct Case {
    int y, m, d, week;
  };
  const Case cases[] = {
      {2021, 1, 1, 53},    // Friday: last week of 2020
      {2021, 1, 3, 53},    // Sunday
      {2021, 1, 4, 1},     // Monday
      {2024, 12, 29, 52},  // Sunday
      {2024, 12, 30, 1},   // Monday: week 1 of 2025
      {2026, 1, 1, 1},     // Thursday: week 1 of 2026
      {2026, 12, 31, 53},  // Thursday of a 53-week year
      {2027, 1, 1, 53},   {2010, 1, 3, 53},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
    EXPECT_EQ(WeekOfYearISO(Date(c.y, c.m, c.d)), c.week);
  }
}

TEST(DateFct, NoWeekOutsideTheCalendar) {
  // The two numbers lie before year 1 and after year 9999. Week 0 stands for no week, as real
  // weeks start at 1.
  EXPECT_EQ(WeekOfYearISO(-700000.0), 0);
  EXPECT_EQ(WeekOfYearISO(3000000.0), 0);
  EXPECT_EQ(WeekOfYearISO(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(WeekOfYearISO(EncodeDate(1, 1, 1)), 1);  // a Monday
}

TEST(DateFct, WeekNumbersAgreeWithQDateForTwentyYears) {
  for (QDate day(2015, 1, 1); day < QDate(2035, 1, 1); day = day.addDays(1)) {
    // The time 18:00 is added because the time of day must not shift the week. ASSERT ends the
    // loop at the first difference, so one error is not reported for thousands of days.
    const TDateTime value = Date(day.year(), day.month(), day.day()) + 0.75;
    ASSERT_EQ(WeekOfYearISO(value), day.weekNumber()) << day.toString(Qt::ISODate).toStdString();
  }
}

TEST(DateFct, YearArithmetic) {
  EXPECT_EQ(AddYears(0, At(2024, 1, 31, 10, 0)), At(2024, 1, 31, 10, 0));
  EXPECT_EQ(AddYears(0.5, Date(2024, 1, 15)), Date(2024, 7, 15));
  // Half a year above is exactly six months, but 0.3 years are 3.6 months. The result falls on a
  // whole day, 109 days later, on 19 April.
  EXPECT_EQ(AddYears(0.3, Date(2024, 1, 1)), Date(2024, 1, 1) + 109);
  EXPECT_EQ(AddYears(1.0 / 12, At(2024, 1, 31, 6, 0)), At(2024, 2, 29, 6, 0));  // clamped, time kept
  EXPECT_EQ(AddYears(-1, Date(2024, 2, 29)), Date(2023, 2, 28));
  EXPECT_EQ(DayOfYearNo(At(2024, 12, 31, 23, 0)), 366);
  EXPECT_EQ(StartOfYearDate(At(2024, 5, 5, 5, 0)), Date(2024, 1, 1));
  EXPECT_EQ(EndOfYearDate(At(2024, 5, 5, 5, 0)), Date(2024, 12, 31));
  // The later date comes first. 2024 has 366 days, and the divisor stays 365, so a leap year spans
  // slightly more than 1.
  EXPECT_DOUBLE_EQ(YearSpan365(Date(2025, 1, 1), Date(2024, 1, 1)), 366.0 / 365);
  // Negative dates count the time backwards.
  EXPECT_DOUBLE_EQ(CombineDateTime(0.25, -3.5), -3.25);
  // The first argument gives only the time and the second only the day: 0.25 comes from -1.25 and
  // 10 from 10.9.
  EXPECT_DOUBLE_EQ(CombineDateTime(-1.25, 10.9), 10.25);
}

TEST(DateFct, ShortDateOrder) {
  struct Case {
    const char* format;
    int order;
  };
  // The order is 0 for month first, 1 for day first and 2 for year first. The letter e counts as a
  // year too, and a format without any date letter falls back to 1.
  const Case cases[] = {{"dd.MM.yyyy", 1}, {"MM/dd/yyyy", 0}, {"yyyy-MM-dd", 2}, {"ee/mm/dd", 2}, {"#", 1}};
  for (const Case& c : cases) {
    FormatSettings fs = FormatSettings::German();
    fs.ShortDateFormat = QString::fromLatin1(c.format);
    SCOPED_TRACE(c.format);
    EXPECT_EQ(GetShortDateOrder(fs), c.order);
  }
  EXPECT_EQ(GetShortDateOrderFormat(FormatSettings::German()), QStringLiteral("dd/mm/yyyy"));
}

TEST(DateFct, FormatsTheWeekToken) {
  const FormatSettings fs = FormatSettings::German();
  const TDateTime day = Date(2026, 1, 30);  // week 5
  // The quoted KW stays as it is although it contains the token letter. KK writes two digits and k
  // one, and the slash becomes the German date separator, a point.
  EXPECT_EQ(FormatDateTimeKW(QStringLiteral("\"KW\" KK/yyyy"), day, fs), QStringLiteral("KW 05.2026"));
  EXPECT_EQ(FormatDateTimeKW(QStringLiteral("'K' k"), day, fs), QStringLiteral("K 5"));
  EXPECT_EQ(FormatDateTimeKW(QStringLiteral("dd.mm.yyyy hh:nn"), At(2026, 1, 30, 7, 5), fs),
            QStringLiteral("30.01.2026 07:05"));
  EXPECT_EQ(FormatDateTimeKW(QStringLiteral("KK"), Date(2026, 12, 31), fs), QStringLiteral("53"));
}

TEST(DateFct, WritesIsoText) {
  const TDateTime value = At(2024, 3, 5, 7, 8, 9, 45);
  // Kind 0 is the time, 1 the date, 2 both with a blank and 3 both with a T; another kind gives an
  // empty text. The flag adds three digits of milliseconds and has no effect on a plain date.
  EXPECT_EQ(DateTimeToISOText(0, false, value), QStringLiteral("07:08:09"));
  EXPECT_EQ(DateTimeToISOText(0, true, value), QStringLiteral("07:08:09.045"));
  EXPECT_EQ(DateTimeToISOText(1, true, value), QStringLiteral("2024-03-05"));
  EXPECT_EQ(DateTimeToISOText(2, false, value), QStringLiteral("2024-03-05 07:08:09"));
  EXPECT_EQ(DateTimeToISOText(3, false, value), QStringLiteral("2024-03-05T07:08:09"));
  EXPECT_EQ(DateTimeToISOText(4, false, value), QString());
}

TEST(DateFct, ReadsIsoText) {
  struct Case {
    const char* text;
    int kind;
    bool ok;
    TDateTime expected;
  };
  // Kinds are those of DateTimeToISOText. Digits after the seconds are a decimal fraction, so .5
  // and :25 mean 500 and 250 ms, and places beyond the third are cut. In 07087712 the seconds 77
  // are dropped while 12 still counts as 120 ms. A zone is first taken off to reach UTC, then the
  // local offset is added: 12:00+0530 is 06:30 UTC and 07:30 in Berlin. A time without a date gets
  // the winter offset, so 12:00-02:00 reads 15:00.
  const Case cases[] = {
      // dates and times without zone
      {"2024-03-05", 1, true, Date(2024, 3, 5)},
      {" 20240305 ", 1, true, Date(2024, 3, 5)},
      {"2024-03-05", 3, true, Date(2024, 3, 5)},  // date only with kind 3
      {"2024-03-05T07:08", 3, true, At(2024, 3, 5, 7, 8)},
      {"2024-03-05 07:08:09.5", 2, true, At(2024, 3, 5, 7, 8, 9, 500)},
      {"2024-03-05t07:08:09.12345", 3, true, At(2024, 3, 5, 7, 8, 9, 123)},
      {"07:08:09:25", 0, true, EncodeTime(7, 8, 9, 250)},
      {"2024-03-05T07:08:09", 0, true, EncodeTime(7, 8, 9, 0)},
      {"2024-03-05T07:08:09", 1, true, Date(2024, 3, 5)},
      // compact times
      {"0708", 0, true, EncodeTime(7, 8, 0, 0)},
      {"070809", 0, true, EncodeTime(7, 8, 9, 0)},
      {"07087712", 0, true, EncodeTime(7, 8, 0, 120)},  // bad seconds count as 0
      {"20240305T070809.25", 3, true, At(2024, 3, 5, 7, 8, 9, 250)},
      // zones: winter is UTC+1, summer UTC+2 in Berlin
      {"2024-01-10T12:00:00Z", 3, true, At(2024, 1, 10, 13, 0)},
      {"2024-07-10T12:00:00z", 3, true, At(2024, 7, 10, 14, 0)},
      {"2024-01-10T12:00:00+01:00", 3, true, At(2024, 1, 10, 12, 0)},
      {"2024-01-10T12:00:00+0530", 3, true, At(2024, 1, 10, 7, 30)},
      {"2024-01-10T12:00:00-02:00", 3, true, At(2024, 1, 10, 15, 0)},
      {"2024-01-10 12:00-05", 2, true, At(2024, 1, 10, 18, 0)},
      {"2024-01-10T22:30:00-03:00", 3, true, At(2024, 1, 11, 2, 30)},  // crosses midnight
      {"12:00:00-02:00", 0, true, EncodeTime(15, 0, 0, 0)},
      {"120000-0200", 0, true, EncodeTime(15, 0, 0, 0)},
      {"2024-01-10T12:00:00+xx", 3, true, At(2024, 1, 10, 12, 0)},  // a zone that does not read is ignored
      // failures
      {"2500", 0, false, 0},  // hour 25
      {"07", 0, false, 0},
      {"2024-02-30", 1, false, 0},
      {"2024-3", 1, false, 0},
      {"", 1, false, 0},
      {"garbage", 3, false, 0},
      {"2024-03-05Tgarbage", 3, false, 0},
      {"2024-03-05", 7, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " kind " << c.kind);
    // The start value differs from all expected ones, so a failed call must have set the result to
    // 0 itself.
    TDateTime value = 42;
    EXPECT_EQ(ISOTextToDateTime(QString::fromLatin1(c.text), value, c.kind), c.ok);
    // The tolerance is in days, and 1e-9 is less than a tenth of a millisecond.
    EXPECT_NEAR(value, c.expected, 1e-9);
  }
}

TEST(DateFct, IsoTextRoundTrip) {
  // On this night the clocks go back in Berlin and 02:30 occurs twice. The text carries no zone,
  // so reading it must not pass through UTC, where the hour could change.
  const TDateTime value = At(2023, 10, 29, 2, 30, 0, 7);
  TDateTime back = 0;
  ASSERT_TRUE(ISOTextToDateTime(DateTimeToISOText(3, true, value), back, 3));
  EXPECT_NEAR(back, value, 1e-9);
}

TEST(DateFct, ConvertsBetweenUtcAndLocal) {
  EXPECT_NEAR(UTCToLocalDateTime(At(2024, 1, 10, 12, 0)), At(2024, 1, 10, 13, 0), 1e-9);
  EXPECT_NEAR(UTCToLocalDateTime(At(2024, 7, 10, 12, 0)), At(2024, 7, 10, 14, 0), 1e-9);
  // In July Berlin is two hours ahead of UTC, so the way back takes off exactly what the line
  // above added.
  EXPECT_NEAR(LocalToUTCDateTime(At(2024, 7, 10, 14, 0)), At(2024, 7, 10, 12, 0), 1e-9);
  // The offset of the value's own date counts, not today's.
  EXPECT_NEAR(LocalToUTCDateTime(At(2024, 12, 24, 18, 0)), At(2024, 12, 24, 17, 0), 1e-9);
  // Outside the calendar the value comes back unchanged.
  EXPECT_EQ(UTCToLocalDateTime(-700000.0), -700000.0);
}

TEST(DateFct, CutIsoTextsNeverBreak) {
  // The texts are cut after each character and read with all kinds, including the invalid -1 and
  // 4. Some cuts are complete texts, such as the first eight digits, so success is allowed and
  // only the result of a failure is checked.
  const QString full = QStringLiteral("20240305T070809.123-02:30");
  const QString spaced = QStringLiteral(" 2024-03-05 07:08:09:5+01:00 ");
  for (const QString& text : {full, spaced}) {
    for (qsizetype n = 0; n <= text.size(); ++n) {
      for (int kind = -1; kind <= 4; ++kind) {
        TDateTime value = 1;
        if (!ISOTextToDateTime(text.left(n), value, kind)) {
          EXPECT_EQ(value, 0) << text.left(n).toStdString() << " kind " << kind;
        }
      }
    }
  }
}
