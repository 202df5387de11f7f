#include "app/widgets/UMain.GridView.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSet>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOption>
#include <QTabWidget>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>

#include "app/ULangMain.h"
#include "app/UProject.h"
#include "app/widgets/AlEdit.h"
#include "app/widgets/ElidedHeader.h"
#include "app/widgets/SbtEx.h"
#include "app/widgets/UMain.Tree.h"
#include "app/widgets/Utils.Vcl.Fct.h"
#include "foundation/FormatSettings.h"
#include "foundation/Utils.StrFct.h"
#include "foundation/widgets/FormsEx.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kDiscountWidth = 60;  // column 8 when shown again
// The tree gives way down to what its numbers need beside their images, never below this width: the
// grid scrolls across instead.
constexpr int kLeastTreeWidth = 120;
constexpr int kLeastTextHeight = 60;      // the long text below the grid gives way down to this height
constexpr int kAfterDiscountWidth = 105;  // column 9
constexpr int kImageSize = 16;
constexpr int kMarkImage = 14;
constexpr size_t kMarksPerSlice = 500;  // completion marks computed per turn of the event loop

// A key that begins a number: a digit, a sign, or a separator of the program's number format.
bool IsNumberKey(const QKeyEvent& event) {
  if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const QString text = event.text();
  if (text.size() != 1) return false;
  const QChar c = text.at(0);
  const FormatSettings& settings = ProgramFormatSettings();
  return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == settings.DecimalSeparator ||
         c == settings.ThousandSeparator;
}

// The columns whose width follows their longest value.
constexpr int kAmountColumns[] = {igcQuantity, igcUP, igcTotal, igcDiscount, igcAfterDiscount};
// The order in which they give way where room is short.
constexpr int kAmountsLastFirst[] = {igcAfterDiscount, igcDiscount, igcTotal, igcUP, igcQuantity};

// Columns whose cells hold numbers: their texts are never elided.
bool IsNumberColumn(int column) { return column == igcNo || std::ranges::count(kAmountColumns, column) > 0; }

// The margin the style draws a cell's text with, on either side: the drawing of the "#" mark and the
// fitting of the amount columns take the same, so a column fitted to a value shows it.
int TextMargin(const QStyle& style, const QWidget* widget) {
  return style.pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
}

// The width a cell's style leaves for its text (the cell less the text margins the style draws with).
int TextRoom(const QStyleOptionViewItem& option) {
  const QWidget* widget = option.widget;
  const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
  return style->subElementRect(QStyle::SE_ItemViewItemText, &option, widget).width() - 2 * TextMargin(*style, widget);
}

// The title option of a column of `header` that is `width` wide, as the header draws it (no sort mark:
// the grid is never sorted).
QStyleOptionHeader TitleOption(const QHeaderView& header, int column, int width) {
  QStyleOptionHeader option;
  option.initFrom(&header);
  option.state |= QStyle::State_Horizontal;
  option.orientation = Qt::Horizontal;
  option.section = column;
  option.rect = QRect(0, 0, width, header.height());
  if (const QAbstractItemModel* model = header.model())
    option.text = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
  return option;
}

// The width the grid has for its columns: inside its frame, beside a vertical scroll bar whether it
// shows yet or not.
int ColumnRoom(const QTableView& grid) {
  return grid.width() - 2 * grid.frameWidth() - grid.verticalScrollBar()->sizeHint().width();
}

DiscountOverlapDialog& OverlapDialog() {
  static DiscountOverlapDialog dialog;
  return dialog;
}

// What an item needs before its node carries the completion mark.
const TNeededItemDatas kNeededForMark{nidEP, nidQuantity, nidZuschlag, nidTextVar};

TTreeGridPage* PageOf(TwnMain& main) { return dynamic_cast<TTreeGridPage*>(main.Page(MainPageKind::kTreeAndGrid)); }

TBQBiddData* BiddDataOf(TDProject& project, TBQItem* item) {
  if (item == nullptr || project.BidderID().IsNull()) return nullptr;
  return item->BiddDataList()->GetBiddData(TBQBiddData::bdlkStandard, false, project.BidderID().Value());
}

// ---- Tree images: drawn here, so the program needs no picture files ----

QPixmap LetterImage(const QColor& fill, const QString& letter) {
  QPixmap pixmap(kImageSize, kImageSize);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(fill.darker(160));
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(1.5, 1.5, kImageSize - 3, kImageSize - 3), 2, 2);
  QFont font = p.font();
  font.setPixelSize(letter.size() > 1 ? 7 : 10);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::black);
  p.drawText(QRect(0, 0, kImageSize, kImageSize), Qt::AlignCenter, letter);
  return pixmap;
}

QPixmap MarkImage() {
  QPixmap pixmap(kImageSize, kImageSize);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath check;
  check.moveTo(7, 11);
  check.lineTo(10, 14);
  check.lineTo(15, 7);
  p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(check);
  p.setPen(QPen(QColor(0, 150, 0), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(check);
  return pixmap;
}

const std::array<QPixmap, 15>& TreeImages() {
  static const std::array<QPixmap, 15> images = [] {
    std::array<QPixmap, 15> a;
    const QStyle* style = QApplication::style();
    a[1] = style->standardIcon(QStyle::SP_DirClosedIcon).pixmap(kImageSize, kImageSize);
    a[2] = style->standardIcon(QStyle::SP_DirOpenIcon).pixmap(kImageSize, kImageSize);
    a[3] = LetterImage(QColor(255, 255, 255), u"P"_s);
    a[4] = LetterImage(QColor(230, 230, 230), u"P"_s);
    a[5] = LetterImage(QColor(255, 240, 180), u"V"_s);
    a[6] = LetterImage(QColor(255, 250, 210), u"B"_s);
    a[7] = LetterImage(QColor(210, 230, 255), u"S"_s);
    a[8] = LetterImage(QColor(200, 210, 230), u"S"_s);
    a[9] = LetterImage(QColor(235, 255, 235), u"U"_s);
    a[10] = LetterImage(QColor(255, 215, 215), u"Z"_s);
    a[11] = LetterImage(QColor(225, 215, 255), u"A"_s);
    a[12] = LetterImage(QColor(240, 235, 255), u"a"_s);
    a[13] = LetterImage(QColor(255, 250, 210), u"Σ"_s);
    a[kMarkImage] = MarkImage();
    return a;
  }();
  return images;
}

}  // namespace

int TreeImageIndex(TBQItem* item, bool expanded) {
  if (item == nullptr) return 0;
  switch (item->Kind()) {
    case ikBQ:
    case ikStruct:
      return expanded ? 2 : 1;
    case ikPosition: {
      const bool no_index = item->IsNoIndexed();
      const bool sum = item->IsSumDescr();
      return sum ? (no_index ? 8 : 7) : (no_index ? 4 : 3);
    }
    case ikPreRemark:
      return 5;
    case ikRemark:
      return 6;
    case ikSubDescr:
      return 9;
    case ikMarkup:
      return 10;
    case ikPerformMain:
      return 11;
    case ikPerformText:
      return 12;
    case ikSumRemark:
      return 13;
    default:
      return 0;
  }
}

// ---- The tree's delegate ----

TBQTreeDelegate::TBQTreeDelegate(const TBQTreeModel& model, QTreeView& tree)
    : QStyledItemDelegate(&tree), FModel(model), FTree(tree) {}

void TBQTreeDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  if (option->state.testFlag(QStyle::State_MouseOver) && !option->state.testFlag(QStyle::State_Selected)) {
    option->font.setUnderline(true);
    option->palette.setColor(QPalette::Text, option->palette.color(QPalette::Link));
  }
  const int image = TreeImageIndex(FModel.ItemOf(index), FTree.isExpanded(index));
  if (image > 0) {
    option->icon = QIcon(TreeImages()[size_t(image)]);
    option->features |= QStyleOptionViewItem::HasDecoration;
    option->decorationSize = QSize(kImageSize, kImageSize);
  }
}

void TBQTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyledItemDelegate::paint(painter, option, index);
  if (!FModel.IsComplete(FModel.ItemOf(index))) return;
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  const QWidget* widget = option.widget;
  const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
  QRect rect = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, widget);
  if (!(opt.features & QStyleOptionViewItem::HasDecoration)) rect = QRect(opt.rect.topLeft(), opt.decorationSize);
  painter->drawPixmap(rect.topLeft(), TreeImages()[kMarkImage]);
}

// ---- The grid and its editor ----

TItemGridView::TItemGridView(TTreeGridPage& page, QWidget* parent) : QTableView(parent), FPage(&page) {}

void TItemGridView::LeaveEditor() {
  if (FEditor) closeEditor(FEditor, QAbstractItemDelegate::NoHint);
  FEditor = nullptr;
}

void TItemGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  if (FPage) FPage->GridCellChanged(current, previous);
}

void TItemGridView::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  if (enter && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
    if (FPage) FPage->GridEnter(mods == Qt::ShiftModifier);
    event->accept();
    return;
  }
  const QModelIndex current = currentIndex();
  if (FPage && IsNumberKey(*event) && current.isValid() && state() != EditingState &&
      !model()->flags(current).testFlag(Qt::ItemIsEditable)) {
    // The grid would search its rows for the key: a price typed on the row's text went nowhere.
    event->accept();
    const int column = FPage->PriceColumn(current.row());
    if (column < 0) {
      FPage->RefusePriceKey();
      return;
    }
    const QModelIndex target = current.siblingAtColumn(column);
    setCurrentIndex(target);  // posts what is pending elsewhere; a failed posting keeps its cell
    if (currentIndex() == target && !FPage->FRestorePending) edit(target, AnyKeyPressed, event);
    return;
  }
  QTableView::keyPressEvent(event);
}

