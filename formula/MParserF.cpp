/*
 * Supplies the parser's built-in functions and the user-defined function whose body is a formula
 * text. A call reaches a function object through Parse, which fetches its parameters with
 * CheckFlScope or, where no scope applies, with GetParamValue; the one- and two-parameter bases
 * then hand plain numbers to Compute. CheckFlScope reads the virtual GetParams, so a limit set in
 * a GetParams override takes effect before the arithmetic runs. Angle functions work in radians
 * inside and take their outer unit from the last letter of the name used in the call.
 * AddBuildInFuncs gives a parser one object per function class. TUserFunction writes the parameter
 * values into its formula text and has that text evaluated.
 */
#include "formula/MParserF.h"

#include <chrono>
#include <cmath>

#include "formula/internal/Arith.h"
#include "formula/internal/Scanner.h"
#include "foundation/FormatSettings.h"

using namespace formula::internal;

namespace {

// The L suffix matters: without it these digits would be rounded to double before reaching the
// 80-bit type.
constexpr Extended kPi = 3.1415926535897932385L;
constexpr Extended kDegToRad = 0.017453292519943295769L;
// A full circle has 400 gon, so one gon is pi / 200.
constexpr Extended kGonToRad = 0.015707963267948966192L;
constexpr Extended kRadToDeg = 57.295779513082320877L;
constexpr Extended kRadToGon = 63.661977236758134305L;

// The order of the list fixes the index under which GetNames answers a name. AddFunc later
// registers the object under each of them.
void Names(TCustomFunction& f, std::initializer_list<const char16_t*> names) {
  for (const char16_t* n : names) f.AddName(QString::fromUtf16(n));
}

// The natural logarithm with the platform's faults: 0 divides by zero, a negative number is invalid.
Extended CheckedLn(Extended x) {
  if (x == 0) RaiseZeroDivide();
  if (x < 0) RaiseInvalidOp();
  return Checked(std::log(x));
}

// The shift keeps the upper 53 of the 64 random bits, and the factor 2^-53 scales them to the
// range from 0 up to but excluding 1. The largest possible result is 1 - 2^-53.
Extended Uniform(std::mt19937_64& random) { return Extended(random() >> 11) * 0x1.0p-53L; }

uint64_t ClockSeed() { return uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()); }

}  // namespace

// Rounds to `digits` decimals, halves away from zero, by working on the magnitude and putting the
// sign back at the end: -2.5 with 0 digits gives -3. A fractional digit count is cut, so 2.9 acts
// as 2, and a negative count rounds to tens, hundreds and so on.
Extended RoundKValue(Extended value, Extended digits) {
  const Extended d = std::trunc(Checked(digits));
  const bool negative = value < 0;
  const Extended a = std::fabs(Checked(value));
  const Extended ip = std::trunc(a);
  const Extended fp = a - ip;
  Extended r = 0;
  if (d == 0) {
    // The tolerance is compared at double precision, so 2.4999999999 reaches the half as intended
    // even where its extended fraction lies a few units below it.
    r = double(fp + 1e-10L) >= 0.5 ? ip + 1 : ip;
  } else if (d > 0) {
    // Beyond 19 places extended precision holds no further digit to round.
    if (fp == 0 || d > 19) return value;
    // The whole part stays out of the scaling so that its digits cost the fraction no precision.
    // For 1.005 and 2 digits, c is 100, f is about 0.50000001, g becomes 1 and the result is 1.01.
    const Extended c = std::pow(10, d);
    const Extended f = c * (fp + 1e-10L);
    const Extended g = std::trunc(f) + (f - std::trunc(f) >= 0.5L ? 1 : 0);
    // A fraction that rounds up to a full unit carries into the whole part: 1.999 with 2 digits
    // gives g = 100 = c, hence 2.
    r = g >= c ? ip + 1 + (g - c) / c : ip + g / c;
  } else {
    // Scales down, rounds to a whole number and scales back: 1250 with -2 digits gives b = 100,
    // 12.5 rounds to 13, and the result is 1300. The inner call has 0 digits, so the recursion
    // ends after one level.
    const Extended b = std::pow(10, -d);
    if (!std::isfinite(b)) return 0;  // rounded to a power of ten beyond the range: nothing is left
    r = b * RoundKValue(a / b, 0);
  }
  return negative ? -r : r;
}

// ---- Bases ---------------------------------------------------------------------------------------

