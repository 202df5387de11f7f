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
#include "foundation/Utils.StrFct.h"
#include "foundation/Utils.ZVBtypes.Decs.h"
#include "foundation/Utils.ZVBtypes.h"
#include "model/ContextServices.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "persistence/OP.Core.h"
#include "persistence/OP.Fields.h"
#include "persistence/OP.Tmp.h"
#include "persistence/RUZU.DB.Consts.h"
#include "persistence/RUZU.DB.UserRules.h"

class TBQObj;
class TProject;
class TProjectList;
class TProjectObj;
class TProjAddrList;
class TProjUserPropList;
class TProjProp;
class TProjPropList;
class TProjVar;
class TProjVarList;

using TProjectBase = TOPObjectTemplate<TProject, TProjectList>;
using TProjectListBase = TOPObjListTemplatePar<TProject, TProjectObj>;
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
    // The quantities to recalculate after the rules changed from `old_rules` to `new_rules`: a
    // calculation kind counts when its rules, in their order, differ in number, in unit (ignoring
    // case) or in the largest number of places.
    [[nodiscard]] static TBQObj::TProjReCalcs MustRecalc(const std::vector<TQuantityDecs>& old_rules,
                                                         const std::vector<TQuantityDecs>& new_rules);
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
  // True when a quantity rule names a unit: only then do an item's places depend on its unit.
  [[nodiscard]] bool QuantityRulesNameUnits();
  // Stores the decimal places of dkQuantity, dkQuantityLineVar (as a quantity rule) and of
  // dkDeduction, dkProjVarGlobal, dkProjVarLocal (as project values); false for every other kind.
  bool SetDecs_(TDecsKind kind, TDecs decs, int8_t calc_kind, const QString& unit);
  // The cached decimal places of a kind (dkUP and dkTP are set so by the controller and readers, and
  // dkDiscount by the controller to the places the bid's format carries).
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

  // ---- Content ----
  // The content section (BQs and the suite's project data), made on first use; owned.
  [[nodiscard]] TBQObj* Content();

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

  // ---- Suite organisation: addresses and user-defined properties (empty in this program) ----
  [[nodiscard]] TProjAddrList* Addresses();      // made and loaded on first use
  [[nodiscard]] TProjUserPropList* UserProps();  // made and loaded on first use
  // Whether the address list reads the texts of all its addresses when it loads.
  [[nodiscard]] bool PreLoadAddress() const { return FPreLoadAddress; }
  void SetPreLoadAddress(bool value) { FPreLoadAddress = value; }
  // Keeps a copy of the building-site address of the address book in BuildSiteData, or clears it
  // when the book has none; posts when asked. Nothing without BuildSiteID.
  void ActualizeBuildSite(bool post);

  // ---- Overrides ----
  void ItemRemoved(TOPObjectBase* child) override;
  // Deletes the project's category assignments in storage first.
  void DeleteWithChildren(const TOPDeleteEvent& on_delete) override;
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
  bool FQuantityRulesNameUnits = false;  // with FQuantityDecs
  // Lazy members, made on first use on the main thread.
  TProjPropList* FProjValues = nullptr;  // owned as a sub-list
  TProjVarList* FProjVars = nullptr;     // owned as a sub-list
  TBQObj* FContent = nullptr;            // owned as a sub-object
  std::unique_ptr<TCurrList> FCurrList;
  TCurr* FCurr = nullptr;  // an entry of FCurrList
  std::unique_ptr<TMathParser> FParser;
  std::unique_ptr<TUserAccesses> FRights;
  TProjAddrList* FAddresses = nullptr;      // owned as a sub-list
  TProjUserPropList* FUserProps = nullptr;  // owned as a sub-list
  bool FPreLoadAddress = false;

  // The four building-site texts, from the address book or else from the copy in BuildSiteData.
  void CalcBuildSite();
};

class TProjectList : public TProjectListBase {
  OP_CLASS(TProjectList, TProjectListBase)
};

