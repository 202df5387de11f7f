/*
 * Stores, stamps, names and copies the planner records of a project. The items of a resource and
 * the styles of the list are loaded on first request and kept in raw pointers, which ItemRemoved
 * clears when such a list goes away. InitNew marks who created a record, and DoBeforePost marks
 * later changes. CopyFromProject joins these parts: it locks the target, opens a transaction,
 * empties the target list and then posts styles, resources and items one by one. The holiday
 * location is kept with the project when its ID is known, else in the program options.
 */
#include "model/suite/RUZU.DB.Project.Resource.h"

#include <cassert>
#include <initializer_list>

#include <QStringList>

#include "model/RUZU.DB.Project.BQObj.h"
#include "model/RUZU.DB.Project.h"
#include "model/internal/MainThread.h"
#include "persistence/RUZU.DB.Locks.h"
#include "persistence/RUZU.DB.Opts.h"

namespace {

const QString kHolidayLocation = QStringLiteral("HD.Location");
const QString kPlannerSettings = QStringLiteral("Ini.Resource.Planer");

// Copies the named fields of `from` onto `to`.
void CopyFields(TOPObject& from, TOPObject& to, std::initializer_list<const char16_t*> names) {
  for (const char16_t* name : names) {
    const QString field_name = QString::fromUtf16(name);
    const TOPField source = from.FieldByName(field_name);
    to.FieldByName(field_name).Assign(&source);
  }
}

// The resource list of a project's content section, loaded on first use.
TResourceList* ResourcesOf(TProject& project) { return project.Content()->Resources(); }

// Holds the exclusive resource lock of a project for one scope.
class ResourceLock {
 public:
  // If LockObj raises, the constructor has not finished and the destructor does not run, so a lock
  // that was never obtained is not released.
  ResourceLock(TOPContext* context, int64_t project_id) : context_(context), ids_{QString::number(project_id)} {
    TZVBDBLocker::LockObj(context_, TProject::ClassType(), ids_, true, TZVBDBLocker::lsResource);
  }
  ~ResourceLock() { TZVBDBLocker::UnLockObj(context_, TProject::ClassType(), ids_, true, TZVBDBLocker::lsResource); }
  ResourceLock(const ResourceLock&) = delete;
  ResourceLock& operator=(const ResourceLock&) = delete;

 private:
  TOPContext* const context_;
  const QStringList ids_;
};

}  // namespace

// ===================================================================================================
// Resources and their items

TResItemList* TResource::Items() {
  assert(model::internal::OnMainThread());
  return GetLoadedSubList(FItems);
}

void TResource::ItemRemoved(TOPObjectBase* child) {
  if (child == FItems) FItems = nullptr;
  TResourceBase::ItemRemoved(child);
}

bool TResource::EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) {
  // Index 0 is the sub-list of this class and the base class continues at its own 0, hence the
  // shift by one. Without must_allocate the child may be nullptr, as nothing is loaded just to
  // list it.
  if (index == 0) {
    child = must_allocate ? Items() : FItems;
    return true;
  }
  return TResourceBase::EnumSubs(index - 1, child, must_allocate);
}

void TResource::DoBeforePost() {
  TResourceBase::DoBeforePost();
  // A new record already has its creation stamp from InitNew, so only later posts write the
  // changer.
  if (!IsNew()) StampChanged(FChanged(), FChanger());
}

void TResource::InitNew() {
  TResourceBase::InitNew();
  StampCreated(FCreated(), FCreator());
}

void TResItem::DoBeforePost() {
  TResItemBase::DoBeforePost();
  if (!IsNew()) StampChanged(FChanged(), FChanger());
}

void TResItem::InitNew() {
  TResItemBase::InitNew();
  StampCreated(FCreated(), FCreator());
}

// ===================================================================================================
// Styles

