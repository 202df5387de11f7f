/*
 * Tests the widget helpers for text, class names, text size and handle checks, and the
 * THalftoneBitmap image class. Expected text sizes come from QFontMetrics on the same font, so
 * they hold whichever font the platform substitutes. The bitmap test draws one image with and
 * without halftone and judges the result by a single pixel's grey value.
 */
#include "foundation/widgets/Utils.OsFct.Widgets.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>

#include "foundation/widgets/tests/WidgetTestApp.h"

using namespace Qt::StringLiterals;

class OsFctWidgetsTest : public testing::Test {
 protected:
  OsFctWidgetsTest() { WidgetTestApp(); }
};

TEST_F(OsFctWidgetsTest, WidgetTextsAndClassNames) {
  QLineEdit edit(u"Eingabe"_s);
  QPlainTextEdit memo(u"Zeile 1\nZeile 2"_s);
  QPushButton button(u"&OK"_s);
  QLabel label(u"Beschriftung"_s);
  QGroupBox group(u"Gruppe"_s);
  QComboBox combo;
  combo.addItems({u"eins"_s, u"zwei"_s});
  combo.setCurrentIndex(1);
  QWidget window;
  window.setWindowTitle(u"Fenster"_s);
  struct Case {
    const QWidget* widget;
    QString text;
    QString class_name;
  };
  // The text comes from whatever property the class shows: the current item for the combo box, the
  // title for a plain window. The button keeps its "&" mnemonic, and a null widget gives two empty
  // strings.
  const Case cases[] = {{&edit, u"Eingabe"_s, u"QLineEdit"_s}, {&memo, u"Zeile 1\nZeile 2"_s, u"QPlainTextEdit"_s},
                        {&button, u"&OK"_s, u"QPushButton"_s}, {&label, u"Beschriftung"_s, u"QLabel"_s},
                        {&group, u"Gruppe"_s, u"QGroupBox"_s}, {&combo, u"zwei"_s, u"QComboBox"_s},
                        {&window, u"Fenster"_s, u"QWidget"_s}, {nullptr, QString(), QString()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.class_name.toStdString());
    EXPECT_EQ(GetWindowTextEx(c.widget), c.text);
    EXPECT_EQ(GetWindowTextEx(c.widget, true), c.text);
    EXPECT_EQ(GetWindowClassName(c.widget), c.class_name);
  }
}

TEST_F(OsFctWidgetsTest, TextExtentAndResourceCheck) {
  QFont font(u"Arial"_s, 12);
  const QFontMetrics metrics(font);
  EXPECT_EQ(GetTextExtent(font, u"Angebot"_s), QSize(metrics.horizontalAdvance(u"Angebot"_s), metrics.height()));
  // The third argument limits the measured characters: 3 of "Angebot" leaves "Ang".
  EXPECT_EQ(GetTextExtent(font, u"Angebot"_s, 3).width(), metrics.horizontalAdvance(u"Ang"_s));
  EXPECT_EQ(GetTextExtent(font, QString()).width(), 0);

  int value = 5;
  // A valid pointer comes back unchanged, so the check can wrap an expression; null throws
  // instead.
  EXPECT_EQ(GDICheck(&value), &value);
  try {
    (void)GDICheck(static_cast<int*>(nullptr));
    FAIL() << "a null handle passed";
  } catch (const EOutOfResources& e) {
    EXPECT_EQ(e.Message(), u"Systemressourcen erschöpft"_s);
  }
}

TEST_F(OsFctWidgetsTest, HalftoneBitmapShrinksSmoothly) {
  // Alternating black and white columns: shrunk to half the width they give grey when drawn
  // halftone, and pure black or white pixel by pixel.
  QImage stripes(8, 4, QImage::Format_RGB32);
  // Even columns are black and odd ones white, so each target pixel covers one of each at half
  // width.
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 4; ++y) stripes.setPixel(x, y, x % 2 == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(stripes.save(&buffer, "PNG"));
  const THalftoneBitmap bitmap = THalftoneBitmap::FromData(png);
  ASSERT_FALSE(bitmap.Empty());
  EXPECT_TRUE(bitmap.ForceDrawHalfTone());

  auto draw = [](const THalftoneBitmap& b) {
    QImage target(4, 2, QImage::Format_RGB32);
    target.fill(Qt::red);
    QPainter painter(&target);
    b.Draw(painter, QRect(0, 0, 4, 2));
    EXPECT_FALSE(painter.testRenderHint(QPainter::SmoothPixmapTransform));  // the painter's settings stay
    return target;
  };
  // Averaging a black and a white column gives about 127; the wide bounds leave room for the
  // scaling filter.
  const int grey = qGray(draw(bitmap).pixel(1, 1));
  EXPECT_GT(grey, 60);
  EXPECT_LT(grey, 200);
  THalftoneBitmap plain = bitmap;
  plain.SetForceDrawHalfTone(false);
  // Without halftone a single source column is picked, so the pixel is 0 or 255. A target left red
  // would have the grey value 87 and fail.
  const int hard = qGray(draw(plain).pixel(1, 1));
  EXPECT_TRUE(hard == 0 || hard == 255) << hard;

  // Bytes that are no image give an empty bitmap, not an exception, and drawing an empty bitmap
  // leaves the target as it was.
  EXPECT_TRUE(THalftoneBitmap::FromData("kein Bild").Empty());
  QImage untouched(2, 2, QImage::Format_RGB32);
  untouched.fill(Qt::red);
  QPainter painter(&untouched);
  THalftoneBitmap().Draw(painter, QRect(0, 0, 2, 2));
  painter.end();
  EXPECT_EQ(untouched.pixel(0, 0), QColor(Qt::red).rgb());
}
