// Program entry: the application object, then the start-up sequence, the main window and the event
// loop (app/widgets/StartUp.h). With RUZU_QUIT_AFTER_MS set, the program quits by itself after that
// many milliseconds (used by the start test on the offscreen platform).
#include <QApplication>
#include <QTimer>

#include "app/widgets/StartUp.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  bool ok = false;
  const int quit_after = qEnvironmentVariableIntValue("RUZU_QUIT_AFTER_MS", &ok);
  if (ok && quit_after >= 0) QTimer::singleShot(quit_after, &app, &QApplication::quit);
  return RunProgram(app);
}
