// The streams behind blob and memo fields, one per load kind: in memory, in the calling thread's
// paged temporary file, or in a temporary file of its own that vanishes with the stream. Each
// reports writes and size changes to its field like a typed store: the field vets the change
// (a read-only field refuses it) and is marked modified afterwards.
#pragma once

#include "foundation/Stream.h"
#include "foundation/Utils.FileTools.h"
#include "persistence/OP.Core.h"
#include "persistence/OP.PagedStream.h"

namespace persistence::internal {
// The link of a blob stream back to its field. Quiet() suppresses the reports while the field
// itself stores a value (it runs the protocol around the whole store).
class BlobStreamLink {
 public:
  explicit BlobStreamLink(const TOPField& field) : FField(field) {}
  virtual ~BlobStreamLink() = default;
  BlobStreamLink(const BlobStreamLink&) = delete;
  BlobStreamLink& operator=(const BlobStreamLink&) = delete;

  [[nodiscard]] virtual Stream& AsStream() = 0;
  [[nodiscard]] const TOPField& Field() const { return FField; }
  int FQuiet = 0;

 protected:
  // Write: `count` bytes asked; a size change: `changes` tells whether the size differs.
  template <class F>
  auto Reported(bool changes, F&& op) {
    const bool report = changes && FQuiet == 0;
    if (report) FField.Changing();
    auto result = op();
    if (report && Moved(result)) FField.Changed();
    return result;
  }

 private:
  static bool Moved(int64_t n) { return n > 0; }
  static bool Moved(bool done) { return done; }
  TOPField FField;
};
}  // namespace persistence::internal

class TOPBlobMemStream : public MemoryStream, public persistence::internal::BlobStreamLink {
 public:
  explicit TOPBlobMemStream(const TOPField& field) : BlobStreamLink(field) {}
  int64_t Write(const void* buffer, int64_t count) override;
  void SetSize(int64_t size) override;
  [[nodiscard]] Stream& AsStream() override { return *this; }
};

class TOPBlobPageStream : public TGenericPagedFileStream<int>, public persistence::internal::BlobStreamLink {
 public:
  explicit TOPBlobPageStream(const TOPField& field) : BlobStreamLink(field) {}
  int64_t Write(const void* buffer, int64_t count) override;
  void SetSize(int64_t size) override;
  [[nodiscard]] Stream& AsStream() override { return *this; }
};

// A temporary file of its own, for this process alone; its name is gone from the disk as soon as it
// is open, so the file vanishes with the stream (also when the program dies).
class TOPBlobFileStream : public TTempStream, public persistence::internal::BlobStreamLink {
 public:
  explicit TOPBlobFileStream(const TOPField& field) : BlobStreamLink(field) {}
  int64_t Write(const void* buffer, int64_t count) override;
  void SetSize(int64_t size) override;
  [[nodiscard]] Stream& AsStream() override { return *this; }
};
