#include "gaeb/Initialize.h"

#include "foundation/Utils.MathFct.h"
#include "foundation/Utils.ZVBtypes.Decs.h"
#include "model/Initialize.h"

namespace gaeb {

namespace {
int g_started = 0;  // initialize() calls not yet balanced by finalize()
}  // namespace

void initialize() {
  if (g_started++ > 0) return;
  model::initialize();
  SetDecsFloatRoundFunc(&RoundToDecs);
  SetDecsCurrRoundFunc(&RoundCurrencyDecs);
}

void finalize() {
  if (g_started <= 0 || --g_started > 0) return;
  SetDecsFloatRoundFunc(nullptr);
  SetDecsCurrRoundFunc(nullptr);
  model::finalize();
}

}  // namespace gaeb
