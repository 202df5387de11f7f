// REB formula group 4: steel weights in kg (diameters and thicknesses in mm, lengths in m,
// density 7.85 kg/dm³).
#pragma once

#include "formula/MPREBM.h"

class TREBFunc4 : public TREBFunc {
 public:
  static void AddFuncs(TCustomMathParser& Parser);
};

// Round steel: diameter D(mm) and one or more lengths L1(m), L2(m), ...
class TREB400 final : public TREBFunc4 {
 public:
  TREB400();

 protected:
  QString VariadicName(int32_t iIndex) override { return QStringLiteral("L%1(m)").arg(iIndex); }
  Extended Compute(const std::vector<Extended>& v) override;
};

RUZU_REB_FIXED(TREB401, TREBFunc4);