Extended TOneParamFunc::Parse(const QString& sCall, const TParams& Params) {
  // The scope check comes first, so a Compute of this family can rely on the limits its GetParams
  // sets.
  return Checked(Compute(sCall, CheckFlScope(sCall, 0, Params)));
}

Extended TCompatibilityFunc::Parse(const QString& sCall, const TParams& Params) {
  // Two separate statements fix the order of evaluation, which C++ leaves open for function
  // arguments. When both parameters are faulty, the fault of the first is the one reported.
  const Extended a = CheckFlScope(sCall, 0, Params);
  const Extended b = CheckFlScope(sCall, 1, Params);
  return Checked(Compute(a, b));
}

TParamDesc TAngleFunc::GetParams(const QString& sCall, int32_t iIndex) {
  TParamDesc desc = TOneParamFunc::GetParams(sCall, iIndex);
  if (iIndex == 0) desc.Kinds = {pkAngle};
  return desc;
}

// Converts by the last letter of the call name, ignoring case: D means degrees, G means gon,
// anything else is taken as radians. SinD with 90 thus computes the sine of pi / 2. A new name for
// such a function must not end in D or G unless that conversion is wanted.
Extended TAngleFunc::ToRadians(const QString& sCall, Extended angle) {
  if (sCall.isEmpty()) return angle;
  const char16_t last = sCall.back().toUpper().unicode();
  if (last == u'D') return Checked(angle * kDegToRad);
  if (last == u'G') return Checked(angle * kGonToRad);
  return angle;
}

// The counterpart of ToRadians for functions that return an angle, with the same suffix rule:
// ArcTanD of 1 computes pi / 4 and returns 45.
Extended TAngleFunc::FromRadians(const QString& sCall, Extended radians) {
  if (sCall.isEmpty()) return radians;
  const char16_t last = sCall.back().toUpper().unicode();
  if (last == u'D') return Checked(radians * kRadToDeg);
  if (last == u'G') return Checked(radians * kRadToGon);
  return radians;
}

Extended TAngleFunc::Parse(const QString& sCall, const TParams& Params) {
  // The scope is checked on the number as the caller wrote it, before the conversion. Limits in a
  // GetParams override therefore have to be given in the unit of the call.
  return Checked(Compute(sCall, ToRadians(sCall, CheckFlScope(sCall, 0, Params))));
}

// Goes straight to TOneParamFunc so that the parameter is not marked pkAngle. Here the result is
// the angle and the parameter is a plain number.
TParamDesc TAngleRsltFunc::GetParams(const QString& sCall, int32_t iIndex) {
  return TOneParamFunc::GetParams(sCall, iIndex);
}

Extended TAngleRsltFunc::Parse(const QString& sCall, const TParams& Params) {
  return FromRadians(sCall, Checked(Compute(sCall, CheckFlScope(sCall, 0, Params))));
}

TAngleConvFunc::TAngleConvFunc() { Names(*this, {u"RadToDeg", u"RadToGrad", u"DegToRad", u"GradToRad"}); }

Extended TAngleConvFunc::Compute(const QString& sCall, Extended x) {
  if (TCustomMathParser::CompareID(sCall, u"RadToDeg")) return x * kRadToDeg;
  if (TCustomMathParser::CompareID(sCall, u"RadToGrad")) return x * kRadToGon;
  if (TCustomMathParser::CompareID(sCall, u"DegToRad")) return x * kDegToRad;
  // Reached for GradToRad. A further name needs its own test above, or it would silently get this
  // conversion.
  return x * kGonToRad;
}

TRoundKFunc::TRoundKFunc() {
  Names(*this, {u"RoundK"});
  SetParamCount(2, 2);
}

TParamDesc TRoundKFunc::GetParams(const QString& sCall, int32_t iIndex) {
  TParamDesc desc = TBuildInFunc::GetParams(sCall, iIndex);
  if (iIndex == 0) desc.Name = QStringLiteral("X");
  if (iIndex == 1) {
    desc.Name = QStringLiteral("Digits");
    desc.Kinds = {pkInteger};
  }
  return desc;
}

Extended TRoundKFunc::Parse(const QString&, const TParams& Params) {
  // GetParamValue does not consult GetParams, so the pkInteger kind is not enforced here;
  // RoundKValue cuts the fraction of the digit count itself. Both indexes exist because
  // ParseExpression checks the count before it runs Parse.
  const Extended x = GetParamValue(Params[0]);
  const Extended digits = GetParamValue(Params[1]);
  return Checked(RoundKValue(x, digits));
}

