#include <benchmark/benchmark.h>

#include <QByteArray>

#include "bench/text/TypicalItemText.h"
#include "text/RTFContainer.h"
#include "text/Utils.RTF.Tree.h"

namespace {

void BM_RtfTreeRoundTrip(benchmark::State& state) {
  const QByteArray rtf = TypicalItemText();
  {
    TRTFTree check;
    check.SetRTF(rtf);
    if (check.Plain().isEmpty()) state.SkipWithError("typical text gave no plain text");
  }
  for (auto _ : state) {
    TRTFTree tree;
    tree.SetRTF(rtf);
    QByteArray out = tree.RTF();
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["bytes_per_item"] = static_cast<double>(rtf.size());
}
BENCHMARK(BM_RtfTreeRoundTrip);

void BM_RtfTreePlain(benchmark::State& state) {
  const QByteArray rtf = TypicalItemText();
  for (auto _ : state) {
    TRTFTree tree;
    tree.SetRTF(rtf);
    QString plain = tree.Plain();
    benchmark::DoNotOptimize(plain);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["bytes_per_item"] = static_cast<double>(rtf.size());
}
BENCHMARK(BM_RtfTreePlain);

// Walking a flat group item by item with NextSibling, as writers and editors do: linear in the
// number of items (the sweep shows it).
void BM_RtfSiblingWalk(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  QByteArray rtf = "{\\rtf1 ";
  for (int i = 0; i < count / 2; ++i) rtf += "\\b x";
  rtf += "}";
  TRTFTree tree;
  tree.SetRTF(rtf);
  const TRTFItem* first = tree.Item()->Items(0);
  int walked = 0;
  for (const TRTFItem* item = first; item != nullptr; item = item->NextSibling()) ++walked;
  if (walked != tree.Item()->Count()) state.SkipWithError("walk missed items");
  for (auto _ : state) {
    int n = 0;
    for (const TRTFItem* item = first; item != nullptr; item = item->NextSibling()) ++n;
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * tree.Item()->Count());
}
BENCHMARK(BM_RtfSiblingWalk)->RangeMultiplier(8)->Range(1 << 10, 1 << 16);

// Load an item text into the document model and take its plain text (RTFToText).
void BM_RtfLoadPlainText(benchmark::State& state) {
  const QByteArray rtf = TypicalItemText();
  if (!TRTFContainer::RTFToText(rtf, false).contains(u"Oberfl\u00e4che")) state.SkipWithError("wrong plain text");
  for (auto _ : state) {
    QString plain = TRTFContainer::RTFToText(rtf, false);
    benchmark::DoNotOptimize(plain);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["bytes_per_item"] = static_cast<double>(rtf.size());
}
BENCHMARK(BM_RtfLoadPlainText);

}  // namespace
