#include "output/RUZU.Doc.SpreadSheet.MSExcel.h"

#include <functional>

#include <gtest/gtest.h>

#include <QDir>

#include "foundation/Utils.FileTools.h"
#include "output/tests/SheetReader.h"
#include "testsupport/TestSupport.h"

namespace {

using sheet_reader::Cell;
using sheet_reader::Ref;
using sheet_reader::Sheet;

// The .xlsx driver converts finished rows while the sheet is still filled. Fixture: a
// facade of "Excel" writing into a temporary export folder, opened by a program that does nothing.
class XlsxDriverTest : public testing::Test {
 protected:
  static constexpr int kRows = 2000;  // many batches of the writing thread

  XlsxDriverTest() {
    SetSpreadSheetExportFolder(folder_.Path());
    saved_opener_ = ShellOpener();
    SetShellOpener(QStringLiteral("/bin/true"));
  }
  ~XlsxDriverTest() override {
    SetSpreadSheetExportFolder(QString());
    SetShellOpener(saved_opener_);
  }

  // A header row, then rows 2 .. kRows: the row number in A, "Zeile <n>" in B, B formatted as text.
  static void Fill(TSpreadSheet& ss) {
    ss.NewWorkBook(QStringLiteral("Mappe"), 1);
    ss.ColumnFmt(1, 10, QStringLiteral("Nr"), QStringLiteral("#,##0"), TAlignment::taRightJustify);
    ss.ColumnFmt(2, 40, QStringLiteral("Text"), QStringLiteral("@"), TAlignment::taLeftJustify);
    for (int r = 2; r <= kRows; ++r) {
      ss.CellValue(1, r, r);
      ss.CellValue(2, r, QStringLiteral("Zeile %1").arg(r));
    }
  }
  // Shows the workbook and reads the file written back.
  static Sheet Show(TSpreadSheet& ss) {
    ss.Show();
    return sheet_reader::ReadXlsx(dynamic_cast<output::internal::MemorySheetDriver&>(ss.Driver()).WrittenFile());
  }
  [[nodiscard]] QStringList FilesInFolder() const { return QDir(folder_.Path()).entryList(QDir::Files); }

  testsupport::TempFolder folder_;
  QString saved_opener_;
};

// Whatever changes after rows are finished reaches the file: the rows written early are given up and
// the workbook is written whole.
TEST_F(XlsxDriverTest, ChangesToFinishedRowsColumnsAndTheSheetReachTheFile) {
  struct Case {
    const char* name;
    std::function<void(TSpreadSheet&)> change;
    std::function<void(const Sheet&)> check;
  };
  const Case cases[] = {
      {"nothing changed", [](TSpreadSheet&) {},
       [](const Sheet& s) {
         EXPECT_EQ(s.At(QStringLiteral("A2")).number, 2);
         EXPECT_EQ(s.At(Ref(2, kRows)).text, QStringLiteral("Zeile %1").arg(kRows));
       }},
      {"a value of an early row", [](TSpreadSheet& ss) { ss.CellValue(2, 3, QStringLiteral("geändert")); },
       [](const Sheet& s) { EXPECT_EQ(s.At(QStringLiteral("B3")).text, QStringLiteral("geändert")); }},
      {"an early row made bold", [](TSpreadSheet& ss) { ss.SetRow(5, TSpreadSheetDriver::pkBold, true); },
       [](const Sheet& s) {
         EXPECT_TRUE(s.At(QStringLiteral("A5")).bold);
         EXPECT_FALSE(s.At(QStringLiteral("A6")).bold);
       }},
      {"a column's mask",
       [](TSpreadSheet& ss) { ss.SetColumn(1, TSpreadSheetDriver::pkFormat, QStringLiteral("0.000 \"m\"")); },
       [](const Sheet& s) { EXPECT_EQ(s.At(QStringLiteral("A7")).format, QStringLiteral("0.000 \"m\"")); }},
      {"a cell beyond the formatted columns", [](TSpreadSheet& ss) { ss.CellValue(3, 4, 1.5); },
       [](const Sheet& s) { EXPECT_EQ(s.At(QStringLiteral("C4")).number, 1.5); }},
      {"the sheet renamed", [](TSpreadSheet& ss) { ss.SetSheetName(QStringLiteral("Angebot")); },
       [](const Sheet& s) { EXPECT_EQ(s.name, QStringLiteral("Angebot")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSpreadSheet ss(QStringLiteral("Excel"));
    ASSERT_TRUE(ss.Open());
    Fill(ss);
    c.change(ss);
    ss.CellValue(1, kRows + 1, kRows + 1);  // a row after the change
    const Sheet sheet = Show(ss);
    c.check(sheet);
    EXPECT_EQ(sheet.At(Ref(1, kRows + 1)).number, kRows + 1);
    EXPECT_EQ(sheet.At(QStringLiteral("B1")).text, QStringLiteral("Text"));
    EXPECT_FALSE(sheet.HasFormula());
    for (const QString& name : FilesInFolder()) QFile::remove(folder_.File(name));
  }
}

// The workbook written early lives in a temporary file beside the target: the folder keeps only the
// files shown, whether the sheet was shown, started anew or dropped unshown.
TEST_F(XlsxDriverTest, LeavesOnlyTheShownWorkbooksInTheFolder) {
  {
    TSpreadSheet ss(QStringLiteral("Excel"));
    ASSERT_TRUE(ss.Open());
    Fill(ss);
    Fill(ss);  // a new workbook over the half-written one
    (void)Show(ss);
  }
  {
    TSpreadSheet ss(QStringLiteral("Excel"));
    ASSERT_TRUE(ss.Open());
    Fill(ss);  // never shown
  }
  EXPECT_EQ(FilesInFolder(), QStringList{QStringLiteral("Mappe.xlsx")});
}

}  // namespace
