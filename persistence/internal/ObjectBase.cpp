// Life cycle of every persistent object: observers, parent and children, enumeration and deletion.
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
// Observers

TOPLink::~TOPLink() { RemoveAllLinks(); }

// Of all the events only Destroy matters here: the object's node must go before its memory does.
// An observer that overrides this without calling it is still cleaned up by TOPObjectBase::Free.
void TOPLink::Notify(TOPObjectBase* obj, TOPLinkNotify kind, void* context) {
  (void)context;
  if (kind == Destroy) RemoveObject(obj);
}

// Fills this side of the relation only. TOPObjectBase::AddLink writes both sides and is the call
// that keeps them consistent.
void TOPLink::AddObject(TOPObjectBase* obj) { FLink = new TLink{FLink, obj}; }

void TOPLink::RemoveObject(TOPObjectBase* obj) {
  // p points at the pointer that leads to the current node, so the head and inner nodes are
  // unlinked the same way. After a removal p stays put, which also catches duplicates of obj.
  TLink** p = &FLink;
  while (*p) {
    if ((*p)->Link == obj) {
      TLink* dead = *p;
      *p = dead->Next;
      delete dead;
    } else {
      p = &(*p)->Next;
    }
  }
}

void TOPLink::EnumObjects(const TEnumLinksFunc& func) const {
  for (TLink* l = FLink; l;) {
    // Read before the callback, because func may unlink the object it receives and so delete this
    // node. The following node must survive the call.
    TLink* next = l->Next;
    if (!func(l->Link)) return;
    l = next;
  }
}

int TOPLink::LinkCount() const {
  int n = 0;
  for (TLink* l = FLink; l; l = l->Next) ++n;
  return n;
}

void TOPLink::NotiyObjects(TOPObjectNotify kind) {
  for (TLink* l = FLink; l;) {
    TLink* next = l->Next;
    l->Link->ObjectNotify(kind);
    l = next;
  }
}

// RemoveLink calls back into RemoveObject, which takes every node of that object off FLink, so
// each round shortens the chain until it is empty.
void TOPLink::RemoveAllLinks() {
  while (FLink) FLink->Link->RemoveLink(this);
}

void TOPLinkDelegate::Notify(TOPObjectBase* obj, TOPLinkNotify kind, void* context) {
  // The handler runs before the base class, so on Destroy it still finds the object in the chain.
  if (OnNotify) OnNotify(this, obj, kind, context);
  TOPLink::Notify(obj, kind, context);
}

// ---------------------------------------------------------------------------------------------
// Persistent object base

TOPObjectBase::~TOPObjectBase() {
  // Frees the vector alone, not the objects listed in it; those are freed earlier through
  // FreeChildren.
  delete FOwned;
  // Reached through Free() only; the chain is already empty then.
  while (FLink) {
    TLink* l = FLink;
    FLink = l->Next;
    l->Link->RemoveObject(this);
    delete l;
  }
}

// A destroying delete replaces the implicit destructor call, so this function has to run the
// destructor itself before it gives the memory back.
void TOPObjectBase::operator delete(TOPObjectBase* p, std::destroying_delete_t) {
  // FBlockSize lives inside the object and must be read before the destructor ends its lifetime.
  // Zero selects the plain operator delete, any other value is the size set by SetPooledSize.
  const uint32_t pooled = p->FBlockSize;
  p->~TOPObjectBase();
  if (pooled)
    persistence::internal::FreeRecord(p, pooled);
  else
    ::operator delete(p);
}

QString TOPObjectBase::ClassName() const { return ClassInfo().ClassName(); }

