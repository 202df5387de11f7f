// Printing the BQ through the RTF printout devices, the page header and texts the controller
// supplies to the long list, and the print options stored per list kind.
#include <algorithm>

#include "app/Lang.UProject.h"
#include "app/UGlobals.h"
#include "app/UProject.h"
#include "foundation/DateTime.h"
#include "foundation/Stream.h"
#include "foundation/Utils.FileTools.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "output/Lang.Report.BQ.h"
#include "output/RUZU.Proj.BQ.Dev.RTF.Long.h"
#include "output/RUZU.Proj.BQ.Dev.RTF.Short.h"
#include "text/RTFContainer.h"
#include "text/RUZU.Lib.TextParams.h"

namespace {

QByteArray Esc(const QString& text) { return EscapeRTFText(text); }

// The key ends in a backslash, so splitting it would leave an empty last part; skipping empty
// parts turns the key of {poShort} into "Print", "BQL.S", "opts".
QStringList PrintFolder(TDProject::TPrintOpts opts) {
  return TDProject::GetPrintKey(opts).split(u'\\', Qt::SkipEmptyParts);
}

// A row of the page header: `config` in the row definition, one cell per width.
TTableRow HeaderRow(const QByteArray& config, std::initializer_list<int32_t> widths) {
  TTableRow row;
  row.Config = config;
  // The cells must exist before the loop stores their widths by index.
  row.SetCellCount(static_cast<int>(widths.size()));
  size_t i = 0;
  for (const int32_t width : widths) row.Cells[i++].Width = width;
  return row;
}

void AppendRow(const TTableRow& row, QByteArray& out) {
  // The row gets a buffer of its own, so what `out` already holds stays whatever TableRowToRTF
  // does with its target.
  QByteArray rtf;
  TableRowToRTF(row, rtf);
  out += rtf;
}

}  // namespace

// Writes the short or the long list to `stream`, or to `file_name` when `stream` is null, and then
// opens that file. Without a BQ it returns before any progress is reported. An exception is passed
// on after the modified flag is restored and the progress has ended.
void TDProject::Print(const QString& file_name, Stream* stream, TPrintOpts opts) {
  TBQItem* bq = BQ();
  if (!bq) return;
  // Taken before the devices run, because a project that was already modified must stay so
  // afterwards.
  const bool was_modified = IsModified();
  // Setting the text widths and reading the bid (which makes missing bid data) enter nothing.
  const auto restore_modified = [this, was_modified] {
    if (!was_modified) ClearModified();
  };
  DoProgress(pkBegin, 0);
  try {
    const auto progress = [this](TProjectDevice&, TProgAction, int current, int max) { DeviceProgress(current, max); };
    // The signature text is stored per list kind. GetPrintKey leaves poShortExtended out, so the
    // extended long list shares the text of the plain one.
    const QString sign_line = GetPrintOptData(opts).SignLinetext;
    if (opts.Contains(poShort)) {
      TBQRTFShortDevice device(FProject.get());
      device.Assign(FProjHeader.get());
      device.UseDisplayKennung = true;
      device.Blank = opts.Contains(poBlank);
      device.SetFileName(file_name);
      device.SetStream(stream);
      device.OnProgress = progress;
      device.Summary = true;
      device.SignLine = true;
      device.SignLineText = sign_line;
      device.RTF_3 = true;
      device.WriteTextParams = true;
      device.WriteText2 = true;
      device.SetDevCalcKind(TProjectDevice::dckBidder);
      device.SetBidderID(FBidderID);
      device.WriteBQ(*bq);
    } else {
      TBQRTFDevice device(FProject.get());
      device.Assign(FProjHeader.get());
      device.UseDisplayKennung = true;
      device.Blank = opts.Contains(poBlank);
      device.PrintGraphics = opts.Contains(poGraphics);
      device.SetFileName(file_name);
      device.SetStream(stream);
      device.OnProgress = progress;
      // The long device asks back for its page header and item texts while WriteBQ runs. It lives
      // only in this block, so the captured `this` outlasts it.
      device.OnFullGetPart = [this](TBQRTFDevice& sender, Stream* target, TGetPart part, TDocPart doc_part) {
        return GetPrintPart(sender, target, part, doc_part);
      };
      device.OnTextNeeded = [this](TBQRTFDevice& sender, TBQItem& item, TTextKind kind, QByteArray& text) {
        GetPrintText(sender, item, kind, text);
      };
      device.Summary = true;
      device.SignLine = true;
      device.SignLineText = sign_line;
      device.RTF_3 = true;
      device.ShortExt = opts.Contains(poShortExtended);
      device.TextWidth = TRTFEditor::PixelsToTMM(FTextWidth.Width, FTextWidth.PPI);
      device.PreTextWidth = TRTFEditor::PixelsToTMM(FTextVorbWidth.Width, FTextVorbWidth.PPI);
      if (TBQObj* content = FProject->Content()) {
        // The device takes the width as PixelsToTMM returns it, SetWidth a thousandth of that:
        // 165500 becomes 165.5. The pre-remark has a width of its own, images a fixed 150, and the
        // other kinds share the text width. All are set before WriteBQ starts.
        content->SetWidth(TBQObj::wkPreRemark, device.PreTextWidth / 1000.0);
        for (TBQObj::TWidthKind kind : {TBQObj::wkBQ, TBQObj::wkStruct, TBQObj::wkStd, TBQObj::wkRemark,
                                        TBQObj::wkPerformText, TBQObj::wkSumRemark, TBQObj::wkNotice})
          content->SetWidth(kind, device.TextWidth / 1000.0);
        content->SetWidth(TBQObj::wkImage, 150);
      }
      device.WriteText2 = true;
      device.SetDevCalcKind(TProjectDevice::dckBidder);
      device.SetBidderID(FBidderID);
      device.WriteBQ(*bq);
    }
  } catch (...) {
    restore_modified();
    DoProgress(pkEnd, 100);
    throw;
  }
  restore_modified();
  DoProgress(pkEnd, 100);
  // With a stream the caller has the output and nothing is opened.
  if (!stream) ShellOpen(nullptr, file_name, true);
}

