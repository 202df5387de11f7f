#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.hlp.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <span>

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "foundation/Stream.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/tests/BQFixture.h"
#include "testsupport/TestSupport.h"
#include "text/RUZU.Lib.TextParams.Std.h"
#include "text/RUZU.Lib.TextParams.h"

using namespace Qt::StringLiterals;

namespace {

// Sections of two digits, positions of four, an index of one.
const QString kMask =
    u"<BoQBkdn><Type>BoQLevel</Type><Length>2</Length><Num>Yes</Num></BoQBkdn>"
    u"<BoQBkdn><Type>Item</Type><Length>4</Length><Num>Yes</Num></BoQBkdn>"
    u"<BoQBkdn><Type>Index</Type><Length>1</Length><Num>Yes</Num></BoQBkdn>"_s;

// A document of that phase and version around `body` (the children of BoQBody); `info` goes into
// BoQInfo after the mask.
QByteArray Doc(const QString& body, const QString& dp, const QString& version = u"3.3"_s, const QString& info = {}) {
  const QString ns = u"http://www.gaeb.de/GAEB_DA_XML/DA"_s + dp + u"/3.3"_s;
  return (u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GAEB xmlns=\""_s + ns + u"\"><GAEBInfo><Version>"_s + version +
          u"</Version></GAEBInfo><PrjInfo><NamePrj>P</NamePrj></PrjInfo><Award><DP>"_s + dp +
          u"</DP><CTR><Address><Name1>Bieter GmbH</Name1></Address></CTR><BoQ><BoQInfo><Name>LV</Name>"_s + kMask +
          info + u"</BoQInfo><BoQBody>"_s + body + u"</BoQBody></BoQ></Award></GAEB>"_s)
      .toUtf8();
}
QByteArray Tender(const QString& body, const QString& info = {}) { return Doc(body, u"83"_s, u"3.3"_s, info); }
QByteArray Bid(const QString& body, const QString& version = u"3.3"_s) { return Doc(body, u"84"_s, version); }

// A section "01" holding `items`.
QString Section(const QString& items, const QString& totals = {}, const QString& no = u"01"_s) {
  return u"<BoQCtgy RNoPart=\""_s + no + u"\"><BoQBody><Itemlist>"_s + items + u"</Itemlist></BoQBody>"_s + totals +
         u"</BoQCtgy>"_s;
}
QString TenderItem(const QString& no, const QString& inner = u"<Qty>1</Qty><QU>St</QU>"_s) {
  return u"<Item RNoPart=\""_s + no + u"\">"_s + inner + u"</Item>"_s;
}
QString BidItem(const QString& no, const QString& up) {
  return u"<Item RNoPart=\""_s + no + u"\"><UP>"_s + up + u"</UP></Item>"_s;
}

Currency Money(const QString& text) { return ValGetCurrency(text).value(); }

// One entry of the read-back statistics, comparable.
struct ReadEntry {
  TItemReadDataErrorKind kind;
  QString no;
  TItemKind item_kind;
  int32_t count;
  bool operator==(const ReadEntry&) const = default;
};
void PrintTo(const ReadEntry& e, std::ostream* os) {
  *os << "{" << int(e.kind) << ", " << e.no.toStdString() << ", " << int(e.item_kind) << ", " << e.count << "}";
}

class GAEBXMLBidTest : public BQTest {
 protected:
  GAEBXMLBidTest() { TStdTextParams::SetSavePosOpts(true); }  // as the program sets it at start-up
  ~GAEBXMLBidTest() override { TStdTextParams::SetSavePosOpts(false); }

  // The tender as the user opened it.
  TBQItem* OpenTender(const QByteArray& bytes) {
    TGAEBXMLDevice dev(&Project());
    MemoryStream stream(bytes);
    dev.SetStream(&stream);
    TBQItem* root = dev.ReadBQ();
    EXPECT_NE(root, nullptr);
    return root;
  }

  // Reads the bid back into `bq` with a new device, which stays for the checks. Raises what the
  // read-back raises.
  void ReadBack(TBQItem& bq, const QByteArray& bytes, TProjectDevice::TDevCalcKind kind = TProjectDevice::dckItem) {
    device_ = std::make_unique<TGAEBXMLDevice>(&Project());
    device_->SetDevCalcKind(kind);
    device_->SetDPKind(gkD84);
    device_->SetFileName(u"bid.X84"_s);
    stream_ = std::make_unique<MemoryStream>(bytes);
    device_->SetStream(stream_.get());
    device_->ReadBQ(bq);
  }

  std::vector<ReadEntry> ReadEntries() {
    std::vector<ReadEntry> out;
    const TItemReadDataErrors& errors = device_->ReadErrors();
    for (int i = 0; i < errors.Count(); ++i) {
      const TItemReadDataError& e = errors.GetItem(i);
      out.push_back({e.Kind(), e.No(), e.ItemKind(), e.ReadCount()});
    }
    return out;
  }

  QStringList Messages() const {
    QStringList out;
    for (int i = 0; i < device_->Errors().FullCount(); ++i) out << device_->Errors().GetItem(i).Error();
    return out;
  }

  // Every item's number, caption, unit price, quantity, discount and note, one line each.
  static QStringList Snapshot(TBQItem* item) {
    QStringList out;
    for (TOPObject* c = item->GetFirstChild(); c != nullptr; c = c->NextSibling()) {
      auto* child = static_cast<TBQItem*>(c);
      TBQCalcData* data = child->CalcDataEstimate();
      out << child->FNo().AsString() + u'|' + child->CapFull() + u'|' +
                 (data ? data->FUP().AsString() + u'|' + data->FQuantity().AsString() + u'|' +
                             data->FDiscount().AsString()
                       : QString()) +
                 u'|' + QString::fromLatin1(child->FNotice().AsAnsiString());
      out += Snapshot(child);
    }
    return out;
  }

  static Currency UP(TBQItem* item) { return item->CalcDataEstimate()->FUP().AsCurrency(); }

  // A bid read back as a bidder's into a fresh tender, and the messages (all critical) it gives.
  struct FigureCase {
    const char* what;
    QByteArray bytes;
    QStringList messages;
  };
  // Reads each case back into the tender of `body`, made ready by `prepare` where given.
  void ExpectFigureMessages(const QString& body, std::span<const FigureCase> cases,
                            const std::function<void(TBQItem&)>& prepare = {}) {
    for (const FigureCase& c : cases) {
      SCOPED_TRACE(c.what);
      TBQItem* root = OpenTender(Tender(body));
      ASSERT_NE(root, nullptr);
      if (prepare) prepare(*root);
      ReadBack(*root, c.bytes, TProjectDevice::dckBidder);
      EXPECT_EQ(Messages(), c.messages);
      EXPECT_EQ(device_->Errors().CriticalCount(), c.messages.size());
    }
  }

