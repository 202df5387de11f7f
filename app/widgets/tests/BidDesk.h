// The desk a bid is printed and exported on in a test: the program's window start-up, settings of the
// test's own below its temporary folder, the spreadsheet export into that folder and a desktop opener
// that does nothing; all put back when the desk goes.
#pragma once

#include <QString>

#include "app/UGlobals.h"
#include "app/tests/FolderSettings.h"
#include "app/widgets/tests/MainTestApp.h"
#include "foundation/Utils.FileTools.h"
#include "output/RUZU.Doc.SpreadSheet.h"
#include "testsupport/TestSupport.h"

namespace apptest {

class BidDesk {
 public:
  // Borrows `tmp`, which must outlive the desk.
  explicit BidDesk(const testsupport::TempFolder& tmp) {
    MainTestApp();
    UseFolderSettings(tmp);
    SetSpreadSheetExportFolder(tmp.File(QStringLiteral("Export")));
    saved_opener_ = ShellOpener();
    SetShellOpener(QStringLiteral("/bin/true"));
  }
  BidDesk(const BidDesk&) = delete;
  BidDesk& operator=(const BidDesk&) = delete;
  ~BidDesk() {
    SetSpreadSheetExportFolder(QString());
    SetShellOpener(saved_opener_);
    SetSettingsLocation(ProgramSettingsLocation());
    FinalizeSettings();
  }

 private:
  QString saved_opener_;
};

}  // namespace apptest
