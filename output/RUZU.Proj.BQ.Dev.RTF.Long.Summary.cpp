// The parts of the long-text printout outside the BQ body: the summary section with its sums
// table, the table of contents and the print information.
#include <algorithm>
#include <cmath>

#include "foundation/Stream.h"
#include "foundation/Utils.MathFct.h"
#include "foundation/Utils.StrFct.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.h"
#include "output/Lang.Report.BQ.h"
#include "output/RUZU.Proj.BQ.Dev.RTF.Long.h"
#include "output/internal/PrintoutValues.h"

namespace {

constexpr char kCrLf[] = "\r\n";

QByteArray Esc(const QString& text) { return EscapeRTFText(text); }
QByteArray Twips(int32_t tmm) { return QByteArray::number(TMMToTwips(tmm)); }

// The blank between the parts also ends an RTF control word: "\b" and "Total" become "\b Total",
// where "\bTotal" would be read as one unknown word. With an empty part no blank is added, so none
// gets printed by mistake.
QByteArray JoinBlank(const QByteArray& a, const QByteArray& b) {
  if (a.isEmpty()) return b;
  if (b.isEmpty()) return a;
  return a + ' ' + b;
}

// The row format of one kind and level of the sums table.
struct TStyleRec {
  TItemKind Kind = ikUnknown;
  int Level = 0;
  // FontStyle serves to measure the text and Style to write it. Both must describe the same
  // weight, or the first column of the sums table is sized for a different text than it holds.
  TFontStyles FontStyle = 0;
  QByteArray Style;
  QByteArray Space;
  QByteArray Height;
};

}  // namespace

int TBQRTFDevice::ArialFontNr() { return RTFFiler().Fonts().GetItems("Arial", QByteArray()); }

QByteArray TBQRTFDevice::SummaryAmount(Currency value, bool too_large) {
  return TotalOrTooLarge(too_large,
                         JoinBlank(EscapeRTFTextA(FormatPrice(false, 18, value, false, false)), Esc(CurrencyStr())));
}

// Closes one more group than it opens: the last "}" ends the header group that the caller has
// begun, so the caller must have written its "{" before and must not close it again.
void TBQRTFDevice::WriteTitleHeader(TSection& section, const QString& title, int32_t line_y, bool title_space) {
  const TPageRect page = Page();
  // With the frame on, the line is lengthened by 500 at both ends to meet it. The third value of
  // the line is its right end, not a width: on a page 210000 wide with margins 20000 and 10000 it
  // runs from 19500 to 200500, where the frame (19500 plus 181000) ends too.
  const int32_t margin = Lines ? 500 : 0;
  QByteArray line;
  LineToRTF(TMMRect{page.Left - margin, line_y, page.Width - page.Right + margin, line_y}, true, 0, line);
  section.Write("{\\f" + QByteArray::number(ArialFontNr()) + "\\fs28\\b " + Esc(title) + "\\b0\\par" + kCrLf + "}" +
                "\\par" + kCrLf + (title_space ? QByteArray("\\par") + kCrLf : QByteArray()) + line + "}" + kCrLf);
}

