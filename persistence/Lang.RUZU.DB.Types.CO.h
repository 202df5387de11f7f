// Display texts of the change-order phases, states and initiators, each looked up by key
// ("Lang.RUZU.DB.Types.CO." and its name) with its German default.
#pragma once

#include <QString>

namespace LangRUZUDBTypesCO {

[[nodiscard]] QString Prefix();  // "Lang.RUZU.DB.Types.CO."

[[nodiscard]] QString sCAP_CAPhase_CallChangsOrder();
[[nodiscard]] QString sCAP_CAPhase_SupplBidd();
[[nodiscard]] QString sCAP_CAPhase_SupplAgree();
[[nodiscard]] QString sCAP_CAState_Recog();
[[nodiscard]] QString sCAP_CAState_Filed();
[[nodiscard]] QString sCAP_CAState_Offered();
[[nodiscard]] QString sCAP_CAState_Withdrawn();
[[nodiscard]] QString sCAP_CAState_Rejected();
[[nodiscard]] QString sCAP_CAState_ObjToRejc();
[[nodiscard]] QString sCAP_CAState_FormAckn();
[[nodiscard]] QString sCAP_CAState_Approved();
[[nodiscard]] QString sCAP_CAInit_Owner();
[[nodiscard]] QString sCAP_CAInit_Contractor();

}  // namespace LangRUZUDBTypesCO
