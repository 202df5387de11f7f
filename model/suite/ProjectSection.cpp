// The suite's project organisation declared in RUZU.DB.Project.h: the project section, categories,
// the partial project record, user-defined properties and project addresses.
#include <algorithm>
#include <set>

#include "model/RUZU.DB.Project.BQObj.h"
#include "model/RUZU.DB.Project.h"
#include "model/internal/Lookups.h"
#include "model/internal/SplitValue.h"
#include "model/suite/RUZU.DB.Address.h"
#include "persistence/OP.Filter.h"
#include "persistence/OP.SQL.h"
#include "persistence/RUZU.DB.Utils.XML.h"

using model::internal::DetachFirst;
using model::internal::Example;
using model::internal::TemporaryList;

namespace {

const QString kPhrases = QStringLiteral("Phrases");
const QString kMultiAssignProject = QStringLiteral("MultiAssignProject");

bool SameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Gives the description of a field without an object at hand, for filters put together condition
// by condition.
const TOPFieldInfo& FieldOf(const TOPClass& cls, const char16_t* name) {
  return cls.Infos()->FieldByName(QString::fromUtf16(name));
}

// A read-only walk over the storage: inside a transaction of its own, when none is open, that is
// always rolled back.
class ReadTransaction {
 public:
  // Begins a transaction only when none is open. Otherwise provider_ stays nullptr and the
  // destructor does nothing, so nested walks share the outermost transaction and do not roll back
  // their caller's work.
  explicit ReadTransaction(TOPProvider* provider)
      : provider_(provider && !provider->GetIsInTransaction() ? provider : nullptr) {
    if (provider_) provider_->TransactionStart();
  }
  ~ReadTransaction() {
    if (provider_) provider_->TransactionRollback();
  }
  // A copy would roll the same transaction back a second time.
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;

 private:
  TOPProvider* const provider_;
};

// The stored category with that ID, or nullptr.
TOPPtr<TProjCat> LoadCategory(TOPContext* context, int64_t id) {
  // The list lives only inside this function, so the category is detached from it before it is
  // returned. Each call reads the storage again.
  TOPPtr<TProjCatList> list = TemporaryList<TProjCatList>(context);
  IOPFilterPtr filter = CreateOPFilter();
  filter->Add(FieldOf(TProjCat::ClassType(), u"ID"), QString::number(id), fcCaseSensitive, foAnd, fcEqual);
  list->Load(filter);
  return DetachFirst<TProjCat>(*list);
}

// Marks a synthetic object as loaded, unchanged and read-only, field by field and as a whole.
void FreezeSynthetic(TOPObject& obj) {
  obj.ForEachField([](TOPField& field) {
    field.SetIsFlagSet(TOPField::ffLoading, false);
    field.SetIsFlagSet(TOPField::ffLoaded, true);
    field.SetIsFlagSet(TOPField::ffModified, false);
    field.SetIsReadOnly(true);
    return true;
  });
  obj.SetIsNew(false);
  obj.SetIsModified(false);
  obj.SetIsReadOnly(true);
}

// Sets `field` as a load (no change, no modification mark).
void SetLoading(TOPField field, const QString& value) {
  // The loading flag is up only around the write itself. The marks set afterwards leave the field
  // as if its value had come from the storage, so a later save sees no change in it.
  field.SetIsFlagSet(TOPField::ffLoading, true);
  field.SetAsString(value);
  field.SetIsFlagSet(TOPField::ffLoading, false);
  field.SetIsFlagSet(TOPField::ffLoaded, true);
  field.SetIsFlagSet(TOPField::ffModified, false);
}

// The text of `from` as the value of the calculated field `target`; null for a nil or null field.
void CopyValue(const TOPField& from, TOPField target) {
  if (from && !from.IsNull()) {
    target.SetAsString(from.AsString());
  } else {
    target.Clear();
  }
  // A cleared field is marked as loaded too: null is then the answer, not a value still to be
  // calculated.
  target.SetIsFlagSet(TOPField::ffLoaded, true);
}

// The field of the same name of `source` (nil without source) copied into `target`.
void CopyText(TOPObject* source, TOPField target) {
  CopyValue(source ? source->GetFieldByName(target.Name()) : TOPField(), target);
}

// An example of `Item` whose parent reference `field` is `owner_id` (is-null when the owner has none).
template <class Item>
IOPFilterPtr OwnerFilter(TOPField field, const TOPField& owner_id) {
  if (owner_id.IsNull()) {
    field.Clear();
  } else {
    field.SetAsLargeInt(owner_id.AsLargeInt());
  }
  // The filter is built from the object that the field belongs to, so the caller's example must
  // stay alive until this returns.
  return CreateFilterFromObject(*field.Parent(), foAnd);
}

// A number counts as true unless it is 0, so "-1" and " 1 " are true; the words true and false are
// taken in any case. Other text, such as "yes", gives the fallback.
bool ReadBoolean(const QString& text, bool fallback) {
  bool ok = false;
  const qlonglong number = text.trimmed().toLongLong(&ok);
  if (ok) return number != 0;
  if (SameText(text.trimmed(), QStringLiteral("true"))) return true;
  if (SameText(text.trimmed(), QStringLiteral("false"))) return false;
  return fallback;
}

}  // namespace

// ===================================================================================================
// Partial project record

