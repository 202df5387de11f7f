/*
 * Prints a BQ as a compact RTF table whose rows share the column widths in PosColumns, followed by
 * an optional summary and print information. The walk drives it through WriteItem: headings and
 * positions are written when an item begins, sums when it ends. The BQ's begin resets the filer,
 * builds the styles, fits the number column and opens the data section, so later rows can rely on
 * fonts, styles and widths. Each structure's end may add it to FSums, which the summary's sums
 * table reads once the BQ ends. Prices pass through FormatPrice, which turns them into underscores
 * for a blank printout.
 */
#include "output/RUZU.Proj.BQ.Dev.RTF.Short.h"

#include <algorithm>
#include <cmath>

#include <QStringList>

#include "foundation/DateTime.h"
#include "foundation/ErrorLog.h"
#include "foundation/Exceptions.h"
#include "foundation/Stream.h"
#include "foundation/Utils.CurrFct.h"
#include "foundation/Utils.MathFct.h"
#include "foundation/Utils.StrFct.h"
#include "model/ItemText.h"
#include "model/Lang.ZVBDBcon.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.Calc.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.h"
#include "output/Lang.Report.BQ.h"
#include "output/internal/PrintoutValues.h"
#include "text/RTFContainer.h"
#include "text/RUZU.Lib.TextParams.h"
#include "text/Utils.RTF.Hlp.h"
#include "text/Utils.Text.Access.h"

namespace {

constexpr char kCrLf[] = "\r\n";

class TBQRTFShortDeviceDescriptor final : public TCustBQRTFDeviceClass {
 public:
  TBQRTFShortDeviceDescriptor()
      : TCustBQRTFDeviceClass(QStringLiteral("TBQRTFShortDevice"), &TCustBQRTFDevice::ClassType()) {}
};

QByteArray Esc(const QString& text) { return EscapeRTFText(text); }
QByteArray Twips(int32_t tmm) { return QByteArray::number(TMMToTwips(tmm)); }

// Used to put text behind an RTF control word such as \b: the blank ends the control word and is
// not printed. An empty side adds no blank.
QByteArray JoinBlank(const QByteArray& a, const QByteArray& b) {
  if (a.isEmpty()) return b;
  if (b.isEmpty()) return a;
  return a + ' ' + b;
}

QString JoinCrLf(const QString& a, const QString& b) {
  if (a.isEmpty()) return b;
  if (b.isEmpty()) return a;
  return a + QStringLiteral("\r\n") + b;
}

// Cuts blanks and control characters (code 32 and below) from the end, so trailing line breaks of
// a caption or note do not become empty lines in the cell.
QString TrimRight(QString text) {
  qsizetype n = text.size();
  while (n > 0 && text.at(n - 1).unicode() <= 32) --n;
  text.truncate(n);
  return text;
}

// A table cell has no decimal alignment here, so decimal columns are set flush right like the
// right-aligned ones.
TCellAlign CellAlign(TTabAlign align) {
  switch (align) {
    case taRight:
    case taDecimal:
      return caRight;
    case taCenter:
      return caCenter;
    default:
      return caLeft;
  }
}

// Each row is built in a buffer of its own and then appended, so the rows already in `out` do not
// depend on how the helper treats its target.
void AppendRow(const TTableRow& row, QByteArray& out) {
  QByteArray rtf;
  TableRowToRTF(row, rtf);
  out += rtf;
}

}  // namespace

const TCustBQRTFDeviceClass& TBQRTFShortDevice::ClassType() {
  // Built on the first call and shared from then on, so the returned reference stays valid and
  // identifies the class.
  static const TBQRTFShortDeviceDescriptor descriptor;
  return descriptor;
}

TBQRTFShortDevice::TBQRTFShortDevice(TProject* owner, const TProjectDeviceClass& cls) : TCustBQRTFDevice(owner, cls) {
  DefFont.Size = 8;
  DefFont.TMMHeight = 3048;
  DefTextFontSize = 8;
  RTFFiler().SetDefaultTab(1270);
  // The order must match TPosColumnKind, which indexes this list. The widths add up to 170000, the
  // table's right edge; captions are completed with the currency when a BQ begins.
  PosColumns = {TPosColumn{16000, taLeft, LangReportLV::sCAP_COL_PosNo()},
                TPosColumn{60000, taLeft, QString()},
                TPosColumn{20000, taRight, QString()},
                TPosColumn{11000, taLeft, QString()},
                TPosColumn{29000, taRight, LangReportLV::sCAP_COL_UnitPrice()},
                TPosColumn{34000, taRight, LangReportLV::sCAP_COL_TotalPrice()}};
}

// An exception leaving a destructor would end the program, so a failed close is logged here
// instead of passed on.
TBQRTFShortDevice::~TBQRTFShortDevice() {
  try {
    SetActive(false);
  } catch (...) {  // a caller that must know of a failed close closes before
    LogDroppedException("TBQRTFShortDevice::~TBQRTFShortDevice");
  }
}

