// Every text of a bid with its text additions filled in reads the same wherever the bidder sees it: the
// window's text, the long and the short printout, the spreadsheet export and the bid file in the tender's
// format, and all of them again after the bid is read back. The tender's words stand before, between and
// after the additions, each value in its own addition: the tendering party's keeps the tender's value, the
// bidder's takes the bidder's. Two shapes of official tenders, in each format (testdata/*/bidder-additions*):
// A, a building-data (STLB-Bau) text whose bidder's addition is a placeholder over three lines with the
// tender's words after it; B, an ordinary text with an addition of the tendering party, then one of the
// bidder's over three lines, and words between and after them.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QXmlStreamReader>

#include "app/UGlobals.h"
#include "app/UProject.h"
#include "app/tests/FolderSettings.h"
#include "app/tests/RichTextOf.h"
#include "app/widgets/tests/BidDesk.h"
#include "app/widgets/tests/MainTestApp.h"
#include "foundation/Exceptions.h"
#include "foundation/Stream.h"
#include "foundation/Utils.FileTools.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "output/RUZU.Doc.SpreadSheet.h"
#include "output/ULvToSpreadSheet.Fields.h"
#include "output/USS_Device.h"
#include "output/tests/SheetReader.h"
#include "testsupport/TestSupport.h"
#include "text/RUZU.Lib.TextParams.h"
#include "text/RichDocument.h"

using namespace Qt::StringLiterals;

namespace bidtexts_test {

// The words of a text as a reader takes them: apostrophes and quotes, which mark a gap, left out.
QStringList Words(QString text) {
  text.remove(u'\'').remove(u'"');
  return text.split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts);
}
QStringList Words(const char* text) { return Words(QString::fromUtf8(text)); }

using apptest::BoldRun;
using apptest::PlainOf;

// Whether `words` holds `run` one after the other; the failure shows both.
testing::AssertionResult HoldsRun(const QStringList& words, const QStringList& run) {
  for (qsizetype i = 0; i + run.size() <= words.size(); ++i)
    if (words.mid(i, run.size()) == run) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "\"" << run.join(u' ').toStdString() << "\" not in\n"
                                     << words.join(u' ').toStdString();
}

struct Shape {
  const char* what;
  QString no;      // the position
  QString value;   // what the bidder types into the bidder's addition
  QString filled;  // the long text with the value in place
  QString tender;  // the long text as the tender gives it
  QString shown;   // what the short printout shows of the addition
};

struct Format {
  const char* name;
  QString fixture;  // below testdata/
  QString file;     // the tender's name
  Shape a;
  Shape b;
  QString schema;  // the DA XML bid's schema; empty for the other formats
};
void PrintTo(const Format& format, std::ostream* os) { *os << format.name; }

const QString kValueA = u"Klinker rot, Typ K-17"_s;
const QString kValueB = u"Recyclingschotter RC 0/32"_s;
const QString kDots = QString(50, u'.');

Shape ShapeA(const QString& no) {
  return {"A",
          no,
          kValueA,
          u"Verblendmauerwerk aus Klinker, Erzeugnis "_s + kValueA + u" vom Bieter einzutragen."_s,
          u"Verblendmauerwerk aus Klinker, Erzeugnis "_s + kDots + u" vom Bieter einzutragen."_s,
          u"Erzeugnis "_s + kValueA};
}
Shape ShapeB(const QString& no) {
  return {"B",
          no,
          kValueB,
          u"Frostschutzschicht herstellen, Stoff 'Kies-Sand-Gemisch 0/32' oder gleichwertiger Art, Stoff '"_s +
              kValueB + u"', verdichten. Verdichtungsgrad DPr mindestens 100 %."_s,
          u"Frostschutzschicht herstellen, Stoff 'Kies-Sand-Gemisch 0/32' oder gleichwertiger Art, Stoff '"_s + kDots +
              u"', verdichten. Verdichtungsgrad DPr mindestens 100 %."_s,
          kValueB + u","_s};
}

class BidTextsTest : public testing::TestWithParam<Format> {
 protected:
  BidTextsTest() { tender_ = tmp_.Write(GetParam().file, testsupport::ReadTestData(GetParam().fixture)); }