TProject::TProjectKind TProjPartNoCap::Kind_() const {
  return static_cast<TProject::TProjectKind>(model::internal::ProjectKindOf(FKind()));
}

void TProjPartNoCap::SetKind_(TProject::TProjectKind kind) { model::internal::SetProjectKind(FKind(), kind); }

// Loads the record by an example that holds nothing but the ID; the result is nullptr when no
// project has it.
TOPPtr<TProjPartNoCap> TProjPartNoCap::CreateProject(TOPContext* context, int64_t id) {
  TOPPtr<TProjPartNoCapList> list = TemporaryList<TProjPartNoCapList>(context);
  TOPPtr<TProjPartNoCap> example = Example<TProjPartNoCap>();
  example->FID().SetAsLargeInt(id);
  list->Load(example.get(), foAnd);
  return DetachFirst<TProjPartNoCap>(*list);
}

std::vector<TProjPartNoCap::TProjNoCapRec> TProjPartNoCap::GetProjNoCaps(TOPContext* context,
                                                                         const std::vector<int64_t>& ids) {
  std::vector<TProjNoCapRec> recs;
  // Without this an empty list of IDs would reach the storage as an "in" condition with nothing to
  // compare.
  if (ids.empty()) return recs;
  TOPPtr<TProjPartNoCapList> list = TemporaryList<TProjPartNoCapList>(context);
  IOPFilterPtr filter = CreateOPFilter();
  filter->Add(FieldOf(ClassType(), u"ID"), model::internal::JoinIDs(ids), fcCaseSensitive, foAnd, fcIn);
  list->Load(filter);
  // The values are copied out, since the list ends with this function. The records come in the
  // order of the list, not of `ids`, and an ID without a stored project has no record.
  for (TProjPartNoCap* p = list->FirstChild(); p; p = p->NextSibling())
    recs.push_back({p->FID().AsLargeInt(), p->FNo().AsString(), p->FCap().AsString()});
  return recs;
}

bool TProjPartNoCap::GetProjNoCap(TOPContext* context, QString& no, QString& cap, int64_t id) {
  // Both texts are emptied first, so a result of false never leaves values of an earlier call in
  // them.
  no.clear();
  cap.clear();
  const TOPPtr<TProjPartNoCap> project = CreateProject(context, id);
  if (!project) return false;
  no = project->FNo().AsString();
  cap = project->FCap().AsString();
  return true;
}

// ===================================================================================================
// Categories

TOPObject* TProjCatItem::GetParentObj() const {
  // The object above an item is the category that owns its list; an item outside a list has none.
  const TProjCatItemList* list = Parent();
  return list ? list->Parent() : nullptr;
}

void TProjCatItem::CalcFieldData(TOPField& field) {
  // One load of the project answers all three fields, so asking for the number also fills the
  // caption and the currency. Without a project ID, or when the project is gone, the fields are
  // left as they are.
  if (field == FProjectNo() || field == FProjectCap() || field == FProjectCurrency()) {
    if (FProjectID().IsNull()) return;
    const TOPPtr<TProjPartNoCap> project = TProjPartNoCap::CreateProject(Context(), FProjectID().AsLargeInt());
    if (!project) return;
    CopyValue(project->FNo(), FProjectNo());
    CopyValue(project->FCap(), FProjectCap());
    CopyValue(project->FCurrency(), FProjectCurrency());
    return;
  }
  if (field == FProject()) {
    // Number "12" and caption "Bridge" give "12 Bridge"; either one alone stands without the
    // separating blank.
    const QString no = FProjectNo().AsString();
    const TOPField cap = FProjectCap();
    QString text = no;
    if (!no.isEmpty() && !cap.IsNull()) text += u' ';
    if (!cap.IsNull()) text += cap.AsString();
    field.SetAsString(text);
  }
}

int TProjCatItemList::IntLoad() {
  const TProjCat* category = Parent();
  if (!category || !category->IsAllProjects()) return TProjCatItemListBase::IntLoad();
  // The synthetic category lists every normal project, as if each were assigned to it.
  TOPPtr<TProjPartNoCapList> projects = TemporaryList<TProjPartNoCapList>(Context());
  // The kind is the only value set in the example, so it is the only condition on the projects.
  TOPPtr<TProjPartNoCap> example = Example<TProjPartNoCap>();
  example->SetKind_(TProject::pkNormal);
  projects->Load(example.get(), foAnd);
  int count = 0;
  for (TProjPartNoCap* p = projects->FirstChild(); p; p = p->NextSibling()) {
    auto* item = static_cast<TProjCatItem*>(AddLoading());
    // The synthetic category has no ID to refer to, so the parent reference is cleared, under the
    // loading flag so that this counts as a load.
    TOPField parent = item->FParentID();
    parent.SetIsFlagSet(TOPField::ffLoading, true);
    parent.Clear();
    parent.SetIsFlagSet(TOPField::ffLoading, false);
    // The number and caption are at hand here; filling them now spares a project load for each
    // item in CalcFieldData.
    SetLoading(item->FProjectID(), QString::number(p->FID().AsLargeInt()));
    SetLoading(item->FProjectNo(), p->FNo().AsString());
    SetLoading(item->FProjectCap(), p->FCap().AsString());
    item->ForEachField([](TOPField& f) {
      f.SetIsFlagSet(TOPField::ffModified, false);
      return true;
    });
    // These items stand for no stored assignment. They must look neither new nor changed, or a
    // save could write them.
    item->SetIsNew(false);
    item->SetIsModified(false);
    ++count;
  }
  // This path does not go through the base class's load, so it marks the list as loaded and sorts
  // it itself.
  SetIsLoaded(true);
  Sort();
  return count;
}

IOPFilterPtr TProjCatItemList::GetDefFilter() {
  const TProjCat* category = Parent();
  if (!category) return TProjCatItemListBase::GetDefFilter();
  TOPPtr<TProjCatItem> example = Example<TProjCatItem>();
  // Takes the items of the owning category alone; a list without a category falls back to the base
  // filter above.
  IOPFilterPtr filter = OwnerFilter<TProjCatItem>(example->FParentID(), category->FID());
  filter->SetFieldsOverride(FieldsOverride());
  return filter;
}

TProjCatItemList* TProjCat::CatItems() { return GetLoadedSubList(FCatItems); }

// Answers without loading the items. The synthetic category says yes at once, without looking for
// projects; a list that exists already is asked directly; otherwise the storage is asked whether
// at least one matching item exists.
bool TProjCat::CatItemsPresent() {
  if (FIsAllProjects) return true;
  // The member is tested rather than CatItems(), which would create and load the list.
  if (FCatItems) return FCatItems->FirstChild() != nullptr;
  TOPProvider* provider = Provider();
  if (!provider || FID().IsNull()) return false;
  TOPPtr<TProjCatItem> example = Example<TProjCatItem>();
  example->FParentID().SetAsLargeInt(FID().AsLargeInt());
  return provider->Exists(*example, foAnd);
}

void TProjCat::ItemRemoved(TOPObjectBase* child) {
  // The pointer is dropped when the list goes, so that no later call reaches a freed list; the
  // next CatItems() makes a new one.
  if (child == FCatItems) FCatItems = nullptr;
  TProjCatBase::ItemRemoved(child);
}

// The synthetic category shows no children, and GetHasChildren below must give the same answer.
TOPObject* TProjCat::GetFirstChild() { return FIsAllProjects ? nullptr : TProjCatBase::GetFirstChild(); }

bool TProjCat::GetHasChildren() { return !FIsAllProjects && TProjCatBase::GetHasChildren(); }

void TProjCat::CheckWritable() {
  // The synthetic entry is read-only, but it may be deleted: that only frees it.
  if (FIsAllProjects && IsDeleting()) return;
  TProjCatBase::CheckWritable();
}

void TProjCat::DeleteWithChildren(const TOPDeleteEvent& on_delete) {
  // Without an ID there are no stored children to look for, so the deletion consists of the
  // callback alone. The synthetic category takes this way, its ID being cleared on load.
  if (FID().IsNull()) {
    if (on_delete) on_delete(this);
    return;
  }
  TProjCatBase::DeleteWithChildren(on_delete);
}

bool TProjCat::EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) {
  // The item list is the only sub-list, at index 0. With `must_allocate` false, `child` may come
  // back as nullptr although the result is true.
  if (index != 0) return false;
  child = must_allocate ? CatItems() : FCatItems;
  return true;
}

TProjCatList::TCatComparer::TCatComparer() : TOPObjSortComparer(TProjCat::ClassType()) {}

int TProjCatList::TCatComparer::Compare(TOPObject* left, TOPObject* right) const {
  const auto* a = static_cast<TProjCat*>(left);
  const auto* b = static_cast<TProjCat*>(right);
  // The synthetic entry compares as greater than every ordinary category, whatever its caption;
  // only entries of the same sort are compared by caption, ignoring case.
  if (a->IsAllProjects() != b->IsAllProjects()) return a->IsAllProjects() ? 1 : -1;
  return a->FCap().AsString().compare(b->FCap().AsString(), Qt::CaseInsensitive);
}

void TProjCatList::SetUseAllProjects(bool value) {
  if (value == FUseAllProjects) return;
  FUseAllProjects = value;
  // Only a list that already has entries is reloaded to gain or lose the synthetic one. An empty
  // list takes the new value into account at its next load.
  if (FirstChild()) Load();
}

bool TProjCatList::MultiAssignProject() {
  // The setting is read once and then kept. Without services, or with no readable value, the
  // answer is false, and that is kept as well until SetContext or SetMultiAssignProject changes
  // it.
  if (!FMultiAssignProjectSet) {
    QString text;
    IContextServices* services = ContextServices(Context());
    FMultiAssignProject =
        services && services->ReadSetting(pnsProjectMain, kMultiAssignProject, text) && ReadBoolean(text, false);
    FMultiAssignProjectSet = true;
  }
  return FMultiAssignProject;
}

void TProjCatList::SetMultiAssignProject(bool value) {
  // ReadBoolean takes "-1" as true and "0" as false, so the value reads back as it was written.
  // The kept value changes even when there are no services to write to.
  if (IContextServices* services = ContextServices(Context()))
    services->WriteSetting(pnsProjectMain, kMultiAssignProject, value ? QStringLiteral("-1") : QStringLiteral("0"));
  FMultiAssignProject = value;
  FMultiAssignProjectSet = true;
}

