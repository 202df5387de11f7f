/*
 * Answers questions about stored BQ items by loading small count records instead of whole items,
 * and builds project trees for the sums from one flat load. LoadRecord is the single-record step
 * that the two climbing lookups repeat for each level and the subtree count uses once. Enum joins
 * the parts: it finds the BQ root of an item, has the content section load that tree, takes a
 * maximum from the stored count and then visits the loaded items. The sums take another path, with
 * a flat load inside a transaction followed by BuildTrees in memory. Storage work that must leave
 * no trace ends in a rollback, also when it throws.
 */
#include "model/RUZU.DB.Project.BQ.helper.h"

#include <algorithm>
#include <cassert>

#include "model/RUZU.DB.Project.BQObj.h"
#include "model/RUZU.DB.Project.h"
#include "model/internal/MainThread.h"

namespace {

// The stored count record of that item (and project), or nothing.
TOPPtr<TBQItemCount> LoadRecord(TOPContext* context, int64_t item_id, int64_t project_id) {
  TOPPtr<TBQItemCountList> list(TBQItemCountList::Create(nullptr, context));
  TOPPtr<TBQItemCount> example(TBQItemCount::Create(nullptr, nullptr));
  // The fields set on the example are the search condition, joined by foAnd. A project_id of 0
  // leaves the project out, so the item ID alone decides.
  example->FID().SetAsLargeInt(item_id);
  if (project_id != 0) example->FProjectID().SetAsLargeInt(project_id);
  list->Load(example.get(), foAnd);
  TBQItemCount* found = list->FirstChild();
  if (!found) return nullptr;
  // The list owns its children and goes away at the end of this function, so the record must leave
  // it first to outlive it.
  found->Detach();
  return TOPPtr<TBQItemCount>(found);
}

// Runs `work` inside a storage transaction that is rolled back afterwards.
template <class F>
auto ReadOnly(TOPProvider* provider, F&& work) {
  provider->TransactionStart();
  try {
    // The result is held in a local so that the rollback comes before the return. `work` must
    // therefore return a value; a void one would not compile.
    auto result = work();
    provider->TransactionRollback();
    return result;
  } catch (...) {
    provider->TransactionRollback();
    throw;
  }
}

}  // namespace

// Climbs from the item through FParentID, with one load per level, until a record of kind ikBQ
// appears. With item 30 under 20 and 20 under BQ 10, it loads 30, 20 and 10 and sets bq_id to 10.
// An item that is itself a BQ yields its own ID. On false bq_id keeps its old value.
bool TBQItemCountList::GetBQID(TOPContext* context, int64_t& bq_id, int64_t item_id, int64_t project_id) {
  if (!context) return false;
  int64_t id = item_id;
  for (;;) {
    TOPPtr<TBQItemCount> record = LoadRecord(context, id, project_id);
    if (!record) return false;
    if (record->Kind() == ikBQ) {
      bq_id = id;
      return true;
    }
    // The top of the chain is reached without meeting a BQ, so there is no answer.
    if (record->FParentID().IsNull()) return false;
    id = record->FParentID().AsLargeInt();
  }
}

// Climbs like GetBQID, but up to the record without a parent, whatever its kind. The item's own ID
// is not in the result, so a stored root gives true with an empty list.
bool TBQItemCountList::GetParentIDs(TOPContext* context, std::vector<int64_t>& ids, int64_t item_id,
                                    int64_t project_id) {
  ids.clear();
  if (!context) return false;
  int64_t id = item_id;
  for (;;) {
    TOPPtr<TBQItemCount> record = LoadRecord(context, id, project_id);
    if (!record) {
      ids.clear();
      return false;
    }
    if (record->FParentID().IsNull()) break;
    id = record->FParentID().AsLargeInt();
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) return false;  // a loop in stored data
    ids.push_back(id);
  }
  // The climb collects the nearest parent first: for 30 under 20 under 10 it holds 20, 10, and
  // turning it round gives 10, 20.
  std::reverse(ids.begin(), ids.end());
  return true;
}

