// Workbooks of several sheets and opened workbooks in both drivers: sheets added after the last, the
// current sheet that takes every later call, sheet names, a file opened and extended, files refused.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "foundation/Exceptions.h"
#include "foundation/Utils.FileTools.h"
#include "output/RUZU.Doc.SpreadSheet.MSExcel.h"
#include "output/RUZU.Doc.SpreadSheet.OpenCalc.h"
#include "output/tests/SheetReader.h"
#include "testsupport/TestSupport.h"

namespace spreadsheet_sheets_test {

// Runs each TEST_P once per driver name and compares what the written or reopened file holds, read
// back through sheet_reader. WriteThreeSheets supplies the common workbook: some tests check it
// directly, others open it again, extend it or cut it in half. Export folder and opener are set
// before a test and reset after it, so Show writes below the temporary folder. Where the two
// drivers differ by design, the expected value is chosen with Xlsx().
class SheetsTest : public testing::TestWithParam<const char*> {
 protected:
  SheetsTest() {
    // A subfolder keeps exported workbooks apart from the files the tests write by hand into
    // folder_ itself.
    SetSpreadSheetExportFolder(folder_.Path() + QStringLiteral("/export"));
    saved_opener_ = ShellOpener();
    SetShellOpener(QStringLiteral("/bin/true"));
  }
  ~SheetsTest() override {
    SetSpreadSheetExportFolder(QString());
    SetShellOpener(saved_opener_);
  }

