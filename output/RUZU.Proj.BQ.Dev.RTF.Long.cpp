#include "output/RUZU.Proj.BQ.Dev.RTF.Long.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <QHash>
#include <QRegularExpression>

#include "foundation/ConvertAhead.h"
#include "foundation/ErrorLog.h"
#include "foundation/Exceptions.h"
#include "foundation/Stream.h"
#include "foundation/Utils.CurrFct.h"
#include "foundation/Utils.GrphFct.h"
#include "foundation/Utils.MathFct.h"
#include "foundation/Utils.StrFct.h"
#include "gaeb/LangDevTexts.h"
#include "model/ItemText.h"
#include "model/Lang.ZVBDBcon.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.Calc.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "model/RUZU.DB.Project.h"
#include "model/RUZU.Utils.RefItem.Text.h"
#include "output/Lang.Report.BQ.h"
#include "output/internal/PrintoutValues.h"
#include "text/RTFContainer.h"
#include "text/RTFEditWPT.h"
#include "text/RUZU.Lib.TextParams.h"
#include "text/Utils.Text.Access.FmtEditor.h"
#include "text/Utils.Text.Access.h"

namespace {

constexpr char kCrLf[] = "\r\n";
// Item texts prepared ahead that may wait for the writer at a time.
constexpr size_t kTextsWindow = 512;
// The window is refilled when this many texts have been written: the jobs then reach the workers in a
// burst, so a worker waiting for work is woken once per burst rather than once per item.
constexpr size_t kTextsRefill = 64;
constexpr char kParEnd[] = "\\par}\\pard\\plain\r\n";  // ends the one-paragraph groups of the body

class TBQRTFDeviceDescriptor final : public TCustBQRTFDeviceClass {
 public:
  TBQRTFDeviceDescriptor() : TCustBQRTFDeviceClass(QStringLiteral("TBQRTFDevice"), &TCustBQRTFDevice::ClassType()) {}
};

QByteArray Esc(const QString& text) { return EscapeRTFText(text); }
QByteArray Twips(int32_t tmm) { return QByteArray::number(TMMToTwips(tmm)); }

// Kinds compared by their order, two structures by level.
int CompareLevel(TBQItem& a, TBQItem& b) {
  if (a.Kind() == ikStruct && b.Kind() == ikStruct) return a.Level() - b.Level();
  return static_cast<int>(a.Kind()) - static_cast<int>(b.Kind());
}

// The item before `item` in document order: the previous sibling's last descendant, else the parent.
TBQItem* PrecedingItem(TBQItem& item) {
  if (item.Kind() == ikBQ) return nullptr;
  TBQItem* previous = item.PrevSibling();
  if (!previous) return item.ParentItem();
  while (TBQItem* last = previous->LastChild()) previous = last;
  return previous;
}

// A long text that begins with the item's caption (as tenders mostly write it) would print the caption
// twice, in the heading and as the text's first paragraph: that paragraph goes, with the empty
// paragraphs behind it. Compared ignoring case and runs of white space.
void DropRepeatedCaption(TRTFEditor& editor, const QString& caption) {
  const QString wanted = caption.simplified();
  if (wanted.isEmpty() || editor.IsEmpty()) return;
  TRTFLines& lines = editor.Lines();
  if (lines.Count() == 0 || lines.Get(0).simplified().compare(wanted, Qt::CaseInsensitive) != 0) return;
  lines.Delete(0);
  while (lines.Count() > 0 && lines.Get(0).trimmed().isEmpty()) {
    if (lines.Count() == 1) {
      editor.Clear();
      break;
    }
    lines.Delete(0);
  }
}

void AppendText(TRTFEditor& editor, const QString& text) {
  editor.SetSelStart(editor.TextLength());
  editor.SetSelLength(0);
  editor.SetSelText(text);
}

}  // namespace

const TCustBQRTFDeviceClass& TBQRTFDevice::ClassType() {
  static const TBQRTFDeviceDescriptor descriptor;
  return descriptor;
}

TBQRTFDevice::TBQRTFDevice(TProject* owner, const TProjectDeviceClass& cls) : TCustBQRTFDevice(owner, cls) {
  RTFFiler().SetDefaultTab(TwipsToTMM(720));
}

TBQRTFDevice::~TBQRTFDevice() {
  try {
    RTFFiler().Close();
  } catch (...) {  // a caller that must know of a failed close closes before
    LogDroppedException("TBQRTFDevice::~TBQRTFDevice");
  }
}

void TBQRTFDevice::SetBookMode(bool value) {
  FBookMode = value;
  if (value) TextOnlyMode = true;
}

void TBQRTFDevice::SetNachlass(double value) { FNachlass = output::internal::RoundNachlass(Project(), value); }

QString TBQRTFDevice::CurrencyStr() { return output::internal::CurrencyShortName(Project()); }

bool TBQRTFDevice::DoFullGetPart(Stream* stream, TGetPart part, TDocPart doc_part) {
  return OnFullGetPart ? OnFullGetPart(*this, stream, part, doc_part) : false;
}

bool TBQRTFDevice::DoGetPart(Stream* stream, QByteArray& add, TGetPart part) {
  return OnGetPart ? OnGetPart(*this, stream, add, part) : false;
}

QByteArray TBQRTFDevice::TOCBookmarkName(TBQItem& item) { return "TOC_" + QByteArray::number(item.FID().AsLargeInt()); }

// ---- The walk ---------------------------------------------------------------------------------

