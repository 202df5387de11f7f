#include <gtest/gtest.h>

#include "gaeb/LangDevTexts.h"
#include "gaeb/tests/Gaeb2000Fixture.h"
#include "model/RUZU.DB.Project.BQ.UP.h"
#include "testsupport/CutFile.h"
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

// Bids edited by hand from a written one: `edits` replace texts of the file.
class GAEB2000BidCaseTest : public GAEB2000BidTest {
 protected:
  void SetUp() override {
    GAEB2000BidTest::SetUp();
    TBQItem* bq = ReadTender(BidTender());
    ASSERT_NE(bq, nullptr);
    const int64_t bidder = AddBidder(*bq);
    EnterBid(*bq, bidder);
    p84_ = DecodeAnsi(WriteBidBytes(*bq, bidder));
    fresh_ = ReadTender(BidTender());
    ASSERT_NE(fresh_, nullptr);
  }
  // Reads the bid, changed by `edits` (text, replacement), into the fresh tender.
  std::unique_ptr<TGAEB2000Device> ReadEdited(std::initializer_list<std::pair<QString, QString>> edits) {
    QString text = p84_;
    for (const auto& [from, to] : edits) {
      EXPECT_TRUE(text.contains(from)) << from.toStdString();
      text.replace(from, to);
    }
    auto dev = ReadBack(*fresh_, StrToAnsiStr(text));
    bidder_ = dev->BidderID().IsNull() ? 0 : dev->BidderID().Value();
    return dev;
  }
  TBQBiddData& Read(const QString& no) { return Bid(*fresh_, no, bidder_); }

  QString p84_;
  TBQItem* fresh_ = nullptr;
  int64_t bidder_ = 0;
};

TEST_F(GAEB2000BidCaseTest, NumbersMissingOnEitherSideOrTwiceInTheBidAreReported) {
  const QString twice =
      u"        #begin[Position]\r\n          [OZ]010010[end]\r\n          [EP]99,000[end]\r\n"
      u"        #end[Position]\r\n"_s;
  auto dev = ReadEdited({{u"[OZ]020010[end]"_s, u"[OZ]020020[end]"_s},
                         {u"        #begin[ZuschlPosition]"_s, twice + u"        #begin[ZuschlPosition]"_s}});
  const QStringList expected = {
      u"%1 02.0010. %2 0"_s.arg(int(rdeNotFound)).arg(int(ikPosition)),  // in the BQ, not in the bid
      u"%1 01.0010. %2 0"_s.arg(int(rdeNoRead)).arg(int(ikPosition)),    // the second of a number
      u"%1 02.0020. %2 0"_s.arg(int(rdeNoRead)).arg(int(ikPosition)),    // in the bid, not in the BQ
  };
  EXPECT_EQ(ReadErrorLines(*dev), expected);
  // The first position of a number keeps its values; the second is an entry not taken, with both
  // prices.
  EXPECT_EQ(Read(u"01.0010."_s).FUP().AsCurrency(), Currency::FromDouble(12.5));
  EXPECT_EQ(dev->ReadErrors().GetItem(1).Detail(),
            u"Position 01.0010. ist im Angebot mehrfach vorhanden: Es gilt der erste Eintrag (EP 12,50), der "
            u"weitere (EP 99,00) wurde nicht übernommen."_s);
  EXPECT_TRUE(dev->ReadErrors().GetItem(1).Critical());  // the two entries differ
  // The price of 02.0010 went with its number: the total the bid states for its section says so,
  // critically (it was only a note on a number the tender lacks).
  EXPECT_EQ(dev->Errors().Errors(),
            u"Titel 02.: Die Datei nennt als Summe 32,00, die gelesenen Werte ergeben 0,00.\r\n"_s);
  EXPECT_EQ(dev->Errors().CriticalCount(), 1);
  // The report above took the second entry's prices from the bid's tree, which the end of the
  // read-back freed after it.
  EXPECT_TRUE(dev->Parser().FolderList().empty());
}

