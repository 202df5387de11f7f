/*
 * Provides the short REB names by passing calls on to the longer formulas. A short form picks its
 * target from the number or layout of the parameters, and Delegate then runs that target on the
 * same parser with the original call name. The choice for evaluating and for naming parameters
 * goes through the same helper, so both agree. The trapezoid stations are summed here directly.
 */
#include "formula/MPREBA.h"

#include "formula/MPREB1.h"
#include "formula/MPREB2.h"
#include "formula/MPREB3.h"
#include "formula/MPREB78.h"
#include "formula/internal/Arith.h"
#include "formula/internal/REBShared.h"

using namespace formula::internal;

namespace {

// Returning the base pointer gives both branches of a conditional the same type. It also lets
// &Make<T> serve as the factory argument of GetClassGraphic.
template <class T>
std::unique_ptr<TCustomFunction> Make() {
  return std::make_unique<T>();
}

}  // namespace

void TREBFuncA::AddFuncs(TCustomMathParser& Parser) {
  Parser.AddFunc(std::make_unique<TREB00>());
  Parser.AddFunc(std::make_unique<TREB01>());
  Parser.AddFunc(std::make_unique<TREB02>());
  Parser.AddFunc(std::make_unique<TREB03>());
  Parser.AddFunc(std::make_unique<TREB04>());
  Parser.AddFunc(std::make_unique<TREB05>());
  Parser.AddFunc(std::make_unique<TREB06>());
  Parser.AddFunc(std::make_unique<TREB07>());
  Parser.AddFunc(std::make_unique<TREB08>());
  Parser.AddFunc(std::make_unique<TREB09>());
  Parser.AddFunc(std::make_unique<TREB10>());
  Parser.AddFunc(std::make_unique<TREB11>());
  Parser.AddFunc(std::make_unique<TREB12>());
  Parser.AddFunc(std::make_unique<TREB13>());
  Parser.AddFunc(std::make_unique<TREB14>());
  Parser.AddFunc(std::make_unique<TREB15>());
  Parser.AddFunc(std::make_unique<TREB20>());
  Parser.AddFunc(std::make_unique<TREB21>());
  Parser.AddFunc(std::make_unique<TREB22>());
  Parser.AddFunc(std::make_unique<TREB23>());
  Parser.AddFunc(std::make_unique<TREB24>());
  Parser.AddFunc(std::make_unique<TREB25>());
  Parser.AddFunc(std::make_unique<TREB30>());
  Parser.AddFunc(std::make_unique<TREB31>());
  Parser.AddFunc(std::make_unique<TREB32>());
}

// The new object was never added to a parser, so it must be given this one before Parse. It is
// owned by the argument and ends with the call. Calling Parse directly means that the target's own
// parameter limits are not consulted here, so the short form's limits must fit it.
Extended TREBFuncA::Delegate(std::unique_ptr<TCustomFunction> formula, const QString& sCall, const TParams& Params) {
  formula->SetParser(&RequireParser());
  return formula->Parse(sCall, Params);
}

// Asks the target for its names, so they match the formula that Delegate would run for the same
// parameters. It takes Parser() instead of RequireParser(), as nothing is evaluated.
std::vector<TParamName> TREBFuncA::DelegateNames(std::unique_ptr<TCustomFunction> formula, const QString& sCall,
                                                 const TParams& Params) {
  formula->SetParser(Parser());
  return formula->TrueParamNames(sCall, Params);
}

// AddName is used instead of Declare because Declare would overwrite the parameter count set by
// the TREBFuncARZ constructor.
TREB00::TREB00() { AddName(QStringLiteral("REB00")); }

TREB30::TREB30() { AddName(QStringLiteral("REB30")); }
// Differs from TREB00 only in the evaluator: EvalRZRoot replaces the inherited EvalRZ.
Extended TREB30::Parse(const QString& sCall, const TParams& Params) {
  return TREBFunc0RZ::EvalRZRoot(*this, sCall, Params);
}

