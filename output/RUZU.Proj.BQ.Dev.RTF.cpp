/*
 * Gives the RTF printouts their shared services: opening, writing and closing the composer,
 * counting items, choosing paragraph styles and turning prices and discounts into text.
 * CollectPrintInfos fills one sorted list, and the style lookups by item kind read it, so it has
 * to run before them. SetCurrMasks likewise has to run before prices are formatted, because
 * PriceText takes its masks from CurrMasks. Plain text is built first and escaped or converted for
 * RTF at the end. WriteDocument hands the composed document over and closes through SetActive,
 * which also clears DataSection.
 */
#include "output/RUZU.Proj.BQ.Dev.RTF.h"

#include <algorithm>

#include "foundation/ErrorLog.h"
#include "foundation/Exceptions.h"
#include "foundation/FormatSettings.h"
#include "foundation/Stream.h"
#include "foundation/Utils.CurrFct.h"
#include "foundation/Utils.StrFct.h"
#include "model/Lang.ZVBDBcon.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.h"
#include "output/Lang.Report.BQ.h"

namespace {

QString TextNotOpen() { return QStringLiteral("Datei ist nicht geöffnet!"); }

class TCustBQRTFDeviceDescriptor final : public TCustBQRTFDeviceClass {
 public:
  TCustBQRTFDeviceDescriptor() : TCustBQRTFDeviceClass(QStringLiteral("TCustBQRTFDevice"), &TFileDevice::ClassType()) {}
};

// Print-info order: by kind; structures by level.
bool PrintInfoLess(const TPrintInfo& a, TItemKind kind, int level) {
  // The level decides between structures only; two entries of another kind are never less than
  // each other, so the search treats them as equal.
  if (a.Kind != kind) return a.Kind < kind;
  return a.Kind == ikStruct && a.Level < level;
}

// Folding the level to 0 gives every kind but ikStruct a single entry, however deep its items lie.
int PrintInfoLevel(TItemKind kind, int level) { return kind == ikStruct ? level : 0; }

}  // namespace

const TCustBQRTFDeviceClass& TCustBQRTFDevice::ClassType() {
  // Built on the first call, so a derived class description can name it as parent without
  // depending on the order in which source files are initialised.
  static const TCustBQRTFDeviceDescriptor descriptor;
  return descriptor;
}

TCustBQRTFDevice::TCustBQRTFDevice(TProject* owner, const TProjectDeviceClass& cls) : TFileDevice(owner, cls) {}

TCustBQRTFDevice::~TCustBQRTFDevice() {
  try {
    // Closes the composer directly rather than through SetActive, so no paClose is reported during
    // destruction. An exception must not leave a destructor, hence the catch that only logs.
    FRTF.Close();
  } catch (...) {  // a caller that must know of a failed close closes before
    LogDroppedException("TCustBQRTFDevice::~TCustBQRTFDevice");
  }
}

void TCustBQRTFDevice::AdjustPageToPrinter(const TPrinterArea* printer) {
  if (printer == nullptr || printer->Height <= 235000) return;
  TPageRect page = Page();
  if (printer->OffsetY > page.Top) page.Top = printer->OffsetY;
  // Example: page height 297000, bottom margin 10000, band from 5000 with height 280000. The band
  // ends at 285000, before the text area's end at 287000, so the margin becomes 297000 - 5000 -
  // 280000 + 200 = 12200.
  if (printer->OffsetY + printer->Height < page.Height - page.Bottom)
    page.Bottom = page.Height - printer->OffsetY - printer->Height + 200;
  // Page() returns a copy, so the changed margins take effect only through this call.
  SetPage(page);
}

void TCustBQRTFDevice::SetActive(bool value) {
  if (value == FRTF.Active()) return;
  if (value) {
    FRTF.Open();
    DoProgress(paOpen);
  } else {
    FRTF.Close();
    DoProgress(paClose);
    // The composer owns the sections and drops them on closing; a kept pointer would dangle.
    // GetDataSection raises from here on until a new section is set.
    DataSection = nullptr;
  }
}

// ---- Print infos ------------------------------------------------------------------------------