// A bid damaged as a crash or a bad disk damages files read back with four positions silently
// without their prices. What no writer of the format writes refuses it, with its line, before
// anything is taken, in the probe as in the read-back; a tab and a DOS end-of-file mark, which other
// programs write, stay readable.
TEST_F(GAEB2000BidCaseTest, WhatNoWriterWritesRefusesTheBidWithItsLine) {
  const QByteArray whole = StrToAnsiStr(p84_);
  const testsupport::ZeroBlock zeros = testsupport::WithZeroBlock(whole);
  ASSERT_TRUE(p84_.contains(u"Gaube mit Zinkblech"_s));
  const QByteArray bell = StrToAnsiStr(QString(p84_).replace(u"Gaube mit"_s, u"Gaube\u0007mit"_s));
  struct Case {
    const char* name;
    QByteArray bytes;
    int line;
    QString reason;
  };
  const Case cases[] = {
      {"400 zero bytes", zeros.bytes, zeros.line, u"Die Zeile enthält Nullbytes."_s},
      {"a bell in a note", bell, int(whole.left(whole.indexOf("Gaube mit")).count('\n')) + 1,
       u"Die Zeile enthält Steuerzeichen, die in keiner GAEB-Datei stehen."_s},
  };
  const int bidders = fresh_->BQData()->Bidders()->Count();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = folder_.Write(u"damaged.P84"_s, c.bytes);
    const QString expected = u"Die Datei \""_s + file +
                             u"\" ist unvollständig oder beschädigt. Das Lesen endete in Zeile "_s +
                             QString::number(c.line) + u": "_s + c.reason;
    auto probe = NewDevice();
    try {
      (void)probe->ReadHeader(file);
      ADD_FAILURE() << "the probe took the file";
    } catch (const EGAEBFileDamaged& e) {
      EXPECT_EQ(e.Message(), expected);
    }
    auto dev = NewDevice();
    dev->SetFileName(file);
    dev->SetDPKind(gkD84);
    dev->SetDevCalcKind(TProjectDevice::dckBidder);
    try {
      dev->ReadBQ(*fresh_);
      ADD_FAILURE() << "the read-back took the file";
    } catch (const EGAEBFileDamaged& e) {
      EXPECT_EQ(e.Message(), expected);
    }
    EXPECT_EQ(fresh_->BQData()->Bidders()->Count(), bidders);
  }
  const QByteArray readable[] = {
      StrToAnsiStr(QString(p84_).replace(u"Gaube mit"_s, u"Gaube\tmit"_s)),
      whole + "\x1A",
  };
  for (const QByteArray& bytes : readable) {
    auto dev = ReadBack(*fresh_, bytes);
    ASSERT_FALSE(dev->BidderID().IsNull());
    EXPECT_EQ(Bid(*fresh_, u"01.0010."_s, dev->BidderID().Value()).FUP().AsCurrency(), Currency::FromDouble(12.5));
    EXPECT_EQ(dev->Errors().FullCount(), 0) << dev->Errors().Errors().toStdString();
  }
}

// The bid states the total of its BQ ("Summe" of "LVInfo"). A total the positions read do not give,
// where the read-back named nothing that explains it, says that the bid was not read whole, critical,
// with both figures. (Where the read-back names entries it did not take, as above, they explain it.)
TEST_F(GAEB2000BidCaseTest, AStatedTotalThePositionsReadDoNotGiveIsNamed) {
  const qsizetype info = p84_.indexOf(u"#begin[LVInfo]"_s);
  const qsizetype at = p84_.indexOf(u"[Summe]"_s, info);
  ASSERT_GT(info, 0);
  ASSERT_LT(at, p84_.indexOf(u"#end[LVInfo]"_s));
  const QString stated = p84_.mid(at, p84_.indexOf(u"[end]"_s, at) + 5 - at);
  ASSERT_EQ(stated, u"[Summe]1837,64[end]"_s);
  auto dev = ReadEdited({{stated, u"[Summe]1873,64[end]"_s}});
  ASSERT_EQ(dev->Errors().FullCount(), 1) << dev->Errors().Errors().toStdString();
  EXPECT_EQ(dev->Errors().GetItem(0).Error(),
            u"Die Datei nennt als Summe des LV 1.873,64, die gelesenen Positionen ergeben 1.837,64."_s);
  EXPECT_EQ(dev->Errors().CriticalCount(), 1);
  // The prices are taken as read.
  EXPECT_EQ(Read(u"01.0010."_s).FUP().AsCurrency(), Currency::FromDouble(12.5));
}

TEST_F(GAEB2000BidCaseTest, SecondBQItemWithTheNumberCountsAsReadTwice) {
  TBQItem* second = Find(*fresh_, u"01.0020."_s);
  second->FNo().SetAsString(u"01.0010."_s);
  second->Post();
  auto dev = ReadEdited({});
  TBQItem* first = Find(*fresh_, u"01.0010."_s);
  ASSERT_NE(first, second);
  EXPECT_EQ(first->GetBiddData(bidder_)->FUP().AsCurrency(), Currency::FromDouble(12.5));
  EXPECT_TRUE(second->GetBiddData(bidder_)->UPList()->GetUPVal(ukUP1).IsNull());
  const QStringList expected = {
      u"%1 01.0010. %2 2"_s.arg(int(rdeMultiRead)).arg(int(ikPosition)),
      u"%1 01.0020. %2 0"_s.arg(int(rdeNoRead)).arg(int(ikPosition)),
  };
  EXPECT_EQ(ReadErrorLines(*dev), expected);
}

