/*
 * Parses the arguments of a print run and carries it out in steps: load the tender, read the bid
 * if one is named, print into memory, save the bytes. The controller steps run through Guarded,
 * which turns exceptions and critical device messages into lines on `err` and a false result. Each
 * of them collects into its own ErrorLog through the controller's OnError, so a failure lists just
 * the messages of its own step.
 */
#include "tools/gaebcheck/PrintCommand.h"

#include <exception>

#include <QIODevice>
#include <QStringList>

#include "app/UProject.h"
#include "foundation/Exceptions.h"
#include "foundation/Stream.h"
#include "output/widgets/RtfTextMeasurer.h"
#include "tools/gaebcheck/BQDump.h"
#include "tools/gaebcheck/Commands.h"

namespace gaebcheck {
namespace print_command {

QString TextNotOpened(const QString& file) {
  return QStringLiteral("Die Ausschreibung \"%1\" wurde nicht geöffnet.").arg(file);
}
QString TextNoBQ(const QString& file) { return QStringLiteral("Die Datei \"%1\" enthält kein LV.").arg(file); }
QString TextBidNotRead(const QString& file) {
  return QStringLiteral("Das Angebot \"%1\" wurde nicht eingelesen.").arg(file);
}
QString TextNotPrinted(const QString& file) {
  return QStringLiteral("Der Ausdruck \"%1\" wurde nicht geschrieben.").arg(file);
}

void WriteLine(QIODevice& err, const QString& text) { err.write((text + u'\n').toUtf8()); }

// Runs `action`; the devices' messages collected so far and what it raised go to `err` after
// `failed`, and false is returned.
template <class Action>
bool Guarded(QIODevice& err, const ErrorLog& log, const QString& failed, Action action) {
  // Stays empty after EAbort, which then adds no line of its own before `failed`.
  QString reason;
  try {
    action();
    // Returning normally is not enough: a critical message reported through OnError fails the step
    // too. Messages below that level are not shown when the step succeeds.
    if (!log.HasCritical()) return true;
  } catch (const EAbort&) {
  } catch (const Exception& e) {
    reason = e.Message();
  } catch (const std::exception& e) {
    reason = QString::fromUtf8(e.what());
  } catch (...) {
    reason = QStringLiteral("?");
  }
  for (const ErrorLine& line : log.Lines()) WriteLine(err, line.text.trimmed());
  if (!reason.isEmpty()) WriteLine(err, reason);
  WriteLine(err, failed);
  return false;
}

}  // namespace print_command

// Options may stand before, between or after the two file names, whose order alone tells tender
// from target: "a.X83 --short b.rtf" gives tender a.X83 and target b.rtf. On false the request may
// be partly filled.
bool ParsePrintArgs(const QStringList& args, PrintRequest& request) {
  request = {};
  bool kind_given = false;
  QStringList files;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& arg = args[i];
    if (arg == u"--long" || arg == u"--short") {
      // Exactly one list kind is accepted, so even a repeated "--long" is refused.
      if (kind_given) return false;
      kind_given = true;
      request.short_list = arg == u"--short";
    } else if (arg == u"--bid") {
      if (!request.bid.isEmpty() || i + 1 >= args.size() || args[i + 1].isEmpty()) return false;
      // The increment skips the bid's name, which would otherwise count as a third file.
      request.bid = args[++i];
    } else if (arg.startsWith(u"--") || arg.isEmpty()) {
      return false;
    } else {
      files << arg;
    }
  }
  if (!kind_given || files.size() != 2) return false;
  request.tender = files[0];
  request.target = files[1];
  return true;
}

int Print(const PrintRequest& request, QIODevice& err) {
  using namespace print_command;
  ErrorLog log;
  TDProject ctl;
  ctl.OnError = [&log](TProjectDevice&, TItemErrors& errors) { log.Take(errors); };
  if (!Guarded(err, log, TextNotOpened(request.tender), [&] { ctl.Load(request.tender); })) return kExitFailed;
  // Loading can end without a critical message and still leave no BQ to print.
  if (!ctl.IsActive() || !ctl.BQ()) {
    WriteLine(err, TextNoBQ(request.tender));
    return kExitFailed;
  }
  if (!request.bid.isEmpty()) {
    ErrorLog bid_log;
    ctl.OnError = [&bid_log](TProjectDevice&, TItemErrors& errors) { bid_log.Take(errors); };
    if (!Guarded(err, bid_log, TextBidNotRead(request.bid), [&] { ctl.Load84(request.bid); })) return kExitFailed;
  }
  // Texts measured as the window measures them (page-header cells, unit-price components).
  QtRtfTextMeasurer measurer;
  SetRtfTextMeasurer(&measurer);
  // Declared after the measurer and so destroyed before it: on every return the global pointer is
  // reset while the measurer still exists.
  struct Uninstall {
    ~Uninstall() { SetRtfTextMeasurer(nullptr); }
  } uninstall;
  // Printing goes to memory first, so a failed print leaves the target file untouched.
  MemoryStream printout;
  TDProject::TPrintOpts opts;
  opts.Include(request.short_list ? TDProject::poShort : TDProject::poGraphics);
  ErrorLog print_log;
  // Must be set before the controller works again: after a bid, the previous handler refers to
  // `bid_log`, which ended with its block.
  ctl.OnError = [&print_log](TProjectDevice&, TItemErrors& errors) { print_log.Take(errors); };
  if (!Guarded(err, print_log, TextNotPrinted(request.target), [&] { ctl.Print(QString(), &printout, opts); }))
    return kExitFailed;
  try {
    SaveBytesToFile(request.target, printout.Bytes());
  } catch (const EFileSaveError& e) {
    WriteLine(err, e.Message());  // names the file, the reason and what became of an earlier one
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace gaebcheck
