#include "gaeb/RUZU.Proj.BQ.Dev.GAEB._90.hlp.h"

QString T9PosData::GetEP(TUPKind kind) const {
  for (const TUPStr& up : FUPs)
    if (up.Kind == kind) return up.Val;
  return {};
}

void T9PosData::SetEP(TUPKind kind, const QString& value) {
  for (TUPStr& up : FUPs) {
    if (up.Kind == kind) {
      up.Val = value;
      return;
    }
  }
  if (!value.isEmpty()) FUPs.push_back({kind, value});
}
