/*
 * Lists what a bid still lacks in a two-column table and leads from a selected row to the place
 * where it is entered. HandleShow reuses the project's registered window or makes one, fills it
 * through SetProject, and keeps it only if there are rows. The model puts up to three sources one
 * after the other, and DiscountIndex translates a table row into an index of the right one. The
 * first show selects the first row, so RowSelected already runs then; HandleClose deletes the
 * window before the borrowed items go.
 */
#include "app/widgets/UItemDataMissing.h"

#include <algorithm>

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPointer>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/ULangMain.h"
#include "app/widgets/ElidedHeader.h"
#include "app/widgets/UMain.h"
#include "gaeb/RUZU.Proj.BQ.Dev.Errors.h"
#include "model/BidValueRules.h"
#include "model/RUZU.DB.Project.BQ.h"

using namespace Qt::StringLiterals;

namespace {

// Every open missing-data window; a window removes itself when it is destroyed.
std::vector<QPointer<TwnItemDataMissing>>& OpenWindows() {
  static std::vector<QPointer<TwnItemDataMissing>> windows;
  return windows;
}

constexpr int kNumberWidth = 125;  // "Nr."; "benötigte Daten" takes the rest of the list

}  // namespace

// The order of the checks fixes the order of the text, whatever order the set was built in; an
// empty set gives an empty string.
QString NeededItemDataText(TNeededItemDatas needed) {
  QStringList parts;
  if (needed.Contains(nidEP)) parts << ULangMain::sCAP_NeededUP();
  if (needed.Contains(nidZuschlag)) parts << ULangMain::sCAP_NeededMarkup();
  if (needed.Contains(nidQuantity)) parts << ULangMain::sCAP_NeededQuantity();
  if (needed.Contains(nidTextVar)) parts << ULangMain::sCAP_NeededTextVar();
  return parts.join(u',');
}

// ---- The model ----

TItemDataMissingModel::TItemDataMissingModel(QObject* parent) : QAbstractTableModel(parent) {}

// All three parts change between begin and end of the reset, so a view never sees a row count that
// mixes old and new data. The reset also makes attached views drop their current row.
void TItemDataMissingModel::SetRows(std::vector<TNeededItemDataRec> rows, QStringList cover_sheet,
                                    std::vector<TDiscountFaultRec> discounts) {
  beginResetModel();
  rows_ = std::move(rows);
  cover_sheet_ = std::move(cover_sheet);
  discounts_ = std::move(discounts);
  endResetModel();
}

// Expects a row that is not the cover sheet's, and changes `row` even when it finds a discount.
// With a cover sheet row, 2 discounts and 3 items, row 2 gives discount 1; row 4 becomes 3, is no
// discount, and leaves 3 - 2 = 1 as the index in rows_.
int TItemDataMissingModel::DiscountIndex(int& row) const {
  if (!cover_sheet_.isEmpty()) --row;
  if (row >= 0 && row < int(discounts_.size())) return row;
  row -= int(discounts_.size());
  return -1;
}

// Callers may pass any number: -1, the row of an invalid index, stays negative through
// DiscountIndex and ends in nullptr. A discount's own item may be null too.
TBQItem* TItemDataMissingModel::ItemAt(int row) const {
  if (IsCoverSheetRow(row)) return nullptr;
  if (const int discount = DiscountIndex(row); discount >= 0) return discounts_[size_t(discount)].Item;
  return row >= 0 && row < int(rows_.size()) ? rows_[size_t(row)].Item : nullptr;
}

// The table is flat, so a valid parent, which is a cell, has no rows beneath it.
int TItemDataMissingModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size() + discounts_.size()) + (cover_sheet_.isEmpty() ? 0 : 1);
}

int TItemDataMissingModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant TItemDataMissingModel::data(const QModelIndex& index, int role) const {
  // The bound on the row is what allows rows_ to be indexed below without another check.
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) return {};
  if (IsCoverSheetRow(index.row()))
    return index.column() == 0 ? ULangMain::sCAP_NeededCoverSheet() : cover_sheet_.join(u',');
  // A copy, because DiscountIndex shifts it to the index in rows_.
  int row = index.row();
  if (const int discount = DiscountIndex(row); discount >= 0) {
    const TDiscountFaultRec& rec = discounts_[size_t(discount)];
    if (index.column() == 0) return rec.Item != nullptr ? TItemErrors::ItemPrefix(*rec.Item) : QString();
    switch (rec.Fault) {
      case TDiscountVerdict::kTaken:
      case TDiscountVerdict::kPercentAbove100:
        return ULangMain::sCAP_NeededDiscountOutOfRange_1s({FormatArg(rec.Value)});
      case TDiscountVerdict::kTotalBelowZero:
        return ULangMain::sCAP_NeededDiscountTotalNegative_2ss({FormatArg(rec.Value), FormatArg(rec.Total)});
      case TDiscountVerdict::kBeyondRange:
        return ULangMain::sCAP_NeededDiscountBeyondRange_2ss({FormatArg(rec.Value), FormatArg(LargestAmountShown())});
    }
    return {};
  }
  const TNeededItemDataRec& rec = rows_[size_t(row)];
  if (index.column() == 0) return rec.Item != nullptr ? rec.Item->FNo().AsString() : QString();
  return NeededItemDataText(rec.NeededDatas);
}

QVariant TItemDataMissingModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 1) return {};
  return headers_[section];
}

void TItemDataMissingModel::SetHeaders(const QString& number, const QString& needed) {
  headers_[0] = number;
  headers_[1] = needed;
  // Views repaint their titles only on this signal; it covers both sections.
  emit headerDataChanged(Qt::Horizontal, 0, 1);
}

// ---- The window ----

TwnItemDataMissing::TwnItemDataMissing(QWidget* parent)
    : TFormEx(parent),
      lvItems(new QTreeView(this)),
      PopupMenu(new QMenu(this)),
      mniClose(new QAction(u"&Schließen"_s, this)),
      mniGoBack(new QAction(u"&Zurück"_s, this)),
      FModel(new TItemDataMissingModel(this)) {
  setObjectName(u"wnItemDataMissing"_s);
  setWindowTitle(u"Fehlende Daten"_s);
  // Closing therefore frees the window, and the destructor takes it out of the list of open
  // windows.
  setAttribute(Qt::WA_DeleteOnClose);
  FModel->SetHeaders(u"Nr."_s, u"benötigte Daten"_s);
  lvItems->setObjectName(u"lvItems"_s);
  lvItems->setModel(FModel);
  lvItems->setRootIsDecorated(false);
  lvItems->setUniformRowHeights(true);
  lvItems->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvItems->setSelectionMode(QAbstractItemView::SingleSelection);
  lvItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // A title is drawn whole or cut with "…", and the needed data reach to the list's edge however wide
  // the window is: no title is cut there without a mark.
  lvItems->setHeader(new TElidedHeader(lvItems));
  lvItems->header()->setMinimumSectionSize(lvItems->fontMetrics().horizontalAdvance(u"W…"_s));
  lvItems->setColumnWidth(0, kNumberWidth);
  // The stretched column never gets narrower than it was before it stretched.
  lvItems->setColumnWidth(1, lvItems->header()->minimumSectionSize());
  lvItems->header()->setStretchLastSection(true);
  lvItems->setContextMenuPolicy(Qt::CustomContextMenu);

  mniClose->setObjectName(u"mniClose"_s);
  mniClose->setShortcut(QKeySequence(Qt::Key_Escape));
  // The key right of "L" on a German keyboard: "Ü" there.
  mniGoBack->setObjectName(u"mniGoBack"_s);
  mniGoBack->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Udiaeresis));
  PopupMenu->setObjectName(u"PopupMenu"_s);
  PopupMenu->addAction(mniClose);
  PopupMenu->addAction(mniGoBack);
  // The actions are added to the window as well as to the menu, since their shortcuts must work
  // while the popup menu is not open.
  addAction(mniClose);
  addAction(mniGoBack);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(lvItems);
  resize(530, 828);

  connect(mniClose, &QAction::triggered, this, [this] { close(); });
  connect(mniGoBack, &QAction::triggered, this, [this] {
    RunGuarded([this] {
      if (FProject != nullptr) FProject->Activate();
    });
  });
  connect(lvItems, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu->popup(lvItems->viewport()->mapToGlobal(at)); });
  // Must follow setModel, which gives the view a new selection model; a connection made earlier
  // would belong to the old one.
  connect(lvItems->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { RunGuarded([this, current] { RowSelected(current.row()); }); });
  Loaded();
}

