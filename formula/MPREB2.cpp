/*
 * Computes areas: surfaces along coordinate lines, polygons, triangles, parts of circles, and
 * curved surfaces of solids. The two coordinate functions work on the raw parameter list in Parse,
 * because its length varies, and pass it to shared helpers. The others implement Compute on values
 * in declared order. REBHeron and REBTangentCorner are free functions so that formulas outside
 * this group can use the same calculation.
 */
#include "formula/MPREB2.h"

#include <cmath>

#include "formula/internal/Arith.h"
#include "formula/internal/Messages.h"
#include "formula/internal/REBShared.h"

using namespace formula::internal;

namespace {
constexpr Extended kPi = 3.1415926535897932385L;
}

// Sides 3, 4, 5 give s = 6 and 6 * 3 * 2 * 1 = 36, so the area is 6. Sides such as 1, 2, 3 that
// lie flat on each other give 0 and are accepted.
Extended REBHeron(Extended a, Extended b, Extended c) {
  const Extended s = (a + b + c) / 2;
  const Extended product = Checked(s * (s - a) * (s - b) * (s - c));
  if (product < 0) RaiseInvalidOp();  // the sides form no triangle
  return std::sqrt(product);
}

// The area between two tangents of length t and the arc touching both: t = 10 and alpha = 100 give
// 100 * (1 - pi / 4), about 21.46. Alpha must lie between 0 and 200 exclusive, since the tangent
// is 0 at one end and has its pole at the other.
Extended REBTangentCorner(Extended t, Extended alpha) {
  const Extended tangent = TREBFunc::REBTan(alpha / 2);
  return Divide(t * t, tangent) * (1 - Divide(alpha * kPi, REBFullCircle * tangent));
}

void TREBFunc2::AddFuncs(TCustomMathParser& Parser) {
  Parser.AddFunc(std::make_unique<TREB202>());
  Parser.AddFunc(std::make_unique<TREB203>());
  Parser.AddFunc(std::make_unique<TREB210>());
  Parser.AddFunc(std::make_unique<TREB211>());
  Parser.AddFunc(std::make_unique<TREB212>());
  Parser.AddFunc(std::make_unique<TREB220>());
  Parser.AddFunc(std::make_unique<TREB221>());
  Parser.AddFunc(std::make_unique<TREB230>());
  Parser.AddFunc(std::make_unique<TREB231>());
  Parser.AddFunc(std::make_unique<TREB232>());
  Parser.AddFunc(std::make_unique<TREB233>());
  Parser.AddFunc(std::make_unique<TREB234>());
  Parser.AddFunc(std::make_unique<TREB235>());
  Parser.AddFunc(std::make_unique<TREB236>());
  Parser.AddFunc(std::make_unique<TREB237>());
  Parser.AddFunc(std::make_unique<TREB238>());
  Parser.AddFunc(std::make_unique<TREB239>());
  Parser.AddFunc(std::make_unique<TREB241>());
  Parser.AddFunc(std::make_unique<TREB242>());
}

// Only four names are declared, but five parameters are the minimum: two points and the factor.
TREB202::TREB202() { Declare(u"GAEB202", {P(u"Y1"), P(u"Z1"), P(u"Y2"), P(u"Z2")}, 5, 2147483647u); }

// The last parameter is kept out of the coordinates by passing one less than the count, and is
// then evaluated as the factor.
Extended TREB202::Parse(const QString& sCall, const TParams& Params) {
  const Extended length = CoordinateLength(*this, sCall, Params, Params.size() - 1);
  const Extended factor = CheckFlScope(sCall, int32_t(Params.size() - 1), Params);
  return Checked(length * factor);
}

std::vector<TParamName> TREB202::TrueParamNames(const QString&, const TParams& Params) {
  std::vector<TParamName> names;
  int value = 0;
  for (size_t i = 0; i < Params.size(); ++i) {
    // Tested before the separator, so the last parameter is named B whatever it contains. Five
    // parameters give Y1, Z1, Y2, Z2, B.
    if (i + 1 == Params.size()) {
      names.push_back(TParamName{QStringLiteral("B")});
    } else if (IsSeparator(Params[i])) {
      names.push_back(TParamName{QStringLiteral("Sep")});
      value = 0;
    } else {
      names.push_back(
          TParamName{(value % 2 == 0 ? QStringLiteral("Y") : QStringLiteral("Z")) + QString::number(value / 2 + 1)});
      ++value;
    }
  }
  return names;
}

TREB203::TREB203() { Declare(u"GAEB203", {}, 4, 2147483647u); }

// Z comes first here, the reverse of GAEB202: indices 0 to 3 give Z1, Y1, Z2, Y2.
QString TREB203::VariadicName(int32_t iIndex) {
  return (iIndex % 2 == 0 ? QStringLiteral("Z") : QStringLiteral("Y")) + QString::number(iIndex / 2 + 1);
}

Extended TREB203::Parse(const QString& sCall, const TParams& Params) {
  // An odd count leaves the last point with one coordinate, so the error points at the last
  // parameter before any area is computed.
  if (Params.size() % 2 != 0) {
    throw EParserParamError(MsgParamSequence(sCall, int(Params.size())), Params.back().iStart);
  }
  return PolygonArea(*this, sCall, Params, Params.size());
}

std::vector<TParamName> TREB203::TrueParamNames(const QString&, const TParams& Params) {
  std::vector<TParamName> names;
  for (size_t i = 0; i < Params.size(); ++i) names.push_back(TParamName{VariadicName(int32_t(i))});
  return names;
}

