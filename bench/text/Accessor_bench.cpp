#include <benchmark/benchmark.h>

#include <QByteArray>

#include "text/Initialize.h"
#include "text/Utils.Text.Access.FmtEditor.h"

namespace {

// A typical item text of about 2 KB: font and colour table, formatted paragraphs with umlauts,
// tabs, indents and soft line breaks.
QByteArray TypicalItemText() {
  QByteArray rtf =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\froman Times New Roman;}}\r\n"
      "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue128;}\r\n\\viewkind4\\uc1\\pard\\f0\\fs20 ";
  const QByteArray paragraph =
      "Liefern und Einbauen von Stahlbeton C25/30 f\\'fcr Fundamente, \\b einschlie\\'dflich\\b0  Schalung "
      "und Bewehrung nach Statik.\\line\\tab Abrechnung nach m\\'b3.\\par\r\n"
      "\\pard\\li567\\fi-283 {\\cf1 Hinweis:} Die Oberfl\\'e4che ist {\\i schalungsglatt} herzustellen.\\par\r\n";
  while (rtf.size() < 1900) rtf += paragraph;
  rtf += "}\r\n";
  return rtf;
}

// What a GAEB reader does per item text: load it into the device's hidden editor, walk its lines,
// look for one word.
void BM_AccessorItemText(benchmark::State& state) {
  text::initialize();
  const QByteArray rtf = TypicalItemText();
  TFmtEdit fmt;
  TTextAccessor& ed = fmt.ED();
  int lines = 0;
  for (auto _ : state) {
    ed.SetNativeText(rtf);
    int64_t sum = 0;
    lines = 0;
    for (int line = 0;; ++line) {
      const int start = ed.LineIndex(line);
      if (start < 0) break;
      sum += ed.LineLength(start);
      ++lines;
    }
    sum += ed.Find(QStringLiteral("schalungsglatt"), 0);
    benchmark::DoNotOptimize(sum);
  }
  if (lines < 20) state.SkipWithError("the typical text has too few lines");
  state.SetItemsProcessed(state.iterations());
  state.counters["bytes_per_item"] = static_cast<double>(rtf.size());
  state.counters["lines"] = lines;
  text::finalize();
}
BENCHMARK(BM_AccessorItemText);

// Baseline: the load alone, so the share of the line walk shows.
void BM_AccessorItemTextLoadOnly(benchmark::State& state) {
  text::initialize();
  const QByteArray rtf = TypicalItemText();
  TFmtEdit fmt;
  for (auto _ : state) fmt.ED().SetNativeText(rtf);
  state.SetItemsProcessed(state.iterations());
  state.counters["bytes_per_item"] = static_cast<double>(rtf.size());
  text::finalize();
}
BENCHMARK(BM_AccessorItemTextLoadOnly);

}  // namespace
