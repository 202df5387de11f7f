/*
 * Builds small bitmaps, metafiles and RTF picture groups byte by byte and checks what the
 * preview's picture code makes of them. The helpers stack: pixel rows become a bitmap, records
 * become a metafile, either one becomes a picture group in hex, and groups are placed in whole RTF
 * documents. The tests climb the same ladder, from decoding a single picture, through conversion
 * to a PNG group, to counting coloured pixels on a painted page. Damaged input is tested too,
 * where the rule is an empty result or a drawing that stops early. No state is shared between
 * tests.
 */
#include "output/widgets/internal/PreviewPictures.h"

#include <cstdint>
#include <functional>
#include <vector>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "foundation/Stream.h"
#include "output/widgets/internal/PagedRtf.h"
#include "text/Utils.RTF.Hlp.h"

namespace output::widgets::internal {
namespace {

// Low byte first, as both formats need. Masking also makes negative values work: -40 is written as
// D8 FF, its 16-bit two's complement.
void Put16(QByteArray& out, int v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(QByteArray& out, int64_t v) {
  Put16(out, static_cast<int>(v & 0xFFFF));
  Put16(out, static_cast<int>((v >> 16) & 0xFFFF));
}

// A packed 24-bit bitmap, stored bottom up; `pixel(x, y)` gives 0xRRGGBB with y counted from the top.
QByteArray Dib(int width, int height, const std::function<uint32_t(int, int)>& pixel) {
  // The 40-byte header is followed directly by the pixel rows, since 24-bit pixels need no colour
  // table.
  QByteArray out;
  Put32(out, 40);
  Put32(out, width);
  Put32(out, height);
  Put16(out, 1);
  Put16(out, 24);
  Put32(out, 0);
  // Rows are padded to a multiple of four bytes: a width of 3 gives 9 bytes of colour and a stride
  // of 12, a width of 4 gives exactly 12.
  const int stride = (width * 3 + 3) / 4 * 4;
  Put32(out, int64_t{stride} * height);
  Put32(out, 3780);
  Put32(out, 3780);
  Put32(out, 0);
  Put32(out, 0);
  for (int row = height - 1; row >= 0; --row) {
    QByteArray line;
    for (int x = 0; x < width; ++x) {
      const uint32_t c = pixel(x, row);
      // Bytes go out blue, green, red, so the low byte of 0xRRGGBB comes first.
      line += static_cast<char>(c & 0xFF);
      line += static_cast<char>((c >> 8) & 0xFF);
      line += static_cast<char>((c >> 16) & 0xFF);
    }
    line.resize(stride, '\0');
    out += line;
  }
  return out;
}

// Metafile records: function and 16-bit parameters.
struct Record {
  int function;
  std::vector<int> params;
  QByteArray tail = {};  // bytes after the parameters (text, bitmap), padded to an even count
};

QByteArray Metafile(const std::vector<Record>& records, int objects = 4) {
  QByteArray body;
  // Three words is the size of the closing record, the smallest one, so the maximum is right even
  // without other records.
  int max_record = 3;
  for (const Record& r : records) {
    QByteArray tail = r.tail;
    if (tail.size() % 2 != 0) tail += '\0';
    // Sizes count 16-bit words and include the record's own head: two words for the size and one
    // for the function. A rectangle with four parameters is 7 words.
    const int words = 3 + static_cast<int>(r.params.size()) + static_cast<int>(tail.size() / 2);
    max_record = std::max(max_record, words);
    Put32(body, words);
    Put16(body, r.function);
    for (const int p : r.params) Put16(body, p);
    body += tail;
  }
  Put32(body, 3);
  Put16(body, 0);  // end of file
  QByteArray out;
  Put16(out, 1);  // in memory
  Put16(out, 9);  // header words
  Put16(out, 0x0300);
  // The total is also in words and includes the 18 header bytes. The body is always even because
  // odd tails were padded above.
  Put32(out, (18 + body.size()) / 2);
  Put16(out, objects);
  Put32(out, max_record);
  Put16(out, 0);
  return out + body;
}

// Brush and pen records: colour as two words 0x00BBGGRR.
Record SolidBrush(uint32_t bgr) {
  return {0x02FC, {0, static_cast<int>(bgr & 0xFFFF), static_cast<int>(bgr >> 16), 0}};
}
Record NullPen() { return {0x02FA, {5, 0, 0, 0, 0}}; }
// The index is the slot of a created object, and slots fill in order of creation: in a list that
// creates a brush and then a pen, the brush is 0 and the pen 1. Moving a creating record changes
// what later selections mean.
Record Select(int index) { return {0x012D, {index}}; }
// Metafile records store their arguments last one first, hence height before width here and
// bottom, right, top, left in the rectangle.
Record Window(int w, int h) { return {0x020C, {h, w}}; }
Record Rectangle(int left, int top, int right, int bottom) { return {0x041B, {bottom, right, top, left}}; }

constexpr uint32_t kRedBgr = 0x0000FF;
constexpr uint32_t kBlueBgr = 0xFF0000;

// Leaves room for blending when pictures are scaled. Each channel must differ by less than 40, and
// alpha is ignored.
bool Near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) < 40 && std::abs(qGreen(a) - qGreen(b)) < 40 && std::abs(qBlue(a) - qBlue(b)) < 40;
}

TEST(PreviewPictures, BitmapKeepsItsPixelsTopDown) {
  // Each row has its own colours, so a picture left upside down fails, as does one with red and
  // blue swapped. The width of 3 makes the row padding matter as well.
  const QImage image =
      DibToImage(Dib(3, 2, [](int x, int y) { return y == 0 ? (x == 0 ? 0xFF0000u : 0x00FF00u) : 0x0000FFu; }));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(3, 2));
  EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(image.pixel(2, 0) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(image.pixel(1, 1) & 0xFFFFFF, 0x0000FFu);
}

TEST(PreviewPictures, MetafileShapesAndBitmapsLandInTheirWindowPlaces) {
  // window 200 x 100 drawn on 100 x 50 pixels: a red left half by a rectangle, a blue bitmap stretched
  // over the right half's lower half
  const QByteArray blue = Dib(2, 2, [](int, int) { return 0x0000FFu; });
  const QByteArray metafile = Metafile({
      {0x020B, {0, 0}},
      Window(200, 100),
      SolidBrush(kRedBgr),
      Select(0),
      NullPen(),
      Select(1),
      Rectangle(0, 0, 100, 100),
      // STRETCHDIB: raster op (2 words), colour use, source h, w, y, x, destination h, w, y, x
      {0x0F43, {0x0020, 0x00CC, 0, 2, 2, 0, 0, 50, 100, 50, 100}, blue},
  });
  const QImage image = DrawMetafile(metafile, QSize(100, 50));
  ASSERT_FALSE(image.isNull());
  // Two window units make one pixel. The rectangle covers x 0 to 50 of the image, and the bitmap x
  // 50 to 100 and y 25 to 50. So (60, 10) lies above the bitmap and must still show the white
  // background.
  EXPECT_TRUE(Near(image.pixel(10, 10), qRgb(255, 0, 0)));
  EXPECT_TRUE(Near(image.pixel(40, 45), qRgb(255, 0, 0)));
  EXPECT_TRUE(Near(image.pixel(60, 10), qRgb(255, 255, 255)));
  EXPECT_TRUE(Near(image.pixel(80, 40), qRgb(0, 0, 255)));
}

TEST(PreviewPictures, MetafileTextIsDrawnAtItsPlace) {
  QByteArray font;  // height -40, weight 700, "Arial"
  QByteArray face("Arial");
  face.resize(32, '\0');
  // Five words for height, width, two angles and weight, then eight one-byte settings packed into
  // the last four words. The face name follows as the record's tail.
  std::vector<int> params = {-40, 0, 0, 0, 700, 0, 0, 0, 0};
  // The length is even on purpose: the coordinates follow the text in the same tail, and an odd
  // text would need a filler byte between them.
  const QByteArray text("WWWW");
  const QByteArray metafile = Metafile({
      Window(400, 100),
      {0x02FB, params, face},
      Select(0),
      {0x0102, {1}},                                            // transparent background
      {0x0521, {4}, text + QByteArray("\x0A\x00\x0A\x00", 4)},  // at x 10, y 10
  });
  const QImage image = DrawMetafile(metafile, QSize(400, 100));
  ASSERT_FALSE(image.isNull());
  // Four letters of 40 units starting at x 10 end well before x 200, so dark pixels on the right
  // would mean a wrong position or size.
  int dark_left = 0, dark_right = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 400; ++x)
      if (qGray(image.pixel(x, y)) < 100) ++(x < 200 ? dark_left : dark_right);
  EXPECT_GT(dark_left, 50);
  EXPECT_EQ(dark_right, 0);
}

