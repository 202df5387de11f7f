#include "model/ItemValues.h"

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
  if (bid != nullptr) return (bid->*of_bid)().NullableCurrency();
  if (calc != nullptr) return (calc->*of_calc)().NullableCurrency();
  return std::nullopt;
}

}  // namespace

ItemValues ItemValues::Of(TBQItem& item, std::optional<int64_t> bidder, TBQItem::TCalcKind kind) {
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
  if (calc_ != nullptr && !calc_->GetUPValIsNull(kind)) return calc_->GetUPVal(kind);
  return std::nullopt;
}

std::optional<Currency> ItemValues::MarkupBase() const {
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

std::optional<Currency> ItemValues::TotalSum() const {
  return AmountOf(bid_, calc_, &TBQBiddData::FTotalSum, &TBQCalcData::FTotalSum);
}

std::optional<Currency> ItemValues::TotalSumCleared() const {
  return AmountOf(bid_, calc_, &TBQBiddData::FTotalSumCleared, &TBQCalcData::FTotalSumCleared);
}

std::optional<Currency> ItemValues::TotalSumDiscounted() const {
  return AmountOf(bid_, calc_, &TBQBiddData::FTotalSumDiscounted, &TBQCalcData::FTotalSumDiscounted);
}

TDecs ItemValues::TPDecs() const {
  if (bid_ != nullptr) return bid_->TPDecs();
  if (calc_ != nullptr) return calc_->TPDecs();
  return TDecs();
}

std::optional<Currency> ItemValues::VatOf(std::optional<Currency> amount, double rate) const {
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

bool ItemValues::IsPriceEffective() const {
  if (bid_ != nullptr) return bid_->IsPriceEffective();
  if (calc_ != nullptr) return calc_->IsPriceEffective();
  return false;
}
