// Opening a GAEB 2000 tender: ReadHeader and ReadBQ into a fresh project, as the controller does;
// writing the bid of that tender.
// RUZU_BENCH_P83 may name a real file to read instead of the generated one.
#include <malloc.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

#include <QByteArray>
#include <QFile>
#include <QString>

#include "foundation/Stream.h"
#include "gaeb/Initialize.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB._2000.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.h"

namespace {

// A P83 of `positions` positions below two section levels, ten sections each: a short-text line,
// four long-text lines with umlauts, unit and quantity per position; every tenth split into three
// unit-price components. Deterministic.
QByteArray MakeP83(int positions) {
  QByteArray out;
  out.reserve(positions * 420);
  out +=
      "#begin[GAEB]\r\n  #begin[GAEBInfo]\r\n    [Version]1.1[end]\r\n    [Datum]15.03.2024[end]\r\n"
      "    [Zeichensatz]ANSI[end]\r\n  #end[GAEBInfo]\r\n  #begin[PrjInfo]\r\n    [Name]B-1[end]\r\n"
      "    [Wae]EUR[end]\r\n  #end[PrjInfo]\r\n  #begin[Vergabe]\r\n    [DP]83[end]\r\n    #begin[LV]\r\n"
      "      #begin[LVInfo]\r\n        [Name]LV[end]\r\n        [Bez]Rohbau[end]\r\n";
  for (const char* glied : {"LVStufe|2", "LVStufe|2", "Position|4"}) {
    const QList<QByteArray> parts = QByteArray(glied).split('|');
    out += "        #begin[LVGlied]\r\n          [Typ]" + parts[0] + "[end]\r\n          [Laenge]" + parts[1] +
           "[end]\r\n        #end[LVGlied]\r\n";
  }
  out +=
      "        [AnzEPAnteile]3[end]\r\n        [BezEPAnteil1]Lohn[end]\r\n        [BezEPAnteil2]Stoffe[end]\r\n"
      "        [BezEPAnteil3]Sonstiges[end]\r\n      #end[LVInfo]\r\n";
  const int per_section = std::max(1, positions / 100);
  int written = 0;
  for (int a = 1; a <= 10 && written < positions; ++a) {
    const QByteArray sa = QByteArray::number(a).rightJustified(2, '0');
    out += "      #begin[LVBereich]\r\n        [OZ]" + sa + "[end]\r\n        [Bez]Abschnitt " + sa + "[end]\r\n";
    for (int b = 1; b <= 10 && written < positions; ++b) {
      const QByteArray sb = QByteArray::number(b).rightJustified(2, '0');
      out += "        #begin[LVBereich]\r\n          [OZ]" + sa + sb + "[end]\r\n          [Bez]Titel[end]\r\n";
      const int count = (a == 10 && b == 10) ? positions - written : std::min(per_section, positions - written);
      for (int p = 1; p <= count; ++p, ++written) {
        out += "          #begin[Position]\r\n            [OZ]" + sa + sb +
               QByteArray::number(p).rightJustified(4, '0') + "[end]\r\n            [Menge]" +
               QByteArray::number(10 + written % 50) +
               ",500[end]\r\n"
               "            [ME]m2[end]\r\n";
        if (written % 10 == 0) {
          out +=
              "            [EPAufgl]J[end]\r\n            [EP]30,000[end]\r\n            [EPAnteil1]10,000[end]\r\n"
              "            [EPAnteil2]15,000[end]\r\n            [EPAnteil3]5,000[end]\r\n";
        }
        out +=
            "            #begin[Beschreibung]\r\n              [Kurztext]Mauerwerk aus Kalksandstein[end]\r\n"
            "              [Langtext]\r\n"
            "                Mauerwerk der Au\xDF"
            "enw\xE4nde aus Kalksandsteinen,\r\n"
            "                Steinfestigkeitsklasse 12, Rohdichteklasse 2,0,\r\n"
            "                M\xF6rtelgruppe II, W\xE4nde gerade, \xFC"
            "ber 2,5 m hoch,\r\n"
            "                einschlie\xDF"
            "lich aller Nebenleistungen.\r\n"
            "              [end]\r\n            #end[Beschreibung]\r\n          #end[Position]\r\n";
      }
      out += "        #end[LVBereich]\r\n";
    }
    out += "      #end[LVBereich]\r\n";
  }
  out += "    #end[LV]\r\n  #end[Vergabe]\r\n#end[GAEB]\r\n";
  return out;
}

struct Started {
  Started() { gaeb::initialize(); }
  ~Started() { gaeb::finalize(); }
};

// One open: a fresh project, the header probe and the read. The number of positions read.
int Open(const QByteArray& file) {
  TOPPtr<TProject> project = TProjectDevice::CreateProject(QString(), nullptr);
  TGAEB2000Device dev(project.get());
  dev.SetOnVerifyError([](TProjectDevice&, TItemErrors&) {});
  MemoryStream stream(file);
  dev.SetStream(&stream);
  if (dev.ReadHeader(stream) != gkD83) return -1;
  stream.SetPosition(0);
  TBQItem* bq = dev.ReadBQ();
  return bq == nullptr ? -1 : bq->GetTotalKindCount(TItemKinds{ikPosition});
}

void BM_ReadLargeP83(benchmark::State& state) {
  static Started started;
  QByteArray file;
  int positions = static_cast<int>(state.range(0));
  if (const char* path = std::getenv("RUZU_BENCH_P83"); path != nullptr && *path != 0) {
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::ReadOnly)) {
      state.SkipWithError("RUZU_BENCH_P83 cannot be read");
      return;
    }
    file = f.readAll();
    positions = Open(file);
  } else {
    file = MakeP83(positions);
    if (Open(file) != positions) state.SkipWithError("the generated tender does not read back whole");
  }
  if (positions <= 0) return;
  // Heap growth of one read, measured once outside the timed loop: the peak while it reads (the
  // parsed tree and the BQ, sampled at each item read) and what stays once it is done (the BQ; the
  // device frees its tree at the end of the read).
  const size_t before = mallinfo2().uordblks;
  const auto growth = [before] {
    const size_t now = mallinfo2().uordblks;
    return now > before ? now - before : 0;
  };
  size_t peak = 0;
  size_t kept = 0;
  {
    TOPPtr<TProject> project = TProjectDevice::CreateProject(QString(), nullptr);
    TGAEB2000Device dev(project.get());
    dev.SetOnVerifyError([](TProjectDevice&, TItemErrors&) {});
    dev.OnProgress = [&](TProjectDevice&, TProgAction, int, int) { peak = std::max(peak, growth()); };
    MemoryStream stream(file);
    dev.SetStream(&stream);
    dev.ReadBQ();
    kept = growth();
    peak = std::max(peak, kept);
  }
  for (auto _ : state) benchmark::DoNotOptimize(Open(file));
  state.SetItemsProcessed(state.iterations() * positions);
  state.counters["bytes_per_item"] = double(peak) / positions;
  state.counters["kept_bytes_per_item"] = double(kept) / positions;
}
BENCHMARK(BM_ReadLargeP83)->Arg(20000)->Unit(benchmark::kMillisecond);

