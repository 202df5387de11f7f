/*
 * Builds small GAEB XML tenders as strings, reads them through TGAEBXMLDevice into the test
 * project's item tree and compares numbers, captions, prices, references and error messages with
 * what the format asks for. Tender() makes the envelope, the fixture's Read and Header run a fresh
 * device over the bytes, and Tree or ItemDump turn the result into strings that can be compared.
 * The device of the last call stays in device_, so its version, mask, catalogues and errors must
 * be looked at before the next Read or Header replaces it. The project outlives both calls within
 * a test.
 */
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.h"

#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <tuple>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "foundation/DateTime.h"
#include "foundation/Stream.h"
#include "gaeb/Initialize.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.wpt.h"
#include "gaeb/internal/XmlTextsAhead.h"
#include "model/RUZU.DB.Project.BQ.CGRef.h"
#include "model/RUZU.DB.Project.BQ.QuantityLine.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.CG.h"
#include "model/tests/BQFixture.h"
#include "testsupport/TestSupport.h"
#include "text/RTFContainer.h"
#include "text/RUZU.Lib.TextParams.StL.h"
#include "text/RUZU.Lib.TextParams.h"

using namespace Qt::StringLiterals;

namespace {

// A small 3.3 tender around `body` (the children of BoQBody), with `info` added to BoQInfo and the
// GAEBInfo version and date given.
QByteArray Tender(const QString& body, const QString& info = {}, const QString& version = u"3.3"_s,
                  const QString& vers_date = u"2021-05"_s, const QString& dp = u"83"_s) {
  // An empty date leaves the VersDate element out altogether instead of writing an empty one,
  // because a missing date is a case of its own: "3.3" without a date reads as gxv33a.
  QString date = vers_date.isEmpty() ? QString() : u"<VersDate>"_s + vers_date + u"</VersDate>"_s;
  // The namespace stays that of DA83 3.3 whatever version and phase are asked for, so tests with
  // other values show that the reader goes by Version and DP. Body and info are put in unescaped
  // and must be well-formed fragments. Tests also patch the result by replacing exact pieces such
  // as "<BoQ>" or "</Award>"; if the spelling changes here, those replacements silently do
  // nothing.
  return (u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GAEB xmlns=\"http://www.gaeb.de/GAEB_DA_XML/DA83/3.3\">"
          u"<GAEBInfo><Version>"_s +
          version + u"</Version>"_s + date +
          u"</GAEBInfo><PrjInfo><NamePrj>P</NamePrj><LblPrj>Projekt</LblPrj></PrjInfo>"
          u"<Award><DP>"_s +
          dp + u"</DP><BoQ><BoQInfo><Name>LV</Name><LblBoQ>Leistungsverzeichnis</LblBoQ>"_s + info +
          u"</BoQInfo><BoQBody>"_s + body + u"</BoQBody></BoQ></Award></GAEB>"_s)
      .toUtf8();
}

// Breakdown for one section level of two digits, items of four and an index of one, which gives
// numbers such as "01.0010.A". Tests whose numbers start with "01." depend on it.
const QString kTwoLevels =
    u"<BoQBkdn><Type>BoQLevel</Type><Length>2</Length></BoQBkdn>"
    u"<BoQBkdn><Type>Item</Type><Length>4</Length></BoQBkdn>"
    u"<BoQBkdn><Type>Index</Type><Length>1</Length></BoQBkdn>"_s;

// Fixture that keeps the device of the last Read or Header for inspection. Both calls make a new
// device, so options, errors and catalogue map start afresh, while the project they fill stays the
// same for the whole test; a second tender therefore meets what the first one left in the project.
class GAEBXMLTest : public BQTest {
 protected:
  // Bound to the fixture's project by a plain pointer, so the device works on the same decimals
  // and cost group systems that the test looks at through Project() and Content().
  std::unique_ptr<TGAEBXMLDevice> Device() { return std::make_unique<TGAEBXMLDevice>(&Project()); }

  // Reads the bytes as a tender; the device stays for inspection.
  TBQItem* Read(const QByteArray& bytes) {
    // The new device takes the place of the old one before the old stream is released below, so
    // the old device goes while the stream it points to still exists.
    device_ = Device();
    // Copied at the time of the call, so a test has to set complete_cgs_ before Read to have an
    // effect.
    device_->CompleteCGs = complete_cgs_;
    stream_ = std::make_unique<MemoryStream>(bytes);
    // The device gets a bare pointer and stream_ keeps the ownership; that is why the stream is a
    // member and not a local of this method.
    device_->SetStream(stream_.get());
    // A null result means the bytes were refused as a tender; the reason is then in
    // device_->Errors().
    return device_->ReadBQ();
  }

  // Reads the phase without building a tree. The stream is a local and is gone on return, so
  // afterwards the tests look at what the device has stored, such as version, errors and change
  // orders.
  TGAEBKind Header(const QByteArray& bytes) {
    device_ = Device();
    MemoryStream stream(bytes);
    return device_->ReadHeader(stream);
  }

  // The tree below `item` as lines "<depth><kind letter> <number>|<caption>".
  static QStringList Tree(TBQItem* item, int depth = 0) {
    // Walks depth first: an item's line comes before those of its children, which carry the next
    // depth. A section with one position gives "0G 01.|Titel" and then "1P 01.0010.A|Mit Index";
    // the root itself has no line.
    QStringList out;
    for (TOPObject* c = item->GetFirstChild(); c != nullptr; c = c->NextSibling()) {
      // The siblings come typed as TOPObject; the cast relies on the children of a bill of
      // quantities item being TBQItem themselves.
      auto* child = static_cast<TBQItem*>(c);
      // The kind is cut to its first letter: G for a section, P for a position, U for a
      // sub-description. The number goes in as stored, blanks included, so sub-description 2 shows
      // as "2U    2|" with its number padded to four places.
      out << QString::number(depth) + TBQItem::GetKindStr(child->Kind()).left(1) + u' ' + child->FNo().AsString() +
                 u'|' + child->CapFull();
      out += Tree(child, depth + 1);
    }
    return out;
  }

  // Gives an empty string when there are no errors, so it can be streamed into a failure message
  // without a check. It needs a device in device_, so Read, Header or the test itself must have
  // set one before.
  QString FirstError() const {
    return device_->Errors().FullCount() > 0 ? device_->Errors().GetItem(0).Error() : QString();
  }

