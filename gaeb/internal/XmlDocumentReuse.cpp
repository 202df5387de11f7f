#include "gaeb/internal/XmlDocumentReuse.h"

#include <algorithm>
#include <utility>

#include <QHashFunctions>

#include "gaeb/internal/HugePages.h"

namespace gaeb::internal {

namespace {

// The bytes of a source are hashed in pieces of this size.
constexpr int64_t kHashPiece = int64_t{1} << 16;

// The hash of the next `size` bytes of `stream`, which is left after them.
size_t HashStream(Stream& stream, int64_t size) {
  QByteArray piece(static_cast<qsizetype>(std::min(kHashPiece, size)), Qt::Uninitialized);
  size_t hash = 0;
  for (int64_t at = 0; at < size; at += kHashPiece) {
    const int64_t n = std::min(kHashPiece, size - at);
    stream.ReadBuffer(piece.data(), n);
    hash = qHashBits(piece.constData(), static_cast<size_t>(n), hash);
  }
  return hash;
}

}  // namespace

QByteArray ReadForParsing(Stream& source, int64_t size, size_t& hash) {
  hash = 0;
  QByteArray bytes = HugePageBuffer(static_cast<qsizetype>(size));
  // Each piece is hashed while it is fresh in the cache.
  for (int64_t done = 0; done < size; done += kHashPiece) {
    const int64_t n = std::min(kHashPiece, size - done);
    source.ReadBuffer(bytes.data() + done, n);
    hash = qHashBits(bytes.constData() + done, static_cast<size_t>(n), hash);
  }
  return bytes;
}

std::unique_ptr<XmlDocument> KeptXmlDocument::Take(Stream& source, int64_t size, ParsedXmlSource& parsed) {
  std::unique_ptr<XmlDocument> kept = std::move(document_);
  if (!kept || size != parsed_.size) return nullptr;
  const int64_t start = source.Position();
  const size_t hash = HashStream(source, size);
  if (hash != parsed_.hash) {
    source.SetPosition(start);
    return nullptr;
  }
  parsed = parsed_;
  return kept;
}

void KeptXmlDocument::Keep(std::unique_ptr<XmlDocument> document, const ParsedXmlSource& parsed) {
  document_ = parsed.size >= 0 ? std::move(document) : nullptr;
  parsed_ = parsed;
}

void KeptXmlDocument::Forget() { document_.reset(); }

}  // namespace gaeb::internal
