// The suite's contracts of a project: contracts awarded on BQs with their addenda (change orders),
// bills, deductions and warranties, and the catalogue of standard deductions. This program reads
// only the VAT of a contract; its contract list stays empty, so those lookups find nothing.
//
// Threading: main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include <QString>

#include "foundation/Utils.ZVBtypes.h"
#include "persistence/OP.Core.h"
#include "persistence/OP.Fields.h"
#include "persistence/OP.Tmp.h"
#include "persistence/RUZU.DB.Types.CO.h"
#include "persistence/RUZU.DB.Types.h"

class TProject;
class TContract;
class TContractList;
class TBill;
class TBillList;
class TDeduction;
class TDeductionList;
class TBillDeduc;
class TBillDeducList;
class TStdDeduct;
class TStdDeductList;
class TWarranty;
class TWarrantyList;
class TAddendum;
class TAddendumList;

using TBillKinds = TOPSet<TBillKind>;

using TContractBase = TOPObjectTemplate<TContract, TContractList>;
using TBillBase = TOPObjectTemplate<TBill, TBillList>;
using TBillListBase = TOPObjListTemplatePar<TBill, TContract>;
using TDeductionBase = TOPObjectTemplate<TDeduction, TDeductionList>;
using TDeductionListBase = TOPObjListTemplatePar<TDeduction, TContract>;
using TBillDeducBase = TOPObjectTemplate<TBillDeduc, TBillDeducList>;
using TBillDeducListBase = TOPObjListTemplatePar<TBillDeduc, TBill>;
using TStdDeductBase = TOPObjectTemplate<TStdDeduct, TStdDeductList>;
using TWarrantyBase = TOPObjectTemplate<TWarranty, TWarrantyList>;
using TWarrantyListBase = TOPObjListTemplatePar<TWarranty, TContract>;
using TAddendumBase = TOPObjectTemplate<TAddendum, TAddendumList>;
using TAddendumListBase = TOPObjListTemplatePar<TAddendum, TContract>;

// ---------------------------------------------------------------------------------------------------
// Contracts

class TContract : public TContractBase {
  OP_CLASS(TContract, TContractBase, OPIndexInfo(u"IndID", {ikUnique}), OPIndexInfo(u"IndProjectID"),
           OPIndexInfo(u"IndNo", {ikMainSort, ikCalculated}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FProjectID, OPFieldInfoDataKind(fdkGlobal), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPStringField, FNo, OPFieldInfoSize(20), OPFieldInfoIndex(2, 0))
  OP_FIELD(TOPStringField, FCap, OPFieldInfoSize(60))
  OP_FIELD(TOPDateField, FAwardContract)
  OP_FIELD(TOPLargeIntField, FAddressID)
  OP_FIELD(TOPStringField, FCG, OPFieldInfoSize(100))
  OP_FIELD(TOPFloatField, FVAT)
  OP_FIELD(TOPFloatField, FRetentionP)
  OP_FIELD(TOPMemoField, FNotice)
  OP_FIELD(TOPLargeIntField, FBQID)
  OP_FIELD(TOPFloatField, FDiscountP)
  OP_FIELD(TOPFloatField, FEPDiscountP)
  OP_FIELD(TOPIntegerField, FEPDiscountD)
  OP_FIELD(TOPCurrencyField, FAmount)
  OP_FIELD(TOPStringField, FUser, OPFieldInfoSize(20))
  OP_FIELD(TOPStringField, FChanger, OPFieldInfoSize(20))
  OP_FIELD(TOPStringField, FCreator, OPFieldInfoSize(20))
  OP_FIELD(TOPDateTimeField, FCreated)
  OP_FIELD(TOPDateTimeField, FChanged)
  OP_FIELD(TOPStringField, FAddressName, OPFieldInfoSize(50))
  OP_FIELD(TOPStringField, FAddressNameC, OPFieldInfoSize(50), OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPCurrencyField, FProjection)
  OP_FIELD(TOPCurrencyField, FSumBillSingle, OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPCurrencyField, FSumBillOther, OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPCurrencyField, FSumBill, OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPBooleanField, FVATDiffSubFromFinal)

 public:
  // ---- Lookups in the storage of `context`; results belong to the caller, detached ----
  [[nodiscard]] static TOPPtr<TContract> CreateContract(TOPContext* context, int64_t contract_id, int64_t project_id);
  [[nodiscard]] static TOPPtr<TContract> CreateContractBQ(TOPContext* context, int64_t bq_id, int64_t project_id);
  // False without context or back end.
  [[nodiscard]] static bool IsContractedBQ(TOPContext* context, int64_t bq_id, int64_t project_id);

  [[nodiscard]] TProject* Project() const;  // the project of the list holding the contract, or nullptr
  // Sub-lists, made and loaded on first use.
  [[nodiscard]] TAddendumList* Addendums();
  [[nodiscard]] TBillList* Bills();
  [[nodiscard]] TDeductionList* Deductions();
  [[nodiscard]] TWarrantyList* Warranties();
  [[nodiscard]] bool IsFinished();  // some bill is a final bill
  [[nodiscard]] std::vector<TCOInfo> COinfos();
  [[nodiscard]] std::vector<TDeductionRec> Deducts();
  // The warranties of the whole contract, their periods begun at the first final bill's date.
  [[nodiscard]] std::vector<TGuaranteeRec> Guarantees();

  void ItemRemoved(TOPObjectBase* child) override;
  bool EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) override;
  void CalcFieldData(TOPField& field) override;
  void DoBeforePost() override;
  void InitNew() override;
  bool GetFieldDecs(const TOPField& field, TOPDecs& decs) override;

