// Start-up and shut-down of the output library: starts the text and GAEB libraries (and so those
// below them), then the spreadsheet drivers join the registry of the
// spreadsheet facade, "Excel" before "OpenCalc". Counted like the other libraries' initialize().
// Main thread only.
#pragma once

namespace output {

void initialize();
void finalize();

}  // namespace output
