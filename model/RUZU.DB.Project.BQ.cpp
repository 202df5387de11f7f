/*
 * Reads and writes named text values of BQ items and keeps one change note per priced BQ. Lookups
 * go by example: an object without owner or context gets the wanted field values, and the list or
 * provider matches on them. ReportItemChanges turns an item's modified fields into a set of change
 * kinds, Notify merges such sets into the stored note, IsChanged tests for a note and
 * RemoveChanges deletes it.
 */
#include "model/RUZU.DB.Project.BQ.h"

#include "foundation/DateTime.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/internal/SplitValue.h"

namespace {

TOPPtr<TBQBiddNotify> NoteExample(int64_t bq_id, int64_t project_id) {
  TOPPtr<TBQBiddNotify> example(TBQBiddNotify::Create(nullptr, nullptr));
  example->FProjectID().SetAsLargeInt(project_id);
  example->FBQID().SetAsLargeInt(bq_id);
  return example;
}

}  // namespace

QString TBQItemValue::Value() const { return model::internal::JoinedValue(FValue_(), FValueOverflow(), FValueLong()); }

void TBQItemValue::SetValue(const QString& value) {
  model::internal::SetSplitValue(FValue_(), FValueOverflow(), FValueLong(), value);
}

TOPPtr<TBQItemValue> TBQItemValue::FindItem(TOPContext* context, const QString& name, bool force_new, int64_t item_id) {
  TOPPtr<TBQItemValueList> list(TBQItemValueList::Create(nullptr, context));
  list->Load(name, item_id);
  TBQItemValue* value = list->FirstChild();
  if (!value && force_new) {
    value = list->Add();
    value->FItemID().SetAsLargeInt(item_id);
    value->FName().SetAsString(name);
  }
  if (!value) return nullptr;
  // The list goes out of scope on return, so the value must leave it first to outlive it.
  value->Detach();
  return TOPPtr<TBQItemValue>(value);
}

bool TBQItemValueList::Load(const QString& name, int64_t item_id) {
  TOPPtr<TBQItemValue> example(TBQItemValue::Create(nullptr, nullptr));
  example->FItemID().SetAsLargeInt(item_id);
  example->FName().SetAsString(name);
  return TOPObjList::Load(example.get(), foAnd) > 0;
}

// ---------------------------------------------------------------------------------------------------

bool TBQBiddNotifyList::IsBidded(TOPContext* context, int64_t bq_id, int64_t project_id) {
  // A bidder belongs to its BQ alone: BQ IDs are unique over the projects of a back end.
  (void)project_id;
  TOPProvider* provider = context ? context->Provider() : nullptr;
  if (!provider) return false;
  TOPPtr<TBQBidder> example(TBQBidder::Create(nullptr, nullptr));
  example->FBQID().SetAsLargeInt(bq_id);
  return provider->Exists(*example, foAnd);
}

bool TBQBiddNotifyList::IsChanged(TOPContext* context, int64_t bq_id, int64_t project_id) {
  TOPProvider* provider = context ? context->Provider() : nullptr;
  if (!provider) return false;
  TOPPtr<TBQBiddNotify> example = NoteExample(bq_id, project_id);
  return provider->Exists(*example, foAnd);
}

void TBQBiddNotifyList::Notify(TOPContext* context, const std::vector<TPosChangeRec>& changes, int64_t project_id) {
  for (const TPosChangeRec& rec : changes) {
    // Without a provider IsBidded answers false, so nothing is noted then. A BQ named by two
    // records is loaded again for the second, which adds to the note the first one posted.
    if (!IsBidded(context, rec.BQID, project_id)) continue;
    TOPPtr<TBQBiddNotifyList> list(TBQBiddNotifyList::Create(nullptr, context));
    TOPPtr<TBQBiddNotify> example = NoteExample(rec.BQID, project_id);
    list->Load(example.get(), foAnd);
    TBQBiddNotify* note = list->FirstChild();
    if (!note) {
      note = list->Add();
      note->FProjectID().SetAsLargeInt(project_id);
      note->FBQID().SetAsLargeInt(rec.BQID);
    }
    uint32_t bits = note->FChanges().IsNull() ? 0 : static_cast<uint32_t>(note->FChanges().AsInteger());
    const uint32_t before = bits;
    // Each kind's enum position is its bit in the stored number, so reordering TPosChangeKind
    // would change what stored notes mean. A note holding 8 (pckChangePosKind) that gains
    // pckChangePosQuantity (1 << 5 = 32) becomes 40.
    for (int k = pckInsertLV; k <= pckChangePosNo; ++k) {
      if (rec.Changes.Contains(static_cast<TPosChangeKind>(k))) bits |= 1u << k;
    }
    // A note that gains no new bit keeps its earlier user and time. A new note is posted even with
    // an empty set, and IsChanged then finds it.
    if (bits == before && !note->IsNew()) continue;
    note->Edit();
    note->FChanges().SetAsInteger(static_cast<int32_t>(bits));
    if (context) note->FChanger().SetAsString(context->UserName());
    note->FChanged().SetAsDateTime(Now());
    note->Post();
  }
}

void TBQBiddNotifyList::RemoveChanges(TOPContext* context, int64_t bq_id, int64_t project_id) {
  TOPProvider* provider = context ? context->Provider() : nullptr;
  if (!provider) return;
  TOPPtr<TBQBiddNotify> example = NoteExample(bq_id, project_id);
  provider->Delete(*example, foAnd);
}

TBQBiddNotifyList::TPosChangeKinds TBQBiddNotifyList::ReportItemChanges(TBQItem& item) {
  TPosChangeKinds changes;
  if (item.Kind_().IsModified()) changes.Include(pckChangePosKind);
  // The flags are compared as one field, so a change to any flag bit counts here, even one such as
  // ifKeyIt.
  if (item.FAlterNo().IsModified() || item.FBaseNo().IsModified() || item.Flags_().IsModified())
    changes.Include(pckChangePosPriceKind);
  // The quantity comes first in the field list of a calculation kind, hence front().
  if (item.GetCalcDataFields(TBQItem::ckEstimate).front().IsModified()) changes.Include(pckChangePosQuantity);
  return changes;
}
