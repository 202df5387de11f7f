/*
 * Builds tiny picture files byte by byte and runs them through the format registry, the stream
 * loader and the conversion to JPEG. The helpers write numbers in the byte order a format wants,
 * the picture builders join them, and the tests hand the result to LoadGraphicFromStream in a
 * MemoryStream. The registry is global state, so the tests that query or change it use a fixture
 * that rebuilds it. The conversion tests further down need pixels that really decode, which is why
 * they have builders of their own.
 */
#include <zlib.h>

#include <gtest/gtest.h>

#include "foundation/Stream.h"
#include "foundation/Utils.GrphFct.h"

using namespace Qt::StringLiterals;

namespace {

// Low byte first: 1440 is 0x05A0 and becomes A0 05.
QByteArray Le16(int v) { return QByteArray(1, char(v & 0xFF)) + QByteArray(1, char(v >> 8 & 0xFF)); }
QByteArray Le32(uint32_t v) { return Le16(int(v & 0xFFFF)) + Le16(int(v >> 16)); }
// High byte first, as PNG stores its numbers: 300 is 0x12C and becomes 00 00 01 2C.
QByteArray Be32(uint32_t v) {
  QByteArray b;
  for (int shift : {24, 16, 8, 0}) b.append(char(v >> shift & 0xFF));
  return b;
}

// The length counts the data alone, not the type or the CRC, so an empty IEND still takes 12
// bytes.
QByteArray PngChunk(const char* type, const QByteArray& data) {
  return Be32(uint32_t(data.size())) + QByteArray(type, 4) + data + QByteArray(4, '\0');  // CRC not checked
}

// Small but structurally complete pictures.
QByteArray Png(int w, int h) {
  // The explicit lengths keep the zero bytes, at which a conversion from a plain C string would
  // stop. Any size gives 8 + 25 + 17 + 12 = 62 bytes, since the pixel data does not grow with it.
  return QByteArray("\x89PNG\r\n\x1A\n", 8) +
         PngChunk("IHDR", Be32(uint32_t(w)) + Be32(uint32_t(h)) + QByteArray("\x08\x02\x00\x00\x00", 5)) +
         PngChunk("IDAT", QByteArray("\x78\x9C\x63\x00\x00", 5)) + PngChunk("IEND", {});
}

QByteArray Gif(int w, int h) {
  // 0x80 announces a colour table of two entries, hence six bytes after it. The image data is a
  // code size, one block of two bytes and the zero that ends the blocks; the semicolon closes the
  // file.
  return QByteArray("GIF89a") + Le16(w) + Le16(h) + QByteArray("\x80\x00\x00", 3) +
         QByteArray(6, '\0') +                                                               // 2-colour table
         QByteArray("\x21\xF9\x04\x00\x00\x00\x00\x00", 8) +                                 // extension
         QByteArray(1, ',') + Le16(0) + Le16(0) + Le16(w) + Le16(h) + QByteArray(1, '\0') +  // descriptor
         QByteArray("\x02\x02\x44\x01\x00", 5) + QByteArray(";");
}

QByteArray Jpeg(int w, int h) {
  // Height comes before width, high byte first. The segment length of 11 covers itself (2), the
  // precision (1), both sizes (4), the component count (1) and one component (3).
  QByteArray sof = QByteArray("\xFF\xC0\x00\x0B\x08", 5) + QByteArray(1, char(h >> 8)) + QByteArray(1, char(h)) +
                   QByteArray(1, char(w >> 8)) + QByteArray(1, char(w)) + QByteArray("\x01\x01\x11\x00", 4);
  // The scan data contains FF 00, an escaped FF, and FF D0, a restart marker. Neither ends the
  // picture, so a loader that stopped at the first FF would find the wrong length; FF D9 is the
  // end.
  return QByteArray("\xFF\xD8", 2) + sof + QByteArray("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10) +
         QByteArray("\x12\xFF\x00\x34\xFF\xD0\x56", 7) + QByteArray("\xFF\xD9", 2);
}

QByteArray Bmp(int w, int h) {
  // Four bytes per row suit a width of one pixel: three bytes of colour, padded to a multiple of
  // four. Wider pictures need the stride that HalvesBmp works out.
  const QByteArray pixels(4 * h, '\0');
  const int size = 14 + 40 + int(pixels.size());
  return QByteArray("BM") + Le32(uint32_t(size)) + Le32(0) + Le32(54) + Le32(40) + Le32(uint32_t(w)) +
         Le32(uint32_t(h)) + Le16(1) + Le16(24) + QByteArray(24, '\0') + pixels;
}

QByteArray Ico() {
  // The image is filler, so the expected 16 x 32 can only come from the directory entry (0x10,
  // 0x20). Its offset of 22 is 6 bytes of header plus 16 for the one entry.
  const QByteArray image(40, 'x');
  return Le16(0) + Le16(1) + Le16(1) + QByteArray("\x10\x20\x00\x00", 4) + Le16(1) + Le16(32) +
         Le32(uint32_t(image.size())) + Le32(22) + image;
}

QByteArray PlaceableWmf() {
  // The box is 1440 x 720 units at 1440 units per inch, so 1 x 0.5 inch; the expected 96 x 48
  // pixels follow at 96 per inch.
  QByteArray header = Le32(0x9AC6CDD7) + Le16(0) + Le16(0) + Le16(0) + Le16(1440) + Le16(720) + Le16(1440) + Le32(0);
  // Holds the place of the checksum, which can only be computed once the ten words before it are
  // there.
  header += Le16(0);
  uint16_t sum = 0;
  // XOR of the first ten words, here 0x55C1. The casts to uint8_t stop a byte such as 0xD7 from
  // being sign-extended and spoiling the high half.
  for (int i = 0; i < 10; ++i) sum ^= uint16_t(uint8_t(header[2 * i]) | uint8_t(header[2 * i + 1]) << 8);
  header.replace(20, 2, Le16(sum));
  const QByteArray wmf = Le16(1) + Le16(9) + Le16(0x300) + Le32(12) + Le16(0) + Le32(3) + Le16(0) +  // 9 words
                         Le32(3) + Le16(0);                                                          // EOF record
  return header + wmf;
}

class GraphicRegistryTest : public testing::Test {
 protected:
  // A fresh registry as the start-up leaves it; the next test finds one again.
  GraphicRegistryTest() { Restart(); }
  // The conversion tests below load pictures without this fixture, so a registry reordered by one
  // test must not outlive it.
  ~GraphicRegistryTest() override { Restart(); }
  // The old registry goes before the new one is made, and the formats are registered last because
  // they need one to go into.
  static void Restart() {
    TGraphicFormats::FreeGlobal();
    TGraphicFormats::CreateGlobal();
    RegisterStandardGraphicFormats();
  }
};

}  // namespace

TEST_F(GraphicRegistryTest, OrderAndDuplicates) {
  const std::vector<TGraphicClass> expected = {TBitmap::ClassInfo(),    TMetafile::ClassInfo(), TIcon::ClassInfo(),
                                               TJPEGImage::ClassInfo(), TPngImage::ClassInfo(), TGIFImage::ClassInfo(),
                                               TWICImage::ClassInfo()};
  // The order is part of the contract: tests below depend on positions in this list.
  EXPECT_EQ(GetGraphicClasses(), expected);
  RegisterGraphicFormat(TJPEGImage::ClassInfo());  // twice: one item
  EXPECT_EQ(GetGraphicClasses(), expected);

  TGraphicFormats& formats = TGraphicFormats::GetGlobal();
  formats.Remove(TBitmap::ClassInfo());  // the first item stays
  EXPECT_EQ(formats.Count(), 7);
  // GIF moves from place 5 to place 1. The classes that stood between shift up by one and WIC,
  // behind both places, stays at 6.
  formats.Remove(TGIFImage::ClassInfo());
  formats.Insert(1, TGIFImage::ClassInfo());
  EXPECT_EQ(formats.FindClass(TGIFImage::ClassInfo()), 1);
  EXPECT_EQ(formats.FindClass(TWICImage::ClassInfo()), 6);
  EXPECT_EQ(formats.Add(nullptr), nullptr);
}

TEST_F(GraphicRegistryTest, DescriptionsAndExtensions) {
  const TGraphicFormats& formats = TGraphicFormats::GetGlobal();
  const TGraphicFormat* jpeg = formats.GetItem(formats.FindClass(TJPEGImage::ClassInfo()));
  EXPECT_EQ(jpeg->Description(), u"JPEG-Grafikdatei"_s);
  EXPECT_EQ(jpeg->ExtensionCount(), 2);
  EXPECT_EQ(jpeg->GetExtension(1), u"jpeg"_s);
  // An index past the end gives an empty string, not an error.
  EXPECT_EQ(jpeg->GetExtension(5), QString());
  EXPECT_TRUE(jpeg->Filter().isEmpty());
  const TGraphicFormat* meta = formats.GetItem(formats.FindClass(TMetafile::ClassInfo()));
  EXPECT_EQ(meta->Description(), u"Erweiterte Metadateien"_s);
  EXPECT_EQ(meta->ExtensionCount(), 2);

  // A file name and a bare extension both work, and case does not matter. The dot in the folder
  // name of "/a.b/c.Png" must not be taken for the start of the extension.
  EXPECT_EQ(GraphicClassFromExtension(u"picture.JPG"_s), TJPEGImage::ClassInfo());
  EXPECT_EQ(GraphicClassFromExtension(u"jpg"_s), TJPEGImage::ClassInfo());
  EXPECT_EQ(GraphicClassFromExtension(u"/a.b/c.Png"_s), TPngImage::ClassInfo());
  EXPECT_EQ(GraphicClassFromExtension(u"x.doc"_s), nullptr);
  EXPECT_EQ(GraphicExtensionOfClass(TPngImage::ClassInfo()), u"png"_s);
  EXPECT_EQ(GraphicExtensionOf(nullptr), QString());
}

// The picture sits between foreign bytes, so the loader has to start at the current position and
// find the picture's end itself. For the PNG of 62 bytes the stream must stand at 3 + 62 = 65
// afterwards, where a caller can read on.
TEST_F(GraphicRegistryTest, RecognisesByContentAndStopsAfterThePicture) {
  struct Case {
    const char* name;
    QByteArray bytes;
    TGraphicClass cls;
    int width, height;
  };
  const Case cases[] = {
      {"png", Png(3, 2), TPngImage::ClassInfo(), 3, 2},
      {"gif", Gif(5, 4), TGIFImage::ClassInfo(), 5, 4},
      {"jpeg", Jpeg(300, 200), TJPEGImage::ClassInfo(), 300, 200},
      {"bmp", Bmp(1, 2), TBitmap::ClassInfo(), 1, 2},
      {"ico", Ico(), TIcon::ClassInfo(), 16, 32},
      {"wmf", PlaceableWmf(), TMetafile::ClassInfo(), 96, 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryStream stream(QByteArray("pre") + c.bytes + QByteArray("tail"));
    stream.SetPosition(3);
    std::unique_ptr<TGraphic> graphic = LoadGraphicFromStream(stream, true);
    ASSERT_NE(graphic, nullptr);
    EXPECT_EQ(graphic->ClassType(), c.cls);
    EXPECT_EQ(graphic->Data(), c.bytes);  // kept exactly as it came
    EXPECT_EQ(graphic->Width(), c.width);
    EXPECT_EQ(graphic->Height(), c.height);
    EXPECT_EQ(stream.Position(), 3 + c.bytes.size());
  }
}

TEST_F(GraphicRegistryTest, BrokenOrUnknownDataLeavesTheStreamInPlace) {
  const QByteArray png = Png(3, 2);
  // Starts at 1 because an empty stream is a case of its own, checked at the end. Even a picture
  // that lacks just its last byte must be refused.
  for (qsizetype cut = 1; cut < png.size(); ++cut) {  // every truncation of a valid picture
    MemoryStream stream(png.left(cut));
    EXPECT_EQ(LoadGraphicFromStream(stream, false), nullptr) << cut;
    EXPECT_EQ(stream.Position(), 0);
  }
  const QByteArray gif = Gif(5, 4);
  for (qsizetype cut = 1; cut < gif.size(); ++cut) {
    MemoryStream stream(gif.left(cut));
    EXPECT_EQ(LoadGraphicFromStream(stream, false), nullptr) << cut;
  }
  const QByteArray jpeg = Jpeg(4, 4);
  for (qsizetype cut = 1; cut < jpeg.size(); ++cut) {
    MemoryStream stream(jpeg.left(cut));
    EXPECT_EQ(LoadGraphicFromStream(stream, false), nullptr) << cut;
  }
  MemoryStream text(QByteArray("just some text"));
  // The second argument decides how unknown data is reported: false gives nullptr, as in the loops
  // above, true raises.
  try {
    (void)LoadGraphicFromStream(text, true);
    FAIL() << "no error";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), u"Unbekanntes Grafikformat"_s);
  }
  MemoryStream empty;
  EXPECT_EQ(LoadGraphicFromStream(empty, true), nullptr);  // at the end: none, no error
}

