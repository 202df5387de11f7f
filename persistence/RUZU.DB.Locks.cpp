#include "persistence/RUZU.DB.Locks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>

#include <QFile>
#include <QSysInfo>

#include "foundation/Utils.FileTools.h"
#include "persistence/OP.Core.h"
#include "persistence/RUZU.DB.Cfg.Path.h"

namespace {

// A holder list larger than this is not read further: a lock file names a few holders.
constexpr qsizetype kMaxHolderBytes = 1 << 20;
// Attempts to lock a file that another process deletes and creates anew meanwhile.
constexpr int kMaxOpenAttempts = 64;

QString TextRecordLocked(const QString& holders) {
  return QStringLiteral("Der Datensatz ist bereits von einem anderen Benutzer gesperrt: %1").arg(holders);
}

QString KindFolder(TZVBDBLocker::TLockSpecial kind) {
  switch (kind) {
    case TZVBDBLocker::lsNone:
      return QStringLiteral("RL/");
    case TZVBDBLocker::lsBQNo:
      return QStringLiteral("BQNo/");
    case TZVBDBLocker::lsProjectOpen:
      return QStringLiteral("ProjOp/");
    case TZVBDBLocker::lsProjectRights:
      return QStringLiteral("ProjRig/");
    case TZVBDBLocker::lsResource:
      return QStringLiteral("Resource/");
    case TZVBDBLocker::lsBQRoot:
    case TZVBDBLocker::lsBidder:
      break;
  }
  return {};
}

void CheckNamePart(const QString& part) {
  if (part.contains(QLatin1Char('/')) || part.contains(QChar(0)))
    throw EOPError(QStringLiteral("Invalid name part \"%1\" of a lock file.").arg(part));
}

QString SystemUserName() {
  QString user = qEnvironmentVariable("USER");
  if (user.isEmpty()) user = qEnvironmentVariable("LOGNAME");
  return user;
}

// An open-file-description lock on the whole file: shared (F_RDLCK), exclusive (F_WRLCK). Such a
// lock belongs to the open file, not the process, so a second open in this process competes like
// another process would, and converting a held lock is atomic: a refused conversion keeps the old one.
bool SetFileLock(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool IsConflict(int error) { return error == EAGAIN || error == EACCES; }

// Whether `path` still names the open file (a releasing holder may have deleted it meanwhile).
bool PathNamesFile(int fd, const QByteArray& path) {
  struct stat open_file {};
  struct stat named {};
  if (fstat(fd, &open_file) != 0 || stat(path.constData(), &named) != 0) return false;
  return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

// The holders listed in the file: each "Computer" line starts an entry, a following "User" line
// names its user. Read errors leave the list as far as it got.
std::vector<EDBRecordLocked::TUserEntry> ReadHolders(int fd) {
  QByteArray bytes;
  char buffer[4096];
  for (off_t offset = 0; bytes.size() < kMaxHolderBytes;) {
    const ssize_t got = pread(fd, buffer, sizeof buffer, offset);
    if (got <= 0) break;
    bytes.append(buffer, got);
    offset += got;
  }
  std::vector<EDBRecordLocked::TUserEntry> users;
  for (QString line : QString::fromUtf8(bytes).split(QLatin1Char('\n'))) {
    line.remove(QChar(0xFEFF));  // a mark at the start of the file, or where two holders began at once
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0) continue;
    const QString name = line.left(eq).trimmed();
    const QString value = line.mid(eq + 1).trimmed();
    if (name.compare(QLatin1String("Computer"), Qt::CaseInsensitive) == 0) {
      users.push_back({value, QString()});
    } else if (name.compare(QLatin1String("User"), Qt::CaseInsensitive) == 0 && !users.empty()) {
      users.back().User = value;
    }
  }
  return users;
}

[[noreturn]] void RaiseRecordLocked(int fd) {
  std::vector<EDBRecordLocked::TUserEntry> users = ReadHolders(fd);
  EDBRecordLocked probe(QString(), {}, false);
  probe.SetUsers(users);
  throw EDBRecordLocked(TextRecordLocked(probe.GetAsString(QStringLiteral("\n"))), probe.Users(), false);
}

// One held lock file (open while held).
class LockFile {
 public:
  LockFile(const QString& path, bool exclusive, const QString& user) : path_(path), user_(user) { Open(exclusive); }
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;
  // Deletes the file only when no other holder has it open with a lock, then closes it.
  ~LockFile() {
    if ((exclusive_ || SetFileLock(fd_, F_WRLCK)) && PathNamesFile(fd_, native_)) unlink(native_.constData());
    close(fd_);
  }

  // Upgrades in place; refused, the shared lock stays and EDBRecordLocked is raised.
  void MakeExclusive() {
    if (exclusive_) return;
    if (!SetFileLock(fd_, F_WRLCK)) {
      if (IsConflict(errno)) RaiseRecordLocked(fd_);
      RaiseOSError(errno, path_);
    }
    exclusive_ = true;
    RewriteOwnLines();  // the other lines are of holders that are gone
  }

  int touch_count = 1;

 private:
  void Open(bool exclusive) {
    native_ = QFile::encodeName(path_);
    for (int attempt = 0;; ++attempt) {
      const int fd = open(native_.constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
      if (fd < 0) RaiseOSError(errno, path_);
      if (!SetFileLock(fd, exclusive ? F_WRLCK : F_RDLCK)) {
        const int error = errno;
        if (IsConflict(error)) {
          try {
            RaiseRecordLocked(fd);
          } catch (...) {
            close(fd);
            throw;
          }
        }
        close(fd);
        RaiseOSError(error, path_);
      }
      if (PathNamesFile(fd, native_)) {
        fd_ = fd;
        break;
      }
      close(fd);  // deleted or replaced by a holder that let go: lock the file that is there now
      if (attempt + 1 == kMaxOpenAttempts) RaiseOSError(EAGAIN, path_);
    }
    exclusive_ = exclusive;
    if (exclusive) {
      RewriteOwnLines();
    } else if (SetFileLock(fd_, F_WRLCK)) {
      // Nobody else holds it: lines left by a holder that died go, then back to shared.
      RewriteOwnLines();
      SetFileLock(fd_, F_RDLCK);
    } else {
      AppendOwnLines();
    }
  }

  void RewriteOwnLines() {
    if (ftruncate(fd_, 0) == 0) AppendOwnLines();
  }

  // Writing errors are ignored: the lock holds without its lines.
  void AppendOwnLines() {
    QByteArray text;
    struct stat st {};
    if (fstat(fd_, &st) == 0 && st.st_size == 0) text = QByteArrayLiteral("\xEF\xBB\xBF");
    text += "Computer=" + QSysInfo::machineHostName().toUtf8() + "\r\nUser=" + user_.toUtf8() + "\r\n";
    (void)!write(fd_, text.constData(), static_cast<size_t>(text.size()));
  }

  const QString path_;
  const QString user_;
  QByteArray native_;
  int fd_ = -1;
  bool exclusive_ = false;
};

// The locks this process holds, per context and lock file. Guarded by Mutex().
struct Registry {
  std::mutex mutex;
  std::map<TOPContext*, std::map<QString, std::unique_ptr<LockFile>>> locks;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

QString TableNameOf(const TOPClass& cls) {
  return cls.Infos() != nullptr ? cls.Infos()->TableName() : cls.ClassName().mid(1);
}

// The lock file of a record, or empty when the context has no folder set.
QString LockPathFor(TOPContext* context, const TOPClass& cls, const QStringList& ids, TZVBDBLocker::TLockSpecial kind) {
  if (context == nullptr) return {};
  const TZVBPath* folders = context->GetFolderSet();
  if (folders == nullptr || folders->FLock.isEmpty()) return {};
  return TZVBDBLocker::LockFileName(folders->FLock, TableNameOf(cls), ids, kind);
}

}  // namespace

EDBRecordLocked::EDBRecordLocked(const QString& message, std::vector<TUserEntry> users, bool is_local_locked)
    : Exception(message), FIsLocalLocked(is_local_locked) {
  SetUsers(users);
}

void EDBRecordLocked::SetUsers(const std::vector<TUserEntry>& users) {
  std::vector<TUserEntry> unique;
  for (const TUserEntry& entry : users) {
    const bool seen = std::any_of(unique.begin(), unique.end(), [&](const TUserEntry& other) {
      return other.Computer.compare(entry.Computer, Qt::CaseInsensitive) == 0 &&
             other.User.compare(entry.User, Qt::CaseInsensitive) == 0;
    });
    if (!seen) unique.push_back(entry);
  }
  FUsers = std::move(unique);
}

QString EDBRecordLocked::GetAsString(const QString& separator) const {
  QStringList parts;
  for (const TUserEntry& entry : FUsers) parts.append(entry.Computer + QLatin1Char('/') + entry.User);
  return parts.join(separator);
}

QString TZVBDBLocker::LockFileName(const QString& lock_folder, const QString& table_name, const QStringList& ids,
                                   TLockSpecial kind) {
  CheckNamePart(table_name);
  QString name = table_name;
  for (const QString& id : ids) {
    CheckNamePart(id);
    name += QLatin1Char('.') + id;
  }
  return IncludeTrailingDelim(lock_folder) + KindFolder(kind) + name + QStringLiteral(".adl");
}

void TZVBDBLocker::LockObj(TOPContext* context, const TOPClass& cls, const QStringList& ids, bool exclusive,
                           TLockSpecial kind) {
  Registry& registry = TheRegistry();
  const std::lock_guard<std::mutex> guard(registry.mutex);
  const QString path = LockPathFor(context, cls, ids, kind);
  if (path.isEmpty()) return;
  auto& files = registry.locks[context];
  try {
    const auto it = files.find(path);
    if (it != files.end()) {
      if (exclusive) it->second->MakeExclusive();
      ++it->second->touch_count;
      return;
    }
    const QString folder = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (!ForceDirectoriesEx(folder)) RaiseOSError(errno, folder);
    QString user = context->UserName();
    if (user.isEmpty()) user = SystemUserName();
    files.emplace(path, std::make_unique<LockFile>(path, exclusive, user));
  } catch (...) {
    if (files.empty()) registry.locks.erase(context);
    throw;
  }
}

void TZVBDBLocker::LockObj(TOPObject& obj, TLockSpecial kind, bool exclusive) {
  LockObj(obj.Context(), obj.ClassInfo(), GetObjIDS(obj), exclusive, kind);
}

void TZVBDBLocker::UnLockObj(TOPContext* context, const TOPClass& cls, const QStringList& ids, bool exclusive,
                             TLockSpecial kind) {
  (void)exclusive;
  Registry& registry = TheRegistry();
  const std::lock_guard<std::mutex> guard(registry.mutex);
  const auto ctx = registry.locks.find(context);
  if (ctx == registry.locks.end()) return;
  const auto it = ctx->second.find(LockPathFor(context, cls, ids, kind));
  if (it == ctx->second.end()) return;
  if (--it->second->touch_count > 0) return;
  ctx->second.erase(it);
  if (ctx->second.empty()) registry.locks.erase(ctx);
}

void TZVBDBLocker::UnLockObj(TOPObject& obj, TLockSpecial kind, bool exclusive) {
  UnLockObj(obj.Context(), obj.ClassInfo(), GetObjIDS(obj), exclusive, kind);
}

bool TZVBDBLocker::IsLockedObj(TOPContext* context, const TOPClass& cls, const QStringList& ids, TLockSpecial kind) {
  Registry& registry = TheRegistry();
  const std::lock_guard<std::mutex> guard(registry.mutex);
  const auto ctx = registry.locks.find(context);
  if (ctx == registry.locks.end()) return false;
  return ctx->second.count(LockPathFor(context, cls, ids, kind)) != 0;
}

bool TZVBDBLocker::IsLockedObj(TOPObject& obj, TLockSpecial kind) {
  return IsLockedObj(obj.Context(), obj.ClassInfo(), GetObjIDS(obj), kind);
}

void TZVBDBLocker::UnLockContext(TOPContext* context) {
  Registry& registry = TheRegistry();
  const std::lock_guard<std::mutex> guard(registry.mutex);
  registry.locks.erase(context);
}

QStringList TZVBDBLocker::GetObjIDS(TOPObject& obj) {
  QStringList ids;
  for (const TOPField& field : obj.GetFieldsDataKind(fdkID)) ids.append(field.AsString());
  return ids;
}
