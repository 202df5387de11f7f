// Locale-free reading of ISO 8601 style date and time texts, and local time <-> UTC by the
// operating system's zone rules for the date in question.
#pragma once

#include <QString>

#include "foundation/DateTime.h"

[[nodiscard]] TDateTime LocalToUTC(TDateTime value);
[[nodiscard]] TDateTime UTCToLocal(TDateTime value);

// Kind 0 reads a time, 1 a date, 2 a date and time. `value` starts at 0 and keeps every part read.
// A zone suffix ("Z", "+hh:mm", or "-hh:mm" after the time) shifts the result from UTC to local
// time; an offset that does not read leaves the value unshifted. Never raises.
bool TryISOStrToDateTime(const QString& text, TDateTime& value, int kind);
// Raises EConvertError "'%s' ist keine gültige Uhrzeit" / "'%s' ist kein gültiges Datum" /
// "'%s' ist keine gültige Datums- und Uhrzeitangabe" when the text does not read.
[[nodiscard]] TDateTime ISOStrToDateTime(const QString& text, int kind);