  std::unique_ptr<TGAEBXMLDevice> device_;
  std::unique_ptr<MemoryStream> stream_;
};

// --- The hand-made bid ----------------------------------------------------------------------------------------

// Validates a fixture against the bid schema.
void ExpectValidBid(const QString& file) {
  EXPECT_TRUE(testsupport::MatchesSchema(file, u"GAEB_DA_XML_84_3.3_2021-05.xsd"_s));
}

TEST_F(GAEBXMLBidTest, HandMadeBidRestoresPricesComponentsDiscountsComplementAndNote) {
  ExpectValidBid(testsupport::TestDataPath(u"gaebxml/bid-3.3.X84"_s));
  TBQItem* root = OpenTender(testsupport::ReadTestData(u"gaebxml/tender-3.3.X83"_s));
  ASSERT_NE(root, nullptr);
  ReadBack(*root, testsupport::ReadTestData(u"gaebxml/bid-3.3.X84"_s));

  // Every element matched once, every item found: nothing to report.
  EXPECT_EQ(device_->ReadErrors().Count(), 0);
  EXPECT_EQ(Messages(), QStringList());
  EXPECT_EQ(device_->ReadErrors().ReadCount(ikPosition), 4);
  EXPECT_EQ(device_->ReadErrors().ReadCount(ikStruct), 1);  // the one section with a discount
  EXPECT_EQ(device_->AN().Name1(), u"Hoch- und Tiefbau Berger GmbH"_s);

  TBQItem* p10 = FindNo(root, u"1.01.01.0010."_s);
  TBQItem* p20 = FindNo(root, u"1.01.01.0020.A"_s);
  TBQItem* p30 = FindNo(root, u"1.01.01.0030."_s);
  TBQItem* p40 = FindNo(root, u"1.01.01.0040."_s);
  ASSERT_TRUE(p10 && p20 && p30 && p40);
  EXPECT_EQ(UP(p10), Money(u"12.5"_s));
  EXPECT_EQ(UP(p30), Money(u"250"_s));
  EXPECT_EQ(UP(p40), Money(u"210.88"_s));
  // The quantity is the tender's: only free quantities come from the bid.
  EXPECT_DOUBLE_EQ(p10->CalcDataEstimate()->FQuantity().AsFloat(), 125.5);

  TBQCalcData* d20 = p20->CalcDataEstimate();
  EXPECT_EQ(d20->GetUPVal(ukUP1), Money(u"10"_s));
  EXPECT_EQ(d20->GetUPVal(ukUP2), Money(u"20"_s));
  EXPECT_EQ(UP(p20), Money(u"30"_s));
  EXPECT_DOUBLE_EQ(d20->FDiscount().AsFloat(), 2.5);

  // Discounts of the BQ (percent) and of section 1.01 (amount); section 1 and 1.01.01 carry none.
  EXPECT_EQ(root->CalcDataEstimate()->DiscountKind(), dkPercent);
  EXPECT_DOUBLE_EQ(root->CalcDataEstimate()->FDiscount().AsFloat(), 3);
  TBQItem* s0101 = FindNo(root, u"1.01."_s);
  ASSERT_NE(s0101, nullptr);
  EXPECT_EQ(s0101->CalcDataEstimate()->DiscountKind(), dkAbsolute);
  EXPECT_DOUBLE_EQ(s0101->CalcDataEstimate()->FDiscount().AsFloat(), 78.89);

  // The bidder's complement; the note from the comment with its bold word, "--" restored.
  const std::unique_ptr<TTextParams> params = p20->CreateTextParams();
  ASSERT_NE(params, nullptr);
  ASSERT_EQ(params->EntryCount(), 1);
  params->ExtractEntries(p20->FText().AsAnsiString(), true);
  EXPECT_TRUE(params->GetEntry(0).contains(u"Fabrikat Muster, Typ 4"_s)) << params->GetEntry(0).toStdString();
  const QByteArray note = p20->FNotice().AsAnsiString();
  EXPECT_TRUE(note.contains("trockenem")) << note.toStdString();
  EXPECT_TRUE(note.contains("\\b")) << note.toStdString();
  EXPECT_TRUE(note.contains("Boden -- sonst")) << note.toStdString();
  EXPECT_TRUE(p10->FNotice().AsAnsiString().isEmpty());
}

TEST_F(GAEBXMLBidTest, BidderModeFillsTheBidDataOfANewBidderAndLeavesTheCalculationAlone) {
  TBQItem* root = OpenTender(testsupport::ReadTestData(u"gaebxml/tender-3.3.X83"_s));
  ASSERT_NE(root, nullptr);
  ReadBack(*root, testsupport::ReadTestData(u"gaebxml/bid-3.3.X84"_s), TProjectDevice::dckBidder);

  TBQBidderList* bidders = root->BQData()->Bidders();
  ASSERT_EQ(bidders->Count(), 1);
  ASSERT_FALSE(device_->BidderID().IsNull());
  const int64_t id = device_->BidderID().Value();
  TBQBidder* bidder = bidders->FindBidder(id);
  ASSERT_NE(bidder, nullptr);
  EXPECT_EQ(bidder->FName().AsString(), u"Hoch- und Tiefbau Berger GmbH"_s);

  TBQItem* p20 = FindNo(root, u"1.01.01.0020.A"_s);
  ASSERT_NE(p20, nullptr);
  TBQBiddData* bid = p20->GetBiddData(id);
  ASSERT_NE(bid, nullptr);
  Currency comp;
  ASSERT_TRUE(bid->GetUPVal_(ukUP2, comp));
  EXPECT_EQ(comp, Money(u"20"_s));
  EXPECT_EQ(bid->FUP().AsCurrency(), Money(u"30"_s));
  EXPECT_DOUBLE_EQ(bid->FDiscount().AsFloat(), 2.5);
  EXPECT_TRUE(bid->FNotice().AsString().contains(u"trockenem"_s));
  const std::unique_ptr<TTextParams> params = bid->CreateParams();
  ASSERT_NE(params, nullptr);
  EXPECT_TRUE(params->GetEntry(0).contains(u"Fabrikat Muster"_s));
  EXPECT_DOUBLE_EQ(root->GetBiddData(id)->FDiscount().AsFloat(), 3);

  // The contractor's own calculation is not touched.
  EXPECT_TRUE(p20->CalcDataEstimate()->FUP().IsNull());
  EXPECT_TRUE(p20->FNotice().AsAnsiString().isEmpty());
  EXPECT_FALSE(bidder->FSumNet().IsNull());
}

// --- Matching -------------------------------------------------------------------------------------------------

TEST_F(GAEBXMLBidTest, NumbersMatchByTheirPartsWhateverBlanksAndZerosTheFileWrites) {
  struct Case {
    QString section1, section2, item;
  };
  const Case cases[] = {
      {u"01"_s, u"02"_s, u"0010"_s},
      {u" 01"_s, u" 02"_s, u" 0010"_s},  // leading blanks
      {u"1"_s, u"2"_s, u"10"_s},         // leading zeros dropped
      {u"01 "_s, u"02"_s, u"0010 "_s},   // trailing blanks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item.toStdString());
    TBQItem* root = NewBQ();
    TBQItem* s1 = Child(root, ikStruct, u"01."_s);
    TBQItem* s2 = Child(s1, ikStruct, u"01.02."_s);
    TBQItem* pos = Child(s2, ikPosition, u"01.02.0010."_s);
    ReadBack(*root, Bid(u"<BoQCtgy RNoPart=\""_s + c.section1 + u"\"><BoQBody>"_s +
                        Section(BidItem(c.item, u"7.250"_s), {}, c.section2) + u"</BoQBody></BoQCtgy>"_s));
    EXPECT_EQ(UP(pos), Money(u"7.25"_s));
    EXPECT_EQ(device_->ReadErrors().Count(), 0);
  }
}

TEST_F(GAEBXMLBidTest, TwoItemsWithOneNumberFirstTakesTheValuesAndOneMultiReadIsReported) {
  TBQItem* root = NewBQ();
  TBQItem* section = Child(root, ikStruct, u"01."_s);
  TBQItem* first = Child(section, ikPosition, u"01.0010."_s);
  TBQItem* second = Child(section, ikPosition, u"01.0010."_s);
  ReadBack(*root, Bid(Section(BidItem(u"0010"_s, u"4.000"_s))));
  EXPECT_EQ(UP(first), Money(u"4"_s));
  EXPECT_TRUE(second->CalcDataEstimate()->FUP().IsNull());
  EXPECT_EQ(ReadEntries(), (std::vector<ReadEntry>{{rdeMultiRead, u"01.0010."_s, ikPosition, 2}}));
}

TEST_F(GAEBXMLBidTest, ElementsTheBQLacksAndItemsTheBidLacksAreReportedWithNumberAndKind) {
  TBQItem* root = OpenTender(
      Tender(Section(TenderItem(u"0010"_s) + TenderItem(u"0040"_s,
                                                        u"<Qty>1</Qty><QU>St</QU><SubDescr><SubDNo>1</SubDNo>"
                                                        u"</SubDescr><SubDescr><SubDNo>2</SubDNo></SubDescr>"_s))));
  ASSERT_NE(root, nullptr);
  ReadBack(*root,
           Bid(Section(BidItem(u"0010"_s, u"1.000"_s) + BidItem(u"0020"_s, u"2.000"_s) +
                       u"<MarkupItem RNoPart=\"0030\"><Markup>5</Markup></MarkupItem>"
                       u"<Item RNoPart=\"0040\"><UP>1.000</UP><SubDescr><SubDNo>1</SubDNo></SubDescr>"
                       u"<SubDescr><SubDNo>2</SubDNo></SubDescr><SubDescr><SubDNo>3</SubDNo></SubDescr></Item>"_s)));
  TBQItem* p40 = FindNo(root, u"01.0040."_s);
  ASSERT_NE(p40, nullptr);
  // The file's elements in key order, named by their numbers as the file gives them (dotted as the
  // BQ's), the third sub-description of 0040 with its own number.
  std::vector<ReadEntry> expected = {
      {rdeNoRead, u"01.0020."_s, ikPosition, 0},
      {rdeNoRead, u"01.0030."_s, ikMarkup, 0},
      {rdeNoRead, u"01.0040.: 3"_s, ikSubDescr, 0},
  };
  EXPECT_EQ(ReadEntries(), expected);
  EXPECT_EQ(device_->BidIndex(), nullptr);  // freed at the end

  // The other way round: a position and a sub-description of the BQ that the bid lacks.
  ReadBack(*root,
           Bid(Section(BidItem(u"0010"_s, u"1.000"_s) +
                       u"<Item RNoPart=\"0040\"><UP>1.000</UP><SubDescr><SubDNo>1</SubDNo></SubDescr></Item>"_s)));
  const std::vector<ReadEntry> entries = ReadEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].kind, rdeNotFound);
  EXPECT_EQ(entries[0].item_kind, ikSubDescr);
}

