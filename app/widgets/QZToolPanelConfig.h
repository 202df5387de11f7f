// "Werkzeugleiste konfigurieren": a check list of the controls of a tool bar that the user may hide,
// each shown with its hint and a picture of itself; OK makes the checked ones visible, the others
// hidden, applies the group spacers and tells the bar (which keeps the choice in the settings).
#pragma once

#include <functional>
#include <vector>

#include <QPointer>

#include "app/widgets/QZToolBar.h"
#include "foundation/widgets/FormsEx.h"

class QListWidget;
class QPushButton;

class TwnQZToolPosConfig : public TFormEx {
  Q_OBJECT

 public:
  explicit TwnQZToolPosConfig(QWidget* parent = nullptr);

  // Modeless: the window already open for `bar` comes up again, else a new one, owned by the bar's
  // widget and freed when closed; `on_changed` runs after OK.
  static void ShowDlg(TQZ_ToolBar& bar, std::function<void()> on_changed);
  // Modal: true after OK.
  static bool ShowDlg(TQZ_ToolBar& bar);

  [[nodiscard]] TQZ_ToolBar* ToolBar() const { return FToolBar; }
  // Fills the list: one checked or unchecked row per control that may be hidden and is no spacer.
  void SetToolBar(TQZ_ToolBar* bar);
  void SetOnChanged(std::function<void()> on_changed) { FOnChanged = std::move(on_changed); }

  QListWidget* lvSBT;
  QWidget* Panel1;
  QPushButton* btOk;
  QPushButton* Button2;

 private:
  void btOkClick();

  QPointer<TQZ_ToolBar> FToolBar;
  std::vector<int> FRowItems;  // the bar's item index of each row
  std::function<void()> FOnChanged;
};
