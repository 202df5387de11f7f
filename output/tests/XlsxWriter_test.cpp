#include "output/internal/XlsxWriter.h"

#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include <QFile>

#include <zip.h>
#include <zlib.h>

#include "foundation/Exceptions.h"
#include "output/tests/SheetReader.h"
#include "testsupport/TestSupport.h"

namespace {

using output::internal::CellStyle;
using output::internal::XlsxColumn;
using output::internal::XlsxWriter;
using sheet_reader::Cell;
using sheet_reader::Sheet;

QByteArray Entry(const QString& file, const char* name) { return sheet_reader::ZipEntry(file, name).value_or("?"); }

// The entries whose data does not match the CRC the zip gives for them.
QStringList EntriesWithWrongCrc(const QString& file) {
  QStringList wrong;
  int error = 0;
  zip_t* zip = zip_open(file.toLocal8Bit().constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (zip == nullptr) return {QStringLiteral("(no zip: %1)").arg(error)};
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st);
    const std::optional<QByteArray> data = sheet_reader::ZipEntry(file, st.name);
    if (!data ||
        crc32_z(0, reinterpret_cast<const Bytef*>(data->constData()), static_cast<size_t>(data->size())) != st.crc)
      wrong << QString::fromUtf8(st.name);
  }
  zip_close(zip);
  return wrong;
}

class XlsxWriterTest : public testing::Test {
 protected:
  // Writes `writer` as "Blatt" without columns, header or footer, and reads it back.
  Sheet Write(XlsxWriter& writer, const QString& sheet_name = QStringLiteral("Blatt"),
              const std::vector<XlsxColumn>& columns = {}, const QString& header = QString(),
              const QString& footer = QString()) {
    writer.Finish(File(), sheet_name, columns, header, footer);
    return sheet_reader::ReadXlsx(File());
  }
  [[nodiscard]] QString File() const { return folder_.File(QStringLiteral("mappe.xlsx")); }
  [[nodiscard]] QByteArray SheetXml() const { return Entry(File(), "xl/worksheets/sheet1.xml"); }

  testsupport::TempFolder folder_;
};

// Every text reads back exactly as it stands, as a string: formula signs, blanks at the ends, control
// characters, what looks like the format's own escapes, markup and characters beyond the BMP.
TEST_F(XlsxWriterTest, TextsReadBackExactlyAsTheyStand) {
  const QString texts[] = {
      QStringLiteral("=1+1"),
      QStringLiteral("+49 30"),
      QStringLiteral(" vorn"),
      QStringLiteral("hinten\t"),
      QStringLiteral("a\x01"
                     "b\x1f"
                     "c"),
      QStringLiteral("Zeile 1\r\nZeile 2\tTab"),
      QStringLiteral("_x0041_ bleibt, _x00_ und _X0041_ auch"),
      QStringLiteral("<&>\"' ]]>"),
      QStringLiteral("Maß €, Noten ") + QString::fromUcs4(U"\U0001D11E"),
      QString(QChar(0xFFFF)) + QStringLiteral("x"),
  };
  XlsxWriter writer;
  writer.BeginRow(1);
  int column = 1;
  for (const QString& text : texts) writer.String(column++, text, 0);
  writer.EndRow();
  const Sheet sheet = Write(writer);
  column = 1;
  for (const QString& text : texts) {
    const Cell cell = sheet.At(sheet_reader::Ref(column++, 1));
    EXPECT_EQ(cell.kind, Cell::kString) << text.toStdString();
    EXPECT_EQ(cell.text, text);
  }
  EXPECT_FALSE(sheet.HasFormula());
  const QByteArray xml = SheetXml();
  EXPECT_TRUE(xml.contains("<t xml:space=\"preserve\"> vorn</t>"));
  EXPECT_TRUE(xml.contains("<t xml:space=\"preserve\">hinten\t</t>"));
  EXPECT_TRUE(xml.contains("<t>=1+1</t>"));
  EXPECT_TRUE(xml.contains("_x005F_x0041_ bleibt, _x00_ und _X0041_ auch"));
}

