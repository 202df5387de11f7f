// The lists of the project's content section (TBQObj), each made on first use with the section as
// parent, and the seam between the BQ core and the suite's project data in model/suite/: the section
// holds the suite's contracts, resources and rooms, but the core knows them only through the
// functions declared here (defined in model/suite/SuiteLists.cpp), so no file of the core includes a
// header of the suite.
//
// Threading: main thread only.
#pragma once

#include <cassert>
#include <vector>

#include "model/internal/MainThread.h"

class TBQObj;
class TContractList;
class TOPClass;
class TOPObjList;
class TResourceList;
class TRoomList;

namespace model::internal {

// The list in `holder`, made (and loaded when `load`) with `owner` as parent on first use.
template <class L, class Owner>
L* MakeSectionList(Owner* owner, L*& holder, bool load) {
  assert(OnMainThread());
  if (!holder) {
    holder = L::Create(owner, owner->Context());
    if (load) holder->Load();
  }
  return holder;
}

// The suite's lists as untyped lists of the storage; nullptr for nullptr.
[[nodiscard]] TOPObjList* UntypedList(TContractList* list);
[[nodiscard]] TOPObjList* UntypedList(TResourceList* list);
[[nodiscard]] TOPObjList* UntypedList(TRoomList* list);

// The persistent classes of the suite's project data, each group in the order the storage registers
// them: a contract and its records; a resource and its records; a room and its records.
[[nodiscard]] std::vector<const TOPClass*> ContractClasses();
[[nodiscard]] std::vector<const TOPClass*> ResourceClasses();
[[nodiscard]] std::vector<const TOPClass*> RoomClasses();

}  // namespace model::internal