  static TBQItem* Item(TDProject& proj, const QString& no) {
    TBQItem* found = nullptr;
    proj.BQ()->Enum(
        [&](TBQItem* item) {
          if (found == nullptr && item->FNo().AsString().trimmed() == no) found = item;
        },
        true);
    EXPECT_NE(found, nullptr) << no.toStdString();
    return found;
  }

  // The bidder's addition filled in as the window fills it: the entry set in the text the window shows,
  // the set written into the bid.
  static void Fill(TDProject& proj, const Shape& shape, const QString& value) {
    TBQItem* item = Item(proj, shape.no);
    ASSERT_NE(item, nullptr);
    std::unique_ptr<TTextParams> params;
    TTextEntryKinds kinds;
    (void)proj.GetText(item, params, true, kinds);
    ASSERT_NE(params, nullptr);
    int bidder = -1;
    for (int i = 0; i < params->EntryCount() && bidder < 0; ++i)
      if (params->GetIsBidderEntry(i)) bidder = i;
    ASSERT_GE(bidder, 0);
    params->SetEntry(bidder, value);
    TBQBiddData* bid = item->GetBiddData(proj.BidderID().Value());
    bid->WriteParams(params.get());
    item->PostWithOwnObjects();
  }

  static QString Window(TDProject& proj, const Shape& shape) {
    std::unique_ptr<TTextParams> params;
    TTextEntryKinds kinds;
    return PlainOf(proj.GetText(Item(proj, shape.no), params, true, kinds));
  }
  static QString Printout(TDProject& proj, bool short_list) {
    MemoryStream stream;
    proj.Print(QString(), &stream,
               short_list ? TDProject::TPrintOpts{TDProject::poShort} : TDProject::TPrintOpts{TDProject::poGraphics});
    return PlainOf(stream.Bytes());
  }
  // The long text the export gives each position, by its number.
  std::map<QString, QString> Export(TDProject& proj) {
    TSS_Device device(proj.Project());
    device.Assign(&proj.ProjHeader());
    device.SetBidderID(proj.BidderID());
    device.SetDriverName(u"Excel"_s);
    device.AddField(efkNr, u"Nr."_s);
    device.AddField(efkText, u"Text"_s);
    device.SetDevCalcKind(TProjectDevice::dckBidder);
    try {
      device.WriteBQ(*proj.BQ());
    } catch (const Exception&) {
      // The workbook is written; this machine may have no program to show it.
    }
    EXPECT_FALSE(device.ExportedFiles().empty());
    std::map<QString, QString> texts;
    if (device.ExportedFiles().empty()) return texts;
    const sheet_reader::Sheet sheet = sheet_reader::ReadXlsx(device.ExportedFiles().back().path);
    for (int row = 1; row < 100; ++row) {
      const QString no = sheet.At(sheet_reader::Ref(1, row)).text.trimmed();
      if (!no.isEmpty()) texts[no] = sheet.At(sheet_reader::Ref(2, row)).text;
    }
    return texts;
  }

  // Each place the bidder sees an item's text in gives the words of `text` of each shape.
  void ExpectEverywhere(TDProject& proj, const char* when, QString Shape::*text) {
    SCOPED_TRACE(when);
    const QStringList long_list = Words(Printout(proj, false));
    const QStringList short_list = Words(Printout(proj, true));
    const std::map<QString, QString> sheet = Export(proj);
    for (const Shape* shape : {&GetParam().a, &GetParam().b}) {
      SCOPED_TRACE(shape->what);
      const QStringList words = Words(shape->*text);
      EXPECT_EQ(Words(Window(proj, *shape)), words) << "window";
      EXPECT_TRUE(HoldsRun(long_list, words)) << "long printout";
      if (text == &Shape::filled) {
        EXPECT_TRUE(HoldsRun(short_list, Words(shape->shown))) << "short printout";
        EXPECT_EQ(short_list.join(u' ').count(shape->value), 1) << "short printout";
      }
      const auto cell = sheet.find(shape->no);
      ASSERT_NE(cell, sheet.end()) << shape->no.toStdString();
      EXPECT_EQ(Words(cell->second), words) << "export";
    }
  }

