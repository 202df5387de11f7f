// The real program on an X display: the start-up sequence and the main window run in this process
// on a virtual X server (Xvfb) of their own, with the tender and its bid on the command line's
// place and a stored placement; the screen is grabbed once both are open and saved as PNG.
// A second test types a price into the item grid and grabs the grid before and after; another reads
// bids of another program back and grabs the error log that tells what the read-back changed.
// Fails when Xvfb does not start.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "app/UGlobals.h"
#include "app/UProject.h"
#include "app/widgets/SbtEx.h"
#include "app/widgets/StartUp.h"
#include "app/widgets/UErrorLog.h"
#include "app/widgets/UMain.GridView.h"
#include "app/widgets/UMain.h"
#include "app/widgets/USums.h"
#include "app/widgets/tests/ModalTest.h"
#include "gaeb/RUZU.Proj.BQ.Dev.Head.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "testsupport/FileLimits.h"
#include "testsupport/ScreenTestMain.h"
#include "testsupport/TestSupport.h"
#include "text/widgets/RichTextControl.h"

using namespace Qt::StringLiterals;

namespace {

QApplication* g_app = nullptr;
QTemporaryDir* g_dir = nullptr;

TEST(MainWindowOnScreen, OpensTenderAndBidAtTheStoredPlace) {
  ASSERT_NE(g_app, nullptr) << "Xvfb did not start";
  const ProgramStartUp start_up(*g_app);
  // Settings of this run: the program folder is read only, the per-user file lives in the temp folder.
  SettingsLocation location;
  location.program_file = g_dir->filePath(u"prog/ruzodadarizadid"_s);
  location.user_config_dir = g_dir->filePath(u"config"_s);
  location.may_write = [](const QString&, uint32_t) { return false; };
  SetSettingsLocation(location);
  const int dpi = int(QGuiApplication::primaryScreen()->logicalDotsPerInch());
  const QRect stored(120, 90, 960, 700);
  StoreFormPlacement({u"wnMain"_s}, stored, false, dpi);

  {
    TwnMain main;
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    // The first activation opens the command line's tender and its bid beside, 50 ms later.
    for (int i = 0; i < 200 && main.Proj().File84Name().isEmpty(); ++i) QTest::qWait(25);
    ASSERT_TRUE(main.Proj().IsActive());
    EXPECT_EQ(QFileInfo(main.Proj().File84Name()).fileName(), u"t.X84"_s);
    EXPECT_EQ(main.StatusBar->currentMessage(), QDir::toNativeSeparators(main.Proj().FileName()) + u"| "_s +
                                                    QDir::toNativeSeparators(main.Proj().File84Name()));
    EXPECT_EQ(main.geometry(), stored);
    EXPECT_FALSE(main.sbtMTBOpen->icon().isNull());
    EXPECT_TRUE(main.menuBar()->isVisible());
    QTest::qWait(200);  // let the window paint

    const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
    ASSERT_FALSE(screen.isNull());
    EXPECT_TRUE(screen.save(QStringLiteral(RUZU_SCREEN_PNG), "PNG"));
    // The window's area is drawn: menu, tool bar, tree and status bar give many colours; the screen
    // around it is the server's plain background.
    const QImage image = screen.toImage();
    QSet<QRgb> inside;
    for (int y = stored.top(); y < stored.bottom(); y += 3) {
      for (int x = stored.left(); x < stored.right(); x += 3) inside.insert(image.pixel(x, y));
    }
    EXPECT_GT(inside.size(), 8);
    QSet<QRgb> corner;
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 40; ++x) corner.insert(image.pixel(x, y));
    }
    EXPECT_LE(corner.size(), 2);
  }
  SetSettingsLocation(ProgramSettingsLocation());
}

