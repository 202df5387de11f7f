#include "model/internal/BQIndex.h"

#include <vector>

#include "model/RUZU.DB.Project.BQ.h"

namespace model::internal {

void BQIndexDeleter::operator()(BQIndex* index) const { delete index; }

uint64_t BQIndex::NoKey(const TBQItem* root, QStringView normalised) {
  const QString folded = normalised.toString().toCaseFolded();
  uint64_t key = qHash(folded, size_t(0x9E3779B97F4A7C15ull));
  key ^= reinterpret_cast<uintptr_t>(root) * 0xFF51AFD7ED558CCDull;
  return key ? key : 1;
}

void BQIndex::AddTree(TBQItem* item) {
  // Iterative: a broken file may nest deeply. Only children already present are filed; children
  // loaded later join through ItemAdded.
  std::vector<TBQItem*> stack{item};
  while (!stack.empty()) {
    TBQItem* node = stack.back();
    stack.pop_back();
    FileID(node);
    FileNo(node);
    for (TOPObject* c = node->GetFirstChildIfLoaded(); c; c = c->NextSibling())
      stack.push_back(static_cast<TBQItem*>(c));
  }
}

void BQIndex::RemoveTree(TBQItem* item) {
  std::vector<TBQItem*> stack{item};
  while (!stack.empty()) {
    TBQItem* node = stack.back();
    stack.pop_back();
    UnfileID(node);
    UnfileNo(node);
    for (TOPObject* c = node->GetFirstChildIfLoaded(); c; c = c->NextSibling())
      stack.push_back(static_cast<TBQItem*>(c));
  }
}

void BQIndex::IDChanged(TBQItem* item) {
  UnfileID(item);
  FileID(item);
}

void BQIndex::NoChanged(TBQItem* item) {
  UnfileNo(item);
  FileNo(item);
}

TBQItem* BQIndex::FindByID(int64_t id) const {
  if (id == 0) return nullptr;
  TBQItem* item = by_id_.value(id, nullptr);
  // An ID emptied while loading leaves the item filed under its former ID.
  if (item && (item->FID().IsNull() || item->FID().AsLargeInt() != id)) return nullptr;
  return item;
}

size_t BQIndex::MemoryBytes() const {
  // QHash: one entry (key, value) plus about an eighth of a span per entry and the spans' offsets.
  const size_t id_bytes = static_cast<size_t>(by_id_.capacity()) * (sizeof(int64_t) + sizeof(void*) + 2);
  // unordered_multimap: one node (next, key, value) per entry, plus the bucket array.
  const size_t no_bytes = by_no_.size() * (3 * sizeof(void*) + 16) + by_no_.bucket_count() * sizeof(void*);
  return id_bytes + no_bytes;
}

void BQIndex::FileID(TBQItem* item) {
  TOPField id = item->FID();
  if (id.IsLoading() || id.IsNull()) return;
  const int64_t value = id.AsLargeInt();
  if (value == 0) return;
  by_id_.insert(value, item);
  item->FIdxID = value;
}

void BQIndex::UnfileID(TBQItem* item) {
  if (item->FIdxID == 0) return;
  const auto it = by_id_.find(item->FIdxID);
  if (it != by_id_.end() && it.value() == item) by_id_.erase(it);
  item->FIdxID = 0;
}

void BQIndex::FileNo(TBQItem* item) {
  TOPField no = item->FNo();
  if (no.IsLoading() || no.IsNull()) return;
  const uint64_t key = NoKey(item->Root(), TBQItem::NormalizeNo(no.AsString()));
  by_no_.emplace(key, item);
  item->FIdxNoKey = key;
}

void BQIndex::UnfileNo(TBQItem* item) {
  if (item->FIdxNoKey == 0) return;
  const auto range = by_no_.equal_range(item->FIdxNoKey);
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second == item) {
      by_no_.erase(it);
      break;
    }
  }
  item->FIdxNoKey = 0;
}

}  // namespace model::internal
