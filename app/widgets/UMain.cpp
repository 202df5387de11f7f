/*
 * Builds the main window of a desktop program that shows a GAEB tender and loads, edits and saves
 * the DA84 bid belonging to it. Menu and tool bar actions run through Wire and RunGuardedCommand,
 * either into handlers here or into hooks held by MainCommands(), and user questions go through
 * the replaceable functions of MainDialogs(). One TDProject holds the data and reports back
 * through the callbacks set in HookProject, which pass the news on to the registered pages with
 * ForEachPage. Page factories must be registered before the window is constructed, because the
 * constructor calls them once. Closing, opening and saving first let the pages post their pending
 * edits.
 */
#include "app/widgets/UMain.h"

#include <algorithm>
#include <exception>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/UGlobals.h"
#include "app/ULangMain.h"
#include "app/widgets/LangClient.h"
#include "app/widgets/QZToolBar.h"
#include "app/widgets/SbtEx.h"
#include "app/widgets/TPSpacer.h"
#include "app/widgets/UErrorLog.h"
#include "app/widgets/UGlobals.Forms.h"
#include "app/widgets/UItemDataMissing.h"
#include "app/widgets/UMain.Commands.h"
#include "foundation/Utils.FileTools.h"
#include "foundation/Utils.MemIni.h"
#include "foundation/Utils.StrFct.h"
#include "foundation/widgets/FormsEx.h"
#include "gaeb/LangDevTexts.h"
#include "gaeb/RUZU.Proj.BQ.Dev.Errors.h"
#include "gaeb/RUZU.Proj.BQ.Dev.Head.h"

using namespace Qt::StringLiterals;

// ---- Registration points ----

TMainCommands& MainCommands() {
  // Built on the first call, so hooks can be set from static initialisers of other files whatever
  // their order. BuildMenus keeps a reference to this object, so it must stay one and the same for
  // the whole run.
  static TMainCommands commands;
  return commands;
}

TMainPage::~TMainPage() = default;

namespace {

std::vector<MainPageFactory>& PageFactories() {
  // One slot per kind, with the size taken from kRecentAndLayout, which therefore has to stay the
  // highest enumerator: RegisterMainPage indexes without a range check.
  static std::vector<MainPageFactory> factories(size_t(MainPageKind::kRecentAndLayout) + 1);
  return factories;
}

// The dialogs shown to a real user. OpenFile and SaveFile return an empty string on cancel, which
// the callers here take as "do nothing".
TMainDialogs StandardDialogs() {
  TMainDialogs d;
  d.Confirm = [](QWidget* parent, const QString& text) {
    // Yes is the default button, so Enter agrees; No or closing the box counts as a refusal.
    return QMessageBox::question(parent, QApplication::applicationName(), text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes) == QMessageBox::Yes;
  };
  d.Inform = [](QWidget* parent, const QString& text) {
    QMessageBox::information(parent, QApplication::applicationName(), text);
  };
  d.OpenFile = [](QWidget* parent, const QString& title, const QString& folder, const QString& file,
                  const QString& filter) {
    return QFileDialog::getOpenFileName(parent, title, QDir(folder).filePath(file), filter);
  };
  d.SaveFile = [](QWidget* parent, const QString& title, const QString& folder, const QString& file,
                  const QString& filter, const QString& default_ext) {
    // Built by hand because the static getSaveFileName takes no default suffix; the suffix
    // completes a name typed without one.
    QFileDialog dialog(parent, title, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(default_ext);
    dialog.selectFile(file);
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                   : QString();
  };
  return d;
}

}  // namespace

// A second registration for the same kind replaces the first. A window already built keeps the
// page it has.
void RegisterMainPage(MainPageKind kind, MainPageFactory factory) {
  PageFactories()[size_t(kind)] = std::move(factory);
}

// Returned by reference so that single functions can be replaced; ResetMainDialogs undoes all
// replacements at once.
TMainDialogs& MainDialogs() {
  static TMainDialogs dialogs = StandardDialogs();
  return dialogs;
}

void ResetMainDialogs() { MainDialogs() = StandardDialogs(); }

// ---- Pure helpers ----

QString ConvertFilter(const QString& pipe_filter) {
  // The input is a list of description and pattern pairs split by bars. "Tender|*.x83;
  // *.d83|All|*.*" becomes "Tender (*.x83 *.d83);;All (*.*)", the form QFileDialog reads.
  const QStringList parts = pipe_filter.split(u'|');
  QStringList filters;
  // Steps over whole pairs: a last description without a pattern is left out, and an empty filter,
  // which splits into one part, gives an empty result.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
    for (QString& p : patterns) p = p.trimmed();
    filters.append(parts[i].trimmed() + u" ("_s + patterns.join(u' ') + u')');
  }
  return filters.join(u";;"_s);
}

namespace {

// An existing regular file, made absolute; empty otherwise.
QString ExistingFile(const QString& name) {
  if (name.isEmpty()) return {};
  const QFileInfo info(name);
  return info.exists() && info.isFile() ? info.absoluteFilePath() : QString();
}

// `name` made absolute when anything stands there (a file, a folder, a pipe); empty otherwise.
QString ExistingPath(const QString& name) {
  if (name.isEmpty()) return {};
  const QFileInfo info(name);
  return info.exists() ? info.absoluteFilePath() : QString();
}

}  // namespace

// Takes the first recognised file that is not a bid out of the list, so what remains is what still
// needs a use or an explanation. Returns an empty name and leaves the list alone when there is
// none.
QString TakeTender(std::vector<OfferedFile>& files) {
  const auto tender = std::find_if(
      files.begin(), files.end(), [](const OfferedFile& file) { return file.kind != gkUnknown && file.kind != gkD84; });
  if (tender == files.end()) return {};
  // Copied before the erase, which destroys the element the iterator points to.
  QString name = tender->name;
  files.erase(tender);
  return name;
}

// Takes the bid out of the list like TakeTender. A recognised DA84 file wins wherever it stands; a
// damaged file is only the second choice, and only beside a tender. With a tender open, {damaged
// a, bid b} gives b and leaves a in the list; {damaged a} alone gives a.
QString TakeBid(std::vector<OfferedFile>& files, bool tender_open) {
  auto bid = std::find_if(files.begin(), files.end(), [](const OfferedFile& file) { return file.kind == gkD84; });
  if (bid == files.end() && tender_open)
    bid = std::find_if(files.begin(), files.end(), [](const OfferedFile& file) { return file.damaged; });
  if (bid == files.end()) return {};
  QString name = bid->name;
  files.erase(bid);
  return name;
}

