/*
 * Checks the main window of the program and the free functions that feed it. The plain tests call
 * the functions for filters, caption, status text and start files directly, with a small lambda
 * deciding what kind each file is. The window tests go through MainWindowFixture: Main() hands out
 * the window, resetting main_ makes the next Main() build a fresh one from the stored settings,
 * messages_ collects what the user would have been told, and answer_ and chosen_ stand for the
 * reply and the file picked. Commands and pages are replaced by registering lambdas, which for a
 * page has to happen before the window is built.
 */
#include "app/widgets/UMain.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>

#include "app/UGlobals.h"
#include "app/ULangServer.h"
#include "app/tests/FolderSettings.h"
#include "app/widgets/QZToolPanelConfig.h"
#include "app/widgets/SbtEx.h"
#include "app/widgets/StartUp.h"
#include "app/widgets/UMain.Cover.h"
#include "app/widgets/UMain.Detail.h"
#include "app/widgets/tests/MainWindowFixture.h"
#include "foundation/Exceptions.h"
#include "foundation/Utils.FileTools.h"
#include "foundation/widgets/FormsEx.h"
#include "gaeb/RUZU.Proj.BQ.Dev.Head.h"
#include "testsupport/HttpsTestServer.h"
#include "testsupport/TestSupport.h"

using namespace Qt::StringLiterals;

