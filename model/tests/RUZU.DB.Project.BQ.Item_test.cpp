// TBQItem as data: kinds, masks, capabilities, price kinds, calculated and permeable fields.
#include <gtest/gtest.h>

#include "model/RUZU.DB.Project.BQ.h"
#include "model/tests/BQFixture.h"
#include "testsupport/TestSupport.h"

using namespace Qt::Literals::StringLiterals;

namespace {

TBQItem::TItemFlags FlagsOf(std::initializer_list<TBQItem::TItemFlag> flags) { return TBQItem::TItemFlags(flags); }

}  // namespace

TEST_F(BQTest, StoredKindReadsItsKindOrUnknown) {
  struct Case {
    bool null;
    int32_t stored;
    TItemKind kind;
  };
  // The kind is the stored number's whole thousands, so 3000 and 3500 both read as ikPosition and
  // 10999 still as ikSumRemark. Anything from 11000 up, below zero or null reads as ikUnknown.
  const Case cases[] = {
      {false, 3000, ikPosition}, {false, 3500, ikPosition}, {false, 1000, ikBQ},      {false, 10999, ikSumRemark},
      {false, 11000, ikUnknown}, {false, -1000, ikUnknown}, {false, -999, ikUnknown}, {true, 0, ikUnknown},
  };
  TBQItem* root = NewBQ();
  TBQItem* item = Child(root, ikPosition);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    if (c.null)
      item->Kind_().Clear();
    else
      item->Kind_().SetAsInteger(c.stored);
    EXPECT_EQ(item->Kind(), c.kind);
    // Capabilities of an unknown kind never raise and answer no.
    (void)item->IsHierachieValid();
    (void)item->GetPriceKinds(TBQItem::ckContract);
  }
  // Writing stores the plain thousand of the kind, and ikUnknown clears the field instead of
  // storing a number.
  item->SetKind(ikRemark);
  EXPECT_EQ(item->Kind_().AsInteger(), 5000);
  item->SetKind(ikUnknown);
  EXPECT_TRUE(item->Kind_().IsNull());
}

TEST_F(BQTest, FlagsAreMaskedByTheKind) {
  TBQItem* root = NewBQ();
  TBQItem* section = Child(root, ikStruct);
  section->SetFlags(FlagsOf({TBQItem::ifMarkuped}));  // not a section's flag
  // A non-empty set of which the mask leaves nothing is stored as 0, while an explicitly empty set
  // clears the field to null.
  EXPECT_FALSE(section->Flags_().IsNull());
  EXPECT_EQ(section->Flags_().AsInteger(), 0);
  section->SetFlags({});
  EXPECT_TRUE(section->Flags_().IsNull());

  // A kind change drops what the new kind does not allow.
  TBQItem* position = Child(section, ikPosition);
  position->SetFlags(FlagsOf({TBQItem::ifMarkuped}));
  // 0x100 is in the mask of ikPosition but not in that of ikStruct, so the flag is kept here and
  // lost with the change of kind below. The field then ends up null, not 0.
  EXPECT_EQ(position->Flags_().AsInteger(), 0x100);
  position->SetKind(ikStruct);
  EXPECT_TRUE(position->Flags_().IsNull());

  // Reserved bits 15 to 30 stay whatever the kind; a member number of 32 or more does nothing.
  TBQItem* remark = Child(section, ikRemark);
  remark->SetIsFlagSet(TBQItem::ifReserverd31, true);
  remark->SetIsFlagSet(TBQItem::ifKeyIt, true);
  // Only bit 30 arrives: the key flag is not allowed for a remark and is dropped on writing.
  EXPECT_EQ(remark->Flags_().AsInteger(), 1 << 30);
  // The member number has to be checked before it becomes a bit, because shifting a 32-bit value
  // by 32 or more is undefined in C++.
  remark->SetIsFlagSet(40, true);
  EXPECT_FALSE(remark->GetIsFlagSet(40));
  // A stored bit outside the mask reads as not set.
  remark->Flags_().SetAsInteger(0x800);
  EXPECT_FALSE(remark->IsKeyItem());
}

