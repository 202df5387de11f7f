/*
 * Does the checked arithmetic behind the operators. Apply picks the function for one operator, and
 * CombineEntries runs a whole operand list through it in two passes, products before sums. Faults
 * start as MathFault without a position; CombineEntries turns them into EParserParseError with the
 * operator's column.
 */
#include "formula/internal/Arith.h"

#include <cmath>
#include <limits>
#include <vector>

#include "formula/MParse.h"
#include "formula/internal/Messages.h"

namespace formula::internal {

void RaiseZeroDivide() { throw MathFault(MsgZeroDivide()); }
void RaiseInvalidOp() { throw MathFault(MsgInvalidOp()); }
void RaiseOverflow() { throw MathFault(MsgOverflow()); }

// Separates 0/0, an invalid operation, from a nonzero value divided by zero. The test comes first
// because the division would only yield NaN or infinity.
Extended Divide(Extended a, Extended b) {
  if (b == 0) {
    if (a == 0 || std::isnan(a)) RaiseInvalidOp();
    RaiseZeroDivide();
  }
  return Checked(a / b);
}

namespace {

// Binary exponentiation in extended precision, as the platform's IntPower.
Extended IntPower(Extended base, uint64_t exponent) {
  Extended result = 1;
  Extended factor = base;
  while (exponent != 0) {
    if (exponent & 1u) result *= factor;
    exponent >>= 1;
    if (exponent != 0) factor *= factor;
  }
  return result;
}

}  // namespace

// Exponent 0 is handled first, so 0^0 is 1. Whole exponents within the 32-bit range are multiplied
// out, which permits a negative base; the rest go through the logarithm-based pow.
Extended Power(Extended base, Extended exponent) {
  Checked(base);
  Checked(exponent);
  if (exponent == 0) return 1;
  if (base == 0 && exponent > 0) return 0;
  const Extended whole = std::trunc(exponent);
  if (whole == exponent && std::fabs(exponent) <= Extended(std::numeric_limits<int32_t>::max())) {
    const auto n = uint64_t(std::fabs(exponent));
    if (exponent > 0) return Checked(IntPower(base, n));
    if (base == 0) RaiseZeroDivide();
    const Extended denominator = IntPower(base, n);
    if (denominator == 0) return 0;  // underflow of 1/x^n
    return Checked(1 / Checked(denominator));
  }
  if (base < 0) RaiseInvalidOp();
  if (base == 0) RaiseZeroDivide();  // logarithm of zero
  return Checked(std::pow(base, exponent));
}

// Square and cube roots use the exact library functions, as 1/3 has no exact binary form. Other
// cases go through Power; a = 0 fails in Divide.
Extended Root(Extended a, Extended b) {
  Checked(a);
  Checked(b);
  if (a == 2 && b >= 0) return std::sqrt(b);
  if (a == 3 && b >= 0) return std::cbrt(b);
  return Power(b, Divide(1, a));
}

int64_t TruncInt64(Extended value) {
  const Extended t = std::trunc(Checked(value));
  // 2^63 is exact in extended; the valid range is [-2^63, 2^63).
  constexpr Extended kTwo63 = 9223372036854775808.0L;
  if (t >= kTwo63 || t < -kTwo63) RaiseInvalidOp();
  return int64_t(t);
}

// Cuts before dividing: 7.9 DIV 2.9 is 7 / 2 = 3. A divisor such as 0.5 becomes 0 and raises the
// fault.
Extended IntDiv(Extended a, Extended b) {
  const int64_t x = TruncInt64(a);
  const int64_t y = TruncInt64(b);
  if (y == 0) throw MathFault(MsgIntDivByZero());
  if (x == std::numeric_limits<int64_t>::min() && y == -1) throw MathFault(MsgIntOverflow());
  return Extended(x / y);
}

Extended IntMod(Extended a, Extended b) {
  const int64_t x = TruncInt64(a);
  const int64_t y = TruncInt64(b);
  if (y == 0) throw MathFault(MsgIntDivByZero());
  // The smallest 64-bit integer modulo -1 is undefined in C++, while the remainder by -1 is 0 for
  // any value.
  if (y == -1) return 0;
  return Extended(x % y);
}

Extended Apply(TOperKind op, Extended left, Extended right) {
  switch (op) {
    case okPlus:
      return Checked(left + right);
    case okMinus:
      return Checked(left - right);
    case okMultiply:
      return Checked(left * right);
    case okDivide:
      return Divide(left, right);
    case okDIV:
      return IntDiv(left, right);
    case okMOD:
      return IntMod(left, right);
    case okEXP:
      return Power(left, right);
    case okRAD:
      return Root(left, right);
    default:
      RaiseInvalidOp();
  }
}

// For 2+3*4-10/5 the first pass leaves 2, +12, -2 and the second returns 12.
Extended CombineEntries(const OperandEntry* entries, int count) {
  // The folded products sit in place of the first entry of their run, so no second list is needed:
  // `sums` holds the entries of the second list (operator and value).
  OperandEntry stack_sums[16];
  std::vector<OperandEntry> heap_sums;
  OperandEntry* sums = stack_sums;
  if (count > 16) {
    heap_sums.resize(size_t(count));
    sums = heap_sums.data();
  }
  int n = 0;
  for (int i = 0; i < count; ++i) {
    const OperandEntry& e = entries[i];
    if (i > 0 && (e.op == okMultiply || e.op == okDivide || e.op == okDIV || e.op == okMOD)) {
      try {
        // The first entry is always copied, so n is at least 1 here.
        sums[n - 1].value = Apply(e.op, sums[n - 1].value, e.value);
      } catch (const MathFault& fault) {
        throw EParserParseError(fault.Message(), e.column);
      }
    } else {
      sums[n++] = e;
    }
  }
  Extended result = sums[0].value;
  for (int i = 1; i < n; ++i) {
    try {
      result = Apply(sums[i].op == okMinus ? okMinus : okPlus, result, sums[i].value);
    } catch (const MathFault& fault) {
      throw EParserParseError(fault.Message(), sums[i].column);
    }
  }
  return result;
}

}  // namespace formula::internal