void TBQRTFDevice::WriteItem(TBQItem& item, bool begin) {
  const bool level = item.IsBQorStruct();
  if (begin) {
    if (item.Kind() == ikBQ) {
      BeginDocument(item);
      StartTextsAhead(item);
      DoProgress(paOpen);
      Body().Write("{");
    }
    if (level) {
      WriteLevelHead(item);
    } else {
      WritePosition(item);
    }
  } else {
    if (item.Kind() == ikBQ) {
      WriteLevelSum(item);
      Body().Write("}");
      FlushBody();
      FAhead.reset();
      WriteSummary(item);
      if (TOCKind == tocLast) WriteTableOfContents(item);
      WritePrintInfo(item);
      WriteDocument();
    } else if (level) {
      WriteLevelSum(item);
      if (!(SuppressEmptySums && HasNoPricedItems(item))) FSums.push_back(&item);
    }
    IncProgress();
  }
}

TBQRTFDevice::BodyOut TBQRTFDevice::Body() {
  (void)GetDataSection();  // raises without a data section
  return BodyOut(*this);
}

void TBQRTFDevice::BodyOut::Write(const QByteArray& bytes) {
  device_.FBody += bytes;
  if (device_.FBody.size() >= kBodyChunk) device_.FlushBody();
}

void TBQRTFDevice::FlushBody() {
  if (FBody.isEmpty()) return;
  GetDataSection().Write(FBody);
  FBody.resize(0);
}

bool TBQRTFDevice::HasNoPricedItems(TBQItem& item) {
  return item.GetTotalKindCount(TItemKinds{ikPosition, ikMarkup}) == 0;
}

void TBQRTFDevice::BeginDocument(TBQItem& bq) {
  FAhead.reset();
  FTextStyle = {};
  FBodyStyles.clear();
  SetActive(false);
  FBody.resize(0);
  FSums.clear();
  SetCurrMasks(bq);
  TRTFFiler& rtf = RTFFiler();
  rtf.Reset();
  rtf.Fonts().Clear();
  DefFont.RTFNr = rtf.Fonts().GetItems(DefFont.Name, DefFont.Familly);

  TProject* project = bq.Project();
  if (TBQObj* content = project ? project->Content() : nullptr) {
    const auto width = [content](TBQObj::TWidthKind kind) {
      return static_cast<int32_t>(std::trunc(content->GetWidth(kind) * 1000));
    };
    if (WriteText2) {
      TextWidth = PreTextWidth = width(TBQObj::wkNotice);
    } else {
      TextWidth = width(TBQObj::wkStd);
      PreTextWidth = width(TBQObj::wkPreRemark);
    }
    GraphicWidth = GraphicHeight = width(TBQObj::wkImage);
  }

  CreateStyleSheets(bq);
  SetActive(true);
  rtf.SetHeaderY(Page().Top);
  rtf.SetFooterY(Page().Bottom);
  WriteHeader();
  if (TOCKind == tocFirst) WriteTableOfContents(bq);
  DataSection = &rtf.Add();
  if (rtf.Count() == 1) DataSection->PageNrReset = true;

  ColHeader.clear();
  Stream& header = *rtf.Header();
  if (!DoFullGetPart(&header, gpHeader, dpLV)) {
    DoGetPart(&header, ColHeader, gpHeader);
    BuildColHeader();
  }
  if (header.Size() > 0) {
    header.Seek(0, SeekOrigin::kBeginning);
    DataSection->Write("{");
    DataSection->WriteStr(header);
    DataSection->Write(ColHeader + "}");
  }
  Stream& footer = *rtf.Footer();
  if (footer.Size() > 0) {
    footer.Seek(0, SeekOrigin::kBeginning);
    DataSection->Write("{");
    DataSection->WriteStr(footer);
    DataSection->Write("}");
  }
}

void TBQRTFDevice::BuildColHeader() {
  if (TextOnlyMode) return;
  const QByteArray currency = Esc(CurrencyStr());
  const auto caption = [&currency](const QString& text) {
    const QByteArray escaped = Esc(text);
    if (escaped.isEmpty()) return currency;
    return currency.isEmpty() ? escaped : escaped + ' ' + currency;
  };
  ColHeader += "{\\tqr\\tx" + Twips(EpRight) + "\\tqr\\tx" + Twips(GpRight) + ' ' +
               Esc(LangReportLV::sCAP_COL_PosNo()) + "\\tab " + caption(LangReportLV::sCAP_COL_UnitPrice()) + "\\tab " +
               caption(LangReportLV::sCAP_COL_TotalPrice()) + "\\par\\par}" + kCrLf;
}

// ---- Styles -----------------------------------------------------------------------------------

void TBQRTFDevice::TextIndents(int32_t width, int32_t& left, int32_t& right) const {
  const TPageRect page = Page();
  const int32_t client = page.Width - page.Left - page.Right;
  left = client - BezLeft - width >= 0 ? BezLeft : 0;
  right = std::max(0, client - left - width);
}

int32_t TBQRTFDevice::ItemTextWidth(TBQItem& item) {
  if (WriteText2) {
    // The text of a position stands above its quantity and prices at the width the bidder chose
    // for it; a text with no line of prices below it (a remark, a pre-remark, a section's text)
    // uses the whole page.
    if (item.IsQuantityAble() || item.IsMarkupPos()) return TextWidth;
    return std::max(0, Page().GetClientWidth() - BezLeft);
  }
  return static_cast<int32_t>(std::trunc(item.ValidTextWidth() * 1000));
}

void TBQRTFDevice::ItemIndent(TBQItem& item, int32_t& left, int32_t& right) {
  const int32_t client = Page().GetClientWidth();
  const int32_t b = client - std::min(client, ItemTextWidth(item));
  left = BezLeft < b ? BezLeft : (b < BezLeft ? 0 : b);
  right = std::max(0, b - left);
}

