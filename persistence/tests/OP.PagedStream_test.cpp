#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <random>
#include <thread>

#include "persistence/OP.PagedStream.h"
#include "testsupport/TestSupport.h"

namespace {

struct PagedTestTag {};
using PagedStream = TGenericPagedFileStream<PagedTestTag>;

QByteArray Pattern(int size, int seed = 0) {
  QByteArray b(size, Qt::Uninitialized);
  for (int i = 0; i < size; ++i) b[i] = static_cast<char>((i * 7 + seed) % 251 + 1);
  return b;
}

QByteArray ReadAllOf(Stream& s) {
  s.Seek(0, SeekOrigin::kBeginning);
  return s.ReadAll();
}

// The memory stream leaves new bytes undefined; the paged one promises zeros.
void GrowWithZeros(MemoryStream& m, int64_t size) {
  const int64_t old_size = m.Size();
  const int64_t position = m.Position();
  m.SetSize(size);
  if (size > old_size) {
    m.Seek(old_size, SeekOrigin::kBeginning);
    m.WriteBytes(QByteArray(size - old_size, '\0'));
    m.Seek(std::min(position, size), SeekOrigin::kBeginning);
  }
}

TPagedFile::THeader HeaderAt(TPagedFile& file, uint32_t id) {
  unsigned char raw[13];
  EXPECT_EQ(::pread(file.Handle(), raw, 13, (id - 1) * file.PageSize()), 13);
  TPagedFile::THeader h;
  h.PageState = raw[0];
  std::memcpy(&h.NextPage, raw + 1, 4);
  std::memcpy(&h.DataUsed, raw + 5, 4);
  std::memcpy(&h.PageSize, raw + 9, 4);
  return h;
}

void PokeNext(TPagedFile& file, uint32_t id, uint32_t next) {
  ASSERT_EQ(::pwrite(file.Handle(), &next, 4, (id - 1) * file.PageSize() + 1), 4);
}

}  // namespace

TEST(TPagedFile, PageSizeIsAMultipleOfEightAndAtLeast64) {
  EXPECT_EQ(TPagedFile(256).PageSize(), 256);
  EXPECT_EQ(TPagedFile(100).PageSize(), 96);
  EXPECT_EQ(TPagedFile(10).PageSize(), 64);
}

TEST(TPagedFile, ChunkSizesCapRequestsAt65535Bytes) {
  TPagedFile file(256);
  struct Case {
    uint32_t count;
    bool no_cap;
    uint32_t size;
  };
  const Case cases[] = {
      {1, false, 256},        {243, false, 256},
      {244, false, 512},      {65535, false, 65792},  // 257 pages, capacity 65,779
      {100000, false, 65792}, {100000, true, 100096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << (c.no_cap ? " without cap" : ""));
    EXPECT_EQ(file.ChunkSize(c.count, c.no_cap), c.size);
  }
}

TEST(TPagedFileStream, FillsAChunkBeforeLinkingTheNext) {
  PagedStream s;
  TPagedFile& file = *PagedStream::ThreadFile();
  const int64_t base = file.FileSize();
  const QByteArray all = Pattern(244);
  EXPECT_EQ(s.Write(all.constData(), 100), 100);
  EXPECT_EQ(file.FileSize() - base, 256);
  EXPECT_EQ(HeaderAt(file, s.ID()).DataUsed, 100u);
  EXPECT_EQ(s.Write(all.constData() + 100, 143), 143);  // 243 bytes: the chunk is full
  EXPECT_EQ(file.FileSize() - base, 256);
  EXPECT_EQ(HeaderAt(file, s.ID()).NextPage, 0u);
  EXPECT_EQ(s.Write(all.constData() + 243, 1), 1);
  EXPECT_EQ(file.FileSize() - base, 512);
  const TPagedFile::THeader first = HeaderAt(file, s.ID());
  EXPECT_EQ(first.PageState, 1u << TPagedFile::psFirst);
  EXPECT_EQ(first.DataUsed, 243u);
  EXPECT_EQ(first.NextPage, s.ID() + 1);
  EXPECT_EQ(HeaderAt(file, first.NextPage).DataUsed, 1u);
  EXPECT_EQ(s.Size(), 244);
  EXPECT_EQ(ReadAllOf(s), all);
}

