#include "app/widgets/UMain.Recent.h"

#include <algorithm>
#include <exception>
#include <numeric>

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <QUrl>

#include "app/widgets/UMain.GridView.h"
#include "foundation/Utils.HierPars.h"
#include "foundation/Utils.OsFct.h"
#include "foundation/widgets/FormsEx.h"
#include "gaeb/Utils.HierPars.GAEB2000.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kMaxCaption = 255;
constexpr int kMinExtent = 5;  // tree width and grid columns never come back narrower
// A tree narrower than this shows no caption of a node; a stored width below gives way to the default.
constexpr int kReadableTreeWidth = 120;
// Widths of the discount columns when they are shown without a stored width.
constexpr int kDiscountColumnWidths[2] = {60, 105};

// Component names of the settings folders.
const QString kTree = u"Tree"_s;
const QString kText = u"reText"_s;
const QString kNotice = u"paNotiz"_s;
const QString kTableText = u"paTableTextHeight"_s;
const QString kGrid = u"dgItems"_s;
const QString kPages = u"pcMain"_s;

// The extent of a pane along its splitter (its height outside a splitter). Its geometry tells: a
// splitter that was never shown answers 0 for every pane.
int PaneExtent(const QWidget& pane) {
  auto* splitter = qobject_cast<QSplitter*>(pane.parentWidget());
  return splitter != nullptr && splitter->orientation() == Qt::Horizontal ? pane.width() : pane.height();
}

// Gives a pane its extent. Before its window is shown only its own size is set, since the splitter
// has no extent of its own yet; once shown, the splitter places it and the other panes share the
// rest in their proportions.
void SetPaneExtent(QWidget& pane, int extent) {
  auto* splitter = qobject_cast<QSplitter*>(pane.parentWidget());
  if (splitter == nullptr || splitter->orientation() == Qt::Vertical) {
    pane.resize(pane.width(), extent);
  } else {
    pane.resize(extent, pane.height());
  }
  if (splitter == nullptr || !splitter->isVisible()) return;
  const int index = splitter->indexOf(&pane);
  QList<int> sizes = splitter->sizes();
  if (index < 0 || index >= sizes.size()) return;
  int total = std::accumulate(sizes.begin(), sizes.end(), 0);
  if (total <= 0) total = splitter->orientation() == Qt::Horizontal ? splitter->width() : splitter->height();
  const int others = total - sizes[index];
  const int rest = std::max(total - extent, 1);
  for (qsizetype i = 0; i < sizes.size(); ++i) {
    if (i == index) continue;
    sizes[i] = others > 0 ? int(qint64(sizes[i]) * rest / others) : rest / int(sizes.size() - 1);
  }
  sizes[index] = extent;
  splitter->setSizes(sizes);
}

QStringList Folder(const QString& form, const QString& component) { return {form, component}; }

}  // namespace

// ---- Recent-file menus ----

QString HistoryCaption(const QString& text) { return text.size() > kMaxCaption ? text.left(kMaxCaption) : text; }

std::vector<HistoryMenuItem> HistoryMenuItems(const QStringList& entries, bool skip_first) {
  std::vector<HistoryMenuItem> items;
  for (qsizetype i = skip_first ? 1 : 0; i < entries.size(); ++i) {
    const QString& entry = entries[i];
    const qsizetype bar = entry.indexOf(u'|');
    const QString file = bar < 0 ? entry : entry.left(bar);
    const QString bid = bar < 0 ? QString() : entry.mid(bar + 1);
    const QString caption = HistoryCaption(file);
    auto item =
        std::find_if(items.begin(), items.end(), [&](const HistoryMenuItem& m) { return m.caption == caption; });
    if (item == items.end()) {
      items.push_back({caption, -1, {}});
      item = items.end() - 1;
    }
    if (!bid.isEmpty()) {
      item->subs.push_back({HistoryCaption(bid), int(i)});
    } else if (item->tag < 0) {
      item->tag = int(i);
    }
  }
  // An item with bids opens them; the file entry of the same name is not clickable then.
  for (HistoryMenuItem& item : items) {
    if (!item.subs.empty()) item.tag = -1;
  }
  return items;
}

