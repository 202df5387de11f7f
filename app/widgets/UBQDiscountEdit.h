// The dialog that edits the discount of a whole BQ in percent. The value is nullable: an empty field
// means no discount. A text that is no number is refused with the conversion error and the dialog
// stays open. GUI thread only.
#pragma once

#include "foundation/Utils.ZVBtypes.h"
#include "foundation/widgets/FormsEx.h"

class QLabel;
class QPushButton;
class TAlNumEdit;

class TwnBQDiscountEdit : public TFormEx {
  Q_OBJECT

 public:
  // Shows `val` (empty when null, else in the program's format settings) modally. On OK `val` takes
  // the entered percentage (null for an empty text) and the result is true; Cancel leaves it as it
  // was and gives false.
  static bool ShowDlg(TDouble& val);

  explicit TwnBQDiscountEdit(QWidget* parent = nullptr);

  [[nodiscard]] TDouble Value() const { return FValue; }
  void SetValue(const TDouble& value);

  QLabel* lbDescritpion;
  TAlNumEdit* edVal;
  QLabel* lbUnit;
  QPushButton* btOk;
  QPushButton* btAbort;

 private:
  // Converts the text; raises EConvertError for a text that is no number (the dialog stays open).
  void btOkClick();

  TDouble FValue;  // the value confirmed by OK
};
