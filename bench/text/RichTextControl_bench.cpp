#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QTextDocument>
#include <QTextEdit>

#include "text/widgets/QtRichEditor.h"
#include "text/widgets/RichTextControl.h"

namespace {

QApplication& Application() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "bench_text";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);  // lives until the process ends
  return *app;
}

// A 1x1 PNG, as pictures of item texts are kept: bytes as they came.
QByteArray PngHex() {
  static const QByteArray png = QByteArray::fromHex(
      "89504e470d0a1a0a0000000d4948445200000001000000010802000000907753de0000000c4944415408d763f8cfc0"
      "00000301010018dd8db00000000049454e44ae426082");
  return png.toHex();
}

// A long text of `pages` pages: formatted paragraphs, a table per page and a picture every ten pages.
QByteArray LongText(int pages) {
  QByteArray rtf =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New Roman;}}"
      "{\\colortbl ;\\red255\\green0\\blue0;}\\pard\\f0\\fs20 ";
  const QByteArray paragraph =
      "\\pard\\li567\\fi-283\\sa60 Liefern und Einbauen von Stahlbeton C25/30 f\\'fcr Fundamente, "
      "\\b einschlie\\'dflich\\b0  Schalung und Bewehrung nach Statik, {\\cf1 Hinweis:} die Oberfl\\'e4che ist "
      "{\\i schalungsglatt} herzustellen.\\tab Abrechnung nach m\\'b3.\\par\r\n";
  const QByteArray row =
      "\\trowd\\trgaph70\\cellx2000\\cellx6000\\cellx8000 \\pard\\intbl 01.02\\cell Beton liefern\\cell "
      "12,50\\cell\\row\r\n";
  for (int page = 0; page < pages; ++page) {
    if (page > 0) rtf += "\\page\r\n";
    for (int i = 0; i < 10; ++i) rtf += paragraph;
    for (int i = 0; i < 4; ++i) rtf += row;
    rtf += "\\pard\\par\r\n";
    if (page % 10 == 0) rtf += "{\\pict\\pngblip\\picwgoal1440\\pichgoal1440 " + PngHex() + "}\\par\r\n";
  }
  rtf += "}";
  return rtf;
}

void BM_LoadRtfIntoControl(benchmark::State& state) {
  Application();
  const int pages = static_cast<int>(state.range(0));
  const QByteArray rtf = LongText(pages);
  text::widgets::RichTextControl control;
  control.resize(800, 600);
  control.show();
  QApplication::processEvents();
  QTextDocument* doc = control.Engine()->Edit()->document();
  control.Editor().SetRTF(rtf);
  if (doc->documentLayout()->pageCount() < 1 || control.Editor().GraphicCount() != (pages + 9) / 10)
    state.SkipWithError("the long text did not load");
  for (auto _ : state) {
    control.Editor().SetRTF(rtf);
    benchmark::DoNotOptimize(doc->documentLayout()->documentSize());  // the whole text laid out
  }
  state.SetItemsProcessed(state.iterations() * pages);
  state.counters["bytes_per_item"] = static_cast<double>(rtf.size()) / pages;
}
BENCHMARK(BM_LoadRtfIntoControl)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
