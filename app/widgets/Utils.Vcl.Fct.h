// The dialog helpers the windows share: where dialogs are centred (the active window, else the
// first visible window, else the screen's work area), a message box centred there, and a message box
// with a check box asking whether to show the message again. The box's title is the type's caption
// ("Information", "Warnung", "Fehler", "Bestätigen"; language-file keys "Utils.Vcl.Fct." + name).
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include <QMessageBox>
#include <QPixmap>
#include <QRect>
#include <QString>

class QWidget;

enum TMsgDlgType : uint8_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// The caption of a message box of `type` (empty for mtCustom).
[[nodiscard]] QString MsgDlgTypeCaption(TMsgDlgType type);

// The rectangle dialogs are centred on.
[[nodiscard]] QRect GetActiveFormRect();
// Centres `form` on GetActiveFormRect, kept inside its monitor's work area.
void CenterFormToActive(QWidget& form);

// A message box of `type` with `buttons`, centred on the active window; `default_button` (unless
// NoButton) gets the focus. The caller owns it.
[[nodiscard]] std::unique_ptr<QMessageBox> CreateCenteredMessageDialog(const QString& message, TMsgDlgType type,
                                                                       QMessageBox::StandardButtons buttons,
                                                                       QMessageBox::StandardButton default_button);
// CreateCenteredMessageDialog with a check box in the state `checked` whose caption is
// `check_caption`, or "Diese %s wieder anzeigen?" with the box's type caption when that is empty.
// With y >= 0 / x >= 0 the box is moved there.
[[nodiscard]] std::unique_ptr<QMessageBox> CreateCheckBoxDialog(const QString& message, TMsgDlgType type,
                                                                QMessageBox::StandardButtons buttons, int y, int x,
                                                                QMessageBox::StandardButton default_button,
                                                                const QString& check_caption, bool checked);
// Shows that box modally; `checked` takes the check box's state. Returns the button chosen.
int MessageDlgWithCheckBox(const QString& message, TMsgDlgType type, QMessageBox::StandardButtons buttons, int y, int x,
                           QMessageBox::StandardButton default_button, const QString& check_caption, bool& checked);

// The program logo; this program has none, so always a null pixmap.
[[nodiscard]] QPixmap CreateLogo();