TEST(TPagedFileStream, LargeWriteTakesTheLargestChunkFirst) {
  PagedStream s;
  TPagedFile& file = *PagedStream::ThreadFile();
  const int64_t base = file.FileSize();
  const QByteArray big = Pattern(100000, 3);
  EXPECT_EQ(s.Write(big.constData(), big.size()), big.size());
  const TPagedFile::THeader first = HeaderAt(file, s.ID());
  EXPECT_EQ(first.PageSize, 65792u);
  EXPECT_EQ(first.DataUsed, 65779u);
  const TPagedFile::THeader second = HeaderAt(file, first.NextPage);
  EXPECT_EQ(second.DataUsed, 100000u - 65779u);
  EXPECT_EQ(second.NextPage, 0u);
  EXPECT_EQ(file.FileSize() - base, 65792 + 34304);
  EXPECT_EQ(ReadAllOf(s), big);
  // Reading from the middle crosses the chunk border.
  s.Seek(65770, SeekOrigin::kBeginning);
  QByteArray part(20, '\0');
  EXPECT_EQ(s.Read(part.data(), 20), 20);
  EXPECT_EQ(part, big.mid(65770, 20));
}

TEST(TPagedFileStream, GrowingReadsZerosAndShrinkingFreesTheTail) {
  PagedStream s;
  TPagedFile& file = *PagedStream::ThreadFile();
  s.SetSize(10);
  EXPECT_EQ(ReadAllOf(s), QByteArray(10, '\0'));

  // Two chunks, then cut back into the first: the second goes to the free list and is reused.
  s.SetSize(0);
  const QByteArray data = Pattern(400, 5);
  s.Write(data.constData(), data.size());
  const uint32_t second = HeaderAt(file, s.ID()).NextPage;
  ASSERT_NE(second, 0u);
  s.SetSize(50);
  EXPECT_EQ(file.FreePage(), second);
  EXPECT_EQ(HeaderAt(file, s.ID()).NextPage, 0u);
  EXPECT_EQ(ReadAllOf(s), data.left(50));
  const int64_t size_before = file.FileSize();
  PagedStream other;
  other.Write("x", 1);
  EXPECT_EQ(other.ID(), second);
  EXPECT_EQ(file.FileSize(), size_before);

  // Growing again shows zeros where the old bytes were, also in a reused chunk.
  s.SetSize(300);
  EXPECT_EQ(ReadAllOf(s), data.left(50) + QByteArray(250, '\0'));
}

TEST(TPagedFileStream, AFreeChunkLargerThanNeededIsSplit) {
  PagedStream big;
  TPagedFile& file = *PagedStream::ThreadFile();
  const QByteArray data = Pattern(2000);
  big.Write(data.constData(), data.size());  // one chunk of 8 pages
  const uint32_t id = big.ID();
  big.SetSize(0);
  ASSERT_EQ(file.FreePage(), id);
  PagedStream small;
  small.Write("abc", 3);
  EXPECT_EQ(small.ID(), id);
  EXPECT_EQ(HeaderAt(file, id).PageSize, 256u);
  EXPECT_EQ(file.FreePage(), id + 1);
  const TPagedFile::THeader rest = HeaderAt(file, id + 1);
  EXPECT_EQ(rest.PageState, 1u << TPagedFile::psFree);
  EXPECT_EQ(rest.PageSize, 7u * 256u);
}

