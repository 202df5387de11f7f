// STLB-Bau building-data texts in DA XML: the "STLBBau" block read into the item's parameter set,
// the bidder's complements written into a bid that the schema accepts and that reads back, the
// same tender through GAEB 2000; beside them the other reading details of the device (picture
// references, header outline, change orders, the item check).
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "foundation/DateTime.h"
#include "foundation/Stream.h"
#include "foundation/Utils.Crypt.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB._2000.h"
#include "gaeb/internal/ContentFiles.h"
#include "gaeb/internal/XmlReadExtras.h"
#include "gaeb/internal/XmlSTLBBau.h"
#include "gaeb/tests/GaebXmlTestDoc.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/tests/BQFixture.h"
#include "testsupport/TestSupport.h"
#include "text/RTFContainer.h"
#include "text/RUZU.Lib.TextParams.DBD.h"
#include "text/RUZU.Lib.TextParams.Std.h"

using namespace Qt::StringLiterals;

namespace gaeb_xml_stlb_test {

// A fixed clock of 1 December 2026, 09:30. SetUp hands it to SetNowHook, so code that takes the
// time through that hook sees the same moment on each run.
TDateTime PinnedNow() { return EncodeDate(2026, 12, 1) + EncodeTime(9, 30, 0, 0); }

// Each call returns a byte array of its own, so a test can edit the XML, as
// AdditionNumberedTwiceGivesOneEntry does, without changing the file on disk.
QByteArray Fixture() { return testsupport::ReadTestData(u"gaebxml/stlb-tender-3.3.X83"_s); }

// Trimming drops blanks and line ends around the converted text, so a comparison with a literal
// such as "24 cm" depends on the words alone.
QString Plain(const QString& rtf) { return TRTFContainer::RTFToText(rtf, true).trimmed(); }

// The building-data set of an item with the values of its complements taken from its text, or
// nullptr.
std::unique_ptr<TDBDParams> DBDOf(TBQItem* item) {
  // The item decides which kind of set it creates, and the cast below tells whether it is a
  // building-data set. For another kind the result is nullptr, so callers check it before use.
  std::unique_ptr<TTextParams> params = item->CreateTextParams();
  if (dynamic_cast<TDBDParams*>(params.get()) == nullptr) return nullptr;
  // The fresh set gets the values of its complements here, from the item's text; the tests read
  // entries after this step.
  params->ExtractEntries(item->FText().AsAnsiString(), false);
  // Ownership moves from the base-class pointer to one of the derived type. The static cast is
  // valid because the dynamic cast above has succeeded on the same object.
  return std::unique_ptr<TDBDParams>(static_cast<TDBDParams*>(params.release()));
}

// The index of the identifier of that property; -1 when none.
int IdOf(const TDBDParams& params, int prop_id) { return params.FindID(prop_id); }

// The extension of the fixture's lintel as the set holds it.
void ExpectLintelExtension(const TDBDParams& p) {
  // Two tests share these expectations: one reads the block straight from the XML, the other goes
  // through the item, so both ways are held to the same values.
  EXPECT_TRUE(p.IsComplete());
  // Guards the index 0 below. A failed ASSERT leaves just this helper, not the calling test, which
  // goes on with its next statement.
  ASSERT_EQ(p.ExtInfos().size(), 1u);
  const TDBDExtInfo& info = p.ExtInfos()[0];
  EXPECT_TRUE(info.IsValid);
  EXPECT_TRUE(info.IsComlete);
  EXPECT_EQ(info.WCtgCaption, u"Mauerarbeiten"_s);
  EXPECT_EQ(info.GroupCaption, u"Stürze"_s);
  EXPECT_EQ(info.QuantityLine, u"15*1"_s);
  ASSERT_EQ(info.ExtraInfos.size(), 1u);
  EXPECT_EQ(info.ExtraInfos[0].Caption, u"Merkblatt"_s);
  EXPECT_EQ(info.ExtraInfos[0].sType, u"Doc"_s);
  EXPECT_EQ(info.ExtraInfos[0].Link, u"merkblatt.pdf"_s);
  ASSERT_EQ(info.Errors.size(), 1u);
  EXPECT_EQ(info.Errors[0].sType, u"Hinweis"_s);
  EXPECT_EQ(info.Errors[0].sMessage, u"Auflagerlänge prüfen"_s);
}

using gaeb_xml_test_doc::All;
using gaeb_xml_test_doc::ExpectValid;

// The helpers build on each other: ReadTender fills reader_, NewBidder and EnterBid work on the BQ
// it returned, and Writer and BidWriter copy their header from reader_. ReadTender must therefore
// run before either writer is made, or reader_ is still null.
class GAEBXMLSTLBTest : public BQTest {
 protected:
  // The clock is pinned after the base fixture is up and released before it goes down, so the two
  // methods mirror each other.
  void SetUp() override {
    BQTest::SetUp();
    SetNowHook(PinnedNow);
  }
  void TearDown() override {
    // An empty hook takes the place of PinnedNow, so the pinned time does not carry over into
    // tests that run later in the same process.
    SetNowHook({});
    BQTest::TearDown();
  }

  // Each call replaces reader_ and overwrites lv.X83, so a writer made afterwards takes its header
  // from the latest reading. The check for null is an EXPECT because ASSERT needs a function
  // without a return value; callers test the pointer themselves.
  TBQItem* ReadTender(const QByteArray& bytes = Fixture()) {
    reader_ = std::make_unique<TGAEBXMLDevice>(&Project());
    reader_->SetFileName(folder_.Write(u"lv.X83"_s, bytes));
    TBQItem* root = reader_->ReadBQ();
    EXPECT_NE(root, nullptr) << reader_->Errors().Errors().toStdString();
    return root;
  }

