// The REB quantity formulas (REB 23.003) as parser functions: the common base `TREBFunc`, the
// registration of the whole catalogue, the gon helpers and the functions "RHO", "Sec" and "Tag".
// Every angle of a REB formula is in gon (full circle 400). Display names and help texts come
// from the formula resources; a missing display name falls back to the call name.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "formula/MParse.h"

// The full circle in gon, and the value of "RHO" (full circle / pi / 2, kept with six decimals).
inline constexpr Extended REBFullCircle = 400;
inline constexpr Extended REBRho = 63.661977L;

// One declared parameter of a REB formula with its value scope.
struct TREBParamSpec {
  enum class Scope : uint8_t { kNone, kNotZero, kBelow, kAtMost, kOpenRange, kIntRange };
  const char16_t* Name = u"";
  Scope Kind = Scope::kNone;
  Extended Low = 0;
  Extended High = 0;
};

class TREBFunc : public TCustomFunction {
 public:
  QString GetHelpStr(const QString& sCall) override;
  QString GetDisplayStr(const QString& sCall) override;
  // Declared parameters by index; beyond them the names of `VariadicName`.
  TParamDesc GetParams(const QString& sCall, int32_t iIndex) override;
  // Evaluates every parameter (scopes checked) and hands the values to Compute.
  Extended Parse(const QString& sCall, const TParams& Params) override;

  // Sine and tangent of an angle in gon.
  [[nodiscard]] static Extended REBSin(Extended a);
  [[nodiscard]] static Extended REBTan(Extended a);
  // Registers RHO, Tag, Sec and the groups 0, 1, 2, 3, 4, A, 7, 8 in this order.
  static void AddFuncs(TCustomMathParser& Parser);

  // Parameter scope shorthands for the declarations.
  static TREBParamSpec P(const char16_t* name) { return {name}; }
  static TREBParamSpec NotZero(const char16_t* name) { return {name, TREBParamSpec::Scope::kNotZero}; }
  static TREBParamSpec Below(const char16_t* name, Extended high) {
    return {name, TREBParamSpec::Scope::kBelow, 0, high};
  }
  static TREBParamSpec AtMost(const char16_t* name, Extended high) {
    return {name, TREBParamSpec::Scope::kAtMost, 0, high};
  }
  static TREBParamSpec OpenRange(const char16_t* name, Extended low, Extended high) {
    return {name, TREBParamSpec::Scope::kOpenRange, low, high};
  }
  static TREBParamSpec IntRange(const char16_t* name, Extended low, Extended high) {
    return {name, TREBParamSpec::Scope::kIntRange, low, high};
  }

 protected:
  // Sets the call name, the declared parameters and the count (max 0: as many as declared).
  void Declare(const char16_t* name, std::initializer_list<TREBParamSpec> params, uint32_t min_params = 0,
               uint32_t max_params = 0);
  // The name of a parameter beyond the declared ones (variable parameter lists).
  virtual QString VariadicName(int32_t iIndex);
  // The formula of a fixed parameter list; the default raises (classes with own Parse need none).
  virtual Extended Compute(const std::vector<Extended>& v);

  std::vector<TREBParamSpec> FSpecs;
};

// "RHO": no parameters, REBRho.
class TREBRHO final : public TREBFunc {
 public:
  TREBRHO();

 protected:
  Extended Compute(const std::vector<Extended>&) override { return REBRho; }
};

// "Tag": the day of the month of a date text TT.MM.JJJJ.
class TREBTag final : public TREBFunc {
 public:
  TREBTag();
  TParamDesc GetParams(const QString& sCall, int32_t iIndex) override;
  Extended Parse(const QString& sCall, const TParams& Params) override;
};

// "Sec": the seconds of a time text hh:mm or hh:mm:ss.
class TREBSec final : public TREBFunc {
 public:
  TREBSec();
  TParamDesc GetParams(const QString& sCall, int32_t iIndex) override;
  Extended Parse(const QString& sCall, const TParams& Params) override;
};

// A REB formula with a fixed parameter list: the constructor declares name and parameters,
// Compute gives the value from the evaluated parameters.
#define RUZU_REB_FIXED(Name, Base)                             \
  class Name final : public Base {                             \
   public:                                                     \
    Name();                                                    \
                                                               \
   protected:                                                  \
    Extended Compute(const std::vector<Extended>& v) override; \
  }
