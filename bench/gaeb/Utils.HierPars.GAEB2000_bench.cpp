#include <benchmark/benchmark.h>

#include <QString>

#include "gaeb/Utils.HierPars.GAEB2000.h"

namespace {

// A long text with the occasional syntax character, as item texts carry them.
QString MakeText(int64_t length) {
  QString text;
  text.reserve(length);
  const QString piece = QStringLiteral("Mauerwerk aus Kalksandstein [KS 20] & Mörtel | ");
  while (text.size() < length) text += piece;
  text.truncate(length);
  return text;
}

void BM_EncodeDecodeValue(benchmark::State& state) {
  const QString text = MakeText(state.range(0));
  if (DecodeDA2Value(EncodeDA2Value(text), false) != text) state.SkipWithError("round trip differs");
  for (auto _ : state) {
    QString value = DecodeDA2Value(EncodeDA2Value(text), false);
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["bytes_per_item"] = double(text.size() * 2);
}
BENCHMARK(BM_EncodeDecodeValue)->RangeMultiplier(8)->Range(64, 1 << 15);

}  // namespace
