// Start-up and shut-down of the visible printout forms. Counted: every initialize() is balanced by
// one finalize(), and only the first and the last do anything. Call on the GUI thread after
// text::widgets::initialize(), once a QApplication exists.
#pragma once

namespace output::widgets {

void initialize();
void finalize();

}  // namespace output::widgets