void TItemGridView::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  if (FPage) FPage->GridResized();
}

QString TItemGridView::ShownText(const QModelIndex& index) const {
  auto* delegate = qobject_cast<TItemGridDelegate*>(itemDelegate());
  if (delegate == nullptr || !index.isValid()) return {};
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.rect = visualRect(index);
  delegate->CellOption(&option, index);
  // The style cuts what does not fit its room as it draws.
  return option.fontMetrics.elidedText(option.text, option.textElideMode, TextRoom(option));
}

QString TItemGridView::ShownTitle(int column) const {
  const auto* header = dynamic_cast<const TElidedHeader*>(horizontalHeader());
  return header != nullptr ? header->ShownTitle(column) : QString();
}

void TItemGridView::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableView::mouseDoubleClickEvent(event);
  if (FPage) FPage->GridDoubleClicked();
}

TItemGridDelegate::TItemGridDelegate(TTreeGridPage& page, QObject* parent)
    : QStyledItemDelegate(parent), FPage(&page) {}

QWidget* TItemGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/,
                                         const QModelIndex& index) const {
  // Every cell that takes an entry holds a number: letters are refused as they are typed.
  auto* editor = new TAlNumEdit(parent);
  editor->setFrame(false);
  editor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  editor->setObjectName(u"dgItemsEditor"_s);
  if (FPage) {
    TTreeGridPage* page = FPage;
    connect(editor, &QLineEdit::textEdited, page, &TTreeGridPage::EditorTextEdited);
    connect(editor, &TPasteEdit::PasteNote, page,
            [page, row = index.row(), column = index.column()](const QString& note) {
              page->EditorPasteNote(row, column, note);
            });
  }
  return editor;
}

void TItemGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  auto* line = qobject_cast<QLineEdit*>(editor);
  if (line == nullptr || !FPage) return;
  // Only when the editor opens: Qt calls this again after each dataChanged of the model, which must
  // not overwrite what the user is typing.
  if (line->property("ruzuOpened").toBool()) return;
  line->setProperty("ruzuOpened", true);
  line->setText(FPage->EditorOpened(line, index));
  line->selectAll();
}

void TItemGridDelegate::setModelData(QWidget* /*editor*/, QAbstractItemModel* /*model*/,
                                     const QModelIndex& /*index*/) const {
  // The page posts the pending text (PostItemEdits) when the cell is left; Qt's commit takes nothing.
}

void TItemGridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  if (!IsNumberColumn(index.column()) || option->rect.width() <= 0 || option->text.isEmpty()) return;
  // A BQ's name is text: cut as texts are, never hidden behind the mark.
  if (index.column() == igcNo && FPage && FPage->GridModel().NumberIsText(index.row())) return;
  const int room = TextRoom(*option);
  if (option->fontMetrics.horizontalAdvance(option->text) <= room) return;
  const int mark = std::max(option->fontMetrics.horizontalAdvance(u'#'), 1);
  option->text = QString(std::max(room / mark, 1), u'#');
}

bool TItemGridDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) {
  if (event != nullptr && view != nullptr && event->type() == QEvent::ToolTip && IsNumberColumn(index.column())) {
    const QString value = index.data().toString();
    QStyleOptionViewItem drawn = option;
    initStyleOption(&drawn, index);
    if (!value.isEmpty() && drawn.text != value) {
      // The whole value of a cell that shows the overflow mark, before the cell's own hint.
      const QString hint = index.data(Qt::ToolTipRole).toString();
      QToolTip::showText(event->globalPos(), hint.isEmpty() ? value : value + u'\n' + hint, view->viewport(),
                         option.rect);
      return true;
    }
  }
  return QStyledItemDelegate::helpEvent(event, view, option, index);
}

bool TItemGridDelegate::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && FPage) {
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
      TTreeGridPage* page = FPage;
      page->GridEnter(mods == Qt::ShiftModifier);
      return true;
    }
    if (key->key() == Qt::Key_Escape) FPage->EditorCancelled();
  }
  return QStyledItemDelegate::eventFilter(watched, event);
}

// ---- The page ----

TTreeGridPage::TTreeGridPage(TwnMain& main) : FMain(main) {
  FTreeModel = new TBQTreeModel(this);
  FGridModel = new TItemGridModel(main.Proj(), *FTreeModel, this);
  SetUpTree();
  SetUpGrid();
  connect(qApp, &QApplication::focusChanged, this, &TTreeGridPage::FocusChanged);
  // A width the user drags the tree to is the one the window gives back later.
  connect(FMain.spTree, &QSplitter::splitterMoved, this, [this] { FChosenTreeWidth = Tree->width(); });
  // Sees the window's key presses before their control does (ForwardAltKey).
  qApp->installEventFilter(this);
  UpdateGotoCommands();
}

TTreeGridPage::~TTreeGridPage() {
  // The views outlive the page: they must not reach it or its models any more.
  if (Tree) {
    Tree->setItemDelegate(nullptr);
    Tree->setModel(nullptr);
  }
  if (dgItems) dgItems->setModel(nullptr);
}

void TTreeGridPage::SetUpTree() {
  Tree = FMain.Tree;
  Tree->setModel(FTreeModel);
  Tree->setUniformRowHeights(true);
  Tree->setIconSize(QSize(kImageSize, kImageSize));
  Tree->setItemDelegate(new TBQTreeDelegate(*FTreeModel, *Tree));
  Tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Hot tracking: the viewport follows the mouse, so the delegate learns the node under it.
  Tree->setMouseTracking(true);
  Tree->viewport()->setAttribute(Qt::WA_Hover);
  Tree->installEventFilter(this);
  connect(Tree->selectionModel(), &QItemSelectionModel::currentChanged, this, &TTreeGridPage::TreeCurrentChanged);
  connect(Tree->selectionModel(), &QItemSelectionModel::currentChanged, this, &TTreeGridPage::UpdateGotoCommands);
}

void TTreeGridPage::SetUpGrid() {
  // The grid fills the page; the long text below it is added by the unit that shows it.
  dgItems = new TItemGridView(*this, FMain.tbsGrid);
  dgItems->setObjectName(u"dgItems"_s);
  // A title that does not fit is cut with an ellipsis, never in silence.
  dgItems->setHorizontalHeader(new TElidedHeader(dgItems));
  dgItems->setModel(FGridModel);
  dgItems->setItemDelegate(new TItemGridDelegate(*this, dgItems));
  QHeaderView* rows = dgItems->verticalHeader();
  rows->hide();
  rows->setSectionResizeMode(QHeaderView::Fixed);
  rows->setMinimumSectionSize(kItemGridRowHeight);
  rows->setDefaultSectionSize(kItemGridRowHeight);
  QHeaderView* columns = dgItems->horizontalHeader();
  columns->setSectionResizeMode(QHeaderView::Interactive);
  columns->setHighlightSections(false);
  for (int c = 0; c < kItemGridColumnCount; ++c) dgItems->setColumnWidth(c, kItemGridDefaultWidths[c]);
  connect(columns, &QHeaderView::sectionResized, this, [this](int column, int /*old_size*/, int new_size) {
    // The discount columns are shown and hidden, and given stored widths, without the user.
    if (FFitting || new_size <= 0 || (column >= igcDiscount && !FHeaderDrag)) return;
    FUserSized.set(size_t(column));
    FUserWidths[size_t(column)] = new_size;
  });
  dgItems->setSelectionBehavior(QAbstractItemView::SelectRows);
  dgItems->setSelectionMode(QAbstractItemView::SingleSelection);
  dgItems->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
  dgItems->setWordWrap(false);
  dgItems->setShowGrid(true);
  if (QLayout* layout = FMain.tbsGrid->layout()) layout->addWidget(dgItems);
  FitColumns();
}

// ---- Entry ----

QString TTreeGridPage::EditorOpened(QLineEdit* editor, const QModelIndex& index) {
  dgItems->SetEditor(editor);
  if (FReopenText) {
    // The put-back after a failed posting: the typed text comes back, still pending.
    FEDModified = true;
    FEDText = *FReopenText;
    return FEDText;
  }
  FEDRow = index.row();
  FEDColumn = index.column();
  FEDOrig = FGridModel->EditText(index.row(), index.column());
  FEDText.clear();
  FEDModified = false;
  return FEDOrig;
}

void TTreeGridPage::EditorTextEdited(const QString& text) {
  FEDText = text;
  FEDModified = true;
}

void TTreeGridPage::EditorCancelled() {
  // Escape takes back what was typed.
  FEDText = FEDOrig;
  FEDModified = false;
}

void TTreeGridPage::ClearEntry() {
  dgItems->LeaveEditor();
  FEDModified = false;
  FEDOrig.clear();
  FEDText.clear();
  FEDRow = FEDColumn = -1;
}

