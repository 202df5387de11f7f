// Byte streams shared by files, parsers, the XML model and blob storage: one abstract `Stream` with
// position and size, a memory stream and a POSIX file stream. Short reads and writes through
// ReadBuffer/WriteBuffer raise; Read/Write report how much they moved.
#pragma once

#include <cstdint>

#include <QByteArray>
#include <QString>

#include "foundation/Exceptions.h"

enum class SeekOrigin : uint8_t { kBeginning, kCurrent, kEnd };

class Stream {
 public:
  Stream() = default;
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  virtual ~Stream();

  // Moves up to `count` bytes; returns the number moved (0 at the end).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Returns the new position. Seeking before the start raises EStreamError.
  virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;
  // Cuts or extends the stream; the position stays unless it lies past the new end.
  virtual void SetSize(int64_t size) = 0;
  virtual int64_t Size();

  int64_t Position() { return Seek(0, SeekOrigin::kCurrent); }
  void SetPosition(int64_t position) { Seek(position, SeekOrigin::kBeginning); }

  // Raise EReadError / EWriteError when fewer than `count` bytes move.
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  void WriteBytes(const QByteArray& bytes) { WriteBuffer(bytes.constData(), bytes.size()); }
  // Copies `count` bytes from the source's position; count 0 copies the whole source from its start.
  // Returns the number of bytes copied.
  int64_t CopyFrom(Stream& source, int64_t count);
  // Everything from the current position to the end.
  [[nodiscard]] QByteArray ReadRest();
  // The whole stream; the position is left at the end.
  [[nodiscard]] QByteArray ReadAll();
};

// A stream over bytes in memory.
class MemoryStream : public Stream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(QByteArray bytes) : bytes_(std::move(bytes)) {}

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  void SetSize(int64_t size) override;
  int64_t Size() override { return bytes_.size(); }

  [[nodiscard]] const QByteArray& Bytes() const { return bytes_; }
  void SetBytes(QByteArray bytes);  // position back to 0
  void Clear() { SetBytes({}); }
  void LoadFromFile(const QString& path);  // raises EFOpenError / EReadError with the path
  void SaveToFile(const QString& path);    // SaveBytesToFile of the bytes

 private:
  // Extends the bytes to `size` with zeros; nothing when they are long enough.
  void GrowZeroed(int64_t size);

  QByteArray bytes_;
  int64_t position_ = 0;
};

enum class FileMode : uint8_t {
  kCreate,     // create or truncate, read and write
  kOpenRead,   // existing file, read only
  kOpenWrite,  // existing file, write only
  kOpenReadWrite,
};

// A stream over an open file descriptor. Open failures raise EFOpenError / EFCreateError with the
// path and the system's reason.
class FileStream : public Stream {
 public:
  FileStream(const QString& path, FileMode mode);
  ~FileStream() override;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  void SetSize(int64_t size) override;

  [[nodiscard]] const QString& FileName() const { return path_; }
  [[nodiscard]] int Handle() const { return fd_; }
  // Flushes to disk; raises EWriteError on failure.
  void Flush();
  // Closes now; raises EWriteError when the close fails (a failed close is a failed save).
  virtual void Close();

 protected:
  // For descendants that open the descriptor themselves (temporary files).
  FileStream(const QString& path, int fd);

 private:
  QString path_;
  int fd_ = -1;
};

// Saves `bytes` as the file `path`, whole or not at all (AtomicSaveStream in foundation/AtomicSave.h):
// a failed save leaves the earlier file as it was and raises EFileSaveError with the German message.
void SaveBytesToFile(const QString& path, const QByteArray& bytes);

// German message texts of the file errors, shared by the file helpers.
[[nodiscard]] QString TextFileOpenError(const QString& path, const QString& reason);
[[nodiscard]] QString TextFileCreateError(const QString& path, const QString& reason);
