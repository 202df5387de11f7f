// Bookings of a BQ item to cost groups of the project's cost-group systems: a share of the item as
// a percentage, an absolute quantity or one quantity line, per calculation kind. The list of an
// item checks its bookings (sums above or below 100 % or the item's quantity, unit mismatches) and
// hands them to the exchange formats as TCGPosEntry records.
//
// Threading: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include "foundation/Utils.ZVBtypes.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "persistence/OP.Core.h"
#include "persistence/OP.Fields.h"
#include "persistence/OP.Tmp.h"
#include "persistence/RUZU.DB.Types.CG.h"

class CGItemIndex;
class TBQCGRef;
class TBQCGRefList;
class TBQObj;
class TBQQuantityLine;
class TCG;
class TCGList;
class TProject;

using TBQCGRefBase = TOPObjectTemplate<TBQCGRef, TBQCGRefList>;
using TBQCGRefListBase = TOPObjListTemplatePar<TBQCGRef, TBQItem>;

class TBQCGRef : public TBQCGRefBase {
  OP_CLASS(TBQCGRef, TBQCGRefBase, OPIndexInfo(u"IndID", {ikUnique}), OPIndexInfo(u"IndParentIDCGID"))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FParentID, OPFieldInfoDataKind(fdkParent), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPLargeIntField, FCGID, OPFieldInfoDataKind(fdkReference), OPFieldInfoIndex(1, 1))
  OP_FIELD(TOPSmallIntField, FCalcKind)
  OP_FIELD(TOPStringField, FNo, OPFieldInfoSize(100))
  OP_FIELD(TOPAnsiStringField, FGroup, OPFieldInfoSize(32))
  OP_FIELD(TOPSmallIntField, FKind)
  OP_FIELD(TOPFloatField, FValue_)
  OP_FIELD(TOPLargeIntField, FQuantityID, OPFieldInfoDataKind(fdkReference))
  OP_FIELD(TOPStringField, FCap, OPFieldInfoSize(100), OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPFloatField, FValueC, OPFieldInfoDataKind(fdkPermeable))

 public:
  // Stored 1 percent, 2 quantity; a quantity booking with a quantity line reads cgtQuantityLine.
  // cstUnknown is stored as null, cgtQuantityLine as 2; numbers outside 0..3 read cstUnknown.
  [[nodiscard]] TCGSplittType Kind() const;
  void SetKind(TCGSplittType kind);
  // A stored number outside the calculation kinds reads ckEstimate.
  [[nodiscard]] TBQItem::TCalcKind CalcKind() const;
  void SetCalcKind(TBQItem::TCalcKind kind);
  // The value in force: the stored one of a percent or quantity booking, the line's value for a
  // quantity-line booking, else null.
  [[nodiscard]] TDouble Value() const;

  // The normal quantity line of a quantity-line booking, in the item's view of the booking's
  // calculation kind; nullptr when there is none.
  [[nodiscard]] TBQQuantityLine* QL() const;
  // The booked system in the project's list; nullptr when there is none.
  [[nodiscard]] TCG* CG() const;
  [[nodiscard]] TCGList* CGs() const;
  [[nodiscard]] TBQItem* Item() const;
  [[nodiscard]] TProject* Project() const;
  // The places of Value_ and ValueC: the item's quantity places for quantity and quantity-line
  // bookings, else two.
  [[nodiscard]] TDecs Decs() const;

  // Fills the booking without posting it. A system ID that is no integer clears CGID; a group text
  // that reads as a GUID is stored as one, any other text unchanged, none clears it. Never raises.
  TBQCGRef* SetEntry(const QString& cg_id, const QString& no, TInt64 quantity_id, TBQItem::TCalcKind calc_kind,
                     const QString* group, TDouble value, TCGSplittType kind);
  // The booking as exchange record; `guid` has no effect.
  [[nodiscard]] TCGPosEntry GetCGPosEntry(bool guid = false) const;

  // The split type whose caption equals the text (ignoring case), else the first whose caption
  // begins with it; cstUnknown for an empty or unknown text.
  [[nodiscard]] static TCGSplittType GetCGSplittTyp(const QString& text);
  // "Prozent", "Menge", "Mengenzeile"; empty for cstUnknown and numbers outside the enumeration.
  [[nodiscard]] static QString GetCGSplittTypText(TCGSplittType kind);

  // Result of the last check of the list (CalcState); not stored.
  TCGRefStates State;

  void InitNew() override;
  void CalcFieldData(TOPField& field) override;
  void WritePermeableField(TOPField& field) override;
  bool GetFieldDecs(const TOPField& field, TOPDecs& decs) override;
  void SetFieldText(TOPField& field, const QString& text) override;
  void GetFieldText(const TOPField& field, bool display, QString& text) override;
  bool GetIsSortingNeeded() override { return true; }
  // Moves the values of a stored table of the former per-kind layout into the columns Kind,
  // Value_ and CalcKind, when all three are among `new_fields`, and drops the former columns.
  void DBObjFieldsNew(TOPProvider* provider, const QStringList& new_fields) override;
};