TEST_F(BQTest, MasksPerKind) {
  struct Case {
    TItemKind kind;
    uint32_t flags;
    uint32_t opts;
  };
  // 0x7FFF8000 covers bits 15 to 30 and, like 0x3FF0BC03 for the options, is part of every row.
  // The bits a kind adds are written as separate terms, so a row shows what sets its kind apart.
  // Stored data depends on these values: a bit taken out of a mask reads as not set in existing
  // items.
  const Case cases[] = {
      {ikUnknown, 0x7FFF8000, 0x3FF0BC03},
      {ikBQ, 0x7FFF8000, 0x3FF0BC03},
      {ikStruct, 0x7FFF8000 | 0x4 | 0x200 | 0x3400, 0x3FF0BC03},
      {ikPosition, 0x7FFF8000 | 0x4 | 0x38 | 0x100 | 0x3400 | 0x4800, 0x3FF0BC03 | 0xC | 0x4000 | 0x70000 | 0x80000},
      {ikSubDescr, 0x7FFF8000, 0x3FF0BC03 | 0xC},
      {ikMarkup, 0x7FFF8000 | 0x4 | 0x38 | 0xC0 | 0x3400 | 0x4800, 0x3FF0BC03 | 0x70000},
      {ikPerformMain, 0x7FFF8000, 0x3FF0BC03 | 0x80000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    EXPECT_EQ(TBQItem::GetFlagsMask(c.kind), c.flags);
    EXPECT_EQ(TBQItem::GetOptsMask(c.kind), c.opts);
  }
}

TEST_F(BQTest, PriceKindsAndWhetherTheItemCounts) {
  struct Case {
    const char* name;
    int32_t base;
    int32_t alter;
    TBQItem::TItemFlags flags;
    TBQItem::TCalcKind calc_kind;
    TItemPriceKinds kinds;
    bool counts;
  };
  // A base number with alternative number 0 makes a base item, which counts; with an alternative
  // number above 0 the item is an alternative, which does not. Without a base number there is no
  // group, whatever the alternative number (0 and 5). The base/alternative toggle swaps the
  // outcome for contract and billed but is ignored for the estimate. The two provisional flags
  // together mean a price request, not both provisional kinds. A toggle without its matching group
  // or provisional flag has no effect.
  const Case cases[] = {
      {"base, estimate", 3, 0, FlagsOf({TBQItem::ifToggleBaseAlter}), TBQItem::ckEstimate, {ipkBase}, true},
      {"base toggled, contract",
       3,
       0,
       FlagsOf({TBQItem::ifToggleBaseAlter}),
       TBQItem::ckContract,
       {ipkBase, ipkToggleBaseAlter},
       false},
      {"base toggled, billed",
       3,
       0,
       FlagsOf({TBQItem::ifToggleBaseAlter}),
       TBQItem::ckBilled,
       {ipkBase, ipkToggleBaseAlter},
       false},
      {"alternative, estimate", 1, 1, {}, TBQItem::ckEstimate, {ipkAlternate}, false},
      {"alternative, contract", 1, 1, {}, TBQItem::ckContract, {ipkAlternate}, false},
      {"alternative toggled, contract",
       1,
       1,
       FlagsOf({TBQItem::ifToggleBaseAlter}),
       TBQItem::ckContract,
       {ipkAlternate, ipkToggleBaseAlter},
       true},
      {"alternative toggled, estimate",
       1,
       1,
       FlagsOf({TBQItem::ifToggleBaseAlter}),
       TBQItem::ckEstimate,
       {ipkAlternate},
       false},
      {"no group", 0, 5, FlagsOf({TBQItem::ifToggleBaseAlter}), TBQItem::ckContract, {}, true},
      {"provisional with total", 0, 0, FlagsOf({TBQItem::ifProvis1}), TBQItem::ckEstimate, {ipkProvisTP}, true},
      {"provisional without total", 0, 0, FlagsOf({TBQItem::ifProvis2}), TBQItem::ckEstimate, {ipkProvisNoTP}, false},
      {"provisional commissioned",
       0,
       0,
       FlagsOf({TBQItem::ifProvis2, TBQItem::ifToggleProvis}),
       TBQItem::ckContract,
       {ipkProvisNoTP, ipkToggleProvis},
       true},
      {"price request",
       0,
       0,
       FlagsOf({TBQItem::ifProvis1, TBQItem::ifProvis2}),
       TBQItem::ckEstimate,
       {ipkPriceRequest},
       false},
      {"toggle without provisional", 0, 0, FlagsOf({TBQItem::ifToggleProvis}), TBQItem::ckContract, {}, true},
  };
  TBQItem* root = NewBQ();
  TBQItem* item = Child(root, ikPosition);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    item->FBaseNo().SetAsInteger(c.base);
    item->FAlterNo().SetAsInteger(c.alter);
    item->SetFlags(c.flags);
    EXPECT_EQ(item->GetPriceKinds(c.calc_kind), c.kinds);
    EXPECT_EQ(item->IsTPAble(c.calc_kind), c.counts);
    EXPECT_EQ(item->IsSumAble(c.calc_kind), c.counts);
  }
  // Removed in a kind: never sums there.
  item->SetFlags({});
  // The last row left both numbers at 0 and the flags are now empty, so the item would count
  // everywhere. Removal belongs to one calculation kind, hence the estimate still sums.
  item->SetIsRemoved(TBQItem::ckContract, true);
  EXPECT_TRUE(item->IsSumAble(TBQItem::ckEstimate));
  EXPECT_FALSE(item->IsSumAble(TBQItem::ckContract));
  EXPECT_TRUE(item->GetIsRemovedConsiderParent(TBQItem::ckContract));
}

