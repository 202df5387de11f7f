// Creating, filling, posting and walking persistent objects at the size of a large tender.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <vector>

#include "persistence/OP.Core.h"
#include "persistence/OP.Fields.h"

namespace {

// A tree item of 45 fields, shaped like a bill-of-quantities item.
class TBenchItem : public TOPObjHier {
  OP_CLASS(TBenchItem, TOPObjHier, OPIndexInfo(u"", {}), OPIndexInfo(u"BySort", {ikMainSort}))
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID), OPFieldInfoIndex(0, 0))
  OP_FIELD(TOPLargeIntField, FParentID, OPFieldInfoDataKind(fdkParent))
  OP_FIELD(TOPIntegerField, FSortID, OPFieldInfoDataKind(fdkSortID), OPFieldInfoIndex(1, 0))
  OP_FIELD(TOPStringField, FNo, OPFieldInfoSize(40))
  OP_FIELD(TOPStringField, FShortText, OPFieldInfoSize(255))
  OP_FIELD(TOPStringField, FUnit, OPFieldInfoSize(20))
  OP_FIELD(TOPFloatField, FQty)
  OP_FIELD(TOPCurrencyField, FUP)
  OP_FIELD(TOPCurrencyField, FTotal)
  OP_FIELD(TOPSmallIntField, FKind)
  OP_FIELD(TOPStringField, FS1, OPFieldInfoSize(40))
  OP_FIELD(TOPStringField, FS2, OPFieldInfoSize(40))
  OP_FIELD(TOPStringField, FS3, OPFieldInfoSize(40))
  OP_FIELD(TOPStringField, FS4, OPFieldInfoSize(40))
  OP_FIELD(TOPStringField, FS5, OPFieldInfoSize(40))
  OP_FIELD(TOPStringField, FS6, OPFieldInfoSize(40))
  OP_FIELD(TOPStringField, FS7, OPFieldInfoSize(40))
  OP_FIELD(TOPAnsiStringField, FA1, OPFieldInfoSize(12))
  OP_FIELD(TOPIntegerField, FI1)
  OP_FIELD(TOPIntegerField, FI2)
  OP_FIELD(TOPIntegerField, FI3)
  OP_FIELD(TOPIntegerField, FI4)
  OP_FIELD(TOPSmallIntField, FK1)
  OP_FIELD(TOPSmallIntField, FK2)
  OP_FIELD(TOPBooleanField, FB1)
  OP_FIELD(TOPBooleanField, FB2)
  OP_FIELD(TOPBooleanField, FB3)
  OP_FIELD(TOPLargeIntField, FL1)
  OP_FIELD(TOPLargeIntField, FL2)
  OP_FIELD(TOPLargeIntField, FL3)
  OP_FIELD(TOPFloatField, FF1)
  OP_FIELD(TOPFloatField, FF2)
  OP_FIELD(TOPFloatField, FF3)
  OP_FIELD(TOPFloatField, FF4)
  OP_FIELD(TOPFloatField, FF5)
  OP_FIELD(TOPCurrencyField, FC1)
  OP_FIELD(TOPCurrencyField, FC2)
  OP_FIELD(TOPCurrencyField, FC3)
  OP_FIELD(TOPCurrencyField, FC4)
  OP_FIELD(TOPCurrencyField, FC5, OPFieldInfoDataKind(fdkCalculated))
  OP_FIELD(TOPDateTimeField, FD1)
  OP_FIELD(TOPDateTimeField, FD2)
  OP_FIELD(TOPDateField, FD3)
  OP_FIELD(TOPStringField, FS8)
  OP_FIELD(TOPStringField, FS9)
};

class TBenchList : public TOPObjList {
  OP_CLASS(TBenchList, TOPObjList, OPListOf(&TBenchItem::ClassType))
};

// Memory in use: the heap (mapped blocks included) without the record pool's slabs, plus the
// pooled record blocks handed out.
size_t HeapInUse() {
  const struct mallinfo2 mi = mallinfo2();
  const persistence::internal::RecordPoolStats pool = persistence::internal::GetRecordPoolStats();
  return mi.uordblks + mi.hblkhd - pool.slab_bytes + pool.used_bytes;
}

