/*
 * Computes prism, solid and sphere volumes, one small class per formula. Each constructor declares
 * the call name and the parameters, and that order fixes the indexes that Compute reads from v.
 * Unless a class overrides it, the inherited Parse range-checks the parameters, calls Compute and
 * passes the result through Checked. The polygon and the ramp bring their own Parse, because one
 * takes an open number of points and the other must compare two parameters.
 */
#include "formula/MPREB3.h"

#include <cmath>

#include "formula/MPREB2.h"
#include "formula/internal/Arith.h"
#include "formula/internal/Messages.h"
#include "formula/internal/REBShared.h"
#include "formula/internal/Scanner.h"

using namespace formula::internal;

namespace {
constexpr Extended kPi = 3.1415926535897932385L;
}

// Each object is handed over as a unique_ptr, so the parser owns it. A new formula class can be
// called only after it is added here.
void TREBFunc3::AddFuncs(TCustomMathParser& Parser) {
  Parser.AddFunc(std::make_unique<TREB301>());
  Parser.AddFunc(std::make_unique<TREB303>());
  Parser.AddFunc(std::make_unique<TREB305>());
  Parser.AddFunc(std::make_unique<TREB310>());
  Parser.AddFunc(std::make_unique<TREB311>());
  Parser.AddFunc(std::make_unique<TREB312>());
  Parser.AddFunc(std::make_unique<TREB313>());
  Parser.AddFunc(std::make_unique<TREB314>());
  Parser.AddFunc(std::make_unique<TREB315>());
  Parser.AddFunc(std::make_unique<TREB320>());
  Parser.AddFunc(std::make_unique<TREB321>());
  Parser.AddFunc(std::make_unique<TREB330>());
  Parser.AddFunc(std::make_unique<TREB331>());
  Parser.AddFunc(std::make_unique<TREB332>());
  Parser.AddFunc(std::make_unique<TREB333>());
  Parser.AddFunc(std::make_unique<TREB334>());
  Parser.AddFunc(std::make_unique<TREB335>());
  Parser.AddFunc(std::make_unique<TREB336>());
  Parser.AddFunc(std::make_unique<TREB337>());
  Parser.AddFunc(std::make_unique<TREB338>());
  Parser.AddFunc(std::make_unique<TREB339>());
  Parser.AddFunc(std::make_unique<TREB341>());
  Parser.AddFunc(std::make_unique<TREB342>());
}

TREB301::TREB301() { Declare(u"GAEB301", {P(u"F1"), P(u"F2"), P(u"L")}); }
// Mean of two end areas times their distance: 10, 14 and 5 give 12 * 5 = 60.
Extended TREB301::Compute(const std::vector<Extended>& v) { return (v[0] + v[1]) / 2 * v[2]; }

TREB303::TREB303() {
  // The minimum of 7 is three points plus the depth. The six declared names cover the three
  // points, and later indexes take their name from VariadicName.
  Declare(u"GAEB303", {P(u"Z1"), P(u"Y1"), P(u"Z2"), P(u"Y2"), P(u"Z3"), P(u"Y3")}, 7, 2147483647u);
}

Extended TREB303::Parse(const QString& sCall, const TParams& Params) {
  // Pairs plus one depth always make an odd count, so an even count means that a coordinate or the
  // depth is lacking. The error points at the last parameter.
  if (Params.size() % 2 == 0) {
    throw EParserParamError(MsgParamSequence(sCall, int(Params.size())), Params.back().iStart);
  }
  // The count leaves out the last parameter, which is the depth. With seven parameters, indexes 0
  // to 5 form the points and index 6 is multiplied in below.
  const Extended area = PolygonArea(*this, sCall, Params, Params.size() - 1);
  return Checked(area * CheckFlScope(sCall, int32_t(Params.size() - 1), Params));
}

// Names depend on the actual count, as the depth is whichever parameter comes last: seven give Z1,
// Y1, Z2, Y2, Z3, Y3, D.
std::vector<TParamName> TREB303::TrueParamNames(const QString&, const TParams& Params) {
  std::vector<TParamName> names;
  for (size_t i = 0; i < Params.size(); ++i) {
    if (i + 1 == Params.size()) {
      names.push_back(TParamName{QStringLiteral("D")});
    } else {
      names.push_back(
          TParamName{(i % 2 == 0 ? QStringLiteral("Z") : QStringLiteral("Y")) + QString::number(i / 2 + 1)});
    }
  }
  return names;
}