// ===================================================================================================
// The suite's project organisation: the section that lists all projects, project categories, a
// partial view of the project table, user-defined project properties and the addresses of a project.
// This program makes no such section and its one project lists nothing: every load here finds
// nothing under the null back end.

class TProjectObj;
class TProjPartNoCap;
class TProjPartNoCapList;
class TProjCat;
class TProjCatList;
class TProjCatItem;
class TProjCatItemList;
class TProjUserPropName;
class TProjUserPropNameList;
class TProjUserProp;
class TProjAddr;
class TAddress;

using TProjPartNoCapBase = TOPObjectTemplate<TProjPartNoCap, TProjPartNoCapList>;
using TProjCatBase = TOPObjHierTemplate<TProjCat>;
using TProjCatListBase = TOPObjListTemplatePar<TProjCat, TProjectObj>;
using TProjCatItemBase = TOPObjectTemplate<TProjCatItem, TProjCatItemList>;
using TProjCatItemListBase = TOPObjListTemplatePar<TProjCatItem, TProjCat>;
using TProjUserPropNameBase = TOPObjectTemplate<TProjUserPropName, TProjUserPropNameList>;
using TProjUserPropNameListBase = TOPObjListTemplatePar<TProjUserPropName, TProjectObj>;
using TProjUserPropBase = TOPObjectTemplate<TProjUserProp, TProjUserPropList>;
using TProjUserPropListBase = TOPObjListTemplatePar<TProjUserProp, TProject>;
using TProjAddrBase = TOPObjectTemplate<TProjAddr, TProjAddrList>;
using TProjAddrListBase = TOPObjListTemplatePar<TProjAddr, TProject>;

// A partial record of a project (number, caption, currency, kind) for lists and captions; it reads
// the project table.
class TProjPartNoCap : public TProjPartNoCapBase {
  OP_CLASS(TProjPartNoCap, TProjPartNoCapBase, OPTableInfo(u"Project"), OPIndexInfo(u"IndID", {ikUnique}),
           OPIndexInfo(u"IndNo", {ikMainSort}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPStringField, FNo, OPFieldInfoSize(12), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPStringField, FCap, OPFieldInfoSize(60))
  OP_FIELD(TOPStringField, FCurrency, OPFieldInfoSize(3))
  OP_FIELD(TOPSmallIntField, FKind)

 public:
  struct TProjNoCapRec {
    int64_t ID = 0;
    QString No;
    QString Cap;
  };

  // As TProject::Kind_: null is pkNormal, which an example object keeps as a criterion.
  [[nodiscard]] TProject::TProjectKind Kind_() const;
  void SetKind_(TProject::TProjectKind kind);
  // The stored project with that ID, or nullptr; the caller owns it.
  [[nodiscard]] static TOPPtr<TProjPartNoCap> CreateProject(TOPContext* context, int64_t id);
  // Number and caption of the stored projects with those IDs, in load order.
  [[nodiscard]] static std::vector<TProjNoCapRec> GetProjNoCaps(TOPContext* context, const std::vector<int64_t>& ids);
  // False, with both texts empty, when the project is not stored.
  static bool GetProjNoCap(TOPContext* context, QString& no, QString& cap, int64_t id);
};

class TProjPartNoCapList : public TOPObjListTemplate<TProjPartNoCap> {
  OP_CLASS(TProjPartNoCapList, TOPObjListTemplate<TProjPartNoCap>)
};

// The assignment of one project to one category.
class TProjCatItem : public TProjCatItemBase {
  OP_CLASS(TProjCatItem, TProjCatItemBase, OPIndexInfo(u"IndID", {ikUnique}), OPIndexInfo(u"IndParentID"),
           OPIndexInfo(u"IndProjectNo", {ikMainSort, ikCalculated}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FParentID, OPFieldInfoDataKind(fdkParent), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPLargeIntField, FProjectID)
  OP_FIELD(TOPStringField, FProjectNo, OPFieldInfoDataKind(fdkCalculated), OPFieldInfoSize(12), OPFieldInfoIndex(2, 0))
  OP_FIELD(TOPStringField, FProjectCap, OPFieldInfoDataKind(fdkCalculated), OPFieldInfoSize(60))
  OP_FIELD(TOPStringField, FProject, OPFieldInfoDataKind(fdkCalculated), OPFieldInfoSize(73))
  OP_FIELD(TOPStringField, FProjectCurrency, OPFieldInfoDataKind(fdkCalculated), OPFieldInfoSize(3))

 public:
  [[nodiscard]] TOPObject* GetParentObj() const override;  // the category above the item's list
  void CalcFieldData(TOPField& field) override;
};

class TProjCatItemList : public TProjCatItemListBase {
  OP_CLASS(TProjCatItemList, TProjCatItemListBase)

