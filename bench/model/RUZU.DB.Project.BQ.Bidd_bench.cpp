// A bidder's work on a 50,000-item BQ: one unit price changed and the bid's root sum and gross line
// read again, and the counters and sums of the bid summary recomputed over the whole BQ.
#include <benchmark/benchmark.h>

#include "foundation/Utils.MathFct.h"
#include "model/Initialize.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "persistence/Initialize.h"

namespace {

// Root, `sections` sections of 10 x 10 subsections, 100 positions each, priced by one bidder.
struct BidFixture {
  // One top section adds 1 + 10 + 100 sections and 10,000 positions, so with the root an argument
  // of 1 gives 10,112 items and 5 gives 50,556. The rounding functions are installed before any
  // price or quantity is written.
  explicit BidFixture(int sections) {
    persistence::initialize();
    model::initialize();
    SetDecsFloatRoundFunc(&RoundToDecs);
    SetDecsCurrRoundFunc(&RoundCurrencyDecs);
    context = TOPContextNull::Create();
    project = TOPPtr<TProject>(TProject::Create(nullptr, context.get()));
    project->FCurrency().SetAsString(QStringLiteral("EUR"));
    root = project->Content()->BQs()->Add();
    root->SetKind(ikBQ);
    root->Post();
    bidder = root->BQData()->Bidders()->Add();
    bidder->FVAT().SetAsFloat(19);
    bidder->Post();
    // Read before the tree is built, because Section and the position loop pass this id to
    // GetBiddData for every item they add.
    id = bidder->FID().AsLargeInt();
    for (int a = 0; a < sections; ++a) {
      TBQItem* s1 = Section(root);
      for (int b = 0; b < 10; ++b) {
        TBQItem* s2 = Section(s1);
        for (int c = 0; c < 10; ++c) {
          TBQItem* s3 = Section(s2);
          for (int d = 0; d < 100; ++d) {
            TBQItem* pos = s3->Add(ikPosition);
            TBQCalcData* cd = pos->GetCalcData(TBQItem::ckEstimate);
            // Quantities run from 1 to 7 and unit prices from 10 to 109, so neighbouring positions
            // differ: d = 8 gets quantity 2 at price 18.
            cd->FQuantity().SetAsFloat(1 + d % 7);
            cd->FUP().SetAsCurrency(Currency::FromInt(10 + d));
            pos->Post();
            pos->GetBiddData(id)->Assign(cd);
            positions.push_back(pos);
            ++items;
          }
        }
      }
    }
    gross = root->BiddDataList()->GetBiddData(TBQBiddData::bdlkGross, true, id);
  }
  TBQItem* Section(TBQItem* parent) {
    TBQItem* item = parent->Add(ikStruct);
    item->Post();
    item->GetBiddData(id)->Assign(item->GetCalcData(TBQItem::ckEstimate));
    ++items;
    return item;
  }

  // Declared before the project, so that the implicit destruction, which runs in reverse order,
  // releases the project while its context still exists.
  TOPPtr<TOPContextNull> context;
  TOPPtr<TProject> project;
  TBQItem* root = nullptr;
  TBQBidder* bidder = nullptr;
  TBQBiddData* gross = nullptr;
  int64_t id = 0;
  int items = 1;
  std::vector<TBQItem*> positions;
};

void BM_BidRetotalAfterPriceChange(benchmark::State& state) {
  BidFixture f(static_cast<int>(state.range(0)));
  TBQBiddData* top = f.root->GetBiddData(f.id);
  // Reading both sums here also keeps their first calculation out of the timed loop; a null sum
  // skips the run.
  if (top->FTotalSumDiscounted().IsNull() || f.gross->FTotalSumDiscounted().IsNull()) state.SkipWithError("no sum");
  size_t next = 0;
  int64_t cents = 1000;
  for (auto _ : state) {
    TBQBiddData* bid = f.positions[next]->GetBiddData(f.id);
    bid->FUP().SetAsCurrency(Currency::FromRaw(++cents * 100));
    benchmark::DoNotOptimize(top->FTotalSumDiscounted().AsCurrency());
    benchmark::DoNotOptimize(f.gross->FTotalSumDiscounted().AsCurrency());
    // 7919 shares no factor with 10,000 or 50,000, so every position is visited once before one
    // repeats. With 10,000 the indexes go 0, 7919, 5838, each in another section.
    next = (next + 7919) % f.positions.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["items"] = f.items;
}
BENCHMARK(BM_BidRetotalAfterPriceChange)->Arg(1)->Arg(5)->Unit(benchmark::kMicrosecond);

void BM_ReCalcSums(benchmark::State& state) {
  BidFixture f(static_cast<int>(state.range(0)));
  f.bidder->ReCalcSums(0, {});
  if (f.bidder->FSumNet().IsNull()) state.SkipWithError("no net sum");
  for (auto _ : state) {
    f.bidder->ReCalcSums(0, {});
    benchmark::DoNotOptimize(f.bidder->FSumNet().AsCurrency());
  }
  // Counts the root and sections as well as the positions, unlike the price benchmark, where one
  // iteration is one item.
  state.SetItemsProcessed(state.iterations() * f.items);
}
BENCHMARK(BM_ReCalcSums)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace
