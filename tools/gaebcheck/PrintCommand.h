// The `print` command of the checking tool: writes the long or the short list of a tender, with a
// bid read back when one is given, as the window prints it (the project controller's Print with the
// program's default text widths and print options), into an RTF file. German messages go to `err`;
// the exit codes are those of the other commands. Nothing is ever raised to the caller; the target
// file is replaced only when the whole printout was written. Main thread only.
#pragma once

#include <QString>

class QIODevice;

namespace gaebcheck {

struct PrintRequest {
  QString tender;
  QString bid;  // empty: the tender's own prices
  bool short_list = false;
  QString target;
};

// The arguments after "print": TENDER [--bid BID] --long|--short OUT.rtf. False when they are not
// of that form.
bool ParsePrintArgs(const QStringList& args, PrintRequest& request);

int Print(const PrintRequest& request, QIODevice& err);

}  // namespace gaebcheck
