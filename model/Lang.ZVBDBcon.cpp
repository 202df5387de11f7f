/*
 * Supplies the captions and sentences of the BQ model, each function asking for its text under its
 * own name and passing the German wording as the default. They go through Text, which hands
 * Prefix() and the name to GetUnitLangText, so renaming a key here cuts it off from its
 * translations. Nothing is cached in these functions: a call looks the text up again.
 */
#include "model/Lang.ZVBDBcon.h"

#include "foundation/Utils.LangText.h"

namespace LangZVBDBcon {

namespace {
QString Text(const char16_t* name, const char16_t* german) { return GetUnitLangText(Prefix(), name, german); }
}  // namespace

QString Prefix() { return QStringLiteral("LangZVBDBcon."); }

QString sCAP_MarkupCalcPosShort() { return Text(u"sCAP_MarkupCalcPosShort", u"Z"); }
QString sCAP_PosRemovedShort() { return Text(u"sCAP_PosRemovedShort", u"X"); }
QString sCAP_PosRemoved() { return Text(u"sCAP_PosRemoved", u"entfällt"); }
QString sCAP_MarkupUnitList() { return Text(u"sCAP_MarkupUnitList", u"% von"); }
QString sCAP_ContractAddendum() { return Text(u"sCAP_ContractAddendum", u"Nachtrag"); }
QString sCAP_PosSumDescription() { return Text(u"sCAP_PosSumDescription", u"Leitbeschreibung"); }
QString sCAP_MarkupCalcPosList() { return Text(u"sCAP_MarkupCalcPosList", u"bezuschlagt"); }
QString sCAP_STLNoList() { return Text(u"sCAP_STLNoList", u"StL-Nr."); }
QString sCAP_STL_STUTLB_List() { return Text(u"sCAP_STL_STUTLB_List", u"OZ"); }
QString sCAP_STL_TLK_List() { return Text(u"sCAP_STL_TLK_List", u"TLK"); }
QString sCAP_UPOnlyList() { return Text(u"sCAP_UPOnlyList", u"nur Einheitspreis"); }
QString sTXT_MarkupPos_Marked() {
  return Text(u"sTXT_MarkupPos_Marked",
              u"Alle vorherigen, markierten Positionen bis zur vorherigen Zuschlagsposition werden bezuschlagt.");
}
QString sTXT_MarkupPos_Range_2ss() {
  // The placeholders are numbered, so a translation may name the last position before the first.
  return Text(u"sTXT_MarkupPos_Range_2ss", u"Die Positionen von %0:s bis %1:s werden bezuschlagt.");
}
QString sTXT_MarkupPos_One_1s() { return Text(u"sTXT_MarkupPos_One_1s", u"Die Position %s wird bezuschlagt."); }
QString sTXT_MarkupPos_List() {
  // The second line is a row of four column heads parted by tabs.
  return Text(u"sTXT_MarkupPos_List",
              u"Folgende Positionen werden mit der aufgeführten Menge bezuschlagt:\r\nNr.\tMenge\tEP\tGP");
}
QString sCAP_PerformDescription() { return Text(u"sCAP_PerformDescription", u"Ausführungsbeschreibung"); }
QString sCAP_DISCOUNT_PERCENT() { return Text(u"sCAP_DISCOUNT_PERCENT", u"Prozent"); }
QString sCAP_DISCOUNT_ABSOLUTE() { return Text(u"sCAP_DISCOUNT_ABSOLUTE", u"Absolut"); }
QString sCAP_DISCOUNT_LUMP() { return Text(u"sCAP_DISCOUNT_LUMP", u"Pauschal"); }
// The doubled percent sign prints as one: a rate of 19 gives "19 % MwSt.".
QString sCAP_VAT_1s() { return Text(u"sCAP_VAT_1s", u"%s %% MwSt."); }
QString sCAP_GROSS() { return Text(u"sCAP_GROSS", u"Brutto"); }
// In a Qt button text the ampersand makes the next letter the shortcut and is not shown.
QString sCAP_BT_Abort() { return Text(u"sCAP_BT_Abort", u"&Abbrechen"); }
QString sCAP_BT_Close() { return Text(u"sCAP_BT_Close", u"&Schließen"); }

}  // namespace LangZVBDBcon
