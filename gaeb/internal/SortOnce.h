// Posting an item has its parent check the order of all its children, so reading n positions into
// one section cost n*n/2 comparisons (and n cost-group bookings of one item as many sorts of them).
// The readers add a section's children (an item's bookings) in their order; while one reads them the
// section (the list) does not sort, and sorts once when they are all read. Reading a bid back posts
// every item of the open tender the same way, and its walk holds each section likewise.
#pragma once

#include "persistence/OP.Core.h"

namespace gaeb::internal {

class SortChildrenOnce {
 public:
  explicit SortChildrenOnce(TOPObjectBase& section) : section_(section), prevented_(section.IsPreventSort()) {
    section_.SetIsPreventSort(true);
  }
  // Without Done (an exception on the way) the section only sorts as before again.
  ~SortChildrenOnce() {
    if (!done_) section_.SetIsPreventSort(prevented_);
  }
  SortChildrenOnce(const SortChildrenOnce&) = delete;
  SortChildrenOnce& operator=(const SortChildrenOnce&) = delete;

  [[nodiscard]] const TOPObjectBase& Section() const { return section_; }

  // The children are read: the section sorts them (unless it did not sort before either).
  void Done() {
    done_ = true;
    section_.SetIsPreventSort(prevented_);
    if (!prevented_) section_.Sort();
  }

 private:
  TOPObjectBase& section_;
  const bool prevented_;
  bool done_ = false;
};

}  // namespace gaeb::internal
