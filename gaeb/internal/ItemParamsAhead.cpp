/*
 * Lists the items in walk order, drafts each text and finishes the drafts into parameter sets
 * within a bounded window, from which Take fetches them by the item's index.
 */
#include "gaeb/internal/ItemParamsAhead.h"

#include <utility>

#include "text/RUZU.Lib.TextParams.h"

namespace gaeb::internal {

namespace {

// Below this many items threads cost more than they bring.
constexpr size_t kMinItems = 64;
// Sets made ahead at most: what waits stays small however large the BQ.
constexpr size_t kWindow = 512;

}  // namespace

ItemParamsAhead::ItemParamsAhead(TBQItem& root) {
  root.Enum(
      [this](TBQItem* item) {
        if (item->IsBTEAble()) items_.push_back(item);
      },
      false);
  // With 63 items ahead_ stays null, so Take returns false for each item.
  if (items_.size() < kMinItems) {
    items_.clear();
    return;
  }
  index_.reserve(items_.size());
  for (size_t i = 0; i < items_.size(); ++i) index_.emplace(items_[i], i);
  ahead_ = std::make_unique<foundation::ConvertWindow<TBQItem::TTextParamsDraft, std::unique_ptr<TTextParams>>>(
      items_.size(), [this](size_t index) { return items_[index]->DraftTextParams(true); },
      [](TBQItem::TTextParamsDraft& draft, unsigned) {
        // A draft without Params gives a null set, which Take still returns as true: no set, not a
        // failure.
        return draft.Params ? TBQItem::FinishTextParams(std::move(draft), nullptr) : nullptr;
      },
      foundation::AheadWorkers(), kWindow);
}

// Defined where TTextParams is complete; ahead_, declared last, is destroyed before the items_ its
// callback reads.
ItemParamsAhead::~ItemParamsAhead() = default;

bool ItemParamsAhead::Take(TBQItem& item, std::unique_ptr<TTextParams>& params) {
  if (!ahead_) return false;
  const auto found = index_.find(&item);
  if (found == index_.end()) return false;
  std::optional<std::unique_ptr<TTextParams>> taken = ahead_->Take(found->second);
  if (!taken) return false;
  params = std::move(*taken);
  return true;
}

}  // namespace gaeb::internal
