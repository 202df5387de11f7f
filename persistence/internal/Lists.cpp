// Persistent lists: adding, loading by filter or example, sorting.
#include "persistence/OP.Core.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "foundation/DateTime.h"
#include "foundation/FormatSettings.h"
#include "foundation/Utils.StrFct.h"
#include "foundation/Utils.WStrFct.h"
#include "persistence/OP.Fields.h"
#include "persistence/OP.Filter.h"
#include "persistence/internal/CoreHelpers.h"

// ---------------------------------------------------------------------------------------------
// Lists

TOPObjList::TOPObjList(TOPContext* context, const TOPClass& cls)
    : TOPObjectBase(context), FPersistObjectClass(nullptr) {
  // Searches from the class itself up through its ancestors and stops at the first class that
  // declares an element class, so a derived list overrides its parent's. When none does, the
  // pointer stays null, and Insert and AddLoading throw.
  for (const TOPClass* c = &cls; c && !FPersistObjectClass; c = c->ClassParent())
    for (const TOPDeclaration& d : c->ClassDecls())
      if (d.kind == TOPDeclaration::kListOf && d.element_class) FPersistObjectClass = &d.element_class();
}

// Creates a new child between the BeforeInsert and AfterInsert notifications. The child is moved
// into place and given its initial values before AfterInsert goes out, so listeners see it
// complete. A `next_item` that belongs to another list is ignored.
TOPObject* TOPObjList::Insert(TOPObject* next_item) {
  if (!FPersistObjectClass) throw EOPError(QStringLiteral("No object class assigned. (%1)").arg(ClassName()));
  NotifyLinks(BeforeInsert);
  auto* obj = static_cast<TOPObject*>(FPersistObjectClass->Create(this, Context()));
  if (next_item && next_item->Parent() == this) obj->MoveDirect(next_item, this);
  obj->InitNew();
  NotifyLinks(AfterInsert);
  return obj;
}

// Creates a child as Insert does, but without notifications, positioning or InitNew, so no initial
// values get in the way of those a loader fills in.
TOPObject* TOPObjList::AddLoading() {
  if (!FPersistObjectClass) throw EOPError(QStringLiteral("No object class assigned. (%1)").arg(ClassName()));
  return static_cast<TOPObject*>(FPersistObjectClass->Create(this, Context()));
}

int TOPObjList::Load() {
  // The provider is checked before Clear, so a list without one keeps its present children and
  // answers 0.
  if (!GetProvider()) return 0;
  Clear();
  return IntLoad();
}

int TOPObjList::IntLoad() { return Load(GetDefFilter()); }

// Replaces the contents, whereas the LoadAdd overloads append to them. A null filter is allowed
// and is handed on to the provider.
int TOPObjList::Load(const IOPFilterPtr& filter) {
  if (!GetProvider()) return 0;
  Clear();
  return LoadAdd(filter);
}

int TOPObjList::Load(TOPObject* filter_obj, TOPFilterOperator op) {
  Clear();
  return LoadAdd(filter_obj, op);
}

int TOPObjList::LoadAdd() { return LoadAdd(GetDefFilter()); }

// Loads by example: `filter_obj` has to be of the element class or derived from it, since its
// fields become the conditions. Without an example the filter names only the element class and
// carries no condition.
int TOPObjList::LoadAdd(TOPObject* filter_obj, TOPFilterOperator op) {
  IOPFilterPtr filter = CreateOPFilter();
  if (filter_obj) {
    if (FPersistObjectClass && !filter_obj->InheritsFrom(*FPersistObjectClass))
      throw EOPInvalidFilterClass(QStringLiteral("Error invalid filter class \"%1\". \"%2\" is needed. (%3)")
                                      .arg(filter_obj->ClassName(), FPersistObjectClass->ClassName(), ClassName()));
    filter->Add(*filter_obj, op, fcCaseInSensitive, fcEqual);
  } else {
    if (!FPersistObjectClass)
      throw EOPInvalidFilterClass(QStringLiteral("No filter class assigned. (%1)").arg(ClassName()));
    filter->SetOPClass(FPersistObjectClass);
  }
  return LoadAdd(filter);
}

// All loading ends up here. The order matters: the filter is stored before the provider runs,
// sorting comes before AfterLoad so that this hook meets the final order, and the loaded flag is
// set last. Without a provider none of this happens and the flag stays as it was.
int TOPObjList::LoadAdd(const IOPFilterPtr& filter) {
  TOPProvider* prov = GetProvider();
  if (!prov) return 0;
  BeforeLoad();
  FFilter = filter;
  const int result = prov->LoadList(this, filter);
  // A main sort order the back end cannot sort by (calculated) is restored here, unless the
  // filter asked for an order of its own.
  bool sort = false;
  if ((!filter || filter->GetSortFields().isEmpty()) && FPersistObjectClass && FPersistObjectClass->Infos()) {
    const TOPIndexInfo* main = FPersistObjectClass->Infos()->IndexInfos().MainSortIndex();
    sort = main && main->IsCalculated();
  }
  // Even when the index gives no reason to sort, the first child can ask for it; an empty list has
  // nobody to ask.
  if (!sort && FFirstChild) sort = FFirstChild->GetIsSortingNeeded();
  if (sort) Sort();
  AfterLoad();
  SetIsFlagSet(fIsLoaded, true);
  return result;
}