  std::unique_ptr<TGAEBXMLDevice> device_;
  // Has to live as long as device_ may still read from it, since SetStream was given a bare
  // pointer.
  std::unique_ptr<MemoryStream> stream_;
  bool complete_cgs_ = false;  // for the devices of Read
};

// --- Class, options, versions ----------------------------------------------------------------------------

TEST_F(GAEBXMLTest, ClassAnswersPhasesFiltersAndIsRegisteredFirst) {
  const TGAEBXMLDeviceClass& cls = TGAEBXMLDevice::ClassType();
  // The two ends of the phase range, 80 and 89, are tried together with the unknown kind, which
  // must be refused and has an empty extension.
  EXPECT_TRUE(cls.SupportsGAEB(gkD80));
  EXPECT_TRUE(cls.SupportsGAEB(gkD89));
  EXPECT_FALSE(cls.SupportsGAEB(gkUnknown));
  EXPECT_EQ(cls.Extension(gkD83), u"X83"_s);
  EXPECT_EQ(cls.Extension(gkUnknown), QString());
  EXPECT_EQ(cls.Filter(gkD81), u"GAEB DA 81 - Dateien|*.X81"_s);
  // X84 is missing from the list on purpose: a file of phase 84 answers ReadHeader with its phase
  // but ReadBQ returns no tree for it, as VersionAndPhaseFromTheHeader checks.
  EXPECT_EQ(cls.LVReadFilter(), u"GAEB- Dateien|*.X80;*.X81;*.X82;*.X83;*.X85;*.X86;*.X87;*.X88;*.X89"_s);
  EXPECT_EQ(cls.Title(), u"GAEB XML"_s);
  EXPECT_TRUE(cls.NeedsPLZ());
  EXPECT_EQ(cls.LaunchYear(), 2002);
  EXPECT_EQ(cls.VersionDefault(), u"3.3 2021-05"_s);
  // Compares just the start of the list, so versions can be added at its end without touching the
  // test. The entries are separated by CR LF, and the older versions stand there without a date.
  EXPECT_TRUE(cls.VersionEnum().startsWith(u"2.0\r\n2.1\r\n3.0\r\n3.1 2007-11\r\n"_s));
  EXPECT_TRUE(cls.Supports(pdkReadLV));
  EXPECT_FALSE(cls.Supports(pdkRead));

  const std::vector<const TProjectDeviceClass*> devices = TProjectDevice::ClassType().Devices();
  // Must stop the test when it fails, because front() of an empty vector is undefined.
  ASSERT_FALSE(devices.empty());
  // Compares addresses: the registry has to hold the one class object that ClassType() returns,
  // and hold it in first place.
  EXPECT_EQ(devices.front(), &cls);
  // The name is given in lower case, so the lookup must not depend on letter case.
  EXPECT_EQ(TProjectDevice::ClassType().GetDevice(u"tgaebxmldevice"_s), &cls);
}

TEST_F(GAEBXMLTest, OptionsByNameWithKindsAndDefaults) {
  const TGAEBXMLDeviceClass& cls = TGAEBXMLDevice::ClassType();
  auto dev = Device();
  struct Case {
    QString name;
    TPropertyKind kind;
    QVariant initial;
    QVariant set;
  };
  // Names are spelled with varying case because options are found regardless of it. The value to
  // set differs from the initial one in each row, so a setter that did nothing would be noticed.
  const Case cases[] = {
      {u"writeoffset"_s, pkByte, 1, 4},
      {u"WriteLossLessGraphics"_s, pkBool, false, true},
      {u"REMRIGHTIDENT"_s, pkBool, true, false},
      {u"RemLeftIdent"_s, pkBool, true, false},
      {u"WriteCGtoQuSplitt"_s, pkBool, false, true},
      {u"UseP_Tags"_s, pkBool, true, false},
      {u"WriteTableTabs"_s, pkBool, true, false},
      {u"UseGUID"_s, pkBool, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    EXPECT_EQ(cls.PropKind(c.name), c.kind);
    EXPECT_EQ(dev->GetPropVal(c.name), c.initial);
    // Setting and reading back go through the same name, so the pair checks the route by name in
    // both directions.
    dev->SetPropVal(c.name, c.set);
    EXPECT_EQ(dev->GetPropVal(c.name), c.set);
  }
  // An unknown name is no error: it has the kind pkUnknown, reads as an invalid QVariant and
  // setting it has no effect.
  EXPECT_EQ(cls.PropKind(u"Nothing"_s), pkUnknown);
  EXPECT_FALSE(dev->GetPropVal(u"Nothing"_s).isValid());
  dev->SetPropVal(u"Nothing"_s, true);  // ignored
}

TEST_F(GAEBXMLTest, VersionStringTable) {
  auto dev = Device();
  // A new device starts with the version that the class names as its default, "3.3 2021-05".
  EXPECT_EQ(dev->Version(), gxv33a);
  struct Case {
    QString text;
    TGAEBXMLVersion version;
    QString shown;
  };
  // A number without a date stands for the latest edition of that version: "3.1" becomes gxv31a
  // and is shown as "3.1 2009-12". A number above the known ones is kept as text, so "3.4" shows
  // as "3.4", but together with a date it is unknown, as "abc" is, and shows as an empty string.
  const Case cases[] = {
      {u"3.2 2013-10"_s, gxv32, u"3.2 2013-10"_s},
      {u"3.2"_s, gxv32, u"3.2 2013-10"_s},
      {u"3.3"_s, gxv33a, u"3.3 2021-05"_s},
      {u"3.1"_s, gxv31a, u"3.1 2009-12"_s},
      {u"3.4"_s, gxvAbove, u"3.4"_s},
      {u"3.4 2025-01"_s, gxvUnknown, QString()},
      {u"abc"_s, gxvUnknown, QString()},
      {u"2.0"_s, gxv20, u"2.0"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    // One device goes through all rows, so a version set after an unknown one must replace it
    // fully; the last row goes from unknown back to gxv20.
    dev->SetVersionStr(c.text);
    EXPECT_EQ(dev->Version(), c.version);
    EXPECT_EQ(dev->GetVersionStr(), c.shown);
  }
}

TEST_F(GAEBXMLTest, VersionAndPhaseFromTheHeader) {
  struct Case {
    QString version, date;
    TGAEBXMLVersion expected;
  };
  // In a file the date decides between editions of one number: 3.3 with 2019-05 is gxv33, while no
  // date or an unlisted one such as 2020-01 gives the later gxv33a. Text after the number is
  // passed over, so "3.2 beta" is gxv32. A number between known versions, 2.5, is unknown, whereas
  // 3.4 counts as above.
  const Case cases[] = {
      {u"3.3"_s, u"2019-05"_s, gxv33}, {u"3.3"_s, QString(), gxv33a},     {u"3.3"_s, u"2020-01"_s, gxv33a},
      {u"3.1"_s, u"2007-11"_s, gxv31}, {u"3.1"_s, u"2009-12"_s, gxv31a},  {u"3.2 beta"_s, QString(), gxv32},
      {u"3.4"_s, QString(), gxvAbove}, {u"2.5"_s, QString(), gxvUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.version + u' ' + c.date).toStdString());
    // The phase is read even where the version is unknown or above the known ones; the two are
    // decided independently.
    EXPECT_EQ(Header(Tender({}, {}, c.version, c.date)), gkD83);
    EXPECT_EQ(device_->Version(), c.expected);
    if (c.expected == gxvAbove) {
      EXPECT_EQ(device_->GetVersionStr(), u"3.4"_s);
    }
    // The header info holds the version in the device's own form and not as written in the file:
    // for "3.3" without a date both sides are "3.3 2021-05".
    EXPECT_EQ(device_->GAEBInfo().Version(), device_->GetVersionStr());
  }

  struct Phase {
    QString dp;
    TGAEBKind kind;
  };
  // Blanks round the phase are trimmed, so " 84 " is gkD84. A single digit or letters give
  // gkUnknown instead of an error.
  for (const Phase& p : {Phase{u"81"_s, gkD81}, Phase{u" 84 "_s, gkD84}, Phase{u"8"_s, gkUnknown},
                         Phase{u"XY"_s, gkUnknown}, Phase{u"89"_s, gkD89}}) {
    SCOPED_TRACE(p.dp.toStdString());
    EXPECT_EQ(Header(Tender({}, {}, u"3.3"_s, u"2021-05"_s, p.dp)), p.kind);
  }
  // Phase 84 was recognised in the header above, yet it is no tender that can be read into a tree;
  // an unknown phase is refused in the same way.
  EXPECT_EQ(Read(Tender({}, {}, u"3.3"_s, u"2021-05"_s, u"84"_s)), nullptr);
  EXPECT_EQ(Read(Tender({}, {}, u"3.3"_s, u"2021-05"_s, u"XY"_s)), nullptr);
}

// --- Numbers, mask and the body walk ---------------------------------------------------------------------------

// The change orders of the award are parsed with the header (long texts of 2.0 and the codes of
// later versions) and taken over by nothing.
TEST_F(GAEBXMLTest, ChangeOrdersOfTheAwardAreParsed) {
  // Starts from an ordinary tender and patches the award info in behind DP, since Tender() has no
  // parameter for that place.
  QByteArray bytes = Tender({}, kTwoLevels);
  // The first change order uses a long status text, the second a reference by IDRef and values
  // that cannot be read. Both stand in one 3.3 file, so the reader has to take either form
  // whatever the file's version is.
  bytes.replace(
      "<DP>83</DP>",
      "<DP>83</DP><AwardInfo>"
      "<COInfo><CONo>3</CONo><COPhase>SupplBid</COPhase><COStatus>Objection to rejection</COStatus>"
      "<COInit>Contractor</COInit><COReas><p><span>Mehrmengen</span></p></COReas>"
      "<RefBoQCOInfo>LV-3</RefBoQCOInfo><CODate>2024-02-29</CODate></COInfo>"
      "<COInfo><CONo>x</CONo><COPhase>Neu</COPhase><RefBoQ IDRef=\"BQ1\"/><CODate>31.02.2024</CODate></COInfo>"
      "</AwardInfo>");
  EXPECT_EQ(Header(bytes), gkD83);
  const std::vector<TCOInfo>& infos = device_->COInfos();
  // Stops the test on a wrong count, because the entries are then used by index.
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(infos[0].CONo, 3);
  EXPECT_EQ(infos[0].COPhase, copSupplBid);
  EXPECT_EQ(infos[0].COState, cosObjToRecj);
  EXPECT_EQ(infos[0].COInit, coiContractor);
  EXPECT_EQ(infos[0].COReas, QStringList{u"Mehrmengen"_s});
  EXPECT_EQ(infos[0].RefBoQCOInfo, u"LV-3"_s);
  // Value() is taken below, so a date that did not read has to end the test here.
  ASSERT_FALSE(infos[0].CODate.IsNull());
  // 29 February 2024 exists, so a parser that is wrong on leap years would fail. The second
  // entry's 31.02.2024 is neither in ISO form nor a day of the calendar and reads as null.
  const DateParts date = DecodeDate(infos[0].CODate.Value());
  EXPECT_EQ(std::make_tuple(date.year, date.month, date.day), std::make_tuple(2024, 2, 29));
  // What is no number, no code or no date reads empty.
  EXPECT_EQ(infos[1].CONo, 0);
  EXPECT_EQ(infos[1].COPhase, copUnknown);
  EXPECT_EQ(infos[1].COState, cosUnknown);
  // RefBoQ with an IDRef fills the same field as RefBoQCOInfo does in the first entry.
  EXPECT_EQ(infos[1].RefBoQCOInfo, u"BQ1"_s);
  EXPECT_TRUE(infos[1].CODate.IsNull());
  // A header without award info has none.
  EXPECT_EQ(Header(Tender({}, kTwoLevels)), gkD83);
  // Header has put a new device into device_, so the list is asked for again; infos was bound to
  // the former device and is not to be used from here on.
  EXPECT_TRUE(device_->COInfos().empty());
}

TEST_F(GAEBXMLTest, NumbersOfSectionsPositionsAndSubDescriptions) {
  TBQItem* root = Read(
      Tender(u"<BoQCtgy RNoPart=\"01\"><LblTx><p><span>Titel</span></p></LblTx><BoQBody><Itemlist>"
             u"<Item RNoPart=\" 0010 \" RNoIndex=\"A\"><Qty>2</Qty><QU>m</QU><Description><CompleteText><OutlineText>"
             u"<OutlTxt><TextOutlTxt><p><span>Mit Index</span></p></TextOutlTxt></OutlTxt></OutlineText></CompleteText>"
             u"</Description><SubDescr><SubDNo>2</SubDNo><Qty>1.5</Qty><QU>m</QU></SubDescr></Item>"
             u"<Item RNoPart=\"0020\"><CONo>0</CONo></Item>"
             u"</Itemlist></BoQBody></BoQCtgy>"_s,
             kTwoLevels));
  ASSERT_NE(root, nullptr);
  // Blanks round RNoPart are trimmed and the index is added behind the item number: " 0010 " with
  // "A" in section "01" gives "01.0010.A". An item without an index ends in a dot, and one without
  // texts has an empty caption.
  EXPECT_EQ(Tree(root), (QStringList{u"0G 01.|Titel"_s, u"1P 01.0010.A|Mit Index"_s, u"2U    2|"_s, u"1P 01.0020.|"_s}))
      << Tree(root).join(u'\n').toStdString();
  TBQItem* second = FindNo(root, u"01.0020."_s);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->FAddNo().AsInteger(), 0);
  // Found by its own padded number: sub-description numbers do not include those of the item and
  // section above.
  TBQItem* sub = FindNo(root, u"   2"_s);
  ASSERT_NE(sub, nullptr);
  // The sub-description keeps its own quantity of 1.5 and does not take the 2 of its item.
  EXPECT_DOUBLE_EQ(sub->CalcDataEstimate()->FQuantity().AsFloat(), 1.5);
}

TEST_F(GAEBXMLTest, NumberingMaskFromTheBreakdown) {
  struct Case {
    QString info;
    QString mask;
  };
  // Each level repeats its digit as often as it is long, items give P and the index I: lengths 1,
  // 2, 2, 4, 1 make "12233PPPPI". In the second row lengths 0 and -1 are left out, so the level of
  // length 2 becomes level 1, and the later Item length 3 replaces 4. The third row shows that
  // element names and types ignore letter case and that an unknown type adds nothing.
  const Case cases[] = {
      {u"<BoQBkdn><Type>Lot</Type><Length>1</Length></BoQBkdn>"
       u"<BoQBkdn><Type>BoQLevel</Type><Length>2</Length></BoQBkdn>"
       u"<BoQBkdn><Type>BoQLevel</Type><Length>2</Length></BoQBkdn>"
       u"<BoQBkdn><Type>Item</Type><Length>4</Length></BoQBkdn>"
       u"<BoQBkdn><Type>Index</Type><Length>1</Length></BoQBkdn>"_s,
       u"12233PPPPI"_s},
      {u"<BoQBkdn><Type>BoQLevel</Type><Length>0</Length></BoQBkdn>"
       u"<BoQBkdn><Type>BoQLevel</Type><Length>-1</Length></BoQBkdn>"
       u"<BoQBkdn><Type>BoQLevel</Type><Length>2</Length></BoQBkdn>"
       u"<BoQBkdn><Type>Item</Type><Length>4</Length></BoQBkdn>"
       u"<BoQBkdn><Type>Item</Type><Length>3</Length></BoQBkdn>"_s,
       u"11PPP"_s},
      {u"<boqbkdn><TYPE>boqlevel</TYPE><Length>2</Length></boqbkdn><BoQBkdn><Type>Weird</Type><Length>3</Length>"
       u"</BoQBkdn><BoQBkdn><Type>Item</Type><Length>4</Length></BoQBkdn>"_s,
       u"11PPPP"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask.toStdString());
    // A tender with an empty body still gives a root, so the mask can be tested without items.
    ASSERT_NE(Read(Tender({}, c.info)), nullptr);
    EXPECT_EQ(device_->OZ().GetMask(), c.mask);
  }
  // Read again because device_ now belongs to the last row, which has neither a lot nor an index.
  ASSERT_NE(Read(Tender({}, cases[0].info)), nullptr);
  const std::vector<TBQOZinfo::TOZrec> recs = device_->OZ().ToOZrecs();
  ASSERT_FALSE(recs.empty());
  // The lot of the breakdown keeps its own German name; an ordinary level would not show whether
  // the type was kept.
  EXPECT_EQ(recs.front().Name, u"Los"_s);
  EXPECT_TRUE(recs.back().IsAlpha);  // the index
}

TEST_F(GAEBXMLTest, UnitPriceBreakdownAndUnitTimes) {
  // Three components are announced but just two are labelled, to see what becomes of the third.
  const QString info =
      kTwoLevels + u"<NoUPComps>3</NoUPComps><LblUPComp1>Lohn</LblUPComp1><LblUPComp2>Sonstiges</LblUPComp2>"_s;
  TBQItem* root =
      Read(Tender(u"<BoQCtgy RNoPart=\"01\"><BoQBody><Itemlist>"
                  u"<Item RNoPart=\"0010\"><UPBkdn>Yes</UPBkdn><Qty>1</Qty><QU>St</QU><UP>12.5</UP></Item>"
                  u"</Itemlist></BoQBody></BoQCtgy>"_s,
                  info));
  ASSERT_NE(root, nullptr);
  // The list is as long as NoUPComps says, so the unlabelled third component is there with an
  // empty name.
  EXPECT_EQ(root->BQData()->UPNames()->UPNames(), (QStringList{u"Lohn"_s, u"Sonstiges"_s, QString()}));
  TBQItem* pos = FindNo(root, u"01.0010."_s);
  ASSERT_NE(pos, nullptr);
  EXPECT_TRUE(pos->IsUPSplitt());
  // The item asks for a breakdown but gives just the whole price. The 12.5 goes to the second
  // component, here "Sonstiges", and the first stays zero, so the components still add up to the
  // unit price.
  EXPECT_EQ(pos->CalcDataEstimate()->GetUPVal(ukUP2), Currency::FromDouble(12.5));
  EXPECT_EQ(pos->CalcDataEstimate()->GetUPVal(ukUP1), Currency());

  struct Time {
    QString label;
    double unit_time;
  };
  // TimeQu is 30 in each run and the label gives its unit; the item stores minutes. 30 seconds are
  // 0.5, 30 hours are 30 * 60 = 1800, and 30 minutes stay 30.
  for (const Time& t : {Time{u"Sekunden"_s, 0.5}, Time{u"Stunden"_s, 1800}, Time{u"Minuten"_s, 30}}) {
    SCOPED_TRACE(t.label.toStdString());
    root =
        Read(Tender(u"<BoQCtgy RNoPart=\"01\"><BoQBody><Itemlist><Item RNoPart=\"0010\"><Qty>1</Qty><QU>St</QU>"
                    u"<TimeQu>30</TimeQu></Item></Itemlist></BoQBody></BoQCtgy>"_s,
                    kTwoLevels + u"<LblTime>"_s + t.label + u"</LblTime>"_s));
    ASSERT_NE(root, nullptr);
    TBQItem* item = FindNo(root, u"01.0010."_s);
    ASSERT_NE(item, nullptr);
    EXPECT_DOUBLE_EQ(item->FUnitTime().AsFloat(), t.unit_time);
  }
}

// A free quantity given only as the predefined quantity (no "Qty") counted as no quantity at all, so
// its total and the BQ total left it out.
TEST_F(GAEBXMLTest, FreeQuantityStartsWithThePredefinedQuantity) {
  // The quantity is optional because an empty field and a quantity of 0 are different results
  // here.
  struct Case {
    const char* name;
    QString item;                    // children of the Item
    std::optional<double> quantity;  // of the estimate
    bool free;
  };
  // PredQty counts only with QtyTBD "Yes", and a Qty goes before it: 10 predefined and 12 given
  // read as 12. Without QtyTBD it is passed over and the field stays empty. Text that is no
  // number, "zehn", reads as 0 and not as empty. The unit "psch" marks the lump sums of the last
  // two rows.
  const Case cases[] = {
      {"predefined only", u"<QtyTBD>Yes</QtyTBD><PredQty> 10.5 </PredQty><QU>m</QU><UP>2</UP>"_s, 10.5, true},
      {"the tender's quantity wins", u"<QtyTBD>Yes</QtyTBD><PredQty>10</PredQty><Qty>12</Qty><QU>m</QU>"_s, 12, true},
      {"neither", u"<QtyTBD>Yes</QtyTBD><QU>m</QU>"_s, std::nullopt, true},
      {"predefined of a fixed quantity", u"<PredQty>10</PredQty><QU>m</QU>"_s, std::nullopt, false},
      {"predefined not a number", u"<QtyTBD>Yes</QtyTBD><PredQty>zehn</PredQty><QU>m</QU>"_s, 0, true},
      // lump sums: an empty quantity still becomes 1, a predefined one is kept
      {"lump sum", u"<QU>psch</QU><UP>100</UP>"_s, 1, false},
      {"lump sum predefined", u"<QtyTBD>Yes</QtyTBD><PredQty>3</PredQty><QU>psch</QU><UP>100</UP>"_s, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBQItem* root = Read(Tender(u"<BoQCtgy RNoPart=\"01\"><BoQBody><Itemlist><Item RNoPart=\"0010\">"_s + c.item +
                                    u"</Item></Itemlist></BoQBody></BoQCtgy>"_s,
                                kTwoLevels));
    ASSERT_NE(root, nullptr);
    TBQItem* pos = FindNo(root, u"01.0010."_s);
    ASSERT_NE(pos, nullptr);
    EXPECT_EQ(pos->IsFreeQuantity(), c.free);
    // Asks for the nullable value, so that the rows expecting no quantity cannot be met by a 0.
    EXPECT_EQ(pos->CalcDataEstimate()->FQuantity().NullableFloat(), c.quantity);
  }
  // The item's total counts in the BQ total.
  TBQItem* root =
      Read(Tender(u"<BoQCtgy RNoPart=\"01\"><BoQBody><Itemlist><Item RNoPart=\"0010\"><QtyTBD>Yes</QtyTBD>"
                  u"<PredQty>10</PredQty><QU>m</QU><UP>30</UP></Item></Itemlist></BoQBody></BoQCtgy>"_s,
                  kTwoLevels));
  ASSERT_NE(root, nullptr);
  // 10 from PredQty times the unit price 30 gives 300, which has to arrive at the root.
  EXPECT_EQ(root->CalcDataEstimate()->FTotalSum().AsCurrency(), Currency::FromDouble(300));
}

TEST_F(GAEBXMLTest, ReferencesFindEarlierItemsByIDAndReportUnknownOnes) {
  // Two items share the ID "A" and one reference names an ID that no item has, so both ways a
  // lookup can go wrong stand in one tender.
  TBQItem* root = Read(
      Tender(u"<BoQCtgy RNoPart=\"01\"><BoQBody><Itemlist>"
             u"<Item ID=\"A\" RNoPart=\"0010\"><Qty>1</Qty><QU>St</QU></Item>"
             u"<Item ID=\"A\" RNoPart=\"0020\"><Qty>1</Qty><QU>St</QU></Item>"
             u"<Item RNoPart=\"0030\"><RefDescr>Rep</RefDescr><RefRNo IDRef=\"A\"/><Qty>1</Qty><QU>St</QU></Item>"
             u"<Item RNoPart=\"0040\"><RefDescr>Rep</RefDescr><RefRNo IDRef=\"NOPE-17\"/><Qty>1</Qty><QU>St</QU></Item>"
             u"</Itemlist></BoQBody></BoQCtgy>"_s,
             kTwoLevels));
  ASSERT_NE(root, nullptr);
  TBQItem* first = FindNo(root, u"01.0010."_s);
  EXPECT_EQ(FindNo(root, u"01.0030."_s)->RefPosition(), first);  // the first item of a doubled ID wins
  // The item with the unknown reference is still read; it just refers to nothing.
  EXPECT_EQ(FindNo(root, u"01.0040."_s)->RefPosition(), nullptr);
  // Looks through the whole list, so the test does not depend on where the message stands or on
  // how many others there are.
  bool quoted = false;
  for (int i = 0; i < device_->Errors().FullCount(); ++i)
    quoted = quoted || device_->Errors().GetItem(i).Error().contains(u"NOPE-17"_s);
  EXPECT_TRUE(quoted);
}

// A performance description after the positions that refer to it, and a repeating position before
// the one it repeats, as other programs write them: the schema allows either order, and the tender
// reads into the same items with the same references and texts as in the usual order. The repeat's
// empty numeric gap is left out in both orders, as for every repeating position.
TEST_F(GAEBXMLTest, ReferencesToElementsFurtherOnReadAsInTheUsualOrder) {
  // The four elements are built once and put together in two orders below; what differs between
  // the two reads is therefore nothing but their order.
  const QString perf =
      u"<PerfDescr ID=\"AB1\"><PerfNo>12</PerfNo><PerfLbl>Beton</PerfLbl><Description><CompleteText><DetailTxt>"
      u"<Text><p><span>Beton C25/30</span></p></Text></DetailTxt></CompleteText></Description></PerfDescr>"_s;
  const QString base =
      u"<Item ID=\"P1\" RNoPart=\"0010\"><RefDescr>Ref</RefDescr><Qty>1</Qty><QU>St</QU><Description><CompleteText>"
      u"<DetailTxt><Text><p><span>Fundament</span></p></Text></DetailTxt></CompleteText></Description></Item>"_s;
  // Its complement has an empty ComplBodyDec, the numeric gap that has to vanish from a repeating
  // position. The text before it and the unit after it must stay.
  const QString repeat =
      u"<Item ID=\"P2\" RNoPart=\"0020\"><RefDescr>Rep</RefDescr><RefRNo IDRef=\"P1\"/><Qty>2</Qty><QU>St</QU>"
      u"<Description><CompleteText><DetailTxt><Text><p><span>jedoch tiefer:</span></p></Text>"
      u"<TextComplement Kind=\"Bidder\" MarkLbl=\"1\"><ComplBodyDec/></TextComplement>"
      u"<Text><p><span>m</span></p></Text></DetailTxt></CompleteText></Description></Item>"_s;
  const QString referring =
      u"<Item ID=\"P3\" RNoPart=\"0030\"><RefPerfNo IDRef=\"AB1\"/><Qty>3</Qty><QU>m3</QU></Item>"_s;
  // Puts the elements into section "01"; the callers decide their order by how they join the
  // strings.
  const auto body = [](const QString& items) {
    return u"<BoQCtgy RNoPart=\"01\"><BoQBody><Itemlist>"_s + items + u"</Itemlist></BoQBody></BoQCtgy>"_s;
  };
  // Each item by number: caption, text, its references and its entries; sorted, the order apart.
  const auto items = [](TBQItem* root) {
    QStringList out;
    root->Enum(
        [&](TBQItem* item) {
          // The long text is compared as plain text taken out of its RTF, so a difference in mere
          // formatting does not count here.
          QString line = item->FNo().AsString() + u'|' + item->CapFull() + u'|' +
                         TRTFContainer::RTFToText(item->FText().AsString(), true);
          // References go in by the number of their target, because the two reads make different
          // item objects. An item without a reference gets no mark, so a lost one changes the
          // line.
          if (TBQItem* target = item->RefPosition()) line += u"|Bezug "_s + target->FNo().AsString();
          if (TBQItem* target = item->RefPerformDescr()) line += u"|AB "_s + target->FNo().AsString();
          if (const std::unique_ptr<TTextParams> params = item->CreateTextParams())
            line += u"|Ergänzungen "_s + QString::number(params->EntryCount());
          out << line;
        },
        true);
    // Both reads hold the same items at different places; sorting takes the place out of the
    // comparison.
    out.sort();
    return out;
  };
  TBQItem* usual = Read(Tender(body(perf + base + repeat + referring), kTwoLevels));
  ASSERT_NE(usual, nullptr);
  EXPECT_EQ(device_->Errors().FullCount(), 0) << device_->Errors().Errors().toStdString();
  // Turned into strings at once, so nothing below depends on the tree or the device of the first
  // read.
  const QStringList expected = items(usual);
  // These checks fix what the usual order gives. Without them the comparison below would also hold
  // if both orders lost the same text or reference.
  EXPECT_TRUE(expected.join(u'\n').contains(u"01.0020.||jedoch tiefer:"_s)) << expected.join(u'\n').toStdString();
  EXPECT_TRUE(expected.join(u'\n').contains(u"|Bezug 01.0010."_s)) << expected.join(u'\n').toStdString();
  EXPECT_TRUE(expected.join(u'\n').contains(u"|AB 12"_s)) << expected.join(u'\n').toStdString();
  // The text additions of an item add the "Ergänzungen" mark, so its absence shows that the empty
  // gap was dropped.
  EXPECT_FALSE(expected.join(u'\n').contains(u"Ergänzungen"_s)) << expected.join(u'\n').toStdString();

  TBQItem* reversed = Read(Tender(body(repeat + referring + base + perf), kTwoLevels));
  ASSERT_NE(reversed, nullptr);
  EXPECT_EQ(device_->Errors().FullCount(), 0) << device_->Errors().Errors().toStdString();
  // Here the repeat comes before its base and the performance description after the item that
  // refers to it, so references can be settled only after the later elements have been read.
  EXPECT_EQ(items(reversed), expected);
  // The performance description and the repeated position keep their places in the file.
  const QString tree = Tree(reversed).join(u'\n');
  EXPECT_LT(tree.indexOf(u"01.0020."_s), tree.indexOf(u"01.0010."_s)) << tree.toStdString();
  // The number is searched with its leading blank and caption, so "12" cannot match inside some
  // other number.
  EXPECT_LT(tree.indexOf(u"01.0030."_s), tree.indexOf(u" 12|Beton"_s)) << tree.toStdString();
}

// A tender price with more places than the project's unit prices take is never taken rounded: it
// is named as critical, so the tender does not open (12.34495 would otherwise be kept as an
// amount's 12.3450 and show as 12.35 where one rounding to 2 places gives 12.34). One that fits is
// taken exactly.
TEST_F(GAEBXMLTest, TenderPriceWithMorePlacesThanTheProjectIsCriticalNotRounded) {
  struct Case {
    const char16_t* element;
    const char16_t* text;
    bool critical;
  };
  // The four price elements are each tried with too many places for a project of two. 0.125 has
  // one too many; 0.13 and 22.10 fit and are taken as they are.
  const Case cases[] = {
      {u"UP", u"12.34495", true}, {u"UPAvg", u"0.125", true}, {u"UPFrom", u"22.12350", true},
      {u"UPTo", u"0.1235", true}, {u"UP", u"0.13", false},    {u"UPAvg", u"22.10", false},
  };
  for (const Case& c : cases) {
    const QString element = QString::fromUtf16(c.element), text = QString::fromUtf16(c.text);
    SCOPED_TRACE((element + u' ' + text).toStdString());
    // The two-argument arg() fills both places of %1, so one element name serves the opening and
    // the closing tag.
    TBQItem* root =
        Read(Tender(u"<BoQCtgy RNoPart=\"01\"><BoQBody><Itemlist><Item ID=\"P1\" RNoPart=\"0010\">"
                    u"<Qty>2</Qty><QU>St</QU><%1>%2</%1></Item></Itemlist></BoQBody></BoQCtgy>"_s.arg(element, text),
                    kTwoLevels));
    ASSERT_NE(root, nullptr);
    TBQCalcData* calc = FindNo(root, u"01.0010."_s)->CalcDataEstimate();
    // The table rests on a project that takes two places. With another setting the rows marked
    // critical would mean nothing, so the test stops.
    ASSERT_EQ(calc->UPDecs().Max, 2);
    // A critical error does not hold back the tree: the root was returned above even for the rows
    // that report one.
    EXPECT_EQ(device_->Errors().CriticalCount(), c.critical ? 1 : 0) << device_->Errors().Errors().toStdString();
    if (c.critical) {
      // The message must quote the price as the file writes it, "22.12350" with its final zero,
      // and not a converted number.
      EXPECT_TRUE(device_->Errors().Errors().contains(u"Die Nachkommastellen des EPs (%1)"_s.arg(text)))
          << device_->Errors().Errors().toStdString();
    } else {
      EXPECT_EQ(calc->FUP().AsCurrency(), Currency::FromExtended(text.toDouble()));
    }
  }
}

// A reference to an ID no element of the file carries is a critical error that names the ID; a
// listed markup keeps no line for it, nor for an ID of an element that is no position.
TEST_F(GAEBXMLTest, ReferenceToAnIDNotInTheFileIsCriticalAndNamesIt) {
  TBQItem* root = Read(Tender(
      u"<BoQCtgy RNoPart=\"01\"><BoQBody><Itemlist>"
      u"<Item ID=\"P1\" RNoPart=\"0010\"><Qty>2</Qty><QU>St</QU></Item>"
      u"<Item RNoPart=\"0020\"><RefDescr>Rep</RefDescr><RefRNo IDRef=\"NOPE\"/><Qty>1</Qty><QU>St</QU></Item>"
      u"<Item RNoPart=\"0030\"><RefPerfNo IDRef=\"NADA\"/><Qty>1</Qty><QU>St</QU></Item>"
      u"<MarkupItem RNoPart=\"0040\"><MarkupType>ListInSubQty</MarkupType>"
      u"<MarkupSubQty><RefItem IDRef=\"P1\"/></MarkupSubQty><MarkupSubQty><RefItem IDRef=\"NIX\"/></MarkupSubQty>"
      u"<MarkupSubQty><RefItem IDRef=\"AB9\"/></MarkupSubQty></MarkupItem>"
      u"<PerfDescr ID=\"AB9\"><PerfNo>9</PerfNo><Description><CompleteText><DetailTxt><Text><p><span>Text</span>"
      u"</p></Text></DetailTxt></CompleteText></Description></PerfDescr>"
      u"</Itemlist></BoQBody></BoQCtgy>"_s,
      kTwoLevels));
  ASSERT_NE(root, nullptr);
  // Collects the critical errors alone, so warnings and comments cannot upset the exact comparison
  // below.
  QStringList critical;
  for (int i = 0; i < device_->Errors().FullCount(); ++i) {
    const TItemError& e = device_->Errors().GetItem(i);
    // Drops what stands before the first ": " and keeps the rest, so the comparison covers the
    // message itself without what leads up to it.
    if (e.Kind() == iekCriticalItemError) critical << e.Error().section(u": "_s, 1);
  }
  // The three come in the order of the items that refer. "AB9" is missing from the list because an
  // element with that ID exists, although it is a performance description and cannot be marked up.
  EXPECT_EQ(critical,
            (QStringList{u"Die Bezugsposition mit der ID \"NOPE\" ist in der Datei nicht vorhanden."_s,
                         u"Die Ausführungsbeschreibung mit der ID \"NADA\" ist in der Datei nicht vorhanden."_s,
                         u"Die zu bezuschlagende Position mit der ID \"NIX\" ist in der Datei nicht "
                         u"vorhanden."_s}))
      << device_->Errors().Errors().toStdString();
  const std::vector<TBQQuantityLineList::TMarkupRec> ids =
      FindNo(root, u"01.0040."_s)->CalcDataEstimate()->QuantityLines()->MarkupIDs();
  // Of the three listed references "P1", "NIX" and "AB9" just the first leads to a position, so
  // one line is left.
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(ids[0].ID, FindNo(root, u"01.0010."_s)->FID().AsLargeInt());
}

TEST_F(GAEBXMLTest, LenientNamesNamespacesCommentsAndItemlistWithoutSections) {
  // An upper-case element, a namespace prefix, comments and a processing instruction inside
  // values, a byte-order mark, and an item list straight in the body.
  const QByteArray bytes =
      "\xEF\xBB\xBF<g:GAEB xmlns:g=\"urn:any\"><g:GAEBInfo><g:Version>3.2</g:Version></g:GAEBInfo>"
      "<g:Award><g:DP>83</g:DP><g:BoQ><g:BoQInfo><g:Name>X</g:Name>"
      "<g:BoQBkdn><g:Type>Item</g:Type><g:Length>4</g:Length></g:BoQBkdn></g:BoQInfo><g:BoQBody><g:Itemlist>"
      "<g:ITEM rnopart=\"0010\"><!-- Kommentar --><g:Qty>1<!-- mitten -->2.5<?pi x?></g:Qty><g:QU>m</g:QU></g:ITEM>"
      "</g:Itemlist></g:BoQBody></g:BoQ></g:Award></g:GAEB>";
  // The prefixed names have to be matched by their local part, and "ITEM" and "rnopart" regardless
  // of letter case; the namespace "urn:any" is not one of GAEB's.
  TBQItem* root = Read(bytes);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(device_->Version(), gxv32);
  // The breakdown has no section level, so the full number is the item's part alone, "0010.".
  TBQItem* pos = FindNo(root, u"0010."_s);
  ASSERT_NE(pos, nullptr) << Tree(root).join(u'\n').toStdString();
  // The comment splits the value into "1" and "2.5"; the pieces have to be joined before the
  // number is read, giving 12.5. Taking the first piece alone would give 1.
  EXPECT_DOUBLE_EQ(pos->CalcDataEstimate()->FQuantity().AsFloat(), 12.5);
  EXPECT_EQ(pos->FUPUnit().AsString(), u"m"_s);
}

TEST_F(GAEBXMLTest, ProvisionalItemsAndAlternativesByPhase) {
  struct Case {
    QString dp, element;
    TItemPriceKinds kinds;
  };
  // The contractor's decision counts in phase 86 and is passed over in 83. It adds a toggle where
  // it goes against the item's default: WithTotal is turned by "No", WithoutTotal by "Yes". An
  // unknown Provis text gives no kind. In a group, a serial number makes an alternative and its
  // absence the base item, which BasReject toggles.
  const Case cases[] = {
      {u"86"_s, u"<Provis>WithTotal</Provis>"_s, {ipkProvisTP}},
      {u"86"_s, u"<Provis>WithTotal</Provis><ProvisAccpt>No</ProvisAccpt>"_s, {ipkProvisTP, ipkToggleProvis}},
      {u"83"_s, u"<Provis>WithTotal</Provis><ProvisAccpt>No</ProvisAccpt>"_s, {ipkProvisTP}},
      {u"86"_s, u"<Provis>WithoutTotal</Provis><ProvisAccpt>Yes</ProvisAccpt>"_s, {ipkProvisNoTP, ipkToggleProvis}},
      {u"83"_s, u"<Provis>Something</Provis>"_s, {}},
      {u"83"_s, u"<ALNGroupNo>2</ALNGroupNo><ALNSerNo>1</ALNSerNo>"_s, {ipkAlternate}},
      {u"86"_s, u"<ALNGroupNo>2</ALNGroupNo><Accepted>BasReject</Accepted>"_s, {ipkBase, ipkToggleBaseAlter}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.dp + c.element).toStdString());
    TBQItem* root = Read(Tender(u"<BoQCtgy RNoPart=\"01\"><BoQBody><Itemlist><Item RNoPart=\"0010\">"_s + c.element +
                                    u"<Qty>1</Qty><QU>St</QU></Item></Itemlist></BoQBody></BoQCtgy>"_s,
                                kTwoLevels, u"3.3"_s, u"2021-05"_s, c.dp));
    ASSERT_NE(root, nullptr);
    TBQItem* pos = FindNo(root, u"01.0010."_s);
    ASSERT_NE(pos, nullptr);
    // Compares the whole set, so a kind too many fails as well as one missing.
    EXPECT_EQ(pos->GetPriceKinds(TBQItem::ckContract), c.kinds);
  }
}

TEST_F(GAEBXMLTest, ListedMarkupNamesEarlierAndLaterPositions) {
  // "P1" stands before the markup item and "P2" after it, so the second reference has no target
  // yet when the markup item is met.
  TBQItem* root =
      Read(Tender(u"<BoQCtgy RNoPart=\"01\"><BoQBody><Itemlist>"
                  u"<Item ID=\"P1\" RNoPart=\"0010\"><Qty>2</Qty><QU>St</QU></Item>"
                  u"<MarkupItem ID=\"M1\" RNoPart=\"0020\"><MarkupType>ListInSubQty</MarkupType>"
                  u"<MarkupSubQty><RefItem IDRef=\"P1\"/><SubQty>1.5</SubQty></MarkupSubQty>"
                  u"<MarkupSubQty><RefItem IDRef=\"P2\"/></MarkupSubQty></MarkupItem>"
                  u"<Item ID=\"P2\" RNoPart=\"0030\"><Qty>4</Qty><QU>St</QU></Item>"
                  u"</Itemlist></BoQBody></BoQCtgy>"_s,
                  kTwoLevels));
  ASSERT_NE(root, nullptr);
  TBQItem* markup = FindNo(root, u"01.0020."_s);
  ASSERT_NE(markup, nullptr);
  EXPECT_EQ(markup->MarkupKind(), TBQItem::mkMarkupListed);
  const std::vector<TBQQuantityLineList::TMarkupRec> ids = markup->CalcDataEstimate()->QuantityLines()->MarkupIDs();
  // Both lines have to be there before they are used by index; a later position must not cost the
  // markup its line.
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids[0].ID, FindNo(root, u"01.0010."_s)->FID().AsLargeInt());
  EXPECT_EQ(ids[1].ID, FindNo(root, u"01.0030."_s)->FID().AsLargeInt());  // resolved when it was read
}