// A tender among the parameters ends the search at once and the start file is not read. Otherwise
// the start file may name one. If neither gives a tender, a bid from the parameters stays in
// result.bid, and LoadStartFiles recognises that case as a bid alone.
StartFiles ChooseStartFiles(const QStringList& params, const QString& program_file,
                            const std::function<OfferedFile(const QString&)>& examine) {
  StartFiles result;
  // Every file named counts: one that cannot be read is named with the reason, as a dropped one.
  for (const QString& param : params) {
    // Relative parameters are resolved against the current folder, unlike the name in the start
    // file, which is resolved against the program's folder.
    if (!param.isEmpty()) result.others.push_back(examine(QFileInfo(param).absoluteFilePath()));
  }
  // A reference, not a copy: TakeTender and TakeBid remove what they take, so result.others ends
  // up holding just the files not taken.
  std::vector<OfferedFile>& files = result.others;
  result.tender = TakeTender(files);
  // Has to follow TakeTender, whose result decides whether a damaged file may pass as the bid.
  result.bid = TakeBid(files, !result.tender.isEmpty());
  if (!result.tender.isEmpty()) return result;

  // The start file names the tender, relative to the program's folder (the current folder stays).
  const QFileInfo program(program_file);
  QString named;
  try {
    // The start file stands beside the program and shares its name up to the last dot:
    // /opt/x/tool.v2.exe leads to /opt/x/tool.v2.ini.
    TModIni ini(program.absolutePath() + u'/' + program.completeBaseName() + u".ini"_s);
    named = ini.ReadString(u"Bieter"_s, u"Datei"_s, QString()).trimmed();
  } catch (const std::exception&) {
    named.clear();  // an unreadable start file names nothing
  }
  if (named.isEmpty()) return result;
  // A folder or a pipe is taken too: opening it says what it is.
  const QString start_tender =
      ExistingPath(QDir(program.absolutePath()).absoluteFilePath(QDir::fromNativeSeparators(named)));
  if (!start_tender.isEmpty()) {
    result.tender = start_tender;
    // The bid was named without this tender, so it is not loaded into it. The exchange empties
    // result.bid while moving the name to dropped_bid, where LoadStartFiles finds it and reports
    // it.
    result.dropped_bid = std::exchange(result.bid, QString());
  }
  return result;
}

// Gives one line per file left over, except that unrecognised files share a single line placed
// first. An empty result means there is nothing to tell. `tender` and `bid` are the names actually
// taken and may be empty.
QString FilesNotTakenText(const std::vector<OfferedFile>& files, const QString& tender, const QString& bid) {
  const auto shown = [](const QString& name) { return FormatArg(QDir::toNativeSeparators(name)); };
  QStringList unknown;
  QStringList lines;
  for (const OfferedFile& file : files) {
    if (file.name == tender || file.name == bid) continue;  // named twice, taken once
    // Tested before the kind, so a file with its own reason shows that reason even if its kind was
    // recognised.
    if (!file.refusal.isEmpty()) {
      lines << file.refusal;
    } else if (file.kind == gkD84) {
      // With no bid taken, the reason is the absent tender; with one taken, it is that bid, which
      // the message names.
      lines << (bid.isEmpty() ? BidWithoutTenderText(file.name)
                              : ULangMain::sMSG_SecondBidNotRead_2ss({shown(file.name), shown(bid)}));
    } else if (file.kind != gkUnknown) {
      lines << ULangMain::sMSG_SecondTenderNotOpened_2ss({shown(file.name), shown(tender)});
    } else {
      unknown << QDir::toNativeSeparators(file.name);
    }
  }
  if (!unknown.isEmpty()) lines.prepend(LangGAEB::sERROR_NO_GAEB_FILE_1s({FormatArg(unknown.join(u", "_s))}));
  return lines.join(u"\r\n"_s);
}

QString BidWithoutTenderText(const QString& bid) {
  return LangGAEB::sERROR_NO_GAEB_FILE_DA84_1s({FormatArg(QDir::toNativeSeparators(bid))});
}

// Exchanges the tender's extension for those of a bid and returns the first file that exists, so
// the order of `extensions` is the order of preference. They must come without a dot, which `base`
// already ends with.
QString FindBidBeside(const QString& tender, const QStringList& extensions) {
  const QFileInfo info(tender);
  const QString base = info.absolutePath() + u'/' + info.completeBaseName() + u'.';
  for (const QString& ext : extensions) {
    // The lower-case spelling matters where file names are case-sensitive: for /a/house.X83 and
    // extension X84, /a/house.X84 is tried first, then /a/house.x84.
    for (const QString& e : {ext, ext.toLower()}) {
      const QString file = ExistingFile(base + e);
      if (!file.isEmpty()) return file;
    }
  }
  return {};
}

// Gives the captions in a fixed order, whatever order the set was filled in. CheckData puts them
// on separate lines.
QStringList NeededDataNames(TNeededDatas needed) {
  QStringList names;
  if (needed.Contains(ndAN)) names.append(ULangMain::sCAP_BidderName());
  if (needed.Contains(ndANPLZ)) names.append(ULangMain::sCAP_BidderZIP());
  if (needed.Contains(ndCurrency)) names.append(ULangMain::sCAP_Currency_Long());
  if (needed.Contains(ndCurrencyShort)) names.append(ULangMain::sCAP_Currency_Short());
  // A caption with no text would leave a blank line in the message.
  names.removeAll(QString());
  return names;
}

int StatusNoteTime(const QString& note) {
  // Long enough to be read; a note that stayed would hide the names of the open files.
  constexpr int kStatusNoteMs = 6000;
  constexpr int kMsPerCharacter = 60;
  // Up to 100 characters the 6000 ms hold, since 100 * 60 = 6000; a note of 150 characters stays
  // for 9000 ms.
  return int(std::max<qsizetype>(kStatusNoteMs, kMsPerCharacter * note.size()));
}

// Gives an empty text with no project open, "house.x83" with a tender alone, and "house.x83|
// house.x84" once a bid name is known.
QString MainStatusText(bool open, const QString& file, bool bid_known, const QString& bid) {
  if (!open) return {};
  return bid_known ? file + u"| "_s + bid : file;
}

// A null `version` means it could not be read, and the text then carries no number. Major 3 and
// Minor 7 add "3.7"; the other parts of the version are not shown.
QString VersionStrOf(const FileVersion* version) {
  QString text = u"Corvan "_s;
  if (version) text += QString::number(version->Major) + u'.' + QString::number(version->Minor);
  return text;
}

// The version goes into the pattern's placeholder. If TrySafeFormat gives no result, the version
// is put behind the pattern, so it still shows in the title.
QString MainCaption(const QString& pattern, const QString& version) {
  if (std::optional<QString> caption = TrySafeFormat(pattern, {FormatArg(version)})) return *caption;
  return pattern + u' ' + version;
}

// ---- The status bar ----

MainStatusBar::MainStatusBar(QWidget* parent) : QStatusBar(parent) {}

// The area left for the message, shared by the elision, the painting and the tool tip so that the
// three agree. In a bar 1000 wide, read left to right, with the progress bar at x = 780, right is
// min(988, 778), so the message gets 772 pixels from x = 6.
QRect MainStatusBar::MessageRect() const {
  // As the bar places its message: 6 pixels in, short of the size grip and the progress bar.
  int left = 6;
  int right = width() - 12;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  for (const QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // The progress bar takes no room while it is hidden, so the message widens again when the work
    // ends.
    if (!child->isVisible() || child->isWindow()) continue;  // a tool tip is no part of the bar
    if (rtl) {
      left = std::max(left, child->geometry().right() + 3);
    } else {
      right = std::min(right, child->x() - 2);
    }
  }
  // In a very narrow window right can fall below left; the width then stops at zero.
  return {left, 0, std::max(right - left, 0), height()};
}