 public:
  // The synthetic category "Alle Projekte" lists every normal project; others load their assignments.
  int IntLoad() override;
  [[nodiscard]] IOPFilterPtr GetDefFilter() override;
};

// One category; categories form a tree through ParentID.
class TProjCat : public TProjCatBase {
  OP_CLASS(TProjCat, TProjCatBase, OPIndexInfo(u"IndID", {ikUnique}), OPIndexInfo(u"IndParentID"),
           OPIndexInfo(u"IndCap", {ikMainSort, ikCalculated}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FParentID, OPFieldInfoDataKind(fdkParent), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPStringField, FCap, OPFieldInfoSize(64), OPFieldInfoIndex(2, 0))

 public:
  [[nodiscard]] TProjCatItemList* CatItems();  // made and loaded on first use
  [[nodiscard]] bool CatItemsInitialized() const { return FCatItems != nullptr; }
  // True for the synthetic entry; else whether an assignment exists (loaded, else stored).
  [[nodiscard]] bool CatItemsPresent();
  [[nodiscard]] bool IsAllProjects() const { return FIsAllProjects; }

  void ItemRemoved(TOPObjectBase* child) override;
  [[nodiscard]] TOPObject* GetFirstChild() override;
  [[nodiscard]] bool GetHasChildren() override;
  void CheckWritable() override;
  // A category without ID (the synthetic one, or one never stored) is only freed.
  void DeleteWithChildren(const TOPDeleteEvent& on_delete) override;
  bool EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) override;

 private:
  friend class TProjCatList;
  TProjCatItemList* FCatItems = nullptr;  // owned as a sub-list
  bool FIsAllProjects = false;
};

// The top-level categories; with UseAllProjects a load puts the synthetic "Alle Projekte" first,
// and the list's comparer sorts it after the real categories.
class TProjCatList : public TProjCatListBase {
  OP_CLASS(TProjCatList, TProjCatListBase)

 public:
  // Real categories first, then by caption ignoring case.
  class TCatComparer : public TOPObjSortComparer {
   public:
    TCatComparer();
    [[nodiscard]] int Compare(TOPObject* left, TOPObject* right) const override;
  };

  [[nodiscard]] bool UseAllProjects() const { return FUseAllProjects; }
  // Reloads a list that has entries.
  void SetUseAllProjects(bool value);
  // The suite setting "MultiAssignProject", read once per context; false without context services.
  [[nodiscard]] bool MultiAssignProject();
  // Stored as "-1" or "0" (when the context offers services); the cache follows.
  void SetMultiAssignProject(bool value);

  // Files project `project_id` under the category path `cats` (from the top), creating missing
  // categories and the assignment; nothing for an empty path or a project that is not stored.
  static void EntryProject(TOPContext* context, const QStringList& cats, int64_t project_id);
  // Whether the storage holds any category; false without context or back end.
  [[nodiscard]] static bool Exists(TOPContext* context);
  // The IDs above category `id`, from the top down to its parent.
  void GetParentIDs(std::vector<int64_t>& ids, int64_t id);
  // The path of the first category the project is assigned to, that category included; and its captions.
  void GetParentIDsProj(std::vector<int64_t>& ids, int64_t project_id);
  void GetParentNamesProj(QStringList& names, int64_t project_id);

  void SetContext(TOPContext* value) override;
  [[nodiscard]] std::shared_ptr<TOPObjSortComparer> GetSortComparer() const override;
  int IntLoad() override;
  [[nodiscard]] IOPFilterPtr GetDefFilter() override;

