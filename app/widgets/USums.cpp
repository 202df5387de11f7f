/*
 * Turns the rows TSumDevice::Collect delivers into a four-column list and carries the window's
 * layout from one showing to the next. The constructor builds the designed layout, lets the
 * language client replace the texts, then puts stored placement and widths over it. ShowSums needs
 * SetProject first, because it takes both rows and title from the controller. showEvent fits the
 * window to its screen, and on closing StoreLayout writes the widths to the settings path the
 * constructor reads.
 */
#include "app/widgets/USums.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/UGlobals.h"
#include "app/UProject.h"
#include "app/USumDevice.h"
#include "app/widgets/LangClient.h"
#include "app/widgets/UGlobals.Forms.h"
#include "foundation/Utils.HierPars.h"
#include "foundation/Utils.StrFct.h"
#include "gaeb/RUZU.Proj.BQ.Dev.Head.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kMinColumnWidth = 5;
const int kDesignWidths[] = {150, 125, 375, 175};

QStringList ColsPath(const QWidget& list) { return CompSettingsNames(list) << u"Cols"_s; }

}  // namespace

// With current widths 150, 125, 375, 175, a stored 200, x, 3, 175 gives 200, 125, 5, 175; a stored
// list of three entries returns the current widths untouched.
std::vector<int> ColumnWidthsFromSetting(const QStringList& stored, const std::vector<int>& current) {
  if (stored.size() != qsizetype(current.size())) return current;
  std::vector<int> widths = current;
  for (size_t i = 0; i < widths.size(); ++i) {
    bool ok = false;
    const int width = stored[qsizetype(i)].trimmed().toInt(&ok);
    if (ok) widths[i] = std::max(width, kMinColumnWidth);
  }
  return widths;
}

TwnSums::TwnSums(QWidget* parent)
    : TFormEx(parent), lvSums(new QTreeWidget(this)), btClose(new QDialogButtonBox(QDialogButtonBox::Close, this)) {
  setObjectName(u"wnSums"_s);
  setWindowTitle(u"Summen "_s);
  resize(846, 586);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(lvSums);
  layout->addWidget(btClose);
  btClose->setObjectName(u"btClose"_s);
  btClose->setContentsMargins(8, 4, 8, 8);
  btClose->button(QDialogButtonBox::Close)->setText(u"Schließen"_s);
  connect(btClose, &QDialogButtonBox::rejected, this, &QDialog::reject);
  lvSums->setObjectName(u"lvSums"_s);
  lvSums->setRootIsDecorated(false);
  lvSums->setUniformRowHeights(true);
  lvSums->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvSums->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvSums->setHeaderLabels({QString(), u"Nr"_s, u"Bez"_s, u"Summe"_s});
  lvSums->headerItem()->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
  lvSums->header()->setStretchLastSection(false);
  lvSums->header()->setMinimumSectionSize(kMinColumnWidth);
  for (int column = 0; column < 4; ++column) lvSums->setColumnWidth(column, kDesignWidths[column]);

  LangClient = new TLangClient(*this, u"TwnSums"_s);
  for (int column = 0; column < 4; ++column) {
    LangClient->RegisterPath(
        *lvSums, u"Columns.Items[%1].Caption"_s.arg(column),
        [this, column] { return lvSums->headerItem()->text(column); },
        [this, column](const QString& text) { lvSums->headerItem()->setText(column, text); });
  }
  LangClient->Loaded();
  // Taken after the language client has run and before ShowSums adds the project to the title, so
  // repeated fillings start from the bare caption.
  FCaption = windowTitle();
  Loaded();

  CenterToAct();
  // Centring comes first so that a stored placement can override it.
  RestoreFormPlacement(*this);
  TCustomEntry* cols = nullptr;
  if (TryGetSettingsEntry(ColsPath(*lvSums), cols) && cols != nullptr) {
    std::vector<int> current;
    for (int column = 0; column < lvSums->columnCount(); ++column) current.push_back(lvSums->columnWidth(column));
    const std::vector<int> widths = ColumnWidthsFromSetting(cols->GetAsStruct(), current);
    for (int column = 0; column < int(widths.size()); ++column) lvSums->setColumnWidth(column, widths[size_t(column)]);
  }
}

