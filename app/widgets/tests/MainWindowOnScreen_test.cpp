// The real program on an X display: the start-up sequence and the main window run in this process
// on a virtual X server (Xvfb) of their own, with the tender and its bid on the command line's
// place and a stored placement; the screen is grabbed once both are open and saved as PNG.
// A second test types a price into the item grid and grabs the grid before and after.
// Fails when Xvfb does not start.

#include <string>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include "app/UGlobals.h"
#include "app/widgets/SbtEx.h"
#include "app/widgets/StartUp.h"
#include "app/widgets/UMain.GridView.h"
#include "app/widgets/UMain.h"
#include "testsupport/ScreenTestMain.h"
#include "testsupport/TestSupport.h"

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
