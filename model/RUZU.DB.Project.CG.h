// Cost-group systems of a project (DIN 276, localities, work categories, cost units, CPV, BIM and
// catalogues told apart by their caption) with their trees of cost groups: the titles shown for a
// system, the finders the GAEB readers use to match a tender's catalogue to the project's systems,
// the duplicate check, and the number index and caption lookup of the cost groups.
//
// For planning work a system also keeps saved states; per cost group a budget record of the active
// budget save and a cost estimate of the active estimate save, made of formula lines.
// Threading: main thread only.
#pragma once

#include <array>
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
class TCGSave;
class TCGSaveList;
class TCGCalc;
class TCGEstimate;
class TCGEstLine;
class TCGEstLineList;
class TProject;

using TCGBase = TOPObjectTemplate<TCG, TCGList>;
using TCGItemBase = TOPObjHierTemplate<TCGItem>;
using TCGItemListBase = TOPObjListTemplatePar<TCGItem, TCG>;
using TCGSaveBase = TOPObjectTemplate<TCGSave, TCGSaveList>;
using TCGSaveListBase = TOPObjListTemplatePar<TCGSave, TCG>;
using TCGCalcBase = TOPObjectTemplate<TCGCalc, TCGItem>;
using TCGEstimateBase = TOPObjectTemplate<TCGEstimate, TCGItem>;
using TCGEstLineBase = TOPObjectTemplate<TCGEstLine, TCGEstLineList>;
using TCGEstLineListBase = TOPObjListTemplatePar<TCGEstLine, TCGEstimate>;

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

  // The budget record of the active budget save and the estimate of the active estimate save: the
  // stored one, else a new one (not modified; a new budget is fixed). Made on first use, owned.
  // Asking for them makes and posts the system's default save of that kind when it has none.
  [[nodiscard]] TCGCalc* Calc();
  [[nodiscard]] TCGEstimate* Estimate();
  // The ID of the system's active save of that kind (TCG::TCGSaveKind); false without system or
  // when that save has no ID.
  bool GetActiveSaveID(uint8_t save_kind, int64_t& id);

  void ItemRemoved(TOPObjectBase* child) override;
  void ChildModified() override;
  bool EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) override;

 private:
  friend class TCGItemList;
  // Takes `record` (a TCGCalc or TCGEstimate without parent) as this group's record of its kind;
  // frees it when the group has one already.
  void AttachPlanRecord(TOPPtr<TOPObject> record);

  TCGCalc* FCalc = nullptr;          // owned, made on first use
  TCGEstimate* FEstimate = nullptr;  // owned, made on first use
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
  // Empties the list and fills it with the whole stored tree of the owning system in one load, and
  // with kind cgpfkBudget or cgpfkEstimate also every group's record of the active save of that
  // kind (a new one where none is stored). Nothing without owning system. A failing load leaves
  // the list empty and raises.
  void PreFetch(uint8_t kind);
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
  // Items when made already, else a new list filled by TCGItemList::PreFetch(kind).
  [[nodiscard]] TCGItemList* GetPreFetchedItems(TCGPreFetchKind kind);
  [[nodiscard]] TProject* Project() const;

  // The saved states, made and loaded on first use; owned by the system.
  [[nodiscard]] TCGSaveList* Saves();
  // The save chosen for a kind; nullptr when none is chosen. Setting takes only a save of this
  // system's list (another is ignored); nullptr clears.
  [[nodiscard]] TCGSave* GetSaveSelected(TCGSaveKind kind) const;
  void SetSaveSelected(TCGSaveKind kind, TCGSave* save);
  // The first save of that kind; when there is none, a new one is added and posted.
  TCGSave* GetSaveDefault(TCGSaveKind kind);
  // The selected save, else the default one.
  TCGSave* GetSaveActive(TCGSaveKind kind);

  // Whether budgets are net amounts: the project value "CG[<ID>].IsNet"; without a readable value
  // true, except for the contract systems. Writing stores "1" or "0".
  [[nodiscard]] bool IsBudgetNet();
  void SetIsBudgetNet(bool value);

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
  [[nodiscard]] QString BudgetNetName() const;

  TCGItemList* FItems = nullptr;  // owned as a sub-list, made on first use
  TCGSaveList* FSaves = nullptr;  // owned as a sub-list, made on first use
  // Borrowed from FSaves; dropped when that save or the list goes.
  std::array<TCGSave*, 2> FSaveSelected{};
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

  // The stored systems of a project whose assign type is one of `assign_types`, in a new list the
  // caller owns; nullptr for an empty set.
  [[nodiscard]] static TOPPtr<TCGList> CreateCGs(TOPContext* context, int64_t project_id,
                                                 TCG::TCGAssignTypes assign_types);
  // The number of stored cost groups of those systems; 0 for an empty set or without back end.
  [[nodiscard]] static int GetCGItemCount(TOPContext* context, int64_t project_id, TCG::TCGAssignTypes assign_types);
  // The ID of the project's contract system; with `force` it is made ("Kostengruppen für Aufträge")
  // when the project has none. False, and nothing made, when the project is not stored.
  static bool GetContractCGID(TOPContext* context, int64_t project_id, bool force, int64_t& id);

  IOPFilterPtr GetDefFilter() override;
};

