// Constants shared with the larger program suite: module titles and program files by application
// identifier, this program's identifier, the error kinds of the suite's inter-program messages and
// the name and version of a program as the exchange files record it. This program belongs to no
// suite here: its identifier is 0 and the tables hold no programs.
#pragma once

#include <cstdint>
#include <vector>

#include <QString>

// The suite's application identifiers 0..22; 0 means none.
enum TAppID : uint8_t {};
inline constexpr TAppID OwnAppID = TAppID(0);

[[nodiscard]] bool IsValidAppID(int id);         // 0..22
[[nodiscard]] QString GetModuleTitle(int id);    // empty for an invalid identifier
[[nodiscard]] QString GetAppExeName(TAppID id);  // requires IsValidAppID(id)

enum TACMError : uint8_t {
  aeAppIDUnknown,
  aeAppWindowNotFound,
  aeAppExeNotFound,
  aeWinError,
  aeMessageNotRegistered,
  aeWrongMessageID,
  aeTimeOut
};
struct TACMErrorRec {
  TACMError Error = aeAppIDUnknown;
  TAppID AppID = TAppID(0);
  QString sData;
};
using TACMErrors = std::vector<TACMErrorRec>;
// Errors of the inter-program messages; empty in this program. Main thread only.
[[nodiscard]] TACMErrors& ACMErrors();

// Name, title and version of a program file.
struct TAppVerInfo {
  QString Exe;  // full file name
  QString App;  // file name without folder and extension
  QString Title;
  QString Version;  // "1.2.3.4", empty when the file has none

  [[nodiscard]] static TAppVerInfo Create(const QString& file_name);
  [[nodiscard]] static TAppVerInfo CreateApp();   // the running program
  [[nodiscard]] static TAppVerInfo CreateMain();  // the suite's main program in this program's folder
};
