/*
 * Keeps a scrambled log of files and directories created in the program temporary directory and
 * works it off later, so leftovers go even after a run that ended early. AddFile, AddDir and
 * AddTree take one process-wide mutex, fetch the single logger through Instance and append a line
 * per entry. RemoveLoggedFiles reads the lines back, deletes files at once and registers
 * directories in a TEraseDir tree, which removes them when it is freed. The tree's delete event
 * strikes removed directories from the pending list, and what remains is written back to the log.
 * Key and sharing flag are copied when a logger is made, so they must be set earlier.
 */
#include "foundation/Utils.DirTools.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "foundation/ErrorLog.h"
#include "foundation/Utils.FileTools.h"

namespace {

const char kLogName[] = "{D2E24CBE-C1E2-448F-8333-72BCD6086F63}";
const QByteArray kHeader = QByteArrayLiteral("{F354D030-F807-4857-BFCE-05DBD4FF281F}\n");
// Obfuscation only: the log is read by this program alone.
const QByteArray kDefaultKey = QByteArrayLiteral("Ruzu-TempLog-7f3a91c2e8b4d6051a2c9e7b3");

// State shared by the static logger functions. The mutex is recursive because AddTree holds it
// while calling AddFile, AddDir and itself, which lock it again.
struct LoggerGlobals {
  std::recursive_mutex mutex;
  TFileLogger* instance = nullptr;
  bool shared = false;
  QByteArray key = kDefaultKey.left(38);
};

LoggerGlobals& Globals() {
  static LoggerGlobals globals;
  return globals;
}

// Log entries hold these encoded bytes, and RunRemoval turns them back with QFile::decodeName.
QByteArray Native(const QString& path) { return QFile::encodeName(path); }

// Whether `path` lies strictly inside `dir` (which ends in "/"), lexically and after resolving
// symbolic links of the directories on the way, so that no entry reaches outside.
bool StrictlyInside(const QString& path, const QString& dir, bool is_dir) {
  if (dir.isEmpty() || !IsAbsolutePath(path)) return false;
  const QString clean = QDir::cleanPath(path);
  const QString clean_dir = IncludeTrailingDelim(QDir::cleanPath(dir));
  // The trailing slash makes the prefix end at a name boundary: for "/tmp/a/" the path "/tmp/ab/x"
  // fails, and so does "/tmp/a" itself.
  if (!clean.startsWith(clean_dir) || clean.size() <= clean_dir.size()) return false;
  const QString real_dir = QFileInfo(clean_dir).canonicalFilePath();
  // canonicalFilePath is empty for something that does not exist, so a vanished directory counts
  // as outside.
  if (real_dir.isEmpty()) return false;
  // A directory is resolved itself; a file through its folder (the file may be a link we may remove).
  const QString real =
      is_dir ? QFileInfo(clean).canonicalFilePath() : QFileInfo(QFileInfo(clean).path()).canonicalFilePath();
  if (real.isEmpty()) return false;
  const QString inside = IncludeTrailingDelim(real_dir);
  // A file's folder may be the directory itself, hence the added slash: "/tmp/a" becomes "/tmp/a/"
  // and matches. A directory must resolve to something deeper.
  return is_dir ? real.startsWith(inside) : (real + u'/').startsWith(inside);
}

// A line feed or "|" cannot be written into an entry: such a name would read back as another one.
bool Loggable(const QString& path) { return !path.contains(u'\n') && !path.contains(u'|'); }

// Skips the two-character tag and cuts at the first "|": "F:/t/a|b" gives "/t/a".
QString EntryPath(const QString& entry) {
  QString path = entry.mid(2);
  const qsizetype bar = path.indexOf(u'|');
  if (bar >= 0) path.truncate(bar);
  return path;
}

}  // namespace

// ---- TEraseDir ----------------------------------------------------------------------------------

TEraseDir::TEraseDir(const QString& sDir) : FParent(nullptr) {
  if (!sDir.isEmpty()) ForceDirEntrys(sDir);
}

