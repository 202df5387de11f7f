// The built-in function objects of the parser and `TUserFunction`. Trigonometric functions take
// radians, or degrees when the called name ends in "D", gon when it ends in "G". Every result is
// checked: a domain error, a division by zero or an overflow raises the platform's German message,
// reported by the call as EParserParseError at the call's column.
#pragma once

#include <cstdint>
#include <functional>
#include <random>

#include "formula/MParse.h"

// Registers the 43 built-in function objects in their fixed order (done by TMathParser's constructor).
void AddBuildInFuncs(TCustomMathParser& parser);

// Round and RoundK: the magnitude rounded half up with a tolerance of 1E-10, the sign put back.
// `digits` is truncated toward zero; negative digits round to tens, hundreds, ...
[[nodiscard]] Extended RoundKValue(Extended value, Extended digits);

class TBuildInFunc : public TCustomFunction {};

// One parameter X; Compute gets its value (checked against its scope).
class TOneParamFunc : public TBuildInFunc {
 public:
  TOneParamFunc() { SetParamCount(1, 1); }
  Extended Parse(const QString& sCall, const TParams& Params) override;

 protected:
  virtual Extended Compute(const QString& sCall, Extended x) = 0;
};

// Two parameters A and B.
class TCompatibilityFunc : public TBuildInFunc {
 public:
  TCompatibilityFunc() { SetParamCount(2, 2); }
  Extended Parse(const QString& sCall, const TParams& Params) override;

 protected:
  virtual Extended Compute(Extended a, Extended b) = 0;
};

// No parameters.
class TConstFunc : public TBuildInFunc {
 public:
  explicit TConstFunc(Extended value) : FConst(value) {}
  Extended Parse(const QString&, const TParams&) override { return FConst; }

 private:
  const Extended FConst;
};

// The argument is an angle in the unit of the called name.
class TAngleFunc : public TOneParamFunc {
 public:
  TParamDesc GetParams(const QString& sCall, int32_t iIndex) override;
  Extended Parse(const QString& sCall, const TParams& Params) override;

  // Radians from the unit named by the last letter of `sCall` ("D" degrees, "G" gon).
  [[nodiscard]] static Extended ToRadians(const QString& sCall, Extended angle);
  [[nodiscard]] static Extended FromRadians(const QString& sCall, Extended radians);
};

// The result is an angle in the unit of the called name; the argument is a plain number.
class TAngleRsltFunc : public TAngleFunc {
 public:
  TParamDesc GetParams(const QString& sCall, int32_t iIndex) override;
  Extended Parse(const QString& sCall, const TParams& Params) override;
};

// RadToDeg, RadToGrad, DegToRad, GradToRad.
class TAngleConvFunc : public TOneParamFunc {
 public:
  TAngleConvFunc();

 protected:
  Extended Compute(const QString& sCall, Extended x) override;
};

class TRoundKFunc : public TBuildInFunc {
 public:
  TRoundKFunc();
  TParamDesc GetParams(const QString& sCall, int32_t iIndex) override;
  Extended Parse(const QString& sCall, const TParams& Params) override;
};

// If(Cond; TRUE[; FALSE]): only the branch taken is evaluated.
class TIfFunc : public TBuildInFunc {
 public:
  TIfFunc();
  TParamDesc GetParams(const QString& sCall, int32_t iIndex) override;
  Extended Parse(const QString& sCall, const TParams& Params) override;
};

class TPIConst final : public TConstFunc {
 public:
  TPIConst();
};
class TEConst final : public TConstFunc {
 public:
  TEConst();
};

// Functions of one angle argument: Tan, TanH, CoTan, Sin, SinH, Cos, CosH with D and G variants.
class TTanFunc final : public TAngleFunc {
 public:
  TTanFunc();

 protected:
  Extended Compute(const QString&, Extended x) override;
};
class TTanhFunc final : public TAngleFunc {
 public:
  TTanhFunc();

