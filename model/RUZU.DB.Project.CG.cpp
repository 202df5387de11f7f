/*
 * Keeps the cost group systems of a project. A system owns a list of saves and a tree of cost
 * groups, and a cost group holds at most one budget and one estimate record, taken from the
 * system's active save of that kind. Trees and records load on first use, or in bulk through
 * TCGItemList::PreFetch. Calculated fields carry sums from children to parents, and a changed
 * estimate field tells its cost group to recalculate. Owners keep plain pointers to their parts,
 * which the ItemRemoved methods must clear when a part goes.
 */
#include "model/RUZU.DB.Project.CG.h"

#include <algorithm>
#include <array>
#include <functional>
#include <tuple>
#include <utility>

#include "formula/MParse.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "model/RUZU.DB.Project.h"
#include "persistence/OP.Filter.h"

namespace {

// The names of the system types, indexed by TCGType; empty where a type has none.
struct TypeNames {
  const char16_t* main;
  const char16_t* main_short;
  // Starts the appendix. A part number is written only after a norm name, so types with an empty
  // norm never show one.
  const char16_t* norm;
  // Used by the long title only; GetDispTitleShort joins its parts without it.
  const char16_t* link;
};
// The row order must follow the enumeration. A type added behind cgtBIM needs a row here and a new
// upper bound wherever this code compares with cgtBIM.
constexpr std::array<TypeNames, 8> kTypeNames{{
    {u"", u"", u"", u""},                            // cgtUnknown
    {u"Kostengruppen", u"KG", u"DIN 276", u"nach"},  // cgtDIN276
    {u"Lokalitäten", u"LT", u"", u""},               // cgtLocality
    {u"Leistungsbereiche", u"LB", u"", u""},         // cgtWorkCategory
    {u"Kostenträger", u"KT", u"", u""},              // cgtCostUnit
    {u"", u"", u"", u""},                            // cgtMisc
    {u"CPV", u"CPV", u"", u""},                      // cgtCPV
    {u"BIM", u"BIM", u"", u""},                      // cgtBIM
}};

// A value above cgtBIM falls back to the empty first row, so the index stays inside the table.
const TypeNames& NamesOf(TCGType typ) { return kTypeNames[typ <= cgtBIM ? typ : cgtUnknown]; }

QString DuplicateMessage(const QString& name) {
  return QStringLiteral("Das Kostengruppensystem \"%1\" ist bereits vorhanden.").arg(name);
}

// The types whose systems may exist only once per assign type; program-wide, changed only by
// SetDoubleCheck.
TCGTypes g_double_check{cgtDIN276, cgtLocality, cgtWorkCategory, cgtCostUnit};

// The title without or with the link word ("nach") between type name and appendix.
QString JoinTitle(QString main, const QString& link, const QString& appendix) {
  if (appendix.isEmpty()) return main;
  // Both spaces depend on what is already there, so an empty link leaves a single space between
  // name and appendix, and an empty name leaves none in front of it.
  if (!main.isEmpty() && !link.isEmpty()) main += u' ';
  main += link;
  if (!main.isEmpty()) main += u' ';
  return main + appendix;
}

// Siblings are walked in the loop and only children recurse, so the call depth equals the tree
// depth. A parent is added before its descendants.
void AddPreOrder(CGItemIndex& index, TCGItem* node) {
  for (; node; node = node->NextSibling()) {
    index.Add(node->FNo().AsString(), node);
    AddPreOrder(index, node->FirstChild());
  }
}

// The first stored cost group that `example`'s loaded fields select, detached; nullptr when none.
TOPPtr<TCGItem> LoadFirst(TOPContext* context, TCGItem& example, const QStringList& fields = {}) {
  TOPPtr<TCGItemList> list(TCGItemList::Create(nullptr, context));
  if (!fields.isEmpty()) list->SetFieldsOverride(fields);
  list->Load(&example, foAnd);
  TCGItem* found = list->FirstChild();
  if (!found) return nullptr;
  // Detached so that it outlives the local list, which is destroyed on return; from here on the
  // TOPPtr owns it.
  found->Detach();
  return TOPPtr<TCGItem>(found);
}

// The ID, 0 when null.
int64_t IDOf(const TOPField& id) { return id.IsNull() ? 0 : id.AsLargeInt(); }

// Adds the field's value rounded to its decimals; a null field adds nothing.
void AddRounded(TCurrency& sum, const TOPField& field) {
  if (!field.IsNull()) sum.Add(field.AsRoundedCurrency());
}

// The field is a handle, so writing to this copy changes the record. A null value empties the
// field instead of storing 0, which keeps "nothing was summed" apart from a sum of zero.
void SetOrClear(TOPField field, const TCurrency& value) {
  if (value.IsNull()) {
    field.Clear();
  } else {
    field.SetAsCurrency(value.Value());
  }
}

// A new planning record of `cls` for `save_id` (0: none yet), not modified; a budget is fixed.
TOPPtr<TOPObject> NewPlanRecord(const TOPClass& cls, TOPContext* context, int64_t save_id) {
  TOPPtr<TOPObjectBase> base = cls.Create(nullptr, context);
  // The release passes ownership from the base pointer to the typed one, so that a single owner
  // remains.
  TOPPtr<TOPObject> record(base.release()->AsObject());
  record->InitNew();
  // bkFixed is the kind for which TCGCalc::Budget() reads FUP; any other kind would make it read
  // FTP.
  if (&cls == &TCGCalc::ClassType()) static_cast<TCGCalc*>(record.get())->SetBudgetKind(bkFixed);
  if (save_id != 0) record->FieldByName(QStringLiteral("SaveID")).SetAsLargeInt(save_id);
  // Done last, because the presets above are no edit: the record should count as changed only once
  // a field is set later.
  record->SetIsModified(false);
  return record;
}

// The stored record of `cls` of cost group `item` in the active save of `kind`, else a new one.
TOPPtr<TOPObject> LoadOrCreatePlanRecord(TCGItem& item, const TOPClass& cls, TCG::TCGSaveKind kind) {
  TOPContext* context = item.Context();
  int64_t save_id = 0;
  // Asking for the active save can create and post a default one (see TCG::GetSaveDefault), so
  // merely reading a planning record may write to the store.
  const bool have_save = item.GetActiveSaveID(kind, save_id);
  TOPPtr<TOPObjListUni> list(
      static_cast<TOPObjListUni*>(TOPObjListUni::ClassType().Create(nullptr, context).release()));
  list->SetPersistObjectClass(&cls);
  TOPPtr<TOPObjectBase> example = cls.Create(nullptr, nullptr);
  example->AsObject()->FieldByName(QStringLiteral("ParentID")).SetAsLargeInt(IDOf(item.FID()));
  // Without an active save the cost group alone decides, and the first record found is taken
  // whatever save it belongs to.
  if (have_save) example->AsObject()->FieldByName(QStringLiteral("SaveID")).SetAsLargeInt(save_id);
  list->Load(example->AsObject(), foAnd);
  if (TOPObject* first = list->FirstChild(); first && first->InheritsFrom(cls)) {
    first->Detach();
    return TOPPtr<TOPObject>(first);
  }
  // SaveID stays null here, even if a save is known; the DoBeforePost of the record fills it in
  // when the record is posted.
  return NewPlanRecord(cls, context, 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------

void CGItemIndex::Add(const QString& no, TCGItem* item) {
  const QString key = no.toUpper();
  // Must run before the two appends, because Count() is then the position this entry is about to
  // get. The first of several equal numbers wins: after "300", "310a" and "310A", a search for
  // "310A" gives 1, while all three stay in the lists.
  if (!first_by_no_.contains(key)) first_by_no_.insert(key, Count());
  nos_.append(no);
  items_.push_back(item);
}

int CGItemIndex::IndexOf(const QString& no) const { return first_by_no_.value(no.toUpper(), -1); }

// ---------------------------------------------------------------------------------------------------

TCG* TCGItem::CG() {
  TCGItem* root = Root();
  // The owner of a root is a list and not a cost group, hence the call to the untyped Parent() of
  // the base class. A tree outside a system has no TCG, so callers must test the result.
  TOPObjectBase* owner = root ? root->TOPObjectBase::Parent() : nullptr;
  auto* list = persistence::internal::CheckedCast<TCGItemList>(owner);
  return list ? list->Parent() : nullptr;
}

TProject* TCGItem::Project() {
  TCG* cg = CG();
  return cg ? cg->Project() : nullptr;
}

// The index is a snapshot: cost groups added later are missing from it, and its entries are usable
// only while the items live.
std::unique_ptr<CGItemIndex> TCGItemList::CreateCGIdx() {
  auto index = std::make_unique<CGItemIndex>();
  AddPreOrder(*index, FirstChild());
  return index;
}

// Finds the number in the store first and then walks to the same record in this tree, so only the
// levels along one path are searched. A cost group that is not stored yet is not found.
TCGItem* TCGItemList::FindKey(const QString& no) {
  TCG* cg = Parent();
  if (!cg) return nullptr;
  // The path from the stored cost group up to its root, one load per level.
  std::vector<int64_t> path;
  {
    TOPPtr<TCGItem> example(TCGItem::Create(nullptr, nullptr));
    example->FCGID().SetAsLargeInt(cg->FID().AsLargeInt());
    example->FNo().SetAsString(no);
    TOPPtr<TCGItem> found = LoadFirst(Context(), *example);
    // Ends at a root, or early when a parent is not stored. In that case the last ID recorded is
    // not a root's, and the walk down finds no match for it on the root level.
    while (found) {
      path.push_back(found->FID().AsLargeInt());
      if (found->FParentID().IsNull()) break;
      TOPPtr<TCGItem> parent_example(TCGItem::Create(nullptr, nullptr));
      parent_example->FID().SetAsLargeInt(found->FParentID().AsLargeInt());
      found = LoadFirst(Context(), *parent_example);
    }
  }
  if (path.empty()) return nullptr;
  // Down the loaded tree from the root level, last recorded ID first.
  TCGItem* level = FirstChild();
  TCGItem* node = nullptr;
  // With the path {7, 5, 2} this looks for 2 among the roots, 5 among its children and 7 below
  // that; the node of the last step is the result.
  for (auto id = path.rbegin(); id != path.rend(); ++id) {
    node = nullptr;
    for (TCGItem* sibling = level; sibling; sibling = sibling->NextSibling()) {
      if (sibling->FID().AsLargeInt() == *id) {
        node = sibling;
        break;
      }
    }
    if (!node) return nullptr;
    level = node->FirstChild();
  }
  return node;
}

// Works without a loaded tree and fetches only the caption field. The result tells a missing cost
// group (false) from one with an empty caption (true).
bool TCGItemList::GetCap(TOPContext* context, int64_t cg_id, const QString& no, QString& caption) {
  caption.clear();
  TOPPtr<TCGItem> example(TCGItem::Create(nullptr, nullptr));
  example->FCGID().SetAsLargeInt(cg_id);
  example->FNo().SetAsString(no);
  TOPPtr<TCGItem> found = LoadFirst(context, *example, {QStringLiteral("Cap")});
  if (!found) return false;
  caption = found->FCap().AsString();
  return true;
}

// ---------------------------------------------------------------------------------------------------

TCGType TCG::Typ() const {
  const int32_t value = FTyp_().AsInteger();  // null reads 0
  // A stored number outside the enumeration reads as cgtUnknown, so callers can switch on the
  // result or look up names without a range check.
  return value >= cgtUnknown && value <= cgtBIM ? static_cast<TCGType>(value) : cgtUnknown;
}

// An unknown type is stored as null, which Typ() reads back as cgtUnknown.
void TCG::SetTyp(TCGType typ) {
  if (typ == cgtUnknown || typ > cgtBIM) {
    FTyp_().Clear();
  } else {
    FTyp_().SetAsInteger(typ);
  }
}

TCG::TCGAssignType TCG::AssignType() const {
  const int32_t value = FAssignType_().AsInteger();
  return value >= cgtNone && value <= cgtContract ? static_cast<TCGAssignType>(value) : cgtNone;
}

void TCG::SetAssignType(TCGAssignType type) {
  if (type == cgtNone || type > cgtContract) {
    FAssignType_().Clear();
  } else {
    FAssignType_().SetAsInteger(type);
  }
}

// The result is 1, 4 or 0 for "no part". Other stored numbers, such as 2, and systems that are not
// DIN 276 give 0 as well.
uint8_t TCG::GetDIN276Kind() const {
  if (Typ() != cgtDIN276 || FSubType_().IsNull()) return 0;
  const int32_t kind = FSubType_().AsInteger();
  return kind == 1 || kind == 4 ? static_cast<uint8_t>(kind) : 0;
}

// The type is not checked here: a kind may be stored under another type, but GetDIN276Kind hides
// it until the type is cgtDIN276.
void TCG::SetDIN276Kind(uint8_t kind) {
  if (kind == 1 || kind == 4) {
    FSubType_().SetAsInteger(kind);
  } else {
    FSubType_().Clear();
  }
}

TCGFullRec TCG::FullRec() const {
  TCGFullRec rec;
  rec.CGType = Typ();
  rec.CGSubType = GetDIN276Kind();
  rec.CGCaption = FCap().AsString();
  if (!FYear().IsNull()) rec.CGYear = FYear().AsInteger();
  if (!FMonth().IsNull()) rec.CGMonth = FMonth().AsInteger();
  rec.ID = FID().AsLargeInt();
  return rec;
}

// Takes over everything FullRec() delivers except the ID, so the system keeps its own identity.
void TCG::SetFullRec(const TCGFullRec& rec) {
  SetTyp(rec.CGType);
  SetDIN276Kind(rec.CGSubType);
  FCap().SetAsString(rec.CGCaption);
  // The pairs hold copies of field handles, so clearing or setting them still changes this system.
  // A null year or month is stored as null, not as 0.
  for (auto [field, value] : {std::pair{FYear(), rec.CGYear}, std::pair{FMonth(), rec.CGMonth}}) {
    if (value.IsNull()) {
      field.Clear();
    } else {
      field.SetAsInteger(value.Value());
    }
  }
}

// Creates and loads the list on first use. Code that must not cause a load reads FItems directly,
// as EnumSubs does.
TCGItemList* TCG::Items() { return GetLoadedSubList(FItems); }

TProject* TCG::Project() const { return static_cast<TProject*>(GetSpecialParent(TProject::ClassType())); }

QString TCG::GetDispMain(TCGType typ) { return QString::fromUtf16(NamesOf(typ).main); }

QString TCG::GetDispMainShort(TCGType typ) { return QString::fromUtf16(NamesOf(typ).main_short); }

// For DIN 276 with kind 1, the year 2008 gives "DIN 276-1 2008", the year 2018 gives "DIN 276
// 2018", and no year gives "DIN 276-1".
QString TCG::GetDispAppendix(TCGType typ, int kind, int year, int month) {
  QString text = QString::fromUtf16(NamesOf(typ).norm);
  // DIN 276 dropped the part number with its 2018 edition.
  if (!text.isEmpty() && kind > 0 && (typ != cgtDIN276 || year < 2018)) text += u'-' + QString::number(kind);
  // Zero or a negative year means that no year is known; the month is dropped with it.
  if (year <= 0) return text;
  text += u' ';
  // Only types other than DIN 276 show a month: month 3 and year 2015 end in "03/2015".
  if (typ != cgtDIN276 && month >= 1 && month <= 12) {
    text += QStringLiteral("%1/").arg(month, 2, 10, QChar(u'0'));
  }
  QString year_text = QStringLiteral("%1").arg(year, 2, 10, QChar(u'0'));
  // A short year is padded to two digits first and then completed: 8 becomes "08" and, for DIN
  // 276, "2008". Four-digit years stay as they are.
  if (typ == cgtDIN276 && year_text.size() < 3) year_text.prepend(QStringLiteral("20"));
  return text + year_text;
}

// Part 1 of 2008 gives "Kostengruppen nach DIN 276-1 2008" here and "KG DIN 276-1 2008" in the
// short form.
QString TCG::GetDispTitle(TCGType typ, int kind, int year, int month) {
  return JoinTitle(GetDispMain(typ), QString::fromUtf16(NamesOf(typ).link), GetDispAppendix(typ, kind, year, month));
}

QString TCG::GetDispTitleShort(TCGType typ, int kind, int year, int month) {
  return JoinTitle(GetDispMainShort(typ), QString(), GetDispAppendix(typ, kind, year, month));
}

// The year -1 suppresses the year and also lies below 2018, so the part number of a DIN 276 system
// remains visible.
QString TCG::GetDispCaption(TCGType typ, int kind) { return GetDispTitle(typ, kind, -1, -1); }

void TCG::ItemRemoved(TOPObjectBase* child) {
  if (child == FItems) FItems = nullptr;
  // The selected saves live in this list, so the selections have to go together with it.
  if (child == FSaves) {
    FSaves = nullptr;
    FSaveSelected.fill(nullptr);
  }
  // Single saves are children of the list, not of the system; their removal arrives here through
  // TCGSaveList::ItemRemoved.
  for (TCGSave*& selected : FSaveSelected) {
    if (selected == child) selected = nullptr;
  }
  TCGBase::ItemRemoved(child);
}

void TCG::ChildModified() {
  TCGBase::ChildModified();
  Calculate();
}

// True means that the index exists, not that there is a child: without must_allocate nothing is
// loaded, and child may come back as nullptr.
bool TCG::EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) {
  switch (index) {
    case 0:
      child = must_allocate ? Saves() : FSaves;
      return true;
    case 1:
      child = must_allocate ? Items() : FItems;
      return true;
    default:
      return TCGBase::EnumSubs(index, child, must_allocate);
  }
}

void TCG::CalcFieldData(TOPField& field) {
  const QString cap = FCap().AsString();
  const int kind = GetDIN276Kind();
  const int year = FYear().AsInteger();  // null reads 0
  const int month = FMonth().AsInteger();
  // A caption entered by the user replaces the generated text in all of the title fields.
  if (field == FDisplayTitle() || field == FDisplayCap()) {
    field.SetAsString(!cap.isEmpty() ? cap : GetDispTitle(Typ(), kind, year, month));
  } else if (field == FDisplayTitleShort()) {
    field.SetAsString(!cap.isEmpty() ? cap : GetDispTitleShort(Typ(), kind, year, month));
  } else if (field == FDisplayMain()) {
    field.SetAsString(!cap.isEmpty() ? cap : GetDispMain(Typ()));
  } else if (field == FEstimateSum()) {
    TCurrency sum;
    // Only the root level is added up, because the FSum of a root already contains the sums below
    // it.
    for (TCGItem* item = Items()->FirstChild(); item; item = item->NextSibling()) {
      AddRounded(sum, item->Estimate()->FSum());
    }
    SetOrClear(field, sum);
  }
}

// ---------------------------------------------------------------------------------------------------

TCG* TCGList::FindID(int64_t id) {
  for (TCG* cg = FirstChild(); cg; cg = cg->NextSibling()) {
    // A system without an ID never matches, not even when 0 is searched for.
    if (!cg->FID().IsNull() && cg->FID().AsLargeInt() == id) return cg;
  }
  return nullptr;
}

// With `skip` a system can look for its equals without finding itself; nullptr skips none.
TCG* TCGList::FindEqual(const TCGFullRec& rec, const TCG* skip) {
  for (TCG* cg = FirstChild(); cg; cg = cg->NextSibling()) {
    if (cg != skip && cg->IsEqual(rec)) return cg;
  }
  return nullptr;
}

TCG* TCGList::FindCompatible(const TCGFullRec& rec) {
  for (TCG* cg = FirstChild(); cg; cg = cg->NextSibling()) {
    if (cg->IsCompatible(rec)) return cg;
  }
  return nullptr;
}

std::vector<TCGFullRec> TCGList::CGRecs() {
  std::vector<TCGFullRec> recs;
  for (TCG* cg = FirstChild(); cg; cg = cg->NextSibling()) recs.push_back(cg->FullRec());
  return recs;
}

TProject* TCGList::Project() const { return static_cast<TProject*>(GetSpecialParent(TProject::ClassType())); }

bool TCGList::GetDoubleCheck(TCGType typ) { return typ <= cgtBIM && g_double_check.Contains(typ); }

void TCGList::SetDoubleCheck(TCGType typ, bool value) {
  if (typ > cgtBIM) return;
  if (value) {
    g_double_check.Include(typ);
  } else {
    g_double_check.Exclude(typ);
  }
}

// Two systems clash when assign type and type agree and, for DIN 276, part and year as well: part
// 1 of 2008 and part 1 of 1993 may exist side by side, a second part 1 of 2008 may not. The
// message is filled only when the result is true.
bool TCGList::CheckIsDouble(const TCG* skip, TCG::TCGAssignType assign_type, TCGType typ, uint8_t kind, int year,
                            int month, QString& message) {
  (void)month;  // a DIN 276 edition is told by its year; the found system's month names it
  message.clear();
  // Unknown and miscellaneous systems are exempt even if SetDoubleCheck has switched the check on
  // for them.
  if (!GetDoubleCheck(typ) || typ == cgtUnknown || typ == cgtMisc) return false;
  for (TCG* cg = FirstChild(); cg; cg = cg->NextSibling()) {
    if (cg == skip || cg->AssignType() != assign_type || cg->Typ() != typ) continue;
    if (typ == cgtDIN276) {
      if (cg->GetDIN276Kind() != kind || cg->FYear().AsInteger() != static_cast<uint16_t>(year)) continue;
      message = DuplicateMessage(TCG::GetDispTitle(typ, kind, year, cg->FMonth().AsInteger()));
    } else {
      message = DuplicateMessage(TCG::GetDispMain(cg->Typ()));
    }
    return true;
  }
  return false;
}

IOPFilterPtr TCGList::GetDefFilter() {
  IOPFilterPtr filter = TOPObjListTemplate<TCG>::GetDefFilter();
  // cgtNone adds no condition. AssignTyp is read when the filter is built, so it has to be set
  // before the list is loaded.
  if (AssignTyp == TCG::cgtNone) return filter;
  if (filter) {
    const TOPFieldInfo& info = TCG::ClassType().Infos()->FieldByName(QStringLiteral("AssignType_"));
    filter->Add(info, QString::number(AssignTyp), fcCaseInSensitive, foAnd, fcEqual);
    return filter;
  }
  // The example carries only the assign type, so this is the one condition the new filter gets
  // from it.
  TOPPtr<TCG> example(TCG::Create(nullptr, nullptr));
  example->SetAssignType(AssignTyp);
  return CreateFilterFromObject(*example, foAnd);
}

// A list that already exists is returned as it is and `kind` is ignored, because PreFetch would
// clear it and destroy cost groups that callers may hold.
TCGItemList* TCG::GetPreFetchedItems(TCGPreFetchKind kind) {
  if (FItems) return FItems;
  // GetSubList creates the list without the load that Items() does; PreFetch fills it instead.
  TCGItemList* list = GetSubList(FItems);
  list->PreFetch(kind);
  return list;
}

TCGSaveList* TCG::Saves() { return GetLoadedSubList(FSaves); }

TCGSave* TCG::GetSaveSelected(TCGSaveKind kind) const { return kind <= cgskEstimate ? FSaveSelected[kind] : nullptr; }

// nullptr drops the selection, and GetSaveActive goes back to the default save. Calc() and
// Estimate() load only once, so records already attached are not exchanged by a new selection.
void TCG::SetSaveSelected(TCGSaveKind kind, TCGSave* save) {
  if (kind > cgskEstimate) return;
  if (save && (!FSaves || save->Parent() != FSaves)) return;  // a save of another system is not taken
  FSaveSelected[kind] = save;
}

// The first save of the kind is the default. If there is none, one is made and posted at once,
// because GetActiveSaveID needs its ID; the kind must be set before the post so that it is stored
// too.
TCGSave* TCG::GetSaveDefault(TCGSaveKind kind) {
  for (TCGSave* save = Saves()->FirstChild(); save; save = save->NextSibling()) {
    if (save->Kind() == kind) return save;
  }
  TCGSave* save = Saves()->Add();
  save->SetKind(kind);
  save->Post();
  return save;
}

TCGSave* TCG::GetSaveActive(TCGSaveKind kind) {
  if (TCGSave* selected = GetSaveSelected(kind)) return selected;
  return GetSaveDefault(kind);
}

// The ID makes the setting specific to one system: ID 12 gives "CG[12].IsNet".
QString TCG::BudgetNetName() const { return QStringLiteral("CG[%1].IsNet").arg(IDOf(FID())); }

// Missing or unreadable text yields the default, which is net for every assign type except
// cgtContract.
bool TCG::IsBudgetNet() {
  const bool by_default = AssignType() != cgtContract;
  const QString text = TProject::GetProjValue(Context(), BudgetNetName(), IDOf(FProjectID())).trimmed();
  // Written as "1"/"0"; other writers of the suite store the Boolean words.
  bool ok = false;
  const int number = text.toInt(&ok);
  // Any number other than 0 means net, so "-1" counts just like "1".
  if (ok) return number != 0;
  if (text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0) return true;
  if (text.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0) return false;
  return by_default;
}

void TCG::SetIsBudgetNet(bool value) {
  TProject::SetProjValue(Context(), BudgetNetName(), value ? QStringLiteral("1") : QStringLiteral("0"),
                         IDOf(FProjectID()));
}

// ---------------------------------------------------------------------------------------------------
// Bulk load and project-wide lookups

void TCGItemList::PreFetch(uint8_t kind) {
  // A repeated call rebuilds the tree from nothing, so pointers to earlier cost groups must not be
  // used after it.
  Clear();
  TCG* cg = Parent();
  if (!cg) return;
  TOPProvider* provider = Provider();
  // Spans the loads of cost groups, saves and records, and also the default save that
  // GetSaveActive may have to post.
  if (provider) provider->TransactionStart();
  try {
    // Every cost group of the system in one load; the tree is built in memory.
    std::vector<TOPPtr<TCGItem>> children;
    {
      TOPPtr<TCGItemList> all(TCGItemList::Create(nullptr, Context()));
      // The order of this flat list does not matter: children are sorted below by their own key
      // and the roots by Sort().
      all->SetIsPreventSort(true);
      IOPFilterPtr filter = CreateOPFilter();
      filter->Add(TCGItem::ClassType().Infos()->FieldByName(QStringLiteral("CGID")), QString::number(IDOf(cg->FID())),
                  fcCaseInSensitive, foAnd, fcEqual);
      filter->SetSuppressAskForChildren(true);
      all->Load(filter);
      // Detach takes the item out of the list, which is what moves this loop on. Roots go straight
      // into this list, while the others wait in `children` until their parent is reached.
      while (TCGItem* item = all->FirstChild()) {
        item->Detach();
        if (item->FParentID().IsNull()) {
          item->SetParent(this);
        } else {
          children.emplace_back(item);
        }
      }
    }
    // Sorting by parent first puts siblings next to each other, as the binary search in `attach`
    // requires; the sort number and then the ID order them within the run. The keys (5,1,9),
    // (5,2,8), (7,1,3) form one run for parent 5 and one for parent 7.
    const auto child_key = [](const TOPPtr<TCGItem>& c) {
      return std::make_tuple(c->FParentID().AsLargeInt(), c->FSortID().AsInteger(), IDOf(c->FID()));
    };
    std::sort(children.begin(), children.end(),
              [&](const TOPPtr<TCGItem>& a, const TOPPtr<TCGItem>& b) { return child_key(a) < child_key(b); });
    Sort();

    // The records of the active save of the kind asked for, by cost group.
    const TOPClass* record_class = nullptr;
    int64_t save_id = 0;
    std::vector<std::pair<int64_t, TOPPtr<TOPObject>>> records;  // by the ID of their cost group
    // For other kinds record_class stays null, and only the tree is built.
    if (kind == TCG::cgpfkBudget || kind == TCG::cgpfkEstimate) {
      const bool budget = kind == TCG::cgpfkBudget;
      TCGSave* save = cg->GetSaveActive(budget ? TCG::cgskBudget : TCG::cgskEstimate);
      if (save && !save->FID().IsNull()) {
        save_id = save->FID().AsLargeInt();
        record_class = budget ? &TCGCalc::ClassType() : &TCGEstimate::ClassType();
        TOPPtr<TOPObjListUni> loaded(
            static_cast<TOPObjListUni*>(TOPObjListUni::ClassType().Create(nullptr, Context()).release()));
        loaded->SetPersistObjectClass(record_class);
        TOPPtr<TOPObjectBase> example = record_class->Create(nullptr, nullptr);
        example->AsObject()->FieldByName(QStringLiteral("SaveID")).SetAsLargeInt(save_id);
        loaded->Load(example->AsObject(), foAnd);
        while (TOPObject* record = loaded->FirstChild()) {
          record->Detach();
          const int64_t parent_id = IDOf(record->FieldByName(QStringLiteral("ParentID")));
          records.emplace_back(parent_id, TOPPtr<TOPObject>(record));
        }
        // Stable, so that of several records for one cost group the first loaded is used, the same
        // choice LoadOrCreatePlanRecord makes.
        std::stable_sort(records.begin(), records.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
      }
    }

    // A std::function because the lambda calls itself: it gives an item its planning record, links
    // its children and then does the same for them.
    const std::function<void(TCGItem*)> attach = [&](TCGItem* item) {
      const int64_t id = IDOf(item->FID());
      if (record_class) {
        const auto it =
            std::lower_bound(records.begin(), records.end(), id, [](const auto& r, int64_t v) { return r.first < v; });
        if (it != records.end() && it->first == id && it->second) {
          item->AttachPlanRecord(std::move(it->second));  // taken; the slot keeps its key
        } else {
          // A blank record is attached as well, so that a later Calc() or Estimate() finds one and
          // does not query the store for this cost group.
          item->AttachPlanRecord(NewPlanRecord(*record_class, Context(), save_id));
        }
      }
      auto run = std::lower_bound(children.begin(), children.end(), id,
                                  [](const TOPPtr<TCGItem>& c, int64_t v) { return c->FParentID().AsLargeInt() < v; });
      for (; run != children.end() && (*run)->FParentID().AsLargeInt() == id; ++run) {
        // The slot keeps its pointer for now: later binary searches still read the parent IDs
        // through `children`, so ownership is released only after the whole walk.
        TCGItem* child = run->get();
        item->SetHasChildren(false);  // linked here, never asked of the back end
        child->SetParent(item);
        attach(child);
      }
    };
    for (TCGItem* root = FirstChild(); root; root = root->NextSibling()) attach(root);
    // Moved children now belong to their parents; the rest (their parent was not loaded) and the
    // records without cost group are freed with the vectors.
    for (TOPPtr<TCGItem>& child : children) {
      if (child->Parent()) (void)child.release();
    }
    // Committed rather than rolled back as in GetCGItemCount, because a default save may have been
    // posted on the way.
    if (provider) provider->TransactionCommit();
  } catch (...) {
    if (provider) provider->TransactionRollback();
    // After a failure the list is empty, never a half-built tree.
    Clear();
    throw;
  }
}

// An empty set of assign types gives nullptr and not an empty list, so callers must rule it out or
// test the result.
TOPPtr<TCGList> TCGList::CreateCGs(TOPContext* context, int64_t project_id, TCG::TCGAssignTypes assign_types) {
  if (assign_types.IsEmpty()) return nullptr;
  const TOPObjectInfos& infos = *TCG::ClassType().Infos();
  IOPFilterPtr filter = CreateOPFilter();
  filter->Add(infos.FieldByName(QStringLiteral("ProjectID")), QString::number(project_id), fcCaseInSensitive, foAnd,
              fcEqual);
  bool first = true;
  for (int t = TCG::cgtNone; t <= TCG::cgtContract; ++t) {
    if (!assign_types.Contains(static_cast<TCG::TCGAssignType>(t))) continue;
    // The group brackets the alternatives: ProjectID = 4 and (AssignType_ = a or AssignType_ = b).
    // Without it the "or" could let in systems of other projects.
    filter
        ->Add(infos.FieldByName(QStringLiteral("AssignType_")), QString::number(t), fcCaseInSensitive,
              first ? foAnd : foOr, fcEqual)
        ->SetGroup(1);
    first = false;
  }
  TOPPtr<TCGList> list(TCGList::Create(nullptr, context));
  list->Load(filter);  // a failing load frees the list on the way out
  return list;
}

int TCGList::GetCGItemCount(TOPContext* context, int64_t project_id, TCG::TCGAssignTypes assign_types) {
  TOPProvider* provider = context ? context->GetProvider() : nullptr;
  if (assign_types.IsEmpty() || !provider) return 0;
  provider->TransactionStart();
  int count = 0;
  try {
    // Cannot be nullptr here, since an empty set of assign types has already returned 0.
    const TOPPtr<TCGList> systems = CreateCGs(context, project_id, assign_types);
    for (TCG* cg = systems->FirstChild(); cg; cg = cg->NextSibling()) {
      TOPPtr<TCGItem> example(TCGItem::Create(nullptr, nullptr));
      example->FCGID().SetAsLargeInt(IDOf(cg->FID()));
      // The provider counts the cost groups by their system ID, so none of them has to be loaded.
      count += provider->ObjCount(*example, foAnd);
    }
  } catch (...) {
    provider->TransactionRollback();
    throw;
  }
  provider->TransactionRollback();  // a count changes nothing
  return count;
}

// Returns the first contract system of the project and, with `force`, makes one if there is none.
// `id` is written only when the result is true.
bool TCGList::GetContractCGID(TOPContext* context, int64_t project_id, bool force, int64_t& id) {
  // Nothing is looked up or made for a project that is not stored.
  const TOPPtr<TProject> project = TProject::CreateProject(context, project_id);
  if (!project) return false;
  // Taken unloaded, because AssignTyp must be set before Load for GetDefFilter to narrow the list
  // to contract systems.
  TCGList* list = project->Content()->CGsUnloaded();
  list->AssignTyp = TCG::cgtContract;
  list->Load();
  if (!list->FirstChild() && force) {
    TCG* cg = list->Add();
    cg->SetAssignType(TCG::cgtContract);
    cg->FCap().SetAsString(QStringLiteral("Kostengruppen für Aufträge"));
    // CheckIsDouble exempts this type, so the system is never reported as a duplicate.
    cg->SetTyp(cgtMisc);
    cg->Post();
  }
  const TCG* cg = list->FirstChild();
  if (!cg || cg->FID().IsNull()) return false;
  id = cg->FID().AsLargeInt();
  return true;
}

// ---------------------------------------------------------------------------------------------------
// Cost groups: their planning records

bool TCGItem::GetActiveSaveID(uint8_t save_kind, int64_t& id) {
  TCG* cg = CG();
  if (!cg || save_kind > TCG::cgskEstimate) return false;
  TCGSave* save = cg->GetSaveActive(static_cast<TCG::TCGSaveKind>(save_kind));
  // Records refer to a save by its ID, so a save without one is of no use here; `id` stays
  // untouched.
  if (!save || save->FID().IsNull()) return false;
  id = save->FID().AsLargeInt();
  return true;
}

// Takes ownership. A record of another class, or a second one of the same kind, is freed on
// return, and the record attached first stays.
void TCGItem::AttachPlanRecord(TOPPtr<TOPObject> record) {
  if (!record) return;
  if (record->InheritsFrom(TCGCalc::ClassType())) {
    if (FCalc) return;  // the record is freed
    FCalc = static_cast<TCGCalc*>(record.get());
  } else if (record->InheritsFrom(TCGEstimate::ClassType())) {
    if (FEstimate) return;
    FEstimate = static_cast<TCGEstimate*>(record.get());
  } else {
    return;
  }
  // The member is set before this call, so whatever SetParent triggers already finds the record
  // and does not load another. The release hands ownership to the cost group.
  record.release()->SetParent(this);
}

// Never nullptr, because LoadOrCreatePlanRecord falls back to a new record; the sums below rely on
// this and use the result unchecked. Estimate() works in the same way.
TCGCalc* TCGItem::Calc() {
  if (!FCalc) AttachPlanRecord(LoadOrCreatePlanRecord(*this, TCGCalc::ClassType(), TCG::cgskBudget));
  return FCalc;
}

TCGEstimate* TCGItem::Estimate() {
  if (!FEstimate) AttachPlanRecord(LoadOrCreatePlanRecord(*this, TCGEstimate::ClassType(), TCG::cgskEstimate));
  return FEstimate;
}

// With the pointer cleared, the next Calc() or Estimate() loads or creates a record again instead
// of returning a freed one.
void TCGItem::ItemRemoved(TOPObjectBase* child) {
  if (child == FCalc) FCalc = nullptr;
  if (child == FEstimate) FEstimate = nullptr;
  TCGItemBase::ItemRemoved(child);
}

void TCGItem::ChildModified() {
  TCGItemBase::ChildModified();
  // Uses the members and not Calc() or Estimate(), so a change recalculates what is present
  // without loading or creating records.
  if (FCalc) FCalc->Calculate();
  if (FEstimate) FEstimate->Calculate();
}

bool TCGItem::EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) {
  switch (index) {
    case 0:
      child = must_allocate ? static_cast<TOPObjectBase*>(Calc()) : FCalc;
      return true;
    case 1:
      child = must_allocate ? static_cast<TOPObjectBase*>(Estimate()) : FEstimate;
      return true;
    default:
      // The two planning records take the indices 0 and 1, so the base class has its own
      // subobjects asked for from 0 again.
      return TCGItemBase::EnumSubs(index - 2, child, must_allocate);
  }
}

// ---------------------------------------------------------------------------------------------------
// Saves

TCG::TCGSaveKind TCGSave::Kind() const {
  // Anything but the estimate number, null included, is a budget save; SetKind therefore stores a
  // budget as null.
  return !FKind().IsNull() && FKind().AsInteger() == TCG::cgskEstimate ? TCG::cgskEstimate : TCG::cgskBudget;
}

void TCGSave::SetKind(TCG::TCGSaveKind kind) {
  if (kind == TCG::cgskEstimate) {
    FKind().SetAsInteger(kind);
  } else {
    FKind().Clear();
  }
}

void TCGSaveList::ItemRemoved(TOPObjectBase* child) {
  TCGSaveListBase::ItemRemoved(child);
  // The system keeps pointers to its selected saves and would not otherwise learn that a single
  // save has gone.
  if (TCG* cg = Parent()) cg->ItemRemoved(child);
}

// ---------------------------------------------------------------------------------------------------
// Budget records

TCGBudgetKind TCGCalc::BudgetKind() const {
  const int32_t n = FBudgetKind().AsInteger();  // null reads 0
  // Numbers outside the enumeration read as bkParent.
  return n >= bkParent && n <= bkCalculated ? static_cast<TCGBudgetKind>(n) : bkParent;
}

void TCGCalc::SetBudgetKind(TCGBudgetKind kind) { FBudgetKind().SetAsInteger(kind); }

// The kind decides which field holds the budget: FUP when it is fixed, FTP for every other kind.
TOPField TCGCalc::Budget() const { return BudgetKind() == bkFixed ? TOPField(FUP()) : TOPField(FTP()); }

TProject* TCGCalc::Project() {
  TCGItem* item = Parent();
  return item ? item->Project() : nullptr;
}

TDecs TCGCalc::CurrDecs() { return TProject::GetDecs_(Project(), TProject::dkTP, 0, QString()); }

// The fields build on each other: FChildSum goes into FUndistributed, and this goes into
// FUndistributedSum and FExceededSum, which also add those of the children.
void TCGCalc::CalcFieldData(TOPField& field) {
  TCGCalcBase::CalcFieldData(field);
  TCGItem* item = Parent();
  if (!item) return;
  if (field == FChildSum()) {
    TCurrency sum;
    for (TCGItem* child = item->FirstChild(); child; child = child->NextSibling())
      AddRounded(sum, child->Calc()->Budget());
    SetOrClear(field, sum);
  } else if (field == FUndistributed()) {
    // A cost group without children has nothing to distribute, so its whole budget does not show
    // up as undistributed.
    if (!item->FirstChild()) return;
    const TOPField budget = Budget();
    const Currency own = budget.IsNull() ? Currency() : budget.AsRoundedCurrency();
    const Currency children = FChildSum().IsNull() ? Currency() : FChildSum().AsCurrency();
    // A budget of 1000 over children of 300 and 500 gives 200; children of 1200 in total give
    // -200. A difference of zero is not written.
    if (own != children) field.SetAsCurrency(own - children);
  } else if (field == FUndistributedSum() || field == FExceededSum()) {
    // Positive and negative rests are collected apart so that they do not cancel out: 200 left
    // here and 50 too much in a child give 200 undistributed and 50 exceeded. The exceeded sum is
    // kept as a positive number.
    const bool exceeded = field == FExceededSum();
    TCurrency sum;
    if (!FUndistributed().IsNull()) {
      const Currency own = FUndistributed().AsCurrency();
      if (!exceeded && own > Currency()) sum.Add(own);
      if (exceeded && own < Currency()) sum.Add(-own);
    }
    for (TCGItem* child = item->FirstChild(); child; child = child->NextSibling()) {
      TCGCalc* calc = child->Calc();
      const TOPField part = exceeded ? TOPField(calc->FExceededSum()) : TOPField(calc->FUndistributedSum());
      if (!part.IsNull()) sum.Add(part.AsCurrency());
    }
    SetOrClear(field, sum);
  }
}

void TCGCalc::DoBeforePost() {
  TCGCalcBase::DoBeforePost();
  // A record keeps the save it was made for, even if another one is active by now; only a record
  // without a save gets the active budget save.
  if (!FSaveID().IsNull()) return;
  if (TCGItem* item = Parent()) {
    if (int64_t id = 0; item->GetActiveSaveID(TCG::cgskBudget, id)) FSaveID().SetAsLargeInt(id);
  }
}

bool TCGCalc::GetFieldDecs(const TOPField& field, TOPDecs& decs) {
  if (field.DataType() == fdtCurrency) {
    decs = CurrDecs();
    return true;
  }
  return TCGCalcBase::GetFieldDecs(field, decs);
}

// ---------------------------------------------------------------------------------------------------
// Estimates

TCGEstLineList* TCGEstimate::Lines() { return GetLoadedSubList(FLines); }

TProject* TCGEstimate::Project() {
  TCGItem* item = Parent();
  return item ? item->Project() : nullptr;
}

TDecs TCGEstimate::CurrDecs() { return TProject::GetDecs_(Project(), TProject::dkTP, 0, QString()); }

TCurrency TCGEstimate::RootSumVal() {
  TCGItem* item = Parent();
  TCG* cg = item ? item->CG() : nullptr;
  if (!cg) return {};
  const TOPField sum = cg->FEstimateSum();
  return sum.IsNull() ? TCurrency() : TCurrency(sum.AsCurrency());
}

TDouble TCGEstimate::StatePercVal() {
  const TCurrency root = RootSumVal();
  // An empty or zero total gives no percentage at all, which also avoids the division by zero.
  if (root.IsNull() || root.Value() == Currency()) return {};
  const double sum = FSum().IsNull() ? 0.0 : FSum().AsCurrency().ToDouble();
  // A sum of 250 in a total of 1000 gives 25; a cost group without a sum gives 0.
  return TDouble(sum / root.Value().ToDouble() * 100.0);
}

void TCGEstimate::ItemRemoved(TOPObjectBase* child) {
  if (child == FLines) FLines = nullptr;
  TCGEstimateBase::ItemRemoved(child);
}

bool TCGEstimate::EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) {
  if (index == 0) {
    child = must_allocate ? Lines() : FLines;
    return true;
  }
  return TCGEstimateBase::EnumSubs(index - 1, child, must_allocate);
}

void TCGEstimate::CalcFieldData(TOPField& field) {
  TCGEstimateBase::CalcFieldData(field);
  // FSum is the child sum plus the own FBudget: children of 100 and 50 and an own 25 give 150 and
  // 175. It is added up afresh and not read from FChildSum, so the two do not depend on the order
  // of calculation.
  if (field == FChildSum() || field == FSum()) {
    TCurrency sum;
    if (TCGItem* item = Parent()) {
      for (TCGItem* child = item->FirstChild(); child; child = child->NextSibling()) {
        AddRounded(sum, child->Estimate()->FSum());
      }
    }
    if (field == FSum()) AddRounded(sum, FBudget());
    SetOrClear(field, sum);
  } else if (field == FRootSum()) {
    SetOrClear(field, RootSumVal());
  } else if (field == FStatePerc()) {
    const TDouble perc = StatePercVal();
    if (!perc.IsNull()) field.SetAsFloat(perc.Value());
  }
}

void TCGEstimate::FieldChanged(TOPField* field) {
  TCGEstimateBase::FieldChanged(field);
  // The cost group recalculates its records in ChildModified, this one included; without the call
  // FSum would keep its old value after a change of FBudget.
  if (TCGItem* item = Parent()) item->ChildModified();
}

void TCGEstimate::DoBeforePost() {
  TCGEstimateBase::DoBeforePost();
  // The same rule as in TCGCalc, with the active estimate save.
  if (!FSaveID().IsNull()) return;
  if (TCGItem* item = Parent()) {
    if (int64_t id = 0; item->GetActiveSaveID(TCG::cgskEstimate, id)) FSaveID().SetAsLargeInt(id);
  }
}

bool TCGEstimate::GetFieldDecs(const TOPField& field, TOPDecs& decs) {
  // Percentages get decimals of their own, independent of those the project sets for amounts.
  if (field == FStatePerc()) {
    decs = TOPDecs(1, 1);
    return true;
  }
  if (field.DataType() == fdtCurrency) {
    decs = CurrDecs();
    return true;
  }
  return TCGEstimateBase::GetFieldDecs(field, decs);
}

// ---------------------------------------------------------------------------------------------------
// Estimate lines

void TCGEstLine::CalcValue() {
  TCGEstLineList* list = Parent();
  TCGEstimate* estimate = list ? list->Parent() : nullptr;
  if (!estimate || !estimate->Project()) return;  // only below a project
  QString text = FFormulaS().AsString();
  // Text up to the first colon is a label: "Wand: 4*25" is calculated as 4*25 and gives 100. Later
  // colons stay in the expression.
  if (const qsizetype colon = text.indexOf(u':'); colon >= 0) text = text.mid(colon + 1);
  text = text.trimmed();
  TCurrency value;
  // Without an expression `value` stays null, and the stored result is cleared below.
  if (!text.isEmpty()) {
    try {
      const std::unique_ptr<TMathParser> parser = TProject::CreateParser();
      parser->SetExpression(text);
      value = TCurrency(Currency::FromExtended(parser->Value()));
    } catch (const Exception&) {
      value = TCurrency();  // a failing formula leaves the value empty
    }
  }
  SetOrClear(FValue_(), value);
}

void TCGEstLine::FieldChanged(TOPField* field) {
  TCGEstLineBase::FieldChanged(field);
  // Only the formula triggers a calculation. CalcValue itself writes FValue_, so reacting to any
  // field could start it over and over.
  if (field && *field == FFormulaS()) CalcValue();
}

bool TCGEstLine::GetFieldDecs(const TOPField& field, TOPDecs& decs) {
  if (field.DataType() == fdtCurrency) {
    TCGEstLineList* list = Parent();
    TCGEstimate* estimate = list ? list->Parent() : nullptr;
    // A line outside an estimate has no project to ask, so the general default decimals apply.
    decs = estimate ? estimate->CurrDecs() : TProject::GetDecsDef_(TProject::dkTP);
    return true;
  }
  return TCGEstLineBase::GetFieldDecs(field, decs);
}

// Lines are rounded before they are added, so the sum matches the amounts as shown: with two
// decimals, 1.004 and 1.004 give 2.00 and not 2.01. The result is null when no line has a value.
TCurrency TCGEstLineList::Sum() {
  TCurrency sum;
  for (TCGEstLine* line = FirstChild(); line; line = line->NextSibling()) AddRounded(sum, line->FValue_());
  return sum;
}
