// Opening a GAEB 90 tender: the header probe and the whole BQ read into a fresh project, what the
// user waits for after choosing a D83 file. Saving the bid of that tender as a D84.
#include <malloc.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <QFile>
#include <QString>

#include "foundation/Stream.h"
#include "foundation/Utils.StrFct.h"
#include "gaeb/Initialize.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB._90.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "model/RUZU.DB.Project.h"
#include "persistence/Initialize.h"

namespace {

// 20 lots of 10 sections of 100 positions: 20,000 positions, each with its prices, a short-text
// line and three long-text lines, as a tender of that size comes.
constexpr int kLots = 20;
constexpr int kSections = 10;
constexpr int kPositions = 100;

QString Rec(const char* type, std::initializer_list<std::pair<int, QString>> fields) {
  QString line = QString::fromLatin1(type).leftJustified(74, u' ');
  for (const auto& [column, text] : fields) line.replace(column - 1, text.size(), text);
  return line;
}

QString Digits(int n, int width) { return QString::number(n).rightJustified(width, u'0'); }

// The D83 in the DOS code page, made the same way every time.
QByteArray MakeLargeD83(int& positions) {
  QByteArray file;
  int number = 0;
  auto add = [&](const QString& record) {
    file += StrToOemStr(record);
    file += StrToOemStr(Digits(++number, 6));
    file += "\r\n";
  };
  add(Rec("00", {{11, u"83"_qs}, {13, u"L"_qs}, {14, u"BENCH-1"_qs}, {63, u"1122PPPPI"_qs}, {72, u"90"_qs}}));
  add(Rec("01", {{3, u"Großer Neubau"_qs}, {43, u"01.02.24"_qs}}));
  add(Rec("02", {{3, u"Projekt"_qs}}));
  add(Rec("08", {{3, u"EUR"_qs}, {9, u"Euro"_qs}}));
  positions = 0;
  for (int a = 1; a <= kLots; ++a) {
    add(Rec("11", {{3, Digits(a, 2)}, {17, u"Los"_qs}}));
    add(Rec("12", {{3, u"Los "_qs + QString::number(a)}}));
    for (int b = 1; b <= kSections; ++b) {
      const QString section = Digits(a, 2) + Digits(b, 2);
      add(Rec("11", {{3, section}}));
      add(Rec("12", {{3, u"Mauerarbeiten"_qs}}));
      for (int p = 1; p <= kPositions; ++p) {
        const QString oz = section + Digits(p * 10, 4);
        add(Rec("21", {{3, oz}, {12, u"NNN"_qs}, {23, u" 00000012500"_qs}, {35, u"m2"_qs}}));
        add(Rec("23", {{3, oz}, {12, u" 0000004"_qs + Digits(p % 100, 2) + u"50"_qs}}));
        add(Rec("25", {{3, u"Mauerwerk aus Kalksandstein"_qs}}));
        add(Rec("26", {{6, u"Mauerwerk aus Kalksandstein, Mörtelgruppe IIa,"_qs}}));
        add(Rec("26", {{6, u"Wanddicke 24 cm, einschließlich Stürze"_qs}}));
        add(Rec("26", {{6, u"und Anschlüsse an vorhandene Bauteile."_qs}}));
        ++positions;
      }
      add(Rec("31", {{3, section}}));
    }
    add(Rec("31", {{3, Digits(a, 2)}}));
  }
  add(Rec("99", {{22, u"1900"_qs}}));
  return file;
}

// A file named by RUZU_BENCH_D83 instead, when set.
QByteArray Input(int& positions) {
  if (const char* path = std::getenv("RUZU_BENCH_D83"); path && *path) {
    QFile file(QString::fromLocal8Bit(path));
    positions = 0;
    if (file.open(QIODevice::ReadOnly)) {
      const QByteArray bytes = file.readAll();
      for (const QByteArray& line : bytes.split('\n'))
        if (line.startsWith("21")) ++positions;
      return bytes;
    }
  }
  return MakeLargeD83(positions);
}

struct Project {
  Project() {
    context = TOPContextNull::Create();
    project = TOPPtr<TProject>(TProject::Create(nullptr, context.get()));
    project->FCurrency().SetAsString(QStringLiteral("EUR"));
  }
  TOPPtr<TOPContextNull> context;
  TOPPtr<TProject> project;
};

size_t HeapBytes() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

void BM_ReadLargeD83(benchmark::State& state) {
  persistence::initialize();
  gaeb::initialize();
  int positions = 0;
  const QByteArray file = Input(positions);
  {  // a fast wrong answer is no progress: the first read must find every position
    Project p;
    MemoryStream stream(file);
    TGaeb90Device device(p.project.get());
    device.SetStream(&stream);
    TBQItem* root = device.ReadBQ();
    if (!root || root->GetTotalKindCount(TItemKinds{ikPosition}) != positions) state.SkipWithError("wrong BQ");
  }
  double bytes_per_item = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto p = std::make_unique<Project>();
    MemoryStream stream(file);
    const size_t before = HeapBytes();
    state.ResumeTiming();
    TGaeb90Device device(p->project.get());
    const TGAEBKind phase = device.ReadHeader(stream);
    stream.SetPosition(0);
    device.SetStream(&stream);
    TBQItem* root = device.ReadBQ();
    benchmark::DoNotOptimize(phase);
    benchmark::DoNotOptimize(root);
    state.PauseTiming();
    // The project still holds the whole BQ here, which is where the heap peaks.
    if (bytes_per_item == 0 && positions > 0) bytes_per_item = static_cast<double>(HeapBytes() - before) / positions;
    p.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * positions);
  state.counters["bytes_per_item"] = bytes_per_item;
  state.counters["positions"] = positions;
  gaeb::finalize();
}
BENCHMARK(BM_ReadLargeD83)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The bid of the large tender: a bidder's unit price on every position, written to memory as the
// D84 the user saves.
void BM_WriteLargeD84(benchmark::State& state) {
  persistence::initialize();
  gaeb::initialize();
  int positions = 0;
  const QByteArray file = Input(positions);
  Project p;
  TBQItem* root = nullptr;
  int64_t bidder = 0;
  {
    MemoryStream stream(file);
    TGaeb90Device reader(p.project.get());
    reader.SetStream(&stream);
    root = reader.ReadBQ();
    if (!root) {
      state.SkipWithError("no BQ");
      return;
    }
    reader.AN().SetName1(QStringLiteral("Bau GmbH"));
    reader.CreateBidder(*root);
    bidder = reader.BidderID().Value();
  }
  int priced = 0;
  root->Enum(
      [&](TBQItem* item) {
        if (item->Kind() != ikPosition) return;
        TBQBiddData* bidd = item->GetBiddData(bidder);
        bidd->FUP().SetAsCurrency(Currency::FromDouble(40 + (priced++ % 100) * 0.25));
        bidd->Post();
      },
      false);
  size_t before = 0;
  size_t peak = 0;
  auto write = [&](MemoryStream& out) {
    TGaeb90Device dev(p.project.get());
    dev.SetDPKind(gkD84);
    dev.WritePrices = true;
    dev.SetOzFrei(QStringLiteral("1122PPPP"));
    dev.SetDevCalcKind(TProjectDevice::dckBidder);
    dev.SetBidderID(bidder);
    dev.ProjInfo().SetCur(QStringLiteral("EUR"));
    dev.ProjInfo().SetCurLbl(QStringLiteral("Euro"));
    dev.OnProgress = [&](TProjectDevice&, TProgAction, int, int) { peak = std::max(peak, HeapBytes() - before); };
    dev.SetOnVerifyError([](TProjectDevice&, TItemErrors&) {});
    dev.SetStream(&out);
    dev.WriteBQ(*root);
  };
  {  // a fast wrong answer is no progress: every position must carry its record 23
    MemoryStream out;
    write(out);
    if (out.Bytes().count("\r\n23") != positions || priced != positions) state.SkipWithError("wrong bid");
  }
  for (auto _ : state) {
    MemoryStream out;
    before = HeapBytes();
    peak = 0;
    write(out);
    benchmark::DoNotOptimize(out.Bytes().size());
  }
  state.SetItemsProcessed(state.iterations() * positions);
  state.counters["bytes_per_item"] = positions > 0 ? static_cast<double>(peak) / positions : 0;
  state.counters["positions"] = positions;
  gaeb::finalize();
}
BENCHMARK(BM_WriteLargeD84)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
