// Texts of the spreadsheet export dialog: the default column captions of the exported fields. Each
// text is a getter named after its key that asks GetLangText("ULangLvToSpreadSheet." + name, German
// default), so a language file may replace it. The captions of the unit-price components are the
// "EP" text, a blank and the component's name, put together by the dialog.
#pragma once

#include <span>
#include <vector>

#include <QString>

#include "foundation/Utils.LangText.h"
#include "foundation/Utils.StrFct.h"

// X(name, German default), in the order of the exported fields.
// clang-format off
#define RUZU_ULANG_LV_TO_SPREADSHEET_TEXTS(X) \
  X(sCAP_SS_COL_PosRecognition, u"Gliederung") \
  X(sCAP_SS_COL_PosKind, u"Positionsart") \
  X(sCAP_SS_COL_STLNo, u"StLb- Nr.") \
  X(sCAP_SS_COL_PosNo, u"Nr.") \
  X(sCAP_SS_COL_PosCaption, u"Bez.") \
  X(sCAP_SS_COL_PosText, u"Langtext") \
  X(sCAP_SS_COL_Comment, u"Kommentar") \
  X(sCAP_SS_COL_Quantity, u"Menge") \
  X(sCAP_SS_COL_Unit, u"Einheit") \
  X(sCAP_SS_COL_UP, u"EP") \
  X(sCAP_SS_COL_Total, u"Gesamtpreis") \
  X(sCAP_SS_COL_Discount, u"Nachlass") \
  X(sCAP_SS_COL_DiscountKind, u"Nachlassart") \
  X(sCAP_SS_COL_TotalAfterDiscount, u"GP nach Nachlass")
// clang-format on

[[nodiscard]] QString ULangLvToSpreadSheetPrefix();  // "ULangLvToSpreadSheet."

namespace ULangLvToSpreadSheet {
RUZU_ULANG_LV_TO_SPREADSHEET_TEXTS(RUZU_LANG_TEXT_DECL)
}  // namespace ULangLvToSpreadSheet

[[nodiscard]] std::span<const LangTextRow> ULangLvToSpreadSheetTexts();