TEST_F(BQTest, CalcFactsAgreeWithTheSingleReads) {
  // The one-pass read the totals use against the getters, over every kind and stored bits that
  // each kind's mask keeps or drops.
  const uint32_t flag_bits[] = {0, 0x7FFFFFFF, 0x4, 0x38, 0x100, 0x18C, 0x1C0, 0x3400, 0x4810, 0x2A, 0x55555555};
  const int32_t numbers[][2] = {{0, 0}, {3, 0}, {1, 1}, {0, 5}};
  TBQItem* root = NewBQ();
  TBQItem* item = Child(root, ikPosition);
  // Runs one past the last kind, so that a stored 11000, which reads as ikUnknown, is compared as
  // well.
  for (int kind = ikUnknown; kind <= ikSumRemark + 1; ++kind) {
    item->Kind_().SetAsInteger(kind * 1000);
    for (uint32_t bits : flag_bits) {
      // Set on the field itself so that bits the kind forbids really are stored; both ways of
      // reading must then mask them alike.
      item->Flags_().SetAsInteger(static_cast<int32_t>(bits));
      for (const auto& no : numbers) {
        item->FBaseNo().SetAsInteger(no[0]);
        item->FAlterNo().SetAsInteger(no[1]);
        for (TBQItem::TCalcKind ck : {TBQItem::ckEstimate, TBQItem::ckContract, TBQItem::ckBilled}) {
          SCOPED_TRACE(testing::Message()
                       << "kind " << kind << ", bits " << bits << ", base " << no[0] << ", " << int(ck));
          // GetCalcFacts and the single getters must give the same answers, so a change to a price
          // kind, removal or markup rule has to show in both.
          const TBQItem::CalcFacts facts = item->GetCalcFacts(ck);
          EXPECT_EQ(facts.Kind, item->Kind());
          EXPECT_EQ(facts.PriceKinds, item->GetPriceKinds(ck));
          EXPECT_EQ(facts.Removed, item->GetIsRemoved(ck));
          EXPECT_EQ(facts.Marked, item->GetIsFlagSet(TBQItem::ifMarkuped));
        }
      }
    }
  }
}

TEST_F(BQTest, SetPriceKindsWritesOnlyFlags) {
  TBQItem* root = NewBQ();
  TBQItem* item = Child(root, ikPosition);
  item->FBaseNo().SetAsInteger(2);
  // ipkBase in the set is not written anywhere: base or alternative follows from the number
  // fields, here base number 2. Only the toggles and the provisional part go into the flags.
  item->SetPriceKinds(TBQItem::ckContract, {ipkBase, ipkToggleBaseAlter, ipkProvisNoTP, ipkToggleProvis});
  EXPECT_EQ(item->GetPriceKinds(TBQItem::ckContract),
            TItemPriceKinds({ipkBase, ipkToggleBaseAlter, ipkProvisNoTP, ipkToggleProvis}));
  // The estimate kind keeps the toggles as they are and sets the provisional part.
  item->SetPriceKinds(TBQItem::ckEstimate, {ipkPriceRequest});
  // Read back through the contract kind, because the estimate does not report the base/alternative
  // toggle and could not show that it survived.
  EXPECT_EQ(item->GetPriceKinds(TBQItem::ckContract),
            TItemPriceKinds({ipkBase, ipkToggleBaseAlter, ipkPriceRequest, ipkToggleProvis}));
  EXPECT_EQ(item->FBaseNo().AsInteger(), 2);
  // A remark has no price kinds at all.
  TBQItem* remark = Child(root, ikRemark);
  remark->SetPriceKinds(TBQItem::ckContract, {ipkProvisTP});
  EXPECT_TRUE(remark->Flags_().IsNull());
}