void TBQRTFDevice::WriteSummary(TBQItem& bq) {
  QByteArray remark;
  MemoryStream remark_stream;
  if (DoFullGetPart(&remark_stream, gpEnd, dpSummary)) {
    remark = remark_stream.Bytes();
  } else {
    DoGetPart(nullptr, remark, gpEnd);
  }
  // Leaves before a section is added, so that a printout with neither remark nor summary gets no
  // empty section.
  if (remark.isEmpty() && !Summary) return;

  TRTFFiler& rtf = RTFFiler();
  TSection& section = rtf.Add();
  MemoryStream own_header;
  // A header delivered for the summary replaces the general header and the title together, even
  // when Summary is on.
  if (DoFullGetPart(&own_header, gpHeader, dpSummary)) {
    section.Write("{" + own_header.Bytes() + "}" + kCrLf);
  } else {
    // This group stays open over the copied header; WriteTitleHeader closes it, or the "}" of the
    // other branch.
    section.Write("{");
    if (Stream* header = rtf.Header()) {
      header->Seek(0, SeekOrigin::kBeginning);
      section.WriteStr(*header);
    }
    if (Summary) {
      WriteTitleHeader(section, LangReportLV::sCAP_Summary(), Page().Top + HeaderHeight + 6000, false);
    } else {
      section.Write(QByteArray("\\par") + kCrLf + "\\par" + kCrLf + "}" + kCrLf);
    }
  }

  if (Summary) {
    section.Write(SectionBodyLead());
    // Writes straight into the section added above, which must still be the last one. The totals
    // are gathered in `out` and written afterwards, so they follow the table.
    WriteSumTable();
    TFontInfo bold = DefFont;
    bold.Styles |= fsBold;
    const QByteArray bold_font = FontInfoToRTF(bold);
    QByteArray out = QByteArray("{") + kCrLf + "\\plain\\pard" + bold_font;
    for (int i = 0; i < 5; ++i) out += QByteArray("\\par") + kCrLf;
    // Opens a second group inside the one begun above. Its two right-aligned tab stops carry the
    // lines that follow: a tab, the caption, a tab, the amount.
    out += "{\\keep" + bold_font + "\\tqr\\tx" + Twips(EpRight - 10000) + "\\tqr\\tx" + Twips(GpRight) + kCrLf;

    const output::internal::PrintValues sums = output::internal::ReadPrintValues(*this, bq);
    const Currency total = sums.total_discounted;
    QByteArray discount = DiscountText(bq, true, true);
    if (!discount.isEmpty()) {
      // The leading blank is printed: the one behind \fs16 only ends the control word. A lump sum
      // is put in parentheses.
      discount = sums.discount_kind == dkLumpSum ? " (" + discount + ")" : " " + discount;
      discount = "{\\b0\\fs16 " + discount + "}";
    }
    // \keepn ties a paragraph to the next one, so no page break separates the totals. The gross
    // line gets it only when a signature line follows.
    const QByteArray line_end = QByteArray("\\keepn\\par") + kCrLf + "\\keepn\\par" + kCrLf;
    const output::internal::SummaryTotals t = output::internal::ComputeSummaryTotals(*this, bq, total, FNachlass);
    // With a FNachlass the sum before it and the deduction come first. The discount text then
    // stands beside that sum and is cleared, as it would otherwise appear again beside the net
    // total.
    if (FNachlass != 0) {
      out += "\\tab " + Esc(LangReportLV::sCAP_SUM_TOTAL()) + discount + "\\tab " + SummaryAmount(total, t.too_large) +
             line_end;
      out += "\\tab " + Esc(LangReportLV::sCAP_LESS_DISCOUNT_1s({t.nachlass_text})) + "\\tab " +
             SummaryAmount(t.less, t.too_large) + line_end;
      discount.clear();
    }
    out += "\\tab " + Esc(LangReportLV::sCAP_TOTAL_NET()) + discount + "\\tab " + SummaryAmount(t.net, t.too_large) +
           line_end;
    // A missing VAT or gross amount is passed on as too large, so the zero put in its place is not
    // presented as a result.
    out += "\\tab " + Esc(LangReportLV::sCAP_PLUS_VAT_1s({t.vat_text})) + "\\tab " +
           SummaryAmount(t.vat_amount.value_or(Currency()), t.too_large || !t.vat_amount) + line_end;
    out += "\\tab " + Esc(LangReportLV::sCAP_TOTAL_GROSS()) + "\\tab " +
           SummaryAmount(t.gross.value_or(Currency()), t.too_large || !t.gross) + (SignLine ? "\\keepn" : "") +
           "\\par" + kCrLf + "}";
    if (SignLine) out += output::internal::SignatureRTF(*this);
    out += QByteArray("}\\plain\\pard") + kCrLf;
    section.Write(out);
  }
  if (!remark.isEmpty()) {
    // The page break separates the remark from the totals; without a summary the remark is the
    // first thing in the body and needs none.
    if (Summary) section.PageBreak();
    QByteArray merged;
    rtf.MergeRTFText(remark, QByteArray(), merged);
    section.Write("{" + merged + "}" + kCrLf);
  }
}

