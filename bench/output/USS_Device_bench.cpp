// Exporting the large priced BQ of the printout benchmark to a spreadsheet file: the walk of the export
// device over every item with all 20 default fields (long texts with the bidder's text additions put
// in) and the .xlsx (or .ods) written into a temporary export folder. One row per item plus the sum rows;
// SetItemsProcessed counts rows.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "bench/output/LargeBQ.h"
#include "foundation/Utils.FileTools.h"
#include "output/Initialize.h"
#include "output/ULvToSpreadSheet.Fields.h"
#include "output/USS_Device.h"
#include "output/internal/DesktopMime.h"
#include "text/RUZU.Lib.TextParams.Std.h"

namespace {

struct Started {
  Started() {
    output::initialize();
    TStdTextParams::SetSavePosOpts(true);  // as the application's start-up
  }
  ~Started() { output::finalize(); }
};

// One export as the dialog runs it; the rows written. Without long texts the long-text column is left
// out (a baseline: the walk and the file without the text conversion).
int Export(output_bench::LargeBQ& large, const QString& driver, bool long_texts = true) {
  TSS_Device dev(large.project.get());
  dev.SetBidderID(large.bidder);
  dev.SetDevCalcKind(TProjectDevice::dckBidder);
  dev.SetDriverName(driver);
  for (const TFieldItem& f : DefaultFieldItems(FirstBQUPNames(large.project.get())))
    if (f.Checked && f.Enabled && (long_texts || f.Kind != efkText)) dev.AddField(f.Kind, f.Caption);
  dev.WriteBQ(*large.bq);
  return dev.Row() - 1;
}

void ExportBench(benchmark::State& state, const QString& driver) {
  static Started started;
  static output_bench::LargeBQ large(static_cast<int>(state.range(0)));
  QTemporaryDir folder;
  SetSpreadSheetExportFolder(folder.path());
  // A desktop that has a program for the file and opens it at once: the export ends as on a desktop
  // with a spreadsheet program, not with the message that none is there.
  QTemporaryDir desktop;
  const QString query = desktop.filePath(QStringLiteral("query"));
  {
    QFile script(query);
    if (!script.open(QIODevice::WriteOnly) || script.write("#!/bin/sh\necho bench.desktop\n") < 0) {
      state.SkipWithError("the desktop query cannot be written");
      return;
    }
  }
  QFile::setPermissions(query, QFile::ReadOwner | QFile::ExeOwner);
  output::internal::SetMimeQueryProgram(query);
  const QString opener = ShellOpener();
  SetShellOpener(QStringLiteral("/bin/true"));
  int rows = 0;
  for (auto _ : state) {
    rows = Export(large, driver, state.range(1) != 0);
    state.PauseTiming();
    for (const QString& name : QDir(folder.path()).entryList(QDir::Files)) QFile::remove(folder.filePath(name));
    state.ResumeTiming();
  }
  if (rows < large.positions) state.SkipWithError("the export wrote too few rows");
  state.SetItemsProcessed(state.iterations() * rows);
  SetShellOpener(opener);
  output::internal::SetMimeQueryProgram(QString());
  SetSpreadSheetExportFolder(QString());
}
void BM_ExportXlsx(benchmark::State& state) { ExportBench(state, QStringLiteral("Excel")); }
void BM_ExportOds(benchmark::State& state) { ExportBench(state, QStringLiteral("OpenCalc")); }

// Rows per wall second: long texts convert on worker threads, whose time the main thread's CPU time
// leaves out.
BENCHMARK(BM_ExportXlsx)
    ->Args({20000, 1})
    ->Args({20000, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

BENCHMARK(BM_ExportOds)
    ->Args({20000, 1})
    ->Args({20000, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace
