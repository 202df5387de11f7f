// Paged temporary storage: one temporary file per thread holds the bytes of many streams, each
// stream a chain of chunks of whole pages. The file is exclusive to the process, has no name on
// disk once opened, and vanishes when the last stream of its thread is freed.
//
// Threading: every chain operation holds the file's lock; attaching and detaching streams holds
// one program-wide lock. A stream may be used away from its thread; it keeps its file alive.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "foundation/Stream.h"

class TTempStream;
class TCustomPagedFileStream;
namespace persistence::internal {
struct PagedFileSlots;
struct PagedFileCache;
}  // namespace persistence::internal

// Raised when the chunk headers of a paged file contradict each other (a chain that runs in a
// circle, a chunk outside the file); the file's content can no longer be trusted.
class EPagedFileError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

class TPagedFile {
 public:
  enum TPageState : uint8_t { psFirst, psFree };
  static constexpr uint32_t kHeaderSize = 13;
  static constexpr uint32_t kMaxChunkRequest = 65535;

  // The 13 header bytes of a chunk (packed, little-endian in the file).
  struct THeader {
    uint8_t PageState = 0;  // bit 0 psFirst, bit 1 psFree
    uint32_t NextPage = 0;
    uint32_t DataUsed = 0;
    uint32_t PageSize = 0;
  };

  // A buffer for one whole chunk, header included.
  class TPage {
   public:
    // Sizes the buffer to one page and loads chunk `id` unless it is 0. Requires `parent`'s lock held
    // for the page's lifetime: the buffer is the file's spare one while that is free.
    TPage(TPagedFile& parent, uint32_t id);
    // Gives the buffer back to the file for the next page.
    ~TPage();
    TPage(const TPage&) = delete;
    TPage& operator=(const TPage&) = delete;

    // False (and a cleared buffer) when `id` names no valid chunk of the file.
    bool Load(uint32_t id);
    // Writes header and data area to the chunk; the data area beyond DataUsed is zeroed first.
    void Save();
    // Copy at the data position, at most up to DataUsed (reading) or the capacity (writing).
    uint32_t Read(void* buffer, uint32_t count);
    uint32_t Write(const void* buffer, uint32_t count);
    void Clear();     // unbound, one zeroed page
    void ZeroJunk();  // zeroes the data area beyond DataUsed

    [[nodiscard]] uint8_t PageState() const;
    void SetPageState(uint8_t state);
    [[nodiscard]] uint32_t NextPage() const;
    void SetNextPage(uint32_t id);
    [[nodiscard]] uint32_t DataUsed() const;
    void SetDataUsed(uint32_t used);
    [[nodiscard]] uint32_t PageSize() const;
    void SetPageSize(uint32_t size);
    [[nodiscard]] static constexpr uint32_t DataOffset() { return kHeaderSize; }
    [[nodiscard]] uint32_t DataMaxSize() const { return static_cast<uint32_t>(FPage.size()) - kHeaderSize; }
    [[nodiscard]] bool IsFull() const { return DataUsed() == DataMaxSize(); }
    [[nodiscard]] uint32_t DataPos() const { return FDataPos; }
    void SetDataPos(uint32_t pos) { FDataPos = pos; }
    [[nodiscard]] uint32_t ID() const { return FID; }
    void SetID(uint32_t id) { FID = id; }
    [[nodiscard]] THeader PageHeader() const;
    [[nodiscard]] QByteArray FirstPageHeader() const { return FPage.left(kHeaderSize); }
    // Resizes the buffer to a whole chunk of `size` bytes (at least one page), new bytes zero.
    void Resize(uint32_t size);

   private:
    TPagedFile& FParent;
    uint32_t FID = 0;
    QByteArray FPage;
    uint32_t FDataPos = 0;
  };

  // Page size: `page_size` rounded down to a multiple of 8, at least 64. Opens a new temporary file
  // for this process alone; raises EOSError when that fails.
  explicit TPagedFile(uint16_t page_size);
  ~TPagedFile();
  TPagedFile(const TPagedFile&) = delete;
  TPagedFile& operator=(const TPagedFile&) = delete;

  [[nodiscard]] uint16_t PageSize() const { return FPageSize; }
  [[nodiscard]] uint32_t FreePage() const { return FFreePage; }
  [[nodiscard]] int32_t RefCount() const { return FRefCount; }
  [[nodiscard]] int64_t FileSize() const { return FFileSize; }
  // The descriptor of the temporary file, for checks from outside: writes back and forgets what
  // the file keeps in memory first, so the bytes on disk are the file's whole content and bytes
  // changed through the descriptor are read from there.
  [[nodiscard]] int Handle();

  // Stream operations; each moves the stream's position by what it moved.
  [[nodiscard]] int64_t GetSize(const TCustomPagedFileStream& stream) const;
  int64_t Read(TCustomPagedFileStream& stream, void* buffer, int64_t count);
  int64_t Write(TCustomPagedFileStream& stream, const void* buffer, int64_t count);
  int64_t Seek(TCustomPagedFileStream& stream, SeekOrigin origin, int64_t offset);
  void SetSize(TCustomPagedFileStream& stream, int64_t new_size);

  // Puts the chain starting at `id` on the free list. Does nothing when no chunk starts there.
  void ReleaseChain(uint32_t id);
  // A chunk for `count` data bytes (at most 65,535 unless `no_cap`), from the head of the free
  // list when there is one (which may be smaller), else appended. Its header is written empty.
  // Returns its ID; `capacity` receives its data capacity.
  uint32_t AllocateChunk(uint32_t count, bool no_cap, uint32_t& capacity);
  // The size in bytes of a chunk for `count` data bytes.
  [[nodiscard]] uint32_t ChunkSize(uint32_t count, bool no_cap) const;

