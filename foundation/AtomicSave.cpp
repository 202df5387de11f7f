#include "foundation/AtomicSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include "foundation/Exceptions.h"
#include "foundation/LangFileSave.h"

namespace {

// Writes up to this size are gathered before they go to the file.
constexpr int64_t kBufferSize = 64 * 1024;
// Longer chains of symbolic links are refused, as the system does.
constexpr int kMaxLinks = 40;
// The new file's name begins with the target's name cut to this many characters, so that even a long
// name in a script of three bytes per character stays below the limit of a name (255 bytes).
constexpr int kNamePrefixChars = 60;

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

// The German reason of a system error, as the message shows it after a colon.
QString Reason(int error) {
  switch (error) {
    case ENOSPC:
      return LangFileSave::sREASON_NO_SPACE();
    case EDQUOT:
      return LangFileSave::sREASON_QUOTA();
    case EFBIG:
      return LangFileSave::sREASON_TOO_LARGE();
    case EIO:
      return LangFileSave::sREASON_IO();
    case EROFS:
      return LangFileSave::sREASON_READ_ONLY();
    case EACCES:
    case EPERM:
      return LangFileSave::sREASON_NO_PERMISSION();
    case ENOENT:
      return LangFileSave::sREASON_NO_FOLDER();
    case ENOTDIR:
      return LangFileSave::sREASON_NOT_A_FOLDER();
    case ENAMETOOLONG:
      return LangFileSave::sREASON_NAME_TOO_LONG();
    case ELOOP:
      return LangFileSave::sREASON_LINK_LOOP();
    case EBUSY:
    case ETXTBSY:
      return LangFileSave::sREASON_BUSY();
    default:
      return LangFileSave::sREASON_OTHER_sd({QString::fromLocal8Bit(std::strerror(error)), int64_t{error}});
  }
}

// The file a save of `path` replaces: `path` itself, or, for a symbolic link, the file at the end of
// its chain (which need not exist yet). 0, or the errno of a chain that cannot be followed.
int ResolveLinks(const QString& path, QString& file) {
  file = path;
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    struct stat st {};
    if (::lstat(Native(file).constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
    QByteArray link(static_cast<qsizetype>(std::max<off_t>(st.st_size, 255)) + 1, Qt::Uninitialized);
    const ssize_t n = ::readlink(Native(file).constData(), link.data(), static_cast<size_t>(link.size()));
    if (n < 0) return errno;
    if (n >= link.size()) return ENAMETOOLONG;  // the link grew meanwhile
    const QString next = QFile::decodeName(link.left(n));
    // A relative link is relative to the folder that holds it.
    file = next.startsWith(u'/') ? next : QFileInfo(file).path() + u'/' + next;
  }
  return ELOOP;
}

// Makes a completed rename last: the folder's entry is synced too. A failure here changes nothing any
// more, the target is already replaced.
void SyncFolder(const QString& folder) {
  const int fd = ::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

AtomicSaveStream::AtomicSaveStream(const QString& target) : target_(target) {
  if (target_.isEmpty()) Raise(LangFileSave::sERROR_NOT_SAVED_2s({target_, LangFileSave::sREASON_NO_NAME()}));
  if (const int error = ResolveLinks(target_, file_); error != 0) Fail(Step::kCheck, error);
  struct stat st {};
  if (::stat(Native(file_).constData(), &st) == 0) {
    RefuseOtherKinds(st.st_mode);
    existed_ = true;
    mode_ = st.st_mode & 07777;
    uid_ = st.st_uid;
    gid_ = st.st_gid;
    // A file the user may not write is not replaced behind his back, though its folder would allow it.
    if (::faccessat(AT_FDCWD, Native(file_).constData(), W_OK, AT_EACCESS) != 0) {
      const int error = errno;
      if (error == EACCES) Raise(LangFileSave::sERROR_NOT_SAVED_2s({target_, LangFileSave::sREASON_FILE_READ_ONLY()}));
      Fail(Step::kCheck, error);
    }
  } else if (errno != ENOENT) {
    Fail(Step::kCheck, errno);
  }
  buffer_.resize(kBufferSize);
  CreateNewFile();
}

AtomicSaveStream::~AtomicSaveStream() {
  if (!committed_) Drop();
}

void AtomicSaveStream::RefuseOtherKinds(mode_t mode) {
  if (S_ISREG(mode)) return;
  QString kind;
  if (S_ISDIR(mode)) {
    kind = LangFileSave::sKIND_FOLDER();
  } else if (S_ISCHR(mode) || S_ISBLK(mode)) {
    kind = LangFileSave::sKIND_DEVICE();
  } else if (S_ISFIFO(mode)) {
    kind = LangFileSave::sKIND_PIPE();
  } else if (S_ISSOCK(mode)) {
    kind = LangFileSave::sKIND_SOCKET();
  } else {
    kind = LangFileSave::sKIND_OTHER();
  }
  // Nothing was made and nothing is replaced: the message needs no second sentence.
  Drop();
  failure_ = LangFileSave::sERROR_NOT_A_FILE_2s({target_, kind});
  throw EFileSaveError(failure_);
}

void AtomicSaveStream::CreateNewFile() {
  const QFileInfo file(file_);
  const QString stem = file.path() + u'/' + file.fileName().left(kNamePrefixChars) + u'.';
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    const QString name = stem + QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, u'0') +
                         QStringLiteral(".tmp");
    // 0666 under the umask: a new file gets the permissions any new file gets.
    const int fd = ::open(Native(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fd_ = fd;
      temp_ = name;
    } else if (errno != EEXIST && errno != EINTR) {
      Fail(Step::kCreate, errno);
    }
  }
  if (fd_ < 0) Fail(Step::kCreate, EEXIST);
  if (!existed_) return;
  // The owner first: a change of owner clears the set-user and set-group bits the mode then sets again.
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && (st.st_uid != uid_ || st.st_gid != gid_)) {
    if (::fchown(fd_, uid_, gid_) != 0) (void)::fchown(fd_, static_cast<uid_t>(-1), gid_);  // the group at least
  }
  if (::fchmod(fd_, mode_) != 0) Fail(Step::kCreate, errno);
}

int64_t AtomicSaveStream::Write(const void* buffer, int64_t count) {
  if (!failure_.isEmpty()) throw EFileSaveError(failure_);
  if (count <= 0) return 0;
  if (fd_ < 0) throw EStreamError(QStringLiteral("Stream-Schreibfehler"));  // after Commit or Discard
  const auto* data = static_cast<const char*>(buffer);
  if (buffered_ + count > kBufferSize) FlushBuffer();
  if (count >= kBufferSize) {
    WriteOut(data, count);
  } else {
    std::memcpy(buffer_.data() + buffered_, data, static_cast<size_t>(count));
    buffered_ += count;
  }
  written_ += count;
  return count;
}

int64_t AtomicSaveStream::Read(void* /*buffer*/, int64_t /*count*/) { return 0; }

int64_t AtomicSaveStream::Seek(int64_t offset, SeekOrigin origin) {
  const int64_t position = origin == SeekOrigin::kCurrent ? written_ + offset : offset;
  if (position != written_) throw EStreamError(QStringLiteral("Ungültige Stream-Position"));
  return written_;
}

void AtomicSaveStream::SetSize(int64_t /*size*/) { throw EStreamError(QStringLiteral("Stream-Schreibfehler")); }

void AtomicSaveStream::WriteOut(const char* data, int64_t count) {
  // A short write is no error to the system: the rest is written again, and the error, if any, comes
  // with that attempt (a full disk, a size limit).
  constexpr int64_t kMaxChunk = int64_t{1} << 30;
  while (count > 0) {
    const ssize_t n = ::write(fd_, data, static_cast<size_t>(std::min(count, kMaxChunk)));
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(Step::kWrite, errno);
    }
    if (n == 0) Fail(Step::kWrite, ENOSPC);
    data += n;
    count -= n;
  }
}

