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
// a document may outlive the library's finalize). Without a pool (address space refused, sanitizer
// builds) the parser keeps malloc.
void InstallXmlPagePool();

// The parser's allocation functions: null when no memory is left. Deallocate takes any pointer
// Allocate or malloc returned, and null.
void* XmlPoolAllocate(size_t size);
void XmlPoolDeallocate(void* pointer);

// Bytes of pool pages handed out and not freed yet (malloc'd requests not included).
[[nodiscard]] size_t XmlPoolBytesInUse();
// Bytes the pool holds for later documents: blocks with no page in use that keep their memory.
[[nodiscard]] size_t XmlPoolBytesKept();

}  // namespace text::internal
