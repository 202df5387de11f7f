// Text formats between RTF and the XHTML of GAEB DA XML texts: the format in effect (`TFormat`) on a
// stack with one entry per open RTF group or XHTML element, the parsed "style" attribute (`TStyles`),
// borders and margins, and the CSS value functions. Lengths are twips, font sizes half points, colours
// 0x00BBGGRR with `kXHTMLNoColor` for none. CSS numbers are read and written with "." whatever the
// locale; pixel lengths assume 96 pixels per inch (there is no screen in the converters). Nothing here
// raises: what does not parse changes nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>
#include <QStringView>

using TColor = int32_t;
inline constexpr TColor kXHTMLNoColor = 0x1FFFFFFF;

enum TVertAlign : uint8_t { vaTop, vaMiddle, vaBottom, vaSub, vaSuper };
enum THorAlign : uint8_t { haLeft, haCenter, haRight, haJustify };
enum TFMTLastChange : uint8_t {
  flcName,
  flcColor,
  flcBack,
  flcSize,
  flcStylesBold,
  flcStylesItalic,
  flcStylesUnderline,
  flcStylesStrikeOut,
  flcWidth,
  flcVAlign,
  flcHAlign,
  flcMTop,
  flcMBottom,
  flcMLeft,
  flcMRight,
  flcIndent,
  flcLineHeight,
};
enum TBorderWidthKind : uint8_t { bwkValue, bwkThin, bwkMedium, bwkThick };
enum TBorderStyleKind : uint8_t {
  bskNone,
  bskHidden,
  bskDotted,
  bskDashed,
  bskSolid,
  bskDouble,
  bskGroove,
  bskRidge,
  bskInset,
  bskOutset,
};

class TFormat;
class TFormatStack;
class TStyles;

// Raised with the format that changed and what changed.
using TFMTChangeEvent = std::function<void(TFormat& sender, TFMTLastChange change)>;

struct TXBorder {
  int32_t Width = 0;  // twips
  TBorderWidthKind Kind = bwkValue;
  TBorderStyleKind Style = bskNone;
  TColor Color = 0;
  bool IsValid = false;
  void Clear() { *this = TXBorder(); }
};

struct TXBorders {
  TXBorder Left, Top, Right, Bottom;
  void Clear();
  // Reads border-width/-color/-style, the per-side properties and the per-side shorthands
  // ("border-left: 1pt solid red", parts in any order). The plain "border" is not read.
  void Load(const TStyles& styles);
};

struct TXMargins {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;  // twips
  bool IsValid = false;
  void Clear() { *this = TXMargins(); }
  void Load(const TStyles& styles);  // from "margin", one to four parts as in CSS
};

// One format in effect. Setters store a changed value and raise the stack's OnChanged; an equal
// value raises nothing. `Family` and `UnicodeCount` change silently.
class TFormat {
 public:
  // Style bits of `Styles`, indexed as `FontStylePart`: 0 bold, 1 italic, 2 underline, 3 strike-out.
  static constexpr uint8_t kBold = 1, kItalic = 2, kUnderline = 4, kStrikeOut = 8;

  TFormat(const TFormat&) = delete;
  TFormat& operator=(const TFormat&) = delete;

  // Name "Arial" (family "swiss") for an empty name; no styles, black on white, 12 pt, width 0.
  void DefaultFont(const QString& name);
  // Top alignment, left aligned, margins and line height 0; the first-line indent stays.
  void DefaultPara();
  // Takes over every property through the setters.
  void Assign(const TFormat& source);
  // Copies every field, raising nothing.
  void CopyFrom(const TFormat& source);
  // True when every field but the stack position equals the other format's.
  [[nodiscard]] bool SameFields(const TFormat& other) const;

