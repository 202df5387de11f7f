// gaebcheck: reads a GAEB file through the program's devices and shows what the program understood,
// and drives the bid round trip without the window. Built with the tests, never installed.
#include <cstring>
#include <memory>

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>

#include "app/Initialize.h"
#include "tools/gaebcheck/Commands.h"

int main(int argc, char* argv[]) {
  // `print` measures texts on Qt's font metrics, which need the GUI application: it runs on the
  // offscreen platform unless another is asked for, so the tool needs no display. The other commands
  // stay core only.
  std::unique_ptr<QCoreApplication> application;
  if (argc > 1 && std::strcmp(argv[1], "print") == 0) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    application = std::make_unique<QGuiApplication>(argc, argv);
  } else {
    application = std::make_unique<QCoreApplication>(argc, argv);
  }
  app::initialize();
  gaebcheck::UseProgramDefaults();
  QFile out;
  QFile err;
  if (!out.open(stdout, QIODevice::WriteOnly) || !err.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered))
    return gaebcheck::kExitFailed;
  const int result = gaebcheck::Run(QCoreApplication::arguments().mid(1), out, err);
  const bool flushed = out.flush();
  app::finalize();
  return flushed || result != gaebcheck::kExitOk ? result : gaebcheck::kExitFailed;
}