void TProjCatList::EntryProject(TOPContext* context, const QStringList& cats, int64_t project_id) {
  // Checking the project first keeps an unknown ID from leaving newly made categories behind.
  if (cats.isEmpty() || !TProjPartNoCap::CreateProject(context, project_id)) return;
  const TOPFieldInfo& parent_field = FieldOf(TProjCat::ClassType(), u"ParentID");
  const TOPFieldInfo& cap_field = FieldOf(TProjCat::ClassType(), u"Cap");
  // Null stands for the top level. For the path "Public", "Schools" the first pass looks for
  // "Public" without a parent, the second for "Schools" under the ID found or made in the first.
  TInt64 parent_id;
  for (const QString& name : cats) {
    TOPPtr<TProjCatList> list = TemporaryList<TProjCatList>(context);
    IOPFilterPtr filter = CreateOPFilter();
    if (parent_id.IsNull()) {
      // The top level needs an is-null condition, because in SQL a comparison with null matches no
      // row.
      filter->Add(parent_field, QString(), fcCaseSensitive, foAnd, fcIsNull);
    } else {
      filter->Add(parent_field, QString::number(parent_id.Value()), fcCaseSensitive, foAnd, fcEqual);
    }
    // Case is ignored, so "schools" finds an existing "Schools" instead of adding a second one.
    // Where several match, the first is used.
    filter->Add(cap_field, name, fcCaseInSensitive, foAnd, fcEqual);
    list->Load(filter);
    TProjCat* category = list->FirstChild();
    if (!category) {
      category = list->Add();
      if (parent_id.IsNull()) {
        category->FParentID().Clear();
      } else {
        category->FParentID().SetAsLargeInt(parent_id.Value());
      }
      category->FCap().SetAsString(name);
      category->Post();
    }
    // A new category must be posted before this line, since its ID becomes the parent of the next
    // level and, after the last one, of the assignment.
    parent_id = TInt64(category->FID().AsLargeInt());
  }
  TOPPtr<TProjCatItemList> items = TemporaryList<TProjCatItemList>(context);
  TOPPtr<TProjCatItem> example = Example<TProjCatItem>();
  example->FParentID().SetAsLargeInt(parent_id.Value());
  example->FProjectID().SetAsLargeInt(project_id);
  items->Load(example.get(), foAnd);
  // An assignment that exists already ends the call, so repeating it with the same path and
  // project adds nothing. Assignments of the project to other categories are not touched.
  if (items->FirstChild()) return;
  TProjCatItem* item = items->Add();
  item->FParentID().SetAsLargeInt(parent_id.Value());
  item->FProjectID().SetAsLargeInt(project_id);
  item->Post();
}

bool TProjCatList::Exists(TOPContext* context) {
  TOPProvider* provider = context ? context->Provider() : nullptr;
  if (!provider) return false;
  IOPFilterPtr filter = CreateOPFilter();
  // The filter has no field condition, so the class alone says what to look for: any category at
  // all.
  filter->SetOPClass(&TProjCat::ClassType());
  return provider->Exists(filter);
}

// Collects the ancestors of `id` from the top down, without `id` itself. When 7 lies under 3 and 3
// under 1, the result is 1, 3.
void TProjCatList::GetParentIDs(std::vector<int64_t>& ids, int64_t id) {
  ids.clear();
  const ReadTransaction transaction(Provider());
  std::set<int64_t> seen{id};  // stored categories that form a ring end the walk
  TOPPtr<TProjCat> category = LoadCategory(Context(), id);
  while (category && !category->FParentID().IsNull()) {
    const int64_t parent = category->FParentID().AsLargeInt();
    // For a ring in which 7 lies under 3 and 3 under 7, the walk notes 3, meets 7 again and stops
    // with 3 as the only ancestor.
    if (!seen.insert(parent).second) break;
    // The walk goes upward, so each ID goes in front of those found before it.
    ids.insert(ids.begin(), parent);
    // A parent that is not stored ends the walk here, but its ID is in the result already.
    category = LoadCategory(Context(), parent);
  }
}

void TProjCatList::GetParentIDsProj(std::vector<int64_t>& ids, int64_t project_id) {
  ids.clear();
  const ReadTransaction transaction(Provider());
  TOPPtr<TProjCatItemList> items = TemporaryList<TProjCatItemList>(Context());
  TOPPtr<TProjCatItem> example = Example<TProjCatItem>();
  example->FProjectID().SetAsLargeInt(project_id);
  items->Load(example.get(), foAnd);
  for (TProjCatItem* item = items->FirstChild(); item; item = item->NextSibling()) {
    if (item->FParentID().IsNull()) continue;
    const int64_t category = item->FParentID().AsLargeInt();
    // The first assignment whose category still exists decides; assignments to a vanished category
    // are passed over, and further ones are not looked at. With none left, `ids` stays empty.
    if (!LoadCategory(Context(), category)) continue;
    GetParentIDs(ids, category);
    // Must follow GetParentIDs, which clears `ids`. For a project in category 7 of the example
    // there, the path becomes 1, 3, 7.
    ids.push_back(category);
    return;
  }
}

void TProjCatList::GetParentNamesProj(QStringList& names, int64_t project_id) {
  names.clear();
  // Opened here so that the walks called below and the loads in the loop share one transaction.
  const ReadTransaction transaction(Provider());
  std::vector<int64_t> ids;
  GetParentIDsProj(ids, project_id);
  for (const int64_t id : ids) {
    const TOPPtr<TProjCat> category = LoadCategory(Context(), id);
    // A category that cannot be loaded gives an empty name, which keeps the names in step with the
    // IDs.
    names << (category ? category->FCap().AsString() : QString());
  }
}

