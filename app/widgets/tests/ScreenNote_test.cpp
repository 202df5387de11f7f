// The version check's note on a real X server: it shows at the mouse over the window being typed in,
// a click on it reaches the control below, and the focus never moves. Runs only under X (the test
// entry "ScreenVersionNote" starts Xvfb); on other platforms the tests are skipped.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <QtGui/qguiapplication_platform.h>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>

#include "app/UGlobals.h"
#include "app/UVersionCheck.h"
#include "app/Utils.INet.h"
#include "app/tests/FolderSettings.h"
#include "app/widgets/UMain.Commands.h"
#include "app/widgets/UMain.h"
#include "app/widgets/Utils.WN.ModlessMsgBox.h"
#include "app/widgets/tests/MainTestApp.h"
#include "foundation/Utils.FileTools.h"
#include "testsupport/HttpsTestServer.h"
#include "testsupport/TestSupport.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::HttpsTestServer;

namespace {

// A mouse click through the X server's test extension, as a user's click arrives: the server
// decides which window gets it.
class XClicker {
 public:
  XClicker() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    display_ = x11 != nullptr ? x11->display() : nullptr;
    library_ = dlopen("libXtst.so.6", RTLD_NOW);
    if (library_ != nullptr) {
      motion_ = reinterpret_cast<Motion>(dlsym(library_, "XTestFakeMotionEvent"));
      button_ = reinterpret_cast<Button>(dlsym(library_, "XTestFakeButtonEvent"));
    }
    flush_ = reinterpret_cast<Flush>(dlsym(RTLD_DEFAULT, "XFlush"));
  }
  ~XClicker() {
    if (library_ != nullptr) dlclose(library_);
  }
  XClicker(const XClicker&) = delete;
  XClicker& operator=(const XClicker&) = delete;

  [[nodiscard]] bool Ready() const { return display_ != nullptr && motion_ && button_ && flush_; }
  void Click(const QPoint& global) {
    motion_(display_, -1, global.x(), global.y(), 0);
    button_(display_, 1, 1, 0);
    button_(display_, 1, 0, 0);
    flush_(display_);
  }

 private:
  using Motion = int (*)(Display*, int, int, int, unsigned long);
  using Button = int (*)(Display*, unsigned int, int, unsigned long);
  using Flush = int (*)(Display*);
  Display* display_ = nullptr;
  void* library_ = nullptr;
  Motion motion_ = nullptr;
  Button button_ = nullptr;
  Flush flush_ = nullptr;
};

// Counts the presses an edit receives.
class PressCounter : public QObject {
 public:
  int presses = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) ++presses;
    return QObject::eventFilter(watched, event);
  }
};

TEST(ScreenTest, VersionNoteShowsAtTheMouseLetsClicksThroughAndKeepsTheFocus) {
  MainTestApp();
  ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s) << "needs an X display: run under xvfb-run";
  XClicker clicker;
  ASSERT_TRUE(clicker.Ready());
  testsupport::PrepareLoopbackTransfers();
  testsupport::TempFolder tmp;
  apptest::UseFolderSettings(tmp);
  const TMainCommands saved_commands = MainCommands();
  RegisterMainCommands();
  HttpsTestServer server;
  FileVersion own;
  ASSERT_TRUE(GetFileVersion(QString(), own));
  server.Route("/ZVB/start/news_qv.html?reason=version", HttpsTestServer::Reply::Ok(FileVersionToStr(own).toLatin1()));
  WriteSetting({u"wnMain"_s}, u"VersionURL"_s, server.Origin());
  SetVersionCheckTransfer({HttpsTestServer::CAFile(), 1s});
  {
    // The main window with an edit standing for the grid's editor, focused, the mouse over it.
    TwnMain main;
    auto* edit = new QLineEdit(main.tbsGrid);
    edit->setObjectName(u"GridEditor"_s);
    edit->setMinimumHeight(300);
    main.tbsGrid->layout()->addWidget(edit);
    main.setGeometry(40, 40, 900, 700);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(testsupport::ProcessEventsUntil([&] { return main.isActiveWindow() && edit->isVisible(); }));
    main.pcMain->setCurrentWidget(main.tbsGrid);
    edit->setFocus();
    ASSERT_TRUE(testsupport::ProcessEventsUntil([&] { return QApplication::focusWidget() == edit; }));
    PressCounter presses;
    edit->installEventFilter(&presses);
    const QPoint mouse = edit->mapToGlobal(QPoint(60, 40));
    QCursor::setPos(mouse);
    ASSERT_TRUE(testsupport::ProcessEventsUntil([&] { return QCursor::pos() == mouse; }));

    main.mniSearchNewVersion->trigger();
    QPointer<TwnModlessMsgBox> note;
    ASSERT_TRUE(testsupport::ProcessEventsUntil([&] {
      note = main.findChild<TwnModlessMsgBox*>();
      return note && note->isVisible();
    }));
    EXPECT_EQ(note->pos(), mouse);
    EXPECT_EQ(note->Msg(), u"Die "_s + main.windowTitle() + u" ist auf dem neuesten Stand."_s);
    EXPECT_EQ(QApplication::focusWidget(), edit);

    // The screen shows the note's frame and its text at the mouse.
    QImage shot;
    const QColor ink = note->palette().color(QPalette::ToolTipText);
    const QRect box = note->geometry();
    ASSERT_TRUE(testsupport::ProcessEventsUntil([&] {
      shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
      return QColor(shot.pixel(box.left(), box.center().y())) == ink &&
             QColor(shot.pixel(box.right(), box.center().y())) == ink;
    }));
    int ink_inside = 0;
    for (int y = box.top() + 4; y < box.bottom() - 4; ++y)
      for (int x = box.left() + 4; x < box.right() - 4; ++x) ink_inside += QColor(shot.pixel(x, y)) == ink ? 1 : 0;
    EXPECT_GT(ink_inside, 20) << "no text in the note";

    // A click on the note reaches the edit below; the focus stays where it was.
    clicker.Click(box.center());
    EXPECT_TRUE(testsupport::ProcessEventsUntil([&] { return presses.presses > 0; }));
    EXPECT_EQ(QApplication::focusWidget(), edit);
    EXPECT_TRUE(main.isActiveWindow());
    EXPECT_FALSE(note.isNull());
    note->close();
    edit->removeEventFilter(&presses);
  }
  ASSERT_TRUE(testsupport::ProcessEventsUntil([] { return TINetThreadHolder::Count() == 0; }));
  SetVersionCheckTransfer({});
  MainCommands() = saved_commands;
  SetSettingsLocation(ProgramSettingsLocation());
  FinalizeSettings();
}

}  // namespace
