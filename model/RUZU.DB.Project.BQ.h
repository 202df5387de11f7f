// The BQ model: the item tree (TBQItem, one record per item, roots in a TBQItemList), the
// calculation views of an item (TBQCalcData, reading and writing the item's own fields), the
// optional data attached to an item (TBQOptData and the BQ-wide TBQOptBQData with its numbering
// mask, unit-price names and properties), named item values (TBQItemValue) and the change notes of
// a priced BQ (TBQBiddNotify).
//
// Lookups by ID (per project) and by normalised number (per BQ) use an index kept by the list of
// roots; it follows posts, ID assignment, number changes, moves and deletes, so an item found
// through it is always alive and in that list's trees.
//
// Threading: main thread only; lazily made views and option data assert it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QString>
#include <QStringList>

#include "foundation/Utils.ZVBtypes.h"
#include "model/RUZU.DB.Project.BQ.Calc.h"
#include "model/RUZU.DB.Types.BQ.h"
#include "model/RUZU.DB.Types.Quantity.h"
#include "persistence/OP.Core.h"
#include "persistence/OP.Fields.h"
#include "persistence/OP.Tmp.h"
#include "persistence/RUZU.DB.Types.CO.h"
#include "persistence/RUZU.DB.Types.UP.h"

class TBQItem;
class TBQItemList;
class TBQCalcData;
class TBQCGRefList;
class TBQObj;
class TBQQuantityLineList;
class TProject;
class TBQOptData;
class TBQOptBQData;
class TBQItemUPList;
class TBQUPLineList;
class TBQQuantityLineList;
class TBQBiddData;
class TBQBidderList;
class TBQBiddDataList;
class TBQOptBiddData;
class TMemIniFile;
class TTextParams;
namespace model::internal {
class BQIndex;
// Frees an index where its class is complete (the list's constructor is inline).
struct BQIndexDeleter {
  void operator()(BQIndex* index) const;
};
}  // namespace model::internal

using TBQItemBase = TOPObjHierTemplate<TBQItem>;
using TBQCalcDataBase = TOPObjectTemplate<TBQCalcData, TBQItem>;

// ---------------------------------------------------------------------------------------------------
// One item of a BQ tree. Its kind (stored times 1000) decides which flags, options, views and
// children it may have; price kinds derive from BaseNo, AlterNo and flag bits. Getters never raise
// on stored values from foreign files: unknown kinds read ikUnknown, bits outside the kind's mask
// read as not set.

