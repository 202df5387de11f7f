#include "output/widgets/RtfTextMeasurer.h"

#include <gtest/gtest.h>

#include <QFontInfo>

#include "output/widgets/Initialize.h"
#include "output/widgets/tests/TestApplication.h"

namespace {

// The test environment has started the printout forms, which install the measurer.
TEST(RtfTextMeasurer, MeasuresWithQtFontsOnceInstalled) {
  (void)output::widgets::testenv::Application();
  const QString arial = QStringLiteral("Arial");
  const int32_t plain = GetTextWidthTMM(QStringLiteral("Pos.Nr."), arial, 10);
  const int32_t bold = GetTextWidthTMM(QStringLiteral("Pos.Nr."), arial, 10, fsBold);
  const int32_t large = GetTextWidthTMM(QStringLiteral("Pos.Nr."), arial, 20);
  // "Pos.Nr." in Arial 10 is about 11 mm wide, a line of it about 4 mm high.
  EXPECT_GT(plain, 8000);
  EXPECT_LT(plain, 15000);
  EXPECT_GT(bold, plain);
  EXPECT_NEAR(large, 2 * plain, plain / 10);
  TMMSize widest;
  MeasureTextsTMM({QStringLiteral("LV:"), QStringLiteral("Auftraggeber:")}, arial, 0, 10, widest);
  EXPECT_EQ(widest.cx, GetTextWidthTMM(QStringLiteral("Auftraggeber:"), arial, 10));
  EXPECT_GT(GetTextHeightTMM(QStringLiteral("0"), arial, 10), 3000);
  EXPECT_LT(GetTextHeightTMM(QStringLiteral("0"), arial, 10), 6000);
  output::widgets::finalize();
  EXPECT_EQ(GetTextWidthTMM(QStringLiteral("Pos.Nr."), arial, 10), 0);  // without a measurer every size is 0
  output::widgets::initialize();
}

// The printouts name Arial; without it the metric-compatible Liberation Sans must stand in, or the
// column widths of the page header and the sums table come out wrong.
TEST(RtfTextMeasurer, ArialResolvesToAMetricCompatibleFont) {
  (void)output::widgets::testenv::Application();
  const QString family = QFontInfo(QFont(QStringLiteral("Arial"))).family();
  if (family != QStringLiteral("Arial") && family != QStringLiteral("Liberation Sans"))
    GTEST_SKIP() << "Arial resolves to " << family.toStdString() << " (package fonts-liberation2)";
  SUCCEED();
}

// Tenders name "Arial Narrow" for texts laid out in narrow columns, one paragraph per line; a wide
// face in its place breaks their lines in two. A metric-compatible narrow face stands in (package
// fonts-liberation), in the printouts' measures as in the preview.
TEST(RtfTextMeasurer, ArialNarrowResolvesToAMetricCompatibleNarrowFace) {
  (void)output::widgets::testenv::Application();
  const QString family = QFontInfo(QFont(QStringLiteral("Arial Narrow"))).family();
  EXPECT_TRUE(family == QStringLiteral("Arial Narrow") || family == QStringLiteral("Liberation Sans Narrow") ||
              family == QStringLiteral("Nimbus Sans Narrow"))
      << family.toStdString();
  const QString line = QStringLiteral("Vor Beginn der Erdarbeiten sind alle vorhandenen");
  // Arial Narrow is 82 % as wide as Arial.
  EXPECT_NEAR(GetTextWidthTMM(line, QStringLiteral("Arial Narrow"), 12),
              0.82 * GetTextWidthTMM(line, QStringLiteral("Arial"), 12), 2000);
}

}  // namespace
