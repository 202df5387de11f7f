// Start-up and shut-down of the visible text controls: the accessor classes of the edit, the memo
// and the own rich edit control take their places in the accessor registry, and the accessors'
// clipboard becomes the system's. Counted like text::initialize(); call after it, on the GUI thread,
// once a QApplication exists.
#pragma once

namespace text::widgets {

void initialize();
void finalize();

}  // namespace text::widgets
