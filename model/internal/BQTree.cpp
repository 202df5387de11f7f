// Operations on the BQ item tree: creating items where they may go, walking and counting, finding
// items by ID and neighbours by number, references between items; the list of roots.
#include <algorithm>
#include <vector>

#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.BQ.helper.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "model/RUZU.DB.Project.h"
#include "model/internal/BQIndex.h"

namespace {

// Tree order of two items of one tree: negative when `a` comes first. Ancestors come before their
// descendants; siblings are ordered by their sort values, or by their places in the chain where
// those do not tell (equal or missing values).
int CompareTreeOrder(TBQItem* a, TBQItem* b) {
  if (a == b) return 0;
  std::vector<TBQItem*> chain_a = a->Ancestors();
  chain_a.push_back(a);
  std::vector<TBQItem*> chain_b = b->Ancestors();
  chain_b.push_back(b);
  size_t i = 0;
  while (i < chain_a.size() && i < chain_b.size() && chain_a[i] == chain_b[i]) ++i;
  if (i == chain_a.size()) return -1;  // a is an ancestor of b
  if (i == chain_b.size()) return 1;
  TBQItem* x = chain_a[i];
  TBQItem* y = chain_b[i];
  const TOPField sx = x->FSortID();
  const TOPField sy = y->FSortID();
  if (!sx.IsNull() && !sy.IsNull() && sx.AsInteger() != sy.AsInteger()) return sx.AsInteger() < sy.AsInteger() ? -1 : 1;
  // Both directions at once: as many steps as lie between them.
  for (TBQItem *fwd = x->NextSibling(), *bwd = x->PrevSibling(); fwd || bwd;) {
    if (fwd == y) return -1;
    if (bwd == y) return 1;
    if (fwd) fwd = fwd->NextSibling();
    if (bwd) bwd = bwd->PrevSibling();
  }
  return 0;  // not in one chain: cannot happen for items of one tree
}

bool NoMatches(const QString& item_no, const QString& wanted, bool exact) {
  if (item_no.isEmpty()) return false;
  const QString no = exact ? item_no : TBQItem::NormalizeNo(item_no);
  return no.compare(wanted, Qt::CaseInsensitive) == 0;
}

// The next item in tree order within the tree of `root` (the walk does not go on into the next BQ).
TBQItem* StepWithinTree(TBQItem* item, bool previous, const TBQItem* root) {
  if (previous) return item == root ? nullptr : item->Previous();
  TBQItem* next = item->FirstChild();
  if (next) return next;
  for (TBQItem* o = item; o && o != root; o = o->ParentItem())
    if (o->NextSibling()) return o->NextSibling();
  return nullptr;
}

}  // namespace

// ---- Creation -----------------------------------------------------------------------------------

TBQItem* TBQItem::Add(TItemKind kind) {
  TBQItem* item = TBQItemBase::Add();
  item->SetKind(kind);
  return item;
}

TBQItem* TBQItem::CreateRelationItem(TItemKind kind) {
  TBQItem* item = this;
  for (;;) {
    const TNewItemPossibilities possible = item->IsNewItemPossible(kind);
    if (possible.Contains(nipChild)) return item->Add(kind);
    if (TBQItem* parent = item->ParentItem()) {
      item = parent;
      continue;
    }
    if (possible.Contains(nipSibling)) {
      if (TBQItemList* list = item->RootList()) {
        TBQItem* root = list->Add();
        root->SetKind(kind);
        return root;
      }
    }
    // Nowhere allowed: the root takes it, even against the rules (IsHierachieValid then says so).
    return item->Add(kind);
  }
}

bool TBQItem::CreateItem(TOPContext* context, TOPPtr<TBQItem>& item, int64_t item_id, int64_t project_id) {
  if (!context) return false;
  TOPPtr<TBQItemList> list(TBQItemList::Create(nullptr, context));
  TOPPtr<TBQItem> example(TBQItem::Create(nullptr, nullptr));
  example->FID().SetAsLargeInt(item_id);
  if (project_id != 0) example->FProjectID().SetAsLargeInt(project_id);
  list->Load(example.get(), foAnd);
  TBQItem* found = list->FirstChild();
  if (!found) return false;
  found->Detach();
  item.reset(found);
  return true;
}

// ---- Navigation ---------------------------------------------------------------------------------

TBQItem* TBQItem::BQ() {
  for (TBQItem* item = this; item; item = item->ParentItem())
    if (item->Kind() == ikBQ) return item;
  return nullptr;
}

TBQObj* TBQItem::BQObj() const { return static_cast<TBQObj*>(GetSpecialParent(TBQObj::ClassType())); }

