/*
 * Derives values from the stored records of contracts: payment sums, VAT rates, guarantee periods,
 * deduction records and the bill identities a bill can take. An item finds its surroundings by
 * climbing from its list to the list's owner, so a bill reaches its project through its contract,
 * and a missing link comes back as null. Downwards, sub-lists are loaded through accessors whose
 * cached pointers ItemRemoved resets. A final bill uses its own deductions and warranties and
 * falls back to those of the contract when it has none. Null is kept apart from zero because it is
 * what sets off such fallbacks, as with the VAT rate.
 */
#include "model/suite/RUZU.DB.Project.Contract.h"

#include <algorithm>

#include "foundation/DateTime.h"
#include "foundation/Utils.DateFct.h"
#include "model/RUZU.DB.Project.h"
#include "model/internal/Lookups.h"
#include "model/suite/RUZU.DB.Address.h"
#include "persistence/OP.Filter.h"
#include "persistence/RUZU.DB.Opts.h"

using model::internal::DetachFirst;
using model::internal::Example;
using model::internal::TemporaryList;

namespace {

// The union of the two sets below, which share no kind, so FSumBill equals FSumBillSingle plus
// FSumBillOther. A kind added to one of them has to be added here too. Deduction bills are in none
// of the sets and so do not count in the sums.
constexpr TBillKinds kSumKinds{TBillKind::bkFinish, TBillKind::bkFinishPart, TBillKind::bkPart, TBillKind::bkSingle,
                               TBillKind::bkWarranty};
constexpr TBillKinds kSingleKinds{TBillKind::bkSingle, TBillKind::bkWarranty};
// Besides the sum, this set decides which neighbours lend a deduction bill their VAT rate and
// which kinds the bdkAllExists display list covers.
constexpr TBillKinds kOtherKinds{TBillKind::bkFinish, TBillKind::bkFinishPart, TBillKind::bkPart};

// The project may be null, since callers pass whatever their climb through the parents found.
TDecs ProjectDecs(TProject* project, TProject::TDecsKind kind) { return TProject::GetDecs_(project, kind, -1, {}); }

// Keeps an unset field null instead of 0; VatC needs the difference, as a rate of 0 is valid and
// must not fall through to the contract's rate.
TDouble RoundedFloat(const TOPField& field) { return field.IsNull() ? TDouble() : TDouble(field.AsRoundedFloat()); }

TDateVal DateOfField(const TOPField& field) { return field.IsNull() ? TDateVal() : TDateVal(field.AsDate()); }

// The record of a deduction of a contract or a bill.
template <class D>
TDeductionRec DeductionRec(const D& d) {
  TDeductionRec rec;
  rec.ID = d.FID().AsLargeInt();
  rec.No = d.FNo().AsString();
  rec.Cap = d.FCap().AsString();
  // A percentage wins over an amount when both are set: 5 percent with an amount of 200 gives the
  // value 5. IsPercent tells the reader of the record which of the two Value holds; with neither
  // set, Value keeps its default.
  rec.IsPercent = !d.FPercent().IsNull();
  if (rec.IsPercent) {
    rec.Value = TDouble(d.FPercent().AsRoundedFloat());
  } else if (!d.FAmount().IsNull()) {
    rec.Value = TDouble(d.FAmount().AsRoundedCurrency().ToDouble());
  }
  return rec;
}

// A template because the deduction lists of contracts and bills are separate classes with the same
// child interface. The records keep the list's order.
template <class L>
std::vector<TDeductionRec> DeductionRecs(L& list) {
  std::vector<TDeductionRec> recs;
  for (auto* d = list.FirstChild(); d; d = d->NextSibling()) recs.push_back(DeductionRec(*d));
  return recs;
}

// The five fields a deduction shares with the catalogue.
template <class From, class To>
void CopyDeduction(const From& from, To& to) {
  // Identity and parent fields are left out on purpose, so the new record keeps its own. The pairs
  // bind as const, hence the copy of the target field before Assign.
  for (const auto& [source, target] :
       {std::pair{TOPField(from.FNo()), TOPField(to.FNo())}, std::pair{TOPField(from.FCap()), TOPField(to.FCap())},
        std::pair{TOPField(from.FAmount()), TOPField(to.FAmount())},
        std::pair{TOPField(from.FPercent()), TOPField(to.FPercent())},
        std::pair{TOPField(from.FNotice()), TOPField(to.FNotice())}}) {
    TOPField to_field = target;
    to_field.Assign(&source);
  }
}

// Runs `work` inside a transaction of `provider` (when there is one): committed at the end, rolled
// back when it raises.
template <class Work>
void InTransaction(TOPProvider* provider, Work work) {
  // Start and commit lie outside the try block, so the rollback answers exceptions from the work
  // itself. Without a provider the work still runs, just with no transaction around it.
  if (provider) provider->TransactionStart();
  try {
    work();
  } catch (...) {
    if (provider) provider->TransactionRollback();
    // The exception goes on to the caller after the rollback, so a failed copy is not mistaken for
    // a finished one.
    throw;
  }
  if (provider) provider->TransactionCommit();
}

// The warranty records of `contract` whose ID equals `id` (both null, or equal values), in order.
std::vector<TGuaranteeRec> WarrantiesWithID(TContract& contract, const TInt64& id) {
  // A null id selects the warranties of the whole contract, a bill's ID those of that bill. The
  // records are copies, so callers can fill in dates and bill without touching the stored
  // warranties.
  std::vector<TGuaranteeRec> recs;
  for (TWarranty* w = contract.Warranties()->FirstChild(); w; w = w->NextSibling()) {
    TGuaranteeRec rec = w->GuaranteeRec();
    if (rec.ID == id) recs.push_back(rec);
  }
  return recs;
}

bool Contains(const std::vector<TBillRec>& recs, const TBillRec& rec) {
  return std::any_of(recs.begin(), recs.end(), [&rec](const TBillRec& r) { return rec == r; });
}

}  // namespace