// elidedText returns the text unchanged when it fits. event and paintEvent rely on that: a result
// different from currentMessage() means the message is cut. Cutting in the middle keeps the start
// of the path and the file name at its end.
QString MainStatusBar::ShownMessage() const {
  return fontMetrics().elidedText(currentMessage(), Qt::ElideMiddle, MessageRect().width());
}

bool MainStatusBar::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    // The whole message where the bar shows it cut.
    const QString message = currentMessage();
    if (!message.isEmpty() && ShownMessage() != message) {
      // The rectangle makes the tip vanish once the mouse leaves the message area.
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), message, this, MessageRect());
    } else {
      QToolTip::hideText();
    }
    return true;
  }
  return QStatusBar::event(event);
}

void MainStatusBar::paintEvent(QPaintEvent* event) {
  const QString message = currentMessage();
  const QString shown = ShownMessage();
  // An uncut message, or none, is left to QStatusBar; only the cut case is painted here.
  if (shown == message) {
    QStatusBar::paintEvent(event);
    return;
  }
  // The bar would draw the whole message and lose its end: drawn here as the bar draws it, cut in
  // its middle. While a message shows, only the frames of the permanent widgets (the progress bar)
  // are drawn.
  QPainter painter(this);
  QStyleOption option;
  option.initFrom(this);
  style()->drawPrimitive(QStyle::PE_PanelStatusBar, &option, &painter, this);
  // Only progress bars are looked for. A permanent widget of another class would show without its
  // frame while the message is cut, unless it is added here.
  for (QWidget* child : findChildren<QProgressBar*>(Qt::FindDirectChildrenOnly)) {
    if (!child->isVisible()) continue;
    QStyleOption frame;
    frame.rect = child->geometry().adjusted(-2, -1, 2, 1);
    frame.palette = palette();
    frame.state = QStyle::State_None;
    style()->drawPrimitive(QStyle::PE_FrameStatusBarItem, &frame, &painter, child);
  }
  painter.setPen(palette().windowText().color());
  painter.drawText(MessageRect(), Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

// ---- The window ----

namespace {

// Icons of the tool bar from the style, so the program needs no picture files.
QIcon StdIcon(QWidget* w, int pixmap) { return w->style()->standardIcon(QStyle::StandardPixmap(pixmap)); }

}  // namespace

// The order of the steps matters: BuildToolBar needs the actions from BuildMenus and the central
// layout from BuildClient, and the pages are made after them because their factories receive the
// window with its controls in place.
TwnMain::TwnMain(QWidget* parent) : QMainWindow(parent), FProj(std::make_unique<TDProject>()) {
  setObjectName(u"wnMain"_s);
  // The %s is the place for the version. LangClientLanguageChanged reads the title back as its
  // pattern.
  setWindowTitle(u"Ruzodadarizadid %s"_s);
  resize(1024, 700);
  BuildMenus();
  BuildClient();
  BuildToolBar();
  BuildLogo();

  for (size_t i = 0; i < PageFactories().size(); ++i) {
    // A kind without a factory still gets a null entry, so that the index in FPages stays equal to
    // the kind, as Page() expects.
    FPages.push_back(PageFactories()[i] ? PageFactories()[i](*this) : nullptr);
  }

  // The language file, once, now that every control exists; the caption follows in its handler.
  LangClient = new TLangClient(*this, u"TwnMain"_s);
  // Set before Loaded(), so that the first loading of the language already reaches the handler.
  LangClient->OnLanguageChanged = [this] { LangClientLanguageChanged(); };
  LangClient->Loaded();

  // Done before currentChanged is connected, so the pages get no PageChanged for this first
  // switch; the room is therefore set once by hand below.
  pcMain->setCurrentWidget(tbsGrid);
  // Lets eventFilter see a mouse press on a tab before the tab bar acts on it.
  pcMain->tabBar()->installEventFilter(this);
  // The pages need the room of the page shown, not that of the widest page (the detail view's rows of
  // fields): beside the grid, which scrolls across, the tree keeps what its numbers need in a small
  // window too.
  const auto room_of_shown_page = [this] {
    for (int i = 0; i < pcMain->count(); ++i) {
      QWidget* page = pcMain->widget(i);
      page->setSizePolicy(page == pcMain->currentWidget() ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                          QSizePolicy::Preferred);
    }
  };
  room_of_shown_page();
  connect(pcMain, &QTabWidget::currentChanged, this, [this, room_of_shown_page](int index) {
    room_of_shown_page();
    QWidget* page = pcMain->widget(index);
    ForEachPage([page](TMainPage& p) { p.PageChanged(page); });
  });
  // From here on the project can call into the window, so the pages, the status bar and the
  // progress bar must exist by now. UpdateControls then sets the state for no open project.
  HookProject();
  UpdateControls();
  try {
    RestoreFormPlacement(*this);
    // The pages load in turn, and a throw ends the round: the pages after it keep their design
    // layout.
    ForEachPage([](TMainPage& page) { page.LoadLayout(); });
  } catch (const std::exception&) {
    // A broken layout in the settings keeps the design layout.
  }
  UpdateStatusBar();
}

// Takes things down in the order of their dependence: first the list that borrows items, then the
// callbacks, then the project, then the pages.
TwnMain::~TwnMain() {
  // Called directly because the BeforeClose callback, which normally does this, is removed on the
  // next line, before the project closes.
  TwnItemDataMissing::HandleClose(*FProj);
  // Without this, Close() would call AfterClose and update pages and controls of a window being
  // destroyed.
  UnhookProject();
  try {
    FProj->Close();
  } catch (const std::exception&) {
    // Closing at destruction has nobody left to tell.
  }
  // Cleared by hand so that the pages go while the project and the child widgets still exist,
  // whatever the order of the members.
  FPages.clear();
}

// Null for a kind that has no factory, and also while the constructor is still filling FPages: a
// page's factory can find only pages of earlier kinds. The window keeps ownership.
TMainPage* TwnMain::Page(MainPageKind kind) const {
  const size_t i = size_t(kind);
  return i < FPages.size() ? FPages[i].get() : nullptr;
}

// Visits the pages in the order of MainPageKind and skips the empty slots. An exception from one
// page ends the round and reaches the caller.
void TwnMain::ForEachPage(const std::function<void(TMainPage&)>& call) {
  for (const std::unique_ptr<TMainPage>& page : FPages) {
    if (page) call(*page);
  }
}

// The window owns the action, so menus and buttons only borrow it. Without a hint, Qt forms the
// tool tip from the caption.
QAction* TwnMain::NewAction(const char* name, const QString& caption, const QString& hint) {
  auto* action = new QAction(caption, this);
  action->setObjectName(QString::fromLatin1(name));
  if (!hint.isEmpty()) action->setToolTip(hint);
  return action;
}

// Connects the action so that its work runs inside RunGuardedCommand. Handlers wired this way may
// throw instead of reporting errors themselves.
void TwnMain::Wire(QAction* action, std::function<void()> work) {
  connect(action, &QAction::triggered, this, [this, work = std::move(work)] { RunGuardedCommand(this, work); });
}

// A hook that was not set makes the command do nothing. With `posted` the pages first write their
// open edits, and the hook is not run if that fails.
void TwnMain::RunHook(const std::function<void(TwnMain&)>& hook, bool posted) {
  if (!hook) return;
  if (posted && !PostAllEdits()) return;
  hook(*this);
}

void TwnMain::BuildMenus() {
  mnuFile = menuBar()->addMenu(u"&Datei"_s);
  mnuFile->setObjectName(u"mniFile"_s);
  mniGAEBopen = mnuFile->addMenu(u"&GAEB Datei öffnen..."_s);
  mniGAEBopen->setObjectName(u"mniGAEBopen"_s);
  mniGAEBOpenSub = NewAction("mniGAEBOpenSub", u"Öffnen..."_s, u"GAEB Datei öffnen"_s);
  mniGAEBopen->addAction(mniGAEBOpenSub);
  mniD8xOpenSep = mniGAEBopen->addSeparator();
  mniD8xOpenSep->setObjectName(u"mniD8xOpenSep"_s);
  mniD8x4OpenSep = mniGAEBopen->addSeparator();
  mniD8x4OpenSep->setObjectName(u"mniD8x4OpenSep"_s);
  mniGAEBDA84open = mnuFile->addMenu(u"GAEB Datei &öffnen (DA 84)..."_s);
  mniGAEBDA84open->setObjectName(u"mniGAEBDA84open"_s);
  mniGAEBDA84openSub = NewAction("mniGAEBDA84openSub", u"&Öffnen..."_s,
                                 u"GAEB DA84 Datei zu einer bereits\ngeöffneten DA 83 Datei zuladen "_s);
  mniGAEBDA84open->addAction(mniGAEBDA84openSub);
  mniD84OpenSep = mniGAEBDA84open->addSeparator();
  mniD84OpenSep->setObjectName(u"mniD84OpenSep"_s);
  mniGAEBDA84saveAs = NewAction("mniGAEBDA84saveAs", u"GAEB Datei s&peichern unter (DA 84)..."_s);
  mniGAEBDA84save = NewAction("mniGAEBDA84save", u"GAEB Datei &speichern (DA84)"_s, u"GAEB DA84 Datei speichern"_s);
  mniPrintLT = NewAction("mniPrintLT", u"&Drucken..."_s, u"Drucken"_s);
  mniExpToSpreadSheet =
      NewAction("mniExpToSpreadSheet", u"Export nach Tabellen&kalkulation..."_s, u"Export nach Tabellenkalkulation"_s);
  mniClose = NewAction("mniClose", u"B&eenden"_s);
  mnuFile->addActions({mniGAEBDA84saveAs, mniGAEBDA84save, mniPrintLT, mniExpToSpreadSheet});
  mnuFile->addSeparator();
  mnuFile->addAction(mniClose);

  mnuEdit = menuBar()->addMenu(u"&Bearbeiten"_s);
  mnuEdit->setObjectName(u"mniEdit"_s);
  mniSums = NewAction("mniSums", u"&Summen..."_s, u"Summen"_s);
  mniCommunication = NewAction("mniCommunication", u"&Kommunikation..."_s);
  mniCheckComplete = NewAction("mniCheckComplete", u"Eingaben &überprüfen"_s, u"Eingaben überprüfen"_s);
  mniShowDiscountCols = NewAction("mniShowDiscountCols", u"Nachlassspalten anzeigen"_s, u"Nachlassspalten anzeigen"_s);
  // No tick: the caption says what the entry does ("... anzeigen" / "... nicht anzeigen").
  mniContents = NewAction("mniContents", u"&Inhaltsverzeichnis"_s);
  acPosGotoPrevious = NewAction("acPosGotoPrevious", u"Vorherige Position"_s);
  acPosGotoNext = NewAction("acPosGotoNext", u"Nächste Position"_s);
  // The tree's keys with Alt, so they work from the detail view's edits as well.
  acPosGotoPrevious->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Up));
  acPosGotoNext->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Down));
  mnuEdit->addActions({mniSums, mniCommunication, mniCheckComplete, mniShowDiscountCols, mniContents});
  mnuEdit->addSeparator();
  mnuEdit->addActions({acPosGotoPrevious, acPosGotoNext});

  mnuHelp = menuBar()->addMenu(u"&Hilfe"_s);
  mnuHelp->setObjectName(u"mniHelp"_s);
  mniHelpContent = NewAction("mniHelpContent", u"&Inhalt..."_s, u"Hilfe"_s);
  mniSearchNewVersion = NewAction("mniSearchNewVersion", u"Nach neuer Version suchen..."_s);
  acShowVideo = NewAction("acShowVideo", u"Video Tutorial anzeigen..."_s, u"Video Tutorial anzeigen"_s);
  mniInfo = NewAction("mniInfo", u"Inf&o..."_s);
  mnuHelp->addActions({mniHelpContent, mniSearchNewVersion, acShowVideo, mniInfo});

  // Commands of the tool bar only.
  acLicense = NewAction("acLicense", u"Info zum Programm"_s, u"Info zum Programm"_s);
  acBQDiscountEdit = NewAction("acBQDiscountEdit", u"%"_s, u"Nachlass für das LV eingeben"_s);

  Wire(mniGAEBOpenSub, [this] { mniGAEBopenClick(); });
  Wire(mniGAEBDA84openSub, [this] { mniGAEBDA84openClick(); });
  Wire(mniGAEBDA84saveAs, [this] { mniGAEBDA84saveAsClick(); });
  Wire(mniGAEBDA84save, [this] { mniGAEBDA84saveClick(); });
  // Not wired through the guard: close() leads to closeEvent, which guards its own steps.
  connect(mniClose, &QAction::triggered, this, &QWidget::close);
  // The lambdas refer to the static object itself, not to this local name, so they stay valid
  // after the function returns. Hooks are read at the moment of the click and can be set after the
  // window is built.
  const TMainCommands& c = MainCommands();
  // True for print, export, sums and the completeness check, so these run on posted data; the
  // commands below with false run even while an edit is pending.
  Wire(mniPrintLT, [this, &c] { RunHook(c.Print, true); });
  Wire(mniExpToSpreadSheet, [this, &c] { RunHook(c.ExportToSpreadSheet, true); });
  Wire(mniSums, [this, &c] { RunHook(c.Sums, true); });
  Wire(mniCheckComplete, [this, &c] { RunHook(c.CheckComplete, true); });
  Wire(mniCommunication, [this, &c] { RunHook(c.Communication, false); });
  Wire(mniShowDiscountCols, [this, &c] { RunHook(c.ShowDiscountCols, false); });
  Wire(mniContents, [this, &c] { RunHook(c.Contents, false); });
  Wire(acPosGotoPrevious, [this, &c] { RunHook(c.GotoPreviousItem, false); });
  Wire(acPosGotoNext, [this, &c] { RunHook(c.GotoNextItem, false); });
  Wire(mniHelpContent, [this, &c] { RunHook(c.Help, false); });
  Wire(mniSearchNewVersion, [this, &c] {
    // True marks a check the user asked for; FormShow passes false for the automatic one.
    if (c.StartVersionCheck) c.StartVersionCheck(*this, true);
  });
  Wire(acShowVideo, [this, &c] { RunHook(c.ShowVideo, false); });
  Wire(mniInfo, [this, &c] { RunHook(c.About, false); });
  Wire(acLicense, [this, &c] { RunHook(c.License, false); });
  Wire(acBQDiscountEdit, [this, &c] { RunHook(c.BQDiscountEdit, false); });
}