// Counts breadth first, one level of the tree at a time, so `on_count` sees a parent before its
// children. The callback runs inside the transaction; if it throws, ReadOnly rolls back and passes
// the exception on.
int TBQItemCountList::GetItemCount(TOPContext* context, const TCountEvent& on_count, int64_t item_id,
                                   int64_t project_id) {
  TOPProvider* provider = context ? context->Provider() : nullptr;
  if (!provider) return -1;
  return ReadOnly(provider, [&]() -> int {
    TOPPtr<TBQItemCount> record = LoadRecord(context, item_id, project_id);
    if (!record) return 0;
    int count = 0;
    // The level vectors hold plain pointers; `record` keeps the top of the tree alive until the
    // count is done.
    std::vector<TBQItemCount*> level{record.get()};
    while (!level.empty()) {
      std::vector<TBQItemCount*> next;
      for (TBQItemCount* item : level) {
        ++count;
        if (on_count) on_count(item);
        for (TBQItemCount* c = item->FirstChild(); c; c = c->NextSibling()) next.push_back(c);
      }
      level.swap(next);
    }
    return count;
  });
}

// Lets the storage count by example, without loading records. The project ID is set here even when
// it is 0, unlike in LoadRecord.
int TBQItemCountList::GetItemCount(TOPContext* context, int64_t project_id) {
  TOPProvider* provider = context ? context->Provider() : nullptr;
  if (!provider) return -1;
  TOPPtr<TBQItemCount> example(TBQItemCount::Create(nullptr, nullptr));
  example->FProjectID().SetAsLargeInt(project_id);
  return provider->ObjCount(*example, foAnd);
}

// Finds the start item and the maximum first, then visits. The items hang below a project object
// held only for this call, so `proc` must not keep their pointers. With etkReadOnly the closing
// rollback also discards what `proc` wrote in that transaction.
void TBQItemCountList::Enum(TOPContext* context, TEnumChoice choice, const TBQItem::TEnumItem& proc,
                            const TProgressEvent& on_progress, TEnumTransKind trans_kind, int64_t item_id,
                            int64_t project_id) {
  TOPProvider* provider = context ? context->Provider() : nullptr;
  const bool transaction = provider && trans_kind != etkNone;
  if (transaction) provider->TransactionStart();
  try {
    TOPPtr<TProject> project = TProject::CreateProject(context, project_id);
    TBQItem* start = nullptr;
    int max = 0;
    if (project) {
      TBQObj* content = project->Content();
      if (choice == ecProject) {
        start = content->BQs()->FirstChild();
        max = GetItemCount(context, project_id);
      } else {
        int64_t bq_id = 0;
        if (GetBQID(context, bq_id, item_id, project_id)) {
          // The BQ has to be loaded into the content's list before FindItem can look for the item
          // in it. For ecStruct the start then moves up to the nearest item that is a BQ or a
          // section, which may be the item itself.
          start = content->ForceLoadBQ(TBQItemList::TPreLoadFields(), bq_id);
          if (start && choice != ecBQ) {
            start = content->BQs()->FindItem(item_id);
            if (start && choice == ecStruct) {
              while (start && !start->IsBQorStruct()) start = start->ParentItem();
            }
          }
          if (start) max = choice == ecCurrent ? 1 : GetItemCount(context, {}, start->FID().AsLargeInt(), project_id);
        }
      }
    }
    // Thrown inside the try block, so a transaction started above is rolled back before the caller
    // sees the error. A project that could not be created ends here too.
    if (!start) {
      throw EBQItemCountNotFound(QStringLiteral("BQ item %1 of project %2 not found.").arg(item_id).arg(project_id));
    }
    int count = 0;
    const auto visit = [&](TBQItem* item) {
      proc(item);
      // Counted after `proc` returns, so progress reports finished items, beginning with 1.
      ++count;
      if (on_progress) on_progress(item, count, max);
    };
    if (choice == ecCurrent) {
      visit(start);
    } else if (choice == ecProject) {
      // A project can have several BQs, so the walk goes over the root's siblings; the other
      // choices stay below one start item.
      for (TBQItem* root = start; root; root = root->NextSibling()) root->Enum(visit, true);
    } else {
      start->Enum(visit, true);
    }
  } catch (...) {
    if (transaction) provider->TransactionRollback();
    throw;
  }
  if (transaction) {
    if (trans_kind == etkCommit)
      provider->TransactionCommit();
    else
      provider->TransactionRollback();
  }
}

// ---- Whole-project load -------------------------------------------------------------------------