// A price typed on the real display: the unit price of 01.0020 clicked, "12,5" and Enter typed. The
// grid is grabbed from the screen before and after: the rows whose totals changed (the position, its
// section's sum, the BQ's sum, VAT and gross) are drawn anew, a row that did not change stays as it
// was; a cell that takes a price is drawn in the window colour, a total beside it in the fixed colour.
TEST(MainWindowOnScreen, ATypedPriceIsDrawnInItsRowAndTheSums) {
  ASSERT_NE(g_app, nullptr) << "Xvfb did not start";
  const ProgramStartUp start_up(*g_app);
  SettingsLocation location;
  location.program_file = g_dir->filePath(u"prog/ruzodadarizadid"_s);
  location.user_config_dir = g_dir->filePath(u"config-price"_s);
  location.may_write = [](const QString&, uint32_t) { return false; };
  SetSettingsLocation(location);
  const QString tender = g_dir->filePath(u"calc.X83"_s);
  QFile::copy(testsupport::TestDataPath(u"project/calc-3.3.X83"_s), tender);
  {
    TwnMain main;
    main.setGeometry(40, 40, 1200, 900);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    // The start-up opening of the command line runs first; then the tender of this test.
    for (int i = 0; i < 200 && main.Proj().File84Name().isEmpty(); ++i) QTest::qWait(25);
    main.Proj().Load(tender);
    main.Proj().ProjHeader().LVInfo().VAT().SetValue(19);
    auto* page = dynamic_cast<TTreeGridPage*>(main.Page(MainPageKind::kTreeAndGrid));
    ASSERT_NE(page, nullptr);
    TItemGridView& grid = *page->Grid();
    TItemGridModel& model = page->GridModel();
    QTest::qWait(200);
    const auto grab = [&] {
      const QPoint origin = grid.viewport()->mapToGlobal(QPoint(0, 0));
      return QGuiApplication::primaryScreen()
          ->grabWindow(0, origin.x(), origin.y(), grid.viewport()->width(), grid.viewport()->height())
          .toImage();
    };
    const auto strip = [&](const QImage& image, int row, int column) {
      return image.copy(grid.visualRect(model.index(row, column)).adjusted(1, 1, -1, -1));
    };
    const QImage before = grab();
    const QRect cell = grid.visualRect(model.index(3, igcUP));  // 01.0020
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    QTest::keyClick(QApplication::focusWidget(), '1');
    ASSERT_NE(grid.Editor(), nullptr);
    QTest::keyClicks(grid.Editor(), u"2,5"_s);
    QTest::keyClick(grid.Editor(), Qt::Key_Return);
    QTest::qWait(300);
    EXPECT_EQ(model.data(model.index(3, igcTotal)).toString(), u"31,25 €"_s);
    const QImage after = grab();
    EXPECT_TRUE(after.save(QStringLiteral(RUZU_SCREEN_PNG).replace(u".png"_s, u"-price.png"_s), "PNG"));
    // Rows 3 (the position), 5 (sum of 01), 13 (sum of the BQ), 14 (VAT), 15 (gross) show new totals.
    for (int row : {3, 5, 13, 14, 15}) {
      SCOPED_TRACE(testing::Message() << "row " << row);
      EXPECT_NE(strip(before, row, igcTotal), strip(after, row, igcTotal));
    }
    EXPECT_EQ(strip(before, 7, igcTotal), strip(after, 7, igcTotal));  // 02.0010: nothing changed
    // The price cell of 02.0010 in the window colour, its total in the fixed colour.
    const QRect price = grid.visualRect(model.index(7, igcUP));
    const QRect total = grid.visualRect(model.index(7, igcTotal));
    EXPECT_EQ(after.pixelColor(price.left() + 3, price.top() + 3), grid.palette().color(QPalette::Base));
    EXPECT_NE(after.pixelColor(total.left() + 3, total.top() + 3), grid.palette().color(QPalette::Base));
  }
  SetSettingsLocation(ProgramSettingsLocation());
}

// ---- A bidder's first evening ----

// Settings of one test in a folder of their own under the run's temp folder; empty at first, so the
// window starts as on a new machine.
void UseOwnSettings(const QString& folder) {
  SettingsLocation location;
  location.program_file = g_dir->filePath(u"prog/ruzodadarizadid"_s);
  location.user_config_dir = g_dir->filePath(folder);
  location.may_write = [](const QString&, uint32_t) { return false; };
  SetSettingsLocation(location);
}

