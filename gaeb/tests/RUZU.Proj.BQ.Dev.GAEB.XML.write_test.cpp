#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <utility>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "foundation/DateTime.h"
#include "foundation/Stream.h"
#include "gaeb/LangDevTexts.h"
#include "gaeb/tests/GaebXmlTestDoc.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.QuantityLine.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/tests/BQFixture.h"
#include "testsupport/TestSupport.h"
#include "text/RUZU.Lib.TextParams.Std.h"
#include "text/RUZU.Lib.TextParams.h"

using namespace Qt::StringLiterals;

namespace {

// The clock of every write: 2026-12-01 09:30:00.
TDateTime PinnedNow() { return EncodeDate(2026, 12, 1) + EncodeTime(9, 30, 0, 0); }

Currency Amount(const char* text) { return Currency::FromExtended(std::strtold(text, nullptr)); }

// The bid of the hand-made tender: read, priced by one bidder, written as X84.
class GAEBXMLWriteTest : public BQTest {
 protected:
  void SetUp() override {
    BQTest::SetUp();
    SetNowHook(PinnedNow);
    // As the application's start-up does: text additions keep their numbers.
    save_pos_opts_ = TStdTextParams::GetSavePosOpts();
    TStdTextParams::SetSavePosOpts(true);
  }
  void TearDown() override {
    TStdTextParams::SetSavePosOpts(save_pos_opts_);
    SetNowHook({});
    BQTest::TearDown();
  }

  // Reads the tender fixture; its header stays with the reader.
  TBQItem* ReadTender(const QByteArray& bytes = testsupport::ReadTestData(u"gaebxml/tender-3.3.X83"_s)) {
    reader_ = std::make_unique<TGAEBXMLDevice>(&Project());
    in_ = std::make_unique<MemoryStream>(bytes);
    reader_->SetStream(in_.get());
    TBQItem* root = reader_->ReadBQ();
    EXPECT_NE(root, nullptr);
    return root;
  }

  // A bidder of the BQ whose bid starts empty.
  int64_t NewBidder(TBQItem* root) {
    TBQBidder* bidder = root->BQData()->Bidders()->Add();
    bidder->Post();
    return bidder->FID().AsLargeInt();
  }

  // A writer set as the project controller sets it for a bid of that bidder.
  std::unique_ptr<TGAEBXMLDevice> BidWriter(int64_t bidder, const QString& version = u"3.3 2021-05"_s) {
    auto dev = std::make_unique<TGAEBXMLDevice>(&Project());
    if (reader_) dev->Assign(reader_.get());
    dev->SetDPKind(gkD84);
    dev->SetVersionStr(version);
    dev->WritePrices = true;
    dev->WriteLongText = false;
    dev->WriteFullAddress = true;
    dev->CheckOZNoPartsHierachy = false;
    dev->LVInfo().FileDate().Clear();
    dev->SetDevCalcKind(TProjectDevice::dckBidder);
    dev->SetBidderID(TInt64(false, bidder));
    return dev;
  }

  // Writes into memory; the bytes written.
  static QByteArray Write(TGAEBXMLDevice& dev, TBQItem* root) {
    MemoryStream out;
    dev.SetStream(&out);
    dev.WriteBQ(*root);
    dev.SetStream(nullptr);
    return out.Bytes();
  }

  // Writes into the file; the bytes of the file, empty when none was written.
  static QByteArray WriteFile(TGAEBXMLDevice& dev, TBQItem* root, const QString& file) {
    dev.SetFileName(file);
    dev.WriteBQ(*root);
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
  }

  static TBQItem* FindNo(TBQItem* item, const QString& no) {
    for (TBQItem* c = item->FirstChild(); c != nullptr; c = c->NextSibling()) {
      if (c->FNo().AsString() == no) return c;
      if (TBQItem* found = FindNo(c, no)) return found;
    }
    return nullptr;
  }

  // The bidder's prices for the fixture: unit prices, components, discounts on a position, a section
  // and the BQ, a free quantity, a filled bidder complement, a note and a markup rate.
  void PriceTheBid(TBQItem* root, int64_t bidder) {
    TBQItem* p10 = FindNo(root, u"1.01.01.0010."_s);
    TBQItem* p20 = FindNo(root, u"1.01.01.0020.A"_s);
    TBQItem* p30 = FindNo(root, u"1.01.01.0030."_s);
    TBQItem* p40 = FindNo(root, u"1.01.01.0040."_s);
    TBQItem* s0101 = FindNo(root, u"1.01.01."_s);
    ASSERT_TRUE(p10 && p20 && p30 && p40 && s0101);
    p30->SetIsFreeQuantity(true);
    p30->Post();
    markup_ = Child(s0101, ikMarkup, u"1.01.01.0050."_s);
    markup_->SetCapFull(u"Zuschlag Baustelleneinrichtung"_s);
    markup_->SetMarkupKind(TBQItem::mkMarkupAll);
    markup_->Post();

    TBQBiddData* bid = p10->GetBiddData(bidder);
    bid->FUP().SetAsCurrency(Amount("12.5"));
    bid->FDiscount().SetAsFloat(5);
    bid->FNotice().SetAsString(u"abc"_s);
    bid = p20->GetBiddData(bidder);
    bid->SetUPVal(ukUP1, Amount("10"));
    bid->SetUPVal(ukUP2, Amount("2.5"));
    std::unique_ptr<TTextParams> params = p20->CreateTextParams();
    ASSERT_NE(params, nullptr);
    ASSERT_EQ(params->BidderEntryCount(), 1);
    for (int i = 0; i < params->EntryCount(); ++i)
      if (params->GetIsBidderEntry(i)) params->SetEntry(i, u"Marke Fels & Co"_s);
    bid->WriteParams(params.get());
    bid = p30->GetBiddData(bidder);
    bid->FQuantity().SetAsFloat(15);
    bid->FUP().SetAsCurrency(Amount("8"));
    p40->GetBiddData(bidder)->FUP().SetAsCurrency(Amount("20"));
    markup_->GetBiddData(bidder)->Markup().SetAsFloat(10);
    bid = s0101->GetBiddData(bidder);
    bid->FDiscount().SetAsFloat(2);
    bid = root->GetBiddData(bidder);
    bid->FDiscount().SetAsFloat(3);
    for (TBQItem* item : {p10, p20, p30, p40, markup_, s0101, root}) item->GetBiddData(bidder)->Post();
  }

