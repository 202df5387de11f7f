// The raster path of picture conversion: decodes JPEG, PNG, GIF (first frame) and plain BMP files to
// 24-bit pixels, scales them down with their proportions kept and writes a JPEG. Input is untrusted:
// broken, cut or oversized pictures give an empty result, never a crash.
#pragma once

#include <QByteArray>

namespace foundation::internal {

// A JPEG of the picture in `bytes`, scaled down so that neither side exceeds `limit` pixels (a
// smaller picture keeps its size); empty for data that is no readable JPEG, PNG, GIF or plain BMP,
// or whose pixels would exceed the decoding cap.
[[nodiscard]] QByteArray RasterThumbnailJpeg(const QByteArray& bytes, int limit);
// The picture in `bytes` (JPEG, PNG, GIF, plain BMP, or the first image of an icon holding a PNG or
// a bitmap of 8, 24 or 32 bits) at its own size as a PNG (`png`) or a JPEG file; empty for data that
// does not decode or whose pixels would exceed the decoding cap.
[[nodiscard]] QByteArray RasterConvert(const QByteArray& bytes, bool png);

}  // namespace foundation::internal
