// The content section of a project: the list of its BQs and the lists of the suite's project data
// (cost-group systems, contracts, resources, rooms, bid change notes), each made on first use; the
// text widths the printouts use; the master-agreement values. The suite's lists are only declared
// here (their classes are in model/suite/, where their getters below are defined as well).
//
// Threading: main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include <QString>

#include "model/RUZU.DB.Project.BQ.CGRef.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.CG.h"
#include "persistence/OP.Core.h"
#include "persistence/OP.Tmp.h"

class TContract;
class TContractList;
class TProject;
class TResourceList;
class TRoomList;

class TBQObj : public TOPContextSection {
  OP_CLASS(TBQObj, TOPContextSection)

 public:
  enum TWidthKind : uint8_t {
    wkBQ,
    wkStruct,
    wkStd,
    wkPreRemark,
    wkRemark,
    wkPerformText,
    wkSumRemark,
    wkNotice,
    wkImage
  };
  static constexpr int kWidthKindCount = wkImage + 1;
  enum TWidthOrigin : uint8_t { woDefault, woGlobal, woProject };
  enum TProjReCalc : uint8_t { prQuantityEstimate, prQuantityContract, prQuantityBilled, prLongTextFont };
  using TProjReCalcs = TOPSet<TProjReCalc>;
  enum TMasterAgreementKind : uint8_t { makUnknown, makNone, makProject, makBQ };

  ~TBQObj() override;

  // ---- Lists, each made with the section as parent on first use ----
  // The BQ roots, loaded once (under this program's storage nothing comes; readers add roots).
  [[nodiscard]] TBQItemList* BQs();
  [[nodiscard]] TBQItemList* BQsUnloaded();
  [[nodiscard]] TBQItemList* GetBQsPreLoadFields(TBQItemList::TPreLoadFields fields);
  // The project's BQ trees with the fields of these calculation kinds, from one flat load; the
  // existing list when there is one.
  [[nodiscard]] TBQItemList* GetBQsFullLoadForSum(TBQItem::TCalcKinds calc_kinds);
  [[nodiscard]] TCGList* CGs();
  [[nodiscard]] TCGList* CGsUnloaded();
  [[nodiscard]] TContractList* Contracts();
  [[nodiscard]] TContractList* ContractsUnloaded();
  [[nodiscard]] TResourceList* Resources();
  [[nodiscard]] TRoomList* Rooms();
  [[nodiscard]] TRoomList* RoomsUnloaded();
  [[nodiscard]] TBQBiddNotifyList* BQBiddNotifies();
  // Loads the root of that ID into the (unloaded) BQ list; its first root, nullptr when none.
  TBQItem* ForceLoadBQ(TBQItemList::TPreLoadFields fields, int64_t bq_id);
  // Loads the contract of that ID and of this project into the contract list; its first contract,
  // nullptr when none.
  TContract* ForceLoadContract(int64_t contract_id);
  [[nodiscard]] TProject* Project() const;
  void RecalcProject(TProjReCalcs recalcs) { (void)recalcs; }

  // ---- Text widths (millimetres) ----
  // The project value, else the global value, else the default; cached with its origin.
  [[nodiscard]] double GetWidth(TWidthKind kind);
  [[nodiscard]] TWidthOrigin GetWidthOrigin(TWidthKind kind);
  [[nodiscard]] double GetItemTextWidth(TItemKind kind);
  // In thousandths of a millimetre, rounded.
  [[nodiscard]] int32_t GetItemTextWidthTMM(TItemKind kind);
  // Stores the width as a project value, or clears it when it equals the default.
  void SetWidth(TWidthKind kind, double value);
  void SetWidthOrig(TWidthOrigin origin, TWidthKind kind, double value);
  [[nodiscard]] static double WidthDefault(TWidthKind kind);
  [[nodiscard]] static QString TextWidthPropName(TWidthKind kind);
  // "12,5" and "12.5" read 12.5; no number, or none above 0, reads nothing (null).
  [[nodiscard]] static TDouble ParseWidth(const QString& text);
  // The number with "." as decimal separator; empty for null.
  [[nodiscard]] static QString WidthToText(TDouble value);

  // ---- Master agreement ----
  [[nodiscard]] static QString MasterAgreementValueName(const QString& name);
  [[nodiscard]] TMasterAgreementKind MasterAgreementKind();
  void SetMasterAgreementKind(TMasterAgreementKind kind);
  [[nodiscard]] QString GetMasterAgreementValue(TBQItem* item, const QString& name);
  void SetMasterAgreementValue(TBQItem* item, const QString& name, const QString& value);
  [[nodiscard]] QString GetMasterAgreementNo(TBQItem* item) {
    return GetMasterAgreementValue(item, QStringLiteral("No"));
  }
  [[nodiscard]] QString GetMasterAgreementName(TBQItem* item) {
    return GetMasterAgreementValue(item, QStringLiteral("Name"));
  }
  [[nodiscard]] QString GetMasterAgreementData(TBQItem* item) {
    return GetMasterAgreementValue(item, QStringLiteral("Data"));
  }
  void SetMasterAgreementNo(TBQItem* item, const QString& value) {
    SetMasterAgreementValue(item, QStringLiteral("No"), value);
  }
  void SetMasterAgreementName(TBQItem* item, const QString& value) {
    SetMasterAgreementValue(item, QStringLiteral("Name"), value);
  }
  void SetMasterAgreementData(TBQItem* item, const QString& value) {
    SetMasterAgreementValue(item, QStringLiteral("Data"), value);
  }

  // ---- Order of cost-group bookings ----
  using TCGRefComparer = ::TCGRefComparer;
  // The comparer of the items' bookings, made on first use and kept until ClearCGComparer or
  // until the section's children are freed.
  [[nodiscard]] TCGRefComparer& BQCGRefComparer();
  void ClearCGComparer();

  // Registers with the storage (tag 9) the persistent classes of the BQ model and of the suite's
  // project data held here: items and their records, contracts, cost groups, resources, rooms.
  static void RegisterPersistentClasses(TOPProvider& provider);

  // ---- Overrides ----
  void ItemRemoved(TOPObjectBase* child) override;
  void FreeChildren() override;
  bool EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) override;
  bool EnumSubNames(int index, QString& name) override;

 private:
  void InvalidateWidths();

  // Sub-lists, owned; forgotten when removed.
  TBQItemList* FBQs = nullptr;
  TCGList* FCGs = nullptr;
  TContractList* FContracts = nullptr;
  TResourceList* FResources = nullptr;
  TBQBiddNotifyList* FBQBiddNotifies = nullptr;
  // Cached widths per kind, valid until a width is written or the children are freed.
  std::array<double, kWidthKindCount> FTextWidth{};
  std::array<bool, kWidthKindCount> FTextWidthValid{};
  std::array<TWidthOrigin, kWidthKindCount> FTextWidthOrigin{};
  TRoomList* FRooms = nullptr;
  std::unique_ptr<TCGRefComparer> FCGComparer;  // made on first use
};