// Random texts of the characters the format treats apart (underscores and hex digits of its escapes,
// blanks at the ends, control characters, markup, characters beyond the BMP) read back unchanged.
TEST_F(XlsxWriterTest, RandomTextsReadBackUnchanged) {
  const QString alphabet =
      QStringLiteral("_x_X0Af9 \t\n\r\x01\x1f&<>\"'\u00e9\u20ac\uFFFE") + QString::fromUcs4(U"\U0001D11E");
  std::mt19937 random(20261215);
  std::vector<QString> texts;
  XlsxWriter writer;
  for (int r = 1; r <= 400; ++r) {
    QString text;
    const int length = static_cast<int>(random() % 24) + 1;
    for (int k = 0; k < length; ++k) {
      const auto at = static_cast<qsizetype>(random() % static_cast<unsigned>(alphabet.size() - 1));
      text += alphabet.at(at).isHighSurrogate() ? alphabet.mid(at, 2) : QString(alphabet.at(at));
    }
    texts.push_back(text);
    writer.BeginRow(r);
    writer.String(1, text, 0);
    writer.EndRow();
  }
  const Sheet sheet = Write(writer);
  for (int r = 1; r <= 400; ++r)
    ASSERT_EQ(sheet.At(sheet_reader::Ref(1, r)).text, texts[static_cast<size_t>(r - 1)]) << r;
}

// A lone surrogate cannot be stored: it becomes the replacement character; the rest of the text stays.
TEST_F(XlsxWriterTest, LoneSurrogateBecomesTheReplacementCharacter) {
  XlsxWriter writer;
  writer.BeginRow(1);
  writer.String(1, QString(QChar(0xD800)) + QStringLiteral("a"), 0);
  writer.EndRow();
  EXPECT_EQ(Write(writer).At(QStringLiteral("A1")).text, QString(QChar(0xFFFD)) + QStringLiteral("a"));
}

// Numbers are stored with 16 significant digits in the same notation in every locale; the format has
// no infinite numbers, whose cells keep only their format.
TEST_F(XlsxWriterTest, NumbersInTheFormatsNotation) {
  struct Case {
    double value;
    const char* stored;
  };
  const Case cases[] = {{0.1 + 0.2, "0.3"},         {1e20, "1E+20"},       {-0.0, "-0"},
                        {4727380.88, "4727380.88"}, {-1.5e-7, "-1.5E-07"}, {123456789012.34, "123456789012.34"}};
  XlsxWriter writer;
  CellStyle bold;
  bold.bold = true;
  const int style = writer.Style(bold);
  writer.BeginRow(2);
  int column = 1;
  for (const Case& c : cases) writer.Number(column++, c.value, 0);
  writer.Number(column++, std::numeric_limits<double>::quiet_NaN(), 0);
  writer.Number(column, std::numeric_limits<double>::infinity(), style);
  writer.EndRow();
  const Sheet sheet = Write(writer);
  const QByteArray xml = SheetXml();
  column = 1;
  for (const Case& c : cases) {
    const QString ref = sheet_reader::Ref(column++, 2);
    EXPECT_TRUE(xml.contains("<c r=\"" + ref.toLatin1() + "\"><v>" + c.stored + "</v></c>")) << c.stored;
    EXPECT_EQ(sheet.At(ref).kind, Cell::kNumber);
  }
  EXPECT_EQ(sheet.At(QStringLiteral("G2")).kind, Cell::kEmpty);
  EXPECT_FALSE(xml.contains("r=\"G2\""));
  EXPECT_TRUE(xml.contains("<c r=\"H2\" s=\"1\"/>"));
}