class TBQItem : public TBQItemBase {
  OP_CLASS(TBQItem, TBQItemBase, OPIndexInfo(u"", {ikUnique}), OPIndexInfo(u"IndProjectIDParentID"),
           OPIndexInfo(u"IndSortID", {ikMainSort, ikCalculated}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPAnsiStringField, FUUID, OPFieldInfoSize(32), OPFieldInfoLoadGroup(9))
  OP_FIELD(TOPLargeIntField, FProjectID, OPFieldInfoDataKind(fdkGlobal), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPLargeIntField, FParentID, OPFieldInfoDataKind(fdkParent), OPFieldInfoIndex(1, 1))
  OP_FIELD(TOPIntegerField, FSortID, OPFieldInfoDataKind(fdkSortID), OPFieldInfoIndex(2, 0))
  OP_FIELD(TOPSmallIntField, FKind)
  OP_FIELD(TOPIntegerField, FFlags)
  OP_FIELD(TOPIntegerField, FOpts)
  OP_FIELD(TOPIntegerField, FBaseNo)
  OP_FIELD(TOPIntegerField, FAlterNo)
  OP_FIELD(TOPStringField, FNo, OPFieldInfoSize(20))
  OP_FIELD(TOPStringField, FCap, OPFieldInfoSize(70))
  OP_FIELD(TOPMemoField, FCapEx, OPFieldInfoLoadGroup(1))
  OP_FIELD(TOPAnsiMemoField, FText, OPFieldInfoLoadKind(flkPaged), OPFieldInfoLoadGroup(2),
           OPFieldInfoAnsiCodePage(1252))
  OP_FIELD(TOPIntegerField, FTextWidth)
  OP_FIELD(TOPBlobField, FImage, OPFieldInfoLoadKind(flkPaged), OPFieldInfoLoadGroup(3))
  OP_FIELD(TOPIntegerField, FImageWidth)
  OP_FIELD(TOPAnsiMemoField, FNotice, OPFieldInfoLoadKind(flkPaged), OPFieldInfoLoadGroup(4),
           OPFieldInfoAnsiCodePage(1252))
  OP_FIELD(TOPLargeIntField, FLibID)
  OP_FIELD(TOPLargeIntField, FLibItemID)
  OP_FIELD(TOPStringField, FLibType, OPFieldInfoSize(20))
  OP_FIELD(TOPStringField, FLibCap, OPFieldInfoSize(30))
  OP_FIELD(TOPMemoField, FPosOpts, OPFieldInfoLoadGroup(5))
  OP_FIELD(TOPStringField, FUPUnit, OPFieldInfoSize(20))
  OP_FIELD(TOPFloatField, FUnitTime)
  OP_FIELD(TOPIntegerField, FAddNo)
  OP_FIELD(TOPStringField, FKindStr, OPFieldInfoSize(20), OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPStringField, FPriceKind1Str, OPFieldInfoSize(20), OPFieldInfoDataKind(fdkPermeable))
  OP_FIELD(TOPStringField, FPriceKind2Str, OPFieldInfoSize(20), OPFieldInfoDataKind(fdkPermeable))
  OP_FIELD(TOPStringField, FRefID, OPFieldInfoSize(20))
  OP_FIELD(TOPStringField, FRefKey, OPFieldInfoSize(20))
  OP_FIELD(TOPFloatField, FVAT, OPFieldInfoLoadGroup(255))
  OP_FIELD(TOPStringField, FBaseAlterNo, OPFieldInfoSize(40), OPFieldInfoDataKind(fdkPermeable))
  // The values of the three calculation kinds; reached through the views (TBQCalcData).
  OP_FIELD_PROTECTED(TOPFloatField, FEstimate_Quantity, OPFieldInfoLoadGroup(6))
  OP_FIELD_PROTECTED(TOPCurrencyField, FEstimate_UP, OPFieldInfoLoadGroup(6))
  OP_FIELD_PROTECTED(TOPDateField, FEstimate_UP_Date, OPFieldInfoLoadGroup(6))
  OP_FIELD_PROTECTED(TOPFloatField, FEstimate_Discount, OPFieldInfoLoadGroup(6))
  OP_FIELD_PROTECTED(TOPSmallIntField, FEstimate_DiscountKind, OPFieldInfoLoadGroup(6))
  OP_FIELD_PROTECTED(TOPFloatField, FContract_Quantity, OPFieldInfoLoadGroup(7))
  OP_FIELD_PROTECTED(TOPCurrencyField, FContract_UP, OPFieldInfoLoadGroup(7))
  OP_FIELD_PROTECTED(TOPDateField, FContract_UP_Date, OPFieldInfoLoadGroup(7))
  OP_FIELD_PROTECTED(TOPFloatField, FContract_Discount, OPFieldInfoLoadGroup(7))
  OP_FIELD_PROTECTED(TOPSmallIntField, FContract_DiscountKind, OPFieldInfoLoadGroup(7))
  OP_FIELD_PROTECTED(TOPFloatField, FBilled_Quantity, OPFieldInfoLoadGroup(8))
  OP_FIELD_PROTECTED(TOPCurrencyField, FBilled_UP, OPFieldInfoLoadGroup(8))
  OP_FIELD_PROTECTED(TOPDateField, FBilled_UP_Date, OPFieldInfoLoadGroup(8))
  OP_FIELD_PROTECTED(TOPFloatField, FBilled_Discount, OPFieldInfoLoadGroup(8))
  OP_FIELD_PROTECTED(TOPSmallIntField, FBilled_DiscountKind, OPFieldInfoLoadGroup(8))

 public:
  enum TItemFlag : uint8_t {
    ifBaseAlter1_Reserve,
    ifBaseAlter2_Reserve,
    ifToggleBaseAlter,
    ifProvis1,
    ifProvis2,
    ifToggleProvis,
    ifMarkup1,
    ifMarkup2,
    ifMarkuped,
    ifContractAdd,
    ifItemIsRemovedEstimate,
    ifKeyIt,
    ifItemIsRemovedContract,
    ifItemIsRemovedBilled,
    ifHourIt,
    ifReserverd15,
    ifReserverd16,
    ifReserverd17,
    ifReserverd18,
    ifReserverd19,
    ifReserverd21,
    ifReserverd22,
    ifReserverd23,
    ifReserverd24,
    ifReserverd25,
    ifReserverd26,
    ifReserverd27,
    ifReserverd28,
    ifReserverd29,
    ifReserverd30,
    ifReserverd31
  };
  using TItemFlags = TOPSet<TItemFlag>;
  enum TItemOpt : uint8_t {
    ioInWork,
    ioSuppressPrintGraphic,
    ioFreeQuantity,
    ioExportFreeQuantity,
    ioUP1_NotUsed,
    ioUP2_NotUsed,
    ioUP3_NotUsed,
    ioUP4_NotUsed,
    ioUP5_NotUsed,
    ioUP6_NotUsed,
    ioUPReserved7,
    ioUPReserved8,
    ioUPReserved9,
    ioUPReserved10,
    ioContractQuantityCompleted,
    ioPageBreak,
    ioNoHasIndex,
    ioRefToPos,
    ioRefToPerformDescr,
    ioRefFromOther,
    ioReserverd22,
    ioReserverd23,
    ioReserverd24,
    ioReserverd25,
    ioReserverd26,
    ioReserverd27,
    ioReserverd28,
    ioReserverd29,
    ioReserverd30,
    ioReserverd31
  };
  using TItemOpts = TOPSet<TItemOpt>;
  enum TCalcKind : uint8_t { ckEstimate, ckContract, ckBilled };
  using TCalcKinds = TOPSet<TCalcKind>;
  static constexpr int kCalcKindCount = 3;
  enum TLibKind : uint8_t { lkStd, lkSTLB, lkDBD, lkStuttLB, lkTLK };
  using TLibKinds = TOPSet<TLibKind>;
  enum TMarkupKind : uint8_t { mkMarkupMarked, mkMarkupAll, mkMarkupListed };
  enum TNewItemPossibility : uint8_t { nipRoot, nipSibling, nipChild };
  using TNewItemPossibilities = TOPSet<TNewItemPossibility>;
  using TEnumItem = std::function<void(TBQItem*)>;
  using TEnumItemRslt = std::function<bool(TBQItem*)>;

  ~TBQItem() override;

  // ---- Kind ----
  // The kind a stored number stands for: null, outside 0..10 after dividing by 1000 (truncated):
  // ikUnknown.
  [[nodiscard]] static TItemKind KindFromStored(bool is_null, int32_t stored);
  [[nodiscard]] TItemKind Kind() const;
  // ikUnknown clears the field. A change re-applies flags and options through their setters (when
  // the item has a context), so bits the new kind does not allow are dropped.
  void SetKind(TItemKind kind);
  [[nodiscard]] TOPSmallIntField Kind_() const { return FKind(); }

  // ---- Flags and options, masked by the kind ----
  [[nodiscard]] static uint32_t GetFlagsMask(TItemKind kind);
  [[nodiscard]] static uint32_t GetOptsMask(TItemKind kind);
  [[nodiscard]] uint32_t FlagBits() const;
  [[nodiscard]] uint32_t OptBits() const;
  // Stores the bits the kind allows; no bits at all store null.
  void SetFlagBits(uint32_t bits);
  void SetOptBits(uint32_t bits);
  [[nodiscard]] TItemFlags Flags() const;
  void SetFlags(TItemFlags flags);
  [[nodiscard]] TItemOpts Opts() const;
  void SetOpts(TItemOpts opts);
  [[nodiscard]] TOPIntegerField Flags_() const { return FFlags(); }
  [[nodiscard]] TOPIntegerField Opts_() const { return FOpts(); }
  // Members numbered 32 and above read false and write nothing.
  [[nodiscard]] bool GetIsFlagSet(int flag) const;
  void SetIsFlagSet(int flag, bool value);
  [[nodiscard]] bool GetIsOptSet(int opt) const;
  void SetIsOptSet(int opt, bool value);

  // ---- Capabilities by kind ----
  [[nodiscard]] static bool GetIsItemKind(TItemKind kind, TItemKind wanted) { return kind == wanted; }
  [[nodiscard]] static bool IsBQorStruct(TItemKind kind) { return kind == ikBQ || kind == ikStruct; }
  [[nodiscard]] static bool IsQuantityAble(TItemKind kind) { return kind == ikPosition || kind == ikSubDescr; }
  [[nodiscard]] static bool IsUPAble(TItemKind kind) { return kind == ikPosition; }
  [[nodiscard]] static bool IsPriceKind1Able(TItemKind kind) {
    return kind == ikStruct || kind == ikPosition || kind == ikMarkup;
  }
  [[nodiscard]] static bool IsPriceKind2Able(TItemKind kind) { return kind == ikPosition || kind == ikMarkup; }
  [[nodiscard]] static bool IsDiscountAble(TItemKind kind) {
    return kind == ikBQ || kind == ikStruct || kind == ikPosition || kind == ikMarkup;
  }
  [[nodiscard]] static bool IsGeneralSumAble(TItemKind kind) { return IsDiscountAble(kind); }
  [[nodiscard]] static bool IsCGAble(TItemKind kind) { return kind == ikPosition || kind == ikMarkup; }
  [[nodiscard]] static bool IsKeyItemAble(TItemKind kind) { return IsCGAble(kind); }
  [[nodiscard]] static bool IsNoIndexAble(TItemKind kind) { return IsCGAble(kind); }
  [[nodiscard]] static bool IsRemoveAble(TItemKind kind) {
    return kind == ikStruct || kind == ikPosition || kind == ikMarkup;
  }
  [[nodiscard]] static bool IsMarkupAble(TItemKind kind) { return kind == ikPosition; }
  [[nodiscard]] static bool IsNoAble(TItemKind kind);
  [[nodiscard]] static bool IsTextAble(TItemKind kind) { return kind != ikUnknown && kind != ikPerformMain; }
  [[nodiscard]] static bool IsGraphicAble(TItemKind kind) { return IsTextAble(kind); }
  [[nodiscard]] static bool IsLibAble(TItemKind kind) { return IsTextAble(kind); }
  [[nodiscard]] static bool IsCapExAble(TItemKind kind) { return IsTextAble(kind); }
  [[nodiscard]] static bool IsImageAble(TItemKind kind) { return IsTextAble(kind); }
  [[nodiscard]] static bool IsTEAble(TItemKind kind);
  [[nodiscard]] static bool IsBTEAble(TItemKind kind) { return IsTEAble(kind); }
  [[nodiscard]] static bool IsTextItem(TItemKind kind) {
    return kind == ikPreRemark || kind == ikRemark || kind == ikSumRemark;
  }
  [[nodiscard]] static bool IsContractAddOnAble(TItemKind kind) {
    return IsQuantityAble(kind) || kind == ikMarkup || kind == ikStruct;
  }
  // The kinds that have calculation views.
  [[nodiscard]] static bool IsCalcDataAble(TItemKind kind);
  [[nodiscard]] static bool IsRefLinkStop(TItemKind kind) { return kind == ikBQ; }

  [[nodiscard]] bool IsBQ() const { return Kind() == ikBQ; }
  [[nodiscard]] bool IsStruct() const { return Kind() == ikStruct; }
  [[nodiscard]] bool IsBQorStruct() const { return IsBQorStruct(Kind()); }
  [[nodiscard]] bool IsMarkupPos() const { return Kind() == ikMarkup; }
  [[nodiscard]] bool IsQuantityAble() const { return IsQuantityAble(Kind()); }
  [[nodiscard]] bool IsUPAble() const { return IsUPAble(Kind()); }
  [[nodiscard]] bool IsPriceKind1Able() const { return IsPriceKind1Able(Kind()); }
  [[nodiscard]] bool IsPriceKind2Able() const { return IsPriceKind2Able(Kind()); }
  [[nodiscard]] bool IsDiscountAble() const { return IsDiscountAble(Kind()); }
  [[nodiscard]] bool IsGeneralSumAble() const { return IsGeneralSumAble(Kind()); }
  [[nodiscard]] bool IsCGAble() const { return IsCGAble(Kind()); }
  [[nodiscard]] bool IsKeyItemAble() const { return IsKeyItemAble(Kind()); }
  [[nodiscard]] bool IsNoIndexAble() const { return IsNoIndexAble(Kind()); }
  [[nodiscard]] bool IsRemoveAble() const { return IsRemoveAble(Kind()); }
  [[nodiscard]] bool IsMarkupAble() const { return IsMarkupAble(Kind()); }
  [[nodiscard]] bool IsNoAble() const { return IsNoAble(Kind()); }
  [[nodiscard]] bool IsTextAble() const { return IsTextAble(Kind()); }
  [[nodiscard]] bool IsGraphicAble() const { return IsGraphicAble(Kind()); }
  [[nodiscard]] bool IsLibAble() const { return IsLibAble(Kind()); }
  [[nodiscard]] bool IsCapExAble() const { return IsCapExAble(Kind()); }
  [[nodiscard]] bool IsImageAble() const { return IsImageAble(Kind()); }
  [[nodiscard]] bool IsTEAble() const { return IsTEAble(Kind()); }
  [[nodiscard]] bool IsBTEAble() const { return IsBTEAble(Kind()); }
  [[nodiscard]] bool IsTextItem() const { return IsTextItem(Kind()); }
  [[nodiscard]] bool IsContractAddOnAble() const { return IsContractAddOnAble(Kind()); }
  [[nodiscard]] bool IsRefLinkStop() const { return IsRefLinkStop(Kind()); }
  [[nodiscard]] bool IsContractAdd() const;
  [[nodiscard]] bool IsFreeQuantity() const;
  void SetIsFreeQuantity(bool value) { SetIsOptSet(ioFreeQuantity, value); }
  [[nodiscard]] bool IsContractQuantityCompleted() const { return GetIsOptSet(ioContractQuantityCompleted); }
  void SetIsContractQuantityCompleted(bool value) { SetIsOptSet(ioContractQuantityCompleted, value); }
  [[nodiscard]] bool IsKeyItem() const { return GetIsFlagSet(ifKeyIt); }
  void SetIsKeyItem(bool value) { SetIsFlagSet(ifKeyIt, value); }
  [[nodiscard]] bool IsMarkuped() const { return IsMarkupAble() && GetIsFlagSet(ifMarkuped); }
  [[nodiscard]] bool IsLumpSumItem() const;
  [[nodiscard]] bool IsSumDescr();
  [[nodiscard]] bool IsBQPreRemark() const;
  [[nodiscard]] bool IsNoIndexed() const;
  // For ikBQ and ikStruct: no section child after a child outside the kinds a section may join, no
  // position or markup child after a child outside the kinds a position may join. True for others.
  [[nodiscard]] bool IsHierachieValid();

  // ---- Price kinds and totals ----
  [[nodiscard]] TItemPriceKinds GetPriceKinds(TCalcKind calc_kind) const;
  // Writes only flags; base and alternative follow from BaseNo and AlterNo.
  void SetPriceKinds(TCalcKind calc_kind, TItemPriceKinds kinds);
  [[nodiscard]] static bool IsTPAble(TItemKind kind, TItemPriceKinds kinds);
  [[nodiscard]] static bool IsTSAble(TItemKind kind, TItemPriceKinds kinds);
  [[nodiscard]] static bool IsSumAble(TItemKind kind, TItemPriceKinds kinds, bool removed);
  [[nodiscard]] bool IsTPAble(TCalcKind calc_kind) const { return IsTPAble(Kind(), GetPriceKinds(calc_kind)); }
  [[nodiscard]] bool IsTSAble(TCalcKind calc_kind) const { return IsTSAble(Kind(), GetPriceKinds(calc_kind)); }
  [[nodiscard]] bool IsSumAble(TCalcKind calc_kind) const;
  // What the totals ask of an item in one calculation kind, read from its fields in one pass: the
  // values Kind(), GetPriceKinds, GetIsRemoved and GetIsFlagSet(ifMarkuped) answer.
  struct CalcFacts {
    TItemKind Kind = ikUnknown;
    TItemPriceKinds PriceKinds;
    bool Removed = false;
    bool Marked = false;
  };
  [[nodiscard]] CalcFacts GetCalcFacts(TCalcKind calc_kind) const;
  [[nodiscard]] bool GetIsSumAbleConsidderParent(TCalcKind calc_kind) const;
  [[nodiscard]] bool GetIsRemoved(TCalcKind calc_kind) const;
  [[nodiscard]] bool GetIsRemovedConsiderParent(TCalcKind calc_kind) const;
  void SetIsRemoved(TCalcKind calc_kind, bool value);
  // False when an ancestor's view of that kind is priced as a lump sum.
  [[nodiscard]] bool GetIsPriceEffective(TCalcKind calc_kind) const;
  // One price kind for a caption (base/alternative captions with `base_alter`), else empty.
  [[nodiscard]] static TItemPriceKinds GetPriceKind(const QString& text, bool base_alter);
  // The caption of the base/alternative part (`base_alter`) or of the provisional part.
  [[nodiscard]] static QString GetPriceKindStr(TItemPriceKinds kinds, bool base_alter, TItemKind kind);
  [[nodiscard]] static QString GetKindStr(TItemKind kind);
  // For a section with a BQ: the label of `level` from the BQ's numbering mask, when it has one.
  [[nodiscard]] static QString GetKindStr(TItemKind kind, int level, TBQItem* item);
  [[nodiscard]] TMarkupKind MarkupKind() const;
  void SetMarkupKind(TMarkupKind kind);
  // Items of this program belong to no contract addendum.
  [[nodiscard]] TCOState AddState() const { return cosUnknown; }

  // ---- Tree ----
  // A new last child of that kind; owned by this item.
  TBQItem* Add(TItemKind kind);
  using TBQItemBase::Add;
  // Where a new item of that kind may go relative to this item.
  [[nodiscard]] TNewItemPossibilities IsNewItemPossible(TItemKind new_kind);
  // A new item of that kind where it may go: a child here, else where the parent decides, else a
  // new root of this item's list, else (as a last resort, even against the rules) a child here.
  TBQItem* CreateRelationItem(TItemKind kind);
  // Loads the stored item of that ID (and project); the caller owns it. False when none is stored.
  static bool CreateItem(TOPContext* context, TOPPtr<TBQItem>& item, int64_t item_id, int64_t project_id = 0);
  [[nodiscard]] int Level() const { return TOPObjHier::Level(); }
  // This item when it is an ikBQ, else the nearest ikBQ ancestor; nullptr when none.
  [[nodiscard]] TBQItem* BQ();
  [[nodiscard]] TBQObj* BQObj() const;
  [[nodiscard]] TProject* Project() const;
  // The list that holds this item's root, nullptr when the root is in none.
  [[nodiscard]] TBQItemList* RootList() const;
  // Kinds of the ancestors below the BQ root and of the item, topmost first; empty for a root.
  [[nodiscard]] std::vector<TItemKind> ChainKind() const;
  // The non-empty "."-separated parts of No, blanks removed.
  [[nodiscard]] QStringList NoParts() const;
  // Calls `proc` for this item and its descendants depth first; unloaded children only when
  // `enum_unallocated`. The next sibling is taken before a child is visited.
  void Enum(const TEnumItem& proc, bool enum_unallocated);
  // Descendants; by kind; whether every direct child's kind is in the set (true without children).
  [[nodiscard]] int TotalCount() { return TOPObjHier::TotalCount(); }
  [[nodiscard]] int TotalCountDB();
  [[nodiscard]] int GetTotalKindCount(TItemKinds kinds);
  [[nodiscard]] bool HasOnlyItems(TItemKinds kinds);
  // The nearest item in walk direction (backwards with `previous`) whose kind is in `kinds` and
  // whose number equals `no` (after dropping blanks and leading zeros of each part, unless
  // `exact`; letter case ignored); with `this_section` not beyond the first section met. None for
  // a section.
  [[nodiscard]] TBQItem* FindNeighbourNr(const QString& no, bool previous, TItemKinds kinds, bool exact,
                                         bool this_section);
  // The same by walking the tree item by item.
  [[nodiscard]] TBQItem* FindNeighbourNrByWalk(const QString& no, bool previous, TItemKinds kinds, bool exact,
                                               bool this_section);
  // "01 . 002" -> "1.2"; parts that are all zeros keep one "0".
  [[nodiscard]] static QString NormalizeNo(QStringView no);

  // ---- Calculation views ----
  // The view of that kind, made on first use; nullptr for kinds of item that have none.
  [[nodiscard]] TBQCalcData* GetCalcData(TCalcKind calc_kind);
  [[nodiscard]] TBQCalcData* CalcDataEstimate() { return GetCalcData(ckEstimate); }
  [[nodiscard]] TBQCalcData* CalcDataContract() { return GetCalcData(ckContract); }
  [[nodiscard]] TBQCalcData* CalcDataBilled() { return GetCalcData(ckBilled); }
  // The view when it exists; nullptr otherwise.
  [[nodiscard]] TBQCalcData* CalcDataIfMade(TCalcKind calc_kind) const;
  // Quantity, unit price, unit-price date, discount, discount kind of that kind; empty for a kind
  // outside the three.
  [[nodiscard]] std::vector<TOPField> GetCalcDataFields(int calc_kind) const;
  [[nodiscard]] static QStringList GetCalcDataFieldNames(int calc_kind);

  // ---- References ----
  [[nodiscard]] TRefItemKind RefItemKind() const;
  [[nodiscard]] TRefLink RefLink() const;
  void SetRefLink(const TRefLink& link);
  // The link by which other items refer to this one (gives a new item its IDs first).
  [[nodiscard]] TRefLink RefToMeLink();
  [[nodiscard]] TBQItem* RefPosition();
  void SetRefPosition(TBQItem* target);
  [[nodiscard]] TBQItem* RefPerformDescr();
  void SetRefPerformDescr(TBQItem* target);
  [[nodiscard]] TBQItem* FindRefItem(const TRefLink& link, bool text_ref);
  [[nodiscard]] TBQItem* FindRefItem(TRefItemKind kind, const QString& key, bool text_ref);
  // The candidates a reference of this item may name: positions of its section (without the text
  // flag only those that refer to no position themselves), or performance descriptions of its BQ;
  // the items before it, nearest first, then, without the text flag, the items after it.
  void EnumPossibleRefItems(TRefItemKind kind, const TEnumItemRslt& proc, bool text_ref);
  // The items that refer to this position or performance description, after it, then before it.
  void EnumRefToMeItems(const TEnumItemRslt& proc);
  [[nodiscard]] bool IsRefPos();
  [[nodiscard]] bool IsPerformReferenced();

  // ---- Markup items and unit-price components ----
  using TItemMarkup = ::TItemMarkup;
  using TItemMarkupRec = ::TItemMarkupRec;
  // Receives a position that a markup item charges on: the item, whether the markup counts its
  // whole quantity, else the quantity it counts, whether the position is marked (or listed), and
  // whether a quantity line of the markup item names the quantity.
  using TEnumMarkupedPos =
      std::function<void(TBQItem* item, bool full_quantity, double quantity, bool marked, bool defines_quantity)>;
  // Reports the positions this markup item charges on, in the calculation kind; nothing for other
  // items. `report_quantity_entry` reports a listed quantity as it stands (else rounded, full when
  // missing); `consider_all_possible` also reports the positions that are not marked or listed.
  void EnumMarkupedPos(TCalcKind calc_kind, const TEnumMarkupedPos& proc, bool report_quantity_entry,
                       bool consider_all_possible);
  // The positions this markup item charges on with the values of their views of `calc_kind`, in the
  // order of the BQ, and the markup percentage; empty for other items. A bid's: MarkupListing
  // (model/ItemValues.h).
  [[nodiscard]] TItemMarkupRec GetMarkupedPos(TCalcKind calc_kind);
  // The markup sum of the views of `calc_kind` without any discount: each position the markup item
  // charges on (as EnumMarkupedPos reports it) that has a total price and a unit price adds its
  // unit price times the quantity counted (its whole quantity, or the listed part of it, at most
  // the whole), rounded to its TP places (model::internal::TotalPrice); a position without quantity
  // adds nothing. False for items other than markup items. `is_null` stays true when no position
  // added anything. Unlike the markup base (the markup item's effective unit price), which takes
  // each position's share after the position's own discount in the contract and billed kinds.
  // Raises EOverflow when the sum leaves the currency range.
  bool GetMarkupSum(TCalcKind calc_kind, bool& is_null, Currency& sum);
  // The letters of the price kinds ("G", "A", "B", "E", "P" with "z" or "b" for a toggle), at most
  // four.
  [[nodiscard]] static QString GetPriceKindsShortStr(TItemPriceKinds kinds);
  // For a position the UP components named in its BQ; empty otherwise.
  [[nodiscard]] TUPcomponents UPCompsMask();
  // For a position those of its estimate view; empty (and writing ignored) for other kinds.
  [[nodiscard]] TUPcomponents UPComponents();
  void SetUPComponents(TUPcomponents components);
  // A markup item: ukUPMarkupCleared alone; a position: ukUP, ukMin, ukMax, ukUP110 and its
  // components; empty for others.
  [[nodiscard]] TUPKinds UPMask();
  // A position with more than one component; writing a different value sets the components to all
  // the BQ names (true) or none (false).
  [[nodiscard]] bool IsUPSplitt();
  void SetIsUPSplitt(bool value);

  // ---- Optional data ----
  // For a BQ root its BQ-wide data, made on first use; nullptr for other kinds.
  [[nodiscard]] TBQOptBQData* BQData();

  // ---- Cost-group bookings (model/RUZU.DB.Project.BQ.CGRef.h) ----
  // The bookings, made and loaded on first use and owned by the item; each call sets the kinds the
  // list shows: all three (CGs), one, or a set.
  [[nodiscard]] TBQCGRefList* CGs();
  [[nodiscard]] TBQCGRefList* CGsEstimate() { return GetCGs(ckEstimate); }
  [[nodiscard]] TBQCGRefList* CGsContract() { return GetCGs(ckContract); }
  [[nodiscard]] TBQCGRefList* CGsBilled() { return GetCGs(ckBilled); }
  [[nodiscard]] TBQCGRefList* GetCGs(TCalcKind kind);
  [[nodiscard]] TBQCGRefList* GetCGsMulti(TCalcKinds kinds);
  [[nodiscard]] TBQCGRefList* CGsIfMade() const { return FCGRefs; }
  // Drop the list so that the next access loads it anew; under a storage that keeps nothing the
  // list is all there is and stays.
  void ClearCGRefs();
  void RefreshCGs();
  // ---- Bid data (RUZU.DB.Project.BQ.Bidd.cpp) ----
  // The bid data of all bidders, made on first use; owned by the item's optional data.
  [[nodiscard]] TBQBiddDataList* BiddDataList();
  // The list when the item has one already; nullptr otherwise.
  [[nodiscard]] TBQBiddDataList* BiddDataListIfMade();
  // The bidder's standard bid data, made when missing.
  [[nodiscard]] TBQBiddData* GetBiddData(int64_t bidder_id);

  // ---- Item texts (RUZU.DB.Project.BQ.Texts.cpp) ----
  // Cap, CR LF when both are set, then the plain text of CapEx.
  [[nodiscard]] QString CapFull() const;
  // The first line (cut to Cap's size) to Cap, the rest of a cut line and the further lines to CapEx.
  void SetCapFull(const QString& text);
  // The description line of the window and the printouts for a calculation kind.
  [[nodiscard]] QString GetDescrStr(TCalcKind calc_kind);
  // Position options: an INI text of sections with name=value lines. The caller owns the file.
  [[nodiscard]] std::unique_ptr<TMemIniFile> CreatePosOptsIni() const;
  // "" when missing.
  [[nodiscard]] QString GetPosOpt(const QString& section, const QString& key) const;
  // An empty value removes the key, and the section with its last key.
  void SetPosOpt(const QString& section, const QString& key, const QString& value);
  // The section's name=value lines, each ended by CR LF.
  [[nodiscard]] QString GetPosOptsSec(const QString& section) const;
  // Replaces the section by the lines of `text` that have a name and a value.
  void SetPosOptsSec(const QString& section, const QString& text);
  [[nodiscard]] TInt64 AddressID() const;
  void SetAddressID(TInt64 id);
  [[nodiscard]] QString TLKNo() const;
  void SetTLKNo(const QString& no);
  [[nodiscard]] bool IsDBDElement() const;
  // Library kinds: the standard-text parameters the item's text comes from.
  [[nodiscard]] bool GetIsLibPos(TLibKind kind) const;
  [[nodiscard]] bool IsLibStd() const { return GetIsLibPos(lkStd); }
  [[nodiscard]] bool IsLibSTLB() const { return GetIsLibPos(lkSTLB); }
  [[nodiscard]] bool IsLibDBD() const { return GetIsLibPos(lkDBD); }
  [[nodiscard]] bool IsLibTLK() const { return GetIsLibPos(lkTLK); }
  [[nodiscard]] bool IsReadOnlyLibPos() const { return IsLibDBD() || IsLibSTLB(); }
  [[nodiscard]] TLibKinds LibKinds() const;
  [[nodiscard]] bool IsLibValidSTLB();
  // A text-able item with bidder text additions in its parameters.
  [[nodiscard]] bool HasBTE();
  // The parameter set of LibType over the item's text and options; nullptr for other items or an
  // unknown type. The caller owns it.
  [[nodiscard]] std::unique_ptr<TTextParams> CreateTextParams();
  // The same for a caller that has the text parsed already: `plain_text` returns the item's text as
  // RTFToTextA(FText, false) gives it and is called only when the set needs the text.
  [[nodiscard]] std::unique_ptr<TTextParams> CreateTextParams(const std::function<QString()>& plain_text);
  // CreateTextParams in two halves, for a caller that fills the set on another thread. The draft is
  // made here, on the model's thread: the set of LibType with LibCap, its option section and, when
  // `with_text` and the set needs the text, the item's text (Params null as CreateTextParams gives
  // nullptr). FinishTextParams then touches no item: it reads the text through `plain_text` as the
  // overload above does, or from the draft's Text without one.
  struct TTextParamsDraft {
    std::unique_ptr<TTextParams> Params;
    QString PosOpts;
    QByteArray Text;
  };
  [[nodiscard]] TTextParamsDraft DraftTextParams(bool with_text);
  [[nodiscard]] static std::unique_ptr<TTextParams> FinishTextParams(TTextParamsDraft draft,
                                                                     const std::function<QString()>* plain_text);
  // Links the item to the set (LibType, LibCap, its option section); nullptr removes every link.
  // False when the item is not text-able and a set is given.
  bool WriteTextParams(TTextParams* params);
  // Copies the set's entry values into the item's text; whether the text changed.
  bool WriteTextParamsVals(TTextParams* params, bool bidder_only);
  // Removes the library links of those kinds from this item, or from every item below a root or
  // section; in one storage transaction.
  void ClearLib(TLibKinds kinds);
  // Named text values of the item; "" when missing. Writing posts a new item first.
  [[nodiscard]] QString GetItemValue(const QString& name);
  void SetItemValue(const QString& name, const QString& value);
  // The VAT that applies in a calculation kind; null when nothing applies.
  [[nodiscard]] TDouble GetRelevantVAT(TCalcKind calc_kind);
  // Widths in millimetres: the item's own, else the content section's, else the defaults.
  [[nodiscard]] double ValidTextWidth();
  [[nodiscard]] double ValidImageWidth();
  [[nodiscard]] double ValidNoticeWidth();

  // ---- Overrides ----
  void ItemRemoved(TOPObjectBase* child) override;
  void ItemAdded(TOPObjectBase* child) override;
  void DeleteWithChildren(const TOPDeleteEvent& on_delete) override;
  bool EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) override;
  bool EnumSubNames(int index, QString& name) override;
  void CalcFieldData(TOPField& field) override;
  void FieldChanged(TOPField* field) override;
  void WritePermeableField(TOPField& field) override;
  void GetFieldText(const TOPField& field, bool display, QString& text) override;
  void DoAfterPost(bool new_or_modified) override;
  void InitNew() override;

