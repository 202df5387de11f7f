/*
 * Times sorting and word-wrapping of ANSI string lists. Both sort benchmarks build the same
 * fixed-seed keys and sort a new copy in each iteration with the copying untimed, so the list's
 * own Sort can be set against a plain byte comparison. The wrap benchmark counts its output lines
 * beforehand and reports throughput per line.
 */
#include <benchmark/benchmark.h>

#include <QByteArray>

#include "foundation/Utils.AnsiStrings_.h"
#include "foundation/Utils.StrFct.h"

namespace {

// Keys as the GAEB tables hold them: item numbers and short words with umlauts, shuffled.
void MakeKeys(int64_t n, TAnsiStringList& list) {
  // Unsigned arithmetic wraps modulo 2^32, so the fixed start value yields the same keys on every
  // run.
  uint32_t seed = 7;
  for (int64_t i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // For i = 0 the seed becomes 1025555898 and the key "98.2389 W\xE4nde0"; the trailing index
    // keeps keys distinct.
    QByteArray key =
        QByteArray::number(seed % 100) + '.' + QByteArray::number(seed % 9973) + " W\xE4nde" + QByteArray::number(i);
    list.Add(key);
  }
}

void BM_SortAnsiStringList(benchmark::State& state) {
  const int64_t n = state.range(0);
  TAnsiStringList source;
  MakeKeys(n, source);
  for (auto _ : state) {
    state.PauseTiming();
    TAnsiStringList list;
    // Sorting the source itself would hand later iterations input already in order.
    list.Assign(source);
    state.ResumeTiming();
    list.Sort();
    benchmark::DoNotOptimize(list.Count());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SortAnsiStringList)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond);

// Baseline: the same keys compared byte for byte.
void BM_SortAnsiStringListBytewise(benchmark::State& state) {
  const int64_t n = state.range(0);
  TAnsiStringList source;
  MakeKeys(n, source);
  for (auto _ : state) {
    state.PauseTiming();
    TAnsiStringList list;
    list.Assign(source);
    state.ResumeTiming();
    // QByteArray compares bytes as unsigned, so "10." sorts before "9." and \xE4 after the ASCII
    // letters.
    list.CustomSort([](TAnsiStringList& l, int a, int b) {
      const QByteArray x = l.Strings(a);
      const QByteArray y = l.Strings(b);
      return x < y ? -1 : (y < x ? 1 : 0);
    });
    benchmark::DoNotOptimize(list.Count());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SortAnsiStringListBytewise)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond);

// Word-wrapping item texts into GAEB 90 lines of 70 characters.
void BM_WrapToAnsiLines(benchmark::State& state) {
  const int64_t n = state.range(0);
  QString text;
  for (int64_t i = 0; i < n; ++i)
    text += QStringLiteral("Stahlbeton C25/30 für Wände, d = 24 cm, liefern und einbauen. ");
  const int64_t lines = WrapToAnsiLines(text, 70)->Count();
  for (auto _ : state) {
    auto wrapped = WrapToAnsiLines(text, 70);
    benchmark::DoNotOptimize(wrapped);
  }
  state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_WrapToAnsiLines)->Range(1 << 4, 1 << 10);

}  // namespace
