/*
 * Backs the item grid of the main window: a table model lays the BQ tree out as flat rows and
 * makes each cell's text from the current bidder's bid data, while free functions turn typed text
 * into checked values. An entry runs through PostEdit, which asks IsItemCellEditable, converts the
 * text with a ReadTyped function, stores it, refuses a total outside the money range and only then
 * posts. Conversion errors are raised before anything is stored, so a mistyped text costs nothing.
 * Places dropped by rounding come back as a note, not as an error. Build must run before rows
 * exist, and again after the tree has changed, because rows hold borrowed item pointers and tables
 * indexed by tree node.
 */
#include "app/widgets/UMain.Grid.h"

#include <algorithm>
#include <optional>

#include <QApplication>
#include <QBrush>
#include <QFont>
#include <QPalette>

#include "app/ULangMain.h"
#include "app/UProject.h"
#include "app/widgets/AlEdit.h"
#include "foundation/ErrorLog.h"
#include "foundation/Exceptions.h"
#include "foundation/FileText.h"
#include "foundation/FormatSettings.h"
#include "foundation/Utils.MathFct.h"
#include "foundation/Utils.StrFct.h"
#include "gaeb/RUZU.Proj.BQ.Dev.Errors.h"
#include "gaeb/RUZU.Proj.BQ.Dev.Head.h"
#include "gaeb/RUZU.Proj.BQ.Dev.h"
#include "model/BidValueRules.h"
#include "model/ItemValues.h"
#include "model/Lang.ZVBDBcon.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.h"
#include "output/Lang.Report.BQ.h"

// A null item gives the default flags. The split of the unit price is asked only for an item that
// can have one, and removal counts a removed parent too, so a position in a removed section is
// locked with it.
TItemEditInfo ItemEditInfo(TBQItem* item) {
  TItemEditInfo info;
  if (item == nullptr) return info;
  info.IsMarkupPos = item->IsMarkupPos();
  info.IsQuantityAble = item->IsQuantityAble();
  info.IsFreeQuantity = item->IsFreeQuantity();
  info.IsUPAble = item->IsUPAble();
  info.IsUPSplitt = info.IsUPAble && item->IsUPSplitt();
  info.IsDiscountAble = item->IsDiscountAble();
  info.IsRemoved = item->GetIsRemovedConsiderParent(TBQItem::ckEstimate);
  return info;
}

// Only an item's own row takes entries; sum, VAT and gross rows repeat the same item and are
// refused by the row kind. A failed write test or a removal locks every column before the column
// is looked at.
bool IsItemCellEditable(const TItemEditInfo& info, TItemEntryKind row_kind, int column, bool write_test_failed) {
  if (row_kind != iekItem || write_test_failed || info.IsRemoved) return false;
  switch (column) {
    case igcQuantity:
      // The quantity column holds the percentage of a markup position, which can be typed whatever
      // the quantity flags say; other items need a quantity that is left free to the bidder.
      return info.IsMarkupPos || (info.IsQuantityAble && info.IsFreeQuantity);
    case igcUP:
      return info.IsUPAble && !info.IsUPSplitt;
    case igcDiscount:
      return info.IsDiscountAble;
    default:
      return false;
  }
}

using namespace Qt::StringLiterals;

namespace {

// The places allowed for a unit price depend on the item's unit, so the same text can be rounded
// for one item and kept for another.
TDecs TypedUPDecs(TDProject& project, TBQItem& item) {
  return project.Project()->GetDecs_(TProject::dkUP, item.FUPUnit().AsString(), TBQItem::ckEstimate);
}

// The note of a discount taken with fewer places than were typed, naming what set the places.
QString DiscountRoundedNote(const TDecs& decs, TDiscountKind kind, double taken, bool by_file) {
  QString shown = decs.Fmt(taken, true);
  if (kind == dkPercent) shown += u" %"_s;
  return by_file ? ULangMain::sMSG_DiscountRounded_1s({shown}) : ULangMain::sMSG_DiscountRoundedProject_1s({shown});
}

// The note on a value typed as `text` for `item` and taken as `taken`: the places were the project's,
// or (`by_file`) those the bid file carries.
QString TypedRoundedNote(TBQItem& item, const QString& text, const QString& name, const QString& taken, bool by_file) {
  return TItemErrors::ItemPrefix(item) + QStringLiteral(": ") +
         TDProject::RoundedValueNote(text.trimmed(), name, taken, by_file);
}

// TypedStrToNumber, its error naming where the text was typed.
FileNumber TypedNumber(const QString& text, const QString& where) {
  // The parser's own error does not say where the text stood. It is replaced by one of the same
  // class, so callers that catch EConvertError still work.
  try {
    return TypedStrToNumber(text, ProgramFormatSettings());
  } catch (const EConvertError&) {
    throw EConvertError(TypedNoNumberMessage(where, text));
  }
}

}  // namespace

