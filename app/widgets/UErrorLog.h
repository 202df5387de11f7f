// The error log of a device run: the messages as plain text in a read-only rich-text pane, printable
// while the system lists a printer, and the warning after a failed write test whose second button
// ("&Fehlerprotokoll") opens that log. The log keeps its placement in the settings. GUI thread only.
#pragma once

#include <QString>
#include <QStringList>

#include "foundation/widgets/FormsEx.h"

class QPushButton;
class TItemErrors;

namespace text::widgets {
class RichTextControl;
}

class TwnErrorLog : public TFormEx {
  Q_OBJECT

 public:
  // Shows the lines modally; with `make_result` OK is offered beside "Abbrechen". True when closed
  // with OK.
  static bool ShowDlg(const QStringList& errors, bool make_result, QWidget* parent = nullptr);
  // The same for a text whose lines are the messages.
  static bool ShowDlg(const QString& errors, bool make_result, QWidget* parent = nullptr);

  explicit TwnErrorLog(QWidget* parent = nullptr);

  // The lines as plain text; the caret at the start.
  void SetErrors(const QStringList& errors);
  [[nodiscard]] bool MakeResult() const { return FMakeResult; }
  // True shows OK as the default button and relabels the close button "Abbrechen".
  void SetMakeResult(bool value);
  // Enables printing only while the system lists at least one printer.
  void UpdatePrintButton();
  // Asks for the printer, then prints the log with the window caption as title and margins of 25 mm
  // left, 20 mm top, 15 mm right and 20 mm bottom.
  void btPrintClick();

  text::widgets::RichTextControl* RichEdit;
  QPushButton* btPrint;
  QPushButton* btOk;
  QPushButton* btAbort;

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  bool FMakeResult = false;
};

// The lines of a text of messages: CR LF, CR and LF end a line; the break after the last line adds
// no empty one.
[[nodiscard]] QStringList ErrorLines(const QString& text);
// The lines of a device run's messages as the log shows them: a critical entry begins with the mark
// "Kritisch: "; an entry of several lines gives several lines.
[[nodiscard]] QStringList ErrorLines(const TItemErrors& errors);

// The warning after a failed write test: `message` with OK and "&Fehlerprotokoll"; the second opens
// the error log with `errors`. Centred on the screen.
void ShowWriteErrorDlg(const QString& message, const QStringList& errors, QWidget* parent = nullptr);
