/*
 * Gives a Qt text editor the calls of a classic rich edit control: attributes of text and
 * paragraphs, a list of lines, RTF and plain text in and out, and moves of the caret. The control
 * owns the engine through a container, and the attribute objects and the line list work on it by
 * reference. An attribute is read by turning Qt formats into a Record and set by a small function
 * that changes a Record, which Apply then writes back. BeginWrite gathers such functions until
 * PostWrite runs them together. Positions given to the control are the model's, which can differ
 * from Qt's.
 */
#include "text/widgets/NRichEd.h"

#include <algorithm>
#include <limits>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPalette>
#include <QPrinterInfo>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include "foundation/Stream.h"
#include "foundation/Utils.WStrFct.h"
#include "foundation/widgets/FormsEx.h"
#include "text/internal/Cp1252.h"
#include "text/internal/RtfControls.h"
#include "text/widgets/QtRichEditor.h"
#include "text/widgets/RichDocumentBridge.h"

using namespace Qt::StringLiterals;
using text::widgets::IsFillerBlock;
using text::widgets::ModelBlockFormat;
using text::widgets::ModelCharFormat;
using text::widgets::QtBlockFormat;
using text::widgets::QtCharFormat;
using text::widgets::QtRichEditor;
using text::widgets::RichDocumentFromQt;
using text::widgets::RichDocumentToQt;
using text::widgets::RunExtrasFormat;
using text::widgets::ShowNumbering;

namespace {

// Copied into each control as it is constructed, so a change reaches only the controls made
// afterwards.
TUseRichEdit g_default_use = ureRTF23;

// Values of the extended attributes that neither Qt nor the model has a field for: kept as
// properties of the Qt formats so they read back.
enum ExtraProperty : int {
  // A property that was never set reads as 0 through intProperty. Where 0 would be a wrong
  // default, as for the numbering style and start, the reader asks hasProperty first.
  kAnimation = QTextFormat::UserProperty + 100,
  kRevAuthor,
  kCharset,
  kPitch,
  // The numbering values set on a paragraph whose group does not hold them.
  kNumberingStyle,
  kNumberingTab,
  kNumberingStart,
  // The line rule and value as last written. The model's spacing alone cannot tell a double line
  // from a multiple of 2, nor keep a value given while the rule is still single.
  kLineRule,
  kLineValue,
};

// One bit for each attribute compared in TNTextAttributes::Current, which starts from this mask
// and clears the bits of the attributes that differ.
constexpr TNConsistentAttributes kAllConsistent = 0xFFFF;

// Several kinds share one numbering: circle and square both read as a bullet, and a kind not
// listed reads as Arabic numbers. The way back therefore needs the present kind, which
// ListStyleFor takes as its second argument.
TNNumbering NumberingOf(ListStyle style) {
  switch (style) {
    case ListStyle::kNone:
      return nsNone;
    case ListStyle::kBullet:
    case ListStyle::kCircle:
    case ListStyle::kSquare:
      return nsBullet;
    case ListStyle::kUpperRoman:
      return nsUpCaseRoman;
    case ListStyle::kLowerRoman:
      return nsLoCaseRoman;
    case ListStyle::kUpperAlpha:
      return nsUpCaseLetter;
    case ListStyle::kLowerAlpha:
      return nsLoCaseLetter;
    default:
      return nsArabicNumbers;
  }
}

// The kind of group for a numbering; the group's own kind while it is one of that numbering (a
// circle stays a circle).
ListStyle ListStyleFor(TNNumbering numbering, ListStyle now) {
  if (NumberingOf(now) == numbering) return now;
  switch (numbering) {
    case nsNone:
      return ListStyle::kNone;
    case nsBullet:
      return ListStyle::kBullet;
    case nsLoCaseLetter:
      return ListStyle::kLowerAlpha;
    case nsUpCaseLetter:
      return ListStyle::kUpperAlpha;
    case nsLoCaseRoman:
      return ListStyle::kLowerRoman;
    case nsUpCaseRoman:
      return ListStyle::kUpperRoman;
    default:
      return ListStyle::kDecimal;
  }
}

// The tests run from the most particular to the least. A group that continues has no number of its
// own, so its texts are not looked at; otherwise "(" and ")" give nsParenthesis, and an empty text
// before with "." after gives nsPeriod.
TNNumberingStyle NumberingStyleOf(const NumberingParts& parts) {
  if (parts.continues) return nsSimple;
  if (parts.before == u"(" && parts.after == u")") return nsParenthesis;
  if (parts.before.isEmpty() && parts.after == u")") return nsRightParenthesis;
  if (parts.before.isEmpty() && parts.after == u".") return nsPeriod;
  return nsEnclosed;  // the number alone, or with texts of its own
}

// The way back from NumberingStyleOf, but not for texts of its own: nsEnclosed empties both.
// SetNumberingGroup therefore calls it only when the style changes or the group is fresh, so that
// a group with other texts keeps them through unrelated changes.
void SetNumberingStyle(TNNumberingStyle style, NumberingParts& parts) {
  parts.continues = style == nsSimple;
  if (style == nsSimple) return;  // no number: its texts stay for a number again
  parts.before = style == nsParenthesis ? u"("_s : QString();
  parts.after = style == nsRightParenthesis || style == nsParenthesis ? u")"_s : style == nsPeriod ? u"."_s : QString();
}

// The fonts the bullet characters of the kinds are drawn in.
QString BulletFont(ListStyle style) {
  return style == ListStyle::kCircle ? u"Courier New"_s : style == ListStyle::kSquare ? u"Wingdings"_s : u"Symbol"_s;
}

// The four numbering values of a Record, taken once before and once after a change, so that
// SetNumberingGroup can tell which of them the caller touched.
struct NumberingValues {
  uint8_t numbering;
  uint8_t style;
  int tab;
  int start;
};

// The paragraph's numbering group and font with the values of `now` that differ from `before`; a
// new group, or one that turns from bullet to number or back, takes all of them.
void SetNumberingGroup(const NumberingValues& now, const NumberingValues& before, ParaFormat& format) {
  if (now.numbering == nsNone) {
    format.numbering.clear();
    format.numbering_font.clear();
    return;
  }
  // Starts from the group as it stands, so whatever is not changed below goes back into it through
  // WithNumberingParts.
  NumberingParts parts = ReadNumberingParts(format.numbering);
  const ListStyle style = ListStyleFor(static_cast<TNNumbering>(now.numbering), parts.style);
  const bool bullet = IsBulletStyle(style);
  // Going from decimal to upper Roman is not fresh, so the texts, start and indent stay. Going
  // from a bullet to decimal is fresh, and the values of the record replace those of the bullet.
  const bool fresh = parts.style == ListStyle::kNone || IsBulletStyle(parts.style) != bullet;
  if (style != parts.style) {
    if (bullet) {
      parts.before.clear();  // the character of the kind
      parts.after.clear();
      parts.continues = false;
      format.numbering_font = BulletFont(style);
    } else if (fresh) {
      // A bullet keeps its character in this text; left there it would stand in front of the
      // number.
      parts.before.clear();
      format.numbering_font.clear();  // a number is drawn in the paragraph's font
    }
    parts.style = style;
  }
  if (!bullet && (fresh || now.style != before.style))
    SetNumberingStyle(static_cast<TNNumberingStyle>(now.style), parts);
  // A negative start or indent means "not given" to RecordOf, so values written here are held at 0
  // or above. A fresh bullet does not take a start, as it counts nothing.
  if ((fresh && !bullet) || now.start != before.start) parts.start = std::max(now.start, 0);
  if (fresh || now.tab != before.tab) parts.indent = std::max(now.tab, 0);
  format.numbering = WithNumberingParts(format.numbering, parts);
}

// The heading levels 1 to 9 are the rich edit's styles -2 to -10.
int HeadingStyleOf(uint8_t level) { return level > 0 ? -(level + 1) : 0; }
// Level 3 is style -4, and -(-4) - 1 gives 3 again. A style outside -2 to -10 is no heading and
// gives level 0.
uint8_t HeadingLevelOf(int style) { return style <= -2 && style >= -10 ? static_cast<uint8_t>(-style - 1) : 0; }

TParaTableStyle TableStyleOf(TablePart part) {
  switch (part) {
    case TablePart::kCell:
      return tsTableCell;
    case TablePart::kCellEnd:
      return tsTableCellEnd;
    case TablePart::kRowEnd:
      return tsTableRow;
    default:
      return tsNone;
  }
}

// Takes the plain byte of a Record; a value that is none of the table styles takes the paragraph
// out of the table.
TablePart TablePartOf(uint8_t style) {
  switch (style) {
    case tsTableCell:
      return TablePart::kCell;
    case tsTableCellEnd:
      return TablePart::kCellEnd;
    case tsTableRow:
      return TablePart::kRowEnd;
    default:
      return TablePart::kNone;
  }
}

// The lowest byte is red, then green, then blue: 0xFF8000 gives red 0, green 128 and blue 255.
// Higher bits are dropped, so clNone must be sorted out by the caller.
QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The limit for every way of setting tab stops: a larger count is cut to it, a longer list loses
// its end, and an index at or above it is ignored.
constexpr int kMaxTabs = 32;
constexpr qsizetype kMaxFaceName = 31;

// In the records clNone stands for "no colour of its own"; the getters show it as the system
// colour that the setters turn back into clNone.
TColor ColorOrAuto(TColor c, TColor automatic) { return c == clNone ? automatic : c; }

}  // namespace

