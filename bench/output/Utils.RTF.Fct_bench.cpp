#include <benchmark/benchmark.h>

#include <QByteArray>

#include "output/Utils.RTF.Fct.h"

namespace {

// The typical item text of the text benchmarks: head with font and colour table, some formatted
// paragraphs with umlauts and tabs, about 2 KB.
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

// One item text of a printout: merged into a composer that already knows its fonts and colours,
// with the paragraph prefix of the item-text style.
void BM_MergeRtfText(benchmark::State& state) {
  const QByteArray rtf = TypicalItemText();
  TRTFFiler filer;
  const QByteArray prefix = "\\s3 \\widctlpar\\li1417\\adjustright \\f0\\fs20\\lang1031 ";
  QByteArray result;
  filer.MergeRTFText(rtf, prefix, result);
  if (!result.contains("\\pard\\s3 \\widctlpar\\li1417\\adjustright \\f0\\fs20\\lang1031 \\li1984"))
    state.SkipWithError("merged text lacks the paragraph prefix");
  for (auto _ : state) {
    filer.MergeRTFText(rtf, prefix, result);
    benchmark::DoNotOptimize(result.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["bytes_per_item"] = static_cast<double>(result.size());  // what one item adds to a section
}
BENCHMARK(BM_MergeRtfText);

}  // namespace
