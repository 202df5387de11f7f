// Start-up and shut-down of the persistence library: starts the foundation, then fills the
// program-wide option table. Counted like the foundation's: only the first initialize() does the
// work, the finalize() that balances it takes it back. Main thread only, in the program's start-up
// order, before anything reads the options.
#pragma once

namespace persistence {
void initialize();
void finalize();
}  // namespace persistence
