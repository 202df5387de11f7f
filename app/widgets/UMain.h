// The main window: the BQ tree on the left, the page control with the item grid, the detail view and
// the cover sheet on the right, the menus, the wrapping tool bar and the status bar with its progress
// bar. It owns the project controller for its whole life and reflects it through the controller's
// events. Object names are the window's fixed component names (language files and the settings key
// on them); every slot runs its work inside RunGuardedCommand, so no exception crosses the event loop.
//
// Registration points (filled at start-up, see app/widgets/Initialize.cpp, read by every TwnMain):
//  - MainCommands(): one hook per command whose window another unit builds (print, export, sums,
//    help, about, terms of use, check entries, communication, markup positions, video, the version
//    check, the error windows). An empty hook leaves its action doing nothing. One line wires one:
//      MainCommands().Sums = [](TwnMain& main) { TwnSums::ShowDlg(main.Proj()); };
//  - RegisterMainPage(kind, factory): the units that fill the pages (tree and grid, detail view,
//    cover sheet, recent files and layout). Each page object gets the project events, takes part in
//    PostAllEdits (pages in kind order: item edits before bidder data) and in UpdateControls.
//  - MainDialogs(): the questions, messages and file dialogs of the window; tests answer them.
// Main (GUI) thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QMainWindow>
#include <QPointer>
#include <QStatusBar>
#include <QString>
#include <QStringList>

#include "app/UProject.h"

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QSplitter;
class QTabWidget;
class QTreeView;
class QWidget;
class TItemErrors;
class TLangClient;
class TQZ_ToolBar;
class TSpeedButtonEx;
class TwnMain;
struct FileVersion;

// ---- Registration points ----

// Commands of the main window that other units provide. Each gets the main window; Proj() reaches
// the controller. Commands marked "posted" run only after PostAllEdits succeeded.
struct TMainCommands {
  std::function<void(TwnMain&)> Print;                // posted; the print dialog
  std::function<void(TwnMain&)> ExportToSpreadSheet;  // posted; the spreadsheet export dialog
  std::function<void(TwnMain&)> Sums;                 // posted; the sums window
  std::function<void(TwnMain&)> CheckComplete;        // posted; the missing-data window
  std::function<void(TwnMain&)> Communication;        // the communication dialog; true: project modified
  std::function<void(TwnMain&)> Help;                 // the help window
  std::function<void(TwnMain&)> About;                // the about window (menu "Info...", logo)
  std::function<void(TwnMain&)> License;              // the terms of use ("Info zum Programm")
  std::function<void(TwnMain&)> MarkupPositions;      // the markup-positions dialog of the current item
  std::function<void(TwnMain&)> ShowVideo;            // "Video Tutorial anzeigen..."
  std::function<void(TwnMain&)> BQDiscountEdit;       // "%": the discount of the BQ
  std::function<void(TwnMain&)> ShowDiscountCols;     // the discount columns of the grid
  std::function<void(TwnMain&)> GotoPreviousItem;     // "Vorherige Position"
  std::function<void(TwnMain&)> GotoNextItem;         // "Nächste Position"
  std::function<void(TwnMain&)> Contents;             // "&Inhaltsverzeichnis"
  // The version check; manual is true for the menu command, false for the check at the first show.
  std::function<void(TwnMain&, bool manual)> StartVersionCheck;
  // The error-log window with the errors of a device run. Empty: a message box with the error text.
  std::function<void(TwnMain&, TItemErrors& errors)> ShowProjectErrors;
  // The write-error dialog: the message and the errors of a failed write test. Empty: a message box.
  std::function<void(TwnMain&, const QString& message, TItemErrors& errors)> ShowWriteErrorDlg;
};
// The program-wide hooks. Filled at start-up only.
[[nodiscard]] TMainCommands& MainCommands();

