// The project record and its per-project data: decimal places of every kind of value, the currency
// with its list of known currencies, the named project values (the project's settings store), the
// project variables defined by formulas, and the project's formula parser. Every amount the model
// shows or rounds asks the project for its decimal places (GetDecs_), so that lookup answers from a
// fixed cache without allocating.
//
// Threading: main thread only; the lazy members assert it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "formula/MParse.h"
#include "foundation/Utils.CurrFct.h"
#include "foundation/Utils.ZVBtypes.Decs.h"
#include "foundation/Utils.ZVBtypes.h"
#include "persistence/OP.Core.h"
#include "persistence/OP.Fields.h"
#include "persistence/OP.Tmp.h"
#include "persistence/RUZU.DB.UserRules.h"

class TProject;
class TProjectList;
class TProjProp;
class TProjPropList;
class TProjVar;
class TProjVarList;

using TProjectBase = TOPObjectTemplate<TProject, TProjectList>;
using TProjPropBase = TOPObjectTemplate<TProjProp, TProjPropList>;
using TProjPropListBase = TOPObjListTemplatePar<TProjProp, TProject>;
using TProjVarBase = TOPObjectTemplate<TProjVar, TProjVarList>;
using TProjVarListBase = TOPObjListTemplatePar<TProjVar, TProject>;

// ---------------------------------------------------------------------------------------------------
// Project values: named texts of one project. A value exists only while it is not empty.

class TProjProp : public TProjPropBase {
  OP_CLASS(TProjProp, TProjPropBase, OPIndexInfo(u"IndID", {ikUnique}), OPIndexInfo(u"IndProjectIDName", {ikUnique}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FProjectID, OPFieldInfoDataKind(fdkParent), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPStringField, FName, OPFieldInfoSize(60), OPFieldInfoIndex(1, 1))
  OP_FIELD(TOPStringField, FValue_, OPFieldInfoSize(40))
  OP_FIELD(TOPBooleanField, FValueOverflow)
  OP_FIELD(TOPMemoField, FValueLong, OPFieldInfoLoadGroup(1))

 public:
  // The whole value, however long, trailing blanks included.
  [[nodiscard]] QString Value() const;
  void SetValue(const QString& value);
  // The stored value of that project and name, or with `force_new` a new one; detached from any
  // list, the caller owns it. Nothing without storage and without `force_new`.
  [[nodiscard]] static TOPPtr<TProjProp> FindItem(TOPContext* context, const QString& name, bool force_new,
                                                  int64_t project_id);
};

class TProjPropList : public TProjPropListBase {
  OP_CLASS(TProjPropList, TProjPropListBase)

