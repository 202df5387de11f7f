#include "model/RUZU.DB.Project.BQ.Bidd.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "model/BidValueRules.h"
#include "model/ItemValues.h"
#include "model/RUZU.DB.Project.BQ.QuantityLine.h"
#include "model/RUZU.DB.Project.BQ.UP.h"
#include "model/tests/BQFixture.h"
#include "model/tests/Money.h"
#include "testsupport/TestSupport.h"
#include "text/RUZU.Lib.TextParams.Std.h"

namespace {

Currency Amount(const char* text) {
  return Currency::FromRaw(static_cast<int64_t>(std::llround(std::atof(text) * 10000)));
}

// Bidders of a list under the project; the test environment installs the program's commercial
// rounding for the whole run.
class BidderTest : public ProjectTest {
 protected:
  BidderTest() { list_ = TBQBidderList::Create(&Project(), context_.get()); }

  TBQBidder* AddBidder(const char* sum_net, const char* discount, double skonto) {
    TBQBidder* bidder = list_->Add();
    if (sum_net) bidder->FSumNet().SetAsCurrency(Amount(sum_net));
    if (discount) bidder->FDiscount().SetAsCurrency(Amount(discount));
    bidder->FSkonto().SetAsFloat(skonto);
    bidder->Post();
    return bidder;
  }

  TBQBidderList* list_;
};

TEST_F(BidderTest, SummaryMatchesAHandCalculation) {
  struct Case {
    const char* name;
    double bidder_vat;  // < 0: null
    bool cash_discount_in;
    const char* before_vat;
    const char* vat;
    const char* gross;
  };
  const Case cases[] = {
      {"bidder VAT 19", 19, false, "1458.07", "277.03", "1735.1"},
      {"VAT after the cash discount", 19, true, "1414.33", "268.72", "1683.05"},
      {"project VAT", -1, false, "1458.07", "277.03", "1735.1"},
      {"no VAT at all", 0, false, "1458.07", "0", "1458.07"},
  };
  Project().FVAT().SetAsFloat(19);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBQBidder* bidder = AddBidder("1693.83", "235.76", 3);
    if (c.bidder_vat >= 0) bidder->FVAT().SetAsFloat(c.bidder_vat);
    list_->SetCalcCashDiscountIn(c.cash_discount_in);
    EXPECT_DOUBLE_EQ(bidder->FDiscountPercC().AsFloat(), 13.919);
    EXPECT_EQ(bidder->FSumAfterDiscountC().AsCurrency(), Amount("1458.07"));
    EXPECT_EQ(bidder->FCashDiscountC().AsCurrency(), Amount("43.74"));
    EXPECT_EQ(bidder->FSumAfterCashDiscountC().AsCurrency(), Amount("1414.33"));
    EXPECT_EQ(bidder->FSumBeforeVATC().AsCurrency(), Amount(c.before_vat));
    EXPECT_EQ(bidder->FVATC().AsCurrency(), Amount(c.vat));
    EXPECT_EQ(bidder->FGrossC().AsCurrency(), Amount(c.gross));
    list_->SetCalcCashDiscountIn(false);
  }
}

TEST_F(BidderTest, NullNetSumShowsNoSummaryAndZeroShowsZeros) {
  auto fields = [](TBQBidder& b) {
    return QList<TOPField>{b.FCashDiscountC(),         b.FVATC(),          b.FSumAfterDiscountC(),
                           b.FSumAfterCashDiscountC(), b.FSumBeforeVATC(), b.FGrossC()};
  };
  Project().FVAT().SetAsFloat(19);
  TBQBidder* none = AddBidder(nullptr, "10", 3);
  for (const TOPField& f : fields(*none)) EXPECT_TRUE(f.IsNull()) << f.Name().toStdString();
  EXPECT_TRUE(none->FDiscountPercC().IsNull());

  TBQBidder* zero = AddBidder("0", nullptr, 3);
  for (const TOPField& f : fields(*zero)) {
    EXPECT_FALSE(f.IsNull()) << f.Name().toStdString();
    EXPECT_TRUE(f.AsCurrency().IsZero()) << f.Name().toStdString();
  }
  EXPECT_TRUE(zero->FDiscountPercC().IsNull());
}

TEST_F(BidderTest, SummaryFollowsAChangedInput) {
  TBQBidder* bidder = AddBidder("100", "0", 0);
  bidder->FVAT().SetAsFloat(19);
  EXPECT_EQ(bidder->FGrossC().AsCurrency(), Amount("119"));
  bidder->FSumNet().SetAsCurrency(Amount("200"));
  EXPECT_EQ(bidder->FGrossC().AsCurrency(), Amount("238"));
  bidder->FVAT().SetAsFloat(7);
  EXPECT_EQ(bidder->FGrossC().AsCurrency(), Amount("214"));
}

TEST_F(BidderTest, RelevantVATFallsBackToTheProject) {
  TBQBidder* bidder = AddBidder("100", "0", 0);
  EXPECT_TRUE(bidder->FRelevantVAT().IsNull());
  Project().FVAT().SetAsFloat(19);
  EXPECT_DOUBLE_EQ(bidder->FRelevantVAT().AsFloat(), 19);
  bidder->FVAT().SetAsFloat(16.004);
  EXPECT_DOUBLE_EQ(bidder->FRelevantVAT().AsFloat(), 16);  // rounded to the VAT places
}

