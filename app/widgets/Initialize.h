// Start-up and shut-down of the application's windows, run after app::initialize() and
// text::widgets::initialize() on the GUI thread once a QApplication exists: installs the hook every
// form calls after building its controls (font replacement), hands the setting
// "Kalmex32\wnMain\Kerning" (default true) to the rich-text editors (the first access to the
// settings, so the settings file is loaded here) and fills the main window's registration points.
// Counted like the other libraries' initialize().
#pragma once

namespace app::widgets {

void initialize();
void finalize();

}  // namespace app::widgets
