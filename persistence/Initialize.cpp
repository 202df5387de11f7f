#include "persistence/Initialize.h"

#include "foundation/Initialize.h"
#include "persistence/RUZU.DB.Opts.h"

namespace persistence {

namespace {
int g_started = 0;  // initialize() calls not yet balanced by finalize()
}  // namespace

void initialize() {
  if (g_started++ > 0) return;
  foundation::initialize();
  ZVBOpts().Init();
}

void finalize() {
  if (g_started <= 0 || --g_started > 0) return;
  ZVBOpts().Clear();
  foundation::finalize();
}

}  // namespace persistence