TIfFunc::TIfFunc() {
  Names(*this, {u"If"});
  SetParamCount(2, 3);
}

TParamDesc TIfFunc::GetParams(const QString& sCall, int32_t iIndex) {
  TParamDesc desc = TBuildInFunc::GetParams(sCall, iIndex);
  static const char16_t* const kNames[] = {u"Cond", u"TRUE", u"FALSE"};
  if (iIndex >= 0 && iIndex < 3) desc.Name = QString::fromUtf16(kNames[iIndex]);
  return desc;
}

// Evaluates the condition and then just the chosen branch, so a fault in the other branch does not
// surface: a condition on X can guard a division by X.
Extended TIfFunc::Parse(const QString&, const TParams& Params) {
  const Extended cond = GetParamValue(Params[0]);
  // Magnitudes up to 1e-16 count as false, which absorbs rounding residue of a computed condition;
  // -1 counts as true.
  if (std::fabs(cond) > 1e-16L) return GetParamValue(Params[1]);
  // Without a third parameter a false condition yields 0.
  return Params.size() > 2 ? GetParamValue(Params[2]) : 0;
}

// ---- Constants and angle functions ---------------------------------------------------------------

TPIConst::TPIConst() : TConstFunc(kPi) { Names(*this, {u"PI"}); }
TEConst::TEConst() : TConstFunc(2.718282L) { Names(*this, {u"e"}); }

TTanFunc::TTanFunc() { Names(*this, {u"Tan", u"TanD", u"TanG"}); }
Extended TTanFunc::Compute(const QString&, Extended x) { return std::tan(x); }
TTanhFunc::TTanhFunc() { Names(*this, {u"TanH", u"TanHD", u"TanHG"}); }
Extended TTanhFunc::Compute(const QString&, Extended x) { return std::tanh(x); }
TCoTanFunc::TCoTanFunc() { Names(*this, {u"CoTan", u"CoTanD", u"CoTanG"}); }
// The tangent of 0 is 0, and a plain division there would quietly give infinity; Divide is the
// checked form.
Extended TCoTanFunc::Compute(const QString&, Extended x) { return Divide(1, std::tan(x)); }
TSinFunc::TSinFunc() { Names(*this, {u"Sin", u"SinD", u"SinG"}); }
Extended TSinFunc::Compute(const QString&, Extended x) { return std::sin(x); }
TSinhFunc::TSinhFunc() { Names(*this, {u"SinH", u"SinHD", u"SinHG"}); }
Extended TSinhFunc::Compute(const QString&, Extended x) { return std::sinh(x); }
TCosFunc::TCosFunc() { Names(*this, {u"Cos", u"CosD", u"CosG"}); }
Extended TCosFunc::Compute(const QString&, Extended x) { return std::cos(x); }
TCoshFunc::TCoshFunc() { Names(*this, {u"CosH", u"CosHD", u"CosHG"}); }
Extended TCoshFunc::Compute(const QString&, Extended x) { return std::cosh(x); }

TArcTanFunc::TArcTanFunc() { Names(*this, {u"ArcTan", u"ArcTanD", u"ArcTanG"}); }
Extended TArcTanFunc::Compute(const QString&, Extended x) { return std::atan(x); }

TArcSinFunc::TArcSinFunc() { Names(*this, {u"ArcSin", u"ArcSinD", u"ArcSinG"}); }
TParamDesc TArcSinFunc::GetParams(const QString& sCall, int32_t iIndex) {
  TParamDesc desc = TAngleRsltFunc::GetParams(sCall, iIndex);
  // Outside -1 to 1 std::asin would return NaN. The inclusive limits let CheckFlScope refuse such
  // a value with the parameter's position, while both ends stay valid: ArcSinD of 1 is 90.
  TCustomMathParser::SetMinParam(true, desc, -1);
  TCustomMathParser::SetMaxParam(true, desc, 1);
  return desc;
}
Extended TArcSinFunc::Compute(const QString&, Extended x) { return std::asin(x); }