void AtomicSaveStream::FlushBuffer() {
  if (buffered_ == 0) return;
  const int64_t n = std::exchange(buffered_, 0);
  WriteOut(buffer_.constData(), n);
}

void AtomicSaveStream::Commit() {
  if (!failure_.isEmpty()) throw EFileSaveError(failure_);
  if (committed_ || fd_ < 0) throw EStreamError(QStringLiteral("Stream-Schreibfehler"));
  FlushBuffer();
  // Written is not yet stored: a full disk or a failing device may report only now, at the sync or
  // the close. A file system that cannot sync says so (EINVAL, ENOTSUP) and has nothing to report.
  if (::fsync(fd_) != 0 && errno != EINVAL && errno != ENOTSUP) Fail(Step::kWrite, errno);
  const int fd = std::exchange(fd_, -1);
  // EINTR: the descriptor is closed all the same, and the data is synced.
  if (::close(fd) != 0 && errno != EINTR) Fail(Step::kWrite, errno);
  // The target's place may have been taken meanwhile: a folder or device there is still refused.
  struct stat st {};
  if (::stat(Native(file_).constData(), &st) == 0) RefuseOtherKinds(st.st_mode);
  if (::rename(Native(temp_).constData(), Native(file_).constData()) != 0) Fail(Step::kReplace, errno);
  temp_.clear();
  committed_ = true;
  buffer_ = QByteArray();
  SyncFolder(QFileInfo(file_).path());
}

void AtomicSaveStream::Discard() noexcept { Drop(); }

void AtomicSaveStream::Drop() noexcept {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!temp_.isEmpty()) ::unlink(Native(std::exchange(temp_, QString())).constData());
  buffered_ = 0;
}

void AtomicSaveStream::Fail(Step step, int error) {
  const QString reason = Reason(error);
  switch (step) {
    case Step::kCheck:
    case Step::kReplace:
      Raise(LangFileSave::sERROR_NOT_SAVED_2s({target_, reason}));
    case Step::kCreate:
      Raise(LangFileSave::sERROR_NO_NEW_FILE_3s({target_, QFileInfo(file_).absolutePath(), reason}));
    case Step::kWrite:
      Raise(LangFileSave::sERROR_NOT_WHOLE_2s({target_, reason}));
  }
  Raise(LangFileSave::sERROR_NOT_SAVED_2s({target_, reason}));
}

void AtomicSaveStream::Raise(const QString& what) {
  Drop();
  failure_ = what + u' ' + (existed_ ? LangFileSave::sMSG_EARLIER_KEPT() : LangFileSave::sMSG_NOTHING_CREATED());
  throw EFileSaveError(failure_);
}

void SaveBytesToFile(const QString& path, const QByteArray& bytes) {
  AtomicSaveStream file(path);
  file.WriteBytes(bytes);
  file.Commit();
}