// ---- Dropped files ----

QStringList DroppedFiles(const QMimeData& data) {
  QStringList files;
  for (const QUrl& url : data.urls()) {
    if (!url.isLocalFile()) continue;
    // A folder or a pipe is taken too: the window then says what it is.
    const QFileInfo info(url.toLocalFile());
    if (info.exists()) files.append(info.absoluteFilePath());
  }
  return files;
}

// ---- Layout ----

MainLayout ReadMainLayout(const QString& form, const MainLayout& design, int dpi) {
  MainLayout layout;
  layout.tree_width = ReadSettingScaled(Folder(form, kTree), u"W"_s, design.tree_width, dpi);
  if (layout.tree_width < kReadableTreeWidth) layout.tree_width = design.tree_width;
  layout.text_width = ReadSettingScaled(Folder(form, kText), u"TW"_s, design.text_width, dpi);
  layout.text_vorb_width = ReadSettingScaled(Folder(form, kText), u"TVW"_s, design.text_vorb_width, dpi);
  layout.notice_height = ReadSettingScaled(Folder(form, kNotice), u"H"_s, design.notice_height.value_or(0), dpi);
  layout.table_text_height =
      ReadSettingScaled(Folder(form, kTableText), u"H"_s, design.table_text_height.value_or(0), dpi);
  std::array<int, 10> columns{};
  for (size_t i = 0; i < columns.size(); ++i) {
    const int min = kDesignColumnWidths[i] < 0 ? -1 : kMinExtent;
    columns[i] = std::max(ReadSettingScaled(Folder(form, kGrid), QString::number(i), kDesignColumnWidths[i], dpi), min);
    layout.column_by_user[i] = kDesignColumnWidths[i] >= 0 &&
                               !ReadSetting(Folder(form, kGrid), QString::number(i), QString()).trimmed().isEmpty();
  }
  layout.column_widths = columns;
  bool ok = false;
  const int page = ReadSetting(Folder(form, kPages), u"Page"_s, QString()).trimmed().toInt(&ok);
  layout.page = ok ? page : design.page;
  return layout;
}

void WriteMainLayout(const QString& form, const MainLayout& layout, bool discount_cols_by_user) {
  WriteSetting(Folder(form, kTree), u"W"_s, QString::number(layout.tree_width));
  WriteSetting(Folder(form, kText), u"TW"_s, QString::number(layout.text_width));
  WriteSetting(Folder(form, kText), u"TVW"_s, QString::number(layout.text_vorb_width));
  if (layout.notice_height) WriteSetting(Folder(form, kNotice), u"H"_s, QString::number(*layout.notice_height));
  if (layout.table_text_height)
    WriteSetting(Folder(form, kTableText), u"H"_s, QString::number(*layout.table_text_height));
  if (layout.column_widths) {
    for (size_t i = 0; i < layout.column_widths->size(); ++i) {
      const bool discount = kDesignColumnWidths[i] < 0;
      const int width = discount && !discount_cols_by_user ? -1 : (*layout.column_widths)[i];
      if (!discount && !layout.column_by_user[i]) continue;
      WriteSetting(Folder(form, kGrid), QString::number(i), QString::number(width));
    }
  }
  WriteSetting(Folder(form, kPages), u"Page"_s, QString::number(layout.page));
}

// ---- The page ----

void RegisterRecentFiles() {
  RegisterMainPage(MainPageKind::kRecentAndLayout,
                   [](TwnMain& main) { return std::make_unique<RecentFilesPage>(main); });
}

RecentFilesPage::RecentFilesPage(TwnMain& main) : FMain(main) {
  // Nothing stored yet: the program runs for the first time on this machine.
  FFirstStart = SettingsRoot().IsEmpty();
  FMain.installEventFilter(this);
  FMain.spTree->installEventFilter(this);
  // A splitter the user moved keeps its place when the window changes size.
  connect(FMain.spTree, &QSplitter::splitterMoved, this, [this] { FTreeFollowsWindow = false; });
  UpdateHistoryMenuD8x();
  UpdateHistoryMenusD84();
}

