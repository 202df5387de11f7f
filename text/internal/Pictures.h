// Picture files as the RTF writers and the document model need them: format and size from the
// file header, and GIF to PNG conversion (RTF knows no GIF blip). Input is untrusted: broken or
// oversized files give an empty result, never a crash.
#pragma once

#include <QByteArray>

#include "text/Utils.RTF.Hlp.h"

namespace text::internal {

// Format and size of the picture in `bytes`; an empty graphic for unknown or broken data.
[[nodiscard]] RtfGraphic ReadPictureHeader(const QByteArray& bytes);
// The first frame of a GIF as a PNG file (RGBA, transparency kept); empty on failure.
[[nodiscard]] QByteArray GifToPng(const QByteArray& gif);
// Decodes a PNG to RGBA pixels; false for a broken file. For checks of written files.
bool DecodePng(const QByteArray& png, int& width, int& height, QByteArray& rgba);

}  // namespace text::internal
