// A main window on settings of its own for the tests of the window and its pages: every question,
// message and file dialog is answered by the test (answer_ sets what confirmations reply, chosen_
// what the file dialogs give; messages_ lists informations and errors shown, filters_ the file
// dialogs' filters, in order) and tenders come from testdata/ copied into a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QTest>

#include "app/UGlobals.h"
#include "app/tests/FolderSettings.h"
#include "app/widgets/UMain.h"
#include "app/widgets/tests/MainTestApp.h"
#include "foundation/widgets/FormsEx.h"
#include "testsupport/TestSupport.h"

class MainWindowFixture : public testing::Test {
 protected:
  MainWindowFixture() {
    MainTestApp();
    apptest::UseFolderSettings(tmp_);
    MainDialogs().Confirm = [this](QWidget*, const QString& text) {
      messages_ << text;
      return answer_;
    };
    MainDialogs().Inform = [this](QWidget*, const QString& text) { messages_ << text; };
    MainDialogs().OpenFile = [this](QWidget*, const QString&, const QString&, const QString&, const QString& filter) {
      filters_ << filter;
      return chosen_;
    };
    MainDialogs().SaveFile = [this](QWidget*, const QString&, const QString&, const QString&, const QString& filter,
                                    const QString&) {
      filters_ << filter;
      return chosen_;
    };
    TFormEx::SetErrorPresenter([this](QWidget*, const QString& message) { messages_ << message; });
    // The error-log windows are modal: their messages come to Messages() through the fallback instead.
    MainCommands().ShowProjectErrors = nullptr;
    MainCommands().ShowWriteErrorDlg = nullptr;
  }
  ~MainWindowFixture() override {
    main_.reset();
    QCoreApplication::processEvents();  // queued calls of the window die with it
    ResetMainDialogs();
    TFormEx::SetErrorPresenter(nullptr);
    MainCommands() = saved_commands_;
    SetSettingsLocation(ProgramSettingsLocation());
    FinalizeSettings();
  }

  TwnMain& Main() {
    if (!main_) main_ = std::make_unique<TwnMain>();
    return *main_;
  }
  // Shows the window and makes it the active one, so that focus moves as the user makes them.
  void ShowActive() {
    Main().show();
    QApplication::setActiveWindow(&Main());
    Main().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Main()));
  }
  // A copy of a file of testdata/ in the test's folder under `name`; the full path.
  QString Put(const QString& test_data, const QString& name) const {
    return tmp_.Write(name, testsupport::ReadTestData(test_data));
  }
  QString PutTender(const QString& name = QStringLiteral("t.X83")) const {
    return Put(QStringLiteral("project/tender-3.3.X83"), name);
  }
  // A bid of `tender` saved as `bid_name` beside it, the recent lists left as they were.
  QString PutBid(const QString& tender, const QString& bid_name) const {
    QStringList lists[3];
    for (THistoryKind kind : {hkTender, hkBid, hkPair}) LoadHistory(lists[kind], kind);
    TDProject proj;
    proj.Load(tender);
    proj.ProjHeader().AN().SetName1(QStringLiteral("Maler Schmidt GmbH"));
    proj.ProjHeader().AN().SetPLZ(QStringLiteral("12345"));
    const QString bid = tmp_.File(bid_name);
    EXPECT_TRUE(proj.Save84As(bid));
    for (THistoryKind kind : {hkTender, hkBid, hkPair}) SaveHistory(lists[kind], kind);
    return bid;
  }
  // Whether the window's action or control of that object name is enabled.
  [[nodiscard]] bool Enabled(const char* name) {
    QObject* o = Main().findChild<QObject*>(QString::fromLatin1(name));
    EXPECT_NE(o, nullptr) << name;
    if (auto* a = qobject_cast<QAction*>(o)) return a->isEnabled();
    if (auto* w = qobject_cast<QWidget*>(o)) return w->isEnabled();
    return false;
  }
  // Closes the window as the user does; true when it closed.
  bool Close() {
    QCloseEvent event;
    QCoreApplication::sendEvent(&Main(), &event);
    return event.isAccepted();
  }

  // The start-up's registrations (made by MainTestApp), restored after the test.
  const TMainCommands saved_commands_ = (MainTestApp(), MainCommands());
  testsupport::TempFolder tmp_;
  std::unique_ptr<TwnMain> main_;
  QStringList messages_;
  QStringList filters_;
  QString chosen_;
  bool answer_ = false;
};
