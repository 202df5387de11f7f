#include "model/RUZU.DB.Project.BQ.Bidd.h"

#include <gtest/gtest.h>

#include "model/tests/ProjectFixture.h"
#include "testsupport/TestSupport.h"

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

}  // namespace