  // Returns the id, not the object: EnterBid uses it to get the bid record of an item, and
  // BidWriter to choose whose bid is written.
  int64_t NewBidder(TBQItem* root) {
    TBQBidder* bidder = root->BQData()->Bidders()->Add();
    bidder->Post();
    return bidder->FID().AsLargeInt();
  }

  // The bidder fills in the maker of the stones, the bearing length and the concrete's grade.
  void EnterBid(TBQItem* root, int64_t bidder) {
    for (const QString& no : {u"01.0010."_s, u"01.0020."_s}) {
      TBQItem* item = FindNo(root, no);
      ASSERT_NE(item, nullptr);
      TBQBiddData* bid = item->GetBiddData(bidder);
      // The set starts from the tender's text, so the owner's entries keep the tender's values and
      // the loop below replaces just those marked as the bidder's.
      std::unique_ptr<TDBDParams> params = DBDOf(item);
      ASSERT_NE(params, nullptr);
      for (int i = 0; i < params->EntryCount(); ++i)
        if (params->GetIsBidderEntry(i)) params->SetEntry(i, Entered(no, params->GetIDs(i).PropID));
      // The filled set and the unit price of 10 go into the same bid record; Post comes after both
      // changes.
      bid->WriteParams(params.get());
      bid->FUP().SetAsCurrency(Currency::FromExtended(10));
      bid->Post();
    }
  }
  // Gives the value for a complement by item and property. The wall has one bidder complement, so
  // its property is not looked at; for the lintel -1 gives "12,5" and -2 gives "C25/30". The
  // read-back test calls this again for its expected values, so input and expectation cannot drift
  // apart.
  static QString Entered(const QString& no, int prop_id) {
    if (no == u"01.0010."_s) return u"Kalksandstein KS 20"_s;
    return prop_id == -1 ? u"12,5"_s : u"C25/30"_s;
  }

  // A writer of that phase in 3.3 with the tender's header.
  std::unique_ptr<TGAEBXMLDevice> Writer(TGAEBKind phase) {
    auto dev = std::make_unique<TGAEBXMLDevice>(&Project());
    // Assign comes first, so the phase, version and switches set below take precedence over
    // whatever it copies from the reader.
    dev->Assign(reader_.get());
    dev->SetDPKind(phase);
    dev->SetVersionStr(u"3.3 2021-05"_s);
    dev->WritePrices = phase == gkD84;  // a tender carries no prices
    // The long text is switched on for a tender and off for a bid, the reverse of the prices
    // above.
    dev->WriteLongText = phase != gkD84;
    dev->CheckOZNoPartsHierachy = false;
    dev->LVInfo().FileDate().Clear();
    return dev;
  }
  // Builds on Writer and adds the two settings that belong together: the calculation kind says
  // that a bidder's figures are wanted, the id says whose.
  std::unique_ptr<TGAEBXMLDevice> BidWriter(int64_t bidder) {
    auto dev = Writer(gkD84);
    dev->SetDevCalcKind(TProjectDevice::dckBidder);
    dev->SetBidderID(TInt64(false, bidder));
    return dev;
  }
  // Writes the BQ into `file`; the bytes of the file, empty when none was written.
  static QByteArray WriteFile(TGAEBXMLDevice& dev, TBQItem* root, const QString& file) {
    dev.SetFileName(file);
    // The outcome of writing is not examined here. Callers assert that the returned bytes are not
    // empty and print the device's errors when they are.
    dev.WriteBQ(*root);
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
  }

  // Kept as a member because Writer copies the header from it long after ReadTender has returned.
  std::unique_ptr<TGAEBXMLDevice> reader_;
  // Holds the tender and the files written from it. GoogleTest creates a new fixture object for
  // each TEST_F, so tests do not share these files.
  testsupport::TempFolder folder_;
};

// --- Reading the tender ------------------------------------------------------------------------------------------

TEST_F(GAEBXMLSTLBTest, TenderOpensWithItsBuildingDataSet) {
  TBQItem* root = ReadTender();
  ASSERT_NE(root, nullptr);
  TBQItem* wall = FindNo(root, u"01.0010."_s);
  TBQItem* lintel = FindNo(root, u"01.0020."_s);
  ASSERT_TRUE(wall && lintel);

  std::unique_ptr<TDBDParams> p = DBDOf(wall);
  ASSERT_NE(p, nullptr) << "the text opened as " << wall->FLibType().AsString().toStdString();
  EXPECT_EQ(p->Katalog(), u"STLB-Bau"_s);
  // Year and month are two numbers here but one field in the block:
  // TenderWrittenAgainCarriesTheBlockAndValidates expects them back as "2023-04".
  EXPECT_EQ(p->Year(), 2023);
  EXPECT_EQ(p->Month(), 4);
  EXPECT_EQ(p->LBNr(), u"012"_s);
  EXPECT_EQ(p->TLG(), 310);
  // The count of four includes the complements, so an index found by IdOf serves GetIDs, GetEntry
  // and GetIsBidderEntry alike.
  ASSERT_EQ(p->IDCount(), 4);
  EXPECT_EQ(p->GetIDs(0).PropID, 100);
  EXPECT_EQ(p->GetIDs(0).PropIdx, 1);
  EXPECT_EQ(p->GetIDs(0).PropValue, 5);
  EXPECT_TRUE(p->GetIDs(1).OutlTextPart);
  // The complements are the identifiers -1 (the owner's) and -2 (the bidder's), with their values.
  const int owner = IdOf(*p, -1);
  const int bidder = IdOf(*p, -2);
  ASSERT_TRUE(owner >= 0 && bidder >= 0);
  EXPECT_FALSE(p->GetIsBidderEntry(owner));
  EXPECT_TRUE(p->GetIsBidderEntry(bidder));
  EXPECT_EQ(p->GetIsBidderEntry(0), false);
  // The owner's complement arrives filled in, while the bidder's still holds the placeholder "..."
  // that EnterBid replaces in the bid tests.
  EXPECT_EQ(Plain(p->GetEntry(owner)), u"24 cm"_s);
  EXPECT_EQ(Plain(p->GetEntry(bidder)), u"..."_s);
  EXPECT_FALSE(p->IsBaupreis());
  // The text reads as text, its complements without apostrophes.
  const QString text = Plain(QString::fromLatin1(wall->FText().AsAnsiString()));
  EXPECT_TRUE(text.contains(u"Wanddicke: 24 cm"_s)) << text.toStdString();
  EXPECT_FALSE(text.contains(u'\'')) << text.toStdString();

  std::unique_ptr<TDBDParams> q = DBDOf(lintel);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->TLG(), 520);
  const int length = IdOf(*q, -1);
  ASSERT_GE(length, 0);
  // In the wall -1 was the owner's complement, here it is the bidder's. The number of the property
  // therefore does not tell who fills it in; GetIsBidderEntry does.
  EXPECT_TRUE(q->GetIsBidderEntry(length));
  // The bearing length is numeric, which shows again in the bid: this complement gets a decimal
  // body beside its text.
  EXPECT_EQ(q->GetIDs(length).DataType, ctFloat);
  // The building price of the extension.
  ASSERT_TRUE(q->IsBaupreis());
  EXPECT_DOUBLE_EQ(q->BPprice(), 42.8);
  EXPECT_DOUBLE_EQ(q->BPfactor(), 1.15);
  EXPECT_EQ(q->BPRepId(), 7);
  EXPECT_EQ(q->BPRepIdx(), -1);
  EXPECT_EQ(q->BPcurrency(), u"EUR"_s);
  EXPECT_EQ(q->RegionCap(), u"Bayern"_s);
}

