// An item's values as the bid or the tender states them: the bidder's bid data where a bidder is
// named, else the item's calculation view of one kind. The bid writers of the three formats, the
// spreadsheet export, the printouts, the sums window and the markup listings read an item's prices
// through here, so "the bid's value, else the tender's" is decided in one place. Reads only, lazily: a computed value
// (a total, a sum) is computed when it is asked for. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>

#include "foundation/Currency.h"
#include "foundation/Utils.ZVBtypes.Decs.h"
#include "model/RUZU.DB.Project.BQ.Calc.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Types.BQ.h"
#include "persistence/RUZU.DB.Types.UP.h"

class TBQBiddData;
class TBQCalcData;

// Borrows the item and its data: valid while they live and the bidder's data is not deleted.
class ItemValues {
 public:
  // The values of `bid` when it is given, else of `calc`; either or both may be null (an item
  // without data has no values).
  ItemValues(TBQItem& item, TBQBiddData* bid, TBQCalcData* calc, TBQItem::TCalcKind kind)
      : item_(item), bid_(bid), calc_(bid != nullptr ? nullptr : calc), kind_(kind) {}
  // The bid data of `bidder` where one is named (looked up, made on first use), else the item's
  // calculation view of `kind` (made on first use).
  [[nodiscard]] static ItemValues Of(TBQItem& item, std::optional<int64_t> bidder, TBQItem::TCalcKind kind);

  [[nodiscard]] TBQItem& Item() const { return item_; }
  [[nodiscard]] TBQBiddData* Bid() const { return bid_; }    // nullptr outside a bid
  [[nodiscard]] TBQCalcData* Calc() const { return calc_; }  // nullptr in a bid
  [[nodiscard]] bool HasData() const { return bid_ != nullptr || calc_ != nullptr; }

  // The quantity as entered (a markup item's rate); its places: the markup places for a markup item,
  // else the quantity places of the item's unit.
  [[nodiscard]] std::optional<double> Quantity() const;
  [[nodiscard]] TDecs QuantityDecs() const;
  [[nodiscard]] std::optional<double> RoundedQuantity() const;
  // The unit price: the bid's, or the view's effective one (a markup item's computed base); its places
  // (those of total prices for a markup item).
  [[nodiscard]] std::optional<Currency> UP() const;
  [[nodiscard]] TDecs UPDecs() const;
  // One stored unit-price component (ukUP1 .. ukUP6); empty for none. The unit price itself and a
  // markup item's base, which a bid computes, are UP() and MarkupBase().
  [[nodiscard]] std::optional<Currency> UPPart(TUPKind kind) const;
  // A markup item's base as entered: the bid's unit price, else the view's stored cleared base.
  [[nodiscard]] std::optional<Currency> MarkupBase() const;
  // The stored components under the item's mask.
  [[nodiscard]] std::vector<TUP> UPs() const;
  // The discount as entered (a percentage, or an amount for dkAbsolute and dkLumpSum), its kind
  // (dkPercent without data) and its places.
  [[nodiscard]] std::optional<double> Discount() const;
  [[nodiscard]] TDiscountKind DiscountKind() const;
  [[nodiscard]] TDecs DiscountDecs() const;
  // The item's total price before and after its own discount; a section's total before its discount
  // (TotalSum: of the children's totals as they stand; TotalSumCleared: after the children's
  // discounts) and after it. Empty where the data has none.
  [[nodiscard]] std::optional<Currency> TP() const;
  [[nodiscard]] std::optional<Currency> TPDiscounted() const;
  // The item's total price before (or, with `discounted`, after) its own discount formed as TP and
  // TPDiscounted form it, but on `places` places (up to 4) instead of those of total prices: how near
  // a figure of a file, rounded to its own places in its own way, lies to the exact total. Empty where
  // the item has no quantity or unit price.
  [[nodiscard]] std::optional<Currency> TPOnPlaces(int places, bool discounted) const;
  [[nodiscard]] std::optional<Currency> TotalSum() const;
  [[nodiscard]] std::optional<Currency> TotalSumCleared() const;
  [[nodiscard]] std::optional<Currency> TotalSumDiscounted() const;
  [[nodiscard]] TDecs TPDecs() const;
  // Whether the section's total read by TotalSum, TotalSumCleared or TotalSumDiscounted lies beyond
  // the money range (TBQBiddData::TotalOutOfRange): it reads empty then, though parts of it have
  // amounts, and every view and file says so instead of showing none or 0. False in a tender's view.
  [[nodiscard]] bool TotalSumOutOfRange() const;
  [[nodiscard]] bool TotalSumClearedOutOfRange() const;
  [[nodiscard]] bool TotalSumDiscountedOutOfRange() const;
  // Amounts formed from one of the item's amounts (a BQ's net, a total), on the places of total prices
  // (TPDecs) by the rules of model/internal/Totals.h, so that every view and file forms them alike:
  // the VAT at `rate` percent (the rate that applies, rounded to its places), the amount with its VAT
  // (net + VAT), and `percent` of the amount. Empty for an empty amount and outside the currency range.
  [[nodiscard]] std::optional<Currency> VatOf(std::optional<Currency> amount, double rate) const;
  [[nodiscard]] std::optional<Currency> GrossOf(std::optional<Currency> amount, double rate) const;
  [[nodiscard]] std::optional<Currency> PercentOf(std::optional<Currency> amount, double percent) const;
  // The note as RTF bytes: the bidder's where the bid has one (the bidder writes it into the bid),
  // else the item's (a note that came with the tender); empty for none.
  [[nodiscard]] QByteArray Notice() const;
  // Whether the item has a total price, and its price kinds: the bid's (which may change them), else
  // the item's of the kind, also without data.
  [[nodiscard]] bool IsTPAble() const;
  [[nodiscard]] TItemPriceKinds PriceKinds() const;
  // Whether the item counts in its section's sum, and whether its price takes effect (no section
  // above it replaces its sum by a lump sum); false without data.
  [[nodiscard]] bool IsSumAble() const;
  [[nodiscard]] bool IsPriceEffective() const;

 private:
  TBQItem& item_;
  TBQBiddData* const bid_;
  TBQCalcData* const calc_;
  const TBQItem::TCalcKind kind_;
};

// The positions the markup item `markup` charges on, in the order of the BQ, with the values of
// the bid of `bidder` where one is named (else those of the views of `kind`), and the markup item's
// rate, discount and places: what the long printout's markup listing and the markup window show.
// Each entry's discounted total (TItemMarkup::GetTPDiscounted) is the position's share in the
// markup base, so the listing sums to the base the bid computes. Empty for an item that is no
// markup item.
[[nodiscard]] TItemMarkupRec MarkupListing(TBQItem& markup, TBQItem::TCalcKind kind, std::optional<int64_t> bidder);