TEST_F(BQTest, BaseAlterNoReadsAndWrites) {
  TBQItem* root = NewBQ();
  TBQItem* item = Child(root, ikPosition);
  item->FBaseNo().SetAsInteger(7);
  item->FAlterNo().SetAsInteger(12);
  // The base number is padded to three digits, so 7 and 12 read as "007.12". Without an
  // alternative number the dot disappears too.
  EXPECT_EQ(item->FBaseAlterNo().AsString(), u"007.12");
  item->FAlterNo().Clear();
  EXPECT_EQ(item->FBaseAlterNo().AsString(), u"007");
  // Blanks around both parts are ignored when the text is split at the dot.
  item->FBaseAlterNo().SetAsString(QStringLiteral(" 12 . 3"));
  EXPECT_EQ(item->FBaseNo().AsInteger(), 12);
  EXPECT_EQ(item->FAlterNo().AsInteger(), 3);
  // Text without a dot also clears the alternative number, so the 3 from the previous write does
  // not linger.
  item->FBaseAlterNo().SetAsString(QStringLiteral("5"));
  EXPECT_EQ(item->FBaseNo().AsInteger(), 5);
  EXPECT_TRUE(item->FAlterNo().IsNull());
  // No group, or a kind without base and alternatives: empty.
  TBQItem* remark = Child(root, ikRemark);
  remark->FBaseNo().SetAsInteger(4);
  EXPECT_TRUE(remark->FBaseAlterNo().IsNull());
}

TEST_F(BQTest, PriceKindCaptionsReadAndWrite) {
  TBQItem* root = NewBQ();
  TBQItem* section = Child(root, ikStruct);
  section->FBaseNo().SetAsInteger(1);
  // A section has its own wording for the same price kind; the position below uses the captions
  // ending in "position".
  EXPECT_EQ(section->FPriceKind1Str().AsString(), u"Grundausführung");
  TBQItem* item = Child(section, ikPosition);
  item->FBaseNo().SetAsInteger(1);
  item->FAlterNo().SetAsInteger(2);
  item->SetFlags(FlagsOf({TBQItem::ifProvis1, TBQItem::ifToggleBaseAlter}));
  // The caption names the kind given by the numbers, even though the toggle is set.
  EXPECT_EQ(item->FPriceKind1Str().AsString(), u"Alternativposition");
  EXPECT_EQ(item->FPriceKind2Str().AsString(), u"Bedarfsposition");
  // Writing the caption clears the toggle; the numbers decide base or alternative.
  item->FPriceKind1Str().SetAsString(QStringLiteral("grundposition"));
  EXPECT_FALSE(item->GetIsFlagSet(TBQItem::ifToggleBaseAlter));
  item->FPriceKind2Str().SetAsString(QStringLiteral("EVENTUALPOSITION"));
  EXPECT_EQ(item->GetPriceKinds(TBQItem::ckEstimate), TItemPriceKinds({ipkAlternate, ipkProvisNoTP}));
  // Emptying the second caption removes the provisional part only; the alternative comes from the
  // numbers and stays.
  item->FPriceKind2Str().SetAsString(QString());
  EXPECT_EQ(item->GetPriceKinds(TBQItem::ckEstimate), TItemPriceKinds({ipkAlternate}));
  EXPECT_EQ(item->FKindStr().AsString(), u"Position");
  // With true, a base or alternative caption is recognised; with false, "Grundposition" matches
  // nothing and gives an empty set.
  EXPECT_EQ(TBQItem::GetPriceKind(QStringLiteral("alternativausführung"), true), TItemPriceKinds({ipkAlternate}));
  EXPECT_EQ(TBQItem::GetPriceKind(QStringLiteral("Grundposition"), false), TItemPriceKinds());
}

