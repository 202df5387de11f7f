// The long printout of a large priced tender as the controller prints it: 20,000 positions in 200
// sections, each with the typical item text of the text benchmarks, a bidder's text addition and a
// note, built once outside the timed part. Timed: the whole printout into a memory stream (no text
// measurer installed, as in the core tests).
#include <benchmark/benchmark.h>

#include <memory>

#include <QByteArray>

#include "bench/text/TypicalItemText.h"
#include "foundation/Stream.h"
#include "gaeb/Initialize.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "model/RUZU.DB.Project.h"
#include "output/RUZU.Proj.BQ.Dev.RTF.Long.h"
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

// The item text with one gap for the bidder: "Fabrikat: '...'".
QByteArray TextWithGap() {
  QByteArray rtf = TypicalItemText();
  rtf.insert(rtf.lastIndexOf('}'), "\\pard Fabrikat: '                    '\\par\r\n");
  return rtf;
}

// A priced BQ: `count` positions in sections of 100, each position priced by the bidder, its gap
// filled and a note written. Deterministic: the same count gives the same BQ.
struct PricedBQ {
  TOPPtr<TProject> project;
  TBQItem* bq = nullptr;
  int64_t bidder = 0;
  int positions = 0;

  explicit PricedBQ(int count) : project(TProjectDevice::CreateProject(QString(), nullptr)) {
    project->FCurrency().SetAsString(QStringLiteral("EUR"));
    project->FVAT().SetAsFloat(19);
    TBQObj* content = project->Content();
    bq = content->BQs()->Add();
    bq->SetKind(ikBQ);
    bq->FNo().SetAsString(QStringLiteral("1"));
    bq->FCap().SetAsString(QStringLiteral("Rohbau"));
    bq->Post();
    TBQBidder* b = bq->BQData()->Bidders()->Add();
    b->FVAT().SetAsFloat(19);
    b->Post();
    bidder = b->FID().AsLargeInt();
    const QByteArray text = TextWithGap();
    TBQItem* section = nullptr;
    for (int n = 0; n < count; ++n) {
      if (n % 100 == 0) {
        section = bq->Add(ikStruct);
        section->FNo().SetAsString(QString::number(n / 100 + 1).rightJustified(3, u'0'));
        section->FCap().SetAsString(QStringLiteral("Abschnitt %1").arg(n / 100 + 1));
        section->Post();
      }
      TBQItem* item = section->Add(ikPosition);
      item->FNo().SetAsString(section->FNo().AsString() + u'.' + QString::number(n % 100 + 1).rightJustified(4, u'0'));
      item->FCap().SetAsString(QStringLiteral("Stahlbeton C25/30 für Fundamente %1").arg(n));
      item->FUPUnit().SetAsString(QStringLiteral("m3"));
      item->FText().SetAsAnsiString(text);
      TBQCalcData* cd = item->GetCalcData(TBQItem::ckEstimate);
      cd->FQuantity().SetAsFloat(1 + n % 37);
      TStdTextParams params;
      params.Init(QString::fromLatin1(text));
      item->WriteTextParams(&params);
      item->Post();
      TBQBiddData* bid = item->GetBiddData(bidder);
      bid->FUP().SetAsCurrency(Currency::FromRaw(125000 + 53 * n));
      if (std::unique_ptr<TTextParams> filled = item->CreateTextParams()) {
        for (int i = 0; i < filled->EntryCount(); ++i) filled->SetEntry(i, QStringLiteral("Muster %1").arg(n));
        bid->WriteParams(filled.get());
      }
      bid->FNotice().SetAsString(QStringLiteral("Lieferzeit %1 Wochen nach Auftrag.").arg(n % 12 + 2));
      bid->Post();
      ++positions;
    }
  }

  // The long printout with the controller's settings; the bytes written.
  QByteArray Print() {
    TBQRTFDevice device(project.get());
    device.Summary = true;
    device.SignLine = true;
    device.WriteText2 = true;
    device.SetDevCalcKind(TProjectDevice::dckBidder);
    device.SetBidderID(TInt64(false, bidder));
    MemoryStream out;
    device.SetStream(&out);
    device.WriteBQ(*bq);
    return out.Bytes();
  }
};

void BM_LongPrintout(benchmark::State& state) {
  static Started started;
  PricedBQ tender(static_cast<int>(state.range(0)));
  // Checked once before timing: every position printed with its filled gap, its note and the summary.
  const QByteArray first = tender.Print();
  if (first.count("Muster ") != tender.positions || first.count("Lieferzeit ") != tender.positions ||
      !first.contains("Gesamt brutto")) {
    const std::string counts = std::to_string(first.count("Muster ")) + " " +
                               std::to_string(first.count("Lieferzeit ")) + " " + std::to_string(first.size());
    state.SkipWithError(("the printout lacks positions, text additions or notes: " + counts).c_str());
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(tender.Print());
  state.SetItemsProcessed(state.iterations() * tender.positions);
  state.counters["bytes_per_item"] = double(first.size()) / tender.positions;
}
BENCHMARK(BM_LongPrintout)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