// Short forms that choose by the parameter count: `Long` with `count` parameters, else `Short`;
// the sketch is that of `Long`.
#define RUZU_REB_CHOOSE(Name, count, Long, Short)                                            \
  Extended Name::Parse(const QString& sCall, const TParams& Params) {                        \
    return Delegate(Params.size() == (count) ? Make<Long>() : Make<Short>(), sCall, Params); \
  }                                                                                          \
  bool Name::GetGraphic(const QString& sCall, Stream& stream) {                              \
    return HasCall(sCall) && GetClassGraphic(&Make<Long>, stream, 0);                        \
  }

// H is optional, hence the limits 2 and 3. With 4, 3 and 5 the count is 3 and TREB310 gives 4 * 3
// / 2 * 5 = 30; without the 5, TREB210 gets the call. The forms up to REB10 follow this pattern,
// and the count in the macro must equal the declared maximum.
TREB01::TREB01() { Declare(u"REB01", {P(u"a"), P(u"h"), P(u"H")}, 2, 3); }
RUZU_REB_CHOOSE(TREB01, 3, TREB310, TREB210)
TREB02::TREB02() { Declare(u"REB02", {P(u"a"), P(u"b"), P(u"alpha"), P(u"H")}, 3, 4); }
RUZU_REB_CHOOSE(TREB02, 4, TREB311, TREB211)
TREB03::TREB03() { Declare(u"REB03", {P(u"a"), P(u"b"), P(u"c"), P(u"H")}, 3, 4); }
RUZU_REB_CHOOSE(TREB03, 4, TREB312, TREB212)
TREB04::TREB04() { Declare(u"REB04", {P(u"a"), P(u"b"), P(u"H")}, 2, 3); }
RUZU_REB_CHOOSE(TREB04, 3, TREB320, TREB220)
TREB05::TREB05() { Declare(u"REB05", {P(u"a"), P(u"b"), P(u"h"), P(u"H")}, 3, 4); }
RUZU_REB_CHOOSE(TREB05, 4, TREB321, TREB221)
TREB06::TREB06() { Declare(u"REB06", {P(u"r"), P(u"alpha"), P(u"H")}, 2, 3); }
RUZU_REB_CHOOSE(TREB06, 3, TREB242, TREB130)
TREB07::TREB07() { Declare(u"REB07", {P(u"r"), P(u"alpha"), P(u"H")}, 2, 3); }
RUZU_REB_CHOOSE(TREB07, 3, TREB330, TREB230)
TREB08::TREB08() { Declare(u"REB08", {P(u"R"), P(u"r"), P(u"alpha"), P(u"H")}, 3, 4); }
RUZU_REB_CHOOSE(TREB08, 4, TREB331, TREB231)
TREB09::TREB09() { Declare(u"REB09", {P(u"s"), P(u"h"), P(u"H")}, 2, 3); }
RUZU_REB_CHOOSE(TREB09, 3, TREB333, TREB233)
TREB10::TREB10() { Declare(u"REB10", {P(u"r"), P(u"alpha"), P(u"H")}, 2, 3); }
RUZU_REB_CHOOSE(TREB10, 3, TREB334, TREB234)
// Short forms that stand for one formula.
TREB11::TREB11() { Declare(u"REB11", {P(u"R"), P(u"r"), P(u"alpha"), P(u"H")}); }
// Both choices are the same class, so the count has no influence. The macro merely supplies the
// two methods, and Declare without limits demands exactly the listed parameters.
RUZU_REB_CHOOSE(TREB11, 4, TREB241, TREB241)
TREB12::TREB12() { Declare(u"REB12", {P(u"R"), P(u"r"), P(u"alpha"), P(u"H")}); }
RUZU_REB_CHOOSE(TREB12, 4, TREB341, TREB341)
TREB13::TREB13() { Declare(u"REB13", {P(u"a"), P(u"h"), P(u"H1"), P(u"H2"), P(u"H3")}); }
RUZU_REB_CHOOSE(TREB13, 5, TREB313, TREB313)
TREB14::TREB14() { Declare(u"REB14", {P(u"A"), P(u"B"), P(u"H"), P(u"a"), P(u"b")}); }
RUZU_REB_CHOOSE(TREB14, 5, TREB314, TREB314)
TREB15::TREB15() { Declare(u"REB15", {P(u"A"), P(u"B"), P(u"H"), P(u"a"), P(u"b")}); }
RUZU_REB_CHOOSE(TREB15, 5, TREB315, TREB315)
TREB24::TREB24() { Declare(u"REB24", {P(u"b"), P(u"h"), P(u"m"), P(u"n")}); }
// Going through TREB305::Parse keeps its comparison of m with n; calling Compute alone would skip
// it.
RUZU_REB_CHOOSE(TREB24, 4, TREB305, TREB305)
#undef RUZU_REB_CHOOSE

