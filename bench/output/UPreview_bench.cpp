// The preview's layout of a long printout: read, laid out and cut into pages, and one page painted at
// 100 %. The RTF is shaped like the long printout's: page header table with the page field, a heading
// per structure, per position a description line, the kept heading, the long text and the quantity
// line, sum lines and a summary section.
#include <cstdlib>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "output/widgets/internal/PagedRtf.h"

namespace {

using output::widgets::internal::PagedRtf;

QGuiApplication& App() {
  static int argc = 1;
  static char name[] = "bench_output";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static auto* app = new QGuiApplication(argc, argv);  // lives until the process ends
  return *app;
}

QByteArray LongPrintout(int positions) {
  const QByteArray header =
      "{\\header\\f0\\fs20 {\\trowd\\trgaph0\\f0\\fs20\\trleft0 \\clbrdrb\\brdrs\\brdrw0\\cellx4799\\clbrdrb\\brdrs"
      "\\brdrw0\\cellx9598\r\n\\intbl{\\ql 15.12.2026\\cell}{\\qr {Seite }{\\field{\\*\\fldinst PAGE}}\\cell}\\row}\r\n"
      "{\\trowd\\trgaph0\\f0\\fs20\\trleft0 \\cellx1700\\cellx9598\r\n\\intbl{\\ql Projekt:\\cell}{\\ql 4711 Halle 3"
      "\\cell}\\row}\r\n{\\trowd\\trgaph0\\f0\\fs20\\trleft0 \\clbrdrt\\brdrs\\brdrw0\\clbrdrb\\brdrs\\brdrw0"
      "\\cellx1133\\clbrdrt\\brdrs\\brdrw0\\clbrdrb\\brdrs\\brdrw0\\cellx7199\\clbrdrt\\brdrs\\brdrw0\\clbrdrb\\brdrs"
      "\\brdrw0\\cellx9598\r\n\\intbl{\\ql Pos.Nr.\\cell}{\\qr Einheitspr. EUR\\cell}{\\qr Gesamtpr. EUR\\cell}\\row}"
      "\r\n\\par}";
  QByteArray body = "{" + header + "{\r\n\\s1 \\tx1133 \\b\\fs24 \\keepn{01\\tab LV: Rohbau\\par\r\n}\\pard\\plain\r\n";
  for (int i = 1; i <= positions; ++i) {
    if (i % 50 == 1 && i > 1)
      body += "\\page\r\n{\\s2 \\tx1133 \\b\\fs24 \\keepn{01." + QByteArray::number(i / 50) +
              "\\tab Titel: Abschnitt\\par\r\n}\\pard\\plain\r\n}\\par\r\n";
    body +=
        "\\keep{\r\n\\s5 \\tx1133 \\fs16 \\keepn{\\tab Alternativposition\\par}\\pard\\plain\r\n"
        "\\s3 \\tx1133 \\b\\fs20 \\keepn{01.01." +
        QByteArray::number(i) +
        "\\tab Mauerwerk der Innenwand, Kalksandstein\\par\r\n}\\pard\\plain\r\n"
        "\\s4 \\li1133\\ri2948 \\fs20 \\keepn{Mauerwerk aus Kalksandsteinen DIN 106, Steinfestigkeitsklasse 12, "
        "Rohdichteklasse 1,8, Mauermoertel MG II a, Wanddicke 17,5 cm, einschliesslich aller Nebenarbeiten, "
        "Aussparungen und Schlitze nach Angabe der Bauleitung herstellen.\\par}\\pard\\plain\r\n"
        "\\s6 \\tqr\\tx4705 \\tx4847 \\tqr\\tx7199 \\tqr\\tx9598 \\fs20 {\\tab 125,000\\tab m2\\tab 48,50\\tab "
        "6.062,50\\par}\\pard\\plain\r\n}\\par\r\n";
  }
  body += "}\r\n";
  const QByteArray head =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deftab720\r\n{\\fonttbl{\\f0\\fnil Arial;}}\r\n"
      "{\\colortbl\\red000\\green000\\blue000;\\red255\\green255\\blue255;}\r\n"
      "\\paperh16837\\paperw11905\\margl1417\\margt566\\margr850\\margb566\\headery566\\footery566\\pgndec\r\n"
      "\\widowctl\\pard\\plain\r\n";
  const QByteArray summary =
      "\\pard\\plain\r\n{\\pgncont\r\n{{" + header + "}{\\b Summe gesamt\\tab 12.125.000,00\\par}\\par}\\sect}\r\n";
  return head + "\\pard\\plain\r\n{\\pgnrestart\\pgnstarts1\r\n" + body + "\\sect}\r\n" + summary + "}";
}

void BM_PreviewLayout(benchmark::State& state) {
  App();
  const QByteArray rtf = LongPrintout(static_cast<int>(state.range(0)));
  int pages = 0;
  {
    PagedRtf check;
    check.Load(rtf);
    pages = check.PageCount();
    if (pages < state.range(0) / 50) state.SkipWithError("too few pages");
  }
  for (auto _ : state) {
    PagedRtf preview;
    preview.Load(rtf);
    benchmark::DoNotOptimize(preview.PageCount());
  }
  state.SetItemsProcessed(state.iterations() * pages);
  state.counters["pages"] = pages;
  state.counters["bytes_per_item"] = static_cast<double>(rtf.size()) / pages;
}
BENCHMARK(BM_PreviewLayout)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_PreviewPaintPage(benchmark::State& state) {
  App();
  PagedRtf preview;
  preview.Load(LongPrintout(200));
  QImage image(794, 1123, QImage::Format_RGB32);  // A4 at 96 dpi: 100 %
  int page = 0;
  for (auto _ : state) {
    QPainter painter(&image);
    preview.PaintPage(painter, page, QRectF(0, 0, image.width(), image.height()));
    page = (page + 1) % preview.PageCount();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PreviewPaintPage)->Unit(benchmark::kMillisecond);

}  // namespace
