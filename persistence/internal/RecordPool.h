// Memory of persistent records (object and slot block in one piece). Blocks of one size are kept
// on a free list and carved from large slabs, so building a tree of 50,000 records costs neither a
// general-purpose allocation nor a fresh page per record. Slabs are kept for reuse for the life of
// the process. Any thread may allocate and free; one lock guards the pool. Under AddressSanitizer
// every block comes from the general allocator so that use after free is still caught.
#pragma once

#include <cstddef>

namespace persistence::internal {

// `size` must be a multiple of 16 and below 64 KB; blocks are 16-byte aligned.
[[nodiscard]] void* AllocRecord(size_t size);
void FreeRecord(void* block, size_t size);

// Bytes of all slabs, and bytes of the blocks handed out and not yet freed.
struct RecordPoolStats {
  size_t slab_bytes = 0;
  size_t used_bytes = 0;
};
[[nodiscard]] RecordPoolStats GetRecordPoolStats();

}  // namespace persistence::internal
