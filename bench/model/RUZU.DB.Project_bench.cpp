// The decimal places every rounded read of an item asks the project for: cached price decimals and a
// quantity rule found by bisection among a growing number of rules; the baseline is the fixed default.
#include <benchmark/benchmark.h>

#include "model/Initialize.h"
#include "model/RUZU.DB.Project.h"
#include "persistence/Initialize.h"

namespace {

struct Fixture {
  Fixture() {
    persistence::initialize();
    model::initialize();
    context = TOPContextNull::Create();
    project = TOPPtr<TProject>(TProject::Create(nullptr, context.get()));
    project->FCurrency().SetAsString(QStringLiteral("EUR"));
  }
  TOPPtr<TOPContextNull> context;
  TOPPtr<TProject> project;
};

void BM_GetDecsDefault(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(TProject::GetDecsDef_(TProject::dkVAT));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetDecsDefault);

void BM_GetDecsCachedPrice(benchmark::State& state) {
  Fixture f;
  const QString unit;
  if (!(f.project->GetDecs_(TProject::dkUP, unit, -1) == TDecs(2, 2))) state.SkipWithError("wrong decimals");
  for (auto _ : state) benchmark::DoNotOptimize(f.project->GetDecs_(TProject::dkUP, unit, -1));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetDecsCachedPrice);

// `range(0)` rules of units "u0".."uN" for estimates; the lookup asks for the last unit, in other case.
void BM_GetDecsQuantityRule(benchmark::State& state) {
  Fixture f;
  const int rules = static_cast<int>(state.range(0));
  std::vector<TProject::TQuantityDecs> list;
  for (int i = 0; i < rules; ++i) list.push_back({TProject::dkQuantity, 0, QStringLiteral("u%1").arg(i), TDecs(1, 4)});
  f.project->SetQuantityDecsDirect(list);
  const QString unit = QStringLiteral("U%1").arg(rules - 1);
  if (!(f.project->GetDecs_(TProject::dkQuantity, unit, 0) == TDecs(1, 4))) state.SkipWithError("rule not found");
  for (auto _ : state) benchmark::DoNotOptimize(f.project->GetDecs_(TProject::dkQuantity, unit, 0));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetDecsQuantityRule)->RangeMultiplier(8)->Range(1, 512);

}  // namespace