TwnItemDataMissing::~TwnItemDataMissing() {
  auto& windows = OpenWindows();
  // Entries that have already become null are dropped in the same pass.
  windows.erase(std::remove_if(windows.begin(), windows.end(),
                               [this](const QPointer<TwnItemDataMissing>& w) { return w.isNull() || w == this; }),
                windows.end());
}

// Compares addresses only, so the project itself is not read.
TwnItemDataMissing* TwnItemDataMissing::Find(const TDProject& project) {
  for (const QPointer<TwnItemDataMissing>& window : OpenWindows()) {
    if (!window.isNull() && window->FProject == &project) return window;
  }
  return nullptr;
}

void TwnItemDataMissing::HandleShow(TDProject& project, std::optional<QRect> pos,
                                    std::function<void()> show_cover_sheet) {
  // An open window keeps its rows, its position and its first callback; the new arguments are not
  // used.
  if (TwnItemDataMissing* open = Find(project)) {
    open->show();
    open->raise();
    open->activateWindow();
    return;
  }
  auto* window = new TwnItemDataMissing;
  // Set before the window is shown, because the first show selects row 0 and may call it at once.
  window->FShowCoverSheet = std::move(show_cover_sheet);
  window->SetProject(&project);
  if (window->RowCount() == 0) {
    // Not yet registered at this point, so Find never returns a window that had nothing to show.
    delete window;
    MainDialogs().Inform(nullptr, ULangMain::sMSG_AllNecessaryDataFilled());
    return;
  }
  OpenWindows().emplace_back(window);
  if (pos) {
    QRect rect = *pos;
    // The list as wide as the window makes it, before it shows.
    window->layout()->activate();
    // With a list 530 wide the limit is 265: a rectangle 200 wide is widened to the window's
    // width, one of 300 stays as it is.
    if (rect.width() < window->lvItems->width() / 2) rect.setWidth(window->width());
    window->setGeometry(rect);
  }
  // The window the user asked for takes the focus, so that its keys (Escape: "Schließen") reach it.
  window->show();
  window->raise();
  window->activateWindow();
}

// Collects the windows first, since each destructor erases from the list that the loop walks. They
// are deleted directly because close() would only schedule the deletion, and the rows would then
// still point to items of a project that is closing.
void TwnItemDataMissing::HandleClose(TDProject& project) {
  std::vector<TwnItemDataMissing*> closing;
  for (const QPointer<TwnItemDataMissing>& window : OpenWindows()) {
    if (!window.isNull() && window->FProject == &project) closing.push_back(window);
  }
  for (TwnItemDataMissing* window : closing) delete window;
}

// Takes a snapshot: data entered later change the rows only when this is called again. Without an
// active project the defaults of SetRows clear all three parts.
void TwnItemDataMissing::SetProject(TDProject* project) {
  FProject = project;
  if (project == nullptr || !project->IsActive()) {
    FModel->SetRows({});
    return;
  }
  // What the save asks for before it writes comes first.
  FModel->SetRows(project->GetIsItemDataNeeded({nidEP, nidQuantity, nidZuschlag, nidTextVar}),
                  NeededDataNames(project->IsDataNeeded()), project->GetImpossibleDiscounts());
}

void TwnItemDataMissing::showEvent(QShowEvent* event) {
  TFormEx::showEvent(event);
  // A window shown again keeps the row the user had selected. Otherwise setting the current row
  // below triggers RowSelected, so the main window goes to the first gap right away.
  if (FModel->rowCount() == 0 || lvItems->currentIndex().isValid()) return;
  const QModelIndex first = FModel->index(0, 0);
  lvItems->setCurrentIndex(first);
  lvItems->scrollTo(first);
  lvItems->setFocus();
}

// The cover sheet's row has no item and is handled first. A row without an item, or -1 after the
// selection is lost, does nothing.
void TwnItemDataMissing::RowSelected(int row) {
  if (FModel->IsCoverSheetRow(row)) {
    if (FShowCoverSheet) FShowCoverSheet();
    return;
  }
  TBQItem* item = FModel->ItemAt(row);
  if (item != nullptr && FProject != nullptr) FProject->Navigate(item);
}