// What a unit that fills a part of the main window does with the window's events. Every member has
// a default that does nothing. The main window owns its pages and frees them before its controls.
class TMainPage {
 public:
  TMainPage() = default;
  TMainPage(const TMainPage&) = delete;
  TMainPage& operator=(const TMainPage&) = delete;
  virtual ~TMainPage();

  // Takes over the pending entries of the page; raise to stop the command that asked.
  virtual void PostEdits() {}
  // The project events, as TDProject fires them.
  virtual void ProjectBeforeClose() {}
  virtual void ProjectAfterClose() {}
  virtual void ProjectAfterOpen() {}
  virtual void ProjectBeforeOpen84() {}
  virtual void ProjectAfterOpen84() {}
  // Navigation to an item (TDProject::OnNavigate after PostAllEdits): true when the page showed it.
  virtual bool Navigate(TBQItem* /*item*/) { return false; }
  // The recent-file lists changed (TDProject::OnHistoryFileChanged / OnHistoryFile84Changed).
  virtual void HistoryChanged(bool /*bids*/) {}
  // Called at the end of TwnMain::UpdateControls, with the open and writable state.
  virtual void UpdateControls(bool /*open*/, bool /*writable*/) {}
  // After the language client applied the language file (also at creation).
  virtual void LanguageChanged() {}
  // Before the page control leaves its current page for `to` (ActivatePage or a click on a tab): false
  // keeps the current page (the page itself tells the user why).
  virtual bool PageChanging(QWidget* /*to*/) { return true; }
  // After the page control showed another page.
  virtual void PageChanged(QWidget* /*page*/) {}
  // The tree's selected node or the grid's current row changed (pending grid entries are posted);
  // GetCurrentItem (app/widgets/UMain.Grid.h) tells the item.
  virtual void CurrentItemChanged() {}
  // The window layout in the settings: restored at creation, stored when the window closes.
  virtual void LoadLayout() {}
  virtual void SaveLayout() {}
};

// The parts of the main window, in the order in which their pages post their edits.
enum class MainPageKind { kTreeAndGrid, kDetail, kBidderData, kRecentAndLayout };
using MainPageFactory = std::function<std::unique_ptr<TMainPage>(TwnMain& main)>;
// Registers the unit that builds a part (replacing an earlier one). Start-up only.
void RegisterMainPage(MainPageKind kind, MainPageFactory factory);

// The dialogs of the main window. Defaults: QMessageBox and QFileDialog; tests replace them.
struct TMainDialogs {
  // A confirmation with Yes and No; true for Yes.
  std::function<bool(QWidget* parent, const QString& text)> Confirm;
  // An information box with OK.
  std::function<void(QWidget* parent, const QString& text)> Inform;
  // A file to open / to save; empty when the user cancelled. The filter is in the Qt notation.
  std::function<QString(QWidget* parent, const QString& title, const QString& folder, const QString& file,
                        const QString& filter)>
      OpenFile;
  std::function<QString(QWidget* parent, const QString& title, const QString& folder, const QString& file,
                        const QString& filter, const QString& default_ext)>
      SaveFile;
};
[[nodiscard]] TMainDialogs& MainDialogs();
// Back to the message boxes and file dialogs.
void ResetMainDialogs();

// ---- Helpers the window uses, pure ----

// A filter of the pipe notation ("cap|*.X81;*.X83|cap2|*.D83") in Qt's notation
// ("cap (*.X81 *.X83);;cap2 (*.D83)"). A trailing caption without pattern is dropped.
[[nodiscard]] QString ConvertFilter(const QString& pipe_filter);

// The tender among files offered together (dropped, or named on the command line), taken out of
// `files`: the first of a tender kind (any GAEB kind but phase 84). Empty when there is none.
[[nodiscard]] QString TakeTender(std::vector<OfferedFile>& files);

// The bid among files offered together (dropped, or named on the command line), taken out of
// `files`: the first of phase 84; with a tender open (`tender_open`: one came with them, or one was
// open before a drop), else the first that a GAEB device found damaged, cut short or too large
// (OfferedFile::damaged), which beside a tender can only be meant as its bid: opening it refuses it as
// the read-back refuses a bid, and no other bid takes its place. Empty when there is none.
[[nodiscard]] QString TakeBid(std::vector<OfferedFile>& files, bool tender_open);