// Item texts as a reader would have them: made before the timed part.
struct Texts {
  std::vector<QString> no, short_text;
  QString unit = QStringLiteral("m2");
  explicit Texts(int n) {
    for (int i = 0; i < n; ++i) {
      no.push_back(QStringLiteral("01.%1.%2").arg(i / 1000, 2, 10, QChar(u'0')).arg(i % 1000, 4, 10, QChar(u'0')));
      short_text.push_back(QStringLiteral("Mauerwerk der Innenwand, Pos %1").arg(i));
    }
  }
};

void Fill(TBenchItem* item, const Texts& t, int i) {
  item->FNo().SetAsString(t.no[i]);
  item->FShortText().SetAsString(t.short_text[i]);
  item->FUnit().SetAsString(t.unit);
  item->FQty().SetAsFloat(1.5 + i);
  item->FUP().SetAsCurrency(Currency::FromRaw(123456));
  item->FTotal().SetAsCurrency(Currency::FromRaw(987654));
  item->FKind().SetAsInteger(2);
  item->FI1().SetAsInteger(i);
  item->FB1().SetAsBoolean(true);
  item->FL1().SetAsLargeInt(i * 7);
}

// Creating free objects of a 45-field class and filling 10 fields of each.
void BM_CreateObjects(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Texts texts(n);
  std::vector<TBenchItem*> items(n);
  double bytes = 0;
  for (auto _ : state) {
    const size_t before = HeapInUse();
    for (int i = 0; i < n; ++i) {
      items[i] = TBenchItem::Create(nullptr, nullptr).release();  // freed below, outside the timing
      Fill(items[i], texts, i);
    }
    bytes = static_cast<double>(HeapInUse() - before) / n;
    state.PauseTiming();
    for (TBenchItem* item : items) item->Free();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["bytes_per_item"] = bytes;
}
BENCHMARK(BM_CreateObjects)->RangeMultiplier(4)->Range(1 << 12, 50000)->Unit(benchmark::kMillisecond);

// Builds a tree of n items over 5 levels under TOPContextNull, posts it with its children (IDs,
// parent references), then walks it in pre-order.
void BM_BuildPostWalkTree(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Texts texts(n);
  double bytes = 0;
  int64_t walked = 0;
  for (auto _ : state) {
    const size_t before = HeapInUse();
    TOPPtr<TOPContextNull> ctx = TOPContextNull::Create();
    TBenchList* roots = TBenchList::Create(ctx.get(), ctx.get());
    roots->Load();
    // Fan-out of 9 per level gives 9 + 81 + 729 + 6561 + ... items over 5 levels.
    int made = 0;
    std::vector<TOPObjHier*> level;
    for (int i = 0; i < 9 && made < n; ++i) {
      auto* item = static_cast<TBenchItem*>(roots->Add());
      Fill(item, texts, made++);
      level.push_back(item);
    }
    for (int depth = 1; depth < 5 && made < n; ++depth) {
      std::vector<TOPObjHier*> next;
      const int per_parent =
          depth == 4 ? (n - made + static_cast<int>(level.size()) - 1) / static_cast<int>(level.size()) : 9;
      for (TOPObjHier* parent : level) {
        for (int k = 0; k < per_parent && made < n; ++k) {
          auto* item = static_cast<TBenchItem*>(parent->Add());
          Fill(item, texts, made++);
          next.push_back(item);
        }
      }
      level = std::move(next);
    }
    for (TOPObject* r = roots->FirstChild(); r; r = r->NextSibling()) r->PostWithChilds();
    walked = 0;
    for (TOPObject* r = roots->FirstChild(); r; r = r->NextSibling()) r->EnumItems([&walked](TOPObject*) { ++walked; });
    bytes = static_cast<double>(HeapInUse() - before) / n;
    benchmark::DoNotOptimize(walked);
    state.PauseTiming();
    ctx.reset();  // frees the list and every item
    state.ResumeTiming();
  }
  if (walked != n) state.SkipWithError("walk did not visit every item");
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["bytes_per_item"] = bytes;
}
BENCHMARK(BM_BuildPostWalkTree)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