class TBQCGRefList : public TBQCGRefListBase {
  OP_CLASS(TBQCGRefList, TBQCGRefListBase)

 public:
  // The calculation kinds the list shows. Changing them reloads a loaded list when the storage
  // keeps objects; under a storage that keeps nothing the list keeps what was added.
  [[nodiscard]] TBQItem::TCalcKinds CalcKinds() const { return FCalcKinds; }
  void SetCalcKinds(TBQItem::TCalcKinds kinds);
  [[nodiscard]] int CalcCount() const;
  // The highest kind of the set; ckEstimate for an empty set.
  [[nodiscard]] TBQItem::TCalcKind CalcKind() const;

  // Appends a booking filled by SetEntry (the system ID in decimal) and posts it.
  TBQCGRef* AddEntry(const QString& no, TCGSplittType kind, TInt64 quantity_id, TBQItem::TCalcKind calc_kind,
                     const QString* group, TDouble value, int64_t cg_id);
  // The first booking of that system whose number equals `no` ignoring case.
  bool FindCG(const QString& no, TBQCGRef*& ref, int64_t cg_id);
  // The number of the first percent booking of that system with 100 %.
  bool FindCGFull(TBQItem::TCalcKind calc_kind, QString& no, int64_t cg_id);
  // The bookings of one calculation kind (the nearest lower kind holding any when the asked one
  // holds none) in list order, without those lacking a number or system; empty when no kind
  // up to the asked one holds a booking.
  [[nodiscard]] std::vector<TCGPosEntry> GetCGEntries(TBQItem::TCalcKind calc_kind, bool guid = false);
  // The same, only the bookings of that system (the kind is chosen over all bookings).
  [[nodiscard]] std::vector<TCGPosEntry> GetCGIDEntries(TBQItem::TCalcKind calc_kind, int64_t cg_id);
  [[nodiscard]] std::vector<TCGPosGroup> GetCGGroupedEntries(TBQItem::TCalcKind calc_kind, bool guid = false);

  // The list shows bookings inherited from an earlier kind that the one kind shown should copy.
  [[nodiscard]] bool MustCopyCalcKind();
  // Stores copies of the shown bookings for the list's kind (not added to the list); -1 when no
  // copy is needed, else the number of copies.
  int CopyCalcKind();

  // Sorts by the content section's comparer, then checks the bookings (CalcState); nothing while
  // IsPreventSort (a reader adding many bookings sorts once after the last).
  void Sort() override;
  // Sets State of every booking; the list is expected in sorted order (the bookings of one system
  // next to each other).
  void CalcState();

  [[nodiscard]] TBQItem* Item() const { return Parent(); }
  [[nodiscard]] TProject* Project() const;
  [[nodiscard]] TCGList* CGs() const;

  int IntLoad() override;
  IOPFilterPtr GetDefFilter() override;

 private:
  [[nodiscard]] bool StoresObjects() const;
  // The kind GetCGEntries uses for `calc_kind`; false when no kind up to it holds a booking.
  bool EntriesKind(TBQItem::TCalcKind calc_kind, TBQItem::TCalcKind& used);

  TBQItem::TCalcKinds FCalcKinds;
};

// The order of an item's bookings: by the position of the booked system in the project's list of
// systems, then by the position of the number in the system's tree of cost groups, then by ID;
// bookings of systems missing from the list among themselves by number text (ignoring case). The
// systems and their number indexes are read on first use and kept until the comparer is dropped.
class TCGRefComparer {
 public:
  explicit TCGRefComparer(TBQObj* parent);
  ~TCGRefComparer();
  TCGRefComparer(const TCGRefComparer&) = delete;
  TCGRefComparer& operator=(const TCGRefComparer&) = delete;

  [[nodiscard]] TBQObj* GetParent() const { return FParent; }
  void SetParent(TBQObj* parent);
  // Marks each booking whose system is missing (crsCGNotFound) or whose number is missing from its
  // system (crsCGItemNotFound), clearing both marks otherwise, then sorts the list.
  void SortList(TBQCGRefList& list);
  // Negative, 0 or positive; objects other than bookings compare equal. Reads the marks' inputs
  // only: it changes no booking.
  [[nodiscard]] int Compare(TOPObject* left, TOPObject* right);

 private:
  struct TCGRec;
  struct Key {
    int system = -1;  // position of the system in the list, -1 when missing
    int number = -1;  // position of the number in the system's index, -1 when missing
  };
  void InitCGs();
  void ClearCGs();
  [[nodiscard]] int SystemPosition(int64_t id);
  [[nodiscard]] int IndexOfCGItem(int system, const QString& no);
  [[nodiscard]] Key KeyOf(TBQCGRef& ref);
  [[nodiscard]] static int CompareKeys(TBQCGRef& left, const Key& lk, TBQCGRef& right, const Key& rk);

  TBQObj* FParent;
  // The systems in list order with their number indexes (made on first use); those loaded from a
  // storage are owned here.
  std::vector<std::unique_ptr<TCGRec>> FCGs;
  std::vector<std::pair<int64_t, int>> FIDX;  // (system ID, position in FCGs), sorted by ID
  bool FCGsInitalized = false;
};
