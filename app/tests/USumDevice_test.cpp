#include "app/USumDevice.h"

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "gaeb/RUZU.Proj.BQ.Dev.Head.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.Calc.h"
#include "model/tests/BQFixture.h"
#include "testsupport/TestSupport.h"

using namespace Qt::StringLiterals;

// Found by argument lookup, so it stays beside TSumRow in the global namespace.
void PrintTo(const TSumRow& row, std::ostream* os);
void PrintTo(const TSumRow& row, std::ostream* os) {
  *os << '{' << row.Caption.toStdString() << " | " << row.No.toStdString() << " | " << row.Text.toStdString() << " | "
      << row.Amount.toStdString() << (row.Bold ? " | bold}" : "}");
}

namespace {

// A priced bid: section 01 (absolute 50) {10 x 20.00 with 3 %, 2.5 x 13.00, markup on all 5 %};
// 02 (10 %) {1 x 1000.00}; 03 (lump sum 400) {base 3 x 150.00, alternative 1 x 99.00}; BQ 2 %; VAT
// 19 % in the header. Verbs: Section / Position build the tree, Price copies the tender's prices into
// the bid, Rows collects the sums.
class SumDeviceTest : public BQTest {
 protected:
  SumDeviceTest() { header_.LVInfo().VAT().SetValue(19); }

  TBQItem* Section(TBQItem* parent, const QString& no, TDiscountKind kind = dkPercent, double discount = 0) {
    TBQItem* item = Child(parent, ikStruct, no);
    item->FCap().SetAsString(u"Abschnitt "_s + no);
    if (discount != 0) {
      TBQCalcData* cd = item->GetCalcData(TBQItem::ckEstimate);
      cd->FDiscountKind().SetAsInteger(kind);
      cd->FDiscount().SetAsFloat(discount);
    }
    item->Post();
    return item;
  }
  TBQItem* Position(TBQItem* parent, const QString& no, double quantity, const char* up) {
    TBQItem* item = Child(parent, ikPosition, no);
    TBQCalcData* cd = item->GetCalcData(TBQItem::ckEstimate);
    cd->FQuantity().SetAsFloat(quantity);
    cd->FUP().SetAsCurrency(Currency::FromExtended(std::strtold(up, nullptr)));
    item->Post();
    return item;
  }
  TBQItem* PricedBid() {
    TBQItem* root = NewBQ(u"1"_s);
    root->FCap().SetAsString(u"Rohbau"_s);
    TBQCalcData* root_cd = root->GetCalcData(TBQItem::ckEstimate);
    root_cd->FDiscountKind().SetAsInteger(dkPercent);
    root_cd->FDiscount().SetAsFloat(2);
    root->Post();
    TBQItem* s01 = Section(root, u"01"_s, dkAbsolute, 50);
    TBQItem* p1 = Position(s01, u"01.0010"_s, 10, "20");
    TBQCalcData* p1_cd = p1->GetCalcData(TBQItem::ckEstimate);
    p1_cd->FDiscountKind().SetAsInteger(dkPercent);
    p1_cd->FDiscount().SetAsFloat(3);
    p1->Post();
    Position(s01, u"01.0020"_s, 2.5, "13");
    markup_ = Child(s01, ikMarkup, u"01.0030"_s);
    markup_->SetMarkupKind(TBQItem::mkMarkupAll);
    markup_->Post();
    TBQItem* s02 = Section(root, u"02"_s, dkPercent, 10);
    Position(s02, u"02.0010"_s, 1, "1000");
    TBQItem* s03 = Section(root, u"03"_s, dkLumpSum, 400);
    TBQItem* base = Position(s03, u"03.0010"_s, 3, "150");
    base->FBaseNo().SetAsInteger(1);
    base->Post();
    TBQItem* alternative = Position(s03, u"03.0020"_s, 1, "99");
    alternative->FBaseNo().SetAsInteger(1);
    alternative->FAlterNo().SetAsInteger(1);
    alternative->Post();
    return root;
  }
  // Makes the bidder on the first BQ and copies every BQ's tender prices into its bid.
  void Price() {
    TBQItem* first = BQs().FirstChild();
    if (bidder_ == nullptr) {
      bidder_ = first->BQData()->Bidders()->Add();
      bidder_->Post();
      header_.SetBidderID(TInt64(bidder_->FID().AsLargeInt()));
    }
    for (TBQItem* bq = first; bq != nullptr; bq = bq->NextSibling()) {
      bq->Enum(
          [this](TBQItem* item) {
            if (TBQCalcData* cd = item->GetCalcData(TBQItem::ckEstimate))
              item->GetBiddData(bidder_->FID().AsLargeInt())->Assign(cd);
          },
          true);
    }
    if (markup_ != nullptr) markup_->GetBiddData(bidder_->FID().AsLargeInt())->Markup().SetAsFloat(5);
  }
  std::vector<TSumRow> Rows() { return TSumDevice::Collect(Project(), header_, header_.BidderID()); }
  static TSumRow Row(const QString& caption, const QString& no, const QString& text, const QString& amount,
                     bool bold = false) {
    return TSumRow{caption, no, text, amount, bold};
  }

