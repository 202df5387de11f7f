/*
 * Holds the program's settings as one tree in memory, finds the file they belong to and keeps
 * window placements and lists of recent files in it. Settings() picks the file and loads the tree
 * on first use; readers and writers then work on that tree, and only SaveSettings writes it to
 * disk. Location, tree and file name share one static state without a lock. SetSettingsLocation
 * drops the tree, so the next Settings() loads anew.
 */
#include "app/UGlobals.h"

#include <cstdlib>
#include <exception>
#include <memory>
#include <utility>

#include <QDir>
#include <QFileInfo>

#include "foundation/Utils.FileTools.h"
#include "foundation/Utils.HierPars.h"
#include "gaeb/Utils.HierPars.GAEB2000.h"

namespace {

// A settings file larger than this is no settings file of ours: it is not read.
constexpr int64_t kMaxSettingsFileSize = 8 * 1024 * 1024;

struct SettingsState {
  std::optional<SettingsLocation> location;  // ProgramSettingsLocation() until set
  std::unique_ptr<TGAEB2000Parser> parser;
  QString file_name;
};

SettingsState& State() {
  static SettingsState state;
  return state;
}

const SettingsLocation& Location() {
  SettingsState& state = State();
  if (!state.location) state.location = ProgramSettingsLocation();
  return *state.location;
}

bool DefaultMayWrite(const QString& place, uint32_t access_mask) {
  if (IsReadOnlyFile(place)) return false;
  // Adding a file to a folder needs the right to enter it too.
  return HasFileAccess(place, access_mask | (DirExists(place) ? GENERIC_EXECUTE : 0));
}

// Loads `path` into the parser unless it is too large; the tree then holds what could be read.
void LoadSettingsFile(TGAEB2000Parser& parser, const QString& path) {
  const int64_t size = GetFileSizeEx(path);
  if (size < 0 || size > kMaxSettingsFileSize) return;
  parser.LoadFromFile(path);
}

// The location rule. The local file is used when its place may be written and its "LFA" is not
// set; otherwise the per-user file, filled from the local file when it does not exist yet.
void LocateAndLoad(SettingsState& state) {
  auto parser = std::make_unique<TGAEB2000Parser>();
  const SettingsLocation& location = Location();
  const QString local = GetSettingsFileName(false);
  QString chosen = local;
  try {
    const bool local_exists = FileExistsNoDir(local);
    const QString program_dir = QFileInfo(local).absolutePath();
    QString place = local;
    bool folder_missing = false;
    // Without a local file the right to create one is tested on a folder that exists, as the
    // program's folder may be missing too.
    if (!local_exists) {
      place = FindExistingDir(program_dir);
      folder_missing = !DirExists(program_dir);
    }
    bool local_loaded = false;
    bool per_user = true;
    if (!place.isEmpty() && location.may_write &&
        location.may_write(place, SettingsFileAccessMode(local_exists, folder_missing))) {
      if (local_exists) {
        LoadSettingsFile(*parser, local);
        local_loaded = true;
        // The local file has to be loaded to learn its "LFA"; when that is true the per-user file
        // is used after all.
        per_user = parser->ReadBool(SettingsRootName(), QStringLiteral("LFA"), false);
      } else {
        per_user = false;
      }
    }
    if (per_user) {
      chosen = GetSettingsFileName(true);
      if (FileExistsNoDir(chosen)) {
        // The tree may hold the local file from the "LFA" test; it is cleared so that the two
        // files do not mix.
        parser->Clear();
        LoadSettingsFile(*parser, chosen);
      } else if (local_exists && !local_loaded) {
        // No per-user file yet: it begins with the local values. Had the "LFA" test loaded them,
        // they would still be in the tree.
        LoadSettingsFile(*parser, local);
      }
    }
  } catch (const std::exception&) {
    // A settings file that cannot be read costs nothing but the settings: the tree keeps what was read.
  }
  parser->SetModified(false);
  state.file_name = chosen;
  state.parser = std::move(parser);
}

// Reads an integer as the parser's ReadInteger does (trimmed, "0x" hexadecimal); nullopt when the
// value is missing or unreadable.
std::optional<int> ReadOptionalInt(const QString& folder, const QString& name) {
  const TGAEB2000Parser& parser = Settings();
  const int value = parser.ReadInteger(folder, name, 0);
  // Two reads with different defaults tell a missing value from a real one: a stored 0 reads 0
  // twice, a missing value reads 0 and then 1.
  if (parser.ReadInteger(folder, name, 1) != value) return std::nullopt;
  return value;
}

QString HistoryFolder() { return SettingsRootName() + QStringLiteral("\\History\\File"); }

QString FileValueName() { return QStringLiteral("File"); }

bool SameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

QString SettingsRootName() { return QStringLiteral("Kalmex32"); }

SettingsLocation ProgramSettingsLocation() {
  SettingsLocation location;
  location.program_file = GetModuleFileNameEx();
  QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  // An unset or empty variable is not absolute either, so it ends at ~/.config just as a relative
  // path does.
  if (!QDir::isAbsolutePath(config)) config = QDir::homePath() + QStringLiteral("/.config");
  location.user_config_dir = config;
  location.may_write = &DefaultMayWrite;
  return location;
}

// Drops the tree without saving, so changes not yet written are lost and references from
// Settings() end here.
void SetSettingsLocation(SettingsLocation location) {
  SettingsState& state = State();
  state.location = std::move(location);
  state.parser.reset();
  state.file_name.clear();
}

// The location is kept, so a later Settings() would load the file again.
void FinalizeSettings() {
  SettingsState& state = State();
  state.parser.reset();
  state.file_name.clear();
}

TGAEB2000Parser& Settings() {
  SettingsState& state = State();
  if (!state.parser) LocateAndLoad(state);
  return *state.parser;
}

TCustomEntry& SettingsRoot() {
  TGAEB2000Parser& parser = Settings();
  if (TCustomEntry* root = parser.FindFolder(SettingsRootName())) return *root;
  TCustomEntry* root = parser.ForceFolder(SettingsRootName());
  // Making the empty root is no change of a setting, so its modified mark is taken back.
  root->SetModified(false);
  return *root;
}

// Even without `force` the root itself is made when missing; TryGetSettingsEntry adds nothing to
// the tree.
TCustomEntry* SettingsPath(const QStringList& names, bool force) {
  TCustomEntry& root = SettingsRoot();
  return force ? root.ForcePath(names) : root.FindPath(names);
}

TCustomEntry* SettingsPathStr(const QString& path, bool force) { return SettingsPath(SplitPathParts(path), force); }

bool TryGetSettingsEntry(const QStringList& names, TCustomEntry*& entry) {
  const TCustomEntry* root = Settings().FindFolder(SettingsRootName());
  entry = root == nullptr ? nullptr : root->FindPath(names);
  return entry != nullptr;
}

bool TryGetSettingsEntryStr(const QString& path, TCustomEntry*& entry) {
  return TryGetSettingsEntry(SplitPathParts(path), entry);
}

// completeBaseName drops only the last suffix: "app.v2.exe" gives "app.v2.cfg". With no
// configuration folder the per-user name is the local one.
QString GetSettingsFileName(bool per_user) {
  const QFileInfo program(Location().program_file);
  const QString base = program.completeBaseName();
  const QString local = program.absolutePath() + u'/' + base + QStringLiteral(".cfg");
  const QString config = Location().user_config_dir;
  if (!per_user || config.isEmpty()) return local;
  return ExcludeTrailingDelim(config) + QStringLiteral("/VELDMAR/") + base + u'/' + base + QStringLiteral(".cfg");
}

QString SettingsFileName() { return State().file_name; }

// For a folder FILE_WRITE_DATA is the right to add a file and FILE_APPEND_DATA the right to add a
// subfolder, so the second is asked for only when the program's folder has yet to be made.
uint32_t SettingsFileAccessMode(bool file_exists, bool folder_missing) {
  if (file_exists) return FILE_READ_DATA | FILE_WRITE_DATA | FILE_APPEND_DATA;
  return folder_missing ? FILE_WRITE_DATA | FILE_APPEND_DATA : FILE_WRITE_DATA;
}

void SaveSettings() {
  SettingsState& state = State();
  if (!state.parser || !state.parser->Modified() || state.file_name.isEmpty()) return;
  // A folder that cannot be made shows as the save's own error below.
  ForceDirectoriesEx(QFileInfo(state.file_name).absolutePath());
  state.parser->SetWriteOffset(1);
  state.parser->SaveToFile(state.file_name);
  state.parser->SetModified(false);
}

QString GetCompSettingsPath(const QStringList& component) {
  return TCustomParser::BuildPath(QStringList{SettingsRootName()} + component);
}

QString ReadSetting(const QStringList& component, const QString& name, const QString& def) {
  QString folder;
  QString value_name;
  SplitEntryPath(TCustomParser::BuildPath({GetCompSettingsPath(component), name}), folder, value_name);
  return Settings().ReadString(folder, value_name, def);
}

// Changes the tree only, making missing folders on the way; SaveSettings brings it to disk.
void WriteSetting(const QStringList& component, const QString& name, const QString& text) {
  QString folder;
  QString value_name;
  SplitEntryPath(TCustomParser::BuildPath({GetCompSettingsPath(component), name}), folder, value_name);
  Settings().ForcePath(folder)->ForceProperty(value_name)->SetValue(text);
}

// The stored number is scaled from the DPI saved with its form, so 200 saved at 96 reads as 300 at
// 144. The default is returned unscaled, and so is a value without a stored DPI.
int ReadSettingScaled(const QStringList& component, const QString& name, int def, int current_dpi) {
  QString folder;
  QString value_name;
  SplitEntryPath(TCustomParser::BuildPath({GetCompSettingsPath(component), name}), folder, value_name);
  const std::optional<int> value = ReadOptionalInt(folder, value_name);
  if (!value) return def;
  const std::optional<int> dpi = GetStoredDPI(component);
  return dpi ? ScaleByDPI(*value, *dpi, current_dpi) : *value;
}

std::optional<int> GetStoredDPI(const QStringList& component) {
  // The DPI is kept once per form, under the first name that is not empty: for {"", "Main",
  // "Grid"} the folder of "Main" is asked.
  QStringList form;
  for (const QString& name : component) {
    if (name.isEmpty()) continue;
    form << name;
    break;
  }
  const std::optional<int> dpi = ReadOptionalInt(GetCompSettingsPath(form), QStringLiteral("DPI"));
  if (!dpi || *dpi <= 0) return std::nullopt;
  return dpi;
}

// Rounds to the nearest, halves away from zero: 101 from 96 to 144 is (14544 + 48) / 96 = 152, and
// -101 gives -152. The product needs 64 bits, and the result is clamped to 32. A DPI of zero or
// less leaves the value as it is, which also keeps the division off zero.
int ScaleByDPI(int value, int from_dpi, int to_dpi) {
  if (from_dpi == to_dpi || from_dpi <= 0 || to_dpi <= 0) return value;
  const int64_t product = int64_t(value) * to_dpi;
  const int64_t half = from_dpi / 2;
  const int64_t scaled = product >= 0 ? (product + half) / from_dpi : -((-product + half) / from_dpi);
  return int(std::clamp<int64_t>(scaled, INT32_MIN, INT32_MAX));
}

FormPlacement PlaceForm(const StoredPlacement& stored, const QRect& current, bool is_form, bool maximized_now,
                        std::span<const MonitorInfo> monitors, int form_monitor) {
  const MonitorInfo* own =
      form_monitor >= 0 && size_t(form_monitor) < monitors.size() ? &monitors[size_t(form_monitor)] : nullptr;
  const int width = stored.width.value_or(current.width());
  const int height = stored.height.value_or(current.height());
  int left = current.left();
  int top = current.top();
  // Centring is only the fallback; a stored left or top wins, each on its own. On a monitor 1920
  // wide starting at 0, a form 800 wide gets left 560.
  if (is_form && own != nullptr) {
    left = own->bounds.left() + (own->bounds.width() - width) / 2;
    top = own->bounds.top() + (own->bounds.height() - height) / 2;
  }
  QRect bounds(stored.left.value_or(left), stored.top.value_or(top), width, height);
  FormPlacement placement;
  // Only a window state of 1 means maximized; without a stored state the form stays as it is now.
  placement.maximized = is_form && stored.window_state.value_or(maximized_now ? 1 : 0) == 1;

  // A rectangle on none of the monitors, say after one was unplugged, is centred on the form's own
  // monitor or else the first. This comes before the scaling, which takes its target DPI from the
  // monitor under the rectangle.
  if (!monitors.empty() && !MonitorOfRect(bounds, monitors)) {
    CenterRectInRect((own != nullptr ? *own : monitors.front()).bounds, bounds);
  }
  if (stored.dpi && *stored.dpi > 71) {
    const std::optional<int> under = MonitorOfRect(bounds, monitors);
    const MonitorInfo* monitor = under ? &monitors[size_t(*under)] : own;
    if (monitor != nullptr && monitor->dpi != *stored.dpi) {
      // Position and size are both scaled: from 96 to 144, left 100 and width 800 become 150 and
      // 1200.
      const int from = *stored.dpi;
      const int to = monitor->dpi;
      bounds = QRect(ScaleByDPI(bounds.left(), from, to), ScaleByDPI(bounds.top(), from, to),
                     ScaleByDPI(bounds.width(), from, to), ScaleByDPI(bounds.height(), from, to));
    }
  }
  placement.bounds = bounds;
  return placement;
}

StoredPlacement PlacementToStore(const QRect& normal_bounds, bool maximized, std::optional<int> dpi) {
  StoredPlacement values;
  values.window_state = maximized ? 1 : 0;
  values.left = normal_bounds.left();
  values.top = normal_bounds.top();
  values.width = normal_bounds.width();
  values.height = normal_bounds.height();
  values.dpi = dpi;
  return values;
}

StoredPlacement ReadStoredPlacement(const QStringList& component) {
  const QString folder = GetCompSettingsPath(component);
  StoredPlacement stored;
  stored.left = ReadOptionalInt(folder, QStringLiteral("L"));
  stored.top = ReadOptionalInt(folder, QStringLiteral("T"));
  stored.width = ReadOptionalInt(folder, QStringLiteral("W"));
  stored.height = ReadOptionalInt(folder, QStringLiteral("H"));
  stored.window_state = ReadOptionalInt(folder, QStringLiteral("WS"));
  stored.dpi = ReadOptionalInt(folder, QStringLiteral("DPI"));
  return stored;
}

void StoreFormPlacement(const QStringList& component, const QRect& normal_bounds, bool maximized,
                        std::optional<int> dpi) {
  const QString folder = GetCompSettingsPath(component);
  const StoredPlacement values = PlacementToStore(normal_bounds, maximized, dpi);
  TGAEB2000Parser& parser = Settings();
  parser.WriteInteger(folder, QStringLiteral("WS"), *values.window_state);
  parser.WriteInteger(folder, QStringLiteral("L"), *values.left);
  parser.WriteInteger(folder, QStringLiteral("T"), *values.top);
  parser.WriteInteger(folder, QStringLiteral("W"), *values.width);
  parser.WriteInteger(folder, QStringLiteral("H"), *values.height);
  // Deleted first, because a DPI left over from an earlier save would later scale bounds that were
  // stored without one.
  parser.DelProperty(TCustomParser::BuildPath({folder, QStringLiteral("DPI")}));
  if (values.dpi) parser.WriteInteger(folder, QStringLiteral("DPI"), *values.dpi);
}

QString HistoryKindName(THistoryKind kind) {
  switch (kind) {
    case hkTender:
      return QStringLiteral("D8x");
    case hkBid:
      return QStringLiteral("D84");
    case hkPair:
      break;
  }
  return QStringLiteral("D8x4");
}

void LoadHistory(QStringList& list, THistoryKind kind) {
  list.clear();
  TCustomEntry* folder = nullptr;
  if (!TryGetSettingsEntryStr(QStringLiteral("History\\File\\") + HistoryKindName(kind), folder)) return;
  if (!folder->IsFolder()) return;
  for (const TCustomEntry* value : folder->GetPropList(FileValueName())) {
    QString text = value->GetValue();
    if (!text.isEmpty()) list << std::move(text);
  }
}

int SaveHistory(const QStringList& list, THistoryKind kind) {
  TGAEB2000Parser& parser = Settings();
  TCustomEntry* files = parser.ForceFolders(HistoryFolder());
  // The limit "MC" lies beside the lists and holds for each kind; zero or less keeps no entry.
  const int limit = parser.ReadInteger(HistoryFolder(), QStringLiteral("MC"), 6);
  TCustomEntry* folder = files->ForceFolder(HistoryKindName(kind));
  // The loop below adds values that all have the same name, so the former ones must go first or
  // the old list would remain.
  folder->DelProps(FileValueName());
  int written = 0;
  for (const QString& name : list) {
    if (written >= limit) break;
    if (name.isEmpty()) continue;
    folder->AddProp(FileValueName(), name);
    ++written;
  }
  return written;
}

bool AddToHistory(const QString& name, THistoryKind kind) {
  QStringList list;
  LoadHistory(list, kind);
  qsizetype found = -1;
  for (qsizetype i = 0; i < list.size() && found < 0; ++i) {
    if (SameText(list[i], name)) found = i;
  }
  // Already in front with the same spelling, so nothing is saved. Otherwise the new spelling
  // replaces the old: adding "b.x" to "A.x", "B.x" gives "b.x", "A.x".
  if (found == 0 && list.front() == name) return false;
  if (found >= 0) list.removeAt(found);
  list.prepend(name);
  SaveHistory(list, kind);
  return true;
}

bool RemoveFromHistory(const QString& name, THistoryKind kind) {
  QStringList list;
  LoadHistory(list, kind);
  // A pair is stored as tender, bar, bid. If `name` has a bid, the bid alone decides: "a|b" also
  // removes "c|b". Without one the tender decides: "a" removes "a" and "a|b". The other kinds
  // compare the whole entry.
  const qsizetype bar = name.indexOf(u'|');
  const QString tender = bar < 0 ? name : name.left(bar);
  const QString bid = bar < 0 ? QString() : name.mid(bar + 1);
  const auto goes = [&](const QString& entry) {
    if (kind != hkPair) return SameText(entry, name);
    const qsizetype entry_bar = entry.indexOf(u'|');
    if (!bid.isEmpty()) return entry_bar >= 0 && SameText(entry.mid(entry_bar + 1), bid);
    return SameText(entry_bar < 0 ? entry : entry.left(entry_bar), tender);
  };
  const qsizetype removed = list.removeIf(goes);
  if (removed == 0) return false;
  SaveHistory(list, kind);
  return true;
}
