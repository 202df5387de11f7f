#include "app/widgets/UMain.Recent.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLayout>
#include <QMenu>
#include <QMimeData>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <QUrl>

#include "app/widgets/UMain.GridView.h"
#include "app/widgets/tests/MainWindowFixture.h"
#include "foundation/Exceptions.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB._2000.h"
#include "gaeb/RUZU.Proj.BQ.Dev.Head.h"
#include "testsupport/CutFile.h"

using namespace Qt::StringLiterals;

namespace {

// ---- Pure helpers ----

TEST(HistoryMenu, GroupsPairsUnderTheirTenderInListOrder) {
  struct Item {
    QString caption;
    int tag;
    std::vector<std::pair<QString, int>> subs;
  };
  struct Case {
    const char* what;
    QStringList entries;
    bool skip_first;
    std::vector<Item> items;
  };
  const Case cases[] = {
      {"tenders", {u"/a/t.X83"_s, u"/a/u.d83"_s}, false, {{u"/a/t.X83"_s, 0, {}}, {u"/a/u.d83"_s, 1, {}}}},
      {"the open one hidden", {u"/a/t.X83"_s, u"/a/u.d83"_s}, true, {{u"/a/u.d83"_s, 1, {}}}},
      {"pairs of one tender",
       {u"t|b1"_s, u"u|c"_s, u"t|b2"_s},
       false,
       {{u"t"_s, -1, {{u"b1"_s, 0}, {u"b2"_s, 2}}}, {u"u"_s, -1, {{u"c"_s, 1}}}}},
      {"first pair hidden", {u"t|b1"_s, u"t|b2"_s}, true, {{u"t"_s, -1, {{u"b2"_s, 1}}}}},
      {"split at the first bar", {u"t|b|c"_s}, false, {{u"t"_s, -1, {{u"b|c"_s, 0}}}}},
      {"a file beside its pairs opens only them", {u"t"_s, u"t|b"_s}, false, {{u"t"_s, -1, {{u"b"_s, 1}}}}},
      {"nothing left", {u"t"_s}, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<HistoryMenuItem> items = HistoryMenuItems(c.entries, c.skip_first);
    ASSERT_EQ(items.size(), c.items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].caption, c.items[i].caption);
      EXPECT_EQ(items[i].tag, c.items[i].tag);
      ASSERT_EQ(items[i].subs.size(), c.items[i].subs.size());
      for (size_t s = 0; s < items[i].subs.size(); ++s) {
        EXPECT_EQ(items[i].subs[s].caption, c.items[i].subs[s].first);
        EXPECT_EQ(items[i].subs[s].tag, c.items[i].subs[s].second);
      }
    }
  }
}

TEST(HistoryMenu, LongCaptionsAreCutTo255) {
  EXPECT_EQ(HistoryCaption(QString(255, u'a')), QString(255, u'a'));
  EXPECT_EQ(HistoryCaption(QString(256, u'a')), QString(255, u'a'));
  const std::vector<HistoryMenuItem> items = HistoryMenuItems({QString(300, u't') + u'|' + QString(400, u'b')}, false);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].caption.size(), 255);
  EXPECT_EQ(items[0].subs.at(0).caption.size(), 255);
}

TEST(DroppedFiles, OnlyExistingLocalPathsCount) {
  testsupport::TempFolder tmp;
  const QString file = tmp.Write(u"a.X83"_s, "x");
  QDir().mkpath(tmp.File(u"ordner"_s));
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(file), QUrl::fromLocalFile(tmp.File(u"ordner"_s)),
                QUrl::fromLocalFile(tmp.File(u"fehlt.X83"_s)), QUrl(u"https://example.org/t.X83"_s)});
  // A folder is taken, so that the window can say what it is.
  EXPECT_EQ(DroppedFiles(data), (QStringList{file, tmp.File(u"ordner"_s)}));
}

// ---- The window ----

// A window whose recent lists, drops and layout come from this unit.
class RecentFilesTest : public MainWindowFixture {
 protected:
  RecentFilesTest() { RegisterRecentFiles(); }  // other tests may have taken the page away

  RecentFilesPage& Recent() { return *dynamic_cast<RecentFilesPage*>(Main().Page(MainPageKind::kRecentAndLayout)); }
  // The items after `separator` up to `end` (or the end of the menu).
  static QList<QAction*> ItemsAfter(QMenu* menu, QAction* separator, QAction* end) {
    const QList<QAction*> all = menu->actions();
    QList<QAction*> items;
    for (qsizetype i = all.indexOf(separator) + 1; i < all.size() && all[i] != end; ++i) items.append(all[i]);
    return items;
  }
  QList<QAction*> Tenders() { return ItemsAfter(Main().mniGAEBopen, Main().mniD8xOpenSep, Main().mniD8x4OpenSep); }
  QList<QAction*> Pairs() { return ItemsAfter(Main().mniGAEBopen, Main().mniD8x4OpenSep, nullptr); }
  QList<QAction*> Bids() { return ItemsAfter(Main().mniGAEBDA84open, Main().mniD84OpenSep, nullptr); }
  static QStringList Captions(const QList<QAction*>& actions) {
    QStringList captions;
    for (const QAction* a : actions) captions.append(a->text());
    return captions;
  }
  static QStringList History(THistoryKind kind) {
    QStringList list;
    LoadHistory(list, kind);
    return list;
  }
  // Drops URLs onto the window as a file manager does; the files open from the event loop.
  void Drop(const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&Main(), &enter);
    drag_accepted_ = enter.isAccepted();
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&Main(), &drop);
    QCoreApplication::processEvents();
  }
  bool drag_accepted_ = false;
};