  // A small BQ: section 01 with one position of 1 m2 at 1000.00 in the bidder's bid.
  TBQItem* SmallBQ(int64_t& bidder) {
    TBQItem* root = NewBQ(u"LV"_s);
    section_ = Child(root, ikStruct, u"01."_s);
    position_ = Child(section_, ikPosition, u"01.0010."_s);
    position_->SetCapFull(u"Pflaster"_s);
    position_->FUPUnit().SetAsString(u"m2"_s);
    position_->CalcDataEstimate()->FQuantity().SetAsFloat(1);
    position_->Post();
    bidder = NewBidder(root);
    position_->GetBiddData(bidder)->Assign(position_->CalcDataEstimate());
    position_->GetBiddData(bidder)->FUP().SetAsCurrency(Amount("1000"));
    position_->GetBiddData(bidder)->Post();
    return root;
  }
  std::unique_ptr<TGAEBXMLDevice> SmallWriter(int64_t bidder) {
    auto dev = BidWriter(bidder);
    dev->ProjInfo().SetNo(u"P-1"_s);
    return dev;
  }

  std::unique_ptr<TGAEBXMLDevice> reader_;
  std::unique_ptr<MemoryStream> in_;
  TBQItem* markup_ = nullptr;
  TBQItem* section_ = nullptr;
  TBQItem* position_ = nullptr;
  bool save_pos_opts_ = false;
};

// The written document, parsed.
struct Written {
  explicit Written(const QByteArray& bytes) {
    const XmlParseResult result = doc.LoadFromBytes(bytes);
    EXPECT_TRUE(result.ok) << result.reason.toStdString() << "\n" << bytes.toStdString();
  }
  XmlNode Root() const { return doc.DocumentElement(); }
  // The first element of that path below the root ("Award/BoQ/BoQInfo").
  XmlNode At(const QString& path) const {
    XmlNode node = Root();
    for (const QString& name : path.split(u'/')) node = GAEBChild(node, name);
    return node;
  }
  QString Text(const QString& path) const { return At(path).Text(); }
  XmlDocument doc;
};

using gaeb_xml_test_doc::All;
using gaeb_xml_test_doc::ExpectValid;

[[maybe_unused]] XmlNode ItemWithID(XmlNode root, const QString& id) {
  for (XmlNode item : All(root, u"Item"))
    if (item.Attribute("ID") == id) return item;
  return {};
}

// --- The bid against the schema --------------------------------------------------------------------------------

TEST_F(GAEBXMLWriteTest, BidOfTheTenderIsValidAgainstTheSchemaOfTheBid) {
  TBQItem* root = ReadTender();
  ASSERT_NE(root, nullptr);
  const int64_t bidder = NewBidder(root);
  PriceTheBid(root, bidder);
  reader_->AN().SetName1(u"Bau GmbH"_s);
  auto dev = BidWriter(bidder);
  dev->LVInfo().VAT().SetValue(19);
  testsupport::TempFolder folder;
  const QString file = folder.File(u"bid.X84"_s);
  const QByteArray bytes = WriteFile(*dev, root, file);
  ASSERT_FALSE(bytes.isEmpty()) << dev->Errors().Errors().toStdString();
  Written w(bytes);
  EXPECT_EQ(w.Text(u"Award/DP"_s), u"84"_s);
  EXPECT_EQ(w.Text(u"Award/CTR/Address/Name1"_s), u"Bau GmbH"_s);
  // Exact values of the bidder: prices, components, the free quantity, the discounted item total.
  XmlNode p10 = ItemWithID(w.Root(), u"I1"_s);
  EXPECT_EQ(GAEBChildText(p10, u"UP"), u"12.500"_s);
  EXPECT_EQ(GAEBChildText(p10, u"DiscountPcnt"), u"5.00"_s);
  EXPECT_EQ(GAEBChildText(p10, u"IT"), u"1490.31"_s);  // 125.5 x 12.50 less 5 %
  XmlNode p20 = ItemWithID(w.Root(), u"I2"_s);
  EXPECT_EQ(GAEBChildText(p20, u"UPComp1"), u"10.000"_s);
  EXPECT_EQ(GAEBChildText(p20, u"UPComp2"), u"2.500"_s);
  XmlNode complement = All(p20, u"TextComplement").at(0);
  EXPECT_EQ(complement.Attribute("MarkLbl"), u"1"_s);
  EXPECT_EQ(complement.Text().trimmed(), u"Marke Fels & Co"_s);
  EXPECT_EQ(GAEBChildText(ItemWithID(w.Root(), u"I3"_s), u"Qty"), u"15.000"_s);
  EXPECT_EQ(w.Text(u"Award/BoQ/BoQInfo/Totals/DiscountPcnt"_s), u"3.00"_s);
  ExpectValid(file, u"GAEB_DA_XML_84_3.3_2021-05.xsd"_s);
  if (HasFailure() || std::getenv("SHOW_BID")) std::cout << bytes.toStdString() << "\n";
}

TEST_F(GAEBXMLWriteTest, BidReadBackIntoAFreshTenderRestoresEveryValue) {
  TBQItem* root = ReadTender();
  ASSERT_NE(root, nullptr);
  const int64_t bidder = NewBidder(root);
  PriceTheBid(root, bidder);
  TBQItem* priced_markup = markup_;
  auto dev = BidWriter(bidder);
  const QByteArray bytes = Write(*dev, root);

  // The same tender opened anew, with the same free quantity and markup item, reads the bid back.
  TBQItem* fresh = ReadTender();
  ASSERT_NE(fresh, nullptr);
  FindNo(fresh, u"1.01.01.0030."_s)->SetIsFreeQuantity(true);
  FindNo(fresh, u"1.01.01.0030."_s)->Post();
  TBQItem* markup = Child(FindNo(fresh, u"1.01.01."_s), ikMarkup, u"1.01.01.0050."_s);
  markup->SetMarkupKind(TBQItem::mkMarkupAll);
  markup->Post();
  TGAEBXMLDevice back(&Project());
  back.SetDevCalcKind(TProjectDevice::dckBidder);
  back.SetDPKind(gkD84);
  back.SetFileName(u"bid.X84"_s);
  MemoryStream in(bytes);
  back.SetStream(&in);
  back.ReadBQ(*fresh);
  EXPECT_EQ(back.ReadErrors().Count(), 0);
  EXPECT_EQ(back.Errors().CriticalCount(), 0) << back.Errors().Errors().toStdString();
  ASSERT_FALSE(back.BidderID().IsNull());
  const int64_t id = back.BidderID().Value();

  // Every value of every item equals the one written, to the last digit.
  for (const QString& no : {u"1.01.01.0010."_s, u"1.01.01.0020.A"_s, u"1.01.01.0030."_s, u"1.01.01.0040."_s,
                            u"1.01.01.0050."_s, u"1.01.01."_s, u"1.01."_s, u"1."_s}) {
    SCOPED_TRACE(no.toStdString());
    TBQItem* a = no == u"1.01.01.0050."_s ? priced_markup : FindNo(root, no);
    TBQItem* b = no == u"1.01.01.0050."_s ? markup : FindNo(fresh, no);
    ASSERT_TRUE(a && b);
    TBQBiddData* x = a->GetBiddData(bidder);
    TBQBiddData* y = b->GetBiddData(id);
    EXPECT_EQ(x->FUP().AsCurrency(), y->FUP().AsCurrency());
    EXPECT_EQ(x->Quantity().AsFloat(), y->Quantity().AsFloat());
    EXPECT_EQ(x->FDiscount().IsNull(), y->FDiscount().IsNull());
    EXPECT_EQ(x->FDiscount().AsFloat(), y->FDiscount().AsFloat());
    for (TUPKind kind : {ukUP1, ukUP2}) {
      Currency cx, cy;
      EXPECT_EQ(x->GetUPVal_(kind, cx), y->GetUPVal_(kind, cy));
      EXPECT_EQ(cx, cy);
    }
  }
  EXPECT_EQ(root->GetBiddData(bidder)->FDiscount().AsFloat(), fresh->GetBiddData(id)->FDiscount().AsFloat());
  TBQBiddData* p10 = FindNo(fresh, u"1.01.01.0010."_s)->GetBiddData(id);
  EXPECT_TRUE(p10->FNotice().AsString().contains(u"abc"_s)) << p10->FNotice().AsString().toStdString();
  const std::unique_ptr<TTextParams> params = FindNo(fresh, u"1.01.01.0020.A"_s)->GetBiddData(id)->CreateParams();
  ASSERT_NE(params, nullptr);
  ASSERT_EQ(params->EntryCount(), 1);
  EXPECT_EQ(back.RTFToPlain(params->GetEntry(0)).trimmed(), u"Marke Fels & Co"_s);  // read back as RTF
}

// --- Head and versions ---------------------------------------------------------------------------------------

TEST_F(GAEBXMLWriteTest, VersionDateNamespaceAndTimeOfWriting) {
  struct Case {
    QString version;
    QString number, date, name_space;
  };
  const Case cases[] = {
      {u"3.3 2021-05"_s, u"3.3"_s, u"2021-05"_s, u"http://www.gaeb.de/GAEB_DA_XML/DA84/3.3"_s},
      {u"3.1 2009-12"_s, u"3.1"_s, u"2009-12"_s, u"http://www.gaeb.de/GAEB_DA_XML/200407"_s},
      {u"2.0"_s, u"2.0"_s, u"2002-11"_s, QString()},
      {QString(), u"3.3"_s, u"2021-05"_s, u"http://www.gaeb.de/GAEB_DA_XML/DA84/3.3"_s},  // unknown
      {u"4.0"_s, u"3.3"_s, u"2021-05"_s, u"http://www.gaeb.de/GAEB_DA_XML/DA84/3.3"_s},   // above
  };
  TBQItem* root = ReadTender();
  ASSERT_NE(root, nullptr);
  const int64_t bidder = NewBidder(root);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version.toStdString());
    auto dev = BidWriter(bidder, c.version);
    Written w(Write(*dev, root));
    EXPECT_EQ(w.Root().Attribute("xmlns"), c.name_space);
    EXPECT_EQ(w.Text(u"GAEBInfo/Version"_s), c.number);
    EXPECT_EQ(w.Text(u"GAEBInfo/VersDate"_s), c.date);
    EXPECT_EQ(w.Text(u"Award/DP"_s), u"84"_s);
    // The bid carries the time of writing, not the tender's.
    EXPECT_EQ(w.Text(u"GAEBInfo/Date"_s), u"2026-12-01"_s);
    EXPECT_EQ(w.Text(u"GAEBInfo/Time"_s), u"09:30:00"_s);
  }

  // 2.0 writes flags with their English labels (the tender phase carries one).
  auto dev = BidWriter(bidder, u"2.0"_s);
  dev->SetDPKind(gkD83);
  dev->SetDevCalcKind(TProjectDevice::dckItem);
  dev->WriteOffset = 0;
  const QByteArray bytes = Write(*dev, root);
  Written w(bytes);
  EXPECT_EQ(w.Text(u"PrjInfo/BidCommPerm"_s), u"Bidder Comment Permitted"_s);
  EXPECT_EQ(w.Text(u"PrjInfo/Name"_s), u"P-2026-17"_s);
  EXPECT_FALSE(bytes.contains("\n <")) << "WriteOffset 0 adds no line breaks";
}

// --- Totals ------------------------------------------------------------------------------------------------------

TEST_F(GAEBXMLWriteTest, TotalsWithDiscountsAndVAT) {
  struct Case {
    const char* name;
    TDiscountKind kind;
    double discount;                                    // < 0: none
    double vat;                                         // < 0: no VAT in the header
    std::vector<std::pair<QString, QString>> expected;  // element of Totals, text ("" absent)
  };
  const Case cases[] = {
      {"percent",
       dkPercent,
       3,
       19,
       {{u"Total"_s, u"1000.00"_s},
        {u"DiscountPcnt"_s, u"3.00"_s},
        {u"TotAfterDisc"_s, u"970.00"_s},
        {u"VAT"_s, u"19.00"_s},
        {u"TotalGross"_s, u"1154.30"_s}}},
      {"lump sum",
       dkLumpSum,
       900,
       19,
       {{u"Total"_s, u"1000.00"_s},
        {u"TotalLSUM"_s, u"900.00"_s},
        {u"TotAfterDisc"_s, QString()},
        {u"TotalGross"_s, u"1071.00"_s}}},
      {"absolute",
       dkAbsolute,
       50,
       19,
       {{u"DiscountAmt"_s, u"50.00"_s}, {u"TotAfterDisc"_s, u"950.00"_s}, {u"TotalGross"_s, u"1130.50"_s}}},
      {"no VAT in the header", dkPercent, -1, -1, {{u"VAT"_s, u"0.00"_s}, {u"TotalGross"_s, u"1000.00"_s}}},
  };
  // The gross amount is rounded to the project currency's two decimals, not to the user's.
  FormatSettings settings = ProgramFormatSettings();
  const FormatSettings saved = settings;
  settings.CurrencyDecimals = 0;
  SetProgramFormatSettings(settings);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int64_t bidder = 0;
    TBQItem* root = SmallBQ(bidder);
    if (c.discount >= 0) {
      TBQBiddData* bid = root->GetBiddData(bidder);
      bid->SetDiscountKind(c.kind);
      bid->FDiscount().SetAsFloat(c.discount);
      bid->Post();
    }
    auto dev = SmallWriter(bidder);
    if (c.vat >= 0) dev->LVInfo().VAT().SetValue(c.vat);
    Written w(Write(*dev, root));
    const XmlNode totals = w.At(u"Award/BoQ/BoQInfo/Totals"_s);
    ASSERT_FALSE(totals.IsNull());
    for (const auto& [name, text] : c.expected) {
      SCOPED_TRACE(name.toStdString());
      EXPECT_EQ(GAEBChild(totals, name).IsNull(), text.isEmpty());
      if (!text.isEmpty()) {
        EXPECT_EQ(GAEBChildText(totals, name), text);
      }
    }
    // Sections carry totals without VAT.
    const XmlNode section = All(w.Root(), u"BoQCtgy").at(0);
    EXPECT_EQ(GAEBChildText(GAEBChild(section, u"Totals"), u"Total"), u"1000.00"_s);
    EXPECT_TRUE(GAEBChild(GAEBChild(section, u"Totals"), u"VAT").IsNull());
  }
  SetProgramFormatSettings(saved);
}

