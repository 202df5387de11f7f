#include "tools/gaebcheck/Commands.h"

#include <exception>
#include <optional>

#include <QFile>
#include <QIODevice>

#include "app/UGlobals.h"
#include "app/UProject.h"
#include "foundation/Exceptions.h"
#include "gaeb/LangDevTexts.h"
#include "gaeb/RUZU.Proj.BQ.Dev.h"
#include "tools/gaebcheck/BQDump.h"
#include "tools/gaebcheck/BidPrices.h"
#include "tools/gaebcheck/JsonWriter.h"
#include "tools/gaebcheck/PrintCommand.h"

namespace gaebcheck {

namespace {

// A prices file larger than this is no prices file.
constexpr qint64 kMaxPricesFileSize = 64 * 1024 * 1024;

// ---- Texts the user sees ----

QString TextUsage() {
  return QStringLiteral(
      "Aufruf:\n"
      "  gaebcheck dump DATEI\n"
      "      liest DATEI wie das Programm eine Ausschreibung öffnet und gibt das LV als JSON aus\n"
      "  gaebcheck bid AUSSCHREIBUNG PREISE.json ANGEBOT\n"
      "      trägt die Werte aus PREISE.json ein und speichert das Angebot ANGEBOT\n"
      "  gaebcheck readback AUSSCHREIBUNG ANGEBOT\n"
      "      liest das Angebot in die Ausschreibung ein und gibt das Ergebnis mit allen Meldungen als JSON aus\n"
      "  gaebcheck print AUSSCHREIBUNG [--bid ANGEBOT] --long|--short AUSDRUCK.rtf\n"
      "      schreibt die Lang- oder Kurztextliste (mit dem eingelesenen Angebot) wie das Programm sie druckt\n"
      "Rückgabewert: 0 Erfolg, 1 eine Datei konnte nicht gelesen oder geschrieben werden (oder das Angebot\n"
      "enthält kritische Fehler), 2 falscher Aufruf.");
}
QString TextCriticalRead(const QString& file) {
  return QStringLiteral("Die Datei \"%1\" wurde wegen kritischer Fehler nicht geöffnet.").arg(file);
}
QString TextCriticalBid(const QString& file) {
  return QStringLiteral("Das Angebot \"%1\" wurde wegen kritischer Fehler nicht eingelesen.").arg(file);
}
QString TextBidReadWithCritical(const QString& file) {
  return QStringLiteral("Das Angebot \"%1\" wurde eingelesen, enthält aber kritische Fehler.").arg(file);
}
QString TextNoBQ(const QString& file) { return QStringLiteral("Die Datei \"%1\" enthält kein LV.").arg(file); }
QString TextUnexpected(const QString& what) { return QStringLiteral("Unerwarteter Fehler: %1").arg(what); }
QString TextOutputFailed() { return QStringLiteral("Die Ausgabe konnte nicht geschrieben werden."); }
QString TextPricesUnreadable(const QString& file) {
  return QStringLiteral("Die Preisdatei \"%1\" konnte nicht gelesen werden.").arg(file);
}
QString TextPricesTooLarge(const QString& file) {
  return QStringLiteral("Die Preisdatei \"%1\" ist zu groß.").arg(file);
}
QString TextMissingCover(const QString& what) {
  return QStringLiteral("Für das Angebot fehlt %1 (in der Preisdatei unter \"bidder\").").arg(what);
}
QString TextBidNotWritten(const QString& file) {
  return QStringLiteral("Das Angebot \"%1\" wurde nicht geschrieben.").arg(file);
}

void WriteLine(QIODevice& err, const QString& text) { err.write((text + u'\n').toUtf8()); }

void WriteMessages(QIODevice& err, const ErrorLog& log) {
  for (const ErrorLine& line : log.Lines()) WriteLine(err, line.text.trimmed());
}

// Runs `action`; whatever it raises becomes a German message on `err` (after the messages the
// devices reported up to then) and false. `aborted` is the message of a silent abort, which follows
// the devices' report of critical errors.
template <class Action>
bool Guarded(QIODevice& err, const ErrorLog& log, const QString& aborted, Action action) {
  try {
    action();
    return true;
  } catch (const EAbort&) {
    WriteMessages(err, log);
    WriteLine(err, aborted);
  } catch (const Exception& e) {
    WriteMessages(err, log);
    WriteLine(err, e.Message());
  } catch (const std::exception& e) {
    WriteMessages(err, log);
    WriteLine(err, TextUnexpected(QString::fromUtf8(e.what())));
  } catch (...) {
    WriteMessages(err, log);
    WriteLine(err, TextUnexpected(QStringLiteral("?")));
  }
  return false;
}

// The controller with the tool's handlers: the messages of every device run go to `Log()`.
class Session {
 public:
  Session() {
    ctl_.OnError = [this](TProjectDevice&, TItemErrors& errors) { log_->Take(errors); };
  }