TEST(GrphFct, SizedBlobHeaderAndHelpers) {
  // The header is two words, 1 and 256, and a length that must equal the bytes left behind it: 3
  // for "abc". The same header with 4 is refused.
  MemoryStream blob(Le16(1) + Le16(256) + Le32(3) + QByteArray("abc"));
  EXPECT_TRUE(HasSizedBlobHeader(blob));
  EXPECT_EQ(blob.Position(), 8);
  MemoryStream wrong(Le16(1) + Le16(256) + Le32(4) + QByteArray("abc"));
  EXPECT_FALSE(HasSizedBlobHeader(wrong));
  EXPECT_EQ(wrong.Position(), 8);  // consumed whatever the answer
  // Seven bytes cannot hold the header of eight.
  MemoryStream small(QByteArray("1234567"));
  EXPECT_FALSE(HasSizedBlobHeader(small));

  // The smaller ratio wins: 500 / 2000 = 0.25 against 500 / 1000 = 0.5. A width of zero gives 0
  // instead of a division by zero.
  EXPECT_DOUBLE_EQ(GetFitScale(2000, 1000, 500, 500), 0.25);
  EXPECT_EQ(GetFitScale(0, 10, 5, 5), 0);
  // The tolerance holds for each channel: the differences are 2, 2 and 3. In the next line a
  // single channel differs by 4, which is enough to fail.
  EXPECT_TRUE(ColorsSimilar(0x102030, 0x122233, 3));
  EXPECT_FALSE(ColorsSimilar(0x102030, 0x102034, 3));
  EXPECT_TRUE(ColorsSimilar(0x80000005, 0xFFFFFF, 0));  // the window colour
  EXPECT_THROW((void)MetafileToGraphic(TMetafile(), 500, nullptr), EInvalidGraphic);
}

