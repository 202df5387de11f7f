// The terms of use: a fixed rich text with links, shown modally. A left click on a link opens it, a
// right click offers to open or copy it.
#pragma once

#include <QString>

#include "foundation/widgets/FormsEx.h"

class QAction;
class QMenu;
class TLangClient;
namespace text::widgets {
class RichTextControl;
}

class TwnLicense : public TFormEx {
  Q_OBJECT

 public:
  static void ShowDlg(QWidget* owner);

  explicit TwnLicense(QWidget* owner = nullptr);

  // The terms as embedded in the program.
  [[nodiscard]] static QByteArray LicenseRTF();
  // What a click with `button` and `modifiers` on `url` does (the menu opens at `global_pos`).
  void LinkClick(const QString& url, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& global_pos);
  [[nodiscard]] const QString& URL() const { return FURL; }

  text::widgets::RichTextControl* reLicense;
  QMenu* PopupLink;
  QAction* mniOpen;
  QAction* mniCopy;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QString FURL;          // the link last right-clicked
  bool FLoaded = false;  // the text is loaded on the first showing only
};
