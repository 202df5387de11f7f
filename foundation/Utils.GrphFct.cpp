/*
 * Recognises picture files by their structure and keeps them as raw bytes with a width and height;
 * pixels are not decoded here. Each Parse looks ahead over the rest of the stream, works out where
 * the picture ends and then reads exactly that many bytes, so data behind it stays in the stream.
 * A global list of formats links classes to file extensions, and its order decides which class
 * LoadGraphicFromStream tries first. CreateGlobal has to run before anything registers or looks up
 * a format. Conversions hand the stored bytes to the raster helpers and parse the result again.
 */
#include "foundation/Utils.GrphFct.h"

#include <QFileInfo>
#include <algorithm>
#include <cstdlib>

#include "foundation/Stream.h"
#include "foundation/internal/RasterThumb.h"

namespace {

QString TextUnknownFormat() { return QStringLiteral("Unbekanntes Grafikformat"); }
QString TextBroken(const char16_t* kind) {
  return QStringLiteral("Ungültige oder unvollständige %1-Grafik").arg(QString::fromUtf16(kind));
}

// Low byte first: 34 12 gives 0x1234. The casts to uint8_t stop bytes from 0x80 up from being
// sign-extended into the high bits. None of these readers checks bounds, so callers test the size
// or call Need first.
uint16_t Le16(const QByteArray& b, qsizetype at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}
uint32_t Le32(const QByteArray& b, qsizetype at) { return Le16(b, at) | static_cast<uint32_t>(Le16(b, at + 2)) << 16; }
uint16_t Be16(const QByteArray& b, qsizetype at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) << 8 | static_cast<uint8_t>(b[at + 1]));
}
uint32_t Be32(const QByteArray& b, qsizetype at) { return static_cast<uint32_t>(Be16(b, at)) << 16 | Be16(b, at + 2); }
uint8_t Byte(const QByteArray& b, qsizetype at) { return static_cast<uint8_t>(b[at]); }

// Up to `count` bytes from the stream's position; the position is restored.
QByteArray Peek(Stream& stream, int64_t count) {
  const int64_t start = stream.Position();
  // Clamped because Rest passes a negative count when the position lies behind the end of the
  // stream.
  QByteArray bytes(static_cast<qsizetype>(std::max<int64_t>(count, 0)), '\0');
  const int64_t got = stream.Read(bytes.data(), bytes.size());
  bytes.resize(static_cast<qsizetype>(got));
  stream.SetPosition(start);
  return bytes;
}

// Leaves the position at the start of the picture, which is what lets a Parse method examine
// everything first and call ReadExact afterwards.
QByteArray Rest(Stream& stream) { return Peek(stream, stream.Size() - stream.Position()); }

// Reads `count` bytes exactly; a short read is a broken picture.
QByteArray ReadExact(Stream& stream, int64_t count, const char16_t* kind) {
  QByteArray bytes(static_cast<qsizetype>(count), '\0');
  if (count < 0 || stream.Read(bytes.data(), count) != count) throw EInvalidGraphic(TextBroken(kind));
  return bytes;
}

// Checks that [0, end) lies inside the data.
void Need(const QByteArray& data, int64_t end, const char16_t* kind) {
  // `end` is exclusive: Need(d, 18) allows reading up to index 17.
  if (end < 0 || end > data.size()) throw EInvalidGraphic(TextBroken(kind));
}

// GIF data sub-blocks from `pos`; returns the position after the terminating empty block.
int64_t SkipSubBlocks(const QByteArray& d, int64_t pos) {
  for (;;) {
    Need(d, pos + 1, u"GIF");
    const int size = Byte(d, pos);
    // One length byte plus its data. The bytes 02 AA BB 00 move the position by 3 and then by 1,
    // so the result is pos + 4. A length that runs past the data is caught by Need in the next
    // round.
    pos += 1 + size;
    if (size == 0) return pos;
  }
}

std::vector<std::unique_ptr<TGraphicFormats>>& GlobalHolder() {
  static std::vector<std::unique_ptr<TGraphicFormats>> holder;  // zero or one registry
  return holder;
}

