// The members of the drivers through the facade, in both formats: each written, read back from the
// file, opened, written over and read back again; the drivers' own codes for alignment and underline;
// dates; header and footer heights and lengths; a workbook that comes back whole from OpenFile; files
// with what the workbook cannot keep; the desktop's programs for the file types.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sstream>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "foundation/Exceptions.h"
#include "foundation/Utils.FileTools.h"
#include "output/RUZU.Doc.SpreadSheet.MSExcel.h"
#include "output/RUZU.Doc.SpreadSheet.OpenCalc.h"
#include "output/internal/DesktopMime.h"
#include "output/tests/HostileSheets.h"
#include "output/tests/SheetEverything.h"
#include "output/tests/SheetFuzzInput.h"
#include "output/tests/SheetReader.h"
#include "testsupport/TestSupport.h"

namespace spreadsheet_drivers_test {

using namespace Qt::StringLiterals;
using sheet_everything::WriteEverything;
using sheet_reader::Cell;
using sheet_reader::Sheet;

// An export folder of the test's own and a desktop opener that does nothing.
class DriverTest : public testing::Test {
 protected:
  DriverTest() {
    SetSpreadSheetExportFolder(folder_.Path() + u"/export"_s);
    saved_opener_ = ShellOpener();
    SetShellOpener(u"/bin/true"_s);
  }
  ~DriverTest() override {
    SetSpreadSheetExportFolder(QString());
    SetShellOpener(saved_opener_);
  }