void TTreeGridPage::PostItemEdits() {
  if (!FEDModified) return;
  if (FEDText == FEDOrig) {
    FEDModified = false;
    return;
  }
  TBQItem* item = FGridModel->GetRowItem(FEDRow);
  // The amounts that may change: the row's, the totals of the sums above it and of the markup items
  // on screen (their base moves). Measured before and after, so that a column narrows again when the
  // value that needed its width got shorter.
  const TAmountCells cells = PostedCells(item, FEDRow);
  const std::array<int, kItemGridColumnCount> before = AmountNeeds(cells);
  // Raises for a text that is no number; the bid data and the pending text stay as they were.
  const bool stored = FGridModel->PostEdit(FEDRow, FEDColumn, FEDText);
  FEDModified = false;
  FEDOrig = FEDText;
  if (!stored) return;
  if (FEDColumn == igcUP && item != nullptr && !FEDText.trimmed().isEmpty()) {
    const QString note = TypedUPRoundedNote(FMain.Proj(), *item, FEDText, ULangMain::sCAP_COL_PosUp());
    if (!note.isEmpty()) FMain.ShowStatusNote(note);
  }
  if (const QString note = FGridModel->TakeEntryNote(); !note.isEmpty()) FMain.ShowStatusNote(note);
  if (FEDColumn == igcDiscount) CheckOverlappingDiscount(item);
  UpdateMarks(item);
  FitAmounts(cells, before);
}

TTreeGridPage::TAmountCells TTreeGridPage::PostedCells(TBQItem* item, int row) const {
  constexpr std::bitset<kItemGridColumnCount> kAll =
      (1 << igcQuantity) | (1 << igcUP) | (1 << igcTotal) | (1 << igcDiscount) | (1 << igcAfterDiscount);
  constexpr std::bitset<kItemGridColumnCount> kTotals = (1 << igcTotal) | (1 << igcDiscount) | (1 << igcAfterDiscount);
  constexpr std::bitset<kItemGridColumnCount> kMarkup = (1 << igcUP) | (1 << igcTotal) | (1 << igcAfterDiscount);
  TAmountCells cells{{row, kAll}};
  for (TBQItem* total = item; total != nullptr; total = FTreeModel->ParentOf(total)) {
    const int sum = FGridModel->GetSumRow(total);
    if (sum < 0) continue;
    for (int r = sum; r < sum + (total->IsBQ() ? 3 : 1); ++r) cells.emplace_back(r, kTotals);
  }
  if (dgItems->isVisible()) {
    const int top = dgItems->rowAt(0);
    const int shown = dgItems->viewport()->height() / std::max(dgItems->verticalHeader()->defaultSectionSize(), 1) + 1;
    for (int r = top; top >= 0 && r < std::min(top + shown, FGridModel->rowCount()); ++r) {
      if (FGridModel->GetRowItem(r)->IsMarkupPos()) cells.emplace_back(r, kMarkup);
    }
  }
  return cells;
}

bool TTreeGridPage::PostShown() {
  if (!FEDModified) return true;
  FPosting = true;
  const bool ok = RunGuardedCommand(&FMain, [this] { PostItemEdits(); });
  FPosting = false;
  if (!ok) RestoreEdit();
  return ok;
}

void TTreeGridPage::RestoreEdit() {
  if (FRestorePending) return;
  FRestorePending = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        FRestorePending = false;
        if (!FEDModified || FEDRow < 0 || FEDRow >= FGridModel->rowCount()) return;
        const QModelIndex cell = FGridModel->index(FEDRow, FEDColumn);
        if (FMain.pcMain->currentWidget() != FMain.tbsGrid) FMain.pcMain->setCurrentWidget(FMain.tbsGrid);
        FSyncing = true;
        dgItems->LeaveEditor();
        dgItems->setCurrentIndex(cell);
        FSyncing = false;
        dgItems->scrollTo(cell);
        dgItems->setFocus();
        FReopenText = FEDText;
        dgItems->edit(cell);
        FReopenText.reset();
      },
      Qt::QueuedConnection);
}

void TTreeGridPage::PostEdits() {
  try {
    PostItemEdits();
  } catch (...) {
    RestoreEdit();
    throw;
  }
}

bool TTreeGridPage::GridIsActive() const {
  const QWidget* focus = QApplication::focusWidget();
  return focus != nullptr && (focus == dgItems || dgItems->isAncestorOf(focus));
}

void TTreeGridPage::FocusChanged(QWidget* old, QWidget* now) {
  UpdateGotoCommands();
  if (!FEDModified || old == nullptr || !(old == dgItems || dgItems->isAncestorOf(old))) return;
  if (now != nullptr && (now == dgItems || dgItems->isAncestorOf(now))) return;
  // Queued: a click that moved the focus (into the tree, onto another page) is handled first and may
  // post by itself.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (FPosting || FRestorePending || !FEDModified || GridIsActive()) return;
        PostShown();
      },
      Qt::QueuedConnection);
}

void TTreeGridPage::GridCellChanged(const QModelIndex& current, const QModelIndex& previous) {
  if (FSyncing) return;
  if (FRestorePending) return;
  if (FEDModified && !PostShown()) return;
  if (!current.isValid() || current.row() == previous.row()) return;
  const TItemRec& rec = FGridModel->Items()[size_t(current.row())];
  if (rec.Kind == iekItem) SelectTreeItem(rec.Item);
  NotifyCurrentItem();
}

int TTreeGridPage::FindPriceRow(int from, bool backward, int& column) const {
  const int step = backward ? -1 : 1;
  const int rows = FGridModel->rowCount();
  for (int row = from + step; row >= 0 && row < rows; row += step) {
    TBQItem* item = FGridModel->GetRowItem(row);
    if (item->IsUPAble()) {
      column = igcUP;
      return row;
    }
    if (item->IsMarkupPos() || (item->IsQuantityAble() && item->IsFreeQuantity())) {
      column = igcQuantity;
      return row;
    }
  }
  return -1;
}

int TTreeGridPage::PriceColumn(int row) const {
  for (int column : {int(igcUP), int(igcQuantity)}) {
    if (FGridModel->flags(FGridModel->index(row, column)).testFlag(Qt::ItemIsEditable)) return column;
  }
  return -1;
}

void TTreeGridPage::EditorPasteNote(int row, int column, const QString& note) {
  TBQItem* item = FGridModel->GetRowItem(row);
  const QString name = column == igcQuantity && item != nullptr && item->IsMarkupPos()
                           ? ULangMain::sCAP_ZUSCHLAG()
                           : FGridModel->headerData(column, Qt::Horizontal).toString();
  FMain.ShowStatusNote(item != nullptr ? TypedEntryWhere(*item, name) + u": "_s + note : note);
}

void TTreeGridPage::RefusePriceKey() {
  QApplication::beep();
  FMain.ShowStatusNote(ULangMain::sMSG_NoPriceInRow());
}

void TTreeGridPage::GridEnter(bool backward) {
  if (!FMain.Proj().IsActive() || FRestorePending) return;
  const QModelIndex current = dgItems->currentIndex();
  int column = igcUP;
  const int row = FindPriceRow(current.isValid() ? current.row() : -1, backward, column);
  if (row < 0) {
    // No price cell further down: Enter still takes what was typed into the last one.
    if (!backward && FEDModified) {
      dgItems->LeaveEditor();
      PostShown();
    }
    return;
  }
  const QModelIndex target = FGridModel->index(row, column);
  dgItems->LeaveEditor();  // the text stays pending; moving on posts it
  dgItems->setCurrentIndex(target);
  if (FRestorePending || dgItems->currentIndex() != target) return;  // the posting failed
  dgItems->scrollTo(target);
  if (FGridModel->flags(target).testFlag(Qt::ItemIsEditable)) {
    dgItems->edit(target);
    if (QLineEdit* editor = dgItems->Editor()) editor->selectAll();
  }
}

void TTreeGridPage::GridDoubleClicked() {
  if (GetCurrentItem() != nullptr) FMain.ActivatePage(FMain.tbsPos);
}

// ---- Tree and grid on the same item ----

void TTreeGridPage::SelectTreeItem(TBQItem* item) {
  const QModelIndex node = FTreeModel->IndexOf(item);
  if (!node.isValid() || Tree->currentIndex() == node) return;
  FSyncing = true;
  Tree->setCurrentIndex(node);
  Tree->scrollTo(node);
  FSyncing = false;
}

void TTreeGridPage::TreeCurrentChanged(const QModelIndex& current, const QModelIndex& previous) {
  if (FSyncing) return;
  if (FEDModified && !PostShown()) {
    FSyncing = true;
    Tree->setCurrentIndex(previous);
    FSyncing = false;
    return;
  }
  // The grid first, so that the long text below it shows the new item.
  if (!GridIsActive()) SelectGridItem(FTreeModel->ItemOf(current));
  NotifyCurrentItem();
}

void TTreeGridPage::SelectGridItem(TBQItem* item) {
  if (item == nullptr || FGridModel->rowCount() == 0) return;
  const QModelIndex cell = dgItems->currentIndex();
  if (cell.isValid() && FGridModel->GetRowItem(cell.row()) == item) return;
  const int row = FGridModel->GetItemRow(item);
  if (row < 0) return;
  const QModelIndex target = FGridModel->index(row, cell.isValid() ? cell.column() : 0);
  FSyncing = true;
  dgItems->setCurrentIndex(target);
  FSyncing = false;
  dgItems->scrollTo(target, QAbstractItemView::PositionAtCenter);
}

void TTreeGridPage::NotifyCurrentItem() {
  for (MainPageKind kind : {MainPageKind::kDetail, MainPageKind::kBidderData, MainPageKind::kRecentAndLayout}) {
    if (TMainPage* page = FMain.Page(kind)) page->CurrentItemChanged();
  }
}

