// Date-time values as the program stores them: days since 1899-12-30 as a double, the time of day
// as the fraction. Negative values count backwards in whole days with a positive time fraction.
#pragma once

#include <cstdint>
#include <optional>

using TDateTime = double;

struct DateParts {
  int year = 0;   // 1..9999
  int month = 0;  // 1..12
  int day = 0;    // 1..31
};

struct TimeParts {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int msec = 0;
};

[[nodiscard]] bool IsLeapYear(int year);
[[nodiscard]] int DaysInMonth(int year, int month);  // 0 for a month outside 1..12
// Empty when the parts do not form a valid date in 1..9999.
[[nodiscard]] std::optional<TDateTime> TryEncodeDate(int year, int month, int day);
// Empty when hour > 23, minute > 59, second > 59 or msec > 999 (24:00:00.000 is accepted as 1.0).
[[nodiscard]] std::optional<TDateTime> TryEncodeTime(int hour, int minute, int second, int msec);
// Raise EConvertError with the German message for an invalid date or time.
[[nodiscard]] TDateTime EncodeDate(int year, int month, int day);
[[nodiscard]] TDateTime EncodeTime(int hour, int minute, int second, int msec);
[[nodiscard]] DateParts DecodeDate(TDateTime value);
// Milliseconds are rounded from the fraction, so 0.5 day gives 12:00:00.000 exactly.
[[nodiscard]] TimeParts DecodeTime(TDateTime value);
[[nodiscard]] int DayOfWeek(TDateTime value);  // 1 = Sunday .. 7 = Saturday
[[nodiscard]] TDateTime DateOf(TDateTime value);
[[nodiscard]] TDateTime TimeOf(TDateTime value);