// The letters are added in a fixed order, so one set of options gives one key: {poBlank,
// poGraphics} yields "Print\BQL.BG\opts\", and no option yields "Print\BQL.\opts\". Changing a
// letter or the order would lose the texts already stored.
QString TDProject::GetPrintKey(TPrintOpts opts) {
  QString kind;
  if (opts.Contains(poShort)) kind += u'S';
  if (opts.Contains(poBlank)) kind += u'B';
  if (opts.Contains(poGraphics)) kind += u'G';
  return QStringLiteral("Print\\BQL.") + kind + QStringLiteral("\\opts\\");
}

TDProject::TPrintOptData TDProject::GetPrintOptData(TPrintOpts opts) {
  TPrintOptData data;
  TCustomEntry* folder = nullptr;
  // A folder that is not found leaves the sign line empty.
  if (TryGetSettingsEntry(PrintFolder(opts), folder) && folder)
    data.SignLinetext = folder->GetPropVal(QStringLiteral("SLT"));
  return data;
}

void TDProject::SetPrintOptData(TPrintOpts opts, const TPrintOptData& value) {
  if (!value.SignLinetext.isEmpty()) {
    if (TCustomEntry* folder = SettingsPath(PrintFolder(opts), true))
      folder->SetPropVal(QStringLiteral("SLT"), value.SignLinetext);
    return;
  }
  // An empty text deletes the property instead of storing an empty value.
  TCustomEntry* folder = nullptr;
  if (TryGetSettingsEntry(PrintFolder(opts), folder) && folder) folder->DelProps(QStringLiteral("SLT"));
}

// Compares whole sets after dropping poShortExtended from its own copy, so the extended list has
// the title of the plain one. A set outside the four cases, such as {poBlank} alone, gives an
// empty title.
QString TDProject::GetPrintTitle(TPrintOpts opts) {
  opts.Exclude(poShortExtended);
  if (opts == TPrintOpts{poGraphics}) return LangUProject::sListDlgTitleBQ();
  if (opts == TPrintOpts{poShort}) return LangUProject::sListDlgTitleBQShort();
  if (opts == TPrintOpts{poBlank, poGraphics}) return LangUProject::sListDlgTitleBQBlank();
  if (opts == TPrintOpts{poShort, poBlank}) return LangUProject::sListDlgTitleBQBlankShort();
  return {};
}

void TDProject::GetPrintText(TBQRTFDevice& /*sender*/, TBQItem& item, TTextKind kind, QByteArray& text) {
  switch (kind) {
    case tkText1: {
      // The BQ itself prints no long text; other items get theirs from GetText, whose further
      // results are dropped here.
      if (item.Kind() == ikBQ) {
        text.clear();
        return;
      }
      std::unique_ptr<TTextParams> params;
      TTextEntryKinds teks;
      text = GetText(&item, params, false, teks);
      return;
    }
    case tkText2: {
      // The bidder writes the note into the bid; a note that came with the tender stands on the item.
      QByteArray note;
      if (!FBidderID.IsNull()) {
        if (TBQBiddData* bid = item.GetBiddData(FBidderID.Value())) note = StrToAnsiStr(bid->FNotice().AsString());
      }
      // Reached with an empty note when there is no bidder, no bid or no text in the bid. If the
      // item has no note either, `text` keeps what the device passed in.
      if (note.isEmpty()) note = item.FNotice().AsAnsiString();
      if (!note.isEmpty()) text = TRTFContainer::TextToRTF(note, QByteArray(), false);
      return;
    }
    case tkText:
      return;
  }
}

