/*
 * Checks dates held as a floating-point day count from 1899-12-30, with the time of day as the
 * fraction. Encoding and decoding are tested first, and their results then serve as expected
 * values for formatting and parsing. Settings decide separators, names and the order of day and
 * month. Parsing can also depend on the current date, so those tests pin the clock through a hook
 * that must be cleared again for the tests that follow.
 */
#include "foundation/DateTime.h"

#include <cmath>

#include <gtest/gtest.h>

#include "foundation/Exceptions.h"
#include "testsupport/TestSupport.h"

TEST(DateTime, EncodesAndDecodesAcrossTheWholeRange) {
  struct Case {
    int y, m, d;
    double serial;
  };
  const Case cases[] = {
      {1899, 12, 30, 0},     {1900, 1, 1, 2},    {1899, 12, 29, -1},      {2000, 2, 29, 36585},
      {2024, 12, 31, 45657}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << '-' << c.m << '-' << c.d);
    // Whole days are exact in a double, so plain equality works. The decoder has to cut the
    // fraction towards zero: for -1.75 a floor would give -2 and land one day early, on
    // 1899-12-28.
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
  // Adding 45000 days costs the fraction some of its low bits, so the sum can lie slightly below
  // the exact millisecond. Cutting instead of rounding could then yield 998.
  const TDateTime t = EncodeTime(23, 59, 59, 999);
  const TimeParts p = DecodeTime(45000 + t);
  EXPECT_EQ(p.hour, 23);
  EXPECT_EQ(p.minute, 59);
  EXPECT_EQ(p.second, 59);
  EXPECT_EQ(p.msec, 999);
  EXPECT_EQ(DecodeTime(0.5).hour, 12);
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 1).has_value());
  EXPECT_EQ(DayOfWeek(0), 7);                         // 1899-12-30 was a Saturday
  EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 14)), 2);  // a Monday
}

namespace {

const FormatSettings kGerman = FormatSettings::German();

// Pins the clock for one test and restores the system clock afterwards.
class PinnedClock {
 public:
  explicit PinnedClock(TDateTime now) {
    // The hook holds its own copy of the time. The destructor installs an empty hook and not the
    // previous one, so pinned clocks must not be nested.
    SetNowHook([now] { return now; });
  }
  ~PinnedClock() { SetNowHook({}); }
};

}  // namespace

