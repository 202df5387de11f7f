/*
 * Places dialogs over the window the user is working in and builds the shared message boxes on
 * that. GetActiveFormRect chooses the target rectangle, CenterFormToActive moves a form onto it,
 * and both box builders call it once the box has its size. The check-box variant extends the plain
 * box and centres it a second time; MessageDlgWithCheckBox runs the result and hands the state
 * back.
 */
#include "app/widgets/Utils.Vcl.Fct.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "app/Utils.Vcl.Fct.h"
#include "foundation/Utils.LangText.h"
#include "foundation/Utils.StrFct.h"

using namespace Qt::StringLiterals;

QString MsgDlgTypeCaption(TMsgDlgType type) {
  switch (type) {
    case mtWarning:
      return GetLangText(u"Utils.Vcl.Fct.SMsgDlgWarning"_s, u"Warnung"_s);
    case mtError:
      return GetLangText(u"Utils.Vcl.Fct.SMsgDlgError"_s, u"Fehler"_s);
    case mtInformation:
      return GetLangText(u"Utils.Vcl.Fct.SMsgDlgInformation"_s, u"Information"_s);
    case mtConfirmation:
      return GetLangText(u"Utils.Vcl.Fct.SMsgDlgConfirm"_s, u"Bestätigen"_s);
    case mtCustom:
      break;
  }
  return {};
}

QRect GetActiveFormRect() {
  if (const QWidget* active = QApplication::activeWindow()) return active->frameGeometry();
  for (const QWidget* w : QApplication::topLevelWidgets()) {
    // normalGeometry gives a maximized window's restored rectangle, so the dialog is centred on
    // that and not on the whole screen.
    if (w->isVisible() && !w->isMinimized()) return w->normalGeometry();
  }
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

void CenterFormToActive(QWidget& form) {
  std::vector<MonitorInfo> monitors;
  for (const QScreen* screen : QGuiApplication::screens()) {
    monitors.push_back({screen->geometry(), screen->availableGeometry(), int(screen->logicalDotsPerInch())});
  }
  const QScreen* screen = form.screen() ? form.screen() : QGuiApplication::primaryScreen();
  const QRect fallback = screen ? screen->availableGeometry() : QRect();
  const QSize size = form.size().isValid() ? form.size() : form.sizeHint();
  form.move(CenterFormInRect(size, GetActiveFormRect(), monitors, fallback).topLeft());
}

namespace {

QMessageBox::Icon IconOf(TMsgDlgType type) {
  switch (type) {
    case mtWarning:
      return QMessageBox::Warning;
    case mtError:
      return QMessageBox::Critical;
    case mtInformation:
      return QMessageBox::Information;
    case mtConfirmation:
      return QMessageBox::Question;
    case mtCustom:
      break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

std::unique_ptr<QMessageBox> CreateCenteredMessageDialog(const QString& message, TMsgDlgType type,
                                                         QMessageBox::StandardButtons buttons,
                                                         QMessageBox::StandardButton default_button) {
  // The active window becomes the parent, so the caller has to release the box before that window
  // is destroyed, which would delete its children too.
  auto box = std::make_unique<QMessageBox>(IconOf(type), MsgDlgTypeCaption(type), message, buttons,
                                           QApplication::activeWindow());
  if (default_button != QMessageBox::NoButton) box->setDefaultButton(default_button);
  // The box has no final size until it is laid out, so adjustSize has to come before centring.
  box->adjustSize();
  CenterFormToActive(*box);
  return box;
}

std::unique_ptr<QMessageBox> CreateCheckBoxDialog(const QString& message, TMsgDlgType type,
                                                  QMessageBox::StandardButtons buttons, int y, int x,
                                                  QMessageBox::StandardButton default_button,
                                                  const QString& check_caption, bool checked) {
  std::unique_ptr<QMessageBox> box = CreateCenteredMessageDialog(message, type, buttons, default_button);
  QString caption = check_caption;
  if (caption.isEmpty()) {
    const QString pattern = GetLangText(u"Utils.Vcl.Fct.sShowAgain"_s, u"Diese %s wieder anzeigen?"_s);
    // With mtWarning the default pattern gives "Diese Warnung wieder anzeigen?"; a pattern that
    // cannot be formatted is shown as it stands.
    caption = TrySafeFormat(pattern, {FormatArg(box->windowTitle())}).value_or(pattern);
  }
  auto* check = new QCheckBox(caption, box.get());
  check->setObjectName(u"cbShowAgain"_s);
  check->setChecked(checked);
  box->setCheckBox(check);
  // The check box changes the space the box needs, so the size and centre worked out before it was
  // added no longer fit.
  box->adjustSize();
  CenterFormToActive(*box);
  // A negative coordinate keeps the centred one: y = 40 with x = -1 moves the box only vertically.
  if (y >= 0 || x >= 0) box->move(x >= 0 ? x : box->x(), y >= 0 ? y : box->y());
  return box;
}

int MessageDlgWithCheckBox(const QString& message, TMsgDlgType type, QMessageBox::StandardButtons buttons, int y, int x,
                           QMessageBox::StandardButton default_button, const QString& check_caption, bool& checked) {
  std::unique_ptr<QMessageBox> box =
      CreateCheckBoxDialog(message, type, buttons, y, x, default_button, check_caption, checked);
  const int result = box->exec();
  // Read after exec whichever button closed the box, so cancelling also passes on a changed check
  // box.
  checked = box->checkBox()->isChecked();
  return result;
}

QPixmap CreateLogo() { return {}; }