// ---- Raster conversion -----------------------------------------------------------------------------

namespace {

// An uncompressed 24-bit bitmap, bottom-up, in one colour per half (left red, right blue).
QByteArray HalvesBmp(int width, int height) {
  // Rows are padded to a multiple of four bytes: a width of 10 needs 30 bytes and gets (30 + 3) /
  // 4 * 4 = 32.
  const int stride = (width * 3 + 3) / 4 * 4;
  QByteArray pixels;
  for (int y = 0; y < height; ++y) {
    QByteArray row(stride, '\0');
    for (int x = 0; x < width; ++x) {
      const bool left = x < width / 2;
      row[x * 3] = char(left ? 0 : 255);      // blue
      row[x * 3 + 2] = char(left ? 255 : 0);  // red
    }
    pixels += row;
  }
  return "BM"_ba + Le32(uint32_t(54 + pixels.size())) + Le32(0) + Le32(54) + Le32(40) + Le32(uint32_t(width)) +
         Le32(uint32_t(height)) + Le16(1) + Le16(24) + Le32(0) + Le32(uint32_t(pixels.size())) + Le32(2835) +
         Le32(2835) + Le32(0) + Le32(0) + pixels;
}

// Gives nullptr for bytes the loader does not recognise. The picture outlives the local stream, so
// it must not depend on it.
std::unique_ptr<TGraphic> Load(const QByteArray& bytes) {
  MemoryStream stream(bytes);
  return LoadGraphicFromStream(stream, false);
}

// Fails in two ways: nullptr if the loader refuses the bytes, EInvalidGraphic if the conversion
// does.
std::unique_ptr<TGraphic> Thumb(const QByteArray& bytes, int limit) {
  const std::unique_ptr<TGraphic> picture = Load(bytes);
  if (!picture) return nullptr;
  return MetafileToGraphic(*picture, limit, TJPEGImage::ClassInfo());
}

// A valid PNG of `width` x `height` grey RGB pixels.
QByteArray GreyPng(int width, int height) {
  QByteArray raw;
  // Each row starts with a filter byte, 0 for unfiltered, before its three bytes per pixel.
  for (int y = 0; y < height; ++y) raw += QByteArray(1, '\0') + QByteArray(width * 3, char(0x80));
  // compressBound gives the worst case for the buffer; compress then overwrites packed_size with
  // the real length, to which the buffer is cut.
  uLongf packed_size = compressBound(uLong(raw.size()));
  QByteArray packed(qsizetype(packed_size), '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(raw.constData()),
           uLong(raw.size()));
  packed.truncate(qsizetype(packed_size));
  // Unlike PngChunk it stores a real CRC, taken over type and data but not the length.
  const auto chunk = [](const char* type, const QByteArray& data) {
    const QByteArray body = QByteArray(type, 4) + data;
    return Be32(uint32_t(data.size())) + body +
           Be32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
  };
  const QByteArray ihdr = Be32(uint32_t(width)) + Be32(uint32_t(height)) + QByteArray::fromHex("0802000000");
  return QByteArray::fromHex("89504e470d0a1a0a") + chunk("IHDR", ihdr) + chunk("IDAT", packed) + chunk("IEND", {});
}

// The smallest GIF: one transparent pixel.
const QByteArray kGif1x1 =
    QByteArray::fromHex("47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b");

}  // namespace

