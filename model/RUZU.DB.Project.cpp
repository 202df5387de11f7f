/*
 * Keeps a project's settings as named text values and derives decimal places, the currency and a
 * formula parser from them on demand. Derived objects are cached in the project record without a
 * lock, and the accessors that make them assert the main thread; writing a "Decs." value or
 * changing the currency or rights fields drops the caches built on them. Project variables form an
 * ordered list that one parser works through from first to last, so a formula sees the results
 * before it, and posting a variable recalculates the list. The lookup functions load into a
 * temporary list with an example object as criteria; those that return a record detach it first,
 * and the caller owns it.
 */
#include "model/RUZU.DB.Project.h"
#include "model/internal/Lookups.h"

#include <algorithm>
#include <cassert>
#include <exception>
#include <iterator>

#include <QRegularExpression>

#include "formula/MPREBM.h"
#include "formula/MParse.h"
#include "foundation/FormatSettings.h"
#include "foundation/Utils.CurrFct.h"
#include "foundation/Utils.MathFct.h"
#include "foundation/Utils.MemIni.h"
#include "foundation/Utils.StrFct.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "model/internal/MainThread.h"
#include "model/internal/SplitValue.h"
#include "persistence/OP.Filter.h"
#include "persistence/RUZU.DB.Opts.h"
#include "persistence/RUZU.DB.UserRules.h"

namespace {

// Project values the project record reads.
const QString kDecsPrefix = QStringLiteral("Decs.");
// Starts with kDecsPrefix, which is how SetProjValue notices a write to it and drops the loaded
// quantity rules. A name without that prefix would leave old rules in use.
const QString kDecsQuantity = QStringLiteral("Decs.Quantity");
const QString kIniCurrList = QStringLiteral("Ini.CurrList");
const QString kFontName = QStringLiteral("LT.Font.Name");
const QString kFontSize = QStringLiteral("LT.Font.Size");

// Decimal places read from a project value land in a byte; more than 20 places mean nothing.
constexpr int kMaxDecs = 20;
// Without the clamp a stored 300 would be cut to 44 in the byte; here it becomes 20, and -1
// becomes 0.
uint8_t ClampDecs(int value) { return static_cast<uint8_t>(std::clamp(value, 0, kMaxDecs)); }

// Indexed by TDecsKind, so the order has to follow the enumeration. A name is also part of a
// stored key, as in "Decs.dkDeduction": renaming one here cuts the project off from the value
// stored under the old name.
constexpr const char16_t* kDecsKindNames[TProject::kDecsKindCount] = {u"dkQuantity",
                                                                      u"dkQuantityLineNormal",
                                                                      u"dkQuantityLineVar",
                                                                      u"dkQuantityFactor",
                                                                      u"dkUP",
                                                                      u"dkTP",
                                                                      u"dkDiscount",
                                                                      u"dkVAT",
                                                                      u"dkMarkup",
                                                                      u"dkEPDiscount",
                                                                      u"dkRetention",
                                                                      u"dkDeduction",
                                                                      u"dkGuarantee",
                                                                      u"dkGuaranteeYears",
                                                                      u"dkProjVarGlobal",
                                                                      u"dkProjVarLocal",
                                                                      u"dkCGPercent"};

// Each pair is (Min, Max) and sits at the position of its kind, in the same order as the names
// above. The first pair lets a quantity show at least 2 and at most 3 places.
constexpr TDecs kDefaultDecs[TProject::kDecsKindCount] = {{2, 3}, {2, 3}, {3, 6}, {2, 3}, {2, 3}, {2, 2},
                                                          {2, 3}, {1, 2}, {2, 2}, {2, 3}, {1, 3}, {1, 3},
                                                          {1, 3}, {0, 3}, {3, 3}, {3, 6}, {2, 3}};

bool IsKnownKind(TProject::TDecsKind kind) { return kind < TProject::kDecsKindCount; }

// Display labels of the fields by position; the fields from position 36 on have none.
constexpr const char16_t* kLabels[] = {u"ID",
                                       u"UUID",
                                       u"Nr.",
                                       u"Bez.",
                                       u"Beginn",
                                       u"End",
                                       u"MwSt.",
                                       u"Währung",
                                       u"Bauherr ID",
                                       u"Bauherr",
                                       u"Planer",
                                       u"PlanerID",
                                       u"Zugriffsrechte",
                                       u"Stammprojekt",
                                       u"Notiz",
                                       u"Kalkuliert",
                                       u"Beauftragt",
                                       u"Abgerechnet",
                                       u"Anrechenbar",
                                       u"Honorar",
                                       u"Grundstück",
                                       u"Umbauter Raum",
                                       u"Nutzfläche",
                                       u"Gfz",
                                       u"Grz",
                                       u"Erfasst von",
                                       u"Erfasst",
                                       u"Geändert von",
                                       u"Geändert",
                                       u"Benutzer",
                                       u"Gesperrt",
                                       u"Baustelle ID",
                                       u"Baustelle Name",
                                       u"Baustelle Straße",
                                       u"Baustelle PLZ",
                                       u"Baustelle Ort"};

// The position is the CalcKind of a quantity rule: 0, 1 or 2. The words are written into the
// stored rule text, so a changed word makes the lines stored with the old one unreadable, and
// QuantityDecsDirect skips those.
constexpr const char16_t* kCalcKindWords[] = {u"Estimate", u"Contract", u"Billed"};

bool SameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The empty optional keeps unreadable text apart from a real 0, which is a valid number of decimal
// places. Blanks around the number are allowed.
std::optional<int> ParseInt(const QString& text) {
  int32_t value = 0;
  if (!TryStrToInt(text.trimmed(), value)) return std::nullopt;
  return value;
}

// Order of the quantity rules: kind, calculation kind, unit ignoring case.
int CompareRule(TProject::TDecsKind kind, int8_t calc_kind, const QString& unit, const TProject::TQuantityDecs& rule) {
  // The empty unit sorts before every other unit of its kind and calculation kind. Rules read from
  // the project have calculation kinds 0 to 2, so a search with -1 sorts before the rules of its
  // kind and matches none.
  if (kind != rule.Kind) return kind < rule.Kind ? -1 : 1;
  if (calc_kind != rule.CalcKind) return calc_kind < rule.CalcKind ? -1 : 1;
  return unit.compare(rule.UPUnit, Qt::CaseInsensitive);
}

// The first rule not before the key; `found` tells whether it matches.
size_t FindRule(const std::vector<TProject::TQuantityDecs>& rules, TProject::TDecsKind kind, int8_t calc_kind,
                const QString& unit, bool& found) {
  // Binary search for the lower bound, so the rules must be sorted by CompareRule. With the units
  // "", "m" and "m2" a search for "m" narrows from 0..3 to 0..1 and ends at 1, found. Without a
  // match the result is the place where the rule has to be inserted, which may be rules.size().
  size_t low = 0;
  size_t high = rules.size();
  while (low < high) {
    const size_t mid = (low + high) / 2;
    if (CompareRule(kind, calc_kind, unit, rules[mid]) > 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  found = low < rules.size() && CompareRule(kind, calc_kind, unit, rules[low]) == 0;
  return low;
}

// Stable, so that of two stored rules with the same key the one written first stays in front and
// is the one FindRule returns.
void SortRules(std::vector<TProject::TQuantityDecs>& rules) {
  std::stable_sort(rules.begin(), rules.end(),
                   [](const auto& a, const auto& b) { return CompareRule(a.Kind, a.CalcKind, a.UPUnit, b) < 0; });
}

// The pair "\r\n" has to come first in the pattern: tried after the single characters it would
// count as two breaks and give an empty line between. Empty text still gives one empty line, which
// readers must be able to skip.
QStringList Lines(const QString& text) { return text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))); }

void SetIniText(TMemIniFile& ini, const QString& text) {
  if (!text.isEmpty()) ini.SetStrings(Lines(text));
}

// Hands the INI text, when there is one, to `read`.
void ReadIniText(const QString& text, const std::function<void(const TMemIniFile&)>& read) {
  if (text.isEmpty()) return;
  TMemIniFile ini{QString()};
  SetIniText(ini, text);
  read(ini);
}

