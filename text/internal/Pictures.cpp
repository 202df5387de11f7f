/*
 * Recognises picture files by their leading bytes, reads their size from the header, and converts
 * pixels between GIF, PNG and plain RGBA. ReadPictureHeader picks a format by signature and hands
 * JPEG to ReadJpeg, which has to walk segments to find the size. GifToPng lets giflib read from
 * memory through ReadGif, paints the first frame on a canvas and passes that to EncodePng;
 * DecodePng goes from PNG back to pixels. SizeOk is the shared pixel limit, checked before the
 * canvas or the decoded pixels are allocated.
 */
#include "text/internal/Pictures.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include <gif_lib.h>
#include <png.h>

namespace text::internal {
namespace {

// Pictures beyond this many pixels are refused: a hostile header must not make us allocate gigabytes.
constexpr int64_t kMaxPixels = int64_t{1} << 26;

// PNG and JPEG store numbers with the high byte first, the other formats here with the low byte
// first: bytes 01 00 are 256 for Be16 and 1 for Le16. None of these helpers checks bounds, so the
// caller must have tested the length.
uint32_t Be16(const uchar* p) { return (uint32_t{p[0]} << 8) | p[1]; }
uint32_t Be32(const uchar* p) { return (Be16(p) << 16) | Be16(p + 2); }
uint32_t Le16(const uchar* p) { return uint32_t{p[0]} | (uint32_t{p[1]} << 8); }
uint32_t Le32(const uchar* p) { return Le16(p) | (Le16(p + 2) << 16); }

// The 64-bit parameters keep the product of two 32-bit sizes from overflowing. 8192 by 8192 is
// exactly the limit and still passes.
bool SizeOk(int64_t w, int64_t h) { return w > 0 && h > 0 && w * h <= kMaxPixels; }

RtfGraphic ReadJpeg(const QByteArray& bytes) {
  const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
  const qsizetype n = bytes.size();
  // Starts behind the two-byte start marker that the caller has already matched.
  qsizetype i = 2;
  while (i + 4 <= n) {
    if (p[i] != 0xFF) return {};
    const uchar marker = p[i + 1];
    // A marker may be preceded by extra 0xFF fill bytes; moving one byte pairs the last of them
    // with the marker code.
    if (marker == 0xFF) {
      ++i;
      continue;
    }
    // These markers stand alone, with no length field to read.
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      i += 2;
      continue;
    }
    const qsizetype length = Be16(p + i + 2);
    // The length counts its own two bytes, so a smaller value is malformed.
    if (length < 2) return {};
    // C0 to CF are frame headers except C4, C8 and CC, which have other uses and hold no picture
    // size.
    const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof) {
      if (i + 9 > n) return {};
      RtfGraphic g;
      g.format = PictureFormat::kJpeg;
      // Behind marker, length and one precision byte come height, then width. FF C0 00 11 08 01 E0
      // 02 80 gives height 480 and width 640.
      g.height = static_cast<int32_t>(Be16(p + i + 5));
      g.width = static_cast<int32_t>(Be16(p + i + 7));
      if (!SizeOk(g.width, g.height)) return {};
      g.bytes = bytes;
      return g;
    }
    i += 2 + length;
  }
  return {};
}

}  // namespace

RtfGraphic ReadPictureHeader(const QByteArray& bytes) {
  const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
  const qsizetype n = bytes.size();
  RtfGraphic g;
  if (n >= 24 && std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) == 0 && std::memcmp(p + 12, "IHDR", 4) == 0) {
    g.format = PictureFormat::kPng;
    // A value above the int32_t range turns negative in the cast and is then refused by SizeOk.
    g.width = static_cast<int32_t>(Be32(p + 16));
    g.height = static_cast<int32_t>(Be32(p + 20));
  } else if (n >= 4 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) {
    return ReadJpeg(bytes);
  } else if (n >= 10 && (std::memcmp(p, "GIF87a", 6) == 0 || std::memcmp(p, "GIF89a", 6) == 0)) {
    g.format = PictureFormat::kGif;
    g.width = static_cast<int32_t>(Le16(p + 6));
    g.height = static_cast<int32_t>(Le16(p + 8));
  } else if (n >= 26 && p[0] == 'B' && p[1] == 'M') {
    g.format = PictureFormat::kBmp;
    const uint32_t header = Le32(p + 14);
    // The 12-byte header has 16-bit sizes; headers of 40 bytes or more have 32-bit ones and a bit
    // depth further on, hence the second length test.
    if (header == 12) {
      g.width = static_cast<int32_t>(Le16(p + 18));
      g.height = static_cast<int32_t>(Le16(p + 20));
      g.bits_per_pixel = static_cast<int32_t>(Le16(p + 24));
    } else if (header >= 40 && n >= 30) {
      g.width = static_cast<int32_t>(Le32(p + 18));
      const auto h = static_cast<int32_t>(Le32(p + 22));
      // A negative height only means that rows run from top to bottom, so the sign is dropped.
      // INT32_MIN has no positive counterpart and becomes 0, which SizeOk refuses.
      g.height = h == INT32_MIN ? 0 : (h < 0 ? -h : h);
      g.bits_per_pixel = static_cast<int32_t>(Le16(p + 28));
    }
  } else if (n >= 22 && Le32(p) == 0x9AC6CDD7u) {
    g.format = PictureFormat::kWmf;
    const auto left = static_cast<int16_t>(Le16(p + 6));
    const auto top = static_cast<int16_t>(Le16(p + 8));
    const auto right = static_cast<int16_t>(Le16(p + 10));
    const auto bottom = static_cast<int16_t>(Le16(p + 12));
    const uint32_t inch = Le16(p + 14);
    if (inch == 0) return {};
    // Converts the box to hundredths of a millimetre, 2540 to the inch: 1440 units at 1440 per
    // inch give 2540. The 64-bit operand keeps the division signed although `inch` is unsigned, so
    // a reversed box comes out negative and is refused.
    g.width = static_cast<int32_t>((int64_t{right} - left) * 2540 / inch);
    g.height = static_cast<int32_t>((int64_t{bottom} - top) * 2540 / inch);
    if (g.width <= 0 || g.height <= 0) return {};
    g.bytes = bytes;
    // Returns before SizeOk because this size is a length, not pixels: an A4 page of 21000 by
    // 29700 would exceed the pixel limit.
    return g;
  } else {
    return {};
  }
  if (!SizeOk(g.width, g.height)) return {};
  g.bytes = bytes;
  return g;
}

