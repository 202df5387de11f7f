#include "foundation/Stream.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <QFileInfo>

namespace {

QString SystemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// From this capacity on a stream's buffer asks for huge pages (see AdviseHugePages).
constexpr int64_t kHugePagesFrom = int64_t{8} << 20;

// Fresh memory is costly where every page fault leaves a virtual machine: a stream written to tens of
// megabytes takes one fault per 2 MB page instead of one per 4 KB page when its buffer is marked for
// huge pages. The buffer stays the allocator's: the C library maps blocks of this size on their own
// and grows them by remapping, which moves the pages without copying and keeps the mark. The mark
// covers the buffer's whole pages, so the mapping stays in one piece (a mapping split by a mark on
// part of it can no longer be remapped and would be copied). Only a hint: a kernel without huge pages
// ignores it.
void AdviseHugePages(QByteArray& bytes) {
#ifdef MADV_HUGEPAGE
  static const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<uintptr_t>(bytes.constData());
  const auto room = static_cast<uintptr_t>(bytes.size() + bytes.data_ptr().freeSpaceAtEnd());  // up to the block's end
  const uintptr_t first = start & ~(page - 1);
  const uintptr_t end = (start + room + page - 1) & ~(page - 1);
  (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  (void)bytes;
#endif
}

// Makes room for `size` bytes, at least doubling the capacity.
void Reserve(QByteArray& bytes, int64_t size) {
  if (size <= bytes.capacity()) return;
  bytes.reserve(static_cast<qsizetype>(std::max<int64_t>(size, 2 * bytes.capacity())));
  if (bytes.capacity() >= kHugePagesFrom) AdviseHugePages(bytes);
}

QString TextReadError() { return QStringLiteral("Stream-Lesefehler"); }
QString TextWriteError() { return QStringLiteral("Stream-Schreibfehler"); }
QString TextSeekError() { return QStringLiteral("Ungültige Stream-Position"); }

}  // namespace

QString TextFileOpenError(const QString& path, const QString& reason) {
  return QStringLiteral("Datei \"%1\" kann nicht geöffnet werden. %2").arg(path, reason);
}

QString TextFileCreateError(const QString& path, const QString& reason) {
  return QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2").arg(path, reason);
}

Stream::~Stream() = default;

int64_t Stream::Size() {
  const int64_t position = Position();
  const int64_t size = Seek(0, SeekOrigin::kEnd);
  Seek(position, SeekOrigin::kBeginning);
  return size;
}

void Stream::ReadBuffer(void* buffer, int64_t count) {
  if (count > 0 && Read(buffer, count) != count) throw EReadError(TextReadError());
}

void Stream::WriteBuffer(const void* buffer, int64_t count) {
  if (count > 0 && Write(buffer, count) != count) throw EWriteError(TextWriteError());
}

int64_t Stream::CopyFrom(Stream& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  constexpr int64_t kChunk = 64 * 1024;
  QByteArray buffer(static_cast<qsizetype>(std::min(count, kChunk)), Qt::Uninitialized);
  int64_t done = 0;
  while (done < count) {
    const int64_t n = std::min(count - done, kChunk);
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.constData(), n);
    done += n;
  }
  return done;
}

QByteArray Stream::ReadRest() {
  const int64_t rest = Size() - Position();
  if (rest <= 0) return {};
  QByteArray bytes(static_cast<qsizetype>(rest), Qt::Uninitialized);
  ReadBuffer(bytes.data(), rest);
  return bytes;
}

QByteArray Stream::ReadAll() {
  SetPosition(0);
  return ReadRest();
}

