// Data of a whole BQ: numbering mask parts, unit-price component names, BQ properties.
#include <algorithm>

#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.h"

// ---- The BQ's optional data ---------------------------------------------------------------------

TBQOZinfoList* TBQOptBQData::OZInfos() { return GetLoadedSubList(FOZInfos); }

TBQUPNameList* TBQOptBQData::UPNames() { return GetLoadedSubList(FUPNames); }

// The properties are made on first use and then kept in FProps. The record is looked up by the ID
// of the BQ item; without an item or with a null ID, 0 is passed, which CreateForBQ takes as "no
// ID" when it makes a fresh object. As force_create is true, props is filled either way.
TBQprops* TBQOptBQData::Props() {
  if (!FProps) {
    TBQItem* root = Item();
    const int64_t bq_id = root && !root->FID().IsNull() ? root->FID().AsLargeInt() : 0;
    TOPPtr<TBQprops> props;
    TBQprops::CreateForBQ(Context(), props, true, bq_id);
    // The parent is set while the smart pointer still holds the object; only then is it released
    // into the raw member, which ItemRemoved clears when the child goes.
    props->SetParent(this);
    FProps = props.release();
  }
  return FProps;
}

// The members are plain pointers to children, so each must be cleared when its child leaves, or
// the getters would hand out a stale pointer instead of making a new object.
void TBQOptBQData::ItemRemoved(TOPObjectBase* child) {
  if (child == FOZInfos) FOZInfos = nullptr;
  if (child == FUPNames) FUPNames = nullptr;
  if (child == FProps) FProps = nullptr;
  if (child == FBidders) FBidders = nullptr;
  TBQOptData::ItemRemoved(child);
}

// Indexes 0 to 3 are this class's own and the rest go to the base shifted by 4, so 5 becomes its
// 1. Without must_allocate nothing is created: child may then be null although the result is true.
// The order must match EnumSubNames.
bool TBQOptBQData::EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) {
  switch (index) {
    case 0:
      child = must_allocate ? UPNames() : FUPNames;
      return true;
    case 1:
      child = must_allocate ? OZInfos() : FOZInfos;
      return true;
    case 2:
      child = must_allocate ? Props() : FProps;
      return true;
    case 3:
      child = must_allocate ? Bidders() : FBidders;
      return true;
    default:
      return TBQOptData::EnumSubs(index - 4, child, must_allocate);
  }
}

bool TBQOptBQData::EnumSubNames(int index, QString& name) {
  static const char16_t* const kNames[] = {u"UPNames", u"OZInfos", u"Props", u"Bidders"};
  // Must come before the array access: a negative index would pass the test for less than 4.
  if (index < 0) return false;
  if (index < 4) {
    name = QString::fromUtf16(kNames[index]);
    return true;
  }
  return TBQOptData::EnumSubNames(index - 4, name);
}

// ---- Numbering mask -----------------------------------------------------------------------------

TBQOZinfo::TOZKind TBQOZinfo::Kind() const {
  if (FKind().IsNull()) return ozkStruct;
  const int32_t value = FKind().AsInteger();
  // A stored number is cast only if it lies within the enum; otherwise the part counts as
  // structural, just like a null field.
  return value >= ozkStruct && value <= ozkIndex ? static_cast<TOZKind>(value) : ozkStruct;
}

TBQOZinfo::TOZAlign TBQOZinfo::Align() const {
  if (FAlign().IsNull()) return oaNone;
  const int32_t value = FAlign().AsInteger();
  return value >= oaNone && value <= oaJustify ? static_cast<TOZAlign>(value) : oaNone;
}

// Gives a detached copy of the fields, with nulls replaced by defaults. Level and size are clamped
// before the cast to 8 bits, so a stored 300 becomes 255 and does not wrap to 44.
TBQOZinfo::TOZrec TBQOZinfo::Rec() const {
  TOZrec rec;
  rec.Kind = Kind();
  rec.Level = static_cast<uint8_t>(std::clamp(FLevel().IsNull() ? 0 : FLevel().AsInteger(), 0, 255));
  rec.Name = FOZName().AsString();
  rec.Size = static_cast<uint8_t>(std::clamp(FSize().IsNull() ? 0 : FSize().AsInteger(), 0, 255));
  rec.IsAlpha = !FIsAlpha().IsNull() && FIsAlpha().AsBoolean();
  rec.Align = Align();
  return rec;
}