TArcCosFunc::TArcCosFunc() { Names(*this, {u"ArcCos", u"ArcCosD", u"ArcCosG"}); }
TParamDesc TArcCosFunc::GetParams(const QString& sCall, int32_t iIndex) {
  TParamDesc desc = TAngleRsltFunc::GetParams(sCall, iIndex);
  // The same closed range as for ArcSin, since std::acos has no real result outside it.
  TCustomMathParser::SetMinParam(true, desc, -1);
  TCustomMathParser::SetMaxParam(true, desc, 1);
  return desc;
}
Extended TArcCosFunc::Compute(const QString&, Extended x) { return std::acos(x); }

TArcCotFunc::TArcCotFunc() { Names(*this, {u"ArcCot", u"ArcCotD", u"ArcCotG"}); }
// Using atan2 keeps the result between 0 and pi without a jump and without dividing by x: 0 gives
// pi / 2 and -1 gives 3 pi / 4, where atan(1 / x) would give -pi / 4.
Extended TArcCotFunc::Compute(const QString&, Extended x) { return std::atan2(1, x); }

TArcTan2Func::TArcTan2Func() {
  Names(*this, {u"ArcTan2", u"ArcTan2D", u"ArcTan2G"});
  SetParamCount(2, 2);
}
TParamDesc TArcTan2Func::GetParams(const QString& sCall, int32_t iIndex) {
  TParamDesc desc = TBuildInFunc::GetParams(sCall, iIndex);
  if (iIndex == 0) desc.Name = QStringLiteral("Y");
  if (iIndex == 1) desc.Name = QStringLiteral("X");
  return desc;
}
// Takes Y before X, as std::atan2 does, and so finds the quadrant from both signs: Y = 1 and X =
// -1 give 3 pi / 4, or 135 through ArcTan2D.
Extended TArcTan2Func::Parse(const QString& sCall, const TParams& Params) {
  const Extended y = CheckFlScope(sCall, 0, Params);
  const Extended x = CheckFlScope(sCall, 1, Params);
  return TAngleFunc::FromRadians(sCall, Checked(std::atan2(y, x)));
}

// ---- Plain functions -----------------------------------------------------------------------------

TExpFunc::TExpFunc() { Names(*this, {u"Exp"}); }
Extended TExpFunc::Compute(const QString&, Extended x) { return std::exp(x); }
TLNFunc::TLNFunc() { Names(*this, {u"Ln"}); }
Extended TLNFunc::Compute(const QString&, Extended x) { return CheckedLn(x); }
TLog10Func::TLog10Func() { Names(*this, {u"Log10"}); }
Extended TLog10Func::Compute(const QString&, Extended x) {
  // Called for its faults on zero and negative numbers; its result is dropped. std::log10 alone
  // would return -infinity or NaN.
  CheckedLn(x);
  return std::log10(x);
}
TLog2Func::TLog2Func() { Names(*this, {u"Log2"}); }
Extended TLog2Func::Compute(const QString&, Extended x) {
  CheckedLn(x);
  return std::log2(x);
}
TSQRFunc::TSQRFunc() { Names(*this, {u"Sqr"}); }
Extended TSQRFunc::Compute(const QString&, Extended x) { return x * x; }

TSQRTFunc::TSQRTFunc() { Names(*this, {u"Sqrt"}); }
TParamDesc TSQRTFunc::GetParams(const QString& sCall, int32_t iIndex) {
  TParamDesc desc = TOneParamFunc::GetParams(sCall, iIndex);
  TCustomMathParser::SetMinParam(true, desc, 0);
  return desc;
}
Extended TSQRTFunc::Compute(const QString&, Extended x) {
  // GetParams already sets 0 as the lower limit for calls through Parse. This test keeps the rule
  // inside Compute too, where std::sqrt would return NaN.
  if (x < 0) RaiseInvalidOp();
  return std::sqrt(x);
}

