/*
 * Serves blocks of memory by exact size from 1 MiB slabs. A request first pops the free list of
 * its size; if that is empty, it cuts from the current slab, opening a new one when the rest is
 * too short. A freed block returns to the list of its size, so FreeRecord must get the size that
 * was allocated.
 */
#include "persistence/internal/RecordPool.h"

#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

namespace persistence::internal {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif

constexpr size_t kSlabSize = 1u << 20;

struct Pool {
  std::mutex lock;
  std::unordered_map<size_t, void*> free_lists;  // size -> first free block; each holds the next
  std::vector<void*> slabs;                      // kept for the life of the process
  char* current = nullptr;
  size_t left = 0;
  size_t used = 0;
};

Pool& ThePool() {
  static Pool* pool = new Pool();  // never destroyed: blocks may be freed during static destruction
  return *pool;
}

}  // namespace

void* AllocRecord(size_t size) {
  if constexpr (!kPooled) return ::operator new(size);
  Pool& p = ThePool();
  std::lock_guard<std::mutex> guard(p.lock);
  p.used += size;
  void*& head = p.free_lists[size];
  if (head) {
    void* block = head;
    head = *static_cast<void**>(block);
    return block;
  }
  // The rest of the old slab is given up here: with 96-byte blocks, 10,922 fit and 64 bytes remain
  // unused.
  if (p.left < size) {
    p.current = static_cast<char*>(::operator new (kSlabSize, std::align_val_t{16}));
    p.slabs.push_back(p.current);
    p.left = kSlabSize;
  }
  void* block = p.current;
  p.current += size;
  p.left -= size;
  return block;
}

void FreeRecord(void* block, size_t size) {
  if constexpr (!kPooled) {
    ::operator delete(block);
    return;
  }
  Pool& p = ThePool();
  std::lock_guard<std::mutex> guard(p.lock);
  p.used -= size;
  void*& head = p.free_lists[size];
  *static_cast<void**>(block) = head;
  head = block;
}

// With kPooled false both numbers stay 0, as neither slabs nor used are touched.
RecordPoolStats GetRecordPoolStats() {
  Pool& p = ThePool();
  std::lock_guard<std::mutex> guard(p.lock);
  return {p.slabs.size() * kSlabSize, p.used};
}

}  // namespace persistence::internal
