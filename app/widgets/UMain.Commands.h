// The main window's commands that open the windows of the help, sums and about units, and the
// version check with its answers: a newer version offers the download page, an up-to-date program
// or a failed check the user asked for shows a note at the mouse for 4 s. The addresses are settings
// of the main window ("Kalmex32\wnMain": "VersionURL", "DownloadURL", "VideoURL"), all empty by
// default: then no request is made and the commands are disabled. GUI thread only.
#pragma once

#include <QString>

#include "app/UVersionCheck.h"

class TwnMain;

// Fills the main window's registration points of these commands. Start-up only.
void RegisterMainCommands();
// Enables "Nach neuer Version suchen..." and "Video Tutorial anzeigen..." by their settings.
void UpdateInternetCommands(TwnMain& main);
// The settings, trimmed.
[[nodiscard]] QString VersionServer();
// An address the program may hand to the desktop: http or https with a host; empty otherwise.
[[nodiscard]] QString WebAddress(const QString& url);
// The answer of a version check on the main thread.
void VersionCheckReady(TwnMain& main, TVersionCheckResult result, const QString& error);