TEST_F(GAEBXMLBidTest, SectionsWithoutDiscountAreNeverReported) {
  TBQItem* root = NewBQ();
  Child(Child(root, ikStruct, u"01."_s), ikPosition, u"01.0010."_s);
  Child(root, ikStruct, u"03."_s);
  ReadBack(*root, Bid(Section(BidItem(u"0010"_s, u"1.000"_s), u"<Totals><Total>1.00</Total></Totals>"_s) +
                      Section({}, u"<Totals><Total>0.00</Total></Totals>"_s, u"02"_s) +
                      Section({}, u"<Totals><Total>0.00</Total></Totals>"_s, u"03"_s) +
                      Section({}, u"<Totals><Total>0.00</Total><DiscountPcnt>2</DiscountPcnt></Totals>"_s, u"04"_s)));
  // Only the section with a discount that no section of the BQ took.
  EXPECT_EQ(ReadEntries(), (std::vector<ReadEntry>{{rdeNoRead, u"4."_s, ikStruct, 0}}));
}

// The repeats of a number were only a message each, naming neither price: they are entries not
// taken now, each naming the price that stands and its own.
TEST_F(GAEBXMLBidTest, DuplicateNumbersOfTheBidFirstWinsAndEachRepeatIsAnEntryNotTaken) {
  TBQItem* root = NewBQ();
  TBQItem* pos = Child(Child(root, ikStruct, u"01."_s), ikPosition, u"01.0010."_s);
  ReadBack(*root,
           Bid(Section(BidItem(u"0010"_s, u"1.000"_s) + BidItem(u"010"_s, u"2.000"_s) + BidItem(u"10"_s, u"3.000"_s))));
  EXPECT_EQ(UP(pos), Money(u"1"_s));
  EXPECT_EQ(Messages(), QStringList());
  EXPECT_EQ(ReadEntries(), (std::vector<ReadEntry>{{rdeNoRead, u"01.0010."_s, ikPosition, 0},
                                                   {rdeNoRead, u"01.0010."_s, ikPosition, 0}}));
  EXPECT_EQ(device_->ReadErrors().GetItem(1).Detail(),
            u"Position 01.0010. ist im Angebot mehrfach vorhanden: Es gilt der erste Eintrag (EP 1,00), der weitere "
            u"(EP 3,00) wurde nicht übernommen."_s);
  EXPECT_EQ(device_->ReadErrors().ReadCount(ikPosition), 3);  // every entry of the file is read
}

