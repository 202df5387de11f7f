// A tool button with an optional drop-down menu part (a click on the arrow opens the menu and fires
// no click), a menu item that a click on the main part triggers, and an action link whose linked
// properties can be chosen (AllowActionChange): a translated hint survives when the action is only
// enabled or disabled, because only properties that changed on the action are taken over.
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

enum TAllowActionChange : uint8_t {
  aacCaption,
  aacImage,
  aacHint,
  aacVisible,
  aacEnabled,
  aacOnClick,
  aacGroup,
  aacChecked,
};
using TAllowActionChanges = uint16_t;  // bit set of TAllowActionChange
constexpr TAllowActionChanges AacBit(TAllowActionChange change) { return TAllowActionChanges(1u << change); }

class TSpeedButtonEx : public QToolButton {
  Q_OBJECT

 public:
  explicit TSpeedButtonEx(QWidget* parent = nullptr);

  // The drop-down menu; with one the button shows its arrow part (MenuButtonPopup). Not owned.
  [[nodiscard]] QMenu* Menu() const { return FMenu; }
  void SetMenu(QMenu* menu);
  // A menu item that a click on the main part triggers instead of the button's own click. Not owned.
  [[nodiscard]] QAction* MenuItem() const { return FMenuItem; }
  void SetMenuItem(QAction* item);
  [[nodiscard]] bool MenuSetCaption() const { return FMenuSetCaption; }
  void SetMenuSetCaption(bool value) { FMenuSetCaption = value; }

  // The linked action (not owned): at linking the button takes, of the allowed properties, those it
  // still has at their defaults; afterwards every allowed property that changes on the action.
  [[nodiscard]] QAction* Action() const { return FAction; }
  void SetAction(QAction* action);
  [[nodiscard]] TAllowActionChanges AllowActionChange() const { return FAllowActionChange; }
  void SetAllowActionChange(TAllowActionChanges value) { FAllowActionChange = value; }

  // Fires OnShowMenu, then opens the menu below the button.
  void ShowMenu();
  std::function<void(TSpeedButtonEx&)> OnShowMenu;

 private:
  struct ActionState {
    QString text, tool_tip;
    QIcon icon;
    bool enabled = true, visible = true, checked = false, checkable = false;
  };
  void ActionChanged(bool check_defaults);
  void MainPartClicked();
  [[nodiscard]] bool Allows(TAllowActionChange change) const { return (FAllowActionChange & AacBit(change)) != 0; }

  QPointer<QMenu> FMenu;
  QPointer<QAction> FMenuItem;
  QPointer<QAction> FAction;
  ActionState FSeen;  // the action's properties as last taken over
  TAllowActionChanges FAllowActionChange =
      AacBit(aacHint) | AacBit(aacEnabled) | AacBit(aacOnClick) | AacBit(aacChecked);
  bool FMenuSetCaption = false;
};