TEST(PreviewPictures, BrokenDataGivesNothingOrStopsTheDrawing) {
  const QByteArray good = Metafile({Window(10, 10), SolidBrush(kRedBgr), Select(0), Rectangle(0, 0, 10, 10)});
  struct Case {
    const char* name;
    QByteArray data;
    bool image;
  };
  // The header takes 18 bytes, so bytes 18 and 19 are the low word of the first record's size. A
  // reader that simply advanced by a size of 0 would never get past this record.
  QByteArray zero_record = good;
  zero_record[18] = 0;  // first record's size 0
  zero_record[19] = 0;
  QByteArray long_record = good;
  // The size becomes 0x7FFF, or 32767 words, far more than the few records hold.
  long_record[18] = '\xFF';  // first record claims more than there is
  long_record[19] = '\x7F';
  // The flag separates two outcomes: without a usable header there is no image, while a bad record
  // after a good header still leaves one. Cutting 9 bytes removes the 6-byte closing record and
  // the last 3 bytes of the rectangle.
  const std::vector<Case> cases = {
      {"empty", QByteArray(), false},
      {"header only, cut", good.left(10), false},
      {"no metafile", QByteArray(200, 'x'), false},
      {"record size 0", zero_record, true},
      {"record beyond the end", long_record, true},
      {"cut in a record", good.left(good.size() - 9), true},
      {"polygon claiming 30000 points", Metafile({{0x0324, {30000, 1, 2, 3, 4}}, {0x0538, {30000, 5}}, {0x0325, {-5}}}),
       true},
      {"objects selected and deleted out of range",
       Metafile({Select(-1), Select(5000), {0x01F0, {9999}}, SolidBrush(1), SolidBrush(2), SolidBrush(3)}, 1), true},
      {"restore without save, save many times", Metafile(std::vector<Record>(200, Record{0x001E, {}})), true},
      {"bitmap records without bitmaps", Metafile({{0x0F43, {0, 0, 0}}, {0x0940, {0, 0, 0, 0, 0, 0, 0, 0, 0}}}), true},
      {"bitmap of absurd size",
       Metafile({{0x0F43,
                  {0x0020, 0x00CC, 0, 2, 2, 0, 0, 50, 100, 50, 100},
                  QByteArray::fromHex("28000000ffffff7fffffff7f01001800")}}),
       true},
      {"text longer than its record", Metafile({{0x0521, {30000}, "ab"}, {0x0A32, {0, 0, 30000, 6, 1, 2}}}), true},
  };
  for (const Case& c : cases) {
    const QImage image = DrawMetafile(c.data, QSize(20, 20));
    EXPECT_EQ(!image.isNull(), c.image) << c.name;
  }
  // The hex strings are headers without pixels: one claims 2147483647 pixels each way, so its byte
  // count overflows 32 bits, the other claims 7 bits a pixel. The last bitmap needs 56 bytes and
  // is cut to 45.
  for (const QByteArray& dib :
       {QByteArray(), QByteArray(11, '\0'), QByteArray::fromHex("28000000ffffff7fffffff7f01001800"),
        QByteArray::fromHex("280000000200000002000000010007000000"), Dib(2, 2, [](int, int) { return 0u; }).left(45)}) {
    (void)DibToImage(dib);  // must neither crash nor read past the data
  }
  EXPECT_TRUE(DibToImage(QByteArray::fromHex("28000000ffffff7fffffff7f01001800")).isNull());
}

