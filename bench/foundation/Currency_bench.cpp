#include <benchmark/benchmark.h>

#include <vector>

#include "foundation/Currency.h"

namespace {

// Totalling a column of prices times quantities, the inner loop behind a re-total.
void BM_CurrencyTotal(benchmark::State& state) {
  const int64_t n = state.range(0);
  std::vector<Currency> prices;
  std::vector<Currency> quantities;
  for (int64_t i = 0; i < n; ++i) {
    prices.push_back(Currency::FromRaw(123456 + i));
    quantities.push_back(Currency::FromRaw(25000 + (i % 7) * 1000));
  }
  for (auto _ : state) {
    Currency total;
    for (int64_t i = 0; i < n; ++i) total += prices[i] * quantities[i];
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CurrencyTotal)->Range(1 << 10, 1 << 16);

}  // namespace
