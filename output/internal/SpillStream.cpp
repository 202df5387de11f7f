/*
 * Forwards stream calls to whichever store holds the content: the memory stream first, the
 * temporary file once SpillFor has moved everything there. The move goes one way, and only Write
 * and SetSize can cause it, before they change the content.
 */
#include "output/internal/SpillStream.h"

#include "foundation/Utils.FileTools.h"

namespace output::internal {

SpillStream::SpillStream(int64_t memory_limit) : memory_limit_(memory_limit) {}

SpillStream::~SpillStream() = default;

Stream& SpillStream::Active() {
  if (file_) return *file_;
  return memory_;
}

void SpillStream::SpillFor(int64_t size) {
  if (file_ || size <= memory_limit_) return;
  auto file = std::make_unique<TTempStream>();
  const QByteArray& bytes = memory_.Bytes();
  file->WriteBuffer(bytes.constData(), bytes.size());
  file->SetPosition(memory_.Position());
  // Set only after the copy is complete: if writing the file raises, the content in memory stays
  // the active one.
  file_ = std::move(file);
  memory_.Clear();
}

int64_t SpillStream::Read(void* buffer, int64_t count) { return Active().Read(buffer, count); }

int64_t SpillStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  if (!file_) SpillFor(memory_.Position() + count);
  return Active().Write(buffer, count);
}

int64_t SpillStream::Seek(int64_t offset, SeekOrigin origin) { return Active().Seek(offset, origin); }

void SpillStream::SetSize(int64_t size) {
  if (!file_) SpillFor(size);
  Active().SetSize(size);
}

int64_t SpillStream::Size() { return Active().Size(); }

}  // namespace output::internal
