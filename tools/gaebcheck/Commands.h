// The commands of the checking tool: `dump`, `bid` and `readback`. Each drives the program's
// project controller exactly as the window does (opening a tender, entering the bidder's values,
// saving the bid, reading a bid back), writes its JSON result to `out` and German messages to
// `err`, and returns the exit code. Nothing is ever raised to the caller. Main thread only; the
// libraries must be started (app::initialize) and UseProgramDefaults called first. `print` is in
// PrintCommand.h.
#pragma once

#include <QString>
#include <QStringList>

class QIODevice;

namespace gaebcheck {

enum ExitCode : int { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

// The settings the commands run with: the program's defaults, as on a fresh installation. No
// settings file is read or written, so a result never depends on the machine it ran on, and the
// write test that opening a tender runs by default is off (it writes nothing and changes nothing
// the commands show).
void UseProgramDefaults();

// `args` are the arguments after the program name.
int Run(const QStringList& args, QIODevice& out, QIODevice& err);

int Dump(const QString& file, QIODevice& out, QIODevice& err);
// Writes {"bid": file, "written": whether the file was written, "errors": [...]}: the values of the
// prices file taken rounded and the messages of the save, each what is wrong or was changed; that the
// file was written is said by "written" and the exit code, not in "errors".
int Bid(const QString& tender, const QString& prices, const QString& bid, QIODevice& out, QIODevice& err);
int ReadBack(const QString& tender, const QString& bid, QIODevice& out, QIODevice& err);

}  // namespace gaebcheck