TEST(FormatDateTime, MasksUnderGermanSettings) {
  // Hour, minute, second and millisecond all have a single digit, so padded and unpadded masks
  // give different texts.
  const TDateTime value = EncodeDate(2026, 12, 14) + EncodeTime(9, 5, 3, 7);
  struct Case {
    const char16_t* mask;
    const char16_t* expected;
  };
  const Case cases[] = {
      {u"dd.mm.yyyy hh:nn:ss.zzz", u"14.12.2026 09:05:03.007"},
      {u"d.m.yy h:n:s z", u"14.12.26 9:5:3 7"},
      {u"DD.MM.YYYY", u"14.12.2026"},
      {u"dddd, d. mmmm yyyy", u"Montag, 14. Dezember 2026"},
      {u"ddd mmm", u"Mo Dez"},
      {u"hh:mm", u"09:05"},  // m right after an hour is the minute
      {u"c", u"14.12.2026 09:05:03"},
      {u"ddddd", u"14.12.2026"},
      {u"dddddd", u"Montag, 14. Dezember 2026"},
      {u"t", u"09:05"},
      {u"tt", u"09:05:03"},
      {u"dd/mm hh:nn", u"14.12 09.05"},
      {u"'Stand:' yyyy \"yyyy\"", u"Stand: 2026 yyyy"},
      {u"h:nn am/pm", u"9:05 am"},
  };
  // Shows that ':' in a mask stands for the time separator of the settings: with a point there,
  // hh:nn gives 09.05. The loop below picks these settings by the start of the mask.
  FormatSettings dotted_time = kGerman;
  dotted_time.TimeSeparator = u'.';
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.mask).toStdString());
    const QString mask = QString::fromUtf16(c.mask);
    const FormatSettings& settings = mask.startsWith(u"dd/mm") ? dotted_time : kGerman;
    EXPECT_EQ(FormatDateTime(mask, value, settings), QString::fromUtf16(c.expected));
  }
  const TDateTime evening = EncodeDate(2026, 12, 14) + EncodeTime(21, 30, 0, 0);
  EXPECT_EQ(FormatDateTime(QStringLiteral("h:nn AM/PM"), evening, kGerman), QStringLiteral("9:30 PM"));
  // A date without a fraction is midnight, which the 12-hour clock writes as 12 and not 0.
  EXPECT_EQ(FormatDateTime(QStringLiteral("hh a/p"), EncodeDate(2026, 1, 1), kGerman), QStringLiteral("12 a"));
  EXPECT_EQ(FormatDateTime(QStringLiteral("dd/mm/yyyy"), value, FormatSettings::Invariant()),
            QStringLiteral("14/12/2026"));
  // At midnight the time is left out altogether, while DateToStr drops it for any value.
  EXPECT_EQ(DateTimeToStr(EncodeDate(2026, 12, 14), kGerman), QStringLiteral("14.12.2026"));
  EXPECT_EQ(DateToStr(value, kGerman), QStringLiteral("14.12.2026"));
  EXPECT_EQ(TimeToStr(value, kGerman), QStringLiteral("09:05:03"));
  // Before 1899-12-30 the time fraction counts away from zero.
  EXPECT_EQ(FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn"), -1.25, kGerman), QStringLiteral("29.12.1899 06:00"));
  EXPECT_EQ(FormatDateTime(QStringLiteral("dd.mm.yyyy"), std::nan(""), kGerman), QString());
  EXPECT_EQ(FormatDateTime(QStringLiteral("dd.mm.yyyy"), 1e300, kGerman), QString());
}

TEST(StrToDate, ReadsDatesInTheOrderOfTheShortFormat) {
  // Short years depend on the current date. 24.12. takes its year from the clock, and two-digit
  // years fall into the century that starts 50 years back: with 2026, 76 is read as 1976 and 75 as
  // 2075. Four digits are taken literally, so 0030 is the year 30.
  const PinnedClock clock(EncodeDate(2026, 12, 14) + 0.5);
  struct Case {
    const char16_t* text;
    int y, m, d;  // y == 0: not a date
  };
  const Case cases[] = {
      {u"14.12.2026", 2026, 12, 14},
      {u" 1.2.2026 ", 2026, 2, 1},
      {u"24.12.", 2026, 12, 24},
      {u"24.12", 2026, 12, 24},
      {u"1.1.30", 2030, 1, 1},
      {u"1.1.80", 1980, 1, 1},
      {u"1.1.76", 1976, 1, 1},
      {u"1.1.75", 2075, 1, 1},
      {u"1.1.0030", 30, 1, 1},
      {u"31.02.2026", 0, 0, 0},
      {u"2026-12-14", 0, 0, 0},
      {u"", 0, 0, 0},
      {u"14", 0, 0, 0},
      {u"14.12.2026 10:00", 0, 0, 0},
      {u"1.1.12345", 0, 0, 0},
      {u"abc", 0, 0, 0},
      {u"14..2026", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    // -7 is none of the expected dates, so finding it again shows that a refused text leaves the
    // output untouched.
    TDateTime value = -7;
    EXPECT_EQ(TryStrToDate(QString::fromUtf16(c.text), value, kGerman), c.y != 0);
    EXPECT_EQ(value, c.y != 0 ? EncodeDate(c.y, c.m, c.d) : -7);
  }
  TDateTime value = 0;
  EXPECT_TRUE(TryStrToDate(QStringLiteral("12/14/2026"), value, FormatSettings::Invariant()));
  EXPECT_EQ(value, EncodeDate(2026, 12, 14));
  // Both fields have to change: the format gives the order of the parts and the separator splits
  // the text. Under the German settings the same text is refused above.
  FormatSettings iso = kGerman;
  iso.ShortDateFormat = QStringLiteral("yyyy-mm-dd");
  iso.DateSeparator = u'-';
  EXPECT_TRUE(TryStrToDate(QStringLiteral("2026-12-14"), value, iso));
  EXPECT_EQ(value, EncodeDate(2026, 12, 14));
  try {
    (void)StrToDate(QStringLiteral("x"), kGerman);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("'x' ist kein gültiges Datum"));
  }
}

