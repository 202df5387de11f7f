// Opening hostile workbooks at full size: deep nesting, counts that overflow, texts and strings that
// expand, one part of 250 MB named by many sheets. Each file is small on disk and is refused by the
// reader behind OpenFile; the figure is how long the refusal takes and how far it raises the peak
// of resident memory. The files are made once per case in a temporary folder, outside the timing.
// One item is one open; bytes_per_item is the rise of the process's peak resident set during the
// first open (0 when an earlier case already went higher: run one case per process for exact
// figures, --benchmark_filter=BM_OpenHostileSheet/XlsxSheetsShareAPart).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <QString>
#include <QTemporaryDir>

#include "foundation/Exceptions.h"
#include "output/Initialize.h"
#include "output/RUZU.Doc.SpreadSheet.h"
#include "output/tests/HostileSheets.h"

namespace {

using hostile_sheets::Kind;

struct Started {
  Started() { output::initialize(); }
  ~Started() { output::finalize(); }
};

// The cases at the size of the figures the readers were measured at.
const hostile_sheets::Case kFigures[] = {
    {"OdsNestedSpans", Kind::kOdsNestedSpans, 100000},
    {"OdsNestedRowGroups", Kind::kOdsNestedRowGroups, 100000},
    {"OdsRowRepeatOverflow", Kind::kOdsRowRepeatOverflow, 0},
    {"OdsColumnRepeatOverflow", Kind::kOdsColumnRepeatOverflow, 0},
    {"OdsBlankRuns", Kind::kOdsBlankRuns, 2000000},
    {"XlsxEmptySharedStrings", Kind::kXlsxEmptySharedStrings, 50000000},
    {"XlsxSheetsShareAPart", Kind::kXlsxSheetsShareAPart, int64_t{250} << 20},
};

bool IsXlsx(Kind kind) { return kind == Kind::kXlsxEmptySharedStrings || kind == Kind::kXlsxSheetsShareAPart; }

int64_t PeakResidentBytes() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<int64_t>(usage.ru_maxrss) * 1024;  // kilobytes on Linux
}

void BM_OpenHostileSheet(benchmark::State& state, const hostile_sheets::Case& c) {
  static Started started;
  static QTemporaryDir folder;
  const QString file = folder.filePath(QString::fromLatin1(c.name) +
                                       (IsXlsx(c.kind) ? QStringLiteral(".xlsx") : QStringLiteral(".ods")));
  if (!hostile_sheets::Write(file, c.kind, c.scale)) {
    state.SkipWithError("the file could not be made");
    return;
  }
  double bytes_per_item = -1;
  bool refused = true;
  for (auto _ : state) {
    const int64_t before = PeakResidentBytes();
    TSpreadSheet ss(IsXlsx(c.kind) ? QStringLiteral("Excel") : QStringLiteral("OpenCalc"));
    if (!ss.Open()) {
      state.SkipWithError("no driver");
      return;
    }
    try {
      ss.OpenFile(file, true);
      refused = false;
    } catch (const Exception&) {
    }
    if (bytes_per_item < 0) bytes_per_item = static_cast<double>(PeakResidentBytes() - before);
  }
  if (!refused) state.SkipWithError("the hostile file was opened");
  state.SetItemsProcessed(state.iterations());
  state.counters["bytes_per_item"] = bytes_per_item;
}

const int kRegistered = [] {
  for (const hostile_sheets::Case& c : kFigures) {
    benchmark::RegisterBenchmark((std::string("BM_OpenHostileSheet/") + c.name).c_str(), BM_OpenHostileSheet, c)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
  }
  return 0;
}();

}  // namespace
