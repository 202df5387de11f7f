// Settings of a test's own below a temporary folder: the program file in "prog", the user's
// configuration in "config", and the program's folder never written.
#pragma once

#include <QDir>

#include "app/UGlobals.h"
#include "testsupport/TestSupport.h"

namespace apptest {

inline void UseFolderSettings(const testsupport::TempFolder& tmp) {
  QDir().mkpath(tmp.File(QStringLiteral("prog")));
  SettingsLocation location;
  location.program_file = tmp.File(QStringLiteral("prog/ruzodadarizadid"));
  location.user_config_dir = tmp.File(QStringLiteral("config"));
  location.may_write = [](const QString&, uint32_t) { return false; };
  SetSettingsLocation(std::move(location));
}

}  // namespace apptest