TBQItem* TTreeGridPage::GetCurrentItem() const {
  if (Tree->hasFocus() || FMain.pcMain->currentWidget() != FMain.tbsGrid)
    return FTreeModel->ItemOf(Tree->currentIndex());
  const QModelIndex cell = dgItems->currentIndex();
  return cell.isValid() ? FGridModel->GetRowItem(cell.row()) : nullptr;
}

QModelIndex TTreeGridPage::NextNode(const QModelIndex& node, bool forward) const {
  QModelIndex next;
  if (forward) {
    if (FTreeModel->rowCount(node) > 0) {
      next = FTreeModel->index(0, 0, node);
    } else {
      for (QModelIndex n = node; n.isValid() && !next.isValid(); n = n.parent()) next = n.siblingAtRow(n.row() + 1);
    }
  } else if (node.row() > 0) {
    next = node.siblingAtRow(node.row() - 1);
    while (FTreeModel->rowCount(next) > 0) next = FTreeModel->index(FTreeModel->rowCount(next) - 1, 0, next);
  } else {
    next = node.parent();
  }
  return next;
}

bool TTreeGridPage::SelectNextNode(bool forward) {
  const QModelIndex node = Tree->currentIndex();
  if (!node.isValid()) return false;
  const QModelIndex next = NextNode(node, forward);
  if (!next.isValid()) return false;
  Tree->setCurrentIndex(next);
  Tree->scrollTo(next);
  return Tree->currentIndex() == next;
}

bool TTreeGridPage::Navigate(TBQItem* item) {
  const int row = FGridModel->GetItemRow(item);
  if (row < 0) return false;
  const QModelIndex cell = dgItems->currentIndex();
  const QModelIndex target = FGridModel->index(row, cell.isValid() ? cell.column() : 0);
  dgItems->setCurrentIndex(target);
  dgItems->scrollTo(target, QAbstractItemView::PositionAtCenter);
  return dgItems->currentIndex() == target;
}

void TTreeGridPage::CollapseAll(const QModelIndex& index) {
  const int rows = FTreeModel->rowCount(index);
  for (int r = 0; r < rows; ++r) {
    const QModelIndex child = FTreeModel->index(r, 0, index);
    if (FTreeModel->rowCount(child) > 0) CollapseAll(child);
  }
  Tree->collapse(index);
}

void TTreeGridPage::Contents() {
  PostItemEdits();
  const QModelIndex first = FTreeModel->index(0, 0);
  if (!first.isValid()) return;
  QModelIndex node = Tree->currentIndex();
  while (node.isValid() && node.parent().isValid() && node.parent().parent().isValid()) node = node.parent();
  Tree->setUpdatesEnabled(false);
  Tree->expand(first);
  for (int r = 0; r < FTreeModel->rowCount(first); ++r) CollapseAll(FTreeModel->index(r, 0, first));
  Tree->setUpdatesEnabled(true);
  Tree->setFocus();
  if (!node.isValid()) node = first;
  if (Tree->currentIndex() == node) {
    SelectGridItem(FTreeModel->ItemOf(node));
    NotifyCurrentItem();
  } else {
    Tree->setCurrentIndex(node);
  }
  // The grid and the long text follow the tree even when the grid had the focus before.
  if (TBQItem* item = FTreeModel->ItemOf(node); item != nullptr && GetCurrentItem() != item) {
    SelectGridItem(item);
    NotifyCurrentItem();
  }
  Tree->scrollTo(node);
}

void TTreeGridPage::GotoItem(bool next) {
  QApplication::postEvent(Tree, new QKeyEvent(QEvent::KeyPress, next ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier));
}

void TTreeGridPage::UpdateGotoCommands() {
  const QModelIndex node = Tree->currentIndex();
  const bool tree_moves = node.isValid() && !GridIsActive();
  FMain.acPosGotoPrevious->setEnabled(tree_moves && NextNode(node, false).isValid());
  FMain.acPosGotoNext->setEnabled(tree_moves && NextNode(node, true).isValid());
}

bool TTreeGridPage::ForwardAltKey(QObject* watched, const QKeyEvent& key) {
  if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::AltModifier) return false;
  switch (key.key()) {
    case Qt::Key_Backspace:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Right:
      break;
    default:
      return false;
  }
  const auto* widget = qobject_cast<const QWidget*>(watched);
  if (widget == nullptr || widget->window() != &FMain || GridIsActive()) return false;
  // The plain key: the tree moves as if it had the focus, and the focus stays where it is.
  QApplication::postEvent(Tree, new QKeyEvent(QEvent::KeyPress, key.key(), Qt::NoModifier));
  return true;
}