QByteArray TBQRTFDevice::TextStyleRTF(TBQItem& item) {
  QString name = LangReportLV::sSTYLE_Text();
  if (!WriteText2) {
    if (item.Kind() == ikPreRemark) name = LangReportLV::sSTYLE_VText();
    if (item.Kind() == ikSumRemark) name = LangReportLV::sSTYLE_SText();
  }
  TStyleSheetsList& styles = RTFFiler().Styles();
  const int index = styles.Find(StrToAnsiStr(name));
  if (index < 0) return {};
  int32_t left = 0;
  int32_t right = 0;
  ItemIndent(item, left, right);
  // Most items share one style and width: the style's text is built once for them.
  if (index == FTextStyle.index && left == FTextStyle.left && right == FTextStyle.right) return FTextStyle.rtf;
  TStyleSheet copy(&styles);
  copy.Assign(*styles.GetStyleSheet(index));
  copy.Left = left;
  copy.Right = right;
  FTextStyle = {index, left, right, StyleSheetRTF(&copy)};
  return FTextStyle.rtf;
}

QByteArray TBQRTFDevice::BodyStyleRTF(const QString& name) {
  auto found = FBodyStyles.constFind(name);
  if (found == FBodyStyles.cend()) found = FBodyStyles.insert(name, StyleRTF(name));
  return *found;
}

QByteArray TBQRTFDevice::ItemBodyStyleRTF(TBQItem& item) {
  TPrintInfo info;
  GetPrintInfo(item.Kind(), item.Level(), info);
  return BodyStyleRTF(info.Style);
}

void TBQRTFDevice::CreateStyleSheets(TBQItem& bq) {
  CollectPrintInfos(bq);
  TStyleSheetsList& styles = RTFFiler().Styles();
  styles.Default();
  const auto style = [this](const QString& name, int size, TFontStyles font_styles) {
    TStyleSheet* s = FindStyleSheet(name);
    s->FontSize = size;
    s->FontStyles = font_styles;
    s->BasedOn = 0;
    s->Tabs.clear();
    return s;
  };
  const auto info_style = [this](TItemKind kind) -> QString {
    const int index = IndexOfPrintInfo(kind, 0);
    return index < 0 ? QString() : PrintInfos()[static_cast<size_t>(index)].Style;
  };

  int32_t text_left = 0, text_right = 0;
  TextIndents(TextWidth, text_left, text_right);
  TStyleSheet* text = style(LangReportLV::sSTYLE_Text(), 10, 0);
  text->Left = text_left;
  text->Right = text_right;
  text->Next = text->Index;
  text->Keep = true;
  const int text_index = text->Index;

  int level = -1;
  for (const TPrintInfo& info : PrintInfos()) {
    if (info.Kind != ikBQ && info.Kind != ikStruct) continue;
    TStyleSheet* s = style(info.Style, 12, fsBold);
    s->AddTab(BezLeft, taLeft, tlNone);
    s->Next = text_index;
    s->Level = ++level;
  }
  if (level >= 0) ++level;
  const int sub_level = level >= 0 ? level + 1 : level;
  const auto heading = [&](TItemKind kind, int next, int outline) {
    const QString name = info_style(kind);
    if (IndexOfPrintInfo(kind, 0) < 0) return;
    TStyleSheet* s = style(name, 10, fsBold);
    s->AddTab(BezLeft, taLeft, tlNone);
    s->Next = next;
    s->Level = outline;
  };
  heading(ikPosition, text_index, level);
  heading(ikSubDescr, text_index, sub_level);
  heading(ikMarkup, text_index, level);
  heading(ikPerformMain, text_index, level);
  heading(ikPerformText, text_index, sub_level);
  if (IndexOfPrintInfo(ikPreRemark, 0) >= 0) {
    int32_t left = 0, right = 0;
    TextIndents(PreTextWidth, left, right);
    TStyleSheet* s = style(LangReportLV::sSTYLE_VText(), 10, 0);
    s->Left = left;
    s->Right = right;
    s->Next = s->Index;
    s->Keep = true;
    heading(ikPreRemark, s->Index, level);
  }
  if (IndexOfPrintInfo(ikSumRemark, 0) >= 0) {
    const TPageRect page = Page();
    TStyleSheet* s = style(LangReportLV::sSTYLE_SText(), 10, 0);
    s->Left = BezLeft;
    s->Right = page.Width - page.Left - page.Right - BezLeft - TextWidth;
    s->Next = s->Index;
    s->Keep = true;
    heading(ikSumRemark, s->Index, level);
  }
  heading(ikRemark, text_index, level);

  TStyleSheet* pos_head = style(LangReportLV::sSTYLE_PosHead(), 8, 0);
  pos_head->AddTab(BezLeft, taLeft, tlNone);
  for (TItemKind kind : {ikPosition, ikMarkup, ikSubDescr}) {
    if (IndexOfPrintInfo(kind, 0) >= 0) {
      pos_head->Next = FindStyleSheet(info_style(kind))->Index;
      break;
    }
  }

  TStyleSheet* quantity = style(LangReportLV::sSTYLE_Quantity(), 10, 0);
  quantity->AddTab(MasseRight, taRight, tlNone);
  quantity->AddTab(EinheitLeft, taLeft, tlNone);
  quantity->AddTab(EpRight, taRight, tlNone);
  quantity->AddTab(GpRight, taRight, tlNone);
  quantity->Next = 0;

  TBQOptBQData* bq_data = bq.BQData();
  const QStringList up_names = bq_data ? bq_data->UPNames()->UPNames() : QStringList();
  if (up_names.size() >= 2) {
    QStringList names;
    for (const QString& name : up_names) names << name + u':';
    TMMSize n, w;
    MeasureTextsTMM(names, AnsiStrToStr(DefFont.Name), 0, 10, n);
    MeasureTextTMM(QString(15, u'_'), AnsiStrToStr(DefFont.Name), 10, w);
    TStyleSheet* s = style(LangReportLV::sSTYLE_UP_PART(), 10, 0);
    s->AddTab(EpRight - w.cx - n.cx - 3000, taLeft, tlNone);
    s->AddTab(EpRight, taRight, tlNone);
    s->Next = 0;
  }

  TStyleSheet* sum = style(LangReportLV::sSTYLE_Sum(), 10, fsBold);
  sum->AddTab(EpRight, taRight, tlNone);
  sum->AddTab(GpRight, taRight, tlNone);
  sum->Next = 0;
  TStyleSheet* gp_discount = style(LangReportLV::sSTYLE_GP_DISCOUNT(), 8, 0);
  gp_discount->AddTab(EinheitLeft + 13000, taRight, tlNone);
  gp_discount->Next = 0;
  TStyleSheet* sum_discount = style(LangReportLV::sSTYLE_SUM_DISCOUNT(), 8, 0);
  sum_discount->AddTab(EpRight, taRight, tlNone);
  sum_discount->Next = 0;
  styles.MergeFonts(&RTFFiler().Fonts());
}

