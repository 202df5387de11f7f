/*
 * Holds a project's content lists, its text widths and its master-agreement values. Lists are made
 * on first request and remembered in plain pointers, which ItemRemoved clears when a list leaves
 * the section. Widths and agreement values live as text in the project's named values, reached
 * through Project(); widths are also cached with their origin, and writing one drops the cache.
 * Agreement values sit either at the project or in a record of the BQ root, as the stored kind
 * decides. EnumSubs and EnumSubNames present the lists by index and must agree on their order.
 */
#include "model/RUZU.DB.Project.BQObj.h"

#include <cassert>
#include <cmath>
#include <vector>

#include <QRegularExpression>

#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.QuantityLine.h"
#include "model/RUZU.DB.Project.BQ.UP.h"
#include "model/RUZU.DB.Project.BQ.UPLine.h"
#include "model/RUZU.DB.Project.h"
#include "model/internal/SectionLists.h"

using model::internal::MakeSectionList;

namespace {

struct WidthRow {
  double default_mm;
  const char16_t* name;
};
// Indexed by TWidthKind, so the rows must follow the order of that enum. Several kinds share one
// property name but not always the default: wkBQ falls back to 150 and wkStd to 115, yet one
// stored LT.Std.Width applies to both.
constexpr WidthRow kWidths[TBQObj::kWidthKindCount] = {
    {150, u"LT.Std.Width"}, {115, u"LT.Std.Width"},    {115, u"LT.Std.Width"},
    {170, u"LT.PrR.Width"}, {115, u"LT.Std.Width"},    {115, u"LT.Std.Width"},
    {170, u"LT.PrR.Width"}, {120, u"LT.Notice.Width"}, {70, u"LT.Image.Width"},
};

}  // namespace

TBQObj::~TBQObj() = default;

// ---- Lists --------------------------------------------------------------------------------------

TBQItemList* TBQObj::BQs() { return MakeSectionList(this, FBQs, true); }
TBQItemList* TBQObj::BQsUnloaded() { return MakeSectionList(this, FBQs, false); }

// The fields must be set before Load, so the list is made unloaded first. If a list exists
// already, it is returned unchanged and `fields` has no effect.
TBQItemList* TBQObj::GetBQsPreLoadFields(TBQItemList::TPreLoadFields fields) {
  if (FBQs) return FBQs;
  TBQItemList* list = MakeSectionList(this, FBQs, false);
  list->SetPreLoadFields(fields);
  list->Load();
  return list;
}

TCGList* TBQObj::CGs() { return MakeSectionList(this, FCGs, true); }
TCGList* TBQObj::CGsUnloaded() { return MakeSectionList(this, FCGs, false); }
// Contracts, resources and rooms: model/suite/SuiteLists.cpp.
TBQBiddNotifyList* TBQObj::BQBiddNotifies() { return MakeSectionList(this, FBQBiddNotifies, true); }

TBQItem* TBQObj::ForceLoadBQ(TBQItemList::TPreLoadFields fields, int64_t bq_id) {
  TBQItemList* list = BQsUnloaded();
  list->SetPreLoadFields(fields);
  TOPPtr<TBQItem> example(TBQItem::Create(nullptr, nullptr));
  example->FID().SetAsLargeInt(bq_id);
  // A project without an ID yet adds no condition, and the search goes by BQ ID and kind alone.
  if (TProject* project = Project(); project && !project->FID().IsNull())
    example->FProjectID().SetAsLargeInt(project->FID().AsLargeInt());
  // Part of the search condition: the ID of an item that is not a BQ matches nothing.
  example->SetKind(ikBQ);
  list->LoadAdd(example.get(), foAnd);
  return list->FirstChild();
}

// The section's parent is the project. Callers here check for null and then go on without project
// values.
TProject* TBQObj::Project() const { return persistence::internal::CheckedCast<TProject>(Parent()); }