// The grid row of the item numbered `no`, -1 when none.
int RowOf(TItemGridModel& model, const QString& no) {
  for (int row = 0; row < model.rowCount(); ++row) {
    if (model.data(model.index(row, igcNo)).toString() == no) return row;
  }
  return -1;
}

// The total on the sum row of the BQ.
QString BQTotal(TItemGridModel& model) {
  for (int row = 0; row < model.rowCount(); ++row) {
    const TItemRec& rec = model.Items()[size_t(row)];
    if (rec.Kind == iekSum && rec.Item->Kind() == ikBQ) return model.data(model.index(row, igcTotal)).toString();
  }
  return {};
}

// Waits until the start-up opening of the command line's files has run, then opens `tender`.
void OpenOwnTender(TwnMain& main, const QString& tender) {
  for (int i = 0; i < 200 && main.Proj().File84Name().isEmpty(); ++i) QTest::qWait(25);
  main.OpenGAEBFile(tender);
  QTest::qWait(100);
}

// Saves a grab of `widget` as it is on the screen next to the test's other screen files.
QImage GrabOnScreen(const QWidget& widget, const QString& suffix) {
  const QPoint origin = widget.mapToGlobal(QPoint(0, 0));
  const QImage image = QGuiApplication::primaryScreen()
                           ->grabWindow(0, origin.x(), origin.y(), widget.width(), widget.height())
                           .toImage();
  EXPECT_TRUE(image.save(QStringLiteral(RUZU_SCREEN_PNG).replace(u".png"_s, suffix), "PNG"));
  return image;
}

// The number of colours in a rectangle of `image`: a pane that shows text has many, an empty or
// squeezed one few.
int ColoursIn(const QImage& image, const QRect& rect) {
  QSet<QRgb> colours;
  const QRect r = rect.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); y += 2) {
    for (int x = r.left(); x <= r.right(); x += 2) colours.insert(image.pixel(x, y));
  }
  return int(colours.size());
}

// The first start on a new machine: the window fills the screen, the tree shows its nodes in a
// quarter of it and the grid the rest, with every column of a position readable.
TEST(MainWindowOnScreen, FirstStartShowsTreeAndGridWideEnough) {
  ASSERT_NE(g_app, nullptr) << "Xvfb did not start";
  const ProgramStartUp start_up(*g_app);
  UseOwnSettings(u"config-first"_s);
  const QString tender = g_dir->filePath(u"halle-first.X83"_s);
  QFile::copy(testsupport::TestDataPath(u"project/window-3.3.X83"_s), tender);
  {
    TwnMain main;
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    OpenOwnTender(main, tender);
    main.Tree->expandAll();
    QTest::qWait(300);
    const QImage screen = GrabOnScreen(main, u"-first-start.png"_s);
    auto* page = dynamic_cast<TTreeGridPage*>(main.Page(MainPageKind::kTreeAndGrid));
    ASSERT_NE(page, nullptr);
    TItemGridView& grid = *page->Grid();
    EXPECT_GE(main.Tree->width(), 200);
    EXPECT_GE(grid.width(), 600);
    // Both panes are drawn with their texts, not squeezed to a sliver.
    const QRect tree_rect(main.Tree->mapTo(&main, QPoint(0, 0)), main.Tree->size());
    const QRect grid_rect(grid.mapTo(&main, QPoint(0, 0)), grid.size());
    EXPECT_GT(ColoursIn(screen, tree_rect), 8);
    EXPECT_GT(ColoursIn(screen, grid_rect), 8);
    // The longest number and the totals are on screen.
    const int total_right = grid.columnViewportPosition(igcTotal) + grid.columnWidth(igcTotal);
    EXPECT_LE(total_right, grid.viewport()->width());
    EXPECT_GT(grid.columnWidth(igcNo), grid.fontMetrics().horizontalAdvance(u"002.002.0010"_s));
  }
  SetSettingsLocation(ProgramSettingsLocation());
}

