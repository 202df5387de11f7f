/*
 * Gives quantity lines typed access to their stored fields and lets their list add, copy, sum and
 * filter them. A formula is kept in several fields but read and written as one text, both by the
 * methods and through the formula field. The AddLine_ methods fill a new line completely before
 * they post it, because a post can start a recalculation of the list. For markup positions the
 * variable name holds the ID of another item instead of a name.
 */
#include "model/RUZU.DB.Project.BQ.QuantityLine.h"

#include "model/RUZU.DB.Project.BQ.h"
#include "model/internal/SplitValue.h"
#include "persistence/OP.Filter.h"

namespace {

void CopyValue(TOPField to, const TOPField& from) { to.Assign(&from); }

}  // namespace

// ---------------------------------------------------------------------------------------------------
// TBQQuantityLine

TQuantityLineKind TBQQuantityLine::Kind() const {
  const TOPField kind = FKind();
  if (kind.IsNull()) return qlkUnknown;
  const int32_t n = kind.AsInteger();
  // The stored number may lie outside the enum, so it is checked before the cast; anything out of
  // range reads as qlkUnknown, just like null.
  return n >= qlkUnknown && n <= qlkDeleted ? static_cast<TQuantityLineKind>(n) : qlkUnknown;
}

void TBQQuantityLine::SetKind(TQuantityLineKind kind) {
  // Unknown is stored as null, which Kind reads back as qlkUnknown.
  if (kind == qlkUnknown)
    FKind().Clear();
  else
    FKind().SetAsInteger(kind);
}

QString TBQQuantityLine::Formula() const {
  return model::internal::JoinedValue(FFormulaShort(), FFormulaOver(), FFormulaLong());
}

void TBQQuantityLine::SetFormula(const QString& formula) {
  model::internal::SetSplitValue(FFormulaShort(), FFormulaOver(), FFormulaLong(), formula);
}

std::optional<int64_t> TBQQuantityLine::MarkupLinkID() const {
  bool ok = false;
  // The whole trimmed name must be a number: " 42 " gives 42, while "A1" and an empty name give no
  // ID.
  const int64_t id = FVarName().AsString().trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return id;
}

void TBQQuantityLine::CalcFieldData(TOPField& field) {
  if (field == FFormula()) {
    // The formula field is put together on reading; WritePermeableField does the reverse and
    // splits a written text.
    field.SetAsString(Formula());
    return;
  }
  inherited::CalcFieldData(field);
}

void TBQQuantityLine::WritePermeableField(TOPField& field) {
  if (field == FFormula()) {
    SetFormula(field.AsString());
    return;
  }
  inherited::WritePermeableField(field);
}

void TBQQuantityLine::InitNew() {
  inherited::InitNew();
  SetKind(qlkNormal);
  TBQQuantityLineList* list = Parent();
  // The line carries the calculation kind of its parent, which GetDefFilter later uses to load
  // only the lines of that kind.
  if (TBQCalcData* data = list ? list->Parent() : nullptr) FCalcKind().SetAsInteger(data->Kind());
}

// ---------------------------------------------------------------------------------------------------
// TBQQuantityLineList

TBQQuantityLine* TBQQuantityLineList::AddLine_(const QString& cap, const QString& var_name, const QString* ifc_guid,
                                               TInt64 link_id, TDouble value, TDouble factor, TBillRec bill,
                                               TQuantityLineKind kind, const QString& formula) {
  TBQQuantityLine* line = Add();
  line->FCap().SetAsString(cap);
  line->FVarName().SetAsString(var_name);
  // Optional values that are null are not written, so these fields keep what Add gave the line.
  if (ifc_guid) line->FIfcGUID().SetAsString(*ifc_guid);
  if (!link_id.IsNull()) line->FLinkID().SetAsLargeInt(link_id.Value());
  if (!value.IsNull()) line->FValue_().SetAsFloat(value.Value());
  if (!factor.IsNull()) line->FFactor().SetAsFloat(factor.Value());
  if (bill.GetAsInteger() != 0) line->FBillLink().SetAsInteger(bill.GetAsInteger());
  line->SetKind(kind);
  line->SetFormula(formula);
  line->Post();
  return line;
}

TBQQuantityLine* TBQQuantityLineList::AddLine_(TBQQuantityLine& line) {
  TBQQuantityLine* copy = Add();
  // The value is not copied, nor are the link ID and the IFC GUID; the value comes from
  // calculating the copied formula.
  CopyValue(copy->FCap(), line.FCap());
  CopyValue(copy->FVarName(), line.FVarName());
  copy->SetFormula(line.Formula());
  CopyValue(copy->FKind(), line.FKind());
  CopyValue(copy->FBillLink(), line.FBillLink());
  CopyValue(copy->FFactor(), line.FFactor());
  copy->Post();
  return copy;
}

TBQQuantityLine* TBQQuantityLineList::AddMarkupLine(const QString& id, const QString& formula, TDouble value) {
  return AddLine_(QString(), id, nullptr, TInt64(), value, TDouble(), TBillRec(), qlkNormal, formula);
}

std::vector<TBQQuantityLineList::TMarkupRec> TBQQuantityLineList::MarkupIDs() {
  std::vector<TMarkupRec> result;
  // Only markup items name positions; without a view or item the lines count as such.
  TBQCalcData* data = Parent();
  TBQItem* item = data ? data->Item() : nullptr;
  if (item && !item->IsMarkupPos() && item->MarkupKind() != TBQItem::mkMarkupListed) return result;
  for (TBQQuantityLine* line = FirstChild(); line; line = line->NextSibling()) {
    const std::optional<int64_t> id = line->MarkupLinkID();
    if (!id) continue;
    TMarkupRec rec;
    rec.ID = *id;
    // A line without a value is still listed, with its quantity unset. An ID that occurs twice
    // gives two entries.
    if (!line->FValue_().IsNull()) rec.Quantity = line->FValue_().AsFloat();
    result.push_back(rec);
  }
  return result;
}

bool TBQQuantityLineList::GetSum(double& sum, bool& is_null) {
  if (!FirstChild()) return false;
  TDouble total;
  for (TBQQuantityLine* line = FirstChild(); line; line = line->NextSibling()) {
    // Subtotals and totals are left out, as they would count the normal lines again.
    if (line->Kind() != qlkNormal || line->FValue_().IsNull()) continue;
    total.Add(line->FValue_().AsRoundedFloat());
  }
  // Callers must look at is_null before using sum: a list whose normal lines have no values
  // returns true with is_null set, while an empty list returns false.
  sum = total.Value();
  is_null = total.IsNull();
  return true;
}

IOPFilterPtr TBQQuantityLineList::GetDefFilter() {
  IOPFilterPtr filter = TBQQuantityLineListBase::GetDefFilter();
  // Without a parent there is no kind to filter by, and the base filter is returned as it is.
  if (TBQCalcData* data = Parent(); filter && data) {
    const TOPFieldInfo& info = TBQQuantityLine::ClassType().Infos()->FieldByName(QStringLiteral("CalcKind"));
    filter->Add(info, QString::number(data->Kind()), fcCaseInSensitive, foAnd, fcEqual);
  }
  return filter;
}
