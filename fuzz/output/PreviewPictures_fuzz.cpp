// libFuzzer target over the preview's bitmap and metafile drawing: the first byte chooses what the
// rest is (a metafile drawn on a small image, a packed bitmap, or a picture group of RTF). Nothing
// may crash, hang or read outside the data.
#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QImage>
#include <QSize>

#include "output/widgets/internal/PreviewPictures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const QByteArray input(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  using namespace output::widgets::internal;
  switch (data[0] % 3) {
    case 0:
      (void)DrawMetafile(input, QSize(64, 48));
      break;
    case 1:
      (void)DibToImage(input);
      break;
    default:
      (void)PictureAsPngBlip(input);
      break;
  }
  return 0;
}
