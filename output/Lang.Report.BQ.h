// Texts of the RTF printouts: style names, column captions, sum, discount, VAT and summary lines,
// the signature line, page-header labels and the messages of a print run. The project controller's
// page header and the sums and markup-position windows use some of them too. Each text is a getter
// named after its key that asks GetLangText("LangReportLV." + name, German default), so a language
// file may replace it; texts with placeholders are SafeFormat templates (fill them with the getter
// that takes arguments, never with a formatter of its own).
#pragma once

#include <span>
#include <vector>

#include <QString>

#include "foundation/Utils.LangText.h"
#include "foundation/Utils.StrFct.h"

// X(name, German default) for each printout text.
// clang-format off
#define RUZU_LANG_REPORT_LV_TEXTS(X) \
  X(sSTYLE_PosHead, u"PosBeschreibung") \
  X(sSTYLE_Text, u"Text") \
  X(sSTYLE_VText, u"VText") \
  X(sSTYLE_SText, u"SText") \
  X(sSTYLE_Quantity, u"Masse") \
  X(sSTYLE_Sum, u"Summe") \
  X(sSTYLE_GP_DISCOUNT, u"GPNachlass") \
  X(sSTYLE_SUM_DISCOUNT, u"SumNachlass") \
  X(sSTYLE_UP_PART, u"EP-Anteil") \
  X(sCAP_Summary, u"Zusammenfassung") \
  X(sCAP_COL_PosNo, u"Pos.Nr.") \
  X(sCAP_COL_UnitPrice, u"Einheitspr.") \
  X(sCAP_COL_TotalPrice, u"Gesamtpr.") \
  X(sCAP_Sum, u"Summe") \
  X(sCAP_Contents, u"Inhaltsverzeichnis") \
  X(sCAP_SignLine, u"Ort/Datum/Stempel/rechtsverbindliche Unterschrift") \
  X(sERROR_SectionNotActive, u"Datensektion wurde nicht zugewiesen!") \
  X(sCAP_PrintInfo, u"Druck- Information") \
  X(sCAP_Printed, u"Es wurden ausgedruckt:") \
  X(sCAP_BidderVariable, u"Bieterergänzung:") \
  X(sMSG_WriteFile, u"Datei \"%s\" schreiben") \
  X(sMSG_Ready, u"Fertig") \
  X(sCAP_UP_ONLY, u"nur Einheitspreis") \
  X(sCAP_Up_Only_Short, u"nur EP") \
  X(sCAP_SUM_TOTAL, u"Summe gesamt") \
  X(sCAP_LESS_DISCOUNT_1s, u"abzgl. %s %% Nachlass") \
  X(sCAP_TOTAL_NET, u"Gesamt netto") \
  X(sCAP_PLUS_VAT_1s, u"zzgl. %s %% MwSt.") \
  X(sCAP_TOTAL_GROSS, u"Gesamt brutto") \
  X(sCAP_DISCOUNT_LINE_P_4s, u"%s %s abzgl. %s %% Nachlass= %s") \
  X(sCAP_DISCOUNT_LINE_A_3s, u"%s %s abzgl. %s Nachlass") \
  X(sCAP_Discount_Line_After_1s, u"abzgl. Nachlass %s %%") \
  X(sCAP_LUMPSUM, u"pauschal") \
  X(sCAP_GP_, u"GP:") \
  X(sCAP_DISCOUNT_NOPRICE_LINE_1s, u"abzgl. %s %% Nachlass") \
  X(sSTYLE_SpaceAfterPos, u"nach_Position") \
  X(sSTYLE_UPPart_1s, u"EP-Anteil_%s") \
  X(sMASK_DateMask, u"dd/mm/yyyy") \
  X(sCAP_PAGE, u"Seite") \
  X(sCAP_Project, u"Projekt") \
  X(sCAP_BoQ, u"LV") \
  X(sCAP_Owner, u"Auftraggeber") \
  X(sCAP_Contractor, u"Firma") \
  X(sCAP_Discount, u"Nachlass") \
  X(sCAP_SumAfterDiscount, u"Nach Nachlass") \
  X(sCAP_VAT_1s, u"MwSt. %s %%") \
  X(sCAP_Gross, u"Brutto") \
  X(sCAP_TooLarge, u"zu groß") \
  X(sMSG_PictureSkipped, u"Eine Grafik der Position \"%s\" ist nicht lesbar und wird nicht gedruckt.")
// clang-format on

[[nodiscard]] QString LangReportLVPrefix();  // "LangReportLV."

namespace LangReportLV {
RUZU_LANG_REPORT_LV_TEXTS(RUZU_LANG_TEXT_DECL)
}  // namespace LangReportLV

[[nodiscard]] std::span<const LangTextRow> LangReportLVTexts();
