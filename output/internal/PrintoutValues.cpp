/*
 * Collects the figures a printout shows for an item or a summary and hands them on as plain
 * values, texts or RTF. Item figures come through device.ValuesOf, where some missing results turn
 * into a default amount and others into a flag or an empty optional. ComputeSummaryTotals works in
 * a chain: discount from the total, net from both, VAT and gross from the net. No state is kept
 * between calls, and a null project leads to fixed decimals or an empty text.
 */
#include "output/internal/PrintoutValues.h"

#include "foundation/Utils.CurrFct.h"
#include "foundation/Utils.MathFct.h"
#include "foundation/Utils.StrFct.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.h"
#include "output/Lang.Report.BQ.h"
#include "output/RUZU.Proj.BQ.Dev.RTF.h"

namespace output::internal {

PrintValues ReadPrintValues(TProjectDevice& device, TBQItem& item) {
  const ItemValues values = device.ValuesOf(item);
  PrintValues v;
  if (!values.HasData()) return v;
  v.present = true;
  v.quantity = values.Quantity();
  v.quantity_decs = values.QuantityDecs();
  v.price = values.UP();
  // A sum that cannot be given becomes the default amount here; total_too_large below tells an
  // out-of-range total from a real zero.
  v.tp_discounted = values.TPDiscounted().value_or(Currency());
  v.total_discounted = values.TotalSumDiscounted().value_or(Currency());
  v.total_too_large = values.TotalSumDiscountedOutOfRange();
  v.tp_able = values.IsTPAble();
  v.sum_able = values.IsSumAble();
  v.price_effective = values.IsPriceEffective();
  v.discount_kind = values.DiscountKind();
  return v;
}

bool ReadComponent(TProjectDevice& device, TBQItem& item, TUPKind kind, Currency& value) {
  const std::optional<Currency> part = device.ValuesOf(item).UPPart(kind);
  if (!part) return false;
  value = *part;
  return true;
}

std::vector<UPPart> ReadUPParts(TProjectDevice& device, TBQItem& item) {
  std::vector<UPPart> parts;
  if (!item.IsUPAble() || !item.IsUPSplitt()) return parts;
  TBQItem* bq = item.BQ();
  TBQOptBQData* bq_data = bq ? bq->BQData() : nullptr;
  const TUPcomponents components = item.UPComponents();
  for (int k = ukUP1; k <= ukUP6; ++k) {
    const auto kind = static_cast<TUPKind>(k);
    if (!components.Contains(kind)) continue;
    UPPart part;
    part.kind = kind;
    part.name = bq_data ? bq_data->UPNames()->GetUPName_(kind) : QString();
    // A component without a value stays in the list with is_null set, so it still shows up under
    // its name.
    part.is_null = !ReadComponent(device, item, kind, part.value);
    parts.push_back(part);
  }
  return parts;
}

QString CurrencyShortName(TProject* project) {
  TCurr* curr = project ? project->Curr() : nullptr;
  return curr ? curr->CurrShort() : QString();
}

double RoundNachlass(TProject* project, double value) {
  const TDecs decs = project ? project->GetDecs_(TProject::dkDiscount, QString(), 0) : TDecs(2, 2);
  return static_cast<double>(RoundToDecs(decs.Max, static_cast<Extended>(value)));
}

SummaryTotals ComputeSummaryTotals(TCustBQRTFDevice& device, TBQItem& bq, Currency total, double nachlass) {
  SummaryTotals t;
  t.total = total;
  t.net = total;
  TProject* project = device.Project();
  const ItemValues values = device.ValuesOf(bq);
  t.too_large = values.TotalSumDiscountedOutOfRange();
  // With total 1000 and 3 percent, less is 30 and net 970; at a VAT rate of 19 the tax is 184.30
  // and gross 1154.30. Zero percent skips this step, so net stays equal to total.
  if (nachlass != 0) {
    t.less = values.PercentOf(total, nachlass).value_or(Currency());
    t.net = total - t.less;
  }
  const TDecs discount_decs = project ? project->GetDecs_(TProject::dkDiscount, QString(), 0) : TDecs(2, 2);
  t.nachlass_text = discount_decs.Fmt(nachlass, true);
  const TDouble rate = device.VATRate(bq);
  t.vat = rate.IsNull() ? 0 : rate.Value();
  t.vat_amount = values.VatOf(t.net, t.vat);
  t.gross = values.GrossOf(t.net, t.vat);
  const TDecs vat_decs = project ? project->GetDecs_(TProject::dkVAT, QString(), 0) : TDecs(1, 2);
  t.vat_text = vat_decs.Fmt(t.vat, true);
  return t;
}

QByteArray SignatureRTF(TCustBQRTFDevice& device) {
  // The keepn control holds this spacing paragraph on the same page as the paragraph after it.
  QByteArray out =
      "\\plain" + FontInfoToRTF(device.DefFont) + "{\\sb" + QByteArray::number(TMMToTwips(40000)) + "\\keepn\\par\r\n}";
  const QString& text = device.SignLineText;
  if (text.isEmpty()) {
    // A copy, so the smaller size does not reach the device's default font.
    TFontInfo small = device.DefFont;
    small.Size = 8;
    TTableRow row;
    row.SetCellCount(1);
    row.Cells[0].Width = device.Page().GetClientWidth();
    row.Cells[0].Text = FontInfoToRTF(small) + ' ' + EscapeRTFText(LangReportLV::sCAP_SignLine());
    row.AddCellBorder(bpTop, bkSingle, 0);
    QByteArray table;
    TableRowToRTF(row, table);
    out += table;
  } else if (HasRTFHeader(text)) {
    QByteArray merged;
    device.RTFFiler().MergeRTFText(StrToAnsiStr(text), QByteArray(), merged);
    out += merged;
  } else {
    out += EscapeRTFText(text);
  }
  return out;
}

}  // namespace output::internal