// ---------------------------------------------------------------------------------------------------
// Planning data of a system: saved states, and per cost group a budget record and a cost estimate
// made of formula lines.

class TCGSave : public TCGSaveBase {
  OP_CLASS(TCGSave, TCGSaveBase, OPIndexInfo(u"IndID", {ikUnique}), OPIndexInfo(u"IndParentID"),
           OPIndexInfo(u"IndSortID", {ikMainSort, ikCalculated}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FCGID, OPFieldInfoDataKind(fdkParent), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPIntegerField, FSortID, OPFieldInfoDataKind(fdkSortID), OPFieldInfoIndex(2, 0))
  OP_FIELD(TOPSmallIntField, FKind)
  OP_FIELD(TOPDateField, FSaveDate)
  OP_FIELD(TOPStringField, FCap)
  OP_FIELD(TOPMemoField, FNotice)

 public:
  // The stored number; cgskBudget is stored as null, and so reads any number outside the enumeration.
  [[nodiscard]] TCG::TCGSaveKind Kind() const;
  void SetKind(TCG::TCGSaveKind kind);
};

class TCGSaveList : public TCGSaveListBase {
  OP_CLASS(TCGSaveList, TCGSaveListBase)

 public:
  // Tells the owning system, which forgets a selected save that goes.
  void ItemRemoved(TOPObjectBase* child) override;
};

// The budget of one cost group within one budget save.
class TCGCalc : public TCGCalcBase {
  OP_CLASS(TCGCalc, TCGCalcBase, OPIndexInfo(u"IndID", {ikUnique}), OPIndexInfo(u"IndParentIDSaveID"),
           OPIndexInfo(u"IndSaveID"))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FParentID, OPFieldInfoDataKind(fdkParent), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPLargeIntField, FSaveID, OPFieldInfoIndex(1, 1), OPFieldInfoIndex(2, 0))
  OP_FIELD(TOPCurrencyField, FUP)
  OP_FIELD(TOPSmallIntField, FBudgetKind)
  OP_FIELD(TOPCurrencyField, FExceededSum, OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPCurrencyField, FUndistributedSum, OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPCurrencyField, FChildSum, OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPCurrencyField, FUndistributed, OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPLargeIntField, FVariantID, OPFieldInfoLoadGroup(255))
  OP_FIELD(TOPMemoField, FFormula, OPFieldInfoLoadGroup(255))
  OP_FIELD(TOPFloatField, FQuantity, OPFieldInfoLoadGroup(255))
  OP_FIELD(TOPStringField, FUnit, OPFieldInfoSize(20), OPFieldInfoLoadGroup(255))
  OP_FIELD(TOPMemoField, FNotice, OPFieldInfoLoadGroup(255))
  OP_FIELD(TOPCurrencyField, FTP, OPFieldInfoLoadGroup(255))
  OP_FIELD(TOPFloatField, FPercent, OPFieldInfoLoadGroup(255))

