// main() of a screen-test executable, shared: the tests run inside a QApplication on an X server of
// their own (Xvfb). Without Xvfb nothing runs and the program fails: a screen test is never skipped
// for want of a display. Header only, so the test support library needs no Qt Widgets.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QStringList>

#include "testsupport/VirtualDisplay.h"

namespace testsupport {

// Pins the time zone and the locale as every test executable does and reads the test flags.
inline void InitScreenTests(int& argc, char** argv) {
  setenv("TZ", "Europe/Berlin", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  tzset();
  testing::InitGoogleTest(&argc, argv);
}

// Runs all tests; on a virtual display inside a QApplication whose command line is `program` followed
// by `app_args`. `*app` points at the application while the tests run.
inline int RunAllTestsOnVirtualDisplay(char* program, const QStringList& app_args, QApplication** app) {
  std::vector<QByteArray> texts;
  for (const QString& arg : app_args) texts.push_back(arg.toLocal8Bit());
  std::vector<char*> args{program};
  for (QByteArray& text : texts) args.push_back(text.data());
  args.push_back(nullptr);
  int app_argc = static_cast<int>(args.size()) - 1;
  int result = 0;
  VirtualDisplay display;
  if (!display.Start()) {
    std::fprintf(stderr, "Xvfb did not start (package xvfb): the screen tests cannot run\n");
    return 1;
  }
  {
    QApplication application(app_argc, args.data());
    *app = &application;
    result = RUN_ALL_TESTS();
    *app = nullptr;
  }
  display.Stop();
  return result;
}

}  // namespace testsupport
