// Fixed-point money: a signed 64-bit count of ten-thousandths (four decimal places).
// Arithmetic is checked: a result outside the 64-bit range raises EOverflow instead of wrapping,
// division by zero raises EZeroDivide. Conversions from floats round to nearest, ties to even,
// as the x87 store does.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>

#include "foundation/Extended.h"

class Currency {
 public:
  static constexpr int64_t kScale = 10000;

  constexpr Currency() = default;
  [[nodiscard]] static constexpr Currency FromRaw(int64_t raw) {
    Currency c;
    c.raw_ = raw;
    return c;
  }
  // Raises EOverflow when the value is not finite or outside the currency range.
  [[nodiscard]] static Currency FromExtended(Extended value);
  [[nodiscard]] static Currency FromDouble(double value) { return FromExtended(static_cast<Extended>(value)); }
  [[nodiscard]] static Currency FromInt(int64_t whole_units);  // raises EOverflow outside the range
  // Empty when the value is not finite or outside the currency range.
  [[nodiscard]] static std::optional<Currency> TryFromExtended(Extended value);

  [[nodiscard]] constexpr int64_t Raw() const { return raw_; }
  [[nodiscard]] Extended ToExtended() const { return static_cast<Extended>(raw_) / kScale; }
  [[nodiscard]] double ToDouble() const { return static_cast<double>(ToExtended()); }
  [[nodiscard]] constexpr bool IsZero() const { return raw_ == 0; }

  constexpr auto operator<=>(const Currency&) const = default;

  Currency operator-() const;
  Currency& operator+=(Currency other);
  Currency& operator-=(Currency other);
  friend Currency operator+(Currency a, Currency b) { return a += b; }
  friend Currency operator-(Currency a, Currency b) { return a -= b; }
  // Exact product and quotient, rounded to four places with ties to even.
  friend Currency operator*(Currency a, Currency b);
  friend Currency operator/(Currency a, Currency b);
  friend Currency operator*(Currency a, int64_t factor);

 private:
  int64_t raw_ = 0;
};

// True when x is finite and -(2^63 - 1) <= x * 10000 <= 2^63 - 1.
[[nodiscard]] bool IsInCurrencyRange(Extended x);
