// Item texts kept in the paged temporary file: storing and reading the long texts of a tender.
#include <benchmark/benchmark.h>

#include <vector>

#include "persistence/OP.Core.h"
#include "persistence/OP.Fields.h"
#include "persistence/OP.PagedStream.h"

namespace {

class TBenchText : public TOPObject {
  OP_CLASS(TBenchText, TOPObject)
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID))
  OP_FIELD(TOPMemoField, FMemText)
  OP_FIELD(TOPMemoField, FPagedText, OPFieldInfoLoadKind(flkPaged))
};

QString ItemText(int i) {
  QString text;
  for (int line = 0; line < 6; ++line)
    text += QStringLiteral("Position %1, Zeile %2: Stahlbeton C30/37, Schalung glatt, einschl. Bewehrung.\r\n")
                .arg(i)
                .arg(line);
  return text;
}

std::vector<TOPPtr<TBenchText>> MakeRecords(int n) {
  std::vector<TOPPtr<TBenchText>> records;
  records.reserve(n);
  for (int i = 0; i < n; ++i) records.emplace_back(TBenchText::Create(nullptr, nullptr));
  return records;
}

// Store a text into every record, then read them all back. range(1): 0 memory, 1 paged file.
void BM_StoreAndReadItemTexts(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool paged = state.range(1) == 1;
  std::vector<QString> texts;
  for (int i = 0; i < n; ++i) texts.push_back(ItemText(i));
  {
    auto check = MakeRecords(1);
    TOPField f = paged ? TOPField(check[0]->FPagedText()) : TOPField(check[0]->FMemText());
    f.SetAsString(texts[0]);
    if (f.AsString() != texts[0]) state.SkipWithError("text does not read back");
  }
  for (auto _ : state) {
    auto records = MakeRecords(n);
    for (int i = 0; i < n; ++i) (paged ? records[i]->FPagedText() : records[i]->FMemText()).SetAsString(texts[i]);
    qsizetype total = 0;
    for (int i = 0; i < n; ++i) total += (paged ? records[i]->FPagedText() : records[i]->FMemText()).AsString().size();
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StoreAndReadItemTexts)
    ->ArgsProduct({benchmark::CreateRange(1 << 10, 1 << 16, 8), {0, 1}})
    ->Unit(benchmark::kMillisecond);

// Appending to one stream in small pieces: chunk after chunk is linked behind the last.
void BM_PagedStreamAppend(benchmark::State& state) {
  struct Tag {};
  const QByteArray piece(static_cast<qsizetype>(state.range(0)), 'x');
  for (auto _ : state) {
    TGenericPagedFileStream<Tag> s;
    for (int i = 0; i < 1000; ++i) s.Write(piece.constData(), piece.size());
    benchmark::DoNotOptimize(s.Size());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_PagedStreamAppend)->RangeMultiplier(8)->Range(16, 4096);

}  // namespace
