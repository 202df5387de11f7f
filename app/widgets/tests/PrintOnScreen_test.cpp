// Printing in the real program on an X display of its own (Xvfb): the fixture tender opened in the
// main window, the print command, the dialog driven by keys, the preview at "Zwei Seiten"; the
// screen is grabbed and saved as PNG. Fails when Xvfb does not start.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/UGlobals.h"
#include "app/widgets/StartUp.h"
#include "app/widgets/UMain.h"
#include "app/widgets/tests/ModalTest.h"
#include "output/widgets/UExpToWP.h"
#include "output/widgets/UPreview.h"
#include "testsupport/ScreenTestMain.h"
#include "testsupport/TestSupport.h"

using namespace Qt::StringLiterals;

namespace {

// Filled in through the address that main hands to the test runner; the test takes null to mean
// that no display came up.
QApplication* g_app = nullptr;
// Points at a local of main, so it is valid only while main runs the tests.
QTemporaryDir* g_dir = nullptr;

// Dark pixels inside a rectangle of the screen: drawn text.
int DarkPixels(const QImage& image, const QRect& area) {
  int dark = 0;
  // The bounds are clipped to the image because a page may reach past the screen: an area starting
  // at x = -20 is counted from 0.
  for (int y = std::max(area.top(), 0); y < std::min(area.bottom(), image.height()); ++y)
    for (int x = std::max(area.left(), 0); x < std::min(area.right(), image.width()); ++x)
      if (qGray(image.pixel(x, y)) < 100) ++dark;
  return dark;
}

TEST(PrintOnScreen, ThePreviewShowsTwoPagesSideBySide) {
  ASSERT_NE(g_app, nullptr) << "Xvfb did not start";
  const ProgramStartUp start_up(*g_app);
  SettingsLocation location;
  location.program_file = g_dir->filePath(u"prog/ruzodadarizadid"_s);
  location.user_config_dir = g_dir->filePath(u"config"_s);
  location.may_write = [](const QString&, uint32_t) { return false; };
  SetSettingsLocation(location);
  {
    TwnMain main;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    main.Proj().Load(g_dir->filePath(u"t.X83"_s));
    ASSERT_TRUE(main.Proj().IsActive());

    // Filled inside the handlers and checked after both windows are gone; if the preview never
    // opens, these start values fail the expectations below.
    QString count;
    int left_dark = 0, right_dark = 0;
    bool side_by_side = false;
    // Armed before the print command is triggered, since the handler has to run while the dialog
    // is open.
    WhenModal<TwnExpToWP>([&](TwnExpToWP& dialog) {
      QTest::keyClick(dialog.lbExpKind, Qt::Key_Down);  // priced, short texts
      // Armed from inside the dialog's handler, before the Return key below that opens the
      // preview.
      WhenModal<TwnPreview>([&](TwnPreview& preview) {
        auto* zoom = preview.findChild<QComboBox*>(u"cbZoom"_s);
        zoom->setFocus();
        // Selected so that the typed text replaces the current zoom instead of being added to it.
        zoom->lineEdit()->selectAll();
        QTest::keyClicks(zoom, u"Zwei Seiten"_s);
        // Typing alone does not make a combo box emit textActivated, so the choice is signalled by
        // hand.
        emit zoom->textActivated(zoom->currentText());
        QTest::qWait(300);
        count = preview.findChild<QLabel*>(u"lbPageCount"_s)->text();
        const auto& view = preview.View();
        // Moved from viewport to screen coordinates, because the pixels are counted in a grab of
        // the whole screen.
        const QRect first = view.PageRect(0).toRect().translated(view.viewport()->mapToGlobal(QPoint(0, 0)));
        const QRect second = view.PageRect(1).toRect().translated(view.viewport()->mapToGlobal(QPoint(0, 0)));
        // With a first page spanning x = 100 to 399, the second must start at 400 or later, at the
        // same height.
        side_by_side = first.top() == second.top() && second.left() > first.right();
        const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
        screen.save(QStringLiteral(RUZU_SCREEN_PNG), "PNG");
        const QImage image = screen.toImage();
        left_dark = DarkPixels(image, first);
        right_dark = DarkPixels(image, second);
        preview.reject();
      });
      QTest::keyClick(&dialog, Qt::Key_Return);  // "&Weiter", the default button
      dialog.reject();
    });
    main.mniPrintLT->trigger();
    EXPECT_EQ(count, u"von 2"_s);
    EXPECT_TRUE(side_by_side);
    EXPECT_GT(left_dark, 200);
    EXPECT_GT(right_dark, 200);
  }
  SetSettingsLocation(ProgramSettingsLocation());
}

}  // namespace

int main(int argc, char** argv) {
  testsupport::InitScreenTests(argc, argv);
  QTemporaryDir dir;
  g_dir = &dir;
  QDir().mkpath(dir.filePath(u"prog"_s));
  QFile::copy(testsupport::TestDataPath(u"project/tender-3.3.X83"_s), dir.filePath(u"t.X83"_s));
  // The file list is empty, so the test loads the tender itself; dir is removed only after the run
  // has returned.
  return testsupport::RunAllTestsOnVirtualDisplay(argv[0], {}, &g_app);
}
