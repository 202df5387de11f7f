// Telling whether a source still holds the bytes a parse came from, so that the parse made for a
// file's header serves the read that follows: opening a tender reads the header to learn the file's
// kind, then the whole tender, and the file is parsed only once. Bytes are recognised by their size
// and a hash taken piece by piece, so a stream read in pieces and the same bytes in memory hash
// alike. Used by the DA XML and the GAEB 2000 reader; no threads.
#pragma once

#include <cstddef>
#include <cstdint>

#include <QByteArray>

#include "foundation/Stream.h"

namespace gaeb::internal {

// The bytes a parse came from: their number and hash. `size` -1: not parsed from a source; such a
// mark matches nothing.
struct SourceMark {
  int64_t size = -1;
  size_t hash = 0;
};

// The mark of the next `size` bytes of `source`, which is left after them.
[[nodiscard]] SourceMark MarkSource(Stream& source, int64_t size);
// The next `size` bytes of `source`, read into a buffer the parser may own and change (large ones on
// huge pages), and their mark. The source is left after them.
[[nodiscard]] QByteArray ReadForParsing(Stream& source, int64_t size, SourceMark& mark);
// Whether the bytes from the position of `source` to its end are the bytes of `mark`: true leaves the
// source after them, false where it was.
[[nodiscard]] bool SameSource(Stream& source, const SourceMark& mark);

}  // namespace gaeb::internal
