// The long list of a tender read from its file, as the preview lays it out.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <QRegularExpression>

#include "output/tests/TenderPrintout.h"
#include "output/tests/WordProcessor.h"
#include "output/widgets/internal/PagedRtf.h"

namespace printedtender_test {

using namespace Qt::StringLiterals;
using output::widgets::internal::PagedRtf;
using output::widgets::internal::PageLine;

// The lines of the pages' bodies in order, blank ones left out, with their texts trimmed.
std::vector<PageLine> BodyLines(const PagedRtf& pages) {
  std::vector<PageLine> lines;
  for (int p = 0; p < pages.PageCount(); ++p) {
    for (PageLine& line : pages.PageLines(p)) {
      line.text = line.text.trimmed();
      if (!line.in_header && !line.text.isEmpty()) lines.push_back(std::move(line));
    }
  }
  return lines;
}

// The lines of each page's body as laid out, untrimmed.
std::vector<QStringList> LinesPerPage(const PagedRtf& pages) {
  std::vector<QStringList> lines(static_cast<size_t>(pages.PageCount()));
  for (int p = 0; p < pages.PageCount(); ++p) {
    for (const PageLine& line : pages.PageLines(p)) {
      if (!line.in_header) lines[static_cast<size_t>(p)] << line.text;
    }
  }
  return lines;
}

// The lines of each page of the PDF the word processor makes of the RTF.
std::vector<QStringList> WordProcessorLines(const testsupport::TempFolder& folder, const QString& name,
                                            const QByteArray& rtf) {
  const QString pdf = wordprocessor::ToPdf(folder, folder.Write(name, rtf));
  EXPECT_FALSE(pdf.isEmpty());
  std::vector<QStringList> pages;
  // Laid out as printed: without it the reader joins a line ending in a hyphen to the next.
  const QString text = wordprocessor::PdfText(pdf, {u"-layout"_s});
  for (const QString& page : text.split(u'\f', Qt::SkipEmptyParts)) pages.push_back(page.split(u'\n'));
  return pages;
}

class PrintedTenderTest : public TenderPrintout {};

// The tender of printout-narrow-lines-3.3.X83: remarks whose paragraphs are each one line of their
// author (20 to 60 characters, "Arial Narrow" 12 pt, many ending in a hyphen), narrowed by right
// indents of 221 to 230 pt that leave a column narrower than the lines, below a heading line
// without indent; two positions alike.
constexpr char16_t kNarrowLines[] = u"gaebxml/printout-narrow-lines-3.3.X83";

// The tender of printout-tabbed-author-lines-3.3.X83: remarks and a position written as those of
// kNarrowLines, but each line holds a tab: a leading tab to the paragraph's stop at 12,60 mm, or one
// inside the line after a label ("Bauleitung:") to a stop at 3 cm or to a default stop.
constexpr char16_t kTabbedAuthorLines[] = u"gaebxml/printout-tabbed-author-lines-3.3.X83";

// The author's lines of a fixture: the texts of its paragraphs with a right indent, in order, their
// tabs and blanks simplified to one blank as the printed lines are compared.
QStringList AuthorsLines(const char16_t* fixture) {
  const QString xml = QString::fromUtf8(testsupport::ReadTestData(QString::fromUtf16(fixture)));
  static const QRegularExpression paragraph(uR"(<p style="margin-right:\d+pt[^"]*"><span[^>]*>([^<]*)</span></p>)"_s);
  QStringList lines;
  for (auto it = paragraph.globalMatch(xml); it.hasNext();)
    lines << it.next().captured(1).replace(u"&#9;"_s, u"\t"_s).simplified();
  return lines;
}

// How many of the author's lines do not stand whole on one of the printed lines (simplified).
int LinesBrokenInTwo(const QStringList& authors, QStringList printed) {
  int broken = 0;
  for (const QString& line : authors) {
    const qsizetype at = printed.indexOf(line);
    if (at < 0) {
      ++broken;
    } else {
      printed.removeAt(at);
    }
  }
  return broken;
}

// The lines broken in two of the printed pages, given as lists of lines; prints them, the pages and
// the words per page for the record.
int CountAndPrint(const char* where, const std::vector<QStringList>& pages, const char16_t* fixture = kNarrowLines) {
  const QStringList authors = AuthorsLines(fixture);
  EXPECT_GT(authors.size(), fixture == kNarrowLines ? 100 : 10);
  QStringList printed;
  qsizetype words = 0;
  for (const QStringList& page : pages) {
    for (const QString& line : page) {
      printed << line.simplified();
      words += printed.back().split(u' ', Qt::SkipEmptyParts).size();
    }
  }
  const int broken = LinesBrokenInTwo(authors, printed);
  const double per_page = pages.empty() ? 0 : static_cast<double>(words) / static_cast<double>(pages.size());
  std::printf("%s: %d of %d lines broken in two, pages: %d, words per page: %.1f\n", where, broken,
              static_cast<int>(authors.size()), static_cast<int>(pages.size()), per_page);
  testing::Test::RecordProperty(std::string(where) + "_lines_broken", broken);
  testing::Test::RecordProperty(std::string(where) + "_pages", static_cast<int>(pages.size()));
  testing::Test::RecordProperty(std::string(where) + "_words_per_page",
                                QString::number(per_page, 'f', 1).toStdString());
  return broken;
}

// Found in the long lists of two tenders whose remarks print across the page, but whose authors
// narrowed the paragraphs with a right indent of 228 pt and ended every line with a tab: gaps stood
// inside sentences and words ("des zuständi      gen EVU`s", "Farbe grau in      Betonbettung"),
// and the cover's addresses stepped to the right line by line. The fixture's remarks and cover are
// laid out that way; in the preview each line ends where its author ended it, and every line of an
// address starts at the cover's 4 cm stop.
TEST_F(PrintedTenderTest, LinesEndWhereTheTendersTabsEndThem) {
  TBQItem* bq = Read(u"gaebxml/printout-tabbed-lines-3.3.X83"_s);
  ASSERT_NE(bq, nullptr);
  PagedRtf pages;
  pages.Load(LongList(*bq));
  const std::vector<PageLine> lines = BodyLines(pages);

  struct Break {
    const char16_t* ends;    // a line of the remarks
    const char16_t* starts;  // the line after it
  };
  const Break breaks[] = {
      {u"des Netzbetreibers und des zuständi", u"gen EVU`s sind einzuhalten. Alle"},
      {u"Pflaster 20/10/8 cm, Farbe grau in", u"Betonbettung, die Fugen werden mit"},
  };
  for (const Break& b : breaks) {
    SCOPED_TRACE(QString::fromUtf16(b.ends).toStdString());
    int found = 0;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
      if (!lines[i].text.endsWith(QString::fromUtf16(b.ends))) continue;
      ++found;
      EXPECT_EQ(lines[i].text, QString::fromUtf16(b.ends));
      EXPECT_EQ(lines[i + 1].text, QString::fromUtf16(b.starts));
    }
    EXPECT_EQ(found, 6) << "once in each of the six remarks";
  }
  for (const PageLine& line : lines) {
    EXPECT_FALSE(line.text.contains(u"zuständi\tgen"_s)) << line.text.toStdString();
    EXPECT_FALSE(line.text.contains(u"in\tBetonbettung"_s)) << line.text.toStdString();
  }

  // The cover: page margin, the texts' column and the paragraph's own stop.
  const double stop = 1417 + 1133 + 2268;
  struct Address {
    const char16_t* first;  // the label and the name, up to the stop and after it
    const char16_t* street;
    const char16_t* town;
  };
  const Address addresses[] = {{u"Projekt:\tBauhof Lindenau", u"Am Wasserturm 3", u"12345 Lindenau"},
                               {u"Bauherr:\tStadt Lindenau", u"Marktplatz 1", u"12345 Lindenau"}};
  for (const Address& a : addresses) {
    SCOPED_TRACE(QString::fromUtf16(a.first).toStdString());
    const auto first = std::find_if(lines.begin(), lines.end(),
                                    [&a](const PageLine& l) { return l.text == QString::fromUtf16(a.first); });
    ASSERT_NE(first, lines.end());
    ASSERT_LT(first + 2, lines.end());
    EXPECT_EQ(first[1].text, QString::fromUtf16(a.street));
    EXPECT_EQ(first[2].text, QString::fromUtf16(a.town));
    EXPECT_NEAR(first[1].text_x, stop, 15);  // one pixel of the layout
    EXPECT_NEAR(first[2].text_x, stop, 15);
  }
}

// Found in the long list of a tender of 585 items whose remarks are written one paragraph per line
// of the author, in "Arial Narrow" 12 pt, each paragraph with a right indent of 221 to 230 pt: the
// column the indents left was narrower than the lines, and most of them broke in two, leaving "er-"
// or "001)" alone on a line. In the preview every line of the author stands on one printed line:
// the right indents give way as far as the lines need, and the narrow face prints narrow. Prints
// the lines broken, pages and words per page for the record.
TEST_F(PrintedTenderTest, TheAuthorsLinesStandWhole) {
  TBQItem* bq = Read(QString::fromUtf16(kNarrowLines));
  ASSERT_NE(bq, nullptr);
  PagedRtf pages;
  pages.Load(LongList(*bq));
  EXPECT_EQ(CountAndPrint("preview", LinesPerPage(pages)), 0);
}

// The same list in the word processor, in the narrow face the texts name.
TEST_F(PrintedTenderTest, TheWordProcessorPrintsTheAuthorsLinesWhole) {
  if (const QString missing = wordprocessor::Missing(); !missing.isEmpty()) GTEST_SKIP() << missing.toStdString();
  TBQItem* bq = Read(QString::fromUtf16(kNarrowLines));
  ASSERT_NE(bq, nullptr);
  const QString pdf = wordprocessor::ToPdf(folder_, folder_.Write(u"narrow.rtf"_s, LongList(*bq)));
  ASSERT_FALSE(pdf.isEmpty());
  std::vector<QStringList> pages;
  // Laid out as printed: without it the reader joins a line ending in a hyphen to the next.
  const QString text = wordprocessor::PdfText(pdf, {u"-layout"_s});
  for (const QString& page : text.split(u'\f', Qt::SkipEmptyParts)) pages.push_back(page.split(u'\n'));
  EXPECT_EQ(CountAndPrint("word_processor", pages), 0);
  const QString fonts = wordprocessor::PdfFonts(pdf);
  EXPECT_TRUE(fonts.contains(u"Narrow"_s)) << fonts.toStdString();
}

// Found in the long list of the same tender once most of its author's lines stood whole: three
// still broke in two, leaving "Binde-", "Nachtigall vom" and "Bauausführung" alone on a line. Each
// of their paragraphs holds a tab, a leading one to the paragraph's stop at 12,60 mm or one inside
// the line, and the right indent gave way without counting the tab's advance. In the preview every
// line of the author stands on one printed line, a leading tab still taking its text to the stop.
TEST_F(PrintedTenderTest, TheAuthorsLinesWithTabsStandWhole) {
  TBQItem* bq = Read(QString::fromUtf16(kTabbedAuthorLines));
  ASSERT_NE(bq, nullptr);
  PagedRtf pages;
  pages.Load(LongList(*bq));
  EXPECT_EQ(CountAndPrint("tabbed_preview", LinesPerPage(pages), kTabbedAuthorLines), 0);

  // Page margin, the texts' column and the paragraph's own stop.
  struct Stop {
    const char16_t* line;
    double text_x;
  };
  const Stop stops[] = {{u"Die Bauleitung des Auftraggebers liegt bei Herrn", 1417 + 1133 + 714},
                        {u"mittel, Werk Nord, Industriestraße 12", 1417 + 1133 + 1701}};
  const std::vector<PageLine> lines = BodyLines(pages);
  for (const Stop& s : stops) {
    SCOPED_TRACE(QString::fromUtf16(s.line).toStdString());
    const auto line = std::find_if(lines.begin(), lines.end(),
                                   [&s](const PageLine& l) { return l.text == QString::fromUtf16(s.line); });
    ASSERT_NE(line, lines.end());
    EXPECT_NEAR(line->text_x, s.text_x, 15);  // one pixel of the layout
  }
}

// The same list in the word processor.
TEST_F(PrintedTenderTest, TheWordProcessorPrintsTheAuthorsLinesWithTabsWhole) {
  if (const QString missing = wordprocessor::Missing(); !missing.isEmpty()) GTEST_SKIP() << missing.toStdString();
  TBQItem* bq = Read(QString::fromUtf16(kTabbedAuthorLines));
  ASSERT_NE(bq, nullptr);
  EXPECT_EQ(CountAndPrint("tabbed_word_processor", WordProcessorLines(folder_, u"tabbed.rtf"_s, LongList(*bq)),
                          kTabbedAuthorLines),
            0);
}

}  // namespace printedtender_test