TEST_F(BidderTest, BidderKindReadsUnknownNumbersAsNormal) {
  TBQBidder* bidder = AddBidder("1", "0", 0);
  EXPECT_EQ(bidder->BidderKind(), TBQBidder::bkNormal);
  bidder->SetBidderKind(TBQBidder::bkMax);
  EXPECT_EQ(bidder->FBidderKind_().AsInteger(), 4);
  bidder->FBidderKind_().SetAsInteger(9);
  EXPECT_EQ(bidder->BidderKind(), TBQBidder::bkNormal);
  bidder->SetBidderKind(TBQBidder::bkNormal);
  EXPECT_TRUE(bidder->FBidderKind_().IsNull());
}

TEST_F(BidderTest, SortByASumRenumbersTheBidders) {
  TBQBidder* a = AddBidder("300", "0", 0);
  TBQBidder* b = AddBidder("100", "0", 0);
  TBQBidder* c = AddBidder("200", "0", 5);
  list_->Sort(TBQBidderList::skSumAfterCashDiscount);
  EXPECT_EQ(list_->FirstChild(), b);
  EXPECT_EQ(b->NextSibling(), c);
  EXPECT_EQ(c->NextSibling(), a);
  EXPECT_LT(b->FSortID().AsInteger(), c->FSortID().AsInteger());
  EXPECT_LT(c->FSortID().AsInteger(), a->FSortID().AsInteger());
  EXPECT_EQ(list_->FindBidder(c->FID().AsLargeInt()), c);
  EXPECT_EQ(list_->FindBidder(-5), nullptr);
}

// ---------------------------------------------------------------------------------------------------
// Bid data on a BQ: the tender's estimate copied into one bidder's bid, then priced.

// Section 01 (absolute 50) {10 x 20.00 with 3 %, 2.5 x 13.00, markup on all 5 %}; 02 (10 %)
// {1 x 1000.00}; 03 (lump sum 400) {base 3 x 150.00, alternative 1 x 99.00}; root 2 %.
class BidTest : public BQTest {
 protected:
  BidTest() {
    root_ = NewBQ();
    Discount(root_, dkPercent, 2);
    s01_ = Child(root_, ikStruct, QStringLiteral("01"));
    Discount(s01_, dkAbsolute, 50);
    p1_ = Position(s01_, QStringLiteral("01.0010"), 10, "20");
    Discount(p1_, dkPercent, 3);
    p2_ = Position(s01_, QStringLiteral("01.0020"), 2.5, "13");
    markup_ = Child(s01_, ikMarkup, QStringLiteral("01.0030"));
    markup_->SetMarkupKind(TBQItem::mkMarkupAll);
    markup_->Post();
    s02_ = Child(root_, ikStruct, QStringLiteral("02"));
    Discount(s02_, dkPercent, 10);
    Position(s02_, QStringLiteral("02.0010"), 1, "1000");
    s03_ = Child(root_, ikStruct, QStringLiteral("03"));
    Discount(s03_, dkLumpSum, 400);
    base_ = Position(s03_, QStringLiteral("03.0010"), 3, "150");
    base_->FBaseNo().SetAsInteger(1);
    base_->Post();
    alternative_ = Position(s03_, QStringLiteral("03.0020"), 1, "99");
    alternative_->FBaseNo().SetAsInteger(1);
    alternative_->FAlterNo().SetAsInteger(1);
    alternative_->Post();

    bidder_ = root_->BQData()->Bidders()->Add();
    bidder_->FVAT().SetAsFloat(19);
    bidder_->FSkonto().SetAsFloat(3);
    bidder_->Post();
    root_->Enum(
        [this](TBQItem* item) {
          if (TBQCalcData* cd = item->GetCalcData(TBQItem::ckEstimate)) Bid(item)->Assign(cd);
        },
        true);
    // The bidder enters 5 % on the markup item.
    Bid(markup_)->Markup().SetAsFloat(5);
  }

  static void Discount(TBQItem* item, TDiscountKind kind, double value) {
    TBQCalcData* cd = item->GetCalcData(TBQItem::ckEstimate);
    cd->FDiscountKind().SetAsInteger(kind);
    cd->FDiscount().SetAsFloat(value);
    item->Post();
  }
  TBQItem* Position(TBQItem* parent, const QString& no, double quantity, const char* up) {
    TBQItem* item = Child(parent, ikPosition, no);
    TBQCalcData* cd = item->GetCalcData(TBQItem::ckEstimate);
    cd->FQuantity().SetAsFloat(quantity);
    cd->FUP().SetAsCurrency(Amount(up));
    item->Post();
    return item;
  }
  TBQBiddData* Bid(TBQItem* item) { return item->GetBiddData(bidder_->FID().AsLargeInt()); }
  static Currency Amount(const char* text) { return Currency::FromExtended(std::strtold(text, nullptr)); }
  static TCurrency Value(const TOPField& field) { return field.IsNull() ? TCurrency() : TCurrency(field.AsCurrency()); }

  TBQItem* root_;
  TBQItem* s01_;
  TBQItem* s02_;
  TBQItem* s03_;
  TBQItem* p1_;
  TBQItem* p2_;
  TBQItem* markup_;
  TBQItem* base_;
  TBQItem* alternative_;
  TBQBidder* bidder_;
};