TEST_F(GAEBXMLTest, AdditionalTextsBecomeRemarksUnlessEmpty) {
  QByteArray bytes = Tender({}, kTwoLevels);
  // "<BoQ>" occurs once, since "<BoQInfo>" and "<BoQBody>" do not contain it, so the texts come in
  // right before the bill of quantities.
  bytes.replace("<BoQ>",
                "<AddText><DetailAddText><p><span>Vorbemerkung</span></p></DetailAddText></AddText>"
                "<AddText><OutlineAddText></OutlineAddText></AddText><BoQ>");
  // This text stands after the award and has to become the closing remark.
  bytes.replace("</Award>", "</Award><AddText><OutlineAddText><p><span>Schluss</span></p></OutlineAddText></AddText>");
  TBQItem* root = Read(bytes);
  ASSERT_NE(root, nullptr);
  const QStringList tree = Tree(root);
  // Three AddText elements went in; the one with an empty outline text makes no item.
  ASSERT_EQ(tree.size(), 2) << tree.join(u'\n').toStdString();
  TBQItem* pre = static_cast<TBQItem*>(root->GetFirstChild());
  // The place in the file decides the kind: before the BoQ a preliminary remark, after the award a
  // closing one. The outline text becomes the caption and the detail text the long text, so this
  // remark has no caption.
  EXPECT_EQ(pre->Kind(), ikPreRemark);
  EXPECT_EQ(pre->CapFull(), QString());
  EXPECT_TRUE(pre->FText().AsAnsiString().contains("Vorbemerkung"));
  TBQItem* sum = static_cast<TBQItem*>(pre->NextSibling());
  EXPECT_EQ(sum->Kind(), ikSumRemark);
  EXPECT_EQ(sum->CapFull(), u"Schluss"_s);
}