// --- Kinds of values ------------------------------------------------------------------------------------------

TEST_F(GAEBXMLBidTest, FreeQuantitiesLumpSumsMarkupRatesAndSubDescriptions) {
  TBQItem* root = OpenTender(Tender(Section(
      TenderItem(u"0010"_s, u"<QtyTBD>Yes</QtyTBD><Qty>1</Qty><QU>m</QU>"_s) +
      TenderItem(u"0020"_s, u"<Qty>1</Qty><QU>psch</QU>"_s) + TenderItem(u"0030"_s, u"<Qty>5</Qty><QU>m</QU>"_s) +
      TenderItem(u"0040"_s,
                 u"<Qty>1</Qty><QU>St</QU><SubDescr><SubDNo>1</SubDNo><QtyTBD>Yes</QtyTBD><Qty>1</Qty>"
                 u"<QU>m</QU></SubDescr>"_s) +
      u"<MarkupItem RNoPart=\"0050\"><MarkupType>IdentAsMark</MarkupType></MarkupItem>"_s)));
  ASSERT_NE(root, nullptr);
  ReadBack(*root, Bid(Section(u"<Item RNoPart=\"0010\"><Qty>17.250</Qty><UP>2.000</UP></Item>"
                              u"<Item RNoPart=\"0020\"><Qty>1.000</Qty><IT>900.00</IT></Item>"
                              u"<Item RNoPart=\"0030\"><Qty>99.000</Qty><UP>3.000</UP></Item>"
                              u"<Item RNoPart=\"0040\"><UP>1.000</UP><SubDescr><SubDNo>1</SubDNo><Qty>4.500</Qty>"
                              u"</SubDescr></Item><MarkupItem RNoPart=\"0050\"><Markup>12.5</Markup></MarkupItem>"_s)));
  EXPECT_EQ(ReadEntries(), std::vector<ReadEntry>());
  EXPECT_DOUBLE_EQ(FindNo(root, u"01.0010."_s)->CalcDataEstimate()->FQuantity().AsFloat(), 17.25);
  EXPECT_EQ(UP(FindNo(root, u"01.0020."_s)), Money(u"900"_s));                                  // lump sum: the total
  EXPECT_DOUBLE_EQ(FindNo(root, u"01.0030."_s)->CalcDataEstimate()->FQuantity().AsFloat(), 5);  // not free
  TBQItem* p40 = FindNo(root, u"01.0040."_s);
  ASSERT_NE(p40->FirstChild(), nullptr);
  EXPECT_DOUBLE_EQ(static_cast<TBQItem*>(p40->FirstChild())->CalcDataEstimate()->FQuantity().AsFloat(), 4.5);
  EXPECT_DOUBLE_EQ(FindNo(root, u"01.0050."_s)->CalcDataEstimate()->FQuantity().AsFloat(), 12.5);
}

// A bid of another program rounds its figures its own way: 1,5 m at 10,33 less 3 % is 15,03 taken off
// the unrounded 15,495 (the program's 15,04 takes it off 15,50), and the sums above it add that
// figure. No difference within the rounding of the file's places is named; one beyond it is, at the
// position, once, with both figures, its quantity and unit price.
TEST_F(GAEBXMLBidTest, FiguresRoundedAnotherWayAgreeAndOthersAreNamed) {
  const QString tender = Section(TenderItem(u"0010"_s, u"<Qty>1.5</Qty><QU>m</QU>"_s) + TenderItem(u"0020"_s));
  const auto bid = [](const QString& it, const QString& total, const QString& gross) {
    const QString items = u"<Item RNoPart=\"0010\"><Qty>1.500</Qty><UP>10.33</UP><DiscountPcnt>3</DiscountPcnt><IT>"_s +
                          it + u"</IT></Item><Item RNoPart=\"0020\"><UP>100.00</UP><IT>100.00</IT></Item>"_s;
    const QString totals = u"<Totals><Total>"_s + total + u"</Total></Totals>"_s;
    return Doc(Section(items, totals), u"84"_s, u"3.3"_s,
               u"<Totals><Total>"_s + total + u"</Total><VAT>19.00</VAT><VATAmount>21.86</VATAmount><TotalGross>"_s +
                   gross + u"</TotalGross></Totals>"_s);
  };
  const FigureCase cases[] = {
      {"as the program writes it", bid(u"15.04"_s, u"115.04"_s, u"136.90"_s), {}},
      {"the other program's rounding", bid(u"15.03"_s, u"115.03"_s, u"136.89"_s), {}},
      {"two cents off",
       bid(u"15.01"_s, u"115.01"_s, u"136.87"_s),
       {u"Position 01.0010.: Die Datei nennt als GP 15,01, die gelesenen Werte ergeben 15,04 (Menge 1,50, EP "
        u"10,33)."_s}},
  };
  ExpectFigureMessages(tender, cases);
}