using model::internal::Example;
using model::internal::TemporaryList;

}  // namespace

// ===================================================================================================
// Project values

QString TProjProp::Value() const { return model::internal::JoinedValue(FValue_(), FValueOverflow(), FValueLong()); }

// Spreads the text over the three fields that Value joins again; the two must be changed together.
void TProjProp::SetValue(const QString& value) {
  model::internal::SetSplitValue(FValue_(), FValueOverflow(), FValueLong(), value);
}

// An item made by force_new has its project ID and name but is not posted, so IsNew tells the
// caller that nothing is stored yet. Detach takes the item out of the temporary list before that
// list is freed on return.
TOPPtr<TProjProp> TProjProp::FindItem(TOPContext* context, const QString& name, bool force_new, int64_t project_id) {
  TOPPtr<TProjPropList> list = TemporaryList<TProjPropList>(context);
  list->Load(name, project_id);
  TProjProp* item = list->FirstChild();
  if (!item && force_new) {
    item = list->Add();
    item->FProjectID().SetAsLargeInt(project_id);
    item->FName().SetAsString(name);
  }
  if (!item) return nullptr;
  item->Detach();
  return TOPPtr<TProjProp>(item);
}

// Sees only what is loaded, and the first of several items with the same name wins.
TProjProp* TProjPropList::Find(const QString& name) {
  for (TProjProp* item = FirstChild(); item; item = item->NextSibling()) {
    if (SameText(item->FName().AsString(), name)) return item;
  }
  return nullptr;
}

QString TProjPropList::GetLoadedValue(const QString& name) {
  const TProjProp* item = Find(name);
  return item ? item->Value() : QString();
}

// An empty value means "no record": it deletes an existing item and adds none. Otherwise the item
// is changed or added and posted at once.
void TProjPropList::SetLoadedValue(const QString& name, const QString& value) {
  TProjProp* item = Find(name);
  if (!item) {
    const TProject* project = Parent();
    // The list may have been filled for other names only, so the store is asked before a new item
    // is added; otherwise a second record of the same name could arise. LoadAdd reports just
    // success, hence the second Find.
    if (LoadAdd(name, project ? project->FID().AsLargeInt() : 0)) item = Find(name);
  }
  if (item) {
    if (value.isEmpty()) {
      item->Delete();
      return;
    }
    item->Edit();
    item->SetValue(value);
    item->Post();
  } else if (!value.isEmpty()) {
    item = Add();
    item->FName().SetAsString(name);
    item->SetValue(value);
    item->Post();
  }
}

// Leaves only the matches in the list, while LoadAdd keeps what is there and adds to it.
bool TProjPropList::Load(const QString& name, int64_t project_id) {
  Clear();
  return LoadAdd(name, project_id);
}

// The fields set on the example are the criteria, and foAnd requires both to match. True means
// that at least one record was added.
bool TProjPropList::LoadAdd(const QString& name, int64_t project_id) {
  TOPPtr<TProjProp> example = Example<TProjProp>();
  example->FProjectID().SetAsLargeInt(project_id);
  example->FName().SetAsString(name);
  return TOPObjList::LoadAdd(example.get(), foAnd) > 0;
}

// ===================================================================================================
// Project variables

bool TProjVar::IsValidName(const QString& name) { return !name.isEmpty() && TCustomMathParser::ScanObj(name) == name; }

// The dot is what sets a global name apart from a local one; FieldChanged derives the kind by the
// same test.
bool TProjVar::IsValidGlobalName(const QString& name) { return IsValidName(name) && name.contains(u'.'); }

// Null and numbers outside the enumeration read as vkUnknown, so callers can switch on the result
// without a range check of their own.
TProjVar::TVarKind TProjVar::Kind() const {
  if (FKind().IsNull()) return vkUnknown;
  const int32_t value = FKind().AsInteger();
  return value >= vkUnknown && value <= vkLocalVar ? static_cast<TVarKind>(value) : vkUnknown;
}

void TProjVar::SetKind(TVarKind kind) {
  if (kind == vkUnknown) {
    FKind().Clear();
  } else {
    FKind().SetAsInteger(kind);
  }
}

// Relies on vkS1 to vkS4 being neighbours in the enumeration; a kind put between them would count
// as a room.
bool TProjVar::IsRoom() const {
  const TVarKind kind = Kind();
  return kind >= vkS1 && kind <= vkS4;
}

TProject* TProjVar::Project() const {
  const TProjVarList* list = Parent();
  return list ? list->Parent() : nullptr;
}

TDecs TProjVar::GlobalDecs() const {
  TProject* project = Project();
  return project ? project->GetDecs_(TProject::dkProjVarGlobal, QString(), -1)
                 : TProject::GetDecsDef_(TProject::dkProjVarGlobal);
}

TDecs TProjVar::LocalDecs() const {
  TProject* project = Project();
  return project ? project->GetDecs_(TProject::dkProjVarLocal, QString(), -1)
                 : TProject::GetDecsDef_(TProject::dkProjVarLocal);
}

// Every kind but vkGlobalVar, rooms included, takes the local decimals. Without a project the
// defaults apply: (3, 3) for global and (3, 6) for the others.
TDecs TProjVar::Decs() const { return Kind() == vkGlobalVar ? GlobalDecs() : LocalDecs(); }

TDouble TProjVar::Value() const { return FValue_().IsNull() ? TDouble() : TDouble(FValue_().AsFloat()); }

// Hands the rounded value to the parser, so later formulas calculate with the number the user
// sees: with at most 3 places 2.34567 enters as 2.346. Rooms, variables without a value and empty
// names are left out, and a formula that uses one of them fails.
void TProjVar::DefineIn(TCustomMathParser& parser) const {
  const TVarKind kind = Kind();
  if ((kind != vkGlobalVar && kind != vkLocalVar) || FValue_().IsNull()) return;
  const QString name = TCustomMathParser::StripParam(FCap().AsString(), false).trimmed();
  if (name.isEmpty()) return;
  try {
    parser.AddObj(name, 4, RoundToDecs(Decs().Max, FValue_().AsFloat()));
  } catch (const Exception&) {
    // A name defined twice keeps its first definition.
  }
}

// Changes nothing in the record. Null stands for a kind that is not calculated, an empty formula
// or a result that is no valid number; a faulty formula raises, and the callers deal with it.
TDouble TProjVar::Evaluate(TCustomMathParser& parser) const {
  const TVarKind kind = Kind();
  if (kind != vkGlobalVar && kind != vkLocalVar) return TDouble();
  QString formula = FFormula().AsString();
  while (!formula.isEmpty() && formula.back().isSpace()) formula.chop(1);
  if (formula.isEmpty()) return TDouble();
  parser.SetExpression(formula);
  const Extended value = parser.Value();
  return IsValidFloat(value) ? TDouble(static_cast<double>(value)) : TDouble();
}

// Evaluates one variable, stores the result if it differs, and defines it in the parser for the
// variables that follow. `caller` is the variable Calc was called on, and `prior_defined` is
// shared by the whole run. A failing formula first gets its value set to null, and only then does
// the exception go on to Calc.
void TProjVar::Recalc(TCustomMathParser& parser, const TProjVar& caller, bool single, bool& prior_defined) {
  TDouble result;
  std::exception_ptr failure;
  try {
    result = Evaluate(parser);
  } catch (const Exception&) {
    // The formula may use variables before the one Calc was called on: define them and try again.
    try {
      // A single calculation starts with a parser that knows no variables, so a formula without
      // any succeeds at the first try and saves this walk. The flag is set before the loop, so
      // that further failing formulas of the same run do not repeat it.
      if (!prior_defined) {
        prior_defined = true;
        for (const TProjVar* v = Parent() ? Parent()->FirstChild() : nullptr; v && v != &caller; v = v->NextSibling())
          v->DefineIn(parser);
      }
      result = Evaluate(parser);
    } catch (const Exception&) {
      failure = std::current_exception();
      result = TDouble();
    }
  }
  const TDouble stored = Value();
  // The null states are compared as well as the numbers, because a null and a stored 0 must not
  // pass as equal. Unchanged variables are neither edited nor posted.
  const bool same = stored.IsNull() == result.IsNull() && stored.Value() == result.Value();
  if (!same) {
    // In a single calculation, or while the caller is locked, the value is only put into the field
    // and posting is left to whoever is editing. Otherwise the record is opened and posted here; a
    // new record needs no Edit.
    const bool in_edit = !single && !caller.IsLocked();
    if (in_edit && !IsNew()) Edit();
    if (result.IsNull()) {
      FValue_().Clear();
    } else {
      FValue_().SetAsFloat(result.Value());
    }
    if (in_edit) Post();
  }
  // Raised only now, after the null has been stored; earlier, the old value would remain beside a
  // formula that no longer yields it.
  if (failure) std::rethrow_exception(failure);
  DefineIn(parser);
}