// ===================================================================================================
// Contracts

TOPPtr<TContract> TContract::CreateContract(TOPContext* context, int64_t contract_id, int64_t project_id) {
  // Lookup by example: the fields set on the example are the search values, and foAnd requires
  // them all to match. The first hit is detached because the list that loaded it is gone when the
  // function returns.
  TOPPtr<TContractList> list = TemporaryList<TContractList>(context);
  TOPPtr<TContract> example = Example<TContract>();
  example->FProjectID().SetAsLargeInt(project_id);
  example->FID().SetAsLargeInt(contract_id);
  list->Load(example.get(), foAnd);
  return DetachFirst<TContract>(*list);
}

// Works like CreateContract with the BQ as key. If several contracts match the BQ, the first one
// loaded is returned.
TOPPtr<TContract> TContract::CreateContractBQ(TOPContext* context, int64_t bq_id, int64_t project_id) {
  TOPPtr<TContractList> list = TemporaryList<TContractList>(context);
  TOPPtr<TContract> example = Example<TContract>();
  example->FProjectID().SetAsLargeInt(project_id);
  example->FBQID().SetAsLargeInt(bq_id);
  list->Load(example.get(), foAnd);
  return DetachFirst<TContract>(*list);
}

// Asks the provider for existence with the same two search values as CreateContractBQ, so no
// contract has to be loaded.
bool TContract::IsContractedBQ(TOPContext* context, int64_t bq_id, int64_t project_id) {
  TOPProvider* provider = context ? context->Provider() : nullptr;
  if (!provider) return false;
  TOPPtr<TContract> example = Example<TContract>();
  example->FProjectID().SetAsLargeInt(project_id);
  example->FBQID().SetAsLargeInt(bq_id);
  return provider->Exists(*example, foAnd);
}

TProject* TContract::Project() const {
  const TContractList* list = Parent();
  return list ? list->Project() : nullptr;
}

// Code in this class that needs the content goes through these accessors, because the member
// pointers can still be null. Calling one can therefore read from storage.
TAddendumList* TContract::Addendums() { return GetLoadedSubList(FAddendums); }
TBillList* TContract::Bills() { return GetLoadedSubList(FBills); }
TDeductionList* TContract::Deductions() { return GetLoadedSubList(FDeductions); }
TWarrantyList* TContract::Warranties() { return GetLoadedSubList(FWarranties); }

// A bkFinishPart bill does not finish the contract; only bkFinish counts.
bool TContract::IsFinished() {
  for (TBill* b = Bills()->FirstChild(); b; b = b->NextSibling())
    if (b->Kind() == TBillKind::bkFinish) return true;
  return false;
}