void TCustBQRTFDevice::CollectPrintInfos(TBQItem& root) {
  FPrintInfos.clear();
  int visited = 0;
  root.Enum(
      [this, &visited](TBQItem* item) {
        ++visited;
        const TItemKind kind = item->Kind();
        const int level = PrintInfoLevel(kind, item->Level());
        // Finds the first entry not less than this kind and level: either the match to count up or
        // the place where inserting keeps the list sorted.
        auto at =
            std::lower_bound(FPrintInfos.begin(), FPrintInfos.end(), kind,
                             [level](const TPrintInfo& info, TItemKind k) { return PrintInfoLess(info, k, level); });
        if (at != FPrintInfos.end() && at->Kind == kind && at->Level == level) {
          ++at->Count;
          return;
        }
        const QString kind_str = item->FKindStr().AsString();
        // The kind text serves as style name too, and stays so when RTF_3 is set.
        FPrintInfos.insert(at, TPrintInfo{kind, level, 1, kind_str, kind_str});
      },
      true);
  MaxProgress = visited;
  if (RTF_3) return;
  // n advances only at BQ and structure entries. If the list holds the BQ, two structure levels
  // and then positions, those three get headings 1 to 3, positions get "heading 4" and
  // sub-descriptions "heading 5".
  int n = 1;
  for (TPrintInfo& info : FPrintInfos) {
    switch (info.Kind) {
      case ikBQ:
      case ikStruct:
        info.Style = QStringLiteral("heading %1").arg(n++);
        break;
      case ikSubDescr:
      case ikPerformText:
        info.Style = QStringLiteral("heading %1").arg(n + 1);
        break;
      default:
        info.Style = QStringLiteral("heading %1").arg(n);
        break;
    }
  }
}

int TCustBQRTFDevice::IndexOfPrintInfo(TItemKind kind, int level) const {
  // Same folding as when counting, so callers may pass an item's own level for any kind.
  level = PrintInfoLevel(kind, level);
  for (size_t i = 0; i < FPrintInfos.size(); ++i) {
    if (FPrintInfos[i].Kind == kind && FPrintInfos[i].Level == level) return static_cast<int>(i);
  }
  return -1;
}

void TCustBQRTFDevice::GetPrintInfo(TItemKind kind, int level, TPrintInfo& info) const {
  const int index = IndexOfPrintInfo(kind, level);
  if (index >= 0) {
    info = FPrintInfos[static_cast<size_t>(index)];
    return;
  }
  info.Kind = ikUnknown;
  info.Level = 0;
  info.Style.clear();
}

// ---- Styles -----------------------------------------------------------------------------------

TStyleSheet* TCustBQRTFDevice::FindStyleSheet(const QString& name) {
  TStyleSheetsList& styles = FRTF.Styles();
  return styles.GetStyleSheet(styles.GetItems(StrToAnsiStr(name)));
}

QByteArray TCustBQRTFDevice::StyleSheetRTF(const TStyleSheet* style) {
  if (!style) return {};
  // In RTF a space ends a control word; the last one keeps text appended by the caller from
  // running into the format codes.
  return style->StyleStr() + ' ' + style->Format() + ' ';
}

QByteArray TCustBQRTFDevice::StyleRTF(const QString& name) { return StyleSheetRTF(FindStyleSheet(name)); }

QByteArray TCustBQRTFDevice::KindStyleRTF(TItemKind kind, int level) {
  TPrintInfo info;
  GetPrintInfo(kind, level, info);
  return StyleRTF(info.Style);
}

QByteArray TCustBQRTFDevice::ItemStyleRTF(TBQItem& item) { return KindStyleRTF(item.Kind(), item.Level()); }

// ---- Texts ------------------------------------------------------------------------------------

void TCustBQRTFDevice::SetCurrMasks(TBQItem& item) {
  TProject* project = item.Project();
  TCurr* curr = project ? project->Curr() : nullptr;
  // Without a project or currency the masks keep their previous contents.
  if (!curr) return;
  CurrMasks[cmkUP] = curr->EPCurrencyMaskNoSign();
  CurrMasks[cmkUPSign] = curr->EPCurrencyMask();
  CurrMasks[cmkTP] = curr->CurrencyMaskNoSign();
  CurrMasks[cmkTPSign] = curr->CurrencyMask();
}

QString TCustBQRTFDevice::PriceText(bool is_null, int width, Currency value, bool unit_price, bool sign) const {
  // Tested before null, so a blank printout shows underscores for missing prices as well. A
  // negative width gives an empty text.
  if (Blank) return QString(std::max(width, 0), u'_');
  if (is_null) return {};
  const TCurrMaskKind mask = unit_price ? (sign ? cmkUPSign : cmkUP) : (sign ? cmkTPSign : cmkTP);
  return FormatCurr(CurrMasks[mask], value, ProgramFormatSettings());
}

QByteArray TCustBQRTFDevice::FormatPrice(bool is_null, int width, Currency value, bool unit_price, bool sign) const {
  return StrToAnsiStr(PriceText(is_null, width, value, unit_price, sign));
}

QByteArray TCustBQRTFDevice::TotalOrTooLarge(bool too_large, const QByteArray& printed) const {
  return too_large && !Blank ? EscapeRTFText(LangReportLV::sCAP_TooLarge()) : printed;
}

