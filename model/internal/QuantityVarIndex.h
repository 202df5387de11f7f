// The named quantity lines of one BQ and calculation kind, so that a variable missing in its own
// position is found in the nearest earlier (or later) position without walking the item tree. An
// index answers exactly as the walk does: items in tree order, within an item the lines in order;
// whether a line matches (kind, value) is checked on every look-up, the names are indexed.
//
// Threading: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QHash>
#include <QString>

#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Types.Quantity.h"

class TBQQuantityLine;
class TBQQuantityLineList;
class TMathParser;

namespace model::internal {

class QuantityVarIndex {
 public:
  using Accept = std::function<bool(const TBQQuantityLine&)>;

  // Borrows the BQ root, which must outlive the index.
  QuantityVarIndex(TBQItem& bq_root, TBQItem::TCalcKind kind);
  ~QuantityVarIndex();
  QuantityVarIndex(const QuantityVarIndex&) = delete;
  QuantityVarIndex& operator=(const QuantityVarIndex&) = delete;

  [[nodiscard]] const TBQItem* Root() const { return &root_; }
  [[nodiscard]] TBQItem::TCalcKind Kind() const { return kind_; }
  // The next look-up rebuilds the index.
  void Invalidate() { dirty_ = true; }
  // The first line named `name` (ignoring case) that `accept` takes: among the quantity-able items
  // before `item` nearest first, each from its last line to its first (`forward` false); or among
  // the items after it, each from its first line to its last. nullptr when none; also when `item`
  // lies outside the BQ.
  [[nodiscard]] TBQQuantityLine* Find(const TBQItem& item, const QString& name, bool forward, const Accept& accept);
  // One parser for the calculators of the BQ while the index lives, lent to one at a time: nullptr
  // while it is lent (a calculator made while another one runs takes a parser of its own).
  [[nodiscard]] TMathParser* LendParser();
  void ReturnParser() { parser_lent_ = false; }

 private:
  struct Entry {
    int ordinal;  // position of the item in tree order
    TBQQuantityLine* line;
  };
  void Build();

  TBQItem& root_;
  const TBQItem::TCalcKind kind_;
  bool dirty_ = true;
  QHash<const TBQItem*, int> ordinal_;
  QHash<QString, std::vector<Entry>> by_name_;  // upper-cased name -> entries in tree and line order
  std::unique_ptr<TMathParser> parser_;
  bool parser_lent_ = false;
};

// The open index of that BQ and kind; nullptr when none is open.
[[nodiscard]] QuantityVarIndex* ActiveQuantityIndex(const TBQItem* bq_root, TBQItem::TCalcKind kind);
void RegisterQuantityIndex(QuantityVarIndex* index);
void UnregisterQuantityIndex(QuantityVarIndex* index);
// A line was added, removed, renamed or changed its kind: every open index rebuilds on next use.
void InvalidateQuantityIndexes();
// The quantity lines of that view of the item when both were made; nullptr otherwise.
[[nodiscard]] TBQQuantityLineList* QuantityLinesIfMade(TBQItem& item, TBQItem::TCalcKind kind);
// Frees the parsers that finished calculators keep for the next one (at shut-down).
void ReleaseQuantityParsers();

// The quantity rules of a BQ for a calculation kind: those of its properties (made when missing).
[[nodiscard]] TQuantityCompatibilityKinds QuantityRulesOf(TBQItem& bq_root, TBQItem::TCalcKind kind);

}  // namespace model::internal
