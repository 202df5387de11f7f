// Reading GAEB 90 tenders made of nearly nothing but one record kind: a small BQ with millions of
// pre-remark lines before it, or one item with millions of lines of its short text, long text,
// caption, building data or cost groups, a header of millions of project lines, records of an
// unknown kind or with unreadable numbers, lines of 64 KB, and a file without line breaks. A file
// of such records took up to 13 times its size (or minutes, where each record copied all before
// it); each kind now keeps to the reader's bounds. Items are the records of the file; bytes_per_item
// is the most memory the read held (heap and pooled records, looked at every 256 records and at its
// end) per record, and peak_per_file_byte the same against the file's size.
//
// The files have 8 MB; RUZU_BENCH_DENSE_MB sets another size (below 128).
#include <malloc.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

#include <QByteArray>
#include <QString>

#include "foundation/Exceptions.h"
#include "foundation/Stream.h"
#include "gaeb/Initialize.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB._90.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "model/RUZU.DB.Project.h"
#include "persistence/Initialize.h"
#include "persistence/internal/RecordPool.h"

namespace {

enum class Kind : int {
  kPreRemarks,
  kShortText,
  kLongText,
  kCaptions,
  kBuildingData,
  kProjectLines,
  kCostGroups,
  kUnknown,
  kBadNumbers,
  kWideLines,
  kNoLineBreaks,
};

int64_t FileBytes() {
  const char* mb = std::getenv("RUZU_BENCH_DENSE_MB");
  const int64_t size = mb != nullptr && *mb != 0 ? std::atoll(mb) : 8;
  return (size > 0 && size < 128 ? size : 8) << 20;
}

// The tender: the header, a section with one position, then the mass, then the end; or the mass of
// pre-remarks (project lines) before the header (before the section).
struct DenseFile {
  QByteArray bytes;
  int64_t records = 0;
};

DenseFile MakeDenseD83(Kind kind, int64_t size) {
  DenseFile file;
  const int width = kind == Kind::kWideLines ? 65536 : 74;
  const QByteArray breaks = kind == Kind::kNoLineBreaks ? QByteArray() : QByteArray("\r\n");
  const auto record = [&file, &breaks, width](const QByteArray& body) {
    ++file.records;
    file.bytes += body.leftJustified(width, ' ', true) +
                  QByteArray::number(file.records % 1000000).rightJustified(6, '0') + breaks;
  };
  const auto head = [&record] {
    record("00        83LV-1                                              1122PPPPI90 ");
    record("01Dicht                                   15.03.10");
    record("08EUR   Euro");
  };
  const auto section = [&record] {
    record("1101");
    record("12Rohbau");
    record("110101");
    record("12Mauerwerk");
  };
  const auto position = [&record] {
    record("2101010010 NNN         00000010000m2");
    record("25Mauerwerk");
  };
  const auto mass = [&file, size](const std::function<void(int64_t)>& one) {
    for (int64_t i = 0; file.bytes.size() < size; ++i) one(i);
  };
  const auto numbered = [&record](const char* type, const char* text) {
    return [&record, type, text](int64_t i) { record(QByteArray(type) + text + QByteArray::number(i)); };
  };
  file.bytes.reserve(size + 65536);
  switch (kind) {
    case Kind::kPreRemarks:
    case Kind::kWideLines:
      record("T0");
      mass(numbered("T1", "Vorbemerkung Zeile "));
      record("T9");
      head();
      section();
      position();
      break;
    case Kind::kProjectLines:
      head();
      mass(numbered("02", "Projektbeschreibung Zeile "));
      section();
      position();
      break;
    case Kind::kCaptions:
      head();
      record("1101");
      mass(numbered("12", "Überschrift Zeile "));
      record("110101");
      position();
      break;
    case Kind::kCostGroups:
      head();
      section();
      position();
      mass([&record](int64_t) { record("27331"); });
      break;
    default: {
      head();
      section();
      position();
      const char* lines[] = {"", "25Kurztextzeile ", "2601BLangtextzeile ",      "", "79DBD-Zeile ",       "",
                             "", "05Unbekannt ",     "2301010010 xxxxxxxxxxxx ", "", "26   Langtextzeile "};
      mass(numbered("", lines[static_cast<int>(kind)]));
      break;
    }
  }
  record("310101");
  record("3101");
  record("99");
  return file;
}

// Memory in use: the heap (mapped blocks included) without the record pool's slabs, plus the pooled
// record blocks handed out. The pool keeps its slabs for the process's life, so after the first read
// a read takes its records from slabs already counted: only the blocks in use tell each read alike.
size_t HeapBytes() {
  const struct mallinfo2 info = mallinfo2();
  const persistence::internal::RecordPoolStats pool = persistence::internal::GetRecordPoolStats();
  return info.uordblks + info.hblkhd - pool.slab_bytes + pool.used_bytes;
}

struct Project {
  Project() {
    context = TOPContextNull::Create();
    project = TOPPtr<TProject>(TProject::Create(nullptr, context.get()));
  }
  TOPPtr<TOPContextNull> context;
  TOPPtr<TProject> project;
};

// Reads `stream` into `project` as the program opens a tender; `look` is called every 256th record
// and once at the end, while the reader still holds what it read. False when the tender is refused
// (the file without line breaks is one line without an end record).
bool ReadDense(TProject* project, MemoryStream& stream, const std::function<void()>& look) {
  TGaeb90Device device(project);
  device.SetOnVerifyError([](TProjectDevice&, TItemErrors&) {});
  device.CompleteCGs = true;  // as the program opens a tender: the cost groups get their systems
  device.OnProgress = [&](TProjectDevice&, TProgAction, int position, int) {
    if (position % 256 == 0) look();
  };
  device.SetStream(&stream);
  bool whole = true;
  try {
    benchmark::DoNotOptimize(device.ReadBQ());
  } catch (const Exception&) {
    whole = false;
  }
  look();
  return whole;
}

void BM_ReadDenseD83(benchmark::State& state) {
  persistence::initialize();
  gaeb::initialize();
  const auto kind = static_cast<Kind>(state.range(0));
  const DenseFile file = MakeDenseD83(kind, FileBytes());
  // A small file of the kind read first: what a reader makes once in a process (tables, texts) is
  // then made before the measured reads, so that every repetition measures the same.
  {
    const Project warm;
    const DenseFile small = MakeDenseD83(kind, 64 << 10);
    MemoryStream stream(small.bytes);
    ReadDense(warm.project.get(), stream, [] {});
  }
  size_t peak = 0;
  bool whole = true;
  for (auto _ : state) {
    state.PauseTiming();
    auto p = std::make_unique<Project>();
    MemoryStream stream(file.bytes);
    const size_t before = HeapBytes();
    state.ResumeTiming();
    // The heap while the records are read, every 256th record and at the end.
    whole = ReadDense(p->project.get(), stream, [&] { peak = std::max(peak, HeapBytes() - before); }) && whole;
    state.PauseTiming();
    p.reset();
    state.ResumeTiming();
  }
  if (!whole && kind != Kind::kNoLineBreaks) state.SkipWithError("the tender was refused");
  state.SetItemsProcessed(state.iterations() * file.records);
  state.SetBytesProcessed(state.iterations() * file.bytes.size());
  state.counters["bytes_per_item"] = static_cast<double>(peak) / static_cast<double>(file.records);
  state.counters["peak_per_file_byte"] = static_cast<double>(peak) / static_cast<double>(file.bytes.size());
  gaeb::finalize();
}
BENCHMARK(BM_ReadDenseD83)
    ->ArgName("kind")
    ->DenseRange(static_cast<int>(Kind::kPreRemarks), static_cast<int>(Kind::kNoLineBreaks))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