TEST(MetafileToGraphic, ScalesRasterPicturesIntoJpegWithinTheLimit) {
  const QByteArray bmp = HalvesBmp(300, 150);
  const std::unique_ptr<TGraphic> full = Thumb(bmp, 1000);  // larger limit: size kept
  ASSERT_TRUE(full);
  // The converted JPEG serves as input for two of the cases, so the first conversion must have
  // worked before the table is built.
  const QByteArray jpeg = full->Data();
  struct Case {
    const char* name;
    QByteArray bytes;
    int limit;
    int width, height;
  };
  // The longer side shrinks to the limit and the other follows: 10 x 400 at 128 gives 3.2, so 3 x
  // 128, and 300 x 150 at 37 gives 18.5, so 37 x 18. Smaller pictures are not enlarged, as the 1 x
  // 1 GIF shows.
  const Case cases[] = {
      {"bmp wide", bmp, 128, 128, 64},
      {"bmp kept", bmp, 300, 300, 150},
      {"jpeg", jpeg, 128, 128, 64},
      {"jpeg decoded at a fraction", jpeg, 37, 37, 18},
      {"gif first frame", kGif1x1, 128, 1, 1},
      {"png", GreyPng(200, 400), 128, 64, 128},
      {"bmp tall", HalvesBmp(10, 400), 128, 3, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<TGraphic> thumb = Thumb(c.bytes, c.limit);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->ClassType(), TJPEGImage::ClassInfo());
    EXPECT_EQ(thumb->Width(), c.width);
    EXPECT_EQ(thumb->Height(), c.height);
  }
  EXPECT_EQ(full->Width(), 300);
}

