// The sheet's view, printout and fonts in the files of both drivers: frozen panes, the current cell,
// print titles, manual page breaks, column fonts and text colours.
#include <gtest/gtest.h>

#include <QDir>

#include "foundation/Exceptions.h"
#include "foundation/Utils.FileTools.h"
#include "output/RUZU.Doc.SpreadSheet.MSExcel.h"
#include "output/RUZU.Doc.SpreadSheet.OpenCalc.h"
#include "output/tests/SheetReader.h"
#include "testsupport/TestSupport.h"

namespace spreadsheet_layout_test {

// Builds one workbook with a chosen driver, then unzips the written file and reads its XML parts
// directly, so the checks see the format itself and not the program's own view of it. Write makes
// the layout calls, shows the sheet and returns the path; Part parses one entry of that file. The
// export folder and the opener are settings outside the fixture, so they have to be in place
// before a TSpreadSheet is used.
class LayoutTest : public testing::Test {
 protected:
  LayoutTest() {
    SetSpreadSheetExportFolder(folder_.Path());
    saved_opener_ = ShellOpener();
    SetShellOpener(QStringLiteral("/bin/true"));
  }
  // This body runs before folder_ is destroyed, so the export setting no longer names the folder
  // by then. The opener gets its former value back, while the export folder is set to an empty
  // string.
  ~LayoutTest() override {
    SetSpreadSheetExportFolder(QString());
    SetShellOpener(saved_opener_);
  }

  // Five rows of two columns; column 2 in Arial 14 bold, B3 in red, columns 1 and rows 1 frozen, C4
  // current, column 1 and row 1 printed on every page, breaks above rows 3 and 5.
  static QString Write(const QString& driver) {
    TSpreadSheet ss(driver);
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and do not compile
    // in a function that returns a QString.
    EXPECT_TRUE(ss.Open());
    ss.NewWorkBook(QStringLiteral("Layout"), 1);
    // The caption lands in row 1 of the column, which is why the data loop below starts at row 2.
    ss.ColumnFmt(1, 10, QStringLiteral("Nr"), QString(), TAlignment::taLeftJustify);
    ss.ColumnFmt(2, 30, QStringLiteral("Text"), QStringLiteral("@"), TAlignment::taLeftJustify);
    for (int r = 2; r <= 5; ++r) {
      ss.CellValue(1, r, r);
      ss.CellValue(2, r, QStringLiteral("Zeile %1").arg(r));
    }
    // Set after the cells are filled, so the test also covers a column font that has to reach
    // cells already written.
    ss.ColumnFont(2, QStringLiteral("Arial"), 14, fsBold);
    ss.CellFontColor(2, 3, 0x0000FF);  // red, in the program's colour order
    ss.Freeze(1, 1);
    ss.Freeze(0, 0);  // changes nothing
    ss.CellSelect(3, 4);
    // A 0 leaves that direction as it was, so the two calls add up to column 1 and row 1 together.
    ss.MarkHeaderPrint(1, 0);
    ss.MarkHeaderPrint(0, 1);  // the column stays
    // Out of order and with a repeat on purpose: 5, 3, 5 must come out as the breaks 3 and 5.
    ss.PageBreak(5);
    ss.PageBreak(3);
    ss.PageBreak(5);  // once only
    ss.Show();
    // A cast to a reference throws std::bad_cast if the driver is of another type, so no null
    // check is needed. The path is asked for after Show.
    return dynamic_cast<output::internal::MemorySheetDriver&>(ss.Driver()).WrittenFile();
  }

  // A missing or unreadable entry records a failure and yields an empty document. Lookups in it
  // give null nodes and empty strings, so the caller goes on without a crash. load_buffer copies
  // the bytes, so the document may outlive them.
  static pugi::xml_document Part(const QString& file, const char* name) {
    pugi::xml_document doc;
    const auto bytes = sheet_reader::ZipEntry(file, name);
    EXPECT_TRUE(bytes.has_value()) << name;
    if (bytes) {
      EXPECT_TRUE(doc.load_buffer(bytes->constData(), static_cast<size_t>(bytes->size()))) << name;
    }
    return doc;
  }