// Pictures of additional texts come into the remark's long text: the engine's processor embeds those
// of the long text where they stand; the converter without it hands out the pictures of both texts,
// which go to the end of the long text.
TEST_F(GAEBXMLTest, PicturesOfAdditionalTextsComeIntoTheLongText) {
  // The same picture goes into the outline and the detail text, so the number found in the RTF
  // tells which of the two texts gave theirs.
  const QByteArray png =
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
  QByteArray bytes = Tender({}, kTwoLevels);
  bytes.replace("<BoQ>",
                "<AddText><OutlineAddText><p><span>Lageplan</span><image Type=\"png\">" + png +
                    "</image></p></OutlineAddText><DetailAddText><p><span>Siehe Plan</span><image Type=\"png\">" + png +
                    "</image></p></DetailAddText></AddText><BoQ>");
  for (const bool engine : {true, false}) {
    SCOPED_TRACE(engine ? "engine's processor" : "converter");
    // Taking the engine's processor out of the registry leaves the plain converter to do the
    // reading.
    if (!engine) UnregisterGAEBXMLproc(&TGAEBXMLwpt::Class());
    TBQItem* root = Read(bytes);
    // Registered again before the first assertion: a failing ASSERT leaves the test at once, and
    // later tests would then run without the processor.
    if (!engine) RegisterGAEBXMLproc(&TGAEBXMLwpt::Class());
    ASSERT_NE(root, nullptr);
    auto* pre = static_cast<TBQItem*>(root->GetFirstChild());
    ASSERT_NE(pre, nullptr);
    EXPECT_EQ(pre->Kind(), ikPreRemark);
    EXPECT_EQ(pre->CapFull(), u"Lageplan"_s);
    const QByteArray rtf = pre->FText().AsAnsiString();
    EXPECT_TRUE(rtf.contains("Siehe Plan")) << rtf.toStdString();
    // The engine's processor embeds the picture of the long text alone, hence one; the converter
    // hands over both, hence two. "\pngblip" is the RTF word that starts a PNG picture.
    EXPECT_EQ(rtf.count("\\pngblip"), engine ? 1 : 2) << rtf.toStdString();
  }
}

