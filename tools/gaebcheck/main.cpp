// gaebcheck: reads a GAEB file through the program's devices and shows what the program understood,
// and drives the bid round trip without the window. Built with the tests, never installed.
#include <QCoreApplication>
#include <QFile>

#include "app/Initialize.h"
#include "tools/gaebcheck/Commands.h"

int main(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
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
