/*
 * Evaluates station profiles, once with part lengths and once with part areas. Both classes hand
 * the work to StationProfile and differ in the error message they pass and in the letter used for
 * part names.
 */
#include "formula/MPREB78.h"

#include "formula/internal/REBShared.h"

using namespace formula::internal;

// Numbering of parts restarts after each separator: two stations with two parts and one part give
// St1, S1, S2, Sep, St2, S1.
std::vector<TParamName> REBStationNames(const TParams& Params, const QString& part) {
  std::vector<TParamName> names;
  int station = 1;
  int index = 0;
  for (const TParam& p : Params) {
    if (IsSeparator(p)) {
      names.push_back(TParamName{QStringLiteral("Sep")});
      ++station;
      index = 0;
    } else if (index == 0) {
      names.push_back(TParamName{QStringLiteral("St%1").arg(station)});
      ++index;
    } else {
      names.push_back(TParamName{part + QString::number(index++)});
    }
  }
  return names;
}

void TREBFunc7::AddFuncs(TCustomMathParser& Parser) { Parser.AddFunc(std::make_unique<TREB700>()); }
void TREBFunc8::AddFuncs(TCustomMathParser& Parser) { Parser.AddFunc(std::make_unique<TREB800>()); }

// Five is the smallest full profile: station, part, separator, station, part.
TREB700::TREB700() { Declare(u"GAEB700", {P(u"St1"), P(u"S1")}, 5, 2147483647u); }

TParamDesc TREB700::GetParams(const QString& sCall, int32_t iIndex) {
  TParamDesc desc = TREBFunc7::GetParams(sCall, iIndex);
  // A separator can first occur after one station and one part, so indexes 0 and 1 stay numbers
  // only.
  if (iIndex >= 2) desc.Kinds = {pkFloat, pkMinus};
  return desc;
}

Extended TREB700::Parse(const QString& sCall, const TParams& Params) {
  // StationProfile receives the message function, so a profile that is too short is reported in
  // terms of lengths here.
  return StationProfile(*this, sCall, Params, &MsgTooFewStationsLengths);
}

std::vector<TParamName> TREB700::TrueParamNames(const QString&, const TParams& Params) {
  return REBStationNames(Params, QStringLiteral("S"));
}

TREB800::TREB800() { Declare(u"GAEB800", {P(u"St1"), P(u"F1")}, 5, 2147483647u); }

TParamDesc TREB800::GetParams(const QString& sCall, int32_t iIndex) {
  TParamDesc desc = TREBFunc8::GetParams(sCall, iIndex);
  if (iIndex >= 2) desc.Kinds = {pkFloat, pkMinus};
  return desc;
}

Extended TREB800::Parse(const QString& sCall, const TParams& Params) {
  return StationProfile(*this, sCall, Params, &MsgTooFewStationsAreas);
}

std::vector<TParamName> TREB800::TrueParamNames(const QString&, const TParams& Params) {
  return REBStationNames(Params, QStringLiteral("F"));
}