namespace {

// ---- Pure helpers ----

TEST(MainHelpers, ConvertsPipeFiltersToQtFilters) {
  struct Case {
    QString pipe, qt;
  };
  // The pipe text alternates caption and patterns. Each pair becomes "caption (patterns)" with
  // blanks in place of semicolons, and pairs are joined by ";;", the separator Qt's file dialogs
  // expect. Empty input gives an empty filter.
  const Case cases[] = {
      {u"cap|*.X81;*.X83"_s, u"cap (*.X81 *.X83)"_s},
      {u"GAEB XML|*.X83|GAEB 90|*.D83"_s, u"GAEB XML (*.X83);;GAEB 90 (*.D83)"_s},
      {u"a|*.x; *.y|dangling"_s, u"a (*.x *.y)"_s},  // blanks trimmed, a caption without pattern dropped
      {QString(), QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pipe.toStdString());
    EXPECT_EQ(ConvertFilter(c.pipe), c.qt);
  }
}

TEST(MainHelpers, CaptionCarriesTheVersionWhereThePatternAsks) {
  // Only the first two of the four numbers reach the caption: 28, 0, 3, 0 becomes "28.0".
  const FileVersion v28{28, 0, 3, 0};
  EXPECT_EQ(VersionStrOf(&v28), u"Corvan 28.0"_s);
  const FileVersion v01{0, 1, 0, 0};
  EXPECT_EQ(VersionStrOf(&v01), u"Corvan 0.1"_s);  // not "0.0": the minor number counts
  // Without version information the name and its trailing blank remain, and the null pointer is
  // not followed.
  EXPECT_EQ(VersionStrOf(nullptr), u"Corvan "_s);
  struct Case {
    QString pattern, caption;
  };
  // A "%s" is replaced where it stands, and a pattern without any placeholder is left alone. With
  // another placeholder such as "%d" the pattern stays as written and the version is appended
  // after a blank, so the caption never gets lost over a bad translation.
  const Case cases[] = {
      {u"Ruzodadarizadid %s"_s, u"Ruzodadarizadid Corvan 28.0"_s},
      {u"Programm"_s, u"Programm"_s},                 // no "%s": no version
      {u"%s - Bieter"_s, u"Corvan 28.0 - Bieter"_s},  // in place
      {u"Kaputt %d"_s, u"Kaputt %d Corvan 28.0"_s},   // a format that does not fit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern.toStdString());
    EXPECT_EQ(MainCaption(c.pattern, u"Corvan 28.0"_s), c.caption);
  }
}

// The first flag belongs to the tender, the second to the bid. Without a tender the text is empty
// even if the bid's flag is set, and the "| " separator appears only when both flags are set.
TEST(MainHelpers, StatusTextNamesTenderThenBid) {
  EXPECT_EQ(MainStatusText(false, u"/a/t.X83"_s, true, u"/a/t.X84"_s), QString());
  EXPECT_EQ(MainStatusText(true, u"/a/t.X83"_s, false, u"/a/t.X84"_s), u"/a/t.X83"_s);
  EXPECT_EQ(MainStatusText(true, u"/a/t.X83"_s, true, u"/a/t.X84"_s), u"/a/t.X83| /a/t.X84"_s);
}

// Start files in a folder of their own; a file's kind comes from its extension, a missing file or a
// folder is refused.
class StartFilesTest : public testing::Test {
 protected:
  // Creates "prog" and "prog/sub" in one call. Choose() passes "prog/ruzu" as the program's path,
  // but no such file is ever created; only its folder matters here.
  StartFilesTest() { QDir().mkpath(tmp_.File(u"prog/sub"_s)); }
  // The content is irrelevant, because the lambda in Choose() judges a file by its existence and
  // name alone.
  QString Put(const QString& name) const { return tmp_.Write(name, "x"); }
  StartFiles Choose(const QStringList& params) const {
    return ChooseStartFiles(params, tmp_.File(u"prog/ruzu"_s), [](const QString& file) {
      const QFileInfo info(file);
      if (!info.exists()) return OfferedFile{file, gkUnknown, u"fehlt"_s};
      if (info.isDir()) return OfferedFile{file, gkUnknown, u"Ordner"_s};
      // Tested before the extension, otherwise "kaputt.X84" would count as a sound bid. Only this
      // case sets the last field, which separates a damaged GAEB file from one of unknown kind.
      if (info.fileName().startsWith(u"kaputt"_s)) return OfferedFile{file, gkUnknown, u"beschädigt"_s, true};
      const QString ext = info.suffix().toUpper();
      // The suffix was put in upper case first, so "x84" and "X84" give the same kind.
      return OfferedFile{file, ext == u"X83"_s ? gkD83 : ext == u"X84"_s ? gkD84 : gkUnknown, {}};
    });
  }
  static QStringList Names(const std::vector<OfferedFile>& files) {
    QStringList names;
    for (const OfferedFile& file : files) names << file.name;
    return names;
  }
  // Writes the start file next to the program path that Choose() passes. Calling it again replaces
  // the text, which the loop over useless start files relies on.
  void StartFile(const QByteArray& text) const { tmp_.Write(u"prog/ruzu.ini"_s, text); }
  // GoogleTest builds a new fixture object for each test, so a start file written by one test
  // cannot influence another.
  testsupport::TempFolder tmp_;
};

TEST_F(StartFilesTest, CommandLineNamesTenderAndBid) {
  const QString t = Put(u"t.X83"_s);
  const QString b = Put(u"b.X84"_s);
  const QString x = Put(u"x.txt"_s);
  const QString missing = tmp_.File(u"fehlt.X83"_s);
  const QString damaged = Put(u"kaputt.X84"_s);  // a GAEB file, damaged: its phase is not known
  struct Case {
    const char* what;
    QStringList params;
    QString tender, bid;
    QStringList others;  // named with their reason, as dropped files are
  };
  // The first tender and the first bid win, whatever their order; further files go to others in
  // the order given. With {t, b, t} the second t is listed there although it is the same path. A
  // damaged file fills the bid's place only if a tender is named and no sound bid is: {damaged, t,
  // b} takes b and lists the damaged file.
  const Case cases[] = {
      {"tender only", {t}, t, {}, {}},
      {"bid first", {b, t}, t, b, {}},
      {"only a bid", {b}, {}, b, {}},
      {"folder, missing, unknown, tender", {tmp_.Path(), missing, x, t}, t, {}, {tmp_.Path(), missing, x}},
      {"a second tender", {t, b, t}, t, b, {t}},
      {"empty parameters", {QString(), t}, t, {}, {}},
      // Named with a tender, a damaged file is its bid, refused when it is read, never replaced.
      {"tender and a damaged file", {t, damaged}, t, damaged, {}},
      {"a damaged file before the bid", {damaged, t, b}, t, b, {damaged}},
      {"a damaged file alone", {damaged}, {}, {}, {damaged}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const StartFiles files = Choose(c.params);
    EXPECT_EQ(files.tender, c.tender);
    EXPECT_EQ(files.bid, c.bid);
    EXPECT_EQ(Names(files.others), c.others);
  }
}

TEST_F(StartFilesTest, StartFileNamesTheTenderBelowTheProgramAndDropsTheBid) {
  const QString b = Put(u"b.X84"_s);
  const QString s = Put(u"prog/sub/s.X83"_s);
  StartFile("[Bieter]\r\nDatei=sub/s.X83\r\n");
  // The relative name in the start file counts from the program's folder, so "sub/s.X83" means
  // "prog/sub/s.X83". Choosing must manage this without changing the process's current directory,
  // on which other relative paths depend.
  const QString cwd = QDir::currentPath();
  const StartFiles files = Choose({b});
  EXPECT_EQ(files.tender, s);
  EXPECT_TRUE(files.bid.isEmpty());
  EXPECT_EQ(files.dropped_bid, b);  // named, not read
  EXPECT_EQ(QDir::currentPath(), cwd);

  // A tender on the command line wins over the start file.
  const QString t = Put(u"t.X83"_s);
  // The start file from above is still in place, so this compares both sources directly.
  EXPECT_EQ(Choose({t}).tender, t);
  // A start file naming nothing usable leaves the bid alone, silently.
  const QByteArray useless[] = {"[Bieter]\r\nDatei=fehlt.X83\r\n", "[Bieter]\r\nDatei=\r\n",
                                QByteArray("\xff\xfe\x00[\x00\x01\x02", 8)};
  // The last text is given with an explicit length because it contains zero bytes, at which a
  // plain C string would end. A start file like this must be ignored, just like one naming a
  // missing file or none.
  for (const QByteArray& text : useless) {
    SCOPED_TRACE(text.toStdString());
    StartFile(text);
    EXPECT_EQ(Choose({b}).bid, b);
    EXPECT_TRUE(Choose({b}).dropped_bid.isEmpty());
    EXPECT_TRUE(Choose({b}).tender.isEmpty());
  }
  // A folder it names is taken as the tender, so that opening it says what it is.
  StartFile("[Bieter]\r\nDatei=sub\r\n");
  EXPECT_EQ(Choose({b}).tender, tmp_.File(u"prog/sub"_s));
}

// The search uses the tender's base name with the extensions passed in. With no match the result
// is empty; a lower-case "t.x84" is accepted, but once "t.X84" exists as well, the spelling asked
// for is preferred.
TEST_F(StartFilesTest, BidBesideIsFoundAlsoInLowerCase) {
  const QString t = Put(u"t.X83"_s);
  EXPECT_TRUE(FindBidBeside(t, {u"X84"_s}).isEmpty());
  const QString lower = Put(u"t.x84"_s);
  EXPECT_EQ(FindBidBeside(t, {u"X84"_s}), lower);
  const QString upper = Put(u"t.X84"_s);
  EXPECT_EQ(FindBidBeside(t, {u"X84"_s}), upper);
}

// ---- The window ----

// The window itself, on the fixture of all main-window tests.
class MainWindowTest : public MainWindowFixture {};

TEST_F(MainWindowTest, FrameCarriesCaptionPagesAndNamedCommands) {
  TwnMain& m = Main();
  FileVersion version;
  ASSERT_TRUE(GetFileVersion(QString(), version));
  // The version of the about window and the bids, as the caption gives it: major and minor number.
  EXPECT_EQ(m.windowTitle(), u"Ruzodadarizadid Corvan %1.%2"_s.arg(version.Major).arg(version.Minor));
  // Fatal on a wrong count, since the tab texts and pages checked below assume these three.
  ASSERT_EQ(m.pcMain->count(), 3);
  EXPECT_EQ(m.pcMain->tabText(0), u"&Tabelle"_s);
  EXPECT_EQ(m.pcMain->tabText(1), u"Det&ailansicht"_s);
  EXPECT_EQ(m.pcMain->tabText(2), u"D&eckblatt/ Bieterinfo"_s);
  EXPECT_EQ(m.pcMain->currentWidget(), m.tbsGrid);
  EXPECT_EQ(m.sbtMTBOpen->toolTip(), u"GAEB Datei öffnen"_s);
  EXPECT_EQ(m.sbtMTBBQDiscountEdit->text(), u"%"_s);
  EXPECT_EQ(m.sbtMTBBQDiscountEdit->toolTip(), u"Nachlass für das LV eingeben"_s);
  // The object names are part of the window's contract: a language file addresses controls by
  // them, as the translation test below does, and Enabled() looks them up too. Renaming one would
  // still compile but silently lose its translation, so such a change has to be made in both
  // places.
  for (const char* name : {"mniGAEBopen",
                           "mniGAEBOpenSub",
                           "mniD8xOpenSep",
                           "mniD8x4OpenSep",
                           "mniGAEBDA84open",
                           "mniGAEBDA84openSub",
                           "mniD84OpenSep",
                           "mniGAEBDA84saveAs",
                           "mniGAEBDA84save",
                           "mniPrintLT",
                           "mniExpToSpreadSheet",
                           "mniClose",
                           "mniSums",
                           "mniCommunication",
                           "mniCheckComplete",
                           "mniShowDiscountCols",
                           "mniContents",
                           "acPosGotoPrevious",
                           "acPosGotoNext",
                           "mniHelpContent",
                           "mniSearchNewVersion",
                           "acShowVideo",
                           "mniInfo",
                           "Tree",
                           "pcMain",
                           "tbsGrid",
                           "tbsPos",
                           "tbsBidderData",
                           "StatusBar",
                           "pbMain",
                           "qztbMain",
                           "sbtMTBOpen",
                           "sbtMTBDA84open",
                           "sbtMTBDA84save",
                           "sbtMTBPrint",
                           "sbtMTBHelp",
                           "Spacer2",
                           "sbtMTBLicense",
                           "sbtMTBExpToSpreadSheet",
                           "Spacer4",
                           "Spacer5",
                           "sbtMTBSums",
                           "sbtMTBCheckComplete",
                           "sbtMTBShowDiscountCols",
                           "lbInCompatible",
                           "sbtMTBBQDiscountEdit",
                           "spTree"}) {
    EXPECT_NE(m.findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
  }
}

TEST_F(MainWindowTest, ControlsFollowTheProjectState) {
  // These controls need an open tender and nothing more. Those in writable_only also need a passed
  // write test; the two lists are separate because a tender that fails that test switches off only
  // the second.
  const char* open_only[] = {"sbtMTBDA84open",
                             "mniGAEBDA84open",
                             "sbtMTBPrint",
                             "mniPrintLT",
                             "sbtMTBExpToSpreadSheet",
                             "mniExpToSpreadSheet",
                             "mniSums",
                             "sbtMTBSums",
                             "mniContents",
                             "mniCheckComplete",
                             "sbtMTBCheckComplete",
                             "sbtMTBBQDiscountEdit"};
  const char* writable_only[] = {"sbtMTBDA84save", "mniGAEBDA84saveAs", "mniGAEBDA84save"};
  // Nothing open.
  for (const char* name : open_only) EXPECT_FALSE(Enabled(name)) << name;
  for (const char* name : writable_only) EXPECT_FALSE(Enabled(name)) << name;
  EXPECT_TRUE(Enabled("sbtMTBOpen"));
  EXPECT_TRUE(Main().StatusBar->currentMessage().isEmpty());
  // Open, write test passed.
  const QString t = PutTender();
  Main().OpenGAEBFile(t);
  for (const char* name : open_only) EXPECT_TRUE(Enabled(name)) << name;
  for (const char* name : writable_only) EXPECT_TRUE(Enabled(name)) << name;
  EXPECT_TRUE(Main().lbInCompatible->isHidden());
  EXPECT_EQ(Main().StatusBar->currentMessage(), QDir::toNativeSeparators(t));
  EXPECT_TRUE(Main().pbMain->isHidden()) << "the progress bar goes when the device is done";
  // A null cursor shows that each wait cursor set while opening was taken back; Qt keeps them on a
  // stack, so one missed restore would leave the pointer busy.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // Closed again.
  Main().Proj().Close();
  for (const char* name : open_only) EXPECT_FALSE(Enabled(name)) << name;
  EXPECT_TRUE(Main().StatusBar->currentMessage().isEmpty());
}

TEST_F(MainWindowTest, FailedWriteTestLeavesTheTenderReadOnly) {
  // The GAEB 90 tender with its oddities cannot be written back as GAEB.
  const QString t = tmp_.Write(u"odd.d83"_s, testsupport::ReadTestData(u"gaeb90/oddities.d83"_s));
  Main().OpenGAEBFile(t);
  // The rest of the test means nothing unless this file really fails the write test, hence the
  // fatal check.
  ASSERT_TRUE(Main().Proj().WriteTestFailed());
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_TRUE(messages_[0].startsWith(u"ACHTUNG! Die Datei \""_s + QDir::toNativeSeparators(t) +
                                      u"\" ist nicht zu 100 % GAEB kompatibel.\n\n"_s))
      << messages_[0].toStdString();
  for (const char* name : {"sbtMTBDA84save", "mniGAEBDA84saveAs", "mniGAEBDA84save"})
    EXPECT_FALSE(Enabled(name)) << name;
  // The tender stays open in spite of the failure: printing, sums and opening a bid remain
  // possible, and only writing is barred.
  for (const char* name : {"mniPrintLT", "sbtMTBSums", "sbtMTBDA84open"}) EXPECT_TRUE(Enabled(name)) << name;
  EXPECT_FALSE(Main().lbInCompatible->isHidden());
  // The next tender that passes takes the label away again.
  Main().OpenGAEBFile(PutTender());
  EXPECT_TRUE(Main().lbInCompatible->isHidden());
  EXPECT_TRUE(Enabled("mniGAEBDA84save"));
}

TEST_F(MainWindowTest, StartOpensTenderAndReadsBidBeside) {
  const QString t = PutTender();
  const QString bid = PutBid(t, u"t.X84"_s);
  Main().LoadStartFiles({t});
  ASSERT_TRUE(Main().Proj().IsActive());
  EXPECT_EQ(Main().Proj().File84Name(), bid);
  // The bid's file name alone would not show that its content was read, so a value from the bidder
  // data is checked too.
  EXPECT_EQ(Main().Proj().ProjHeader().AN().Name1(), u"Maler Schmidt GmbH"_s);
  EXPECT_EQ(Main().StatusBar->currentMessage(), QDir::toNativeSeparators(t) + u"| "_s + QDir::toNativeSeparators(bid));
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'\n').toStdString();
}

TEST_F(MainWindowTest, StartReadsTheBidNamedRatherThanTheOneBeside) {
  const QString t = PutTender();
  PutBid(t, u"t.X84"_s);
  // Both bids exist, and "t.X84" shares the tender's base name, so it would be picked up if none
  // had been named. The explicit one must take precedence.
  const QString b = PutBid(t, u"b.X84"_s);
  Main().LoadStartFiles({t, b});
  EXPECT_EQ(Main().Proj().File84Name(), b);
}

TEST_F(MainWindowTest, StartWithOnlyABidExplainsAndOpensNothing) {
  const QString t = PutTender();
  const QString b = PutBid(t, u"b.X84"_s);
  // A bid can only be read into an open tender. Given alone it leads to one message naming the
  // phases to open first, and no project becomes active.
  Main().LoadStartFiles({b});
  EXPECT_FALSE(Main().Proj().IsActive());
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_EQ(messages_[0], u"Die Datei \""_s + QDir::toNativeSeparators(b) +
                              u"\" enthält die Datenaustausch Phase 84.\r\nUm die Datei zu verarbeiten muss zuerst die "
                              u"zugehörige GAEB- Datei DA 81, 82, oder 83 geöffnet werden."_s);
}

TEST_F(MainWindowTest, TenderThatFailsIsReportedAndLeavesTheRecentLists) {
  // A file the readers refuse, as a recent entry or the open dialog may name it.
  const QString bad = tmp_.Write(u"kaputt.X83"_s, "kein GAEB");
  AddToHistory(bad, hkTender);
  // A pair entry holds the tender's path and the bid's path joined by "|".
  AddToHistory(bad + u"|"_s + tmp_.File(u"kaputt.X84"_s), hkPair);
  // The guard turns the exception into one shown message and returns false, so the failure does
  // not escape into the test.
  EXPECT_FALSE(RunGuardedCommand(&Main(), [&] { Main().OpenGAEBFile(bad); }));
  EXPECT_EQ(messages_.size(), 1);
  EXPECT_FALSE(Main().Proj().IsActive());
  // The repair runs after the command, from the event loop.
  QStringList tenders;
  LoadHistory(tenders, hkTender);
  EXPECT_TRUE(tenders.contains(bad));
  QCoreApplication::processEvents();
  LoadHistory(tenders, hkTender);
  EXPECT_FALSE(tenders.contains(bad));
  // The pair disappears as well, because its first half is the tender that could not be opened.
  QStringList pairs;
  LoadHistory(pairs, hkPair);
  EXPECT_TRUE(pairs.isEmpty());
}

TEST_F(MainWindowTest, ClosingWithChangesAsksAndNoKeepsTheWindow) {
  Main().OpenGAEBFile(PutTender());
  EXPECT_TRUE(Close()) << "nothing changed: no question";
  EXPECT_TRUE(messages_.isEmpty());

  Main().OpenGAEBFile(PutTender());
  // Sets the flag directly instead of editing a position; the check after it makes sure that the
  // project handle reports the change before the question is tested.
  Main().Proj().Project()->SetIsModified(true);
  ASSERT_TRUE(Main().Proj().IsModified());
  // False stands for "No": the close is refused and the project must survive it. Setting it to
  // true afterwards lets the same window close with its changes unsaved.
  answer_ = false;
  EXPECT_FALSE(Close());
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_EQ(messages_[0], u"Die Datei wurde nicht gespeichert!\r\nWirklich beenden?"_s);
  EXPECT_TRUE(Main().Proj().IsActive());
  answer_ = true;
  EXPECT_TRUE(Close());
}

TEST_F(MainWindowTest, SavingWithoutBidderDataNamesWhatIsMissingAndWritesNothing) {
  const QString t = PutTender();
  Main().OpenGAEBFile(t);
  // Two required values are emptied so that the message has a first and a last entry to check: the
  // bidder's name heads the list and the currency ends it.
  Main().Proj().ProjHeader().AN().SetName1(QString());
  Main().Proj().ProjHeader().ProjInfo().SetCur(QString());
  // A target is prepared although no dialog may appear. If saving went ahead by mistake, the file
  // would turn up here and the check for its existence would fail.
  chosen_ = tmp_.File(u"neu.X84"_s);
  Main().mniGAEBDA84saveClick();
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_TRUE(messages_[0].startsWith(u"Folgende Daten werden noch benötigt:\n\nBietername\n"_s))
      << messages_[0].toStdString();
  EXPECT_TRUE(messages_[0].endsWith(u"\nWährung"_s)) << messages_[0].toStdString();
  // The window moves to the page for the bidder's data, where the missing values belong.
  EXPECT_EQ(Main().pcMain->currentWidget(), Main().tbsBidderData);
  EXPECT_FALSE(QFile::exists(chosen_));
  EXPECT_TRUE(filters_.isEmpty()) << "no save dialog";
}

TEST_F(MainWindowTest, SaveAsWritesTheBidAndNamesItInTheStatusBar) {
  const QString t = PutTender();
  Main().OpenGAEBFile(t);
  // Bidder data has to be filled in first, since saving stops with a message while required values
  // are missing.
  Main().Proj().ProjHeader().AN().SetName1(u"Maler Schmidt GmbH"_s);
  Main().Proj().ProjHeader().AN().SetPLZ(u"12345"_s);
  chosen_ = tmp_.File(u"neu.X84"_s);
  Main().mniGAEBDA84saveClick();  // no bid name known yet: asks where
  EXPECT_TRUE(QFile::exists(chosen_));
  ASSERT_EQ(filters_.size(), 1);
  // The dialog must receive Qt's filter form; a leftover "|" would mean that the conversion was
  // skipped.
  EXPECT_FALSE(filters_[0].contains(u'|')) << filters_[0].toStdString();
  const QString files = QDir::toNativeSeparators(t) + u"| "_s + QDir::toNativeSeparators(chosen_);
  EXPECT_EQ(Main().StatusBar->currentMessage(), files);
  // A menu shows its entries' tips in the bar and clears it as the mouse leaves: the files come back.
  QStatusTipEvent tip(u"Summen"_s);
  QCoreApplication::sendEvent(&Main(), &tip);
  EXPECT_EQ(Main().StatusBar->currentMessage(), u"Summen"_s);
  QStatusTipEvent cleared{QString()};
  QCoreApplication::sendEvent(&Main(), &cleared);
  EXPECT_EQ(Main().StatusBar->currentMessage(), files);
}

// Qt's own dialogs speak German with Qt's catalogue; without it they stay English, silently.
TEST(QtTranslations, QuestionsSpeakGermanWithQtsCatalogue) {
  // This test has no fixture, so it asks for the application itself; a message box cannot be built
  // without one.
  QApplication& app = MainTestApp();
  // Builds a new box on every call, so the button's text is looked up with the translators
  // installed at that moment.
  const auto yes_text = [] {
    QMessageBox box(QMessageBox::Question, u"Frage"_s, u"Speichern?"_s, QMessageBox::Yes | QMessageBox::No);
    return box.button(QMessageBox::Yes)->text();
  };
  // A folder without a catalogue yields a null pointer and leaves the texts unchanged.
  const testsupport::TempFolder empty;
  EXPECT_EQ(InstallQtTranslations(app, empty.Path()), nullptr);
  EXPECT_EQ(yes_text(), u"&Yes"_s);
  QTranslator* german = InstallQtTranslations(app, QtTranslationsFolder());
  ASSERT_NE(german, nullptr) << "no qt_de.qm in " << QtTranslationsFolder().toStdString();
  EXPECT_EQ(yes_text(), u"&Ja"_s);
  // Destroying a QTranslator also removes it from the application. The texts return to English,
  // and the tests that follow are not affected.
  delete german;
  EXPECT_EQ(yes_text(), u"&Yes"_s);
}

TEST_F(MainWindowTest, FirstShowStartsTheVersionCheckUnlessSwitchedOff) {
  struct Case {
    const char* setting;  // nullptr: none stored
    bool checks;
  };
  // Only "0" and "False" switch the check off; a missing or unfamiliar value such as "ja" leaves
  // it on. The case without a setting must come first, because the values written by the later
  // ones stay stored.
  const Case cases[] = {{nullptr, true}, {"1", true}, {"ja", true}, {"0", false}, {"False", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "none");
    if (c.setting) WriteSetting(QStringList{u"wnMain"_s}, u"CheckForNewVersion"_s, QString::fromLatin1(c.setting));
    std::vector<bool> calls;
    // Replaces the real check and records who asked: false for the automatic one at the first
    // show, true for the menu.
    MainCommands().StartVersionCheck = [&](TwnMain&, bool manual) { calls.push_back(manual); };
    // The first show counts per window, so each case needs a new one, built after the setting was
    // written.
    main_.reset();
    Main().show();
    Main().hide();
    Main().show();  // only the first show checks
    EXPECT_EQ(calls, c.checks ? std::vector<bool>{false} : std::vector<bool>{});
    Main().mniSearchNewVersion->setEnabled(true);  // disabled while no version address is set
    Main().mniSearchNewVersion->trigger();         // the menu checks whatever the setting
    // Fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), true);
  }
}

TEST_F(MainWindowTest, LogoSitsInTheToolBarsCornerAndOpensTheAboutBox) {
  int about = 0;
  MainCommands().About = [&](TwnMain&) { ++about; };
  Main().resize(900, 600);
  Main().show();
  // Lets the pending show and resize events take effect before positions are measured.
  QCoreApplication::processEvents();
  ASSERT_NE(Main().paLogo, nullptr);
  EXPECT_TRUE(Main().paLogo->isVisible());
  ASSERT_NE(Main().imgLogo, nullptr);
  EXPECT_FALSE(Main().imgLogo->pixmap().isNull()) << "the program's own logo is built in";
  const QWidget* bar = Main().qztbMain;
  // QRect::right() is left plus width minus one, so a logo flush with the bar's edge ends at
  // width() - 1.
  EXPECT_EQ(Main().paLogo->geometry().right(), bar->width() - 1);
  EXPECT_EQ(Main().paLogo->y(), 0);
  // No button of the bar lies under the logo.
  for (QWidget* button : bar->findChildren<TSpeedButtonEx*>())
    if (button->isVisible()) {
      EXPECT_FALSE(button->geometry().intersects(Main().paLogo->geometry())) << button->objectName().toStdString();
    }
  // Makes the window narrower to show that the logo's position is worked out again on a resize and
  // not just once.
  Main().resize(700, 600);
  QCoreApplication::processEvents();
  EXPECT_EQ(Main().paLogo->geometry().right(), bar->width() - 1) << "it stays in the corner";
  // Each part of the logo has to react to a click. The exact count of three also rules out one
  // click being handled twice.
  for (QWidget* part : {Main().paLogo1, Main().paLogoImg, static_cast<QWidget*>(Main().imgLogo)}) {
    QTest::mouseClick(part, Qt::LeftButton, {}, QPoint(1, 1));
  }
  EXPECT_EQ(about, 3);
}

TEST_F(MainWindowTest, ToolBarChoiceIsKeptForTheNextStart) {
  ASSERT_NE(Main().acToolBarConfig, nullptr);
  EXPECT_TRUE(Main().qztbMain->actions().contains(Main().acToolBarConfig));
  // The dialog's row is found by its text, so the caption is derived in steps: the hint, else the
  // text without its "&", else the object name.
  QString caption = Main().sbtMTBSums->toolTip();
  if (caption.isEmpty()) caption = Main().sbtMTBSums->text().remove(u'&');
  if (caption.isEmpty()) caption = Main().sbtMTBSums->objectName();
  int unchecked = 0;
  // Queued before the dialog is opened, so it fires as soon as events are processed, whether in a
  // loop of the dialog's own or in ProcessEventsUntil() below. Queued after trigger(), it could
  // come too late.
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* open = qobject_cast<TwnQZToolPosConfig*>(w);
      if (open == nullptr || !open->isVisible()) continue;
      for (int row = 0; row < open->lvSBT->count(); ++row) {
        if (open->lvSBT->item(row)->text() != caption) continue;
        open->lvSBT->item(row)->setCheckState(Qt::Unchecked);
        ++unchecked;
      }
      open->btOk->click();
    }
  });
  Main().acToolBarConfig->trigger();
  // Also requires that a row was really unchecked; otherwise a button hidden for another reason
  // would pass.
  ASSERT_TRUE(testsupport::ProcessEventsUntil([&] { return unchecked > 0 && Main().sbtMTBSums->isHidden(); }));
  EXPECT_TRUE(Main().sbtMTBSums->isHidden());
  main_.reset();
  EXPECT_TRUE(Main().sbtMTBSums->isHidden()) << "read back from the settings";
  // A second button still visible shows that just the chosen one was hidden, not the whole bar.
  EXPECT_FALSE(Main().sbtMTBOpen->isHidden());
}