// Unit prices typed into the grid with Enter between them, the bid saved by its command and the
// window closed; a new window reads the tender and the bid back with the same prices and BQ total.
TEST(MainWindowOnScreen, PricesTypedIntoTheGridComeBackFromTheSavedBid) {
  ASSERT_NE(g_app, nullptr) << "Xvfb did not start";
  const ProgramStartUp start_up(*g_app);
  UseOwnSettings(u"config-bid"_s);
  const QString tender = g_dir->filePath(u"halle.X83"_s);
  const QString bid = g_dir->filePath(u"halle-angebot.X84"_s);
  QFile::copy(testsupport::TestDataPath(u"project/window-3.3.X83"_s), tender);
  struct Price {
    QString no, typed, shown, total;
  };
  const Price prices[] = {
      {u"001.001.0010."_s, u"1.250,50"_s, u"1.250,50 €"_s, u"1.250,50 €"_s},
      {u"001.001.0020."_s, u"12,5"_s, u"12,50 €"_s, u"1.500,00 €"_s},
      {u"002.001.0010."_s, u"18,40 €"_s, u"18,40 €"_s, u"892,40 €"_s},
      {u"002.001.0020."_s, u"3,15"_s, u"3,15 €"_s, u"787,50 €"_s},
      {u"002.001.0030."_s, u"1.480"_s, u"1.480,00 €"_s, u"17.760,00 €"_s},
      {u"002.002.0010."_s, u"1,95"_s, u"1,95 €"_s, u"2.925,00 €"_s},
  };
  const QString bq_total = u"25.115,40 €"_s;
  const TMainDialogs saved_dialogs = MainDialogs();
  MainDialogs().SaveFile = [&](QWidget*, const QString&, const QString&, const QString&, const QString&,
                               const QString&) { return bid; };
  QStringList messages;
  MainDialogs().Inform = [&](QWidget*, const QString& text) { messages << text; };
  MainDialogs().Confirm = [&](QWidget*, const QString& text) {
    messages << text;
    return true;
  };
  QStringList before;
  {
    TwnMain main;
    main.setGeometry(40, 40, 1024, 700);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    OpenOwnTender(main, tender);
    main.Proj().ProjHeader().AN().SetName1(u"Bau Schmidt GmbH"_s);
    main.Proj().ProjHeader().AN().SetPLZ(u"12345"_s);
    auto* page = dynamic_cast<TTreeGridPage*>(main.Page(MainPageKind::kTreeAndGrid));
    ASSERT_NE(page, nullptr);
    TItemGridView& grid = *page->Grid();
    TItemGridModel& model = page->GridModel();
    // A click on the first price cell, then each price typed and Enter: Enter opens the next one.
    const int first = RowOf(model, prices[0].no);
    ASSERT_GE(first, 0);
    grid.scrollTo(model.index(first, igcUP));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(model.index(first, igcUP)).center());
    for (const Price& p : prices) {
      SCOPED_TRACE(p.no.toStdString());
      QWidget* target = grid.Editor() != nullptr ? static_cast<QWidget*>(grid.Editor()) : &grid;
      for (const QChar c : p.typed) {
        if (c.unicode() < 128) {
          QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : target, c.toLatin1());
        } else {
          QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
          QCoreApplication::sendEvent(QApplication::focusWidget(), &press);
        }
      }
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
      QTest::qWait(20);
      const int row = RowOf(model, p.no);
      EXPECT_EQ(model.data(model.index(row, igcUP)).toString(), p.shown);
      EXPECT_EQ(model.data(model.index(row, igcTotal)).toString(), p.total);
    }
    QTest::qWait(200);
    GrabOnScreen(main, u"-priced.png"_s);
    // At 1024 x 700 with the tree beside it the grid shows the unit price and the total whole.
    EXPECT_LE(grid.columnViewportPosition(igcTotal) + grid.columnWidth(igcTotal), grid.viewport()->width());
    for (const Price& p : prices) before << model.data(model.index(RowOf(model, p.no), igcUP)).toString();
    EXPECT_EQ(BQTotal(model), bq_total);

    // The sums window on the same screen, closed by Escape.
    TwnSums sums(&main);
    sums.SetProject(&main.Proj());
    sums.ShowSums();
    sums.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sums));
    QTest::qWait(200);
    GrabOnScreen(sums, u"-sums.png"_s);
    QTest::keyClick(&sums, Qt::Key_Escape);
    EXPECT_FALSE(sums.isVisible());

    main.mniGAEBDA84save->trigger();
    QTest::qWait(50);
    ASSERT_TRUE(QFileInfo::exists(bid));
    EXPECT_TRUE(main.StatusBar->currentMessage().contains(u"halle-angebot.X84"_s))
        << main.StatusBar->currentMessage().toStdString();
    main.close();
    QTest::qWait(50);
  }
  {
    TwnMain main;
    main.setGeometry(40, 40, 1024, 700);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    OpenOwnTender(main, tender);
    main.OpenDA84File(bid);
    QTest::qWait(100);
    auto* page = dynamic_cast<TTreeGridPage*>(main.Page(MainPageKind::kTreeAndGrid));
    ASSERT_NE(page, nullptr);
    TItemGridModel& model = page->GridModel();
    QStringList after;
    for (const Price& p : prices) after << model.data(model.index(RowOf(model, p.no), igcUP)).toString();
    EXPECT_EQ(after, before);
    EXPECT_EQ(BQTotal(model), bq_total);
  }
  EXPECT_TRUE(messages.isEmpty()) << messages.join(u" / "_s).toStdString();
  MainDialogs() = saved_dialogs;
  SetSettingsLocation(ProgramSettingsLocation());
}

