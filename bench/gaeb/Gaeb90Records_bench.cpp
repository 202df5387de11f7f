/*
 * Measures writing and reading GAEB 90 records in memory. MakeBid sends one price record and two
 * text records per position through a line writer into a memory stream. The write benchmark times
 * that whole path, while the read benchmark runs it once untimed to get its input, then takes the
 * lines back through a text filer and line reader and sums the price fields.
 */
#include <benchmark/benchmark.h>

#include <QString>

#include "foundation/Stream.h"
#include "foundation/Utils.TextDev.h"
#include "gaeb/internal/Gaeb90Fields.h"
#include "gaeb/internal/Gaeb90Lines.h"

namespace {

using gaeb::internal::Gaeb90Field;
using gaeb::internal::Gaeb90LineReader;
using gaeb::internal::Gaeb90LineWriter;
using gaeb::internal::Gaeb90RecordBuilder;
using gaeb::internal::Gaeb90RecordView;

// The records of one priced position of a bid: 23 with its prices and two long-text lines.
void WritePosition(Gaeb90LineWriter& writer, int64_t index) {
  // Prices repeat every 1000 positions and stay above zero: index 1234 gives 12.345 + 234 =
  // 246.345.
  const Extended price = 12.345L + static_cast<Extended>(index % 1000);
  Gaeb90RecordBuilder prices(23);
  (void)prices.SetCode(Gaeb90Field::kR23OZ, QString::number(index).rightJustified(9, u'0'));
  (void)prices.SetNumber(Gaeb90Field::kR23UnitPrice, price);
  (void)prices.SetNumber(Gaeb90Field::kR23TotalPrice, price * 42);
  (void)prices.SetNumber(Gaeb90Field::kR23DiscountFactor, 0.95L);
  writer.Write(prices);
  for (int line = 0; line < 2; ++line) {
    Gaeb90RecordBuilder text(26);
    text.SetText(Gaeb90Field::kR26Text, u"Mauerwerk aus Kalksandstein, Mörtelgruppe IIa"_qs);
    writer.Write(text);
  }
}

QByteArray MakeBid(int64_t positions) {
  MemoryStream stream;
  TTextFiler filer(&stream, false);
  filer.Open();
  Gaeb90LineWriter writer(&filer);
  for (int64_t i = 0; i < positions; ++i) WritePosition(writer, i);
  // Closed before the bytes are taken, so that output the filer may still hold is not left out.
  filer.Close();
  return stream.Bytes();
}

void BM_Gaeb90WritePositions(benchmark::State& state) {
  const int64_t positions = state.range(0);
  for (auto _ : state) {
    QByteArray bytes = MakeBid(positions);
    benchmark::DoNotOptimize(bytes);
  }
  // An item is a position, which stands for three written records.
  state.SetItemsProcessed(state.iterations() * positions);
}
BENCHMARK(BM_Gaeb90WritePositions)->RangeMultiplier(8)->Range(1 << 9, 1 << 15)->Unit(benchmark::kMillisecond);

// Lines read, decoded and every price field of the positions taken.
void BM_Gaeb90ReadPositions(benchmark::State& state) {
  const int64_t positions = state.range(0);
  const QByteArray bytes = MakeBid(positions);
  for (auto _ : state) {
    MemoryStream stream(bytes);
    TTextFiler filer(&stream, true);
    filer.SetReadBuf(82);
    filer.Open();
    Gaeb90LineReader reader(filer, false);
    Extended total = 0;
    // An empty optional ends the loop; the line outlives the view built on it in each pass.
    while (std::optional<QString> line = reader.Next()) {
      const Gaeb90RecordView view(*line);
      // Two of the three records per position are text and drop out here, after their view has
      // been built.
      if (view.Type() != 23) continue;
      total += view.Number(Gaeb90Field::kR23UnitPrice).value_or(0);
      total += view.Number(Gaeb90Field::kR23TotalPrice).value_or(0);
      total += view.Number(Gaeb90Field::kR23DiscountFactor).value_or(0);
    }
    // The written prices and factors are all positive, so a total of zero means that no price
    // field was decoded.
    if (total <= 0) state.SkipWithError("no prices read");
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * positions);
  state.counters["bytes_per_item"] = double(bytes.size()) / double(positions);
}
BENCHMARK(BM_Gaeb90ReadPositions)->RangeMultiplier(8)->Range(1 << 9, 1 << 15)->Unit(benchmark::kMillisecond);

}  // namespace