// The tender and bid the program opens at start.
struct StartFiles {
  QString tender;  // empty: none
  QString bid;     // empty: none
  // The bid of the command line when the tender came from the start file: not read, only named.
  QString dropped_bid;
  // The files of the command line that are neither, in their order.
  std::vector<OfferedFile> others;
  // Whether the bid beside the tender is read: only when the command line named no file but the
  // tender. A file named with it is the bid the user chose, read or refused, never replaced.
  [[nodiscard]] bool BidBesideWanted() const { return bid.isEmpty() && dropped_bid.isEmpty() && others.empty(); }
};
// Chooses from the command-line parameters (each non-empty one made absolute): the tender is the
// one TakeTender takes, the bid the one TakeBid takes from the rest. Without a tender, the start file
// (the program's name with ".ini" beside it, [Bieter] Datei, relative to the program's folder) names
// it when that path exists, and the bid is dropped (dropped_bid). `examine` tells what a file is
// (TDProject::ExamineFile).
[[nodiscard]] StartFiles ChooseStartFiles(const QStringList& params, const QString& program_file,
                                          const std::function<OfferedFile(const QString&)>& examine);
// The message on files offered together (dropped, or named on the command line) that were taken
// neither as the tender nor as its bid: those of no known format named together
// (sERROR_NO_GAEB_FILE_1s), then, a line each in their order, why each other one is not read (a folder,
// no regular file, not readable, cut short, too large; a second tender beside `tender`, the one taken;
// a second bid beside `bid`, the one taken for the tender; a bid when none was taken for a tender: it
// came without its tender, BidWithoutTenderText). A file named again as `tender` or `bid` is not
// named. Empty for no files.
[[nodiscard]] QString FilesNotTakenText(const std::vector<OfferedFile>& files, const QString& tender = QString(),
                                        const QString& bid = QString());
// Why a bid offered without its tender is not read: the tender has to be opened first
// (sERROR_NO_GAEB_FILE_DA84_1s).
[[nodiscard]] QString BidWithoutTenderText(const QString& bid);
// The bid beside a tender: the tender's name with each of `extensions` (and each in lower case)
// in order; the first existing file, else empty.
[[nodiscard]] QString FindBidBeside(const QString& tender, const QStringList& extensions);
// The names of the cover-sheet data a bid still lacks, in member order ("Bietername", "Bieter-PLZ",
// "Währung", "Währungskürzel"): the save names them before it writes, and the missing-data window
// lists them with the items.
[[nodiscard]] QStringList NeededDataNames(TNeededDatas needed);
// The status-bar text: empty without a tender, else its name, then "| " and the bid's name once one
// is known.
[[nodiscard]] QString MainStatusText(bool open, const QString& file, bool bid_known, const QString& bid);
// How long a note stays in the status bar: 6 seconds, a long one as long as it takes to read it
// (60 ms a character).
[[nodiscard]] int StatusNoteTime(const QString& note);
// "Corvan " and the major and minor number of `version` ("Corvan 28.0" for 28.0.3.0, "Corvan 0.1"
// for 0.1.0.0); "Corvan " when there is no version.
[[nodiscard]] QString VersionStrOf(const FileVersion* version);
// The caption pattern filled with the version text; a pattern that does not format gives the
// pattern, a blank and the version text.
[[nodiscard]] QString MainCaption(const QString& pattern, const QString& version);

// ---- The window ----

// The main window's status bar. A message too long for it is drawn cut in its middle with "…", so
// that its start and its end (what it says was done) both show, and its tool tip holds it whole; it
// is cut anew whenever the bar changes size. currentMessage() stays the whole message.
class MainStatusBar final : public QStatusBar {
  Q_OBJECT

