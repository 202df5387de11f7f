/*
 * Turns CSS style text into character and paragraph formats and back. TStyles cuts the text into a
 * name-sorted list of names and values, which TFormat::ApplyStyles reads part by part and passes
 * to the setters. A setter stores a changed value, then reports it through OnChanged of the owning
 * TFormatStack, so the order of setter calls is the order of events. In the other direction
 * AppendCSSProperty writes one property, in full or compared with a reference format. Lengths are
 * held in twips and font sizes in half-points; the helpers at the end do the conversions.
 */
#include "text/Utils.XHTMLhlp.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "text/internal/RtfControls.h"

using text::internal::kMaxFontHalfPoints;

namespace {

// Round to nearest, halves to the even neighbour.
int32_t RoundEven(double value) {
  // In the default rounding mode nearbyint takes halves to the even neighbour: 2.5 gives 2 and 3.5
  // gives 4.
  const double r = std::nearbyint(value);
  // The range test is negated so that NaN, for which each comparison is false, also lands here and
  // gives 0. Values beyond 32 bits are held at the nearest limit, as casting them would be
  // undefined.
  if (!(r > -2147483648.0 && r < 2147483647.0)) return r > 0 ? INT32_MAX : (r < 0 ? INT32_MIN : 0);
  return static_cast<int32_t>(r);
}

// Only the space character separates parts. A tab or line break inside a value stays part of the
// text.
bool IsBlank(QChar c) { return c == u' '; }

// Splits at blanks, dropping empty parts.
QStringList SplitParts(QStringView value) {
  QStringList parts;
  qsizetype start = -1;
  // The loop runs one step past the end so that a part reaching the end is closed as well; the
  // size test comes first and keeps value[i] from being read there.
  for (qsizetype i = 0; i <= value.size(); ++i) {
    if (i == value.size() || IsBlank(value[i])) {
      if (start >= 0) parts.append(value.sliced(start, i - start).toString());
      start = -1;
    } else if (start < 0) {
      start = i;
    }
  }
  return parts;
}

// Trims and collapses runs of blanks to one blank.
QString Normalize(QStringView value) {
  // trimmed() takes every kind of white space off the ends, while the loop below collapses spaces
  // only.
  value = value.trimmed();
  QString out;
  out.reserve(value.size());
  bool blank = false;
  for (const QChar ch : value) {
    if (IsBlank(ch)) {
      blank = true;
      continue;
    }
    // The pending blank is written only when another character follows, so runs shrink to one:
    // "1pt   solid" becomes "1pt solid".
    if (blank && !out.isEmpty()) out += u' ';
    blank = false;
    out += ch;
  }
  return out;
}

// Calls `f` with each blank-separated part of `value`, without copying.
template <typename F>
void ForEachPart(QStringView value, F f) {
  // The parts are views into `value`, so its text must stay alive and unchanged while `f` uses
  // them.
  qsizetype start = -1;
  for (qsizetype i = 0; i <= value.size(); ++i) {
    if (i == value.size() || IsBlank(value[i])) {
      if (start >= 0) f(value.sliced(start, i - start));
      start = -1;
    } else if (start < 0) {
      start = i;
    }
  }
}

// "12", "10.5", "-0.75": twips / 20 with at most two decimals, exactly (1/20 = 0.05).
void AppendTwipsAsPoints(int32_t twips, QString& out) {
  // Widened to 64 bits because the smallest int32_t has no positive counterpart in 32 bits.
  int64_t t = twips;
  if (t < 0) {
    out += u'-';
    t = -t;
  }
  out += QString::number(t / 20);
  // Each twip left over is five hundredths of a point. 210 twips give 10 and 50, written "10.5"
  // without the closing zero; 201 twips give 10 and 5, written "10.05".
  const int hundredths = int(t % 20) * 5;
  if (hundredths != 0) {
    out += u'.';
    out += QChar(u'0' + hundredths / 10);
    if (hundredths % 10 != 0) out += QChar(u'0' + hundredths % 10);
  }
  out += QLatin1StringView("pt");
}

// A number of ASCII digits, "." and an optional sign, read without the locale.
bool ParseDecimal(QStringView digits, double& number) {
  char buffer[64];
  // A text that would not fit the buffer is refused, not cut, since a cut number would be a
  // different one.
  if (digits.size() >= qsizetype(sizeof buffer)) return false;
  qsizetype n = 0;
  // The narrowing loses nothing, because both callers pass only ASCII digits, dots and a sign.
  for (const QChar ch : digits) buffer[n++] = static_cast<char>(ch.unicode());
  const char* begin = buffer;
  if (n > 0 && buffer[0] == '+') ++begin;  // from_chars takes no plus sign
  const auto [end, error] = std::from_chars(begin, buffer + n, number);
  // The whole text must be used up: for "1.2.3" from_chars stops after "1.2" and the text is
  // refused.
  return error == std::errc() && end == buffer + n && std::isfinite(number);
}

// The number and unit of a CSS length without copying the unit.
bool SplitNumber(QStringView text, double& number, QStringView& unit) {
  // Only characters below the space are skipped, so a text with a leading space is not taken as a
  // number.
  qsizetype i = 0;
  while (i < text.size() && text[i].unicode() < 32) ++i;
  const qsizetype start = i;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
  const qsizetype digits = i;
  while (i < text.size() && ((text[i].isDigit() && text[i].unicode() < 128) || text[i] == u'.')) ++i;
  // Neither a digit nor a dot was found, as in "em" or "-". Callers that accept a bare "em" test
  // for it after this failure.
  if (i == digits) return false;
  if (!ParseDecimal(text.sliced(start, i - start), number)) return false;
  // Trimming lets "12 px" give the unit "px". The unit is a view into `text` and is valid only as
  // long as that text.
  unit = text.sliced(i).trimmed();
  return true;
}

// Case-insensitive equality; ASCII letters are folded directly, anything else goes to Qt.
bool SameText(QStringView a, QStringView b) {
  // Texts of different length never match, which also makes this a cheap first test for the
  // keyword lookups.
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    const char16_t x = a[i].unicode(), y = b[i].unicode();
    if (x == y) continue;
    // The first differing pair that is not plain ASCII hands the whole comparison to Qt, which
    // knows the case rules for such letters.
    if (x >= 0x80 || y >= 0x80) return a.compare(b, Qt::CaseInsensitive) == 0;
    const char16_t lx = (x >= u'A' && x <= u'Z') ? char16_t(x + 32) : x;
    const char16_t ly = (y >= u'A' && y <= u'Z') ? char16_t(y + 32) : y;
    if (lx != ly) return false;
  }
  return true;
}