// Quotes the trimmed text and adds an example number in the program's current format, so the user
// sees which separators are expected.
QString TypedNoNumberMessage(const QString& where, const QString& typed) {
  return ULangMain::sMSG_TypedNoNumber_3sss({FormatArg(where), FormatArg(foundation::QuotedText(typed.trimmed())),
                                             FormatArg(NumberExample(ProgramFormatSettings()))});
}

QString TypedEntryWhere(TBQItem& item, const QString& name) { return TItemErrors::ItemPrefix(item) + u", "_s + name; }

double ReadTypedFloat(const QString& text, const QString& where) {
  try {
    return static_cast<double>(TypedStrToFloat(text, ProgramFormatSettings()));
  } catch (const EConvertError&) {
    throw EConvertError(TypedNoNumberMessage(where, text));
  }
}

// Returns the amount together with a flag for dropped places. With places = 2, a text with three
// decimals comes back with Rounded set, and one with two decimals does not. Text that is no number
// raises EConvertError, a number that does not fit Currency a separate message.
TTypedAmount ReadTypedAmount(const QString& text, int places, const QString& name, const QString& where) {
  const FileNumber number = TypedNumber(text, where);
  // An amount keeps four places at most, whatever the project allows.
  places = std::clamp(places, 0, 4);
  const std::optional<Currency> value = number.ToCurrency(places);
  if (!value) throw EConvertError(ULangMain::sERROR_VALUE_TOO_LARGE_2ss({FormatArg(text.trimmed()), FormatArg(name)}));
  // Compared with the clamped places: if the project allows 5 and the text has 5 decimals, the
  // limit is 4 and the value counts as rounded.
  return {*value, number.Places() > places};
}

// Gives the value only and drops the rounding flag. A caller that wants to tell the user about
// dropped places passes the same text to TypedUPRoundedNote.
Currency ReadTypedUP(TDProject& project, TBQItem& item, const QString& text, const QString& name) {
  return ReadTypedAmount(text, TypedUPDecs(project, item).Max, name, TypedEntryWhere(item, name)).Value;
}

// Reads the text a second time under the same places as ReadTypedUP, so the note names the very
// value that was taken. Empty when nothing was dropped; text that cannot be read raises the same
// errors as there.
QString TypedUPRoundedNote(TDProject& project, TBQItem& item, const QString& text, const QString& name) {
  const TDecs decs = TypedUPDecs(project, item);
  const TTypedAmount amount = ReadTypedAmount(text, decs.Max, name, TypedEntryWhere(item, name));
  if (!amount.Rounded) return {};
  return TypedRoundedNote(item, text, name, decs.Fmt(amount.Value, false), false);
}

// Components take their places from TypedUPComponentPlaces, which also says whether the bid file
// set them. The note is written only when places were dropped; otherwise the caller's string stays
// as it was.
Currency ReadTypedUPComponent(TDProject& project, TBQItem& item, const QString& text, const QString& name,
                              QString& note) {
  const TDProject::TTypedPlaces places = project.TypedUPComponentPlaces(item.FUPUnit().AsString());
  const TTypedAmount amount = ReadTypedAmount(text, places.Decs.Max, name, TypedEntryWhere(item, name));
  if (amount.Rounded) note = TypedRoundedNote(item, text, name, places.Decs.Fmt(amount.Value, false), places.ByFile);
  return amount.Value;
}

// The percentage is read through Currency, so it keeps at most four places and shares the range
// check of the amounts. The note is touched only when places were dropped.
double ReadTypedMarkup(TBQItem& item, TBQBiddData& bid, const QString& text, QString& note) {
  const QString name = ULangMain::sCAP_ZUSCHLAG();
  const TDecs decs = bid.MarkupDecs();
  const TTypedAmount rate = ReadTypedAmount(text, decs.Max, name, TypedEntryWhere(item, name));
  if (rate.Rounded) note = TypedRoundedNote(item, text, name, decs.Fmt(rate.Value.ToDouble(), false), false);
  return rate.Value.ToDouble();
}

