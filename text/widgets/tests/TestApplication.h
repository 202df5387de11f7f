// The QApplication the widget tests need, made once before the first test and kept to the end.
#pragma once

class QApplication;

namespace text::widgets::testenv {
QApplication& Application();
}  // namespace text::widgets::testenv