TEST_F(GAEBXMLTest, ComplementsMakeAStandardTextItem) {
  // Used twice in one text with the same mark "3", so the reader must not merge two gaps because
  // their marks are equal.
  const QString complement =
      u"<TextComplement Kind=\"Bidder\" MarkLbl=\"3\"><ComplBody><p><span>...</span></p></ComplBody></TextComplement>"_s;
  TBQItem* root = Read(
      Tender(u"<BoQCtgy RNoPart=\"01\"><BoQBody><Itemlist><Item RNoPart=\"0010\"><Qty>1</Qty><QU>St</QU><Description>"
             u"<CompleteText><DetailTxt><Text><p><span>Fabrikat:</span></p></Text>"_s +
                 complement + u"<Text><p><span>Typ:</span></p></Text>"_s + complement +
                 u"</DetailTxt></CompleteText></Description></Item></Itemlist></BoQBody></BoQCtgy>"_s,
             kTwoLevels));
  ASSERT_NE(root, nullptr);
  TBQItem* pos = FindNo(root, u"01.0010."_s);
  ASSERT_NE(pos, nullptr);
  const std::unique_ptr<TTextParams> params = pos->CreateTextParams();
  // CreateTextParams gives null for an item without text additions, so this has to hold before the
  // entries are asked for.
  ASSERT_NE(params, nullptr);
  // The item is a standard-text item; its entries are the gaps of its text, the bidder's.
  EXPECT_TRUE(pos->IsLibStd());
  // Two gaps with the same mark are still two entries.
  ASSERT_EQ(params->EntryCount(), 2);
  EXPECT_TRUE(params->GetIsBidderEntry(0));
  EXPECT_TRUE(params->GetIsBidderEntry(1));
}

// A text of the STLB-Bau book: its number and the K-numbers of its gaps in the long and the short text,
// each with its role (the bidder's or the tendering party's) and GUID.
TEST_F(GAEBXMLTest, StandardServiceBookTextKeepsItsNumberAndGaps) {
  // Builds one gap. The role goes into Kind, and an empty guid writes an empty GUID attribute, as
  // used for the short text.
  const auto complement = [](int no, bool bidder, const QString& guid) {
    return u"<TextComplement Kind=\""_s + (bidder ? u"Bidder"_s : u"Owner"_s) + u"\" MarkLbl=\""_s +
           QString::number(no) + u"\" GUID=\""_s + guid +
           u"\"><ComplBody><span>'...'</span></ComplBody>"
           u"</TextComplement>"_s;
  };
  // One GUID is written without braces and one with them; both must come back with braces.
  const QString guid1 = u"1b4e28ba-2fa1-11d2-883f-0016d3cca427"_s;
  const QString guid2 = u"{2b4e28ba-2fa1-11d2-883f-0016d3cca427}"_s;
  TBQItem* root = Read(Tender(
      u"<BoQCtgy RNoPart=\"01\"><BoQBody><Itemlist><Item RNoPart=\"0010\"><Qty>1</Qty><QU>m2</QU><Description>"
      u"<CompleteText><DetailTxt><Text><p><span>Mauerwerk, Dicke:</span></p></Text>"_s +
          complement(1, false, guid1) + u"<Text><p><span>Fabrikat:</span></p></Text>"_s + complement(12, true, guid2) +
          u"</DetailTxt><OutlineText><OutlTxt><TextOutlTxt><span>Mauerwerk </span></TextOutlTxt>"_s +
          complement(1, false, QString()) +
          u"</OutlTxt></OutlineText></CompleteText><StLNo>1203412010      2</StLNo></Description></Item>"
          u"</Itemlist></BoQBody></BoQCtgy>"_s,
      kTwoLevels));
  ASSERT_NE(root, nullptr) << FirstError().toStdString();
  TBQItem* pos = FindNo(root, u"01.0010."_s);
  ASSERT_NE(pos, nullptr);
  const std::unique_ptr<TTextParams> params = pos->CreateTextParams();
  // The cast gives null unless the item was read as a text of the standard book, so it checks the
  // type as well. The pointer refers into params, which has to stay alive.
  auto* stl = dynamic_cast<TStLParams*>(params.get());
  ASSERT_NE(stl, nullptr);
  // The number is kept with its inner blanks, because the GAEB form is made of fixed columns;
  // LibNo shows the first ten digits divided, "1203412010" as "12/034.120.10".
  EXPECT_EQ(stl->AsGAEBNo(), u"1203412010      2"_s);
  EXPECT_EQ(stl->LibNo(), u"12/034.120.10"_s);
  ASSERT_EQ(stl->EntryCount(), 2);
  // The K-number is the mark padded to two digits with a letter for the role: mark 1 of the owner
  // is "01A", mark 12 of the bidder "12B".
  EXPECT_EQ(stl->GetFullKNr(0), u"01A"_s);
  EXPECT_EQ(stl->GetFullKNr(1), u"12B"_s);
  EXPECT_FALSE(stl->GetIsBidderEntry(0));
  EXPECT_TRUE(stl->GetIsBidderEntry(1));
  EXPECT_EQ(stl->GetGUIDs(0), u"{"_s + guid1 + u"}"_s);
  EXPECT_EQ(stl->GetGUIDs(1), guid2);
  // The short text has just one of the two gaps, and its K-number comes without the role letter.
  ASSERT_EQ(stl->EntryShortCount(), 1);
  EXPECT_EQ(stl->GetKNrShort(0), u"01"_s);
  EXPECT_TRUE(pos->CapFull().startsWith(u"Mauerwerk"_s)) << pos->CapFull().toStdString();
  EXPECT_TRUE(pos->FText().AsAnsiString().contains("Fabrikat")) << pos->FText().AsAnsiString().toStdString();
}

// Pictures of item texts end up in the long text: inline in 3.x, from the "Images" store in 2.0. A
// reference to a picture the store lacks is passed over.
TEST_F(GAEBXMLTest, PicturesOfTextsComeIntoTheLongText) {
  const QString png =
      u"iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=="_s;
  // The picture goes inside the paragraph, behind the words, so it is read as part of running
  // text.
  const auto item = [](const QString& picture) {
    return u"<BoQCtgy RNoPart=\"01\"><BoQBody><Itemlist><Item RNoPart=\"0010\"><Qty>1</Qty><QU>St</QU>"
           u"<Description><CompleteText><DetailTxt><Text><p><span>Ansicht:</span>"_s +
           picture + u"</p></Text></DetailTxt></CompleteText></Description></Item></Itemlist></BoQBody></BoQCtgy>"_s;
  };
  struct Case {
    const char* name;
    QByteArray file;
    bool picture;
  };
  // In 2.0 the text holds just a reference to the picture; the data stands in an Images element
  // after the award.
  QByteArray v20 = Tender(item(u"<img RefImage=\"IM_1\"/>"_s), kTwoLevels, u"2.0"_s, QString());
  v20.replace("</Award>",
              "</Award><Images><Image ID=\"IM_1\" Type=\"image/png\">" + png.toLatin1() + "</Image></Images>");
  QByteArray missing = v20;
  // Changes the reference and leaves the store alone, so the file still has a picture, but under
  // another ID.
  missing.replace("RefImage=\"IM_1\"", "RefImage=\"IM_7\"");
  const Case cases[] = {
      {"3.3 inline", Tender(item(u"<image Type=\"png\">"_s + png + u"</image>"_s), kTwoLevels), true},
      {"2.0 store", v20, true},
      {"2.0 unknown ID", missing, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBQItem* root = Read(c.file);
    ASSERT_NE(root, nullptr) << FirstError().toStdString();
    TBQItem* pos = FindNo(root, u"01.0010."_s);
    ASSERT_NE(pos, nullptr);
    const QByteArray rtf = pos->FText().AsAnsiString();
    // The words must survive in all rows: a picture that cannot be found costs the item nothing
    // but the picture.
    EXPECT_TRUE(rtf.contains("Ansicht:")) << rtf.toStdString();
    EXPECT_EQ(rtf.contains("\\pngblip"), c.picture) << rtf.toStdString();
  }
}

TEST_F(GAEBXMLTest, CostGroupsByCatalogueAndSplit) {
  const QString info = kTwoLevels +
                       u"<Ctlg><CtlgID>c1</CtlgID><CtlgType>cost group DIN 276 2018-12</CtlgType>"
                       u"<CtlgName>DIN 276</CtlgName></Ctlg>"_s;
  // Set before Read, which hands it to the new device.
  complete_cgs_ = true;
  // Two ways to assign a cost group stand side by side: a split of 40 percent that names two
  // groups, and an assignment of the item itself with an absolute quantity of 25.
  TBQItem* root = Read(Tender(
      u"<BoQCtgy RNoPart=\"01\"><BoQBody><Itemlist><Item RNoPart=\"0010\"><Qty>10</Qty><QU>m</QU>"
      u"<QtySplit GUID=\"3f2504e0-4f89-11d3-9a0c-0305e82c3301\"><QtyPcnt>40</QtyPcnt>"
      u"<CtlgAssign><CtlgID>c1</CtlgID><CtlgCode>331</CtlgCode></CtlgAssign>"
      u"<CtlgAssign><CtlgID>c1</CtlgID><CtlgCode>332</CtlgCode></CtlgAssign></QtySplit>"
      u"<CtlgAssign><CtlgID>c1</CtlgID><CtlgCode>341</CtlgCode><Quantity Type=\"Absolut\">25</Quantity></CtlgAssign>"
      u"</Item></Itemlist></BoQBody></BoQCtgy>"_s,
      info));
  ASSERT_NE(root, nullptr);
  TBQItem* pos = FindNo(root, u"01.0010."_s);
  ASSERT_NE(pos, nullptr);
  const std::vector<TCGPosEntry> entries = pos->CGs()->GetCGEntries(TBQItem::ckEstimate, true);
  ASSERT_EQ(entries.size(), 3u);
  // A missing code is reported and answered with an empty entry, so the checks after it run on
  // without reading a missing element.
  const auto entry = [&](const QString& code) {
    for (const TCGPosEntry& e : entries)
      if (e.CG == code) return e;
    ADD_FAILURE() << code.toStdString();
    return TCGPosEntry();
  };
  EXPECT_EQ(entry(u"341"_s).PosType, cgtQuantity);
  EXPECT_DOUBLE_EQ(entry(u"341"_s).Value.Value(), 25);
  // Groups belong to splits; an assignment made on the item itself has none.
  EXPECT_TRUE(entry(u"341"_s).Group.isEmpty());
  // Both groups of the split carry its 40 percent, and the split's GUID, put in braces, ties them
  // together. It is compared in upper case, so its letter case does not matter.
  for (const QString& code : {u"331"_s, u"332"_s}) {
    EXPECT_EQ(entry(code).PosType, cgtPercent);
    EXPECT_DOUBLE_EQ(entry(code).Value.Value(), 40);
    EXPECT_EQ(entry(code).Group.toUpper(), u"{3F2504E0-4F89-11D3-9A0C-0305E82C3301}"_s);
  }
  // The map is keyed by the CtlgID of the file, "c1", and not by the catalogue's name.
  TCG* cg = device_->FindCGMap(u"c1"_s);
  ASSERT_NE(cg, nullptr);
  // The year comes from the "2018-12" inside CtlgType.
  EXPECT_EQ(cg->FYear().AsInteger(), 2018);
}

TEST_F(GAEBXMLTest, CatalogueOf20ByNameAndFileDate) {
  struct Case {
    QString date;
    int year;
    QString code;
  };
  // In 2.0 the catalogue is a mere name without an edition, so the file's date chooses it: 2010
  // gives the edition of 2008, and no date gives that of 1981. The older one writes its groups
  // with dots and five places, so "331" becomes "3.3.1.0.0".
  for (const Case& c : {Case{u"2010-03-01"_s, 2008, u"331"_s}, Case{QString(), 1981, u"3.3.1.0.0"_s}}) {
    SCOPED_TRACE(c.year);
    QByteArray bytes = Tender(
        u"<BoQCtgy RNoPart=\"01\"><BoQBody><Itemlist><Item RNoPart=\"0010\"><Qty>1</Qty><QU>St</QU>"
        u"<CtlgAssign><CtlgNam>KatKgr</CtlgNam><CtlgCode>331</CtlgCode></CtlgAssign>"
        u"</Item></Itemlist></BoQBody></BoQCtgy>"_s,
        kTwoLevels, u"2.0"_s, u"2002-11"_s);
    // The date is added to the header info where the row has one; its absence is the second case.
    if (!c.date.isEmpty()) bytes.replace("</GAEBInfo>", "<Date>" + c.date.toUtf8() + "</Date></GAEBInfo>");
    device_ = Device();
    // The same steps as Read, but with completing switched on for this device directly, leaving
    // complete_cgs_ as it is.
    device_->CompleteCGs = true;
    stream_ = std::make_unique<MemoryStream>(bytes);
    device_->SetStream(stream_.get());
    TBQItem* root = device_->ReadBQ();
    ASSERT_NE(root, nullptr);
    TBQItem* pos = FindNo(root, u"01.0010."_s);
    ASSERT_NE(pos, nullptr);
    const std::vector<TCGPosEntry> entries = pos->CGs()->GetCGEntries(TBQItem::ckEstimate, true);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].CG, c.code);
    // Assignments of 2.0 give CtlgNam in place of an ID, so the name is the key.
    TCG* cg = device_->FindCGMap(u"KatKgr"_s);
    ASSERT_NE(cg, nullptr);
    EXPECT_EQ(cg->FYear().AsInteger(), c.year);
    // The system made here has the group, in the form the assignment names it.
    const std::unique_ptr<CGItemIndex> index = cg->Items()->CreateCGIdx();
    ASSERT_EQ(index->Count(), 1);
    EXPECT_EQ(index->No(0).trimmed(), c.code);
  }
}

