// The BQ tree and the item grid of the main window as one page of the window: the tree view on the
// left with kind images and completion marks, the grid dgItems on the page "Tabelle" with its editor,
// the entry of prices by keyboard, tree and grid kept on the same item, and the discount columns.
// A typed text stays pending (FEDText) until the cell, the row, the page or the focus changes or a
// command posts; a text that is no number is shown as a message and its cell gets it back in a
// reopened editor, so nothing typed is lost. Registered as MainPageKind::kTreeAndGrid.
// Main (GUI) thread only.
#pragma once

#include <algorithm>
#include <array>
#include <bitset>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStyledItemDelegate>
#include <QTableView>

#include "app/widgets/UMain.Grid.h"
#include "app/widgets/UMain.Tree.h"
#include "app/widgets/UMain.h"

class QSplitter;
class QTreeView;
class TBQItem;
class TTreeGridPage;

// The grid dgItems: a table view that hands current-cell changes, Enter and double clicks to its page.
// A digit, sign or separator typed while a cell that takes no value is current goes into the row's
// price cell (TTreeGridPage::PriceColumn), or is refused aloud when the row has none: nothing typed
// is dropped in silence.
class TItemGridView final : public QTableView {
  Q_OBJECT

 public:
  TItemGridView(TTreeGridPage& page, QWidget* parent);

  // Leaves the open editor without taking its text.
  void LeaveEditor();
  // The open editor, nullptr when none.
  [[nodiscard]] QLineEdit* Editor() const { return FEditor; }
  // The text a cell shows as it is drawn now: its value, the mark ("###") of a number or amount that
  // does not fit, or a text cut with "…".
  [[nodiscard]] QString ShownText(const QModelIndex& index) const;
  // The title of a column as the header draws it now: whole, or the characters that fit its room and
  // "…".
  [[nodiscard]] QString ShownTitle(int column) const;
  void SetEditor(QLineEdit* editor) { FEditor = editor; }

 protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QPointer<TTreeGridPage> FPage;  // the page dies before the window's widgets
  QPointer<QLineEdit> FEditor;
};

// The in-place editor of the grid: a line edit with the cell's edit text selected. It never writes
// into the model itself: the page posts the pending text. It also draws the cells: a number or amount
// that does not fit its cell is never cut or elided (a bidder would read another number) but shown
// as a row of "#", as spreadsheets do, with the whole value in the cell's tool tip. A BQ's number is
// its name ("442 Neubau"): text, cut like the other texts where it must be.
class TItemGridDelegate final : public QStyledItemDelegate {
  Q_OBJECT

 public:
  TItemGridDelegate(TTreeGridPage& page, QObject* parent);

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;
  // The option a cell is drawn with, its text the mark where a number does not fit.
  void CellOption(QStyleOptionViewItem* option, const QModelIndex& index) const { initStyleOption(option, index); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 private:
  QPointer<TTreeGridPage> FPage;
};

// Kind images of the tree nodes and the completion mark drawn over them; the node under the mouse is
// drawn as a link (hot tracking).
class TBQTreeDelegate final : public QStyledItemDelegate {
  Q_OBJECT

 public:
  TBQTreeDelegate(const TBQTreeModel& model, QTreeView& tree);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 private:
  const TBQTreeModel& FModel;
  QTreeView& FTree;
};

// The image of a tree node by item kind (0: none): 1/2 BQ or section closed/open, 3 position, 4
// without index, 7 sum description, 8 both, 5 pre-remark, 6 remark, 9 sub-description, 10 markup
// item, 11 performance description, 12 performance text, 13 sum remark. 14 is the completion mark.
[[nodiscard]] int TreeImageIndex(TBQItem* item, bool expanded);

// Registers the page and the window commands it serves (discount columns, contents, previous and next
// item). Start-up only.
void RegisterTreeAndGridPage();

class TTreeGridPage final : public QObject, public TMainPage {
  Q_OBJECT

 public:
  explicit TTreeGridPage(TwnMain& main);
  ~TTreeGridPage() override;

  // ---- The window's events ----
  void PostEdits() override;
  void ProjectBeforeClose() override;
  void ProjectAfterOpen() override;
  void ProjectBeforeOpen84() override;
  void ProjectAfterOpen84() override;
  bool Navigate(TBQItem* item) override;
  void UpdateControls(bool open, bool writable) override;
  void LanguageChanged() override;
  bool PageChanging(QWidget* to) override;
  void PageChanged(QWidget* page) override;