// m and n are divisors in Compute, hence NotZero.
TREB305::TREB305() { Declare(u"GAEB305", {P(u"b"), P(u"h"), NotZero(u"m"), NotZero(u"n")}); }

Extended TREB305::Parse(const QString& sCall, const TParams& Params) {
  std::vector<Extended> v;
  for (size_t i = 0; i < Params.size(); ++i) v.push_back(CheckFlScope(sCall, int32_t(i), Params));
  // This rule links two parameters, so the limits of a single one cannot express it. It runs after
  // all four have been checked alone, and equal slopes pass.
  if (v[2] < v[3]) {
    TCustomMathParser::ErrInvalidValueScope(
        sCall, TrimBlanks(Params[2].Param).toString() + u';' + TrimBlanks(Params[3].Param).toString(),
        QStringLiteral("Param3>=Param4"), Params[2].iStart, 3);
  }
  return Checked(Compute(v));
}

Extended TREB305::Compute(const std::vector<Extended>& v) {
  const Extended b = v[0];
  const Extended h = v[1];
  const Extended m = v[2];
  const Extended n = v[3];
  const Extended d = Checked(m * m - n * n);
  // m >= n does not rule out a negative d when slopes are negative: m = 1 and n = -2 give 1 - 4 =
  // -3, which has no real root.
  if (d < 0) RaiseInvalidOp();
  // For b = 6, h = 5, m = 5, n = 3: d = 16, so (4 * 6 / 3 + 16 * 5 / 5) * 6 * 5 / 2 = 24 * 15 =
  // 360.
  return (std::sqrt(d) * Divide(b, n) + Divide(d * h, m)) * b * h / 2;
}

TREB310::TREB310() { Declare(u"GAEB310", {P(u"a"), P(u"h"), P(u"H")}); }
Extended TREB310::Compute(const std::vector<Extended>& v) { return v[0] * v[1] / 2 * v[2]; }

TREB311::TREB311() { Declare(u"GAEB311", {P(u"a"), P(u"b"), AtMost(u"alpha", 100), P(u"H")}); }
Extended TREB311::Compute(const std::vector<Extended>& v) { return v[0] * v[1] * REBSin(v[2]) / 2 * v[3]; }

TREB312::TREB312() { Declare(u"GAEB312", {P(u"a"), P(u"b"), P(u"c"), P(u"H")}); }
Extended TREB312::Compute(const std::vector<Extended>& v) { return REBHeron(v[0], v[1], v[2]) * v[3]; }

TREB313::TREB313() { Declare(u"GAEB313", {P(u"a"), P(u"h"), P(u"H1"), P(u"H2"), P(u"H3")}); }
// Triangle area a * h / 2 times the mean of the three corner heights; the divisor 6 joins the 2
// and the 3.
Extended TREB313::Compute(const std::vector<Extended>& v) { return v[0] * v[1] * (v[2] + v[3] + v[4]) / 6; }

TREB314::TREB314() { Declare(u"GAEB314", {P(u"A"), P(u"B"), P(u"H"), P(u"a"), P(u"b")}); }
Extended TREB314::Compute(const std::vector<Extended>& v) {
  // Exactly half of TREB315 for the same input: 4, 3, 6, 2, 1 give 6 * 38 / 12 = 19.
  return v[2] * (2 * v[0] * v[1] + 2 * v[3] * v[4] + v[0] * v[4] + v[3] * v[1]) / 12;
}

TREB315::TREB315() { Declare(u"GAEB315", {P(u"A"), P(u"B"), P(u"H"), P(u"a"), P(u"b")}); }
Extended TREB315::Compute(const std::vector<Extended>& v) {
  // With equal top and bottom (a = A, b = B) the bracket becomes 6 * A * B, and the result is the
  // box A * B * H.
  return v[2] * (2 * v[0] * v[1] + 2 * v[3] * v[4] + v[0] * v[4] + v[3] * v[1]) / 6;
}

TREB320::TREB320() { Declare(u"GAEB320", {P(u"a"), P(u"b"), P(u"H")}); }
Extended TREB320::Compute(const std::vector<Extended>& v) { return v[0] * v[1] * v[2]; }

TREB321::TREB321() { Declare(u"GAEB321", {P(u"a"), P(u"b"), P(u"h"), P(u"H")}); }
Extended TREB321::Compute(const std::vector<Extended>& v) { return (v[0] + v[1]) / 2 * v[2] * v[3]; }

TREB330::TREB330() { Declare(u"GAEB330", {P(u"r"), P(u"alpha"), P(u"H")}); }
// alpha / REBFullCircle is the share of the full cylinder r * r * pi * H.
Extended TREB330::Compute(const std::vector<Extended>& v) { return v[0] * v[0] * v[1] * v[2] * kPi / REBFullCircle; }

