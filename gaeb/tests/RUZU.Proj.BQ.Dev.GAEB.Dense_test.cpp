// Files below the size limits that ask for far more than a tender of their size holds (nothing but
// tiny elements, entries or empty items, or nesting millions deep) took many times their size in
// memory before they opened or were refused. Each reader refuses what a file of its size gives beyond
// its bounds before it builds it, with a German message that says what and where; a file that keeps
// to the bounds opens.
#include <gtest/gtest.h>

#include <utility>

#include <QFile>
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

}  // namespace gaeb_dense_test
