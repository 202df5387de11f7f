/*
 * Exercises the RTF document model: text is parsed into paragraphs, their runs and table rows,
 * edited or inspected, and written back as RTF. The usual path is to load a small RTF string or a
 * fixture file, check the fields of the model, save, and load the result again. Writing has to be
 * stable, so a saved document that is read and saved once more must give the same bytes, even
 * where its first save may differ from the input. Table-driven tests name the running case with
 * SCOPED_TRACE, and ASSERT macros guard the places where a later index or loop depends on a size.
 * A few tests build or change the model directly, to cover tables, numbering and positions without
 * relying on the reader alone.
 */
#include "text/RichDocument.h"

#include <gtest/gtest.h>

#include <QDir>

#include "testsupport/TestSupport.h"
#include "text/Utils.WPT.IO.UnicodeEx.h"

using namespace Qt::StringLiterals;

namespace {

// Starts from a fresh document for each input, so nothing from an earlier load can leak into a
// comparison.
RichDocument Load(const QByteArray& rtf) {
  RichDocument doc;
  doc.LoadRTF(rtf);
  return doc;
}

// The name is relative to the rtf folder of the test data and is taken as Latin-1, so a fixture
// needs a name that fits that encoding.
RichDocument LoadFixture(const char* name) {
  return Load(testsupport::ReadTestData(u"rtf/"_s + QString::fromLatin1(name)));
}

// Save and load again: the model must be the same, and saving again gives the same bytes.
TEST(RichDocument, FixturesRoundTrip) {
  // QDir::Files leaves out subfolders, and sorting by name keeps the order the same on every
  // machine. A missing folder would give an empty list and a loop that checks nothing, which the
  // size check below turns into a failure.
  const QStringList files = QDir(testsupport::TestDataPath(u"rtf"_s)).entryList({u"*.rtf"_s}, QDir::Files, QDir::Name);
  ASSERT_GE(files.size(), 5);
  for (const QString& name : files) {
    SCOPED_TRACE(name.toStdString());
    // The Latin-1 copy is a temporary that lives until the end of this statement, long enough for
    // the pointer into it to be used by the call.
    const RichDocument first = LoadFixture(name.toLatin1().constData());
    const QByteArray saved = first.SaveRTF();
    const RichDocument second = Load(saved);
    // The model is compared with the one from the fixture, but the bytes only with the first save.
    // The writer is free to phrase the RTF differently from the file, as long as it then keeps to
    // its own wording.
    EXPECT_TRUE(second == first) << saved.constData();
    EXPECT_EQ(second.SaveRTF(), saved);
    EXPECT_EQ(second.Text(), first.Text());
  }
}

// Characters RTF gives a meaning, and those beyond ASCII, are written escaped wherever they stand in
// a run of plain text: first, last, alone or next to each other.
TEST(RichDocument, WritesSpecialCharactersEscaped) {
  struct Case {
    QString text;
    const char* rtf;
  };
  const Case cases[] = {
      {u"plain text"_s, "plain text"},
      {u"a\\b{c}"_s, "a\\\\b\\{c\\}"},
      {u"{}"_s, "\\{\\}"},
      {u"\tx\u000By"_s, "\\tab x\\line y"},
      {u"a\u00A0b\u00ADc\u2011d"_s, "a\\~b\\-c\\_d"},
      {u"\u00E4\u20AC\u00DF"_s, "\\'e4\\'80\\'df"},
      {u"x\u0100"_s, "x\\u256?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    RichDocument doc;
    // A new document already has one empty paragraph, so front() is valid here without adding one.
    doc.paragraphs.front().inlines.push_back(Inline{InlineKind::kText, c.text, {}, {}, {}});
    const QByteArray rtf = doc.SaveRTF();
    // The text stands right after \pard and is followed only by the closing brace, because the
    // last paragraph is written without a \par. Comparing the end of the output leaves the header
    // free to change.
    EXPECT_TRUE(rtf.endsWith("\\pard " + QByteArray(c.rtf) + "}")) << rtf.constData();
    EXPECT_EQ(Load(rtf).paragraphs.front().PlainText(), c.text);
  }
}

TEST(RichDocument, ReadsFormatting) {
  const RichDocument doc = LoadFixture("formatting.rtf");
  ASSERT_GE(doc.paragraphs.size(), 8u);
  EXPECT_EQ(doc.default_font, u"Arial");
  const Paragraph& first = doc.paragraphs[0];
  EXPECT_EQ(first.PlainText(), u"Normal fett, kursiv, unterstrichen, durch, rot und hinterlegt.");
  // Gives the format of the first text run that contains the word. A word that isn't found yields
  // a default format, so the checks for bold, italic and the like then fail instead of reading a
  // wrong run.
  auto format_of = [&first](const QString& word) {
    for (const Inline& in : first.inlines) {
      if (in.kind == InlineKind::kText && in.text.contains(word)) return in.format;
    }
    return CharFormat();
  };
  EXPECT_TRUE(format_of(u"fett"_s).bold);
  EXPECT_TRUE(format_of(u"kursiv"_s).italic);
  EXPECT_TRUE(format_of(u"unterstrichen"_s).underline);
  EXPECT_TRUE(format_of(u"durch"_s).strike_out);
  // Colours hold red in the lowest byte and blue in the highest of three, so 0x0000FF is red and
  // 0xFF0000 is blue.
  EXPECT_EQ(format_of(u"rot"_s).color, 0x0000FF);
  EXPECT_EQ(format_of(u"hinterlegt"_s).back_color, 0xFF0000);
  // 20 half points are a 10 point font.
  EXPECT_EQ(format_of(u"Normal"_s).size_half_points, 20);

  const Paragraph& centred = doc.paragraphs[1];
  EXPECT_EQ(centred.format.alignment, paCenter);
  // Indents and spacing are in twips, 1440 to the inch: 567 is about 1 cm and 120 is 6 points. The
  // negative first indent lets the first line hang out to the left, to 567 - 283 = 284.
  EXPECT_EQ(centred.format.indent_left, 567);
  EXPECT_EQ(centred.format.indent_right, 283);
  EXPECT_EQ(centred.format.indent_first, -283);
  EXPECT_EQ(centred.format.space_before, 120);
  bool super = false, sub = false;
  // Both flags gather over all runs, because the same text "2" occurs once raised and once lowered
  // and only the vertical value tells the two apart.
  for (const Inline& in : centred.inlines) {
    super |= in.text == u"2" && in.format.vertical == 1;
    sub |= in.text == u"2" && in.format.vertical == -1;
  }
  EXPECT_TRUE(super);
  EXPECT_TRUE(sub);

  const TTabs tabs = doc.paragraphs[2].format.tabs;
  ASSERT_EQ(tabs.size(), 3u);
  // Tab positions are twips as well: 1134 is about 2 cm, 5670 about 10 cm. Each stop carries its
  // own alignment and leader, so one stop's dots must not spread to the next.
  EXPECT_EQ(tabs[0], (TTab{1134, tbaLeft, tblNone}));
  EXPECT_EQ(tabs[1], (TTab{5670, tbaRight, tblDotted}));
  EXPECT_EQ(tabs[2], (TTab{7000, tbaDecimal, tblNone}));
  EXPECT_EQ(doc.paragraphs[2].PlainText(), u"A\tB\t12,50");

  EXPECT_EQ(doc.paragraphs[3].PlainText(), u"Größe € und – sowie —\u00a0•");
  EXPECT_EQ(doc.paragraphs[3].inlines[0].format.font_name, u"Times New Roman");
  EXPECT_FALSE(doc.paragraphs[4].format.numbering.isEmpty());
  EXPECT_EQ(doc.paragraphs[4].PlainText(), u"Aufzählung");
  const Paragraph& protect = doc.paragraphs[5];
  EXPECT_TRUE(protect.inlines[0].format.protect);
  // A line break inside a paragraph is the character U+000B, so the text stays one paragraph and
  // the indexes of those after it don't shift.
  EXPECT_EQ(protect.PlainText(), u"geschützt\u000bneue Zeile");
  EXPECT_TRUE(doc.paragraphs[6].page_break_before);
  EXPECT_TRUE(doc.paragraphs[7].section_break_before);
}

TEST(RichDocument, UnderlineKindsColourAndSizeLimits) {
  // Regression: the underline colour "\\ulc0" switched the underline off.
  struct Case {
    const char* rtf;
    bool underline;
    int size_half_points;
  };
  const Case cases[] = {
      {"{\\rtf1 \\ul\\ulc0 x}", true, 0},
      {"{\\rtf1 \\ulc2\\ul x}", true, 0},
      {"{\\rtf1 \\uldb x}", true, 0},
      {"{\\rtf1 \\ulwave\\ulc1 x}", true, 0},
      {"{\\rtf1 \\ul\\ulnone x}", false, 0},
      {"{\\rtf1 \\ul\\ul0 x}", false, 0},
      {"{\\rtf1 \\ulc0 x}", false, 0},
      // Sizes from outside are clamped to what a word processor takes (1638 points).
      {"{\\rtf1 \\fs1000000000 x}", false, 3276},
      {"{\\rtf1 \\fs-20 x}", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rtf);
    const RichDocument doc = Load(c.rtf);
    ASSERT_FALSE(doc.paragraphs[0].inlines.empty());
    EXPECT_EQ(doc.paragraphs[0].inlines[0].format.underline, c.underline);
    EXPECT_EQ(doc.paragraphs[0].inlines[0].format.size_half_points, c.size_half_points);
  }
  // The default size from \defchp takes a separate path into the document, default_size instead of
  // a run's format, and must meet the same limit.
  EXPECT_EQ(Load("{\\rtf1{\\*\\defchp\\fs2000000000}x}").default_size, 3276);
}

TEST(RichDocument, EffectsSpacingAndOffsetsAsRead) {
  struct Case {
    const char* rtf;
    uint8_t underline_type;
    uint16_t effects;
    int32_t spacing, kerning, offset;
  };
  const Case cases[] = {
      {"{\\rtf1 \\ul x}", utSolid, 0, 0, 0, 0},
      {"{\\rtf1 \\uldash x}", utSolid, 0, 0, 0, 0},  // kinds the model does not keep: single
      {"{\\rtf1 \\ulw\\ul0 x}", utNone, 0, 0, 0, 0},
      {"{\\rtf1 \\caps\\scaps0\\v\\outl x}", utNone, ceAllCaps | ceHidden | ceOutline, 0, 0, 0},
      {"{\\rtf1 \\shad\\embo\\impr\\impr0 x}", utNone, ceShadow | ceEmboss, 0, 0, 0},
      {"{\\rtf1 \\expnd4 x}", utNone, 0, 20, 0, 0},  // quarter points
      {"{\\rtf1 \\expndtw-15\\kerning28 x}", utNone, 0, -15, 28, 0},
      {"{\\rtf1 \\up x}", utNone, 0, 0, 0, 60},  // six half points without a number
      {"{\\rtf1 \\dn3 x}", utNone, 0, 0, 0, -30},
      {"{\\rtf1 \\caps\\up4\\plain x}", utNone, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rtf);
    // at(0) throws when no run was read, so the case fails cleanly instead of reading past the end
    // of the list.
    const CharFormat f = Load(c.rtf).paragraphs[0].inlines.at(0).format;
    EXPECT_EQ(f.underline_type, c.underline_type);
    EXPECT_EQ(f.effects, c.effects);
    EXPECT_EQ(f.spacing, c.spacing);
    EXPECT_EQ(f.kerning, c.kerning);
    EXPECT_EQ(f.offset, c.offset);
  }
  // With \slmult1 the value counts in 240ths of a line, so 360 is one and a half lines. Without it
  // the value is a height in twips, and a negative one is exact: -240 is 12 points. \pard has to
  // reset the flag as well as the value, or the second paragraph would inherit it.
  const RichDocument multiple = Load("{\\rtf1 \\sl360\\slmult1 a\\par\\pard\\sl-240 b}");
  EXPECT_TRUE(multiple.paragraphs[0].format.line_multiple);
  EXPECT_EQ(multiple.paragraphs[0].format.line_spacing, 360);
  EXPECT_FALSE(multiple.paragraphs[1].format.line_multiple);
  const QByteArray saved = multiple.SaveRTF();
  EXPECT_TRUE(saved.contains("\\sl360\\slmult1")) << saved.toStdString();
  // The space after the number shows that \sl-240 is the last control word before the text, so no
  // \slmult follows it.
  EXPECT_TRUE(saved.contains("\\sl-240 ")) << saved.toStdString();
}

TEST(RichDocument, ParagraphAfterTableIsNoRow) {
  // Regression: an empty paragraph right after a table (no "\\pard" after "\\row") became an extra row.
  const RichDocument doc = Load("{\\rtf1\\trowd\\cellx1000\\intbl a\\cell\\row\\par b\\par}");
  ASSERT_EQ(doc.rows.size(), 1u);
  // The four paragraphs are the cell "a", the empty one ended by the first \par, "b", and the
  // empty one that the last \par opens.
  ASSERT_EQ(doc.paragraphs.size(), 4u);
  EXPECT_EQ(doc.paragraphs[0].row, 0);
  EXPECT_EQ(doc.paragraphs[1].row, -1);
  EXPECT_TRUE(doc.paragraphs[1].IsEmpty());
  EXPECT_EQ(doc.paragraphs[2].row, -1);
  EXPECT_EQ(doc.paragraphs[2].PlainText(), u"b");
  // A row that follows with "\\intbl" still continues the table.
  const RichDocument two = Load("{\\rtf1\\trowd\\cellx1000\\intbl a\\cell\\row\\intbl b\\cell\\row\\pard c\\par}");
  EXPECT_EQ(two.rows.size(), 2u);
  EXPECT_EQ(two.paragraphs[1].row, 1);
}

TEST(RichDocument, ReadsTables) {
  const RichDocument doc = LoadFixture("table.rtf");
  ASSERT_EQ(doc.rows.size(), 2u);
  // The values are right edges counted from the left of the table, not widths, so the cells are
  // 1417, 1417 and 2834 twips wide.
  EXPECT_EQ(doc.rows[0].cell_right, (std::vector<int32_t>{1417, 2834, 5668}));
  EXPECT_TRUE(doc.rows[0].rtf.contains("\\clbrdrb\\brdrs\\brdrw15"));
  // One paragraph before the table, six cells, one after it, and the empty one that follows the
  // last \par. Rows are indexes into doc.rows, with -1 for text outside a table.
  ASSERT_EQ(doc.paragraphs.size(), 9u);
  EXPECT_EQ(doc.paragraphs[1].row, 0);
  EXPECT_TRUE(doc.paragraphs[1].ends_cell);
  EXPECT_EQ(doc.paragraphs[2].format.alignment, paRightJustify);
  EXPECT_EQ(doc.paragraphs[3].format.alignment, paCenter);
  EXPECT_EQ(doc.paragraphs[4].row, 1);
  EXPECT_EQ(doc.paragraphs[7].row, -1);
  EXPECT_EQ(doc.Text(), u"Vor der Tabelle\r\nA1\r\nA2\r\nA3\r\nB1\r\nB2\r\nB3\r\nNach der Tabelle\r\n");
}

// Borders of paragraphs and cells' padding, vertical alignment and header rows are read apart: a
// cell's border words stay in the row definition, a paragraph's go to the paragraph, also inside a cell.
TEST(RichDocument, ReadsBordersPaddingAndHeaderRows) {
  const RichDocument doc = Load(
      "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}"
      "\\trowd\\trhdr\\trgaph70\\clpadl100\\clpadfl3\\clpadt50\\clpadft0\\clvertalc\\cellx1000"
      "\\clbrdrt\\brdrs\\brdrw10\\clvertalb\\cellx2000"
      "\\pard\\intbl\\box\\brdrs\\brdrw20\\brdrcf1 A\\cell\\pard\\intbl B\\cell\\row"
      "\\pard\\brdrb\\brdrdb\\brdrt\\brdrs\\brdrnone\\brdrl\\brdrs\\brdrw15 C\\par}");
  ASSERT_EQ(doc.rows.size(), 1u);
  const RowDefinition& row = doc.rows[0];
  EXPECT_TRUE(row.header);
  EXPECT_EQ(row.cell_right, (std::vector<int32_t>{1000, 2000}));
  ASSERT_EQ(row.cells.size(), 2u);
  // Unit 3 marks the number as twips, so 100 is taken as it is. -1 stands for a padding that isn't
  // set, as for the right side that has no word at all, and MaxPadding must not let it lower the
  // result.
  EXPECT_EQ(row.cells[0].padding_left, 100);
  EXPECT_EQ(row.cells[0].padding_top, -1);  // unit 0: no padding
  EXPECT_EQ(row.cells[0].padding_right, -1);
  EXPECT_EQ(row.cells[0].MaxPadding(), 100);
  EXPECT_EQ(row.cells[0].vertical_align, CellVerticalAlign::kCenter);
  EXPECT_EQ(row.cells[1].vertical_align, CellVerticalAlign::kBottom);
  // Words with a field of their own, here \trhdr, the padding and the vertical alignment, are
  // taken out of the kept row text. They are written from the fields, so leaving them in would put
  // them into the output twice.
  EXPECT_EQ(row.rtf, "\\trowd\\trgaph70\\cellx1000\\clbrdrt\\brdrs\\brdrw10\\cellx2000");

  const ParaBorders& cell = doc.paragraphs[0].format.borders;
  // \box opens all four sides at once, and the width and colour after it apply to each of them.
  // \brdrcf1 is the first entry after the empty default one in the colour table, here red.
  for (const BorderSide* side : {&cell.left, &cell.top, &cell.right, &cell.bottom}) {
    EXPECT_TRUE(side->on);
    EXPECT_EQ(side->width, 20);
    EXPECT_EQ(side->color, 0x0000FF);
  }
  // The \pard between the two cells ends the box, so "B" has no borders although it stands in the
  // same row.
  EXPECT_FALSE(doc.paragraphs[1].format.borders.Any());
  const ParaBorders& plain = doc.paragraphs[2].format.borders;
  EXPECT_TRUE(plain.bottom.on);
  // A side without \brdrw is switched on with width 0, so the width alone can't tell whether there
  // is a border.
  EXPECT_EQ(plain.bottom.width, 0);
  EXPECT_FALSE(plain.top.on);  // "\\brdrnone"
  EXPECT_TRUE(plain.left.on);
  EXPECT_EQ(plain.left.width, 15);
  EXPECT_FALSE(plain.right.on);
  // "\\pard" ends the borders.
  EXPECT_FALSE(Load("{\\rtf1\\pard\\brdrt\\brdrs a\\par\\pard b\\par}").paragraphs[1].format.borders.Any());
}

// A "\\cellx" without a number moved its cell's padding to the next cell when written and lost it when
// written again. It is an edge at 0, as a missing number is for every value word.
TEST(RichDocument, BareCellEdgeKeepsItsCellFormat) {
  // \cellx closes the format words before it, so the padding of 100 belongs to the edge at 0 and
  // the padding of 50 to the edge at 2000. Both cells have to keep their own entry, in step with
  // cell_right.
  const RichDocument doc = Load(
      "{\\rtf1\\trowd\\clpadl100\\clpadfl3\\cellx\\clvertalb\\clpadl50\\clpadfl3\\cellx2000"
      "\\pard\\intbl a\\cell b\\cell\\row\\pard c\\par}");
  ASSERT_EQ(doc.rows.size(), 1u);
  EXPECT_EQ(doc.rows[0].cell_right, (std::vector<int32_t>{0, 2000}));
  ASSERT_EQ(doc.rows[0].cells.size(), 2u);
  EXPECT_EQ(doc.rows[0].cells[0].padding_left, 100);
  EXPECT_EQ(doc.rows[0].cells[1].padding_left, 50);
  const QByteArray saved = doc.SaveRTF();
  const RichDocument back = Load(saved);
  EXPECT_TRUE(back == doc) << saved.constData();
  EXPECT_EQ(back.SaveRTF(), saved);
}

// What the model holds beyond text and runs comes back from its own RTF unchanged.
TEST(RichDocument, BordersCellsHeaderRowsAndListStylesRoundTrip) {
  RichDocument doc;
  // Removes the paragraph a new document starts with, so that the indexes used further down count
  // only those added here.
  doc.paragraphs.clear();
  // Adds a paragraph with a single run of text, after setup has had its chance to change it.
  auto add = [&doc](const QString& text, const std::function<void(Paragraph&)>& setup) {
    Paragraph p;
    p.inlines.push_back(Inline{InlineKind::kText, text, {}, {}, {}});
    setup(p);
    doc.paragraphs.push_back(std::move(p));
  };
  add(u"Kasten"_s, [](Paragraph& p) {
    p.format.borders.left = {true, 15, 0x0000FF};
    p.format.borders.top = {true, 30, clNone};
    // A width of 0 together with the flag set must survive as a border, and clNone in the line
    // above as a border without a colour.
    p.format.borders.bottom = {true, 0, 0x00FF00};
  });
  const ListStyle styles[] = {ListStyle::kBullet,     ListStyle::kCircle,     ListStyle::kSquare,
                              ListStyle::kDecimal,    ListStyle::kUpperRoman, ListStyle::kLowerRoman,
                              ListStyle::kUpperAlpha, ListStyle::kLowerAlpha};
  for (const ListStyle style : styles) {
    add(u"Liste"_s, [style](Paragraph& p) {
      p.format.numbering = MakeNumberingGroup(style, 2, 360);
      // The text begins at 720 and the first line at 720 - 360 = 360, which leaves the number
      // hanging in front of the text.
      p.format.indent_left = 720;
      p.format.indent_first = -360;
    });
  }
  RowDefinition header;
  // The kept text holds only what has no field: the header flag and the cell formats are set apart
  // from it, in the same form the reader produces, or the comparison of the whole row below would
  // fail.
  header.rtf = "\\trowd\\trgaph108\\cellx1500\\cellx3000";
  header.cell_right = {1500, 3000};
  header.header = true;
  header.cells.resize(2);
  header.cells[0] = {60, 60, 60, 60, CellVerticalAlign::kTop};
  header.cells[1].vertical_align = CellVerticalAlign::kCenter;
  // 0 is a padding that was set to nothing, distinct from -1 for not set, and must come back as 0.
  header.cells[1].padding_bottom = 0;
  RowDefinition body;  // made in the program: no controls, the cells known by their edges
  body.cell_right = {1500, 3000};
  // One cell format for two edges is allowed. The second cell has no format, and reading back must
  // not add an empty entry for it.
  body.cells.resize(1);
  body.cells[0].vertical_align = CellVerticalAlign::kBottom;
  doc.rows = {header, body};
  // Each cell is one paragraph that ends its cell, with row as the index into doc.rows, so the
  // order of the paragraphs is what gives the order of the cells.
  for (int row = 0; row < 2; ++row) {
    for (const char16_t* text : {u"links", u"rechts"}) {
      add(QString::fromUtf16(text), [row](Paragraph& p) {
        p.row = row;
        p.ends_cell = true;
      });
    }
  }
  doc.paragraphs[doc.paragraphs.size() - 1].format.borders.right = {true, 10, clNone};
  add(u"danach"_s, [](Paragraph&) {});

  const QByteArray rtf = doc.SaveRTF();
  const RichDocument back = Load(rtf);
  EXPECT_TRUE(back.paragraphs == doc.paragraphs) << rtf.constData();
  ASSERT_EQ(back.rows.size(), 2u);
  EXPECT_TRUE(back.rows[0] == doc.rows[0]) << back.rows[0].rtf.constData();
  // The second row is compared by its parts, because its controls are made from the edges when it
  // is saved and come back as row text that the original didn't have.
  EXPECT_EQ(back.rows[1].cells, doc.rows[1].cells);
  EXPECT_EQ(back.rows[1].cell_right, doc.rows[1].cell_right);
  EXPECT_FALSE(back.rows[1].header);
  EXPECT_EQ(back.SaveRTF(), rtf);
  for (size_t i = 0; i < std::size(styles); ++i)
    EXPECT_EQ(ListStyleOf(back.paragraphs[i + 1].format.numbering), styles[i]) << i;
}

// The kinds of numbering groups as other programs write them.
TEST(RichDocument, ListStylesOfNumberingGroups) {
  struct Case {
    const char* group;
    ListStyle style;
  };
  // For bullets the character in \pntxtb decides the kind: \'b7 is a bullet, o a circle, \'a7 a
  // square, and a group without one counts as a plain bullet. For numbers the kind word decides,
  // whichever level word stands before it.
  const Case cases[] = {
      {"", ListStyle::kNone},
      {"{\\*\\pn\\pnlvlblt\\pnf2\\pnindent360{\\pntxtb\\'b7}}", ListStyle::kBullet},
      {"{\\*\\pn\\pnlvlblt\\pnf3{\\pntxtb o}}", ListStyle::kCircle},
      {"{\\*\\pn\\pnlvlblt\\pnf4{\\pntxtb\\'a7}}", ListStyle::kSquare},
      {"{\\*\\pn\\pnlvlblt}", ListStyle::kBullet},
      {"{\\*\\pn\\pnlvlbody\\pndec\\pnstart1{\\pntxta .}}", ListStyle::kDecimal},
      {"{\\*\\pn\\pnlvl2\\pnucrm{\\pntxta .}}", ListStyle::kUpperRoman},
      {"{\\*\\pn\\pnlvl3\\pnlcrm}", ListStyle::kLowerRoman},
      {"{\\*\\pn\\pnlvlbody\\pnucltr}", ListStyle::kUpperAlpha},
      {"{\\*\\pn\\pnlvlbody\\pnlcltr}", ListStyle::kLowerAlpha},
      {"{\\*\\pn\\pnlvlbody\\pncard}", ListStyle::kDecimal},  // no kind of its own: counted
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    EXPECT_EQ(ListStyleOf(c.group), c.style);
  }
  EXPECT_EQ(ListStyleOf(LoadFixture("formatting.rtf").paragraphs[5].format.numbering), ListStyle::kBullet);
  EXPECT_TRUE(MakeNumberingGroup(ListStyle::kNone, 1, 360).isEmpty());
}

// A bullet's font was written with the number it had in the file read, which names another font (or
// none) in the table the writer makes: the bullet came out as another character.
TEST(RichDocument, NumberingKeepsItsFontByName) {
  const RichDocument doc = LoadFixture("formatting.rtf");
  const ParaFormat& bullet = doc.paragraphs[5].format;
  EXPECT_EQ(bullet.numbering_font, u"Symbol"_s);
  // The group is kept without its font number, since a number only has meaning together with the
  // font table it came from. The name is what identifies the font, and the writer looks up a new
  // number for it.
  EXPECT_FALSE(bullet.numbering.contains("\\pnf"));
  const QByteArray saved = doc.SaveRTF();
  const qsizetype at = saved.indexOf("\\pnf");
  ASSERT_GE(at, 0) << saved.constData();
  // Cuts out the digits between \pnf and the next backslash. With \pnf at 10 and the next
  // backslash at 15, it takes 15 - 10 - 4 = 1 character from position 14.
  const QByteArray font_number = saved.mid(at + 4, saved.indexOf('\\', at + 1) - at - 4);
  EXPECT_TRUE(saved.contains("{\\f" + font_number + "\\fnil\\fcharset2 Symbol;}")) << saved.constData();
  const RichDocument back = Load(saved);
  EXPECT_TRUE(back == doc);
  EXPECT_EQ(back.SaveRTF(), saved);
  // A number that names no font is dropped.
  EXPECT_TRUE(Load("{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\*\\pn\\pnlvlblt\\pnf7{\\pntxtb\\'b7}}a\\par}")
                  .paragraphs[0]
                  .format.numbering_font.isEmpty());
}

TEST(RichDocument, HeadingLevelsAsOutlineLevels) {
  const RichDocument doc = Load(
      "{\\rtf1\\pard\\outlinelevel0 Titel\\par\\pard\\outlinelevel1 Unter\\par"
      "\\pard\\outlinelevel9 Text\\par\\pard Rest}");
  // The heading is the RTF level plus one, so that 0 is free to mean body text. Saving subtracts
  // it again, which is why heading 2 is looked for as \outlinelevel1 below.
  EXPECT_EQ(doc.paragraphs[0].format.heading, 1);
  EXPECT_EQ(doc.paragraphs[1].format.heading, 2);
  EXPECT_EQ(doc.paragraphs[2].format.heading, 0);  // level 9 is body text
  EXPECT_EQ(doc.paragraphs[3].format.heading, 0);
  const QByteArray saved = doc.SaveRTF();
  EXPECT_TRUE(saved.contains("\\outlinelevel1 Unter")) << saved.constData();
  EXPECT_TRUE(Load(saved) == doc);
}

// The parts of numbering groups as the editors read them, and set on groups of other programs with
// everything else kept.
TEST(RichDocument, NumberingPartsReadAndSet) {
  struct Case {
    const char* group;
    NumberingParts parts;
  };
  // -1 says that the group names no start or no indent, which differs from a start of 0. A
  // negative start is raised to 0, as in the last case. The character of a bullet is read as the
  // text before the number, and \pnlvlcont sets the flag.
  const Case cases[] = {
      {"", {}},
      {"{\\*\\pn\\pnlvlblt\\pnindent360{\\pntxtb\\'b7}}", {ListStyle::kBullet, false, -1, 360, u"\u00B7"_s, {}}},
      {"{\\*\\pn\\pnlvlbody\\pndec\\pnstart3{\\pntxta )}}", {ListStyle::kDecimal, false, 3, -1, {}, u")"_s}},
      {"{\\*\\pn\\pnlvl2\\pnlcltr{\\pntxtb (}{\\pntxta )}}", {ListStyle::kLowerAlpha, false, -1, -1, u"("_s, u")"_s}},
      {"{\\*\\pn\\pnlvlcont\\pnucrm\\pnstart-4}", {ListStyle::kUpperRoman, true, 0, -1, {}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    EXPECT_EQ(ReadNumberingParts(c.group), c.parts);
  }

  // Set on a group of another program: the size and boldness of the number stay.
  const QByteArray word6 = "{\\*\\pn\\pnlvl3\\pnfs20\\pnb\\pndec\\pnstart1\\pnindent360{\\pntxta .}}";
  // Parts are changed by reading them all, altering some and writing them all back, so the indent
  // of 360 passes through untouched.
  NumberingParts parts = ReadNumberingParts(word6);
  parts.style = ListStyle::kUpperAlpha;
  parts.start = 5;
  parts.before = u"("_s;
  parts.after = u")"_s;
  const QByteArray changed = WithNumberingParts(word6, parts);
  EXPECT_EQ(ReadNumberingParts(changed), parts) << changed.constData();
  for (const char* kept : {"\\pnlvl3", "\\pnfs20", "\\pnb"}) EXPECT_TRUE(changed.contains(kept)) << kept;
  EXPECT_EQ(ListStyleOf(changed), ListStyle::kUpperAlpha);

  // New groups; a bullet gets the character of its kind.
  const NumberingParts circle{ListStyle::kCircle, false, -1, 240, {}, {}};
  // Only the kind is compared here. The new group gets a bullet character, so its parts read back
  // with a text before the number that circle doesn't have.
  EXPECT_EQ(ListStyleOf(WithNumberingParts({}, circle)), ListStyle::kCircle);
  const NumberingParts numbers{ListStyle::kLowerRoman, false, 2, 360, {}, u"."_s};
  EXPECT_EQ(ReadNumberingParts(WithNumberingParts({}, numbers)), numbers);
  // Parts without a list style remove the numbering altogether, including the size and boldness
  // that would otherwise be kept.
  EXPECT_TRUE(WithNumberingParts(word6, NumberingParts()).isEmpty());
  // Read back through the document model.
  const RichDocument doc =
      Load("{\\rtf1\\pard" + WithNumberingParts({}, numbers) + " eins\\par\\pard" + changed + " zwei\\par}");
  EXPECT_EQ(ReadNumberingParts(doc.paragraphs[0].format.numbering), numbers);
  EXPECT_EQ(ReadNumberingParts(doc.paragraphs[1].format.numbering), parts);
}

// Paragraphs put into tables, their cells' and rows' ends moved, and taken out again; what the
// document says of them comes back from its RTF.
TEST(RichDocument, TablePartsSetAndReadBack) {
  RichDocument doc = Load("{\\rtf1 a\\par b\\par c\\par d\\par e}");
  using enum TablePart;
  // Collects the part of every paragraph, so that each step also shows what it did to the
  // neighbours.
  auto parts = [](const RichDocument& d) {
    std::vector<TablePart> out;
    for (int i = 0; i < static_cast<int>(d.paragraphs.size()); ++i) out.push_back(d.TablePartOf(i));
    return out;
  };
  struct Step {
    int paragraph;
    TablePart part;
    std::vector<TablePart> expected;
  };
  // The steps work on the same document one after the other, so each starts from the result of the
  // one before and their order matters. Ending a cell or row changes how the next paragraph is
  // joined, as step four shows: "b" ends its own cell and "c" stays in the row as the second one.
  const Step steps[] = {
      {1, kCell, {kNone, kCell, kNone, kNone, kNone}},       // a new row of one cell that goes on
      {2, kCellEnd, {kNone, kCell, kRowEnd, kNone, kNone}},  // joins that cell and ends it: the row's last
      {2, kCellEnd, {kNone, kCell, kRowEnd, kNone, kNone}},
      {1, kCellEnd, {kNone, kCellEnd, kRowEnd, kNone, kNone}},  // two cells now
      {3, kCell, {kNone, kCellEnd, kRowEnd, kCell, kNone}},     // after a row's end: a new row
      {1, kRowEnd, {kNone, kRowEnd, kRowEnd, kCell, kNone}},    // "c" is a row of its own now
      {1, kNone, {kNone, kNone, kRowEnd, kCell, kNone}},
      {9, kCell, {kNone, kNone, kRowEnd, kCell, kNone}},  // no such paragraph
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "paragraph " << s.paragraph << " part " << int(s.part));
    doc.SetTablePart(s.paragraph, s.part);
    EXPECT_EQ(parts(doc), s.expected);
    const QByteArray saved = doc.SaveRTF();
    const RichDocument back = Load(saved);
    EXPECT_EQ(parts(back), s.expected) << saved.constData();
    EXPECT_EQ(back.Text(), doc.Text());
    EXPECT_EQ(back.SaveRTF(), saved);
  }
  // A row of two cells has two edges.
  RichDocument two = Load("{\\rtf1\\trowd\\cellx3000\\pard\\intbl a\\cell\\row\\pard b\\par}");
  two.SetTablePart(0, kCell);     // "a" goes on ...
  two.SetTablePart(1, kRowEnd);   // ... in "b", which ends the row
  two.SetTablePart(0, kCellEnd);  // then "a" ends a cell of its own
  EXPECT_EQ(two.TablePartOf(0), kCellEnd);
  // The row had one edge at 3000 and now needs two. The new cell gets a width of 1440 twips, one
  // inch, which puts its edge at 3000 + 1440 = 4440.
  EXPECT_EQ(two.rows[0].cell_right, (std::vector<int32_t>{3000, 4440}));
  EXPECT_TRUE(two.SaveRTF().contains("\\trowd\\cellx3000\\cellx4440"));
}

TEST(RichDocument, KeepsPicturesBookmarksAndFields) {
  const RichDocument pictures = LoadFixture("picture.rtf");
  EXPECT_EQ(pictures.PictureCount(), 3);
  const Inline& png = pictures.paragraphs[0].inlines.back();
  ASSERT_EQ(png.kind, InlineKind::kPicture);
  // The bytes must equal the image file itself, so the hex data of the RTF is decoded but the
  // picture is not compressed anew.
  EXPECT_EQ(png.picture->Graphic().bytes, testsupport::ReadTestData(u"rtf/pixel.png"_s));
  // The size is the one shown in the document, in twips: 1134 by 454 is about 2 by 0.8 cm.
  EXPECT_EQ(png.picture->WidthTwips, 1134);
  EXPECT_EQ(png.picture->HeightTwips, 454);
  EXPECT_EQ(pictures.paragraphs[1].inlines.back().picture->Graphic().bytes,
            testsupport::ReadTestData(u"rtf/pixel.jpg"_s));

  const RichDocument marks = LoadFixture("bookmarks.rtf");
  std::vector<QString> names;
  for (const Inline& in : marks.paragraphs[0].inlines) {
    // A bookmark start carries its name in text, yet it adds nothing to PlainText, as the check
    // below shows.
    if (in.kind == InlineKind::kBookmarkStart) names.push_back(in.text);
  }
  EXPECT_EQ(names, std::vector<QString>{u"POS1"_s});
  EXPECT_EQ(marks.paragraphs[0].PlainText(), u"Text markiert weiter");

  const RichDocument fields = LoadFixture("fields.rtf");
  int raw = 0;
  // Groups the model doesn't interpret are held as raw runs, so that saving can put them back word
  // for word.
  for (const Inline& in : fields.paragraphs[0].inlines) raw += in.kind == InlineKind::kRaw ? 1 : 0;
  EXPECT_EQ(raw, 2);
  EXPECT_TRUE(fields.SaveRTF().contains("{\\field{\\*\\fldinst { PAGE }}{\\fldrslt {1}}}"));  // as it came
  EXPECT_TRUE(fields.SaveRTF().contains("{\\*\\unknowndest mit Inhalt}"));
  EXPECT_TRUE(fields.SaveRTF().contains("{\\shp{\\*\\shpinst"));
}

TEST(RichDocument, PictureReferencesAreReadAndWrittenBackAsTheyCame) {
  struct Case {
    const char* field;
    QByteArray source;  // empty: no picture reference, the field stays a kept group
  };
  // A path is escaped twice, once for the field and once for RTF. The eight backslashes in the
  // source are four in the RTF, two in the field instruction and one in the name. The word
  // INCLUDEPICTURE matches in either case but only as a whole, and an empty name is no reference.
  const Case cases[] = {
      {"{\\field{\\*\\fldinst { INCLUDEPICTURE \"bilder/a.png\" \\\\* MERGEFORMAT \\\\d }}{\\fldrslt }}",
       "bilder/a.png"},
      {"{\\field{\\*\\fldinst INCLUDEPICTURE  \"C:\\\\\\\\Bilder\\\\\\\\b.jpg\"}{\\fldrslt }}", "C:\\Bilder\\b.jpg"},
      {"{\\field\\fldlock{\\*\\fldinst includepicture http://example.de/c.png \\\\d}{\\fldrslt}}",
       "http://example.de/c.png"},
      {"{\\field{\\*\\fldinst INCLUDEPICTURE \"gr\\'fc\\'dfe.png\"}{\\fldrslt }}",
       "gr\xfc\xdf"
       "e.png"},
      // Not a picture reference.
      {"{\\field{\\*\\fldinst { PAGE }}{\\fldrslt {1}}}", ""},
      {"{\\field{\\*\\fldinst INCLUDETEXT \"a.rtf\"}{\\fldrslt }}", ""},
      {"{\\field{\\*\\fldinst INCLUDEPICTURES \"a.png\"}{\\fldrslt }}", ""},
      {"{\\field{\\*\\fldinst INCLUDEPICTURE \"\"}{\\fldrslt }}", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    const QByteArray rtf = QByteArray("{\\rtf1\\ansi vor ") + c.field + " nach\\par}";
    RichDocument doc;
    doc.LoadRTF(rtf);
    // The text before the field, the field and the text after it. The field must stay a run of its
    // own even when it isn't a picture.
    ASSERT_EQ(doc.paragraphs[0].inlines.size(), 3u);
    const Inline& in = doc.paragraphs[0].inlines[1];
    if (c.source.isEmpty()) {
      EXPECT_EQ(in.kind, InlineKind::kRaw);
    } else {
      ASSERT_EQ(in.kind, InlineKind::kPicture);
      EXPECT_EQ(in.picture->Source, c.source);
      // A reference has a name but no data, and it still counts as a picture in PictureCount.
      EXPECT_TRUE(in.picture->Graphic().bytes.isEmpty());
      EXPECT_EQ(doc.PictureCount(), 1);
    }
    EXPECT_EQ(doc.Text(), u"vor  nach\r\n"_s);  // a reference takes no position
    // The switches and spacing of the field must survive, though only the name was taken from it.
    EXPECT_TRUE(doc.SaveRTF().contains(c.field));
    RichDocument again;
    again.LoadRTF(doc.SaveRTF());
    EXPECT_EQ(again.SaveRTF(), doc.SaveRTF());
  }
}

TEST(RichDocument, PictureReferenceCutAtEveryLengthLoads) {
  const QByteArray rtf =
      "{\\rtf1\\ansi a{\\field{\\*\\fldinst {INCLUDEPICTURE \"C:\\\\\\\\x\\'e4.png\" \\\\d}}{\\fldrslt }}b}";
  // Starts with empty input and ends with the whole text, so cuts fall inside escapes, inside the
  // quoted name and before each closing brace. first(n) requires n to be no larger than the size.
  for (qsizetype n = 0; n <= rtf.size(); ++n) {
    SCOPED_TRACE(n);
    RichDocument doc;
    doc.LoadRTF(rtf.first(n));
    RichDocument again;
    again.LoadRTF(doc.SaveRTF());
    EXPECT_EQ(again.PictureCount(), doc.PictureCount());
  }
}

TEST(RichDocument, NewPictureReferencesReadBackWithTheirName) {
  // Quotes, braces and backslashes mean something to the field or to RTF, so the second name tests
  // both escapes together. The third is split into two literals because the e after \xdf would
  // otherwise be read as another hex digit.
  const QByteArray names[] = {"a.png", "C:\\Bilder\\mit \"Zeichen\" {1}.png",
                              "gr\xfc\xdf"
                              "e.png"};
  for (const QByteArray& name : names) {
    SCOPED_TRACE(name.toStdString());
    // With a name and no data the picture has to be written as a reference, and no original field
    // text exists that could be used.
    auto picture = std::make_shared<TWPOImage>();
    picture->Source = name;
    RichDocument doc;
    doc.AppendPicture(picture);
    RichDocument read;
    read.LoadRTF(doc.SaveRTF());
    ASSERT_EQ(read.PictureCount(), 1);
    EXPECT_EQ(read.paragraphs.back().inlines.back().picture->Source, name);
  }
}

TEST(RichDocument, PositionsCountParagraphBreaksOnce) {
  RichDocument doc;
  doc.LoadText(u"ab\r\ncd\nef"_s);
  // Either kind of line end counts as one position: 2 + 1 + 2 + 1 + 2 = 8. Text() would write each
  // break as two characters, so its offsets can't be used as positions.
  EXPECT_EQ(doc.Length(), 8);
  EXPECT_EQ(doc.TextRange(0, 8), u"ab\rcd\ref");
  // The end is exclusive: positions 1, 2 and 3 are "b", the break and "c". An end past the
  // document gives an empty string, not a shortened range.
  EXPECT_EQ(doc.TextRange(1, 4), u"b\rc");
  EXPECT_EQ(doc.TextRange(4, 4), u"");
  EXPECT_EQ(doc.TextRange(2, 99), u"");
  int p = 0, o = 0;
  ASSERT_TRUE(doc.Locate(3, p, o));
  EXPECT_EQ(p, 1);
  EXPECT_EQ(o, 0);
  EXPECT_EQ(doc.ParagraphStart(2), 6);
  doc.LoadText(u"a\u2013b"_s);
  // TextRange gives an en dash as a plain hyphen, still one character, so positions and length
  // agree.
  EXPECT_EQ(doc.TextRange(0, 3), u"a-b");
}

TEST(RichDocument, EditingKeepsFormats) {
  RichDocument doc = Load("{\\rtf1 ab{\\b cd}ef\\par gh}");
  // Start and end are equal, so nothing is removed and the text goes in between "c" and "d". It
  // has a line end, which splits the paragraph in two.
  doc.ReplaceText(3, 3, u"X\r\nY"_s);
  EXPECT_EQ(doc.Text(), u"abcX\r\nYdef\r\ngh");
  // CharFormatAt looks at the character before the position, so 4 asks about the inserted "X".
  EXPECT_TRUE(doc.CharFormatAt(4).bold);  // inserted in the format before it
  // Takes out positions 2 to 8, from "c" to "f" with the break in between, and so joins the two
  // halves again. The break before "gh" is at 9 and stays.
  doc.DeleteRange(2, 9);
  EXPECT_EQ(doc.Text(), u"ab\r\ngh");
  doc.DeleteRange(2, 3);  // the paragraph break
  EXPECT_EQ(doc.Text(), u"abgh");
  // Covers "b" and "g" at positions 1 and 2. As the format is read from the character before, they
  // answer at 2 and 3, while 1 and 4 give "a" and "h".
  doc.ApplyCharFormat(1, 3, [](CharFormat& f) { f.italic = true; });
  EXPECT_FALSE(doc.CharFormatAt(1).italic);
  EXPECT_TRUE(doc.CharFormatAt(2).italic);
  EXPECT_TRUE(doc.CharFormatAt(3).italic);
  EXPECT_FALSE(doc.CharFormatAt(4).italic);
}

TEST(RichDocument, TrimRight) {
  RichDocument doc = Load("{\\rtf1 Text  \\par \\par   \\par}");
  EXPECT_EQ(doc.Text(), u"Text  \r\n\r\n  \r\n");
  // The result tells whether anything was removed, so a second call on the trimmed text returns
  // false.
  EXPECT_TRUE(doc.TrimRight());
  EXPECT_EQ(doc.Text(), u"Text");
  EXPECT_FALSE(doc.TrimRight());
  // a paragraph that starts a page stays
  doc = Load("{\\rtf1 A\\page\\par}");
  doc.TrimRight();
  EXPECT_EQ(doc.paragraphs.size(), 2u);
}

TEST(RichDocument, FlattenTurnsRowsIntoParagraphs) {
  RichDocument doc = LoadFixture("table.rtf");
  EXPECT_TRUE(doc.Flatten());
  EXPECT_EQ(doc.Text(), u"Vor der Tabelle\r\nA1\tA2\tA3\r\nB1\tB2\tB3\r\nNach der Tabelle\r\n");
  // No paragraph may point to a row after this, since the list that the indexes refer to is gone.
  EXPECT_TRUE(doc.rows.empty());
  // empty paragraphs that only carried a break disappear, formatting goes
  doc = Load("{\\rtf1{\\b A}\\par\\page\\par B}");
  doc.Flatten();
  EXPECT_EQ(doc.Text(), u"A\r\nB");
  EXPECT_FALSE(doc.paragraphs[0].inlines[0].format.bold);
}

TEST(RichDocument, UnicodeTextReader) {
  struct Case {
    QByteArray utf16le;
    std::vector<QString> paragraphs;
  };
  // Copies the UTF-16 units as they lie in memory, which gives little-endian bytes on a
  // little-endian machine. The size is doubled because it counts units and not bytes.
  auto le = [](const QString& s) { return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2); };
  const Case cases[] = {
      {le(u"a\r\nb\nc"_s), {u"a"_s, u"b"_s, u"c"_s}},
      {le(u"a\r\rb"_s), {u"a"_s, u""_s, u"b"_s}},
      {le(u"a\n\nb"_s), {u"a"_s, u""_s, u"b"_s}},
      {le(u"x"_s) + "\x00", {u"x"_s}},  // an odd last byte ends the data
  };
  for (const Case& c : cases) {
    RichDocument doc;
    LoadUnicodeText(doc, c.utf16le, false);
    std::vector<QString> got;
    for (const Paragraph& p : doc.paragraphs) got.push_back(p.PlainText());
    EXPECT_EQ(got, c.paragraphs);
  }
  RichDocument doc;
  LoadUnicodeText(doc, le(u"a\fb"_s), false);
  ASSERT_EQ(doc.paragraphs.size(), 2u);
  EXPECT_TRUE(doc.paragraphs[1].page_break_before);

  TWPUNITextReader reader;
  EXPECT_TRUE(TWPUNITextReader::AcceptsFormat("unicode"));
  // The length is passed because the first byte is zero and would end a C string. Read low byte
  // first, 00 41 is 0x4100. With the option set below it is 0x0041, the letter A, and the earlier
  // content of doc is replaced.
  reader.Parse(QByteArray("\x00\x41", 2), doc);
  EXPECT_EQ(doc.Text(), QString(QChar(0x4100)));
  reader.SetOptions("-BigEndian");
  reader.Parse(QByteArray("\x00\x41", 2), doc);
  EXPECT_EQ(doc.Text(), u"A");
}

// Inputs the fuzzer found: what the model writes, it reads back to the same model.
TEST(RichDocument, FuzzFindingsSaveStably) {
  const QDir dir(testsupport::TestDataPath(u"rtf/fuzz"_s));
  const QStringList files = dir.entryList(QDir::Files, QDir::Name);
  // Without this check, an empty or missing folder would let the test pass without having read a
  // single file.
  ASSERT_FALSE(files.isEmpty());
  for (const QString& name : files) {
    SCOPED_TRACE(name.toStdString());
    const RichDocument doc = Load(testsupport::ReadTestData(u"rtf/fuzz/"_s + name));
    const QByteArray saved = doc.SaveRTF();
    EXPECT_EQ(Load(saved).SaveRTF(), saved);
  }
}

TEST(RichDocument, HostileInputNeverCrashes) {
  // Two whole documents in a row, so the longer cuts also cover input that goes on after the
  // closing brace of the first.
  const QByteArray rtf =
      testsupport::ReadTestData(u"rtf/table.rtf"_s) + testsupport::ReadTestData(u"rtf/formatting.rtf"_s);
  for (qsizetype n = 0; n <= rtf.size(); n += 3) {
    RichDocument doc;
    doc.LoadRTF(rtf.left(n));
    (void)doc.SaveRTF();
    (void)doc.Text();
  }
  RichDocument deep;
  // A reader that called itself once for each group could run out of stack at this depth. The
  // groups are balanced and hold no formatting, so the text must come through as if they weren't
  // there.
  deep.LoadRTF("{\\rtf1 " + QByteArray(100000, '{') + "x" + QByteArray(100000, '}') + "}");
  EXPECT_EQ(deep.Text(), u"x");
}

}  // namespace
