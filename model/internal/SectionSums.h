// A section's total before its own discount, summed over its children by one rule for the tender's
// calculation views and for a bid: what a child adds, and how each part is rounded before it is added.
// Written on the item class as a parameter (TBQItem), so that this header includes nothing of the
// item tree and the tree's units can include it without closing an include cycle.
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>

#include "foundation/Currency.h"
#include "foundation/Exceptions.h"
#include "foundation/Utils.ZVBtypes.Decs.h"
#include "foundation/Utils.ZVBtypes.h"
#include "model/internal/Prefetch.h"
#include "model/internal/Totals.h"
#include "persistence/OP.Core.h"

namespace model::internal {

// The total of the children of `section`. Each child that is summed (TBQItem::IsSumAble) adds its
// total price where it has one (TBQItem::IsTPAble: a position, a markup item), else its own section
// total; with `cleared` each after the child's own discount. Every part is taken on the places of
// total prices (RoundedTo) and the parts are added exactly; null when no child adds a part.
//
// A total the currency range cannot hold is never the sum of some of its parts: when the parts, added
// in their order, reach beyond the range (later credits do not bring the total back), or a child's
// part is beyond it itself (`part_out_of_range(data, part)`: the child's field is empty for that
// reason, not for want of parts), the result is null and `out_of_range` is set; otherwise
// `out_of_range` is cleared.
//
// `data_of(child, facts)` answers the child's values (a TBQCalcData or TBQBiddData; nullptr: the
// child adds nothing) and sets the facts its kind and price kinds are read from; it may answer nullptr
// before the facts for a child it already knows is not summed. `ahead_of(next)` names the record of
// the next child that memory is asked for ahead of its turn (nullptr: none); with `ahead_of` nullptr
// the children are walked without asking memory ahead, for a caller whose children are in the cache
// already (a bid's re-totalling computes every child just before its section). The children must not
// change during the walk.
template <class Item, class DataOf, class AheadOf, class PartOutOfRange>
TCurrency SumSection(Item& section, bool cleared, const TDecs& tp_decs, const DataOf& data_of, const AheadOf& ahead_of,
                     const PartOutOfRange& part_out_of_range, bool& out_of_range) {
  int64_t sum = 0;  // ten-thousandths, as Currency
  bool any = false;
  out_of_range = false;
  const auto add = [&](Item* child) {
    if (out_of_range) return;
    typename Item::CalcFacts facts;
    auto* data = data_of(*child, facts);
    if (!data || !Item::IsSumAble(facts.Kind, facts.PriceKinds, facts.Removed)) return;
    const TOPField part = Item::IsTPAble(facts.Kind, facts.PriceKinds)
                              ? TOPField(cleared ? data->FTPDiscounted() : data->FTP())
                              : TOPField(cleared ? data->FTotalSumDiscounted() : data->FTotalSum());
    const std::optional<Currency> amount = part.NullableCurrency();
    if (!amount) {
      out_of_range = part_out_of_range(*data, part);
      return;
    }
    any = true;
    // The range is judged by the addition itself: a sum that leaves it stays beyond it.
    try {
      out_of_range = __builtin_add_overflow(sum, RoundedTo(tp_decs, *amount).Raw(), &sum);
    } catch (const EOverflow&) {
      out_of_range = true;  // the part rounded to the places of total prices leaves the range
    }
  };
  if constexpr (std::is_null_pointer_v<AheadOf>) {
    for (Item* child = section.FirstChild(); child; child = child->NextSibling()) add(child);
  } else {
    WalkSiblingsAhead(section.FirstChild(), ahead_of, add);
  }
  if (out_of_range || !any) return {};
  return TCurrency(Currency::FromRaw(sum));
}

}  // namespace model::internal