  // ---- Operations (see UMain.Grid.h) ----
  // Posts the pending text; raises EConvertError for a text that is no number (the text stays).
  void PostItemEdits();
  [[nodiscard]] TBQItem* GetCurrentItem() const;
  void UpdateMarks(TBQItem* item);
  // Computes the marks still queued after opening or reading a bid back (they follow in slices).
  void FinishMarks();
  bool SelectNextNode(bool forward);
  void CheckOverlappingDiscount(TBQItem* item);
  // The discount columns 8 and 9: shown, hidden, and the user's toggle (mniShowDiscountColsClick),
  // which hides them when they are shown and shows them when not. Unless the user switched them on,
  // they are shown while the bid has a discount, except after the user hid them then (until its
  // discounts are gone or another tender opens). The button and the menu command always say what a
  // click does to the columns as they are shown.
  void ShowDiscountCols();
  void HideDiscountCols();
  void ToggleDiscountCols();
  // Whether the user switched the columns on (what the settings keep), as at a start.
  void SetDiscountColsByUser(bool on);
  [[nodiscard]] bool DiscountColsVisible() const { return FDiscountColsVisible; }
  // Widths of the columns the user has not sized: each fits its title (as wide as the header draws
  // it, no wider) and its content (the number column the longest number of the tender in the font of
  // its row, the amounts their longest value, with room for a large amount while the grid has it), and
  // the short text takes the room that remains in the grid. Also the least width of the tree (its numbers and a word of
  // text). Runs after opening; the room is shared anew whenever the grid changes size: when it lacks room, the tree,
  // the room kept for larger amounts and "Kennung" give way, the short text not below kCaptionChars characters, a
  // number never: the grid then scrolls across (PlanColumns).
  void FitColumns();
  // After the window opened, changed size or showed the grid page, and after an amount column changed:
  // the tree and the long text below the grid take their chosen extents where the window has room
  // for them, never more. When the columns do not fit the grid or fewer than kMinGridRows rows show,
  // the tree and the long text below the grid give way first (the tree down to its least width, and
  // so that the short text keeps its characters down to its numbers beside their images, never
  // further; the text down to its least useful height), then the columns as PlanColumns says: the short text keeps room
  // for about kCaptionChars characters, every amount and number its values, the labels of the LV's sum rows their text;
  // where that is more than the grid has, the grid is wider than its view and scrolls across. The chosen extents and
  // widths stay what the user chose. The columns only while the grid page is shown.
  void FitToWindow();
  // Reads the amounts still queued after opening (they follow in slices) and widens the columns.
  void FinishAmounts();
  // GridValuesChanged (app/widgets/UMain.Grid.h): the grid draws the values anew and its amount
  // columns fit them as after opening, the cells of `item` (may be nullptr) at once.
  void ValuesChanged(TBQItem* item);
  // FitToWindow once the window's layout has settled (queued; several calls run it once).
  void ScheduleFitToWindow();
  // Rows of the grid that the window keeps in view when it has to make room (1024 x 768 holds them).
  static constexpr int kMinGridRows = 15;
  // Characters of the short text that the grid keeps while the tree, "Kennung" and the room kept for
  // larger amounts give way, and after them too (the grid then scrolls across): what a bidder reads to
  // know the position.
  static constexpr int kCaptionChars = 20;
  // Short texts whose first kCaptionChars characters are measured for their width: the first ones of
  // the tender, so that a large tender opens as fast as a small one.
  static constexpr int kCaptionSamples = 256;
  // Columns whose width the user set (by dragging, or restored from the settings): fitting leaves
  // them alone and only those of columns 0 to 7 are stored. The discount columns count only while
  // the user drags their edge: a width they were given otherwise is never taken as their own.
  [[nodiscard]] std::bitset<kItemGridColumnCount> UserSizedColumns() const { return FUserSized; }
  // A width of the user's for one of columns 0 to 7 (restored from the settings).
  void SetUserColumnWidth(int column, int width);
  // The width the user gave a column (0 when none): what the settings keep, also while a small window
  // shows the column narrower.
  [[nodiscard]] int UserColumnWidth(int column) const;
  // The tree's width and the height of the long text below the grid as the user chose them (dragged,
  // or restored from the settings); 0: none chosen, the extent stays as it is. The window gives them
  // back whenever it has room and narrows them only while it lacks it: these, never what a small
  // window forced, are what the settings keep.
  void SetChosenTreeWidth(int width) { FChosenTreeWidth = std::max(width, 0); }
  void SetChosenTextHeight(int height) { FChosenTextHeight = std::max(height, 0); }
  [[nodiscard]] int ChosenTreeWidth() const { return FChosenTreeWidth; }
  [[nodiscard]] int ChosenTextHeight() const { return FChosenTextHeight; }
  // The width the tree needs to show its longest number at its depth, with its image, and a word of
  // text: the tree gives way below it only so that the short text keeps its characters, and never
  // below its numbers (in a window too narrow for both, below half the window). 0 until a tender is
  // open.
  [[nodiscard]] int LeastTreeWidth() const { return FLeastTreeWidth; }
  // "&Inhaltsverzeichnis": the tree folded to the first level, the selection on its level-1 node.
  void Contents();
  // "Nächste Position" / "Vorherige Position": a Down / Up key for the tree. Each command is enabled
  // while the grid is not the active control and the selected node has a next / previous node.
  void GotoItem(bool next);
  void UpdateGotoCommands();