std::vector<TCOInfo> TContract::COinfos() {
  std::vector<TCOInfo> infos;
  for (TAddendum* a = Addendums()->FirstChild(); a; a = a->NextSibling()) {
    TCOInfo info;
    info.ZVBID = a->FID().AsLargeInt();
    info.SetCONoStr(a->FNo().AsString());
    info.SetCOReasCap(a->FCap().AsString());
    info.SetCOReasNotice(a->FNotice().AsString());
    info.CODate = DateOfField(a->FInspectDate());
    // An addendum without an amount leaves the value at its default, so it can be told from one
    // with an amount of 0.
    if (!a->FAmount().IsNull()) info.ZVBValue = TCurrency(a->FAmount().AsCurrency());
    infos.push_back(info);
  }
  return infos;
}

std::vector<TDeductionRec> TContract::Deducts() { return DeductionRecs(*Deductions()); }

std::vector<TGuaranteeRec> TContract::Guarantees() {
  // Looks for contract-wide warranties first; when there are none, the bills need not be loaded at
  // all.
  std::vector<TGuaranteeRec> recs = WarrantiesWithID(*this, TInt64());
  if (recs.empty()) return recs;
  TDateVal begin;
  // The first final bill in list order settles the start, even if both its dates are null; later
  // final bills are not consulted. With no final bill, begin stays null and CheckDate gets a null
  // date.
  for (TBill* b = Bills()->FirstChild(); b; b = b->NextSibling()) {
    if (b->Kind() != TBillKind::bkFinish) continue;
    begin = !b->FDate_().IsNull() ? DateOfField(b->FDate_()) : DateOfField(b->FPayDate());
    break;
  }
  for (TGuaranteeRec& rec : recs) rec.Date.CheckDate(begin);
  return recs;
}

// The cached pointer has to be cleared when its list leaves, or the accessor and EnumSubs would
// hand out a dangling one.
void TContract::ItemRemoved(TOPObjectBase* child) {
  if (child == FAddendums) FAddendums = nullptr;
  if (child == FBills) FBills = nullptr;
  if (child == FDeductions) FDeductions = nullptr;
  if (child == FWarranties) FWarranties = nullptr;
  TContractBase::ItemRemoved(child);
}

// Indexes run from 0 without gaps, and false marks the end. Without must_allocate the result can
// be true with a null child, which means the sub-list exists as a slot but has not been made yet.
// A further sub-list needs a case here and a line in ItemRemoved.
bool TContract::EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) {
  switch (index) {
    case 0:
      child = must_allocate ? Addendums() : FAddendums;
      return true;
    case 1:
      child = must_allocate ? Bills() : FBills;
      return true;
    case 2:
      child = must_allocate ? Deductions() : FDeductions;
      return true;
    case 3:
      child = must_allocate ? Warranties() : FWarranties;
      return true;
    default:
      return false;
  }
}

void TContract::CalcFieldData(TOPField& field) {
  if (field == FAddressNameC()) {
    // The name from the address record takes precedence; the name stored in the contract serves
    // when there is no address ID or the lookup fails.
    QString name;
    if (FAddressID().IsNull() || !TAddrPartName::GetName(Context(), FAddressID().AsLargeInt(), name))
      name = FAddressName().AsString();
    field.SetAsString(name);
    return;
  }
  const bool single = field == FSumBillSingle();
  const bool other = field == FSumBillOther();
  if (single || other || field == FSumBill()) {
    // Reading one of the three sums loads the bills if needed. A null sum clears the field, so "no
    // payments yet" differs from payments that add up to 0.
    const TCurrency sum = Bills()->GetSum(single ? kSingleKinds : other ? kOtherKinds : kSumKinds);
    if (sum.IsNull()) {
      field.Clear();
    } else {
      field.SetAsCurrency(sum.Value());
    }
  }
}

void TContract::DoBeforePost() {
  TContractBase::DoBeforePost();
  StampChanged(FChanged(), FChanger());
}

