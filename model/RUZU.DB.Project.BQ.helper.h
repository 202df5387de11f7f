// Light read-only views of the stored BQ items (four fields each) for finding the BQ of an item,
// its chain of parents and the number of items below it without loading whole items, and the
// loader that builds all BQ trees of a project from one flat load. Everything here works on the
// storage of a context; this program's storage holds nothing, so the answers say "not stored".
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "model/RUZU.DB.Project.BQ.h"
#include "persistence/OP.Core.h"
#include "persistence/OP.Fields.h"
#include "persistence/OP.Tmp.h"

class TBQItemCount;
class TBQItemCountList;
using TBQItemCountBase = TOPObjHierTemplate<TBQItemCount>;

// Raised by TBQItemCountList::Enum when the item to start from is not stored.
class EBQItemCountNotFound : public EOPError {
 public:
  using EOPError::EOPError;
};

class TBQItemCount : public TBQItemCountBase {
  OP_CLASS(TBQItemCount, TBQItemCountBase, OPTableInfo(u"BQItem"), OPIndexInfo(u"", {ikUnique}),
           OPIndexInfo(u"IndProjectIDParentID"))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FProjectID, OPFieldInfoDataKind(fdkGlobal), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPLargeIntField, FParentID, OPFieldInfoDataKind(fdkParent), OPFieldInfoIndex(1, 1))
  OP_FIELD(TOPSmallIntField, FKind)

 public:
  [[nodiscard]] TItemKind Kind() const {
    return TBQItem::KindFromStored(FKind().IsNull(), FKind().IsNull() ? 0 : FKind().AsInteger());
  }
  [[nodiscard]] TOPSmallIntField Kind_() const { return FKind(); }
};

class TBQItemCountList : public TOPObjListTemplate<TBQItemCount> {
  OP_CLASS(TBQItemCountList, TOPObjListTemplate<TBQItemCount>)

 public:
  enum TEnumChoice : uint8_t { ecProject, ecBQ, ecStruct, ecCurrent };
  enum TEnumTransKind : uint8_t { etkNone, etkCommit, etkReadOnly };
  using TCountEvent = std::function<void(TBQItemCount*)>;
  using TProgressEvent = std::function<void(TBQItem* item, int count, int max)>;

  // The ID of the stored BQ root above the item; false when a record on the way is missing.
  static bool GetBQID(TOPContext* context, int64_t& bq_id, int64_t item_id, int64_t project_id);
  // The IDs of the stored parents of the item, root first; false when a record is missing.
  static bool GetParentIDs(TOPContext* context, std::vector<int64_t>& ids, int64_t item_id, int64_t project_id);
  // The number of stored records of the item and all below it (inside a transaction that is
  // rolled back); -1 without context or storage, 0 when the item is not stored.
  static int GetItemCount(TOPContext* context, const TCountEvent& on_count, int64_t item_id, int64_t project_id);
  // The number of stored item records of the project; -1 without context or storage.
  static int GetItemCount(TOPContext* context, int64_t project_id);
  // Calls `proc` for the stored items the choice names (all BQs of the project, the item's BQ, its
  // section, the item alone). Raises EBQItemCountNotFound when there is no item to start from.
  static void Enum(TOPContext* context, TEnumChoice choice, const TBQItem::TEnumItem& proc,
                   const TProgressEvent& on_progress, TEnumTransKind trans_kind, int64_t item_id, int64_t project_id);
};

class TCustomBQSum {
 public:
  // All BQ trees of a project from one flat load with the fields of the calculation kinds given;
  // the caller owns the list.
  [[nodiscard]] static TOPPtr<TBQItemList> GetFullProjectBQsForSumFast(TOPContext* context,
                                                                       TBQItem::TCalcKinds calc_kinds,
                                                                       int64_t project_id);
  // Moves the items of a flat list under their parents (by ParentID, in SortID order); items
  // without parent stay as roots. Items whose parent is not in the list are dropped.
  static void BuildTrees(TBQItemList& flat);
};