TSpeedButtonEx* TwnMain::NewButton(const char* name, QAction* action, int icon) {
  auto* button = new TSpeedButtonEx(qztbMain);
  button->setObjectName(QString::fromLatin1(name));
  // A negative icon makes a text button. Its text is copied from the action at this moment.
  if (icon >= 0) {
    button->setIcon(StdIcon(this, icon));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  } else {
    button->setText(action->text());
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  }
  button->setIconSize(QSize(20, 20));
  button->SetAction(action);
  // The order of the calls is the order in the bar, so a new button belongs at its place in
  // BuildToolBar.
  qztbMainLayout->AddControl(button);
  return button;
}

// Needs the actions of BuildMenus and the central widget of BuildClient.
void TwnMain::BuildToolBar() {
  qztbMain = new QWidget(centralWidget());
  qztbMain->setObjectName(u"qztbMain"_s);
  qztbMainLayout = new TQZ_ToolBar(qztbMain);
  qztbMainLayout->setObjectName(u"qztbMainLayout"_s);
  qztbMainLayout->SetWrap(true);
  qztbMainLayout->SetRowMinSize(30);
  qztbMainLayout->setContentsMargins(2, 1, 2, 1);
  auto spacer = [this](const char* name) {
    auto* s = new TSpacer(qztbMain);
    s->setObjectName(QString::fromLatin1(name));
    s->SetDivider(true);
    qztbMainLayout->AddControl(s);
  };
  sbtMTBOpen = NewButton("sbtMTBOpen", mniGAEBOpenSub, QStyle::SP_DialogOpenButton);
  // The button shares the menu object with the File menu, so entries added to that submenu later
  // appear in both places.
  sbtMTBOpen->SetMenu(mniGAEBopen);
  sbtMTBDA84open = NewButton("sbtMTBDA84open", mniGAEBDA84openSub, QStyle::SP_FileDialogContentsView);
  sbtMTBDA84open->SetMenu(mniGAEBDA84open);
  sbtMTBDA84save = NewButton("sbtMTBDA84save", mniGAEBDA84save, QStyle::SP_DialogSaveButton);
  sbtMTBPrint = NewButton("sbtMTBPrint", mniPrintLT, QStyle::SP_FileDialogDetailedView);
  // The style's help-button icon is a cross on some platforms; the question mark reads as help.
  sbtMTBHelp = NewButton("sbtMTBHelp", mniHelpContent, QStyle::SP_MessageBoxQuestion);
  spacer("Spacer2");
  sbtMTBLicense = NewButton("sbtMTBLicense", acLicense, QStyle::SP_MessageBoxInformation);
  sbtMTBExpToSpreadSheet = NewButton("sbtMTBExpToSpreadSheet", mniExpToSpreadSheet, QStyle::SP_FileDialogListView);
  spacer("Spacer4");
  spacer("Spacer5");
  sbtMTBSums = NewButton("sbtMTBSums", mniSums, QStyle::SP_FileDialogInfoView);
  sbtMTBCheckComplete = NewButton("sbtMTBCheckComplete", mniCheckComplete, QStyle::SP_DialogApplyButton);
  sbtMTBShowDiscountCols = NewButton("sbtMTBShowDiscountCols", mniShowDiscountCols, QStyle::SP_ArrowRight);
  lbInCompatible = new QLabel(u"Die Datei ist nicht zum GAEB- Format kompatibel!"_s, qztbMain);
  lbInCompatible->setObjectName(u"lbInCompatible"_s);
  lbInCompatible->setStyleSheet(u"color: red; font-weight: bold"_s);
  // UpdateControls shows it when the write test of the open file has failed.
  lbInCompatible->setVisible(false);
  qztbMainLayout->AddControl(lbInCompatible);
  sbtMTBBQDiscountEdit = NewButton("sbtMTBBQDiscountEdit", acBQDiscountEdit, -1);

  // The cast holds because BuildClient gives the central widget a QVBoxLayout; another kind of
  // layout there must be changed here too.
  auto* outer = static_cast<QVBoxLayout*>(centralWidget()->layout());
  // Index 0 puts the bar above the splitter, which BuildClient has already added.
  outer->insertWidget(0, qztbMain);
}

