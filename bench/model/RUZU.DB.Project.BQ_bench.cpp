// Building a tender-sized BQ (what opening a tender costs in model work) and the two lookups a
// reader and the bid read-back make per item: by ID and a neighbour by number.
#include <malloc.h>

#include <benchmark/benchmark.h>

#include <vector>

#include "model/Initialize.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "model/RUZU.DB.Project.h"
#include "persistence/Initialize.h"

namespace {

// Sections on three levels below the root, ten per level; every leaf section holds a remark,
// positions and a markup item: 1 + 10 + 100 + 1000 * (1 + 47 + 1) = 50,111 items in five levels.
constexpr int kSectionsPerLevel = 10;
constexpr int kPositionsPerSection = 47;

struct Project {
  Project() {
    persistence::initialize();
    model::initialize();
    context = TOPContextNull::Create();
    project = TOPPtr<TProject>(TProject::Create(nullptr, context.get()));
    project->FCurrency().SetAsString(QStringLiteral("EUR"));
  }
  ~Project() {
    project.reset();
    context.reset();
    model::finalize();
    persistence::finalize();
  }
  TOPPtr<TOPContextNull> context;
  TOPPtr<TProject> project;
};

QString Part(int n, int width) { return QString::number(n).rightJustified(width, u'0'); }

TBQItem* AddItem(TBQItem* parent, TItemKind kind, const QString& no) {
  TBQItem* item = parent->Add(kind);
  if (!no.isEmpty()) item->FNo().SetAsString(no);
  if (kind == ikPosition || kind == ikMarkup) {
    TBQCalcData* estimate = item->CalcDataEstimate();
    estimate->FQuantity().SetAsFloat(kind == ikMarkup ? 5.0 : 12.5);
    if (kind == ikPosition) {
      item->FUPUnit().SetAsString(QStringLiteral("m2"));
      estimate->FUP().SetAsCurrency(Currency::FromDouble(23.45));
    }
  }
  item->Post();
  return item;
}

// Builds and posts the whole BQ in the project's list; the number of items.
int BuildBQ(TProject& project) {
  TBQItem* root = project.Content()->BQs()->Add();
  root->SetKind(ikBQ);
  root->FNo().SetAsString(QStringLiteral("1"));
  root->Post();
  int count = 1;
  for (int a = 1; a <= kSectionsPerLevel; ++a) {
    TBQItem* s1 = AddItem(root, ikStruct, Part(a, 2));
    ++count;
    for (int b = 1; b <= kSectionsPerLevel; ++b) {
      TBQItem* s2 = AddItem(s1, ikStruct, Part(a, 2) + u'.' + Part(b, 2));
      ++count;
      for (int c = 1; c <= kSectionsPerLevel; ++c) {
        const QString prefix = Part(a, 2) + u'.' + Part(b, 2) + u'.' + Part(c, 2) + u'.';
        TBQItem* s3 = AddItem(s2, ikStruct, Part(a, 2) + u'.' + Part(b, 2) + u'.' + Part(c, 2));
        AddItem(s3, ikRemark, QString());
        for (int p = 1; p <= kPositionsPerSection; ++p) AddItem(s3, ikPosition, prefix + Part(p * 10, 4));
        AddItem(s3, ikMarkup, prefix + QStringLiteral("9000"));
        count += 2 + kPositionsPerSection + 1;
      }
    }
  }
  return count;
}

size_t HeapBytes() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

void BM_BuildBQ(benchmark::State& state) {
  int items = 0;
  // The first build in the process: later builds reuse the record pool's blocks, which the heap
  // figures no longer show.
  static double bytes_per_item = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto project = std::make_unique<Project>();
    const size_t before = HeapBytes();
    state.ResumeTiming();
    items = BuildBQ(*project->project);
    state.PauseTiming();
    // Records, views, the index and the numbers' texts: everything the build allocated.
    if (bytes_per_item == 0) bytes_per_item = static_cast<double>(HeapBytes() - before) / items;
    project.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * items);
  state.counters["bytes_per_item"] = bytes_per_item;
  state.counters["items"] = items;
}
BENCHMARK(BM_BuildBQ)->Unit(benchmark::kMillisecond)->MinTime(3.0);

struct BuiltBQ {
  BuiltBQ() {
    BuildBQ(*p.project);
    list = p.project->Content()->BQs();
    list->FirstChild()->Enum([this](TBQItem* item) { items.push_back(item); }, false);
  }
  Project p;
  TBQItemList* list = nullptr;
  std::vector<TBQItem*> items;  // tree order
};

void BM_FindItemByID(benchmark::State& state) {
  BuiltBQ bq;
  std::vector<int64_t> ids;
  for (TBQItem* item : bq.items) ids.push_back(item->FID().AsLargeInt());
  // Spread over the tree, not in tree order.
  std::vector<int64_t> order;
  for (size_t i = 0; i < ids.size(); ++i) order.push_back(ids[(i * 7919) % ids.size()]);
  for (size_t i = 0; i < 100; ++i)
    if (bq.list->FindItem(order[i])->FID().AsLargeInt() != order[i]) state.SkipWithError("wrong item");
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(bq.list->FindItem(order[i]));
    if (++i == order.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindItemByID);

// A reader resolving a reference: from each position, the position ten places before it, by its
// number written with other leading zeros.
void BM_FindNeighbourNr(benchmark::State& state) {
  BuiltBQ bq;
  struct Query {
    TBQItem* from;
    QString no;
    TBQItem* expected;
  };
  std::vector<Query> queries;
  for (size_t i = 10; i < bq.items.size(); ++i) {
    TBQItem* from = bq.items[i];
    TBQItem* target = bq.items[i - 10];
    if (from->Kind() != ikPosition || target->Kind() != ikPosition) continue;
    QString no = target->FNo().AsString();
    no.replace(QStringLiteral(".0"), QStringLiteral(".00"));
    queries.push_back({from, no, target});
  }
  for (size_t i = 0; i < queries.size(); i += 997) {
    const Query& q = queries[i];
    if (q.from->FindNeighbourNr(q.no, true, {ikPosition, ikMarkup}, false, false) != q.expected ||
        q.from->FindNeighbourNrByWalk(q.no, true, {ikPosition, ikMarkup}, false, false) != q.expected)
      state.SkipWithError("wrong neighbour");
  }
  size_t i = 0;
  for (auto _ : state) {
    const Query& q = queries[i];
    benchmark::DoNotOptimize(q.from->FindNeighbourNr(q.no, true, {ikPosition, ikMarkup}, false, false));
    if (++i == queries.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindNeighbourNr);

}  // namespace