TEST_F(GAEBXMLSTLBTest, ExtensionInfosAndIdentifierExtensionsOfTheBlock) {
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadFromBytes(Fixture()).ok);
  // The fixture has one description per item in document order, so index 1 is the lintel, whose
  // block carries the extension.
  std::vector<XmlNode> descriptions = All(doc.DocumentElement(), u"Description");
  ASSERT_EQ(descriptions.size(), 2u);
  // The reader takes the description node, not the block itself, and needs neither a project nor
  // an item.
  std::unique_ptr<TDBDParams> p = gaeb::internal::ReadSTLBBau(descriptions[1]);
  ASSERT_NE(p, nullptr);
  ExpectLintelExtension(*p);

  // An identifier extension, an extension saying "not complete", values out of range and no
  // catalogue at all.
  XmlDocument other;
  // Each odd value has its expectation below: "bad" as date gives year 0, "x" as group gives 0,
  // 99999 is held at 32767, 2.9 is cut to 2 and not rounded to 3. The identifier extension is
  // found in spite of its namespace prefix, and "yes" in lower case counts as true.
  ASSERT_TRUE(other
                  .LoadFromBytes("<Description><STLBBau><STLBBauCtlg><CtlgName>K</CtlgName><VersDate>bad</VersDate>"
                                 "<Group>x</Group></STLBBauCtlg>"
                                 "<STLBBauID><ArtChrIdent>99999</ArtChrIdent><ArtChIdx>2.9</ArtChIdx>"
                                 "<stlbbau:STLBBauIDExtension xmlns:stlbbau=\"urn:x\" PropertyCaption=\"Dicke\" "
                                 "PropertyValueCaption=\"24 cm\" IsRequired=\"yes\"/></STLBBauID>"
                                 "<STLBBauExtension IsComplete=\"No\"><DBDPrice BasisPrice=\"abc\"/></STLBBauExtension>"
                                 "</STLBBau></Description>")
                  .ok);
  std::unique_ptr<TDBDParams> k = gaeb::internal::ReadSTLBBau(other.DocumentElement());
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->Year(), 0);
  EXPECT_EQ(k->TLG(), 0);
  EXPECT_FALSE(k->IsComplete());
  EXPECT_FALSE(k->IsBaupreis());  // a price that is no number is none
  ASSERT_EQ(k->IDCount(), 1);
  EXPECT_EQ(k->GetIDs(0).PropID, 32767);  // held within the field
  EXPECT_EQ(k->GetIDs(0).PropIdx, 2);
  ASSERT_EQ(k->GetIDs(0).Ext.size(), 1u);
  EXPECT_EQ(k->GetIDs(0).Ext[0].PropertyValueCaption, u"24 cm"_s);
  EXPECT_TRUE(k->GetIDs(0).Ext[0].IsRequired);

  XmlDocument none;
  ASSERT_TRUE(none.LoadFromBytes("<Description><STLBBau><STLBBauID/></STLBBau></Description>").ok);
  // The block exists and even has an identifier, but without its catalogue element it gives no
  // set.
  EXPECT_EQ(gaeb::internal::ReadSTLBBau(none.DocumentElement()), nullptr);
}