// The address of such a record is the identity of its class: ClassInfo returns it and FindClass
// compares it, so there must be just one record per class. The filter text alternates descriptions
// and pattern lists, separated by '|', and TGraphicFormat's constructor relies on that order.
constexpr TGraphicClassInfo kBitmapInfo{u"TBitmap", u"Bitmaps (*.bmp)|*.bmp", u"bmp",
                                        [] { return std::unique_ptr<TGraphic>(new TBitmap()); }};
// The first pair collects all patterns; the single formats follow. The constructor takes its
// description from the third part in this case.
constexpr TGraphicClassInfo kMetafileInfo{
    u"TMetafile", u"Alle (*.emf;*.wmf)|*.emf;*.wmf|Erweiterte Metadateien (*.emf)|*.emf|Metadateien (*.wmf)|*.wmf",
    u"emf", [] { return std::unique_ptr<TGraphic>(new TMetafile()); }};
constexpr TGraphicClassInfo kIconInfo{u"TIcon", u"Symbole (*.ico)|*.ico", u"ico",
                                      [] { return std::unique_ptr<TGraphic>(new TIcon()); }};
constexpr TGraphicClassInfo kJpegInfo{
    u"TJPEGImage", u"Alle (*.jpg;*.jpeg)|*.jpg;*.jpeg|JPEG-Grafikdatei (*.jpg)|*.jpg|JPEG-Grafikdatei (*.jpeg)|*.jpeg",
    u"jpg", [] { return std::unique_ptr<TGraphic>(new TJPEGImage()); }};
constexpr TGraphicClassInfo kPngInfo{u"TPngImage", u"Portable Network Graphics (*.png)|*.png", u"png",
                                     [] { return std::unique_ptr<TGraphic>(new TPngImage()); }};
constexpr TGraphicClassInfo kGifInfo{u"TGIFImage", u"GIF-Grafik (*.gif)|*.gif", u"gif",
                                     [] { return std::unique_ptr<TGraphic>(new TGIFImage()); }};
constexpr TGraphicClassInfo kWicInfo{u"TWICImage",
                                     u"Windows-Bildverarbeitung (*.tif;*.tiff;*.wdp;*.jxr)|*.tif;*.tiff;*.wdp;*.jxr",
                                     u"tif", [] { return std::unique_ptr<TGraphic>(new TWICImage()); }};

// Classic Windows defaults of the system colours 0..30, as 0x00RRGGBB.
constexpr uint32_t kSystemColors[] = {
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000, 0x000000, 0x000000, 0xB4B4B4,
    0xF4F7FC, 0xABABAB, 0x0078D7, 0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969,
    0xE3E3E3, 0x000000, 0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0,
};

// With the top bit set, the low byte is an index into the system colours, and an index outside the
// table gives black. Otherwise the low 24 bits are the colour. 0x8000000D picks entry 13,
// 0x0078D7, and swapping red and blue returns 0xD77800.
uint32_t ColorToRGB(uint32_t color) {
  if ((color & 0x80000000u) == 0) return color & 0xFFFFFFu;
  const uint32_t index = color & 0xFFu;
  if (index >= std::size(kSystemColors)) return 0;
  const uint32_t rgb = kSystemColors[index];  // to 0x00BBGGRR
  return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
}

}  // namespace

// ---- TGraphic ----

TGraphic::~TGraphic() = default;

void TGraphic::LoadFromStream(Stream& stream) {
  // Parsing into a local first means that a Parse that throws leaves the object's old data and
  // size untouched.
  Parsed parsed = Parse(stream);
  FData = std::move(parsed.data);
  FWidth = parsed.width;
  FHeight = parsed.height;
}

// Writes the bytes just as they were loaded; nothing is encoded again.
void TGraphic::SaveToStream(Stream& stream) const { stream.WriteBytes(FData); }

TGraphicClass TBitmap::ClassInfo() { return &kBitmapInfo; }
TGraphicClass TMetafile::ClassInfo() { return &kMetafileInfo; }
TGraphicClass TIcon::ClassInfo() { return &kIconInfo; }
TGraphicClass TJPEGImage::ClassInfo() { return &kJpegInfo; }
TGraphicClass TPngImage::ClassInfo() { return &kPngInfo; }
TGraphicClass TGIFImage::ClassInfo() { return &kGifInfo; }
TGraphicClass TWICImage::ClassInfo() { return &kWicInfo; }

