#include "output/widgets/internal/PagedRtf.h"

#include <map>

#include <QImage>
#include <QPainter>
#include <QStringList>

#include <gtest/gtest.h>

#include "output/Utils.RTF.Fct.h"

namespace output::widgets::internal {
namespace {

using namespace Qt::StringLiterals;

// The head the printouts write: A4, margins 25/15/10/10 mm, header at 10 mm.
QByteArray Doc(const QByteArray& body, const QByteArray& page = {}) {
  return "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deftab720\r\n{\\fonttbl{\\f0\\fnil Arial;}}\r\n"
         "{\\colortbl\\red000\\green000\\blue000;\\red255\\green255\\blue255;}\r\n"
         "{\\stylesheet{\\s0\\widctlpar\\adjustright \\f0\\fs20\\lang1031 Normal;}}\r\n" +
         (page.isEmpty() ? QByteArray("\\paperh16837\\paperw11905\\margl1417\\margt566\\margr850\\margb566") : page) +
         "\\headery566\\footery566\\pgndec\r\n\\widowctl\\pard\\plain\r\n" + body + "}";
}

// A section as the composer writes it.
QByteArray Section(const QByteArray& body, const QByteArray& numbering = "\\pgncont") {
  return "\\pard\\plain\r\n{" + numbering + "\r\n{" + body + "}\\sect}\r\n";
}

const QByteArray kPageHeader = "{\\header\\f0\\fs20 Seite {\\field{\\*\\fldinst PAGE}}\\par}";

// The texts of a page's body (or header) lines joined by "|", blank lines left out.
QString Texts(const PagedRtf& pages, int page, bool header = false) {
  QStringList out;
  for (const PageLine& l : pages.PageLines(page))
    if (l.in_header == header && !l.text.trimmed().isEmpty()) out << l.text.trimmed();
  return out.join(u'|');
}

QString AllBodyTexts(const PagedRtf& pages) {
  QStringList out;
  for (int p = 0; p < pages.PageCount(); ++p) {
    const QString t = Texts(pages, p);
    if (!t.isEmpty()) out << t;
  }
  return out.join(u'|');
}

QByteArray Paragraphs(int from, int to, const QByteArray& format = {}) {
  QByteArray out;
  for (int i = from; i <= to; ++i) out += format + "{P" + QByteArray::number(i) + "\\par}\\pard\\plain\r\n";
  return out;
}

TEST(PagedRtf, PageNumbersFollowTheSections) {
  struct Case {
    const char* name;
    QByteArray rtf;
    QStringList headers;
  };
  const Case cases[] = {
      {"three pages of one section",
       Doc(Section(kPageHeader + "Eins\\par\\page Zwei\\par\\page Drei\\par", "\\pgnrestart\\pgnstarts1")),
       {u"Seite 1"_qs, u"Seite 2"_qs, u"Seite 3"_qs}},
      {"second section restarts at 5",
       Doc(Section(kPageHeader + "Eins\\par", "\\pgnrestart\\pgnstarts1") +
           Section("Zwei\\par\\page Drei\\par", "\\pgnrestart\\pgnstarts5")),
       {u"Seite 1"_qs, u"Seite 5"_qs, u"Seite 6"_qs}},
      {"second section continues",
       Doc(Section(kPageHeader + "Eins\\par", "\\pgnrestart\\pgnstarts3") + Section("Zwei\\par", "\\pgncont")),
       {u"Seite 3"_qs, u"Seite 4"_qs}},
      {"lower roman",
       Doc(Section(kPageHeader + "Eins\\par\\page Zwei\\par", "\\pgnrestart\\pgnstarts1\\pgnlcrm")),
       {u"Seite i"_qs, u"Seite ii"_qs}},
      {"upper letters",
       Doc(Section(kPageHeader + "Eins\\par\\page Zwei\\par", "\\pgnrestart\\pgnstarts26\\pgnucltr")),
       {u"Seite Z"_qs, u"Seite AA"_qs}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PagedRtf pages;
    pages.Load(c.rtf);
    ASSERT_EQ(pages.PageCount(), c.headers.size());
    for (int i = 0; i < pages.PageCount(); ++i) EXPECT_EQ(Texts(pages, i, true), c.headers[i]) << "page " << i;
  }
}

TEST(PagedRtf, FormatsPageNumbers) {
  struct Case {
    int number;
    PageNumberStyle style;
    const char16_t* text;
  };
  const Case cases[] = {
      {4, PageNumberStyle::kDecimal, u"4"},
      {4, PageNumberStyle::kUpperRoman, u"IV"},
      {1994, PageNumberStyle::kLowerRoman, u"mcmxciv"},
      {1, PageNumberStyle::kLowerLetter, u"a"},
      {27, PageNumberStyle::kLowerLetter, u"aa"},
      {53, PageNumberStyle::kUpperLetter, u"AAA"},
      {0, PageNumberStyle::kUpperRoman, u"0"},
      {-2, PageNumberStyle::kLowerLetter, u"-2"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatPageNumber(c.number, c.style), QString::fromUtf16(c.text)) << c.number;
}

TEST(PagedRtf, HeaderTablesAndBoxesCarryThePageNumber) {
  // The page header of the printouts: a bordered row with the page field; the table of contents puts
  // the number into a text box.
  const QByteArray header =
      "{\\header\\f0\\fs20 {\\trowd\\trgaph0\\trleft0 \\clbrdrb\\brdrs\\brdrw0\\cellx4799\\clbrdrb\\brdrs\\brdrw0"
      "\\cellx9598\r\n\\intbl{\\ql 15.12.2026\\cell}{\\qr {Seite }{\\field{\\*\\fldinst PAGE}}\\cell}\\row}\r\n"
      "{\\shp{\\*\\shpinst\\shpleft7937\\shptop566\\shpright9071\\shpbottom906\\shplid1\\shpfhdr1\\shpbxpage"
      "\\shpbypage\\shpwr3\\shpwrk0\\shpfblwtxt0{\\sp{\\sn shapeType}{\\sv 202}}{\\shptxt \\pard\\plain\\qr\\f0\\fs28"
      "\\b{\\field{\\*\\fldinst PAGE}}\\par}}}\r\n\\par}";
  PagedRtf pages;
  pages.Load(Doc(Section(header + "Eins\\par\\page Zwei\\par", "\\pgnrestart\\pgnstarts1\\pgnucrm")));
  ASSERT_EQ(pages.PageCount(), 2);
  EXPECT_EQ(Texts(pages, 1, true), u"15.12.2026|Seite II|II"_qs);
  // The body starts below the header's bottom, not at the top margin inside it.
  const std::vector<PageLine> lines = pages.PageLines(1);
  double header_bottom = 0, body_top = 1e9;
  for (const PageLine& l : lines) {
    if (l.in_header && l.text.startsWith(u"15"_qs)) header_bottom = l.twips.bottom();
    if (!l.in_header) body_top = std::min(body_top, l.twips.top());
  }
  EXPECT_GT(body_top, header_bottom);
}

TEST(PagedRtf, KeepNextMovesAHeadingAtThePageFootToTheNextPage) {
  // Find a filler that leaves the heading as the last line of page 1 when it is not kept with the
  // next paragraph; then the kept heading must go to page 2 together with its paragraph.
  auto build = [](int filler, bool keep) {
    return Doc(Section(Paragraphs(1, filler) + (keep ? "\\keepn" : "") + "{\\b Heading\\par}\\pard\\plain\r\n" +
                       "{Text of the heading\\par}\\pard\\plain\r\n"));
  };
  int found = -1;
  for (int filler = 40; filler < 120 && found < 0; ++filler) {
    PagedRtf pages;
    pages.Load(build(filler, false));
    if (pages.PageCount() == 2 && Texts(pages, 0).endsWith(u"Heading"_qs)) found = filler;
  }
  ASSERT_GT(found, 0);
  PagedRtf pages;
  pages.Load(build(found, true));
  ASSERT_EQ(pages.PageCount(), 2);
  EXPECT_TRUE(Texts(pages, 0).endsWith(u"P"_qs + QString::number(found))) << Texts(pages, 0).right(30).toStdString();
  EXPECT_EQ(Texts(pages, 1), u"Heading|Text of the heading"_qs);
}

TEST(PagedRtf, KeptParagraphIsNotSplit) {
  QByteArray long_text;
  for (int i = 0; i < 12; ++i) long_text += "Zeile " + QByteArray::number(i) + "\\line ";
  auto build = [&](int filler, bool keep) {
    return Doc(Section(Paragraphs(1, filler) + (keep ? "\\keep" : "") + "{" + long_text + "\\par}\\pard\\plain\r\n"));
  };
  int found = -1;
  for (int filler = 30; filler < 120 && found < 0; ++filler) {
    PagedRtf pages;
    pages.Load(build(filler, false));
    if (pages.PageCount() == 2 && Texts(pages, 0).contains(u"Zeile 0"_qs) && Texts(pages, 1).contains(u"Zeile 11"_qs))
      found = filler;
  }
  ASSERT_GT(found, 0);
  PagedRtf pages;
  pages.Load(build(found, true));
  ASSERT_EQ(pages.PageCount(), 2);
  EXPECT_FALSE(Texts(pages, 0).contains(u"Zeile"_qs));
  EXPECT_TRUE(Texts(pages, 1).startsWith(u"Zeile 0|"_qs));
}

TEST(PagedRtf, TableCellsKeepTheirEdges) {
  // The column edges of the short printout.
  const int edges[] = {0, 907, 4308, 5441, 6064, 7708, 9635};
  QByteArray row = "{\\trowd\\trgaph0\\f0\\fs16\\trleft0 ";
  for (int i = 1; i < 7; ++i) row += "\\clbrdrt\\brdrs\\brdrw0\\cellx" + QByteArray::number(edges[i]);
  row += "\r\n\\intbl";
  for (int i = 1; i < 7; ++i) row += "{\\ql C" + QByteArray::number(i) + "\\cell}";
  row += "\\row}\r\n";
  PagedRtf pages;
  pages.Load(Doc(Section(row + "\\pard\\plain\r\n")));
  ASSERT_EQ(pages.PageCount(), 1);
  const std::vector<PageLine> lines = pages.PageLines(0);
  for (int i = 1; i < 7; ++i) {
    SCOPED_TRACE(i);
    const auto it = std::find_if(lines.begin(), lines.end(),
                                 [&](const PageLine& l) { return l.text == u"C"_s + QString::number(i); });
    ASSERT_NE(it, lines.end());
    EXPECT_NEAR(it->twips.left(), 1417 + edges[i - 1], 15);  // one pixel of the layout
  }
}

// A tender text with indents of its own, merged into the long printout's text column (the "Text"
// style's 1133 left and 2948 right), is laid out by the preview where the RTF puts it: its lines
// start at the column's left edge plus the bounded left indent (833), the hanging first line at the
// column's edge, and none passes the column's right edge less the bounded right indent (278).
TEST(PagedRtf, MergedTextKeepsItsColumnLessTheBoundedIndents) {
  QByteArray words;
  for (int i = 0; i < 60; ++i) words += "Schalung Beton ";
  TRTFFiler filer;
  QByteArray body;
  filer.MergeRTFText(
      "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}\\pard\\li4535\\ri3402\\fi-1134\\f0\\fs20 " + words + "\\par}",
      "\\s1 \\li1133\\ri2948 ", body);
  PagedRtf pages;
  pages.Load(Doc(Section("{" + body + "}\r\n")));
  ASSERT_EQ(pages.PageCount(), 1);
  std::vector<PageLine> lines;
  for (const PageLine& l : pages.PageLines(0))
    if (!l.in_header && !l.text.trimmed().isEmpty()) lines.push_back(l);
  ASSERT_GT(lines.size(), 3u);
  const double column_left = 1417 + 1133;
  const double column_right = 1417 + 9637 - 2948;
  EXPECT_NEAR(lines.front().twips.left(), column_left, 15);
  for (size_t i = 1; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(lines[i].twips.left(), column_left + 833, 15);
    EXPECT_LE(lines[i].twips.right(), column_right - 278 + 15);
    // A full line fills most of what is left of the column.
    if (i + 1 < lines.size()) {
      EXPECT_GE(lines[i].twips.width(), (column_right - column_left - 1111) * 0.75);
    }
  }
}

TEST(PagedRtf, TabStopsRepeatedOutOfOrderStillAlign) {
  // The summary of the short list: a group sets the stops 7143 and 9637 again inside a paragraph
  // format that already has 9637; the amount must stay on the caption's line, at the right stop.
  PagedRtf pages;
  pages.Load(
      Doc(Section("{\\plain\\pard\\f0\\fs16\\b\\tqr\\tx9637\r\n\\par\r\n{\\keep\\keepn\\f0\\fs16\\b\\tqr"
                  "\\tx7143\\tqr\\tx9637\r\n\\tab Gesamt netto\\tab 0,00 \\'80\\keepn\\par}}")));
  EXPECT_EQ(Texts(pages, 0), u"Gesamt netto\t0,00 \u20AC"_s);
}

// Found when the long printout of a tender showed its cover split and its address over three
// indents: RTF measures tab stops from the left margin, the layout took them from the indented line.
TEST(PagedRtf, TextsKeepTheirTabStopsAndHangingIndents) {
  // Item texts as the long printout writes them, indented by 1133 twips with their stops moved
  // along; beside each, a paragraph indented to where the text after the tab must start.
  PagedRtf pages;
  pages.Load(Doc(
      Section("\\pard\\li1133\\ri2953\\tx3401 Gewerk:\\tab 442 / Photovoltaikanlagen\\par\r\n"
              "\\pard\\li3401\\ri2953 442 / Photovoltaikanlagen\\par\r\n"
              "\\pard\\li1133\\ri2953\\tx3401 Auftraggeber:\\tab Stadtwerke Lindenau\\line\\tab Marktplatz 1\\par\r\n"
              "\\pard\\li3401\\ri2953 Marktplatz 1\\par\r\n"
              // A dash and a tab on a hanging first line: the text goes to the hanging indent.
              "\\pard\\li1133\\ri2953\\fi-283\\li1416 -\\tab das Beseitigen der Verpackung\\par\r\n"
              "\\pard\\li1416\\ri2953 das Beseitigen der Verpackung\\par\r\n"
              // A right stop ends its text there.
              "\\pard\\li1133\\tqr\\tx8000 Summe\\tab 12,00\\par\r\n")));
  std::map<QString, double> right;
  for (const PageLine& l : pages.PageLines(0)) {
    QString text = l.text;
    text.remove(QChar(QChar::LineSeparator));
    right[text] = l.twips.right();
  }
  const auto edge = [&right](const QString& text) {
    const auto found = right.find(text);
    EXPECT_NE(found, right.end()) << "no line " << text.toStdString();
    return found == right.end() ? -1.0 : found->second;
  };
  EXPECT_NEAR(edge(u"Gewerk:\t442 / Photovoltaikanlagen"_s), edge(u"442 / Photovoltaikanlagen"_s), 15);
  EXPECT_NEAR(edge(u"\tMarktplatz 1"_s), edge(u"Marktplatz 1"_s), 15);
  EXPECT_NEAR(edge(u"-\tdas Beseitigen der Verpackung"_s), edge(u"das Beseitigen der Verpackung"_s), 15);
  EXPECT_NEAR(edge(u"Summe\t12,00"_s), 1417 + 8000, 15);
}

// Found in tenders whose texts end their lines with tabs: RTF puts its default stops every
// "\deftab" from the margin, the preview measured them from the start of the indented line.
TEST(PagedRtf, DefaultStopsLieEveryDefaultTabFromTheMargin) {
  struct Case {
    const char* name;
    QByteArray paragraph;
    double x;  // of the text after the tabs, from the margin
  };
  const Case cases[] = {
      {"indented", "\\pard\\li1133\\tab Text\\par", 1440},
      {"two tabs", "\\pard\\li1133\\tab\\tab Text\\par", 2160},
      {"after the paragraph's own stop", "\\pard\\li1133\\tx1500\\tab\\tab Text\\par", 2160},
      // A hanging first line stops at the left indent first; the default stops go on after it.
      {"hanging", "\\pard\\li2268\\fi-1134\\tab\\tab Text\\par", 2880},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PagedRtf pages;
    pages.Load(Doc(Section(c.paragraph)));
    const std::vector<PageLine> lines = pages.PageLines(0);
    const auto line =
        std::find_if(lines.begin(), lines.end(), [](const PageLine& l) { return l.text.endsWith(u"Text"_s); });
    ASSERT_NE(line, lines.end());
    EXPECT_NEAR(line->text_x, 1417 + c.x, 15);
  }
}

// Found in the remarks and the cover of tenders that narrow their paragraphs with a right indent and
// end each line with tabs: one tab to end the line, and on the cover another to reach the column
// of the next line. The preview let every tab hang past the line's end and started the next line
// with the text at the left indent, where word processors break before the tab: a tab that does
// not fit goes to the next line with its text and stops at that line's first stop.
TEST(PagedRtf, ATabThatEndsALineGoesToTheNextWithItsText) {
  // The text column of the long printout, 1133 to 9637 - 4560; the cover's stop at 4 cm in it.
  PagedRtf pages;
  pages.Load(Doc(Section(
      "\\pard\\li1133\\ri4560\\tx3401\\fs20 Bauherr:\\tab Stadt Lindenau\\tab\\tab Marktplatz 1\\tab\\tab 12345 "
      "Lindenau\\par\r\n"
      "\\pard\\li1133\\ri4560\\fs20 Dabei sind die Anschlussbedingungen\\tab des Netzbetreibers und des "
      "zust\\'e4ndi\\tab gen "
      "EVU`s sind einzuhalten.\\par\r\n")));
  std::vector<PageLine> lines;
  for (PageLine& l : pages.PageLines(0)) {
    l.text = l.text.trimmed();
    if (!l.in_header && !l.text.isEmpty()) lines.push_back(l);
  }
  struct Expected {
    const char16_t* text;
    double x;  // from the margin
  };
  const Expected expected[] = {
      {u"Bauherr:\tStadt Lindenau", 1133},
      {u"Marktplatz 1", 3401},
      {u"12345 Lindenau", 3401},
      {u"Dabei sind die Anschlussbedingungen", 1133},
      {u"des Netzbetreibers und des zuständi", 1440},  // the first default stop
      {u"gen EVU`s sind einzuhalten.", 1440},
  };
  ASSERT_EQ(lines.size(), std::size(expected));
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lines[i].text, QString::fromUtf16(expected[i].text));
    EXPECT_NEAR(lines[i].text_x, 1417 + expected[i].x, 15);
  }
}

// Bulleted and numbered item texts, as the long printout writes them (a hanging first line, no
// number text) and as converted from a tender's XHTML (the number text in "\pntext", no indents):
// each item shows its bullet or number once, drawn in front of text indented as a list, without a
// wide gap. Ink on the painted page between the plain paragraph's start and the text is the marker.
TEST(PagedRtf, ListItemsShowTheirMarkerOnceInFrontOfIndentedText) {
  struct Case {
    const char* name;
    QByteArray items;
  };
  const QByteArray printed = "\\pard\\li1133\\ri2953\\fi-360\\li1493{\\*\\pn\\pnlvlblt\\pnindent360{\\pntxtb \\'b7}}";
  const QByteArray numbered =
      "\\pard\\li1133\\ri2953\\fi-360\\li1493"
      "{\\*\\pn\\pnlvlbody\\pndec\\pnstart1\\pnindent360{\\pntxta .}}";
  const Case cases[] = {
      {"printout", printed + "Erster Punkt\\par\r\n" + printed + "Zweiter Punkt\\par\r\n" + numbered +
                       "Nummer eins\\par\r\n" + numbered + "Nummer zwei\\par\r\n"},
      {"from XHTML",
       "{\\pard\\li1133 {{\\pntext\\f1 \\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf1{\\pntxtb\\'B7}}Erster Punkt\\par}"
       "{{\\pntext\\f1 \\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf1{\\pntxtb\\'B7}}Zweiter Punkt\\par}}"
       "{\\pard\\li1133 {{\\pntext 1.\\tab}{\\*\\pn\\pnlvl1\\pndec{\\pntxtb}{\\pntxta\\'2E}}Nummer eins\\par}"
       "{{\\pntext 2.\\tab}{\\*\\pn\\pnlvl1\\pndec{\\pntxtb}{\\pntxta\\'2E}}Nummer zwei\\par}}"},
  };
  const QString bullet(QChar(0x2022));
  const std::pair<QString, QString> expected[] = {{u"Erster Punkt"_s, bullet},
                                                  {u"Zweiter Punkt"_s, bullet},
                                                  {u"Nummer eins"_s, u"1."_s},
                                                  {u"Nummer zwei"_s, u"2."_s}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PagedRtf pages;
    pages.Load(
        Doc(Section("\\pard\\li1133\\ri2953 Wand:\\par\r\n" + c.items + "\\pard\\li1133\\ri2953 Schluss\\par\r\n")));
    ASSERT_EQ(pages.PageCount(), 1);
    const QSizeF paper = pages.PageSizeTwips(0);
    QImage image(qRound(paper.width() / 10), qRound(paper.height() / 10), QImage::Format_RGB32);
    {
      QPainter painter(&image);
      pages.PaintPage(painter, 0, QRectF(QPointF(0, 0), image.size()));
    }
    std::map<QString, PageLine> lines;
    for (const PageLine& l : pages.PageLines(0))
      if (!l.in_header) lines[l.text.trimmed()] = l;
    ASSERT_EQ(lines.count(u"Wand:"_s), 1u);
    const double plain_x = lines[u"Wand:"_s].twips.x();
    EXPECT_TRUE(lines[u"Wand:"_s].marker.isEmpty());
    for (const auto& [text, marker] : expected) {
      SCOPED_TRACE(text.toStdString());
      ASSERT_EQ(lines.count(text), 1u) << "the text carries no marker of its own";
      const PageLine& line = lines[text];
      EXPECT_EQ(line.marker, marker);
      EXPECT_GT(line.twips.x(), plain_x + 100) << "indented as a list";
      EXPECT_LE(line.twips.x(), plain_x + 720) << "no wide gap after the marker";
      // The marker is drawn once, between the column of the plain text and the item's text.
      int inked = 0;
      for (int x = qRound(plain_x / 10) - 2; x < qRound(line.twips.x() / 10) - 1; ++x) {
        for (int y = qRound(line.twips.top() / 10); y < qRound(line.twips.bottom() / 10); ++y) {
          if (qGray(image.pixel(x, y)) < 128) {
            ++inked;
            break;
          }
        }
      }
      EXPECT_GT(inked, 0) << "no marker drawn";
    }
  }
}

TEST(PagedRtf, RowsKeepTheirMinimumHeight) {
  // The sums table: "\trrh" rows of level 1 are 850 twips high whatever their text needs.
  auto row = [](const QByteArray& text, const QByteArray& height) {
    return "{\\trowd\\trgaph0\\trleft0" + height + "\\cellx3000\r\n\\intbl{" + text + "\\cell}\\row}\r\n";
  };
  PagedRtf pages;
  pages.Load(
      Doc(Section(row("A", "\\trrh850") + row("B", "\\trrh-467") + row("C", "") + row("D", "") + "\\pard\\plain")));
  std::map<QString, double> top;
  for (const PageLine& l : pages.PageLines(0)) top[l.text] = l.twips.top();
  EXPECT_NEAR(top[u"B"_s] - top[u"A"_s], 850, 16);
  EXPECT_NEAR(top[u"C"_s] - top[u"B"_s], 467, 16);
  EXPECT_LT(top[u"D"_s] - top[u"C"_s], 400);  // a plain row: one line of text
}

TEST(PagedRtf, EveryParagraphAndRowAppearsOnceInOrder) {
  QByteArray body;
  QStringList expected;
  for (int i = 1; i <= 400; ++i) {
    if (i % 50 == 0) {
      body += "{\\trowd\\trgaph0\\trleft0\\cellx2000\\cellx4000\r\n\\intbl{R" + QByteArray::number(i) + "a\\cell}{R" +
              QByteArray::number(i) + "b\\cell}\\row}\r\n\\pard\\plain\r\n";
      expected << u"R%1a"_qs.arg(i) << u"R%1b"_qs.arg(i);
    }
    body += (i % 7 == 0 ? "\\keepn" : "") + QByteArray(i % 11 == 0 ? "\\keep" : "") + "{P" + QByteArray::number(i) +
            "\\par}\\pard\\plain\r\n";
    expected << u"P%1"_qs.arg(i);
  }
  PagedRtf pages;
  pages.Load(Doc(Section(kPageHeader + body, "\\pgnrestart\\pgnstarts1")));
  EXPECT_GT(pages.PageCount(), 5);
  EXPECT_EQ(AllBodyTexts(pages).toStdString(), expected.join(u'|').toStdString());
}

TEST(PagedRtf, BadInputIsLaidOutWithoutEndlessPages) {
  struct Case {
    const char* name;
    QByteArray rtf;
  };
  QByteArray all_kept;
  for (int i = 0; i < 200; ++i) all_kept += "\\keepn{Zeile " + QByteArray::number(i) + "\\par}";
  // More lines ended by tabs than a paragraph gets breaks before its tabs.
  const QByteArray tabbed = "\\pard\\ri7000 " + QByteArray("Wort\\tab\\tab ").repeated(400) + "\\par";
  const Case cases[] = {
      {"zero paper", Doc(Section("Text\\par"), "\\paperh0\\paperw0\\margl0\\margt0\\margr0\\margb0")},
      {"huge paper", Doc(Section("Text\\par"), "\\paperh2000000000\\paperw2000000000\\margl-5\\margt99999999")},
      {"margins wider than the paper", Doc(Section("Text\\par"), "\\paperh5000\\paperw5000\\margl4000\\margr4000")},
      {"a line taller than a page", Doc(Section("{\\sl-90000 Hoch\\par}Danach\\par"))},
      {"a kept chain longer than a page", Doc(Section(all_kept))},
      {"lines ended by tabs", Doc(Section(tabbed))},
      {"section set-up out of range",
       Doc(Section("Text\\par", "\\pgnrestart\\pgnstarts-2147483648\\pgnucrm\\headery-9"))},
      {"no rtf at all", "Nur Text\r\nZweite Zeile"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PagedRtf pages;
    pages.Load(c.rtf);
    ASSERT_GE(pages.PageCount(), 1);
    EXPECT_LT(pages.PageCount(), 20);
    QImage image(200, 280, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int p = 0; p < pages.PageCount(); ++p) {
      const QSizeF size = pages.PageSizeTwips(p);
      EXPECT_GE(size.width(), 1440);
      EXPECT_LE(size.height(), 72000);
      pages.PaintPage(painter, p, QRectF(0, 0, 200, 280));
      (void)pages.PageLines(p);
    }
  }
}

TEST(PagedRtf, ADocumentCutAnywhereStillLoads) {
  const QByteArray full = Doc(Section(kPageHeader + "{\\trowd\\cellx2000\\intbl{A\\cell}\\row}\\keepn{Kopf\\par}"
                                                    "{\\field{\\*\\fldinst TOC}{\\fldrslt Inhalt}}\\par",
                                      "\\pgnrestart\\pgnstarts1"));
  for (qsizetype n = 0; n <= full.size(); ++n) {
    PagedRtf pages;
    pages.Load(full.left(n));
    ASSERT_GE(pages.PageCount(), 1) << n;
  }
  PagedRtf pages;
  pages.Load(full);
  EXPECT_EQ(AllBodyTexts(pages), u"A|Kopf|Inhalt"_qs);
}

}  // namespace
}  // namespace output::widgets::internal
