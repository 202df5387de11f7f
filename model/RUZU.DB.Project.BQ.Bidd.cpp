#include "model/RUZU.DB.Project.BQ.Bidd.h"

#include <optional>

#include "foundation/Exceptions.h"

namespace {

// The bid summary of one bidder, all of it or nothing (SumNet null).
struct Summary {
  TDouble discount_perc;
  Currency after_discount;
  Currency cash_discount;
  Currency after_cash_discount;
  Currency before_vat;
  Currency vat;
  Currency gross;
};

}  // namespace

// ---------------------------------------------------------------------------------------------------
// TBQBidder

TBQBidder::TBidderKind TBQBidder::BidderKind() const {
  const TOPSmallIntField field = FBidderKind_();
  if (field.IsNull()) return bkNormal;
  const int32_t value = field.AsInteger();
  return value >= bkNormal && value <= bkMax ? static_cast<TBidderKind>(value) : bkNormal;
}

void TBQBidder::SetBidderKind(TBidderKind kind) {
  if (kind == bkNormal)
    FBidderKind_().Clear();
  else
    FBidderKind_().SetAsInteger(kind);
}

TProject* TBQBidder::Project() const { return static_cast<TProject*>(GetSpecialParent(TProject::ClassType())); }

TDecs TBQBidder::GetDecs(TProject::TDecsKind kind) const { return TProject::GetDecs_(Project(), kind, -1, QString()); }

TOPPtr<TBQBidder> TBQBidder::CreateBidder(TOPContext* context, int64_t id) {
  TOPPtr<TBQBidderList> list(TBQBidderList::Create(nullptr, context));
  TOPPtr<TBQBidder> example(TBQBidder::Create(nullptr, nullptr));
  example->FID().SetAsLargeInt(id);
  list->Load(example.get(), foAnd);
  TBQBidder* found = list->FirstChild();
  if (!found) return nullptr;
  found->Detach();
  return TOPPtr<TBQBidder>(found);
}

void TBQBidder::DeleteWithChildren(const TOPDeleteEvent& on_delete) {
  // TODO(issue 28): the stored bid data of this bidder go with it once the bid data class exists.
  TBQBidderBase::DeleteWithChildren(on_delete);
}

TDouble TBQBidder::BQPropsVAT() const {
  TBQBidderList* list = Parent();
  TBQOptBQData* data = list ? list->Parent() : nullptr;
  if (!data) return {};
  const TOPField vat = data->Props()->FVAT();
  return vat.IsNull() ? TDouble() : TDouble(vat.AsFloat());
}

bool TBQBidder::GetFieldDecs(const TOPField& field, TOPDecs& decs) {
  if (field == FDiscountPercC()) {
    decs = GetDecs(TProject::dkDiscount);
  } else if (field == FSkonto()) {
    decs = GetDecs(TProject::dkEPDiscount);
  } else if (field == FVAT() || field == FRelevantVAT()) {
    decs = GetDecs(TProject::dkVAT);
  } else if (field.DataType() == fdtCurrency) {
    decs = GetDecs(TProject::dkTP);
  } else {
    return false;
  }
  return true;
}

void TBQBidder::CalcFieldData(TOPField& field) {
  try {
    if (field == FRelevantVAT()) {
      TDouble vat;
      if (!FVAT().IsNull()) {
        vat = FVAT().AsRoundedFloat();
      } else if (const TDouble props = BQPropsVAT(); !props.IsNull()) {
        vat = props;
      } else if (TProject* project = Project(); project && !project->FVAT().IsNull()) {
        vat = project->FVAT().AsRoundedFloat();
      }
      if (!vat.IsNull()) field.SetAsFloat(vat.Value());
      return;
    }
    if (field.Info().DataKind() != fdkCalculated || FSumNet().IsNull()) return;

    const Currency s = FSumNet().AsRoundedCurrency();
    const Currency d = FDiscount().AsRoundedCurrency();
    const TDecs tp = GetDecs(TProject::dkTP);
    Summary sum;
    if (!s.IsZero())
      sum.discount_perc =
          static_cast<double>(TProject::GetDecsDef_(TProject::dkDiscount).Round(d.ToExtended() / s.ToExtended() * 100));
    sum.after_discount = s - d;
    const Extended skonto = FSkonto().AsRoundedFloat();
    sum.cash_discount = Currency::FromExtended(tp.Round(skonto * sum.after_discount.ToExtended() / 100));
    sum.after_cash_discount = sum.after_discount - sum.cash_discount;
    const TBQBidderList* list = Parent();
    sum.before_vat = list && list->CalcCashDiscountIn() ? sum.after_cash_discount : sum.after_discount;
    const Extended rate = FRelevantVAT().IsNull() ? 0 : FRelevantVAT().AsFloat();
    sum.vat = Currency::FromExtended(tp.Round(sum.before_vat.ToExtended() * rate / 100));
    sum.gross = sum.before_vat + sum.vat;

    if (field == FDiscountPercC()) {
      if (!sum.discount_perc.IsNull()) field.SetAsFloat(sum.discount_perc.Value());
    } else if (field == FSumAfterDiscountC()) {
      field.SetAsCurrency(sum.after_discount);
    } else if (field == FCashDiscountC()) {
      field.SetAsCurrency(sum.cash_discount);
    } else if (field == FSumAfterCashDiscountC()) {
      field.SetAsCurrency(sum.after_cash_discount);
    } else if (field == FSumBeforeVATC()) {
      field.SetAsCurrency(sum.before_vat);
    } else if (field == FVATC()) {
      field.SetAsCurrency(sum.vat);
    } else if (field == FGrossC()) {
      field.SetAsCurrency(sum.gross);
    }
  } catch (const Exception&) {
    // An amount out of range leaves the field null.
  }
}

// ---------------------------------------------------------------------------------------------------
// TBQBidderList

TBQBidder* TBQBidderList::FindBidder(int64_t id) {
  for (TBQBidder* bidder = FirstChild(); bidder; bidder = bidder->NextSibling())
    if (!bidder->FID().IsNull() && bidder->FID().AsLargeInt() == id) return bidder;
  return nullptr;
}

void TBQBidderList::Sort(TSortKind kind) {
  if (kind == skNone || !FirstChild()) return;
  const QString first = kind == skName               ? QStringLiteral("Name")
                        : kind == skSumAfterDiscount ? QStringLiteral("SumAfterDiscountC")
                                                     : QStringLiteral("SumAfterCashDiscountC");
  const QString saved = SortStr();
  SetSortStr(first + QStringLiteral(";ID"));
  try {
    TBQBidderListBase::Sort();
  } catch (...) {
    SetSortStr(saved);
    throw;
  }
  SetSortStr(saved);
  ReSortSortID();
}

void TBQBidderList::SetCalcCashDiscountIn(bool value) {
  if (FCalcCashDiscountIn == value) return;
  FCalcCashDiscountIn = value;
  // The summaries read the flag: drop what they computed with the former one.
  for (TBQBidder* bidder = FirstChild(); bidder; bidder = bidder->NextSibling()) bidder->ReCalc();
}
