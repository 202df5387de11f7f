// The settings access of windows and controls: the folder of a control is "Kalmex32" \ its window's
// object name [\ its own object name], and a window's placement is restored from and stored to that
// folder ("L", "T", "W", "H" of the normal bounds, "WS" 1 when maximised, "DPI" the screen's logical
// DPI). GUI thread only.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The chain of names of a control's settings folder: its window's object name, then its own when it
// is not the window itself.
[[nodiscard]] QStringList CompSettingsNames(const QWidget& control);
[[nodiscard]] QString ReadSetting(const QWidget& control, const QString& name, const QString& def);
void WriteSetting(const QWidget& control, const QString& name, const QString& text);
// The stored integer scaled from the stored DPI of the control's window to its screen's logical DPI.
[[nodiscard]] int ReadSettingScaled(const QWidget& control, const QString& name, int def);

// Applies the stored placement of a window (before or after it is shown): a rectangle on no screen
// is centred on the window's screen, a stored DPI that differs from the screen's scales it, "WS" 1
// maximises while the normal bounds stay the stored ones.
void RestoreFormPlacement(QWidget& form);
// Stores the normal bounds (normalGeometry), the maximised state and the screen's DPI.
void StoreFormPlacement(QWidget& form);