TAbsFunc::TAbsFunc() { Names(*this, {u"Abs"}); }
Extended TAbsFunc::Compute(const QString&, Extended x) { return std::fabs(x); }
TTruncFunc::TTruncFunc() { Names(*this, {u"Trunc"}); }
Extended TTruncFunc::Compute(const QString&, Extended x) { return std::trunc(x); }
TIntFunc::TIntFunc() { Names(*this, {u"Int"}); }
Extended TIntFunc::Compute(const QString&, Extended x) { return std::trunc(x); }
TFracFunc::TFracFunc() { Names(*this, {u"Frac"}); }
// The fraction keeps the sign of x: -2.75 gives -0.75.
Extended TFracFunc::Compute(const QString&, Extended x) { return x - std::trunc(x); }
TCeilFunc::TCeilFunc() { Names(*this, {u"Ceil"}); }
Extended TCeilFunc::Compute(const QString&, Extended x) {
  // Truncation cuts towards zero, which is already upwards for negative numbers, so one is added
  // just for a positive fraction: 2.1 gives 3 and -2.1 gives -2.
  return x - std::trunc(x) > 0 ? std::trunc(x + 1) : std::trunc(x);
}
TFloorFunc::TFloorFunc() { Names(*this, {u"Floor"}); }
Extended TFloorFunc::Compute(const QString&, Extended x) {
  // The mirror image of Ceil: -2.1 becomes trunc(-3.1) = -3, while 2.1 is simply cut to 2.
  return x - std::trunc(x) < 0 ? std::trunc(x - 1) : std::trunc(x);
}
THeavsideFunc::THeavsideFunc() { Names(*this, {u"Heav"}); }
// The step includes zero: Heav of 0 is 1.
Extended THeavsideFunc::Compute(const QString&, Extended x) { return x < 0 ? 0 : 1; }
TSignFunc::TSignFunc() { Names(*this, {u"Sign"}); }
Extended TSignFunc::Compute(const QString&, Extended x) { return x < 0 ? -1 : (x > 0 ? 1 : 0); }
TZeroFunc::TZeroFunc() { Names(*this, {u"Zero"}); }
// Answers 0 for zero and 1 for everything else, with an exact comparison and no tolerance.
Extended TZeroFunc::Compute(const QString&, Extended x) { return x == 0 ? 0 : 1; }
TPhaseFunc::TPhaseFunc() { Names(*this, {u"PH"}); }
Extended TPhaseFunc::Compute(const QString&, Extended x) {
  // Drops the nearest whole number of turns from y and scales the rest, so the result lies between
  // -pi and pi. A y of 1.25 leaves 0.25 and gives pi / 2; y = 0.5 gives pi, but y = 1.5 rounds to
  // 2 and gives -pi.
  const Extended y = x / 0.6366197723675813431L;
  return (y - std::nearbyint(y)) * 6.283185307179586477L;  // halves to even
}
TRoundFunc::TRoundFunc() { Names(*this, {u"Round"}); }
Extended TRoundFunc::Compute(const QString&, Extended x) { return RoundKValue(x, 0); }
TEexFunc::TEexFunc() { Names(*this, {u"Eex"}); }
Extended TEexFunc::Compute(const QString&, Extended x) { return Power(10, x); }

TRndFunc::TRndFunc() : FRandom(ClockSeed()) { Names(*this, {u"Rnd"}); }
// The factor stays below 1, so for x = 6.9 the results run from 0 up to but excluding 6; they are
// not whole numbers.
Extended TRndFunc::Compute(const QString&, Extended x) { return std::trunc(x) * Uniform(FRandom); }

TRandomFunc::TRandomFunc() : FRandom(ClockSeed()) {
  Names(*this, {u"Random"});
  // One parameter is accepted, but Parse does not evaluate it, so it has no influence on the
  // result.
  SetParamCount(0, 1);
}
Extended TRandomFunc::Parse(const QString&, const TParams&) { return Uniform(FRandom); }

TMaxFunc::TMaxFunc() {
  Names(*this, {u"Max"});
  // The upper bound is the largest int32_t, which keeps the index cast in Parse within range.
  SetParamCount(2, 2147483647u);
}
Extended TMaxFunc::Parse(const QString& sCall, const TParams& Params) {
  Extended result = CheckFlScope(sCall, 0, Params);
  for (size_t i = 1; i < Params.size(); ++i) result = std::max(result, CheckFlScope(sCall, int32_t(i), Params));
  return result;
}
TMinFunc::TMinFunc() {
  Names(*this, {u"Min"});
  SetParamCount(2, 2147483647u);
}
Extended TMinFunc::Parse(const QString& sCall, const TParams& Params) {
  Extended result = CheckFlScope(sCall, 0, Params);
  for (size_t i = 1; i < Params.size(); ++i) result = std::min(result, CheckFlScope(sCall, int32_t(i), Params));
  return result;
}

