/*
 * Links widgets to the settings functions that work with lists of names. CompSettingsNames turns a
 * control into such a list, and the overloads here pass it on, some with the screen's DPI. For
 * placement, the live state of form and monitors is collected here, while PlaceForm decides on the
 * rectangle that is then applied.
 */
#include "app/widgets/UGlobals.Forms.h"

#include <vector>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "app/UGlobals.h"

namespace {

std::vector<MonitorInfo> Monitors() {
  std::vector<MonitorInfo> monitors;
  for (const QScreen* screen : QGuiApplication::screens()) {
    monitors.push_back({screen->geometry(), screen->availableGeometry(), int(screen->logicalDotsPerInch())});
  }
  return monitors;
}

int ScreenDPI(const QWidget& w) {
  const QScreen* screen = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
  // Without any screen 96 DPI is assumed.
  return screen ? int(screen->logicalDotsPerInch()) : 96;
}

}  // namespace

QStringList CompSettingsNames(const QWidget& control) {
  const QWidget* window = control.window();
  // The window's name comes first. A control inside it adds its own; a window passed itself gives
  // a single name.
  QStringList names{window->objectName()};
  if (window != &control) names.append(control.objectName());
  return names;
}

QString ReadSetting(const QWidget& control, const QString& name, const QString& def) {
  return ReadSetting(CompSettingsNames(control), name, def);
}

void WriteSetting(const QWidget& control, const QString& name, const QString& text) {
  WriteSetting(CompSettingsNames(control), name, text);
}

int ReadSettingScaled(const QWidget& control, const QString& name, int def) {
  return ReadSettingScaled(CompSettingsNames(control), name, def, ScreenDPI(control));
}

void RestoreFormPlacement(QWidget& form) {
  const std::vector<MonitorInfo> monitors = Monitors();
  int own = -1;
  for (size_t i = 0; i < monitors.size(); ++i) {
    // The form's screen is recognised by its geometry. Without a match the first monitor is used,
    // and -1 remains only when there is none.
    if (form.screen() && monitors[i].bounds == form.screen()->geometry()) own = int(i);
  }
  if (own < 0 && !monitors.empty()) own = 0;
  const QRect current = form.isVisible() ? form.normalGeometry() : form.geometry();
  const FormPlacement placement = PlaceForm(ReadStoredPlacement(CompSettingsNames(form)), current, form.isWindow(),
                                            form.windowState().testFlag(Qt::WindowMaximized), monitors, own);
  // Maximizing is lifted before setGeometry, so that the rectangle becomes the normal one to which
  // the form returns, and is set again afterwards if wanted.
  if (form.windowState().testFlag(Qt::WindowMaximized)) form.setWindowState(form.windowState() & ~Qt::WindowMaximized);
  form.setGeometry(placement.bounds);
  if (placement.maximized) form.setWindowState(form.windowState() | Qt::WindowMaximized);
}

void StoreFormPlacement(QWidget& form) {
  const bool maximized = form.windowState().testFlag(Qt::WindowMaximized);
  // The unmaximized rectangle is stored, with the maximized state beside it; if Qt has no valid
  // one, the present geometry stands in.
  QRect normal = form.normalGeometry();
  if (!normal.isValid()) normal = form.geometry();
  StoreFormPlacement(CompSettingsNames(form), normal, maximized, ScreenDPI(form));
}