void TContract::InitNew() {
  TContractBase::InitNew();
  StampCreated(FCreated(), FCreator());
  // Has to follow StampCreated, which fills the creator copied here.
  FUser().SetAsString(FCreator().AsString());
  // With a project, its VAT is taken over even when it is null; the option is consulted only for a
  // contract without a project.
  if (TProject* project = Project()) {
    if (!project->FID().IsNull()) FProjectID().SetAsLargeInt(project->FID().AsLargeInt());
    const TOPField vat = project->FVAT();
    FVAT().Assign(&vat);
  } else if (const TDouble vat = ZVBOpts().ODVAT.GetAsFloatVal(); !vat.IsNull()) {
    FVAT().SetAsFloat(vat.Value());
  }
  // DateOf drops the time of day, as the field holds a date.
  FAwardContract().SetAsDate(DateOf(Now()));
  if (const TDouble retention = ZVBOpts().CORetention.GetAsFloatVal(); !retention.IsNull())
    FRetentionP().SetAsFloat(retention.Value());
  FVATDiffSubFromFinal().SetAsBoolean(true);
}

bool TContract::GetFieldDecs(const TOPField& field, TOPDecs& decs) {
  TProject* project = Project();
  // The data type is tested first, so all currency fields share the dkTP decimals and the later
  // branches deal with percentages only.
  if (field.DataType() == fdtCurrency) {
    decs = ProjectDecs(project, TProject::dkTP);
  } else if (field == FVAT()) {
    decs = ProjectDecs(project, TProject::dkVAT);
  } else if (field == FRetentionP()) {
    decs = ProjectDecs(project, TProject::dkRetention);
  } else if (field == FDiscountP()) {
    decs = ProjectDecs(project, TProject::dkDiscount);
  } else if (field == FEPDiscountP()) {
    decs = ProjectDecs(project, TProject::dkEPDiscount);
  } else {
    return TContractBase::GetFieldDecs(field, decs);
  }
  return true;
}

// The cast relies on GetSpecialParent searching for exactly TProject's class; a null result passes
// through the cast unchanged.
TProject* TContractList::Project() const { return static_cast<TProject*>(GetSpecialParent(TProject::ClassType())); }

int TContractList::GetContractCount(TOPContext* context) {
  TOPProvider* provider = context ? context->Provider() : nullptr;
  if (!provider) return 0;
  // The filter names only the class, so the contracts of all projects are counted, not those of
  // one list.
  IOPFilterPtr filter = CreateOPFilter();
  filter->SetOPClass(&TContract::ClassType());
  return provider->ObjCount(filter);
}

// ===================================================================================================
// Bills

TBillKind TBill::Kind() const {
  if (FKind().IsNull()) return TBillKind::bkInvalid;
  const int32_t value = FKind().AsInteger();
  // The upper bound is the last accepted kind. An enumerator placed after bkWarranty would read as
  // bkInvalid until this bound is moved.
  return value >= 0 && value <= static_cast<int32_t>(TBillKind::bkWarranty) ? static_cast<TBillKind>(value)
                                                                            : TBillKind::bkInvalid;
}

void TBill::SetKind(TBillKind kind) {
  if (kind == TBillKind::bkInvalid) {
    FKind().Clear();
  } else {
    FKind().SetAsInteger(static_cast<int32_t>(kind));
  }
}

// The identity is stored as a single integer: SetPosLink writes GetAsInteger, and Create turns
// that number back into a record.
TBillRec TBill::PosLink() const { return FPosLink().IsNull() ? TBillRec() : TBillRec::Create(FPosLink().AsInteger()); }

void TBill::SetPosLink(TBillRec rec) {
  if (rec.GetIsValid()) {
    FPosLink().SetAsInteger(rec.GetAsInteger());
  } else {
    FPosLink().Clear();
  }
}

bool TBill::IsSumAble() const { return kSumKinds.Contains(Kind()); }

TContract* TBill::Contract() const {
  const TBillList* list = Parent();
  return list ? list->Parent() : nullptr;
}

TProject* TBill::Project() const {
  const TContract* contract = Contract();
  return contract ? contract->Project() : nullptr;
}

TBillDeducList* TBill::Deductions() { return GetLoadedSubList(FDeductions); }