// Bids of another program read back on the real display: the error log opens with what the read-back
// changed, critical entries marked, and the grid shows what was taken. A number twice with two prices
// keeps the first and names both, critically, with the title whose total the bid states otherwise;
// a price of six places is rounded to three and named with both values.
TEST(MainWindowOnScreen, ReadBackShowsWhatItChangedInTheErrorLog) {
  ASSERT_NE(g_app, nullptr) << "Xvfb did not start";
  const ProgramStartUp start_up(*g_app);
  UseOwnSettings(u"config-readback"_s);
  const QString tender = g_dir->filePath(u"hof.X83"_s);
  QFile::copy(testsupport::TestDataPath(u"gaebxml/readback-tender-3.3.X83"_s), tender);
  struct Case {
    const char* name;
    QString fixture;
    QStringList lines;  // shown in the log, in this order (a line may continue past the text given)
    QString price_0010a, price_0020;
  };
  const Case cases[] = {
      {"number twice",
       u"gaebxml/readback-duplicate-3.3.X84"_s,
       {u"Angebot eingelesen. Gelesene Einträge: 3, davon Positionen: 3. Nicht übernommen: 1,"_s,
        u"Kritisch: Gliederungsstufe 01.: Die Datei nennt als Summe 697,40, die gelesenen Werte ergeben 642,40."_s,
        u"Kritisch: Position 01.0010. ist im Angebot mehrfach vorhanden: Es gilt der erste Eintrag (EP 10,00), der "
        u"weitere (EP 11,00) wurde nicht übernommen."_s,
        u"Nicht im Angebot gefunden und wie zuvor ohne Preis: 1 Position(en)."_s},
       QString(),
       u"22,12 €"_s},
      {"six places",
       u"gaebxml/readback-places-3.3.X84"_s,
       {u"Angebot eingelesen. Gelesene Einträge: 3,"_s,
        u"Kritisch: Position 01.0020.: Der Wert \"22,123456\" (EP) des Angebots hat mehr Nachkommastellen als das "
        u"Projekt und wurde als 22,123 übernommen."_s},
       u"11,00 €"_s,
       u"22,123 €"_s},
  };
  TwnMain main;
  main.setGeometry(40, 40, 1024, 700);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  OpenOwnTender(main, tender);
  ASSERT_EQ(main.Proj().FileName(), tender);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString bid = g_dir->filePath(QFileInfo(c.fixture).fileName());
    QFile::copy(testsupport::TestDataPath(c.fixture), bid);
    QString shown;
    WhenModal<TwnErrorLog>([&](TwnErrorLog& log) {
      QTest::qWait(100);  // let the log paint
      GrabOnScreen(log, u"-readback-"_s + QFileInfo(bid).completeBaseName() + u".png"_s);
      shown = log.RichEdit->Editor().Text();
      log.btAbort->click();
    });
    main.OpenDA84File(bid);
    QTest::qWait(50);
    const QStringList lines = ErrorLines(shown);
    ASSERT_EQ(lines.size(), c.lines.size()) << shown.toStdString();
    for (qsizetype i = 0; i < lines.size(); ++i) EXPECT_TRUE(lines[i].startsWith(c.lines[i])) << lines[i].toStdString();
    EXPECT_EQ(main.Proj().File84Name(), bid);
    auto* page = dynamic_cast<TTreeGridPage*>(main.Page(MainPageKind::kTreeAndGrid));
    ASSERT_NE(page, nullptr);
    TItemGridModel& model = page->GridModel();
    EXPECT_EQ(model.data(model.index(RowOf(model, u"01.0010.A"_s), igcUP)).toString(), c.price_0010a);
    EXPECT_EQ(model.data(model.index(RowOf(model, u"01.0020."_s), igcUP)).toString(), c.price_0020);
  }
  SetSettingsLocation(ProgramSettingsLocation());
}

