/*
 * Tests the main window's version check and the filter for web addresses. A check fetches the
 * version page from a loopback HTTPS server on a thread of its own and queues the answer to the
 * main thread, where it ends in a question, a note or nothing. The fixture swaps the global
 * commands, dialogs, transfer options, shell opener and settings for its own and puts them back
 * afterwards. Questions and error messages are collected in one list, notes are read from the
 * window's child boxes, and opened addresses from a log file.
 */
#include "app/widgets/UMain.Commands.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>

#include "app/UGlobals.h"
#include "app/Utils.INet.h"
#include "app/tests/FolderSettings.h"
#include "app/widgets/UMain.h"
#include "app/widgets/Utils.WN.ModlessMsgBox.h"
#include "app/widgets/tests/MainTestApp.h"
#include "foundation/Utils.FileTools.h"
#include "foundation/widgets/FormsEx.h"
#include "testsupport/HttpsTestServer.h"
#include "testsupport/TestSupport.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::HttpsTestServer;

namespace {

TEST(WebAddress, OnlyHttpAndHttpsWithAHostAreOpened) {
  struct Case {
    QString url;
    bool opened;
  };
  const Case cases[] = {
      {u"https://download.example.org/bieter"_s, true},
      {u" http://example.org "_s, true},
      {u"HTTPS://example.org/x"_s, true},
      {u"ftp://example.org/setup.exe"_s, false},
      {u"file:///etc/passwd"_s, false},
      {u"javascript:alert(1)"_s, false},
      {u"example.org/setup"_s, false},
      {u"https:///nohost"_s, false},
      {QString(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url.toStdString());
    EXPECT_EQ(!WebAddress(c.url).isEmpty(), c.opened);
  }
}

// The main window with these commands registered, on settings of the test's own, its questions
// answered by the test, the desktop's opener replaced by a script that logs what it was given, and a
// loopback server with the version page. Verbs: Setting writes a main-window setting, Check runs the
// menu command (or the check at the first show) and waits until the transfer ended and its answer
// arrived, Opened is what the opener got, Notes the texts of the notes on screen.
class VersionCheckUITest : public testing::Test {
 protected:
  VersionCheckUITest() {
    MainTestApp();
    testsupport::PrepareLoopbackTransfers();
    apptest::UseFolderSettings(tmp_);
    // Copied before RegisterMainCommands changes the global table, so the destructor can put the
    // old one back.
    saved_commands_ = MainCommands();
    RegisterMainCommands();
    SetVersionCheckTransfer({HttpsTestServer::CAFile(), 1s});
    MainDialogs().Confirm = [this](QWidget*, const QString& text) {
      questions_ << text;
      return answer_;
    };
    TFormEx::SetErrorPresenter([this](QWidget*, const QString& message) { questions_ << message; });
    log_ = tmp_.File(u"opened.log"_s);
    // The script writes to a temporary name and then renames it, so the log appears only when
    // complete. Opened waits for the file to exist and could otherwise read it while still empty.
    const QString opener = tmp_.Write(
        u"fake-opener"_s, "#!/bin/sh\necho \"$1\" > \"$0.tmp\"\nmv \"$0.tmp\" \"" + QFile::encodeName(log_) + "\"\n");
    ::chmod(QFile::encodeName(opener).constData(), 0755);
    previous_opener_ = ShellOpener();
    SetShellOpener(opener);
  }
  ~VersionCheckUITest() override {
    // Boxes and window go first, while the temporary settings and the replaced dialogs are still
    // in place. Those callbacks hold this fixture and must not outlive it.
    for (TwnModlessMsgBox* box : Boxes()) delete box;
    main_.reset();
    SetShellOpener(previous_opener_);
    SetVersionCheckTransfer({});
    ResetMainDialogs();
    TFormEx::SetErrorPresenter(nullptr);
    MainCommands() = saved_commands_;  // as the program's start-up left them, for the tests after this one
    SetSettingsLocation(ProgramSettingsLocation());
    FinalizeSettings();
  }

  TwnMain& Main() {
    // Created on first use, so a test can write settings before the window exists. Boxes looks at
    // main_ directly and so never creates one.
    if (!main_) main_ = std::make_unique<TwnMain>();
    return *main_;
  }
  static void Setting(const QString& name, const QString& value) { WriteSetting({u"wnMain"_s}, name, value); }
  void Serve(const QByteArray& page) {
    server_.Route("/ZVB/start/news_qv.html?reason=version", HttpsTestServer::Reply::Ok(page));
    Setting(u"VersionURL"_s, server_.Origin());
  }
  void Check(bool manual = true) {
    const int requests = server_.Requests();
    MainCommands().StartVersionCheck(Main(), manual);
    // Both conditions are needed: the request count alone is reached while the transfer still
    // runs, and a thread count of zero also holds when no transfer was started. A failed ASSERT
    // leaves only this helper, not the calling test.
    ASSERT_TRUE(testsupport::ProcessEventsUntil(
        [&] { return server_.Requests() > requests && TINetThreadHolder::Count() == 0; }));
    QApplication::processEvents();  // the answer, queued to the main thread
  }
  QString Opened() {
    // The opener is a separate process, so its log can arrive later. If the wait runs out, the
    // file does not open and the result is empty.
    testsupport::ProcessEventsUntil([&] { return QFileInfo::exists(log_); });
    QFile file(log_);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
  }
  QList<TwnModlessMsgBox*> Boxes() {
    return main_ ? main_->findChildren<TwnModlessMsgBox*>() : QList<TwnModlessMsgBox*>();
  }
  QStringList Notes() {
    QStringList texts;
    for (TwnModlessMsgBox* box : Boxes()) texts << box->Msg();
    return texts;
  }

  QApplication& app_ = MainTestApp();  // before the server's thread
  testsupport::TempFolder tmp_;
  HttpsTestServer server_;
  std::unique_ptr<TwnMain> main_;
  QStringList questions_;
  bool answer_ = true;
  QString log_;
  QString previous_opener_;
  TMainCommands saved_commands_;
};

TEST_F(VersionCheckUITest, WithoutServerTheCommandIsDisabledAndNothingIsAsked) {
  UpdateInternetCommands(Main());
  EXPECT_FALSE(Main().mniSearchNewVersion->isEnabled());
  EXPECT_FALSE(Main().acShowVideo->isEnabled());
  MainCommands().StartVersionCheck(Main(), true);
  EXPECT_EQ(TINetThreadHolder::Count(), 0);
  EXPECT_EQ(server_.Requests(), 0);
  Setting(u"VersionURL"_s, server_.Origin());
  Setting(u"VideoURL"_s, u"https://video.example.org/tutorial"_s);
  UpdateInternetCommands(Main());
  EXPECT_TRUE(Main().mniSearchNewVersion->isEnabled());
  EXPECT_TRUE(Main().acShowVideo->isEnabled());
}

TEST_F(VersionCheckUITest, NewerVersionOffersTheDownloadPageFromTheSettings) {
  Serve("99.0.0.0\n");
  Setting(u"DownloadURL"_s, u"https://download.example.org/bieter"_s);
  Check(false);
  ASSERT_EQ(questions_.size(), 1);
  EXPECT_EQ(questions_[0], u"Es wurde eine neuere Version der "_s + Main().windowTitle() +
                               u" gefunden.\r\n\r\nNeue Version herunterladen?"_s);
  EXPECT_EQ(Opened(), u"https://download.example.org/bieter"_s);
}

TEST_F(VersionCheckUITest, NoOpensNothingAndADownloadAddressThatIsNoWebAddressIsNotOpened) {
  Serve("99.0.0.0");
  Setting(u"DownloadURL"_s, u"file:///etc/passwd"_s);
  Check(true);
  // The first check was answered yes, so only the refused file address kept the opener from
  // running; the next one is answered no. Two entries in total also mean that no error message was
  // shown.
  answer_ = false;
  Check(true);
  EXPECT_EQ(questions_.size(), 2);
  QApplication::processEvents();
  EXPECT_FALSE(QFileInfo::exists(log_));
}

TEST_F(VersionCheckUITest, UpToDateShowsANoteOnlyAfterTheManualCheck) {
  FileVersion own;
  ASSERT_TRUE(GetFileVersion(QString(), own));
  // Serving the program's own version makes the comparison meet equality, which counts as up to
  // date.
  Serve(FileVersionToStr(own).toLatin1());
  Check(false);
  EXPECT_TRUE(Notes().isEmpty());
  Check(true);
  EXPECT_EQ(Notes(), QStringList{u"Die "_s + Main().windowTitle() + u" ist auf dem neuesten Stand."_s});
  ASSERT_EQ(Boxes().size(), 1);
  EXPECT_EQ(Boxes()[0]->Period(), 4000);
  EXPECT_TRUE(questions_.isEmpty());
}

TEST_F(VersionCheckUITest, AFailedManualCheckShowsTheTransferError) {
  Setting(u"VersionURL"_s, server_.Origin());  // the page is missing: 404
  Check(false);
  EXPECT_TRUE(Notes().isEmpty());
  Check(true);
  ASSERT_EQ(Notes().size(), 1);
  EXPECT_TRUE(Notes()[0].startsWith(u"Die URL \""_s + server_.Origin() +
                                    u"/ZVB/start/news_qv.html?reason=version\" wurde nicht gefunden!\n"_s))
      << Notes()[0].toStdString();
  EXPECT_TRUE(questions_.isEmpty());
}

TEST_F(VersionCheckUITest, AnAnswerForAClosedWindowIsDropped) {
  Serve("99.0.0.0");
  // Started directly, since Check would wait for the answer and the window has to be gone before
  // that arrives.
  MainCommands().StartVersionCheck(Main(), true);
  main_.reset();
  ASSERT_TRUE(testsupport::ProcessEventsUntil([] { return TINetThreadHolder::Count() == 0; }));
  QApplication::processEvents();
  EXPECT_TRUE(questions_.isEmpty());
}

}  // namespace
