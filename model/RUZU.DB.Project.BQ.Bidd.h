// Bidders of a BQ and the bid summary: net sum, discount, cash discount, VAT and gross of one bid,
// exact to the cent. The summary fields are calculated on read from SumNet and Discount, which
// ReCalcSums sets from the BQ root's bid data; a failing calculation leaves its field null.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QString>

#include "model/RUZU.DB.Project.BQ.Calc.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.h"
#include "persistence/OP.Core.h"
#include "persistence/OP.Fields.h"
#include "persistence/OP.Tmp.h"

class TBQBidder;
class TBQBidderList;
class TBQBiddData;
class TBQBiddDataList;
class TBQBiddUPList;
class TBQOptBiddData;
class TTextParams;

using TBQBidderBase = TOPObjectTemplate<TBQBidder, TBQBidderList>;
using TBQBidderListBase = TOPObjListTemplatePar<TBQBidder, TBQOptBQData>;
using TBQBiddDataBase = TOPObjectTemplate<TBQBiddData, TBQBiddDataList>;
using TBQBiddDataListBase = TOPObjListTemplatePar<TBQBiddData, TBQOptBiddData>;

class TBQBidder : public TBQBidderBase {
  OP_CLASS(TBQBidder, TBQBidderBase, OPIndexInfo(u"IndID", {ikUnique}), OPIndexInfo(u"IndBQID"),
           OPIndexInfo(u"IndSortID", {ikMainSort, ikCalculated}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FBQID, OPFieldInfoDataKind(fdkParent), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPIntegerField, FSortID, OPFieldInfoDataKind(fdkSortID), OPFieldInfoIndex(2, 0))
  OP_FIELD(TOPSmallIntField, FBidderKind_)
  OP_FIELD(TOPStringField, FName, OPFieldInfoSize(50))
  OP_FIELD(TOPStringField, FNameShort, OPFieldInfoSize(20))
  OP_FIELD(TOPLargeIntField, FAddressID)
  OP_FIELD(TOPCurrencyField, FSumNet)
  OP_FIELD(TOPCurrencyField, FDiscount)
  OP_FIELD(TOPFloatField, FDiscountPerc)
  OP_FIELD(TOPFloatField, FSkonto)
  OP_FIELD(TOPFloatField, FVAT)
  OP_FIELD(TOPDateField, FBiddDate)
  OP_FIELD(TOPDateField, FProveDate)
  OP_FIELD(TOPStringField, FProveUser, OPFieldInfoSize(20))
  OP_FIELD(TOPIntegerField, FErrTP)
  OP_FIELD(TOPCurrencyField, FErrSum)
  OP_FIELD(TOPIntegerField, FErrNoPrice)
  OP_FIELD(TOPStringField, FAwardNo, OPFieldInfoSize(20))
  OP_FIELD(TOPIntegerField, FSkontoDays)
  OP_FIELD(TOPBooleanField, FInCompare)
  OP_FIELD(TOPBooleanField, FInMin)
  OP_FIELD(TOPBooleanField, FInMiddle)
  OP_FIELD(TOPBooleanField, FInMax)
  OP_FIELD(TOPMemoField, FNotice)
  OP_FIELD(TOPCurrencyField, FCashDiscountC, OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPCurrencyField, FVATC, OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPCurrencyField, FSumAfterDiscountC, OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPCurrencyField, FSumAfterCashDiscountC, OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPCurrencyField, FSumBeforeVATC, OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPCurrencyField, FGrossC, OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPFloatField, FDiscountPercC, OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPFloatField, FRelevantVAT, OPFieldInfoDataKind(fdkPermeable))

 public:
  enum TBidderKind : uint8_t { bkNormal, bkEstimate, bkMin, bkMiddle, bkMax };
  // Called once per visited item with the running number (from 1) and the item count.
  using TProgressEvent = std::function<void(TBQBidder& sender, int position, int count)>;

  // Property names of the counters.
  [[nodiscard]] TOPIntegerField FErrorsTP() const { return FErrTP(); }
  [[nodiscard]] TOPCurrencyField FErrorsSum() const { return FErrSum(); }
  [[nodiscard]] TOPIntegerField FErrorsNoPrice() const { return FErrNoPrice(); }

  // A stored number outside 0..4 reads bkNormal; bkNormal is stored as null.
  [[nodiscard]] TBidderKind BidderKind() const;
  void SetBidderKind(TBidderKind kind);

  // The BQ root whose bidder this is (the list's owner's item), nullptr outside one.
  [[nodiscard]] TBQItem* BQ() const;
  // The project above the bidder, nullptr when it belongs to none.
  [[nodiscard]] TProject* Project() const;
  // Counts the items without price and those whose written total differs, and takes SumNet and
  // Discount from the BQ root's bid data. With a handler and a count below 1 the count is the
  // BQ's stored item count plus one; the handler is called per item unless the count is 0.
  void ReCalcSums(int item_count, const TProgressEvent& on_progress);
  // The decimal places of a kind, from the project or the fixed defaults.
  [[nodiscard]] TDecs GetDecs(TProject::TDecsKind kind) const;

  // The stored bidder of that ID, detached (the caller owns it); nothing without storage.
  [[nodiscard]] static TOPPtr<TBQBidder> CreateBidder(TOPContext* context, int64_t id);

  void DeleteWithChildren(const TOPDeleteEvent& on_delete) override;
  void CalcFieldData(TOPField& field) override;
  bool GetFieldDecs(const TOPField& field, TOPDecs& decs) override;

 protected:
  // The VAT rate of the BQ's properties, null when there is none.
  [[nodiscard]] TDouble BQPropsVAT() const;
};

class TBQBidderList : public TBQBidderListBase {
  OP_CLASS(TBQBidderList, TBQBidderListBase)

