// The permeable half of a calculation view: its fields read and write the item's fields of the
// view's calculation kind. The computed values are filled elsewhere.
#include "model/RUZU.DB.Project.BQ.h"

namespace {
// Item field of the view's kind for a permeable view field (0 quantity .. 4 discount kind), -1 else.
int ItemFieldOf(int own_index) {
  switch (own_index) {
    case TBQCalcData::kOpIdx_FQuantity:
      return 0;
    case TBQCalcData::kOpIdx_FUP:
      return 1;
    case TBQCalcData::kOpIdx_FUP_Date:
      return 2;
    case TBQCalcData::kOpIdx_FDiscount:
      return 3;
    case TBQCalcData::kOpIdx_FDiscountKind:
      return 4;
    default:
      return -1;
  }
}
}  // namespace

void TBQCalcData::Edit() {
  if (TBQItem* item = Item()) item->Edit();
}

void TBQCalcData::Post() {
  if (TBQItem* item = Item()) item->Post();
  // The view itself is stored nowhere: posting its item is all there is.
  SetIsNew(false);
  SetIsModified(false);
}

void TBQCalcData::CalcFieldData(TOPField& field) {
  const int own = field.Index() - ObjectInfos().BlockStart(ClassType().Depth());
  TBQItem* item = Item();
  if (own == kOpIdx_FKind) {
    field.SetAsInteger(FCalcKind);
    return;
  }
  if (!item) return;  // left null
  if (own == kOpIdx_FItemID) {
    field.AssignValue(item->FID());
    return;
  }
  const int which = ItemFieldOf(own);
  if (which >= 0) {
    field.AssignValue(item->CalcField(FCalcKind, which));
    return;
  }
  CalcComputedField(field);
}

void TBQCalcData::WritePermeableField(TOPField& field) {
  const int own = field.Index() - ObjectInfos().BlockStart(ClassType().Depth());
  const int which = ItemFieldOf(own);
  TBQItem* item = Item();
  if (which < 0 || !item) {
    if (!WriteComputedField(field)) TBQCalcDataBase::WritePermeableField(field);
    return;
  }
  TOPField target = item->CalcField(FCalcKind, which);
  target.AssignValue(field);
}
