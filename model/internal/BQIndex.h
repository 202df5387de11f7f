// Lookup of BQ items by ID (all trees of one list of roots) and by normalised number (per root), and
// of the markup items whose listing names an item. The list of roots owns the index; items file and
// unfile themselves through it when they join or leave the list's trees, get an ID, change their
// number or kind, so every pointer it hands out is alive.
//
// Threading: main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include <QHash>
#include <QMultiHash>
#include <QSet>
#include <QStringView>

class TBQItem;

namespace model::internal {

class BQIndex {
 public:
  BQIndex() = default;
  BQIndex(const BQIndex&) = delete;
  BQIndex& operator=(const BQIndex&) = delete;

  // Files `item` and its loaded descendants; unfiles them. Requires: they are in the list's trees.
  void AddTree(TBQItem* item);
  void RemoveTree(TBQItem* item);
  // Refiles `item` under its present ID, number or kind.
  void IDChanged(TBQItem* item);
  void NoChanged(TBQItem* item);
  void KindChanged(TBQItem* item);
  // A line of the listing of the markup item `markup` (TBQQuantityLineList::MarkupIDs, in any of its
  // calculation views) was added, renamed or removed: the listing is read again on the next look-up.
  // Nothing for another item.
  void ListingChanged(TBQItem* markup);

  // Calls `proc` once for each markup item of the trees whose listing names the item `id`, wherever
  // it stands. A look-up reads the listings changed since the one before (ListingChanged, markup items
  // that joined) and is one hash look-up otherwise: a posting never walks the trees.
  template <class F>
  void ForEachListingMarkup(int64_t id, F&& proc) {
    if (!stale_listings_.isEmpty()) ReadStaleListings();
    const auto range = listed_by_.equal_range(id);
    for (auto it = range.first; it != range.second; ++it) proc(it.value());
  }
  // Whether a markup item is a child of `parent`.
  [[nodiscard]] bool HasMarkupChild(const TBQItem* parent) const { return markup_children_.contains(parent); }

  // The item with that ID; nullptr when none.
  [[nodiscard]] TBQItem* FindByID(int64_t id) const;
  // Calls `proc` for every item of the tree of `root` whose normalised number has the key of
  // `normalised` (callers compare the number itself: keys may collide).
  template <class F>
  void ForEachNo(const TBQItem* root, QStringView normalised, F&& proc) const {
    const auto range = by_no_.equal_range(NoKey(root, normalised));
    for (auto it = range.first; it != range.second; ++it) proc(it.value());
  }
  [[nodiscard]] size_t Size() const { return static_cast<size_t>(by_id_.size() + by_no_.size()); }
  // Bytes held by the index beyond its own object (an estimate for memory figures).
  [[nodiscard]] size_t MemoryBytes() const;

  // The key of a normalised number in the tree of `root`; never 0.
  [[nodiscard]] static uint64_t NoKey(const TBQItem* root, QStringView normalised);

 private:
  void FileID(TBQItem* item);
  void UnfileID(TBQItem* item);
  void FileNo(TBQItem* item);
  void UnfileNo(TBQItem* item);
  void FileKind(TBQItem* item);
  void UnfileKind(TBQItem* item);
  void ReadStaleListings();

  QHash<int64_t, TBQItem*> by_id_;
  // Open addressing with a chain per key: filing 50,000 numbers stays a fraction of building the
  // tree (a node-based multimap spent a division per node on every insert and rehash).
  QMultiHash<quint64, TBQItem*> by_no_;

  // Every markup item of the trees, filed by its kind, with the parent it was filed under and the IDs
  // its listing named when it was read; listed_by_ holds the same pairs by ID. A markup item in
  // stale_listings_ has a listing not read yet: its IDs are read at the next look-up.
  struct Listing {
    const TBQItem* parent = nullptr;
    std::vector<int64_t> ids;
  };
  QHash<TBQItem*, Listing> listings_;
  QMultiHash<int64_t, TBQItem*> listed_by_;
  QSet<TBQItem*> stale_listings_;
  QHash<const TBQItem*, int> markup_children_;  // parent -> its markup items filed; never 0
};

}  // namespace model::internal