// --- TNTextAttributes ----------------------------------------------------------------------------

void TNTextAttributes::BeginRead() { FReadCache = Current(); }
// The record taken by BeginRead is a snapshot. Neither Write nor Apply refreshes it, so it holds
// the old values until it is dropped here or taken again.
void TNTextAttributes::EndRead() { FReadCache.reset(); }
// Opens a batch with an empty list. Batches do not nest: a second BeginWrite starts the list anew,
// and one PostWrite or CancelWrite ends it.
void TNTextAttributes::BeginWrite() { FWriteCache.emplace(); }
void TNTextAttributes::CancelWrite() { FWriteCache.reset(); }

// Runs the queued changes in their order on one record, so a later one wins and the document is
// written once. SetBold(true) followed by SetWeight(400) ends up not bold. Without an open batch
// nothing happens.
void TNTextAttributes::PostWrite() {
  if (!FWriteCache) return;
  const std::vector<std::function<void(Record&)>> changes = std::move(*FWriteCache);
  // The batch is closed before Apply runs, so a Write made while the engine reports the change is
  // applied at once and not put on a list already being worked off.
  FWriteCache.reset();
  Apply([&changes](Record& r) {
    for (const auto& c : changes) c(r);
  });
}

// Reads the source completely before writing, and captures the record by value, since an open
// batch may run the change after this call has returned.
void TNTextAttributes::Assign(TNTextAttributes& source) {
  const Record r = source.Read();
  Write([r](Record& target) { target = r; });
}

TNTextAttributes::Record TNTextAttributes::RecordOf(const QTextCharFormat& f) {
  Record r;
  r.format = ModelCharFormat(f);
  r.animation = static_cast<uint8_t>(f.intProperty(kAnimation));
  r.rev_author = static_cast<uint8_t>(f.intProperty(kRevAuthor));
  r.weight = f.fontWeight();
  r.charset = static_cast<uint8_t>(f.intProperty(kCharset));
  r.pitch = static_cast<uint8_t>(f.intProperty(kPitch));
  return r;
}

// Reads from one of three places: the document's default font for the default text, the format for
// text about to be typed when nothing is selected, and otherwise the first selected character,
// compared with all runs of the selection.
TNTextAttributes::Record TNTextAttributes::Current() const {
  QtRichEditor& engine = FRichEdit.Engine();
  if (FType == atDefaultText) {
    // Qt keeps the default font; the rest of the defaults are ours.
    Record r = FDefault;
    const QFont font = engine.Document().defaultFont();
    r.format.font_name = font.family();
    // Half points keep sizes such as 10.5, which becomes 21. A font sized in pixels reports -1 and
    // gives -2 here; Apply leaves the font's size alone for anything not above 0.
    r.format.size_half_points = static_cast<int>(font.pointSizeF() * 2);
    r.format.bold = font.bold();
    r.format.italic = font.italic();
    r.format.underline = font.underline();
    r.format.strike_out = font.strikeOut();
    r.weight = font.weight();
    // The default text is no selection, so there are no runs that could agree.
    r.consistent = 0;
    return r;
  }
  const QTextCursor c = engine.Cursor();
  if (!c.hasSelection()) {
    Record r = RecordOf(engine.Edit()->currentCharFormat());
    // With only a caret there is one format, and nothing can differ from it.
    r.consistent = kAllConsistent;
    return r;
  }
  // The first character's format; an attribute is consistent when every run of text in the
  // selection has the same value (objects such as pictures do not count).
  QTextCursor first(&engine.Document());
  // A cursor's charFormat is that of the character before it, hence the step of one: for a
  // selection from 5 to 9 the cursor stands at 6 to read character 5.
  first.setPosition(c.selectionStart() + 1);
  Record r = RecordOf(first.charFormat());
  r.consistent = kAllConsistent;
  const QTextDocument& doc = engine.Document();
  const int from = c.selectionStart(), to = c.selectionEnd();
  for (QTextBlock b = doc.findBlock(from); b.isValid() && b.position() < to; b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      // Fragments of the first and last block may lie outside the selection. With a selection from
      // 5 to 9, a fragment at 2 of length 3 ends at 5 and is skipped, as is one that starts at 9.
      if (fragment.position() + fragment.length() <= from || fragment.position() >= to) continue;
      const QTextCharFormat f = fragment.charFormat();
      if (f.objectType() != QTextFormat::NoObject) continue;
      const Record o = RecordOf(f);
      // Only ever clears the attribute's bit, so one differing run settles it. Comparing each run
      // with the first character is enough, as runs equal to it are equal to each other.
      auto keep = [&r](TNConsistentAttribute a, bool same) {
        if (!same) r.consistent &= static_cast<TNConsistentAttributes>(~(1u << a));
      };
      keep(caBold, o.format.bold == r.format.bold);
      keep(caColor, o.format.color == r.format.color);
      keep(caFace, o.format.font_name == r.format.font_name);
      keep(caItalic, o.format.italic == r.format.italic);
      keep(caSize, o.format.size_half_points == r.format.size_half_points);
      keep(caStrikeOut, o.format.strike_out == r.format.strike_out);
      keep(caUnderline, o.format.underline == r.format.underline);
      keep(caProtected, o.format.protect == r.format.protect);
      keep(caOffset, o.format.offset == r.format.offset);
      keep(caHidden, o.format.Has(ceHidden) == r.format.Has(ceHidden));
      keep(caLink, o.format.Has(ceLink) == r.format.Has(ceLink));
      keep(caDisabled, o.format.Has(ceDisabled) == r.format.Has(ceDisabled));
      keep(caBackColor, o.format.back_color == r.format.back_color);
      keep(caWeight, o.weight == r.weight);
      keep(caSubscript, o.format.vertical == r.format.vertical);
      keep(caRevAuthor, o.rev_author == r.rev_author);
    }
  }
  return r;
}

// Every setter comes through here. The change may be queued and run later, so it must capture its
// values by copy and never a reference to a local of the setter.
void TNTextAttributes::Write(std::function<void(Record&)> change) {
  if (FWriteCache) {
    FWriteCache->push_back(std::move(change));
    return;
  }
  Apply(change);
}

