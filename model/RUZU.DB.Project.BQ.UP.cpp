/*
 * Keeps currency amounts by kind in two lists of the same shape, one below a calculation view and
 * one below bid data. Shared templates read and write both: readers take the first entry of a
 * kind, and the writer brings a list in line with a given set of amounts inside one transaction.
 * The classes add what differs, namely the calculation kind that separates the entries of one
 * item's views, and the recalculation that a change in bid data sets off. A list without an owner
 * loads as empty.
 */
#include "model/RUZU.DB.Project.BQ.UP.h"

#include <algorithm>

#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.h"
#include "persistence/OP.Filter.h"

namespace {

// Upper end of the loops over the kinds, which count from ukUP and so rely on the kinds being
// numbered without gaps.
constexpr int kLastKind = ukUP6;

// A null or unknown stored number reads as ukUP, so such an entry is found and overwritten as if
// it were of that kind.
TUPKind KindOfNumber(const TOPField& field) {
  TUPKind kind = ukUP;
  if (const std::optional<int32_t> stored = field.NullableInteger(); stored && IntToUPKind(*stored, kind)) return kind;
  return ukUP;
}

void StoreKind(TOPField field, TUPKind kind) { field.SetAsInteger(static_cast<int32_t>(kind)); }

// A list whose provider keeps objects: reloading it reads them back. The null provider keeps
// nothing, so a reload would empty a list that a reader filled.
bool ProviderStores(TOPProvider* provider) { return provider && !dynamic_cast<TOPNullProvider*>(provider); }

// The owner's field `name` (the bid data's ID); a nil handle without owner or field.
TOPField OwnerField(const TOPObjList& list, const QString& name) {
  TOPObject* owner = list.TOPObjectBase::Parent() ? list.TOPObjectBase::Parent()->AsObject() : nullptr;
  return owner ? owner->GetFieldByName(name) : TOPField();
}

// The first entry in list order stands for its kind. Later duplicates are ignored by the readers
// until WriteUPs deletes them.
template <class List, class Entry>
Entry* FirstOfKind(List& list, TUPKind kind) {
  for (Entry* e = list.FirstChild(); e; e = e->NextSibling())
    if (e->UPKind() == kind) return e;
  return nullptr;
}

template <class List, class Entry>
std::vector<TUP> CollectUPs(List& list, TUPKinds mask) {
  std::vector<TUP> result;
  // Walks the kinds and not the entries, so the result is ordered by kind whatever the list order.
  // Missing entries and null amounts are left out.
  for (int k = ukUP; k <= kLastKind; ++k) {
    const auto kind = static_cast<TUPKind>(k);
    if (!mask.Contains(kind)) continue;
    Entry* e = FirstOfKind<List, Entry>(list, kind);
    if (e && !e->FUP().IsNull()) result.push_back(TUP::Create(kind, e->FUP().AsRoundedCurrency()));
  }
  return result;
}

template <class List, class Entry>
std::vector<TUPn> CollectUPns(List& list, TUPKinds mask) {
  std::vector<TUPn> result;
  for (int k = ukUP; k <= kLastKind; ++k) {
    const auto kind = static_cast<TUPKind>(k);
    if (!mask.Contains(kind)) continue;
    // Unlike CollectUPs, each kind in the mask gets an element, with a null value when the entry
    // or its amount is missing.
    TUPn value;
    value.Kind = kind;
    Entry* e = FirstOfKind<List, Entry>(list, kind);
    if (e && !e->FUP().IsNull()) value.Value = e->FUP().AsRoundedCurrency();
    result.push_back(value);
  }
  return result;
}

// Drops the null amounts. For SetUPs a kind that is in the mask but not in the result means
// deletion, so passing null removes the entry.
std::vector<TUP> NonNull(const std::vector<TUPn>& ups) {
  std::vector<TUP> result;
  for (const TUPn& u : ups)
    if (!u.Value.IsNull()) result.push_back(TUP::Create(u.Kind, u.Value.Value()));
  return result;
}

// The common walk of SetUPs. Answers whether it worked; `deleted` tells whether an entry went.
template <class List, class Entry>
bool WriteUPs(List& list, TUPKinds mask, const std::vector<TUP>& ups, bool& deleted) {
  deleted = false;
  TOPProvider* provider = list.GetProvider();
  if (ProviderStores(provider)) list.Load();
  if (provider) provider->TransactionStart();
  try {
    // Each kind of the mask moves from open to done when its first entry is met. What is still
    // open after the walk has no entry yet. Example: mask {ukUP, ukUP6}, entries ukUP, ukUP, ukUP6
    // and one amount 5 for ukUP: the first entry becomes 5, the second goes as a duplicate, the
    // third as not given.
    TUPKinds done;
    TUPKinds open = mask;
    Entry* next = nullptr;
    for (Entry* e = list.FirstChild(); e; e = next) {
      // The successor is taken first because the entry may be deleted below.
      next = e->NextSibling();
      const TUPKind k = e->UPKind();
      if (done.Contains(k)) {
        e->Delete();
        deleted = true;
        continue;
      }
      // Entries of kinds outside the mask stay as they are.
      if (!open.Contains(k)) continue;
      done.Include(k);
      open.Exclude(k);
      const auto given = std::find_if(ups.begin(), ups.end(), [k](const TUP& u) { return u.Kind == k; });
      if (given == ups.end()) {
        e->Delete();
        deleted = true;
        continue;
      }
      e->Edit();
      e->FUP().SetAsCurrency(given->Value);
      e->Post();
    }
    // Adds the given kinds that had no entry. Amounts outside the mask are ignored, and a kind
    // given twice is added once, with its first amount.
    for (const TUP& u : ups) {
      if (!open.Contains(u.Kind)) continue;
      open.Exclude(u.Kind);
      Entry* e = list.Add();
      e->SetUPKind(u.Kind);
      e->FUP().SetAsCurrency(u.Value);
      e->Post();
    }
    if (provider) provider->TransactionCommit();
    return true;
  } catch (const std::exception&) {
    // After the rollback a storing provider's list is read again, so that memory matches the
    // stored state. The caller learns of the failure by false, not by an exception.
    if (provider) provider->TransactionRollback();
    if (ProviderStores(provider)) list.Load();
    return false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// TBQItemUP

TUPKind TBQItemUP::UPKind() const { return KindOfNumber(FUPKind()); }

void TBQItemUP::SetUPKind(TUPKind kind) { StoreKind(FUPKind(), kind); }

void TBQItemUP::InitNew() {
  inherited::InitNew();
  TBQItemUPList* list = Parent();
  // Stamps the entry with the calculation kind of its view. GetDefFilter loads by that number, so
  // an entry without it would not come back into this list.
  if (TBQCalcData* data = list ? list->Parent() : nullptr) FCalcKind().SetAsInteger(data->Kind());
}

bool TBQItemUP::GetFieldDecs(const TOPField& field, TOPDecs& decs) {
  if (field == FUP()) {
    // The decimals depend on the project and on the view's calculation kind; outside a view there
    // is no answer for this field.
    auto* data = static_cast<TBQCalcData*>(GetSpecialParent(TBQCalcData::ClassType()));
    if (!data) return false;
    decs = TProject::GetDecs_(data->Project(), TProject::dkUP, static_cast<int8_t>(data->Kind()), QString());
    return true;
  }
  return inherited::GetFieldDecs(field, decs);
}

// ---------------------------------------------------------------------------------------------------
// TBQItemUPList

std::vector<TUP> TBQItemUPList::GetUPs(TUPKinds mask) { return CollectUPs<TBQItemUPList, TBQItemUP>(*this, mask); }

std::vector<TUPn> TBQItemUPList::GetUPns(TUPKinds mask) { return CollectUPns<TBQItemUPList, TBQItemUP>(*this, mask); }

bool TBQItemUPList::SetUPs(TUPKinds mask, const std::vector<TUP>& ups) {
  bool deleted = false;
  return WriteUPs<TBQItemUPList, TBQItemUP>(*this, mask, ups, deleted);
}

bool TBQItemUPList::SetUPNs(TUPKinds mask, const std::vector<TUPn>& ups) { return SetUPs(mask, NonNull(ups)); }

TBQItemUP* TBQItemUPList::GetUP(TUPKind kind) { return FirstOfKind<TBQItemUPList, TBQItemUP>(*this, kind); }

int TBQItemUPList::IntLoad() {
  // Without a view there is no item ID to filter by, so the list is emptied instead of being
  // loaded with the inherited filter.
  if (!Parent()) {
    Clear();
    return 0;
  }
  return inherited::IntLoad();
}

IOPFilterPtr TBQItemUPList::GetDefFilter() {
  TBQCalcData* data = Parent();
  if (!data) return inherited::GetDefFilter();
  IOPFilterPtr filter = CreateOPFilter();
  // ParentID is compared with the item's ID, not with one of the view, so all views of an item
  // share that value and the calculation kind has to tell them apart.
  const TOPObjectInfos& infos = *TBQItemUP::ClassType().Infos();
  filter->Add(infos.FieldByName(QStringLiteral("ParentID")), data->FItemID().AsSQLText(), fcCaseInSensitive, foAnd,
              fcEqual);
  // The entries of this view only: a list of one calculation kind must not take another kind's.
  filter->Add(infos.FieldByName(QStringLiteral("CalcKind")), QString::number(data->Kind()), fcCaseInSensitive, foAnd,
              fcEqual);
  return filter;
}

// ---------------------------------------------------------------------------------------------------
// TBQBiddUP

TUPKind TBQBiddUP::UPKind() const { return KindOfNumber(FUPKind()); }

void TBQBiddUP::SetUPKind(TUPKind kind) { StoreKind(FUPKind(), kind); }

// Any field change, the kind included, recalculates the owning bid data. Writing several entries
// through SetUPs therefore recalculates along the way.
void TBQBiddUP::FieldChanged(TOPField* field) {
  inherited::FieldChanged(field);
  const TBQBiddUPList* list = Parent();
  if (TBQBiddData* data = list ? list->Parent() : nullptr) data->ReCalcChain(true);
}

bool TBQBiddUP::GetFieldDecs(const TOPField& field, TOPDecs& decs) {
  if (field == FUP()) {
    // The bid data knows its project (looked up once per list); the walk up is the fallback.
    const TBQBiddUPList* list = Parent();
    const TBQBiddData* data = list ? list->Parent() : nullptr;
    TProject* project = data ? data->Project() : nullptr;
    if (!project) project = static_cast<TProject*>(GetSpecialParent(TProject::ClassType()));
    decs = TProject::GetDecs_(project, TProject::dkUP, 0, QString());
    return true;
  }
  return inherited::GetFieldDecs(field, decs);
}

// ---------------------------------------------------------------------------------------------------
// TBQBiddUPList

std::vector<TUP> TBQBiddUPList::GetUPs(TUPKinds mask) { return CollectUPs<TBQBiddUPList, TBQBiddUP>(*this, mask); }

std::vector<TUPn> TBQBiddUPList::GetUPns(TUPKinds mask) { return CollectUPns<TBQBiddUPList, TBQBiddUP>(*this, mask); }

bool TBQBiddUPList::SetUPs(TUPKinds mask, const std::vector<TUP>& ups) {
  bool deleted = false;
  const bool ok = WriteUPs<TBQBiddUPList, TBQBiddUP>(*this, mask, ups, deleted);
  // Deleting an entry changes no field, so FieldChanged does not cover it: the parents are marked
  // and the chain is recalculated here. This also runs after a failed write that had deleted
  // something, then on the list as it was restored.
  if (deleted) {
    MarkParentsChildModified();
    if (TBQBiddData* data = Parent()) data->ReCalcChain(true);
  }
  return ok;
}

bool TBQBiddUPList::SetUPNs(TUPKinds mask, const std::vector<TUPn>& ups) { return SetUPs(mask, NonNull(ups)); }

TBQBiddUP* TBQBiddUPList::FindUP(TUPKind kind, bool create) {
  TBQBiddUP* e = FirstOfKind<TBQBiddUPList, TBQBiddUP>(*this, kind);
  if (e || !create) return e;
  // The new entry has its kind but no amount. Its modified mark is taken back, so that a mere
  // lookup does not count as a change.
  e = Add();
  e->SetUPKind(kind);
  e->SetIsModified(false);
  return e;
}

TCurrency TBQBiddUPList::GetUPVal(TUPKind kind) {
  TBQBiddUP* e = GetUP(kind);
  // A missing entry and a null amount both give a default TCurrency; callers that must tell them
  // apart need the entry itself.
  if (!e || e->FUP().IsNull()) return {};
  return e->FUP().AsRoundedCurrency();
}

int TBQBiddUPList::IntLoad() {
  // As with the view's list: no owner means no ID to filter by, so the list is emptied.
  if (!Parent()) {
    Clear();
    return 0;
  }
  return inherited::IntLoad();
}

IOPFilterPtr TBQBiddUPList::GetDefFilter() {
  // The owner's ID is read by field name. Bid data has no calculation kind to separate, so
  // ParentID alone selects the entries.
  const TOPField id = OwnerField(*this, QStringLiteral("ID"));
  if (!id) return inherited::GetDefFilter();
  IOPFilterPtr filter = CreateOPFilter();
  filter->Add(TBQBiddUP::ClassType().Infos()->FieldByName(QStringLiteral("ParentID")), id.AsSQLText(),
              fcCaseInSensitive, foAnd, fcEqual);
  return filter;
}