// A discount of three places was written with two (DiscountPcnt 3.13) while the totals took 3.125, and
// a VAT rate of three places was written with two while the gross took all three: read back, every
// total moved. The file carries the discount whole and the one rate, rounded, that its gross takes.
TEST_F(GAEBXMLWriteTest, DiscountsWholeAndTheGrossAtTheRateWritten) {
  int64_t bidder = 0;
  TBQItem* root = SmallBQ(bidder);
  TBQBiddData* position = position_->GetBiddData(bidder);
  position->FDiscount().SetAsFloat(3.125);  // 1000.00 less 3.125 % = 968.75
  position->Post();
  TBQBiddData* bq = root->GetBiddData(bidder);
  bq->FDiscount().SetAsFloat(2.5);  // 944.53125 -> 944.53
  bq->Post();
  auto dev = SmallWriter(bidder);
  dev->LVInfo().VAT().SetValue(16.125);
  Written w(Write(*dev, root));
  EXPECT_EQ(GAEBChildText(All(w.Root(), u"Item").at(0), u"DiscountPcnt"), u"3.125"_s);
  EXPECT_EQ(GAEBChildText(All(w.Root(), u"Item").at(0), u"IT"), u"968.75"_s);
  const XmlNode totals = w.At(u"Award/BoQ/BoQInfo/Totals"_s);
  EXPECT_EQ(GAEBChildText(totals, u"DiscountPcnt"), u"2.50"_s);
  EXPECT_EQ(GAEBChildText(totals, u"TotAfterDisc"), u"944.53"_s);
  EXPECT_EQ(GAEBChildText(totals, u"VAT"), u"16.13"_s);
  EXPECT_EQ(GAEBChildText(totals, u"TotalGross"), u"1096.88"_s);  // 944.53 + 152.352689 -> 152.35
}

// A surcharge (-5 % on section 01 of 1.000,00) is written as it is, with its total after it, and
// the file stays valid. An alternative group (section 02, not summed) of 850,00 with 3 % was written
// with "TotAfterDisc 0.00": it is 824,50, while the BQ's total leaves the group out.
TEST_F(GAEBXMLWriteTest, ASurchargeAndAnAlternativeGroupAreWrittenWithTheirTotalsAfterDiscount) {
  int64_t bidder = 0;
  TBQItem* root = SmallBQ(bidder);
  TBQItem* group = Child(root, ikStruct, u"02."_s);
  group->FBaseNo().SetAsInteger(1);
  group->FAlterNo().SetAsInteger(1);
  group->Post();
  TBQItem* stone = Child(group, ikPosition, u"02.0010."_s);
  stone->SetCapFull(u"Pflaster alternativ"_s);
  stone->FUPUnit().SetAsString(u"m2"_s);
  stone->CalcDataEstimate()->FQuantity().SetAsFloat(10);
  stone->Post();
  stone->GetBiddData(bidder)->Assign(stone->CalcDataEstimate());
  stone->GetBiddData(bidder)->FUP().SetAsCurrency(Amount("85"));
  stone->GetBiddData(bidder)->Post();
  for (const auto& [section, percent] : {std::pair{section_, -5.0}, std::pair{group, 3.0}}) {
    TBQBiddData* bid = section->GetBiddData(bidder);
    bid->FDiscount().SetAsFloat(percent);
    bid->Post();
  }
  auto dev = SmallWriter(bidder);
  testsupport::TempFolder folder;
  const QString file = folder.File(u"bid.X84"_s);
  Written w(WriteFile(*dev, root, file));
  EXPECT_EQ(dev->Errors().CriticalCount(), 0) << dev->Errors().Errors().toStdString();
  const std::vector<XmlNode> sections = All(w.Root(), u"BoQCtgy");
  ASSERT_EQ(sections.size(), 2);
  const XmlNode surcharge = GAEBChild(sections.at(0), u"Totals");
  EXPECT_EQ(GAEBChildText(surcharge, u"Total"), u"1000.00"_s);
  EXPECT_EQ(GAEBChildText(surcharge, u"DiscountPcnt"), u"-5.00"_s);
  EXPECT_EQ(GAEBChildText(surcharge, u"TotAfterDisc"), u"1050.00"_s);
  const XmlNode alternative = GAEBChild(sections.at(1), u"Totals");
  EXPECT_EQ(GAEBChildText(alternative, u"Total"), u"850.00"_s);
  EXPECT_EQ(GAEBChildText(alternative, u"TotAfterDisc"), u"824.50"_s);
  EXPECT_EQ(w.Text(u"Award/BoQ/BoQInfo/Totals/Total"_s), u"1050.00"_s);
  ExpectValid(file, u"GAEB_DA_XML_84_3.3_2021-05.xsd"_s);
}