TEST_F(MainWindowTest, AThrowingCommandIsShownAndTheNextOneRuns) {
  int runs = 0;
  MainCommands().Help = [&](TwnMain&) {
    // Throws on the first run only. The exception has to be caught before it leaves the slot,
    // since Qt does not support exceptions passing through its event handling; its text then
    // appears as a message.
    if (++runs == 1) throw EConvertError(u"Kein gültiger Wert"_s);
  };
  Main().mniHelpContent->trigger();
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_EQ(messages_[0], u"Kein gültiger Wert"_s);
  Main().mniHelpContent->trigger();
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(messages_.size(), 1);
}

TEST_F(MainWindowTest, PostedCommandsWaitForThePagesEdits) {
  // A page whose edits fail stops print and sums; help runs without posting.
  struct FailingPage : TMainPage {
    void PostEdits() override { throw EConvertError(u"Eingabe ungültig"_s); }
  };
  // Registered before the first call of Main(), because the window takes its pages from the
  // registry when it is built.
  RegisterMainPage(MainPageKind::kDetail, [](TwnMain&) { return std::make_unique<FailingPage>(); });
  int printed = 0, helped = 0;
  MainCommands().Print = [&](TwnMain&) { ++printed; };
  MainCommands().Help = [&](TwnMain&) { ++helped; };
  Main().OpenGAEBFile(PutTender());
  Main().mniPrintLT->trigger();
  Main().mniHelpContent->trigger();
  // The detail page as start-up registers it, for the tests after this one in the same process.
  RegisterMainPage(MainPageKind::kDetail, [](TwnMain& main) { return std::make_unique<TMainDetail>(main); });
  EXPECT_EQ(printed, 0);
  EXPECT_EQ(helped, 1);
  // Exactly one message: printing failed at posting the edits before its handler was reached,
  // while opening the tender and help did not post at all.
  EXPECT_EQ(messages_, QStringList{u"Eingabe ungültig"_s});
}

