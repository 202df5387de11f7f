// The totals the three bid writers carry, checked against the money range before anything is written.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QStringList>

#include "foundation/Currency.h"
#include "foundation/Stream.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB._2000.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB._90.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/tests/BQFixture.h"

using namespace Qt::StringLiterals;

namespace gaeb_totals_test {

// LV "LV" with lot 01: section 01.01 of `count` positions of 1 St at `up` each in the bidder's bid,
// section 01.02 of one position of 1 St at 100,00. Write runs the bid through a writer set up as the
// controller sets it up and keeps what it wrote and the messages it reported.
class BidTotalsTest : public BQTest {
 protected:
  TBQItem* Bid(int count, Currency up) {
    TBQItem* root = NewBQ(u"LV"_s);
    TBQItem* lot = Child(root, ikStruct, u"01."_s);
    TBQItem* big = Child(lot, ikStruct, u"01.01."_s);
    TBQItem* small = Child(lot, ikStruct, u"01.02."_s);
    TBQBidder* bidder = root->BQData()->Bidders()->Add();
    bidder->Post();
    bidder_ = bidder->FID().AsLargeInt();
    const auto position = [this](TBQItem* section, const QString& no, Currency price) {
      TBQItem* item = Child(section, ikPosition, no);
      item->SetCapFull(u"Leistung"_s);
      item->FUPUnit().SetAsString(u"St"_s);
      item->CalcDataEstimate()->FQuantity().SetAsFloat(1);
      item->Post();
      TBQBiddData* bid = item->GetBiddData(bidder_);
      bid->Assign(item->CalcDataEstimate());
      bid->FUP().SetAsCurrency(price);
      bid->Post();
    };
    for (int i = 1; i <= count; ++i) position(big, u"01.01.%1."_s.arg(i * 10, 4, 10, QChar(u'0')), up);
    position(small, u"01.02.0010."_s, Currency::FromInt(100));
    return root;
  }

  QByteArray Write(TCustomGAEBdevice& dev, TBQItem* root, const QString& version) {
    dev.SetDPKind(gkD84);
    if (!version.isEmpty()) dev.SetVersionStr(version);
    dev.WritePrices = true;
    dev.WriteLongText = false;
    dev.WriteFullAddress = true;
    dev.CheckOZNoPartsHierachy = false;
    dev.ProjInfo().SetNo(u"P-1"_s);
    dev.AN().SetName1(u"Bau GmbH"_s);
    dev.AN().SetPLZ(u"12345"_s);
    dev.SetDevCalcKind(TProjectDevice::dckBidder);
    dev.SetBidderID(TInt64(false, bidder_));
    messages_.clear();
    dev.SetOnVerifyError([this](TProjectDevice&, TItemErrors& errors) {
      for (int i = 0; i < errors.FullCount(); ++i) messages_ << errors.GetItem(i).Error();
    });
    MemoryStream out;
    dev.SetStream(&out);
    try {
      dev.WriteBQ(*root);
    } catch (const EAbort&) {
      // the run ends after its report
    }
    dev.SetStream(nullptr);
    return out.Bytes();
  }

  int64_t bidder_ = 0;
  QStringList messages_;
};

struct Format {
  const char* name;
  std::function<std::unique_ptr<TCustomGAEBdevice>(TProject*)> make;
  QString version;
};

const Format kFormats[] = {
    {"DA XML", [](TProject* p) { return std::make_unique<TGAEBXMLDevice>(p); }, u"3.3 2021-05"_s},
    {"GAEB 2000", [](TProject* p) { return std::make_unique<TGAEB2000Device>(p); }, QString()},
    {"GAEB 90", [](TProject* p) { return std::make_unique<TGaeb90Device>(p); }, QString()},
};

// A section of 100 positions at 9.900.000.000.000,00 each: every position's total fits a DA XML
// file, their sum is beyond the money range. The section showed 0,00, dropped out of the BQ's total,
// and the bid was written without a word with "<Total>0.00</Total>" for it (GAEB 2000: "[Summe]0,00").
// Now no format writes the bid, and each names the section alike, and no section above it; an amount
// taken off that total is not judged against 0 in its place.
TEST_F(BidTotalsTest, ASectionBeyondTheMoneyRangeIsNamedAndNoBidIsWritten) {
  TBQItem* root = Bid(100, Currency::FromInt(9900000000000));
  TBQBiddData* section = FindNo(root, u"01.01."_s)->GetBiddData(bidder_);
  section->SetDiscountKind(dkAbsolute);
  section->FDiscount().SetAsFloat(1000);
  section->Post();
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.name);
    std::unique_ptr<TCustomGAEBdevice> dev = f.make(&Project());
    EXPECT_TRUE(Write(*dev, root, f.version).isEmpty());
    EXPECT_EQ(messages_.filter(u"Summe"_s),
              QStringList{
                  u"Gliederungsstufe 01.01.: Die Summe ist zu groß: Sie übersteigt 922.337.203.685.477,58, den größten "
                  u"Betrag, den das Programm rechnen kann; die Datei wurde nicht geschrieben!"_s})
        << messages_.join(u'\n').toStdString();
    EXPECT_GE(dev->Errors().CriticalCount(), 1);
  }
}

// The same section with 90 positions holds its total (891.000.000.000.000,00): nothing is said of it.
TEST_F(BidTotalsTest, ASectionJustInsideTheRangeIsWritten) {
  TBQItem* root = Bid(90, Currency::FromInt(9900000000000));
  std::unique_ptr<TCustomGAEBdevice> dev = std::make_unique<TGAEB2000Device>(&Project());
  const QByteArray bytes = Write(*dev, root, QString());
  EXPECT_TRUE(messages_.filter(u"Summe ist zu groß"_s).isEmpty()) << messages_.join(u'\n').toStdString();
  EXPECT_TRUE(bytes.contains("[Summe]891000000000000,00[end]")) << bytes.left(3000).constData();
}

}  // namespace gaeb_totals_test