// The GAEB 90 bid of a tender without an LV number showed the error log with "LV: Das LV hat keine
// Nummer!" alone, while the DA XML save log began "Die Datei wurde geschrieben": the bidder read a
// save that had failed. The log of every save that wrote the file says so first.
TEST(MainWindowOnScreen, TheSaveLogSaysFirstThatTheBidWasWritten) {
  ASSERT_NE(g_app, nullptr) << "Xvfb did not start";
  const ProgramStartUp start_up(*g_app);
  UseOwnSettings(u"config-save-log"_s);
  struct Case {
    const char* name;
    QString fixture;
    QString tender;
  };
  const Case cases[] = {
      {"GAEB 90", u"gaeb90/tender.d83"_s, u"lv90.d83"_s},
      {"GAEB 2000", u"project/tender-1.2.X83"_s, u"lv2000.X83"_s},
      {"DA XML", u"project/tender-3.3.X83"_s, u"lvxml.X83"_s},
  };
  const TMainDialogs saved_dialogs = MainDialogs();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString tender = g_dir->filePath(c.tender);
    QFile::copy(testsupport::TestDataPath(c.fixture), tender);
    QString bid;
    MainDialogs().SaveFile = [&](QWidget*, const QString&, const QString& folder, const QString& file, const QString&,
                                 const QString&) {
      bid = QDir(folder).filePath(file);
      return bid;
    };
    TwnMain main;
    main.setGeometry(40, 40, 1024, 700);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    OpenOwnTender(main, tender);
    TBQItem* bq = main.Proj().BQ();
    ASSERT_NE(bq, nullptr);
    bq->FNo().SetAsString(QString());
    bq->Post();
    main.Proj().ProjHeader().AN().SetName1(u"Bau Schmidt GmbH"_s);
    main.Proj().ProjHeader().AN().SetPLZ(u"12345"_s);
    QString shown;
    WhenModal<TwnErrorLog>([&](TwnErrorLog& log) {
      QTest::qWait(100);  // let the log paint
      GrabOnScreen(log, u"-save-log-"_s + QFileInfo(c.tender).completeBaseName() + u".png"_s);
      shown = log.RichEdit->Editor().Text();
      log.btAbort->click();
    });
    main.mniGAEBDA84saveAs->trigger();
    QTest::qWait(50);
    ASSERT_FALSE(bid.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(bid));
    const QStringList lines = ErrorLines(shown);
    ASSERT_GE(lines.size(), 2) << shown.toStdString();
    EXPECT_EQ(lines[0], u"Die Datei wurde geschrieben"_s);
    EXPECT_TRUE(shown.contains(u"Das LV hat keine Nummer!"_s)) << shown.toStdString();
    EXPECT_FALSE(main.Proj().IsModified());
    main.close();
  }
  MainDialogs() = saved_dialogs;
  SetSettingsLocation(ProgramSettingsLocation());
}

