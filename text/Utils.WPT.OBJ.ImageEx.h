// The picture object of the rich-text model. It keeps PNG, JPEG and GIF pictures as the bytes
// they came as, with the goal size of the text object, and writes them as RTF blips: PNG and GIF
// as "\pngblip" (a GIF is converted to PNG on writing), JPEG as "\jpegblip".
#pragma once

#include <cstdint>

#include <QByteArray>

#include "text/Utils.RTF.Hlp.h"

class Stream;

class TWPOImage {
 public:
  TWPOImage() = default;
  explicit TWPOImage(RtfGraphic graphic) : FGraphic(std::move(graphic)) {}

  [[nodiscard]] const RtfGraphic& Graphic() const { return FGraphic; }
  void SetGraphic(RtfGraphic graphic) { FGraphic = std::move(graphic); }
  // The extension of the held picture ("PNG"), empty without one.
  [[nodiscard]] QByteArray CurrentExt() const;
  // True for "PNG", "GIF", "JPG", "JPEG", "BMP" and "TWPOImageEx" (case ignored), also with a
  // leading dot or as a file name.
  static bool UseForExtension(const QByteArray& extension);
  // Reads a picture file; false (object unchanged) for data no format accepts.
  bool LoadFromStream(Stream& source);
  // Writes the picture file as it came; false without a picture.
  bool SaveToStream(Stream& dest) const;
  // Appends "\pngblip" or "\jpegblip" with pixel and goal sizes, CR LF and the data ("\bin" when
  // `allow_binary`, else hexadecimal). False, writing nothing, for other pictures.
  bool WriteRTFBitmapData(QByteArray& out, bool allow_binary) const;

  int32_t WidthTwips = 0;  // goal size of the text object
  int32_t HeightTwips = 0;
  QByteArray Name;    // the text object's name
  QByteArray Source;  // a reference (file or URL) instead of embedded data
  QByteArray StreamName;
  // The RTF field group a reference was read from ("INCLUDEPICTURE"); written back unchanged as long
  // as the picture has no data.
  QByteArray Field;

  bool operator==(const TWPOImage& other) const {
    return FGraphic.bytes == other.FGraphic.bytes && WidthTwips == other.WidthTwips &&
           HeightTwips == other.HeightTwips && Source == other.Source;
  }

 private:
  RtfGraphic FGraphic;
};