void TProjCatList::SetContext(TOPContext* value) {
  TProjCatListBase::SetContext(value);
  // The kept setting came from the services of the former context and must be read again.
  FMultiAssignProjectSet = false;
}

std::shared_ptr<TOPObjSortComparer> TProjCatList::GetSortComparer() const {
  // A comparer set on the list takes precedence; TCatComparer is only the default.
  if (std::shared_ptr<TOPObjSortComparer> own = TProjCatListBase::GetSortComparer()) return own;
  return std::make_shared<TCatComparer>();
}

int TProjCatList::IntLoad() {
  int count = TProjCatListBase::IntLoad();
  if (!FUseAllProjects) return count;
  // Taken before the synthetic entry is added: in an empty list FirstChild() would afterwards be
  // that entry itself, and there is nothing to move it to.
  TProjCat* first = FirstChild();
  auto* all = static_cast<TProjCat*>(AddLoading());
  if (first) all->MoveDirect(first, this);
  TOPField id = all->FID();
  id.SetIsFlagSet(TOPField::ffLoading, true);
  // The null ID sets the entry apart from stored categories; DeleteWithChildren relies on it.
  id.Clear();
  SetLoading(all->FCap(), QStringLiteral("Alle Projekte"));
  all->FIsAllProjects = true;
  // Comes last, because it makes the fields read-only.
  FreezeSynthetic(*all);
  return count + 1;
}

IOPFilterPtr TProjCatList::GetDefFilter() {
  TOPPtr<TProjCat> example = Example<TProjCat>();
  example->FParentID().Clear();
  // ParentID of a new example is null anyway, so the mark is set by hand to make the filter take
  // it as a condition: only categories of the top level are loaded.
  example->FParentID().SetIsFlagSet(TOPField::ffModified, true);
  IOPFilterPtr filter = CreateFilterFromObject(*example, foAnd);
  filter->SetFieldsOverride(FieldsOverride());
  return filter;
}

// ===================================================================================================
// User-defined properties

QString TProjUserPropName::GetValue(TProject& project) {
  // A name that is not stored yet has no value in any project. The value is found by the name's
  // text, not by its ID.
  if (FID().IsNull()) return {};
  return project.UserProps()->Values(FName().AsString());
}

bool TProjUserPropNameList::GetName(QString& name, int64_t id) {
  for (TProjUserPropName* p = FirstChild(); p; p = p->NextSibling()) {
    // Entries not stored yet have no ID and are skipped. When nothing matches, `name` keeps what
    // it held.
    if (p->FID().IsNull() || p->FID().AsLargeInt() != id) continue;
    name = p->FName().AsString();
    return true;
  }
  return false;
}

TProjUserPropName* TProjUserPropNameList::GetNameProp(const QString& name) {
  for (TProjUserPropName* p = FirstChild(); p; p = p->NextSibling())
    if (SameText(p->FName().AsString(), name)) return p;
  return nullptr;
}

bool TProjUserPropNameList::GetNameID(const QString& name, int64_t& id) {
  const TProjUserPropName* prop = GetNameProp(name);
  if (!prop) return false;
  // Set only on success; otherwise the caller's `id` is unchanged.
  id = prop->FID().AsLargeInt();
  return true;
}

bool TProjUserPropNameList::GetNameID(TOPContext* context, const QString& name, int64_t& id) {
  // Asks the storage directly, for callers that have no catalogue list at hand.
  TOPPtr<TProjUserPropNameList> list = TemporaryList<TProjUserPropNameList>(context);
  TOPPtr<TProjUserPropName> example = Example<TProjUserPropName>();
  example->FName().SetAsString(name);
  list->Load(example.get(), foAnd);
  const TProjUserPropName* first = list->FirstChild();
  if (!first) return false;
  id = first->FID().AsLargeInt();
  return true;
}

QString TProjUserProp::Value() const { return model::internal::JoinedValue(FValue_(), FValueOverflow(), FValueLong()); }

void TProjUserProp::SetValue(const QString& value) {
  model::internal::SetSplitValue(FValue_(), FValueOverflow(), FValueLong(), value);
}

TNamedValue TProjUserProp::NamedValue() const { return TNamedValue::Create(FName().AsString(), Value()); }

void TProjUserProp::CalcFieldData(TOPField& field) {
  // FValue presents the three stored fields as one text; WritePermeableField is the way back.
  if (field == FValue()) field.SetAsString(Value());
}

void TProjUserProp::WritePermeableField(TOPField& field) {
  // Text written to FValue is split among the stored fields, so no caller needs to know their
  // sizes.
  if (field == FValue()) SetValue(field.AsString());
}

