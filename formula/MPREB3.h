// REB formula group 3: volumes ("GAEB301" to "GAEB342"). Angles in gon.
#pragma once

#include "formula/MPREBM.h"

class TREBFunc3 : public TREBFunc {
 public:
  static void AddFuncs(TCustomMathParser& Parser);
};

// Polygon volume: Z, Y pairs and the depth D last.
class TREB303 final : public TREBFunc3 {
 public:
  TREB303();
  Extended Parse(const QString& sCall, const TParams& Params) override;
  std::vector<TParamName> TrueParamNames(const QString& sCall, const TParams& Params) override;

 protected:
  QString VariadicName(int32_t) override { return QStringLiteral("Z/Y/D"); }
};

// Ramp: the slope m must not be smaller than n.
class TREB305 final : public TREBFunc3 {
 public:
  TREB305();
  Extended Parse(const QString& sCall, const TParams& Params) override;

 protected:
  Extended Compute(const std::vector<Extended>& v) override;
};

RUZU_REB_FIXED(TREB301, TREBFunc3);
RUZU_REB_FIXED(TREB310, TREBFunc3);
RUZU_REB_FIXED(TREB311, TREBFunc3);
RUZU_REB_FIXED(TREB312, TREBFunc3);
RUZU_REB_FIXED(TREB313, TREBFunc3);
RUZU_REB_FIXED(TREB314, TREBFunc3);
RUZU_REB_FIXED(TREB315, TREBFunc3);
RUZU_REB_FIXED(TREB320, TREBFunc3);
RUZU_REB_FIXED(TREB321, TREBFunc3);
RUZU_REB_FIXED(TREB330, TREBFunc3);
RUZU_REB_FIXED(TREB331, TREBFunc3);
RUZU_REB_FIXED(TREB332, TREBFunc3);
RUZU_REB_FIXED(TREB333, TREBFunc3);
RUZU_REB_FIXED(TREB334, TREBFunc3);
RUZU_REB_FIXED(TREB335, TREBFunc3);
RUZU_REB_FIXED(TREB336, TREBFunc3);
RUZU_REB_FIXED(TREB337, TREBFunc3);
RUZU_REB_FIXED(TREB338, TREBFunc3);
RUZU_REB_FIXED(TREB339, TREBFunc3);
RUZU_REB_FIXED(TREB341, TREBFunc3);
RUZU_REB_FIXED(TREB342, TREBFunc3);
