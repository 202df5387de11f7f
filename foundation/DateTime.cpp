#include "foundation/DateTime.h"

#include <cmath>

#include <QString>

#include "foundation/Exceptions.h"

namespace {

// Days from 0001-01-01 to 1899-12-30.
constexpr int64_t kDelta = 693594;

constexpr int kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                   {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

constexpr double kMsPerDay = 86400000.0;

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  if (month < 1 || month > 12) return 0;
  return kMonthDays[IsLeapYear(year) ? 1 : 0][month - 1];
}

std::optional<TDateTime> TryEncodeDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    return std::nullopt;
  int64_t days = day;
  for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
  const int64_t y = year - 1;
  days += y * 365 + y / 4 - y / 100 + y / 400;
  return static_cast<TDateTime>(days - kDelta);
}

std::optional<TDateTime> TryEncodeTime(int hour, int minute, int second, int msec) {
  if (hour == 24 && minute == 0 && second == 0 && msec == 0) return 1.0;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
    return std::nullopt;
  return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / kMsPerDay;
}

TDateTime EncodeDate(int year, int month, int day) {
  const std::optional<TDateTime> d = TryEncodeDate(year, month, day);
  if (!d) throw EConvertError(QStringLiteral("Ungültiges Argument für Datumskodierung"));
  return *d;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  const std::optional<TDateTime> t = TryEncodeTime(hour, minute, second, msec);
  if (!t) throw EConvertError(QStringLiteral("Ungültiges Argument für Zeitkodierung"));
  return *t;
}

DateParts DecodeDate(TDateTime value) {
  int64_t t = static_cast<int64_t>(std::trunc(value)) + kDelta;  // days since 0001-01-01 minus one
  if (t <= 0) return {};
  --t;
  int64_t y = 1;
  while (t >= 146097) {
    t -= 146097;
    y += 400;
  }
  int64_t i = t / 36524;
  int64_t d = t % 36524;
  if (i == 4) {
    i = 3;
    d += 36524;
  }
  y += i * 100;
  i = d / 1461;
  d = d % 1461;
  y += i * 4;
  i = d / 365;
  d = d % 365;
  if (i == 4) {
    i = 3;
    d += 365;
  }
  y += i;
  DateParts parts;
  parts.year = static_cast<int>(y);
  const int leap = IsLeapYear(parts.year) ? 1 : 0;
  int m = 0;
  while (d >= kMonthDays[leap][m]) {
    d -= kMonthDays[leap][m];
    ++m;
  }
  parts.month = m + 1;
  parts.day = static_cast<int>(d) + 1;
  return parts;
}

TimeParts DecodeTime(TDateTime value) {
  const double fraction = std::fabs(value - std::trunc(value));
  int64_t ms = static_cast<int64_t>(std::llround(fraction * kMsPerDay));
  if (ms >= static_cast<int64_t>(kMsPerDay)) ms = static_cast<int64_t>(kMsPerDay) - 1;
  TimeParts parts;
  parts.msec = static_cast<int>(ms % 1000);
  ms /= 1000;
  parts.second = static_cast<int>(ms % 60);
  ms /= 60;
  parts.minute = static_cast<int>(ms % 60);
  parts.hour = static_cast<int>(ms / 60);
  return parts;
}

int DayOfWeek(TDateTime value) {
  const int64_t days = static_cast<int64_t>(std::trunc(value)) + kDelta;  // 0001-01-01 was a Monday
  return static_cast<int>(((days % 7) + 7) % 7) + 1;
}

TDateTime DateOf(TDateTime value) { return std::trunc(value); }

TDateTime TimeOf(TDateTime value) { return std::fabs(value - std::trunc(value)); }
