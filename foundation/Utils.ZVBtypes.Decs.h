// Decimal places of an amount, quantity or price: `Min` places always written, `Max` places the
// value is rounded to. Rounding goes through two program-wide rounding functions (one for floats,
// one for currency amounts) that start as ties-to-even rounding and are exchanged during start-up
// (commercial rounding from foundation/Utils.MathFct.h); they are set on the main thread before any
// other thread rounds.
#pragma once

#include <cstdint>

#include <QString>

#include "foundation/Currency.h"
#include "foundation/Extended.h"

// The rounding functions take the number of places as int, so both the unsigned places of TDecs and
// the signed places of the commercial functions pass unchanged.
using TDecsRoundFloatFunc = Extended (*)(int digits, Extended value);
using TDecsRoundCurrFunc = Currency (*)(int digits, Currency value);

class TDecs {
 public:
  uint8_t Min = 0;
  uint8_t Max = 0;

  constexpr TDecs() = default;
  // Stores what it is given; Correct() establishes Min <= Max <= 20.
  constexpr TDecs(uint8_t iMin, uint8_t iMax) : Min(iMin), Max(iMax) {}
  constexpr explicit TDecs(uint8_t iDecs) : Min(iDecs), Max(iDecs) {}

  void Correct();
  constexpr bool operator==(const TDecs&) const = default;

  // Rounded to Max places by the program-wide rounding functions. The float forms never raise
  // (a value not finite comes back unchanged).
  [[nodiscard]] double Round(double dValue) const;
  [[nodiscard]] Extended Round(Extended dValue) const;
  // Raises EOverflow when the rounded amount leaves the currency range (both installed functions
  // can, for amounts within half a step of the ends); a total that catches it stays null.
  [[nodiscard]] Currency Round(Currency cValue) const;

  // The rounded value written with Min fixed and Max - Min optional places under
  // ProgramFormatSettings(); bDisplay adds thousands separators. The currency forms raise
  // EOverflow as Round(Currency) does.
  [[nodiscard]] QString Fmt(double dValue, bool bDisplay) const;
  [[nodiscard]] QString Fmt(Extended dValue, bool bDisplay) const;
  [[nodiscard]] QString Fmt(Currency cValue, bool bDisplay) const;
  // Fmt(cValue, true) with the currency sign placed by iCurrFmt: 0 "€1", 1 "1€", 2 "€ 1",
  // 3 and above "1 €". An empty sign adds nothing.
  [[nodiscard]] QString Fmt(Currency cValue, const QString& sCurrSign, uint8_t iCurrFmt) const;

  // The float-format mask of Fmt: ",0.00##" for Min 2, Max 4 with bDisplay.
  [[nodiscard]] QString DecsFormatMask(bool bDisplay) const;
};

// Platform rounding with ties to even (0.5 -> 0, 2.5 -> 2). Digits are clamped to -20..20.
[[nodiscard]] Extended DefaultRoundFloat(int digits, Extended value);
// The same on the exact ten-thousandths. Raises EOverflow when the rounded amount leaves the range.
[[nodiscard]] Currency DefaultRoundCurr(int digits, Currency value);

// nullptr installs the default function. An installed currency function raises EOverflow, never
// wraps, when the rounded amount leaves the range.
void SetDecsFloatRoundFunc(TDecsRoundFloatFunc func);
void SetDecsCurrRoundFunc(TDecsRoundCurrFunc func);
