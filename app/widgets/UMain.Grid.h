// The item grid of the main window as a Qt table model: one row per BQ item (FItems, built in one
// pass from the tree model), a sum row after each BQ and section, VAT and gross rows after each BQ.
// FItemsDic finds an item's own row by its tree node. Texts are made in data() from the model's cached totals and
// never stored. One pure function (IsItemCellEditable) decides which cells take typed values, for
// flags(), the cell colour and the editor alike.
// Main (GUI) thread only. The model does not own the items or the project controller.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include <QAbstractTableModel>

#include "app/widgets/UMain.Tree.h"
#include "foundation/Currency.h"
#include "model/RUZU.DB.Types.BQ.h"

class QWidget;
class TBQBiddData;
class TBQItem;
class TDProject;
class TwnMain;

enum TItemEntryKind : uint8_t { iekItem, iekSum, iekVAT, iekGross };

struct TItemRec {
  TBQItem* Item = nullptr;
  TItemEntryKind Kind = iekItem;
};

// Grid columns; the index is the same for settings, drawing and editing.
enum TItemGridColumn : uint8_t {
  igcRecognition,
  igcKind,
  igcNo,
  igcCaption,
  igcQuantity,
  igcUnit,
  igcUP,
  igcTotal,
  igcDiscount,
  igcAfterDiscount,
};
inline constexpr int kItemGridColumnCount = 10;
inline constexpr int kItemGridRowHeight = 25;
// Default widths of columns 0 to 9; the discount columns are 8 and 9.
inline constexpr int kItemGridDefaultWidths[kItemGridColumnCount] = {120, 30, 80, 240, 115, 55, 115, 125, 60, 105};

// What editability needs to know of an item.
struct TItemEditInfo {
  bool IsMarkupPos = false;
  bool IsQuantityAble = false;
  bool IsFreeQuantity = false;
  bool IsUPAble = false;
  bool IsUPSplitt = false;
  bool IsDiscountAble = false;
  bool IsRemoved = false;  // in the estimate, its own removal or a parent's
};
[[nodiscard]] TItemEditInfo ItemEditInfo(TBQItem* item);

// Column 4 of a markup item or of an item with a free quantity, column 6 of an item with a unit
// price that is not split, column 8 of a discountable item; only on the item's own row, never for
// a removed item or after a failed write test.
[[nodiscard]] bool IsItemCellEditable(const TItemEditInfo& info, TItemEntryKind row_kind, int column,
                                      bool write_test_failed);

// A unit price typed for `item`, as it is stored: read with ProgramFormatSettings() and rounded
// commercially to the item's unit-price decimals, so that the stored price is the one shown and
// printed. `text` is trimmed and not empty; a text that is no number raises EConvertError. The grid
// and the detail view read every typed unit price (and component) through it.
[[nodiscard]] Currency ReadTypedUP(TDProject& project, TBQItem& item, const QString& text);
// The note on a unit price typed with more places than `item` takes, when the places dropped change
// its value: what was taken, as the read-back of a bid names it ("Position 01.0020.: Der Wert
// "12,3456" (EP) hat mehr Nachkommastellen als das Projekt und wurde als 12,346 übernommen.").
// Empty when nothing was lost ("12,3400" where 3 are taken). `name` names the value ("EP", or a
// component's name). Requires a text that ReadTypedUP reads.
[[nodiscard]] QString TypedUPRoundedNote(TDProject& project, TBQItem& item, const QString& text, const QString& name);

class TItemGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The tree model gives the structure; the controller the bid data, formats and write test.
  TItemGridModel(TDProject& project, const TBQTreeModel& tree, QObject* parent = nullptr);

  // BuildItemRows: walks the tree model depth first. Build again after the tree was built.
  void Build();
  // Empties the grid and gives its memory back.
  void Clear();

  [[nodiscard]] const std::vector<TItemRec>& Items() const { return FItems; }
  // The index in Items() of the item's own row, -1 when none.
  [[nodiscard]] int GetItemRow(TBQItem* item) const;
  // The item of Items()[index], nullptr outside.
  [[nodiscard]] TBQItem* GetRowItem(int index) const;
  // The index in Items() of the sum row of a BQ or section (its VAT and gross rows follow a BQ's);
  // -1 for other items.
  [[nodiscard]] int GetSumRow(TBQItem* item) const;

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                    int role = Qt::DisplayRole) const override;
  [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

  // The text of a cell as the grid shows it; empty when making it fails.
  [[nodiscard]] QString CellText(int row, int column) const;
  // Whether the number on a row is text: a BQ's number is its name ("442 Neubau"), while sections
  // and positions carry an OZ of the numbering mask.
  [[nodiscard]] bool NumberIsText(int row) const;

  // The editor's text of a cell (no thousands separators, no currency; empty when the value is
  // null): the quantity or markup percentage, the unit price, the discount (an amount for a BQ or
  // section whose discount is not a percentage).
  [[nodiscard]] QString EditText(int row, int column) const;
  // Takes a typed text into the bid data of the row's item: column 4 the quantity (a markup item's
  // percentage), 6 the unit price rounded commercially to the unit-price decimals, 8 the discount;
  // an empty text clears the value. Nothing for a cell that is not editable (false). A text that is
  // no number raises EConvertError and changes nothing. Announces the changed cells. A discount is
  // taken rounded to the places the bid carries (RoundTypedDiscount); TakeEntryNote then says so.
  bool PostEdit(int row, int column, const QString& text);
  // The note of the last PostEdit that rounded what was typed, emptied by taking it; empty when none.
  [[nodiscard]] QString TakeEntryNote() { return std::exchange(FEntryNote, QString()); }

 private:
  [[nodiscard]] bool IsDataIndex(const QModelIndex& index) const;
  [[nodiscard]] TBQBiddData* BiddData(TBQItem* item) const;
  void AddRows(TBQTreeModel::NodeId node);
  [[nodiscard]] QString MakeCellText(const TItemRec& rec, int column) const;

  TDProject& FProject;
  const TBQTreeModel& FTree;
  std::vector<TItemRec> FItems;
  std::vector<int> FItemsDic;  // by tree node: the index in FItems of the item's own row
  std::vector<int> FSumRows;   // by tree node: the index of the sum row of a BQ or section, else -1
  QString FEntryNote;          // set by PostEdit when it rounded a typed value
};

// A discount typed for `bid` with the discount kind `kind` (a percentage, or an amount for a section's
// absolute or lump-sum discount), rounded to the places the bid takes: a percentage to the project's
// discount places, which are no more than the bid's format carries, an amount to those of total
// prices. `note` gets the German message that says so when the value had more places; else it stays
// as it was. The grid, the detail view and the discount dialog take every typed discount through it.
[[nodiscard]] double RoundTypedDiscount(TBQBiddData& bid, TDiscountKind kind, double value, QString& note);

// ---- The tree-and-grid page of the main window, for the other pages ----
// Implemented in app/widgets/UMain.GridView.cpp. Each takes the main window and does nothing (gives
// nullptr or false) when no tree-and-grid page is registered.

// Posts the grid's pending typed text (the editor's FEDText) into the bid data of its cell's item and
// renews the completion marks of the item and its parents. A text that is no number raises
// EConvertError with its German message; the text then stays pending and the grid reopens its editor.
void PostGridItemEdits(TwnMain& main);
// The current item: the selected tree node's item when the tree has the focus or the grid page is
// not the current page, else the item of the current grid row (the BQ or section a sum, VAT or gross
// row totals); nullptr without one.
[[nodiscard]] TBQItem* GetCurrentItem(TwnMain& main);
// Recomputes the completion mark of `item` and of each of its parents, innermost first (after a
// posting or an edited text addition).
void UpdateCompletionMarks(TwnMain& main, TBQItem* item);
// Selects the next (or previous) tree node in tree order and makes it visible; false at either end
// or without a selected node.
bool SelectNextNode(TwnMain& main, bool forward);
// After a discount was posted for `item`: when a parent already carries a discount, tells the user
// that both apply, once per posting, until the user clears the box's check box (then never again
// while the window lives). Only for a position or markup item whose rounded discount is not 0.
void CheckOverlappingDiscount(TwnMain& main, TBQItem* item);

// The information box of CheckOverlappingDiscount with its check box "... wieder anzeigen?" (checked
// when shown); returns the check box's final state. Tests replace it; empty restores the message box.
using DiscountOverlapDialog = std::function<bool(QWidget* parent, const QString& text)>;
void SetDiscountOverlapDialog(DiscountOverlapDialog dialog);
