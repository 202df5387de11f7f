// XHTML long texts of GAEB DA XML to RTF and back, as opening a tender and writing the bid do it
// for every item text.
#include <benchmark/benchmark.h>

#include <QString>

#include "text/Utils.RTF.XHTML.h"
#include "text/Utils.XML.h"

namespace {

// A long text of about 3 KB as tender programs write it: paragraphs of styled spans, some bold or
// underlined words, a no-break space and a euro sign.
QString TypicalLongText() {
  QString xhtml = QStringLiteral("<Text>");
  int i = 0;
  while (xhtml.size() < 3000) {
    xhtml += QStringLiteral(
                 "<p style=\"margin-top:0pt;margin-bottom:0pt\"><span style=\"font-family:Arial;font-size:10pt\">"
                 "Stahlbetonwand C25/30, Dicke 24 cm, liefern und herstellen, Position %1</span>"
                 "<span style=\"font-family:Arial;font-size:10pt;font-weight:bold\"> inkl. Schalung</span>"
                 "<span style=\"font-family:Arial;font-size:10pt;text-decoration:underline\">, 12\u00a0mm, "
                 "Preis in \u20ac</span></p>")
                 .arg(++i);
  }
  xhtml += QStringLiteral("</Text>");
  return xhtml;
}

void BM_XhtmlRtfRoundTrip(benchmark::State& state) {
  XmlDocument source;
  const QString text = TypicalLongText();
  if (!source.LoadFromText(text).ok) {
    state.SkipWithError("fixture does not parse");
    return;
  }
  int64_t rtf_bytes = 0;
  for (auto _ : state) {
    TXHTMLconv reader;
    reader.SetDefFontName(QStringLiteral("Arial"));
    reader.SetDefFontSize(10);
    reader.SetMixed(false);
    reader.SetSourceNode(source.DocumentElement());
    const QString rtf = reader.RTF();
    rtf_bytes = rtf.size();

    XmlDocument target;
    const XmlNode element = XMLCreateNode(target.Node(), u"Text", QString(), XmlNodeType::kElement, false, XmlNode());
    TXHTMLconv writer;
    writer.SetRTF(rtf);
    writer.SetUseP_Tags(true);
    writer.SetTargetNode(element);
    benchmark::DoNotOptimize(element);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["xhtml_bytes"] = double(text.toUtf8().size());
  state.counters["rtf_bytes"] = double(rtf_bytes);
}
BENCHMARK(BM_XhtmlRtfRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The two halves of the round trip.
void BM_XhtmlToRtf(benchmark::State& state) {
  XmlDocument source;
  if (!source.LoadFromText(TypicalLongText()).ok) {
    state.SkipWithError("fixture does not parse");
    return;
  }
  for (auto _ : state) {
    TXHTMLconv reader;
    reader.SetMixed(false);
    reader.SetDefFontSize(10);
    reader.SetSourceNode(source.DocumentElement());
    benchmark::DoNotOptimize(reader.RTF());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_XhtmlToRtf)->Unit(benchmark::kMicrosecond);

void BM_RtfToXhtml(benchmark::State& state) {
  XmlDocument source;
  if (!source.LoadFromText(TypicalLongText()).ok) {
    state.SkipWithError("fixture does not parse");
    return;
  }
  TXHTMLconv reader;
  reader.SetMixed(false);
  reader.SetDefFontSize(10);
  reader.SetSourceNode(source.DocumentElement());
  const QString rtf = reader.RTF();
  for (auto _ : state) {
    XmlDocument target;
    const XmlNode element = XMLCreateNode(target.Node(), u"Text", QString(), XmlNodeType::kElement, false, XmlNode());
    TXHTMLconv writer;
    writer.SetRTF(rtf);
    writer.SetUseP_Tags(true);
    writer.SetTargetNode(element);
    benchmark::DoNotOptimize(element);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RtfToXhtml)->Unit(benchmark::kMicrosecond);

}  // namespace
