// Verification runs before every bid is written: a tender of n positions in sections of 100, with
// the walk over the same tree as a baseline.
#include <benchmark/benchmark.h>

#include "gaeb/Initialize.h"
#include "gaeb/RUZU.Proj.BQ.Dev.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "model/RUZU.DB.Project.h"

namespace {

// Builds one BQ in memory and keeps it for a benchmark's whole run. The root pointer does not own
// its item, so it must not be used once the project is gone.
class Tender {
 public:
  explicit Tender(int positions) {
    gaeb::initialize();
    project_ = TProjectDevice::CreateProject(QString(), nullptr);
    root_ = project_->Content()->BQs()->Add();
    root_->SetKind(ikBQ);
    root_->Post();
    TBQItem* section = nullptr;
    for (int i = 0; i < positions; ++i) {
      // A section opens at i = 0, 100, 200 and so on, so one exists before the first position is
      // added. For i = 250 the number is 003.0510: section 250 / 100 + 1, position (50 + 1) * 10.
      if (i % 100 == 0) {
        section = root_->Add(ikStruct);
        section->FNo().SetAsString(QString::number(i / 100 + 1).rightJustified(3, u'0'));
        section->Post();
      }
      TBQItem* position = section->Add(ikPosition);
      position->FNo().SetAsString(section->FNo().AsString() + u'.' +
                                  QString::number((i % 100 + 1) * 10).rightJustified(4, u'0'));
      position->Post();
    }
  }
  ~Tender() {
    // Members are destroyed only after this body has run, so the project is released by hand to go
    // before gaeb::finalize().
    project_.reset();
    gaeb::finalize();
  }
  TProject& Project() { return *project_; }
  TBQItem& Root() { return *root_; }

 private:
  TOPPtr<TProject> project_;
  TBQItem* root_ = nullptr;
};

void BM_VerifyBQ(benchmark::State& state) {
  Tender tender(static_cast<int>(state.range(0)));
  TProjectDevice dev(&tender.Project());
  dev.OZMaxLen = 14;
  dev.VerifyBQ(tender.Root());  // checked once: a clean tender passes with the mask 111PPPP
  // Three digits hold the 656 sections of the largest run (65,536 positions), four the highest
  // position number, 1000.
  if (dev.OZ().GetMask() != QStringLiteral("111PPPP")) state.SkipWithError("wrong mask");
  for (auto _ : state) {
    dev.ClearErrors();
    dev.VerifyBQ(tender.Root());
    benchmark::DoNotOptimize(dev.OZLen());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_VerifyBQ)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond);

class CountingDevice : public TProjectDevice {
 public:
  using TProjectDevice::TProjectDevice;
  // Writes nothing, so the walk itself is timed; a call with begin false adds 0.
  void WriteItem(TBQItem&, bool begin) override { calls += begin; }
  int64_t calls = 0;
};

void BM_WriteWalk(benchmark::State& state) {
  Tender tender(static_cast<int>(state.range(0)));
  CountingDevice dev(&tender.Project());
  for (auto _ : state) dev.WriteBQ(tender.Root());
  benchmark::DoNotOptimize(dev.calls);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteWalk)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond);

}  // namespace