  [[nodiscard]] TItemGridView* Grid() const { return dgItems; }
  [[nodiscard]] TBQTreeModel& TreeModel() const { return *FTreeModel; }
  [[nodiscard]] TItemGridModel& GridModel() const { return *FGridModel; }
  // The pending entry: whether a typed text waits, and the text.
  [[nodiscard]] bool EDModified() const { return FEDModified; }
  [[nodiscard]] const QString& EDText() const { return FEDText; }

  // ---- From the grid and its editor ----
  // The cell that takes a price typed on `row`: the unit price, else the free quantity or the markup
  // item's percentage (the cells Enter walks to); -1 when the row takes neither.
  [[nodiscard]] int PriceColumn(int row) const;
  // A price typed on a row that takes none: a beep and a note in the status bar.
  void RefusePriceKey();
  void GridCellChanged(const QModelIndex& current, const QModelIndex& previous);
  // Enter (backward: Shift+Enter): the next / previous price cell with its editor open.
  void GridEnter(bool backward);
  void GridDoubleClicked();
  // The delegate opened an editor on `index`; gives the text it starts with.
  [[nodiscard]] QString EditorOpened(QLineEdit* editor, const QModelIndex& index);
  void EditorTextEdited(const QString& text);
  // The editor of the cell (row, column) refused or cut a paste: the status bar says so, naming the
  // item and the column.
  void EditorPasteNote(int row, int column, const QString& note);
  void EditorCancelled();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetUpTree();
  void SetUpGrid();
  void TreeCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
  // The next (or previous) node of `node` in tree order, collapsed ones included; invalid at the ends.
  [[nodiscard]] QModelIndex NextNode(const QModelIndex& node, bool forward) const;
  // With Alt alone held, the tree's moving keys typed anywhere in the window but in the grid go to the
  // tree; true when `key` was taken.
  bool ForwardAltKey(QObject* watched, const QKeyEvent& key);
  void FocusChanged(QWidget* old, QWidget* now);
  // PostItemEdits with the message shown; false when it failed (the cell then gets its text back).
  bool PostShown();
  // Puts the current cell back on the pending entry's cell and reopens its editor with the typed text
  // (queued: Qt finishes the change of the current cell first).
  void RestoreEdit();
  [[nodiscard]] bool GridIsActive() const;
  void ClearEntry();
  void NotifyCurrentItem();
  void SelectTreeItem(TBQItem* item);
  // Makes the row of `item` the grid's current row (keeping the column), without posting.
  void SelectGridItem(TBQItem* item);
  void ComputeMark(TBQTreeModel::NodeId node);
  // Computes the marks of the items of the BQs [first, end) in slices from the event loop, replacing
  // a pass under way.
  void StartMarks(TBQTreeModel::NodeId first, TBQTreeModel::NodeId end);
  [[nodiscard]] bool MarksPending() const { return !FMarkPath.empty() || FMarkNextBQ < FMarkEndBQ; }
  // Computes the marks of at most `count` nodes still to do.
  void MarkNodes(size_t count);
  void StopMarks();
  void MarkSlice(int generation);
  void CollapseAll(const QModelIndex& index);
  friend class TItemGridView;
  // Gives the columns the widths of PlanColumns for the grid's room.
  void GridResized();
  // The widths of the visible columns for `room` pixels (hidden ones 0), the short text taking what
  // the others leave. Columns the user sized keep their widths, the others fit their content, an
  // amount column with room for a large amount (PlanWidth). Where they do not fit, they give way in
  // this order: the short text the user widened down to CaptionMinWidth, the other columns the user
  // widened down to PlanWidth, the amount columns down to AmountLeastWidth (the last column first),
  // "Kennung" down to its title and further to RecognitionLeastWidth (its title cut with an ellipsis,
  // every sum row's label whole), the amount columns down to AmountTightWidth, and "Kennung" further
  // so that only the labels of an LV stay whole. No further: the short text keeps CaptionMinWidth, no
  // amount column gives way below its values, "Nr." never below its numbers (a BQ's name too), and
  // what the room still lacks the grid scrolls across (the widths then sum to more than `room`; the
  // short text then reaches so far that no column right of it is cut at the edge of `room`).
  [[nodiscard]] std::array<int, kItemGridColumnCount> PlanColumns(int room) const;
  // The width of a column that neither the user sized nor the room squeezes: its content, an amount
  // column at least the room for a large amount.
  [[nodiscard]] int PlanWidth(int column) const;
  // The width an amount column gives way down to: its longest value and its title, the unit price
  // also a usual price (FTypedPriceWidth), a discount column its title as far as the design's width
  // shows it.
  [[nodiscard]] int AmountLeastWidth(int column) const;
  // The same without the air beside the values (CellPadding): what an amount column keeps once
  // "Kennung" has given way, the least it ever gets.
  [[nodiscard]] int AmountTightWidth(int column) const;
  // The width "Kennung" gives way down to, the other columns `widths` wide: a few characters and the
  // ellipsis, and what the label of each sum, VAT and gross row needs beside the empty cells it takes
  // (with `lv_only` only those of an LV: "Sum. LV", "19,0 % MwSt.", "Brutto").
  [[nodiscard]] int RecognitionLeastWidth(const std::array<int, kItemGridColumnCount>& widths,
                                          bool lv_only = false) const;
  // A few characters, the ellipsis and the cell's margins.
  [[nodiscard]] int LetterWidth() const;
  // Measures the labels of the sum, VAT and gross rows and a usual price (FLabelNeeds,
  // FTypedPriceWidth), and lets each label take the empty cells beside it ("Art" to "Einheit") up to
  // the first that holds something.
  void MeasureLabels();
  // MeasureLabels row by row, for a caller that reads each row's label and "Art" text already
  // (FitColumns).
  class LabelPlan;
  // The room the columns take before the tree has to give way: as PlanColumns places them with the
  // short text at CaptionMinWidth. The tree gives way for it down to its least width.
  [[nodiscard]] int ComfortableWidth() const;
  // The width the short text keeps: kCaptionChars characters of the tender's short texts and an
  // ellipsis (FCaptionWidth), at least its title.
  [[nodiscard]] int CaptionMinWidth() const;
  // The widths the tree needs for the open tender: its numbers beside their images, and with a word
  // of text after them (LeastTreeWidth).
  [[nodiscard]] std::pair<int, int> MeasureLeastTreeWidth() const;
  // The room the columns take once the room kept for larger amounts and "Kennung" have given way (the
  // labels of sections too), with the short text at CaptionMinWidth: the tree gives way for it down to
  // its numbers beside their images.
  [[nodiscard]] int NeededWidth() const;
  // What a cell needs beside its text to show it whole: the margins the style draws it with and the
  // grid line.
  [[nodiscard]] int TextPadding() const;
  // What a cell of a value needs beside it: TextPadding and a little air.
  [[nodiscard]] int CellPadding() const;
  // The widths the texts of the cells (rows, each with its shown amount columns) need, by column (0
  // for none).
  using TAmountCells = std::vector<std::pair<int, std::bitset<kItemGridColumnCount>>>;
  [[nodiscard]] std::array<int, kItemGridColumnCount> AmountNeeds(const TAmountCells& cells) const;
  // The cells whose amounts a posting for `item`, whose row is `row`, may change: its row, the sums
  // above it, and the markup items on screen (their base moves).
  [[nodiscard]] TAmountCells PostedCells(TBQItem* item, int row) const;
  // After a posting changed the cells: widens the amount columns where their texts (`before` the
  // posting: what AmountNeeds gave then) need more room now; where a cell that held a column's width
  // got shorter, the column is measured anew over all rows (StartAmountScan) and may shrink.
  void FitAmounts(const TAmountCells& cells, const std::array<int, kItemGridColumnCount>& before);
  // Takes the widths the amounts need (by column, 0 for none) where they exceed the fitted ones.
  bool GrowAmountColumns(const std::array<int, kItemGridColumnCount>& needs);
  // Reads the amounts of every row for the shown amount columns, in slices from the event loop, and
  // fits the columns to them at the end, narrower ones too; replaces a scan under way.
  void StartAmountScan();
  void StopAmountScan();
  // Reads the next `count` rows of the scan; the last slice widens the columns.
  void AmountSlice(int generation, int count);
  // Shows or hides the discount columns as the user's choice and the bid's discounts say, and the
  // button with them.
  void ApplyDiscountCols();
  void UpdateDiscountButton();
  [[nodiscard]] int FindPriceRow(int from, bool backward, int& column) const;