// One row of a table used both ways: ColorToCSS writes the name for an exactly equal value, and
// CSSToColor accepts the name in any letter case.
struct NamedColor {
  const char16_t* name;
  TColor value;
};
// Values are 0x00BBGGRR.
constexpr NamedColor kNamedColors[] = {
    {u"black", 0x000000},  {u"maroon", 0x000080},  {u"red", 0x0000FF},    {u"green", 0x008000},
    {u"olive", 0x008080},  {u"lime", 0x00FF00},    {u"yellow", 0x00FFFF}, {u"navy", 0x800000},
    {u"purple", 0x800080}, {u"teal", 0x808000},    {u"gray", 0x808080},   {u"silver", 0xC0C0C0},
    {u"blue", 0xFF0000},   {u"fuchsia", 0xFF00FF}, {u"aqua", 0xFFFF00},   {u"white", 0xFFFFFF},
};

// Underline and strike-out share one CSS property, so kWriteOrder lists only one of them. The null
// for the line height makes AppendCSSProperty and ReplaceParStyle leave it out of style texts,
// although ApplyStyles reads it.
const char16_t* PropertyName(TFMTLastChange kind) {
  switch (kind) {
    case flcName:
      return u"font-family";
    case flcColor:
      return u"color";
    case flcBack:
      return u"background";
    case flcSize:
      return u"font-size";
    case flcStylesBold:
      return u"font-weight";
    case flcStylesItalic:
      return u"font-style";
    case flcStylesUnderline:
    case flcStylesStrikeOut:
      return u"text-decoration";
    case flcWidth:
      return u"width";
    case flcVAlign:
      return u"vertical-align";
    case flcHAlign:
      return u"text-align";
    case flcMTop:
      return u"margin-top";
    case flcMBottom:
      return u"margin-bottom";
    case flcMLeft:
      return u"margin-left";
    case flcMRight:
      return u"margin-right";
    case flcIndent:
      return u"text-indent";
    case flcLineHeight:
      return nullptr;
  }
  return nullptr;
}

// The order in which style texts list their properties.
constexpr TFMTLastChange kWriteOrder[] = {flcName,  flcSize, flcStylesItalic, flcStylesBold, flcStylesUnderline,
                                          flcColor, flcBack, flcVAlign,       flcHAlign,     flcWidth,
                                          flcMLeft, flcMTop, flcMBottom,      flcMRight,     flcIndent};

// The enum value is the index, so the words must stay in the order of TVertAlign. There is no
// range check: a value past the last word must not be passed.
const char16_t* VertAlignWord(TVertAlign a) {
  static const char16_t* const kWords[] = {u"top", u"middle", u"bottom", u"sub", u"super"};
  return kWords[a];
}
// The same rule holds here: the words follow the order of THorAlign, and ApplyStyles searches them
// by walking the enum from haLeft to haJustify.
const char16_t* HorAlignWord(THorAlign a) {
  static const char16_t* const kWords[] = {u"left", u"center", u"right", u"justify"};
  return kWords[a];
}

// Gives the RTF family word for a font name. The whole name must match, in any letter case; any
// name outside this short list gets "nil", the RTF word for an unknown family.
QString FamilyOf(const QString& name) {
  if (SameText(name, u"Arial") || SameText(name, u"Lucida Sans Unicode") || SameText(name, u"Verdana")) {
    return QStringLiteral("swiss");
  }
  if (SameText(name, u"Times New Roman")) return QStringLiteral("roman");
  if (SameText(name, u"Courier New")) return QStringLiteral("modern");
  return QStringLiteral("nil");
}

// The ";"-separated items of a style text, without empty items.
QStringList StyleItems(const QString& style) {
  QStringList items;
  for (const QStringView item : QStringView(style).split(u';')) {
    // An item keeps its own spacing, because ReplaceParStyle writes the items it does not touch
    // back as they were.
    if (!item.trimmed().isEmpty()) items.append(item.toString());
  }
  return items;
}

// "none" counts as a style word here so that TXBorders::Load does not try it as a colour.
// XBorderSetPart has no entry for it and leaves the border as it is.
bool IsBorderStyleWord(QStringView text) {
  static const char16_t* const kWords[] = {u"none",   u"hidden", u"dotted", u"dashed", u"solid",
                                           u"double", u"groove", u"ridge",  u"inset",  u"outset"};
  for (const char16_t* w : kWords) {
    if (SameText(text, QStringView(w))) return true;
  }
  return false;
}

