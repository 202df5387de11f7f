/*
 * Shows an embedded rich text in a modal window and handles clicks on its links. The constructor
 * builds the control and the link menu and connects the engine's click callback to LinkClick; the
 * text itself is loaded at the first show. A right click keeps the address in FURL, which the two
 * menu actions read when they are chosen.
 */
#include "app/widgets/ULicense.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QVBoxLayout>

#include "app/widgets/LangClient.h"
#include "foundation/Utils.FileTools.h"
#include "text/widgets/QtRichEditor.h"
#include "text/widgets/RichTextControl.h"

using namespace Qt::StringLiterals;

// Outside any namespace, as Q_INIT_RESOURCE requires.
static void InitLicenseResources() { Q_INIT_RESOURCE(help); }

TwnLicense::TwnLicense(QWidget* owner) : TFormEx(owner) {
  setObjectName(u"wnLicense"_s);
  setWindowTitle(u"Info zum Programm"_s);
  resize(768, 584);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  reLicense = new text::widgets::RichTextControl(this);
  reLicense->setObjectName(u"reLicense"_s);
  reLicense->setFocusPolicy(Qt::NoFocus);
  reLicense->Editor().SetReadOnly(true);
  layout->addWidget(reLicense);
  PopupLink = new QMenu(this);
  PopupLink->setObjectName(u"PopupLink"_s);
  mniOpen = PopupLink->addAction(u"&Öffnen"_s);
  mniOpen->setObjectName(u"mniOpen"_s);
  mniCopy = PopupLink->addAction(u"&Kopieren"_s);
  mniCopy->setObjectName(u"mniCopy"_s);
  // Reads FURL when triggered, so one menu serves whichever link was clicked last.
  connect(mniOpen, &QAction::triggered, this, [this] { ShellOpen(nullptr, FURL, true); });
  connect(mniCopy, &QAction::triggered, this, [this] { QApplication::clipboard()->setText(FURL); });
  // Without an engine the text is still shown, but no clicks on links arrive.
  if (text::widgets::QtRichEditor* engine = reLicense->Engine()) {
    engine->SetAutoURLDetect(true);
    engine->OnURLMouseClick = [this](const QString& url, Qt::MouseButton button, Qt::KeyboardModifiers shift, int,
                                     int) { LinkClick(url, button, shift, QCursor::pos()); };
  }

  auto* lang = new TLangClient(*this, u"TwnLicense"_s);
  lang->Loaded();
  Loaded();
  CenterToAct();
}

// The window lives on the stack; exec returns only once it is closed.
void TwnLicense::ShowDlg(QWidget* owner) {
  TwnLicense license(owner);
  license.exec();
}

// Gives an empty array when the resource cannot be opened.
QByteArray TwnLicense::LicenseRTF() {
  InitLicenseResources();
  QFile file(u":/help/license.rtf"_s);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TwnLicense::showEvent(QShowEvent* event) {
  TFormEx::showEvent(event);
  if (FLoaded) return;
  FLoaded = true;
  reLicense->Editor().SetRTF(LicenseRTF());
}

void TwnLicense::LinkClick(const QString& url, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                           const QPoint& global_pos) {
  // Only Shift, Ctrl and Alt suppress the click; other modifiers, such as the keypad's, let it
  // through.
  if ((modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) != 0) return;
  if (button == Qt::LeftButton) {
    ShellOpen(nullptr, url, true);
  } else if (button == Qt::RightButton) {
    // Must be stored before the menu opens, as popup returns at once and the action runs later.
    FURL = url;
    PopupLink->popup(global_pos);
  }
}
