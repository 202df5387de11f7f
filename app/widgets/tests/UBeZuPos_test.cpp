#include "app/widgets/UBeZuPos.h"

#include <gtest/gtest.h>

#include <QTreeWidget>

#include "app/widgets/tests/TenderFixture.h"

using namespace Qt::StringLiterals;

namespace {

class MarkupPositionsTest : public TenderTest {
 protected:
  // Texts and mark of every row.
  static std::vector<QStringList> Rows(const TwnBeZuPos& form) {
    std::vector<QStringList> rows;
    for (int i = 0; i < form.lvPos->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* row = form.lvPos->topLevelItem(i);
      rows.push_back({row->text(0), row->text(1), row->text(2), row->text(3), row->data(0, Qt::UserRole).toString()});
    }
    return rows;
  }
  std::vector<QStringList> Prepared(TBQItem* item) {
    TwnBeZuPos form;
    form.SetProject(&proj_);
    form.SetItem(item);
    form.Prepare();
    return Rows(form);
  }
};

TEST_F(MarkupPositionsTest, ListsTheBiddersPositionsWithTheirSum) {
  Open();
  Price(u"01.0010"_s, 10);
  Price(u"01.0020"_s, 20);
  Price(u"02.0010"_s, 1);  // another title: not charged
  EXPECT_EQ(Prepared(Item(u"01.9000"_s)),
            (std::vector<QStringList>{{u"01.0010."_s, u"25,50"_s, u"10,00 €"_s, u"255,00 €"_s, u"0"_s},
                                      {u"01.0020."_s, u"3,00"_s, u"20,00 €"_s, u"60,00 €"_s, u"0"_s},
                                      {u"Summe"_s, QString(), QString(), u"315,00 €"_s, u"2"_s}}));
}

// The window showed each position's total before its discount and summed those, while the markup
// item charges on the totals after it: the listing now sums to the markup item's base.
TEST_F(MarkupPositionsTest, TotalsAfterTheirDiscountSumToTheMarkupBase) {
  Open();
  Price(u"01.0010"_s, 10);  // 255,00, less 5 %: 242,25
  Price(u"01.0020"_s, 20);
  TBQBiddData& discounted = Bid(u"01.0010"_s);
  discounted.FDiscount().SetAsFloat(5);
  discounted.Post();
  EXPECT_EQ(Prepared(Item(u"01.9000"_s)),
            (std::vector<QStringList>{{u"01.0010."_s, u"25,50"_s, u"10,00 €"_s, u"242,25 €"_s, u"0"_s},
                                      {u"01.0020."_s, u"3,00"_s, u"20,00 €"_s, u"60,00 €"_s, u"0"_s},
                                      {u"Summe"_s, QString(), QString(), u"302,25 €"_s, u"2"_s}}));
  EXPECT_EQ(Bid(u"01.9000"_s).FUP().AsCurrency(), Currency::FromRaw(3022500));
}

TEST_F(MarkupPositionsTest, PositionsWithoutPriceOrCountedTotalAddNothing) {
  // 01.0020 a provisional item without total.
  Open([](QByteArray& bytes) {
    const QByteArray item = "<Item ID=\"I2\" RNoPart=\"0020\">";
    ASSERT_TRUE(bytes.contains(item));
    bytes.replace(item, item + "<Provis>WithoutTotal</Provis>");
  });
  Price(u"01.0020"_s, 20);
  TwnBeZuPos form;
  form.SetProject(&proj_);
  form.SetItem(Item(u"01.9000"_s));
  form.Prepare();
  // 01.0010 has no price; 01.0020 does not count (grey italics): no sum.
  EXPECT_EQ(Rows(form), (std::vector<QStringList>{{u"01.0010."_s, u"25,50"_s, QString(), QString(), u"0"_s},
                                                  {u"01.0020."_s, u"3,00"_s, u"20,00 €"_s, u"60,00 €"_s, u"1"_s},
                                                  {u"Summe"_s, QString(), QString(), QString(), u"2"_s}}));
  EXPECT_FALSE(form.lvPos->topLevelItem(0)->font(3).italic());
  EXPECT_TRUE(form.lvPos->topLevelItem(1)->font(3).italic());
  EXPECT_TRUE(form.lvPos->topLevelItem(2)->font(3).bold());
}

TEST_F(MarkupPositionsTest, MarkupWithoutPositionsShowsAnEmptyList) {
  // The markup item first in its title: no position before it.
  Open([](QByteArray& bytes) {
    const qsizetype from = bytes.indexOf("<Item ID=\"I1\"");
    const qsizetype to = bytes.indexOf("<MarkupItem");
    ASSERT_TRUE(from > 0 && to > from);
    bytes.remove(from, to - from);
  });
  EXPECT_TRUE(Prepared(Item(u"01.9000"_s)).empty());
}

}  // namespace