void TOPObjectBase::Free() {
  // The notifications and the parent change below may lead back to Free. The flag turns such a
  // nested call into a no-op, so the object is deleted once.
  if (GetIsFlagSet(fDestroying)) return;
  SetIsFlagSet(fDestroying, true);
  // The order counts: DestroyBegin reaches observers while children and parent are still attached,
  // Clear frees what hangs below, SetParent leaves the owner, and Destroy then tells observers to
  // let go.
  NotifyLinks(DestroyBegin);
  Clear();
  SetParent(nullptr);
  NotifyLinks(Destroy);
  // Observers that did not drop the object themselves lose it here, so no chain keeps a
  // pointer to freed memory.
  while (FLink) {
    TLink* l = FLink;
    FLink = l->Next;
    l->Link->RemoveObject(this);
    delete l;
  }
  delete this;
}

namespace persistence::internal {
void SetPooledSize(TOPObjectBase* obj, size_t size) { obj->FBlockSize = static_cast<uint32_t>(size); }

// One block per thread passes slot memory to the next TOPObject constructor, which takes it and
// resets the block at once. Threads creating objects in parallel do not see each other's block.
PendingBlock& PendingSlotBlock() {
  thread_local PendingBlock block;
  return block;
}
}  // namespace persistence::internal

void TOPObjectBase::SetIsFlagSet(int index, bool value) {
  // Indexes outside 0 to 14 are ignored without an error. Index 3, for example, works on the mask
  // 1 << 3 = 8.
  if (index < 0 || index > 14) return;
  FFlags = value ? (FFlags | (1u << index)) : (FFlags & ~(1u << index));
}

void TOPObjectBase::SetParent(TOPObjectBase* value) {
  // This test also guarantees that FParent is set when value is null further down, so the
  // RemoveItem call there needs no check.
  if (value == FParent) return;
  if (value == this) throw EOPInvalidParent(QStringLiteral("TOPObjectBase.SetParent Value = Self"));
  if (value)
    value->InsertItem(this);
  else
    FParent->RemoveItem(this);
}

TOPContext* TOPObjectBase::Context() const {
  // The topmost object's context counts, unless a node with fContextBreak comes first. With A
  // above B above C and the flag on B, both B and C answer with the FContext of B, and the one
  // stored in C is ignored.
  const TOPObjectBase* o = this;
  while (o->FParent && !o->GetIsFlagSet(fContextBreak)) o = o->FParent;
  return o->FContext;
}

void TOPObjectBase::SetContext(TOPContext* value) {
  FContext = value;
  for (TOPObject* c = GetFirstChild(); c; c = c->FNextSibling) c->SetContext(value);
}

TOPProvider* TOPObjectBase::GetProvider() const {
  TOPContext* c = Context();
  return c ? c->GetProvider() : nullptr;
}

TOPObject* TOPObjectBase::GetParentObj() const {
  // Ancestors that are not records give null from AsObject and are passed over, so a record inside
  // a list finds the record that owns the list.
  for (TOPObjectBase* p = FParent; p; p = p->FParent)
    if (TOPObject* o = p->AsObject()) return o;
  return nullptr;
}

TOPObject* TOPObjectBase::GetGlobalObj() const {
  for (TOPObjectBase* p = FParent; p; p = p->FParent) {
    TOPObject* o = p->AsObject();
    if (o && o->ObjectInfos().IsGlobalObject()) return o;
  }
  return nullptr;
}

TOPObjectBase* TOPObjectBase::GetSpecialParent(const TOPClass& cls) const {
  for (TOPObjectBase* p = FParent; p; p = p->FParent)
    if (p->InheritsFrom(cls)) return p;
  return nullptr;
}

int TOPObjectBase::MaxEnumerationElements() const {
  TOPProvider* p = GetProvider();
  // Without a provider the limit falls back to 65535.
  return p ? p->GetMaxEnumerationElements() : 65535;
}

// The base class has no children. Count, IndexOf, GetItems and Locate start from this method, so a
// class that keeps a chain makes them work by overriding it.
TOPObject* TOPObjectBase::GetFirstChild() { return nullptr; }
bool TOPObjectBase::GetHasChildren() { return GetFirstChild() != nullptr; }

int TOPObjectBase::Count() {
  int n = 0;
  for (TOPObject* c = GetFirstChild(); c; c = c->FNextSibling) ++n;
  return n;
}