  THeadedProjObj header_;
  TBQBidder* bidder_ = nullptr;
  TBQItem* markup_ = nullptr;
};

TEST_F(SumDeviceTest, ShowsTheBidWithDiscountVATAndGross) {
  PricedBid();
  Price();
  const std::vector<TSumRow> expected = {
      Row(u"Summe Gliederungsstufe"_s, u"01"_s, u"Abschnitt 01"_s, u"243,83 €"_s),
      Row(u"Summe Gliederungsstufe"_s, u"02"_s, u"Abschnitt 02"_s, u"1.000,00 €"_s),
      Row(u"Summe Gliederungsstufe"_s, u"03"_s, u"Abschnitt 03"_s, u"450,00 €"_s),
      Row(u"Summe LV"_s, u"1"_s, u"Rohbau"_s, u"1.693,83 €"_s, true),
      Row(u"Nachlass"_s, {}, {}, u"235,76 €"_s),
      Row(u"Nach Nachlass"_s, {}, {}, u"1.458,07 €"_s, true),
      Row(u"MwSt. 19,0 %"_s, {}, {}, u"277,03 €"_s),
      Row(u"Brutto"_s, {}, {}, u"1.735,10 €"_s, true),
  };
  EXPECT_EQ(Rows(), expected);
}

TEST_F(SumDeviceTest, SectionsComeAfterTheirSubSectionsAndNoDiscountLeavesOutItsRows) {
  TBQItem* root = NewBQ(u"1"_s);
  TBQItem* s1 = Section(root, u"1"_s);
  Position(Section(s1, u"1.1"_s), u"1.1.10"_s, 1, "10");
  Position(Section(s1, u"1.2"_s), u"1.2.10"_s, 2, "10");
  Position(Section(root, u"2"_s), u"2.10"_s, 1, "100");
  Price();
  std::vector<QString> order;
  const std::vector<TSumRow> rows = Rows();
  for (const TSumRow& row : rows) order.push_back(row.No.isEmpty() ? row.Caption : row.No);
  EXPECT_EQ(order, (std::vector<QString>{u"1.1"_s, u"1.2"_s, u"1"_s, u"2"_s, u"1"_s, u"MwSt. 19,0 %"_s, u"Brutto"_s}));
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[2].Amount, u"30,00 €"_s);
  EXPECT_FALSE(rows[2].Bold);
  EXPECT_TRUE(rows[4].Bold);  // the BQ
  EXPECT_EQ(rows[5].Amount, u"24,70 €"_s);
  EXPECT_EQ(rows[6].Amount, u"154,70 €"_s);
}

TEST_F(SumDeviceTest, ASectionThatDoesNotCountStandsInBrackets) {
  TBQItem* root = NewBQ(u"1"_s);
  Position(Section(root, u"1"_s), u"1.10"_s, 1, "10");
  TBQItem* removed = Section(root, u"2"_s);
  Position(removed, u"2.10"_s, 1, "5");
  removed->SetIsRemoved(TBQItem::ckEstimate, true);
  removed->Post();
  Price();
  const std::vector<TSumRow> rows = Rows();
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0].Amount, u"10,00 €"_s);
  EXPECT_TRUE(rows[1].Amount.startsWith(u'(') && rows[1].Amount.endsWith(u')')) << rows[1].Amount.toStdString();
  EXPECT_EQ(rows.back().Amount, u"11,90 €"_s);  // gross of the counted 10,00 only
}

TEST_F(SumDeviceTest, SummaryFollowsOnlyTheLastBQWithItsOwnTotals) {
  Position(Section(NewBQ(u"1"_s), u"1"_s), u"1.10"_s, 1, "100");
  TBQItem* second = NewBQ(u"2"_s);
  Position(Section(second, u"1"_s), u"1.10"_s, 1, "50");
  Price();
  std::vector<QString> captions;
  for (const TSumRow& row : Rows()) captions.push_back(row.Caption + u' ' + row.Amount);
  EXPECT_EQ(captions, (std::vector<QString>{u"Summe Gliederungsstufe 100,00 €"_s, u"Summe LV 100,00 €"_s,
                                            u"Summe Gliederungsstufe 50,00 €"_s, u"Summe LV 50,00 €"_s,
                                            u"MwSt. 19,0 % 9,50 €"_s, u"Brutto 59,50 €"_s}));
}

// A gross the money range cannot hold was shown as the net ("Brutto" equal to "Nach Nachlass"), a
// figure the bid never has, then as nothing, as if the bid had no gross. It is too large, and the row
// says so, as the grid's gross row and both printouts do.
TEST_F(SumDeviceTest, AGrossBeyondTheMoneyRangeIsNotShownAsTheNet) {
  Position(Section(NewBQ(u"1"_s), u"1"_s), u"1.10"_s, 800, "1000000000000");  // 800.000.000.000.000,00
  Price();
  const std::vector<TSumRow> rows = Rows();
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[rows.size() - 2], Row(u"MwSt. 19,0 %"_s, {}, {}, u"152.000.000.000.000,00 €"_s));
  EXPECT_EQ(rows.back(), Row(u"Brutto"_s, {}, {}, u"zu groß"_s, true));
}

// A section of 100 positions at 9.900.000.000.000,00: its total is beyond the money range. The window
// showed "0,00 €" for it, left it out of the BQ's total, and showed VAT and gross of the rest. Now the
// section, the BQ and every amount formed from it say that they are too large.
TEST_F(SumDeviceTest, ATotalBeyondTheMoneyRangeIsSaidToBeTooLarge) {
  TBQItem* root = NewBQ(u"1"_s);
  TBQItem* big = Section(root, u"1"_s);
  for (int i = 1; i <= 100; ++i) Position(big, u"1.%1"_s.arg(i * 10), 1, "9900000000000");
  Position(Section(root, u"2"_s), u"2.10"_s, 1, "100");
  Price();
  std::vector<QString> captions;
  for (const TSumRow& row : Rows()) captions.push_back(row.Caption + u' ' + row.Amount);
  EXPECT_EQ(captions, (std::vector<QString>{u"Summe Gliederungsstufe zu groß"_s, u"Summe Gliederungsstufe 100,00 €"_s,
                                            u"Summe LV zu groß"_s, u"MwSt. 19,0 % zu groß"_s, u"Brutto zu groß"_s}));
}

}  // namespace