// Unlike prices, a quantity is read as a double and does not pass through Currency, so the
// four-place limit and the money range do not apply here.
double ReadTypedQuantity(TBQItem& item, TBQBiddData& bid, const QString& text, const QString& name, QString& note) {
  const QString where = TypedEntryWhere(item, name);
  const double value = ReadTypedFloat(text, where);
  const TDecs decs = bid.QuantityDecs();
  // The places are counted on the typed text, since a double cannot tell how many were written.
  // With a maximum of 3, a text with three decimals returns unrounded and one with four goes
  // through Round and sets the note.
  if (TypedNumber(text, where).Places() <= decs.Max) return value;
  const double rounded = decs.Round(value);
  note = TypedRoundedNote(item, text, name, decs.Fmt(rounded, false), false);
  return rounded;
}

// Call it after the new price or quantity is in the bid data, as the total is formed from what is
// stored there. When the total cannot be held, `restore` must put the old value back, and the
// exception then reports the refused figures.
void RefuseTotalOutOfRange(TBQItem& item, TBQBiddData& bid, const std::function<void()>& restore) {
  const ItemValues values(item, &bid, nullptr, TBQItem::ckEstimate);
  const std::optional<double> quantity = values.Quantity();
  // Without a quantity there is no total to refuse, and a total that could be formed is within
  // range.
  if (!quantity || values.TP()) return;
  // The price and the quantity as the grid shows them.
  QString up_text;
  if (const std::optional<Currency> up = values.UP()) {
    up_text = FormatCurr(bid.UPDecs().DecsFormatMask(true), *up);
  } else {
    // No unit price, or components whose sum the money range cannot hold: that sum, added exactly.
    __int128 sum = 0;
    // Tells "no component entered" from components that add up to zero. In the first case the
    // total is missing for want of a price, which is no error.
    bool any = false;
    for (const TUP& part : bid.UPs()) {
      if (part.Kind < ukUP1 || part.Kind > ukUP6) continue;
      // Raw values count ten-thousandths in 64 bits. Six of them near the limit add up to about
      // 5.5 x 10^19, more than 64 bits hold, hence the 128-bit sum.
      sum += part.Value.Raw();
      any = true;
    }
    if (!any) return;
    // The whole part fits: six components of at most 9.2 x 10^14 each.
    const __int128 magnitude = sum < 0 ? -sum : sum;
    const FormatSettings& settings = ProgramFormatSettings();
    QString whole = QString::number(static_cast<int64_t>(magnitude / 10000));
    // Separators go in from the right, and stopping at 0 avoids a leading one: "1234567" gets one
    // at 4 and then at 1, giving groups 1, 234 and 567, while "123" gets none.
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3) whole.insert(at, settings.ThousandSeparator);
    // Padding to four digits keeps the leading zeros of the fraction: a remainder of 5 becomes
    // "0005". Trailing zeros are then cut down to the minimum places, so with a minimum of 2 the
    // remainder 5000 becomes "50".
    QString places = QString::number(static_cast<int64_t>(magnitude % 10000)).rightJustified(4, u'0');
    while (places.size() > bid.UPDecs().Min && places.endsWith(u'0')) places.chop(1);
    up_text =
        (sum < 0 ? u"-"_s : QString()) + whole + (places.isEmpty() ? QString() : settings.DecimalSeparator + places);
  }
  // Both texts must be made before `restore` runs, because afterwards the bid data hold the old
  // values and the message would name the wrong ones.
  const QString quantity_text = values.QuantityDecs().Fmt(*quantity, true);
  restore();
  throw Exception(ULangMain::sERROR_TP_TOO_LARGE_3s({TItemErrors::ItemPrefix(item), up_text, quantity_text}));
}

// A percentage is rounded to the project's discount places, an amount to those of the bid's total
// price. The note compares values, not typed digits, so trailing zeros beyond the places cause
// none.
double RoundTypedDiscount(TDProject& project, TBQBiddData& bid, TDiscountKind kind, double value, QString& note) {
  const TDProject::TTypedPlaces places =
      kind == dkPercent ? project.TypedDiscountPlaces() : TDProject::TTypedPlaces{bid.TPDecs()};
  const double rounded = places.Decs.Round(value);
  if (rounded != value) note = DiscountRoundedNote(places.Decs, kind, rounded, places.ByFile);
  return rounded;
}

// Returns quietly for a discount that was taken, so callers can chain judgements; the first
// refused one ends the entry with its message.
void RefuseDiscount(TDProject& project, const TDiscountJudgement& judged, const QString& where, const QString& text) {
  if (judged.IsTaken()) return;
  throw Exception(DiscountRefusal(judged, where, text, project.DiscountTotalShown(judged)));
}

// Judges the percentage by its value alone, without a bid or a total, which is why the message
// gets an empty total text.
void RefuseDiscountPercentOutOfRange(double value, const QString& where, const QString& text) {
  const TDiscountJudgement judged = JudgeDiscountValue(dkPercent, value);
  if (!judged.IsTaken()) throw Exception(DiscountRefusal(judged, where, text, QString()));
}

