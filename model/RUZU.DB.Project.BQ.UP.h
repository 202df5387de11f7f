// Unit-price components: one small persistent entry per value of a TUPKind (the unit price, its
// limits, a markup base, the six components), kept per calculation view (TBQItemUPList) and per
// bid data (TBQBiddUPList). Readers take the first entry of a kind; SetUPs makes the stored entries
// of a set of kinds equal to an array, leaving one entry per kind.
#pragma once

#include <cstdint>
#include <vector>

#include "persistence/OP.Core.h"
#include "persistence/OP.Fields.h"
#include "persistence/OP.Tmp.h"
#include "persistence/RUZU.DB.Types.UP.h"

class TBQItemUP;
class TBQItemUPList;
class TBQBiddUP;
class TBQBiddUPList;
class TBQCalcData;

using TBQItemUPBase = TOPObjectTemplate<TBQItemUP, TBQItemUPList>;
using TBQItemUPListBase = TOPObjListTemplatePar<TBQItemUP, TBQCalcData>;
using TBQBiddUPBase = TOPObjectTemplate<TBQBiddUP, TBQBiddUPList>;
class TBQBiddData;
using TBQBiddUPListBase = TOPObjListTemplatePar<TBQBiddUP, TBQBiddData>;

class TBQItemUP : public TBQItemUPBase {
  OP_CLASS(TBQItemUP, TBQItemUPBase, OPIndexInfo(u"IndID", {ikUnique}), OPIndexInfo(u"IndParentIDCalcKind"))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FParentID, OPFieldInfoDataKind(fdkParent), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPSmallIntField, FCalcKind, OPFieldInfoIndex(1, 1))
  OP_FIELD(TOPSmallIntField, FUPKind)
  OP_FIELD(TOPCurrencyField, FUP)

 public:
  // A stored number outside 0 to 10 (or null) reads as ukUP.
  [[nodiscard]] TUPKind UPKind() const;
  void SetUPKind(TUPKind kind);

  void InitNew() override;
  bool GetFieldDecs(const TOPField& field, TOPDecs& decs) override;
};

class TBQItemUPList : public TBQItemUPListBase {
  OP_CLASS(TBQItemUPList, TBQItemUPListBase)

 public:
  // One element per kind of `mask` with a stored, non-null value, in ascending kind order: the
  // first entry of that kind, read rounded. Later entries of the kind are ignored.
  [[nodiscard]] std::vector<TUP> GetUPs(TUPKinds mask);
  // One element per kind 0 to 10 of `mask`, null where the first entry of the kind has no value.
  [[nodiscard]] std::vector<TUPn> GetUPns(TUPKinds mask);
  // Makes the stored entries of the kinds of `mask` equal to `ups`: the first entry of a kind takes
  // the value (or goes when `ups` holds none of the kind), further entries of it go, missing kinds
  // are appended; kinds outside the mask stay. False when the change failed: it is rolled back.
  bool SetUPs(TUPKinds mask, const std::vector<TUP>& ups);
  // SetUPs with the non-null elements; a null element of a mask kind removes that kind.
  bool SetUPNs(TUPKinds mask, const std::vector<TUPn>& ups);
  // The first entry of `kind`; nullptr when there is none. Owned by the list.
  [[nodiscard]] TBQItemUP* GetUP(TUPKind kind);

  int IntLoad() override;
  [[nodiscard]] IOPFilterPtr GetDefFilter() override;
};

class TBQBiddUP : public TBQBiddUPBase {
  OP_CLASS(TBQBiddUP, TBQBiddUPBase, OPIndexInfo(u"IndID", {ikUnique}), OPIndexInfo(u"IndParentID"))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FParentID, OPFieldInfoDataKind(fdkParent), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPSmallIntField, FUPKind)
  OP_FIELD(TOPCurrencyField, FUP)

 public:
  // A stored number outside 0 to 10 (or null) reads as ukUP.
  [[nodiscard]] TUPKind UPKind() const;
  void SetUPKind(TUPKind kind);

  void FieldChanged(TOPField* field) override;
  bool GetFieldDecs(const TOPField& field, TOPDecs& decs) override;
};

class TBQBiddUPList : public TBQBiddUPListBase {
  OP_CLASS(TBQBiddUPList, TBQBiddUPListBase)

 public:
  [[nodiscard]] std::vector<TUP> GetUPs(TUPKinds mask);
  [[nodiscard]] std::vector<TUPn> GetUPns(TUPKinds mask);
  // As TBQItemUPList::SetUPs; when an entry went, the owning bid data recalculates.
  bool SetUPs(TUPKinds mask, const std::vector<TUP>& ups);
  bool SetUPNs(TUPKinds mask, const std::vector<TUPn>& ups);
  // The first entry of `kind`; with `create` a missing one is appended (unmodified, not posted,
  // value null). nullptr when there is none and none was made. Owned by the list.
  TBQBiddUP* FindUP(TUPKind kind, bool create);
  [[nodiscard]] TBQBiddUP* GetUP(TUPKind kind) { return FindUP(kind, false); }
  // The first entry's value read rounded; null without entry or value.
  [[nodiscard]] TCurrency GetUPVal(TUPKind kind);

  int IntLoad() override;
  [[nodiscard]] IOPFilterPtr GetDefFilter() override;
};
