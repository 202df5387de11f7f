// Totals of a tender of 50,000 positions: four section levels of at most 100 children, each lowest
// section with a markup item on all its positions. What the bidder waits for is the root's
// discounted total after typing one price (a change), and the whole tree re-totalled (items).
#include <benchmark/benchmark.h>

#include <vector>

#include "foundation/Utils.MathFct.h"
#include "foundation/Utils.ZVBtypes.Decs.h"
#include "model/Initialize.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "model/RUZU.DB.Project.h"
#include "persistence/Initialize.h"

namespace {

// Writing, invalidating and reading the total all go through this one kind; a different kind in
// one of them would have the benchmarks check and time figures the others never touched.
constexpr TBQItem::TCalcKind kKind = TBQItem::ckContract;

struct Tender {
  explicit Tender(int positions) {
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
    // 5 x 10 x 10 x 10 lowest sections hold the positions, a markup item closing each.
    const int lowest = 5000;
    // Rounded up: 10,000 positions give 2 per section and 50,000 give 10. For a count that does
    // not divide evenly, such as 7,000, the limit on `made` stops after 3,500 sections and the
    // rest hold only their markup item.
    const int per_section = (positions + lowest - 1) / lowest;
    int made = 0;
    int n = 0;
    for (int a = 0; a < 5; ++a) {
      TBQItem* s1 = Section(root);
      for (int b = 0; b < 10; ++b) {
        TBQItem* s2 = Section(s1);
        for (int c = 0; c < 10; ++c) {
          TBQItem* s3 = Section(s2);
          for (int d = 0; d < 10; ++d) {
            TBQItem* s4 = Section(s3);
            for (int p = 0; p < per_section && made < positions; ++p, ++made) {
              TBQItem* position = s4->Add(ikPosition);
              position->Post();
              // The cycles of 7, 997 and 5 have no common factor, so a combination of quantity,
              // price and discount returns only after 34,895 positions. Position 17 gets quantity
              // 1.375, raw price 100425 and discount 1.
              Write(position, 1.0 + (n % 7) * 0.125, Currency::FromRaw(100000 + (n % 997) * 25), (n % 5) * 0.5);
              all_positions.push_back(position);
              ++n;
            }
            TBQItem* markup = s4->Add(ikMarkup);
            markup->SetMarkupKind(TBQItem::mkMarkupAll);
            markup->Post();
            Write(markup, 2.5, Currency(), 0);
          }
        }
      }
    }
    // Collected once the tree is complete, so the list also holds sections and markup items: 5,555
    // and 5,000 of them, whatever the number of positions.
    root->Enum([this](TBQItem* item) { all_items.push_back(item); }, false);
  }
  ~Tender() {
    // Reset by hand because members are destroyed only after this body has run, which would be
    // after model::finalize. The project goes before the context it was created with.
    project.reset();
    context.reset();
    SetDecsFloatRoundFunc(nullptr);
    SetDecsCurrRoundFunc(nullptr);
    model::finalize();
  }

  static TBQItem* Section(TBQItem* parent) {
    TBQItem* section = parent->Add(ikStruct);
    section->Post();
    return section;
  }
  // Fields are set between Edit and Post. The price is written only where the item accepts one, so
  // callers can pass an empty Currency for the others.
  static void Write(TBQItem* item, double quantity, Currency up, double discount) {
    TBQCalcData* view = item->GetCalcData(kKind);
    view->Edit();
    view->FQuantity().SetAsFloat(quantity);
    if (item->IsUPAble()) view->FUPC().SetAsCurrency(up);
    view->FDiscount().SetAsFloat(discount);
    view->Post();
  }
  void InvalidateAll() {
    // Items for which no view of this kind has been made return null and are passed over, so the
    // loop asks for no new views.
    for (TBQItem* item : all_items)
      if (TBQCalcData* view = item->CalcDataIfMade(kKind)) view->Calculate();
  }
  Currency RootTotal() { return root->GetCalcData(kKind)->FTotalSumDiscounted().AsCurrency(); }

  TOPPtr<TOPContextNull> context;
  TOPPtr<TProject> project;
  TBQItem* root = nullptr;
  std::vector<TBQItem*> all_positions;
  std::vector<TBQItem*> all_items;
};

void BM_RetotalAfterPriceChange(benchmark::State& state) {
  Tender tender(static_cast<int>(state.range(0)));
  (void)tender.RootTotal();
  // Checked once: the total kept current by the changes equals a total computed afresh.
  Tender::Write(tender.all_positions[17], 3.0, Currency::FromRaw(123400), 0);
  // Must be read before InvalidateAll, since it is the total as updated by the single change to
  // position 17. The read after the invalidation gives the fresh figure to compare with, and
  // leaves the root totalled again before timing starts.
  const Currency kept = tender.RootTotal();
  tender.InvalidateAll();
  if (tender.RootTotal() != kept) state.SkipWithError("the re-totalled root differs from a fresh total");

  size_t next = 0;
  int64_t cents = 0;
  for (auto _ : state) {
    TBQItem* position = tender.all_positions[next];
    next = (next + 7919) % tender.all_positions.size();
    TBQCalcData* view = position->GetCalcData(kKind);
    view->Edit();
    // Raw prices climb from 120100 to 169900 in steps of 100, then drop to 120000 and start over,
    // so two successive iterations never write the same price.
    view->FUPC().SetAsCurrency(Currency::FromRaw(120000 + (++cents % 500) * 100));
    view->Post();
    // The total is read after every single change; otherwise the loop would time the edits without
    // the re-totalling up to the root.
    benchmark::DoNotOptimize(tender.RootTotal());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RetotalAfterPriceChange)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

void BM_RecalcAll(benchmark::State& state) {
  Tender tender(static_cast<int>(state.range(0)));
  const Currency first = tender.RootTotal();
  tender.InvalidateAll();
  if (tender.RootTotal() != first) state.SkipWithError("a fresh total differs from the first");
  for (auto _ : state) {
    // Repeated in each iteration so that the following read has a whole tree to total, not a
    // result left by the previous round.
    tender.InvalidateAll();
    benchmark::DoNotOptimize(tender.RootTotal());
  }
  // The rate is per tree item, sections and markup items included, so it is not comparable with
  // the per-change rate above.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(tender.all_items.size()));
}
BENCHMARK(BM_RecalcAll)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
