/*
 * Computes lengths: right-angled triangles, coordinate lines, arcs, chords, tangents and
 * transition curves. The first two functions override Parse because their parameters include a
 * sign or separators that must be read as text. The others only declare their parameters and
 * implement Compute, where v holds the values in the order of the declaration, so the two must be
 * changed together. Angles are in gon, and kPi / 200 turns them into radians.
 */
#include "formula/MPREB1.h"

#include <cmath>

#include "formula/internal/Arith.h"
#include "formula/internal/REBShared.h"
#include "formula/internal/Scanner.h"

using namespace formula::internal;

namespace {
constexpr Extended kPi = 3.1415926535897932385L;
}

void TREBFunc1::AddFuncs(TCustomMathParser& Parser) {
  Parser.AddFunc(std::make_unique<TREB101>());
  Parser.AddFunc(std::make_unique<TREB102>());
  Parser.AddFunc(std::make_unique<TREB130>());
  Parser.AddFunc(std::make_unique<TREB131>());
  Parser.AddFunc(std::make_unique<TREB132>());
  Parser.AddFunc(std::make_unique<TREB133>());
  Parser.AddFunc(std::make_unique<TREB134>());
  Parser.AddFunc(std::make_unique<TREB135>());
  Parser.AddFunc(std::make_unique<TREB136>());
  Parser.AddFunc(std::make_unique<TREB150>());
  Parser.AddFunc(std::make_unique<TREB151>());
  Parser.AddFunc(std::make_unique<TREB152>());
  Parser.AddFunc(std::make_unique<TREB153>());
}

TREB101::TREB101() { Declare(u"GAEB101", {P(u"a/c/c"), P(u"Sign"), P(u"b/a/b")}); }

// The base description is kept, but the middle parameter accepts only a plus or minus sign.
TParamDesc TREB101::GetParams(const QString& sCall, int32_t iIndex) {
  TParamDesc desc = TREBFunc1::GetParams(sCall, iIndex);
  if (iIndex == 1) desc.Kinds = {pkPlus, pkMinus};
  return desc;
}

// With "+", 3 and 4 give the hypotenuse 5; with "-", 5 and 3 give the other side 4. The sign is
// checked before either length is evaluated, so a wrong sign is reported first.
Extended TREB101::Parse(const QString& sCall, const TParams& Params) {
  const TParam& sign = Params[1];
  const QString op = TrimBlanks(TCustomMathParser::StripParam(sign, true)).toString();
  if (op != u"+" && op != u"-") {
    TCustomMathParser::ErrInvalidValueScope(sCall, TrimBlanks(sign.Param).toString(), QStringLiteral("+,-"),
                                            sign.iStart, 2);
  }
  const Extended p1 = CheckFlScope(sCall, 0, Params);
  const Extended p3 = CheckFlScope(sCall, 2, Params);
  if (op == u"+") return std::sqrt(Checked(p1 * p1 + p3 * p3));
  // A hypotenuse shorter than the side would put a negative number under the root. Equal lengths
  // pass and give 0.
  if (p1 < p3) {
    TCustomMathParser::ErrInvalidValueScope(sCall, TrimBlanks(Params[0].Param).toString(),
                                            QStringLiteral("Param1>=Param2"), Params[0].iStart, 1);
  }
  return std::sqrt(Checked(p1 * p1 - p3 * p3));
}

// The names follow the sign, because the first value is a side with "+" but the hypotenuse with
// "-". A missing sign gets the plus names, and parameters beyond the third get none.
std::vector<TParamName> TREB101::TrueParamNames(const QString&, const TParams& Params) {
  const bool minus = Params.size() > 1 && TrimBlanks(TCustomMathParser::StripParam(Params[1], false)) == u"-";
  const char16_t* const plus_names[] = {u"a", u"Sign", u"b"};
  const char16_t* const minus_names[] = {u"c", u"Sign", u"a/b"};
  std::vector<TParamName> names;
  for (size_t i = 0; i < Params.size() && i < 3; ++i) {
    names.push_back(TParamName{QString::fromUtf16(minus ? minus_names[i] : plus_names[i])});
  }
  return names;
}

TREB102::TREB102() { Declare(u"GAEB102", {P(u"Y1"), P(u"Z1"), P(u"Y2"), P(u"Z2")}, 4, 2147483647u); }

Extended TREB102::Parse(const QString& sCall, const TParams& Params) {
  return CoordinateLength(*this, sCall, Params, Params.size());
}

// Numbering starts again after each separator: two points, a separator and one point give Y1, Z1,
// Y2, Z2, Sep, Y1, Z1.
std::vector<TParamName> TREB102::TrueParamNames(const QString&, const TParams& Params) {
  std::vector<TParamName> names;
  int value = 0;
  for (const TParam& p : Params) {
    if (IsSeparator(p)) {
      names.push_back(TParamName{QStringLiteral("Sep")});
      value = 0;
      continue;
    }
    names.push_back(
        TParamName{(value % 2 == 0 ? QStringLiteral("Y") : QStringLiteral("Z")) + QString::number(value / 2 + 1)});
    ++value;
  }
  return names;
}

TREB130::TREB130() { Declare(u"GAEB130", {P(u"r"), P(u"alpha")}); }
// Arc length: r = 10 and alpha = 100 give a quarter circle, about 15.71.
Extended TREB130::Compute(const std::vector<Extended>& v) { return v[0] * v[1] * kPi / 200; }

TREB131::TREB131() { Declare(u"GAEB131", {P(u"B"), NotZero(u"r"), P(u"s")}); }
// Scales an arc of radius r to the parallel one at distance s: B = 10, r = 50, s = 5 give 11. A
// negative s leads inwards.
Extended TREB131::Compute(const std::vector<Extended>& v) { return Divide(v[0] * (v[1] + v[2]), v[1]); }

TREB132::TREB132() { Declare(u"GAEB132", {P(u"r"), P(u"alpha"), P(u"beta")}); }
// Arc between two directions; beta smaller than alpha gives a negative length, as no full circle
// is added.
Extended TREB132::Compute(const std::vector<Extended>& v) { return v[0] * 2 * kPi * (v[2] - v[1]) / REBFullCircle; }

TREB133::TREB133() { Declare(u"GAEB133", {NotZero(u"s"), P(u"h")}); }
// Approximates a flat arc from chord s and rise h without needing the radius: s = 10 and h = 1
// give 308 / 30, about 10.27, and h = 0 gives s itself.
Extended TREB133::Compute(const std::vector<Extended>& v) {
  return Divide(3 * v[0] * v[0] + 8 * v[1] * v[1], 3 * v[0]);
}

// The tangent of half the angle has its pole at 100 gon, so alpha has to stay below 200.
TREB134::TREB134() { Declare(u"GAEB134", {P(u"r"), Below(u"alpha", 200)}); }
Extended TREB134::Compute(const std::vector<Extended>& v) { return v[0] * REBTan(v[1] / 2); }

TREB135::TREB135() { Declare(u"GAEB135", {P(u"r"), Below(u"alpha", 200)}); }
// Chord length: r = 10 and alpha = 100 give about 14.14.
Extended TREB135::Compute(const std::vector<Extended>& v) { return 2 * v[0] * REBSin(v[1] / 2); }

TREB136::TREB136() { Declare(u"GAEB136", {P(u"a"), P(u"b")}); }
// Approximate perimeter of an ellipse from its half axes; with a = b = r it becomes exactly the
// circle's 2 * pi * r. Axes of opposite sign are refused before the root.
Extended TREB136::Compute(const std::vector<Extended>& v) {
  const Extended ab = v[0] * v[1];
  if (ab < 0) RaiseInvalidOp();
  return kPi * (1.5L * (v[0] + v[1]) - std::sqrt(ab));
}

TREB150::TREB150() { Declare(u"GAEB150", {P(u"A"), NotZero(u"r")}); }
// Length of a clothoid from its parameter A and end radius r: 100 and 200 give 50.
Extended TREB150::Compute(const std::vector<Extended>& v) { return Divide(v[0] * v[0], v[1]); }

TREB151::TREB151() { Declare(u"GAEB151", {P(u"A"), NotZero(u"r"), NotZero(u"R")}); }
// The piece of a clothoid between two radii, positive when r is the smaller one: A = 100, r = 200,
// R = 500 give 50 - 20 = 30.
Extended TREB151::Compute(const std::vector<Extended>& v) {
  return Divide(v[0] * v[0], v[1]) - Divide(v[0] * v[0], v[2]);
}

TREB152::TREB152() { Declare(u"GAEB152", {P(u"L"), P(u"s"), NotZero(u"r")}); }
Extended TREB152::Compute(const std::vector<Extended>& v) { return v[0] + Divide(v[0] * v[1], 2 * v[2]); }

TREB153::TREB153() { Declare(u"GAEB153", {P(u"L1"), P(u"L2"), P(u"s"), NotZero(u"r"), NotZero(u"R")}); }
// L2 is widened with r and L1 with R, then the two are subtracted: L1 = 20, L2 = 50, s = 4, r =
// 100, R = 250 give 51 - 20.16 = 30.84. Swapping the radii would change the result without any
// error.
Extended TREB153::Compute(const std::vector<Extended>& v) {
  return v[1] + Divide(v[1] * v[2], 2 * v[3]) - (v[0] + Divide(v[0] * v[2], 2 * v[4]));
}