// Adds the widths of the columns before this one: with the constructor's widths, index 2 starts at
// 16000 + 60000 = 76000. Positions are always derived from the current widths, so a changed width
// moves the columns to its right.
int32_t TBQRTFShortDevice::ColLeft(TPosColumnKind column) const {
  int32_t left = 0;
  for (int i = 0; i < column; ++i) left += PosColumns[static_cast<size_t>(i)].Width;
  return left;
}

int32_t TBQRTFShortDevice::ColRight(TPosColumnKind column) const { return ColLeft(column) + PosColumns[column].Width; }

int32_t TBQRTFShortDevice::ColMiddle(TPosColumnKind column) const {
  return ColLeft(column) + PosColumns[column].Width / 2;
}

// The x position that fits the column's alignment: left edge, right edge or middle, with decimal
// treated as right.
int32_t TBQRTFShortDevice::ColPoint(TPosColumnKind column) const {
  switch (PosColumns[column].Align) {
    case taLeft:
      return ColLeft(column);
    case taRight:
    case taDecimal:
      return ColRight(column);
    case taCenter:
      return ColMiddle(column);
  }
  return 0;
}

QString TBQRTFShortDevice::CurrencyStr() { return output::internal::CurrencyShortName(Project()); }

// The value is rounded before it is stored, so a discount that rounds to 0 counts as none when the
// summary tests it against 0.
void TBQRTFShortDevice::SetNachlass(double value) { FNachlass = output::internal::RoundNachlass(Project(), value); }

// `width` matters for a blank printout alone, where it is the number of underscores. Blank is
// tested first, so even a missing price gets its line to write on; in a priced printout a missing
// price, or a device without a project, gives empty text.
QByteArray TBQRTFShortDevice::FormatPrice(bool is_null, int width, bool unit_price, Currency value) {
  if (Blank) return QByteArray(std::max(width, 0), '_');
  if (is_null) return {};
  TProject* project = Project();
  if (!project) return {};
  // `unit_price` selects the decimals: those for unit prices or those for totals. Without a
  // currency the name is empty and format 3 applies.
  const TDecs decs = project->GetDecs_(unit_price ? TProject::dkUP : TProject::dkTP, QString(), 0);
  TCurr* curr = project->Curr();
  return StrToAnsiStr(decs.Fmt(value, curr ? curr->CurrShort() : QString(), curr ? curr->Data().CurrFormat : 3));
}

QByteArray TBQRTFShortDevice::DiscountText(TBQItem& item) { return TCustBQRTFDevice::DiscountText(item, false, true); }

QByteArray TBQRTFShortDevice::SpaceAfterRTF() const {
  // The space below is three quarters of the height of a digit in the default font: a height of
  // 3000 gives 2250 before the conversion to twips.
  const int32_t height = GetTextHeightTMM(QStringLiteral("0"), AnsiStrToStr(DefFont.Name), DefFont.Size);
  return "\\sa" + Twips(static_cast<int32_t>(std::trunc(0.75 * height)));
}

// Takes the parents into account, so the items below a removed structure drop out with it, even
// though the walk still visits them.
bool TBQRTFShortDevice::IsRemoved(TBQItem& item) const { return item.GetIsRemovedConsiderParent(CalcKind()); }

int TBQRTFShortDevice::ArialFontNr() { return RTFFiler().Fonts().GetItems("Arial", QByteArray()); }

// ---- The walk ---------------------------------------------------------------------------------

void TBQRTFShortDevice::WriteItem(TBQItem& item, bool begin) {
  if (begin) {
    if (item.Kind() == ikBQ) {
      // Closes what an earlier BQ may have left open before fonts, styles and sums are rebuilt.
      SetActive(false);
      FSums.clear();
      const QString currency = CurrencyStr();
      PosColumns[pcEP].Caption = JoinWithBlank(PosColumns[pcEP].Caption, currency);
      PosColumns[pcGP].Caption = JoinWithBlank(PosColumns[pcGP].Caption, currency);
      TRTFFiler& rtf = RTFFiler();
      rtf.Reset();
      rtf.Fonts().Clear();
      rtf.SetDefFontSize(DefFont.Size);
      // The font is entered after the table was cleared; a number from before the reset could
      // point to another font. The page header uses RTFNr directly.
      DefFont.RTFNr = rtf.Fonts().GetItems(DefFont.Name, DefFont.Familly);
      CreateStyleSheets(item);
      // Must come before the page header and the first row, since both take the column widths as
      // they are when written.
      FitNumberColumn(item);
      SetActive(true);
      rtf.SetHeaderY(Page().Top);
      rtf.SetFooterY(Page().Bottom);
      DataSection = &rtf.Add();
      // Page numbering restarts only when this is the document's first section.
      if (rtf.Count() == 1) DataSection->PageNrReset = true;
      SetCurrMasks(item);
      WriteHeaderFooter(item, false, *DataSection);
      DoProgress(paOpen);
      // Opens a group around all rows of the body; the BQ's end closes it after the last sum.
      Body().Write("{");
      WriteLevelHead(item);
    } else if (item.IsBQorStruct()) {
      if (!IsRemoved(item)) WriteLevelHead(item);
    } else if (!IsRemoved(item)) {
      WritePosition(item);
    }
    return;
  }
  if (item.Kind() == ikBQ) {
    // The order matters: the BQ's sum still belongs to the body group, which must be closed before
    // the summary and print information add their own sections, and the document can be written
    // only when all sections are filled.
    WriteLevelSum(item);
    Body().Write(QByteArray("}\\par") + kCrLf);
    WriteSummary(item);
    WritePrintInfo(item);
    WriteDocument();
  } else if (item.Kind() == ikStruct && !IsRemoved(item)) {
    WriteLevelSum(item);
    // The same test as in WriteLevelSum, so a structure whose sum line is suppressed is also left
    // out of the sums table.
    if (!(SuppressEmptySums && item.GetTotalKindCount(TItemKinds{ikPosition, ikMarkup}) == 0)) FSums.push_back(&item);
  }
  // Reached on end calls alone, as begin calls return above. An item is thus counted once, and
  // removed items are counted too, which keeps the progress in step with the walk.
  IncProgress();
}

