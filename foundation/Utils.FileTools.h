// The file system for the rest of the program: paths, directories, tree copies, access checks,
// versions, temporary files, file streams with Windows-style open values and file times, a buffered
// read-only stream, special folders and opening a document with the desktop's opener.
// Linux: paths use "/" and need no long-path prefix; the prefix helpers only handle the text.
// There are no shell links, no version resources of other files and no access-control lists.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "foundation/DateTime.h"
#include "foundation/Exceptions.h"
#include "foundation/Stream.h"

struct TNamedValuesR;

// Raises EOSError for the system error number `error` (errno), naming `file` when it is not empty.
[[noreturn]] void RaiseOSError(int error, const QString& file);

// Open values of TFileStreamEx, with the numbers of the Windows API so that stored values keep
// their meaning.
inline constexpr uint32_t GENERIC_READ = 0x80000000u;
inline constexpr uint32_t GENERIC_WRITE = 0x40000000u;
inline constexpr uint32_t FILE_READ_DATA = 0x0001u;
inline constexpr uint32_t FILE_WRITE_DATA = 0x0002u;
inline constexpr uint32_t FILE_APPEND_DATA = 0x0004u;
inline constexpr uint32_t FILE_SHARE_READ = 0x1u;
inline constexpr uint32_t FILE_SHARE_WRITE = 0x2u;
inline constexpr uint32_t FILE_SHARE_DELETE = 0x4u;
inline constexpr uint32_t CREATE_NEW = 1;
inline constexpr uint32_t CREATE_ALWAYS = 2;
inline constexpr uint32_t OPEN_EXISTING = 3;
inline constexpr uint32_t OPEN_ALWAYS = 4;
inline constexpr uint32_t TRUNCATE_EXISTING = 5;
inline constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x1u;
inline constexpr uint32_t FILE_ATTRIBUTE_HIDDEN = 0x2u;
inline constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10u;
inline constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80u;
inline constexpr uint32_t FILE_ATTRIBUTE_TEMPORARY = 0x100u;
inline constexpr uint32_t FILE_FLAG_WRITE_THROUGH = 0x80000000u;
inline constexpr uint32_t FILE_FLAG_DELETE_ON_CLOSE = 0x04000000u;
inline constexpr uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
// Access bits of HasFileAccess.
inline constexpr uint32_t GENERIC_EXECUTE = 0x20000000u;
inline constexpr uint32_t GENERIC_ALL = 0x10000000u;

// The classic open-mode word of TFileStreamEx(name, mode, rights).
inline constexpr uint16_t fmCreate = 0xFF00;
inline constexpr uint16_t fmOpenRead = 0x0000;
inline constexpr uint16_t fmOpenWrite = 0x0001;
inline constexpr uint16_t fmOpenReadWrite = 0x0002;
inline constexpr uint16_t fmShareCompat = 0x0000;
inline constexpr uint16_t fmShareExclusive = 0x0010;
inline constexpr uint16_t fmShareDenyWrite = 0x0020;
inline constexpr uint16_t fmShareDenyRead = 0x0030;
inline constexpr uint16_t fmShareDenyNone = 0x0040;

// ---- Paths and basic file operations ------------------------------------------------------------

// 0 normal, 1 "\\?\" prefix, 2 "\\?\UNC\" prefix (only found in texts from Windows).
[[nodiscard]] int LongPathKind(const QString& path);
// Linux needs no prefix: the path comes back unchanged.
[[nodiscard]] QString AddLongPathPrefix(const QString& path);
// Removes a Windows long-path prefix from a text; other paths come back unchanged.
[[nodiscard]] QString RemoveLongPathPrefix(const QString& path);
// Starts with "/".
[[nodiscard]] bool IsAbsolutePath(const QString& path);

// The system calls; false on failure (errno tells why).
bool CreateDirectoryLP(const QString& path);
bool RemoveDirectoryLP(const QString& path);
bool DeleteFileLP(const QString& path);
// Copies content and permissions; with fail_if_exists an existing target is refused (EEXIST).
bool CopyFileEx(const QString& source, const QString& target, bool fail_if_exists);
// FILE_ATTRIBUTE_* bits (directory, read-only for the user, hidden for a name starting with "."),
// INVALID_FILE_ATTRIBUTES when the path cannot be examined.
[[nodiscard]] uint32_t GetFileAttributesLP(const QString& path);