// Reads, rounds and judges a discount but stores nothing; the caller writes the returned value.
// The kind decides the path: a percentage is read as a double and rounded afterwards, an amount is
// read as Currency and must fit its range.
double ReadTypedDiscount(TDProject& project, TBQBiddData& bid, TDiscountKind kind, const QString& text, QString& note) {
  TBQItem* item = bid.Item();
  const QString name = ULangMain::sCAP_COL_PosDiscount();
  // Refusals name just the item, while conversion errors use `field`, which adds the column name.
  // For bid data without an item both fall back to the column name.
  const QString where = item != nullptr ? TItemErrors::ItemPrefix(*item) : name;
  const QString field = item != nullptr ? TypedEntryWhere(*item, name) : name;
  // Judged as typed and as it is taken (rounded to its places), against the total it is taken off:
  // 100,0001 % is refused, though it would be taken as 100,00 %.
  const auto refuse = [&](double typed, double taken) {
    if (item != nullptr) {
      RefuseDiscount(project, JudgeEnteredDiscount(ItemValues(*item, &bid, nullptr, TBQItem::ckEstimate), kind, typed),
                     where, text);
    } else {
      RefuseDiscount(project, JudgeDiscountValue(kind, typed), where, text);
      RefuseDiscount(project, JudgeDiscountValue(kind, taken), where, text);
    }
  };
  if (kind == dkPercent) {
    const double value = ReadTypedFloat(text, field);
    // Kept apart until the judgement is over, so a refused percentage does not leave a rounding
    // note in the caller's string.
    QString rounded_note;
    const double taken = RoundTypedDiscount(project, bid, kind, value, rounded_note);
    refuse(value, taken);
    note = rounded_note;
    return taken;
  }
  const TDecs decs = bid.TPDecs();
  const TTypedAmount amount = ReadTypedAmount(text, decs.Max, name, field);
  const double taken = amount.Value.ToDouble();
  // The text is read again as a double only when places were dropped; otherwise the typed and the
  // taken value are the same amount.
  refuse(amount.Rounded ? ReadTypedFloat(text, field) : taken, taken);
  if (amount.Rounded) note = DiscountRoundedNote(decs, kind, taken, false);
  return taken;
}

namespace {

QString ColumnCaption(int column) {
  switch (column) {
    case igcRecognition:
      return ULangMain::sCAP_COL_PosRecognition();
    case igcKind:
      return ULangMain::sCAP_COL_PosKind();
    case igcNo:
      return ULangMain::sCAP_COL_PosNo();
    case igcCaption:
      return ULangMain::sCAP_COL_PosCaption();
    case igcQuantity:
      return ULangMain::sCAP_COL_PosQuantity();
    case igcUnit:
      return ULangMain::sCAP_COL_PosUpUnit();
    case igcUP:
      return ULangMain::sCAP_COL_PosUp();
    case igcTotal:
      return ULangMain::sCAP_COL_PosTotal();
    case igcDiscount:
      return ULangMain::sCAP_COL_PosDiscount();
    case igcAfterDiscount:
      return ULangMain::sCAP_COL_PosAfterDiscount();
    default:
      return {};
  }
}

// Relies on the order of the column constants: igcUP and the columns after it hold numbers. A text
// column added behind igcUP would be right-aligned as well.
bool IsRightAligned(int column) { return column == igcQuantity || column >= igcUP; }

// The VAT rate that applies to the amounts of `bq` (ApplicableVAT); none counts as 0.
double GridVAT(TDProject& project, TBQItem& bq) {
  const TDouble rate = ApplicableVAT(project.ProjHeader(), &bq, project.BidderID(), project.Project());
  return rate.IsNull() ? 0.0 : rate.Value();
}

// An amount of the BQ `bq` adjusted by row kind: its VAT on the VAT row, the amount with its VAT on
// the gross row, formed by the bid's rules (ItemValues) as every other view and file forms them.
std::optional<Currency> AdjustByRowKind(TDProject& project, TBQItem& bq, TBQBiddData& bid, TItemEntryKind kind,
                                        std::optional<Currency> amount) {
  // Item and sum rows pass through unchanged. For the other two, an empty result can mean either
  // an empty amount or one too large, which the caller has to tell apart.
  if (kind != iekVAT && kind != iekGross) return amount;
  const ItemValues values(bq, &bid, nullptr, TBQItem::ckEstimate);
  const double rate = GridVAT(project, bq);
  return kind == iekVAT ? values.VatOf(amount, rate) : values.GrossOf(amount, rate);
}

}  // namespace