 private:
  TAddendumList* FAddendums = nullptr;    // owned as a sub-list
  TBillList* FBills = nullptr;            // owned as a sub-list
  TDeductionList* FDeductions = nullptr;  // owned as a sub-list
  TWarrantyList* FWarranties = nullptr;   // owned as a sub-list
};

class TContractList : public TOPObjListTemplate<TContract> {
  OP_CLASS(TContractList, TOPObjListTemplate<TContract>)

 public:
  // The project above the list (through the content section that holds it), or nullptr.
  [[nodiscard]] TProject* Project() const;
  // The number of stored contracts; 0 without back end.
  [[nodiscard]] static int GetContractCount(TOPContext* context);
};

// ---------------------------------------------------------------------------------------------------
// Bills

class TBill : public TBillBase {
  OP_CLASS(TBill, TBillBase, OPIndexInfo(u"IndID", {ikUnique}), OPIndexInfo(u"IndContractID"),
           OPIndexInfo(u"IndSNo", {ikMainSort, ikCalculated}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FContractID, OPFieldInfoDataKind(fdkParent), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPSmallIntField, FKind)
  OP_FIELD(TOPIntegerField, FSNo, OPFieldInfoIndex(2, 0))
  OP_FIELD(TOPStringField, FNo, OPFieldInfoSize(20))
  OP_FIELD(TOPStringField, FCap, OPFieldInfoSize(60))
  OP_FIELD(TOPDateField, FDate_)
  OP_FIELD(TOPMemoField, FNotice)
  OP_FIELD(TOPDateField, FIncoming)
  OP_FIELD(TOPStringField, FInspector, OPFieldInfoSize(20))
  OP_FIELD(TOPDateField, FInspectDate)
  OP_FIELD(TOPCurrencyField, FAmount)
  OP_FIELD(TOPCurrencyField, FPayment)
  OP_FIELD(TOPDateField, FPayDate)
  OP_FIELD(TOPFloatField, FVAT)
  OP_FIELD(TOPBooleanField, FEPDiscounted)
  OP_FIELD(TOPIntegerField, FPosLink)
  OP_FIELD(TOPLargeIntField, FWarrantyID)
  OP_FIELD(TOPStringField, FKindStr, OPFieldInfoSize(25), OPFieldInfoDataKind(fdkPermeable))
  OP_FIELD(TOPCurrencyField, FEPAmmount, OPFieldInfoDataKind(fdkCalculated))

 public:
  // A stored number outside the enumeration reads bkInvalid; bkInvalid clears the field.
  [[nodiscard]] TBillKind Kind() const;
  void SetKind(TBillKind kind);
  // The bill identity this bill stands for; an invalid identity clears the field.
  [[nodiscard]] TBillRec PosLink() const;
  void SetPosLink(TBillRec rec);
  [[nodiscard]] bool IsSumAble() const;
  // The VAT rate that applies: a deduction bill takes the next, else the previous, final,
  // partial-final or on-account bill's rate; others their own; at last the contract's.
  [[nodiscard]] TDouble VatC();
  [[nodiscard]] std::vector<TDeductionRec> Deducts();
  [[nodiscard]] std::vector<TGuaranteeRec> Guarantees();
  [[nodiscard]] TContract* Contract() const;
  [[nodiscard]] TProject* Project() const;
  [[nodiscard]] TBillDeducList* Deductions();  // made and loaded on first use

  void ItemRemoved(TOPObjectBase* child) override;
  bool EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) override;
  void CalcFieldData(TOPField& field) override;
  void WritePermeableField(TOPField& field) override;
  void InitNew() override;
  bool GetFieldDecs(const TOPField& field, TOPDecs& decs) override;