// With `single` just this variable is computed, without posting, and `full` is ignored. Otherwise
// the list is walked from the front: with `full` each variable is computed, without it only this
// one if it is new or locked, while the rest enter the parser with their stored values. For A = 2,
// B = A*3 and C = B+1 the parser learns A, then B as 6, and C becomes 7. A variable placed before
// one it uses cannot see it.
void TProjVar::Calc(bool single, bool full) {
  TProjVarList* list = Parent();
  if (!list || !list->IsCalcEnabled()) return;
  // The bracket keeps the posts below from starting calculations of their own.
  ++list->FCalcUpdate;
  // Counts down on every way out, exceptions included. Unlike CalcEnd it starts no recalculation
  // at zero, which would otherwise run again after each Calc.
  struct Bracket {
    TProjVarList* list;
    ~Bracket() { --list->FCalcUpdate; }
  } bracket{list};

  // A fresh parser without project variables: the names must come from this list in its present
  // state, not from the values stored in the database.
  const std::unique_ptr<TMathParser> parser = TProject::CreateParser();
  bool prior_defined = false;
  if (single) {
    Recalc(*parser, *this, true, prior_defined);
    return;
  }
  // The posts of one run belong together in one transaction. An Exception raised by Recalc is only
  // remembered: the run goes on, commits, and the first failure is raised after the commit.
  // Whatever else escapes the loop rolls everything back.
  TOPProvider* provider = Provider();
  if (provider) provider->TransactionStart();
  std::exception_ptr failure;
  try {
    for (TProjVar* v = list->FirstChild(); v; v = v->NextSibling()) {
      if (full || (v == this && (IsNew() || IsLocked()))) {
        // One failing formula leaves its value null; the variables after it are still computed.
        try {
          v->Recalc(*parser, *this, false, prior_defined);
        } catch (const Exception&) {
          if (!failure) failure = std::current_exception();
        }
      } else {
        v->DefineIn(*parser);
      }
    }
  } catch (...) {
    if (provider) provider->TransactionRollback();
    throw;
  }
  if (provider) provider->TransactionCommit();
  if (failure) std::rethrow_exception(failure);
}

// The parent list is read before the base call, because afterwards this variable may no longer
// exist or belong to it. The remaining variables are then calculated again, since their formulas
// may have used the deleted one.
void TProjVar::DeleteWithChildren(const TOPDeleteEvent& on_delete) {
  TProjVarList* list = Parent();
  TProjVarBase::DeleteWithChildren(on_delete);
  if (list) {
    try {
      list->ReCalc();
    } catch (const Exception&) {
      // The values of failing formulas are null now.
    }
  }
}

void TProjVar::FieldChanged(TOPField* field) {
  TProjVarBase::FieldChanged(field);
  if (!field) return;
  if (*field == FCap() && !IsRoom()) {
    const QString cap = FCap().AsString();
    // An empty or unusable caption gives vkUnknown, "a.b" a global and "ab" a local variable.
    // Rooms are excluded above, so their captions may be free text without losing the kind.
    SetKind(!IsValidName(cap) ? vkUnknown : cap.contains(u'.') ? vkGlobalVar : vkLocalVar);
  } else if (*field == FFormula() || *field == FKind()) {
    try {
      Calc(true, false);
    } catch (const Exception&) {
      // The value is null now; the formula's fault shows when the user evaluates it.
    }
  }
}

// A new record already has its stamp from InitNew, so only later changes are stamped here.
void TProjVar::DoBeforePost() {
  TProjVarBase::DoBeforePost();
  if (!IsNew()) StampChanged(FChanged(), FChanger());
}

// Any other variable may use the one just posted, so the whole list is calculated. The posts made
// during that calculation come back here too, but Calc returns at once for them because the count
// is raised.
void TProjVar::DoAfterPost(bool new_or_modified) {
  TProjVarBase::DoAfterPost(new_or_modified);
  if (!new_or_modified) return;
  try {
    Calc(false, true);
  } catch (const Exception&) {
    // As in FieldChanged.
  }
}

void TProjVar::InitNew() {
  TProjVarBase::InitNew();
  // Creation goes into the same pair of fields that DoBeforePost overwrites on later changes.
  StampCreated(FChanged(), FChanger());
}

bool TProjVar::GetFieldDecs(const TOPField& field, TOPDecs& decs) {
  switch (field.DataType()) {
    case fdtFloat:
    case fdtCurrency:
    case fdtInteger:
    case fdtSmallInt:
    case fdtInt64:
      decs = Decs();
      return true;
    default:
      return TProjVarBase::GetFieldDecs(field, decs);
  }
}

// ---------------------------------------------------------------------------------------------------

void TProjVarList::CalcEnd() {
  // Only the end of the outermost bracket recalculates, so a batch of changes costs one run. A
  // call without an open bracket does nothing instead of driving the count below zero.
  if (FCalcUpdate > 0 && --FCalcUpdate == 0) ReCalc();
}

// Calc has to be called on some variable; the first one serves because the full walk starts there
// anyway. A list that is being deleted is left alone.
void TProjVarList::ReCalc() {
  if (IsDeleting() || !FirstChild()) return;
  FirstChild()->Calc(false, true);
}

// Takes names and formulas in turn; a last name without a formula is ignored. An existing variable
// of that name, ignoring case, gets the new formula, otherwise one is added. A pair that fails is
// reported as rkError and does not stop the pairs after it.
std::vector<TProjVarList::TAddVarsRslt> TProjVarList::AddGlobalVars(const QStringList& name_formula) {
  std::vector<TAddVarsRslt> results;
  try {
    for (qsizetype i = 0; i + 1 < name_formula.size(); i += 2) {
      TAddVarsRslt result{name_formula[i], rkError};
      try {
        const QString& name = name_formula[i];
        if (!TProjVar::IsValidGlobalName(name)) {
          result.Kind = rkInValidName;
        } else {
          TProjVar* var = nullptr;
          for (TProjVar* v = FirstChild(); v && !var; v = v->NextSibling()) {
            if (SameText(v->FCap().AsString(), name)) var = v;
          }
          const bool added = var == nullptr;
          // Values count as equal when they agree in the decimals shown: with at most 3 places,
          // 1.0001 and 1.0004 both round to 1.000 and give rkReplacedNoChange.
          const auto rounded = [](const TProjVar& v) {
            const TDouble value = v.Value();
            return value.IsNull() ? TDouble() : TDouble(static_cast<double>(RoundToDecs(v.Decs().Max, value.Value())));
          };
          TDouble before;
          if (added) {
            var = Add();
            var->FCap().SetAsString(name);
          } else {
            // Has to be read before the formula is set, because FieldChanged recalculates the
            // value at once.
            before = rounded(*var);
            var->Edit();
          }
          var->FFormula().SetAsString(name_formula[i + 1]);
          var->Post();
          if (added) {
            result.Kind = rkAdded;
          } else {
            const TDouble after = rounded(*var);
            result.Kind =
                after.IsNull() == before.IsNull() && after.Value() == before.Value() ? rkReplacedNoChange : rkReplaced;
          }
        }
      } catch (const Exception&) {
        result.Kind = rkError;
      }
      // Pushed for failed and invalid names as well, so that result i belongs to the pair at 2*i
      // and 2*i+1.
      results.push_back(result);
    }
    ReCalc();
  } catch (const Exception&) {
    // The results gathered so far stand.
  }
  return results;
}