TEST_F(BidTest, TotalsApplyEveryDiscount) {
  struct Case {
    const char* name;
    TOPField field;
    const char* expected;
  };
  // The markup item charges 5 % on 194.00 + 32.50 (the positions' discounted totals): 11.33.
  const Case cases[] = {
      {"position discounted", Bid(p1_)->FTPDiscounted(), "194"},
      {"01 TotalSum", Bid(s01_)->FTotalSum(), "243.83"},
      {"01 Cleared", Bid(s01_)->FTotalSumCleared(), "237.83"},
      {"01 Discounted (absolute 50)", Bid(s01_)->FTotalSumDiscounted(), "187.83"},
      {"02 Discounted", Bid(s02_)->FTotalSumDiscounted(), "900"},
      {"03 Discounted (lump sum; alternative not counted)", Bid(s03_)->FTotalSumDiscounted(), "400"},
      {"03 TotalSum", Bid(s03_)->FTotalSum(), "450"},
      {"root TotalSum", Bid(root_)->FTotalSum(), "1693.83"},
      {"root Cleared", Bid(root_)->FTotalSumCleared(), "1487.83"},
      {"root Discounted (2 %)", Bid(root_)->FTotalSumDiscounted(), "1458.07"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Value(c.field), TCurrency(Amount(c.expected)));
  }
}

// Section 01's children add up beyond the money range (a position of 900.000.000.000.000,00 and the
// markup of 5 % on it): its totals and the BQ's read empty, as the totals of a section without prices
// do, so views and files took them as 0 and the BQ's total as the sum of the other sections. Now such
// a total tells that it is beyond the range; a section above it is too, never the sum of the rest; and
// a lump sum, which takes the place of the section's total, stands.
TEST_F(BidTest, ATotalBeyondTheMoneyRangeIsToldApartFromNone) {
  Bid(p2_)->FUP().SetAsCurrency(Amount("360000000000000"));
  Bid(p2_)->Post();
  enum Total { kSum, kCleared, kDiscounted };
  struct Case {
    const char* name;
    TBQItem* item;
    Total total;
    const char* expected;  // nullptr: beyond the range
  };
  const auto check = [this](const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      TBQBiddData& bid = *Bid(c.item);
      const TOPField field = c.total == kSum       ? TOPField(bid.FTotalSum())
                             : c.total == kCleared ? TOPField(bid.FTotalSumCleared())
                                                   : TOPField(bid.FTotalSumDiscounted());
      EXPECT_EQ(Value(field), c.expected ? TCurrency(Amount(c.expected)) : TCurrency());
      EXPECT_EQ(bid.TotalOutOfRange(field), c.expected == nullptr);
    }
  };
  check({
      {"01 TotalSum", s01_, kSum, nullptr},
      {"01 Cleared", s01_, kCleared, nullptr},
      {"01 Discounted (absolute 50)", s01_, kDiscounted, nullptr},
      {"02 Discounted", s02_, kDiscounted, "900"},
      {"03 Discounted", s03_, kDiscounted, "400"},
      {"root TotalSum", root_, kSum, nullptr},
      {"root Cleared", root_, kCleared, nullptr},
      {"root Discounted", root_, kDiscounted, nullptr},
  });
  // A lump sum of 1000 on section 01: its discounted total, and the totals above built on it, stand.
  Bid(s01_)->SetDiscountKind(dkLumpSum);
  Bid(s01_)->FDiscount().SetAsFloat(1000);
  Bid(s01_)->Post();
  check({
      {"01 Cleared, lump sum", s01_, kCleared, nullptr},
      {"01 Discounted, lump sum", s01_, kDiscounted, "1000"},
      {"root TotalSum, lump sum", root_, kSum, nullptr},
      {"root Cleared, lump sum", root_, kCleared, "2300"},
      {"root Discounted, lump sum", root_, kDiscounted, "2254"},
  });
  // A price in range again: nothing is beyond it any more.
  Bid(p2_)->FUP().SetAsCurrency(Amount("13"));
  Bid(p2_)->Post();
  check({{"01 Cleared, in range", s01_, kCleared, "237.83"}, {"root TotalSum, in range", root_, kSum, "1693.83"}});
}

// A section's parts are added in their order, and a sum that leaves the money range on the way stays
// beyond it, also where credits (negative prices) after it would bring it back; the same parts in an
// order where no partial sum leaves the range add up exactly, up to the range's last cent.
TEST_F(BidTest, ASumThatLeavesTheMoneyRangeOnTheWayStaysBeyondIt) {
  const Currency big = Amount("600000000000000");
  const Currency top = Currency::FromRaw(9223372036854770000);  // 922.337.203.685.477,00
  struct Case {
    const char* name;
    std::vector<Currency> prices;  // of positions of 1 unit each, in their order
    const char* expected;          // nullptr: beyond the range
  };
  const Case cases[] = {
      {"up beyond, then back", {big, big, -big, -big}, nullptr},
      {"down beyond, then back", {-big, -big, big, big}, nullptr},
      {"never beyond", {big, -big, big, -big}, "0"},
      {"the range's last cent", {top, Amount("0.58")}, "922337203685477.58"},
      {"a cent beyond it", {top, Amount("0.59")}, nullptr},
  };
  int sections = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBQItem* section = Child(root_, ikStruct, QString::number(++sections).rightJustified(2, u'0'));
    Bid(section)->Assign(section->GetCalcData(TBQItem::ckEstimate));
    for (const Currency price : c.prices) {
      TBQItem* position = Position(section, QString(), 1, "1");
      Bid(position)->Assign(position->GetCalcData(TBQItem::ckEstimate));
      Bid(position)->FUP().SetAsCurrency(price);
      Bid(position)->Post();
    }
    TBQBiddData& bid = *Bid(section);
    EXPECT_EQ(Value(bid.FTotalSum()), c.expected ? TCurrency(Amount(c.expected)) : TCurrency());
    EXPECT_EQ(bid.TotalOutOfRange(bid.FTotalSum()), c.expected == nullptr);
  }
}

