/*
 * Evaluates the formula lines behind a view's unit price and keeps factors, totals and that price
 * in step. A field change previews the factor of its own line; a post or deletion starts a full
 * pass, in which Calc walks the list top to bottom, stores each changed factor, adds the rounded
 * totals and hands the sum to SetCalcUP. The lines share the list's FCalcUpdate counter: while it
 * is above zero, Calc returns at once, which stops the posts made by a pass from starting another.
 * Changes to several lines run in a provider transaction that rolls back unless committed.
 */
#include "model/RUZU.DB.Project.BQ.UPLine.h"

#include <exception>

#include "foundation/Exceptions.h"
#include "foundation/Utils.MathFct.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.h"
#include "model/internal/SplitValue.h"
#include "model/internal/UPNames.h"
#include "persistence/OP.Filter.h"

namespace {

const QString kCapNormal = QStringLiteral("Normal");
// UPPartCaption fills the %s, and KindFromKindStr splits the caption at it to recognise typed
// text, here into the head "EP " and an empty tail. A changed caption must keep exactly one %s.
const QString kCapUPPart = QStringLiteral("EP %s");
const QString kCapVariable = QStringLiteral("Variable");
// Component numbers run from 0 to 5 and stand for ukUP1 to ukUP6.
constexpr int kComponents = 6;

// The calculation kind of the view that owns the list; the estimate without one.
int8_t OwnerCalcKind(const TBQUPLineList* list) {
  const TBQCalcData* data = list ? list->Parent() : nullptr;
  return data ? static_cast<int8_t>(data->Kind()) : int8_t{0};
}

// "EP " and the name: the component caption with its placeholder filled.
QString UPPartCaption(const QString& name) {
  QString caption = kCapUPPart;
  return caption.replace(QStringLiteral("%s"), name);
}

// Runs a reaction whose failure must not reach the caller of a field change, post or deletion.
template <class F>
void Swallow(F&& reaction) {
  // Only exceptions derived from std::exception stop here; others still reach the caller.
  try {
    reaction();
  } catch (const std::exception&) {
    // The line keeps its stored factor; the next recalculation tries again.
  }
}

}  // namespace

// One calculation bracket of a list, closed without recalculating.
class TBQUPLine::QuietBracket {
 public:
  explicit QuietBracket(int32_t& counter) : counter_(counter) { ++counter_; }
  // Lowers the count directly instead of through CalcEnd, whose ReCalc would start Calc again at
  // the end of every Calc and so never finish.
  ~QuietBracket() { --counter_; }
  QuietBracket(const QuietBracket&) = delete;
  QuietBracket& operator=(const QuietBracket&) = delete;

 private:
  int32_t& counter_;
};

