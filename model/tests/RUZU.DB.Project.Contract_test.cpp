/*
 * Checks contracts together with their bills, deductions, warranties and addenda, and the lookups
 * that find a contract by its ID or its BQ. Most tests hold one contract in memory, add records to
 * it and read what follows from them. The sums of bills are brought up to date by ReCalc(),
 * whereas rates, deductions and guarantees are asked from the bill or contract directly. The last
 * test uses a storing back end, since it has to find posted contracts and reload a catalogue of
 * standard deductions.
 */
#include "model/suite/RUZU.DB.Project.Contract.h"

#include <gtest/gtest.h>

#include "model/Initialize.h"
#include "model/RUZU.DB.Project.h"
#include "model/tests/ProjectFixture.h"
#include "persistence/OP.Filter.h"
#include "testsupport/StoringProvider.h"
#include "testsupport/TestSupport.h"

namespace {

// A contract in a list under the fixture's project (null back end), with bills added in order.
class ContractTest : public ProjectTest {
 protected:
  ContractTest() {
    list_ = TContractList::Create(&Project(), context_.get());
    contract_ = list_->Add();
  }
  // Payment and rate stay null when no text is given. Several tests rely on this, because an
  // unpaid bill and a bill without a rate of its own are recognised by the null.
  TBill* AddBill(TBillKind kind, int sno, const char16_t* payment = nullptr, const char16_t* vat = nullptr) {
    TBill* bill = contract_->Bills()->Add();
    bill->SetKind(kind);
    bill->FSNo().SetAsInteger(sno);
    if (payment) bill->FPayment().SetAsNeutralString(QString::fromUtf16(payment));
    if (vat) bill->FVAT().SetAsNeutralString(QString::fromUtf16(vat));
    bill->Post();
    return bill;
  }
  // Writes null as a word, so that a missing rate cannot be mistaken for a rate of 0.
  static QString Text(TDouble value) {
    return value.IsNull() ? QStringLiteral("null") : QString::number(value.Value());
  }

