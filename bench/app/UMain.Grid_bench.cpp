// The tree and grid of the main window on a large tender: opening it into the window until tree and
// grid are painted, building the paintable grid after opening, painting one screen page at a random
// place, and a typed unit price posted with the rows the user then sees renewed. The tender is the DA XML tender of the
// gaeb benchmarks (bench/gaeb/LargeX83.h: long texts, bidder complements, split unit prices on some positions), opened
// by the controller in the program's main window (offscreen) and priced once, outside the timed parts.
#include <malloc.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeView>

#include "app/Initialize.h"
#include "app/UGlobals.h"
#include "app/UProject.h"
#include "app/widgets/Initialize.h"
#include "app/widgets/UMain.GridView.h"
#include "app/widgets/UMain.Tree.h"
#include "bench/gaeb/LargeX83.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "text/widgets/Initialize.h"

namespace {

constexpr int kPositions = 50000;
constexpr int kPageWidth = 1280;
constexpr int kPageHeight = 800;

size_t HeapBytes() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// The offscreen application with the program's start-up and settings in a folder of the process's
// own; made once and kept to the process's end.
struct Application {
  QTemporaryDir dir;

  Application() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "bench_app";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    app::initialize();
    text::widgets::initialize();
    app::widgets::initialize();
    SettingsLocation location;
    location.program_file = dir.filePath(QStringLiteral("ruzodadarizadid"));
    location.user_config_dir = dir.filePath(QStringLiteral("config"));
    location.may_write = [](const QString&, uint32_t) { return false; };
    SetSettingsLocation(location);
  }

  // The large tender of `positions` positions as a file in the folder.
  QString WriteTender(int positions) const {
    const QString file = dir.filePath(QStringLiteral("large-%1.X83").arg(positions));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(gaeb_bench::MakeLargeX83(positions)) < 0) std::abort();
    return file;
  }
};

Application& App() {
  static Application* application = new Application();
  return *application;
}

// The main window with the large tender open and priced; built once per process and kept to its end
// (the window and the application are never torn down: the process ends after the benchmarks).
struct OpenTender {
  TwnMain* main = nullptr;
  TTreeGridPage* page = nullptr;
  std::vector<int> position_rows;  // grid rows of positions with a unit price of their own
  QHash<TBQItem*, int> sum_rows;   // BQ or section -> its sum row

  OpenTender() {
    const QString file = App().WriteTender(kPositions);
    main = new TwnMain();
    main->Proj().Load(file);
    page = dynamic_cast<TTreeGridPage*>(main->Page(MainPageKind::kTreeAndGrid));
    if (page == nullptr) std::abort();
    Price();
    page->ProjectAfterOpen();
    page->FinishMarks();  // the marks of the priced bid
    const std::vector<TItemRec>& rows = page->GridModel().Items();
    for (size_t r = 0; r < rows.size(); ++r) {
      if (rows[r].Kind == iekSum) sum_rows.insert(rows[r].Item, int(r));
      if (rows[r].Kind == iekItem && rows[r].Item->IsUPAble() && !rows[r].Item->IsUPSplitt())
        position_rows.push_back(int(r));
    }
  }

  // Every position gets a price (or its components), every tenth of them a quantity of its own.
  void Price() {
    const int64_t bidder = main->Proj().BidderID().Value();
    int n = 0;
    for (const TItemRec& rec : page->GridModel().Items()) {
      if (rec.Kind != iekItem || !rec.Item->IsUPAble()) continue;
      TBQBiddData* bid = rec.Item->GetBiddData(bidder);
      if (rec.Item->IsUPSplitt()) {
        bid->SetUPVal(ukUP1, Currency::FromRaw(100000 + 37 * n));
        bid->SetUPVal(ukUP2, Currency::FromRaw(25000 + 11 * n));
      } else {
        bid->FUP().SetAsCurrency(Currency::FromRaw(125000 + 53 * n));
      }
      bid->Post();
      ++n;
    }
  }
};

OpenTender& Tender() {
  static OpenTender* tender = new OpenTender();
  return *tender;
}

