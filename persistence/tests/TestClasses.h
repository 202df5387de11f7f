// Small persistent classes the persistence tests share.
#pragma once

#include "persistence/OP.Core.h"
#include "persistence/OP.Fields.h"

// A record with one field of every scalar type.
class TTestRecord : public TOPObject {
  OP_CLASS(TTestRecord, TOPObject, OPTableInfo(u"TestRecords"), OPIndexInfo(u"", {}),
           OPIndexInfo(u"ByName", {ikMainSort}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoLoadGroup(3), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPStringField, FName, OPFieldInfoSize(10), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPStringField, FNote)  // no size: unlimited
  OP_FIELD(TOPAnsiStringField, FCode, OPFieldInfoSize(4))
  OP_FIELD(TOPIntegerField, FCount, OPFieldInfoSize(99), OPFieldInfoLoadGroup(2))
  OP_FIELD(TOPSmallIntField, FKind)
  OP_FIELD(TOPBooleanField, FDone)
  OP_FIELD(TOPFloatField, FQty)
  OP_FIELD(TOPCurrencyField, FPrice)
  OP_FIELD(TOPDateTimeField, FStamp)
  OP_FIELD(TOPDateField, FDay)
  OP_FIELD(TOPCurrencyField, FTotal, OPFieldInfoDataKind(fdkCalculated), OPFieldInfoLoadGroup(5))
  OP_FIELD(TOPBlobField, FData)
  OP_FIELD(TOPStringField, FGuid36, OPFieldInfoSize(36))
  OP_FIELD(TOPIntegerField, FEcho, OPFieldInfoDataKind(fdkPermeable))

 public:
  int calc_calls = 0;
  int write_calls = 0;
  void CalcFieldData(TOPField& field) override {
    if (field == FTotal()) {
      ++calc_calls;
      field.SetAsCurrency(Currency::FromDouble(FQty().AsFloat()) * FPrice().AsCurrency());
    } else if (field == FEcho()) {
      field.SetAsInteger(FCount().AsInteger());
    }
  }
  void WritePermeableField(TOPField& field) override {
    ++write_calls;
    if (field == FEcho()) FCount().SetAsInteger(field.AsInteger());
  }
};

// A derived record: its own fields come before those of TTestRecord.
class TTestRecordEx : public TTestRecord {
  OP_CLASS(TTestRecordEx, TTestRecord)
  OP_FIELD(TOPStringField, FExtra, OPFieldInfoName(u"ExtraText"), OPFieldInfoSize(20))
};

// A tree item with ID, parent reference and an integer sort value.
class TTestNode : public TOPObjHier {
  OP_CLASS(TTestNode, TOPObjHier, OPIndexInfo(u"", {}), OPIndexInfo(u"BySort", {ikMainSort}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FParentID, OPFieldInfoDataKind(fdkParent))
  OP_FIELD(TOPIntegerField, FSortID, OPFieldInfoDataKind(fdkSortID), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPStringField, FName, OPFieldInfoSize(40))
  OP_FIELD(TOPIntegerField, FNo)
  OP_FIELD(TOPStringField, FUUID, OPFieldInfoSize(38))
};

// A tree item whose sort value is a small integer.
class TTestSmallNode : public TOPObjHier {
  OP_CLASS(TTestSmallNode, TOPObjHier, OPIndexInfo(u"", {}), OPIndexInfo(u"BySort", {ikMainSort}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPSmallIntField, FSortID, OPFieldInfoDataKind(fdkSortID), OPFieldInfoIndex(1, 0))
};

// A list of tree nodes.
class TTestNodeList : public TOPObjList {
  OP_CLASS(TTestNodeList, TOPObjList, OPListOf(&TTestNode::ClassType))
};

// A class without a sort field and without indexes.
class TTestPlain : public TOPObject {
  OP_CLASS(TTestPlain, TOPObject)
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID))
  OP_FIELD(TOPStringField, FName)
};

// String ID fields of the three GUID text lengths.
class TTestGuidRec : public TOPObject {
  OP_CLASS(TTestGuidRec, TOPObject)
  OP_FIELD(TOPStringField, FG32, OPFieldInfoDataKind(fdkID), OPFieldInfoSize(32))
  OP_FIELD(TOPStringField, FG36, OPFieldInfoDataKind(fdkID), OPFieldInfoSize(36))
  OP_FIELD(TOPStringField, FG38, OPFieldInfoDataKind(fdkID), OPFieldInfoSize(38))
};

// A string ID field no GUID form fits.
class TTestBadIdRec : public TOPObject {
  OP_CLASS(TTestBadIdRec, TOPObject)
  OP_FIELD(TOPStringField, FKey, OPFieldInfoDataKind(fdkID), OPFieldInfoSize(40))
};

// A tree item whose sort value is an amount.
class TTestCurrNode : public TOPObjHier {
  OP_CLASS(TTestCurrNode, TOPObjHier, OPIndexInfo(u"", {}), OPIndexInfo(u"BySort", {ikMainSort}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPCurrencyField, FSortID, OPFieldInfoDataKind(fdkSortID), OPFieldInfoIndex(1, 0))
};

class TTestPlainList : public TOPObjList {
  OP_CLASS(TTestPlainList, TOPObjList, OPListOf(&TTestPlain::ClassType))
};

class TTestSmallList : public TOPObjList {
  OP_CLASS(TTestSmallList, TOPObjList, OPListOf(&TTestSmallNode::ClassType))
};

// An object that owns a sub-list of plain records, reached through GetLoadedSubList.
class TTestOwner : public TOPObject {
  OP_CLASS(TTestOwner, TOPObject)
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID))

 public:
  TTestPlainList* Items() { return GetLoadedSubList(FItems); }
  bool EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) override {
    if (index != 0) return false;
    child = must_allocate ? Items() : FItems;
    return true;
  }
  bool EnumSubNames(int index, QString& name) override {
    name = index == 0 ? QStringLiteral("Items") : QString();
    return index == 0;
  }
  void ItemRemoved(TOPObjectBase* child) override {
    if (child == FItems) FItems = nullptr;
    TOPObject::ItemRemoved(child);
  }
  TTestPlainList* FItems = nullptr;
};
