/*
 * Counts nested starts, so that the first initialize() and the finalize() that balances it do the
 * work.
 */
#include "output/Initialize.h"

#include "gaeb/Initialize.h"
#include "output/RUZU.Doc.SpreadSheet.MSExcel.h"
#include "output/RUZU.Doc.SpreadSheet.OpenCalc.h"
#include "output/RUZU.Doc.SpreadSheet.h"
#include "text/Initialize.h"

namespace output {

namespace {
int g_started = 0;  // initialize() calls not yet balanced by finalize()
}  // namespace

void initialize() {
  if (g_started++ > 0) return;
  text::initialize();
  gaeb::initialize();
  TSpreadSheet::RegisterDriver(&TSS_MSExcelDriver::ClassType());
  TSpreadSheet::RegisterDriver(&TSS_OpenCalcDriver::ClassType());
}

void finalize() {
  // A surplus finalize() returns with the count still 0. The last one undoes the start-up steps in
  // reverse order.
  if (g_started <= 0 || --g_started > 0) return;
  TSpreadSheet::UnRegisterDriver(&TSS_OpenCalcDriver::ClassType());
  TSpreadSheet::UnRegisterDriver(&TSS_MSExcelDriver::ClassType());
  gaeb::finalize();
  text::finalize();
}

}  // namespace output
