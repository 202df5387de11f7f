/*
 * Computes the values of quantity lines from their formulas and, from their rounded sum, the
 * quantity of the position. Edits, posts and deletions lead to Calc, which makes one
 * TQuantityCalculator for the list, evaluates the lines that need it, stores their values and
 * passes the sum to SetQuantity. The calculator answers names its parser lacks from project
 * variables, then the own list, then other positions, as far as the rules of the BQ allow. Storing
 * a value posts the line, which leads back to Calc, so a bracket on the list stays open during a
 * run. QuantityRecalcScope registers an index that calculators find by BQ root and calculation
 * kind.
 */
#include "model/RUZU.DB.Project.BQ.QuantityCalc.h"

#include <cmath>
#include <vector>

#include "foundation/Utils.MathFct.h"
#include "model/RUZU.DB.Project.BQ.CGRef.h"
#include "model/RUZU.DB.Project.h"
#include "model/internal/BQIndex.h"
#include "model/internal/QuantityVarIndex.h"

namespace {

using model::internal::QuantityLinesIfMade;
using TCalcOpts = TBQQuantityLine::TCalcOpts;

// Flags of a found variable: where it came from.
constexpr int32_t kFlagOtherPosBefore = 2;
constexpr int32_t kFlagOtherPosAfter = 3;
constexpr int32_t kFlagOwnListAbove = 4;
constexpr int32_t kFlagOwnListBelow = 5;

QString RightTrimmed(const QString& text) {
  qsizetype end = text.size();
  while (end > 0 && text[end - 1].isSpace()) --end;
  return text.left(end);
}

// Two nulls are equal, but null and 0 are not, so going from one to the other counts as a change.
// The exact comparison lets StoreValue and SetQuantity skip the edit and post when a recalculation
// yields the same number.
bool SameValue(const TDouble& value, const TOPField& stored) {
  if (value.IsNull() || stored.IsNull()) return value.IsNull() == stored.IsNull();
  return value.Value() == stored.AsFloat();
}

// A value the sums take: rounded half up to the places given; null counts as nothing.
double RoundedHalfUp(const TOPField& value, const TDecs& decs) {
  return static_cast<double>(RoundToDecs(decs.Max, value.AsFloat()));
}

// Keeps a calculation bracket of the list open for a scope; closing it recalculates nothing.
class CalcBracket {
 public:
  explicit CalcBracket(TBQQuantityLineList& list) : list_(list) { list_.CalcBegin(); }
  ~CalcBracket() { list_.CalcEnd(false); }
  CalcBracket(const CalcBracket&) = delete;
  CalcBracket& operator=(const CalcBracket&) = delete;