void TBQObj::RegisterPersistentClasses(TOPProvider& provider) {
  std::vector<const TOPClass*> classes = {
      &TBQItem::ClassType(),     &TBQQuantityLine::ClassType(), &TBQCGRef::ClassType(),  &TBQUPName::ClassType(),
      &TBQOZinfo::ClassType(),   &TBQprops::ClassType(),        &TBQItemUP::ClassType(), &TBQUPLine::ClassType(),
      &TBQBidder::ClassType(),   &TBQBiddData::ClassType(),     &TBQBiddUP::ClassType(), &TBQBiddNotify::ClassType(),
      &TBQItemValue::ClassType()};
  const auto append = [&classes](const std::vector<const TOPClass*>& more) {
    classes.insert(classes.end(), more.begin(), more.end());
  };
  // The suite's classes are only declared here, so their class lists come from functions. All are
  // gathered in one vector because the provider gets them in a single call.
  append(model::internal::ContractClasses());
  append({&TCG::ClassType(), &TCGSave::ClassType(), &TCGItem::ClassType(), &TCGCalc::ClassType(),
          &TCGEstimate::ClassType(), &TCGEstLine::ClassType()});
  append(model::internal::ResourceClasses());
  append(model::internal::RoomClasses());
  provider.RegisterPOClass(classes, 9);
}

// ---- Widths -------------------------------------------------------------------------------------

double TBQObj::WidthDefault(TWidthKind kind) { return kind < kWidthKindCount ? kWidths[kind].default_mm : 0.0; }

QString TBQObj::TextWidthPropName(TWidthKind kind) {
  return kind < kWidthKindCount ? QString::fromUtf16(kWidths[kind].name) : QString();
}

// Takes one kind of separator only: "12,5" gives 12.5 and "1,234" gives 1.234, while "1.234,5"
// mixes both and gives null. There are no thousands separators.
TDouble TBQObj::ParseWidth(const QString& text) {
  QString t = text.trimmed();
  const qsizetype sep = t.indexOf(QRegularExpression(QStringLiteral("[.,]")));
  if (sep >= 0) {
    const QChar other = t[sep] == u'.' ? u',' : u'.';
    if (t.contains(other)) return {};
    t[sep] = u'.';
  }
  bool ok = false;
  const double value = t.toDouble(&ok);
  if (!ok || !std::isfinite(value) || value <= 0) return {};
  return TDouble(value);
}

QString TBQObj::WidthToText(TDouble value) {
  if (value.IsNull()) return {};
  // Fifteen significant digits keep 0.1 as "0.1" instead of showing its binary remainder, and
  // ParseWidth can read the text back.
  return QString::number(value.Value(), 'g', 15);
}

// Works out a width on the first request and then answers from the cache. An unknown kind gives 0
// and never touches the arrays.
double TBQObj::GetWidth(TWidthKind kind) {
  if (kind >= kWidthKindCount) return 0.0;
  if (!FTextWidthValid[kind]) {
    double width = WidthDefault(kind);
    TWidthOrigin origin = woDefault;
    TProject* project = Project();
    // Missing, empty or unreadable text parses to null and counts as no project value, so the
    // default stays.
    const TDouble own = project ? ParseWidth(project->GetProjValue(TextWidthPropName(kind))) : TDouble();
    if (!own.IsNull()) {
      width = own.Value();
      origin = woProject;
    }
    // Global values come from the context's suite services, which no context of this program offers.
    FTextWidth[kind] = width;
    FTextWidthOrigin[kind] = origin;
    FTextWidthValid[kind] = true;
  }
  return FTextWidth[kind];
}

TBQObj::TWidthOrigin TBQObj::GetWidthOrigin(TWidthKind kind) {
  if (kind >= kWidthKindCount) return woDefault;
  (void)GetWidth(kind);
  // Filled by the GetWidth call above; without it the origin could be one from before the last
  // invalidation.
  return FTextWidthOrigin[kind];
}

