/*
 * Times the GAEB 2000 text format at two levels: encoding and decoding a single value, and loading
 * or saving a whole tender through the parser. The tender is generated by the parser's own writer,
 * so the load benchmark reads what SaveToStream produced. Value coding and loading are each
 * checked once before timing, and a failed check skips the timed loop.
 */
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>

#include "foundation/Stream.h"
#include "gaeb/Utils.HierPars.GAEB2000.h"

namespace {

// A long text with the occasional syntax character, as item texts carry them.
QString MakeText(int64_t length) {
  // Whole pieces are appended until the length is reached, then the surplus is cut: a length of 70
  // takes two pieces of 47 characters and drops the last 24.
  QString text;
  text.reserve(length);
  const QString piece = QStringLiteral("Mauerwerk aus Kalksandstein [KS 20] & Mörtel | ");
  while (text.size() < length) text += piece;
  text.truncate(length);
  return text;
}

void BM_EncodeDecodeValue(benchmark::State& state) {
  const QString text = MakeText(state.range(0));
  if (DecodeDA2Value(EncodeDA2Value(text), false) != text) state.SkipWithError("round trip differs");
  for (auto _ : state) {
    QString value = DecodeDA2Value(EncodeDA2Value(text), false);
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations());
  // A QString holds two bytes per UTF-16 unit, so 64 characters count as 128 bytes.
  state.counters["bytes_per_item"] = double(text.size() * 2);
}
BENCHMARK(BM_EncodeDecodeValue)->RangeMultiplier(8)->Range(64, 1 << 15);

// A tender of `items` positions laid out as the device writes it: each item a section with its
// number, quantity, unit, short text and a long text of several lines (over the in-memory limit).
QByteArray MakeTender(int64_t items) {
  TGAEB2000Parser parser;
  parser.SetWriteOffset(2);
  TCustomEntry* root = parser.AddFolder(QStringLiteral("GAEB"));
  TCustomEntry* info = root->AddFolder(QStringLiteral("GAEBInfo"));
  info->AddProp(QStringLiteral("Version"), QStringLiteral("1.1"));
  info->AddProp(QStringLiteral("Zeichensatz"), QStringLiteral("ANSI"));
  TCustomEntry* body = root->AddFolder(QStringLiteral("LV"))->AddFolder(QStringLiteral("Positionen"));
  const QString line_break = QStringLiteral("\r\n");
  const QString long_text = MakeText(70) + line_break + MakeText(70) + line_break + MakeText(40);
  for (int64_t i = 0; i < items; ++i) {
    TCustomEntry* item = body->AddFolder(QStringLiteral("Position"));
    // Four is a minimum width: item 7 gets 01.02.0007, while items from 10000 on get five digits.
    item->AddProp(QStringLiteral("OZ"), QStringLiteral("01.02.%1").arg(i, 4, 10, QChar(u'0')));
    item->ForceProperty(QStringLiteral("Menge"))->SetNumber(3, 12.5 + double(i));
    item->AddProp(QStringLiteral("Einheit"), QStringLiteral("m²"));
    item->AddProp(QStringLiteral("Kurztext"), QStringLiteral("Mauerwerk KS 20 cm"));
    item->AddProp(QStringLiteral("Langtext"), long_text);
  }
  MemoryStream stream;
  parser.SaveToStream(stream);
  return stream.Bytes();
}

void BM_LoadTender(benchmark::State& state) {
  const QByteArray file = MakeTender(state.range(0));
  {
    TGAEB2000Parser check;
    MemoryStream stream(file);
    check.LoadFromStream(stream);
    // The 4 are the folders around the items: GAEB, GAEBInfo, LV and Positionen. With 1,024 items
    // the count must be 1,028.
    if (check.SyntaxErrors() != 0 || check.TotalFolderCount() != state.range(0) + 4) {
      state.SkipWithError("the tender does not read back");
    }
  }
  for (auto _ : state) {
    // Parser and stream are new in each pass, so every load starts with an empty tree at the start
    // of the file; setting up and destroying both is part of the time.
    TGAEB2000Parser parser;
    parser.SetUseMemOnly(state.range(1) != 0);
    MemoryStream stream(file);
    parser.LoadFromStream(stream);
    benchmark::DoNotOptimize(parser.FolderCount());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  // This is the file's size per position, with the header's share included, not the heap in use.
  state.counters["bytes_per_item"] = double(file.size()) / double(state.range(0));
}
// Second argument 1: long values stay in memory instead of the temporary file.
BENCHMARK(BM_LoadTender)
    ->ArgsProduct({benchmark::CreateRange(1 << 10, 1 << 16, 4), {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_SaveTender(benchmark::State& state) {
  const QByteArray file = MakeTender(state.range(0));
  TGAEB2000Parser parser;
  parser.SetWriteOffset(2);
  MemoryStream source(file);
  // Loaded once outside the timing; every pass then saves this same tree into an empty stream of
  // its own.
  parser.LoadFromStream(source);
  for (auto _ : state) {
    MemoryStream stream;
    parser.SaveToStream(stream);
    benchmark::DoNotOptimize(stream.Size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["bytes_per_item"] = double(file.size()) / double(state.range(0));
}
BENCHMARK(BM_SaveTender)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond);

}  // namespace