// Fault: systems found or made for a tender had none of the groups it names, so writing the tender
// again failed with "... wurde in der Kostensystematik ... nicht gefunden".
TEST_F(GAEBXMLTest, SystemsGetTheGroupsTheTenderNamesAndTheTenderIsWrittenAgain) {
  // Gives the group numbers of a system sorted and joined, so one string shows missing, added and
  // doubled groups at once and does not depend on the order in which they were made.
  const auto groups_of = [](TCG* cg) {
    QStringList nos;
    const std::unique_ptr<CGItemIndex> index = cg->Items()->CreateCGIdx();
    for (int i = 0; i < index->Count(); ++i) nos << index->No(i).trimmed();
    nos.sort();
    return nos.join(u',');
  };
  const auto position = [](const QString& no, const QString& assigns) {
    return u"<Item RNoPart=\""_s + no + u"\"><Qty>10</Qty><QU>m</QU>"_s + assigns + u"</Item>"_s;
  };
  const auto assign = [](const QString& code) {
    return u"<CtlgAssign><CtlgID>c1</CtlgID><CtlgCode>"_s + code + u"</CtlgCode></CtlgAssign>"_s;
  };
  const QString info = kTwoLevels +
                       u"<Ctlg><CtlgID>c1</CtlgID><CtlgType>cost group DIN 276 2018-12</CtlgType>"
                       u"<CtlgName>DIN 276</CtlgName></Ctlg>"_s;
  // The catalogue info is the same in every tender of this test, so a later one names the system
  // that the first one made.
  const auto tender = [&](const QString& items) {
    return Tender(u"<BoQCtgy RNoPart=\"01\"><BoQBody><Itemlist>"_s + items + u"</Itemlist></BoQBody></BoQCtgy>"_s,
                  info);
  };
  complete_cgs_ = true;
  // Named twice, in splits and in another letter case: each group once.
  const auto split = [&](const QString& code) {
    return u"<QtySplit><QtyPcnt>50</QtyPcnt>"_s + assign(code) + u"</QtySplit>"_s;
  };
  TBQItem* root =
      Read(tender(position(u"0010"_s, assign(u"331"_s)) + position(u"0020"_s, split(u"341"_s) + split(u"332"_s)) +
                  position(u"0030"_s, assign(u"34a"_s)) + position(u"0040"_s, assign(u"34A"_s)) +
                  position(u"0050"_s, assign(u"331"_s))));
  // Seven assignments name five spellings of four groups: "331" comes twice, and "34a" and "34A"
  // are one group that keeps the spelling met first.
  ASSERT_NE(root, nullptr);
  TCG* din = device_->FindCGMap(u"c1"_s);
  ASSERT_NE(din, nullptr);
  EXPECT_EQ(groups_of(din), u"331,332,341,34a"_s);

  // Written again as a tender: no group is missing, every assignment is there.
  TGAEBXMLDevice writer(&Project());
  // A second device does the writing. The phase is set after Assign, so the tender is written as
  // 83 whatever Assign brings along.
  writer.Assign(device_.get());
  writer.SetDPKind(gkD83);
  MemoryStream out;
  writer.SetStream(&out);
  writer.WriteBQ(*root);
  // A group missing from its system would show up here as a critical error of the writer.
  EXPECT_EQ(writer.Errors().CriticalCount(), 0) << writer.Errors().Errors().toStdString();
  const QString written = QString::fromUtf8(out.Bytes());
  for (const QString& code : {u"331"_s, u"332"_s, u"341"_s})
    EXPECT_TRUE(written.contains(u"<CtlgCode>"_s + code + u"</CtlgCode>"_s)) << code.toStdString();

  // A second tender into the same project finds the system and adds only what it lacks.
  ASSERT_NE(Read(tender(position(u"0010"_s, assign(u"332"_s)) + position(u"0020"_s, assign(u"351"_s)))), nullptr);
  // Still one system, so the second tender found the first one's instead of making another. That
  // also keeps din, taken before that read, the system to look at.
  EXPECT_EQ(Content().CGs()->Count(), 1);
  // "332" was there already and comes in no second time; "351" is the one group added.
  EXPECT_EQ(groups_of(din), u"331,332,341,34a,351"_s);

  // Without completing, systems stay as they are.
  complete_cgs_ = false;
  ASSERT_NE(Read(tender(position(u"0010"_s, assign(u"361"_s)))), nullptr);
  // The tender named "361", but without completing the system does not get it.
  EXPECT_EQ(groups_of(din), u"331,332,341,34a,351"_s);
}

// --- Element helpers ------------------------------------------------------------------------------------------

TEST_F(GAEBXMLTest, CatalogueNumberIsCutUpTo31AndWrittenWholeLater) {
  // Built by hand and not read from a file, because this test is about the writer alone.
  TBQItem* bq = NewBQ();
  TBQItem* pos = Child(Child(bq, ikStruct, u"01"_s), ikPosition, u"01.0010"_s);
  // 45 characters, five more than the 40 that versions up to 3.1 take.
  const QString no = QString(45, u'7');
  pos->SetTLKNo(no);
  pos->Post();
  struct Case {
    TGAEBXMLVersion version;
    QString written;
    int errors;
  };
  // For 3.1 the number is cut to its first 40 characters and two messages follow; for 3.2 all 45
  // are written and nothing is reported.
  for (const Case& c : {Case{gxv31, no.left(40), 2}, Case{gxv32, no, 0}}) {
    SCOPED_TRACE(int(c.version));
    auto dev = Device();
    dev->SetVersion(c.version);
    dev->SetDPKind(gkD83);
    XmlDocument doc;
    ASSERT_TRUE(doc.LoadFromText(u"<Item/>").ok);
    // Writes into a bare Item element, so the one step can be checked without producing a whole
    // tender.
    dev->WriteWICNo(*pos, doc.DocumentElement());
    EXPECT_EQ(GAEBChildText(doc.DocumentElement(), u"WICNo"), c.written);
    ASSERT_EQ(dev->Errors().FullCount(), c.errors);
    if (c.errors > 0) {
      // The order matters: first the error that names the length found, then the comment that the
      // number was cut.
      EXPECT_EQ(dev->Errors().GetItem(0).Kind(), iekItemError);
      EXPECT_TRUE(dev->Errors().GetItem(0).Error().contains(u"(45)"_s))
          << dev->Errors().GetItem(0).Error().toStdString();
      EXPECT_EQ(dev->Errors().GetItem(1).Kind(), iekComment);
      EXPECT_TRUE(dev->Errors().GetItem(1).Error().contains(u"Wurde gekürzt!"_s));
    }
  }
  // In phase 84 the element is left out entirely instead of being written empty.
  auto bid = Device();
  bid->SetDPKind(gkD84);
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadFromText(u"<Item/>").ok);
  bid->WriteWICNo(*pos, doc.DocumentElement());
  EXPECT_TRUE(GAEBChild(doc.DocumentElement(), u"WICNo").IsNull());
}

TEST_F(GAEBXMLTest, AddressesAreWrittenByVersionAndReadBack) {
  auto dev = Device();
  dev->SetVersion(gxv32);
  dev->SetDPKind(gkD83);
  TProjAddress& own = dev->AG();
  // Longer than the 40 characters that Name1 may have, so the writer has to cut it.
  own.SetName1(u"Gemeinde Lindenau mit einem Namen, der deutlich länger als vierzig Zeichen ist"_s);
  // Phone and bank are filled so that their absence in the written element means something.
  own.SetTelefon(u"0123"_s);
  own.Banks().SetName(0, u"Sparkasse"_s);
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadFromText(u"<OWN/>").ok);
  dev->WriteAddress(doc.DocumentElement(), own, true);
  const XmlNode adr = GAEBChild(doc.DocumentElement(), u"Address");
  QStringList names;
  for (XmlNode c = adr.FirstChild(); c; c = c.NextSibling()) names << c.Name();
  // Street, PCode and City are written though the test sets none, while the phone and bank set
  // above stay out.
  EXPECT_EQ(names, (QStringList{u"Name1"_s, u"Street"_s, u"PCode"_s, u"City"_s}));
  // Cut when writing. The reverse does not hold: the part below reads a longer name and keeps it
  // whole.
  EXPECT_EQ(GAEBChildText(adr, u"Name1").size(), 40);

  // Reading takes the whole over-long name, the sector by its table, and the banks.
  TBQItem* root = Read(
      Tender({}, kTwoLevels)
          .replace("<BoQ>",
                   "<CTR><SectorType>Dealer</SectorType><BidderNo>B-7</BidderNo><Address><Name1>Bau GmbH &amp; Co. "
                   "KG Niederlassung Süd mit langem Namen</Name1><Street>Weg 1</Street><PCode>1</PCode><City>X</City>"
                   "<Bank><Lbl>Bank</Lbl><AcctNo>42</AcctNo></Bank></Address></CTR><BoQ>"));
  ASSERT_NE(root, nullptr);
  TProjAddress& ctr = device_->AN();
  // The XML entity arrives as a plain "&", and the name is longer than 40 characters without being
  // cut.
  EXPECT_EQ(ctr.Name1(), u"Bau GmbH & Co. KG Niederlassung Süd mit langem Namen"_s);
  // The sector is stored as a number; "Dealer" is entry 3 of its table.
  EXPECT_EQ(ctr.Branche(), 3);
  EXPECT_EQ(ctr.BidderNo(), u"B-7"_s);
  EXPECT_EQ(ctr.Banks().Name(0), u"Bank"_s);
  EXPECT_EQ(ctr.Banks().Konto(0), u"42"_s);
}

TEST_F(GAEBXMLTest, DiscountsAndBidderCommentsOfItems) {
  TBQItem* root =
      Read(Tender(u"<BoQCtgy RNoPart=\"01\"><BoQBody><Itemlist><Item RNoPart=\"0010\"><Qty>1</Qty><QU>St</QU>"
                  u"<BidComm><p><span>x</span></p></BidComm><BidComm><p><span>Bitte beachten</span></p></BidComm>"
                  u"</Item></Itemlist></BoQBody><Totals><DiscountAmt>150.5</DiscountAmt></Totals></BoQCtgy>"_s,
                  kTwoLevels));
  ASSERT_NE(root, nullptr);
  TBQItem* section = FindNo(root, u"01."_s);
  ASSERT_NE(section, nullptr);
  // DiscountAmt in the section's Totals is an amount of money, so the kind has to be the absolute
  // one; 150.5 would mean something else as a percentage.
  EXPECT_EQ(section->CalcDataEstimate()->DiscountKind(), dkAbsolute);
  EXPECT_DOUBLE_EQ(section->CalcDataEstimate()->FDiscount().AsFloat(), 150.5);
  TBQItem* pos = FindNo(root, u"01.0010."_s);
  const QByteArray note = pos->FNotice().AsAnsiString();
  // The item has two BidComm elements. The text of the second must be in the note, and the "x" of
  // the first must not stand there as a paragraph of its own.
  EXPECT_TRUE(note.contains("Bitte beachten")) << note.toStdString();
  EXPECT_FALSE(note.contains("x\\par")) << note.toStdString();
}