// Only sets the fields; the caller has to post, as SetOZMask does.
void TBQOZinfo::SetRec(const TOZrec& rec) {
  SetKind(rec.Kind);
  FLevel().SetAsInteger(rec.Level);
  FOZName().SetAsString(rec.Name);
  FSize().SetAsInteger(rec.Size);
  FIsAlpha().SetAsBoolean(rec.IsAlpha);
  SetAlign(rec.Align);
}

// Only structural parts keep a name. A null kind reads as ozkStruct, so such a part keeps its name
// too.
void TBQOZinfo::DoBeforePost() {
  if (Kind() != ozkStruct) FOZName().Clear();
  TBQOZinfoBase::DoBeforePost();
}

// The parts come in list order, not sorted; SortMask is a separate step for the caller.
std::vector<TBQOZinfo::TOZrec> TBQOZinfoList::OZMask() {
  std::vector<TBQOZinfo::TOZrec> mask;
  for (TBQOZinfo* part = FirstChild(); part; part = part->NextSibling()) mask.push_back(part->Rec());
  return mask;
}

// Replaces the whole mask: the list is loaded before it is emptied, and the new parts are added in
// the order given. The delete loop ends only because Delete takes the part out of the list.
void TBQOZinfoList::SetOZMask(const std::vector<TBQOZinfo::TOZrec>& mask) {
  Load();
  while (TBQOZinfo* part = FirstChild()) part->Delete();
  for (const TBQOZinfo::TOZrec& rec : mask) {
    TBQOZinfo* part = Add();
    part->SetRec(rec);
    part->Post();
  }
}

QStringList TBQOZinfoList::OZStructNames() {
  QStringList names;
  for (TBQOZinfo* part = FirstChild(); part; part = part->NextSibling())
    if (part->Kind() == TBQOZinfo::ozkStruct) names << part->FOZName().AsString();
  return names;
}

// Replaces all parts, not just the structural ones, by one structural part per name. With a
// provider this runs in one transaction, rolled back with a false result when an Exception is
// caught; without one there is nothing to roll back.
bool TBQOZinfoList::SetOZStructNames(const QStringList& names) {
  TOPProvider* provider = Provider();
  if (provider) provider->TransactionStart();
  try {
    while (TBQOZinfo* part = FirstChild()) part->Delete();
    for (qsizetype i = 0; i < names.size(); ++i) {
      TBQOZinfo* part = Add();
      part->SetKind(TBQOZinfo::ozkStruct);
      // Levels count from 1, so the first name gets level 1 and the third level 3.
      part->FLevel().SetAsInteger(static_cast<int32_t>(i + 1));
      part->FOZName().SetAsString(names[i]);
      part->Post();
    }
  } catch (const Exception&) {
    if (provider) provider->TransactionRollback();
    return false;
  }
  if (provider) provider->TransactionCommit();
  return true;
}

// Makes sure that a structural part with this label exists for the level and returns its index.
// The first part of that level decides: it is renamed if needed. The search needs an owning item;
// without one, or without a match, a part is added at the end of the method.
int TBQOZinfoList::CheckOZName(const QString& label, int level) {
  TBQOptBQData* owner = Parent();
  if (owner && owner->Item()) {
    int index = 0;
    for (TBQOZinfo* part = FirstChild(); part; part = part->NextSibling(), ++index) {
      if (part->Kind() != TBQOZinfo::ozkStruct || part->FLevel().IsNull() || part->FLevel().AsInteger() != level)
        continue;
      // A part that already has the label is neither edited nor posted.
      if (part->FOZName().AsString() != label) {
        part->Edit();
        part->FOZName().SetAsString(label);
        part->Post();
      }
      return IndexOf(part);
    }
  }
  TBQOZinfo* part = Add();
  part->SetKind(TBQOZinfo::ozkStruct);
  part->FLevel().SetAsInteger(level);
  part->FOZName().SetAsString(label);
  part->Post();
  return IndexOf(part);
}

// The first structural part of the level wins. If there is none, label stays as the caller set it.
bool TBQOZinfoList::GetStructLabel(int level, QString& label) {
  for (TBQOZinfo* part = FirstChild(); part; part = part->NextSibling()) {
    if (part->Kind() == TBQOZinfo::ozkStruct && !part->FLevel().IsNull() && part->FLevel().AsInteger() == level) {
      label = part->FOZName().AsString();
      return true;
    }
  }
  return false;
}