// A gross the money range cannot hold was written as the net: TotalGross equal to the net while every
// view shows no gross. Its net, 800 trillion, is more than the schema's 13 digits carry, so that bid
// was not written for that alone. Such a bid is refused as every format refuses it now, naming the BQ
// whose gross is too large, before anything is written; the message names the gross, not the sum, which stands whole.
TEST_F(GAEBXMLWriteTest, AGrossBeyondTheMoneyRangeIsNotWrittenAsTheNet) {
  int64_t bidder = 0;
  TBQItem* root = SmallBQ(bidder);
  TBQBiddData* position = position_->GetBiddData(bidder);
  position->FUP().SetAsCurrency(Amount("800000000000000"));  // its gross at 19 % is beyond the range
  position->Post();
  auto dev = SmallWriter(bidder);
  dev->LVInfo().VAT().SetValue(19);
  EXPECT_ANY_THROW(Write(*dev, root));
  EXPECT_EQ(dev->Errors().CriticalCount(), 1);
  const QString errors = dev->Errors().Errors();
  EXPECT_TRUE(errors.contains(u"Das Brutto ist zu groß"_s)) << errors.toStdString();
  EXPECT_FALSE(errors.contains(u"TotalGross"_s));
}

// Components that each fit the money range but whose sum does not leave the position without a unit
// price: it was written with its components and no price, as if unpriced. Such a bid is refused before
// anything is written, naming the position.
TEST_F(GAEBXMLWriteTest, ComponentsWhoseSumLeavesTheMoneyRangeAreNotWritten) {
  int64_t bidder = 0;
  TBQItem* root = SmallBQ(bidder);
  root->BQData()->UPNames()->SetUPNames({u"Lohn"_s, u"Stoffe"_s});
  position_->SetIsUPSplitt(true);
  position_->Post();
  TBQBiddData* bid = position_->GetBiddData(bidder);
  bid->SetUPVal(ukUP1, Amount("600000000000000"));
  bid->SetUPVal(ukUP2, Amount("600000000000000"));
  bid->Post();
  auto dev = SmallWriter(bidder);
  testsupport::TempFolder folder;
  EXPECT_TRUE(WriteFile(*dev, root, folder.File(u"bid.X84"_s)).isEmpty());
  EXPECT_EQ(dev->Errors().CriticalCount(), 1) << dev->Errors().Errors().toStdString();
  EXPECT_TRUE(dev->Errors().Errors().contains(u"Der EP ist zu groß: Die Summe seiner Anteile übersteigt"_s))
      << dev->Errors().Errors().toStdString();
}