// Creates a directory with its missing parents. Raises EInOutError for an empty path; otherwise
// true when the directory exists afterwards.
bool ForceDirectoriesEx(const QString& dir);
[[nodiscard]] bool DirExists(const QString& path);
[[nodiscard]] bool FileExistsNoDir(const QString& path);  // exists and is no directory
[[nodiscard]] bool IsReadOnlyFile(const QString& path);   // also true when the path cannot be examined
// Whether this process may access the file as GENERIC_READ / GENERIC_WRITE / GENERIC_EXECUTE /
// GENERIC_ALL (or FILE_READ_DATA / FILE_WRITE_DATA) ask; false on any failure.
[[nodiscard]] bool HasFileAccess(const QString& file, uint32_t access_mask);
[[nodiscard]] int64_t GetFileSizeEx(const QString& path);  // -1 when missing or a directory

[[nodiscard]] QString IncludeTrailingDelim(const QString& path);  // with a trailing "/"
[[nodiscard]] QString ExcludeTrailingDelim(const QString& path);  // without one ("/" stays)
[[nodiscard]] QString SlashesToBackslashes(const QString& text);  // a text helper, not for paths here
// Linux has no shell links: the path itself.
[[nodiscard]] QString ResolveShortcut(const QString& path);

[[nodiscard]] QString GetCurrentDirEx();
bool SetCurrentDirEx(const QString& dir);
[[nodiscard]] QString GetFullPathEx(const QString& name);
// The name resolved against `dir` (the current directory when empty). The current directory of the
// process is not touched.
[[nodiscard]] QString GetFullPathFrom(const QString& dir, const QString& name);
// The deepest existing directory on the way to `path`, with a trailing "/"; empty when none.
[[nodiscard]] QString FindExistingDir(const QString& path);
// The running program's file; the module argument is kept for callers and ignored.
[[nodiscard]] QString GetModuleFileNameEx(void* module = nullptr);

// The system temporary directory with a trailing "/".
[[nodiscard]] QString GetTempDir();
// The program temporary directory when set, else GetTempDir().
[[nodiscard]] QString GetAppTempDir();
// The program-wide temporary directory; empty unless set. Set at start-up only.
[[nodiscard]] QString ProgramTempDir();
void SetProgramTempDir(const QString& dir);

struct TCopyDirFailRec {
  QString Source;
  QString Target;
  uint32_t ErrorCode = 0;  // errno
};
struct TCopyDirRslt {
  int32_t Copied = 0;
  int32_t Found = 0;
  std::vector<TCopyDirFailRec> Errors;
};
// Copies the files of `source` into `target` (subdirectories too when recursive). Without
// overwrite an existing target file is kept and counts as no failure.
void CopyDirTree(const QString& source, const QString& target, bool recursive, TCopyDirRslt& result, bool overwrite);

// One directory search. Entries include "." and ".."; the mask uses "*", "?" and sets, "*.*"
// matches every name.
struct TFindRec {
  QString Mask;  // the name part of the searched mask
  QString Dir;   // with a trailing "/"
  QString Name;
  int64_t Size = 0;
  bool IsDirectory = false;
  [[nodiscard]] bool IsDots() const { return Name == u"." || Name == u".."; }
  void* Handle = nullptr;  // the open directory stream; FindCloseEx frees it
};
bool FindFirstEx(TFindRec& find, const QString& mask);  // "dir/*.txt"; false when nothing matches
bool FindNextEx(TFindRec& find);
void FindCloseEx(TFindRec& find);
// Whether the mask finds an entry other than "." and "..".
[[nodiscard]] bool FindFirstNotDot(const QString& mask);

// ---- Versions -----------------------------------------------------------------------------------

struct FileVersion {
  uint16_t Major = 0;
  uint16_t Minor = 0;
  uint16_t Release = 0;
  uint16_t Build = 0;
  friend bool operator==(const FileVersion&, const FileVersion&) = default;
};
struct TBuildVerStrs {
  QString V1, V2, V3, V4;
};

