/*
 * Copies the permitted properties of a linked action to a tool button and decides what a click on
 * the main part triggers. SetAction takes over the first state and subscribes to the action;
 * ActionChanged then compares the action with the snapshot in FSeen, since the changed signal does
 * not tell which property changed.
 */
#include "app/widgets/SbtEx.h"

#include <QAction>
#include <QMenu>

TSpeedButtonEx::TSpeedButtonEx(QWidget* parent) : QToolButton(parent) {
  setAutoRaise(true);
  resize(25, 25);
  connect(this, &QToolButton::clicked, this, &TSpeedButtonEx::MainPartClicked);
}

void TSpeedButtonEx::SetMenu(QMenu* menu) {
  if (FMenu == menu) return;
  // Must run before FMenu is replaced: an item of the outgoing menu would otherwise remain the
  // target of main-part clicks.
  if (FMenuItem && FMenu && FMenu->actions().contains(FMenuItem.data())) FMenuItem = nullptr;
  if (FMenu) disconnect(FMenu, nullptr, this, nullptr);
  FMenu = menu;
  setMenu(menu);
  setPopupMode(menu ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
  if (menu) {
    connect(menu, &QMenu::aboutToShow, this, [this] {
      if (OnShowMenu) OnShowMenu(*this);
    });
  }
  updateGeometry();
}

void TSpeedButtonEx::SetMenuItem(QAction* item) {
  FMenuItem = item;
  if (item && FMenuSetCaption) setText(item->text());
}

void TSpeedButtonEx::ShowMenu() {
  if (FMenu) showMenu();
}

void TSpeedButtonEx::SetAction(QAction* action) {
  if (FAction) disconnect(FAction, nullptr, this, nullptr);
  FAction = action;
  FSeen = {};
  if (!action) return;
  connect(action, &QAction::changed, this, [this] { ActionChanged(false); });
  ActionChanged(true);
}

void TSpeedButtonEx::ActionChanged(bool check_defaults) {
  if (!FAction) return;
  const QAction& a = *FAction;
  const bool first = check_defaults;
  if (Allows(aacCaption) && (first ? (text().isEmpty() || text() == objectName()) : a.text() != FSeen.text)) {
    setText(a.text());
  }
  if (Allows(aacHint) && (first ? toolTip().isEmpty() : a.toolTip() != FSeen.tool_tip)) setToolTip(a.toolTip());
  if (Allows(aacEnabled) && (first ? isEnabled() : a.isEnabled() != FSeen.enabled)) setEnabled(a.isEnabled());
  if (Allows(aacVisible) && (first ? !isHidden() : a.isVisible() != FSeen.visible)) setVisible(a.isVisible());
  if (Allows(aacImage) && (first ? icon().isNull() : a.icon().cacheKey() != FSeen.icon.cacheKey())) {
    setIcon(a.icon());
  }
  if (Allows(aacChecked) && (first || a.isChecked() != FSeen.checked || a.isCheckable() != FSeen.checkable)) {
    // Checkable goes first, because a button that is not checkable ignores setChecked().
    setCheckable(a.isCheckable());
    setChecked(a.isChecked());
  }
  // Records the properties that are not allowed too, so allowing one later takes over its next
  // change, not those already past.
  FSeen = {a.text(), a.toolTip(), a.icon(), a.isEnabled(), a.isVisible(), a.isChecked(), a.isCheckable()};
}

// The menu item wins over the linked action and does not depend on aacOnClick.
void TSpeedButtonEx::MainPartClicked() {
  if (FMenuItem) {
    FMenuItem->trigger();
  } else if (FAction && Allows(aacOnClick)) {
    FAction->trigger();
  }
}