// Composes the page header as RTF table rows: date and page number, the project data, then the
// column titles or the summary title. Other parts, other document parts and a null stream return
// false before anything is written.
bool TDProject::GetPrintPart(TBQRTFDevice& sender, Stream* stream, TGetPart part, TDocPart doc_part) {
  if (part != gpHeader || !stream || (doc_part != dpLV && doc_part != dpSummary)) return false;
  const TFontInfo& font = sender.DefFont;
  // RTF counts font sizes in half points, so size 10 becomes \fs20.
  const QByteArray config = "\\f" + QByteArray::number(font.RTFNr) + "\\fs" + QByteArray::number(2 * font.Size) +
                            FontStylesToRTF(font.Styles);
  QByteArray out = "\\header" + config;

  TTableRow first = HeaderRow(config, {sender.GpRight / 2, sender.GpRight / 2});
  first.AddCellBorder(bpBottom, bkSingle, 0);
  first.Cells[0].Text = Esc(FormatDateTime(LangReportLV::sMASK_DateMask(), Now()));
  // The page field is RTF code and must stay outside Esc, which would turn its braces and
  // backslashes into visible text.
  first.Cells[1].Text = Esc(LangReportLV::sCAP_PAGE()) + " {\\field{\\*\\fldinst PAGE}}";
  first.Cells[1].Align = caRight;
  AppendRow(first, out);

  struct Line {
    QString label;
    QString value;
  };
  std::vector<Line> lines;
  lines.push_back(
      {LangReportLV::sCAP_Project() + u':', JoinWithBlank(sender.ProjInfo().No(), sender.ProjInfo().Cap())});
  if (TBQItem* bq = BQ()) {
    lines.push_back({LangReportLV::sCAP_BoQ() + u':', JoinWithBlank(bq->FNo().AsString(), bq->FCap().AsString())});
  }
  const QString owner = sender.AG().Name1();
  if (!owner.isEmpty()) lines.push_back({LangReportLV::sCAP_Owner() + u':', owner});
  lines.push_back({LangReportLV::sCAP_Contractor() + u':', sender.AN().Name1()});
  QStringList labels;
  for (const Line& line : lines) labels << line.label;
  const QString font_name = AnsiStrToStr(font.Name);
  TMMSize widest, blanks;
  MeasureTextsTMM(labels, font_name, font.Styles, font.Size, widest);
  MeasureTextsTMM({QStringLiteral("  ")}, font_name, font.Styles, font.Size, blanks);
  // The label column is as wide as the widest label plus two blanks. The cap at GpRight keeps the
  // value column from getting a negative width: 2500 + 200 of 17000 gives 2700 and 14300, while a
  // label wider than the page leaves 0.
  const int32_t label_width = std::min(widest.cx + blanks.cx, sender.GpRight);
  for (const Line& line : lines) {
    TTableRow row = HeaderRow(config, {label_width, sender.GpRight - label_width});
    row.Cells[0].Text = Esc(line.label);
    row.Cells[1].Text = Esc(line.value);
    AppendRow(row, out);
  }

  TTableRow last;
  if (doc_part == dpLV) {
    const QString currency = sender.CurrencyStr();
    // The three positions are right edges, so the widths are their differences and add up to
    // GpRight: edges 2000, 13000 and 17000 give 2000, 11000 and 4000.
    last = HeaderRow(config, {sender.BezLeft, sender.EpRight - sender.BezLeft, sender.GpRight - sender.EpRight});
    last.Cells[0].Text = Esc(LangReportLV::sCAP_COL_PosNo());
    last.Cells[1].Text = Esc(JoinWithBlank(LangReportLV::sCAP_COL_UnitPrice(), currency));
    last.Cells[1].Align = caRight;
    last.Cells[2].Text = Esc(JoinWithBlank(LangReportLV::sCAP_COL_TotalPrice(), currency));
    last.Cells[2].Align = caRight;
  } else {
    last = HeaderRow(config, {sender.GpRight});
    // The size code overrides the row's font size for this cell with 14 points; its trailing blank
    // ends the code and is not printed.
    last.Cells[0].Text = "\\fs28 " + Esc(LangReportLV::sCAP_Summary());
  }
  last.AddCellBorder(bpTop, bkSingle, 0);
  last.AddCellBorder(bpBottom, bkSingle, 0);
  AppendRow(last, out);
  // Closes the header with a paragraph outside the table rows.
  out += "\\par";
  stream->WriteBytes(out);
  return true;
}
