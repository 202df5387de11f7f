/*
 * Feeds small XHTML fragments and RTF strings through one converter class, TXHTMLconv, and
 * compares the result with exact text or with telling parts of it. Reading goes from a parsed node
 * to RTF, writing goes from RTF into a node of a new document. The helpers ToRtf and ToXhtml wrap
 * the two directions, and Body cuts off the document head so that the expected strings stay short.
 * The round trip tests chain both helpers and compare text, character formats or a repeated pass.
 * In both directions the options are set on the converter before the node is handed over.
 */
#include "text/Utils.RTF.XHTML.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"
#include "text/RichDocument.h"
#include "text/Utils.RTF.Tree.h"

namespace {

// An aggregate, so a call can pass {false} to switch mixed text off and leave the picture setting
// at its default, or {true, iitFull} to set both.
struct ReadOptions {
  // With true, text standing directly in a block or between blocks is read. With false, such loose
  // text is dropped, as the case "x<div>a <span>b</span></div> " shows: only "b" is left.
  bool mixed = true;
  // With iitNone pictures are not written into the RTF but collected in the converter's list. With
  // iitFull those that can be decoded are embedded.
  TImageInText images = iitNone;
};

// XHTML fragment (children of a text element) to RTF.
QString ToRtf(const QString& fragment, ReadOptions options = {}, TXHTMLconv* conv_out = nullptr) {
  XmlDocument doc;
  // XML allows a single root element, so the fragment gets one. This lets a test pass several
  // siblings or bare text.
  const XmlParseResult result = doc.LoadFromText(QStringLiteral("<Text>") + fragment + QStringLiteral("</Text>"));
  // EXPECT and not ASSERT, because the fatal GoogleTest macros can only be used in functions that
  // return void.
  EXPECT_TRUE(result.ok) << result.reason.toStdString();
  TXHTMLconv local;
  // A caller that wants to look at the picture list afterwards passes its own converter. The same
  // one may be passed again, and the options are then set anew.
  TXHTMLconv& conv = conv_out ? *conv_out : local;
  conv.SetMixed(options.mixed);
  conv.SetImageInText(options.images);
  conv.SetSourceNode(doc.DocumentElement());
  return conv.RTF();
}

// The RTF after the document head and its default size control, without the root's closing brace.
QString Body(const QString& rtf) {
  // The search for the size starts at \deff because "\fs" is also the beginning of \fswiss in the
  // font table.
  const qsizetype deff = rtf.indexOf(u"\\deff");
  // Skips the three characters of "\fs" and then the digits. From "\deff0\fs24 {a}}" this leaves "
  // {a}}", the next step takes the blank, and the result is "{a}".
  qsizetype pos = rtf.indexOf(u"\\fs", deff) + 3;
  while (pos < rtf.size() && rtf[pos].isDigit()) ++pos;
  // One blank after a control word only ends it and is not text. A second blank would belong to
  // the text, so no more than one is skipped.
  if (pos < rtf.size() && rtf[pos] == u' ') ++pos;
  // The 1 taken off the length is the closing brace of the root group.
  return rtf.mid(pos, rtf.size() - pos - 1);
}

// Serves the tests that need neither the head nor the picture list. Font names and colour values
// stand in the head, so tests for those use ToRtf.
QString ReadBody(const QString& fragment, ReadOptions options = {}) { return Body(ToRtf(fragment, options)); }

// RTF to the XHTML children of a text element.
QString ToXhtml(const QString& rtf, bool use_p = false, const QString& name_space = QString()) {
  auto doc = XMLCreateDocument(false, QString(), false);
  const XmlNode target = XMLCreateNode(doc->Node(), u"Text", QString(), XmlNodeType::kElement, false, XmlNode());
  TXHTMLconv conv;
  conv.SetRTF(rtf);
  conv.SetUseP_Tags(use_p);
  conv.SetNameSpace(name_space);
  // Has to come last: the XML is read straight after this call, so the RTF, the paragraph tag and
  // the namespace must already be set.
  conv.SetTargetNode(target);
  const QString xml = target.Xml();
  // An element without children is written in the short form, which has no end tag for the cut
  // below to remove.
  if (xml == u"<Text/>") return {};
  // "<Text>" has 6 characters and "</Text>" has 7, hence the start at 6 and the 13 characters
  // taken off the length.
  return xml.mid(6, xml.size() - 13);
}

// Font 0 and 24 half points give Arial 12pt, the values that kParStyle expects. The blank at the
// end closes \fs24, so that a body starting with a letter or digit does not run into the control
// word.
const QString kHead = QStringLiteral("{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fswiss Arial;}}\\deff0\\f0\\fs24 ");
// The complete style the writer gives a paragraph whose formatting is all default. Its spans then
// name only what differs from it. The expected strings are compared literally, so the order of the
// properties counts.
const QString kParStyle = QStringLiteral(
    "font-family:Arial;font-size:12pt;font-style:normal;font-weight:normal;text-decoration:none;color:black;"
    "background:white;vertical-align:top;text-align:left;");

QString Rtf(const char* body) { return kHead + QString::fromLatin1(body) + u'}'; }

// ---------------------------------------------------------------------------------------------------
// Reading XHTML

TEST(TXHTMLconvRead, DocumentHeadAndParagraphs) {
  const QString rtf = ToRtf(QStringLiteral("<div>Hello</div><div><span style=\"font-weight:bold\">World</span></div>"));
  EXPECT_TRUE(rtf.startsWith(u"{\\rtf1\\ansi\\ansicpg1252{\\fonttbl")) << rtf.toStdString();
  EXPECT_TRUE(rtf.contains(u"\\deff0\\fs24")) << rtf.toStdString();
  // Each block becomes a group with its \par inside, so formatting set in one paragraph ends with
  // it. The blank after \b is the delimiter and not part of "World".
  EXPECT_EQ(Body(rtf), QStringLiteral("{Hello\\par\r\n}{{\\b World}\\par\r\n}"));
}

TEST(TXHTMLconvRead, Texts) {
  struct Case {
    const char* name;
    const char16_t* xhtml;
    const char16_t* body;
    // Stands last with a default, so that only the rows without mixed text have to name it.
    bool mixed = true;
  };
  const Case cases[] = {
      {"no-break space", u"a&#160;b", u"a\\~b"},
      {"euro", u"5 \u20ac", u"5 {\\uc0\\u8364}"},
      {"characters 128 to 255 and RTF specials", u"\u00e4{\\}\t", u"\\'e4\\{\\\\\\}\\tab"},
      {"line breaks vanish", u"a\nb\r\nc", u"abc"},
      {"blanks between elements are text", u"<div>a</div> <div>b</div>", u"{a\\par\r\n} {b\\par\r\n}"},
      {"without mixed text only spans are read", u"x<div>a <span>b</span></div> ", u"{{b}\\par\r\n}", false},
      // Regression: a nested span ended the outer one, so "c" was lost without mixed text.
      {"nested spans keep the outer span", u"<div><span>a<span>b</span>c</span></div>", u"{{a{b}c}\\par\r\n}", false},
      // Regression: unknown elements were dropped together with their text.
      {"unknown elements keep their text", u"<div><b>x</b><P>y</P></div>", u"{xy\\par\r\n}"},
      {"unknown elements keep their text without mixed", u"<div><span><b>x</b></span><u>y</u><u> </u></div>",
       u"{{x}y\\par\r\n}", false},
      {"br and page", u"a<br/>b<page/>", u"a\\line\r\nb\\page"},
      {"comments are skipped", u"a<!-- b -->c", u"ac"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sets mixed alone; pictures stay at iitNone.
    EXPECT_EQ(ReadBody(QString::fromUtf16(c.xhtml), {c.mixed}), QString::fromUtf16(c.body));
  }
}

TEST(TXHTMLconvRead, StylesWriteOnlyDifferences) {
  struct Case {
    const char* name;
    const char16_t* xhtml;
    const char16_t* body;
  };
  // Sizes are in half points and lengths in twips of 1/20 point: 10pt gives \fs20, 1cm gives
  // \li567 and -12pt gives \fi-240. Relative sizes multiply: 150% of 12pt is 18pt or \fs36, and
  // 150% of that is 27pt or \fs54. The column edges add up, and the sum is held at 1000000 too, so
  // both huge columns end at the same place. The style of the unknown "b" element is ignored, so
  // "d" does not turn red.
  const Case cases[] = {
      {"default font and size write nothing", u"<span style=\"font-family:Arial;font-size:12pt\">a</span>", u"{a}"},
      {"size and italic", u"<span style=\"font-size:10pt;font-style:italic\">a</span>", u"{\\fs20\\i a}"},
      {"alignment and indent", u"<p style=\"text-align:center;margin-left:1cm;text-indent:-12pt\">a</p>",
       u"{\\li567\\qc\\fi-240 a\\par\r\n}"},
      {"underline and strike", u"<span style=\"text-decoration:underline line-through\">a</span>", u"{\\ul\\strike a}"},
      {"colours go to the colour table", u"<span style=\"color:red\">a</span>", u"{\\cf2 a}"},
      {"sub and super", u"<span style=\"vertical-align:sub\">2</span>", u"{\\sub 2}"},
      // Decorations add up, whether in one property or in the property named twice.
      {"text-decoration twice", u"<span style=\"text-decoration:underline;text-decoration:line-through\">a</span>",
       u"{\\ul\\strike a}"},
      // Sizes from outside are clamped: 1000000000 points would overflow the half points.
      {"huge font size", u"<span style=\"font-size:1000000000pt\">a</span>", u"{\\fs3276 a}"},
      {"huge column width",
       u"<table><col width=\"99999999999\"/><col width=\"99999999999\"/><tr><td>a</td></tr></table>",
       u"{\\trowd\\trleft1\\cellx1000000\\cellx1000000\\intbl\\ql{a}\\cell\\cell\\row\\pard}"},
      // A style met again acts on the format it meets, as a relative size shows.
      {"repeated relative styles",
       u"<span style=\"font-size:150%\">a<span style=\"font-size:150%\">b</span></span>"
       u"<span style=\"font-size:150%\">c<b style=\"color:red\">d</b></span><span style=\"font-size:150%\">e</span>",
       u"{\\fs36 a{\\fs54 b}}{\\fs36 cd}{\\fs36 e}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadBody(QString::fromUtf16(c.xhtml)), QString::fromUtf16(c.body));
  }
}

TEST(TXHTMLconvRead, DefaultFontAndSizeOfTheDocument) {
  XmlDocument doc;
  ASSERT_TRUE(
      doc.LoadFromText(u"<Text><span style=\"font-size:10pt\">a</span><span style=\"font-size:12pt\">b</span></Text>")
          .ok);
  TXHTMLconv conv;
  // The defaults decide what counts as a difference, so they are set before the node is handed
  // over.
  conv.SetDefFontSize(10);
  conv.SetDefFontName(QStringLiteral("Times New Roman"));
  conv.SetSourceNode(doc.DocumentElement());
  const QString rtf = conv.RTF();
  EXPECT_TRUE(rtf.contains(u"\\f1\\froman Times New Roman;")) << rtf.toStdString();
  EXPECT_TRUE(rtf.contains(u"\\deff1\\fs20")) << rtf.toStdString();
  // The mirror image of the usual case: 10pt is now the default and writes nothing, while 12pt has
  // to be written as \fs24.
  EXPECT_EQ(Body(rtf), QStringLiteral("{a}{\\fs24 b}"));
}

TEST(TXHTMLconvRead, NumberedLists) {
  // Regression: with white space between the items every item was numbered 1.
  for (const char16_t* xhtml :
       {u"<ol><li>a</li><li>b</li><li>c</li></ol>", u"<ol>\n  <li>a</li>\n  <li>b</li>\n  <li>c</li>\n</ol>"}) {
    SCOPED_TRACE(QString::fromUtf16(xhtml).toStdString());
    // Mixed text is off so that the line breaks and blanks between the items of the second list
    // are not taken for content.
    const QString body = ReadBody(QString::fromUtf16(xhtml), {false});
    // The \pntext group holds the number as plain text for programs that do not number paragraphs
    // themselves. It is where a counter that starts over at each item would show.
    EXPECT_TRUE(body.contains(u"{\\pntext 1.\\tab}")) << body.toStdString();
    EXPECT_TRUE(body.contains(u"{\\pntext 2.\\tab}")) << body.toStdString();
    EXPECT_TRUE(body.contains(u"{\\pntext 3.\\tab}")) << body.toStdString();
  }
  // After the plain number comes the \pn group with the definition for automatic numbering: level
  // 1, decimal, nothing before the number and \'2E, a full stop, after it. Both groups stand in
  // front of the item's text and inside its paragraph group.
  EXPECT_EQ(ReadBody(QStringLiteral("<ol><li>a</li></ol>")),
            QStringLiteral("{{{\\pntext 1.\\tab}{\\*\\pn\\pnlvl1\\pndec{\\pntxtb}{\\pntxta\\'2E}}a\\par\r\n}}"));
  // A list directly inside a list is one level deeper.
  EXPECT_TRUE(ReadBody(QStringLiteral("<ol><li>a</li><ol><li>b</li></ol></ol>")).contains(u"\\pnlvl2\\pndec"));
  // The style sits on the item, not on the list, and still selects the kind of number: \pnucrm in
  // place of \pndec.
  EXPECT_TRUE(ReadBody(QStringLiteral("<ol><li style=\"list-style-type:upper-roman\">a</li></ol>"))
                  .contains(u"{\\*\\pn\\pnlvl1\\pnucrm{\\pntxtb}{\\pntxta\\'2E}}a"));
}

TEST(TXHTMLconvRead, Bullets) {
  // One bullet shows up in three places that must agree: the plain text in \pntext, the font in
  // the font table and the \pn definition. Font 0 is the document's default, so the bullet's font
  // becomes number 1. The type "none" still gets the round bullet, and the shorthand "list-style"
  // is searched for the type behind "inside".
  struct Case {
    const char16_t* xhtml;
    const char16_t* text_group;
    const char16_t* font;
    const char16_t* pn;
  };
  // Regression: the square bullet named the symbol font "Windings".
  const Case cases[] = {
      {u"<ul><li style=\"list-style-type:square\">a</li></ul>", u"{\\pntext\\f1 \\'a7\\tab}", u"Wingdings;",
       u"{\\*\\pn\\pnlvlblt\\pnf1{\\pntxtb\\'A7}}"},
      {u"<ul><li style=\"list-style-type:none\">a</li></ul>", u"{\\pntext\\f1 \\'b7\\tab}", u"Symbol;",
       u"{\\*\\pn\\pnlvlblt\\pnf1{\\pntxtb\\'B7}}"},
      {u"<ul><li style=\"list-style: inside circle\">a</li></ul>", u"{\\pntext\\f1 o\\tab}", u"Courier New;",
       u"{\\*\\pn\\pnlvlblt\\pnf1{\\pntxtb\\'6F}}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.xhtml).toStdString());
    // The whole RTF is needed here, because the font name stands in the head that Body cuts off.
    const QString rtf = ToRtf(QString::fromUtf16(c.xhtml));
    EXPECT_TRUE(rtf.contains(QString::fromUtf16(c.text_group))) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains(QString::fromUtf16(c.font))) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains(QString::fromUtf16(c.pn))) << rtf.toStdString();
  }
}

TEST(TXHTMLconvRead, PicturesAreListed) {
  TXHTMLconv conv;
  // Four pictures but three entries: the "img" without any source is left out. Where both
  // attributes are present, RefImage wins over src.
  ToRtf(QStringLiteral("<img RefImage=\"R1\" src=\"a.png\"/><img src=\"b.png\"/><img/><image>QUJD</image>"), {}, &conv);
  ASSERT_EQ(conv.ImageCount(), 3);
  EXPECT_EQ(conv.ImageKind(0), ikReferenz);
  EXPECT_EQ(conv.ImageSource(0), QStringLiteral("R1"));
  EXPECT_EQ(conv.ImageKind(1), ikURL);
  EXPECT_EQ(conv.ImageSource(1), QStringLiteral("b.png"));
  EXPECT_EQ(conv.ImageKind(2), ikData);
  // The data is handed out as the text of the element, still encoded.
  EXPECT_EQ(conv.ImageSource(2), QStringLiteral("QUJD"));
  // An index past the end is allowed and answers with ikURL and an empty source.
  EXPECT_EQ(conv.ImageKind(7), ikURL);
  EXPECT_EQ(conv.ImageSource(7), QString());
  // The list starts empty for the next text.
  ToRtf(QStringLiteral("<div>x</div>"), {}, &conv);
  EXPECT_EQ(conv.ImageCount(), 0);
}

TEST(TXHTMLconvRead, PicturesAreEmbeddedWhenAsked) {
  // A 2 x 1 pixel PNG.
  const QString png = QStringLiteral(
      "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAADUlEQVR4nGP4zwAE/wEHAAH/4iOeWQAAAABJRU5ErkJggg==");
  TXHTMLconv conv;
  // With iitFull a picture that can be decoded goes into the RTF and not into the list, so the
  // caller finds nothing left to do.
  const QString rtf =
      ToRtf(QStringLiteral("<div>a<image>") + png + QStringLiteral("</image></div>"), {true, iitFull}, &conv);
  EXPECT_TRUE(rtf.contains(u"\\pngblip")) << rtf.toStdString();
  EXPECT_EQ(conv.ImageCount(), 0);

  // Broken data and other encodings are listed for the caller instead.
  ToRtf(QStringLiteral("<image>not base64!</image><image Encoding=\"hex\">00</image>"), {true, iitFull}, &conv);
  // Two entries also mean that nothing was carried over from the call before, as the same
  // converter is used.
  ASSERT_EQ(conv.ImageCount(), 2);
  EXPECT_EQ(conv.ImageSource(0), QStringLiteral("not base64!"));
  EXPECT_EQ(conv.ImageKind(1), ikData);
}

// ---------------------------------------------------------------------------------------------------
// Reading tables

TEST(TXHTMLconvRead, TabTable) {
  // The attribute org="tab" asks for tab stops in place of a real table.
  const QString body =
      ReadBody(QStringLiteral("<table org=\"tab\"><col style=\"width:3cm\"/><col style=\"width:5cm;text-align:right\"/>"
                              "<tr><td>a</td><td>b</td></tr></table>"));
  // The widths are rounded one by one: 3cm is 1701 twips and 5cm is 2835, together 4536. A
  // right-aligned column needs its stop at its right edge, while the first column starts at the
  // margin and needs none. The final \pard clears the stop for the text that follows.
  EXPECT_EQ(body, QStringLiteral("{\\tqr\\tx4536{a}\\tab{b}\\par\r\n\\pard}"));
}

TEST(TXHTMLconvRead, TableRowDefinitionAndCells) {
  // A pixel is 15 twips: padding 2 gives \trgaph30 and width 100 gives the edge 1500. One inch
  // adds 1440, which makes 2940, and the third column has no width, so its edge repeats 2940. The
  // last paragraph of a cell has no \par because \cell ends it. The second row has one cell but
  // writes three \cell, to match the three edges defined once for the table.
  const QString body =
      ReadBody(QStringLiteral("<table cellpadding=\"2\"><col width=\"100\"/>"
                              "<tr><td><p style=\"text-align:center\">a</p><p style=\"text-align:center\">b</p></td>"
                              "<td style=\"width:1in\"><p style=\"text-align:center\">c</p><p>d</p></td><td></td></tr>"
                              "<tr><td>e</td></tr></table>"));
  // Cell alignment comes from the paragraphs; the column's default left alignment writes nothing.
  EXPECT_EQ(body, QStringLiteral("{\\trowd\\trgaph30\\trleft1\\cellx1500\\cellx2940\\cellx2940"
                                 "\\intbl\\qc{{\\qc a\\par\r\n}{\\qc b}}\\cell"
                                 "\\intbl{{\\qc c\\par\r\n}{d}}\\cell"
                                 "\\intbl\\ql{}\\cell\\row"
                                 "\\intbl\\ql{e}\\cell\\cell\\cell\\row\\pard}"));
}

TEST(TXHTMLconvRead, TableRowsInsideRowGroups) {
  // Regression: rows inside "tbody" were not read, and their text was lost.
  const QString body = ReadBody(QStringLiteral(
      "<table><thead><tr><th>h</th></tr></thead><tbody>\n<tr><th>r</th><td>x</td></tr>\n</tbody></table>"));
  // The second row makes the table two columns wide, so the header row with its single cell is
  // filled up with an empty one.
  EXPECT_TRUE(body.contains(u"\\intbl\\ql{h}\\cell\\cell\\row")) << body.toStdString();
  EXPECT_TRUE(body.contains(u"\\intbl\\ql{r}\\cell\\intbl\\ql{x}\\cell\\row")) << body.toStdString();
}

TEST(TXHTMLconvRead, NestedTableFollowsItsOuterTable) {
  // The expected order is the outer table to its end, then the inner table, then the text after
  // both. The inner table is taken out of its cell and written behind the outer one.
  const QString body = ReadBody(
      QStringLiteral("<table><tr><td>a<table><tr><td>inner</td></tr></table></td></tr></table><div>after</div>"));
  const qsizetype outer_end = body.indexOf(u"\\row\\pard}");
  const qsizetype inner = body.indexOf(u"inner");
  // Fatal, because a position of -1 would let the next comparison pass for any text found.
  ASSERT_GE(outer_end, 0);
  EXPECT_GT(inner, outer_end);
  EXPECT_GT(body.indexOf(u"after"), inner);
  // One row definition for each of the two tables.
  EXPECT_EQ(body.count(u"\\trowd"), 2);
}

TEST(TXHTMLconvRead, ColumnBorders) {
  struct Case {
    const char* name;
    const char16_t* style;
    const char16_t* controls;
  };
  // Widths come out in twips: 2pt is 40, 1pt is 20 and 1px is 15, while "thick" ends at the cap of
  // 75. Black is colour 0, and the one other colour in a row gets number 2. A side without a line
  // style gives no border, whatever width and colour it has. The columns have no width, hence
  // \cellx0.
  const Case cases[] = {
      {"specific properties", u"border-top-style:solid;border-top-width:2pt;border-top-color:black",
       u"\\clbrdrt\\brdrs\\brdrw40\\brdrcf0\\cellx0"},
      // Regression: the side shorthand was read by position, so width, style and colour got lost.
      {"shorthand in any order", u"border-left:1pt solid red", u"\\clbrdrl\\brdrs\\brdrw20\\brdrcf2\\cellx0"},
      {"shorthand without colour is black", u"border-top:1px solid", u"\\clbrdrt\\brdrs\\brdrw15\\brdrcf0\\cellx0"},
      {"widths are capped", u"border-bottom:thick dotted blue", u"\\clbrdrb\\brdrdot\\brdrw75\\brdrcf2\\cellx0"},
      {"no style, no border", u"border-top:2pt red", u"\\cellx0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString body = ReadBody(QStringLiteral("<table><col style=\"") + QString::fromUtf16(c.style) +
                                  QStringLiteral("\"/><tr><td>a</td></tr></table>"));
    // Comparing from the start up to \intbl also shows that no other side got a border and that no
    // second column was defined.
    EXPECT_TRUE(body.startsWith(QStringLiteral("{\\trowd\\trleft1") + QString::fromUtf16(c.controls) +
                                QStringLiteral("\\intbl")))
        << body.toStdString();
  }
}

// ---------------------------------------------------------------------------------------------------
// Writing XHTML

TEST(TXHTMLconvWrite, ParagraphsAndSpans) {
  // The expected XHTML is a QString because it is put together at run time from the long paragraph
  // style.
  struct Case {
    const char* name;
    const char* rtf_body;
    QString xhtml;
  };
  const QString div = QStringLiteral("<div style=\"") + kParStyle + QStringLiteral("\">");
  const Case cases[] = {
      {"plain paragraph", "Hello\\par", div + QStringLiteral("<span>Hello</span></div>")},
      {"bold in the middle", "a {\\b b} c\\par",
       div + QStringLiteral("<span>a </span><span style=\"font-weight:bold;\">b</span><span> c</span></div>")},
      {"line break", "a\\line b\\par", div + QStringLiteral("<span>a</span><br/><span>b</span></div>")},
      {"unicode with fallback", "\\uc1\\u8364?\\par", div + QStringLiteral("<span>\u20ac</span></div>")},
      {"unicode without fallback skip", "{\\uc0\\u8364}x\\par",
       div + QStringLiteral("<span>\u20ac</span><span>x</span></div>")},
      {"characters beyond 16 bits as two halves", "\\uc0\\u-10179\\u-8704 !\\par",
       div + QStringLiteral("<span>\U0001F600!</span></div>")},
      {"empty paragraph", "a\\par\\par", div + QStringLiteral("<span>a</span></div><div/>")},
      {"tab", "a\\tab b\\par", div + QStringLiteral("<span>a\tb</span></div>")},
      // Control characters cannot stand in XML: blanks, as every file text has them.
      {"control characters cannot stand in XML", "a\\'01b\\uc0\\u2 c\\par",
       div + QStringLiteral("<span>a b c</span></div>")},
      // Regression: characters written as control words were dropped.
      {"no-break space and dashes", "a\\~b\\emdash c\\par", div + QStringLiteral("<span>a\u00a0b\u2014c</span></div>")},
      {"pictures and ignorable groups", "a{\\pict\\pngblip 89504e47}{\\*\\pn\\pnlvlblt}{\\pntext\\'b7\\tab}b\\par",
       div + QStringLiteral("<span>a</span><span>\u00b7\t</span><span>b</span></div>")},
      {"centred before text", "\\qc a\\par",
       QStringLiteral("<div style=\"") +
           QString(kParStyle).replace(QStringLiteral("text-align:left"), QStringLiteral("text-align:center")) +
           QStringLiteral("\"><span>a</span></div>")},
      {"centred after text", "a\\qc\\par",
       QStringLiteral("<div style=\"") +
           QString(kParStyle).replace(QStringLiteral("text-align:left"), QStringLiteral("text-align:center")) +
           QStringLiteral("\"><span>a</span></div>")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToXhtml(Rtf(c.rtf_body)), c.xhtml);
  }
  // The switch changes the name of the paragraph element and nothing else.
  EXPECT_EQ(ToXhtml(Rtf("a\\par"), true),
            QStringLiteral("<p style=\"") + kParStyle + QStringLiteral("\"><span>a</span></p>"));
}

TEST(TXHTMLconvWrite, EmptyParagraphAfterTableIsNoRow) {
  // Regression: an empty paragraph right after a table became an extra row of it.
  const QString xhtml = ToXhtml(Rtf("\\trowd\\cellx2000\\intbl a\\cell\\row\\pard\\par b\\par"));
  EXPECT_EQ(xhtml.count(u"<tr>"), 1) << xhtml.toStdString();
  // The \par right after \pard is the empty block, and the paragraph with "b" follows it outside
  // the table.
  EXPECT_TRUE(xhtml.contains(u"</table><div/><div")) << xhtml.toStdString();
}

TEST(TXHTMLconvWrite, TableRows) {
  const QString xhtml =
      ToXhtml(Rtf("\\trowd\\trgaph108\\cellx2000\\cellx5000\\intbl a\\cell b\\cell\\row\\pard c\\par"));
  const QString div = QStringLiteral("<div style=\"") + kParStyle + QStringLiteral("\">");
  // RTF gives the right edges of the cells, XHTML the width of each column. So 2000 twips become
  // 133 pixels at 15 twips each, and 5000 minus 2000 becomes 200. The gap of 108 twips is 7.2
  // pixels and is cut to 7.
  EXPECT_EQ(xhtml, QStringLiteral("<table cellpadding=\"7\"><col width=\"133\"/><col width=\"200\"/><tr><td>") + div +
                       QStringLiteral("<span>a</span></div></td><td>") + div +
                       QStringLiteral("<span>b</span></div></td></tr></table>") + div +
                       QStringLiteral("<span>c</span></div>"));
}

TEST(TXHTMLconvWrite, NamespaceOnEveryCreatedElement) {
  const QString ns = QStringLiteral("http://www.gaeb.de/GAEB_DA_XML/DA84/3.3");
  auto doc = XMLCreateDocument(false, QString(), false);
  const XmlNode root = XMLCreateNode(doc->Node(), u"GAEB", ns, XmlNodeType::kElement, false, XmlNode());
  // The target is already in the namespace, so the elements written below it must be created in
  // the same one.
  const XmlNode text = XMLCreateNode(root, u"Text", ns, XmlNodeType::kElement, false, XmlNode());
  TXHTMLconv conv;
  conv.SetNameSpace(ns);
  conv.SetRTF(Rtf("a\\par"));
  conv.SetTargetNode(text);
  // A child in no namespace or in a different one would have to carry an xmlns of its own.
  EXPECT_FALSE(text.Xml().contains(u"xmlns")) << text.Xml().toStdString();
  EXPECT_TRUE(doc->Xml().startsWith(QStringLiteral("<GAEB xmlns=\"") + ns + QStringLiteral("\"><Text><div style=")))
      << doc->Xml().toStdString();
}

TEST(TXHTMLconvWrite, PlainTextAndEmptyTrees) {
  // Input without an RTF head is taken as plain text and becomes one paragraph in the default
  // format.
  EXPECT_EQ(ToXhtml(QStringLiteral("just text")),
            QStringLiteral("<div style=\"") + kParStyle + QStringLiteral("\"><span>just text</span></div>"));
  // Empty input adds no element at all, not even an empty paragraph.
  EXPECT_EQ(ToXhtml(QString()), QString());
}

// ---------------------------------------------------------------------------------------------------
// Round trips

TEST(TXHTMLconvRoundTrip, RtfThroughXhtmlKeepsTextFormatsAndTables) {
  const QString rtf =
      Rtf("\\qc Titel\\par\\pard a\\tab b\\~c {\\b fett} {\\i kursiv} {\\ul unten} \\uc1\\u8364?\\par"
          "\\trowd\\cellx2000\\cellx5000\\intbl x\\cell y\\cell\\row\\pard\\qr rechts\\par");
  const QString xhtml = ToXhtml(rtf, true);
  // The writer puts text into spans, so it can be read back without mixed text.
  const QString back = ToRtf(xhtml, {false});

  TRTFTree original;
  original.SetRTFW(rtf);
  TRTFTree converted;
  converted.SetRTFW(back);
  // Compares the text alone. The loop below then checks that the formatting and table controls are
  // present, not where they stand.
  EXPECT_EQ(converted.Plain(), original.Plain());
  for (const char16_t* control : {u"\\qc", u"\\b", u"\\i", u"\\ul", u"\\tab", u"\\~", u"\\u8364", u"\\trowd",
                                  u"\\cellx", u"\\cell", u"\\row", u"\\qr"}) {
    EXPECT_TRUE(back.contains(QString::fromUtf16(control)))
        << QString::fromUtf16(control).toStdString() << " in " << back.toStdString();
  }
  // From the second round on nothing changes.
  const QString second = ToXhtml(back, true);
  EXPECT_EQ(ToXhtml(ToRtf(second, {false}), true), second);
}

// Each character with the formatting the document model reads for it.
std::vector<std::pair<QChar, CharFormat>> Characters(const QString& rtf) {
  RichDocument doc;
  // RTF is passed on as bytes. A character beyond Latin-1 would be lost here, so the input has to
  // carry it as an escape.
  doc.LoadRTF(rtf.toLatin1());
  std::vector<std::pair<QChar, CharFormat>> out;
  for (const Paragraph& p : doc.paragraphs) {
    for (const Inline& in : p.inlines) {
      // Splitting the runs into characters makes the comparison independent of how the text is
      // divided: two neighbouring runs with equal format count the same as one.
      for (const QChar c : in.text) out.emplace_back(c, in.format);
    }
    // The end of a paragraph is an entry of its own with default format, so a lost or added
    // paragraph shows as well.
    out.emplace_back(u'\n', CharFormat());
  }
  return out;
}

// Turns the list into one readable line for the failure message, with "|" for the end of a
// paragraph. Only the properties written here are compared.
std::string Describe(const std::vector<std::pair<QChar, CharFormat>>& chars) {
  std::string out;
  for (const auto& [c, f] : chars) {
    out += c == u'\n' ? std::string("|") : QString(c).toStdString();
    if (f.bold) out += "[b]";
    if (f.italic) out += "[i]";
    if (f.underline) out += "[ul]";
    if (f.strike_out) out += "[strike]";
    // The sign carries the meaning: above zero is raised, below zero is lowered, and zero is the
    // normal line.
    if (f.vertical > 0) out += "[super]";
    if (f.vertical < 0) out += "[sub]";
    if (f.color != clNone) out += "[cf" + std::to_string(f.color) + "]";
    if (f.back_color != clNone) out += "[bg" + std::to_string(f.back_color) + "]";
  }
  return out;
}

TEST(TXHTMLconvRoundTrip, CharacterFormatsSurviveXhtml) {
  // Regression: superscript went into the paragraph's style (the whole paragraph came back lifted),
  // and the paragraph kept the first span's underline, which then spread onto struck text.
  const char* const cases[] = {
      "{\\rtf1 m{\\super 2} und H{\\sub 2}O, {\\ul unter}{\\strike durch}\\par}",
      "{\\rtf1 {\\strike s}{\\ul\\strike us} {\\ul u}\\par {\\super\\ul x}y\\par}",
      "{\\rtf1 {\\super a{\\nosupersub b}c}\\par}",
      "{\\rtf1 \\super ganz\\par}",
      "{\\rtf1 {\\uldb a}{\\ulc0 b}{\\ul\\ulc0 c}{\\ulwave d}\\ulnone e\\par}",
      // The document model writes its background as a highlight.
      "{\\rtf1{\\colortbl;\\red0\\green0\\blue255;}a{\\highlight1 b}{\\cb1 c}\\par}",
  };
  for (const char* rtf : cases) {
    SCOPED_TRACE(rtf);
    const QString original = QString::fromLatin1(rtf);
    const QString back = ToRtf(ToXhtml(original), {false});
    // The original passes through the same document model, so the test asks whether the round trip
    // changes what is read, not whether the RTF is the same.
    EXPECT_EQ(Describe(Characters(back)), Describe(Characters(original))) << back.toStdString();
  }
}

TEST(TXHTMLconvRoundTrip, XhtmlFixture) {
  const QString xhtml = QString::fromUtf8(testsupport::ReadTestData(QStringLiteral("xhtml/longtext.xml")));
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadFromText(xhtml).ok);
  TXHTMLconv reader;
  reader.SetMixed(false);
  reader.SetSourceNode(doc.DocumentElement());
  const QString rtf = reader.RTF();
  TRTFTree tree;
  tree.SetRTFW(rtf);
  const QString plain = tree.Plain();
  // A few known passages show that the text arrived. The comparison at the end would also hold for
  // a text that had been lost.
  EXPECT_TRUE(plain.contains(u"Mauerwerk aus Kalksandstein")) << plain.toStdString();
  EXPECT_TRUE(plain.contains(u"12 cm")) << plain.toStdString();  // the no-break space is a blank in plain text
  EXPECT_TRUE(plain.contains(u"\u20ac")) << plain.toStdString();

