#include "gaeb/RUZU.Proj.BQ.Dev.GAEB._90.hlp.h"

#include <gtest/gtest.h>

#include <memory>

#include "foundation/DateTime.h"
#include "foundation/Stream.h"
#include "foundation/Utils.StrFct.h"
#include "gaeb/Initialize.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB._90.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/tests/BQFixture.h"
#include "testsupport/TestSupport.h"
#include "text/RUZU.Lib.TextParams.Std.h"
#include "text/Utils.RTF.Std.h"

namespace {

using namespace Qt::StringLiterals;

QString S(const char16_t* text) { return QString::fromUtf16(text); }

// One record: the type in columns 1-2 and each text at its column, blanks between.
QString Rec(const QString& type, std::initializer_list<std::pair<int, QString>> fields = {}) {
  QString line = type.leftJustified(2, u' ');
  for (const auto& [column, text] : fields) {
    const int at = column - 1;
    if (line.size() < at + text.size()) line = line.leftJustified(at + text.size(), u' ');
    line.replace(at, text.size(), text);
  }
  return line;
}

QByteArray File(const QStringList& records) {
  QByteArray bytes;
  for (const QString& r : records) bytes += StrToOemStr(r) + "\r\n";
  return bytes;
}

QString BidHeader() {
  return Rec(QStringLiteral("00"),
             {{11, QStringLiteral("84")}, {13, QStringLiteral("K")}, {63, QStringLiteral("1122PPPP0")}});
}

TBQItem* Find(TBQItem* item, TItemKind kind, const QString& no) {
  for (TBQItem* child = item->FirstChild(); child; child = child->NextSibling()) {
    if (child->Kind() == kind && child->FNo().AsString() == no) return child;
    if (TBQItem* found = Find(child, kind, no)) return found;
  }
  return nullptr;
}

int CountOf(const TItemReadDataErrors& errors, TItemReadDataErrorKind kind) {
  int n = 0;
  for (int i = 0; i < errors.Count(); ++i) n += errors.GetItem(i).Kind() == kind ? 1 : 0;
  return n;
}

class Gaeb90ReadBackTest : public BQTest {
 protected:
  Gaeb90ReadBackTest() {
    gaeb::initialize();
    TStdTextParams::SetSavePosOpts(true);
    SetNowHook([] { return EncodeDate(2026, 6, 1); });
  }
  ~Gaeb90ReadBackTest() override {
    devices_.clear();
    SetNowHook(nullptr);
    TStdTextParams::SetSavePosOpts(false);
    gaeb::finalize();
  }

  TGaeb90Device& NewDevice() {
    devices_.push_back(std::make_unique<TGaeb90Device>(&Project()));
    TGaeb90Device& dev = *devices_.back();
    dev.SetOnVerifyError([this](TProjectDevice&, TItemErrors& errors) {
      for (int i = 0; i < errors.FullCount(); ++i) messages_ << errors.GetItem(i).Error();
    });
    return dev;
  }

  // A tender fixture read into the project; its reader keeps the header.
  TBQItem* ReadTender(const QString& relative) {
    TGaeb90Device& reader = NewDevice();
    streams_.push_back(std::make_unique<MemoryStream>(testsupport::ReadTestData(relative)));
    reader.SetStream(streams_.back().get());
    tender_reader_ = &reader;
    return reader.ReadBQ();
  }

  // The bid of `bidder` on `tender` (read by ReadTender) written as a D84 into `out`.
  void WriteBid(TBQItem& tender, int64_t bidder, MemoryStream& out) {
    TGaeb90Device& writer = NewDevice();
    writer.Assign(tender_reader_);
    writer.AN().SetName1(QStringLiteral("Bau GmbH"));
    writer.SetDPKind(gkD84);
    writer.WritePrices = true;
    writer.SetDevCalcKind(TProjectDevice::dckBidder);
    writer.SetBidderID(bidder);
    writer.SetStream(&out);
    writer.WriteBQ(tender);
  }