TProject* TBQItem::Project() const { return static_cast<TProject*>(GetSpecialParent(TProject::ClassType())); }

std::vector<TItemKind> TBQItem::ChainKind() const {
  std::vector<TItemKind> kinds;
  if (!ParentItem()) return kinds;
  for (TBQItem* a : Ancestors()) {
    if (!a->ParentItem()) continue;  // the root
    kinds.push_back(a->Kind());
  }
  kinds.push_back(Kind());
  return kinds;
}

QStringList TBQItem::NoParts() const {
  QString no = FNo().AsString();
  no.remove(u' ');
  return no.split(u'.', Qt::SkipEmptyParts);
}

// ---- Walking and counting -----------------------------------------------------------------------

void TBQItem::Enum(const TEnumItem& proc, bool enum_unallocated) {
  proc(this);
  TBQItem* child = enum_unallocated ? FirstChild() : static_cast<TBQItem*>(GetFirstChildIfLoaded());
  while (child) {
    TBQItem* next = child->NextSibling();  // taken first: `proc` may move the child
    child->Enum(proc, enum_unallocated);
    child = next;
  }
}

int TBQItem::TotalCountDB() {
  // The stored items below this one (the count includes the item itself).
  const int64_t id = FID().IsNull() ? 0 : FID().AsLargeInt();
  const int64_t project_id = FProjectID().IsNull() ? 0 : FProjectID().AsLargeInt();
  return std::max(0, TBQItemCountList::GetItemCount(Context(), {}, id, project_id) - 1);
}

int TBQItem::GetTotalKindCount(TItemKinds kinds) {
  int count = 0;
  for (TBQItem* c = FirstChild(); c; c = c->NextSibling()) {
    if (kinds.Contains(c->Kind())) ++count;
    count += c->GetTotalKindCount(kinds);
  }
  return count;
}

bool TBQItem::HasOnlyItems(TItemKinds kinds) {
  for (TBQItem* c = FirstChild(); c; c = c->NextSibling())
    if (!kinds.Contains(c->Kind())) return false;
  return true;
}

QString TBQItem::NormalizeNo(QStringView no) {
  QString out;
  out.reserve(no.size());
  bool at_part_start = true;
  bool part_had_zero = false;
  for (const QChar ch : no) {
    if (ch.isSpace()) continue;
    if (ch == u'.') {
      if (at_part_start && part_had_zero) out += u'0';
      out += u'.';
      at_part_start = true;
      part_had_zero = false;
      continue;
    }
    if (at_part_start && ch == u'0') {
      part_had_zero = true;
      continue;
    }
    at_part_start = false;
    out += ch;
  }
  if (at_part_start && part_had_zero) out += u'0';
  return out;
}

TBQItem* TBQItem::FindNeighbourNr(const QString& no, bool previous, TItemKinds kinds, bool exact, bool this_section) {
  if (Kind() == ikStruct) return nullptr;
  TBQItemList* list = RootList();
  if (!list) return FindNeighbourNrByWalk(no, previous, kinds, exact, this_section);
  const QString wanted = exact ? no : NormalizeNo(no);
  const TBQItem* root = Root();
  TBQItem* best = nullptr;
  // Equal numbers have equal normalised forms, so the bucket of the normalised number holds every
  // candidate of an exact search too.
  list->Index().ForEachNo(root, exact ? NormalizeNo(no) : wanted, [&](TBQItem* candidate) {
    if (candidate == this || !kinds.Contains(candidate->Kind())) return;
    if (!NoMatches(candidate->FNo().AsString(), wanted, exact)) return;
    const int order = CompareTreeOrder(candidate, this);
    if (previous ? order >= 0 : order <= 0) return;
    if (!best || (previous ? CompareTreeOrder(candidate, best) > 0 : CompareTreeOrder(candidate, best) < 0))
      best = candidate;
  });
  if (best && this_section) {
    // The walk would stop at the first section between: check the items in between.
    for (TBQItem* it = StepWithinTree(this, previous, root); it && it != best; it = StepWithinTree(it, previous, root))
      if (it->Kind() == ikStruct) return nullptr;
  }
  return best;
}

TBQItem* TBQItem::FindNeighbourNrByWalk(const QString& no, bool previous, TItemKinds kinds, bool exact,
                                        bool this_section) {
  if (Kind() == ikStruct) return nullptr;
  const QString wanted = exact ? no : NormalizeNo(no);
  const TBQItem* root = Root();
  for (TBQItem* it = StepWithinTree(this, previous, root); it; it = StepWithinTree(it, previous, root)) {
    const TItemKind kind = it->Kind();
    if (this_section && kind == ikStruct) return nullptr;
    if (kinds.Contains(kind) && NoMatches(it->FNo().AsString(), wanted, exact)) return it;
  }
  return nullptr;
}

