// The slot of a blob-like field (blob, both memos, bytes) holds a pointer to the stream that keeps
// its bytes (nullptr until first use). The field code reaches the stream only through these.
#pragma once

#include <QByteArray>
#include <cstdint>

class TOPField;
class Stream;

namespace persistence::internal {
// The stream of the slot, made by the field's load kind when the slot is empty.
Stream& BlobSlotStream(const TOPField& field, uint64_t& slot);
[[nodiscard]] QByteArray BlobSlotBytes(uint64_t slot);  // empty for an empty slot
[[nodiscard]] bool BlobSlotIsEmpty(uint64_t slot);
// Replaces the bytes without the stream's own change reports (the caller runs the protocol).
void BlobSlotStore(const TOPField& field, uint64_t& slot, const QByteArray& bytes);
// Size 0, the stream stays (a caller may hold it).
void BlobSlotClear(uint64_t slot);
void FreeBlobSlot(uint64_t& slot);
}  // namespace persistence::internal
