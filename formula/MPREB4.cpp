/*
 * Computes steel weights as volume times density, for round bars with any number of lengths and
 * for plates; the inherited Parse checks the parameters before Compute runs.
 */
#include "formula/MPREB4.h"

#include "formula/internal/Arith.h"

using namespace formula::internal;

namespace {
constexpr Extended kPi = 3.1415926535897932385L;
constexpr Extended kSteelDensity = 7.85L;
}  // namespace

void TREBFunc4::AddFuncs(TCustomMathParser& Parser) {
  Parser.AddFunc(std::make_unique<TREB400>());
  Parser.AddFunc(std::make_unique<TREB401>());
}

TREB400::TREB400() { Declare(u"GAEB400", {P(u"D(mm)"), P(u"L1(m)")}, 2, 2147483647u); }
Extended TREB400::Compute(const std::vector<Extended>& v) {
  Extended lengths = 0;
  for (size_t i = 1; i < v.size(); ++i) lengths = Checked(lengths + v[i]);
  const Extended radius = v[0] / 2;
  // Square millimetres times metres need the / 1000 to become dm³.
  return lengths * radius * radius * kPi / 1000 * kSteelDensity;
}

TREB401::TREB401() { Declare(u"GAEB401", {P(u"a(m)"), P(u"b(m)"), P(u"d(mm)")}); }
// m * m * mm is already dm³, so no factor is needed.
Extended TREB401::Compute(const std::vector<Extended>& v) { return v[0] * v[1] * v[2] * kSteelDensity; }
