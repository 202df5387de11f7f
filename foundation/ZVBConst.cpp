/*
 * Looks up titles and program files by identifier in two parallel tables; the version records
 * start with a title taken from the file name, which the table's title then replaces.
 */
#include "foundation/ZVBConst.h"

#include <QFileInfo>

#include "foundation/Utils.FileTools.h"

namespace {

constexpr int kAppIDCount = 23;

// Titles and program files of the suite's programs by identifier. The suite's other programs are
// not part of this system, so every row is empty.
const char16_t* const kModuleTitles[kAppIDCount] = {};
const char16_t* const kAppExeNames[kAppIDCount] = {};

// A row without an entry is a null pointer and gives a null QString.
QString Text(const char16_t* text) { return text ? QString::fromUtf16(text) : QString(); }

}  // namespace

// Both lookups test this before indexing: 22 passes, 23 and -1 do not.
bool IsValidAppID(int id) { return id >= 0 && id < kAppIDCount; }

QString GetModuleTitle(int id) { return IsValidAppID(id) ? Text(kModuleTitles[id]) : QString(); }

QString GetAppExeName(TAppID id) { return IsValidAppID(id) ? Text(kAppExeNames[id]) : QString(); }

// One list, built on the first call; changes made through the reference stay for later callers.
TACMErrors& ACMErrors() {
  static TACMErrors errors;
  return errors;
}

TAppVerInfo TAppVerInfo::Create(const QString& file_name) {
  TAppVerInfo info;
  info.Exe = file_name;
  // Cuts at the last dot only: "a.b.exe" gives "a.b".
  info.App = QFileInfo(file_name).completeBaseName();
  info.Title = info.App;
  info.Version = GetFileVersionStr(file_name);
  return info;
}

TAppVerInfo TAppVerInfo::CreateApp() {
  TAppVerInfo info = Create(GetModuleFileNameEx());
  info.Title = GetModuleTitle(OwnAppID);
  return info;
}

TAppVerInfo TAppVerInfo::CreateMain() {
  const QString folder = IncludeTrailingDelim(QFileInfo(GetModuleFileNameEx()).path());
  TAppVerInfo info = Create(folder + GetAppExeName(TAppID(1)));
  info.Title = GetModuleTitle(1);
  return info;
}