int TOPObjectBase::IndexOf(const TOPObjectBase* obj) {
  int i = 0;
  for (TOPObject* c = GetFirstChild(); c; c = c->FNextSibling, ++i)
    if (c == obj) return i;
  return -1;
}

TOPObject* TOPObjectBase::GetItems(int index) {
  if (index < 0) return nullptr;
  TOPObject* c = GetFirstChild();
  // Follows one pointer per step, so index 2 takes two steps, and an index past the end stops at
  // null. Looping over all children by index is therefore quadratic; follow the sibling chain
  // instead.
  for (; c && index > 0; --index) c = c->FNextSibling;
  return c;
}

TOPObject* TOPObjectBase::LastChild() {
  EnsureChildrenLoaded();
  return GetLastChildIfLoaded();
}

void TOPObjectBase::Clear() {
  FreeChildren();
  SetIsFlagSet(fIsLoaded, false);
}

void TOPObjectBase::FreeChildren() {
  // Takes the loaded children only, so that freeing an object does not fetch records just to
  // discard them. The next pointer is saved because Free destroys c.
  for (TOPObject* c = GetFirstChildIfLoaded(); c;) {
    TOPObject* next = c->FNextSibling;
    c->Free();
    c = next;
  }
  TOPObjectBase* sub = nullptr;
  // Passing false keeps EnumSubs from creating sub-objects that would be freed at once; slots not
  // yet allocated come back as null.
  for (int i = 0; EnumSubs(i, sub, false); ++i)
    if (sub) sub->Free();
  // Whatever else this object owns (each Free takes the object off the list).
  while (FOwned && !FOwned->empty()) FOwned->back()->Free();
}

// Contract for overrides: return false once index is past the last sub-object, and true with a
// null child for a slot that is not allocated while must_allocate is false. Callers count up from
// 0 until they get false.
bool TOPObjectBase::EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) {
  (void)index;
  (void)must_allocate;
  child = nullptr;
  return false;
}

bool TOPObjectBase::EnumSubNames(int index, QString& name) {
  (void)index;
  name.clear();
  return false;
}

bool TOPObjectBase::GetNamedInParent(QString& name) const {
  name.clear();
  if (!FParent) return false;
  TOPObjectBase* sub = nullptr;
  // The position found here is passed on to EnumSubNames, so both methods must number the
  // sub-objects alike.
  for (int i = 0; FParent->EnumSubs(i, sub, false); ++i)
    if (sub == this) return FParent->EnumSubNames(i, name);
  return false;
}

// Writes both halves of the relation. Adding the same observer twice creates two entries on each
// side, and it is then notified twice; RemoveLink drops them together.
void TOPObjectBase::AddLink(TOPLink* link) {
  FLink = new TLink{FLink, link};
  link->AddObject(this);
}

bool TOPObjectBase::RemoveLink(TOPLink* link) {
  bool removed = false;
  TLink** p = &FLink;
  while (*p) {
    if ((*p)->Link == link) {
      TLink* dead = *p;
      *p = dead->Next;
      delete dead;
      removed = true;
    } else {
      p = &(*p)->Next;
    }
  }
  // Clears the observer's half even if nothing was found on this side. The result reports only
  // whether this object had the observer.
  link->RemoveObject(this);
  return removed;
}

void TOPObjectBase::NotifyLinks(TOPLinkNotify kind, void* data) {
  for (TLink* l = FLink; l;) {
    // An observer may remove itself while being notified, which deletes this node, so the
    // successor is read first.
    TLink* next = l->Next;
    l->Link->Notify(this, kind, data);
    l = next;
  }
}

void TOPObjectBase::EnumLinks(const TEnumLinksFunc& func) const {
  for (TLink* l = FLink; l;) {
    TLink* next = l->Next;
    if (!func(l->Link)) return;
    l = next;
  }
}

