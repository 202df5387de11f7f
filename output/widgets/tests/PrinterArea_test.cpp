/*
 * Checks the printable area reported for a PDF printer on A4, and that fitting a page to such a
 * printer, or to none, leaves the page rectangle as it was.
 */
#include "output/widgets/PrinterArea.h"

#include <gtest/gtest.h>

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

#include "model/tests/BQFixture.h"
#include "output/widgets/tests/TestApplication.h"

namespace printer_area_test {

class PrinterAreaTest : public BQTest {
 protected:
  // QPrinter needs a QApplication, so one must exist before the test body runs.
  PrinterAreaTest() { output::widgets::testenv::Application(); }
};

TEST_F(PrinterAreaTest, PdfPrinterPrintsTheWholePaperAndLeavesTheMargins) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setPageOrientation(QPageLayout::Portrait);
  const TPrinterArea area = output::widgets::PrinterArea(printer);
  EXPECT_EQ(area.OffsetY, 0);
  // Heights are in thousandths of a millimetre: A4 is 297 mm tall upright, so 297000, and 210 mm
  // in landscape.
  EXPECT_NEAR(area.Height, 297000, 10);
  printer.setPageOrientation(QPageLayout::Landscape);
  EXPECT_NEAR(output::widgets::PrinterArea(printer).Height, 210000, 10);

  TCustBQRTFDevice device(&Project());
  const TPageRect page = device.Page();
  output::widgets::AdjustPageToPrinter(device, nullptr);
  EXPECT_EQ(device.Page(), page);
  printer.setPageOrientation(QPageLayout::Portrait);
  output::widgets::AdjustPageToPrinter(device, &printer);
  EXPECT_EQ(device.Page(), page) << "a band over the whole paper moves no margin";
}

}  // namespace printer_area_test
