// Start-up and shut-down of the application's core. Counted: only the first initialize() acts and
// the finalize() that balances it undoes it. Main thread only.
#pragma once

namespace app {

// Starts the GAEB and text libraries (and so everything below them), fills the semibold font table
// and makes the main language server with its text hooks: from here every text goes through the
// language file; sets up the internet transfer library. The settings are loaded on first use.
void initialize();
// Frees the language server (hooks first), the settings tree without saving, the semibold table and
// the default language server, cancels running transfers (waiting a second at most), then finalizes
// the libraries below.
void finalize();

}  // namespace app
