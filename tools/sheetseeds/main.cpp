// sheetseeds: writes the seeds of the spreadsheet readers' fuzz target (testdata/sheets/): the
// workbook of everything the drivers write, once as .xlsx and once as .ods, as alles.xlsx and
// alles.ods into the folder given. Built with the tests, never run by them:
//   build/tools/sheetseeds/sheetseeds testdata/sheets
#include <cstdio>

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include "foundation/Exceptions.h"
#include "foundation/Stream.h"
#include "foundation/Utils.FileTools.h"
#include "output/Initialize.h"
#include "output/RUZU.Doc.SpreadSheet.h"
#include "output/internal/MemorySheet.h"
#include "output/tests/SheetEverything.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sheetseeds <folder>\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "sheetseeds: cannot make %s\n", argv[1]);
    return 1;
  }
  QTemporaryDir work;
  if (!work.isValid()) return 1;
  output::initialize();
  SetSpreadSheetExportFolder(work.path());
  SetShellOpener(QStringLiteral("/bin/true"));  // written, not shown
  int result = 0;
  try {
    for (const char* driver : {"Excel", "OpenCalc"}) {
      TSpreadSheet ss(QString::fromLatin1(driver));
      if (!ss.Open()) throw Exception(QStringLiteral("no driver ") + QString::fromLatin1(driver));
      sheet_everything::WriteEverything(ss);
      try {
        ss.Show();  // writes the file, then asks the desktop to open it
      } catch (const Exception&) {
        // No program for the type on this machine: the file is written all the same.
      }
      const QString written = dynamic_cast<output::internal::MemorySheetDriver&>(ss.Driver()).WrittenFile();
      if (written.isEmpty() || !QFileInfo::exists(written)) throw Exception(QStringLiteral("nothing written"));
      const QString target = folder + QStringLiteral("/alles.") + QFileInfo(written).suffix();
      MemoryStream bytes;
      bytes.LoadFromFile(written);
      bytes.SaveToFile(target);
      std::printf("%s\n", qPrintable(target));
    }
  } catch (const Exception& e) {
    std::fprintf(stderr, "sheetseeds: %s\n", qPrintable(e.Message()));
    result = 1;
  }
  output::finalize();
  return result;
}
