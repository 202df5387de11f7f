// Lookup of BQ items by ID (all trees of one list of roots) and by normalised number (per root).
// The list of roots owns the index; items file and unfile themselves through it when they join or
// leave the list's trees, get an ID or change their number, so every pointer it hands out is alive.
#pragma once

#include <cstdint>

#include <QHash>
#include <QMultiHash>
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
  // Refiles `item` under its present ID or number.
  void IDChanged(TBQItem* item);
  void NoChanged(TBQItem* item);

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

  QHash<int64_t, TBQItem*> by_id_;
  // Open addressing with a chain per key: filing 50,000 numbers stays a fraction of building the
  // tree (a node-based multimap spent a division per node on every insert and rehash).
  QMultiHash<quint64, TBQItem*> by_no_;
};

}  // namespace model::internal
