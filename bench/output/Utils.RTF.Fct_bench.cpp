#include <benchmark/benchmark.h>

#include <QByteArray>

#include "bench/text/TypicalItemText.h"
#include "output/Utils.RTF.Fct.h"

namespace {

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