// ---- The list of roots --------------------------------------------------------------------------

TBQItemList::~TBQItemList() = default;

model::internal::BQIndex& TBQItemList::Index() {
  if (!FIndex) FIndex.reset(new model::internal::BQIndex());
  return *FIndex;
}

TBQItem* TBQItemList::FindRootItem(int64_t id) {
  for (TBQItem* root = FirstChild(); root; root = root->NextSibling())
    if (!root->FID().IsNull() && root->FID().AsLargeInt() == id) return root;
  return nullptr;
}

TBQItem* TBQItemList::FindItem(int64_t id) { return Index().FindByID(id); }

QStringList TBQItemList::GetPreLoadFieldsAr(TPreLoadFields fields) {
  if (fields.IsEmpty()) return {};
  QStringList names = {QStringLiteral("ID"),     QStringLiteral("ProjectID"), QStringLiteral("ParentID"),
                       QStringLiteral("SortID"), QStringLiteral("Kind"),      QStringLiteral("Flags"),
                       QStringLiteral("Opts"),   QStringLiteral("BaseNo"),    QStringLiteral("AlterNo"),
                       QStringLiteral("UPUnit"), QStringLiteral("UnitTime"),  QStringLiteral("AddNo"),
                       QStringLiteral("RefID")};
  if (fields.Contains(plfNoCap)) names << QStringLiteral("No") << QStringLiteral("Cap");
  if (fields.Contains(plfCapEx)) names << QStringLiteral("CapEx");
  if (fields.Contains(plfText)) names << QStringLiteral("Text") << QStringLiteral("TextWidth");
  if (fields.Contains(plfImage)) names << QStringLiteral("Image") << QStringLiteral("ImageWidth");
  if (fields.Contains(plfNotice)) names << QStringLiteral("Notice");
  if (fields.Contains(plfLib))
    names << QStringLiteral("LibID") << QStringLiteral("LibItemID") << QStringLiteral("LibType")
          << QStringLiteral("LibCap");
  if (fields.Contains(plfPosOpts)) names << QStringLiteral("PosOpts");
  const TPreLoadField kinds[] = {plfEstimate, plfContract, plfBilled};
  for (int k = 0; k < TBQItem::kCalcKindCount; ++k)
    if (fields.Contains(kinds[k])) names << TBQItem::GetCalcDataFieldNames(k);
  return names;
}

void TBQItemList::SetPreLoadFields(TPreLoadFields fields) {
  FPreLoadFields = fields;
  SetFieldsOverride(GetPreLoadFieldsAr(fields));
}

TBQObj* TBQItemList::BQObj() const { return persistence::internal::CheckedCast<TBQObj>(Parent()); }

TProject* TBQItemList::Project() const {
  TBQObj* owner = BQObj();
  return owner ? owner->Project() : nullptr;
}

void TBQItemList::ItemAdded(TOPObjectBase* child) {
  if (child->AsHier()) Index().AddTree(static_cast<TBQItem*>(child));
  TOPObjListTemplate<TBQItem>::ItemAdded(child);
}

void TBQItemList::ItemRemoved(TOPObjectBase* child) {
  if (child->AsHier() && FIndex) FIndex->RemoveTree(static_cast<TBQItem*>(child));
  TOPObjListTemplate<TBQItem>::ItemRemoved(child);
}

// ---- Deletion -----------------------------------------------------------------------------------

void TBQItem::DeleteWithChildren(const TOPDeleteEvent& on_delete) {
  const bool stored = !IsNew() && !FID().IsNull();
  const int64_t id = stored ? FID().AsLargeInt() : 0;
  const bool bq_root = Kind() == ikBQ;
  TOPContext* context = Context();
  TBQItemBase::DeleteWithChildren(on_delete);
  TOPProvider* provider = context ? context->Provider() : nullptr;
  if (!stored || !provider) return;
  TOPPtr<TBQItemValue> example(TBQItemValue::Create(nullptr, nullptr));
  example->FItemID().SetAsLargeInt(id);
  provider->Delete(*example, foAnd);
  if (bq_root) {
    try {
      const int64_t project_id = FProjectID().IsNull() ? 0 : FProjectID().AsLargeInt();
      TBQBiddNotifyList::RemoveChanges(context, id, project_id);
    } catch (const Exception&) {
      // The change log is a courtesy to the suite: a failure there does not stop the deletion.
    }
  }
}