// ---- Cover, headings, positions ---------------------------------------------------------------

void TBQRTFDevice::WriteHeader() {
  CheckActive();
  MemoryStream cover;
  if (!DoFullGetPart(&cover, gpTitle, dpCover)) {
    QByteArray ignored;
    if (!DoGetPart(&cover, ignored, gpTitle)) return;
  }
  TSection& section = RTFFiler().Add();
  if (Lines) {
    const TPageRect page = Page();
    QByteArray frame;
    RectangleToRTF(TMMRect{page.Left - 500, page.Top, page.Width - page.Left - page.Right + 1000,
                           page.Height - page.Top - page.Bottom},
                   false, frame);
    section.Write("{\\header" + frame + "}" + kCrLf);
  }
  section.Write(cover.Bytes());
  section.PageNrReset = true;
}

void TBQRTFDevice::WriteLevelHead(TBQItem& item) {
  if (TBQItem* preceding = PrecedingItem(item)) {
    if (!preceding->IsBQorStruct() || CompareLevel(item, *preceding) <= 0 || PrepareItem(*preceding)) {
      Body().PageBreak();
    }
  }
  BodyOut body = Body();
  body.Write(QByteArray("{") + kCrLf);
  const QByteArray descr = Esc(ItemDescr(item));
  if (!descr.isEmpty()) {
    body.Write(BodyStyleRTF(LangReportLV::sSTYLE_PosHead()) + "\\keepn{\\tab " + descr + kParEnd);
  }
  const bool has_text = PrepareItem(item);
  const QByteArray number = WriteNo ? Esc(item.FNo().AsString()) : QByteArray();
  const QByteArray cap = Esc(item.FCap().AsString());
  QByteArray separator = "\\tab ";
  if (FBookMode) separator = !number.isEmpty() && !FKurzText.isEmpty() ? " " : "";
  const QByteArray kind = TextOnlyMode ? QByteArray() : Esc(ItemKindStr(item) + QStringLiteral(": "));
  body.Write(ItemBodyStyleRTF(item) + (has_text ? "\\keepn" : "") + "{" +
             TOCWrap(number + separator + kind + cap, item) + "\\par" + kCrLf + "}\\pard\\plain" + kCrLf);
  if (has_text) WriteText(item);
  body.Write(QByteArray("}\\par") + kCrLf);
}

void TBQRTFDevice::WritePosition(TBQItem& item) {
  BodyOut body = Body();
  if (item.Opts().Contains(TBQItem::ioPageBreak)) body.PageBreak();
  body.Write(QByteArray("\\keep{") + kCrLf);
  const QByteArray descr = Esc(ItemDescr(item));
  if (!descr.isEmpty()) {
    body.Write(BodyStyleRTF(LangReportLV::sSTYLE_PosHead()) + "\\keepn{\\tab " + descr + kParEnd);
  }
  const bool has_text = PrepareItem(item);
  QByteArray number;
  if (WriteNo && !(!TextOnlyMode && QuantityFirst && WriteQuantityLine(item))) number = Esc(item.FNo().AsString());
  QByteArray separator = "\\tab ";
  if (FBookMode) separator = !number.isEmpty() && !FKurzText.isEmpty() ? " " : "";
  QByteArray heading =
      ItemBodyStyleRTF(item) + "\\keepn{" + TOCWrap(number + separator + FKurzText, item) + "\\par" + kCrLf;
  if (ShortExt) {
    const QString cap_ex = item.FCapEx().AsString();
    if (!cap_ex.isEmpty()) {
      heading += "{\\b0";
      for (const QString& line : cap_ex.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        heading += "\\tab " + Esc(line) + "\\par" + kCrLf;
      }
      heading += "}";
    }
  }
  heading += QByteArray("}\\pard\\plain") + kCrLf;
  body.Write(heading);
  if (has_text) WriteText(item);
  if (!TextOnlyMode && !QuantityFirst) WriteQuantityLine(item);
  body.Write(QByteArray("}\\par") + kCrLf);
}

bool TBQRTFDevice::PrepareItem(TBQItem& item) {
  FKurzText = Esc(item.FCap().AsString());
  if (!item.IsTextAble()) {
    FText.clear();
    FPictures.clear();
    FGraphicPresent = false;
    return false;
  }
  PrepareText(item);
  PreparePictures(item);
  return FGraphicPresent || !FText.isEmpty();
}

// ---- Item texts ------------------------------------------------------------------------------

// What the text of one item is made of, read on the calling thread, and what the editor made of it.
struct TBQRTFDevice::TextJob {
  // The events' part, asked once per job.
  bool text_able = false;
  bool from_event = false;  // the text came from OnTextNeeded, not from the item
  QByteArray text;
  QByteArray note;  // with its caption when not empty
  QString note_caption;
  // The model's part; the draft is used up by Convert and read again for a serial retry. The item's
  // text additions with the bid's entries, where the item's own text is printed in a bid.
  ItemAdditionsDraft additions;
  int32_t width = 0;
  bool quantity_able = false;
  bool hide_short_text = false;
  QString add_to_position;  // appended when not empty
  QString first_line;       // the repeated or performing position's line
  QString caption;          // the heading's caption: a first paragraph that repeats it goes
  bool markup = false;
  bool markup_listed = false;
  int markup_size = 0;
  QString markup_text;
  // Made by Convert.
  bool converted = false;
  bool short_text_found = false;  // the first line became the short text
  QString short_text;
  QByteArray rtf;     // empty when the editor stayed empty
  QString exit_font;  // the editor's default font and size after the text, off the writing thread
  int exit_size = 0;

