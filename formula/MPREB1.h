// REB formula group 1: lines and arcs ("GAEB101" to "GAEB153"). Angles in gon.
#pragma once

#include "formula/MPREBM.h"

class TREBFunc1 : public TREBFunc {
 public:
  static void AddFuncs(TCustomMathParser& Parser);
};

// Pythagoras: "Sign" is read as text, "+" or "-".
class TREB101 final : public TREBFunc1 {
 public:
  TREB101();
  TParamDesc GetParams(const QString& sCall, int32_t iIndex) override;
  Extended Parse(const QString& sCall, const TParams& Params) override;
  std::vector<TParamName> TrueParamNames(const QString& sCall, const TParams& Params) override;
};

// Length of coordinate lines: Y, Z pairs, polylines separated by "-".
class TREB102 final : public TREBFunc1 {
 public:
  TREB102();
  Extended Parse(const QString& sCall, const TParams& Params) override;
  std::vector<TParamName> TrueParamNames(const QString& sCall, const TParams& Params) override;

 protected:
  QString VariadicName(int32_t) override { return QStringLiteral("Sep/Y/Z"); }
};

RUZU_REB_FIXED(TREB130, TREBFunc1);
RUZU_REB_FIXED(TREB131, TREBFunc1);
RUZU_REB_FIXED(TREB132, TREBFunc1);
RUZU_REB_FIXED(TREB133, TREBFunc1);
RUZU_REB_FIXED(TREB134, TREBFunc1);
RUZU_REB_FIXED(TREB135, TREBFunc1);
RUZU_REB_FIXED(TREB136, TREBFunc1);
RUZU_REB_FIXED(TREB150, TREBFunc1);
RUZU_REB_FIXED(TREB151, TREBFunc1);
RUZU_REB_FIXED(TREB152, TREBFunc1);
RUZU_REB_FIXED(TREB153, TREBFunc1);
