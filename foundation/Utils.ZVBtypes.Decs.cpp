/*
 * Rounds amounts to a number of decimal places and writes them as text. The Round forms pass Max
 * and the value to one of two function pointers shared by the whole program; the Fmt forms round
 * first and then format with a mask built from Min and Max. Exchanging a pointer through its
 * setter therefore changes the results of every TDecs at once.
 */
#include "foundation/Utils.ZVBtypes.Decs.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/Exceptions.h"
#include "foundation/FormatSettings.h"
#include "foundation/internal/CurrencyRounding.h"

namespace {

constexpr int kMaxDigits = 20;

// Written during start-up and shut-down only.
TDecsRoundFloatFunc g_round_float = &DefaultRoundFloat;
TDecsRoundCurrFunc g_round_curr = &DefaultRoundCurr;

Extended PowerOfTen(int exponent) {
  Extended p = 1;
  for (int i = 0; i < std::abs(exponent); ++i) p *= 10;  // exact up to 10^27
  return p;
}

}  // namespace

// Max wins over Min: (3, 1) becomes (1, 1), and (25, 30) becomes (20, 20).
void TDecs::Correct() {
  if (Min > kMaxDigits) Min = kMaxDigits;
  if (Max > kMaxDigits) Max = kMaxDigits;
  if (Max < Min) Min = Max;
}

double TDecs::Round(double dValue) const { return static_cast<double>(g_round_float(Max, dValue)); }

Extended TDecs::Round(Extended dValue) const { return g_round_float(Max, dValue); }

Currency TDecs::Round(Currency cValue) const { return g_round_curr(Max, cValue); }

QString TDecs::DecsFormatMask(bool bDisplay) const {
  QString mask = bDisplay ? QStringLiteral(",0") : QStringLiteral("0");
  if (Min == 0 && Max == 0) return mask;
  mask += u'.';
  // Min 0 and Max 3 without thousands separators give "0.###".
  mask += QString(Min, u'0');
  if (Max > Min) mask += QString(Max - Min, u'#');
  return mask;
}

QString TDecs::Fmt(double dValue, bool bDisplay) const { return FormatFloat(DecsFormatMask(bDisplay), Round(dValue)); }

QString TDecs::Fmt(Extended dValue, bool bDisplay) const {
  return FormatFloat(DecsFormatMask(bDisplay), Round(dValue));
}

QString TDecs::Fmt(Currency cValue, bool bDisplay) const { return FormatCurr(DecsFormatMask(bDisplay), Round(cValue)); }

QString TDecs::Fmt(Currency cValue, const QString& sCurrSign, uint8_t iCurrFmt) const {
  const QString text = Fmt(cValue, true);
  // Without a sign the amount stands alone, also in the formats with a blank.
  if (sCurrSign.isEmpty()) return text;
  return PlaceCurrencySign(text, sCurrSign, iCurrFmt);
}

Extended DefaultRoundFloat(int digits, Extended value) {
  if (!std::isfinite(value)) return value;
  digits = std::clamp(digits, -kMaxDigits, kMaxDigits);
  // The factor ignores the sign of digits, which instead picks multiplying or dividing: 0.125 at 2
  // digits scales to 12.5, goes to 12 and returns 0.12; 250 at -2 digits scales to 2.5, goes to 2
  // and returns 200.
  const Extended factor = PowerOfTen(digits);
  // Powers of ten up to 10^20 are exact, so the scaling adds no error of its own.
  const Extended scaled = digits >= 0 ? value * factor : value / factor;
  // A huge value can overflow while being scaled; it is then returned unrounded instead of as
  // infinity.
  if (!std::isfinite(scaled)) return value;
  const Extended rounded = foundation::internal::NearestEven(scaled);  // default mode: to nearest, ties to even
  return digits >= 0 ? rounded / factor : rounded * factor;
}

Currency DefaultRoundCurr(int digits, Currency value) {
  using foundation::internal::Ties;
  return Currency::FromRaw(foundation::internal::RoundToPlaces(value.Raw(), digits, Ties::kToEven));
}

// The fallback keeps the pointer from ever being null, so Round calls it unchecked.
void SetDecsFloatRoundFunc(TDecsRoundFloatFunc func) { g_round_float = func ? func : &DefaultRoundFloat; }

void SetDecsCurrRoundFunc(TDecsRoundCurrFunc func) { g_round_curr = func ? func : &DefaultRoundCurr; }