TGraphic::Parsed TBitmap::Parse(Stream& stream) const {
  const QByteArray d = Rest(stream);
  // 18 bytes reach to the end of the header-size field at offset 14, which decides how the rest is
  // read.
  Need(d, 18, u"BMP");
  if (d[0] != 'B' || d[1] != 'M') throw EInvalidGraphic(TextBroken(u"BMP"));
  const uint32_t header_size = Le32(d, 14);
  Parsed p;
  // The 12-byte header holds unsigned 16-bit sizes at 18 and 20; from 40 bytes up they are signed
  // 32-bit values at 18 and 22. Both cases need 26 bytes: 14 + 12 for the short header, 22 + 4 for
  // the height field of the long one.
  if (header_size == 12) {
    Need(d, 26, u"BMP");
    p.width = Le16(d, 18);
    p.height = Le16(d, 20);
  } else if (header_size >= 40) {
    Need(d, 26, u"BMP");
    p.width = static_cast<int32_t>(Le32(d, 18));
    p.height = std::abs(static_cast<int32_t>(Le32(d, 22)));  // negative: rows top-down
  } else {
    throw EInvalidGraphic(TextBroken(u"BMP"));
  }
  int64_t total = Le32(d, 2);
  if (total == 0) total = d.size();  // some writers leave the file size out
  // The stated size must at least hold the 14-byte file header and the info header, so 54 bytes
  // for a 40-byte one. A size beyond the end of the data fails in ReadExact.
  if (total < 14 + static_cast<int64_t>(header_size)) throw EInvalidGraphic(TextBroken(u"BMP"));
  p.data = ReadExact(stream, total, u"BMP");
  return p;
}

TGraphic::Parsed TMetafile::Parse(Stream& stream) const {
  const QByteArray d = Rest(stream);
  Parsed p;
  int64_t total = 0;
  if (d.size() >= 88 && Le32(d, 0) == 1 && Le32(d, 40) == 0x464D4520) {  // enhanced metafile
    // The bounds include their right and bottom edges, hence the + 1: left 0 and right 99 make a
    // width of 100.
    p.width = static_cast<int32_t>(Le32(d, 16)) - static_cast<int32_t>(Le32(d, 8)) + 1;
    p.height = static_cast<int32_t>(Le32(d, 20)) - static_cast<int32_t>(Le32(d, 12)) + 1;
    total = Le32(d, 48);
  } else if (d.size() >= 40 && Le32(d, 0) == 0x9AC6CDD7 && Le16(d, 20) == WmfHeaderChecksum(d)) {
    // Replaces a zero resolution, which would otherwise divide by zero below.
    const int inch = Le16(d, 14) > 0 ? Le16(d, 14) : 1440;
    // The corners are signed 16-bit values, so left -100 and right 100 give 200. The edges may be
    // swapped, which is why abs follows.
    const int w = static_cast<int16_t>(Le16(d, 10)) - static_cast<int16_t>(Le16(d, 6));
    const int h = static_cast<int16_t>(Le16(d, 12)) - static_cast<int16_t>(Le16(d, 8));
    // Multiplying before dividing keeps the precision of the integer arithmetic: 2880 units at
    // 1440 per inch give 2880 * 96 / 1440 = 192 pixels.
    p.width = std::abs(w) * 96 / inch;  // logical units to pixels at 96 dpi
    p.height = std::abs(h) * 96 / inch;
    // The 22-byte placeable header comes first; the size field in the header after it counts
    // 16-bit words, hence the doubling.
    total = 22 + static_cast<int64_t>(Le32(d, 22 + 6)) * 2;
  } else {
    throw EInvalidGraphic(TextBroken(u"Metadatei"));
  }
  p.data = ReadExact(stream, total, u"Metadatei");
  return p;
}