 public:
  using TOPObjList::Load;
  using TOPObjList::LoadAdd;
  // The value of the first item with that name (ignoring case); "" when there is none.
  [[nodiscard]] QString GetLoadedValue(const QString& name);
  // Sets, adds (and posts) or, for an empty value, deletes the item of that name.
  void SetLoadedValue(const QString& name, const QString& value);
  // Empties the list, then LoadAdd; LoadAdd adds the stored items of that project and name.
  bool Load(const QString& name, int64_t project_id);
  bool LoadAdd(const QString& name, int64_t project_id);
  [[nodiscard]] TProjProp* Find(const QString& name);  // nullptr when absent
};

// ---------------------------------------------------------------------------------------------------
// Project variables: named numbers defined by formulas, evaluated in list order.

class TProjVar : public TProjVarBase {
  OP_CLASS(TProjVar, TProjVarBase, OPIndexInfo(u"IndID", {ikUnique}), OPIndexInfo(u"IndProjectID"),
           OPIndexInfo(u"IndSortID", {ikMainSort, ikCalculated}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FProjectID, OPFieldInfoDataKind(fdkGlobal), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPIntegerField, FSortID, OPFieldInfoDataKind(fdkSortID), OPFieldInfoIndex(2, 0))
  OP_FIELD(TOPStringField, FCap, OPFieldInfoSize(64))
  OP_FIELD(TOPMemoField, FFormula)
  OP_FIELD(TOPFloatField, FValue_)
  OP_FIELD(TOPSmallIntField, FKind)
  OP_FIELD(TOPMemoField, FNotice)
  OP_FIELD(TOPStringField, FChanger, OPFieldInfoSize(20))
  OP_FIELD(TOPDateTimeField, FChanged)

 public:
  enum TVarKind : uint8_t {
    vkUnknown,
    vkDummy1,
    vkS1,
    vkS2,
    vkS3,
    vkS4,
    vkDummy6,
    vkDummy7,
    vkDummy8,
    vkDummy9,
    vkDummy10,
    vkGlobalVar,
    vkLocalVar
  };
  using TVarKinds = TOPSet<TVarKind>;

  // Not empty, and identifiers joined by single "." that the formula engine reads as one name.
  [[nodiscard]] static bool IsValidName(const QString& name);
  // A valid name with a ".".
  [[nodiscard]] static bool IsValidGlobalName(const QString& name);

  // A stored number outside the enumeration reads vkUnknown; vkUnknown is stored as null.
  [[nodiscard]] TVarKind Kind() const;
  void SetKind(TVarKind kind);
  [[nodiscard]] bool IsRoom() const;
  [[nodiscard]] TDecs Decs() const;  // GlobalDecs for a global variable, else LocalDecs
  [[nodiscard]] TDecs GlobalDecs() const;
  [[nodiscard]] TDecs LocalDecs() const;
  [[nodiscard]] TProject* Project() const;  // the project above the list, or nullptr
  // The last computed value; null when the formula is empty, fails or gives no finite number.
  [[nodiscard]] TDouble Value() const;

  // Recalculates this variable (single) or walks the list: every variable when full, else only this
  // one (when new) with the others defined in the parser. Nothing while the list holds a bracket.
  // A failing formula leaves a null value; the failure passes on after the walk.
  void Calc(bool single, bool full);

  void DeleteWithChildren(const TOPDeleteEvent& on_delete) override;
  void FieldChanged(TOPField* field) override;
  void DoBeforePost() override;
  void DoAfterPost(bool new_or_modified) override;
  void InitNew() override;
  bool GetFieldDecs(const TOPField& field, TOPDecs& decs) override;

 private:
  friend class TProjVarList;
  // Defines this variable in the parser (tag 4) when it has a value.
  void DefineIn(TCustomMathParser& parser) const;
  // The formula's value; raises what the parser raises.
  [[nodiscard]] TDouble Evaluate(TCustomMathParser& parser) const;
  void Recalc(TCustomMathParser& parser, const TProjVar& caller, bool single, bool& prior_defined);
};

class TProjVarList : public TProjVarListBase {
  OP_CLASS(TProjVarList, TProjVarListBase)

 public:
  enum TAddVarRsltKind : uint8_t { rkAdded, rkReplaced, rkReplacedNoChange, rkInValidName, rkError };
  struct TAddVarsRslt {
    QString Name;
    TAddVarRsltKind Kind = rkError;
  };
  struct TQuantityError {
    int64_t ID = 0;
    int32_t Zeile = 0;   // the variable's SortID
    int32_t Column = 0;  // 1-based column of a parse error, else 0
    QString Msg;
    bool bCap = false;  // the error concerns the variable's name
  };
  using TAddErrorEvent = std::function<void(const TQuantityError&)>;

  // Brackets nest; closing the outermost recalculates the whole list once.
  void CalcBegin() { ++FCalcUpdate; }
  void CalcEnd();
  [[nodiscard]] bool IsCalcEnabled() const { return FCalcUpdate == 0; }
  void ReCalc();
  // Pairs (name, formula); an odd last element is ignored. One result per pair; never raises.
  std::vector<TAddVarsRslt> AddGlobalVars(const QStringList& name_formula);
  // Defines the variables of the given kinds (tag 1, replacing earlier ones of that tag) in list
  // order up to `max_sort_id`; a variable that cannot be defined is reported and skipped.
  void CollectVars(TCustomMathParser& parser, TProjVar::TVarKinds kinds, const TAddErrorEvent& on_error,
                   TInteger max_sort_id);
  // The rounded value of the stored variable of that project and name; false when there is none.
  [[nodiscard]] static bool GetProjVarValue(TOPContext* context, const QString& name, double& value,
                                            int64_t project_id);
  // The names of `vars` that the project stores as global variables with a value.
  [[nodiscard]] static bool GlobalVarsExists(TOPContext* context, const QStringList& vars, QStringList& exists,
                                             int64_t project_id);