 private:
  friend class TBQCalcData;
  friend class TBQBiddData;
  friend class TBQBiddDataList;
  friend class TBQOptBiddData;
  friend class TBQItemList;
  friend class model::internal::BQIndex;
  // The field of a calculation kind: 0 quantity, 1 unit price, 2 date, 3 discount, 4 discount kind.
  [[nodiscard]] TOPField CalcField(TCalcKind calc_kind, int which) const {
    return OpOwnField<TOPField>(ClassType(), kOpIdx_FEstimate_Quantity + 5 * calc_kind + which);
  }
  // The price kinds of an item of `kind` whose flag bits (masked by the kind) are `flags`.
  [[nodiscard]] TItemPriceKinds PriceKindsOf(TItemKind kind, uint32_t flags, TCalcKind calc_kind) const;
  void SetRefItem(TBQItem* target, TRefItemKind kind);
  void WritePosOptsIni(const TMemIniFile& ini);
  void ClearLibOf(TLibKinds kinds, TOPProvider* provider, bool& started);
  [[nodiscard]] model::internal::BQIndex* Index() const;
  void RecalcParents();
  // Calls `proc` once for each markup item whose base may hold this item: those on all or on marked
  // items in the run of markup items that first follows it among its siblings (EnumMarkupedPos charges
  // no item before the run before theirs), and every listed one of its BQ whose listing names it,
  // wherever it stands (BQIndex::ForEachListingMarkup). `shares_parents`: the markup item is a sibling,
  // whose sections are the item's.
  void ForEachChargingMarkup(const std::function<void(TBQItem* markup, bool shares_parents)>& proc);