TGraphic::Parsed TIcon::Parse(Stream& stream) const {
  const QByteArray d = Rest(stream);
  Need(d, 6, u"Symbol");
  const int count = Le16(d, 4);
  if (Le16(d, 0) != 0 || Le16(d, 2) != 1 || count == 0) throw EInvalidGraphic(TextBroken(u"Symbol"));
  Need(d, 6 + 16 * count, u"Symbol");
  // The directory of 6 + 16 * count bytes is the least size. The images may be stored in any
  // order, so the end is the largest offset plus length. Two entries, 1000 bytes at 38 and 500 at
  // 1038, give 1538. The sum is made in 64 bits because two 32-bit fields could wrap.
  int64_t total = 6 + 16 * count;
  for (int i = 0; i < count; ++i) {
    const qsizetype entry = 6 + 16 * i;
    total = std::max<int64_t>(total, static_cast<int64_t>(Le32(d, entry + 12)) + Le32(d, entry + 8));
  }
  Parsed p;
  // A size byte cannot hold 256, so 0 stands for it. The first directory entry alone supplies the
  // picture's size, even if a later one is larger.
  p.width = Byte(d, 6) == 0 ? 256 : Byte(d, 6);
  p.height = Byte(d, 7) == 0 ? 256 : Byte(d, 7);
  p.data = ReadExact(stream, total, u"Symbol");
  return p;
}

TGraphic::Parsed TJPEGImage::Parse(Stream& stream) const {
  const QByteArray d = Rest(stream);
  Need(d, 4, u"JPEG");
  if (Byte(d, 0) != 0xFF || Byte(d, 1) != 0xD8) throw EInvalidGraphic(TextBroken(u"JPEG"));
  Parsed p;
  // Walks from marker to marker instead of searching for the end marker, because an embedded
  // preview inside a segment may contain an end marker and a frame of its own. Jumping by the
  // segment length passes over both.
  int64_t pos = 2;
  for (;;) {
    Need(d, pos + 2, u"JPEG");
    if (Byte(d, pos) != 0xFF) throw EInvalidGraphic(TextBroken(u"JPEG"));
    while (pos + 1 < d.size() && Byte(d, pos + 1) == 0xFF) ++pos;  // fill bytes
    // Skipping fill bytes moved the position, so the marker byte has to be checked again.
    Need(d, pos + 2, u"JPEG");
    const uint8_t marker = Byte(d, pos + 1);
    pos += 2;
    if (marker == 0xD9) break;  // end of image
    // These markers stand alone without a length field; reading one would misread the bytes that
    // follow.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    Need(d, pos + 2, u"JPEG");
    const int length = Be16(d, pos);
    // The length counts its own two bytes. A smaller value is invalid, and 0 would leave the
    // position where it is.
    if (length < 2) throw EInvalidGraphic(TextBroken(u"JPEG"));
    Need(d, pos + length, u"JPEG");
    // C0 to CF are frame headers except for C4, C8 and CC, which lie in the same range. After the
    // length and one precision byte come height and width, so 7 bytes are needed.
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame && length >= 7) {
      p.height = Be16(d, pos + 3);
      p.width = Be16(d, pos + 5);
    }
    pos += length;
    if (marker == 0xDA) {
      // Entropy-coded data up to the next marker that is neither a stuffed zero nor a restart.
      for (;; ++pos) {
        Need(d, pos + 2, u"JPEG");
        if (Byte(d, pos) != 0xFF) continue;
        const uint8_t next = Byte(d, pos + 1);
        // An FF after an FF is only fill, so the scan moves on to the second one. After the break,
        // pos stands on the FF of the next marker, where the outer loop continues; files with
        // several scans come through here once for each.
        if (next != 0 && next != 0xFF && !(next >= 0xD0 && next <= 0xD7)) break;
      }
    }
  }
  p.data = ReadExact(stream, pos, u"JPEG");
  return p;
}

