/*
 * Serves an item's quantity, prices, discount and totals from one of two sources: the bidder's bid
 * data, or the calculation view when no bid is given. ItemValues::Of picks the source, and the
 * accessors test the bid first, so a null field of a bid reads as empty and is not filled from the
 * view. With neither source the values are empty optionals and the places and flags are defaults.
 * MarkupListing builds on this: it takes the item's own markup listing and overwrites its entries
 * with the bidder's figures. No value is kept here, so a repeated call reads the field again.
 */
#include "model/ItemValues.h"

#include <algorithm>

#include <QHash>

#include "foundation/Utils.MathFct.h"
#include "foundation/Utils.StrFct.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.UP.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/internal/Totals.h"
#include "persistence/OP.Core.h"

namespace {

// The amount of the bid's field where there is a bid, else of the view's field.
template <class BidField, class CalcField>
std::optional<Currency> AmountOf(const TBQBiddData* bid, const TBQCalcData* calc,
                                 BidField (TBQBiddData::*of_bid)() const, CalcField (TBQCalcData::*of_calc)() const) {
  // The source is chosen by the pointer, not by the value: a bid whose field is null ends the
  // search with an empty result. The two member pointers name the matching accessors, which may
  // differ in name, as FUP and FUPC do for the unit price.
  if (bid != nullptr) return (bid->*of_bid)().NullableCurrency();
  if (calc != nullptr) return (calc->*of_calc)().NullableCurrency();
  return std::nullopt;
}

// An entry of a markup listing filled from the position's values, as TItemMarkup::Init fills it from
// a view: the whole quantity (`part` empty) or the smaller of the part and the quantity, the unit
// price and the discount on their places.
void FillEntry(TItemMarkup& entry, const ItemValues& values, std::optional<double> part) {
  entry.PriceKinds = values.PriceKinds();
  entry.IsTPAble = values.IsTPAble();
  // Emptied before the test for data, because the entry arrives filled from the view. A figure the
  // bidder has not entered must read as empty and not keep the tender's.
  entry.Quantity.Clear();
  entry.UP.Clear();
  entry.Discount.Clear();
  if (!values.HasData()) return;
  entry.QuantityDecs = values.QuantityDecs();
  entry.UPDecs = values.UPDecs();
  entry.TPDecs = values.TPDecs();
  if (const std::optional<double> quantity = values.Quantity()) {
    const int places = entry.QuantityDecs.Max;
    // Both sides are rounded to the same places before they are compared. With a quantity of 10, a
    // part of 2.5 gives 2.5 and a part of 12 gives 10, so a part cannot charge more than the
    // position holds.
    entry.Quantity = part ? static_cast<double>(std::min(RoundToDecs(places, *part), RoundToDecs(places, *quantity)))
                          : entry.QuantityDecs.Round(*quantity);
  }
  if (const std::optional<Currency> up = values.UP()) entry.UP = entry.UPDecs.Round(*up);
  if (const std::optional<double> discount = values.Discount()) entry.Discount = values.DiscountDecs().Round(*discount);
}

}  // namespace

TItemMarkupRec MarkupListing(TBQItem& markup, TBQItem::TCalcKind kind, std::optional<int64_t> bidder) {
  // Supplies the entries and their order; without a bidder its view figures are already the
  // result.
  TItemMarkupRec rec = markup.GetMarkupedPos(kind);
  if (!bidder || rec.Items.empty()) return rec;
  // What the markup counts of each position: the whole quantity, or a part a quantity line names.
  QHash<const TBQItem*, std::optional<double>> counted;
  // The listing does not say whether a part was named, so the positions are enumerated once more
  // for it. A whole quantity is stored as an empty optional, which is also what the lookup below
  // gives for an item that is not in the hash.
  markup.EnumMarkupedPos(
      kind,
      [&](TBQItem* item, bool full_quantity, double quantity, bool, bool) {
        counted.insert(item, full_quantity ? std::nullopt : std::optional(quantity));
      },
      false, false);
  for (TItemMarkup& entry : rec.Items)
    FillEntry(entry, ItemValues::Of(*entry.Item, bidder, kind), counted.value(entry.Item));
  const ItemValues own = ItemValues::Of(markup, bidder, kind);
  // The view's rate and discount go first, so that a bid without a rate shows none.
  rec.Markup.Clear();
  rec.Discount.Clear();
  if (own.HasData()) {
    if (const std::optional<double> rate = own.RoundedQuantity()) rec.Markup = *rate;
    rec.TPDecs = own.TPDecs();
    if (const std::optional<double> discount = own.Discount()) rec.Discount = own.DiscountDecs().Round(*discount);
  }
  return rec;
}

