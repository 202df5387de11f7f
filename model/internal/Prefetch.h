// Memory hints for walks over many records: a tender's items lie scattered in memory, and a walk
// over the children of a section would otherwise wait for every child's record, slots and views
// in turn.
#pragma once

#include <cstddef>

namespace model::internal {

// Asks the memory system for the record of `object` and its slot block ahead of their use. A hint
// only: nothing is read, and any pointer value is harmless. The record and its slot block are one
// allocation, the slots right after the record (see persistence::internal::Construct).
template <class C>
void PrefetchRecord(const C* object) {
  static const size_t bytes = (sizeof(C) + 15) / 16 * 16 + static_cast<size_t>(C::ClassType().Infos()->FBlockBytes);
  const char* p = reinterpret_cast<const char*>(object);
  for (size_t at = 0; at < bytes; at += 64) __builtin_prefetch(p + at);
}

// Calls `visit` for `first` and each sibling after it, in order, while asking for the records
// ahead: the sibling after the next, and the record `view_of` names for the next sibling (nullptr:
// none). The siblings must not change during the walk.
template <class Item, class ViewOf, class Visit>
void WalkSiblingsAhead(Item* first, const ViewOf& view_of, const Visit& visit) {
  Item* child = first;
  Item* next = child ? child->NextSibling() : nullptr;
  Item* after = nullptr;
  if (next) PrefetchRecord(next);
  for (; child; child = next, next = after) {
    after = next ? next->NextSibling() : nullptr;
    if (after) PrefetchRecord(after);
    if (next)
      if (const auto* view = view_of(next)) PrefetchRecord(view);
    visit(child);
  }
}

}  // namespace model::internal