// Starts from the live state and not from the read cache, lets the change work on a copy, and then
// carries over the fields in which the copy differs.
void TNTextAttributes::Apply(const std::function<void(Record&)>& change) {
  QtRichEditor& engine = FRichEdit.Engine();
  const Record before = Current();
  Record after = before;
  change(after);
  if (FType == atDefaultText) {
    // Keeps the whole record, as the default font has no place for such values as the offset, the
    // animation or the colours. Current later lays the font's own values over it.
    FDefault = after;
    QFont font = engine.Document().defaultFont();
    if (!after.format.font_name.isEmpty()) font.setFamily(after.format.font_name);
    if (after.format.size_half_points > 0) font.setPointSizeF(after.format.size_half_points / 2.0);
    font.setBold(after.format.bold);
    // Has to follow setBold, which sets a weight itself: for a weight of 900, setBold(true) gives
    // 700 and this line then makes it 900.
    if (after.weight != before.weight) font.setWeight(static_cast<QFont::Weight>(after.weight));
    font.setItalic(after.format.italic);
    font.setUnderline(after.format.underline);
    font.setStrikeOut(after.format.strike_out);
    engine.Document().setDefaultFont(font);
    // Text without a colour of its own is drawn in the editor's text colour.
    QPalette palette = engine.Edit()->palette();
    palette.setColor(QPalette::Text, after.format.color == clNone ? QApplication::palette().color(QPalette::Text)
                                                                  : ToQColor(after.format.color));
    engine.Edit()->setPalette(palette);
    return;
  }
  TRTFSelAttr& attr = engine.SelAttr();
  // The engine's selection attributes apply a change to every run of the selection; the extra
  // values ride on the same formats.
  attr.BeginWrite();
  if (after.format.bold != before.format.bold) attr.SetBold(after.format.bold);
  if (after.format.italic != before.format.italic) attr.SetItalic(after.format.italic);
  if (after.format.underline != before.format.underline) attr.SetUnderline(after.format.underline);
  if (after.format.strike_out != before.format.strike_out) attr.SetStrikeOut(after.format.strike_out);
  if (after.format.protect != before.format.protect) attr.SetProtected(after.format.protect);
  if (after.format.font_name != before.format.font_name) attr.SetName(after.format.font_name);
  if (after.format.size_half_points != before.format.size_half_points) attr.SetSize(after.format.size_half_points / 2);
  if (after.format.color != before.format.color) attr.SetColor(after.format.color);
  if (after.format.back_color != before.format.back_color) attr.SetBackColor(after.format.back_color);
  attr.EndWrite();
  // Only what changed is merged, so the runs keep their other values.
  QTextCharFormat extra = RunExtrasFormat(before.format, after.format);
  // The model's vertical is only a sign: above 0 is superscript, below 0 subscript, and 0 must be
  // written as well so that a former position is taken back.
  if (after.format.vertical != before.format.vertical)
    extra.setVerticalAlignment(after.format.vertical > 0   ? QTextCharFormat::AlignSuperScript
                               : after.format.vertical < 0 ? QTextCharFormat::AlignSubScript
                                                           : QTextCharFormat::AlignNormal);
  if (after.animation != before.animation) extra.setProperty(kAnimation, after.animation);
  if (after.rev_author != before.rev_author) extra.setProperty(kRevAuthor, after.rev_author);
  // Merged after the engine's bold has been written, so an exact weight such as 600 stands over
  // the one that bold brings.
  if (after.weight != before.weight) extra.setFontWeight(after.weight);
  if (after.charset != before.charset) extra.setProperty(kCharset, after.charset);
  if (after.pitch != before.pitch) extra.setProperty(kPitch, after.pitch);
  if (extra.properties().isEmpty()) return;
  // With a selection the extras go into its runs. Without one they go into the editor's current
  // format, which the next typed text takes, and the document stays as it is.
  QTextCursor c = engine.Cursor();
  if (c.hasSelection())
    c.mergeCharFormat(extra);
  else
    engine.Edit()->mergeCurrentCharFormat(extra);
}

bool TNTextAttributes::Bold() { return Read().format.bold; }
void TNTextAttributes::SetBold(bool v) {
  Write([v](Record& r) { r.format.bold = v; });
}
bool TNTextAttributes::Italic() { return Read().format.italic; }
void TNTextAttributes::SetItalic(bool v) {
  Write([v](Record& r) { r.format.italic = v; });
}
bool TNTextAttributes::Underlined() { return Read().format.underline; }
void TNTextAttributes::SetUnderlined(bool v) {
  Write([v](Record& r) { r.format.underline = v; });
}
bool TNTextAttributes::StrikeOut() { return Read().format.strike_out; }
void TNTextAttributes::SetStrikeOut(bool v) {
  Write([v](Record& r) { r.format.strike_out = v; });
}
bool TNTextAttributes::Protected() { return Read().format.protect; }
void TNTextAttributes::SetProtected(bool v) {
  Write([v](Record& r) { r.format.protect = v; });
}
TColor TNTextAttributes::Color() { return ColorOrAuto(Read().format.color, clWindowText); }
// The automatic colours are stored as clNone, so the text goes on following the editor's text
// colour, and Color() gives clWindowText for it again.
void TNTextAttributes::SetColor(TColor v) {
  const TColor c = v == clWindowText || v == clDefault ? clNone : v;
  Write([c](Record& r) { r.format.color = c; });
}
TColor TNTextAttributes::BackColor() { return ColorOrAuto(Read().format.back_color, clWindow); }
void TNTextAttributes::SetBackColor(TColor v) {
  const TColor c = v == clNone || v == clDefault || v == clWindow ? clNone : v;
  Write([c](Record& r) { r.format.back_color = c; });
}
QString TNTextAttributes::Name() { return Read().format.font_name; }
void TNTextAttributes::SetName(const QString& v) {
  const QString name = v.left(kMaxFaceName);
  Write([name](Record& r) { r.format.font_name = name; });
}
// Whole points, rounded down: 21 half points read as 10. A run without a size of its own shows
// that of the document's default font.
int TNTextAttributes::Size() {
  const Record r = Read();
  return r.format.size_half_points > 0 ? r.format.size_half_points / 2
                                       : static_cast<int>(FRichEdit.Engine().Document().defaultFont().pointSize());
}
void TNTextAttributes::SetSize(int v) {
  Write([v](Record& r) { r.format.size_half_points = v * 2; });
}
TSubscriptStyle TNTextAttributes::SubscriptStyle() {
  const int8_t v = Read().format.vertical;
  return v > 0 ? sstSuperscript : v < 0 ? sstSubscript : sstNone;
}
void TNTextAttributes::SetSubscriptStyle(TSubscriptStyle v) {
  const int8_t vertical = v == sstSuperscript ? 1 : v == sstSubscript ? -1 : 0;
  Write([vertical](Record& r) { r.format.vertical = vertical; });
}
TAnimationType TNTextAttributes::Animation() { return static_cast<TAnimationType>(Read().animation); }
void TNTextAttributes::SetAnimation(TAnimationType v) {
  Write([v](Record& r) { r.animation = v; });
}
uint8_t TNTextAttributes::RevAuthorIndex() { return Read().rev_author; }
void TNTextAttributes::SetRevAuthorIndex(uint8_t v) {
  Write([v](Record& r) { r.rev_author = v; });
}
int TNTextAttributes::Weight() { return Read().weight; }
// Qt accepts weights from 1 to 1000. Bold is kept in step and begins at DemiBold, which is 600: a
// weight of 550 is not bold, one of 650 is.
void TNTextAttributes::SetWeight(int v) {
  const int weight = std::clamp(v, 1, 1000);
  Write([weight](Record& r) {
    r.weight = weight;
    r.format.bold = weight >= QFont::DemiBold;
  });
}
int TNTextAttributes::Spacing() { return Read().format.spacing; }
void TNTextAttributes::SetSpacing(int v) {
  Write([v](Record& r) { r.format.spacing = v; });
}
int TNTextAttributes::Kerning() { return Read().format.kerning; }
void TNTextAttributes::SetKerning(int v) {
  Write([v](Record& r) { r.format.kerning = std::max(v, 0); });
}
int TNTextAttributes::Offset() { return Read().format.offset; }
void TNTextAttributes::SetOffset(int v) {
  Write([v](Record& r) { r.format.offset = v; });
}
uint8_t TNTextAttributes::Charset() { return Read().charset; }
void TNTextAttributes::SetCharset(uint8_t v) {
  Write([v](Record& r) { r.charset = v; });
}
TFontPitch TNTextAttributes::Pitch() {
  const uint8_t p = Read().pitch;
  // The byte comes from a format property and may hold anything; a value that is neither fixed nor
  // variable counts as the default pitch.
  return p == fpFixed || p == fpVariable ? static_cast<TFontPitch>(p) : fpDefault;
}
void TNTextAttributes::SetPitch(TFontPitch v) {
  Write([v](Record& r) { r.pitch = v; });
}
// Pixels from points: 12 points at 96 dots per inch are 16 pixels. SetHeight goes back with
// rounding: (16 * 72 + 48) / 96 gives 12.
int TNTextAttributes::Height() { return Size() * FRichEdit.ScreenLogPixels() / 72; }
void TNTextAttributes::SetHeight(int v) {
  const int dpi = FRichEdit.ScreenLogPixels();
  SetSize(dpi > 0 ? (v * 72 + dpi / 2) / dpi : v);
}
TFontStyles TNTextAttributes::Style() {
  const CharFormat f = Read().format;
  return static_cast<TFontStyles>((f.bold ? fsBold : 0) | (f.italic ? fsItalic : 0) | (f.underline ? fsUnderline : 0) |
                                  (f.strike_out ? fsStrikeOut : 0));
}
// Replaces all four styles at once; a style missing from the set is switched off. The weight goes
// along with bold, so an earlier weight such as 600 is replaced by the plain bold or normal one.
void TNTextAttributes::SetStyle(TFontStyles v) {
  Write([v](Record& r) {
    r.format.bold = (v & fsBold) != 0;
    r.weight = r.format.bold ? QFont::Bold : QFont::Normal;
    r.format.italic = (v & fsItalic) != 0;
    const bool underline = (v & fsUnderline) != 0;
    // The type changes only when underlining is switched on or off, so text with a special
    // underline keeps it when the set still contains fsUnderline.
    if (underline != r.format.underline) r.format.underline_type = underline ? utSolid : utNone;
    r.format.underline = underline;
    r.format.strike_out = (v & fsStrikeOut) != 0;
  });
}
bool TNTextAttributes::Effect(CharEffect e) { return Read().format.Has(e); }
void TNTextAttributes::SetEffect(CharEffect e, bool on) {
  Write([e, on](Record& r) { r.format.Set(e, on); });
}
// The flag decides before the type does: without it the answer is utNone whatever type is stored,
// and an underline without a type counts as solid.
TUnderlineType TNTextAttributes::UnderlineType() {
  const CharFormat f = Read().format;
  if (!f.underline) return utNone;
  return f.underline_type == utNone ? utSolid : static_cast<TUnderlineType>(f.underline_type);
}
void TNTextAttributes::SetUnderlineType(TUnderlineType v) {
  Write([v](Record& r) {
    r.format.underline = v != utNone;
    r.format.underline_type = v;
  });
}

