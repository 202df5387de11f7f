// Persistent trees: loading children, inserting and sorting items.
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
// Tree object

void TOPObjHier::EnsureChildrenLoaded() {
  // Children already in memory count as loaded. Where none are chained, the flag says whether the
  // provider may have some, so an unflagged item asks nothing.
  if (FFirstChild || !GetIsFlagSet(fHasChildren)) return;
  TOPProvider* prov = Provider();
  if (!prov) return;
  BeforeLoad();
  prov->LoadChildren(this);
  // Cleared even if the load found nothing, so that GetHasChildren then answers false and the
  // provider is not asked again.
  SetIsFlagSet(fHasChildren, false);
  const TOPIndexInfo* main = ObjectInfos().IndexInfos().MainSortIndex();
  // An order by a calculated index is made here in memory; otherwise the provider's order stands.
  if (main && main->IsCalculated()) Sort();
  AfterLoad();
  SetIsFlagSet(fIsLoaded, true);
}

TOPObject* TOPObjHier::GetFirstChild() {
  EnsureChildrenLoaded();
  return FFirstChild;
}

bool TOPObjHier::GetHasChildren() { return FFirstChild || GetIsFlagSet(fHasChildren); }

TOPObjHier* TOPObjHier::ParentItem() const {
  TOPObjectBase* p = Parent();
  if (!p) return nullptr;
  TOPObjHier* h = p->AsHier();
  // A parent counts as an item only if its class fits this one; a list above the roots gives null
  // and so ends the upward walks.
  return h && h->ClassInfo().InheritsFrom(ClassInfo()) ? h : nullptr;
}

TOPObjHier* TOPObjHier::Root() {
  TOPObjHier* r = this;
  while (TOPObjHier* p = r->ParentItem()) r = p;
  return r;
}

int TOPObjHier::Level() const {
  int n = 0;
  for (TOPObjHier* p = ParentItem(); p; p = p->ParentItem()) ++n;
  return n;
}

std::vector<TOPObjHier*> TOPObjHier::Ancestors() const {
  std::vector<TOPObjHier*> out;
  for (TOPObjHier* p = ParentItem(); p; p = p->ParentItem()) out.push_back(p);
  std::reverse(out.begin(), out.end());
  return out;
}

bool TOPObjHier::GetIsAncestorFrom(const TOPObjHier* descendant) const {
  if (!descendant) return false;
  for (TOPObjHier* p = descendant->ParentItem(); p; p = p->ParentItem())
    if (p == this) return true;
  return false;
}

int TOPObjHier::TotalCount() {
  int n = 0;
  for (TOPObject* c = GetFirstChild(); c; c = c->NextSibling()) {
    ++n;
    if (TOPObjHier* h = c->AsHier()) n += h->TotalCount();
  }
  return n;
}

// Pre-order walk: first child, else the next sibling of the nearest level that has one.
// GetFirstChild loads on the way, so a full walk loads the whole tree.
TOPObject* TOPObjHier::GetNext() {
  if (TOPObject* c = GetFirstChild()) return c;
  for (TOPObject* o = this; o;) {
    if (o->NextSibling()) return o->NextSibling();
    TOPObjHier* h = o->AsHier();
    o = h ? h->ParentItem() : nullptr;
  }
  return nullptr;
}

TOPObject* TOPObjHier::GetPrevious() {
  if (TOPObject* p = PrevSibling()) {
    // The item before is the deepest last descendant of the previous sibling, or that sibling
    // itself if it has no children.
    for (;;) {
      TOPObjHier* h = p->AsHier();
      TOPObject* last = h ? h->LastChild() : nullptr;
      if (!last) return p;
      p = last;
    }
  }
  return ParentItem();
}

QStringList TOPObjHier::FieldsOverride() const {
  TOPObjectBase* p = Parent();
  if (!p) return {};
  if (TOPObjList* list = p->AsList()) return list->FieldsOverride();
  if (TOPObjHier* h = p->AsHier(); h && &h->ClassInfo() == &ClassInfo()) return h->FieldsOverride();
  return {};
}

TOPObjHier* TOPObjHier::Insert(TOPObject* next_item) {
  EnsureChildrenLoaded();
  NotifyLinks(BeforeInsert);
  auto* obj = static_cast<TOPObjHier*>(ClassInfo().Create(this, Context()));
  // A next_item from elsewhere is ignored; the object then stays where Create put it.
  if (next_item && next_item->Parent() == this) obj->MoveDirect(next_item, this);
  obj->InitNew();
  MarkParentsChildModified();
  NotifyLinks(AfterInsert);
  return obj;
}

TOPObjHier* TOPObjHier::AddLoading() {
  // InsertItem runs EnsureChildrenLoaded; with the flag still set, adding an item during a load
  // would start that load again.
  SetIsFlagSet(fHasChildren, false);
  return static_cast<TOPObjHier*>(ClassInfo().Create(this, Context()));
}

void TOPObjHier::InsertItem(TOPObjectBase* child) {
  if (!child) throw Exception(QStringLiteral("AddItem: Invalid OPObjHierClass"));
  if (TOPObjHier* h = child->AsHier()) {
    if (child->Parent()) child->Parent()->RemoveItem(child);
    // Must come before the append: once FFirstChild is set, EnsureChildrenLoaded returns at once
    // and stored children would stay out.
    EnsureChildrenLoaded();
    ChainAppend(FFirstChild, FLastChild, h);
    child->SetParentField(this);
    child->SetContext(FContext);
    ItemAdded(child);
    return;
  }
  // Objects that are no tree items are owned outside the sibling chain, so walks and counts pass
  // them by.
  if (child->Parent()) child->Parent()->RemoveItem(child);
  child->SetParentField(this);
  AdoptOwned(child);
  child->SetContext(FContext);
}

void TOPObjHier::RemoveItem(TOPObjectBase* child) {
  TOPObjHier* h = child->AsHier();
  if (h && child->Parent() == this) {
    ChainUnlink(FFirstChild, FLastChild, h);
    child->SetParentField(nullptr);
    ItemRemoved(child);
    return;
  }
  TOPObjectBase::RemoveItem(child);
}

void TOPObjHier::SetContext(TOPContext* value) {
  FContext = value;
  for (TOPObject* c = FFirstChild; c; c = c->NextSibling()) c->SetContext(value);
}

void TOPObjHier::FreeChildren() {
  // Noted before the base frees the chain, as FFirstChild is the sign that there are children to
  // load again.
  if (FFirstChild) SetIsFlagSet(fHasChildren, true);
  TOPObjectBase::FreeChildren();
}

void TOPObjHier::Sort() { SortChildren(FFirstChild, FLastChild); }

void TOPObjHier::Sort(const std::function<int(TOPObject*, TOPObject*)>& cmp) {
  SortChain(FFirstChild, FLastChild, cmp);
}
