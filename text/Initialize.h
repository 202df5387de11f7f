// Start-up and shut-down of the text library: the registrations the program's text units need
// before the first editor is made. Counted: only the first initialize() registers, and the
// finalize() that balances it takes the registrations back. Call from the main thread only, before
// and after any other use of the library.
#pragma once

namespace text {

// In order: the foundation's start-up, the engine's bullet of simple numbering (character 173 of
// "Symbol"), the accessor classes of the string list, the rich-text container and the accessor
// wrapper; the parameter kinds "STL" and, after the first automatic gap number 60 of text
// additions, "STT".
void initialize();
void finalize();

}  // namespace text