  // Views of the three calculation kinds, made on first use; owned as sub-objects.
  std::array<TBQCalcData*, kCalcKindCount> FCalcData{};
  TBQCGRefList* FCGRefs = nullptr;  // the bookings, made on first use; owned as a sub-list
  // The optional data holding the bid data, once found; a child of the item, forgotten when removed.
  TOPObjectBase* FBiddOpt = nullptr;
  TBQOptBiddData* FindBiddOpt(bool create);
  // The standard bid line the item's bid-data list found last, kept here too so that a lookup of a
  // bidder's line skips the optional data and the list. The list sets and forgets it together with
  // its own (any child added or removed); forgotten with the optional data.
  TBQBiddData* FBiddStd = nullptr;
  // Where the index holds this item (see BQIndex): the ID and number key it was filed under.
  int64_t FIdxID = 0;
  uint64_t FIdxNoKey = 0;
};

// ---------------------------------------------------------------------------------------------------
// The BQ roots of a project; owns the lookup index of all their trees.

class TBQItemList : public TOPObjListTemplate<TBQItem> {
  OP_CLASS(TBQItemList, TOPObjListTemplate<TBQItem>)

 public:
  enum TPreLoadField : uint8_t {
    plfNoCap,
    plfCapEx,
    plfText,
    plfNotice,
    plfEstimate,
    plfContract,
    plfBilled,
    plfLib,
    plfPosOpts,
    plfImage,
    plfVAT
  };
  using TPreLoadFields = TOPSet<TPreLoadField>;