TArgFunc::TArgFunc() { Names(*this, {u"Arg"}); }
Extended TArgFunc::Compute(Extended a, Extended b) {
  // The quotient b / a does not exist here, so the angle is set directly from the sign of b; b = 0
  // takes the negative branch.
  if (a == 0) return b > 0 ? kPi / 2 : -kPi / 2;
  const Extended angle = std::atan(Divide(b, a));
  // The arctangent covers just the half plane with positive a, so pi is added for negative a. With
  // a = -1 and b = -1 this gives pi / 4 + pi = 5 pi / 4, whereas atan2 would give -3 pi / 4.
  return a < 0 ? angle + kPi : angle;
}
TPowerFunc::TPowerFunc() { Names(*this, {u"Power"}); }
Extended TPowerFunc::Compute(Extended a, Extended b) { return Power(a, b); }
TLogNFunc::TLogNFunc() { Names(*this, {u"LogN"}); }
// The base comes first: a = 2 and b = 8 give 3. Base 1 has the logarithm 0 and ends as a division
// by zero.
Extended TLogNFunc::Compute(Extended a, Extended b) { return Divide(CheckedLn(b), CheckedLn(a)); }

TIntPowerFunc::TIntPowerFunc() {
  Names(*this, {u"IntPower"});
  SetParamCount(2, 2);
}
TParamDesc TIntPowerFunc::GetParams(const QString& sCall, int32_t iIndex) {
  TParamDesc desc = TBuildInFunc::GetParams(sCall, iIndex);
  if (iIndex == 1) desc.Kinds = {pkInteger};
  return desc;
}
Extended TIntPowerFunc::Parse(const QString&, const TParams& Params) {
  const Extended a = GetParamValue(Params[0]);
  // The fraction of the exponent is cut, not rounded: 2.9 acts as 2.
  const Extended b = Extended(TruncInt64(GetParamValue(Params[1])));
  return Power(a, b);  // a whole exponent takes the binary exponentiation path
}

// ---- Registration --------------------------------------------------------------------------------

void AddBuildInFuncs(TCustomMathParser& parser) {
  parser.AddFunc(std::make_unique<TPIConst>());
  parser.AddFunc(std::make_unique<TEConst>());
  parser.AddFunc(std::make_unique<TTanFunc>());
  parser.AddFunc(std::make_unique<TTanhFunc>());
  parser.AddFunc(std::make_unique<TArcTanFunc>());
  parser.AddFunc(std::make_unique<TArcTan2Func>());
  parser.AddFunc(std::make_unique<TArcSinFunc>());
  parser.AddFunc(std::make_unique<TArcCosFunc>());
  parser.AddFunc(std::make_unique<TArcCotFunc>());
  parser.AddFunc(std::make_unique<TCoTanFunc>());
  parser.AddFunc(std::make_unique<TSinFunc>());
  parser.AddFunc(std::make_unique<TSinhFunc>());
  parser.AddFunc(std::make_unique<TCosFunc>());
  parser.AddFunc(std::make_unique<TCoshFunc>());
  parser.AddFunc(std::make_unique<TExpFunc>());
  parser.AddFunc(std::make_unique<TLNFunc>());
  parser.AddFunc(std::make_unique<TLog10Func>());
  parser.AddFunc(std::make_unique<TLog2Func>());
  parser.AddFunc(std::make_unique<TSQRFunc>());
  parser.AddFunc(std::make_unique<TSQRTFunc>());
  parser.AddFunc(std::make_unique<TAbsFunc>());
  parser.AddFunc(std::make_unique<TTruncFunc>());
  parser.AddFunc(std::make_unique<TIntFunc>());
  parser.AddFunc(std::make_unique<TFracFunc>());
  parser.AddFunc(std::make_unique<TCeilFunc>());
  parser.AddFunc(std::make_unique<TFloorFunc>());
  parser.AddFunc(std::make_unique<THeavsideFunc>());
  parser.AddFunc(std::make_unique<TSignFunc>());
  parser.AddFunc(std::make_unique<TZeroFunc>());
  parser.AddFunc(std::make_unique<TPhaseFunc>());
  parser.AddFunc(std::make_unique<TRndFunc>());
  parser.AddFunc(std::make_unique<TRandomFunc>());
  parser.AddFunc(std::make_unique<TMaxFunc>());
  parser.AddFunc(std::make_unique<TMinFunc>());
  parser.AddFunc(std::make_unique<TArgFunc>());
  parser.AddFunc(std::make_unique<TPowerFunc>());
  parser.AddFunc(std::make_unique<TIntPowerFunc>());
  parser.AddFunc(std::make_unique<TLogNFunc>());
  parser.AddFunc(std::make_unique<TRoundFunc>());
  parser.AddFunc(std::make_unique<TRoundKFunc>());
  parser.AddFunc(std::make_unique<TAngleConvFunc>());
  parser.AddFunc(std::make_unique<TEexFunc>());
  parser.AddFunc(std::make_unique<TIfFunc>());
}

