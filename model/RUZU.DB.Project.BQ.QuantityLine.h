// Quantity lines of a calculation view as data: each line carries a formula, a result and a kind;
// the normal lines add up to the view's quantity. On a markup item of the listed kind the lines
// name the positions it charges on (the position's ID as the variable name) and the quantity it
// takes from each. The formula is held as a short field plus a memo and offered whole as the
// permeable field Formula.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "foundation/Utils.ZVBtypes.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Types.Quantity.h"
#include "persistence/OP.Core.h"
#include "persistence/OP.Fields.h"
#include "persistence/OP.Tmp.h"
#include "persistence/RUZU.DB.Types.h"

class TBQCGRef;
class TBQQuantityLine;
class TBQQuantityLineList;
class TMathParser;
class TProject;
class TBQCalcData;

using TBQQuantityLineBase = TOPObjectTemplate<TBQQuantityLine, TBQQuantityLineList>;
using TBQQuantityLineListBase = TOPObjListTemplatePar<TBQQuantityLine, TBQCalcData>;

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
  enum TLineFactorKind : uint8_t { lfkBegin, lfkMiddle, lfkEnd };
  using TLineFactorKinds = TOPSet<TLineFactorKind>;
  enum TCalcState : uint8_t { csBeginExpression, csEndExpression };
  enum TQuantityEnumKind : uint8_t { qekAll, qekFormulaFromHere, qekCurrExpr };
  // Evaluates lines of one list (model/RUZU.DB.Project.BQ.QuantityCalc.h).
  class TQuantityCalculator;
  // Told before the parser reads an expression and after it parsed it.
  using TCalcStateEvent = std::function<void(TQuantityCalculator& calc, TCalcState state)>;
  // Answers false to stop an enumeration.
  using TEnumLineEvent = std::function<bool(TBQQuantityLine& line)>;

  ~TBQQuantityLine() override;

  // ---- Kinds by number and caption ----
  [[nodiscard]] static TQuantityLineKind KindFromInt(int64_t value) { return quantity_line_kinds::KindFromInt(value); }
  [[nodiscard]] static int KindToInt(TQuantityLineKind kind) { return kind; }
  [[nodiscard]] static TQuantityLineKind KindFromKindStr(const QString& text) {
    return quantity_line_kinds::KindFromKindStr(text);
  }
  [[nodiscard]] static QString KindStrFromKind(TQuantityLineKind kind) {
    return quantity_line_kinds::KindStrFromKind(kind);
  }
  [[nodiscard]] static QString KindStrFromKindShort(TQuantityLineKind kind) {
    return quantity_line_kinds::KindStrFromKindShort(kind);
  }
  [[nodiscard]] static QStringList KindStrs() { return quantity_line_kinds::KindStrs(); }
  // The long caption; setting reads long captions only (a prefix counts), else qlkNormal.
  [[nodiscard]] QString KindStr() const;
  void SetKindStr(const QString& text);

  // ---- Evaluation ----
  // Evaluates this line (coPreview, coCheck) or the whole list and sets the view's quantity (see
  // QuantityCalc.cpp). Nothing outside a list, while the list holds a bracket, or without project.
  // A formula error leaves the line null; with coCheck it raises (EParserParseError with Column).
  void Calc(TCalcOpts opts, const TCalcStateEvent& on_state = {});
  // Raises the formula error of this line; stores nothing.
  void CheckSyntax();
  // The rules of the list's BQ and kind; qckFactor alone without list, view or BQ.
  [[nodiscard]] TQuantityCompatibilityKinds QuantityCompatibilityKinds() const;
  // The project's shared parser. Requires a line under a project.
  [[nodiscard]] TMathParser& InitializedParser() const;
  [[nodiscard]] TDecs QuantityDecs() const;
  [[nodiscard]] TDecs VarDecs() const;
  [[nodiscard]] TDecs FactorDecs() const;

  // ---- Formulas over several lines ----
  [[nodiscard]] TQuantityAddress Address() const;
  // This formula after those of the continuation lines directly above, each ended by CR LF.
  [[nodiscard]] QString FullFormula() const;
  // The lines of the formula this line belongs to, top line first; empty unless it closes in a
  // normal or variable line.
  [[nodiscard]] TQuantityExpr CurrExpr() const;
  // The kind of the first line from here that is no continuation line (qlkLF when none is).
  [[nodiscard]] TQuantityLineKind LastKind() const;
  // Where a factor bracket stands on this line.
  [[nodiscard]] TLineFactorKinds LineFactorKinds() const;
  void EnumLines(const TEnumLineEvent& callback, TQuantityEnumKind kind);

  // ---- Links ----
  // On a markup item: the nearest earlier item of the BQ whose ID the variable name gives, when
  // it may be marked up; nullptr otherwise.
  [[nodiscard]] TBQItem* MarkupedItem() const;
  // The quantity-line booking of this normal line to that system; nullptr when there is none.
  [[nodiscard]] TBQCGRef* GetCGRef(int64_t cg_id) const;
  // The stored line of that ID, detached (the caller owns it); false when none is stored.
  static bool CreateQuantityLine(TOPContext* context, TOPPtr<TBQQuantityLine>& line, int64_t id);
  // The bill of a line of the billed view; an empty identity for other views. Setting it on
  // another view does nothing; an invalid identity clears it.
  [[nodiscard]] TBillRec BillLink() const;
  void SetBillLink(const TBillRec& bill);
  [[nodiscard]] TBQCalcData* CalcData() const;
  [[nodiscard]] TBQItem* Item() const;
  [[nodiscard]] TProject* Project() const;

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

  void FieldChanged(TOPField* field) override;
  void DoAfterPost(bool new_or_modified) override;
  void DoDelete(const TOPDeleteEvent& on_delete) override;
  bool GetFieldDecs(const TOPField& field, TOPDecs& decs) override;
  void SetFieldText(TOPField& field, const QString& text) override;
  void GetFieldText(const TOPField& field, bool display, QString& text) override;

 private:
  friend class TBQQuantityLineList;
  // Tells the index of the BQs that the listing of this line's markup item changed (nothing for the
  // line of another item).
  void NoteListingChanged();
  // One line's value: the formula's (continuation lines above included), a subtotal's or null.
  TDouble EvaluateLine(TQuantityCalculator& calc, TCalcOpts opts, const TCalcStateEvent& on_state);
  void StoreValue(const TDouble& value, TCalcOpts opts);
  void EvaluateAndStore(TQuantityCalculator& calc, TCalcOpts opts, const TCalcStateEvent& on_state, TDouble* sum);
  void AddToSum(TCalcOpts opts, TDouble* sum);
  [[nodiscard]] bool IsBilledLine() const;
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

  // Brackets nest; while one is open no line recalculates. Closing the last one with `recalc`
  // recalculates the list.
  void CalcBegin() { ++FCalcUpdate; }
  void CalcEnd(bool recalc);
  [[nodiscard]] bool IsCalcEnabled() const { return FCalcUpdate == 0; }
  // Recalculates the list from its first line; an empty list clears the quantity of its position.
  void ReCalc(TBQQuantityLine::TCalcOpts opts, const TBQQuantityLine::TCalcStateEvent& on_state = {});
  // The calculation kind of the owning view (ckEstimate without one).
  [[nodiscard]] TBQItem::TCalcKind CalcKind() const;
  [[nodiscard]] TBQItem* Item() const;
  [[nodiscard]] TProject* Project() const;
  // Deleting the whole list recalculates nothing on the way.
  void DeleteWithChildren(const TOPDeleteEvent& on_delete) override;
  // The lines of the owning item of the view's calculation kind only.
  [[nodiscard]] IOPFilterPtr GetDefFilter() override;

 private:
  friend class TBQQuantityLine;
  // The view's quantity becomes `sum` when it differs (see TBQQuantityLine::Calc).
  void SetQuantity(const TDouble& sum);
  int32_t FCalcUpdate = 0;  // open calculation brackets
};