 private:
  bool FUseAllProjects = false;
  bool FMultiAssignProject = false;
  bool FMultiAssignProjectSet = false;  // FMultiAssignProject holds the setting
};

// The catalogue of user-defined property names.
class TProjUserPropName : public TProjUserPropNameBase {
  OP_CLASS(TProjUserPropName, TProjUserPropNameBase, OPIndexInfo(u"IndID", {ikUnique}),
           OPIndexInfo(u"IndName", {ikMainSort, ikCalculated}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPStringField, FName, OPFieldInfoSize(20), OPFieldInfoIndex(1, 0))

 public:
  // The project's value of the property of this name; "" without ID or value.
  [[nodiscard]] QString GetValue(TProject& project);
};

class TProjUserPropNameList : public TProjUserPropNameListBase {
  OP_CLASS(TProjUserPropNameList, TProjUserPropNameListBase)

 public:
  bool GetName(QString& name, int64_t id);                            // among the loaded entries
  [[nodiscard]] TProjUserPropName* GetNameProp(const QString& name);  // ignoring case; nullptr when none
  bool GetNameID(const QString& name, int64_t& id);
  static bool GetNameID(TOPContext* context, const QString& name, int64_t& id);  // from the storage
};

// The value of one user-defined property of a project: what fits in Value_, the rest in ValueLong.
class TProjUserProp : public TProjUserPropBase {
  OP_CLASS(TProjUserProp, TProjUserPropBase, OPIndexInfo(u"IndID", {ikUnique}),
           OPIndexInfo(u"IndProjectIDName", {ikMainSort}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FProjectID, OPFieldInfoDataKind(fdkParent), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPStringField, FName, OPFieldInfoSize(20), OPFieldInfoIndex(1, 1))
  OP_FIELD(TOPStringField, FValue_, OPFieldInfoSize(20))
  OP_FIELD(TOPBooleanField, FValueOverflow)
  OP_FIELD(TOPMemoField, FValueLong, OPFieldInfoLoadGroup(1))
  OP_FIELD(TOPMemoField, FValue, OPFieldInfoDataKind(fdkPermeable))

 public:
  [[nodiscard]] QString Value() const;
  void SetValue(const QString& value);
  [[nodiscard]] TNamedValue NamedValue() const;

  void CalcFieldData(TOPField& field) override;
  void WritePermeableField(TOPField& field) override;
  // After the storage made the column Name: fills it once from the name catalogue.
  void DBObjFieldsNew(TOPProvider* provider, const QStringList& new_fields) override;
};

class TProjUserPropList : public TProjUserPropListBase {
  OP_CLASS(TProjUserPropList, TProjUserPropListBase)

 public:
  // The value of the first property of that name (ignoring case); "" when none.
  [[nodiscard]] QString Values(const QString& name);
  // Edits the property of that name, deletes it for an empty value, or adds one when the catalogue
  // knows the name; posts.
  void SetValues(const QString& name, const QString& value);
  [[nodiscard]] std::vector<TNamedValue> NamedValues();
  [[nodiscard]] bool GetNameExists(const QString& name);
  bool GetNameID(const QString& name, int64_t& id);
  // The name catalogue of the section above the project; nullptr when there is none.
  [[nodiscard]] TProjUserPropNameList* Template() const;
  // Gives a stored project a stored property for every name of the catalogue; the number of names.
  int EntryNamesFromTemplate();