// A position whose total counts into no sum may be stated with a total of 0: no total stated, whatever
// kind keeps it out of the sums, also one no file gives the tender (a price request, the bidder's own
// choice); the full total is compared, another figure named. A position that counts states 0 only where
// its total is 0 (a unit price of 0).
TEST_F(GAEBXMLBidTest, AStatedZeroOfATotalThatCountsIntoNoSumIsNoTotalStated) {
  const QString tender = Section(TenderItem(u"0010"_s, u"<Qty>4</Qty><QU>St</QU>"_s) +
                                 TenderItem(u"0020"_s, u"<Qty>3</Qty><QU>St</QU>"_s) +
                                 TenderItem(u"0030"_s, u"<Qty>2</Qty><QU>St</QU>"_s));
  const auto bid = [](const QString& it10, const QString& up30, const QString& it30) {
    return Bid(Section(u"<Item RNoPart=\"0010\"><UP>25.00</UP><DiscountPcnt>4</DiscountPcnt><IT>"_s + it10 +
                       u"</IT></Item><Item RNoPart=\"0020\"><UP>10.00</UP><IT>30.00</IT></Item>"
                       u"<Item RNoPart=\"0030\"><UP>"_s +
                       up30 + u"</UP><IT>"_s + it30 + u"</IT></Item>"_s));
  };
  const FigureCase cases[] = {
      {"0 for the price request", bid(u"0.00"_s, u"0.00"_s, u"0.00"_s), {}},
      {"its full total after its discount", bid(u"96.00"_s, u"0.00"_s, u"0.00"_s), {}},
      {"another figure",
       bid(u"1.00"_s, u"0.00"_s, u"0.00"_s),
       {u"Position 01.0010.: Die Datei nennt als GP 1,00, die gelesenen Werte ergeben 100,00 (Menge 4,00, EP "
        u"25,00)."_s}},
      {"0 for a position that counts",
       bid(u"0.00"_s, u"7.00"_s, u"0.00"_s),
       {u"Position 01.0030.: Die Datei nennt als GP 0,00, die gelesenen Werte ergeben 14,00 (Menge 2,00, EP "
        u"7,00)."_s}},
  };
  ExpectFigureMessages(tender, cases, [](TBQItem& root) {
    TBQItem* request = FindNo(&root, u"01.0010."_s);
    request->SetPriceKinds(TBQItem::ckEstimate, {ipkPriceRequest});
    request->Post();
  });
}

// Values a bid gives that are no number are named and not taken (a free quantity keeps the tender's
// then; a unit price that is no number refuses its entry, whose discount is then not read); values
// with more places than the tender takes are named once, as critical, with what the item works with,
// an amount rounded once to its places. They were named twice (a critical line without the value
// taken, and an error with it), where the GAEB 2000 reader named them once. A quantity, discount or
// markup rate that is no number was named but not critical, so the read-back ended 0 with the value
// dropped; it is critical now, as a price not taken.
TEST_F(GAEBXMLBidTest, ValuesThatAreNoNumberOrHaveTooManyPlacesAreNamed) {
  TBQItem* root =
      OpenTender(Tender(Section(TenderItem(u"0010"_s, u"<QtyTBD>Yes</QtyTBD><Qty>2</Qty><QU>m</QU>"_s) +
                                TenderItem(u"0020"_s, u"<QtyTBD>Yes</QtyTBD><Qty>2</Qty><QU>m</QU>"_s) +
                                u"<MarkupItem RNoPart=\"0030\"><MarkupType>IdentAsMark</MarkupType></MarkupItem>"_s)));
  ASSERT_NE(root, nullptr);
  ReadBack(*root, Bid(Section(u"<Item RNoPart=\"0010\"><Qty>abc</Qty><UP>12,5x</UP>"
                              u"<DiscountPcnt>5</DiscountPcnt></Item>"
                              u"<Item RNoPart=\"0020\"><Qty>1.234567</Qty><UP>3.99951</UP>"
                              u"<DiscountPcnt>viel</DiscountPcnt></Item>"
                              u"<MarkupItem RNoPart=\"0030\"><Markup>x</Markup></MarkupItem>"_s)));
  TBQItem* p10 = FindNo(root, u"01.0010."_s);
  TBQItem* p20 = FindNo(root, u"01.0020."_s);
  EXPECT_TRUE(p10->CalcDataEstimate()->FUP().IsNull());
  EXPECT_DOUBLE_EQ(p10->CalcDataEstimate()->FQuantity().AsFloat(), 2);  // the tender's
  EXPECT_TRUE(p10->CalcDataEstimate()->FDiscount().IsNull());
  EXPECT_EQ(UP(p20), Money(u"4"_s));  // 3.99951 to three places, once
  EXPECT_DOUBLE_EQ(p20->CalcDataEstimate()->FQuantity().AsFloat(), 1.234567);
  EXPECT_EQ(Messages(),
            (QStringList{
                u"Position 01.0010.: Der Wert \"abc\" (Menge) ist keine Zahl und wurde nicht übernommen!"_s,
                u"Position 01.0010.: Der Wert \"12,5x\" (EP) ist keine Zahl und wurde nicht übernommen!"_s,
                u"Position 01.0020.: Der Wert \"1,234567\" (Menge) des Angebots hat mehr Nachkommastellen als das "
                u"Projekt und wurde als 1,235 übernommen."_s,
                u"Position 01.0020.: Der Wert \"3,99951\" (EP) des Angebots hat mehr Nachkommastellen als das "
                u"Projekt und wurde als 4,00 übernommen."_s,
                u"Position 01.0020.: Der Wert \"viel\" (Nachlass) ist keine Zahl und wurde nicht übernommen!"_s,
                u"Zuschlagsposition 01.0030.: Der Wert \"x\" (Zuschlag) ist keine Zahl und wurde nicht übernommen!"_s,
            }));
  // The two values taken rounded and the three values that are no number; the unit price that is
  // none refuses its entry, which the report names critically.
  EXPECT_EQ(device_->Errors().CriticalCount(), 5);
  EXPECT_TRUE(p20->CalcDataEstimate()->FDiscount().IsNull());
}

