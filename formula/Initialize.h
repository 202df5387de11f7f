// Start-up and shut-down of the formula library: starts the foundation, registers the formula
// resources (display names, help texts, REB tables) and selects the parse tree for whole expressions
// (UseParseNodes). Counted like the foundation's: only the first initialize() does the work, the
// finalize() that balances it takes it back. Main thread only, before and after any other use.
#pragma once

namespace formula {

void initialize();
void finalize();

}  // namespace formula