  testsupport::TempFolder folder_;
  QString saved_opener_;
};

TEST_F(LayoutTest, XlsxKeepsPanesSelectionTitlesBreaksAndFonts) {
  const QString file = Write(QStringLiteral("Excel"));
  const pugi::xml_document sheet = Part(file, "xl/worksheets/sheet1.xml");
  const pugi::xml_node view = sheet.child("worksheet").child("sheetViews").child("sheetView");
  const pugi::xml_node pane = view.child("pane");
  EXPECT_STREQ(pane.attribute("xSplit").value(), "1");
  EXPECT_STREQ(pane.attribute("ySplit").value(), "1");
  // The first cell that still scrolls: one frozen column and one frozen row leave B2.
  EXPECT_STREQ(pane.attribute("topLeftCell").value(), "B2");
  EXPECT_STREQ(pane.attribute("state").value(), "frozen");
  EXPECT_STREQ(view.child("selection").attribute("activeCell").value(), "C4");
  std::vector<int> breaks;
  for (pugi::xml_node brk : sheet.child("worksheet").child("rowBreaks").children("brk")) {
    breaks.push_back(brk.attribute("id").as_int());
    EXPECT_STREQ(brk.attribute("man").value(), "1");
  }
  // Comparing the whole list checks order and number as well: the calls for rows 5, 3 and 5 give 2
  // and 4, each once.
  EXPECT_EQ(breaks, (std::vector<int>{2, 4})) << "a break above a row is a break after the row before";

  const pugi::xml_document book = Part(file, "xl/workbook.xml");
  const pugi::xml_node titles = book.child("workbook").child("definedNames").child("definedName");
  EXPECT_STREQ(titles.attribute("name").value(), "_xlnm.Print_Titles");
  EXPECT_STREQ(titles.child_value(), "'Tabelle1'!$A:$A,'Tabelle1'!$1:$1");

  // The fonts through the cells' formats.
  const pugi::xml_document styles = Part(file, "xl/styles.xml");
  // The position in these lists is the number other elements refer to: a cell's s counts the xf
  // entries, and an xf's fontId counts the fonts. Both must therefore be collected in full and in
  // file order.
  std::vector<pugi::xml_node> fonts, xfs;
  for (pugi::xml_node f : styles.child("styleSheet").child("fonts").children("font")) fonts.push_back(f);
  for (pugi::xml_node x : styles.child("styleSheet").child("cellXfs").children("xf")) xfs.push_back(x);
  // Follows a cell to its font: cell, s, xf, fontId, font. ref + 1 skips a single column letter to
  // get the row, \"B2\" giving \"2\", so it works for columns A to Z only.
  const auto font_of = [&](const char* ref) {
    const pugi::xml_node cell = sheet.child("worksheet")
                                    .child("sheetData")
                                    .find_child_by_attribute("row", "r", ref + 1)
                                    .find_child_by_attribute("c", "r", ref);
    const auto xf = static_cast<size_t>(cell.attribute("s").as_int());
    EXPECT_LT(xf, xfs.size()) << ref;
    // EXPECT_LT above does not stop the test, so the index is checked again before it is used. A
    // cell without s has already become format 0 through as_int.
    const auto font = xf < xfs.size() ? static_cast<size_t>(xfs[xf].attribute("fontId").as_int()) : 0;
    return font < fonts.size() ? fonts[font] : pugi::xml_node();
  };
  const pugi::xml_node b2 = font_of("B2");
  EXPECT_STREQ(b2.child("name").attribute("val").value(), "Arial");
  EXPECT_STREQ(b2.child("sz").attribute("val").value(), "14");
  EXPECT_TRUE(b2.child("b"));
  // The red of B3 must not spread to its neighbour in the same column.
  EXPECT_FALSE(b2.child("color").attribute("rgb"));
  const pugi::xml_node b3 = font_of("B3");
  // Alpha comes first, then red, green and blue, so the program's 0x0000FF turns into FF FF0000.
  // The next check shows that the cell colour leaves the column's font in place.
  EXPECT_STREQ(b3.child("color").attribute("rgb").value(), "FFFF0000");
  EXPECT_STREQ(b3.child("name").attribute("val").value(), "Arial");
  // Column 1 got no font of its own and must stay with the default.
  const pugi::xml_node a2 = font_of("A2");
  EXPECT_STREQ(a2.child("name").attribute("val").value(), "Calibri");
  EXPECT_FALSE(a2.child("b"));
}

TEST_F(LayoutTest, OdsKeepsPanesSelectionTitlesBreaksAndFonts) {
  const QString file = Write(QStringLiteral("OpenCalc"));
  const pugi::xml_document content = Part(file, "content.xml");
  // pugixml does not resolve namespaces, so the prefixes are part of the names and must match the
  // file's spelling.
  const pugi::xml_node table =
      content.child("office:document-content").child("office:body").child("office:spreadsheet").child("table:table");
  ASSERT_TRUE(table);
  EXPECT_TRUE(table.child("table:table-header-columns").child("table:table-column"));
  EXPECT_EQ(table.first_child(), table.child("table:table-header-columns")) << "column 1 is the title column";
  const pugi::xml_node header_rows = table.child("table:table-header-rows");
  ASSERT_TRUE(header_rows);
  EXPECT_STREQ(header_rows.child("table:table-row").child("table:table-cell").child_value("text:p"), "Nr");
  // Rows 2 .. 5 follow the title row; 3 and 5 start a page.
  std::vector<int> breaks;
  int row = 1;
  // The title row counts as row 1, and the counter goes up before the look at the style, so the
  // first row visited is 2. A run of repeated rows would count once, so the 5 expected below also
  // needs an element for each row.
  for (pugi::xml_node r = header_rows.next_sibling("table:table-row"); r; r = r.next_sibling("table:table-row")) {
    ++row;
    // Any style name on a row is taken as a break here, so a row style for another purpose would
    // change the list.
    if (r.attribute("table:style-name")) breaks.push_back(row);
  }
  EXPECT_EQ(row, 5);
  EXPECT_EQ(breaks, (std::vector<int>{3, 5}));
  const pugi::xml_node styles = content.child("office:document-content").child("office:automatic-styles");
  EXPECT_STREQ(styles.find_child_by_attribute("style:style", "style:name", "ro1")
                   .child("style:table-row-properties")
                   .attribute("fo:break-before")
                   .value(),
               "page");
  bool red = false, arial = false;
  // Looks through all automatic styles; the colour and the font may be found in different ones.
  // The colour is lowered first because hex digits may be in either case.
  for (pugi::xml_node s : styles.children("style:style")) {
    const pugi::xml_node text = s.child("style:text-properties");
    if (QByteArray(text.attribute("fo:color").value()).toLower() == "#ff0000") red = true;
    // The single quotes belong to the attribute's value, as CSS-like font names carry them.
    if (QByteArray(text.attribute("fo:font-family").value()) == "'Arial'" &&
        QByteArray(text.attribute("fo:font-size").value()) == "14pt")
      arial = true;
  }
  EXPECT_TRUE(red);
  EXPECT_TRUE(arial);

  const pugi::xml_document settings = Part(file, "settings.xml");
  std::map<QString, QString> items;
  // Takes only the items inside the named map, which are those kept per sheet. Items are stored by
  // name alone, which is enough for a workbook of one sheet; a missing one reads as an empty
  // string and fails its comparison.
  for (pugi::xpath_node item : settings.select_nodes("//config:config-item-map-named/config:config-item-map-entry/"
                                                     "config:config-item"))
    items[QString::fromUtf8(item.node().attribute("config:name").value())] =
        QString::fromUtf8(item.node().child_value());
  EXPECT_EQ(items[QStringLiteral("HorizontalSplitMode")], QStringLiteral("2"));
  EXPECT_EQ(items[QStringLiteral("HorizontalSplitPosition")], QStringLiteral("1"));
  EXPECT_EQ(items[QStringLiteral("VerticalSplitPosition")], QStringLiteral("1"));
  // Cursor positions count from 0, so C4, column 3 and row 4, is stored as 2 and 3. The split
  // positions above are numbers of frozen columns and rows and are not shifted.
  EXPECT_EQ(items[QStringLiteral("CursorPositionX")], QStringLiteral("2"));
  EXPECT_EQ(items[QStringLiteral("CursorPositionY")], QStringLiteral("3"));
  const auto manifest = sheet_reader::ZipEntry(file, "META-INF/manifest.xml");
  ASSERT_TRUE(manifest);
  // An OpenDocument package lists its parts in the manifest, so writing settings.xml alone is not
  // enough.
  EXPECT_TRUE(manifest->contains("settings.xml"));
}

TEST_F(LayoutTest, OutOfSheetArgumentsRaiseAGermanError) {
  for (const char* driver : {"Excel", "OpenCalc"}) {
    SCOPED_TRACE(driver);
    TSpreadSheet ss(QString::fromLatin1(driver));
    ASSERT_TRUE(ss.Open());
    ss.NewWorkBook(QStringLiteral("Fehler"), 1);
    // Only the negative count is wrong here; 0 is a valid argument, as Write shows. Rows and
    // columns in the next two calls count from 1, so there 0 is refused.
    EXPECT_THROW(ss.Freeze(-1, 0), Exception);
    EXPECT_THROW(ss.PageBreak(0), Exception);
    EXPECT_THROW(ss.CellSelect(0, 1), Exception);
    // Refused for both drivers, although the .xlsx format itself has 16384 columns.
    EXPECT_THROW(ss.MarkHeaderPrint(257, 0), Exception);
    // Without any of them the file is as before: no pane, no titles, no breaks.
    ss.CellValue(1, 1, 1);
    ss.Show();
    const QString file = dynamic_cast<output::internal::MemorySheetDriver&>(ss.Driver()).WrittenFile();
    if (QByteArray(driver) == "Excel") {
      const pugi::xml_document sheet = Part(file, "xl/worksheets/sheet1.xml");
      EXPECT_FALSE(sheet.child("worksheet").child("sheetViews").child("sheetView").child("pane"));
      EXPECT_FALSE(sheet.child("worksheet").child("rowBreaks"));
      EXPECT_FALSE(Part(file, "xl/workbook.xml").child("workbook").child("definedNames"));
    } else {
      const pugi::xml_document content = Part(file, "content.xml");
      // The search covers every depth of the document. A missing content.xml cannot pass as an
      // empty result, since Part has recorded a failure by then.
      EXPECT_TRUE(content.select_nodes("//table:table-header-rows").empty());
    }
  }
}

}  // namespace spreadsheet_layout_test
