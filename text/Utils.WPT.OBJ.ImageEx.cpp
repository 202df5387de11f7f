/*
 * Holds one picture as an RtfGraphic and writes its bytes out again, unchanged to a stream or as
 * an RTF blip. Loading fills a temporary first and replaces the held picture only when that one is
 * not empty, so a failed load leaves the writers their earlier picture.
 */
#include "text/Utils.WPT.OBJ.ImageEx.h"

#include "foundation/Stream.h"
#include "text/internal/Pictures.h"

QByteArray TWPOImage::CurrentExt() const { return FGraphic.Extension(); }

bool TWPOImage::UseForExtension(const QByteArray& extension) {
  QByteArray ext = extension;
  const qsizetype dot = ext.lastIndexOf('.');
  if (dot >= 0) ext = ext.mid(dot + 1);
  ext = ext.toUpper();
  return ext == "PNG" || ext == "GIF" || ext == "JPG" || ext == "JPEG" || ext == "BMP" ||
         extension.compare("TWPOImageEx", Qt::CaseInsensitive) == 0;
}

bool TWPOImage::LoadFromStream(Stream& source) {
  RtfGraphic graphic = RtfGraphic::FromBytes(source.ReadRest());
  if (graphic.Empty()) return false;
  FGraphic = std::move(graphic);
  return true;
}

bool TWPOImage::SaveToStream(Stream& dest) const {
  if (FGraphic.bytes.isEmpty()) return false;
  dest.WriteBytes(FGraphic.bytes);
  return true;
}

bool TWPOImage::WriteRTFBitmapData(QByteArray& out, bool allow_binary) const {
  if (FGraphic.Empty()) return false;
  QByteArray data = FGraphic.bytes;
  const char* keyword = nullptr;
  switch (FGraphic.format) {
    case PictureFormat::kPng:
      keyword = "\\pngblip";
      break;
    case PictureFormat::kJpeg:
      keyword = "\\jpegblip";
      break;
    case PictureFormat::kGif:
      // RTF readers know no GIF blip: the picture goes out as PNG.
      data = text::internal::GifToPng(FGraphic.bytes);
      if (data.isEmpty()) return false;
      keyword = "\\pngblip";
      break;
    default:
      // Nothing has been appended to `out` yet, so a refusal here leaves it as it was.
      return false;
  }
  // At 96 pixels per inch a pixel is 15 twips: 100 pixels give 1500. The product is taken in 64
  // bits because a large pixel count times 1440 would overflow 32.
  auto twips = [](int32_t pixels) { return QByteArray::number((static_cast<int64_t>(pixels) * 1440 + 48) / 96); };
  out += keyword;
  out += "\\picw" + twips(FGraphic.width) + "\\pich" + twips(FGraphic.height);
  out += "\\picwgoal" + QByteArray::number(WidthTwips) + "\\pichgoal" + QByteArray::number(HeightTwips) + "\r\n";
  WritePictureData(data, !allow_binary, out);
  return true;
}