TEST_F(BidTest, SummaryOfTheBid) {
  bidder_->ReCalcSums(0, {});
  EXPECT_EQ(bidder_->FSumNet().AsCurrency(), Amount("1693.83"));
  EXPECT_EQ(bidder_->FDiscount().AsCurrency(), Amount("235.76"));
  EXPECT_DOUBLE_EQ(bidder_->FDiscountPercC().AsFloat(), 13.919);
  EXPECT_EQ(bidder_->FSumAfterDiscountC().AsCurrency(), Amount("1458.07"));
  EXPECT_EQ(bidder_->FCashDiscountC().AsCurrency(), Amount("43.74"));
  EXPECT_EQ(bidder_->FSumAfterCashDiscountC().AsCurrency(), Amount("1414.33"));
  EXPECT_EQ(bidder_->FSumBeforeVATC().AsCurrency(), Amount("1458.07"));
  EXPECT_EQ(bidder_->FVATC().AsCurrency(), Amount("277.03"));
  EXPECT_EQ(bidder_->FGrossC().AsCurrency(), Amount("1735.1"));
  root_->BQData()->Bidders()->SetCalcCashDiscountIn(true);
  EXPECT_EQ(bidder_->FSumBeforeVATC().AsCurrency(), Amount("1414.33"));
  EXPECT_EQ(bidder_->FVATC().AsCurrency(), Amount("268.72"));
  EXPECT_EQ(bidder_->FGrossC().AsCurrency(), Amount("1683.05"));
  EXPECT_EQ(bidder_->FErrNoPrice().AsInteger(), 0);
}

TEST_F(BidTest, VATAndGrossLinesAskBidderThenProject) {
  TBQBiddDataList* list = root_->BiddDataList();
  const int64_t id = bidder_->FID().AsLargeInt();
  TBQBiddData* vat = list->GetBiddData(TBQBiddData::bdlkVAT, true, id);
  TBQBiddData* gross = list->GetBiddData(TBQBiddData::bdlkGross, true, id);
  EXPECT_EQ(Value(vat->FTotalSumDiscounted()), TCurrency(Amount("277.03")));
  EXPECT_EQ(Value(gross->FTotalSumDiscounted()), TCurrency(Amount("1735.1")));

  // Without a bidder VAT the lines take the project's rate.
  Project().FVAT().SetAsFloat(7);
  bidder_->FVAT().Clear();
  vat->ReCalc();
  gross->ReCalc();
  EXPECT_EQ(Value(vat->FTotalSumDiscounted()), TCurrency(Amount("102.06")));
  EXPECT_EQ(Value(gross->FTotalSumDiscounted()), TCurrency(Amount("1560.13")));
  // Lines exist only on the root.
  TBQBiddData* section_vat = s01_->BiddDataList()->GetBiddData(TBQBiddData::bdlkVAT, true, id);
  EXPECT_TRUE(section_vat->FTotalSum().IsNull());
}

TEST_F(BidTest, ToggledAlternativeCountsInsteadOfBeingLeftOut) {
  TBQBiddData* bid = Bid(alternative_);
  TItemPriceKinds kinds = bid->PriceKinds();
  kinds.Include(ipkToggleBaseAlter);
  bid->SetPriceKinds(kinds);
  EXPECT_EQ(bid->FIPKChange().AsInteger(), 0x0404);
  EXPECT_EQ(Value(Bid(s03_)->FTotalSum()), TCurrency(Amount("549")));
  EXPECT_EQ(Value(Bid(s03_)->FTotalSumDiscounted()), TCurrency(Amount("400")));
  EXPECT_EQ(Value(Bid(root_)->FTotalSum()), TCurrency(Amount("1792.83")));
  // Written equal to the item's kinds, nothing is kept.
  bid->SetPriceKinds(alternative_->GetPriceKinds(TBQItem::ckEstimate));
  EXPECT_TRUE(bid->FIPKChange().IsNull());
  EXPECT_EQ(Value(Bid(root_)->FTotalSum()), TCurrency(Amount("1693.83")));
}

// An alternative section (a group that is not summed) of 850,00 given 3 %: its total after discount
// was left empty, so the grid showed none, the printouts 0,00 and the X84 "TotAfterDisc 0.00": the
// alternative was offered at nothing. It is formed as for any section, in the bid and in the views of
// a tender, and stays out of its parent's sum as its total does.
TEST_F(BidTest, AnAlternativeSectionHasItsTotalAfterDiscountAndStaysOutOfTheSum) {
  TBQItem* group = Child(root_, ikStruct, QStringLiteral("04"));
  group->FBaseNo().SetAsInteger(2);
  group->FAlterNo().SetAsInteger(1);
  group->Post();
  TBQItem* position = Position(group, QStringLiteral("04.0010"), 10, "85");
  Discount(group, dkPercent, 3);
  for (TBQItem* item : {position, group}) {
    Bid(item)->Assign(item->GetCalcData(TBQItem::ckEstimate));
    Bid(item)->Post();
  }
  TBQBiddData* bid = Bid(group);
  ASSERT_FALSE(bid->IsSumAble());
  EXPECT_EQ(Value(bid->FTotalSumCleared()), TCurrency(Amount("850")));
  EXPECT_EQ(Value(bid->FTotalSumDiscounted()), TCurrency(Amount("824.5")));
  // The tender's estimate takes no section discount, but has the group's total after it all the same.
  EXPECT_EQ(Value(group->GetCalcData(TBQItem::ckEstimate)->FTotalSumDiscounted()), TCurrency(Amount("850")));
  // The BQ's totals as before the group came (TotalsApplyEveryDiscount).
  EXPECT_EQ(Value(Bid(root_)->FTotalSum()), TCurrency(Amount("1693.83")));
  EXPECT_EQ(Value(Bid(root_)->FTotalSumDiscounted()), TCurrency(Amount("1458.07")));
}