  // Builds the text in `editor` (cleared first, left cleared). `replace_refs` puts in the position
  // references; false from it abandons the text (the editor is then left as it is).
  bool Convert(TRTFEditor& editor, TTextAccessor& accessor, const std::function<bool()>& replace_refs);
};

// The texts of the BQ being written, prepared by the workers in document order. The writing thread
// gathers them a window ahead of the item it writes, so only a window's texts wait in memory.
struct TBQRTFDevice::TextsAhead {
  std::vector<TBQItem*> items;                     // the text-able items of the walk, in its order
  std::vector<TextJob> jobs;                       // parallel to items
  size_t gathered = 0;                             // jobs below it are gathered
  QHash<const TBQItem*, size_t> untaken;           // job of each item not yet written
  std::vector<std::unique_ptr<TFmtEdit>> editors;  // one per thread, made by the thread
  // Converts job `index`; whether the text was made off the writing thread.
  std::unique_ptr<foundation::ConvertAhead<size_t, bool>> pool;  // last: stops before the jobs go
};

bool TBQRTFDevice::TextJob::Convert(TRTFEditor& editor, TTextAccessor& accessor,
                                    const std::function<bool()>& replace_refs) {
  editor.Clear();
  editor.SetSelStart(0);  // drops a typing format left by the text before
  short_text_found = false;
  rtf.clear();
  if (text_able) {
    const bool rtf_text = TRTFEditor::IsRTF(text);
    if (rtf_text) {
      editor.SetRTF(text);
    } else {
      editor.SetText(AnsiStrToStr(text));
    }
    if (additions.Params.Params) {
      // The item's own RTF is in the editor now: its plain text serves the parameter set, which
      // otherwise parses the same RTF once more.
      const std::function<QString()> plain = [&editor] { return editor.Text(); };
      if (std::unique_ptr<TTextParams> params = FinishItemAdditions(std::move(additions), rtf_text ? &plain : nullptr))
        PutInAdditions(accessor, *params);
    }
    editor.SetEditWidth(width, true);
    editor.TrimRight();
    if (!replace_refs()) return false;
    if (quantity_able) {
      if (hide_short_text && !editor.IsEmpty() && editor.Lines().Count() > 0) {
        const QString first = editor.Lines().Get(0).trimmed();
        if (!first.isEmpty()) {
          short_text_found = true;
          short_text = first;
          editor.Lines().Delete(0);
        }
      }
    }
    if (!short_text_found) DropRepeatedCaption(editor, caption);
    if (quantity_able) {
      if (!add_to_position.isEmpty()) AppendText(editor, QStringLiteral("\r\n\r\n") + add_to_position);
      if (!first_line.isEmpty()) {
        editor.SetSelStart(0);
        editor.SetSelLength(0);
        editor.SetSelText(editor.IsEmpty() ? first_line : first_line + QStringLiteral("\r\n"));
      }
    }
    if (markup) {
      const int start = editor.TextLength();
      AppendText(editor, editor.IsEmpty() ? markup_text : QStringLiteral("\r\n\r\n") + markup_text);
      editor.SetSelStart(editor.IsEmpty() ? 0 : start);
      editor.SetSelLength(editor.TextLength() - editor.SelStart());
      editor.SelAttr().SetSize(markup_size);
      editor.SelAttr().SetStyle(0);
      if (markup_listed) {
        TRTFSelPar& par = editor.SelPar();
        par.SetAlignment(paLeftJustify);
        par.SetIndentFirst(0);
        par.SetIndentLeft(0);
        par.SetIndentRight(0);
        par.SetTabs(TTabs{TTab{::TMMToTwips(30000), tbaRight, tblNone}, TTab{::TMMToTwips(60000), tbaRight, tblNone},
                          TTab{::TMMToTwips(90000), tbaRight, tblNone}});
      }
    }
  }
  if (!note.isEmpty()) {
    const QString lead = editor.IsEmpty() ? QString() : QStringLiteral("\r\n");
    AppendText(editor, lead + note_caption + QStringLiteral("\r\n\r\n"));
    editor.SetSelStart(editor.TextLength());
    editor.SetSelLength(0);
    editor.SetSelRTF(TRTFEditor::IsRTF(note) ? note : TRTFContainer::TextToRTF(note, QByteArray(), false));
    editor.TrimRight();
  }
  if (!editor.IsEmpty()) {
    rtf = editor.RTF();
    editor.Clear();
  }
  return true;
}

void TBQRTFDevice::PrepareText(TBQItem& item) {
  FText.clear();
  TextJob own;
  TextJob* job = TakeAhead(item);
  if (job && job->converted) {
    // The device's editor goes on as if it had made this text: a following text that is no RTF
    // starts from the default font and size this one left.
    if (auto* device_editor = dynamic_cast<TRTFEditorWPT*>(GetED().Editor().As<TRTFEditor>())) {
      device_editor->Document().default_font = job->exit_font;
      device_editor->Document().default_size = job->exit_size;
    }
    FinishText(item, *job);
    *job = TextJob();
    return;
  }
  if (!job) {
    job = &own;
    AskTexts(item, *job);
  }
  // Serially, on the device's editor, where the position references are put in.
  GatherText(item, *job);
  TTextAccessor& accessor = GetED();
  TRTFEditor* engine = accessor.Editor().As<TRTFEditor>();
  if (!engine) throw Exception(QStringLiteral("TBQRTFDevice: the hidden editor has no engine"));
  job->Convert(*engine, accessor, [this, &item] {
    ReplacePosVerws(item);
    return true;
  });
  FinishText(item, *job);
  *job = TextJob();
}