// Linux files carry no version resource. The running program's own file reports the program's
// version; every other file has none (false, empty text).
bool GetFileVersionFromFile(const QString& file, FileVersion& version);
bool GetFileVersion(const QString& module_name, FileVersion& version);
[[nodiscard]] QString GetFileVersionStr(const QString& file);
[[nodiscard]] QString FileVersionToStr(const FileVersion& version);  // "1.2.3.4"
// The first four "."-separated parts; bad or missing parts count as 0.
[[nodiscard]] FileVersion StrToVersion(const QString& text);
// False when the text has no part or a present part is no number (0..65535).
bool TryStrToVersion(const QString& text, FileVersion& version);
[[nodiscard]] int CompareVersions(const FileVersion& a, const FileVersion& b);  // -1, 0, 1
[[nodiscard]] bool VersionIsNewer(const FileVersion& a, const FileVersion& b);
// Reads the named strings of a file's version information into `values` and returns how many were
// found. Only the program's own file has any: "FileVersion" and "ProductVersion"; other files give 0.
int GetFileVersionInfoStrs(const QString& file, const QStringList& names, TNamedValuesR& values);

// ---- Temporary files ----------------------------------------------------------------------------

// Reserves a new file named directory + first three characters of the prefix + up to five hex
// digits + extension and returns its name. The file is created empty and exclusively, so no other
// caller gets the same name; the caller opens it (truncating) or deletes it. The directory is
// GetAppTempDir() when empty and is created when missing. With `log` the name goes into the
// created-files log. Raises EInOutError when no name is free.
[[nodiscard]] QString MakeTempFileName(const QString& prefix, const QString& extension, const QString& directory = {},
                                       bool log = false);

// ---- Streams ------------------------------------------------------------------------------------

// A file stream opened with Windows-style values, with file times and the open values kept.
// Share modes become advisory locks: no sharing takes an exclusive lock, any sharing a shared one,
// so a second stream on a file opened without sharing fails. Delete-on-close removes the name right
// after opening: the data lives until the stream is freed, also after a crash.
class TFileStreamEx : public FileStream {
 public:
  // Raises EOSError (message, " (", code, ")", line break, file name).
  TFileStreamEx(const QString& sFileName, uint32_t dwDesiredAccess, uint32_t dwShareMode,
                uint32_t dwCreationDisposition, uint32_t dwFlagsAndAttributes);
  // The classic mode word: fmCreate, else fmOpenRead/Write/ReadWrite with an fmShare value.
  TFileStreamEx(const QString& sFileName, uint16_t Mode, uint32_t Rights = 0);
  ~TFileStreamEx() override;

  // Removes a delete-on-close file's name before the descriptor closes.
  void Close() override;

  [[nodiscard]] uint32_t DesiredAccess() const { return FDesiredAccess; }
  [[nodiscard]] uint32_t ShareMode() const { return FShareMode; }
  [[nodiscard]] uint32_t CreationDisposition() const { return FCreationDisposition; }
  [[nodiscard]] uint32_t FlagsAndAttributes() const { return FFlagsAndAttributes; }

  // UTC date-times; 0 for a time the system does not keep. The creation time is the birth time
  // where the file system records it, else the last status change.
  [[nodiscard]] TDateTime CreationTime() const;
  [[nodiscard]] TDateTime LastAccessTime() const;
  [[nodiscard]] TDateTime LastWriteTime() const;
  [[nodiscard]] TDateTime LocalCreationTime() const;
  [[nodiscard]] TDateTime LocalLastAccessTime() const;
  [[nodiscard]] TDateTime LocalLastWriteTime() const;
  // Null pointers keep a time. Linux cannot set a creation time: it is ignored. Raises EOSError.
  void SetFileTimes(const TDateTime* creation, const TDateTime* last_access, const TDateTime* last_write,
                    bool bConvertFromLocal = false);
  void SetFileTimes(TDateTime creation, TDateTime last_access, TDateTime last_write);
  void SetLocalFileTimes(TDateTime creation, TDateTime last_access, TDateTime last_write);
  void SetLastWriteTime(TDateTime utc) { SetFileTimes(nullptr, nullptr, &utc); }
  // DOS date-time of the local last write time.
  [[nodiscard]] uint32_t Age() const;
  [[nodiscard]] int64_t FileSize();
  // True when opened without write access.
  [[nodiscard]] bool ReadOnly() const;

