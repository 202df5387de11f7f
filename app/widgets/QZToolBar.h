// A layout that places its widgets in rows (or columns) of equal size, in item order: with Wrap a
// widget that would cross the edge starts the next row (the first widget of a row never moves, so a
// widget wider than the bar stands alone); without Wrap everything stays in one row however narrow
// the bar, except items that ask for a new row themselves. Each widget sits at the top, centre or
// bottom of its row. Group spacers (TSpacer items with a group) show exactly when a control of their
// group is visible. heightForWidth answers the wrapped height, so the panel grows with its rows.
// GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include <QLayout>
#include <QPointer>
#include <QString>

enum TControlAlign : uint8_t { caLeft, caTop };
enum TToolPosition : uint8_t { tpTop, tpCenter, tpBottom };

class TQZ_ToolBar : public QLayout {
  Q_OBJECT

 public:
  // One widget of the bar and how it is placed.
  struct TToolControl {
    QLayoutItem* Item = nullptr;  // owned by the bar
    bool Wrap = false;            // starts a new row
    bool MayInvisible = true;     // the user may hide it
    int32_t Group = 0;            // 0: no group
    TToolPosition Positon = tpCenter;
    [[nodiscard]] QWidget* Control() const;
    [[nodiscard]] bool IsSpacer() const;
  };

  explicit TQZ_ToolBar(QWidget* parent = nullptr);
  ~TQZ_ToolBar() override;

  // Adds a widget with its placement; the bar's widget becomes its parent.
  TToolControl& AddControl(QWidget* control, TToolPosition position = tpCenter, int32_t group = 0, bool wrap = false);
  [[nodiscard]] int FindCtrl(const QWidget* control) const;  // -1 when not in the bar
  [[nodiscard]] int FindCtrl(const QString& name) const;     // ignoring case; -1 when none
  [[nodiscard]] TToolControl& Items(int index) { return FItems[size_t(index)]; }
  [[nodiscard]] int ItemCount() const { return int(FItems.size()); }

  [[nodiscard]] TControlAlign ControlAlign() const { return FControlAlign; }
  void SetControlAlign(TControlAlign value);
  [[nodiscard]] bool Wrap() const { return FWrap; }
  void SetWrap(bool value);
  [[nodiscard]] int RowMinSize() const { return FRowMinSize; }
  void SetRowMinSize(int value);  // negative values are ignored
  [[nodiscard]] int RowDistance() const { return FRowDistance; }
  void SetRowDistance(int value);  // negative values are ignored

  // Shows every group spacer that may be hidden exactly when a non-spacer of its group is visible.
  void AdjustSpacer();
  // The names of the visible controls that may be hidden and are no spacers, joined by ";". Setting
  // hides every control that may be hidden, then shows those named (unknown names are ignored).
  [[nodiscard]] QString VisibleItemsStr() const;
  void SetVisibleItemsStr(const QString& names);

  // QLayout
  void addItem(QLayoutItem* item) override;
  [[nodiscard]] int count() const override { return int(FItems.size()); }
  [[nodiscard]] QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  [[nodiscard]] Qt::Orientations expandingDirections() const override { return {}; }
  [[nodiscard]] bool hasHeightForWidth() const override { return FWrap && FControlAlign == caLeft; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  // Places the showing controls in `rect` (only measures with `apply` false); returns the extent
  // used across the rows (the height for caLeft).
  int DoLayout(const QRect& rect, bool apply) const;
  [[nodiscard]] int RowSize() const;

  std::vector<TToolControl> FItems;
  TControlAlign FControlAlign = caLeft;
  bool FWrap = false;
  int FRowMinSize = 0;
  int FRowDistance = 0;
};