// Fills the parser from stored values without evaluating any formula. `max_sort_id` is inclusive
// and relies on the list being in sort order: with the sort IDs 3, 5 and 7 and a limit of 5, the
// loop stops at the third variable. Without `on_error` a name the parser rejects is skipped
// silently.
void TProjVarList::CollectVars(TCustomMathParser& parser, TProjVar::TVarKinds kinds, const TAddErrorEvent& on_error,
                               TInteger max_sort_id) {
  parser.ClearVars(1);
  for (TProjVar* v = FirstChild(); v; v = v->NextSibling()) {
    if (!max_sort_id.IsNull() && v->FSortID().AsInteger() > max_sort_id.Value()) break;
    const QString cap = v->FCap().AsString();
    if (!kinds.Contains(v->Kind()) || cap.isEmpty() || v->FValue_().IsNull()) continue;
    try {
      parser.AddObj(cap, 1, v->FValue_().AsRoundedFloat());
    } catch (const Exception& e) {
      if (!on_error) continue;
      TQuantityError error;
      error.ID = v->FID().IsNull() ? 0 : v->FID().AsLargeInt();
      error.Zeile = v->FSortID().IsNull() ? 0 : v->FSortID().AsInteger();
      // Only a parse error knows its column; other exceptions report 0.
      const auto* parse_error = dynamic_cast<const EParserParseError*>(&e);
      error.Column = parse_error ? parse_error->Column() : 0;
      error.Msg = e.Message();
      error.bCap = true;
      on_error(error);
    }
  }
}

// `value` is written only when the result is true, so a caller can preset it. If several records
// match, the first one decides, even when its value is null.
bool TProjVarList::GetProjVarValue(TOPContext* context, const QString& name, double& value, int64_t project_id) {
  TOPPtr<TProjVarList> list = TemporaryList<TProjVarList>(context);
  TOPPtr<TProjVar> example = Example<TProjVar>();
  example->FProjectID().SetAsLargeInt(project_id);
  example->FCap().SetAsString(name);
  list->Load(example.get(), foAnd);
  const TProjVar* first = list->FirstChild();
  if (!first || first->FValue_().IsNull()) return false;
  value = first->FValue_().AsRoundedFloat();
  return true;
}

bool TProjVarList::GlobalVarsExists(TOPContext* context, const QStringList& vars, QStringList& exists,
                                    int64_t project_id) {
  exists.clear();
  if (vars.isEmpty()) return false;
  TOPPtr<TProject> project = TProject::CreateProject(context, project_id);
  if (!project) return false;
  // The list of a project record made just for this call, so neither the field restriction nor the
  // partial loading touches a list in use elsewhere.
  TProjVarList* list = project->ProjVarsUnloaded();
  list->SetFieldsOverride({QStringLiteral("Cap")});
  // One load per name: the names are compared by the back end, never written into a statement.
  for (const QString& name : vars) {
    TOPPtr<TProjVar> example = Example<TProjVar>();
    example->FProjectID().SetAsLargeInt(project_id);
    example->FCap().SetAsString(name);
    example->SetKind(TProjVar::vkGlobalVar);
    list->LoadAdd(example.get(), foAnd);
  }
  for (const TProjVar* v = list->FirstChild(); v; v = v->NextSibling()) {
    const QString cap = v->FCap().AsString();
    if (!v->FValue_().IsNull() && !exists.contains(cap)) exists << cap;
  }
  return !exists.isEmpty();
}

// ===================================================================================================
// The project record

TProject::~TProject() = default;

// ---- Decimal places -------------------------------------------------------------------------------

TDecs TProject::GetDecsDef_(TDecsKind kind, const QString& unit) {
  (void)unit;
  // The unit does not influence the defaults; a kind outside the table gets (2, 2).
  return IsKnownKind(kind) ? kDefaultDecs[kind] : TDecs(2, 2);
}

TDecs TProject::GetDecs_(TProject* project, TDecsKind kind, int8_t calc_kind, const QString& unit) {
  return project ? project->GetDecs_(kind, unit, calc_kind) : GetDecsDef_(kind, unit);
}

// The source depends on the kind: stored rules for quantities, the currency for UP and TP, a
// project value for deductions and variables, and the default table for the rest. A discount
// differs from the default only after SetLoadedDecs. `unit` and `calc_kind` matter for the
// quantity kinds alone.
TDecs TProject::GetDecs_(TDecsKind kind, const QString& unit, int8_t calc_kind) {
  switch (kind) {
    case dkQuantity:
    case dkQuantityLineNormal:
    case dkQuantityLineVar:
      return QuantityRuleDecs(kind, unit, calc_kind);
    case dkDiscount:
      // The controller keeps a percentage discount to the places its bid's format carries.
      return FLoadedDecs[kind] ? *FLoadedDecs[kind] : GetDecsDef_(kind);
    case dkUP:
    case dkTP: {
      if (FLoadedDecs[kind]) return *FLoadedDecs[kind];
      const TCurr* curr = Curr();
      // The default is returned without being cached, so the next call asks for the currency
      // again.
      if (!curr) return GetDecsDef_(kind);
      // A currency with 2 decimals and 3 for unit prices gives (2, 3) for dkUP and (2, 2) for
      // dkTP.
      const TDecs decs = kind == dkUP ? TDecs(curr->CurrDecimals(), curr->EPDecimals())
                                      : TDecs(curr->CurrDecimals(), curr->CurrDecimals());
      FLoadedDecs[kind] = decs;
      return decs;
    }
    case dkDeduction:
    case dkProjVarGlobal:
    case dkProjVarLocal:
      if (!FLoadedDecs[kind]) FLoadedDecs[kind] = DecsFromProjValue(kind);
      return *FLoadedDecs[kind];
    default:
      return GetDecsDef_(kind);
  }
}

// One number n gives (n, n), two give (Min, Max) when 0 <= Min <= Max; anything else keeps the
// default. Each number is capped at 20 places.
TDecs TProject::DecsFromProjValue(TDecsKind kind) {
  TDecs decs = GetDecsDef_(kind);
  // Splitting always gives at least one part, so parts[0] exists even when the value is missing;
  // it is then empty, does not parse, and the default stays. "2,4" gives (2, 4), "4,2" keeps the
  // default and "25" becomes (20, 20).
  const QStringList parts = GetProjValue(kDecsPrefix + QString::fromUtf16(kDecsKindNames[kind])).split(u',');
  const std::optional<int> first = ParseInt(parts[0]);
  if (parts.size() == 1) {
    if (first && *first >= 0) decs = TDecs(ClampDecs(*first), ClampDecs(*first));
  } else {
    const std::optional<int> second = ParseInt(parts[1]);
    if (first && second && *first >= 0 && *second >= *first) decs = TDecs(ClampDecs(*first), ClampDecs(*second));
  }
  return decs;
}

// Loads and sorts the rules on first use, which is why QuantityRuleDecs calls it without needing
// the answer. The flag is set last, so an exception on the way leaves the rules to be loaded
// again.
bool TProject::QuantityRulesNameUnits() {
  if (!FQuantityDecsLoaded) {
    FQuantityDecs = QuantityDecsDirect();
    SortRules(FQuantityDecs);
    FQuantityRulesNameUnits = std::any_of(FQuantityDecs.begin(), FQuantityDecs.end(),
                                          [](const TQuantityDecs& r) { return !r.UPUnit.isEmpty(); });
    FQuantityDecsLoaded = true;
  }
  return FQuantityRulesNameUnits;
}