  // Replaces the content by the whole file; raises EOSError when it cannot be read.
  void LoadFromFile(const QString& FileName);
  // Writes the whole content into the file (replaced on success only).
  void SaveToFile(const QString& FileName);

 protected:
  struct Opened {
    int fd;
    QString name;
    bool name_removed = false;  // the name is already gone (temporary streams)
  };
  TFileStreamEx(Opened opened, uint32_t access, uint32_t share, uint32_t disposition, uint32_t flags);
  static Opened Open(const QString& name, uint32_t access, uint32_t share, uint32_t disposition, uint32_t flags);

 private:
  uint32_t FDesiredAccess;
  uint32_t FShareMode;
  uint32_t FCreationDisposition;
  uint32_t FFlagsAndAttributes;
  bool FNameRemoved;  // delete-on-close has nothing left to remove
};

// A temporary file "TFS<hex>.tmp" in the system temporary directory, created exclusively, read and
// write, shared with nobody. Its name is removed right after creation, so the file vanishes when the
// stream is freed, also when the process dies.
class TTempStream : public TFileStreamEx {
 public:
  TTempStream();
};

// A read-only file stream with its own buffer; the logical position moves without system calls.
class TBufReader : public TFileStreamEx {
 public:
  // Opens an existing file for reading, shared for reading; buffer of max(iBufferSize, 1024) bytes.
  explicit TBufReader(const QString& sFileName, int iBufferSize = 4096);

  int64_t Read(void* buffer, int64_t count) override;
  // Moves only the logical position; a negative result becomes 0.
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t Size() override { return FSize; }
  // Raise EStreamError "Write not allowed! TBufReader".
  int64_t Write(const void* buffer, int64_t count) override;
  void SetSize(int64_t size) override;

 private:
  bool Refill();

  QByteArray FBuffer;
  int64_t FStarts = 0;    // file offset of the buffer
  int64_t FIn = 0;        // bytes in the buffer
  int64_t FPosition = 0;  // logical position
  int64_t FSize = 0;      // file size at opening
};

// ---- Shell --------------------------------------------------------------------------------------

// Opens a document or address with the desktop's opener ("xdg-open" unless set otherwise). The
// file goes to the opener as one argument, never through a shell. Parameters are not passed:
// documents take none. Returns 0 or the system error code when the opener cannot be started.
// Verbs other than "open" have no meaning on Linux and open the document too.
int ShellExecuteVerb(void* window, const QString& file, const QString& verb, const QString& parameters,
                     bool show_errors);
int ShellOpen(void* window, const QString& file, bool show_errors);
// Opens like ShellOpen, then watches the opener for up to `wait_ms`: an opener that ends with a
// failure in that time (no program for the type, the program failing) did not open the document.
// Returns empty when the opener started and did not fail in that time (it may still run: it handed
// the document on, or shows it itself); otherwise a German sentence saying why, with the last line
// the opener wrote to its error output. Blocks the calling thread for at most `wait_ms`.
inline constexpr int kShellOpenWaitMs = 1500;
[[nodiscard]] QString ShellOpenChecked(const QString& file, int wait_ms = kShellOpenWaitMs);
// The opener program; set at start-up (tests use a fake one).
[[nodiscard]] QString ShellOpener();
void SetShellOpener(const QString& program);

// ---- Special folders ----------------------------------------------------------------------------

inline constexpr int kSpecialFolderCount = 10;
// German display name of a special folder (0..9), empty outside.
[[nodiscard]] QString SpecialFolderName(int index);
// The XDG folder of the index where Linux has one (0 application data, 1 local application data,
// 3 desktop, 5 applications menu, 7 documents, 8 pictures), created when missing. With `raise`, a
// missing folder raises EInOutError "Der Ordner "<name>" konnte nicht gefunden werden!".
bool GetSpecialFolderPath(int index, QString& path, bool raise);
bool GetSpecialFolder(int index, QString& path);         // never raises; trailing "/"
void GetSpecialFolderOrRaise(int index, QString& path);  // trailing "/"

// Runs at the end of the program: removes what the created-files log recorded and clears the
// program temporary directory.
void FinalizeFileTools();
