// The suite's lists in the project's content section (TBQObj): contracts, resources and rooms, made
// on first use, and what the BQ core knows of them (model/internal/SectionLists.h).
#include <vector>

#include "model/RUZU.DB.Project.BQObj.h"
#include "model/RUZU.DB.Project.h"
#include "model/internal/SectionLists.h"
#include "model/suite/RUZU.DB.Project.Contract.h"
#include "model/suite/RUZU.DB.Project.Resource.h"
#include "model/suite/RUZU.DB.Project.Room.h"

using model::internal::MakeSectionList;

TContractList* TBQObj::Contracts() { return MakeSectionList(this, FContracts, true); }
TContractList* TBQObj::ContractsUnloaded() { return MakeSectionList(this, FContracts, false); }
TResourceList* TBQObj::Resources() { return MakeSectionList(this, FResources, true); }
TRoomList* TBQObj::Rooms() { return MakeSectionList(this, FRooms, true); }
TRoomList* TBQObj::RoomsUnloaded() { return MakeSectionList(this, FRooms, false); }

// Loads one contract by example: the ID, and where known the project, are set on a contract made
// just for this call, and the list is asked for records that match. It goes through
// ContractsUnloaded, whose flag to MakeSectionList differs from that of Contracts though both
// share the field FContracts.
TContract* TBQObj::ForceLoadContract(int64_t contract_id) {
  TContractList* list = ContractsUnloaded();
  TOPPtr<TContract> example(TContract::Create(nullptr, nullptr));
  example->FID().SetAsLargeInt(contract_id);
  // The null test comes before the ID is read. With no project, or one whose ID is still null, the
  // contract ID alone is the condition.
  if (TProject* project = Project(); project && !project->FID().IsNull())
    example->FProjectID().SetAsLargeInt(project->FID().AsLargeInt());
  list->LoadAdd(example.get(), foAnd);
  return list->FirstChild();
}

namespace model::internal {

// The conversion to the base pointer compiles only where the list classes are complete, which the
// includes above provide.
TOPObjList* UntypedList(TContractList* list) { return list; }
TOPObjList* UntypedList(TResourceList* list) { return list; }
TOPObjList* UntypedList(TRoomList* list) { return list; }

// The vector is built anew on each call and holds pointers to the class descriptors, not copies.
std::vector<const TOPClass*> ContractClasses() {
  return {&TContract::ClassType(),  &TWarranty::ClassType(),  &TAddendum::ClassType(), &TBill::ClassType(),
          &TDeduction::ClassType(), &TBillDeduc::ClassType(), &TStdDeduct::ClassType()};
}

std::vector<const TOPClass*> ResourceClasses() {
  return {&TResource::ClassType(), &TResItem::ClassType(), &TResStyle::ClassType()};
}

std::vector<const TOPClass*> RoomClasses() {
  return {&TRoom::ClassType(),         &TRoomStdVar::ClassType(), &TRoomVar::ClassType(),
          &TRoomPosGroup::ClassType(), &TRoomPos::ClassType(),    &TRoomMedia::ClassType()};
}

}  // namespace model::internal