// The extension infos read with the block stay with the item: the set made from the item has them.
TEST_F(GAEBXMLSTLBTest, ExtensionInfosStayWithTheItem) {
  TBQItem* root = ReadTender();
  ASSERT_NE(root, nullptr);
  std::unique_ptr<TDBDParams> wall = DBDOf(FindNo(root, u"01.0010."_s));
  ASSERT_NE(wall, nullptr);
  EXPECT_TRUE(wall->ExtInfos().empty());  // its block has no extension
  // Without extension infos the set's options do not contain "EX" either.
  EXPECT_FALSE(wall->PosOpts().contains(u"EX"_s));

  TBQItem* lintel = FindNo(root, u"01.0020."_s);
  std::unique_ptr<TDBDParams> p = DBDOf(lintel);
  ASSERT_NE(p, nullptr);
  ExpectLintelExtension(*p);

  // Entering the bidder's values into the text rewrites the item's options and keeps the infos.
  const int length = p->FindID(-1);
  ASSERT_GE(length, 0);
  // This changes the set in memory. The item takes the value over with WriteTextParamsVals, and
  // the set named "after" is built anew from the item, so the checks on it show what the item
  // itself holds.
  p->SetEntry(length, u"12,5"_s);
  ASSERT_TRUE(lintel->WriteTextParamsVals(p.get(), true));
  std::unique_ptr<TDBDParams> after = DBDOf(lintel);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(Plain(after->GetEntry(length)), u"12,5"_s);
  ASSERT_EQ(after->ExtInfos().size(), 1u);
  EXPECT_EQ(after->ExtInfos()[0].Errors.size(), 1u);
  EXPECT_EQ(after->ExtInfos()[0].QuantityLine, u"15*1"_s);
}

// Complements without property (older files) go by their label number; a number without identifier
// makes them go by the identifiers' text places instead.
TEST_F(GAEBXMLSTLBTest, ComplementsWithoutPropertyGoByLabelOrPlace) {
  // Both passes expect the same result and differ only in the numbers of the parts, so the two
  // ways of matching are held to one outcome.
  for (const bool by_label : {true, false}) {
    SCOPED_TRACE(by_label);
    TDBDParams p;
    TDBDIdentifier a;
    a.PropID = -1;
    TDBDIdentifier b;
    b.PropID = -2;
    b.SetIsBidder(true);
    p.AddId(a);
    p.AddId(b);
    std::vector<TKNrPart> parts(2);
    for (int i = 0; i < 2; ++i) {
      // By label the parts are numbered 1 and 2, matching the two identifiers. In the other pass
      // they are 7 and 8, which no identifier answers to, so the order of the places in the text
      // has to decide.
      parts[i].KNr = by_label ? i + 1 : i + 7;
      parts[i].Bidder = i == 1;
      // The GUID is given without braces, and the set is expected to hand it back with them.
      parts[i].GUID = i == 1 ? u"0A1B2C3D-0000-0000-0000-000000000001"_s : QString();
      parts[i].Pos.ID = parts[i].KNr;
      parts[i].Pos.Bidder = parts[i].Bidder;
      parts[i].Pos.Complement = true;
      parts[i].Pos.LineBeginSpeech = parts[i].Pos.LineBeginCompl = parts[i].Pos.LineEndCompl =
          parts[i].Pos.LineEndPost = 2 + i;
      parts[i].Pos.ColBeginCompl = 5;
    }
    gaeb::internal::PlaceDBDComplements(p, parts, true, false);
    EXPECT_EQ(p.IDTextInfo(0).LineBeginSpeech, 2);
    EXPECT_EQ(p.IDTextInfo(1).LineBeginSpeech, 3);
    EXPECT_TRUE(p.GetIsBidderEntry(1));
    EXPECT_EQ(p.GetGUIDs(1), u"{0A1B2C3D-0000-0000-0000-000000000001}"_s);
  }
}

// --- The bid ----------------------------------------------------------------------------------------------------

