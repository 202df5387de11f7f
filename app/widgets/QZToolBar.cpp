/*
 * Places a bar's controls one after another in rows, or in columns when the alignment is not
 * caLeft, and starts a new line where one is full or a control asks for it. FItems keeps the
 * controls in order, and hidden ones take no room. heightForWidth, sizeHint and setGeometry share
 * DoLayout, so measuring and placing follow the same rules. The user's choice of visible controls
 * is a list of names that SetSettingsKey restores and ChoiceMade stores, while the background is
 * painted through the palette of the parent widget.
 */
#include "app/widgets/QZToolBar.h"

#include <algorithm>

#include <QApplication>
#include <QLinearGradient>
#include <QPalette>
#include <QStyle>
#include <QWidget>

#include "app/UGlobals.h"
#include "app/widgets/QZToolPanelConfig.h"
#include "app/widgets/TPSpacer.h"

QWidget* TQZ_ToolBar::TToolControl::Control() const { return Item ? Item->widget() : nullptr; }

bool TQZ_ToolBar::TToolControl::IsSpacer() const { return qobject_cast<TSpacer*>(Control()) != nullptr; }

TQZ_ToolBar::TQZ_ToolBar(QWidget* parent) : QLayout(parent) {
  setContentsMargins(0, 0, 0, 0);
  setSpacing(0);
}

TQZ_ToolBar::~TQZ_ToolBar() {
  // The layout owns its items, and QLayout does not know this list, so they are freed here.
  // Deleting a widget's item leaves the widget alone; that belongs to its parent.
  for (TToolControl& item : FItems) delete item.Item;
}

TQZ_ToolBar::TToolControl& TQZ_ToolBar::AddControl(QWidget* control, TToolPosition position, int32_t group, bool wrap) {
  addWidget(control);  // addChildWidget + addItem
  // addWidget has just come back through addItem, which appends, so the last entry is the new one.
  // The reference returned points into FItems: use it before the list changes again.
  TToolControl& item = FItems.back();
  item.Positon = position;
  item.Group = group;
  item.Wrap = wrap;
  invalidate();
  return item;
}

void TQZ_ToolBar::addItem(QLayoutItem* item) { FItems.push_back(TToolControl{item}); }

QLayoutItem* TQZ_ToolBar::itemAt(int index) const {
  return index >= 0 && index < int(FItems.size()) ? FItems[size_t(index)].Item : nullptr;
}

// Hands the item over to the caller, who has to delete it. Null past the end is what ends the
// usual takeAt(0) loop.
QLayoutItem* TQZ_ToolBar::takeAt(int index) {
  if (index < 0 || index >= int(FItems.size())) return nullptr;
  QLayoutItem* item = FItems[size_t(index)].Item;
  FItems.erase(FItems.begin() + index);
  return item;
}

int TQZ_ToolBar::FindCtrl(const QWidget* control) const {
  for (size_t i = 0; i < FItems.size(); ++i) {
    // A null `control` must not match, as an item without a widget has a null Control() too.
    if (control && FItems[i].Control() == control) return int(i);
  }
  return -1;
}

int TQZ_ToolBar::FindCtrl(const QString& name) const {
  for (size_t i = 0; i < FItems.size(); ++i) {
    const QWidget* control = FItems[i].Control();
    if (control && control->objectName().compare(name, Qt::CaseInsensitive) == 0) return int(i);
  }
  return -1;
}

void TQZ_ToolBar::SetControlAlign(TControlAlign value) {
  FControlAlign = value;
  invalidate();
}

void TQZ_ToolBar::SetWrap(bool value) {
  FWrap = value;
  invalidate();
}

void TQZ_ToolBar::SetRowMinSize(int value) {
  if (value < 0) return;
  FRowMinSize = value;
  invalidate();
}

void TQZ_ToolBar::SetRowDistance(int value) {
  if (value < 0) return;
  FRowDistance = value;
  invalidate();
}

void TQZ_ToolBar::AdjustSpacer() {
  for (TToolControl& spacer : FItems) {
    // Group 0 means no group: such a spacer, or one that must stay visible, is left alone.
    if (!spacer.IsSpacer() || !spacer.MayInvisible || spacer.Group == 0) continue;
    const bool any = std::any_of(FItems.begin(), FItems.end(), [&](const TToolControl& other) {
      // isHidden asks whether the control itself was hidden. isVisible would be false for each
      // control while the window is not yet shown, and the spacers would vanish.
      return other.Group == spacer.Group && !other.IsSpacer() && other.Control() && !other.Control()->isHidden();
    });
    spacer.Control()->setVisible(any);
  }
}