  TwnMain& FMain;
  // Owned through Qt's parents: the models by this page, the views by the window.
  TBQTreeModel* FTreeModel = nullptr;
  TItemGridModel* FGridModel = nullptr;
  QTreeView* Tree = nullptr;
  TItemGridView* dgItems = nullptr;

  // The pending entry: the cell whose editor was opened, its text then (FEDOrig) and as typed.
  bool FEDModified = false;
  QString FEDOrig;
  QString FEDText;
  int FEDRow = -1;
  int FEDColumn = -1;
  std::optional<QString> FReopenText;  // set while RestoreEdit reopens the editor
  bool FRestorePending = false;        // a put-back is queued; no further posting until it ran
  bool FPosting = false;               // PostShown is showing its message
  bool FSyncing = false;               // tree and grid are being put on the same item

  // Completion marks still to compute after an open, walked depth first with children before their
  // parent: the path from a BQ down to the node being visited, each with its next child to visit,
  // then the BQs [FMarkNextBQ, FMarkEndBQ) still to start.
  struct TMarkStep {
    TBQTreeModel::NodeId Node;
    TBQTreeModel::NodeId NextChild;
  };
  std::vector<TMarkStep> FMarkPath;
  TBQTreeModel::NodeId FMarkNextBQ = 0;
  TBQTreeModel::NodeId FMarkEndBQ = 0;
  int FMarkGeneration = 0;  // a queued slice of an older pass does nothing