  ~TBQItemList() override;

  [[nodiscard]] TBQItem* FindRootItem(int64_t id);
  // The item with that ID in any of the list's trees; nullptr when none.
  [[nodiscard]] TBQItem* FindItem(int64_t id);
  // The field names a load with that preload set fetches; empty for the empty set.
  [[nodiscard]] static QStringList GetPreLoadFieldsAr(TPreLoadFields fields);
  [[nodiscard]] TPreLoadFields PreLoadFields() const { return FPreLoadFields; }
  void SetPreLoadFields(TPreLoadFields fields);
  // The project of the content section that owns the list; nullptr otherwise.
  [[nodiscard]] TProject* Project() const;
  [[nodiscard]] TBQObj* BQObj() const;
  // The lookup index; made on first use, lives as long as the list.
  [[nodiscard]] model::internal::BQIndex& Index();

  void ItemAdded(TOPObjectBase* child) override;
  void ItemRemoved(TOPObjectBase* child) override;

 private:
  TPreLoadFields FPreLoadFields;
  std::unique_ptr<model::internal::BQIndex, model::internal::BQIndexDeleter> FIndex;
};

// ---------------------------------------------------------------------------------------------------
// A calculation view of an item: one kind's quantity, unit price, date and discount as fields of its
// own (permeable: they read and write the item's fields) and the values computed from them. Not
// stored; made by the item on first request.