void TNTextAttributes::Assign(const QFont& font, TColor color) {
  const QString name = font.family().left(kMaxFaceName);
  // A font sized in pixels has no point size: both calls give -1, size stays below 1, and the
  // record's own size is left as it was.
  const int size = font.pointSize() > 0 ? font.pointSize() : static_cast<int>(std::lround(font.pointSizeF()));
  const TColor c = color == clWindowText || color == clDefault ? clNone : color;
  const bool bold = font.bold(), italic = font.italic(), underline = font.underline(), strike = font.strikeOut();
  const uint8_t pitch = font.fixedPitch() ? fpFixed : fpDefault;
  Write([=](Record& r) {
    r.format.font_name = name;
    if (size > 0) r.format.size_half_points = size * 2;
    r.format.color = c;
    r.format.bold = bold;
    r.weight = bold ? QFont::Bold : QFont::Normal;
    r.format.italic = italic;
    if (underline != r.format.underline) r.format.underline_type = underline ? utSolid : utNone;
    r.format.underline = underline;
    r.format.strike_out = strike;
    r.pitch = pitch;
  });
}
TNConsistentAttributes TNTextAttributes::ConsistentAttributes() { return Read().consistent; }

int TCustomNRichEdit::ScreenLogPixels() const {
  // Falls back to 96 so that the conversions between points and pixels have a usable value.
  const int dpi = logicalDpiY();
  return dpi > 0 ? dpi : 96;
}

// --- TNParaAttributes ----------------------------------------------------------------------------

void TNParaAttributes::BeginRead() { FReadCache = Current(); }
void TNParaAttributes::EndRead() { FReadCache.reset(); }
void TNParaAttributes::BeginWrite() { FWriteCache.emplace(); }
void TNParaAttributes::CancelWrite() { FWriteCache.reset(); }

// The list works as for the text attributes, but Apply runs it once for each selected paragraph. A
// change must therefore give the right result when repeated and must not use up what it has
// captured.
void TNParaAttributes::PostWrite() {
  if (!FWriteCache) return;
  const std::vector<std::function<void(Record&)>> changes = std::move(*FWriteCache);
  FWriteCache.reset();
  Apply([&changes](Record& r) {
    for (const auto& c : changes) c(r);
  });
}

// Gives every selected paragraph the whole record of the source, including its numbering, tabs,
// heading and place in a table.
void TNParaAttributes::Assign(TNParaAttributes& source) {
  const Record r = source.Read();
  Write([r](Record& target) { target = r; });
}

TNParaAttributes::Record TNParaAttributes::RecordOf(const QTextBlock& block) {
  Paragraph p;
  return RecordOf(block, p);
}

// Also fills `p` with the model's view of the paragraph. The record holds only part of that, and
// FormatOf needs the rest to build a complete Qt format without losing it.
TNParaAttributes::Record TNParaAttributes::RecordOf(const QTextBlock& block, Paragraph& p) {
  const QTextBlockFormat f = block.blockFormat();
  ModelBlockFormat(f, p);
  Record r;
  r.format = p.format;
  // What the numbering group says, else what was set on the paragraph.
  const NumberingParts parts = ReadNumberingParts(r.format.numbering);
  r.numbering = NumberingOf(parts.style);
  // First come the values kept as properties, then those of the numbering group lie over them
  // where it has any. A style set while the paragraph is not numbered is thus remembered and used
  // once numbering is switched on.
  r.numbering_style = f.hasProperty(kNumberingStyle) ? static_cast<uint8_t>(f.intProperty(kNumberingStyle))
                                                     : uint8_t{nsRightParenthesis};
  r.numbering_tab = f.intProperty(kNumberingTab);
  r.numbering_start = f.hasProperty(kNumberingStart) ? f.intProperty(kNumberingStart) : 1;
  // A bullet has no number to enclose, so here the remembered style stays visible.
  if (parts.style != ListStyle::kNone && !IsBulletStyle(parts.style)) r.numbering_style = NumberingStyleOf(parts);
  if (parts.indent >= 0) r.numbering_tab = parts.indent;
  if (parts.start >= 0) r.numbering_start = parts.start;
  r.table_style = TableStyleOf(text::widgets::TablePartOfBlock(block));
  r.heading = HeadingStyleOf(r.format.heading);
  // The model keeps "at least", "exactly" and multiples of the single line (240ths); the rule
  // kept with the paragraph tells 1.5 and double lines from the same multiples typed as such.
  const int rule = f.intProperty(kLineRule);
  const int32_t sl = r.format.line_spacing;
  if (sl > 0 && r.format.line_multiple) {
    // 240 is a single line, so 360 and 480 are 1.5 and 2 lines. They read as the named rules
    // unless the paragraph was explicitly given a multiple; any other value can only be a
    // multiple.
    if (rule == lsMultiple || (sl != 360 && sl != 480)) {
      r.line_rule = lsMultiple;
      // 240 parts to the line become 20, rounded to the nearest: 300 gives 306 / 12 = 25, which is
      // 1.25 lines.
      r.line_value = (sl + 6) / 12;  // twentieths of a line
    } else {
      r.line_rule = sl == 360 ? lsOneAndHalf : lsDouble;
      r.line_value = 0;
    }
  } else if (sl > 0) {
    r.line_rule = lsSpecifiedOrMore;
    r.line_value = sl;
  } else if (sl < 0) {
    // The sign alone marks an exact height in the model; callers see the rule and a positive
    // value.
    r.line_rule = lsSpecified;
    r.line_value = -sl;
  } else {
    r.line_rule = lsSingle;
    // A single line needs no value, but one given before the rule is kept here, so that a rule set
    // next can use it.
    r.line_value = rule == lsSingle ? f.intProperty(kLineValue) : 0;
  }
  return r;
}