TEST_F(GAEB2000BidCaseTest, LumpSumTakesItsTotalAndComponentsStandWithoutUnitPrice) {
  ReadEdited({{u"          [EP]1500,000[end]\r\n"_s, QString()}, {u"          [EP]17,250[end]\r\n"_s, QString()}});
  EXPECT_EQ(Read(u"01.0040."_s).FUP().AsCurrency(), Currency::FromDouble(1500));
  TBQBiddData& split = Read(u"01.0020."_s);
  EXPECT_EQ(split.UPList()->GetUPVal(ukUP2).Value(), Currency::FromDouble(5.25));
  EXPECT_TRUE(split.UPList()->GetUPVal(ukUP3).IsNull());
  EXPECT_EQ(split.FUP().AsCurrency(), Currency::FromDouble(17.25));
}

TEST_F(GAEB2000BidCaseTest, UnreadableNumberStaysEmptyWithMessage) {
  auto dev = ReadEdited({{u"[EP]12,500[end]"_s, u"[EP]12,5x[end]"_s}});
  EXPECT_TRUE(Read(u"01.0010."_s).FUP().IsNull());
  EXPECT_TRUE(dev->Errors().Errors().contains(u"Der Wert \"12,5x\" (EP) ist keine Zahl und wurde nicht übernommen!"_s))
      << dev->Errors().Errors().toStdString();
  EXPECT_EQ(Read(u"01.0030."_s).Quantity().AsFloat(), 7.5);  // the rest is read
}

// A bid quantity with more places than the project takes is never changed in silence: the message
// names the value of the bid and the one taken.
TEST_F(GAEB2000BidCaseTest, QuantityWithTooManyPlacesIsNamed) {
  auto dev = ReadEdited({{u"[Menge]7,500[end]"_s, u"[Menge]7,1234567[end]"_s}});
  const QString all = dev->Errors().Errors();
  EXPECT_TRUE(
      all.contains(u"Der Wert \"7,1234567\" (Menge) des Angebots hat mehr Nachkommastellen als das Projekt "
                   u"und wurde als 7,123 übernommen."_s))
      << all.toStdString();
  EXPECT_EQ(Read(u"01.0030."_s).Quantity().AsFloat(), 7.1234567);
}

TEST_F(GAEB2000BidCaseTest, FilesNamedInABidAreNeverOpened) {
  folder_.Write(u"bild.png"_s, testsupport::ReadTestData(u"rtf/pixel.png"_s));
  int asked = 0;
  auto dev = NewDevice();
  dev->OnNeedExtFile = [&asked](TProjectDevice&, const QString&, QString&) {
    ++asked;
    return true;
  };
  QString text = p84_;
  text.replace(u"[_VELDMAR_Notiz]"_s, u"[ExtDat]bild.png|Bild[end]\r\n            [_VELDMAR_Notiz]"_s);
  dev->SetFileName(folder_.Write(u"lv.P84"_s, StrToAnsiStr(text)));
  dev->SetDPKind(gkD84);
  dev->SetDevCalcKind(TProjectDevice::dckBidder);
  dev->ReadBQ(*fresh_);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(dev->Errors().FullCount(), 0) << dev->Errors().Errors().toStdString();
  EXPECT_EQ(TRTFContainer::RTFToText(Bid(*fresh_, u"01.0060."_s, dev->BidderID().Value()).FNotice().AsString(), true),
            u"Gaube mit Zinkblech"_s);
}

TEST_F(GAEB2000BidCaseTest, TenderOfferedAsBidIsRefusedAndBQStaysAsItWas) {
  auto dev = NewDevice();
  const QString path = folder_.Write(u"lv.P84"_s, BidTender());
  dev->SetFileName(path);
  dev->SetDPKind(gkD84);
  dev->SetDevCalcKind(TProjectDevice::dckBidder);
  try {
    dev->ReadBQ(*fresh_);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Die Datei \""_s + path + u"\" ist keine DP84 Datei!"_s);
  }
  EXPECT_EQ(fresh_->BQData()->Bidders()->FirstChild(), nullptr);
}

}  // namespace