void TProjUserProp::DBObjFieldsNew(TOPProvider* provider, const QStringList& new_fields) {
  TProjUserPropBase::DBObjFieldsNew(provider, new_fields);
  const QString name = FName().Name();
  // Runs only when the name column has just been added to the table; at any other time there is
  // nothing to move.
  if (!provider || !new_fields.contains(name, Qt::CaseInsensitive)) return;
  // Moves the names once from the catalogue, which older layouts referred to by "NameID". Every
  // piece is a fixed name of this program.
  TSQLBuilder sql;
  TScriptDescr descr;
  if (provider->GetQueryDescriptor(descr)) sql.SetScriptDescr(descr);
  const QString target = QStringLiteral("TT");
  const QString source = QStringLiteral("TS");
  const QString name_column = provider->GetFieldName(name, true);
  // Builds one merge statement: each property row whose NameID equals the ID of a catalogue entry
  // takes over that entry's name. Both tables use the same column name for it.
  sql.MergeInto()._().AsTableAlias(target, provider->GetTableName(ClassType()))._();
  sql.Using()._().AsTableAlias(source, provider->GetTableName(TProjUserPropName::ClassType()))._();
  sql.On_()._().AsFieldAlias(target, provider->GetFieldName(QStringLiteral("NameID"), true))._().Equal()._();
  sql.AsFieldAlias(source, provider->GetFieldName(QStringLiteral("ID"), true))._();
  // Entries without a name are left out of the match, so they do not write null into the
  // properties.
  sql.And_()._().AsFieldAlias(source, name_column)._().Is_Not_Null()._();
  sql.WhenMatched()._().Update()._().Set_()._().AsFieldAlias(target, name_column)._().FieldAssign()._();
  sql.AsFieldAlias(source, name_column);
  provider->QueryDirect(sql.ToString(), nullptr);
}

// A property that is missing and one whose value is empty give the same answer.
QString TProjUserPropList::Values(const QString& name) {
  for (TProjUserProp* p = FirstChild(); p; p = p->NextSibling())
    if (SameText(p->FName().AsString(), name)) return p->Value();
  return {};
}

void TProjUserPropList::SetValues(const QString& name, const QString& value) {
  TProjUserProp* prop = nullptr;
  for (TProjUserProp* p = FirstChild(); p && !prop; p = p->NextSibling())
    if (SameText(p->FName().AsString(), name)) prop = p;
  if (prop) {
    if (value.isEmpty()) {
      // An empty value is not stored: it removes the property. The pointer must not be used after
      // this.
      prop->Delete();
      return;
    }
    prop->Edit();
  } else {
    TProjUserPropNameList* catalogue = Template();
    // Only names in the catalogue can be added. An unknown name, an empty value or a list outside
    // a project section ends the call without a change.
    if (value.isEmpty() || !catalogue || !catalogue->GetNameProp(name)) return;
    prop = Add();
    prop->FName().SetAsString(name);
  }
  prop->SetValue(value);
  prop->Post();
}

std::vector<TNamedValue> TProjUserPropList::NamedValues() {
  std::vector<TNamedValue> values;
  for (TProjUserProp* p = FirstChild(); p; p = p->NextSibling()) values.push_back(p->NamedValue());
  return values;
}

bool TProjUserPropList::GetNameExists(const QString& name) {
  int64_t id = 0;
  return GetNameID(name, id);
}

bool TProjUserPropList::GetNameID(const QString& name, int64_t& id) {
  TProjUserPropNameList* catalogue = Template();
  return catalogue && catalogue->GetNameID(name, id);
}

TProjUserPropNameList* TProjUserPropList::Template() const {
  // The catalogue belongs to the section above the project, so a list that hangs in no section has
  // none, and the lookups by name then find nothing.
  auto* section = static_cast<TProjectObj*>(GetSpecialParent(TProjectObj::ClassType()));
  return section ? section->UserPropNames() : nullptr;
}

int TProjUserPropList::EntryNamesFromTemplate() {
  const TProject* project = Parent();
  TOPProvider* provider = Provider();
  // Rows can only be written for a stored project and to a real storage.
  if (!project || project->FID().IsNull() || !provider || dynamic_cast<TOPNullProvider*>(provider)) return 0;
  const int64_t project_id = project->FID().AsLargeInt();
  int count = 0;
  // One transaction covers all names, so a failure midway leaves none of the new rows behind.
  provider->TransactionStart();
  try {
    TOPPtr<TProjUserPropNameList> catalogue = TemporaryList<TProjUserPropNameList>(Context());
    // The cast chooses the overload that takes an example object; being null, it sets no condition
    // and the whole catalogue is loaded.
    catalogue->Load(static_cast<TOPObject*>(nullptr), foAnd);
    for (TProjUserPropName* entry = catalogue->FirstChild(); entry; entry = entry->NextSibling()) {
      const QString name = entry->FName().AsString();
      if (name.isEmpty()) continue;
      // Counts every named entry, not only the rows added: with five names of which three exist,
      // two are posted and the result is 5.
      ++count;
      TOPPtr<TProjUserProp> prop = TProjUserProp::Create(nullptr, Context());
      prop->FProjectID().SetAsLargeInt(project_id);
      prop->FName().SetAsString(name);
      // The property serves first as the example of the search. It holds only the project and the
      // name at this point, so an existing row is found whatever its value. New rows are posted
      // outside this list, whose loaded children stay as they are.
      if (!provider->Exists(*prop, foAnd)) prop->Post();
    }
  } catch (...) {
    provider->TransactionRollback();
    throw;
  }
  provider->TransactionCommit();
  return count;
}

int TProjUserPropList::IntLoad() {
  if (!GetProvider()) return 0;
  const TProject* project = Parent();
  if (!project) return TProjUserPropListBase::IntLoad();
  // Cleared before the test below, so that a project not stored yet shows an empty list rather
  // than earlier entries.
  Clear();
  if (project->IsNew() || project->FID().IsNull()) return 0;
  return LoadAdd(GetDefFilter());
}