 public:
  explicit MainStatusBar(QWidget* parent);
  // The message as the bar draws it now: whole, or cut in its middle with "…".
  [[nodiscard]] QString ShownMessage() const;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // The room of the message: left of the size grip and of the progress bar while they show.
  [[nodiscard]] QRect MessageRect() const;
};

class TwnMain : public QMainWindow {
  Q_OBJECT

 public:
  explicit TwnMain(QWidget* parent = nullptr);
  ~TwnMain() override;

  // The controller; lives as long as the window.
  [[nodiscard]] TDProject& Proj() { return *FProj; }
  // The page of a kind, nullptr when no unit registered one.
  [[nodiscard]] TMainPage* Page(MainPageKind kind) const;

  // ---- Operations other units call ----
  // Takes over the pending entries of every page (item edits before bidder data). A failure is shown
  // and gives false; the caller then does nothing else.
  bool PostAllEdits();
  // True when nothing is to be lost, or the user agreed to `question` after "Die Datei wurde nicht
  // gespeichert!"; false also when PostAllEdits failed.
  bool ConfirmDiscardChanges(const QString& question);
  bool ConfirmOpenOther();
  // Open a tender / a bid; a failure is queued for the recent-list repair and raised again. A default
  // VAT of the settings that the tender could not take, or took rounded, is named
  // (TDProject::DefaultVATNote).
  void OpenGAEBFile(const QString& file_name);
  void OpenDA84File(const QString& file_name);
  // Enables and shows the controls for the controller's state.
  void UpdateControls();
  // Makes `page` the current page; false when it could not be shown.
  bool ActivatePage(QWidget* page);
  // The cover-sheet data the bid needs: true when complete; else names what is missing and shows the
  // cover sheet.
  bool CheckData();
  // "Corvan <major>.<minor>", computed once.
  QString GetVersionStr();
  void UpdateStatusBar();
  // Shows `note` in the status bar for a few seconds, then the open files again (unless another text
  // took its place meanwhile). A menu or the menu bar that the mouse crosses meanwhile shows its
  // texts there and gives the note back, not the open files.
  void ShowStatusNote(const QString& note);
  // The start-up opening (the load timer's work): command line, start file, bid beside
  // (StartFiles::BidBesideWanted). Every file of the command line that is not taken is named with the
  // reason as dropped files are (FilesNotTakenText), after a bid that came without its tender, in one
  // message once the tender and its bid are read, also when the bid is refused (that error follows).
  // `program_file` locates the start file; empty: the running program.
  void LoadStartFiles(const QStringList& params, const QString& program_file = QString());
  // Repairs the recent lists for the files that failed to open (queued after each failure).
  void RemoveFailedFiles();
  // The file commands.
  void mniGAEBopenClick();
  void mniGAEBDA84openClick();
  void mniGAEBDA84saveAsClick();
  void mniGAEBDA84saveClick();

