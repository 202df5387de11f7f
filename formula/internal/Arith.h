// The 80-bit arithmetic that both evaluators and the functions share. Every result is checked:
// a division by zero, an invalid operation (NaN, root of a negative number, integer out of range)
// or an overflow raises MathFault with the platform's German message instead of a processor trap.
#pragma once

#include <cmath>
#include <cstdint>

#include "formula/MParserHN.h"
#include "foundation/Exceptions.h"
#include "foundation/Extended.h"

namespace formula::internal {

// An arithmetic fault. The engines report it as EParserParseError with the column of the operator
// or the function call.
class MathFault : public Exception {
 public:
  using Exception::Exception;
};

[[noreturn]] void RaiseZeroDivide();
[[noreturn]] void RaiseInvalidOp();
[[noreturn]] void RaiseOverflow();

// Returns `value` when it is finite; NaN raises an invalid operation, infinity an overflow.
inline Extended Checked(Extended value) {
  if (!std::isfinite(value)) {
    if (std::isnan(value)) RaiseInvalidOp();
    RaiseOverflow();
  }
  return value;
}

Extended Divide(Extended a, Extended b);
// a to the power b: exponent 0 gives 1, 0 to a positive power 0, a whole exponent allows a
// negative base, a fractional exponent of a negative base is an invalid operation.
Extended Power(Extended base, Extended exponent);
// The a-th root of b (the "//" operator): b raised to 1/a.
Extended Root(Extended a, Extended b);
// Both values truncated toward zero to 64-bit integers, then divided or taken modulo.
Extended IntDiv(Extended a, Extended b);
Extended IntMod(Extended a, Extended b);
// Truncation toward zero to a 64-bit integer; out of range raises an invalid operation.
int64_t TruncInt64(Extended value);

// One operand of an operator list: the operator before it, its value and the column of that
// operator (where a fault of the operation is reported).
struct OperandEntry {
  TOperKind op = okUnknown;
  Extended value = 0;
  int32_t column = 0;
};

// Folds "*", "/", DIV and MOD from the left into the entry before them, then adds and subtracts
// from the left. Requires count >= 1. An arithmetic fault raises EParserParseError at the column of
// the operator that caused it.
Extended CombineEntries(const OperandEntry* entries, int count);

// Applies a binary operator of the folding steps (*, /, DIV, MOD, +, -).
Extended Apply(TOperKind op, Extended left, Extended right);

}  // namespace formula::internal
