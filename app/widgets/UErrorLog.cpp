/*
 * Shows messages as a read-only log that can be printed, and offers that log from a warning box.
 * Both forms of ShowDlg end in the one taking a list, which fills the pane and sets the buttons
 * before running the dialog. The ErrorLines functions bring a text or a device run's entries into
 * that list form. Printing depends on a listed printer, which is checked at construction and again
 * whenever the window becomes active.
 */
#include "app/widgets/UErrorLog.h"

#include <memory>

#include <QEvent>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "app/ULangMain.h"
#include "app/widgets/UGlobals.Forms.h"
#include "app/widgets/Utils.Vcl.Fct.h"
#include "gaeb/RUZU.Proj.BQ.Dev.Errors.h"
#include "text/RTFContainer.h"
#include "text/widgets/QtRichEditor.h"
#include "text/widgets/RichTextControl.h"

using namespace Qt::StringLiterals;

namespace {

// Page margins of the printed log, in millimetres.
constexpr int kMarginLeft = 25, kMarginTop = 20, kMarginRight = 15, kMarginBottom = 20;

// TMMToTwips is given thousandths of a millimetre: 25 mm go in as 25000.
int32_t MmToTwips(int mm) { return TRTFEditor::TMMToTwips(mm * 1000); }

bool PrinterListed() { return !QPrinterInfo::availablePrinterNames().isEmpty(); }

}  // namespace

TwnErrorLog::TwnErrorLog(QWidget* parent)
    : TFormEx(parent),
      RichEdit(new text::widgets::RichTextControl(this)),
      btPrint(new QPushButton(u"&Drucken"_s, this)),
      btOk(new QPushButton(u"&Ok"_s, this)),
      btAbort(new QPushButton(u"&Schließen"_s, this)) {
  setObjectName(u"wnErrorLog"_s);
  setWindowTitle(u"Fehlerprotokoll"_s);
  RichEdit->setObjectName(u"RichEdit"_s);
  RichEdit->Editor().SetReadOnly(true);
  RichEdit->setFocusPolicy(Qt::NoFocus);
  // The pane may have no engine; then only the styling is skipped.
  if (text::widgets::QtRichEditor* engine = RichEdit->Engine()) {
    QTextEdit* edit = engine->Edit();
    edit->setFrameShape(QFrame::NoFrame);
    edit->setFocusPolicy(Qt::NoFocus);
    QPalette colours = edit->palette();
    // The text area takes the button colour, so it looks like part of the dialog and not like an
    // input field.
    colours.setBrush(QPalette::Base, palette().brush(QPalette::Button));
    edit->setPalette(colours);
  }
  btPrint->setObjectName(u"btPrint"_s);
  btOk->setObjectName(u"btOk"_s);
  // Hidden until SetMakeResult(true) asks for a result.
  btOk->setVisible(false);
  btAbort->setObjectName(u"btAbort"_s);
  btAbort->setDefault(true);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btPrint);
  buttons->addStretch(1);
  buttons->addWidget(btOk);
  buttons->addWidget(btAbort);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(RichEdit, 1);
  layout->addLayout(buttons);
  resize(683, 464);

  connect(btPrint, &QPushButton::clicked, this, [this] { RunGuarded([this] { btPrintClick(); }); });
  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btAbort, &QPushButton::clicked, this, &QDialog::reject);
  Loaded();
  // Follows resize(), because the form's present geometry is passed on as the starting point for
  // the placement.
  RestoreFormPlacement(*this);
  CenterToAct();
  UpdatePrintButton();
}

bool TwnErrorLog::ShowDlg(const QStringList& errors, bool make_result, QWidget* parent) {
  TwnErrorLog form(parent);
  form.SetErrors(errors);
  form.SetMakeResult(make_result);
  return form.exec() == QDialog::Accepted;
}

bool TwnErrorLog::ShowDlg(const QString& errors, bool make_result, QWidget* parent) {
  return ShowDlg(ErrorLines(errors), make_result, parent);
}