TEST(TPagedFileStream, SeekStopsAtBothEnds) {
  PagedStream s;
  EXPECT_EQ(s.Seek(5, SeekOrigin::kBeginning), 0);  // no chain yet
  s.Write("hello", 5);
  struct Case {
    int64_t offset;
    SeekOrigin origin;
    int64_t expected;
  };
  const Case cases[] = {
      {2, SeekOrigin::kBeginning, 2},  {1, SeekOrigin::kCurrent, 3},   {-1, SeekOrigin::kEnd, 4},
      {99, SeekOrigin::kBeginning, 5}, {-99, SeekOrigin::kCurrent, 0}, {7, SeekOrigin::kEnd, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(s.Seek(c.offset, c.origin), c.expected);
  }
}

TEST(TPagedFileStream, BehavesLikeAMemoryStream) {
  // Random writes, seeks and size changes on three streams sharing one file, checked against
  // memory streams doing the same.
  std::mt19937 random(42);
  std::vector<std::unique_ptr<PagedStream>> paged;
  std::vector<std::unique_ptr<MemoryStream>> oracle;
  for (int i = 0; i < 3; ++i) {
    paged.push_back(std::make_unique<PagedStream>());
    oracle.push_back(std::make_unique<MemoryStream>());
  }
  for (int step = 0; step < 1500; ++step) {
    const int k = static_cast<int>(random() % 3);
    PagedStream& p = *paged[k];
    MemoryStream& m = *oracle[k];
    const int op = static_cast<int>(random() % 10);
    if (op < 5) {
      const int pos = static_cast<int>(random() % (m.Size() + 1));
      const int len = static_cast<int>(random() % (op == 0 ? 70000 : 600));
      const QByteArray bytes = Pattern(len, step);
      p.Seek(pos, SeekOrigin::kBeginning);
      m.Seek(pos, SeekOrigin::kBeginning);
      ASSERT_EQ(p.Write(bytes.constData(), len), m.Write(bytes.constData(), len));
    } else if (op < 7) {
      // A read somewhere in the middle, then one right behind it.
      const int pos = static_cast<int>(random() % (m.Size() + 1));
      for (int part = 0; part < 2; ++part) {
        const int len = static_cast<int>(random() % 700);
        QByteArray got(len, '\0');
        QByteArray want(len, '\0');
        if (part == 0) {
          p.Seek(pos, SeekOrigin::kBeginning);
          m.Seek(pos, SeekOrigin::kBeginning);
        }
        got.resize(p.Read(got.data(), len));
        want.resize(m.Read(want.data(), len));
        ASSERT_TRUE(got == want) << "step " << step;
      }
    } else if (op < 9) {
      const int size = static_cast<int>(random() % 3000);
      p.SetSize(size);
      GrowWithZeros(m, size);
    } else {
      p.SetSize(0);
      m.SetSize(0);
    }
    ASSERT_EQ(p.Size(), m.Size()) << "step " << step;
    const int64_t keep = m.Position();
    ASSERT_TRUE(ReadAllOf(p) == m.Bytes()) << "step " << step << ", operation " << op;
    p.Seek(keep, SeekOrigin::kBeginning);
  }
}

TEST(TPagedFileStream, ManyStreamsBeyondWhatTheFileKeepsInMemoryReadBack) {
  // Several megabytes over many streams, some freed and their chunks reused on the way, so blocks
  // are written back to disk and loaded again in between; the descriptor's view agrees with the
  // streams at the end.
  std::mt19937 random(11);
  std::vector<std::unique_ptr<PagedStream>> streams;
  std::vector<QByteArray> expected;
  for (int i = 0; i < 600; ++i) {
    streams.push_back(std::make_unique<PagedStream>());
    expected.push_back(Pattern(static_cast<int>(random() % 20000) + 1, i));
    streams.back()->WriteBuffer(expected.back().constData(), expected.back().size());
    if (i % 7 == 3) {
      const size_t k = random() % streams.size();
      streams[k]->SetSize(0);
      expected[k].clear();
    }
    if (i % 50 == 49) {  // read back an old stream while the newest blocks sit in memory
      const size_t k = random() % streams.size();
      ASSERT_TRUE(ReadAllOf(*streams[k]) == expected[k]) << "stream " << k << " at " << i;
    }
  }
  TPagedFile& file = *PagedStream::ThreadFile();
  ASSERT_GT(file.FileSize(), 4 << 20);
  for (size_t k = 0; k < streams.size(); ++k) ASSERT_TRUE(ReadAllOf(*streams[k]) == expected[k]) << "stream " << k;
  struct stat on_disk {};
  ASSERT_EQ(::fstat(file.Handle(), &on_disk), 0);
  EXPECT_EQ(on_disk.st_size, file.FileSize());
  // The chain of the newest stream, read from disk, holds its bytes.
  int64_t on_disk_bytes = 0;
  for (uint32_t id = streams.back()->ID(); id != 0; id = HeaderAt(file, id).NextPage)
    on_disk_bytes += HeaderAt(file, id).DataUsed;
  EXPECT_EQ(on_disk_bytes, expected.back().size());
}

// The pages of one file share a chunk buffer: bytes of a larger chunk written before must never show
// in a smaller one, neither in its data nor in the unused rest of the chunk on disk.
TEST(TPagedFileStream, ChunksKeepNoBytesOfChunksWrittenBefore) {
  PagedStream a, big, c;
  TPagedFile& file = *PagedStream::ThreadFile();
  const QByteArray first = Pattern(300, 1);
  a.WriteBuffer(first.constData(), first.size());  // two pages, 300 bytes used
  const QByteArray large = Pattern(60000, 2);
  big.WriteBuffer(large.constData(), large.size());
  const QByteArray more = Pattern(100, 3);
  a.WriteBuffer(more.constData(), more.size());  // into a's chunk again, after the large one
  c.WriteBuffer("xyz", 3);
  EXPECT_EQ(ReadAllOf(a), first + more);
  EXPECT_EQ(ReadAllOf(big), large);
  EXPECT_EQ(ReadAllOf(c), QByteArray("xyz"));
  for (PagedStream* s : {&a, &c}) {
    const TPagedFile::THeader h = HeaderAt(file, s->ID());
    ASSERT_EQ(h.NextPage, 0u);
    const int rest = static_cast<int>(h.PageSize - TPagedFile::kHeaderSize - h.DataUsed);
    QByteArray tail(rest, '\1');
    const off_t at = (s->ID() - 1) * file.PageSize() + TPagedFile::kHeaderSize + h.DataUsed;
    ASSERT_EQ(::pread(file.Handle(), tail.data(), rest, at), rest);
    EXPECT_EQ(tail, QByteArray(rest, '\0')) << "chunk " << s->ID();
  }
}

TEST(TPagedFileStream, LastStreamOfAThreadRemovesTheFile) {
  auto first = std::make_unique<PagedStream>();
  auto second = std::make_unique<PagedStream>();
  TPagedFile* file = PagedStream::ThreadFile();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->RefCount(), 2);
  struct stat open_file {};
  ASSERT_EQ(::fstat(file->Handle(), &open_file), 0);
  EXPECT_EQ(open_file.st_nlink, 0u);  // no name on disk while open
  const QString fd_link = QStringLiteral("/proc/self/fd/%1").arg(file->Handle());

  first.reset();
  EXPECT_EQ(PagedStream::ThreadFile(), file);
  second.reset();
  EXPECT_EQ(PagedStream::ThreadFile(), nullptr);
  // The descriptor is closed, so the storage is gone (a reused number points elsewhere).
  struct stat after {};
  if (::stat(fd_link.toLocal8Bit().constData(), &after) == 0) {
    EXPECT_NE(after.st_ino, open_file.st_ino);
  }

  PagedStream next;
  EXPECT_NE(PagedStream::ThreadFile(), nullptr);
  EXPECT_EQ(PagedStream::ThreadFile()->RefCount(), 1);
}