  // Column widths: set by the user (as chosen), the widths fitted to the tender's content (without
  // the short text, which takes the rest; an amount column its title and longest value), the room
  // kept for a large amount in the amount columns, and the titles, which the columns give way to
  // while FitColumns sets them.
  std::bitset<kItemGridColumnCount> FUserSized;
  std::array<int, kItemGridColumnCount> FUserWidths{};
  std::array<int, kItemGridColumnCount> FContentWidths{};
  std::array<int, kItemGridColumnCount> FSampleWidths{};
  std::array<int, kItemGridColumnCount> FLeastWidths{};
  int FCaptionWidth = 0;  // kCaptionChars characters of the tender's short texts and an ellipsis
  // The labels of the sum, VAT and gross rows: by the empty cells a label takes beside "Kennung" and
  // by whether it is an LV's, the widest of them (semi-bold, with the cell's margins).
  struct TLabelNeed {
    std::bitset<kItemGridColumnCount> Beside;
    bool LV = false;
    int Width = 0;
    bool operator==(const TLabelNeed&) const = default;
  };
  std::vector<TLabelNeed> FLabelNeeds;
  int FTypedPriceWidth = 0;  // a usual unit price ("1.234,56 €") in a cell
  bool FHeaderDrag = false;  // the user drags a column's edge in the grid's header
  // Extents the user chose (SetChosenTreeWidth), and the tree's least width for the open tender.
  int FChosenTreeWidth = 0;
  int FChosenTextHeight = 0;
  int FLeastTreeWidth = 0;
  int FNumbersTreeWidth = 0;  // the tree's numbers beside their images, without the word of LeastTreeWidth
  const QSplitter* FTextSplitter = nullptr;  // the splitter of grid and long text, once FitToWindow saw it
  bool FFitting = false;
  bool FFitQueued = false;  // a FitToWindow waits for the window's layout to settle
  // The grid's fonts as FitColumns found them: cells, and the semi-bold sum rows.
  std::optional<QFontMetrics> FCellMetrics;
  std::optional<QFontMetrics> FSumMetrics;
  struct AmountScan;
  std::unique_ptr<AmountScan> FAmountScan;  // the scan of the amounts under way, if any
  int FAmountGeneration = 0;                // a queued slice of an older scan does nothing

  bool FDiscountColsVisible = false;  // the user switched the discount columns on
  bool FDiscountColsHidden = false;   // the user hid them while the bid's discounts showed them
  bool FCheckOverlappingDiscount = true;
};
