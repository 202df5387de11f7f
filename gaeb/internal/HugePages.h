// Buffers that ask the kernel for huge pages. Filling tens of megabytes of fresh memory page by page
// costs more than copying into it; a buffer whose whole 2 MB pages are marked takes one page fault per
// 2 MB instead of one per 4 KB. The mark is only a hint: a kernel without huge pages ignores it and
// the buffer works as any other.
#pragma once

#include <QByteArray>

namespace gaeb::internal {

// A buffer of `size` bytes, not initialised, whose whole 2 MB pages are marked for huge pages. Empty
// for a size of 0 or less.
[[nodiscard]] QByteArray HugePageBuffer(qsizetype size);

}  // namespace gaeb::internal
