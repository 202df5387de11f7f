/*
 * Works out the folders of an installation as a tree of defaults: program folder, root, data, and
 * the folders below data and templates. Setting one folder derives those beneath it anew, so the
 * order of calls matters and parents have to be set before their children. Init first builds the
 * complete default tree, then reads the configuration file found through it and lays the
 * configured folders over the defaults. The results are plain path texts; no folder is created
 * here. The lock service reads its folder from this set.
 */
#include "persistence/RUZU.DB.Cfg.Path.h"

#include <QDir>
#include <QFileInfo>

#include "foundation/Utils.FileTools.h"
#include "foundation/Utils.MemIni.h"
#include "persistence/RUZU.DB.Cfg.Ini.h"

namespace {

// These numbers are the ids callers pass to SetPath and GetPathKey. 8 is not assigned: SetPath
// ignores it and GetPathKey answers an empty key.
enum FolderId : int {
  kExe = 0,
  kRoot = 1,
  kData = 2,
  kTemplates = 3,
  kDocuments = 4,
  kDocTemplates = 5,
  kProjBackup = 6,
  kOCLinkRoot = 7,
  kRegTemplates = 9,
  kProjTemplates = 10,
  kLocalDir = 11,
  kCentralCfg = 12,
  kLock = 13,
  kProjectData = 14,
  kRoomMedia = 15,
  kRoomMediaLink = 16,
};

// A folder with "/" separators and a trailing "/"; empty stays empty.
QString AsFolder(const QString& path) {
  if (path.isEmpty()) return {};
  QString folder = path;
  folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return IncludeTrailingDelim(folder);
}

QString Sub(const QString& folder, const char* name) { return folder + QLatin1String(name) + QLatin1Char('/'); }

// A key value resolved against the program folder and normalised ("a/../b" becomes "b").
QString Resolved(const QString& exe, const QString& value) {
  QString path = value;
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  // Backslashes are replaced first so that cleanPath recognises the ".." steps of a value like
  // "..\Data". cleanPath also drops a trailing "/", which the caller has to put back.
  return QDir::cleanPath(GetFullPathFrom(exe, path));
}

QString RunningProgramFolder() { return IncludeTrailingDelim(QFileInfo(GetModuleFileNameEx()).absolutePath()); }

}  // namespace

TZVBPath::TZVBPath(const QString& exe_dir, const QString& connection_modifier) { Init(exe_dir, connection_modifier); }

QString TZVBPath::DefaultLocalDir() {
  QString base = qEnvironmentVariable("XDG_DATA_HOME");
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
  return IncludeTrailingDelim(base) + QStringLiteral("VELDMAR/ZOD/");
}

QString TZVBPath::GetPathKey(int id) {
  switch (id) {
    case kRoot:
      return QStringLiteral("Root");
    case kData:
      return QStringLiteral("Data");
    case kTemplates:
      return QStringLiteral("Templates");
    case kDocuments:
      return QStringLiteral("Documents");
    case kDocTemplates:
      return QStringLiteral("DocTemplates");
    case kProjBackup:
      return QStringLiteral("ProjBackup");
    case kOCLinkRoot:
      return QStringLiteral("OCLinkRoot");
    case kRegTemplates:
      return QStringLiteral("RegTemplates");
    case kProjTemplates:
      return QStringLiteral("ProjTemplates");
    case kLocalDir:
      return QStringLiteral("LocalDir");
    case kCentralCfg:
      return QStringLiteral("CentralCfg");
    case kLock:
      return QStringLiteral("Lock");
    case kProjectData:
      return QStringLiteral("ProjectData");
    case kRoomMedia:
      return QStringLiteral("RoomMedia");
    case kRoomMediaLink:
      return QStringLiteral("RoomMediaLink");
    default:
      return {};
  }
}

