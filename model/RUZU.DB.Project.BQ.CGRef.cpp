/*
 * Assigns a BQ item's bookings to numbers in the project's CG systems, by percentage, quantity or
 * a single quantity line, and checks that they add up. An item holds one list, loaded on first
 * request and narrowed to the calculation kinds asked for; a kind without bookings falls back to
 * those of a lower kind. Sorting must precede the check: the content section's comparer orders the
 * bookings by system and number and marks unknown ones, then CalcState sums each run of one system
 * and marks overruns and underruns. The comparer caches systems and number indexes until it is
 * cleared.
 */
#include "model/RUZU.DB.Project.BQ.CGRef.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include <QHash>
#include <QUuid>

#include "model/RUZU.DB.Project.BQ.QuantityLine.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "model/RUZU.DB.Project.CG.h"
#include "model/RUZU.DB.Project.h"
#include "persistence/OP.Filter.h"

namespace {

using TCalcKind = TBQItem::TCalcKind;
// Ascending order matters: CalcKind of the list walks it backwards to find the highest kind, and
// the kinds also serve as indexes into three-entry arrays.
constexpr std::array<TCalcKind, 3> kCalcKinds{TBQItem::ckEstimate, TBQItem::ckContract, TBQItem::ckBilled};

// Indexed by TCGSplittType, so the order must match the enumeration. The empty caption belongs to
// cstUnknown and is left out of the text lookup.
constexpr std::array<const char16_t*, 4> kSplittCaptions{u"", u"Prozent", u"Menge", u"Mengenzeile"};

// The members of one check group (unit mismatch, overrun, underrun) for a calculation kind.
TCGRefState Mismatch(TCalcKind kind) { return static_cast<TCGRefState>(int{crsUnitMismatchEst} + int{kind}); }
// Works by offset: the three states of a group must follow one another in the order estimate,
// contract, billed.
TCGRefState Overrun(TCalcKind kind) { return static_cast<TCGRefState>(int{crsValueOverrunEst} + int{kind}); }
TCGRefState Underrun(TCalcKind kind) { return static_cast<TCGRefState>(int{crsValueUnderrunEst} + int{kind}); }

// What the sort found out about a booking; kept through a check.
TCGRefStates SortStates(TCGRefStates states) {
  // Built up from nothing, so results of an earlier check disappear and only the two marks set by
  // SortList remain.
  TCGRefStates kept;
  for (TCGRefState s : {crsCGNotFound, crsCGItemNotFound}) {
    if (states.Contains(s)) kept.Include(s);
  }
  return kept;
}

// A value read rounded; null reads 0 in the sums and comparisons of the check.
double RoundedOrZero(const TOPField& field) { return field.IsNull() ? 0.0 : field.AsRoundedFloat(); }

// A missing provider counts as one that stores nothing. Callers rely on this to decide whether a
// list could be read again after being dropped.
bool IsNullProvider(TOPProvider* provider) { return !provider || dynamic_cast<TOPNullProvider*>(provider); }

// The GUID a text stands for in any of its three forms; nothing for any other text.
std::optional<QUuid> ReadGuid(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  try {
    return TOPProvider::GetUUIDStrToGuid(text);
  } catch (const EConvertError&) {
    return std::nullopt;  // foreign group names are kept as they are
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------

TCGSplittType TBQCGRef::Kind() const {
  // A quantity-line booking is stored as cgtQuantity together with a QuantityID, so the kind comes
  // from two fields. Null and numbers outside the enumeration read cstUnknown.
  if (FKind().IsNull()) return cstUnknown;
  const int32_t kind = FKind().AsInteger();
  if (kind < cstUnknown || kind > cgtQuantityLine) return cstUnknown;
  if (kind == cgtQuantity && !FQuantityID().IsNull()) return cgtQuantityLine;
  return static_cast<TCGSplittType>(kind);
}

// The counterpart of Kind: cgtQuantityLine is written as cgtQuantity and reads back as a line only
// while FQuantityID is set. Unknown kinds are stored as null.
void TBQCGRef::SetKind(TCGSplittType kind) {
  if (kind == cstUnknown || kind > cgtQuantityLine) {
    FKind().Clear();
  } else {
    FKind().SetAsInteger(kind == cgtQuantityLine ? cgtQuantity : kind);
  }
}

// Numbers out of range read as estimate, which keeps the result usable as an index into the
// per-kind arrays.
TBQItem::TCalcKind TBQCGRef::CalcKind() const {
  const int32_t kind = FCalcKind().AsInteger();  // null reads 0
  return kind >= TBQItem::ckEstimate && kind <= TBQItem::ckBilled ? static_cast<TCalcKind>(kind) : TBQItem::ckEstimate;
}

void TBQCGRef::SetCalcKind(TBQItem::TCalcKind kind) { FCalcKind().SetAsInteger(kind); }

// Reads FValueC, not FValue_, so a quantity-line booking gives the value of its line.
TDouble TBQCGRef::Value() const {
  const TOPField value = FValueC();
  return value.IsNull() ? TDouble() : TDouble(value.AsFloat());
}

// Reached through the owning list, so a detached booking, such as the copies made in CopyCalcKind,
// has no item.
TBQItem* TBQCGRef::Item() const {
  const TBQCGRefList* list = Parent();
  return list ? list->Item() : nullptr;
}

TProject* TBQCGRef::Project() const { return static_cast<TProject*>(GetSpecialParent(TProject::ClassType())); }

TCGList* TBQCGRef::CGs() const {
  const TBQCGRefList* list = Parent();
  return list ? list->CGs() : nullptr;
}

TCG* TBQCGRef::CG() const {
  TCGList* cgs = CGs();
  return cgs && !FCGID().IsNull() ? cgs->FindID(FCGID().AsLargeInt()) : nullptr;
}

// Searches the quantity lines of the booking's own calculation kind. A line with the right ID that
// is not of kind qlkNormal ends the search with nullptr.
TBQQuantityLine* TBQCGRef::QL() const {
  if (FQuantityID().IsNull()) return nullptr;
  TBQItem* item = Item();
  if (!item || !item->IsCGAble() || !item->IsQuantityAble()) return nullptr;
  TBQCalcData* data = item->GetCalcData(CalcKind());
  if (!data) return nullptr;
  const int64_t id = FQuantityID().AsLargeInt();
  for (TBQQuantityLine* line = data->QuantityLines()->FirstChild(); line; line = line->NextSibling()) {
    if (!line->FID().IsNull() && line->FID().AsLargeInt() == id) return line->Kind() == qlkNormal ? line : nullptr;
  }
  return nullptr;
}

// Percentages use fixed decimals; quantities use those of the item's calculation data, or the
// project defaults when there is no item or no data.
TDecs TBQCGRef::Decs() const {
  const TCGSplittType kind = Kind();
  if (kind != cgtQuantity && kind != cgtQuantityLine) return TDecs(2, 2);
  TBQItem* item = Item();
  if (!item) return TProject::GetDecsDef_(TProject::dkQuantity);
  const TBQCGRefList* list = Parent();
  // A list narrowed to one kind may hold fallback bookings of a lower kind; their decimals follow
  // the kind being shown.
  const TCalcKind calc_kind = list && list->CalcCount() == 1 ? list->CalcKind() : CalcKind();
  TBQCalcData* data = item->GetCalcData(calc_kind);
  return data ? data->QuantityDecs() : TProject::GetDecsDef_(TProject::dkQuantity);
}

TBQCGRef* TBQCGRef::SetEntry(const QString& cg_id, const QString& no, TInt64 quantity_id, TBQItem::TCalcKind calc_kind,
                             const QString* group, TDouble value, TCGSplittType kind) {
  // An ID text that is not a whole number leaves the system null instead of failing.
  bool is_number = false;
  const qlonglong id = cg_id.trimmed().toLongLong(&is_number);
  if (is_number) {
    FCGID().SetAsLargeInt(id);
  } else {
    FCGID().Clear();
  }
  FNo().SetAsString(no);
  // The quantity line first: the kind reads it.
  if (quantity_id.IsNull()) {
    FQuantityID().Clear();
  } else {
    FQuantityID().SetAsLargeInt(quantity_id.Value());
  }
  SetKind(kind);
  // The value must come after the kind: WritePermeableField passes it on to FValue_ only for
  // percent and quantity. For a quantity line it is dropped, because the line supplies it.
  if (value.IsNull()) {
    FValueC().Clear();
  } else {
    FValueC().SetAsFloat(value.Value());
  }
  // A null pointer clears the group. Text readable as a GUID is stored as a GUID, other text
  // unchanged, so different spellings of one GUID end up as the same group.
  if (!group) {
    FGroup().Clear();
  } else {
    if (const std::optional<QUuid> guid = ReadGuid(*group)) {
      FGroup().SetAsGUID(*guid);
    } else {
      FGroup().SetAsString(*group);
    }
  }
  SetCalcKind(calc_kind);
  return this;
}

// The group is returned in the form with brackets and hyphens whenever it reads as a GUID,
// whatever `guid` says. State is the result of the last sort and check, not computed here.
TCGPosEntry TBQCGRef::GetCGPosEntry(bool guid) const {
  (void)guid;
  TCGPosEntry entry;
  entry.ID = FCGID().AsLargeInt();
  const QString group = FGroup().AsString();
  const std::optional<QUuid> uuid = ReadGuid(group);
  entry.Group = uuid ? TOPProvider::GetUUIDToStr(*uuid, TOPProvider::utBracketsMinus) : group;
  entry.CG = FNo().AsString();
  entry.PosType = Kind();
  if (!FValueC().IsNull()) entry.Value = FValueC().AsRoundedFloat();
  entry.State = State;
  if (!FQuantityID().IsNull()) entry.QuantityID = FQuantityID().AsLargeInt();
  return entry;
}

// Ignores case and tries whole captions before beginnings. "Menge" gives cgtQuantity, "Mengenz"
// matches only the beginning of "Mengenzeile" and gives cgtQuantityLine, and a lone "m" gives
// cgtQuantity because that caption is tried first.
TCGSplittType TBQCGRef::GetCGSplittTyp(const QString& text) {
  if (text.isEmpty()) return cstUnknown;
  for (int k = cgtPercent; k <= cgtQuantityLine; ++k) {
    if (QString::fromUtf16(kSplittCaptions[k]).compare(text, Qt::CaseInsensitive) == 0) {
      return static_cast<TCGSplittType>(k);
    }
  }
  for (int k = cgtPercent; k <= cgtQuantityLine; ++k) {
    if (QString::fromUtf16(kSplittCaptions[k]).startsWith(text, Qt::CaseInsensitive)) {
      return static_cast<TCGSplittType>(k);
    }
  }
  return cstUnknown;
}

QString TBQCGRef::GetCGSplittTypText(TCGSplittType kind) {
  return kind <= cgtQuantityLine ? QString::fromUtf16(kSplittCaptions[kind]) : QString();
}

void TBQCGRef::DBObjFieldsNew(TOPProvider* provider, const QStringList& new_fields) {
  TBQCGRefBase::DBObjFieldsNew(provider, new_fields);
  if (!provider) return;
  // Converts only when all three columns are new; a table that already had one of them keeps its
  // contents.
  for (const char16_t* column : {u"Kind", u"Value_", u"CalcKind"}) {
    if (!new_fields.contains(QString::fromUtf16(column), Qt::CaseInsensitive)) return;
  }
  const TOPClass& cls = ClassType();
  // The values must be copied before RemoveColumns drops the columns they come from. The converted
  // rows become estimate bookings.
  provider->UpdateColumns(cls, {{QStringLiteral("Kind"), QStringLiteral("TypEst")},
                                {QStringLiteral("Value_"), QStringLiteral("ValEst")},
                                {QStringLiteral("CalcKind"), QStringLiteral("0")}});
  provider->RemoveColumns(cls, {QStringLiteral("TypEst"), QStringLiteral("ValEst"), QStringLiteral("UUIDEst"),
                                QStringLiteral("TypCon"), QStringLiteral("ValCon"), QStringLiteral("UUIDCon"),
                                QStringLiteral("TypBill"), QStringLiteral("ValBill"), QStringLiteral("UUIDBill")});
}

// A new booking assigns the whole item: 100 percent. The kind is set first, since without it the
// value would not reach FValue_.
void TBQCGRef::InitNew() {
  TBQCGRefBase::InitNew();
  SetKind(cgtPercent);
  FValueC().SetAsFloat(100);
  const TBQCGRefList* list = Parent();
  SetCalcKind(list ? list->CalcKind() : TBQItem::ckEstimate);
}

void TBQCGRef::CalcFieldData(TOPField& field) {
  // The caption is looked up by system ID and number; when nothing is found the field is left
  // untouched.
  if (field == FCap()) {
    QString caption;
    if (!FCGID().IsNull() && TCGItemList::GetCap(Context(), FCGID().AsLargeInt(), FNo().AsString(), caption)) {
      field.SetAsString(caption);
    }
  } else if (field == FValueC()) {
    // Percent and quantity mirror the stored FValue_; a quantity line takes the current value of
    // the line, so it follows later changes there. An unknown kind, a missing line or a line
    // without value gives null.
    switch (Kind()) {
      case cgtPercent:
      case cgtQuantity:
        field.Assign(&static_cast<const TOPField&>(FValue_()));
        break;
      case cgtQuantityLine:
        if (TBQQuantityLine* line = QL(); line && !line->FValue_().IsNull()) {
          field.SetAsFloat(line->FValue_().AsFloat());
        } else {
          field.Clear();
        }
        break;
      default:
        field.Clear();
        break;
    }
    field.SetIsFlagSet(TOPField::ffLoaded, true);
  }
}

// Writing a value to a quantity-line booking or one of unknown kind has no effect.
void TBQCGRef::WritePermeableField(TOPField& field) {
  if (field != FValueC()) return;
  const TCGSplittType kind = Kind();
  if (kind == cgtPercent || kind == cgtQuantity) FValue_().Assign(&field);
}

bool TBQCGRef::GetFieldDecs(const TOPField& field, TOPDecs& decs) {
  if (field == FValue_() || field == FValueC()) {
    decs = Decs();
    return true;
  }
  return TBQCGRefBase::GetFieldDecs(field, decs);
}

void TBQCGRef::SetFieldText(TOPField& field, const QString& text) {
  if (field == FKind()) {
    // Text that matches no caption clears the kind.
    SetKind(GetCGSplittTyp(text));
    return;
  }
  TBQCGRefBase::SetFieldText(field, text);
}

void TBQCGRef::GetFieldText(const TOPField& field, bool display, QString& text) {
  if (field == FKind()) {
    text = GetCGSplittTypText(Kind());
    return;
  }
  TBQCGRefBase::GetFieldText(field, display, text);
}

// ---------------------------------------------------------------------------------------------------

bool TBQCGRefList::StoresObjects() const { return !IsNullProvider(GetProvider()); }

void TBQCGRefList::SetCalcKinds(TBQItem::TCalcKinds kinds) {
  // The early return avoids a reload when the same kinds are asked for again. A real change needs
  // one, because IntLoad has already dropped the bookings that did not suit the old kinds.
  if (kinds == FCalcKinds) return;
  FCalcKinds = kinds;
  // Without a storage that keeps objects a reload would empty what the readers added.
  if (IsLoaded() && StoresObjects()) Load();
}

int TBQCGRefList::CalcCount() const {
  int count = 0;
  for (TCalcKind kind : kCalcKinds) count += FCalcKinds.Contains(kind) ? 1 : 0;
  return count;
}

// The highest kind in the set: estimate and contract together give contract. An empty set gives
// estimate.
TBQItem::TCalcKind TBQCGRefList::CalcKind() const {
  for (auto kind = kCalcKinds.rbegin(); kind != kCalcKinds.rend(); ++kind) {
    if (FCalcKinds.Contains(*kind)) return *kind;
  }
  return TBQItem::ckEstimate;
}

TProject* TBQCGRefList::Project() const { return static_cast<TProject*>(GetSpecialParent(TProject::ClassType())); }

TCGList* TBQCGRefList::CGs() const {
  TProject* project = Project();
  TBQObj* section = project ? project->Content() : nullptr;
  return section ? section->CGs() : nullptr;
}

// Posts the booking at once. Neither the order nor the states are updated here, so call Sort after
// adding.
TBQCGRef* TBQCGRefList::AddEntry(const QString& no, TCGSplittType kind, TInt64 quantity_id,
                                 TBQItem::TCalcKind calc_kind, const QString* group, TDouble value, int64_t cg_id) {
  TBQCGRef* ref = Add();
  ref->SetEntry(QString::number(cg_id), no, quantity_id, calc_kind, group, value, kind);
  ref->Post();
  return ref;
}

// Compares the number without regard to case. On false `ref` is nullptr, because the loop variable
// is the output parameter itself.
bool TBQCGRefList::FindCG(const QString& no, TBQCGRef*& ref, int64_t cg_id) {
  for (ref = FirstChild(); ref; ref = ref->NextSibling()) {
    if (ref->FCGID().AsLargeInt() == cg_id && ref->FNo().AsString().compare(no, Qt::CaseInsensitive) == 0) {
      return true;
    }
  }
  return false;
}

// Finds the first booking that assigns the whole item to one number of the system. It compares the
// rounded value, so 99.999 rounded to two decimals counts as 100. `no` stays unchanged on false.
bool TBQCGRefList::FindCGFull(TBQItem::TCalcKind calc_kind, QString& no, int64_t cg_id) {
  (void)calc_kind;
  for (TBQCGRef* ref = FirstChild(); ref; ref = ref->NextSibling()) {
    if (ref->FCGID().AsLargeInt() != cg_id || ref->Kind() != cgtPercent || ref->FValueC().IsNull()) continue;
    if (ref->FValueC().AsRoundedFloat() == 100.0) {
      no = ref->FNo().AsString();
      return true;
    }
  }
  return false;
}

// Looks from the requested kind downwards, never upwards. With estimate and contract bookings
// present, billed yields contract; with only contract present, estimate yields false.
bool TBQCGRefList::EntriesKind(TBQItem::TCalcKind calc_kind, TBQItem::TCalcKind& used) {
  std::array<bool, 3> present{};
  for (TBQCGRef* ref = FirstChild(); ref; ref = ref->NextSibling()) present[ref->CalcKind()] = true;
  for (int kind = calc_kind; kind >= TBQItem::ckEstimate; --kind) {
    if (present[kind]) {
      used = static_cast<TCalcKind>(kind);
      return true;
    }
  }
  return false;
}

// Sees only what the list holds for its current calculation kinds. Bookings lacking a system or a
// number are left out.
std::vector<TCGPosEntry> TBQCGRefList::GetCGEntries(TBQItem::TCalcKind calc_kind, bool guid) {
  std::vector<TCGPosEntry> entries;
  TCalcKind used = TBQItem::ckEstimate;
  if (!EntriesKind(calc_kind, used)) return entries;
  for (TBQCGRef* ref = FirstChild(); ref; ref = ref->NextSibling()) {
    if (ref->CalcKind() != used || ref->FNo().IsNull() || ref->FCGID().IsNull()) continue;
    entries.push_back(ref->GetCGPosEntry(guid));
  }
  return entries;
}

std::vector<TCGPosEntry> TBQCGRefList::GetCGIDEntries(TBQItem::TCalcKind calc_kind, int64_t cg_id) {
  return TCGPosEntry::GetCGIDEntries(GetCGEntries(calc_kind), cg_id);
}

std::vector<TCGPosGroup> TBQCGRefList::GetCGGroupedEntries(TBQItem::TCalcKind calc_kind, bool guid) {
  return TCGPosGroup::GetCGGroupedEntries(GetCGEntries(calc_kind, guid));
}

// True when the list shows contract or billed alone but IntLoad fell back to bookings of a lower
// kind. Looking at the first is enough, since IntLoad then keeps bookings of a single kind.
bool TBQCGRefList::MustCopyCalcKind() {
  TBQItem* item = Item();
  if (CalcCount() != 1 || CalcKind() == TBQItem::ckEstimate || !item || !item->IsCGAble()) return false;
  TBQCGRef* first = FirstChild();
  return first && first->CalcKind() != CalcKind();
}

// Turns fallback bookings into own bookings of the shown kind. Returns the number copied, or -1
// when there was no need. The copies are detached and posted directly, so this list still holds
// the old ones until it is loaded again.
int TBQCGRefList::CopyCalcKind() {
  if (!MustCopyCalcKind()) return -1;
  if (!FirstChild()) return 0;
  TOPProvider* provider = GetProvider();
  int count = 0;
  // One transaction around all copies: a failure halfway would otherwise leave a partial set,
  // which IntLoad would then prefer to the complete lower kind.
  if (provider) provider->TransactionStart();
  try {
    for (TBQCGRef* ref = FirstChild(); ref; ref = ref->NextSibling()) {
      TOPPtr<TBQCGRef> copy(TBQCGRef::Create(nullptr, ref->Context()));
      copy->SetIsNew(true);
      copy->FParentID().Assign(&static_cast<const TOPField&>(ref->FParentID()));
      copy->FCGID().Assign(&static_cast<const TOPField&>(ref->FCGID()));
      copy->FNo().Assign(&static_cast<const TOPField&>(ref->FNo()));
      copy->FKind().Assign(&static_cast<const TOPField&>(ref->FKind()));
      copy->FValue_().Assign(&static_cast<const TOPField&>(ref->FValueC()));
      copy->SetCalcKind(CalcKind());
      copy->Post();
      ++count;
    }
  } catch (...) {
    if (provider) provider->TransactionRollback();
    throw;
  }
  if (provider) provider->TransactionCommit();
  return count;
}

void TBQCGRefList::Sort() {
  if (IsPreventSort()) return;  // a reader adding bookings sorts once at their end
  TProject* project = Project();
  TBQObj* section = project ? project->Content() : nullptr;
  // Without a content section the order stays as it is, but the check below still runs. It has to
  // follow the sort, as it recognises a group by adjacent bookings of one system.
  if (section) section->BQCGRefComparer().SortList(*this);
  CalcState();
}

// Adds up the bookings of each system and compares them with 100 percent or the item's quantity.
// Each booking counts towards all three kinds; only the quantity compared with differs.
// Percentages of 60 and 50 reach 110, so the second is marked as overrun; 60 and 30 reach 90, so
// the last is marked as underrun.
void TBQCGRefList::CalcState() {
  TBQItem* item = Item();
  if (!item) return;
  if (!item->IsCGAble()) {
    for (TBQCGRef* ref = FirstChild(); ref; ref = ref->NextSibling()) {
      ref->State = SortStates(ref->State);
      ref->State.Include(crsNotValidForItem);
    }
    return;
  }
  const bool markup = item->IsMarkupPos();
  const bool up_able = item->IsUPAble();
  // The running state of the current group (a run of bookings of one system), per kind.
  struct Group {
    TCGSplittType type = cstUnknown;
    std::array<double, 3> sum{};
    std::array<bool, 3> overrun{};
    std::array<double, 3> quantity{};
  } group;
  TBQCGRef* last = nullptr;
  // Closes a group by marking its last booking. Kinds already overrun are skipped, because their
  // sum stopped growing at that point.
  const auto end_group = [&] {
    if (!last || !up_able) return;
    for (TCalcKind kind : kCalcKinds) {
      if (group.overrun[kind]) continue;
      if ((group.type == cgtPercent && group.sum[kind] < 100.0) ||
          (group.type == cgtQuantity && group.sum[kind] < group.quantity[kind])) {
        last->State.Include(Underrun(kind));
      }
    }
  };
  for (TBQCGRef* ref = FirstChild(); ref; ref = ref->NextSibling()) {
    TCGRefStates state = SortStates(ref->State);
    // The null comparison separates a booking without system from one whose ID reads the same as
    // null.
    const bool starts_group = !last || last->FCGID().AsLargeInt() != ref->FCGID().AsLargeInt() ||
                              last->FCGID().IsNull() != ref->FCGID().IsNull();
    if (starts_group) {
      // Must run before the group is reset, while `last` and the sums still belong to the finished
      // group.
      end_group();
      group = Group{};
      group.type = ref->Kind();
      for (TCalcKind kind : kCalcKinds) {
        // A missing quantity counts as 0, so in a quantity group any positive booking is then an
        // overrun.
        TBQCalcData* data = item->IsQuantityAble() ? item->GetCalcData(kind) : nullptr;
        group.quantity[kind] = data ? RoundedOrZero(data->FQuantity()) : 0.0;
      }
    }
    const double value = RoundedOrZero(ref->FValueC());
    if (markup) {
      // On a markup item only the first booking of a system is compared with 100 percent; further
      // ones of the same system are marked as not valid.
      if (starts_group) {
        for (TCalcKind kind : kCalcKinds) {
          if (ref->Kind() != cgtPercent) state.Include(Mismatch(kind));
          if (value > 100.0) state.Include(Overrun(kind));
          if (value < 100.0) state.Include(Underrun(kind));
        }
      } else {
        state.Include(crsNotValidForItem);
      }
    } else {
      for (TCalcKind kind : kCalcKinds) {
        // The first booking sets the group's type. One of another kind is marked, yet its value
        // still goes into the sum.
        if (ref->Kind() != group.type) state.Include(Mismatch(kind));
        // After an overrun the remaining bookings of the group are marked too, without being
        // added.
        if (group.overrun[kind]) {
          state.Include(Overrun(kind));
          continue;
        }
        group.sum[kind] += value;
        if ((group.type == cgtPercent && group.sum[kind] > 100.0) ||
            (group.type == cgtQuantity && group.sum[kind] > group.quantity[kind])) {
          group.overrun[kind] = true;
          state.Include(Overrun(kind));
        }
      }
    }
    // Stored before the booking becomes `last`, since end_group later adds the underrun to this
    // stored state.
    ref->State = state;
    last = ref;
  }
  // The final group has no successor to close it.
  end_group();
}

int TBQCGRefList::IntLoad() {
  TBQItem* item = Item();
  if (item && !item->IsCGAble()) {
    Clear();
    return 0;
  }
  TBQCGRefListBase::IntLoad();
  const int count = CalcCount();
  // Collected first and freed after the loops, because freeing a booking during the walk would
  // break the step to its sibling.
  std::vector<TBQCGRef*> drop;
  // Showing contract or billed alone keeps one kind: the shown one, or else the nearest lower one
  // present. Showing billed with estimate and contract stored keeps contract.
  if (count == 1 && CalcKind() != TBQItem::ckEstimate) {
    const TCalcKind shown = CalcKind();
    std::array<bool, 3> present{};
    for (TBQCGRef* ref = FirstChild(); ref; ref = ref->NextSibling()) present[ref->CalcKind()] = true;
    int kept_kind = TBQItem::ckEstimate;
    for (int kind = shown; kind > TBQItem::ckEstimate; --kind) {
      if (present[kind]) {
        kept_kind = kind;
        break;
      }
    }
    for (TBQCGRef* ref = FirstChild(); ref; ref = ref->NextSibling()) {
      // Fallback bookings tied to a quantity line are dropped, as the line belongs to the
      // calculation data of the other kind.
      const bool keep = ref->CalcKind() == kept_kind && (ref->CalcKind() == shown || ref->FQuantityID().IsNull());
      if (!keep) drop.push_back(ref);
    }
  } else if (count > 1) {
    for (TBQCGRef* ref = FirstChild(); ref; ref = ref->NextSibling()) {
      if (!FCalcKinds.Contains(ref->CalcKind())) drop.push_back(ref);
    }
  }
  for (TBQCGRef* ref : drop) ref->Free();
  return Count();
}

IOPFilterPtr TBQCGRefList::GetDefFilter() {
  TOPPtr<TBQCGRef> example(TBQCGRef::Create(nullptr, nullptr));
  TBQItem* item = Item();
  if (item) example->FParentID().SetAsLargeInt(item->FID().AsLargeInt());
  // Only estimate alone can be narrowed in the filter, having no lower kind to fall back to.
  // Otherwise IntLoad needs the other kinds as well to choose from.
  if (CalcCount() == 1 && CalcKind() == TBQItem::ckEstimate) example->SetCalcKind(TBQItem::ckEstimate);
  return CreateFilterFromObject(*example, foAnd);
}

// ---------------------------------------------------------------------------------------------------

struct TCGRefComparer::TCGRec {
  int64_t ID = 0;
  TCG* System = nullptr;                // borrowed from the section, or owned through Loaded
  TOPPtr<TCG> Loaded;                   // a system read from a storage
  std::unique_ptr<CGItemIndex> Values;  // made on first use
};

TCGRefComparer::TCGRefComparer(TBQObj* parent) : FParent(parent) {}

// Defined after TCGRec, because destroying the records needs the complete type.
TCGRefComparer::~TCGRefComparer() { ClearCGs(); }

// The cached systems belong to the old section, partly as borrowed pointers, and must go before
// the switch.
void TCGRefComparer::SetParent(TBQObj* parent) {
  if (parent == FParent) return;
  ClearCGs();
  FParent = parent;
}

// FIDX holds positions in FCGs, so both are emptied together. The next lookup reads the systems
// again; until then changes to them go unnoticed.
void TCGRefComparer::ClearCGs() {
  FCGs.clear();
  FIDX.clear();
  FCGsInitalized = false;
}

void TCGRefComparer::InitCGs() {
  if (FCGsInitalized) return;
  // Set before the work, so a comparer without section does not try again on each lookup; ClearCGs
  // resets it.
  FCGsInitalized = true;
  if (!FParent) return;
  TOPProvider* provider = FParent->Provider();
  if (!IsNullProvider(provider)) {
    // A storage holds more systems than the section has loaded: read those of priced positions.
    TProject* project = FParent->Project();
    TOPPtr<TCGList> loaded(TCGList::Create(nullptr, FParent->Context()));
    TOPPtr<TCG> example(TCG::Create(nullptr, nullptr));
    if (project) example->FProjectID().SetAsLargeInt(project->FID().AsLargeInt());
    example->SetAssignType(TCG::cgtPriceAblePos);
    loaded->Load(example.get(), foAnd);
    while (TCG* cg = loaded->FirstChild()) {
      // Detaching moves the system out of the temporary list, which ends the loop once the list is
      // empty and lets the record own the system beyond the list's lifetime.
      cg->Detach();
      auto rec = std::make_unique<TCGRec>();
      rec->ID = cg->FID().AsLargeInt();
      rec->System = cg;
      rec->Loaded.reset(cg);
      FCGs.push_back(std::move(rec));
    }
  } else if (TCGList* cgs = FParent->CGs()) {
    for (TCG* cg = cgs->FirstChild(); cg; cg = cg->NextSibling()) {
      auto rec = std::make_unique<TCGRec>();
      rec->ID = cg->FID().AsLargeInt();
      rec->System = cg;
      FCGs.push_back(std::move(rec));
    }
  }
  // Pairs of ID and position, sorted by ID for the binary search in SystemPosition, while FCGs
  // keeps the order of the systems that the sort follows.
  for (int i = 0; i < static_cast<int>(FCGs.size()); ++i) FIDX.emplace_back(FCGs[i]->ID, i);
  std::stable_sort(FIDX.begin(), FIDX.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

int TCGRefComparer::SystemPosition(int64_t id) {
  InitCGs();
  const auto it =
      std::lower_bound(FIDX.begin(), FIDX.end(), id,
                       [](const std::pair<int64_t, int>& entry, int64_t value) { return entry.first < value; });
  return it != FIDX.end() && it->first == id ? it->second : -1;
}

// `system` must be a position returned by SystemPosition, not -1. The number index of a system is
// built on first use and kept, which spares systems without bookings the work.
int TCGRefComparer::IndexOfCGItem(int system, const QString& no) {
  TCGRec& rec = *FCGs[system];
  if (!rec.Values) {
    rec.Values = rec.System ? rec.System->Items()->CreateCGIdx() : std::make_unique<CGItemIndex>();
  }
  return rec.Values->IndexOf(no);
}

// The key holds the system's position, not its ID, so bookings sort in the order of the systems.
// An unknown or null system gives -1.
TCGRefComparer::Key TCGRefComparer::KeyOf(TBQCGRef& ref) {
  Key key;
  key.system = ref.FCGID().IsNull() ? -1 : SystemPosition(ref.FCGID().AsLargeInt());
  if (key.system >= 0) key.number = IndexOfCGItem(key.system, ref.FNo().AsString());
  return key;
}

// Bookings of unknown systems come first, ordered among themselves by number text. Within a
// system, numbers not found (-1) lead, then the order of the system's numbers applies. With keys
// (0, 5), (-1) and (0, 2) the result is (-1), (0, 2), (0, 5). Equal keys are ordered by ID, which
// keeps the result repeatable.
int TCGRefComparer::CompareKeys(TBQCGRef& left, const Key& lk, TBQCGRef& right, const Key& rk) {
  if (lk.system < 0 && rk.system < 0) {
    return left.FNo().AsString().compare(right.FNo().AsString(), Qt::CaseInsensitive);
  }
  if (lk.system != rk.system) return lk.system < rk.system ? -1 : 1;
  if (lk.number != rk.number) return lk.number < rk.number ? -1 : 1;
  const int64_t lid = left.FID().AsLargeInt();
  const int64_t rid = right.FID().AsLargeInt();
  return lid < rid ? -1 : lid > rid ? 1 : 0;
}

// Looks up both keys on each call; for whole lists SortList does this once per booking.
int TCGRefComparer::Compare(TOPObject* left, TOPObject* right) {
  auto* l = persistence::internal::CheckedCast<TBQCGRef>(left);
  auto* r = persistence::internal::CheckedCast<TBQCGRef>(right);
  if (!l || !r) return 0;
  return CompareKeys(*l, KeyOf(*l), *r, KeyOf(*r));
}

void TCGRefComparer::SortList(TBQCGRefList& list) {
  // The marks and keys first, in one pass; the sort then only compares.
  QHash<TOPObject*, Key> keys;
  for (TBQCGRef* ref = list.FirstChild(); ref; ref = ref->NextSibling()) {
    const Key key = KeyOf(*ref);
    // Marks of an earlier sort are removed first, since the system or number may exist by now. At
    // most one of the two is set again.
    ref->State.Exclude(crsCGNotFound);
    ref->State.Exclude(crsCGItemNotFound);
    if (key.system < 0) ref->State.Include(crsCGNotFound);
    if (key.system >= 0 && key.number < 0) ref->State.Include(crsCGItemNotFound);
    keys.insert(ref, key);
  }
  // Calls the base class's sort with a comparer; the list's own Sort is what leads here.
  list.TOPObjList::Sort([&keys](TOPObject* left, TOPObject* right) {
    return CompareKeys(*static_cast<TBQCGRef*>(left), keys.value(left), *static_cast<TBQCGRef*>(right),
                       keys.value(right));
  });
}

// ---------------------------------------------------------------------------------------------------
// The item's bookings

TBQCGRefList* TBQItem::GetCGsMulti(TCalcKinds kinds) {
  // One list serves all requests of the item. The kinds are set before Load, because IntLoad
  // selects by them.
  if (!FCGRefs) {
    auto* list = TBQCGRefList::Create(this, Context());
    list->SetCalcKinds(kinds);
    FCGRefs = list;
    list->Load();
  } else {
    FCGRefs->SetCalcKinds(kinds);
  }
  return FCGRefs;
}

// Narrows the shared list: a pointer obtained earlier from CGs() then shows this kind only as
// well.
TBQCGRefList* TBQItem::GetCGs(TCalcKind kind) { return GetCGsMulti(TCalcKinds{kind}); }

TBQCGRefList* TBQItem::CGs() { return GetCGsMulti(TCalcKinds{ckEstimate, ckContract, ckBilled}); }

void TBQItem::ClearCGRefs() {
  // Under a storage that keeps nothing the list is all there is: it stays.
  if (!FCGRefs || IsNullProvider(Provider())) return;
  TBQCGRefList* list = FCGRefs;
  // The pointer is cleared before the list is freed, so the item does not refer to a dying list.
  // The next request creates and loads a new one.
  FCGRefs = nullptr;
  list->Free();
}

void TBQItem::RefreshCGs() { ClearCGRefs(); }

// ---------------------------------------------------------------------------------------------------
// The content section's comparer

TCGRefComparer& TBQObj::BQCGRefComparer() {
  // One comparer per section, so its lists share the cached systems and number indexes.
  if (!FCGComparer) FCGComparer = std::make_unique<TCGRefComparer>(this);
  return *FCGComparer;
}

// Invalidates references handed out by BQCGRefComparer; the next call there makes a comparer that
// reads the systems anew.
void TBQObj::ClearCGComparer() {
  if (FCGComparer) FCGComparer->SetParent(nullptr);
  FCGComparer.reset();
}
