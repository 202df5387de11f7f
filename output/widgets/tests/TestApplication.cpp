/*
 * Creates the one QApplication on first use and hooks in a gtest environment that starts the text
 * widgets before the printout forms and ends them in reverse.
 */
#include "output/widgets/tests/TestApplication.h"

#include <QApplication>

#include <gtest/gtest.h>

#include "output/widgets/Initialize.h"
#include "text/widgets/Initialize.h"

namespace output::widgets::testenv {

QApplication& Application() {
  // QApplication keeps references to argc and argv, so both must outlive it.
  static int argc = 1;
  static char name[] = "output_widgets_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);  // lives until the process ends
  return *app;
}

namespace {
class ApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    Application();
    text::widgets::initialize();
    output::widgets::initialize();
  }
  void TearDown() override {
    output::widgets::finalize();
    text::widgets::finalize();
  }
};
// gtest owns and deletes the environment.
const ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);
}  // namespace

}  // namespace output::widgets::testenv
