// The core's class references. The rest of the core lives in persistence/internal/ by concern:
// Metadata, ObjectBase and ObjectLifeCycle, SortValues, Trees, Lists, Comparers, ObjectStore,
// Providers; OP.Core.h stays the one header to include.
#include "persistence/OP.Core.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/DateTime.h"
#include "foundation/FormatSettings.h"
#include "foundation/Utils.StrFct.h"
#include "foundation/Utils.WStrFct.h"
#include "persistence/OP.Fields.h"
#include "persistence/OP.Filter.h"
#include "persistence/internal/CoreHelpers.h"

// The enum value is the index into the table, so the names must stand in the enum's order. A value
// above fdtBool gives entry 0, "fdtUnknown"; a type added after fdtBool needs a name here and a
// new bound.
QString DataTypeName(TOPFieldDataType type) {
  static const char* const kNames[] = {"fdtUnknown",  "fdtString",   "fdtAnsiString", "fdtSmallInt",
                                       "fdtInteger",  "fdtInt64",    "fdtFloat",      "fdtCurrency",
                                       "fdtDateTime", "fdtDate",     "fdtTime",       "fdtBlob",
                                       "fdtMemo",     "fdtAnsiMemo", "fdtBin",        "fdtBool"};
  return QString::fromLatin1(kNames[type <= fdtBool ? type : 0]);
}

// ---------------------------------------------------------------------------------------------
// Class references

TOPClass::TOPClass(const char16_t* name, const TOPClass* parent, Factory factory, bool is_object,
                   std::vector<TOPDeclaration> class_decls, std::vector<TOPFieldDecl> own_fields)
    : name_(QString::fromUtf16(name)),
      parent_(parent),
      factory_(factory),
      depth_(parent ? parent->depth_ + 1 : 0),
      class_decls_(std::move(class_decls)),
      own_fields_(std::move(own_fields)) {
  // Made in the body, when name, parent and depth are already set, because it receives `this`. For
  // classes such as the lists and contexts infos_ stays null.
  if (is_object) infos_ = std::make_unique<TOPObjectInfos>(this);
}

TOPClass::~TOPClass() = default;

// Compares addresses along the parent chain, starting with the class itself, so a class inherits
// from itself. TOPObjListUni reaches TOPObjList in the second step; the other way round the chain
// ends at null and gives false.
bool TOPClass::InheritsFrom(const TOPClass& other) const {
  for (const TOPClass* c = this; c; c = c->parent_)
    if (c == &other) return true;
  return false;
}

// Only a literal nullptr selects this overload; the caller then owns an object without a parent. A
// null TOPObjectBase pointer goes to the overload below and throws.
TOPPtr<TOPObjectBase> TOPClass::Create(std::nullptr_t, TOPContext* context) const {
  if (!factory_) throw EOPError(QStringLiteral("Cannot create an object of the abstract class %1.").arg(name_));
  return TOPPtr<TOPObjectBase>(factory_(context));
}

TOPObjectBase* TOPClass::Create(TOPObjectBase* parent, TOPContext* context) const {
  if (!parent)
    throw EOPInvalidParent(QStringLiteral("Cannot create an object of class %1 under no parent.").arg(name_));
  TOPPtr<TOPObjectBase> obj = Create(nullptr, context);
  obj->SetParent(parent);  // a failure frees the new object
  // Ownership is given up only once SetParent() has succeeded; the caller gets a plain pointer.
  return obj.release();
}

// Each class reference is a local static, built on first use. A derived class calls its parent's
// ClassType() as an argument, so the parent exists first, whatever the order of the calls. This
// one is the root, with depth 0.
const TOPClass& TOPObjectBase::ClassType() {
  static const TOPClass cls(u"TOPObjectBase", nullptr, nullptr, false, {}, {});
  return cls;
}
const TOPClass& TOPObject::ClassType() {
  // The null factory makes the class abstract: Create() throws for it. `true` gives it its
  // TOPObjectInfos.
  static const TOPClass cls(u"TOPObject", &TOPObjectBase::ClassType(), nullptr, true, {}, {});
  return cls;
}
const TOPClass& TOPObjHier::ClassType() {
  static const TOPClass cls(u"TOPObjHier", &TOPObject::ClassType(), nullptr, true, {}, {});
  return cls;
}
const TOPClass& TOPObjList::ClassType() {
  // The lambda captures nothing, so it converts to a plain function pointer.
  static const TOPClass cls(u"TOPObjList", &TOPObjectBase::ClassType(),
                            [](TOPContext* c) -> TOPObjectBase* { return new TOPObjList(c); }, false, {}, {});
  return cls;
}
const TOPClass& TOPObjListUni::ClassType() {
  static const TOPClass cls(u"TOPObjListUni", &TOPObjList::ClassType(),
                            [](TOPContext* c) -> TOPObjectBase* { return new TOPObjListUni(c); }, false, {}, {});
  return cls;
}
const TOPClass& TOPContextSection::ClassType() {
  static const TOPClass cls(u"TOPContextSection", &TOPObjectBase::ClassType(),
                            [](TOPContext* c) -> TOPObjectBase* { return new TOPContextSection(c); }, false, {}, {});
  return cls;
}
const TOPClass& TOPContext::ClassType() {
  // Without a factory, Create() cannot make a context.
  static const TOPClass cls(u"TOPContext", &TOPObjectBase::ClassType(), nullptr, false, {}, {});
  return cls;
}
const TOPClass& TOPContextNull::ClassType() {
  static const TOPClass cls(u"TOPContextNull", &TOPContext::ClassType(), nullptr, false, {}, {});
  return cls;
}
