// Persistent classes of the BQ unit: named values of an item (TBQItemValue) and the change notes of a
// priced BQ (TBQBiddNotify). Under this program's storage back end neither holds anything: their
// class functions answer false or nothing.
#pragma once

#include <cstdint>
#include <vector>

#include <QString>

#include "persistence/OP.Core.h"
#include "persistence/OP.Fields.h"
#include "persistence/OP.Tmp.h"

class TBQItemValue;
class TBQItemValueList;
class TBQBiddNotify;
class TBQBiddNotifyList;

using TBQItemValueBase = TOPObjectTemplate<TBQItemValue, TBQItemValueList>;
// TODO(issue 25): the owner becomes TBQItem, whose sub-list this is.
using TBQItemValueListBase = TOPObjListTemplatePar<TBQItemValue, TOPObject>;
using TBQBiddNotifyBase = TOPObjectTemplate<TBQBiddNotify, TBQBiddNotifyList>;

class TBQItemValue : public TBQItemValueBase {
  OP_CLASS(TBQItemValue, TBQItemValueBase, OPIndexInfo(u"", {ikUnique}), OPIndexInfo(u"IndItemID", {ikUnique}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FItemID, OPFieldInfoDataKind(fdkParent), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPStringField, FName, OPFieldInfoSize(60), OPFieldInfoIndex(1, 1))
  OP_FIELD(TOPStringField, FValue_, OPFieldInfoSize(40))
  OP_FIELD(TOPBooleanField, FValueOverflow)
  OP_FIELD(TOPMemoField, FValueLong, OPFieldInfoLoadGroup(1))

 public:
  // The whole value, however long.
  [[nodiscard]] QString Value() const;
  void SetValue(const QString& value);
  // The stored value of that item and name, or with `force_new` a new unsaved one; detached, the
  // caller owns it. Nothing when not found and not forced.
  [[nodiscard]] static TOPPtr<TBQItemValue> FindItem(TOPContext* context, const QString& name, bool force_new,
                                                     int64_t item_id);
};

class TBQItemValueList : public TBQItemValueListBase {
  OP_CLASS(TBQItemValueList, TBQItemValueListBase)

 public:
  using TOPObjList::Load;
  // Loads the values of that item and name; whether any came.
  bool Load(const QString& name, int64_t item_id);
};

class TBQBiddNotify : public TBQBiddNotifyBase {
  OP_CLASS(TBQBiddNotify, TBQBiddNotifyBase, OPIndexInfo(u"", {ikUnique}), OPIndexInfo(u"IndProjectIDBQID"))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FProjectID, OPFieldInfoDataKind(fdkGlobal), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPLargeIntField, FBQID, OPFieldInfoIndex(1, 1))
  OP_FIELD(TOPIntegerField, FChanges)
  OP_FIELD(TOPDateTimeField, FChanged)
  OP_FIELD(TOPStringField, FChanger, OPFieldInfoSize(20))
};

class TBQBiddNotifyList : public TOPObjListTemplate<TBQBiddNotify> {
  OP_CLASS(TBQBiddNotifyList, TOPObjListTemplate<TBQBiddNotify>)

 public:
  enum TPosChangeKind : uint8_t {
    pckInsertLV,
    pckPosMove,
    pckDeletePos,
    pckChangePosKind,
    pckChangePosPriceKind,
    pckChangePosQuantity,
    pckChangePosNo
  };
  using TPosChangeKinds = TOPSet<TPosChangeKind>;
  struct TPosChangeRec {
    TPosChangeKinds Changes;
    int64_t BQID = 0;
  };

  // Whether the storage holds a bidder of that BQ; false without storage.
  [[nodiscard]] static bool IsBidded(TOPContext* context, int64_t bq_id, int64_t project_id);
  // Whether the storage holds a change note of that project and BQ.
  [[nodiscard]] static bool IsChanged(TOPContext* context, int64_t bq_id, int64_t project_id);
  // Adds the changes of every record whose BQ has a bidder to the BQ's note (made when missing).
  static void Notify(TOPContext* context, const std::vector<TPosChangeRec>& changes, int64_t project_id);
  static void RemoveChanges(TOPContext* context, int64_t bq_id, int64_t project_id);
};
