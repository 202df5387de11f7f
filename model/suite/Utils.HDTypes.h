// The exports of the holiday plug-in library. Texts cross the boundary as zero-terminated UTF-16; a
// Boolean answer is a 32-bit integer, non-zero for true; dates are day counts since 1899-12-30 with
// the time of day as the fraction.
#pragma once

#include <cstdint>

extern "C" {
// True while `index` names a state; fills its code or its caption into the buffer given.
using THDEnumStates = int32_t (*)(int32_t index, char16_t* code, char16_t* caption);
// True while `index` names a province of `state`; fills its number and caption.
using THDEnumLands = int32_t (*)(int32_t index, const char16_t* state, int32_t* land, char16_t* caption);
// True while `index` names a holiday of `state`; fills its caption.
using THDEnumHolidays = int32_t (*)(int32_t index, const char16_t* state, char16_t* caption);
// Looked up and kept, never called: its arguments are not fixed.
using THDGetHoliday = void (*)();
// The number of the holiday on that date, above 0 when the date is one.
using THDIsHoliday = int32_t (*)(const char16_t* state, int32_t land, const double* date);
// True when that holiday is free of work in that year.
using THDIsHolidayFree = int32_t (*)(const char16_t* state, int32_t land, int32_t holiday, int32_t year);
// The number of characters of every text buffer the plug-in is handed.
using THDBufferLength = int32_t (*)();
}