 public:
  enum TSortKind : uint8_t { skNone, skName, skSumAfterDiscount, skSumAfterCashDiscount };

  // The BQ root owning the list, nullptr when none.
  [[nodiscard]] TBQItem* BQ() const;
  // Loads the bidders of the BQ root above; nothing elsewhere.
  int IntLoad() override;
  using TOPObjList::Sort;
  // The first loaded bidder of that ID, nullptr when none.
  [[nodiscard]] TBQBidder* FindBidder(int64_t id);
  // Sorts by name or a summary sum, then by ID, and renumbers SortID in the new order.
  void Sort(TSortKind kind);

  // Whether the VAT is computed after the cash discount; false until set, not stored.
  [[nodiscard]] bool CalcCashDiscountIn() const { return FCalcCashDiscountIn; }
  void SetCalcCashDiscountIn(bool value);

 private:
  bool FCalcCashDiscountIn = false;
};

// ---------------------------------------------------------------------------------------------------
// A bidder's bid for one item: unit price and components, own quantity where free, discount, note,
// price-kind choices and text additions, with the bid's totals calculated on read. The bid uses the
// estimate quantity unless the item leaves it free (or is a markup item), applies every position
// and section discount, and its UP is the sum of the components when the BQ names two or more.

class TBQBiddData : public TBQBiddDataBase {
  OP_CLASS(TBQBiddData, TBQBiddDataBase, OPIndexInfo(u"IndID", {ikUnique}), OPIndexInfo(u"IndBQItemID"))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FBQItemID, OPFieldInfoDataKind(fdkParent), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPLargeIntField, FBidderID, OPFieldInfoDataKind(fdkReference))
  OP_FIELD(TOPSmallIntField, FLineKind_)
  OP_FIELD(TOPSmallIntField, FIPKChange)
  OP_FIELD(TOPFloatField, FQuantity)
  OP_FIELD(TOPFloatField, FQuantity_, OPFieldInfoDataKind(fdkPermeable))
  OP_FIELD(TOPCurrencyField, FUP, OPFieldInfoDataKind(fdkPermeable))
  OP_FIELD(TOPCurrencyField, FTP, OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPFloatField, FDiscount)
  OP_FIELD(TOPSmallIntField, FDiscountKind_)
  OP_FIELD(TOPCurrencyField, FTPBidded)
  OP_FIELD(TOPFloatField, FUnitTime)
  OP_FIELD(TOPMemoField, FNotice)
  OP_FIELD(TOPBlobField, FParams)
  OP_FIELD(TOPCurrencyField, FTotalSumCleared, OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPCurrencyField, FTotalSum, OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPCurrencyField, FTotalSumDiscounted, OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPCurrencyField, FTPdiff, OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPCurrencyField, FTPDiscounted, OPFieldInfoDataKind(fdkCalculated))

 public:
  enum TLineKind : uint8_t { bdlkStandard, bdlkVAT, bdlkGross };
  // The bidder's text additions are read from at most this many bytes; a larger blob reads as none.
  static constexpr qsizetype kMaxParamsBytes = 4 * 1024 * 1024;

  // The quantity the bid uses (a markup item's percentage), under its property names.
  [[nodiscard]] TOPFloatField Quantity() const { return FQuantity_(); }
  [[nodiscard]] TOPFloatField Markup() const { return FQuantity_(); }

  // The item owning the list, nullptr outside one.
  [[nodiscard]] TBQItem* Item() const;
  // The bidder of BidderID in the bidder list of the item's BQ root; nullptr when none matches.
  [[nodiscard]] TBQBidder* Bidder() const;
  [[nodiscard]] TProject* Project() const;

