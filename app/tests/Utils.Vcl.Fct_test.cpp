#include "app/Utils.Vcl.Fct.h"

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

using namespace Qt::StringLiterals;

namespace {

TEST(UtilsVclFct, CenterRectInRectRoundsHalvesTowardZero) {
  struct Case {
    QRect outer;
    QSize inner;
    QPoint expected;
  };
  const Case cases[] = {
      {QRect(0, 0, 1920, 1080), QSize(801, 601), QPoint(559, 239)},
      {QRect(0, 0, 800, 600), QSize(1001, 600), QPoint(-100, 0)},  // wider than the outer rectangle
      {QRect(1920, 0, 2560, 1440), QSize(800, 600), QPoint(2800, 420)},
  };
  for (const Case& c : cases) {
    QRect inner(QPoint(7, 9), c.inner);
    CenterRectInRect(c.outer, inner);
    EXPECT_EQ(inner.topLeft(), c.expected);
    EXPECT_EQ(inner.size(), c.inner);
  }
}

TEST(UtilsVclFct, FitBoundsToMonitorKeepsTheFormInTheWorkArea) {
  const MonitorInfo monitors[] = {{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), 96}};
  struct Case {
    int left, top, width, height;
    int expected_left, expected_top;
  };
  const Case cases[] = {
      {100, 100, 300, 200, 100, 100}, {1800, 100, 300, 200, 1620, 100},  // over the right edge: moved back
      {100, 100, 2000, 200, 0, 100},   // wider than the area: aligned to its left edge
      {100, 950, 300, 200, 100, 840},  // over the task bar
      {-50, -20, 300, 200, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << "," << c.top << " " << c.width << "x" << c.height);
    int left = c.left;
    int top = c.top;
    FitBoundsToMonitor(monitors, QRect(), left, top, c.width, c.height);
    EXPECT_EQ(left, c.expected_left);
    EXPECT_EQ(top, c.expected_top);
  }
}

TEST(UtilsVclFct, CenterFormInRectOnAMonitorEdgeStaysOnThatMonitor) {
  const MonitorInfo monitors[] = {{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), 96},
                                  {QRect(1920, 0, 2560, 1440), QRect(1920, 0, 2560, 1400), 144}};
  // A rectangle on the right edge of the first monitor: the form would reach over the edge.
  const QRect form = CenterFormInRect(QSize(800, 600), QRect(1700, 900, 200, 200), monitors, QRect());
  EXPECT_EQ(form, QRect(1120, 440, 800, 600));
  // On no monitor at all the fallback work area holds.
  EXPECT_EQ(CenterFormInRect(QSize(400, 300), QRect(9000, 9000, 10, 10), monitors, QRect(0, 0, 1920, 1040)),
            QRect(1520, 740, 400, 300));
}

TEST(UtilsVclFct, SemiBoldCompanionIsFoundIgnoringCase) {
  ClearSemiBoldReplaces();
  AddSemiBoldReplace(u"Segoe UI"_s, u"Segoe UI Semibold"_s);
  QString semibold = u"old"_s;
  EXPECT_TRUE(GetSemiBoldFont(u"segoe ui"_s, semibold));
  EXPECT_EQ(semibold, u"Segoe UI Semibold"_s);
  EXPECT_FALSE(GetSemiBoldFont(u"Arial"_s, semibold));
  EXPECT_TRUE(semibold.isEmpty());
}

TEST(UtilsVclFct, ReplacementFontTakesTheFirstInstalledFallback) {
  const QStringList fallbacks = {u"Segoe UI"_s, u"Tahoma"_s, u"Arial"_s};
  struct Case {
    const char* what;
    QStringList installed;
    QString wanted;
    QString old_font;
    bool sizes;
    std::optional<QString> expected;
  };
  const Case cases[] = {
      {"wanted installed, same as old", {u"Segoe UI"_s}, u"Segoe UI"_s, u"Segoe UI"_s, false, std::nullopt},
      {"wanted installed, sizes to change", {u"segoe ui"_s}, u"Segoe UI"_s, u"Segoe UI"_s, true, u"Segoe UI"_s},
      {"first installed fallback", {u"Tahoma"_s, u"Arial"_s}, u"Segoe UI"_s, u"Segoe UI"_s, false, u"Tahoma"_s},
      {"only the last fallback", {u"Arial"_s, u"DejaVu Sans"_s}, u"Segoe UI"_s, u"Segoe UI"_s, false, u"Arial"_s},
      {"no fallback installed", {u"DejaVu Sans"_s}, u"Segoe UI"_s, u"Segoe UI"_s, false, std::nullopt},
      {"wanted is not the first fallback", {u"Tahoma"_s}, u"Verdana"_s, u"Segoe UI"_s, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReplacementFont(c.wanted, c.old_font, c.installed, fallbacks, c.sizes), c.expected);
  }
}

}  // namespace
