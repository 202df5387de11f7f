// The memory of the XML parser's documents. The parser asks for its node pages in one size; those
// come from 2 MB blocks that ask the kernel for huge pages, and a few blocks freed by one document
// stay with the pool for the next: on a large tender the first touch of fresh memory costs more than
// the parse itself. Every other request goes to malloc. All functions may be called from any thread.
#pragma once

#include <cstddef>

namespace text::internal {

// The size of the parser's node pages, the only size served from blocks.
inline constexpr size_t kXmlPoolPageSize = 32768;

// Makes the parser allocate through the pool (start-up, before the first document; never undone, so
// a document may outlive the library's finalize; calling it again does nothing). Without a pool
// (address space refused, sanitizer builds) the parser keeps malloc. Either way its allocations keep
// to the thread's running XmlPageBudget.
void InstallXmlPagePool();

// The parser's allocation functions: null when no memory is left, or when the request would take the
// thread's running XmlPageBudget beyond its bytes. Deallocate takes any pointer Allocate or malloc
// returned, and null.
void* XmlPoolAllocate(size_t size);
void XmlPoolDeallocate(void* pointer);

class XmlPageBudget;
// Counts a request of `size` bytes against the thread's running XmlPageBudget: false (the budget
// noted as exceeded) when it would pass it. True without a budget.
bool TakeFromBudget(size_t size);

// While it lives, the requests of up to one parser page (the pages of nodes and attributes; a parse in
// place asks for nothing else) that this thread makes count against `bytes`; the first one beyond
// them fails, so that the parser stops with "out of memory" before it builds more. One at a time per
// thread.
class XmlPageBudget {
 public:
  explicit XmlPageBudget(size_t bytes);
  ~XmlPageBudget();
  XmlPageBudget(const XmlPageBudget&) = delete;
  XmlPageBudget& operator=(const XmlPageBudget&) = delete;

  // Whether a request failed for the budget.
  [[nodiscard]] bool Exceeded() const { return exceeded_; }

 private:
  friend bool TakeFromBudget(size_t size);
  size_t left_;
  bool exceeded_ = false;
};

// Bytes of pool pages handed out and not freed yet (malloc'd requests not included).
[[nodiscard]] size_t XmlPoolBytesInUse();
// Bytes the pool holds for later documents: blocks with no page in use that keep their memory.
[[nodiscard]] size_t XmlPoolBytesKept();

}  // namespace text::internal
