// The dialog that defines a new user currency or changes a user currency of the main currency list.
#pragma once

#include <QString>

#include "foundation/widgets/FormsEx.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TCurr;

class TwnCurrChange : public TFormEx {
 public:
  explicit TwnCurrChange(QWidget* parent = nullptr);

  // Shows the dialog modally: changes `curr` (only a user currency; any other gives null at once), or
  // defines a new currency with `opt_str`'s candidate names (one per line) when `curr` is null.
  // Returns the defined or changed currency of CurrList() when the user accepts, else null.
  static TCurr* ChangeCurr(TCurr* curr, const QString& opt_str);

  [[nodiscard]] TCurr* Curr() const { return FCurr; }
  void SetCurr(TCurr* curr) { FCurr = curr; }
  [[nodiscard]] const QString& OptStr() const { return FOptStr; }
  void SetOptStr(const QString& value) { FOptStr = value; }

  // Fills caption and fields from the currency or the candidate names (done on the first showing).
  void Prepare();
  // Checks the input and stores it; raises an Exception with the German message (focus on the field
  // at fault) and leaves the dialog open when a check fails.
  void btOkClick();
  void CheckOk();

  QLineEdit* edDisplay;
  QLineEdit* edISO;
  QLineEdit* edShort;
  QLineEdit* edFaktor;
  QPushButton* btOk;
  QPushButton* Button2;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TCurr* FCurr = nullptr;  // borrowed from CurrList()
  QString FOptStr;
  bool FPrepared = false;
};

// Installs the key and text filters of a factor field: digits and one decimal separator of the
// program's settings; a pasted text keeps its digits and its last separator.
void InstallFaktorFilter(QLineEdit& edit);
// Keeps digits and the last decimal separator of `text`.
[[nodiscard]] QString FilterFaktorText(const QString& text, QChar separator);