// Builds a complete block format from the new record. `before` tells which numbering values
// changed, and `p`, taken by value, brings along what the record does not hold.
QTextBlockFormat TNParaAttributes::FormatOf(const Record& r, const Record& before, Paragraph p) {
  p.format = r.format;
  const NumberingValues now{r.numbering, r.numbering_style, r.numbering_tab, r.numbering_start};
  const NumberingValues was{before.numbering, before.numbering_style, before.numbering_tab, before.numbering_start};
  // The group is rewritten only when one of its four values changed. Otherwise it stays exactly as
  // it was, with texts the simple values cannot express.
  if (now.numbering != was.numbering || now.style != was.style || now.tab != was.tab || now.start != was.start)
    SetNumberingGroup(now, was, p.format);
  p.format.heading = HeadingLevelOf(r.heading);
  p.format.line_multiple = false;
  switch (r.line_rule) {
    case lsSpecifiedOrMore:
      // The sign means the rule in the model, so a negative value from the caller must not turn
      // "at least" into "exactly".
      p.format.line_spacing = std::abs(r.line_value);
      break;
    case lsSpecified:
      p.format.line_spacing = -std::abs(r.line_value);
      break;
    case lsOneAndHalf:
      p.format.line_spacing = 360;
      p.format.line_multiple = true;
      break;
    case lsDouble:
      p.format.line_spacing = 480;
      p.format.line_multiple = true;
      break;
    case lsMultiple:
      // 25 twentieths become 300. A value of 20, or one not above 0, comes to 240, an ordinary
      // single line, and is stored as spacing 0 without the multiple flag.
      p.format.line_spacing = r.line_value > 0 ? r.line_value * 12 : 240;  // twentieths of a line
      p.format.line_multiple = p.format.line_spacing != 240;
      if (!p.format.line_multiple) p.format.line_spacing = 0;
      break;
    default:
      p.format.line_spacing = 0;
  }
  QTextBlockFormat f = QtBlockFormat(p);
  // The properties go on last, because QtBlockFormat builds a new format from the model, which has
  // no fields for them.
  f.setProperty(kNumberingStyle, r.numbering_style);
  f.setProperty(kNumberingTab, r.numbering_tab);
  f.setProperty(kNumberingStart, r.numbering_start);
  f.setProperty(kLineRule, r.line_rule);
  f.setProperty(kLineValue, r.line_value);
  return f;
}

// The paragraph holding the cursor's position answers for the whole selection; unlike the text
// attributes there is no record of which values agree.
TNParaAttributes::Record TNParaAttributes::Current() const { return RecordOf(FRichEdit.Engine().Cursor().block()); }

void TNParaAttributes::Write(std::function<void(Record&)> change) {
  if (FWriteCache) {
    FWriteCache->push_back(std::move(change));
    return;
  }
  Apply(change);
}

// Changes each paragraph the selection touches on its own record, so values the change leaves
// alone stay different between paragraphs. The formats are set in place; a changed table style
// needs a second pass over the whole document.
void TNParaAttributes::Apply(const std::function<void(Record&)>& change) {
  QtRichEditor& engine = FRichEdit.Engine();
  QTextDocument& doc = engine.Document();
  const QTextCursor sel = engine.Cursor();
  const QTextBlock first = doc.findBlock(sel.selectionStart());
  const QTextBlock last = doc.findBlock(sel.selectionEnd());
  int paragraph = 0;  // the model's index of the block's paragraph
  // Filler blocks exist only in the Qt document, so they are left out of the count: with a
  // paragraph, a filler and a paragraph, the third block is the model's paragraph 1.
  for (QTextBlock b = doc.begin(); b.isValid() && b != first; b = b.next()) paragraph += IsFillerBlock(b) ? 0 : 1;
  std::vector<std::pair<int, TablePart>> table_parts;
  QTextCursor edit_block(&doc);
  // Joins the formats of all paragraphs into one undo step and puts off the layout until the end.
  edit_block.beginEditBlock();
  for (QTextBlock b = first; b.isValid(); b = b.next()) {
    if (!IsFillerBlock(b)) {
      Paragraph p;  // keeps the paragraph's breaks
      const Record before = RecordOf(b, p);
      Record r = before;
      change(r);
      QTextCursor(b).setBlockFormat(FormatOf(r, before, std::move(p)));
      // Comes after the new format is set, as the numbering shown depends on it.
      ShowNumbering(b);
      // Only noted here: rebuilding the document inside the loop would take away the blocks it is
      // walking over.
      if (r.table_style != before.table_style) table_parts.emplace_back(paragraph, TablePartOf(r.table_style));
      ++paragraph;
    }
    // Tested after the work, so the last paragraph is included, and also reached when that block
    // is a filler.
    if (b == last) break;
  }
  edit_block.endEditBlock();
  if (table_parts.empty()) return;
  // Tables change as the model's paragraphs take part in them: the text is made again.
  RichDocument model = RichDocumentFromQt(doc);
  for (const auto& [index, part] : table_parts) model.SetTablePart(index, part);
  // Read before the text is made again, since replacing the document's contents moves the cursor.
  // They are model positions and can be set again afterwards.
  const int start = FRichEdit.SelStart(), length = FRichEdit.SelLength();
  RichDocumentToQt(model, doc);
  FRichEdit.SetSelPosLen(start, length);
}

TParaAlignment TNParaAttributes::Alignment() { return Read().format.alignment; }
// In a right-to-left control left and right change places before they are stored; other alignments
// pass unchanged.
void TNParaAttributes::SetAlignment(TParaAlignment v) {
  if (FRichEdit.layoutDirection() == Qt::RightToLeft) {
    if (v == paLeftJustify)
      v = paRightJustify;
    else if (v == paRightJustify)
      v = paLeftJustify;
  }
  Write([v](Record& r) { r.format.alignment = v; });
}
int32_t TNParaAttributes::FirstIndent() { return Read().format.indent_first; }
void TNParaAttributes::SetFirstIndent(int32_t v) {
  Write([v](Record& r) { r.format.indent_first = v; });
}
int32_t TNParaAttributes::LeftIndent() { return Read().format.indent_left; }
void TNParaAttributes::SetLeftIndent(int32_t v) {
  Write([v](Record& r) { r.format.indent_left = v; });
}
int32_t TNParaAttributes::RightIndent() { return Read().format.indent_right; }
void TNParaAttributes::SetRightIndent(int32_t v) {
  Write([v](Record& r) { r.format.indent_right = v; });
}
int32_t TNParaAttributes::SpaceBefore() { return Read().format.space_before; }
void TNParaAttributes::SetSpaceBefore(int32_t v) {
  Write([v](Record& r) { r.format.space_before = v; });
}
int32_t TNParaAttributes::SpaceAfter() { return Read().format.space_after; }
void TNParaAttributes::SetSpaceAfter(int32_t v) {
  Write([v](Record& r) { r.format.space_after = v; });
}
TNNumbering TNParaAttributes::Numbering() { return static_cast<TNNumbering>(Read().numbering); }
void TNParaAttributes::SetNumbering(TNNumbering v) {
  // No numbering takes the indent away; a numbering needs room for its mark.
  Write([v](Record& r) {
    r.numbering = v;
    // An indent of 150 grows to 200 and one of 720 stays. Taking the numbering away sets the
    // indent to 0, also one that was there before the numbering.
    r.format.indent_left = v == nsNone ? 0 : std::max(r.format.indent_left, 200);
  });
}
TNNumberingStyle TNParaAttributes::NumberingStyle() { return static_cast<TNNumberingStyle>(Read().numbering_style); }
void TNParaAttributes::SetNumberingStyle(TNNumberingStyle v) {
  Write([v](Record& r) { r.numbering_style = v; });
}
int TNParaAttributes::NumberingTab() { return Read().numbering_tab; }
void TNParaAttributes::SetNumberingTab(int v) {
  const int tab = std::clamp(v, 0, text::internal::kMaxTwips);
  Write([tab](Record& r) { r.numbering_tab = tab; });
}
int TNParaAttributes::NumberingStart() { return Read().numbering_start; }
void TNParaAttributes::SetNumberingStart(int v) {
  // Keeps the value out of the negative range, which in the numbering group means that no start is
  // given.
  const int start = std::clamp(v, 0, 0xFFFF);
  Write([start](Record& r) { r.numbering_start = start; });
}
TParaTableStyle TNParaAttributes::TableStyle() { return static_cast<TParaTableStyle>(Read().table_style); }
void TNParaAttributes::SetTableStyle(TParaTableStyle v) {
  Write([v](Record& r) { r.table_style = v; });
}
int TNParaAttributes::TabCount() { return static_cast<int>(Read().format.tabs.size()); }
// A larger count adds default tab stops at the end, a smaller one drops the last ones.
void TNParaAttributes::SetTabCount(int v) {
  const size_t n = static_cast<size_t>(std::clamp(v, 0, kMaxTabs));
  Write([n](Record& r) { r.format.tabs.resize(n); });
}
int32_t TNParaAttributes::Tab(int index) {
  const TTabs tabs = Read().format.tabs;
  return index >= 0 && index < static_cast<int>(tabs.size()) ? tabs[static_cast<size_t>(index)].Twips : 0;
}
void TNParaAttributes::SetTab(int index, int32_t twips) {
  if (index < 0 || index >= kMaxTabs) return;
  Write([index, twips](Record& r) {
    // Setting stop 3 of a paragraph that has one makes four; the two between are default stops
    // until they are set as well.
    if (r.format.tabs.size() <= static_cast<size_t>(index)) r.format.tabs.resize(static_cast<size_t>(index) + 1);
    r.format.tabs[static_cast<size_t>(index)].Twips = twips;
  });
}
TTabs TNParaAttributes::Tabs() { return Read().format.tabs; }
void TNParaAttributes::SetTabs(const TTabs& v) {
  TTabs tabs(v.begin(), v.begin() + std::min<size_t>(v.size(), kMaxTabs));
  Write([tabs](Record& r) { r.format.tabs = tabs; });
}
TTab TNParaAttributes::GetTabStyle(int index) {
  const TTabs tabs = Read().format.tabs;
  return index >= 0 && index < static_cast<int>(tabs.size()) ? tabs[static_cast<size_t>(index)] : TTab{};
}
void TNParaAttributes::SetTabStyle(int index, const TTab& v) {
  if (index < 0 || index >= kMaxTabs) return;
  Write([index, v](Record& r) {
    if (r.format.tabs.size() <= static_cast<size_t>(index)) r.format.tabs.resize(static_cast<size_t>(index) + 1);
    r.format.tabs[static_cast<size_t>(index)] = v;
  });
}
int32_t TNParaAttributes::LineSpacing() { return Read().line_value; }
// What the value means depends on the rule. On a single-spaced paragraph, give the value before
// the rule or both in one batch: 300 is kept while the rule is single, and setting lsSpecified
// then makes the spacing -300.
void TNParaAttributes::SetLineSpacing(int32_t v) {
  Write([v](Record& r) { r.line_value = v; });
}
TLineSpacingRule TNParaAttributes::LineSpacingRule() { return static_cast<TLineSpacingRule>(Read().line_rule); }
void TNParaAttributes::SetLineSpacingRule(TLineSpacingRule v) {
  Write([v](Record& r) { r.line_rule = v; });
}
int TNParaAttributes::HeadingStyle() { return Read().heading; }
// Only -2 to -10 make a heading. Any other value is stored as level 0 and reads back as 0.
void TNParaAttributes::SetHeadingStyle(int v) {
  Write([v](Record& r) { r.heading = v; });
}