void TwnMain::BuildClient() {
  auto* central = new QWidget(this);
  central->setObjectName(u"paClient"_s);
  auto* outer = new QVBoxLayout(central);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  setCentralWidget(central);

  spTree = new QSplitter(Qt::Horizontal, central);
  spTree->setObjectName(u"spTree"_s);
  Tree = new QTreeView(spTree);
  Tree->setObjectName(u"Tree"_s);
  Tree->setHeaderHidden(true);
  pcMain = new QTabWidget(spTree);
  pcMain->setObjectName(u"pcMain"_s);
  // Makes an empty tab with a layout free of margins and returns its widget, which the window
  // keeps to recognise the page later.
  auto page = [this](const char* name, const QString& caption) {
    auto* w = new QWidget(pcMain);
    w->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    pcMain->addTab(w, caption);
    return w;
  };
  tbsGrid = page("tbsGrid", u"&Tabelle"_s);
  tbsPos = page("tbsPos", u"Det&ailansicht"_s);
  tbsBidderData = page("tbsBidderData", u"D&eckblatt/ Bieterinfo"_s);
  // The stretch factors share out later changes of width, one part to the tree and three to the
  // pages; setSizes below gives the widths at the start.
  spTree->setStretchFactor(0, 1);
  spTree->setStretchFactor(1, 3);
  spTree->setSizes({260, 760});
  outer->addWidget(spTree, 1);

  StatusBar = new MainStatusBar(this);
  setStatusBar(StatusBar);
  StatusBar->setObjectName(u"StatusBar"_s);
  pbMain = new QProgressBar(StatusBar);
  pbMain->setObjectName(u"pbMain"_s);
  pbMain->setRange(0, 100);
  pbMain->setMaximumWidth(200);
  pbMain->setVisible(false);
  // A permanent widget stays visible beside messages. It is hidden until ShowProgress needs it,
  // and while visible it shortens the area that MessageRect returns.
  StatusBar->addPermanentWidget(pbMain);
}

