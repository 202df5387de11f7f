// REB formula groups 7 and 8: cross sections by stations ("GAEB700" over part lengths, "GAEB800"
// over part areas). Stations are separated by "-"; each is its chainage followed by its parts.
#pragma once

#include "formula/MPREBM.h"

class TREBFunc7 : public TREBFunc {
 public:
  static void AddFuncs(TCustomMathParser& Parser);
};

class TREBFunc8 : public TREBFunc {
 public:
  static void AddFuncs(TCustomMathParser& Parser);
};

class TREB700 final : public TREBFunc7 {
 public:
  TREB700();
  TParamDesc GetParams(const QString& sCall, int32_t iIndex) override;
  Extended Parse(const QString& sCall, const TParams& Params) override;
  std::vector<TParamName> TrueParamNames(const QString& sCall, const TParams& Params) override;

 protected:
  QString VariadicName(int32_t) override { return QStringLiteral("St/S/Sep"); }
};

class TREB800 final : public TREBFunc8 {
 public:
  TREB800();
  TParamDesc GetParams(const QString& sCall, int32_t iIndex) override;
  Extended Parse(const QString& sCall, const TParams& Params) override;
  std::vector<TParamName> TrueParamNames(const QString& sCall, const TParams& Params) override;

 protected:
  QString VariadicName(int32_t) override { return QStringLiteral("St/F/Sep"); }
};

// Names of a station profile call: "St1", its parts `part` + number, "Sep", "St2", ...
[[nodiscard]] std::vector<TParamName> REBStationNames(const TParams& Params, const QString& part);
