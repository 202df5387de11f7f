// Sort values of siblings and moving objects between and within lists and trees.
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

using persistence::internal::ObjectFlagScope;

// ---------------------------------------------------------------------------------------------
// Sort values and moves

int64_t SortIDStep(TOPFieldDataType type) {
  // The step is the gap left when appending, and it limits how often objects fit into one spot.
  // Inserting again and again right after the same neighbour shrinks a gap of 100 to 50, 25, 12,
  // 6, 3 and 1; the next attempt needs a resort.
  switch (type) {
    case fdtSmallInt:
      return 100;
    case fdtInteger:
      return 1000;
    case fdtInt64:
    case fdtFloat:
    case fdtCurrency:
      return 1000000;
    default:
      return 0;
  }
}

TOPField TOPObject::SortField() {
  const int i = FInfos->SortFieldIndex();
  return i >= 0 ? TOPField(this, i) : TOPField();
}

// Gives obj a sort value that places it between prev and next: midway with both, one step beyond
// with one, the step itself with neither. Integers 1000 and 2000 give 1500. On nsrResort the field
// is left untouched and the siblings need renumbering first.
TOPNextSortIDResult NextSortID(TOPObject* obj, TOPObject* prev, TOPObject* next) {
  if (!obj) return nsrNoSortField;
  TOPField f = obj->SortField();
  if (!f) return nsrNoSortField;
  // A neighbour of another class counts as absent, since its sort field may have another type or
  // scale.
  if (prev && &prev->ClassInfo() != &obj->ClassInfo()) prev = nullptr;
  if (next && &next->ClassInfo() != &obj->ClassInfo()) next = nullptr;
  const TOPFieldDataType t = f.DataType();
  const int64_t step = SortIDStep(t);
  switch (t) {
    case fdtSmallInt:
    case fdtInteger:
    case fdtInt64: {
      int64_t v = 0;
      if (prev && next) {
        const int64_t p = prev->SortField().AsLargeInt(), n = next->SortField().AsLargeInt();
        const int64_t d = static_cast<int64_t>((static_cast<__int128>(n) - p) / 2);  // n - p may pass 2^63
        // Neighbours 1000 and 1001 give half a gap of 0; equal or descending neighbours end here
        // too.
        if (d < 1) return nsrResort;
        v = p + d;
      } else if (prev) {
        if (__builtin_add_overflow(prev->SortField().AsLargeInt(), step, &v)) return nsrResort;
      } else if (next) {
        if (__builtin_sub_overflow(next->SortField().AsLargeInt(), step, &v)) return nsrResort;
      } else {
        v = step;
      }
      // The value was computed in 64 bits, so narrower fields need their own range check: after
      // 32700 a small integer has no room for another 100.
      if (t == fdtSmallInt && (v < -32768 || v > 32767)) return nsrResort;
      if (t == fdtInteger && (v < INT32_MIN || v > INT32_MAX)) return nsrResort;
      f.SetAsLargeInt(v);
      return nsrOk;
    }
    case fdtFloat: {
      double v = 0;
      if (prev && next) {
        const double p = prev->SortField().AsFloat();
        const double d = (next->SortField().AsFloat() - p) / 2;
        if (d < 1e-12) return nsrResort;
        v = p + d;
      } else if (prev) {
        v = prev->SortField().AsFloat() + static_cast<double>(step);
      } else if (next) {
        v = next->SortField().AsFloat() - static_cast<double>(step);
      } else {
        v = static_cast<double>(step);
      }
      f.SetAsFloat(v);
      return nsrOk;
    }
    case fdtCurrency: {
      const int64_t s = step * Currency::kScale;
      int64_t v = 0;
      if (prev && next) {
        const int64_t p = prev->SortField().AsCurrency().Raw();
        const __int128 diff = static_cast<__int128>(next->SortField().AsCurrency().Raw()) - p;
        // The half step rounded up, but the new value must lie strictly between its neighbours:
        // neighbours one ten-thousandth apart leave no room.
        if (diff < 2) return nsrResort;
        // A raw gap of 3 adds 2, one short of the next value; a gap of 2 adds 1.
        v = p + static_cast<int64_t>((diff + 1) / 2);
      } else if (prev) {
        if (__builtin_add_overflow(prev->SortField().AsCurrency().Raw(), s, &v)) return nsrResort;
      } else if (next) {
        if (__builtin_sub_overflow(next->SortField().AsCurrency().Raw(), s, &v)) return nsrResort;
      } else {
        v = s;
      }
      f.SetAsCurrency(Currency::FromRaw(v));
      return nsrOk;
    }
    default:
      return nsrNoSortField;
  }
}

bool TOPObject::MoveDirect(TOPObject* next_sibling, TOPObjectBase* parent) {
  // The sibling decides the parent. The argument counts only without a sibling, and the object
  // then goes to the end.
  if (next_sibling) parent = next_sibling->Parent();
  if (!parent) return false;
  const bool allowed = parent->AsList() || (parent->AsHier() && AsHier());
  if (!allowed) return false;
  SetParent(parent);
  TOPObject** head = nullptr;
  TOPObject** tail = nullptr;
  if (!parent->ChainRefs(head, tail)) return true;
  // Passing the object itself as next_sibling meets neither branch and leaves the order alone.
  if (next_sibling && next_sibling != this) {
    if (FNextSibling != next_sibling) {
      parent->ChainUnlink(*head, *tail, this);
      parent->ChainInsertBefore(*head, *tail, this, next_sibling);
    }
  } else if (!next_sibling && FNextSibling) {
    parent->ChainUnlink(*head, *tail, this);
    parent->ChainAppend(*head, *tail, this);
  }
  return true;
}