  TDProject& Ctl() { return ctl_; }
  // Device messages from now on go to `log`, which must outlive the runs that report to it.
  void LogTo(ErrorLog& log) { log_ = &log; }

  // Opens the tender as the window does; false (with the message on `err`) when it was not opened.
  bool Open(const QString& file, ErrorLog& log, TGAEBKind& phase, QIODevice& err) {
    LogTo(log);
    phase = ctl_.IsValidFile(file);
    if (!Guarded(err, log, TextCriticalRead(file), [&] { ctl_.Load(file); })) return false;
    if (ctl_.IsActive()) return true;
    WriteMessages(err, log);
    WriteLine(err, TextNoBQ(file));
    return false;
  }

 private:
  ErrorLog unused_;
  ErrorLog* log_ = &unused_;
  TDProject ctl_;
};

int FinishJson(JsonWriter& json, QIODevice& err) {
  if (json.Finish()) return kExitOk;
  WriteLine(err, TextOutputFailed());
  return kExitFailed;
}

std::optional<QByteArray> ReadPricesFile(const QString& file, QIODevice& err) {
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) {
    WriteLine(err, TextPricesUnreadable(file));
    return std::nullopt;
  }
  if (in.size() > kMaxPricesFileSize) {
    WriteLine(err, TextPricesTooLarge(file));
    return std::nullopt;
  }
  QByteArray bytes = in.read(kMaxPricesFileSize + 1);
  if (in.error() != QFileDevice::NoError || bytes.size() > kMaxPricesFileSize) {
    WriteLine(err, bytes.size() > kMaxPricesFileSize ? TextPricesTooLarge(file) : TextPricesUnreadable(file));
    return std::nullopt;
  }
  return bytes;
}

// The cover data the program asks for before a bid is saved.
bool CheckCover(TDProject& ctl, QIODevice& err) {
  const TNeededDatas needed = ctl.IsDataNeeded();
  if (needed.Contains(ndAN)) {
    WriteLine(err, TextMissingCover(QStringLiteral("der Name des Bieters")));
    return false;
  }
  if (needed.Contains(ndANPLZ)) {
    WriteLine(err, TextMissingCover(QStringLiteral("die Postleitzahl des Bieters")));
    return false;
  }
  return true;
}

}  // namespace

void UseProgramDefaults() {
  SettingsLocation location;
  // A path below a file: no settings file can exist there, and nothing may be written.
  location.program_file = QStringLiteral("/dev/null/gaebcheck");
  location.may_write = [](const QString&, uint32_t) { return false; };
  SetSettingsLocation(std::move(location));
  WriteSetting({}, QStringLiteral("WriteCheck"), QStringLiteral("0"));
}

int Dump(const QString& file, QIODevice& out, QIODevice& err) {
  Session session;
  ErrorLog log;
  TGAEBKind phase = gkUnknown;
  if (!session.Open(file, log, phase, err)) return kExitFailed;
  JsonWriter json(out);
  if (!Guarded(err, log, TextOutputFailed(), [&] { WriteDump(json, session.Ctl(), {phase, &log}); }))
    return kExitFailed;
  return FinishJson(json, err);
}

