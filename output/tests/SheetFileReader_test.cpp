// The readers behind OpenFile against hostile workbooks: deep nesting, counts that overflow, texts and
// strings that expand, one part named by many sheets. Each is refused with the German message and its
// reason, and the workbook in memory stays as it was.
#include <gtest/gtest.h>

#include <cstdio>

#include <QElapsedTimer>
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

// For measuring time and peak memory of each case at the size of the report, one process per case:
//   RUZU_HOSTILE_DIR=<folder> output_tests --gtest_also_run_disabled_tests
//       --gtest_filter=HostileSheetFigures.DISABLED_Write
//   /usr/bin/time -v env RUZU_HOSTILE_FILE=<folder>/<case>.ods output_tests --gtest_also_run_disabled_tests
//       --gtest_filter=HostileSheetFigures.DISABLED_Open
TEST(HostileSheetFigures, DISABLED_Write) {
  const QString folder = qEnvironmentVariable("RUZU_HOSTILE_DIR");
  ASSERT_FALSE(folder.isEmpty());
  const hostile_sheets::Case figures[] = {
      {"OdsNestedSpans", Kind::kOdsNestedSpans, 100000},
      {"OdsNestedRowGroups", Kind::kOdsNestedRowGroups, 100000},
      {"OdsRowRepeatOverflow", Kind::kOdsRowRepeatOverflow, 0},
      {"OdsColumnRepeatOverflow", Kind::kOdsColumnRepeatOverflow, 0},
      {"OdsBlankRuns", Kind::kOdsBlankRuns, 2000000},
      {"XlsxEmptySharedStrings", Kind::kXlsxEmptySharedStrings, 50000000},
      {"XlsxSheetsShareAPart", Kind::kXlsxSheetsShareAPart, int64_t{250} << 20},
  };
  for (const hostile_sheets::Case& c : figures) {
    const QString file = folder + u'/' + QString::fromLatin1(c.name) + (IsXlsx(c.kind) ? u".xlsx"_s : u".ods"_s);
    EXPECT_TRUE(hostile_sheets::Write(file, c.kind, c.scale)) << c.name;
  }
}

TEST(HostileSheetFigures, DISABLED_Open) {
  const QString file = qEnvironmentVariable("RUZU_HOSTILE_FILE");
  ASSERT_FALSE(file.isEmpty());
  TSpreadSheet ss(file.endsWith(u".xlsx") ? QStringLiteral("Excel") : QStringLiteral("OpenCalc"));
  ASSERT_TRUE(ss.Open());
  QElapsedTimer timer;
  timer.start();
  try {
    ss.OpenFile(file, true);
    std::printf("opened: %d sheets, A1 \"%s\"\n",
                dynamic_cast<output::internal::MemorySheetDriver&>(ss.Driver()).SheetCount(),
                qPrintable(ss.GetCellValue(1, 1).toString().left(20)));
  } catch (const Exception& e) {
    std::printf("refused: %s\n", qPrintable(e.Message()));
  }
  std::printf("%lld ms\n", static_cast<long long>(timer.elapsed()));
}

}  // namespace sheet_file_reader_test
