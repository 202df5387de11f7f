// Captions and sentences of the BQ model that the main window, the printouts and the spreadsheet
// export show, each looked up by key ("LangZVBDBcon." and its name) with its German default. Texts
// ending in _1s or _2ss are format templates: fill them with SafeFormat, never printf, because a
// translation comes from a language file.
#pragma once

#include <QString>

namespace LangZVBDBcon {

[[nodiscard]] QString Prefix();  // "LangZVBDBcon."

[[nodiscard]] QString sCAP_MarkupCalcPosShort();
[[nodiscard]] QString sCAP_PosRemovedShort();
[[nodiscard]] QString sCAP_PosRemoved();
[[nodiscard]] QString sCAP_MarkupUnitList();
[[nodiscard]] QString sCAP_ContractAddendum();
[[nodiscard]] QString sCAP_PosSumDescription();
[[nodiscard]] QString sCAP_MarkupCalcPosList();
[[nodiscard]] QString sCAP_STLNoList();
[[nodiscard]] QString sCAP_STL_STUTLB_List();
[[nodiscard]] QString sCAP_STL_TLK_List();
[[nodiscard]] QString sCAP_UPOnlyList();
[[nodiscard]] QString sTXT_MarkupPos_Marked();
[[nodiscard]] QString sTXT_MarkupPos_Range_2ss();
[[nodiscard]] QString sTXT_MarkupPos_One_1s();
[[nodiscard]] QString sTXT_MarkupPos_List();
[[nodiscard]] QString sCAP_PerformDescription();
[[nodiscard]] QString sCAP_DISCOUNT_PERCENT();
[[nodiscard]] QString sCAP_DISCOUNT_ABSOLUTE();
[[nodiscard]] QString sCAP_DISCOUNT_LUMP();
[[nodiscard]] QString sCAP_VAT_1s();
[[nodiscard]] QString sCAP_GROSS();
[[nodiscard]] QString sCAP_BT_Abort();
[[nodiscard]] QString sCAP_BT_Close();

}  // namespace LangZVBDBcon
