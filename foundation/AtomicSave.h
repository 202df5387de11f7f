// Every file the program saves for the user (bids, printouts, exports, settings, pictures beside a
// bid) is written whole or not at all. AtomicSaveStream writes into a new file in the target's folder;
// every write, the sync and the close are checked, and only Commit puts the complete file in the
// target's place, by one rename within that folder. On any failure the new file is removed, the
// target stays byte for byte as it was, and EFileSaveError says in German what happened, to which file,
// and that the earlier file is unchanged (or that none was made).
//
// What is replaced: a target that is not a regular file (a folder, a device, a pipe, a socket) is
// refused, never replaced; nor is a file without write permission. A symbolic link is written
// through: the file it names gets the new content and the link stays a link. The replaced file keeps
// its permissions (and its owner and group where the user may keep them); a new file gets what any
// new file gets under the umask. A file with further names (hard links) gets the new content under
// the saved name only, as with any save by rename.
//
// One object per save, used on one thread; saves of different files may run on different threads.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include <QByteArray>
#include <QString>

#include "foundation/Stream.h"

class AtomicSaveStream final : public Stream {
 public:
  // Checks the target and creates the new file beside it. Raises EFileSaveError.
  explicit AtomicSaveStream(const QString& target);
  AtomicSaveStream(const AtomicSaveStream&) = delete;
  AtomicSaveStream& operator=(const AtomicSaveStream&) = delete;
  // Removes the new file unless Commit put it in the target's place.
  ~AtomicSaveStream() override;

  // Takes all `count` bytes and returns `count`; a failed write removes the new file and raises
  // EFileSaveError. Small writes are gathered in a buffer of the stream's own, written out with the
  // same checks.
  int64_t Write(const void* buffer, int64_t count) override;
  // Nothing can be read back: 0.
  int64_t Read(void* buffer, int64_t count) override;
  // The position is where the next byte goes; a seek anywhere else raises EStreamError.
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  // Raises EStreamError: the stream only grows.
  void SetSize(int64_t size) override;
  int64_t Size() override { return written_; }

  // Writes what is gathered, syncs and closes the new file and renames it over the target. Raises
  // EFileSaveError, the target then unchanged. Called once; no writes after it.
  void Commit();
  // Gives up: removes the new file, the target stays as it was. Nothing but destruction follows.
  void Discard() noexcept;

  [[nodiscard]] const QString& Target() const { return target_; }  // as given

 private:
  enum class Step : uint8_t { kCheck, kCreate, kWrite, kReplace };

  // Refuses a target that is not a regular file: raises when `mode` (of stat) is another kind.
  void RefuseOtherKinds(mode_t mode);
  void CreateNewFile();
  void WriteOut(const char* data, int64_t count);
  void FlushBuffer();
  // Closes and removes the new file, if any.
  void Drop() noexcept;
  // Drops the new file and raises EFileSaveError for `error` (errno) at `step`.
  [[noreturn]] void Fail(Step step, int error);
  [[noreturn]] void Raise(const QString& what);

  const QString target_;
  QString file_;          // the file replaced: the target, or the file its links lead to
  QString temp_;          // the new file beside it; empty once renamed or removed
  int fd_ = -1;           // of the new file while it is written
  bool existed_ = false;  // the target was a file when the save began: its permissions are kept
  mode_t mode_ = 0;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  bool committed_ = false;
  QString failure_;  // the message once the save failed: later calls raise it again
  QByteArray buffer_;
  int64_t buffered_ = 0;
  int64_t written_ = 0;
};
