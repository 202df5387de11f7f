// The object store: a sorted, observed collection of objects from several parents.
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

// ---------------------------------------------------------------------------------------------
// Object store

TOPObjStore::TOPObjStore(TOPObjectBase* parent, std::shared_ptr<TOPObjSortComparer> comparer)
    : FComparer(std::move(comparer)) {
  // Each stored object is linked to FLink, so its destruction arrives here and its pointer leaves
  // FItems before it can dangle. Other notifications change nothing.
  FLink.OnNotify = [this](TOPLink*, TOPObjectBase* obj, TOPLinkNotify kind, void*) {
    if (kind != Destroy) return;
    FItems.erase(std::remove(FItems.begin(), FItems.end(), obj), FItems.end());
  };
  if (parent) AddChilds(parent);
}

TOPObjStore::~TOPObjStore() {
  // OnDestroy runs while FItems and the links are still intact, so its handler can still read the
  // store.
  if (OnDestroy) OnDestroy(this);
  FLink.RemoveAllLinks();
}

void TOPObjStore::AddChilds(TOPObjectBase* obj) {
  TOPObject* first = obj->GetFirstChild();
  if (!first) return;
  FItems.reserve(FItems.size() + obj->Count());
  for (TOPObject* c = first; c; c = c->NextSibling()) Add(c);
}

void TOPObjStore::Add(TOPObject* obj) {
  FItems.push_back(obj);
  obj->AddLink(&FLink);
}

// Add makes no check for duplicates, so an object added twice is listed twice; one Remove takes
// out both entries.
void TOPObjStore::Remove(TOPObject* obj) {
  FItems.erase(std::remove(FItems.begin(), FItems.end(), obj), FItems.end());
  obj->RemoveLink(&FLink);
}

void TOPObjStore::Clear() {
  FLink.RemoveAllLinks();
  FItems.clear();
}

int TOPObjStore::IndexOf(const TOPObject* obj) const {
  const auto it = std::find(FItems.begin(), FItems.end(), obj);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

// Without a comparer the order of insertion stays. The stable sort keeps objects that compare
// equal in their former order.
void TOPObjStore::Sort() {
  if (!FComparer) return;
  std::stable_sort(FItems.begin(), FItems.end(),
                   [this](TOPObject* a, TOPObject* b) { return FComparer->Compare(a, b) < 0; });
}

const TOPClass* TOPObjStore::OPClass() const { return FItems.empty() ? FOPClass : &FItems.front()->ClassInfo(); }

TOPObject* TOPObjStore::Locate(const QString& fields, const QVariant& values, TOPLocateOptions options,
                               TOPObject* start_from) const {
  if (FItems.empty()) return nullptr;
  const TOPFieldsLocateComparer cmp(FItems.front()->ClassInfo(), fields, values, options);
  // The search includes start_from itself, so to find the next match pass the object after the
  // last hit. An object that is not in the store yields -1, which becomes 0 and searches from the
  // top.
  int start = start_from ? IndexOf(start_from) : 0;
  if (start < 0) start = 0;
  for (size_t i = static_cast<size_t>(start); i < FItems.size(); ++i)
    if (cmp.Match(FItems[i])) return FItems[i];
  return nullptr;
}