class TBQCalcData : public TBQCalcDataBase {
  OP_CLASS(TBQCalcData, TBQCalcDataBase, OPProxyObject())
  OP_FIELD(TOPLargeIntField, FItemID, OPFieldInfoDataKind(fdkPermeable))
  OP_FIELD(TOPSmallIntField, FKind, OPFieldInfoDataKind(fdkPermeable))
  OP_FIELD(TOPFloatField, FQuantity, OPFieldInfoDataKind(fdkPermeable))
  OP_FIELD(TOPCurrencyField, FUP, OPFieldInfoDataKind(fdkPermeable))
  OP_FIELD(TOPCurrencyField, FUPC, OPFieldInfoDataKind(fdkPermeable))
  OP_FIELD(TOPDateField, FUP_Date, OPFieldInfoDataKind(fdkPermeable))
  OP_FIELD(TOPCurrencyField, FTP, OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPFloatField, FDiscount, OPFieldInfoDataKind(fdkPermeable))
  OP_FIELD(TOPSmallIntField, FDiscountKind, OPFieldInfoDataKind(fdkPermeable))
  OP_FIELD(TOPCurrencyField, FTotalSumCleared, OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPCurrencyField, FTotalSum, OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPCurrencyField, FTPDiscounted, OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPCurrencyField, FTotalSumDiscounted, OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPStringField, FPriceKindsShort, OPFieldInfoSize(4), OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPBooleanField, FHasQuantityLines, OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPBooleanField, FHasUPLines, OPFieldInfoDataKind(fdkCalculated))

 public:
  // The calculation kind, fixed when the item makes the view.
  [[nodiscard]] TBQItem::TCalcKind Kind() const { return FCalcKind; }
  [[nodiscard]] TOPSmallIntField Kind_() const { return FKind(); }
  [[nodiscard]] TBQItem* Item() const { return Parent(); }
  [[nodiscard]] TOPFloatField Markup() const { return FQuantity(); }
  [[nodiscard]] TOPCurrencyField _UP() const { return FUP(); }
  [[nodiscard]] TOPDateField UPDate() const { return FUP_Date(); }
  [[nodiscard]] TOPSmallIntField DiscountKind_() const { return FDiscountKind(); }

  // Editing and posting a view edit and post its item.
  void Edit() override;
  void Post() override;
  void CalcFieldData(TOPField& field) override;
  void WritePermeableField(TOPField& field) override;

  // ---- Computed values (RUZU.DB.Project.BQ.Calc.cpp) ----
  using TDiscount = TBQCalcDiscount;

  // Decimal places of the view's values, from the project for the view's calculation kind (its
  // defaults without a project).
  [[nodiscard]] TDecs QuantityDecs() const;
  [[nodiscard]] TDecs MarkupDecs() const;
  [[nodiscard]] TDecs Decs() const;  // MarkupDecs for a markup item, else QuantityDecs
  [[nodiscard]] TDecs UPDecs() const;
  [[nodiscard]] TDecs TPDecs() const;
  [[nodiscard]] TDecs DiscountDecs() const;
  [[nodiscard]] TProject* Project() const;

  // Unit prices by kind. Kinds outside UPMask have no value and are not written.
  [[nodiscard]] TUPKinds UPMask() const;
  [[nodiscard]] Currency GetUPVal(TUPKind kind);  // 0 when the kind has no value
  [[nodiscard]] bool GetUPValIsNull(TUPKind kind);
  void SetUPVal(TUPKind kind, Currency value);
  // False writes 0; true clears the kind's value.
  void SetUPValIsNull(TUPKind kind, bool is_null);
  // The values of the mask's kinds that have one, ascending by kind.
  [[nodiscard]] std::vector<TUP> UPs();
  // Writes the given values and clears the mask's other kinds, except that a unit price keeps the
  // markup base, a markup base keeps the unit price, and components keep both.
  void SetUPs(const std::vector<TUP>& ups);
  // Every kind of the mask, null where it has no value.
  [[nodiscard]] std::vector<TUPn> UPns();
  // The components of the unit-price lines that the BQ names, when at least two; else empty.
  [[nodiscard]] TUPcomponents UPComponents();
  void SetUPComponents(TUPcomponents components);
  // Sub-lists, made on first use with this view as owner.
  [[nodiscard]] TBQItemUPList* UPList();
  [[nodiscard]] TBQUPLineList* UPLines();
  [[nodiscard]] TBQQuantityLineList* QuantityLines();
  [[nodiscard]] TBQQuantityLineList* QuantityLinesIfMade() const { return FQuantityLines; }

  // Discounts: always dkPercent for items other than BQs and sections.
  [[nodiscard]] TDiscountKind DiscountKind() const;
  void SetDiscountKind(TDiscountKind kind);
  [[nodiscard]] TDiscount DiscountRec() const;
  // 0 without a discount; else the discount rounded to DiscountDecs.
  [[nodiscard]] double DiscountValid() const;
  // The kind a text names for an item of `item_kind` (a caption's start, or 1 and 2); dkPercent
  // for items below sections.
  [[nodiscard]] static TDiscountKind GetDiscountKind(const QString& text, TItemKind item_kind);
  [[nodiscard]] static QString GetDiscountStr(TDiscountKind kind);  // the caption; empty outside the kinds

  // The item's tests for this view's kind; false without an item.
  [[nodiscard]] bool IsTPAble() const;
  [[nodiscard]] bool IsSumAble() const;
  [[nodiscard]] bool IsPriceEffective() const;

  // An amount with the given places; `display` adds the project currency's sign in its format.
  [[nodiscard]] QString FmtCurr(TDecs decs, bool display, Currency value) const;
  [[nodiscard]] QString FmtTP(bool display, Currency value) const { return FmtCurr(TPDecs(), display, value); }
  [[nodiscard]] QString FmtUP(bool display, Currency value) const { return FmtCurr(UPDecs(), display, value); }

  // This position's share in a markup base: the counted quantity (all, or at most `quantity`)
  // times the unit price, rounded to TPDecs; discounted by the position's discount record in the
  // contract and billed kinds. Null without quantity or unit price, or beyond the currency range.
  [[nodiscard]] TCurrency GetMarkupBaseTP(bool full_quantity, double quantity);
  // Invalidates the markup views of this kind whose base may hold the item
  // (TBQItem::ForEachChargingMarkup), and the sections of those that stand elsewhere.
  void RecalcMarkups();

  void ItemRemoved(TOPObjectBase* child) override;
  bool EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) override;
  void FieldChanged(TOPField* field) override;
  void SetFieldText(TOPField& field, const QString& text) override;
  void GetFieldText(const TOPField& field, bool display, QString& text) override;
  bool GetFieldDecs(const TOPField& field, TOPDecs& decs) override;

 private:
  friend class TBQItem;
  [[nodiscard]] bool IsMarkupItem() const;
  // The owning item without a class check: a view is only ever made by its item.
  [[nodiscard]] TBQItem* OwnerItem() const;
  [[nodiscard]] TDecs ProjectDecs(int decs_kind) const;
  // The value of a unit-price kind; null when the kind is not in the mask or has none.
  [[nodiscard]] TCurrency GetUPVal_(TUPKind kind);
  [[nodiscard]] TCurrency MarkupBase();
  // The computed fields and the effective unit price.
  void CalcComputedField(TOPField& field);
  [[nodiscard]] TCurrency CalcUPC();
  [[nodiscard]] TCurrency CalcUPC(TItemKind item_kind);  // the item's kind read by the caller
  [[nodiscard]] TCurrency CalcTP();
  [[nodiscard]] TCurrency CalcTPDiscounted();
  [[nodiscard]] TCurrency SumChildren(bool cleared);
  [[nodiscard]] TCurrency CalcTotalSumDiscounted();
  // Writes of UPC (the unit price) and DiscountKind (kept dkPercent where only that applies).
  bool WriteComputedField(TOPField& field);

  TBQItem::TCalcKind FCalcKind = TBQItem::ckEstimate;
  // Sub-lists, owned as sub-objects; forgotten when removed.
  TBQItemUPList* FUPList = nullptr;
  TBQUPLineList* FUPLines = nullptr;
  TBQQuantityLineList* FQuantityLines = nullptr;
  // The item's project once found: an item never moves to another project, and the lookup walks the
  // whole chain of owners.
  mutable TProject* FProject = nullptr;
};