int64_t MemoryStream::Read(void* buffer, int64_t count) {
  const int64_t n = std::max<int64_t>(0, std::min<int64_t>(count, bytes_.size() - position_));
  if (n > 0) std::memcpy(buffer, bytes_.constData() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t MemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const int64_t end = position_ + count;
  const qsizetype old_size = bytes_.size();
  if (end > old_size) {
    // The capacity doubles, so a stream written piece by piece copies its content a few times
    // only; just a gap left by seeking past the end is zeroed, the write fills the rest at once.
    Reserve(bytes_, end);
    bytes_.resize(static_cast<qsizetype>(end));
    if (position_ > old_size) std::memset(bytes_.data() + old_size, 0, static_cast<size_t>(position_ - old_size));
  }
  std::memcpy(bytes_.data() + position_, buffer, static_cast<size_t>(count));
  position_ = end;
  return count;
}

int64_t MemoryStream::Seek(int64_t offset, SeekOrigin origin) {
  int64_t base = 0;
  if (origin == SeekOrigin::kCurrent) base = position_;
  if (origin == SeekOrigin::kEnd) base = bytes_.size();
  if (base + offset < 0) throw EStreamError(TextSeekError());
  position_ = base + offset;
  return position_;
}

void MemoryStream::SetSize(int64_t size) {
  GrowZeroed(size);
  bytes_.truncate(static_cast<qsizetype>(std::max<int64_t>(0, size)));
  if (position_ > size) position_ = size;
}

void MemoryStream::GrowZeroed(int64_t size) {
  const qsizetype old_size = bytes_.size();
  if (size <= old_size) return;
  Reserve(bytes_, size);
  bytes_.resize(static_cast<qsizetype>(size));
  std::memset(bytes_.data() + old_size, 0, static_cast<size_t>(size - old_size));
}

void MemoryStream::SetBytes(QByteArray bytes) {
  bytes_ = std::move(bytes);
  position_ = 0;
}

void MemoryStream::LoadFromFile(const QString& path) {
  FileStream file(path, FileMode::kOpenRead);
  SetBytes(file.ReadAll());
}

void MemoryStream::SaveToFile(const QString& path) { SaveBytesToFile(path, bytes_); }

FileStream::FileStream(const QString& path, FileMode mode) : path_(path) {
  const QByteArray native = QFile::encodeName(path);
  int flags = O_CLOEXEC;
  switch (mode) {
    case FileMode::kCreate:
      flags |= O_RDWR | O_CREAT | O_TRUNC;
      break;
    case FileMode::kOpenRead:
      flags |= O_RDONLY;
      break;
    case FileMode::kOpenWrite:
      flags |= O_WRONLY;
      break;
    case FileMode::kOpenReadWrite:
      flags |= O_RDWR;
      break;
  }
  fd_ = ::open(native.constData(), flags, 0666);
  if (fd_ < 0) {
    const int error = errno;
    if (mode == FileMode::kCreate) throw EFCreateError(TextFileCreateError(path, SystemReason(error)));
    throw EFOpenError(TextFileOpenError(path, SystemReason(error)));
  }
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    throw EFOpenError(TextFileOpenError(path, SystemReason(EISDIR)));
  }
}

FileStream::FileStream(const QString& path, int fd) : path_(path), fd_(fd) {}

FileStream::~FileStream() {
  if (fd_ >= 0) ::close(fd_);
}

int64_t FileStream::Read(void* buffer, int64_t count) {
  int64_t done = 0;
  auto* out = static_cast<char*>(buffer);
  while (done < count) {
    const ssize_t n = ::read(fd_, out + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t FileStream::Write(const void* buffer, int64_t count) {
  int64_t done = 0;
  const auto* in = static_cast<const char*>(buffer);
  while (done < count) {
    const ssize_t n = ::write(fd_, in + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t FileStream::Seek(int64_t offset, SeekOrigin origin) {
  int whence = SEEK_SET;
  if (origin == SeekOrigin::kCurrent) whence = SEEK_CUR;
  if (origin == SeekOrigin::kEnd) whence = SEEK_END;
  const off_t result = ::lseek(fd_, static_cast<off_t>(offset), whence);
  if (result < 0) throw EStreamError(TextSeekError());
  return result;
}

void FileStream::SetSize(int64_t size) {
  const int64_t position = Position();
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) throw EWriteError(TextWriteError());
  if (position > size) Seek(size, SeekOrigin::kBeginning);
}

void FileStream::Flush() {
  if (fd_ >= 0 && ::fsync(fd_) != 0 && errno != EINVAL) throw EWriteError(TextWriteError());
}

void FileStream::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) throw EWriteError(TextWriteError());
}