// The user's wait after choosing a tender: the 20,000 positions of the gaeb benchmarks' tender
// (BM_ReadLargeX83) opened into the shown main window (offscreen, 1024 x 700) until tree and grid are
// painted: reading, the tree and grid models, the column widths and the first paint. The window is
// emptied outside the timed part.
void BM_OpenTenderWindow(benchmark::State& state) {
  const int positions = static_cast<int>(state.range(0));
  const QString file = App().WriteTender(positions);
  TwnMain main;
  main.resize(1024, 700);
  main.show();
  QApplication::processEvents();
  auto* page = dynamic_cast<TTreeGridPage*>(main.Page(MainPageKind::kTreeAndGrid));
  if (page == nullptr) std::abort();
  // Checked once before timing: every position has its row.
  main.OpenGAEBFile(file);
  int rows = 0;
  for (const TItemRec& rec : page->GridModel().Items()) rows += rec.Kind == iekItem && rec.Item->Kind() == ikPosition;
  if (rows != positions || !main.Tree->isVisible() || !page->Grid()->isVisible()) {
    state.SkipWithError("the tender does not open whole into the window");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    main.Proj().Close();
    QApplication::processEvents();
    state.ResumeTiming();
    main.OpenGAEBFile(file);
    main.Tree->repaint();
    page->Grid()->repaint();
  }
  state.SetItemsProcessed(state.iterations() * positions);
}
BENCHMARK(BM_OpenTenderWindow)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening's share of the grid until its first paint: tree model, grid rows with their dictionary, the
// views' reset and the texts of the first screen (40 rows). The completion marks follow in slices
// from the event loop (BM_GridCompletionMarks).
void BM_GridModelBuild(benchmark::State& state) {
  OpenTender& t = Tender();
  TItemGridModel& grid = t.page->GridModel();
  static double bytes_per_item = 0;
  if (bytes_per_item == 0) {
    t.page->ProjectBeforeClose();
    const size_t before = HeapBytes();
    t.page->ProjectAfterOpen();
    bytes_per_item = static_cast<double>(HeapBytes() - before) / t.page->TreeModel().TotalItemCount();
  }
  for (auto _ : state) {
    t.page->ProjectAfterOpen();
    for (int r = 0; r < 40; ++r) {
      for (int c = 0; c < kItemGridColumnCount; ++c) benchmark::DoNotOptimize(grid.data(grid.index(r, c)));
    }
  }
  const int items = t.page->TreeModel().TotalItemCount();
  state.SetItemsProcessed(state.iterations() * items);
  state.counters["bytes_per_item"] = bytes_per_item;
  state.counters["items"] = items;
}
BENCHMARK(BM_GridModelBuild)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The completion marks of the whole tender after opening (all slices together): every item checked
// for price, quantity, markup and text entries, every section from its children.
void BM_GridCompletionMarks(benchmark::State& state) {
  OpenTender& t = Tender();
  for (auto _ : state) {
    state.PauseTiming();
    t.page->ProjectAfterOpen();
    state.ResumeTiming();
    t.page->FinishMarks();
  }
  const TBQTreeModel& tree = t.page->TreeModel();
  benchmark::DoNotOptimize(tree.IsComplete(tree.ChildrenOf(nullptr).front()));
  state.SetItemsProcessed(state.iterations() * tree.TotalItemCount());
}
BENCHMARK(BM_GridCompletionMarks)->Unit(benchmark::kMillisecond);

// The widths of the amount columns after opening (all slices together): every quantity, unit price
// and total of the tender formatted, the longest measured.
void BM_GridAmountWidths(benchmark::State& state) {
  OpenTender& t = Tender();
  for (auto _ : state) {
    state.PauseTiming();
    t.page->ProjectAfterOpen();
    state.ResumeTiming();
    t.page->FinishAmounts();
  }
  benchmark::DoNotOptimize(t.page->Grid()->columnWidth(igcTotal));
  state.SetItemsProcessed(state.iterations() * t.page->GridModel().rowCount());
}
BENCHMARK(BM_GridAmountWidths)->Unit(benchmark::kMillisecond);

// One screen page of the grid (1280 x 800 pixels, header and about 30 rows) painted into an image
// at a random row.
void BM_GridScrollPage(benchmark::State& state) {
  OpenTender& t = Tender();
  TItemGridView& grid = *t.page->Grid();
  TItemGridModel& model = t.page->GridModel();
  grid.setParent(nullptr);  // out of the window's layout, so the page has exactly its size
  grid.resize(kPageWidth, kPageHeight);
  grid.show();
  QImage image(kPageWidth, kPageHeight, QImage::Format_ARGB32_Premultiplied);
  std::mt19937 random(48);
  std::uniform_int_distribution<int> rows(0, model.rowCount() - 1);
  for (auto _ : state) {
    grid.scrollTo(model.index(rows(random), 0), QAbstractItemView::PositionAtTop);
    grid.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GridScrollPage)->Unit(benchmark::kMillisecond);

// "12,5" (and "13,5", so that each entry changes the price) typed into the unit price of a random
// position through the grid's editor and posted, then the texts the user sees change: the row, the
// sum rows of its sections and the BQ, VAT and gross.
void BM_PriceEntryRetotal(benchmark::State& state) {
  OpenTender& t = Tender();
  TItemGridView& grid = *t.page->Grid();
  TItemGridModel& model = t.page->GridModel();
  TBQTreeModel& tree = t.page->TreeModel();
  QStyleOptionViewItem option;
  auto* editor = static_cast<QLineEdit*>(
      grid.itemDelegate()->createEditor(grid.viewport(), option, model.index(t.position_rows.front(), igcUP)));
  std::mt19937 random(48);
  std::uniform_int_distribution<size_t> pick(0, t.position_rows.size() - 1);
  const QString texts[] = {QStringLiteral("12,5"), QStringLiteral("13,5")};
  int64_t entries = 0;
  for (auto _ : state) {
    const int row = t.position_rows[pick(random)];
    const QModelIndex cell = model.index(row, igcUP);
    editor->setProperty("ruzuOpened", false);
    grid.itemDelegate()->setEditorData(editor, cell);
    t.page->EditorTextEdited(texts[entries++ % 2]);
    t.page->PostItemEdits();
    for (int c = 0; c < kItemGridColumnCount; ++c) benchmark::DoNotOptimize(model.data(model.index(row, c)));
    TBQItem* bq = nullptr;
    for (TBQItem* p = tree.ParentOf(model.GetRowItem(row)); p != nullptr; p = tree.ParentOf(p)) {
      const int sum = t.sum_rows.value(p);
      benchmark::DoNotOptimize(model.data(model.index(sum, igcTotal)));
      benchmark::DoNotOptimize(model.data(model.index(sum, igcAfterDiscount)));
      bq = p;
    }
    for (int extra : {1, 2}) {
      benchmark::DoNotOptimize(model.data(model.index(t.sum_rows.value(bq) + extra, igcTotal)));
      benchmark::DoNotOptimize(model.data(model.index(t.sum_rows.value(bq) + extra, igcAfterDiscount)));
    }
  }
  grid.SetEditor(nullptr);
  delete editor;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PriceEntryRetotal)->Unit(benchmark::kMicrosecond);

}  // namespace
