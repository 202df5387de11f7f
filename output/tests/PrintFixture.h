// A priced tender for the printout tests (EUR, short name "EUR", VAT 19), bid by one bidder who
// took over every value of the tender:
//   01 Erdarbeiten: pre-remark; 01.0010 10 m x 20.00 split Lohn 12.00 / Stoffe 8.00; 01.0020 free
//      quantity 5 m3 x 7.50; alternative 01.0030 4 St x 3.00; 01.0040 unit price only 2 h x 50.00;
//      remark
//   02 Mauerwerk: 02.0010 100 m2 x 100.00 with 3 %; listed markup 02.0020, 5 % on 02.0010
//   03 Hinweise: remarks only
// The printouts run in bidder mode for that bidder, as the print controller runs them.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include <QByteArray>

#include "foundation/Utils.CurrFct.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.Calc.h"
#include "model/RUZU.DB.Project.BQ.QuantityLine.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "model/tests/BQFixture.h"
#include "output/RUZU.Proj.BQ.Dev.RTF.h"

class PrintFixture : public BQTest {
 protected:
  PrintFixture() {
    Project().SetLoadedDecs(TProject::dkUP, TDecs(2, 2));
    Project().SetLoadedDecs(TProject::dkTP, TDecs(2, 2));
    Project().SetLoadedDecs(TProject::dkDiscount, TDecs(2, 2));
    Project().SetLoadedDecs(TProject::dkVAT, TDecs(1, 2));
    Project().FVAT().SetAsFloat(19);
    Project().Curr()->SetCurrShort(QStringLiteral("EUR"));
    // The text widths the print controller sets: notes and texts 98 mm, pre-remarks 135 mm.
    for (TBQObj::TWidthKind kind : {TBQObj::wkBQ, TBQObj::wkStruct, TBQObj::wkStd, TBQObj::wkRemark,
                                    TBQObj::wkPerformText, TBQObj::wkSumRemark, TBQObj::wkNotice})
      Content().SetWidth(kind, 98);
    Content().SetWidth(TBQObj::wkPreRemark, 135);
    Content().SetWidth(TBQObj::wkImage, 150);

    root_ = NewBQ(QStringLiteral("1"));
    root_->FCap().SetAsString(QStringLiteral("Rohbau"));
    root_->Post();
    root_->BQData()->UPNames()->SetUPNames({QStringLiteral("Lohn"), QStringLiteral("Stoffe")});

    s01_ = Section(root_, "01", "Erdarbeiten");
    pre_ = Text(Child(s01_, ikPreRemark), "Vorbemerkung zu den Erdarbeiten");
    p10_ = Position(s01_, "01.0010", "Aushub", 10, "m", "20");
    p10_->SetIsUPSplitt(true);
    p20_ = Position(s01_, "01.0020", "Boden abfahren", 5, "m3", "7.5");
    p20_->SetIsFreeQuantity(true);
    p20_->Post();
    p30_ = Position(s01_, "01.0030", "Verbau", 4, "St", "3");
    p30_->FBaseNo().SetAsInteger(1);
    p30_->FAlterNo().SetAsInteger(1);
    p30_->Post();
    p40_ = Position(s01_, "01.0040", "Stundenlohn", 2, "h", "50");
    p40_->SetPriceKinds(TBQItem::ckEstimate, TItemPriceKinds{ipkProvisNoTP});
    p40_->Post();
    remark_ = Text(Child(s01_, ikRemark, QStringLiteral("01.0050")), "Hinweis zum Aushub");

    s02_ = Section(root_, "02", "Mauerwerk");
    q10_ = Position(s02_, "02.0010", "Mauerwerk KS", 100, "m2", "100", 3);
    markup_ = Child(s02_, ikMarkup, QStringLiteral("02.0020"));
    markup_->FCap().SetAsString(QStringLiteral("Zuschlag"));
    markup_->SetMarkupKind(TBQItem::mkMarkupListed);
    markup_->Post();
    TBQCalcData* markup_data = markup_->GetCalcData(TBQItem::ckEstimate);
    markup_data->FQuantity().SetAsFloat(5);
    markup_data->Post();
    markup_data->QuantityLines()->AddMarkupLine(QString::number(q10_->FID().AsLargeInt()), QString(), TDouble());
    markup_data->Calculate();

    s03_ = Section(root_, "03", "Hinweise");
    Text(Child(s03_, ikRemark, QStringLiteral("03.0010")), "Nur Hinweise in diesem Abschnitt");

    TBQBidder* bidder = root_->BQData()->Bidders()->Add();
    bidder->FVAT().SetAsFloat(19);
    bidder->Post();
    bidder_id_ = bidder->FID().AsLargeInt();
    root_->Enum(
        [this](TBQItem* item) {
          if (TBQCalcData* cd = item->GetCalcData(TBQItem::ckEstimate)) item->GetBiddData(bidder_id_)->Assign(cd);
        },
        true);
    TBQBiddData* split = p10_->GetBiddData(bidder_id_);
    split->SetUPs({TUP::Create(ukUP1, Currency::FromInt(12)), TUP::Create(ukUP2, Currency::FromInt(8))});
    split->Post();
    TBQBiddData* rate = markup_->GetBiddData(bidder_id_);
    rate->FQuantity().SetAsFloat(5);
    rate->Post();
    TBQBiddData* up_only = p40_->GetBiddData(bidder_id_);
    up_only->SetPriceKinds(TItemPriceKinds{ipkProvisNoTP});
    up_only->Post();
  }