TEST_F(RecentFilesTest, PairsOfOneTenderShareAnItemAndCtrlLOpensTheFirst) {
  const QString t = PutTender();
  const QString b1 = PutBid(t, u"b1.X84"_s);
  const QString b2 = PutBid(t, u"b2.X84"_s);
  // Newest first: adding b2 then b1 puts t|b1 at the top.
  AddToHistory(t + u'|' + b2, hkPair);
  AddToHistory(t + u'|' + b1, hkPair);
  AddToHistory(t, hkTender);
  const QList<QAction*> pairs = Pairs();
  ASSERT_EQ(pairs.size(), 1);
  EXPECT_EQ(pairs[0]->text(), t);
  ASSERT_NE(pairs[0]->menu(), nullptr);
  const QList<QAction*> bids = pairs[0]->menu()->actions();
  ASSERT_EQ(bids.size(), 2);
  EXPECT_EQ(Captions(bids), (QStringList{b1, b2}));
  EXPECT_EQ(bids[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
  EXPECT_TRUE(bids[1]->shortcut().isEmpty());
  EXPECT_EQ(Captions(Tenders()), QStringList{t});

  // The pair opens after the menu's handler: tender, then its bid.
  bids[0]->trigger();
  EXPECT_FALSE(Main().Proj().IsActive());
  QCoreApplication::processEvents();
  ASSERT_TRUE(Main().Proj().IsActive());
  EXPECT_EQ(Main().Proj().FileName(), t);
  EXPECT_EQ(Main().Proj().File84Name(), b1);
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'\n').toStdString();
  // Now open: the open tender and pair are hidden, the other pair stays.
  EXPECT_TRUE(Tenders().isEmpty());
  ASSERT_EQ(Pairs().size(), 1);
  EXPECT_EQ(Captions(Pairs()[0]->menu()->actions()), QStringList{b2});
}

TEST_F(RecentFilesTest, OpenBidIsHiddenOnlyOnceItsNameIsKnown) {
  const QString t = PutTender();
  const QString b = PutBid(t, u"b.X84"_s);
  const QString old = PutBid(t, u"alt.X84"_s);
  AddToHistory(old, hkBid);
  AddToHistory(b, hkBid);
  AddToHistory(t + u'|' + b, hkPair);
  Main().OpenGAEBFile(t);  // no bid read yet: the first entries are shown
  EXPECT_EQ(Captions(Bids()), (QStringList{b, old}));
  EXPECT_EQ(Pairs().size(), 1);
  Main().OpenDA84File(b);
  EXPECT_EQ(Captions(Bids()), QStringList{old});
  EXPECT_TRUE(Pairs().isEmpty());
  // A recent bid is read into the open tender.
  Bids()[0]->trigger();
  EXPECT_EQ(Main().Proj().File84Name(), old);
  EXPECT_EQ(Captions(Bids()), QStringList{b});
}

TEST_F(RecentFilesTest, ATenderThatFailsLeavesTheTenderListAndEveryPairOfIt) {
  const QString t = PutTender();
  const QString b = PutBid(t, u"b.X84"_s);
  const QString gone = tmp_.File(u"weg.X83"_s);
  AddToHistory(t + u'|' + b, hkPair);
  AddToHistory(gone + u"|"_s + b, hkPair);
  AddToHistory(gone + u"|"_s + tmp_.File(u"weg.X84"_s), hkPair);
  AddToHistory(b, hkBid);
  AddToHistory(t, hkTender);
  AddToHistory(gone, hkTender);
  ASSERT_EQ(Tenders().size(), 2);
  Tenders()[0]->trigger();
  ASSERT_EQ(messages_.size(), 1) << "the failing open says why";
  EXPECT_FALSE(Main().Proj().IsActive());
  QCoreApplication::processEvents();  // the repair runs after the command
  EXPECT_EQ(History(hkTender), QStringList{t});
  EXPECT_EQ(History(hkPair), QStringList{t + u'|' + b});
  EXPECT_EQ(History(hkBid), QStringList{b});
  EXPECT_EQ(Captions(Tenders()), QStringList{t});
  ASSERT_EQ(Pairs().size(), 1);
  EXPECT_EQ(Pairs()[0]->text(), t);
}

TEST_F(RecentFilesTest, APairWhoseTenderFailsDoesNotTryItsBid) {
  const QString t = PutTender();
  const QString b = PutBid(t, u"b.X84"_s);
  const QString broken = tmp_.Write(u"kaputt.X83"_s, "kein GAEB");
  AddToHistory(b, hkBid);
  AddToHistory(broken + u'|' + b, hkPair);
  Pairs()[0]->menu()->actions()[0]->trigger();
  QCoreApplication::processEvents();  // the pair opens
  QCoreApplication::processEvents();  // the repair
  EXPECT_EQ(messages_.size(), 1) << messages_.join(u'\n').toStdString();
  EXPECT_FALSE(Main().Proj().IsActive());
  EXPECT_TRUE(History(hkPair).isEmpty());
  EXPECT_EQ(History(hkBid), QStringList{b}) << "the bid was never tried";
}

TEST_F(RecentFilesTest, ChangesAskBeforeARecentFileReplacesThem) {
  const QString t = PutTender();
  const QString u = PutTender(u"u.X83"_s);
  AddToHistory(u, hkTender);
  Main().OpenGAEBFile(t);
  Main().Proj().Project()->SetIsModified(true);
  answer_ = false;
  Tenders()[0]->trigger();
  EXPECT_EQ(messages_, QStringList{u"Die Datei wurde nicht gespeichert!\r\nWirklich neue Datei öffnen?"_s});
  EXPECT_EQ(Main().Proj().FileName(), t);
  answer_ = true;
  Tenders()[0]->trigger();
  EXPECT_EQ(Main().Proj().FileName(), u);
}

TEST_F(RecentFilesTest, DroppedFilesOpenTenderThenBid) {
  const QString t = PutTender();
  const QString b = PutBid(t, u"b.X84"_s);
  const QString txt = tmp_.Write(u"notiz.txt"_s, "Notiz");
  ShowActive();  // the window takes drops once shown
  Drop(
      {QUrl::fromLocalFile(b), QUrl(u"https://example.org/x.X83"_s), QUrl::fromLocalFile(txt), QUrl::fromLocalFile(t)});
  EXPECT_TRUE(drag_accepted_);
  // The other address is no file dropped; the file beside tender and bid is named.
  EXPECT_EQ(messages_, QStringList{u"Die Datei \""_s + txt + u"\" enthält kein bekanntes GAEB- Format."_s});
  EXPECT_EQ(Main().Proj().FileName(), t);
  EXPECT_EQ(Main().Proj().File84Name(), b);
}

TEST_F(RecentFilesTest, DroppedFilesThatAreNoTenderAreNamedOnce) {
  const QString t = PutTender();
  const QString b = PutBid(t, u"b.X84"_s);
  const QString a = tmp_.Write(u"a.txt"_s, "Text");
  const QString d = tmp_.Write(u"b.doc"_s, "Doc");
  const QString p = tmp_.Write(u"c.pdf"_s, "%PDF");
  struct Case {
    const char* what;
    QStringList files;
    QString message;  // empty: none
  };
  const Case cases[] = {
      {"three unknown files",
       {a, d, p},
       u"Die Datei \""_s + QDir::toNativeSeparators(a) + u", "_s + QDir::toNativeSeparators(d) + u", "_s +
           QDir::toNativeSeparators(p) + u"\" enthält kein bekanntes GAEB- Format."_s},
      // The bid first, then every other file not taken.
      {"a bid without a tender",
       {a, b},
       u"Die Datei \""_s + QDir::toNativeSeparators(b) +
           u"\" enthält die Datenaustausch Phase 84.\r\nUm die Datei zu verarbeiten muss zuerst die zugehörige GAEB- "
           u"Datei DA 81, 82, oder 83 geöffnet werden.\r\nDie Datei \""_s +
           QDir::toNativeSeparators(a) + u"\" enthält kein bekanntes GAEB- Format."_s},
      {"nothing", {}, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages_.clear();
    Recent().HandleDroppedFiles(c.files);
    EXPECT_EQ(messages_, c.message.isEmpty() ? QStringList() : QStringList{c.message});
    EXPECT_FALSE(Main().Proj().IsActive());
  }
  // Missing files and other addresses are not even taken.
  ShowActive();
  Drop({QUrl::fromLocalFile(tmp_.File(u"fehlt.X83"_s)), QUrl(u"https://example.org/t.X83"_s)});
  EXPECT_FALSE(drag_accepted_);
  EXPECT_TRUE(messages_.isEmpty());
}

// A folder, a FIFO, a device, a file this user may not read, and a DA XML or GAEB 2000 file cut short
// or over its reader's size limit: dropped on the window they were "kein bekanntes GAEB- Format" (a
// folder or a FIFO was not even taken), named on the command line nothing was said at all. Every way
// a file comes in now gives the reason that opening it gives, and what is open stays open.
TEST_F(RecentFilesTest, EveryWayAFileComesInGivesTheReasonOpeningItGives) {
  const QString folder = tmp_.File(u"ordner.X83"_s);
  ASSERT_TRUE(QDir().mkdir(folder));
  const QString fifo = tmp_.File(u"pipe.X83"_s);
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QByteArray xml = testsupport::ReadTestData(u"project/tender-3.3.X83"_s);
  const QString cut = tmp_.Write(u"kurz.X83"_s, xml.left(xml.indexOf("<BoQBody>") + 5));
  // Larger than the readers read, without taking the disk: the files are sparse.
  const QString large = tmp_.Write(u"gross.X83"_s, xml);
  ASSERT_TRUE(QFile(large).resize(TGAEBXMLDevice::kMaxFileBytes + 1));
  const QString large_2000 = Put(u"project/tender-1.2.X83"_s, u"gross.P83"_s);
  ASSERT_TRUE(QFile(large_2000).resize(TGAEB2000Device::kMaxFileBytes + 1));
  struct File {
    const char* what;
    QString path;
    QString reason;  // the start of what opening it says
  };
  std::vector<File> files = {
      {"folder", folder, u"\""_s + folder + u"\" ist ein Ordner und keine Datei."_s},
      {"FIFO", fifo, u"\""_s + fifo + u"\" ist keine gewöhnliche Datei, sondern eine Pipe"_s},
      {"device", u"/dev/null"_s, u"\"/dev/null\" ist keine gewöhnliche Datei"_s},
      {"cut short", cut, u"Die Datei \""_s + cut + u"\" ist unvollständig oder beschädigt."_s},
      {"DA XML too large", large, u"Die Datei \""_s + large + u"\" ist mit 257 MB zu groß"_s},
      {"GAEB 2000 too large", large_2000, u"Die Datei \""_s + large_2000 + u"\" ist mit 129 MB zu groß"_s},
  };
  if (::geteuid() != 0) {  // root reads every file
    const QString locked = tmp_.Write(u"gesperrt.X83"_s, xml);
    ASSERT_TRUE(QFile(locked).setPermissions(QFileDevice::WriteOwner));
    files.push_back(
        {"no permission", locked, u"Die Datei \""_s + locked + u"\" kann nicht gelesen werden: Es fehlt"_s});
  }
  const QString open = PutTender();
  Main().OpenGAEBFile(open);
  // The ways in: each leaves what it shows in messages_.
  struct Way {
    const char* what;
    std::function<void(const QString&)> offer;
  };
  const Way ways[] = {
      {"dropped", [&](const QString& file) { Drop({QUrl::fromLocalFile(file)}); }},
      {"command line", [&](const QString& file) { Main().LoadStartFiles({file}); }},
      {"open dialog",
       [&](const QString& file) {
         chosen_ = file;
         Main().mniGAEBOpenSub->trigger();
       }},
      {"recent tenders",
       [&](const QString& file) {
         SaveHistory({open, file}, hkTender);  // the first entry is the open tender's, which the menu hides
         Recent().UpdateHistoryMenuD8x();
         ASSERT_EQ(Captions(Tenders()), QStringList{file});
         Tenders()[0]->trigger();
       }},
      {"recent bids",
       [&](const QString& file) {
         SaveHistory({file}, hkBid);
         Recent().UpdateHistoryMenusD84();
         ASSERT_EQ(Captions(Bids()), QStringList{file});
         Bids()[0]->trigger();
       }},
  };
  ShowActive();  // the window takes drops once shown
  for (const File& f : files) {
    // The reason itself comes from the controller.
    QString raised;
    try {
      TDProject().Load(f.path);
    } catch (const Exception& e) {
      raised = e.Message();
    }
    ASSERT_TRUE(raised.startsWith(f.reason)) << f.what << ": " << raised.toStdString();
    for (const Way& way : ways) {
      SCOPED_TRACE(testing::Message() << f.what << ", " << way.what);
      messages_.clear();
      way.offer(f.path);
      QCoreApplication::processEvents();  // the repair of the recent lists
      EXPECT_EQ(messages_, QStringList{raised});
      EXPECT_EQ(Main().Proj().FileName(), open);
    }
  }
}

// Started with a tender and a bid named with it (`ruzodadarizadid tender.X83 leer.X84`) where the bid
// was empty, or began with 400 zero bytes: "… enthält kein bekanntes GAEB- Format." and then the
// tender's own bid beside it was read without a word, its prices in the grid, as if it were the one
// named (so too, before, a bid damaged in its format). A bid the user named is the only bid taken:
// whatever keeps it from being read, the tender opens without a bid, the message names the file with
// the reason the read-back gives, and the bid beside the tender is not read in its place; dropped
// together, the two files give the same. A bid of a known format that the read-back refuses is
// refused as the read-back refuses it (the error box, with the reason and its line); a file of no
// bid is named in the information box, as other files offered that are not taken.
TEST_F(RecentFilesTest, ABidNamedWithItsTenderIsTheOnlyBidTaken) {
  struct Format {
    const char* what;
    QString tender;  // below testdata/
    QString ext;     // of the tender; its bid's is the same with "4" for "3"
  };
  const Format formats[] = {
      {"GAEB 2000", u"gaeb2000/bid-tender.P83"_s, u"P83"_s},
      {"GAEB DA XML", u"project/tender-3.3.X83"_s, u"X83"_s},
      {"GAEB 90", u"gaeb90/tender.d83"_s, u"d83"_s},
  };
  struct Way {
    const char* what;
    std::function<void(const QString& tender, const QString& bid)> offer;
  };
  const Way ways[] = {
      {"command line",
       [&](const QString& tender, const QString& bid) {
         RunGuardedCommand(&Main(), [&] { Main().LoadStartFiles({tender, bid}); });  // as the load timer runs it
       }},
      {"dropped",
       [&](const QString& tender, const QString& bid) {
         if (QFileInfo::exists(bid)) {
           Drop({QUrl::fromLocalFile(tender), QUrl::fromLocalFile(bid)});
         } else {
           Recent().HandleDroppedFiles({tender, bid});  // gone between the drop and its handling
         }
       }},
  };
  enum Outcome { kRead, kRefused, kNamed };  // read; refused by the read-back (error box); named (information)
  ShowActive();                              // the window takes drops once shown
  QStringList errors;                        // the error boxes; messages_ keeps the information boxes
  TFormEx::SetErrorPresenter([&](QWidget*, const QString& message) { errors << message; });
  for (const Format& f : formats) {
    const QString bid_ext = QString(f.ext).replace(u'3', u'4');
    const QString tender = Put(f.tender, u"tender."_s + f.ext);
    PutBid(tender, u"tender."_s + bid_ext);  // the tender's own bid, beside it
    const QString named = PutBid(tender, u"named."_s + bid_ext);
    QFile named_file(named);
    ASSERT_TRUE(named_file.open(QIODevice::ReadOnly));
    const QByteArray bid = named_file.readAll();
    const testsupport::ZeroBlock block = testsupport::WithZeroBlock(bid);
    const QString folder = tmp_.File(u"ordner."_s + bid_ext);
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString fifo = tmp_.File(u"pipe."_s + bid_ext);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct Case {
      const char* what;
      QString bid;
      Outcome outcome;
      QString named = QString();  // kNamed: the message when it is not the read-back's refusal
    };
    const QString second_tender = Put(f.tender, u"zweite."_s + f.ext);
    std::vector<Case> cases = {
        {"empty", tmp_.Write(u"leer."_s + bid_ext, QByteArray()), kNamed},
        {"400 zero bytes first",
         tmp_.Write(u"nullen."_s + bid_ext, QByteArray(bid).replace(0, 400, QByteArray(400, '\0'))), kNamed},
        {"damaged in its format", tmp_.Write(u"kaputt."_s + bid_ext, block.bytes), kRefused},
        {"missing", tmp_.File(u"fehlt."_s + bid_ext), kNamed},
        {"folder", folder, kNamed},
        {"FIFO", fifo, kNamed},
        // Named as the tender it is, not as a file of no known format.
        {"a tender", second_tender, kNamed,
         u"Die Datei \""_s + second_tender +
             u"\" wurde nicht geöffnet: Es wird nur eine Ausschreibung auf einmal geöffnet; genommen wurde \""_s +
             tender + u"\"."_s},
        {"its bid", named, kRead},
    };
    if (::geteuid() != 0) {  // root reads every file
      const QString locked = tmp_.Write(u"gesperrt."_s + bid_ext, bid);
      ASSERT_TRUE(QFile(locked).setPermissions(QFileDevice::WriteOwner));
      cases.push_back({"no permission", locked, kNamed});
    }
    for (const Case& c : cases) {
      // The refusal the read-back gives.
      QString refusal;
      {
        TDProject proj;
        proj.Load(tender);
        try {
          proj.Load84(c.bid);
        } catch (const Exception& e) {
          refusal = e.Message();
        }
      }
      ASSERT_EQ(refusal.isEmpty(), c.outcome == kRead) << f.what << ", " << c.what << ": " << refusal.toStdString();
      if (c.outcome == kRefused) {
        EXPECT_TRUE(refusal.contains(QString::number(block.line))) << f.what << ": " << refusal.toStdString();
      }
      for (const Way& way : ways) {
        SCOPED_TRACE(testing::Message() << f.what << ", " << c.what << ", " << way.what);
        Main().Proj().Close();
        messages_.clear();
        errors.clear();
        way.offer(tender, c.bid);
        QCoreApplication::processEvents();  // the repair of the recent lists
        EXPECT_EQ(errors, c.outcome == kRefused ? QStringList{refusal} : QStringList());
        EXPECT_EQ(messages_, c.outcome == kNamed ? QStringList{c.named.isEmpty() ? refusal : c.named} : QStringList());
        ASSERT_TRUE(Main().Proj().IsActive());
        EXPECT_EQ(Main().Proj().FileName(), tender);
        if (c.outcome == kRead) {
          EXPECT_EQ(Main().Proj().File84Name(), c.bid);
          continue;
        }
        EXPECT_TRUE(Main().Proj().File84Name().isEmpty());
        EXPECT_TRUE(Main().Proj().ProjHeader().AN().Name1().isEmpty()) << "the bid beside was not read";
        EXPECT_EQ(Main().StatusBar->currentMessage(), QDir::toNativeSeparators(tender));
      }
    }
  }
}

// The bid beside the tender is read when no other file is named: the tender alone on the command
// line, or named by the start file. A bid on the command line with the start file's tender is not
// read (it came without its tender), and it is named; neither it nor a file of no known format lets
// the bid beside the start file's tender be read in its place.
TEST_F(RecentFilesTest, TheBidBesideIsReadOnlyWhenNoneIsNamed) {
  const QString tender = PutTender(u"tender.X83"_s);
  const QString beside = PutBid(tender, u"tender.X84"_s);
  const QString named = PutBid(tender, u"named.X84"_s);
  const QString empty = tmp_.Write(u"leer.X84"_s, QByteArray());
  const QString program = tmp_.File(u"prog/ruzu"_s);
  ASSERT_TRUE(QDir().mkpath(tmp_.File(u"prog"_s)));
  tmp_.Write(u"prog/ruzu.ini"_s, "[Bieter]\r\nDatei=" + QFile::encodeName(tender) + "\r\n");
  const QString bid_alone = u"Die Datei \""_s + named +
                            u"\" enthält die Datenaustausch Phase 84.\r\nUm die Datei zu verarbeiten muss zuerst die "
                            u"zugehörige GAEB- Datei DA 81, 82, oder 83 geöffnet werden."_s;
  struct Case {
    const char* what;
    QStringList params;
    QString program;  // empty: the running program, without a start file
    QString read;     // the bid read
    QStringList messages;
  };
  const Case cases[] = {
      {"the tender alone", {tender}, QString(), beside, {}},
      {"the start file's tender", {}, program, beside, {}},
      {"the start file's tender, a bid named", {named}, program, QString(), {bid_alone}},
      {"the start file's tender, an empty file named",
       {empty},
       program,
       QString(),
       {u"Die Datei \""_s + empty + u"\" enthält kein bekanntes GAEB- Format."_s}},
      {"the tender and its bid", {tender, named}, QString(), named, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Main().Proj().Close();
    messages_.clear();
    RunGuardedCommand(&Main(), [&] { Main().LoadStartFiles(c.params, c.program); });
    EXPECT_EQ(messages_, c.messages);
    ASSERT_TRUE(Main().Proj().IsActive());
    EXPECT_EQ(Main().Proj().FileName(), tender);
    EXPECT_EQ(Main().Proj().File84Name(), c.read);
  }
}

// Started with `tender.X83 leer.X84 gut.X84` (or dropping the three), gut.X84 was read and leer.X84
// passed over without a word; so too a second bid, a second tender and every other file offered beside
// a tender and its bid or beside a bid without its tender, and everything beside a bid that was refused;
// a second tender without a bid was said to hold no known GAEB format. Every file offered that is not
// taken is named with the reason, in one information box once the tender and its bid are read, before
// the error of a bid refused; a file offered twice is taken once. Which tender and bid are taken stays:
// the first tender, the first bid of phase 84, else a damaged file.
TEST_F(RecentFilesTest, EveryFileOfferedThatIsNotTakenIsNamedWithTheReason) {
  const QString tender = PutTender(u"tender.X83"_s);
  const QString second_tender = PutTender(u"zweite.X83"_s);
  const QString good = PutBid(tender, u"gut.X84"_s);
  const QString other = PutBid(tender, u"andere.X84"_s);
  const QString empty = tmp_.Write(u"leer.X84"_s, QByteArray());
  const QString notes = tmp_.Write(u"notiz.txt"_s, "Notiz");
  const QString folder = tmp_.File(u"ordner.X84"_s);
  ASSERT_TRUE(QDir().mkdir(folder));
  QFile good_file(good);
  ASSERT_TRUE(good_file.open(QIODevice::ReadOnly));
  const QString damaged = tmp_.Write(u"kaputt.X84"_s, testsupport::WithZeroBlock(good_file.readAll()).bytes);
  // What reading each as the tender's bid says.
  const auto refusal = [&](const QString& bid) {
    TDProject proj;
    proj.Load(tender);
    try {
      proj.Load84(bid);
    } catch (const Exception& e) {
      return e.Message();
    }
    ADD_FAILURE() << "read: " << bid.toStdString();
    return QString();
  };
  const QString no_gaeb = u"Die Datei \""_s + empty + u"\" enthält kein bekanntes GAEB- Format."_s;
  ASSERT_EQ(refusal(empty), no_gaeb);
  const auto second_bid = [](const QString& file, const QString& taken) {
    return u"Die Datei \""_s + file +
           u"\" wurde nicht gelesen: Zur Ausschreibung wird nur eine Angebotsdatei (DA 84) gelesen; genommen wurde \""_s +
           taken + u"\"."_s;
  };
  const QString tender_beside = u"Die Datei \""_s + second_tender +
                                u"\" wurde nicht geöffnet: Es wird nur eine Ausschreibung auf einmal geöffnet; "
                                u"genommen wurde \""_s +
                                tender + u"\"."_s;
  const auto without_tender = [](const QString& file) {
    return u"Die Datei \""_s + file +
           u"\" enthält die Datenaustausch Phase 84.\r\nUm die Datei zu verarbeiten muss zuerst die zugehörige GAEB- "
           u"Datei DA 81, 82, oder 83 geöffnet werden."_s;
  };
  struct Case {
    const char* what;
    QStringList files;
    QString tender;  // opened; empty: none
    QString read;    // the bid read; empty: none
    QString named;   // the information box; empty: none
    QString error;   // the error box; empty: none
  };
  const Case cases[] = {
      {"an empty file before the bid", {tender, empty, good}, tender, good, no_gaeb, {}},
      {"a second bid", {tender, good, other}, tender, good, second_bid(other, good), {}},
      {"the bid first, a second after the tender", {good, tender, other}, tender, good, second_bid(other, good), {}},
      {"a second tender", {tender, second_tender, good}, tender, good, tender_beside, {}},
      {"a second tender, no bid", {tender, second_tender}, tender, {}, tender_beside, {}},
      {"files of no bid",
       {tender, notes, good, folder, empty},
       tender,
       good,
       u"Die Datei \""_s + notes + u", "_s + empty + u"\" enthält kein bekanntes GAEB- Format.\r\n"_s + refusal(folder),
       {}},
      {"a damaged file beside the bid", {tender, damaged, good}, tender, good, refusal(damaged), {}},
      {"the bid refused", {tender, damaged, empty}, tender, {}, no_gaeb, refusal(damaged)},
      {"offered twice", {tender, good, tender, good}, tender, good, {}, {}},
      {"bids without a tender",
       {empty, good, other},
       {},
       {},
       without_tender(good) + u"\r\n"_s + no_gaeb + u"\r\n"_s + without_tender(other),
       {}},
  };
  struct Way {
    const char* what;
    std::function<void(const QStringList&)> offer;
  };
  const Way ways[] = {
      {"command line",
       [&](const QStringList& files) {
         RunGuardedCommand(&Main(), [&] { Main().LoadStartFiles(files); });  // as the load timer runs it
       }},
      {"dropped",
       [&](const QStringList& files) {
         QList<QUrl> urls;
         for (const QString& file : files) urls << QUrl::fromLocalFile(file);
         Drop(urls);
       }},
  };
  ShowActive();        // the window takes drops once shown
  QStringList errors;  // the error boxes; messages_ keeps the information boxes
  TFormEx::SetErrorPresenter([&](QWidget*, const QString& message) { errors << message; });
  for (const Case& c : cases) {
    for (const Way& way : ways) {
      SCOPED_TRACE(testing::Message() << c.what << ", " << way.what);
      Main().Proj().Close();
      messages_.clear();
      errors.clear();
      way.offer(c.files);
      QCoreApplication::processEvents();  // the repair of the recent lists
      EXPECT_EQ(messages_, c.named.isEmpty() ? QStringList() : QStringList{c.named});
      EXPECT_EQ(errors, c.error.isEmpty() ? QStringList() : QStringList{c.error});
      EXPECT_EQ(Main().Proj().IsActive(), !c.tender.isEmpty());
      if (!Main().Proj().IsActive()) continue;
      EXPECT_EQ(Main().Proj().FileName(), c.tender);
      EXPECT_EQ(Main().Proj().File84Name(), c.read);
    }
  }
}

// ---- Layout ----

class LayoutTest : public RecentFilesTest {
 protected:
  LayoutTest() { RegisterTreeAndGridPage(); }  // other tests may have taken the page away
  QTableView& Grid() { return *Main().findChild<QTableView*>(u"dgItems"_s); }
  static void Store(const QString& component, const QString& name, const QString& value) {
    WriteSetting(QStringList{u"wnMain"_s, component}, name, value);
  }
  static QString Stored(const QString& component, const QString& name) {
    return ReadSetting(QStringList{u"wnMain"_s, component}, name, u"-"_s);
  }
};

TEST_F(LayoutTest, StoredValuesAreRestoredWithTheirLimits) {
  const struct {
    QString component, name, value;
  } stored[] = {
      {u"Tree"_s, u"W"_s, u"2"_s},      {u"dgItems"_s, u"0"_s, u"2"_s},  {u"dgItems"_s, u"3"_s, u"300"_s},
      {u"dgItems"_s, u"8"_s, u"-1"_s},  {u"dgItems"_s, u"9"_s, u"-1"_s}, {u"pcMain"_s, u"Page"_s, u"2"_s},
      {u"reText"_s, u"TW"_s, u"500"_s},
  };
  for (const auto& s : stored) Store(s.component, s.name, s.value);
  TwnMain& m = Main();
  EXPECT_EQ(Grid().columnWidth(0), 5);
  EXPECT_EQ(Grid().columnWidth(3), 300);
  EXPECT_GT(Grid().columnWidth(1), 5) << "missing: fitted to the column";
  EXPECT_TRUE(Grid().isColumnHidden(8));
  EXPECT_TRUE(Grid().isColumnHidden(9));
  EXPECT_EQ(m.mniShowDiscountCols->text(), u"Nachlassspalten anzeigen"_s);
  EXPECT_EQ(m.pcMain->currentWidget(), m.tbsPos) << "any page but the first shows the detail view";
  EXPECT_EQ(m.Proj().TextWidth(), 500);
  EXPECT_FALSE(m.isMaximized()) << "settings exist: no first start";
}

// A tree stored too narrow to read (or none) takes a quarter of the window once the window has its
// size, and follows the window until the user moves the splitter.
TEST_F(LayoutTest, TreeTooNarrowToReadTakesAQuarterOfTheWindow) {
  Store(u"Tree"_s, u"W"_s, u"45"_s);
  Main().resize(1024, 700);
  ShowActive();
  QApplication::processEvents();
  EXPECT_NEAR(Main().Tree->width(), 1024 / 4, 8);
  Main().resize(1400, 800);
  QApplication::processEvents();
  EXPECT_NEAR(Main().Tree->width(), 1400 / 4, 8);
  Main().spTree->setSizes({300, Main().spTree->width() - 300});
  emit Main().spTree->splitterMoved(300, 1);  // as the user's drag reports it
  Main().resize(1200, 800);
  QApplication::processEvents();
  EXPECT_EQ(Main().Tree->width(), 300);
  ASSERT_TRUE(Close());
  EXPECT_EQ(Stored(u"Tree"_s, u"W"_s), u"300"_s);
}

// Grid columns the user did not size fit the tender anew at each start and are not stored; a
// dragged one is stored and comes back.
TEST_F(LayoutTest, OnlyColumnWidthsOfTheUserAreStored) {
  Store(u"Tree"_s, u"W"_s, u"180"_s);  // no first start
  ShowActive();
  Grid().horizontalHeader()->resizeSection(2, 131);
  ASSERT_TRUE(Close());
  EXPECT_EQ(Stored(u"dgItems"_s, u"2"_s), u"131"_s);
  for (const QString& column : {u"0"_s, u"3"_s, u"7"_s})
    EXPECT_EQ(Stored(u"dgItems"_s, column), u"-"_s) << column.toStdString();
  main_.reset();
  ShowActive();
  EXPECT_EQ(Grid().columnWidth(2), 131);
  ASSERT_TRUE(Close());
  EXPECT_EQ(Stored(u"dgItems"_s, u"2"_s), u"131"_s) << "a restored width stays the user's";
}

TEST_F(LayoutTest, FirstStartIsMaximised) {
  ASSERT_TRUE(SettingsRoot().IsEmpty());
  EXPECT_TRUE(Main().windowState().testFlag(Qt::WindowMaximized));
  EXPECT_EQ(Main().pcMain->currentWidget(), Main().tbsGrid);
}

TEST_F(LayoutTest, LayoutIsStoredOnCloseAndComesBack) {
  Store(u"Tree"_s, u"W"_s, u"180"_s);  // no first start
  Store(u"dgItems"_s, u"9"_s, u"90"_s);
  ShowActive();
  EXPECT_EQ(Main().Tree->width(), 180) << "kept when the window is shown";
  EXPECT_FALSE(Grid().isColumnHidden(8)) << "one stored width shows both discount columns";
  // They fit their values: a stored width only says that they are shown.
  EXPECT_EQ(Grid().columnWidth(8), 60);
  EXPECT_EQ(Grid().columnWidth(9), 105);
  EXPECT_EQ(Main().mniShowDiscountCols->text(), u"Nachlassspalten nicht anzeigen"_s);
  Grid().setColumnWidth(2, 77);
  Main().spTree->setSizes({220, Main().spTree->width() - 220});
  emit Main().spTree->splitterMoved(220, 1);  // as the user's drag reports it
  ASSERT_TRUE(Main().ActivatePage(Main().tbsBidderData));
  ASSERT_TRUE(Close());
  EXPECT_EQ(Stored(u"Tree"_s, u"W"_s), u"220"_s);
  EXPECT_EQ(Stored(u"dgItems"_s, u"2"_s), u"77"_s);
  EXPECT_EQ(Stored(u"dgItems"_s, u"9"_s), u"105"_s);
  EXPECT_EQ(Stored(u"pcMain"_s, u"Page"_s), u"2"_s);
  EXPECT_FALSE(Stored(u"reText"_s, u"TW"_s).startsWith(u'-'));
  main_.reset();
  EXPECT_EQ(Main().Tree->width(), 220);
  EXPECT_EQ(Grid().columnWidth(2), 77);
  EXPECT_EQ(Main().pcMain->currentWidget(), Main().tbsPos);

  // Discount columns the user did not switch on are stored as hidden.
  auto* grid_page = dynamic_cast<TTreeGridPage*>(Main().Page(MainPageKind::kTreeAndGrid));
  ASSERT_TRUE(grid_page->DiscountColsVisible());
  grid_page->ToggleDiscountCols();
  ASSERT_TRUE(Close());
  EXPECT_EQ(Stored(u"dgItems"_s, u"8"_s), u"-1"_s);
  EXPECT_EQ(Stored(u"dgItems"_s, u"9"_s), u"-1"_s);
}

TEST(MainLayoutSettings, BrokenValuesFallBackToTheDesign) {
  testsupport::TempFolder tmp;
  MainTestApp();
  apptest::UseFolderSettings(tmp);
  WriteSetting(QStringList{u"wnMain"_s, u"Tree"_s}, u"W"_s, u"breit"_s);
  WriteSetting(QStringList{u"wnMain"_s, u"dgItems"_s}, u"8"_s, u"-7"_s);
  WriteSetting(QStringList{u"wnMain"_s, u"pcMain"_s}, u"Page"_s, u"zwei"_s);
  WriteSetting(QStringList{u"wnMain"_s, u"dgItems"_s}, u"2"_s, u"90"_s);
  MainLayout design;
  design.tree_width = 260;
  design.page = 0;
  const MainLayout layout = ReadMainLayout(u"wnMain"_s, design, 96);
  EXPECT_EQ(layout.tree_width, 260);
  EXPECT_EQ(layout.column_widths->at(8), -1);
  EXPECT_EQ(layout.column_widths->at(4), 115);
  EXPECT_FALSE(layout.column_by_user[4]) << "none stored: fitted to the tender";
  EXPECT_TRUE(layout.column_by_user[2]);
  EXPECT_EQ(layout.page, 0);
  SetSettingsLocation(ProgramSettingsLocation());
  FinalizeSettings();
}

}  // namespace

namespace {

// The window on the X display with a layout stored by a run on a large screen.
class LayoutScreenTest : public LayoutTest {
 protected:
  // What a run at 1920 x 1080 stored: a wide tree, a tall long text, a wide short text and unit
  // price, the discount columns on.
  static void StoreLargeScreenLayout() {
    const struct {
      QString component, name, value;
    } stored[] = {
        {u"Tree"_s, u"W"_s, u"600"_s},    {u"paTableTextHeight"_s, u"H"_s, u"560"_s},
        {u"dgItems"_s, u"3"_s, u"900"_s}, {u"dgItems"_s, u"6"_s, u"220"_s},
        {u"dgItems"_s, u"8"_s, u"60"_s},  {u"dgItems"_s, u"9"_s, u"105"_s},
        {u"pcMain"_s, u"Page"_s, u"0"_s},
    };
    for (const auto& s : stored) Store(s.component, s.name, s.value);
  }
  // Waits for the window's queued layout work.
  static void Settle() {
    for (int i = 0; i < 5; ++i) QTest::qWait(30);
  }
  // Whether every amount column ends inside the grid's view, and how many rows the view holds.
  void ExpectAmountsAndRowsShown() {
    QTableView& grid = Grid();
    for (int c = igcQuantity; c <= igcAfterDiscount; ++c) {
      SCOPED_TRACE(c);
      ASSERT_FALSE(grid.isColumnHidden(c));
      EXPECT_LE(grid.columnViewportPosition(c) + grid.columnWidth(c), grid.viewport()->width());
    }
    EXPECT_GE(grid.viewport()->height() / grid.verticalHeader()->defaultSectionSize(), TTreeGridPage::kMinGridRows);
  }
  QWidget& LongText() { return *Main().findChild<QWidget*>(u"paTableTextHeight"_s); }
};

// The layout was restored in pixels whatever the window: at 1024 x 768 after a run at full screen
// the grid showed 8 rows, a cut unit price and no total. Opened there, or made that small, the short
// text, the tree and the long text give way; the next close stores what the user chose, not what the
// small window made of it, so a large window shows it again.
TEST_F(LayoutScreenTest, AStoredLayoutFitsTheWindowItOpensIn) {
  struct Case {
    const char* what;
    QSize opened;
  };
  for (const Case& c : {Case{"opened at 1024 x 768", QSize(1024, 768)},
                        Case{"opened large, then made 1024 x 768", QSize(1900, 1000)}}) {
    SCOPED_TRACE(c.what);
    StoreLargeScreenLayout();
    Main().resize(c.opened);
    ShowActive();
    Main().OpenGAEBFile(Put(u"project/calc-3.3.X83"_s, u"calc.X83"_s));
    Settle();
    if (c.opened != QSize(1024, 768)) {
      EXPECT_EQ(Main().Tree->width(), 600) << "a stored layout that fits stays";
      Main().resize(1024, 768);
      Settle();
    }
    ASSERT_EQ(Main().size(), QSize(1024, 768));
    ExpectAmountsAndRowsShown();
    EXPECT_GE(Main().Tree->width(), 120);
    EXPECT_LT(Main().Tree->width(), 600);
    EXPECT_LT(LongText().height(), 560);
    ASSERT_TRUE(Close());
    EXPECT_EQ(Stored(u"Tree"_s, u"W"_s), u"600"_s);
    EXPECT_EQ(Stored(u"paTableTextHeight"_s, u"H"_s), u"560"_s);
    EXPECT_EQ(Stored(u"dgItems"_s, u"3"_s), u"900"_s);
    EXPECT_EQ(Stored(u"dgItems"_s, u"6"_s), u"220"_s);
    main_.reset();
  }
}

}  // namespace

namespace {

// The tree got narrower with each session and never wider again (400 -> 180 -> 120 px stored, only
// icons left), and the long text below the grid taller (121 -> 135 -> 177 px): each close stored what
// a small window or the discount columns had forced for a moment. Over sessions with other tenders
// and window sizes the settings keep what the user chose, a large window gives it back, and the tree
// stays readable. It grew past the width stored for it where its numbers and a word of text needed
// more (267 px for 256 stored): it never grows past it on its own.
TEST_F(LayoutScreenTest, TreeAndLongTextKeepTheirChosenSizesOverSessions) {
  struct Session {
    const char* what;
    QSize opened;
    QSize window;    // the size the user gave it then
    QString tender;  // below testdata/
    bool discount_columns;
  };
  const Session sessions[] = {
      {"first start", QSize(1024, 700), QSize(1024, 700), u"project/window-3.3.X83"_s, false},
      {"another tender, the window made large", QSize(1024, 700), QSize(1280, 1000), u"project/tender-3.3.X83"_s,
       false},
      {"discount columns on in a small window", QSize(1024, 700), QSize(1024, 700), u"project/window-3.3.X83"_s, true},
      {"a large window again", QSize(1280, 1000), QSize(1280, 1000), u"project/window-3.3.X83"_s, false},
  };
  QString tree_stored;
  QString text_stored;
  for (const Session& s : sessions) {
    SCOPED_TRACE(s.what);
    Main().setWindowState(Qt::WindowNoState);
    Main().resize(s.opened);
    ShowActive();
    Main().OpenGAEBFile(Put(s.tender, QFileInfo(s.tender).fileName()));
    auto* page = dynamic_cast<TTreeGridPage*>(Main().Page(MainPageKind::kTreeAndGrid));
    ASSERT_NE(page, nullptr);
    if (page->DiscountColsVisible() != s.discount_columns) page->ToggleDiscountCols();
    Settle();
    Main().resize(s.window);
    Settle();
    // The item shown at the close has a text to fill in: the legend beside the long text shows.
    for (int row = 0; row < page->GridModel().rowCount(); ++row) {
      if (page->GridModel().CellText(row, igcNo) == u"01.0010."_s)
        Grid().setCurrentIndex(page->GridModel().index(row, 0));
    }
    Settle();
    ASSERT_EQ(Main().size(), s.window);
    const int tree = Main().Tree->width();
    const int text = LongText().height();
    EXPECT_GE(tree, 120);
    EXPECT_LE(tree, tree_stored.isEmpty() ? s.window.width() / 4 : tree_stored.toInt());
    EXPECT_GT(page->LeastTreeWidth(), 120) << "numbers and a word need more than the icons";
    // Every amount column shown is whole in view.
    QTableView& grid = Grid();
    for (int c = igcQuantity; c <= igcAfterDiscount; ++c) {
      if (c == igcUnit || grid.isColumnHidden(c)) continue;
      EXPECT_LE(grid.columnViewportPosition(c) + grid.columnWidth(c), grid.viewport()->width()) << c;
    }
    if (!tree_stored.isEmpty() && s.window.width() >= 1280) {
      EXPECT_EQ(tree, tree_stored.toInt()) << "a large window gives the tree back its width";
      EXPECT_EQ(QString::number(text), text_stored);
    }
    ASSERT_TRUE(Close());
    std::printf("[ figures  ] %s at %dx%d: tree %d px (least %d), long text %d px; stored W %s, H %s\n", s.what,
                s.window.width(), s.window.height(), tree, page->LeastTreeWidth(), text,
                qPrintable(Stored(u"Tree"_s, u"W"_s)), qPrintable(Stored(u"paTableTextHeight"_s, u"H"_s)));
    if (tree_stored.isEmpty()) {
      // The first start stores a quarter of the window and the long text as it showed it.
      tree_stored = Stored(u"Tree"_s, u"W"_s);
      text_stored = Stored(u"paTableTextHeight"_s, u"H"_s);
      EXPECT_EQ(tree_stored, QString::number(s.window.width() / 4));
      EXPECT_EQ(text_stored, QString::number(text));
    }
    EXPECT_EQ(Stored(u"Tree"_s, u"W"_s), tree_stored);
    EXPECT_EQ(Stored(u"paTableTextHeight"_s, u"H"_s), text_stored);
    main_.reset();
  }
}

// A height the user drags the long text to is the one kept: a small window takes it for the moment
// to show the grid's rows, the settings keep it, and the next large window shows it again.
TEST_F(LayoutScreenTest, TheLongTextKeepsTheHeightTheUserDragged) {
  Store(u"Tree"_s, u"W"_s, u"250"_s);  // no first start
  for (int session = 0; session < 2; ++session) {
    SCOPED_TRACE(session);
    Main().resize(1280, 1000);
    ShowActive();
    Main().OpenGAEBFile(PutTender());
    Settle();
    auto* splitter = qobject_cast<QSplitter*>(LongText().parentWidget());
    ASSERT_NE(splitter, nullptr);
    if (session == 0) {
      QList<int> sizes = splitter->sizes();
      const int total = sizes.front() + sizes.back();
      splitter->setSizes({total - 200, 200});
      emit splitter->splitterMoved(total - 200, 1);  // as the user's drag reports it
      Settle();
    }
    EXPECT_EQ(LongText().height(), 200);
    Main().resize(1024, 600);
    Settle();
    EXPECT_LT(LongText().height(), 200) << "the grid shows its rows";
    ASSERT_TRUE(Close());
    EXPECT_EQ(Stored(u"paTableTextHeight"_s, u"H"_s), u"200"_s);
    main_.reset();
  }
}

}  // namespace