 private:
  // This bill's identity for records: its kind, with its serial number for a partial final bill.
  [[nodiscard]] TBillRec OwnRec() const;
  [[nodiscard]] TDateVal BillDate() const;  // Date_, else PayDate, else null

  TBillDeducList* FDeductions = nullptr;  // owned as a sub-list
};

class TBillList : public TBillListBase {
  OP_CLASS(TBillList, TBillListBase)

 public:
  enum TBillDisplayKind : uint8_t { bdkAll, bdkNoteCurrent, bdkExistingUpTo, bdkAllExistsUpToOrNothing, bdkAllExists };

  // The sum of the payments of the bills of those kinds whose payment is set; null when none is.
  [[nodiscard]] TCurrency GetSum(TBillKinds kinds);
  [[nodiscard]] int GetBillCount(TBillKinds kinds);
  // The bill identities a user may choose for a bill (existing ones of the filter, then free ones);
  // empty after any failure.
  void GetBillDisplayList(TBillDisplayKind kind, int add, std::vector<TBillRec>& result, TBill* current);
  // The same over the stored bills of that contract.
  static void GetBillDisplayList(TOPContext* context, TBillDisplayKind kind, int add, std::vector<TBillRec>& result,
                                 TBill* current, int64_t contract_id);
};

// ---------------------------------------------------------------------------------------------------
// Deductions of a contract and of a bill; the catalogue of standard deductions

class TDeduction : public TDeductionBase {
  OP_CLASS(TDeduction, TDeductionBase, OPIndexInfo(u"IndID", {ikUnique}), OPIndexInfo(u"IndParentID"),
           OPIndexInfo(u"IndNo", {ikMainSort, ikCalculated}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FParentID, OPFieldInfoDataKind(fdkParent), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPStringField, FNo, OPFieldInfoSize(20), OPFieldInfoIndex(2, 0))
  OP_FIELD(TOPStringField, FCap, OPFieldInfoSize(60))
  OP_FIELD(TOPCurrencyField, FAmount)
  OP_FIELD(TOPMemoField, FNotice)
  OP_FIELD(TOPFloatField, FPercent)

 public:
  bool GetFieldDecs(const TOPField& field, TOPDecs& decs) override;
};

class TDeductionList : public TDeductionListBase {
  OP_CLASS(TDeductionList, TDeductionListBase)
};

class TBillDeduc : public TBillDeducBase {
  OP_CLASS(TBillDeduc, TBillDeducBase, OPIndexInfo(u"IndID", {ikUnique}), OPIndexInfo(u"IndParentID"),
           OPIndexInfo(u"IndNo", {ikMainSort, ikCalculated}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FParentID, OPFieldInfoDataKind(fdkParent), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPStringField, FNo, OPFieldInfoSize(20), OPFieldInfoIndex(2, 0))
  OP_FIELD(TOPStringField, FCap, OPFieldInfoSize(60))
  OP_FIELD(TOPCurrencyField, FAmount)
  OP_FIELD(TOPMemoField, FNotice)
  OP_FIELD(TOPFloatField, FPercent)

 public:
  bool GetFieldDecs(const TOPField& field, TOPDecs& decs) override;
};

class TBillDeducList : public TBillDeducListBase {
  OP_CLASS(TBillDeducList, TBillDeducListBase)
};

class TStdDeduct : public TStdDeductBase {
  OP_CLASS(TStdDeduct, TStdDeductBase)
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID))
  OP_FIELD(TOPStringField, FNo, OPFieldInfoSize(20))
  OP_FIELD(TOPStringField, FCap, OPFieldInfoSize(60))
  OP_FIELD(TOPCurrencyField, FAmount)
  OP_FIELD(TOPFloatField, FPercent)
  OP_FIELD(TOPMemoField, FNotice)
};