  int IntLoad() override;
  [[nodiscard]] IOPFilterPtr GetDefFilter() override;
};

// An address of the address book assigned to a project in some role.
class TProjAddr : public TProjAddrBase {
  OP_CLASS(TProjAddr, TProjAddrBase, OPIndexInfo(u"IndID", {ikUnique}), OPIndexInfo(u"IndProjectID"),
           OPIndexInfo(u"IndSortID", {ikMainSort, ikCalculated}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FProjectID, OPFieldInfoDataKind(fdkParent), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPLargeIntField, FAddressID)
  OP_FIELD(TOPLargeIntField, FContactID)
  OP_FIELD(TOPIntegerField, FSortID, OPFieldInfoDataKind(fdkSortID), OPFieldInfoIndex(2, 0))
  OP_FIELD(TOPStringField, FCompetence, OPFieldInfoSize(20))
  OP_FIELD(TOPMemoField, FNotice, OPFieldInfoLoadGroup(1))
  OP_FIELD(TOPStringField, FName, OPFieldInfoDataKind(fdkCalculated), OPFieldInfoSize(50))
  OP_FIELD(TOPStringField, FAddition, OPFieldInfoDataKind(fdkCalculated), OPFieldInfoSize(50))
  OP_FIELD(TOPStringField, FStreet, OPFieldInfoDataKind(fdkCalculated), OPFieldInfoSize(50))
  OP_FIELD(TOPStringField, FZIP, OPFieldInfoDataKind(fdkCalculated), OPFieldInfoSize(20))
  OP_FIELD(TOPStringField, FCity, OPFieldInfoDataKind(fdkCalculated), OPFieldInfoSize(50))
  OP_FIELD(TOPStringField, FTelefax, OPFieldInfoDataKind(fdkCalculated), OPFieldInfoSize(40))
  OP_FIELD(TOPStringField, FTelephone, OPFieldInfoDataKind(fdkCalculated), OPFieldInfoSize(40))
  OP_FIELD(TOPBlobField, FAssignedData, OPFieldInfoLoadGroup(1))

 public:
  // The address book's entry AddressID, or nullptr; the caller owns it.
  [[nodiscard]] TOPPtr<TAddress> CreateAddress();
  // Keeps a copy of `address` (with its sub-objects) as object XML in AssignedData.
  void SaveAddress(TAddress& address);

  // Any of the seven address texts fills all of them: from the address book, else from the copy in
  // AssignedData, else null. Never raises.
  void CalcFieldData(TOPField& field) override;

 private:
  friend class TProjAddrList;
  // Sets the seven texts from `source` (a TAddrPartNAZCTT or TAddress), or nulls; marks them loaded.
  void FillTexts(TOPObject* source);
  void FillFromAssignedData();
};

class TProjAddrList : public TProjAddrListBase {
  OP_CLASS(TProjAddrList, TProjAddrListBase)

 public:
  // The project's PreLoadAddress when the list belongs to one, else the list's own.
  [[nodiscard]] bool PreLoadAddress() const;
  void SetPreLoadAddress(bool value) { FPreLoadAddress = value; }
  // Adds and posts the address in that role unless the project already lists it; whether it added.
  static bool AddIfNotExist(TOPContext* context, const QString& competence, int64_t address_id, int64_t project_id);

  // With PreLoadAddress the address texts of all entries are read with one request.
  int IntLoad() override;
  [[nodiscard]] IOPFilterPtr GetDefFilter() override;

 private:
  bool FPreLoadAddress = false;
};

// The section of a context that holds the project data.
class TProjectObj : public TOPContextSection {
  OP_CLASS(TProjectObj, TOPContextSection)

 public:
  [[nodiscard]] TProjectList* Projects();                // made and loaded on first use
  [[nodiscard]] TProjectList* ProjectsUnloaded();        // made on first use, not loaded
  [[nodiscard]] TProjCatList* Cats();                    // made and loaded on first use
  [[nodiscard]] TProjUserPropNameList* UserPropNames();  // made and loaded on first use
  // The suite setting "Phrases" of the project items, one phrase per line; empty without services.
  [[nodiscard]] QStringList Phrases() const;
  void SetPhrases(const QStringList& phrases);
  static void RegisterPersistentClasses(TOPProvider& provider);

  void ItemRemoved(TOPObjectBase* child) override;
  bool EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) override;

 private:
  TProjectList* FProjects = nullptr;                // owned as a sub-list
  TProjCatList* FCats = nullptr;                    // owned as a sub-list
  TProjUserPropNameList* FUserPropNames = nullptr;  // owned as a sub-list
};
