// The program-wide list of picture classes (display description, file extensions) and the picture
// loader that recognises a picture in a stream by its content, whatever the file name says. The core
// keeps a picture's bytes as they came and reads only its header (kind, size); decoding and drawing
// belong to the GUI layer. Metafiles are kept but not rendered; the Windows-imaging catch-all class
// loads nothing. Registration happens during start-up only; afterwards the registry is only read.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/Exceptions.h"

class Stream;
class TGraphic;

// The platform's invalid-picture error.
class EInvalidGraphic : public Exception {
 public:
  using Exception::Exception;
};

// Describes one picture class: its name, its open-dialog filter text (pairs of description and
// pattern list separated by "|"), its default extension and how to make an empty picture of it.
struct TGraphicClassInfo {
  const char16_t* ClassName;
  const char16_t* FilterText;
  const char16_t* DefaultExtension;
  std::unique_ptr<TGraphic> (*Create)();
};
using TGraphicClass = const TGraphicClassInfo*;

// A picture: its bytes exactly as loaded, and the size its header gives.
class TGraphic {
 public:
  TGraphic() = default;
  TGraphic(const TGraphic&) = delete;
  TGraphic& operator=(const TGraphic&) = delete;
  virtual ~TGraphic();

  [[nodiscard]] virtual TGraphicClass ClassType() const = 0;
  // Reads one picture from the stream's position, exactly its bytes; raises EInvalidGraphic when the
  // data is not a picture of this class or is cut short (the picture is then unchanged).
  void LoadFromStream(Stream& stream);
  void SaveToStream(Stream& stream) const;
  [[nodiscard]] const QByteArray& Data() const { return FData; }
  [[nodiscard]] int Width() const { return FWidth; }
  [[nodiscard]] int Height() const { return FHeight; }
  [[nodiscard]] bool Empty() const { return FData.isEmpty(); }

 protected:
  struct Parsed {
    QByteArray data;
    int width = 0;
    int height = 0;
  };
  // Reads and checks the picture's bytes; raise EInvalidGraphic on anything unexpected.
  [[nodiscard]] virtual Parsed Parse(Stream& stream) const = 0;

 private:
  QByteArray FData;
  int FWidth = 0;
  int FHeight = 0;
};

// The halftone bitmap (BMP files).
class TBitmap : public TGraphic {
 public:
  [[nodiscard]] static TGraphicClass ClassInfo();
  [[nodiscard]] TGraphicClass ClassType() const override { return ClassInfo(); }

 protected:
  [[nodiscard]] Parsed Parse(Stream& stream) const override;
};

// Enhanced or placeable Windows metafiles: kept, never rendered here.
class TMetafile : public TGraphic {
 public:
  [[nodiscard]] static TGraphicClass ClassInfo();
  [[nodiscard]] TGraphicClass ClassType() const override { return ClassInfo(); }

 protected:
  [[nodiscard]] Parsed Parse(Stream& stream) const override;
};

// Icon files (ICO); the size is that of the first image.
class TIcon : public TGraphic {
 public:
  [[nodiscard]] static TGraphicClass ClassInfo();
  [[nodiscard]] TGraphicClass ClassType() const override { return ClassInfo(); }

 protected:
  [[nodiscard]] Parsed Parse(Stream& stream) const override;
};

class TJPEGImage : public TGraphic {
 public:
  [[nodiscard]] static TGraphicClass ClassInfo();
  [[nodiscard]] TGraphicClass ClassType() const override { return ClassInfo(); }

 protected:
  [[nodiscard]] Parsed Parse(Stream& stream) const override;
};

class TPngImage : public TGraphic {
 public:
  [[nodiscard]] static TGraphicClass ClassInfo();
  [[nodiscard]] TGraphicClass ClassType() const override { return ClassInfo(); }

 protected:
  [[nodiscard]] Parsed Parse(Stream& stream) const override;
};

class TGIFImage : public TGraphic {
 public:
  [[nodiscard]] static TGraphicClass ClassInfo();
  [[nodiscard]] TGraphicClass ClassType() const override { return ClassInfo(); }

 protected:
  [[nodiscard]] Parsed Parse(Stream& stream) const override;
};

// The Windows-imaging catch-all. On this platform it recognises nothing: loading always raises.
class TWICImage : public TGraphic {
 public:
  [[nodiscard]] static TGraphicClass ClassInfo();
  [[nodiscard]] TGraphicClass ClassType() const override { return ClassInfo(); }

 protected:
  [[nodiscard]] Parsed Parse(Stream& stream) const override;
};

class TGraphicFormat {
 public:
  explicit TGraphicFormat(TGraphicClass graphic_class);  // filled from the class's filter text