QByteArray PictGroup(const QByteArray& words, const QByteArray& data) {
  // The line break ends the last control word and marks where the hex data starts.
  return "{\\pict" + words + "\r\n" + data.toHex() + "}";
}

TEST(PreviewPictures, PictureGroupsBecomePngWithTheirGoalSize) {
  const QByteArray dib = Dib(4, 2, [](int, int) { return 0x00FF00u; });
  const QByteArray wmf = Metafile({Window(10, 10), SolidBrush(kBlueBgr), Select(0), Rectangle(0, 0, 10, 10)});
  struct Case {
    const char* name;
    QByteArray group;
    int goal_w, goal_h;  // 0: stays as it is
    QRgb color;
  };
  // Goals are in twips, 1440 to the inch. A metafile's 2540 hundredths of a millimetre are one
  // inch, so 1440; a goal of 1440 scaled to 50 percent gives 720, while the unscaled height stays
  // 720.
  const std::vector<Case> cases = {
      {"bitmap without goal: 15 twips a pixel", PictGroup("\\dibitmap0\\picw4\\pich2", dib), 60, 30, qRgb(0, 255, 0)},
      {"bitmap with goal and scale",
       PictGroup("\\dibitmap0\\picw4\\pich2\\picwgoal1440\\pichgoal720\\picscalex50", dib), 720, 720, qRgb(0, 255, 0)},
      {"metafile: size in hundredths of a millimetre", PictGroup("\\wmetafile8\\picw2540\\pich1270", wmf), 1440, 720,
       qRgb(0, 0, 255)},
      {"metafile with goal", PictGroup("\\wmetafile8\\picw100\\pich100\\picwgoal2880\\pichgoal1440", wmf), 2880, 1440,
       qRgb(0, 0, 255)},
      {"PNG blip: the model reads it", PictGroup("\\pngblip\\picw1\\pich1", QByteArray("\x89PNG")), 0, 0, 0},
      {"enhanced metafile: not drawn", PictGroup("\\emfblip\\picw1\\pich1", QByteArray(40, '\1')), 0, 0, 0},
      {"broken bitmap", PictGroup("\\dibitmap0\\picw4\\pich2", QByteArray(30, '\0')), 0, 0, 0},
  };
  for (const Case& c : cases) {
    const QByteArray out = PictureAsPngBlip(c.group);
    // An empty result means the group was not converted, so there is no picture to check.
    if (c.goal_w == 0) {
      EXPECT_TRUE(out.isEmpty()) << c.name;
      continue;
    }
    ASSERT_TRUE(out.startsWith("{\\pict\\pngblip")) << c.name;
    EXPECT_TRUE(out.contains("\\picwgoal" + QByteArray::number(c.goal_w) + "\\pichgoal" + QByteArray::number(c.goal_h)))
        << c.name << ": " << out.left(80).constData();
    // The hex runs from after the first line break to just before the closing brace, which the
    // extra 1 leaves out.
    const qsizetype data_at = out.indexOf("\r\n") + 2;
    const QImage png = QImage::fromData(QByteArray::fromHex(out.mid(data_at, out.size() - data_at - 1)), "PNG");
    ASSERT_FALSE(png.isNull()) << c.name;
    EXPECT_TRUE(Near(png.pixel(png.width() / 2, png.height() / 2), c.color)) << c.name;
  }
}