RecentFilesPage::~RecentFilesPage() = default;

void RecentFilesPage::PlaceTreeByWindow() {
  const int width = std::max(FMain.width() / 4, kReadableTreeWidth);
  // The grid page gives the tree this width back whenever it had to narrow it.
  if (TTreeGridPage* grid_page = GridPage()) grid_page->SetChosenTreeWidth(width);
  SetPaneExtent(*FMain.Tree, width);
}

TTreeGridPage* RecentFilesPage::GridPage() const {
  return dynamic_cast<TTreeGridPage*>(FMain.Page(MainPageKind::kTreeAndGrid));
}

int RecentFilesPage::ScreenDPI() const {
  const QScreen* screen = FMain.screen() ? FMain.screen() : QGuiApplication::primaryScreen();
  return screen ? int(screen->logicalDotsPerInch()) : 96;
}

void RecentFilesPage::UpdateHistoryMenuD8x() { BuildHistoryMenu(Menu::kTenders); }

void RecentFilesPage::UpdateHistoryMenusD84() {
  BuildHistoryMenu(Menu::kBids);
  BuildHistoryMenu(Menu::kPairs);
}

void RecentFilesPage::HistoryChanged(bool bids) {
  if (bids) {
    UpdateHistoryMenusD84();
  } else {
    UpdateHistoryMenuD8x();
  }
}

// The entry of the open file leads its list; the menus hide it while it is open.
void RecentFilesPage::ProjectAfterOpen() {
  UpdateHistoryMenuD8x();
  UpdateHistoryMenusD84();
}
void RecentFilesPage::ProjectAfterClose() { ProjectAfterOpen(); }
void RecentFilesPage::ProjectAfterOpen84() { UpdateHistoryMenusD84(); }

void RecentFilesPage::BuildHistoryMenu(Menu which) {
  QMenu* menu = which == Menu::kBids ? FMain.mniGAEBDA84open : FMain.mniGAEBopen;
  QAction* separator = which == Menu::kTenders ? FMain.mniD8xOpenSep
                       : which == Menu::kPairs ? FMain.mniD8x4OpenSep
                                               : FMain.mniD84OpenSep;
  QAction* end = which == Menu::kTenders ? FMain.mniD8x4OpenSep : nullptr;
  QStringList& files = which == Menu::kTenders ? FFilesD8x : which == Menu::kPairs ? FFilesD8x4 : FFilesD84;
  const THistoryKind kind = which == Menu::kTenders ? hkTender : which == Menu::kPairs ? hkPair : hkBid;

  // Removes the items between the separators. A click handler may be running in one of them, so
  // they go after the event.
  const QList<QAction*> actions = menu->actions();
  const qsizetype from = actions.indexOf(separator);
  if (from < 0) return;
  for (qsizetype i = from + 1; i < actions.size() && actions[i] != end; ++i) {
    QAction* action = actions[i];
    menu->removeAction(action);
    action->setShortcut(QKeySequence());
    if (QMenu* sub = action->menu()) sub->deleteLater();
    action->deleteLater();
  }
  files.clear();
  LoadHistory(files, kind);

  TDProject& proj = FMain.Proj();
  const bool open = proj.IsActive();
  const bool skip_first = which == Menu::kTenders ? open : open && proj.IsSave84NameAvailable();
  QAction* before = end;  // nullptr: append
  bool shortcut_given = false;
  for (const HistoryMenuItem& item : HistoryMenuItems(files, skip_first)) {
    if (item.subs.empty()) {
      auto* action = new QAction(item.caption, menu);
      if (item.tag >= 0) {
        const int tag = item.tag;
        action->setData(tag);
        connect(action, &QAction::triggered, this, [this, which, tag] { HistoryClick(which, tag); });
      } else {
        action->setEnabled(false);
      }
      menu->insertAction(before, action);
      continue;
    }
    auto* sub = new QMenu(item.caption, menu);
    for (const HistoryMenuSub& bid : item.subs) {
      QAction* action = sub->addAction(bid.caption);
      const int tag = bid.tag;
      action->setData(tag);
      if (!shortcut_given) {
        action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
        shortcut_given = true;
      }
      connect(action, &QAction::triggered, this, [this, which, tag] { HistoryClick(which, tag); });
    }
    menu->insertMenu(before, sub);
  }
}