bool TTreeGridPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && ForwardAltKey(watched, *static_cast<QKeyEvent*>(event))) return true;
  if (dgItems != nullptr && watched == dgItems->horizontalHeader()->viewport()) {
    if (event->type() == QEvent::MouseButtonPress) FHeaderDrag = true;
    if (event->type() == QEvent::MouseButtonRelease) FHeaderDrag = false;
  }
  if (watched == Tree && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Backspace selects the parent node, as in the tree controls of the desktop.
    if (key->key() == Qt::Key_Backspace && key->modifiers() == Qt::NoModifier) {
      const QModelIndex parent = Tree->currentIndex().parent();
      if (parent.isValid()) Tree->setCurrentIndex(parent);
      return true;
    }
    // Tab goes on to the grid, on the row of the tree's item, where a typed price is taken.
    if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier &&
        FMain.pcMain->currentWidget() == FMain.tbsGrid && FGridModel->rowCount() > 0) {
      SelectGridItem(FTreeModel->ItemOf(Tree->currentIndex()));
      if (!dgItems->currentIndex().isValid()) {
        FSyncing = true;
        dgItems->setCurrentIndex(FGridModel->index(0, 0));
        FSyncing = false;
      }
      dgItems->setFocus(Qt::TabFocusReason);
      return true;
    }
    // The keypad's divide key folds the selected node with all below it.
    if (key->key() == Qt::Key_Slash && key->modifiers() == Qt::KeypadModifier) {
      if (Tree->currentIndex().isValid()) CollapseAll(Tree->currentIndex());
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

// ---- Completion marks ----

void TTreeGridPage::ComputeMark(TBQTreeModel::NodeId node) {
  TBQItem* item = FTreeModel->ItemAt(node);
  const TItemKind kind = item->Kind();
  bool complete = true;
  if (kind == ikBQ || kind == ikStruct || kind == ikPosition || kind == ikPerformMain) {
    for (TBQTreeModel::NodeId child = FTreeModel->FirstChildNode(node); child < FTreeModel->EndChildNode(node);
         ++child) {
      if (!FTreeModel->IsCompleteAt(child)) {
        complete = false;
        break;
      }
    }
  }
  if (complete && kind != ikBQ && kind != ikStruct && kind != ikPerformMain)
    complete = FMain.Proj().CheckItem(item, kNeededForMark).IsEmpty();
  FTreeModel->SetCompleteAt(node, complete);
}

void TTreeGridPage::StartMarks(TBQTreeModel::NodeId first, TBQTreeModel::NodeId end) {
  StopMarks();
  FMarkNextBQ = first;
  FMarkEndBQ = end;
  if (!MarksPending()) return;
  // Checking an item reads its bid data and text entries: on a large tender that takes longer than
  // the grid's first paint, so the marks follow in slices from the event loop.
  QMetaObject::invokeMethod(
      this, [this, generation = FMarkGeneration] { MarkSlice(generation); }, Qt::QueuedConnection);
}

void TTreeGridPage::StopMarks() {
  std::vector<TMarkStep>().swap(FMarkPath);
  FMarkNextBQ = FMarkEndBQ = 0;
  ++FMarkGeneration;
}

void TTreeGridPage::MarkNodes(size_t count) {
  // Depth first in grid order, which is also the order in which the model's data of the items lies.
  const TBQTreeModel& tree = *FTreeModel;
  while (count > 0 && MarksPending()) {
    if (FMarkPath.empty()) {
      const TBQTreeModel::NodeId bq = FMarkNextBQ++;
      FMarkPath.push_back({bq, tree.FirstChildNode(bq)});
    }
    TMarkStep& step = FMarkPath.back();
    if (step.NextChild < tree.EndChildNode(step.Node)) {
      const TBQTreeModel::NodeId child = step.NextChild++;
      FMarkPath.push_back({child, tree.FirstChildNode(child)});
    } else {
      ComputeMark(step.Node);
      FMarkPath.pop_back();
      --count;
    }
  }
}

void TTreeGridPage::MarkSlice(int generation) {
  if (generation != FMarkGeneration) return;  // a newer pass (or a close) took over
  MarkNodes(kMarksPerSlice);
  if (MarksPending()) {
    QMetaObject::invokeMethod(
        this, [this, generation] { MarkSlice(generation); }, Qt::QueuedConnection);
  } else {
    StopMarks();
  }
}

void TTreeGridPage::FinishMarks() {
  MarkNodes(SIZE_MAX);
  StopMarks();
}

void TTreeGridPage::UpdateMarks(TBQItem* item) {
  for (TBQTreeModel::NodeId node = FTreeModel->NodeOf(item); node != TBQTreeModel::kNoNode;
       node = FTreeModel->ParentNode(node))
    ComputeMark(node);
}

// ---- Discounts ----

void TTreeGridPage::CheckOverlappingDiscount(TBQItem* item) {
  if (!FCheckOverlappingDiscount || item == nullptr || !item->IsDiscountAble() || item->IsBQorStruct()) return;
  TDProject& proj = FMain.Proj();
  const TDecs decs = proj.Project()->GetDecs_(TProject::dkDiscount, QString(), TBQItem::ckEstimate);
  const auto discount = [&](TBQItem* i) {
    TBQBiddData* b = BiddDataOf(proj, i);
    return b == nullptr || b->FDiscount().IsNull() ? 0.0 : decs.Round(b->FDiscount().AsFloat());
  };
  if (discount(item) == 0) return;
  TBQItem* parent = FTreeModel->ParentOf(item);
  while (parent != nullptr && discount(parent) == 0) parent = FTreeModel->ParentOf(parent);
  if (parent == nullptr) return;
  const QString text = SafeFormat(ULangMain::sMSG_DISCOUNT_OVERLAPPING_3s(),
                                  {item->FKindStr().AsString(), item->FNo().AsString(),
                                   JoinWithBlank(parent->FKindStr().AsString(), parent->FNo().AsString())});
  if (OverlapDialog()) {
    FCheckOverlappingDiscount = OverlapDialog()(&FMain, text);
  } else {
    bool again = true;
    MessageDlgWithCheckBox(text, mtInformation, QMessageBox::Ok, -1, -1, QMessageBox::Ok, QString(), again);
    FCheckOverlappingDiscount = again;
  }
}

void TTreeGridPage::ShowDiscountCols() {
  bool shown = false;
  FFitting = true;
  for (int c : {int(igcDiscount), int(igcAfterDiscount)}) {
    if (!dgItems->isColumnHidden(c)) continue;
    dgItems->setColumnHidden(c, false);
    // Fitted (GridResized) once the columns are fitted to a tender; the design's widths till then.
    dgItems->setColumnWidth(c, c == igcDiscount ? kDiscountWidth : kAfterDiscountWidth);
    shown = true;
  }
  FFitting = false;
  GridResized();
  if (shown) ScheduleFitToWindow();
  // Their amounts were not read while they were hidden.
  if (shown && FContentWidths[0] != 0) StartAmountScan();
}

void TTreeGridPage::HideDiscountCols() {
  FFitting = true;
  dgItems->setColumnHidden(igcDiscount, true);
  dgItems->setColumnHidden(igcAfterDiscount, true);
  FFitting = false;
  const QModelIndex cell = dgItems->currentIndex();
  if (cell.isValid() && dgItems->isColumnHidden(cell.column())) {
    int column = cell.column();
    while (column > 0 && dgItems->isColumnHidden(column)) --column;
    dgItems->setCurrentIndex(FGridModel->index(cell.row(), column));
  }
  GridResized();
  ScheduleFitToWindow();  // the tree may take its width back
}

void TTreeGridPage::UpdateDiscountButton() {
  // The button says what a click does to the columns as they are shown, whoever showed them.
  const bool shown = !dgItems->isColumnHidden(igcDiscount);
  const QString hint = shown ? ULangMain::sHINT_HIDE_DISCOUNT_COLS() : ULangMain::sHINT_SHOW_DISCOUNT_COLS();
  QAction* action = FMain.mniShowDiscountCols;
  action->setText(hint);
  action->setToolTip(hint);
  if (FMain.sbtMTBShowDiscountCols != nullptr) {
    // The arrow points where the columns go: out to the right, or back in.
    FMain.sbtMTBShowDiscountCols->setIcon(FMain.style()->standardIcon(
        shown ? QStyle::SP_ArrowLeft : QStyle::SP_ArrowRight, nullptr, FMain.sbtMTBShowDiscountCols));
    FMain.sbtMTBShowDiscountCols->setToolTip(hint);
  }
}

void TTreeGridPage::ToggleDiscountCols() {
  const bool shown = !dgItems->isColumnHidden(igcDiscount);
  FDiscountColsVisible = !shown;
  // Hidden by the user while the bid's discounts showed them: they stay hidden while those last.
  FDiscountColsHidden = shown;
  ApplyDiscountCols();
}

void TTreeGridPage::SetDiscountColsByUser(bool on) {
  FDiscountColsVisible = on;
  FDiscountColsHidden = false;
  ApplyDiscountCols();
}

void TTreeGridPage::ApplyDiscountCols() {
  const bool discounted = FMain.Proj().IsActive() && FMain.Proj().IsDiscounted();
  if (!discounted) FDiscountColsHidden = false;
  if (FDiscountColsVisible || (discounted && !FDiscountColsHidden)) {
    ShowDiscountCols();
  } else {
    HideDiscountCols();
  }
  UpdateDiscountButton();
}

// ---- The window's events ----

void TTreeGridPage::ProjectBeforeClose() {
  FDiscountColsHidden = false;  // another tender shows its discounts again
  StopMarks();
  StopAmountScan();
  ClearEntry();
  dgItems->clearSpans();
  FGridModel->Clear();
  FTreeModel->Clear();
  UpdateGotoCommands();
}

void TTreeGridPage::ProjectAfterOpen() {
  ClearEntry();
  FTreeModel->Build(FMain.Proj().Project());
  FGridModel->Build();
  StartMarks(0, static_cast<TBQTreeModel::NodeId>(FTreeModel->ChildrenOf(nullptr).size()));
  const QModelIndex first = FTreeModel->index(0, 0);
  if (!first.isValid()) return;
  Tree->setCurrentIndex(first);
  Tree->expand(first);
  Tree->scrollTo(first);
  FitColumns();
}

namespace {

// Rows whose amounts are read per turn of the event loop after opening (a few milliseconds).
constexpr int kAmountRowsPerSlice = 2000;

}  // namespace

// The reading of the amount columns after opening, in slices from the event loop: formatting every
// amount of a large tender takes longer than the grid's first paint.
struct TTreeGridPage::AmountScan {
  // The longest texts of one column. In the grid's fonts the digits are equally wide, so the widest
  // value is among the longest texts; a few of those are kept and measured at the end.
  class Longest {
   public:
    void Add(QString text, bool semi_bold) {
      if (text.isEmpty() || text.size() + 1 < length_) return;
      if (text.size() > length_) {
        length_ = text.size();
        std::erase_if(texts_, [this](const auto& t) { return t.first.size() + 1 < length_; });
      }
      if (texts_.size() < kKept) texts_.emplace_back(std::move(text), semi_bold);
    }
    [[nodiscard]] int Width(const QFontMetrics& normal, const QFontMetrics& semi_bold) const {
      int width = 0;
      for (const auto& [text, bold] : texts_)
        width = std::max(width, (bold ? semi_bold : normal).horizontalAdvance(text));
      return width;
    }

   private:
    static constexpr size_t kKept = 64;
    qsizetype length_ = 0;
    std::vector<std::pair<QString, bool>> texts_;
  };

  int next_row = 0;
  std::bitset<kItemGridColumnCount> columns;  // the amount columns shown when the scan began
  std::array<Longest, kItemGridColumnCount> longest;
};

// The labels of the sum, VAT and gross rows ("Sum. Titel", "19,0 % MwSt.", "Brutto"), drawn
// semi-bold, each taking the empty cells beside it up to the first that holds something: a sum row
// repeats the number and short text of what it totals, so mostly only "Art". A tender has a sum row
// for each section but few distinct labels: each is measured once.
class TTreeGridPage::LabelPlan {
 public:
  // Drops the spans and label needs of the page.
  explicit LabelPlan(TTreeGridPage& page) : page_(page), padding_(page.TextPadding() + 1) {
    page_.FLabelNeeds.clear();
    page_.dgItems->clearSpans();
  }

  // The sum, VAT or gross row `row`, its label and the text of its "Art" cell.
  void Add(int row, const QString& label, const QString& kind) {
    auto measured = widths_.constFind(label);
    if (measured == widths_.cend())
      measured = widths_.insert(label, page_.FSumMetrics->horizontalAdvance(label) + padding_);
    const int width = *measured;
    widest_ = std::max(widest_, width);
    const auto text = [&](int column) { return column == igcKind ? kind : page_.FGridModel->CellText(row, column); };
    std::bitset<kItemGridColumnCount> beside;
    int end = igcKind;
    while (end <= igcUnit && text(end).isEmpty()) beside.set(size_t(end++));
    if (end > igcKind) page_.dgItems->setSpan(row, igcRecognition, 1, end - igcRecognition);
    const bool lv = page_.FGridModel->Items()[size_t(row)].Item->IsBQ();
    std::vector<TLabelNeed>& needs = page_.FLabelNeeds;
    const auto same =
        std::ranges::find_if(needs, [&](const TLabelNeed& n) { return n.Beside == beside && n.LV == lv; });
    if (same == needs.end()) {
      needs.push_back({beside, lv, width});
    } else {
      same->Width = std::max(same->Width, width);
    }
  }

  // After the rows: "Kennung" fits the widest label, and a usual price is measured
  // (FTypedPriceWidth).
  void Finish() {
    page_.FContentWidths[igcRecognition] = std::max(page_.FContentWidths[igcRecognition], widest_);
    page_.FTypedPriceWidth =
        page_.FCellMetrics->horizontalAdvance(page_.FMain.Proj().FmtEPCurr(Currency::FromRaw(12345600), false, true)) +
        page_.CellPadding();
  }

 private:
  TTreeGridPage& page_;
  const int padding_;           // the cell's margins and a pixel
  QHash<QString, int> widths_;  // label -> its width
  int widest_ = 0;
};

void TTreeGridPage::FitColumns() {
  // The captions and amounts of sum rows ("Summe Titel") are drawn semi-bold.
  QFont bold = dgItems->font();
  bold.setWeight(QFont::DemiBold);
  FCellMetrics.emplace(dgItems->font());
  FSumMetrics.emplace(bold);
  const QFontMetrics& cells = *FCellMetrics;
  const QFontMetrics& bold_cells = *FSumMetrics;
  const int padding = CellPadding();
  // A title takes what the header draws it with: its text and the header's margins, no more.
  const QHeaderView& header = *dgItems->horizontalHeader();
  std::array<int, kItemGridColumnCount> widths{};
  for (int c = 0; c < kItemGridColumnCount; ++c) {
    const QStyleOptionHeader title = TitleOption(header, c, 100);
    widths[size_t(c)] = title.fontMetrics.horizontalAdvance(title.text) + 100 - HeaderTitleRoom(header, title);
  }
  // The text columns give way down to their titles when the amounts need the room; an amount column
  // never gets narrower than its title. The discount columns have the design's widths (60 and 105,
  // titles cut as there) unless their values need more.
  FLeastWidths = widths;
  widths[igcDiscount] = widths[igcAfterDiscount] = 0;
  const auto fit = [&](int column, const QString& text, bool semi_bold = false) {
    widths[size_t(column)] =
        std::max(widths[size_t(column)], (semi_bold ? bold_cells : cells).horizontalAdvance(text) + padding);
  };
  // Room for amounts as large as a bid usually has, while the grid has it: typing a price then moves
  // no column. The amounts of the tender follow (StartAmountScan). The discount columns keep the
  // design's widths for it.
  FSampleWidths = {};
  const auto sample = [&](int column, const QString& text) {
    FSampleWidths[size_t(column)] = cells.horizontalAdvance(text) + padding;
  };
  sample(igcQuantity, u"99.999,999"_s);
  sample(igcUP, u"99.999,99 €"_s);
  sample(igcTotal, u"9.999.999,99 €"_s);
  FSampleWidths[igcDiscount] = kDiscountWidth;
  FSampleWidths[igcAfterDiscount] = kAfterDiscountWidth;
  fit(igcUnit, u"m³"_s);
  // The texts of the other columns repeat (kinds, units) except the numbers, which share one mask:
  // the longest ones are measured, each distinct text once, in the font of their rows. A BQ's number
  // is its name, text of any length: it widens the column, but gives way when room is short.
  QSet<QString> seen[kItemGridColumnCount];
  qsizetype longest_no = 0;
  std::vector<std::pair<QString, bool>> numbers;
  // The first characters of the short texts of the first items, which a bidder reads to know them:
  // their width tells how wide the tender's characters are.
  QString captions;
  int caption_count = 0;
  // The labels of the sum rows with the texts read here.
  LabelPlan labels(*this);
  const int rows = FGridModel->rowCount();
  const auto distinct = [&](int column, const QString& text) {
    if (!text.isEmpty() && !seen[column].contains(text)) {
      seen[column].insert(text);
      fit(column, text, column == igcRecognition);
    }
  };
  for (int row = 0; row < rows; ++row) {
    const QString recognition = FGridModel->CellText(row, igcRecognition);
    distinct(igcRecognition, recognition);
    const QString kind = FGridModel->CellText(row, igcKind);
    distinct(igcKind, kind);
    distinct(igcUnit, FGridModel->CellText(row, igcUnit));
    if (FGridModel->Items()[size_t(row)].Kind != iekItem) {
      labels.Add(row, recognition, kind);  // a sum row's recognition is its label
      continue;                            // sum rows repeat the number
    }
    const QString no = FGridModel->CellText(row, igcNo);
    const bool semi_bold = FGridModel->GetRowItem(row)->IsBQorStruct();
    if (!semi_bold && caption_count < kCaptionSamples) {
      const QString caption = FGridModel->CellText(row, igcCaption).left(kCaptionChars);
      if (!caption.trimmed().isEmpty()) {
        captions += caption;
        ++caption_count;
      }
    }
    if (FGridModel->NumberIsText(row)) {
      fit(igcNo, no, semi_bold);
      continue;
    }
    if (no.size() > longest_no) {
      longest_no = no.size();
      numbers.clear();
    }
    if (no.size() == longest_no && numbers.size() < 64) numbers.emplace_back(no, semi_bold);
  }
  for (const auto& [no, semi_bold] : numbers) fit(igcNo, no, semi_bold);
  // Room for kCaptionChars characters of the tender's width and the ellipsis of a longer text, which
  // is cut: no air beside it.
  const qreal char_width =
      captions.isEmpty() ? qreal(cells.averageCharWidth()) : cells.horizontalAdvance(captions) / qreal(captions.size());
  FCaptionWidth =
      static_cast<int>(std::ceil(kCaptionChars * char_width)) + cells.horizontalAdvance(u"…"_s) + TextPadding();
  FContentWidths = widths;
  std::tie(FNumbersTreeWidth, FLeastTreeWidth) = MeasureLeastTreeWidth();
  labels.Finish();
  GridResized();
  ScheduleFitToWindow();
  StartAmountScan();
}

void TTreeGridPage::MeasureLabels() {
  LabelPlan labels(*this);
  const int rows = FGridModel->rowCount();
  for (int row = 0; row < rows; ++row) {
    if (FGridModel->Items()[size_t(row)].Kind == iekItem) continue;
    labels.Add(row, FGridModel->CellText(row, igcRecognition), FGridModel->CellText(row, igcKind));
  }
  labels.Finish();
}

std::pair<int, int> TTreeGridPage::MeasureLeastTreeWidth() const {
  const TBQTreeModel::NodeId count = FTreeModel->NodeCount();
  if (count == 0) return {0, 0};
  // The longest numbers of each depth; the deeper ones start further right. A parent's node number
  // is smaller than its children's, so one pass gives every depth.
  std::vector<int> depths(count, 0);
  std::vector<std::pair<qsizetype, QStringList>> longest;  // by depth: length and the numbers of it
  for (TBQTreeModel::NodeId node = 0; node < count; ++node) {
    const TBQTreeModel::NodeId parent = FTreeModel->ParentNode(node);
    const int depth = parent == TBQTreeModel::kNoNode ? 0 : depths[parent] + 1;
    depths[node] = depth;
    if (size_t(depth) >= longest.size()) longest.resize(size_t(depth) + 1);
    const QString no = FTreeModel->ItemAt(node)->FNo().AsString();
    auto& [length, texts] = longest[size_t(depth)];
    if (no.size() > length) {
      length = no.size();
      texts.clear();
    }
    if (no.size() == length && texts.size() < 16) texts.append(no);
  }
  // Measured in the semi-bold font of sections, which is never narrower.
  QFont bold = Tree->font();
  bold.setWeight(QFont::DemiBold);
  const QFontMetrics metrics(bold);
  const QStyle* style = Tree->style();
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, Tree) + 1;
  int text = 0;
  for (size_t depth = 0; depth < longest.size(); ++depth) {
    for (const QString& no : longest[depth].second) {
      // Root nodes are indented once as well, for their branch mark.
      text = std::max(text, int(depth + 1) * Tree->indentation() + metrics.horizontalAdvance(no));
    }
  }
  // A word of text after the number: six characters of average width.
  const int word = metrics.horizontalAdvance(u' ') + 6 * metrics.averageCharWidth();
  const int image = Tree->iconSize().width() + 2 * margin;
  const int numbers = text + image + 2 * margin + 2 * Tree->frameWidth() +
                      style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Tree);
  return {numbers, numbers + word};
}