  // A stored number outside the enumeration reads bdlkStandard / dkPercent; those store null.
  [[nodiscard]] TLineKind LineKind() const;
  void SetLineKind(TLineKind kind);
  [[nodiscard]] TDiscountKind DiscountKind() const;
  void SetDiscountKind(TDiscountKind kind);
  [[nodiscard]] TBQCalcDiscount DiscountRec();

  // The item's estimate price kinds with the bidder's toggles; writing keeps only the difference.
  [[nodiscard]] TItemPriceKinds PriceKinds() const;
  void SetPriceKinds(TItemPriceKinds kinds);

  // The item's UP kinds without ukMin, ukMax and ukUP110; empty without item.
  [[nodiscard]] TUPKinds UPMask() const;
  // The stored values of the mask's kinds; writing makes the stored entries equal to them.
  [[nodiscard]] std::vector<TUP> UPs();
  void SetUPs(const std::vector<TUP>& ups);
  // The bid's UP components, made on first use; owned by this object.
  [[nodiscard]] TBQBiddUPList* UPList();
  // The value of one UP kind; false when it has none.
  bool GetUPVal_(TUPKind kind, Currency& value);
  void SetUPVal(TUPKind kind, Currency value);
  void ClearUPVal(TUPKind kind);
  // The discounted total of this position as a base of a markup item: its own quantity (or the
  // smaller of it and `part_quantity`) times its UP, less its discount. False without a value.
  bool GetMarkupedTP(bool whole_quantity, Currency& value, double part_quantity);

  [[nodiscard]] bool IsTPAble() const;
  [[nodiscard]] bool IsSumAble() const;
  [[nodiscard]] bool IsSumAbleConsidderParent() const;
  [[nodiscard]] bool IsPriceEffective() const;

  [[nodiscard]] TDecs QuantityDecs() const;
  [[nodiscard]] TDecs UPDecs() const;
  [[nodiscard]] TDecs TPDecs() const;
  [[nodiscard]] TDecs MarkupDecs() const;
  [[nodiscard]] TDecs DiscountDecs() const;

  // Copies an item's calculation data into this bid (one edit); nullptr clears the bid.
  void Assign(TBQCalcData* cd);
  // Assign for `root` and every item below it, in the order of TBQItem::Enum (unloaded children
  // too): the bid of `bidder_id` starts from the items' calculation data of `calc_kind`. The bidder
  // entries of a large tender's texts, each of which needs its text parsed, are taken from the texts
  // on worker threads ahead of the items; the bids are the same as Assign gives one by one.
  static void AssignAll(TBQItem& root, TBQItem::TCalcKind calc_kind, int64_t bidder_id);
  // The bidder's text additions as a new parameter set, the caller owns it; nullptr when there are
  // none or the stored document is unreadable.
  [[nodiscard]] std::unique_ptr<TTextParams> CreateParams();
  // The same from the bytes of FParams read before: reads no field, so it may run on any thread.
  [[nodiscard]] static std::unique_ptr<TTextParams> ParamsFromBytes(const QByteArray& bytes);
  // Stores the set's bidder entries; nullptr removes them.
  void WriteParams(TTextParams* params);
  // The FParams bytes WriteParams makes from the bytes stored before (empty: none) and the set;
  // empty when nothing is left. Reads no field, so it may run on any thread.
  [[nodiscard]] static QByteArray ParamsBytes(const QByteArray& stored, TTextParams* params);

  // Whether the total in `field` (FTotalSum, FTotalSumCleared or FTotalSumDiscounted of a standard
  // line) lies beyond the money range: the field is then empty although parts of it have amounts (a
  // section above such a total is beyond the range too, never the sum of its other parts), and every
  // view and file says so instead of showing none or 0. Computes the field when it is not yet; false
  // for any other field.
  [[nodiscard]] bool TotalOutOfRange(const TOPField& field);

  // Drops the cached totals of this bid, of the same bidder's bid on every ancestor (on the root
  // also its VAT and gross lines and the bidder's summary) and, after a change of a field, those of
  // every markup item whose base may hold the item (TBQItem::ForEachChargingMarkup: the markup items
  // that close its run of siblings, and the listed ones wherever they stand, with their sections).
  // Walks no more of the BQ than the item's ancestors and its siblings up to those markup items.
  void ReCalcChain(bool field_changed);

