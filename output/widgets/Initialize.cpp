#include "output/widgets/Initialize.h"

#include "output/widgets/RtfTextMeasurer.h"

namespace output::widgets {

namespace {
int g_started = 0;  // initialize() calls not yet balanced by finalize()
QtRtfTextMeasurer g_measurer;
}  // namespace

void initialize() {
  if (g_started++ > 0) return;
  // Registrations of the printout forms go here, each undone in finalize() in reverse order.
  SetRtfTextMeasurer(&g_measurer);  // the printouts' column widths and spacing measure with Qt's fonts
}

void finalize() {
  if (g_started <= 0 || --g_started > 0) return;
  SetRtfTextMeasurer(nullptr);
}

}  // namespace output::widgets