QStringList TBQOZinfoList::GetDefStructNames(int levels) {
  static const QStringList kNames = {QStringLiteral("Kapitel"), QStringLiteral("Abschnitt"), QStringLiteral("Bereich"),
                                     QStringLiteral("Titel"), QStringLiteral("Untertitel")};
  if (levels <= 0) return {};
  // Few levels start at the third name: 1 gives Bereich, 2 gives Bereich and Titel, 3 adds
  // Untertitel.
  if (levels <= 3) return kNames.mid(2, levels);
  // Four levels take the first four names, Kapitel to Titel, without Untertitel. Above that all
  // five come back, so 7 levels still yield five names.
  if (levels == 4) return kNames.mid(0, 4);
  return kNames;
}

// Orders by the enum value of the kind, and structural parts among themselves by level. Other
// parts of equal kind compare as equal, and the stable sort keeps their order.
void TBQOZinfoList::SortMask(std::vector<TBQOZinfo::TOZrec>& mask) {
  std::stable_sort(mask.begin(), mask.end(), [](const TBQOZinfo::TOZrec& a, const TBQOZinfo::TOZrec& b) {
    if (a.Kind != b.Kind) return a.Kind < b.Kind;
    return a.Kind == TBQOZinfo::ozkStruct && a.Level < b.Level;
  });
}

// ---- Unit-price component names -----------------------------------------------------------------

int TBQUPNameList::UPCount() { return std::min(Count(), MaxUPCount); }

TUPKinds TBQUPNameList::UPComponents() {
  TUPKinds kinds;
  const int count = UPCount();
  // Relies on consecutive enum values from ukUP1 on: three names give ukUP1 to ukUP3.
  for (int i = 0; i < count; ++i) kinds.Include(static_cast<TUPKind>(ukUP1 + i));
  return kinds;
}

QStringList TBQUPNameList::UPNames() {
  QStringList names;
  const int count = UPCount();
  for (int i = 0; i < count; ++i) names << GetUPName(i);
  return names;
}

// Replaces all names; those beyond MaxUPCount are dropped silently.
void TBQUPNameList::SetUPNames(const QStringList& names) {
  Load();
  while (TBQUPName* name = FirstChild()) name->Delete();
  const qsizetype count = std::min<qsizetype>(names.size(), MaxUPCount);
  for (qsizetype i = 0; i < count; ++i) {
    TBQUPName* name = Add();
    name->FUPName().SetAsString(names[i]);
    name->Post();
  }
}

QString TBQUPNameList::GetUPName(int index) {
  if (index < 0 || index >= UPCount()) return {};
  TBQUPName* name = Items(index);
  return name ? name->FUPName().AsString() : QString();
}

// Turns the kind into a zero-based index, ukUP1 into 0. A kind outside the named components gives
// an empty string through the range check in GetUPName.
QString TBQUPNameList::GetUPName_(TUPKind kind) { return GetUPName(static_cast<int>(kind) - ukUP1); }

// Members of the set outside ukUP1 to ukUP6 are not counted.
int TBQUPNameList::CountUPs(TUPKinds kinds) {
  int count = 0;
  for (int k = ukUP1; k <= ukUP6; ++k)
    if (kinds.Contains(static_cast<TUPKind>(k))) ++count;
  return count;
}

// ---- BQ properties ------------------------------------------------------------------------------

bool TBQprops::CreateForBQ(TOPContext* context, TOPPtr<TBQprops>& props, bool force_create, int64_t bq_id) {
  if (context) {
    TOPPtr<TOPObjListUni> list(
        static_cast<TOPObjListUni*>(TOPObjListUni::ClassType().Create(nullptr, context).release()));
    list->SetPersistObjectClass(&TBQprops::ClassType());
    // The search goes by example: the object carries just the BQ ID, which the list uses as its
    // filter.
    TOPPtr<TBQprops> example(TBQprops::Create(nullptr, nullptr));
    example->FBQID().SetAsLargeInt(bq_id);
    list->Load(example.get(), foAnd);
    if (TOPObject* found = list->FirstChild()) {
      // The object must leave the list before props takes it over, because the list is destroyed
      // on return.
      found->Detach();
      props.reset(static_cast<TBQprops*>(found));
      return true;
    }
  }
  // Here props is left untouched.
  if (!force_create) return false;
  TOPPtr<TBQprops> fresh(TBQprops::Create(nullptr, context));
  if (bq_id != 0) fresh->FBQID().SetAsLargeInt(bq_id);
  fresh->FEntryUPComps().SetAsBoolean(false);
  fresh->SetIsNew(true);
  // Comes after the field writes, so that the defaults alone do not count as a change.
  fresh->SetIsModified(false);
  props = std::move(fresh);
  return true;
}