TEST_F(GAEBXMLSTLBTest, BidCarriesTheBidderComplementsValidatesAndReadsBack) {
  TBQItem* root = ReadTender();
  ASSERT_NE(root, nullptr);
  const int64_t bidder = NewBidder(root);
  EnterBid(root, bidder);
  auto dev = BidWriter(bidder);
  const QString file = folder_.File(u"bid.X84"_s);
  const QByteArray bytes = WriteFile(*dev, root, file);
  ASSERT_FALSE(bytes.isEmpty()) << dev->Errors().Errors().toStdString();
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadFromBytes(bytes).ok);
  // Setting the environment variable SHOW_BID prints the written XML, which helps when a check
  // below fails.
  if (std::getenv("SHOW_BID")) std::cout << bytes.toStdString() << "\n";

  // Only the bidder's complements, numbered in the text from 1, with their property and typed body.
  const std::vector<XmlNode> items = All(doc.DocumentElement(), u"Item");
  ASSERT_EQ(items.size(), 2u);
  const std::vector<XmlNode> wall = All(items[0], u"TextComplement");
  ASSERT_EQ(wall.size(), 1u);
  // In the tender this complement has label 2, after the owner's 1. The bid leaves the owner's out
  // and counts anew, so the label becomes 1 while ArtChrIdent stays -2 and still names the
  // property.
  EXPECT_EQ(wall[0].Attribute("MarkLbl"), u"1"_s);
  EXPECT_EQ(wall[0].Attribute("Kind"), u"Bidder"_s);
  EXPECT_EQ(wall[0].Attribute("ArtChrIdent"), u"-2"_s);
  EXPECT_EQ(GAEBChild(wall[0], u"ComplBody").Text().trimmed(), u"Kalksandstein KS 20"_s);
  const std::vector<XmlNode> lintel = All(items[1], u"TextComplement");
  ASSERT_EQ(lintel.size(), 2u);
  EXPECT_EQ(lintel[0].Attribute("MarkLbl"), u"1"_s);
  EXPECT_EQ(lintel[0].Attribute("ArtChrIdent"), u"-1"_s);
  // The typed value is written with a decimal point, "12.5", while the text body beside it keeps
  // the comma as entered.
  EXPECT_EQ(GAEBChild(lintel[0], u"ComplBodyDec").Attribute("Value"), u"12.5"_s);
  EXPECT_EQ(GAEBChild(lintel[0], u"ComplBody").Text().trimmed(), u"12,5"_s);
  EXPECT_EQ(lintel[1].Attribute("MarkLbl"), u"2"_s);
  EXPECT_EQ(lintel[1].Attribute("ArtChrIdent"), u"-2"_s);
  // The concrete's grade "C25/30" is text, so it has no decimal body.
  EXPECT_TRUE(GAEBChild(lintel[1], u"ComplBodyDec").IsNull());
  EXPECT_EQ(GAEBChild(lintel[1], u"ComplBody").Text().trimmed(), u"C25/30"_s);
  EXPECT_TRUE(All(doc.DocumentElement(), u"STLBBau").empty());  // the bid's schema has no place for it
  ExpectValid(file, u"GAEB_DA_XML_84_3.3_2021-05.xsd"_s);

  // The tender opened anew takes the bid back with every entry.
  TBQItem* fresh = ReadTender();
  ASSERT_NE(fresh, nullptr);
  // This device gets the calculation kind and the phase but no bidder id. The id checked below is
  // therefore the one it holds as a result of the reading.
  TGAEBXMLDevice back(&Project());
  back.SetDevCalcKind(TProjectDevice::dckBidder);
  back.SetDPKind(gkD84);
  back.SetFileName(file);
  // Given an existing BQ, the device reads the bid into that tender instead of returning a new BQ.
  back.ReadBQ(*fresh);
  EXPECT_EQ(back.ReadErrors().Count(), 0);
  ASSERT_FALSE(back.BidderID().IsNull());
  const int64_t id = back.BidderID().Value();
  for (const QString& no : {u"01.0010."_s, u"01.0020."_s}) {
    SCOPED_TRACE(no.toStdString());
    TBQItem* item = FindNo(fresh, no);
    ASSERT_NE(item, nullptr);
    // The set comes from the bid record and not from the item's text, where the bidder's places
    // are still open.
    std::unique_ptr<TTextParams> params = item->GetBiddData(id)->CreateParams();
    auto* dbd = dynamic_cast<TDBDParams*>(params.get());
    ASSERT_NE(dbd, nullptr);
    int entered = 0;
    for (int i = 0; i < dbd->EntryCount(); ++i) {
      if (!dbd->GetIsBidderEntry(i)) continue;
      EXPECT_EQ(Plain(dbd->GetEntry(i)), Entered(no, dbd->GetIDs(i).PropID));
      ++entered;
    }
    // The count keeps the loop from passing without a comparison: were no entry marked as the
    // bidder's, the loop would skip them all and report nothing.
    EXPECT_EQ(entered, no == u"01.0010."_s ? 1 : 2);
    EXPECT_EQ(item->GetBiddData(id)->FUP().AsCurrency(), Currency::FromExtended(10));
  }
  // The building price and the extension infos stay with the tender's items.
  std::unique_ptr<TDBDParams> q = DBDOf(FindNo(fresh, u"01.0020."_s));
  ASSERT_NE(q, nullptr);
  EXPECT_DOUBLE_EQ(q->BPprice(), 42.8);
  ASSERT_EQ(q->ExtInfos().size(), 1u);
  EXPECT_EQ(q->ExtInfos()[0].GroupCaption, u"Stürze"_s);
  EXPECT_EQ(q->ExtInfos()[0].ExtraInfos.size(), 1u);
}

TEST_F(GAEBXMLSTLBTest, TenderWrittenAgainCarriesTheBlockAndValidates) {
  TBQItem* root = ReadTender();
  ASSERT_NE(root, nullptr);
  auto dev = Writer(gkD83);
  const QString file = folder_.File(u"again.X83"_s);
  const QByteArray bytes = WriteFile(*dev, root, file);
  ASSERT_FALSE(bytes.isEmpty()) << dev->Errors().Errors().toStdString();
  if (std::getenv("SHOW_BID")) std::cout << bytes.toStdString() << "\n";
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadFromBytes(bytes).ok);
  const std::vector<XmlNode> blocks = All(doc.DocumentElement(), u"STLBBau");
  ASSERT_EQ(blocks.size(), 2u);
  XmlNode ctlg = GAEBChild(blocks[0], u"STLBBauCtlg");
  // Year 2023 and month 4 are joined again into one field, the month with two digits.
  EXPECT_EQ(GAEBChildText(ctlg, u"VersDate"), u"2023-04"_s);
  EXPECT_EQ(GAEBChildText(ctlg, u"Group"), u"310"_s);
  const std::vector<XmlNode> ids = GAEBChildren(blocks[0], u"STLBBauID");
  ASSERT_EQ(ids.size(), 4u);
  EXPECT_EQ(GAEBChildText(ids[1], u"OutlTextPart"), u"Yes"_s);
  // The parent of the block is the item's description, so the search covers the complements of the
  // wall alone. Unlike the bid, the tender carries the owner's and the bidder's, with labels 1 and
  // 2.
  const std::vector<XmlNode> complements = All(blocks[0].Parent(), u"TextComplement");
  ASSERT_EQ(complements.size(), 2u);
  EXPECT_EQ(complements[0].Attribute("MarkLbl"), u"1"_s);
  EXPECT_EQ(complements[1].Attribute("MarkLbl"), u"2"_s);
  EXPECT_EQ(complements[1].Attribute("ArtChrIdent"), u"-2"_s);
  // The schema's block has no place for the extension infos: they stay with the items only.
  EXPECT_TRUE(All(doc.DocumentElement(), u"STLBBauExtension").empty());
  EXPECT_TRUE(All(doc.DocumentElement(), u"QtyMathTerm").empty());
  ExpectValid(file, u"GAEB_DA_XML_83_3.3_2021-05.xsd"_s);
  // Checked after writing: leaving the infos out of the file must not remove them from the item in
  // memory.
  std::unique_ptr<TDBDParams> kept = DBDOf(FindNo(root, u"01.0020."_s));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->ExtInfos().size(), 1u);

  // Read again, the set is the same.
  TBQItem* again = ReadTender(bytes);
  ASSERT_NE(again, nullptr);
  std::unique_ptr<TDBDParams> a = DBDOf(FindNo(root, u"01.0010."_s));
  std::unique_ptr<TDBDParams> b = DBDOf(FindNo(again, u"01.0010."_s));
  ASSERT_TRUE(a && b);
  // The wall is compared and not the lintel, because the lintel's extension infos do not go into
  // the file and cannot come back from it.
  EXPECT_EQ(a->PosOpts(), b->PosOpts());
}

