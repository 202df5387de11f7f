// Start-up and shut-down of the application's windows, run after app::initialize() and
// text::widgets::initialize() on the GUI thread once a QApplication exists: installs the hook every
// form (TFormEx) calls after building its controls (font replacement, then the language file applied
// by a TLangClient keyed on "T" + the form's object name: a form that sets its object name to
// "wnSums" is translated by the language file's component "TwnSums"), hands the setting
// "Kalmex32\wnMain\Kerning" (default true) to the rich-text editors (the first access to the
// settings, so the settings file is loaded here), hands the settings to the printout and export forms
// (app/widgets/PrintForms.h) and fills the main window's registration points.
// Counted like the other libraries' initialize().
#pragma once

namespace app::widgets {

void initialize();
void finalize();

}  // namespace app::widgets