// ---- Life cycle ----

void TwnMain::HookProject() {
  // Each callback set here has to be cleared in UnhookProject, because the lambdas hold `this`.
  // Around a close, the pages are told once while the items still exist and once when they are
  // gone.
  TDProject& p = *FProj;
  p.BeforeClose = [this](TDProject& sender) {
    TwnItemDataMissing::HandleClose(sender);  // its rows borrow the items
    ForEachPage([](TMainPage& page) { page.ProjectBeforeClose(); });
  };
  p.AfterClose = [this](TDProject&) {
    ForEachPage([](TMainPage& page) { page.ProjectAfterClose(); });
    UpdateControls();
    UpdateStatusBar();
  };
  p.AfterOpen = [this](TDProject&) {
    ForEachPage([](TMainPage& page) { page.ProjectAfterOpen(); });
    UpdateControls();
    UpdateStatusBar();
  };
  p.BeforeOpen84 = [this](TDProject&) { ForEachPage([](TMainPage& page) { page.ProjectBeforeOpen84(); }); };
  p.AfterOpen84 = [this](TDProject&) {
    // Here the controls come before the pages, the other way round than after opening a tender:
    // the pages have already received the new open and writable state when ProjectAfterOpen84
    // runs.
    UpdateControls();
    ForEachPage([](TMainPage& page) { page.ProjectAfterOpen84(); });
    UpdateStatusBar();
  };
  p.OnProgress = [this](TDProject&, TProgressKind kind, int value) { ShowProgress(kind, value); };
  p.OnError = [this](TProjectDevice&, TItemErrors& errors) { ShowProjectErrors(errors); };
  p.OnWriteCheckError = [this](TProjectDevice&, TItemErrors& errors) { ShowWriteCheckError(errors); };
  p.OnNavigate = [this](TDProject&, TBQItem* item) { return ProjectNavigate(item); };
  p.OnActivate = [this](TDProject&) {
    // A hidden or disabled window is not pulled to the front.
    if (isEnabled() && isVisible()) activateWindow();
  };
  // The flag tells the two histories apart: false for tenders, true for bids, as in
  // RemoveFailedFiles.
  p.OnHistoryFileChanged = [this](TDProject&) { ForEachPage([](TMainPage& page) { page.HistoryChanged(false); }); };
  p.OnHistoryFile84Changed = [this](TDProject&) { ForEachPage([](TMainPage& page) { page.HistoryChanged(true); }); };
}

void TwnMain::UnhookProject() {
  TDProject& p = *FProj;
  // A chained assignment copies from right to left, so each chain joins only callbacks of one
  // type.
  p.BeforeClose = p.AfterClose = p.AfterOpen = p.BeforeOpen84 = p.AfterOpen84 = nullptr;
  p.OnActivate = p.OnHistoryFileChanged = p.OnHistoryFile84Changed = nullptr;
  p.OnProgress = nullptr;
  p.OnError = p.OnWriteCheckError = nullptr;
  p.OnNavigate = nullptr;
}

void TwnMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Showing a hidden window again brings another show event; the flag limits FormShow to the
  // first. It is set before the call, so a show event arriving during FormShow does not start it
  // again.
  if (!FShown) {
    FShown = true;
    RunGuardedCommand(this, [this] { FormShow(); });
  }
}

void TwnMain::FormShow() {
  setAcceptDrops(true);
  // With no such entry in the settings the default "1" applies, and the check runs.
  const QString check = ReadSetting({objectName()}, u"CheckForNewVersion"_s, u"1"_s).trimmed();
  // Only a plain false switches the check off; a text that is no Boolean counts as true.
  const bool off = check == u"0"_s || check.compare(u"false"_s, Qt::CaseInsensitive) == 0;
  if (!off && MainCommands().StartVersionCheck) MainCommands().StartVersionCheck(*this, false);
}

void TwnMain::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && !FActivated) FormActivate();
}

void TwnMain::FormActivate() {
  // Set before the timer starts, so losing and regaining the focus within the 50 ms does not load
  // the start files twice.
  FActivated = true;
  // The short delay hands control back to the event loop, so the window can appear before a long
  // load begins. mid(1) leaves out the program's own name.
  QTimer::singleShot(
      50, this, [this] { RunGuardedCommand(this, [this] { LoadStartFiles(QCoreApplication::arguments().mid(1)); }); });
}

void TwnMain::closeEvent(QCloseEvent* event) {
  // Starts as false, so an exception while posting edits or asking keeps the window open.
  bool can_close = false;
  RunGuardedCommand(this, [&] { can_close = ConfirmDiscardChanges(ULangMain::sMSG_FILE_CHANGED_CLOSE()); });
  if (!can_close) {
    event->ignore();
    return;
  }
  // The layout is not worth keeping the window open for, but a settings file that could not be
  // written is named, with the reason (it stays as it was).
  RunGuardedCommand(this, [this] {
    StoreFormPlacement(*this);
    ForEachPage([](TMainPage& page) { page.SaveLayout(); });
    SaveSettings();
  });
  RunGuardedCommand(this, [this] { FProj->Close(); });
  event->accept();
}

// ---- Start ----

void TwnMain::LoadStartFiles(const QStringList& params, const QString& program_file) {
  // An empty `program_file` stands for the running program; a given one leads to the start file
  // beside it instead.
  const StartFiles files = ChooseStartFiles(params, program_file.isEmpty() ? GetModuleFileNameEx() : program_file,
                                            [this](const QString& file) { return FProj->ExamineFile(file); });
  // Every file named that is not taken is named with the reason, also when the bid taken is refused.
  const bool bid_alone = files.tender.isEmpty() && !files.bid.isEmpty();
  QStringList lines;
  if (bid_alone) lines << BidWithoutTenderText(files.bid);
  if (!files.dropped_bid.isEmpty()) lines << BidWithoutTenderText(files.dropped_bid);
  // The bid alone was not taken, so an empty name is passed: further bids then get the reason "no
  // tender" and not "a second bid beside this one".
  const QString not_taken = FilesNotTakenText(files.others, files.tender, bid_alone ? QString() : files.bid);
  if (!not_taken.isEmpty()) lines << not_taken;
  std::exception_ptr refused;
  if (!files.tender.isEmpty()) {
    OpenGAEBFile(files.tender);
    // A file named with the tender is its bid, read or refused: the one beside the tender never
    // takes its place.
    const QString bid = files.BidBesideWanted() ? FindBidBeside(files.tender, FProj->DA84Extensions()) : files.bid;
    try {
      if (!bid.isEmpty()) OpenDA84File(bid);
    } catch (...) {
      // Held back so that the list of files not taken is shown first; the refusal is then thrown
      // on to the caller's guard.
      refused = std::current_exception();
    }
  }
  if (!lines.isEmpty()) MainDialogs().Inform(this, lines.join(u"\r\n"_s));
  if (refused) std::rethrow_exception(refused);
}

