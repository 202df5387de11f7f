// The short list of a BQ with long position numbers, as the preview and the word processor print it.
#include <gtest/gtest.h>

#include <cstdio>

#include <QRegularExpression>

#include "foundation/Stream.h"
#include "output/RUZU.Proj.BQ.Dev.RTF.Short.h"
#include "output/tests/PrintFixture.h"
#include "output/tests/WordProcessor.h"
#include "output/widgets/internal/PagedRtf.h"

namespace printednumbers_test {

using namespace Qt::StringLiterals;
using output::widgets::internal::PagedRtf;
using output::widgets::internal::PageLine;

// The fixture's BQ with two positions numbered with 13 characters, each number's text as printed.
class PrintedNumbersTest : public PrintFixture {
 protected:
  PrintedNumbersTest() {
    for (TBQItem* item : {Position(s01_, "1.01.01.0010.", "Aushub Leitungsgraben", 12, "m3", "18"),
                          Position(s02_, "1.02.03.0120.", "Mauerwerk Schacht", 3, "m2", "95")}) {
      if (TBQCalcData* cd = item->GetCalcData(TBQItem::ckEstimate)) Bid(item)->Assign(cd);
    }
  }

  // The short list as RTF; `number_column` gets the number column's width as printed.
  QByteArray ShortList(int32_t* number_column = nullptr) {
    TBQRTFShortDevice device(&Project());
    BidderMode(device);
    device.Summary = true;
    device.SignLine = true;
    device.WriteTextParams = true;
    device.WriteText2 = true;
    MemoryStream target;
    device.SetStream(&target);
    device.WriteBQ(*root_);
    device.SetStream(nullptr);
    if (number_column) *number_column = device.PosColumns[TBQRTFShortDevice::pcNr].Width;
    return target.Bytes();
  }

  static constexpr const char16_t* kNumbers[] = {u"1.01.01.0010.", u"1.02.03.0120."};
  testsupport::TempFolder folder_;
};

// Found in the short list of a BQ whose numbers have 13 characters: the number column's 16 mm broke
// them inside, "1.01.01.001" on one line and "0." on the next, which read as another position. In
// the preview each number stands whole on one line, its text beside it.
TEST_F(PrintedNumbersTest, ThePreviewPrintsEachNumberWhole) {
  int32_t number_column = 0;
  PagedRtf pages;
  pages.Load(ShortList(&number_column));
  std::printf("number column: %.1f mm, pages: %d\n", number_column / 1000.0, pages.PageCount());
  QStringList lines;
  for (int p = 0; p < pages.PageCount(); ++p) {
    for (const PageLine& line : pages.PageLines(p)) lines << line.text.simplified();
  }
  for (const char16_t* number : kNumbers) {
    SCOPED_TRACE(QString::fromUtf16(number).toStdString());
    EXPECT_TRUE(lines.contains(QString::fromUtf16(number))) << lines.join(u'|').toStdString();
  }
  EXPECT_TRUE(lines.contains(u"Aushub Leitungsgraben"_s));
  EXPECT_FALSE(lines.contains(u"0."_s));
}

// The same list in the word processor.
TEST_F(PrintedNumbersTest, TheWordProcessorPrintsEachNumberWhole) {
  if (const QString missing = wordprocessor::Missing(); !missing.isEmpty()) GTEST_SKIP() << missing.toStdString();
  const QString pdf = wordprocessor::ToPdf(folder_, folder_.Write(u"kurz.rtf"_s, ShortList()));
  ASSERT_FALSE(pdf.isEmpty());
  const QString text = wordprocessor::PdfText(pdf, {u"-layout"_s});
  for (const char16_t* number : kNumbers) {
    SCOPED_TRACE(QString::fromUtf16(number).toStdString());
    EXPECT_TRUE(text.contains(QRegularExpression(
        u"(^|\\n) *"_s + QRegularExpression::escape(QString::fromUtf16(number)) + u" +(Aushub|Mauerwerk)"_s)))
        << text.toStdString();
  }
  EXPECT_FALSE(text.contains(QRegularExpression(u"\\n *0\\.( |\\n)"_s))) << text.toStdString();
}

}  // namespace printednumbers_test
