#include "persistence/OP.Fields.Blob.h"

#include "persistence/OP.Fields.h"
#include "persistence/internal/BlobSlot.h"

namespace {

persistence::internal::BlobStreamLink* Link(uint64_t slot) {
  return reinterpret_cast<persistence::internal::BlobStreamLink*>(slot);
}

// Restores the quiet count on every path.
class QuietScope {
 public:
  explicit QuietScope(persistence::internal::BlobStreamLink& link) : link_(link) { ++link_.FQuiet; }
  ~QuietScope() { --link_.FQuiet; }
  QuietScope(const QuietScope&) = delete;
  QuietScope& operator=(const QuietScope&) = delete;

 private:
  persistence::internal::BlobStreamLink& link_;
};

}  // namespace

int64_t TOPBlobMemStream::Write(const void* buffer, int64_t count) {
  return Reported(count >= 1, [&] { return MemoryStream::Write(buffer, count); });
}

void TOPBlobMemStream::SetSize(int64_t size) {
  Reported(std::max<int64_t>(size, 0) != Size(), [&] {
    const int64_t old_size = Size();
    MemoryStream::SetSize(size);
    if (size > old_size) {
      // New bytes read as zeros, as in the other blob streams (the memory stream leaves them undefined).
      const int64_t position = Position();
      MemoryStream::Seek(old_size, SeekOrigin::kBeginning);
      const QByteArray zeros(static_cast<qsizetype>(size - old_size), '\0');
      MemoryStream::Write(zeros.constData(), zeros.size());
      MemoryStream::Seek(position, SeekOrigin::kBeginning);
    }
    return true;
  });
}

int64_t TOPBlobPageStream::Write(const void* buffer, int64_t count) {
  return Reported(count >= 1, [&] { return TGenericPagedFileStream<int>::Write(buffer, count); });
}

void TOPBlobPageStream::SetSize(int64_t size) {
  Reported(std::max<int64_t>(size, 0) != Size(), [&] {
    TGenericPagedFileStream<int>::SetSize(size);
    return true;
  });
}

int64_t TOPBlobFileStream::Write(const void* buffer, int64_t count) {
  return Reported(count >= 1, [&] { return TTempStream::Write(buffer, count); });
}

void TOPBlobFileStream::SetSize(int64_t size) {
  Reported(size != Size(), [&] {
    TTempStream::SetSize(size);
    return true;
  });
}

Stream& TOPBlobField::Data() const {
  Stream& stream = persistence::internal::BlobSlotStream(*this, Slot());
  EnsureLoaded();
  return stream;
}

namespace persistence::internal {

Stream& BlobSlotStream(const TOPField& field, uint64_t& slot) {
  if (slot == 0) {
    BlobStreamLink* link = nullptr;
    switch (field.Info().LoadKind()) {
      case flkPaged:
        link = new TOPBlobPageStream(field);
        break;
      case flkFile:
        link = new TOPBlobFileStream(field);
        break;
      default:
        link = new TOPBlobMemStream(field);
        break;
    }
    slot = reinterpret_cast<uint64_t>(link);
  }
  return Link(slot)->AsStream();
}

QByteArray BlobSlotBytes(uint64_t slot) {
  if (slot == 0) return {};
  Stream& s = Link(slot)->AsStream();
  const int64_t size = s.Size();
  QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
  // Reading the value must not move a caller's position in Data() (a change report in the middle
  // of sequential writes may read the field).
  const int64_t position = s.Position();
  s.Seek(0, SeekOrigin::kBeginning);
  s.ReadBuffer(out.data(), size);  // a paged chain that no longer reads raises here
  s.Seek(position, SeekOrigin::kBeginning);
  return out;
}

bool BlobSlotIsEmpty(uint64_t slot) { return slot == 0 || Link(slot)->AsStream().Size() == 0; }

void BlobSlotStore(const TOPField& field, uint64_t& slot, const QByteArray& bytes) {
  Stream& s = BlobSlotStream(field, slot);
  QuietScope quiet(*Link(slot));
  // Overwrite in place and cut the rest: no zeros written first for a growing value.
  if (s.Size() > bytes.size()) s.SetSize(bytes.size());
  s.Seek(0, SeekOrigin::kBeginning);
  if (!bytes.isEmpty()) s.WriteBuffer(bytes.constData(), bytes.size());
}

void BlobSlotClear(uint64_t slot) {
  if (slot == 0) return;
  QuietScope quiet(*Link(slot));
  Link(slot)->AsStream().SetSize(0);
}

void FreeBlobSlot(uint64_t& slot) {
  delete Link(slot);
  slot = 0;
}

}  // namespace persistence::internal
