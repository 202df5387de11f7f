// The one QApplication of the widget tests, created on first use (offscreen platform).
#pragma once

#include <QApplication>

inline QApplication& WidgetTestApp() {
  static int argc = 1;
  static char name[] = "foundation_widgets_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}
