/*
 * Edits the text that a PrintController holds for one list kind. SetPrintOpts fills caption and
 * editor from the controller, and Store writes the text back and closes the dialog. The modified
 * flag of the editor's document links the two: filling clears it, the user's typing sets it, and
 * the Ok button follows it.
 */
#include "output/widgets/UWPEditOpts.h"

#include <exception>

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include "foundation/Utils.StrFct.h"
#include "output/Lang.Report.BQ.h"
#include "text/Utils.RTF.Hlp.h"
#include "text/widgets/NRichEd.h"
#include "text/widgets/QtRichEditor.h"

using namespace Qt::StringLiterals;
using output::widgets::PrintController;

TwnWPEditOpts::TwnWPEditOpts(PrintController& controller, QWidget* parent) : TFormEx(parent), FProj(controller) {
  setObjectName(u"wnWPEditOpts"_s);
  setWindowTitle(u"Einstellung %s"_s);
  resize(520, 260);
  reSignLinetext = new TCustomNRichEdit(this);
  reSignLinetext->setObjectName(u"reSignLinetext"_s);
  btnOk = new QPushButton(u"&Ok"_s, this);
  btnOk->setObjectName(u"btnOk"_s);
  btnOk->setDefault(true);
  btnOk->setEnabled(false);
  btnCancel = new QPushButton(u"&Abbrechen"_s, this);
  btnCancel->setObjectName(u"btnCancel"_s);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(reSignLinetext, 1);
  layout->addLayout(buttons);

  // Ok follows the document's modified flag, so each SetModified call in this class also affects
  // the button.
  connect(&reSignLinetext->Engine().Document(), &QTextDocument::modificationChanged, btnOk, &QPushButton::setEnabled);
  // Accepting is the last step of Store, so a failure before it leaves the dialog open with its
  // text.
  connect(btnOk, &QPushButton::clicked, this, [this] { RunGuarded([this] { Store(); }); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  Loaded();
  // The title still holds the pattern with its "%s" here. It has to be saved before SetPrintOpts
  // overwrites the title with the formatted caption.
  SetCaptionPattern(windowTitle());
}

TwnWPEditOpts::~TwnWPEditOpts() = default;

void TwnWPEditOpts::ShowDlg(PrintController& controller, uint8_t opts, QWidget* parent) {
  TwnWPEditOpts dialog(controller, parent);
  dialog.SetPrintOpts(opts);
  dialog.exec();
}

void TwnWPEditOpts::SetCaptionPattern(const QString& pattern) {
  FCap = pattern;
  SetPrintOpts(FPrintOpts);
}

void TwnWPEditOpts::SetPrintOpts(uint8_t opts) {
  FPrintOpts = opts;
  try {
    // A long list is titled alike with or without pictures (the titles name the list kinds with them).
    QString title = FProj.PrintTitle(opts);
    if (title.isEmpty() && (opts & output::widgets::kPoShort) == 0)
      title = FProj.PrintTitle(static_cast<uint8_t>(opts | output::widgets::kPoGraphics));
    setWindowTitle(SafeFormat(FCap, {title}));
  } catch (const std::exception&) {
    // The caption stays as it was.
  }
  reSignLinetext->Clear();
  reSignLinetext->Engine().SelectAll();
  reSignLinetext->NSelAttributes().SetName(font().family());
  // pointSize() is -1 for a font sized in pixels, hence the lower bound of 1.
  reSignLinetext->NSelAttributes().SetSize(std::max(1, font().pointSize()));
  // The text the list prints now: the stored one, else the standard signature line.
  QString text = FProj.PrintOptText(opts);
  if (text.isEmpty()) text = LangReportLV::sCAP_SignLine();
  // Stored RTF is passed as Latin-1 bytes, matching the conversion in Store; plain text takes the
  // attributes set above.
  if (HasRTFHeader(text))
    reSignLinetext->SetRTF(text.toLatin1());
  else
    reSignLinetext->SetSelText(text);
  // Selected, so that typing replaces it.
  reSignLinetext->Engine().SelectAll();
  // Filling the editor counts as a change too, so the flag is cleared only after it.
  reSignLinetext->Engine().SetModified(false);
  btnOk->setEnabled(false);
}

void TwnWPEditOpts::Store() {
  // Text of nothing but white space counts as empty and is stored as an empty string, which
  // SetPrintOpts answers with the standard signature line.
  const bool empty = reSignLinetext->NText().trimmed().isEmpty();
  FProj.SetPrintOptText(FPrintOpts, empty ? QString() : QString::fromLatin1(reSignLinetext->RTF()));
  reSignLinetext->Engine().SetModified(false);
  accept();
}
