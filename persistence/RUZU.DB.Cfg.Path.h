// The folder set of an installation, derived from the program folder and the folder keys of the
// configuration file. Every folder ends with "/" (or is empty); keys written with "\" are read too,
// and relative keys are resolved against the program folder.
#pragma once

#include <cstdint>

#include <QString>

class TZVBPath {
 public:
  TZVBPath() = default;
  // Init(exe_dir, connection_modifier).
  TZVBPath(const QString& exe_dir, const QString& connection_modifier);

  // Derives every default from the program folder (the running program's when empty), then applies
  // the folder keys of FCfgFile. A missing file gives the defaults; a value that does not decipher
  // raises ECipherError.
  void Init(const QString& exe_dir, const QString& connection_modifier);
  // Sets folder `id` (0..16, see GetPathKey) and re-derives the folders that default from it. An empty
  // path sets the default; others get a trailing "/" ("\" read as "/").
  void SetPath(int id, const QString& path);
  // The key of folder `id` in the configuration file; empty for an id without key.
  [[nodiscard]] static QString GetPathKey(int id);
  // The folder of a project below FProjectData, and its room media folder.
  [[nodiscard]] QString GetProjectDir(int64_t project_id) const;
  [[nodiscard]] QString GetRoomMediaDir(int64_t project_id) const;
  // The per-user settings file that keeps "ExePath" (below $XDG_CONFIG_HOME, else ~/.config).
  [[nodiscard]] static QString GetRegistryKey();
  // Writes the running program's folder as "ExePath" into that file.
  static void WriteExePath();

  QString FExe;
  QString FRoot;
  QString FData;
  QString FTemplates;
  QString FDocuments;
  QString FDocTemplates;
  QString FDocPreTemplates;
  QString FProjBackup;
  QString FOCLinkRoot;
  QString FRegTemplates;
  QString FProjTemplates;
  QString FLocalDir;
  QString FCentralCfg;
  QString FLock;
  QString FProjectData;
  QString FRoomMediaLinkDir;
  QString FCfgFile;

 private:
  [[nodiscard]] static QString DefaultLocalDir();
};
