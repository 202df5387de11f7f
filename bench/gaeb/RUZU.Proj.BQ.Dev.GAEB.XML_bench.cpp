// Opening a large DA XML tender: ReadHeader and ReadBQ into a fresh project, as the controller does,
// until every text is RTF in the model; beside it the bare DOM parse of the same bytes, so the share
// of the XML parser shows. RUZU_BENCH_X83 may name a real file to read instead of the generated one.
#include <malloc.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <pugixml.hpp>

#include "bench/gaeb/LargeX83.h"
#include "foundation/Stream.h"
#include "gaeb/Initialize.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.h"
#include "text/Utils.XML.h"

namespace {

struct Started {
  Started() { gaeb::initialize(); }
  ~Started() { gaeb::finalize(); }
};

// The tender to read: the file RUZU_BENCH_X83 names, else the generated one of `positions`
// positions. Empty when the named file cannot be read.
QByteArray TenderBytes(int positions) {
  if (const char* path = std::getenv("RUZU_BENCH_X83"); path != nullptr && *path != 0) {
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
  }
  return gaeb_bench::MakeLargeX83(positions);
}

// The heap in use: malloc's, and the pages the XML documents hold in the parser's page pool.
size_t HeapInUse() { return mallinfo2().uordblks + XmlDocument::PooledBytes(); }

// One open: a fresh project, the header probe and the read. The number of positions read, -1 when
// the file did not open. `on_item` (may be empty) runs after each item read.
int Open(const QByteArray& file, const TProjectDevice::TItemReadedEvent& on_item = {}) {
  TOPPtr<TProject> project = TProjectDevice::CreateProject(QString(), nullptr);
  TGAEBXMLDevice dev(project.get());
  dev.SetOnVerifyError([](TProjectDevice&, TItemErrors&) {});
  dev.OnItemReaded = on_item;
  MemoryStream stream(file);
  if (dev.ReadHeader(stream) != gkD83) return -1;
  stream.SetPosition(0);
  dev.SetStream(&stream);
  TBQItem* bq = dev.ReadBQ();
  return bq == nullptr ? -1 : bq->GetTotalKindCount(TItemKinds{ikPosition});
}

void BM_ReadLargeX83(benchmark::State& state) {
  static Started started;
  const QByteArray file = TenderBytes(static_cast<int>(state.range(0)));
  // Checked once before timing: the whole tender reads; and the peak heap growth of one read,
  // sampled as the items come in (the document and the model are both alive then).
  const size_t before = HeapInUse();
  size_t peak = before;
  int seen = 0;
  const int positions = Open(file, [&](TProjectDevice&, TBQItem&) {
    if (++seen % 64 == 0) peak = std::max(peak, HeapInUse());
  });
  peak = std::max(peak, HeapInUse());
  if (positions <= 0 || (std::getenv("RUZU_BENCH_X83") == nullptr && positions != state.range(0))) {
    state.SkipWithError("the tender does not read back whole");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(Open(file));
  state.SetItemsProcessed(state.iterations() * positions);
  state.counters["bytes_per_item"] = double(peak - before) / positions;
}
// Wall time: texts convert on worker threads, which the reading thread's CPU time leaves out.
BENCHMARK(BM_ReadLargeX83)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The options the XML facade loads with: comments, processing instructions and whitespace kept.
constexpr unsigned kFacadeOptions = pugi::parse_cdata | pugi::parse_comments | pugi::parse_declaration |
                                    pugi::parse_pi | pugi::parse_escapes | pugi::parse_eol |
                                    pugi::parse_wconv_attribute | pugi::parse_ws_pcdata;

// The same bytes parsed by pugixml alone, with the facade's options; the items are the "Item"
// elements. bytes_per_item: heap growth of the loaded document.
void BM_ParseLargeX83Dom(benchmark::State& state) {
  const QByteArray file = TenderBytes(static_cast<int>(state.range(0)));
  const auto parse = [&file]() {
    pugi::xml_document doc;
    const pugi::xml_parse_result result =
        doc.load_buffer(file.constData(), static_cast<size_t>(file.size()), kFacadeOptions, pugi::encoding_utf8);
    if (!result) return -1;
    int items = 0;
    for (pugi::xpath_node node : doc.select_nodes("//*[local-name()='Item']")) {
      (void)node;
      ++items;
    }
    return items;
  };
  const int positions = parse();
  if (positions <= 0) {
    state.SkipWithError("the tender does not parse");
    return;
  }
  size_t growth = 0;
  {
    const size_t before = HeapInUse();
    pugi::xml_document doc;
    doc.load_buffer(file.constData(), static_cast<size_t>(file.size()), kFacadeOptions, pugi::encoding_utf8);
    const size_t after = HeapInUse();
    growth = after > before ? after - before : 0;
  }
  for (auto _ : state) {
    pugi::xml_document doc;
    benchmark::DoNotOptimize(
        doc.load_buffer(file.constData(), static_cast<size_t>(file.size()), kFacadeOptions, pugi::encoding_utf8));
  }
  state.SetItemsProcessed(state.iterations() * positions);
  state.counters["bytes_per_item"] = double(growth) / positions;
}
BENCHMARK(BM_ParseLargeX83Dom)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