void TOPObjectBase::EnumLinks(const TOPLink::TEnumLinksFunc& func) const {
  // Visits every object that shares an observer with this one, which includes this object itself.
  for (TLink* l = FLink; l; l = l->Next) l->Link->EnumObjects(func);
}

TOPObjectBase* TOPObjectBase::FindOptData(const TOPClass& cls, bool force_create, bool inherited_allowed) {
  TOPObjectBase* found = nullptr;
  // Within one observer the first match wins, but a match in a later one replaces it. AddLink
  // inserts at the head, so the observer attached earliest has the last word.
  for (TLink* l = FLink; l; l = l->Next) {
    TOPObjectBase* match = nullptr;
    l->Link->EnumObjects([&](TOPObjectBase* o) {
      if (&o->ClassInfo() == &cls || (inherited_allowed && o->InheritsFrom(cls))) {
        match = o;
        return false;
      }
      return true;
    });
    if (match) found = match;
  }
  if (!found && force_create) found = cls.Create(this, nullptr);
  return found;
}

void TOPObjectBase::ObjectNotify(TOPObjectNotify kind) {
  (void)kind;
  // Whatever the kind of event, the object no longer counts as locked afterwards.
  SetIsFlagSet(fIsLocked, false);
}

void TOPObjectBase::EnumItems(const TEnumItemProc& item_start, bool enum_unallocated) {
  EnumItems(item_start, {}, enum_unallocated);
}

// Calls item_start before and item_end after the children, so the two nest like brackets. Nodes
// that are not records are walked through without a call.
void TOPObjectBase::EnumItems(const TEnumItemProc& item_start, const TEnumItemProc& item_end, bool enum_unallocated) {
  TOPObject* self = AsObject();
  if (self && item_start) item_start(self);
  for (TOPObject* c = enum_unallocated ? GetFirstChild() : GetFirstChildIfLoaded(); c; c = c->FNextSibling)
    c->EnumItems(item_start, item_end, enum_unallocated);
  if (self && item_end) item_end(self);
}

bool TOPObjectBase::EnumRecursiv(const TOPObjEnumProc& proc) {
  // The callback steers the walk: 1 skips everything below this node and also its closing call, 2
  // ends the whole enumeration, and other values descend. In the closing call only 2 has an
  // effect.
  const int code = proc(this, true);
  if (code == 1) return true;
  if (code == 2) return false;
  TOPObjectBase* sub = nullptr;
  for (int i = 0; EnumSubs(i, sub, true); ++i)
    if (sub && !sub->EnumRecursiv(proc)) return false;
  if (TOPObjList* list = AsList(); list && !list->IsLoaded()) list->Load();
  for (TOPObject* c = GetFirstChild(); c;) {
    TOPObject* next = c->FNextSibling;
    if (!c->EnumRecursiv(proc)) return false;
    c = next;
  }
  return proc(this, false) != 2;
}

void TOPObjectBase::Delete(const TOPDeleteEvent& on_delete) {
  // Kept in a local variable because DoDelete ends with Free: at the commit this object no longer
  // exists and must not be touched.
  TOPProvider* prov = GetProvider();
  if (prov) prov->TransactionStart();
  try {
    DoDelete(on_delete);
  } catch (...) {
    if (prov) prov->TransactionRollback();
    throw;
  }
  if (prov) prov->TransactionCommit();
}

void TOPObjectBase::DoDelete(const TOPDeleteEvent& on_delete) {
  SetIsFlagSet(fDeleting, true);
  try {
    if (TOPObject* o = AsObject()) {
      // Comes first so that a read-only record throws before observers or the provider have been
      // involved.
      o->CheckWritable();
      NotifyLinks(BeforeDelete);
      if (TOPProvider* prov = GetProvider()) prov->UnlockObject(o, true);
    }
    DeleteWithChildren(on_delete);
    NotifyLinks(AfterDelete);
  } catch (...) {
    SetIsFlagSet(fDeleting, false);
    throw;
  }
  // Stands outside the try block, since no member may be accessed after it. AfterDelete has
  // already been sent while the object was alive.
  Free();
}

