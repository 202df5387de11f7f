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

struct TDiscountJudgement;  // model/BidValueRules.h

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

// ---- Values typed or pasted into the window ----
// Every number the bidder types into the grid, the detail view, the cover sheet or the discount
// dialog is read here: a text that is no number is refused with a message that names where it was
// typed, quotes it and says how a number is written; a value with more places than are taken is
// rounded once, from the digits typed, and a note says so and why.

// "Position 01.0010., EP: "1,234.5" ist keine Zahl. Eine Zahl wird so geschrieben: 1.234,50" for
// `where` "Position 01.0010., EP" and `typed` "1,234.5".
[[nodiscard]] QString TypedNoNumberMessage(const QString& where, const QString& typed);
// Where a value of `item` named `name` is typed: "Position 01.0010., EP".
[[nodiscard]] QString TypedEntryWhere(TBQItem& item, const QString& name);
// A typed number (TypedStrToFloat); a text that is no number raises EConvertError with
// TypedNoNumberMessage(where, text).
[[nodiscard]] double ReadTypedFloat(const QString& text, const QString& where);

// An amount typed by the bidder as it is stored: the typed number read exactly from its digits
// (TypedStrToNumber under ProgramFormatSettings()) and rounded once, half away from zero, to
// `places` (at most four). `text` is not empty; `name` names the value ("EP", a component's name),
// `where` the place it was typed (TypedEntryWhere). Raises EConvertError: TypedNoNumberMessage for a
// text that is no number, "Der Wert "1E20" (EP) ist zu groß und wurde nicht übernommen." for an
// amount the money range cannot hold. Every unit price, component and discount amount typed in the
// window is read through it.
struct TTypedAmount {
  Currency Value;
  bool Rounded = false;  // the digits typed had more places than were taken (trailing zeros aside)
};
[[nodiscard]] TTypedAmount ReadTypedAmount(const QString& text, int places, const QString& name, const QString& where);
// A unit price typed for `item` (named `name`): ReadTypedAmount to the unit-price places of the
// item's unit, so that the stored price is the one shown and printed. The grid and the detail view
// read every typed unit price through it.
[[nodiscard]] Currency ReadTypedUP(TDProject& project, TBQItem& item, const QString& text, const QString& name);
// The note on a unit price typed with more places than `item` takes, when the places dropped change
// its value: the value taken, as the read-back of a bid names it ("Position 01.0020.: Der Wert
// "12,34549" (EP) hat mehr Nachkommastellen als das Projekt und wurde als 12,345 übernommen.").
// Empty when nothing was lost ("12,3400" where 3 are taken). Requires a text that ReadTypedUP reads.
[[nodiscard]] QString TypedUPRoundedNote(TDProject& project, TBQItem& item, const QString& text, const QString& name);
// A unit-price component typed for `item`, named `name`: ReadTypedAmount to the places of
// TDProject::TypedUPComponentPlaces (no more than the bid file carries: GAEB 90 two), so that the
// unit price, their sum, is the one the file states. `note` gets the note of a rounding, naming the
// bid file where its places were the limit ("... hat mehr Nachkommastellen, als die Angebotsdatei
// aufnimmt, und wurde als 20,01 übernommen."); else it stays as it was.
[[nodiscard]] Currency ReadTypedUPComponent(TDProject& project, TBQItem& item, const QString& text, const QString& name,
                                            QString& note);
// A markup item's rate typed for `item`: read exactly and rounded once to the markup places of `bid`,
// with which every total and file takes it; `note` gets the note of a rounding ("Position 01.0040.:
// Der Wert "7,125" (Zuschlag) hat mehr Nachkommastellen als das Projekt und wurde als 7,13
// übernommen."). Raises as ReadTypedAmount does.
[[nodiscard]] double ReadTypedMarkup(TBQItem& item, TBQBiddData& bid, const QString& text, QString& note);
// A free quantity typed for `item` (named `name`): rounded once, from the digits typed, to the
// quantity places of `bid` for the item's unit, with which every total and bid file takes it; `note`
// gets the note of a rounding ("Position 01.0010.: Der Wert "12,3456" (Menge) hat mehr
// Nachkommastellen als das Projekt und wurde als 12,346 übernommen."). Raises as ReadTypedFloat does.
[[nodiscard]] double ReadTypedQuantity(TBQItem& item, TBQBiddData& bid, const QString& text, const QString& name,
                                       QString& note);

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
  // percentage, rounded to the markup places: ReadTypedMarkup; a free quantity rounded to the quantity
  // places: ReadTypedQuantity), 6 the unit price rounded commercially
  // to the unit-price decimals, 8 the discount; an empty text clears the value. Nothing for a cell
  // that is not editable (false). A text that is no number, or an amount beyond the money range,
  // raises EConvertError naming the item and the column; a discount no bid can mean (ReadTypedDiscount)
  // and a price or quantity whose total is too large (RefuseTotalOutOfRange) raise Exception; none
  // changes anything. Announces the changed cells. A discount is taken rounded to the places the bid
  // carries (RoundTypedDiscount), a markup rate and a quantity to their places; TakeEntryNote then says
  // so.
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

