// Quantity lines of a calculation view as data: each line carries a formula, a result and a kind;
// the normal lines add up to the view's quantity. On a markup item of the listed kind the lines
// name the positions it charges on (the position's ID as the variable name) and the quantity it
// takes from each. The formula is held as a short field plus a memo and offered whole as the
// permeable field Formula.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "foundation/Utils.ZVBtypes.h"
#include "model/RUZU.DB.Types.Quantity.h"
#include "persistence/OP.Core.h"
#include "persistence/OP.Fields.h"
#include "persistence/OP.Tmp.h"
#include "persistence/RUZU.DB.Types.h"

class TBQQuantityLine;
class TBQQuantityLineList;

using TBQQuantityLineBase = TOPObjectTemplate<TBQQuantityLine, TBQQuantityLineList>;
// TODO(Model: BQ item tree, item kinds and BQ options): the owner becomes TBQCalcData.
using TBQQuantityLineListBase = TOPObjListTemplatePar<TBQQuantityLine, TOPObject>;

class TBQQuantityLine : public TBQQuantityLineBase {
  OP_CLASS(TBQQuantityLine, TBQQuantityLineBase, OPIndexInfo(u"IndID", {ikUnique}), OPIndexInfo(u"IndParentIDCalcKind"),
           OPIndexInfo(u"IndSortID", {ikMainSort, ikCalculated}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FParentID, OPFieldInfoDataKind(fdkParent), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPSmallIntField, FCalcKind, OPFieldInfoIndex(1, 1))
  OP_FIELD(TOPIntegerField, FSortID, OPFieldInfoDataKind(fdkSortID), OPFieldInfoIndex(2, 0))
  OP_FIELD(TOPStringField, FCap, OPFieldInfoSize(70))
  OP_FIELD(TOPStringField, FVarName, OPFieldInfoSize(20))
  OP_FIELD(TOPStringField, FFormulaShort, OPFieldInfoSize(80))
  OP_FIELD(TOPBooleanField, FFormulaOver)
  OP_FIELD(TOPMemoField, FFormulaLong, OPFieldInfoLoadGroup(1))
  // Declared without a size: text written here is split over the two fields, never cut.
  OP_FIELD(TOPStringField, FFormula, OPFieldInfoDataKind(fdkPermeable))
  OP_FIELD(TOPFloatField, FValue_)
  OP_FIELD(TOPSmallIntField, FKind)
  OP_FIELD(TOPIntegerField, FBillLink)
  OP_FIELD(TOPFloatField, FFactor)
  OP_FIELD(TOPLargeIntField, FLinkID, OPFieldInfoDataKind(fdkReference), OPFieldInfoLoadGroup(255))
  OP_FIELD(TOPStringField, FIfcGUID, OPFieldInfoSize(22))

 public:
  enum TCalcOpt : uint8_t { coPreview, coRecalc, coReadOnly, coCheck };
  using TCalcOpts = TOPSet<TCalcOpt>;

  // A stored number outside 0 to 7 (or null) reads as qlkUnknown; writing qlkUnknown stores null.
  [[nodiscard]] TQuantityLineKind Kind() const;
  void SetKind(TQuantityLineKind kind);
  // The whole formula, however long (FormulaShort and, when it overflows, FormulaLong).
  [[nodiscard]] QString Formula() const;
  void SetFormula(const QString& formula);
  // The variable name as the ID of a marked-up position; empty when it is no 64-bit integer.
  [[nodiscard]] std::optional<int64_t> MarkupLinkID() const;

  void CalcFieldData(TOPField& field) override;
  void WritePermeableField(TOPField& field) override;
  void InitNew() override;
};

class TBQQuantityLineList : public TBQQuantityLineListBase {
  OP_CLASS(TBQQuantityLineList, TBQQuantityLineListBase)

 public:
  // One position that a listed markup item names, with the quantity it takes (null: all of it).
  struct TMarkupRec {
    int64_t ID = 0;
    TDouble Quantity;
    bool Found = false;  // set by the markup enumeration
  };

  // Appends a line with these values (bill link when valid, value, factor and link when not null,
  // the model identifier when given) and posts it. Owned by the list.
  TBQQuantityLine* AddLine_(const QString& cap, const QString& var_name, const QString* ifc_guid, TInt64 link_id,
                            TDouble value, TDouble factor, TBillRec bill, TQuantityLineKind kind,
                            const QString& formula);
  // Appends a copy of caption, variable name, formula, kind, bill link and factor of `line`, posted.
  TBQQuantityLine* AddLine_(TBQQuantityLine& line);
  // A normal line naming the position `id` with that formula and value, posted.
  TBQQuantityLine* AddMarkupLine(const QString& id, const QString& formula, TDouble value);
  // The positions named by the lines of a listed markup item, in line order (lines whose variable
  // name is a 64-bit integer); empty for every other item.
  [[nodiscard]] std::vector<TMarkupRec> MarkupIDs();
  // False when the list has no lines. Else `sum` adds the rounded values of the normal lines that
  // have one, and `is_null` tells that none had.
  bool GetSum(double& sum, bool& is_null);
};