 private:
  friend class TProjVar;
  int32_t FCalcUpdate = 0;
};

// ---------------------------------------------------------------------------------------------------
// The project record.

class TProject : public TProjectBase {
  OP_CLASS(TProject, TProjectBase, OPIndexInfo(u"IndID", {ikUnique}), OPIndexInfo(u"IndNo", {ikMainSort}),
           OPGlobalObject())
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPAnsiStringField, FUUID, OPFieldInfoSize(32), OPFieldInfoLoadGroup(2))
  OP_FIELD(TOPStringField, FNo, OPFieldInfoSize(12), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPStringField, FCap, OPFieldInfoSize(60))
  OP_FIELD(TOPDateField, FBeginDate)
  OP_FIELD(TOPDateField, FEndDate)
  OP_FIELD(TOPFloatField, FVAT)
  OP_FIELD(TOPStringField, FCurrency, OPFieldInfoSize(3))
  OP_FIELD(TOPLargeIntField, FBuildOwnerID, OPFieldInfoDataKind(fdkReference))
  OP_FIELD(TOPStringField, FBuildOwner, OPFieldInfoSize(60))
  OP_FIELD(TOPStringField, FPlaner, OPFieldInfoSize(60))
  OP_FIELD(TOPLargeIntField, FPlanerID, OPFieldInfoDataKind(fdkReference))
  OP_FIELD(TOPBlobField, FUserAccess)
  OP_FIELD(TOPBooleanField, FIsLibrary)
  OP_FIELD(TOPMemoField, FNotice, OPFieldInfoLoadKind(flkPaged), OPFieldInfoLoadGroup(1))
  OP_FIELD(TOPCurrencyField, FCalculated)
  OP_FIELD(TOPCurrencyField, FCommissioned)
  OP_FIELD(TOPCurrencyField, FBilled)
  OP_FIELD(TOPCurrencyField, FChargeAble)
  OP_FIELD(TOPCurrencyField, FCharge)
  OP_FIELD(TOPFloatField, FParcel)
  OP_FIELD(TOPFloatField, FFloorSpace)
  OP_FIELD(TOPFloatField, FUtilitySpace)
  OP_FIELD(TOPFloatField, FFSR)
  OP_FIELD(TOPFloatField, FSOI)
  OP_FIELD(TOPStringField, FCreator, OPFieldInfoSize(20))
  OP_FIELD(TOPDateTimeField, FCreated)
  OP_FIELD(TOPStringField, FChanger, OPFieldInfoSize(20))
  OP_FIELD(TOPDateTimeField, FChanged)
  OP_FIELD(TOPStringField, FUser_, OPFieldInfoSize(20))
  OP_FIELD(TOPBooleanField, FIsProjLocked, OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPLargeIntField, FBuildSiteID, OPFieldInfoDataKind(fdkReference))
  OP_FIELD(TOPStringField, FBuildSiteName, OPFieldInfoDataKind(fdkCalculated), OPFieldInfoSize(50))
  OP_FIELD(TOPStringField, FBuildSiteStreet, OPFieldInfoDataKind(fdkCalculated), OPFieldInfoSize(50))
  OP_FIELD(TOPStringField, FBuildSiteZIP, OPFieldInfoDataKind(fdkCalculated), OPFieldInfoSize(20))
  OP_FIELD(TOPStringField, FBuildSiteCity, OPFieldInfoDataKind(fdkCalculated), OPFieldInfoSize(50))
  OP_FIELD(TOPBlobField, FBuildSiteData, OPFieldInfoLoadGroup(2))
  OP_FIELD(TOPSmallIntField, FKind)
  OP_FIELD(TOPLargeIntField, FSourceID, OPFieldInfoDataKind(fdkReference))

 public:
  enum TProjectKind : uint8_t { pkNormal, pkTrash, pkStandardTemplate };
  enum TDecsKind : uint8_t {
    dkQuantity,
    dkQuantityLineNormal,
    dkQuantityLineVar,
    dkQuantityFactor,
    dkUP,
    dkTP,
    dkDiscount,
    dkVAT,
    dkMarkup,
    dkEPDiscount,
    dkRetention,
    dkDeduction,
    dkGuarantee,
    dkGuaranteeYears,
    dkProjVarGlobal,
    dkProjVarLocal,
    dkCGPercent
  };
  static constexpr int kDecsKindCount = dkCGPercent + 1;
  enum TCurrSave : uint8_t { csUPDecimals, csEuroListOld, csEuroListNew, csCurrShort };
  using TCurrSaves = TOPSet<TCurrSave>;

