// The main window's commands that open the dialogs of the tender, after the program's start-up.
#include <gtest/gtest.h>

#include "app/widgets/UMain.h"
#include "app/widgets/tests/MainTestApp.h"

namespace {

TEST(MainDialogsWiring, StartUpRegistersTheDialogCommands) {
  MainTestApp();
  const TMainCommands& c = MainCommands();
  EXPECT_TRUE(c.ExportToSpreadSheet);
  EXPECT_TRUE(c.CheckComplete);
  EXPECT_TRUE(c.Communication);
  EXPECT_TRUE(c.MarkupPositions);
  EXPECT_TRUE(c.ShowProjectErrors);
  EXPECT_TRUE(c.ShowWriteErrorDlg);
}

}  // namespace
