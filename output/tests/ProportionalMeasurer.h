// Text measured as a proportional font roughly would be, for tests of printouts whose columns and
// label cells take the widths of what they hold: a character 0.55 em wide, 0.6 em bold, in pixels at
// 96 dpi. Installed as the text measurer while it lives.
#pragma once

#include <algorithm>

#include <QString>
#include <QStringList>

#include "text/Utils.RTF.Hlp.h"

namespace printtest {

class ProportionalMeasurer final : public RtfTextMeasurer {
 public:
  ProportionalMeasurer() { SetRtfTextMeasurer(this); }
  ~ProportionalMeasurer() override { SetRtfTextMeasurer(nullptr); }
  ProportionalMeasurer(const ProportionalMeasurer&) = delete;
  ProportionalMeasurer& operator=(const ProportionalMeasurer&) = delete;

  Result Measure(const QStringList& texts, const QString& /*font_name*/, TFontStyles style, int size) override {
    qsizetype longest = 0;
    for (const QString& text : texts) longest = std::max(longest, text.size());
    const double em = size * 96.0 / 72.0;  // pixels at 96 dpi
    Result result;
    result.width = static_cast<int32_t>(longest * em * ((style & fsBold) ? 0.6 : 0.55));
    result.height = static_cast<int32_t>(em * 1.15);
    return result;
  }
};

}  // namespace printtest