TREB331::TREB331() { Declare(u"GAEB331", {P(u"R"), P(u"r"), P(u"alpha"), P(u"H")}); }
Extended TREB331::Compute(const std::vector<Extended>& v) {
  return (v[0] * v[0] - v[1] * v[1]) * v[2] * v[3] * kPi / REBFullCircle;
}

TREB332::TREB332() { Declare(u"GAEB332", {P(u"r"), P(u"alpha"), P(u"H")}); }
Extended TREB332::Compute(const std::vector<Extended>& v) {
  // pi / 200 turns gon into radians. Sector minus triangle leaves the circular segment; at 200 gon
  // the sine vanishes and half a cylinder remains.
  return (v[1] * kPi / 200 - REBSin(v[1])) * v[2] * v[0] * v[0] / 2;
}

TREB333::TREB333() { Declare(u"GAEB333", {P(u"s"), P(u"h"), P(u"H")}); }
Extended TREB333::Compute(const std::vector<Extended>& v) { return v[0] * v[1] * v[2] * 2 / 3; }

TREB334::TREB334() { Declare(u"GAEB334", {P(u"r"), P(u"alpha"), P(u"H")}); }
Extended TREB334::Compute(const std::vector<Extended>& v) {
  // Area between two tangents and their arc: tan(alpha / 2) less half the angle in radians, times
  // r squared. At 100 gon the factor is 1 - pi / 4.
  return v[2] * (REBTan(v[1] / 2) - v[1] * kPi / REBFullCircle) * v[0] * v[0];
}

TREB335::TREB335() { Declare(u"GAEB335", {P(u"T"), P(u"alpha"), P(u"H")}); }
Extended TREB335::Compute(const std::vector<Extended>& v) { return v[2] * REBTangentCorner(v[0], v[1]); }

TREB336::TREB336() { Declare(u"GAEB336", {P(u"a"), P(u"b"), P(u"H")}); }
Extended TREB336::Compute(const std::vector<Extended>& v) { return kPi * v[0] * v[1] * v[2]; }

TREB337::TREB337() { Declare(u"GAEB337", {P(u"r")}); }
Extended TREB337::Compute(const std::vector<Extended>& v) { return 4 * kPi * v[0] * v[0] * v[0] / 3; }

TREB338::TREB338() { Declare(u"GAEB338", {P(u"r"), P(u"H")}); }
// Spherical cap: H = r gives 2 / 3 * pi * r^3, half of what TREB337 returns for that radius.
Extended TREB338::Compute(const std::vector<Extended>& v) { return v[1] * kPi / 6 * (3 * v[0] * v[0] + v[1] * v[1]); }

TREB339::TREB339() { Declare(u"GAEB339", {P(u"r1"), P(u"r2"), P(u"H")}); }
Extended TREB339::Compute(const std::vector<Extended>& v) {
  // Spherical slice between two parallel circles. If either radius is 0, it reduces to the cap of
  // TREB338.
  return (3 * v[0] * v[0] + 3 * v[1] * v[1] + v[2] * v[2]) * v[2] * kPi / 6;
}

TREB341::TREB341() { Declare(u"GAEB341", {P(u"R"), P(u"r"), P(u"alpha"), P(u"H")}); }
Extended TREB341::Compute(const std::vector<Extended>& v) {
  // Sector of a truncated cone. 1200 is the 3 of the cone formula times the 400 gon of a full
  // circle.
  return v[3] * v[2] * (v[0] * v[1] + v[0] * v[0] + v[1] * v[1]) * kPi / 1200;
}

TREB342::TREB342() { Declare(u"GAEB342", {P(u"r"), NotZero(u"h"), P(u"alpha"), P(u"H")}); }
Extended TREB342::Compute(const std::vector<Extended>& v) {
  const Extended r = v[0];
  const Extended h = v[1];
  const Extended chord = Checked(2 * r * h - h * h);
  // With a positive r the value is negative when h is below 0 or above 2 * r, so the root is
  // guarded.
  if (chord < 0) RaiseInvalidOp();
  // At h = r the angle term drops out: r = 3, h = 3, H = 2 give 3 * 18 * 2 / 9 = 12.
  return Divide(
      (std::sqrt(chord) * (h * h + 3 * r * r - 2 * r * h) + 3 * r * r * (h - r) * v[2] * kPi / REBFullCircle) * v[3],
      3 * h);
}