  static QString Written(TSpreadSheet& ss) {
    return dynamic_cast<output::internal::MemorySheetDriver&>(ss.Driver()).WrittenFile();
  }
  static Sheet Read(const QString& driver, const QString& file, int index = 0) {
    return driver == u"Excel" ? sheet_reader::ReadXlsx(file, index) : sheet_reader::ReadOds(file, index);
  }
  static QByteArray Bytes(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // Opens `file` with the driver, writes it over and returns the driver's facade.
  static std::unique_ptr<TSpreadSheet> Reopen(const QString& driver, const QString& file) {
    auto ss = std::make_unique<TSpreadSheet>(driver);
    EXPECT_TRUE(ss->Open());
    ss->OpenFile(file, false);
    ss->Show();
    EXPECT_EQ(Written(*ss), QFileInfo(file).absoluteFilePath());
    return ss;
  }

  testsupport::TempFolder folder_;
  QString saved_opener_;
};

// One member: what it does to the sheet and what the file shows of it.
struct MemberCase {
  const char* name;
  std::function<void(TSpreadSheet&)> apply;
  std::function<void(const Sheet&, bool xlsx)> check;
};

const std::vector<MemberCase>& MemberCases() {
  static const std::vector<MemberCase> cases = {
      {"CellItalic",
       [](TSpreadSheet& ss) {
         ss.CellValue(2, 2, u"kursiv"_s);
         ss.CellItalic(2, 2, true);
       },
       [](const Sheet& s, bool) {
         EXPECT_TRUE(s.At(u"B2"_s).italic);
         EXPECT_FALSE(s.At(u"B2"_s).bold);
       }},
      {"CellUnderline",
       [](TSpreadSheet& ss) {
         ss.CellValue(2, 3, u"unterstrichen"_s);
         ss.CellUnderline(2, 3, true);
       },
       [](const Sheet& s, bool) { EXPECT_EQ(s.At(u"B3"_s).underline, u"single"_s); }},
      {"CellStrikeOut",
       [](TSpreadSheet& ss) {
         ss.CellValue(2, 4, u"durch"_s);
         ss.CellStrikeOut(2, 4, true);
       },
       [](const Sheet& s, bool) { EXPECT_TRUE(s.At(u"B4"_s).strike); }},
      {"CellWrap",
       [](TSpreadSheet& ss) {
         ss.CellValue(2, 5, u"eine Zeile\nund noch eine"_s);
         ss.CellWrap(2, 5, true);
       },
       [](const Sheet& s, bool) {
         EXPECT_TRUE(s.At(u"B5"_s).wrap);
         EXPECT_EQ(s.At(u"B5"_s).text, u"eine Zeile\nund noch eine"_s);
       }},
      {"CellAlignment",
       [](TSpreadSheet& ss) {
         ss.CellValue(2, 6, 6);
         ss.CellAlignment(2, 6, TAlignment::taRightJustify);
         ss.CellValue(3, 6, 7);
         ss.CellAlignment(3, 6, TAlignment::taCenter);
       },
       [](const Sheet& s, bool) {
         EXPECT_EQ(s.At(u"B6"_s).align, u"right"_s);
         EXPECT_EQ(s.At(u"C6"_s).align, u"center"_s);
       }},
      {"SetRange",
       [](TSpreadSheet& ss) {
         const TRangeRec from = TRangeRec::Create(TRangeRec::rkCell, 1, 7);
         const TRangeRec to = TRangeRec::Create(TRangeRec::rkCell, 3, 8);
         ss.SetRange(from, to, TSpreadSheetDriver::pkValue, QVariantList{1.5, u"zwei"_s, 3});
         ss.SetRange(to, from, TSpreadSheetDriver::pkBold, true);
       },
       [](const Sheet& s, bool) {
         for (const char* ref : {"A7", "A8"}) EXPECT_DOUBLE_EQ(s.At(QString::fromLatin1(ref)).number, 1.5) << ref;
         for (const char* ref : {"B7", "B8"}) EXPECT_EQ(s.At(QString::fromLatin1(ref)).text, u"zwei"_s) << ref;
         for (const char* ref : {"A7", "B7", "C7", "A8", "B8", "C8"})
           EXPECT_TRUE(s.At(QString::fromLatin1(ref)).bold) << ref;
       }},
      {"ColumnFmtTMM",
       [](TSpreadSheet& ss) {
         ss.ColumnFmtTMM(4, 30000, u"Breit"_s, u"0.00"_s, TAlignment::taCenter);
         ss.CellValue(4, 2, 2.5);
       },
       [](const Sheet& s, bool xlsx) {
         EXPECT_EQ(s.At(u"D1"_s).text, u"Breit"_s);
         EXPECT_TRUE(s.At(u"D1"_s).bold);
         EXPECT_EQ(s.At(u"D2"_s).align, u"center"_s);
         ASSERT_EQ(s.widths.count(4), 1U);
         // 30 mm: 15.3 digits of the default font and the padding, or the millimetres themselves.
         EXPECT_NEAR(s.widths.at(4), xlsx ? 30 / 1.96 + 5.0 / 7 : 30, 0.01);
         if (xlsx) {
           EXPECT_EQ(s.At(u"D2"_s).format, u"0.00"_s);
         } else {
           EXPECT_FALSE(s.At(u"D2"_s).format.isEmpty());
         }
       }},
      {"CellValFmt", [](TSpreadSheet& ss) { ss.CellValFmt(1, 9, 1234.5, u"#,##0.00"_s); },
       [](const Sheet& s, bool xlsx) {
         EXPECT_DOUBLE_EQ(s.At(u"A9"_s).number, 1234.5);
         if (xlsx) {
           EXPECT_EQ(s.At(u"A9"_s).format, u"#,##0.00"_s);
         } else {
           EXPECT_FALSE(s.At(u"A9"_s).format.isEmpty());
         }
       }},
      {"CellFontStyles",
       [](TSpreadSheet& ss) {
         ss.CellValue(2, 10, u"alles"_s);
         ss.CellFontStyles(2, 10, fsBold | fsItalic | fsUnderline);
         ss.CellValue(3, 10, u"nichts"_s);
         ss.CellItalic(3, 10, true);
         ss.CellFontStyles(3, 10, fsBold);  // the italic stays
       },
       [](const Sheet& s, bool) {
         const Cell all = s.At(u"B10"_s);
         EXPECT_TRUE(all.bold && all.italic);
         EXPECT_EQ(all.underline, u"single"_s);
         const Cell two = s.At(u"C10"_s);
         EXPECT_TRUE(two.bold && two.italic);
         EXPECT_TRUE(two.underline.isEmpty());
       }},
  };
  return cases;
}

TEST_F(DriverTest, MembersReachTheFileAndComeBackFromIt) {
  for (const char* driver_name : {"Excel", "OpenCalc"}) {
    const QString driver = QString::fromLatin1(driver_name);
    const bool xlsx = driver == u"Excel";
    QString file;
    {
      TSpreadSheet ss(driver);
      ASSERT_TRUE(ss.Open());
      ss.NewWorkBook(u"Glieder"_s, 1);
      for (const MemberCase& c : MemberCases()) c.apply(ss);
      ss.Show();
      file = Written(ss);
    }
    const Sheet written = Read(driver, file);
    for (const MemberCase& c : MemberCases()) {
      SCOPED_TRACE(testing::Message() << driver_name << ", " << c.name << ", written");
      c.check(written, xlsx);
    }
    // Opened and written over: nothing of it is lost.
    const std::unique_ptr<TSpreadSheet> again = Reopen(driver, file);
    const Sheet rewritten = Read(driver, file);
    for (const MemberCase& c : MemberCases()) {
      SCOPED_TRACE(testing::Message() << driver_name << ", " << c.name << ", opened and written again");
      c.check(rewritten, xlsx);
    }
    // GetCellValues of the opened workbook.
    EXPECT_EQ(again->GetCellValues({1, 2, 3}, 7), (QVariantList{1.5, u"zwei"_s, 3.0})) << driver_name;
    EXPECT_EQ(again->GetCellValues({2, 9, 1}, 5),
              (QVariantList{u"eine Zeile\nund noch eine"_s, QVariant(), QVariant()}))
        << driver_name;
    EXPECT_TRUE(again->GetCellValues({}, 7).isEmpty());
  }
}

// pkAlign and pkUnderline take the codes of the driver's program; other codes raise a German error
// and change nothing.
TEST_F(DriverTest, AlignmentAndUnderlineTakeTheDriversCodes) {
  struct Case {
    const char* driver;
    TSpreadSheetDriver::TParamKind kind;
    QVariant value;
    const char* align;      // expected in the file; nullptr: the code is refused
    const char* underline;  // expected in the file
  };
  const Case cases[] = {
      // Excel: xlLeft, xlRight, xlCenter, xlGeneral; underline styles
      {"Excel", TSpreadSheetDriver::pkAlign, -4131, "left", ""},
      {"Excel", TSpreadSheetDriver::pkAlign, -4152, "right", ""},
      {"Excel", TSpreadSheetDriver::pkAlign, -4108, "center", ""},
      {"Excel", TSpreadSheetDriver::pkAlign, 1, "", ""},
      {"Excel", TSpreadSheetDriver::pkUnderline, true, "", "single"},
      {"Excel", TSpreadSheetDriver::pkUnderline, 2, "", "single"},
      {"Excel", TSpreadSheetDriver::pkUnderline, -4119, "", "double"},
      {"Excel", TSpreadSheetDriver::pkUnderline, 4, "", "singleAccounting"},
      {"Excel", TSpreadSheetDriver::pkUnderline, 5, "", "doubleAccounting"},
      {"Excel", TSpreadSheetDriver::pkUnderline, -4142, "", ""},
      // Calc: LEFT 1, CENTER 2, RIGHT 3, STANDARD 0; FontUnderline
      {"OpenCalc", TSpreadSheetDriver::pkAlign, 1, "left", ""},
      {"OpenCalc", TSpreadSheetDriver::pkAlign, 2, "center", ""},
      {"OpenCalc", TSpreadSheetDriver::pkAlign, 3, "right", ""},
      {"OpenCalc", TSpreadSheetDriver::pkAlign, 0, "", ""},
      {"OpenCalc", TSpreadSheetDriver::pkUnderline, true, "", "single"},
      {"OpenCalc", TSpreadSheetDriver::pkUnderline, 1, "", "single"},
      {"OpenCalc", TSpreadSheetDriver::pkUnderline, 2, "", "double"},
      {"OpenCalc", TSpreadSheetDriver::pkUnderline, 10, "", "single"},  // a wave: one line
      {"OpenCalc", TSpreadSheetDriver::pkUnderline, 0, "", ""},
      // codes of the other program, or none
      {"Excel", TSpreadSheetDriver::pkAlign, 3, nullptr, ""},
      {"Excel", TSpreadSheetDriver::pkUnderline, 1, nullptr, ""},
      {"OpenCalc", TSpreadSheetDriver::pkAlign, -4152, nullptr, ""},
      {"OpenCalc", TSpreadSheetDriver::pkUnderline, 19, nullptr, ""},
      {"OpenCalc", TSpreadSheetDriver::pkAlign, u"rechts"_s, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.driver << " " << int(c.kind) << " " << qPrintable(c.value.toString()));
    const QString driver = QString::fromLatin1(c.driver);
    TSpreadSheet ss(driver);
    ASSERT_TRUE(ss.Open());
    ss.NewWorkBook(u"Codes"_s, 1);
    ss.CellValue(1, 1, u"x"_s);
    if (c.align == nullptr) {
      try {
        ss.SetCell(1, 1, c.kind, c.value);
        ADD_FAILURE() << "taken";
      } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(u"kennt "_s + driver + u" nicht"_s)) << qPrintable(e.Message());
      }
    } else {
      ss.SetCell(1, 1, c.kind, c.value);
    }
    ss.Show();
    const Cell a1 = Read(driver, Written(ss)).At(u"A1"_s);
    EXPECT_EQ(a1.align, QString::fromLatin1(c.align ? c.align : ""));
    EXPECT_EQ(a1.underline, QString::fromLatin1(c.underline));
  }
  // The program's font weight for Calc: 150 is bold, 100 normal.
  TSpreadSheet calc(u"OpenCalc"_s);
  ASSERT_TRUE(calc.Open());
  calc.NewWorkBook(u"Gewicht"_s, 1);
  calc.CellValue(1, 1, u"fett"_s);
  calc.SetCell(1, 1, TSpreadSheetDriver::pkBold, 150.0);
  calc.CellValue(2, 1, u"normal"_s);
  calc.SetCell(2, 1, TSpreadSheetDriver::pkBold, 100.0);
  calc.Show();
  const Sheet weights = Read(u"OpenCalc"_s, Written(calc));
  EXPECT_TRUE(weights.At(u"A1"_s).bold);
  EXPECT_FALSE(weights.At(u"B1"_s).bold);
}

