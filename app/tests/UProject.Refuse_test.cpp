// Tenders and bids that must not open: files cut short or damaged in transfer and tenders whose
// reading reported a critical error. The controller refuses them with a German message and leaves
// what is open exactly as it was.
#include "app/UProject.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "app/UGlobals.h"
#include "app/tests/FolderSettings.h"
#include "foundation/Exceptions.h"
#include "gaeb/RUZU.Proj.BQ.Dev.Errors.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB._2000.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB._90.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "testsupport/CutFile.h"
#include "testsupport/TestSupport.h"

namespace uproject_refuse_test {

using namespace Qt::StringLiterals;

// The first `count` lines of a fixture of testdata/.
QByteArray FirstLines(const QString& fixture, int count) {
  return testsupport::FirstLines(testsupport::ReadTestData(fixture), count);
}

// The DA XML tender with 250 sections nested in its first section: deeper than the reader goes.
QByteArray NestedTooDeep() {
  QByteArray bytes = testsupport::ReadTestData(QStringLiteral("project/tender-3.3.X83"));
  QByteArray open;
  QByteArray close;
  for (int i = 0; i < 250; ++i) {
    open += "<BoQCtgy RNoPart=\"9\"><BoQBody>";
    close += "</BoQBody></BoQCtgy>";
  }
  const qsizetype at = bytes.indexOf("<BoQBody>") + 9;
  bytes.insert(at, open + close);
  return bytes;
}

class RefuseTest : public testing::Test {
 protected:
  RefuseTest() { apptest::UseFolderSettings(tmp_); }
  ~RefuseTest() override {
    ctl_.reset();
    SetSettingsLocation(ProgramSettingsLocation());
    FinalizeSettings();
  }

  TDProject& Ctl() {
    if (!ctl_) ctl_ = std::make_unique<TDProject>();
    return *ctl_;
  }
  QString Put(const QString& name, const QByteArray& bytes) const { return tmp_.Write(name, bytes); }

  // Opens the DA XML tender and enters a unit price, which the refusals must leave as it is.
  void OpenAndPrice() {
    open_ = Put(QStringLiteral("open.X83"), testsupport::ReadTestData(QStringLiteral("project/tender-3.3.X83")));
    Ctl().Load(open_);
    Ctl().BQ()->Enum(
        [this](TBQItem* item) {
          if (pos_ == nullptr && item->FNo().AsString().trimmed() == u"01.0010.") pos_ = item;
        },
        true);
    ASSERT_NE(pos_, nullptr);
    TBQBiddData* bid = pos_->GetBiddData(Ctl().BidderID().Value());
    bid->FUP().SetAsCurrency(Currency::FromDouble(12.34));
    bid->Post();
    bidder_ = Ctl().BidderID();
    modified_ = Ctl().IsModified();
  }
  // What `action` raises; empty when it raises nothing.
  template <class F>
  static QString Raised(F action) {
    try {
      action();
    } catch (const Exception& e) {
      return e.Message();
    }
    return {};
  }
  // The tender opened by OpenAndPrice is open as it was, with its price and its modified flag.
  void ExpectUntouched() {
    EXPECT_EQ(Ctl().FileName(), open_);
    EXPECT_TRUE(Ctl().File84Name().isEmpty());
    EXPECT_EQ(Ctl().BidderID(), bidder_);
    ASSERT_NE(Ctl().BQ(), nullptr);
    EXPECT_EQ(Ctl().BQ()->BQData()->Bidders()->Count(), 1);
    EXPECT_EQ(pos_->GetBiddData(bidder_.Value())->FUP().AsCurrency(), Currency::FromDouble(12.34));
    EXPECT_EQ(Ctl().IsModified(), modified_);
  }
  void Log() {
    const auto note = [this](const QString& name) { return [this, name](TDProject&) { events_ << name; }; };
    Ctl().BeforeClose = note(QStringLiteral("BeforeClose"));
    Ctl().AfterClose = note(QStringLiteral("AfterClose"));
    Ctl().BeforeOpen = note(QStringLiteral("BeforeOpen"));
    Ctl().AfterOpen = note(QStringLiteral("AfterOpen"));
    Ctl().BeforeOpen84 = note(QStringLiteral("BeforeOpen84"));
    Ctl().OnError = [this](TProjectDevice&, TItemErrors& errors) {
      for (int i = 0; i < errors.FullCount(); ++i) reported_ << errors.GetItem(i).Error();
    };
  }

