// REB formula group 2: areas ("GAEB202" to "GAEB242"). Angles in gon.
#pragma once

#include "formula/MPREBM.h"

class TREBFunc2 : public TREBFunc {
 public:
  static void AddFuncs(TCustomMathParser& Parser);
};

// Surfaces from coordinates: the coordinate lines over all but the last parameter, times it.
class TREB202 final : public TREBFunc2 {
 public:
  TREB202();
  Extended Parse(const QString& sCall, const TParams& Params) override;
  std::vector<TParamName> TrueParamNames(const QString& sCall, const TParams& Params) override;

 protected:
  QString VariadicName(int32_t) override { return QStringLiteral("Sep/Y/Z/B"); }
};

// Polygon area from Z, Y pairs; not closed automatically, the sign follows the direction.
class TREB203 final : public TREBFunc2 {
 public:
  TREB203();
  Extended Parse(const QString& sCall, const TParams& Params) override;
  std::vector<TParamName> TrueParamNames(const QString& sCall, const TParams& Params) override;

 protected:
  QString VariadicName(int32_t iIndex) override;
};

RUZU_REB_FIXED(TREB210, TREBFunc2);
RUZU_REB_FIXED(TREB211, TREBFunc2);
RUZU_REB_FIXED(TREB212, TREBFunc2);
RUZU_REB_FIXED(TREB220, TREBFunc2);
RUZU_REB_FIXED(TREB221, TREBFunc2);
RUZU_REB_FIXED(TREB230, TREBFunc2);
RUZU_REB_FIXED(TREB231, TREBFunc2);
RUZU_REB_FIXED(TREB232, TREBFunc2);
RUZU_REB_FIXED(TREB233, TREBFunc2);
RUZU_REB_FIXED(TREB234, TREBFunc2);
RUZU_REB_FIXED(TREB235, TREBFunc2);
RUZU_REB_FIXED(TREB236, TREBFunc2);
RUZU_REB_FIXED(TREB237, TREBFunc2);
RUZU_REB_FIXED(TREB238, TREBFunc2);
RUZU_REB_FIXED(TREB239, TREBFunc2);
RUZU_REB_FIXED(TREB241, TREBFunc2);
RUZU_REB_FIXED(TREB242, TREBFunc2);

// Heron's triangle area from three sides; shared with the prism "GAEB312".
[[nodiscard]] Extended REBHeron(Extended a, Extended b, Extended c);
// Tangent corner area factor of "GAEB235" and "GAEB335": T^2 / tan(a/2) * (1 - a*pi / (400 tan(a/2))).
[[nodiscard]] Extended REBTangentCorner(Extended t, Extended alpha);