// --- The same tender through GAEB 2000 ----------------------------------------------------------------------------

TEST_F(GAEBXMLSTLBTest, GAEB2000ReaderGivesTheSameParameterSet) {
  TBQItem* root = ReadTender();
  ASSERT_NE(root, nullptr);
  TGAEB2000Device writer(&Project());
  writer.Assign(reader_.get());
  writer.SetDPKind(gkD83);
  writer.WriteLongText = true;
  writer.CheckOZNoPartsHierachy = false;
  const QString file = folder_.File(u"lv.P83"_s);
  writer.SetFileName(file);
  writer.WriteBQ(*root);
  ASSERT_TRUE(QFileInfo::exists(file)) << writer.Errors().Errors().toStdString();

  // A second device reads the file, so nothing but the file itself links what was written to what
  // is compared.
  TGAEB2000Device reader(&Project());
  reader.SetFileName(file);
  TBQItem* other = reader.ReadBQ();
  ASSERT_NE(other, nullptr) << reader.Errors().Errors().toStdString();
  for (const QString& no : {u"01.0010."_s, u"01.0020."_s}) {
    SCOPED_TRACE(no.toStdString());
    TBQItem* x = FindNo(root, no);
    TBQItem* y = FindNo(other, no);
    ASSERT_TRUE(x && y);
    std::unique_ptr<TDBDParams> a = DBDOf(x);
    std::unique_ptr<TDBDParams> b = DBDOf(y);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->Katalog(), b->Katalog());
    EXPECT_EQ(a->Year(), b->Year());
    EXPECT_EQ(a->Month(), b->Month());
    EXPECT_EQ(a->LBNr(), b->LBNr());
    EXPECT_EQ(a->TLG(), b->TLG());
    ASSERT_EQ(a->IDCount(), b->IDCount());
    for (int i = 0; i < a->IDCount(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(a->GetIDs(i).PropID, b->GetIDs(i).PropID);
      EXPECT_EQ(a->GetIsBidderEntry(i), b->GetIsBidderEntry(i));
      EXPECT_EQ(Plain(a->GetEntry(i)), Plain(b->GetEntry(i)));
      // Index and value are compared for catalogue properties, whose numbers are positive. The
      // complements, -1 and -2, are compared by their bidder mark and their entry instead.
      if (a->GetIDs(i).PropID > 0) {
        EXPECT_EQ(a->GetIDs(i).PropIdx, b->GetIDs(i).PropIdx);
        EXPECT_EQ(a->GetIDs(i).PropValue, b->GetIDs(i).PropValue);
      }
    }
  }
}

// --- Other reading details -------------------------------------------------------------------------------------------

TEST_F(GAEBXMLSTLBTest, AdditionNumberedTwiceGivesOneEntry) {
  QByteArray bytes = Fixture();
  // The first item without its building-data block: an ordinary text whose two complements carry
  // the same number 3.
  const qsizetype from = bytes.indexOf("<STLBBau>");
  // indexOf finds the first match, so this cuts the wall's block. The size of the literal counts
  // its terminating zero, hence the 1 taken off; the position then lies just behind the closing
  // tag.
  const qsizetype to = bytes.indexOf("</STLBBau>") + qsizetype(sizeof("</STLBBau>") - 1);
  bytes.remove(from, to - from);
  bytes.replace("Kind=\"Owner\" MarkLbl=\"1\" ArtChrIdent=\"-1\"", "Kind=\"Bidder\" MarkLbl=\"3\"");
  bytes.replace("Kind=\"Bidder\" MarkLbl=\"2\" ArtChrIdent=\"-2\"", "Kind=\"Bidder\" MarkLbl=\"3\"");
  // As the application's start-up does: text additions keep their numbers in the item's options.
  const bool save = TStdTextParams::GetSavePosOpts();
  TStdTextParams::SetSavePosOpts(true);
  TBQItem* root = ReadTender(bytes);
  TStdTextParams::SetSavePosOpts(save);
  ASSERT_NE(root, nullptr);
  TBQItem* item = FindNo(root, u"01.0010."_s);
  std::unique_ptr<TTextParams> params = item->CreateTextParams();
  // With the block gone the item opens as an ordinary text, which is why the set is created
  // directly here and not through DBDOf.
  ASSERT_NE(dynamic_cast<TStdTextParams*>(params.get()), nullptr);
  // The reader handed over one entry "3"; the text keeps both gaps.
  EXPECT_EQ(item->GetPosOptsSec(params->PosOptsSection()).trimmed(), u"V=3;1"_s);
  EXPECT_EQ(params->EntryCount(), 2);
}

TEST_F(GAEBXMLSTLBTest, ChangeOrdersOfTheAwardAreNotTakenOver) {
  // The fixture's award carries a change order; it neither stops the reading nor reaches the bid.
  TBQItem* root = ReadTender();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(reader_->Errors().CriticalCount(), 0);
  const int64_t bidder = NewBidder(root);
  EnterBid(root, bidder);
  auto dev = BidWriter(bidder);
  MemoryStream out;
  dev->SetStream(&out);
  dev->WriteBQ(*root);
  // The stream is declared after the device and so is destroyed before it. Clearing the pointer
  // keeps the device from holding on to a stream that no longer exists.
  dev->SetStream(nullptr);
  // Without this check an empty output would satisfy the next line too, since it contains nothing
  // at all.
  ASSERT_FALSE(out.Bytes().isEmpty());
  EXPECT_FALSE(out.Bytes().contains("COInfo"));
}