  // The fixture need not be in the form the writer produces, so the comparison starts with the
  // writer's own output.
  const QString written = ToXhtml(rtf, true);
  EXPECT_EQ(ToXhtml(ToRtf(written, {false}), true), written);
}

TEST(TXHTMLconvRoundTrip, DeepNestingKeepsTextAndNeverCrashes) {
  // With four elements per level this makes 400000 open elements. Code that calls itself once per
  // level could run out of stack at such a depth.
  const int depth = 100000;
  QString xhtml;
  for (int i = 0; i < depth; ++i) xhtml += QStringLiteral("<span><ol><li><b>");
  xhtml += QStringLiteral("tief");
  for (int i = 0; i < depth; ++i) xhtml += QStringLiteral("</b></li></ol></span>");
  const QString rtf = ToRtf(xhtml, {false});
  EXPECT_TRUE(rtf.contains(u"tief"));

  QByteArray deep_rtf = "{\\rtf1\\ansi ";
  // The root group is opened above and closed by the last brace, so the groups are balanced. The
  // bold control sits in the innermost one.
  deep_rtf += QByteArray(depth, '{') + "\\b tief" + QByteArray(depth, '}') + "\\par}";
  EXPECT_TRUE(ToXhtml(QString::fromLatin1(deep_rtf)).contains(u">tief</span>"));
}