TDouble TBill::VatC() {
  TDouble result;
  const TBillKind kind = Kind();
  if (kind == TBillKind::bkDeduction) {
    // The rate of the next bill that is no deduction bill, else of the previous one.
    auto neighbour = [](TBill* b, bool forward) {
      // Steps over a run of deduction bills, so several in a row end up at the same neighbour on
      // each side.
      do {
        b = forward ? b->NextSibling() : b->PrevSibling();
      } while (b && b->Kind() == TBillKind::bkDeduction);
      return b;
    };
    // Forward is tried before backward. With the order bkPart at 20, bkDeduction, bkSingle, the
    // next bill is no source of a rate, so the deduction bill takes 20 from the bkPart bill before
    // it.
    for (const bool forward : {true, false}) {
      const TBill* other = neighbour(this, forward);
      // A neighbour of another kind ends the search in that direction; it is not skipped to look
      // further.
      if (!other || !kOtherKinds.Contains(other->Kind())) continue;
      result = RoundedFloat(other->FVAT());
      // Ends the search even if the neighbour's rate is null; the contract's rate then applies,
      // not that of the other neighbour.
      break;
    }
  } else if (kind != TBillKind::bkInvalid) {
    result = RoundedFloat(FVAT());
  }
  // Reached with a null result also for a bill of invalid kind, which goes straight to the
  // contract's rate.
  if (result.IsNull()) {
    if (const TContract* contract = Contract()) result = RoundedFloat(contract->FVAT());
  }
  return result;
}

TBillRec TBill::OwnRec() const {
  const TBillKind kind = Kind();
  // Only partial final bills carry a number, since there can be several; for other kinds, and
  // without a serial number, it is 0.
  const uint16_t number =
      kind == TBillKind::bkFinishPart && !FSNo().IsNull() ? static_cast<uint16_t>(FSNo().AsInteger()) : 0;
  return TBillRec::Create(kind, number);
}

TDateVal TBill::BillDate() const { return !FDate_().IsNull() ? DateOfField(FDate_()) : DateOfField(FPayDate()); }

std::vector<TDeductionRec> TBill::Deducts() {
  std::vector<TDeductionRec> recs;
  const TBillKind kind = Kind();
  // Bills of other kinds have no deductions of their own to report, so the list stays empty
  // without loading anything.
  if (kind != TBillKind::bkFinish && kind != TBillKind::bkFinishPart) return recs;
  recs = DeductionRecs(*Deductions());
  if (!recs.empty()) {
    // Own deductions replace the contract's entirely; the two are not merged. Only bkFinish falls
    // back to the contract, so a bkFinishPart bill without deductions returns an empty list.
    // IsFromBill records which source was used.
    for (TDeductionRec& rec : recs) rec.IsFromBill = true;
  } else if (TContract* contract = Contract(); contract && kind == TBillKind::bkFinish) {
    recs = contract->Deducts();
    for (TDeductionRec& rec : recs) rec.IsFromBill = false;
  }
  // Set for both sources, so deductions taken from the contract also point to this bill.
  for (TDeductionRec& rec : recs) rec.Bill = OwnRec();
  return recs;
}

std::vector<TGuaranteeRec> TBill::Guarantees() {
  std::vector<TGuaranteeRec> recs;
  const TBillKind kind = Kind();
  TContract* contract = Contract();
  if ((kind != TBillKind::bkFinish && kind != TBillKind::bkFinishPart) || !contract) return recs;
  // A bill without an ID searches with null and so gets the contract-wide warranties at once, even
  // if it is a bkFinishPart bill.
  recs = WarrantiesWithID(*contract, FID().IsNull() ? TInt64() : TInt64(FID().AsLargeInt()));
  // As with deductions, only the final bill inherits from the contract, and only when it has no
  // warranty of its own.
  if (recs.empty() && kind == TBillKind::bkFinish) recs = WarrantiesWithID(*contract, TInt64());
  const TDateVal date = BillDate();
  for (TGuaranteeRec& rec : recs) {
    rec.Bill = OwnRec();
    // A start date entered in the warranty stands; the bill's date is used only where it is
    // missing.
    if (rec.Date.Begin_.IsNull()) rec.Date.CheckDate(date);
  }
  return recs;
}

void TBill::ItemRemoved(TOPObjectBase* child) {
  if (child == FDeductions) FDeductions = nullptr;
  TBillBase::ItemRemoved(child);
}

bool TBill::EnumSubs(int index, TOPObjectBase*& child, bool must_allocate) {
  // The deductions are the one sub-list; as in TContract, the child may be null unless
  // must_allocate is set.
  if (index != 0) return false;
  child = must_allocate ? Deductions() : FDeductions;
  return true;
}

