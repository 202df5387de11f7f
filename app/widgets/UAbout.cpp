/*
 * Builds a fixed-size information dialog from labels, fills them from the settings and from the
 * program file's version data, and makes one label act as a web link. The constructor does all the
 * building and filling; afterwards the work is done by eventFilter, which receives the mouse
 * events of the watched widgets, switches the link's underline and opens the address. ShowAbout
 * runs the dialog modally from the stack.
 */
#include "app/widgets/UAbout.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/widgets/LangClient.h"
#include "app/widgets/UGlobals.Forms.h"
#include "foundation/Utils.FileTools.h"
#include "foundation/Utils.StrFct.h"

using namespace Qt::StringLiterals;

TwnAbout::TwnAbout(QWidget* owner) : TFormEx(owner) {
  setObjectName(u"wnAbout"_s);
  setWindowTitle(u"Info"_s);
  setFixedSize(391, 438);
  paInfo = new QFrame(this);
  paInfo->setObjectName(u"paInfo"_s);
  paInfo->setFrameShape(QFrame::Panel);
  paInfo->setFrameShadow(QFrame::Sunken);
  paInfo->setGeometry(10, 10, 371, 371);
  auto* info = new QVBoxLayout(paInfo);
  // Each call appends to the layout, so the order of the calls below is the order from top to
  // bottom. Plain text format keeps markup in a stored or version text from being interpreted.
  auto label = [this, info](const char* name, const QString& text, bool bold = false) {
    auto* l = new QLabel(text, paInfo);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (bold) {
      QFont font = l->font();
      font.setBold(true);
      l->setFont(font);
    }
    info->addWidget(l);
    return l;
  };
  Image1 = new QLabel(paInfo);
  Image1->setObjectName(u"Image1"_s);
  Image1->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(64, 64));
  info->addWidget(Image1, 0, Qt::AlignHCenter);
  ProductName = label("ProductName", u"Corvan "_s, true);
  lbVersion = label("lbVersion", u"Version "_s, true);
  lbCopyright = label("lbCopyright", QString());
  Comments = label("Comments", ReadSetting(*this, u"Comments"_s, QString()));
  Label8 = label("Label8", ReadSetting(*this, u"Label8"_s, QString()));
  Label7 = label("Label7", u"Web:"_s);
  // Trimmed so that a setting of blanks counts as empty, which makes eventFilter ignore clicks on
  // the label.
  lbWeb = label("lbWeb", ReadSetting(*this, u"Web"_s, QString()).trimmed());
  lbWeb->setStyleSheet(u"color: blue"_s);
  lbWeb->setCursor(Qt::PointingHandCursor);
  lbBuild = label("lbBuild", u"Build: "_s);
  info->addStretch();
  OKButton = new QPushButton(u"&OK"_s, this);
  OKButton->setObjectName(u"OKButton"_s);
  OKButton->setDefault(true);
  OKButton->setGeometry(158, 396, 75, 25);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

  // The program file's version strings where it has them; the designed texts otherwise.
  const QString program = GetModuleFileNameEx();
  TNamedValuesR values;
  GetFileVersionInfoStrs(program, {u"ProductVersion"_s, u"LegalCopyright"_s}, values);
  if (values.NamedValuesExists(u"ProductVersion"_s))
    lbVersion->setText(lbVersion->text() + values.NamedValuesGet(u"ProductVersion"_s));
  if (values.NamedValuesExists(u"LegalCopyright"_s)) lbCopyright->setText(values.NamedValuesGet(u"LegalCopyright"_s));
  lbBuild->setText(lbBuild->text() + GetFileVersionStr(program));

  // Without mouse tracking Qt delivers move events only while a button is held. The dialog and the
  // frame are watched as well, since a move over them has to clear the underline.
  for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(paInfo), static_cast<QWidget*>(lbWeb)}) {
    w->setMouseTracking(true);
    w->installEventFilter(this);
  }
  for (QLabel* l : {ProductName, lbVersion, lbCopyright, Comments, Label8, Label7, lbBuild}) {
    l->setMouseTracking(true);
    l->installEventFilter(this);
  }

  auto* lang = new TLangClient(*this, u"TwnAbout"_s);
  lang->Loaded();
  Loaded();
  if (owner != nullptr) CenterTo(owner->window());
}

void TwnAbout::ShowAbout(QWidget* owner) {
  TwnAbout about(owner);
  about.exec();
}

void TwnAbout::SetWebUnderline(bool underline) {
  QFont font = lbWeb->font();
  // Move events arrive in quick succession; leaving early avoids setting the same font again for
  // each of them.
  if (font.underline() == underline) return;
  font.setUnderline(underline);
  lbWeb->setFont(font);
}

bool TwnAbout::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseMove) SetWebUnderline(watched == lbWeb);
  // The release is consumed only when there is an address to open; with an empty label it goes on
  // to the base class like other events.
  if (watched == lbWeb && event->type() == QEvent::MouseButtonRelease && !lbWeb->text().isEmpty()) {
    SetWebUnderline(false);
    ShellOpen(nullptr, u"http://"_s + lbWeb->text(), true);
    return true;
  }
  return TFormEx::eventFilter(watched, event);
}