namespace {

// A provider transaction that rolls back unless committed.
class Transaction {
 public:
  // A null provider is accepted: start, commit and rollback then do nothing.
  explicit Transaction(TOPProvider* provider) : provider_(provider) {
    if (provider_) provider_->TransactionStart();
  }
  ~Transaction() {
    if (provider_ && !done_) provider_->TransactionRollback();
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit() {
    // done_ is set only after the commit returns, so a commit that throws still leads to the
    // rollback in the destructor.
    if (provider_) provider_->TransactionCommit();
    done_ = true;
  }

 private:
  TOPProvider* provider_;
  bool done_ = false;
};

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Calculator

TBQUPLine::TUPCalculator::TUPCalculator(TBQUPLine& line) : UL(&line) {}

TBQUPLine::TUPCalculator::~TUPCalculator() {
  // The installed handler captures this calculator, so the earlier handler goes back before the
  // members are destroyed. Without a parser nothing was replaced.
  if (FParser) FParser->SetOnVarSearch(OldVarSearch);
}

TMathParser& TBQUPLine::TUPCalculator::Parser() {
  if (!FParser) {
    FParser = TProject::CreateParser();
    OldVarSearch = FParser->OnVarSearch();
    FParser->SetOnVarSearch([this](TCustomMathParser* parser, const QString& name, TPVarRec& rec) {
      return DoVarSearch(parser, name, rec);
    });
  }
  return *FParser;
}

bool TBQUPLine::TUPCalculator::DoVarSearch(TCustomMathParser* parser, const QString& name, TPVarRec& rec) {
  (void)parser;
  if (!UL) return false;
  // Starts above the current line and walks upwards, so a line never sees its own factor or one
  // below it, and formulas cannot refer to each other in a circle. If two lines above use the same
  // name, the nearer one wins.
  for (TBQUPLine* line = UL->PrevSibling(); line; line = line->PrevSibling()) {
    // A line without a factor does not hide an earlier one of the same name: with A = 2, then A =
    // null, a formula below reads 2.
    if (line->FValue_().IsNull()) continue;
    if (line->FVarName().AsString().compare(name, Qt::CaseInsensitive) != 0) continue;
    rec.Value = line->FValue_().AsRoundedFloat();
    rec.Flag = 4;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------------
// TBQUPLine

TBQUPLine::TUPLineKind TBQUPLine::Kind() const {
  const TOPField kind = FKind();
  return kind.IsNull() ? ulkUnknown : KindFromInt(kind.AsInteger());
}

void TBQUPLine::SetKind(TUPLineKind kind) {
  // A component number has meaning only on a component line; left behind, it would come back if
  // the line later became one again.
  if (kind != ulkUPPart) FUPPartNr().Clear();
  if (kind == ulkUnknown)
    FKind().Clear();
  else
    FKind().SetAsInteger(kind);
}

QString TBQUPLine::Formula() const {
  return model::internal::JoinedValue(FFormulaShort(), FFormulaOver(), FFormulaLong());
}

void TBQUPLine::SetFormula(const QString& formula) {
  model::internal::SetSplitValue(FFormulaShort(), FFormulaOver(), FFormulaLong(), formula);
}

QString TBQUPLine::KindStr() {
  const TUPLineKind kind = Kind();
  if (kind != ulkUPPart) return KindStrFromKind(kind);
  const QStringList names = BQUPParts();
  // A missing number, or one beyond the names, gives the caption "EP " with nothing after it.
  const int part = FUPPartNr().IsNull() ? -1 : FUPPartNr().AsInteger();
  return UPPartCaption(part >= 0 && part < names.size() ? names[part] : QString());
}

void TBQUPLine::SetKindStr(const QString& text) {
  const TUPLineKindRec rec = KindFromKindStr(text);
  // Text that matches nothing yields ulkUnknown, so the stored kind becomes null.
  SetKind(rec.Kind);
  if (rec.Kind == ulkUPPart) FUPPartNr().SetAsInteger(rec.UPPart);
}

TBQUPLine::TUPLineKindRec TBQUPLine::KindFromKindStr(const QString& text) { return KindFromKindStr(text, BQUPParts()); }

// Tries the most specific reading first: a full caption, "EP " with a name, a number, a bare name,
// then a beginning. With the names "Wages" and "Material", "EP wages" and "1" give component 0,
// "mat" gives component 1 and "v" gives Variable.
TBQUPLine::TUPLineKindRec TBQUPLine::KindFromKindStr(const QString& text, const QStringList& names) {
  const auto part = [](int index) { return TUPLineKindRec::Create(ulkUPPart, static_cast<uint8_t>(index)); };
  if (text.compare(kCapNormal, Qt::CaseInsensitive) == 0) return TUPLineKindRec::Create(ulkNormal, 0);
  if (text.compare(kCapVariable, Qt::CaseInsensitive) == 0) return TUPLineKindRec::Create(ulkVariable, 0);
  // "EP <name>" with a known component name.
  const qsizetype hole = kCapUPPart.indexOf(QStringLiteral("%s"));
  const QString head = kCapUPPart.left(hole);
  const QString tail = kCapUPPart.mid(hole + 2);
  // The length test keeps head and tail from overlapping in a short text and the length passed to
  // mid from going negative. An unknown name after "EP " falls through to the later attempts.
  if (text.size() >= head.size() + tail.size() && text.startsWith(head, Qt::CaseInsensitive) &&
      text.endsWith(tail, Qt::CaseInsensitive)) {
    const QString name = text.mid(head.size(), text.size() - head.size() - tail.size());
    for (int i = 0; i < names.size(); ++i)
      if (names[i].compare(name, Qt::CaseInsensitive) == 0) return part(i);
  }
  bool is_number = false;
  const int n = text.toInt(&is_number);
  // Users count from 1, components from 0: "2" gives component 1. A number outside the list, such
  // as "0", is still compared with the names below. A number in range wins over a component that
  // bears it as its name.
  if (is_number && n > 0 && n <= names.size()) return part(n - 1);
  for (int i = 0; i < names.size(); ++i)
    if (names[i].compare(text, Qt::CaseInsensitive) == 0) return part(i);
  if (!text.isEmpty()) {
    // The fixed captions come before the names, so "n" means Normal even if a component name
    // starts with N. Among the names, the lowest component number wins.
    if (kCapNormal.startsWith(text, Qt::CaseInsensitive)) return TUPLineKindRec::Create(ulkNormal, 0);
    if (kCapVariable.startsWith(text, Qt::CaseInsensitive)) return TUPLineKindRec::Create(ulkVariable, 0);
    for (int i = 0; i < names.size(); ++i)
      if (names[i].startsWith(text, Qt::CaseInsensitive)) return part(i);
  }
  if (text.isEmpty() || text == QStringLiteral(" ")) return TUPLineKindRec::Create(ulkNormal, 0);
  return TUPLineKindRec::Create(ulkUnknown, 0);
}

QStringList TBQUPLine::KindStrs(const QStringList& names) {
  QStringList result{kCapNormal, kCapVariable};
  for (const QString& name : names) result << UPPartCaption(name);
  return result;
}

QString TBQUPLine::KindStrFromKind(TUPLineKind kind) {
  switch (kind) {
    case ulkNormal:
      return kCapNormal;
    case ulkUPPart:
      return kCapUPPart;
    case ulkVariable:
      return kCapVariable;
    case ulkUnknown:
    default:
      return {};
  }
}

TBQUPLine::TUPLineKind TBQUPLine::KindFromInt(int value) {
  return value >= ulkUnknown && value <= ulkVariable ? static_cast<TUPLineKind>(value) : ulkUnknown;
}

bool TBQUPLine::IntToUPComponent(int component, TUPcomponent& kind) { return UPComponentToUPKind(component, kind); }

QStringList TBQUPLine::BQUPParts() {
  TBQUPLineList* list = Parent();
  TBQCalcData* data = list ? list->Parent() : nullptr;
  TBQItem* item = data ? data->Item() : nullptr;
  return item ? model::internal::BQUPNames(*item) : QStringList();
}

TProject* TBQUPLine::Project() { return static_cast<TProject*>(GetSpecialParent(TProject::ClassType())); }

TDouble TBQUPLine::Evaluate(TUPCalculator& calc, bool check) {
  const TUPLineKind kind = Kind();
  if (kind != ulkNormal && kind != ulkUPPart && kind != ulkVariable) return {};
  QString expression = Formula();
  while (!expression.isEmpty() && expression.back().isSpace()) expression.chop(1);
  if (expression.isEmpty()) return {};
  // A component entered as an amount carries the factor 1: the engine would give the same.
  if (expression == u"1") return 1.0;
  try {
    // Must come before the evaluation, because DoVarSearch looks for variables from the line set
    // here.
    calc.SetLine(this);
    calc.Parser().SetExpression(expression);
    const Extended value = calc.Parser().Value();
    if (!IsValidFloat(value)) return {};
    return static_cast<double>(value);
  } catch (const std::exception&) {
    if (check) throw;
    return {};
  }
}

// Compares before writing, so an unchanged factor causes no Edit or Post. A line with unsaved
// changes gets the factor but is not posted, which leaves saving those changes to whoever made
// them.
void TBQUPLine::EvalAndStore(TUPCalculator& calc, TCalcOpts opts) {
  const bool read_only = opts.Contains(TBQQuantityLine::coReadOnly);
  // Stores a changed factor: posted unless previewing or the line has unsaved changes of its own.
  const auto store = [&](const TDouble& factor) {
    if (read_only) return;
    const TOPField value = FValue_();
    const bool same = value.IsNull() ? factor.IsNull() : (!factor.IsNull() && value.AsFloat() == factor.Value());
    if (same) return;
    // Read before Edit and before the factor is written, so that it reflects only changes that
    // were there already.
    const bool post = !opts.Contains(TBQQuantityLine::coPreview) && !IsModified();
    if (post && !IsNew()) Edit();
    if (factor.IsNull())
      FValue_().Clear();
    else
      FValue_().SetAsFloat(factor.Value());
    if (post) Post();
  };
  TDouble factor;
  try {
    factor = Evaluate(calc, opts.Contains(TBQQuantityLine::coCheck));
  } catch (...) {
    // With coCheck a formula error arrives here. Clearing the factor first keeps a result of the
    // former formula from staying beside the faulty one; with coReadOnly the store does nothing.
    store(TDouble());
    throw;
  }
  store(factor);
}

void TBQUPLine::Calc(TCalcOpts opts) {
  TBQUPLineList* list = Parent();
  // Inside an open bracket, or without a list or project, nothing is evaluated, so CheckSyntax
  // raises nothing then either.
  if (!list || !list->IsCalcEnabled() || !Project()) return;
  QuietBracket bracket(list->FCalcUpdate);
  TUPCalculator calc(*this);
  if (opts.Contains(TBQQuantityLine::coPreview)) opts.Exclude(TBQQuantityLine::coRecalc);
  // Preview and check concern this line alone: they open no transaction here, and the view's unit
  // price stays as it is.
  if (opts.Contains(TBQQuantityLine::coPreview) || opts.Contains(TBQQuantityLine::coCheck)) {
    EvalAndStore(calc, opts);
    return;
  }
  TOPDecs tp_decs;
  if (!GetFieldDecs(FTP(), tp_decs)) tp_decs = TOPDecs(2, 2);
  const bool read_only = opts.Contains(TBQQuantityLine::coReadOnly);
  const bool recalc = opts.Contains(TBQQuantityLine::coRecalc);
  Transaction transaction(GetProvider());
  TCurrency sum;
  for (TBQUPLine* line = list->FirstChild(); line; line = line->NextSibling()) {
    // Evaluation and summing share one loop because a line's total needs its new factor, and lines
    // further down may use that factor as a variable. Without coRecalc only this line is
    // evaluated, and only if it is new or modified; the others add their stored results.
    if (recalc || (line == this && (IsNew() || IsModified()))) line->EvalAndStore(calc, opts);
    if (read_only) continue;
    const TUPLineKind kind = line->Kind();
    if (kind != ulkNormal && kind != ulkUPPart) continue;
    const TOPField tp = line->FTP();
    // Each total is rounded before it is added, so the price equals the sum of the rounded totals.
    // With two decimals, 1.004 + 1.004 gives 2.00, where rounding the sum would give 2.01. Lines
    // without a total are passed over, and the sum stays null if none has one.
    if (!tp.IsNull()) sum.Add(RoundCurrencyDecs(tp_decs.Max, tp.AsCurrency()));
  }
  // Written before the commit, so the factors and the unit price are kept or rolled back together.
  if (!read_only) list->SetCalcUP(sum);
  transaction.Commit();
}

void TBQUPLine::CalcFieldData(TOPField& field) {
  if (field == FFormula()) {
    field.SetAsString(Formula());
    return;
  }
  if (field == FTP()) {
    // Without a price or a factor the total is left unset, which the sums treat as no contribution
    // rather than as zero.
    if (FValue_().IsNull() || FUP().IsNull()) return;
    // Both operands are read rounded: a price of 12.50 and a factor of 2.5 give 31.25. A product
    // that cannot be converted to Currency also leaves the total unset.
    const std::optional<Currency> tp = Currency::TryFromExtended(FUP().AsRoundedCurrency().ToExtended() *
                                                                 static_cast<Extended>(FValue_().AsRoundedFloat()));
    if (tp) field.SetAsCurrency(*tp);
    return;
  }
  inherited::CalcFieldData(field);
}

void TBQUPLine::WritePermeableField(TOPField& field) {
  if (field == FFormula()) {
    SetFormula(field.AsString());
    return;
  }
  inherited::WritePermeableField(field);
}

void TBQUPLine::FieldChanged(TOPField* field) {
  inherited::FieldChanged(field);
  // Writing the factor during the preview changes neither of these two fields, so it does not
  // start a further preview.
  if (field && (*field == FFormula() || *field == FKind())) Swallow([this] { Calc({TBQQuantityLine::coPreview}); });
}

void TBQUPLine::DoAfterPost(bool new_or_modified) {
  inherited::DoAfterPost(new_or_modified);
  // The whole list is recalculated, since the factor or variable name of this line may feed any
  // line below it.
  if (new_or_modified) Swallow([this] { Calc({TBQQuantityLine::coRecalc}); });
}

void TBQUPLine::DoDelete(const TOPDeleteEvent& on_delete) {
  // Fetched first, because after the inherited call this object no longer exists; for the same
  // reason the reaction captures the list and not the line.
  TBQUPLineList* list = Parent();
  inherited::DoDelete(on_delete);  // frees the line
  if (list) Swallow([list] { list->ReCalc(); });
}

void TBQUPLine::InitNew() {
  inherited::InitNew();
  SetKind(ulkNormal);
  // Must match the kind of the owning view, since the list's default filter selects lines by it as
  // well as by their parent.
  FCalcKind().SetAsInteger(OwnerCalcKind(Parent()));
  SetFormula(QStringLiteral("1"));
}

bool TBQUPLine::GetFieldDecs(const TOPField& field, TOPDecs& decs) {
  const bool factor = field == FValue_();
  if (factor || field == FUP() || field == FTP()) {
    const int8_t calc_kind = OwnerCalcKind(Parent());
    TProject* project = Project();
    // Price and total share the unit-price decimals, and Calc rounds to the maximum given here.
    // Only the factor's decimals depend on the line's kind and unit.
    if (!factor)
      decs = TProject::GetDecs_(project, TProject::dkUP, calc_kind, QString());
    else if (Kind() == ulkVariable)
      decs = TProject::GetDecs_(project, TProject::dkQuantityLineVar, calc_kind, FUPUnit().AsString());
    else
      decs = TProject::GetDecs_(project, TProject::dkQuantity, calc_kind, FUPUnit().AsString());
    return true;
  }
  return inherited::GetFieldDecs(field, decs);
}

// ---------------------------------------------------------------------------------------------------
// TBQUPLineList

TBQUPLine* TBQUPLineList::AddLine(const QString& cap, TCurrency up, int up_part, const QString& formula,
                                  TBQUPLine::TUPLineKind kind) {
  TBQUPLine* line = Add();
  line->SetKind(kind);
  if (kind == TBQUPLine::ulkUPPart) line->FUPPartNr().SetAsInteger(up_part);
  line->FCap().SetAsString(cap);
  line->SetFormula(formula);
  // A null price stays unset, so the line has no total and adds nothing to the unit price yet.
  if (!up.IsNull()) line->FUP().SetAsCurrency(up.Value());
  // The post sets off a recalculation unless a bracket is open; SetUPParts holds one while it adds
  // several lines.
  line->Post();
  return line;
}

void TBQUPLineList::CalcEnd() {
  // Nested brackets recalculate only at the outermost end. A CalcEnd without a CalcBegin is
  // brought back to 0, since a negative count would let the next CalcBegin fail to hold
  // calculation off.
  if (--FCalcUpdate <= 0) {
    FCalcUpdate = 0;
    ReCalc();
  }
}

void TBQUPLineList::ReCalc() {
  // Any line could start the full pass; the first is merely at hand. With no lines nothing runs,
  // and the view's unit price keeps its value.
  if (TBQUPLine* first = FirstChild()) first->Calc({TBQQuantityLine::coRecalc});
}

bool TBQUPLineList::GetSum(Currency& sum, bool& is_null) {
  // Returns before touching the output arguments, so the caller must not read them after false.
  if (!FirstChild()) return false;
  TCurrency total;
  for (TBQUPLine* line = FirstChild(); line; line = line->NextSibling()) {
    const TBQUPLine::TUPLineKind kind = line->Kind();
    if (kind != TBQUPLine::ulkNormal && kind != TBQUPLine::ulkUPPart) continue;
    const TOPField tp = line->FTP();
    // Adds the totals without the rounding that Calc applies to each, so the result can differ
    // from the view's unit price in the last decimals.
    if (!tp.IsNull()) total.Add(tp.AsCurrency());
  }
  sum = total.Value();
  is_null = total.IsNull();
  return true;
}

TCurrency TBQUPLineList::GetUPPart(TUPcomponent kind) {
  const int component = TBQUPLine::UPComponentToInt(kind);
  TCurrency sum;
  for (TBQUPLine* line = FirstChild(); line; line = line->NextSibling()) {
    if (line->Kind() != TBQUPLine::ulkUPPart || line->FUPPartNr().IsNull()) continue;
    if (line->FUPPartNr().AsInteger() != component) continue;
    const TOPField tp = line->FTP();
    if (!tp.IsNull()) sum.Add(tp.AsRoundedCurrency());
  }
  return sum;
}

TUPcomponents TBQUPLineList::UPParts() {
  TUPcomponents parts;
  for (TBQUPLine* line = FirstChild(); line; line = line->NextSibling()) {
    if (line->Kind() != TBQUPLine::ulkUPPart || line->FUPPartNr().IsNull()) continue;
    TUPcomponent kind = ukUP1;
    // Lines whose number is outside 0 to 5 are left out.
    if (TBQUPLine::IntToUPComponent(line->FUPPartNr().AsInteger(), kind)) parts.Include(kind);
  }
  return parts;
}

void TBQUPLineList::SetUPPart(TUPcomponent kind, TCurrency up) {
  const int component = TBQUPLine::UPComponentToInt(kind);
  if (component < 0 || component >= kComponents) return;
  // Deleting duplicates, changing the price and adding a line count as one change: an exception on
  // the way leaves the function without a commit.
  Transaction transaction(GetProvider());
  TBQUPLine* first = nullptr;
  TBQUPLine* next = nullptr;
  for (TBQUPLine* line = FirstChild(); line; line = next) {
    // Taken before the body runs, because Delete may remove the line the loop stands on.
    next = line->NextSibling();
    if (line->Kind() != TBQUPLine::ulkUPPart || line->FUPPartNr().IsNull()) continue;
    if (line->FUPPartNr().AsInteger() != component) continue;
    if (first) {
      line->Delete();
      continue;
    }
    first = line;
    const TOPField price = line->FUP();
    const bool same_up = price.IsNull() ? up.IsNull() : (!up.IsNull() && price.AsCurrency() == up.Value());
    // A line that already has this price and the formula "1" is not posted, but the loop goes on
    // to remove further lines of the component.
    if (same_up && line->Formula() == QStringLiteral("1")) continue;
    line->Edit();
    line->SetFormula(QStringLiteral("1"));
    if (up.IsNull())
      line->FUP().Clear();
    else
      line->FUP().SetAsCurrency(up.Value());
    line->Post();
  }
  if (!first) AddLine(QString(), up, component, QStringLiteral("1"), TBQUPLine::ulkUPPart);
  transaction.Commit();
}

void TBQUPLineList::SetUPParts(TUPcomponents kinds) {
  TBQCalcData* data = Parent();
  TBQItem* item = data ? data->Item() : nullptr;
  if (!item || !item->IsUPAble() || !item->BQ()) return;
  // A requested kind that the BQ does not name is dropped here, so it gets no line, and an
  // existing line of it is deleted below.
  TUPcomponents wanted;
  const TUPcomponents named = item->UPCompsMask();
  for (int k = ukUP1; k <= ukUP6; ++k)
    if (kinds.Contains(static_cast<TUPKind>(k)) && named.Contains(static_cast<TUPKind>(k)))
      wanted.Include(static_cast<TUPKind>(k));
  Transaction transaction(GetProvider());
  // Holds recalculation back until the set of lines is complete; otherwise each deletion and each
  // added line would run a full pass.
  CalcBegin();
  try {
    TUPcomponents present;
    TBQUPLine* next = nullptr;
    for (TBQUPLine* line = FirstChild(); line; line = next) {
      next = line->NextSibling();
      if (line->Kind() != TBQUPLine::ulkUPPart) continue;
      TUPcomponent kind = ukUP1;
      const bool known =
          !line->FUPPartNr().IsNull() && TBQUPLine::IntToUPComponent(line->FUPPartNr().AsInteger(), kind);
      if (known && wanted.Contains(kind)) {
        // Several lines of a wanted kind all stay, unlike in SetUPPart.
        present.Include(kind);
        continue;
      }
      line->Delete();
    }
    for (int c = 0; c < kComponents; ++c) {
      TUPcomponent kind = ukUP1;
      if (!TBQUPLine::IntToUPComponent(c, kind) || !wanted.Contains(kind) || present.Contains(kind)) continue;
      AddLine(QString(), TCurrency(), c, QStringLiteral("1"), TBQUPLine::ulkUPPart);
    }
  } catch (...) {
    // Closes the bracket without recalculating, since the lines are about to be rolled back.
    // Without this the list would stay blocked for later calculations.
    --FCalcUpdate;
    throw;
  }
  // Recalculates before the commit, so the new unit price belongs to the same transaction as the
  // lines.
  CalcEnd();
  transaction.Commit();
}

void TBQUPLineList::AddUPParts() {
  TBQCalcData* data = Parent();
  TBQItem* item = data ? data->Item() : nullptr;
  // Besides adding missing lines, this removes component lines whose kind is not in the item's
  // mask.
  if (item) SetUPParts(item->UPCompsMask());
}

TProject* TBQUPLineList::Project() { return static_cast<TProject*>(GetSpecialParent(TProject::ClassType())); }

void TBQUPLineList::SetCalcUP(const TCurrency& sum) {
  TBQCalcData* data = Parent();
  if (!data || (data->Item() && !data->Item()->IsUPAble())) return;
  TOPField up = data->FUPC();
  // Null equals only null: a sum of 0 still replaces an empty price. Skipping equal values saves
  // the view an Edit and Post on passes that change nothing.
  const bool same = up.IsNull() ? sum.IsNull() : (!sum.IsNull() && up.AsCurrency() == sum.Value());
  if (same) return;
  data->Edit();
  if (sum.IsNull())
    up.Clear();
  else
    up.SetAsCurrency(sum.Value());
  data->Post();
}

void TBQUPLineList::DeleteWithChildren(const TOPDeleteEvent& on_delete) {
  // Each line's DoDelete asks the list to recalculate; with the count raised, those calls end at
  // once in Calc.
  ++FCalcUpdate;  // nothing recalculates while the lines go
  inherited::DeleteWithChildren(on_delete);
}

IOPFilterPtr TBQUPLineList::GetDefFilter() {
  TBQCalcData* data = Parent();
  if (!data) return inherited::GetDefFilter();
  IOPFilterPtr filter = CreateOPFilter();
  const TOPObjectInfos& infos = *TBQUPLine::ClassType().Infos();
  // The views of one item share its ID as the parent of their lines, so the calculation kind is
  // needed as a second condition to keep their lines apart.
  filter->Add(infos.FieldByName(QStringLiteral("ParentID")), data->FItemID().AsSQLText(), fcCaseInSensitive, foAnd,
              fcEqual);
  filter->Add(infos.FieldByName(QStringLiteral("CalcKind")), QString::number(data->Kind()), fcCaseInSensitive, foAnd,
              fcEqual);
  return filter;
}