TEST(TPagedFileStream, EachThreadHasItsOwnFile) {
  PagedStream here;
  TPagedFile* mine = PagedStream::ThreadFile();
  TPagedFile* theirs = nullptr;
  std::unique_ptr<PagedStream> moved;
  std::thread worker([&] {
    moved = std::make_unique<PagedStream>();
    moved->Write("abc", 3);
    theirs = PagedStream::ThreadFile();
  });
  worker.join();
  EXPECT_NE(theirs, nullptr);
  EXPECT_NE(theirs, mine);
  // The worker is gone; its stream still reads, and freeing it here frees the worker's file.
  EXPECT_EQ(ReadAllOf(*moved), QByteArray("abc"));
  moved.reset();
  EXPECT_EQ(PagedStream::ThreadFile(), mine);
}

TEST(TPagedFileStream, BrokenChainEndsInAnErrorNotALoop) {
  PagedStream s;
  TPagedFile& file = *PagedStream::ThreadFile();
  const QByteArray data = Pattern(729);
  for (int i = 0; i < 3; ++i) s.Write(data.constData() + 243 * i, 243);  // three full one-page chunks
  const uint32_t second = HeaderAt(file, s.ID()).NextPage;
  const uint32_t third = HeaderAt(file, second).NextPage;
  ASSERT_NE(third, 0u);

  PokeNext(file, third, s.ID());  // the last chunk links back to the first: a circle
  s.Seek(0, SeekOrigin::kBeginning);
  QByteArray out(1000, '\0');
  EXPECT_EQ(s.Read(out.data(), out.size()), 729);  // the circle is not followed
  s.Seek(0, SeekOrigin::kEnd);
  EXPECT_THROW(s.Write("x", 1), EPagedFileError);
  EXPECT_THROW(s.SetSize(5000), EPagedFileError);

  PokeNext(file, second, 4000000);  // a link far outside the file
  s.Seek(500, SeekOrigin::kBeginning);
  EXPECT_EQ(s.Read(out.data(), 100), 0);
  s.Seek(600, SeekOrigin::kBeginning);
  EXPECT_THROW(s.Write("x", 1), EPagedFileError);
  s.SetSize(0);  // releasing what still reads is fine
  EXPECT_EQ(s.Size(), 0);
}

