/*
 * Answers questions about states, provinces and holidays by passing them to a native library
 * through function pointers looked up at run time. The constructor settles the path, checks the
 * file, loads it and binds its exports, then selects the first state. Queries test their function
 * pointer before calling, so an unbound calendar gives empty answers. Texts come back through one
 * shared buffer helper, and counts come from probing indexes until the plug-in answers 0. Holiday
 * queries use the state selected in the object, so the selection has to be made before them.
 */
#include "model/suite/Utils.ZVBHolidays.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QFileInfo>
#include <QStringList>

#include "foundation/Utils.FileTools.h"

namespace {

QString g_plugin_dir;               // set by the host at start-up
THolidays* g_registered = nullptr;  // owned by the host until FreeGlobals

// The folder of the running program, with a trailing "/".
QString ProgramDir() {
  const QString exe = GetModuleFileNameEx();
  if (exe.isEmpty()) return {};
  return IncludeTrailingDelim(QFileInfo(exe).absolutePath());
}

// Native code is loaded only from an absolute path naming a regular file that neither group nor
// others may change; dlopen then gets the resolved path, so no library search takes place.
QByteArray TrustedLibraryPath(const QString& path) {
  if (path.isEmpty() || !path.startsWith(u'/')) return {};
  const QByteArray native = path.toUtf8();
  // The C calls below stop at the first zero character, so a path containing one would be checked
  // and loaded in shortened form.
  if (native.contains('\0')) return {};
  char resolved[PATH_MAX];
  // Links are followed here and a missing file fails, so the mode bits read next belong to the
  // real target and not to a link.
  if (!realpath(native.constData(), resolved)) return {};
  struct stat st {};
  if (stat(resolved, &st) != 0) return {};
  if (!S_ISREG(st.st_mode)) return {};
  // Mode 0644 passes; 0664 fails on the group bit and 0646 on the bit for others.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return {};
  return QByteArray(resolved);
}

// A missing export gives nullptr, which callers must test before use.
template <class F>
F Bind(void* lib, const char* name) {
  return reinterpret_cast<F>(dlsym(lib, name));
}

}  // namespace

// ---- Location ------------------------------------------------------------------------------------

THolidays::TLocation THolidays::TLocation::Create(const QString& text) {
  TLocation location;
  location.SetText(text);
  return location;
}

// Starts from the defaults, so nothing of an earlier location survives. "State=a=b" gives the
// state "a=b", because only the first "=" separates; lines without one are skipped.
void THolidays::TLocation::SetText(const QString& text) {
  State.clear();
  Land = 1;
  bool land_found = false;
  bool state_found = false;
  const QStringList lines = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
  for (const QString& line : lines) {
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0) continue;
    const QString name = line.left(eq);
    const QString value = line.mid(eq + 1);
    // The first line of a name counts, as a name=value list answers it.
    if (!state_found && name.compare(QStringLiteral("State"), Qt::CaseInsensitive) == 0) {
      State = value;
      state_found = true;
    } else if (!land_found && name.compare(QStringLiteral("Province"), Qt::CaseInsensitive) == 0) {
      bool ok = false;
      // Blanks around the number are dropped, so "Province= 3" gives 3, while "Province=x" gives
      // 1. Either way the name counts as found, and a later province line is ignored.
      const int32_t number = value.trimmed().toInt(&ok);
      Land = ok ? number : 1;
      land_found = true;
    }
  }
}

QString THolidays::TLocation::ToText() const {
  return QStringLiteral("State=") + State + QStringLiteral("\r\nProvince=") + QString::number(Land);
}

// ---- Calendar ------------------------------------------------------------------------------------

THolidays::THolidays(const QString& plugin_name) {
  // Binding has to come first, because State(0) asks the plug-in. Without one the selected state
  // is empty and the province 1.
  BindPlugin(plugin_name);
  SetSelState(State(0));
}

THolidays::~THolidays() {
  if (g_registered == this) g_registered = nullptr;
  UnbindPlugin();
}

