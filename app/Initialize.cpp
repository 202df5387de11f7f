#include "app/Initialize.h"

#include "app/Language.h"
#include "app/UGlobals.h"
#include "app/ULangServer.h"
#include "app/Utils.INet.h"
#include "app/Utils.Vcl.Fct.h"
#include "gaeb/Initialize.h"
#include "output/Initialize.h"
#include "text/Initialize.h"
#include "text/RUZU.Lib.TextParams.Std.h"

namespace app {

namespace {
int g_started = 0;  // initialize() calls not yet balanced by finalize()
}  // namespace

void initialize() {
  if (g_started++ > 0) return;
  text::initialize();
  gaeb::initialize();
  output::initialize();
  AddSemiBoldReplace(QStringLiteral("Segoe UI"), QStringLiteral("Segoe UI Semibold"));
  CreateLangMainServer();
  INetInitialize();
  // The project controller keeps the numbers and owners of an item's text additions with the item.
  TStdTextParams::SetSavePosOpts(true);
}

void finalize() {
  if (g_started <= 0 || --g_started > 0) return;
  TStdTextParams::SetSavePosOpts(false);
  INetFinalize();
  FreeLangMainServer();
  FinalizeSettings();
  ClearSemiBoldReplaces();
  FinalizeLanguage();
  output::finalize();
  gaeb::finalize();
  text::finalize();
}

}  // namespace app