TREB20::TREB20() { Declare(u"REB20", {P(u"a/c/c"), P(u"Sign"), P(u"b/a/b")}); }
Extended TREB20::Parse(const QString& sCall, const TParams& Params) { return Delegate(Make<TREB101>(), sCall, Params); }
bool TREB20::GetGraphic(const QString& sCall, Stream& stream) {
  return HasCall(sCall) && GetClassGraphic(&Make<TREB101>, stream, 0);
}
// Overridden so that the names come from TREB101 and not from the declared list.
std::vector<TParamName> TREB20::TrueParamNames(const QString& sCall, const TParams& Params) {
  return DelegateNames(Make<TREB101>(), sCall, Params);
}

namespace {

// "GAEB202" when the parameters after the last separator (all without one) are odd in number.
std::unique_ptr<TCustomFunction> ChooseCoordinates(const TParams& params) {
  // Without a separator the whole list counts as the last group.
  size_t after = params.size();
  // Searches from the back, since the last separator decides. The decrement inside the condition
  // lets the unsigned index reach 0 without wrapping into the body.
  for (size_t i = params.size(); i-- > 0;) {
    if (IsSeparator(params[i])) {
      // Nine parameters with the last separator at index 5 leave 9 - 5 - 1 = 3, which is odd and
      // selects TREB202.
      after = params.size() - i - 1;
      break;
    }
  }
  return after % 2 == 1 ? Make<TREB202>() : Make<TREB102>();
}

// Coordinates come in pairs, so an odd count means that a depth follows them: 7 parameters go to
// TREB303, 6 to TREB203. This also ensures that TREB303 never rejects the count.
std::unique_ptr<TCustomFunction> ChoosePolygon(const TParams& params) {
  return params.size() % 2 == 1 ? Make<TREB303>() : Make<TREB203>();
}

}  // namespace

TREB21::TREB21() { Declare(u"REB21", {P(u"Y1"), P(u"Z1"), P(u"Y2"), P(u"Z2")}, 4, 2147483647u); }
Extended TREB21::Parse(const QString& sCall, const TParams& Params) {
  return Delegate(ChooseCoordinates(Params), sCall, Params);
}
bool TREB21::GetGraphic(const QString& sCall, Stream& stream) {
  // GetGraphic gets no parameters and so cannot repeat the choice made in Parse; the sketch is
  // fixed.
  return HasCall(sCall) && GetClassGraphic(&Make<TREB202>, stream, 0);
}
std::vector<TParamName> TREB21::TrueParamNames(const QString& sCall, const TParams& Params) {
  return DelegateNames(ChooseCoordinates(Params), sCall, Params);
}

