#include "app/UProject.h"

#include <gtest/gtest.h>

#include <iostream>
#include <optional>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "app/UGlobals.h"
#include "app/tests/FolderSettings.h"
#include "app/tests/ItemByNo.h"
#include "foundation/Exceptions.h"
#include "foundation/Utils.HierPars.h"
#include "gaeb/RUZU.Proj.BQ.Dev.Errors.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.h"
#include "gaeb/RUZU.Proj.BQ.Dev.Head.h"
#include "gaeb/Utils.HierPars.GAEB2000.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.Calc.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "testsupport/TestSupport.h"
#include "text/RUZU.Lib.TextParams.h"
#include "text/Utils.RTF.Std.h"

using namespace Qt::StringLiterals;

namespace {

// Controller tests on files of their own in a temporary folder, with settings of their own (an empty
// tree unless a test puts values in). Verbs: Put / PutFixture write a tender, Setting stores a value
// below "Kalmex32", Ctl is the controller (made on first use, after the settings), Log records the
// events in the order they fire.
class ProjectTest : public testing::Test {
 protected:
  ProjectTest() { apptest::UseFolderSettings(tmp_); }
  ~ProjectTest() override {
    ctl_.reset();
    SetSettingsLocation(ProgramSettingsLocation());
    FinalizeSettings();
  }

  TDProject& Ctl() {
    if (!ctl_) ctl_ = std::make_unique<TDProject>();
    return *ctl_;
  }
  QString Put(const QString& name, const QByteArray& bytes) const { return tmp_.Write(name, bytes); }
  QString PutFixture(const QString& fixture, const QString& name) const {
    return Put(name, testsupport::ReadTestData(fixture));
  }
  static void Setting(const QString& folder, const QString& name, const QString& value) {
    Settings().ForcePath(SettingsRootName() + u'\\' + folder)->ForceProperty(name)->SetValue(value);
  }
  void Log() {
    TDProject& c = Ctl();
    const auto note = [this](const QString& name) { return [this, name](TDProject&) { events_ << name; }; };
    c.BeforeClose = note(u"BeforeClose"_s);
    c.AfterClose = note(u"AfterClose"_s);
    c.BeforeOpen = note(u"BeforeOpen"_s);
    c.AfterOpen = note(u"AfterOpen"_s);
    c.BeforeOpen84 = note(u"BeforeOpen84"_s);
    c.AfterOpen84 = note(u"AfterOpen84"_s);
    c.OnHistoryFileChanged = note(u"OnHistoryFileChanged"_s);
    c.OnHistoryFile84Changed = note(u"OnHistoryFile84Changed"_s);
    c.OnProgress = [this](TDProject&, TProgressKind kind, int percent) { progress_.push_back({kind, percent}); };
  }
  // The GAEB 2000 tender of version 1.2 with `from` replaced by `to` (a header line, say).
  static QByteArray Gaeb2000(const QByteArray& from = {}, const QByteArray& to = {}) {
    QByteArray bytes = testsupport::ReadTestData(u"project/tender-1.2.X83"_s);
    if (!from.isEmpty()) bytes.replace(from, to);
    return bytes;
  }
  // The error text of what `action` raises; empty when it raises nothing.
  template <class F>
  static QString Raised(F action) {
    try {
      action();
    } catch (const Exception& e) {
      return e.Message();
    }
    return {};
  }
  // The item whose number is `no`, searched in the first BQ.
  TBQItem* Item(const QString& no) { return apptest::ItemByNo(Ctl().BQ(), no); }
  TBQBiddData* Bid(TBQItem* item) { return item->GetBiddData(Ctl().BidderID().Value()); }