void TBQRTFShortDevice::FitNumberColumn(TBQItem& bq) {
  // Takes back the growth given for the previous BQ, so widths do not add up from one BQ to the
  // next and a BQ with short numbers gets the original column again.
  PosColumns[pcNr].Width -= FNumberGrowth;
  PosColumns[pcBez].Width += FNumberGrowth;
  FNumberGrowth = 0;
  QStringList plain;
  QStringList bold;  // the numbers of the heading rows
  bq.Enum([&](TBQItem* item) { (item->IsBQorStruct() ? bold : plain) << item->FNo().AsString(); }, true);
  const QString font = AnsiStrToStr(DefFont.Name);
  TMMSize widest_plain;
  TMMSize widest_bold;
  MeasureTextsTMM(plain, font, DefFont.Styles, DefFont.Size, widest_plain);
  // Heading rows print their numbers in bold, which runs wider, so they are measured in bold and
  // the wider of both results counts.
  MeasureTextsTMM(bold, font, static_cast<TFontStyles>(DefFont.Styles | fsBold), DefFont.Size, widest_bold);
  const int32_t widest = std::max(widest_plain.cx, widest_bold.cx);
  if (widest <= 0) return;
  // The text column gives up no more than what keeps it at kLeastTextColumn. The lower bound of 0
  // also keeps the range of the clamp below valid.
  const int32_t room = std::max(0, PosColumns[pcBez].Width - kLeastTextColumn);
  FNumberGrowth = std::clamp(widest + kNumberPadding - PosColumns[pcNr].Width, 0, room);
  // What the number column gains the text column loses, so the columns to the right and the
  // table's edge stay where they are. If 19000 is needed and there is room, 16000 and 60000 become
  // 19000 and 57000.
  PosColumns[pcNr].Width += FNumberGrowth;
  PosColumns[pcBez].Width -= FNumberGrowth;
}

void TBQRTFShortDevice::CreateStyleSheets(TBQItem& bq) {
  // Fills the list that PrintInfos returns, on which both loops below and the search for the
  // position style depend.
  CollectPrintInfos(bq);
  TStyleSheetsList& styles = RTFFiler().Styles();
  styles.Default();
  const auto style = [this](const QString& name, int size, TFontStyles font_styles, int next) {
    TStyleSheet* s = FindStyleSheet(name);
    s->FontSize = size;
    s->FontStyles = font_styles;
    s->BasedOn = 0;
    // A `next` below -1 leaves the style's follower untouched, for a style whose follower is set
    // later.
    if (next >= -1) s->Next = next;
    return s;
  };
  // Heading styles are numbered from 0 in list order, and the number reached becomes the level of
  // the positions. A BQ with two structure levels gives headings 0, 1 and 2, positions 3 and
  // sub-descriptions 4.
  int level = 0;
  for (const TPrintInfo& info : PrintInfos()) {
    if (info.Kind != ikBQ && info.Kind != ikStruct) continue;
    style(info.Style, DefFont.Size, fsBold, 0)->Level = level++;
  }
  for (const TPrintInfo& info : PrintInfos()) {
    switch (info.Kind) {
      case ikPosition:
      case ikMarkup:
      case ikPerformMain:
      case ikPreRemark:
      case ikSumRemark:
      case ikRemark:
        style(info.Style, DefFont.Size, 0, 0)->Level = level;
        break;
      case ikSubDescr:
      case ikPerformText:
        style(info.Style, DefFont.Size, 0, 0)->Level = level + 1;
        break;
      default:
        break;
    }
  }
  TStyleSheet* pos_head = style(LangReportLV::sSTYLE_PosHead(), AddPercent(8, -25), 0, -2);
  // The description line is followed by the position's own style, or by that of the
  // sub-descriptions when the BQ has no position style; the first one found wins.
  for (TItemKind kind : {ikPosition, ikSubDescr}) {
    const int index = IndexOfPrintInfo(kind, 0);
    if (index < 0) continue;
    pos_head->Next = FindStyleSheet(PrintInfos()[static_cast<size_t>(index)].Style)->Index;
    break;
  }
  // Set back first, so a BQ with fewer than two unit price parts does not keep the width of the
  // previous one. Otherwise it becomes the widest part name at the size the part styles use.
  UPPartWidth = 0;
  TBQOptBQData* bq_data = bq.BQData();
  const QStringList names = bq_data ? bq_data->UPNames()->UPNames() : QStringList();
  if (names.size() >= 2) {
    for (const QString& name : names) {
      style(LangReportLV::sSTYLE_UPPart_1s({name}), 8, 0, 0);
      UPPartWidth = std::max(UPPartWidth, GetTextWidthTMM(name, AnsiStrToStr(DefFont.Name), 8));
    }
  }
  style(LangReportLV::sSTYLE_Sum(), 8, fsBold, 0);
  style(LangReportLV::sSTYLE_GP_DISCOUNT(), 6, 0, 0);
  style(LangReportLV::sSTYLE_SUM_DISCOUNT(), 6, 0, 0);
  style(LangReportLV::sSTYLE_SpaceAfterPos(), 6, 0, 0);
  // Comes last, when all styles exist, so that the fonts they use are in the document's font
  // table.
  styles.MergeFonts(&RTFFiler().Fonts());
}