  // A new bidder on `tender`, named as the bids of these tests name it; its ID.
  int64_t NewBidder(TBQItem& tender) {
    TGaeb90Device& maker = NewDevice();
    maker.AN().SetName1(QStringLiteral("Bau GmbH"));
    maker.CreateBidder(tender);
    return maker.BidderID().Value();
  }

  // A small tender made here: lot 01., section 01.02., positions 01.02.10. (12.5 m2) and 01.02.20.
  TBQItem* SmallTender() {
    TBQItem* root = NewBQ(QStringLiteral("LV1"));
    TBQItem* lot = Child(root, ikStruct, QStringLiteral("01."));
    TBQItem* section = Child(lot, ikStruct, QStringLiteral("01.02."));
    for (const char* no : {"01.02.10.", "01.02.20."}) {
      TBQItem* pos = Child(section, ikPosition, QString::fromLatin1(no));
      pos->FUPUnit().SetAsString(QStringLiteral("m2"));
      pos->Post();
      TBQCalcData& calc = *pos->GetCalcData(TBQItem::ckEstimate);
      calc.FQuantity().SetAsFloat(12.5);
      calc.Post();
    }
    return root;
  }

  // Reads the bid bytes back into `root` as the controller does it: phase 84, bidder mode.
  TGaeb90Device& ReadBid(TBQItem* root, const QByteArray& bid) {
    TGaeb90Device& dev = NewDevice();
    streams_.push_back(std::make_unique<MemoryStream>(bid));
    dev.SetDPKind(gkD84);
    dev.SetDevCalcKind(TProjectDevice::dckBidder);
    dev.SetStream(streams_.back().get());
    dev.ReadBQ(*root);
    return dev;
  }

  static TBQBiddData* Bid(TBQItem* item, const TGaeb90Device& dev) { return item->GetBiddData(dev.BidderID().Value()); }
  static QString Note(TBQBiddData* bidd) { return RTFToText(bidd->FNotice().AsString(), true); }