void TOPObjectBase::DeleteWithChildren(const TOPDeleteEvent& on_delete) {
  EnsureChildrenLoaded();
  // Goes from last to first and saves the predecessor, because DoDelete frees c.
  for (TOPObject* c = GetLastChildIfLoaded(); c;) {
    TOPObject* prev = c->FPrevSibling;
    c->DoDelete(on_delete);
    c = prev;
  }
  TOPObjectBase* sub = nullptr;
  // Here sub-objects are allocated and lists loaded on purpose: stored records below this one must
  // be deleted even if nobody has opened them yet.
  for (int i = 0; EnumSubs(i, sub, true); ++i) {
    if (!sub) continue;
    if (TOPObjList* list = sub->AsList(); list && !list->IsLoaded()) list->Load();
    sub->DoDelete(on_delete);
  }
  TOPProvider* prov = GetProvider();
  TOPObject* self = AsObject();
  // The own record goes after everything below it. New objects have nothing stored, and proxies
  // are not deleted through the provider.
  if (prov && self && !self->IsNew() && !self->ObjectInfos().IsProxy()) prov->DeleteObject(self);
  if (on_delete) on_delete(this);
}

// Ends only because a successful Delete takes the child out of the chain. Each child has its own
// Delete call, so an exception leaves the earlier deletions in place.
void TOPObjectBase::DeleteChildren(const TOPDeleteEvent& on_delete) {
  while (TOPObject* c = GetFirstChild()) c->Delete(on_delete);
}

TOPObject* TOPObjectBase::Locate(const QString& fields, const QVariant& values, TOPLocateOptions options,
                                 TOPObject* start_from) {
  TOPObject* found = nullptr;
  Locate(fields, values, options, start_from, found);
  return found;
}

bool TOPObjectBase::Locate(const QString& fields, const QVariant& values, TOPLocateOptions options,
                           TOPObject* start_from, TOPObject*& result) {
  // A starting point that is not a direct child is ignored and the search begins at the first
  // child. The starting object itself is tested too.
  TOPObject* start = (start_from && start_from->FParent == this) ? start_from : GetFirstChild();
  if (!start) return false;
  // Built once from the class of the starting child and reused for the whole chain. If nothing
  // matches, result keeps its old value.
  const TOPFieldsLocateComparer cmp(start->ClassInfo(), fields, values, options);
  for (TOPObject* o = start; o; o = o->FNextSibling) {
    if (cmp.Match(o)) {
      result = o;
      return true;
    }
  }
  return false;
}

void TOPObjectBase::SortChildren(TOPObject*& head, TOPObject*& tail) {
  if (GetIsFlagSet(fPreventSort) || !head || !head->FNextSibling) return;
  std::shared_ptr<TOPObjSortComparer> cmp = GetSortComparer();
  if (!cmp) cmp = TOPObject::GetComparer(head->ClassInfo());
  SortChain(head, tail, [&cmp](TOPObject* a, TOPObject* b) { return cmp->Compare(a, b); });
}

void TOPObjectBase::SortChain(TOPObject*& head, TOPObject*& tail,
                              const std::function<int(TOPObject*, TOPObject*)>& cmp) {
  if (GetIsFlagSet(fPreventSort) || !head || !head->FNextSibling || !cmp) return;
  NotifyLinks(BeforeSort);
  bool sorted = true;
  // Compares neighbours only and stops at the first pair out of order. Equal neighbours count as
  // sorted.
  for (TOPObject* o = head; sorted && o->FNextSibling; o = o->FNextSibling) sorted = cmp(o, o->FNextSibling) <= 0;
  if (sorted) {  // the usual case after posting in order: nothing to relink
    NotifyLinks(AfterSort);
    return;
  }
  std::vector<TOPObject*> items;
  for (TOPObject* o = head; o; o = o->FNextSibling) items.push_back(o);
  // Stable, so children that compare equal keep their order. A chain with keys 3, 1, 2 becomes 1,
  // 2, 3, and both sibling pointers are rewritten from the array positions.
  std::stable_sort(items.begin(), items.end(), [&cmp](TOPObject* a, TOPObject* b) { return cmp(a, b) < 0; });
  for (size_t i = 0; i < items.size(); ++i) {
    items[i]->FPrevSibling = i > 0 ? items[i - 1] : nullptr;
    items[i]->FNextSibling = i + 1 < items.size() ? items[i + 1] : nullptr;
  }
  head = items.front();
  tail = items.back();
  NotifyLinks(AfterSort);
}

