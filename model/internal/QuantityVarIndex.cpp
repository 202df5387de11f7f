/*
 * Looks up named quantity lines of one BQ through a hash instead of a tree walk. Build numbers the
 * items in tree order and files their lines under upper-cased names; Find rebuilds first if the
 * index was invalidated, then searches by item number from the asking item. Open indexes stand in
 * a shared list, through which callers get the one for a root and kind, and through which a change
 * marks them all for rebuilding.
 */
#include "model/internal/QuantityVarIndex.h"

#include <algorithm>

#include "formula/MParse.h"
#include "model/RUZU.DB.Project.BQ.QuantityLine.h"
#include "model/RUZU.DB.Project.h"

namespace model::internal {

namespace {

std::vector<QuantityVarIndex*>& OpenIndexes() {
  static std::vector<QuantityVarIndex*> indexes;  // a handful at most; main thread only
  return indexes;
}

}  // namespace

TQuantityCompatibilityKinds QuantityRulesOf(TBQItem& bq_root, TBQItem::TCalcKind kind) {
  TBQOptBQData* data = bq_root.BQData();
  return data ? data->Props()->GetQuantityCompatibilityKinds(kind) : QuantityCompatibilityKindsOf(qcFree);
}

TBQQuantityLineList* QuantityLinesIfMade(TBQItem& item, TBQItem::TCalcKind kind) {
  TBQCalcData* data = item.CalcDataIfMade(kind);
  return data ? data->QuantityLinesIfMade() : nullptr;
}

QuantityVarIndex::QuantityVarIndex(TBQItem& bq_root, TBQItem::TCalcKind kind) : root_(bq_root), kind_(kind) {}

QuantityVarIndex::~QuantityVarIndex() = default;

void QuantityVarIndex::Build() {
  ordinal_.clear();
  by_name_.clear();
  int ordinal = 0;
  for (TBQItem* item = &root_; item; item = static_cast<TBQItem*>(item->Next())) {
    // Next can run on into the following BQ, so the walk ends at the first other BQ item.
    if (item != &root_ && item->IsBQ()) break;
    // Items without lines are numbered too, since a search may start from any of them.
    ordinal_.insert(item, ordinal);
    if (item->IsQuantityAble()) {
      if (TBQQuantityLineList* lines = QuantityLinesIfMade(*item, kind_)) {
        for (TBQQuantityLine* line = lines->FirstChild(); line; line = line->NextSibling()) {
          const QString name = line->FVarName().AsString();
          // Numbers rise along the walk, so each name's entries come out sorted, as the binary
          // searches in Find require.
          if (!name.isEmpty()) by_name_[name.toUpper()].push_back({ordinal, line});
        }
      }
    }
    ++ordinal;
  }
  dirty_ = false;
}

TBQQuantityLine* QuantityVarIndex::Find(const TBQItem& item, const QString& name, bool forward, const Accept& accept) {
  // Entries hold plain line pointers, so the index must be invalidated when a line goes away,
  // before the next search.
  if (dirty_) Build();
  const auto position = ordinal_.constFind(&item);
  if (position == ordinal_.constEnd()) return nullptr;
  const auto named = by_name_.constFind(name.toUpper());
  if (named == by_name_.constEnd()) return nullptr;
  const std::vector<Entry>& entries = *named;
  const int own = *position;
  if (forward) {
    // The item's own lines are skipped both ways: with entries at 2, 5, 5, 9 and `own` 5, forward
    // starts at 9 and backward at 2.
    auto it = std::upper_bound(entries.begin(), entries.end(), own,
                               [](int value, const Entry& entry) { return value < entry.ordinal; });
    for (; it != entries.end(); ++it) {
      if (accept(*it->line)) return it->line;
    }
  } else {
    auto it = std::lower_bound(entries.begin(), entries.end(), own,
                               [](const Entry& entry, int value) { return entry.ordinal < value; });
    while (it != entries.begin()) {
      --it;
      if (accept(*it->line)) return it->line;
    }
  }
  return nullptr;
}

TMathParser* QuantityVarIndex::LendParser() {
  if (parser_lent_) return nullptr;
  if (!parser_) parser_ = TProject::CreateParser();
  parser_lent_ = true;
  return parser_.get();
}

QuantityVarIndex* ActiveQuantityIndex(const TBQItem* bq_root, TBQItem::TCalcKind kind) {
  for (QuantityVarIndex* index : OpenIndexes()) {
    if (index->Root() == bq_root && index->Kind() == kind) return index;
  }
  return nullptr;
}

// The list does not own the index, and the destructor does not unregister it: call
// UnregisterQuantityIndex before it is destroyed.
void RegisterQuantityIndex(QuantityVarIndex* index) { OpenIndexes().push_back(index); }

void UnregisterQuantityIndex(QuantityVarIndex* index) { std::erase(OpenIndexes(), index); }

void InvalidateQuantityIndexes() {
  for (QuantityVarIndex* index : OpenIndexes()) index->Invalidate();
}

}  // namespace model::internal
