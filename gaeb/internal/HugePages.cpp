/*
 * Allocates an uninitialised byte array and advises the kernel on its aligned inner part.
 */
#include "gaeb/internal/HugePages.h"

#include <sys/mman.h>

#include <cstdint>

namespace gaeb::internal {

QByteArray HugePageBuffer(qsizetype size) {
  if (size <= 0) return {};
  QByteArray bytes(size, Qt::Uninitialized);
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
  const auto at = reinterpret_cast<uintptr_t>(bytes.data());
  // Start rounds up, end down, keeping neighbouring memory out: 3 MB at address 1 MB marks 2 to 4
  // MB.
  const uintptr_t begin = (at + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t end = (at + static_cast<uintptr_t>(size)) & ~(kHugePage - 1);
  if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
  return bytes;
}

}  // namespace gaeb::internal