void TBill::CalcFieldData(TOPField& field) {
  // The text is not stored but derived from the kind; WritePermeableField is the way back, turning
  // an assigned text into FKind.
  if (field == FKindStr()) {
    field.SetAsString(TBillRec::GetKindStr_(Kind()));
    return;
  }
  if (field == FEPAmmount()) {
    const TContract* contract = Contract();
    // Without an amount, a contract or a discount rate there is nothing to compute, and the field
    // is left as it is.
    if (FAmount().IsNull() || !contract || contract->FEPDiscountP().IsNull()) return;
    TOPDecs decs;
    const Currency amount = FAmount().AsCurrency();
    // The product is formed in Extended before the conversion to Currency. An amount of 1234.56 at
    // 2.5 percent gives 30.864, which becomes 30.86 if the project's decimals ask for two places.
    Currency discount =
        Currency::FromExtended(amount.ToExtended() * static_cast<Extended>(contract->FEPDiscountP().AsFloat()) / 100);
    if (GetFieldDecs(FAmount(), decs)) discount = decs.Round(discount);
    field.SetAsCurrency(discount);
  }
}

void TBill::WritePermeableField(TOPField& field) {
  if (field == FKindStr()) SetKind(TBillRec::GetKindFromStr(field.AsString()));
}

void TBill::InitNew() {
  TBillBase::InitNew();
  FEPDiscounted().SetAsBoolean(false);
}

bool TBill::GetFieldDecs(const TOPField& field, TOPDecs& decs) {
  if (field.DataType() == fdtCurrency) {
    decs = ProjectDecs(Project(), TProject::dkTP);
  } else if (field == FVAT()) {
    decs = ProjectDecs(Project(), TProject::dkVAT);
  } else {
    return TBillBase::GetFieldDecs(field, decs);
  }
  return true;
}

TCurrency TBillList::GetSum(TBillKinds kinds) {
  // Starts as null and becomes a value with the first payment found. That first addition reads
  // Value() of the null sum, which has to count as 0. Payments of 100, unset and 50 give 150.
  TCurrency sum;
  for (TBill* b = FirstChild(); b; b = b->NextSibling()) {
    if (!kinds.Contains(b->Kind()) || b->FPayment().IsNull()) continue;
    sum = TCurrency(sum.Value() + b->FPayment().AsCurrency());
  }
  return sum;
}

// Applies the same test as GetSum, so it is the number of payments in that sum.
int TBillList::GetBillCount(TBillKinds kinds) {
  int count = 0;
  for (TBill* b = FirstChild(); b; b = b->NextSibling())
    if (kinds.Contains(b->Kind()) && !b->FPayment().IsNull()) ++count;
  return count;
}

void TBillList::GetBillDisplayList(TBillDisplayKind kind, int add, std::vector<TBillRec>& result, TBill* current) {
  // Cleared first, because several paths below return early and must leave an empty list.
  result.clear();
  try {
    std::vector<TBillRec> existing;
    TBillKinds filter;  // empty: every kind
    int walked = 0;
    // Every identity is offered here, used or not: existing stays empty and so excludes nothing.
    // The count only serves to size the list.
    if (kind == bdkAll) {
      walked = Count();
    } else {
      filter = kOtherKinds;
      const bool up_to = kind == bdkExistingUpTo || kind == bdkAllExistsUpToOrNothing;
      if (kind != bdkAllExists) {
        // The remaining modes depend on the current bill, so without one, or with an invalid kind,
        // the result is empty.
        if (!current || current->Kind() == TBillKind::bkInvalid) return;
        const TBillKind current_kind = current->Kind();
        filter = TBillKinds{current_kind};
        // A final or partial final bill can also cover the on-account bills before it, so their
        // kind joins the filter in the up-to modes.
        if (up_to && (current_kind == TBillKind::bkFinish || current_kind == TBillKind::bkFinishPart))
          filter.Include(TBillKind::bkPart);
      }
      for (TBill* b = FirstChild(); b; b = b->NextSibling()) {
        // Stopping instead of skipping relies on the list being sorted by FSNo, its main sort
        // index.
        if (up_to && current && b->FSNo().AsInteger() >= current->FSNo().AsInteger()) break;
        if (b == current && kind != bdkAllExists) continue;
        // Counts all bills passed, including those the filter rejects below, because this number
        // sets the minimum length of the free list.
        ++walked;
        if (!filter.Contains(b->Kind())) continue;
        const TBillRec link = b->PosLink();
        // What is collected is the identity the bill stands for, not its own kind and number.
        if (filter.Contains(link.GetKind())) {
          existing.push_back(link);
        } else if (kind == bdkAllExistsUpToOrNothing) {
          // One matching bill without a usable link is enough to give up; the result is still
          // empty at this point.
          return;
        }
      }
    }
    result = existing;
    // Free identities follow for bdkAll and bdkNoteCurrent in any case, for the other modes only
    // when add is positive.
    if (add <= 0 && kind != bdkAll && kind != bdkNoteCurrent) return;
    const TBillRec final_bill = TBillRec::Create(TBillKind::bkFinish, 0);
    if ((filter.IsEmpty() || filter.Contains(TBillKind::bkFinish)) && !Contains(existing, final_bill))
      result.push_back(final_bill);
    for (const TBillKind free_kind : {TBillKind::bkPart, TBillKind::bkFinishPart}) {
      if (!filter.IsEmpty() && !filter.Contains(free_kind)) continue;
      int wanted = add >= 1 ? add : (free_kind == TBillKind::bkPart ? 30 : 10);
      // Rounds up to the next multiple of ten above the number walked, so the list outgrows the
      // bills: 37 gives 40, and 40 gives 50.
      if (wanted < walked) wanted = (walked + 10) / 10 * 10;
      int added = 0;
      // Numbers already linked are passed over without counting. With bkPart links 1 and 3 from
      // two bills and add 2, numbers 2 and 4 are appended. The counter is 32 bits wide so that it
      // can pass 0xFFFF and end the loop; a 16-bit one would wrap to 0.
      for (uint32_t number = 1; added < wanted && number <= 0xFFFF; ++number) {
        const TBillRec rec = TBillRec::Create(free_kind, static_cast<uint16_t>(number));
        if (Contains(existing, rec)) continue;
        result.push_back(rec);
        ++added;
      }
    }
  } catch (const std::exception&) {
    // Drops entries added before the failure, so the caller sees no half-filled list.
    result.clear();
  }
}

