// The program's settings file: one tree in the GAEB 2000 tagged text, loaded on first use from the
// file beside the program or from the per-user file (location rule in the source) and written to disk
// only by SaveSettings, through a temporary file renamed over the old one, so a failed save never
// costs the settings on disk. A broken, binary or oversized file reads as an empty tree (or as far as
// it parses) without a message. Nothing is written outside the two settings locations.
// Also the recent-file lists and the placement of forms, both kept in that tree. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include <QRect>
#include <QString>
#include <QStringList>

#include "app/Utils.Vcl.Fct.h"

class TCustomEntry;
class TGAEB2000Parser;

// The program's own folder at the top of the settings tree; nearly every value lives below it.
[[nodiscard]] QString SettingsRootName();  // "Kalmex32"

// Where the settings live. The program uses ProgramSettingsLocation(); tests inject folders and the
// write test (a test run as root may write everywhere).
struct SettingsLocation {
  QString program_file;     // the program; the local file is its name with ".cfg" in its folder
  QString user_config_dir;  // the per-user base folder ($XDG_CONFIG_HOME or ~/.config); empty: none
  // Whether the user may write `place` (the local file when it exists, else the nearest existing
  // folder on the way to it) with the access bits of SettingsFileAccessMode.
  std::function<bool(const QString& place, uint32_t access_mask)> may_write;
};
// The running program, the XDG configuration folder and the file system's own access check.
[[nodiscard]] SettingsLocation ProgramSettingsLocation();
// Uses `location` from now on and drops the loaded tree without saving: the next Settings() locates
// and loads again.
void SetSettingsLocation(SettingsLocation location);
// Frees the tree without saving and forgets the file name (program end).
void FinalizeSettings();

// The settings tree, located and loaded on the first call. Never fails: on any trouble while locating
// or loading it holds what could be read, or nothing. Lives until FinalizeSettings or SetSettingsLocation.
[[nodiscard]] TGAEB2000Parser& Settings();
// The root folder "Kalmex32", created when missing without marking the tree modified.
[[nodiscard]] TCustomEntry& SettingsRoot();
// The entry at `names` below the root; with `force` missing folders are created, else nullptr when a
// part is missing. The Str forms take a "\" path.
TCustomEntry* SettingsPath(const QStringList& names, bool force);
TCustomEntry* SettingsPathStr(const QString& path, bool force);
// The same without creating: true and the entry (folder or value) when it exists.
bool TryGetSettingsEntry(const QStringList& names, TCustomEntry*& entry);
bool TryGetSettingsEntryStr(const QString& path, TCustomEntry*& entry);
// The local file (program folder, program name + ".cfg") or the per-user file
// (<user config>/VELDMAR/<program>/<program>.cfg; the local one when no user folder is known).
[[nodiscard]] QString GetSettingsFileName(bool per_user);
// The file the tree was loaded for and SaveSettings writes; empty before the first Settings().
[[nodiscard]] QString SettingsFileName();
// The access the location rule asks for: read, write and append data (7) on an existing file; adding
// files and folders (6) when the program's folder is missing; adding a file (2) otherwise.
[[nodiscard]] uint32_t SettingsFileAccessMode(bool file_exists, bool folder_missing);
// Writes the file when the tree is modified and a file name is known: creates the folder, writes with
// an indentation of 1 through a temporary file renamed over the old one, then clears the modified
// flag. A failure raises the stream's German error; the old file stays as it was and the tree stays
// modified.
void SaveSettings();

// The settings folder of a component given by its chain of names, outermost first (a control: its
// form's name and its own; a form: its name); empty names are skipped: "Kalmex32\wnMain\lvFields".
[[nodiscard]] QString GetCompSettingsPath(const QStringList& component);
// The text of value `name` in the component's folder (`name` may hold "\": the last part is the
// value), or `def` when folder or value is missing.
[[nodiscard]] QString ReadSetting(const QStringList& component, const QString& name, const QString& def);
// Creates folder and value when missing and sets the text.
void WriteSetting(const QStringList& component, const QString& name, const QString& text);
// The stored integer scaled from the DPI stored for the component's form to `current_dpi`
// (unscaled when no DPI is stored); `def` unscaled when the value is missing or no integer.
[[nodiscard]] int ReadSettingScaled(const QStringList& component, const QString& name, int def, int current_dpi);
// The "DPI" stored in the folder of the component's form (the first name of the chain), when it is a
// positive integer.
[[nodiscard]] std::optional<int> GetStoredDPI(const QStringList& component);
// value x to_dpi / from_dpi rounded half away from zero; unchanged when the two are equal or one is
// not positive.
[[nodiscard]] int ScaleByDPI(int value, int from_dpi, int to_dpi);

// ---- Placement of forms ----

// The values "L", "T", "W", "H", "WS" and "DPI" of a form's folder; absent or unreadable ones empty.
struct StoredPlacement {
  std::optional<int> left, top, width, height, window_state, dpi;
};
struct FormPlacement {
  QRect bounds;  // the normal (restored) bounds
  bool maximized = false;
};
// What RestoreFormPlacement applies: width and height default to the current ones; for a form left and
// top default to centred on the form's monitor and "WS" (1 = maximised) to `maximized_now`, other
// controls keep their position; a rectangle on no monitor is centred on the form's monitor; with a
// stored DPI above 71 that differs from the DPI of the monitor under the rectangle, left, top, width
// and height are scaled from the stored DPI to that monitor's. `form_monitor` indexes `monitors`
// (outside it: no monitor known).
[[nodiscard]] FormPlacement PlaceForm(const StoredPlacement& stored, const QRect& current, bool is_form,
                                      bool maximized_now, std::span<const MonitorInfo> monitors, int form_monitor);
// What StoreFormPlacement writes: "WS" 1 when maximised else 0, "L", "T", "W", "H" of the normal bounds
// and "DPI" when the form's parent form has one.
[[nodiscard]] StoredPlacement PlacementToStore(const QRect& normal_bounds, bool maximized, std::optional<int> dpi);
[[nodiscard]] StoredPlacement ReadStoredPlacement(const QStringList& component);
// Writes the values of PlacementToStore into the component's folder; an old "DPI" is removed first.
void StoreFormPlacement(const QStringList& component, const QRect& normal_bounds, bool maximized,
                        std::optional<int> dpi);

// ---- Recent files ----

// The lists below "Kalmex32\History\File": recent tenders, recent bids, and pairs of tender and bid
// joined by "|". Each keeps its newest entry first and at most "MC" entries (default 6).
enum THistoryKind : uint8_t { hkTender = 0, hkBid = 1, hkPair = 2 };
[[nodiscard]] QString HistoryKindName(THistoryKind kind);  // "D8x", "D84", "D8x4"
// The list's "File" values in file order, empty ones dropped; the list is cleared first.
void LoadHistory(QStringList& list, THistoryKind kind);
// Replaces the list's values by the non-empty entries, in order, up to "MC"; returns how many.
int SaveHistory(const QStringList& list, THistoryKind kind);
// Puts `name` at the top (a name found ignoring case moves there, taking the new spelling) and saves;
// false when it already stood at the top exactly as given.
bool AddToHistory(const QString& name, THistoryKind kind);
// Removes entries equal to `name` ignoring case. For pairs: "tender|bid" removes every pair with that
// bid, "tender" or "tender|" every pair with that tender. Saves only when something went; returns that.
bool RemoveFromHistory(const QString& name, THistoryKind kind);