  struct TDecsRec {
    TDecsKind Kind = dkQuantity;
    TDecs Decs;
  };
  // One stored rule for the decimal places of quantities. CalcKind: 0 estimate, 1 contract,
  // 2 billed, -1 none (never matches a rule).
  struct TQuantityDecs {
    TDecsKind Kind = dkQuantity;
    int8_t CalcKind = 0;
    QString UPUnit;  // compared ignoring case when looked up
    TDecs Decs;
    bool operator==(const TQuantityDecs&) const = default;
  };
  struct TFontRec {
    QString Name;
    int32_t Size = 0;  // points
  };

  ~TProject() override;

  // ---- Decimal places ----
  [[nodiscard]] TDecs GetDecs_(TDecsKind kind, const QString& unit, int8_t calc_kind);
  [[nodiscard]] static TDecs GetDecs_(TProject* project, TDecsKind kind, int8_t calc_kind, const QString& unit);
  // The fixed default of the kind; (2, 2) for a kind outside the enumeration.
  [[nodiscard]] static TDecs GetDecsDef_(TDecsKind kind, const QString& unit = QString());
  // Stores the decimal places of dkQuantity, dkQuantityLineVar (as a quantity rule) and of
  // dkDeduction, dkProjVarGlobal, dkProjVarLocal (as project values); false for every other kind.
  bool SetDecs_(TDecsKind kind, TDecs decs, int8_t calc_kind, const QString& unit);
  // The cached decimal places of a kind (dkUP and dkTP are set so by the controller and readers).
  void SetLoadedDecs(TDecsKind kind, TDecs decs);
  [[nodiscard]] std::array<TDecs, kDecsKindCount> AllDecs();
  // The quantity rules of the project value "Decs.Quantity", and writing them back.
  [[nodiscard]] std::vector<TQuantityDecs> QuantityDecsDirect();
  void SetQuantityDecsDirect(const std::vector<TQuantityDecs>& rules);

  // ---- Currency ----
  // The project currency, an entry of CurrList(); cached until Currency changes.
  [[nodiscard]] TCurr* Curr();
  [[nodiscard]] TCurrList* CurrList();
  // A new list filled from the currency settings of the project (when given); the caller owns it.
  [[nodiscard]] static std::unique_ptr<TCurrList> CreateCurrList(TOPContext* context, TProject* project);
  [[nodiscard]] std::unique_ptr<TCurrList> CreateCurrList();
  // A converter from the project currency to `other` (made in CurrList() when missing).
  [[nodiscard]] std::unique_ptr<TCurrCalc> CreateCurrCalc(const QString& other);
  // The amount in the currency's display mask (display) or edit mask, with the program's settings.
  [[nodiscard]] QString FmtCurr(bool display, Currency value);
  // Writes into the currency INI text of the project (when given): the unit-price decimals of the
  // currency, the short names of the Euro currencies (old or new list) or else the currency's short
  // names; stores the text only when it changed.
  static void SaveCurr(const TCurr& curr, TOPContext* context, TCurrSaves saves, TProject* project);
  // Writes the whole list as INI text into the project value "Ini.CurrList" (when a project is given).
  static void SaveCurrList(const TCurrList& list, TOPContext* context, TProject* project);

  // ---- Project values ----
  [[nodiscard]] TProjPropList* ProjValues();
  // "" when absent; never raises.
  [[nodiscard]] QString GetProjValue(const QString& name);
  void SetProjValue(const QString& name, const QString& value);
  [[nodiscard]] static QString GetProjValue(TOPContext* context, const QString& name, int64_t project_id);
  static void SetProjValue(TOPContext* context, const QString& name, const QString& value, int64_t project_id);

