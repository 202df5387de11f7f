// A project that reads the GAEB 2000 tender fixture, enters a bidder's prices and writes or reads
// back bids the way the project controller sets the device up. The clock is pinned.
#pragma once

#include <memory>

#include <QByteArray>
#include <QString>

#include "foundation/DateTime.h"
#include "foundation/Stream.h"
#include "foundation/Utils.StrFct.h"
#include "gaeb/RUZU.Proj.BQ.Dev.Errors.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB._2000.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "model/tests/BQFixture.h"
#include "testsupport/TestSupport.h"

class Gaeb2000Test : public BQTest {
 protected:
  void SetUp() override {
    BQTest::SetUp();
    SetNowHook([] { return EncodeDate(2026, 12, 15) + EncodeTime(10, 30, 0, 0); });
  }
  void TearDown() override {
    SetNowHook({});
    BQTest::TearDown();
  }

  static QByteArray Fixture() { return testsupport::ReadTestData(QStringLiteral("gaeb2000/tender.P83")); }

  std::unique_ptr<TGAEB2000Device> NewDevice() {
    auto dev = std::make_unique<TGAEB2000Device>(&Project());
    dev->SetOnVerifyError([this](TProjectDevice&, TItemErrors& errors) { reported_ = errors.Errors(); });
    return dev;
  }

  // Reads a tender as the file `name` in the test folder; the reading device stays as the
  // controller keeps the tender's header and numbering mask.
  TBQItem* ReadTender(const QByteArray& bytes = Fixture(), const QString& name = QStringLiteral("lv.P83")) {
    reader_ = NewDevice();
    reader_->CompleteCGs = true;
    reader_->SetFileName(folder_.Write(name, bytes));
    return reader_->ReadBQ();
  }

  // A new bidder of the BQ; its ID.
  static int64_t AddBidder(TBQItem& bq) {
    TBQBidder* bidder = bq.BQData()->Bidders()->Add();
    bidder->FName().SetAsString(QStringLiteral("Bieter"));
    bidder->Post();
    return bidder->FID().AsLargeInt();
  }

  static TBQItem* Find(TBQItem& root, const QString& no) {
    TBQItem* found = nullptr;
    root.Enum(
        [&](TBQItem* item) {
          if (found == nullptr && item->FNo().AsString() == no) found = item;
        },
        false);
    return found;
  }
  static TBQBiddData& Bid(TBQItem& bq, const QString& no, int64_t bidder) {
    TBQItem* item = Find(bq, no);
    EXPECT_NE(item, nullptr) << no.toStdString();
    return *item->GetBiddData(bidder);
  }
  static void SetUP(TBQItem& bq, const QString& no, int64_t bidder, double up) {
    TBQBiddData& bid = Bid(bq, no, bidder);
    bid.FUP().SetAsCurrency(Currency::FromDouble(up));
    bid.Post();
  }

  static QByteArray BidTender() { return testsupport::ReadTestData(QStringLiteral("gaeb2000/bid-tender.P83")); }

  // The bidder's entries on the bid tender: prices on every position, components without the
  // third, free quantities, a markup rate, discounts of position, section and BQ, a note.
  static void EnterBid(TBQItem& bq, int64_t bidder) {
    SetUP(bq, QStringLiteral("01.0010."), bidder, 12.5);
    TBQBiddData& split = Bid(bq, QStringLiteral("01.0020."), bidder);
    split.SetUPVal(ukUP1, Currency::FromDouble(10));
    split.SetUPVal(ukUP2, Currency::FromDouble(5.25));
    split.SetUPVal(ukUP4, Currency::FromDouble(2));
    split.Post();
    TBQBiddData& free = Bid(bq, QStringLiteral("01.0030."), bidder);
    free.FUP().SetAsCurrency(Currency::FromDouble(4));
    free.Quantity().SetAsFloat(7.5);
    free.Post();
    SetUP(bq, QStringLiteral("01.0040."), bidder, 1500);
    SetUP(bq, QStringLiteral("01.0050."), bidder, 3);
    TBQItem* sum = Find(bq, QStringLiteral("01.0050."));
    double quantity = 1;
    for (TBQItem* sub = sum->FirstChild(); sub != nullptr; sub = sub->NextSibling(), ++quantity) {
      TBQBiddData& b = *sub->GetBiddData(bidder);
      b.Quantity().SetAsFloat(quantity);
      b.Post();
    }
    TBQBiddData& discounted = Bid(bq, QStringLiteral("01.0060."), bidder);
    discounted.FUP().SetAsCurrency(Currency::FromDouble(14));
    discounted.FDiscount().SetAsFloat(5);
    discounted.FNotice().SetAsString(QStringLiteral("Gaube mit Zinkblech"));
    discounted.Post();
    TBQBiddData& markup = Bid(bq, QStringLiteral("01.9000."), bidder);
    markup.Markup().SetAsFloat(10);
    markup.Post();
    TBQBiddData& section = Bid(bq, QStringLiteral("01."), bidder);
    section.FDiscount().SetAsFloat(100);
    section.SetDiscountKind(dkAbsolute);
    section.Post();
    SetUP(bq, QStringLiteral("02.0010."), bidder, 8);
    TBQBiddData& root = *bq.GetBiddData(bidder);
    root.FDiscount().SetAsFloat(2);
    root.Post();
  }

  // A writer set up as the controller sets it up for a bid (or, with `phase`, for another phase).
  std::unique_ptr<TGAEB2000Device> Writer(int64_t bidder, TGAEBKind phase = gkD84) {
    auto dev = NewDevice();
    dev->SetDPKind(phase);
    dev->SetVersionStr(reader_->GetVersionStr());
    dev->SetPropVal(QStringLiteral("OldKatZuord"), true);
    dev->WritePrices = true;
    dev->WriteLongText = false;
    if (reader_->OZ().TotalSize() > 0) dev->SetOZfree(reader_->OZ());
    dev->WriteFullAddress = true;
    dev->Assign(reader_.get());
    dev->AssignCGs(*Content().CGs(), TCGTypes{cgtDIN276, cgtLocality, cgtWorkCategory, cgtCostUnit, cgtMisc}, false);
    dev->AN().SetName1(QStringLiteral("Bau GmbH"));
    if (bidder != 0) {
      dev->SetDevCalcKind(TProjectDevice::dckBidder);
      dev->SetBidderID(TInt64(bidder));
    }
    dev->LVInfo().FileDate().Clear();
    dev->CheckOZNoPartsHierachy = false;
    return dev;
  }

  // Writes the bid to memory; the file's bytes, or its text.
  QByteArray WriteBidBytes(TBQItem& bq, int64_t bidder) {
    auto dev = Writer(bidder);
    MemoryStream out;
    dev->SetStream(&out);
    dev->WriteBQ(bq);
    return out.Bytes();
  }
  QString WriteBid(TBQItem& bq, int64_t bidder) { return DecodeAnsi(WriteBidBytes(bq, bidder)); }
  static QString DecodeAnsi(const QByteArray& bytes) { return AnsiStrToStr(bytes); }

  std::unique_ptr<TGAEB2000Device> reader_;
  testsupport::TempFolder folder_;
  QString reported_;  // the messages the last verify handler got
};