// Looks for a rule with the unit, then for one without a unit, then takes a default. Given "" with
// (2, 3) and "m2" with (0, 2), the unit "M2" gets (0, 2) and "kg" gets (2, 3).
TDecs TProject::QuantityRuleDecs(TDecsKind kind, const QString& unit, int8_t calc_kind) {
  (void)QuantityRulesNameUnits();  // loads the rules
  // Stored rules know only dkQuantity and dkQuantityLineVar, so normal lines follow the rules of
  // the quantity itself.
  const TDecsKind search = kind == dkQuantityLineNormal ? dkQuantity : kind;
  bool found = false;
  size_t at = FindRule(FQuantityDecs, search, calc_kind, unit, found);
  if (!found && !unit.isEmpty()) at = FindRule(FQuantityDecs, search, calc_kind, QString(), found);
  if (found) return FQuantityDecs[at].Decs;
  // Normal lines without a rule get (2, 2) and not the (2, 3) of the default table.
  return kind == dkQuantityLineNormal ? TDecs(2, 2) : GetDecsDef_(kind);
}

// Tells which calculation kinds need their quantities computed again. The rules of a kind are
// compared position by position, so both lists must be in the same order. A changed Min does not
// count; a contract rule going from Max 3 to Max 2 includes prQuantityContract.
TBQObj::TProjReCalcs TProject::TQuantityDecs::MustRecalc(const std::vector<TQuantityDecs>& old_rules,
                                                         const std::vector<TQuantityDecs>& new_rules) {
  constexpr TBQObj::TProjReCalc kRecalcOfKind[] = {TBQObj::prQuantityEstimate, TBQObj::prQuantityContract,
                                                   TBQObj::prQuantityBilled};
  TBQObj::TProjReCalcs result;
  for (int8_t calc_kind = 0; calc_kind < 3; ++calc_kind) {
    std::vector<const TQuantityDecs*> before;
    std::vector<const TQuantityDecs*> after;
    for (const TQuantityDecs& rule : old_rules)
      if (rule.CalcKind == calc_kind) before.push_back(&rule);
    for (const TQuantityDecs& rule : new_rules)
      if (rule.CalcKind == calc_kind) after.push_back(&rule);
    // Unequal counts settle the matter at once, and this also keeps the index below valid for both
    // vectors.
    bool differs = before.size() != after.size();
    for (size_t i = 0; !differs && i < before.size(); ++i)
      differs = !SameText(before[i]->UPUnit, after[i]->UPUnit) || before[i]->Decs.Max != after[i]->Decs.Max;
    if (differs) result.Include(kRecalcOfKind[calc_kind]);
  }
  return result;
}

// Parses the stored text afresh, past the cache. A line "Estimate.Pos=m2=2;3<tab>kg=0;1", with a
// tab character between the items, gives two dkQuantity rules of calculation kind 0: "m2" with (2,
// 3) and "kg" with (0, 1). Lines and items that do not fit this form are skipped, so one bad entry
// does not cost the others.
std::vector<TProject::TQuantityDecs> TProject::QuantityDecsDirect() {
  std::vector<TQuantityDecs> rules;
  for (const QString& line : Lines(GetProjValue(kDecsQuantity))) {
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0) continue;
    const QString name = line.left(eq).trimmed();
    const qsizetype dot = name.indexOf(u'.');
    if (dot < 0) continue;
    const QString calc_word = name.left(dot);
    const QString line_word = name.mid(dot + 1);
    int calc_kind = -1;
    for (int k = 0; k < 3; ++k) {
      if (SameText(calc_word, QString::fromUtf16(kCalcKindWords[k]))) calc_kind = k;
    }
    TDecsKind kind;
    if (SameText(line_word, QStringLiteral("Pos"))) {
      kind = dkQuantity;
    } else if (SameText(line_word, QStringLiteral("Var"))) {
      kind = dkQuantityLineVar;
    } else {
      continue;
    }
    if (calc_kind < 0) continue;
    for (const QString& item : line.mid(eq + 1).split(u'\t')) {
      const qsizetype item_eq = item.indexOf(u'=');
      if (item_eq < 0) continue;
      const QStringList numbers = item.mid(item_eq + 1).split(u';');
      const std::optional<int> min = ParseInt(numbers[0]);
      // A single number stands for both limits: "m2=3" means (3, 3). A second number that is
      // present but unreadable drops the item.
      const std::optional<int> max = numbers.size() > 1 ? ParseInt(numbers[1]) : min;
      if (!min || !max) continue;
      rules.push_back(
          {kind, static_cast<int8_t>(calc_kind), item.left(item_eq), TDecs(ClampDecs(*min), ClampDecs(*max))});
    }
  }
  return rules;
}

// The inverse of QuantityDecsDirect: one line for each pair of calculation kind and rule kind, in
// order of first appearance. Rules that this format cannot express are left out. An empty set
// gives empty text, and SetProjValue then removes the stored value.
void TProject::SetQuantityDecsDirect(const std::vector<TQuantityDecs>& rules) {
  struct Line {
    int8_t calc_kind;
    TDecsKind kind;
    QStringList items;
  };
  std::vector<Line> lines;
  for (const TQuantityDecs& rule : rules) {
    if (rule.CalcKind < 0 || rule.CalcKind > 2 || (rule.Kind != dkQuantity && rule.Kind != dkQuantityLineVar)) continue;
    auto it = std::find_if(lines.begin(), lines.end(),
                           [&](const Line& l) { return l.calc_kind == rule.CalcKind && l.kind == rule.Kind; });
    if (it == lines.end()) it = lines.insert(lines.end(), Line{rule.CalcKind, rule.Kind, {}});
    it->items << QStringLiteral("%1=%2;%3").arg(rule.UPUnit).arg(rule.Decs.Min).arg(rule.Decs.Max);
  }
  QStringList text;
  for (const Line& line : lines) {
    text << QString::fromUtf16(kCalcKindWords[line.calc_kind]) +
                (line.kind == dkQuantity ? QStringLiteral(".Pos=") : QStringLiteral(".Var=")) + line.items.join(u'\t');
  }
  SetProjValue(kDecsQuantity, text.join(QStringLiteral("\r\n")));
  FQuantityDecsLoaded = false;
}

// Stores decimals in the project and returns false for the kinds that have no stored form there.
// dkQuantityLineNormal is one of these, since it follows the rule for dkQuantity.
bool TProject::SetDecs_(TDecsKind kind, TDecs decs, int8_t calc_kind, const QString& unit) {
  switch (kind) {
    case dkQuantity:
    case dkQuantityLineVar: {
      std::vector<TQuantityDecs> rules = QuantityDecsDirect();
      // FindRule needs sorted rules, and its position serves both to replace a match and to insert
      // a new rule at the right place.
      SortRules(rules);
      bool found = false;
      const size_t at = FindRule(rules, kind, calc_kind, unit, found);
      if (found) {
        rules[at].Decs = decs;
      } else {
        rules.insert(rules.begin() + static_cast<std::ptrdiff_t>(at), TQuantityDecs{kind, calc_kind, unit, decs});
      }
      SetQuantityDecsDirect(rules);
      return true;
    }
    case dkDeduction:
    case dkProjVarGlobal:
    case dkProjVarLocal:
      SetProjValue(kDecsPrefix + QString::fromUtf16(kDecsKindNames[kind]),
                   QStringLiteral("%1,%2").arg(decs.Min).arg(decs.Max));
      ClearDecsCache();
      return true;
    default:
      return false;
  }
}

// Puts a value into the cache without storing it, so it lasts until the cache is cleared or the
// currency changes. It has an effect only for the kinds that GetDecs_ looks up in FLoadedDecs.
void TProject::SetLoadedDecs(TDecsKind kind, TDecs decs) {
  if (IsKnownKind(kind)) FLoadedDecs[kind] = decs;
}

std::array<TDecs, TProject::kDecsKindCount> TProject::AllDecs() {
  std::array<TDecs, kDecsKindCount> all;
  // Calculation kind -1 matches no quantity rule, so the three quantity kinds show their fallbacks
  // here, whatever rules the project has.
  for (int k = 0; k < kDecsKindCount; ++k) all[k] = GetDecs_(static_cast<TDecsKind>(k), QString(), -1);
  return all;
}