TBQprops::TAwardCat TBQprops::BidKind() const {
  if (FBidKind().IsNull()) return acNone;
  const int32_t value = FBidKind().AsInteger();
  // Values outside the enum read as acNone, like null.
  return value >= acNone && value <= acUnknown ? static_cast<TAwardCat>(value) : acNone;
}

// acNone is stored as null, which BidKind reads back as acNone.
void TBQprops::SetBidKind(TAwardCat kind) {
  if (kind == acNone)
    FBidKind().Clear();
  else
    FBidKind().SetAsInteger(kind);
}

TBQprops::TAwardSpecialType TBQprops::SpecBidKind() const {
  if (FSpecBidKind().IsNull()) return astNone;
  const int32_t value = FSpecBidKind().AsInteger();
  return value >= astNone && value <= astUnknown ? static_cast<TAwardSpecialType>(value) : astNone;
}

void TBQprops::SetSpecBidKind(TAwardSpecialType kind) {
  if (kind == astNone)
    FSpecBidKind().Clear();
  else
    FSpecBidKind().SetAsInteger(kind);
}

// A contract is always qcFree. Otherwise the explicit set goes before the single standard value,
// even if that set is stored as 0; only a null field falls back. Every kind but ckEstimate and
// ckContract uses the billing fields.
TQuantityCompatibilityKinds TBQprops::GetQuantityCompatibilityKinds(TBQItem::TCalcKind calc_kind) const {
  if (calc_kind == TBQItem::ckContract) return QuantityCompatibilityKindsOf(qcFree);
  const bool estimate = calc_kind == TBQItem::ckEstimate;
  const TOPField explicit_set = estimate ? FQuCompModEst() : FQuCompModBill();
  // Only the low byte holds the set: 0x103 is read as 0x03.
  if (!explicit_set.IsNull()) return QuantityCompatibilityKindsFromByte(explicit_set.AsInteger() & 0xFF);
  const TOPField standard = estimate ? FQuCompEst() : FQuCompBill();
  const int32_t value = standard.IsNull() ? 0 : standard.AsInteger();
  return QuantityCompatibilityKindsOf(
      value >= qcFree && value <= qcGAEB_23004 ? static_cast<TQuantityCompatibility>(value) : qcFree);
}

TQuantityCompatibility TBQprops::GetQuantityCompatibility(TBQItem::TCalcKind calc_kind) const {
  return QuantityCompatibilityOf(GetQuantityCompatibilityKinds(calc_kind));
}

// Writes the set and the single value derived from it together, so both fields stay in step;
// qcFree is stored as null. Contracts are ignored. Edit and Post are left to the caller.
void TBQprops::SetQuantityCompatibilityKinds(TBQItem::TCalcKind calc_kind, TQuantityCompatibilityKinds kinds) {
  if (calc_kind == TBQItem::ckContract) return;
  const bool estimate = calc_kind == TBQItem::ckEstimate;
  (estimate ? FQuCompModEst() : FQuCompModBill()).SetAsInteger(QuantityCompatibilityKindsToByte(kinds));
  TOPField standard = estimate ? FQuCompEst() : FQuCompBill();
  const TQuantityCompatibility compatibility = QuantityCompatibilityOf(kinds);
  if (compatibility == qcFree)
    standard.Clear();
  else
    standard.SetAsInteger(compatibility);
}

// Stores empty sets explicitly, for estimate and billing, within one Edit and Post.
void TBQprops::InitQuantityCompatibility() {
  Edit();
  SetQuantityCompatibilityKinds(TBQItem::ckEstimate, {});
  SetQuantityCompatibilityKinds(TBQItem::ckBilled, {});
  Post();
}

// The decimals of the VAT field come from the project found above this object; other fields are
// left to the base.
bool TBQprops::GetFieldDecs(const TOPField& field, TOPDecs& decs) {
  if (field == FVAT()) {
    TProject* project = static_cast<TProject*>(GetSpecialParent(TProject::ClassType()));
    decs = TProject::GetDecs_(project, TProject::dkVAT, -1, QString());
    return true;
  }
  return TBQpropsBase::GetFieldDecs(field, decs);
}

// The first post stamps creation only, later ones only the change. Objects freshly made by
// CreateForBQ are marked new and so take the first branch.
void TBQprops::DoBeforePost() {
  if (IsNew())
    StampCreated(FCreated(), FCreator());
  else
    StampChanged(FChanged(), FChanger());
  TBQpropsBase::DoBeforePost();
}
