// A parsed DA XML document kept for the next read of the same bytes: opening a tender reads the
// file's header to learn its kind, then the whole tender, and the file is parsed only once. Bytes are
// recognised by their size and a hash taken piece by piece, so a stream read in pieces and the same
// bytes in memory hash alike. One device's reads only; no threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <QByteArray>

#include "foundation/Stream.h"
#include "text/Utils.XML.h"

namespace gaeb::internal {

// What is known of a document parsed from a source: the size and hash of its bytes (size -1: not
// parsed from a source, never kept) and the number of body elements counted in it (-1: not counted).
struct ParsedXmlSource {
  int64_t size = -1;
  size_t hash = 0;
  int body_count = -1;
};

// The next `size` bytes of `source`, read into a buffer the parser may own and change (large ones on
// huge pages), with their hash as the kept document compares it. The source is left after them.
[[nodiscard]] QByteArray ReadForParsing(Stream& source, int64_t size, size_t& hash);

class KeptXmlDocument {
 public:
  // The kept document when the next `size` bytes of `source` are the bytes it was parsed from: the
  // source is then left after them and `parsed` is what was known of it. Else nullptr, the source
  // back where it was. Nothing is kept afterwards either way.
  [[nodiscard]] std::unique_ptr<XmlDocument> Take(Stream& source, int64_t size, ParsedXmlSource& parsed);
  // Keeps `document` for the next Take; a document not parsed from a source (parsed.size < 0) is
  // dropped.
  void Keep(std::unique_ptr<XmlDocument> document, const ParsedXmlSource& parsed);
  void Forget();

 private:
  std::unique_ptr<XmlDocument> document_;
  ParsedXmlSource parsed_;
};

}  // namespace gaeb::internal