TOPPtr<TBQItemList> TCustomBQSum::GetFullProjectBQsForSumFast(TOPContext* context, TBQItem::TCalcKinds calc_kinds,
                                                              int64_t project_id) {
  TOPPtr<TBQItemList> result(TBQItemList::Create(nullptr, context));
  TOPProvider* provider = context ? context->Provider() : nullptr;
  if (!provider) return result;
  TBQItemList::TPreLoadFields fields;
  if (calc_kinds.Contains(TBQItem::ckEstimate)) fields.Include(TBQItemList::plfEstimate);
  if (calc_kinds.Contains(TBQItem::ckContract)) fields.Include(TBQItemList::plfContract);
  if (calc_kinds.Contains(TBQItem::ckBilled)) fields.Include(TBQItemList::plfBilled);
  if (fields.IsEmpty()) fields.Include(TBQItemList::plfVAT);  // the always-fields alone
  // The fields must be chosen before Load, which runs with them.
  result->SetPreLoadFields(fields);
  TOPPtr<TBQItem> example(TBQItem::Create(nullptr, nullptr));
  example->FProjectID().SetAsLargeInt(project_id);
  provider->TransactionStart();
  try {
    result->Load(example.get(), foAnd);
  } catch (...) {
    provider->TransactionRollback();
    throw;
  }
  provider->TransactionRollback();
  // Linking needs only the loaded items, so it runs after the transaction has ended.
  BuildTrees(*result);
  return result;
}

// Sorts the child items by parent ID, then walks down from the roots and finds the children of
// each item by binary search. The walk uses its own stack, so deep trees cost no recursion.
void TCustomBQSum::BuildTrees(TBQItemList& flat) {
  struct Pair {
    int64_t parent_id;
    int32_t sort_id;
    TBQItem* item;
  };
  std::vector<Pair> pairs;
  std::vector<TBQItem*> roots;
  // Pointers are collected before anything moves, because MoveDirect changes the sibling chain
  // this loop follows.
  for (TBQItem* item = flat.FirstChild(); item; item = item->NextSibling()) {
    if (item->FParentID().IsNull()) {
      roots.push_back(item);
    } else {
      pairs.push_back(
          {item->FParentID().AsLargeInt(), item->FSortID().IsNull() ? 0 : item->FSortID().AsInteger(), item});
    }
  }
  // Parent and sort pairs (5,2), (5,1), (3,9) become (3,9), (5,1), (5,2), so the children of 5 lie
  // together from index 1. The stable sort keeps load order where the sort IDs are equal.
  std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
    return a.parent_id != b.parent_id ? a.parent_id < b.parent_id : a.sort_id < b.sort_id;
  });
  // Filled in reverse so that the first root is popped first; the children are pushed in reverse
  // below for the same reason.
  std::vector<TBQItem*> stack(roots.rbegin(), roots.rend());
  std::vector<bool> placed(pairs.size(), false);
  while (!stack.empty()) {
    TBQItem* parent = stack.back();
    stack.pop_back();
    if (parent->FID().IsNull()) continue;
    const int64_t id = parent->FID().AsLargeInt();
    auto it = std::lower_bound(pairs.begin(), pairs.end(), id,
                               [](const Pair& p, int64_t value) { return p.parent_id < value; });
    std::vector<TBQItem*> children;
    for (; it != pairs.end() && it->parent_id == id; ++it) {
      const size_t index = static_cast<size_t>(it - pairs.begin());
      if (placed[index]) continue;  // a loop in stored data
      placed[index] = true;
      it->item->MoveDirect(nullptr, parent);
      children.push_back(it->item);
    }
    for (auto c = children.rbegin(); c != children.rend(); ++c) stack.push_back(*c);
  }
  // What is left was not reachable from a root. Such an item was never popped as a parent, so
  // nothing was moved below it and freeing it takes no placed item along.
  for (size_t i = 0; i < pairs.size(); ++i)
    if (!placed[i]) pairs[i].item->Free();
  flat.Sort();
}

// The content section's BQ list loaded whole for the sums (declared with TBQObj; defined here, beside
// the loader it calls, so that the content section does not depend on the sums).
TBQItemList* TBQObj::GetBQsFullLoadForSum(TBQItem::TCalcKinds calc_kinds) {
  assert(model::internal::OnMainThread());
  // An existing list is returned as it is, whatever calc_kinds asks for.
  if (FBQs) return FBQs;
  int64_t project_id = 0;
  if (TProject* project = Project(); project && !project->FID().IsNull()) project_id = project->FID().AsLargeInt();
  TOPPtr<TBQItemList> list = TCustomBQSum::GetFullProjectBQsForSumFast(Context(), calc_kinds, project_id);
  // The section becomes the parent before the smart pointer lets go, so the list always has an
  // owner.
  list->SetParent(this);
  FBQs = list.release();
  return FBQs;
}
