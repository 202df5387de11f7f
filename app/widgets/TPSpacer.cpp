/*
 * Paints a tool bar divider in the palette's dark and light colours; each setter stores its value
 * and schedules a repaint.
 */
#include "app/widgets/TPSpacer.h"

#include <QPainter>

TSpacer::TSpacer(QWidget* parent) : QWidget(parent) { resize(12, 25); }

void TSpacer::SetDivider(bool value) {
  FDivider = value;
  update();
}

void TSpacer::SetFlat(bool value) {
  FFlat = value;
  update();
}

void TSpacer::SetStyle(TBevelStyle value) {
  FStyle = value;
  update();
}

void TSpacer::SetMargin(uint16_t value) {
  FMargin = value;
  update();
}

void TSpacer::paintEvent(QPaintEvent*) {
  if (!FDivider || width() <= (FFlat ? 0 : 1)) return;
  QPainter painter(this);
  const int top = FMargin;
  const int bottom = height() - FMargin;
  const QColor shadow = palette().color(QPalette::Dark);
  const QColor light = palette().color(QPalette::Light);
  if (FFlat) {
    const int x = (width() + 1) / 2;
    painter.setPen(QPen(shadow, 1));
    painter.drawLine(x, top, x, bottom);
    return;
  }
  // At the default 12 x 25 with margin 1 the two lines stand at x = 6 and x = 7 and run from y = 1
  // to y = 24. Lowered puts the dark line on the left, raised the light one.
  const int x = width() / 2;
  painter.setPen(QPen(FStyle == bsLowered ? shadow : light, 1));
  painter.drawLine(x, top, x, bottom);
  painter.setPen(QPen(FStyle == bsLowered ? light : shadow, 1));
  painter.drawLine(x + 1, top, x + 1, bottom);
}