// An entry whose unit price the item cannot take gives its item nothing: a lump sum took its total as
// the price, although the message said the price was not taken, and a free quantity and a discount
// stayed beside a price dropped for its total. Each entry is counted as not taken.
TEST_F(GAEBXMLBidTest, AnEntryWhosePriceIsNotTakenGivesNothing) {
  TBQItem* root =
      OpenTender(Tender(Section(TenderItem(u"0010"_s, u"<Qty>1</Qty><QU>psch</QU>"_s) +
                                TenderItem(u"0020"_s, u"<QtyTBD>Yes</QtyTBD><Qty>2</Qty><QU>m</QU>"_s) +
                                TenderItem(u"0030"_s, u"<Qty>10000000</Qty><QU>m</QU>"_s) + TenderItem(u"0040"_s))));
  ASSERT_NE(root, nullptr);
  ReadBack(*root,
           Bid(Section(u"<Item RNoPart=\"0010\"><UP>abc</UP><IT>1500.00</IT></Item>"
                       u"<Item RNoPart=\"0020\"><Qty>3</Qty><UP>930000000000000</UP><DiscountPcnt>5</DiscountPcnt>"
                       u"</Item><Item RNoPart=\"0030\"><UP>99999999.00</UP><DiscountPcnt>5</DiscountPcnt></Item>"_s +
                       BidItem(u"0040"_s, u"4.00"_s))),
           TProjectDevice::dckBidder);
  ASSERT_FALSE(device_->BidderID().IsNull());
  const int64_t id = device_->BidderID().Value();
  for (const QString& no : {u"01.0010."_s, u"01.0020."_s, u"01.0030."_s}) {
    SCOPED_TRACE(no.toStdString());
    TBQBiddData* bid = FindNo(root, no)->GetBiddData(id);
    EXPECT_TRUE(bid->FUP().IsNull());
    EXPECT_TRUE(bid->FDiscount().IsNull());
  }
  EXPECT_TRUE(FindNo(root, u"01.0020."_s)->GetBiddData(id)->Quantity().IsNull());
  EXPECT_EQ(FindNo(root, u"01.0040."_s)->GetBiddData(id)->FUP().AsCurrency(), Money(u"4"_s));
  EXPECT_EQ(ReadEntries(), (std::vector<ReadEntry>{{rdeNoRead, u"01.0010."_s, ikPosition, 0},
                                                   {rdeNoRead, u"01.0020."_s, ikPosition, 0},
                                                   {rdeNoRead, u"01.0030."_s, ikPosition, 0}}));
  for (int i = 0; i < device_->ReadErrors().Count(); ++i) EXPECT_TRUE(device_->ReadErrors().GetItem(i).Refused());
}

TEST_F(GAEBXMLBidTest, RemarksAreLookedUpByIDFrom31OnOnly) {
  const QString note =
      u"<Description><!--<_VELDMAR><Notiz><p><span>Hinweis des Bieters</span></p></Notiz></_VELDMAR>--></Description>"_s;
  for (const QString& version : {u"3.3"_s, u"3.0"_s}) {
    SCOPED_TRACE(version.toStdString());
    TBQItem* root =
        OpenTender(Tender(Section(u"<Remark ID=\"R1\"><Description><CompleteText><DetailTxt><Text><p><span>"
                                  u"Vorbemerkung</span></p></Text></DetailTxt></CompleteText></Description>"
                                  u"</Remark>"_s +
                                  TenderItem(u"0010"_s))));
    ASSERT_NE(root, nullptr);
    ReadBack(*root,
             Bid(Section(u"<Remark ID=\"R1\">"_s + note + u"</Remark>"_s + BidItem(u"0010"_s, u"1.000"_s)), version));
    TBQItem* remark = static_cast<TBQItem*>(FindNo(root, u"01."_s)->FirstChild());
    ASSERT_EQ(remark->Kind(), ikRemark);
    EXPECT_EQ(remark->FNotice().AsAnsiString().contains("Hinweis des Bieters"), version == u"3.3"_s);
  }
}

// A bid of another program, or one this program wrote before it gave every ID of a bid once, carries the
// tender's own remark IDs; the read-back looked its remarks up only by the IDs this program's bid writer
// gives now, so a remark whose tender ID is no XML name or repeats another lost the bidder's note in
// silence. The tender's own ID still finds it, and a remark of the bid is taken once.
TEST_F(GAEBXMLBidTest, RemarksAreFoundByTheTendersOwnIDsToo) {
  const auto remark = [](const QString& id, const QString& text) {
    return u"<Remark ID=\""_s + id + u"\"><Description><CompleteText><DetailTxt><Text><p><span>"_s + text +
           u"</span></p></Text></DetailTxt></CompleteText></Description></Remark>"_s;
  };
  const auto note = [](const QString& id, const QString& text) {
    return u"<Remark ID=\""_s + id + u"\"><Description><!--<_VELDMAR><Notiz><p><span>"_s + text +
           u"</span></p></Notiz></_VELDMAR>--></Description></Remark>"_s;
  };
  // The tender's own ID, and the one this program's bids give it.
  for (const QString& bid_id : {u"1"_s, u"ID_1"_s}) {
    SCOPED_TRACE(bid_id.toStdString());
    TBQItem* root = OpenTender(Tender(Section(remark(u"1"_s, u"Erste"_s) + TenderItem(u"0010"_s) +
                                              remark(u"R2"_s, u"Zweite"_s) + remark(u"R2"_s, u"Dritte"_s))));
    ASSERT_NE(root, nullptr);
    ReadBack(*root, Bid(Section(note(bid_id, u"Hinweis eins"_s) + BidItem(u"0010"_s, u"1.000"_s) +
                                note(u"R2"_s, u"Hinweis zwei"_s))));
    QStringList notes;
    for (TOPObject* c = FindNo(root, u"01."_s)->GetFirstChild(); c != nullptr; c = c->NextSibling()) {
      auto* item = static_cast<TBQItem*>(c);
      if (item->Kind() == ikRemark) notes << QString::fromLatin1(item->FNotice().AsAnsiString());
    }
    ASSERT_EQ(notes.size(), 3);
    EXPECT_TRUE(notes[0].contains(u"Hinweis eins"_s)) << notes[0].toStdString();
    EXPECT_TRUE(notes[1].contains(u"Hinweis zwei"_s)) << notes[1].toStdString();
    EXPECT_EQ(notes[2], QString()) << notes[2].toStdString();
  }
}

// --- Round trip with the writer --------------------------------------------------------------------------------

// Every kind of value a bidder enters: unit prices, components, a free quantity of a position and of a
// sub-description, a lump sum, a markup rate, discounts of a position, of sections (percent and
// amount) and of the BQ, a bidder complement, notes (one with hyphens that a comment cannot hold).
const QString kRoundTripInfo =
    u"<NoUPComps>2</NoUPComps><LblUPComp1>Lohn</LblUPComp1><LblUPComp2>Sonstiges</LblUPComp2>"_s;
