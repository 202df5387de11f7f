// The one QApplication of the window tests (offscreen unless the environment chose a platform), with
// the visible text controls and the windows' start-up run once, as the program runs them.
#pragma once

#include <QApplication>

#include "app/widgets/Initialize.h"
#include "text/widgets/Initialize.h"

inline QApplication& MainTestApp() {
  static int argc = 1;
  static char name[] = "app_widgets_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    auto* a = new QApplication(argc, argv);
    text::widgets::initialize();
    app::widgets::initialize();
    return a;
  }();
  return *app;
}
