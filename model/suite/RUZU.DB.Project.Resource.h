// The resource planner's data of a project: resources (the planner's rows), their dated items, the
// display styles the items name, and the holiday calendar of the resource list. This program stores
// and copies these records but never drives the planner.
//
// Threading: main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include <QString>

#include "model/suite/Utils.ZVBHolidays.h"
#include "persistence/OP.Core.h"
#include "persistence/OP.Fields.h"
#include "persistence/OP.Tmp.h"

class TProject;
class TResource;
class TResourceList;
class TResItem;
class TResItemList;
class TResStyle;
class TResStyleList;

using TResourceBase = TOPObjectTemplate<TResource, TResourceList>;
using TResItemBase = TOPObjectTemplate<TResItem, TResItemList>;
using TResItemListBase = TOPObjListTemplatePar<TResItem, TResource>;
using TResStyleBase = TOPObjectTemplate<TResStyle, TResStyleList>;
using TResStyleListBase = TOPObjListTemplatePar<TResStyle, TResourceList>;

class TResource : public TResourceBase {
  OP_CLASS(TResource, TResourceBase, OPIndexInfo(u"IndID", {ikUnique}),
           OPIndexInfo(u"IndProjectIDSortID", {ikMainSort}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FProjectID, OPFieldInfoDataKind(fdkGlobal), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPFloatField, FSortID, OPFieldInfoDataKind(fdkSortID), OPFieldInfoIndex(1, 1))
  OP_FIELD(TOPStringField, FNo, OPFieldInfoSize(20))
  OP_FIELD(TOPStringField, FCap, OPFieldInfoSize(70))
  OP_FIELD(TOPMemoField, FNotice, OPFieldInfoLoadGroup(2))
  OP_FIELD(TOPBlobField, FData, OPFieldInfoLoadGroup(3))
  OP_FIELD(TOPLargeIntField, FBQID, OPFieldInfoDataKind(fdkReference))
  OP_FIELD(TOPLargeIntField, FAddressID, OPFieldInfoDataKind(fdkReference))
  OP_FIELD(TOPStringField, FCreator, OPFieldInfoSize(20))
  OP_FIELD(TOPDateTimeField, FCreated)
  OP_FIELD(TOPStringField, FChanger, OPFieldInfoSize(20))
  OP_FIELD(TOPDateTimeField, FChanged)

 public:
  // The dated items of the resource, made and loaded on first use; owned by the resource.
  [[nodiscard]] TResItemList* Items();

  void ItemRemoved(TOPObjectBase* child) override;
  bool EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) override;
  void DoBeforePost() override;
  void InitNew() override;

 private:
  TResItemList* FItems = nullptr;  // owned as a sub-list
};

class TResItem : public TResItemBase {
  OP_CLASS(TResItem, TResItemBase, OPIndexInfo(u"IndID", {ikUnique}), OPIndexInfo(u"IndParentIDStart", {ikMainSort}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FParentID, OPFieldInfoDataKind(fdkParent), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPDateField, FStart, OPFieldInfoName(u"Start_"), OPFieldInfoIndex(1, 1))
  OP_FIELD(TOPIntegerField, FDuration)
  OP_FIELD(TOPStringField, FNo, OPFieldInfoSize(20))
  OP_FIELD(TOPStringField, FCap, OPFieldInfoSize(70))
  OP_FIELD(TOPMemoField, FNotice, OPFieldInfoLoadGroup(2))
  OP_FIELD(TOPBlobField, FData, OPFieldInfoLoadGroup(3))
  OP_FIELD(TOPLargeIntField, FBQID, OPFieldInfoDataKind(fdkReference))
  OP_FIELD(TOPLargeIntField, FAddressID, OPFieldInfoDataKind(fdkReference))
  OP_FIELD(TOPStringField, FStyle, OPFieldInfoSize(20))
  OP_FIELD(TOPStringField, FCreator, OPFieldInfoSize(20))
  OP_FIELD(TOPDateTimeField, FCreated)
  OP_FIELD(TOPStringField, FChanger, OPFieldInfoSize(20))
  OP_FIELD(TOPDateTimeField, FChanged)

 public:
  void DoBeforePost() override;
  void InitNew() override;
};

class TResItemList : public TResItemListBase {
  OP_CLASS(TResItemList, TResItemListBase)
};

class TResStyle : public TResStyleBase {
  OP_CLASS(TResStyle, TResStyleBase, OPIndexInfo(u"IndID", {ikUnique}), OPIndexInfo(u"IndProjectIDCap", {ikMainSort}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FProjectID, OPFieldInfoDataKind(fdkGlobal), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPStringField, FStyle, OPFieldInfoSize(20), OPFieldInfoIndex(1, 1))
  OP_FIELD(TOPStringField, FCap, OPFieldInfoSize(70))
  OP_FIELD(TOPIntegerField, FColor)
  OP_FIELD(TOPIntegerField, FFontColor)
  OP_FIELD(TOPIntegerField, FBrushStyle)
  OP_FIELD(TOPBlobField, FData, OPFieldInfoLoadGroup(2))
  OP_FIELD(TOPStringField, FCreator, OPFieldInfoSize(20))
  OP_FIELD(TOPDateTimeField, FCreated)
  OP_FIELD(TOPStringField, FChanger, OPFieldInfoSize(20))
  OP_FIELD(TOPDateTimeField, FChanged)

 public:
  // Whether another style of the same list has the name `style` (without regard to case); false for
  // a style outside a list.
  [[nodiscard]] bool StyleNameUsed(const QString& style) const;

  // A style without name is named after its trimmed caption, or after its ID when the caption is
  // empty or another style of the list has that name already.
  void DoBeforePost() override;
  void InitNew() override;
};

class TResStyleList : public TResStyleListBase {
  OP_CLASS(TResStyleList, TResStyleListBase)
};

class TResourceList : public TOPObjListTemplate<TResource> {
  OP_CLASS(TResourceList, TOPObjListTemplate<TResource>)

 public:
  ~TResourceList() override;

  // The display styles of the project, made and loaded on first use; owned by the list.
  [[nodiscard]] TResStyleList* Styles();
  // The calendar of the list, made on first use at the stored location ("HD.Location" of the
  // project, else the program option); owned by the list.
  [[nodiscard]] THolidays& Holidays();
  // Stores the calendar's location as the project value "HD.Location", or, without project ID, as
  // the program option.
  void SaveHolidayLocation();
  // The nearest project above the list; nullptr when there is none.
  [[nodiscard]] TProject* Project() const;
  // The project ID as decimal text, used when the list has no project above it.
  [[nodiscard]] const QString& ProjectID() const { return FProjectID; }
  void SetProjectID(const QString& id) { FProjectID = id; }

  // Replaces the resources and styles of project `project_id` by copies of those of project
  // `from_project_id` (with the items when `copy_items`), under an exclusive lock on the target
  // project and in one transaction. Nothing happens for equal IDs or a source that is not stored.
  // Raises EDBRecordLocked when another holder has the target locked; any failure rolls back.
  static void CopyFromProject(TOPContext* context, int64_t from_project_id, int64_t project_id, bool copy_items);

  void ItemRemoved(TOPObjectBase* child) override;
  bool EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) override;

 private:
  // The ID of Project, else ProjectID as a number; false when there is none.
  [[nodiscard]] bool ListProjectID(int64_t& id) const;

  TResStyleList* FStyles = nullptr;  // owned as a sub-list
  std::unique_ptr<THolidays> FHolidays;
  QString FProjectID;
};