void TTreeGridPage::StartAmountScan() {
  StopAmountScan();
  if (FGridModel->rowCount() == 0) return;
  FAmountScan = std::make_unique<AmountScan>();
  for (int c : kAmountColumns) FAmountScan->columns.set(size_t(c), !dgItems->isColumnHidden(c));
  QMetaObject::invokeMethod(
      this, [this, generation = FAmountGeneration] { AmountSlice(generation, kAmountRowsPerSlice); },
      Qt::QueuedConnection);
}

void TTreeGridPage::StopAmountScan() {
  FAmountScan.reset();
  ++FAmountGeneration;
}

void TTreeGridPage::FinishAmounts() {
  if (FAmountScan) AmountSlice(FAmountGeneration, FGridModel->rowCount());
}

void TTreeGridPage::AmountSlice(int generation, int count) {
  if (generation != FAmountGeneration || !FAmountScan) return;  // a newer scan (or a close) took over
  AmountScan& scan = *FAmountScan;
  const int rows = FGridModel->rowCount();
  const int end = std::min(rows, scan.next_row + count);
  for (int row = scan.next_row; row < end; ++row) {
    const bool semi_bold = FGridModel->GetRowItem(row)->IsBQorStruct();  // sums are drawn semi-bold
    for (int c : kAmountColumns) {
      if (scan.columns.test(size_t(c))) scan.longest[size_t(c)].Add(FGridModel->CellText(row, c), semi_bold);
    }
  }
  scan.next_row = end;
  if (end < rows) {
    QMetaObject::invokeMethod(
        this, [this, generation] { AmountSlice(generation, kAmountRowsPerSlice); }, Qt::QueuedConnection);
    return;
  }
  // The columns read take the width of their longest value now, narrower than before too.
  bool changed = false;
  for (int c : kAmountColumns) {
    if (!scan.columns.test(size_t(c))) continue;
    const int longest = scan.longest[size_t(c)].Width(*FCellMetrics, *FSumMetrics);
    const int title = c >= igcDiscount ? 0 : FLeastWidths[size_t(c)];
    const int width = std::max(title, longest > 0 ? longest + CellPadding() : 0);
    changed = changed || width != FContentWidths[size_t(c)];
    FContentWidths[size_t(c)] = width;
  }
  StopAmountScan();
  // The VAT rate in a label, the currency in a price may have changed as well.
  const std::vector<TLabelNeed> labels = FLabelNeeds;
  const int price_width = FTypedPriceWidth;
  const int recognition = FContentWidths[igcRecognition];
  MeasureLabels();
  changed = changed || labels != FLabelNeeds || price_width != FTypedPriceWidth ||
            recognition != FContentWidths[igcRecognition];
  if (!changed) return;
  GridResized();
  ScheduleFitToWindow();
}

