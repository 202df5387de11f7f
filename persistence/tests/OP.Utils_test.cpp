/*
 * Checks the conversion between local time and UTC and the reading of ISO-like texts into
 * TDateTime values. Each text is read in one of three kinds: 0 gives a time, 1 a date, 2 both. The
 * accepted texts go through the variant that returns a bool and the one that throws, which must
 * agree. The rejected ones must give false and an EConvertError whose message quotes the text and
 * fits the kind.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/Exceptions.h"
#include "persistence/OP.Utils.h"
#include "testsupport/TestSupport.h"

namespace {

// A TDateTime counts days, with the time of day as fraction, so date and time are simply added:
// noon adds 0.5.
TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, ms);
}

::testing::AssertionResult SameMoment(TDateTime a, TDateTime b) {
  // Compares whole milliseconds, 86400000 to the day, because sums of day fractions seldom match
  // to the last bit.
  if (std::llround(a * 86400000.0) == std::llround(b * 86400000.0)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a << " vs " << b;
}

}  // namespace

// The tests run with TZ=Europe/Berlin: UTC+1 in winter, UTC+2 in summer.
TEST(OPUtils, LocalAndUTCFollowTheZoneRulesOfTheDate) {
  // Noon in January is 11:00 UTC and noon in July 10:00 UTC: the offset comes from the date
  // converted, not from the day the test runs.
  EXPECT_TRUE(SameMoment(LocalToUTC(At(2024, 1, 15, 12)), At(2024, 1, 15, 11)));
  EXPECT_TRUE(SameMoment(LocalToUTC(At(2024, 7, 15, 12)), At(2024, 7, 15, 10)));
  EXPECT_TRUE(SameMoment(UTCToLocal(At(2024, 1, 15, 23, 30)), At(2024, 1, 16, 0, 30)));
  // The clocks go back on this very day, but before noon, so the value is unambiguous and must
  // survive the round trip to the millisecond.
  EXPECT_TRUE(SameMoment(UTCToLocal(LocalToUTC(At(2023, 10, 29, 12, 7, 9, 42))), At(2023, 10, 29, 12, 7, 9, 42)));
}

TEST(OPUtils, ReadsISOTexts) {
  struct Case {
    const char16_t* text;
    int kind;
    TDateTime expected;
  };
  // Offsets are taken off first, then the zone's own is added: 14:07:09-05:00 is 19:07:09 UTC and
  // so 20:07:09 in winter. A pure time lies on 1899-12-30, day zero of TDateTime. Fractions are
  // cut to milliseconds, .12345 giving 123.
  const Case cases[] = {
      // date and time, no zone: local time as written
      {u"2024-03-05T14:07:09:042", 2, At(2024, 3, 5, 14, 7, 9, 42)},
      {u"2024-03-05 14:07:09.5", 2, At(2024, 3, 5, 14, 7, 9, 500)},
      {u"  2024-03-05t14:07  ", 2, At(2024, 3, 5, 14, 7)},
      {u"2024-03-05", 2, At(2024, 3, 5)},
      {u"20240305", 1, At(2024, 3, 5)},
      {u"2024-3-5", 1, At(2024, 3, 5)},
      {u"2024-03-05T10:00", 1, At(2024, 3, 5)},  // a date reading ignores the time
      // times
      {u"140709", 0, At(1899, 12, 30, 14, 7, 9)},
      {u"1407", 0, At(1899, 12, 30, 14, 7)},
      {u"140709123", 0, At(1899, 12, 30, 14, 7, 9, 123)},
      {u"14:07", 0, At(1899, 12, 30, 14, 7)},
      {u"14:07:09.12345", 0, At(1899, 12, 30, 14, 7, 9, 123)},
      {u"2024-03-05T14:07:09", 0, At(1899, 12, 30, 14, 7, 9)},
      // zones: UTC converted to local time (winter UTC+1, summer UTC+2)
      {u"2024-03-05T14:07:09.5Z", 2, At(2024, 3, 5, 15, 7, 9, 500)},
      {u"2024-07-05T14:07:09z", 2, At(2024, 7, 5, 16, 7, 9)},
      {u"2024-03-05T14:07:09+01:00", 2, At(2024, 3, 5, 14, 7, 9)},
      {u"2024-03-05T14:07:09+0300", 2, At(2024, 3, 5, 12, 7, 9)},
      // negative offsets: the hyphen after the time is a zone, not part of the seconds
      {u"2024-03-05T14:07:09-05:00", 2, At(2024, 3, 5, 20, 7, 9)},
      {u"2024-03-05T23:30:00.250-02:30", 2, At(2024, 3, 6, 3, 0, 0, 250)},
      {u"14:07:09-01:00", 0, At(1899, 12, 30, 16, 7, 9)},
      // an offset that does not read leaves the value as written
      {u"2024-03-05T14:07:09+xx", 2, At(2024, 3, 5, 14, 7, 9)},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    SCOPED_TRACE(text.toStdString());
    // No case expects -1, so a reader that reports success without setting the value is caught.
    TDateTime v = -1;
    ASSERT_TRUE(TryISOStrToDateTime(text, v, c.kind));
    EXPECT_TRUE(SameMoment(v, c.expected));
    EXPECT_TRUE(SameMoment(ISOStrToDateTime(text, c.kind), c.expected));
  }
}

TEST(OPUtils, RejectsTextsThatAreNoDateOrTime) {
  struct Case {
    const char16_t* text;
    int kind;
    const char16_t* message;
  };
  // The texts fail for different reasons: a missing part, a day or month that does not exist, a
  // wrong number of digits, or an hour or minute out of range.
  const Case cases[] = {
      {u"2024-03", 1, u"'2024-03' ist kein gültiges Datum"},
      {u"2024-02-30", 1, u"'2024-02-30' ist kein gültiges Datum"},
      {u"2024035", 1, u"'2024035' ist kein gültiges Datum"},
      {u"", 1, u"'' ist kein gültiges Datum"},
      {u"2500", 0, u"'2500' ist keine gültige Uhrzeit"},  // hour 25
      {u"1460", 0, u"'1460' ist keine gültige Uhrzeit"},
      {u"12:61", 0, u"'12:61' ist keine gültige Uhrzeit"},
      {u"2024-13-05T14:07", 2, u"'2024-13-05T14:07' ist keine gültige Datums- und Uhrzeitangabe"},
      {u"2024-03-05T25:07", 2, u"'2024-03-05T25:07' ist keine gültige Datums- und Uhrzeitangabe"},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    SCOPED_TRACE(text.toStdString());
    TDateTime v = 0;
    EXPECT_FALSE(TryISOStrToDateTime(text, v, c.kind));
    try {
      (void)ISOStrToDateTime(text, c.kind);
      // Reached only when the call above did not throw.
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), QString::fromUtf16(c.message));
    }
  }
}

TEST(OPUtils, InvalidDateDoesNotReadTheTime) {
  TDateTime v = 0;
  // If the time were read in spite of the bad date, 12:00 would leave 0.5 in v instead of 0.
  EXPECT_FALSE(TryISOStrToDateTime(QStringLiteral("2024-02-31T12:00"), v, 2));
  EXPECT_EQ(v, 0.0);
}