// The event is copied here, so SetOnDelete on the root must come before paths are registered;
// nodes that already exist do not receive it.
TEraseDir::TEraseDir(TEraseDir* parent, const QString& name)
    : FParent(parent), FName(name), FOnDelete(parent->FOnDelete) {}

// The children go first because rmdir removes only empty directories. Each child does the same
// with its own children, so the deepest directories are tried first.
TEraseDir::~TEraseDir() {
  while (!FDirs.empty()) FDirs.pop_back();
  if (FDeleteOnDestroy) RemoveOwnDirectory();
}

// Each call takes one name off the path and passes the rest to that child. "/tmp/a" runs through
// the drive node, "tmp" and "a"; only "a", where nothing is left, is marked for deletion. "tmp"
// merely holds its place unless it is registered itself.
void TEraseDir::ForceDirEntrys(const QString& sDir) {
  QString next;
  QString rest;
  if (IsRoot()) {
    if (sDir.isEmpty()) return;
    // Below the root comes the drive node, the file system root "/" with the name "".
    rest = QDir::cleanPath(IsAbsolutePath(sDir) ? sDir : GetFullPathEx(sDir)).mid(1);
  } else {
    rest = sDir;
    while (rest.startsWith(u'/')) rest.remove(0, 1);
    while (rest.endsWith(u'/')) rest.chop(1);
    if (rest.isEmpty()) {
      if (!IsDrive()) FDeleteOnDestroy = true;
      return;
    }
    const qsizetype slash = rest.indexOf(u'/');
    next = slash < 0 ? rest : rest.left(slash);
    rest = slash < 0 ? QString() : rest.mid(slash + 1);
  }
  // Paths with common parents share nodes, so a registered parent is tried only after all
  // registered directories below it.
  TEraseDir* child = Find(next);
  if (child == nullptr) {
    FDirs.push_back(std::unique_ptr<TEraseDir>(new TEraseDir(this, next)));
    child = FDirs.back().get();
  }
  child->ForceDirEntrys(rest);
}

TEraseDir* TEraseDir::Find(const QString& sName) const {
  for (const auto& dir : FDirs) {
    if (dir->FName == sName) return dir.get();
  }
  return nullptr;
}

// Built from the top down: the root gives "", the drive node "/", a node "tmp" below it "/tmp/".
QString TEraseDir::Path() const {
  if (IsRoot()) return {};
  return FParent->Path() + FName + u'/';
}

int TEraseDir::Level() const { return IsRoot() ? 0 : FParent->Level() + 1; }

int TEraseDir::Index() const {
  if (!FParent) return -1;
  for (size_t i = 0; i < FParent->FDirs.size(); ++i) {
    if (FParent->FDirs[i].get() == this) return static_cast<int>(i);
  }
  return -1;
}

QString TEraseDir::Contents() const {
  QString text = QString(Level(), u' ') + FName + u'\n';
  for (const auto& dir : FDirs) text += dir->Contents();
  return text;
}

bool TEraseDir::CurrentPath() const { return !IsRoot() && IncludeTrailingDelim(GetCurrentDirEx()) == Path(); }

void TEraseDir::SetCurrentPath(bool value) {
  if (value)
    SetCurrentDirEx(Path());
  else
    SetInCurrentPath(false);
}

bool TEraseDir::InCurrentPath() const {
  // Both sides end in "/", so a current directory "/tmp/ab" does not count as inside "/tmp/a".
  return !IsRoot() && IncludeTrailingDelim(GetCurrentDirEx()).startsWith(Path());
}

void TEraseDir::SetInCurrentPath(bool value) {
  if (!value && InCurrentPath() && FParent && !FParent->IsRoot()) SetCurrentDirEx(FParent->Path());
}

void TEraseDir::RemoveOwnDirectory() {
  // Linux lets rmdir take the directory the process stands in, which would leave it without a
  // valid current directory, so it moves up first.
  SetInCurrentPath(false);
  const QString path = Path();
  // A directory that is already gone counts as removed and still fires the event. Only one that
  // still exists is a failure, and its parents cannot become empty then.
  if (!RemoveDirectoryLP(ExcludeTrailingDelim(path)) && DirExists(path)) {
    ClearAncestorFlags();
    return;
  }
  if (FOnDelete) FOnDelete(*this);
}