// Descriptions, questions and answers of the project, and the unit-price decimals the tender prescribes:
// taken from 3.1 on when 2 or 3, and, for the bidder's program, the decimals it then works with.
TEST_F(GAEBXMLTest, ProjectDescriptionsCommunicationAndUnitPriceDecimals) {
  struct Case {
    QString version;
    QString frac;      // UPFracDig, none when empty
    int dictated;      // 0: none
    int max_decimals;  // of the bidder's unit prices
  };
  // 2 and 3 are taken, with blanks round them allowed. 4, "2.5" and a missing element dictate
  // nothing, and then the bidder's unit prices keep up to 3 places. In 3.0 even a valid 2 is
  // passed over.
  const Case cases[] = {
      {u"3.3"_s, u"2"_s, 2, 2}, {u"3.3"_s, u" 3 "_s, 3, 3}, {u"3.1"_s, u"2"_s, 2, 2}, {u"3.3"_s, QString(), 0, 3},
      {u"3.3"_s, u"4"_s, 0, 3}, {u"3.3"_s, u"2.5"_s, 0, 3}, {u"3.0"_s, u"2"_s, 0, 3},  // the element came with 3.1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.version + u' ' + c.frac).toStdString());
    QByteArray bytes = Tender(QString(), QString(), c.version, QString());
    // Patched in at the end of PrjInfo. The project's description has one bold word, so the test
    // can tell whether formats survive the conversion.
    bytes.replace("<LblPrj>Projekt</LblPrj></PrjInfo>",
                  "<LblPrj>Projekt</LblPrj><Descrip><p><span>Neubau der </span><span style=\"font-weight:bold\">"
                  "Kita</span></p></Descrip><Communication><Question>Baubeginn?</Question><Response>Mai"
                  "</Response></Communication>" +
                      (c.frac.isEmpty() ? QByteArray() : "<UPFracDig>" + c.frac.toUtf8() + "</UPFracDig>") +
                      "</PrjInfo>");
    device_ = Device();
    // Has to come before ReadHeader, because the decimals are set in the project while the header
    // is read.
    device_->SetIsBidderPrg(true);
    MemoryStream stream(bytes);
    ASSERT_EQ(device_->ReadHeader(stream), gkD83);
    const TProjInfo& info = device_->ProjInfo();
    // Nothing dictated is a null and not a 0, so the value may be asked for only in the other
    // rows.
    EXPECT_EQ(info.DictatedUPDecs().IsNull(), c.dictated == 0);
    if (c.dictated != 0) {
      EXPECT_EQ(info.DictatedUPDecs().Value(), c.dictated);
    }
    // Asks the project and not the device. The project is the same for all rows, so the dictated 2
    // of the third row must not linger: the fourth dictates nothing and has to find 3 again.
    const TDecs decs = Project().GetDecs_(TProject::dkUP, QString(), 0);
    EXPECT_EQ(decs.Min, 2);
    EXPECT_EQ(decs.Max, c.max_decimals);
    ASSERT_EQ(info.Descrip().Count(), 1);
    // The XHTML of the file is stored as RTF, where the bold span turns into the control word
    // "\b".
    const QString rtf = info.Descrip().Text(0);
    EXPECT_TRUE(rtf.startsWith(u"{\\rtf"_s) && rtf.contains(u"\\b Kita"_s)) << rtf.toStdString();
    ASSERT_EQ(info.Communication().Count(), 1);
    EXPECT_EQ(info.Communication().Question(0), u"Baubeginn?"_s);
    EXPECT_EQ(info.Communication().Answer(0), u"Mai"_s);
  }
}

// --- The document kept between ReadHeader and ReadBQ --------------------------------------------------------------

// ReadBQ after ReadHeader reads what its source holds now, never the document kept from before: another
// stream, the same stream with other bytes of the same length, another file, the same file rewritten.
TEST_F(GAEBXMLTest, ReadBQAfterReadHeaderReadsTheSourceAsItIsNow) {
  // The two tenders made with this differ in the caption alone, which is how a read shows which
  // bytes it came from.
  const auto tender = [](const QString& caption) {
    return Tender(
        u"<Item ID=\"I1\" RNoPart=\"0010\"><Qty>1</Qty><QU>m</QU><Description><OutlineText><OutlTxt>"
        u"<TextOutlTxt><span>"_s +
        caption + u"</span></TextOutlTxt></OutlTxt></OutlineText></Description></Item>"_s);
  };
  const QByteArray first = tender(u"Aushub"_s);
  const QByteArray second = tender(u"Planum"_s);  // as long as the first
  // "Aushub" and "Planum" have six letters each. With equal sizes, a check of the length alone
  // would take the kept document for the new one.
  ASSERT_EQ(first.size(), second.size());
  // A failed or empty read gives a marker text, so the comparison fails with a readable message
  // and does not follow a null pointer.
  const auto caption = [](TBQItem* root) {
    return root == nullptr || root->GetFirstChild() == nullptr
               ? u"(nichts gelesen)"_s
               : static_cast<TBQItem*>(root->GetFirstChild())->CapFull();
  };

  // The same stream unchanged: the kept document serves, with the same result as a fresh read.
  auto dev = Device();
  MemoryStream a(first);
  EXPECT_EQ(dev->ReadHeader(a), gkD83);
  // The read starts where the stream stands, so it has to be set back to the start after the
  // header was read.
  a.SetPosition(0);
  dev->SetStream(&a);
  EXPECT_EQ(caption(dev->ReadBQ()), u"Aushub"_s);
  // Even when the kept document serves, the stream ends where a real read would have left it, so a
  // caller cannot tell the difference.
  EXPECT_EQ(a.Position(), a.Size());

  // Another stream object.
  dev = Device();
  MemoryStream b(second);
  a.SetPosition(0);
  EXPECT_EQ(dev->ReadHeader(a), gkD83);
  // The header came from a, but the source set last is b, and that one counts.
  dev->SetStream(&b);
  EXPECT_EQ(caption(dev->ReadBQ()), u"Planum"_s);

  // The same stream object holding other bytes of the same length.
  dev = Device();
  // The stream object and the length stay the same and just the content changes, so neither of
  // them is enough to recognise the kept document.
  a.SetBytes(first);
  EXPECT_EQ(dev->ReadHeader(a), gkD83);
  a.SetBytes(second);
  dev->SetStream(&a);
  EXPECT_EQ(caption(dev->ReadBQ()), u"Planum"_s);

  // The same stream read from another position: what lies before is not part of the document.
  dev = Device();
  MemoryStream padded(QByteArray("   ") + first);
  EXPECT_EQ(dev->ReadHeader(padded), gkD83);
  // The header was read from position 0 with three blanks in front; starting at 3 leaves them out,
  // and the document begins directly at its first tag.
  padded.SetPosition(3);
  dev->SetStream(&padded);
  EXPECT_EQ(caption(dev->ReadBQ()), u"Aushub"_s);

  // Another file, and the same file rewritten.
  const testsupport::TempFolder folder;
  const QString one = folder.Write(u"a.X83"_s, first);
  const QString two = folder.Write(u"b.X83"_s, second);
  dev = Device();
  EXPECT_EQ(dev->ReadHeader(one), gkD83);
  // A file name set after the header was read replaces the file that ReadHeader was given.
  dev->SetFileName(two);
  EXPECT_EQ(caption(dev->ReadBQ()), u"Planum"_s);
  dev = Device();
  EXPECT_EQ(dev->ReadHeader(one), gkD83);
  folder.Write(u"a.X83"_s, second);
  // No SetFileName is needed here: ReadBQ goes back to the file given to ReadHeader. It was
  // rewritten with the same number of bytes, so its size does not give the change away.
  EXPECT_EQ(caption(dev->ReadBQ()), u"Planum"_s);

  // A header that did not read keeps nothing: the read after it reports the same fault.
  dev = Device();
  // Half a document breaks off inside its elements, which is reported as a damaged file by
  // exception and not as an entry in the error list.
  MemoryStream broken(first.left(first.size() / 2));
  EXPECT_THROW((void)dev->ReadHeader(broken), EGAEBFileDamaged);
  // Set back so that ReadBQ meets the same broken start; from the middle it would fail for another
  // reason.
  broken.SetPosition(0);
  EXPECT_THROW((void)dev->ReadBQ(), EGAEBFileDamaged);
}

// --- Bad input ----------------------------------------------------------------------------------------------------

TEST_F(GAEBXMLTest, BadInputGivesOneGermanCriticalErrorAndNoTree) {
  // Empty bytes, plain text, unclosed XML of another kind, and a document type that declares an
  // external entity. The last one is well-formed but refused as a whole, so the entity's target
  // never becomes a version.
  const QByteArray cases[] = {
      "",
      "Das ist kein XML",
      "<Angebot><Teil>",  // cut, and no DA XML (a cut DA XML file is refused as damaged)
      "<?xml version=\"1.0\"?><!DOCTYPE GAEB [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
      "<GAEB><GAEBInfo><Version>&x;</Version></GAEBInfo></GAEB>",
  };
  for (const QByteArray& bytes : cases) {
    SCOPED_TRACE(bytes.left(40).toStdString());
    // Both ways in have to refuse: no tree from ReadBQ and no phase from ReadHeader.
    EXPECT_EQ(Read(bytes), nullptr);
    EXPECT_EQ(Header(bytes), gkUnknown);
  }
  // Read once more so that device_ holds the errors of this text and not those of the last case.
  EXPECT_EQ(Header("Das ist kein XML"), gkUnknown);
  EXPECT_EQ(device_->Errors().CriticalCount(), 1);
  EXPECT_TRUE(FirstError().startsWith(u"Die Datei ist keine lesbare GAEB-XML-Datei"_s));
}