// Dates in an .xlsx are the program's date numbers with a date format; a date it has no number for
// raises its German message.
TEST_F(DriverTest, XlsxDatesAreDateNumbersWithADateFormat) {
  TSpreadSheet ss(u"Excel"_s);
  ASSERT_TRUE(ss.Open());
  ss.NewWorkBook(u"Daten"_s, 1);
  ss.CellValue(1, 1, QDate(2024, 1, 31));
  ss.CellValue(1, 2, QDateTime(QDate(2024, 1, 31), QTime(18, 0)));
  ss.CellValue(1, 3, QDate(1900, 1, 1));              // 1 in the program's count
  ss.CellValue(1, 4, QDate(1900, 3, 1));              // 61: after its 29 February 1900
  ss.CellValFmt(1, 5, QDate(2000, 1, 1), u"yyyy"_s);  // a format of its own stays
  ss.CellValue(1, 6, QTime(6, 0));
  try {
    ss.CellValue(1, 7, QDate(1899, 12, 31));
    ADD_FAILURE() << "taken";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Das Datum \"31.12.1899\" kann nicht an Excel übergeben werden."_s);
  }
  ss.Show();
  const Sheet sheet = sheet_reader::ReadXlsx(Written(ss));
  const struct {
    const char* ref;
    double number;
    const char* format;
  } expected[] = {{"A1", 45322, "dd.mm.yyyy"}, {"A2", 45322.75, "dd.mm.yyyy hh:mm"},
                  {"A3", 1, "dd.mm.yyyy"},     {"A4", 61, "dd.mm.yyyy"},
                  {"A5", 36526, "yyyy"},       {"A6", 0.25, "hh:mm:ss"}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.ref);
    const Cell cell = sheet.At(QString::fromLatin1(e.ref));
    EXPECT_EQ(cell.kind, Cell::kNumber);
    EXPECT_DOUBLE_EQ(cell.number, e.number);
    EXPECT_EQ(cell.format, QString::fromLatin1(e.format));
  }
  EXPECT_EQ(sheet.At(u"A7"_s).kind, Cell::kEmpty);
}