  void FieldChanged(TOPField* field) override;
  void CalcFieldData(TOPField& field) override;
  void WritePermeableField(TOPField& field) override;
  bool GetFieldDecs(const TOPField& field, TOPDecs& decs) override;
  void GetFieldText(const TOPField& field, bool display, QString& text) override;
  void SetFieldText(TOPField& field, const QString& text) override;
  void ItemRemoved(TOPObjectBase* child) override;
  bool EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) override;

 private:
  // An item's bidder entries on their way from its text into its bid: gathered on the model's
  // thread (PrepareEntries), taken from the text on any thread (TakeEntries), stored by AssignWith.
  struct TPreparedEntries {
    TBQItem::TTextParamsDraft Draft;  // the item's set before its text is read; no set: no entries
    QByteArray Text;                  // the item's text
    // The set with its bidder entries, null when it has none, and as stored into a bid that holds
    // none yet (ParamsBytes).
    std::unique_ptr<TTextParams> Params;
    QByteArray Bytes;
  };
  // The item's set and, when it has one, its text.
  [[nodiscard]] static TPreparedEntries PrepareEntries(TBQItem& item);
  static void TakeEntries(TPreparedEntries& prepared);
  // Assign; `entries`, when not null, are the item's, taken before.
  void AssignWith(TBQCalcData* cd, TPreparedEntries* entries);
  [[nodiscard]] TDecs Decs(TProject::TDecsKind kind) const;
  // The item's kind, price kinds (the estimate's, with this bid's toggles) and estimate removal,
  // read in one pass: what IsTPAble and IsSumAble decide on.
  [[nodiscard]] TBQItem::CalcFacts ItemFacts(const TBQItem& item) const;
  // The UP of the bid: the markup base on a markup item, else ukUP.
  bool BidUP(Currency& value);
  // The quantity the bid uses (see Quantity); false when it has none.
  bool BidQuantity(double& value) const;
  // The same for the owning item `item` of kind `kind`, read once by the caller.
  bool BidUP(TBQItem& item, TItemKind kind, Currency& value);
  bool BidQuantity(const TBQItem& item, TItemKind kind, double& value) const;
  [[nodiscard]] TUPKinds UPMaskOf(TBQItem& item, TItemKind kind) const;
  // GetUPVal_ under a mask already known.
  bool UPValOf(TUPKind kind, TUPKinds mask, Currency& value);
  void CalcTotals(TOPField& field);
  void CalcLine(TOPField& field, TLineKind kind);
  // The object flag that tells, with a computed total, that it lies beyond the money range (set by
  // CalcTotals with the field, so a field computed again is told again); -1 for other fields.
  static constexpr TOPFlag fTotalSumOutOfRange = fUser1;
  static constexpr TOPFlag fTotalSumClearedOutOfRange = fUser2;
  static constexpr TOPFlag fTotalSumDiscountedOutOfRange = fUser3;
  [[nodiscard]] int OutOfRangeFlag(const TOPField& field) const;

  friend class TBQBidder;
  TBQBiddUPList* FUPList = nullptr;  // owned as a sub-object, made on first use
};

class TBQBiddDataList : public TBQBiddDataListBase {
  OP_CLASS(TBQBiddDataList, TBQBiddDataListBase)

 public:
  [[nodiscard]] TBQItem* Item() const;
  // The project above the item, nullptr when none.
  [[nodiscard]] TProject* Project() const;
  // The standard bid data of the bidder, made when missing.
  TBQBiddData* GetBiddData(int64_t bidder_id) { return GetBiddData(TBQBiddData::bdlkStandard, true, bidder_id); }
  // The bid data of that line kind and bidder; with `create` a missing one is made (not posted, not
  // modified). nullptr when there is none and none was made. Owned by the list.
  TBQBiddData* GetBiddData(TBQBiddData::TLineKind kind, bool create, int64_t bidder_id);
  using TOPObjList::Load;
  using TOPObjList::LoadAdd;
  // Loads (after clearing) / appends the stored bid data of this item and bidder; the count.
  int Load(int64_t bidder_id);
  int LoadAdd(int64_t bidder_id);
  [[nodiscard]] IOPFilterPtr GetDefFilter() override;
  int IntLoad() override;
  void ItemAdded(TOPObjectBase* child) override;
  void ItemRemoved(TOPObjectBase* child) override;

 private:
  // The bid data found last: re-totalling asks every item for the same bidder and line kind, and
  // the answer is checked against its fields before it is given again. Forgotten when the list
  // changes. A standard line is kept on the item too (TBQItem::FBiddStd), set and forgotten here.
  void KeepOnItem(TBQBiddData* data);  // nullptr forgets
  TBQBiddData* FLastFound = nullptr;
  // The owner chain above the list is fixed once the list is made: looked up once, for the totals.
  mutable TBQItem* FItem = nullptr;
  mutable TProject* FProject = nullptr;
  mutable bool FProjectKnown = false;
};

// The optional data of an item that holds its bid data.
class TBQOptBiddData : public TBQOptData {
  OP_CLASS(TBQOptBiddData, TBQOptData)

 public:
  // The item's bid-data list, made on first use without loading; owned by this object.
  [[nodiscard]] TBQBiddDataList* BiddData();
  void ItemRemoved(TOPObjectBase* child) override;
  bool EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) override;

 private:
  friend class TBQBiddDataList;
  TBQBiddDataList* FBiddData = nullptr;
};
