/*
 * Connects the main window's commands to the dialogs and web functions that carry them out.
 * RegisterMainCommands fills the shared command table, so it has to run before a command is called
 * through it. Web addresses come from the main window's settings and are read anew at each use. A
 * version check starts in StartCheck, may be answered on another thread, and ends in
 * VersionCheckReady on the main thread.
 */
#include "app/widgets/UMain.Commands.h"

#include <memory>

#include <QApplication>
#include <QCursor>
#include <QPointer>
#include <QTreeView>

#include "app/UGlobals.h"
#include "app/ULangMain.h"
#include "app/Utils.INet.h"
#include "app/widgets/UAbout.h"
#include "app/widgets/UBeZuPos.h"
#include "app/widgets/UCommunication.h"
#include "app/widgets/UErrorLog.h"
#include "app/widgets/UHelp.h"
#include "app/widgets/UItemDataMissing.h"
#include "app/widgets/ULicense.h"
#include "app/widgets/UMain.Grid.h"
#include "app/widgets/UMain.h"
#include "app/widgets/USums.h"
#include "app/widgets/Utils.WN.ModlessMsgBox.h"
#include "foundation/Utils.FileTools.h"
#include "foundation/widgets/FormsEx.h"
#include "gaeb/RUZU.Proj.BQ.Dev.Errors.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kNotePeriod = 4000;  // milliseconds a note stays

// Trimmed, so a value of blanks only counts as not set.
QString MainSetting(const QString& name) { return ReadSetting({u"wnMain"_s}, name, QString()).trimmed(); }

void StartCheck(TwnMain& main, bool manual) {
  const QString server = VersionServer();
  if (server.isEmpty()) return;
  // The answer may come from the transfer thread: it goes to the main thread, where the window is
  // looked up again (it may have closed meanwhile).
  auto window = std::make_shared<QPointer<TwnMain>>(&main);
  StartVersionCheck(server, manual, [window](TVersionCheckResult result, const QString& error) {
    QCoreApplication* application = QCoreApplication::instance();
    // The answer can arrive after the application object is gone; it is then dropped.
    if (application == nullptr) return;
    QMetaObject::invokeMethod(
        application,
        [window, result, error] {
          if (!window->isNull()) RunGuardedCommand(*window, [&] { VersionCheckReady(**window, result, error); });
        },
        Qt::QueuedConnection);
  });
}

void ShowNote(TwnMain& main, const QString& text) {
  TwnModlessMsgBox::ShowDlg(&main, QCursor::pos(), text, kNotePeriod, TwnModlessMsgBox::ptTopLeft, 0);
}

// The tree's rectangle in screen coordinates.
QRect TreeOnScreen(TwnMain& main) {
  if (main.Tree == nullptr) return {};
  return {main.Tree->mapToGlobal(QPoint(0, 0)), main.Tree->size()};
}

}  // namespace

QString VersionServer() { return MainSetting(u"VersionURL"_s); }

// Lets through only http and https addresses that name a host. Another protocol or a missing host
// gives an empty string, which the callers take as "no address" and open nothing.
QString WebAddress(const QString& url) {
  const TURLRec rec = TURLRec::Create(url.trimmed());
  return (rec.UrlProtocol == upHTTP || rec.UrlProtocol == upHTTPS) && !rec.Host.isEmpty() ? url.trimmed() : QString();
}

void RegisterMainCommands() {
  TMainCommands& c = MainCommands();
  c.Sums = [](TwnMain& main) { TwnSums::ShowDlg(main.Proj()); };
  c.Help = [](TwnMain& main) { TwnHelp::ShowML(main); };
  c.About = [](TwnMain& main) { TwnAbout::ShowAbout(&main); };
  c.License = [](TwnMain& main) { TwnLicense::ShowDlg(&main); };
  c.ShowVideo = [](TwnMain&) {
    // Checked again here, since the setting may have changed after UpdateInternetCommands enabled
    // the command.
    const QString url = WebAddress(MainSetting(u"VideoURL"_s));
    if (!url.isEmpty()) ShellOpen(nullptr, url, true);
  };
  c.StartVersionCheck = &StartCheck;
  c.CheckComplete = [](TwnMain& main) {
    // The callback outlives this call and refers to `main`, so the list window must be gone before
    // the main window is.
    TwnItemDataMissing::HandleShow(main.Proj(), TreeOnScreen(main), [&main] { main.ActivatePage(main.tbsBidderData); });
  };
  c.Communication = [](TwnMain& main) {
    // The project counts as modified only when the dialog returns true.
    if (TwnCommunication::ShowDlg(main.Proj().ProjHeader(), false, true, &main))
      main.Proj().Project()->SetIsModified(true);
  };
  c.MarkupPositions = [](TwnMain& main) { TwnBeZuPos::ShowDlg(main.Proj(), GetCurrentItem(main), &main); };
  c.ShowProjectErrors = [](TwnMain& main, TItemErrors& errors) {
    TwnErrorLog::ShowDlg(ErrorLines(errors), false, &main);
  };
  c.ShowWriteErrorDlg = [](TwnMain& main, const QString& message, TItemErrors& errors) {
    ShowWriteErrorDlg(message, ErrorLines(errors.Errors()), &main);
  };
}

// The states hold for the settings at the time of the call; after a change it must run again. The
// version check needs just a non-empty server, the video an address that WebAddress accepts.
void UpdateInternetCommands(TwnMain& main) {
  if (main.mniSearchNewVersion != nullptr) main.mniSearchNewVersion->setEnabled(!VersionServer().isEmpty());
  if (main.acShowVideo != nullptr) main.acShowVideo->setEnabled(!WebAddress(MainSetting(u"VideoURL"_s)).isEmpty());
}

// Only a newer version asks the user; the other two results show a note for 4 seconds. After a
// yes, a missing or rejected download address opens nothing.
void VersionCheckReady(TwnMain& main, TVersionCheckResult result, const QString& error) {
  switch (result) {
    case TVersionCheckResult::kNewer: {
      if (!MainDialogs().Confirm(&main, ULangMain::sMSG_NewBiddPrgVersionFound_s({main.windowTitle()}))) return;
      // The download page comes from the settings only, never from the page the check read.
      const QString url = WebAddress(MainSetting(u"DownloadURL"_s));
      if (!url.isEmpty()) ShellOpen(nullptr, url, true);
      return;
    }
    case TVersionCheckResult::kUpToDate:
      ShowNote(main, ULangMain::sMSG_NoNewerBiddPrgVersionFound_s({main.windowTitle()}));
      return;
    case TVersionCheckResult::kFailed:
      ShowNote(main, error);
      return;
  }
}