TItemGridModel::TItemGridModel(TDProject& project, const TBQTreeModel& tree, QObject* parent)
    : QAbstractTableModel(parent), FProject(project), FTree(tree) {}

// Writes a node, then its children, then its closing rows, so totals stand below what they add up.
// A BQ holding one position gives rows 0 BQ, 1 position, 2 sum, 3 VAT, 4 gross; a section gets the
// sum row but no VAT or gross.
void TItemGridModel::AddRows(TBQTreeModel::NodeId node) {
  TBQItem* item = FTree.ItemAt(node);
  FItemsDic[node] = static_cast<int>(FItems.size());
  FItems.push_back({item, iekItem});
  for (TBQTreeModel::NodeId child = FTree.FirstChildNode(node); child < FTree.EndChildNode(node); ++child)
    AddRows(child);
  if (item->IsBQorStruct()) {
    FSumRows[node] = static_cast<int>(FItems.size());
    FItems.push_back({item, iekSum});
  }
  if (item->IsBQ()) {
    FItems.push_back({item, iekVAT});
    FItems.push_back({item, iekGross});
  }
}

void TItemGridModel::Build() {
  beginResetModel();
  // Swapping with an empty vector gives the old memory back, which clear() would not do.
  std::vector<TItemRec>().swap(FItems);
  // One row per item, one sum row per BQ or section and two more per BQ. It only sets the
  // capacity, while the real row count comes from AddRows.
  const size_t count = static_cast<size_t>(FTree.TotalItemCount()) + static_cast<size_t>(FTree.StructItemCount()) +
                       2 * static_cast<size_t>(FTree.LVItemCount());
  FItems.reserve(count);
  // Both tables are indexed by tree node and start at -1, meaning no row; AddRows fills in the
  // nodes it visits. They must have their full size before AddRows writes to them.
  FItemsDic.assign(FTree.NodeCount(), -1);
  FSumRows.assign(FTree.NodeCount(), -1);
  const std::span<TBQItem* const> bqs = FTree.ChildrenOf(nullptr);
  // The BQs are the top nodes and carry the ids from 0 upwards, so counting them is enough to
  // reach each one; AddRows goes down from there.
  for (TBQTreeModel::NodeId bq = 0; bq < bqs.size(); ++bq) AddRows(bq);
  endResetModel();
}

// Drops the borrowed item pointers along with the node tables, after which row lookups give -1 or
// null. The reset calls make attached views forget their indexes.
void TItemGridModel::Clear() {
  beginResetModel();
  std::vector<TItemRec>().swap(FItems);
  std::vector<int>().swap(FItemsDic);
  std::vector<int>().swap(FSumRows);
  endResetModel();
}

// Refuses indexes of another model and rows beyond the present list, so an index kept from a
// longer list cannot read past the end of FItems.
bool TItemGridModel::IsDataIndex(const QModelIndex& index) const {
  return index.isValid() && index.model() == this && index.row() < static_cast<int>(FItems.size()) &&
         index.column() < kItemGridColumnCount;
}

// A node outside the table, as after Clear, gives -1 instead of reading out of bounds.
int TItemGridModel::GetItemRow(TBQItem* item) const {
  const TBQTreeModel::NodeId node = FTree.NodeOf(item);
  return node < FItemsDic.size() ? FItemsDic[node] : -1;
}

int TItemGridModel::GetSumRow(TBQItem* item) const {
  const TBQTreeModel::NodeId node = FTree.NodeOf(item);
  return node < FSumRows.size() ? FSumRows[node] : -1;
}

// Sum, VAT and gross rows return the BQ or section they belong to, so a caller that needs the
// item's own row must compare with GetItemRow.
TBQItem* TItemGridModel::GetRowItem(int index) const {
  if (index < 0 || index >= static_cast<int>(FItems.size())) return nullptr;
  return FItems[static_cast<size_t>(index)].Item;
}

// A table has no child rows, so Qt's convention asks for 0 under a valid parent.
int TItemGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(FItems.size());
}

int TItemGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kItemGridColumnCount; }

QVariant TItemGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kItemGridColumnCount) return {};
  if (role == Qt::DisplayRole) return ColumnCaption(section);
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(Qt::AlignVCenter | (IsRightAligned(section) ? Qt::AlignRight : Qt::AlignLeft));
  return {};
}

Qt::ItemFlags TItemGridModel::flags(const QModelIndex& index) const {
  if (!IsDataIndex(index)) return Qt::NoItemFlags;
  const TItemRec& rec = FItems[static_cast<size_t>(index.row())];
  Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Worked out anew on each call, so a failed write test or a removal locks the cell without
  // rebuilding the model.
  if (IsItemCellEditable(ItemEditInfo(rec.Item), rec.Kind, index.column(), FProject.WriteTestFailed()))
    result |= Qt::ItemIsEditable;
  return result;
}