// The one rule of a discount against its total, for every way in and every writer: a surcharge (a
// discount below 0) is taken; one is refused only where it leaves its total below 0 or where it, or
// the total after it, lies beyond the money range. Section 02 stands at 1.000,00, position 01.0010 at
// 200,00. A discount the bidder enters (typed, or given in a prices file) is judged as given too: what
// no bid can mean as given is refused though the value kept would be taken (JudgeEnteredDiscount).
TEST_F(BidTest, ADiscountIsJudgedAgainstItsTotal) {
  using V = TDiscountVerdict;
  struct Case {
    const char* what;
    TBQItem* item;
    TDiscountKind kind;
    double value;
    V verdict;
    const char* after;                        // the total after the discount; nullptr: none
    std::optional<V> entered = std::nullopt;  // JudgeEnteredDiscount's verdict, where it is another
  };
  const Case cases[] = {
      {"a surcharge of 5 %", s02_, dkPercent, -5, V::kTaken, "1050"},
      {"100 %", s02_, dkPercent, 100, V::kTaken, "0"},
      {"100 % on the places of a discount", s02_, dkPercent, 100.0004, V::kTaken, "0", V::kPercentAbove100},
      {"a percentage taken rounded", s02_, dkPercent, 3.12345, V::kTaken, "968.77"},
      {"150 %", s02_, dkPercent, 150, V::kPercentAbove100, nullptr},
      {"the whole total taken off", s02_, dkAbsolute, 1000, V::kTaken, "0"},
      {"a cent more than the total", s02_, dkAbsolute, 1000.01, V::kTotalBelowZero, "-0.01"},
      {"less than a cent more than the total", s02_, dkAbsolute, 1000.004, V::kTaken, "0", V::kTotalBelowZero},
      {"a surcharge of 500,00", s02_, dkAbsolute, -500, V::kTaken, "1500"},
      {"an amount beyond the money range", s02_, dkAbsolute, 1e16, V::kBeyondRange, nullptr},
      {"a surcharge that takes the total beyond the range", s02_, dkAbsolute, -922337203685000, V::kBeyondRange,
       nullptr},
      {"a surcharge of 10^14 % that takes it there", s02_, dkPercent, -1e14, V::kBeyondRange, nullptr},
      {"a lump sum below 0", s02_, dkLumpSum, -1, V::kTotalBelowZero, "-1"},
      {"a lump sum of 0", s02_, dkLumpSum, 0, V::kTaken, "0"},
      {"a lump sum less than a cent below 0", s02_, dkLumpSum, -0.001, V::kTaken, "0", V::kTotalBelowZero},
      {"a lump sum beyond the money range", s02_, dkLumpSum, 1e17, V::kBeyondRange, nullptr},
      {"a position's surcharge", p1_, dkPercent, -5, V::kTaken, "210"},
      {"a position's 100,0001 %", p1_, dkPercent, 100.0001, V::kTaken, "0", V::kPercentAbove100},
      // A position takes only a percentage, whatever kind is given.
      {"a position's amount", p1_, dkAbsolute, 5, V::kTaken, "190"},
      {"a position's surcharge beyond the range", p1_, dkPercent, -1e15, V::kBeyondRange, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ItemValues values(*c.item, Bid(c.item), nullptr, TBQItem::ckEstimate);
    const TDiscountJudgement judged = JudgeDiscount(values, c.kind, c.value);
    EXPECT_EQ(judged.Verdict, c.verdict);
    EXPECT_EQ(judged.After, c.after ? std::optional(Amount(c.after)) : std::nullopt);
    const TDiscountJudgement entered = JudgeEnteredDiscount(values, c.kind, c.value);
    EXPECT_EQ(entered.Verdict, c.entered.value_or(c.verdict));
    EXPECT_EQ(entered.Taken, judged.Taken);  // the figures of the value kept
  }
  // The discount an item holds is judged the same way.
  Bid(s02_)->FDiscount().SetAsFloat(-5);
  Bid(s02_)->Post();
  const std::optional<TDiscountJudgement> held =
      JudgeDiscount(ItemValues::Of(*s02_, bidder_->FID().AsLargeInt(), TBQItem::ckEstimate));
  ASSERT_TRUE(held);
  EXPECT_TRUE(held->IsTaken());
  EXPECT_EQ(Value(Bid(s02_)->FTotalSumDiscounted()), TCurrency(Amount("1050")));
  // No amount is judged against a total beyond the money range, which the views name as such.
  Bid(p2_)->FUP().SetAsCurrency(Amount("360000000000000"));
  Bid(p2_)->Post();
  const TDiscountJudgement off =
      JudgeDiscount(ItemValues(*s01_, Bid(s01_), nullptr, TBQItem::ckEstimate), dkAbsolute, 5000);
  EXPECT_TRUE(off.IsTaken());
  EXPECT_TRUE(off.BeforeOutOfRange);
}

// A VAT rate is judged as given and as kept on its places; a value given with more places than are kept
// is named with the figure kept, as every way in names it.
TEST(BidValueRules, AVATRateAsKeptAndAValueTakenRounded) {
  const TDecs two(2, 2);
  EXPECT_TRUE(IsVATRateMeant(99.99, two));
  EXPECT_FALSE(IsVATRateMeant(99.999, two));  // kept as 100,00
  EXPECT_FALSE(IsVATRateMeant(-0.001, two));  // kept as 0,00
  EXPECT_EQ(KeptVATRateShown(99.999, TDecs(0, 2)), QStringLiteral("100,00"));
  const std::optional<TRoundedValue> rounded = RoundedValue(QStringLiteral("3.12345"), TDecs(0, 3), 3.123);
  ASSERT_TRUE(rounded);
  EXPECT_EQ(rounded->Given, QStringLiteral("3,12345"));
  EXPECT_EQ(rounded->Kept, QStringLiteral("3,123"));
  EXPECT_FALSE(RoundedValue(QStringLiteral("3.12300"), TDecs(0, 3), 3.123));  // no more places than are kept
  EXPECT_FALSE(RoundedValue(QStringLiteral("abc"), TDecs(0, 3), 0.0));
}

TEST_F(BidTest, PriceChangeReachesTheRoot) {
  EXPECT_EQ(Value(Bid(root_)->FTotalSumDiscounted()), TCurrency(Amount("1458.07")));
  Bid(p2_)->FUP().SetAsCurrency(Amount("14"));  // 2.5 x 14 = 35.00 instead of 32.50; the markup follows: 11.45
  EXPECT_EQ(Value(Bid(p2_)->FTP()), TCurrency(Amount("35")));
  EXPECT_EQ(Value(Bid(s01_)->FTotalSum()), TCurrency(Amount("246.45")));
  EXPECT_EQ(Value(Bid(root_)->FTotalSum()), TCurrency(Amount("1696.45")));
  EXPECT_EQ(Value(Bid(root_)->FTotalSumDiscounted()), TCurrency(Amount("1460.64")));
}

// A discounted position counted twice: its own line rounded tp x (1 - d), the markup base took
// tp - round(d x tp), a cent lower at a half cent. The base is the sum of the lines.
TEST_F(BidTest, MarkupBaseIsTheSumOfThePositionsOwnLines) {
  Bid(p1_)->FUP().SetAsCurrency(Amount("10.05"));  // 10 x 10.05 = 100.50, less 5 % = 95.475
  Bid(p1_)->FDiscount().SetAsFloat(5);
  EXPECT_EQ(Value(Bid(p1_)->FTPDiscounted()), TCurrency(Amount("95.48")));
  EXPECT_EQ(Value(Bid(markup_)->FUP()), TCurrency(Amount("127.98")));  // 95.48 + 32.50
  const TItemMarkupRec listing = MarkupListing(*markup_, TBQItem::ckEstimate, bidder_->FID().AsLargeInt());
  EXPECT_EQ(listing.GetSum(TItemMarkupRec::kDiscountedTotals), TCurrency(Amount("127.98")));
  EXPECT_EQ(listing.GetSum(TItemMarkupRec::kMarkupOfDiscounted), Value(Bid(markup_)->FTP()));
}

// A listed markup charges its items wherever they stand, but a new price, quantity or discount of a
// listed item in another section re-totalled only that item's sections: the markup item showed its
// old amount, and its section and the BQ their old sums, until the whole bid was re-totalled.
TEST_F(BidTest, ListedMarkupFollowsEveryChangeOfItsItemsAtOnce) {
  // 10 % in section 02 on 01.0010 (before it, 194.00 after its 3 %) and 03.0010 (after it, 450.00).
  TBQItem* listed = Child(s02_, ikMarkup, QStringLiteral("02.0020"));
  listed->SetMarkupKind(TBQItem::mkMarkupListed);
  listed->Post();
  TBQQuantityLineList* lines = listed->GetCalcData(TBQItem::ckEstimate)->QuantityLines();
  for (TBQItem* position : {p1_, base_})
    lines->AddMarkupLine(QString::number(position->FID().AsLargeInt()), QString(), TDouble());
  Bid(listed)->Assign(listed->GetCalcData(TBQItem::ckEstimate));
  Bid(listed)->Markup().SetAsFloat(10);
  // In section 01 a markup on marked items closes the run after 01.0030 (both charge 01.0010, which
  // is marked), and one on all after a further position charges that position only.
  p1_->SetIsFlagSet(TBQItem::ifMarkuped, true);
  p1_->Post();
  for (const TBQItem::TMarkupKind kind : {TBQItem::mkMarkupMarked, TBQItem::mkMarkupAll}) {
    if (kind == TBQItem::mkMarkupAll) Position(s01_, QStringLiteral("01.0050"), 1, "7");
    TBQItem* markup =
        Child(s01_, ikMarkup, kind == TBQItem::mkMarkupAll ? QStringLiteral("01.0060") : QStringLiteral("01.0040"));
    markup->SetMarkupKind(kind);
    markup->Post();
    Bid(markup)->Assign(markup->GetCalcData(TBQItem::ckEstimate));
    Bid(markup)->Markup().SetAsFloat(2);
  }
  // Every total and sum of the bid as the views read them, and as a full re-total computes them afresh.
  const auto shown = [this] {
    std::vector<TCurrency> figures;
    root_->Enum(
        [&](TBQItem* item) {
          for (const TOPField& field : {Bid(item)->FTP(), Bid(item)->FTotalSumDiscounted()})
            figures.push_back(Value(field));
        },
        true);
    return figures;
  };
  const auto retotalled = [&] {
    root_->Enum([this](TBQItem* item) { Bid(item)->ReCalc(); }, true);
    return shown();
  };
  EXPECT_EQ(Value(Bid(listed)->FTP()), TCurrency(Amount("64.4")));
  EXPECT_EQ(Value(Bid(s02_)->FTotalSumDiscounted()), TCurrency(Amount("957.96")));  // (1000 + 64.40) less 10 %
  struct Change {
    const char* what;
    std::function<void()> make;
    const char* markup;  // the markup item's total afterwards
  };
  const Change changes[] = {
      {"a price before, in another section", [&] { Bid(p1_)->FUP().SetAsCurrency(Amount("30")); }, "74.1"},
      {"a discount before", [&] { Bid(p1_)->FDiscount().SetAsFloat(10); }, "72"},
      {"a price after, in another section", [&] { Bid(base_)->FUP().SetAsCurrency(Amount("160")); }, "75"},
      {"the price taken away", [&] { Bid(base_)->FUP().Clear(); }, "27"},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    (void)shown();  // every figure read, as the grid reads them
    c.make();
    EXPECT_EQ(Value(Bid(listed)->FTP()), TCurrency(Amount(c.markup)));
    const std::vector<TCurrency> at_once = shown();
    EXPECT_EQ(at_once, retotalled());
  }
}

TEST_F(BidTest, QuantityIsTheEstimateUnlessFree) {
  TBQBiddData* bid = Bid(p1_);
  bid->Quantity().SetAsFloat(99);  // no lasting effect: the tender fixes the quantity
  EXPECT_DOUBLE_EQ(bid->FQuantity().AsFloat(), 10);
  EXPECT_DOUBLE_EQ(bid->Quantity().AsFloat(), 10);
  p1_->SetIsFreeQuantity(true);
  p1_->Post();
  bid->Quantity().SetAsFloat(12);
  EXPECT_DOUBLE_EQ(bid->Quantity().AsFloat(), 12);
  EXPECT_EQ(Value(bid->FTP()), TCurrency(Amount("240")));
}

TEST_F(BidTest, ReCalcSumsCountsPositionsWithoutPrice) {
  struct Case {
    double quantity;
    int expected;
  };
  const Case cases[] = {{2, 1}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quantity);
    TBQItem* pos = Position(s02_, QStringLiteral("02.0020"), c.quantity, "1");
    Bid(pos)->FUP().Clear();
    bidder_->ReCalcSums(0, {});
    EXPECT_EQ(bidder_->FErrNoPrice().AsInteger(), c.expected);
    pos->Delete();
  }
}