// ---- File commands ----

void TwnMain::OpenGAEBFile(const QString& file_name) {
  // Loads a tender. A failure is noted for RemoveFailedFiles and thrown on, so the caller stops
  // and its guard deals with it.
  try {
    FProj->Load(file_name);
    // Tells mniGAEBDA84openClick that no bid dialog has been opened yet for this tender.
    FFreshFile = true;
  } catch (...) {
    // The empty second name marks a tender that failed; OpenDA84File fills both names.
    FFailedFiles.push_back({file_name, QString()});
    if (!FRepairQueued) {
      FRepairQueued = true;
      // Queued, so the history changes only after the running handler has returned. FRepairQueued
      // keeps it to one call for several failures.
      QMetaObject::invokeMethod(
          this, [this] { RunGuardedCommand(this, [this] { RemoveFailedFiles(); }); }, Qt::QueuedConnection);
    }
    throw;
  }
  // A default of the settings that the tender could not take, or took rounded, is named with its place.
  if (!FProj->DefaultVATNote().isEmpty()) MainDialogs().Inform(this, FProj->DefaultVATNote());
}

void TwnMain::OpenDA84File(const QString& file_name) {
  try {
    FProj->Load84(file_name);
  } catch (...) {
    // The tender's name is kept with the bid's, because the history also holds the two as a pair.
    FFailedFiles.push_back({FProj->FileName(), file_name});
    if (!FRepairQueued) {
      FRepairQueued = true;
      QMetaObject::invokeMethod(
          this, [this] { RunGuardedCommand(this, [this] { RemoveFailedFiles(); }); }, Qt::QueuedConnection);
    }
    throw;
  }
}

void TwnMain::RemoveFailedFiles() {
  // The flag is cleared and the list moved out before any work, so a failure noted meanwhile
  // queues a new call and is not lost.
  FRepairQueued = false;
  const std::vector<TFailFileRec> failed = std::exchange(FFailedFiles, {});
  bool tenders = false;
  bool bids = false;
  for (const TFailFileRec& rec : failed) {
    if (rec.NameD84.isEmpty()) {
      // With |= the removal runs for each entry, even after an earlier one has already set the
      // flag; || would skip it.
      tenders |= RemoveFromHistory(rec.Name, hkTender);
    } else {
      bids |= RemoveFromHistory(rec.NameD84, hkBid);
    }
    // The pair is stored under both names with a bar between them, such as "/a/h.x83|/a/h.x84".
    // For a failed tender the part after the bar is empty.
    bids |= RemoveFromHistory(rec.Name + u'|' + rec.NameD84, hkPair);
  }
  if (tenders) ForEachPage([](TMainPage& page) { page.HistoryChanged(false); });
  if (bids) ForEachPage([](TMainPage& page) { page.HistoryChanged(true); });
}

// Callers take false as "an edit could not be written" and stop, so the user can correct it before
// data is saved, closed or replaced.
bool TwnMain::PostAllEdits() {
  return RunGuardedCommand(this, [this] { ForEachPage([](TMainPage& page) { page.PostEdits(); }); });
}

bool TwnMain::ConfirmDiscardChanges(const QString& question) {
  // Posted first, so that IsModified also counts what is still in an open editor. The user is
  // asked only if something has changed.
  if (!PostAllEdits()) return false;
  if (!FProj->IsModified()) return true;
  return MainDialogs().Confirm(this, ULangMain::sMSG_FILE_WARNING() + u"\r\n"_s + question);
}

bool TwnMain::ConfirmOpenOther() { return ConfirmDiscardChanges(ULangMain::sMSG_FILE_CHANGED_OPEN_OTHER()); }

void TwnMain::mniGAEBopenClick() {
  if (!ConfirmOpenOther()) return;
  const QString file =
      MainDialogs().OpenFile(this, u"GAEB Datei öffnen"_s, QFileInfo(FProj->FileName()).absolutePath(),
                             QFileInfo(FProj->FileName()).fileName(), ConvertFilter(FProj->OpenFilter()));
  if (!file.isEmpty()) OpenGAEBFile(file);
}

void TwnMain::mniGAEBDA84openClick() {
  if (!ConfirmOpenOther()) return;
  QString folder;
  // Only the first bid dialog after loading a tender is pointed to the folder of Save84Name; later
  // ones pass an empty folder. The flag is used up even if the user cancels.
  if (FFreshFile) {
    FFreshFile = false;
    folder = FindExistingDir(QFileInfo(FProj->Save84Name()).absolutePath());
  }
  const QString file =
      MainDialogs().OpenFile(this, u"GAEB Datei öffnen"_s, folder, QFileInfo(FProj->Save84Name()).fileName(),
                             ConvertFilter(FProj->Open84Filter()));
  if (!file.isEmpty()) OpenDA84File(file);
}

void TwnMain::mniGAEBDA84saveAsClick() {
  // Edits are posted before the check, so CheckData sees bidder data just typed.
  if (!PostAllEdits() || !CheckData()) return;
  const QFileInfo name(FProj->Save84Name());
  const QString file = MainDialogs().SaveFile(this, u"GAEB DA84 Datei speichern"_s, name.absolutePath(),
                                              name.fileName(), ConvertFilter(FProj->Save84Filter()), FProj->Def84Ext());
  if (file.isEmpty()) return;
  FProj->Save84As(file);
  // The save may have given the bid a new name, which the status bar shows.
  UpdateStatusBar();
}

void TwnMain::mniGAEBDA84saveClick() {
  if (!PostAllEdits() || !CheckData()) return;
  if (FProj->IsSave84NameAvailable()) {
    FProj->Save84();
    UpdateStatusBar();
  } else {
    // No name is known yet, so one is asked for. The edits and the data are checked a second time
    // there.
    mniGAEBDA84saveAsClick();
  }
}

// ---- State of the controls ----

void TwnMain::UpdateControls() {
  const bool open = FProj->IsActive();
  // A file that failed the write test can still be viewed, printed and exported, but the commands
  // that save a bid stay disabled.
  const bool writable = open && !FProj->WriteTestFailed();
  for (QAction* a : {mniGAEBDA84openSub, mniPrintLT, mniExpToSpreadSheet, mniSums, mniContents, mniCheckComplete,
                     acBQDiscountEdit, mniShowDiscountCols}) {
    a->setEnabled(open);
  }
  mniGAEBDA84open->setEnabled(open);
  sbtMTBDA84open->setEnabled(open);
  for (QAction* a : {mniGAEBDA84save, mniGAEBDA84saveAs}) a->setEnabled(writable);
  bool communication = false;
  // The header is asked only for an open, extended project; in other cases the command stays
  // hidden.
  if (open && FProj->IsExtended()) communication = FProj->ProjHeader().ProjInfo().Communication().Count() > 0;
  mniCommunication->setVisible(communication);
  lbInCompatible->setVisible(open && FProj->WriteTestFailed());
  UpdateInternetCommands(*this);
  ForEachPage([&](TMainPage& page) { page.UpdateControls(open, writable); });
}

