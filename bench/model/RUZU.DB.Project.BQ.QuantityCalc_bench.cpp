// A full recalculation of a BQ's quantity take-off under the rules of REB 23.003: positions with
// three lines each, one of which names a variable defined in an earlier position, so every third
// line looks beyond its own position. Items are lines.
#include <benchmark/benchmark.h>

#include "model/Initialize.h"
#include "model/RUZU.DB.Project.BQ.QuantityCalc.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "model/RUZU.DB.Project.h"
#include "persistence/Initialize.h"

namespace {

struct TakeOff {
  explicit TakeOff(int positions) {
    persistence::initialize();
    model::initialize();
    context = TOPContextNull::Create();
    project = TOPPtr<TProject>(TProject::Create(nullptr, context.get()));
    root = project->Content()->BQs()->Add();
    root->SetKind(ikBQ);
    root->Post();
    TBQprops* props = root->BQData()->Props();
    props->Edit();
    props->SetQuantityCompatibilityKinds(TBQItem::ckEstimate, QuantityCompatibilityKindsOf(qcREB_23003));
    props->Post();
    TBQItem* section = nullptr;
    for (int i = 0; i < positions; ++i) {
      if (i % 100 == 0) {
        section = root->Add(ikStruct);
        section->Post();
      }
      TBQItem* position = section->Add(ikPosition);
      position->Post();
      TBQQuantityLineList* lines = position->GetCalcData(TBQItem::ckEstimate)->QuantityLines();
      lines->CalcBegin();
      const QString name = QStringLiteral("L%1").arg(i);
      // Each position defines its own length and uses the one of the position before it.
      lines->AddLine_(QString(), name, nullptr, TInt64(), TDouble(), TDouble(), TBillRec(), qlkVar,
                      QStringLiteral("%1,25").arg(i % 7 + 1));
      lines->AddLine_(QString(), QString(), nullptr, TInt64(), TDouble(), TDouble(), TBillRec(), qlkNormal,
                      QStringLiteral("2*3,5+%1").arg(name));
      lines->AddLine_(QString(), QString(), nullptr, TInt64(), TDouble(), TDouble(), TBillRec(), qlkNormal,
                      i == 0 ? QStringLiteral("1") : QStringLiteral("L%1*2").arg(i - 1));
      lines->CalcEnd(false);
    }
  }
  TOPPtr<TOPContextNull> context;
  TOPPtr<TProject> project;
  TBQItem* root = nullptr;
};

void BM_QuantityLinesRecalc(benchmark::State& state) {
  const int positions = static_cast<int>(state.range(0));
  TakeOff takeoff(positions);
  {
    QuantityRecalcScope scope(*takeoff.root, TBQItem::ckEstimate);
    scope.RecalcAll();
  }
  // The last position: 2*3.5 + its own length, plus twice the previous position's length.
  TBQItem* last = static_cast<TBQItem*>(takeoff.root->LastChild()->LastChild());
  const double expected = 7.0 + ((positions - 1) % 7 + 1.25) + 2 * ((positions - 2) % 7 + 1.25);
  if (last->GetCalcData(TBQItem::ckEstimate)->FQuantity().AsFloat() != expected) {
    state.SkipWithError("wrong quantity");
    return;
  }
  for (auto _ : state) {
    QuantityRecalcScope scope(*takeoff.root, TBQItem::ckEstimate);
    scope.RecalcAll();
  }
  state.SetItemsProcessed(state.iterations() * positions * 3);
}
BENCHMARK(BM_QuantityLinesRecalc)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