TEST_F(BQTest, UnitPriceChangeDatesItsKind) {
  const TDateTime now = EncodeDate(2026, 3, 4) + EncodeTime(10, 0, 0, 0);
  // The clock is fixed at ten in the morning, so the comparison with the bare date below proves
  // that the time of day is cut off.
  SetNowHook([now] { return now; });
  TBQItem* root = NewBQ();
  TBQItem* item = Child(root, ikPosition);
  item->CalcDataContract()->FUP().SetAsCurrency(Currency::FromDouble(12.5));
  EXPECT_DOUBLE_EQ(item->CalcDataContract()->FUP_Date().AsDateTime(), EncodeDate(2026, 3, 4));
  // Pricing the contract must not date the estimate; each calculation kind keeps its own date.
  EXPECT_TRUE(item->CalcDataEstimate()->FUP_Date().IsNull());
  // A section is not priced: no date.
  TBQItem* section = Child(root, ikStruct);
  section->CalcDataEstimate()->FUP().SetAsCurrency(Currency::FromDouble(1));
  EXPECT_TRUE(section->CalcDataEstimate()->FUP_Date().IsNull());
  // The hook outlives the test, so it is taken out again or later tests would see the fixed time.
  // A failed EXPECT does not end the test, so this line is still reached.
  SetNowHook(nullptr);
}

TEST_F(BQTest, ViewsReadAndWriteTheItemsFieldsOfTheirKind) {
  TBQItem* root = NewBQ();
  TBQItem* item = Child(root, ikPosition);
  TBQCalcData* estimate = item->CalcDataEstimate();
  TBQCalcData* billed = item->CalcDataBilled();
  estimate->FQuantity().SetAsFloat(3.5);
  billed->FQuantity().SetAsFloat(7);
  billed->FDiscount().SetAsFloat(2);
  // The view and the item share one field: a write through the view is read back from the item.
  // Index 0 is the quantity and 3 the discount, in the order of GetCalcDataFieldNames below.
  EXPECT_DOUBLE_EQ(item->GetCalcDataFields(TBQItem::ckEstimate)[0].AsFloat(), 3.5);
  EXPECT_DOUBLE_EQ(item->GetCalcDataFields(TBQItem::ckBilled)[0].AsFloat(), 7);
  // The discount was written for billed only, so the contract's own field must still be null.
  EXPECT_TRUE(item->GetCalcDataFields(TBQItem::ckContract)[3].IsNull());
  EXPECT_DOUBLE_EQ(billed->FDiscount().AsFloat(), 2);
  EXPECT_EQ(billed->FItemID().AsLargeInt(), item->FID().AsLargeInt());
  EXPECT_EQ(billed->Kind_().AsInteger(), TBQItem::ckBilled);
  EXPECT_TRUE(estimate->FUP().IsNull());
  EXPECT_EQ(item->GetCalcData(TBQItem::ckEstimate), estimate);  // made once
  EXPECT_EQ(TBQItem::GetCalcDataFieldNames(1),
            (QStringList{u"Contract_Quantity"_s, u"Contract_UP"_s, u"Contract_UP_Date"_s, u"Contract_Discount"_s,
                         u"Contract_DiscountKind"_s}));
  // A kind number past the known ones gives an empty list, so callers must not index the result
  // unchecked.
  EXPECT_TRUE(item->GetCalcDataFields(3).empty());
  // A remark has no views.
  EXPECT_EQ(Child(root, ikRemark)->GetCalcData(TBQItem::ckEstimate), nullptr);
}

TEST_F(BQTest, ReportItemChangesNamesWhatTheModifiedFieldsStandFor) {
  TBQItem* root = NewBQ();
  TBQItem* item = Child(root, ikPosition);
  // Creating and filling an item leaves its fields marked as modified. Clearing the marks between
  // steps makes each report show only the change made since the last settle.
  const auto settle = [item] {
    for (int i = 0; i < item->FieldCount(); ++i) item->GetFieldByIdx(i).SetIsFlagSet(TOPField::ffModified, false);
  };
  using N = TBQBiddNotifyList;
  settle();
  EXPECT_EQ(N::ReportItemChanges(*item), N::TPosChangeKinds());
  item->SetIsKeyItem(true);
  // Being a key item is stored among the flags, and a modified flags field is reported as a price
  // kind change.
  EXPECT_EQ(N::ReportItemChanges(*item), N::TPosChangeKinds({N::pckChangePosPriceKind}));
  settle();
  item->CalcDataEstimate()->FQuantity().SetAsFloat(4);
  item->FNo().SetAsString(u"1.1"_s);  // a number change is not among the reported ones
  EXPECT_EQ(N::ReportItemChanges(*item), N::TPosChangeKinds({N::pckChangePosQuantity}));
  settle();
  item->SetKind(ikMarkup);
  // A new kind is reported alone, although SetKind also fits the flags to the new mask.
  EXPECT_EQ(N::ReportItemChanges(*item), N::TPosChangeKinds({N::pckChangePosKind}));
}
