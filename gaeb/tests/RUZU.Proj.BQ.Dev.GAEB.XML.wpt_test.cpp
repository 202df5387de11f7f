#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.wpt.h"

#include <gtest/gtest.h>

#include <thread>

#include "foundation/Utils.Crypt.h"
#include "testsupport/TestSupport.h"
#include "text/Utils.Text.Access.FmtEditor.h"

using namespace Qt::StringLiterals;

namespace {

// The format of each character of a paragraph; protection is no matter of the elements.
std::vector<CharFormat> Formats(const Paragraph& p) {
  std::vector<CharFormat> formats;
  for (const Inline& in : p.inlines) {
    if (in.kind != InlineKind::kText) continue;
    CharFormat format = in.format;
    format.protect = false;
    formats.insert(formats.end(), size_t(in.text.size()), format);
  }
  return formats;
}

// The tab stops of a paragraph that its elements carry back. Styles carry all of them, fills of
// thick and double lines as underlines. A tab table carries the stops of the columns it uses, as
// left, right or centre stops without fill, also when its last column is a left one without a stop
// after it; tab characters alone carry none.
enum class TabMode { kCharacters, kStyles, kTables };
TTabs TabStopsCarried(const Paragraph& p, TabMode mode) {
  TTabs stops = p.format.tabs;
  std::sort(stops.begin(), stops.end(), [](const TTab& a, const TTab& b) { return a.Twips < b.Twips; });
  if (mode == TabMode::kStyles) {
    for (TTab& tab : stops)
      if (tab.Leader == tblThick || tab.Leader == tblDouble) tab.Leader = tblUnderlined;
    return stops;
  }
  int columns = 0;
  for (const QString& line : p.PlainText().split(QChar(kSoftLineBreak)))
    columns = std::max(columns, int(line.count(u'\t')));
  if (mode == TabMode::kCharacters || columns == 0 || columns > int(stops.size())) return {};
  stops.resize(size_t(columns));
  for (TTab& tab : stops) {
    if (tab.Align != tbaLeft && tab.Align != tbaRight) tab.Align = tbaCenter;
    tab.Leader = tblNone;
  }
  return stops;
}

// A 1x1 PNG.
const QByteArray kPngBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

// A text object over the default engine's editor: the start-up registered this processor for it.
class GAEBXMLwptTest : public testing::Test {
 protected:
  GAEBXMLwptTest() { text_.DefFontSize = 12; }

  XmlNode Load(const QString& xml) {
    const XmlParseResult result = doc_.LoadFromText(xml);
    EXPECT_TRUE(result.ok) << result.reason.toStdString();
    return doc_.DocumentElement();
  }
  // RTF written into a new "Text" element; the element's XML.
  QString Write(const QByteArray& rtf, TGAEBWriteOpts options) {
    XmlNode root = Load(u"<Text/>"_s);
    text_.WriteRTFText(root, rtf, options);
    return root.Xml();
  }
  // The document an element reads into.
  RichDocument Read(const QString& xml) {
    RichDocument doc;
    doc.LoadRTF(text_.GetRTFText(Load(xml)));
    return doc;
  }
  QString Plain(const QString& xml, bool standard_text, bool ignore_empty = false) {
    QStringList pictures;
    QString result;
    text_.GetText(Load(xml), pictures, result, ignore_empty, standard_text, false, complements_);
    return result;
  }

