// Cleaning up what the program leaves in its temporary area. `TEraseDir` is a tree of directory
// names that removes its registered directories, deepest first, when freed. `TFileLogger` keeps a
// log of files and directories created inside the program temporary directory, so that the end of
// this run or a later run deletes them, also after a crash. The log works only while the program
// temporary directory is set (SetProgramTempDir) and never deletes anything outside it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

class TEraseDir;
using TNotifyEvent = std::function<void(TEraseDir& sender)>;

// One node of the tree: the root holds nothing, its child the file system root "/" (the drive
// node), the nodes below one directory name each. Paths use "/"; names compare with case, as the
// file system does.
class TEraseDir {
 public:
  // A root node; registers sDir when given. Child nodes are made by ForceDirEntrys.
  explicit TEraseDir(const QString& sDir = {});
  TEraseDir(const TEraseDir&) = delete;
  TEraseDir& operator=(const TEraseDir&) = delete;
  // Frees the children, then removes this node's directory when it was registered. A directory that
  // cannot be removed keeps its ancestors too.
  ~TEraseDir();

  // Registers a path: on the root an absolute "/"-separated path (a relative one is taken from the
  // current directory), on another node the names below it.
  void ForceDirEntrys(const QString& sDir);
  [[nodiscard]] TEraseDir* Find(const QString& sName) const;  // nullptr when none
  [[nodiscard]] TEraseDir* GetDirs(int iIndex) const { return FDirs.at(static_cast<size_t>(iIndex)).get(); }

  [[nodiscard]] QString Path() const;  // each name followed by "/"; empty for the root
  [[nodiscard]] int Level() const;     // 0 for the root
  [[nodiscard]] bool IsRoot() const { return FParent == nullptr; }
  [[nodiscard]] bool IsDrive() const { return FParent != nullptr && FParent->IsRoot(); }
  [[nodiscard]] int Index() const;  // in the parent's list, -1 without parent
  [[nodiscard]] int Count() const { return static_cast<int>(FDirs.size()); }
  [[nodiscard]] const QString& Name() const { return FName; }
  [[nodiscard]] bool DeleteOnDestroy() const { return FDeleteOnDestroy; }
  // Per node its level in blanks, its name and a line feed; children after their parent.
  [[nodiscard]] QString Contents() const;
  [[nodiscard]] bool CurrentPath() const;    // the current directory is this node's path
  void SetCurrentPath(bool value);           // true: change into it; false: SetInCurrentPath(false)
  [[nodiscard]] bool InCurrentPath() const;  // the current directory lies at or below this node
  void SetInCurrentPath(bool value);         // false: change to the parent's path when inside
  void SetOnDelete(TNotifyEvent event) { FOnDelete = std::move(event); }

 private:
  // A child of `parent` named `name`; it takes over the parent's delete event.
  TEraseDir(TEraseDir* parent, const QString& name);
  void RemoveOwnDirectory();
  void ClearAncestorFlags();

  TEraseDir* FParent;                             // back pointer; null for the root
  std::vector<std::unique_ptr<TEraseDir>> FDirs;  // owned children, created on demand
  bool FDeleteOnDestroy = false;                  // never set on the root or the drive node
  QString FName;
  TNotifyEvent FOnDelete;
};

// The created-files log. Every operation is serialised on one lock and does nothing while the log is
// inactive (the program temporary directory is empty).
class TFileLogger {
 public:
  TFileLogger(const TFileLogger&) = delete;
  TFileLogger& operator=(const TFileLogger&) = delete;
  ~TFileLogger();

  // Records a file inside the program temporary directory; bForceDelete records any file, but the
  // removal run still deletes only what lies inside that directory.
  static void AddFile(const QString& sFileName, bool bForceDelete);
  // Records a directory inside the program temporary directory (not the directory itself).
  static void AddDir(const QString& sDirName);
  // Records every file, then every subdirectory of an existing tree, then the directory itself.
  static void AddTree(const QString& sDirName);
  // Deletes what the log recorded (errors ignored) and frees the logger.
  static void RemoveLoggedFiles();
  static void Flush();
  static void FullFlush();

  // Name of the log file inside the program temporary directory.
  [[nodiscard]] static QString LogFileName();
  // Several processes share one log (file locks); off unless set before the first entry.
  static void SetShared(bool shared);
  // The scrambling key of the entries (38 bytes by default). Set at start-up only.
  static void SetKey(const QByteArray& key);
  // Scrambles one clear entry line (line feed included) and back; exposed for the tests.
  [[nodiscard]] static QByteArray Scramble(const QByteArray& line, const QByteArray& key);
  [[nodiscard]] static QByteArray Unscramble(const QByteArray& bytes, const QByteArray& key);

 private:
  explicit TFileLogger(const QString& dir);
  static TFileLogger* Instance(bool create);
  void OpenLog();
  void CloseLog();
  void WriteEntry(const QByteArray& clear);
  void Lock();
  void Unlock();
  void RunRemoval();

  const QString FDir;  // the program temporary directory when the logger was made, with "/"
  int FFile = -1;      // the open log file
  QByteArray FKey;
  QStringList FDelFiles;  // entries still pending during a removal run
  uint32_t FWrites = 0;
  bool FShared = false;
  int32_t FLocks = 0;
};
