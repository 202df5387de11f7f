// The printable band of a printer for the printouts' page set-up, as Qt's printing reports it.
#pragma once

#include "output/RUZU.Proj.BQ.Dev.RTF.h"

class QPrinter;

namespace output::widgets {

// Where the printable area starts below the paper's top edge and how high it is, in thousandths of a
// millimetre, from the printer's paper and its smallest margins.
[[nodiscard]] TPrinterArea PrinterArea(const QPrinter& printer);

// The device's page margins moved into the printer's printable band; nothing without a printer.
void AdjustPageToPrinter(TCustBQRTFDevice& device, const QPrinter* printer);

}  // namespace output::widgets