TEST_F(MainWindowTest, APageMayRefuseToBeLeft) {
  struct StickyPage : TMainPage {
    bool PageChanging(QWidget*) override { return !sticky; }
    void PageChanged(QWidget* page) override { shown.push_back(page); }
    bool sticky = false;
    std::vector<QWidget*> shown;
  };
  RegisterMainPage(MainPageKind::kBidderData, [](TwnMain&) { return std::make_unique<StickyPage>(); });
  TwnMain& m = Main();
  RegisterCoverSheet();  // the cover sheet as start-up registers it, for the tests after this one
  // The cast is valid because the window was built while the factory for StickyPage was
  // registered; the registration restored since then affects later windows only.
  auto& page = static_cast<StickyPage&>(*m.Page(MainPageKind::kBidderData));
  EXPECT_TRUE(m.ActivatePage(m.tbsPos));
  EXPECT_EQ(page.shown, std::vector<QWidget*>{m.tbsPos});
  page.sticky = true;
  // The refusal comes from the bidder data page although tbsPos is the one shown, so a page can
  // veto a change even when it is not the current one.
  EXPECT_FALSE(m.ActivatePage(m.tbsBidderData));
  EXPECT_EQ(m.pcMain->currentWidget(), m.tbsPos);
  // Succeeds while sticky is still set, as nothing has to be left.
  EXPECT_TRUE(m.ActivatePage(m.tbsPos)) << "the page shown already";
}