TEST_F(GAEBXMLSTLBTest, HeaderOutlineBecomesTheBQTextOnlyWhenAsked) {
  for (const bool asked : {false, true}) {
    SCOPED_TRACE(asked);
    auto dev = std::make_unique<TGAEBXMLDevice>(&Project());
    // The switch is set before ReadBQ, which fills the text of the BQ. The same file is read in
    // both passes, so the difference in the text comes from the switch.
    dev->EntryLVInfoInLVText = asked;
    dev->SetFileName(folder_.Write(u"outline.X83"_s, Fixture()));
    TBQItem* root = dev->ReadBQ();
    ASSERT_NE(root, nullptr);
    const QString text = TRTFContainer::RTFToText(QString::fromLatin1(root->FText().AsAnsiString()), true);
    if (!asked) {
      EXPECT_TRUE(text.trimmed().isEmpty()) << text.toStdString();
      continue;
    }
    EXPECT_TRUE(text.contains(u"[GAEBInfo]"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Version: 3.3"_s)) << text.toStdString();
    // The two leading blanks are part of the expectation: each level below the header is indented
    // by two, and a leaf stands at the same depth as the bracketed title above it.
    EXPECT_TRUE(text.contains(u"  [AwardInfo]"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"  Cat: OpenProc"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Name: LV-STLB"_s)) << text.toStdString();
    EXPECT_FALSE(text.contains(u"Mauerwerk der Innenwand"_s));  // the body is no header
  }
}

TEST(GAEBXMLHeaderOutline, LeavesOfSeveralLinesAndEmptyOnes) {
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadFromBytes("<A><B>x</B><C/><D>1\n2</D><E><F>y</F></E><AddText><p>z</p></AddText></A>").ok);
  QStringList lines;
  gaeb::internal::AppendHeaderOutline(doc.DocumentElement(), 0, lines);
  // The empty C still gives "C: ". The two lines of D follow its label on lines of their own, E as
  // a nested element is indented by two blanks together with its leaf F, and AddText leaves no
  // line.
  EXPECT_EQ(lines, (QStringList{u"[A]"_s, u"B: x"_s, u"C: "_s, u"D: "_s, u"1"_s, u"2"_s, u"  [E]"_s, u"  F: y"_s}));
}

TEST(GAEBXMLPictureRefs, ReferencesLeadToTheirBytesOrNowhere) {
  testsupport::TempFolder folder;
  folder.Write(u"bild.png"_s, "PNGDATA");
  // A second folder beside the first: its file exists, so a reference to it that yields nothing
  // has failed because of where it points, not because the file is absent.
  testsupport::TempFolder outside;
  outside.Write(u"fremd.png"_s, "OUT");
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadFromBytes("<GAEB><Images><Image ID=\"IM_3\">SU0z</Image></Images></GAEB>").ok);
  const XmlNode root = doc.DocumentElement();
  // An empty optional stands for a reference that leads nowhere, which is a different answer from
  // an empty byte array.
  struct Case {
    QString ref;
    std::optional<QByteArray> bytes;
  };
  // The prefix selects the source: "ID:" an image element of the document, "URL:" a file in the
  // folder, no prefix Base64 data in the reference itself. Case does not matter in the "ID:"
  // prefix or in file names. An unknown id, a missing file, a path out of the folder, an absolute
  // path and an empty reference give no bytes.
  const Case cases[] = {
      {u"ID:IM_3"_s, QByteArray("IM3")},
      {u"id:IM_3"_s, QByteArray("IM3")},
      {u"ID:IM_4"_s, std::nullopt},
      {u"URL:bild.png"_s, QByteArray("PNGDATA")},
      {u"URL:BILD.PNG"_s, QByteArray("PNGDATA")},
      {u"URL:fehlt.png"_s, std::nullopt},
      {u"URL:../"_s + QFileInfo(outside.Path()).fileName() + u"/fremd.png"_s, std::nullopt},
      {u"URL:"_s + outside.File(u"fremd.png"_s), std::nullopt},
      {u"QUJD"_s, QByteArray("ABC")},
      {QString(), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ref.toStdString());
    EXPECT_EQ(gaeb::internal::PictureRefBytes(c.ref, root, folder.Path(), 1024), c.bytes);
  }
  // The file has 7 bytes and the limit is 3: the result is nothing, not the first 3 bytes.
  EXPECT_EQ(gaeb::internal::PictureRefBytes(u"URL:bild.png"_s, root, folder.Path(), 3), std::nullopt);  // over the cap
  // Without a base folder there is nothing to resolve the name against, so even the existing file
  // is not found.
  EXPECT_EQ(gaeb::internal::PictureRefBytes(u"URL:bild.png"_s, root, QString(), 1024), std::nullopt);
}

// Names of external files: a missing file and a refused name are told apart.
TEST(GAEBContentFiles, MissingAndRefusedAreTwoAnswers) {
  testsupport::TempFolder folder;
  QDir(folder.Path()).mkdir(u"Texte"_s);
  folder.Write(u"Texte/Anlage.rtf"_s, "{\\rtf1 x}");
  QDir(folder.Path()).mkdir(u"Leer"_s);
  using gaeb::internal::ContentFileCheck;
  struct Case {
    QString name;
    ContentFileCheck check;
  };
  // Either slash separates folders, and upper or lower case does not matter. A plain name without
  // a file is missing; a name that leaves the folder, is absolute, starts with a drive or leads to
  // a folder is refused.
  const Case cases[] = {
      {u"Texte/Anlage.rtf"_s, ContentFileCheck::kFound},
      {u"texte\\ANLAGE.RTF"_s, ContentFileCheck::kFound},
      {u"Texte/fehlt.rtf"_s, ContentFileCheck::kMissing},
      {u"../Anlage.rtf"_s, ContentFileCheck::kRefused},
      {u"/etc/passwd"_s, ContentFileCheck::kRefused},
      {u"C:\\Anlage.rtf"_s, ContentFileCheck::kRefused},
      {u"Leer"_s, ContentFileCheck::kRefused},  // a folder is no file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    QString path;
    EXPECT_EQ(gaeb::internal::LocateContentFile(folder.Path(), c.name, path), c.check);
    // The path is filled exactly when the file was found; in the other two cases it stays empty.
    EXPECT_EQ(path.isEmpty(), c.check != ContentFileCheck::kFound);
  }
  QString path;
  // Without a base folder the answer is "missing", not "refused", because the name itself is
  // acceptable.
  EXPECT_EQ(gaeb::internal::LocateContentFile(QString(), u"Anlage.rtf"_s, path), ContentFileCheck::kMissing);
  // The limit of 100 is well above the file's 9 bytes, and the name again differs from the one on
  // disk in case.
  EXPECT_EQ(gaeb::internal::ReadContentFile(folder.Path(), u"texte/anlage.rtf"_s, 100), QByteArray("{\\rtf1 x}"));
}

// --- The item check ---------------------------------------------------------------------------------------------

TEST_F(GAEBXMLSTLBTest, AcceptRejectTogglesAreRefusedWherePhasesCannotCarryThem) {
  // One item serves all cases; each pass overwrites its base number and price kinds before
  // checking it.
  TBQItem* root = NewBQ(u"LV"_s);
  TBQItem* item = Child(root, ikPosition, u"0010"_s);
  struct Case {
    TGAEBKind phase;
    const char* version;
    bool adjust;
    std::vector<TItemPriceKind> kinds;
    bool refused;
  };
  // The outcome depends on phase, version and kind of toggle. In 3.3 a base/alternative toggle is
  // refused in gkD83 but passes in gkD84, and a provisional toggle is refused in gkD81 and gkD85
  // but passes in gkD86. In 2.0 gkD86 refuses the provisional toggle unless AdjustProvis is set. A
  // provisional item without a toggle passes even in gkD83.
  const Case cases[] = {
      {gkD83, "3.3", false, {ipkBase, ipkToggleBaseAlter}, true},
      {gkD81, "3.3", false, {ipkProvisTP, ipkToggleProvis}, true},
      {gkD85, "3.3", false, {ipkProvisTP, ipkToggleProvis}, true},
      {gkD84, "3.3", false, {ipkBase, ipkToggleBaseAlter}, false},
      {gkD83, "3.3", false, {ipkProvisTP}, false},
      {gkD86, "3.3", false, {ipkProvisTP, ipkToggleProvis}, false},
      {gkD86, "2.0", false, {ipkProvisTP, ipkToggleProvis}, true},
      {gkD86, "2.0", true, {ipkProvisTP, ipkToggleProvis}, false},
      {gkD86, "2.0", false, {ipkBase, ipkToggleBaseAlter}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.phase) + " " + c.version);
    TItemPriceKinds kinds;
    for (TItemPriceKind k : c.kinds) kinds.Include(k);
    TGAEBXMLDevice dev(&Project());
    dev.SetDPKind(c.phase);
    dev.SetVersionStr(QString::fromLatin1(c.version));
    dev.AdjustProvis = c.adjust;
    dev.SetCalcKind(TBQItem::ckContract);  // the kind whose toggles count
    item->FBaseNo().SetAsInteger(kinds.Contains(ipkBase) ? 1 : 0);
    item->SetPriceKinds(dev.CalcKind(), kinds);
    item->Post();
    // Makes sure the item has kept the kinds as given; otherwise the verdict below would be about
    // a different combination from the one in the table.
    ASSERT_EQ(item->GetPriceKinds(dev.CalcKind()), kinds);
    // Clears what the preparation may have reported, so the count below belongs to CheckItem
    // alone.
    dev.Errors().Clear();
    dev.CheckItem(*item);
    // Refusal means at least one critical error; messages of lesser weight do not count.
    EXPECT_EQ(dev.Errors().CriticalCount() > 0, c.refused) << dev.Errors().Errors().toStdString();
  }
}

TEST_F(GAEBXMLSTLBTest, CompatiblePictureUnitsFollowTheVersion) {
  struct Case {
    const char* version;
    bool compatible;
    TGAEBImageUnit unit;
  };
  // The units do not follow the order of the versions: with the compatible switch 2.1 and 3.3 give
  // pixels, while 3.1, 3.2 and 3.4 give rounded points. Without the switch 3.3 gives plain points,
  // so a new version needs a row of its own.
  const Case cases[] = {
      {"3.3 2021-05", false, giuPoints},       {"3.3 2021-05", true, giuPixel},
      {"3.2 2013-10", true, giuRoundedPoints}, {"3.1 2007-11", true, giuRoundedPoints},
      {"3.1 2009-12", true, giuRoundedPoints}, {"2.1", true, giuPixel},
      {"3.4", true, giuRoundedPoints},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + (c.compatible ? " compatible" : ""));
    TGAEBXMLDevice dev(&Project());
    dev.SetVersionStr(QString::fromLatin1(c.version));
    dev.KeepWrongCompatible = c.compatible;
    EXPECT_EQ(dev.PictureUnit(), c.unit);
  }
}

}  // namespace gaeb_xml_stlb_test