// In an .xlsx the height of header and footer adds to the page margin; a text longer than the
// format's 255 characters is refused with a German message and the one before stays.
TEST_F(DriverTest, XlsxHeaderAndFooterHeightsAndLengths) {
  TSpreadSheet ss(u"Excel"_s);
  ASSERT_TRUE(ss.Open());
  ss.NewWorkBook(u"Ränder"_s, 1);
  ss.CellValue(1, 1, 1);
  ss.SetHeader(u"Links"_s, u"&P von &N"_s, QString(), 1.27);
  ss.SetFooter(QString(), QString(), u"&D"_s, 2.54);
  // 250 characters of sections and 6 of codes: 256.
  try {
    ss.SetHeader(QString(83, u'l'), QString(83, u'c'), QString(84, u'r'), 1);
    ADD_FAILURE() << "taken";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains(u"Kopfzeile"_s) && e.Message().contains(u"255"_s)) << qPrintable(e.Message());
  }
  EXPECT_THROW(ss.SetFooter(u"x"_s, QString(), QString(), -1), Exception);
  ss.Show();
  const auto xml = sheet_reader::ZipEntry(Written(ss), "xl/worksheets/sheet1.xml");
  ASSERT_TRUE(xml);
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_buffer(xml->constData(), static_cast<size_t>(xml->size())));
  const pugi::xml_node margins = doc.child("worksheet").child("pageMargins");
  EXPECT_DOUBLE_EQ(margins.attribute("top").as_double(), 0.3 + 0.5);
  EXPECT_DOUBLE_EQ(margins.attribute("bottom").as_double(), 0.3 + 1.0);
  EXPECT_STREQ(doc.child("worksheet").child("headerFooter").child_value("oddHeader"), "&LLinks&C&P von &N");
  EXPECT_STREQ(doc.child("worksheet").child("headerFooter").child_value("oddFooter"), "&R&D");

  // The .ods program takes long texts.
  TSpreadSheet calc(u"OpenCalc"_s);
  ASSERT_TRUE(calc.Open());
  calc.NewWorkBook(u"Lang"_s, 1);
  EXPECT_NO_THROW(calc.SetHeader(QString(300, u'l'), QString(), QString(), 1));
}