void TBQRTFDevice::AskTexts(TBQItem& item, TextJob& job) {
  job.text_able = item.IsTextAble();
  if (job.text_able) {
    job.from_event = static_cast<bool>(OnTextNeeded);
    if (OnTextNeeded) {
      OnTextNeeded(*this, item, tkText1, job.text);
    } else {
      job.text = item.FText().AsAnsiString();
    }
  }
  if (WriteText2) {
    if (OnTextNeeded) {
      OnTextNeeded(*this, item, tkText2, job.note);
    } else {
      // The bidder writes the note into the bid; a note that came with the tender stands on the item.
      if (TBQBiddData* bidd = GetItemBiddData(item)) job.note = StrToAnsiStr(bidd->FNotice().AsString());
      if (job.note.isEmpty()) job.note = item.FNotice().AsAnsiString();
    }
    if (!job.note.isEmpty()) job.note_caption = LangReportLV::sCAP_BidderVariable();
  }
}

void TBQRTFDevice::GatherText(TBQItem& item, TextJob& job) {
  if (!job.text_able) return;
  job.additions = {};
  // A text from OnTextNeeded holds its additions already; in a bid the item's own text takes them here.
  if (!job.from_event) {
    if (TBQBiddData* bidd = GetItemBiddData(item))
      job.additions = DraftItemAdditions(item, bidd, !TRTFEditor::IsRTF(job.text));
  }
  job.width = ItemTextWidth(item);
  job.caption = item.FCap().AsString();
  job.quantity_able = item.IsQuantityAble();
  if (job.quantity_able) {
    job.hide_short_text = HidePosShortText;
    job.add_to_position = item.IsUPAble() ? AddToPosition : QString();
    if (TBQItem* repeated = item.RefPosition()) {
      job.first_line = LangProjObj::sCAP_REPEAT_POS_1s({repeated->FNo().AsString()});
    } else if (TBQItem* perform = item.RefPerformDescr()) {
      job.first_line = LangProjObj::sCAP_PERFORM_POS_1s({perform->FNo().AsString()});
    }
  }
  job.markup = item.IsMarkupPos() && MarkupText(item, job.markup_text);
  if (job.markup) {
    job.markup_listed = item.MarkupKind() == TBQItem::mkMarkupListed;
    job.markup_size = DefTextFontSize;
    if (job.markup_listed && Blank && job.markup_size < 10) job.markup_size = 10;
  }
}

void TBQRTFDevice::FinishText(TBQItem& item, TextJob& job) {
  if (job.short_text_found) FKurzText = Esc(job.short_text);
  if (job.rtf.isEmpty()) return;
  if (OnTextReady) OnTextReady(*this, item, tkText, job.rtf);
  RTFFiler().MergeRTFText(job.rtf, TextStyleRTF(item), FText);
}

bool TBQRTFDevice::EditorsAlike() {
  // A new document takes nothing of the editor's past but its default font and size, which the
  // writing thread passes on (see PrepareText); the rest of the set-up must be the new editor's.
  auto* own = dynamic_cast<TRTFEditorWPT*>(GetED().Editor().As<TRTFEditor>());
  TFmtEdit fresh;
  auto* other = dynamic_cast<TRTFEditorWPT*>(fresh.ED().Editor().As<TRTFEditor>());
  if (!own || !other || own->OnLoadImage) return false;
  const auto setup = [](TRTFEditorWPT& editor) {
    return std::array<bool, 6>{editor.ReadOnly(),        editor.WordWrap(),    editor.AllowOle(),
                               editor.AllowProtection(), editor.WantReturns(), editor.EmbeddedGraphicsOnly()};
  };
  return setup(*own) == setup(*other);
}

void TBQRTFDevice::StartTextsAhead(TBQItem& bq) {
  FAhead.reset();
  if (AheadWorkers == 0) return;
  const unsigned workers =
      AheadWorkers < 0 ? std::clamp(std::thread::hardware_concurrency(), 1u, 4u) : static_cast<unsigned>(AheadWorkers);
  if (workers == 0 || !EditorsAlike()) return;
  auto ahead = std::make_unique<TextsAhead>();
  // The items of the walk, in its order: what ItemIsToWrite leaves out goes with its subtree.
  std::vector<TBQItem*> items;
  if (ItemIsToWrite(bq)) {
    std::vector<TBQItem*> stack{&bq};
    while (!stack.empty()) {
      TBQItem* item = stack.back();
      stack.pop_back();
      if (item->IsTextAble()) items.push_back(item);
      std::vector<TBQItem*> children;
      for (TBQItem* child = item->FirstChild(); child; child = child->NextSibling())
        if (ItemIsToWrite(*child)) children.push_back(child);
      stack.insert(stack.end(), children.rbegin(), children.rend());
    }
  }
  if (items.empty()) return;
  ahead->jobs.resize(items.size());
  ahead->untaken.reserve(static_cast<qsizetype>(items.size()));
  for (size_t i = 0; i < items.size(); ++i) ahead->untaken.insert(items[i], i);
  ahead->items = std::move(items);
  ahead->editors.resize(workers + 1);
  TextsAhead* texts = ahead.get();
  ahead->pool = std::make_unique<foundation::ConvertAhead<size_t, bool>>(
      [texts](size_t& index, unsigned slot) {
        std::unique_ptr<TFmtEdit>& own = texts->editors[slot];
        if (!own) own = std::make_unique<TFmtEdit>();
        TTextAccessor& accessor = own->ED();
        TRTFEditor* editor = accessor.Editor().As<TRTFEditor>();
        TextJob& job = texts->jobs[index];
        // A text that is no RTF keeps the default font and size the editor had from the text before,
        // and position references need the model: such texts are left to the serial way, as is a
        // text that fails here (it fails again there, where the error is reported).
        if (!editor || !TRTFEditor::IsRTF(job.text)) return false;
        try {
          job.converted =
              job.Convert(*editor, accessor, [&accessor] { return !TPosVerwConv::MayHoldRefs(accessor.Text()); });
        } catch (const std::exception&) {
          job.converted = false;
        }
        if (const auto* wpt = dynamic_cast<const TRTFEditorWPT*>(editor)) {
          job.exit_font = wpt->Document().default_font;
          job.exit_size = wpt->Document().default_size;
        }
        return job.converted;
      },
      workers);
  FAhead = std::move(ahead);
  GatherAhead(kTextsWindow);
}

