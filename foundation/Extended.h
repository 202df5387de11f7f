// The wide float of the formula engine and of rounding: 80-bit x87 extended precision.
// Everything that the program computes "in extended" uses this type; never build with fast-math.
#pragma once

#include <limits>

using Extended = long double;
static_assert(std::numeric_limits<Extended>::digits == 64, "Extended must be the 80-bit x87 format");
