// Program entry: creates the application, the main window titled "Ruzodadarizadid", and runs the
// event loop. With RUZU_QUIT_AFTER_MS set, the program quits by itself after that many milliseconds
// (used by the start test on the offscreen platform).
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Ruzodadarizadid"));

  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Ruzodadarizadid"));
  window.resize(1024, 700);
  window.show();

  bool ok = false;
  const int quit_after = qEnvironmentVariableIntValue("RUZU_QUIT_AFTER_MS", &ok);
  if (ok && quit_after >= 0) QTimer::singleShot(quit_after, &app, &QApplication::quit);
  return app.exec();
}
