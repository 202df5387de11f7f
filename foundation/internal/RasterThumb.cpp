/*
 * Turns the bytes of a JPEG, PNG, GIF, BMP or ICO picture into a JPEG thumbnail, or into a PNG or
 * JPEG at the picture's own size. DecodeRaster picks a decoder by the first bytes, and the
 * decoders fill a Raster, the one form that scaling and both writers work on. A thumbnail goes
 * through DecodeRaster, ScaleDown and WriteJpeg; a conversion leaves out the scaling. Decoders
 * report failure as false, which the two public functions turn into an empty QByteArray. No state
 * is kept between calls.
 */
#include "foundation/internal/RasterThumb.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

namespace foundation::internal {

namespace {

// Pictures larger than this are not decoded: a thumbnail is not worth hundreds of megabytes.
constexpr int64_t kMaxPixels = int64_t{64} * 1024 * 1024;

// 24-bit pixels, rows top-down, no padding.
struct Raster {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  bool Allocate(int w, int h) {
    // The product is taken in 64 bits, since 65536 x 65536 would wrap to 0 in 32 bits and pass.
    // 8192 x 8192 is exactly the cap and still allowed; its pixels take 192 MiB.
    if (w <= 0 || h <= 0 || int64_t{w} * h > kMaxPixels) return false;
    width = w;
    height = h;
    // The white fill matters: DecodeGif and DecodeBmp skip pixels they have no colour for, and
    // those stay white.
    rgb.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 3, 0xFF);
    return true;
  }
};

// ---- JPEG ----------------------------------------------------------------------------------------

// libjpeg ends a process on errors unless the handler jumps out; the jump lands in the functions
// below, which hold no C++ objects of their own between setjmp and the library calls.
struct JpegError {
  // Has to stay the first member: libjpeg hands back a pointer to mgr, and JpegErrorExit casts it
  // to the whole struct to find the jump buffer.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// libjpeg expects error_exit not to return, so this jumps back to the setjmp of the running
// DecodeJpeg or EncodeJpeg, which then cleans up and returns false.
void JpegErrorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }
// Drops warnings and trace messages; libjpeg carries on after them, unlike after an error.
void JpegSilence(j_common_ptr, int) {}

// cinfo, err and out belong to the caller, so they outlive a jump, and the pixel vector in out is
// released in the normal way by its owner.
bool DecodeJpeg(const QByteArray& bytes, int limit, Raster* out, jpeg_decompress_struct* cinfo, JpegError* err) {
  cinfo->err = jpeg_std_error(&err->mgr);
  err->mgr.error_exit = JpegErrorExit;
  err->mgr.emit_message = JpegSilence;
  // Returns 0 when first called and 1 after a jump from JpegErrorExit. It must be set before the
  // first library call that can fail, or the jump would go to an unset buffer.
  if (setjmp(err->jump)) {
    jpeg_destroy_decompress(cinfo);
    return false;
  }
  jpeg_create_decompress(cinfo);
  // The decoder reads straight from bytes, which must stay unchanged until decoding ends.
  jpeg_mem_src(cinfo, reinterpret_cast<const unsigned char*>(bytes.constData()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(cinfo, TRUE);
  cinfo->out_color_space = JCS_RGB;
  // Decode at 1/2, 1/4 or 1/8 while the result still covers the limit: much less work for photos.
  cinfo->scale_num = 1;
  cinfo->scale_denom = 1;
  const unsigned larger = cinfo->image_width > cinfo->image_height ? cinfo->image_width : cinfo->image_height;
  // For a side of 4000 and a limit of 300 the steps give 2000, 1000 and 500, so the denominator
  // ends at 8 and ScaleDown does the rest from 500 to 300. With INT32_MAX as the limit the loop
  // never runs and the picture keeps its full size.
  while (cinfo->scale_denom < 8 && larger / (cinfo->scale_denom * 2) >= static_cast<unsigned>(limit)) {
    cinfo->scale_denom *= 2;
  }
  jpeg_start_decompress(cinfo);
  // The cap applies to the reduced size: 16000 x 12000 is over it at full size, but passes at 1/8
  // as 2000 x 1500.
  if (cinfo->output_components != 3 ||
      !out->Allocate(static_cast<int>(cinfo->output_width), static_cast<int>(cinfo->output_height))) {
    jpeg_destroy_decompress(cinfo);
    return false;
  }
  while (cinfo->output_scanline < cinfo->output_height) {
    // output_scanline is advanced by jpeg_read_scanlines, so it gives both the row to fill next
    // and the end of the loop.
    JSAMPROW row = out->rgb.data() + static_cast<size_t>(cinfo->output_scanline) * out->width * 3;
    jpeg_read_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_decompress(cinfo);
  jpeg_destroy_decompress(cinfo);
  return true;
}

bool EncodeJpeg(const Raster& in, unsigned char** buffer, unsigned long* size, jpeg_compress_struct* cinfo,
                JpegError* err) {
  cinfo->err = jpeg_std_error(&err->mgr);
  err->mgr.error_exit = JpegErrorExit;
  err->mgr.emit_message = JpegSilence;
  if (setjmp(err->jump)) {
    jpeg_destroy_compress(cinfo);
    return false;
  }
  jpeg_create_compress(cinfo);
  // The library allocates the output itself and stores its address and length through buffer and
  // size; releasing it is left to the caller.
  jpeg_mem_dest(cinfo, buffer, size);
  cinfo->image_width = static_cast<JDIMENSION>(in.width);
  cinfo->image_height = static_cast<JDIMENSION>(in.height);
  cinfo->input_components = 3;
  cinfo->in_color_space = JCS_RGB;
  // Chooses its defaults from in_color_space, so the input description has to be set before it and
  // the quality after it.
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, 85, TRUE);
  jpeg_start_compress(cinfo, TRUE);
  while (cinfo->next_scanline < cinfo->image_height) {
    // JSAMPROW points to non-const samples, hence the cast; the compressor only reads them.
    JSAMPROW row = const_cast<uint8_t*>(in.rgb.data()) + static_cast<size_t>(cinfo->next_scanline) * in.width * 3;
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
  jpeg_destroy_compress(cinfo);
  return true;
}

// ---- PNG -----------------------------------------------------------------------------------------

bool DecodePng(const QByteArray& bytes, Raster& out) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.constData(), static_cast<size_t>(bytes.size()))) return false;
  image.format = PNG_FORMAT_RGB;
  // From here until the read has finished, the image holds libpng's own state, so leaving early
  // has to free it.
  if (image.width > INT32_MAX || image.height > INT32_MAX ||
      !out.Allocate(static_cast<int>(image.width), static_cast<int>(image.height))) {
    png_image_free(&image);
    return false;
  }
  png_color white{0xFF, 0xFF, 0xFF};  // transparent parts on white
  if (!png_image_finish_read(&image, &white, out.rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  return true;
}

// ---- GIF -----------------------------------------------------------------------------------------

struct GifSource {
  const QByteArray* bytes;
  qsizetype position;
};

int ReadGif(GifFileType* gif, GifByteType* buffer, int count) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  // Never hands out more than is left; at the end of the data it returns 0, which giflib takes as
  // a failed read.
  const qsizetype n = std::min<qsizetype>(count, source->bytes->size() - source->position);
  if (n <= 0) return 0;
  std::memcpy(buffer, source->bytes->constData() + source->position, static_cast<size_t>(n));
  source->position += n;
  return static_cast<int>(n);
}

bool DecodeGif(const QByteArray& bytes, Raster& out) {
  GifSource source{&bytes, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&source, ReadGif, &error);
  if (!gif) return false;
  // Closes the GIF on each return below, so the frame and colour maps, which giflib owns, stay
  // valid until then.
  struct Closer {
    GifFileType* gif;
    ~Closer() {
      int e = 0;
      DGifCloseFile(gif, &e);
    }
  } closer{gif};
  // A cut file may still hold its first frame.
  if (DGifSlurp(gif) != GIF_OK && gif->ImageCount < 1) return false;
  // The raster has the size of the GIF's whole canvas, not of the frame, which may cover only part
  // of it.
  if (gif->ImageCount < 1 || !out.Allocate(gif->SWidth, gif->SHeight)) return false;
  const SavedImage& frame = gif->SavedImages[0];
  const GifImageDesc& desc = frame.ImageDesc;
  // A frame's own colour map takes precedence over the one shared by the file.
  const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
  if (!map || !frame.RasterBits) return false;
  GraphicsControlBlock gcb{};
  // This value is negative, so no pixel index equals it, and a frame without a graphics control
  // block has no transparent colour.
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  DGifSavedExtensionToGCB(gif, 0, &gcb);
  for (int y = 0; y < desc.Height; ++y) {
    const int cy = desc.Top + y;
    // A frame may reach beyond the canvas; rows and columns outside are skipped, as writing them
    // would leave the pixel buffer.
    if (cy < 0 || cy >= out.height) continue;
    for (int x = 0; x < desc.Width; ++x) {
      const int cx = desc.Left + x;
      if (cx < 0 || cx >= out.width) continue;
      const int index = frame.RasterBits[static_cast<size_t>(y) * desc.Width + x];
      if (index == gcb.TransparentColor || index >= map->ColorCount) continue;
      uint8_t* p = out.rgb.data() + (static_cast<size_t>(cy) * out.width + cx) * 3;
      p[0] = map->Colors[index].Red;
      p[1] = map->Colors[index].Green;
      p[2] = map->Colors[index].Blue;
    }
  }
  return true;
}

// ---- BMP -----------------------------------------------------------------------------------------

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Uncompressed bitmaps of 8 (with palette), 24 or 32 bits per pixel, bottom-up or top-down.
bool DecodeBmp(const QByteArray& bytes, Raster& out) {
  const auto* d = reinterpret_cast<const uint8_t*>(bytes.constData());
  const int64_t size = bytes.size();
  // 54 bytes are the 14 of the file header and the 40 of the smallest info header accepted, so the
  // fixed fields read below lie inside the data.
  if (size < 54 || d[0] != 'B' || d[1] != 'M') return false;
  const uint32_t pixels_at = Le32(d + 10);
  const uint32_t header = Le32(d + 14);
  if (header < 40 || 14 + int64_t{header} > size) return false;
  const int32_t width = static_cast<int32_t>(Le32(d + 18));
  const int32_t raw_height = static_cast<int32_t>(Le32(d + 22));
  const uint16_t bits = Le16(d + 28);
  const uint32_t compression = Le32(d + 30);
  if (compression != 0 || (bits != 8 && bits != 24 && bits != 32)) return false;
  // INT32_MIN is refused because its negation does not fit in 32 bits; a negative height otherwise
  // marks rows stored top-down.
  if (width <= 0 || raw_height == 0 || raw_height == INT32_MIN) return false;
  const bool top_down = raw_height < 0;
  const int32_t height = top_down ? -raw_height : raw_height;
  // Stored rows are padded to multiples of 4 bytes: 5 pixels of 24 bits are 120 bits, which gives
  // 151 / 32 * 4 = 16 bytes.
  const int64_t stride = (int64_t{width} * bits + 31) / 32 * 4;
  if (int64_t{pixels_at} + stride * height > size) return false;
  uint32_t colors = 0;
  const uint8_t* palette = d + 14 + header;
  if (bits == 8) {
    colors = Le32(d + 46);
    // A count of 0 stands for the full palette of 256 entries.
    if (colors == 0 || colors > 256) colors = 256;
    if (14 + int64_t{header} + int64_t{colors} * 4 > size) return false;
  }
  if (!out.Allocate(width, height)) return false;
  for (int32_t y = 0; y < height; ++y) {
    // In a bottom-up file the top row is stored last, so y = 0 reads row height - 1.
    const uint8_t* row = d + pixels_at + stride * (top_down ? y : height - 1 - y);
    uint8_t* p = out.rgb.data() + static_cast<size_t>(y) * width * 3;
    for (int32_t x = 0; x < width; ++x, p += 3) {
      const uint8_t* bgr = nullptr;
      if (bits == 8) {
        const uint8_t index = row[x];
        // An index past the palette leaves the pixel white.
        if (index >= colors) continue;
        bgr = palette + index * 4;
      } else {
        // The fourth byte of a 32-bit pixel is ignored.
        bgr = row + static_cast<size_t>(x) * (bits / 8);
      }
      p[0] = bgr[2];
      p[1] = bgr[1];
      p[2] = bgr[0];
    }
  }
  return true;
}

// ---- ICO -----------------------------------------------------------------------------------------

// The first image of an icon: a PNG as it is, or a bitmap without file header whose height counts
// the colour rows and the transparency mask; it gets a file header and half the height.
bool DecodeIcon(const QByteArray& bytes, Raster& out) {
  const auto* d = reinterpret_cast<const uint8_t*>(bytes.constData());
  const int64_t size = bytes.size();
  // 22 bytes are the 6 of the icon header and the 16 of its first entry, which holds the length
  // and offset read next.
  if (size < 22 || Le16(d) != 0 || Le16(d + 2) != 1 || Le16(d + 4) == 0) return false;
  const int64_t length = Le32(d + 14);
  const int64_t offset = Le32(d + 18);
  if (offset > size || length > size - offset) return false;
  const QByteArray image = bytes.mid(offset, length);
  if (image.startsWith("\x89PNG")) return DecodePng(image, out);
  if (image.size() < 40) return false;
  const auto* h = reinterpret_cast<const uint8_t*>(image.constData());
  const uint32_t header = Le32(h);
  const uint16_t bits = Le16(h + 14);
  const uint32_t used = Le32(h + 32);
  // Counts palette entries as DecodeBmp does, so that both place the pixels after the same
  // palette. Depths below 8 bits get a count too, but DecodeBmp refuses them.
  const int64_t colors = bits <= 8 ? (used != 0 && used <= 256 ? used : int64_t{1} << bits) : 0;
  QByteArray bmp(14, '\0');
  bmp[0] = 'B';
  bmp[1] = 'M';
  // With a 40-byte header and 256 colours the pixels start at 14 + 40 + 1024 = 1078.
  const int64_t pixels_at = 14 + int64_t{header} + colors * 4;
  for (int i = 0; i < 4; ++i) bmp[10 + i] = static_cast<char>(pixels_at >> (8 * i) & 0xFF);
  bmp += image;
  // A 32 x 32 icon stores a height of 64 here. The halved value goes to byte 22, which is byte 8
  // of the info header behind the 14 new bytes, so the image must be appended first.
  const int32_t height = static_cast<int32_t>(Le32(h + 8)) / 2;
  for (int i = 0; i < 4; ++i) bmp[22 + i] = static_cast<char>(static_cast<uint32_t>(height) >> (8 * i) & 0xFF);
  return DecodeBmp(bmp, out);
}

// Decodes any of the formats above.
bool DecodeRaster(const QByteArray& bytes, int limit, Raster& raster) {
  if (bytes.size() < 4) return false;
  const auto* d = reinterpret_cast<const uint8_t*>(bytes.constData());
  if (d[0] == 0xFF && d[1] == 0xD8) {
    // Both structs live in this frame rather than in DecodeJpeg, so their contents remain usable
    // there after a jump.
    jpeg_decompress_struct cinfo;
    JpegError err;
    return DecodeJpeg(bytes, limit, &raster, &cinfo, &err);
  }
  if (d[0] == 0x89 && d[1] == 'P' && d[2] == 'N' && d[3] == 'G') return DecodePng(bytes, raster);
  if (d[0] == 'G' && d[1] == 'I' && d[2] == 'F') return DecodeGif(bytes, raster);
  if (d[0] == 'B' && d[1] == 'M') return DecodeBmp(bytes, raster);
  if (d[0] == 0 && d[1] == 0 && d[2] == 1 && d[3] == 0) return DecodeIcon(bytes, raster);
  return false;
}

QByteArray WriteJpeg(const Raster& raster) {
  jpeg_compress_struct cinfo;
  JpegError err;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const bool encoded = EncodeJpeg(raster, &buffer, &size, &cinfo, &err);
  QByteArray result;
  if (encoded && buffer) result = QByteArray(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
  // jpeg_mem_dest allocates with malloc, so the buffer goes back through free, after its bytes
  // were copied into the result.
  std::free(buffer);
  return result;
}

QByteArray WritePng(const Raster& raster) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(raster.width);
  image.height = static_cast<png_uint_32>(raster.height);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // Called without memory, this only works out the size needed; the second call writes the file
  // into a buffer of that size.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, raster.rgb.data(), 0, nullptr)) return {};
  QByteArray result(static_cast<qsizetype>(size), Qt::Uninitialized);
  if (!png_image_write_to_memory(&image, result.data(), &size, 0, raster.rgb.data(), 0, nullptr)) return {};
  result.resize(static_cast<qsizetype>(size));
  return result;
}

// ---- Scaling -------------------------------------------------------------------------------------

// The average of the source pixels each target pixel covers.
Raster ScaleDown(const Raster& in, int limit) {
  const int larger = in.width > in.height ? in.width : in.height;
  if (larger <= limit) return in;
  // Proportions are kept by scaling both sides by limit / larger: 1000 x 400 with a limit of 300
  // becomes 300 x 120. The minimum of 1 keeps very flat pictures: 5000 x 2 with a limit of 100
  // would otherwise get a height of 0.
  const int tw = std::max(1, static_cast<int>(int64_t{in.width} * limit / larger));
  const int th = std::max(1, static_cast<int>(int64_t{in.height} * limit / larger));
  Raster out;
  // Cannot go over the cap, as neither side is larger than in the source.
  out.Allocate(tw, th);
  // 64 bits are needed: one target pixel may gather millions of source pixels, and about 16.8
  // million white ones already overflow 32 bits.
  std::vector<uint64_t> sums(static_cast<size_t>(tw) * 3);
  std::vector<uint32_t> counts(static_cast<size_t>(tw));
  int row_start = 0;
  for (int ty = 0; ty < th; ++ty) {
    // Each band starts where the last one ended, so every source row counts once. From 400 rows to
    // 120 the bands end at 3, 6, 10 and so on, and the last at 400.
    const int row_end = static_cast<int>(int64_t{ty + 1} * in.height / th);
    std::fill(sums.begin(), sums.end(), 0);
    std::fill(counts.begin(), counts.end(), 0);
    for (int y = row_start; y < row_end; ++y) {
      const uint8_t* p = in.rgb.data() + static_cast<size_t>(y) * in.width * 3;
      for (int x = 0; x < in.width; ++x, p += 3) {
        // Maps columns in the same proportion: from 1000 to 300, columns 0 to 3 fall on target 0
        // and columns 4 to 6 on target 1.
        const size_t tx = static_cast<size_t>(int64_t{x} * tw / in.width);
        sums[tx * 3] += p[0];
        sums[tx * 3 + 1] += p[1];
        sums[tx * 3 + 2] += p[2];
        ++counts[tx];
      }
    }
    uint8_t* q = out.rgb.data() + static_cast<size_t>(ty) * tw * 3;
    for (int tx = 0; tx < tw; ++tx) {
      const uint32_t n = counts[tx] ? counts[tx] : 1;
      for (int c = 0; c < 3; ++c) q[tx * 3 + c] = static_cast<uint8_t>(sums[static_cast<size_t>(tx) * 3 + c] / n);
    }
    row_start = row_end;
  }
  return out;
}

}  // namespace

QByteArray RasterThumbnailJpeg(const QByteArray& bytes, int limit) {
  // Both the JPEG reduction and ScaleDown rely on a positive limit.
  if (limit <= 0) return {};
  Raster raster;
  if (!DecodeRaster(bytes, limit, raster)) return {};
  return WriteJpeg(ScaleDown(raster, limit));
}

QByteArray RasterConvert(const QByteArray& bytes, bool png) {
  Raster raster;
  // The huge limit keeps a JPEG from being decoded at reduced size.
  if (!DecodeRaster(bytes, INT32_MAX, raster)) return {};
  return png ? WritePng(raster) : WriteJpeg(raster);
}

}  // namespace foundation::internal