void RecentFilesPage::HistoryClick(Menu which, int tag) {
  RunGuardedCommand(&FMain, [this, which, tag] {
    if (!FMain.ConfirmOpenOther()) return;
    switch (which) {
      case Menu::kTenders:
        if (tag < FFilesD8x.size()) FMain.OpenGAEBFile(FFilesD8x[tag]);
        break;
      case Menu::kBids:
        if (tag < FFilesD84.size()) FMain.OpenDA84File(FFilesD84[tag]);
        break;
      case Menu::kPairs:
        if (tag < FFilesD8x4.size()) {
          FToLoad = FFilesD8x4[tag];
          QMetaObject::invokeMethod(
              this, [this] { OpenPendingPair(); }, Qt::QueuedConnection);
        }
        break;
    }
  });
}

void RecentFilesPage::OpenPendingPair() {
  const QString pair = std::exchange(FToLoad, QString());
  if (pair.isEmpty()) return;
  RunGuardedCommand(&FMain, [this, pair] {
    const qsizetype bar = pair.indexOf(u'|');
    FMain.OpenGAEBFile(bar < 0 ? pair : pair.left(bar));
    const QString bid = bar < 0 ? QString() : pair.mid(bar + 1);
    if (!bid.isEmpty()) FMain.OpenDA84File(bid);
  });
}

// ---- Dropped files ----

