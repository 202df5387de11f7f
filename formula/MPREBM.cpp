/*
 * Holds the common machinery of the REB formulas: declaring names and limits, describing
 * parameters, and the standard path from checked parameters through Compute to a checked result.
 * Declare fills the specs in the constructor; GetParams later turns them into the descriptions of
 * each parameter. It also registers all formula groups and implements the small functions for date
 * and time.
 */
#include "formula/MPREBM.h"

#include <cmath>

#include "formula/MPREB0.h"
#include "formula/MPREB1.h"
#include "formula/MPREB2.h"
#include "formula/MPREB3.h"
#include "formula/MPREB4.h"
#include "formula/MPREB78.h"
#include "formula/MPREBA.h"
#include "formula/internal/Arith.h"
#include "formula/internal/Messages.h"
#include "formula/internal/Scanner.h"
#include "foundation/DateTime.h"

using namespace formula::internal;

namespace {
// pi / 200, as 200 gon are half a circle.
constexpr Extended kGonToRad = 0.015707963267948966192L;
}

// A missing resource text falls back to the call name, so a known call always has something to
// show.
QString TREBFunc::GetDisplayStr(const QString& sCall) {
  if (!HasCall(sCall)) return {};
  const QString text = TCustomMathParser::GetStrRes(QStringLiteral("MPDP_") + sCall);
  return text.isEmpty() ? sCall : text;
}

// Falls back in two steps: help text, then display text, then the call name.
QString TREBFunc::GetHelpStr(const QString& sCall) {
  if (!HasCall(sCall)) return {};
  const QString text = TCustomMathParser::GetStrRes(QStringLiteral("MPHLP_") + sCall);
  return text.isEmpty() ? GetDisplayStr(sCall) : text;
}

// A limit of 0 stands for the number of declared parameters. An empty list without limits thus
// allows no parameters at all, while a larger maximum opens the list for unnamed extras.
void TREBFunc::Declare(const char16_t* name, std::initializer_list<TREBParamSpec> params, uint32_t min_params,
                       uint32_t max_params) {
  AddName(QString::fromUtf16(name));
  FSpecs.assign(params.begin(), params.end());
  const auto declared = uint32_t(FSpecs.size());
  SetParamCount(min_params ? min_params : declared, max_params ? max_params : declared);
}

QString TREBFunc::VariadicName(int32_t iIndex) { return TCustomFunction::GetParams(QString(), iIndex).Name; }

TParamDesc TREBFunc::GetParams(const QString& sCall, int32_t iIndex) {
  TParamDesc desc;
  // The sign is tested first, because a negative index cast to unsigned would become a huge
  // number.
  if (iIndex < 0 || uint32_t(iIndex) >= FMaxParams) return desc;
  desc.Index = iIndex;
  desc.Kinds = {pkFloat};
  // Parameters beyond the declared ones are plain numbers without limits and get only a generated
  // name.
  if (size_t(iIndex) >= FSpecs.size()) {
    desc.Name = VariadicName(iIndex);
    return desc;
  }
  const TREBParamSpec& limits = FSpecs[size_t(iIndex)];
  desc.Name = QString::fromUtf16(limits.Name);
  // The flag tells whether the bound itself is allowed: false for kBelow and kOpenRange, true for
  // kAtMost and kIntRange.
  switch (limits.Kind) {
    case TREBParamSpec::Scope::kNone:
      break;
    case TREBParamSpec::Scope::kNotZero:
      TCustomMathParser::AddNoValueParam({0}, desc);
      break;
    case TREBParamSpec::Scope::kBelow:
      TCustomMathParser::SetMaxParam(false, desc, limits.High);
      break;
    case TREBParamSpec::Scope::kAtMost:
      TCustomMathParser::SetMaxParam(true, desc, limits.High);
      break;
    case TREBParamSpec::Scope::kOpenRange:
      TCustomMathParser::SetMinParam(false, desc, limits.Low);
      TCustomMathParser::SetMaxParam(false, desc, limits.High);
      break;
    case TREBParamSpec::Scope::kIntRange:
      desc.Kinds = {pkInteger};
      TCustomMathParser::SetMinParam(true, desc, limits.Low);
      TCustomMathParser::SetMaxParam(true, desc, limits.High);
      break;
  }
  (void)sCall;
  return desc;
}