  // Held by every chain operation (read, write, size change, release).
  std::recursive_mutex FLock;

 private:
  friend class TPage;
  friend struct persistence::internal::PagedFileSlots;
  [[nodiscard]] int64_t ChunkOffset(uint32_t id) const { return int64_t{FPageSize} * (int64_t{id} - 1); }
  // Bytes of the file through the write-back cache; [at, at + count) lies inside FFileSize.
  void ReadAt(int64_t at, void* buffer, int64_t count);
  void WriteAt(int64_t at, const void* buffer, int64_t count);
  [[nodiscard]] bool ReadHeader(uint32_t id, THeader& header);
  // Whole pages, inside the file, used bytes within the capacity.
  [[nodiscard]] bool ValidHeader(int64_t at, const THeader& header) const;
  void WriteHeader(uint32_t id, const THeader& header);
  // The most chunks a chain of this file can have; a walk longer than that runs in a circle.
  [[nodiscard]] uint64_t MaxHops();
  [[noreturn]] void BrokenChain(uint32_t id);
  // Moves `id`, `header` and `start` (the first chunk of the stream, offset 0) to the stream's last
  // visited chunk when that is still a middle chunk of a chain; otherwise leaves them.
  void StartAtHint(const TCustomPagedFileStream& stream, uint32_t& id, THeader& header, int64_t& start);
  // Walks the stream's chain by headers while `go_on(start, header)` holds and a
  // next chunk exists; returns the chunk it stopped at, `start` its offset in the stream. Raises
  // EPagedFileError for a chain that breaks off or runs in a circle.
  // With `from_hint` the walk may start at the stream's last visited chunk instead of its first.
  uint32_t WalkChain(TCustomPagedFileStream& stream, bool from_hint, int64_t& start,
                     const std::function<bool(int64_t, const THeader&)>& go_on);

  int32_t FRefCount = 0;
  std::unique_ptr<TTempStream> FData;
  // The last blocks used, changed ones not yet on disk; the descriptor's bytes lag behind it.
  std::unique_ptr<persistence::internal::PagedFileCache> FCache;
  uint16_t FPageSize;
  uint32_t FFreePage = 0;
  int64_t FFileSize = 0;              // the file only grows, through AllocateChunk; on disk it may be shorter
                                      // (the rest reads as zeros) until the cache writes its blocks back
  TPagedFile** FOwnerSlot = nullptr;  // the thread slot that hands this file out; cleared when either goes
  // A chunk buffer no page holds now, kept with its capacity for the next page (guarded by FLock):
  // each stored text would otherwise allocate and grow a buffer of its own.
  QByteArray FSpareBuffer;
};

// A stream over one chain of a paged file. Descendants bind the file: their constructor calls
// AttachPagedFile and their destructor DetachPagedFile.
class TCustomPagedFileStream : public Stream {
 public:
  TCustomPagedFileStream() = default;
  ~TCustomPagedFileStream() override = default;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  // Clamps to 0 .. Size(); a stream without chunks answers 0.
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  void SetSize(int64_t size) override;
  int64_t Size() override;

  [[nodiscard]] uint32_t ID() const { return FID; }

 protected:
  virtual void AttachPagedFile() = 0;
  virtual void DetachPagedFile() = 0;
  [[nodiscard]] virtual TPagedFile& GetPagedFile() = 0;

 private:
  friend class TPagedFile;
  uint32_t FID = 0;  // first chunk of the chain, 0 while empty
  int64_t FSize = 0;
  int64_t FPosition = 0;
  // The chunk last worked on and its offset in the stream: appends and sequential reads start
  // there instead of walking the chain from its first chunk. Forgotten when the chain is cut.
  uint32_t FHintID = 0;
  int64_t FHintStart = 0;
};

namespace persistence::internal {
// The calling thread's paged file with page size 256, created on first use; counts one more stream.
TPagedFile& AttachThreadPagedFile(int kind);
// Counts one stream less; frees the file (and forgets it in its thread) with the last one, else
// gives the stream's chain back.
void DetachThreadPagedFile(TPagedFile& file, uint32_t chain);
// The calling thread's file of that kind, nullptr when the thread has none now.
TPagedFile* ThreadPagedFile(int kind);
}  // namespace persistence::internal

// A paged stream on the calling thread's shared file; `T` tells the files of different users
// apart (each instantiation has its own file per thread).
template <class T>
class TGenericPagedFileStream : public TCustomPagedFileStream {
 public:
  TGenericPagedFileStream() { AttachPagedFile(); }
  ~TGenericPagedFileStream() override { DetachPagedFile(); }

  // The calling thread's file, nullptr when no stream of this kind lives on it.
  [[nodiscard]] static TPagedFile* ThreadFile() { return persistence::internal::ThreadPagedFile(Kind()); }

 protected:
  void AttachPagedFile() override { FPagedFile = &persistence::internal::AttachThreadPagedFile(Kind()); }
  void DetachPagedFile() override {
    if (FPagedFile) persistence::internal::DetachThreadPagedFile(*FPagedFile, ID());
    FPagedFile = nullptr;
  }
  [[nodiscard]] TPagedFile& GetPagedFile() override { return *FPagedFile; }

 private:
  static int Kind() {
    static const int kind = NextKind();
    return kind;
  }
  static int NextKind();
  TPagedFile* FPagedFile = nullptr;
};

namespace persistence::internal {
int NewPagedFileKind();
}

template <class T>
int TGenericPagedFileStream<T>::NextKind() {
  return persistence::internal::NewPagedFileKind();
}
