// A layout that places its widgets in rows (or columns) of equal size, in item order: with Wrap a
// widget that would cross the edge starts the next row (the first widget of a row never moves, so a
// widget wider than the bar stands alone); without Wrap everything stays in one row however narrow
// the bar, except items that ask for a new row themselves. Each widget sits at the top, centre or
// bottom of its row. Group spacers (TSpacer items with a group) show exactly when a control of their
// group is visible. heightForWidth answers the wrapped height, so the panel grows with its rows.
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <QColor>
#include <QLayout>
#include <QPointer>
#include <QString>
#include <QStringList>

// Scoped: the RTF tables name their cell alignments caLeft as well.
enum class TControlAlign : uint8_t { caLeft, caTop };
enum TToolPosition : uint8_t { tpTop, tpCenter, tpBottom };
// The background of the bar's widget: the parent's showing through, a vertical gradient from
// GradientStart to the widget's window colour, or the style's own shading of bars.
enum TQZPaintKind : uint8_t { pkDefault, pkGradient, pkThemed };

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

  // The background, set on the palette of the bar's widget (white gradient start by default).
  [[nodiscard]] TQZPaintKind PaintKind() const { return FPaintKind; }
  void SetPaintKind(TQZPaintKind value);
  [[nodiscard]] const QColor& GradientStart() const { return FGradientStart; }
  void SetGradientStart(const QColor& value);

  // The user's choice of the visible controls ("Werkzeugleiste konfigurieren"): modeless, with
  // `on_changed` after OK (a window already open for the bar is brought up again), or modal, true
  // after OK.
  void Configure(std::function<void()> on_changed);
  bool ConfigureModal();
  // Keeps the choice in the settings under `section` and `name`: what is stored there is applied now
  // (nothing when nothing is stored) and every choice made with OK is stored.
  void SetSettingsKey(const QStringList& section, const QString& name);
  // Called by the configuration window after OK: stores the choice when a settings key is set.
  void ChoiceMade();

  // QLayout
  void addItem(QLayoutItem* item) override;
  [[nodiscard]] int count() const override { return int(FItems.size()); }
  [[nodiscard]] QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  [[nodiscard]] Qt::Orientations expandingDirections() const override { return {}; }
  [[nodiscard]] bool hasHeightForWidth() const override { return FWrap && FControlAlign == TControlAlign::caLeft; }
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
  TControlAlign FControlAlign = TControlAlign::caLeft;
  bool FWrap = false;
  int FRowMinSize = 0;
  int FRowDistance = 0;
  TQZPaintKind FPaintKind = pkDefault;
  QColor FGradientStart = Qt::white;
  QStringList FSettingsSection;
  QString FSettingsName;

  void ApplyPaint();
};