// Looks only beside the program, not in the configured folder, and tells nothing about whether
// BindPlugin would accept the file.
bool THolidays::ExistsInThisPath() {
  const QString dir = ProgramDir();
  return !dir.isEmpty() && FileExistsNoDir(dir + QString::fromUtf16(kPluginFileName));
}

QString THolidays::PluginDir() { return g_plugin_dir; }
void THolidays::SetPluginDir(const QString& dir) { g_plugin_dir = dir; }
THolidays* THolidays::Registered() { return g_registered; }
// Replacing a registration does not free the calendar registered before.
void THolidays::SetRegistered(THolidays* holidays) { g_registered = holidays; }

// Deletes the registered calendar, so that one must have been created with new and must not be
// deleted again by the host.
void THolidays::FreeGlobals() {
  delete g_registered;  // clears the registration itself
  g_registered = nullptr;
  g_plugin_dir.clear();
}

// Each early return leaves the pointers null, which is the state the queries take as "no plug-in".
void THolidays::BindPlugin(const QString& plugin_name) {
  UnbindPlugin();
  QString path = plugin_name;
  if (path.isEmpty()) {
    const QString dir = g_plugin_dir.isEmpty() ? ProgramDir() : g_plugin_dir;
    if (dir.isEmpty()) return;
    // Joined without a separator, so the configured folder must end with "/": "/a/b" would give
    // "/a/bZVBHD.hpl".
    path = dir + QString::fromUtf16(kPluginFileName);
  }
  const QByteArray trusted = TrustedLibraryPath(path);
  if (trusted.isEmpty()) return;
  // RTLD_NOW resolves the library's function references at once, so an unresolved one fails here
  // and not in a later query. RTLD_LOCAL keeps its symbols out of the lookup for libraries loaded
  // afterwards.
  FLib = dlopen(trusted.constData(), RTLD_NOW | RTLD_LOCAL);
  if (!FLib) return;
  FEnumStates = Bind<THDEnumStates>(FLib, "HDEnumStates");
  FEnumLands = Bind<THDEnumLands>(FLib, "HDEnumLands");
  FEnumHolidays = Bind<THDEnumHolidays>(FLib, "HDEnumHolidays");
  FGetHoliday = Bind<THDGetHoliday>(FLib, "HDGetHoliday");
  FIsHoliday = Bind<THDIsHoliday>(FLib, "HDIsHoliday");
  FIsHolidayFree = Bind<THDIsHolidayFree>(FLib, "HDIsHolidayFree");
  // FGetHoliday is not tested because nothing calls it. A partial set is dropped whole, so one
  // non-null pointer implies the other required ones.
  if (!FEnumStates || !FEnumLands || !FEnumHolidays || !FIsHoliday || !FIsHolidayFree) {
    UnbindPlugin();
    return;
  }
  // This export is optional: without it the default of 256 stands, as it does for an answer of 0
  // or less.
  if (const auto buffer_length = Bind<THDBufferLength>(FLib, "HDBufferLength")) FBufferLength = buffer_length();
  if (FBufferLength <= 0) FBufferLength = kDefaultBufferLength;
}

void THolidays::UnbindPlugin() {
  // The pointers lead into the library, so they are cleared along with it and cannot be called
  // after dlclose.
  FEnumStates = nullptr;
  FEnumLands = nullptr;
  FEnumHolidays = nullptr;
  FGetHoliday = nullptr;
  FIsHoliday = nullptr;
  FIsHolidayFree = nullptr;
  if (FLib) dlclose(FLib);
  FLib = nullptr;
}

template <class Query>
QString THolidays::BufferText(Query&& query) const {
  // One character more than announced, so a plug-in filling the whole buffer still ends in zero.
  std::u16string buffer(static_cast<size_t>(FBufferLength) + 1, u'\0');
  if (!query(buffer.data())) return {};
  const size_t end = buffer.find(u'\0');
  return QString::fromUtf16(buffer.data(), static_cast<qsizetype>(end == std::u16string::npos ? buffer.size() : end));
}