class TStdDeductList : public TOPObjListTemplate<TStdDeduct> {
  OP_CLASS(TStdDeductList, TOPObjListTemplate<TStdDeduct>)

 public:
  // Copies the whole catalogue into the deductions of the contract or the bill, posting each; inside
  // one storage transaction, rolled back when anything fails.
  void AddTo(TContract& target);
  void AddTo(TBill& target);
  // Replaces the whole catalogue by the deductions of the contract or the bill, likewise.
  void SaveFrom(TContract& source);
  void SaveFrom(TBill& source);
};

// ---------------------------------------------------------------------------------------------------
// Warranties and addenda

class TWarranty : public TWarrantyBase {
  OP_CLASS(TWarranty, TWarrantyBase, OPIndexInfo(u"IndID", {ikUnique}), OPIndexInfo(u"IndContractID"),
           OPIndexInfo(u"IndEndDate", {ikDescending, ikMainSort, ikCalculated}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FContractID, OPFieldInfoDataKind(fdkParent), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPLargeIntField, FBillID)
  OP_FIELD(TOPFloatField, FPercent)
  OP_FIELD(TOPCurrencyField, FAmmount)
  OP_FIELD(TOPDateField, FBeginDate)
  OP_FIELD(TOPFloatField, FPeriodYears)
  OP_FIELD(TOPBooleanField, FBankGuarantee)
  OP_FIELD(TOPDateField, FEndDate, OPFieldInfoDataKind(fdkCalculated), OPFieldInfoIndex(2, 0))
  OP_FIELD(TOPStringField, FCap)
  OP_FIELD(TOPMemoField, FNotice)

 public:
  // The record of the warranty; its ID is the bill it belongs to (null for the whole contract).
  [[nodiscard]] TGuaranteeRec GuaranteeRec();
  [[nodiscard]] TContract* Contract() const;
  [[nodiscard]] TProject* Project() const;

  void CalcFieldData(TOPField& field) override;
  void InitNew() override;
  bool GetFieldDecs(const TOPField& field, TOPDecs& decs) override;
};

class TWarrantyList : public TWarrantyListBase {
  OP_CLASS(TWarrantyList, TWarrantyListBase)

 public:
  // Adds and posts a warranty from the options "CO.WarantyPerc" and "CO.WarantyPeriod"; false, and
  // nothing added, when neither gives a number.
  bool AddStd();
};

class TAddendum : public TAddendumBase {
  OP_CLASS(TAddendum, TAddendumBase, OPIndexInfo(u"IndID", {ikUnique}), OPIndexInfo(u"IndContractID"),
           OPIndexInfo(u"IndNo", {ikMainSort, ikCalculated}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FContractID, OPFieldInfoDataKind(fdkParent), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPStringField, FNo, OPFieldInfoSize(20), OPFieldInfoIndex(2, 0))
  OP_FIELD(TOPStringField, FCap, OPFieldInfoSize(60))
  OP_FIELD(TOPMemoField, FNotice)
  OP_FIELD(TOPStringField, FInspector, OPFieldInfoSize(20))
  OP_FIELD(TOPDateField, FInspectDate)
  OP_FIELD(TOPCurrencyField, FAmount)
};

class TAddendumList : public TAddendumListBase {
  OP_CLASS(TAddendumList, TAddendumListBase)
};
