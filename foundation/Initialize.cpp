/*
 * A plain call counter brackets the library's global state, so nested start-ups share one set-up.
 */
#include "foundation/Initialize.h"

#include "foundation/Utils.CurrFct.h"
#include "foundation/Utils.GrphFct.h"
#include "foundation/Utils.ZVBtypes.Decs.h"

namespace foundation {

namespace {
int g_started = 0;  // initialize() calls not yet balanced by finalize()
}  // namespace

void initialize() {
  if (g_started++ > 0) return;
  SetDecsFloatRoundFunc(nullptr);
  SetDecsCurrRoundFunc(nullptr);
  TGraphicFormats::CreateGlobal();
  RegisterStandardGraphicFormats();
  TCurrList::CreateMain();
}

void finalize() {
  // A surplus finalize() stops at the first test, so the counter never goes negative and the next
  // initialize() still does its work.
  if (g_started <= 0 || --g_started > 0) return;
  TCurrList::FreeMain();
  TGraphicFormats::FreeGlobal();
  SetDecsFloatRoundFunc(nullptr);
  SetDecsCurrRoundFunc(nullptr);
}

}  // namespace foundation
