// libFuzzer target over the paged storage: the input is a program of stream operations on three
// streams of one file, with bytes poked into the page headers between them, as a damaged temporary
// file would present them. Every operation must end with a result or a stream error; a stream whose
// file was never damaged must read back exactly what a memory stream holds.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <QByteArray>

#include "foundation/Exceptions.h"
#include "foundation/Stream.h"
#include "persistence/OP.PagedStream.h"

namespace {

struct FuzzTag {};
using PagedStream = TGenericPagedFileStream<FuzzTag>;

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  [[nodiscard]] bool More() const { return pos_ < size_; }
  uint32_t Next() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint32_t Next16() { return Next() | Next() << 8; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  std::array<std::unique_ptr<PagedStream>, 3> streams;
  std::array<MemoryStream, 3> oracles;
  for (auto& s : streams) s = std::make_unique<PagedStream>();
  bool damaged = false;
  QByteArray buffer(70000, '\0');
  for (int steps = 0; in.More() && steps < 200; ++steps) {
    const uint32_t op = in.Next();
    const size_t k = op / 8 % streams.size();
    PagedStream& s = *streams[k];
    MemoryStream& m = oracles[k];
    try {
      switch (op % 8) {
        case 0:
        case 1: {  // write
          const uint32_t n = in.Next16() % 5000;
          for (uint32_t i = 0; i < n; ++i) buffer[i] = static_cast<char>(i * 13 + op);
          s.Write(buffer.constData(), n);
          m.Write(buffer.constData(), n);
          break;
        }
        case 2: {  // read
          const uint32_t n = in.Next16();
          const int64_t got = s.Read(buffer.data(), n);
          QByteArray expected(static_cast<qsizetype>(n), '\0');
          const int64_t want = m.Read(expected.data(), n);
          if (!damaged && (got != want || QByteArray(buffer.constData(), got) != expected.left(want))) std::abort();
          break;
        }
        case 3: {  // seek
          const int64_t to = in.Next16();
          s.Seek(to, SeekOrigin::kBeginning);
          m.Seek(std::min(to, m.Size()), SeekOrigin::kBeginning);
          break;
        }
        case 4: {  // resize, then both start over at 0; new bytes of the memory stream are zeroed
          const int64_t to = in.Next16();
          s.SetSize(to);
          const int64_t old_size = m.Size();
          m.SetSize(to);
          if (to > old_size) {
            m.Seek(old_size, SeekOrigin::kBeginning);
            m.WriteBytes(QByteArray(static_cast<qsizetype>(to - old_size), '\0'));
          }
          s.Seek(0, SeekOrigin::kBeginning);
          m.Seek(0, SeekOrigin::kBeginning);
          break;
        }
        case 5: {  // damage one header byte
          TPagedFile* file = PagedStream::ThreadFile();
          if (file == nullptr || file->FileSize() == 0) break;
          const int64_t page = in.Next16() % (file->FileSize() / file->PageSize());
          const int64_t offset = in.Next() % TPagedFile::kHeaderSize;
          const auto value = static_cast<unsigned char>(in.Next());
          if (::pwrite(file->Handle(), &value, 1, page * file->PageSize() + offset) == 1) damaged = true;
          break;
        }
        default: {  // a fresh stream in this place
          streams[k] = std::make_unique<PagedStream>();
          oracles[k].SetSize(0);
          break;
        }
      }
    } catch (const EStreamError&) {
      if (!damaged) std::abort();  // an undamaged file never fails
      streams[k] = std::make_unique<PagedStream>();
      oracles[k].SetSize(0);
    }
  }
  return 0;
}
