// Cost-group systems of a project (DIN 276, localities, work categories, cost units, CPV, BIM and
// catalogues told apart by their caption) with their trees of cost groups: the titles shown for a
// system, the finders the GAEB readers use to match a tender's catalogue to the project's systems,
// the duplicate check, and the number index and caption lookup of the cost groups.
//
// Budgets, saves and estimates of a system are planning data and live with them.
// Threading: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QHash>
#include <QString>
#include <QStringList>

#include "foundation/Utils.ZVBtypes.h"
#include "persistence/OP.Core.h"
#include "persistence/OP.Fields.h"
#include "persistence/OP.Tmp.h"
#include "persistence/RUZU.DB.Types.CG.h"

class TCG;
class TCGList;
class TCGItem;
class TCGItemList;
class TProject;

using TCGBase = TOPObjectTemplate<TCG, TCGList>;
using TCGItemBase = TOPObjHierTemplate<TCGItem>;
using TCGItemListBase = TOPObjListTemplatePar<TCGItem, TCG>;

// Every cost group of one system's tree in pre-order, found by number (ignoring case). Borrows the
// cost groups: it lives no longer than the tree it was made from.
class CGItemIndex {
 public:
  void Add(const QString& no, TCGItem* item);
  [[nodiscard]] int Count() const { return static_cast<int>(items_.size()); }
  // The position of the first cost group with that number; -1 when none has it.
  [[nodiscard]] int IndexOf(const QString& no) const;
  [[nodiscard]] const QString& No(int index) const { return nos_[index]; }
  [[nodiscard]] TCGItem* Item(int index) const { return items_[index]; }

 private:
  QStringList nos_;
  std::vector<TCGItem*> items_;
  QHash<QString, int> first_by_no_;  // upper-cased number -> first position
};

// ---------------------------------------------------------------------------------------------------
// A cost group: a node of its system's tree. The roots sit in the system's TCGItemList.

class TCGItem : public TCGItemBase {
  OP_CLASS(TCGItem, TCGItemBase, OPIndexInfo(u"IndID", {ikUnique}), OPIndexInfo(u"IndCGIDParentID"),
           OPIndexInfo(u"IndSortID", {ikMainSort, ikCalculated}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FCGID, OPFieldInfoDataKind(fdkGlobal), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPLargeIntField, FParentID, OPFieldInfoDataKind(fdkParent), OPFieldInfoIndex(1, 1))
  OP_FIELD(TOPIntegerField, FSortID, OPFieldInfoDataKind(fdkSortID), OPFieldInfoIndex(2, 0))
  OP_FIELD(TOPStringField, FNo, OPFieldInfoSize(100))
  OP_FIELD(TOPStringField, FCap, OPFieldInfoSize(100))
  OP_FIELD(TOPMemoField, FNotice, OPFieldInfoLoadGroup(1), OPFieldInfoLoadKind(flkPaged))

 public:
  // The system: the owner of the list that holds the tree's root; nullptr when there is none.
  [[nodiscard]] TCG* CG();
  [[nodiscard]] TProject* Project();
};

class TCGItemList : public TCGItemListBase {
  OP_CLASS(TCGItemList, TCGItemListBase)

 public:
  // Every cost group of the tree in pre-order; the caller owns the index.
  [[nodiscard]] std::unique_ptr<CGItemIndex> CreateCGIdx();
  // The cost group with that number: the stored one with this system's ID and number, found in
  // this list's tree along the path of its stored ancestors. nullptr without a system, when nothing
  // is stored (always without storage) or when the path leaves the loaded tree.
  [[nodiscard]] TCGItem* FindKey(const QString& no);
  // The caption of the stored cost group of that system and number; false with an empty caption
  // when none is stored.
  static bool GetCap(TOPContext* context, int64_t cg_id, const QString& no, QString& caption);
};

// ---------------------------------------------------------------------------------------------------
// A cost-group system.

class TCG : public TCGBase {
  OP_CLASS(TCG, TCGBase, OPIndexInfo(u"IndID", {ikUnique}), OPIndexInfo(u"IndProjectIDAssignType"),
           OPIndexInfo(u"IndAssignTypeSortID", {ikMainSort, ikCalculated}), OPGlobalObject())
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FProjectID, OPFieldInfoDataKind(fdkGlobal), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPSmallIntField, FAssignType_, OPFieldInfoIndex(1, 1), OPFieldInfoIndex(2, 0))
  OP_FIELD(TOPIntegerField, FSortID, OPFieldInfoDataKind(fdkSortID), OPFieldInfoIndex(2, 1))
  OP_FIELD(TOPSmallIntField, FTyp_)
  OP_FIELD(TOPSmallIntField, FSubType_)
  OP_FIELD(TOPSmallIntField, FYear)
  OP_FIELD(TOPSmallIntField, FMonth)
  OP_FIELD(TOPMemoField, FNotice, OPFieldInfoLoadGroup(1), OPFieldInfoLoadKind(flkPaged))
  OP_FIELD(TOPStringField, FCap, OPFieldInfoSize(80))
  OP_FIELD(TOPStringField, FDisplayTitleShort, OPFieldInfoSize(80), OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPStringField, FDisplayCap, OPFieldInfoSize(80), OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPStringField, FDisplayTitle, OPFieldInfoSize(80), OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPStringField, FDisplayMain, OPFieldInfoSize(80), OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPCurrencyField, FEstimateSum, OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPSmallIntField, FDay)