QString TQZ_ToolBar::VisibleItemsStr() const {
  QStringList names;
  for (const TToolControl& item : FItems) {
    const QWidget* control = item.Control();
    // Lists only what the user can choose, as "btOpen;btSave". Grouped spacers need no entry
    // because AdjustSpacer derives their state from the controls.
    if (control && !item.IsSpacer() && item.MayInvisible && !control->isHidden()) names.append(control->objectName());
  }
  return names.join(u';');
}

// Hides everything that may be hidden and then shows what is named, so an empty text leaves only
// the fixed controls. Names that match no control are skipped, which lets an old stored list
// survive a removed button.
void TQZ_ToolBar::SetVisibleItemsStr(const QString& names) {
  for (TToolControl& item : FItems) {
    if (item.Control() && item.MayInvisible) item.Control()->setVisible(false);
  }
  for (const QString& name : names.split(u';', Qt::SkipEmptyParts)) {
    const int index = FindCtrl(name.trimmed());
    if (index >= 0) FItems[size_t(index)].Control()->setVisible(true);
  }
  invalidate();
}

// One size serves all rows: the largest hint of the visible controls across the direction of the
// row, but no less than FRowMinSize.
int TQZ_ToolBar::RowSize() const {
  int size = 0;
  for (const TToolControl& item : FItems) {
    const QWidget* control = item.Control();
    if (!control || control->isHidden()) continue;
    const QSize hint = item.Item->sizeHint();
    size = std::max(size, FControlAlign == TControlAlign::caLeft ? hint.height() : hint.width());
  }
  return std::max(size, FRowMinSize);
}

// With `apply` false it only measures and moves nothing. The result is the extent across the rows,
// without margins, and 0 when no control is visible. Three controls 40 wide in a width of 100,
// with rows of 20 and a distance of 4: the third would reach 120, so it starts a second row at 24,
// and the result is 44.
int TQZ_ToolBar::DoLayout(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  const bool horizontal = FControlAlign == TControlAlign::caLeft;
  const int row = RowSize();
  const int start = horizontal ? area.left() : area.top();
  // QRect::right() is the last pixel inside, so 1 is added to get the first one outside: with left
  // 0 and width 100 the limit is 100, and two controls of 50 just fit.
  const int limit = horizontal ? area.right() + 1 : area.bottom() + 1;
  int along = start;                                   // x for rows, y for columns
  int across = horizontal ? area.top() : area.left();  // top of the row (left of the column)
  int in_row = 0;
  int used = 0;
  for (const TToolControl& item : FItems) {
    QWidget* control = item.Control();
    if (!control || control->isHidden()) continue;
    const QSize hint = item.Item->sizeHint();
    const int w = std::max(0, horizontal ? hint.width() : hint.height());
    const int h = horizontal ? hint.height() : hint.width();
    // The first control of a row never wraps, or one wider than the bar would leave an empty row
    // before it. A control's own Wrap breaks the row even when FWrap is off.
    if (in_row > 0 && ((FWrap && along + w > limit) || item.Wrap)) {
      along = start;
      across += FRowDistance + row;
      in_row = 0;
    }
    int offset = 0;
    // RowSize is at least as large as each visible hint, so the offset is not negative: a control
    // of 16 in a row of 24 moves by 4 when centred and by 8 at the bottom.
    if (item.Positon == tpCenter) offset = (row - h) / 2;
    if (item.Positon == tpBottom) offset = row - h;
    if (apply) {
      const QRect place = horizontal ? QRect(along, across + offset, w, h) : QRect(across + offset, along, h, w);
      item.Item->setGeometry(place);
    }
    ++in_row;
    along += w;
    used = across + row - (horizontal ? area.top() : area.left());
  }
  return used;
}

int TQZ_ToolBar::heightForWidth(int width) const {
  const QMargins m = contentsMargins();
  return DoLayout(QRect(0, 0, width, 0), false) + m.top() + m.bottom();
}

QSize TQZ_ToolBar::sizeHint() const {
  const QMargins m = contentsMargins();
  int along = 0;
  for (const TToolControl& item : FItems) {
    if (item.Control() && !item.Control()->isHidden()) {
      along += FControlAlign == TControlAlign::caLeft ? item.Item->sizeHint().width() : item.Item->sizeHint().height();
    }
  }
  // With wrapping on, the trial area is as long as all visible controls together, so with the
  // constructor's zero margins only a control's own Wrap starts a new row.
  const int rows = DoLayout(QRect(0, 0, FWrap ? along : QWIDGETSIZE_MAX, FWrap ? along : QWIDGETSIZE_MAX), false);
  return FControlAlign == TControlAlign::caLeft ? QSize(along + m.left() + m.right(), rows + m.top() + m.bottom())
                                                : QSize(rows + m.left() + m.right(), along + m.top() + m.bottom());
}

