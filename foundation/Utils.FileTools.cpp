/*
 * Offers Windows-style file services on Linux: paths, directory copies, mask searches, versions,
 * temporary files, streams, the desktop's opener and special folders. Names travel as QString and
 * are encoded just before a system call. Many of the plain functions report failure by their
 * result, while streams and temporary names raise. TFileStreamEx turns access, share mode and
 * disposition into open flags and a flock, and both TTempStream and TBufReader build on it. The
 * program temporary directory and the opener's name live in one mutex-guarded object;
 * FinalizeFileTools works off the created-files log before it clears that directory.
 */
#include "foundation/Utils.FileTools.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include "foundation/Utils.DateFct.h"
#include "foundation/Utils.DirTools.h"
#include "foundation/Utils.Masks.h"
#include "foundation/Utils.StrFct.h"

#ifndef RUZU_PROGRAM_VERSION
// Used when the build defines no version. GetFileVersionFromFile then reports the program as
// 0.0.0.0.
#define RUZU_PROGRAM_VERSION "0.0.0"
#endif

namespace {

// The Windows error number of a sharing violation: callers that test for a file in use look for it.
constexpr int kErrorSharingViolation = 32;

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

QString SystemMessage(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Gives for example "No such file or directory (2)", followed by CR LF and the file name when
// there is one.
QString TextOSError(const QString& message, int code, const QString& file) {
  QString text = QStringLiteral("%1 (%2)").arg(message).arg(code);
  if (!file.isEmpty()) text += QStringLiteral("\r\n") + file;
  return text;
}

QString TextSharingViolation() {
  return QStringLiteral(
      "Der Prozess kann nicht auf die Datei zugreifen, da sie von einem anderen Prozess verwendet wird.");
}

QString TextCannotCreateDir() { return QStringLiteral("Verzeichnis kann nicht erstellt werden"); }

QString TextNoTempName() {
  return QStringLiteral(
      "Es wurde kein Name für eine temporäre Datei gefunden!\n"
      "Überprüfen sie die Einstellungen für das temporäre Verzeichnis.");
}

QString TextFolderNotFound(const QString& name) {
  return QStringLiteral("Der Ordner \"%1\" konnte nicht gefunden werden!").arg(name);
}

QString TextWriteNotAllowed(const char* class_name) {
  return QStringLiteral("Write not allowed! ") + QString::fromLatin1(class_name);
}

// Getters return a copy made under the mutex, so a caller keeps its value when another thread sets
// a new one.
struct ProgramPaths {
  std::mutex mutex;
  QString temp_dir;
  QString opener = QStringLiteral("xdg-open");
};

ProgramPaths& Paths() {
  static ProgramPaths paths;
  return paths;
}

constexpr double kUnixEpochDays = 25569.0;  // 1970-01-01 as a date-time

TDateTime FromTimespec(const struct timespec& ts) {
  // ReadTimes leaves zeros when it fails, and these become 0 rather than 1970. Other values are
  // counted in days: 43200 seconds give 25569.5.
  if (ts.tv_sec == 0 && ts.tv_nsec == 0) return 0;
  return kUnixEpochDays + (static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9) / 86400.0;
}

struct timespec ToTimespec(TDateTime utc) {
  const double seconds = (utc - kUnixEpochDays) * 86400.0;
  // floor keeps the nanoseconds from going negative before 1970: a quarter second before the epoch
  // becomes -1 s and 750,000,000 ns.
  double whole = std::floor(seconds);
  long nsec = std::lround((seconds - whole) * 1e9);
  // Rounding can reach a full billion, which is out of range for tv_nsec, so it is carried into
  // the seconds.
  if (nsec >= 1000000000L) {
    whole += 1;
    nsec -= 1000000000L;
  }
  struct timespec ts {};
  ts.tv_sec = static_cast<time_t>(whole);
  ts.tv_nsec = nsec;
  return ts;
}

// A free name for a temporary file, created exclusively; returns the name and the open descriptor.
std::pair<QString, int> ReserveTempFile(const QString& prefix, const QString& extension, const QString& directory,
                                        int open_flags) {
  QString dir = IncludeTrailingDelim(directory.isEmpty() ? GetAppTempDir() : directory);
  ForceDirectoriesEx(dir);
  // Trimmed again after the cut, which may leave a blank at the end: "ab cd" gives "ab".
  const QString start = prefix.trimmed().left(3).trimmed();
  QString ext = extension.trimmed();
  if (!ext.isEmpty() && !ext.startsWith(u'.')) ext.prepend(u'.');
  for (int attempt = 0; attempt <= 100000; ++attempt) {
    // A random number below 100000 in upper-case hexadecimal, so 99999 gives "1869F".
    const QString number = QString::number(QRandomGenerator::global()->bounded(100000), 16).toUpper();
    const QString candidate = dir + start + number + ext;
    // O_EXCL makes testing and creating one step, so two processes cannot reserve the same name. A
    // name that is taken fails with EEXIST and leads to another attempt.
    const int fd = ::open(Native(candidate).constData(), open_flags | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return {candidate, fd};
    if (errno != EEXIST) break;  // a directory we cannot write to will not get better
  }
  throw EInOutError(TextNoTempName());
}

// stat follows symbolic links: a link is judged by its target, and a dangling one counts as
// missing.
std::optional<struct stat> Stat(const QString& path) {
  struct stat st {};
  if (path.isEmpty() || ::stat(Native(path).constData(), &st) != 0) return std::nullopt;
  return st;
}

}  // namespace

[[noreturn]] void RaiseOSError(int error, const QString& file) {
  throw EOSError(TextOSError(SystemMessage(error), error, file), error);
}

// ---- Paths and basic file operations ------------------------------------------------------------

int LongPathKind(const QString& path) {
  // The longer prefix is tested first, because it also begins with the shorter one.
  if (path.startsWith(QStringLiteral("\\\\?\\UNC\\"), Qt::CaseInsensitive)) return 2;
  if (path.startsWith(QStringLiteral("\\\\?\\"))) return 1;
  return 0;
}

QString AddLongPathPrefix(const QString& path) { return path; }

QString RemoveLongPathPrefix(const QString& path) {
  switch (LongPathKind(path)) {
    case 2:
      // Drops the eight prefix characters and restores the share's two backslashes:
      // "\\?\UNC\srv\x" becomes "\\srv\x".
      return QStringLiteral("\\\\") + path.mid(8);
    case 1:
      return path.mid(4);
    default:
      return path;
  }
}

bool IsAbsolutePath(const QString& path) { return path.startsWith(u'/'); }

bool CreateDirectoryLP(const QString& path) { return ::mkdir(Native(path).constData(), 0777) == 0; }

bool RemoveDirectoryLP(const QString& path) { return ::rmdir(Native(path).constData()) == 0; }

// Stat looks through links, so a link to a directory is refused with EISDIR as well. For a link to
// a file, unlink removes the link and leaves its target.
bool DeleteFileLP(const QString& path) {
  const std::optional<struct stat> st = Stat(path);
  if (st && S_ISDIR(st->st_mode)) {
    errno = EISDIR;
    return false;
  }
  return ::unlink(Native(path).constData()) == 0;
}

bool CopyFileEx(const QString& source, const QString& target, bool fail_if_exists) {
  std::error_code error;
  const auto options =
      fail_if_exists ? std::filesystem::copy_options::none : std::filesystem::copy_options::overwrite_existing;
  const bool done = std::filesystem::copy_file(std::filesystem::path(Native(source).toStdString()),
                                               std::filesystem::path(Native(target).toStdString()), options, error);
  // Callers read errno after a failure, as CopyDirTreeInner does, so the library's error is passed
  // on there.
  if (error) errno = error.value();
  return done && !error;
}

// Attributes are derived from the file: read-only from a missing owner write bit, hidden from a
// leading dot. A file ".cfg" with mode 0400 is both. FILE_ATTRIBUTE_NORMAL appears only alone,
// when nothing else applies.
uint32_t GetFileAttributesLP(const QString& path) {
  const std::optional<struct stat> st = Stat(path);
  if (!st) return INVALID_FILE_ATTRIBUTES;
  uint32_t attributes = 0;
  if (S_ISDIR(st->st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  if ((st->st_mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  const QString name = QFileInfo(path).fileName();
  if (name.startsWith(u'.') && name != u"." && name != u"..") attributes |= FILE_ATTRIBUTE_HIDDEN;
  return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

bool ForceDirectoriesEx(const QString& dir) {
  if (dir.isEmpty()) throw EInOutError(TextCannotCreateDir());
  const QString path = ExcludeTrailingDelim(dir);
  if (path == u"/" || DirExists(path)) return true;
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(Native(path).toStdString()), error);
  // The error of the creation is ignored, and what exists afterwards decides. A directory that
  // another process made in the meantime therefore counts as success.
  return DirExists(path);
}

bool DirExists(const QString& path) {
  const std::optional<struct stat> st = Stat(path);
  return st && S_ISDIR(st->st_mode);
}

bool FileExistsNoDir(const QString& path) {
  const std::optional<struct stat> st = Stat(path);
  return st && !S_ISDIR(st->st_mode);
}

// A file that cannot be examined, a missing one included, counts as read-only.
bool IsReadOnlyFile(const QString& path) {
  const uint32_t attributes = GetFileAttributesLP(path);
  return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool HasFileAccess(const QString& file, uint32_t access_mask) {
  int mode = 0;
  if (access_mask & (GENERIC_READ | FILE_READ_DATA | GENERIC_ALL)) mode |= R_OK;
  if (access_mask & (GENERIC_WRITE | FILE_WRITE_DATA | FILE_APPEND_DATA | GENERIC_ALL)) mode |= W_OK;
  if (access_mask & GENERIC_EXECUTE) mode |= X_OK;
  // A mask without a known right only tests whether the file exists. AT_EACCESS below checks with
  // the effective user, as opening the file would, not the real one.
  if (mode == 0) mode = F_OK;
  return !file.isEmpty() && ::faccessat(AT_FDCWD, Native(file).constData(), mode, AT_EACCESS) == 0;
}

int64_t GetFileSizeEx(const QString& path) {
  const std::optional<struct stat> st = Stat(path);
  if (!st || S_ISDIR(st->st_mode)) return -1;
  return st->st_size;
}

QString IncludeTrailingDelim(const QString& path) { return path.endsWith(u'/') ? path : path + u'/'; }

// Stops at one character, so "/" stays as it is.
QString ExcludeTrailingDelim(const QString& path) {
  QString result = path;
  while (result.size() > 1 && result.endsWith(u'/')) result.chop(1);
  return result;
}

QString SlashesToBackslashes(const QString& text) {
  QString result = text;
  return result.replace(u'/', u'\\');
}

QString ResolveShortcut(const QString& path) { return path; }

QString GetCurrentDirEx() {
  std::error_code error;
  const std::filesystem::path current = std::filesystem::current_path(error);
  return error ? QString() : QFile::decodeName(QByteArray::fromStdString(current.native()));
}

bool SetCurrentDirEx(const QString& dir) { return !dir.isEmpty() && ::chdir(Native(dir).constData()) == 0; }

QString GetFullPathEx(const QString& name) { return GetFullPathFrom(QString(), name); }

QString GetFullPathFrom(const QString& dir, const QString& name) {
  if (name.isEmpty()) return {};
  // An empty or relative directory is taken from the current one.
  const QString base = dir.isEmpty() || !IsAbsolutePath(dir) ? IncludeTrailingDelim(GetCurrentDirEx()) + dir : dir;
  const QString full = QDir::cleanPath(IsAbsolutePath(name) ? name : IncludeTrailingDelim(base) + name);
  // cleanPath drops a trailing slash, so it is put back when the name had one: "../c/" from "/a/b"
  // gives "/a/c/".
  return name.endsWith(u'/') ? IncludeTrailingDelim(full) : full;
}

QString FindExistingDir(const QString& path) {
  QString current = IncludeTrailingDelim(RemoveLongPathPrefix(path));
  if (!IsAbsolutePath(current)) current = IncludeTrailingDelim(GetFullPathEx(current));
  // Goes up one name per turn: if only "/a" exists, "/a/b/c/" becomes "/a/b/" and then "/a/". It
  // ends at "/" at the latest.
  while (!current.isEmpty() && !DirExists(current)) {
    current = ExcludeTrailingDelim(current);
    const qsizetype slash = current.lastIndexOf(u'/');
    current = slash < 0 ? QString() : current.left(slash + 1);
  }
  return current.isEmpty() ? QString() : IncludeTrailingDelim(current);
}

QString GetModuleFileNameEx(void*) {
  std::error_code error;
  // On Linux this link leads to the running executable; the argument is ignored.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? QString() : QFile::decodeName(QByteArray::fromStdString(exe.native()));
}

QString GetTempDir() { return IncludeTrailingDelim(QDir::tempPath()); }

// Falls back to the system's temporary directory while no program directory is set.
QString GetAppTempDir() {
  const QString dir = ProgramTempDir();
  return dir.isEmpty() ? GetTempDir() : dir;
}

QString ProgramTempDir() {
  ProgramPaths& paths = Paths();
  std::lock_guard lock(paths.mutex);
  return paths.temp_dir;
}

void SetProgramTempDir(const QString& dir) {
  ProgramPaths& paths = Paths();
  std::lock_guard lock(paths.mutex);
  // Stored with a trailing slash, because the log compares it as a prefix and appends its file
  // name directly. An empty name switches the log off.
  paths.temp_dir = dir.isEmpty() ? QString() : IncludeTrailingDelim(dir);
}

namespace {

// `active` holds the resolved source directories being copied (the chain of the recursion) and the
// resolved target root, so that a link back up the tree or a target inside the source cannot make
// the copy run forever.
void CopyDirTreeInner(const QString& source, const QString& target, bool recursive, TCopyDirRslt& result,
                      bool overwrite, QStringList& active) {
  const QString from = IncludeTrailingDelim(source);
  const QString to = IncludeTrailingDelim(target);
  if (!ForceDirectoriesEx(to)) {
    result.Errors.push_back({from, to, static_cast<uint32_t>(errno)});
    return;
  }
  // Only the outermost call finds the list empty and adds the target root. The directory must
  // exist by now, since canonicalFilePath is empty otherwise.
  if (active.isEmpty()) active << QFileInfo(to).canonicalFilePath();
  active << QFileInfo(from).canonicalFilePath();
  TFindRec find;
  if (FindFirstEx(find, from + u'*')) {
    do {
      if (find.IsDots()) continue;
      const QString from_entry = from + find.Name;
      const QString to_entry = to + find.Name;
      if (find.IsDirectory) {
        if (!recursive) continue;
        // When "/a" is copied to "/a/copy", the entry "copy" is found in the list and recorded as
        // ELOOP instead of being copied into itself. A link back to a directory on the current
        // chain ends the same way.
        if (active.contains(QFileInfo(from_entry).canonicalFilePath())) {
          result.Errors.push_back({from_entry, to_entry, static_cast<uint32_t>(ELOOP)});
          continue;
        }
        CopyDirTreeInner(from_entry, to_entry, true, result, overwrite, active);
        continue;
      }
      ++result.Found;
      if (CopyFileEx(from_entry, to_entry, !overwrite)) {
        ++result.Copied;
      } else {
        // Saved at once, because the existence test below makes a system call that may change
        // errno.
        const int error = errno;
        // An existing target is no error when overwriting is off: the file counts in Found, but
        // neither in Copied nor in Errors.
        if (!overwrite && FileExistsNoDir(to_entry)) continue;
        result.Errors.push_back({from_entry, to_entry, static_cast<uint32_t>(error)});
      }
    } while (FindNextEx(find));
  }
  FindCloseEx(find);
  // Takes off this call's source only. The target root stays for the whole copy, and a sibling
  // linked to this directory can still be copied.
  active.removeLast();
}

}  // namespace

void CopyDirTree(const QString& source, const QString& target, bool recursive, TCopyDirRslt& result, bool overwrite) {
  result = TCopyDirRslt{};
  QStringList active;
  CopyDirTreeInner(source, target, recursive, result, overwrite, active);
}

namespace {

// The search state behind TFindRec::Handle, allocated by FindFirstEx and freed by FindCloseEx.
struct FindState {
  DIR* dir = nullptr;
  std::unique_ptr<TMask> mask;  // none for "*" and "*.*"
};

// Moves on to the next entry that fits the mask, in the order of readdir, which is not sorted. "."
// and ".." can appear, so callers test IsDots. A link to a directory counts as a directory; an
// entry that cannot be examined counts as a file of size 0.
bool FindMatching(TFindRec& find) {
  auto* state = static_cast<FindState*>(find.Handle);
  if (state == nullptr) return false;
  while (const dirent* entry = ::readdir(state->dir)) {
    const QString name = QFile::decodeName(entry->d_name);
    if (state->mask && !state->mask->Matches(name)) continue;
    find.Name = name;
    const std::optional<struct stat> st = Stat(find.Dir + name);
    find.IsDirectory = st && S_ISDIR(st->st_mode);
    find.Size = st && !find.IsDirectory ? st->st_size : 0;
    return true;
  }
  return false;
}

}  // namespace

bool FindFirstEx(TFindRec& find, const QString& mask) {
  FindCloseEx(find);
  const qsizetype slash = mask.lastIndexOf(u'/');
  find.Dir = slash < 0 ? QString() : mask.left(slash + 1);
  find.Mask = mask.mid(slash + 1);
  auto state = std::make_unique<FindState>();
  // As on Windows, "*.*" means every name, even one without a dot, so no mask is built for it.
  if (find.Mask != u"*" && find.Mask != u"*.*") {
    try {
      state->mask = std::make_unique<TMask>(find.Mask);
    } catch (const EMaskException&) {
      return false;
    }
  }
  state->dir = ::opendir(find.Dir.isEmpty() ? "." : Native(find.Dir).constData());
  if (state->dir == nullptr) return false;
  // From here the record owns the state. After a successful start the caller must end with
  // FindCloseEx, also when FindNextEx has returned false.
  find.Handle = state.release();
  if (FindMatching(find)) return true;
  // Nothing matched, so the directory is closed here and a false result leaves nothing open.
  FindCloseEx(find);
  return false;
}

bool FindNextEx(TFindRec& find) { return FindMatching(find); }

void FindCloseEx(TFindRec& find) {
  auto* state = static_cast<FindState*>(find.Handle);
  // Clearing the handle at the end makes a second close do nothing.
  if (state == nullptr) return;
  if (state->dir != nullptr) ::closedir(state->dir);
  delete state;
  find.Handle = nullptr;
}

bool FindFirstNotDot(const QString& mask) {
  TFindRec find;
  bool found = false;
  if (FindFirstEx(find, mask)) {
    do {
      found = !find.IsDots();
    } while (!found && FindNextEx(find));
  }
  FindCloseEx(find);
  return found;
}

// ---- Versions -----------------------------------------------------------------------------------

bool GetFileVersionFromFile(const QString& file, FileVersion& version) {
  version = {};
  const QString own = GetModuleFileNameEx();
  if (file.isEmpty() || own.isEmpty()) return false;
  // Only the running program has a known version, the one built in. Resolved paths are compared,
  // so a link to the executable matches too; for other files the result is false and the version
  // stays zero.
  if (QFileInfo(file).canonicalFilePath() != QFileInfo(own).canonicalFilePath()) return false;
  return TryStrToVersion(QString::fromLatin1(RUZU_PROGRAM_VERSION), version);
}

bool GetFileVersion(const QString& module_name, FileVersion& version) {
  version = {};
  const QString own = GetModuleFileNameEx();
  // Only the file name is compared, without its folder. An empty module name means the program
  // itself.
  if (!module_name.isEmpty() && QFileInfo(module_name).fileName() != QFileInfo(own).fileName()) return false;
  return GetFileVersionFromFile(own, version);
}

QString GetFileVersionStr(const QString& file) {
  FileVersion version;
  return GetFileVersionFromFile(file, version) ? FileVersionToStr(version) : QString();
}

QString FileVersionToStr(const FileVersion& version) {
  return QStringLiteral("%1.%2.%3.%4").arg(version.Major).arg(version.Minor).arg(version.Release).arg(version.Build);
}

namespace {

// Accepts 0 to 65535 with blanks around it; "65536", "-1" and an empty part give no value.
std::optional<uint16_t> VersionPart(const QString& text) {
  bool ok = false;
  const uint value = text.trimmed().toUInt(&ok);
  if (!ok || value > 0xFFFF) return std::nullopt;
  return static_cast<uint16_t>(value);
}

}  // namespace

// The lenient reading: a bad or absent part becomes 0 and parts after the fourth are ignored, so
// "1.x.3" gives 1.0.3.0.
FileVersion StrToVersion(const QString& text) {
  const QStringList parts = text.split(u'.');
  uint16_t values[4] = {};
  for (int i = 0; i < 4 && i < parts.size(); ++i) values[i] = VersionPart(parts[i]).value_or(0);
  return FileVersion{values[0], values[1], values[2], values[3]};
}

// The strict reading: one bad part among the first four fails the whole text and leaves the
// version at zero. Absent parts are allowed, so "1.2" gives 1.2.0.0.
bool TryStrToVersion(const QString& text, FileVersion& version) {
  version = {};
  if (text.trimmed().isEmpty()) return false;
  const QStringList parts = text.split(u'.');
  uint16_t values[4] = {};
  for (int i = 0; i < 4 && i < parts.size(); ++i) {
    const std::optional<uint16_t> part = VersionPart(parts[i]);
    if (!part) return false;
    values[i] = *part;
  }
  version = FileVersion{values[0], values[1], values[2], values[3]};
  return true;
}

// The first differing part decides, compared as a number, so 1.10 is newer than 1.9.
int CompareVersions(const FileVersion& a, const FileVersion& b) {
  const uint16_t left[4] = {a.Major, a.Minor, a.Release, a.Build};
  const uint16_t right[4] = {b.Major, b.Minor, b.Release, b.Build};
  for (int i = 0; i < 4; ++i) {
    if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
  }
  return 0;
}

bool VersionIsNewer(const FileVersion& a, const FileVersion& b) { return CompareVersions(a, b) > 0; }

int GetFileVersionInfoStrs(const QString& file, const QStringList& names, TNamedValuesR& values) {
  const QString version = GetFileVersionStr(file);
  if (version.isEmpty()) return 0;
  int found = 0;
  for (const QString& name : names) {
    // Both names receive the same version text; other names are neither set nor counted.
    if (name.compare(u"FileVersion", Qt::CaseInsensitive) == 0 ||
        name.compare(u"ProductVersion", Qt::CaseInsensitive) == 0) {
      values.NamedValuesSet(name, version);
      ++found;
    }
  }
  return found;
}

// ---- Temporary files ----------------------------------------------------------------------------

QString MakeTempFileName(const QString& prefix, const QString& extension, const QString& directory, bool log) {
  // The empty file stays on disk and thereby keeps the name reserved. Removing it is up to the
  // caller, unless it was logged.
  const auto [name, fd] = ReserveTempFile(prefix, extension, directory, O_WRONLY);
  ::close(fd);
  // With false, AddFile skips a name outside the program temporary directory, so a file made
  // elsewhere is not logged.
  if (log) TFileLogger::AddFile(name, false);
  return name;
}

// ---- TFileStreamEx ------------------------------------------------------------------------------

TFileStreamEx::Opened TFileStreamEx::Open(const QString& name, uint32_t access, uint32_t share, uint32_t disposition,
                                          uint32_t flags) {
  const bool reads = (access & (GENERIC_READ | FILE_READ_DATA | GENERIC_ALL)) != 0;
  const bool writes = (access & (GENERIC_WRITE | FILE_WRITE_DATA | FILE_APPEND_DATA | GENERIC_ALL)) != 0;
  int open_flags = O_CLOEXEC;
  // Access that names neither reading nor writing opens the file for reading.
  open_flags |= writes ? (reads ? O_RDWR : O_WRONLY) : O_RDONLY;
  bool truncate = false;
  switch (disposition) {
    case CREATE_NEW:
      open_flags |= O_CREAT | O_EXCL;
      break;
    case CREATE_ALWAYS:
      open_flags |= O_CREAT;
      // Kept as a flag instead of O_TRUNC, because open would empty the file before the lock is
      // tried.
      truncate = true;
      break;
    case OPEN_EXISTING:
      break;
    case OPEN_ALWAYS:
      open_flags |= O_CREAT;
      break;
    case TRUNCATE_EXISTING:
      truncate = true;
      break;
    default:
      RaiseOSError(EINVAL, name);
  }
  if (flags & FILE_FLAG_WRITE_THROUGH) open_flags |= O_DSYNC;
  const int fd = ::open(Native(name).constData(), open_flags, 0666);
  if (fd < 0) RaiseOSError(errno, name);
  // Closes the descriptor before raising. The error arrives as a value, so close cannot overwrite
  // it.
  auto fail = [&](int error) {
    ::close(fd);
    RaiseOSError(error, name);
  };
  struct stat st {};
  // Linux lets a directory be opened for reading, so it is turned away explicitly.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) fail(EISDIR);
  // The lock comes before truncating, so that opening a file in use leaves its content alone.
  // A file system without locks (some network mounts) opens the file unlocked.
  if (::flock(fd, (share == 0 ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    ::close(fd);
    // A share mode of 0 asks for an exclusive lock, any other for a shared one, so two sharing
    // opens go together. The lock belongs to the open file, so a second open within this process
    // can conflict as well. flock is advisory and holds off only those who ask for a lock too.
    throw EOSError(TextOSError(TextSharingViolation(), kErrorSharingViolation, name), kErrorSharingViolation);
  }
  if (truncate && ::ftruncate(fd, 0) != 0) fail(errno);
  return {fd, name};
}

// The base needs an open descriptor, so the other constructors run Open first and hand its result
// over here. If Open raises, no stream comes into being.
TFileStreamEx::TFileStreamEx(Opened opened, uint32_t access, uint32_t share, uint32_t disposition, uint32_t flags)
    : FileStream(opened.name, opened.fd),
      FDesiredAccess(access),
      FShareMode(share),
      FCreationDisposition(disposition),
      FFlagsAndAttributes(flags),
      FNameRemoved(opened.name_removed) {}

TFileStreamEx::TFileStreamEx(const QString& sFileName, uint32_t dwDesiredAccess, uint32_t dwShareMode,
                             uint32_t dwCreationDisposition, uint32_t dwFlagsAndAttributes)
    : TFileStreamEx(Open(sFileName, dwDesiredAccess, dwShareMode, dwCreationDisposition, dwFlagsAndAttributes),
                    dwDesiredAccess, dwShareMode, dwCreationDisposition, dwFlagsAndAttributes) {}

namespace {

uint32_t ModeAccess(uint16_t mode) {
  // Tested first, because the low bits of a create mode are not meant as an open mode. Otherwise 0
  // reads, 1 writes, 2 does both, and 3 falls back to reading.
  if ((mode & fmCreate) == fmCreate) return GENERIC_READ | GENERIC_WRITE;
  switch (mode & 3) {
    case 1:
      return GENERIC_WRITE;
    case 2:
      return GENERIC_READ | GENERIC_WRITE;
    default:
      return GENERIC_READ;
  }
}

uint32_t ModeShare(uint16_t mode) {
  if ((mode & fmCreate) == fmCreate) return FILE_SHARE_READ;
  // Only the share bits count. A value without a case of its own gives 0, which Open turns into an
  // exclusive lock.
  switch (mode & 0xF0) {
    case fmShareDenyWrite:
      return FILE_SHARE_READ;
    case fmShareDenyRead:
      return FILE_SHARE_WRITE;
    case fmShareDenyNone:
      return FILE_SHARE_READ | FILE_SHARE_WRITE;
    default:
      return 0;
  }
}

uint32_t ModeDisposition(uint16_t mode) { return (mode & fmCreate) == fmCreate ? CREATE_ALWAYS : OPEN_EXISTING; }

}  // namespace

TFileStreamEx::TFileStreamEx(const QString& sFileName, uint16_t Mode, uint32_t)
    : TFileStreamEx(sFileName, ModeAccess(Mode), ModeShare(Mode), ModeDisposition(Mode), FILE_ATTRIBUTE_NORMAL) {}

TFileStreamEx::~TFileStreamEx() {
  // The name goes while the descriptor (and its lock) is still held, so a file that someone else
  // creates under the same name afterwards is never hit.
  if ((FFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) && !FNameRemoved && Handle() >= 0)
    ::unlink(Native(FileName()).constData());
}

void TFileStreamEx::Close() {
  if ((FFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) && !FNameRemoved && Handle() >= 0) {
    ::unlink(Native(FileName()).constData());
    // Remembered so that neither a second Close nor the destructor unlinks another file that has
    // taken the name since.
    FNameRemoved = true;
  }
  FileStream::Close();
}

namespace {

struct FileTimes {
  struct timespec creation {};
  struct timespec access {};
  struct timespec write {};
};

FileTimes ReadTimes(int fd) {
  FileTimes times;
  struct statx stx {};
  // The empty path with AT_EMPTY_PATH queries the descriptor itself, which works even after the
  // name is gone. On failure the times stay zero.
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME | STATX_ATIME | STATX_MTIME | STATX_CTIME, &stx) == 0) {
    auto ts = [](const struct statx_timestamp& t) {
      struct timespec out {};
      out.tv_sec = t.tv_sec;
      out.tv_nsec = t.tv_nsec;
      return out;
    };
    // Not every file system records a birth time; the time of the last status change stands in for
    // it.
    times.creation = (stx.stx_mask & STATX_BTIME) ? ts(stx.stx_btime) : ts(stx.stx_ctime);
    times.access = ts(stx.stx_atime);
    times.write = ts(stx.stx_mtime);
  }
  return times;
}

}  // namespace

TDateTime TFileStreamEx::CreationTime() const { return FromTimespec(ReadTimes(Handle()).creation); }
TDateTime TFileStreamEx::LastAccessTime() const { return FromTimespec(ReadTimes(Handle()).access); }
TDateTime TFileStreamEx::LastWriteTime() const { return FromTimespec(ReadTimes(Handle()).write); }
TDateTime TFileStreamEx::LocalCreationTime() const { return UTCToLocalDateTime(CreationTime()); }
TDateTime TFileStreamEx::LocalLastAccessTime() const { return UTCToLocalDateTime(LastAccessTime()); }
TDateTime TFileStreamEx::LocalLastWriteTime() const { return UTCToLocalDateTime(LastWriteTime()); }

void TFileStreamEx::SetFileTimes(const TDateTime* creation, const TDateTime* last_access, const TDateTime* last_write,
                                 bool bConvertFromLocal) {
  (void)creation;  // Linux keeps no settable creation time
  struct timespec times[2];
  times[0].tv_sec = 0;
  // UTIME_OMIT leaves a time as it is, so a null pointer changes nothing. futimens expects the
  // access time first and the write time second.
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = times[0];
  auto utc = [&](TDateTime value) { return bConvertFromLocal ? LocalToUTCDateTime(value) : value; };
  if (last_access) times[0] = ToTimespec(utc(*last_access));
  if (last_write) times[1] = ToTimespec(utc(*last_write));
  if (::futimens(Handle(), times) != 0) RaiseOSError(errno, FileName());
}

void TFileStreamEx::SetFileTimes(TDateTime creation, TDateTime last_access, TDateTime last_write) {
  SetFileTimes(&creation, &last_access, &last_write, false);
}

void TFileStreamEx::SetLocalFileTimes(TDateTime creation, TDateTime last_access, TDateTime last_write) {
  SetFileTimes(&creation, &last_access, &last_write, true);
}

uint32_t TFileStreamEx::Age() const {
  const TDateTime local = LocalLastWriteTime();
  const DateParts d = DecodeDate(local);
  const TimeParts t = DecodeTime(local);
  // The year has seven bits counted from 1980, so 2107 is the last that fits; other years give 0.
  if (d.year < 1980 || d.year > 2107) return 0;
  // Packs the local write time in the DOS format, with seconds in steps of two. 2024-03-15
  // 10:30:20 stores 44, 3, 15, 10, 30 and 10, which gives 0x586F53CA.
  return (static_cast<uint32_t>(d.year - 1980) << 25) | (static_cast<uint32_t>(d.month) << 21) |
         (static_cast<uint32_t>(d.day) << 16) | (static_cast<uint32_t>(t.hour) << 11) |
         (static_cast<uint32_t>(t.minute) << 5) | static_cast<uint32_t>(t.second / 2);
}

int64_t TFileStreamEx::FileSize() {
  struct stat st {};
  if (::fstat(Handle(), &st) == 0) return st.st_size;
  return Size();
}

bool TFileStreamEx::ReadOnly() const { return (FDesiredAccess & (GENERIC_WRITE | FILE_WRITE_DATA)) == 0; }

void TFileStreamEx::LoadFromFile(const QString& FileName) {
  // The source is opened before this stream is emptied, so a file that cannot be opened leaves the
  // present content alone.
  TFileStreamEx source(FileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL);
  SetSize(0);
  SetPosition(0);
  const int64_t size = source.Size();
  if (size > 0) CopyFrom(source, size);
  SetPosition(0);
}

void TFileStreamEx::SaveToFile(const QString& FileName) {
  // Reading everything may move the position, so it is restored before the bytes are written out.
  const int64_t position = Position();
  const QByteArray bytes = ReadAll();
  SetPosition(position);
  SaveBytesToFile(FileName, bytes);
}

// ---- TTempStream --------------------------------------------------------------------------------

namespace {

auto OpenTemp() {
  // Uses the system's temporary directory, not the program's. The name is dropped at once, so no
  // log entry is needed.
  const auto [name, fd] = ReserveTempFile(QStringLiteral("TFS"), QStringLiteral("tmp"), GetTempDir(), O_RDWR);
  // Nobody else may use the file, and it must vanish even when the process dies: drop the name now.
  ::unlink(Native(name).constData());
  ::flock(fd, LOCK_EX | LOCK_NB);
  return std::tuple{fd, name};
}

}  // namespace

TTempStream::TTempStream()
    : TFileStreamEx(std::apply(
                        [](int fd, const QString& name) {
                          // The true marks the name as already removed. Without it the
                          // delete-on-close flag would unlink whatever carries that name by then.
                          return Opened{fd, name, true};
                        },
                        OpenTemp()),
                    GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE) {}

// ---- TBufReader ---------------------------------------------------------------------------------

TBufReader::TBufReader(const QString& sFileName, int iBufferSize)
    : TFileStreamEx(sFileName, FILE_READ_DATA, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL),
      FBuffer(std::max(iBufferSize, 1024), Qt::Uninitialized) {
  // The size is taken once, and Seek from the end relies on it. The base's Seek is named
  // explicitly because this class's own only moves FPosition.
  FSize = FileStream::Seek(0, SeekOrigin::kEnd);
  FileStream::Seek(0, SeekOrigin::kBeginning);
}

// The buffer holds FIn bytes of the file from FStarts on. If FPosition lies inside, nothing is
// read; otherwise the buffer is loaded anew, and false means the end of the file.
bool TBufReader::Refill() {
  if (FPosition >= FStarts && FPosition < FStarts + FIn) return true;
  // Rounds down to a multiple of four, so position 1003 loads from 1000. The buffer has at least
  // 1024 bytes, so the few extra ones in front do not crowd out the wanted position.
  FStarts = FPosition & ~int64_t{3};
  FileStream::Seek(FStarts, SeekOrigin::kBeginning);
  FIn = FileStream::Read(FBuffer.data(), FBuffer.size());
  return FIn > 0 && FPosition < FStarts + FIn;
}

int64_t TBufReader::Read(void* buffer, int64_t count) {
  auto* out = static_cast<char*>(buffer);
  int64_t done = 0;
  while (done < count && Refill()) {
    // Takes what the buffer still holds or what is still wanted, whichever is less. A long read
    // thus loops over several fills and comes back short only when Refill fails.
    const int64_t n = std::min(count - done, FStarts + FIn - FPosition);
    std::memcpy(out + done, FBuffer.constData() + (FPosition - FStarts), static_cast<size_t>(n));
    done += n;
    FPosition += n;
  }
  return done;
}

int64_t TBufReader::Seek(int64_t offset, SeekOrigin origin) {
  int64_t base = 0;
  if (origin == SeekOrigin::kCurrent) base = FPosition;
  if (origin == SeekOrigin::kEnd) base = FSize;
  // Only the logical position changes; the file is touched by the next Refill. A target before the
  // start becomes 0, while one past the end is kept and reads nothing.
  FPosition = std::max<int64_t>(0, base + offset);
  return FPosition;
}

int64_t TBufReader::Write(const void*, int64_t) { throw EStreamError(TextWriteNotAllowed("TBufReader")); }

void TBufReader::SetSize(int64_t) { throw EStreamError(TextWriteNotAllowed("TBufReader")); }

// ---- Shell --------------------------------------------------------------------------------------

QString ShellOpener() {
  ProgramPaths& paths = Paths();
  std::lock_guard lock(paths.mutex);
  return paths.opener;
}

void SetShellOpener(const QString& program) {
  ProgramPaths& paths = Paths();
  std::lock_guard lock(paths.mutex);
  paths.opener = program;
}

namespace {

// Starts `program` with one argument in a session of its own and does not wait for it. Spawned, not
// forked: after a fork every page of the (possibly large) program is copy-on-write, and each page
// written afterwards costs a fault. `error_output`, when not -1, becomes the program's standard error.
// Returns 0 or the error of the start (the program missing or not executable, say).
int Spawn(const QString& program, const QString& argument, int error_output, pid_t& pid) {
  const QByteArray path = QFile::encodeName(program);
  const QByteArray arg = QFile::encodeName(argument);
  // posix_spawn wants char pointers without const. They point into the two byte arrays, which must
  // therefore outlive the call.
  char* argv[] = {const_cast<char*>(path.constData()), const_cast<char*>(arg.constData()), nullptr};
  posix_spawnattr_t attr;
  if (const int error = posix_spawnattr_init(&attr); error != 0) return error;
  posix_spawn_file_actions_t actions;
  if (const int error = posix_spawn_file_actions_init(&actions); error != 0) {
    posix_spawnattr_destroy(&attr);
    return error;
  }
  // The duplicate in the child loses close-on-exec, so the error output survives the program start
  // although the original descriptor is closed by it.
  if (error_output >= 0) posix_spawn_file_actions_adddup2(&actions, error_output, STDERR_FILENO);
  // The child starts with default signal handling and nothing blocked, whatever this program set.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  // The signal settings above take effect only through these flags. The new session detaches the
  // child from this program's terminal.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  // The path is used as it stands, without a search in PATH; ResolveOpener has done that. The
  // error is the return value, not errno.
  const int error = posix_spawn(&pid, path.constData(), &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return error;
}

// A small thread reaps the child when it ends, so none is left as a zombie.
void ReapLater(pid_t pid) {
  try {
    std::thread([pid] {
      // Only an interrupted wait is repeated. Any other failure, such as a child already reaped,
      // ends the thread.
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {  // NOLINT(bugprone-empty-catch)
    // No thread to reap it: the opener still runs and is reaped when this program ends.
  }
}

int SpawnDetached(const QString& program, const QString& argument) {
  pid_t pid = 0;
  if (const int error = Spawn(program, argument, -1, pid); error != 0) return error;
  ReapLater(pid);
  return 0;
}

// The opener's program and the argument for `file`; 0 or ENOENT when there is no opener to run.
int ResolveOpener(const QString& file, QString& program, QString& argument) {
  if (file.isEmpty()) return ENOENT;
  // A name starting with "-" would read as an option of the opener.
  argument = file.startsWith(u'-') ? QStringLiteral("./") + file : file;
  const QString opener = ShellOpener();
  if (opener.isEmpty()) return ENOENT;
  program = QStandardPaths::findExecutable(opener);
  if (program.isEmpty()) {
    // Not found by the search: an opener given as a path is still accepted when it is executable
    // itself.
    if (!QFileInfo(opener).isExecutable()) return ENOENT;
    program = opener;
  }
  return 0;
}

// An unnamed file for the opener's error output: a pipe would break (SIGPIPE) a program that the
// opener starts and leaves running with that output. -1 when none can be made.
int UnnamedTempFile() {
  QByteArray name = QFile::encodeName(QDir::tempPath()) + "/ruzu-opener-XXXXXX";
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  // mkostemp has replaced the X characters in place, so this is the real name. The file lives on
  // until its last descriptor is closed.
  if (fd >= 0) unlink(name.constData());
  return fd;
}

// The last line that is not blank of what the opener wrote to its error output (at most its last
// 16 KiB), at most 300 characters.
QString LastErrorLine(int fd) {
  constexpr off_t kTail = 16 * 1024;
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0 || info.st_size <= 0) return {};
  // Of 20000 bytes the first 3616 are skipped.
  const off_t from = std::max<off_t>(0, info.st_size - kTail);
  QByteArray bytes(static_cast<qsizetype>(info.st_size - from), '\0');
  // pread leaves the file offset alone, which the opener shares through its duplicated descriptor
  // and may still be writing at.
  const ssize_t got = pread(fd, bytes.data(), static_cast<size_t>(bytes.size()), from);
  if (got <= 0) return {};
  bytes.truncate(got);
  const QList<QByteArray> lines = bytes.split('\n');
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    const QString text = QString::fromLocal8Bit(line->trimmed());
    if (!text.isEmpty()) return text.size() > 300 ? text.left(300) + QStringLiteral("\u2026") : text;
  }
  return {};
}

QString OpenerName() {
  const QString opener = ShellOpener();
  return opener.isEmpty() ? QStringLiteral("xdg-open") : QFileInfo(opener).fileName();
}

QString TextOpenerNotStarted(int error) {
  if (error == ENOENT)
    return QStringLiteral("Das Programm zum \u00D6ffnen (\u201E%1\u201C) ist nicht installiert.").arg(OpenerName());
  return QStringLiteral("Das Programm zum \u00D6ffnen (\u201E%1\u201C) konnte nicht gestartet werden: %2")
      .arg(OpenerName(), SystemMessage(error));
}

// Why the opener failed, by its end: the exit codes of xdg-open, a signal, any other code.
QString TextOpenerFailed(int status, const QString& message) {
  QString text;
  // A process ended by a signal has no exit code, so this comes before the codes are looked at.
  if (WIFSIGNALED(status)) {
    text = QStringLiteral("Das Programm zum \u00D6ffnen (\u201E%1\u201C) wurde abgebrochen.").arg(OpenerName());
  } else {
    switch (WEXITSTATUS(status)) {
      case 2:
        text = QStringLiteral("Das Programm zum \u00D6ffnen fand die Datei nicht.");
        break;
      case 3:
        text = QStringLiteral("Auf diesem Desktop ist kein Programm f\u00FCr diesen Dateityp eingerichtet.");
        break;
      case 4:
        text = QStringLiteral("Das Programm des Desktops meldete einen Fehler.");
        break;
      default:
        text = QStringLiteral("Das Programm zum \u00D6ffnen (\u201E%1\u201C) endete mit dem Fehlercode %2.")
                   .arg(OpenerName())
                   .arg(WEXITSTATUS(status));
        break;
    }
  }
  if (!message.isEmpty()) text += QStringLiteral(" Meldung: \u201E%1\u201C").arg(message);
  return text;
}

}  // namespace

// Only the file name is used; verb, parameters, window and error flag have no effect. Returns 0
// once the opener has started, or the error number, and does not learn how the opener ends.
int ShellExecuteVerb(void*, const QString& file, const QString&, const QString&, bool) {
  QString program, argument;
  if (const int error = ResolveOpener(file, program, argument); error != 0) return error;
  return SpawnDetached(program, argument);
}

// Starts the opener and watches it for up to wait_ms. An empty text means that it ended with code
// 0 or that no failure was seen in that time; otherwise the text is a message for the user.
QString ShellOpenChecked(const QString& file, int wait_ms) {
  QString program, argument;
  if (const int error = ResolveOpener(file, program, argument); error != 0) return TextOpenerNotStarted(error);
  const int error_output = UnnamedTempFile();
  pid_t pid = 0;
  if (const int error = Spawn(program, argument, error_output, pid); error != 0) {
    if (error_output >= 0) close(error_output);
    return TextOpenerNotStarted(error);
  }
  int status = 0;
  bool ended = false;
  // The steady clock is not affected by changes of the system time. A negative wait counts as 0,
  // which still checks the child once.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(wait_ms, 0));
  for (;;) {
    // WNOHANG returns 0 while the child runs, so the loop can keep to its deadline and look again
    // every 10 ms.
    const pid_t reaped = waitpid(pid, &status, WNOHANG);
    if (reaped == pid) {
      ended = true;
      break;
    }
    if (reaped < 0 && errno != EINTR) break;  // reaped elsewhere: nothing to tell
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  QString failure;
  if (!ended) {
    // Still running: it handed the document on, or shows it itself.
    ReapLater(pid);
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    failure = TextOpenerFailed(status, LastErrorLine(error_output));
  }
  // Closes this program's descriptor only; an opener still running keeps its own copy and can go
  // on writing.
  if (error_output >= 0) close(error_output);
  return failure;
}

int ShellOpen(void* window, const QString& file, bool show_errors) {
  return ShellExecuteVerb(window, file, QStringLiteral("open"), QString(), show_errors);
}

// ---- Special folders ----------------------------------------------------------------------------

namespace {

struct SpecialFolder {
  const char16_t* name;
  std::optional<QStandardPaths::StandardLocation> location;
};

// The position in the table is the index callers pass, so the order must not change. Entries
// without a location have a name but no counterpart here, and looking them up finds no folder.
const SpecialFolder kSpecialFolders[kSpecialFolderCount] = {
    {u"Anwendungsdaten", QStandardPaths::GenericConfigLocation},
    {u"lokale Anwendungsdaten", QStandardPaths::GenericDataLocation},
    {u"allgemeine Anwendungsdaten", std::nullopt},
    {u"Desktop", QStandardPaths::DesktopLocation},
    {u"Startmenü", std::nullopt},
    {u"Programmmenü", QStandardPaths::ApplicationsLocation},
    {u"Programme", std::nullopt},
    {u"eigene Dateien", QStandardPaths::DocumentsLocation},
    {u"eigene Bilder", QStandardPaths::PicturesLocation},
    {u"CD Brennordner", std::nullopt},
};

}  // namespace

QString SpecialFolderName(int index) {
  if (index < 0 || index >= kSpecialFolderCount) return {};
  return QString::fromUtf16(kSpecialFolders[index].name);
}

bool GetSpecialFolderPath(int index, QString& path, bool raise) {
  path.clear();
  if (index >= 0 && index < kSpecialFolderCount && kSpecialFolders[index].location) {
    const QString found = QStandardPaths::writableLocation(*kSpecialFolders[index].location);
    // A missing folder is created. The path is filled only when the directory really exists, so an
    // empty path means failure.
    if (!found.isEmpty() && ForceDirectoriesEx(found)) path = found;
  }
  if (path.isEmpty() && raise) throw EInOutError(TextFolderNotFound(SpecialFolderName(index)));
  return !path.isEmpty();
}

bool GetSpecialFolder(int index, QString& path) {
  if (!GetSpecialFolderPath(index, path, false)) return false;
  path = IncludeTrailingDelim(path);
  return true;
}

void GetSpecialFolderOrRaise(int index, QString& path) {
  GetSpecialFolderPath(index, path, true);
  // Reached only with a path that was found, since the call above raises otherwise. An empty path
  // would become "/" here.
  path = IncludeTrailingDelim(path);
}

void FinalizeFileTools() {
  // Must come first: without the program temporary directory the logger cannot be reached, and the
  // recorded files would stay.
  TFileLogger::RemoveLoggedFiles();
  SetProgramTempDir(QString());
}