// ---- TUserFunction -------------------------------------------------------------------------------

void TUserFunction::SetNames(int32_t iIndex, const QString& Value) {
  // An index outside the list, negative ones included, appends the name. Just the object's own
  // list changes: a parser entry holds its own copy of the name, so an earlier registration keeps
  // the old one.
  if (iIndex >= 0 && size_t(iIndex) < FNames.size()) {
    FNames[size_t(iIndex)] = Value;
  } else {
    FNames.push_back(Value);
  }
}

void TUserFunction::ClearNames() { FNames.clear(); }

bool TUserFunction::GetGraphic(const QString& sCall, Stream& stream) {
  // Without a handler the answer is false and the stream is left untouched.
  return FOnGetGraphic && FOnGetGraphic(this, sCall, stream);
}

bool TUserFunction::GetFormula(const QString& sCall, Stream& stream) {
  return FOnGetFormula && FOnGetFormula(this, sCall, stream);
}

QString TUserFunction::GetHelpStr(const QString& sCall) {
  QString text;
  if (FOnGetHelpStr) FOnGetHelpStr(this, sCall, text);
  return text;
}

TParamDesc TUserFunction::GetParams(const QString& sCall, int32_t iIndex) {
  // An index without a stored description falls back to the one of the base class.
  if (iIndex >= 0 && uint32_t(iIndex) < FMaxParams && size_t(iIndex) < FParams.size()) return FParams[size_t(iIndex)];
  return TCustomFunction::GetParams(sCall, iIndex);
}

// Replaces a description but keeps the parameter's name, because Parse finds the places to fill in
// the formula by that name. An index out of range is ignored.
void TUserFunction::SetParams(const QString&, int32_t iIndex, const TParamDesc& Value) {
  if (iIndex < 0 || size_t(iIndex) >= FParams.size()) return;
  const QString name = FParams[size_t(iIndex)].Name;
  FParams[size_t(iIndex)] = Value;
  FParams[size_t(iIndex)].Name = name;
}

// The formula text stays. With both counts at 0 a call takes no parameters until AddParam or
// SetFormulaStr sets the counts again.
void TUserFunction::ClearParams() {
  FParams.clear();
  SetParamCount(0, 0);
}

// Appends a parameter after all checks have passed, so a refused name leaves the list unchanged.
// SetFormulaStr later rebuilds the list from its text, so a parameter added here survives that
// only if the formula uses its name.
void TUserFunction::AddParam(const QString& sName) {
  const QStringView name = TrimBlanks(sName);
  if (name.isEmpty()) throw EParserInvalidNameSpace(QStringLiteral("Der Bezeichner ist leer."));
  if (ScanIdentLen(name, kFuncFirstChars, kFuncNextChars) == 0) {
    throw EParserInvalidNameSpace(
        QStringLiteral("Das erste Zeichen von \"%1\" ist für einen Bezeichner nicht zulässig.(A-Z,_)").arg(sName));
  }
  // The scan stops at the first character that is not allowed: "a-b" gives length 1 instead of 3.
  if (ScanIdentLen(name, kFuncFirstChars, kFuncNextChars) != name.size()) {
    throw EParserInvalidNameSpace(
        QStringLiteral("Der Bezeichner \"%1\" enthält unzulässige Zeichen.(0-9,A-Z,_)").arg(sName));
  }
  for (const TParamDesc& p : FParams) {
    if (TCustomMathParser::CompareID(p.Name, name)) {
      throw EParserInvalidNameSpace(QStringLiteral("Der Bezeichner \"%1\" ist bereits vergeben.").arg(sName));
    }
  }
  TParamDesc desc;
  desc.Name = name.toString();
  desc.Index = int32_t(FParams.size());
  desc.Kinds = {pkFloat};
  FParams.push_back(std::move(desc));
  // Minimum and maximum are equal, so a call must pass exactly as many values as there are
  // parameters.
  SetParamCount(uint32_t(FParams.size()), uint32_t(FParams.size()));
}