QVariant TItemGridModel::data(const QModelIndex& index, int role) const {
  if (!IsDataIndex(index)) return {};
  const TItemRec& rec = FItems[static_cast<size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return CellText(index.row(), index.column());
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::AlignVCenter | (IsRightAligned(index.column()) ? Qt::AlignRight : Qt::AlignLeft));
    case Qt::FontRole:
      if (rec.Item->IsBQorStruct()) {
        QFont font;
        font.setWeight(QFont::DemiBold);
        return font;
      }
      return {};
    case Qt::ForegroundRole:
      // A caption replaced by the remark's text line is shown in the placeholder colour, to set it
      // apart from a real caption. MakeCellText uses the same test for the text.
      if (index.column() == igcCaption && rec.Kind == iekItem && !RemarkTextLine(*rec.Item).isEmpty())
        return QApplication::palette().brush(QPalette::PlaceholderText);
      return {};
    case Qt::ToolTipRole:
      // A split unit price is entered in its components, in the detail view.
      if (index.column() == igcUP && rec.Kind == iekItem && rec.Item->IsUPAble() && rec.Item->IsUPSplitt())
        return ULangMain::sHINT_UPSplittSeeDetail();
      return {};
    case Qt::BackgroundRole: {
      // The window colour marks the cells of an item that take typed values, on each of its rows.
      const bool white =
          IsItemCellEditable(ItemEditInfo(rec.Item), iekItem, index.column(), FProject.WriteTestFailed());
      return QApplication::palette().brush(white ? QPalette::Base : QPalette::Button);
    }
    default:
      return {};
  }
}

QString TItemGridModel::CellText(int row, int column) const {
  if (row < 0 || row >= static_cast<int>(FItems.size()) || column < 0 || column >= kItemGridColumnCount) return {};
  // Views call this through data() while painting, and Qt does not support exceptions passing
  // through its event handling, so the error is logged and stops here.
  try {
    return MakeCellText(FItems[static_cast<size_t>(row)], column);
  } catch (...) {
    // A text that cannot be made leaves the cell empty.
    LogDroppedException("TItemGridModel::CellText");
    return {};
  }
}

bool TItemGridModel::NumberIsText(int row) const {
  const TBQItem* item = GetRowItem(row);
  return item != nullptr && item->IsBQ();
}

