#include "model/internal/BQIndex.h"

#include <algorithm>
#include <vector>

#include "model/RUZU.DB.Project.BQ.QuantityLine.h"
#include "model/RUZU.DB.Project.BQ.h"

namespace model::internal {

void BQIndexDeleter::operator()(BQIndex* index) const { delete index; }

uint64_t BQIndex::NoKey(const TBQItem* root, QStringView normalised) {
  // The case-folded code points, mixed one by one (no folded copy of the text is made): numbers
  // that differ only in letter case share a key.
  uint64_t key = 0x9E3779B97F4A7C15ull;
  const qsizetype n = normalised.size();
  for (qsizetype i = 0; i < n; ++i) {
    char32_t c = normalised[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < n && normalised[i + 1].isLowSurrogate())
      c = QChar::surrogateToUcs4(static_cast<char16_t>(c), normalised[++i].unicode());
    key = (key ^ QChar::toCaseFolded(c)) * 0x100000001B3ull;
    key ^= key >> 29;
  }
  key ^= reinterpret_cast<uintptr_t>(root) * 0xFF51AFD7ED558CCDull;
  key ^= key >> 32;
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
    FileKind(node);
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
    UnfileKind(node);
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

void BQIndex::KindChanged(TBQItem* item) {
  UnfileKind(item);
  FileKind(item);
}

void BQIndex::ListingChanged(TBQItem* markup) {
  if (listings_.contains(markup)) stale_listings_.insert(markup);
}

void BQIndex::ReadStaleListings() {
  for (TBQItem* markup : std::as_const(stale_listings_)) {
    const auto listing = listings_.find(markup);
    if (listing == listings_.end()) continue;
    std::vector<int64_t>& ids = listing->ids;
    for (const int64_t id : ids) listed_by_.remove(id, markup);
    ids.clear();
    for (int kind = 0; kind < TBQItem::kCalcKindCount; ++kind) {
      TBQCalcData* view = markup->CalcDataIfMade(static_cast<TBQItem::TCalcKind>(kind));
      TBQQuantityLineList* lines = view ? view->QuantityLinesIfMade() : nullptr;
      if (!lines) continue;
      for (const TBQQuantityLineList::TMarkupRec& entry : lines->MarkupIDs()) {
        if (std::find(ids.begin(), ids.end(), entry.ID) != ids.end()) continue;
        ids.push_back(entry.ID);
        listed_by_.insert(entry.ID, markup);
      }
    }
  }
  stale_listings_.clear();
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
  // QMultiHash: one entry (key, chain) per key as above, one chain node (value, next) per item.
  const size_t no_bytes = static_cast<size_t>(by_no_.capacity()) * (sizeof(quint64) + sizeof(void*) + 2) +
                          static_cast<size_t>(by_no_.size()) * (2 * sizeof(void*) + 16);
  // The markup items and their listings: a few entries per markup item.
  const size_t markup_bytes = static_cast<size_t>(listings_.capacity()) * (2 * sizeof(void*) + sizeof(Listing) + 2) +
                              static_cast<size_t>(listed_by_.capacity()) * (sizeof(int64_t) + sizeof(void*) + 2) +
                              static_cast<size_t>(listed_by_.size()) * (3 * sizeof(void*) + 16);
  return id_bytes + no_bytes + markup_bytes;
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
  by_no_.insert(key, item);
  item->FIdxNoKey = key;
}

void BQIndex::UnfileNo(TBQItem* item) {
  if (item->FIdxNoKey == 0) return;
  by_no_.remove(item->FIdxNoKey, item);
  item->FIdxNoKey = 0;
}

void BQIndex::FileKind(TBQItem* item) {
  if (item->Kind() != ikMarkup || listings_.contains(item)) return;
  const TBQItem* parent = item->ParentItem();
  listings_.insert(item, Listing{parent, {}});
  if (parent) ++markup_children_[parent];
  stale_listings_.insert(item);  // lines it brings along are read at the next look-up
}

void BQIndex::UnfileKind(TBQItem* item) {
  const auto it = listings_.find(item);
  if (it == listings_.end()) return;
  for (const int64_t id : it->ids) listed_by_.remove(id, item);
  if (it->parent) {
    const auto count = markup_children_.find(it->parent);
    if (count != markup_children_.end() && --*count <= 0) markup_children_.erase(count);
  }
  listings_.erase(it);
  stale_listings_.remove(item);
}

}  // namespace model::internal