  testsupport::TempFolder tmp_;
  std::unique_ptr<TDProject> ctl_;
  QString open_;
  TBQItem* pos_ = nullptr;
  TInt64 bidder_;
  bool modified_ = false;
  QStringList events_;
  QStringList reported_;
};

TEST_F(RefuseTest, DamagedOrCriticalTendersDoNotOpenAndTheOpenOneStays) {
  OpenAndPrice();
  Log();
  QByteArray overcounted = testsupport::ReadTestData(QStringLiteral("gaeb90/tender.d83"));
  overcounted.replace(overcounted.lastIndexOf("\r\n99") + 2 + 69, 5, "00007");
  const QByteArray xml = testsupport::ReadTestData(QStringLiteral("project/tender-3.3.X83"));
  struct Case {
    const char* name;
    QString file;
    QString message;   // the start of what Load raises
    QString reported;  // a part of a message the handler got; empty: none
  };
  const QString g2000 = Put(QStringLiteral("cut.P83"), FirstLines(QStringLiteral("project/tender-1.2.X83"), 40));
  const QString g90 = Put(QStringLiteral("cut.d83"), FirstLines(QStringLiteral("gaeb90/tender.d83"), 20));
  const QString over = Put(QStringLiteral("over.d83"), overcounted);
  const QString cut_xml = Put(QStringLiteral("cut.X83"), xml.left(xml.indexOf("<BoQBody>") + 5));
  const QString cut_text = Put(QStringLiteral("cut-text.X83"), xml.left(xml.indexOf("Gipskarton") + 4) + "\n");
  const QString deep = Put(QStringLiteral("deep.X83"), NestedTooDeep());
  const Case cases[] = {
      {"GAEB 2000 cut",
       g2000,
       u"Die Datei \""_s + g2000 + u"\" ist unvollständig oder beschädigt. Das Lesen endete in Zeile 40:"_s,
       {}},
      {"GAEB 90 without end",
       g90,
       u"Die Datei \""_s + g90 + u"\" ist unvollständig oder beschädigt. Das Lesen endete in Zeile 20:"_s,
       {}},
      {"GAEB 90 counting more", over, u"Die Datei \""_s + over + u"\" ist unvollständig oder beschädigt."_s, {}},
      // A cut file says that it ends early, not that an end tag does not match.
      {"DA XML cut mid-tag",
       cut_xml,
       u"Die Datei \""_s + cut_xml +
           u"\" ist unvollständig oder beschädigt. Das Lesen endete in Zeile 44: Die Datei endet, bevor das "
           u"XML-Dokument vollständig ist."_s,
       {}},
      {"DA XML cut in a text",
       cut_text,
       u"Die Datei \""_s + cut_text +
           u"\" ist unvollständig oder beschädigt. Das Lesen endete in Zeile 55: Die Datei endet, bevor das "
           u"XML-Dokument vollständig ist."_s,
       {}},
      {"DA XML nested too deep", deep, u"Die Datei \""_s + deep + u"\" wurde wegen kritischer Fehler nicht geöffnet."_s,
       QStringLiteral("mehr als 200 Ebenen")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events_.clear();
    reported_.clear();
    const QString raised = Raised([&] { Ctl().Load(c.file); });
    EXPECT_TRUE(raised.startsWith(c.message)) << raised.toStdString();
    if (c.reported.isEmpty()) {
      EXPECT_TRUE(reported_.isEmpty()) << reported_.join(u'\n').toStdString();
    } else {
      EXPECT_TRUE(reported_.join(u'\n').contains(c.reported)) << reported_.join(u'\n').toStdString();
    }
    EXPECT_TRUE(events_.isEmpty()) << events_.join(u',').toStdString();
    ExpectUntouched();
  }
  // The program's recent list does not take a refused file.
  QStringList recent;
  LoadHistory(recent, hkTender);
  EXPECT_EQ(recent, QStringList{open_});
}

// A folder, a FIFO or a device was refused as a missing file or as "no known GAEB format", and a
// DA XML tender above the size the reader takes as no GAEB file at all; GAEB 2000 and GAEB 90 files
// had no limit, and files below the limits with far more items than their size gives opened, taking many
// times their size in memory. Each is named for what it is, for a tender and for a bid, and what is
// open stays.
TEST_F(RefuseTest, FilesThatCannotBeReadAreNamedForWhatTheyAre) {
  OpenAndPrice();
  Log();
  const QString folder = tmp_.File(QStringLiteral("ordner.X83"));
  ASSERT_TRUE(QDir().mkdir(folder));
  const QString fifo = tmp_.File(QStringLiteral("pipe.X83"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  // Larger than the DA XML reader reads, without taking the disk: the file is sparse.
  const QString large =
      Put(QStringLiteral("gross.X83"), testsupport::ReadTestData(QStringLiteral("project/tender-3.3.X83")));
  ASSERT_TRUE(QFile(large).resize(TGAEBXMLDevice::kMaxFileBytes + 1));
  const QString large_2000 =
      Put(QStringLiteral("gross.P83"), testsupport::ReadTestData(QStringLiteral("project/tender-1.2.X83")));
  ASSERT_TRUE(QFile(large_2000).resize(TGAEB2000Device::kMaxFileBytes + 1));
  const QString large_90 =
      Put(QStringLiteral("gross.d83"), testsupport::ReadTestData(QStringLiteral("gaeb90/tender.d83")));
  ASSERT_TRUE(QFile(large_90).resize(TGaeb90Device::kMaxFileBytes + 1));
  // 51,000 empty positions, one a line from line 3 on (line 12 and every other line for GAEB 2000).
  const QByteArray dense_bytes =
      "<?xml version=\"1.0\"?>\n<GAEB><GAEBInfo><Version>3.3</Version></GAEBInfo><Award><DP>83</DP><BoQ>"
      "<BoQInfo><Name>LV</Name></BoQInfo><BoQBody>\n" +
      QByteArray("<Item/>\n").repeated(51000) + "</BoQBody></BoQ></Award></GAEB>\n";
  const QString dense = Put(QStringLiteral("dicht.X83"), dense_bytes);
  const QByteArray dense_2000_bytes =
      "#begin[GAEB]\r\n  #begin[GAEBInfo]\r\n    [Version]1.1[end]\r\n  #end[GAEBInfo]\r\n  #begin[Vergabe]\r\n"
      "    [DP]83[end]\r\n    #begin[LV]\r\n      #begin[LVInfo]\r\n        [Name]LV[end]\r\n      #end[LVInfo]\r\n"
      "      #begin[LVBereich]\r\n" +
      QByteArray("#begin[Position]\r\n#end[Position]\r\n").repeated(51000) +
      "      #end[LVBereich]\r\n    #end[LV]\r\n  #end[Vergabe]\r\n#end[GAEB]\r\n";
  const QString dense_2000 = Put(QStringLiteral("dicht.P83"), dense_2000_bytes);
  const auto too_dense = [](const QString& file, int64_t line, int64_t bound) {
    return u"Die Datei \""_s + file + u"\" wird nicht gelesen: Ab Zeile "_s + QString::number(line) +
           u" enthält sie mehr, als das Programm aus einer GAEB-Datei ihrer Größe liest: mehr als "_s +
           QString::number(bound) + u" Positionen, Abschnitte und Hinweise (ab \""_s +
           (file.endsWith(u"X83"_s) ? u"Item"_s : u"Position"_s) + u"\")."_s;
  };
  const int64_t dense_bound = MaxBQItems(dense_bytes.size());
  const int64_t dense_2000_bound = MaxBQItems(dense_2000_bytes.size());
  const QString missing = tmp_.File(QStringLiteral("fehlt.X83"));
  struct Case {
    const char* name;
    QString file;
    QString message;
  };
  const Case cases[] = {
      {"folder", folder, u"\""_s + folder + u"\" ist ein Ordner und keine Datei."_s},
      {"FIFO", fifo,
       u"\""_s + fifo +
           u"\" ist keine gewöhnliche Datei, sondern eine Pipe, ein Socket oder ein Gerät, und wird nicht gelesen."_s},
      {"device", u"/dev/null"_s,
       u"\"/dev/null\" ist keine gewöhnliche Datei, sondern eine Pipe, ein Socket oder ein Gerät, und wird nicht "
       u"gelesen."_s},
      {"too large", large,
       u"Die Datei \""_s + large + u"\" ist mit 257 MB zu groß: GAEB-XML-Dateien werden bis 256 MB gelesen."_s},
      // Its tree would have taken many times the file's size in memory, without limit.
      {"GAEB 2000 too large", large_2000,
       u"Die Datei \""_s + large_2000 + u"\" ist mit 129 MB zu groß: GAEB-2000-Dateien werden bis 128 MB gelesen."_s},
      {"GAEB 90 too large", large_90,
       u"Die Datei \""_s + large_90 + u"\" ist mit 129 MB zu groß: GAEB-90-Dateien werden bis 128 MB gelesen."_s},
      {"too dense", dense, too_dense(dense, 3 + dense_bound, dense_bound)},
      {"GAEB 2000 too dense", dense_2000, too_dense(dense_2000, 12 + 2 * (dense_2000_bound - 1), dense_2000_bound)},
      {"missing", missing, u"Das System kann die angegebene Datei nicht finden.\r\n\""_s + missing + u"\""_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events_.clear();
    reported_.clear();
    EXPECT_EQ(Raised([&] { Ctl().Load(c.file); }), c.message);
    EXPECT_EQ(Raised([&] { Ctl().Load84(c.file); }), c.message);
    EXPECT_TRUE(reported_.isEmpty()) << reported_.join(u'\n').toStdString();
    EXPECT_TRUE(events_.isEmpty()) << events_.join(u',').toStdString();
    ExpectUntouched();
  }
}

// This user may not read the file: said as such. Root reads every file, so the condition is made by
// the error the open gives; the real case runs where the tests do not run as root.
TEST_F(RefuseTest, AFileWithoutReadPermissionIsNamedAsSuch) {
  EXPECT_EQ(RefusalOfOpenError(EACCES), FileRefusal::kNoPermission);
  EXPECT_EQ(RefusalOfOpenError(EPERM), FileRefusal::kNoPermission);
  EXPECT_EQ(RefusalOfOpenError(EIO), FileRefusal::kUnreadable);
  EXPECT_EQ(FileRefusalText(FileRefusal::kNoPermission, u"/x/t.X83"_s),
            u"Die Datei \"/x/t.X83\" kann nicht gelesen werden: Es fehlt die Berechtigung zum Lesen."_s);
  EXPECT_EQ(FileRefusalText(FileRefusal::kUnreadable, u"/x/t.X83"_s),
            u"Die Datei \"/x/t.X83\" kann nicht gelesen werden."_s);
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const QString locked =
      Put(QStringLiteral("gesperrt.X83"), testsupport::ReadTestData(QStringLiteral("project/tender-3.3.X83")));
  ASSERT_TRUE(QFile(locked).setPermissions(QFileDevice::WriteOwner));
  EXPECT_EQ(Raised([&] { Ctl().Load(locked); }), FileRefusalText(FileRefusal::kNoPermission, locked));
}

TEST_F(RefuseTest, ACriticalTenderWithoutAHandlerRaisesItsMessages) {
  OpenAndPrice();
  const QString deep = Put(QStringLiteral("deep.X83"), NestedTooDeep());
  EXPECT_THROW(Ctl().Load(deep), EReportErrors);
  ExpectUntouched();
}

TEST_F(RefuseTest, CutBidsAreRefusedBeforeAnyPriceChanges) {
  OpenAndPrice();
  Log();
  const QByteArray xml_bid = testsupport::ReadTestData(QStringLiteral("gaebxml/bid-3.3.X84"));
  const QString cut_xml = Put(QStringLiteral("cut.X84"), xml_bid.left(xml_bid.indexOf("</BoQBody>") + 4));
  const QString cut_90 = Put(QStringLiteral("cut.d84"), FirstLines(QStringLiteral("gaeb90/golden/bid.d84"), 10));
  for (const QString& file : {cut_xml, cut_90}) {
    SCOPED_TRACE(file.toStdString());
    events_.clear();
    const QString raised = Raised([&] { Ctl().Load84(file); });
    EXPECT_TRUE(raised.startsWith(u"Die Datei \""_s + file + u"\" ist"_s)) << raised.toStdString();
    EXPECT_TRUE(raised.contains(u"beschädigt")) << raised.toStdString();
    EXPECT_TRUE(events_.isEmpty()) << events_.join(u',').toStdString();
    ExpectUntouched();
  }
}

}  // namespace uproject_refuse_test