void TBQRTFDevice::GatherAhead(size_t until) {
  TextsAhead& ahead = *FAhead;
  until = std::min(until, ahead.jobs.size());
  for (; ahead.gathered < until; ++ahead.gathered) {
    TBQItem& item = *ahead.items[ahead.gathered];
    TextJob& job = ahead.jobs[ahead.gathered];
    AskTexts(item, job);
    GatherText(item, job);
    ahead.pool->Add(ahead.gathered);  // numbered like the jobs
  }
  if (ahead.gathered == ahead.jobs.size()) ahead.pool->Close();
}

TBQRTFDevice::TextJob* TBQRTFDevice::TakeAhead(TBQItem& item) {
  if (!FAhead) return nullptr;
  const auto found = FAhead->untaken.find(&item);
  if (found == FAhead->untaken.end()) return nullptr;
  const size_t index = *found;
  FAhead->untaken.erase(found);
  // The workers may run a window past the item being written.
  if (FAhead->gathered + kTextsRefill <= index + kTextsWindow) GatherAhead(index + kTextsWindow);
  TextJob& job = FAhead->jobs[index];
  job.converted = FAhead->pool->Take(index).value_or(false);
  return &job;
}

bool TBQRTFDevice::MarkupText(TBQItem& item, QString& text) {
  // In bidder mode the entries' prices are the bid's, like every other price of the printout.
  const TItemMarkupRec markup = MarkupListing(item, CalcKind(), ValuesBidder());
  if (markup.Items.empty()) return false;
  const TBQItem::TMarkupKind markup_kind = item.MarkupKind();
  switch (markup_kind) {
    case TBQItem::mkMarkupAll:
      text = markup.Items.size() == 1 ? SafeFormat(LangZVBDBcon::sTXT_MarkupPos_One_1s(), {markup.Items.front().No})
                                      : SafeFormat(LangZVBDBcon::sTXT_MarkupPos_Range_2ss(),
                                                   {markup.Items.front().No, markup.Items.back().No});
      break;
    case TBQItem::mkMarkupListed: {
      text = LangZVBDBcon::sTXT_MarkupPos_List();
      for (const TItemMarkup& entry : markup.Items) {
        text += QStringLiteral("\r\n") + entry.No + u'\t';
        if (!entry.Quantity.IsNull()) text += entry.QuantityDecs.Fmt(entry.Quantity.Value(), true);
        text += u'\t';
        if (Blank) {
          text += QString(12, u'_') + u'\t' + (entry.IsTPAble ? QString(14, u'_') : LangZVBDBcon::sCAP_UPOnlyList());
          continue;
        }
        if (entry.UP.IsNull()) {
          text += u'\t';
        } else {
          text += AnsiStrToStr(FormatPrice(false, 12, entry.UP.Value(), true, false)) + u'\t';
        }
        if (!entry.IsTPAble) {
          text += LangZVBDBcon::sCAP_UPOnlyList();
        } else if (!(entry.UP.IsNull() && entry.Quantity.IsNull())) {
          const Currency tp = entry.GetTP();
          const Currency discounted = entry.GetTPDiscounted();
          if (tp != discounted) text += u'(' + AnsiStrToStr(FormatPrice(false, 14, tp, false, false)) + u')';
          text += AnsiStrToStr(FormatPrice(false, 14, discounted, false, false));
        }
      }
      break;
    }
    case TBQItem::mkMarkupMarked:
      text = LangZVBDBcon::sTXT_MarkupPos_Marked();
      break;
  }
  return true;
}

void TBQRTFDevice::PreparePictures(TBQItem& item) {
  FGraphicPresent = false;
  FPictures.clear();
  if (!PrintGraphics || !item.IsTextAble()) return;
  if (!item.FImage().IsNull()) {
    MemoryStream image(item.FImage().AsBytes());
    AddPicture(item, image, item.FImageWidth().AsInteger());
  }
  if (auto* data = static_cast<TBQDevItemData*>(item.FindOptData(TBQDevItemData::ClassType(), false, false))) {
    for (const std::unique_ptr<Stream>& graphic : data->Graphics()) {
      if (graphic) AddPicture(item, *graphic, -1);
    }
  }
}

void TBQRTFDevice::AddPicture(TBQItem& item, Stream& stream, int32_t width_tmm) {
  // A picture that does not read is skipped; the user learns which item lost it.
  try {
    stream.Seek(0, SeekOrigin::kBeginning);
    if (!HasSizedBlobHeader(stream)) stream.Seek(0, SeekOrigin::kBeginning);
    QByteArray bytes(static_cast<qsizetype>(std::max<int64_t>(0, stream.Size() - stream.Position())), '\0');
    bytes.resize(static_cast<qsizetype>(stream.Read(bytes.data(), bytes.size())));
    RtfGraphic graphic = RtfGraphic::FromBytes(bytes);
    if (!graphic.Empty()) {
      FPictures.push_back(TPicRec{width_tmm, std::move(graphic)});
      FGraphicPresent = true;
      return;
    }
  } catch (const std::exception&) {  // NOLINT(bugprone-empty-catch): reported below
  }
  DoMessage(LangReportLV::sMSG_PictureSkipped({item.FNo().AsString()}));
}

