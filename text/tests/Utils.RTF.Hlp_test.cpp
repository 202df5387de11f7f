/*
 * Pins the exact output of the RTF helpers: unit and colour conversions, escaping, bookmark and
 * control word edits, and the writers for table rows, drawing objects and pictures. Lengths go in
 * as thousandths of a millimetre and come out as twips with the fraction cut off, so 1000 becomes
 * 56 throughout. The row, rectangle and text box writers replace what their byte array held, which
 * lets tests reuse one array. Picture writers fill a stream, which the fixture reads back through
 * the RTF tree to compare the stored bytes.
 */
#include "text/Utils.RTF.Hlp.h"

#include <gtest/gtest.h>

#include "foundation/Stream.h"
#include "testsupport/TestSupport.h"
#include "text/Utils.RTF.Tree.h"
#include "text/internal/Pictures.h"

using namespace Qt::StringLiterals;

namespace {

TEST(RtfHelpers, TruncatingConversions) {
  EXPECT_EQ(TMMToTwips(1000), 56);
  // One inch is 25400 units or 1440 twips, but the cut fraction leaves 1439, while 1440 twips
  // convert back to exactly 25400. A length converted there and back can therefore shrink.
  EXPECT_EQ(TMMToTwips(25400), 1439);
  EXPECT_EQ(TMMToTwips(50000), 2834);
  EXPECT_EQ(TMMToTwips(-1000), -56);
  EXPECT_EQ(TwipsToTMM(1440), 25400);
  EXPECT_EQ(TwipsToTMM(0), 0);
  // A resolution of 0 gives the same result as 96 dpi: 96 pixels are one inch.
  EXPECT_EQ(PixelsToTMM(96, 0), 25400);
  EXPECT_EQ(TMMToPixels(25400, 96), 96);
  EXPECT_EQ(ScreenPixelsToTMM(96, true), 25400);
  EXPECT_EQ(AddPercent(4, 50), 6);
  EXPECT_EQ(AddPercent(5, 50), 8);  // 7.5 and 4.5 round to even
  EXPECT_EQ(AddPercent(3, 50), 4);
  // 600 dots at 600 dpi are 25.4 mm, cut to whole millimetres; a resolution of 0 yields 0.
  EXPECT_EQ(GetPhysicalOffsetYMM(600, 600), 25);
  EXPECT_EQ(GetPhysicalOffsetYMM(600, 0), 0);
  // printout lengths beyond what 32-bit products hold stay right
  EXPECT_EQ(TMMToTwips(2000000), 113385);
}

TEST(RtfHelpers, Formatters) {
  EXPECT_EQ(PageNrStyleToRTF(psURoman), "\\pgnucrm");
  EXPECT_EQ(PageNrStyleToRTF(static_cast<TPageNrStyle>(9)), "");
  // The control words come in a fixed order, whatever the order of the flags.
  EXPECT_EQ(FontStylesToRTF(fsStrikeOut | fsBold | fsUnderline), "\\b\\ul\\strike");
  TFontInfo info;
  info.RTFNr = 2;
  info.Size = 10;
  info.Styles = fsItalic;
  // RTF counts font sizes in half points, so size 10 is written as 20.
  EXPECT_EQ(FontInfoToRTF(info), "\\f2\\fs20\\i");
  EXPECT_EQ(ColorToRGBDigits(0x0000FF), "255000000");
  EXPECT_EQ(ColorToRGBDigits(static_cast<TColor>(0xFF000005)), "255255255");  // window colour
  // Red is the lowest byte and blue the third, hence 10 * 65536. A component above 255 is limited
  // to 255, and one without digits counts as 0.
  EXPECT_EQ(RTFColorEntryToColor("\\red300\\green0\\blue10;"), 255 + 10 * 65536);
  EXPECT_EQ(RTFColorEntryToColor("\\green;"), 0);
}

TEST(RtfHelpers, HeaderTest) {
  EXPECT_TRUE(HasRTFHeaderA("{\\rtf1 x}"));
  EXPECT_TRUE(HasRTFHeaderA("x\\rtf"));
  // The keyword must have something before it, though not necessarily a brace, and must stand near
  // the start: 19 characters ahead of it are too many.
  EXPECT_FALSE(HasRTFHeaderA("\\rtf1 x"));
  EXPECT_FALSE(HasRTFHeaderA("0123456789012345678\\rtf"));
  EXPECT_TRUE(HasRTFHeader(u"  {\\rtf1"_s));
  EXPECT_FALSE(HasRTFHeader(QString()));
}

TEST(RtfHelpers, EscapeAnsi) {
  // CR LF, a lone LF and a lone CR each give one line break; the pair must not count twice.
  EXPECT_EQ(EscapeRTFTextA("a\r\nb\tc{d}\\e\xe4\nf\rg"), "a\\line\r\nb\\tab c\\{d\\}\\\\e\\'e4\\line\r\nf\\line\r\ng");
}

TEST(RtfHelpers, EscapeUnicode) {
  EXPECT_EQ(EscapeRTFText(u"€"_s), "{\\uc0\\u8364}");
  EXPECT_EQ(EscapeRTFText(QString(QChar(0x8000))), "{\\uc0\\u-32768}");
  EXPECT_EQ(EscapeRTFText(u"ä\tx\r\ny"_s), "\\'e4\\tab x\\line\r\ny");
  // paragraph texts join lines with a lone CR: it must stay a line break
  EXPECT_EQ(EscapeRTFText(u"a\rb"_s), "a\\line\r\nb");
}

TEST(RtfHelpers, RemoveLastPar) {
  // The line break behind \par goes with it, while the closing braces stay.
  QByteArray rtf = "{\\rtf1{x\\par\r\n}}";
  RemoveLastRTFPar(rtf);
  EXPECT_EQ(rtf, "{\\rtf1{x}}");
  // A blank between \par and the brace is enough to leave the text unchanged.
  rtf = "{\\rtf1 x\\par }";
  RemoveLastRTFPar(rtf);
  EXPECT_EQ(rtf, "{\\rtf1 x\\par }");
  rtf = "plain\\par}";
  RemoveLastRTFPar(rtf);
  EXPECT_EQ(rtf, "plain\\par}");
  // Blanks behind the last brace do not hide the \par and are kept.
  QString wide = u"{\\rtf1 x\\par}  "_s;
  RemoveLastRTFPar(wide);
  EXPECT_EQ(wide, u"{\\rtf1 x}  ");
}

TEST(RtfHelpers, Bookmarks) {
  const QByteArray marked = MakeRTFBookmark("Text", "POS1");
  EXPECT_EQ(marked, "{\\*\\bkmkstart POS1}Text{\\*\\bkmkend POS1}");
  QByteArray rtf = "{\\rtf1 " + marked + "}";
  QByteArray names;
  // The result counts groups, so the start and the end of one bookmark make 2, while the name is
  // listed once.
  EXPECT_EQ(ExtractRTFBookmarksA(rtf, names, true), 2);
  EXPECT_EQ(rtf, "{\\rtf1 Text}");
  EXPECT_EQ(names, "POS1");

  rtf = testsupport::ReadTestData(u"rtf/bookmarks.rtf"_s);
  const QByteArray original = rtf;
  // With false the groups are counted and the names collected, but the RTF stays as it was. The
  // names replace those of the previous call and are separated by CR LF.
  EXPECT_EQ(ExtractRTFBookmarksA(rtf, names, false), 4);
  EXPECT_EQ(rtf, original);
  EXPECT_EQ(names, "POS1\r\nZweite");

  // insertion in place of the groups whose name starts with the prefix
  rtf = "{\\rtf1 a{\\*\\bkmkstart pos1}b{\\*\\bkmkend pos1}c{\\*\\bkmkstart X}d}";
  // The prefix is compared without regard to case, so "POS" matches pos1 at both ends and each
  // group becomes "#". The group of X is removed without a substitute but still counts, giving 3.
  EXPECT_EQ(ExtractRTFBookmarksA(rtf, names, true, "#", "POS"), 3);
  EXPECT_EQ(rtf, "{\\rtf1 a#b#cd}");

  QString wide = u"{\\rtf1 {\\*\\bkmkstart Ä}ü{\\*\\bkmkend Ä}}"_s;
  RemoveRTFBookmarks(wide);
  EXPECT_EQ(wide, u"{\\rtf1 ü}");
  // an escaped backslash is no control word
  rtf = "{\\rtf1 \\\\bkmkstart x}";
  EXPECT_EQ(ExtractRTFBookmarksA(rtf, names, true), 0);
  // not RTF: unchanged
  rtf = marked;
  EXPECT_EQ(ExtractRTFBookmarksA(rtf, names, true), 0);
  EXPECT_EQ(rtf, marked);
}

TEST(RtfHelpers, BookmarkPlaceholders) {
  QByteArray rtf = "{\\rtf1 hhbkmkstart POS1hWert hhbkmkend POS1h}";
  // Here "hh" before the keyword becomes an opening brace and backslash, and the "h" behind the
  // name becomes the closing brace.
  ResolveBookmarkPlaceholders(rtf);
  EXPECT_EQ(rtf, "{\\rtf1 {\\bkmkstart POS1}Wert {\\bkmkend POS1}}");
}

TEST(RtfHelpers, ControlWordNumbers) {
  int pos = 1, number = 0;
  const QByteArray rtf = "{\\fonttbl\\f12 x\\f-3}";
  // Positions are 1-based. The search passes \fonttbl, as no number follows its \f, and finds \f12
  // at 10; the result 14 is the position just behind the number, from which the next search can go
  // on.
  EXPECT_EQ(FindRTFControlWordNumber(rtf, "\\f", pos, number), 14);
  EXPECT_EQ(pos, 10);
  EXPECT_EQ(number, 12);
  pos = 14;
  EXPECT_EQ(FindRTFControlWordNumber(rtf, "\\f", pos, number), 20);
  EXPECT_EQ(number, -3);
  pos = 1;
  // The word has to be passed with its backslash; 0 means not found.
  EXPECT_EQ(FindRTFControlWordNumber(rtf, "f", pos, number), 0);

  // 1 and 10 swap, which works only if a number already replaced is not looked up again. Blanks
  // around a new number are dropped; an empty entry (2) and a missing one (7) both give 0.
  const TMergeMap map = {{"1", " 10 "}, {"10", "1"}, {"2", ""}};
  QByteArray merged = "\\f10\\f1 a\\f2\\f7";
  RenumberRTFControlWords(merged, "\\f", map);
  EXPECT_EQ(merged, "\\f1\\f10 a\\f0\\f0");
  QByteArray s = "abcdef";
  // Replaces from 1-based position 2 up to but not including 4, that is "bc".
  SpliceAnsi("XY", 2, 4, s);
  EXPECT_EQ(s, "aXYdef");
}

TEST(RtfHelpers, TableRow) {
  TTableRow row;
  row.SetCellCount(2);
  row.Cells[0].Width = 50000;
  row.Cells[0].Text = "A";
  row.Cells[1].Width = 50000;
  row.Cells[1].Text = "B";
  row.Cells[1].Align = caRight;
  QByteArray rtf;
  // \cellx holds the right edge of a cell. Each width is converted before adding, so the second
  // edge is 2 * 2834 = 5668, whereas converting the sum of 100000 would give 5669.
  TableRowToRTF(row, rtf);
  EXPECT_EQ(rtf,
            "{\\trowd\\trgaph0\\trleft0 \\cellx2834 \\cellx5668 \r\n\\intbl{\\ql A\\cell}{\\qr B\\cell}\\row}\r\n");

  row.CellGap = 1000;
  row.Left = 1000;
  row.Config = "\\trqc";
  EXPECT_EQ(row.AddBorder(bpTop, bkSingle, 5000), 0);
  EXPECT_EQ(row.AddBorder(bpHorizontal, bkSingle, 0), 1);
  // A second top border takes the place of the first and keeps index 0, so the row is written with
  // 300 units (17 twips) instead of 5000.
  EXPECT_EQ(row.AddBorder(bpTop, bkSingle, 300), 0);
  EXPECT_EQ(row.AddCellBorder(bpVertical, bkSingle, 300), 0);  // no cell writes vertical borders
  // 5000 units would be 283 twips, but the written width stops at 75. A width of 0, as for the
  // horizontal border above, is written as 10.
  EXPECT_EQ(row.AddCellBorder(bpLeft, bkSingle, 5000), 1);
  row.Cells[0].AddBorder(bpBottom, bkNone, 300);
  row.Pos.HorPos = {prPage, pfInFrame, -1000};
  row.Pos.VertPos = {prMargin, pfNone, 2000};
  row.Pos.Lock = true;
  // The left offset of 56 twips moves both cell edges: 56 + 2834 = 2890, then 5724. The bottom
  // border of kind bkNone leaves no trace in the output.
  TableRowToRTF(row, rtf);
  EXPECT_EQ(rtf,
            "{\\trowd\\trgaph56\\trqc\\phpg\\posxi\\posnegx56\\pvmrg\\posy113\\abslock1\\trleft56"
            "\\trbrdrt\\brdrs\\brdrw17\\trbrdrh\\brdrs\\brdrw10 "
            "\\clbrdrl\\brdrs\\brdrw75\\cellx2890 \\clbrdrl\\brdrs\\brdrw75\\cellx5724 \r\n"
            "\\intbl{\\ql A\\cell}{\\qr B\\cell}\\row}\r\n");
  row.Clear();
  EXPECT_TRUE(row.Cells.empty());
}

TEST(RtfHelpers, DrawingObjectsWithoutShapes) {
  RtfPictureOptions options;
  options.RTFUseShapes = false;
  QByteArray rtf;
  // The last two coordinates are the end point, written relative to the start: 3000 - 1000 = 2000
  // units, or 113 twips, and 0 downwards.
  LineToRTF({1000, 2000, 3000, 2000}, false, 1, rtf, 2, options);
  EXPECT_EQ(rtf,
            "{\\*\\do\\dobymargin\\dobxcolumn\\dodhgt12288\\dpline\\dpx56\\dpy113\\dpptx113\\dppty0\\dpxsize113"
            "\\dpysize0\\dplinesolid\\dplinecor0\\dplinecog0\\dplinecob0\\dplinew15}\r\n");
  RectangleToRTF({0, 0, 1000, 1000}, false, rtf, options);
  EXPECT_TRUE(rtf.startsWith("{\\*\\do\\dobypage\\dobxpage\\dodhgt8192\\dprect\\dpx0\\dpy0\\dpxsize56"));
  TextBoxToRTF({0, 0, 1000, 1000}, "T", false, rtf, options);
  EXPECT_TRUE(rtf.startsWith("{\\*\\do\\dobxpage\\dobypage\\dodhgt8192\\dptxbx{\\dptxbxtext\\pard\\plain{T\\par}}"));
}

TEST(RtfHelpers, DrawingObjectsAsShapes) {
  QByteArray rtf;
  LineToRTF({0, 0, 1000, 0}, true, 5, rtf, 1);
  EXPECT_TRUE(rtf.contains("\\shpfhdr1\\shpbxmargin\\shpbypage"));
  EXPECT_TRUE(rtf.contains("{\\sp{\\sn ShapeType}{\\sv 20}}"));
  // Shape properties measure in EMU, 36 to a unit: 265 * 36 = 9540.
  EXPECT_TRUE(rtf.contains("{\\sp{\\sn lineWidth}{\\sv 9540}}"));
  TextBoxToRTF({0, 0, 1000, 1000}, "Box", false, rtf);
  EXPECT_TRUE(rtf.endsWith("{\\shptxt Box}}}\r\n"));
}

class PictureTest : public testing::Test {
 protected:
  static RtfGraphic Load(const char* name) {
    return RtfGraphic::FromBytes(testsupport::ReadTestData(u"rtf/"_s + QString::fromLatin1(name)));
  }
  // Writes the picture and reads it back through the tree: the blip keyword and the data bytes.
  static std::pair<QByteArray, QByteArray> WriteAndRead(const RtfGraphic& g, const RtfPictureOptions& options) {
    MemoryStream stream;
    // A helper that returns a value cannot use ASSERT_TRUE, which returns without one.
    EXPECT_TRUE(GraphicToRTF(&g, &stream, {0, 0, 10000, 5000}, false, false, true, options));
    TRTFTree tree;
    tree.SetRTF("{\\rtf1 " + stream.Bytes() + "}");
    // Item 0 is the \rtf1 control of the wrapper, so the picture group is item 1.
    const TRTFItem* pict = tree.Item()->Items(1);
    QByteArray keyword, data;
    for (const auto& child : *pict) {
      if (child->Kind() == rikControl && child->Text().endsWith("blip")) keyword = child->Text();
      if (child->Kind() == rikBinary) data = child->Text();
      // Hex digits arrive as a text item, raw bytes as a binary item; both end up as the same
      // plain bytes.
      if (child->Kind() == rikText) data = QByteArray::fromHex(child->Text());
    }
    return {keyword, data};
  }
};

TEST_F(PictureTest, ReadsHeaders) {
  const RtfGraphic png = Load("pixel.png");
  EXPECT_EQ(png.format, PictureFormat::kPng);
  EXPECT_EQ(png.width, 5);
  EXPECT_EQ(png.height, 2);
  const RtfGraphic jpg = Load("pixel.jpg");
  EXPECT_EQ(jpg.format, PictureFormat::kJpeg);
  EXPECT_EQ(jpg.width, 4);
  EXPECT_EQ(jpg.height, 3);
  const RtfGraphic gif = Load("pixel.gif");
  EXPECT_EQ(gif.format, PictureFormat::kGif);
  EXPECT_EQ(gif.width, 1);
  EXPECT_TRUE(RtfGraphic::FromBytes("not a picture").Empty());
  // The PNG height occupies bytes 20 to 23, so 20 bytes stop right before it and the size cannot
  // be read.
  EXPECT_TRUE(RtfGraphic::FromBytes(png.bytes.left(20)).Empty());
}

TEST_F(PictureTest, PngAndJpegBytesSurvive) {
  for (const bool hex : {false, true}) {
    RtfPictureOptions options;
    options.RTFPictAsHex = hex;
    for (const char* name : {"pixel.png", "pixel.jpg"}) {
      SCOPED_TRACE(testing::Message() << name << (hex ? " hex" : " binary"));
      const RtfGraphic g = Load(name);
      const auto [keyword, data] = WriteAndRead(g, options);
      EXPECT_EQ(keyword, g.format == PictureFormat::kPng ? "pngblip" : "jpegblip");
      EXPECT_EQ(data, g.bytes);
    }
  }
}

TEST_F(PictureTest, WritesSizesAndBinaryPrefix) {
  const RtfGraphic png = Load("pixel.png");
  MemoryStream stream;
  ASSERT_TRUE(GraphicToRTF(&png, &stream, {0, 0, 10000, 5000}, false, false, true, RtfPictureOptions()));
  // 5 pixels at 96 dpi are 1.322 mm, giving 132 hundredths, and 2 pixels give 52. The goal sizes
  // come from the rectangle: 10000 units are 566 twips, 5000 are 283.
  EXPECT_TRUE(stream.Bytes().startsWith("{\\pict\\pngblip\\picw132\\pich52\\picwgoal566\\pichgoal283\\bin92 "));
}

// GIF bytes under \pngblip would be unreadable: the picture is converted to PNG.
TEST_F(PictureTest, GifBecomesValidPng) {
  const auto [keyword, data] = WriteAndRead(Load("pixel.gif"), RtfPictureOptions());
  EXPECT_EQ(keyword, "pngblip");
  int w = 0, h = 0;
  QByteArray rgba;
  ASSERT_TRUE(text::internal::DecodePng(data, w, h, rgba));
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 1);
  // The explicit length is needed because the zero bytes would otherwise end the literal early.
  EXPECT_EQ(rgba, QByteArray("\xff\x00\x00\xff", 4));
}