ItemValues ItemValues::Of(TBQItem& item, std::optional<int64_t> bidder, TBQItem::TCalcKind kind) {
  // Just the chosen source is asked for: reading a bid makes no calculation view, and reading a
  // view makes no bid data.
  if (bidder) return ItemValues(item, item.GetBiddData(*bidder), nullptr, kind);
  return ItemValues(item, nullptr, item.GetCalcData(kind), kind);
}

std::optional<double> ItemValues::Quantity() const {
  if (bid_ != nullptr) return bid_->Quantity().NullableFloat();
  if (calc_ != nullptr) return calc_->FQuantity().NullableFloat();
  return std::nullopt;
}

TDecs ItemValues::QuantityDecs() const {
  if (bid_ != nullptr) return item_.IsMarkupPos() ? bid_->MarkupDecs() : bid_->QuantityDecs();
  if (calc_ != nullptr) return calc_->Decs();
  return TDecs();
}

std::optional<double> ItemValues::RoundedQuantity() const {
  const std::optional<double> quantity = Quantity();
  if (!quantity) return std::nullopt;
  return QuantityDecs().Round(*quantity);
}

// For a markup item FUP is computed from the charged positions, so this read can walk them all.
std::optional<Currency> ItemValues::UP() const { return AmountOf(bid_, calc_, &TBQBiddData::FUP, &TBQCalcData::FUPC); }

TDecs ItemValues::UPDecs() const {
  if (bid_ != nullptr) return bid_->UPDecs();
  if (calc_ != nullptr) return calc_->UPDecs();
  return TDecs();
}

std::optional<Currency> ItemValues::UPPart(TUPKind kind) const {
  if (bid_ != nullptr) {
    // The stored component: a bid stores only the components of its item's mask.
    const TCurrency stored = bid_->UPList()->GetUPVal(kind);
    if (stored.IsNull()) return std::nullopt;
    return stored.Value();
  }
  // The null test comes first because GetUPVal gives a plain amount, which would make a missing
  // component look like 0.
  if (calc_ != nullptr && !calc_->GetUPValIsNull(kind)) return calc_->GetUPVal(kind);
  return std::nullopt;
}

std::optional<Currency> ItemValues::MarkupBase() const {
  // A bid does not store the cleared base: its FUP field sums it up. The view has it as a
  // component of its own.
  if (bid_ != nullptr) return bid_->FUP().NullableCurrency();
  return UPPart(ukUPMarkupCleared);
}

std::vector<TUP> ItemValues::UPs() const {
  if (bid_ != nullptr) return bid_->UPs();
  if (calc_ != nullptr) return calc_->UPs();
  return {};
}

std::optional<double> ItemValues::Discount() const {
  if (bid_ != nullptr) return bid_->FDiscount().NullableFloat();
  if (calc_ != nullptr) return calc_->FDiscount().NullableFloat();
  return std::nullopt;
}

TDiscountKind ItemValues::DiscountKind() const {
  if (bid_ != nullptr) return bid_->DiscountKind();
  if (calc_ != nullptr) return calc_->DiscountKind();
  return dkPercent;
}

TDecs ItemValues::DiscountDecs() const {
  if (bid_ != nullptr) return bid_->DiscountDecs();
  if (calc_ != nullptr) return calc_->DiscountDecs();
  return TDecs();
}

std::optional<Currency> ItemValues::TP() const { return AmountOf(bid_, calc_, &TBQBiddData::FTP, &TBQCalcData::FTP); }

std::optional<Currency> ItemValues::TPDiscounted() const {
  return AmountOf(bid_, calc_, &TBQBiddData::FTPDiscounted, &TBQCalcData::FTPDiscounted);
}

