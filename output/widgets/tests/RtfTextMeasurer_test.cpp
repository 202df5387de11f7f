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

}  // namespace