  // ---- Variables and parser ----
  [[nodiscard]] TProjVarList* ProjVars();
  [[nodiscard]] TProjVarList* ProjVarsUnloaded();
  // A parser with the REB functions; the caller owns it.
  [[nodiscard]] static std::unique_ptr<TMathParser> CreateParser();
  [[nodiscard]] std::unique_ptr<TMathParser> CreateParser(bool init_proj_vars);
  // The project's own parser with its stored global variables; owned by the project.
  [[nodiscard]] TMathParser& Parser();
  void ParserRelease();
  // Defines the stored global variables of the project in `parser` (tag 1).
  void InitParserProjVars(TCustomMathParser& parser);

  // ---- Lookup creators (each works on the storage of the context; nothing here finds anything) ----
  [[nodiscard]] static TOPPtr<TProject> CreateProject(TOPContext* context, int64_t id);
  [[nodiscard]] static TOPPtr<TProject> CreateStdTemplate(TOPContext* context, bool force_create);
  static bool GetStdTemplateID(TOPContext* context, bool force_create, int64_t& project_id);
  // The trash copy of project `id` (made when missing and `force_create`); with `copy_fields` (forced
  // for a new copy) it takes every data field of the source but the UUID. Raises an exception
  // "Das Projekt existiert nicht." when the source is missing; the copy is freed then.
  [[nodiscard]] static TOPPtr<TProject> CreateTrashProject(TOPContext* context, bool force_create, bool copy_fields,
                                                           int64_t id);
  // The IDs of at most `max` stored projects, lowest first.
  [[nodiscard]] static std::vector<int64_t> GetOldestProjectIDs(TOPContext* context, uint8_t max);

  // ---- Kind, rights, long texts ----
  [[nodiscard]] TProjectKind Kind_() const;
  void SetKind_(TProjectKind kind);
  // The rights of this project for the current user, built once and owned by the project.
  [[nodiscard]] TUserAccesses& Rights();
  [[nodiscard]] std::unique_ptr<TUserAccesses> BuildRights();
  [[nodiscard]] std::unique_ptr<TUserAccesses> BuildDirectRights();
  void SetDirectRights(const TUserAccesses* rights);
  // The current user's rights object of the context's suite services: none in this program.
  [[nodiscard]] TUserAccesses* UserMaster() const { return nullptr; }
  [[nodiscard]] TFontRec LongTextFont();
  void SetLongTextFont(const TFontRec& font);
  [[nodiscard]] QByteArray LongTextTemplate();
  [[nodiscard]] static QByteArray GetLongTextTemplate(const TFontRec& font);

  // ---- Overrides ----
  void ItemRemoved(TOPObjectBase* child) override;
  void FreeChildren() override;
  bool EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) override;
  bool EnumSubNames(int index, QString& name) override;
  void CalcFieldData(TOPField& field) override;
  void FieldChanged(TOPField* field) override;
  void DoBeforePost() override;
  void InitNew() override;
  bool GetFieldDecs(const TOPField& field, TOPDecs& decs) override;
  bool GetFieldCurrFmt(const TOPField& field, TCurrencyFormat& fmt) override;
  bool GetDisplayLabel(const TOPFieldInfo& info, QString& label) const override;

 private:
  void ClearDecsCache();
  [[nodiscard]] TDecs DecsFromProjValue(TDecsKind kind);
  [[nodiscard]] TDecs QuantityRuleDecs(TDecsKind kind, const QString& unit, int8_t calc_kind);

  // Caches, dropped by the changes named at each: decimal places per kind (Currency, the "Decs."
  // values, FreeChildren), the sorted quantity rules ("Decs.Quantity"), Curr (Currency).
  std::array<std::optional<TDecs>, kDecsKindCount> FLoadedDecs{};
  std::vector<TQuantityDecs> FQuantityDecs;
  bool FQuantityDecsLoaded = false;
  // Lazy members, made on first use on the main thread.
  TProjPropList* FProjValues = nullptr;  // owned as a sub-list
  TProjVarList* FProjVars = nullptr;     // owned as a sub-list
  std::unique_ptr<TCurrList> FCurrList;
  TCurr* FCurr = nullptr;  // an entry of FCurrList
  std::unique_ptr<TMathParser> FParser;
  std::unique_ptr<TUserAccesses> FRights;
};

class TProjectList : public TOPObjListTemplate<TProject> {
  OP_CLASS(TProjectList, TOPObjListTemplate<TProject>)
};
