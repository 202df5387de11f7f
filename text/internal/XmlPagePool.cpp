#include "text/internal/XmlPagePool.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <pugixml.hpp>

#if defined(__SANITIZE_ADDRESS__)
#define RUZU_XML_POOL_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RUZU_XML_POOL_UNDER_ASAN 1
#endif
#endif

namespace text::internal {

namespace {

// A block is one huge page of 64 parser pages. The blocks lie in one reserved range of address
// space (no memory until a block is first used), so a freed pointer tells by its address whether it
// is the pool's or malloc's: the pool may be installed after the parser allocated with malloc.
constexpr size_t kBlockSize = size_t{2} << 20;
constexpr uint16_t kPagesPerBlock = kBlockSize / kXmlPoolPageSize;
constexpr size_t kReserve = size_t{16} << 30;
constexpr uint32_t kMaxBlocks = kReserve / kBlockSize;
// Empty blocks that keep their memory for the next document: 96 MB, a tender of about 50 MB. The
// blocks emptied beyond it give their memory back.
constexpr size_t kKeepBlocks = 48;
constexpr uint32_t kNone = UINT32_MAX;
constexpr uint16_t kNoPage = UINT16_MAX;

struct Block {
  uint32_t prev = kNone;  // in the list of blocks with a free page
  uint32_t next = kNone;
  uint16_t used = 0;             // pages handed out
  uint16_t fresh = 0;            // pages from here on were never handed out since the block got its memory
  uint16_t free_head = kNoPage;  // freed pages below `fresh`, linked through each page's first bytes
  bool listed = false;
};

class Pool {
 public:
  Pool() {
    // Reserved without access, so no memory is committed before a block is used.
    void* range = ::mmap(nullptr, kReserve + kBlockSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (range == MAP_FAILED) return;
    const auto at = reinterpret_cast<uintptr_t>(range);
    base_ = reinterpret_cast<char*>((at + kBlockSize - 1) & ~(kBlockSize - 1));
  }

  [[nodiscard]] bool Usable() const { return base_ != nullptr; }

  void* Allocate(size_t size) {
    // Small requests would waste most of a page; larger ones (long texts) are rare.
    if (base_ == nullptr || size <= kXmlPoolPageSize / 2 || size > kXmlPoolPageSize) return std::malloc(size);
    std::lock_guard guard(mutex_);
    uint32_t b = head_;
    if (b == kNone) b = NewBlock();
    if (b == kNone) return std::malloc(size);
    Block& block = blocks_[b];
    char* const block_base = base_ + size_t{b} * kBlockSize;
    if (block.used == 0 && block.fresh > 0) --kept_;  // an empty block that kept its memory
    char* page = nullptr;
    if (block.free_head != kNoPage) {
      page = block_base + size_t{block.free_head} * kXmlPoolPageSize;
      block.free_head = *reinterpret_cast<const uint16_t*>(page);
    } else {
      page = block_base + size_t{block.fresh++} * kXmlPoolPageSize;
    }
    ++block.used;
    ++in_use_;
    if (block.used == kPagesPerBlock) Unlink(b);
    return page;
  }

  void Deallocate(void* pointer) {
    auto* p = static_cast<char*>(pointer);
    if (p == nullptr) return;
    if (base_ == nullptr || p < base_ || p >= base_ + kReserve) {
      std::free(p);
      return;
    }
    std::lock_guard guard(mutex_);
    const size_t offset = static_cast<size_t>(p - base_);
    const auto b = static_cast<uint32_t>(offset / kBlockSize);
    Block& block = blocks_[b];
    *reinterpret_cast<uint16_t*>(p) = block.free_head;
    block.free_head = static_cast<uint16_t>(offset % kBlockSize / kXmlPoolPageSize);
    if (!block.listed) LinkFront(b);
    --block.used;
    --in_use_;
    if (block.used > 0) return;
    if (kept_ < kKeepBlocks) {
      // Kept warm for the next document, which takes the blocks freed last first.
      ++kept_;
      Unlink(b);
      LinkFront(b);
      return;
    }
    // The memory goes back to the system; the block stays reserved and comes last.
    ::madvise(base_ + size_t{b} * kBlockSize, kBlockSize, MADV_DONTNEED);
    block.fresh = 0;
    block.free_head = kNoPage;
    Unlink(b);
    LinkBack(b);
  }

  size_t BytesInUse() {
    std::lock_guard guard(mutex_);
    return in_use_ * kXmlPoolPageSize;
  }
  size_t BytesKept() {
    std::lock_guard guard(mutex_);
    return kept_ * kBlockSize;
  }

 private:
  // A block taken from the reserved range, made accessible and linked first; kNone when the range
  // is used up or the system refuses.
  uint32_t NewBlock() {
    if (blocks_.size() >= kMaxBlocks) return kNone;
    const auto b = static_cast<uint32_t>(blocks_.size());
    char* const at = base_ + size_t{b} * kBlockSize;
    if (::mprotect(at, kBlockSize, PROT_READ | PROT_WRITE) != 0) return kNone;
    ::madvise(at, kBlockSize, MADV_HUGEPAGE);  // only a hint: fewer, larger page faults
    blocks_.emplace_back();
    LinkFront(b);
    return b;
  }

  void LinkFront(uint32_t b) {
    Block& block = blocks_[b];
    block.prev = kNone;
    block.next = head_;
    if (head_ != kNone) blocks_[head_].prev = b;
    head_ = b;
    if (tail_ == kNone) tail_ = b;
    block.listed = true;
  }
  void LinkBack(uint32_t b) {
    Block& block = blocks_[b];
    block.next = kNone;
    block.prev = tail_;
    if (tail_ != kNone) blocks_[tail_].next = b;
    tail_ = b;
    if (head_ == kNone) head_ = b;
    block.listed = true;
  }
  void Unlink(uint32_t b) {
    Block& block = blocks_[b];
    if (!block.listed) return;
    (block.prev != kNone ? blocks_[block.prev].next : head_) = block.next;
    (block.next != kNone ? blocks_[block.next].prev : tail_) = block.prev;
    block.prev = block.next = kNone;
    block.listed = false;
  }

  char* base_ = nullptr;  // the reserved range, aligned to a block; fixed after construction
  // Guarded by mutex_.
  std::mutex mutex_;
  std::vector<Block> blocks_;  // the blocks taken from the range so far
  uint32_t head_ = kNone;      // blocks with a free page: warm ones first, given-back ones last
  uint32_t tail_ = kNone;
  size_t in_use_ = 0;  // pages handed out
  size_t kept_ = 0;    // empty blocks holding memory
};

// Never destroyed: documents may be freed during the program's exit.
Pool& ThePool() {
  static Pool* const pool = new Pool;
  return *pool;
}

}  // namespace

namespace {

thread_local XmlPageBudget* t_budget = nullptr;

// Malloc's memory, within the thread's budget: the parser's functions where there is no pool.
void* AllocateWithinBudget(size_t size) { return TakeFromBudget(size) ? std::malloc(size) : nullptr; }

}  // namespace

bool TakeFromBudget(size_t size) {
  XmlPageBudget* budget = t_budget;
  if (budget == nullptr || size > kXmlPoolPageSize) return true;
  if (size > budget->left_) {
    budget->exceeded_ = true;
    return false;
  }
  budget->left_ -= size;
  return true;
}

void InstallXmlPagePool() {
  static const bool installed = [] {
#ifndef RUZU_XML_POOL_UNDER_ASAN
    if (ThePool().Usable()) {
      pugi::set_memory_management_functions(XmlPoolAllocate, XmlPoolDeallocate);
      return true;
    }
#endif
    // Sanitizer builds keep malloc, so that its checks see every page of the documents; so does a
    // process whose address space was refused. A parse keeps to its budget all the same.
    pugi::set_memory_management_functions(AllocateWithinBudget, std::free);
    return true;
  }();
  (void)installed;
}

XmlPageBudget::XmlPageBudget(size_t bytes) : left_(bytes) { t_budget = this; }
XmlPageBudget::~XmlPageBudget() { t_budget = nullptr; }

void* XmlPoolAllocate(size_t size) { return TakeFromBudget(size) ? ThePool().Allocate(size) : nullptr; }
void XmlPoolDeallocate(void* pointer) { ThePool().Deallocate(pointer); }
size_t XmlPoolBytesInUse() { return ThePool().BytesInUse(); }
size_t XmlPoolBytesKept() { return ThePool().BytesKept(); }

}  // namespace text::internal
