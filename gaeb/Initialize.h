// Start-up and shut-down of the GAEB library. Counted: only the first initialize() acts and the
// finalize() that balances it undoes it. Main thread only, in the program's start-up order.
#pragma once

namespace gaeb {

// Starts the model library (and so the libraries below it), then installs commercial rounding (halves away from zero)
// as the program-wide rounding of decimal places for floats and currency amounts; finalize() restores the default
// rounding. It also fills the device registry (TProjectDeviceClass::Register), which finalize() empties.
void initialize();
void finalize();

}  // namespace gaeb