// A bid saved onto a full disk replaced the good one saved before with a cut file, and the window
// said nothing. The save fails part way now (the file-size limit standing for the full disk): the
// save log says what happened and that the bid was not saved, the earlier bid stays byte for byte and
// the project stays unsaved, so closing asks first.
TEST(MainWindowOnScreen, ABidNotWrittenWholeIsReportedAndTheProjectStaysUnsaved) {
  ASSERT_NE(g_app, nullptr) << "Xvfb did not start";
  const ProgramStartUp start_up(*g_app);
  UseOwnSettings(u"config-save-failure"_s);
  const QString tender = g_dir->filePath(u"full.X83"_s);
  QFile::copy(testsupport::TestDataPath(u"project/tender-3.3.X83"_s), tender);
  const QString bid = g_dir->filePath(u"full.X84"_s);
  {
    TDProject earlier;
    earlier.Load(tender);
    earlier.ProjHeader().AN().SetName1(u"Bau Schmidt GmbH"_s);
    earlier.ProjHeader().AN().SetPLZ(u"12345"_s);
    ASSERT_TRUE(earlier.Save84As(bid));
  }
  QFile file(bid);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray earlier_bid = file.readAll();
  file.close();
  ASSERT_GT(earlier_bid.size(), 1000);

  const TMainDialogs saved_dialogs = MainDialogs();
  MainDialogs().SaveFile = [&](QWidget*, const QString&, const QString&, const QString&, const QString&,
                               const QString&) { return bid; };
  QStringList asked;
  MainDialogs().Confirm = [&](QWidget*, const QString& text) {
    asked << text;
    return true;
  };
  {
    TwnMain main;
    main.setGeometry(40, 40, 1024, 700);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    OpenOwnTender(main, tender);
    main.Proj().ProjHeader().AN().SetName1(u"Bau Schmidt GmbH"_s);
    main.Proj().ProjHeader().AN().SetPLZ(u"12345"_s);
    main.Proj().Project()->SetIsModified(true);  // a price typed since

    std::optional<testsupport::FileSizeLimit> full_disk;
    full_disk.emplace(earlier_bid.size() / 2);
    QString shown;
    WhenModal<TwnErrorLog>([&](TwnErrorLog& log) {
      full_disk.reset();  // the grab needs room
      QTest::qWait(100);  // let the log paint
      GrabOnScreen(log, u"-save-failure.png"_s);
      shown = log.RichEdit->Editor().Text();
      log.btAbort->click();
    });
    main.mniGAEBDA84saveAs->trigger();
    QTest::qWait(50);
    full_disk.reset();

    const QStringList lines = ErrorLines(shown);
    EXPECT_TRUE(lines.contains(u"Kritisch: Die Datei \""_s + bid +
                               u"\" konnte nicht vollständig geschrieben werden: Die Datei wäre größer, als der "
                               u"Datenträger oder die Grenze für Dateigrößen erlaubt. Die bisherige Datei ist "
                               u"unverändert."_s))
        << shown.toStdString();
    EXPECT_EQ(lines.value(lines.size() - 1), u"Das Angebot wurde nicht gespeichert."_s) << shown.toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), earlier_bid);
    file.close();
    EXPECT_TRUE(main.Proj().IsModified());
    EXPECT_FALSE(main.Proj().IsSave84NameAvailable());
    EXPECT_EQ(main.StatusBar->currentMessage(), QDir::toNativeSeparators(tender));
    main.close();
    EXPECT_EQ(asked.size(), 1);  // the unsaved bid is named before the window goes
  }
  MainDialogs() = saved_dialogs;
  SetSettingsLocation(ProgramSettingsLocation());
}

}  // namespace

int main(int argc, char** argv) {
  testsupport::InitScreenTests(argc, argv);
  QTemporaryDir dir;
  g_dir = &dir;
  QDir().mkpath(dir.filePath(u"prog"_s));
  const QString tender = dir.filePath(u"t.X83"_s);
  QFile::copy(testsupport::TestDataPath(u"gaebxml/tender-3.3.X83"_s), tender);
  QFile::copy(testsupport::TestDataPath(u"gaebxml/bid-3.3.X84"_s), dir.filePath(u"t.X84"_s));
  return testsupport::RunAllTestsOnVirtualDisplay(argv[0], {tender}, &g_app);
}
