#include <gtest/gtest.h>

#include "gaeb/LangDevTexts.h"
#include "gaeb/tests/Gaeb2000Fixture.h"
#include "model/RUZU.DB.Project.BQ.UP.h"
#include "text/RTFContainer.h"

using namespace Qt::StringLiterals;

namespace {

class GAEB2000BidTest : public Gaeb2000Test {
 protected:
  // Reads `bytes` back as the bid file "lv.P84" into `bq`, as the controller does.
  std::unique_ptr<TGAEB2000Device> ReadBack(TBQItem& bq, const QByteArray& bytes) {
    auto dev = NewDevice();
    dev->SetFileName(folder_.Write(u"lv.P84"_s, bytes));
    dev->SetDPKind(gkD84);
    dev->SetDevCalcKind(TProjectDevice::dckBidder);
    dev->ReadBQ(bq);
    return dev;
  }
  QByteArray WriteBidBytes(TBQItem& bq, int64_t bidder) {
    auto dev = Writer(bidder);
    MemoryStream out;
    dev->SetStream(&out);
    dev->WriteBQ(bq);
    return out.Bytes();
  }
  // Everything a bidder enters, item by item, as text.
  static QStringList Entries(TBQItem& bq, int64_t bidder) {
    QStringList out;
    bq.Enum(
        [&](TBQItem* item) {
          TBQBiddData& b = *item->GetBiddData(bidder);
          QString line = item->FNo().AsString() + u'|';
          if (!b.FUP().IsNull()) line += u"EP "_s + QString::number(b.FUP().AsCurrency().ToDouble()) + u' ';
          for (int k = ukUP1; k <= ukUP4; ++k) {
            const TCurrency part = b.UPList()->GetUPVal(static_cast<TUPKind>(k));
            if (!part.IsNull()) line += u"T%1 %2 "_s.arg(k - ukUP1 + 1).arg(part.Value().ToDouble());
          }
          if (!b.Quantity().IsNull() && (item->IsFreeQuantity() || item->IsMarkupPos())) {
            line += u"Q "_s + QString::number(b.Quantity().AsFloat()) + u' ';
          }
          if (!b.FDiscount().IsNull()) {
            line += u"D %1/%2 "_s.arg(b.FDiscount().AsFloat()).arg(static_cast<int>(b.DiscountKind()));
          }
          if (!b.FNotice().IsNull()) line += u"N "_s + TRTFContainer::RTFToText(b.FNotice().AsString(), true);
          out << line;
        },
        false);
    return out;
  }
  static QStringList ReadErrorLines(TProjectDevice& dev) {
    QStringList out;
    TItemReadDataErrors& errors = dev.ReadErrors();
    for (int i = 0; i < errors.Count(); ++i) {
      const TItemReadDataError& e = errors.GetItem(i);
      out << u"%1 %2 %3 %4"_s.arg(static_cast<int>(e.Kind()))
                 .arg(e.No())
                 .arg(static_cast<int>(e.ItemKind()))
                 .arg(e.ReadCount());
    }
    return out;
  }
};

TEST_F(GAEB2000BidTest, BidReadIntoFreshTenderRestoresEveryEntry) {
  TBQItem* bq = ReadTender(BidTender());
  ASSERT_NE(bq, nullptr);
  const int64_t bidder = AddBidder(*bq);
  EnterBid(*bq, bidder);
  const QByteArray p84 = WriteBidBytes(*bq, bidder);

  TBQItem* fresh = ReadTender(BidTender());
  ASSERT_NE(fresh, nullptr);
  auto dev = ReadBack(*fresh, p84);
  ASSERT_FALSE(dev->BidderID().IsNull());
  const int64_t read_bidder = dev->BidderID().Value();
  EXPECT_NE(read_bidder, bidder);
  const QStringList entered = Entries(*bq, bidder);
  EXPECT_EQ(Entries(*fresh, read_bidder), entered);
  // Remarks have no number and no entries; the markup item shows its base.
  EXPECT_EQ(entered.join(u'\n'),
            u"LV-7|D 2/0 \n|\n01.|D 100/1 \n|\n01.0010.|EP 12.5 \n"
            u"01.0020.|EP 17.25 T1 10 T2 5.25 T4 2 \n01.0030.|EP 4 Q 7.5 \n01.0040.|EP 1500 \n"
            u"01.0050.|EP 3 \n   1|Q 1 \n   2|Q 2 \n   3|Q 3 \n"
            u"01.0060.|EP 14 D 5/0 N Gaube mit Zinkblech\n01.9000.|EP 1732.4 Q 10 \n02.|\n"
            u"02.0010.|EP 8 \n|"_s);
  EXPECT_EQ(ReadErrorLines(*dev), QStringList());
  EXPECT_EQ(dev->Errors().FullCount(), 0) << dev->Errors().Errors().toStdString();
  TBQBidder* new_bidder = fresh->BQData()->Bidders()->FindBidder(read_bidder);
  ASSERT_NE(new_bidder, nullptr);
  EXPECT_EQ(new_bidder->FName().AsString(), u"Bau GmbH");
}

}  // namespace