namespace {

// Read position for giflib; the bytes are borrowed and must outlive the open GIF.
struct GifSource {
  const QByteArray* bytes;
  qsizetype pos;
};

// At the end of the data it delivers fewer bytes than asked, down to 0, which tells giflib that
// the input ran out.
int ReadGif(GifFileType* gif, GifByteType* buffer, int count) {
  auto* src = static_cast<GifSource*>(gif->UserData);
  const qsizetype left = src->bytes->size() - src->pos;
  const qsizetype take = std::max<qsizetype>(0, std::min<qsizetype>(count, left));
  std::memcpy(buffer, src->bytes->constData() + src->pos, static_cast<size_t>(take));
  src->pos += take;
  return static_cast<int>(take);
}

QByteArray EncodePng(int width, int height, const std::vector<uint8_t>& rgba) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer libpng only reports the size needed; the second call writes, and `size`
  // then holds the bytes really used.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) return {};
  QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr)) return {};
  out.truncate(static_cast<qsizetype>(size));
  return out;
}

}  // namespace

QByteArray GifToPng(const QByteArray& bytes) {
  GifSource source{&bytes, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&source, ReadGif, &error);
  if (gif == nullptr) return {};
  // Closes the GIF on every return below, early ones included.
  struct Closer {
    GifFileType* gif;
    ~Closer() {
      int e = 0;
      DGifCloseFile(gif, &e);
    }
  } closer{gif};
  if (!SizeOk(gif->SWidth, gif->SHeight)) return {};
  // A failed read is tolerated once an image has been recorded, so damage after the first frame
  // need not lose the picture.
  if (DGifSlurp(gif) != GIF_OK && gif->ImageCount < 1) return {};
  if (gif->ImageCount < 1) return {};
  const SavedImage& frame = gif->SavedImages[0];
  // The frame's own palette takes precedence over the global one.
  const ColorMapObject* map = frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
  if (map == nullptr || frame.RasterBits == nullptr) return {};
  GraphicsControlBlock gcb;
  // Set beforehand because the call below leaves the block alone when the frame has no graphics
  // control extension.
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  DGifSavedExtensionToGCB(gif, 0, &gcb);
  const int width = gif->SWidth, height = gif->SHeight;
  // All zero is fully transparent; pixels the frame skips or does not cover stay that way.
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
  const GifImageDesc& desc = frame.ImageDesc;
  for (int y = 0; y < desc.Height; ++y) {
    const int cy = desc.Top + y;
    if (cy < 0 || cy >= height) continue;
    for (int x = 0; x < desc.Width; ++x) {
      const int cx = desc.Left + x;
      // The frame may reach beyond the canvas: at Left 8 and width 4 on a canvas 10 wide, columns
      // 8 and 9 are painted and the other two dropped. The source index uses the frame's width,
      // the target the canvas width.
      if (cx < 0 || cx >= width) continue;
      const int index =
          frame.RasterBits[static_cast<size_t>(y) * static_cast<size_t>(desc.Width) + static_cast<size_t>(x)];
      if (index == gcb.TransparentColor || index >= map->ColorCount) continue;
      uint8_t* px = &rgba[(static_cast<size_t>(cy) * static_cast<size_t>(width) + static_cast<size_t>(cx)) * 4];
      px[0] = map->Colors[index].Red;
      px[1] = map->Colors[index].Green;
      px[2] = map->Colors[index].Blue;
      px[3] = 255;
    }
  }
  return EncodePng(width, height, rgba);
}

// Width and height are set only on success, but `rgba` may already be overwritten when the answer
// is false.
bool DecodePng(const QByteArray& png, int& width, int& height, QByteArray& rgba) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.constData(), static_cast<size_t>(png.size()))) return false;
  // Set after the header is read, so that libpng converts whatever the file holds to RGBA.
  image.format = PNG_FORMAT_RGBA;
  if (!SizeOk(image.width, image.height)) {
    // Releases what libpng allocated when it began reading, since the read is not finished.
    png_image_free(&image);
    return false;
  }
  rgba = QByteArray(static_cast<qsizetype>(PNG_IMAGE_SIZE(image)), Qt::Uninitialized);
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return true;
}

}  // namespace text::internal