// ---- Page header, headings, positions, sums ---------------------------------------------------

void TBQRTFShortDevice::WriteHeaderFooter(TBQItem& item, bool summary, TSection& section) {
  // RTF counts font sizes in half points, hence the doubling: size 8 is written as \fs16.
  const QByteArray config = "\\f" + QByteArray::number(DefFont.RTFNr) + "\\fs" + QByteArray::number(2 * DefFont.Size) +
                            FontStylesToRTF(DefFont.Styles);
  const int32_t total = ColRight(pcGP);
  QByteArray out = "{\\header" + config;

  TTableRow row;
  row.Config = config;
  row.SetCellCount(2);
  row.Cells[0].Width = row.Cells[1].Width = total / 2;
  row.AddCellBorder(bpBottom, bkSingle, 0);
  row.Cells[0].Text = Esc(FormatDateTime(LangReportLV::sMASK_DateMask(), Now()));
  // A field, not a number: the program that shows the document fills in the page.
  row.Cells[1].Text = "{" + Esc(LangReportLV::sCAP_PAGE()) + " }{\\field{\\*\\fldinst PAGE}}";
  row.Cells[1].Align = caRight;
  AppendRow(row, out);

  std::vector<std::pair<QString, QString>> lines;
  lines.emplace_back(LangReportLV::sCAP_Project() + u':', JoinWithBlank(ProjInfo().No(), ProjInfo().Cap()));
  lines.emplace_back(LangReportLV::sCAP_BoQ() + u':', JoinWithBlank(item.FNo().AsString(), item.FCap().AsString()));
  if (!AG().Name1().isEmpty()) lines.emplace_back(LangReportLV::sCAP_Owner() + u':', AG().Name1());
  lines.emplace_back(LangReportLV::sCAP_Contractor() + u':', AN().Name1());
  const QString font_name = AnsiStrToStr(DefFont.Name);
  int32_t label_width = 0;
  for (const auto& line : lines) {
    label_width = std::max(label_width, GetTextWidthTMM(line.first, font_name, DefFont.Size, DefFont.Styles));
  }
  // The label column is the widest label plus two blanks. It is capped at the table width so the
  // value cell beside it cannot get a negative width.
  label_width =
      std::min(total, label_width + GetTextWidthTMM(QStringLiteral("  "), font_name, DefFont.Size, DefFont.Styles));
  for (const auto& line : lines) {
    TTableRow label;
    label.Config = config;
    label.SetCellCount(2);
    label.Cells[0].Width = label_width;
    label.Cells[1].Width = total - label_width;
    label.Cells[0].Text = Esc(line.first);
    label.Cells[1].Text = Esc(line.second);
    AppendRow(label, out);
  }

  TTableRow last;
  last.Config = config;
  // The summary has its title in a single cell across the table; the other pages carry the column
  // captions, in cells of the same widths as the position rows below them.
  if (summary) {
    last.SetCellCount(1);
    last.Cells[0].Width = total;
    last.Cells[0].Text = "\\b " + Esc(LangReportLV::sCAP_Summary());
  } else {
    last.SetCellCount(6);
    for (size_t i = 0; i < PosColumns.size(); ++i) {
      last.Cells[i].Width = PosColumns[i].Width;
      last.Cells[i].Text = Esc(PosColumns[i].Caption);
      last.Cells[i].Align = CellAlign(PosColumns[i].Align);
    }
  }
  last.AddCellBorder(bpTop, bkSingle, 0);
  last.AddCellBorder(bpBottom, bkSingle, 0);
  AppendRow(last, out);
  out += QByteArray("\\par}") + kCrLf;
  section.Write(out);
}