  std::vector<std::unique_ptr<TGaeb90Device>> devices_;
  std::vector<std::unique_ptr<MemoryStream>> streams_;
  TGaeb90Device* tender_reader_ = nullptr;
  QStringList messages_;
};

// ---- The index ----------------------------------------------------------------------------------------

TEST(T9PosData, KeepsOneTextPerUnitPriceKind) {
  T9PosData pos;
  pos.SetEP(ukUP, QStringLiteral("1.5"));
  pos.SetEP(ukUP1, QString());  // an empty value adds nothing
  pos.SetEP(ukUP, QStringLiteral("2.5"));
  EXPECT_EQ(pos.GetEP(ukUP), QStringLiteral("2.5"));
  EXPECT_EQ(pos.GetEP(ukUP1), QString());
  EXPECT_EQ(pos.FUPs.size(), 1u);
  EXPECT_EQ(pos.ReportKind(), ikPosition);
  pos.FZuschlag = 4.5;
  EXPECT_EQ(pos.ReportKind(), ikMarkup);
}

// ---- Round trip ---------------------------------------------------------------------------------------

TEST_F(Gaeb90ReadBackTest, BidWrittenAndReadBackGivesTheSameEntries) {
  TBQItem* tender = ReadTender(QStringLiteral("gaeb90/bidtender.d83"));
  ASSERT_NE(tender, nullptr);
  const int64_t bidder = NewBidder(*tender);

  TBQItem* split = Find(tender, ikPosition, QStringLiteral("01.02.0010."));
  TBQItem* priced = Find(tender, ikPosition, QStringLiteral("01.02.0020."));
  TBQItem* free = Find(tender, ikPosition, QStringLiteral("01.02.0030."));
  TBQItem* markup = Find(tender, ikMarkup, QStringLiteral("01.02.0040."));
  TBQItem* section = Find(tender, ikStruct, QStringLiteral("01.02."));
  TBQItem* lot = Find(tender, ikStruct, QStringLiteral("01."));
  ASSERT_TRUE(split && priced && free && markup && section && lot);
  ASSERT_TRUE(free->IsFreeQuantity());

  TBQBiddData* b = split->GetBiddData(bidder);
  b->SetUPVal(ukUP1, Currency::FromDouble(21.5));
  b->SetUPVal(ukUP2, Currency::FromDouble(24));
  b->SetUPVal(ukUP3, Currency::FromDouble(1.25));
  std::unique_ptr<TTextParams> entries = split->CreateTextParams();
  ASSERT_NE(entries, nullptr);
  ASSERT_GE(entries->EntryCount(), 1);
  entries->SetEntry(0, QStringLiteral("Halle 3"));
  b->WriteParams(entries.get());
  b->Post();
  b = priced->GetBiddData(bidder);
  b->FUP().SetAsCurrency(Currency::FromDouble(1500));
  b->FNotice().SetAsString(S(u"Preis gilt für Lieferung frei Baustelle, einschließlich Abladen und Verteilen."));
  b->Post();
  b = free->GetBiddData(bidder);
  b->FUP().SetAsCurrency(Currency::FromDouble(12));
  b->Quantity().SetAsFloat(7.5);
  b->Post();
  b = markup->GetBiddData(bidder);
  b->Quantity().SetAsFloat(4.5);
  b->Post();
  b = section->GetBiddData(bidder);
  b->FDiscount().SetAsFloat(3);
  b->Post();
  b = lot->GetBiddData(bidder);
  b->SetDiscountKind(dkAbsolute);
  b->FDiscount().SetAsFloat(100);
  b->Post();
  b = tender->GetBiddData(bidder);
  b->FDiscount().SetAsFloat(2);
  b->Post();

  MemoryStream out;
  WriteBid(*tender, bidder, out);
  ASSERT_FALSE(out.Bytes().isEmpty()) << messages_.join(u'\n').toStdString();

  messages_.clear();
  TBQItem* again = ReadTender(QStringLiteral("gaeb90/bidtender.d83"));
  ASSERT_NE(again, nullptr);
  TGaeb90Device& back = ReadBid(again, out.Bytes());
  EXPECT_NE(back.BidderID().Value(), bidder);
  EXPECT_EQ(CountOf(back.ReadErrors(), rdeNotFound), 0);
  EXPECT_EQ(CountOf(back.ReadErrors(), rdeNoRead), 0);
  EXPECT_EQ(CountOf(back.ReadErrors(), rdeMultiRead), 0);

  for (const QString& no :
       {QStringLiteral("01.02.0010."), QStringLiteral("01.02.0020."), QStringLiteral("01.02.0030.")}) {
    SCOPED_TRACE(no.toStdString());
    TBQBiddData* want = Find(tender, ikPosition, no)->GetBiddData(bidder);
    TBQBiddData* got = Bid(Find(again, ikPosition, no), back);
    EXPECT_EQ(got->FUP().AsCurrency(), want->FUP().AsCurrency());
    EXPECT_EQ(got->Quantity().AsFloat(), want->Quantity().AsFloat());
    // The file wraps a note at 55 columns: it comes back with line breaks where it was wrapped.
    EXPECT_EQ(Note(got).simplified(), Note(want).simplified());
  }
  TBQBiddData* got = Bid(Find(again, ikPosition, QStringLiteral("01.02.0010.")), back);
  Currency c;
  ASSERT_TRUE(got->GetUPVal_(ukUP3, c));
  EXPECT_EQ(c, Currency::FromDouble(1.25));
  std::unique_ptr<TTextParams> read_entries = got->CreateParams();
  ASSERT_NE(read_entries, nullptr);
  EXPECT_EQ(read_entries->GetEntry(0), QStringLiteral("Halle 3"));
  EXPECT_DOUBLE_EQ(Bid(Find(again, ikMarkup, QStringLiteral("01.02.0040.")), back)->Quantity().AsFloat(), 4.5);
  TBQBiddData* sec = Bid(Find(again, ikStruct, QStringLiteral("01.02.")), back);
  EXPECT_EQ(sec->DiscountKind(), dkPercent);
  EXPECT_DOUBLE_EQ(sec->FDiscount().AsFloat(), 3);
  TBQBiddData* lot_bid = Bid(Find(again, ikStruct, QStringLiteral("01.")), back);
  EXPECT_EQ(lot_bid->DiscountKind(), dkAbsolute);
  EXPECT_DOUBLE_EQ(lot_bid->FDiscount().AsFloat(), 100);
  EXPECT_DOUBLE_EQ(Bid(again, back)->FDiscount().AsFloat(), 2);
  TBQBidder* read_bidder = again->BQData()->Bidders()->FindBidder(back.BidderID().Value());
  ASSERT_NE(read_bidder, nullptr);
  EXPECT_EQ(read_bidder->FName().AsString(), QStringLiteral("Bau GmbH"));
}

// ---- Read-back cases ----------------------------------------------------------------------------------

TEST_F(Gaeb90ReadBackTest, NumberTwiceInTheBidKeepsTheFirst) {
  TBQItem* root = SmallTender();
  TGaeb90Device& dev = ReadBid(
      root, File({BidHeader(),
                  Rec(QStringLiteral("23"), {{3, QStringLiteral("0102  10")}, {12, QStringLiteral(" 00000045250")}}),
                  Rec(QStringLiteral("23"), {{3, QStringLiteral("0102  10")}, {12, QStringLiteral(" 00000099000")}}),
                  Rec(QStringLiteral("99"))}));
  QStringList details;
  const TItemReadDataErrors& stats = dev.ReadErrors();
  for (int i = 0; i < stats.Count(); ++i) {
    if (stats.GetItem(i).Kind() == rdeNoRead) details << stats.GetItem(i).Detail();
  }
  EXPECT_EQ(details, QStringList{QStringLiteral("Position 01.02.10. ist im Angebot mehrfach vorhanden: Es gilt der "
                                                "erste Eintrag (EP 45,25), der weitere (EP 99,00) wurde nicht "
                                                "übernommen.")});
  EXPECT_EQ(Bid(Find(root, ikPosition, QStringLiteral("01.02.10.")), dev)->FUP().AsCurrency(),
            Currency::FromDouble(45.25));
}

TEST_F(Gaeb90ReadBackTest, ThirdSubDescriptionOfAChainOfTwoIsNotFound) {
  TBQItem* root = SmallTender();
  TBQItem* sum = Find(root, ikPosition, QStringLiteral("01.02.10."));
  for (int i = 0; i < 3; ++i) {
    TBQItem* sub = Child(sum, ikSubDescr);
    sub->FUPUnit().SetAsString(QStringLiteral("m2"));
    sub->GetCalcData(TBQItem::ckEstimate)->FQuantity().SetAsFloat(1);
    sub->Post();
  }
  ASSERT_TRUE(sum->IsSumDescr());
  TGaeb90Device& dev =
      ReadBid(root, File({BidHeader(), Rec(QStringLiteral("23"), {{3, QStringLiteral("0102  10")}}),
                          Rec(QStringLiteral("24"), {{3, QStringLiteral(" 1")}}),
                          Rec(QStringLiteral("24"), {{3, QStringLiteral(" 2")}}), Rec(QStringLiteral("99"))}));
  EXPECT_EQ(CountOf(dev.ReadErrors(), rdeNotFound), 2);  // the third sub-description and 01.02.20.
  for (int i = 0; i < dev.ReadErrors().Count(); ++i) {
    const TItemReadDataError& e = dev.ReadErrors().GetItem(i);
    if (e.Kind() == rdeNotFound) {
      EXPECT_TRUE(e.ItemKind() == ikSubDescr || e.No() == QStringLiteral("01.02.20."));
    }
  }
}

TEST_F(Gaeb90ReadBackTest, LumpSumTakesItsTotalAsUnitPrice) {
  TBQItem* root = SmallTender();
  TBQItem* lump = Find(root, ikPosition, QStringLiteral("01.02.20."));
  lump->FUPUnit().SetAsString(QStringLiteral("psch"));
  lump->Post();
  lump->GetCalcData(TBQItem::ckEstimate)->FQuantity().SetAsFloat(1);
  lump->Post();
  ASSERT_TRUE(lump->IsLumpSumItem());
  TGaeb90Device& dev = ReadBid(
      root, File({BidHeader(),
                  Rec(QStringLiteral("23"), {{3, QStringLiteral("0102  20")}, {24, QStringLiteral(" 000000150000")}}),
                  Rec(QStringLiteral("99"))}));
  EXPECT_EQ(Bid(lump, dev)->FUP().AsCurrency(), Currency::FromDouble(1500));
}

// A lump sum's unit price went into record 23's total field alone, of two places: 12,345 came back as
// 12,35. It travels in the unit-price field as well and comes back whole.
TEST_F(Gaeb90ReadBackTest, LumpSumUnitPriceComesBackWhole) {
  Project().SetLoadedDecs(TProject::dkUP, TDecs(2, 3));  // unit prices of three places, as the controller takes them
  TBQItem* tender = ReadTender(QStringLiteral("gaeb90/bidtender.d83"));
  ASSERT_NE(tender, nullptr);
  TBQItem* lump = Find(tender, ikPosition, QStringLiteral("01.02.0020."));
  lump->FUPUnit().SetAsString(QStringLiteral("psch"));
  lump->Post();
  ASSERT_TRUE(lump->IsLumpSumItem());
  const int64_t bidder = NewBidder(*tender);
  TBQBiddData* bid = lump->GetBiddData(bidder);
  bid->FUP().SetAsCurrency(Currency::FromRaw(123450));
  bid->Post();

  MemoryStream out;
  WriteBid(*tender, bidder, out);
  QString record;
  for (const QByteArray& line : out.Bytes().split('\n'))
    if (line.startsWith("2301020020")) record = QString::fromLatin1(line);
  EXPECT_EQ(record.mid(11, 12), QStringLiteral(" 00000012345")) << record.toStdString();   // the unit price, 8.3
  EXPECT_EQ(record.mid(23, 13), QStringLiteral(" 000000001235")) << record.toStdString();  // the lump sum, 10.2

  TBQItem* again = ReadTender(QStringLiteral("gaeb90/bidtender.d83"));
  TBQItem* lump_again = Find(again, ikPosition, QStringLiteral("01.02.0020."));
  lump_again->FUPUnit().SetAsString(QStringLiteral("psch"));
  lump_again->Post();
  TGaeb90Device& back = ReadBid(again, out.Bytes());
  EXPECT_EQ(Bid(lump_again, back)->FUP().AsCurrency(), Currency::FromRaw(123450));
}

// The bid of the fixture's tender "bidtender.d83" with 01.02.0020. at 1500,00 (quantity 1), as the
// program writes it; `again` is a fresh read of the tender to read it back into.
class Gaeb90WrittenBidTest : public Gaeb90ReadBackTest {
 protected:
  void SetUp() override {
    TBQItem* tender = ReadTender(QStringLiteral("gaeb90/bidtender.d83"));
    ASSERT_NE(tender, nullptr);
    const int64_t bidder = NewBidder(*tender);
    TBQBiddData* bid = Find(tender, ikPosition, QStringLiteral("01.02.0020."))->GetBiddData(bidder);
    bid->FUP().SetAsCurrency(Currency::FromDouble(1500));
    bid->Post();
    MemoryStream out;
    WriteBid(*tender, bidder, out);
    bid_ = out.Bytes();
    ASSERT_TRUE(bid_.contains("\r\n2301020020  00001500000 000000150000")) << bid_.constData();
    again_ = ReadTender(QStringLiteral("gaeb90/bidtender.d83"));
    ASSERT_NE(again_, nullptr);
  }
  // The bid with the record that begins with `start` replaced by `record` (no record: removed).
  QByteArray Replaced(const QByteArray& start, const QByteArray& record) const {
    const qsizetype at = bid_.indexOf("\r\n" + start) + 2;
    EXPECT_GT(at, 1) << start.constData();
    const qsizetype end = bid_.indexOf("\r\n", at) + 2;
    return bid_.left(at) + (record.isEmpty() ? QByteArray() : record + "\r\n") + bid_.mid(end);
  }
  TBQBiddData* Priced(const TGaeb90Device& dev) {
    return Bid(Find(again_, ikPosition, QStringLiteral("01.02.0020.")), dev);
  }

