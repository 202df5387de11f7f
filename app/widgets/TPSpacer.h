// A divider for tool bars: nothing, or one (flat) or two (lowered / raised) vertical lines, inset by
// Margin at top and bottom. 12 x 25 pixels unless sized otherwise. A group spacer of the wrapping
// tool bar hides itself when no control of its group is visible. GUI thread only.
#pragma once

#include <cstdint>

#include <QWidget>

enum TBevelStyle : uint8_t { bsLowered, bsRaised };

class TSpacer : public QWidget {
  Q_OBJECT

 public:
  explicit TSpacer(QWidget* parent = nullptr);

  [[nodiscard]] bool Divider() const { return FDivider; }
  void SetDivider(bool value);
  [[nodiscard]] bool Flat() const { return FFlat; }
  void SetFlat(bool value);
  [[nodiscard]] TBevelStyle Style() const { return FStyle; }
  void SetStyle(TBevelStyle value);
  [[nodiscard]] uint16_t Margin() const { return FMargin; }
  void SetMargin(uint16_t value);
  [[nodiscard]] QSize sizeHint() const override { return {12, 25}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool FDivider = false;
  bool FFlat = false;
  TBevelStyle FStyle = bsLowered;
  uint16_t FMargin = 1;
};
