// The program's start-up sequence and its reverse at exit. In this order: the libraries' start-up
// (foundation to gaeb and the application core: devices, picture formats, rounding, text classes,
// the language server with its text hooks), the visible text controls, the windows' start-up
// (font hook, kerning setting, registration points); then the application title "Ruzodadarizadid"
// and a style whose tool tips wake up after 200 ms. Shut-down runs the finalisations in reverse;
// the settings are freed without saving (the main window saved them when it closed). GUI thread only.
#pragma once

#include <QStringList>

class QApplication;

class ProgramStartUp {
 public:
  // Requires a QApplication.
  explicit ProgramStartUp(QApplication& app);
  ProgramStartUp(const ProgramStartUp&) = delete;
  ProgramStartUp& operator=(const ProgramStartUp&) = delete;
  ~ProgramStartUp();
};

// The program: start-up, the main window shown and activated (its first activation opens the
// command line's files 50 ms later), the event loop, shut-down. Returns the exit code.
int RunProgram(QApplication& app);