namespace {

// Calls `visit(start, length)` for every identifier outside comments; numbers are skipped whole so
// the exponent of 2e5 is no identifier.
template <typename Visit>
void ForEachIdentifier(QStringView text, Visit visit) {
  // A depth rather than a flag, because comments may nest: in {a{b}c} the c still lies inside the
  // outer comment.
  int comment = 0;
  for (qsizetype i = 0; i < text.size();) {
    const QChar c = text[i];
    if (c == u'{') {
      ++comment;
      ++i;
    } else if (c == u'}') {
      --comment;
      ++i;
    } else if (comment > 0) {
      ++i;
    } else if (c.unicode() >= u'0' && c.unicode() <= u'9') {
      while (i < text.size() && (kFuncNextChars.Contains(text[i].unicode()) || text[i] == u',' || text[i] == u'.')) ++i;
    } else if (const int32_t len = ScanIdentLen(text.sliced(i), kFuncFirstChars, kFuncNextChars); len > 0) {
      // Whole identifiers are reported, so a parameter A is not found inside Abs. The position
      // refers to the caller's text, which lets Parse copy the pieces between two identifiers.
      visit(i, len);
      i += len;
    } else {
      ++i;
    }
  }
}

}  // namespace

// Derives the parameters from the formula, in order of first appearance: A*Sin(B)+a gives A and B,
// since Sin is a function and a repeats A. Functions used in the formula must be registered
// beforehand, or their names become parameters. The members are assigned at the end, so an
// exception on the way leaves the old formula and parameters in place.
void TUserFunction::SetFormulaStr(const QString&, const QString& Value) {
  TCustomMathParser& parser = RequireParser();
  (void)TCustomMathParser::StripComments(Value, true);
  std::vector<TParamDesc> params;
  ForEachIdentifier(Value, [&](qsizetype start, int32_t len) {
    const QString name = Value.mid(start, len);
    TCustomFunction* func = parser.FindFunc(name);
    // Names of other functions, constants such as PI among them, stay in the text. The function's
    // own name does not count as a call and becomes a parameter.
    if (func && func != this) return;
    for (const TParamDesc& p : params) {
      if (TCustomMathParser::CompareID(p.Name, name)) return;
    }
    TParamDesc desc;
    // A parameter that was already known keeps its description, including its limits and its
    // spelling, when the formula is edited; just its index is set anew.
    for (const TParamDesc& old : FParams) {
      if (TCustomMathParser::CompareID(old.Name, name)) desc = old;
    }
    desc.Name = desc.Name.isEmpty() ? name : desc.Name;
    desc.Index = int32_t(params.size());
    if (desc.Kinds.Empty()) desc.Kinds = {pkFloat};
    params.push_back(std::move(desc));
  });
  // Replaced after the scan because the visitor still reads the old list.
  FParams = std::move(params);
  FFormula = Value;
  SetParamCount(uint32_t(FParams.size()), uint32_t(FParams.size()));
}

Extended TUserFunction::Parse(const QString& sCall, const TParams& Params) {
  std::vector<Extended> values;
  // Every value is evaluated and checked against its scope once, however often the formula uses
  // it.
  for (size_t i = 0; i < Params.size(); ++i) values.push_back(CheckFlScope(sCall, int32_t(i), Params));
  QString text;
  qsizetype copied = 0;
  // Builds the text to evaluate by replacing parameter names with numbers: A*Sin(B)+a with 2 and
  // 0.5 becomes 2*Sin(0.5)+2. The scan runs over the stored formula, so inserted text is not
  // searched again.
  ForEachIdentifier(FFormula, [&](qsizetype start, int32_t len) {
    const QStringView name = QStringView(FFormula).sliced(start, len);
    for (size_t i = 0; i < FParams.size() && i < values.size(); ++i) {
      if (!TCustomMathParser::CompareID(FParams[i].Name, name)) continue;
      text += QStringView(FFormula).sliced(copied, start - copied);
      // "." reads back as the decimal separator under any setting of the program.
      static const FormatSettings point_settings = FormatSettings::Invariant();
      text += FloatToStr(values[i], point_settings);
      // `copied` marks the end of what has been carried over. An identifier that is no parameter
      // leaves it alone and is copied later with the next gap or with the tail.
      copied = start + len;
      return;
    }
  });
  text += QStringView(FFormula).sliced(copied);
  // The substituted text does not occur in the user's expression, so its columns are counted from
  // the first parameter of the call, or from 1 when there is none.
  return EvalParamText(text, Params.empty() ? 1 : Params[0].iStart);
}
