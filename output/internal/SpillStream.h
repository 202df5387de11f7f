// A scratch stream of the printouts: bytes stay in memory up to a limit, then the whole content
// moves to a temporary file (TTempStream) that vanishes with the stream. A long printout's section
// bodies would otherwise hold the whole document in memory several times over.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/Stream.h"

namespace output::internal {

class SpillStream final : public Stream {
 public:
  static constexpr int64_t kDefaultMemoryLimit = int64_t{4} << 20;

  explicit SpillStream(int64_t memory_limit = kDefaultMemoryLimit);
  ~SpillStream() override;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  void SetSize(int64_t size) override;
  int64_t Size() override;

  // True once the content lives in the temporary file.
  [[nodiscard]] bool Spilled() const { return file_ != nullptr; }

 private:
  // Moves the content to the temporary file when `size` bytes would exceed the memory limit.
  void SpillFor(int64_t size);
  [[nodiscard]] Stream& Active();

  const int64_t memory_limit_;
  MemoryStream memory_;           // the content until it spills
  std::unique_ptr<Stream> file_;  // the content after it spilled
};

}  // namespace output::internal
