// Evaluation of quantity lines: the calculator that a line's formula is evaluated with (the formula
// parser plus the look-up of variables defined by other lines, in this position or, by the rules of
// REB 23.003 and GAEB 23.004, in other positions of the BQ), and the bulk scope that makes a
// recalculation of a whole BQ linear: inside it a variable missing in its own position is found
// through an index of the BQ's named lines instead of a walk over all earlier positions.
//
// Threading: main thread only.
#pragma once

#include <memory>

#include <QString>

#include "formula/MParse.h"
#include "model/RUZU.DB.Project.BQ.QuantityLine.h"
#include "model/RUZU.DB.Types.Quantity.h"

class TBQItem;

namespace model::internal {
class QuantityVarIndex;
}

// Evaluates lines of one list. Installs its look-up on the parser (the handler installed before it
// is asked first) and takes it off again when it is destroyed.
class TBQQuantityLine::TQuantityCalculator {
 public:
  // For the lines of `list` (nullptr: the line's list); owns a new parser of the project without
  // project variables; the rules come from the BQ the list's item lies in (none outside a BQ).
  explicit TQuantityCalculator(TBQQuantityLine* line, TBQQuantityLineList* list = nullptr);
  ~TQuantityCalculator();
  TQuantityCalculator(const TQuantityCalculator&) = delete;
  TQuantityCalculator& operator=(const TQuantityCalculator&) = delete;

  // Evaluates with `parser` (borrowed; it must outlive the calculator or the next SetParser). The
  // calculator no longer owns a parser; the former one gets its handler back.
  void SetParser(TMathParser* parser);
  // The parser's look-up of a name it does not know itself (see the line's variable rules).
  bool DoVarSearch(TCustomMathParser* parser, const QString& name, TPVarRec& rec);

  TBQQuantityLine* QL = nullptr;  // the line being evaluated; not owned
  TMathParser* Parser = nullptr;
  bool ParserAllocated = false;
  TBQItem::TCalcKind CalcKind = TBQItem::ckEstimate;
  TQuantityCompatibilityKinds QCKs;
  TBQQuantityLineList* QLs = nullptr;  // not owned
  bool ProjVarsInitialized = false;
  bool InitProjVars = true;
  // An extra look-up of the calculator's user, asked after the handler installed before.
  TVarSearchEvent OnVarSearch;

 private:
  // A line of this list matching `name`, searched from QL upwards (then downwards when `forward`).
  bool SearchOwnList(const QString& name, TPVarRec& rec);
  bool SearchOtherPositions(const QString& name, TPVarRec& rec);
  // The value a matching line gives a variable; false when `line` does not define `name`.
  bool Matches(const TBQQuantityLine& line, const QString& name, TPVarRec& rec, int32_t flag) const;

  std::unique_ptr<TMathParser> owned_parser_;
  model::internal::QuantityVarIndex* lent_from_ = nullptr;  // the scope's index whose parser is lent
  std::unique_ptr<VarSearchHook> hook_;
  bool in_project_lookup_ = false;
};

// A bulk recalculation of the quantity lines of one BQ and calculation kind. While it lives:
// variable look-ups in other positions of that BQ answer from an index of its named lines (built
// on first use, rebuilt after lines were added, removed or renamed), and every calculator of the
// BQ evaluates with one shared parser. Items must not be moved while it lives. A second scope for
// the same BQ and kind inside the first one adds nothing.
class QuantityRecalcScope {
 public:
  QuantityRecalcScope(TBQItem& bq_root, TBQItem::TCalcKind kind);
  ~QuantityRecalcScope();
  QuantityRecalcScope(const QuantityRecalcScope&) = delete;
  QuantityRecalcScope& operator=(const QuantityRecalcScope&) = delete;

  // Recalculates every quantity line of the BQ in tree order and sets each position's quantity.
  void RecalcAll();

 private:
  TBQItem& root_;
  const TBQItem::TCalcKind kind_;
  std::unique_ptr<model::internal::QuantityVarIndex> index_;  // nullptr when an outer scope has one
};