// Makes the display text from the row kind and the item. Without a bidder the money and quantity
// cells stay empty, but number, caption, unit and removal text still appear, as they do not need
// bid data.
QString TItemGridModel::MakeCellText(const TItemRec& rec, int column) const {
  TBQItem* item = rec.Item;
  TProject* project = FProject.Project();
  TBQBiddData* bd = nullptr;
  // Looked up on first use and kept for the rest of the call, so columns that need no bid data
  // skip the search. Null when no bidder is set.
  auto bidd = [&]() -> TBQBiddData* {
    if (bd == nullptr && !FProject.BidderID().IsNull())
      bd = item->BiddDataList()->GetBiddData(TBQBiddData::bdlkStandard, false, FProject.BidderID().Value());
    return bd;
  };
  switch (column) {
    case igcRecognition:
      switch (rec.Kind) {
        case iekSum:
          return SafeFormat(ULangMain::sCAP_SUM_1s(), {item->FKindStr().AsString()});
        case iekVAT: {
          const TDecs decs = project->GetDecs_(TProject::dkVAT, QString(), TBQItem::ckEstimate);
          return SafeFormat(LangZVBDBcon::sCAP_VAT_1s(), {decs.Fmt(GridVAT(FProject, *item), true)});
        }
        case iekGross:
          return LangZVBDBcon::sCAP_GROSS();
        case iekItem:
          return item->Kind() == ikPosition ? QString() : item->FKindStr().AsString();
      }
      return {};
    case igcKind: {
      QString text;
      // Looks at the item's own removal only, unlike the editing lock, so children of a removed
      // section are locked without carrying the mark themselves. The marks are joined without a
      // separator.
      if (item->GetIsRemoved(TBQItem::ckEstimate)) text = LangZVBDBcon::sCAP_PosRemovedShort();
      if (TBQBiddData* b = bidd()) text += TBQItem::GetPriceKindsShortStr(b->PriceKinds());
      if (item->IsMarkuped()) text += LangZVBDBcon::sCAP_MarkupCalcPosShort();
      return text;
    }
    case igcNo:
      return item->FNo().AsString();
    case igcCaption: {
      const QString line = rec.Kind == iekItem ? RemarkTextLine(*item) : QString();
      return line.isEmpty() ? item->FCap().AsString() : line;
    }
    case igcQuantity: {
      TBQBiddData* b = bidd();
      if (b == nullptr || b->Quantity().IsNull()) return {};
      if (item->IsQuantityAble()) {
        const QString unit = item->FUPUnit().AsString();
        return project->GetDecs_(TProject::dkQuantity, unit, TBQItem::ckEstimate).Fmt(b->Quantity().AsFloat(), true);
      }
      if (item->IsMarkupPos())
        return project->GetDecs_(TProject::dkMarkup, QString(), TBQItem::ckEstimate).Fmt(b->Markup().AsFloat(), true);
      return {};
    }
    case igcUnit:
      return item->IsQuantityAble() || item->IsMarkupPos() ? item->FUPUnit().AsString() : QString();
    case igcUP: {
      TBQBiddData* b = bidd();
      if (b == nullptr) return {};
      if (item->IsUPAble()) return FProject.FmtEPCurr(b->FUP().AsCurrency(), b->FUP().IsNull(), true);
      if (item->IsMarkupPos()) {
        Currency value;
        // A markup position has no typed unit price; the cell shows a price derived from the bid
        // data, or the text for null when there is none.
        const bool found = b->GetUPVal_(ukUPMarkupCleared, value);
        return FProject.FmtCurr(value, !found, true);
      }
      return {};
    }
    case igcTotal:
    case igcAfterDiscount: {
      const bool discounted = column == igcAfterDiscount;
      if (item->GetIsRemoved(TBQItem::ckEstimate)) return ULangMain::sCAP_REMOVED();
      TBQBiddData* b = bidd();
      if (b == nullptr) return {};
      QString text;
      if (item->IsBQorStruct()) {
        // The opening row of a BQ or section stays blank here, because its total stands on the sum
        // row below its children.
        if (rec.Kind == iekItem) return {};
        const TOPCurrencyField sum = discounted ? b->FTotalSumDiscounted() : b->FTotalSum();
        const std::optional<Currency> amount = AdjustByRowKind(FProject, *item, *b, rec.Kind, sum.NullableCurrency());
        // A total beyond the money range, and a VAT or gross the range cannot hold (of a total it
        // holds), is never shown as none.
        text = b->TotalOutOfRange(sum) || (!sum.IsNull() && !amount)
                   ? LangReportLV::sCAP_TooLarge()
                   : FProject.FmtCurr(amount.value_or(Currency()), !amount, true);
      } else if (item->IsUPAble() || item->IsMarkupPos()) {
        // The order matters: an item without a total of its own says so even before a price is
        // entered, and only then does a missing quantity or unit price leave the cell empty.
        if (!b->IsTPAble()) return ULangMain::sCAP_EP_ONLY();
        if (b->Quantity().IsNull() || (item->IsUPAble() && b->FUP().IsNull())) return {};
        const TOPCurrencyField tp = discounted ? b->FTPDiscounted() : b->FTP();
        text = FProject.FmtCurr(tp.AsCurrency(), tp.IsNull(), true);
      } else {
        return {};
      }
      // Brackets mark a figure that does not count towards the sums: 120 would show as (120). An
      // empty cell gets no brackets.
      if (!text.isEmpty() && !b->IsSumAble()) text = u'(' + text + u')';
      return text;
    }
    case igcDiscount: {
      if (!item->IsDiscountAble()) return {};
      TBQBiddData* b = bidd();
      if (b == nullptr || b->FDiscount().IsNull()) return {};
      // A fixed discount follows the row kind: 100 at 20 % VAT shows 100 on the sum row, 20 on the
      // VAT row and 120 on the gross row. A percentage reads the same on each of them.
      if (item->IsBQorStruct() && b->DiscountKind() != dkPercent) {
        const std::optional<Currency> amount =
            AdjustByRowKind(FProject, *item, *b, rec.Kind, Currency::FromDouble(b->FDiscount().AsFloat()));
        return amount ? FProject.FmtCurr(*amount, false, true) : LangReportLV::sCAP_TooLarge();
      }
      return project->GetDecs_(TProject::dkDiscount, QString(), TBQItem::ckEstimate)
                 .Fmt(b->FDiscount().AsFloat(), true) +
             u" %"_s;
    }
    default:
      return {};
  }
}

TBQBiddData* TItemGridModel::BiddData(TBQItem* item) const {
  if (item == nullptr || FProject.BidderID().IsNull()) return nullptr;
  return item->BiddDataList()->GetBiddData(TBQBiddData::bdlkStandard, false, FProject.BidderID().Value());
}

