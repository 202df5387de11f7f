// Start-up and shutdown of the persistence library: fills the program-wide option table. Called once
// on the main thread, in the program's start-up order, before anything reads the options.
#pragma once

namespace persistence {
void initialize();
void finalize();
}  // namespace persistence