 public:
  enum TCGAssignType : uint8_t { cgtNone, cgtPriceAblePos, cgtBQ, cgtBQAndStruct, cgtBQStructPos, cgtContract };
  using TCGAssignTypes = TOPSet<TCGAssignType>;
  enum TCGSaveKind : uint8_t { cgskBudget, cgskEstimate };
  enum TCGPreFetchKind : uint8_t { cgpfkNone, cgpfkBudget, cgpfkEstimate };

  // A stored number outside the enumeration reads as its first member, which is stored as null.
  [[nodiscard]] TCGType Typ() const;
  void SetTyp(TCGType typ);
  [[nodiscard]] TCGAssignType AssignType() const;
  void SetAssignType(TCGAssignType type);
  // 1 or 4 for a DIN 276 system, else 0; setting anything but 1 or 4 stores null.
  [[nodiscard]] uint8_t GetDIN276Kind() const;
  void SetDIN276Kind(uint8_t kind);

  // Type, DIN 276 kind, caption, year, month (empty when null) and ID. Writing takes all but the ID.
  [[nodiscard]] TCGFullRec FullRec() const;
  void SetFullRec(const TCGFullRec& rec);
  [[nodiscard]] bool IsCompatible(const TCGFullRec& rec) const { return FullRec().IsCompatible(rec); }
  [[nodiscard]] bool IsCompatible(const TCG& other) const { return IsCompatible(other.FullRec()); }
  [[nodiscard]] bool IsEqual(const TCGFullRec& rec) const { return FullRec().IsEqual(rec); }
  [[nodiscard]] bool IsEqual(const TCG& other) const { return IsEqual(other.FullRec()); }

  // The cost groups, made and loaded on first use; owned by the system.
  [[nodiscard]] TCGItemList* Items();
  [[nodiscard]] TProject* Project() const;

  // Titles of a system of that type, DIN 276 kind, year and month (0 or less: none). A year below
  // 100 of a DIN 276 system is read as 20xx; a DIN 276 title never shows a month.
  [[nodiscard]] static QString GetDispMain(TCGType typ);                                     // "Kostengruppen"
  [[nodiscard]] static QString GetDispMainShort(TCGType typ);                                // "KG"
  [[nodiscard]] static QString GetDispAppendix(TCGType typ, int kind, int year, int month);  // "DIN 276-1 2008"
  [[nodiscard]] static QString GetDispTitle(TCGType typ, int kind, int year, int month);
  [[nodiscard]] static QString GetDispTitleShort(TCGType typ, int kind, int year, int month);
  [[nodiscard]] static QString GetDispCaption(TCGType typ, int kind);  // the title without a date

  void ItemRemoved(TOPObjectBase* child) override;
  void ChildModified() override;
  bool EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) override;
  void CalcFieldData(TOPField& field) override;

 private:
  TCGItemList* FItems = nullptr;  // owned as a sub-list, made on first use
};

class TCGList : public TOPObjListTemplate<TCG> {
  OP_CLASS(TCGList, TOPObjListTemplate<TCG>)

 public:
  // Loads only systems of this assign type unless it is cgtNone.
  TCG::TCGAssignType AssignTyp = TCG::cgtNone;

  // The first system in list order with that ID, or nullptr.
  [[nodiscard]] TCG* FindID(int64_t id);
  // The first system other than `skip` (may be nullptr) that is equal to `rec`.
  [[nodiscard]] TCG* FindEqual(const TCGFullRec& rec, const TCG* skip);
  // The first other system equal to `cg`; never `cg` itself.
  [[nodiscard]] TCG* FindEqual(const TCG& cg) { return FindEqual(cg.FullRec(), &cg); }
  // The first system compatible with `rec` (or with `cg`'s description).
  [[nodiscard]] TCG* FindCompatible(const TCGFullRec& rec);
  [[nodiscard]] TCG* FindCompatible(const TCG& cg) { return FindCompatible(cg.FullRec()); }
  [[nodiscard]] std::vector<TCGFullRec> CGRecs();
  [[nodiscard]] TProject* Project() const;

  // Whether systems of that type may exist only once per assign type. DIN 276, localities, work
  // categories and cost units are checked from the start; types above cgtBIM never.
  [[nodiscard]] static bool GetDoubleCheck(TCGType typ);
  static void SetDoubleCheck(TCGType typ, bool value);
  // Whether the list already holds a system like the one described (skipping `skip`): a DIN 276
  // system of the same assign type, kind and year (any month), or for the other checked types one
  // of the same assign type and type. A duplicate fills `message` with a German sentence naming it.
  // Never raises.
  bool CheckIsDouble(const TCG* skip, TCG::TCGAssignType assign_type, TCGType typ, uint8_t kind, int year, int month,
                     QString& message);

  IOPFilterPtr GetDefFilter() override;
};