void TwnSums::ShowDlg(TDProject& proj) {
  TwnSums form;
  form.SetProject(&proj);
  form.ShowSums();
  form.exec();
}

// Clearing first means that without a project the list ends up empty while the title stays as it
// was.
void TwnSums::ShowSums() {
  lvSums->clear();
  if (FProject == nullptr || FProject->Project() == nullptr) return;
  const std::vector<TSumRow> rows =
      TSumDevice::Collect(*FProject->Project(), FProject->ProjHeader(), FProject->BidderID());
  // The items have no parent until addTopLevelItems hands them to the list, which then owns them;
  // inserting them together spares an update per row.
  QList<QTreeWidgetItem*> items;
  items.reserve(qsizetype(rows.size()));
  for (const TSumRow& row : rows) {
    auto* item = new QTreeWidgetItem({row.Caption, row.No, row.Text, row.Amount});
    item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    item->setData(0, Qt::UserRole, row.Bold);
    if (row.Bold) {
      QFont font = lvSums->font();
      font.setBold(true);
      for (int column = 0; column < 4; ++column) item->setFont(column, font);
    }
    items.append(item);
  }
  lvSums->addTopLevelItems(items);
  const TProjInfo& info = FProject->ProjHeader().ProjInfo();
  const QStringList parts = {FCaption.trimmed(), info.No(), info.Cap()};
  setWindowTitle(JoinArrayBlank(parts, int(parts.size()) - 1));
}

void TwnSums::showEvent(QShowEvent* event) {
  TFormEx::showEvent(event);
  if (const QScreen* screen = this->screen()) {
    // A placement from a larger screen would leave the last totals below the edge.
    const QRect room = screen->availableGeometry();
    QRect frame = frameGeometry();
    // size() leaves out the window frame, so the frame's extent is subtracted below: with 16
    // pixels of frame, a room 1920 wide allows a client width of 1904.
    const QSize margins = frame.size() - size();
    if (frame.height() > room.height() || frame.width() > room.width()) {
      resize(std::min(width(), room.width() - margins.width()), std::min(height(), room.height() - margins.height()));
      frame = frameGeometry();
    }
    if (!room.contains(frame)) {
      // right() is left + width - 1, hence the + 1: in a room from 0 to 1919 a frame 862 wide may
      // start at 1058 at most. The inner max keeps the upper bound from falling below the lower
      // one, which std::clamp requires, and puts an oversized frame at the left or top edge.
      move(std::clamp(frame.left(), room.left(), std::max(room.left(), room.right() - frame.width() + 1)),
           std::clamp(frame.top(), room.top(), std::max(room.top(), room.bottom() - frame.height() + 1)));
    }
  }
  // Once the list has laid out its rows for the size it was shown with.
  QTimer::singleShot(0, lvSums, [list = lvSums] {
    // The list is the timer's context object, so this call is dropped if the list is destroyed
    // first.
    if (const int rows = list->topLevelItemCount(); rows > 0)
      list->scrollToItem(list->topLevelItem(rows - 1), QAbstractItemView::PositionAtBottom);
  });
}

void TwnSums::done(int result) {
  StoreLayout();
  TFormEx::done(result);
}

void TwnSums::closeEvent(QCloseEvent* event) {
  StoreLayout();  // a window that was never shown is closed without done()
  TFormEx::closeEvent(event);
}

void TwnSums::StoreLayout() {
  StoreFormPlacement(*this);
  QStringList widths;
  for (int column = 0; column < lvSums->columnCount(); ++column) widths << QString::number(lvSums->columnWidth(column));
  const QStringList path = ColsPath(*lvSums);
  // Opens the folder named by the path without its last part and stores the widths as text under
  // that last part; when no folder comes back, the widths are not saved.
  if (TCustomEntry* folder = SettingsPath(path.mid(0, path.size() - 1), true)) {
    folder->ForceStruct(path.back())->SetAsStruct(widths);
  }
}