// Each case stores its folder, then calls SetPath with an empty path for the folders below it,
// which resets them even if they were set explicitly. From "/opt/v/Bin/" the defaults run to root
// "/opt/v/", data and templates "/opt/v/Data/", and document templates "/opt/v/Data/DocTmpl/".
void TZVBPath::SetPath(int id, const QString& path) {
  // Copied before the switch, because kExe resets the whole object and `path` may refer to one of
  // its members.
  const QString folder = AsFolder(path);
  const auto or_default = [&folder](const QString& fallback) { return folder.isEmpty() ? fallback : folder; };
  switch (id) {
    case kExe:
      *this = TZVBPath();
      FExe = or_default(RunningProgramFolder());
      FCfgFile = FExe + QStringLiteral("VelCfg.ini");
      SetPath(kRoot, {});
      break;
    case kRoot:
      FRoot = or_default(IncludeTrailingDelim(QDir::cleanPath(FExe + QStringLiteral(".."))));
      SetPath(kData, {});
      break;
    case kData:
      FData = or_default(Sub(FRoot, "Data"));
      SetPath(kDocuments, {});
      SetPath(kTemplates, {});
      SetPath(kProjBackup, {});
      SetPath(kCentralCfg, {});
      SetPath(kLock, {});
      SetPath(kProjectData, {});
      break;
    case kTemplates:
      FTemplates = or_default(FData);
      SetPath(kDocTemplates, {});
      SetPath(kRegTemplates, {});
      SetPath(kProjTemplates, {});
      break;
    case kDocuments:
      FDocuments = or_default(Sub(FData, "Document"));
      break;
    case kDocTemplates:
      FDocTemplates = or_default(Sub(FTemplates, "DocTmpl"));
      // Has no id of its own and follows the document templates whenever they are set.
      FDocPreTemplates = Sub(FDocTemplates, "Template");
      break;
    case kProjBackup:
      FProjBackup = or_default(Sub(FData, "ProjBak"));
      break;
    case kOCLinkRoot:
      FOCLinkRoot = folder;
      break;
    case kRegTemplates:
      FRegTemplates = or_default(Sub(FTemplates, "RegTmpl"));
      break;
    case kProjTemplates:
      FProjTemplates = or_default(Sub(FTemplates, "ProjTmpl"));
      break;
    case kLocalDir:
      FLocalDir = path;  // kept as given
      break;
    case kCentralCfg:
      FCentralCfg = or_default(Sub(FData, "Cfg"));
      break;
    case kLock:
      // TZVBDBLocker keeps its lock files below this folder and takes no lock while it is empty.
      // Programs with different values here do not see each other's locks.
      FLock = or_default(Sub(FData, "Lock"));
      break;
    case kProjectData:
      FProjectData = or_default(Sub(FData, "Project"));
      break;
    case kRoomMediaLink:
      FRoomMediaLinkDir = path;  // kept as read
      break;
    default:
      break;
  }
}

void TZVBPath::Init(const QString& exe_dir, const QString& connection_modifier) {
  SetPath(kExe, exe_dir.trimmed());
  // Needs FCfgFile, which the kExe step above has just set. The modifier can override folder keys
  // as well.
  const TZVBCfgFile cfg(FCfgFile, connection_modifier);
  struct KeyRule {
    int id;
    bool relative;    // resolved against the program folder
    bool even_empty;  // applied also when the key is empty
  };
  const auto apply = [&](const KeyRule& rule) {
    QString value = cfg.GetPath(GetPathKey(rule.id));
    // A missing key and an empty one look alike here; both leave the derived default standing
    // unless the rule says otherwise.
    if (value.isEmpty() && !rule.even_empty) return;
    if (rule.relative && !value.isEmpty()) value = Resolved(FExe, value);
    // SetPath stores this folder unchanged, so the "/" that Resolved dropped is added here.
    if (rule.id == kLocalDir && !value.isEmpty()) value = AsFolder(value);
    SetPath(rule.id, value);
  };
  // Parents come before children. If Data were applied after ProjTemplates, its reset would put a
  // configured "/srv/p/" back to the default below the data folder.
  for (const KeyRule& rule :
       {KeyRule{kRoot, true, false}, KeyRule{kData, false, false}, KeyRule{kDocuments, false, false},
        KeyRule{kTemplates, false, false}, KeyRule{kDocTemplates, false, false}, KeyRule{kProjTemplates, false, false},
        KeyRule{kProjBackup, false, false}, KeyRule{kOCLinkRoot, true, true}, KeyRule{kRegTemplates, false, true},
        KeyRule{kLocalDir, true, true}})
    apply(rule);
  // The empty value was let through above so that this default can take over; no other folder
  // supplies one.
  if (FLocalDir.isEmpty()) FLocalDir = DefaultLocalDir();
  for (const KeyRule& rule :
       {KeyRule{kCentralCfg, false, false}, KeyRule{kLock, false, false}, KeyRule{kProjectData, false, false}})
    apply(rule);
  (void)cfg.GetPath(GetPathKey(kRoomMedia));  // read, not kept
  FRoomMediaLinkDir.clear();
  const QString link = cfg.GetPath(GetPathKey(kRoomMediaLink));
  if (!link.isEmpty()) SetPath(kRoomMediaLink, link);
}

// For project 42 below "/opt/v/Data/Project/" this gives "/opt/v/Data/Project/42/", and the room
// media folder adds "RoomMed/". FProjectData must already end with "/".
QString TZVBPath::GetProjectDir(int64_t project_id) const {
  return FProjectData + QString::number(project_id) + QLatin1Char('/');
}

QString TZVBPath::GetRoomMediaDir(int64_t project_id) const {
  return GetProjectDir(project_id) + QStringLiteral("RoomMed/");
}

QString TZVBPath::GetRegistryKey() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
  return IncludeTrailingDelim(base) + QStringLiteral("VELDMAR/ZOD.ini");
}

// Stores the folder of the running program, whatever exe_dir a TZVBPath object was given.
// UpdateFile is the step that saves the entry.
void TZVBPath::WriteExePath() {
  TModIni ini(GetRegistryKey());
  ini.WriteString(QStringLiteral("ZOD"), QStringLiteral("ExePath"), RunningProgramFolder());
  ini.UpdateFile();
}