TREB22::TREB22() { Declare(u"REB22", {P(u"Y1"), P(u"Z1"), P(u"Y2"), P(u"Z2")}, 6, 2147483647u); }
QString TREB22::VariadicName(int32_t iIndex) {
  return (iIndex % 2 == 0 ? QStringLiteral("Z") : QStringLiteral("D/Y")) + QString::number(iIndex + 1);
}
Extended TREB22::Parse(const QString& sCall, const TParams& Params) {
  return Delegate(ChoosePolygon(Params), sCall, Params);
}
bool TREB22::GetGraphic(const QString& sCall, Stream& stream) {
  return HasCall(sCall) && GetClassGraphic(&Make<TREB303>, stream, 0);
}
std::vector<TParamName> TREB22::TrueParamNames(const QString& sCall, const TParams& Params) {
  return DelegateNames(ChoosePolygon(Params), sCall, Params);
}

TREB23::TREB23() { Declare(u"REB23", {P(u"St1"), P(u"S1")}, 5, 2147483647u); }
Extended TREB23::Parse(const QString& sCall, const TParams& Params) {
  // Calls StationProfile itself instead of delegating to TREB700, so that the message can speak of
  // lengths and areas alike.
  return StationProfile(*this, sCall, Params, &MsgTooFewStationsLengthsAreas);
}
bool TREB23::GetGraphic(const QString& sCall, Stream& stream) {
  return HasCall(sCall) && GetClassGraphic(&Make<TREB700>, stream, 0);
}
std::vector<TParamName> TREB23::TrueParamNames(const QString&, const TParams& Params) {
  return REBStationNames(Params, QStringLiteral("S"));
}

// No names are declared, so each one comes from VariadicName. Eight parameters are two stations of
// four values, the least that encloses a volume.
TREB25::TREB25() { Declare(u"REB25", {}, 8, 2147483647u); }
QString TREB25::VariadicName(int32_t iIndex) {
  static const char16_t* const kNames[] = {u"St", u"h", u"a", u"b"};
  // Index 5 gives 5 % 4 = 1 and 5 / 4 + 1 = 2, hence "h2".
  return QString::fromUtf16(kNames[iIndex % 4]) + QString::number(iIndex / 4 + 1);
}
// Averages the areas of neighbouring stations and multiplies by their distance. Stations 0 and 10
// with h, a, b of 2, 3, 5 and 2, 4, 6 have areas 8 and 10, so the result is 10 * 18 / 2 = 90.
Extended TREB25::Parse(const QString& sCall, const TParams& Params) {
  // The loop reads four values per step, so a partial group would run past the end of the list.
  if (Params.size() % 4 != 0) {
    throw EParserParamError(QStringLiteral("Die Trapezflächen sind nicht vollständig angegeben."), Params[0].iStart);
  }
  Extended result = 0;
  Extended previous_station = 0;
  Extended previous_area = 0;
  for (size_t k = 0; k < Params.size(); k += 4) {
    const Extended station = CheckFlScope(sCall, int32_t(k), Params);
    const Extended h = CheckFlScope(sCall, int32_t(k + 1), Params);
    const Extended a = CheckFlScope(sCall, int32_t(k + 2), Params);
    const Extended b = CheckFlScope(sCall, int32_t(k + 3), Params);
    const Extended area = Checked((a + b) / 2 * h);
    // The first station has no predecessor and only sets the starting values. The distance is
    // signed, so with positive areas a falling station number reduces the sum.
    if (k > 0) result = Checked(result + (station - previous_station) * (area + previous_area) / 2);
    previous_station = station;
    previous_area = area;
  }
  return result;
}

// With no declared names, parameters are called a1, a2 and so on by VariadicName.
TREB31::TREB31() { Declare(u"REB31", {}, 2, 2147483647u); }
Extended TREB31::Parse(const QString& sCall, const TParams& Params) { return Delegate(Make<TREB031>(), sCall, Params); }

TREB32::TREB32() { Declare(u"REB32", {}, 2, 2147483647u); }
Extended TREB32::Parse(const QString& sCall, const TParams& Params) { return Delegate(Make<TREB032>(), sCall, Params); }