  // What the bid file holds in the bidder's addition of the shape: the body of the bidder's complement
  // (DA XML: its mark or identifier), the text of the bidder's field (GAEB 2000), or the lines of the
  // bidder's complement number (GAEB 90); a value written into another addition is not found.
  QString InTheBid(const QByteArray& bytes, const Shape& shape) const {
    const QString file = GetParam().file;
    if (file.endsWith(u"X83"_s)) {
      QXmlStreamReader xml(bytes);
      QString item, body;
      bool in_bidders = false, in_body = false;
      const QString rno = shape.no.chopped(1).section(u'.', -1);
      while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
          if (xml.name() == u"Item"_s) item = xml.attributes().value(u"RNoPart"_s).toString();
          if (xml.name() == u"TextComplement"_s && item == rno) {
            const QXmlStreamAttributes a = xml.attributes();
            // A: the building-data complement -7; B: the bidder's addition 2, not the tendering party's 1.
            in_bidders = a.value(u"Kind"_s) == u"Bidder"_s &&
                         (shape.what == std::string("A") ? a.value(u"ArtChrIdent"_s) == u"-7"_s
                                                         : a.value(u"MarkLbl"_s) == u"2"_s);
          }
          if (xml.name() == u"ComplBody"_s) in_body = in_bidders;
        } else if (xml.isEndElement()) {
          if (xml.name() == u"ComplBody"_s) in_body = false;
          if (xml.name() == u"TextComplement"_s) in_bidders = false;
        } else if (xml.isCharacters() && in_body) {
          body += xml.text();
        }
      }
      return body.simplified();
    }
    if (file.endsWith(u"P83"_s)) {
      // The position's long text is RTF; the bidder's value stands in the bookmark "Feld" + its number.
      const QString oz = shape.no.chopped(1).remove(u'.');
      const qsizetype at = bytes.indexOf("[OZ]" + oz.toLatin1() + "[end]");
      if (at < 0) return {};
      const qsizetype end = bytes.indexOf("#end[Position]", at);
      const QString text = QString::fromLatin1(bytes.mid(at, end - at));
      const QString field = shape.what == std::string("A") ? u"Feld7"_s : u"Feld02"_s;
      const QRegularExpression in_field(u"\\\\bkmkstart "_s + field + u"\\}(.*)\\{\\\\bkmkend "_s + field + u"\\}"_s,
                                        QRegularExpression::DotMatchesEverythingOption);
      const QRegularExpressionMatch m = in_field.match(text);
      return m.hasMatch() ? PlainOf("{\\rtf1 " + m.captured(1).toLatin1() + "}").simplified() : QString();
    }
    const QString mark = shape.what == std::string("A") ? u"2607B"_s : u"2602B"_s;
    QStringList lines;
    for (const QByteArray& line : bytes.split('\n'))
      if (line.startsWith(mark.toLatin1())) lines << QString::fromLatin1(line.mid(5, 69));
    QString value = lines.join(u' ');
    const qsizetype open = value.indexOf(u'\''), close = value.lastIndexOf(u'\'');
    if (open >= 0 && close > open) value = value.mid(open + 1, close - open - 1);
    return value.simplified();
  }

  testsupport::TempFolder tmp_;
  apptest::BidDesk desk_{tmp_};
  QString tender_;
};