// The 255 of a header are characters, when it is written and when it is read back: a header of
// characters beyond the Basic Multilingual Plane, short enough to be written, opens as one the
// workbook keeps, and the file is written over, not beside.
TEST_F(DriverTest, XlsxHeaderOfWideCharactersIsKeptAsWritten) {
  QString wide;
  for (int i = 0; i < 130; ++i) wide += QString::fromUcs4(U"\U0001F3D7");  // 130 characters, 260 UTF-16 units
  QString file;
  {
    TSpreadSheet ss(u"Excel"_s);
    ASSERT_TRUE(ss.Open());
    ss.NewWorkBook(u"Breit"_s, 1);
    ss.CellValue(1, 1, 1);
    ss.SetHeader(wide, QString(), QString(), 1);
    ss.Show();
    file = Written(ss);
  }
  TSpreadSheet ss(u"Excel"_s);
  ASSERT_TRUE(ss.Open());
  ss.OpenFile(file, false);
  ss.CellValue(2, 2, u"dazu"_s);
  EXPECT_NO_THROW(ss.Show());
  EXPECT_EQ(Written(ss), file) << "written over the opened file";
}

// The parts of the file that hold the sheets, their formats and their view.
QStringList Parts(bool xlsx) {
  if (xlsx)
    return {u"xl/workbook.xml"_s, u"xl/styles.xml"_s, u"xl/worksheets/sheet1.xml"_s, u"xl/worksheets/sheet2.xml"_s};
  return {u"content.xml"_s, u"styles.xml"_s, u"settings.xml"_s};
}

// Where two texts part, with some bytes around: long parts are unreadable whole.
std::string FirstDifference(const QByteArray& a, const QByteArray& b) {
  qsizetype i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  if (i == a.size() && i == b.size()) return {};
  const qsizetype from = std::max<qsizetype>(0, i - 60);
  return "at byte " + std::to_string(i) + ":\n  " + a.mid(from, 140).toStdString() + "\n  " +
         b.mid(from, 140).toStdString();
}

TEST_F(DriverTest, AnOpenedWorkbookIsWrittenBackAsItWas) {
  for (const char* driver_name : {"Excel", "OpenCalc"}) {
    SCOPED_TRACE(driver_name);
    const QString driver = QString::fromLatin1(driver_name);
    QString file;
    {
      TSpreadSheet ss(driver);
      ASSERT_TRUE(ss.Open());
      WriteEverything(ss);
      ss.Show();
      file = Written(ss);
    }
    // Which sheet is current after opening is the driver's rule (the first for .xlsx), not the file's.
    const auto part = [&file](const QString& name) {
      QByteArray bytes = sheet_reader::ZipEntry(file, name.toUtf8().constData()).value_or("?");
      return bytes.replace(" activeTab=\"1\"", "").replace(" tabSelected=\"1\"", "");
    };
    std::map<QString, QByteArray> before;
    for (const QString& name : Parts(driver == u"Excel")) before[name] = part(name);
    Reopen(driver, file);
    for (const QString& name : Parts(driver == u"Excel")) {
      SCOPED_TRACE(qPrintable(name));
      EXPECT_EQ(FirstDifference(part(name), before[name]), std::string());
    }
  }
}