TEST(StrToDate, ReadsTimesAndDateTimes) {
  const PinnedClock clock(EncodeDate(2026, 12, 14));
  struct Case {
    const char16_t* text;
    bool ok;
    int h, n, s, z;
  };
  // A lone number is an hour, and the part after the decimal separator is milliseconds. 12:00 AM
  // is hour 0, and 13:00 PM is refused because a 12-hour clock has no 13.
  const Case cases[] = {
      {u"10:30", true, 10, 30, 0, 0},    {u"10:30:15,250", true, 10, 30, 15, 250},
      {u"9", true, 9, 0, 0, 0},          {u"10:30 PM", true, 22, 30, 0, 0},
      {u"pm 10:30", true, 22, 30, 0, 0}, {u"12:00 AM", true, 0, 0, 0, 0},
      {u"25:00", false, 0, 0, 0, 0},     {u"10:61", false, 0, 0, 0, 0},
      {u"13:00 PM", false, 0, 0, 0, 0},  {u"10:", false, 0, 0, 0, 0},
      {u"", false, 0, 0, 0, 0},          {u"10:30 x", false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    TDateTime value = -7;
    EXPECT_EQ(TryStrToTime(QString::fromUtf16(c.text), value, kGerman), c.ok);
    EXPECT_EQ(value, c.ok ? EncodeTime(c.h, c.n, c.s, c.z) : -7);
  }
  TDateTime value = 0;
  EXPECT_TRUE(TryStrToDateTime(QStringLiteral("14.12.2026 10:30"), value, kGerman));
  EXPECT_EQ(value, EncodeDate(2026, 12, 14) + EncodeTime(10, 30, 0, 0));
  EXPECT_TRUE(TryStrToDateTime(QStringLiteral("14.12.2026"), value, kGerman));
  EXPECT_EQ(value, EncodeDate(2026, 12, 14));
  // A time alone keeps day 0 and does not take the pinned date.
  EXPECT_TRUE(TryStrToDateTime(QStringLiteral("10:30"), value, kGerman));
  EXPECT_EQ(value, EncodeTime(10, 30, 0, 0));
  // Before day 0 the time has to be subtracted: -1 and 6 hours make -1.25. Adding them would give
  // -0.75, which is 18:00 on the following day.
  EXPECT_TRUE(TryStrToDateTime(QStringLiteral("29.12.1899 06:00"), value, kGerman));
  EXPECT_EQ(value, -1.25);
  EXPECT_FALSE(TryStrToDateTime(QStringLiteral("14.12.2026 x"), value, kGerman));
  EXPECT_THROW((void)StrToDateTime(QStringLiteral("morgen"), kGerman), EConvertError);
  EXPECT_THROW((void)StrToTime(QStringLiteral("x"), kGerman), EConvertError);
}

TEST(Now, FollowsTheHookAndFallsBackToTheSystemClock) {
  {
    // The inner block ends the pin, so that the check after it reads the system clock.
    const PinnedClock clock(1.5);
    EXPECT_EQ(Now(), 1.5);
  }
  EXPECT_GT(Now(), EncodeDate(2020, 1, 1));
}