void TEraseDir::ClearAncestorFlags() {
  // Ancestors test their flag only after their children are freed, so clearing it here stops their
  // own removal in time.
  for (TEraseDir* node = FParent; node != nullptr; node = node->FParent) node->FDeleteOnDestroy = false;
}

// ---- TFileLogger --------------------------------------------------------------------------------

QByteArray TFileLogger::Scramble(const QByteArray& line, const QByteArray& key) {
  // Each byte is XORed with position + key byte + 1, modulo 256. With the key "AB" (65, 66) the
  // first two masks are 66 and 68. XOR undoes itself, so Unscramble applies the same masks.
  QByteArray out = line;
  uint8_t n = 0;
  qsizetype k = 0;
  for (qsizetype i = 0; i < out.size(); ++i) {
    const auto key_byte = key.isEmpty() ? 0 : static_cast<uint8_t>(key.at(k));
    out[i] = static_cast<char>(static_cast<uint8_t>(out.at(i)) ^ static_cast<uint8_t>(n + key_byte + 1));
    ++n;
    if (!key.isEmpty() && ++k == key.size()) k = 0;
  }
  return out;
}

QByteArray TFileLogger::Unscramble(const QByteArray& bytes, const QByteArray& key) {
  QByteArray out(bytes.size(), Qt::Uninitialized);
  uint8_t n = 0;
  qsizetype k = 0;
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const auto key_byte = key.isEmpty() ? 0 : static_cast<uint8_t>(key.at(k));
    const char clear = static_cast<char>(static_cast<uint8_t>(bytes.at(i)) ^ static_cast<uint8_t>(n + key_byte + 1));
    out[i] = clear;
    ++n;
    if (!key.isEmpty() && ++k == key.size()) k = 0;
    // The clear byte is tested, since a scrambled byte may equal a line feed by chance. The log
    // can therefore be split into lines only after unscrambling.
    if (clear == '\n') {  // every entry line is scrambled on its own
      n = 0;
      k = 0;
    }
  }
  return out;
}

QString TFileLogger::LogFileName() {
  const QString dir = ProgramTempDir();
  return dir.isEmpty() ? QString() : dir + QString::fromLatin1(kLogName);
}

void TFileLogger::SetShared(bool shared) {
  std::lock_guard lock(Globals().mutex);
  Globals().shared = shared;
}

// Takes effect for loggers made afterwards. Entries written under another key do not read back.
void TFileLogger::SetKey(const QByteArray& key) {
  std::lock_guard lock(Globals().mutex);
  Globals().key = key;
}

TFileLogger::TFileLogger(const QString& dir) : FDir(dir), FKey(Globals().key), FShared(Globals().shared) { OpenLog(); }

TFileLogger::~TFileLogger() {
  if (Globals().instance == this) Globals().instance = nullptr;
  bool only_header = false;
  if (FFile >= 0) {
    struct stat st {};
    // A log with nothing beyond its header is deleted; one with entries stays for a later run.
    only_header = ::fstat(FFile, &st) == 0 && st.st_size <= kHeader.size();
  }
  if (only_header) ::unlink(Native(FDir + QString::fromLatin1(kLogName)).constData());
  CloseLog();
}

// Callers hold the mutex. Without a program temporary directory the result is null, which makes
// the logging functions do nothing.
TFileLogger* TFileLogger::Instance(bool create) {
  LoggerGlobals& globals = Globals();
  const QString dir = ProgramTempDir();
  if (dir.isEmpty()) return nullptr;
  if (globals.instance && globals.instance->FDir != dir) {
    // The destructor clears the global pointer, so the test below makes a new logger when asked
    // to.
    delete globals.instance;  // the directory changed: a new log there
  }
  if (!globals.instance && create) globals.instance = new TFileLogger(dir);
  return globals.instance;
}

