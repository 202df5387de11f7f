// The holiday calendar of the resource planner. It knows no holidays of its own: it asks the plug-in
// library "ZVBHD.hpl", loaded at run time. The plug-in is native code, so it is loaded only by an
// absolute path, only when it is a regular file that neither group nor others may write, and never
// through the library search; a plug-in that fails any of this, does not load or lacks a required
// export leaves the calendar without plug-in: empty texts, counts of 0, no holidays.
//
// Threading: a calendar is used on one thread; the program-wide folder and registration are set by
// the host during start-up.
#pragma once

#include <cstdint>

#include <QString>

#include "foundation/DateTime.h"
#include "model/suite/Utils.HDTypes.h"

class THolidays {
 public:
  // A state and province; its text form is "State=<state>" CR LF "Province=<number>".
  struct TLocation {
    QString State;
    int32_t Land = 1;

    // Reads name=value lines (names without regard to case); a missing state is empty, a missing or
    // non-numeric province is 1.
    [[nodiscard]] static TLocation Create(const QString& text);
    void SetText(const QString& text);
    [[nodiscard]] QString ToText() const;
    bool operator==(const TLocation&) const = default;
  };

  static constexpr const char16_t* kPluginFileName = u"ZVBHD.hpl";
  static constexpr int32_t kDefaultBufferLength = 256;

  // Binds the plug-in named (an absolute path), or with an empty name "ZVBHD.hpl" in the configured
  // plug-in folder or the program's folder; then selects the first state.
  explicit THolidays(const QString& plugin_name = QString());
  ~THolidays();
  THolidays(const THolidays&) = delete;
  THolidays& operator=(const THolidays&) = delete;

  // Whether "ZVBHD.hpl" exists in the folder of the running program.
  [[nodiscard]] static bool ExistsInThisPath();
  // The program-wide plug-in folder (ending with "/"), empty unless the host sets it.
  [[nodiscard]] static QString PluginDir();
  static void SetPluginDir(const QString& dir);
  // The program-wide calendar, nullptr unless the host registers one; destroying it clears it.
  [[nodiscard]] static THolidays* Registered();
  static void SetRegistered(THolidays* holidays);
  // Program end: frees the registered calendar and empties the folder.
  static void FreeGlobals();

  [[nodiscard]] bool HasPlugin() const { return FLib != nullptr; }
  [[nodiscard]] int32_t BufferLength() const { return FBufferLength; }

  // Texts and numbers of the plug-in; empty, -1 or 0 when it is missing or the index names nothing.
  [[nodiscard]] QString State(int32_t index) const;
  [[nodiscard]] QString StateStr(int32_t index) const;
  [[nodiscard]] int32_t StateCount() const;
  [[nodiscard]] int32_t LandCount(const QString& state) const;
  [[nodiscard]] int32_t Land(const QString& state, int32_t index) const;
  [[nodiscard]] QString LandStr(const QString& state, int32_t index) const;
  [[nodiscard]] QString Day(int32_t index) const;  // holidays of SelState
  [[nodiscard]] int32_t DayCount() const;

  [[nodiscard]] const QString& SelState() const { return FSelState; }
  void SetSelState(const QString& state);  // also resets SelLand to 1
  [[nodiscard]] int32_t SelLand() const { return FSelLand; }
  void SetSelLand(int32_t land) { FSelLand = land; }
  // The first state whose code equals SelState without regard to case; -1 when none.
  [[nodiscard]] int32_t SelStateIndex() const;
  void SetSelStateIndex(int32_t index);
  [[nodiscard]] TLocation Location() const { return {FSelState, FSelLand}; }
  void SetLocation(const TLocation& location);

  // Whether the plug-in knows province SelLand of SelState.
  [[nodiscard]] bool IsValid() const;
  // The plug-in's number of the holiday on that date; 0 when none or without plug-in.
  [[nodiscard]] int32_t GetHoliday(TDateTime date) const;
  [[nodiscard]] bool IsHoliday(TDateTime date) const { return GetHoliday(date) > 0; }
  [[nodiscard]] bool IsHolidayFree(TDateTime date) const;

 private:
  void BindPlugin(const QString& plugin_name);
  void UnbindPlugin();
  // Calls `query` with a zeroed buffer of FBufferLength characters; its text up to the first zero on
  // true, else empty.
  template <class Query>
  [[nodiscard]] QString BufferText(Query&& query) const;

  // Bound together by BindPlugin: the library and its exports, all or none of the required ones.
  void* FLib = nullptr;
  THDEnumStates FEnumStates = nullptr;
  THDEnumLands FEnumLands = nullptr;
  THDEnumHolidays FEnumHolidays = nullptr;
  THDGetHoliday FGetHoliday = nullptr;
  THDIsHoliday FIsHoliday = nullptr;
  THDIsHolidayFree FIsHolidayFree = nullptr;
  int32_t FBufferLength = kDefaultBufferLength;

  QString FSelState;
  int32_t FSelLand = 1;
};