 protected:
  Extended Compute(const QString&, Extended x) override;
};
class TCoTanFunc final : public TAngleFunc {
 public:
  TCoTanFunc();

 protected:
  Extended Compute(const QString&, Extended x) override;
};
class TSinFunc final : public TAngleFunc {
 public:
  TSinFunc();

 protected:
  Extended Compute(const QString&, Extended x) override;
};
class TSinhFunc final : public TAngleFunc {
 public:
  TSinhFunc();

 protected:
  Extended Compute(const QString&, Extended x) override;
};
class TCosFunc final : public TAngleFunc {
 public:
  TCosFunc();

 protected:
  Extended Compute(const QString&, Extended x) override;
};
class TCoshFunc final : public TAngleFunc {
 public:
  TCoshFunc();

 protected:
  Extended Compute(const QString&, Extended x) override;
};

// Functions whose result is an angle: ArcTan, ArcSin, ArcCos, ArcCot and ArcTan2.
class TArcTanFunc final : public TAngleRsltFunc {
 public:
  TArcTanFunc();

 protected:
  Extended Compute(const QString&, Extended x) override;
};
class TArcSinFunc final : public TAngleRsltFunc {
 public:
  TArcSinFunc();
  TParamDesc GetParams(const QString& sCall, int32_t iIndex) override;

 protected:
  Extended Compute(const QString&, Extended x) override;
};
class TArcCosFunc final : public TAngleRsltFunc {
 public:
  TArcCosFunc();
  TParamDesc GetParams(const QString& sCall, int32_t iIndex) override;

 protected:
  Extended Compute(const QString&, Extended x) override;
};
class TArcCotFunc final : public TAngleRsltFunc {
 public:
  TArcCotFunc();

 protected:
  Extended Compute(const QString&, Extended x) override;
};
class TArcTan2Func final : public TBuildInFunc {
 public:
  TArcTan2Func();
  TParamDesc GetParams(const QString& sCall, int32_t iIndex) override;
  Extended Parse(const QString& sCall, const TParams& Params) override;
};

// Plain functions of one number.
#define RUZU_ONE_PARAM_FUNC(Name)                                \
  class Name final : public TOneParamFunc {                      \
   public:                                                       \
    Name();                                                      \
                                                                 \
   protected:                                                    \
    Extended Compute(const QString& sCall, Extended x) override; \
  }
RUZU_ONE_PARAM_FUNC(TExpFunc);
RUZU_ONE_PARAM_FUNC(TLNFunc);
RUZU_ONE_PARAM_FUNC(TLog10Func);
RUZU_ONE_PARAM_FUNC(TLog2Func);
RUZU_ONE_PARAM_FUNC(TSQRFunc);
RUZU_ONE_PARAM_FUNC(TAbsFunc);
RUZU_ONE_PARAM_FUNC(TTruncFunc);
RUZU_ONE_PARAM_FUNC(TIntFunc);
RUZU_ONE_PARAM_FUNC(TFracFunc);
RUZU_ONE_PARAM_FUNC(TCeilFunc);
RUZU_ONE_PARAM_FUNC(TFloorFunc);
RUZU_ONE_PARAM_FUNC(THeavsideFunc);
RUZU_ONE_PARAM_FUNC(TSignFunc);
RUZU_ONE_PARAM_FUNC(TZeroFunc);
RUZU_ONE_PARAM_FUNC(TPhaseFunc);
RUZU_ONE_PARAM_FUNC(TRoundFunc);
RUZU_ONE_PARAM_FUNC(TEexFunc);
#undef RUZU_ONE_PARAM_FUNC

class TSQRTFunc final : public TOneParamFunc {
 public:
  TSQRTFunc();
  TParamDesc GetParams(const QString& sCall, int32_t iIndex) override;

 protected:
  Extended Compute(const QString&, Extended x) override;
};

