/*
 * Converts a printer's paper height and smallest margins into the printable band and hands it to
 * the RTF device.
 */
#include "output/widgets/PrinterArea.h"

#include <cmath>

#include <QPageLayout>
#include <QPrinter>

namespace output::widgets {

TPrinterArea PrinterArea(const QPrinter& printer) {
  QPageLayout layout = printer.pageLayout();
  // Has to come before minimumMargins(), which answers in the layout's current units.
  layout.setUnits(QPageLayout::Millimeter);
  const QMarginsF unprintable = layout.minimumMargins();
  const double paper_height = layout.fullRect(QPageLayout::Millimeter).height();
  TPrinterArea area;
  // A top margin of 4.23 mm gives 4230.
  area.OffsetY = static_cast<int32_t>(std::lround(unprintable.top() * 1000));
  area.Height = static_cast<int32_t>(std::lround((paper_height - unprintable.top() - unprintable.bottom()) * 1000));
  return area;
}

void AdjustPageToPrinter(TCustBQRTFDevice& device, const QPrinter* printer) {
  if (printer == nullptr) return;
  const TPrinterArea area = PrinterArea(*printer);
  device.AdjustPageToPrinter(&area);
}

}  // namespace output::widgets
