/*
 * A single slot for a parsed document and what was known of it, filled by Keep and emptied by Take
 * or Forget.
 */
#include "gaeb/internal/XmlDocumentReuse.h"

#include <utility>

namespace gaeb::internal {

std::unique_ptr<XmlDocument> KeptXmlDocument::Take(Stream& source, ParsedXmlSource& parsed) {
  std::unique_ptr<XmlDocument> kept = std::move(document_);
  if (!kept || !SameSource(source, parsed_.source)) return nullptr;
  // Only document_ marks the slot as filled; parsed_ may stay behind.
  parsed = parsed_;
  return kept;
}

void KeptXmlDocument::Keep(std::unique_ptr<XmlDocument> document, const ParsedXmlSource& parsed) {
  document_ = parsed.source.size >= 0 ? std::move(document) : nullptr;
  parsed_ = parsed;
}

void KeptXmlDocument::Forget() { document_.reset(); }

}  // namespace gaeb::internal
