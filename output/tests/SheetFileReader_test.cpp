// The readers behind OpenFile against hostile workbooks: deep nesting, counts that overflow, texts and
// strings that expand, one part named by many sheets. Each is refused with the German message and its
// reason, and the workbook in memory stays as it was.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "foundation/Exceptions.h"
#include "output/RUZU.Doc.SpreadSheet.MSExcel.h"
#include "output/RUZU.Doc.SpreadSheet.OpenCalc.h"
#include "output/tests/HostileSheets.h"
#include "testsupport/TestSupport.h"

namespace sheet_file_reader_test {

using hostile_sheets::Kind;
using namespace Qt::StringLiterals;

// The cases at the size the tests use: enough to pass every limit, small enough to make quickly. The
// reason names the limit, not a lack of memory.
const hostile_sheets::Case kCases[] = {
    {"OdsNestedSpans", Kind::kOdsNestedSpans, 100000, "tiefer als 256 Ebenen verschachtelt"},
    {"OdsNestedRowGroups", Kind::kOdsNestedRowGroups, 100000, "tiefer als 256 Ebenen verschachtelt"},
    {"OdsRowRepeatOverflow", Kind::kOdsRowRepeatOverflow, 0, "ist größer als 256 Spalten und 1048576 Zeilen"},
    {"OdsColumnRepeatOverflow", Kind::kOdsColumnRepeatOverflow, 0, "ist größer als 256 Spalten und 1048576 Zeilen"},
    {"OdsBlankRuns", Kind::kOdsBlankRuns, 100000, "Der Text einer Zelle ist länger als 1048576 Zeichen"},
    {"XlsxEmptySharedStrings", Kind::kXlsxEmptySharedStrings, 5000000, "mehr als 4194304 Texte"},
    {"XlsxSheetsShareAPart", Kind::kXlsxSheetsShareAPart, 1 << 20, "verweisen auf denselben Teil"},
};

bool IsXlsx(Kind kind) { return kind == Kind::kXlsxEmptySharedStrings || kind == Kind::kXlsxSheetsShareAPart; }

class HostileSheetTest : public testing::TestWithParam<hostile_sheets::Case> {};

TEST_P(HostileSheetTest, IsRefusedAndTheWorkbookStays) {
  const hostile_sheets::Case& c = GetParam();
  testsupport::TempFolder folder;
  const QString file = folder.File(QString::fromLatin1(c.name) + (IsXlsx(c.kind) ? u".xlsx"_s : u".ods"_s));
  ASSERT_TRUE(hostile_sheets::Write(file, c.kind, c.scale));
  TSpreadSheet ss(IsXlsx(c.kind) ? QStringLiteral("Excel") : QStringLiteral("OpenCalc"));
  ASSERT_TRUE(ss.Open());
  ss.NewWorkBook(QStringLiteral("Vorher"), 1);
  ss.CellValue(1, 1, QStringLiteral("bleibt"));
  try {
    ss.OpenFile(file, false);
    ADD_FAILURE() << "opened";
  } catch (const Exception& e) {
    const QString head = QStringLiteral("Die Datei \"%1\" kann nicht geöffnet werden!\r\n").arg(file);
    EXPECT_TRUE(e.Message().startsWith(head)) << qPrintable(e.Message());
    EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.reason))) << qPrintable(e.Message());
  }
  EXPECT_EQ(ss.SheetName(), QStringLiteral("Tabelle1"));
  EXPECT_EQ(ss.GetCellValue(1, 1).toString(), QStringLiteral("bleibt"));
  EXPECT_FALSE(ss.GetCellValue(2, 1).isValid());
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileSheetTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<hostile_sheets::Case>& info) { return info.param.name; });

}  // namespace sheet_file_reader_test