TEST_F(MainWindowTest, PlacementIsStoredOnCloseAndRestoredAtTheNextStart) {
  Main().setGeometry(QRect(40, 50, 700, 500));
  // Fatal, since the settings read below are written by the close.
  ASSERT_TRUE(Close());
  const QStringList form{u"wnMain"_s};
  EXPECT_EQ(ReadSetting(form, u"L"_s, {}), u"40"_s);
  EXPECT_EQ(ReadSetting(form, u"T"_s, {}), u"50"_s);
  EXPECT_EQ(ReadSetting(form, u"W"_s, {}), u"700"_s);
  EXPECT_EQ(ReadSetting(form, u"H"_s, {}), u"500"_s);
  EXPECT_EQ(ReadSetting(form, u"WS"_s, {}), u"0"_s);
  // Only its presence is checked, because the value depends on the screen the test runs on.
  EXPECT_FALSE(ReadSetting(form, u"DPI"_s, {}).isEmpty());
  main_.reset();
  EXPECT_EQ(Main().geometry(), QRect(40, 50, 700, 500));

  // A rectangle on no screen is centred on the window's screen, keeping its size.
  WriteSetting(form, u"L"_s, u"-20000"_s);
  main_.reset();
  const QRect placed = Main().geometry();
  EXPECT_EQ(placed.size(), QSize(700, 500));
  // The exact position depends on the screen's size, so it is enough that the window touches the
  // screen.
  EXPECT_TRUE(Main().screen()->geometry().intersects(placed));
}