// ikSumRemark reads wkPreRemark, which has the same default and property name as wkSumRemark.
// Kinds without a case of their own use the standard width.
double TBQObj::GetItemTextWidth(TItemKind kind) {
  switch (kind) {
    case ikBQ:
      return GetWidth(wkBQ);
    case ikStruct:
      return GetWidth(wkStruct);
    case ikPreRemark:
    case ikSumRemark:
      return GetWidth(wkPreRemark);
    case ikRemark:
      return GetWidth(wkRemark);
    case ikPerformText:
      return GetWidth(wkPerformText);
    default:
      return GetWidth(wkStd);
  }
}

int32_t TBQObj::GetItemTextWidthTMM(TItemKind kind) {
  // Rounds to the nearest whole number: 12.3456 mm becomes 12346.
  return static_cast<int32_t>(std::llround(GetItemTextWidth(kind) * 1000.0));
}

void TBQObj::SetWidth(TWidthKind kind, double value) {
  if (kind >= kWidthKindCount) return;
  if (TProject* project = Project()) {
    const QString name = TextWidthPropName(kind);
    // An empty text parses to null, so GetWidth returns to the default. For wkNotice, 120 stores
    // an empty text and 130 stores "130".
    project->SetProjValue(name, value == WidthDefault(kind) ? QString() : WidthToText(TDouble(value)));
  }
  InvalidateWidths();
}

// Unlike SetWidth, this stores the number even when it equals the default, so the origin then
// reads woProject. With another origin no value is written.
void TBQObj::SetWidthOrig(TWidthOrigin origin, TWidthKind kind, double value) {
  if (kind >= kWidthKindCount) return;
  if (origin == woProject) {
    if (TProject* project = Project()) project->SetProjValue(TextWidthPropName(kind), WidthToText(TDouble(value)));
  }
  // woGlobal: the suite services' global values; no context of this program has them.
  InvalidateWidths();
}

// Clears the flags of all kinds, not just the written one, because kinds that share a property
// name change together.
void TBQObj::InvalidateWidths() { FTextWidthValid.fill(false); }

// ---- Master agreement ---------------------------------------------------------------------------

QString TBQObj::MasterAgreementValueName(const QString& name) { return QStringLiteral("MA.") + name; }

// The number of the enum value is what is stored, so "2" means makProject and "3" makBQ;
// renumbering the enum would change the meaning of existing projects. Text that is no number or
// lies outside the range, such as "7", gives makNone.
TBQObj::TMasterAgreementKind TBQObj::MasterAgreementKind() {
  TProject* project = Project();
  if (!project) return makNone;
  bool ok = false;
  const int value = project->GetProjValue(MasterAgreementValueName(QStringLiteral("Kind"))).trimmed().toInt(&ok);
  return ok && value >= makUnknown && value <= makBQ ? static_cast<TMasterAgreementKind>(value) : makNone;
}

// Changes only where values are looked up from now on; values already stored stay in their old
// place.
void TBQObj::SetMasterAgreementKind(TMasterAgreementKind kind) {
  if (TProject* project = Project())
    project->SetProjValue(MasterAgreementValueName(QStringLiteral("Kind")), QString::number(kind));
}

QString TBQObj::GetMasterAgreementValue(TBQItem* item, const QString& name) {
  const QString value_name = MasterAgreementValueName(name);
  switch (MasterAgreementKind()) {
    case makProject:
      return Project() ? Project()->GetProjValue(value_name) : QString();
    case makBQ: {
      TBQItem* root = item ? item->BQ() : nullptr;
      // Records are found by the root's ID, so a root without one has no value to read.
      if (!root || root->FID().IsNull()) return {};
      TOPPtr<TBQItemValue> value = TBQItemValue::FindItem(Context(), value_name, false, root->FID().AsLargeInt());
      return value ? value->Value() : QString();
    }
    default:
      return {};
  }
}