QByteArray RoundTripTender() {
  const QString complement =
      u"<Description><CompleteText><DetailTxt><Text><p><span>Fabrikat:</span></p></Text><TextComplement "
      u"Kind=\"Bidder\" MarkLbl=\"1\"><ComplBody><p><span>'...'</span></p></ComplBody></TextComplement></DetailTxt>"
      u"<OutlineText><OutlTxt><TextOutlTxt><p><span>Planum</span></p></TextOutlTxt></OutlTxt></OutlineText>"
      u"</CompleteText></Description>"_s;
  return Tender(Section(TenderItem(u"0010"_s, u"<Qty>10</Qty><QU>m2</QU>"_s) +
                        TenderItem(u"0020"_s, u"<UPBkdn>Yes</UPBkdn><Qty>30</Qty><QU>m2</QU>"_s + complement) +
                        TenderItem(u"0030"_s, u"<QtyTBD>Yes</QtyTBD><Qty>1</Qty><QU>m</QU>"_s) +
                        u"<MarkupItem RNoPart=\"0040\"><MarkupType>AllInCat</MarkupType></MarkupItem>"_s +
                        TenderItem(u"0050"_s,
                                   u"<Qty>2</Qty><QU>St</QU><SubDescr><SubDNo>1</SubDNo>"
                                   u"<QtyTBD>Yes</QtyTBD><Qty>1</Qty><QU>m</QU></SubDescr>"_s)) +
                    Section(TenderItem(u"0010"_s, u"<Qty>1</Qty><QU>psch</QU>"_s), {}, u"02"_s),
                kRoundTripInfo);
}

TEST_F(GAEBXMLBidTest, ABidWrittenAndReadBackIntoTheFreshTenderRestoresEveryValue) {
  TGAEBXMLDevice reader(&Project());
  const QByteArray tender = RoundTripTender();
  MemoryStream tender_in(tender);
  reader.SetStream(&tender_in);
  TBQItem* priced = reader.ReadBQ();
  ASSERT_NE(priced, nullptr);
  TBQBidder* own = priced->BQData()->Bidders()->Add();
  own->Post();
  const int64_t bidder = own->FID().AsLargeInt();

  for (const QString& no : {u"01.0010."_s, u"01.0020."_s, u"01.0030."_s, u"01.0040."_s, u"01.0050."_s, u"02.0010."_s})
    ASSERT_NE(FindNo(priced, no), nullptr) << no.toStdString() << "\n" << Snapshot(priced).join(u'\n').toStdString();
  const auto bid = [&](const QString& no) { return (no.isEmpty() ? priced : FindNo(priced, no))->GetBiddData(bidder); };
  reader.SetEDFont(reader.FontLangText);
  bid(u"01.0010."_s)->FUP().SetAsCurrency(Money(u"12.5"_s));
  bid(u"01.0010."_s)->FDiscount().SetAsFloat(5);
  bid(u"01.0010."_s)->FNotice().SetAsString(reader.PlainToRTF(u"abc"_s, true));
  bid(u"01.0020."_s)->SetUPVal(ukUP1, Money(u"10"_s));
  bid(u"01.0020."_s)->SetUPVal(ukUP2, Money(u"2.555"_s));
  {
    TBQItem* p20 = FindNo(priced, u"01.0020."_s);
    std::unique_ptr<TTextParams> params = p20->CreateTextParams();
    ASSERT_NE(params, nullptr);
    ASSERT_EQ(params->BidderEntryCount(), 1);
    params->SetEntry(0, u"Marke Fels & Co"_s);
    bid(u"01.0020."_s)->WriteParams(params.get());
  }
  bid(u"01.0030."_s)->Quantity().SetAsFloat(15.125);
  bid(u"01.0030."_s)->FUP().SetAsCurrency(Money(u"8"_s));
  bid(u"01.0040."_s)->Markup().SetAsFloat(10);
  bid(u"01.0050."_s)->FUP().SetAsCurrency(Money(u"3.1"_s));
  bid(u"01.0050."_s)->FNotice().SetAsString(reader.PlainToRTF(u"a--b- c"_s, true));
  static_cast<TBQItem*>(FindNo(priced, u"01.0050."_s)->FirstChild())->GetBiddData(bidder)->Quantity().SetAsFloat(4.5);
  bid(u"02.0010."_s)->FUP().SetAsCurrency(Money(u"900"_s));
  bid(u"01."_s)->FDiscount().SetAsFloat(2);
  bid(u"02."_s)->SetDiscountKind(dkAbsolute);
  bid(u"02."_s)->FDiscount().SetAsFloat(50);
  bid({})->FDiscount().SetAsFloat(3);
  priced->PostWithChilds();

  TGAEBXMLDevice writer(&Project());
  writer.Assign(&reader);
  writer.SetDPKind(gkD84);
  writer.SetVersionStr(u"3.3 2021-05"_s);
  writer.WritePrices = true;
  writer.CheckOZNoPartsHierachy = false;
  writer.SetDevCalcKind(TProjectDevice::dckBidder);
  writer.SetBidderID(TInt64(false, bidder));
  writer.AN().SetName1(u"Bieter GmbH"_s);
  MemoryStream out;
  writer.SetStream(&out);
  writer.WriteBQ(*priced);
  const QByteArray x84 = out.Bytes();
  ASSERT_FALSE(x84.isEmpty());

  TBQItem* fresh = OpenTender(tender);
  ASSERT_NE(fresh, nullptr);
  ReadBack(*fresh, x84, TProjectDevice::dckBidder);
  EXPECT_EQ(ReadEntries(), std::vector<ReadEntry>());  // every element matched once, every item found
  EXPECT_EQ(Messages(), QStringList());
  const int64_t read_bidder = device_->BidderID().Value();

  // Every value of the bid, item by item, as one line each; notes and entries by their text.
  const auto plain = [this](const QString& text) {
    return (text.startsWith(u"{\\rtf"_s) ? device_->RTFToPlain(text) : text).trimmed();
  };
  const auto lines = [&](TBQItem* root, int64_t id) {
    QStringList out;
    std::vector<TBQItem*> items{root};
    for (size_t i = 0; i < items.size(); ++i) {
      for (TOPObject* c = items[i]->GetFirstChild(); c != nullptr; c = c->NextSibling())
        items.push_back(static_cast<TBQItem*>(c));
    }
    for (TBQItem* item : items) {
      TBQBiddData* d = item->GetBiddData(id);
      Currency up1, up2;
      const bool has1 = d->GetUPVal_(ukUP1, up1), has2 = d->GetUPVal_(ukUP2, up2);
      QString entries;
      if (std::unique_ptr<TTextParams> params = d->CreateParams())
        for (int i = 0; i < params->EntryCount(); ++i) entries += plain(params->GetEntry(i)) + u';';
      out << item->FNo().AsString() + u" UP="_s + d->FUP().AsString() + u" C1="_s +
                 (has1 ? QString::number(up1.Raw()) : QString()) + u" C2="_s +
                 (has2 ? QString::number(up2.Raw()) : QString()) + u" Q="_s + d->Quantity().AsString() + u" D="_s +
                 d->FDiscount().AsString() + u"/"_s + QString::number(d->DiscountKind()) + u" N="_s +
                 plain(d->FNotice().AsString()) + u" E="_s + entries;
    }
    return out;
  };
  const QStringList expected = lines(priced, bidder);
  EXPECT_EQ(lines(fresh, read_bidder), expected);
  // The values really are there (not both empty).
  EXPECT_TRUE(expected.join(u'\n').contains(u"Marke Fels & Co"_s));
  EXPECT_TRUE(expected.join(u'\n').contains(u"a--b- c"_s));
  own->ReCalcSums(0, {});
  EXPECT_EQ(fresh->BQData()->Bidders()->FindBidder(read_bidder)->FSumNet().AsString(), own->FSumNet().AsString());
}