  // ---- Controls (the window owns them through Qt's parents) ----
  QTreeView* Tree = nullptr;
  QSplitter* spTree = nullptr;
  QTabWidget* pcMain = nullptr;
  QWidget* tbsGrid = nullptr;
  QWidget* tbsPos = nullptr;
  QWidget* tbsBidderData = nullptr;
  QStatusBar* StatusBar = nullptr;
  QProgressBar* pbMain = nullptr;
  int FProgressPainted = -1;    // the tenth of the progress last painted while a device runs
  QWidget* qztbMain = nullptr;  // the main tool bar's panel; its layout is qztbMainLayout
  TQZ_ToolBar* qztbMainLayout = nullptr;
  QLabel* lbInCompatible = nullptr;
  QWidget* paLogo = nullptr;  // the logo in the tool bar's corner; a click on it opens the about box
  QWidget *paLogo1 = nullptr, *paLogo2 = nullptr, *paLogo3 = nullptr, *paLogoImg = nullptr;
  QLabel* imgLogo = nullptr;
  QAction* acToolBarConfig = nullptr;  // "Werkzeugleiste konfigurieren...", the tool bar's context menu
  // Tool-bar buttons.
  TSpeedButtonEx *sbtMTBOpen = nullptr, *sbtMTBDA84open = nullptr, *sbtMTBDA84save = nullptr, *sbtMTBPrint = nullptr,
                 *sbtMTBHelp = nullptr, *sbtMTBLicense = nullptr, *sbtMTBExpToSpreadSheet = nullptr,
                 *sbtMTBSums = nullptr, *sbtMTBCheckComplete = nullptr, *sbtMTBShowDiscountCols = nullptr,
                 *sbtMTBBQDiscountEdit = nullptr;
  // Menus and their commands.
  QMenu *mnuFile = nullptr, *mnuEdit = nullptr, *mnuHelp = nullptr;
  QMenu* mniGAEBopen = nullptr;      // tenders: "Öffnen...", recent tenders, recent pairs
  QMenu* mniGAEBDA84open = nullptr;  // bids: "Öffnen...", recent bids
  QAction *mniGAEBOpenSub = nullptr, *mniD8xOpenSep = nullptr, *mniD8x4OpenSep = nullptr, *mniGAEBDA84openSub = nullptr,
          *mniD84OpenSep = nullptr, *mniGAEBDA84saveAs = nullptr, *mniGAEBDA84save = nullptr, *mniPrintLT = nullptr,
          *mniExpToSpreadSheet = nullptr, *mniClose = nullptr, *mniSums = nullptr, *mniCommunication = nullptr,
          *mniCheckComplete = nullptr, *mniShowDiscountCols = nullptr, *mniContents = nullptr,
          *acPosGotoPrevious = nullptr, *acPosGotoNext = nullptr, *mniHelpContent = nullptr,
          *mniSearchNewVersion = nullptr, *acShowVideo = nullptr, *mniInfo = nullptr, *acLicense = nullptr,
          *acBQDiscountEdit = nullptr;
  TLangClient* LangClient = nullptr;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  struct TFailFileRec {
    QString Name;
    QString NameD84;
  };

  void BuildMenus();
  void BuildToolBar();
  // The logo panel in the tool bar's top right corner and the tool bar's configuration (UMain.Logo.cpp).
  void BuildLogo();
  void BuildClient();
  QAction* NewAction(const char* name, const QString& caption, const QString& hint = QString());
  TSpeedButtonEx* NewButton(const char* name, QAction* action, int icon);
  // Connects `action` to `work`, run in the guard.
  void Wire(QAction* action, std::function<void()> work);
  // Runs a registered command; posted ones only after PostAllEdits.
  void RunHook(const std::function<void(TwnMain&)>& hook, bool posted);
  void HookProject();
  void UnhookProject();
  void FormShow();
  void FormActivate();
  void LangClientLanguageChanged();
  void ShowProgress(TProgressKind kind, int value);
  void ShowProjectErrors(TItemErrors& errors);
  void ShowWriteCheckError(TItemErrors& errors);
  bool ProjectNavigate(TBQItem* item);
  void ForEachPage(const std::function<void(TMainPage&)>& call);
  // Whether every page lets the page control change to `to`.
  bool PageChangeAllowed(QWidget* to);

  std::unique_ptr<TDProject> FProj;
  std::vector<std::unique_ptr<TMainPage>> FPages;  // indexed by MainPageKind; null where none registered
  std::vector<TFailFileRec> FFailedFiles;          // failed opens waiting for RemoveFailedFiles
  QString FVersion;                                // cached GetVersionStr
  QString FStatusNote;                             // the note ShowStatusNote shows for its time; empty after
  QString FCaptionPattern;                         // "Ruzodadarizadid %s", as the language file left it
  bool FFreshFile = false;                         // a tender was opened; the next open-bid starts beside it
  bool FShown = false;                             // the first show ran
  bool FActivated = false;                         // the first activation ran
  bool FRepairQueued = false;                      // RemoveFailedFiles is posted
};