// Writes the value to the place the current kind names, so the kind must be set first. With a kind
// other than makProject or makBQ nothing is stored, and the call clears the value at both the
// project and the item's BQ root.
void TBQObj::SetMasterAgreementValue(TBQItem* item, const QString& name, const QString& value) {
  const QString value_name = MasterAgreementValueName(name);
  const TMasterAgreementKind kind = MasterAgreementKind();
  TProject* project = Project();
  if (project && kind != makBQ) project->SetProjValue(value_name, kind == makProject ? value : QString());
  if (kind == makProject) return;
  TBQItem* root = item ? item->BQ() : nullptr;
  if (!root) return;
  const int64_t root_id = root->FID().IsNull() ? 0 : root->FID().AsLargeInt();
  const QString stored = kind == makBQ ? value : QString();
  // The flag is true only when there is text to store, so clearing a value passes false, as the
  // getter does.
  TOPPtr<TBQItemValue> record = TBQItemValue::FindItem(Context(), value_name, !stored.isEmpty(), root_id);
  if (!record) return;
  if (stored.isEmpty()) {
    // A new record has nothing in storage to delete, so it is just dropped.
    if (!record->IsNew())
      record->Delete();
    else
      record.reset();
    return;
  }
  record->SetValue(stored);
  record->Post();
}

// ---- Overrides ----------------------------------------------------------------------------------

void TBQObj::ItemRemoved(TOPObjectBase* child) {
  // The pointers must be forgotten here, or the next getter would hand out a list that has left
  // the section. After this the getter makes a fresh one.
  if (child == FBQs) FBQs = nullptr;
  if (child == FCGs) FCGs = nullptr;
  // The contract, resource and room list types are incomplete here, so the compiler cannot compare
  // them with a base pointer; UntypedList does the conversion.
  if (child == model::internal::UntypedList(FContracts)) FContracts = nullptr;
  if (child == model::internal::UntypedList(FResources)) FResources = nullptr;
  if (child == FBQBiddNotifies) FBQBiddNotifies = nullptr;
  if (child == model::internal::UntypedList(FRooms)) FRooms = nullptr;
  TOPContextSection::ItemRemoved(child);
}

void TBQObj::FreeChildren() {
  TOPContextSection::FreeChildren();
  FTextWidthValid[wkStd] = false;
  FTextWidthValid[wkPreRemark] = false;
  FTextWidthValid[wkNotice] = false;
  ClearCGComparer();
}

// Returns true for each of the six slots even when its list does not exist yet; without
// must_allocate the child can then be null, so callers have to check it.
bool TBQObj::EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) {
  switch (index) {
    case 0:
      child = must_allocate ? CGs() : FCGs;
      return true;
    case 1:
      child = must_allocate ? BQs() : FBQs;
      return true;
    case 2:
      child = model::internal::UntypedList(must_allocate ? Contracts() : FContracts);
      return true;
    case 3:
      child = model::internal::UntypedList(must_allocate ? Resources() : FResources);
      return true;
    case 4:
      child = must_allocate ? BQBiddNotifies() : FBQBiddNotifies;
      return true;
    case 5:
      child = model::internal::UntypedList(must_allocate ? Rooms() : FRooms);
      return true;
    default:
      // The base class counts its own children from 0, so index 6 here is its first.
      return TOPContextSection::EnumSubs(index - 6, child, must_allocate);
  }
}

bool TBQObj::EnumSubNames(int index, QString& name) {
  // Same order as the cases in EnumSubs; a new list needs its place in both, and the offset 6 must
  // grow with it.
  static const char16_t* const kNames[] = {u"CGs", u"BQs", u"Contracts", u"Resources", u"BQBiddNotifies", u"Rooms"};
  if (index < 0) return false;
  if (index < 6) {
    name = QString::fromUtf16(kNames[index]);
    return true;
  }
  return TOPContextSection::EnumSubNames(index - 6, name);
}