TEST_F(PictureTest, WritersRefuseWhatTheyCannotWrite) {
  MemoryStream stream;
  const RtfGraphic png = Load("pixel.png");
  RtfPictureOptions no_blips;
  no_blips.RTFPictUseBlips = false;
  EXPECT_FALSE(GraphicToRTF(&png, &stream, {}, false, false, false, no_blips));
  EXPECT_FALSE(GraphicToRTF(nullptr, &stream, {}, false, false, false));
  const RtfGraphic empty;
  EXPECT_FALSE(GraphicToRTF(&empty, &stream, {}, false, false, false));
  EXPECT_EQ(stream.Size(), 0);
  // a broken GIF writes nothing
  RtfGraphic broken = Load("pixel.gif");
  // Format and size fields keep their loaded values, so the failure has to come from decoding the
  // shortened bytes.
  broken.bytes = broken.bytes.left(14);
  EXPECT_FALSE(GraphicToRTF(&broken, &stream, {}, false, false, false));
}

TEST_F(PictureTest, PositionedPictures) {
  const RtfGraphic png = Load("pixel.png");
  MemoryStream shapes;
  // Unlike for a line, the last two numbers are width and height. The edges are added before
  // converting: 2000 + 4000 = 6000 units give 340 twips, where 113 + 226 would give 339.
  ASSERT_TRUE(GraphicToRTF(&png, &shapes, {1000, 2000, 3000, 4000}, true, true, false, RtfPictureOptions()));
  EXPECT_TRUE(shapes.Bytes().startsWith("{\\shp{\\*\\shpinst\\shpleft56\\shptop113\\shpright226\\shpbottom340"));
  EXPECT_TRUE(shapes.Bytes().contains("\\shpfhdr1"));
  EXPECT_TRUE(shapes.Bytes().contains("{\\shptxt {\\pict\\pngblip"));
  RtfPictureOptions old_form;
  old_form.RTFUseShapes = false;
  MemoryStream objects;
  ASSERT_TRUE(GraphicToRTF(&png, &objects, {1000, 2000, 3000, 4000}, false, true, false, old_form));
  EXPECT_TRUE(objects.Bytes().startsWith("{\\*\\do\\dobypage\\dobxpage\\dodhgt8192\\dptxbx{\\dptxbxtext\\plain\\qc {"));
  EXPECT_TRUE(objects.Bytes().contains("} \\par }\r\n\\dpx56\\dpy113\\dpxsize170\\dpysize226\\dplinehollow"));
}

TEST(RtfHelpers, MeasuringNeedsAMeasurer) {
  TMMSize size;
  MeasureTextTMM(u"abc"_s, u"Arial"_s, 10, size);
  EXPECT_EQ(size.cx, 0);
  struct Fixed : RtfTextMeasurer {
    Result Measure(const QStringList& texts, const QString&, TFontStyles, int) override {
      // 96 pixels per text and a height of 48 at 96 dpi make one inch and half an inch.
      return {static_cast<int32_t>(texts.size()) * 96, 48, 96, 96};
    }
  } fixed;
  SetRtfTextMeasurer(&fixed);
  EXPECT_EQ(GetTextWidthTMM(u"abc"_s, u"Arial"_s, 10), 25400);
  EXPECT_EQ(GetTextHeightTMM(u"abc"_s, u"Arial"_s, 10), 12700);
  // The measurer is a local object, so it must be deregistered before it goes out of scope.
  SetRtfTextMeasurer(nullptr);
}

}  // namespace
