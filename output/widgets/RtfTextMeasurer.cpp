/*
 * Measures texts in one font and reports the widest advance and the height of one line, in dots at
 * a fixed resolution.
 */
#include "output/widgets/RtfTextMeasurer.h"

#include <algorithm>
#include <cmath>

#include <QFont>
#include <QFontMetricsF>
#include <QImage>

RtfTextMeasurer::Result QtRtfTextMeasurer::Measure(const QStringList& texts, const QString& font_name,
                                                   TFontStyles style, int size) {
  QFont font(font_name);
  // Qt accepts only point sizes above 0, so 0 and negative sizes measure as 1.
  font.setPointSizeF(size > 0 ? size : 1);
  font.setBold((style & fsBold) != 0);
  font.setItalic((style & fsItalic) != 0);
  font.setUnderline((style & fsUnderline) != 0);
  font.setStrikeOut((style & fsStrikeOut) != 0);
  // A device of the fixed resolution: the metrics do not depend on the screen the program runs on.
  QImage device(1, 1, QImage::Format_Mono);
  // 600 / 0.0254 is 23622.05, set as 23622 dots per metre.
  const int dots_per_meter = static_cast<int>(std::lround(kDotsPerInch / 0.0254));
  device.setDotsPerMeterX(dots_per_meter);
  device.setDotsPerMeterY(dots_per_meter);
  const QFontMetricsF metrics(font, &device);
  Result result;
  result.log_pix_x = result.log_pix_y = kDotsPerInch;
  qreal width = 0;
  for (const QString& text : texts) width = std::max(width, metrics.horizontalAdvance(text));
  // Rounded up, so 812.2 dots give 813; no texts give 0.
  result.width = static_cast<int32_t>(std::ceil(width));
  result.height = texts.isEmpty() ? 0 : static_cast<int32_t>(std::ceil(metrics.height()));
  return result;
}