TEST(MetafileToGraphic, RefusesWhatIsNoReadableRasterPicture) {
  const QByteArray bmp = HalvesBmp(40, 20);
  // The icon and the metafile classes have no raster path.
  const QByteArray icon = QByteArray::fromHex("000001000100101000000000000068050000160000") + QByteArray(1384, '\0');
  const std::unique_ptr<TGraphic> picture = Load(bmp);
  ASSERT_TRUE(picture);
  // The source is a readable bitmap, so the refusal is down to the target class alone.
  EXPECT_THROW((void)MetafileToGraphic(*picture, 128, TPngImage::ClassInfo()), EInvalidGraphic);
  if (const std::unique_ptr<TGraphic> ico = Load(icon)) {
    EXPECT_THROW((void)MetafileToGraphic(*ico, 128, TJPEGImage::ClassInfo()), EInvalidGraphic);
  }
}

TEST(MetafileToGraphic, CutPicturesNeverCrash) {
  const QByteArray bmp = HalvesBmp(30, 20);
  const std::unique_ptr<TGraphic> jpeg = Thumb(bmp, 128);
  ASSERT_TRUE(jpeg);
  // Each format is cut at every length, including zero. Only EInvalidGraphic is caught, so any
  // other exception fails the test.
  for (const QByteArray& whole : {bmp, jpeg->Data(), kGif1x1, GreyPng(5, 5)}) {
    for (qsizetype length = 0; length < whole.size(); ++length) {
      const QByteArray cut = whole.left(length);
      // Either the class loader refuses the cut bytes, or the conversion raises, or it gives a picture.
      try {
        (void)Thumb(cut, 128);
      } catch (const EInvalidGraphic&) {
      }
    }
  }
}