// --- TRichEditStrings ----------------------------------------------------------------------------

int TRichEditStrings::Count() {
  // The engine's lines already leave a final empty line out.
  return FRichEdit.Engine().Lines().Count();
}

QString TRichEditStrings::Get(int index) { return FRichEdit.Engine().Lines().Get(index); }

void TRichEditStrings::Put(int index, const QString& text) {
  if (index < 0 || index >= Count()) return;
  FRichEdit.Engine().Lines().Put(index, text);
}

// An index inside the lines inserts before that line; the index just after the last one appends.
// Other indexes are ignored without an error.
void TRichEditStrings::Insert(int index, const QString& text) {
  if (index < 0) return;
  TRTFLines& lines = FRichEdit.Engine().Lines();
  // The control's own lines include a final empty one that Count leaves out.
  const int counted = Count();
  // A block's length includes its separator, so 1 means empty. For a text of "a" and a break,
  // Count is 1 but there are 2 lines, and index 1 inserts before the empty one.
  const bool final_empty = FRichEdit.Engine().Document().lastBlock().length() <= 1 && counted > 0;
  const int all = counted + (final_empty ? 1 : 0);
  if (index < all) {
    lines.Insert(index, text);
    return;
  }
  // Past the end: only behind a last line that is there and not empty.
  if (index - 1 >= all || lines.Get(index - 1).isEmpty()) return;
  lines.Insert(index, text);
}

void TRichEditStrings::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  FRichEdit.Engine().Lines().Delete(index);
}

int TRichEditStrings::Add(const QString& text) {
  FRichEdit.AddLine(text);
  return Count() - 1;
}

void TRichEditStrings::Clear() { FRichEdit.Clear(); }

void TRichEditStrings::SetText(const QString& text) { FRichEdit.SetNText(text); }

// Adds all lines with painting switched off and the selection handler taken away, so that the
// handler does not run for each line.
void TRichEditStrings::AddStrings(const QStringList& lines) {
  TRTFEditor& engine = FRichEdit.Engine();
  std::function<void()> sel_change = std::move(engine.OnSelChange);
  // A moved-from std::function may still hold something, so it is emptied explicitly.
  engine.OnSelChange = nullptr;
  BeginUpdate();
  // A scope guard, so painting and the handler also come back when adding a line throws. The
  // handler returns last and does not see the end of the update.
  const auto restore = qScopeGuard([&] {
    EndUpdate();
    engine.OnSelChange = std::move(sel_change);
  });
  for (const QString& line : lines) Add(line);
}

// The calls nest with those in AddStrings: the count goes 1, 2, 1, 0, so painting resumes once,
// after both the clearing and the adding.
void TRichEditStrings::Assign(const QStringList& lines) {
  BeginUpdate();
  Clear();
  AddStrings(lines);
  EndUpdate();
}

void TRichEditStrings::BeginUpdate() {
  if (FUpdateCount++ == 0) FRichEdit.Engine().Edit()->setUpdatesEnabled(false);
}

// Only the call that brings the count to 0 switches painting on again; a call without a matching
// BeginUpdate does nothing. The viewport is told to repaint what changed meanwhile.
void TRichEditStrings::EndUpdate() {
  if (FUpdateCount == 0 || --FUpdateCount > 0) return;
  QTextEdit* edit = FRichEdit.Engine().Edit();
  edit->setUpdatesEnabled(true);
  edit->viewport()->update();
}

// Replaces the whole text with what remains in the stream. A byte order mark is skipped, and
// without an encoding it also chooses one; the content may be RTF or plain text.
void TRichEditStrings::LoadFromStream(Stream& stream, const TEncoding* encoding) {
  FRichEdit.StreamIn(stream.ReadRest(), false, encoding, true, true);
}

void TRichEditStrings::SaveToStream(Stream& stream, const TEncoding* encoding) {
  // The RTF is ASCII with escapes: in any encoding it is the same characters.
  const TEncoding& target = encoding != nullptr ? *encoding : TEncoding::ANSI();
  const QByteArray rtf = FRichEdit.RTF();
  // Nothing is written for an empty result, not even the preamble.
  if (rtf.isEmpty()) return;
  stream.WriteBytes(target.GetPreamble() + target.GetBytes(TEncoding::ANSI().GetString(rtf)));
}

// --- TCustomNRichEdit ----------------------------------------------------------------------------

void TCustomNRichEdit::SetDefaultUseRichEdit(TUseRichEdit use) { g_default_use = use; }

// The container makes the engine through QtRichEditor::Create, which the cast in Engine() relies
// on. The engine's widget then fills the control, and the handlers set here pass its events on to
// the control's own.
TCustomNRichEdit::TCustomNRichEdit(QWidget* parent)
    : QWidget(parent),
      FCreateNew(g_default_use),
      FContainer(std::make_unique<TRTFContainer>(&QtRichEditor::Create)),
      FNSelAttributes(*this, atSelected),
      FNDefAttributes(*this, atDefaultText),
      FNParagraph(*this),
      FRichEditStrings(*this),
      FLayout(new QVBoxLayout(this)) {
  FLayout->setContentsMargins(0, 0, 0, 0);
  FLayout->addWidget(Engine().Host());
  // Focus given to the control goes to the inner editor, where the typing happens.
  setFocusProxy(Engine().Edit());
  Engine().SetAllowSoftBreak(true);
  Engine().SetAllowProtection(false);
  // A handler's exception is shown as every command's is, and the mouse action goes on.
  Engine().OnURLSetCursor = [this](const QString& url, int where, int x, int y) {
    // Stays false when there is no handler or when it throws before answering, so the event counts
    // as not handled.
    bool handled = false;
    if (OnURLSetCursor) RunGuardedCommand(this, [&] { handled = OnURLSetCursor(url, where, x, y); });
    return handled;
  };
  Engine().OnURLMouse = [this](QtRichEditor::URLAction action, const QString& url, Qt::MouseButton button,
                               Qt::KeyboardModifiers shift, int x, int y) {
    RunGuardedCommand(this, [&] {
      switch (action) {
        case QtRichEditor::URLAction::kMove:
          if (OnURLMouseMove) OnURLMouseMove(url, shift, x, y);
          break;
        case QtRichEditor::URLAction::kDown:
          if (OnURLMouseDown) OnURLMouseDown(url, button, shift, x, y);
          break;
        case QtRichEditor::URLAction::kUp:
          if (OnURLMouseUp) OnURLMouseUp(url, button, shift, x, y);
          break;
        case QtRichEditor::URLAction::kDoubleClick:
          if (OnURLDblClick) OnURLDblClick(url, button, shift, x, y);
          break;
      }
    });
  };
}