// After a unit price, its components or a quantity (a markup item's percentage) was written into the
// bid `bid` of `item`, before it is posted: when the money range cannot hold the item's total
// (ItemValues::TP is empty while there is a quantity and a unit price, or components whose sum is too
// large to be one), `restore` puts the values before back and Exception "Der EP 1,00 ergibt mit der
// Menge 25,50 einen zu großen Gesamtpreis und wurde nicht übernommen." is raised, so that no total or
// sum leaves a priced position out in silence. The grid and the detail view check every typed price,
// component and quantity through it.
void RefuseTotalOutOfRange(TBQItem& item, TBQBiddData& bid, const std::function<void()>& restore);

// A discount typed for `bid` with the discount kind `kind` (a percentage, or an amount for a section's
// absolute or lump-sum discount), rounded to the places the bid takes: a percentage to the places of
// TDProject::TypedDiscountPlaces, an amount to those of total prices. `note` gets the German message
// that says so and names what set the places (the bid file, or the project) when the value had more
// places; else it stays as it was. The grid, the detail view and the discount dialog take every typed
// discount through it.
[[nodiscard]] double RoundTypedDiscount(TDProject& project, TBQBiddData& bid, TDiscountKind kind, double value,
                                        QString& note);
// Refuses a discount no bid can mean as the model judged it (JudgeDiscount, JudgeDiscountValue of
// model/BidValueRules.h): Exception with DiscountRefusal of app/UProject.h, naming `where` and the
// value as typed (`text`): "LV 1: Der Nachlass "150" wurde nicht übernommen: ein Nachlass in Prozent
// beträgt höchstens 100 %.". A discount below 0 is a surcharge and taken.
void RefuseDiscount(TDProject& project, const TDiscountJudgement& judged, const QString& where, const QString& text);
// The same for a percentage alone, where its total is not at hand (the "%" dialog).
void RefuseDiscountPercentOutOfRange(double value, const QString& where, const QString& text);
// The discount typed as `text` for `bid` with the discount kind `kind`, as RoundTypedDiscount takes it:
// a percentage read as a typed number, an amount as every typed amount is (ReadTypedAmount, to the
// places of total prices, named "Nachlass"). `text` is not empty; raises as ReadTypedAmount does, and
// Exception for a discount no bid can mean, judged as typed and as taken against the total it is taken
// off (JudgeEnteredDiscount, RefuseDiscount): a percentage above 100 (100,0001 too, though it would be
// taken as 100,00), an absolute amount larger than the section's total before
// it ("Titel 01.: Der Nachlass "5.000" wurde nicht übernommen: die Summe 1.234,56 € würde damit
// negativ."), a lump sum below 0, a discount beyond the money range or one that takes its total
// there. An amount off a section whose total is beyond the money range is not judged (the section's
// sums say "zu groß"), and a total so is named "zu groß" in the message, never as 0. Nothing is stored
// here.
[[nodiscard]] double ReadTypedDiscount(TDProject& project, TBQBiddData& bid, TDiscountKind kind, const QString& text,
                                       QString& note);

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
// The values the grid shows changed outside it (a posting in the detail view for `item`, a discount
// of the LV, the currency or the VAT rate on the cover sheet; `item` nullptr when not one item's):
// the grid draws them anew, and its amount columns fit them as after opening, narrower too.
void GridValuesChanged(TwnMain& main, TBQItem* item);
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