int Bid(const QString& tender, const QString& prices_file, const QString& bid, QIODevice& out, QIODevice& err) {
  Session session;
  ErrorLog open_log;
  TGAEBKind phase = gkUnknown;
  if (!session.Open(tender, open_log, phase, err)) return kExitFailed;
  const std::optional<QByteArray> bytes = ReadPricesFile(prices_file, err);
  if (!bytes) return kExitFailed;
  QString error;
  const std::optional<BidPrices> prices = ParseBidPrices(*bytes, error);
  if (!prices) {
    WriteLine(err, error);
    return kExitFailed;
  }
  TDProject& ctl = session.Ctl();
  QStringList notes;  // the values taken rounded
  if (!ApplyBidPrices(ctl, *prices, error, notes)) {
    WriteLine(err, error);
    return kExitFailed;
  }
  if (!CheckCover(ctl, err)) return kExitFailed;

  ErrorLog save_log;
  session.LogTo(save_log);
  bool written = false;
  if (!Guarded(err, save_log, TextBidNotWritten(bid), [&] { written = ctl.Save84As(bid); })) return kExitFailed;

  JsonWriter json(out);
  json.BeginObject();
  json.Key("bid");
  json.String(bid);
  json.Key("written");
  json.Bool(written);
  json.Key("errors");
  json.BeginArray();
  // What is wrong or was changed: the values of the prices file taken rounded first, as the save puts the
  // components it rounds first, then the save's messages. That the file was written is said by "written";
  // the line of the save that says so for the window's log is no finding.
  for (const QString& note : notes) json.String(note);
  const QString wrote = LangGAEB::sCOMMENT_FILE_WAS_WRITTEN();
  for (const ErrorLine& line : save_log.Lines()) {
    const QString text = line.text.trimmed();
    if (line.kind != iekComment || text != wrote) json.String(text);
  }
  json.EndArray();
  json.EndObject();
  const int result = FinishJson(json, err);
  if (!written) {
    WriteMessages(err, save_log);
    WriteLine(err, TextBidNotWritten(bid));
    return kExitFailed;
  }
  return result;
}

int ReadBack(const QString& tender, const QString& bid, QIODevice& out, QIODevice& err) {
  Session session;
  ErrorLog open_log;
  TGAEBKind phase = gkUnknown;
  if (!session.Open(tender, open_log, phase, err)) return kExitFailed;

  TDProject& ctl = session.Ctl();
  ErrorLog read_log;
  session.LogTo(read_log);
  ReadBackStats stats;
  // The reading device is still attached when the controller reports the bid read: its statistics
  // are copied before it goes.
  ctl.AfterOpen84 = [&stats](TDProject& sender) {
    TProjectDevice* device = nullptr;
    if (TProjectDevice::FindDevice(sender.Project(), device, nullptr) && device != nullptr)
      stats = ReadBackStats::From(device->ReadErrors());
  };
  if (!Guarded(err, read_log, TextCriticalBid(bid), [&] { ctl.Load84(bid); })) return kExitFailed;

  JsonWriter json(out);
  if (!Guarded(err, read_log, TextOutputFailed(), [&] { WriteDump(json, ctl, {phase, &open_log, &stats, &read_log}); }))
    return kExitFailed;
  const int result = FinishJson(json, err);
  // A bid read with critical messages (a value it carried that the tender cannot take as it is)
  // fails like a save that reported them.
  if (read_log.HasCritical()) {
    WriteMessages(err, read_log);
    WriteLine(err, TextBidReadWithCritical(bid));
    return kExitFailed;
  }
  return result;
}

int Run(const QStringList& args, QIODevice& out, QIODevice& err) {
  const QString command = args.value(0);
  if (command == u"dump" && args.size() == 2) return Dump(args[1], out, err);
  if (command == u"bid" && args.size() == 4) return Bid(args[1], args[2], args[3], out, err);
  if (command == u"readback" && args.size() == 3) return ReadBack(args[1], args[2], out, err);
  if (PrintRequest request; command == u"print" && ParsePrintArgs(args.mid(1), request)) return Print(request, err);
  WriteLine(err, TextUsage());
  return kExitUsage;
}

}  // namespace gaebcheck
