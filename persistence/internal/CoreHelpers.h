// Helpers shared by the persistence core's files (persistence/internal/*.cpp and OP.Core.cpp): field
// kinds of the slot array, a field looked up across classes, a scoped object flag.
#pragma once

#include <cstdint>

#include "persistence/OP.Core.h"
#include "persistence/OP.Fields.h"

namespace persistence::internal {

void FreeSlot(TOPFieldDataType type, uint64_t& slot);

// Internal flag bit of TOPObjectBase: the slot block lives in the object's allocation.
constexpr int kSlotsInline = 15;

inline bool IsNumeric(TOPFieldDataType t) {
  switch (t) {
    case fdtSmallInt:
    case fdtInteger:
    case fdtInt64:
    case fdtFloat:
    case fdtCurrency:
    case fdtDateTime:
    case fdtDate:
    case fdtTime:
    case fdtBool:
      return true;
    default:
      return false;
  }
}

inline bool IsSmallSlot(TOPFieldDataType t) { return t == fdtInteger || t == fdtSmallInt || t == fdtBool; }

inline bool OwnsHeap(TOPFieldDataType t) {
  return t == fdtString || t == fdtAnsiString || t == fdtBlob || t == fdtMemo || t == fdtAnsiMemo || t == fdtBin;
}

// The field of `obj` that `info` describes; looked up by name when `obj` is of another class.
inline TOPField FieldOf(TOPObject* obj, const TOPFieldInfo* info) {
  if (&obj->ObjectInfos() == info->Infos()) return TOPField(obj, info->Index());
  return obj->GetFieldByName(info->Name());
}

// Sets a flag for the lifetime of the scope and restores its former state.
class ObjectFlagScope {
 public:
  ObjectFlagScope(TOPObjectBase* obj, int flag, bool value) : obj_(obj), flag_(flag), old_(obj->GetIsFlagSet(flag)) {
    obj_->SetIsFlagSet(flag_, value);
  }
  ~ObjectFlagScope() { obj_->SetIsFlagSet(flag_, old_); }
  ObjectFlagScope(const ObjectFlagScope&) = delete;
  ObjectFlagScope& operator=(const ObjectFlagScope&) = delete;

 private:
  TOPObjectBase* obj_;
  int flag_;
  bool old_;
};

}  // namespace persistence::internal