TEST_F(BidTest, ReCalcSumsReportsProgressPerItem) {
  std::vector<int> positions;
  int count = 0;
  bidder_->ReCalcSums(0, [&](TBQBidder&, int position, int item_count) {
    positions.push_back(position);
    count = item_count;
  });
  ASSERT_FALSE(positions.empty());
  EXPECT_EQ(positions.front(), 1);
  EXPECT_EQ(positions.back(), static_cast<int>(positions.size()));
  EXPECT_GE(count, 1);
}

TEST_F(BidTest, BidWithoutBidderHasNoSums) {
  TBQBiddData* orphan = s01_->BiddDataList()->Add();
  EXPECT_TRUE(orphan->FTotalSum().IsNull());
  EXPECT_TRUE(orphan->FTotalSumDiscounted().IsNull());
  EXPECT_EQ(orphan->Bidder(), nullptr);
}

// The item keeps the holder of its bid data at hand: once the holder is freed the item answers no
// list, and the next access makes a fresh one whose sums come from the bid data entered anew.
TEST_F(BidTest, FreedBidDataHolderIsMadeAnew) {
  ASSERT_NE(p2_->BiddDataListIfMade(), nullptr);
  p2_->BiddDataList()->Parent()->Free();
  EXPECT_EQ(p2_->BiddDataListIfMade(), nullptr);
  EXPECT_TRUE(Bid(p2_)->FUP().IsNull());
  EXPECT_EQ(p2_->BiddDataListIfMade(), Bid(p2_)->Parent());
  Bid(p2_)->FUP().SetAsCurrency(Amount("14"));
  EXPECT_EQ(Value(Bid(p2_)->FTP()), TCurrency(Amount("35")));
}