bool TResStyle::StyleNameUsed(const QString& style) const {
  TResStyleList* list = Parent();
  if (!list) return false;
  for (const TResStyle* s = list->FirstChild(); s; s = s->NextSibling()) {
    // The style itself is skipped, or its own name would count as taken. "Red" and "red" clash.
    if (s != this && s->FStyle().AsString().compare(style, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

void TResStyle::DoBeforePost() {
  TResStyleBase::DoBeforePost();
  if (FStyle().AsString().isEmpty()) {
    QString candidate = FCap().AsString().trimmed();
    if (candidate.isEmpty() || StyleNameUsed(candidate)) {
      // The ID is fetched now because the name may be built from it before the record is stored.
      // Caption " Montage " gives "Montage"; if another style is already called "montage" and this
      // one has ID 17, the name becomes "17". Without provider and ID the name stays empty.
      if (FID().IsNull() && Provider()) Provider()->InitIDsNew(this, false);
      candidate = FID().IsNull() ? QString() : QString::number(FID().AsLargeInt());
    }
    FStyle().SetAsString(candidate);
  }
  if (!IsNew()) StampChanged(FChanged(), FChanger());
}

void TResStyle::InitNew() {
  TResStyleBase::InitNew();
  StampCreated(FCreated(), FCreator());
}

// ===================================================================================================
// The resource list

TResourceList::~TResourceList() = default;

TResStyleList* TResourceList::Styles() {
  assert(model::internal::OnMainThread());
  return GetLoadedSubList(FStyles);
}

TProject* TResourceList::Project() const { return static_cast<TProject*>(GetSpecialParent(TProject::ClassType())); }

bool TResourceList::ListProjectID(int64_t& id) const {
  if (const TProject* project = Project(); project && !project->FID().IsNull()) {
    id = project->FID().AsLargeInt();
    return true;
  }
  // Reached also when the project above has no ID yet. The text " 42 " gives 42; text that is not
  // a number gives false and leaves id unchanged.
  bool ok = false;
  const qlonglong number = FProjectID.trimmed().toLongLong(&ok);
  if (ok) id = number;
  return ok;
}

THolidays& TResourceList::Holidays() {
  // The calendar is built once, so a project ID given through SetProjectID must be set before the
  // first call to have an effect on the location.
  if (FHolidays) return *FHolidays;
  FHolidays = std::make_unique<THolidays>();
  QString text;
  if (int64_t id = 0; ListProjectID(id)) text = TProject::GetProjValue(Context(), kHolidayLocation, id);
  if (text.isEmpty()) text = ZVBOpts().HDLocation.GetValue();
  FHolidays->SetLocation(THolidays::TLocation::Create(text));
  return *FHolidays;
}

void TResourceList::SaveHolidayLocation() {
  const QString text = Holidays().Location().ToText();
  if (int64_t id = 0; ListProjectID(id)) {
    TProject::SetProjValue(Context(), kHolidayLocation, text, id);
  } else {
    ZVBOpts().HDLocation.SetValue(text);
  }
}

void TResourceList::ItemRemoved(TOPObjectBase* child) {
  if (child == FStyles) FStyles = nullptr;
  TOPObjListTemplate<TResource>::ItemRemoved(child);
}

bool TResourceList::EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) {
  if (index == 0) {
    child = must_allocate ? Styles() : FStyles;
    return true;
  }
  return TOPObjListTemplate<TResource>::EnumSubs(index - 1, child, must_allocate);
}

void TResourceList::CopyFromProject(TOPContext* context, int64_t from_project_id, int64_t project_id, bool copy_items) {
  // The target is emptied before the copying, so copying a project onto itself would delete what
  // is to be copied.
  if (from_project_id == project_id) return;
  // Declared before the transaction starts, so that the lock is released only after the commit or
  // rollback.
  const ResourceLock lock(context, project_id);
  TOPProvider* provider = context ? context->GetProvider() : nullptr;
  if (provider) provider->TransactionStart();
  try {
    TOPPtr<TProject> source = TProject::CreateProject(context, from_project_id);
    TOPPtr<TProject> target = source ? TProject::CreateProject(context, project_id) : nullptr;
    if (source && target) {
      TResourceList* from = ResourcesOf(*source);
      TResourceList* to = ResourcesOf(*target);
      to->DeleteWithChildren({});
      // Items refer to a style by its name, not by an ID, so the copied "Style" text matches the
      // copied styles without any translation.
      for (TResStyle* style = from->Styles()->FirstChild(); style; style = style->NextSibling()) {
        TResStyle* copy = to->Styles()->Add();
        CopyFields(*style, *copy, {u"Style", u"Cap", u"Color", u"FontColor", u"BrushStyle", u"Data"});
        copy->Post();
      }
      for (TResource* resource = from->FirstChild(); resource; resource = resource->NextSibling()) {
        TResource* copy = to->Add();
        CopyFields(*resource, *copy, {u"No", u"Cap", u"Notice", u"Data", u"AddressID"});
        copy->Post();
        if (!copy_items) continue;
        for (TResItem* item = resource->Items()->FirstChild(); item; item = item->NextSibling()) {
          TResItem* item_copy = copy->Items()->Add();
          // Fields are addressed by their stored names: FStart is registered as "Start_".
          CopyFields(*item, *item_copy,
                     {u"No", u"Cap", u"Start_", u"Duration", u"Notice", u"Data", u"AddressID", u"Style"});
          item_copy->Post();
        }
      }
      target->SetProjValue(kPlannerSettings, source->GetProjValue(kPlannerSettings));
    }
    // If one of the projects was not found, the transaction is closed here without a change.
    if (provider) provider->TransactionCommit();
  } catch (...) {
    if (provider) provider->TransactionRollback();
    throw;
  }
}