// The long printout put the additions into the text a second time, over the text the window had filled
// in: a building-data text lost the tender's words after its addition. The export put the bid's values
// into the text's gaps in order, the bidder's into the tendering party's addition. A GAEB 90 tender's
// building-data addition stood where the numbers of its records 79 put it, not where its text lines are
// marked.
TEST_P(BidTextsTest, EveryPlaceShowsTheTendersWordsWithEachValueInItsOwnAddition) {
  QString bid;
  {
    TDProject proj;
    proj.Load(tender_);
    ExpectEverywhere(proj, "as tendered", &Shape::tender);
    Fill(proj, GetParam().a, kValueA);
    Fill(proj, GetParam().b, kValueB);
    ExpectEverywhere(proj, "filled in", &Shape::filled);
    TProjAddress& an = proj.ProjHeader().AN();
    an.SetName1(u"Bau GmbH"_s);
    an.SetPLZ(u"10115"_s);
    bid = tmp_.File(u"bid"_s) + proj.Save84Name().mid(proj.Save84Name().lastIndexOf(u'.'));
    ASSERT_TRUE(proj.Save84As(bid));
  }
  QFile file(bid);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  for (const Shape* shape : {&GetParam().a, &GetParam().b}) EXPECT_EQ(InTheBid(bytes, *shape), shape->value);
  if (!GetParam().schema.isEmpty()) {
    EXPECT_TRUE(testsupport::MatchesSchema(bid, GetParam().schema));
  }

  TDProject back;
  back.Load(tender_);
  back.Load84(bid);
  ExpectEverywhere(back, "read back", &Shape::filled);
}

// A value typed with formatting into a building-data text went into a DA XML bid as plain text, and a
// GAEB 2000 bid's read back as plain text (its formatting only in the window and the printout until the
// bid was read back), while the same value in an ordinary text kept it. Where the bid's format carries
// formatting, both keep it through the bid; a GAEB 90 bid carries plain text, and its addition editor
// takes plain text only (StLEditTest.FormattingIsTakenOnlyWhereTheTendersFormatCarriesIt).
class FormattedValueTest : public BidTextsTest {};

TEST_P(FormattedValueTest, AValueKeepsItsFormattingThroughABidThatCarriesIt) {
  const QString bold = u"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil Arial;}}\\pard\\f0\\fs20 {\\b Klinker} rot}"_s;
  QString bid;
  {
    TDProject proj;
    proj.Load(tender_);
    Fill(proj, GetParam().a, bold);
    Fill(proj, GetParam().b, bold);
    proj.ProjHeader().AN().SetName1(u"Bau GmbH"_s);
    proj.ProjHeader().AN().SetPLZ(u"10115"_s);
    bid = tmp_.File(u"bid"_s) + proj.Save84Name().mid(proj.Save84Name().lastIndexOf(u'.'));
    ASSERT_TRUE(proj.Save84As(bid));
  }
  if (!GetParam().schema.isEmpty()) {
    EXPECT_TRUE(testsupport::MatchesSchema(bid, GetParam().schema));
  }
  TDProject back;
  back.Load(tender_);
  back.Load84(bid);
  for (const Shape* shape : {&GetParam().a, &GetParam().b}) {
    SCOPED_TRACE(shape->what);
    std::unique_ptr<TTextParams> params;
    TTextEntryKinds kinds;
    const QByteArray window = back.GetText(Item(back, shape->no), params, true, kinds);
    EXPECT_TRUE(BoldRun(window, u"Klinker"_s)) << PlainOf(window).toStdString();
    EXPECT_FALSE(BoldRun(window, u"rot"_s));
  }
}

const Format kDaXml{"DaXml",
                    u"gaebxml/bidder-additions-3.3.X83"_s,
                    u"t.X83"_s,
                    ShapeA(u"01.0010."_s),
                    ShapeB(u"01.0020."_s),
                    u"GAEB_DA_XML_84_3.3_2021-05.xsd"_s};
const Format kGaeb2000{
    "Gaeb2000", u"gaeb2000/bidder-additions.P83"_s, u"t.P83"_s, ShapeA(u"01.0010."_s), ShapeB(u"01.0020."_s),
    QString()};
const Format kGaeb90{
    "Gaeb90", u"gaeb90/bidder-additions.d83"_s, u"t.d83"_s, ShapeA(u"01.02.0010."_s), ShapeB(u"01.02.0020."_s),
    QString()};
std::string FormatName(const testing::TestParamInfo<Format>& info) { return std::string(info.param.name); }

INSTANTIATE_TEST_SUITE_P(Formats, BidTextsTest, testing::Values(kDaXml, kGaeb2000, kGaeb90), FormatName);
INSTANTIATE_TEST_SUITE_P(Formats, FormattedValueTest, testing::Values(kDaXml, kGaeb2000), FormatName);

}  // namespace bidtexts_test