// The list answers the line it found last only while that line still is the bidder's: a freed line
// or one given to another bidder is looked up afresh.
TEST_F(BidTest, LineFoundLastIsCheckedBeforeItIsGivenAgain) {
  const int64_t id = bidder_->FID().AsLargeInt();
  TBQBiddDataList* list = p2_->BiddDataList();
  TBQBiddData* first = list->GetBiddData(TBQBiddData::bdlkStandard, false, id);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(list->GetBiddData(TBQBiddData::bdlkStandard, false, id), first);
  first->FBidderID().SetAsLargeInt(id + 1000);
  EXPECT_EQ(list->GetBiddData(TBQBiddData::bdlkStandard, false, id), nullptr);
  EXPECT_EQ(list->GetBiddData(TBQBiddData::bdlkStandard, false, id + 1000), first);
  first->Free();
  EXPECT_EQ(list->GetBiddData(TBQBiddData::bdlkStandard, false, id + 1000), nullptr);
  TBQBiddData* made = list->GetBiddData(TBQBiddData::bdlkStandard, true, id);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(list->GetBiddData(TBQBiddData::bdlkStandard, false, id), made);
}

// The item keeps a copy of the standard line its list found last: a line given to another bidder,
// a freed line or a freed holder must be looked up afresh, never answered from the copy.
TEST_F(BidTest, ItemsCopyOfItsLineFollowsTheList) {
  const int64_t id = bidder_->FID().AsLargeInt();
  TBQBiddData* first = p2_->GetBiddData(id);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(p2_->GetBiddData(id), first);
  first->FBidderID().SetAsLargeInt(id + 1000);
  TBQBiddData* second = p2_->GetBiddData(id);
  ASSERT_NE(second, first);
  EXPECT_EQ(second->FBidderID().AsLargeInt(), id);
  EXPECT_EQ(p2_->GetBiddData(id + 1000), first);
  first->Free();  // the line the item held last
  const TBQBiddData* made = p2_->GetBiddData(id + 1000);
  EXPECT_EQ(made->FBidderID().AsLargeInt(), id + 1000);
  EXPECT_EQ(made->LineKind(), TBQBiddData::bdlkStandard);
  EXPECT_EQ(p2_->GetBiddData(id), second);
  p2_->BiddDataList()->Parent()->Free();
  const TBQBiddData* anew = p2_->GetBiddData(id);
  EXPECT_EQ(anew->Parent(), p2_->BiddDataListIfMade());
  EXPECT_EQ(anew->FBidderID().AsLargeInt(), id);
}

