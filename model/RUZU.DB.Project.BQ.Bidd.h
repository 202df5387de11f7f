// Bidders of a BQ and the bid summary: net sum, discount, cash discount, VAT and gross of one bid,
// exact to the cent. The summary fields are calculated on read from SumNet and Discount, which
// ReCalcSums sets from the BQ root's bid data; a failing calculation leaves its field null.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include <QString>

#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.h"
#include "persistence/OP.Core.h"
#include "persistence/OP.Fields.h"
#include "persistence/OP.Tmp.h"

class TBQBidder;
class TBQBidderList;

using TBQBidderBase = TOPObjectTemplate<TBQBidder, TBQBidderList>;
using TBQBidderListBase = TOPObjListTemplatePar<TBQBidder, TBQOptBQData>;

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

  // The project above the bidder, nullptr when it belongs to none.
  [[nodiscard]] TProject* Project() const;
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