// The used range heads the sheet although it is known only after the rows; the file stays one valid
// sheet whose rows span many pieces of compressed data.
TEST_F(XlsxWriterTest, UsedRangeAndManyRows) {
  struct Case {
    int first_row, last_row, first_col, last_col;
    const char* dimension;
  };
  const Case cases[] = {{0, 0, 0, 0, "A1"}, {5, 5, 3, 3, "C5"}, {2, 3000, 2, 28, "B2:AB3000"}};
  for (const Case& c : cases) {
    XlsxWriter writer;
    const QString long_text(400, u'x');
    for (int r = c.first_row; r >= 1 && r <= c.last_row; ++r) {
      writer.BeginRow(r);
      writer.Number(c.first_col, r, 0);
      if (c.last_col != c.first_col) writer.String(c.last_col, long_text + QString::number(r), 0);
      writer.EndRow();
    }
    const Sheet sheet = Write(writer);
    const QByteArray xml = SheetXml();
    EXPECT_TRUE(xml.contains(QByteArray("<dimension ref=\"") + c.dimension + "\"/>")) << c.dimension;
    EXPECT_TRUE(xml.endsWith("</worksheet>"));
    EXPECT_EQ(EntriesWithWrongCrc(File()), QStringList()) << c.dimension;
    EXPECT_EQ(xml.contains("<sheetData/>"), c.first_row == 0);
    if (c.last_row == 3000) {
      EXPECT_GT(xml.size(), 1'000'000);
      EXPECT_EQ(sheet.cells.size(), 2 * 2999u);
      EXPECT_EQ(sheet.At(QStringLiteral("B1777")).number, 1777);
      EXPECT_EQ(sheet.At(QStringLiteral("AB3000")).text, long_text + QStringLiteral("3000"));
    }
  }
}