QByteArray TCustBQRTFDevice::DiscountText(TBQItem& item, bool no_caption, bool sign) {
  if (!item.IsDiscountAble()) return {};
  const ItemValues values = ValuesOf(item);
  if (!values.HasData()) return {};
  const std::optional<double> discount = values.Discount();
  const TDiscountKind kind = values.DiscountKind();
  // Passes false for null, so an amount always prints; in a blank printout it becomes 18
  // underscores.
  const auto amount = [this, sign](Currency value) { return PriceText(false, 18, value, false, sign); };
  // A missing amount counts as zero, which lets the subtractions below work without further tests.
  const auto money = [](const std::optional<Currency>& value) { return value.value_or(Currency()); };
  const bool has_discount = discount && *discount != 0;
  // The percentage with the places of the discount, as its field shows it, without a " %": the
  // templates add their own.
  const QString percentage = discount ? values.DiscountDecs().Fmt(*discount, true) : QString();

  QString text;
  bool bracketable = true;
  if (item.IsBQorStruct()) {
    const QString caption = no_caption ? QString() : LangReportLV::sCAP_Sum();
    const Currency cleared = money(values.TotalSumCleared());
    // A total beyond the money range, and what is taken off it, are never printed as 0.
    const bool cleared_out = values.TotalSumClearedOutOfRange();
    // The deduction is the difference of both totals, so it cannot be shown if either is out of
    // range.
    const bool off_out = cleared_out || values.TotalSumDiscountedOutOfRange();
    const QString too_large = LangReportLV::sCAP_TooLarge();
    const QString cleared_text = cleared_out && !Blank ? too_large : amount(cleared);
    switch (kind) {
      case dkPercent:
        if (has_discount) {
          // With 1000.00 before and 950.00 after a discount of 5 percent, the last value is 50.00.
          text = LangReportLV::sCAP_DISCOUNT_LINE_P_4s(
              {caption, cleared_text, percentage,
               off_out && !Blank ? too_large : amount(cleared - money(values.TotalSumDiscounted()))});
        }
        break;
      case dkAbsolute:
        if (has_discount) {
          text = LangReportLV::sCAP_DISCOUNT_LINE_A_3s(
              {caption, cleared_text, amount(values.DiscountDecs().Round(Currency::FromDouble(*discount)))});
        }
        break;
      case dkLumpSum:
        // Unlike the other two kinds, a lump sum is printed even if the discount is null or zero.
        text = LangReportLV::sCAP_LUMPSUM();
        break;
    }
    if (no_caption) text = text.trimmed();
  } else if (has_discount) {
    // Positions do not consult the discount kind: the figure is always put into a percentage line.
    if (values.IsTPAble()) {
      const Currency tp = money(values.TP());
      text = LangReportLV::sCAP_DISCOUNT_LINE_P_4s(
          {LangReportLV::sCAP_GP_(), amount(tp), percentage, amount(tp - money(values.TPDiscounted()))});
    } else {
      text = LangReportLV::sCAP_DISCOUNT_NOPRICE_LINE_1s({percentage});
      bracketable = false;
    }
  }
  // Must come before the bracketing, or an empty line would print as "()".
  if (text.isEmpty()) return {};
  if (bracketable && !values.IsPriceEffective()) text = u'(' + text + u')';
  // Escaped once, here, since PriceText and the captions are joined as plain text.
  return EscapeRTFText(text);
}

QString TCustBQRTFDevice::ItemDescr(TBQItem& item) {
  QString descr = item.GetDescrStr(CalcKind());
  const QString tlk = item.TLKNo();
  if (WriteTLK && !tlk.isEmpty()) {
    const QString part = LangZVBDBcon::sCAP_STL_TLK_List() + u':' + u' ' + tlk;
    descr = descr.isEmpty() ? part : descr + QStringLiteral("  ") + part;
  }
  return descr;
}

QString TCustBQRTFDevice::KindText(TItemKind kind, int level, TBQItem* item) {
  return TBQItem::GetKindStr(kind, level, item);
}

QString TCustBQRTFDevice::ItemKindStr(TBQItem& item) { return item.FKindStr().AsString(); }

TDouble TCustBQRTFDevice::GetVAT(TBQItem& item) { return VATRate(item); }

// The order matters: an inactive device raises before any message. If writing throws, neither the
// ready message nor the closing happens, and the device stays active. After success, references to
// its sections are no longer valid.
void TCustBQRTFDevice::WriteDocument() {
  CheckActive();
  DoMessage(LangReportLV::sMSG_WriteFile({GetFileName()}));
  if (Stream* target = GetStream()) {
    FRTF.WriteToStream(*target);
  } else {
    FRTF.WriteTarget();
  }
  DoMessage(LangReportLV::sMSG_Ready());
  SetActive(false);
}

// ---- Failures ---------------------------------------------------------------------------------

void TCustBQRTFDevice::CheckActive() const {
  if (!Active()) throw Exception(TextNotOpen());
}

TSection& TCustBQRTFDevice::GetDataSection() const {
  if (!DataSection) throw Exception(LangReportLV::sERROR_SectionNotActive());
  return *DataSection;
}
