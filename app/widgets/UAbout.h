// The about box: product name, version, copyright, the maker's contact texts and web address, and the
// program's build. The web address and the contact texts are settings of the form
// ("Kalmex32\wnAbout": "Web", "Comments", "Label8"), empty by default.
#pragma once

#include "foundation/widgets/FormsEx.h"

class QFrame;
class QLabel;
class QPushButton;

class TwnAbout : public TFormEx {
  Q_OBJECT

 public:
  // Shows the box modally over `owner`.
  static void ShowAbout(QWidget* owner);

  explicit TwnAbout(QWidget* owner = nullptr);

  QFrame* paInfo;
  QLabel* Image1;
  QLabel* ProductName;
  QLabel* lbVersion;
  QLabel* lbCopyright;
  QLabel* Comments;
  QLabel* Label8;
  QLabel* Label7;
  QLabel* lbWeb;
  QLabel* lbBuild;
  QPushButton* OKButton;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetWebUnderline(bool underline);
};
