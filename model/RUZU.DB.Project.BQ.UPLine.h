// Unit-price calculation lines of a calculation view: each line has a formula giving a factor, a
// price per unit of it and a total (price x factor). The totals of the normal lines and of the
// component lines (one of the BQ's UP components ukUP1 to ukUP6) add up to the view's unit price;
// a variable line only names its factor for later lines. Lines are evaluated by the formula engine
// in one pass, top to bottom.
#pragma once

#include <cstdint>
#include <memory>

#include <QString>
#include <QStringList>

#include "formula/MParse.h"
#include "foundation/Utils.ZVBtypes.h"
#include "model/RUZU.DB.Project.BQ.QuantityLine.h"
#include "persistence/OP.Core.h"
#include "persistence/OP.Fields.h"
#include "persistence/OP.Tmp.h"
#include "persistence/RUZU.DB.Types.UP.h"

class TBQUPLine;
class TBQUPLineList;
class TProject;
class TBQCalcData;

using TBQUPLineBase = TOPObjectTemplate<TBQUPLine, TBQUPLineList>;
using TBQUPLineListBase = TOPObjListTemplatePar<TBQUPLine, TBQCalcData>;

class TBQUPLine : public TBQUPLineBase {
  OP_CLASS(TBQUPLine, TBQUPLineBase, OPIndexInfo(u"IndID", {ikUnique}), OPIndexInfo(u"IndParentIDCalcKind"),
           OPIndexInfo(u"IndSortID", {ikMainSort, ikCalculated}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FParentID, OPFieldInfoDataKind(fdkParent), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPSmallIntField, FCalcKind, OPFieldInfoIndex(1, 1))
  OP_FIELD(TOPIntegerField, FSortID, OPFieldInfoDataKind(fdkSortID), OPFieldInfoIndex(2, 0))
  OP_FIELD(TOPStringField, FNo, OPFieldInfoSize(20), OPFieldInfoLoadGroup(2))
  OP_FIELD(TOPStringField, FCap, OPFieldInfoSize(70))
  OP_FIELD(TOPStringField, FVarName, OPFieldInfoSize(5))
  OP_FIELD(TOPStringField, FFormulaShort, OPFieldInfoSize(30))
  OP_FIELD(TOPBooleanField, FFormulaOver)
  OP_FIELD(TOPMemoField, FFormulaLong, OPFieldInfoLoadGroup(1))
  // Declared without a size: text written here is split over the two fields, never cut.
  OP_FIELD(TOPStringField, FFormula, OPFieldInfoDataKind(fdkPermeable))
  OP_FIELD(TOPFloatField, FValue_)
  OP_FIELD(TOPSmallIntField, FKind)
  OP_FIELD(TOPSmallIntField, FUPPartNr)
  OP_FIELD(TOPCurrencyField, FUP)
  OP_FIELD(TOPStringField, FUPUnit, OPFieldInfoSize(20))
  OP_FIELD(TOPStringField, FSource, OPFieldInfoSize(50), OPFieldInfoLoadGroup(3))
  OP_FIELD(TOPCurrencyField, FTP, OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPStringField, FStrFld1, OPFieldInfoSize(10), OPFieldInfoLoadGroup(255))

 public:
  enum TUPLineKind : uint8_t { ulkUnknown, ulkNormal, ulkUPPart, ulkVariable };
  struct TUPLineKindRec {
    TUPLineKind Kind = ulkUnknown;
    uint8_t UPPart = 0;  // component number 0 to 5 of a ulkUPPart line
    [[nodiscard]] static TUPLineKindRec Create(TUPLineKind kind, uint8_t up_part) { return {kind, up_part}; }
    bool operator==(const TUPLineKindRec&) const = default;
  };
  using TCalcOpt = TBQQuantityLine::TCalcOpt;
  using TCalcOpts = TBQQuantityLine::TCalcOpts;

  // Evaluates lines with the formula engine and the variables of the lines above (one pass).
  class TUPCalculator {
   public:
    explicit TUPCalculator(TBQUPLine& line);
    ~TUPCalculator();
    TUPCalculator(const TUPCalculator&) = delete;
    TUPCalculator& operator=(const TUPCalculator&) = delete;

    // The line being evaluated; its variables are looked up in the lines above it.
    void SetLine(TBQUPLine* line) { UL = line; }
    // The formula engine, made on first use: most lines (unit-price components) carry the factor 1
    // and need none.
    [[nodiscard]] TMathParser& Parser();
    // The factor of the nearest line above the current one whose variable name equals `name`
    // (ignoring case) and whose factor is not null, read rounded; flag 4.
    bool DoVarSearch(TCustomMathParser* parser, const QString& name, TPVarRec& rec);

   private:
    TBQUPLine* UL = nullptr;  // not owned
    std::unique_ptr<TMathParser> FParser;
    TVarSearchEvent OldVarSearch;
  };

  // A stored number outside 0 to 3 reads as ulkUnknown. Any kind but ulkUPPart clears UPPartNr;
  // ulkUnknown stores null.
  [[nodiscard]] TUPLineKind Kind() const;
  void SetKind(TUPLineKind kind);
  [[nodiscard]] QString Formula() const;
  void SetFormula(const QString& formula);
  // The kind's caption; for a component line "EP " and the component's name in the BQ.
  [[nodiscard]] QString KindStr();
  void SetKindStr(const QString& text);
  // The kind a user's text names, against the UP component names of the line's BQ.
  [[nodiscard]] TUPLineKindRec KindFromKindStr(const QString& text);
  // The same against the given component names (index = component number).
  [[nodiscard]] static TUPLineKindRec KindFromKindStr(const QString& text, const QStringList& names);
  // "Normal", "Variable", then "EP " and each component name of `names`.
  [[nodiscard]] static QStringList KindStrs(const QStringList& names);
  [[nodiscard]] static QString KindStrFromKind(TUPLineKind kind);  // the caption; "EP %s" for components
  [[nodiscard]] static TUPLineKind KindFromInt(int value);         // 0..3, else ulkUnknown
  [[nodiscard]] static int KindToInt(TUPLineKind kind) { return kind; }
  // Component number 0..5 to ukUP1..ukUP6; false (kind unchanged) outside.
  [[nodiscard]] static bool IntToUPComponent(int component, TUPcomponent& kind);
  [[nodiscard]] static int UPComponentToInt(TUPcomponent kind) { return UPKindToComponent(kind); }
  // The UP component names of the line's BQ (empty without one).
  [[nodiscard]] QStringList BQUPParts();
  [[nodiscard]] TProject* Project();

  // Evaluates this line, or with coRecalc all lines of the list, and writes their sum into the
  // view's unit price. Formula errors leave a factor null (with coCheck they raise).
  void Calc(TCalcOpts opts);
  // Calc with coReadOnly and coCheck: a formula error raises, nothing is stored.
  void CheckSyntax() { Calc({TBQQuantityLine::coReadOnly, TBQQuantityLine::coCheck}); }

  void CalcFieldData(TOPField& field) override;
  void WritePermeableField(TOPField& field) override;
  void FieldChanged(TOPField* field) override;
  void DoAfterPost(bool new_or_modified) override;
  void DoDelete(const TOPDeleteEvent& on_delete) override;
  void InitNew() override;
  bool GetFieldDecs(const TOPField& field, TOPDecs& decs) override;

 private:
  class QuietBracket;
  // The factor of this line by its formula; null for an empty formula, a result that is no finite
  // double, or (without coCheck) a formula error.
  [[nodiscard]] TDouble Evaluate(TUPCalculator& calc, bool check);
  // Evaluates and, unless coReadOnly, stores a changed factor.
  void EvalAndStore(TUPCalculator& calc, TCalcOpts opts);
};

class TBQUPLineList : public TBQUPLineListBase {
  OP_CLASS(TBQUPLineList, TBQUPLineListBase)

