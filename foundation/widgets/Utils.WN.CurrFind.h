// The dialog in which the user picks a currency of the main list that a name did not identify, or
// defines or changes one.
#pragma once

#include <QString>

#include "foundation/widgets/FormsEx.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class TCurr;

class TFCurrFind : public TFormEx {
 public:
  explicit TFCurrFind(QWidget* parent = nullptr);

  // Shows the dialog modally; the currency of the selected row when the user accepts, else null.
  static TCurr* FindUnknownCurr(const QString& names, bool as_target);

  [[nodiscard]] bool Target() const { return FTarget; }
  void SetTarget(bool value);
  [[nodiscard]] const QString& CurrStr() const { return FCurrStr; }
  void SetCurrStr(const QString& value);
  // One row per currency of CurrList(); the row of `select` is selected.
  void FillList(const TCurr* select);
  [[nodiscard]] TCurr* SelectedCurr() const;

  QLabel* lbMsg;
  QTreeWidget* lvCurrs;
  QPushButton* btOk;
  QPushButton* btAbort;
  QPushButton* btDefine;
  QPushButton* btChange;

 private:
  void SelectionChanged();

  bool FTarget = false;
  QString FCurrStr;
};

// Installs the dialogs as the currency converter's hooks for unknown names and unconfirmed factors.
void InstallCurrencyDialogs();