bool TCustomNRichEdit::AutoURLDetect() { return Engine().AutoURLDetect(); }
void TCustomNRichEdit::SetAutoURLDetect(bool v) { Engine().SetAutoURLDetect(v); }

// Lets the engine go first, while the control's other members, which its handlers can reach, still
// exist.
TCustomNRichEdit::~TCustomNRichEdit() { FContainer.reset(); }

QtRichEditor& TCustomNRichEdit::Engine() { return static_cast<QtRichEditor&>(FContainer->Editor()); }

bool TCustomNRichEdit::AllowOLE() { return Engine().AllowOle(); }
void TCustomNRichEdit::SetAllowOLE(bool v) { Engine().SetAllowOle(v); }
bool TCustomNRichEdit::AllowProtection() { return Engine().AllowProtection(); }
void TCustomNRichEdit::SetAllowProtection(bool v) { Engine().SetAllowProtection(v); }
bool TCustomNRichEdit::AllowSoftBreak() { return Engine().AllowSoftBreak(); }
void TCustomNRichEdit::SetAllowSoftBreak(bool v) { Engine().SetAllowSoftBreak(v); }
bool TCustomNRichEdit::WordWrap() { return Engine().WordWrap(); }
void TCustomNRichEdit::SetWordWrap(bool v) { Engine().SetWordWrap(v); }
bool TCustomNRichEdit::ReadOnly() { return Engine().ReadOnly(); }
void TCustomNRichEdit::SetReadOnly(bool v) { Engine().SetReadOnly(v); }

QByteArray TCustomNRichEdit::RTF() { return Engine().RTF(); }
void TCustomNRichEdit::SetRTF(const QByteArray& rtf) { StreamIn(rtf, false); }
QByteArray TCustomNRichEdit::SelRTF() { return Engine().SelRTF(); }
void TCustomNRichEdit::SetSelRTF(const QByteArray& rtf) { StreamIn(rtf, true); }
QString TCustomNRichEdit::NText() { return Engine().Text(); }
void TCustomNRichEdit::SetNText(const QString& text) { Engine().SetText(text); }

// The short form takes the bytes as ANSI and looks for no preamble, but still tests for RTF: text
// that is not RTF given to SetRTF arrives as plain text.
void TCustomNRichEdit::StreamIn(const QByteArray& bytes, bool selection) {
  StreamIn(bytes, selection, &TEncoding::ANSI(), false, true);
}

// Works in three steps: find the encoding and cut off its mark, decide between RTF and plain text,
// and hand the result to the engine for the selection or the whole document. Bytes that are empty
// or only a mark delete instead.
void TCustomNRichEdit::StreamIn(const QByteArray& bytes, bool selection, const TEncoding* encoding,
                                bool detect_encoding, bool detect_rtf) {
  QByteArrayView data(bytes);
  if (!data.isEmpty() && (detect_encoding || encoding == nullptr)) {
    int mark = 0;
    if (encoding == nullptr) {
      encoding = TEncoding::DetectPreamble(data, &mark);
    } else {
      const QByteArray preamble = encoding->GetPreamble();
      // A given encoding is never replaced by another: only its own mark is cut off, and other
      // leading bytes stay part of the text.
      if (!preamble.isEmpty() && data.startsWith(preamble)) mark = static_cast<int>(preamble.size());
    }
    data = data.sliced(mark);
  }
  if (encoding == nullptr) encoding = &TEncoding::ANSI();
  if (data.isEmpty()) {
    if (selection)
      Engine().SetSelText(QString());
    else
      Engine().Clear();
    return;
  }
  QByteArray rtf;
  QString text;
  // RTF in 8-bit form goes on as the bytes it came in, without a round trip through Unicode that
  // could change them.
  if (encoding->CodePage() == TEncoding::ANSI().CodePage()) {
    if (detect_rtf && TRTFEditor::IsRTF(data.toByteArray()))
      rtf = data.toByteArray();
    else
      text = encoding->GetString(data);
  } else {
    text = encoding->GetString(data);
    if (detect_rtf && TRTFEditor::IsRTF(text)) {
      // RTF given as Unicode text: characters beyond ASCII become escapes of the 8-bit RTF.
      for (const QChar c : std::as_const(text)) {
        if (c.unicode() < 0x80) {
          rtf += static_cast<char>(c.unicode());
          continue;
        }
        const int byte = text::internal::Cp1252Byte(c);
        if (byte >= 0) {
          // For example, U+00E9 is byte E9 in this code page and becomes \'e9.
          rtf += "\\'" + QByteArray::number(byte, 16).rightJustified(2, '0');
        } else {
          // RTF takes the number as signed 16 bits: U+4E2D is written as 20013, U+FF01 as -255.
          // The question mark is what a reader without Unicode shows instead. A character beyond
          // 16 bits comes as its two surrogates, each with its own escape.
          rtf += "\\u" + QByteArray::number(static_cast<int16_t>(c.unicode())) + '?';
        }
      }
      text.clear();
    }
  }
  if (!rtf.isEmpty()) {
    if (selection)
      Engine().SetSelRTF(rtf);
    else
      Engine().SetRTF(rtf);
    return;
  }
  // Line breaks of any kind end a paragraph.
  if (selection)
    Engine().SetSelText(text);
  else
    Engine().SetText(text);
}

int TCustomNRichEdit::SelStart() { return Engine().SelStart(); }
void TCustomNRichEdit::SetSelStart(int v) { Engine().SetSelStart(v); }
int TCustomNRichEdit::SelLength() { return Engine().SelLength(); }
void TCustomNRichEdit::SetSelLength(int v) { Engine().SetSelLength(v); }
QString TCustomNRichEdit::SelText() { return Engine().SelText(); }
void TCustomNRichEdit::SetSelText(const QString& v) { Engine().SetSelText(v); }
void TCustomNRichEdit::SetSelPosLen(int pos, int len) { Engine().SetSelPosLen(pos, len); }
QString TCustomNRichEdit::GetTextRange(int from, int to) {
  const text::widgets::PositionMap map(Engine().Document());
  // Both -1 and an end behind the text mean the end of the text.
  if (to == -1 || to > map.ModelLength()) to = map.ModelLength();
  return map.TextRange(from, to, true);
}

// Writes through a cursor of its own at the end of the document, so selected text is not replaced.
// In a text without lines the first block is filled; otherwise a new one is begun.
void TCustomNRichEdit::AddLine(const QString& s) {
  const bool has_line = Lines().Count() > 0;
  QTextCursor c(&Engine().Document());
  c.movePosition(QTextCursor::End);
  if (has_line) c.insertBlock();
  c.insertText(s);
}

void TCustomNRichEdit::Clear() { Engine().Clear(); }

// Finds the word around `pos`, or the next one after it, and gives its start and the position
// behind its end. In "say hello", position 5 goes back to 4 and gives 4 and 9; position 3, the
// blank, goes forward to the same word. The results are untouched when it returns false.
bool TCustomNRichEdit::WordAt(int pos, QString& word, int& start, int& end) {
  const text::widgets::PositionMap map(Engine().Document());
  const int length = map.ModelLength();
  if (pos < 0 || pos > length) return false;
  const QString text = map.TextRange(0, length, true);  // one character per position
  // A soft hyphen joins the parts of a word but starts none: it counts only where `soft_hyphen` is
  // asked, which the tests at `pos` and at the word's first character do not.
  const auto in_word = [&text](int p, bool soft_hyphen) {
    if (p < 0 || p >= text.size()) return false;
    const QChar c = text.at(p);
    return c.isLetterOrNumber() || c == u'_' || (soft_hyphen && c == QChar(0x00AD));
  };
  int first = pos;
  if (in_word(first, false)) {
    while (in_word(first - 1, true)) --first;
  } else {
    while (first < length && !in_word(first, true)) ++first;
  }
  // Fails at the end of the text, and also where the search stopped on a soft hyphen, as that
  // cannot begin a word.
  if (!in_word(first, false)) return false;
  int last = first;
  while (in_word(last, true)) ++last;
  word = text.mid(first, last - first);
  start = first;
  end = last;
  return true;
}