// Gives the text an editor starts with: the bare number, without the percent sign or brackets of
// CellText. It does not check whether the cell may be edited; flags and PostEdit do.
QString TItemGridModel::EditText(int row, int column) const {
  if (row < 0 || row >= static_cast<int>(FItems.size())) return {};
  TBQItem* item = FItems[static_cast<size_t>(row)].Item;
  TBQBiddData* b = BiddData(item);
  if (b == nullptr) return {};
  TProject* project = FProject.Project();
  switch (column) {
    case igcQuantity:
      if (b->Quantity().IsNull()) return {};
      if (item->IsMarkupPos())
        return project->GetDecs_(TProject::dkMarkup, QString(), TBQItem::ckEstimate).Fmt(b->Markup().AsFloat(), false);
      return project->GetDecs_(TProject::dkQuantity, item->FUPUnit().AsString(), TBQItem::ckEstimate)
          .Fmt(b->Quantity().AsFloat(), false);
    case igcUP:
      return FProject.FmtEPCurr(b->FUP().AsCurrency(), b->FUP().IsNull(), false);
    case igcDiscount:
      if (b->FDiscount().IsNull()) return {};
      if (item->IsBQorStruct() && b->DiscountKind() != dkPercent)
        return FProject.FmtCurr(Currency::FromDouble(b->FDiscount().AsFloat()), false, false);
      return project->GetDecs_(TProject::dkDiscount, QString(), TBQItem::ckEstimate)
          .Fmt(b->FDiscount().AsFloat(), false);
    default:
      return {};
  }
}

// Returns false when the cell takes no entry or has no bid data, true once the value is posted,
// and throws when the text or the resulting total is refused. An empty text clears the value.
bool TItemGridModel::PostEdit(int row, int column, const QString& text) {
  if (row < 0 || row >= static_cast<int>(FItems.size())) return false;
  const TItemRec& rec = FItems[static_cast<size_t>(row)];
  // Asked again here although flags() already did, since the item may have been locked after the
  // editor opened.
  if (!IsItemCellEditable(ItemEditInfo(rec.Item), rec.Kind, column, FProject.WriteTestFailed())) return false;
  TBQBiddData* b = BiddData(rec.Item);
  if (b == nullptr) return false;
  const QString typed = text.trimmed();
  // Convert first: a text that is no number leaves the bid data as it was.
  double number = 0;
  Currency amount;
  if (!typed.isEmpty()) {
    if (column == igcUP)
      amount = ReadTypedUP(FProject, *rec.Item, typed, ULangMain::sCAP_COL_PosUp());
    else if (column == igcDiscount)
      number = ReadTypedDiscount(FProject, *b, b->DiscountKind(), typed, FEntryNote);
    else if (rec.Item->IsMarkupPos())
      number = ReadTypedMarkup(*rec.Item, *b, typed, FEntryNote);
    else
      number = ReadTypedQuantity(*rec.Item, *b, typed, ULangMain::sCAP_COL_PosQuantity(), FEntryNote);
  }
  // The value as it was, to be put back when its total is refused.
  const auto restore = [&, up = b->FUP().NullableCurrency(), quantity = b->Quantity().NullableFloat()] {
    if (column == igcUP) {
      if (up)
        b->FUP().SetAsCurrency(*up);
      else
        b->FUP().Clear();
    } else if (quantity) {
      b->Quantity().SetAsFloat(*quantity);
    } else {
      b->Quantity().Clear();
    }
  };
  if (column == igcUP) {
    if (typed.isEmpty())
      b->FUP().Clear();
    else
      b->FUP().SetAsCurrency(amount);
  } else {
    // The percentage of a markup position is written through the quantity field as well, so
    // clearing or restoring that field covers both cases.
    TOPFloatField field = column == igcQuantity ? b->Quantity() : b->FDiscount();
    if (typed.isEmpty())
      field.Clear();
    else
      field.SetAsFloat(number);
  }
  // Discounts are left out: ReadTypedDiscount has judged them before they were stored, and
  // `restore` knows only the unit price and the quantity.
  if (column == igcUP || column == igcQuantity) RefuseTotalOutOfRange(*rec.Item, *b, restore);
  // Comes after the range check, so a refused value is never posted.
  b->Post();
  // The row's own quantity and every total can change; the views repaint what they show.
  emit dataChanged(index(row, igcQuantity), index(row, igcQuantity), {Qt::DisplayRole});
  // Covers all rows from the unit price to the discounted total, as one entry can change the sums
  // of its sections and its BQ, and with them VAT and gross.
  emit dataChanged(index(0, igcUP), index(rowCount() - 1, igcAfterDiscount), {Qt::DisplayRole});
  return true;
}
