/*
 * Supplies the captions for change orders. Each caption function hands its own name and a German
 * default to one helper, which adds the unit's prefix and asks GetUnitLangText(). No text is kept
 * here, so each call looks it up anew.
 */
#include "persistence/Lang.RUZU.DB.Types.CO.h"

#include "foundation/Utils.LangText.h"

namespace LangRUZUDBTypesCO {

namespace {
// `name` is a plain string that the compiler does not compare with the calling function, so
// renaming a function means changing its literal too.
QString Text(const char16_t* name, const char16_t* german) { return GetUnitLangText(Prefix(), name, german); }
}  // namespace

// The final dot belongs to the prefix, as in "Lang.RUZU.DB.Types.CO.sCAP_CAState_Recog".
QString Prefix() { return QStringLiteral("Lang.RUZU.DB.Types.CO."); }

QString sCAP_CAPhase_CallChangsOrder() {
  return Text(u"sCAP_CAPhase_CallChangsOrder", u"Angebotsaufforderung zum Nachtrag");
}
QString sCAP_CAPhase_SupplBidd() { return Text(u"sCAP_CAPhase_SupplBidd", u"Nachtragsangebot"); }
QString sCAP_CAPhase_SupplAgree() { return Text(u"sCAP_CAPhase_SupplAgree", u"Nachtragsvereinbarung"); }
QString sCAP_CAState_Recog() { return Text(u"sCAP_CAState_Recog", u"erkannt"); }
QString sCAP_CAState_Filed() { return Text(u"sCAP_CAState_Filed", u"angemeldet"); }
QString sCAP_CAState_Offered() { return Text(u"sCAP_CAState_Offered", u"angeboten"); }
QString sCAP_CAState_Withdrawn() { return Text(u"sCAP_CAState_Withdrawn", u"zurückgezogen"); }
QString sCAP_CAState_Rejected() { return Text(u"sCAP_CAState_Rejected", u"abgelehnt"); }
QString sCAP_CAState_ObjToRejc() { return Text(u"sCAP_CAState_ObjToRejc", u"Widerspruch zur Ablehnung"); }
QString sCAP_CAState_FormAckn() { return Text(u"sCAP_CAState_FormAckn", u"sachlich anerkannt"); }
QString sCAP_CAState_Approved() { return Text(u"sCAP_CAState_Approved", u"genehmigt"); }
QString sCAP_CAInit_Owner() { return Text(u"sCAP_CAInit_Owner", u"Auftraggeber"); }
QString sCAP_CAInit_Contractor() { return Text(u"sCAP_CAInit_Contractor", u"Auftragnehmer"); }

}  // namespace LangRUZUDBTypesCO