// ---------------------------------------------------------------------------------------------------
// Optional data of an item: found through the item's observers (FindOptData), owned by the item and
// freed with it. A subclass is made with `item->FindOptData(TSub::ClassType(), true, false)`.

class TBQOptData : public TOPObjectBase {
  OP_CLASS(TBQOptData, TOPObjectBase)

 public:
  // The observer that ties the data to its item; frees the data when the item is destroyed first.
  class TOPOptLink : public TOPLink {
   public:
    void Notify(TOPObjectBase* obj, TOPLinkNotify kind, void* context) override;
    TBQOptData* OptData = nullptr;
  };

  ~TBQOptData() override;
  // The owner when it is an item; nullptr otherwise.
  [[nodiscard]] TBQItem* Item() const;
  // Ties the data to `owner`, so that the owner's FindOptData finds it; done when the data is given
  // its owner.
  void AttachTo(TOPObjectBase* owner);
  // The owner hands its context down when it adopts the data: the moment to tie it to the owner.
  void SetContext(TOPContext* value) override;

 private:
  std::unique_ptr<TOPOptLink> FOptLink;
  TOPObjectBase* FAttachedTo = nullptr;  // the owner the link observes
};

// ---------------------------------------------------------------------------------------------------
// Data of a whole BQ, attached to its root item: the numbering mask, the names of the unit-price
// components and the award and schedule properties.

class TBQOZinfo;
class TBQOZinfoList;
class TBQUPName;
class TBQUPNameList;
class TBQprops;
using TBQOZinfoBase = TOPObjectTemplate<TBQOZinfo, TBQOZinfoList>;
using TBQOZinfoListBase = TOPObjListTemplatePar<TBQOZinfo, TBQOptBQData>;
using TBQUPNameBase = TOPObjectTemplate<TBQUPName, TBQUPNameList>;
using TBQUPNameListBase = TOPObjListTemplatePar<TBQUPName, TBQOptBQData>;
using TBQpropsBase = TOPObjectTemplate<TBQprops, TBQOptBQData>;

class TBQOptBQData : public TBQOptData {
  OP_CLASS(TBQOptBQData, TBQOptData)

 public:
  // Each made with this object as parent and loaded on first use; owned.
  [[nodiscard]] TBQOZinfoList* OZInfos();
  [[nodiscard]] TBQUPNameList* UPNames();
  // The stored properties of the BQ, or new ones; obtained once and owned.
  [[nodiscard]] TBQprops* Props();
  // The bidders of the BQ (RUZU.DB.Project.BQ.Bidd.h), made and loaded on first use; owned.
  [[nodiscard]] TBQBidderList* Bidders();
  // The same list made without loading.
  [[nodiscard]] TBQBidderList* BiddersUnLoaded();

  void ItemRemoved(TOPObjectBase* child) override;
  bool EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) override;
  bool EnumSubNames(int index, QString& name) override;

 private:
  TBQOZinfoList* FOZInfos = nullptr;
  TBQUPNameList* FUPNames = nullptr;
  TBQprops* FProps = nullptr;
  TBQBidderList* FBidders = nullptr;
};

// One part of the numbering mask: a structure level with its label, the position part or the index.
class TBQOZinfo : public TBQOZinfoBase {
  OP_CLASS(TBQOZinfo, TBQOZinfoBase, OPIndexInfo(u"IndID", {ikUnique}), OPIndexInfo(u"IndBQID"),
           OPIndexInfo(u"IndLevelKind", {ikMainSort, ikCalculated}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FBQID, OPFieldInfoDataKind(fdkParent), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPSmallIntField, FKind, OPFieldInfoIndex(2, 0))
  OP_FIELD(TOPSmallIntField, FLevel, OPFieldInfoIndex(2, 1))
  OP_FIELD(TOPStringField, FOZName, OPFieldInfoSize(40))
  OP_FIELD(TOPSmallIntField, FSize)
  OP_FIELD(TOPBooleanField, FIsAlpha)
  OP_FIELD(TOPSmallIntField, FAlign)

 public:
  enum TOZKind : uint8_t { ozkStruct, ozkPosition, ozkIndex };
  enum TOZAlign : uint8_t { oaNone, oaLeft, oaCenter, oaRight, oaJustify };
  struct TOZrec {
    TOZKind Kind = ozkStruct;
    uint8_t Level = 0;
    QString Name;
    uint8_t Size = 0;
    bool IsAlpha = false;
    TOZAlign Align = oaNone;
    int32_t ItemCount = 0;  // not stored
    void Clear() { *this = TOZrec(); }
    bool operator==(const TOZrec&) const = default;
  };

  // Stored numbers outside the enumerations read ozkStruct and oaNone.
  [[nodiscard]] TOZKind Kind() const;
  void SetKind(TOZKind kind) { FKind().SetAsInteger(kind); }
  [[nodiscard]] TOPSmallIntField Kind_() const { return FKind(); }
  [[nodiscard]] TOZAlign Align() const;
  void SetAlign(TOZAlign align) { FAlign().SetAsInteger(align); }
  [[nodiscard]] TOPSmallIntField Align_() const { return FAlign(); }
  // The part as a record (ItemCount 0); writing takes every member but ItemCount.
  [[nodiscard]] TOZrec Rec() const;
  void SetRec(const TOZrec& rec);

  // Position and index parts carry no label.
  void DoBeforePost() override;
};

class TBQOZinfoList : public TBQOZinfoListBase {
  OP_CLASS(TBQOZinfoList, TBQOZinfoListBase)

 public:
  // All parts in list order.
  [[nodiscard]] std::vector<TBQOZinfo::TOZrec> OZMask();
  // Replaces all parts by one posted part per record, in array order.
  void SetOZMask(const std::vector<TBQOZinfo::TOZrec>& mask);
  // The labels of the structure parts in list order.
  [[nodiscard]] QStringList OZStructNames();
  // Replaces all parts by one structure part per name (levels from 1) inside a storage
  // transaction; a failure rolls it back and answers false.
  bool SetOZStructNames(const QStringList& names);
  // The index of the structure part of that level after giving it that label (exact comparison);
  // a part is added when there is none.
  int CheckOZName(const QString& label, int level);
  // The label of the first structure part of that level; false when there is none.
  bool GetStructLabel(int level, QString& label);
  // The default labels for `levels` structure levels.
  [[nodiscard]] static QStringList GetDefStructNames(int levels);
  // Structure parts first (by level), then the position part, then the index part.
  static void SortMask(std::vector<TBQOZinfo::TOZrec>& mask);
};

// The name of one unit-price component; the n-th name (from 0) names ukUP1 + n.
class TBQUPName : public TBQUPNameBase {
  OP_CLASS(TBQUPName, TBQUPNameBase, OPIndexInfo(u"IndID", {ikUnique}), OPIndexInfo(u"IndBQID"),
           OPIndexInfo(u"IndSortID", {ikMainSort, ikCalculated}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FBQID, OPFieldInfoDataKind(fdkParent), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPSmallIntField, FSortID, OPFieldInfoDataKind(fdkSortID), OPFieldInfoIndex(2, 0))
  OP_FIELD(TOPStringField, FUPName, OPFieldInfoSize(20))
  OP_FIELD(TOPSmallIntField, FUPMean, OPFieldInfoLoadGroup(1))
};

class TBQUPNameList : public TBQUPNameListBase {
  OP_CLASS(TBQUPNameList, TBQUPNameListBase)

