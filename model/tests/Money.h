// Amounts in tests: written as decimal text, printed as decimal text when a check fails.
#pragma once

#include <cstdlib>
#include <ostream>

#include "foundation/Currency.h"
#include "foundation/Utils.ZVBtypes.h"

// "12.34" as an amount; the text is exact to four places.
inline Currency Money(const char* text) { return Currency::FromExtended(std::strtold(text, nullptr)); }

inline void PrintTo(const Currency& value, std::ostream* os) {
  const int64_t raw = value.Raw();
  const uint64_t magnitude = raw < 0 ? 0 - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
  *os << (raw < 0 ? "-" : "") << magnitude / 10000 << '.';
  const uint64_t fraction = magnitude % 10000;
  *os << fraction / 1000 << fraction / 100 % 10 << fraction / 10 % 10 << fraction % 10;
}

inline void PrintTo(const TCurrency& value, std::ostream* os) {
  if (value.IsNull())
    *os << "null";
  else
    PrintTo(value.Value(), os);
}
