// The long list of a tender read from its file, as the preview lays it out.
#include <gtest/gtest.h>

#include <vector>

#include "output/tests/TenderPrintout.h"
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

class PrintedTenderTest : public TenderPrintout {};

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

}  // namespace printedtender_test
