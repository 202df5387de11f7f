#include <benchmark/benchmark.h>

#include <QByteArray>

#include "text/RTFContainer.h"
#include "text/Utils.RTF.Tree.h"

namespace {

// A typical item text of a tender: head with font and colour table, some formatted paragraphs
// with umlauts and tabs, about 2 KB.
QByteArray TypicalItemText() {
  QByteArray rtf =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\froman Times New Roman;}}\r\n"
      "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue128;}\r\n\\viewkind4\\uc1\\pard\\f0\\fs20 ";
  const QByteArray paragraph =
      "Liefern und Einbauen von Stahlbeton C25/30 f\\'fcr Fundamente, \\b einschlie\\'dflich\\b0  Schalung "
      "und Bewehrung nach Statik.\\tab Abrechnung nach m\\'b3.\\par\r\n"
      "\\pard\\li567\\fi-283 {\\cf1 Hinweis:} Die Oberfl\\'e4che ist {\\i schalungsglatt} herzustellen.\\par\r\n";
  while (rtf.size() < 1900) rtf += paragraph;
  rtf += "}\r\n";
  return rtf;
}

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
