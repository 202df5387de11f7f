// The parameter sets of the items a bid writer will write, made from the items' texts on worker
// threads ahead of the writer's walk. Making a set parses the item's whole text; the writer takes
// the sets in the walk's order. Only the item's text, options and set type are read, on the writer's
// thread, when an item comes into the window ahead of the walk; the model must not change while this
// object lives.
#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

#include "foundation/ConvertAhead.h"
#include "model/RUZU.DB.Project.BQ.h"

class TTextParams;

namespace gaeb::internal {

class ItemParamsAhead {
 public:
  // For the items below `root` (and root) that take bidder entries, in depth-first order; none for
  // a small BQ (the writer makes every set itself then).
  explicit ItemParamsAhead(TBQItem& root);
  ItemParamsAhead(const ItemParamsAhead&) = delete;
  ItemParamsAhead& operator=(const ItemParamsAhead&) = delete;
  ~ItemParamsAhead();

  // The set of `item` as TBQItem::CreateTextParams makes it (null: the item has none). False when
  // it was not made ahead (not among the items, passed over, or its making failed on a worker): the
  // caller makes it. Items before it in the order are given up.
  bool Take(TBQItem& item, std::unique_ptr<TTextParams>& params);

 private:
  std::vector<TBQItem*> items_;
  std::unordered_map<const TBQItem*, size_t> index_;
  std::unique_ptr<foundation::ConvertWindow<TBQItem::TTextParamsDraft, std::unique_ptr<TTextParams>>> ahead_;
};

}  // namespace gaeb::internal