  const QString& Name() const { return FName; }
  void SetName(const QString& name);
  const QString& Family() const { return FFamily; }
  uint8_t Styles() const { return FStyles; }
  void SetStyles(uint8_t styles);
  bool FontStylePart(int index) const { return (FStyles >> index) & 1; }
  void SetFontStylePart(int index, bool on);
  TColor Color() const { return FColor; }
  void SetColor(TColor color);
  TColor BackGround() const { return FBackGround; }
  void SetBackGround(TColor color);
  int32_t Size() const { return FSize; }
  void SetSize(int32_t half_points);
  int32_t Width() const { return FWidth; }
  void SetWidth(int32_t twips);
  TVertAlign VertAlign() const { return FVertAlign; }
  void SetVertAlign(TVertAlign align);
  THorAlign HorAlign() const { return FHorAlign; }
  void SetHorAlign(THorAlign align);
  int32_t MarginTop() const { return FMarginTop; }
  void SetMarginTop(int32_t twips);
  int32_t MarginRight() const { return FMarginRight; }
  void SetMarginRight(int32_t twips);
  int32_t MarginBottom() const { return FMarginBottom; }
  void SetMarginBottom(int32_t twips);
  int32_t MarginLeft() const { return FMarginLeft; }
  void SetMarginLeft(int32_t twips);
  int32_t Indent() const { return FIndent; }
  void SetIndent(int32_t twips);
  int32_t LineHeight() const { return FLineHeight; }
  void SetLineHeight(int32_t twips);
  int32_t UnicodeCount() const { return FUnicodeCount; }
  void SetUnicodeCount(int32_t count) { FUnicodeCount = count; }
  int32_t Index() const { return FIndex; }
  // The format below this one in its stack; nullptr for the first.
  TFormat* Previous() const;

  // Every character property and the alignments, non-zero widths, margins and indent, as CSS.
  QString Style() const;
  // Applies the CSS text; properties outside the vocabulary are ignored.
  void SetStyle(const QString& css);
  void ApplyStyles(const TStyles& styles);
  // Only what differs from `Previous` (all of `Style` for the first format).
  QString DifStyle() const;
  // As DifStyle, character properties only.
  QString SpanStyle() const;
  // As SpanStyle, compared with `reference` instead of Previous (all of them for nullptr).
  QString SpanStyleAgainst(const TFormat* reference) const;
  // One property text "name:value;" for `kind`, or empty (see the writers above for the flags).
  QString CSSProperty(TFMTLastChange kind, bool absolute, bool char_only) const;
  // Replaces (or appends) the property of `kind` in the list `style` by this format's absolute text;
  // returns whether `style` changed.
  bool ReplaceParStyle(TFMTLastChange kind, QString& style) const;

  bool FInTable = false;  // the paragraph belongs to a table cell

 private:
  friend class TFormatStack;
  explicit TFormat(TFormatStack* parent) : FParent(parent) {}
  void Changed(TFMTLastChange change);
  // Raises Changed for every property that differs from a blank format, in the order of Assign.
  void RaiseNonBlank();
  // Appends one "name:value;" unless the value equals `prev`'s (always with a null `prev`).
  void AppendCSSProperty(TFMTLastChange kind, const TFormat* prev, bool char_only, QString& out) const;

  TFormatStack* FParent;  // the stack that owns this format
  int32_t FMarginLeft = 0;
  int32_t FUnicodeCount = 0;
  int32_t FMarginTop = 0;
  int32_t FWidth = 0;
  int32_t FMarginBottom = 0;
  int32_t FMarginRight = 0;
  int32_t FSize = 0;
  QString FName;
  TColor FColor = 0;
  TColor FBackGround = 0;
  uint8_t FStyles = 0;
  THorAlign FHorAlign = haLeft;
  TVertAlign FVertAlign = vaTop;
  int32_t FIndex = 0;
  QString FFamily;
  int32_t FIndent = 0;
  int32_t FLineHeight = 0;
};

// The formats of the open groups; the stack owns them.
class TFormatStack {
 public:
  TFormatStack() = default;
  TFormatStack(const TFormatStack&) = delete;
  TFormatStack& operator=(const TFormatStack&) = delete;
  ~TFormatStack();