void TOPObjectBase::ChainAppend(TOPObject*& head, TOPObject*& tail, TOPObject* obj) {
  obj->FPrevSibling = tail;
  obj->FNextSibling = nullptr;
  if (tail)
    tail->FNextSibling = obj;
  else
    head = obj;
  tail = obj;
}

void TOPObjectBase::ChainUnlink(TOPObject*& head, TOPObject*& tail, TOPObject* obj) {
  // A missing neighbour means obj was the head or the tail, so the caller's pointer is moved
  // instead. obj must be part of this chain.
  if (obj->FPrevSibling)
    obj->FPrevSibling->FNextSibling = obj->FNextSibling;
  else
    head = obj->FNextSibling;
  if (obj->FNextSibling)
    obj->FNextSibling->FPrevSibling = obj->FPrevSibling;
  else
    tail = obj->FPrevSibling;
  obj->FPrevSibling = obj->FNextSibling = nullptr;
}

void TOPObjectBase::ChainInsertBefore(TOPObject*& head, TOPObject*& tail, TOPObject* obj, TOPObject* next) {
  if (!next) {
    ChainAppend(head, tail, obj);
    return;
  }
  obj->FNextSibling = next;
  obj->FPrevSibling = next->FPrevSibling;
  if (next->FPrevSibling)
    next->FPrevSibling->FNextSibling = obj;
  else
    head = obj;
  next->FPrevSibling = obj;
}

void TOPObjectBase::MarkParentsChildModified() {
  for (TOPObjectBase* p = FParent; p; p = p->FParent) {
    p->SetIsFlagSet(fChildModified, true);
    p->ChildModified();
  }
}

// The global scope operator picks the event constant, which the method of the same name would
// otherwise hide.
void TOPObjectBase::ItemRemoved(TOPObjectBase* child) { NotifyLinks(::ItemRemoved, child); }
void TOPObjectBase::ItemAdded(TOPObjectBase* child) { NotifyLinks(::ItemAdded, child); }

void TOPObjectBase::RemoveItem(TOPObjectBase* child) {
  if (child->FParent != this) return;
  // The parent is cleared before observers hear of the removal. The child is not freed; whoever
  // removed it is now responsible for it.
  child->FParent = nullptr;
  ForgetOwned(child);
  ItemRemoved(child);
}

void TOPObjectBase::InsertItem(TOPObjectBase* child) {
  // The old parent lets go first, so that the child is never on two owner lists, which would free
  // it twice.
  if (child->FParent) child->FParent->RemoveItem(child);
  child->FParent = this;
  AdoptOwned(child);
  ItemAdded(child);
}

void TOPObjectBase::AdoptOwned(TOPObjectBase* child) {
  if (!FOwned) FOwned = new std::vector<TOPObjectBase*>();
  FOwned->push_back(child);
}

void TOPObjectBase::ForgetOwned(TOPObjectBase* child) {
  if (!FOwned) return;
  // Searched from the end: freeing all owned objects goes last to first, each found at once.
  const auto it = std::find(FOwned->rbegin(), FOwned->rend(), child);
  // base() of a reverse iterator points one element further on, hence the step first. With A, B, C
  // and a hit on C, the result is the forward position of C.
  if (it != FOwned->rend()) FOwned->erase(std::next(it).base());
}