  [[nodiscard]] QString Driver() const { return QString::fromLatin1(GetParam()); }
  // Everything other than \"Excel\" is treated as .ods, so a third driver name would need its own
  // branch here and in Read.
  [[nodiscard]] bool Xlsx() const { return Driver() == u"Excel"; }
  [[nodiscard]] sheet_reader::Sheet Read(const QString& file, int index) const {
    return Xlsx() ? sheet_reader::ReadXlsx(file, index) : sheet_reader::ReadOds(file, index);
  }
  // Ask for it after Show, as the tests here do; a driver that is not a MemorySheetDriver makes
  // the cast throw.
  static QString Written(TSpreadSheet& ss) {
    return dynamic_cast<output::internal::MemorySheetDriver&>(ss.Driver()).WrittenFile();
  }
  // A file that cannot be opened gives an empty array, so a missing file compares equal before and
  // after a refused open.
  static QByteArray Bytes(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // A zip of the given entries, written by hand.
  [[nodiscard]] QString Zip(const QString& name, const std::vector<std::pair<const char*, QByteArray>>& entries) const {
    const QString file = folder_.Path() + u'/' + name;
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(zip, nullptr);
    if (zip == nullptr) return file;
    for (const auto& [entry, data] : entries) {
      // The last argument 0 leaves the buffer with the caller. libzip does not copy it and reads
      // it only in zip_close, so the entries must live until then; the braced lists passed by the
      // callers do.
      zip_source_t* source = zip_source_buffer(zip, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
      EXPECT_GE(zip_file_add(zip, entry, source, ZIP_FL_ENC_UTF_8), 0) << entry;
    }
    // Nothing reaches the disk before this call, so its result tells whether the file was written.
    EXPECT_EQ(zip_close(zip), 0);
    return file;
  }

  // Three sheets: "TABELLE1" with many rows (written early by the .xlsx driver until the next sheet
  // comes), "tabelle3" with a frozen row and a bold text, and a sheet without a name of its own.
  QString WriteThreeSheets() {
    TSpreadSheet ss(Driver());
    EXPECT_TRUE(ss.Open());
    ss.NewWorkBook(QStringLiteral("Mappe"), 1);
    // Differs from the sheet's present name only in case, which is allowed because the sheet does
    // not clash with itself.
    ss.SetSheetName(QStringLiteral("TABELLE1"));
    ss.ColumnFmt(1, 10, QStringLiteral("Nr"), QStringLiteral("0.00"), TAlignment::taRightJustify);
    // Each value is half its row number: A2 holds 1.0 and A700 holds 350.0, the two values the
    // tests look up.
    for (int r = 2; r <= kRows; ++r) ss.CellValue(1, r, r * 0.5);
    EXPECT_TRUE(ss.NewSheet(QStringLiteral("tabelle3")));
    EXPECT_EQ(ss.SheetName(), QStringLiteral("tabelle3"));
    // Blanks at both ends show whether the writer protects them, since OpenDocument collapses
    // plain white space in text.
    ss.CellValue(2, 2, QStringLiteral("  zwei  "));
    ss.CellBold(2, 2, true);
    ss.CellFormula(1, 3, QStringLiteral("=1+2"));
    // Freezes one row and no column, and only on the sheet that is current now.
    ss.Freeze(0, 1);
    EXPECT_TRUE(ss.NewSheet(QString()));
    // 1 is taken by \"TABELLE1\" and 3 by \"tabelle3\", so 2 is free. Numbering by the count of
    // sheets would have given a second 3.
    EXPECT_EQ(ss.SheetName(), QStringLiteral("Tabelle2")) << "the first free number, without regard to case";
    // Characters that have to be escaped in XML, so a raw write would damage the file or the text.
    ss.CellValue(1, 1, QStringLiteral("A&B <C>"));
    ss.Show();
    return Written(ss);
  }

  static constexpr int kRows = 700;
  testsupport::TempFolder folder_;
  QString saved_opener_;
};

TEST_P(SheetsTest, NewSheetsFollowTheLastAndTakeTheLaterCalls) {
  const QString file = WriteThreeSheets();
  ASSERT_FALSE(file.isEmpty());
  EXPECT_EQ(sheet_reader::SheetNames(file),
            (QStringList{QStringLiteral("TABELLE1"), QStringLiteral("tabelle3"), QStringLiteral("Tabelle2")}));

  const sheet_reader::Sheet first = Read(file, 0);
  EXPECT_EQ(first.At(QStringLiteral("A1")).text, QStringLiteral("Nr"));
  // The last of the many rows, A700 with 350.0, shows that none were lost when the next sheet
  // began.
  EXPECT_DOUBLE_EQ(first.At(sheet_reader::Ref(1, kRows)).number, kRows * 0.5);
  // B2 is filled on the second sheet only; later calls must not reach back to the first.
  EXPECT_EQ(first.At(QStringLiteral("B2")).kind, sheet_reader::Cell::kEmpty);

  const sheet_reader::Sheet second = Read(file, 1);
  EXPECT_EQ(second.At(QStringLiteral("B2")).text, QStringLiteral("  zwei  "));
  EXPECT_TRUE(second.At(QStringLiteral("B2")).bold);
  EXPECT_EQ(second.At(QStringLiteral("A3")).kind, sheet_reader::Cell::kFormula);
  EXPECT_EQ(second.At(QStringLiteral("A1")).kind, sheet_reader::Cell::kEmpty) << "the caption stays on sheet 1";

  const sheet_reader::Sheet third = Read(file, 2);
  EXPECT_EQ(third.At(QStringLiteral("A1")).text, QStringLiteral("A&B <C>"));
  // Exactly one cell, so neither the caption nor cells of the earlier sheets were carried over.
  EXPECT_EQ(third.cells.size(), 1U);

  // The last sheet is the one shown; the frozen row belongs to the second sheet only.
  if (Xlsx()) {
    pugi::xml_document book, sheet2, sheet3;
    const auto book_xml = sheet_reader::ZipEntry(file, "xl/workbook.xml");
    const auto sheet2_xml = sheet_reader::ZipEntry(file, "xl/worksheets/sheet2.xml");
    const auto sheet3_xml = sheet_reader::ZipEntry(file, "xl/worksheets/sheet3.xml");
    // Stops the test before the optionals are dereferenced below.
    ASSERT_TRUE(book_xml && sheet2_xml && sheet3_xml);
    book.load_buffer(book_xml->constData(), book_xml->size());
    sheet2.load_buffer(sheet2_xml->constData(), sheet2_xml->size());
    sheet3.load_buffer(sheet3_xml->constData(), sheet3_xml->size());
    // Tabs count from 0, so 2 is the third sheet.
    EXPECT_STREQ(book.child("workbook").child("bookViews").child("workbookView").attribute("activeTab").value(), "2");
    const pugi::xml_node view2 = sheet2.child("worksheet").child("sheetViews").child("sheetView");
    EXPECT_STREQ(view2.child("pane").attribute("ySplit").value(), "1");
    // Excel groups sheets that are selected together and edits them as one, so only the active
    // sheet may carry the mark.
    EXPECT_FALSE(view2.attribute("tabSelected"));
    const pugi::xml_node view3 = sheet3.child("worksheet").child("sheetViews").child("sheetView");
    EXPECT_FALSE(view3.child("pane"));
    EXPECT_STREQ(view3.attribute("tabSelected").value(), "1");
  } else {
    const auto settings = sheet_reader::ZipEntry(file, "settings.xml");
    ASSERT_TRUE(settings);
    // Searches the raw text, so the order of the attributes and the lack of white space between
    // the elements are part of what is expected.
    EXPECT_TRUE(settings->contains("config:name=\"ActiveTable\" config:type=\"string\">Tabelle2<"));
    EXPECT_TRUE(settings->contains("config:name=\"tabelle3\"><config:config-item config:name=\"CursorPositionX\""));
  }
}

TEST_P(SheetsTest, ANewWorkBookHasItsCountOfSheets) {
  TSpreadSheet ss(Driver());
  ASSERT_TRUE(ss.Open());
  ss.NewWorkBook(QStringLiteral("Drei"), 3);
  // Excel starts on the first sheet, Calc on the last.
  EXPECT_EQ(ss.SheetName(), Xlsx() ? QStringLiteral("Tabelle1") : QStringLiteral("Tabelle3"));
  ss.CellValue(1, 1, 1);
  ss.Show();
  EXPECT_EQ(sheet_reader::SheetNames(Written(ss)),
            (QStringList{QStringLiteral("Tabelle1"), QStringLiteral("Tabelle2"), QStringLiteral("Tabelle3")}));
  // The value must be on the sheet that was current after NewWorkBook: index 0 for Excel, 2 for
  // Calc.
  EXPECT_DOUBLE_EQ(Read(Written(ss), Xlsx() ? 0 : 2).At(QStringLiteral("A1")).number, 1.0);
}

TEST_P(SheetsTest, SheetNamesAreUniqueAndFitTheFormat) {
  TSpreadSheet ss(Driver());
  ASSERT_TRUE(ss.Open());
  ss.NewWorkBook(QStringLiteral("Namen"), 1);
  // The first sheet is \"Tabelle1\", so names are compared without regard to case.
  EXPECT_THROW(ss.NewSheet(QStringLiteral("tabelle1")), Exception) << "the name of the first sheet";
  EXPECT_THROW(ss.NewSheet(QStringLiteral("Preise/Mengen")), Exception);
  // Length and outer apostrophes are limits of Excel's format and are tested for that driver only.
  if (Xlsx()) {
    EXPECT_THROW(ss.NewSheet(QString(32, u'x')), Exception) << "31 characters at most";
    EXPECT_THROW(ss.NewSheet(QStringLiteral("'Preise'")), Exception);
  }
  EXPECT_EQ(ss.SheetName(), QStringLiteral("Tabelle1")) << "a refused sheet is not added";
  // 31 characters are the longest name Excel takes, one fewer than the refused name above. It
  // makes this new sheet the current one.
  ASSERT_TRUE(ss.NewSheet(QString(31, u'y')));
  // The current sheet is now the second, so this name clashes with another sheet, unlike the
  // renaming in WriteThreeSheets.
  EXPECT_THROW(ss.SetSheetName(QStringLiteral("TABELLE1")), Exception);
  ss.Show();
  EXPECT_EQ(sheet_reader::SheetNames(Written(ss)), (QStringList{QStringLiteral("Tabelle1"), QString(31, u'y')}));
}

TEST_P(SheetsTest, AnOpenedFileKeepsItsSheetsAndTakesMore) {
  const QString file = WriteThreeSheets();
  ASSERT_FALSE(file.isEmpty());
  TSpreadSheet ss(Driver());
  ASSERT_TRUE(ss.Open());
  // false opens the file for writing, so the later Show saves to the same path.
  ss.OpenFile(file, false);
  // Excel makes the first sheet current, Calc the last.
  EXPECT_EQ(ss.SheetName(), Xlsx() ? QStringLiteral("TABELLE1") : QStringLiteral("Tabelle2"));
  if (Xlsx()) {
    // A2 of the first sheet: row 2 times 0.5.
    EXPECT_DOUBLE_EQ(ss.GetCellValue(1, 2).toDouble(), 1.0);
  } else {
    EXPECT_EQ(ss.GetCellValue(1, 1).toString(), QStringLiteral("A&B <C>"));
  }
  // The column comes first, so this is E1, a cell that is empty in the file as written.
  ss.CellValue(5, 1, QStringLiteral("dazu"));
  // The new sheet goes behind the last one even for Excel, where the first sheet is current at
  // this point.
  ASSERT_TRUE(ss.NewSheet(QStringLiteral("Neu")));
  ss.CellValue(1, 1, 42);
  ss.Show();
  EXPECT_EQ(Written(ss), QFileInfo(file).absoluteFilePath()) << "written over the opened file";

  EXPECT_EQ(sheet_reader::SheetNames(file), (QStringList{QStringLiteral("TABELLE1"), QStringLiteral("tabelle3"),
                                                         QStringLiteral("Tabelle2"), QStringLiteral("Neu")}));
  // From here on the checks compare old content after a full round of reading and writing: values,
  // bold, number format and formulas must survive although only E1 and a new sheet were added.
  const sheet_reader::Sheet first = Read(file, 0);
  EXPECT_EQ(first.At(QStringLiteral("A1")).text, QStringLiteral("Nr"));
  EXPECT_TRUE(first.At(QStringLiteral("A1")).bold);
  EXPECT_DOUBLE_EQ(first.At(sheet_reader::Ref(1, kRows)).number, kRows * 0.5);
  if (Xlsx()) {
    EXPECT_EQ(first.At(QStringLiteral("A2")).format, QStringLiteral("0.00"));
  }
  const sheet_reader::Sheet second = Read(file, 1);
  EXPECT_EQ(second.At(QStringLiteral("B2")).text, QStringLiteral("  zwei  "));
  EXPECT_TRUE(second.At(QStringLiteral("B2")).bold);
  EXPECT_EQ(second.At(QStringLiteral("A3")).kind, sheet_reader::Cell::kFormula);
  // Only the expression is compared, since the text around it may differ between the formats.
  EXPECT_TRUE(second.At(QStringLiteral("A3")).text.contains(QStringLiteral("1+2")));
  const sheet_reader::Sheet third = Read(file, 2);
  EXPECT_EQ(third.At(QStringLiteral("A1")).text, QStringLiteral("A&B <C>"));
  // The cell written after opening went to the sheet that was current.
  EXPECT_EQ(Read(file, Xlsx() ? 0 : 2).At(QStringLiteral("E1")).text, QStringLiteral("dazu"));
  EXPECT_DOUBLE_EQ(Read(file, 3).At(QStringLiteral("A1")).number, 42.0);
}

TEST_P(SheetsTest, AFileOpenedReadOnlyIsNeverWrittenOver) {
  const QString file = WriteThreeSheets();
  ASSERT_FALSE(file.isEmpty());
  // Taken before opening, so that the comparison at the end covers the whole time the file was in
  // use.
  const QByteArray before = Bytes(file);
  TSpreadSheet ss(Driver());
  ASSERT_TRUE(ss.Open());
  ss.OpenFile(file, true);
  ss.CellValue(1, 1, QStringLiteral("geändert"));
  ss.Show();
  EXPECT_NE(Written(ss), QFileInfo(file).absoluteFilePath());
  // The copy goes to the export folder under the opened file's base name. Only the start is
  // compared, because the name may continue after it.
  EXPECT_TRUE(Written(ss).startsWith(SpreadSheetExportFolder() + QStringLiteral("/Mappe")));
  EXPECT_EQ(Bytes(file), before);
  // The copy holds the whole workbook and not just the changed sheet.
  EXPECT_EQ(sheet_reader::SheetNames(Written(ss)).size(), 3);
}

TEST_P(SheetsTest, MissingDamagedAndForeignFilesAreRefused) {
  const QString valid = WriteThreeSheets();
  ASSERT_FALSE(valid.isEmpty());
  const QByteArray whole = Bytes(valid);
  const QString ext = Xlsx() ? QStringLiteral(".xlsx") : QStringLiteral(".ods");
  const auto write = [this](const QString& name, const QByteArray& data) {
    const QString file = folder_.Path() + u'/' + name;
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    return file;
  };
  // The files are created while this list is built, so they exist before the first OpenFile. They
  // fail at different stages: no file, no zip, an incomplete zip, a zip without the workbook's
  // parts, and a workbook part with broken XML.
  const std::vector<std::pair<const char*, QString>> cases = {
      {"missing", folder_.Path() + QStringLiteral("/fehlt") + ext},
      {"text", write(QStringLiteral("text") + ext, "Das ist keine Arbeitsmappe.")},
      {"cut", write(QStringLiteral("halb") + ext, whole.left(whole.size() / 2))},
      {"foreign zip", Zip(QStringLiteral("fremd") + ext, {{"../../ausbruch.txt", "x"}, {"word/document.xml", "<w/>"}})},
      {"broken xml", Xlsx() ? Zip(QStringLiteral("xml.xlsx"), {{"xl/workbook.xml", "<workbook><sheets><sheet"}})
                            : Zip(QStringLiteral("xml.ods"), {{"content.xml", "<office:document-content><"}})},
  };
  TSpreadSheet ss(Driver());
  ASSERT_TRUE(ss.Open());
  // An unsaved workbook is in place before the loop, so each refusal can be checked for leaving it
  // untouched.
  ss.NewWorkBook(QStringLiteral("Vorher"), 1);
  ss.CellValue(1, 1, QStringLiteral("bleibt"));
  for (const auto& [what, file] : cases) {
    const QByteArray original = Bytes(file);
    // Written as try and catch because EXPECT_THROW would not give access to the message, which
    // must name the file.
    try {
      ss.OpenFile(file, false);
      ADD_FAILURE() << what << " was opened";
    } catch (const Exception& e) {
      EXPECT_TRUE(e.Message().contains(QStringLiteral("kann nicht geöffnet werden"))) << what;
      EXPECT_TRUE(e.Message().contains(QFileInfo(file).fileName())) << what;
    }
    EXPECT_EQ(Bytes(file), original) << what;
    // OpenFile may replace the current workbook only after the new file has been read in full;
    // otherwise this cell would be gone or changed.
    EXPECT_EQ(ss.GetCellValue(1, 1).toString(), QStringLiteral("bleibt")) << what << ": the workbook stays";
  }
  // Resolved from the export folder, the entry's ../../ leads one level above folder_, so that is
  // where an unpacked file would have appeared.
  EXPECT_FALSE(QFileInfo::exists(folder_.Path() + QStringLiteral("/../ausbruch.txt")));
}

// The order gives the test names their ending: /0 is Excel and /1 is OpenCalc. The strings go
// unchanged to TSpreadSheet and are compared in Xlsx().
INSTANTIATE_TEST_SUITE_P(Drivers, SheetsTest, testing::Values("Excel", "OpenCalc"));

// Repeated rows and cells of an .ods are bounded by the sheet's size: a trailing run of a million
// empty rows is common and read, a million copies of a filled row are refused.
TEST(OdsOpenTest, RepeatedRowsAreBounded) {
  // No fixture, export folder or opener is needed, because this test only opens files and does not
  // call Show.
  testsupport::TempFolder folder;
  const auto ods = [&folder](const char* name, const QByteArray& rows) {
    const QByteArray content =
        "<?xml version=\"1.0\"?><office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
        "<table:table table:name=\"Blatt\">" +
        rows + "</table:table></office:spreadsheet></office:body></office:document-content>";
    const QString file = folder.Path() + u'/' + QString::fromLatin1(name);
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    const QByteArray mime = "application/vnd.oasis.opendocument.spreadsheet";
    // OpenDocument wants the mimetype entry first in the package, so it is added before
    // content.xml. Both buffers are locals that live until zip_close reads them.
    zip_file_add(zip, "mimetype", zip_source_buffer(zip, mime.constData(), mime.size(), 0), 0);
    zip_file_add(zip, "content.xml", zip_source_buffer(zip, content.constData(), content.size(), 0), 0);
    EXPECT_EQ(zip_close(zip), 0);
    return file;
  };
  // Fills the sheet exactly: 2 + 16382 = 16384 columns and 1 + 1048575 = 1048576 rows. Only A1 and
  // B1 hold a value.
  const QString fine = ods("fine.ods",
                           "<table:table-row><table:table-cell table:number-columns-repeated=\"2\" "
                           "office:value-type=\"float\" office:value=\"7\"/><table:table-cell "
                           "table:number-columns-repeated=\"16382\"/></table:table-row>"
                           "<table:table-row table:number-rows-repeated=\"1048575\"><table:table-cell "
                           "table:number-columns-repeated=\"16384\"/></table:table-row>");
  // 2000000 copies of a row with text go beyond the 1048576 rows of a sheet, and unlike the empty
  // run above they cannot be skipped.
  const QString huge = ods("huge.ods",
                           "<table:table-row table:number-rows-repeated=\"2000000\"><table:table-cell "
                           "office:value-type=\"string\"><text:p>x</text:p></table:table-cell></table:table-row>");
  TSpreadSheet ss(QStringLiteral("OpenCalc"));
  ASSERT_TRUE(ss.Open());
  ss.OpenFile(fine, true);
  EXPECT_EQ(ss.SheetName(), QStringLiteral("Blatt"));
  // B1 exists only as the second copy of the repeated cell, so the repeat was expanded.
  EXPECT_DOUBLE_EQ(ss.GetCellValue(2, 1).toDouble(), 7.0);
  // The empty run does not count as used, so the last used row is 1 and not 1048576.
  EXPECT_EQ(ss.UsedRows().Max, 1);
  EXPECT_THROW(ss.OpenFile(huge, true), Exception);
  EXPECT_DOUBLE_EQ(ss.GetCellValue(2, 1).toDouble(), 7.0) << "the workbook stays";
}

}  // namespace spreadsheet_sheets_test
