// Writing the bid of a large DA XML tender: the tender of BM_ReadLargeX83 read and priced by one
// bidder outside the timed part (unit prices, components where the BQ splits them, filled bidder
// complements); timed is the whole bid write as the controller starts it: verification, the
// document, its indentation and serialisation into a memory stream.
#include <benchmark/benchmark.h>

#include <memory>

#include <QByteArray>

#include "bench/gaeb/LargeX83.h"
#include "foundation/Stream.h"
#include "gaeb/Initialize.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.h"
#include "text/RUZU.Lib.TextParams.Std.h"
#include "text/RUZU.Lib.TextParams.h"

namespace {

struct Started {
  Started() {
    gaeb::initialize();
    TStdTextParams::SetSavePosOpts(true);  // as the application's start-up
  }
  ~Started() { gaeb::finalize(); }
};

// The tender read and priced; the reader keeps the header the writer copies.
struct PricedTender {
  TOPPtr<TProject> project;
  std::unique_ptr<TGAEBXMLDevice> reader;
  TBQItem* bq = nullptr;
  int64_t bidder = 0;
  int positions = 0;

  explicit PricedTender(int count) : project(TProjectDevice::CreateProject(QString(), nullptr)) {
    const QByteArray file = gaeb_bench::MakeLargeX83(count);
    reader = std::make_unique<TGAEBXMLDevice>(project.get());
    reader->SetOnVerifyError([](TProjectDevice&, TItemErrors&) {});
    MemoryStream stream(file);
    reader->SetStream(&stream);
    bq = reader->ReadBQ();
    reader->SetStream(nullptr);
    if (bq == nullptr) return;
    TBQBidder* b = bq->BQData()->Bidders()->Add();
    b->Post();
    bidder = b->FID().AsLargeInt();
    int n = 0;
    bq->Enum(
        [&](TBQItem* item) {
          if (item->Kind() != ikPosition) return;
          ++positions;
          TBQBiddData* bid = item->GetBiddData(bidder);
          if (item->IsUPSplitt()) {
            bid->SetUPVal(ukUP1, Currency::FromRaw(100000 + 37 * n));
            bid->SetUPVal(ukUP2, Currency::FromRaw(25000 + 11 * n));
          } else {
            bid->FUP().SetAsCurrency(Currency::FromRaw(125000 + 53 * n));
          }
          if (std::unique_ptr<TTextParams> params = item->CreateTextParams()) {
            for (int i = 0; i < params->EntryCount(); ++i)
              if (params->GetIsBidderEntry(i)) params->SetEntry(i, QStringLiteral("Fabrikat Muster %1").arg(n));
            bid->WriteParams(params.get());
          }
          bid->Post();
          ++n;
        },
        true);
  }

  // One bid write as the controller sets it up; the bytes written.
  QByteArray WriteBid() {
    TGAEBXMLDevice dev(project.get());
    dev.Assign(reader.get());
    dev.SetDPKind(gkD84);
    dev.SetVersionStr(QStringLiteral("3.3 2021-05"));
    dev.WritePrices = true;
    dev.WriteLongText = false;
    dev.WriteFullAddress = true;
    dev.CheckOZNoPartsHierachy = false;
    dev.LVInfo().FileDate().Clear();
    dev.SetDevCalcKind(TProjectDevice::dckBidder);
    dev.SetBidderID(TInt64(false, bidder));
    dev.SetOnVerifyError([](TProjectDevice&, TItemErrors&) {});
    MemoryStream out;
    dev.SetStream(&out);
    dev.WriteBQ(*bq);
    return out.Bytes();
  }
};

void BM_WriteLargeX84(benchmark::State& state) {
  static Started started;
  PricedTender tender(static_cast<int>(state.range(0)));
  // Checked once before timing: the tender read whole and the bid holds every priced position.
  const QByteArray first = tender.bq != nullptr ? tender.WriteBid() : QByteArray();
  if (tender.positions != state.range(0) || first.count("<UP>") != tender.positions) {
    state.SkipWithError("the bid does not hold every position");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(tender.WriteBid());
  state.SetItemsProcessed(state.iterations() * tender.positions);
  state.counters["bytes_per_item"] = double(first.size()) / tender.positions;
}
BENCHMARK(BM_WriteLargeX84)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
