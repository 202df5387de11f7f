// Date helpers: ISO 8601 texts in both directions (independent of the locale), ISO week numbers
// and the week token of date formats, year arithmetic and the conversion between UTC and local
// time (the process's time zone, through QtCore). Nothing here raises on bad text.
#pragma once

#include <QString>

#include "foundation/DateTime.h"
#include "foundation/FormatSettings.h"

[[nodiscard]] int YearOfDate(TDateTime date);
[[nodiscard]] TDateTime StartOfYearDate(TDateTime date);  // 1 January of its year
[[nodiscard]] TDateTime EndOfYearDate(TDateTime date);    // 31 December of its year, no time
[[nodiscard]] int DayOfYearNo(TDateTime date);            // 1 for 1 January
// ISO 8601 week: 2021-01-01 lies in week 53 (of 2020), 2024-12-30 in week 1 (of 2025).
[[nodiscard]] int WeekOfYearISO(TDateTime date);

// Count 0 keeps the date. A count that makes whole months (count * 12 whole) moves the date by
// months, the day clamped to the month's end; any other count adds Int(count * 365) days.
[[nodiscard]] TDateTime AddYears(double count, TDateTime date);
[[nodiscard]] double YearSpan365(TDateTime date1, TDateTime date2);  // (date1 - date2) / 365
// The whole days of `date` with the time of day of `time` (counted backwards for negative dates).
[[nodiscard]] TDateTime CombineDateTime(TDateTime time, TDateTime date);

// Order of day, month and year in the short date format: 0 month first, 1 day first, 2 year first.
[[nodiscard]] int GetShortDateOrder(const FormatSettings& settings = ProgramFormatSettings());
// "mm/dd/yyyy", "dd/mm/yyyy" or "yyyy/mm/dd" by GetShortDateOrder.
[[nodiscard]] QString GetShortDateOrderFormat(const FormatSettings& settings = ProgramFormatSettings());
// Date formatting where "K" (one digit at least) and "KK" (two digits) outside quotes stand for the
// ISO week number.
[[nodiscard]] QString FormatDateTimeKW(const QString& format, TDateTime date,
                                       const FormatSettings& settings = ProgramFormatSettings());

// kind 0: "hh:nn:ss[.zzz]", 1: "yyyy-mm-dd", 2: date, blank, time, 3: date, "T", time; other: empty.
[[nodiscard]] QString DateTimeToISOText(int kind, bool with_msec, TDateTime date);
// Reads ISO text of the given kind (as above; kind 0 reads a time, 1 a date, 2 and 3 a date with an
// optional time). Dates as yyyy-mm-dd or yyyymmdd, times as hh:nn[:ss[.fff]] or hhnn[ss[fff]].
// A zone "Z", "+hh:mm" or "-hh:mm" (also "hh" or "hhmm") after the time converts the value from that
// offset to local time. Returns false and leaves `date` at 0 when the text does not parse.
[[nodiscard]] bool ISOTextToDateTime(const QString& text, TDateTime& date, int kind);

// Conversions in the process's time zone; a value outside the calendar comes back unchanged.
[[nodiscard]] TDateTime UTCToLocalDateTime(TDateTime date);
[[nodiscard]] TDateTime LocalToUTCDateTime(TDateTime date);
