// Date-time values as the program stores them: days since 1899-12-30 as a double, the time of day
// as the fraction. Negative values count backwards in whole days with a positive time fraction.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QString>

#include "foundation/FormatSettings.h"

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

// ---------------------------------------------------------------------------------------------------
// Clock. Now() is the local date and time; tests pin it with SetNowHook. The hook is set on the main
// thread before other threads read the clock; an empty hook restores the system clock.
using NowHook = std::function<TDateTime()>;
[[nodiscard]] TDateTime Now();
void SetNowHook(NowHook hook);

// ---------------------------------------------------------------------------------------------------
// Date and time texts. The overloads without settings use ProgramFormatSettings().
//
// Masks (letters in either case): d, dd day; ddd, dddd short and long day name; ddddd short date;
// dddddd long date; m, mm month (minutes right after an hour); mmm, mmmm month names; yy, yyyy
// year; h, hh hour; n, nn minute; s, ss second; z, zzz millisecond; t short time; tt long time;
// c short date and, unless the time is midnight, long time; am/pm, a/p and ampm switch to a 12-hour
// clock; "/" and ":" write the settings' separators; text in single or double quotes and any other
// character is copied.
[[nodiscard]] QString FormatDateTime(const QString& format, TDateTime value, const FormatSettings& settings);
[[nodiscard]] QString FormatDateTime(const QString& format, TDateTime value);
[[nodiscard]] QString DateToStr(TDateTime value, const FormatSettings& settings);  // short date
[[nodiscard]] QString DateToStr(TDateTime value);
[[nodiscard]] QString TimeToStr(TDateTime value, const FormatSettings& settings);  // long time
[[nodiscard]] QString TimeToStr(TDateTime value);
[[nodiscard]] QString DateTimeToStr(TDateTime value, const FormatSettings& settings);  // mask "c"
[[nodiscard]] QString DateTimeToStr(TDateTime value);

// Date texts: two or three numbers separated by the date separator, in the order of the short date
// format (day-month-year, month-day-year or year-month-day); blanks around them are skipped. Two
// numbers take the current year; years of one or two digits follow TwoDigitYearCenturyWindow.
// Time texts: hours[:minutes[:seconds[<decimal separator>milliseconds]]] with an optional AM/PM
// before or after. Date-time texts: a date, optionally followed by a time, or a time alone.
// The Try forms return false for anything else (the target is unchanged); the others raise
// EConvertError with the German message naming the text.
[[nodiscard]] bool TryStrToDate(const QString& text, TDateTime& value, const FormatSettings& settings);
[[nodiscard]] bool TryStrToDate(const QString& text, TDateTime& value);
[[nodiscard]] TDateTime StrToDate(const QString& text, const FormatSettings& settings);
[[nodiscard]] TDateTime StrToDate(const QString& text);
[[nodiscard]] bool TryStrToTime(const QString& text, TDateTime& value, const FormatSettings& settings);
[[nodiscard]] bool TryStrToTime(const QString& text, TDateTime& value);
[[nodiscard]] TDateTime StrToTime(const QString& text, const FormatSettings& settings);
[[nodiscard]] TDateTime StrToTime(const QString& text);
[[nodiscard]] bool TryStrToDateTime(const QString& text, TDateTime& value, const FormatSettings& settings);
[[nodiscard]] bool TryStrToDateTime(const QString& text, TDateTime& value);
[[nodiscard]] TDateTime StrToDateTime(const QString& text, const FormatSettings& settings);
[[nodiscard]] TDateTime StrToDateTime(const QString& text);