std::optional<Currency> ItemValues::TPOnPlaces(int places, bool discounted) const {
  const std::optional<double> quantity = RoundedQuantity();
  const std::optional<Currency> up = UP();
  if (!quantity || !up) return std::nullopt;
  // Requests outside the range are pulled to its edge: 6 becomes 4 and -1 becomes 0.
  places = std::clamp(places, 0, 4);
  const bool markup = item_.IsMarkupPos();
  // A markup item's unit price is a sum of totals, so it is rounded on the places of total prices;
  // other items use those of unit prices.
  const std::optional<Currency> tp =
      model::internal::TotalPrice(*quantity, *up, markup ? TPDecs().Max : UPDecs().Max, places, markup);
  if (!tp || !discounted) return tp;
  const std::optional<double> discount = Discount();
  // No discount counts as 0 percent, so the discounted total exists wherever the plain one does.
  return model::internal::LessPercent(*tp, discount ? DiscountDecs().Round(*discount) : 0.0, places);
}

std::optional<Currency> ItemValues::TotalSum() const {
  return AmountOf(bid_, calc_, &TBQBiddData::FTotalSum, &TBQCalcData::FTotalSum);
}

std::optional<Currency> ItemValues::TotalSumCleared() const {
  return AmountOf(bid_, calc_, &TBQBiddData::FTotalSumCleared, &TBQCalcData::FTotalSumCleared);
}

std::optional<Currency> ItemValues::TotalSumDiscounted() const {
  return AmountOf(bid_, calc_, &TBQBiddData::FTotalSumDiscounted, &TBQCalcData::FTotalSumDiscounted);
}

// Just a bid keeps the flags behind this, hence the test for one. TotalOutOfRange reads the total
// first, which computes it if needed.
bool ItemValues::TotalSumOutOfRange() const { return bid_ != nullptr && bid_->TotalOutOfRange(bid_->FTotalSum()); }

bool ItemValues::TotalSumClearedOutOfRange() const {
  return bid_ != nullptr && bid_->TotalOutOfRange(bid_->FTotalSumCleared());
}

bool ItemValues::TotalSumDiscountedOutOfRange() const {
  return bid_ != nullptr && bid_->TotalOutOfRange(bid_->FTotalSumDiscounted());
}

TDecs ItemValues::TPDecs() const {
  if (bid_ != nullptr) return bid_->TPDecs();
  if (calc_ != nullptr) return calc_->TPDecs();
  return TDecs();
}

std::optional<Currency> ItemValues::VatOf(std::optional<Currency> amount, double rate) const {
  // An empty amount stays empty here and does not turn into a VAT of 0.
  if (!amount) return std::nullopt;
  return model::internal::VatOf(*amount, rate, TPDecs().Max);
}

std::optional<Currency> ItemValues::GrossOf(std::optional<Currency> amount, double rate) const {
  if (!amount) return std::nullopt;
  return model::internal::GrossOf(*amount, rate, TPDecs().Max);
}

std::optional<Currency> ItemValues::PercentOf(std::optional<Currency> amount, double percent) const {
  if (!amount) return std::nullopt;
  return model::internal::PercentOf(*amount, percent, TPDecs().Max);
}

bool ItemValues::IsTPAble() const {
  if (bid_ != nullptr) return bid_->IsTPAble();
  // Falls back to the item itself, not to the view, so the answer needs no calculation data.
  return item_.IsTPAble(kind_);
}

TItemPriceKinds ItemValues::PriceKinds() const {
  if (bid_ != nullptr) return bid_->PriceKinds();
  return item_.GetPriceKinds(kind_);
}

bool ItemValues::IsSumAble() const {
  if (bid_ != nullptr) return bid_->IsSumAble();
  if (calc_ != nullptr) return calc_->IsSumAble();
  return false;
}

QByteArray ItemValues::Notice() const {
  if (bid_ != nullptr) {
    // An empty note of the bid counts as none and lets the item's note through.
    QByteArray note = StrToAnsiStr(bid_->FNotice().AsString());
    if (!note.isEmpty()) return note;
  }
  return item_.FNotice().AsAnsiString();
}

bool ItemValues::IsPriceEffective() const {
  if (bid_ != nullptr) return bid_->IsPriceEffective();
  if (calc_ != nullptr) return calc_->IsPriceEffective();
  return false;
}