void TBQRTFShortDevice::WriteLevelHead(TBQItem& item) {
  TTableRow row;
  row.Config = KindStyleRTF(item.Kind(), item.Level());
  row.SetCellCount(2);
  row.Cells[0].Width = PosColumns[pcNr].Width;
  row.Cells[0].Text = "\\b " + Esc(item.FNo().AsString());
  // Spans from the text column to the table's right edge: 170000 - 16000 = 154000 with the
  // constructor's widths.
  row.Cells[1].Width = ColRight(pcGP) - ColLeft(pcBez);
  row.Cells[1].Text = "\\b " + Esc(ItemKindStr(item) + QStringLiteral(": ") + item.FCap().AsString()) + SpaceAfterRTF();
  QByteArray out;
  AppendRow(row, out);
  Body().Write(out + "\\pard" + kCrLf);
}

QString TBQRTFShortDevice::CellText(TBQItem& item) {
  QString text = TrimRight(item.FCap().AsString());
  TBQBiddData* bid = GetItemBiddData(item);
  if (WriteTextParams) {
    if (std::unique_ptr<TTextParams> params = ItemAdditions(item, bid)) {
      // The accessor is shared by the device, so it is cleared before use and again afterwards;
      // otherwise one item's text would stay in it for the next user.
      TTextAccessor& accessor = GetED();
      accessor.Clear();
      const QByteArray rtf = item.FText().AsAnsiString();
      accessor.SetNativeText(rtf);
      params->Reduce(accessor, true);
      text = JoinCrLf(text, TrimRight(accessor.Text()));
      accessor.Clear();
    }
  }
  if (WriteText2) {
    // The bidder writes the note into the bid; a note that came with the tender stands on the item.
    QString note = bid ? bid->FNotice().AsString() : QString();
    if (note.isEmpty()) note = AnsiStrToStr(item.FNotice().AsAnsiString());
    // Tested again after conversion and trimming, because a note can hold RTF without any visible
    // text; the caption is then left out as well.
    note = TrimRight(TRTFContainer::RTFToText(note, true));
    if (!note.isEmpty()) text = JoinCrLf(text, JoinCrLf(LangReportLV::sCAP_BidderVariable(), note));
  }
  return text;
}