std::array<int, kItemGridColumnCount> TTreeGridPage::AmountNeeds(const TAmountCells& cells) const {
  std::array<int, kItemGridColumnCount> needs{};
  if (FContentWidths[0] == 0) return needs;  // nothing fitted yet
  const QFontMetrics& normal = *FCellMetrics;
  const QFontMetrics& semi_bold = *FSumMetrics;
  const int padding = CellPadding();
  for (const auto& [row, columns] : cells) {
    TBQItem* item = FGridModel->GetRowItem(row);
    if (item == nullptr) continue;
    const QFontMetrics& metrics = item->IsBQorStruct() ? semi_bold : normal;
    for (int c : kAmountColumns) {
      if (!columns.test(size_t(c)) || dgItems->isColumnHidden(c)) continue;  // hidden: measured when shown
      const QString text = FGridModel->CellText(row, c);
      if (!text.isEmpty()) needs[size_t(c)] = std::max(needs[size_t(c)], metrics.horizontalAdvance(text) + padding);
    }
  }
  return needs;
}

void TTreeGridPage::FitAmounts(const TAmountCells& cells, const std::array<int, kItemGridColumnCount>& before) {
  if (FContentWidths[0] == 0) return;  // nothing fitted yet
  const std::array<int, kItemGridColumnCount> after = AmountNeeds(cells);
  GrowAmountColumns(after);
  // A value that needed the whole width got shorter: another may need it still, the rows tell.
  for (int c : kAmountColumns) {
    if (before[size_t(c)] >= FContentWidths[size_t(c)] && after[size_t(c)] < before[size_t(c)]) {
      StartAmountScan();
      return;
    }
  }
}

void TTreeGridPage::ValuesChanged(TBQItem* item) {
  dgItems->viewport()->update();
  if (FContentWidths[0] == 0) return;  // nothing fitted yet
  // The item's own cells at once, so that no value shows the mark meanwhile; every row in slices,
  // so that a column also narrows again, and takes what a change of the whole LV (a discount on it,
  // the currency, the VAT rate) did to the other rows.
  if (const int row = FGridModel->GetItemRow(item); row >= 0) GrowAmountColumns(AmountNeeds(PostedCells(item, row)));
  StartAmountScan();
}

bool TTreeGridPage::GrowAmountColumns(const std::array<int, kItemGridColumnCount>& needs) {
  bool grew = false;
  for (int c : kAmountColumns) {
    if (needs[size_t(c)] <= FContentWidths[size_t(c)]) continue;
    FContentWidths[size_t(c)] = needs[size_t(c)];
    grew = true;
  }
  if (!grew) return false;
  // The text columns make room at once; the tree gives way once the window has settled.
  GridResized();
  ScheduleFitToWindow();
  return true;
}

int TTreeGridPage::TextPadding() const {
  return 2 * TextMargin(*dgItems->style(), dgItems) + (dgItems->showGrid() ? 1 : 0);
}

int TTreeGridPage::CellPadding() const {
  // The cell's margins and grid line, and air between a value and its neighbour.
  return TextPadding() + 7;
}

int TTreeGridPage::CaptionMinWidth() const { return std::max(FLeastWidths[igcCaption], FCaptionWidth); }

int TTreeGridPage::PlanWidth(int column) const {
  return std::max(FContentWidths[size_t(column)], FSampleWidths[size_t(column)]);
}

void TTreeGridPage::SetUserColumnWidth(int column, int width) {
  if (column < 0 || column >= igcDiscount) return;
  FUserSized.set(size_t(column));
  FUserWidths[size_t(column)] = width;
  dgItems->setColumnWidth(column, width);
}

int TTreeGridPage::UserColumnWidth(int column) const {
  if (column < 0 || column >= igcDiscount || !FUserSized.test(size_t(column))) return 0;
  return FUserWidths[size_t(column)];
}

std::array<int, kItemGridColumnCount> TTreeGridPage::PlanColumns(int room) const {
  std::array<int, kItemGridColumnCount> widths{};
  const auto shown = [&](int c) { return !dgItems->isColumnHidden(c); };
  const auto user = [&](int c) { return FUserSized.test(size_t(c)); };
  int taken = 0;
  for (int c = 0; c < kItemGridColumnCount; ++c) {
    if (!shown(c)) continue;
    if (user(c)) {
      widths[size_t(c)] = FUserWidths[size_t(c)];
    } else if (c == igcCaption) {
      widths[size_t(c)] = CaptionMinWidth();
    } else {
      // Never the width a column happens to have (a stretched or stored one): what it holds.
      widths[size_t(c)] = PlanWidth(c);
    }
    taken += widths[size_t(c)];
  }
  // A grid not on screen has no room of its own yet: nothing gives way for it.
  int excess = dgItems->isVisible() ? taken - room : std::min(taken - room, 0);
  const auto give_way = [&](int c, int least) {
    if (excess <= 0 || !shown(c)) return;
    const int by = std::min(excess, widths[size_t(c)] - least);
    if (by <= 0) return;
    widths[size_t(c)] -= by;
    excess -= by;
  };
  give_way(igcCaption, CaptionMinWidth());  // a short text the user widened, first
  for (int c : {int(igcRecognition), int(igcKind), int(igcNo), int(igcUnit), int(igcQuantity), int(igcUP),
                int(igcTotal), int(igcDiscount), int(igcAfterDiscount)}) {
    if (user(c)) give_way(c, PlanWidth(c));
  }
  // The short text keeps its characters while the room kept for larger amounts (the last column
  // first) and "Kennung" can give way, "Kennung" down to a few characters (its title then cut with
  // an ellipsis) beside which the labels of the sum rows still read whole.
  for (int c : kAmountsLastFirst) give_way(c, AmountLeastWidth(c));
  const int labels = RecognitionLeastWidth(widths);
  give_way(igcRecognition, std::max(FLeastWidths[igcRecognition], labels));
  give_way(igcRecognition, labels);
  // Then the air between an amount and its neighbour, and the labels of sections ("Sum.
  // Leistungsbereich", cut with an ellipsis after "Sum. ": the row's number and short text name the
  // section); those of an LV, which alone tell its sum, VAT and gross rows apart, never are. "Nr."
  // never gives way: a number, the LV's name too, stands whole.
  for (int c : kAmountsLastFirst) give_way(c, AmountTightWidth(c));
  give_way(igcRecognition, RecognitionLeastWidth(widths, true));
  // No further: the short text keeps its characters, every amount and number its values and the
  // labels of the LV their text. What the room still lacks, the grid is wider than its view and
  // scrolls across.
  if (shown(igcCaption) && !user(igcCaption) && excess < 0) widths[igcCaption] -= excess;  // the rest
  if (shown(igcCaption) && !user(igcCaption) && excess > 0) {
    // The grid scrolls: the short text takes the room up to the view's edge, so that as the grid
    // opens no column right of it is cut there (an amount cut at the edge reads as another number).
    int left = 0;
    for (int c = 0; c < kItemGridColumnCount; ++c) {
      if (c > igcCaption && left < room && room < left + widths[size_t(c)]) {
        widths[igcCaption] += room - left;
        break;
      }
      left += widths[size_t(c)];
    }
  }
  return widths;
}

int TTreeGridPage::LetterWidth() const {
  return CellPadding() + 3 * (FCellMetrics ? FCellMetrics->averageCharWidth() : 8);
}

int TTreeGridPage::AmountLeastWidth(int column) const {
  int least = FContentWidths[size_t(column)];
  // A discount column keeps its title as far as the design's width shows it.
  if (column >= igcDiscount)
    least = std::max(least, std::min(FLeastWidths[size_t(column)], FSampleWidths[size_t(column)]));
  // The unit price is the first cell a bidder types into: room for its title and a usual price.
  if (column == igcUP) least = std::max(least, FTypedPriceWidth);
  return least;
}

int TTreeGridPage::AmountTightWidth(int column) const {
  const int title = column >= igcDiscount ? std::min(FLeastWidths[size_t(column)], FSampleWidths[size_t(column)])
                                          : FLeastWidths[size_t(column)];
  // The text is drawn at fractional widths: a pixel beyond its rounded width keeps it whole.
  return std::max(AmountLeastWidth(column) - (CellPadding() - TextPadding() - 1), title);
}