// A file with what the workbook cannot keep is never written over: showing writes a new file beside
// it and says what was not taken over.
TEST_F(DriverTest, WhatTheWorkbookCannotKeepIsNeverLostInSilence) {
  const QByteArray ods_head =
      "<?xml version=\"1.0\"?><office:document-content "
      "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
      "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\"><office:body><office:spreadsheet>"
      "<table:table table:name=\"Blatt\"><table:table-row>";
  const QByteArray ods_tail =
      "</table:table-row></table:table></office:spreadsheet></office:body></office:document-content>";
  const QByteArray xlsx_cell = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>";
  const struct {
    const char* name;
    bool xlsx;
    QByteArray body;  // the row of an .ods, what follows the sheet data of an .xlsx
    const char* said;
  } cases[] = {
      {"merged.ods", false,
       "<table:table-cell table:number-columns-spanned=\"2\" office:value-type=\"float\" office:value=\"1\"/>"
       "<table:covered-table-cell/>",
       "verbundene Zellen"},
      {"comment.ods", false,
       "<table:table-cell office:value-type=\"float\" office:value=\"1\"><office:annotation><text:p>Hinweis</text:p>"
       "</office:annotation><text:p>1</text:p></table:table-cell>",
       "Kommentare"},
      {"picture.ods", false, "<table:table-cell><draw:frame><draw:image/></draw:frame></table:table-cell>",
       "Bilder, Diagramme oder andere Objekte"},
      {"merged.xlsx", true, xlsx_cell + "<mergeCells count=\"1\"><mergeCell ref=\"A1:B1\"/></mergeCells>",
       "verbundene Zellen"},
      {"comment.xlsx", true, xlsx_cell + "<legacyDrawing r:id=\"rId1\"/>", "Kommentare"},
      {"chart.xlsx", true, xlsx_cell + "<drawing r:id=\"rId1\"/>", "Bilder, Diagramme oder andere Objekte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = folder_.File(QString::fromLatin1(c.name));
    if (c.xlsx) {
      ASSERT_TRUE(hostile_sheets::WriteXlsx(
          file, {"worksheets/sheet1.xml"},
          {{"xl/worksheets/sheet1.xml",
            {{"<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
              "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheetData>" +
              c.body + "</worksheet>"}}},
           {"xl/sharedStrings.xml", {{"<sst/>"}}}}));
    } else {
      ASSERT_TRUE(hostile_sheets::WriteZip(file, {{"mimetype", {{"application/vnd.oasis.opendocument.spreadsheet"}}},
                                                  {"content.xml", {{ods_head + c.body + ods_tail}}}}));
    }
    const QByteArray original = Bytes(file);
    const QString driver = c.xlsx ? u"Excel"_s : u"OpenCalc"_s;
    TSpreadSheet ss(driver);
    ASSERT_TRUE(ss.Open());
    ss.OpenFile(file, false);
    EXPECT_DOUBLE_EQ(ss.GetCellValue(1, 1).toDouble(), c.name[0] == 'p' ? 0.0 : 1.0);
    ss.CellValue(3, 3, u"dazu"_s);
    try {
      ss.Show();
      ADD_FAILURE() << "nothing said";
    } catch (const Exception& e) {
      EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.said))) << qPrintable(e.Message());
      EXPECT_TRUE(e.Message().contains(QFileInfo(Written(ss)).fileName())) << qPrintable(e.Message());
    }
    EXPECT_EQ(Bytes(file), original) << "the file stays";
    const QString beside = Written(ss);
    EXPECT_EQ(QFileInfo(beside).absolutePath(), QFileInfo(file).absolutePath());
    EXPECT_EQ(QFileInfo(beside).fileName(), QFileInfo(file).completeBaseName() + u" (2)."_s + QFileInfo(file).suffix());
    EXPECT_EQ(Read(driver, beside).At(u"C3"_s).text, u"dazu"_s);
  }
}