  XmlDocument doc_;
  TFmtEdit editor_;
  TGAEBXMLText text_{&editor_.ED()};
  std::vector<TKNrPart> complements_;
};

TEST_F(GAEBXMLwptTest, TheEngineProcessorConverts) {
  ASSERT_NE(text_.Processor(), nullptr);
  EXPECT_NE(dynamic_cast<TGAEBXMLwpt*>(text_.Processor()), nullptr);
}

TEST_F(GAEBXMLwptTest, WritingPlainTextAndLineBreaks) {
  const QByteArray one = "{\\rtf1 Hallo Welt\\par}";
  const TGAEBWriteOpts simple = GAEBWriteOpt(gwoTrySimple);
  struct Case {
    const char* what;
    QByteArray rtf;
    TGAEBWriteOpts options;
    QString expected;
  };
  const Case cases[] = {
      {"simple, last line feed suppressed", one, simple | GAEBWriteOpt(gwoSuppressLastLF),
       u"<Text><span style=\"font-family:Arial;font-size:12pt\">Hallo Welt</span></Text>"_s},
      {"simple", one, simple,
       u"<Text><span style=\"font-family:Arial;font-size:12pt\">Hallo Welt</span><br/></Text>"_s},
      {"simple, first line feed forced", one, simple | GAEBWriteOpt(gwoForceFirstLF),
       u"<Text><br/><span style=\"font-family:Arial;font-size:12pt\">Hallo Welt</span><br/></Text>"_s},
      {"paragraphs", "{\\rtf1 eins\\line zwei\\par drei\\par}", 0,
       u"<Text><div><span>eins</span><br/><span>zwei</span></div><div><span>drei</span></div></Text>"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Write(c.rtf, c.options).remove(u'\n').remove(u'\t'), c.expected);
  }
}

TEST_F(GAEBXMLwptTest, APictureGivesUpSimpleMode) {
  const QByteArray png = Base64DecodeStr(kPngBase64);
  const QByteArray rtf =
      "{\\rtf1 Bild {\\pict\\pngblip\\picw1\\pich1\\picwgoal567\\pichgoal567 " + png.toHex() + "}\\par}";
  const QString xml = Write(rtf, GAEBWriteOpt(gwoTrySimple));
  EXPECT_TRUE(xml.contains(u"<div>"_s) || xml.contains(u"<p>"_s)) << xml.toStdString();
  EXPECT_TRUE(xml.contains(u"width=\"28.35pt\""_s)) << xml.toStdString();
  EXPECT_EQ(text_.ImageCount(), 1);
}

TEST_F(GAEBXMLwptTest, TabLayoutsAsTablesOrTabSpans) {
  const QByteArray rtf = "{\\rtf1 \\pard\\tqr\\tx1134 a\\tab b\\par}";
  const QString table = Write(rtf, GAEBWriteOpt(gwoWriteTableTabs));
  EXPECT_TRUE(table.contains(u"cellpadding=\"0\""_s)) << table.toStdString();
  EXPECT_TRUE(table.contains(u"org=\"TAB\""_s));
  EXPECT_EQ(table.count(u"<tr"_s), 1);
  EXPECT_TRUE(table.contains(u"<td style=\"text-align:left;width:28.35pt;\"><span>a</span></td>"_s))
      << table.toStdString();
  EXPECT_TRUE(table.contains(u"<td style=\"text-align:right;width:28.35pt;\"><span>b</span></td>"_s));

  // Read back: one paragraph with a tab and one right tab stop.
  const RichDocument back = Read(table);
  ASSERT_EQ(back.paragraphs.size(), 1u);
  EXPECT_EQ(back.paragraphs[0].PlainText(), u"a\tb"_s);
  ASSERT_EQ(back.paragraphs[0].format.tabs.size(), 1u);
  EXPECT_EQ(back.paragraphs[0].format.tabs[0].Twips, 1134);
  EXPECT_EQ(back.paragraphs[0].format.tabs[0].Align, tbaRight);

  const QString spans = Write(rtf, GAEBWriteOpt(gwoWriteTabs));
  EXPECT_TRUE(spans.contains(u"<span style=\"mso-tab-count:1;\"> </span>"_s)) << spans.toStdString();
  EXPECT_TRUE(spans.contains(u"tab-stops:56.7pt right"_s)) << spans.toStdString();

  const RichDocument two = Read(u"<Text><p><span>a</span><span style=\"mso-tab-count:2\"> </span></p></Text>"_s);
  EXPECT_EQ(two.paragraphs[0].PlainText(), u"a\t\t"_s);
}

// Found when a tender's cover scattered the owner's address over several indents: the stops of a tab
// table whose last column gave no width were dropped, though the columns before it place them.
TEST_F(GAEBXMLwptTest, TabTablesSetTheStopsTheirColumnsGive) {
  struct Case {
    const char* what;
    const char16_t* cells;  // the "tr" elements
    TTabs stops;
  };
  const Case cases[] = {
      {"last column without width",
       u"<tr><td style=\"width:4cm\">Auftraggeber:</td><td>Stadtwerke</td></tr>"
       u"<tr><td style=\"width:4cm\"></td><td>Marktplatz 1</td></tr>",
       {{2268, tbaLeft, tblNone}}},
      {"three columns, the middle one right-aligned",
       u"<tr><td style=\"width:2cm\">a</td><td style=\"width:3cm;text-align:right\">b</td><td>c</td></tr>",
       {{2835, tbaRight, tblNone}, {2835, tbaLeft, tblNone}}},
      {"both widths",
       u"<tr><td style=\"width:4cm\">Gewerk:</td><td style=\"width:11cm\">442</td></tr>",
       {{2268, tbaLeft, tblNone}}},
      // Nothing placed: the paragraph keeps the default stops.
      {"no width, no alignment", u"<tr><td>a</td><td>b</td></tr>", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RichDocument doc = Read(u"<Text><table org=\"TAB\">"_s + QString::fromUtf16(c.cells) + u"</table></Text>"_s);
    ASSERT_EQ(doc.paragraphs.size(), 1u);
    EXPECT_EQ(doc.paragraphs[0].format.tabs, c.stops);
  }
}

TEST_F(GAEBXMLwptTest, CharacterFormatsOfSpans) {
  const QString xml = Write(
      "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue0;}"
      "{\\b\\cf1 rot}{\\cf2 schwarz}\\par}",
      0);
  EXPECT_TRUE(xml.contains(u"font-weight:bold"_s)) << xml.toStdString();
  EXPECT_TRUE(xml.contains(u"color:red"_s));
  EXPECT_TRUE(xml.contains(u"<span>schwarz</span>"_s)) << xml.toStdString();

  // Fault: a span without style took the format of the text before it, so plain text after a bold
  // word came back bold.
  const RichDocument plain_after_bold =
      Read(u"<Text><p><span style=\"font-weight:bold\">fett</span><span>normal</span></p></Text>"_s);
  ASSERT_EQ(plain_after_bold.paragraphs[0].inlines.size(), 2u);
  EXPECT_FALSE(plain_after_bold.paragraphs[0].inlines[1].format.bold);

  // Font-size keywords: this reader's own table, relative ones from the default size 12.
  const struct {
    const char16_t* keyword;
    int half_points;
  } sizes[] = {{u"larger", 30}, {u"smaller", 18}, {u"xx-large", 68}, {u"14pt", 28}};
  for (const auto& c : sizes) {
    SCOPED_TRACE(QString::fromUtf16(c.keyword).toStdString());
    const RichDocument doc =
        Read(u"<Text><p><span style=\"font-size:"_s + QString::fromUtf16(c.keyword) + u"\">x</span></p></Text>"_s);
    ASSERT_FALSE(doc.paragraphs[0].inlines.empty());
    EXPECT_EQ(doc.paragraphs[0].inlines[0].format.size_half_points, c.half_points);
  }
}

TEST_F(GAEBXMLwptTest, ListsBecomeListElementsAndComeBack) {
  text_.UseP_Tags = true;
  const QByteArray pn = "{\\*\\pn\\pnlvlbody\\pndec\\pnstart1\\pnindent360{\\pntxta .}}";
  const QString xml = Write(
      "{\\rtf1 \\pard\\fi-360\\li360" + pn + "eins\\par \\pard\\fi-360\\li360" + pn + "zwei\\par \\pard drei\\par}", 0);
  const QString compact = QString(xml).remove(u'\n').remove(u'\t');
  EXPECT_TRUE(compact.contains(u"<ol style=\"list-style:decimal\"><li"_s)) << compact.toStdString();
  EXPECT_EQ(compact.count(u"<li"_s), 2);
  EXPECT_TRUE(compact.contains(u"</ol><p"_s)) << compact.toStdString();

  const RichDocument back = Read(xml);
  ASSERT_EQ(back.paragraphs.size(), 3u);
  EXPECT_FALSE(back.paragraphs[0].format.numbering.isEmpty());
  EXPECT_EQ(back.paragraphs[0].format.numbering, back.paragraphs[1].format.numbering);
  EXPECT_TRUE(back.paragraphs[2].format.numbering.isEmpty());
  EXPECT_EQ(back.paragraphs[1].PlainText(), u"zwei"_s);
}

TEST_F(GAEBXMLwptTest, PictureSizesInPercentReferToThePage) {
  // 1 x 1 pixel picture, half the page width: as high as wide.
  const RichDocument doc = Read(u"<Text><p><span>x</span><Image width=\"50%\">"_s + QString::fromLatin1(kPngBase64) +
                                u"</Image></p></Text>"_s);
  ASSERT_EQ(doc.PictureCount(), 1);
  const Inline* picture = nullptr;
  for (const Inline& in : doc.paragraphs[0].inlines)
    if (in.kind == InlineKind::kPicture) picture = &in;
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->picture->WidthTwips, 9638 / 2);
  EXPECT_EQ(picture->picture->HeightTwips, picture->picture->WidthTwips);
}

TEST_F(GAEBXMLwptTest, ComplementPositions) {
  // Standard-text form: the body a'b is quoted; its column is that of the a.
  EXPECT_EQ(Plain(u"<Description><Text><p><span>Farbe</span></p></Text><TextComplement Kind=\"Bidder\" MarkLbl=\"1\">"
                  u"<ComplBody><span>a'b</span></ComplBody></TextComplement></Description>"_s,
                  true),
            u"Farbe\r\n'a\"b'"_s);
  ASSERT_EQ(complements_.size(), 1u);
  EXPECT_TRUE(complements_[0].Bidder);
  EXPECT_EQ(complements_[0].Pos.LineBeginSpeech, 2);
  EXPECT_EQ(complements_[0].Pos.LineBeginCompl, 2);
  EXPECT_EQ(complements_[0].Pos.ColBeginCompl, 2);

  // Plain form: after a text that ends with text the complement starts on a new line.
  Plain(
      u"<Description><Text><p><span>eins</span><br/><span>zwei</span></p></Text><TextComplement MarkLbl=\"3\">"
      u"<ComplBody><span>x</span></ComplBody></TextComplement></Description>"_s,
      false);
  ASSERT_EQ(complements_.size(), 1u);
  EXPECT_EQ(complements_[0].Pos.LineBeginSpeech, 3);
  EXPECT_EQ(complements_[0].Pos.KNr, u"3"_s);

  // Fault: after a caption ending in a line break the body's column was counted on the caption's
  // line; the body starts the empty line after it.
  EXPECT_EQ(Plain(u"<Description><Text><p><span>Hersteller</span></p></Text><TextComplement MarkLbl=\"5\">"
                  u"<ComplCaption><span>Fabrikat:</span><br/></ComplCaption><ComplBody><span>...</span></ComplBody>"
                  u"</TextComplement></Description>"_s,
                  false),
            u"Hersteller\r\nFabrikat:\r\n..."_s);
  ASSERT_EQ(complements_.size(), 1u);
  EXPECT_EQ(complements_[0].Pos.LineBeginSpeech, 2);
  EXPECT_EQ(complements_[0].Pos.LineBeginCompl, 3);
  EXPECT_EQ(complements_[0].Pos.ColBeginCompl, 1);

  // Empty typed complements are skipped when asked to.
  const QString empty =
      u"<Description><Text><p><span>t</span></p></Text><TextComplement MarkLbl=\"2\"><ComplBody/>"
      u"<ComplBodyDec/></TextComplement></Description>"_s;
  Plain(empty, false, true);
  EXPECT_TRUE(complements_.empty());
  Plain(empty, false, false);
  ASSERT_EQ(complements_.size(), 1u);
  EXPECT_EQ(complements_[0].Pos.DataType, ctFloat);
}

// Borders, cell padding and vertical alignment, header rows and list kinds of the model reach the
// elements and come back from them.
TEST_F(GAEBXMLwptTest, ModelFormatsBecomeStylesAndComeBack) {
  const QByteArray head = "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}";
  struct Case {
    const char* what;
    QByteArray rtf;
    bool table_header;
    QString expected;  // in the written XML
  };
  const Case cases[] = {
      {"box", head + "\\pard\\box\\brdrs\\brdrw15\\brdrcf1 x\\par}", false,
       u"<div style=\"border-style:solid;border-left:1;border-top:1;border-right:1;border-bottom:1;"
       u"border-color:red\">"_s},
      {"bottom line of 3 pixels", head + "\\pard\\brdrb\\brdrs\\brdrw45 x\\par}", false,
       u"border-left:0;border-top:0;border-right:0;border-bottom:3;border-color:black"_s},
      {"padding and vertical alignment",
       head + "\\trowd\\clpadl100\\clpadfl3\\clvertalc\\cellx1000\\clvertalb\\cellx2000"
              "\\pard\\intbl a\\cell b\\cell\\row\\pard\\par}",
       false,
       u"<table cellpadding=\"7\"><tr><td style=\"vertical-align:middle;width:50pt\"><span>a</span></td>"
       u"<td style=\"vertical-align:bottom;width:50pt\"><span>b</span></td></tr></table>"_s},
      {"header row",
       head + "\\trowd\\trhdr\\cellx1000\\pard\\intbl K\\cell\\row\\trowd\\cellx1000\\pard\\intbl W\\cell\\row}", true,
       u"<tr><th style=\"width:50pt\"><span>K</span></th></tr><tr><td style=\"width:50pt\">"_s},
      {"header row unless asked for", head + "\\trowd\\trhdr\\cellx1000\\pard\\intbl K\\cell\\row}", false,
       u"<tr><td style=\"width:50pt\"><span>K</span></td></tr>"_s},
      {"circle bullets", head + "\\pard{\\*\\pn\\pnlvlblt{\\pntxtb o}}x\\par}", false,
       u"<ul style=\"list-style:circle\"><li>"_s},
      {"disc bullets", head + "\\pard{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}x\\par}", false,
       u"<ul style=\"list-style:disc\"><li>"_s},
      {"lower letters", head + "\\pard{\\*\\pn\\pnlvlbody\\pnlcltr}x\\par}", false,
       u"<ol style=\"list-style:lower-alpha\"><li>"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    text_.UseTableHeader = c.table_header;
    const QString xml = Write(c.rtf, 0);
    EXPECT_TRUE(QString(xml).remove(u'\n').remove(u'\t').contains(c.expected)) << xml.toStdString();

    // Read back, the model holds what was written.
    const RichDocument written = [&c] {
      RichDocument doc;
      doc.LoadRTF(c.rtf);
      return doc;
    }();
    const RichDocument back = Read(xml);
    EXPECT_EQ(back.paragraphs[0].format.borders, written.paragraphs[0].format.borders);
    EXPECT_EQ(ListStyleOf(back.paragraphs[0].format.numbering) == ListStyle::kNone,
              ListStyleOf(written.paragraphs[0].format.numbering) == ListStyle::kNone);
    ASSERT_EQ(back.rows.size(), written.rows.size());
    for (size_t r = 0; r < back.rows.size(); ++r) {
      EXPECT_EQ(back.rows[r].header, c.table_header && written.rows[r].header);
      for (size_t cell = 0; cell < written.rows[r].cell_right.size(); ++cell) {
        EXPECT_EQ(back.rows[r].Cell(cell).vertical_align, written.rows[r].Cell(cell).vertical_align);
        // "cellpadding" gives every side of every cell the largest padding, in whole pixels.
        EXPECT_EQ(back.rows[r].Cell(cell).padding_top, written.rows[r].cells.empty() ? 0 : 105);
      }
    }
  }
  text_.UseTableHeader = false;

  // Lists read back by their "list-style"; circles and discs both become the engine's bullets.
  const struct {
    const char16_t* list;
    ListStyle style;
  } lists[] = {{u"<ul style=\"list-style:circle\">", ListStyle::kBullet},
               {u"<ul>", ListStyle::kBullet},
               {u"<ul style=\"list-style:square\">", ListStyle::kSquare},
               {u"<ol>", ListStyle::kDecimal},
               {u"<ol style=\"list-style:upper-roman\">", ListStyle::kUpperRoman},
               {u"<ol style=\"list-style:lower-alpha\">", ListStyle::kLowerAlpha},
               {u"<ol style=\"list-style:none\">", ListStyle::kDecimal}};
  for (const auto& c : lists) {
    const QString list = QString::fromUtf16(c.list);
    SCOPED_TRACE(list.toStdString());
    const QString end = list.startsWith(u"<ul"_s) ? u"</ul>"_s : u"</ol>"_s;
    const RichDocument doc = Read(u"<Text>"_s + list + u"<li><span>x</span></li>"_s + end + u"</Text>"_s);
    EXPECT_EQ(ListStyleOf(doc.paragraphs[0].format.numbering), c.style);
  }

  // Borders of any CSS form; a style without border words leaves none.
  const struct {
    const char16_t* style;
    ParaBorders borders;
  } borders[] = {
      {u"border-bottom:1pt solid #00ff00", {{}, {}, {}, {true, 20, 0x00FF00}}},
      {u"border-style:solid;border-width:thin",
       {{true, 15, clNone}, {true, 15, clNone}, {true, 15, clNone}, {true, 15, clNone}}},
      {u"border-style:none;border-width:2px", {}},
      {u"margin-left:1cm", {}},
  };
  for (const auto& c : borders) {
    const QString style = QString::fromUtf16(c.style);
    SCOPED_TRACE(style.toStdString());
    const RichDocument doc = Read(u"<Text><p style=\""_s + style + u"\"><span>x</span></p></Text>"_s);
    EXPECT_EQ(doc.paragraphs[0].format.borders, c.borders);
  }
}

// The fixtures of the rich-text model written into elements in each way of writing and read back:
// text, tab stops, numbering, cells, pictures and character formats stay what they were, as far as
// the way of writing carries them.
TEST_F(GAEBXMLwptTest, ModelFixturesComeBackFromElements) {
  struct Mode {
    const char* what;
    TGAEBWriteOpts options;
    TabMode tabs;
    bool p_tags;
  };
  const Mode modes[] = {{"paragraphs as div", 0, TabMode::kCharacters, false},
                        {"tab stops in styles, paragraphs as p", GAEBWriteOpt(gwoWriteTabs), TabMode::kStyles, true},
                        {"tab layouts as tables", GAEBWriteOpt(gwoWriteTableTabs), TabMode::kTables, false}};
  const char* const files[] = {"formatting.rtf", "table.rtf",   "tablayout.rtf",
                               "lists.rtf",      "picture.rtf", "cellformats.rtf"};
  text_.UseTableHeader = true;
  for (const Mode& mode : modes) {
    for (const char* file : files) {
      SCOPED_TRACE(testing::Message() << file << ", " << mode.what);
      const QByteArray rtf = testsupport::ReadTestData(u"rtf/"_s + QString::fromLatin1(file));
      RichDocument original;
      original.LoadRTF(rtf);
      // The final paragraph mark ends the last paragraph; it opens none.
      if (original.paragraphs.back().IsEmpty() && original.paragraphs.back().row < 0) original.paragraphs.pop_back();
      text_.UseP_Tags = mode.p_tags;
      const QString xml = Write(rtf, mode.options);
      const RichDocument back = Read(xml);

      ASSERT_EQ(back.paragraphs.size(), original.paragraphs.size()) << xml.toStdString();
      EXPECT_EQ(back.PictureCount(), original.PictureCount());
      for (size_t i = 0; i < original.paragraphs.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "paragraph " << i);
        const Paragraph& o = original.paragraphs[i];
        const Paragraph& b = back.paragraphs[i];
        ASSERT_EQ(b.PlainText(), o.PlainText());
        // A new page inside a list has no element of its own.
        if (o.format.numbering.isEmpty()) {
          EXPECT_EQ(b.page_break_before, o.page_break_before);
        }
        EXPECT_EQ(ListStyleOf(b.format.numbering), ListStyleOf(o.format.numbering));
        EXPECT_EQ(b.format.alignment, o.format.alignment);
        EXPECT_EQ(b.format.borders, o.format.borders);
        EXPECT_EQ(b.row >= 0, o.row >= 0);
        EXPECT_EQ(b.ends_cell, o.ends_cell);
        EXPECT_EQ(TabStopsCarried(o, mode.tabs), b.format.tabs);
        // Character formats, character by character; tabs and line breaks are no runs of their own.
        const std::vector<CharFormat> of = Formats(o), bf = Formats(b);
        const QString text = o.PlainText();
        for (qsizetype k = 0; k < text.size(); ++k) {
          if (text[k] == u'\t' || text[k] == QChar(kSoftLineBreak)) continue;
          EXPECT_TRUE(bf[size_t(k)] == of[size_t(k)]) << "character " << k;
        }
        // Pictures keep their bytes and their size.
        std::vector<const TWPOImage*> op, bp;
        for (const Inline& in : o.inlines)
          if (in.kind == InlineKind::kPicture) op.push_back(in.picture.get());
        for (const Inline& in : b.inlines)
          if (in.kind == InlineKind::kPicture) bp.push_back(in.picture.get());
        ASSERT_EQ(bp.size(), op.size());
        for (size_t k = 0; k < op.size(); ++k) {
          EXPECT_EQ(bp[k]->Graphic().bytes, op[k]->Graphic().bytes);
          EXPECT_EQ(bp[k]->WidthTwips, op[k]->WidthTwips);
          EXPECT_NEAR(bp[k]->HeightTwips, op[k]->HeightTwips, 1);
        }
      }
      ASSERT_EQ(back.rows.size(), original.rows.size());
      for (size_t r = 0; r < original.rows.size(); ++r) {
        EXPECT_EQ(back.rows[r].cell_right, original.rows[r].cell_right);
        EXPECT_EQ(back.rows[r].header, original.rows[r].header);
        for (size_t cell = 0; cell < original.rows[r].cell_right.size(); ++cell) {
          EXPECT_EQ(back.rows[r].Cell(cell).vertical_align, original.rows[r].Cell(cell).vertical_align);
          EXPECT_EQ(back.rows[r].Cell(cell).MaxPadding(), original.rows[r].Cell(cell).MaxPadding());
        }
      }
    }
  }
}

// Indents that every line shares go when the text object asks for it.
TEST_F(GAEBXMLwptTest, SharedIndentsAreRemovedOnRequest) {
  const QString xml =
      u"<Description><Text><p style=\"margin-left:1cm\"><span>a</span></p>"
      u"<p style=\"margin-left:1cm\"><span>b</span></p></Text></Description>"_s;
  for (const bool remove : {false, true}) {
    text_.RemLeftIdent = remove;
    QStringList pictures;
    QString rtf;
    text_.GetText(Load(xml), pictures, rtf, false, false, true, complements_);
    RichDocument doc;
    doc.LoadRTF(rtf.toLatin1());
    EXPECT_EQ(doc.paragraphs[0].format.indent_left, remove ? 0 : 567) << remove;
  }
}

// Texts without indents to remove skip the editor's round trip: the RTF must equal what the round
// trip gives, whatever the text holds.
TEST_F(GAEBXMLwptTest, TextsWithoutSharedIndentsGiveTheEditorsRTF) {
  const QString png = QString::fromLatin1(kPngBase64);
  const QString cases[] = {
      u"<Text><p><span>Mauerwerk aus Kalksandstein, 24 cm, Ölfarbe, 12 €</span></p></Text>"_s,
      u"<Text><p><span>Liefern </span><span style=\"font-weight:bold\">und</span><span style=\"font-style:"
      u"italic\"> Einbauen</span><br/><span style=\"font-size:10pt;color:#ff0000\">Hinweis</span></p>"
      u"<p><span>zweiter Absatz</span></p><page/><p><span>neue Seite</span></p></Text>"_s,
      u"<Text><ul><li><span>eins</span></li><li><span>zwei</span></li></ul><ol><li><span>a</span></li></ol>"
      u"<p><span>danach</span></p></Text>"_s,
      u"<Text><table><tr><td><span style=\"font-weight:bold\">Bauteil</span></td><td><span>Dicke</span></td>"
      u"</tr><tr><td><span>Wand</span></td><td><span>115 mm</span></td></tr></table></Text>"_s,
      u"<Text><table org=\"TAB\"><tr><td style=\"width:2cm\">a</td><td style=\"text-align:right\">b</td>"
      u"</tr></table></Text>"_s,
      u"<Text><p style=\"margin-left:1cm\"><span>eingerückt</span></p><p><span>bündig</span></p></Text>"_s,
      u"<Text><p style=\"text-align:center\"><span>Mitte</span><image Type=\"png\">"_s + png + u"</image></p></Text>"_s,
      u"<Description><Text><p><span>Fabrikat:</span></p></Text><TextComplement Kind=\"Bidder\" "
      u"MarkLbl=\"1\"><ComplCaption><span>Typ:</span></ComplCaption><ComplBody><p><span>'...'</span></p>"
      u"</ComplBody></TextComplement><Text><p><span>Rest</span></p></Text></Description>"_s,
      u"<Text><p><span>\\{Klammern}\t\u00a0\u00ad\u2011 ünd ß</span></p></Text>"_s,
  };
  for (const QString& xml : cases) {
    SCOPED_TRACE(xml.toStdString());
    QStringList pictures;
    text_.RemLeftIdent = text_.RemRightIdent = false;
    QString plain_rtf;
    text_.GetText(Load(xml), pictures, plain_rtf, false, false, true, complements_);
    TFmtEdit editor;
    editor.ED().SetNativeText(plain_rtf.toLatin1());
    editor.ED().RemoveContinuousIndents(true, true);
    const QByteArray expected = editor.ED().NativeText();

    text_.RemLeftIdent = text_.RemRightIdent = true;
    QString rtf;
    text_.GetText(Load(xml), pictures, rtf, false, false, true, complements_);
    EXPECT_EQ(rtf.toLatin1(), expected);
  }
}

// What hostile files carry ends in bounded documents, never in a crash.
TEST_F(GAEBXMLwptTest, HostileInputStaysBounded) {
  const int deep = 100000;
  QString nested = u"<Text>"_s;
  for (int i = 0; i < deep; ++i) nested += u"<div>"_s;
  nested += u"<span>tief</span>"_s;
  for (int i = 0; i < deep; ++i) nested += u"</div>"_s;
  nested += u"</Text>"_s;
  XmlDocument hostile;
  if (hostile.LoadFromText(nested).ok) (void)text_.GetRTFText(hostile.DocumentElement());

  const RichDocument tabs = Read(
      u"<Text><p><span style=\"mso-tab-count:1000000000\"> </span><span style=\"font-size:1e30pt\">x</span>"
      u"</p></Text>"_s);
  EXPECT_LE(tabs.paragraphs[0].PlainText().size(), 65);

  QString wide = u"<Text><table><tr>"_s;
  for (int i = 0; i < 10000; ++i) wide += u"<td style=\"width:1e30pt\"><span>c</span></td>"_s;
  wide += u"</tr></table><table org=\"TAB\"><tr>"_s;
  for (int i = 0; i < 10000; ++i) wide += u"<td style=\"width:1e30pt;text-align:right\">c</td>"_s;
  wide += u"</tr></table></Text>"_s;
  const RichDocument table = Read(wide);
  EXPECT_FALSE(table.paragraphs.empty());
  for (const Paragraph& p : table.paragraphs) EXPECT_LE(p.format.tabs.size(), 64u);
}

// Complement positions: the processor counts lines as the text object's own assembly does in the
// engine's editor (one line helper for both), so for texts both can express (complements of spans, as
// this program writes them) the two agree on the text and on every position the assembly gives,
// whether the processor reads the element or its parts.
TEST(GAEBXMLwptComplements, PositionsAgreeWithTheTextObjectsAssembly) {
  const QString texts[] = {
      // text, a complement with caption and body, text
      u"<Description><Text><p><span>Liefern</span></p></Text><TextComplement Kind=\"Owner\" MarkLbl=\"3\">"
      u"<ComplCaption><span>Farbe: </span></ComplCaption><ComplBody><span>ro't</span></ComplBody>"
      u"</TextComplement><Text><p><span>Ende</span></p></Text></Description>"_s,
      // a complement first, a body only
      u"<Description><TextComplement Kind=\"Bidder\" MarkLbl=\"1\"><ComplBody><span>Fabrikat</span></ComplBody>"
      u"</TextComplement><Text><p><span>danach</span></p></Text></Description>"_s,
      // two complements in a row
      u"<Description><TextComplement Kind=\"Owner\"><ComplCaption><span>A: </span></ComplCaption>"
      u"<ComplBody><span>1</span></ComplBody></TextComplement><TextComplement Kind=\"Bidder\">"
      u"<ComplCaption><span>B: </span></ComplCaption><ComplBody><span>2</span></ComplBody>"
      u"</TextComplement></Description>"_s,
      // a text of several lines, then a complement without caption
      u"<Description><Text><p><span>eins</span><br/><span>zwei</span></p><p><span>drei</span></p></Text>"
      u"<TextComplement MarkLbl=\"2\"><ComplBody><span>x</span></ComplBody></TextComplement></Description>"_s,
      // a tail after the body
      u"<Description><Text><p><span>Anstrich</span></p></Text><TextComplement MarkLbl=\"4\"><ComplCaption>"
      u"<span>Ton: </span></ComplCaption><ComplBody><span>weiß</span></ComplBody><ComplTail><span>, matt</span>"
      u"</ComplTail></TextComplement><Text><p><span>Schluss</span></p></Text></Description>"_s,
      // Fault: the assembly dropped a caption's final line break, so the body ran on the caption's line.
      u"<Description><Text><p><span>Hersteller</span></p></Text><TextComplement MarkLbl=\"5\"><ComplCaption>"
      u"<span>Fabrikat:</span><br/></ComplCaption><ComplBody><span>...</span></ComplBody></TextComplement>"
      u"</Description>"_s,
  };
  struct Result {
    QString text;
    std::vector<TKNrPart> complements;
  };
  const auto convert = [](TGAEBXMLText& text, XmlNode element, bool standard_text, bool parts) {
    Result result;
    if (parts) {
      std::vector<TNTextPart> list = TGAEBXMLText::GetTextParts(element);
      text.GetText(list, result.complements, result.text, standard_text, false);
    } else {
      QStringList pictures;
      text.GetText(element, pictures, result.text, false, standard_text, false, result.complements);
    }
    return result;
  };
  TFmtEdit processor_editor, assembly_editor;
  TGAEBXMLText processor(&processor_editor.ED());
  UnregisterGAEBXMLproc(&TGAEBXMLwpt::Class());
  TGAEBXMLText assembly(&assembly_editor.ED());  // chooses its processor now: none
  RegisterGAEBXMLproc(&TGAEBXMLwpt::Class());
  ASSERT_NE(processor.Processor(), nullptr);
  ASSERT_EQ(assembly.Processor(), nullptr);

  for (const QString& xml : texts) {
    XmlDocument doc;
    ASSERT_TRUE(doc.LoadFromText(xml).ok);
    for (const bool standard_text : {false, true}) {
      const Result expected = convert(assembly, doc.DocumentElement(), standard_text, true);
      for (const bool parts : {false, true}) {
        SCOPED_TRACE(testing::Message() << xml.toStdString() << (standard_text ? ", standard text" : "")
                                        << (parts ? ", parts" : ", element"));
        const Result got = convert(processor, doc.DocumentElement(), standard_text, parts);
        EXPECT_EQ(got.text, expected.text);
        ASSERT_EQ(got.complements.size(), expected.complements.size());
        for (size_t i = 0; i < got.complements.size(); ++i) {
          const TDBDTextInfo& g = got.complements[i].Pos;
          const TDBDTextInfo& e = expected.complements[i].Pos;
          SCOPED_TRACE(testing::Message() << "complement " << i);
          EXPECT_EQ(g.LineBeginSpeech, e.LineBeginSpeech);
          EXPECT_EQ(g.LineBeginCompl, e.LineBeginCompl);
          // In standard-text form the processor counts the column of the body's first character, the
          // assembly that of the apostrophe before it.
          EXPECT_EQ(g.ColBeginCompl, e.ColBeginCompl + (standard_text ? 1 : 0));
          EXPECT_EQ(g.LineEndCompl, e.LineEndCompl);
          EXPECT_EQ(g.LineEndPost, e.LineEndPost);
          EXPECT_EQ(g.ID, e.ID);
          EXPECT_EQ(g.Bidder, e.Bidder);
        }
      }
    }
  }
}

// Text objects on different threads convert at once and get what one thread alone gets.
TEST(GAEBXMLwptThreads, ConversionsOnEightThreadsAgree) {
  const QString xml =
      u"<Description><Text><p style=\"text-align:center\"><span style=\"font-weight:bold\">Titel</span></p>"
      u"<ol><li><span>eins</span></li><li><span>zwei</span></li></ol>"
      u"<table org=\"TAB\"><tr><td style=\"width:2cm\">a</td><td style=\"text-align:right\">b</td></tr></table>"
      u"</Text><TextComplement MarkLbl=\"1\"><ComplBody><span>x</span></ComplBody></TextComplement>"
      u"</Description>"_s;
  const auto convert = [&xml]() {
    XmlDocument doc;
    EXPECT_TRUE(doc.LoadFromText(xml).ok);
    TFmtEdit editor;
    TGAEBXMLText text(&editor.ED());
    QStringList pictures;
    QString plain;
    std::vector<TKNrPart> complements;
    text.GetText(doc.DocumentElement(), pictures, plain, false, false, false, complements);
    const QByteArray rtf = text.GetRTFText(doc.DocumentElement());
    XmlDocument out;
    EXPECT_TRUE(out.LoadFromText(u"<Text/>"_s).ok);
    text.WriteRTFText(out.DocumentElement(), rtf, GAEBWriteOpt(gwoWriteTableTabs));
    return plain + QString::fromLatin1(rtf) + out.DocumentElement().Xml();
  };
  const QString expected = convert();
  std::vector<QString> results(8);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < results.size(); ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        const QString result = convert();
        if (round == 0 || result != expected) results[t] = result;
      }
    });
  for (std::thread& thread : threads) thread.join();
  for (const QString& result : results) EXPECT_EQ(result, expected);
}

}  // namespace