  // Puts the device into bidder mode for the fixture's bidder.
  void BidderMode(TCustBQRTFDevice& device) const {
    device.SetDevCalcKind(TProjectDevice::dckBidder);
    device.SetBidderID(bidder_id_);
  }
  TBQBiddData* Bid(TBQItem* item) const { return item->GetBiddData(bidder_id_); }
  // Section 01 priced beyond the money range, each total fitting: 10 m at 92.000.000.000.000,00 (the
  // wages alone) and 5 m3 at 10.000.000.000.000,00.
  void PriceSection01BeyondTheRange() const {
    Bid(p10_)->SetUPs({TUP::Create(ukUP1, Currency::FromInt(92000000000000))});
    Bid(p10_)->Post();
    Bid(p20_)->FUP().SetAsCurrency(Currency::FromInt(10000000000000));
    Bid(p20_)->Post();
  }
  // In a printout of that bid, the net, VAT and gross of the summary say "zu groß", and at least
  // `times` amounts in all (the section's sum, its row in the sums table, the BQ's).
  static void ExpectTooLarge(const QByteArray& rtf, qsizetype times) {
    for (const char* line : {"Gesamt netto", "zzgl. 19,0 % MwSt.", "Gesamt brutto"}) {
      const qsizetype at = rtf.indexOf(line);
      ASSERT_GE(at, 0) << line;
      EXPECT_TRUE(rtf.mid(at, 80).contains(QByteArray("\\tab ") + kTooLargeRtf)) << rtf.mid(at, 80).constData();
    }
    EXPECT_GE(rtf.count(kTooLargeRtf), times) << rtf.constData();
  }
  static constexpr const char* kTooLargeRtf = "zu gro\\'df";
  // The BQ's net within the money range and its gross at 19 % beyond it: 10 m at 80.000.000.000.000,00
  // (the wages alone) besides the rest of the bid.
  void PriceGrossBeyondTheRange() const {
    Bid(p10_)->SetUPs({TUP::Create(ukUP1, Currency::FromInt(80000000000000))});
    Bid(p10_)->Post();
  }
  // In a printout of that bid the net and the VAT of the summary stand as amounts, and the gross says
  // "zu groß".
  static void ExpectGrossTooLarge(const QByteArray& rtf) {
    for (const char* line : {"Gesamt netto", "zzgl. 19,0 % MwSt.", "Gesamt brutto"}) {
      const qsizetype at = rtf.indexOf(line);
      ASSERT_GE(at, 0) << line;
      const bool gross = QByteArray(line) == "Gesamt brutto";
      EXPECT_EQ(rtf.mid(at, 80).contains(QByteArray("\\tab ") + kTooLargeRtf), gross) << rtf.mid(at, 80).constData();
    }
  }

  static TBQItem* Section(TBQItem* parent, const char* no, const char* cap) {
    TBQItem* item = Child(parent, ikStruct, QString::fromLatin1(no));
    item->FCap().SetAsString(QString::fromLatin1(cap));
    item->Post();
    return item;
  }
  static TBQItem* Position(TBQItem* parent, const char* no, const char* cap, double quantity, const char* unit,
                           const char* up, double discount = 0) {
    TBQItem* item = Child(parent, ikPosition, QString::fromLatin1(no));
    item->FCap().SetAsString(QString::fromLatin1(cap));
    item->FUPUnit().SetAsString(QString::fromLatin1(unit));
    Text(item, cap);
    TBQCalcData* cd = item->GetCalcData(TBQItem::ckEstimate);
    cd->FQuantity().SetAsFloat(quantity);
    cd->FUP().SetAsCurrency(Currency::FromExtended(std::strtold(up, nullptr)));
    if (discount != 0) cd->FDiscount().SetAsFloat(discount);
    item->Post();
    return item;
  }
  // A long text of one paragraph in the item's own RTF.
  static TBQItem* Text(TBQItem* item, const char* text) {
    item->FText().SetAsAnsiString(
        QByteArray("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\pard\\plain\\f0\\fs20 ") + text +
        " (Langtext)\\par}");
    item->Post();
    return item;
  }

  TBQItem* root_ = nullptr;
  TBQItem* s01_ = nullptr;
  TBQItem* pre_ = nullptr;
  TBQItem* p10_ = nullptr;
  TBQItem* p20_ = nullptr;
  TBQItem* p30_ = nullptr;
  TBQItem* p40_ = nullptr;
  TBQItem* remark_ = nullptr;
  TBQItem* s02_ = nullptr;
  TBQItem* q10_ = nullptr;
  TBQItem* markup_ = nullptr;
  TBQItem* s03_ = nullptr;
  int64_t bidder_id_ = 0;
};