 public:
  // A stored number outside the enumeration reads bkParent.
  [[nodiscard]] TCGBudgetKind BudgetKind() const;
  void SetBudgetKind(TCGBudgetKind kind);
  // UP when the budget is fixed, else TP.
  [[nodiscard]] TOPField Budget() const;
  // The project's TP decimals.
  [[nodiscard]] TDecs CurrDecs();
  [[nodiscard]] TProject* Project();

  // Undistributed (budget less the children's budgets, null when equal), ChildSum, and the sums of
  // the not yet distributed and the over-distributed amounts of the group and its descendants.
  void CalcFieldData(TOPField& field) override;
  void DoBeforePost() override;
  bool GetFieldDecs(const TOPField& field, TOPDecs& decs) override;
};

// The cost estimate of one cost group within one estimate save.
class TCGEstimate : public TCGEstimateBase {
  OP_CLASS(TCGEstimate, TCGEstimateBase, OPIndexInfo(u"IndID", {ikUnique}), OPIndexInfo(u"IndParentID"))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FParentID, OPFieldInfoDataKind(fdkParent), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPLargeIntField, FSaveID)
  OP_FIELD(TOPCurrencyField, FBudget)
  OP_FIELD(TOPCurrencyField, FChildSum, OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPCurrencyField, FSum, OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPMemoField, FNotice)
  OP_FIELD(TOPCurrencyField, FRootSum, OPFieldInfoDataKind(fdkPermeable))
  OP_FIELD(TOPFloatField, FStatePerc, OPFieldInfoDataKind(fdkPermeable))

 public:
  // The formula lines, made and loaded on first use; owned by the estimate.
  [[nodiscard]] TCGEstLineList* Lines();
  [[nodiscard]] TDecs CurrDecs();
  [[nodiscard]] TProject* Project();
  // The estimate sum of the whole system; null without cost group or system.
  [[nodiscard]] TCurrency RootSumVal();
  // Sum as a share of RootSumVal in percent; null when the root sum is null or zero.
  [[nodiscard]] TDouble StatePercVal();

  void ItemRemoved(TOPObjectBase* child) override;
  bool EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) override;
  void CalcFieldData(TOPField& field) override;
  void FieldChanged(TOPField* field) override;
  void DoBeforePost() override;
  bool GetFieldDecs(const TOPField& field, TOPDecs& decs) override;

 private:
  TCGEstLineList* FLines = nullptr;  // owned as a sub-list, made on first use
};

// One formula line of an estimate ("Wände: 2*3"); the text before the first ":" is a label.
class TCGEstLine : public TCGEstLineBase {
  OP_CLASS(TCGEstLine, TCGEstLineBase, OPIndexInfo(u"IndID", {ikUnique}), OPIndexInfo(u"IndParentID"),
           OPIndexInfo(u"IndSortID", {ikMainSort, ikCalculated}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FParentID, OPFieldInfoDataKind(fdkParent), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPIntegerField, FSortID, OPFieldInfoDataKind(fdkSortID), OPFieldInfoIndex(2, 0))
  OP_FIELD(TOPStringField, FFormulaS, OPFieldInfoSize(80))
  OP_FIELD(TOPCurrencyField, FValue_)
  OP_FIELD(TOPBooleanField, FFormulaO, OPFieldInfoLoadGroup(255))
  OP_FIELD(TOPMemoField, FFormulaL, OPFieldInfoLoadGroup(255))

 public:
  [[nodiscard]] TOPStringField Formula() const { return FFormulaS(); }
  [[nodiscard]] TOPCurrencyField Value() const { return FValue_(); }
  // Value becomes the formula's result after an optional label; null for an empty or failing
  // formula. Only below a project; never raises for a bad formula.
  void CalcValue();

  void FieldChanged(TOPField* field) override;
  bool GetFieldDecs(const TOPField& field, TOPDecs& decs) override;
};

class TCGEstLineList : public TCGEstLineListBase {
  OP_CLASS(TCGEstLineList, TCGEstLineListBase)

 public:
  // The rounded values of the lines; null when no line has one.
  [[nodiscard]] TCurrency Sum();
};