QString TCustomNRichEdit::WordAt(int pos) {
  QString word;
  int start = 0, end = 0;
  return WordAt(pos, word, start, end) ? word : QString();
}

// Searches from the end of the selection, so repeated calls go from word to word. With only a
// caret, the word around it is taken first. When no word follows, the selection stays.
bool TCustomNRichEdit::SelectNextWord() {
  const int selected = SelLength();
  QString word;
  int start = 0, end = 0;
  if (!WordAt(selected > 0 ? SelStart() + selected : SelStart(), word, start, end)) return false;
  SetSelPosLen(start, end - start);
  return true;
}

void TCustomNRichEdit::TrimRight() {
  // Trailing blanks and empty paragraphs go; a picture at the end stops the trim.
  Engine().TrimRight();
}

bool TCustomNRichEdit::CanPaste() { return Engine().CanPaste(); }

void TCustomNRichEdit::Print(const QString& caption, QPrinter* printer) {
  Engine().Print(caption, 0, 0, 0, 0, printer);
}

bool TCustomNRichEdit::FormatToPrinter(int width_pixels, QPrinter* printer) {
  const int dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
  // Twips are 1440 to the inch: 960 pixels at 96 dots per inch give 14400. The product is made in
  // 64 bits, as a large width would overflow an int.
  return FormatToPrinterTwips(static_cast<int32_t>(int64_t{width_pixels} * 1440 / dpi), printer);
}

int TCustomNRichEdit::CharAtPos(const QPoint& point) {
  // The caller's point is relative to this control, the engine's to the viewport inside it;
  // PosAtChar maps the other way.
  const QPoint at = Engine().Edit()->viewport()->mapFrom(this, point);
  return Engine().CharAtPos(TPoint{at.x(), at.y()});
}

QPoint TCustomNRichEdit::PosAtChar(int pos) {
  // The position behind the last character is valid; outside the text the answer is the point (0,
  // 0).
  if (pos < 0 || pos > Engine().TextLength()) return {};
  const TPoint p = Engine().PosAtChar(pos);
  return Engine().Edit()->viewport()->mapTo(this, QPoint(p.X, p.Y));
}

TPoint TCustomNRichEdit::CaretAtPos(const QPoint& point) {
  const QPoint at = Engine().Edit()->viewport()->mapFrom(this, point);
  return Engine().CaretAtPos(TPoint{at.x(), at.y()});
}

bool TCustomNRichEdit::BeginOfLine(int line) {
  // A negative number means the caret's line. A line the engine does not know has a negative start
  // and leaves the selection unchanged; EndOfLine and SelectLine keep the same rules.
  if (line < 0) line = Engine().CaretPos().Y;
  if (line < 0) return false;
  const TRTFEditor::LineSpan span = Engine().LineAt(line);
  if (span.start < 0) return false;
  SetSelPosLen(span.start, 0);
  return true;
}

bool TCustomNRichEdit::EndOfLine(int line) {
  if (line < 0) line = Engine().CaretPos().Y;
  if (line < 0) return false;
  const TRTFEditor::LineSpan span = Engine().LineAt(line);
  if (span.start < 0) return false;
  SetSelPosLen(span.start + span.length, 0);
  return true;
}

bool TCustomNRichEdit::SelectLine(int line) {
  if (line < 0) line = Engine().CaretPos().Y;
  if (line < 0) return false;
  const TRTFEditor::LineSpan span = Engine().LineAt(line);
  if (span.start < 0) return false;
  SetSelPosLen(span.start, span.length);
  return true;
}

// For the lines "a" and "b", each with a break, Count is 2, so the caret goes behind "b" at
// position 3 and not to the empty line after it.
void TCustomNRichEdit::EndOfText() {
  // The lines Lines counts: a final empty line is none, so the text ends before its break.
  const int count = Lines().Count();
  if (count <= 0) {
    SetSelStart(0);
    return;
  }
  EndOfLine(count - 1);
}

void TCustomNRichEdit::EndOfCtrl() { SetSelStart(std::numeric_limits<int>::max()); }

// Removes what follows the last counted line, such as the break before a final empty line. The
// selection is stretched from there as far as it goes, and its length is read back to see whether
// there is anything to delete.
void TCustomNRichEdit::ClearEnd() {
  EndOfText();
  SetSelLength(std::numeric_limits<int>::max());
  if (SelLength() > 0) SetSelText(QString());
  EndOfText();
}

int TCustomNRichEdit::GetSelTextBuf(QChar* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  const QString text = SelText();
  // One place is kept for the closing null, which the result does not count: a buffer of 4
  // receives "hel" of "hello" and the answer is 3.
  const int count = std::min<int>(static_cast<int>(text.size()), size - 1);
  std::copy_n(text.constData(), count, buffer);
  buffer[count] = QChar();
  return count;
}

// Walks over the object characters that begin at `pos` and answers true at the first picture. An
// ordinary character ends the search, so a picture further on does not count.
bool TCustomNRichEdit::IsObject(int pos) {
  if (pos < 0 || pos > Engine().TextLength()) return false;
  QtRichEditor& engine = Engine();
  const int qt = engine.Map().ToQt(pos);
  const QTextDocument& doc = engine.Document();
  // The objects standing in front of the character at `pos`.
  for (int at = qt; at < doc.characterCount(); ++at) {
    if (doc.characterAt(at) != QChar::ObjectReplacementCharacter) return false;
    // QTextCursor takes only a non-const document; this cursor just reads. It stands one behind
    // the object because charFormat describes the character before it.
    QTextCursor c(const_cast<QTextDocument*>(&doc));
    c.setPosition(at + 1);
    if (c.charFormat().isImageFormat()) return true;
  }
  return false;
}

bool TCustomNRichEdit::IsURLAt(int x, int y) {
  const QPoint at = Engine().Edit()->viewport()->mapFrom(this, QPoint(x, y));
  return CharAtPos(x, y) > 0 && !Engine().URLAt(at).isEmpty();
}

void TCustomNRichEdit::SetMultiLine(bool v) {
  FMultiLine = v;
  Engine().SetWantReturns(v);
  // A single line cannot wrap. Going back to several lines does not switch wrapping on again; the
  // caller does that with SetWordWrap.
  if (!v) Engine().SetWordWrap(false);
}

QRect TCustomNRichEdit::EditRect() {
  QWidget* viewport = Engine().Edit()->viewport();
  return QRect(viewport->mapTo(this, QPoint(0, 0)), viewport->size());
}

bool TCustomNRichEdit::FormatToPrinterTwips(int32_t width_twips, QPrinter* printer) {
  // Only without a given printer are the installed ones looked up; when there is none, the width
  // is left as it was and the answer is false.
  if (!printer && QPrinterInfo::availablePrinters().isEmpty()) return false;
  Engine().SetEditWidthTwips(width_twips, true);
  return true;
}

bool TCustomNRichEdit::ClipBoardHasRTF() {
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  // RTF travels under several MIME names, depending on the program that put it there; one of them
  // is enough.
  return mime && (mime->hasFormat(u"text/rtf"_s) || mime->hasFormat(u"application/rtf"_s) ||
                  mime->hasFormat(u"text/richtext"_s));
}

// Makes a control without a parent, owned by the caller through the pointer. Wrapping is switched
// off before the text goes in, and empty RTF leaves the new control empty.
std::unique_ptr<TCustomNRichEdit> TCustomNRichEdit::CreateEditor(const QByteArray& rtf) {
  auto editor = std::make_unique<TCustomNRichEdit>();
  editor->SetAllowOLE(true);
  editor->SetWordWrap(false);
  if (!rtf.isEmpty()) editor->SetRTF(rtf);
  return editor;
}
