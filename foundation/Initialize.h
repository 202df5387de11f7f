// Start-up and shut-down of the foundation library. In this order: the default rounding functions of
// TDecs, the graphic-format registry with the JPEG, PNG and GIF classes, and the main currency list,
// which takes its system currency from ProgramFormatSettings() and writes the active currency back
// into them. Nothing of this is created on first use: until initialize() has run, CurrList() and the
// graphic-format registry raise. Counted: only the first initialize() does the work, and the
// finalize() that balances it takes it back in reverse order. Main thread only, before and after any
// other use of the library; in between the registries are only read.
#pragma once

namespace foundation {

void initialize();
void finalize();

}  // namespace foundation