 private:
  TBQQuantityLineList& list_;
};

TBQItem* BQRootOf(TBQItem* item) { return item ? item->BQ() : nullptr; }

// Parsers of finished calculators, ready for the next one. Making a parser registers every built-in
// function (about 90 us, two hundred times an evaluation); a parser handed back is reset to the
// state of a new one: no variables, no handlers.
std::vector<std::unique_ptr<TMathParser>>& ParserPool() {
  static std::vector<std::unique_ptr<TMathParser>> pool;  // main thread only
  return pool;
}

std::unique_ptr<TMathParser> AcquireParser() {
  std::vector<std::unique_ptr<TMathParser>>& pool = ParserPool();
  if (pool.empty()) return TProject::CreateParser();
  std::unique_ptr<TMathParser> parser = std::move(pool.back());
  pool.pop_back();
  return parser;
}

void ReleaseParser(std::unique_ptr<TMathParser> parser) {
  constexpr size_t kMaxPooled = 4;
  // With four parsers idle, the one handed in is freed at the end of this call. Parsers in use do
  // not count, as they have left the pool.
  if (!parser || ParserPool().size() >= kMaxPooled) return;
  // Variables or handlers left behind would answer names for the next calculator, which expects a
  // parser without any.
  parser->ClearVars(0);
  parser->SetOnVarSearch({});
  parser->SetOnCallFunc({});
  ParserPool().push_back(std::move(parser));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// TQuantityCalculator

TBQQuantityLine::TQuantityCalculator::TQuantityCalculator(TBQQuantityLine* line, TBQQuantityLineList* list)
    : QL(line),
      QLs(list   ? list
          : line ? line->Parent()
                 : nullptr) {
  if (QLs) CalcKind = QLs->CalcKind();
  TBQItem* root = BQRootOf(QLs ? QLs->Item() : nullptr);
  // Without a BQ root the rules stay empty: no factor, no rounding of variables, and look-ups
  // reach only the lines above in the same list.
  if (root) QCKs = model::internal::QuantityRulesOf(*root, CalcKind);
  model::internal::QuantityVarIndex* index = model::internal::ActiveQuantityIndex(root, CalcKind);
  if (TMathParser* shared = index ? index->LendParser() : nullptr) {
    // SetParser gives back whatever the calculator holds at that moment, so lent_from_ may be set
    // only after it; set earlier, the loan would be returned at once and the pointer cleared. The
    // same order holds for owned_parser_ in the other branch.
    SetParser(shared);
    lent_from_ = index;
  } else {
    std::unique_ptr<TMathParser> parser = AcquireParser();
    SetParser(parser.get());
    owned_parser_ = std::move(parser);
    ParserAllocated = true;
  }
  InitProjVars = true;
}

TBQQuantityLine::TQuantityCalculator::~TQuantityCalculator() { SetParser(nullptr); }

void TBQQuantityLine::TQuantityCalculator::SetParser(TMathParser* parser) {
  hook_.reset();  // the handler before goes back while the parser still lives
  ReleaseParser(std::move(owned_parser_));
  if (lent_from_) {
    // The index outlives every calculator made inside its scope.
    lent_from_->ReturnParser();
    lent_from_ = nullptr;
  }
  ParserAllocated = false;
  Parser = parser;
  if (parser) {
    // The lambda captures this, so the hook must not outlive the calculator; the destructor drops
    // it by way of SetParser(nullptr).
    hook_ = std::make_unique<VarSearchHook>(*parser, [this](TCustomMathParser* sender, const QString& name,
                                                            TPVarRec& rec) { return DoVarSearch(sender, name, rec); });
  }
}

bool TBQQuantityLine::TQuantityCalculator::Matches(const TBQQuantityLine& line, const QString& name, TPVarRec& rec,
                                                   int32_t flag) const {
  switch (line.Kind()) {
    case qlkNormal:
    case qlkVar:
    case qlkSubTotal:
    case qlkPosTotal:
      break;
    default:
      return false;
  }
  // A line with a null value does not define its name, so the search goes on to the next line of
  // the same name farther away. The name is compared without regard to case.
  if (line.FValue_().IsNull() || line.FVarName().AsString().compare(name, Qt::CaseInsensitive) != 0) return false;
  rec.Value = QCKs.Contains(qckmRoundVar) ? line.FValue_().AsRoundedFloat() : line.FValue_().AsFloat();
  rec.Flag = flag;
  return true;
}

bool TBQQuantityLine::TQuantityCalculator::SearchOwnList(const QString& name, TPVarRec& rec) {
  // The search walks the siblings of QL, so it makes sense only when QL lies in the list this
  // calculator works for.
  if (!QL || QL->Parent() != QLs) return false;
  for (TBQQuantityLine* line = QL->PrevSibling(); line; line = line->PrevSibling()) {
    if (Matches(*line, name, rec, kFlagOwnListAbove)) return true;
  }
  if (!QCKs.Contains(qckSearchVarForward)) return false;
  for (TBQQuantityLine* line = QL->NextSibling(); line; line = line->NextSibling()) {
    if (Matches(*line, name, rec, kFlagOwnListBelow)) return true;
  }
  return false;
}

bool TBQQuantityLine::TQuantityCalculator::SearchOtherPositions(const QString& name, TPVarRec& rec) {
  TBQItem* item = QLs ? QLs->Item() : nullptr;
  if (!item) return false;
  const bool forward = QCKs.Contains(qckSearchVarForward);
  // When an index is registered for this BQ and kind, its answer is final, even a miss; the walk
  // further down runs only without one. Candidates still pass through Matches, so both ways apply
  // the same rules on kind, null and rounding.
  if (model::internal::QuantityVarIndex* index = model::internal::ActiveQuantityIndex(BQRootOf(item), CalcKind)) {
    TPVarRec found;
    const auto accept = [&](int32_t flag) {
      return [&, flag](const TBQQuantityLine& line) { return Matches(line, name, found, flag); };
    };
    if (index->Find(*item, name, false, accept(kFlagOtherPosBefore)) ||
        (forward && index->Find(*item, name, true, accept(kFlagOtherPosAfter)))) {
      rec = found;
      return true;
    }
    return false;
  }
  // The walk the index stands for: earlier items nearest first, each from its last line.
  for (TBQItem* other = static_cast<TBQItem*>(item->Previous()); other && !other->IsBQ();
       other = static_cast<TBQItem*>(other->Previous())) {
    if (!other->IsQuantityAble()) continue;
    TBQQuantityLineList* lines = QuantityLinesIfMade(*other, CalcKind);
    for (TBQQuantityLine* line = lines ? lines->LastChild() : nullptr; line; line = line->PrevSibling()) {
      if (Matches(*line, name, rec, kFlagOtherPosBefore)) return true;
    }
  }
  if (!forward) return false;
  for (TBQItem* other = static_cast<TBQItem*>(item->Next()); other && !other->IsBQ();
       other = static_cast<TBQItem*>(other->Next())) {
    if (!other->IsQuantityAble()) continue;
    TBQQuantityLineList* lines = QuantityLinesIfMade(*other, CalcKind);
    // Going forward the order turns round: the first line of a later item is its nearest one.
    for (TBQQuantityLine* line = lines ? lines->FirstChild() : nullptr; line; line = line->NextSibling()) {
      if (Matches(*line, name, rec, kFlagOtherPosAfter)) return true;
    }
  }
  return false;
}

bool TBQQuantityLine::TQuantityCalculator::DoVarSearch(TCustomMathParser* parser, const QString& name, TPVarRec& rec) {
  // The handler installed before was asked first (VarSearchHook).
  if (OnVarSearch && OnVarSearch(parser, name, rec)) return true;
  // Set while FindVarEx runs below. A name the parser still lacks brings it back to this handler,
  // and that inner call must end here, because the outer call goes on to search the lines itself.
  if (in_project_lookup_) return false;
  // Project variables are loaded only once a name with a dot turns up, and at most once per
  // calculator, as the flag is set before the load is tried. A dotted name that is not found then
  // goes on to the lines like any other name.
  if (InitProjVars && !ProjVarsInitialized && name.contains(u'.')) {
    ProjVarsInitialized = true;
    TProject* project = QLs ? QLs->Project() : nullptr;
    if (project && Parser) {
      project->InitParserProjVars(*Parser);
      Extended value = 0;
      int32_t flag = 0;
      in_project_lookup_ = true;
      const bool found = Parser->FindVarEx(name, value, flag);
      in_project_lookup_ = false;
      if (found) {
        rec.Value = value;
        rec.Flag = flag;
        return true;
      }
    }
  }
  if (SearchOwnList(name, rec)) return true;
  if (!QCKs.Contains(qckSearchVarInOtherPos)) return false;
  return SearchOtherPositions(name, rec);
}

namespace model::internal {
// Frees the idle parsers only; one in use comes back to the pool when its calculator ends.
void ReleaseQuantityParsers() { ParserPool().clear(); }
}  // namespace model::internal

// ---------------------------------------------------------------------------------------------------
// QuantityRecalcScope

QuantityRecalcScope::QuantityRecalcScope(TBQItem& bq_root, TBQItem::TCalcKind kind) : root_(bq_root), kind_(kind) {
  // Inside an outer scope for the same BQ and kind index_ stays null, so the destructor
  // unregisters only what this scope registered itself.
  if (model::internal::ActiveQuantityIndex(&root_, kind_)) return;
  index_ = std::make_unique<model::internal::QuantityVarIndex>(bq_root, kind);
  model::internal::RegisterQuantityIndex(index_.get());
}

QuantityRecalcScope::~QuantityRecalcScope() {
  if (index_) model::internal::UnregisterQuantityIndex(index_.get());
}

void QuantityRecalcScope::RecalcAll() {
  // Tree order matters: variables of earlier positions have their new values before later
  // positions read them. The walk starts with the root itself and ends before the next item that
  // is a BQ.
  for (TBQItem* item = &root_; item; item = static_cast<TBQItem*>(item->Next())) {
    if (item != &root_ && item->IsBQ()) break;
    if (!item->IsQuantityAble()) continue;
    if (TBQQuantityLineList* lines = QuantityLinesIfMade(*item, kind_))
      lines->ReCalc(TCalcOpts{TBQQuantityLine::coRecalc});
  }
}

// ---------------------------------------------------------------------------------------------------
// TBQQuantityLine: evaluation

TDouble TBQQuantityLine::EvaluateLine(TQuantityCalculator& calc, TCalcOpts opts, const TCalcStateEvent& on_state) {
  // The result is null for a kind that holds no value of its own, for an empty formula and for an
  // invalid number. Storing is left to EvaluateAndStore.
  switch (Kind()) {
    case qlkNormal:
    case qlkVar:
    case qlkDeleted:
      break;
    case qlkSubTotal:
    case qlkPosTotal: {
      const TDecs decs = QuantityDecs();
      TDouble sum;
      for (TBQQuantityLine* line = PrevSibling(); line; line = line->PrevSibling()) {
        if (Kind() == qlkSubTotal && line->Kind() == qlkSubTotal) break;
        if (line->Kind() != qlkNormal || line->FValue_().IsNull()) continue;
        sum.Add(RoundedHalfUp(line->FValue_(), decs));
      }
      return sum;
    }
    default:
      return {};
  }
  // The formula with the continuation lines directly above it, nearest last.
  QString expression = RightTrimmed(Formula());
  // Only the line that closes a formula evaluates it; the qlkLF lines above have no value. A qlkLF
  // line "2 *" followed by a normal line "3" is parsed as one text with a line break between the
  // parts.
  for (TBQQuantityLine* line = PrevSibling(); line && line->Kind() == qlkLF; line = line->PrevSibling()) {
    expression = RightTrimmed(line->Formula()) + QStringLiteral("\r\n") + expression;
  }
  if (expression.isEmpty()) return {};
  try {
    // The variable look-up starts from calc.QL, so it must point to this line before the parser
    // sees the expression.
    calc.QL = this;
    if (on_state) on_state(calc, csBeginExpression);
    calc.Parser->SetExpression(expression);
    if (on_state) on_state(calc, csEndExpression);
    Extended value = calc.Parser->Value();
    if (!IsValidFloat(value)) return {};
    if (calc.QCKs.Contains(qckFactor) && !FFactor().IsNull()) {
      // Rounding first changes the product: with two decimals and a factor of 10, 1.236 becomes
      // 1.24 and then 12.4 instead of 12.36.
      if (calc.QCKs.Contains(qckmRoundBeforeFactor)) {
        value = RoundToDecs((Kind() == qlkNormal ? QuantityDecs() : VarDecs()).Max, value);
      }
      value *= FFactor().AsRoundedFloat();
      // Two valid numbers can still overflow when multiplied, hence the second test.
      if (!IsValidFloat(value)) return {};
    }
    return static_cast<double>(value);
  } catch (const Exception&) {
    // Only a check wants the error itself; in other runs a formula that fails just gives null, so
    // the remaining lines are still calculated.
    if (opts.Contains(coCheck)) throw;
    return {};
  }
}

void TBQQuantityLine::StoreValue(const TDouble& value, TCalcOpts opts) {
  if (opts.Contains(coReadOnly) || SameValue(value, FValue_())) return;
  // A line already being edited gets the value but is not posted here; that stays with whoever
  // edits it. The state must be read before Edit and the assignment below, since both can change
  // it.
  const bool post = !opts.Contains(coPreview) && !IsModified();
  if (post && !IsNew()) Edit();
  if (value.IsNull()) {
    FValue_().Clear();
  } else {
    FValue_().SetAsFloat(value.Value());
  }
  if (post) Post();
}

void TBQQuantityLine::EvaluateAndStore(TQuantityCalculator& calc, TCalcOpts opts, const TCalcStateEvent& on_state,
                                       TDouble* sum) {
  TDouble value;
  try {
    value = EvaluateLine(calc, opts, on_state);
  } catch (...) {
    // A failed line must not keep its former value, which other lines could go on reading as a
    // variable. Under coReadOnly StoreValue writes nothing, so CheckSyntax passes on the error and
    // leaves the line as it was.
    StoreValue(TDouble(), opts);
    throw;
  }
  StoreValue(value, opts);
  AddToSum(opts, sum);
}

void TBQQuantityLine::AddToSum(TCalcOpts opts, TDouble* sum) {
  if (!sum || opts.Contains(coReadOnly) || opts.Contains(coPreview) || Kind() != qlkNormal) return;
  // Each line is rounded before it is added: with two decimals, 0.125 twice gives 0.13 + 0.13 =
  // 0.26 and not 0.25. A normal line without a value adds 0, so the sum is null only when the list
  // has no normal line at all.
  sum->Add(FValue_().IsNull() ? 0.0 : RoundedHalfUp(FValue_(), QuantityDecs()));
}

void TBQQuantityLine::Calc(TCalcOpts opts, const TCalcStateEvent& on_state) {
  TBQQuantityLineList* list = Parent();
  // Posting a line during the run below leads through DoAfterPost back to this method; the open
  // bracket makes that call end here.
  if (!list || !list->IsCalcEnabled()) return;
  CalcBracket bracket(*list);
  if (!Project()) return;
  TQuantityCalculator calc(this, list);
  // A preview or a check concerns this line alone: it returns before the loop and leaves the
  // quantity of the position untouched.
  if (opts.Contains(coPreview)) opts.Exclude(coRecalc);
  if (opts.Contains(coPreview) || opts.Contains(coCheck)) {
    EvaluateAndStore(calc, opts, on_state, nullptr);
    return;
  }
  const bool recalc = opts.Contains(coRecalc);
  // A second pass lets lines use variables that lines further down define.
  const int passes = recalc && calc.QCKs.Contains(qckSearchVarForward) ? 2 : 1;
  TDouble sum;
  for (int pass = 0; pass < passes; ++pass) {
    sum.Clear();
    for (TBQQuantityLine* line = list->FirstChild(); line; line = line->NextSibling()) {
      // Without coRecalc this line is evaluated only if it is new or modified, and the other lines
      // add the values they have stored.
      if (recalc || (line == this && (IsNew() || IsModified()))) {
        line->EvaluateAndStore(calc, opts, on_state, &sum);
      } else {
        line->AddToSum(opts, &sum);
      }
    }
  }
  list->SetQuantity(sum);
}

void TBQQuantityLine::CheckSyntax() { Calc(TCalcOpts{coReadOnly, coCheck}); }

// ---------------------------------------------------------------------------------------------------
// TBQQuantityLine: reactions, decimals, kinds and the formula over several lines

void TBQQuantityLine::FieldChanged(TOPField* field) {
  TBQQuantityLineBase::FieldChanged(field);
  if (!field) return;
  // The name and kind decide whether a line can answer a look-up, so the indexes must be rebuilt.
  // A changed value needs no rebuild, because Matches reads it at the time of the look-up.
  if (*field == FVarName() || *field == FKind()) {
    model::internal::InvalidateQuantityIndexes();
    NoteListingChanged();
  }
  if (*field == FFormula() || *field == FFormulaShort() || *field == FFormulaLong() || *field == FKind() ||
      *field == FVarName() || *field == FFactor()) {
    try {
      // Shows the new value while the line is still being edited; coPreview keeps StoreValue from
      // posting it.
      Calc(TCalcOpts{coPreview});
    } catch (const Exception&) {
      // A preview never stops an edit; the line keeps a null value.
    }
  }
}

void TBQQuantityLine::NoteListingChanged() {
  // A line freed with its markup item leaves the index with the item; one freed otherwise leaves an ID
  // filed that costs a needless recalculation at most, so only changes and deletions are told.
  TBQItem* item = Item();
  if (!item || item->Kind() != ikMarkup) return;
  if (TBQItemList* list = item->RootList()) list->Index().ListingChanged(item);
}

void TBQQuantityLine::DoAfterPost(bool new_or_modified) {
  TBQQuantityLineBase::DoAfterPost(new_or_modified);
  if (!new_or_modified) return;
  try {
    // Other lines may use this line's variable, so the whole list is recalculated and not just the
    // line posted.
    Calc(TCalcOpts{coRecalc});
  } catch (const Exception&) {
    // Posting succeeded; a recalculation that fails leaves its lines null.
  }
}

void TBQQuantityLine::DoDelete(const TOPDeleteEvent& on_delete) {
  // The list is taken before the deletion, since the line cannot be relied on to lead to it
  // afterwards; after the base call only this pointer is used. NoteListingChanged also has to run
  // first, as it finds the item through the line's parents.
  TBQQuantityLineList* list = Parent();
  model::internal::InvalidateQuantityIndexes();
  NoteListingChanged();
  TBQQuantityLineBase::DoDelete(on_delete);
  if (!list) return;
  try {
    list->ReCalc(TCalcOpts{coRecalc});
  } catch (const Exception&) {
    // The line is gone; a failing recalculation leaves the others null.
  }
}

TDecs TBQQuantityLine::QuantityDecs() const {
  TBQCalcData* data = CalcData();
  // A line outside a position has no settings to ask and takes the default decimals of quantities.
  return data ? data->QuantityDecs() : TProject::GetDecsDef_(TProject::dkQuantity);
}

TDecs TBQQuantityLine::VarDecs() const {
  return TProject::GetDecs_(Project(), TProject::dkQuantityLineVar, static_cast<int8_t>(FCalcKind().AsInteger()),
                            QString());
}

TDecs TBQQuantityLine::FactorDecs() const {
  return TProject::GetDecs_(Project(), TProject::dkQuantityFactor, static_cast<int8_t>(FCalcKind().AsInteger()),
                            QString());
}

bool TBQQuantityLine::GetFieldDecs(const TOPField& field, TOPDecs& decs) {
  if (field == FValue_()) {
    // A variable can have more or fewer decimals than a quantity, so the same field is treated
    // differently by kind.
    decs = Kind() == qlkVar ? VarDecs() : QuantityDecs();
    return true;
  }
  if (field == FFactor()) {
    decs = FactorDecs();
    return true;
  }
  return TBQQuantityLineBase::GetFieldDecs(field, decs);
}

QString TBQQuantityLine::KindStr() const { return quantity_line_kinds::KindStrFromKind(Kind()); }

void TBQQuantityLine::SetKindStr(const QString& text) { SetKind(quantity_line_kinds::KindFromLongStr(text)); }

TBQCalcData* TBQQuantityLine::CalcData() const {
  const TBQQuantityLineList* list = Parent();
  return list ? list->Parent() : nullptr;
}

TBQItem* TBQQuantityLine::Item() const {
  TBQCalcData* data = CalcData();
  return data ? data->Item() : nullptr;
}

TProject* TBQQuantityLine::Project() const { return static_cast<TProject*>(GetSpecialParent(TProject::ClassType())); }

TQuantityCompatibilityKinds TBQQuantityLine::QuantityCompatibilityKinds() const {
  const TBQQuantityLineList* list = Parent();
  TBQItem* root = BQRootOf(Item());
  if (!list || !CalcData() || !root) return TQuantityCompatibilityKinds{qckFactor};
  return model::internal::QuantityRulesOf(*root, list->CalcKind());
}

TMathParser& TBQQuantityLine::InitializedParser() const {
  TProject* project = Project();
  assert(project);  // requires a line under a project
  return project->Parser();
}

TQuantityAddress TBQQuantityLine::Address() const { return TQuantityAddress(FVarName().AsString()); }

QString TBQQuantityLine::FullFormula() const {
  QString formula = Formula();
  // Joins the lines as EvaluateLine does, but keeps trailing spaces, so the text is the one
  // entered.
  for (TBQQuantityLine* line = PrevSibling(); line && line->Kind() == qlkLF; line = line->PrevSibling()) {
    formula = line->Formula() + QStringLiteral("\r\n") + formula;
  }
  return formula;
}

TQuantityExpr TBQQuantityLine::CurrExpr() const {
  TQuantityExpr expr;
  const TBQQuantityLine* end = this;
  while (end && end->Kind() == qlkLF) end = end->NextSibling();
  // From any line of a formula the search first goes down to the line that closes it. If that line
  // is missing or is of another kind, such as a subtotal, the expression stays empty.
  if (!end || (end->Kind() != qlkNormal && end->Kind() != qlkVar)) return expr;
  // Collected from the closing line upwards; AddFirst brings the parts back into reading order,
  // each with the ID and index of its line.
  for (const TBQQuantityLine* line = end; line; line = line->PrevSibling()) {
    if (line != end && line->Kind() != qlkLF) break;
    expr.AddFirst({line->Formula(), line->FID().AsLargeInt(), line->Index()});
  }
  return expr;
}

TQuantityLineKind TBQQuantityLine::LastKind() const {
  // The line that closes a formula gives its qlkLF lines their kind; qlkLF as the result means
  // that no closing line follows.
  for (const TBQQuantityLine* line = this; line; line = line->NextSibling()) {
    if (line->Kind() != qlkLF) return line->Kind();
  }
  return qlkLF;
}

TBQQuantityLine::TLineFactorKinds TBQQuantityLine::LineFactorKinds() const {
  const auto has_factor = [](const TBQQuantityLine& line) {
    const TQuantityLineKind kind = line.Kind();
    if (kind != qlkNormal && kind != qlkVar && kind != qlkDeleted) return false;
    return !line.FFactor().IsNull() && line.FFactor().AsRoundedFloat() != 1.0;
  };
  const TBQQuantityLine* above = PrevSibling();
  const bool above_continues = above && above->Kind() == qlkLF;
  // The factor stands on the closing line but applies to the whole formula. Two qlkLF lines above
  // a normal line with factor 2 give begin, middle and end; a single line with a factor is begin
  // and end at once. A factor of 1 counts as none.
  if (has_factor(*this)) return above_continues ? TLineFactorKinds{lfkEnd} : TLineFactorKinds{lfkBegin, lfkEnd};
  if (Kind() == qlkLF) {
    const TBQQuantityLine* end = this;
    while (end && end->Kind() == qlkLF) end = end->NextSibling();
    if (end && has_factor(*end)) return above_continues ? TLineFactorKinds{lfkMiddle} : TLineFactorKinds{lfkBegin};
  }
  return {};
}

void TBQQuantityLine::EnumLines(const TEnumLineEvent& callback, TQuantityEnumKind kind) {
  TBQQuantityLineList* list = Parent();
  if (!list || !callback) return;
  if (kind == qekAll) {
    for (TBQQuantityLine* line = list->FirstChild(); line;) {
      // Fetched before the callback, so that the callback may remove the line it is given.
      TBQQuantityLine* next = line->NextSibling();
      if (!callback(*line)) return;
      line = next;
    }
    return;
  }
  TBQQuantityLine* start = this;
  if (kind == qekCurrExpr) {
    const TQuantityLineKind own = Kind();
    // A subtotal or other line belongs to no formula, so nothing is reported. Other enumeration
    // kinds skip this step and start at this line, not at the beginning of the formula.
    if (own != qlkNormal && own != qlkVar && own != qlkLF) return;
    while (start->PrevSibling() && start->PrevSibling()->Kind() == qlkLF) start = start->PrevSibling();
  }
  for (TBQQuantityLine* line = start; line;) {
    TBQQuantityLine* next = line->NextSibling();
    const TQuantityLineKind line_kind = line->Kind();
    if (line_kind != qlkLF && line_kind != qlkNormal && line_kind != qlkVar) return;
    if (!callback(*line)) return;
    if (line_kind != qlkLF) return;  // the line that closes the formula
    line = next;
  }
}

TBQItem* TBQQuantityLine::MarkupedItem() const {
  TBQItem* item = Item();
  const std::optional<int64_t> id = MarkupLinkID();
  if (!item || !item->IsMarkupPos() || !id) return nullptr;
  for (TBQItem* other = static_cast<TBQItem*>(item->Previous()); other;
       other = static_cast<TBQItem*>(other->Previous())) {
    // The ID is compared before the test for the BQ, so the BQ item itself can still be the match.
    // An item with the right ID that cannot take a markup ends the search without a result.
    if (!other->FID().IsNull() && other->FID().AsLargeInt() == *id) return other->IsMarkupAble() ? other : nullptr;
    if (other->IsBQ()) break;
  }
  return nullptr;
}

TBQCGRef* TBQQuantityLine::GetCGRef(int64_t cg_id) const {
  TBQItem* item = Item();
  const TBQQuantityLineList* list = Parent();
  // References are matched by the ID of the line, so a line without an ID cannot have one.
  if (Kind() != qlkNormal || !item || !list || !item->IsCGAble() || !item->IsQuantityAble() || FID().IsNull()) {
    return nullptr;
  }
  TBQCGRefList* refs = item->GetCGs(list->CalcKind());
  for (TBQCGRef* ref = refs ? refs->FirstChild() : nullptr; ref; ref = ref->NextSibling()) {
    if (ref->Kind() == cgtQuantityLine && ref->FCGID().AsLargeInt() == cg_id &&
        ref->FQuantityID().AsLargeInt() == FID().AsLargeInt()) {
      return ref;
    }
  }
  return nullptr;
}

bool TBQQuantityLine::CreateQuantityLine(TOPContext* context, TOPPtr<TBQQuantityLine>& line, int64_t id) {
  TOPPtr<TBQQuantityLineList> list(TBQQuantityLineList::Create(nullptr, context));
  TOPPtr<TBQQuantityLine> example(TBQQuantityLine::Create(nullptr, nullptr));
  example->FID().SetAsLargeInt(id);
  // Loads by example: the only field set is the ID, so the list holds the matching line or stays
  // empty.
  list->Load(example.get(), foAnd);
  TBQQuantityLine* found = list->FirstChild();
  if (!found) return false;
  // The list is freed on return and would take its line along; detaching first lets the caller own
  // it. When nothing is found, the caller's pointer is not changed.
  found->Detach();
  line.reset(found);
  return true;
}

// ---------------------------------------------------------------------------------------------------
// TBQQuantityLineList: brackets and the quantity of the view

void TBQQuantityLineList::CalcEnd(bool recalc) {
  // Brackets nest, and only closing the outermost one can recalculate. The test keeps a surplus
  // CalcEnd from taking the counter below zero.
  if (FCalcUpdate > 0) --FCalcUpdate;
  if (FCalcUpdate == 0 && recalc) ReCalc(TBQQuantityLine::TCalcOpts{TBQQuantityLine::coRecalc});
}

void TBQQuantityLineList::ReCalc(TBQQuantityLine::TCalcOpts opts, const TBQQuantityLine::TCalcStateEvent& on_state) {
  if (!IsDeleting()) {
    if (TBQQuantityLine* first = FirstChild()) {
      // Any line can start the run, as Calc walks the whole list from its first line.
      first->Calc(opts, on_state);
      return;
    }
  }
  // A list that is being deleted as a whole holds a bracket: its quantity stays.
  if (!opts.Contains(TBQQuantityLine::coRecalc) || !IsCalcEnabled()) return;
  TBQCalcData* data = Parent();
  if (!data || data->IsDeleting() || data->FQuantity().IsNull()) return;
  TBQItem* item = data->Item();
  if (!item || !item->IsQuantityAble()) return;
  // Reached when there are no lines left to calculate from: the quantity they gave is cleared. One
  // that is already null was sorted out above, so no needless post happens.
  data->Edit();
  data->FQuantity().Clear();
  data->Post();
}

void TBQQuantityLineList::SetQuantity(const TDouble& sum) {
  TBQCalcData* data = Parent();
  if (!data) return;
  TBQItem* item = data->Item();
  if (item && !item->IsQuantityAble()) return;
  // Without this test every recalculation would post the position's data even if its quantity had
  // not changed.
  if (SameValue(sum, data->FQuantity())) return;
  data->Edit();
  if (sum.IsNull()) {
    data->FQuantity().Clear();
  } else {
    data->FQuantity().SetAsFloat(sum.Value());
  }
  data->Post();
}

// ---------------------------------------------------------------------------------------------------
// TBQQuantityLine: bill link, texts, life cycle

TBQQuantityLine::~TBQQuantityLine() { model::internal::InvalidateQuantityIndexes(); }

bool TBQQuantityLine::IsBilledLine() const {
  const TBQQuantityLineList* list = Parent();
  return list && list->Parent() && list->CalcKind() == TBQItem::ckBilled;
}

TBillRec TBQQuantityLine::BillLink() const {
  if (!IsBilledLine() || FBillLink().IsNull()) return {};
  return TBillRec::Create(FBillLink().AsInteger());
}

void TBQQuantityLine::SetBillLink(const TBillRec& bill) {
  // Lines of other calculation kinds ignore the call and keep the field as it is.
  if (!IsBilledLine()) return;
  if (bill.GetIsValid()) {
    FBillLink().SetAsInteger(bill.GetAsInteger());
  } else {
    FBillLink().Clear();
  }
}

void TBQQuantityLine::SetFieldText(TOPField& field, const QString& text) {
  if (field == FBillLink()) {
    // The text goes through TBillRec, so input that gives no valid bill clears the link instead of
    // being stored.
    TBillRec bill;
    bill.SetAsStr(text);
    SetBillLink(bill);
    return;
  }
  TBQQuantityLineBase::SetFieldText(field, text);
}

void TBQQuantityLine::GetFieldText(const TOPField& field, bool display, QString& text) {
  if (field == FBillLink()) {
    text = BillLink().GetAsStr();
    return;
  }
  TBQQuantityLineBase::GetFieldText(field, display, text);
}

TBQItem::TCalcKind TBQQuantityLineList::CalcKind() const {
  const TBQCalcData* data = Parent();
  // A list without a parent counts as an estimate, which also decides the rules a calculator picks
  // for it.
  return data ? data->Kind() : TBQItem::ckEstimate;
}

TBQItem* TBQQuantityLineList::Item() const {
  const TBQCalcData* data = Parent();
  return data ? data->Item() : nullptr;
}

TProject* TBQQuantityLineList::Project() const {
  return static_cast<TProject*>(GetSpecialParent(TProject::ClassType()));
}

void TBQQuantityLineList::DeleteWithChildren(const TOPDeleteEvent& on_delete) {
  CalcBegin();  // the list goes: nothing left to recalculate
  TBQQuantityLineListBase::DeleteWithChildren(on_delete);
}