 public:
  // Appends a line of that kind (with the component number for ulkUPPart), caption, formula and
  // price (when not null), posted. Owned by the list.
  TBQUPLine* AddLine(const QString& cap, TCurrency up, int up_part, const QString& formula,
                     TBQUPLine::TUPLineKind kind);
  // Calculation brackets: closing the last one recalculates the list.
  void CalcBegin() { ++FCalcUpdate; }
  void CalcEnd();
  [[nodiscard]] bool IsCalcEnabled() const { return FCalcUpdate <= 0; }
  // Recalculates every line and the view's unit price.
  void ReCalc();
  // False without lines; else the sum of the totals of the normal and component lines that have
  // one, `is_null` when none had.
  bool GetSum(Currency& sum, bool& is_null);
  // The sum of the rounded totals of the component lines of `kind` (ukUP1..ukUP6); null when none
  // has a total.
  [[nodiscard]] TCurrency GetUPPart(TUPcomponent kind);
  // The component kinds that have a component line.
  [[nodiscard]] TUPcomponents UPParts();
  // The first component line of `kind` gets formula "1" and the price (further lines of the kind
  // go); without one a line is added. Raises after a rollback when the storage fails.
  void SetUPPart(TUPcomponent kind, TCurrency up);
  // Keeps a component line for each kind of `kinds` that the BQ names and no other component line.
  void SetUPParts(TUPcomponents kinds);
  void AddUPParts();
  [[nodiscard]] TProject* Project();

  void DeleteWithChildren(const TOPDeleteEvent& on_delete) override;
  [[nodiscard]] IOPFilterPtr GetDefFilter() override;

 private:
  friend class TBQUPLine;
  // The view's unit price becomes `sum` (cleared when null) when it differs, in an Edit ... Post.
  void SetCalcUP(const TCurrency& sum);

  int32_t FCalcUpdate = 0;  // open calculation brackets
};