void TBQRTFShortDevice::WritePosition(TBQItem& item) {
  TSection& body = Body();
  // The group holds the description line, the main row, the price parts and the spacer. \keep and
  // the \keepn before each row but the last are there to hold a position together on one page.
  QByteArray out = QByteArray("\\keep{") + kCrLf;
  const QString descr = ItemDescr(item);
  if (!descr.isEmpty()) {
    TTableRow row;
    row.Config = StyleRTF(LangReportLV::sSTYLE_PosHead());
    row.SetCellCount(2);
    row.Cells[0].Width = PosColumns[pcNr].Width;
    row.Cells[1].Width = TextCellWidth();
    row.Cells[1].Text = Esc(descr);
    out += "\\keepn";
    AppendRow(row, out);
  }

  const bool markup = item.IsMarkupPos();
  QByteArray text = Esc(CellText(item));
  if (!item.IsBQorStruct()) {
    const QByteArray discount = DiscountText(item);
    // The discount stands on a line of its own in the text cell, at 6 points (\fs12) and not bold.
    // The inner group ends these settings with the text.
    if (!discount.isEmpty()) text += QByteArray("\\par") + kCrLf + "{\\fs12\\b0{" + discount + "}}";
  }
  TTableRow row;
  row.Config = ItemStyleRTF(item);
  // Items with neither quantity nor markup, such as remarks, need no amount cells, so they get a
  // row of just number and text.
  if (!item.IsQuantityAble() && !markup) {
    row.SetCellCount(2);
    row.Cells[0].Width = PosColumns[pcNr].Width;
    row.Cells[0].Text = Esc(item.FNo().AsString());
    row.Cells[1].Width = TextCellWidth();
    row.Cells[1].Text = text;
  } else {
    row.SetCellCount(6);
    for (size_t i = 0; i < PosColumns.size(); ++i) row.Cells[i].Width = PosColumns[i].Width;
    row.Cells[pcMass].Align = row.Cells[pcEP].Align = row.Cells[pcGP].Align = caRight;
    const output::internal::PrintValues v = output::internal::ReadPrintValues(*this, item);
    // A blank printout leaves ten underscores for a markup position to be filled in by hand,
    // whatever the model holds. Otherwise a known quantity is rounded to its decimals before it is
    // formatted.
    if (markup && Blank) {
      row.Cells[pcMass].Text = QByteArray(10, '_');
    } else if (v.present && v.quantity) {
      row.Cells[pcMass].Text = Esc(v.quantity_decs.Fmt(v.quantity_decs.Round(*v.quantity), true));
    }
    row.Cells[pcUnit].Text =
        "\\li" + Twips(500) + ' ' + Esc(markup ? LangZVBDBcon::sCAP_MarkupUnitList() : item.FUPUnit().AsString());
    if ((item.IsUPAble() || markup) && v.present) {
      const bool price_null = !v.price;
      // A markup position that takes no unit price is formatted with the decimals for totals,
      // because the flag follows IsUPAble.
      row.Cells[pcEP].Text = EscapeRTFTextA(FormatPrice(price_null, 15, item.IsUPAble(), v.price.value_or(Currency())));
      if (!v.tp_able) {
        // In a priced printout a total needs both price and quantity; a blank one gets its line
        // without them.
        row.Cells[pcGP].Text = Esc(LangReportLV::sCAP_Up_Only_Short());
      } else if (Blank || (!price_null && v.quantity)) {
        QByteArray total = FormatPrice(false, 18, false, v.tp_discounted);
        // Brackets mark a total that does not count towards the sum: 12.50 appears as (12.50), and
        // in a blank printout the underscores are bracketed.
        if (!v.sum_able || !v.price_effective) total = '(' + total + ')';
        row.Cells[pcGP].Text = EscapeRTFTextA(total);
      }
    }
    row.Cells[pcNr].Text = Esc(item.FNo().AsString());
    row.Cells[pcBez].Text = text;
  }
  out += "\\keepn";
  AppendRow(row, out);

  for (const output::internal::UPPart& up : output::internal::ReadUPParts(*this, item)) {
    TTableRow part;
    part.Config = StyleRTF(LangReportLV::sSTYLE_UPPart_1s({up.name}));
    part.SetCellCount(4);
    // The first two cells together end where the unit price column starts, so the part prices
    // stand below the unit price. With a name width of 15000 they measure 91000 and 16000, which
    // makes 107000.
    part.Cells[0].Width = ColLeft(pcEP) - UPPartWidth - 1000;
    part.Cells[1].Width = UPPartWidth + 1000;
    part.Cells[1].Text = Esc(up.name);
    part.Cells[2].Width = PosColumns[pcEP].Width;
    part.Cells[2].Align = caRight;
    part.Cells[2].Text = EscapeRTFTextA(FormatPrice(up.is_null, 15, true, up.value));
    part.Cells[3].Width = PosColumns[pcGP].Width;
    out += "\\keepn";
    AppendRow(part, out);
  }
  // An empty row in a small style makes the gap to the next position. It carries no \keepn, so a
  // page may break after it.
  TTableRow spacer;
  spacer.Config = StyleRTF(LangReportLV::sSTYLE_SpaceAfterPos());
  spacer.SetCellCount(1);
  spacer.Cells[0].Width = ColRight(pcGP);
  AppendRow(spacer, out);
  out += QByteArray("}\\pard") + kCrLf;
  body.Write(out);
}

void TBQRTFShortDevice::WriteLevelSum(TBQItem& item) {
  if (SuppressEmptySums && item.GetTotalKindCount(TItemKinds{ikPosition, ikMarkup}) == 0) return;
  const output::internal::PrintValues v = output::internal::ReadPrintValues(*this, item);
  TTableRow row;
  row.Config = StyleRTF(LangReportLV::sSTYLE_Sum());
  row.SetCellCount(2);
  row.Cells[0].Width = ColLeft(pcGP);
  row.Cells[1].Width = PosColumns[pcGP].Width;
  row.Cells[0].Align = row.Cells[1].Align = caRight;
  QByteArray caption = "\\b " + Esc(LangReportLV::sCAP_Sum()) + ' ' +
                       Esc(ItemKindStr(item) + u' ' + item.FNo().AsString() + u' ' + item.FCap().AsString());
  const QByteArray discount = DiscountText(item);
  if (!discount.isEmpty()) {
    // Caption and discount get separate groups, so the bold of the caption does not reach the
    // smaller discount line.
    caption = "{" + caption + "}" + "\\par" + kCrLf + "{\\fs12\\b0" + discount + "}" + kCrLf;
  }
  row.Cells[0].Text = caption + SpaceAfterRTF();
  // A total beyond the money range is never printed as 0.
  row.Cells[1].Text =
      "\\b " + TotalOrTooLarge(v.total_too_large, EscapeRTFTextA(FormatPrice(false, 18, false, v.total_discounted)));
  QByteArray out;
  AppendRow(row, out);
  // An empty paragraph separates the sum from a following sibling; the last one on its level is
  // followed directly by the parent's sum.
  if (item.NextSibling()) out += QByteArray("\\par") + kCrLf;
  out += QByteArray("\\pard") + kCrLf;
  Body().Write(out);
}

// ---- Summary ----------------------------------------------------------------------------------

QByteArray TBQRTFShortDevice::SummaryAmount(Currency value, bool too_large) {
  QByteArray amount = EscapeRTFTextA(FormatPrice(false, 18, false, value));
  // A priced amount gets the currency from FormatPrice, while underscores carry none, so it is
  // added here.
  if (Blank) amount = JoinBlank(amount, Esc(CurrencyStr()));
  return TotalOrTooLarge(too_large, amount);
}

