#include "formula/Initialize.h"

#include "formula/MParse.h"
#include "formula/internal/Resources.h"
#include "foundation/Initialize.h"

namespace formula {

namespace {
int g_started = 0;  // initialize() calls not yet balanced by finalize()
}  // namespace

void initialize() {
  if (g_started++ > 0) return;
  foundation::initialize();
  internal::RegisterResources();
  UseParseNodes = true;
}

void finalize() {
  if (g_started <= 0 || --g_started > 0) return;
  internal::UnregisterResources();
  foundation::finalize();
}

}  // namespace formula