TREB210::TREB210() { Declare(u"GAEB210", {P(u"a"), P(u"h")}); }
Extended TREB210::Compute(const std::vector<Extended>& v) { return v[0] * v[1] / 2; }

TREB211::TREB211() { Declare(u"GAEB211", {P(u"a"), P(u"b"), AtMost(u"alpha", 100)}); }
// Two sides and the angle between them: 4, 3 and 100 gon give 6.
Extended TREB211::Compute(const std::vector<Extended>& v) { return v[0] * v[1] * REBSin(v[2]) / 2; }

TREB212::TREB212() { Declare(u"GAEB212", {P(u"a"), P(u"b"), P(u"c")}); }
Extended TREB212::Compute(const std::vector<Extended>& v) { return REBHeron(v[0], v[1], v[2]); }

TREB220::TREB220() { Declare(u"GAEB220", {P(u"a"), P(u"b")}); }
Extended TREB220::Compute(const std::vector<Extended>& v) { return v[0] * v[1]; }

TREB221::TREB221() { Declare(u"GAEB221", {P(u"a"), P(u"b"), P(u"h")}); }
// Trapezoid: parallel sides 4 and 6 at height 3 give 15.
Extended TREB221::Compute(const std::vector<Extended>& v) { return (v[0] + v[1]) / 2 * v[2]; }

TREB230::TREB230() { Declare(u"GAEB230", {P(u"r"), P(u"alpha")}); }
// Circle sector: r = 10 and alpha = 100 give about 78.54, a quarter of the circle.
Extended TREB230::Compute(const std::vector<Extended>& v) { return v[0] * v[0] * v[1] * kPi / REBFullCircle; }

TREB231::TREB231() { Declare(u"GAEB231", {P(u"R"), P(u"r"), P(u"alpha")}); }
// Ring sector, the outer sector less the inner one; the result turns negative if r is larger than
// R.
Extended TREB231::Compute(const std::vector<Extended>& v) {
  return (v[0] * v[0] - v[1] * v[1]) * v[2] * kPi / REBFullCircle;
}

TREB232::TREB232() { Declare(u"GAEB232", {P(u"r"), P(u"alpha")}); }
// Circle segment, the sector less its triangle. The first term is the angle in radians, while
// REBSin takes gon; alpha = 200 gives the half circle.
Extended TREB232::Compute(const std::vector<Extended>& v) {
  return (v[1] * kPi / 200 - REBSin(v[1])) * v[0] * v[0] / 2;
}

TREB233::TREB233() { Declare(u"GAEB233", {P(u"s"), P(u"h")}); }
// Two thirds of the enclosing rectangle, exact for a parabola: s = 6 and h = 2 give 8.
Extended TREB233::Compute(const std::vector<Extended>& v) { return 2 * v[0] * v[1] / 3; }

TREB234::TREB234() { Declare(u"GAEB234", {P(u"r"), P(u"alpha")}); }
// The same corner as in REBTangentCorner, but from the radius instead of the tangent length. At
// 100 gon both lengths are equal, so r = 10 gives 21.46 here too.
Extended TREB234::Compute(const std::vector<Extended>& v) {
  return (REBTan(v[1] / 2) - v[1] * kPi / REBFullCircle) * v[0] * v[0];
}

// Both ends are excluded, as REBTangentCorner needs.
TREB235::TREB235() { Declare(u"GAEB235", {P(u"T"), OpenRange(u"alpha", 0, 200)}); }
Extended TREB235::Compute(const std::vector<Extended>& v) { return REBTangentCorner(v[0], v[1]); }

TREB236::TREB236() { Declare(u"GAEB236", {P(u"a"), P(u"b")}); }
Extended TREB236::Compute(const std::vector<Extended>& v) { return kPi * v[0] * v[1]; }

TREB237::TREB237() { Declare(u"GAEB237", {P(u"r")}); }
Extended TREB237::Compute(const std::vector<Extended>& v) { return 4 * kPi * v[0] * v[0]; }

TREB238::TREB238() { Declare(u"GAEB238", {P(u"r"), P(u"H")}); }
// Curved surface of a spherical cap, where r is the radius of its base circle and not of the
// sphere.
Extended TREB238::Compute(const std::vector<Extended>& v) { return kPi * (v[0] * v[0] + v[1] * v[1]); }

TREB239::TREB239() { Declare(u"GAEB239", {P(u"r"), P(u"H")}); }
// Here r is the radius of the sphere or cylinder itself. For a half sphere, with H = r, this and
// GAEB238 agree on 2 * pi * r * r.
Extended TREB239::Compute(const std::vector<Extended>& v) { return 2 * kPi * v[0] * v[1]; }

TREB241::TREB241() { Declare(u"GAEB241", {P(u"R"), P(u"r"), P(u"alpha"), P(u"H")}); }
// Side surface of a truncated cone over the angle alpha: R = 5, r = 2, H = 4 have the slant height
// 5, and 400 gon give 35 * pi, about 109.96. The difference is squared, so it does not matter
// which radius is larger.
Extended TREB241::Compute(const std::vector<Extended>& v) {
  const Extended d = v[0] - v[1];
  return v[2] * (v[0] + v[1]) * std::sqrt(Checked(d * d + v[3] * v[3])) * kPi / REBFullCircle;
}

TREB242::TREB242() { Declare(u"GAEB242", {P(u"r"), P(u"alpha"), P(u"H")}); }
// Side surface of a cylinder over the angle alpha: r = 2, H = 3 and a full 400 gon give 12 * pi,
// about 37.70.
Extended TREB242::Compute(const std::vector<Extended>& v) { return v[0] * v[1] * v[2] * kPi / 200; }
