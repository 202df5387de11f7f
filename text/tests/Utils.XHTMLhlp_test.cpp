/*
 * Checks the helpers that translate between CSS text and the values used for formatting. Style
 * text is parsed into named entries, from which lengths, colours, borders and margins are read; a
 * stack of formats then turns such values back into style text, either in full or as the
 * difference from the format below. Lengths are mostly twips, 20 to the point and 1440 to the
 * inch, and colours hold red in the lowest byte.
 */
#include "text/Utils.XHTMLhlp.h"

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

namespace {

TEST(TStyles, ParsesNormalizesAndSorts) {
  TStyles styles(QStringLiteral("color: red ;  margin:0  1pt"));
  EXPECT_EQ(styles.Style(QStringLiteral("color")), QStringLiteral("red"));
  // Names are found whatever their case, and the two blanks inside the value have shrunk to one.
  // That single blank is what separates the parts counted below, from 0.
  EXPECT_EQ(styles.Style(QStringLiteral("MARGIN")), QStringLiteral("0 1pt"));
  EXPECT_EQ(styles.StyleCount(QStringLiteral("margin")), 2);
  EXPECT_EQ(styles.StylePart(QStringLiteral("margin"), 1), QStringLiteral("1pt"));
  EXPECT_EQ(styles.StylePart(QStringLiteral("margin"), 2), QString());
  EXPECT_EQ(styles.Styles(), QStringLiteral("color:red;margin:0 1pt"));

  // The first entry is replaced in place, not added again.
  styles.SetStyle(QStringLiteral("color"), QStringLiteral("blue"));
  EXPECT_EQ(styles.Styles(), QStringLiteral("color:blue;margin:0 1pt"));

  styles.SetStylePart(QStringLiteral("margin"), 0, QStringLiteral("2pt"));
  EXPECT_EQ(styles.Style(QStringLiteral("margin")), QStringLiteral("2pt 1pt"));
  // An empty part removes the old one and the rest move up, so "2pt 1pt" becomes "1pt".
  styles.SetStylePart(QStringLiteral("margin"), 0, QString());
  EXPECT_EQ(styles.Style(QStringLiteral("margin")), QStringLiteral("1pt"));
  // An index past the end appends: part 5 of a value with one part becomes the second, with no
  // gaps filled in.
  styles.SetStylePart(QStringLiteral("margin"), 5, QStringLiteral("3pt"));
  EXPECT_EQ(styles.Style(QStringLiteral("margin")), QStringLiteral("1pt 3pt"));

  // Pieces without a name or colon are ignored; line breaks separate like ";".
  TStyles odd(QStringLiteral(":x;novalue;a:1\nb:2;c:"));
  EXPECT_EQ(odd.Styles(), QStringLiteral("a:1;b:2"));
}

TEST(CSSValues, LengthsToTwips) {
  // Expected values are rounded twips: 1cm is 1440 / 2.54 = 566.9, so 567. Relative units rest on
  // 12pt, or 240 twips, which makes 2em 480 and 50% 120. A pixel is 15 twips, a bare number counts
  // as pixels, and a unit without a number counts as one.
  struct Case {
    const char16_t* text;
    std::optional<int32_t> twips;
  };
  const Case cases[] = {
      {u"1cm", 567},
      {u"10mm", 567},
      {u"12pt", 240},
      {u"1in", 1440},
      {u"2em", 480},
      {u"50%", 120},
      {u"96px", 1440},
      {u"48", 720},
      {u"-1pt", -20},
      {u"1.5PT", 30},
      {u"em", 240},
      // failures: a leading blank, unknown units, no number
      {u" 1cm", std::nullopt},
      {u"1ex", std::nullopt},
      {u"auto", std::nullopt},
      {u"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    EXPECT_EQ(TryCSSLengthToTwips(QStringView(c.text), false), c.twips);
  }
  // This form turns a failure into 0; callers that must tell "auto" from a real zero need the Try
  // form.
  EXPECT_EQ(CSSLengthToTwips(u"auto", false), 0);
}

TEST(CSSValues, FontSizes) {
  // The base matters to relative sizes: 150% of 12 is 18 and 2em of 10 is 20. Pixels are taken as
  // points one to one here, unlike in the length conversion, where 96px are 72 points. A blank
  // before the unit makes the text invalid.
  struct Case {
    const char16_t* text;
    int32_t base;
    std::optional<int32_t> points;
  };
  const Case cases[] = {
      {u"xx-large", 0, 36},        {u"medium", 0, 12},        {u"16px", 0, 16},
      {u"150%", 12, 18},           {u"10pt", 0, 10},          {u"2em", 10, 20},
      {u"larger", 12, 18},         {u"smaller", 12, 8},       {u"1in", 0, 72},
      {u"12 pt", 0, std::nullopt}, {u"big", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    EXPECT_EQ(CSSFontSizeToPt(QStringView(c.text), c.base), c.points);
  }
}

TEST(CSSValues, NumbersAndPoints) {
  EXPECT_EQ(TwipsToPtStr(210, false), QStringLiteral("10.5pt"));
  EXPECT_EQ(TwipsToPtStr(240, false), QStringLiteral("12pt"));
  EXPECT_EQ(TwipsToPtStr(15, false), QStringLiteral("0.75pt"));
  // With the flag set the result is in whole points: 15 twips are 0.75pt and round up to 1pt.
  EXPECT_EQ(TwipsToPtStr(15, true), QStringLiteral("1pt"));
  EXPECT_EQ(FloatToCSSNumber(3, 1.2), QStringLiteral("1.2"));
  // 2000 / 15 is 133.3, rounded to 133. The flag comes second here but first in PixelsToTwips.
  EXPECT_EQ(TwipsToPixels(2000, true), 133);
  EXPECT_EQ(PixelsToTwips(true, 1), 15);
}

TEST(CSSValues, Colours) {
  EXPECT_EQ(ColorToCSS(255), QStringLiteral("red"));
  EXPECT_EQ(ColorToCSS(0xFFFFFF), QStringLiteral("white"));
  // Red goes into the low byte and blue into the high one, the reverse of the order in CSS. That
  // is why 0xabcdef is written as #EFCDAB and navy is read as 0x800000.
  const TColor c123456 = 0x12 | (0x34 << 8) | (0x56 << 16);
  EXPECT_EQ(ColorToCSS(c123456), QStringLiteral("#123456"));
  EXPECT_EQ(ColorToCSS(0xabcdef), QStringLiteral("#EFCDAB"));
  EXPECT_EQ(CSSToColor(u"rgb(18, 52, 86)", 0), c123456);
  EXPECT_EQ(CSSToColor(u"#12", 0), 0x12);
  EXPECT_EQ(CSSToColor(u" Navy ", 0), 0x800000);
  EXPECT_EQ(CSSToColor(u"transparent", 0), kXHTMLNoColor);
  EXPECT_EQ(CSSToColor(u"", 77), 77);
  // A colour with too few parts and a word that is no colour both give no value, not the default
  // passed in.
  EXPECT_EQ(CSSToColor(u"rgb(1,2)", 0), std::nullopt);
  EXPECT_EQ(CSSToColor(u"solid", 0), std::nullopt);
}

TEST(TXBorders, ShorthandPartsInAnyOrder) {
  // Regression: the side shorthand used to be read by position (width, colour, style), so
  // "1pt solid red" gave an invisible border.
  const TXBorders left = TStyles(QStringLiteral("border-left:1pt solid red")).Borders();
  EXPECT_EQ(left.Left.Width, 20);
  EXPECT_EQ(left.Left.Style, bskSolid);
  EXPECT_EQ(left.Left.Color, 0x0000FF);
  EXPECT_TRUE(XBorderIsVisible(left.Left));
  EXPECT_FALSE(XBorderIsVisible(left.Top));

  const TXBorders mixed = TStyles(QStringLiteral("border-top: red thick dashed")).Borders();
  // A width given as a word is kept in Kind, while a measured one is kept in Width as twips.
  EXPECT_EQ(mixed.Top.Kind, bwkThick);
  EXPECT_EQ(mixed.Top.Style, bskDashed);
  EXPECT_EQ(mixed.Top.Color, 0x0000FF);

  // Specific properties win over the shorthand; the four-side forms follow CSS order.
  const TXBorders all =
      TStyles(
          QStringLiteral("border-width:1pt 2pt 3pt 4pt;border-style:solid;border-color:blue;border-left-width:thin"))
          .Borders();
  EXPECT_EQ(all.Top.Width, 20);
  EXPECT_EQ(all.Right.Width, 40);
  EXPECT_EQ(all.Bottom.Width, 60);
  // The four widths are top, right, bottom and left, so the left side would be 80 twips; its own
  // property replaces that with thin. Style and colour still come from the four-side forms.
  EXPECT_EQ(all.Left.Kind, bwkThin);
  EXPECT_EQ(all.Left.Style, bskSolid);
  EXPECT_EQ(all.Bottom.Color, 0xFF0000);
  EXPECT_TRUE(XBorderIsVisible(all.Left));

  const TXBorders none = TStyles(QStringLiteral("border-bottom:none")).Borders();
  EXPECT_FALSE(XBorderIsVisible(none.Bottom));
}

TEST(TXMargins, OneToFourParts) {
  // The order is top, right, bottom, left. A missing bottom repeats the top and a missing left
  // repeats the right. Five parts, or a word that is no length, void the whole margin: all sides
  // are 0 and IsValid is false.
  struct Case {
    const char16_t* css;
    int32_t top, right, bottom, left;
    bool valid;
  };
  const Case cases[] = {
      {u"margin:1pt", 20, 20, 20, 20, true},
      {u"margin:1pt 2pt", 20, 40, 20, 40, true},
      {u"margin:1pt 2pt 3pt", 20, 40, 60, 40, true},
      {u"margin:1pt 2pt 3pt 4pt", 20, 40, 60, 80, true},
      {u"margin:1pt 2pt 3pt 4pt 5pt", 0, 0, 0, 0, false},
      {u"margin:auto", 0, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.css).toStdString());
    const TXMargins m = TStyles(QString::fromUtf16(c.css)).Margins();
    EXPECT_EQ(m.Top, c.top);
    EXPECT_EQ(m.Right, c.right);
    EXPECT_EQ(m.Bottom, c.bottom);
    EXPECT_EQ(m.Left, c.left);
    EXPECT_EQ(m.IsValid, c.valid);
  }
}

TEST(TFormat, StyleTextsAbsoluteAndRelative) {
  TFormatStack stack;
  TFormat& first = stack.Format();
  EXPECT_EQ(first.Style(), QStringLiteral("font-family:Arial;font-size:12pt;font-style:normal;font-weight:normal;"
                                          "text-decoration:none;color:black;background:white;vertical-align:top;"
                                          "text-align:left;"));
  // The lowest format has nothing below it to differ from, so its difference is the full style.
  EXPECT_EQ(first.DifStyle(), first.Style());

  // The pushed format starts as a copy, hence the empty difference. Afterwards just the changed
  // properties appear, with 360 twips written as 18pt.
  TFormat& second = stack.Push();
  EXPECT_EQ(second.DifStyle(), QString());
  second.SetFontStylePart(0, true);
  second.SetFontStylePart(3, true);
  second.SetHorAlign(haCenter);
  second.SetMarginLeft(360);
  EXPECT_EQ(second.DifStyle(),
            QStringLiteral("font-weight:bold;text-decoration:line-through;text-align:center;margin-left:18pt;"));
  // The span style leaves out alignment and margin, which belong to the paragraph.
  EXPECT_EQ(second.SpanStyle(), QStringLiteral("font-weight:bold;text-decoration:line-through;"));
}

TEST(TFormat, ReadsTheCssVocabulary) {
  TFormatStack stack;
  TFormat& f = stack.Format();
  f.SetStyle(
      QStringLiteral("font-family:Times New Roman;font-size:150%;font-weight:bold;font-style:italic;"
                     "text-decoration:underline line-through;color:#123456;background:yellow;"
                     "vertical-align:super;TEXT-ALIGN:Justify;width:1in;margin-left:1cm;text-indent:-12pt;"
                     "line-height:18pt;unknown:1"));
  EXPECT_EQ(f.Name(), QStringLiteral("Times New Roman"));
  EXPECT_EQ(f.Family(), QStringLiteral("roman"));
  // Sizes are stored in half points: 150% of the initial 12pt is 18pt, stored as 36.
  EXPECT_EQ(f.Size(), 36);
  EXPECT_EQ(f.Styles(), TFormat::kBold | TFormat::kItalic | TFormat::kUnderline | TFormat::kStrikeOut);
  // The digits 12, 34, 56 are red, green and blue, so the stored value reads the other way round.
  EXPECT_EQ(f.Color(), 0x563412);
  EXPECT_EQ(f.BackGround(), 0x00FFFF);
  EXPECT_EQ(f.VertAlign(), vaSuper);
  EXPECT_EQ(f.HorAlign(), haJustify);
  EXPECT_EQ(f.Width(), 1440);
  EXPECT_EQ(f.MarginLeft(), 567);
  EXPECT_EQ(f.Indent(), -240);
  EXPECT_EQ(f.LineHeight(), 360);
  // "none" clears underline and strike-out but leaves bold and italic alone, and a size that
  // cannot be read keeps the old one.
  f.SetStyle(QStringLiteral("text-decoration:none;font-size:bogus"));
  EXPECT_EQ(f.Styles(), TFormat::kBold | TFormat::kItalic);
  EXPECT_EQ(f.Size(), 36);
}

TEST(TFormat, SettersRaiseOnlyOnChange) {
  TFormatStack stack;
  std::vector<TFMTLastChange> changes;
  TFormat& base = stack.Format();
  base.SetIndent(360);
  base.DefaultPara();
  EXPECT_EQ(base.Indent(), 360);
  // Attached after the first changes, so those are not recorded. Size 24 is the initial 12pt in
  // half points and Arial the initial font, so setting them again raises nothing.
  stack.OnChanged = [&](TFormat&, TFMTLastChange change) { changes.push_back(change); };
  base.SetSize(24);
  base.SetName(QStringLiteral("Arial"));
  EXPECT_TRUE(changes.empty());
  base.SetSize(20);
  EXPECT_EQ(changes, std::vector<TFMTLastChange>{flcSize});
  // A pushed copy raises for every property that is not blank.
  changes.clear();
  stack.Push();
  EXPECT_EQ(stack.Count(), 2);
  EXPECT_FALSE(changes.empty());
  // Compares addresses, so pushing must not move the formats already on the stack; references to
  // them have to stay valid.
  EXPECT_EQ(stack.Format().Previous(), &base);
  EXPECT_EQ(stack.Format().Size(), 20);
  stack.Pop();
  EXPECT_EQ(&stack.Format(), &base);
}

TEST(TFormat, ReplaceParStyle) {
  TFormatStack stack;
  TFormat& f = stack.Format();
  QString style = QStringLiteral("color:black; text-align:left");
  f.SetHorAlign(haCenter);
  // Rewrites the one property in the caller's text and returns true if the text changed. The text
  // also comes back tidied, without the blank and with a closing semicolon.
  EXPECT_TRUE(f.ReplaceParStyle(flcHAlign, style));
  EXPECT_EQ(style, QStringLiteral("color:black;text-align:center;"));
  f.SetMarginLeft(200);
  EXPECT_TRUE(f.ReplaceParStyle(flcMLeft, style));
  EXPECT_EQ(style, QStringLiteral("color:black;text-align:center;margin-left:10pt;"));
  f.SetMarginLeft(0);
  // A margin of 0 takes the entry out instead of writing "0pt".
  EXPECT_TRUE(f.ReplaceParStyle(flcMLeft, style));
  EXPECT_EQ(style, QStringLiteral("color:black;text-align:center;"));
  // The text already says center, and no line height is set or present, so both calls report no
  // change.
  EXPECT_FALSE(f.ReplaceParStyle(flcHAlign, style));
  EXPECT_FALSE(f.ReplaceParStyle(flcLineHeight, style));
}

TEST(CSSValues, PropertyGroup) {
  // A name belongs to a group if it equals it or continues with a hyphen, so "fontsize" does not
  // count. Unlike the lookup in TStyles, the comparison heeds case.
  EXPECT_TRUE(CSSPropertyGroupIs(u"font-size", u"font"));
  EXPECT_TRUE(CSSPropertyGroupIs(u"color", u"color"));
  EXPECT_FALSE(CSSPropertyGroupIs(u"fontsize", u"font"));
  EXPECT_FALSE(CSSPropertyGroupIs(u"Font-size", u"font"));
}

}  // namespace