void TBQRTFShortDevice::WriteSummary(TBQItem& bq) {
  if (!Summary) return;
  TRTFFiler& rtf = RTFFiler();
  TSection& section = rtf.Add();
  WriteHeaderFooter(bq, true, section);
  section.Write(SectionBodyLead());
  // Writes into the filer's last section, so it must follow the Add above and precede the totals.
  WriteSumTable();
  const QByteArray arial = QByteArray::number(ArialFontNr());
  const QByteArray size = QByteArray::number(2 * DefFont.Size);
  QByteArray out = "{\\plain\\pard\\f" + arial + "\\fs" + size + "\\b\\tqr\\tx" + Twips(ColRight(pcGP)) + kCrLf;
  for (int i = 0; i < 5; ++i) out += QByteArray("\\par") + kCrLf;
  // The captions end at a right tab 10000 before the unit price column's right edge and the
  // amounts at the table's edge: 126000 and 170000 with the constructor's widths. This inner group
  // closes after the gross line, the outer one after the signature.
  out += "{\\keep\\keepn\\f" + arial + "\\fs" + size + "\\b\\tqr\\tx" + Twips(ColRight(pcEP) - 10000) + "\\tqr\\tx" +
         Twips(ColRight(pcGP)) + kCrLf;

  const output::internal::PrintValues v = output::internal::ReadPrintValues(*this, bq);
  const Currency total = v.total_discounted;
  QByteArray discount = DiscountText(bq);
  const QByteArray line_end = QByteArray("\\keepn\\par") + kCrLf;
  const QByteArray small_start = "\\tab{\\fs12\\b0 ";
  // Needed without a BQ discount too, as net, VAT and gross come from here.
  const output::internal::SummaryTotals t = output::internal::ComputeSummaryTotals(*this, bq, total, FNachlass);
  if (FNachlass != 0) {
    out += "\\tab " + Esc(LangReportLV::sCAP_SUM_TOTAL()) + "\\tab " + SummaryAmount(total, t.too_large) + line_end;
    if (!discount.isEmpty()) {
      out += small_start + discount + "}" + line_end;
      // The discount text belongs to the total before the BQ discount. Emptying it keeps it from
      // being repeated below the net amount, where it goes when there is no BQ discount.
      discount.clear();
    }
    out += line_end;
    out += "\\tab " + Esc(LangReportLV::sCAP_Discount_Line_After_1s({t.nachlass_text})) + "\\tab " +
           SummaryAmount(t.less, t.too_large) + line_end + line_end;
  }
  out += "\\tab " + Esc(LangReportLV::sCAP_TOTAL_NET()) + "\\tab " + SummaryAmount(t.net, t.too_large) + line_end;
  if (!discount.isEmpty()) out += small_start + discount + "}" + line_end;
  out += QByteArray("\\par") + kCrLf;
  out += "\\tab " + Esc(LangReportLV::sCAP_PLUS_VAT_1s({t.vat_text})) + " \\tab " +
         SummaryAmount(t.vat_amount.value_or(Currency()), t.too_large || !t.vat_amount) + line_end + line_end;
  out += "\\tab " + Esc(LangReportLV::sCAP_TOTAL_GROSS()) + "\\tab " +
         SummaryAmount(t.gross.value_or(Currency()), t.too_large || !t.gross) + (SignLine ? "\\keepn" : "") + "\\par" +
         kCrLf + "}";
  if (SignLine) out += output::internal::SignatureRTF(*this);
  out += QByteArray("}\\plain\\pard") + kCrLf;
  section.Write(out);
}

