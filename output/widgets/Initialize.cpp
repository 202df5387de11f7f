#include "output/widgets/Initialize.h"

namespace output::widgets {

namespace {
int g_started = 0;  // initialize() calls not yet balanced by finalize()
}  // namespace

void initialize() {
  if (g_started++ > 0) return;
  // Registrations of the printout forms go here, each undone in finalize() in reverse order.
}

void finalize() {
  if (g_started <= 0 || --g_started > 0) return;
}

}  // namespace output::widgets