TOPNextSortIDResult TOPObject::Move(TOPObject* next_sibling, TOPObjectBase* parent, bool db_operations) {
  if (db_operations) Post();
  TOPObject* new_prev = nullptr;
  if (next_sibling) {
    // The object can't be its own predecessor: in A, X, B, moving X before B must take A as the
    // previous neighbour.
    new_prev = next_sibling->FPrevSibling == this ? FPrevSibling : next_sibling->FPrevSibling;
    parent = next_sibling->Parent();
  } else if (parent) {
    new_prev = parent->LastChild();
    if (new_prev == this) new_prev = FPrevSibling;
  } else {
    return nsrNoSortField;
  }
  if (db_operations) Edit();
  const TOPNextSortIDResult r = NextSortID(this, new_prev, next_sibling);
  // Objects without a sort field are relinked as well, and the result for them is nsrOk too.
  if (r == nsrOk || r == nsrNoSortField) {
    MoveDirect(next_sibling, parent);
    InitReference(true);
    if (db_operations && Parent()) {
      ObjectFlagScope no_sort(Parent(), fPreventSort, true);
      Post();
    }
    return nsrOk;
  }
  if (db_operations) Cancel();
  return nsrResort;
}

TOPNextSortIDResult TOPObject::Move(int move_by, bool resort, bool db_operations) {
  if (!Parent() || !SortField()) return nsrNoSortField;
  if (move_by == 0) return nsrOk;
  TOPNextSortIDResult r = nsrOk;
  // Post runs before MoveDirect in both directions, so when it throws, the edit is cancelled and
  // this method has not yet touched the sibling order.
  auto post_guarded = [this, db_operations] {
    if (!db_operations) return;
    try {
      ObjectFlagScope no_sort(Parent(), fPreventSort, true);
      Post();
    } catch (...) {
      Cancel();
      throw;
    }
  };
  if (move_by < 0) {
    if (!FPrevSibling) return nsrOk;
    TOPObject* target = FPrevSibling;
    // Counting starts at 1 because target is already one step away. The walk stops at the first
    // sibling, so -5 with two predecessors moves the object to the front.
    for (int i = 1; i < -move_by && target->FPrevSibling; ++i) target = target->FPrevSibling;
    if (db_operations) Edit();
    r = NextSortID(this, target->FPrevSibling, target);
    if (r == nsrOk) {
      post_guarded();
      MoveDirect(target, nullptr);
    } else if (db_operations) {
      Cancel();
    }
  } else {
    if (!FNextSibling) return nsrOk;
    TOPObject* target = FNextSibling;
    for (int i = 1; i < move_by && target->FNextSibling; ++i) target = target->FNextSibling;
    if (db_operations) Edit();
    r = NextSortID(this, target, target->FNextSibling);
    if (r == nsrOk) {
      post_guarded();
      // In A, B, C, D, moving A by 2 makes C the target and puts A before D. Moving by 3 makes D
      // the target, nothing follows it, and A is appended.
      TOPObject* after = target->FNextSibling;
      if (after)
        MoveDirect(after, nullptr);
      else
        MoveDirect(nullptr, target->Parent());
    } else if (db_operations) {
      Cancel();
    }
  }
  if (r == nsrResort && resort) {
    // The retry passes false for resort, so a second failure is returned instead of recursing
    // again. Without database operations this object is exempt from the Edit and Post of the
    // resort.
    if (Parent()->ReSortSortID(db_operations ? nullptr : this) == nsrOk) return Move(move_by, false, db_operations);
  }
  return r;
}

bool TOPObject::IsSortChanged() {
  if (!IsModified()) return false;
  // A list with its own sort order is judged by its sort fields alone; the main sort index is not
  // consulted then.
  if (TOPObjList* list = Parent() ? Parent()->AsList() : nullptr; list && list->IsDifferentSort()) {
    for (const QString& name : list->SortFields().split(u';', Qt::SkipEmptyParts)) {
      TOPField f = GetFieldByName(name);
      if (f && f.IsModified()) return true;
    }
    return false;
  }
  if (const TOPIndexInfo* main = FInfos->IndexInfos().MainSortIndex()) {
    for (const TOPIndexField& ixf : main->Fields()) {
      if (ixf.Field() && TOPField(this, ixf.Field()->Index()).IsModified()) return true;
    }
  }
  return false;
}

TOPNextSortIDResult TOPObjectBase::ReSortSortID(TOPObject* item_except) {
  TOPObject* first = GetFirstChild();
  if (!first || !first->SortField()) return nsrNoSortField;
  // The siblings are copied first, so the walk does not depend on links that Edit or Post might
  // change.
  std::vector<TOPObject*> items;
  for (TOPObject* c = first; c; c = c->FNextSibling) items.push_back(c);
  TOPProvider* prov = GetProvider();
  if (prov) prov->TransactionStart();
  const bool prevent = GetIsFlagSet(fPreventSort);
  TOPObject* prev = nullptr;
  for (TOPObject* c : items) {
    if (c != item_except) c->Edit();
    // With no next, each object lands one step after its predecessor: integers become 1000, 2000,
    // 3000. item_except is renumbered too, but its value is not posted here.
    NextSortID(c, prev, nullptr);
    if (c != item_except) {
      // The flag is raised around each Post while the siblings are only partly renumbered. Its
      // former state comes back even after an exception, and the single Sort at the end orders the
      // result.
      SetIsFlagSet(fPreventSort, true);
      try {
        c->Post();
      } catch (...) {
        SetIsFlagSet(fPreventSort, prevent);
        throw;
      }
      SetIsFlagSet(fPreventSort, prevent);
    }
    prev = c;
  }
  if (prov) prov->TransactionCommit();
  Sort();
  return nsrOk;
}