void TwnErrorLog::SetErrors(const QStringList& errors) {
  TRTFEditor& editor = RichEdit->Editor();
  // One message per line, joined into a single text for the editor.
  editor.SetText(errors.join(u"\r\n"_s));
  editor.SetSelStart(0);
}

void TwnErrorLog::SetMakeResult(bool value) {
  FMakeResult = value;
  btOk->setVisible(value);
  // Exactly one of the two buttons is the default, so Enter confirms only when a result is wanted.
  btOk->setDefault(value);
  btAbort->setDefault(!value);
  btAbort->setText(value ? u"Abbrechen"_s : u"&Schließen"_s);
}

void TwnErrorLog::UpdatePrintButton() { btPrint->setEnabled(PrinterListed()); }

void TwnErrorLog::btPrintClick() {
  text::widgets::QtRichEditor* engine = RichEdit->Engine();
  // Without an engine there is nothing to print, so the printer dialog is not shown.
  if (engine == nullptr) return;
  QPrinter printer;
  // The dialog writes the user's choices into this printer object, the same one that Print
  // receives below.
  QPrintDialog dialog(&printer, this);
  dialog.setOption(QAbstractPrintDialog::PrintCollateCopies);
  printer.setCollateCopies(true);
  if (dialog.exec() != QDialog::Accepted) return;
  engine->Print(windowTitle(), MmToTwips(kMarginLeft), MmToTwips(kMarginTop), MmToTwips(kMarginRight),
                MmToTwips(kMarginBottom), &printer);
}

void TwnErrorLog::changeEvent(QEvent* event) {
  // The event also arrives when the window loses activation. Checking on return picks up a printer
  // installed or removed meanwhile.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) UpdatePrintButton();
  TFormEx::changeEvent(event);
}

void TwnErrorLog::closeEvent(QCloseEvent* event) {
  // Stored first, so the write does not depend on what the base class does with the event.
  StoreFormPlacement(*this);
  TFormEx::closeEvent(event);
}

QStringList ErrorLines(const QString& text) {
  QString uniform = text;
  // CR LF has to be replaced before the single CR, otherwise each pair would give two breaks.
  // "a\r\nb\rc\n" becomes "a\nb\nc\n".
  uniform.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
  QStringList lines = uniform.split(u'\n');
  // Drops one empty piece at most: "a\n" gives one line, "a\n\n" gives "a" and an empty line. An
  // empty text splits into one empty piece and so gives no lines.
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  return lines;
}

QStringList ErrorLines(const TItemErrors& errors) {
  QString text;
  for (int i = 0; i < errors.FullCount(); ++i) {
    const TItemError& entry = errors.GetItem(i);
    const bool critical = entry.Kind() == iekCriticalError || entry.Kind() == iekCriticalItemError;
    // The mark is put before the whole entry, so only the first line of a critical entry with
    // several lines carries it.
    text += (critical ? ULangMain::sCAP_CRITICAL_MARK() + entry.Error() : entry.Error()) + u"\r\n"_s;
  }
  return ErrorLines(text);
}

void ShowWriteErrorDlg(const QString& message, const QStringList& errors, QWidget* parent) {
  bool open_log = false;
  {
    // The box lives in this inner block and is gone before the log opens.
    const std::unique_ptr<QMessageBox> box =
        CreateCenteredMessageDialog(message, mtWarning, QMessageBox::Ok | QMessageBox::YesToAll, QMessageBox::Ok);
    // YesToAll serves only as an identifier for the second button, whose caption is replaced.
    // Closing the box in another way does not open the log.
    box->button(QMessageBox::YesToAll)->setText(u"&Fehlerprotokoll"_s);
    open_log = box->exec() == QMessageBox::YesToAll;
  }
  if (open_log) TwnErrorLog::ShowDlg(errors, false, parent);
}
