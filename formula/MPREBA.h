// The REB short forms "REB00" to "REB32": most choose the area or the volume formula of the
// three-digit groups by the number of parameters, a few stand for one formula, three compute on
// their own. Counts are checked against the short form's own limits; the chosen formula checks its
// scopes and names the short form in its messages.
#pragma once

#include <memory>

#include "formula/MPREB0.h"
#include "formula/MPREBM.h"

class TREBFuncA : public TREBFunc {
 public:
  static void AddFuncs(TCustomMathParser& Parser);

 protected:
  // Evaluates the call with a fresh object of the chosen formula on this parser.
  Extended Delegate(std::unique_ptr<TCustomFunction> formula, const QString& sCall, const TParams& Params);
  std::vector<TParamName> DelegateNames(std::unique_ptr<TCustomFunction> formula, const QString& sCall,
                                        const TParams& Params);
};

// Free arithmetic of the short forms; twin of TREBFunc0RZ.
class TREBFuncARZ : public TREBFuncA {
 public:
  TREBFuncARZ() { SetParamCount(1, 2147483647u); }
  TParamDesc GetParams(const QString&, int32_t iIndex) override {
    return iIndex >= 0 && uint32_t(iIndex) < FMaxParams ? TREBFunc0RZ::RZParams(iIndex) : TParamDesc();
  }
  Extended Parse(const QString& sCall, const TParams& Params) override {
    return TREBFunc0RZ::EvalRZ(*this, sCall, Params);
  }
};

class TREB00 final : public TREBFuncARZ {
 public:
  TREB00();
};
class TREB30 final : public TREBFuncARZ {
 public:
  TREB30();
  Extended Parse(const QString& sCall, const TParams& Params) override;
};

#define RUZU_REB_SHORT(Name)                                              \
  class Name final : public TREBFuncA {                                   \
   public:                                                                \
    Name();                                                               \
    Extended Parse(const QString& sCall, const TParams& Params) override; \
    bool GetGraphic(const QString& sCall, Stream& stream) override;       \
  }
RUZU_REB_SHORT(TREB01);
RUZU_REB_SHORT(TREB02);
RUZU_REB_SHORT(TREB03);
RUZU_REB_SHORT(TREB04);
RUZU_REB_SHORT(TREB05);
RUZU_REB_SHORT(TREB06);
RUZU_REB_SHORT(TREB07);
RUZU_REB_SHORT(TREB08);
RUZU_REB_SHORT(TREB09);
RUZU_REB_SHORT(TREB10);
RUZU_REB_SHORT(TREB11);
RUZU_REB_SHORT(TREB12);
RUZU_REB_SHORT(TREB13);
RUZU_REB_SHORT(TREB14);
RUZU_REB_SHORT(TREB15);
RUZU_REB_SHORT(TREB24);
#undef RUZU_REB_SHORT

class TREB20 final : public TREBFuncA {
 public:
  TREB20();
  Extended Parse(const QString& sCall, const TParams& Params) override;
  bool GetGraphic(const QString& sCall, Stream& stream) override;
  std::vector<TParamName> TrueParamNames(const QString& sCall, const TParams& Params) override;
};
class TREB21 final : public TREBFuncA {
 public:
  TREB21();
  Extended Parse(const QString& sCall, const TParams& Params) override;
  bool GetGraphic(const QString& sCall, Stream& stream) override;
  std::vector<TParamName> TrueParamNames(const QString& sCall, const TParams& Params) override;

 protected:
  QString VariadicName(int32_t) override { return QStringLiteral("Sep/Y/Z/B"); }
};
class TREB22 final : public TREBFuncA {
 public:
  TREB22();
  Extended Parse(const QString& sCall, const TParams& Params) override;
  bool GetGraphic(const QString& sCall, Stream& stream) override;
  std::vector<TParamName> TrueParamNames(const QString& sCall, const TParams& Params) override;

 protected:
  QString VariadicName(int32_t iIndex) override;
};
class TREB23 final : public TREBFuncA {
 public:
  TREB23();
  Extended Parse(const QString& sCall, const TParams& Params) override;
  bool GetGraphic(const QString& sCall, Stream& stream) override;
  std::vector<TParamName> TrueParamNames(const QString& sCall, const TParams& Params) override;

 protected:
  QString VariadicName(int32_t) override { return QStringLiteral("St/S/Sep"); }
};
// Trapezoid stations: groups of station St, height h and widths a, b.
class TREB25 final : public TREBFuncA {
 public:
  TREB25();
  Extended Parse(const QString& sCall, const TParams& Params) override;

 protected:
  QString VariadicName(int32_t iIndex) override;
};
class TREB31 final : public TREBFuncA {
 public:
  TREB31();
  Extended Parse(const QString& sCall, const TParams& Params) override;

 protected:
  QString VariadicName(int32_t iIndex) override { return QStringLiteral("a%1").arg(iIndex + 1); }
};
class TREB32 final : public TREBFuncA {
 public:
  TREB32();
  Extended Parse(const QString& sCall, const TParams& Params) override;

 protected:
  QString VariadicName(int32_t iIndex) override { return QStringLiteral("a%1").arg(iIndex + 1); }
};
