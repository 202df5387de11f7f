// Start-up and shut-down of the model library. Counted: only the first initialize() acts, and the
// finalize() that balances it takes it back. Main thread only, before any project is made.
#pragma once

namespace model {

// Starts the persistence, formula and text libraries, remembers the main thread and widens the formula engine's
// identifier characters by Ä, Ö, Ü, ß, ä, ö, ü, so every parser (the project's and any other) reads names such as
// "Länge".
void initialize();
void finalize();

}  // namespace model