  [[nodiscard]] const QString& Description() const { return FDescription; }
  [[nodiscard]] int ExtensionCount() const { return static_cast<int>(FExtensions.size()); }
  [[nodiscard]] const QString& Filter() const { return FFilter; }
  [[nodiscard]] TGraphicClass GraphicClass() const { return FGraphicClass; }
  [[nodiscard]] int FindExtension(const QString& extension) const;  // without case; -1 when absent
  [[nodiscard]] QString GetExtension(int index) const;              // empty out of range

 private:
  QStringList FExtensions;  // without dots, unique without case
  QString FDescription;
  QString FFilter;  // never filled
  TGraphicClass FGraphicClass;
};

class TGraphicFormats {
 public:
  // Bitmap, metafile, icon and Windows imaging, in this order.
  TGraphicFormats();
  TGraphicFormats(const TGraphicFormats&) = delete;
  TGraphicFormats& operator=(const TGraphicFormats&) = delete;

  // The existing item of a registered class, else a new one; the Windows-imaging item stays last.
  // Null for no class. Items belong to the registry.
  TGraphicFormat* Add(TGraphicClass graphic_class);
  void Insert(int index, TGraphicClass graphic_class);
  void Remove(TGraphicClass graphic_class);  // the first item always stays
  [[nodiscard]] int FindClass(TGraphicClass graphic_class) const;
  // By the extension of a file name (without its dot), or the text itself when it has none.
  [[nodiscard]] int FindExtension(const QString& extension_or_file) const;
  [[nodiscard]] int Count() const { return static_cast<int>(FItems.size()); }
  [[nodiscard]] TGraphicFormat* GetItem(int index) const { return FItems.at(index).get(); }
  void SetItem(int index, std::unique_ptr<TGraphicFormat> item);

  // The program-wide registry, made by CreateGlobal() during start-up (foundation::initialize()) and
  // only read afterwards. GetGlobal() raises EInvalidGraphic when there is none. CreateGlobal() does
  // nothing when the registry exists; FreeGlobal() frees it (shut-down).
  [[nodiscard]] static TGraphicFormats& GetGlobal();
  [[nodiscard]] static bool GlobalExists();
  static void CreateGlobal();
  static void FreeGlobal();

 private:
  void KeepWicLast();
  std::vector<std::unique_ptr<TGraphicFormat>> FItems;
};

void RegisterGraphicFormat(TGraphicClass graphic_class);
// Registers the JPEG, PNG and GIF classes, as the program's start-up does.
void RegisterStandardGraphicFormats();
[[nodiscard]] std::vector<TGraphicClass> GetGraphicClasses();
[[nodiscard]] TGraphicClass GraphicClassFromExtension(const QString& extension_or_file);  // null when none
[[nodiscard]] QString GraphicExtensionOfClass(TGraphicClass graphic_class);
[[nodiscard]] QString GraphicExtensionOf(const TGraphic* graphic);

// Tries every registered class from the stream's position; returns the first picture that loads
// (owned by the caller), the stream then just past it. Otherwise the stream goes back to where it was
// and the result is null, or with `raise` EInvalidGraphic "Unbekanntes Grafikformat". At the end of
// the stream: null without raising.
[[nodiscard]] std::unique_ptr<TGraphic> LoadGraphicFromStream(Stream& stream, bool raise);
// Consumes 8 bytes when at least 8 remain; true when they are the words 1 and 256 followed by the
// length of the rest.
[[nodiscard]] bool HasSizedBlobHeader(Stream& stream);
[[nodiscard]] double GetFitScale(int width, int height, int max_width, int max_height);
// Rendering metafiles is not available on this platform: raises EInvalidGraphic.
[[nodiscard]] std::unique_ptr<TGraphic> MetafileToGraphic(const TMetafile& metafile, int limit,
                                                          TGraphicClass graphic_class);
// Any picture drawn at 24 bits per pixel into a new JPEG picture, scaled down with its proportions
// kept so that neither side exceeds `limit` (a smaller picture keeps its size). Raster pictures
// (JPEG, PNG, the first frame of a GIF, uncompressed BMP) only: metafiles, icons, other target
// classes and pictures that do not decode raise EInvalidGraphic.
[[nodiscard]] std::unique_ptr<TGraphic> MetafileToGraphic(const TGraphic& graphic, int limit,
                                                          TGraphicClass graphic_class);
// A raster picture (bitmap, icon, JPEG, PNG, first frame of a GIF) at its own size in a new PNG or
// JPEG picture (`graphic_class`). Metafiles, other target classes and pictures that do not decode
// raise EInvalidGraphic.
[[nodiscard]] std::unique_ptr<TGraphic> RasterToGraphic(const TGraphic& graphic, TGraphicClass graphic_class);
// Colours as 0x00BBGGRR; system colours (high bit set) resolve to the classic Windows defaults.
[[nodiscard]] bool ColorsSimilar(uint32_t color1, uint32_t color2, int tolerance);
// XOR of the first ten little-endian 16-bit words. requires: at least 20 bytes.
[[nodiscard]] uint16_t WmfHeaderChecksum(const QByteArray& header);