void TBQRTFDevice::WriteSumTable() {
  TRTFFiler& rtf = RTFFiler();
  if (rtf.Count() == 0 || FSums.empty()) return;
  TSection& section = rtf.Sections(rtf.Count() - 1);

  std::vector<TStyleRec> records;
  // Returns a pointer into `records`, valid only until the vector grows. The lines below that keep
  // such a pointer run after the last push_back.
  const auto find_record = [&records](TItemKind kind, int level) -> TStyleRec* {
    for (TStyleRec& r : records)
      if (r.Kind == kind && r.Level == level) return &r;
    return nullptr;
  };
  // Collects one record per pair of kind and level. The values depend on the level and SumOpts
  // alone, so the direction of the walk does not change them.
  for (auto it = FSums.rbegin(); it != FSums.rend(); ++it) {
    TBQItem* item = *it;
    const int level = item->Level();
    if (find_record(item->Kind(), level)) continue;
    TStyleRec r;
    r.Kind = item->Kind();
    r.Level = level;
    r.FontStyle = fsBold;
    r.Style = "\\b";
    // Indents with real blanks: level 3 with Spaces 2 gives 4. Level 0 would give a negative count
    // and is held at 0.
    r.Space = QByteArray(std::max(0, (level - 1) * SumOpts.Spaces), ' ');
    // Rows get lower with depth when Factor is positive: SpaceMax 8000 and Factor 1 give 14000 at
    // level 1, 10000 at level 2 and 8000 at level 4. Level 0 counts as 1, which avoids a division
    // by zero.
    const double height = SumOpts.SpaceMax / std::pow(static_cast<double>(std::max(level, 1)), SumOpts.Factor) + 6000;
    r.Height = "\\trrh" + Twips(static_cast<int32_t>(std::trunc(height)));
    records.push_back(r);
  }
  // The deepest level loses its bold type to set it off from the levels above. A single record
  // stays bold; if two kinds share one level, both lose it.
  if (records.size() >= 2) {
    int highest = 0;
    for (const TStyleRec& r : records) highest = std::max(highest, r.Level);
    for (TStyleRec& r : records) {
      if (r.Level != highest) continue;
      r.FontStyle = 0;
      r.Style.clear();
    }
  }

  const QString currency = CurrencyStr();
  int32_t widest = 0;
  for (TBQItem* item : FSums) {
    // Cannot be null: the first loop made a record for the kind and level of every item in FSums.
    const TStyleRec* r = find_record(item->Kind(), item->Level());
    const QString text = QString::fromLatin1(r->Space) + (ItemKindStr(*item) + u' ' + item->FNo().AsString()).trimmed();
    widest = std::max(widest, GetTextWidthTMM(text, QStringLiteral("Arial"), 10, r->FontStyle));
  }
  // Ten percent is added to the measured width, so 30000 becomes 33000; the column is at least as
  // wide as BezLeft. The size 10 used for measuring equals the \fs20 of the table, which counts
  // half points.
  const int32_t first = std::max(static_cast<int32_t>(std::trunc(1.1 * widest)), BezLeft);
  // Room for 18 characters, the number SummaryAmount hands to FormatPrice, plus the currency,
  // measured in bold as the wider case.
  const int32_t amount_width = static_cast<int32_t>(
      std::trunc(1.1 * GetTextWidthTMM(QString(18, u'_') + u' ' + currency, QStringLiteral("Arial"), 10, fsBold)));

  // \cellx gives right cell edges, so the caption column takes what the other two leave. The row
  // definition is written once and stays in force for the following rows; just the height is set
  // anew per row.
  QByteArray out = "{\\trowd\\f" + QByteArray::number(ArialFontNr()) + "\\fs20\\trleft0\\cellx" + Twips(first) +
                   "\\cellx" + Twips(GpRight - amount_width) + "\\cellx" + Twips(GpRight) + kCrLf;
  for (TBQItem* item : FSums) {
    const TStyleRec* r = find_record(item->Kind(), item->Level());
    QByteArray caption = Esc(item->FCap().AsString());
    const QByteArray discount = DiscountText(*item, false, true);
    if (!discount.isEmpty()) {
      if (!caption.isEmpty()) caption += QByteArray("\\par") + kCrLf;
      caption += "{\\fs16\\b0 " + discount + "}";
    }
    const output::internal::PrintValues sums = output::internal::ReadPrintValues(*this, *item);
    QByteArray amount = SummaryAmount(sums.total_discounted, sums.total_too_large);
    // Parentheses mark an amount that does not count towards the sum. With Blank set, a price that
    // is not effective is no reason for them.
    if (Blank ? !sums.sum_able : (!sums.sum_able || !sums.price_effective)) amount = '(' + amount + ')';
    const QByteArray number = Esc(JoinWithBlank(ItemKindStr(*item), item->FNo().AsString()));
    out += "\\intbl" + r->Height + "{" + JoinBlank(r->Style, r->Space + number) + "\\cell}" + "{" +
           JoinBlank(r->Style, caption) + "\\cell}" + "{" + r->Style + "\\qr " + amount + "\\cell}\\row" + kCrLf;
  }
  out += QByteArray("}\\par") + kCrLf;
  section.Write(out);
}

