// The dialog that asks the user to confirm a currency's Euro factor.
#pragma once

#include "foundation/widgets/FormsEx.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TCurr;

class TFCurrDate : public TFormEx {
 public:
  explicit TFCurrDate(QWidget* parent = nullptr);

  // False for no currency; otherwise true when the user confirms (the factor is then stored and
  // counts as set today).
  static bool ConfirmEuroFaktor(TCurr* curr);

  [[nodiscard]] TCurr* Curr() const { return FCurr; }
  void SetCurr(TCurr* curr);
  // Stores the factor; raises an Exception with the German message when it is not above 0.
  void btOkClick();

  QLabel* lbMsg;
  QLineEdit* edFaktor;
  QPushButton* btOk;
  QPushButton* Button2;

 private:
  TCurr* FCurr = nullptr;  // borrowed
};