IOPFilterPtr TProjUserPropList::GetDefFilter() {
  const TProject* project = Parent();
  if (!project) return TProjUserPropListBase::GetDefFilter();
  TOPPtr<TProjUserProp> example = Example<TProjUserProp>();
  IOPFilterPtr filter = OwnerFilter<TProjUserProp>(example->FProjectID(), project->FID());
  filter->SetFieldsOverride(FieldsOverride());
  return filter;
}

// ===================================================================================================
// Project addresses

TOPPtr<TAddress> TProjAddr::CreateAddress() {
  if (FAddressID().IsNull()) return nullptr;
  return TAddress::CreateAddress(FAddressID().AsLargeInt(), Context());
}

void TProjAddr::SaveAddress(TAddress& address) {
  FAssignedData().Clear();
  // Keeps the address as XML inside the record, from which FillFromAssignedData takes the texts
  // when the address itself can no longer be read.
  FAssignedData().SetAsBytes(ObjToXMLBytes(address, -2, true));
}

void TProjAddr::FillTexts(TOPObject* source) {
  for (TOPField field : {TOPField(FName()), TOPField(FAddition()), TOPField(FStreet()), TOPField(FZIP()),
                         TOPField(FCity()), TOPField(FTelephone()), TOPField(FTelefax())})
    CopyText(source, field);
}

void TProjAddr::FillFromAssignedData() {
  const QByteArray bytes = FAssignedData().AsBytes();
  if (bytes.isEmpty()) {
    FillTexts(nullptr);
    return;
  }
  // The object only receives the parsed copy; without parent and context it belongs to no list.
  TOPPtr<TAddress> copy = TAddress::Create(nullptr, nullptr);
  try {
    XMLBytesToObj(*copy, bytes, {});
  } catch (const std::exception&) {
    FillTexts(nullptr);  // a broken copy gives no texts
    return;
  }
  FillTexts(copy.get());
}

void TProjAddr::CalcFieldData(TOPField& field) {
  if (!(field == FName() || field == FAddition() || field == FStreet() || field == FZIP() || field == FCity() ||
        field == FTelephone() || field == FTelefax()))
    return;
  try {
    if (!FAddressID().IsNull()) {
      // The stored address comes first, so the texts follow its changes. The copy in the record is
      // used only without an address ID or when that address is gone.
      const TOPPtr<TAddrPartNAZCTT> view = TAddrPartNAZCTT::CreateAddress(FAddressID().AsLargeInt(), Context());
      if (view) {
        // Fills all seven texts, so asking for one of them answers the others too.
        FillTexts(view.get());
        return;
      }
    }
    FillFromAssignedData();
  } catch (const std::exception&) {
    // The texts are a display aid: they stay as far as they were filled.
  }
}

bool TProjAddrList::PreLoadAddress() const {
  const TProject* project = Parent();
  // The project's setting overrules the list's own, which counts only for a list without a
  // project.
  return project ? project->PreLoadAddress() : FPreLoadAddress;
}

bool TProjAddrList::AddIfNotExist(TOPContext* context, const QString& competence, int64_t address_id,
                                  int64_t project_id) {
  TOPPtr<TProjAddrList> list = TemporaryList<TProjAddrList>(context);
  TOPPtr<TProjAddr> example = Example<TProjAddr>();
  example->FProjectID().SetAsLargeInt(project_id);
  list->Load(example.get(), foAnd);
  // The competence plays no part in the comparison: if address 40 is already assigned as
  // "Architect", a call for 40 as "Owner" adds nothing and returns false.
  for (TProjAddr* a = list->FirstChild(); a; a = a->NextSibling())
    if (!a->FAddressID().IsNull() && a->FAddressID().AsLargeInt() == address_id) return false;
  TProjAddr* added = list->Add();
  added->FProjectID().SetAsLargeInt(project_id);
  added->FAddressID().SetAsLargeInt(address_id);
  added->FCompetence().SetAsString(competence);
  added->Post();
  return true;
}

int TProjAddrList::IntLoad() {
  const int count = TProjAddrListBase::IntLoad();
  if (!PreLoadAddress()) return count;
  // Addresses used several times are asked for once, and all in one request, where CalcFieldData
  // would load them row by row.
  std::set<int64_t> ids;
  for (TProjAddr* a = FirstChild(); a; a = a->NextSibling())
    if (!a->FAddressID().IsNull()) ids.insert(a->FAddressID().AsLargeInt());
  const TOPPtr<TAddrPartNAZCTTList> addresses =
      TAddrPartNAZCTTList::CreateAddresses(Context(), std::vector<int64_t>(ids.begin(), ids.end()));
  for (TProjAddr* a = FirstChild(); a; a = a->NextSibling()) {
    TAddrPartNAZCTT* found = nullptr;
    // A row without an address ID matches nothing and goes on to its own copy.
    for (TAddrPartNAZCTT* v = addresses ? addresses->FirstChild() : nullptr; v && !a->FAddressID().IsNull() && !found;
         v = v->NextSibling())
      if (v->FID().AsLargeInt() == a->FAddressID().AsLargeInt()) found = v;
    if (found) {
      a->FillTexts(found);
    } else {
      // Same order of sources as in CalcFieldData, so preloading does not change which text a row
      // shows.
      a->FillFromAssignedData();
    }
  }
  return count;
}