 public:
  static constexpr int MaxUPCount = 6;
  // The number of names, at most six.
  [[nodiscard]] int UPCount();
  // ukUP1 up to the kind of the last name; empty without names.
  [[nodiscard]] TUPKinds UPComponents();
  [[nodiscard]] QStringList UPNames();
  // Replaces the names by the first six given ones, each posted.
  void SetUPNames(const QStringList& names);
  // "" outside the names.
  [[nodiscard]] QString GetUPName(int index);
  [[nodiscard]] QString GetUPName_(TUPKind kind);
  // How many of ukUP1..ukUP6 the set holds.
  [[nodiscard]] static int CountUPs(TUPKinds kinds);
};

// Award and schedule properties of a BQ, with the quantity-determination rules that apply.
class TBQprops : public TBQpropsBase {
  OP_CLASS(TBQprops, TBQpropsBase, OPIndexInfo(u"IndID", {ikUnique}), OPIndexInfo(u"IndBQID"))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FBQID, OPFieldInfoDataKind(fdkParent), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPFloatField, FVAT)
  OP_FIELD(TOPDateTimeField, FPlanBegin)
  OP_FIELD(TOPDateTimeField, FPlanEnd)
  OP_FIELD(TOPDateTimeField, FAwardBegin)
  OP_FIELD(TOPDateTimeField, FAwardEnd)
  OP_FIELD(TOPStringField, FAwardNo, OPFieldInfoSize(60))
  OP_FIELD(TOPDateTimeField, FSubmDate)
  OP_FIELD(TOPStringField, FSubmLoc, OPFieldInfoSize(60))
  OP_FIELD(TOPDateTimeField, FEvalEnd)
  OP_FIELD(TOPDateTimeField, FConstrBegin)
  OP_FIELD(TOPDateTimeField, FConstrEnd)
  OP_FIELD(TOPDateTimeField, FAcceptDate)
  OP_FIELD(TOPStringField, FAcceptType, OPFieldInfoSize(60))
  OP_FIELD(TOPIntegerField, FBidKind)
  OP_FIELD(TOPIntegerField, FSpecBidKind)
  OP_FIELD(TOPStringField, FCurrency, OPFieldInfoSize(3))
  OP_FIELD(TOPMemoField, FNotice)
  OP_FIELD(TOPSmallIntField, FQuCompEst)
  OP_FIELD(TOPSmallIntField, FQuCompBill)
  OP_FIELD(TOPIntegerField, FQuCompModBill)
  OP_FIELD(TOPIntegerField, FQuCompModEst)
  OP_FIELD(TOPBooleanField, FEntryUPComps)
  OP_FIELD(TOPBooleanField, FZZAutomatic)
  OP_FIELD(TOPStringField, FCreator, OPFieldInfoSize(20))
  OP_FIELD(TOPStringField, FChanger, OPFieldInfoSize(20))
  OP_FIELD(TOPDateTimeField, FCreated)
  OP_FIELD(TOPDateTimeField, FChanged)
  OP_FIELD(TOPSmallIntField, FBidSort)

 public:
  enum TAwardCat : uint8_t {
    acNone,
    acOpenProc,
    acClosedProc,
    acNegProc,
    acOpenCall,
    acSelectCall,
    acNegCont,
    acIntNATO,
    acUnknown
  };
  enum TAwardSpecialType : uint8_t { astNone, astMaint, astMastAgree, astMainMastAgree, astUnknown };

  // Loads the properties of that BQ; with `force_create` makes new ones when none are stored. The
  // caller owns what it gets. False when none were found and none made.
  static bool CreateForBQ(TOPContext* context, TOPPtr<TBQprops>& props, bool force_create, int64_t bq_id);

  [[nodiscard]] TOPField SubmissionDate() const { return FSubmDate(); }
  [[nodiscard]] TOPField SubmissionLoc() const { return FSubmLoc(); }
  // Stored numbers outside the enumerations read acNone and astNone; those store null.
  [[nodiscard]] TAwardCat BidKind() const;
  void SetBidKind(TAwardCat kind);
  [[nodiscard]] TOPIntegerField BidKind_() const { return FBidKind(); }
  [[nodiscard]] TAwardSpecialType SpecBidKind() const;
  void SetSpecBidKind(TAwardSpecialType kind);
  [[nodiscard]] TOPIntegerField SpecBidKind_() const { return FSpecBidKind(); }

  // The quantity rules of a calculation kind: the explicit set when one is stored (estimate and
  // billed only), else the row of the stored standard (none for the contract kind).
  [[nodiscard]] TQuantityCompatibilityKinds GetQuantityCompatibilityKinds(TBQItem::TCalcKind calc_kind) const;
  [[nodiscard]] TQuantityCompatibility GetQuantityCompatibility(TBQItem::TCalcKind calc_kind) const;
  // Stores the set and its standard (null for qcFree); nothing for the contract kind.
  void SetQuantityCompatibilityKinds(TBQItem::TCalcKind calc_kind, TQuantityCompatibilityKinds kinds);
  // No rule at all in the estimate and billed kinds.
  void InitQuantityCompatibility();

  bool GetFieldDecs(const TOPField& field, TOPDecs& decs) override;
  void DoBeforePost() override;
};

class TBQItemValue;
class TBQItemValueList;
class TBQBiddNotify;
class TBQBiddNotifyList;

using TBQItemValueBase = TOPObjectTemplate<TBQItemValue, TBQItemValueList>;
using TBQItemValueListBase = TOPObjListTemplatePar<TBQItemValue, TBQItem>;
using TBQBiddNotifyBase = TOPObjectTemplate<TBQBiddNotify, TBQBiddNotifyList>;

class TBQItemValue : public TBQItemValueBase {
  OP_CLASS(TBQItemValue, TBQItemValueBase, OPIndexInfo(u"", {ikUnique}), OPIndexInfo(u"IndItemID", {ikUnique}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FItemID, OPFieldInfoDataKind(fdkParent), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPStringField, FName, OPFieldInfoSize(60), OPFieldInfoIndex(1, 1))
  OP_FIELD(TOPStringField, FValue_, OPFieldInfoSize(40))
  OP_FIELD(TOPBooleanField, FValueOverflow)
  OP_FIELD(TOPMemoField, FValueLong, OPFieldInfoLoadGroup(1))

 public:
  // The whole value, however long.
  [[nodiscard]] QString Value() const;
  void SetValue(const QString& value);
  // The stored value of that item and name, or with `force_new` a new unsaved one; detached, the
  // caller owns it. Nothing when not found and not forced.
  [[nodiscard]] static TOPPtr<TBQItemValue> FindItem(TOPContext* context, const QString& name, bool force_new,
                                                     int64_t item_id);
};

class TBQItemValueList : public TBQItemValueListBase {
  OP_CLASS(TBQItemValueList, TBQItemValueListBase)

 public:
  using TOPObjList::Load;
  // Loads the values of that item and name; whether any came.
  bool Load(const QString& name, int64_t item_id);
};

class TBQBiddNotify : public TBQBiddNotifyBase {
  OP_CLASS(TBQBiddNotify, TBQBiddNotifyBase, OPIndexInfo(u"", {ikUnique}), OPIndexInfo(u"IndProjectIDBQID"))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FProjectID, OPFieldInfoDataKind(fdkGlobal), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPLargeIntField, FBQID, OPFieldInfoIndex(1, 1))
  OP_FIELD(TOPIntegerField, FChanges)
  OP_FIELD(TOPDateTimeField, FChanged)
  OP_FIELD(TOPStringField, FChanger, OPFieldInfoSize(20))
};

class TBQBiddNotifyList : public TOPObjListTemplate<TBQBiddNotify> {
  OP_CLASS(TBQBiddNotifyList, TOPObjListTemplate<TBQBiddNotify>)

 public:
  enum TPosChangeKind : uint8_t {
    pckInsertLV,
    pckPosMove,
    pckDeletePos,
    pckChangePosKind,
    pckChangePosPriceKind,
    pckChangePosQuantity,
    pckChangePosNo
  };
  using TPosChangeKinds = TOPSet<TPosChangeKind>;
  struct TPosChangeRec {
    TPosChangeKinds Changes;
    int64_t BQID = 0;
  };

  // Whether the storage holds a bidder of that BQ; false without storage.
  [[nodiscard]] static bool IsBidded(TOPContext* context, int64_t bq_id, int64_t project_id);
  // Whether the storage holds a change note of that project and BQ.
  [[nodiscard]] static bool IsChanged(TOPContext* context, int64_t bq_id, int64_t project_id);
  // Adds the changes of every record whose BQ has a bidder to the BQ's note (made when missing).
  static void Notify(TOPContext* context, const std::vector<TPosChangeRec>& changes, int64_t project_id);
  static void RemoveChanges(TOPContext* context, int64_t bq_id, int64_t project_id);
  // The changes that the item's modified fields stand for (kind, price kind, estimate quantity).
  [[nodiscard]] static TPosChangeKinds ReportItemChanges(TBQItem& item);
};