TEST_F(MainWindowTest, LanguageFileTranslatesNamedControlsOnce) {
  const QString file = tmp_.Write(u"t.lng"_s, R"(<?xml version="1.0" encoding="UTF-8"?>
<languages><language name="Deutsch"><consts/><components>
  <component name="TwnMain">
    <property name="Caption">Bieterprogramm</property>
    <property name="Width">abc</property>
    <component name="sbtMTBOpen"><property name="Hint">Ausschreibung laden</property></component>
    <component name="mniClose"><property name="Caption">Schl&amp;ießen</property></component>
    <component name="tbsGrid"><property name="Caption">&amp;Liste</property></component>
    <component name="qztbMain"><property name="Height">abc</property></component>
    <component name="Tree"><property name="Width">250</property></component>
  </component>
</components></language></languages>)");
  // The language server is shared by the process. The file is switched only while Main() builds
  // the window, which is when the texts are applied, and the old name is put back at once for the
  // other tests.
  TLangServer& server = LangMainServer()->LangServer();
  const QString old = server.FileName();
  server.SetFileName(file);
  TwnMain& m = Main();
  server.SetFileName(old);
  EXPECT_EQ(m.windowTitle(), u"Bieterprogramm"_s) << "a caption without \"%s\" shows no version";
  EXPECT_EQ(m.sbtMTBOpen->toolTip(), u"Ausschreibung laden"_s);
  // "&amp;" in the XML is read as a plain "&", which marks the keyboard shortcut in menu and tab
  // texts.
  EXPECT_EQ(m.mniClose->text(), u"Schl&ießen"_s);
  EXPECT_EQ(m.pcMain->tabText(0), u"&Liste"_s);
  EXPECT_EQ(m.Tree->width(), 250);
  EXPECT_EQ(m.size(), QSize(1024, 700)) << "\"abc\" changes nothing";
  // Enabling the command again keeps the translated hint of its button.
  m.mniGAEBOpenSub->setEnabled(false);
  m.mniGAEBOpenSub->setEnabled(true);
  EXPECT_EQ(m.sbtMTBOpen->toolTip(), u"Ausschreibung laden"_s);
}

}  // namespace
