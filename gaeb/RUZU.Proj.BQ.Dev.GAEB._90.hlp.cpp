/*
 * Keeps a bid position's unit-price texts in a small list searched by kind, and derives from them,
 * the total and the markup rate what the record reports and which item kind it contradicts.
 */
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB._90.hlp.h"

#include <algorithm>

#include "foundation/FormatSettings.h"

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

QString T9PosData::ReportValue() const {
  const QString rate = FZuschlag.IsNull() ? QString() : FloatToStr(FZuschlag.Value(), FormatSettings::Invariant());
  return gaeb::internal::BidEntryValue(GetEP(ukUP), FGP, rate);
}

bool T9PosData::IsOtherKindThan(TItemKind kind) const {
  if (kind == ikPosition) return !FZuschlag.IsNull();
  // SetEP can blank an entry without removing it, so the texts are tested, not the list's size.
  const bool priced = !GetEP(ukUP).isEmpty() || !FGP.isEmpty() ||
                      std::any_of(FUPs.begin(), FUPs.end(), [](const TUPStr& up) { return !up.Val.isEmpty(); });
  // A rate beside a price still fits a markup item, though not a position.
  return kind == ikMarkup && FZuschlag.IsNull() && priced;
}
