// What a bidder waits for: a quantity line parsed and evaluated, by the parse tree (every whole
// expression) and by the immediate evaluator (every function parameter), plus the bare number
// conversion as a baseline.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

#include "formula/MParse.h"
#include "formula/MParserH.h"

namespace {

const QString kQuantityLine = QStringLiteral("12,5*3,2+2*(4,1-0,3)");

void CheckOnce(TMathParser& parser) {
  parser.SetExpression(kQuantityLine);
  if (std::fabs(double(parser.Value()) - 47.6) > 1e-12) std::abort();  // a fast wrong answer is no progress
}

void BM_EvalQuantityLine(benchmark::State& state) {
  TMathParser parser;
  CheckOnce(parser);
  for (auto _ : state) {
    parser.SetExpression(kQuantityLine);
    benchmark::DoNotOptimize(parser.Value());
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["bytes_per_item"] = double(sizeof(QChar) * kQuantityLine.size());
}
BENCHMARK(BM_EvalQuantityLine);

void BM_EvalQuantityLineImmediate(benchmark::State& state) {
  TMathParser parser;
  CheckOnce(parser);
  for (auto _ : state) {
    auto tree = parser.BuildWParser(kQuantityLine, false);
    benchmark::DoNotOptimize(tree->Value());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvalQuantityLineImmediate);

void BM_EvalFunctionLine(benchmark::State& state) {
  TMathParser parser;
  parser.AddVar(QStringLiteral("Laenge"), 1, 4.25L);
  const QString line = QStringLiteral("Max(Laenge;2)*Sqrt(2,25)+RoundK(1,005;2)");
  for (auto _ : state) {
    parser.SetExpression(line);
    benchmark::DoNotOptimize(parser.Value());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvalFunctionLine);

// A long continuation of quantity lines, to show growth with the length of the text.
void BM_EvalLongLine(benchmark::State& state) {
  TMathParser parser;
  QString line = QStringLiteral("1");
  for (int i = 1; i < state.range(0); ++i) line += QStringLiteral("+2,5*3");
  for (auto _ : state) {
    parser.SetExpression(line);
    benchmark::DoNotOptimize(parser.Value());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EvalLongLine)->RangeMultiplier(8)->Range(8, 4096);

void BM_GetFloatBaseline(benchmark::State& state) {
  const QString number = QStringLiteral("12,5");
  for (auto _ : state) {
    Extended v = 0;
    benchmark::DoNotOptimize(TCustomMathParser::GetFloat(number, v));
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetFloatBaseline);

}  // namespace
