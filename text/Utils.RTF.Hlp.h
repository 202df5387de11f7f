// Free functions that produce and edit RTF as 8-bit text: unit conversions (the truncating set,
// factor 0.03937 - not interchangeable with the rounding set of TRTFEditor), small formatters,
// merging of fragments, bookmarks, escaping, pictures, drawing objects and table rows.
// All functions are reentrant; the program-wide picture switches are read once per call through
// an explicit RtfPictureOptions value.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

class Stream;

// A colour as the program stores it: RGB with red in the low byte; values with the high bit set
// are system colours (index in the low byte), resolved to fixed default RGB values.
using TColor = int32_t;

enum TPageNrStyle : uint8_t { psDec, psURoman, psLRoman, psUpper, psLower };

enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;  // a set of TFontStyle bits

struct TFontInfo {
  QByteArray Name;
  QByteArray Familly;
  TFontStyles Styles = 0;
  int32_t RTFNr = 0;
  int32_t Size = 0;       // points
  int32_t TMMHeight = 0;  // thousandths of a millimetre
};

struct TMergeRec {
  QByteArray Old;
  QByteArray New;
};
using TMergeMap = std::vector<TMergeRec>;

struct TPageRect {
  int32_t Left = 0, Right = 0, Top = 0, Bottom = 0, Height = 0, Width = 0;
  bool operator==(const TPageRect&) const = default;
  [[nodiscard]] int32_t GetClientWidth() const { return Width - Left - Right; }
};

enum TBorderPos : uint8_t { bpLeft, bpTop, bpRight, bpBottom, bpHorizontal, bpVertical };
enum TBorderKind : uint8_t { bkNone, bkSingle };

struct TBorder {
  TBorderPos Pos = bpLeft;
  TBorderKind Kind = bkNone;
  int32_t Width = 0;  // thousandths of a millimetre
};

enum TPositionRelation : uint8_t { prNone, prMargin, prPage, prColumn };
enum TPositionFrame : uint8_t { pfNone, pfCenterInFrame, pfInFrame, pfOutOfFrame, pfRightToFrame, pfLeftToFrame };

struct TAbsPosition {
  TPositionRelation Relation = prNone;
  TPositionFrame Frame = pfNone;
  int32_t Distance = 0;  // thousandths of a millimetre
  void Clear() { *this = TAbsPosition(); }
};

struct TAbsPositions {
  TAbsPosition HorPos;
  TAbsPosition VertPos;
  bool Lock = false;
  void Clear() { *this = TAbsPositions(); }
};

enum TCellAlign : uint8_t { caLeft, caRight, caCenter };

struct TTableCell {
  int32_t Width = 0;  // thousandths of a millimetre
  QByteArray Text;    // RTF body text
  TCellAlign Align = caLeft;
  std::vector<TBorder> Border;
  // Replaces the entry with the same Pos or appends one; returns its index.
  int AddBorder(TBorderPos pos, TBorderKind kind, int32_t width);
};

struct TTableRow {
  QByteArray Config;  // control words inserted into the row definition
  int32_t Left = 0;   // thousandths of a millimetre
  std::vector<TTableCell> Cells;
  std::vector<TBorder> Border;
  int32_t CellGap = 0;
  TAbsPositions Pos;
  int AddBorder(TBorderPos pos, TBorderKind kind, int32_t width);
  // Adds the border to every cell; the last cell's index result, -1 without cells.
  int AddCellBorder(TBorderPos pos, TBorderKind kind, int32_t width);
  void Clear() { *this = TTableRow(); }
  void SetCellCount(int count) { Cells.resize(static_cast<size_t>(count < 0 ? 0 : count)); }
};

enum TTabAlign : uint8_t { taLeft, taRight, taCenter, taDecimal };
enum TTabLetter : uint8_t { tlNone, tlDot, tlHyphen, tlUnderline, tlLine, tlVertical };

// One tab stop of a paragraph style; positions in thousandths of a millimetre.
struct TTabRec {
  int32_t Pos = 0;
  TTabAlign Align = taLeft;
  TTabLetter Letter = tlNone;
  int32_t Vertical = 0;  // position of a bar tab (Letter tlVertical)
};

// --- Unit conversions (TMM = thousandths of a millimetre; truncating, factor 0.03937) ---
[[nodiscard]] int32_t TMMToTwips(int32_t value);
[[nodiscard]] int32_t TwipsToTMM(int32_t value);
[[nodiscard]] int32_t TMMToPixels(int32_t value, int32_t log_pix);
[[nodiscard]] int32_t PixelsToTMM(int32_t value, int32_t log_pix);
[[nodiscard]] int32_t ScreenPixelsToTMM(int32_t value, bool horizontal);
// The screen resolution used by ScreenPixelsToTMM and the editor; the GUI sets it at start-up
// (96 pixels per inch until then, and for values that are not positive).
void SetScreenPixelsPerInch(int32_t horizontal, int32_t vertical);
[[nodiscard]] int32_t ScreenLogPixX();
[[nodiscard]] int32_t ScreenLogPixY();
[[nodiscard]] int32_t AddPercent(int32_t value, double percent);
// The physical top offset of a printer page in millimetres; 0 for a resolution of 0.
[[nodiscard]] int32_t GetPhysicalOffsetYMM(int32_t physical_offset_y, int32_t vertical_resolution);

// --- Small formatters ---
[[nodiscard]] QByteArray PageNrStyleToRTF(TPageNrStyle style);
[[nodiscard]] QByteArray FontStylesToRTF(TFontStyles styles);
[[nodiscard]] QByteArray FontInfoToRTF(const TFontInfo& info);
// System colours resolved to the platform's default RGB values.
[[nodiscard]] uint32_t ColorToRGB(TColor color);
[[nodiscard]] QByteArray ColorToRGBDigits(TColor color);
[[nodiscard]] TColor RTFColorEntryToColor(const QByteArray& entry);
[[nodiscard]] bool HasRTFHeaderA(const QByteArray& s);
[[nodiscard]] bool HasRTFHeader(const QString& s);

// --- Merging fragments (positions are 1-based) ---
[[nodiscard]] QByteArray MergeMapLookup(const QByteArray& old_value, const TMergeMap& map);
void SpliceAnsi(const QByteArray& insert, int from, int to, QByteArray& s);
// Finds `word` (which must start with "\") followed by an integer from `pos` on. Answers the
// position just after the number and sets `pos` to the token's backslash, or answers 0.
int FindRTFControlWordNumber(const QByteArray& rtf, const QByteArray& word, int& pos, int& number);
void RenumberRTFControlWords(QByteArray& rtf, const QByteArray& word, const TMergeMap& map);

// --- Bookmarks ---
[[nodiscard]] QByteArray MakeRTFBookmark(const QByteArray& text, const QByteArray& name);
// Answers the number of bookmark start and end groups; `names` gets the start names joined by
// CR LF. With `remove` the groups are deleted; with a prefix and an insert text as well, the
// insert text takes the place of each group whose name starts with the prefix (case-insensitive).
int ExtractRTFBookmarksA(QByteArray& rtf, QByteArray& names, bool remove, const QByteArray& insert = {},
                         const QByteArray& prefix = {});
int ExtractRTFBookmarks(QString& rtf, QString& names, bool remove, const QString& insert = {},
                        const QString& prefix = {});
void RemoveRTFBookmarksA(QByteArray& rtf);
void RemoveRTFBookmarks(QString& rtf);
void ResolveBookmarkPlaceholders(QByteArray& rtf);

// --- Escaping and trimming ---
[[nodiscard]] QByteArray EscapeRTFTextA(const QByteArray& s);
// Appends the escaped form of `s` to `out` (the fast path of EscapeRTFTextA).
void AppendEscapedRTFTextA(const QByteArray& s, QByteArray& out);
[[nodiscard]] QByteArray EscapeRTFText(const QString& s);
void RemoveLastRTFPar(QByteArray& s);
void RemoveLastRTFPar(QString& s);