  testsupport::TempFolder tmp_;
  std::unique_ptr<TDProject> ctl_;
  QStringList events_;
  std::vector<std::pair<TProgressKind, int>> progress_;
};

// ---- Opening ----

TEST_F(ProjectTest, OpensEachFormatByContentWhateverTheName) {
  struct Case {
    QString fixture;
    QString name;
    QString title;
    QString version;
    QString bid_name;
  };
  const Case cases[] = {
      {u"project/tender-1.2.X83"_s, u"t.X83"_s, u"GAEB 2000"_s, u"1.2"_s, u"t.P84"_s},
      {u"project/tender-3.3.X83"_s, u"t.X83"_s, u"GAEB XML"_s, u"3.3"_s, u"t.X84"_s},
      {u"gaeb90/tender.d83"_s, u"t.txt"_s, u"GAEB 90"_s, u"90"_s, u"t.D84"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title.toStdString());
    const QString file = PutFixture(c.fixture, c.name);
    Ctl().Load(file);
    EXPECT_TRUE(Ctl().IsActive());
    EXPECT_EQ(Ctl().LoaderTitle(), c.title);
    if (c.title != u"GAEB 90"_s) {
      EXPECT_TRUE(Ctl().LoaderVersion().startsWith(c.version)) << Ctl().LoaderVersion().toStdString();
    }
    EXPECT_EQ(Ctl().FileName(), file);
    EXPECT_EQ(QFileInfo(Ctl().Save84Name()).fileName(), c.bid_name);
    EXPECT_FALSE(Ctl().IsSave84NameAvailable());
    EXPECT_TRUE(Ctl().DA84Extensions().contains(c.bid_name.mid(2)));
    // The bid starts as a copy of the tender, and opening leaves nothing to save.
    ASSERT_NE(Ctl().Bidder(), nullptr);
    EXPECT_FALSE(Ctl().IsModified());
    EXPECT_FALSE(Ctl().WriteTestFailed());
  }
}

// The GAEB 2000 device frees its parsed tree at the end of the BQ read; what opening takes from the
// device after it (cover sheet, LV info, numbering mask, version, places) is all there.
TEST_F(ProjectTest, OpenedGaeb2000TenderKeepsWhatItsDeviceRead) {
  Ctl().Load(Put(u"t.P83"_s, Gaeb2000()));
  ASSERT_TRUE(Ctl().IsActive());
  THeadedProjObj& header = Ctl().ProjHeader();
  EXPECT_EQ(TGAEBInfo(&header.Header()).ProgSystem(), u"Testsystem"_s);
  EXPECT_EQ(TGAEBInfo(&header.Header()).DA(), u"83"_s);
  EXPECT_EQ(header.ProjInfo().No(), u"P-43"_s);
  EXPECT_EQ(header.ProjInfo().Cap(), u"Umbau Schule"_s);
  EXPECT_EQ(header.ProjInfo().Cur(), u"EUR"_s);
  EXPECT_EQ(header.LVInfo().No().AsString(), u"LV-43"_s);
  EXPECT_EQ(header.LVInfo().Cap().AsString(), u"Innenausbau"_s);
  EXPECT_EQ(header.AG().Name1(), u"Gemeinde Musterdorf"_s);
  EXPECT_EQ(header.AG().PLZ(), u"54321"_s);
  ASSERT_EQ(Ctl().GAEBOZ().size(), 2u);
  EXPECT_EQ(Ctl().GAEBOZ()[0].Kind, TBQOZinfo::ozkStruct);
  EXPECT_EQ(Ctl().GAEBOZ()[0].Size, 2);
  EXPECT_EQ(Ctl().GAEBOZ()[0].Name, u"Titel"_s);
  EXPECT_EQ(Ctl().GAEBOZ()[1].Kind, TBQOZinfo::ozkPosition);
  EXPECT_EQ(Ctl().GAEBOZ()[1].Size, 4);
  EXPECT_EQ(Ctl().LoaderVersion(), u"1.2"_s);
  ASSERT_NE(Item(u"01.0010."_s), nullptr);
  EXPECT_EQ(Item(u"01.0010."_s)->FCap().AsString(), u"Wand aus Gipskarton"_s);
}

TEST_F(ProjectTest, LoadFiresItsEventsInOrderAndReportsProgressToTheEnd) {
  const QString file = PutFixture(u"project/tender-3.3.X83"_s, u"t.X83"_s);
  Log();
  Ctl().Load(file);
  EXPECT_EQ(events_, (QStringList{u"BeforeClose"_s, u"AfterClose"_s, u"BeforeOpen"_s, u"AfterOpen"_s,
                                  u"OnHistoryFileChanged"_s}));
  ASSERT_GE(progress_.size(), 2u);
  EXPECT_EQ(progress_.front(), std::make_pair(pkBegin, 0));
  EXPECT_EQ(progress_.back(), std::make_pair(pkEnd, 100));
  QStringList recent;
  LoadHistory(recent, hkTender);
  EXPECT_EQ(recent, QStringList{file});
}

TEST_F(ProjectTest, RefusedFilesLeaveTheOpenTenderAsItWas) {
  const QString open = PutFixture(u"project/tender-3.3.X83"_s, u"open.X83"_s);
  Ctl().Load(open);
  TBQItem* pos = Item(u"01.0010."_s);
  ASSERT_NE(pos, nullptr);
  Bid(pos)->FUP().SetAsCurrency(Currency::FromDouble(12.34));
  Bid(pos)->Post();

  QByteArray bid = testsupport::ReadTestData(u"project/tender-3.3.X83"_s);
  bid.replace("<DP>83</DP>", "<DP>84</DP>").replace("DA83/3.3", "DA84/3.3");
  struct Case {
    QString name;
    QString file;
    QString message;
  };
  const QString x84 = Put(u"bid.X84"_s, bid);
  const QString text = Put(u"notes.txt"_s, "Liebe Kollegen,\r\nanbei das LV.\r\n");
  const QString missing = tmp_.File(u"missing.X83"_s);
  const Case cases[] = {
      {u"a bid"_s, x84,
       u"Die Datei \"%1\" enthält die Datenaustausch Phase 84.\r\nUm die Datei zu verarbeiten muss zuerst die "
       u"zugehörige GAEB- Datei DA 81, 82, oder 83 geöffnet werden."_s.arg(x84)},
      {u"a text file"_s, text, u"Die Datei \"%1\" enthält kein bekanntes GAEB- Format."_s.arg(text)},
      {u"a missing file"_s, missing, u"Das System kann die angegebene Datei nicht finden.\r\n\"%1\""_s.arg(missing)},
      // A folder is no missing file.
      {u"a folder"_s, tmp_.Path(), u"\"%1\" ist ein Ordner und keine Datei."_s.arg(tmp_.Path())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    Log();
    EXPECT_EQ(Raised([&] { Ctl().Load(c.file); }), c.message);
    EXPECT_TRUE(events_.isEmpty()) << events_.join(u',').toStdString();
    EXPECT_EQ(Ctl().FileName(), open);
    ASSERT_EQ(Item(u"01.0010."_s), pos);
    EXPECT_EQ(Bid(pos)->FUP().AsCurrency(), Currency::FromDouble(12.34));
  }
  // A tender offered as a bid is no bid.
  EXPECT_EQ(Raised([&] { Ctl().Load84(open); }), u"Die Datei \"%1\" enthält kein bekanntes GAEB- Format."_s.arg(open));
  EXPECT_EQ(Ctl().IsValidFile(x84), gkD84);
  EXPECT_EQ(Ctl().IsValidFile(text), gkUnknown);
  EXPECT_EQ(Ctl().IsValidFile(missing), gkUnknown);
}

TEST_F(ProjectTest, LoadThatFailsToReadLeavesTheOpenTender) {
  const QString open = PutFixture(u"project/tender-3.3.X83"_s, u"open.X83"_s);
  Ctl().Load(open);
  // The GAEB 2000 reader reports the unreadable quantity; without an error handler that fails the load
  // before the open tender is closed.
  const QString broken = Put(u"broken.P83"_s, Gaeb2000("[Menge]3[end]", "[Menge]1.234,5[end]"));
  Log();
  EXPECT_THROW(Ctl().Load(broken), EReportErrors);
  EXPECT_TRUE(Ctl().IsActive());
  EXPECT_EQ(Ctl().FileName(), open);
  EXPECT_EQ(Ctl().Loader(), &TGAEBXMLDevice::ClassType());
  EXPECT_FALSE(events_.contains(u"BeforeClose"_s));
  EXPECT_FALSE(events_.contains(u"AfterOpen"_s));
  EXPECT_FALSE(events_.contains(u"OnHistoryFileChanged"_s));
  ASSERT_FALSE(progress_.empty());
  EXPECT_EQ(progress_.back(), std::make_pair(pkEnd, 100));
  QStringList recent;
  LoadHistory(recent, hkTender);
  EXPECT_FALSE(recent.contains(broken));
  // With a handler the same file opens (the error is not critical); its message went to the handler.
  int reported = 0;
  Ctl().OnError = [&](TProjectDevice&, TItemErrors& errors) { reported += errors.ErrorCount(); };
  Ctl().Load(broken);
  EXPECT_TRUE(Ctl().IsActive());
  EXPECT_EQ(Ctl().FileName(), broken);
  EXPECT_GE(reported, 1);
}

// ---- Tenders that bend the rules ----

// The numbering breakdown a DA XML file declares, as "type length" per part.
QStringList Breakdown(const QByteArray& bytes) {
  static const QRegularExpression kPart(u"<BoQBkdn>.*?<Type>(\\w+)</Type>.*?<Length>(\\d+)</Length>.*?</BoQBkdn>"_s,
                                        QRegularExpression::DotMatchesEverythingOption);
  QStringList parts;
  for (const QRegularExpressionMatch& m : kPart.globalMatch(QString::fromUtf8(bytes)))
    parts << m.captured(1) + u' ' + m.captured(2);
  return parts;
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void ExpectValidBid(const QString& file) {
  EXPECT_TRUE(testsupport::MatchesSchema(file, u"GAEB_DA_XML_84_3.3_2021-05.xsd"_s));
}

void Sign(TDProject& ctl) {
  TProjAddress& an = ctl.ProjHeader().AN();
  an.SetName1(u"Dachbau Roth"_s);
  an.SetStrasse(u"Am Hang 5"_s);
  an.SetPLZ(u"55765"_s);
  an.SetOrt(u"Birkenfeld"_s);
}

// The tender declares one section level of 2 digits, a 4-digit item and an index ("11PPPPI"), but
// numbers with two section levels: the bid could not be written at all.
TEST_F(ProjectTest, BidOfABreakdownItsNumbersDoNotFollowCarriesTheMaskOfItsNumbers) {
  QStringList messages;
  const auto collect = [&messages](TProjectDevice&, TItemErrors& errors) {
    for (int i = 0; i < errors.FullCount(); ++i) messages << errors.GetItem(i).Error().trimmed();
  };
  Ctl().OnError = collect;
  const QString tender = PutFixture(u"gaebxml/bkdn-two-levels-3.3.X83"_s, u"t.X83"_s);
  Ctl().Load(tender);
  EXPECT_FALSE(Ctl().WriteTestFailed());
  EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
  ASSERT_NE(Item(u"01.02.0010."_s), nullptr);
  ASSERT_NE(Item(u"01.02.0020."_s), nullptr);
  Bid(Item(u"01.02.0010."_s))->FUP().SetAsCurrency(Currency::FromDouble(25.5));
  Bid(Item(u"01.02.0010."_s))->Post();
  Bid(Item(u"01.02.0020."_s))->FUP().SetAsCurrency(Currency::FromDouble(140));
  Bid(Item(u"01.02.0020."_s))->Post();
  Sign(Ctl());
  const Currency total = Bid(Ctl().BQ())->FTotalSum().AsCurrency();
  EXPECT_EQ(total, Currency::FromDouble(120 * 25.5 + 8 * 140));

  ASSERT_TRUE(Ctl().Save84()) << messages.join(u'\n').toStdString();
  const QString bid = Ctl().File84Name();
  const QString warning =
      u"Die OZ-Maske \"11PPPPI\" der Ausschreibung passt nicht zu ihrer Nummerierung. Geschrieben wurde die aus "
      u"der Nummerierung errechnete OZ-Maske \"1122PPPP\"."_s;
  EXPECT_EQ(messages.count(warning), 1) << messages.join(u'\n').toStdString();
  const QByteArray bytes = ReadFile(bid);
  // The breakdown of the numbers, in order; the numbers as the tender gave them.
  EXPECT_EQ(Breakdown(bytes), (QStringList{u"BoQLevel 2"_s, u"BoQLevel 2"_s, u"Item 4"_s}));
  EXPECT_TRUE(bytes.contains("RNoPart=\"02\"") && bytes.contains("RNoPart=\"0020\""));
  ExpectValidBid(bid);

  // Read back into the same tender: every price and the total.
  ctl_.reset();
  messages.clear();
  Ctl().OnError = collect;
  Ctl().Load(tender);
  Ctl().Load84(bid);
  EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
  EXPECT_EQ(Bid(Item(u"01.02.0010."_s))->FUP().AsCurrency(), Currency::FromDouble(25.5));
  EXPECT_EQ(Bid(Item(u"01.02.0020."_s))->FUP().AsCurrency(), Currency::FromDouble(140));
  EXPECT_EQ(Bid(Ctl().BQ())->FTotalSum().AsCurrency(), total);
}

// A DA XML tender of `items` positions, each with two entries for the bidder, prefilled "X<k>Y" and
// "Z<k>W" for position k and marked 2k-1 and 2k, and one of the tendering party.
QByteArray TenderWithEntries(int items) {
  QByteArray body;
  for (int k = 1; k <= items; ++k) {
    const QByteArray no = QByteArray::number(k * 10).rightJustified(4, '0');
    const QByteArray n = QByteArray::number(k);
    const QByteArray first = QByteArray::number(2 * k - 1);
    const QByteArray second = QByteArray::number(2 * k);
    body += "<Item ID=\"I" + n + "\" RNoPart=\"" + no + "\"><Qty>" + n +
            "</Qty><QU>m2</QU><Description><CompleteText><DetailTxt>"
            "<Text><p><span>Wand " +
            n +
            ", Fabrikat:</span></p></Text>"
            "<TextComplement Kind=\"Bidder\" MarkLbl=\"" +
            first + "\"><ComplBody><p><span>X" + n +
            "Y</span></p></ComplBody>"
            "</TextComplement><Text><p><span>Typ:</span></p></Text>"
            "<TextComplement Kind=\"Bidder\" MarkLbl=\"" +
            second + "\"><ComplBody><p><span>Z" + n +
            "W</span></p></ComplBody>"
            "</TextComplement><Text><p><span>Farbe:</span></p></Text>"
            "<TextComplement Kind=\"Owner\" MarkLbl=\"0\"><ComplBody><p><span>weiss</span></p></ComplBody>"
            "</TextComplement></DetailTxt><OutlineText><OutlTxt><TextOutlTxt><p><span>Wand " +
            n + "</span></p></TextOutlTxt></OutlTxt></OutlineText></CompleteText></Description></Item>";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<GAEB xmlns=\"http://www.gaeb.de/GAEB_DA_XML/DA83/3.3\"><GAEBInfo><Version>3.3</Version>"
         "<VersDate>2021-05</VersDate><Date>2026-03-02</Date><ProgSystem>Test</ProgSystem></GAEBInfo>"
         "<PrjInfo><NamePrj>P-1</NamePrj><LblPrj>Wände</LblPrj><Cur>EUR</Cur><CurLbl>Euro</CurLbl></PrjInfo>"
         "<Award><DP>83</DP><BoQ ID=\"B1\"><BoQInfo><Name>LV</Name><LblBoQ>Wände</LblBoQ>"
         "<BoQBkdn><Type>BoQLevel</Type><Length>2</Length><Num>Yes</Num></BoQBkdn>"
         "<BoQBkdn><Type>Item</Type><Length>4</Length><Num>Yes</Num></BoQBkdn></BoQInfo>"
         "<BoQBody><BoQCtgy ID=\"T1\" RNoPart=\"01\"><LblTx><p><span>Wände</span></p></LblTx><BoQBody><Itemlist>" +
         body + "</Itemlist></BoQBody></BoQCtgy></BoQBody></BoQ></Award></GAEB>\n";
}

// The bid starts with each position's own entries: a large tender takes them from the texts on
// worker threads, a small one item by item, and either gives what the item's bid takes alone. The
// saved bid (its text sets made ahead of the writer for a large tender) carries each position's
// values under its own number.
TEST_F(ProjectTest, BidderEntriesOfManyPositionsStayWithTheirPositions) {
  for (const int items : {12, 150}) {
    SCOPED_TRACE(items);
    ctl_.reset();
    QStringList messages;
    Ctl().OnError = [&messages](TProjectDevice&, TItemErrors& errors) {
      for (int i = 0; i < errors.FullCount(); ++i) messages << errors.GetItem(i).Error().trimmed();
    };
    const QString tender = Put(u"t.X83"_s, TenderWithEntries(items));
    Ctl().Load(tender);
    ASSERT_FALSE(Ctl().WriteTestFailed()) << messages.join(u'\n').toStdString();
    TBQBidder* other = Ctl().BQ()->BQData()->Bidders()->Add();
    other->Post();
    const int64_t other_id = other->FID().AsLargeInt();
    for (int k = 1; k <= items; ++k) {
      const QString no = u"01."_s + QString::number(k * 10).rightJustified(4, u'0') + u'.';
      SCOPED_TRACE(no.toStdString());
      TBQItem* pos = Item(no);
      ASSERT_NE(pos, nullptr);
      const std::unique_ptr<TTextParams> params = Bid(pos)->CreateParams();
      ASSERT_NE(params, nullptr);
      ASSERT_EQ(params->BidderEntryCount(), 2);
      QStringList entries;
      for (int i = 0; i < params->EntryCount(); ++i) {
        if (params->GetIsBidderEntry(i)) entries << RTFToText(params->GetEntry(i), true);
      }
      EXPECT_EQ(entries, (QStringList{u"X%1Y"_s.arg(k), u"Z%1W"_s.arg(k)}));
      TBQCalcData* cd = pos->GetCalcData(TBQItem::ckEstimate);
      ASSERT_NE(cd, nullptr);
      TBQBiddData* alone = pos->GetBiddData(other_id);
      alone->Assign(cd);
      EXPECT_EQ(alone->FParams().AsBytes(), Bid(pos)->FParams().AsBytes());
    }
    Sign(Ctl());
    ASSERT_TRUE(Ctl().Save84()) << messages.join(u'\n').toStdString();
    const QByteArray bid = ReadFile(Ctl().File84Name());
    for (int k = 1; k <= items; ++k) {
      SCOPED_TRACE(k);
      const QByteArray no = "RNoPart=\"" + QByteArray::number(k * 10).rightJustified(4, '0') + '"';
      const qsizetype at = bid.indexOf(no);
      ASSERT_GE(at, 0);
      const QByteArray item = bid.mid(at, bid.indexOf("</Item>", at) - at);
      EXPECT_TRUE(item.contains("X" + QByteArray::number(k) + "Y<")) << item.constData();
      EXPECT_TRUE(item.contains("Z" + QByteArray::number(k) + "W<")) << item.constData();
      EXPECT_TRUE(item.contains("MarkLbl=\"" + QByteArray::number(2 * k) + '"')) << item.constData();
    }
    ExpectValidBid(Ctl().File84Name());
  }
}

// A free quantity with the predefined quantity 10 and no quantity: the item had no total and the BQ
// total left it out; a bid stating 300.00 for it read back 300.00 short.
TEST_F(ProjectTest, FreeQuantityCountsWithThePredefinedQuantity) {
  const QString tender = PutFixture(u"gaebxml/free-quantity-3.3.X83"_s, u"t.X83"_s);
  Ctl().Load(tender);
  ASSERT_NE(Item(u"01.0020."_s), nullptr);
  TBQBiddData* free = Bid(Item(u"01.0020."_s));
  EXPECT_EQ(free->Quantity().NullableFloat(), 10.0);
  Bid(Item(u"01.0010."_s))->FUP().SetAsCurrency(Currency::FromDouble(20));
  Bid(Item(u"01.0010."_s))->Post();
  free->FUP().SetAsCurrency(Currency::FromDouble(30));
  free->Post();
  EXPECT_EQ(free->FTP().AsCurrency(), Currency::FromDouble(300));
  EXPECT_EQ(Bid(Ctl().BQ())->FTotalSum().AsCurrency(), Currency::FromDouble(1300));

  // The bid writes the quantity it computes with.
  Sign(Ctl());
  ASSERT_TRUE(Ctl().Save84());
  const QByteArray bytes = ReadFile(Ctl().File84Name());
  EXPECT_TRUE(bytes.contains("<Qty>10.000</Qty>")) << bytes.constData();
  ExpectValidBid(Ctl().File84Name());

  // A bid that leaves the free quantity open (as the certification bids do) reads back with the
  // total it states.
  const QString foreign = PutFixture(u"gaebxml/free-quantity-3.3.X84"_s, u"fremd.X84"_s);
  ctl_.reset();
  Ctl().Load(tender);
  Ctl().Load84(foreign);
  EXPECT_EQ(Bid(Item(u"01.0020."_s))->Quantity().NullableFloat(), 10.0);
  EXPECT_EQ(Bid(Item(u"01.0020."_s))->FTP().AsCurrency(), Currency::FromDouble(300));
  EXPECT_EQ(Bid(Ctl().BQ())->FTotalSum().AsCurrency(), Currency::FromDouble(1300));
}

// ---- Decimals and defaults ----

TEST(TenderUPDecs, FollowsTheTenderAndOldCorvanFiles) {
  struct Case {
    int dictated;
    int founded;
    QString prog_system;
    bool always_full;
    int max;
  };
  const Case cases[] = {
      {3, 0, {}, false, 3},  // dictated decimals
      {2, 4, {}, false, 2},
      {4, 0, {}, false, 3},  // 4 is not dictated
      {0, 2, u"Corvan 11.5"_s, false, 2},
      {0, 2, u"corvan 9"_s, false, 2},
      {0, 2, u"Corvan 12.0"_s, false, 3},
      {0, 3, u"Corvan 11.5"_s, false, 3},  // the file's prices use three places
      {0, 2, u"Corvan 11.5"_s, true, 3},   // UseAlwaysFullUPDecs
      {0, 2, u"Corvan"_s, false, 3},       // no version
      {0, 2, u"Corvan "_s, false, 3},
      {0, 2, u"Corvanx 11.5"_s, false, 3},
      {0, 2, u"Testsystem"_s, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dictated << " " << c.founded << " " << c.prog_system.toStdString());
    const TDecs decs = TenderUPDecs(c.dictated, c.founded, 3, c.prog_system, c.always_full);
    EXPECT_EQ(decs.Min, 2);
    EXPECT_EQ(decs.Max, c.max);
  }
}

TEST_F(ProjectTest, UnitPriceDecimalsOfAnOldCorvanTender) {
  struct Case {
    QByteArray prog_system;
    bool always_full;
    int max;
  };
  const Case cases[] = {
      {"Corvan 11.5", false, 2},
      {"Corvan 12.0", false, 3},
      {"Corvan 11.5", true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prog_system.constData());
    Setting(u"Comp"_s, u"UseAlwaysFullUPDecs"_s, c.always_full ? u"1"_s : u"0"_s);
    ctl_.reset();  // the setting is read when the controller is made
    Ctl().Load(Put(u"t.P83"_s, Gaeb2000("[ProgSystem]Testsystem[end]", "[ProgSystem]" + c.prog_system + "[end]")));
    EXPECT_EQ(Ctl().CurrencyEPDecs(), c.max);
    EXPECT_EQ(Ctl().CurrencyDecs(), 2);
  }
}

TEST_F(ProjectTest, CurrencyDefaultsFromTheSettings) {
  struct Case {
    QString name;
    QByteArray label_line;  // replaces the tender's currency lines
    QString cur, cur_lbl;   // settings; empty: none
    QString expected_cur, expected_lbl;
    bool currency_needed;
  };
  const Case cases[] = {
      {u"no currency, no settings"_s, "", {}, {}, u"EUR"_s, u"Euro"_s, false},
      {u"no currency, settings"_s, "", u"CHF"_s, u"Franken"_s, u"CHF"_s, u"Franken"_s, false},
      {u"only a label"_s, "[WaeBez]Euro[end]", u"CHF"_s, u"Franken"_s, {}, u"Euro"_s, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    if (!c.cur.isEmpty()) {
      Setting(u"Default\\Proj"_s, u"Cur"_s, c.cur);
      Setting(u"Default\\Proj"_s, u"CurLbl"_s, c.cur_lbl);
    }
    Ctl().Load(Put(u"t.P83"_s, Gaeb2000("[Wae]EUR[end]\r\n    [WaeBez]Euro[end]", c.label_line)));
    EXPECT_EQ(Ctl().ProjHeader().ProjInfo().Cur(), c.expected_cur);
    EXPECT_EQ(Ctl().ProjHeader().ProjInfo().CurLbl(), c.expected_lbl);
    EXPECT_EQ(Ctl().CurrencyStr(), c.expected_cur);
    EXPECT_EQ(Ctl().Format().CurrencyString, c.expected_cur);
    EXPECT_EQ(Ctl().IsDataNeeded().Contains(ndCurrency), c.currency_needed);
    EXPECT_FALSE(Ctl().IsModified());
  }
}

// A default VAT of 150 in the settings was taken: every tender that prescribes none opened as "nicht
// GAEB konform" and could not be saved, and only the write test's log hinted at it, without naming the
// setting. A default that is no rate is not taken: the tender opens without VAT and the note names the
// value, the settings file, its folder and value name. 99,999 passed as below 100, was kept on the two
// places of VAT rates as 100,00, and the tender was blamed for it as 150 once was: it is judged as kept
// too, and named with the rate it would be kept as. 19,005 and 99,994 opened as 19,01 and 99,99 without a
// word, while the same rates typed on the cover sheet are named as rounded: such a default is named in
// the same place as one refused, in the words of the cover sheet.
TEST_F(ProjectTest, VatDefaultsFromTheSettings) {
  struct Case {
    QString name;
    bool has_setting;
    QString setting;
    QByteArray header_vat;  // "[USt]..[end]" in the tender's BQ info, or nothing
    bool null;
    double vat;
    bool prescribed;
    bool refused;                 // the setting is named as not taken
    QString kept = QString();     // refused as kept on the places of VAT rates: the rate so
    QString rounded = QString();  // taken rounded to the places of VAT rates: the rate so
  };
  const Case cases[] = {
      {u"no setting"_s, false, {}, {}, false, 19, false, false},
      {u"empty setting"_s, true, u""_s, {}, true, 0, false, false},
      {u"16"_s, true, u"16"_s, {}, false, 16, false, false},
      {u"16,5"_s, true, u"16,5"_s, {}, false, 16.5, false, false},
      {u"0"_s, true, u"0"_s, {}, false, 0, false, false},
      {u"not a number"_s, true, u"abc"_s, {}, false, 19, false, false},
      {u"150"_s, true, u"150"_s, {}, true, 0, false, true},
      {u"100"_s, true, u"100"_s, {}, true, 0, false, true},
      {u"-5"_s, true, u"-5"_s, {}, true, 0, false, true},
      {u"99,999"_s, true, u"99,999"_s, {}, true, 0, false, true, u"100,00"_s},
      {u"99,994"_s, true, u"99,994"_s, {}, false, 99.99, false, false, {}, u"99,99"_s},
      {u"19,005"_s, true, u"19,005"_s, {}, false, 19.01, false, false, {}, u"19,01"_s},
      {u"19.005"_s, true, u"19.005"_s, {}, false, 19.01, false, false, {}, u"19,01"_s},  // as the settings file writes
      {u"19,010"_s, true, u"19,010"_s, {}, false, 19.01, false, false},
      {u"the tender's 7"_s, true, u"16"_s, "[USt]7,00[end]", false, 7, true, false},
      {u"the tender's 7 beside a setting of 150"_s, true, u"150"_s, "[USt]7,00[end]", false, 7, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    if (TCustomEntry* folder = SettingsPathStr(u"Default\\Proj"_s, false)) folder->DelProps(u"VAT"_s);
    if (c.has_setting) Setting(u"Default\\Proj"_s, u"VAT"_s, c.setting);
    Ctl().Load(Put(u"t.P83"_s, Gaeb2000("      #end[LVInfo]", c.header_vat + "\r\n      #end[LVInfo]")));
    const TPHFloat& vat = Ctl().ProjHeader().LVInfo().VAT();
    EXPECT_EQ(vat.IsNull(), c.null);
    EXPECT_EQ(Ctl().IsMwStPreDescribed(), c.prescribed);
    if (!c.null) {
      EXPECT_DOUBLE_EQ(vat.Value(), c.vat);
      EXPECT_DOUBLE_EQ(Ctl().Bidder()->FVAT().AsFloat(), c.vat);
    } else {
      EXPECT_TRUE(Ctl().Bidder()->FVAT().IsNull());
    }
    const QString place = u" Die Einstellung steht in der Datei \""_s + QDir::toNativeSeparators(SettingsFileName()) +
                          u"\", Ordner \"Kalmex32\\Default\\Proj\", Wert \"VAT\"; \"Als Standard speichern\" neben "
                          u"der MwSt. auf dem Deckblatt unter \"Projekt\" ersetzt sie."_s;
    if (!c.rounded.isEmpty()) {
      EXPECT_EQ(Ctl().DefaultVATNote(),
                u"Die Standard-MwSt. \""_s + c.setting + u"\" aus den Einstellungen wurde auf "_s + c.rounded +
                    u" % gerundet: mehr Nachkommastellen nimmt die Angebotsdatei nicht auf."_s + place);
    } else if (c.refused) {
      const QString reason = c.kept.isEmpty() ? u"ein MwSt.-Satz liegt zwischen 0 und unter 100 %."_s
                                              : u"Sie würde auf "_s + c.kept +
                                                    u" % gerundet, ein MwSt.-Satz liegt aber zwischen 0 und unter "
                                                    u"100 %."_s;
      EXPECT_EQ(Ctl().DefaultVATNote(),
                u"Die Standard-MwSt. \""_s + c.setting + u"\" aus den Einstellungen wurde nicht übernommen: "_s +
                    reason + u" Das LV schreibt keine MwSt. vor und wurde ohne MwSt. geöffnet."_s + place);
      EXPECT_FALSE(SettingsFileName().isEmpty());
    } else {
      EXPECT_TRUE(Ctl().DefaultVATNote().isEmpty()) << Ctl().DefaultVATNote().toStdString();
    }
    // Nothing in the file is to blame: it can be saved.
    EXPECT_FALSE(Ctl().WriteTestFailed());
  }
  // The next tender, the setting mended, opens with it and without the note.
  Setting(u"Default\\Proj"_s, u"VAT"_s, u"19"_s);
  Ctl().Load(Put(u"t.P83"_s, Gaeb2000()));
  EXPECT_DOUBLE_EQ(Ctl().ProjHeader().LVInfo().VAT().Value(), 19);
  EXPECT_TRUE(Ctl().DefaultVATNote().isEmpty());
}

TEST_F(ProjectTest, SavedEmptyVatKeepsTheNextTenderWithoutVat) {
  const QString file = Put(u"t.P83"_s, Gaeb2000());
  Ctl().Load(file);
  Ctl().SaveVAT(TDouble());
  EXPECT_TRUE(Settings().ValueExists(SettingsRootName() + u"\\Default\\Proj"_s, u"VAT"_s));
  Ctl().Load(file);
  EXPECT_TRUE(Ctl().ProjHeader().LVInfo().VAT().IsNull());
  Ctl().SaveVAT(TDouble(16.0));
  Ctl().Load(file);
  EXPECT_DOUBLE_EQ(Ctl().ProjHeader().LVInfo().VAT().Value(), 16);
}

TEST_F(ProjectTest, DefaultBidderAddressFillsAnEmptyOne) {
  const QString file = Put(u"t.P83"_s, Gaeb2000());
  Ctl().Load(file);
  EXPECT_TRUE(Ctl().IsDataNeeded().Contains(ndAN));
  Ctl().ProjHeader().AN().SetName1(u"Maler Schmidt GmbH"_s);
  Ctl().ProjHeader().AN().SetPLZ(u"10115"_s);
  Ctl().SaveDefAdr();
  Ctl().Load(file);
  EXPECT_EQ(Ctl().ProjHeader().AN().Name1(), u"Maler Schmidt GmbH"_s);
  EXPECT_EQ(Ctl().ProjHeader().AN().PLZ(), u"10115"_s);
  EXPECT_FALSE(Ctl().IsDataNeeded().Contains(ndAN));
  EXPECT_FALSE(Ctl().IsDataNeeded().Contains(ndANPLZ));
}

// ---- Items ----

TEST_F(ProjectTest, BlankEntries) {
  struct Case {
    QString value;
    bool blank;
  };
  const Case cases[] = {
      {u""_s, true},
      {u"..."_s, true},
      {u"___"_s, true},
      {u" ' "_s, true},
      {u"\t.\r\n"_s, true},
      {u"-"_s, false},
      {u"12 cm"_s, false},
      {u"{\\rtf1\\ansi {\\fonttbl{\\f0 Arial;}}\\f0 ...\\par}"_s, true},
      {u"{\\rtf1\\ansi {\\fonttbl{\\f0 Arial;}}\\f0 Eiche\\par}"_s, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.toStdString());
    EXPECT_EQ(Ctl().IsEntryBlank(c.value), c.blank);
  }
  // A picture is an entry even without a letter.
  const QByteArray png = testsupport::ReadTestData(u"rtf/pixel.png"_s);
  const QString picture =
      u"{\\rtf1\\ansi {\\pict\\pngblip\\picw1\\pich1 "_s + QString::fromLatin1(png.toHex()) + u"}\\par}"_s;
  EXPECT_FALSE(Ctl().IsEntryBlank(picture));
}

TEST_F(ProjectTest, MissingItemDataOfTheBid) {
  Ctl().Load(PutFixture(u"project/tender-3.3.X83"_s, u"t.X83"_s));
  TBQItem* pos = Item(u"01.0010."_s);
  TBQItem* free_pos = Item(u"01.0020."_s);
  TBQItem* markup = Item(u"01.9000."_s);
  TBQItem* removed = Item(u"02.0010."_s);
  ASSERT_TRUE(pos && free_pos && markup && removed);
  free_pos->SetIsFreeQuantity(true);
  free_pos->Post();
  Bid(free_pos)->FQuantity().SetAsFloat(0);
  Bid(free_pos)->FUP().SetAsCurrency(Currency::FromDouble(5));
  Bid(free_pos)->Post();
  removed->SetIsRemoved(TBQItem::ckEstimate, true);
  removed->Post();
  const TNeededItemDatas all{nidEP, nidQuantity, nidZuschlag};
  struct Case {
    QString name;
    TBQItem* item;
    TNeededItemDatas expected;
  };
  const Case cases[] = {
      {u"no unit price"_s, pos, TNeededItemDatas{nidEP}},
      {u"free quantity 0"_s, free_pos, TNeededItemDatas{nidQuantity}},
      {u"markup rate 0"_s, markup, TNeededItemDatas{nidZuschlag}},
      {u"removed item"_s, removed, TNeededItemDatas{}},
      {u"nothing"_s, nullptr, TNeededItemDatas{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    EXPECT_EQ(Ctl().CheckItem(c.item, all), c.expected);
  }
  // The list of the window: items in tree order, each with what it lacks.
  const std::vector<TNeededItemDataRec> needed = Ctl().GetIsItemDataNeeded(all);
  ASSERT_EQ(needed.size(), 3u);
  EXPECT_EQ(needed[0].Item, pos);
  EXPECT_EQ(needed[1].Item, free_pos);
  EXPECT_EQ(needed[2].Item, markup);
  // A price entered, a rate entered: nothing lacks any more.
  Bid(pos)->FUP().SetAsCurrency(Currency::FromDouble(10.5));
  Bid(pos)->Post();
  Bid(markup)->Markup().SetAsFloat(5);
  Bid(markup)->Post();
  EXPECT_TRUE(Ctl().CheckItem(pos, all).IsEmpty());
  EXPECT_TRUE(Ctl().CheckItem(markup, all).IsEmpty());
  EXPECT_TRUE(Ctl().GetIsItemDataNeeded(TNeededItemDatas{}).empty());
}

TEST_F(ProjectTest, DiscountsThatCount) {
  Ctl().Load(PutFixture(u"project/tender-3.3.X83"_s, u"t.X83"_s));
  TBQItem* section = Item(u"01."_s);
  TBQItem* pos = Item(u"01.0010."_s);
  ASSERT_TRUE(section && pos);
  struct Case {
    QString name;
    TBQItem* item;
    TDiscountKind kind;
    double value;
    bool counts;
  };
  const Case cases[] = {
      {u"absolute 0 on a section"_s, section, dkAbsolute, 0, true},
      {u"lump sum on a section"_s, section, dkLumpSum, 500, true},
      {u"percent 0 on a section"_s, section, dkPercent, 0, false},
      {u"percent 3 on a position"_s, pos, dkPercent, 3, true},
      {u"absolute on a position"_s, pos, dkAbsolute, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    for (TBQItem* item : {section, pos}) {
      Bid(item)->FDiscount().Clear();
      Bid(item)->SetDiscountKind(dkPercent);
      Bid(item)->Post();
    }
    EXPECT_FALSE(Ctl().IsDiscounted());
    Bid(c.item)->SetDiscountKind(c.kind);
    Bid(c.item)->FDiscount().SetAsFloat(c.value);
    Bid(c.item)->Post();
    EXPECT_EQ(Ctl().IsDiscounted(), c.counts);
  }
}

TEST_F(ProjectTest, WhichItemsTakeANote) {
  struct Case {
    QString name;
    QString fixture;
    QString use_notice;  // "Kalmex32\Comp\UseNotice"; empty: none
    TItemKinds expected;
  };
  const Case cases[] = {
      {u"UseNotice 1"_s, u"gaeb90/tender.d83"_s, u"1"_s, TItemKinds{ikPosition, ikSubDescr, ikMarkup, ikPerformText}},
      {u"DA XML permitting comments"_s, u"project/tender-3.3.X83"_s, {}, TItemKinds{ikPosition}},
      {u"UseNotice 2"_s, u"project/tender-3.3.X83"_s, u"2"_s, TItemKinds{ikPosition}},
      {u"GAEB 90"_s, u"gaeb90/tender.d83"_s, {}, TItemKinds{}},
      {u"GAEB 2000"_s, u"project/tender-1.2.X83"_s, {}, TItemKinds{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    if (TCustomEntry* comp = SettingsPathStr(u"Comp"_s, false)) comp->DelProps(u"UseNotice"_s);
    if (!c.use_notice.isEmpty()) Setting(u"Comp"_s, u"UseNotice"_s, c.use_notice);
    Ctl().Load(PutFixture(c.fixture, u"t."_s + QFileInfo(c.fixture).suffix()));
    EXPECT_EQ(Ctl().NoticeAble(), c.expected);
    EXPECT_EQ(Ctl().IsNoticePossible(), !c.expected.IsEmpty());
  }
  Ctl().Close();
  EXPECT_FALSE(Ctl().IsNoticePossible());
}

TEST_F(ProjectTest, ItemTextMarksTheEntriesByWhoFillsThem) {
  Ctl().Load(PutFixture(u"project/tender-3.3.X83"_s, u"t.X83"_s));
  TBQItem* pos = Item(u"01.0010."_s);
  ASSERT_NE(pos, nullptr);
  struct Case {
    QString name;
    QString entry;  // the bidder's entry; "-" leaves none
    TTextEntryKind kind;
    QByteArray colour;  // the background in the RTF's colour table
  };
  const Case cases[] = {
      {u"bidder, blank"_s, u"___"_s, tekBidderNoSigns, "\\red153\\green204\\blue255"},
      {u"bidder, filled"_s, u"12 cm"_s, tekBidder, "\\red221\\green221\\blue221"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    std::unique_ptr<TTextParams> bid_params = pos->CreateTextParams();
    ASSERT_NE(bid_params, nullptr);
    ASSERT_GE(bid_params->EntryCount(), 1);
    bid_params->SetEntry(0, c.entry);
    Bid(pos)->WriteParams(bid_params.get());
    Bid(pos)->Post();
    std::unique_ptr<TTextParams> params;
    TTextEntryKinds teks;
    const QByteArray rtf = Ctl().GetText(pos, params, true, teks);
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(teks, TTextEntryKinds{c.kind});
    EXPECT_TRUE(rtf.contains(c.colour)) << rtf.constData();
    EXPECT_FALSE(params->Modified());
    // Unmarked, the text shows the entry without colours.
    const QByteArray plain_rtf = Ctl().GetText(pos, params, false, teks);
    EXPECT_TRUE(teks.IsEmpty());
    EXPECT_FALSE(plain_rtf.contains(c.colour));
  }
  // The tendering party's entry is marked as such; the bidder may not fill it.
  {
    std::unique_ptr<TTextParams> params;
    TTextEntryKinds teks;
    const QByteArray rtf = Ctl().GetText(Item(u"01.0020."_s), params, true, teks);
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(teks, TTextEntryKinds{tekOwner});
    EXPECT_TRUE(rtf.contains("\\red255\\green255\\blue153")) << rtf.constData();
    EXPECT_TRUE(rtf.contains("30 x 30 cm"));
  }
  // An item without text parameters comes back as its text.
  std::unique_ptr<TTextParams> params;
  TTextEntryKinds teks;
  const QByteArray rtf = Ctl().GetText(Item(u"02.0010."_s), params, true, teks);
  EXPECT_EQ(params, nullptr);
  EXPECT_TRUE(teks.IsEmpty());
  EXPECT_TRUE(rtf.contains("Dispersionsanstrich"));
}

}  // namespace