// Number styles of other programs' .ods files become masks and are written again as styles that show
// the same; those the masks have no words for keep the file as it is.
TEST_F(DriverTest, OdsNumberStylesOfOtherProgramsBecomeMasks) {
  const struct {
    const char* name;
    const char* style;    // the number style N1 of the file
    const char* written;  // the number style written again, without its name; "" when not taken over
  } cases[] = {
      {"grouped",
       "<number:number-style style:name=\"N1\"><number:number number:decimal-places=\"2\" "
       "number:min-integer-digits=\"1\" number:grouping=\"true\"/></number:number-style>",
       "<number:number-style><number:number number:decimal-places=\"2\" number:min-decimal-places=\"2\" "
       "number:min-integer-digits=\"1\" number:grouping=\"true\"/></number:number-style>"},
      {"per cent",
       "<number:percentage-style style:name=\"N1\"><number:number number:decimal-places=\"1\" "
       "number:min-integer-digits=\"1\"/><number:text>%</number:text></number:percentage-style>",
       "<number:percentage-style><number:number number:decimal-places=\"1\" number:min-decimal-places=\"1\" "
       "number:min-integer-digits=\"1\"/><number:text>%</number:text></number:percentage-style>"},
      {"currency",
       "<number:currency-style style:name=\"N1\"><number:number number:decimal-places=\"2\" "
       "loext:min-decimal-places=\"2\" number:min-integer-digits=\"1\" number:grouping=\"true\"/>"
       "<number:text> </number:text><number:currency-symbol number:language=\"de\">€"
       "</number:currency-symbol></number:currency-style>",
       "<number:currency-style><number:number number:decimal-places=\"2\" number:min-decimal-places=\"2\" "
       "number:min-integer-digits=\"1\" number:grouping=\"true\"/><number:text> </number:text>"
       "<number:currency-symbol>€</number:currency-symbol></number:currency-style>"},
      {"text", "<number:text-style style:name=\"N1\"><number:text-content/></number:text-style>",
       "<number:text-style><number:text-content/></number:text-style>"},
      {"date",
       "<number:date-style style:name=\"N1\"><number:day/><number:text>.</number:text><number:month/>"
       "</number:date-style>",
       ""},
      {"red when negative",
       "<number:number-style style:name=\"N1\"><number:number number:decimal-places=\"0\"/>"
       "<style:map style:condition=\"value()&lt;0\" style:apply-style-name=\"N2\"/>"
       "</number:number-style>",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = folder_.File(u"zahlen.ods"_s);
    QFile::remove(file);
    const QByteArray content =
        "<?xml version=\"1.0\"?><office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
        "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" "
        "xmlns:loext=\"urn:org:documentfoundation:names:experimental:office:xmlns:loext:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:automatic-styles>" +
        QByteArray(c.style) +
        "<style:style style:name=\"ce1\" style:family=\"table-cell\" style:data-style-name=\"N1\"/>"
        "</office:automatic-styles><office:body><office:spreadsheet><table:table table:name=\"Blatt\">"
        "<table:table-row><table:table-cell table:style-name=\"ce1\" office:value-type=\"float\" "
        "office:value=\"0.25\"/></table:table-row></table:table></office:spreadsheet></office:body>"
        "</office:document-content>";
    ASSERT_TRUE(hostile_sheets::WriteZip(
        file, {{"mimetype", {{"application/vnd.oasis.opendocument.spreadsheet"}}}, {"content.xml", {{content}}}}));
    TSpreadSheet ss(u"OpenCalc"_s);
    ASSERT_TRUE(ss.Open());
    ss.OpenFile(file, false);
    EXPECT_DOUBLE_EQ(ss.GetCellValue(1, 1).toDouble(), 0.25);
    bool said = false;
    try {
      ss.Show();
    } catch (const Exception& e) {
      said = e.Message().contains(u"Datums-, Zeit- und andere Zahlenformate"_s);
      EXPECT_TRUE(said) << qPrintable(e.Message());
    }
    EXPECT_EQ(said, *c.written == '\0');
    if (said) continue;
    EXPECT_EQ(Written(ss), QFileInfo(file).absoluteFilePath());
    // The number style of A1's cell style, as written.
    pugi::xml_document doc;
    const auto xml = sheet_reader::ZipEntry(file, "content.xml");
    ASSERT_TRUE(xml && doc.load_buffer(xml->constData(), static_cast<size_t>(xml->size()),
                                       pugi::parse_default | pugi::parse_ws_pcdata));
    const pugi::xml_node styles = doc.first_child().child("office:automatic-styles");
    const char* cell_style = doc.select_node("//table:table-cell").node().attribute("table:style-name").value();
    const char* data_style = styles.find_child_by_attribute("style:style", "style:name", cell_style)
                                 .attribute("style:data-style-name")
                                 .value();
    pugi::xml_node number = styles.find_child_by_attribute("style:name", data_style);
    number.remove_attribute("style:name");
    std::ostringstream out;
    number.print(out, "", pugi::format_raw);
    EXPECT_EQ(out.str(), c.written);
  }
}

// The desktop's MIME default decides which drivers' files can be opened; without a program for
// either, both write their files and say that none opens them; without an answer in time, the
// driver's files are offered and opened.
TEST_F(DriverTest, TheDesktopsProgramsDecideWhichDriversAreOffered) {
  struct Restore {
    ~Restore() {
      output::internal::SetMimeQueryProgram(u"/bin/echo"_s);
      TSpreadSheet::ClearDriverRegistry();
      TSpreadSheet::RegisterDriver(&TSS_MSExcelDriver::ClassType());
      TSpreadSheet::RegisterDriver(&TSS_OpenCalcDriver::ClassType());
    }
  } restore;
  const auto names = [] {
    QStringList out;
    for (int i = 0; i < TSpreadSheet::GetDriverCount(); ++i) out << TSpreadSheet::GetDriverIdx(i)->GetName();
    return out;
  };
  const auto desktop = [this](const char* script) {
    const QString program = folder_.Write(u"query-"_s + QString::number(qHash(QByteArray(script))), script);
    QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
    output::internal::SetMimeQueryProgram(program);
    TSpreadSheet::ClearDriverRegistry();
    TSpreadSheet::RegisterDriver(&TSS_MSExcelDriver::ClassType());
    TSpreadSheet::RegisterDriver(&TSS_OpenCalcDriver::ClassType());
  };
  // A program for .ods only: the type comes as one argument, never through a shell.
  desktop(
      "#!/bin/sh\n[ \"$1 $2\" = \"query default\" ] || exit 1\n"
      "case \"$3\" in application/vnd.oasis.opendocument.spreadsheet) echo calc.desktop;; esac\n");
  EXPECT_EQ(names(), (QStringList{u"OpenCalc"_s}));
  EXPECT_THROW(TSpreadSheet(u"Excel"_s), Exception);

  // None: both are offered, and a shown workbook is written, not opened, and says so.
  desktop("#!/bin/sh\nexit 0\n");
  EXPECT_EQ(names(), (QStringList{u"Excel"_s, u"OpenCalc"_s}));
  const QString opened_marker = folder_.File(u"geöffnet"_s);
  const QString opener = folder_.Write(u"opener"_s, "#!/bin/sh\ntouch \"" + opened_marker.toUtf8() + "\"\n");
  QFile::setPermissions(opener, QFile::ReadOwner | QFile::ExeOwner);
  SetShellOpener(opener);
  TSpreadSheet ss(u"Excel"_s);
  ASSERT_TRUE(ss.Open());
  ss.NewWorkBook(u"Ohne"_s, 1);
  ss.CellValue(1, 1, 1);
  try {
    ss.Show();
    ADD_FAILURE() << "nothing said";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains(u"kein Programm eingerichtet, das .xlsx-Dateien öffnet"_s))
        << qPrintable(e.Message());
  }
  EXPECT_TRUE(QFileInfo::exists(Written(ss)));
  EXPECT_FALSE(QFileInfo::exists(opened_marker)) << "the desktop is not asked to open it";

  // An .xlsx query that did not answer within the wait took "Excel" away for the rest of the session.
  // It may have a program: it is offered, and a workbook shown is handed to the desktop.
  struct Wait {
    ~Wait() { output::internal::SetMimeQueryWait(before); }
    const std::chrono::milliseconds before = output::internal::SetMimeQueryWait(std::chrono::milliseconds(100));
  } wait;
  desktop("#!/bin/sh\ncase \"$3\" in *opendocument*) echo calc.desktop;; *) exec sleep 300;; esac\n");
  EXPECT_EQ(names(), (QStringList{u"Excel"_s, u"OpenCalc"_s}));
  TSpreadSheet late(u"Excel"_s);
  ASSERT_TRUE(late.Open());
  late.NewWorkBook(u"Spaet"_s, 1);
  late.CellValue(1, 1, 1);
  EXPECT_NO_THROW(late.Show());
  EXPECT_TRUE(QFileInfo::exists(opened_marker)) << "the desktop is asked to open it";
}

}  // namespace spreadsheet_drivers_test

namespace spreadsheet_drivers_test {

// The fuzz target's seeds and findings: each opens, or is refused with the German message; one that
// opens is written again.
TEST_F(DriverTest, FuzzSeedsAndFindingsOpenOrAreRefused) {
  int inputs = 0;
  for (const char* folder : {"sheets", "sheets/fuzz"}) {
    const QDir dir(testsupport::TestDataPath(QString::fromLatin1(folder)));
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files, QDir::Name)) {
      SCOPED_TRACE(qPrintable(info.filePath()));
      ++inputs;
      const QByteArray input = Bytes(info.filePath());
      const QString file = folder_.File(u"eingabe"_s);
      ASSERT_TRUE(sheet_fuzz_input::Write(input, file));
      TSpreadSheet ss(sheet_fuzz_input::Driver(input));
      ASSERT_TRUE(ss.Open());
      try {
        ss.OpenFile(file, true);
      } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith(u"Die Datei \""_s + file + u"\" kann nicht geöffnet werden!"_s))
            << qPrintable(e.Message());
        continue;
      }
      EXPECT_NO_THROW(ss.Show());
    }
  }
  EXPECT_GE(inputs, 4);
}

}  // namespace spreadsheet_drivers_test