bool TwnMain::event(QEvent* event) {
  if (event->type() == QEvent::StatusTip && static_cast<QStatusTipEvent*>(event)->tip().isEmpty()) {
    // A menu clears the bar as the mouse leaves its entries (the menu bar as soon as the mouse is on
    // it); a note still in its time comes back instead, else the open files.
    if (FStatusNote.isEmpty())
      UpdateStatusBar();
    else
      StatusBar->showMessage(FStatusNote);
    // The event ends here; passed on to QMainWindow, the empty tip would clear the bar.
    return true;
  }
  return QMainWindow::event(event);
}

void TwnMain::UpdateStatusBar() {
  // A note still in its time is given up: the names of the files take its place, and its timer
  // later finds nothing to do.
  FStatusNote.clear();
  StatusBar->showMessage(QDir::toNativeSeparators(
      MainStatusText(FProj->IsActive(), FProj->FileName(), FProj->IsSave84NameAvailable(), FProj->Save84Name())));
}

void TwnMain::ShowStatusNote(const QString& note) {
  FStatusNote = note;
  StatusBar->showMessage(note);
  // The timer is not cancelled when another note comes. It carries its own text and does nothing
  // if a different note stands by then.
  QTimer::singleShot(StatusNoteTime(note), this, [this, note] {
    if (FStatusNote != note) return;  // a later note took its place
    FStatusNote.clear();
    // A menu hint may be showing at this moment and is left alone; with the note cleared, the next
    // empty tip brings back the file names.
    if (StatusBar->currentMessage() == note) UpdateStatusBar();
  });
}

bool TwnMain::PageChangeAllowed(QWidget* to) {
  bool allowed = true;
  // After the first refusal the remaining pages are not asked.
  ForEachPage([&](TMainPage& page) { allowed = allowed && page.PageChanging(to); });
  return allowed;
}

bool TwnMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == pcMain->tabBar() && event->type() == QEvent::MouseButtonPress) {
    const int index = pcMain->tabBar()->tabAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    // A press beside the tabs gives -1, and a press on the current tab changes nothing, so neither
    // asks the pages.
    if (index >= 0 && index != pcMain->currentIndex()) {
      bool allowed = false;
      // `allowed` stays false if a page throws, so an error keeps the current page as a refusal
      // does.
      RunGuardedCommand(this, [&] { allowed = PageChangeAllowed(pcMain->widget(index)); });
      if (!allowed) return true;  // the click is swallowed: the page stays
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// For changes made by the program, which do not pass through eventFilter, so the pages are asked
// here. True means the page is showing at the end, including when it already was.
bool TwnMain::ActivatePage(QWidget* page) {
  if (pcMain->currentWidget() == page) return true;
  if (pcMain->indexOf(page) < 0 || !PageChangeAllowed(page)) return false;
  pcMain->setCurrentWidget(page);
  return pcMain->currentWidget() == page;
}

// Returns true when nothing is missing. Otherwise it names the missing fields and goes to the
// bidder's page, and the result is false whether or not that change of page was allowed.
bool TwnMain::CheckData() {
  const TNeededDatas needed = FProj->IsDataNeeded();
  if (needed.IsEmpty()) return true;
  MainDialogs().Inform(this, ULangMain::sERROR_DATA_NEEDED_1s({FormatArg(NeededDataNames(needed).join(u'\n'))}));
  ActivatePage(tbsBidderData);
  return false;
}

QString TwnMain::GetVersionStr() {
  if (FVersion.isEmpty()) {
    FileVersion version;
    // Read once and kept. The text is not empty even if the version cannot be read, so the attempt
    // is not repeated on later calls.
    FVersion = VersionStrOf(GetFileVersion(QString(), version) ? &version : nullptr);
  }
  return FVersion;
}

void TwnMain::LangClientLanguageChanged() {
  // The title must hold the pattern with its placeholder when this runs, because the next line
  // overwrites it with the finished caption.
  FCaptionPattern = windowTitle();
  setWindowTitle(MainCaption(FCaptionPattern, GetVersionStr()));
  ForEachPage([](TMainPage& page) { page.LanguageChanged(); });
}

// ---- Project events ----

void TwnMain::ShowProgress(TProgressKind kind, int value) {
  switch (kind) {
    case pkBegin:
      // Override cursors form a stack: each begin adds one and the matching end takes one off, so
      // the two have to come in pairs.
      QApplication::setOverrideCursor(Qt::WaitCursor);
      pbMain->setValue(0);
      pbMain->setVisible(true);
      FProgressPainted = 0;
      // Painted at once, because the event loop does not run while the device works.
      repaint();
      break;
    case pkDetail: {
      // A device reports every item: the bar is painted once per tenth, painting only, no event
      // processing (a device is running).
      const int percent = std::clamp(value, 0, 100);
      // Compares the tenths: after 34 was painted, 37 is skipped (3 == 3) and 40 is painted (4 !=
      // 3). Values from 1 to 9 after the start are skipped as well.
      if (percent / 10 == FProgressPainted / 10) break;
      FProgressPainted = percent;
      pbMain->setValue(percent);
      pbMain->repaint();
      break;
    }
    case pkEnd:
      pbMain->setVisible(false);
      // An end with no override cursor set only hides the bar.
      if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
      break;
  }
}

void TwnMain::ShowProjectErrors(TItemErrors& errors) {
  // The hook shows the errors if one is set; otherwise they appear as plain lines in a message
  // box.
  if (MainCommands().ShowProjectErrors) {
    MainCommands().ShowProjectErrors(*this, errors);
  } else {
    MainDialogs().Inform(this, ErrorLines(errors).join(u"\r\n"_s));
  }
}

void TwnMain::ShowWriteCheckError(TItemErrors& errors) {
  const QString message = ULangMain::sERROR_WRITE_TEST_1sd_({FormatArg(QDir::toNativeSeparators(FProj->FileName()))});
  if (MainCommands().ShowWriteErrorDlg) {
    MainCommands().ShowWriteErrorDlg(*this, message, errors);
  } else {
    MainDialogs().Inform(this, message + u"\n\n"_s + errors.Errors());
  }
  // A failed write test disables the save commands and shows the label for incompatible files, so
  // the controls are brought up to date after the message.
  if (FProj->WriteTestFailed()) UpdateControls();
}

// Called by the project to show an item. False means the edits could not be posted, and then no
// page moves.
bool TwnMain::ProjectNavigate(TBQItem* item) {
  if (!PostAllEdits()) return false;
  // The cover sheet shows no item: the missing-data list goes there and back to the items.
  if (item != nullptr && pcMain->currentWidget() == tbsBidderData) ActivatePage(tbsGrid);
  // Told even for a null item and even if the change to the grid was refused, so a page's Navigate
  // must accept null.
  ForEachPage([item](TMainPage& page) { page.Navigate(item); });
  return true;
}