// Also forgets what SetLoadedDecs put in: the discount is back at its default until it is set
// again, while the other kinds are derived anew at the next use.
void TProject::ClearDecsCache() {
  FLoadedDecs.fill(std::nullopt);
  FQuantityDecsLoaded = false;
}

// ---- Currency -------------------------------------------------------------------------------------

std::unique_ptr<TCurrList> TProject::CreateCurrList(TOPContext* context, TProject* project) {
  (void)context;  // no context of this program offers suite settings
  auto list = std::make_unique<TCurrList>();
  try {
    if (project)
      ReadIniText(project->GetProjValue(kIniCurrList), [&](const TMemIniFile& ini) { list->ReadFromIni(ini); });
  } catch (const Exception&) {
    // The list stays as far as it was filled.
  }
  return list;
}

std::unique_ptr<TCurrList> TProject::CreateCurrList() { return CreateCurrList(Context(), this); }

TCurrList* TProject::CurrList() {
  assert(model::internal::OnMainThread());
  if (!FCurrList) {
    FCurrList = CreateCurrList();
    // FCurr points into the currency list, so a pointer from an earlier list must not survive the
    // making of a new one.
    FCurr = nullptr;
  }
  return FCurrList.get();
}

// The result is borrowed from the currency list and may be nullptr; callers have to check it. It
// stays cached until the currency field changes or the children are freed.
TCurr* TProject::Curr() {
  if (FCurr) return FCurr;
  TCurrList* list = CurrList();
  const QString code = GetCurrISOOrSys(FCurrency().AsString());
  FCurr = list->Find(code);
  if (!FCurr) {
    FCurr = list->Force(code);
    // The currency list was read before this currency was in it, so the stored settings are read
    // once more, this time into the new entry.
    if (FCurr && FCurr->Kind() == ckUser) {
      try {
        ReadIniText(GetProjValue(kIniCurrList), [this](const TMemIniFile& ini) { FCurr->ReadFromIni(ini); });
      } catch (const Exception&) {
        // The currency keeps what it has.
      }
    }
  }
  return FCurr;
}

std::unique_ptr<TCurrCalc> TProject::CreateCurrCalc(const QString& other) {
  TCurr* own = Curr();
  return std::make_unique<TCurrCalc>(own, CurrList()->Force(other));
}

QString TProject::FmtCurr(bool display, Currency value) {
  const TCurr* curr = Curr();
  if (!curr) return CurrToStr(value);
  return FormatCurr(display ? curr->CurrencyMask() : curr->EditMask(), value, ProgramFormatSettings());
}

// Changes single entries within the stored INI text, so the settings of other currencies survive.
// Euro short names take precedence over those of `curr`, and with both euro flags set
// csEuroListNew decides. The value is written only if the text has changed.
void TProject::SaveCurr(const TCurr& curr, TOPContext* context, TCurrSaves saves, TProject* project) {
  (void)context;  // no context of this program offers suite settings
  if (!project) return;
  const QString before = project->GetProjValue(kIniCurrList);
  TMemIniFile ini{QString()};
  SetIniText(ini, before);
  if (saves.Contains(csUPDecimals)) curr.WriteEPDecimals(ini);
  if (saves.Contains(csEuroListOld) || saves.Contains(csEuroListNew)) {
    TCurrList::WriteEuroShort(ini, saves.Contains(csEuroListNew));
  } else if (saves.Contains(csCurrShort)) {
    TCurrList::WriteCurrShorts(ini, curr.ISO(), curr.CurrShortList().split(u'\n'));
  }
  const QString after = ini.GetStrings().join(QStringLiteral("\r\n"));
  if (after != before) project->SetProjValue(kIniCurrList, after);
}

void TProject::SaveCurrList(const TCurrList& list, TOPContext* context, TProject* project) {
  (void)context;
  if (!project) return;
  // Starts from an empty INI, so the whole stored value is replaced, unlike in SaveCurr.
  TMemIniFile ini{QString()};
  list.WriteToIni(ini);
  project->SetProjValue(kIniCurrList, ini.GetStrings().join(QStringLiteral("\r\n")));
}

// ---- Project values -------------------------------------------------------------------------------

TProjPropList* TProject::ProjValues() {
  assert(model::internal::OnMainThread());
  return GetLoadedSubList(FProjValues);
}

// Once the values list exists it answers; before that each call is a query of its own. A missing
// value and a failed read both come back as empty text, so callers need a default for it.
QString TProject::GetProjValue(const QString& name) {
  try {
    if (FProjValues) return FProjValues->GetLoadedValue(name);
    return GetProjValue(Context(), name, FID().IsNull() ? 0 : FID().AsLargeInt());
  } catch (const Exception&) {
    return QString();
  }
}

void TProject::SetProjValue(const QString& name, const QString& value) {
  // The caches built from "Decs." values follow them.
  if (name.startsWith(kDecsPrefix, Qt::CaseInsensitive)) {
    // Just the kinds read from project values are reset. UP and TP come from the currency, and the
    // discount from SetLoadedDecs, so they stay.
    for (const TDecsKind kind : {dkDeduction, dkProjVarGlobal, dkProjVarLocal}) FLoadedDecs[kind].reset();
    FQuantityDecsLoaded = false;
  }
  TOPProvider* provider = Provider();
  // A list that exists must take the change itself, or it would go on answering with the old
  // value. Without a real back end the list is the only place to keep the value. Otherwise the one
  // record is written directly, which needs a project ID; without one nothing is kept.
  if (FProjValues || !provider || dynamic_cast<TOPNullProvider*>(provider)) {
    ProjValues()->SetLoadedValue(name, value);
  } else if (!FID().IsNull()) {
    SetProjValue(Context(), name, value, FID().AsLargeInt());
  }
}

QString TProject::GetProjValue(TOPContext* context, const QString& name, int64_t project_id) {
  try {
    const TOPPtr<TProjProp> item = TProjProp::FindItem(context, name, false, project_id);
    return item ? item->Value() : QString();
  } catch (const Exception&) {
    return QString();
  }
}

void TProject::SetProjValue(TOPContext* context, const QString& name, const QString& value, int64_t project_id) {
  // A record is made only for a non-empty value, so clearing a value that was never stored writes
  // nothing.
  TOPPtr<TProjProp> item = TProjProp::FindItem(context, name, !value.isEmpty(), project_id);
  if (!item) return;
  if (value.isEmpty()) {
    // The smart pointer lets go of the record before Delete, so that it does not free it a second
    // time.
    if (!item->IsNew()) item.release()->Delete();
    return;
  }
  item->SetValue(value);
  item->Post();
}

// ---- Variables and parser -------------------------------------------------------------------------

TProjVarList* TProject::ProjVars() {
  assert(model::internal::OnMainThread());
  return GetLoadedSubList(FProjVars);
}

TBQObj* TProject::Content() {
  assert(model::internal::OnMainThread());
  if (!FContent) FContent = TBQObj::Create(this, Context());
  return FContent;
}

// Makes the list without loading it, so the caller decides what goes in. If ProjVars has been
// called before, it is the same list with its content.
TProjVarList* TProject::ProjVarsUnloaded() {
  assert(model::internal::OnMainThread());
  return GetSubList(FProjVars);
}

std::unique_ptr<TMathParser> TProject::CreateParser() {
  // The identifier characters are widened once by model::initialize(), not here.
  auto parser = std::make_unique<TMathParser>();
  TREBFunc::AddFuncs(*parser);
  return parser;
}

std::unique_ptr<TMathParser> TProject::CreateParser(bool init_proj_vars) {
  std::unique_ptr<TMathParser> parser = CreateParser();
  if (init_proj_vars) InitParserProjVars(*parser);
  return parser;
}

// Knows the global variables as they were stored at the first call. After a change to them
// ParserRelease is needed; the next call then builds a new parser. References from before the
// release are invalid.
TMathParser& TProject::Parser() {
  assert(model::internal::OnMainThread());
  if (!FParser) FParser = CreateParser(true);
  return *FParser;
}

void TProject::ParserRelease() { FParser.reset(); }