// A bid total of 100 billion or more was written with more digits than the schema's 13 (totalDigits):
// an invalid file, without a word. Such a save is refused with a critical message naming the value,
// and the file stays as it was; what the schema carries is written, and valid. The schema counts the
// digits of the value: 100000000000.00 has 12.
TEST_F(GAEBXMLWriteTest, AmountsBeyondTheSchemasDigitsRefuseTheSave) {
  struct Case {
    const char* up;     // of 1 m2: the unit price, the item total and every total
    const char* total;  // empty: refused
    const char* message;
  };
  const Case cases[] = {
      {"99999999999.99", "99999999999.99", nullptr},  // 13 digits
      {"100000000000", "100000000000.00", nullptr},   // 12 digits and zeros behind the point
      {"100000000000.01", nullptr, "Der Wert EP (100000000000.010) hat mehr Stellen"},
      {"2000000000000", "2000000000000.00", nullptr},  // 13 digits
      {"20000000000000", nullptr, "Der Wert GP (20000000000000.00) hat mehr Stellen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.up);
    int64_t bidder = 0;
    TBQItem* root = SmallBQ(bidder);
    TBQBiddData* position = position_->GetBiddData(bidder);
    position->FUP().SetAsCurrency(Amount(c.up));
    position->Post();
    testsupport::TempFolder folder;
    const QString file = folder.File(u"bid.X84"_s);
    {
      QFile old(file);
      ASSERT_TRUE(old.open(QIODevice::WriteOnly));
      old.write("old bid");
    }
    auto dev = SmallWriter(bidder);
    const QByteArray bytes = WriteFile(*dev, root, file);
    const QString errors = dev->Errors().Errors();
    if (c.total == nullptr) {
      EXPECT_EQ(bytes, QByteArray("old bid"));
      EXPECT_GE(dev->Errors().CriticalCount(), 1);
      EXPECT_TRUE(errors.contains(QString::fromUtf8(c.message))) << errors.toStdString();
      EXPECT_TRUE(errors.contains(u"(max. 13); die Datei wurde nicht geschrieben!"_s)) << errors.toStdString();
      continue;
    }
    EXPECT_EQ(dev->Errors().CriticalCount(), 0) << errors.toStdString();
    Written w(bytes);
    EXPECT_EQ(w.Text(u"Award/BoQ/BoQInfo/Totals/Total"_s), QString::fromLatin1(c.total));
    ExpectValid(file, u"GAEB_DA_XML_84_3.3_2021-05.xsd"_s);
  }
}

// --- Body ----------------------------------------------------------------------------------------------------------

TEST_F(GAEBXMLWriteTest, ComponentsSubDescriptionsAndRemovedSections) {
  int64_t bidder = 0;
  TBQItem* root = SmallBQ(bidder);
  root->BQData()->UPNames()->SetUPNames({u"Lohn"_s, u"Stoffe"_s, u"Geräte"_s});
  position_->SetIsUPSplitt(true);
  position_->Post();
  TBQBiddData* bid = position_->GetBiddData(bidder);
  bid->SetUPVal(ukUP1, Amount("600"));
  bid->SetUPVal(ukUP3, Amount("400"));
  bid->Post();
  for (int i = 0; i < 3; ++i) Child(position_, ikSubDescr, u"   "_s + QString::number(i + 1));
  TBQItem* removed = Child(root, ikStruct, u"02."_s);
  TBQItem* gone = Child(removed, ikPosition, u"02.0010."_s);
  gone->FUPUnit().SetAsString(u"m"_s);
  gone->CalcDataEstimate()->FQuantity().SetAsFloat(2);
  gone->Post();
  removed->SetIsRemoved(TBQItem::ckEstimate, true);
  removed->Post();

  auto dev = SmallWriter(bidder);
  Written w(Write(*dev, root));
  const XmlNode item = All(w.Root(), u"Item").at(0);
  QStringList names;
  for (XmlNode c = item.FirstChild(); c; c = c.NextSibling())
    if (c.Type() == XmlNodeType::kElement) names << c.Name();
  EXPECT_EQ(names.join(u' '), u"Qty UP UPComp1 UPComp3 IT SubDescr SubDescr SubDescr"_s);
  EXPECT_EQ(GAEBChildText(item, u"UPComp3"), u"400.000"_s);
  const std::vector<XmlNode> subs = All(item, u"SubDescr");
  ASSERT_EQ(subs.size(), 3u);
  EXPECT_EQ(GAEBChildText(subs[2], u"SubDNo"), u"3"_s);
  EXPECT_TRUE(GAEBChild(subs[2], u"Qty").IsNull());
  // Nothing of the removed section.
  EXPECT_EQ(All(w.Root(), u"BoQCtgy").size(), 1u);
  EXPECT_EQ(All(w.Root(), u"Item").size(), 1u);
}

TEST_F(GAEBXMLWriteTest, FilledRemarksAndPerformanceTextsAreWrittenAndEmptyOnesKeepTheirPlace) {
  int64_t bidder = 0;
  TBQItem* root = SmallBQ(bidder);
  auto dev = SmallWriter(bidder);
  // Items whose texts hold one gap of the bidder: "... 'x' ...".
  const auto gap_item = [&](TBQItem* parent, TItemKind kind, const QString& no, const QString& text) {
    TBQItem* item = Child(parent, kind, no);
    item->FText().SetAsAnsiString(dev->PlainToRTFA(text.toLatin1(), true));
    TStdTextParams params;
    params.AddVarNr(u"1"_s, true);
    item->WriteTextParams(&params);
    item->Post();
    return item;
  };
  const auto fill = [&](TBQItem* item, const QString& entry) {
    std::unique_ptr<TTextParams> params = item->CreateTextParams();
    ASSERT_NE(params, nullptr);
    ASSERT_EQ(params->EntryCount(), 1);
    params->SetEntry(0, entry);
    item->GetBiddData(bidder)->WriteParams(params.get());
    item->GetBiddData(bidder)->Post();
  };
  TBQItem* remark = gap_item(section_, ikRemark, QString(), u"Herkunft der Steine: 'x'"_s);
  TBQItem* silent = gap_item(section_, ikRemark, QString(), u"Lieferwerk: 'x'"_s);
  TBQItem* perform = Child(section_, ikPerformMain, u"1"_s);
  TBQItem* colour = gap_item(perform, ikPerformText, QString(), u"Farbe: 'x'"_s);
  gap_item(perform, ikPerformText, QString(), u"Format: 'x'"_s);
  fill(remark, u"Steinbruch Nord"_s);
  fill(colour, u"Anthrazit"_s);
  (void)silent;

  testsupport::TempFolder folder;
  const QString file = folder.File(u"bid.X84"_s);
  const QByteArray bytes = WriteFile(*dev, root, file);
  ASSERT_FALSE(bytes.isEmpty()) << dev->Errors().Errors().toStdString();
  Written w(bytes);
  // The filled remark only; the performance description with both texts, the empty one kept.
  const std::vector<XmlNode> remarks = All(w.Root(), u"Remark");
  ASSERT_EQ(remarks.size(), 1u) << bytes.toStdString();
  EXPECT_EQ(All(remarks[0], u"ComplBody").at(0).Text().trimmed(), u"Steinbruch Nord"_s);
  const std::vector<XmlNode> perf = All(w.Root(), u"PerfDescr");
  ASSERT_EQ(perf.size(), 1u);
  EXPECT_EQ(GAEBChildText(perf[0], u"PerfNo"), u"1"_s);
  const std::vector<XmlNode> descriptions = GAEBChildren(perf[0], u"Description");
  ASSERT_EQ(descriptions.size(), 2u);
  EXPECT_EQ(All(descriptions[0], u"ComplBody").at(0).Text().trimmed(), u"Anthrazit"_s);
  EXPECT_FALSE(GAEBChild(GAEBChild(descriptions[1], u"CompleteText"), u"DetailTxt").IsNull());
  ExpectValid(file, u"GAEB_DA_XML_84_3.3_2021-05.xsd"_s);
  if (HasFailure() || std::getenv("SHOW_BID")) std::cout << bytes.toStdString() << "\n";
}

// --- Notes and complements ------------------------------------------------------------------------------------

TEST_F(GAEBXMLWriteTest, BidNotesAsBidCommAndAsACommentThatReadsBack) {
  const QString notes[] = {u"abc"_s, u"a--b-"_s, u"---"_s};
  for (const QString& note : notes) {
    SCOPED_TRACE(note.toStdString());
    int64_t bidder = 0;
    TBQItem* root = SmallBQ(bidder);
    position_->GetBiddData(bidder)->FNotice().SetAsString(note);
    position_->GetBiddData(bidder)->Post();
    auto dev = SmallWriter(bidder);
    const QByteArray bytes = Write(*dev, root);
    Written w(bytes);
    const XmlNode item = All(w.Root(), u"Item").at(0);
    EXPECT_EQ(GAEBChild(item, u"BidComm").Text().trimmed(), note);
    const XmlNode description = GAEBChild(item, u"Description");
    ASSERT_FALSE(description.IsNull());
    EXPECT_FALSE(GAEBChild(GAEBChild(description, u"CompleteText"), u"DetailTxt").IsNull());
    const XmlNode comment = description.LastChild();
    ASSERT_EQ(comment.Type(), XmlNodeType::kComment) << bytes.toStdString();
    EXPECT_FALSE(comment.Text().contains(u"--"_s));
    XmlDocument fragment;
    ASSERT_TRUE(fragment.LoadFromText(comment.Text().trimmed()).ok) << comment.Text().toStdString();
    EXPECT_EQ(GAEBChild(fragment.DocumentElement(), u"Notiz").Text(), note);
    EXPECT_EQ(fragment.DocumentElement().Name(), u"_VELDMAR"_s);
  }

  // A note of blanks writes neither.
  int64_t bidder = 0;
  TBQItem* root = SmallBQ(bidder);
  position_->GetBiddData(bidder)->FNotice().SetAsString(u"   "_s);
  auto dev = SmallWriter(bidder);
  Written w(Write(*dev, root));
  const XmlNode item = All(w.Root(), u"Item").at(0);
  EXPECT_TRUE(GAEBChild(item, u"BidComm").IsNull());
  EXPECT_TRUE(GAEBChild(item, u"Description").IsNull());
}

TEST_F(GAEBXMLWriteTest, ComplementNumbersAndNumericBodies) {
  int64_t bidder = 0;
  SmallBQ(bidder);
  auto dev = SmallWriter(bidder);
  const auto part = [](int no, TComplementType type, const QString& body) {
    TTextPart p;
    p.Complement = true;
    p.Bidder = true;
    p.KNr = no;
    p.DataType = type;
    p.Body = body;
    return p;
  };
  struct Case {
    const char* name;
    bool dbd;
    TTextParts parts;
    QStringList labels;
    QString dec;  // Value of ComplBodyDec of the last part, "" none
    QString integer;
  };
  const Case cases[] = {
      {"building data", true, {part(5, ctString, u"x"_s), part(9, ctString, u"y"_s)}, {u"1"_s, u"2"_s}, {}, {}},
      {"text additions", false, {part(5, ctString, u"x"_s), part(9, ctString, u"y"_s)}, {u"5"_s, u"9"_s}, {}, {}},
      {"float in German notation with grouping", false, {part(3, ctFloat, u"1.250,5"_s)}, {u"3"_s}, {}, {}},
      {"float", false, {part(3, ctFloat, u"1250,5 m"_s)}, {u"3"_s}, u"1250.5"_s, {}},
      {"integer", false, {part(4, ctInteger, u"12 Stk"_s)}, {u"4"_s}, {}, u"12"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XmlDocument doc;
    XmlNode target = doc.Node().AppendNewChild(XmlNodeType::kElement, "DetailTxt");
    dev->SetDPKind(gkD84);
    dev->WriteTextParts(*position_, c.parts, target, false, c.dbd);
    const std::vector<XmlNode> complements = All(target, u"TextComplement");
    QStringList labels;
    for (XmlNode tc : complements) labels << tc.Attribute("MarkLbl");
    EXPECT_EQ(labels, c.labels);
    const XmlNode last = complements.back();
    EXPECT_EQ(GAEBChild(last, u"ComplBodyDec").Attribute("Value"), c.dec);
    EXPECT_EQ(GAEBChild(last, u"ComplBodyInt").Attribute("Value"), c.integer);
    EXPECT_EQ(GAEBChild(last, u"ComplBody").Text(), c.parts.back().Body);  // the body is kept
  }
}

// A tender whose body holds a remark before its categories and which closes with a text after the BQ
// gave bids in which the categories stood in an Itemlist, which the schema allows for items only
// ("element BoQCtgy: This element is not expected"): the closing text, a child of the BQ written
// outside its body, asked for the list. The body keeps the shape the schema allows, remarks and
// categories side by side; the tender written again keeps its remarks there too.
TEST_F(GAEBXMLWriteTest, RemarksBeforeCategoriesStaySideBySide) {
  TBQItem* root = ReadTender(testsupport::ReadTestData(u"gaebxml/remark-before-categories-3.3.X83"_s));
  ASSERT_NE(root, nullptr);
  const int64_t bidder = NewBidder(root);
  TBQItem* priced = nullptr;
  root->Enum(
      [&](TBQItem* item) {
        if (priced == nullptr && item->Kind() == ikPosition) priced = item;
      },
      true);
  ASSERT_NE(priced, nullptr);
  priced->GetBiddData(bidder)->FUP().SetAsCurrency(Amount("12.5"));
  priced->GetBiddData(bidder)->Post();
  for (const TGAEBKind phase : {gkD84, gkD83}) {
    SCOPED_TRACE(phase == gkD84 ? "bid" : "tender");
    auto dev = BidWriter(bidder);
    if (phase == gkD83) {
      dev->SetDPKind(gkD83);
      dev->SetDevCalcKind(TProjectDevice::dckItem);
      dev->WriteLongText = true;
      dev->WritePrices = false;
    }
    testsupport::TempFolder folder;
    const QString file = folder.File(phase == gkD84 ? u"bid.X84"_s : u"tender.X83"_s);
    const QByteArray bytes = WriteFile(*dev, root, file);
    ASSERT_FALSE(bytes.isEmpty()) << dev->Errors().Errors().toStdString();
    Written w(bytes);
    const XmlNode body = w.At(u"Award/BoQ/BoQBody"_s);
    EXPECT_TRUE(GAEBChild(body, u"Itemlist").IsNull());
    EXPECT_EQ(GAEBChildren(body, u"BoQCtgy").size(), 3u);
    EXPECT_EQ(GAEBChildren(body, u"Remark").size(), phase == gkD84 ? 0u : 1u);
    ExpectValid(file, phase == gkD84 ? u"GAEB_DA_XML_84_3.3_2021-05.xsd"_s : u"GAEB_DA_XML_83_3.3_2021-05.xsd"_s);
    if (HasFailure()) std::cout << bytes.toStdString() << "\n";
  }
}

// --- Failures -----------------------------------------------------------------------------------------------------

TEST_F(GAEBXMLWriteTest, ListedMarkupWhoseTargetWasDeletedWritesNothing) {
  int64_t bidder = 0;
  TBQItem* root = SmallBQ(bidder);
  TBQItem* markup = Child(section_, ikMarkup, u"01.0020."_s);
  markup->SetMarkupKind(TBQItem::mkMarkupListed);
  markup->Post();
  markup->CalcDataEstimate()->QuantityLines()->AddMarkupLine(u"987654"_s, u"1"_s, TDouble());
  markup->Post();
  testsupport::TempFolder folder;
  const QString file = folder.File(u"tender.X83"_s);
  {
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old tender");
  }
  auto dev = SmallWriter(bidder);
  dev->SetDPKind(gkD83);
  dev->SetDevCalcKind(TProjectDevice::dckItem);
  dev->SetFileName(file);
  dev->WriteBQ(*root);
  EXPECT_EQ(dev->Errors().CriticalCount(), 1);
  EXPECT_TRUE(dev->Errors().Errors().contains(u"987654"_s)) << dev->Errors().Errors().toStdString();
  QFile in(file);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  EXPECT_EQ(in.readAll(), QByteArray("old tender"));
}

TEST_F(GAEBXMLWriteTest, TestWriteReportsWithoutAFileAndCutValuesAreReported) {
  int64_t bidder = 0;
  TBQItem* root = SmallBQ(bidder);
  testsupport::TempFolder folder;
  const QString file = folder.File(u"bid.X84"_s);
  auto dev = BidWriter(bidder);  // the project has no number: a non-critical error
  dev->AN().SetName1(QString(45, u'N'));
  dev->WriteTest = true;
  dev->SetFileName(file);
  TItemErrors* reported = nullptr;
  dev->SetOnVerifyError([&](TProjectDevice&, TItemErrors& errors) { reported = &errors; });
  dev->WriteBQ(*root);
  EXPECT_FALSE(QFileInfo::exists(file));
  ASSERT_NE(reported, nullptr);
  ASSERT_EQ(dev->Errors().CriticalCount(), 0);
  ASSERT_EQ(dev->Errors().FullCount(), 3) << dev->Errors().Errors().toStdString();
  EXPECT_EQ(dev->Errors().GetItem(0).Error(), u"Die Datei wurde geschrieben"_s);
  EXPECT_TRUE(dev->Errors().Errors().contains(u"Das Projekt hat keine Nummer!"_s));
  EXPECT_TRUE(dev->Errors().Errors().contains(u"max. 40: Name1"_s)) << dev->Errors().Errors().toStdString();

  // Written for real, the cut name stands in the file.
  dev->WriteTest = false;
  Written w(Write(*dev, root));
  EXPECT_EQ(w.Text(u"Award/CTR/Address/Name1"_s), QString(40, u'N'));
}

// A value cut on writing was quoted whole in its message: a name of 100,000 characters gave a
// message of 100,000 characters. The message quotes a line's worth.
TEST_F(GAEBXMLWriteTest, ACutValueIsQuotedALinesWorth) {
  int64_t bidder = 0;
  TBQItem* root = SmallBQ(bidder);
  auto dev = BidWriter(bidder);
  dev->AN().SetName1(QString(100000, u'N'));
  dev->WriteTest = true;
  dev->WriteBQ(*root);
  const QString errors = dev->Errors().Errors();
  const qsizetype at = errors.indexOf(u"max. 40: Name1"_s);
  ASSERT_GE(at, 0) << errors.left(300).toStdString();
  const qsizetype line = errors.lastIndexOf(u'\n', at) + 1;
  EXPECT_LT(at - line, 200) << errors.mid(line, 300).toStdString();
}

TEST_F(GAEBXMLWriteTest, FailedSaveRaisesAndKeepsTheOldFile) {
  int64_t bidder = 0;
  TBQItem* root = SmallBQ(bidder);
  testsupport::TempFolder folder;
  const QString file = folder.File(u"bid.X84"_s);
  {
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old bid");
  }
  QFile::setPermissions(folder.Path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  QFile probe(folder.File(u"probe"_s));
  auto dev = SmallWriter(bidder);
  if (probe.open(QIODevice::WriteOnly)) {
    // This user writes into read-only folders: a target in a folder that does not exist fails as well.
    probe.close();
    probe.remove();
    dev->SetFileName(folder.File(u"missing/bid.X84"_s));
  } else {
    dev->SetFileName(file);
  }
  EXPECT_THROW(dev->WriteBQ(*root), Exception);
  QFile::setPermissions(folder.Path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QFile in(file);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  EXPECT_EQ(in.readAll(), QByteArray("old bid"));
  EXPECT_EQ(QDir(folder.Path()).entryList(QDir::Files), QStringList{u"bid.X84"_s});
}

TEST(GAEBXMLStreamProbe, AcceptsXMLDeclarationsOnly) {
  struct Case {
    const char* name;
    QByteArray bytes;
    bool expected;
  };
  QByteArray utf16("\xFF\xFE", 2);
  for (char ch : QByteArray("<?xml version")) utf16 += QByteArray(1, ch) + QByteArray(1, '\0');
  const Case cases[] = {
      {"8-bit", "<?xml version=\"1.0\"?><GAEB/>", true},
      {"UTF-16 with its mark", utf16, true},
      {"blanks first", "  <?xml version=\"1.0\"?>", false},
      {"no XML", "GAEB 90 line", false},
      {"empty", QByteArray(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryStream stream(c.bytes);
    EXPECT_EQ(TGAEBXMLDevice::ClassType().SupportsStream(stream), c.expected);
    EXPECT_EQ(stream.Position(), 0);
  }
}

}  // namespace