  QByteArray bid_;
  TBQItem* again_ = nullptr;
};

// A bid damaged as a crash or a bad disk damages files, read back without the probe before it (as a
// caller of the device may): the read-back raises at the damaged line before any item took a value.
TEST_F(Gaeb90WrittenBidTest, ADamagedBidRaisesBeforeAnythingIsTaken) {
  QByteArray zeros = bid_;
  const qsizetype at = bid_.indexOf("2301020020");
  zeros.replace(at, 30, QByteArray(30, '\0'));
  const int line = int(bid_.left(at).count('\n')) + 1;
  const QByteArray lost = Replaced("2301020020", {});
  struct Case {
    const char* name;
    QByteArray bytes;
    QString end;  // of the message
  };
  const Case cases[] = {
      {"zero bytes", zeros, QStringLiteral("Das Lesen endete in Zeile %1: Die Zeile enthält Nullbytes.").arg(line)},
      {"a record lost", lost, QStringLiteral("Das Lesen endete in Zeile %1: Die Satznummer springt von ").arg(line)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGaeb90Device& dev = NewDevice();
    streams_.push_back(std::make_unique<MemoryStream>(c.bytes));
    dev.SetDPKind(gkD84);
    dev.SetDevCalcKind(TProjectDevice::dckBidder);
    dev.SetStream(streams_.back().get());
    try {
      dev.ReadBQ(*again_);
      ADD_FAILURE() << "the damaged bid was read";
    } catch (const EGAEBFileDamaged& e) {
      EXPECT_TRUE(e.Message().startsWith(u"Die Datei ist unvollständig oder beschädigt. "_s))
          << e.Message().toStdString();
      EXPECT_TRUE(e.Message().contains(c.end)) << e.Message().toStdString();
    }
    EXPECT_TRUE(Priced(dev)->FUP().IsNull());
  }
}

// Record 99 states the total of the BQ. A total the positions read do not give says that the bid was
// not read whole, critical, with both figures. A priced position under a number the tender lacks was
// only a note, and the position of the tender lost its price with it: the total the bid states for
// its section says so, critically, and the sums above it say nothing more.
TEST_F(Gaeb90WrittenBidTest, AStatedTotalThePositionsReadDoNotGiveIsNamed) {
  const qsizetype end = bid_.lastIndexOf("\r\n99") + 2;
  ASSERT_EQ(bid_.mid(end + 2, 12), "000000150000");
  QByteArray stated = bid_;
  stated.replace(end + 2, 12, "000000123456");
  TGaeb90Device& dev = ReadBid(again_, stated);
  ASSERT_EQ(dev.Errors().FullCount(), 1) << dev.Errors().Errors().toStdString();
  EXPECT_EQ(dev.Errors().GetItem(0).Error(),
            QStringLiteral("Die Datei nennt als Summe des LV 1.234,56, die gelesenen Positionen ergeben 1.500,00."));
  EXPECT_EQ(dev.Errors().CriticalCount(), 1);
  EXPECT_EQ(Priced(dev)->FUP().AsCurrency(), Currency::FromDouble(1500));

  // As written: nothing to say.
  EXPECT_EQ(ReadBid(again_, bid_).Errors().FullCount(), 0);
  TGaeb90Device& other = ReadBid(again_, [&] {
    QByteArray moved = bid_;
    moved.replace("2301020020", "2301020090");
    return moved;
  }());
  ASSERT_EQ(other.Errors().FullCount(), 1) << other.Errors().Errors().toStdString();
  EXPECT_EQ(
      other.Errors().GetItem(0).Error(),
      QStringLiteral("Gliederungsstufe 01.02.: Die Datei nennt als Summe 1.500,00, die gelesenen Werte ergeben 0,00."));
  EXPECT_EQ(other.Errors().CriticalCount(), 1);
  EXPECT_EQ(CountOf(other.ReadErrors(), rdeNoRead), 2);  // the position and its sub-description
}

TEST_F(Gaeb90ReadBackTest, SecondItemOfTheSameNumberTakesNothingAndCountsTwice) {
  TBQItem* root = SmallTender();
  TBQItem* section = Find(root, ikStruct, QStringLiteral("01.02."));
  TBQItem* twin = Child(section, ikPosition, QStringLiteral("01.02.10."));
  TGaeb90Device& dev = ReadBid(
      root, File({BidHeader(),
                  Rec(QStringLiteral("23"), {{3, QStringLiteral("0102  10")}, {12, QStringLiteral(" 00000045250")}}),
                  Rec(QStringLiteral("99"))}));
  EXPECT_TRUE(Bid(twin, dev)->FUP().IsNull());
  ASSERT_EQ(CountOf(dev.ReadErrors(), rdeMultiRead), 1);
  for (int i = 0; i < dev.ReadErrors().Count(); ++i) {
    if (dev.ReadErrors().GetItem(i).Kind() == rdeMultiRead) {
      EXPECT_EQ(dev.ReadErrors().GetItem(i).ReadCount(), 2);
    }
  }
}

// A bid whose last records are text records: they belong to the last position, not to nothing.
TEST_F(Gaeb90ReadBackTest, NoteInTheLastRecordsIsKept) {
  TBQItem* root = SmallTender();
  TGaeb90Device& dev = ReadBid(
      root, File({BidHeader(), Rec(QStringLiteral("99")), Rec(QStringLiteral("23"), {{3, QStringLiteral("0102  20")}}),
                  Rec(QStringLiteral("26"), {{3, QStringLiteral("60B'Lieferung frei Baustelle'")}})}));
  EXPECT_EQ(Note(Bid(Find(root, ikPosition, QStringLiteral("01.02.20.")), dev)),
            QStringLiteral("Lieferung frei Baustelle"));
}

// A note of millions of text records was kept whole and made rich text at once (a bid of 125 MB took
// 1 GB): the text is cut at the long-text bound and the item named with the cut.
TEST_F(Gaeb90ReadBackTest, NoteBeyondTheLongTextBoundIsCutAndNamed) {
  TBQItem* root = SmallTender();
  QStringList records{
      BidHeader(), Rec(QStringLiteral("23"), {{3, QStringLiteral("0102  10")}, {12, QStringLiteral(" 00000045250")}})};
  // Lines of 60 columns, the note's text from column 6.
  const qsizetype kept_lines = (kMaxPlainTextChars + 2) / 62;
  const qsizetype lines = kept_lines + 30;
  for (qsizetype i = 0; i < lines; ++i)
    records << Rec(
        QStringLiteral("26"),
        {{3, QStringLiteral("  B") + (i == 0 ? QStringLiteral("Anfang") : QString()).leftJustified(55, u'x')}});
  records << Rec(QStringLiteral("99"));
  TGaeb90Device& dev = ReadBid(root, File(records));
  TBQItem* pos = Find(root, ikPosition, QStringLiteral("01.02.10."));
  const QString note = Note(Bid(pos, dev));
  EXPECT_TRUE(note.startsWith(QStringLiteral("Anfang"))) << note.left(80).toStdString();
  EXPECT_EQ(note.size(), kept_lines * 55 + 2 * (kept_lines - 1));
  EXPECT_EQ(Bid(pos, dev)->FUP().AsCurrency(), Currency::FromDouble(45.25));  // the rest is taken
  const QString cut = QStringLiteral("Der Langtext ist mit %1 Zeichen zu lang und wurde nach %2 Zeichen abgeschnitten.")
                          .arg(lines * 60 + 2 * (lines - 1))
                          .arg(kept_lines * 60 + 2 * (kept_lines - 1));
  ASSERT_EQ(dev.Errors().FullCount(), 1) << dev.Errors().Errors().toStdString();
  EXPECT_TRUE(dev.Errors().GetItem(0).Error().endsWith(cut)) << dev.Errors().GetItem(0).Error().toStdString();
  EXPECT_EQ(dev.Errors().GetItem(0).Item(), pos);
}

// A bid of a million price records for positions the tender lacks took 850 bytes for each and named
// each as not taken (1.4 GB for 125 MB): a bid gives an entry for each item of the tender, and beyond
// them as many as a file of its size gives items. It is refused at the first record beyond.
TEST_F(Gaeb90ReadBackTest, BidWithMoreEntriesThanTheTenderAndItsSizeGiveIsRefused) {
  TBQItem* root = SmallTender();
  QStringList records{BidHeader()};
  for (int i = 0; i < 60000; ++i)
    records << Rec(QStringLiteral("23"), {{3, QString::number(i).rightJustified(8, u'0')}});
  records << Rec(QStringLiteral("99"));
  const QByteArray bytes = File(records);
  const int64_t bound = MaxBQItems(bytes.size()) + root->TotalCount();
  ASSERT_LT(bound, 60000);
  try {
    ReadBid(root, bytes);
    ADD_FAILURE() << "the bid was read";
  } catch (const EGAEBFileDamaged& e) {
    EXPECT_EQ(e.Message(),
              QStringLiteral("Die Datei wird nicht gelesen: Ab Zeile %1 enthält sie mehr, als das Programm "
                             "aus einer GAEB-Datei ihrer Größe liest: mehr als %2 Positionen, Abschnitte "
                             "und Hinweise (ab der Zeilenart \"23\").")
                  .arg(bound + 2)
                  .arg(bound));
  }
}

TEST_F(Gaeb90ReadBackTest, ValueThatIsNoNumberIsReported) {
  TBQItem* root = SmallTender();
  TGaeb90Device& dev = ReadBid(
      root, File({BidHeader(),
                  Rec(QStringLiteral("23"), {{3, QStringLiteral("0102  10")}, {12, QStringLiteral(" 0000x045250")}}),
                  Rec(QStringLiteral("99"))}));
  EXPECT_TRUE(Bid(Find(root, ikPosition, QStringLiteral("01.02.10.")), dev)->FUP().IsNull());
  EXPECT_TRUE(dev.Errors().Errors().contains(QStringLiteral("ist keine Zahl"))) << dev.Errors().Errors().toStdString();
}

// The section is priced at 565,63 (12,5 m2 at 45,25): an amount of 250,00 off it is one a bid can
// mean, which the read-back takes once it knows the section's total.
TEST_F(Gaeb90ReadBackTest, SectionDiscountsReadBack) {
  struct Case {
    int column;
    const char16_t* text;
    TDiscountKind kind;
    double discount;
  };
  const Case cases[] = {
      {25, u"0950000", dkPercent, 5},
      {32, u"-000000025000", dkAbsolute, 250},
      {45, u" 000000050000", dkLumpSum, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    TBQItem* root = SmallTender();
    TGaeb90Device& dev = ReadBid(
        root, File({BidHeader(),
                    Rec(QStringLiteral("23"), {{3, QStringLiteral("0102  10")}, {12, QStringLiteral(" 00000045250")}}),
                    Rec(QStringLiteral("32"), {{3, QStringLiteral("0102")}, {c.column, QString::fromUtf16(c.text)}}),
                    Rec(QStringLiteral("99"))}));
    TBQBiddData* bid = Bid(Find(root, ikStruct, QStringLiteral("01.02.")), dev);
    EXPECT_EQ(bid->DiscountKind(), c.kind);
    EXPECT_DOUBLE_EQ(bid->FDiscount().AsFloat(), c.discount);
  }
}

}  // namespace