  // The top format; an empty stack gets a default format first.
  TFormat& Format();
  // The format below the top, nullptr with fewer than two.
  TFormat* PrevFormat() const;
  int Count() const { return static_cast<int>(FFormats.size()); }
  TFormat* At(int index) const { return index >= 0 && index < Count() ? FFormats[size_t(index)].get() : nullptr; }
  // A new top: a copy of the old top (raising OnChanged for every property that is not blank) or
  // the defaults.
  TFormat& Push();
  void Pop();
  void Clear();
  void Reset();

  TFMTChangeEvent OnChanged;

 private:
  std::vector<std::unique_ptr<TFormat>> FFormats;
  std::vector<std::unique_ptr<TFormat>> FSpare;  // popped formats kept for the next Push
};

// The parsed value of one "style" attribute: properties sorted by name without regard to case.
class TStyles {
 public:
  TStyles() = default;
  explicit TStyles(const QString& styles) { SetStyles(styles); }

  void Clear() { FStyles.clear(); }
  // "name: value" pieces separated by ";" or line breaks.
  void AddParams(QStringView params);
  void AddParam(QStringView param);
  void Delete(int index);
  void Delete(const QString& name);

  QString Styles() const;  // "name:value" joined by ";", no trailing ";"
  void SetStyles(const QString& styles) {
    Clear();
    AddParams(styles);
  }
  int Count() const { return static_cast<int>(FStyles.size()); }
  QString StyleIdx(int index) const;
  QString ValueIdx(int index) const;
  // Requires: 0 <= index < Count().
  const QString& NameRef(int index) const { return FStyles[size_t(index)].first; }
  const QString& ValueRef(int index) const { return FStyles[size_t(index)].second; }

  QString Style(const QString& name) const;  // empty when absent
  // Trims and collapses blanks; an existing property always takes the value, a missing one only a
  // non-empty value.
  void SetStyle(const QString& name, const QString& value);
  bool StyleExists(const QString& name) const;
  int StyleCount(const QString& name) const;  // blank-separated parts
  QString StylePart(const QString& name, int index) const;
  void SetStylePart(const QString& name, int index, const QString& value);
  QStringList StyleParts(const QString& name) const;
  void SetStyleParts(const QString& name, const QStringList& parts);
  int32_t ValueTwips(const QString& name, int index) const;
  void SetValueTwips(const QString& name, int index, int32_t twips);

  TXBorders Borders() const;
  TXMargins Margins() const;

 private:
  int Find(QStringView name, bool* found) const;

  std::vector<std::pair<QString, QString>> FStyles;  // sorted by name, case-insensitive, unique
};

// Unit Utils.XHTMLhlp: CSS values.

// True when the part of `name` before its first "-" equals `group`.
[[nodiscard]] bool CSSPropertyGroupIs(QStringView name, QStringView group);
[[nodiscard]] QString FloatToCSSNumber(int decimals, double number);
[[nodiscard]] QString TwipsToPtStr(int32_t twips, bool whole_points);
[[nodiscard]] int ScreenPixelsPerInch(bool vertical);  // 96
[[nodiscard]] int32_t PixelsToTwips(bool vertical, double pixels);
[[nodiscard]] int32_t TwipsToPixels(int32_t twips, bool vertical);
// The number and the unit of a CSS length, or nullopt.
[[nodiscard]] std::optional<std::pair<double, QString>> CSSSplitNumber(QStringView text);
[[nodiscard]] std::optional<int32_t> TryCSSLengthToTwips(QStringView text, bool vertical);
[[nodiscard]] int32_t CSSLengthToTwips(QStringView text, bool vertical);
// Whole points; `base_points` 0 means 12.
[[nodiscard]] std::optional<int32_t> CSSFontSizeToPt(QStringView text, int32_t base_points);
[[nodiscard]] QString ColorToCSS(TColor color);
// nullopt when the text is no colour; an empty text gives `current` (unchanged).
[[nodiscard]] std::optional<TColor> CSSToColor(QStringView text, TColor current);
[[nodiscard]] TXBorder& XBorderBySide(TXBorders& borders, int side);  // 0 left, 1 top, 2 right, 3 bottom
// part 0 width, 1 colour, 2 style.
void XBorderSetPart(TXBorder& border, int part, QStringView text);
[[nodiscard]] bool XBorderIsVisible(const TXBorder& border);