void TFileLogger::OpenLog() {
  try {
    ForceDirectoriesEx(FDir);
  } catch (const Exception&) {
    return;
  }
  const QString name = FDir + QString::fromLatin1(kLogName);
  // Opened without O_TRUNC, because entries of an earlier run must survive. If opening fails,
  // FFile stays -1 and later operations return early.
  FFile = ::open(Native(name).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (FFile < 0) return;
  QByteArray start(kHeader.size(), '\0');
  const ssize_t n = ::pread(FFile, start.data(), static_cast<size_t>(start.size()), 0);
  // A new or short file, or one with another start, is emptied and given the header.
  if (n != kHeader.size() || start != kHeader) {
    if (::ftruncate(FFile, 0) != 0 ||
        ::pwrite(FFile, kHeader.constData(), static_cast<size_t>(kHeader.size()), 0) != kHeader.size()) {
      CloseLog();
      return;
    }
    ::fdatasync(FFile);
  }
}

void TFileLogger::CloseLog() {
  if (FFile >= 0) ::close(FFile);
  FFile = -1;
  FWrites = 0;
}

void TFileLogger::Lock() {
  if (!FShared || FFile < 0) return;
  // Calls nest; only the outermost one takes the file lock, and the matching Unlock releases it.
  if (FLocks++ > 0) return;
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = 0x7FFFFFFF;
  // Tries 30 times with 10 ms pauses, so it gives up after about 300 ms.
  for (int attempt = 0; attempt < 30; ++attempt) {
    if (::fcntl(FFile, F_SETLK, &range) == 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const int error = errno;
  // Without the reset the next Lock would take the lock as already held.
  FLocks = 0;
  throw EOSError(QStringLiteral("%1 (%2)").arg(QString::fromLocal8Bit(std::strerror(error))).arg(error), error);
}

void TFileLogger::Unlock() {
  if (!FShared || FFile < 0 || FLocks == 0) return;
  if (--FLocks > 0) return;
  struct flock range {};
  range.l_type = F_UNLCK;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = 0x7FFFFFFF;
  ::fcntl(FFile, F_SETLK, &range);
}

void TFileLogger::WriteEntry(const QByteArray& clear) {
  if (FFile < 0) return;
  const QByteArray bytes = Scramble(clear + '\n', FKey);
  Lock();
  // The end is sought under the lock, since another process may have appended meanwhile.
  const off_t end = ::lseek(FFile, 0, SEEK_END);
  const bool ok = end >= 0 && ::write(FFile, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
  Unlock();
  if (!ok) return;
  ++FWrites;
  // A shared log is synced after every entry, a private one after each tenth, to spare the cost of
  // syncing.
  if (FShared || FWrites % 10 == 0) ::fdatasync(FFile);
}

void TFileLogger::AddFile(const QString& sFileName, bool bForceDelete) {
  std::lock_guard lock(Globals().mutex);
  try {
    const QString dir = ProgramTempDir();
    if (dir.isEmpty() || sFileName.isEmpty() || !Loggable(sFileName)) return;
    if (!bForceDelete && !sFileName.startsWith(dir)) return;
    if (TFileLogger* logger = Instance(true)) logger->WriteEntry("F:" + Native(sFileName));
  } catch (...) {
    // The log must never break the caller's work.
    LogDroppedException("TFileLogger::AddFile");
  }
}

void TFileLogger::AddDir(const QString& sDirName) {
  std::lock_guard lock(Globals().mutex);
  try {
    const QString dir = ProgramTempDir();
    const QString name = IncludeTrailingDelim(sDirName);
    if (dir.isEmpty() || sDirName.isEmpty() || name == dir || !Loggable(sDirName)) return;
    if (TFileLogger* logger = Instance(true)) logger->WriteEntry("D:" + Native(name));
  } catch (...) {
    LogDroppedException("TFileLogger::AddDir");
  }
}

void TFileLogger::AddTree(const QString& sDirName) {
  std::lock_guard lock(Globals().mutex);
  if (ProgramTempDir().isEmpty() || !DirExists(sDirName)) return;
  const QDir dir(sDirName);
  const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  for (const QFileInfo& file : files) AddFile(file.filePath(), false);
  const QFileInfoList dirs = dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  for (const QFileInfo& sub : dirs) {
    // Linked directories are not followed, as they could lead out of the tree or back into it.
    if (!sub.isSymLink()) AddTree(sub.filePath());
  }
  AddDir(sDirName);
}

void TFileLogger::Flush() {
  std::lock_guard lock(Globals().mutex);
  if (TFileLogger* logger = Instance(false); logger && logger->FFile >= 0) ::fdatasync(logger->FFile);
}

void TFileLogger::FullFlush() {
  std::lock_guard lock(Globals().mutex);
  if (TFileLogger* logger = Instance(false)) {
    logger->CloseLog();
    logger->OpenLog();
  }
}

void TFileLogger::RemoveLoggedFiles() {
  std::lock_guard lock(Globals().mutex);
  // A log left by an earlier run that ended without cleaning up is worked off too.
  const QString log = LogFileName();
  // The logger is created only when a log file exists, so a run without entries does not make one
  // here.
  TFileLogger* logger = Instance(!log.isEmpty() && QFileInfo::exists(log));
  if (!logger) return;
  try {
    logger->RunRemoval();
  } catch (...) {  // what is left is removed by a later run
    LogDroppedException("TFileLogger::RemoveLoggedFiles");
  }
  delete logger;
}

void TFileLogger::RunRemoval() {
  if (FFile < 0) return;
  QByteArray bytes;
  {
    struct stat st {};
    if (::fstat(FFile, &st) != 0 || st.st_size <= kHeader.size()) return;
    bytes.resize(static_cast<qsizetype>(st.st_size - kHeader.size()));
    if (::pread(FFile, bytes.data(), static_cast<size_t>(bytes.size()), kHeader.size()) != bytes.size()) return;
  }
  FDelFiles.clear();
  for (const QByteArray& line : Unscramble(bytes, FKey).split('\n')) {
    if (!line.isEmpty()) FDelFiles.append(QFile::decodeName(line));
  }

  {
    // The inner block matters: the tree is freed at its end, and its event shortens FDelFiles
    // before the log is rewritten.
    TEraseDir root;
    root.SetOnDelete([this](TEraseDir& node) {
      const QString removed = QDir::cleanPath(node.Path());
      FDelFiles.removeIf([&](const QString& entry) {
        return entry.startsWith(QStringLiteral("D:")) && QDir::cleanPath(EntryPath(entry)) == removed;
      });
    });
    // Runs backwards so that removeAt does not shift entries still to be visited.
    for (qsizetype i = FDelFiles.size() - 1; i >= 0; --i) {
      const QString entry = FDelFiles.at(i);
      const QString path = EntryPath(entry);
      if (entry.startsWith(QStringLiteral("D:"))) {
        // A directory entry stays pending until the tree reports its removal. A file entry stays
        // only when deleting failed and the file still exists.
        if (DirExists(path) && StrictlyInside(path, FDir, true))
          root.ForceDirEntrys(path);
        else
          FDelFiles.removeAt(i);
      } else if (entry.startsWith(QStringLiteral("F:"))) {
        // Only files inside the program temporary directory are ever deleted.
        if (!StrictlyInside(path, FDir, false) || DeleteFileLP(path) || !FileExistsNoDir(path)) FDelFiles.removeAt(i);
      } else {
        FDelFiles.removeAt(i);
      }
    }
  }  // freeing the tree removes the registered directories, deepest first

  Lock();
  // The log is cut only after the deletions, so a crash before this point leaves all entries for
  // the next run.
  const bool emptied = ::ftruncate(FFile, kHeader.size()) == 0;
  Unlock();
  // The old entries are still there, and writing the rest again would duplicate them.
  if (!emptied) return;
  for (const QString& entry : FDelFiles) {
    const QString path = EntryPath(entry);
    if (entry.startsWith(QStringLiteral("D:"))) {
      if (IncludeTrailingDelim(path) != FDir) WriteEntry("D:" + Native(IncludeTrailingDelim(path)));
    } else if (path.startsWith(FDir)) {
      WriteEntry("F:" + Native(path));
    }
  }
  ::fdatasync(FFile);
  FDelFiles.clear();
}