void TBillList::GetBillDisplayList(TOPContext* context, TBillDisplayKind kind, int add, std::vector<TBillRec>& result,
                                   TBill* current, int64_t contract_id) {
  // The temporary list can go at the end, since the result holds records by value and no pointers
  // to its bills.
  TOPPtr<TBillList> list = TemporaryList<TBillList>(context);
  TOPPtr<TBill> example = Example<TBill>();
  example->FContractID().SetAsLargeInt(contract_id);
  list->Load(example.get(), foAnd);
  list->GetBillDisplayList(kind, add, result, current);
}

// ===================================================================================================
// Deductions

bool TDeduction::GetFieldDecs(const TOPField& field, TOPDecs& decs) {
  // Only the percentage has decimals of its own; the amount is left to the base class. The project
  // is found through the list and its contract.
  if (!(field == FPercent())) return TDeductionBase::GetFieldDecs(field, decs);
  const TDeductionList* list = Parent();
  const TContract* contract = list ? list->Parent() : nullptr;
  decs = ProjectDecs(contract ? contract->Project() : nullptr, TProject::dkDeduction);
  return true;
}

// The same rule as for TDeduction, with one step more: bill, contract, project.
bool TBillDeduc::GetFieldDecs(const TOPField& field, TOPDecs& decs) {
  if (!(field == FPercent())) return TBillDeducBase::GetFieldDecs(field, decs);
  const TBillDeducList* list = Parent();
  const TBill* bill = list ? list->Parent() : nullptr;
  decs = ProjectDecs(bill ? bill->Project() : nullptr, TProject::dkDeduction);
  return true;
}

namespace {

template <class L>
void AddCatalogueTo(TStdDeductList& catalogue, L& target) {
  // Adds to what the target already holds and does not look for duplicates, so a second call
  // enters the catalogue again. The target list is loaded before the transaction starts, because
  // the callers below evaluate it as an argument.
  InTransaction(catalogue.Provider(), [&] {
    catalogue.Load();
    for (TStdDeduct* entry = catalogue.FirstChild(); entry; entry = entry->NextSibling()) {
      auto* deduction = target.Add();
      CopyDeduction(*entry, *deduction);
      deduction->Post();
    }
  });
}

template <class L>
void SaveCatalogueFrom(TStdDeductList& catalogue, L& source) {
  InTransaction(catalogue.Provider(), [&] {
    // Loaded first so that DeleteChildren has the stored entries to delete. An empty source thus
    // leaves an empty catalogue.
    catalogue.Load();
    catalogue.DeleteChildren();
    for (auto* deduction = source.FirstChild(); deduction; deduction = deduction->NextSibling()) {
      TStdDeduct* entry = catalogue.Add();
      CopyDeduction(*deduction, *entry);
      entry->Post();
    }
  });
}

}  // namespace