// Reads from the store and not from FProjVars, so unposted edits are not seen. Nothing is
// calculated here: only global variables with a caption and a value are fetched, with the few
// fields needed, and their rounded values are defined.
void TProject::InitParserProjVars(TCustomMathParser& parser) {
  TOPPtr<TProjVarList> list = TemporaryList<TProjVarList>(Context());
  const TOPObjectInfos& infos = *TProjVar::ClassType().Infos();
  IOPFilterPtr filter = CreateOPFilter();
  filter->Add(infos.FieldByName(QStringLiteral("ProjectID")), QString::number(FID().IsNull() ? 0 : FID().AsLargeInt()),
              fcCaseInSensitive, foAnd, fcEqual);
  filter->Add(infos.FieldByName(QStringLiteral("Kind")), QString::number(TProjVar::vkGlobalVar), fcCaseInSensitive,
              foAnd, fcEqual);
  filter->Add(infos.FieldByName(QStringLiteral("Cap")), QString(), fcCaseInSensitive, foAnd, fcNotIsNull);
  filter->Add(infos.FieldByName(QStringLiteral("Value_")), QString(), fcCaseInSensitive, foAnd, fcNotIsNull);
  const QStringList fields = {QStringLiteral("ID"), QStringLiteral("SortID"), QStringLiteral("Cap"),
                              QStringLiteral("Value_")};
  filter->SetFieldsOverride(fields);
  list->SetFieldsOverride(fields);
  list->Load(filter);
  for (const TProjVar* v = list->FirstChild(); v; v = v->NextSibling()) {
    try {
      parser.AddObj(v->FCap().AsString(), 1, v->FValue_().AsRoundedFloat());
    } catch (const Exception&) {
      // The next variable follows.
    }
  }
}

// ---- Lookup creators ------------------------------------------------------------------------------

TOPPtr<TProject> TProject::CreateProject(TOPContext* context, int64_t id) {
  TOPPtr<TProjectList> list = TemporaryList<TProjectList>(context);
  TOPPtr<TProject> example = Example<TProject>();
  example->FID().SetAsLargeInt(id);
  list->Load(example.get(), foAnd);
  TProject* project = list->FirstChild();
  if (!project) return nullptr;
  // Taken out of the temporary list, which is freed on return; from here on the caller owns the
  // record.
  project->Detach();
  return TOPPtr<TProject>(project);
}

bool TProject::GetStdTemplateID(TOPContext* context, bool force_create, int64_t& project_id) {
  TOPPtr<TProjectList> list = TemporaryList<TProjectList>(context);
  TOPPtr<TProject> example = Example<TProject>();
  example->SetKind_(pkStandardTemplate);
  list->SetSortStr(QStringLiteral("ID"));
  list->Load(example.get(), foAnd);
  if (!list->FirstChild() && force_create) {
    TProject* created = list->Add();
    created->FCap().SetAsString(QStringLiteral("Projektvorlage (Standard)"));
    created->FCurrency().SetAsString(QStringLiteral("EUR"));
    created->SetKind_(pkStandardTemplate);
    created->Post();
  }
  // The list is sorted by ID, so with several templates the one with the highest ID wins; one just
  // added stands at the end. Without a template project_id is left as it was.
  const TProject* last = list->LastChild();
  if (!last) return false;
  project_id = last->FID().AsLargeInt();
  return true;
}

// Finds the trash record of project `id` by its kind and source ID. A record made here always gets
// the fields copied, whatever `copy_fields` says. If the source project is gone the function
// raises before posting, so a new record is not stored.
TOPPtr<TProject> TProject::CreateTrashProject(TOPContext* context, bool force_create, bool copy_fields, int64_t id) {
  TOPPtr<TProjectList> list = TemporaryList<TProjectList>(context);
  TOPPtr<TProject> example = Example<TProject>();
  example->SetKind_(pkTrash);
  example->FSourceID().SetAsLargeInt(id);
  list->Load(example.get(), foAnd);
  TProject* found = list->FirstChild();
  if (!found && force_create) {
    found = list->Add();
    copy_fields = true;
  }
  if (!found) return nullptr;
  found->Detach();
  TOPPtr<TProject> trash(found);  // freed on the way out when copying fails
  if (copy_fields) {
    const TOPPtr<TProject> source = CreateProject(context, id);
    if (!source) throw Exception(QStringLiteral("Das Projekt existiert nicht."));
    trash->Edit();
    const TOPObjectInfos& infos = trash->ObjectInfos();
    for (int i = 0; i < infos.Count(); ++i) {
      const TOPFieldInfo& info = infos.GetItem(i);
      // Only plain data fields are copied, which keeps the record's own ID and the other managed
      // fields. The UUID is left out so that two projects never share one. Source and target are
      // of the same class, so one index fits both.
      if (info.DataKind() != fdkData || info.Name() == u"UUID") continue;
      const TOPField from = source->GetFieldByIdx(i);
      trash->GetFieldByIdx(i).Assign(&from);
    }
    // Has to follow the loop, which may have brought over the kind and source ID of the original.
    trash->SetKind_(pkTrash);
    trash->FSourceID().SetAsLargeInt(id);
    trash->Post();
  }
  return trash;
}

// Age is judged by ID: the lowest IDs count as oldest. The load fetches the IDs without a limit,
// and `max` cuts only the result; 0 gives an empty vector.
std::vector<int64_t> TProject::GetOldestProjectIDs(TOPContext* context, uint8_t max) {
  TOPPtr<TProjectList> list = TemporaryList<TProjectList>(context);
  list->SetFieldsOverride({QStringLiteral("ID")});
  list->SetSortStr(QStringLiteral("ID"));
  IOPFilterPtr filter = CreateOPFilter();
  filter->SetOPClass(&TProject::ClassType());
  filter->SetSortFields(QStringLiteral("ID"));
  filter->SetFieldsOverride({QStringLiteral("ID")});
  list->Load(filter);
  std::vector<int64_t> ids;
  for (const TProject* p = list->FirstChild(); p && ids.size() < max; p = p->NextSibling()) {
    ids.push_back(p->FID().AsLargeInt());
  }
  return ids;
}

TOPPtr<TProject> TProject::CreateStdTemplate(TOPContext* context, bool force_create) {
  int64_t id = 0;
  return GetStdTemplateID(context, force_create, id) ? CreateProject(context, id) : nullptr;
}

// ---- Kind, rights, long texts ---------------------------------------------------------------------

TProject::TProjectKind TProject::Kind_() const {
  // Null, zero and numbers outside the enumeration read as a normal project.
  const int32_t value = FKind().IsNull() ? 0 : FKind().AsInteger();
  return value >= pkNormal && value <= pkStandardTemplate ? static_cast<TProjectKind>(value) : pkNormal;
}

void TProject::SetKind_(TProjectKind kind) {
  if (kind != pkNormal) {
    FKind().SetAsInteger(kind);
    return;
  }
  FKind().Clear();
  // On an example object the null kind is a criterion: a filter made from it selects normal projects.
  if (!Context()) FKind().SetIsFlagSet(TOPField::ffModified, true);
}

// Fails closed: an empty or unreadable rights table gives rights with uaProjectItem locked, not
// open ones.
std::unique_ptr<TUserAccesses> TProject::BuildDirectRights() {
  auto rights = std::make_unique<TUserAccesses>();
  rights->SetMaster(nullptr);  // UserMaster: no context of this program offers one
  const QByteArray bytes = FUserAccess().AsBytes();
  if (bytes.isEmpty() || !rights->LoadFromBytes(bytes)) rights->SetLockedApps(TUserApps{uaProjectItem});
  return rights;
}

// The outcome is all or nothing: an administrator gets a fresh object before the project's table
// is even read, and a project that is not locked gets one common entry with all rights in place of
// its own entries. A locked project keeps the rights from its table.
std::unique_ptr<TUserAccesses> TProject::BuildRights() {
  auto rights = std::make_unique<TUserAccesses>();
  rights->SetMaster(nullptr);
  if (rights->IsAdminG()) return rights;
  rights = BuildDirectRights();
  if (!rights->LockedApps().Contains(uaProjectItem)) {
    while (rights->Count() > 0) rights->Delete(0);
    const int common = rights->Add(QString(), ukCommon);
    rights->GetItems(common).UserAccess().ExpandProjectItem(pirAllRights);
  }
  return rights;
}