// Accepts the same texts as the width part of XBorderSetPart; the two must stay in step, or a
// shorthand value would be sorted to the wrong part.
bool IsBorderWidth(QStringView text) {
  return TryCSSLengthToTwips(text, true).has_value() || SameText(text, u"thin") || SameText(text, u"medium") ||
         SameText(text, u"thick");
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// TFormat

void TFormat::Changed(TFMTLastChange change) {
  // A format without a parent is silent. TFormatStack::Push relies on this when it sets defaults
  // without raising events.
  if (FParent && FParent->OnChanged) FParent->OnChanged(*this, change);
}

// Builds a setter that does nothing for an equal value. The field is stored before Changed is
// called, so a handler reading the format sees the new value.
#define RUZU_SETTER(Setter, Field, Type, Kind) \
  void TFormat::Setter(Type value) {           \
    if (Field == value) return;                \
    Field = value;                             \
    Changed(Kind);                             \
  }
RUZU_SETTER(SetColor, FColor, TColor, flcColor)
RUZU_SETTER(SetBackGround, FBackGround, TColor, flcBack)

void TFormat::SetSize(int32_t half_points) {
  // Clamping comes before the comparison, so an out-of-range request that ends at the present size
  // raises no event: -5 on a size of 0 changes nothing.
  half_points = std::clamp<int32_t>(half_points, 0, kMaxFontHalfPoints);
  if (FSize == half_points) return;
  FSize = half_points;
  Changed(flcSize);
}

RUZU_SETTER(SetWidth, FWidth, int32_t, flcWidth)
RUZU_SETTER(SetVertAlign, FVertAlign, TVertAlign, flcVAlign)
RUZU_SETTER(SetHorAlign, FHorAlign, THorAlign, flcHAlign)
RUZU_SETTER(SetMarginTop, FMarginTop, int32_t, flcMTop)
RUZU_SETTER(SetMarginRight, FMarginRight, int32_t, flcMRight)
RUZU_SETTER(SetMarginBottom, FMarginBottom, int32_t, flcMBottom)
RUZU_SETTER(SetMarginLeft, FMarginLeft, int32_t, flcMLeft)
RUZU_SETTER(SetIndent, FIndent, int32_t, flcIndent)
RUZU_SETTER(SetLineHeight, FLineHeight, int32_t, flcLineHeight)
#undef RUZU_SETTER

void TFormat::SetName(const QString& name) {
  if (FName == name) return;
  FName = name;
  // The family follows from the name and is set before the event, so a handler finds the two in
  // agreement.
  FFamily = FamilyOf(name);
  Changed(flcName);
}

// Bit 0 is bold, 1 italic, 2 underline and 3 strike-out. The change kind is computed as
// flcStylesBold plus the index, so those four kinds must stay consecutive and in this order.
void TFormat::SetFontStylePart(int index, bool on) {
  const uint8_t bit = uint8_t(1u << index);
  const uint8_t styles = on ? uint8_t(FStyles | bit) : uint8_t(FStyles & ~bit);
  if (styles == FStyles) return;
  FStyles = styles;
  Changed(static_cast<TFMTLastChange>(flcStylesBold + index));
}

void TFormat::SetStyles(uint8_t styles) {
  // Going bit by bit raises a separate event for each style that really changes, up to four. Bits
  // above the fourth are ignored.
  for (int i = 0; i < 4; ++i) SetFontStylePart(i, (styles >> i) & 1);
}

void TFormat::DefaultFont(const QString& name) {
  // The standard font is Arial at 24 half-points, which is 12 points, black on white. The setters
  // are used, so on a format with a listening parent each value that differs raises its event.
  SetName(name.isEmpty() ? QStringLiteral("Arial") : name);
  SetStyles(0);
  SetColor(0);
  SetBackGround(0xFFFFFF);
  SetSize(24);
  SetWidth(0);
}

void TFormat::DefaultPara() {
  SetVertAlign(vaTop);
  SetHorAlign(haLeft);
  SetMarginTop(0);
  SetMarginRight(0);
  SetMarginBottom(0);
  SetMarginLeft(0);
  SetLineHeight(0);
}

// Copies through the setters, so only differing properties raise events, and a handler called
// midway sees a format that is partly old and partly new. CopyFrom is the silent counterpart.
void TFormat::Assign(const TFormat& source) {
  SetName(source.FName);
  // SetName derives the family from the name, or returns early for an equal name; the source may
  // hold another family, so it is copied explicitly.
  FFamily = source.FFamily;
  SetColor(source.FColor);
  SetBackGround(source.FBackGround);
  SetSize(source.FSize);
  SetStyles(source.FStyles);
  SetWidth(source.FWidth);
  SetVertAlign(source.FVertAlign);
  SetHorAlign(source.FHorAlign);
  SetMarginTop(source.FMarginTop);
  SetMarginBottom(source.FMarginBottom);
  SetMarginLeft(source.FMarginLeft);
  SetMarginRight(source.FMarginRight);
  SetIndent(source.FIndent);
  SetLineHeight(source.FLineHeight);
  // These last two fields have no change kind and are copied without an event.
  FUnicodeCount = source.FUnicodeCount;
  FInTable = source.FInTable;
}

// Changes no field; it reports the present values as if each had just been set on a format of
// zeros. Blank means zero here, not the defaults of DefaultFont, so a white background (0xFFFFFF)
// is reported. The order of the tests must match the setter calls in Assign.
void TFormat::RaiseNonBlank() {
  if (!FName.isEmpty()) Changed(flcName);
  if (FColor != 0) Changed(flcColor);
  if (FBackGround != 0) Changed(flcBack);
  if (FSize != 0) Changed(flcSize);
  for (int i = 0; i < 4; ++i) {
    if (FontStylePart(i)) Changed(static_cast<TFMTLastChange>(flcStylesBold + i));
  }
  if (FWidth != 0) Changed(flcWidth);
  if (FVertAlign != vaTop) Changed(flcVAlign);
  if (FHorAlign != haLeft) Changed(flcHAlign);
  if (FMarginTop != 0) Changed(flcMTop);
  if (FMarginBottom != 0) Changed(flcMBottom);
  if (FMarginLeft != 0) Changed(flcMLeft);
  if (FMarginRight != 0) Changed(flcMRight);
  if (FIndent != 0) Changed(flcIndent);
  if (FLineHeight != 0) Changed(flcLineHeight);
}

// Covers the same fields as CopyFrom, so a copy compares equal; a new field belongs in both. The
// parent and the stack index are left out, so formats from different places can match. The name is
// compared with letter case, unlike in AppendCSSProperty.
bool TFormat::SameFields(const TFormat& o) const {
  return FMarginLeft == o.FMarginLeft && FUnicodeCount == o.FUnicodeCount && FMarginTop == o.FMarginTop &&
         FWidth == o.FWidth && FMarginBottom == o.FMarginBottom && FMarginRight == o.FMarginRight && FSize == o.FSize &&
         FColor == o.FColor && FBackGround == o.FBackGround && FStyles == o.FStyles && FHorAlign == o.FHorAlign &&
         FVertAlign == o.FVertAlign && FInTable == o.FInTable && FIndent == o.FIndent && FLineHeight == o.FLineHeight &&
         FName == o.FName && FFamily == o.FFamily;
}

// Raises no events and leaves FParent and FIndex alone, so the target keeps its own place in its
// stack.
void TFormat::CopyFrom(const TFormat& source) {
  FMarginLeft = source.FMarginLeft;
  FUnicodeCount = source.FUnicodeCount;
  FMarginTop = source.FMarginTop;
  FWidth = source.FWidth;
  FMarginBottom = source.FMarginBottom;
  FMarginRight = source.FMarginRight;
  FSize = source.FSize;
  FName = source.FName;
  FColor = source.FColor;
  FBackGround = source.FBackGround;
  FStyles = source.FStyles;
  FHorAlign = source.FHorAlign;
  FVertAlign = source.FVertAlign;
  FInTable = source.FInTable;
  FFamily = source.FFamily;
  FIndent = source.FIndent;
  FLineHeight = source.FLineHeight;
}

// Without a parent there is no predecessor, and DifStyle and SpanStyle then write as if nothing
// came before.
TFormat* TFormat::Previous() const { return FParent ? FParent->At(FIndex - 1) : nullptr; }

QString TFormat::CSSProperty(TFMTLastChange kind, bool absolute, bool char_only) const {
  QString out;
  AppendCSSProperty(kind, absolute ? nullptr : Previous(), char_only, out);
  return out;
}

// Appends "name:value;" or nothing at all. A null `prev` means there is nothing to compare with,
// so fonts, colours and alignments are written whatever their value. The first switch decides
// whether to write, the second writes the value; a new kind needs a case in both.
void TFormat::AppendCSSProperty(TFMTLastChange kind, const TFormat* prev, bool char_only, QString& out) const {
  const char16_t* name = PropertyName(kind);
  if (!name) return;
  // The vertical position (superscript, subscript) belongs to the characters, not the paragraph.
  const bool is_char = kind <= flcStylesStrikeOut || kind == flcVAlign;
  // With `char_only`, widths, margins, indent and text alignment are dropped, which is what the
  // span writers ask for.
  if (char_only && !is_char) return;
  bool same = false;
  int32_t twips = 0;
  switch (kind) {
    case flcName:
      // Font names that differ only in letter case count as the same font.
      same = prev && SameText(prev->FName, FName);
      break;
    case flcSize:
      same = prev && prev->FSize == FSize;
      break;
    case flcStylesBold:
      same = prev && prev->FontStylePart(0) == FontStylePart(0);
      break;
    case flcStylesItalic:
      same = prev && prev->FontStylePart(1) == FontStylePart(1);
      break;
    case flcStylesUnderline:
    case flcStylesStrikeOut:
      // The exclusive-or leaves the bits that differ, and the mask keeps the two decorations. A
      // change of bold alone therefore does not write text-decoration.
      same = prev && ((prev->FStyles ^ FStyles) & (kUnderline | kStrikeOut)) == 0;
      break;
    case flcColor:
      same = prev && prev->FColor == FColor;
      break;
    case flcBack:
      same = prev && prev->FBackGround == FBackGround;
      break;
    case flcVAlign:
      same = prev && prev->FVertAlign == FVertAlign;
      break;
    case flcHAlign:
      same = prev && prev->FHorAlign == FHorAlign;
      break;
    case flcWidth:
    case flcMLeft:
    case flcMTop:
    case flcMBottom:
    case flcMRight:
    case flcIndent:
      twips = kind == flcWidth     ? FWidth
              : kind == flcMLeft   ? FMarginLeft
              : kind == flcMTop    ? FMarginTop
              : kind == flcMBottom ? FMarginBottom
              : kind == flcMRight  ? FMarginRight
                                   : FIndent;
      same = twips == 0;  // these are written whenever they are set
      break;
    case flcLineHeight:
      same = true;
      break;
  }
  if (same) return;
  out += QStringView(name);
  out += u':';
  switch (kind) {
    case flcName:
      out += FName;
      break;
    case flcSize:
      // A half-point is 10 twips: a size of 25 becomes 250 twips and is written "12.5pt".
      AppendTwipsAsPoints(FSize * 10, out);
      break;
    case flcStylesBold:
      out += FontStylePart(0) ? QLatin1StringView("bold") : QLatin1StringView("normal");
      break;
    case flcStylesItalic:
      out += FontStylePart(1) ? QLatin1StringView("italic") : QLatin1StringView("normal");
      break;
    case flcStylesUnderline:
    case flcStylesStrikeOut:
      // Both decorations must go into one value, since in CSS a second text-decoration would
      // replace the first.
      if (FontStylePart(2) && FontStylePart(3)) {
        out += QLatin1StringView("underline line-through");
      } else if (FontStylePart(2)) {
        out += QLatin1StringView("underline");
      } else if (FontStylePart(3)) {
        out += QLatin1StringView("line-through");
      } else {
        out += QLatin1StringView("none");
      }
      break;
    case flcColor:
      out += ColorToCSS(FColor);
      break;
    case flcBack:
      out += ColorToCSS(FBackGround);
      break;
    case flcVAlign:
      out += QStringView(VertAlignWord(FVertAlign));
      break;
    case flcHAlign:
      out += QStringView(HorAlignWord(FHorAlign));
      break;
    default:
      // Only the six lengths reach this point, with the value picked in the first switch.
      AppendTwipsAsPoints(twips, out);
      break;
  }
  out += u';';
}

// Writes against no reference. A format with just the stack's defaults gives
// "font-family:Arial;font-size:12pt;font-style:normal;font-weight:normal;text-decoration:none;color:black;background:white;vertical-align:top;text-align:left;",
// with the zero lengths left out.
QString TFormat::Style() const {
  QString out;
  out.reserve(200);
  for (const TFMTLastChange kind : kWriteOrder) AppendCSSProperty(kind, nullptr, false, out);
  return out;
}

QString TFormat::DifStyle() const {
  QString out;
  // Looked up once, as the reference is the same for the whole list of properties.
  const TFormat* prev = Previous();
  for (const TFMTLastChange kind : kWriteOrder) AppendCSSProperty(kind, prev, false, out);
  return out;
}

QString TFormat::SpanStyle() const { return SpanStyleAgainst(Previous()); }

// Writes only character properties that differ from `reference`; equal formats give an empty text,
// and a null reference gives every character property.
QString TFormat::SpanStyleAgainst(const TFormat* reference) const {
  QString out;
  for (const TFMTLastChange kind : kWriteOrder) AppendCSSProperty(kind, reference, true, out);
  return out;
}

// Replaces one property inside an existing style text and leaves the others in their order. With a
// width of 400 twips, "color:red;width:10pt" becomes "color:red;width:20pt;"; with a width of 0 it
// becomes "color:red;". The result is true when the text changed.
bool TFormat::ReplaceParStyle(TFMTLastChange kind, QString& style) const {
  const char16_t* name = PropertyName(kind);
  if (!name) return false;
  // Taken absolutely, so the value does not depend on the stack. An empty result, as for a zero
  // length, means that the item is to be removed.
  const QString replacement = CSSProperty(kind, true, false);
  const QString item_text = replacement.isEmpty() ? QString() : replacement.chopped(1);  // without ";"
  QStringList items = StyleItems(style);
  bool found = false;
  for (qsizetype i = 0; i < items.size(); ++i) {
    const qsizetype colon = items[i].indexOf(u':');
    // An item without a colon is compared as a whole, so a bare property name is replaced too.
    const QStringView item_name = QStringView(items[i]).first(colon < 0 ? items[i].size() : colon).trimmed();
    if (SameText(item_name, QStringView(name))) {
      found = true;
      if (item_text.isEmpty()) {
        items.removeAt(i);
      } else {
        items[i] = item_text;
      }
      // Only the first match is handled. Leaving the loop here also means that removeAt cannot
      // upset the running index.
      break;
    }
  }
  if (!found && !item_text.isEmpty()) items.append(item_text);
  QString result;
  for (const QString& item : items) result += item + u';';
  // The rebuilt text ends each item with ";", so a text that lacked the last one counts as changed
  // even when the value is the same.
  if (result == style) return false;
  style = result;
  return true;
}

// Works on top of the present format: properties the text does not name keep their values. TStyles
// sorts by name, so setters and events run in alphabetical order, not in that of the text.
void TFormat::SetStyle(const QString& css) { ApplyStyles(TStyles(css)); }

namespace {

// The properties ApplyStyles can act on. kOther stands for all remaining names, which it skips.
enum class CssProperty : uint8_t {
  kOther,
  kFontFamily,
  kFontSize,
  kFontWeight,
  kFontStyle,
  kTextDecoration,
  kColor,
  kBackground,
  kVerticalAlign,
  kTextAlign,
  kWidth,
  kMarginTop,
  kMarginRight,
  kMarginBottom,
  kMarginLeft,
  kTextIndent,
  kLineHeight,
};

// The property of the vocabulary named `name` (any letter case); the length picks the candidates.
CssProperty PropertyOf(QStringView name) {
  struct Entry {
    std::u16string_view name;
    CssProperty property;
  };
  static const Entry kEntries[] = {
      {u"font-family", CssProperty::kFontFamily},         {u"font-size", CssProperty::kFontSize},
      {u"font-weight", CssProperty::kFontWeight},         {u"font-style", CssProperty::kFontStyle},
      {u"text-decoration", CssProperty::kTextDecoration}, {u"color", CssProperty::kColor},
      {u"background", CssProperty::kBackground},          {u"vertical-align", CssProperty::kVerticalAlign},
      {u"text-align", CssProperty::kTextAlign},           {u"width", CssProperty::kWidth},
      {u"margin-top", CssProperty::kMarginTop},           {u"margin-right", CssProperty::kMarginRight},
      {u"margin-bottom", CssProperty::kMarginBottom},     {u"margin-left", CssProperty::kMarginLeft},
      {u"text-indent", CssProperty::kTextIndent},         {u"line-height", CssProperty::kLineHeight},
  };
  for (const Entry& e : kEntries) {
    if (qsizetype(e.name.size()) == name.size() && SameText(QStringView(e.name.data(), name.size()), name)) {
      return e.property;
    }
  }
  return CssProperty::kOther;
}

}  // namespace

// Each value is read as blank-separated parts, and parts that are not understood are passed over.
// Where several parts fit, the last one wins. A property without a single usable part leaves the
// format unchanged.
void TFormat::ApplyStyles(const TStyles& styles) {
  for (int i = 0; i < styles.Count(); ++i) {
    const QString& value = styles.ValueRef(i);
    switch (PropertyOf(styles.NameRef(i))) {
      case CssProperty::kFontFamily:
        SetName(value);
        break;
      case CssProperty::kFontSize: {
        // Collected first and set once after the loop, so relative sizes are all taken from the
        // old size and at most one event is raised.
        std::optional<int32_t> points;
        ForEachPart(value, [&](QStringView part) {
          // The base is the present size in points. At 24 half-points "150%" means 1.5 times 12,
          // so 18 points, stored as 36.
          if (auto p = CSSFontSizeToPt(part, FSize / 2)) points = p;
        });
        // The limit is applied in points and before doubling, so a saturated result of
        // CSSFontSizeToPt cannot overflow.
        if (points) SetSize(static_cast<int32_t>(2 * std::clamp<int64_t>(*points, 0, kMaxFontHalfPoints / 2)));
        break;
      }
      case CssProperty::kFontWeight:
        ForEachPart(value, [&](QStringView part) {
          if (SameText(part, u"bold")) SetFontStylePart(0, true);
          if (SameText(part, u"normal")) SetFontStylePart(0, false);
        });
        break;
      case CssProperty::kFontStyle:
        ForEachPart(value, [&](QStringView part) {
          if (SameText(part, u"italic")) SetFontStylePart(1, true);
          if (SameText(part, u"normal")) SetFontStylePart(1, false);
        });
        break;
      case CssProperty::kTextDecoration:
        // The parts act in turn: "underline line-through" sets both, and "underline none" ends
        // with neither. Without "none", a decoration that was already on stays on.
        ForEachPart(value, [&](QStringView part) {
          if (SameText(part, u"underline")) SetFontStylePart(2, true);
          if (SameText(part, u"line-through")) SetFontStylePart(3, true);
          if (SameText(part, u"none")) {
            SetFontStylePart(2, false);
            SetFontStylePart(3, false);
          }
        });
        break;
      case CssProperty::kColor:
      case CssProperty::kBackground: {
        const bool back = PropertyOf(styles.NameRef(i)) == CssProperty::kBackground;
        std::optional<TColor> color;
        ForEachPart(value, [&](QStringView part) {
          if (auto c = CSSToColor(part, back ? FBackGround : FColor)) color = c;
        });
        // "transparent" also arrives here as a colour, with the value kXHTMLNoColor.
        if (color) back ? SetBackGround(*color) : SetColor(*color);
        break;
      }
      case CssProperty::kVerticalAlign:
        ForEachPart(value, [&](QStringView part) {
          // Relies on the enum values being consecutive from vaTop to vaSuper, just as the word
          // table does.
          for (int a = vaTop; a <= vaSuper; ++a) {
            if (SameText(part, QStringView(VertAlignWord(TVertAlign(a))))) SetVertAlign(TVertAlign(a));
          }
        });
        break;
      case CssProperty::kTextAlign:
        ForEachPart(value, [&](QStringView part) {
          for (int a = haLeft; a <= haJustify; ++a) {
            if (SameText(part, QStringView(HorAlignWord(THorAlign(a))))) SetHorAlign(THorAlign(a));
          }
        });
        break;
      case CssProperty::kOther:
        break;
      // What is left are the properties holding one length. Their setters share a signature, so
      // the inner switch picks the setter and the parsing below is written once.
      default: {
        void (TFormat::*setter)(int32_t) = nullptr;
        switch (PropertyOf(styles.NameRef(i))) {
          case CssProperty::kWidth:
            setter = &TFormat::SetWidth;
            break;
          case CssProperty::kMarginTop:
            setter = &TFormat::SetMarginTop;
            break;
          case CssProperty::kMarginRight:
            setter = &TFormat::SetMarginRight;
            break;
          case CssProperty::kMarginBottom:
            setter = &TFormat::SetMarginBottom;
            break;
          case CssProperty::kMarginLeft:
            setter = &TFormat::SetMarginLeft;
            break;
          case CssProperty::kTextIndent:
            setter = &TFormat::SetIndent;
            break;
          default:
            // Line height is the only property left for this branch. Another length property added
            // to the enum needs its own case above, or it would set the line height.
            setter = &TFormat::SetLineHeight;
            break;
        }
        std::optional<int32_t> twips;
        ForEachPart(value, [&](QStringView part) {
          if (auto t = TryCSSLengthToTwips(part, false)) twips = t;
        });
        if (twips) (this->*setter)(*twips);
        break;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------------
// TFormatStack

TFormatStack::~TFormatStack() { Clear(); }

// Never fails: an empty stack first gets a format with defaults. The formats are held by pointer,
// so the reference stays good when further formats are pushed.
TFormat& TFormatStack::Format() {
  if (FFormats.empty()) Push();
  return *FFormats.back();
}

// The entry below the top, or null when there are fewer than two.
TFormat* TFormatStack::PrevFormat() const {
  return FFormats.size() < 2 ? nullptr : FFormats[FFormats.size() - 2].get();
}

TFormat& TFormatStack::Push() {
  std::unique_ptr<TFormat> format;
  if (!FSpare.empty()) {
    format = std::move(FSpare.back());  // a popped format is reused
    FSpare.pop_back();
  } else {
    format = std::unique_ptr<TFormat>(new TFormat(this));
  }
  // The index is set before any event is raised, so a handler that calls Previous() asks for the
  // entry this format was copied from.
  format->FIndex = Count();
  if (!FFormats.empty()) {
    // The same as Assign onto a blank format: a copy, and one event per property that is not blank,
    // in the order of Assign.
    format->CopyFrom(*FFormats.back());
    // All fields are already copied, so a handler sees the complete format from the first event
    // on. The format is not yet on the stack at this moment; Format() would still return the one
    // below.
    if (OnChanged) format->RaiseNonBlank();
  } else {
    // Defaults are set before the format joins the stack, silently as for a blank start.
    format->CopyFrom(TFormat(nullptr));
    format->FParent = nullptr;
    format->DefaultFont(QString());
    format->DefaultPara();
    format->FUnicodeCount = 1;
    format->FParent = this;
  }
  FFormats.push_back(std::move(format));
  return *FFormats.back();
}

// The format is kept for the next Push instead of being freed. A reference to it therefore shows
// other values once it is reused. No event tells of the return to the format below.
void TFormatStack::Pop() {
  if (FFormats.empty()) return;
  FSpare.push_back(std::move(FFormats.back()));
  FFormats.pop_back();
}

// Frees the formats on the stack, so references to them end here; the spare ones are kept for
// later pushes.
void TFormatStack::Clear() { FFormats.clear(); }

void TFormatStack::Reset() {
  Clear();
  Push();
}

// ---------------------------------------------------------------------------------------------------
// TStyles

int TStyles::Find(QStringView name, bool* found) const {
  // FStyles is kept sorted by name without regard to case, which this binary search needs. The
  // index returned is that of the match or, when `found` is false, the place where SetStyle must
  // insert to keep the order.
  const auto it = std::lower_bound(FStyles.begin(), FStyles.end(), name, [](const auto& entry, QStringView key) {
    return QStringView(entry.first).compare(key, Qt::CaseInsensitive) < 0;
  });
  *found = it != FStyles.end() && SameText(it->first, name);
  return static_cast<int>(it - FStyles.begin());
}

void TStyles::AddParams(QStringView params) {
  qsizetype start = 0;
  for (qsizetype i = 0; i <= params.size(); ++i) {
    // Line breaks separate items just as ";" does. The step past the end closes the last item when
    // no separator follows it.
    if (i == params.size() || params[i] == u';' || params[i] == u'\n' || params[i] == u'\r') {
      if (i > start) AddParam(params.sliced(start, i - start));
      start = i + 1;
    }
  }
}

void TStyles::AddParam(QStringView param) {
  const qsizetype colon = param.indexOf(u':');
  // An item with no colon, or with nothing before it, is ignored. Only the first colon separates,
  // so a value may contain more of them.
  if (colon <= 0) return;
  const QString name = param.first(colon).trimmed().toString();
  if (name.isEmpty()) return;
  // Decorations add up: "text-decoration:underline;text-decoration:line-through" means both.
  if (SameText(name, u"text-decoration")) {
    const QString earlier = Style(name);
    if (!earlier.isEmpty()) {
      // The older value stays in front, so a later "none" still has the last word: the joined
      // "underline none" makes ApplyStyles clear both decorations.
      SetStyle(name, earlier + u' ' + param.sliced(colon + 1).toString());
      return;
    }
  }
  // For all other names a repeated property replaces the earlier value.
  SetStyle(name, param.sliced(colon + 1).toString());
}

void TStyles::Delete(int index) {
  if (index >= 0 && index < Count()) FStyles.erase(FStyles.begin() + index);
}

void TStyles::Delete(const QString& name) {
  bool found = false;
  const int index = Find(name, &found);
  if (found) Delete(index);
}

// Written in name order and without a closing ";", unlike the texts TFormat::Style builds.
QString TStyles::Styles() const {
  QString out;
  for (const auto& [name, value] : FStyles) {
    if (!out.isEmpty()) out += u';';
    out += name + u':' + value;
  }
  return out;
}

// An index out of range gives an empty text, here and in ValueIdx.
QString TStyles::StyleIdx(int index) const {
  return index >= 0 && index < Count() ? FStyles[size_t(index)].first : QString();
}
QString TStyles::ValueIdx(int index) const {
  return index >= 0 && index < Count() ? FStyles[size_t(index)].second : QString();
}

// A missing property and one with an empty value both give an empty text; StyleExists tells them
// apart.
QString TStyles::Style(const QString& name) const {
  bool found = false;
  const int index = Find(name, &found);
  return found ? FStyles[size_t(index)].second : QString();
}

// An empty value never creates an entry, but it does empty an existing one, which then stays in
// the list and is still found by StyleExists. Delete removes the entry itself.
void TStyles::SetStyle(const QString& name, const QString& value) {
  const QString normalized = Normalize(value);
  bool found = false;
  const int index = Find(name, &found);
  if (found) {
    FStyles[size_t(index)].second = normalized;
  } else if (!normalized.isEmpty()) {
    FStyles.insert(FStyles.begin() + index, {name, normalized});
  }
}

bool TStyles::StyleExists(const QString& name) const {
  bool found = false;
  Find(name, &found);
  return found;
}

int TStyles::StyleCount(const QString& name) const { return static_cast<int>(StyleParts(name).size()); }
QStringList TStyles::StyleParts(const QString& name) const { return SplitParts(Style(name)); }

QString TStyles::StylePart(const QString& name, int index) const {
  const QStringList parts = StyleParts(name);
  return index >= 0 && index < parts.size() ? parts[index] : QString();
}

void TStyles::SetStylePart(const QString& name, int index, const QString& value) {
  const QString normalized = Normalize(value);
  QStringList parts = StyleParts(name);
  // Any index outside the list appends: index 5 on a value with two parts makes a third part and
  // leaves no gap.
  if (index < 0 || index >= parts.size()) {
    if (normalized.isEmpty()) return;
    parts.append(normalized);
  } else if (normalized.isEmpty()) {
    // An empty value removes the part, and those after it move down by one.
    parts.removeAt(index);
  } else {
    parts[index] = normalized;
  }
  SetStyle(name, parts.join(u' '));
}

// Empty parts are dropped, so the stored positions can differ from those in `parts`.
void TStyles::SetStyleParts(const QString& name, const QStringList& parts) {
  QStringList kept;
  for (const QString& part : parts) {
    const QString normalized = Normalize(part);
    if (!normalized.isEmpty()) kept.append(normalized);
  }
  SetStyle(name, kept.join(u' '));
}

// A missing or unreadable part gives 0, the same as a real zero length.
int32_t TStyles::ValueTwips(const QString& name, int index) const {
  return CSSLengthToTwips(StylePart(name, index), true);
}

// The text holds the exact twips: 30 is stored as "1.5pt" and read back as 30.
void TStyles::SetValueTwips(const QString& name, int index, int32_t twips) {
  SetStylePart(name, index, TwipsToPtStr(twips, false));
}

// Parsed anew on each call. The result is a separate object, and changes to it do not reach the
// style list.
TXBorders TStyles::Borders() const {
  TXBorders borders;
  borders.Load(*this);
  return borders;
}

TXMargins TStyles::Margins() const {
  TXMargins margins;
  margins.Load(*this);
  return margins;
}

// ---------------------------------------------------------------------------------------------------
// Borders and margins

namespace {

// Distributes one to four parts to top, right, bottom, left as CSS does; other counts give nothing.
template <typename Apply>
void DistributeSides(const QStringList& parts, Apply apply) {
  // Sides in the order top, right, bottom, left; each entry picks the part index.
  static const int kPick[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
  const qsizetype n = parts.size();
  if (n < 1 || n > 4) return;
  // The row is chosen by the number of parts. "1pt 2pt" uses {0, 1, 0, 1}: top and bottom get 1pt,
  // right and left 2pt. With three parts the left side takes the value of the right.
  for (int side = 0; side < 4; ++side) apply(side, parts[kPick[n - 1][side]]);
}

}  // namespace

void TXBorders::Clear() { *this = TXBorders(); }

// Each part is applied from the general to the particular: first the four-side list such as
// "border-width", then for each side either "border-left-width" or, without it, the shorthand
// "border-left". The more particular setting wins whatever the order in the text was.
void TXBorders::Load(const TStyles& styles) {
  Clear();
  static const char16_t* const kPartNames[3] = {u"width", u"color", u"style"};
  static const char16_t* const kSideNames[4] = {u"left", u"top", u"right", u"bottom"};
  // DistributeSides counts top, right, bottom, left; XBorderBySide counts left, top, right, bottom.
  static const int kCssSideToOurs[4] = {1, 2, 3, 0};
  for (int part = 0; part < 3; ++part) {
    const QString part_name = QString::fromUtf16(kPartNames[part]);
    DistributeSides(styles.StyleParts(QStringLiteral("border-") + part_name), [&](int css_side, const QString& value) {
      XBorderSetPart(XBorderBySide(*this, kCssSideToOurs[css_side]), part, value);
    });
    for (int side = 0; side < 4; ++side) {
      const QString side_name = QString::fromUtf16(kSideNames[side]);
      const QString specific = styles.Style(QStringLiteral("border-") + side_name + u'-' + part_name).trimmed();
      TXBorder& border = XBorderBySide(*this, side);
      if (!specific.isEmpty()) {
        XBorderSetPart(border, part, specific);
        // A particular setting that is present keeps the shorthand out, even if XBorderSetPart
        // could not read it.
        continue;
      }
      // The shorthand lists width, style and colour in any order: each part is taken by its kind.
      for (const QString& value : styles.StyleParts(QStringLiteral("border-") + side_name)) {
        // Anything that is neither a style word nor a width is tried as a colour. For "1pt solid
        // red" the width pass takes only "1pt", the colour pass "red" and the style pass "solid".
        const int kind = IsBorderStyleWord(value) ? 2 : IsBorderWidth(value) ? 0 : 1;
        if (kind == part) XBorderSetPart(border, part, value);
      }
    }
  }
}

void TXMargins::Load(const TStyles& styles) {
  Clear();
  DistributeSides(styles.StyleParts(QStringLiteral("margin")), [&](int css_side, const QString& value) {
    const std::optional<int32_t> twips = TryCSSLengthToTwips(value, true);
    // An unreadable part such as "auto" leaves its side as Clear left it. IsValid needs only one
    // readable side.
    if (!twips) return;
    int32_t* const fields[4] = {&Top, &Right, &Bottom, &Left};
    *fields[css_side] = *twips;
    IsValid = true;
  });
}

// Counts left, top, right, bottom from 0; any other number gives the bottom border. The reference
// points into `borders`.
TXBorder& XBorderBySide(TXBorders& borders, int side) {
  switch (side) {
    case 0:
      return borders.Left;
    case 1:
      return borders.Top;
    case 2:
      return borders.Right;
    default:
      return borders.Bottom;
  }
}

// Part 0 is the width, 1 the colour and 2 the style. A text that cannot be read returns early, so
// it neither changes the border nor marks it valid.
void XBorderSetPart(TXBorder& border, int part, QStringView text) {
  switch (part) {
    case 0:
      if (const auto twips = TryCSSLengthToTwips(text, true)) {
        border.Width = *twips;
        border.Kind = bwkValue;
      } else if (SameText(text, u"thin") || SameText(text, u"medium") || SameText(text, u"thick")) {
        border.Kind = SameText(text, u"thin") ? bwkThin : SameText(text, u"medium") ? bwkMedium : bwkThick;
        // For a keyword the width lies in Kind alone. XBorderIsVisible therefore accepts a width
        // of 0 when Kind is not bwkValue.
        border.Width = 0;
      } else {
        return;
      }
      break;
    case 1:
      if (const auto color = CSSToColor(text, border.Color)) {
        border.Color = *color;
      } else {
        return;
      }
      break;
    case 2: {
      static const char16_t* const kWords[] = {u"hidden", u"dotted", u"dashed", u"solid", u"double",
                                               u"groove", u"ridge",  u"inset",  u"outset"};
      int found = -1;
      for (int i = 0; i < 9; ++i) {
        if (SameText(text, QStringView(kWords[i]))) found = i;
      }
      if (found < 0) return;
      // The position in the word list is added to bskHidden, so the list must follow the order of
      // TBorderStyleKind from there on.
      border.Style = static_cast<TBorderStyleKind>(bskHidden + found);
      break;
    }
    default:
      return;
  }
  border.IsValid = true;
}

// Needs a width of at least one twip or a keyword width, a style from bskDotted upwards, which
// shuts out bskHidden, and a colour other than the one "transparent" gives.
bool XBorderIsVisible(const TXBorder& border) {
  return border.IsValid && (border.Width >= 1 || border.Kind != bwkValue) && border.Style >= bskDotted &&
         border.Color != kXHTMLNoColor;
}

// ---------------------------------------------------------------------------------------------------
// CSS values

bool CSSPropertyGroupIs(QStringView name, QStringView group) {
  // The group is the text before the first dash: "border-left-width" belongs to "border". Letter
  // case matters here.
  const qsizetype dash = name.indexOf(u'-');
  return (dash < 0 ? name : name.first(dash)) == group;
}

QString FloatToCSSNumber(int decimals, double number) {
  QString text = QString::number(number, 'f', std::max(decimals, 0));
  // Zeros are stripped only behind a decimal point; without this test "10" would become "1". With
  // two decimals, 1.5 goes from "1.50" to "1.5" and 3 from "3.00" to "3".
  if (decimals > 0) {
    while (text.endsWith(u'0')) text.chop(1);
    if (text.endsWith(u'.')) text.chop(1);
  }
  // A tiny negative number ends up as "-0" after rounding and stripping: -0.001 with two decimals
  // gives "-0.00" and then "-0".
  if (text == u"-0") text = QStringLiteral("0");
  return text;
}

QString TwipsToPtStr(int32_t twips, bool whole_points) {
  // Rounds to full points, so 247 twips (12.35 points) give "12pt". The other branch loses
  // nothing.
  if (whole_points) return FloatToCSSNumber(0, twips / 20.0) + QStringLiteral("pt");
  QString out;
  AppendTwipsAsPoints(twips, out);
  return out;
}

// The resolution is fixed and equal in both directions, so the `vertical` arguments handed through
// the conversions do not alter a result.
int ScreenPixelsPerInch(bool /*vertical*/) { return 96; }

int32_t PixelsToTwips(bool vertical, double pixels) {
  // One pixel is 15 twips, so 10 pixels give 150.
  return RoundEven(pixels / ScreenPixelsPerInch(vertical) * 1440.0);
}

int32_t TwipsToPixels(int32_t twips, bool vertical) {
  // Rounding can lose small lengths: 8 twips are 0.53 pixels and give 1, while 7 twips are 0.47
  // and give 0.
  return RoundEven(double(ScreenPixelsPerInch(vertical)) * twips / 1440.0);
}

std::optional<std::pair<double, QString>> CSSSplitNumber(QStringView text) {
  double number = 0;
  QStringView unit;
  if (!SplitNumber(text, number, unit)) return std::nullopt;
  return std::make_pair(number, unit.toString());
}

// An empty result means that the text is no length, which lets callers tell "auto" from a real
// zero.
std::optional<int32_t> TryCSSLengthToTwips(QStringView text, bool vertical) {
  double n = 0;
  QStringView unit;
  if (!SplitNumber(text, n, unit)) {
    // A bare "em" without a number counts as one em.
    if (SameText(text.trimmed(), u"em")) return 240;
    return std::nullopt;
  }
  // A number without a unit is taken as pixels: "10" gives 150 twips.
  if (unit.isEmpty() || SameText(unit, u"px")) return PixelsToTwips(vertical, n);
  if (SameText(unit, u"cm")) return RoundEven(n / 2.54 * 1440.0);
  if (SameText(unit, u"mm")) return RoundEven(n / 10.0 / 2.54 * 1440.0);
  if (SameText(unit, u"in")) return RoundEven(n * 1440.0);
  if (SameText(unit, u"pt")) return RoundEven(n / 72.0 * 1440.0);
  // An em is always 240 twips (12 points) here, whatever the font. Percentages refer to the same
  // 240, so "50%" gives 120.
  if (SameText(unit, u"em")) return RoundEven(n * 240.0);
  if (unit == u"%") return RoundEven(n * 240.0 / 100.0);
  return std::nullopt;
}

// For callers that treat an unreadable length like zero.
int32_t CSSLengthToTwips(QStringView text, bool vertical) { return TryCSSLengthToTwips(text, vertical).value_or(0); }

std::optional<int32_t> CSSFontSizeToPt(QStringView text, int32_t base_points) {
  // A base of 0 stands for no known size and is replaced by 12 points.
  const double base = base_points == 0 ? 12.0 : double(base_points);
  struct Keyword {
    const char16_t* word;
    int32_t points;
  };
  static const Keyword kKeywords[] = {{u"xx-small", 7}, {u"x-small", 9},  {u"small", 11},   {u"medium", 12},
                                      {u"large", 14},   {u"x-large", 18}, {u"xx-large", 36}};
  if (!text.isEmpty() && text[0].isLetter()) {
    for (const Keyword& k : kKeywords) {
      // Size words must be in lower case, whereas the units further down match in any case.
      if (text == QStringView(k.word)) return k.points;
    }
    // One step is a factor of 1.5: from 12 points, "smaller" gives 8 and "larger" 18.
    if (text == u"smaller") return RoundEven(base / 1.5);
    if (text == u"larger") return RoundEven(base * 1.5);
  }
  // Signs are not part of the scan, so "-3pt" has no number and gives an empty result.
  qsizetype i = 0;
  while (i < text.size() && ((text[i].isDigit() && text[i].unicode() < 128) || text[i] == u'.')) ++i;
  if (i > 0) {
    double n = 0;
    if (ParseDecimal(text.first(i), n)) {
      const QStringView unit = text.sliced(i);
      // A pixel counts as a point for font sizes: "16px" gives 16 points, whereas
      // TryCSSLengthToTwips makes 240 twips (12 points) of it.
      if (unit.isEmpty() || SameText(unit, u"px")) return RoundEven(n);
      if (SameText(unit, u"cm")) return RoundEven(n / 2.54 * 72.0);
      if (SameText(unit, u"mm")) return RoundEven(n / 10.0 / 2.54 * 72.0);
      if (SameText(unit, u"in")) return RoundEven(n * 72.0);
      if (SameText(unit, u"pt")) return RoundEven(n);
      // Unlike other lengths, em and percent follow the base given: with 12 points, "2em" gives 24
      // and "150%" gives 18.
      if (SameText(unit, u"em")) return RoundEven(base * n);
      if (unit == u"%") return RoundEven(base * n / 100.0);
    }
  }
  if (SameText(text.trimmed(), u"em")) return RoundEven(base);
  return std::nullopt;
}

QString ColorToCSS(TColor color) {
  for (const NamedColor& c : kNamedColors) {
    if (c.value == color) return QString::fromUtf16(c.name);
  }
  // Red sits in the lowest byte, so the bytes are written from low to high: 0x112233 becomes
  // "#332211".
  const uint32_t rgb = uint32_t(color) & 0xFFFFFF;
  return QStringLiteral("#%1%2%3")
      .arg(rgb & 0xFF, 2, 16, QLatin1Char('0'))
      .arg((rgb >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
      .arg((rgb >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
      .toUpper();
}

std::optional<TColor> CSSToColor(QStringView text, TColor current) {
  text = text.trimmed();
  // An empty text keeps the colour the caller already has.
  if (text.isEmpty()) return current;
  for (const NamedColor& c : kNamedColors) {
    if (SameText(text, QStringView(c.name))) return c.value;
  }
  if (SameText(text, u"transparent")) return kXHTMLNoColor;
  if (text.startsWith(u'#')) {
    auto hex = [&](qsizetype pos) {
      // Missing digits and characters that are not hexadecimal count as 0, so "#FF" gives pure red
      // and this form never fails.
      if (pos >= text.size()) return 0;
      const int d = QChar(text[pos]).digitValue();
      const char16_t c = QChar(text[pos]).toLower().unicode();
      // digitValue also knows digits of other scripts; the test against 128 admits only the ASCII
      // ones.
      if (d >= 0 && d <= 9 && text[pos].unicode() < 128) return d;
      if (c >= u'a' && c <= u'f') return int(c - u'a' + 10);
      return 0;
    };
    const int r = hex(1) * 16 + hex(2), g = hex(3) * 16 + hex(4), b = hex(5) * 16 + hex(6);
    return TColor(r | (g << 8) | (b << 16));
  }
  if (text.size() > 5 && text.first(4).compare(u"rgb(", Qt::CaseInsensitive) == 0 && text.endsWith(u')')) {
    // The length leaves out "rgb(" and ")". From "rgb(255,0,0)" it keeps the seven characters
    // "255,0,0", which give 0x0000FF.
    const QList<QStringView> values = text.sliced(4, text.size() - 5).split(u',');
    if (values.size() != 3) return std::nullopt;
    int c[3];
    for (int i = 0; i < 3; ++i) {
      bool ok = false;
      c[i] = values[i].trimmed().toInt(&ok);
      // Only whole numbers are read, so a percentage makes the entire colour unreadable.
      if (!ok) return std::nullopt;
      // Numbers out of range are held at the limit, so 300 counts as 255 and cannot spill into the
      // next colour's byte.
      c[i] = std::clamp(c[i], 0, 255);
    }
    return TColor(c[0] | (c[1] << 8) | (c[2] << 16));
  }
  return std::nullopt;
}
