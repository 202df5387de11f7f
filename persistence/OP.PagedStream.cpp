#include "persistence/OP.PagedStream.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "foundation/Utils.FileTools.h"

namespace {

constexpr uint8_t kFirstBit = 1u << TPagedFile::psFirst;
constexpr uint8_t kFreeBit = 1u << TPagedFile::psFree;

// Header layout: state (1), next (4), used (4), size (4), little-endian like the machine.
constexpr int kStateAt = 0;
constexpr int kNextAt = 1;
constexpr int kUsedAt = 5;
constexpr int kSizeAt = 9;

uint32_t Get32(const QByteArray& b, int at) {
  uint32_t v;
  std::memcpy(&v, b.constData() + at, 4);
  return v;
}

void Put32(QByteArray& b, int at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

QByteArray EncodeHeader(const TPagedFile::THeader& h) {
  QByteArray b(TPagedFile::kHeaderSize, '\0');
  b[kStateAt] = static_cast<char>(h.PageState);
  Put32(b, kNextAt, h.NextPage);
  Put32(b, kUsedAt, h.DataUsed);
  Put32(b, kSizeAt, h.PageSize);
  return b;
}

TPagedFile::THeader DecodeHeader(const QByteArray& b) {
  TPagedFile::THeader h;
  h.PageState = static_cast<uint8_t>(b[kStateAt]);
  h.NextPage = Get32(b, kNextAt);
  h.DataUsed = Get32(b, kUsedAt);
  h.PageSize = Get32(b, kSizeAt);
  return h;
}

std::mutex& RegistryLock() {
  static std::mutex lock;
  return lock;
}

std::atomic<int> g_next_kind{0};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Write-back cache

namespace persistence::internal {

// The file's bytes in aligned blocks, the least recently used block written back (when changed) to
// make room. Storing a value allocates a chunk, loads it, fills it and saves it, and a project's
// values go one after the other to the file's end: without the cache each of those steps was a
// seek and a read or write of a few bytes (and a truncate per new chunk), about half of the time
// of reading a tender into a project. Blocks past the end of the file on disk read as zeros, as the
// grown file would. Guarded by the file's lock.
struct PagedFileCache {
  static constexpr int64_t kBlockSize = 64 * 1024;
  static constexpr int kBlocks = 16;  // 1 MB per file

  struct Block {
    int64_t index = -1;  // block number in the file; -1 while the block holds nothing
    uint64_t used = 0;   // last use; 0 while free
    bool dirty = false;
    std::unique_ptr<char[]> bytes;
  };

  PagedFileCache(int fd, const int64_t& file_size) : fd_(fd), file_size_(file_size) {}

  void Read(int64_t at, void* buffer, int64_t count) {
    auto* out = static_cast<char*>(buffer);
    while (count > 0) {
      const int64_t offset = at % kBlockSize;
      const int64_t n = std::min(count, kBlockSize - offset);
      std::memcpy(out, Get(at / kBlockSize, false).bytes.get() + offset, static_cast<size_t>(n));
      at += n;
      out += n;
      count -= n;
    }
  }

  void Write(int64_t at, const void* buffer, int64_t count) {
    const auto* in = static_cast<const char*>(buffer);
    while (count > 0) {
      const int64_t offset = at % kBlockSize;
      const int64_t n = std::min(count, kBlockSize - offset);
      Block& block = Get(at / kBlockSize, n == kBlockSize);  // a whole block needs no load
      std::memcpy(block.bytes.get() + offset, in, static_cast<size_t>(n));
      block.dirty = true;
      at += n;
      in += n;
      count -= n;
    }
  }

  // Writes every changed block back and forgets all blocks.
  void FlushAndDrop() {
    for (Block& block : blocks_) {
      if (block.dirty) WriteBack(block);
      block.index = -1;
      block.used = 0;
    }
  }

 private:
  Block& Get(int64_t index, bool overwrite) {
    if (blocks_[last_].index == index) return blocks_[last_];
    int victim = 0;
    for (int i = 0; i < kBlocks; ++i) {
      if (blocks_[i].index == index) {
        last_ = i;
        blocks_[i].used = ++clock_;
        return blocks_[i];
      }
      if (blocks_[i].used < blocks_[victim].used) victim = i;
    }
    Block& block = blocks_[victim];
    if (block.dirty) WriteBack(block);
    block.index = -1;
    block.used = 0;
    if (!block.bytes) block.bytes = std::make_unique_for_overwrite<char[]>(kBlockSize);
    if (!overwrite) Load(index, block.bytes.get());
    block.index = index;
    block.used = ++clock_;
    last_ = victim;
    return block;
  }

  void Load(int64_t index, char* bytes) {
    int64_t done = 0;
    while (done < kBlockSize) {
      const ssize_t got = ::pread(fd_, bytes + done, static_cast<size_t>(kBlockSize - done),
                                  static_cast<off_t>(index * kBlockSize + done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw EReadError(QStringLiteral("Stream-Lesefehler"));
      if (got == 0) break;  // the rest lies past the end on disk
      done += got;
    }
    std::memset(bytes + done, 0, static_cast<size_t>(kBlockSize - done));
  }

  // Only the part inside the file: the file on disk never grows past its size.
  void WriteBack(Block& block) {
    const int64_t start = block.index * kBlockSize;
    const int64_t end = std::min(start + kBlockSize, file_size_);
    for (int64_t at = start; at < end;) {
      const ssize_t put =
          ::pwrite(fd_, block.bytes.get() + (at - start), static_cast<size_t>(end - at), static_cast<off_t>(at));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) throw EWriteError(QStringLiteral("Stream-Schreibfehler"));  // the block stays changed
      at += put;
    }
    block.dirty = false;
  }

  const int fd_;
  const int64_t& file_size_;  // the paged file's size
  std::array<Block, kBlocks> blocks_;
  uint64_t clock_ = 0;
  int last_ = 0;  // the block found last: most accesses hit it again
};

}  // namespace persistence::internal

// ---------------------------------------------------------------------------------------------
// Per-thread files

namespace persistence::internal {

// The files a thread hands out, one per stream kind. When the thread ends first, its files live on
// with their streams but are no longer found through the slot.
struct PagedFileSlots {
  static constexpr int kKinds = 8;
  std::array<TPagedFile*, kKinds> files{};
  ~PagedFileSlots() {
    std::lock_guard guard(RegistryLock());
    for (TPagedFile*& f : files)
      if (f) f->FOwnerSlot = nullptr;
  }
  static TPagedFile*& Slot(int kind);
  static TPagedFile& Attach(int kind);
  static void Detach(TPagedFile& file, uint32_t chain);
};

namespace {
thread_local PagedFileSlots t_slots;
}

TPagedFile*& PagedFileSlots::Slot(int kind) {
  if (kind < 0 || kind >= kKinds) throw EStreamError(QStringLiteral("Too many kinds of paged streams."));
  return t_slots.files[kind];
}

TPagedFile& PagedFileSlots::Attach(int kind) {
  std::lock_guard guard(RegistryLock());
  TPagedFile*& slot = Slot(kind);
  if (!slot) {
    slot = new TPagedFile(256);
    slot->FOwnerSlot = &slot;
  }
  ++slot->FRefCount;
  return *slot;
}

void PagedFileSlots::Detach(TPagedFile& file, uint32_t chain) {
  TPagedFile* doomed = nullptr;
  {
    std::lock_guard guard(RegistryLock());
    if (--file.FRefCount <= 0) {
      if (file.FOwnerSlot && *file.FOwnerSlot == &file) *file.FOwnerSlot = nullptr;
      doomed = &file;
    }
  }
  if (doomed) {
    delete doomed;  // closing the descriptor removes the file
    return;
  }
  if (chain != 0) {
    // Called from destructors: a chain that no longer reads is left where it is.
    try {
      file.ReleaseChain(chain);
    } catch (const Exception&) {
    }
  }
}

TPagedFile& AttachThreadPagedFile(int kind) { return PagedFileSlots::Attach(kind); }
void DetachThreadPagedFile(TPagedFile& file, uint32_t chain) { PagedFileSlots::Detach(file, chain); }
TPagedFile* ThreadPagedFile(int kind) {
  std::lock_guard guard(RegistryLock());
  return PagedFileSlots::Slot(kind);
}
int NewPagedFileKind() { return g_next_kind++; }

}  // namespace persistence::internal

// ---------------------------------------------------------------------------------------------
// TPagedFile::TPage

TPagedFile::TPage::TPage(TPagedFile& parent, uint32_t id) : FParent(parent), FPage(std::move(parent.FSpareBuffer)) {
  parent.FSpareBuffer = QByteArray();
  Clear();
  if (id != 0) Load(id);
}

TPagedFile::TPage::~TPage() {
  // A buffer grown for an uncapped chunk is not kept: the file would hold it as long as it lives.
  constexpr qsizetype kMaxSpare = qsizetype{1} << 18;
  if (FPage.capacity() <= kMaxSpare && FParent.FSpareBuffer.capacity() < FPage.capacity())
    FParent.FSpareBuffer = std::move(FPage);
}

bool TPagedFile::TPage::Load(uint32_t id) {
  // One page first: it holds the header, and most chunks are one page long.
  const int64_t at = FParent.ChunkOffset(id);
  if (id == 0 || at + FParent.FPageSize > FParent.FFileSize) {
    Clear();
    return false;
  }
  Resize(FParent.FPageSize);
  FParent.ReadAt(at, FPage.data(), FPage.size());
  if (!FParent.ValidHeader(at, DecodeHeader(FPage))) {
    Clear();
    return false;
  }
  const uint32_t size = PageSize();
  if (size > FParent.FPageSize) {
    Resize(size);
    FParent.ReadAt(at + FParent.FPageSize, FPage.data() + FParent.FPageSize, size - FParent.FPageSize);
  }
  FID = id;
  FDataPos = 0;
  return true;
}

void TPagedFile::TPage::Save() {
  // A page that is bound to no chunk (its load failed on damaged headers) has no place in the file.
  if (FID == 0) FParent.BrokenChain(0);
  ZeroJunk();
  FParent.WriteAt(FParent.ChunkOffset(FID), FPage.constData(), FPage.size());
}

uint32_t TPagedFile::TPage::Read(void* buffer, uint32_t count) {
  const uint32_t used = std::min(DataUsed(), DataMaxSize());
  if (FDataPos >= used) return 0;
  const uint32_t n = std::min(count, used - FDataPos);
  std::memcpy(buffer, FPage.constData() + kHeaderSize + FDataPos, n);
  FDataPos += n;
  return n;
}

uint32_t TPagedFile::TPage::Write(const void* buffer, uint32_t count) {
  if (FDataPos >= DataMaxSize()) return 0;
  const uint32_t n = std::min(count, DataMaxSize() - FDataPos);
  std::memcpy(FPage.data() + kHeaderSize + FDataPos, buffer, n);
  FDataPos += n;
  if (FDataPos > DataUsed()) SetDataUsed(FDataPos);
  return n;
}

void TPagedFile::TPage::Clear() {
  FPage.resize(FParent.FPageSize);  // keeps the capacity
  FPage.fill('\0');
  FID = 0;
  FDataPos = 0;
}

void TPagedFile::TPage::ZeroJunk() {
  const uint32_t used = std::min(DataUsed(), DataMaxSize());
  std::memset(FPage.data() + kHeaderSize + used, 0, DataMaxSize() - used);
}

void TPagedFile::TPage::Resize(uint32_t size) {
  const auto want = static_cast<qsizetype>(std::max<uint32_t>(size, FParent.FPageSize));
  if (FPage.size() != want) FPage.resize(want, '\0');
}

uint8_t TPagedFile::TPage::PageState() const { return static_cast<uint8_t>(FPage[kStateAt]); }
void TPagedFile::TPage::SetPageState(uint8_t state) { FPage[kStateAt] = static_cast<char>(state); }
uint32_t TPagedFile::TPage::NextPage() const { return Get32(FPage, kNextAt); }
void TPagedFile::TPage::SetNextPage(uint32_t id) { Put32(FPage, kNextAt, id); }
uint32_t TPagedFile::TPage::DataUsed() const { return Get32(FPage, kUsedAt); }
void TPagedFile::TPage::SetDataUsed(uint32_t used) { Put32(FPage, kUsedAt, used); }
uint32_t TPagedFile::TPage::PageSize() const { return Get32(FPage, kSizeAt); }
void TPagedFile::TPage::SetPageSize(uint32_t size) { Put32(FPage, kSizeAt, size); }
TPagedFile::THeader TPagedFile::TPage::PageHeader() const { return DecodeHeader(FPage); }

// ---------------------------------------------------------------------------------------------
// TPagedFile

TPagedFile::TPagedFile(uint16_t page_size)
    : FData(std::make_unique<TTempStream>()),
      FCache(std::make_unique<persistence::internal::PagedFileCache>(FData->Handle(), FFileSize)),
      FPageSize(static_cast<uint16_t>(std::max(64, page_size / 8 * 8))) {}

// The file goes with its descriptor: nothing cached needs writing.
TPagedFile::~TPagedFile() = default;

int TPagedFile::Handle() {
  std::lock_guard guard(FLock);
  FCache->FlushAndDrop();
  if (FData->Size() < FFileSize) FData->SetSize(FFileSize);
  return FData->Handle();
}

void TPagedFile::ReadAt(int64_t at, void* buffer, int64_t count) { FCache->Read(at, buffer, count); }

void TPagedFile::WriteAt(int64_t at, const void* buffer, int64_t count) { FCache->Write(at, buffer, count); }

uint32_t TPagedFile::ChunkSize(uint32_t count, bool no_cap) const {
  const uint64_t n = no_cap ? count : std::min(count, kMaxChunkRequest);
  const uint64_t pages = (n + kHeaderSize + FPageSize - 1) / FPageSize;
  return static_cast<uint32_t>(std::min<uint64_t>(pages * FPageSize, UINT32_MAX / FPageSize * FPageSize));
}

// A header counts only when it describes a chunk of whole pages that lies inside the file.
bool TPagedFile::ReadHeader(uint32_t id, THeader& header) {
  if (id == 0) return false;
  const int64_t at = ChunkOffset(id);
  const int64_t file_size = FileSize();
  if (at + kHeaderSize > file_size) return false;
  QByteArray raw(kHeaderSize, '\0');
  ReadAt(at, raw.data(), kHeaderSize);
  header = DecodeHeader(raw);
  return ValidHeader(at, header);
}

bool TPagedFile::ValidHeader(int64_t at, const THeader& header) const {
  return header.PageSize >= FPageSize && header.PageSize % FPageSize == 0 && at + header.PageSize <= FFileSize &&
         header.DataUsed <= header.PageSize - kHeaderSize;
}

void TPagedFile::WriteHeader(uint32_t id, const THeader& header) {
  const QByteArray raw = EncodeHeader(header);
  WriteAt(ChunkOffset(id), raw.constData(), raw.size());
}

uint64_t TPagedFile::MaxHops() { return static_cast<uint64_t>(FileSize()) / FPageSize + 1; }

void TPagedFile::BrokenChain(uint32_t id) {
  throw EPagedFileError(QStringLiteral("Paged temporary file: broken chain at chunk %1.").arg(id));
}

void TPagedFile::StartAtHint(const TCustomPagedFileStream& stream, uint32_t& id, THeader& header, int64_t& start) {
  if (stream.FHintID == 0 || stream.FHintID == id) return;
  THeader hinted;
  if (ReadHeader(stream.FHintID, hinted) && !(hinted.PageState & (kFreeBit | kFirstBit))) {
    id = stream.FHintID;
    header = hinted;
    start = stream.FHintStart;
  }
}

uint32_t TPagedFile::WalkChain(TCustomPagedFileStream& stream, bool from_hint, int64_t& start,
                               const std::function<bool(int64_t, const THeader&)>& go_on) {
  THeader h;
  uint32_t id = stream.FID;
  if (!ReadHeader(id, h) || !(h.PageState & kFirstBit)) BrokenChain(id);
  start = 0;
  if (from_hint) StartAtHint(stream, id, h, start);
  const uint64_t max_hops = MaxHops();
  for (uint64_t hops = 0; go_on(start, h) && h.NextPage != 0; ++hops) {
    const uint32_t from = id;
    start += h.DataUsed;
    id = h.NextPage;
    if (hops >= max_hops || !ReadHeader(id, h) || (h.PageState & (kFreeBit | kFirstBit))) BrokenChain(from);
  }
  stream.FHintID = id;
  stream.FHintStart = start;
  return id;
}

uint32_t TPagedFile::AllocateChunk(uint32_t count, bool no_cap, uint32_t& capacity) {
  std::lock_guard guard(FLock);
  const uint32_t size = ChunkSize(count, no_cap);
  if (FFreePage != 0) {
    THeader head;
    if (!ReadHeader(FFreePage, head) || !(head.PageState & kFreeBit)) {
      // Free chunks hold no data: a broken free list is dropped (its room is lost) and the file
      // grows instead.
      FFreePage = 0;
    } else if (!(no_cap && head.PageSize - kHeaderSize < count)) {
      // The head is taken whatever its size: no search. A larger one is split.
      const uint32_t id = FFreePage;
      uint32_t taken = head.PageSize;
      if (head.PageSize > size) {
        const uint32_t rest = id + size / FPageSize;
        WriteHeader(rest, {kFreeBit, head.NextPage, 0, head.PageSize - size});
        FFreePage = rest;
        taken = size;
      } else {
        FFreePage = head.NextPage;
      }
      WriteHeader(id, {0, 0, 0, taken});
      capacity = taken - kHeaderSize;
      return id;
    }
  }
  const int64_t pages = FileSize() / FPageSize;
  const auto id = static_cast<uint32_t>(pages + 1);
  FFileSize = pages * FPageSize + size;  // on disk when its blocks are written back
  WriteHeader(id, {0, 0, 0, size});
  capacity = size - kHeaderSize;
  return id;
}

void TPagedFile::ReleaseChain(uint32_t id) {
  std::lock_guard guard(FLock);
  THeader h;
  // Nothing there, or already free (released twice): the free list stays as it is.
  if (!ReadHeader(id, h) || (h.PageState & kFreeBit)) return;
  uint32_t current = id;
  const uint64_t max_hops = MaxHops();
  for (uint64_t hop = 0;; ++hop) {
    const uint32_t next = h.NextPage;
    THeader next_header;
    // The chain ends at its last chunk, or where the next link is no chunk inside a chain (names
    // this chunk, lies outside, is free or a chain's first, or the walk runs in a circle): what
    // follows is lost, the free list stays sound.
    const bool last = next == 0 || next == current || hop + 1 >= max_hops || !ReadHeader(next, next_header) ||
                      (next_header.PageState & (kFreeBit | kFirstBit));
    h.PageState = kFreeBit;
    h.DataUsed = 0;
    if (last) {
      h.NextPage = FFreePage;
      WriteHeader(current, h);
      break;
    }
    WriteHeader(current, h);
    current = next;
    h = next_header;
  }
  FFreePage = id;
}

int64_t TPagedFile::GetSize(const TCustomPagedFileStream& stream) const { return stream.FSize; }

int64_t TPagedFile::Read(TCustomPagedFileStream& stream, void* buffer, int64_t count) {
  std::lock_guard guard(FLock);
  if (count < 1) return 0;
  // Walks by headers and copies the used bytes straight from the file: no chunk buffer needed.
  // A broken chain (a link to nothing, to a free chunk or back to a first one, a circle) ends
  // the read early.
  THeader h;
  uint32_t id = stream.FID;
  if (!ReadHeader(id, h) || !(h.PageState & kFirstBit)) return 0;
  int64_t start = 0;
  if (stream.FHintStart <= stream.FPosition) StartAtHint(stream, id, h, start);
  const uint64_t max_hops = MaxHops();
  uint64_t hops = 0;
  const auto next = [&] {
    id = h.NextPage;
    return ++hops <= max_hops && ReadHeader(id, h) && !(h.PageState & (kFreeBit | kFirstBit));
  };
  while (start + h.DataUsed <= stream.FPosition) {
    start += h.DataUsed;
    if (!next()) return 0;
  }
  auto* out = static_cast<char*>(buffer);
  int64_t done = 0;
  int64_t skip = stream.FPosition - start;
  while (true) {
    const int64_t n = std::min<int64_t>(count - done, h.DataUsed - skip);
    if (n > 0) {
      ReadAt(ChunkOffset(id) + kHeaderSize + skip, out + done, n);  // a valid header lies inside the file
      done += n;
    }
    skip = 0;
    if (done >= count || h.NextPage == 0) break;
    const int64_t next_start = start + h.DataUsed;
    if (!next()) break;
    start = next_start;
  }
  stream.FHintID = id;
  stream.FHintStart = start;
  stream.FPosition += done;
  return done;
}

int64_t TPagedFile::Write(TCustomPagedFileStream& stream, const void* buffer, int64_t count) {
  std::lock_guard guard(FLock);
  if (count < 1) return 0;
  const auto clamp = [](int64_t n) { return static_cast<uint32_t>(std::min<int64_t>(n, UINT32_MAX)); };
  TPage page(*this, 0);
  // Damaged headers (a free list running into a live chain) can make a chunk just handed out
  // unreadable: that ends the write like any other broken chain.
  const auto load = [this, &page](uint32_t id) {
    if (!page.Load(id)) BrokenChain(id);
  };
  int64_t start = 0;
  if (stream.FID == 0) {
    uint32_t capacity = 0;
    const uint32_t id = AllocateChunk(clamp(count), false, capacity);
    load(id);
    page.SetPageState(kFirstBit);
    page.SetNextPage(0);
    page.SetDataUsed(0);
    stream.FID = id;
    stream.FSize = 0;
    stream.FPosition = 0;
  } else {
    // An unreadable first chunk raises: starting a new chain would hide that the bytes are gone.
    const int64_t position = stream.FPosition;
    load(WalkChain(stream, stream.FHintStart <= position, start,
                   [position](int64_t at, const THeader& h) { return at + (h.PageSize - kHeaderSize) <= position; }));
  }
  uint64_t hops = 0;
  const uint64_t max_hops = MaxHops();
  if (start + page.DataMaxSize() <= stream.FPosition) {
    // At the end of a full last chunk: go on in a new one behind it.
    uint32_t capacity = 0;
    const uint32_t id = AllocateChunk(clamp(count), false, capacity);
    start += page.DataUsed();
    page.SetNextPage(id);
    page.Save();
    load(id);
  }
  page.SetDataPos(static_cast<uint32_t>(stream.FPosition - start));
  const auto* in = static_cast<const char*>(buffer);
  int64_t done = 0;
  while (true) {
    const uint32_t used_before = page.DataUsed();
    const uint32_t n = page.Write(in + done, clamp(count - done));
    stream.FSize += page.DataUsed() - used_before;
    stream.FPosition += n;
    done += n;
    if (done >= count) {
      if (n) page.Save();
      break;
    }
    start += page.DataUsed();  // full now: the next chunk starts behind it
    if (page.NextPage() != 0) {
      if (n) page.Save();
      const uint32_t failed = page.ID();
      if (++hops > max_hops || !page.Load(page.NextPage()) || (page.PageState() & (kFreeBit | kFirstBit)))
        BrokenChain(failed);
    } else {
      uint32_t capacity = 0;
      const uint32_t id = AllocateChunk(clamp(count - done), false, capacity);
      page.SetNextPage(id);
      page.Save();
      load(id);
    }
  }
  stream.FHintID = page.ID();
  stream.FHintStart = start;
  return done;
}

int64_t TPagedFile::Seek(TCustomPagedFileStream& stream, SeekOrigin origin, int64_t offset) {
  std::lock_guard guard(FLock);
  if (stream.FID == 0) return 0;
  int64_t base = 0;
  if (origin == SeekOrigin::kCurrent) base = stream.FPosition;
  if (origin == SeekOrigin::kEnd) base = stream.FSize;
  stream.FPosition = std::clamp<int64_t>(base + offset, 0, stream.FSize);
  return stream.FPosition;
}

void TPagedFile::SetSize(TCustomPagedFileStream& stream, int64_t new_size) {
  std::lock_guard guard(FLock);
  if (new_size < stream.FSize || new_size <= 0) stream.FHintID = 0;  // the hinted chunk may go
  if (new_size <= 0) {
    if (stream.FID != 0) ReleaseChain(stream.FID);
    stream.FID = 0;
    stream.FSize = 0;
    stream.FPosition = 0;
    return;
  }
  if (new_size == stream.FSize) return;
  TPage page(*this, 0);
  const auto load = [this, &page](uint32_t id) {
    if (!page.Load(id)) BrokenChain(id);
  };
  if (new_size > stream.FSize) {
    int64_t missing = new_size - stream.FSize;
    const auto request = [&missing] { return static_cast<uint32_t>(std::min<int64_t>(missing, UINT32_MAX)); };
    if (stream.FID == 0) {
      uint32_t capacity = 0;
      const uint32_t id = AllocateChunk(request(), false, capacity);
      load(id);
      page.SetPageState(kFirstBit);
      page.SetNextPage(0);
      page.SetDataUsed(0);
      stream.FID = id;
      stream.FSize = 0;
    } else {
      int64_t start = 0;
      load(WalkChain(stream, true, start, [](int64_t, const THeader&) { return true; }));
    }
    while (true) {
      // New content reads as zero bytes: a reused chunk may still hold old ones.
      const uint32_t used = page.DataUsed();
      const auto add = static_cast<uint32_t>(std::min<int64_t>(page.DataMaxSize() - used, missing));
      page.SetDataPos(used);
      const QByteArray zeros(add, '\0');
      page.Write(zeros.constData(), add);
      missing -= add;
      stream.FSize += add;
      if (missing <= 0) {
        page.Save();
        break;
      }
      uint32_t capacity = 0;
      const uint32_t id = AllocateChunk(request(), false, capacity);
      page.SetNextPage(id);
      page.Save();
      load(id);
    }
  } else {
    int64_t start = 0;
    load(WalkChain(stream, false, start,
                   [new_size](int64_t at, const THeader& h) { return at + h.DataUsed < new_size; }));
    stream.FHintID = 0;
    if (start + page.DataUsed() < new_size) BrokenChain(page.ID());  // the chain holds less than its size
    if (page.NextPage() != 0) ReleaseChain(page.NextPage());
    page.SetNextPage(0);
    page.SetDataUsed(static_cast<uint32_t>(new_size - start));
    page.Save();
    stream.FSize = new_size;
  }
  if (stream.FPosition > stream.FSize) stream.FPosition = stream.FSize;
}

// ---------------------------------------------------------------------------------------------
// TCustomPagedFileStream

int64_t TCustomPagedFileStream::Read(void* buffer, int64_t count) { return GetPagedFile().Read(*this, buffer, count); }
int64_t TCustomPagedFileStream::Write(const void* buffer, int64_t count) {
  return GetPagedFile().Write(*this, buffer, count);
}
int64_t TCustomPagedFileStream::Seek(int64_t offset, SeekOrigin origin) {
  return GetPagedFile().Seek(*this, origin, offset);
}
void TCustomPagedFileStream::SetSize(int64_t size) { GetPagedFile().SetSize(*this, size); }
int64_t TCustomPagedFileStream::Size() { return GetPagedFile().GetSize(*this); }
