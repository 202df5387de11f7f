// Files below the size limits that ask for far more than a tender of their size holds (nothing but
// tiny elements, entries or empty items, or nesting millions deep) took many times their size in
// memory before they opened or were refused. Each reader refuses what a file of its size gives beyond
// its bounds before it builds it, with a German message that says what and where; a file that keeps
// to the bounds opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>

#include "foundation/Stream.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB._2000.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB._90.h"
#include "gaeb/Utils.HierPars.GAEB2000.h"
#include "model/tests/BQFixture.h"
#include "testsupport/TestSupport.h"

namespace gaeb_dense_test {

using namespace Qt::StringLiterals;

// A DA XML tender whose PrjInfo holds `project` and whose body holds `body`; the body starts on line 3.
QByteArray XmlTender(const QByteArray& project, const QByteArray& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<GAEB><GAEBInfo><Version>3.3</Version></GAEBInfo><PrjInfo>" +
         project + "</PrjInfo><Award><DP>83</DP><BoQ><BoQInfo><Name>LV</Name></BoQInfo><BoQBody>\n" + body +
         "</BoQBody></BoQ></Award></GAEB>\n";
}

// A GAEB 2000 tender whose one section "LVBereich" holds `body`, which starts on line 11.
QByteArray Da2Tender(const QByteArray& body) {
  return "#begin[GAEB]\r\n  #begin[GAEBInfo]\r\n    [Version]1.1[end]\r\n  #end[GAEBInfo]\r\n"
         "  #begin[Vergabe]\r\n    [DP]83[end]\r\n    #begin[LV]\r\n      #begin[LVInfo]\r\n        [Name]LV[end]\r\n"
         "      #end[LVInfo]\r\n      #begin[LVBereich]\r\n" +
         body + "      #end[LVBereich]\r\n    #end[LV]\r\n  #end[Vergabe]\r\n#end[GAEB]\r\n";
}

// A GAEB 90 tender: the header records of the fixture (lines 1 to 10, a pre-remark among them), then
// `positions` positions from line 11 on, then the end record.
QByteArray Gaeb90Tender(int positions) {
  const QList<QByteArray> fixture = testsupport::ReadTestData(u"gaeb90/tender.d83"_s).split('\n');
  QByteArray out;
  int line = 0;
  const auto record = [&out, &line](const QByteArray& body) {
    out += body.leftJustified(74, ' ', true) + QByteArray::number(++line % 1000000).rightJustified(6, '0') + "\r\n";
  };
  for (int i = 0; i < 10; ++i) record(fixture[i].left(74));
  for (int i = 0; i < positions; ++i)
    record("210101" + QByteArray::number(i % 10000).rightJustified(4, '0') + " NNN         00000010000m2");
  record("99");
  return out;
}

class DenseFileTest : public BQTest {
 protected:
  QString Put(const QString& name, const QByteArray& bytes) { return folder_.Write(name, bytes); }

  // The damage message of the controller's probe (empty when a device took the file), and that of a
  // full read of the device, which must leave nothing of the tender in the project.
  template <class Device>
  std::pair<QString, QString> Refusals(const QString& file) {
    const QString probed = ProbeGAEBFile(&Project(), file).damaged;
    Device device(&Project());
    device.SetOnVerifyError([](TProjectDevice&, TItemErrors&) {});
    try {
      device.SetFileName(file);
      (void)device.ReadBQ();
    } catch (const EGAEBFileDamaged& e) {
      EXPECT_EQ(BQs().Count(), 0) << "a part of the tender stayed in the project";
      return {probed, e.Message()};
    }
    return {probed, QString()};
  }

  testsupport::TempFolder folder_;
};

// The refusal of a file too dense: its name, the line where reading stopped at the bound, and what.
void ExpectTooDense(const QString& message, const QString& file, int64_t line, const QString& what) {
  EXPECT_EQ(message, u"Die Datei \""_s + file + u"\" wird nicht gelesen: Ab Zeile "_s + QString::number(line) +
                         u" enthält sie mehr, als das Programm aus einer GAEB-Datei ihrer Größe liest: "_s + what);
}

// The line a refusal names, -1 when it names none.
int64_t LineOf(const QString& message) {
  static const QRegularExpression line(u"Ab Zeile (\\d+) "_s);
  const QRegularExpressionMatch match = line.match(message);
  return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

// 51,000 empty items, each on its own line, took 3 KB each in the model (and one sort of all their
// siblings per item): a file of 360 KB gives at most 50,175. The reader refuses it at the first item
// beyond, before it builds any; as many items in a file with 2 KB more for every item beyond 50,000
// open.
TEST_F(DenseFileTest, DaXmlWithMoreItemsThanItsSizeGivesIsRefusedBeforeTheyAreBuilt) {
  const QByteArray bytes = XmlTender({}, QByteArray("<Item/>\n").repeated(51000));
  const int64_t bound = MaxBQItems(bytes.size());
  ASSERT_EQ(bound, 50000 + bytes.size() / 2048);
  const QString file = Put(u"items.X83"_s, bytes);
  const auto [probed, read] = Refusals<TGAEBXMLDevice>(file);
  const QString what =
      u"mehr als "_s + QString::number(bound) + u" Positionen, Abschnitte und Hinweise (ab \"Item\")."_s;
  ExpectTooDense(probed, file, 3 + bound, what);
  ExpectTooDense(read, file, 3 + bound, what);

  // As many items in a file with room for them open.
  const QByteArray spacious = XmlTender(
      {}, ("<Item/>" + QByteArray(2048, ' ') + "\n").repeated(1000) + QByteArray("<Item/>\n").repeated(50000));
  TGAEBXMLDevice device(&Project());
  device.SetOnVerifyError([](TProjectDevice&, TItemErrors&) {});
  device.SetFileName(Put(u"spacious.X83"_s, spacious));
  TBQItem* bq = device.ReadBQ();
  ASSERT_NE(bq, nullptr);
  EXPECT_EQ(bq->GetTotalKindCount(TItemKinds{ikPosition}), 51000);
}

// Empty elements in the project's data, and elements nested millions deep, took sixteen times the
// file in memory, and the file opened. The parse stops at three times the file (beyond a free 128 MB)
// and the reader says where it stood: in which element, and for nesting how deep.
TEST_F(DenseFileTest, DaXmlWithMoreElementsOrNestingThanItsSizeGivesIsRefusedWhereParsingStopped) {
  struct Case {
    const char* name;
    QByteArray project;
    QRegularExpression what;
  };
  const QByteArray empty_lines = (QByteArray("<x/>").repeated(1000) + '\n').repeated(3000);  // 12 MB
  const Case cases[] = {
      {"empty elements", empty_lines,
       QRegularExpression(u"^zu viele Elemente und Attribute \\(in \"GAEB/PrjInfo/x\"\\)\\.$"_s)},
      {"nesting", QByteArray("<a>").repeated(3'500'000) + QByteArray("</a>").repeated(3'500'000),  // 24 MB
       QRegularExpression(
           u"^Elemente (\\d+) Ebenen tief verschachtelt \\(in \"GAEB/PrjInfo/a/\\.\\.\\./a/a/a\"\\)\\.$"_s)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = Put(u"dense.X83"_s, XmlTender(c.project, "<Item/>\n"));
    const auto [probed, read] = Refusals<TGAEBXMLDevice>(file);
    EXPECT_EQ(read, probed);
    const QString start = u"Die Datei \""_s + file + u"\" wird nicht gelesen: Ab Zeile "_s;
    ASSERT_TRUE(read.startsWith(start)) << read.toStdString();
    const qsizetype colon = read.indexOf(u"liest: "_s);
    ASSERT_GT(colon, 0);
    const QRegularExpressionMatch what = c.what.match(read.mid(colon + 7));
    EXPECT_TRUE(what.hasMatch()) << read.toStdString();
    const int64_t line = LineOf(read);
    if (c.project == empty_lines) {
      // Each byte of them asks for 16 of nodes: the bound lies in the last quarter of the lines.
      EXPECT_GT(line, 2000);
      EXPECT_LT(line, 3000);
    } else {
      EXPECT_EQ(line, 2);
      EXPECT_GT(what.captured(1).toLongLong(), 2'000'000);
    }
  }
}

// A "#begin[Position]" followed by nothing but short entries took 190 bytes for each 11 of the file,
// 5.6 GB for 250 MB. The parse stops at the bound of entries (200,000 and one per 20 bytes), in the
// section and at the line where it stood.
TEST_F(DenseFileTest, Gaeb2000WithMoreEntriesThanItsSizeGivesIsRefusedWhereParsingStopped) {
  const QByteArray bytes = Da2Tender("        #begin[Position]\r\n" + QByteArray("[K]x[end]\r\n").repeated(500000) +
                                     "        #end[Position]\r\n");
  const int64_t bound = TGAEB2000Device::kFreeEntries + bytes.size() / TGAEB2000Device::kFileBytesPerEntry;
  const QString file = Put(u"entries.P83"_s, bytes);
  const auto [probed, read] = Refusals<TGAEB2000Device>(file);
  // Nine entries stand before the first "[K]" on line 13 (the root is not counted).
  const int64_t line = 13 + (bound + 1 - 10);
  const QString what = u"mehr als "_s + QString::number(bound) + u" Einträge (im Abschnitt \"Position\")."_s;
  ExpectTooDense(probed, file, line, what);
  ExpectTooDense(read, file, line, what);
}

// Entries of names of their own each kept their name besides: a file of different names took ten
// times its size. The format has a few hundred names; the parse stops at the first name beyond
// kMaxNames, at its line.
TEST_F(DenseFileTest, Gaeb2000WithMoreNamesThanTheFormatHasIsRefusedWhereParsingStopped) {
  QByteArray lines;
  for (int i = 0; i < TGAEB2000Device::kMaxNames + 10; ++i) lines += "[K" + QByteArray::number(i) + "]x[end]\r\n";
  const QByteArray bytes = Da2Tender("        #begin[Position]\r\n" + lines + "        #end[Position]\r\n");
  // The names before the first "[K0]" on line 13.
  TGAEB2000Parser header;
  MemoryStream stream(Da2Tender("        #begin[Position]\r\n        #end[Position]\r\n"));
  header.LoadFromStream(stream);
  const int64_t first = TGAEB2000Device::kMaxNames - header.InternedCount();
  const QString file = Put(u"names.P83"_s, bytes);
  const auto [probed, read] = Refusals<TGAEB2000Device>(file);
  const QString what = u"mehr als "_s + QString::number(TGAEB2000Device::kMaxNames) +
                       u" verschiedene Namen von Einträgen (ab \"K"_s + QString::number(first) + u"\")."_s;
  ExpectTooDense(probed, file, 13 + first, what);
  ExpectTooDense(read, file, 13 + first, what);
}

// 51,000 empty positions took 3 KB each once built: the parse stops at the first section beyond the
// items a file of its size gives, before the BQ is built.
TEST_F(DenseFileTest, Gaeb2000WithMoreItemsThanItsSizeGivesIsRefusedBeforeTheyAreBuilt) {
  const QByteArray bytes = Da2Tender(QByteArray("#begin[Position]\r\n#end[Position]\r\n").repeated(51000));
  const int64_t bound = MaxBQItems(bytes.size());
  const QString file = Put(u"positions.P83"_s, bytes);
  const auto [probed, read] = Refusals<TGAEB2000Device>(file);
  // The section "LVBereich" counts as an item too.
  const int64_t line = 12 + 2 * (bound - 1);
  const QString what =
      u"mehr als "_s + QString::number(bound) + u" Positionen, Abschnitte und Hinweise (ab \"Position\")."_s;
  ExpectTooDense(probed, file, line, what);
  ExpectTooDense(read, file, line, what);
}

// 100,000 positions of one record each in one section (8 MB) took 4 minutes (each new position had the
// section look at all its children twice) and 3 KB each: the reader stops at the first record beyond
// the items a file of its size gives, and keeps nothing of it. A file above the size the reader
// takes is refused as the header shows it is GAEB 90.
TEST_F(DenseFileTest, Gaeb90WithMoreItemsThanItsSizeGivesIsRefused) {
  const QByteArray bytes = Gaeb90Tender(60000);
  const int64_t bound = MaxBQItems(bytes.size());
  const QString file = Put(u"positions.d83"_s, bytes);
  const auto [probed, read] = Refusals<TGaeb90Device>(file);
  EXPECT_EQ(probed, QString());  // the probe reads the header only
  // The pre-remark is the first item.
  ExpectTooDense(
      read, file, 11 + (bound + 1 - 2),
      u"mehr als "_s + QString::number(bound) + u" Positionen, Abschnitte und Hinweise (ab der Zeilenart \"21\")."_s);

  const QString large = Put(u"gross.d83"_s, Gaeb90Tender(10));
  ASSERT_TRUE(QFile(large).resize(TGaeb90Device::kMaxFileBytes + 1));
  const auto [large_probed, large_read] = Refusals<TGaeb90Device>(large);
  const QString too_large =
      u"Die Datei \""_s + large + u"\" ist mit 129 MB zu groß: GAEB-90-Dateien werden bis 128 MB gelesen."_s;
  EXPECT_EQ(large_probed, too_large);
  EXPECT_EQ(large_read, too_large);
}

// ---- Bids -----------------------------------------------------------------------------------------

// The shortest XML names in turn: "a" to "Z", then a letter followed by letters and digits.
QByteArray ShortXmlId(int n) {
  static const QByteArray letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  static const QByteArray more = letters + "0123456789";
  QByteArray id(1, letters[n % letters.size()]);
  for (n /= int(letters.size()); n > 0; n /= int(more.size())) id += more[n % more.size()];
  return id;
}

// Tenders of `sections` sections "001" and on, each of `positions` positions "01" to "99", without
// quantity and text, so that their bid is as dense as the writer makes one: positions without
// quantity and price, a hundred to a section. Each is padded to the size in which a tender of its
// items opens.
int64_t PaddingFor(int64_t items, qsizetype bytes) {
  return std::max<int64_t>((items - kFreeBQItems + 1) * kFileBytesPerBQItem - bytes, 0);
}
QByteArray SectionNo(int s) { return QByteArray::number(s).rightJustified(3, '0'); }
QByteArray PositionNo(int p) { return QByteArray::number(p).rightJustified(2, '0'); }

QByteArray XmlBidTender(int sections, int positions) {
  QByteArray out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GAEB xmlns=\"http://www.gaeb.de/GAEB_DA_XML/DA83/3.3\">"
      "<GAEBInfo><Version>3.3</Version><VersDate>2021-05</VersDate></GAEBInfo><PrjInfo><NamePrj>P</NamePrj>"
      "<LblPrj>P</LblPrj></PrjInfo><Award><DP>83</DP><BoQ ID=\"Q\"><BoQInfo><Name>LV</Name>"
      "<BoQBkdn><Type>BoQLevel</Type><Length>3</Length><Num>Yes</Num></BoQBkdn>"
      "<BoQBkdn><Type>Item</Type><Length>2</Length><Num>Yes</Num></BoQBkdn></BoQInfo><BoQBody>\n";
  int id = 0;
  for (int s = 1; s <= sections; ++s) {
    out += "<BoQCtgy ID=\"" + ShortXmlId(id++) + "\" RNoPart=\"" + SectionNo(s) +
           "\"><LblTx><p><span>T</span></p></LblTx><BoQBody><Itemlist>\n";
    for (int p = 1; p <= positions; ++p)
      out += "<Item ID=\"" + ShortXmlId(id++) + "\" RNoPart=\"" + PositionNo(p) + "\"/>\n";
    out += "</Itemlist></BoQBody></BoQCtgy>\n";
  }
  out += "</BoQBody></BoQ></Award>";
  out += "<!--" + QByteArray(PaddingFor(int64_t{sections} * (positions + 1), out.size()), 'x') + "-->";
  return out + "</GAEB>\n";
}

QByteArray Da2BidTender(int sections, int positions) {
  QByteArray out =
      "#begin[GAEB]\r\n  #begin[GAEBInfo]\r\n    [Version]1.1[end]\r\n  #end[GAEBInfo]\r\n"
      "  #begin[Vergabe]\r\n    [DP]83[end]\r\n    #begin[LV]\r\n      #begin[LVInfo]\r\n        [Name]LV[end]\r\n"
      "        #begin[LVGlied]\r\n          [Typ]LVStufe[end]\r\n          [Laenge]3[end]\r\n"
      "        #end[LVGlied]\r\n        #begin[LVGlied]\r\n          [Typ]Position[end]\r\n"
      "          [Laenge]2[end]\r\n        #end[LVGlied]\r\n      #end[LVInfo]\r\n";
  for (int s = 1; s <= sections; ++s) {
    out += "      #begin[LVBereich]\r\n        [OZ]" + SectionNo(s) + "[end]\r\n";
    for (int p = 1; p <= positions; ++p)
      out += "        #begin[Position]\r\n          [OZ]" + SectionNo(s) + PositionNo(p) +
             "[end]\r\n        #end[Position]\r\n";
    out += "      #end[LVBereich]\r\n";
  }
  const int64_t padding = PaddingFor(int64_t{sections} * (positions + 1), out.size());
  out += ("##" + QByteArray(1000, 'x') + "\r\n").repeated(int(padding / 1000) + 1);
  return out + "    #end[LV]\r\n  #end[Vergabe]\r\n#end[GAEB]\r\n";
}

// Each position with a short-text record, which gives the tender the size it needs.
QByteArray Gaeb90BidTender(int sections, int positions) {
  QByteArray out;
  int line = 0;
  const auto record = [&out, &line](const QByteArray& body) {
    out += body.leftJustified(74, ' ', true) + QByteArray::number(++line).rightJustified(6, '0') + "\r\n";
  };
  record("00        83LLV" + QByteArray(47, ' ') + "111PP    90");
  record("01P" + QByteArray(37, ' ') + "01.03.27");
  record("02P");
  record("08EUR   Euro");
  for (int s = 1; s <= sections; ++s) {
    record("11" + SectionNo(s).leftJustified(9, ' ') + "N    T");
    record("12T");
    for (int p = 1; p <= positions; ++p) {
      record("21" + (SectionNo(s) + PositionNo(p)).leftJustified(9, ' ') + "NNN");
      record("25P");
    }
    record("31" + SectionNo(s));
  }
  record("99");
  EXPECT_EQ(PaddingFor(int64_t{sections} * (positions + 1), out.size()), 0);
  return out;
}

// A writer set up as the controller sets one up for the bid of the tender `reader` read.
void SetUpBidWriter(TCustomGAEBdevice& writer, TCustomGAEBdevice& reader, int64_t bidder) {
  writer.SetDPKind(gkD84);
  writer.SetVersionStr(reader.GetVersionStr());
  writer.WritePrices = true;
  writer.WriteLongText = false;
  if (reader.OZ().TotalSize() > 0) writer.SetOZfree(reader.OZ());
  writer.OZfreeIsTendered = true;
  writer.WriteFullAddress = true;
  writer.Assign(&reader);
  writer.AN().SetName1(u"Bieter GmbH"_s);
  writer.SetDevCalcKind(TProjectDevice::dckBidder);
  writer.SetBidderID(TInt64(bidder));
  writer.LVInfo().FileDate().Clear();
  writer.CheckOZNoPartsHierachy = false;
}

template <class Device>
std::unique_ptr<TCustomGAEBdevice> MakeDevice(TProject* project) {
  return std::make_unique<Device>(project);
}

struct BidFormat {
  const char* name;
  QByteArray (*tender)(int sections, int positions);
  QString tender_file;
  QString bid_file;
  std::unique_ptr<TCustomGAEBdevice> (*make)(TProject* project);
  // The reader's bytes a bid gives for each entry (MaxBidEntries); 0 where the bid's read-back
  // keeps to the tender's items instead (GAEB 90).
  int64_t bytes_per_bid_entry;
};
void PrintTo(const BidFormat& format, std::ostream* os) { *os << format.name; }

class DenseBidTest : public DenseFileTest, public testing::WithParamInterface<BidFormat> {
 protected:
  // The format's tender of `sections` sections of `positions` positions read into the project
  // (root_), and the program's own bid of it written to bid_.
  void ReadTenderAndWriteOwnBid(int sections, int positions) {
    reader_ = GetParam().make(&Project());
    reader_->SetOnVerifyError(Ignore);
    reader_->SetFileName(Put(GetParam().tender_file, GetParam().tender(sections, positions)));
    root_ = reader_->ReadBQ();
    ASSERT_NE(root_, nullptr);
    ASSERT_EQ(reader_->Errors().CriticalCount(), 0);
    ASSERT_EQ(root_->TotalCount(), int64_t{sections} * (positions + 1));
    TBQBidder* own = root_->BQData()->Bidders()->Add();
    own->Post();

    std::unique_ptr<TCustomGAEBdevice> writer = GetParam().make(&Project());
    SetUpBidWriter(*writer, *reader_, own->FID().AsLargeInt());
    writer->SetOnVerifyError(Ignore);
    bid_ = folder_.File(GetParam().bid_file);
    writer->SetFileName(bid_);
    writer->WriteBQ(*root_);
    ASSERT_EQ(writer->Errors().CriticalCount(), 0);
  }

  // The controller reads the bid back into the tender with the device that recognised it (back_).
  void ReadBidBack() {
    GAEBProbeResult probe = ProbeGAEBFile(&Project(), bid_);
    ASSERT_EQ(probe.damaged, QString());
    ASSERT_EQ(probe.kind, gkD84);
    back_ = std::move(probe.reader);
    back_->SetOnVerifyError(Ignore);
    back_->SetDevCalcKind(TProjectDevice::dckBidder);
    back_->SetDPKind(gkD84);
    back_->SetFileName(bid_);
    try {
      back_->ReadBQ(*root_);
    } catch (const EGAEBFileDamaged& e) {
      FAIL() << e.Message().toStdString();
    }
  }

  static void Ignore(TProjectDevice&, TItemErrors&) {}

  std::unique_ptr<TCustomGAEBdevice> reader_;
  TBQItem* root_ = nullptr;
  QString bid_;
  std::unique_ptr<TCustomGAEBdevice> back_;
};

// The program's own bid of a tender of 55,000 items with short texts was refused on reading it back:
// a bid carries no texts, and the bound of items by file size, right for a tender, took it for a
// file far denser than a tender of its size. Positions without quantity and price make the densest
// bid the writer makes: a tender of 54,000 of them and their sections opens, and its bid, denser than
// a tender of its size may be, is taken by the probe and read back whole.
TEST_P(DenseBidTest, TheDensestBidTheWriterMakesOfATenderThatOpensReadsBack) {
  // Under the sanitizers each format takes half a minute; there the DA XML bid stands for the three
  // (a fixed sample, as of every sweep): the bound is each reader's, and every reader's code runs
  // there on the smaller bids of the other tests.
  if (testsupport::kUnderSanitizers && std::string_view(GetParam().name) != "DaXml")
    GTEST_SKIP() << "under the sanitizers the DA XML bid only";
  constexpr int kSections = 540;
  constexpr int kPositions = 99;
  constexpr int64_t kItems = int64_t{kSections} * (kPositions + 1);
  ASSERT_NO_FATAL_FAILURE(ReadTenderAndWriteOwnBid(kSections, kPositions));
  // Far denser than a tender of its size may be; but more than twice as large as the bound of a bid
  // asks for, so that a bid written without indents reads back too.
  const int64_t bid_bytes = QFileInfo(bid_).size();
  ASSERT_GT(kItems, MaxBQItems(bid_bytes)) << bid_bytes;
  EXPECT_GT(bid_bytes, 2 * GetParam().bytes_per_bid_entry * kItems);

  ASSERT_NO_FATAL_FAILURE(ReadBidBack());
  EXPECT_EQ(back_->ReadErrors().ReadCount(ikPosition), kSections * kPositions);
  EXPECT_EQ(back_->ReadErrors().Count(), 0);
  EXPECT_EQ(back_->Errors().CriticalCount(), 0);
}

// The sorts of the items it watches, by item.
class SortCounter : public TOPLink {
 public:
  void Notify(TOPObjectBase* obj, TOPLinkNotify kind, void* context) override {
    if (kind == AfterSort) ++sorts[obj];
    TOPLink::Notify(obj, kind, context);
  }
  std::map<TOPObjectBase*, int> sorts;
};

// Reading a bid back posts each item of the tender, and each post had the item's section check the
// order of all its children: a bid of 9 sections of 5,900 positions took 4 to 8 seconds to read back,
// one of 50,000 positions in one section minutes. Each section (and the BQ) sorts its children once,
// when the read-back has left them, and finds them in their order.
TEST_P(DenseBidTest, ReadingABidBackSortsEachSectionOnce) {
  constexpr int kSections = 3;
  constexpr int kPositions = 40;
  ASSERT_NO_FATAL_FAILURE(ReadTenderAndWriteOwnBid(kSections, kPositions));
  SortCounter counter;
  std::vector<TBQItem*> sections;
  root_->AddLink(&counter);
  for (TBQItem* section = root_->FirstChild(); section != nullptr; section = section->NextSibling()) {
    section->AddLink(&counter);
    sections.push_back(section);
  }
  ASSERT_EQ(sections.size(), size_t{kSections});

  ASSERT_NO_FATAL_FAILURE(ReadBidBack());
  EXPECT_EQ(back_->ReadErrors().ReadCount(ikPosition), kSections * kPositions);
  EXPECT_EQ(back_->ReadErrors().Count(), 0);
  EXPECT_EQ(counter.sorts[root_], 1);
  for (TBQItem* section : sections) {
    SCOPED_TRACE(section->FNo().AsString().toStdString());
    EXPECT_EQ(counter.sorts[section], 1);
  }
  // In their order still.
  int s = 0;
  for (TBQItem* section = root_->FirstChild(); section != nullptr; section = section->NextSibling(), ++s) {
    ASSERT_LT(s, kSections);
    EXPECT_EQ(section, sections[s]);
    int p = 0;
    for (TBQItem* position = section->FirstChild(); position != nullptr; position = position->NextSibling())
      EXPECT_EQ(position->FNo().AsString(), QString::fromLatin1(SectionNo(s + 1) + '.' + PositionNo(++p) + '.'));
    EXPECT_EQ(p, kPositions);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, DenseBidTest,
                         testing::Values(BidFormat{"DaXml", XmlBidTender, u"dicht.X83"_s, u"dicht.X84"_s,
                                                   MakeDevice<TGAEBXMLDevice>, TGAEBXMLDevice::kFileBytesPerBidEntry},
                                         BidFormat{"Gaeb2000", Da2BidTender, u"dicht.P83"_s, u"dicht.P84"_s,
                                                   MakeDevice<TGAEB2000Device>, TGAEB2000Device::kFileBytesPerBidEntry},
                                         BidFormat{"Gaeb90", Gaeb90BidTender, u"dicht.D83"_s, u"dicht.D84"_s,
                                                   MakeDevice<TGaeb90Device>, 0}),
                         [](const testing::TestParamInfo<BidFormat>& info) { return std::string(info.param.name); });

// A bid still keeps to a bound: one of nothing but empty items, denser than any bid a writer makes,
// is refused by the probe and by the read-back where it passes what a bid of its size gives; so is
// one with more entries than the largest tender the reader opens has items.
TEST_F(DenseFileTest, ABidDenserThanAnyWriterMakesOneIsRefused) {
  const QByteArray xml = XmlTender({}, QByteArray("<Item/>\n").repeated(110000)).replace("<DP>83</DP>", "<DP>84</DP>");
  const int64_t xml_bound =
      MaxBidEntries(xml.size(), TGAEBXMLDevice::kFileBytesPerBidEntry, TGAEBXMLDevice::kMaxFileBytes);
  ASSERT_LT(xml_bound, 110000);
  // Sections of 34 bytes, which the bound per entry lets pass up to 333,000 of them: the items of the
  // largest tender the reader opens stop them.
  const int64_t da2_sections = MaxBQItems(TGAEB2000Device::kMaxFileBytes) + 10;
  const QByteArray da2 = Da2Tender(QByteArray("#begin[Position]\r\n#end[Position]\r\n").repeated(int(da2_sections - 1)))
                             .replace("[DP]83[end]", "[DP]84[end]");
  const int64_t da2_bound =
      MaxBidEntries(da2.size(), TGAEB2000Device::kFileBytesPerBidEntry, TGAEB2000Device::kMaxFileBytes);
  ASSERT_EQ(da2_bound, MaxBQItems(TGAEB2000Device::kMaxFileBytes));
  struct Case {
    const char* name;
    QString file;
    bool xml;
    int64_t line;
    QString what;
  };
  const Case cases[] = {
      {"DA XML", Put(u"leer.X84"_s, xml), true, 3 + xml_bound,
       u"mehr als "_s + QString::number(xml_bound) + u" Positionen, Abschnitte und Hinweise (ab \"Item\")."_s},
      // The section "LVBereich" is the first entry.
      {"GAEB 2000", Put(u"leer.P84"_s, da2), false, 12 + 2 * (da2_bound - 1),
       u"mehr als "_s + QString::number(da2_bound) + u" Positionen, Abschnitte und Hinweise (ab \"Position\")."_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectTooDense(ProbeGAEBFile(&Project(), c.file).damaged, c.file, c.line, c.what);
    TBQItem* root = NewBQ();
    std::unique_ptr<TCustomGAEBdevice> device =
        c.xml ? MakeDevice<TGAEBXMLDevice>(&Project()) : MakeDevice<TGAEB2000Device>(&Project());
    device->SetOnVerifyError([](TProjectDevice&, TItemErrors&) {});
    device->SetDPKind(gkD84);
    device->SetFileName(c.file);
    QString read;
    try {
      device->ReadBQ(*root);
    } catch (const EGAEBFileDamaged& e) {
      read = e.Message();
    }
    ExpectTooDense(read, c.file, c.line, c.what);
  }
}

}  // namespace gaeb_dense_test
