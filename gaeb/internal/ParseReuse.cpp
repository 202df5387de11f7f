#include "gaeb/internal/ParseReuse.h"

#include <algorithm>

#include <QHashFunctions>

#include "gaeb/internal/HugePages.h"

namespace gaeb::internal {

namespace {

// The bytes of a source are hashed in pieces of this size.
constexpr int64_t kHashPiece = int64_t{1} << 16;

// The hash of `bytes` piece by piece, continuing `hash`.
size_t HashPieces(const char* bytes, int64_t size, size_t hash) {
  for (int64_t at = 0; at < size; at += kHashPiece) {
    hash = qHashBits(bytes + at, static_cast<size_t>(std::min(kHashPiece, size - at)), hash);
  }
  return hash;
}

}  // namespace

SourceMark MarkSource(Stream& source, int64_t size) {
  const int64_t start = source.Position();
  size = std::clamp<int64_t>(size, 0, std::max<int64_t>(source.Size() - start, 0));
  // Bytes in memory are hashed where they stand.
  if (const auto* memory = dynamic_cast<const MemoryStream*>(&source)) {
    const size_t hash = HashPieces(memory->Bytes().constData() + start, size, 0);
    source.SetPosition(start + size);
    return {size, hash};
  }
  QByteArray piece(static_cast<qsizetype>(std::min(kHashPiece, size)), Qt::Uninitialized);
  size_t hash = 0;
  for (int64_t at = 0; at < size; at += kHashPiece) {
    const int64_t n = std::min(kHashPiece, size - at);
    source.ReadBuffer(piece.data(), n);
    hash = qHashBits(piece.constData(), static_cast<size_t>(n), hash);
  }
  return {size, hash};
}

QByteArray ReadForParsing(Stream& source, int64_t size, SourceMark& mark) {
  QByteArray bytes = HugePageBuffer(static_cast<qsizetype>(size));
  size_t hash = 0;
  // Each piece is hashed while it is fresh in the cache.
  for (int64_t done = 0; done < size; done += kHashPiece) {
    const int64_t n = std::min(kHashPiece, size - done);
    source.ReadBuffer(bytes.data() + done, n);
    hash = qHashBits(bytes.constData() + done, static_cast<size_t>(n), hash);
  }
  mark = {size, hash};
  return bytes;
}

bool SameSource(Stream& source, const SourceMark& mark) {
  const int64_t start = source.Position();
  if (mark.size < 0 || source.Size() - start != mark.size) return false;
  if (MarkSource(source, mark.size).hash == mark.hash) return true;
  source.SetPosition(start);
  return false;
}

}  // namespace gaeb::internal