// Values keep the order of the call, so v[i] in Compute belongs to parameter i. Checking runs from
// left to right.
Extended TREBFunc::Parse(const QString& sCall, const TParams& Params) {
  std::vector<Extended> values;
  values.reserve(Params.size());
  for (size_t i = 0; i < Params.size(); ++i) values.push_back(CheckFlScope(sCall, int32_t(i), Params));
  return Checked(Compute(values));
}

// Lets classes that do everything in Parse, such as TREB303, leave Compute out; reaching it is an
// error.
Extended TREBFunc::Compute(const std::vector<Extended>&) { RaiseInvalidOp(); }

// 100 gon become pi / 2, so the sine is 1.
Extended TREBFunc::REBSin(Extended a) { return std::sin(Checked(a * kGonToRad)); }

// The result is checked too, because the tangent grows without bound near 100 gon.
Extended TREBFunc::REBTan(Extended a) { return Checked(std::tan(Checked(a * kGonToRad))); }

// The group classes reuse this name, so the qualified calls are needed; a bare AddFuncs would call
// itself.
void TREBFunc::AddFuncs(TCustomMathParser& Parser) {
  Parser.AddFunc(std::make_unique<TREBRHO>());
  Parser.AddFunc(std::make_unique<TREBTag>());
  Parser.AddFunc(std::make_unique<TREBSec>());
  TREBFunc0::AddFuncs(Parser);
  TREBFunc1::AddFuncs(Parser);
  TREBFunc2::AddFuncs(Parser);
  TREBFunc3::AddFuncs(Parser);
  TREBFunc4::AddFuncs(Parser);
  TREBFuncA::AddFuncs(Parser);
  TREBFunc7::AddFuncs(Parser);
  TREBFunc8::AddFuncs(Parser);
}

TREBRHO::TREBRHO() { Declare(u"RHO", {}); }

TREBTag::TREBTag() { Declare(u"Tag", {P(u"Datum")}); }

TParamDesc TREBTag::GetParams(const QString& sCall, int32_t iIndex) {
  TParamDesc desc = TREBFunc::GetParams(sCall, iIndex);
  // Only the one valid index is changed; others keep the base description.
  if (iIndex == 0) desc.Kinds = {pkDate};
  return desc;
}

// Reads the parameter as date text instead of a number and returns the day of the month, so the
// 24th gives 24.
Extended TREBTag::Parse(const QString& sCall, const TParams& Params) {
  const TParam& param = Params[0];
  TDateTime date = 0;
  if (!TREBFunc0::GetREBDate(TCustomMathParser::StripParam(param, true), date)) {
    throw EParserParseError(MsgDateParam(sCall, 1, TrimBlanks(param.Param).toString()), param.iStart);
  }
  return DecodeDate(date).day;
}

TREBSec::TREBSec() { Declare(u"Sec", {P(u"Zeit")}); }

TParamDesc TREBSec::GetParams(const QString& sCall, int32_t iIndex) {
  TParamDesc desc = TREBFunc::GetParams(sCall, iIndex);
  if (iIndex == 0) desc.Kinds = {pkTime};
  return desc;
}

// Works like TREBTag::Parse, but returns the seconds delivered by GetREBSeconds. Text that is no
// time raises an error at the parameter's position.
Extended TREBSec::Parse(const QString& sCall, const TParams& Params) {
  const TParam& param = Params[0];
  int32_t seconds = 0;
  if (!TREBFunc0::GetREBSeconds(TCustomMathParser::StripParam(param, true), seconds)) {
    throw EParserParamError(MsgTimeParam(sCall, 1, TrimBlanks(param.Param).toString()), param.iStart);
  }
  return seconds;
}