// Random numbers: the generator is seeded from the clock when the object is made.
class TRndFunc final : public TOneParamFunc {
 public:
  TRndFunc();

 protected:
  Extended Compute(const QString&, Extended x) override;

 private:
  std::mt19937_64 FRandom;
};
class TRandomFunc final : public TBuildInFunc {
 public:
  TRandomFunc();
  Extended Parse(const QString& sCall, const TParams& Params) override;  // the parameter is never read
 private:
  std::mt19937_64 FRandom;
};

// Max and Min of two or more values.
class TMaxFunc final : public TBuildInFunc {
 public:
  TMaxFunc();
  Extended Parse(const QString& sCall, const TParams& Params) override;
};
class TMinFunc final : public TBuildInFunc {
 public:
  TMinFunc();
  Extended Parse(const QString& sCall, const TParams& Params) override;
};

// Functions of two numbers A and B.
#define RUZU_TWO_PARAM_FUNC(Name)                      \
  class Name final : public TCompatibilityFunc {       \
   public:                                             \
    Name();                                            \
                                                       \
   protected:                                          \
    Extended Compute(Extended a, Extended b) override; \
  }
RUZU_TWO_PARAM_FUNC(TArgFunc);
RUZU_TWO_PARAM_FUNC(TPowerFunc);
RUZU_TWO_PARAM_FUNC(TLogNFunc);
#undef RUZU_TWO_PARAM_FUNC

// IntPower(A; B): B is declared whole but not checked; it is truncated toward zero.
class TIntPowerFunc final : public TBuildInFunc {
 public:
  TIntPowerFunc();
  TParamDesc GetParams(const QString& sCall, int32_t iIndex) override;
  Extended Parse(const QString& sCall, const TParams& Params) override;
};

// A function defined by a formula text: every identifier of the text that names no built-in
// function is a parameter. Part of the library; the program itself makes none.
class TUserFunction : public TCustomFunction {
 public:
  using TGetStreamEvent = std::function<bool(TUserFunction* Sender, const QString& sCall, Stream& stream)>;
  using TGetHelpEvent = std::function<void(TUserFunction* Sender, const QString& sCall, QString& text)>;

  TUserFunction() = default;

  // Pictures and help come from the events; without a handler there are none.
  bool GetGraphic(const QString& sCall, Stream& stream) override;
  bool GetFormula(const QString& sCall, Stream& stream) override;
  QString GetHelpStr(const QString& sCall) override;
  void SetOnGetGraphic(TGetStreamEvent handler) { FOnGetGraphic = std::move(handler); }
  void SetOnGetFormula(TGetStreamEvent handler) { FOnGetFormula = std::move(handler); }
  void SetOnGetHelpStr(TGetHelpEvent handler) { FOnGetHelpStr = std::move(handler); }

  void SetNames(int32_t iIndex, const QString& Value) override;  // replaces or appends
  TParamDesc GetParams(const QString& sCall, int32_t iIndex) override;
  void SetParams(const QString& sCall, int32_t iIndex, const TParamDesc& Value) override;  // keeps the name
  // Requires a parser; raises EParserMissingParser without one, EParserParseError for comment faults.
  void SetFormulaStr(const QString& sCall, const QString& Value) override;
  QString GetFormulaStr(const QString&) override { return FFormula; }
  Extended Parse(const QString& sCall, const TParams& Params) override;

  void AddParam(const QString& sName);
  void ClearParams();
  void ClearNames();
  [[nodiscard]] const QString& Formula() const { return FFormula; }
  [[nodiscard]] uint16_t Nr() const { return FNr; }
  void SetNr(uint16_t value) { FNr = value; }

 private:
  QString FFormula;
  std::vector<TParamDesc> FParams;
  TGetStreamEvent FOnGetGraphic;
  TGetStreamEvent FOnGetFormula;
  TGetHelpEvent FOnGetHelpStr;
  uint16_t FNr = 0;
};
