// A parsed DA XML document kept for the next read of the same bytes (gaeb/internal/ParseReuse.h):
// opening a tender reads the file's header to learn its kind, then the whole tender, and the file is
// parsed only once. One device's reads only; no threads.
#pragma once

#include <memory>

#include "foundation/Stream.h"
#include "gaeb/internal/ParseReuse.h"
#include "text/Utils.XML.h"

namespace gaeb::internal {

// What is known of a document parsed from a source: the bytes it came from (no source: never kept),
// the number of body elements counted in it (-1: not counted) and what its bytes held that the
// encoding they name does not allow.
struct ParsedXmlSource {
  SourceMark source;
  int body_count = -1;
  XmlDecodingNote decoding;
};

class KeptXmlDocument {
 public:
  // The kept document when the bytes from the position of `source` to its end are the bytes it was
  // parsed from: the source is then left at its end and `parsed` is what was known of it. Else
  // nullptr, the source back where it was. Nothing is kept afterwards either way.
  [[nodiscard]] std::unique_ptr<XmlDocument> Take(Stream& source, ParsedXmlSource& parsed);
  // Keeps `document` for the next Take; a document not parsed from a source is dropped.
  void Keep(std::unique_ptr<XmlDocument> document, const ParsedXmlSource& parsed);
  void Forget();

 private:
  std::unique_ptr<XmlDocument> document_;
  ParsedXmlSource parsed_;
};

}  // namespace gaeb::internal
