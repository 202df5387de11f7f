// Text measurement of the printouts on Qt's font metrics, installed for the RTF helpers at start-up
// (output::widgets::initialize). Fonts resolve through the system's font configuration, so "Arial"
// measures as its metric-compatible substitute (Liberation Sans) where Arial is not installed.
// Measures at a fixed resolution, independent of the screen. GUI thread only.
#pragma once

#include "text/Utils.RTF.Hlp.h"

class QtRtfTextMeasurer final : public RtfTextMeasurer {
 public:
  // The resolution measurements are reported in.
  static constexpr int kDotsPerInch = 600;
  Result Measure(const QStringList& texts, const QString& font_name, TFontStyles style, int size) override;
};