TEST_F(BidTest, UnknownDiscountKindsReadAsPercent) {
  TBQBiddData* bid = Bid(s02_);
  bid->FDiscountKind_().SetAsInteger(7);
  EXPECT_EQ(bid->DiscountKind(), dkPercent);
  EXPECT_EQ(Value(bid->FTotalSumDiscounted()), TCurrency(Amount("900")));
}

TEST_F(BidTest, ParamsKeepOnlyWhatHoldsElements) {
  TBQBiddData* bid = Bid(p1_);
  bid->FParams().SetAsBytes(QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><bdopts/>"));
  bid->WriteParams(nullptr);
  EXPECT_TRUE(bid->FParams().IsNull());
  const QByteArray garbage[] = {
      QByteArray("kein XML"), QByteArray("<bdopts><params><stt>"), QByteArray("<bdopts><params/></bdopts>"),
      QByteArray("<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><bdopts><params>&e;</params></bdopts>"),
      QByteArray(TBQBiddData::kMaxParamsBytes + 1, '<')};
  for (const QByteArray& bytes : garbage) {
    SCOPED_TRACE(bytes.left(40).toStdString());
    bid->FParams().SetAsBytes(bytes);
    EXPECT_EQ(bid->CreateParams(), nullptr);
  }
}

TEST_F(BidTest, ParamsRoundTripTheBiddersEntries) {
  TStdTextParams params;
  params.Init(QStringLiteral("Farbe ''.\r\nMarke ''."));
  ASSERT_EQ(params.EntryCount(), 2);
  params.SetEntry(0, QStringLiteral("rot"));
  params.SetEntry(1, QStringLiteral("Müller & Söhne <1>"));
  TBQBiddData* bid = Bid(p1_);
  bid->WriteParams(&params);
  ASSERT_FALSE(bid->FParams().IsNull());
  std::unique_ptr<TTextParams> read = bid->CreateParams();
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->TypeName(), u"STT");
  ASSERT_EQ(read->EntryCount(), 2);
  EXPECT_EQ(read->GetEntry(1), u"Müller & Söhne <1>");
  bid->WriteParams(nullptr);
  EXPECT_TRUE(bid->FParams().IsNull());
}

TEST_F(BidTest, BidDataMadeOnReadIsNoChange) {
  TBQItem* pos = Position(s02_, QStringLiteral("02.0030"), 1, "5");
  TBQBiddData* bid = Bid(pos);
  EXPECT_FALSE(bid->IsModified());
  EXPECT_EQ(bid->Bidder(), bidder_);
  EXPECT_EQ(bid->Item(), pos);
  EXPECT_EQ(Bid(pos), bid);  // found again, not made twice
}

}  // namespace

// The summary asks the bidder, then the BQ's properties, then the project; the root's VAT and gross
// lines ask the bidder, then the project.
TEST_F(BidTest, SummaryVATTakesTheBQsRateBeforeTheProjects) {
  bidder_->FVAT().Clear();
  bidder_->Post();
  root_->BQData()->Props()->FVAT().SetAsFloat(7);
  Project().FVAT().SetAsFloat(19);
  bidder_->ReCalcSums(0, {});
  EXPECT_DOUBLE_EQ(bidder_->FRelevantVAT().AsFloat(), 7);
  EXPECT_EQ(bidder_->FVATC().AsCurrency(), Amount("102.06"));
  EXPECT_EQ(bidder_->FGrossC().AsCurrency(), Amount("1560.13"));

  TBQBiddDataList* list = root_->BiddDataList();
  const int64_t id = bidder_->FID().AsLargeInt();
  TBQBiddData* vat = list->GetBiddData(TBQBiddData::bdlkVAT, true, id);
  TBQBiddData* gross = list->GetBiddData(TBQBiddData::bdlkGross, true, id);
  vat->ReCalc();
  gross->ReCalc();
  EXPECT_EQ(Value(vat->FTotalSumDiscounted()), TCurrency(Amount("277.03")));
  EXPECT_EQ(Value(gross->FTotalSumDiscounted()), TCurrency(Amount("1735.1")));
}

// With two components named by the BQ the bid's unit price is their sum and cannot be written.
TEST_F(BidTest, ComponentsMakeTheUnitPrice) {
  root_->BQData()->UPNames()->SetUPNames({QStringLiteral("Lohn"), QStringLiteral("Stoffe")});
  p2_->SetIsUPSplitt(true);
  TBQBiddData* bid = Bid(p2_);
  bid->SetUPs({TUP::Create(ukUP1, Amount("12")), TUP::Create(ukUP2, Amount("3.5"))});
  EXPECT_EQ(Value(bid->FUP()), TCurrency(Amount("15.5")));
  bid->FUP().SetAsCurrency(Amount("20"));
  EXPECT_EQ(Value(bid->FUP()), TCurrency(Amount("15.5")));
  EXPECT_EQ(Value(bid->FTP()), TCurrency(Amount("38.75")));  // 2.5 x 15.50
}