void TBQRTFShortDevice::WriteSumTable() {
  TRTFFiler& rtf = RTFFiler();
  if (rtf.Count() == 0 || FSums.empty()) return;
  TSection& section = rtf.Sections(rtf.Count() - 1);
  struct TStyleRec {
    TItemKind Kind = ikUnknown;
    int Level = 0;
    TFontStyles FontStyle = 0;
    QByteArray Style, Space, Height;
  };
  // One row format per kind, from the last top-level section: sections end after their children.
  std::vector<TStyleRec> records;
  const auto find_record = [&records](TItemKind kind) -> const TStyleRec* {
    for (const TStyleRec& r : records)
      if (r.Kind == kind) return &r;
    return nullptr;
  };
  // Goes backwards and keeps the first hit per kind, so the level, indentation and row height of
  // that item apply to all rows of its kind.
  for (auto it = FSums.rbegin(); it != FSums.rend(); ++it) {
    TBQItem* item = *it;
    if (find_record(item->Kind())) continue;
    const int level = item->Level();
    // The extra height shrinks with the level: with SpaceMax 9000 and Factor 2, level 1 gets 9000
    // + 3000 = 12000 and level 2 gets 2250 + 3000 = 5250. Levels below 1 count as 1, which avoids
    // a division by zero.
    const double height = SumOpts.SpaceMax / std::pow(static_cast<double>(std::max(level, 1)), SumOpts.Factor) + 3000;
    records.push_back(TStyleRec{item->Kind(), level, fsBold, "\\b",
                                QByteArray(std::max(0, (level - 1) * SumOpts.Spaces), ' '),
                                "\\trrh" + Twips(static_cast<int32_t>(std::trunc(height)))});
  }
  const QString currency = CurrencyStr();
  int32_t widest = 0;
  for (TBQItem* item : FSums) {
    // Cannot be null, here or in the loop below, since the loop above recorded every kind found in
    // FSums.
    const TStyleRec* r = find_record(item->Kind());
    widest = std::max(widest, GetTextWidthTMM(QString::fromLatin1(r->Space) +
                                                  JoinWithBlank(ItemKindStr(*item), item->FNo().AsString()),
                                              QStringLiteral("Arial"), DefFont.Size, r->FontStyle));
  }
  // A tenth is added to the measured width as leeway, and the column reaches at least to the text
  // column: 20000 gives 22000, while 10000 gives the start of the text column.
  const int32_t first = std::max(static_cast<int32_t>(std::trunc(1.1 * widest)), ColLeft(pcBez));
  const int32_t amount_width = static_cast<int32_t>(std::trunc(
      1.1 * GetTextWidthTMM(QString(18, u'_') + u' ' + currency, QStringLiteral("Arial"), DefFont.Size, fsBold)));
  // The row definition is written once and holds for all rows that follow in this group. \cellx
  // takes the right edge of a cell, not its width.
  QByteArray out = "{\\trowd\\f" + QByteArray::number(ArialFontNr()) + "\\fs" + QByteArray::number(2 * DefFont.Size) +
                   "\\trleft0\\cellx" + Twips(first) + "\\cellx" + Twips(ColRight(pcGP) - amount_width) + "\\cellx" +
                   Twips(ColRight(pcGP)) + kCrLf;
  for (TBQItem* item : FSums) {
    const TStyleRec* r = find_record(item->Kind());
    QByteArray caption = JoinBlank(r->Style, Esc(item->FCap().AsString()));
    const QByteArray discount = DiscountText(*item);
    caption = discount.isEmpty() ? "{" + caption + "}"
                                 : "{" + caption + "\\par" + kCrLf + "{\\fs12\\b0 " + discount + "}" + "}";
    const output::internal::PrintValues v = output::internal::ReadPrintValues(*this, *item);
    out += "\\intbl" + r->Height + "{" +
           JoinBlank(r->Style, r->Space + Esc(JoinWithBlank(ItemKindStr(*item), item->FNo().AsString()))) + "\\cell}{" +
           caption + "\\cell}{" + r->Style + "\\qr " + SummaryAmount(v.total_discounted, v.total_too_large) +
           "\\cell}\\row" + kCrLf;
  }
  out += QByteArray("}\\par") + kCrLf;
  section.Write(out);
}

void TBQRTFShortDevice::WritePrintInfo(TBQItem& bq) {
  if (!ShowPrintInfo) return;
  TSection& section = RTFFiler().Add();
  const TPageRect page = Page();
  const QByteArray arial = QByteArray::number(ArialFontNr());
  QByteArray out = "{\\header";
  QByteArray part;  // the drawing helpers replace what they are given
  if (Lines) {
    // The frame stands 500 outside the text on both sides, hence 1000 more width: on a page 210000
    // wide with side margins of 20000 it starts at 19500 and is 171000 wide.
    RectangleToRTF(TMMRect{page.Left - 500, page.Top, page.Width - page.Left - page.Right + 1000,
                           page.Height - page.Top - page.Bottom},
                   true, part);
    out += part;
  }
  out += "{\\f" + arial + "\\fs28\\b " + Esc(LangReportLV::sCAP_PrintInfo()) + "\\b0\\par" + kCrLf + "}\\par" + kCrLf +
         "\\par" + kCrLf;
  // With a frame, the line below the title is lengthened by the same 500 on each side so that it
  // meets the frame.
  const int32_t margin = Lines ? 500 : 0;
  LineToRTF(TMMRect{page.Left - margin, page.Top + 6000, page.Width - page.Right + margin, page.Top + 6000}, true, 0,
            part);
  out += part + "}" + kCrLf;
  // The counts end at a right tab at the start of the text column, and the kind names begin 5000
  // further right.
  out += "{\\f" + arial + "\\fs16\\tqr\\tx" + Twips(ColLeft(pcBez)) + "\\tx" + Twips(ColLeft(pcBez) + 5000) + ' ' +
         Esc(LangReportLV::sCAP_Printed()) + "\\par" + kCrLf + "\\par" + kCrLf;
  for (const TPrintInfo& info : PrintInfos()) {
    // Kinds the BQ has a style for but no items of are not listed.
    if (info.Count < 1) continue;
    out += "\\tab " + QByteArray::number(info.Count) + "\\tab " + Esc(KindText(info.Kind, info.Level, &bq)) + "\\par" +
           kCrLf;
  }
  out += "}";
  section.Write(out);
}
