// libFuzzer target over the readers behind the spreadsheet drivers' OpenFile, through OpenFile
// itself (output/tests/SheetFuzzInput.h says how an input becomes a file and which driver reads it).
// A workbook must open or be refused with the German message; one that opens is written again.
// Nothing may crash, hang or leak, and the readers' limits keep every input small in memory.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include "foundation/Exceptions.h"
#include "output/RUZU.Doc.SpreadSheet.MSExcel.h"
#include "output/RUZU.Doc.SpreadSheet.OpenCalc.h"
#include "output/internal/DesktopMime.h"
#include "output/tests/SheetFuzzInput.h"

namespace {

struct Folder {
  Folder() {
    // No program for the file types: a written workbook is not handed to the desktop.
    output::internal::SetMimeQueryProgram(QStringLiteral("/bin/true"));
    output::internal::SetMimeQueryWait(std::chrono::minutes(5));  // its answer, however late it comes
    SetSpreadSheetExportFolder(dir.path() + QStringLiteral("/export"));
  }
  QTemporaryDir dir;
};

template <typename Driver>
void OpenAndWrite(const QString& file) {
  Driver driver(nullptr);
  try {
    driver.OpenFile(file, true);
  } catch (const Exception& e) {
    if (!e.Message().startsWith(QStringLiteral("Die Datei \""))) std::abort();
    return;
  }
  (void)driver.GetUsedRows();
  (void)driver.GetCellValue(1, 1);
  try {
    driver.SetVisible(true);
  } catch (const Exception&) {  // NOLINT(bugprone-empty-catch): "no program opens it", or a name the format refuses
  }
  if (!driver.WrittenFile().isEmpty()) QFile::remove(driver.WrittenFile());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Folder folder;
  const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString file = folder.dir.path() + QStringLiteral("/input");
  if (!sheet_fuzz_input::Write(input, file)) return 0;
  if (sheet_fuzz_input::Driver(input) == u"OpenCalc")
    OpenAndWrite<TSS_OpenCalcDriver>(file);
  else
    OpenAndWrite<TSS_MSExcelDriver>(file);
  return 0;
}