// Cell formats: fonts and number formats shared, the default format without a number, alignment as
// set; columns store their width the way spreadsheet programs do.
TEST_F(XlsxWriterTest, FormatsAndColumns) {
  XlsxWriter writer;
  CellStyle bold;
  bold.bold = true;
  CellStyle money;
  money.mask = QStringLiteral("#,##0.00 \"€\"");
  money.has_align = true;
  money.align = TAlignment::taRightJustify;
  money.top = true;
  CellStyle bold_money = money;
  bold_money.bold = true;
  CellStyle styled;
  styled.italic = styled.strike_out = styled.wrap = true;
  styled.underline = output::internal::Underline::kSingle;
  styled.has_align = true;
  styled.align = TAlignment::taCenter;
  EXPECT_EQ(writer.Style(CellStyle{}), 0);  // the file's default format
  EXPECT_EQ(writer.Style(bold), 1);
  EXPECT_EQ(writer.Style(money), 2);
  EXPECT_EQ(writer.Style(bold_money), 3);
  EXPECT_EQ(writer.Style(styled), 4);
  EXPECT_EQ(writer.Style(bold), 1);
  writer.BeginRow(1);
  writer.Number(1, 12.5, 3);
  writer.String(2, QStringLiteral("fett"), 1);
  writer.String(3, QStringLiteral("ohne"), 0);
  writer.EndRow();
  const Sheet sheet = Write(writer, QStringLiteral("Blatt"), {{10, 2}, {0, 1}, {0, 0}, {0.5, 0}});
  EXPECT_EQ(sheet.At(QStringLiteral("A1")).format, money.mask);
  EXPECT_TRUE(sheet.At(QStringLiteral("A1")).bold);
  EXPECT_TRUE(sheet.At(QStringLiteral("B1")).bold);
  EXPECT_FALSE(sheet.At(QStringLiteral("C1")).bold);

  const QByteArray styles = Entry(File(), "xl/styles.xml");
  EXPECT_TRUE(styles.contains("<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"#,##0.00 &quot;€&quot;\"/>"));
  EXPECT_TRUE(styles.contains("<fonts count=\"3\">"));
  EXPECT_TRUE(styles.contains("<font><i/><strike/><u/><sz val=\"11\"/>"));
  EXPECT_TRUE(
      styles.contains("<cellXfs count=\"5\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" "
                      "xfId=\"0\"/><xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
                      "applyFont=\"1\"/>"));
  EXPECT_TRUE(
      styles.contains("<xf numFmtId=\"164\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
                      "applyNumberFormat=\"1\" applyFont=\"1\" applyAlignment=\"1\"><alignment "
                      "horizontal=\"right\" vertical=\"top\"/></xf>"));
  EXPECT_TRUE(styles.contains("<alignment horizontal=\"center\" wrapText=\"1\"/>"));

  const QByteArray xml = SheetXml();
  EXPECT_TRUE(
      xml.contains("<cols><col min=\"1\" max=\"1\" width=\"10.7109375\" style=\"2\" customWidth=\"1\"/>"
                   "<col min=\"2\" max=\"2\" width=\"9.140625\" style=\"1\"/>"
                   "<col min=\"4\" max=\"4\" width=\"0.85546875\" customWidth=\"1\"/></cols>"));
  EXPECT_TRUE(xml.contains("<c r=\"C1\" t=\"inlineStr\"><is><t>ohne</t></is></c>"));
}

// A formula is written as one, with or without its "="; header and footer keep their codes, escaped,
// and are left out past the 255 characters the spreadsheet programs take.
TEST_F(XlsxWriterTest, FormulasHeaderAndFooter) {
  struct Case {
    QString header, footer;
    QByteArray expected;  // empty: no <headerFooter>
  };
  const Case cases[] = {
      {QStringLiteral("&LLinks & <x>"), QStringLiteral("&C&P"),
       "<headerFooter><oddHeader>&amp;LLinks &amp; &lt;x&gt;</oddHeader><oddFooter>&amp;C&amp;P</oddFooter>"
       "</headerFooter>"},
      {QString(255, u'k'), QString(256, u'f'),
       "<headerFooter><oddHeader>" + QByteArray(255, 'k') + "</oddHeader></headerFooter>"},
      {QString(), QString(300, u'f'), QByteArray()},
  };
  for (const Case& c : cases) {
    XlsxWriter writer;
    writer.BeginRow(1);
    writer.Formula(1, QStringLiteral("=SUMME(B1:B2)"), 0);
    writer.Formula(2, QStringLiteral("1<2"), 0);
    writer.EndRow();
    const Sheet sheet = Write(writer, QStringLiteral("Blatt"), {}, c.header, c.footer);
    EXPECT_EQ(sheet.At(QStringLiteral("A1")).kind, Cell::kFormula);
    EXPECT_EQ(sheet.At(QStringLiteral("A1")).text, QStringLiteral("SUMME(B1:B2)"));
    EXPECT_EQ(sheet.At(QStringLiteral("B1")).text, QStringLiteral("1<2"));
    const QByteArray xml = SheetXml();
    if (!c.expected.isEmpty()) {
      EXPECT_TRUE(xml.contains(c.expected + "</worksheet>")) << c.expected.left(40).constData();
    } else {
      EXPECT_FALSE(xml.contains("headerFooter"));
    }
  }
}

// Sheet names the format refuses raise a German message and leave no file; an allowed one appears
// escaped in the workbook and its properties.
TEST_F(XlsxWriterTest, SheetNames) {
  for (const QString& name : {QString(), QStringLiteral("a[b"), QStringLiteral("a:b"), QStringLiteral("'ab"),
                              QStringLiteral("ab'"), QStringLiteral("a*b"), QStringLiteral("a?b"),
                              QStringLiteral("a/b"), QStringLiteral("a\\b"), QString(32, u'n')}) {
    XlsxWriter writer;
    EXPECT_FALSE(XlsxWriter::IsValidSheetName(name)) << name.toStdString();
    try {
      writer.Finish(File(), name, {}, QString(), QString());
      ADD_FAILURE() << "accepted: " << name.toStdString();
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Das Arbeitsblatt kann nicht angelegt werden."));
    }
    EXPECT_FALSE(QFile::exists(File()));
  }
  XlsxWriter writer;
  const Sheet sheet = Write(writer, QStringLiteral("a'b <&> \"x\"") + QString(20, u'n'));
  EXPECT_EQ(sheet.name, QStringLiteral("a'b <&> \"x\"") + QString(20, u'n'));
  EXPECT_TRUE(Entry(File(), "docProps/app.xml").contains("<vt:lpstr>a'b &lt;&amp;&gt; \"x\"nnnn"));
}

// The package: its parts in the order spreadsheet programs write them, all compressed. Past 4 GB the
// zip takes its 64-bit fields, which spreadsheet programs read; tried here with a lowered limit.
TEST_F(XlsxWriterTest, PackagePartsAndLargeZip) {
  const QStringList parts = {QStringLiteral("[Content_Types].xml"),
                             QStringLiteral("_rels/.rels"),
                             QStringLiteral("xl/_rels/workbook.xml.rels"),
                             QStringLiteral("xl/worksheets/sheet1.xml"),
                             QStringLiteral("xl/workbook.xml"),
                             QStringLiteral("xl/theme/theme1.xml"),
                             QStringLiteral("xl/styles.xml"),
                             QStringLiteral("docProps/core.xml"),
                             QStringLiteral("docProps/app.xml")};
  for (const uint64_t limit : {uint64_t{0xFFFFFFFF}, uint64_t{1000}}) {
    output::internal::SetXlsxZip64LimitForTests(limit);
    XlsxWriter writer;
    for (int r = 1; r <= 200; ++r) {
      writer.BeginRow(r);
      writer.String(1, QStringLiteral("Zeile %1 mit etwas Text").arg(r), 0);
      writer.EndRow();
    }
    const Sheet sheet = Write(writer);
    output::internal::SetXlsxZip64LimitForTests(0xFFFFFFFF);
    EXPECT_EQ(sheet.entries, parts) << limit;
    EXPECT_EQ(EntriesWithWrongCrc(File()), QStringList()) << limit;
    EXPECT_EQ(sheet.At(QStringLiteral("A200")).text, QStringLiteral("Zeile 200 mit etwas Text")) << limit;
    bool stored = true;
    ASSERT_TRUE(sheet_reader::ZipEntry(File(), "xl/theme/theme1.xml", nullptr, &stored).has_value());
    EXPECT_FALSE(stored);
    QFile file(File());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(bytes.contains(QByteArray::fromHex("504b0606")), limit == 1000) << limit;
    EXPECT_TRUE(Entry(File(), "docProps/core.xml").contains("<dcterms:created xsi:type=\"dcterms:W3CDTF\">20"));
  }
}

// Sheets one after the other: each keeps its rows and range, the cell formats are the workbook's, and
// a second sheet of a name already taken (without regard to case) is refused.
TEST_F(XlsxWriterTest, SeveralSheets) {
  XlsxWriter writer;
  CellStyle bold;
  bold.bold = true;
  const int style = writer.Style(bold);
  writer.BeginRow(1);
  writer.String(1, QStringLiteral("eins"), style);
  writer.EndRow();
  writer.EndSheet(QStringLiteral("Erstes"), {}, QString(), QString(), {}, false);
  EXPECT_THROW(writer.EndSheet(QStringLiteral("ERSTES"), {}, QString(), QString(), {}), Exception);
  writer.BeginRow(3);
  writer.Number(2, 2.5, writer.Style(bold));
  writer.EndRow();
  writer.EndSheet(QStringLiteral("Zweites"), {}, QStringLiteral("&CKopf"), QString(), {}, true);
  writer.Finish(File(), 1);

  EXPECT_EQ(EntriesWithWrongCrc(File()), QStringList());
  EXPECT_EQ(sheet_reader::SheetNames(File()), (QStringList{QStringLiteral("Erstes"), QStringLiteral("Zweites")}));
  const Sheet first = sheet_reader::ReadXlsx(File(), 0);
  const Sheet second = sheet_reader::ReadXlsx(File(), 1);
  EXPECT_EQ(first.At(QStringLiteral("A1")).text, QStringLiteral("eins"));
  EXPECT_TRUE(first.At(QStringLiteral("A1")).bold);
  EXPECT_EQ(first.cells.size(), 1U);
  EXPECT_DOUBLE_EQ(second.At(QStringLiteral("B3")).number, 2.5);
  EXPECT_TRUE(second.At(QStringLiteral("B3")).bold);
  EXPECT_TRUE(Entry(File(), "xl/worksheets/sheet2.xml").contains("<dimension ref=\"B3\"/>"));
  EXPECT_TRUE(Entry(File(), "xl/worksheets/sheet2.xml").contains("<oddHeader>&amp;CKopf</oddHeader>"));
  EXPECT_FALSE(Entry(File(), "xl/worksheets/sheet1.xml").contains("oddHeader"));
  EXPECT_TRUE(Entry(File(), "xl/workbook.xml").contains("activeTab=\"1\""));
  EXPECT_TRUE(Entry(File(), "[Content_Types].xml").contains("/xl/worksheets/sheet2.xml"));
}

TEST_F(XlsxWriterTest, FileThatCannotBeWrittenRaises) {
  XlsxWriter writer;
  EXPECT_THROW(writer.Finish(folder_.File(QStringLiteral("fehlt/mappe.xlsx")), QStringLiteral("Blatt"), {}, QString(),
                             QString()),
               Exception);
}

}  // namespace