  TContractList* list_ = nullptr;  // owned by the project
  TContract* contract_ = nullptr;  // owned by the list
};

TEST_F(ContractTest, NewContractTakesTheVATOfItsProject) {
  EXPECT_EQ(contract_->Project(), &Project());
  EXPECT_TRUE(contract_->FVAT().IsNull());  // the project's VAT is null
  EXPECT_EQ(contract_->FProjectID().AsLargeInt(), Project().FID().AsLargeInt());
  EXPECT_TRUE(contract_->FVATDiffSubFromFinal().AsBoolean());
  EXPECT_FALSE(contract_->FAwardContract().IsNull());

  Project().FVAT().SetAsFloat(7);
  // A contract takes the rate when it is added, so the new rate of the project is checked on a new
  // contract.
  EXPECT_EQ(list_->Add()->FVAT().AsFloat(), 7);

  // Without a project the option "OD.VAT" gives the rate.
  TOPPtr<TContractList> loose = TContractList::Create(nullptr, context_.get());
  TContract* contract = loose->Add();
  EXPECT_EQ(contract->Project(), nullptr);
  EXPECT_EQ(contract->FVAT().AsFloat(), 19);
}

TEST_F(ContractTest, SumsCountPaidBillsOfTheirKinds) {
  EXPECT_TRUE(contract_->FSumBill().IsNull());
  AddBill(TBillKind::bkDeduction, 2, u"50");
  AddBill(TBillKind::bkFinish, 1);
  // The final bill has no payment yet, and the 50 of the deduction bill do not count in this sum.
  EXPECT_TRUE(contract_->FSumBill().IsNull());  // nothing paid
  // Bills are kept in the order of FSNo, so the first child is the final bill with number 1,
  // although it was added second.
  contract_->Bills()->FirstChild()->FPayment().SetAsCurrency(Currency::FromInt(100));
  // The payment was set directly on the field; ReCalc() brings the sums of the contract up to
  // date.
  contract_->ReCalc();
  EXPECT_EQ(contract_->FSumBill().AsCurrency(), Currency::FromInt(100));
  EXPECT_EQ(contract_->FSumBillOther().AsCurrency(), Currency::FromInt(100));
  EXPECT_TRUE(contract_->FSumBillSingle().IsNull());
  AddBill(TBillKind::bkWarranty, 3, u"20");
  contract_->ReCalc();
  // 100 of the final bill and 20 of the warranty bill make 120. The deduction bill is still left
  // out, and only the warranty's 20 count as single.
  EXPECT_EQ(contract_->FSumBill().AsCurrency(), Currency::FromInt(120));
  EXPECT_EQ(contract_->FSumBillSingle().AsCurrency(), Currency::FromInt(20));
  EXPECT_EQ(contract_->Bills()->GetBillCount({TBillKind::bkFinish, TBillKind::bkDeduction}), 2);
  EXPECT_TRUE(contract_->IsFinished());
}

TEST_F(ContractTest, DeductionBillTakesTheVATOfItsNeighbour) {
  contract_->FVAT().SetAsFloat(16);
  // Neighbours are found by number and not by the order of adding. The deduction bill has number
  // 2, so bill 1 becomes its previous and bill 3 its next one. The rate is looked for in the next
  // bill, then in the previous one, then in the contract.
  TBill* alone = AddBill(TBillKind::bkDeduction, 2);
  EXPECT_EQ(Text(alone->VatC()), QStringLiteral("16"));  // the contract's
  AddBill(TBillKind::bkPart, 1, nullptr, u"19");
  EXPECT_EQ(Text(alone->VatC()), QStringLiteral("19"));  // the previous bill's
  AddBill(TBillKind::bkFinish, 3, nullptr, u"7");
  EXPECT_EQ(Text(alone->VatC()), QStringLiteral("7"));  // the next bill wins
  TBill* single = AddBill(TBillKind::bkSingle, 4);
  // A single bill does not look at its neighbours: bill 3 before it has 7, yet the contract's 16
  // is taken. Once that is cleared there is nothing further to fall back on, and the rate is null.
  EXPECT_EQ(Text(single->VatC()), QStringLiteral("16"));  // own rate unset: the contract's
  contract_->FVAT().Clear();
  EXPECT_EQ(Text(single->VatC()), QStringLiteral("null"));
}

TEST_F(ContractTest, BillDisplayListOffersFreeIdentities) {
  std::vector<TBillRec> offered;
  contract_->Bills()->GetBillDisplayList(TBillList::bdkAll, 0, offered, nullptr);
  QStringList texts;
  for (const TBillRec& rec : offered) texts << rec.GetAsStr();
  // One final bill, 30 on-account bills and 10 of kind bkFinishPart make 41, listed in this order.
  ASSERT_EQ(offered.size(), 41u);
  EXPECT_EQ(texts.front(), TBillRec::Create(TBillKind::bkFinish, 0).GetAsStr());
  EXPECT_EQ(offered[1], TBillRec::Create(TBillKind::bkPart, 1));
  EXPECT_EQ(offered[30], TBillRec::Create(TBillKind::bkPart, 30));
  EXPECT_EQ(offered[31], TBillRec::Create(TBillKind::bkFinishPart, 1));
  EXPECT_EQ(offered[40], TBillRec::Create(TBillKind::bkFinishPart, 10));

  // The ranges grow with the number of bills: 35 bills raise both from 30 and 10 to 40 entries
  // each. Being single bills, they take no number away from the two kinds counted.
  for (int i = 1; i <= 35; ++i) AddBill(TBillKind::bkSingle, i);
  contract_->Bills()->GetBillDisplayList(TBillList::bdkAll, 0, offered, nullptr);
  const auto count = [&offered](TBillKind kind) {
    return std::count_if(offered.begin(), offered.end(), [kind](const TBillRec& r) { return r.GetKind() == kind; });
  };
  EXPECT_EQ(count(TBillKind::bkPart), 40);
  EXPECT_EQ(count(TBillKind::bkFinishPart), 40);
}

TEST_F(ContractTest, BillDisplayListSkipsIdentitiesInUse) {
  TBill* first = AddBill(TBillKind::bkPart, 1);
  first->SetPosLink(TBillRec::Create(TBillKind::bkPart, 1));
  TBill* second = AddBill(TBillKind::bkPart, 2);
  second->SetPosLink(TBillRec::Create(TBillKind::bkPart, 2));
  TBill* current = AddBill(TBillKind::bkPart, 3);
  std::vector<TBillRec> offered;
  // Asks for two free identities beyond those in use. The current bill has no position link yet,
  // so its own number 3 is still free and is offered together with 4.
  contract_->Bills()->GetBillDisplayList(TBillList::bdkExistingUpTo, 2, offered, current);
  QStringList texts;
  for (const TBillRec& rec : offered) texts << rec.GetAsStr();
  // The existing ones of the current kind, then two free ones of that kind.
  EXPECT_EQ(texts.join(u' '),
            QStringList(
                {TBillRec::Create(TBillKind::bkPart, 1).GetAsStr(), TBillRec::Create(TBillKind::bkPart, 2).GetAsStr(),
                 TBillRec::Create(TBillKind::bkPart, 3).GetAsStr(), TBillRec::Create(TBillKind::bkPart, 4).GetAsStr()})
                .join(u' '));
  // Without a current bill only "all existing" answers anything.
  contract_->Bills()->GetBillDisplayList(TBillList::bdkNoteCurrent, 0, offered, nullptr);
  EXPECT_TRUE(offered.empty());
  contract_->Bills()->GetBillDisplayList(TBillList::bdkAllExists, 0, offered, nullptr);
  // Only the two linked bills count as existing; the third has no link and adds nothing.
  EXPECT_EQ(offered.size(), 2u);
}

TEST_F(ContractTest, StoredNumbersOutsideTheKindsReadInvalid) {
  TBill* bill = AddBill(TBillKind::bkPart, 1);
  // The numbers are written past SetKind(). 6 is still a kind, but 7 lies above the range and -1
  // and 0 below it, and these must read as bkInvalid instead of being cast to a kind.
  for (const auto& [stored, kind] : {std::pair{6, TBillKind::bkWarranty}, std::pair{7, TBillKind::bkInvalid},
                                     std::pair{-1, TBillKind::bkInvalid}, std::pair{0, TBillKind::bkInvalid}}) {
    bill->FKind().SetAsInteger(stored);
    EXPECT_EQ(bill->Kind(), kind) << stored;
  }
  bill->SetKind(TBillKind::bkInvalid);
  EXPECT_TRUE(bill->FKind().IsNull());
  // The text field is another view of the kind: writing it sets what Kind() returns.
  bill->FKindStr().SetAsString(TBillRec::GetKindStr_(TBillKind::bkFinish));
  EXPECT_EQ(bill->Kind(), TBillKind::bkFinish);
  EXPECT_EQ(bill->FKindStr().AsString(), TBillRec::GetKindStr_(TBillKind::bkFinish));
  bill->SetPosLink(TBillRec::Create(TBillKind::bkPart, 0));  // invalid: on-account bills need a number
  EXPECT_TRUE(bill->FPosLink().IsNull());
  EXPECT_FALSE(bill->PosLink().GetIsValid());
}

TEST_F(ContractTest, FinalBillTakesTheContractsDeductionsAndWarranties) {
  TDeduction* percent = contract_->Deductions()->Add();
  percent->FNo().SetAsString(QStringLiteral("1"));
  percent->FPercent().SetAsFloat(2.54321);
  percent->Post();
  TDeduction* amount = contract_->Deductions()->Add();
  amount->FNo().SetAsString(QStringLiteral("2"));
  amount->FAmount().SetAsNeutralString(QStringLiteral("12.3456"));
  amount->Post();
  TWarranty* warranty = contract_->Warranties()->Add();
  warranty->FBeginDate().SetAsDate(EncodeDate(2024, 3, 1));
  warranty->FPeriodYears().SetAsFloat(5);
  warranty->FPercent().SetAsFloat(5);
  warranty->Post();
  EXPECT_EQ(warranty->FEndDate().AsDate(), EncodeDate(2029, 3, 1));
  // Has no begin date, so its period cannot be placed until there is a final bill with a date.
  TWarranty* open = contract_->Warranties()->Add();  // begins with the final bill
  open->FPeriodYears().SetAsFloat(2);
  open->Post();

  TBill* final_bill = AddBill(TBillKind::bkFinish, 1);
  // Set after the bill was posted and not posted again: the guarantees below have to use the
  // current value of the record.
  final_bill->FDate_().SetAsDate(EncodeDate(2025, 6, 30));
  const std::vector<TDeductionRec> deducts = final_bill->Deducts();
  ASSERT_EQ(deducts.size(), 2u);
  EXPECT_TRUE(deducts[0].IsPercent);
  EXPECT_DOUBLE_EQ(deducts[0].Value.Value(), 2.543);  // the project's deduction places (1, 3)
  EXPECT_FALSE(deducts[1].IsPercent);
  // Amounts are rounded to two places, 12.3456 to 12.35, while the percentage above keeps three.
  EXPECT_DOUBLE_EQ(deducts[1].Value.Value(), 12.35);
  EXPECT_FALSE(deducts[0].IsFromBill);
  // The identity of a final bill has the number 0, although its FSNo is 1.
  EXPECT_EQ(deducts[0].Bill, TBillRec::Create(TBillKind::bkFinish, 0));
  EXPECT_TRUE(AddBill(TBillKind::bkPart, 2)->Deducts().empty());

  const std::vector<TGuaranteeRec> guarantees = final_bill->Guarantees();
  ASSERT_EQ(guarantees.size(), 2u);
  // The open warranty starts on the date of the final bill, 30 June 2025, and its two years end on
  // 30 June 2027.
  EXPECT_EQ(guarantees[1].Date.Begin_.Value(), EncodeDate(2025, 6, 30));
  EXPECT_EQ(guarantees[1].Date.End_.Value(), EncodeDate(2027, 6, 30));
  // Asked directly, the contract gives the same two guarantees and takes the missing begin date
  // from its final bill.
  const std::vector<TGuaranteeRec> of_contract = contract_->Guarantees();
  ASSERT_EQ(of_contract.size(), 2u);
  EXPECT_EQ(of_contract[0].Date.Begin_.Value(), EncodeDate(2024, 3, 1));
  EXPECT_EQ(of_contract[1].Date.Begin_.Value(), EncodeDate(2025, 6, 30));
}

TEST_F(ContractTest, AddendaBecomeChangeOrderRecords) {
  // The second addendum has a number that does not convert and no amount. It must not be dropped,
  // but give a record with number 0 and a null amount.
  for (const auto& [no, amount] : {std::pair{u"3", u"100"}, std::pair{u"N4", u""}}) {
    TAddendum* addendum = contract_->Addendums()->Add();
    addendum->FNo().SetAsString(QString::fromUtf16(no));
    addendum->FCap().SetAsString(QStringLiteral("Mehrmengen"));
    addendum->FAmount().SetAsNeutralString(QString::fromUtf16(amount));
    addendum->Post();
  }
  const std::vector<TCOInfo> infos = contract_->COinfos();
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(infos[0].CONo, 3);
  EXPECT_EQ(infos[1].CONo, 0);  // not a number
  EXPECT_EQ(infos[0].COReas.value(0), QStringLiteral("Mehrmengen"));
  EXPECT_EQ(infos[0].ZVBValue, TCurrency(Currency::FromInt(100)));
  EXPECT_TRUE(infos[1].ZVBValue.IsNull());
  EXPECT_TRUE(infos[1].CODate.IsNull());
}

TEST_F(ContractTest, StandardWarrantyNeedsAnOption) {
  // Both options are empty in this program.
  EXPECT_FALSE(contract_->Warranties()->AddStd());
  EXPECT_EQ(contract_->Warranties()->Count(), 0);
}

// With a null back end, and where tested without any context, the lookups answer with null, false
// or 0 instead of failing.
TEST_F(ContractTest, LookupsFindNothingWithoutStorage) {
  EXPECT_FALSE(TContract::CreateContract(context_.get(), 1, 1));
  EXPECT_FALSE(TContract::CreateContractBQ(context_.get(), 1, 1));
  EXPECT_FALSE(TContract::IsContractedBQ(context_.get(), 1, 1));
  EXPECT_FALSE(TContract::IsContractedBQ(nullptr, 1, 1));
  EXPECT_EQ(TContractList::GetContractCount(context_.get()), 0);
  EXPECT_EQ(TContractList::GetContractCount(nullptr), 0);
}

TEST(Contract, StoredContractsAreFoundByBQ) {
  model::initialize();
  {
    // Everything created in this block is released before model::finalize() runs.
    const TOPPtr<testsupport::StoringContext> context = testsupport::StoringContext::Create();
    TOPPtr<TContractList> list = TContractList::Create(nullptr, context.get());
    TContract* contract = list->Add();
    // The list has no project above it, so the project ID has to be set by hand for the lookups to
    // match it.
    contract->FProjectID().SetAsLargeInt(5);
    contract->FBQID().SetAsLargeInt(9);
    contract->FVAT().SetAsFloat(7);
    contract->Post();
    EXPECT_TRUE(TContract::IsContractedBQ(context.get(), 9, 5));
    // BQ and project must both fit: BQ 9 is under contract in project 5, but not in project 6.
    EXPECT_FALSE(TContract::IsContractedBQ(context.get(), 9, 6));
    const TOPPtr<TContract> found = TContract::CreateContractBQ(context.get(), 9, 5);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->FVAT().AsFloat(), 7);
    EXPECT_TRUE(TContract::CreateContract(context.get(), contract->FID().AsLargeInt(), 5));
    EXPECT_EQ(TContractList::GetContractCount(context.get()), 1);

    // The catalogue of standard deductions goes into a contract and is saved back from one.
    TOPPtr<TStdDeductList> catalogue = TStdDeductList::Create(nullptr, context.get());
    TStdDeduct* entry = catalogue->Add();
    entry->FNo().SetAsString(QStringLiteral("S1"));
    entry->FPercent().SetAsFloat(3);
    entry->Post();
    catalogue->AddTo(*contract);
    ASSERT_EQ(contract->Deductions()->Count(), 1);
    EXPECT_EQ(contract->Deductions()->FirstChild()->FNo().AsString(), QStringLiteral("S1"));
    // Changes the copy inside the contract, not the catalogue entry it came from.
    contract->Deductions()->FirstChild()->FNo().SetAsString(QStringLiteral("S2"));
    contract->Deductions()->FirstChild()->Post();
    // Saving back replaces the catalogue: there is still one row, with S2 in the place of S1 and
    // not beside it.
    catalogue->SaveFrom(*contract);
    EXPECT_EQ(context->Storage().RowCount(QStringLiteral("StdDeduct")), 1);
    // Reads the catalogue from the storage again, so the next check sees what was written and not
    // what the list had in memory.
    catalogue->Load();
    EXPECT_EQ(catalogue->FirstChild()->FNo().AsString(), QStringLiteral("S2"));
    EXPECT_FALSE(context->Storage().GetIsInTransaction());
  }
  model::finalize();
}

}  // namespace