TGraphic::Parsed TPngImage::Parse(Stream& stream) const {
  static const QByteArray kSignature("\x89PNG\r\n\x1A\n", 8);
  const QByteArray d = Rest(stream);
  // Signature, then length and type of the first chunk, then the 13 bytes of IHDR: 29 in all.
  Need(d, 8 + 8 + 13, u"PNG");
  if (!d.startsWith(kSignature) || d.mid(12, 4) != "IHDR") throw EInvalidGraphic(TextBroken(u"PNG"));
  Parsed p;
  p.width = static_cast<int>(Be32(d, 16));
  p.height = static_cast<int>(Be32(d, 20));
  int64_t pos = 8;
  for (;;) {
    Need(d, pos + 8, u"PNG");
    const int64_t length = Be32(d, pos);
    if (length > 0x7FFFFFFF) throw EInvalidGraphic(TextBroken(u"PNG"));
    const bool end = d.mid(pos + 4, 4) == "IEND";
    // Length, type and checksum take 4 bytes each around the data. The first chunk, with length
    // 13, moves pos from 8 to 33. Checksums are skipped without being compared.
    pos += 12 + length;
    Need(d, pos, u"PNG");
    if (end) break;
  }
  p.data = ReadExact(stream, pos, u"PNG");
  return p;
}

TGraphic::Parsed TGIFImage::Parse(Stream& stream) const {
  const QByteArray d = Rest(stream);
  Need(d, 13, u"GIF");
  if (!d.startsWith("GIF87a") && !d.startsWith("GIF89a")) throw EInvalidGraphic(TextBroken(u"GIF"));
  Parsed p;
  p.width = Le16(d, 6);
  p.height = Le16(d, 8);
  const uint8_t flags = Byte(d, 10);
  // The low three bits give the size of the colour table as 2 << n entries of 3 bytes: n = 0 means
  // 6 bytes, n = 7 means 768. Without the top flag no table is present and the blocks begin at 13.
  int64_t pos = 13 + ((flags & 0x80) != 0 ? 3 * (2 << (flags & 7)) : 0);
  for (;;) {
    Need(d, pos + 1, u"GIF");
    const uint8_t block = Byte(d, pos);
    if (block == 0x3B) {  // trailer
      ++pos;
      break;
    }
    if (block == 0x21) {  // extension: label, then sub-blocks
      pos = SkipSubBlocks(d, pos + 2);
    } else if (block == 0x2C) {  // image descriptor, local colour table, code size, sub-blocks
      Need(d, pos + 10, u"GIF");
      const uint8_t image_flags = Byte(d, pos + 9);
      pos += 10 + ((image_flags & 0x80) != 0 ? 3 * (2 << (image_flags & 7)) : 0);
      // The + 1 passes the code-size byte in front of the sub-blocks.
      pos = SkipSubBlocks(d, pos + 1);
    } else {
      throw EInvalidGraphic(TextBroken(u"GIF"));
    }
  }
  p.data = ReadExact(stream, pos, u"GIF");
  return p;
}

// Throws without touching the stream. LoadGraphicFromStream catches that and moves on, so the
// class serves lookups by extension but loads nothing.
TGraphic::Parsed TWICImage::Parse(Stream& /*stream*/) const {
  throw EInvalidGraphic(QStringLiteral("Windows-Bildformate werden auf dieser Plattform nicht unterstützt"));
}

// ---- TGraphicFormat ----

TGraphicFormat::TGraphicFormat(TGraphicClass graphic_class) : FGraphicClass(graphic_class) {
  const QStringList parts = QString::fromUtf16(graphic_class->FilterText).split(u'|');
  // Three or more parts mean that the first pair is a collective filter, so the description comes
  // from the second pair: "Erweiterte Metadateien (*.emf)" becomes "Erweiterte Metadateien" once
  // the bracket is cut off.
  QString description = parts.size() < 3 ? parts.value(0) : parts[2];
  const qsizetype paren = description.lastIndexOf(u'(');
  if (paren >= 0) description.truncate(paren);
  FDescription = description.trimmed();
  for (qsizetype i = 1; i < parts.size(); i += 2) {
    for (const QString& pattern : parts[i].split(u';')) {
      const qsizetype dot = pattern.lastIndexOf(u'.');
      const QString ext = dot >= 0 ? pattern.mid(dot + 1).trimmed() : QString();
      // The duplicate test is needed because a collective filter repeats the patterns of the
      // single ones. Metafiles end up with emf and wmf in this order, and the first extension is
      // the one GraphicExtensionOfClass returns.
      if (!ext.isEmpty() && FindExtension(ext) < 0) FExtensions.append(ext);
    }
  }
}