// How many pixels of a colour the first page shows.
int PixelsOnPage(const QByteArray& rtf, QRgb color) {
  // The image is an A4 page at one pixel a point, so a picture of one inch covers about 72 by 72
  // pixels, or 5184. The tests ask for more than 1600, which leaves room for edges and rounding.
  PagedRtf pages;
  pages.Load(rtf);
  QImage image(595, 842, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    // The inner block ends the painter before the pixels are read.
    QPainter painter(&image);
    pages.PaintPage(painter, 0, QRectF(0, 0, 595, 842));
  }
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (Near(image.pixel(x, y), color)) ++n;
  return n;
}

TEST(PreviewPictures, ThePreviewShowsBitmapsAndMetafiles) {
  const QByteArray head = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\paperw11905\\paperh16837\\pard\\plain ";
  const QByteArray dib = Dib(4, 4, [](int, int) { return 0x00FF00u; });
  const QByteArray wmf = Metafile({Window(10, 10), SolidBrush(kRedBgr), Select(0), Rectangle(0, 0, 10, 10)});
  // a bitmap of an inch, in the body and in the header
  EXPECT_GT(
      PixelsOnPage(head + "Bild " + PictGroup("\\dibitmap0\\picw4\\pich4\\picwgoal1440\\pichgoal1440", dib) + "\\par}",
                   qRgb(0, 255, 0)),
      40 * 40);
  EXPECT_GT(
      PixelsOnPage(head + "{\\header " + PictGroup("\\dibitmap0\\picwgoal1440\\pichgoal1440", dib) + "\\par}Text\\par}",
                   qRgb(0, 255, 0)),
      40 * 40);
  // a metafile in a shape picture
  EXPECT_GT(PixelsOnPage(head + "{\\*\\shppict" + PictGroup("\\wmetafile8\\picw2540\\pich2540", wmf) + "}\\par}",
                         qRgb(255, 0, 0)),
            40 * 40);
  // the picture for readers without shapes stands in for a shape picture that cannot be shown, and
  // only then
  const QByteArray emf = PictGroup("\\emfblip\\picwgoal1440\\pichgoal1440", QByteArray(64, '\1'));
  // The fallback is red and the bitmap green, so the count of red pixels tells which of the two
  // pictures was shown.
  const QByteArray fallback = "{\\nonshppict" + PictGroup("\\wmetafile8\\picw2540\\pich2540", wmf) + "}";
  EXPECT_GT(PixelsOnPage(head + "{\\*\\shppict" + emf + "}" + fallback + "\\par}", qRgb(255, 0, 0)), 40 * 40);
  EXPECT_EQ(PixelsOnPage(head + "{\\*\\shppict" + PictGroup("\\dibitmap0\\picwgoal1440\\pichgoal1440", dib) + "}" +
                             fallback + "\\par}",
                         qRgb(255, 0, 0)),
            0);
}