QString THolidays::State(int32_t index) const {
  if (!FEnumStates) return {};
  return BufferText([&](char16_t* buffer) { return FEnumStates(index, buffer, nullptr) != 0; });
}

QString THolidays::StateStr(int32_t index) const {
  if (!FEnumStates) return {};
  return BufferText([&](char16_t* buffer) { return FEnumStates(index, nullptr, buffer) != 0; });
}

// Indexes run from 0 without gaps, so the first refused index equals the count: with 3 states,
// index 3 is refused after four calls.
int32_t THolidays::StateCount() const {
  if (!FEnumStates) return 0;
  int32_t count = 0;
  while (FEnumStates(count, nullptr, nullptr) != 0) ++count;
  return count;
}

int32_t THolidays::LandCount(const QString& state) const {
  if (!FEnumLands) return 0;
  // The named copy keeps the zero-terminated text alive through all calls of the loop.
  const std::u16string code = state.toStdU16String();
  int32_t count = 0;
  while (FEnumLands(count, code.c_str(), nullptr, nullptr) != 0) ++count;
  return count;
}

int32_t THolidays::Land(const QString& state, int32_t index) const {
  if (!FEnumLands) return -1;
  const std::u16string code = state.toStdU16String();
  // Stays -1 if the plug-in accepts the index but writes no number.
  int32_t land = -1;
  if (FEnumLands(index, code.c_str(), &land, nullptr) == 0) return -1;
  return land;
}

QString THolidays::LandStr(const QString& state, int32_t index) const {
  if (!FEnumLands) return {};
  const std::u16string code = state.toStdU16String();
  return BufferText([&](char16_t* buffer) { return FEnumLands(index, code.c_str(), nullptr, buffer) != 0; });
}

QString THolidays::Day(int32_t index) const {
  if (!FEnumHolidays) return {};
  const std::u16string code = FSelState.toStdU16String();
  return BufferText([&](char16_t* buffer) { return FEnumHolidays(index, code.c_str(), buffer) != 0; });
}

int32_t THolidays::DayCount() const {
  if (!FEnumHolidays) return 0;
  const std::u16string code = FSelState.toStdU16String();
  int32_t count = 0;
  while (FEnumHolidays(count, code.c_str(), nullptr) != 0) ++count;
  return count;
}

void THolidays::SetSelState(const QString& state) {
  FSelState = state;
  FSelLand = 1;
}

int32_t THolidays::SelStateIndex() const {
  if (!FEnumStates) return -1;
  const int32_t count = StateCount();
  for (int32_t i = 0; i < count; ++i) {
    if (State(i).compare(FSelState, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

// An index that names no state selects the empty state.
void THolidays::SetSelStateIndex(int32_t index) { SetSelState(State(index)); }

void THolidays::SetLocation(const TLocation& location) {
  // The order matters: SetSelState resets the province to 1, so the location's own province is set
  // after it.
  SetSelState(location.State);
  FSelLand = location.Land;
}

bool THolidays::IsValid() const {
  if (!FEnumLands) return false;
  const std::u16string code = FSelState.toStdU16String();
  return FEnumLands(FSelLand, code.c_str(), nullptr, nullptr) != 0;
}

int32_t THolidays::GetHoliday(TDateTime date) const {
  if (!FIsHoliday) return 0;
  const std::u16string code = FSelState.toStdU16String();
  // The export takes the date by address, hence the local copy as a plain double.
  const double day = date;
  return FIsHoliday(code.c_str(), FSelLand, &day);
}

bool THolidays::IsHolidayFree(TDateTime date) const {
  const int32_t holiday = GetHoliday(date);
  // An ordinary day ends here without a second call; for holiday number 7 the plug-in is asked
  // about 7 in the year of the date.
  if (holiday <= 0 || !FIsHolidayFree) return false;
  const std::u16string code = FSelState.toStdU16String();
  return FIsHolidayFree(code.c_str(), FSelLand, holiday, DecodeDate(date).year) != 0;
}