bool RecentFilesPage::eventFilter(QObject* watched, QEvent* event) {
  if (FTreeFollowsWindow && ((watched == &FMain && event->type() == QEvent::Show) ||
                             (watched == FMain.spTree && event->type() == QEvent::Resize))) {
    PlaceTreeByWindow();
  }
  if (watched == &FMain && event->type() == QEvent::Show && !FPendingExtents.empty()) {
    // The window has its size now: the splitters can place the stored extents.
    for (const auto& [pane, extent] : std::exchange(FPendingExtents, {})) {
      if (pane) SetPaneExtent(*pane, extent);
    }
  }
  // Extents stored in a larger window, or a window made smaller, must still show the amounts and
  // enough rows: the grid makes room once the layout has settled.
  if (watched == &FMain && (event->type() == QEvent::Show || event->type() == QEvent::Resize)) {
    if (TTreeGridPage* grid_page = GridPage()) grid_page->ScheduleFitToWindow();
  }
  if (watched == &FMain) {
    if (event->type() == QEvent::DragEnter) {
      auto* drag = static_cast<QDragEnterEvent*>(event);
      if (drag->mimeData() != nullptr && !DroppedFiles(*drag->mimeData()).isEmpty()) {
        drag->acceptProposedAction();
      } else {
        drag->ignore();
      }
      return true;
    }
    if (event->type() == QEvent::Drop) {
      auto* drop = static_cast<QDropEvent*>(event);
      const QStringList files = drop->mimeData() != nullptr ? DroppedFiles(*drop->mimeData()) : QStringList();
      drop->acceptProposedAction();
      // The files open after the drop has ended, so the program that dragged them is not kept waiting.
      QMetaObject::invokeMethod(
          this, [this, files] { HandleDroppedFiles(files); }, Qt::QueuedConnection);
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

void RecentFilesPage::HandleDroppedFiles(const QStringList& dropped) {
  RunGuardedCommand(&FMain, [this, dropped] {
    if (dropped.isEmpty() || !FMain.ConfirmOpenOther()) return;
    TDProject& proj = FMain.Proj();
    std::vector<OfferedFile> files;
    for (const QString& file : dropped) files.push_back(proj.ExamineFile(file));
    const QString tender = TakeTender(files);
    if (!tender.isEmpty()) FMain.OpenGAEBFile(tender);
    const bool tender_open = proj.IsActive();
    const QString bid = TakeBid(files, tender_open);
    // Every file dropped that is not taken is named with the reason, also when the bid is refused.
    QStringList lines;
    if (!bid.isEmpty() && !tender_open) lines << BidWithoutTenderText(bid);
    const QString not_taken = FilesNotTakenText(files, tender, tender_open ? bid : QString());
    if (!not_taken.isEmpty()) lines << not_taken;
    std::exception_ptr refused;
    try {
      if (!bid.isEmpty() && tender_open) FMain.OpenDA84File(bid);
    } catch (...) {
      refused = std::current_exception();
    }
    if (!lines.isEmpty()) MainDialogs().Inform(&FMain, lines.join(u"\r\n"_s));
    if (refused) std::rethrow_exception(refused);
  });
}

// ---- Layout ----

void RecentFilesPage::LoadLayout() {
  TDProject& proj = FMain.Proj();
  const QString form = FMain.objectName();
  auto* notice = FMain.findChild<QWidget*>(kNotice);
  auto* table_text = FMain.findChild<QWidget*>(kTableText);
  auto* grid = FMain.findChild<QTableView*>(kGrid);

  MainLayout design;
  // The design width (a language file may set it) when it is readable; otherwise none, and the tree
  // takes a quarter of the window once the window has its size.
  design.tree_width = PaneExtent(*FMain.Tree) >= kReadableTreeWidth ? PaneExtent(*FMain.Tree) : 0;
  design.text_width = proj.TextWidth();
  design.text_vorb_width = proj.TextVorbWidth();
  if (notice != nullptr) design.notice_height = PaneExtent(*notice);
  if (table_text != nullptr) design.table_text_height = PaneExtent(*table_text);
  design.page = FMain.pcMain->currentIndex();
  const int dpi = ScreenDPI();
  const MainLayout layout = ReadMainLayout(form, design, dpi);

  // The tree keeps its width when the window grows; the pages take the rest.
  FMain.Tree->setMinimumWidth(kMinExtent);
  FMain.spTree->setCollapsible(FMain.spTree->indexOf(FMain.Tree), false);
  FMain.spTree->setStretchFactor(FMain.spTree->indexOf(FMain.Tree), 0);
  FMain.spTree->setStretchFactor(FMain.spTree->indexOf(FMain.pcMain), 1);
  FTreeFollowsWindow = layout.tree_width <= 0;
  if (FTreeFollowsWindow) {
    PlaceTreeByWindow();
    FPendingExtents.clear();
  } else {
    if (TTreeGridPage* grid_page = GridPage()) grid_page->SetChosenTreeWidth(layout.tree_width);
    SetPaneExtent(*FMain.Tree, layout.tree_width);
    FPendingExtents = {{FMain.Tree, layout.tree_width}};
  }
  proj.SetTextWidth(layout.text_width, dpi);
  proj.SetTextVorbWidth(layout.text_vorb_width, dpi);
  if (notice != nullptr) {
    SetPaneExtent(*notice, *layout.notice_height);
    FPendingExtents.push_back({notice, *layout.notice_height});
  }
  if (table_text != nullptr) {
    // Nothing stored: the height the window first shows becomes the chosen one.
    const bool stored = !ReadSetting(Folder(form, kTableText), u"H"_s, QString()).trimmed().isEmpty();
    if (TTreeGridPage* grid_page = GridPage()) grid_page->SetChosenTextHeight(stored ? *layout.table_text_height : 0);
    SetPaneExtent(*table_text, *layout.table_text_height);
    FPendingExtents.push_back({table_text, *layout.table_text_height});
  }
  const std::array<int, 10>& columns = *layout.column_widths;
  const bool discount_cols = columns[8] >= 0 || columns[9] >= 0;
  // Stored discount columns count as switched on by the user.
  if (TTreeGridPage* grid_page = GridPage()) {
    grid_page->SetDiscountColsByUser(discount_cols);
  } else {
    FDiscountColsStored = discount_cols;
  }
  if (grid != nullptr) {
    // The header would widen a narrow stored column to its style's minimum.
    grid->horizontalHeader()->setMinimumSectionSize(
        std::min(grid->horizontalHeader()->minimumSectionSize(), kMinExtent));
    // Only widths of the user's: the others fit the tender.
    TTreeGridPage* grid_page = GridPage();
    for (int i = 0; i < 8; ++i) {
      if (!layout.column_by_user[size_t(i)]) continue;
      if (grid_page != nullptr)
        grid_page->SetUserColumnWidth(i, columns[size_t(i)]);
      else
        grid->setColumnWidth(i, columns[size_t(i)]);
    }
    // The grid page shows and hides them itself, with the button that says so.
    for (int i = 8; i < 10 && grid_page == nullptr; ++i) {
      grid->setColumnHidden(i, !discount_cols);
      const int width = columns[size_t(i)];
      if (discount_cols) grid->setColumnWidth(i, width >= 0 ? width : kDiscountColumnWidths[i - 8]);
    }
  }
  if (TTreeGridPage* grid_page = GridPage()) grid_page->FitColumns();
  FMain.pcMain->setCurrentWidget(layout.page == 0 ? FMain.tbsGrid : FMain.tbsPos);
  if (!FTreeFollowsWindow && layout.tree_width <= kMinExtent && FMain.pcMain->currentWidget() == FMain.tbsGrid &&
      grid != nullptr)
    grid->setFocus();
  if (Settings().ReadBool(u"Comp"_s, u"SetUserDefLocale"_s, true)) FixThreadLocale();
  if (FFirstStart) FMain.setWindowState(FMain.windowState() | Qt::WindowMaximized);
}

void RecentFilesPage::SaveLayout() {
  TDProject& proj = FMain.Proj();
  const QString form = FMain.objectName();
  // What the user chose is kept, not what a small window made of it for the moment.
  const TTreeGridPage* grid_page = GridPage();
  const auto chosen = [](int value, int shown) { return value > 0 ? value : shown; };
  MainLayout layout;
  layout.tree_width = PaneExtent(*FMain.Tree);
  if (grid_page != nullptr) layout.tree_width = chosen(grid_page->ChosenTreeWidth(), layout.tree_width);
  layout.text_width = proj.TextWidth();
  layout.text_vorb_width = proj.TextVorbWidth();
  if (auto* notice = FMain.findChild<QWidget*>(kNotice)) layout.notice_height = PaneExtent(*notice);
  if (auto* table_text = FMain.findChild<QWidget*>(kTableText)) {
    layout.table_text_height = PaneExtent(*table_text);
    if (grid_page != nullptr)
      layout.table_text_height = chosen(grid_page->ChosenTextHeight(), *layout.table_text_height);
  }
  if (auto* grid = FMain.findChild<QTableView*>(kGrid)) {
    std::array<int, 10> columns{};
    for (int i = 0; i < 10; ++i) {
      columns[size_t(i)] = grid->isColumnHidden(i) ? -1 : grid->columnWidth(i);
      if (grid_page != nullptr) columns[size_t(i)] = chosen(grid_page->UserColumnWidth(i), columns[size_t(i)]);
    }
    // The discount columns fit their values at each start: what is stored only says they are shown,
    // never a width they were given for the moment.
    for (int i = 8; i < 10; ++i) {
      if (grid_page != nullptr && columns[size_t(i)] >= 0) columns[size_t(i)] = kDiscountColumnWidths[i - 8];
    }
    layout.column_widths = columns;
    if (grid_page != nullptr) {
      for (size_t i = 0; i < 8; ++i) layout.column_by_user[i] = grid_page->UserSizedColumns().test(i);
    }
  }
  layout.page = FMain.pcMain->currentIndex();
  WriteMainLayout(form, layout, grid_page != nullptr ? grid_page->DiscountColsVisible() : FDiscountColsStored);
}
