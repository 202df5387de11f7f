/*
 * Registers a gtest environment during static initialisation whose SetUp() builds the one
 * QApplication, so test bodies can create widgets.
 */
#include "text/widgets/tests/TestApplication.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace text::widgets::testenv {

QApplication& Application() {
  // Static because QApplication keeps referring to argc and argv for as long as it lives.
  static int argc = 1;
  static char name[] = "text_widgets_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);  // lives until the process ends
  return *app;
}

namespace {
class ApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { Application(); }
};
const ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);
}  // namespace

}  // namespace text::widgets::testenv