// --- Pictures ---
// The program-wide picture switches. The print dialog sets them; writers take a copy per call.
struct RtfPictureOptions {
  bool RTFPictUseBlips = true;  // JPEG and PNG as blips (setting "UJP")
  bool RTFPictUseDIB = true;    // bitmaps of 1, 4, 8, 24 bits as device-independent bitmaps
  bool RTFUseShapes = true;     // shapes instead of the older drawing objects (setting "USHP")
  bool RTFPictAsHex = false;    // picture data as hexadecimal text (setting "UHG")
};
[[nodiscard]] RtfPictureOptions ProgramPictureOptions();
void SetProgramPictureOptions(const RtfPictureOptions& options);

enum class PictureFormat : uint8_t { kUnknown, kPng, kJpeg, kGif, kBmp, kWmf };

// A picture as bytes of its own file format with its pixel size (read from the file header).
struct RtfGraphic {
  PictureFormat format = PictureFormat::kUnknown;
  QByteArray bytes;
  int32_t width = 0;           // pixels; hundredths of a millimetre for a metafile
  int32_t height = 0;          // pixels; hundredths of a millimetre for a metafile
  int32_t bits_per_pixel = 0;  // bitmaps only
  [[nodiscard]] bool Empty() const { return bytes.isEmpty() || width <= 0 || height <= 0; }
  // Recognises PNG, JPEG, GIF, BMP and placeable WMF; an unknown or broken file gives an empty graphic.
  [[nodiscard]] static RtfGraphic FromBytes(const QByteArray& bytes);
  // File extension in capitals without dot ("PNG"), empty for unknown.
  [[nodiscard]] QByteArray Extension() const;
};

// The picture rectangle of the writers: left, top, width, height in thousandths of a millimetre.
struct TMMRect {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
};

// Writes the picture data of `bytes` as hex (CR LF, lower-case digits) or as "\bin".
void WritePictureData(const QByteArray& bytes, bool as_hex, QByteArray& out);
// Appends the picture as an RTF picture group; answers whether something was written.
// GIF pictures are converted to PNG blips; pictures no writer handles are skipped.
bool GraphicToRTF(const RtfGraphic* graphic, Stream* stream, const TMMRect& rect, bool in_header, bool positioned,
                  bool scale, const RtfPictureOptions& options = ProgramPictureOptions());
// Relations: 0 = page, 1 = margin, 2 = paragraph (vertical) or column (horizontal).
// `rect` as left, top, right, bottom.
void LineToRTF(const TMMRect& rect, bool in_header, int vert_relation, QByteArray& rtf, int horz_relation = 0,
               const RtfPictureOptions& options = ProgramPictureOptions());
void TextBoxToRTF(const TMMRect& rect, const QByteArray& text, bool in_header, QByteArray& rtf,
                  const RtfPictureOptions& options = ProgramPictureOptions());
void RectangleToRTF(const TMMRect& rect, bool in_header, QByteArray& rtf,
                    const RtfPictureOptions& options = ProgramPictureOptions());

// --- Table rows ---
void TableRowToRTF(const TTableRow& row, QByteArray& rtf);

// --- Measuring text ---
// Text measurement on the printer (or the screen): implemented by the GUI and installed at start-up.
class RtfTextMeasurer {
 public:
  virtual ~RtfTextMeasurer() = default;
  // Largest width and height of the texts in pixels, with the resolution measured at.
  struct Result {
    int32_t width = 0, height = 0, log_pix_x = 96, log_pix_y = 96;
  };
  virtual Result Measure(const QStringList& texts, const QString& font_name, TFontStyles style, int size) = 0;
};
// Installs the measurer (borrowed; nullptr removes it). Without one every size measures 0.
void SetRtfTextMeasurer(RtfTextMeasurer* measurer);
struct TMMSize {
  int32_t cx = 0, cy = 0;
};
void MeasureTextsTMM(const QStringList& texts, const QString& font_name, TFontStyles style, int size, TMMSize& result);
void MeasureTextTMM(const QString& text, const QString& font_name, int size, TMMSize& result, TFontStyles style = 0);
[[nodiscard]] int32_t GetTextWidthTMM(const QString& text, const QString& font_name, int size, TFontStyles style = 0);
[[nodiscard]] int32_t GetTextHeightTMM(const QString& text, const QString& font_name, int size, TFontStyles style = 0);
