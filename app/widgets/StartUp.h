// The program's start-up sequence and its reverse at exit. In this order: the libraries' start-up
// (foundation to gaeb and the application core: devices, picture formats, rounding, text classes,
// the language server with its text hooks), the visible text controls, the windows' start-up
// (font hook, kerning setting, registration points); then the application title "Ruzodadarizadid",
// a style whose tool tips wake up after 200 ms and Qt's German catalogue for its own dialogs. Shut-down runs the
// finalisations in reverse; the settings are freed without saving (the main window saved them when it closed). GUI
// thread only.
#pragma once

#include <QString>
#include <QStringList>

class QApplication;
class QCoreApplication;
class QTranslator;

// Loads Qt's German catalogue ("qt_de", which brings the catalogues of the Qt modules along) from
// `folder` and installs it in `app`, so that Qt's own texts (the buttons of questions, the file,
// print and page-setup dialogs) speak German. Without the catalogue Qt stays English and nothing is
// reported: nullptr. The translator belongs to `app`; deleting it uninstalls it.
QTranslator* InstallQtTranslations(QCoreApplication& app, const QString& folder);
// Qt's folder of translations on this machine.
[[nodiscard]] QString QtTranslationsFolder();

class ProgramStartUp {
 public:
  // Requires a QApplication.
  explicit ProgramStartUp(QApplication& app);
  ProgramStartUp(const ProgramStartUp&) = delete;
  ProgramStartUp& operator=(const ProgramStartUp&) = delete;
  ~ProgramStartUp();

 private:
  QTranslator* FQtTranslator = nullptr;  // Qt's German catalogue; owned by the application
};

// The program: start-up, the main window shown and activated (its first activation opens the
// command line's files 50 ms later), the event loop, shut-down. Returns the exit code.
int RunProgram(QApplication& app);