TEST(PreviewPictures, ABitmapAsThePrintoutsWriteItIsShown) {
  // a BMP file as it comes from a text: the printouts write it as a device-independent bitmap (in a
  // shape; the older drawing objects take no bitmaps)
  QByteArray bmp("BM");
  const QByteArray dib = Dib(8, 8, [](int, int) { return 0x00FF00u; });
  // The 14-byte file header holds the mark, the file size, a reserved field and the offset of the
  // pixels: 54 is these 14 bytes plus the 40-byte bitmap header.
  Put32(bmp, 14 + dib.size());
  Put32(bmp, 0);
  Put32(bmp, 54);
  bmp += dib;
  const RtfGraphic graphic = RtfGraphic::FromBytes(bmp);
  ASSERT_EQ(graphic.format, PictureFormat::kBmp);
  MemoryStream rtf;
  ASSERT_TRUE(GraphicToRTF(&graphic, &rtf, TMMRect{0, 0, 30000, 30000}, false, false, true, RtfPictureOptions()));
  // Makes sure the picture was written as a bitmap group, so that the pixel count below really
  // tests that path.
  ASSERT_TRUE(rtf.Bytes().contains("\\dibitmap"));
  const QByteArray doc = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard\\plain " + rtf.Bytes() + "\\par}";
  EXPECT_GT(PixelsOnPage(doc, qRgb(0, 255, 0)), 40 * 40);
}

}  // namespace
}  // namespace output::widgets::internal