TEST(TXHTMLconvRoundTrip, BrokenRtfNeverCrashes) {
  const QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\trowd\\cellx1000\\intbl{\\b a\\cell}\\row x{\\u8364";
  // Both ends are included: the empty text and the whole one, which itself stops with groups still
  // open. In between, the cut falls inside each control word, number and group once.
  for (qsizetype n = 0; n <= rtf.size(); ++n) {
    SCOPED_TRACE(n);
    (void)ToXhtml(QString::fromLatin1(rtf.first(n)));
  }
}

}  // namespace

namespace {

TEST(TXHTMLconvRoundTrip, CutDocumentsNeverCrash) {
  const QByteArray xml = testsupport::ReadTestData(QStringLiteral("xhtml/longtext.xml"));
  for (qsizetype n = 0; n <= xml.size(); ++n) {
    SCOPED_TRACE(n);
    XmlDocument doc;
    // A cut usually leaves elements open, and the parser then refuses the text. Only what it
    // accepts reaches the converter.
    if (!doc.LoadFromBytes(xml.first(n)).ok) continue;
    TXHTMLconv reader;
    reader.SetSourceNode(doc.DocumentElement());
    // Even a document without any text gives an RTF head, so an empty result would mean that the
    // reading failed.
    EXPECT_FALSE(reader.RTF().isEmpty());
  }
}

}  // namespace
