// main() of every test executable: pins the time zone, the locale and the Qt platform before any test
// runs, so results never depend on the machine or on how the runner passes the environment, and runs
// the start-up of the library under test (RUZU_TEST_LIBRARY, set by add_folder_tests) around the
// tests, as the program does around its run.
#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include RUZU_TEST_LIBRARY_START

int main(int argc, char** argv) {
  setenv("TZ", "Europe/Berlin", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  tzset();
  testing::InitGoogleTest(&argc, argv);
  RUZU_TEST_LIBRARY::initialize();
  const int result = RUN_ALL_TESTS();
  RUZU_TEST_LIBRARY::finalize();
  return result;
}
