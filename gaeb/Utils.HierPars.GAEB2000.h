// The tagged text of GAEB 2000 files (and of the program's settings file): sections
// "#begin[Name]" .. "#end[Name]", properties "[Name]value[end]" on one line or over several,
// structured properties whose elements are split by "|", and comment lines "##".
// Values are kept in their file form (the raw value, with "#", "&", "[", "]" and "|" written as
// "&#35;" and so on); Value() is the decoded text. Numbers are written with a decimal comma whatever
// the user's settings; dates as dd.mm.yyyy, times as hh:mm. Not thread-safe.
#pragma once

#include <cstdint>

#include <QString>
#include <QStringList>

#include "foundation/DateTime.h"

// ---- Value forms. Locale-free; each is a pure function of its arguments.

// `value` with "#", "&", "[", "]" and "|" replaced by "&#35;", "&#38;", "&#91;", "&#93;", "&#124;".
[[nodiscard]] QString EncodeDA2Value(const QString& value);
// Undoes the entities: "&#" + decimal digits + ";" becomes that character when the code is a
// character (1..0x10FFFF, no surrogate), else it stays as written; "&#;" is dropped; any other "&"
// stays. With `is_struct`, "\|" becomes "|" (the escape of a bar inside a structure element).
[[nodiscard]] QString DecodeDA2Value(const QString& raw, bool is_struct);
// The elements encoded and joined by "|"; no elements give an empty text.
[[nodiscard]] QString JoinDA2Struct(const QStringList& values);
// Cut at every "|" without a backslash before it, each piece decoded as a structure element. A
// trailing empty piece is dropped, inner empty pieces are kept; an empty text gives no elements.
[[nodiscard]] QStringList SplitDA2Struct(const QString& raw);

// "dd.mm.yyyy" of the date part.
[[nodiscard]] QString DA2DateToStr(TDateTime date);
// Day from characters 1-2, month 4-5, year 7-10 (separators not looked at); 0 for anything that
// is no valid date.
[[nodiscard]] TDateTime DA2StrToDate(const QString& text);
// "hh:mm" of the time part.
[[nodiscard]] QString DA2TimeToStr(TDateTime time);
// "h:m", "h:m:s" or "h:m:s:ms"; unreadable seconds or milliseconds count 0; 0 when the hour or the
// minute is unreadable or the time is invalid.
[[nodiscard]] TDateTime DA2StrToTime(const QString& text);
