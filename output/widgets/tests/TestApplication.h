// The QApplication the printout form tests need, made once before the first test and kept to the end.
#pragma once

class QApplication;

namespace output::widgets::testenv {
QApplication& Application();
}  // namespace output::widgets::testenv