IOPFilterPtr TProjAddrList::GetDefFilter() {
  const TProject* project = Parent();
  if (!project) return TProjAddrListBase::GetDefFilter();
  TOPPtr<TProjAddr> example = Example<TProjAddr>();
  IOPFilterPtr filter = OwnerFilter<TProjAddr>(example->FProjectID(), project->FID());
  filter->SetFieldsOverride(FieldsOverride());
  return filter;
}

// ===================================================================================================
// The project section

TProjectList* TProjectObj::Projects() { return GetLoadedSubList(FProjects); }

// For callers that need the list object without the cost of loading every project.
TProjectList* TProjectObj::ProjectsUnloaded() { return GetSubList(FProjects); }

TProjCatList* TProjectObj::Cats() { return GetLoadedSubList(FCats); }

TProjUserPropNameList* TProjectObj::UserPropNames() { return GetLoadedSubList(FUserPropNames); }

QStringList TProjectObj::Phrases() const { return model::internal::ReadLines(Context(), pnsProjectItem, kPhrases); }

void TProjectObj::SetPhrases(const QStringList& phrases) {
  model::internal::WriteLines(Context(), pnsProjectItem, kPhrases, phrases);
}

void TProjectObj::RegisterPersistentClasses(TOPProvider& provider) {
  provider.RegisterPOClass(
      {&TProject::ClassType(), &TProjCat::ClassType(), &TProjCatItem::ClassType(), &TProjUserPropName::ClassType()}, 8);
  provider.RegisterPOClass(
      {&TProjProp::ClassType(), &TProjAddr::ClassType(), &TProjVar::ClassType(), &TProjUserProp::ClassType()}, 9);
  TBQObj::RegisterPersistentClasses(provider);
}

void TProjectObj::ItemRemoved(TOPObjectBase* child) {
  // A list that goes away must be forgotten here; the accessor then makes a new one on its next
  // call.
  if (child == FProjects) FProjects = nullptr;
  if (child == FCats) FCats = nullptr;
  if (child == FUserPropNames) FUserPropNames = nullptr;
  TOPContextSection::ItemRemoved(child);
}

bool TProjectObj::EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) {
  // The indices run without a gap and false marks the end. Without `must_allocate` a list not made
  // yet is reported as nullptr with a result of true.
  switch (index) {
    case 0:
      child = must_allocate ? Projects() : FProjects;
      return true;
    case 1:
      child = must_allocate ? Cats() : FCats;
      return true;
    case 2:
      child = must_allocate ? UserPropNames() : FUserPropNames;
      return true;
    default:
      return false;
  }
}

// ===================================================================================================
// The project's own organisation data

TProjAddrList* TProject::Addresses() { return GetLoadedSubList(FAddresses); }

TProjUserPropList* TProject::UserProps() { return GetLoadedSubList(FUserProps); }

void TProject::ActualizeBuildSite(bool post) {
  // Without a reference to an address the call changes nothing; a copy stored earlier stays.
  if (FBuildSiteID().IsNull()) return;
  Edit();
  const TOPPtr<TAddress> site = TAddress::CreateAddress(FBuildSiteID().AsLargeInt(), Context());
  if (site) {
    FBuildSiteData().SetAsBytes(ObjToXMLBytes(*site, -2, true));
  } else {
    // The address no longer exists, so the copy is dropped too and cannot show outdated data.
    FBuildSiteData().Clear();
  }
  // With `post` false the project stays in edit state and the caller has to post it.
  if (post) Post();
}

void TProject::CalcBuildSite() {
  const TOPField fields[] = {FBuildSiteName(), FBuildSiteStreet(), FBuildSiteZIP(), FBuildSiteCity()};
  // Runs parallel to `fields`: the name at each index is the address field that fills the project
  // field there, so both arrays must change together.
  const char16_t* const names[] = {u"Name", u"Street", u"ZIP", u"City"};
  auto fill = [&](TOPObject* source) {
    for (size_t i = 0; i < std::size(fields); ++i)
      CopyValue(source ? source->GetFieldByName(QString::fromUtf16(names[i])) : TOPField(), fields[i]);
  };
  try {
    if (!FBuildSiteID().IsNull()) {
      // As with project addresses, the stored address goes before the copy kept in the record.
      if (const TOPPtr<TAddrPartNAZCTT> view = TAddrPartNAZCTT::CreateAddress(FBuildSiteID().AsLargeInt(), Context())) {
        fill(view.get());
        return;
      }
    }
    const QByteArray bytes = FBuildSiteData().AsBytes();
    if (bytes.isEmpty()) {
      // Neither source has data: the four texts become null and count as loaded.
      fill(nullptr);
      return;
    }
    TOPPtr<TAddress> copy = TAddress::Create(nullptr, nullptr);
    XMLBytesToObj(*copy, bytes, {});
    fill(copy.get());
  } catch (const std::exception&) {
    // A copy that does not read leaves the texts unloaded: they read as null.
  }
}

void TProject::DeleteWithChildren(const TOPDeleteEvent& on_delete) {
  // The assignments to categories belong to the categories' lists, not to the project, so they are
  // removed here by the project's ID before the project itself goes. A project without ID or
  // provider has none stored.
  if (TOPProvider* provider = Provider(); provider && !FID().IsNull()) {
    TOPPtr<TProjCatItem> example = Example<TProjCatItem>();
    example->FProjectID().SetAsLargeInt(FID().AsLargeInt());
    provider->Delete(*example, foAnd);
  }
  TProjectBase::DeleteWithChildren(on_delete);
}
