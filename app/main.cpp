// Program entry: creates the application, runs the start-up of the libraries, creates the main window
// titled "Ruzodadarizadid", and runs the event loop. With RUZU_QUIT_AFTER_MS set, the program quits
// by itself after that many milliseconds (used by the start test on the offscreen platform).
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include "app/Initialize.h"

namespace {

// Runs the start-up of the libraries in layer order and their shut-down in reverse order.
class LibraryStartUp {
 public:
  LibraryStartUp() { app::initialize(); }
  LibraryStartUp(const LibraryStartUp&) = delete;
  LibraryStartUp& operator=(const LibraryStartUp&) = delete;
  ~LibraryStartUp() { app::finalize(); }
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Ruzodadarizadid"));
  const LibraryStartUp libraries;

  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Ruzodadarizadid"));
  window.resize(1024, 700);
  window.show();

  bool ok = false;
  const int quit_after = qEnvironmentVariableIntValue("RUZU_QUIT_AFTER_MS", &ok);
  if (ok && quit_after >= 0) QTimer::singleShot(quit_after, &app, &QApplication::quit);
  return app.exec();
}
