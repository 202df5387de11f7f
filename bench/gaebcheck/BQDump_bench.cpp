// What `gaebcheck dump` costs next to opening the tender: the program's open of a 20,000-position
// DA XML tender (the controller's Load, as the window runs it), and the same open followed by the
// JSON dump of everything it read. The dump should add little to the open.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include "app/Initialize.h"
#include "app/UProject.h"
#include "bench/gaeb/LargeX83.h"
#include "tools/gaebcheck/BQDump.h"
#include "tools/gaebcheck/Commands.h"
#include "tools/gaebcheck/JsonWriter.h"

namespace {

constexpr int kPositions = 20000;

// The libraries started once, the large tender written once into a temporary folder.
struct Setup {
  Setup() {
    app::initialize();
    gaebcheck::UseProgramDefaults();
    QFile file(dir.filePath(QStringLiteral("large.X83")));
    if (file.open(QIODevice::WriteOnly)) file.write(gaeb_bench::MakeLargeX83(kPositions));
    path = file.fileName();
  }
  QTemporaryDir dir;
  QString path;
};

const Setup& Shared() {
  static const Setup setup;
  return setup;
}

// A device that takes every byte and keeps none: the dump's own work, not a buffer's growth.
class NullDevice final : public QIODevice {
 public:
  NullDevice() { open(QIODevice::WriteOnly); }
  qint64 written = 0;

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char*, qint64 size) override {
    written += size;
    return size;
  }
};

void BM_OpenTender(benchmark::State& state) {
  const Setup& setup = Shared();
  for (auto _ : state) {
    TDProject ctl;
    ctl.Load(setup.path);
    benchmark::DoNotOptimize(ctl.BQ());
  }
  state.SetItemsProcessed(state.iterations() * kPositions);
}
BENCHMARK(BM_OpenTender)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_OpenTenderAndDump(benchmark::State& state) {
  const Setup& setup = Shared();
  qint64 bytes = 0;
  for (auto _ : state) {
    TDProject ctl;
    ctl.Load(setup.path);
    NullDevice out;
    gaebcheck::JsonWriter json(out);
    gaebcheck::ErrorLog errors;
    gaebcheck::WriteDump(json, ctl, {gkD83, &errors});
    json.Finish();
    bytes = out.written;
  }
  state.SetItemsProcessed(state.iterations() * kPositions);
  state.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_OpenTenderAndDump)->Unit(benchmark::kMillisecond)->MinTime(3);

// The dump alone, of the tender opened once.
void BM_DumpOpenTender(benchmark::State& state) {
  const Setup& setup = Shared();
  TDProject ctl;
  ctl.Load(setup.path);
  for (auto _ : state) {
    NullDevice out;
    gaebcheck::JsonWriter json(out);
    gaebcheck::ErrorLog errors;
    gaebcheck::WriteDump(json, ctl, {gkD83, &errors});
    json.Finish();
    benchmark::DoNotOptimize(out.written);
  }
  state.SetItemsProcessed(state.iterations() * kPositions);
}
BENCHMARK(BM_DumpOpenTender)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace
