// The dialog that edits the discount of a whole BQ in percent. The value is nullable: an empty field
// means no discount. A text that is no number, or a percentage outside 0 to 100, is refused with a
// message that names the BQ and quotes the text, and the dialog stays open; so is a paste of several
// values or of no number (the field keeps its text). GUI thread only.
#pragma once

#include "foundation/Utils.ZVBtypes.h"
#include "foundation/widgets/FormsEx.h"

class QLabel;
class QPushButton;
class TAlNumEdit;

class TwnBQDiscountEdit : public TFormEx {
  Q_OBJECT

 public:
  // Shows `val` (empty when null, else in the program's format settings) modally for the BQ named
  // `bq` in messages ("LV 1"). On OK `val` takes the entered percentage (null for an empty text) and
  // the result is true; Cancel leaves it as it was and gives false.
  static bool ShowDlg(TDouble& val, const QString& bq = QString());

  explicit TwnBQDiscountEdit(QWidget* parent = nullptr);

  [[nodiscard]] TDouble Value() const { return FValue; }
  void SetValue(const TDouble& value);

  QLabel* lbDescritpion;
  TAlNumEdit* edVal;
  QLabel* lbUnit;
  QPushButton* btOk;
  QPushButton* btAbort;

 private:
  // Converts the text; raises EConvertError for a text that is no number and Exception for a
  // percentage outside 0 to 100 (the dialog stays open).
  void btOkClick();

  TDouble FValue;  // the value confirmed by OK
  QString FBQ;     // the BQ in messages
};