// Bytes that are not valid in the file's encoding, or an encoding name the reader does not know, were
// read with replacement characters in silence. The tender still opens, now with one warning that
// names the first line and the count, or the encoding; also when the probe's parse is taken up.
TEST_F(GAEBXMLTest, CharactersTheEncodingDoesNotAllowAreReadWithOneWarning) {
  const QByteArray tender = testsupport::ReadTestData(u"gaebxml/tender-3.3.X83"_s);
  // Checks that the sentence is really in the test data; otherwise the replacement below would do
  // nothing and the Latin-1 rows would test a valid file.
  ASSERT_TRUE(tender.contains("Boden der Klasse 3 bis 5 l\xC3\xB6sen"));
  // The umlauts of one line written in Latin-1: "l\xF6sen" and "\xE4" are no UTF-8.
  QByteArray latin1 = tender;
  // The literal is split after "\xF6" because a hex escape takes as many hex digits as follow: the
  // "de" of "den" would become part of it. In "l\xF6sen" the "s" ends the escape by itself. Two
  // bytes are now invalid in UTF-8, the 2 of the expected warning.
  latin1.replace("Boden der Klasse 3 bis 5 l\xC3\xB6sen",
                 "B\xF6"
                 "den der Klasse 3 bis 5 l\xF6sen");
  // Counts the line breaks before the sentence and adds one. It is counted in the unchanged
  // tender, which is right for the changed one too, as the replacement adds no line break.
  const int64_t line = tender.left(tender.indexOf("Boden der Klasse")).count('\n') + 1;
  // Made from the Latin-1 bytes, so this file has both faults. Just the unknown encoding may be
  // reported, not the two characters as well.
  QByteArray unknown = latin1;
  unknown.replace("encoding=\"UTF-8\"", "encoding=\"ISO-8859-15\"");
  struct Case {
    const char* name;
    QByteArray bytes;
    QString warning;  // empty: none
  };
  const Case cases[] = {
      {"valid", tender, {}},
      {"Latin-1 bytes in UTF-8", latin1,
       QStringLiteral("Die Datei enthält 2 Zeichen, die in der Kodierung \"UTF-8\" ungültig sind (das erste in "
                      "Zeile %1); sie wurden als Ersatzzeichen \"\uFFFD\" gelesen.")
           .arg(line)},
      {"unknown encoding", unknown,
       u"Die Kodierung \"ISO-8859-15\" der Datei ist unbekannt. Die Datei wurde als UTF-8 gelesen; Umlaute und "
       u"Sonderzeichen können falsch sein."_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // After the probe the document is already parsed, so the warning has to be carried over with
    // it; reading at once finds it on the spot.
    for (const bool probed : {false, true}) {
      SCOPED_TRACE(probed ? "after the probe" : "read at once");
      auto dev = Device();
      MemoryStream stream(c.bytes);
      if (probed) {
        ASSERT_EQ(dev->ReadHeader(stream), gkD83);
        stream.SetPosition(0);
      }
      dev->SetStream(&stream);
      TBQItem* bq = dev->ReadBQ();
      ASSERT_NE(bq, nullptr);
      EXPECT_EQ(dev->Errors().CriticalCount(), 0);
      // Filtered by the word that both warnings contain, so other messages about the tender do not
      // disturb the count.
      QStringList warnings;
      for (int i = 0; i < dev->Errors().FullCount(); ++i) {
        if (dev->Errors().GetItem(i).Error().contains(u"Kodierung"_s)) warnings << dev->Errors().GetItem(i).Error();
      }
      // Comparing lists and not searching for the text makes sure that the warning comes once and
      // is not repeated after the probe.
      EXPECT_EQ(warnings, c.warning.isEmpty() ? QStringList() : QStringList{c.warning});
    }
  }
}

TEST_F(GAEBXMLTest, DeeplyNestedSectionsStopWithACriticalError) {
  QByteArray body;
  // Far deeper than any real tender, so that a recursive walk without a limit would run out of
  // stack.
  const int depth = 100000;
  body.reserve(depth * 40);
  for (int i = 0; i < depth; ++i) body += "<BoQCtgy RNoPart=\"1\"><BoQBody>";
  for (int i = 0; i < depth; ++i) body += "</BoQBody></BoQCtgy>";
  TBQItem* root = Read(Tender(QString::fromLatin1(body)));
  // Either outcome is right. The XML loader may refuse the nesting, which gives no tree, or the
  // body walk stops at its limit and reports it once, keeping the tree read so far.
  if (root == nullptr) {
    EXPECT_GE(device_->Errors().CriticalCount(), 1);  // refused by the document loader
  } else {
    EXPECT_EQ(device_->Errors().CriticalCount(), 1);
    EXPECT_TRUE(FirstError().contains(u"verschachtelt"_s)) << FirstError().toStdString();
  }
}

// --- The hand-made tender ------------------------------------------------------------------------------------

TEST_F(GAEBXMLTest, HandMadeTenderValidatesAndReadsIntoTheExpectedTree) {
  const QString file = testsupport::TestDataPath(u"gaebxml/tender-3.3.X83"_s);
  // Checks the test data itself, so that a wrong expectation below cannot be blamed on a file
  // outside the schema. Being an EXPECT, it lets the reading go on.
  EXPECT_TRUE(testsupport::MatchesSchema(file, u"GAEB_DA_XML_83_3.3_2021-05.xsd"_s));

  // Read works on bytes; the device is set up by hand here so that the route by file name is used.
  device_ = Device();
  device_->SetFileName(file);
  TBQItem* root = device_->ReadBQ();
  ASSERT_NE(root, nullptr) << FirstError().toStdString();
  EXPECT_EQ(device_->DPKind(), gkD83);
  EXPECT_EQ(device_->Version(), gxv33a);
  EXPECT_EQ(root->FNo().AsString(), u"LV-01"_s);
  EXPECT_EQ(root->CapFull(), u"Rohbauarbeiten"_s);
  // One digit for the lot, two for each of two levels, four for the item and one for the index, as
  // in "1.01.01.0020.A".
  EXPECT_EQ(device_->OZ().GetMask(), u"12233PPPPI"_s);
  EXPECT_EQ(device_->ProjInfo().No(), u"P-2026-17"_s);
  EXPECT_EQ(device_->ProjInfo().Cap(), u"Neubau Kita Lindenweg"_s);
  EXPECT_EQ(device_->LVInfo().AwardKind().Value(), 1);
  // Equal to the seven items of the tree below, three sections and four positions.
  EXPECT_EQ(device_->MaxProgress, 7);

  EXPECT_EQ(Tree(root), (QStringList{
                            u"0G 1.|Los 1 Kita"_s,
                            u"1G 1.01.|Erdarbeiten"_s,
                            u"2G 1.01.01.|Baugrube"_s,
                            u"3P 1.01.01.0010.|Baugrubenaushub"_s,
                            u"3P 1.01.01.0020.A|Planum"_s,
                            u"3P 1.01.01.0030.|Handaushub"_s,
                            u"3P 1.01.01.0040.|Wie 0010, jedoch Fels"_s,
                        }))
      << Tree(root).join(u'\n').toStdString();
  // The first position is checked closely for quantity, unit and text, and serves below as the
  // target that position 0040 refers to.
  TBQItem* first = FindNo(root, u"1.01.01.0010."_s);
  EXPECT_DOUBLE_EQ(first->CalcDataEstimate()->FQuantity().AsFloat(), 125.5);
  EXPECT_EQ(first->FUPUnit().AsString(), u"m3"_s);
  const QByteArray rtf = first->FText().AsAnsiString();
  EXPECT_TRUE(rtf.startsWith("{\\rtf")) << rtf.left(80).toStdString();
  EXPECT_TRUE(rtf.contains("laden")) << rtf.toStdString();
  EXPECT_EQ(FindNo(root, u"1.01.01.0040."_s)->RefPosition(), first);
  EXPECT_TRUE(FindNo(root, u"1.01.01.0020.A"_s)->IsUPSplitt());
}

TEST_F(GAEBXMLTest, TheSameTenderIn31And20GivesTheSameTree) {
  const QByteArray v33 = testsupport::ReadTestData(u"gaebxml/tender-3.3.X83"_s);
  TBQItem* root = Read(v33);
  ASSERT_NE(root, nullptr);
  // Kept as strings, so the two later reads can be compared with it after the device has been
  // replaced.
  const QStringList expected = Tree(root);
  const QString mask = device_->OZ().GetMask();

  // 3.1 in the namespace of 2004, an element in upper case and a comment inside an item.
  QByteArray v31 = v33;
  // Each replacement needs the exact spelling of the test file. The comment put into the item
  // contains a Qty of 9, which a search through raw text would find before the real one.
  v31.replace("http://www.gaeb.de/GAEB_DA_XML/DA83/3.3", "http://www.gaeb.de/GAEB_DA_XML/200407")
      .replace("<Version>3.3</Version>", "<Version>3.1</Version>")
      .replace("<VersDate>2021-05</VersDate>", "<VersDate>2009-12</VersDate>")
      .replace("<Qty>125.500</Qty>", "<QTY>125.500</QTY>")
      .replace("<Item ID=\"I1\" RNoPart=\"0010\">", "<Item ID=\"I1\" RNoPart=\"0010\"><!-- Hinweis <Qty>9</Qty> -->");
  root = Read(v31);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(device_->Version(), gxv31a);
  EXPECT_EQ(Tree(root), expected);
  EXPECT_EQ(device_->OZ().GetMask(), mask);
  // 125.5 comes from the element in upper case; 9 would mean that the comment had been read as
  // content.
  EXPECT_DOUBLE_EQ(FindNo(root, u"1.01.01.0010."_s)->CalcDataEstimate()->FQuantity().AsFloat(), 125.5);

  // 2.0 without namespace, with its own labels and the long English flag texts; its texts are mixed
  // content, so the file carries no indentation.
  QByteArray v20 = QString::fromUtf8(v33).replace(QRegularExpression(u">\\s+<"_s), u"><"_s).toUtf8();
  // Patterns such as "NamePrj>" start without "<", so opening and closing tags change together.
  // The labels of the project and of the bill of quantities both become "Lbl" and can then be told
  // apart just by the element they stand in.
  v20.replace(" xmlns=\"http://www.gaeb.de/GAEB_DA_XML/DA83/3.3\"", "")
      .replace("<Version>3.3</Version>", "<Version>2.0</Version>")
      .replace("<VersDate>2021-05</VersDate>", "<VersDate>2002-11</VersDate>")
      .replace("NamePrj>", "Name>")
      .replace("LblPrj>", "Lbl>")
      .replace("LblBoQ>", "Lbl>")
      .replace("<UPBkdn>Yes</UPBkdn>", "<UPBkdn>Request for UP breakdown</UPBkdn>")
      .replace("<Provis>WithTotal</Provis>", "<Provis>With item total</Provis>");
  root = Read(v20);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(device_->Version(), gxv20);
  EXPECT_EQ(Tree(root), expected);
  // In this version the number comes from "Name" inside PrjInfo, and must not be mixed up with the
  // "Name" of the bill of quantities.
  EXPECT_EQ(device_->ProjInfo().No(), u"P-2026-17"_s);
  EXPECT_TRUE(FindNo(root, u"1.01.01.0020.A"_s)->IsUPSplitt());
  // The long text "With item total" has to mean the same as WithTotal in later versions.
  EXPECT_EQ(FindNo(root, u"1.01.01.0030."_s)->GetPriceKinds(TBQItem::ckContract), TItemPriceKinds{ipkProvisTP});
}

// --- Texts converted ahead on threads -------------------------------------------------------------------

// Every item in tree order with what the reader gave it: kind, number, caption, long text as stored,
// and the entries of its text additions.
QStringList ItemDump(TBQItem* root) {
  // More thorough than Tree: formats, gaps and gap contents count here, since a text converted on
  // another thread might differ in just these.
  QStringList out;
  root->Enum(
      [&out](TBQItem* item) {
        // Takes the stored RTF and not its plain text, so a lost format or a swapped text shows
        // even where the words are equal.
        QString line = TBQItem::GetKindStr(item->Kind()) + u'|' + item->FNo().AsString() + u'|' + item->CapFull() +
                       u'|' + QString::fromLatin1(item->FText().AsAnsiString());
        if (const std::unique_ptr<TTextParams> params = item->CreateTextParams()) {
          // The type comes first, so two kinds of additions with equal entries still differ. Each
          // entry then gives its number, B for the bidder or A otherwise, and its content.
          line += u'|' + params->TypeName();
          for (int i = 0; i < params->EntryCount(); ++i)
            line += u'|' + params->GetVarNr(i) + (params->GetIsBidderEntry(i) ? u"B"_s : u"A"_s) + params->GetEntry(i);
        }
        out << line;
      },
      true);
  return out;
}

// A body of many positions whose texts use what the text reader knows: character formats, lists,
// tables, umlauts, complements of both roles, a position repeating another one's text (read with
// empty complements ignored), sub-descriptions and texts that are no XHTML at all.
QString ManyTextsBody(int sections, int positions) {
  QString body;
  // Sections count from 1 and are padded to two digits, to match the breakdown in kTwoLevels that
  // the caller passes along.
  for (int s = 1; s <= sections; ++s) {
    body += u"<BoQCtgy RNoPart=\""_s + QString::number(s).rightJustified(2, u'0') + u"\"><LblTx><p><span>Abschnitt "_s +
            QString::number(s) + u"</span></p></LblTx><BoQBody><Itemlist>"_s;
    for (int p = 1; p <= positions; ++p) {
      // Numbers go up in tens with four digits: position 13 is "0130". 999 positions per section
      // are the most that fit.
      const QString no = QString::number(p * 10).rightJustified(4, u'0');
      QString text = u"<Text><p><span style=\"font-weight:bold\">Position "_s + no +
                     u"</span><span> für Fläche ä/ö/ü 12,50 €</span></p>"_s;
      // The features come at intervals of 3, 5, 4, 7, 11 and 13, so they meet in changing
      // combinations: position 15 has both a list and a table.
      if (p % 3 == 0) text += u"<ol><li><span>eins</span></li><li><span>zwei</span></li></ol>"_s;
      if (p % 5 == 0) text += u"<table><tr><td style=\"width:2cm\">a</td><td>b</td></tr></table>"_s;
      text += u"</Text>"_s;
      // Of every fourth position those divisible by 8 have the owner's gap and the others the
      // bidder's: 4 and 12 are the bidder's, 8 and 16 the owner's.
      if (p % 4 == 0)
        text += u"<TextComplement Kind=\""_s + (p % 8 == 0 ? u"Owner"_s : u"Bidder"_s) +
                u"\" MarkLbl=\"1\"><ComplBody><p><span>...</span></p></ComplBody></TextComplement>"
                u"<Text><p><span>Rest</span></p></Text>"_s;
      // Replaces all that was put together before, so position 28 loses its gap again. This has to
      // stay the last step on the text.
      if (p % 7 == 0) text = u"Nur Text ohne Absatz "_s + no;
      body += u"<Item ID=\"S"_s + QString::number(s) + u"P"_s + no + u"\" RNoPart=\""_s + no + u"\">"_s;
      // Position 11 and its multiples repeat the first position of their own section, which has
      // been read by then; the section number in the ID keeps the sections apart.
      if (p % 11 == 0) body += u"<RefDescr>Rep</RefDescr><RefRNo IDRef=\"S"_s + QString::number(s) + u"P0010\"/>"_s;
      body += u"<Qty>1</Qty><QU>St</QU><Description><CompleteText><DetailTxt>"_s + text +
              u"</DetailTxt><OutlineText><OutlTxt><TextOutlTxt><span>Kurz "_s + no +
              u"</span></TextOutlTxt></OutlTxt></OutlineText></CompleteText></Description>"_s;
      // A sub-description has a long text of its own, which must come out behind its item and not
      // be taken for the next position's.
      if (p % 13 == 0)
        body += u"<SubDescr><SubDNo>1</SubDNo><Description><CompleteText><DetailTxt><Text><p><span>Teil"_s + no +
                u"</span></p></Text></DetailTxt></CompleteText></Description></SubDescr>"_s;
      body += u"</Item>"_s;
    }
    body += u"</Itemlist></BoQBody></BoQCtgy>"_s;
  }
  return body;
}

// Threads convert the texts ahead of the body walk; the model must be the one a single thread reads,
// for a body far longer than the workers run ahead and for the hand-made tender.
TEST_F(GAEBXMLTest, TextsConvertedOnSeveralThreadsGiveTheSingleThreadedModel) {
  // Sets the thread count to 0 again in its destructor, because a failing ASSERT leaves the test
  // early and the forced number would otherwise stay for the tests after it.
  struct Restore {
    ~Restore() { gaeb::internal::SetTextThreadsForTesting(0); }
  } restore;
  // 3 sections of 130 make 390 positions, with 10 sub-descriptions per section on top. The
  // hand-made tender adds a short file in which the workers have little to run ahead of.
  const QByteArray tenders[] = {Tender(ManyTextsBody(3, 130), kTwoLevels),
                                testsupport::ReadTestData(u"gaebxml/tender-3.3.X83"_s)};
  for (const QByteArray& tender : tenders) {
    // Has to be set before Read; the single-threaded result is the reference for the others.
    gaeb::internal::SetTextThreadsForTesting(1);
    TBQItem* single = Read(tender);
    ASSERT_NE(single, nullptr);
    // Dumped to strings before the next Read replaces the device and stream behind this tree.
    const QStringList expected = ItemDump(single);
    // Two threads and an odd five give different splits of the work; the result must not depend on
    // them.
    for (int threads : {2, 5}) {
      SCOPED_TRACE(threads);
      gaeb::internal::SetTextThreadsForTesting(threads);
      TBQItem* threaded = Read(tender);
      ASSERT_NE(threaded, nullptr);
      const QStringList got = ItemDump(threaded);
      // Checked first because the loop below uses the same index in both lists.
      ASSERT_EQ(got.size(), expected.size());
      // Compares item by item and stops at the first difference, so the message names one place
      // and does not print two dumps of hundreds of lines.
      for (qsizetype i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "item " << i;
    }
  }
}

}  // namespace