void TStdDeductList::AddTo(TContract& target) { AddCatalogueTo(*this, *target.Deductions()); }
void TStdDeductList::AddTo(TBill& target) { AddCatalogueTo(*this, *target.Deductions()); }
void TStdDeductList::SaveFrom(TContract& source) { SaveCatalogueFrom(*this, *source.Deductions()); }
void TStdDeductList::SaveFrom(TBill& source) { SaveCatalogueFrom(*this, *source.Deductions()); }

// ===================================================================================================
// Warranties

TGuaranteeRec TWarranty::GuaranteeRec() {
  TGuaranteeRec rec;
  // An unset flag reads as false.
  rec.BankGuarantee = !FBankGuarantee().IsNull() && FBankGuarantee().AsBoolean();
  if (!FBillID().IsNull()) rec.ID = TInt64(FBillID().AsLargeInt());
  rec.Notice = FNotice().AsString();
  rec.ValuePerc = RoundedFloat(FPercent());
  rec.Date.Begin_ = DateOfField(FBeginDate());
  if (!FPeriodYears().IsNull()) rec.Date.PeriodYears = TDouble(FPeriodYears().AsFloat());
  // The end is the calculated field, so it follows from begin and period; it is null if either is
  // missing.
  rec.Date.End_ = DateOfField(FEndDate());
  // No outside start date is known here. Callers that have one, such as the Guarantees methods,
  // call CheckDate again with it.
  rec.Date.CheckDate(TDateVal());
  return rec;
}

TContract* TWarranty::Contract() const {
  const TWarrantyList* list = Parent();
  return list ? list->Parent() : nullptr;
}

TProject* TWarranty::Project() const {
  const TContract* contract = Contract();
  return contract ? contract->Project() : nullptr;
}

void TWarranty::CalcFieldData(TOPField& field) {
  // The end date needs both begin and period; otherwise the field stays as it is. A period of 5
  // puts the end five years after the begin.
  if (!(field == FEndDate()) || FBeginDate().IsNull() || FPeriodYears().IsNull()) return;
  field.SetAsDate(AddYears(FPeriodYears().AsFloat(), FBeginDate().AsDate()));
}

void TWarranty::InitNew() {
  TWarrantyBase::InitNew();
  FBankGuarantee().SetAsBoolean(false);
  // Each option is applied on its own, and one that gives no number leaves its field as the base
  // class set it.
  if (const TDouble percent = ZVBOpts().COWarantyPerc.GetAsFloatVal(); !percent.IsNull())
    FPercent().SetAsFloat(percent.Value());
  if (const TDouble years = ZVBOpts().COWarantyPeriod.GetAsFloatVal(); !years.IsNull())
    FPeriodYears().SetAsFloat(years.Value());
}

bool TWarranty::GetFieldDecs(const TOPField& field, TOPDecs& decs) {
  if (field.DataType() == fdtCurrency) {
    decs = ProjectDecs(Project(), TProject::dkTP);
  } else if (field == FPercent()) {
    decs = ProjectDecs(Project(), TProject::dkGuarantee);
  } else if (field == FPeriodYears()) {
    // The decimals of the period are fixed and do not depend on the project, unlike those of the
    // percentage.
    decs = TDecs(0, 20);
  } else {
    return TWarrantyBase::GetFieldDecs(field, decs);
  }
  return true;
}

bool TWarrantyList::AddStd() {
  const TDouble percent = ZVBOpts().COWarantyPerc.GetAsFloatVal();
  const TDouble years = ZVBOpts().COWarantyPeriod.GetAsFloatVal();
  // Tested before Add, so no empty warranty is left behind. One number is enough: a percentage
  // without a period still creates a warranty.
  if (percent.IsNull() && years.IsNull()) return false;
  TWarranty* warranty = Add();
  if (!percent.IsNull()) warranty->FPercent().SetAsFloat(percent.Value());
  if (!years.IsNull()) warranty->FPeriodYears().SetAsFloat(years.Value());
  warranty->Post();
  return true;
}