void TBQRTFDevice::WriteTableOfContents(TBQItem& bq) {
  if (TOCKind == tocNone) return;
  CheckActive();
  TRTFFiler& rtf = RTFFiler();
  TSection& section = rtf.Add();
  section.PageNrReset = true;
  section.StartPage = 1;
  section.PageNrStyle = psURoman;
  const TPageRect page = Page();
  const QByteArray arial = QByteArray::number(ArialFontNr());
  QByteArray header = "{\\header";
  QByteArray part;  // the drawing helpers replace what they are given
  if (Lines) {
    RectangleToRTF(TMMRect{page.Left - 500, page.Top, page.Width - page.Left - page.Right + 1000,
                           page.Height - page.Top - page.Bottom},
                   true, part);
    header += part;
  }
  header += "{\\f" + arial + "\\fs28\\b " + Esc(LangReportLV::sCAP_Contents()) + "\\b0\\par" + kCrLf + "}";
  TextBoxToRTF(TMMRect{page.Width - page.Right - 20000, page.Top, 20000, 6000},
               "\\pard\\plain\\qr\\f" + arial + "\\fs28\\b\\lang1024{\\field{\\*\\fldinst PAGE}}\\par", true, part);
  header += part;
  const int32_t margin = Lines ? 500 : 0;
  LineToRTF(TMMRect{page.Left - margin, page.Top + 6000, page.Width - page.Right + margin, page.Top + 6000}, true, 0,
            part);
  header += part;
  header += QByteArray("}") + kCrLf;
  section.Write(header);

  // The heading depth is one level for the BQ plus one per structure kind: three ikStruct entries
  // give "1-4".
  int levels = 1;
  for (const TPrintInfo& info : PrintInfos())
    if (info.Kind == ikStruct) ++levels;
  QByteArray field = "{\\field\\fldedit{\\*\\fldinst TOC \\\\o \"1-" + QByteArray::number(levels) + "\" }}";
  // The simple form has no result text; the table appears once the word processor updates the
  // field.
  if (!TOCExtended) {
    section.Write(field);
    return;
  }
  // Takes off the brace that closes the field, so that the result lands inside it; the last "}"
  // written below closes it again.
  field.chop(1);
  QByteArray entries;
  WriteTOCEntries(bq, entries);
  section.Write(field + kCrLf + "{\\fldrslt{" + entries + "}}" + "}" + kCrLf);
}

// Writes the item itself, then its structure children depth first, which yields document order. A
// child of another kind is skipped with all that is below it. The page number comes from a PAGEREF
// to the item's bookmark and is empty until fields are updated.
void TBQRTFDevice::WriteTOCEntries(TBQItem& item, QByteArray& out) {
  QString kind = ItemKindStr(item);
  if (!kind.isEmpty()) kind += u':';
  const QByteArray entry = Esc(JoinWithBlank(JoinWithBlank(item.FNo().AsString(), kind), item.FCap().AsString()));
  out += "{\\fldrslt {" + entry + "}{\\field{\\*\\fldinst {PAGEREF " + TOCBookmarkName(item) + "}}{\\fldrslt}}}\\par" +
         kCrLf;
  for (TBQItem* child = item.FirstChild(); child != nullptr; child = child->NextSibling()) {
    if (child->Kind() == ikStruct) WriteTOCEntries(*child, out);
  }
}

void TBQRTFDevice::WritePrintInfo(TBQItem& /*bq*/) {
  if (!ShowPrintInfo) return;
  TSection& section = RTFFiler().Add();
  const TPageRect page = Page();
  // WriteTitleHeader closes this group, so the frame has to be written before that call.
  section.Write("{\\header");
  if (Lines) {
    QByteArray frame;
    RectangleToRTF(TMMRect{page.Left - 500, page.Top, page.Width - page.Left - page.Right + 1000,
                           page.Height - page.Top - page.Bottom},
                   true, frame);
    section.Write(frame);
  }
  WriteTitleHeader(section, LangReportLV::sCAP_PrintInfo(), page.Top + 6000, true);
  // The count ends at the right-aligned stop at BezLeft, and the kind starts 5000 further right.
  QByteArray out = "{\\f" + QByteArray::number(ArialFontNr()) + "\\fs20\\tqr\\tx" + Twips(BezLeft) + "\\tx" +
                   Twips(BezLeft + 5000) + ' ' + Esc(LangReportLV::sCAP_Printed()) + "\\par" + kCrLf + "\\par" + kCrLf;
  for (const TPrintInfo& info : PrintInfos()) {
    out += "\\tab " + QByteArray::number(info.Count) + "\\tab " + Esc(info.KindStr) + "\\par" + kCrLf;
  }
  out += "}";
  section.Write(out);
}