TUserAccesses& TProject::Rights() {
  assert(model::internal::OnMainThread());
  if (!FRights) FRights = BuildRights();
  return *FRights;
}

// Passing nullptr empties the field, and BuildDirectRights reads an empty field as locked, so this
// closes the project and does not open it.
void TProject::SetDirectRights(const TUserAccesses* rights) {
  FUserAccess().Clear();
  if (rights) FUserAccess().SetAsBytes(rights->AsBytes());
}

TProject::TFontRec TProject::LongTextFont() {
  TFontRec font;
  font.Name = GetProjValue(kFontName);
  if (font.Name.isEmpty()) font.Name = QStringLiteral("Arial");
  const std::optional<int> size = ParseInt(GetProjValue(kFontSize));
  // Only 8, 10 and 12 are accepted; a stored 9 reads as 10, just like a missing or unreadable
  // size.
  font.Size = size && (*size == 8 || *size == 10 || *size == 12) ? *size : 10;
  return font;
}

void TProject::SetLongTextFont(const TFontRec& font) {
  SetProjValue(kFontSize, QString::number(font.Size));
  SetProjValue(kFontName, font.Name);
}

QByteArray TProject::LongTextTemplate() { return GetLongTextTemplate(LongTextFont()); }

QByteArray TProject::GetLongTextTemplate(const TFontRec& font) {
  // RTF gives font sizes in half points, so size 10 is written as fs20.
  const QString rtf =
      QStringLiteral("{\\rtf1\\ansi\\deff0\\uc1\\ansicpg1252\\deftab720{\\fonttbl{\\f0\\fnil\\fcharset1 ") + font.Name +
      QStringLiteral(
          ";}}{\\colortbl\\red0\\green0\\blue0;\\red255\\green255\\blue255}"
          "\\pard\\plain\\f0\\fs") +
      QString::number(2 * font.Size) + QStringLiteral("\\par}");
  return StrToAnsiStr(rtf);
}

// ---- Overrides ------------------------------------------------------------------------------------

void TProject::ItemRemoved(TOPObjectBase* child) {
  // The sub-objects are owned elsewhere in the tree and these are only pointers to them. Clearing
  // the pointer lets the accessor make a new object next time instead of returning one that is
  // gone.
  if (child == FAddresses) FAddresses = nullptr;
  if (child == FUserProps) FUserProps = nullptr;
  if (child == FProjValues) FProjValues = nullptr;
  if (child == FProjVars) FProjVars = nullptr;
  if (child == FContent) FContent = nullptr;
  TProjectBase::ItemRemoved(child);
}

void TProject::FreeChildren() {
  TProjectBase::FreeChildren();
  FParser.reset();
  // Cleared before the list it points into is freed.
  FCurr = nullptr;
  FCurrList.reset();
  ClearDecsCache();
}

// Without `must_allocate` the child may be nullptr although the result is true; false means that
// the index is past the end. The order must match the names in EnumSubNames.
bool TProject::EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) {
  switch (index) {
    case 0:
      child = must_allocate ? ProjValues() : FProjValues;
      return true;
    case 1:
      child = must_allocate ? Addresses() : FAddresses;
      return true;
    case 2:
      child = must_allocate ? ProjVars() : FProjVars;
      return true;
    case 3:
      child = must_allocate ? Content() : FContent;
      return true;
    case 4:
      child = must_allocate ? UserProps() : FUserProps;
      return true;
    default:
      return false;
  }
}

bool TProject::EnumSubNames(int index, QString& name) {
  static const char16_t* const kNames[] = {u"ProjValues", u"Addresses", u"ProjVars", u"Content", u"UserProps"};
  if (index < 0 || index >= static_cast<int>(std::size(kNames))) return false;
  name = QString::fromUtf16(kNames[index]);
  return true;
}

void TProject::CalcFieldData(TOPField& field) {
  if (field == FIsProjLocked()) {
    // Starts as locked, so that an exception while reading the rights leaves the project closed.
    // The direct rights are used, not Rights, so the field shows the project's own state even to
    // an administrator.
    bool locked = true;
    try {
      locked = BuildDirectRights()->LockedApps().Contains(uaProjectItem);
    } catch (const Exception&) {
      // A rights table that cannot be read locks the project.
    }
    field.SetAsBoolean(locked);
    return;
  }
  // The four fields are computed together, whichever of them is asked for.
  if (field == FBuildSiteName() || field == FBuildSiteStreet() || field == FBuildSiteZIP() || field == FBuildSiteCity())
    CalcBuildSite();
}

void TProject::FieldChanged(TOPField* field) {
  TProjectBase::FieldChanged(field);
  if (!field) return;
  // Both fields go into the rights, so the next call of Rights has to build them again. References
  // handed out before become invalid.
  if (*field == FUserAccess() || *field == FUser_()) FRights.reset();
  if (*field == FCurrency()) {
    // UP and TP decimals follow the currency. The currency list itself stays, as it is not tied to
    // the chosen currency, and Curr looks up the new code in it.
    FLoadedDecs.fill(std::nullopt);
    FCurr = nullptr;
  }
}

void TProject::DoBeforePost() {
  TProjectBase::DoBeforePost();
  if (!IsNew()) StampChanged(FChanged(), FChanger());
}

void TProject::InitNew() {
  TProjectBase::InitNew();
  StampCreated(FCreated(), FCreator());
  SetKind_(pkNormal);
  // Needs the creator, so it has to come after StampCreated.
  FUser_().SetAsString(FCreator().AsString());
  FUUID().SetAsAnsiString(TOPProvider::CreateNewUUID(TOPProvider::utMinimum).toLatin1());
  // Without this default a new project would have an empty rights table, which reads as locked.
  // The common entry gives everyone all project rights.
  if (FUserAccess().IsNull()) {
    TUserAccesses rights;
    const int common = rights.Add(QString(), ukCommon);
    rights.GetItems(common).UserAccess().ExpandProjectItem(pirAllRights);
    FUserAccess().SetAsBytes(rights.AsBytes());
  }
  const TDouble vat = ZVBOpts().ODVAT.GetAsFloatVal();
  if (!vat.IsNull()) FVAT().SetAsFloat(vat.Value());
}

// Amounts follow the TP decimals of the currency whatever the field, and the area and ratio fields
// always show 2 places.
bool TProject::GetFieldDecs(const TOPField& field, TOPDecs& decs) {
  if (field.DataType() == fdtCurrency) {
    decs = GetDecs_(dkTP, QString(), -1);
    return true;
  }
  if (field == FVAT()) {
    decs = GetDecs_(dkVAT, QString(), -1);
    return true;
  }
  if (field == FFSR() || field == FSOI() || field == FParcel() || field == FUtilitySpace() || field == FFloorSpace()) {
    decs = TDecs(2, 2);
    return true;
  }
  return TProjectBase::GetFieldDecs(field, decs);
}

bool TProject::GetFieldCurrFmt(const TOPField& field, TCurrencyFormat& fmt) {
  (void)field;
  const TCurr* curr = Curr();
  if (!curr) return TProjectBase::GetFieldCurrFmt(field, fmt);
  fmt.CurrencyString = curr->CurrShort();
  fmt.CurrencyFormat = curr->CurrFormat();
  return true;
}

bool TProject::GetDisplayLabel(const TOPFieldInfo& info, QString& label) const {
  // The labels are matched by field position, so a field inserted among the labelled ones shifts
  // those after it unless the table gets an entry too. Positions without a label clear the text
  // and return false.
  const int index = info.Index();
  if (index < 0 || index >= static_cast<int>(std::size(kLabels))) {
    label.clear();
    return false;
  }
  label = QString::fromUtf16(kLabels[index]);
  return true;
}