// Fault found by fuzzing: on damaged headers a chunk just handed out could fail to load, and the page,
// bound to no chunk then, was saved before the file's start, outside the cache's buffer.
TEST(TPagedFile, APageBoundToNoChunkIsNeverSaved) {
  TPagedFile file(256);
  std::lock_guard guard(file.FLock);
  TPagedFile::TPage page(file, 0);
  EXPECT_THROW(page.Save(), EPagedFileError);
  EXPECT_FALSE(page.Load(7));  // no such chunk: unbound again
  EXPECT_THROW(page.Save(), EPagedFileError);
}

TEST(TPagedFileStream, DamagedHeadersNeverHangOrCrash) {
  // Streams over one file whose header bytes are overwritten at random: every operation ends, with
  // a result or a stream error.
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    std::vector<std::unique_ptr<PagedStream>> streams;
    for (int i = 0; i < 4; ++i) {
      streams.push_back(std::make_unique<PagedStream>());
      const QByteArray data = Pattern(static_cast<int>(random() % 1500) + 1, i);
      for (int at = 0; at < data.size(); at += 200)
        streams.back()->Write(data.constData() + at, std::min<qsizetype>(200, data.size() - at));
    }
    streams[1]->SetSize(10);  // some chunks on the free list
    TPagedFile& file = *PagedStream::ThreadFile();
    for (int hit = 0; hit < 3; ++hit) {
      const int64_t page = static_cast<int64_t>(random() % (file.FileSize() / file.PageSize()));
      const auto offset = static_cast<uint32_t>(random() % TPagedFile::kHeaderSize);
      const auto value = static_cast<unsigned char>(random());
      ASSERT_EQ(::pwrite(file.Handle(), &value, 1, page * file.PageSize() + offset), 1);
    }
    for (auto& s : streams) {
      QByteArray buffer(4000, '\0');
      try {
        s->Seek(0, SeekOrigin::kBeginning);
        (void)s->Read(buffer.data(), buffer.size());
        s->Seek(0, SeekOrigin::kEnd);
        s->Write("tail", 4);
        s->SetSize(s->Size() / 2);
        s->SetSize(s->Size() + 300);
        PagedStream fresh;
        fresh.Write(buffer.constData(), 700);
      } catch (const EStreamError&) {
      }
    }
  }
}