QSize TQZ_ToolBar::minimumSize() const {
  const QMargins m = contentsMargins();
  if (FWrap) {
    int widest = 0;
    for (const TToolControl& item : FItems) {
      if (item.Control() && !item.Control()->isHidden()) widest = std::max(widest, item.Item->sizeHint().width());
    }
    return FControlAlign == TControlAlign::caLeft
               ? QSize(widest + m.left() + m.right(), RowSize() + m.top() + m.bottom())
               : QSize(RowSize() + m.left() + m.right(), widest + m.top() + m.bottom());
  }
  // The 0 lets the window make the bar shorter than its controls; without wrapping DoLayout then
  // places the last ones beyond the edge.
  return FControlAlign == TControlAlign::caLeft ? QSize(0, RowSize() + m.top() + m.bottom())
                                                : QSize(RowSize() + m.left() + m.right(), 0);
}

void TQZ_ToolBar::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  // Controls that may not be hidden are shown, group spacers follow their groups (rows only).
  for (TToolControl& item : FItems) {
    // Visibility has to be settled before DoLayout runs, because it passes over hidden controls
    // and would leave those shown later without a place.
    if (item.Control() && !item.MayInvisible && item.Control()->isHidden()) item.Control()->setVisible(true);
  }
  if (FControlAlign == TControlAlign::caLeft) AdjustSpacer();
  DoLayout(rect, true);
}

// ---- Background and the user's choice -----------------------------------------------------------

void TQZ_ToolBar::SetPaintKind(TQZPaintKind value) {
  FPaintKind = value;
  ApplyPaint();
}

void TQZ_ToolBar::SetGradientStart(const QColor& value) {
  FGradientStart = value;
  ApplyPaint();
}

void TQZ_ToolBar::ApplyPaint() {
  QWidget* bar = parentWidget();
  // Without a parent the values just stay in their fields; a later call of either setter paints
  // with them.
  if (bar == nullptr) return;
  // Starts from the bar's own palette so that only the Window brush changes and other colours set
  // on the bar remain.
  QPalette palette = bar->palette();
  const QPalette standard = QApplication::palette(bar);
  if (FPaintKind == pkDefault) {
    palette.setBrush(QPalette::Window, standard.window());
    bar->setPalette(palette);
    bar->setAutoFillBackground(false);  // the parent's background shows through
  } else {
    // Top to bottom over the whole widget, whatever its size.
    QLinearGradient gradient(0, 0, 0, 1);
    gradient.setCoordinateMode(QGradient::ObjectMode);
    if (FPaintKind == pkGradient) {
      gradient.setColorAt(0, FGradientStart);
      gradient.setColorAt(1, standard.color(QPalette::Window));
    } else {
      const QPalette themed = bar->style()->standardPalette();
      gradient.setColorAt(0, themed.color(QPalette::Light));
      gradient.setColorAt(1, themed.color(QPalette::Button));
    }
    palette.setBrush(QPalette::Window, QBrush(gradient));
    bar->setPalette(palette);
    // A child widget does not paint its Window brush by itself, so the gradient would stay
    // invisible without this.
    bar->setAutoFillBackground(true);
  }
  bar->update();
}

void TQZ_ToolBar::Configure(std::function<void()> on_changed) {
  TwnQZToolPosConfig::ShowDlg(*this, std::move(on_changed));
}

bool TQZ_ToolBar::ConfigureModal() { return TwnQZToolPosConfig::ShowDlg(*this); }

// Call it once the controls are added and named: the stored names are looked up among the items
// present now, and later ones are not touched.
void TQZ_ToolBar::SetSettingsKey(const QStringList& section, const QString& name) {
  FSettingsSection = section;
  FSettingsName = name;
  // A marker that no control name can be tells "nothing stored" from "every control hidden".
  const QString none = QStringLiteral("\x01");
  const QString stored = ReadSetting(section, name, none);
  if (stored != none) SetVisibleItemsStr(stored);
}

void TQZ_ToolBar::ChoiceMade() {
  // Without a settings name from SetSettingsKey the choice is not stored and lasts only as long as
  // the bar.
  if (!FSettingsName.isEmpty()) WriteSetting(FSettingsSection, FSettingsName, VisibleItemsStr());
}
