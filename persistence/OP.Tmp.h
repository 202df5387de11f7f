// Typed templates over the persistence base classes. They add nothing but typing: every operation
// forwards to the untyped one and answers the element type. A tree holds nodes of one class and a
// list elements of its element class, so those casts are static; the owner of an object or list
// may be of another class, so `Parent` checks it and answers nullptr for a foreign owner.
//
// A class declares its typed base through a name without commas, because OP_CLASS is a macro:
//   class TProjVar;  class TProjVarList;
//   using TProjVarBase = TOPObjectTemplate<TProjVar, TProjVarList>;
//   class TProjVar : public TProjVarBase { OP_CLASS(TProjVar, TProjVarBase, ...) ... };
#pragma once

#include <vector>

#include "persistence/OP.Core.h"

namespace persistence::internal {
// `obj` as P when it is one (P's class or a class derived from it), else nullptr.
template <class P>
P* CheckedCast(TOPObjectBase* obj) {
  return obj && obj->InheritsFrom(P::ClassType()) ? static_cast<P*>(obj) : nullptr;
}
}  // namespace persistence::internal

// A node of a tree whose nodes are all of class T.
template <class T>
class TOPObjHierTemplate : public TOPObjHier {
 public:
  [[nodiscard]] T* FirstChild() { return static_cast<T*>(TOPObjHier::GetFirstChild()); }
  [[nodiscard]] T* LastChild() { return static_cast<T*>(TOPObjectBase::LastChild()); }
  [[nodiscard]] T* ParentItem() const { return static_cast<T*>(TOPObjHier::ParentItem()); }
  [[nodiscard]] T* NextSibling() const { return static_cast<T*>(TOPObject::NextSibling()); }
  [[nodiscard]] T* PrevSibling() const { return static_cast<T*>(TOPObject::PrevSibling()); }
  // Depth-first through the whole tree.
  [[nodiscard]] T* Next() { return static_cast<T*>(TOPObject::Next()); }
  [[nodiscard]] T* Previous() { return static_cast<T*>(TOPObject::Previous()); }
  [[nodiscard]] std::vector<T*> Ancestors() const {
    std::vector<T*> result;
    for (TOPObjHier* node : TOPObjHier::Ancestors()) result.push_back(static_cast<T*>(node));
    return result;
  }
  [[nodiscard]] T* Root() { return static_cast<T*>(TOPObjHier::Root()); }
  // A new child, appended or inserted before `next_item`; owned by this node.
  T* Add() { return static_cast<T*>(TOPObjHier::Add()); }
  T* Insert(T* next_item) { return static_cast<T*>(TOPObjHier::Insert(next_item)); }
  // A copy in the same parent (with its children when asked).
  T* DoubleObj(bool childs_too) { return static_cast<T*>(TOPObject::DoubleObj(childs_too)); }

 protected:
  TOPObjHierTemplate(TOPContext* context, const TOPClass& cls) : TOPObjHier(context, cls) {}
};

// A list whose elements are of class T (or derived from it).
template <class T>
class TOPObjListTemplate : public TOPObjList {
 public:
  [[nodiscard]] T* FirstChild() { return static_cast<T*>(TOPObjList::GetFirstChild()); }
  [[nodiscard]] T* LastChild() { return static_cast<T*>(TOPObjectBase::LastChild()); }
  // nullptr outside the list.
  [[nodiscard]] T* Items(int index) { return static_cast<T*>(TOPObjectBase::GetItems(index)); }
  // A new element, appended or inserted before `next_item`; owned by the list.
  T* Add() { return static_cast<T*>(TOPObjList::Add()); }
  T* Insert(T* next_item) { return static_cast<T*>(TOPObjList::Insert(next_item)); }

 protected:
  // The element class is T unless the list class declares another one with OPListOf.
  TOPObjListTemplate(TOPContext* context, const TOPClass& cls) : TOPObjList(context, cls) {
    if (!FPersistObjectClass) FPersistObjectClass = &T::ClassType();
  }
};

// An object whose owner is a P (usually its list).
template <class T, class P>
class TOPObjectTemplate : public TOPObject {
 public:
  [[nodiscard]] T* NextSibling() const { return static_cast<T*>(TOPObject::NextSibling()); }
  [[nodiscard]] T* PrevSibling() const { return static_cast<T*>(TOPObject::PrevSibling()); }
  // The owner when it is a P; nullptr without owner or for an owner of another class.
  [[nodiscard]] P* Parent() const { return persistence::internal::CheckedCast<P>(TOPObjectBase::Parent()); }
  // Moves the object to `owner` (nullptr detaches it).
  void SetParent(P* owner) { TOPObjectBase::SetParent(owner); }
  T* DoubleObj(bool childs_too) { return static_cast<T*>(TOPObject::DoubleObj(childs_too)); }

 protected:
  TOPObjectTemplate(TOPContext* context, const TOPClass& cls) : TOPObject(context, cls) {}
};

// A list of T owned by a P.
template <class T, class P>
class TOPObjListTemplatePar : public TOPObjListTemplate<T> {
 public:
  // The owner when it is a P; nullptr without owner or for an owner of another class.
  [[nodiscard]] P* Parent() const { return persistence::internal::CheckedCast<P>(TOPObjectBase::Parent()); }
  void SetParent(P* owner) { TOPObjectBase::SetParent(owner); }

 protected:
  TOPObjListTemplatePar(TOPContext* context, const TOPClass& cls) : TOPObjListTemplate<T>(context, cls) {}
};