void TOPObjList::SetFilter(IOPFilterPtr filter) { FFilter = std::move(filter); }

// Builds the filter for a load without arguments: the roots for a tree class, otherwise the
// objects that refer to the owner. When neither case applies the result is null, which LoadAdd
// accepts.
IOPFilterPtr TOPObjList::GetDefFilter() {
  IOPFilterPtr filter;
  if (FPersistObjectClass && FPersistObjectClass->InheritsFrom(TOPObjHier::ClassType()) &&
      FPersistObjectClass->Infos()) {
    // A tree list loads the roots, within the global object when the class refers to one.
    const TOPObjectInfos& infos = *FPersistObjectClass->Infos();
    filter = CreateOPFilter();
    filter->SetOPClass(FPersistObjectClass);
    const std::vector<int>& global_refs = infos.FieldsOfKind(fdkGlobal);
    if (!global_refs.empty()) {
      if (TOPObject* global = GlobalObj()) {
        // The k-th field of the global object, when it is an ID, gives the k-th global reference.
        const int n = global->FieldCount();
        // Pairing is by position and stops at the shorter of the two lists. If field 0 of the
        // global object is an ID and field 1 is not, only the first global reference gets a
        // condition.
        for (int k = 0; k < n && k < static_cast<int>(global_refs.size()); ++k) {
          TOPField f = global->GetFieldByIdx(k);
          if (f.Info().DataKind() == fdkID)
            filter->Add(infos.GetItem(global_refs[k]), f.AsSQLText(), fcCaseInSensitive, foAnd, fcEqual);
        }
      }
    }
    // A root is an object without a parent, so each parent reference has to be null.
    for (int i : infos.FieldsOfKind(fdkParent))
      filter->Add(infos.GetItem(i), QString(), fcCaseInSensitive, foAnd, fcIsNull);
  } else if (TOPObject* parent = ParentObj();
             parent && FPersistObjectClass && FPersistObjectClass->Infos() && FPersistObjectClass->CanCreate()) {
    // The objects that refer to the owner: an example with its references filled from it.
    TOPPtr<TOPObjectBase> example(FPersistObjectClass->Create(nullptr, nullptr));
    TOPObject* obj = example->AsObject();
    // The reference fields have to be filled before the filter is made, because the filter takes
    // its conditions from the example's values.
    obj->InitReferenceFields(parent, GlobalObj(), true);
    filter = CreateFilterFromObject(*obj, foAnd);
  }
  if (filter) filter->SetFieldsOverride(FFieldsOverride);
  return filter;
}

QString TOPObjList::SortStr() const { return FSortRecs.empty() ? QString() : SortRecToStr(FSortRecs.front()); }

// Replaces the stored order by one record, for example "Name(D);ID"; an empty text leaves none,
// and GetSortComparer then answers null. The children are not sorted again here.
void TOPObjList::SetSortStr(const QString& text) {
  FSortRecs.clear();
  if (!text.isEmpty()) FSortRecs.push_back(StrToSortRec(text));
}

QString TOPObjList::SortFields() const { return FSortRecs.empty() ? QString() : SortRecNames(FSortRecs.front()); }

std::shared_ptr<TOPObjSortComparer> TOPObjList::GetSortComparer() const {
  if (FSortRecs.empty() || !FPersistObjectClass) return nullptr;
  return std::make_shared<TOPObjSortComparer>(*FPersistObjectClass, FSortRecs.front().Entries);
}

void TOPObjList::Sort() { SortChildren(FFirstChild, FLastChild); }

void TOPObjList::Sort(const std::function<int(TOPObject*, TOPObject*)>& cmp) {
  SortChain(FFirstChild, FLastChild, cmp);
}

void TOPObjList::InsertItem(TOPObjectBase* child) {
  TOPObject* o = child->AsObject();
  if (!o) {
    TOPObjectBase::InsertItem(child);
    return;
  }
  // An object can hang in only one chain, so it leaves its old parent before it is linked here.
  // Inserting a child this list already holds therefore moves it to the end.
  if (child->Parent()) child->Parent()->RemoveItem(child);
  ChainAppend(FFirstChild, FLastChild, o);
  child->SetParentField(this);
  child->SetContext(FContext);
  // Called last, when the chain, the parent and the context of the child are all set.
  ItemAdded(child);
}

void TOPObjList::RemoveItem(TOPObjectBase* child) {
  // A child of another parent is left alone; unlinking it here would damage a chain this list does
  // not own.
  if (child->Parent() != this) return;
  if (TOPObject* o = child->AsObject()) ChainUnlink(FFirstChild, FLastChild, o);
  TOPObjectBase::RemoveItem(child);
}

// The element class can be changed only while no child is loaded, so that existing children cannot
// end up in a list of another class. Setting the same class again does nothing.
void TOPObjListUni::SetPersistObjectClass(const TOPClass* cls) {
  if (cls == FPersistObjectClass) return;
  if (FPersistObjectClass && GetFirstChildIfLoaded())
    throw EOPAccessError(QStringLiteral("Error %1 setting ObjectClass again is not possible.").arg(ClassName()));
  FPersistObjectClass = cls;
}