int TTreeGridPage::RecognitionLeastWidth(const std::array<int, kItemGridColumnCount>& widths, bool lv_only) const {
  // A label takes the empty cells beside it at the least width each gives way to later.
  const auto least = [&](int c) {
    if (dgItems->isColumnHidden(c)) return 0;
    if (std::ranges::count(kAmountColumns, c) > 0) return std::min(widths[size_t(c)], AmountTightWidth(c));
    return widths[size_t(c)];
  };
  int labels = 0;
  for (const TLabelNeed& need : FLabelNeeds) {
    if (lv_only && !need.LV) continue;
    int room = need.Width;
    for (int c = igcKind; c < kItemGridColumnCount; ++c) {
      if (need.Beside.test(size_t(c))) room -= least(c);
    }
    labels = std::max(labels, room);
  }
  return std::min(FContentWidths[igcRecognition],
                  std::max(labels, std::min(LetterWidth(), FLeastWidths[igcRecognition])));
}

int TTreeGridPage::NeededWidth() const {
  // As PlanColumns leaves them once the room kept for larger amounts and "Kennung" have given way, the
  // labels of sections too: the tree keeps what its numbers need for them.
  std::array<int, kItemGridColumnCount> kept{};
  for (int c = 0; c < kItemGridColumnCount; ++c) {
    if (dgItems->isColumnHidden(c)) continue;
    if (c == igcCaption) {
      kept[size_t(c)] = CaptionMinWidth();
    } else if (std::ranges::count(kAmountColumns, c) > 0) {
      kept[size_t(c)] = AmountLeastWidth(c);
    } else {
      kept[size_t(c)] = PlanWidth(c);
    }
  }
  kept[igcRecognition] = dgItems->isColumnHidden(igcRecognition) ? 0 : RecognitionLeastWidth(kept, true);
  int sum = 0;
  for (int width : kept) sum += width;
  return sum;
}

int TTreeGridPage::ComfortableWidth() const {
  const std::array<int, kItemGridColumnCount> widths = PlanColumns(std::numeric_limits<int>::max() / 2);
  int sum = 0;
  for (int c = 0; c < kItemGridColumnCount; ++c) {
    if (!dgItems->isColumnHidden(c)) sum += c == igcCaption ? CaptionMinWidth() : widths[size_t(c)];
  }
  return sum;
}

void TTreeGridPage::GridResized() {
  if (FContentWidths[0] == 0) return;  // nothing fitted yet
  const std::array<int, kItemGridColumnCount> widths = PlanColumns(ColumnRoom(*dgItems));
  FFitting = true;
  for (int c = 0; c < kItemGridColumnCount; ++c) {
    if (!dgItems->isColumnHidden(c) && dgItems->columnWidth(c) != widths[size_t(c)])
      dgItems->setColumnWidth(c, widths[size_t(c)]);
  }
  FFitting = false;
}

void TTreeGridPage::ScheduleFitToWindow() {
  if (FFitQueued) return;
  FFitQueued = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        FFitQueued = false;
        FitToWindow();
      },
      Qt::QueuedConnection);
}

void TTreeGridPage::FitToWindow() {
  const bool columns = dgItems->isVisible() && FContentWidths[0] != 0;
  // Across: the tree takes its chosen width where the columns leave room for it, never less than
  // its numbers need.
  if (FMain.spTree->indexOf(Tree) == 0 && FMain.spTree->count() == 2 && FMain.spTree->isVisible()) {
    const QList<int> sizes = FMain.spTree->sizes();
    // None chosen: the width the window first showed is the one it keeps coming back to, and the
    // tree never grows past it on its own.
    if (FChosenTreeWidth == 0) FChosenTreeWidth = sizes[0];
    int tree = FChosenTreeWidth;
    const int total = sizes[0] + sizes[1];
    if (columns) {
      // The room of the columns with the tree at 0 pixels.
      const int room = ColumnRoom(*dgItems) + sizes[0];
      // So that every column shows what it holds, the tree gives way down to its numbers and a word;
      // so that the short text keeps its characters, further down to its numbers beside their images,
      // never below: what the columns then lack, the grid scrolls across. A window too narrow for
      // both keeps half of it for the pages.
      const auto give_way = [&](int needed, int least) {
        const int lack = needed - (room - tree);
        return lack > 0 ? std::max(tree - lack, std::min({tree, least, total / 2})) : tree;
      };
      tree = std::min(give_way(ComfortableWidth(), std::max(FLeastTreeWidth, kLeastTreeWidth)),
                      give_way(NeededWidth(), std::max(FNumbersTreeWidth, kLeastTreeWidth)));
    }
    tree = std::min(tree, total);
    if (tree > 0 && tree != sizes[0]) FMain.spTree->setSizes({tree, total - tree});
  }
  if (!columns) return;
  GridResized();

  // Down: the long text below the grid takes its chosen height where the grid still shows its rows,
  // and gives way down to its least useful height where it does not.
  auto* splitter = qobject_cast<QSplitter*>(dgItems->parentWidget());
  if (splitter == nullptr || splitter->orientation() != Qt::Vertical || splitter->count() < 2) return;
  const int grid = splitter->indexOf(dgItems);
  const int text = splitter->count() - 1;
  if (grid < 0 || grid == text) return;
  if (FTextSplitter != splitter) {
    // The height the user drags the long text to is the one the window gives back later.
    FTextSplitter = splitter;
    connect(splitter, &QSplitter::splitterMoved, this, [this, splitter] {
      if (splitter->count() >= 2) FChosenTextHeight = splitter->widget(splitter->count() - 1)->height();
    });
  }
  QList<int> sizes = splitter->sizes();
  if (FChosenTextHeight == 0) FChosenTextHeight = sizes[text];
  int height = FChosenTextHeight;
  QScrollBar* across = dgItems->horizontalScrollBar();
  const int needed = kMinGridRows * dgItems->verticalHeader()->defaultSectionSize() +
                     dgItems->horizontalHeader()->height() + 2 * dgItems->frameWidth() +
                     (across->isVisible() ? across->height() : 0);
  const int lack = needed - (sizes[grid] + sizes[text] - height);
  if (lack > 0) {
    const int least = std::max(splitter->widget(text)->minimumSizeHint().height(), kLeastTextHeight);
    height = std::max(height - lack, std::min(height, least));
  }
  if (height == sizes[text]) return;
  sizes[grid] += sizes[text] - height;
  sizes[text] = height;
  splitter->setSizes(sizes);
}

void TTreeGridPage::PageChanged(QWidget* page) {
  if (page == FMain.tbsGrid) ScheduleFitToWindow();
}

void TTreeGridPage::ProjectBeforeOpen84() { ClearEntry(); }

void TTreeGridPage::ProjectAfterOpen84() {
  // A bid read back renews the marks of the first BQ.
  if (!FTreeModel->ChildrenOf(nullptr).empty()) StartMarks(0, 1);
  // Its amounts may need wider columns.
  StartAmountScan();
  dgItems->viewport()->update();
}

void TTreeGridPage::UpdateControls(bool /*open*/, bool /*writable*/) {
  ApplyDiscountCols();
  dgItems->viewport()->update();
  UpdateGotoCommands();
}

void TTreeGridPage::LanguageChanged() {
  emit FGridModel->headerDataChanged(Qt::Horizontal, 0, kItemGridColumnCount - 1);
  UpdateDiscountButton();
}

bool TTreeGridPage::PageChanging(QWidget* /*to*/) { return PostShown(); }

// ---- For the other pages ----

void PostGridItemEdits(TwnMain& main) {
  if (TTreeGridPage* page = PageOf(main)) page->PostEdits();
}

TBQItem* GetCurrentItem(TwnMain& main) {
  TTreeGridPage* page = PageOf(main);
  return page != nullptr ? page->GetCurrentItem() : nullptr;
}

void GridValuesChanged(TwnMain& main, TBQItem* item) {
  if (TTreeGridPage* page = PageOf(main)) page->ValuesChanged(item);
}

void UpdateCompletionMarks(TwnMain& main, TBQItem* item) {
  if (TTreeGridPage* page = PageOf(main)) page->UpdateMarks(item);
}

bool SelectNextNode(TwnMain& main, bool forward) {
  TTreeGridPage* page = PageOf(main);
  return page != nullptr && page->SelectNextNode(forward);
}

void CheckOverlappingDiscount(TwnMain& main, TBQItem* item) {
  if (TTreeGridPage* page = PageOf(main)) page->CheckOverlappingDiscount(item);
}

void RegisterTreeAndGridPage() {
  RegisterMainPage(MainPageKind::kTreeAndGrid, [](TwnMain& main) { return std::make_unique<TTreeGridPage>(main); });
  TMainCommands& c = MainCommands();
  c.ShowDiscountCols = [](TwnMain& main) {
    if (TTreeGridPage* page = PageOf(main)) page->ToggleDiscountCols();
  };
  c.Contents = [](TwnMain& main) {
    if (TTreeGridPage* page = PageOf(main)) page->Contents();
  };
  c.GotoNextItem = [](TwnMain& main) {
    if (TTreeGridPage* page = PageOf(main)) page->GotoItem(true);
  };
  c.GotoPreviousItem = [](TwnMain& main) {
    if (TTreeGridPage* page = PageOf(main)) page->GotoItem(false);
  };
}

void SetDiscountOverlapDialog(DiscountOverlapDialog dialog) { OverlapDialog() = std::move(dialog); }
