#include "model/RUZU.DB.Project.CG.h"

#include <array>
#include <utility>

#include "model/RUZU.DB.Project.h"
#include "persistence/OP.Filter.h"

namespace {

// The names of the system types, indexed by TCGType; empty where a type has none.
struct TypeNames {
  const char16_t* main;
  const char16_t* main_short;
  const char16_t* norm;
  const char16_t* link;
};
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
  if (!main.isEmpty() && !link.isEmpty()) main += u' ';
  main += link;
  if (!main.isEmpty()) main += u' ';
  return main + appendix;
}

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
  found->Detach();
  return TOPPtr<TCGItem>(found);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------

void CGItemIndex::Add(const QString& no, TCGItem* item) {
  const QString key = no.toUpper();
  if (!first_by_no_.contains(key)) first_by_no_.insert(key, Count());
  nos_.append(no);
  items_.push_back(item);
}

int CGItemIndex::IndexOf(const QString& no) const { return first_by_no_.value(no.toUpper(), -1); }

// ---------------------------------------------------------------------------------------------------

TCG* TCGItem::CG() {
  TCGItem* root = Root();
  TOPObjectBase* owner = root ? root->TOPObjectBase::Parent() : nullptr;
  auto* list = persistence::internal::CheckedCast<TCGItemList>(owner);
  return list ? list->Parent() : nullptr;
}

TProject* TCGItem::Project() {
  TCG* cg = CG();
  return cg ? cg->Project() : nullptr;
}

std::unique_ptr<CGItemIndex> TCGItemList::CreateCGIdx() {
  auto index = std::make_unique<CGItemIndex>();
  AddPreOrder(*index, FirstChild());
  return index;
}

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
  return value >= cgtUnknown && value <= cgtBIM ? static_cast<TCGType>(value) : cgtUnknown;
}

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

uint8_t TCG::GetDIN276Kind() const {
  if (Typ() != cgtDIN276 || FSubType_().IsNull()) return 0;
  const int32_t kind = FSubType_().AsInteger();
  return kind == 1 || kind == 4 ? static_cast<uint8_t>(kind) : 0;
}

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

void TCG::SetFullRec(const TCGFullRec& rec) {
  SetTyp(rec.CGType);
  SetDIN276Kind(rec.CGSubType);
  FCap().SetAsString(rec.CGCaption);
  for (auto [field, value] : {std::pair{FYear(), rec.CGYear}, std::pair{FMonth(), rec.CGMonth}}) {
    if (value.IsNull()) {
      field.Clear();
    } else {
      field.SetAsInteger(value.Value());
    }
  }
}

TCGItemList* TCG::Items() { return GetLoadedSubList(FItems); }

TProject* TCG::Project() const { return static_cast<TProject*>(GetSpecialParent(TProject::ClassType())); }

QString TCG::GetDispMain(TCGType typ) { return QString::fromUtf16(NamesOf(typ).main); }

QString TCG::GetDispMainShort(TCGType typ) { return QString::fromUtf16(NamesOf(typ).main_short); }

QString TCG::GetDispAppendix(TCGType typ, int kind, int year, int month) {
  QString text = QString::fromUtf16(NamesOf(typ).norm);
  // DIN 276 dropped the part number with its 2018 edition.
  if (!text.isEmpty() && kind > 0 && (typ != cgtDIN276 || year < 2018)) text += u'-' + QString::number(kind);
  if (year <= 0) return text;
  text += u' ';
  if (typ != cgtDIN276 && month >= 1 && month <= 12) {
    text += QStringLiteral("%1/").arg(month, 2, 10, QChar(u'0'));
  }
  QString year_text = QStringLiteral("%1").arg(year, 2, 10, QChar(u'0'));
  if (typ == cgtDIN276 && year_text.size() < 3) year_text.prepend(QStringLiteral("20"));
  return text + year_text;
}

QString TCG::GetDispTitle(TCGType typ, int kind, int year, int month) {
  return JoinTitle(GetDispMain(typ), QString::fromUtf16(NamesOf(typ).link), GetDispAppendix(typ, kind, year, month));
}

QString TCG::GetDispTitleShort(TCGType typ, int kind, int year, int month) {
  return JoinTitle(GetDispMainShort(typ), QString(), GetDispAppendix(typ, kind, year, month));
}

QString TCG::GetDispCaption(TCGType typ, int kind) { return GetDispTitle(typ, kind, -1, -1); }

void TCG::ItemRemoved(TOPObjectBase* child) {
  if (child == FItems) FItems = nullptr;
  TCGBase::ItemRemoved(child);
}

void TCG::ChildModified() {
  TCGBase::ChildModified();
  Calculate();
}

bool TCG::EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) {
  switch (index) {
    case 0:
      // TODO(issue 30): the saves of the system come with 'Model: suite planning data (resources,
      // holidays, budgets, rooms, room media)'; until then a system has none.
      child = nullptr;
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
  if (field == FDisplayTitle() || field == FDisplayCap()) {
    field.SetAsString(!cap.isEmpty() ? cap : GetDispTitle(Typ(), kind, year, month));
  } else if (field == FDisplayTitleShort()) {
    field.SetAsString(!cap.isEmpty() ? cap : GetDispTitleShort(Typ(), kind, year, month));
  } else if (field == FDisplayMain()) {
    field.SetAsString(!cap.isEmpty() ? cap : GetDispMain(Typ()));
  }
  // TODO(issue 30): EstimateSum adds the estimates of the root cost groups, which come with 'Model:
  // suite planning data (resources, holidays, budgets, rooms, room media)'; until then it stays null.
}

// ---------------------------------------------------------------------------------------------------

TCG* TCGList::FindID(int64_t id) {
  for (TCG* cg = FirstChild(); cg; cg = cg->NextSibling()) {
    if (!cg->FID().IsNull() && cg->FID().AsLargeInt() == id) return cg;
  }
  return nullptr;
}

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

bool TCGList::CheckIsDouble(const TCG* skip, TCG::TCGAssignType assign_type, TCGType typ, uint8_t kind, int year,
                            int month, QString& message) {
  (void)month;  // a DIN 276 edition is told by its year; the found system's month names it
  message.clear();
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
  if (AssignTyp == TCG::cgtNone) return filter;
  if (filter) {
    const TOPFieldInfo& info = TCG::ClassType().Infos()->FieldByName(QStringLiteral("AssignType_"));
    filter->Add(info, QString::number(AssignTyp), fcCaseInSensitive, foAnd, fcEqual);
    return filter;
  }
  TOPPtr<TCG> example(TCG::Create(nullptr, nullptr));
  example->SetAssignType(AssignTyp);
  return CreateFilterFromObject(*example, foAnd);
}
