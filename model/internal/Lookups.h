// Small helpers of the lookup creators: example objects, temporary lists, the first object of a load
// handed to the caller, and the settings of the context services.
#pragma once

#include <cstdint>
#include <vector>

#include <QString>
#include <QStringList>

#include "persistence/OP.Core.h"
#include "persistence/RUZU.DB.Consts.h"

namespace model::internal {

// An example object of class C for a load: no parent, no context.
template <class C>
TOPPtr<C> Example() {
  return C::Create(nullptr, nullptr);
}

// A list of class L in `context`, owned by the caller.
template <class L>
TOPPtr<L> TemporaryList(TOPContext* context) {
  return L::Create(nullptr, context);
}

// The first object of `list` taken out of it (it keeps the list's context); nullptr for an empty list.
template <class T>
TOPPtr<T> DetachFirst(TOPObjList& list) {
  TOPObject* first = list.GetFirstChild();
  if (!first) return nullptr;
  TOPPtr<T> owned(static_cast<T*>(first));
  owned->Detach();
  return owned;
}

// The project kind stored in `field` (null is the first kind, pkNormal); a number outside 0..2 reads 0.
[[nodiscard]] uint8_t ProjectKindOf(const TOPField& field);
// Stores `kind`; the first kind is stored as null, which an example object (no context) keeps as a
// criterion, so that a filter made from it selects the records whose kind is null.
void SetProjectKind(TOPField field, uint8_t kind);

// IDs as the value of an "in" criterion: decimal numbers joined by ",".
[[nodiscard]] QString JoinIDs(const std::vector<int64_t>& ids);

// Lines of a multi-line setting of the context services: the non-empty lines in order; nothing
// without services. Writing joins the lines with CR LF; nothing happens without services.
[[nodiscard]] QStringList ReadLines(const TOPContext* context, TDBPropNameSpace name_space, const QString& name);
void WriteLines(const TOPContext* context, TDBPropNameSpace name_space, const QString& name, const QStringList& lines);

}  // namespace model::internal