// The header probe of the large tender alone: a parse of the whole file, which the read that follows
// takes over (BM_ReadLargeP83 times both).
void BM_ProbeLargeP83(benchmark::State& state) {
  static Started started;
  const int positions = static_cast<int>(state.range(0));
  const QByteArray file = MakeP83(positions);
  TOPPtr<TProject> project = TProjectDevice::CreateProject(QString(), nullptr);
  for (auto _ : state) {
    TGAEB2000Device dev(project.get());
    MemoryStream stream(file);
    if (dev.ReadHeader(stream) != gkD83) state.SkipWithError("the generated tender is no tender");
  }
  state.SetItemsProcessed(state.iterations() * positions);
}
BENCHMARK(BM_ProbeLargeP83)->Arg(20000)->Unit(benchmark::kMillisecond);

// Writing the bid of the large tender: read once, a bidder's price on every position (components on
// the split ones), then each iteration writes the P84 into memory as the controller sets it up.
void BM_WriteLargeP84(benchmark::State& state) {
  static Started started;
  const int positions = static_cast<int>(state.range(0));
  TOPPtr<TProject> project = TProjectDevice::CreateProject(QString(), nullptr);
  TGAEB2000Device reader(project.get());
  reader.SetOnVerifyError([](TProjectDevice&, TItemErrors&) {});
  MemoryStream tender(MakeP83(positions));
  reader.SetStream(&tender);
  TBQItem* bq = reader.ReadBQ();
  if (bq == nullptr) {
    state.SkipWithError("the generated tender does not read");
    return;
  }
  TBQBidder* bidder = bq->BQData()->Bidders()->Add();
  bidder->Post();
  const int64_t bidder_id = bidder->FID().AsLargeInt();
  int priced = 0;
  bq->Enum(
      [&](TBQItem* item) {
        if (item->Kind() != ikPosition) return;
        TBQBiddData* bid = item->GetBiddData(bidder_id);
        if (item->IsUPSplitt()) {
          bid->SetUPVal(ukUP1, Currency::FromDouble(11.25));
          bid->SetUPVal(ukUP2, Currency::FromDouble(17.5));
        } else {
          bid->FUP().SetAsCurrency(Currency::FromDouble(42.125 + priced % 7));
        }
        bid->Post();
        ++priced;
      },
      false);

  size_t base = 0;
  size_t peak = 0;
  auto write = [&](bool sample) {
    TGAEB2000Device dev(project.get());
    dev.SetOnVerifyError([](TProjectDevice&, TItemErrors&) {});
    dev.SetDPKind(gkD84);
    dev.SetVersionStr(reader.GetVersionStr());
    dev.SetPropVal(QStringLiteral("OldKatZuord"), true);
    dev.WritePrices = true;
    dev.WriteLongText = false;
    dev.SetOZfree(reader.OZ());
    dev.WriteFullAddress = true;
    dev.Assign(&reader);
    dev.SetDevCalcKind(TProjectDevice::dckBidder);
    dev.SetBidderID(TInt64(bidder_id));
    dev.LVInfo().FileDate().Clear();
    dev.CheckOZNoPartsHierachy = false;
    if (sample) {
      // The largest heap growth while the document is built and saved.
      dev.OnProgress = [&](TProjectDevice&, TProgAction, int, int) {
        const size_t now = mallinfo2().uordblks;
        if (now > base) peak = std::max(peak, now - base);
      };
    }
    MemoryStream out;
    dev.SetStream(&out);
    dev.WriteBQ(*bq);
    return out.Bytes();
  };
  const QByteArray once = write(false);
  if (priced != positions || once.count("[EP]") != positions) {
    state.SkipWithError("the bid does not carry every price");
    return;
  }
  base = mallinfo2().uordblks;
  write(true);
  for (auto _ : state) benchmark::DoNotOptimize(write(false));
  state.SetItemsProcessed(state.iterations() * positions);
  state.counters["bytes_per_item"] = double(peak) / positions;
}
BENCHMARK(BM_WriteLargeP84)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
