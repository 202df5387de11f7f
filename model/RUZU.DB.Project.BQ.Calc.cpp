#include "model/RUZU.DB.Project.BQ.Calc.h"

#include "foundation/Exceptions.h"
#include "foundation/FormatSettings.h"
#include "foundation/Utils.MathFct.h"
#include "model/RUZU.DB.Project.h"

// ---------------------------------------------------------------------------------------------------
// Discount record

TBQCalcDiscount TBQCalcDiscount::Create(TDiscountKind kind, bool is_null, double value, TDecs decs, TDecs tp_decs) {
  TBQCalcDiscount discount;
  discount.Init(kind, is_null, value, decs, tp_decs);
  return discount;
}

void TBQCalcDiscount::Init(TDiscountKind kind, bool is_null, double value, TDecs decs, TDecs tp_decs) {
  Kind = kind;
  Value = TDouble(is_null, value);
  Decs = decs;
  TPDecs = tp_decs;
}

void TBQCalcDiscount::Clear() {
  Kind = dkPercent;
  Value.Clear();
  Decs = TProject::GetDecsDef_(TProject::dkDiscount);
  TPDecs = TProject::GetDecsDef_(TProject::dkTP);
}

TDiscountRec TBQCalcDiscount::CalcR(Currency amount) const {
  TDiscountRec rec;
  switch (Kind) {
    case dkAbsolute:
      rec.Ammount = amount;
      rec.Discount = Value.IsNull() ? Currency() : Currency::FromDouble(Value.Value());
      rec.Discounted = rec.Ammount - rec.Discount;
      break;
    case dkLumpSum:
      rec.Ammount = Value.IsNull() ? Currency() : Currency::FromDouble(Value.Value());
      rec.Discounted = rec.Ammount;
      break;
    case dkPercent:
    default:
      rec.Ammount = amount;
      if (!Value.IsNull() && Value.Value() != 0)
        rec.Discount = RoundCurrToDecs(TPDecs.Max, static_cast<Extended>(Value.Value()) / 100 * amount.ToExtended());
      rec.Discounted = rec.Ammount - rec.Discount;
      break;
  }
  return rec;
}

// ---------------------------------------------------------------------------------------------------
// Markup entries

Currency TItemMarkup::GetTP() const {
  if (IsUnset()) return {};
  return RoundCurrToDecs(TPDecs.Max, static_cast<Extended>(Quantity.Value()) * UP.Value().ToExtended());
}

Currency TItemMarkup::GetTPDiscounted() const {
  if (IsUnset()) return {};
  const Currency tp = GetTP();
  if (Discount.IsNull() || Discount.Value() == 0) return tp;
  return tp - RoundCurrToDecs(TPDecs.Max, static_cast<Extended>(Discount.Value()) * tp.ToExtended() / 100);
}

void TItemMarkupRec::Clear() {
  Items.clear();
  Markup.Clear();
  Discount.Clear();
  TPDecs = TDecs(ProgramFormatSettings().CurrencyDecimals);
}

TCurrency TItemMarkupRec::GetSum(int kind) const {
  if (kind < kTotals || kind > kMarkupLessDiscount) return {};
  const bool discounted = kind == kDiscountedTotals || kind == kMarkupOfDiscounted || kind == kMarkupLessDiscount;
  try {
    TCurrency result;
    for (const TItemMarkup& item : Items) {
      if (!item.IsTPAble || item.IsUnset()) continue;
      result.Add(discounted ? item.GetTPDiscounted() : item.GetTP());
    }
    if (kind <= kDiscountedTotals || result.IsNull()) return result;
    const Currency base = result.Value();
    Currency markup = RoundCurrToDecs(TPDecs.Max, base.ToExtended() * static_cast<Extended>(Markup.Value()) / 100);
    if (kind == kMarkupLessDiscount && !Discount.IsNull() && Discount.Value() != 0)
      markup -= RoundCurrToDecs(TPDecs.Max, static_cast<Extended>(Discount.Value()) * markup.ToExtended() / 100);
    return markup;
  } catch (const EOverflow&) {
    return {};  // never a wrong sum: an amount beyond the currency range gives none
  }
}