int TGraphicFormat::FindExtension(const QString& extension) const {
  for (int i = 0; i < FExtensions.size(); ++i) {
    if (FExtensions[i].compare(extension, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

// An index out of range gives an empty string.
QString TGraphicFormat::GetExtension(int index) const { return FExtensions.value(index); }

// ---- TGraphicFormats ----

TGraphicFormats::TGraphicFormats() {
  for (TGraphicClass cls : {TBitmap::ClassInfo(), TMetafile::ClassInfo(), TIcon::ClassInfo(), TWICImage::ClassInfo()}) {
    FItems.push_back(std::make_unique<TGraphicFormat>(cls));
  }
}

void TGraphicFormats::KeepWicLast() {
  // Moves the TWICImage entry behind the others, so the more specific classes win both when
  // loading and when looking up an extension.
  const int wic = FindClass(TWICImage::ClassInfo());
  if (wic < 0 || wic == Count() - 1) return;
  std::unique_ptr<TGraphicFormat> item = std::move(FItems[wic]);
  FItems.erase(FItems.begin() + wic);
  FItems.push_back(std::move(item));
}

TGraphicFormat* TGraphicFormats::Add(TGraphicClass graphic_class) {
  if (graphic_class == nullptr) return nullptr;
  if (const int index = FindClass(graphic_class); index >= 0) return FItems[index].get();
  FItems.push_back(std::make_unique<TGraphicFormat>(graphic_class));
  // Taken before KeepWicLast reorders the list. The pointer stays good because moving a unique_ptr
  // does not move the object it owns.
  TGraphicFormat* item = FItems.back().get();
  KeepWicLast();
  return item;
}

void TGraphicFormats::Insert(int index, TGraphicClass graphic_class) {
  // Add leaves a class that is already listed in place, so Insert also serves to move an existing
  // entry.
  if (Add(graphic_class) == nullptr) return;
  const int from = FindClass(graphic_class);
  // The upper limit is Count() - 1 because the entry is erased before it is inserted again. With
  // five entries, index 9 becomes 4, which is the end of the remaining four.
  const int to = std::clamp(index, 0, Count() - 1);
  std::unique_ptr<TGraphicFormat> item = std::move(FItems[from]);
  FItems.erase(FItems.begin() + from);
  FItems.insert(FItems.begin() + to, std::move(item));
}

void TGraphicFormats::Remove(TGraphicClass graphic_class) {
  const int index = FindClass(graphic_class);
  // Besides -1 for an unknown class this leaves out index 0, so the first entry stays in the list.
  if (index > 0) FItems.erase(FItems.begin() + index);
}

int TGraphicFormats::FindClass(TGraphicClass graphic_class) const {
  for (int i = 0; i < Count(); ++i) {
    if (FItems[i]->GraphicClass() == graphic_class) return i;
  }
  return -1;
}

int TGraphicFormats::FindExtension(const QString& extension_or_file) const {
  const QString suffix = QFileInfo(extension_or_file).suffix();
  // "photo.JPG" is looked up as "JPG", while a bare "jpg" has no suffix and is used whole. The
  // first entry that knows the extension wins, so the list order matters here too.
  const QString ext = suffix.isEmpty() ? extension_or_file : suffix;
  for (int i = 0; i < Count(); ++i) {
    if (FItems[i]->FindExtension(ext) >= 0) return i;
  }
  return -1;
}

// Destroys the replaced entry, so pointers to it, such as one returned by Add, become invalid. An
// index out of range throws std::out_of_range.
void TGraphicFormats::SetItem(int index, std::unique_ptr<TGraphicFormat> item) { FItems.at(index) = std::move(item); }

TGraphicFormats& TGraphicFormats::GetGlobal() {
  auto& holder = GlobalHolder();
  if (holder.empty())
    throw EInvalidGraphic(QStringLiteral("The graphic-format registry is made by foundation::initialize()."));
  return *holder.front();
}

void TGraphicFormats::CreateGlobal() {
  auto& holder = GlobalHolder();
  // A second call keeps the existing list with all the classes registered in it.
  if (holder.empty()) holder.push_back(std::make_unique<TGraphicFormats>());
}

bool TGraphicFormats::GlobalExists() { return !GlobalHolder().empty(); }

// Ends the life of the object GetGlobal refers to; afterwards GetGlobal throws until CreateGlobal
// runs again.
void TGraphicFormats::FreeGlobal() { GlobalHolder().clear(); }

// ---- Functions ----

void RegisterGraphicFormat(TGraphicClass graphic_class) { TGraphicFormats::GetGlobal().Add(graphic_class); }

// Calling this again changes nothing, since Add returns the existing entry. On a fresh list the
// order becomes bitmap, metafile, icon, JPEG, PNG, GIF and last TWICImage.
void RegisterStandardGraphicFormats() {
  RegisterGraphicFormat(TJPEGImage::ClassInfo());
  RegisterGraphicFormat(TPngImage::ClassInfo());
  RegisterGraphicFormat(TGIFImage::ClassInfo());
}

std::vector<TGraphicClass> GetGraphicClasses() {
  const TGraphicFormats& formats = TGraphicFormats::GetGlobal();
  std::vector<TGraphicClass> classes;
  for (int i = 0; i < formats.Count(); ++i) classes.push_back(formats.GetItem(i)->GraphicClass());
  return classes;
}

TGraphicClass GraphicClassFromExtension(const QString& extension_or_file) {
  const TGraphicFormats& formats = TGraphicFormats::GetGlobal();
  const int index = formats.FindExtension(extension_or_file);
  return index >= 0 ? formats.GetItem(index)->GraphicClass() : nullptr;
}

QString GraphicExtensionOfClass(TGraphicClass graphic_class) {
  if (graphic_class == nullptr) return {};
  const TGraphicFormats& formats = TGraphicFormats::GetGlobal();
  const int index = formats.FindClass(graphic_class);
  if (index >= 0 && formats.GetItem(index)->ExtensionCount() > 0) return formats.GetItem(index)->GetExtension(0);
  // Reached for a class that is not listed or whose filter yielded no extension.
  return QString::fromUtf16(graphic_class->DefaultExtension);
}

QString GraphicExtensionOf(const TGraphic* graphic) {
  if (graphic == nullptr) return {};
  return GraphicExtensionOfClass(graphic->ClassType());
}

std::unique_ptr<TGraphic> LoadGraphicFromStream(Stream& stream, bool raise) {
  const int64_t start = stream.Position();
  // An empty rest is no error: the result is nullptr even when `raise` is set. After a success the
  // stream stands right behind the picture; after a failure it is back at `start`.
  if (start >= stream.Size()) return nullptr;
  for (TGraphicClass cls : GetGraphicClasses()) {
    // A failed attempt may have moved the position, so each class begins again at `start`.
    stream.SetPosition(start);
    // Cheap signature checks first, for the classes whose loaders would accept too much.
    if (cls == TBitmap::ClassInfo()) {
      const QByteArray head = Peek(stream, 14);
      if (head.size() < 14 || head[0] != 'B' || head[1] != 'M') continue;
    } else if (cls == TMetafile::ClassInfo()) {
      const QByteArray head = Peek(stream, 108);
      const bool emf = head.size() >= 108 && Le32(head, 0) == 1 && Le32(head, 40) == 0x464D4520;
      // 22 bytes suffice here, as the checksum covers the first 20 and is stored in the two after
      // them.
      const bool wmf = head.size() >= 22 && Le32(head, 0) == 0x9AC6CDD7 && Le16(head, 20) == WmfHeaderChecksum(head);
      if (!emf && !wmf) continue;
    } else if (cls == TIcon::ClassInfo()) {
      const QByteArray head = Peek(stream, 6);
      // Only sorts out type 2 and above, such as cursors; Parse then insists on type 1.
      if (head.size() < 6 || Le16(head, 2) >= 2) continue;
    }
    std::unique_ptr<TGraphic> graphic = cls->Create();
    try {
      graphic->LoadFromStream(stream);
      return graphic;
    } catch (const Exception&) {
      // This class could not read it; the next one tries.
    }
  }
  stream.SetPosition(start);
  if (raise) throw EInvalidGraphic(TextUnknownFormat());
  return nullptr;
}

bool HasSizedBlobHeader(Stream& stream) {
  const int64_t remaining = stream.Size() - stream.Position();
  if (remaining < 8) return false;
  QByteArray head(8, '\0');
  stream.ReadBuffer(head.data(), 8);
  // The last field must equal the number of bytes behind the header. With 108 bytes left, 01 00 00
  // 01 64 00 00 00 matches, as 0x64 is 100. Unlike Peek, this does not put the position back,
  // whatever the answer.
  return Le16(head, 0) == 1 && Le16(head, 2) == 256 && static_cast<int64_t>(Le32(head, 4)) == remaining - 8;
}

double GetFitScale(int width, int height, int max_width, int max_height) {
  // Guards the divisions below; 0 tells the caller that there is nothing to scale.
  if (width < 1 || height < 1) return 0;
  // The tighter side decides: 400 x 300 into 200 x 200 gives min(0.5, 0.67) = 0.5. A picture
  // smaller than the limits gets a factor above 1, so a caller that must not enlarge has to cap
  // it.
  return std::min(static_cast<double>(max_width) / width, static_cast<double>(max_height) / height);
}

std::unique_ptr<TGraphic> MetafileToGraphic(const TMetafile& /*metafile*/, int /*limit*/,
                                            TGraphicClass /*graphic_class*/) {
  throw EInvalidGraphic(QStringLiteral("Metadateien können auf dieser Plattform nicht umgewandelt werden"));
}

std::unique_ptr<TGraphic> MetafileToGraphic(const TGraphic& graphic, int limit, TGraphicClass graphic_class) {
  // Accepts raster pictures as well: a metafile goes to the overload above, and the rest can only
  // become a JPEG. Icons are refused.
  if (const auto* metafile = dynamic_cast<const TMetafile*>(&graphic)) {
    return MetafileToGraphic(*metafile, limit, graphic_class);
  }
  if (graphic_class != TJPEGImage::ClassInfo() || dynamic_cast<const TIcon*>(&graphic)) {
    throw EInvalidGraphic(QStringLiteral("Die Grafik kann nicht umgewandelt werden"));
  }
  const QByteArray jpeg = foundation::internal::RasterThumbnailJpeg(graphic.Data(), limit);
  if (jpeg.isEmpty()) throw EInvalidGraphic(QStringLiteral("Die Grafik kann nicht gelesen werden"));
  auto result = std::make_unique<TJPEGImage>();
  MemoryStream stream(jpeg);
  // Parsing the new bytes fills in the width and height of the result.
  result->LoadFromStream(stream);
  return result;
}

std::unique_ptr<TGraphic> RasterToGraphic(const TGraphic& graphic, TGraphicClass graphic_class) {
  const bool png = graphic_class == TPngImage::ClassInfo();
  // Only PNG and JPEG are possible targets. A null class fails this test too, so graphic_class can
  // be used below without another check.
  if ((!png && graphic_class != TJPEGImage::ClassInfo()) || dynamic_cast<const TMetafile*>(&graphic)) {
    throw EInvalidGraphic(QStringLiteral("Die Grafik kann nicht umgewandelt werden"));
  }
  const QByteArray bytes = foundation::internal::RasterConvert(graphic.Data(), png);
  if (bytes.isEmpty()) throw EInvalidGraphic(QStringLiteral("Die Grafik kann nicht gelesen werden"));
  std::unique_ptr<TGraphic> result = graphic_class->Create();
  MemoryStream stream(bytes);
  result->LoadFromStream(stream);
  return result;
}

bool ColorsSimilar(uint32_t color1, uint32_t color2, int tolerance) {
  const uint32_t a = ColorToRGB(color1);
  const uint32_t b = ColorToRGB(color2);
  for (int shift : {0, 8, 16}) {
    // The casts to int matter, since an unsigned difference would wrap below zero. The limit is
    // inclusive for each channel: at tolerance 10, 0x10 and 0x1A are similar, 0x10 and 0x1B are
    // not.
    if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) > tolerance) return false;
  }
  return true;
}

uint16_t WmfHeaderChecksum(const QByteArray& header) {
  uint16_t sum = 0;
  // XOR of the first ten 16-bit words; the file stores the expected value in the eleventh, at
  // offset 20. The header must hold at least 20 bytes, which callers check first.
  for (int i = 0; i < 10; ++i) sum ^= Le16(header, 2 * i);
  return sum;
}