// --- Bad input ------------------------------------------------------------------------------------------------

TEST_F(GAEBXMLBidTest, AFileThatIsNoBidRaisesAndLeavesTheBQUnchanged) {
  TBQItem* root =
      OpenTender(Tender(Section(TenderItem(u"0010"_s)), u"<Totals><DiscountPcnt>3</DiscountPcnt></Totals>"_s));
  ASSERT_NE(root, nullptr);
  FindNo(root, u"01.0010."_s)->CalcDataEstimate()->FUP().SetAsCurrency(Money(u"5"_s));
  root->PostWithChilds();
  const QStringList before = Snapshot(root);
  const QByteArray cases[] = {
      Doc(Section(BidItem(u"0010"_s, u"9.000"_s)), u"83"_s),  // a tender
      Doc(Section(BidItem(u"0010"_s, u"9.000"_s)), u"86"_s),
      "Das ist kein XML",
      "",
      Bid(Section(BidItem(u"0010"_s, u"9.000"_s))).left(300),  // cut
      "<GAEB><Award><DP>84</DP></Award></GAEB>",               // no BoQ
  };
  for (const QByteArray& bytes : cases) {
    SCOPED_TRACE(bytes.left(60).toStdString());
    try {
      ReadBack(*root, bytes);
      ADD_FAILURE() << "no exception";
    } catch (const EGAEBFileDamaged& e) {  // the cut one: incomplete, with the line where it ends
      EXPECT_TRUE(e.Message().startsWith(
          u"Die Datei \"bid.X84\" ist unvollständig oder beschädigt. Das Lesen endete in Zeile"_s));
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), u"Die Datei \"bid.X84\" ist keine DP84 Datei!"_s);
    }
    EXPECT_EQ(Snapshot(root), before);
    // The same device again: still refused, never read as a tender over the open BQ.
    EXPECT_THROW(device_->ReadBQ(*root), Exception);
    EXPECT_EQ(Snapshot(root), before);
  }
}

TEST_F(GAEBXMLBidTest, SectionsNestedTooDeepStopTheIndexWithOneCriticalError) {
  TBQItem* root = NewBQ();
  TBQItem* pos = Child(Child(root, ikStruct, u"01."_s), ikPosition, u"01.0010."_s);
  QString body = Section(BidItem(u"0010"_s, u"2.000"_s));
  for (int i = 0; i < 1000; ++i) body = u"<BoQCtgy RNoPart=\"9\"><BoQBody>"_s + body + u"</BoQBody></BoQCtgy>"_s;
  ReadBack(*root, Bid(Section(BidItem(u"0010"_s, u"1.000"_s)) + body));
  EXPECT_EQ(UP(pos), Money(u"1"_s));  // what came before the deep part is read
  EXPECT_EQ(device_->Errors().CriticalCount(), 1);
  EXPECT_TRUE(Messages().value(0).contains(u"verschachtelt"_s)) << Messages().join(u'\n').toStdString();
}

TEST_F(GAEBXMLBidTest, HostileNoteCommentsNeverCrashAndOnlyAGoodFragmentCounts) {
  const QString good = u"<!--<_VELDMAR><Notiz><p><span>gute Notiz</span></p></Notiz></_VELDMAR>-->"_s;
  QString deep;
  for (int i = 0; i < 5000; ++i) deep += u"<span>"_s;
  QString closed = deep + u"tief"_s;
  for (int i = 0; i < 5000; ++i) closed += u"</span>"_s;
  struct Case {
    QString comment;  // before the good one
    QByteArray note;  // the note expected to contain this
  };
  const Case cases[] = {
      // Skipped: the good comment after them counts.
      {u"<!-- kein XML -->"_s, "gute Notiz"},
      {u"<!--<_VELDMAR><Notiz>offen-->"_s, "gute Notiz"},
      {u"<!--<Andere><Notiz><p><span>fremd</span></p></Notiz></Andere>-->"_s, "gute Notiz"},
      {u"<!--<_VELDMAR><Sonstiges/></_VELDMAR>-->"_s, "gute Notiz"},
      {u"<!--<_VELDMAR><Notiz>"_s + QString(1100 * 1024, u'x') + u"</Notiz></_VELDMAR>-->"_s, "gute Notiz"},
      {u"<!--<_VELDMAR><Notiz>"_s + deep + u"-->"_s, "gute Notiz"},
      // Taken, harmlessly: an external entity stays unresolved text, nothing is read.
      {u"<!--<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
       u"<_VELDMAR><Notiz><p><span>&e;</span></p></Notiz></_VELDMAR>-->"_s,
       "&e;"},
      // Nested deeper than the text reader walks: read as far as it goes.
      {u"<!--<_VELDMAR><Notiz><p>"_s + closed + u"</p></Notiz></_VELDMAR>-->"_s, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment.left(60).toStdString());
    TBQItem* root = NewBQ();
    TBQItem* pos = Child(Child(root, ikStruct, u"01."_s), ikPosition, u"01.0010."_s);
    ReadBack(*root, Bid(Section(u"<Item RNoPart=\"0010\"><UP>1.000</UP><Description>"_s + c.comment + good +
                                u"</Description></Item>"_s)));
    EXPECT_EQ(UP(pos), Money(u"1"_s));
    const QByteArray note = pos->FNotice().AsAnsiString();
    EXPECT_TRUE(note.contains(c.note)) << note.left(200).toStdString();
    EXPECT_FALSE(note.contains("root:")) << note.left(200).toStdString();
  }
}

}  // namespace