void TBQRTFDevice::WriteText(TBQItem& item) {
  if (FText.isEmpty() && FPictures.empty()) return;
  const QByteArray keep = item.IsQuantityAble() ? "\\keepn" : "";
  BodyOut body = Body();
  body.Write(TextStyleRTF(item) + keep + "{");
  body.Write(FText);
  WritePictures();
  body.Write(keep + "\\par}\\pard\\plain" + kCrLf);
}

void TBQRTFDevice::WritePictures() {
  BodyOut body = Body();
  for (const TPicRec& picture : FPictures) {
    const int32_t box_width = picture.WidthTMM > 0 ? picture.WidthTMM : GraphicWidth;
    const int32_t box_height = picture.WidthTMM > 0 ? picture.WidthTMM : GraphicHeight;
    const double scale = GetFitScale(picture.Picture.width, picture.Picture.height, box_width, box_height);
    const TMMRect rect{0, 0, static_cast<int32_t>(std::lround(picture.Picture.width * scale)),
                       static_cast<int32_t>(std::lround(picture.Picture.height * scale))};
    MemoryStream data;
    if (!GraphicToRTF(&picture.Picture, &data, rect, false, false, true)) continue;
    if (!FText.isEmpty()) body.Write(QByteArray("\\par") + kCrLf);
    body.Write(data.Bytes());
    body.Write(QByteArray("\\par") + kCrLf);
  }
  FPictures.clear();
}

bool TBQRTFDevice::WriteQuantityLine(TBQItem& item) {
  const bool markup = item.IsMarkupPos();
  if (!item.IsQuantityAble() && !markup) return false;
  if (!QuantityFirst) WriteUPParts(item);
  const output::internal::PrintValues data = output::internal::ReadPrintValues(*this, item);

  QByteArray quantity;
  if (markup) {
    quantity = Blank ? QByteArray(10, '_') : (data.present ? Esc(data.QuantityText()) : QByteArray());
  } else if (Blank && item.Opts().Contains(TBQItem::ioFreeQuantity)) {
    quantity = QByteArray(10, '_');
  } else if (data.present) {
    quantity = Esc(data.QuantityText());
  }

  QByteArray unit_price, total;
  if ((item.IsUPAble() || markup) && data.present) {
    const bool price_null = !data.price;
    unit_price = EscapeRTFTextA(FormatPrice(price_null, 15, data.price.value_or(Currency()), item.IsUPAble(), false));
    if (data.tp_able) {
      if (Blank || (!price_null && data.quantity)) {
        total = EscapeRTFTextA(FormatPrice(false, 18, data.tp_discounted, false, false));
      }
      if (!data.price_effective || !data.sum_able) total = '(' + total + ')';
    } else {
      total = Esc(LangReportLV::sCAP_UP_ONLY());
    }
  }
  const QByteArray unit = markup ? Esc(LangZVBDBcon::sCAP_MarkupUnitList()) : Esc(item.FUPUnit().AsString());
  const QByteArray number = QuantityFirst ? "{\\b " + Esc(item.FNo().AsString()) + "}" : QByteArray();
  Body().Write(BodyStyleRTF(LangReportLV::sSTYLE_Quantity()) + "{" + number + "\\tab " + quantity + "\\tab " + unit +
               "\\tab " + unit_price + "\\tab " + total + kParEnd);
  WriteItemDiscount(item);
  if (QuantityFirst) WriteUPParts(item);
  return true;
}

void TBQRTFDevice::WriteUPParts(TBQItem& item) {
  for (const output::internal::UPPart& part : output::internal::ReadUPParts(*this, item)) {
    Body().Write(BodyStyleRTF(LangReportLV::sSTYLE_UP_PART()) + "{\\tab " + Esc(part.name + u':') + "\\tab " +
                 EscapeRTFTextA(FormatPrice(part.is_null, 15, part.value, true, false)) + kParEnd);
  }
}

void TBQRTFDevice::WriteItemDiscount(TBQItem& item) {
  if (item.IsBQorStruct()) return;
  const QByteArray discount = DiscountText(item, false, false);
  if (discount.isEmpty()) return;
  Body().Write(BodyStyleRTF(LangReportLV::sSTYLE_GP_DISCOUNT()) + "{\\tab " + discount + kParEnd);
}

void TBQRTFDevice::WriteLevelSum(TBQItem& item) {
  if (TextOnlyMode) return;
  if (SuppressEmptySums && HasNoPricedItems(item)) return;
  const output::internal::PrintValues data = output::internal::ReadPrintValues(*this, item);
  // A total beyond the money range is never printed as 0.
  QByteArray sum = TotalOrTooLarge(data.total_too_large,
                                   EscapeRTFTextA(FormatPrice(false, 18, data.total_discounted, false, false)));
  if (Blank ? !data.sum_able : (!data.price_effective || !data.sum_able)) sum = '(' + sum + ')';
  BodyOut body = Body();
  body.Write(QByteArray("{") + kCrLf);
  const QString caption = ItemKindStr(item) + u' ' + item.FNo().AsString() + u' ' + item.FCap().AsString();
  body.Write(BodyStyleRTF(LangReportLV::sSTYLE_Sum()) + "{\\tab " + Esc(LangReportLV::sCAP_Sum()) + ' ' + Esc(caption) +
             "\\tab " + sum + kParEnd);
  const QByteArray descr = Esc(ItemDescr(item));
  const QByteArray discount = DiscountText(item, false, false);
  QByteArray line = descr;
  if (!discount.isEmpty()) line = line.isEmpty() ? discount : line + " *" + discount;
  if (!line.isEmpty()) body.Write(BodyStyleRTF(LangReportLV::sSTYLE_SUM_DISCOUNT()) + "{\\tab " + line + kParEnd);
  body.Write(QByteArray("}\\par") + kCrLf);
}

QByteArray TBQRTFDevice::TOCWrap(const QByteArray& text, TBQItem& item) {
  if (TOCExtended && TOCKind != tocNone && item.Kind() == ikStruct) {
    return MakeRTFBookmark(text, TOCBookmarkName(item));
  }
  return text;
}
