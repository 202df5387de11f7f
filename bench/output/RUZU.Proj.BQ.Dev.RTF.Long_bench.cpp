// The long printout of a large priced tender as the controller prints it: 20,000 positions in 200
// sections, each with the typical item text of the text benchmarks, a bidder's text addition and a
// note, built once outside the timed part. Timed: the whole printout into a memory stream (no text
// measurer installed, as in the core tests).
#include <benchmark/benchmark.h>

#include <QByteArray>

#include "bench/output/LargeBQ.h"
#include "foundation/Stream.h"
#include "gaeb/Initialize.h"
#include "output/RUZU.Proj.BQ.Dev.RTF.Long.h"
#include "text/RUZU.Lib.TextParams.Std.h"

namespace {

struct Started {
  Started() {
    gaeb::initialize();
    TStdTextParams::SetSavePosOpts(true);  // as the application's start-up
  }
  ~Started() { gaeb::finalize(); }
};

// The long printout with the controller's settings; the bytes written.
QByteArray Print(output_bench::LargeBQ& tender) {
  TBQRTFDevice device(tender.project.get());
  device.Summary = true;
  device.SignLine = true;
  device.WriteText2 = true;
  device.SetDevCalcKind(TProjectDevice::dckBidder);
  device.SetBidderID(TInt64(false, tender.bidder));
  MemoryStream out;
  device.SetStream(&out);
  device.WriteBQ(*tender.bq);
  return out.Bytes();
}

void BM_LongPrintout(benchmark::State& state) {
  static Started started;
  output_bench::LargeBQ tender(static_cast<int>(state.range(0)));
  // Checked once before timing: every position printed with its filled gap, its note and the summary.
  const QByteArray first = Print(tender);
  if (first.count("Muster ") != tender.positions || first.count("Lieferzeit ") != tender.positions ||
      !first.contains("Gesamt brutto")) {
    const std::string counts = std::to_string(first.count("Muster ")) + " " +
                               std::to_string(first.count("Lieferzeit ")) + " " + std::to_string(first.size());
    state.SkipWithError(("the printout lacks positions, text additions or notes: " + counts).c_str());
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(Print(tender));
  state.SetItemsProcessed(state.iterations() * tender.positions);
  state.counters["bytes_per_item"] = double(first.size()) / tender.positions;
}
// Wall time: item texts are prepared on worker threads while the calling thread writes.
BENCHMARK(BM_LongPrintout)->Arg(2000)->Arg(20000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
