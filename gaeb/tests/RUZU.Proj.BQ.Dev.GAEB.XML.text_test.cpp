/*
 * Checks how TGAEBXMLText turns text elements into parts, plain text, RTF and complement
 * positions, and how it reads and writes pictures through its own converter. Small builders make
 * bitmap, icon and metafile bytes in memory, so no picture files are needed. The fixture parses
 * XML into one document, passes the root element to one text object and collects the complements
 * of the latest conversion. A text object picks its processor when it is constructed, so
 * registering or unregistering one has to come before that.
 */
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>

#include "foundation/Exceptions.h"
#include "foundation/Stream.h"
#include "foundation/Utils.Crypt.h"
#include "foundation/Utils.GrphFct.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.wpt.h"
#include "testsupport/TestSupport.h"
#include "text/Utils.Text.Access.FmtEditor.h"

using namespace Qt::StringLiterals;

namespace {

// A 1x1 PNG.
const QByteArray kPngBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

// Little-endian words and double words appended to a byte array.
struct LittleEndian {
  QByteArray b;
  // The low byte goes first, so W(1440) appends A0 05. Returning the object lets a whole header be
  // written as one chain.
  LittleEndian& W(uint16_t v) {
    b.append(static_cast<char>(v & 0xFF));
    b.append(static_cast<char>(v >> 8));
    return *this;
  }
  // The low word goes first: D(54) appends 36 00 00 00.
  LittleEndian& D(uint32_t v) { return W(static_cast<uint16_t>(v & 0xFFFF)).W(static_cast<uint16_t>(v >> 16)); }
};

// An uncompressed 24-bit bitmap of 3 x 2 pixels.
QByteArray MakeBmp() {
  const int stride = 12;  // 3 pixels * 3 bytes, padded to 4
  LittleEndian out;
  out.b.append("BM");
  // "BM" and three double words make 14 bytes. The next two lines add 40, so the pixels start at
  // 54 and the whole bitmap has 54 + 24 = 78 bytes.
  out.D(54 + stride * 2).D(0).D(54);                  // file header
  out.D(40).D(3).D(2).W(1).W(24).D(0).D(stride * 2);  // size, planes, bits, no compression
  out.D(2835).D(2835).D(0).D(0);                      // resolution, palette
  // From i = 13 on the product exceeds 255 and the cast keeps the low byte: 260 becomes 4. The
  // three padding bytes of each row get values too, but they are no pixels.
  for (int i = 0; i < stride * 2; ++i) out.b.append(static_cast<char>(i * 20));
  return out.b;
}

// An icon of one image: the PNG above, or the bitmap above as a device-independent bitmap with its
// transparency mask (height counted twice).
QByteArray MakeIco(bool png) {
  QByteArray image;
  if (png) {
    image = Base64DecodeStr(kPngBase64);
  } else {
    // An icon holds the bitmap without its 14-byte file header, so the data begins with the
    // 40-byte information header.
    image = MakeBmp().mid(14);
    // Byte 8 is the low byte of the height, behind the header's size and the width of 4 bytes
    // each. It changes from 2 to 4.
    image[8] = 4;                       // colour rows and mask rows
    image.append(QByteArray(8, '\0'));  // mask: 2 rows of 4 bytes
  }
  LittleEndian out;
  // Directory of 6 bytes: reserved word, type 1 for icons, one image. A single 16-byte entry
  // follows, which is why the image data starts at offset 22.
  out.W(0).W(1).W(1);
  out.b.append(static_cast<char>(png ? 1 : 3));
  out.b.append(static_cast<char>(png ? 1 : 2));
  out.b.append(2, '\0');
  out.W(1).W(png ? 32 : 24).D(static_cast<uint32_t>(image.size())).D(22);
  return out.b + image;
}

// A placeable metafile holding only its end record.
QByteArray MakeWmf() {
  LittleEndian out;
  // The placeable header must come to 20 bytes before its checksum: 6 here, 8 for the bounds and 6
  // for units per inch and a reserved double word.
  out.D(0x9AC6CDD7).W(0);
  out.W(0).W(0).W(1440).W(720);  // one inch by half an inch
  out.W(1440).D(0);
  // The argument is evaluated before W appends, so the checksum covers just the 20 bytes written
  // so far.
  out.W(WmfHeaderChecksum(out.b));
  // Sizes count 16-bit words: this header has 9 and the end record 3, hence 12 for the file. The
  // later 3 is the size of the largest record.
  out.W(1).W(9).W(0x300).D(12).W(0).D(3).W(0);
  out.D(3).W(0);  // end record
  return out.b;
}

// Reads bytes into a new picture of class T, which the caller owns. Inside the fixture it has to
// be called as ::Load, because the fixture's own Load hides it.
template <class T>
std::unique_ptr<TGraphic> Load(const QByteArray& bytes) {
  auto picture = std::make_unique<T>();
  MemoryStream stream(bytes);
  picture->LoadFromStream(stream);
  return picture;
}

// The start-up registers the text processor of the default engine; these tests are about the
// converter that works without one, so they take it out for their time.
struct WithoutEngineProcessor {
  // The registry is shared by the whole test program, so the destructor puts the processor back
  // for the tests that follow.
  WithoutEngineProcessor() { UnregisterGAEBXMLproc(&TGAEBXMLwpt::Class()); }
  ~WithoutEngineProcessor() { RegisterGAEBXMLproc(&TGAEBXMLwpt::Class()); }
  // A copy would register the processor again when it is destroyed, so copying is ruled out.
  WithoutEngineProcessor(const WithoutEngineProcessor&) = delete;
  WithoutEngineProcessor& operator=(const WithoutEngineProcessor&) = delete;
};

// Members are built in the order they are declared and destroyed in reverse, and the set-up of the
// tests depends on that order.
class GAEBXMLTextTest : public testing::Test {
 protected:
  // Loads `xml` and returns its root element.
  XmlNode Load(const QString& xml) {
    const XmlParseResult result = doc_.LoadFromText(xml);
    // An EXPECT, since gtest's ASSERT macros return without a value and so cannot be used in a
    // function that returns a node.
    EXPECT_TRUE(result.ok) << result.reason.toStdString();
    return doc_.DocumentElement();
  }
  // The plain (or standard-text) text of the root element of `xml`, with its complements.
  QString Plain(const QString& xml, bool standard_text = false) {
    QStringList pictures;
    QString result;
    // The flags are, in order: skip empty complements, standard-text form, and RTF instead of
    // plain text.
    text_.GetText(Load(xml), pictures, result, false, standard_text, false, complements_);
    return result;
  }

  // Must stay above text_: the text object chooses its processor on construction and would
  // otherwise take the engine's one, so these tests would run against the wrong converter.
  WithoutEngineProcessor without_engine_processor_;
  XmlDocument doc_;
  TFmtEdit editor_;
  TGAEBXMLText text_{&editor_.ED()};
  std::vector<TKNrPart> complements_;
};

TEST_F(GAEBXMLTextTest, TextElementsSplitIntoParts) {
  // no "Text", "TextOutlTxt" or "TextComplement" children: the element itself is the one part
  XmlNode root = Load(u"<DetailTxt><p><span>frei</span></p></DetailTxt>"_s);
  std::vector<TNTextPart> parts = TGAEBXMLText::GetTextParts(root);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_FALSE(parts[0].Complement);
  EXPECT_EQ(parts[0].Body, root);

  root = Load(
      u"<DetailTxt><Text/><TextComplement Kind=\"bidder\"><ComplBodyDec Value=\"1\"/></TextComplement>"
      u"<textcomplement Kind=\"Owner\" MarkLbl=\"7\" ArtChrIdent=\"x\"><ComplCaption/><ComplBodyInt/><ComplBody/>"
      u"<ComplTail/></textcomplement><TextOutlTxt/><Other/></DetailTxt>"_s);
  parts = TGAEBXMLText::GetTextParts(root);
  // Five children give four parts: "Other" is no text element and is passed over once real text
  // elements are present.
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_FALSE(parts[0].Complement);
  // a bidder's complement without number, only a decimal body
  EXPECT_TRUE(parts[1].Complement);
  EXPECT_TRUE(parts[1].Bidder);
  EXPECT_EQ(parts[1].KNr, 0);
  // The typed body element sets the data type, while Body stays null because there is no
  // "ComplBody" beside it. The next complement has both and fills both.
  EXPECT_EQ(parts[1].DataType, ctFloat);
  EXPECT_TRUE(parts[1].Body.IsNull());
  EXPECT_TRUE(parts[1].Caption.IsNull());
  // letter case of names is ignored; an invalid number reads 0
  EXPECT_TRUE(parts[2].Complement);
  EXPECT_FALSE(parts[2].Bidder);
  EXPECT_EQ(parts[2].KNr, 7);
  EXPECT_EQ(parts[2].ArtChrIdent, 0);
  EXPECT_EQ(parts[2].DataType, ctInteger);
  EXPECT_EQ(parts[2].Body.Name(), u"ComplBody"_s);
  EXPECT_EQ(parts[2].Tail.Name(), u"ComplTail"_s);
  EXPECT_FALSE(parts[3].Complement);
  EXPECT_TRUE(TGAEBXMLText::GetTextParts(XmlNode()).empty());
}

TEST_F(GAEBXMLTextTest, ComplementsAreAssembledWithTheirLines) {
  const QString xml =
      u"<DetailTxt><Text><p><span>Liefern</span></p></Text>"
      u"<TextComplement Kind=\"Owner\" MarkLbl=\"3\"><ComplCaption><p><span>Farbe: </span></p></ComplCaption>"
      u"<ComplBody><p><span>ro't</span></p></ComplBody><ComplTail><p><span>matt</span></p></ComplTail>"
      u"</TextComplement><Text><p><span>Ende</span></p></Text></DetailTxt>"_s;
  EXPECT_EQ(Plain(xml), u"Liefern\r\nFarbe: ro't\r\nmatt\r\nEnde"_s);
  ASSERT_EQ(complements_.size(), 1u);
  const TKNrPart& c = complements_[0];
  EXPECT_EQ(c.KNr, 3);
  // The position carries the number twice, as the integer ID and as text in KNr, both taken from
  // "MarkLbl".
  EXPECT_EQ(c.Pos.ID, 3);
  EXPECT_EQ(c.Pos.IDX, -1);
  EXPECT_EQ(c.Pos.KNr, u"3"_s);
  EXPECT_TRUE(c.Pos.Complement);
  EXPECT_EQ(c.Pos.LineBeginSpeech, 2);
  EXPECT_EQ(c.Pos.LineBeginCompl, 2);
  EXPECT_EQ(c.Pos.ColBeginCompl, 8);  // behind "Farbe: "
  EXPECT_EQ(c.Pos.LineEndCompl, 2);
  EXPECT_EQ(c.Pos.LineEndPost, 3);  // the tail's line

  // the standard-text form puts the body between apostrophes, its own apostrophe becoming a quote,
  // and the tail right behind
  EXPECT_EQ(Plain(xml, true), u"Liefern\r\nFarbe: 'ro\"t'matt\r\nEnde"_s);
  ASSERT_EQ(complements_.size(), 1u);
  // Column 8 is now that of the opening apostrophe, not of the first letter of the body.
  EXPECT_EQ(complements_[0].Pos.ColBeginCompl, 8);
}

TEST_F(GAEBXMLTextTest, ComplementsInARowGetAParagraphUnlessTheyBeginWithAnEmptyLine) {
  struct Case {
    QString second_caption;
    QString expected;
    int second_speech_line;
  };
  // All three captions must give the same text and the same lines. The break between the
  // complements appears once, whether the assembly adds it or the caption brings it along.
  const Case cases[] = {
      {u"<p><span>B: </span></p>"_s, u"A: 1\r\nB: 2"_s, 2},
      // the caption starts with a line of its own: no paragraph, its empty line is counted
      {u"<p><br/><span>B: </span></p>"_s, u"A: 1\r\nB: 2"_s, 2},
      {u"<p/><p><span>B: </span></p>"_s, u"A: 1\r\nB: 2"_s, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second_caption.toStdString());
    const QString xml =
        u"<DetailTxt><TextComplement Kind=\"Owner\"><ComplCaption><p><span>A: </span></p></ComplCaption>"
        u"<ComplBody><p><span>1</span></p></ComplBody></TextComplement>"
        u"<TextComplement Kind=\"Bidder\"><ComplCaption>"_s +
        c.second_caption +
        u"</ComplCaption><ComplBody><p><span>2</span></p></ComplBody></TextComplement></DetailTxt>"_s;
    EXPECT_EQ(Plain(xml), c.expected);
    ASSERT_EQ(complements_.size(), 2u);
    EXPECT_EQ(complements_[0].Pos.LineBeginSpeech, 1);
    EXPECT_EQ(complements_[1].Pos.LineBeginSpeech, c.second_speech_line);
    EXPECT_EQ(complements_[1].Pos.LineBeginCompl, 2);
    EXPECT_TRUE(complements_[1].Bidder);
  }
}

TEST_F(GAEBXMLTextTest, RichTextKeepsFormattingAndLosesTheLastParagraphMark) {
  QStringList pictures;
  QString rtf;
  text_.GetText(Load(u"<Text><p><span style=\"font-weight:bold\">fett</span></p></Text>"_s), pictures, rtf, false,
                false, true, complements_);
  EXPECT_TRUE(rtf.startsWith(u"{\\rtf"_s));
  EXPECT_TRUE(rtf.contains(u"\\b"_s));
  EXPECT_TRUE(rtf.contains(u"fett"_s));
  EXPECT_FALSE(rtf.contains(u"fett\\par"_s));
}

// A processor that answers every editor and marks what it wrote.
template <int N>
struct MarkingProc : TGAEBXMLproc {
  using TGAEBXMLproc::TGAEBXMLproc;
  // Each override leaves N behind, so a test can tell from the result which of several processors
  // was at work.
  void GetRTFText(XmlNode, std::vector<TImage>*, QByteArray& rtf) override { rtf = QByteArray::number(N); }
  void WriteRTFText(XmlNode, const QByteArray&, TGAEBWriteOpts) override { FImageCount = N; }
  void GetText(const std::vector<TNTextPart>&, std::vector<TKNrPart>&, QString& text, bool, bool) override {
    text = QString::number(N);
  }
  void GetText(XmlNode, std::vector<TKNrPart>&, QString& text, bool, bool, bool) override { text = QString::number(N); }
  // The descriptors are static, one pair for each N, so that registering and unregistering name
  // the same object. They differ in their answer to the editor; the refusing one borrows the
  // other's factory.
  static const TGAEBXMLprocClass* Class(bool accepts) {
    static const TGAEBXMLprocClass yes{
        "yes", [](TTextAccessor&) { return true; },
        [](TGAEBXMLText* p) -> std::unique_ptr<TGAEBXMLproc> { return std::make_unique<MarkingProc>(p); }};
    static const TGAEBXMLprocClass no{"no", [](TTextAccessor&) { return false; }, yes.Create};
    return accepts ? &yes : &no;
  }
};

TEST_F(GAEBXMLTextTest, TheLastAcceptingProcessorConverts) {
  RegisterGAEBXMLproc(nullptr);  // ignored
  RegisterGAEBXMLproc(MarkingProc<1>::Class(true));
  RegisterGAEBXMLproc(MarkingProc<2>::Class(true));
  // Registered last and so asked first, but it refuses. The choice then falls to 2, and 1 is not
  // reached.
  RegisterGAEBXMLproc(MarkingProc<3>::Class(false));
  {
    TGAEBXMLText text(&editor_.ED());
    EXPECT_EQ(text.GetRTFText(Load(u"<Text/>"_s)), "2");
    text.WriteRTFText(doc_.DocumentElement(), "{\\rtf1 x}", 0);
    // WriteRTFText of the processor set this count, and the text object reports it as its own.
    EXPECT_EQ(text.ImageCount(), 2);
    TGAEBXMLText without_editor(nullptr);
    EXPECT_EQ(without_editor.Processor(), nullptr);
  }
  // Without this the marking processors would stay registered and answer for text objects made
  // later, starting with the one below.
  UnregisterGAEBXMLproc(MarkingProc<1>::Class(true));
  UnregisterGAEBXMLproc(MarkingProc<2>::Class(true));
  UnregisterGAEBXMLproc(MarkingProc<3>::Class(false));
  // none accepts: the XHTML converter
  TGAEBXMLText text(&editor_.ED());
  EXPECT_EQ(text.Processor(), nullptr);
  EXPECT_TRUE(text.GetRTFText(Load(u"<Text><p><span>x</span></p></Text>"_s)).startsWith("{\\rtf"));
}

TEST_F(GAEBXMLTextTest, PicturesAreReadFromTheStoreAndInlineData) {
  const XmlNode root =
      Load(u"<GAEB><Images><Image ID=\"IM_1\" Type=\"image/png\">"_s + QString::fromLatin1(kPngBase64) +
           u"</Image><Image ID=\"IM_2\">@@@</Image></Images><x><img RefImage=\"IM_1\"/>"
           u"<img RefImage=\"IM_9\"/><img RefImage=\"IM_2\"/><img RefImage=\"']|//*|['\"/>"
           u"<image>"_s +
           QString::fromLatin1(kPngBase64.left(40)) + u"</image><Image>"_s + QString::fromLatin1(kPngBase64) +
           u"</Image><img/><p/></x></GAEB>"_s);
  text_.SetGraphicRefParent(root);
  // The order of the children matters: 0 to 3 are references, 4 is cut-off data, 5 is whole data,
  // 6 is an "img" without any attribute and 7 is no picture element.
  const std::vector<XmlNode> x = root.ChildElement("x").ChildElements();
  ASSERT_EQ(x.size(), 8u);
  const std::unique_ptr<TGraphic> stored = text_.ReadGraphic(x[0]);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->ClassType(), TPngImage::ClassInfo());
  EXPECT_EQ(text_.ReadGraphic(x[1]), nullptr);  // not in the store
  EXPECT_EQ(text_.ReadGraphic(x[2]), nullptr);  // broken base64
  EXPECT_EQ(text_.ReadGraphic(x[3]), nullptr);  // a reference is only compared, never a query
  // 40 characters are valid base64 and decode to 30 bytes, but a PNG's signature and first chunk
  // alone need 33. So it is the picture that fails here, not the decoding.
  EXPECT_EQ(text_.ReadGraphic(x[4]), nullptr);  // truncated picture
  EXPECT_NE(text_.ReadGraphic(x[5]), nullptr);  // inline data
  EXPECT_EQ(text_.ReadGraphic(x[6]), nullptr);
  EXPECT_EQ(text_.ReadGraphic(x[7]), nullptr);
  text_.MaxPictureBytes = 10;  // larger than the cap
  EXPECT_EQ(text_.ReadGraphic(x[5]), nullptr);
  text_.SetGraphicRefParent(XmlNode());  // no store
  // The cap goes back up first, so that the null result below can only come from the missing
  // store.
  text_.MaxPictureBytes = TGAEBXMLText::kDefaultMaxPictureBytes;
  EXPECT_EQ(text_.ReadGraphic(x[0]), nullptr);
}

TEST_F(GAEBXMLTextTest, FilePicturesAreReadOnlyInsideTheFilesFolder) {
  testsupport::TempFolder outer;
  const QString folder = outer.File(u"tender"_s);
  ASSERT_TRUE(QDir().mkpath(folder + u"/sub"_s));
  const QByteArray png = Base64DecodeStr(kPngBase64);
  outer.Write(u"tender/sub/p.png"_s, png);
  outer.Write(u"tender/p.png"_s, png);
  outer.Write(u"outside.png"_s, png);
  outer.Write(u"tender/notes.txt"_s, "no picture");
  // Opening a pipe that has no writer blocks, so a reader that opened it before checking the kind
  // of file would hang the test.
  ASSERT_EQ(mkfifo(QFile::encodeName(folder + u"/fifo.png"_s).constData(), 0600), 0);
  ASSERT_EQ(symlink(QFile::encodeName(outer.File(u"outside.png"_s)).constData(),
                    QFile::encodeName(folder + u"/link.png"_s).constData()),
            0);
  // The relative target is resolved from the folder of the link, so it leads to sub/p.png inside
  // the tender folder.
  ASSERT_EQ(symlink("sub/p.png", QFile::encodeName(folder + u"/inner.png"_s).constData()), 0);
  text_.FileFolder = folder;
  struct Case {
    QString src;
    bool found;
  };
  // Both slashes and backslashes separate folders. "sub/../p.png" would end at an existing picture
  // inside the folder and is refused all the same: a ".." part is enough.
  const Case cases[] = {
      {u"sub/p.png"_s, true},
      {u"sub\\p.png"_s, true},
      {u"./p.png"_s, true},
      {u"inner.png"_s, true},  // a link that stays inside
      // refused before anything is opened
      {u"../outside.png"_s, false},
      {u"sub/../p.png"_s, false},
      {u"/etc/passwd"_s, false},
      {u"\\\\server\\share\\p.png"_s, false},
      {u"C:\\p.png"_s, false},
      {u"file:///etc/passwd"_s, false},
      {u"http://example.org/p.png"_s, false},
      {u"fifo.png"_s, false},
      {u"link.png"_s, false},  // a link leaving the folder
      {u"sub"_s, false},
      {u"notes.txt"_s, false},  // no picture
      {u"missing.png"_s, false},
      {u""_s, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src.toStdString());
    XmlDocument doc;
    XmlNode img = AddElement(doc.Node(), u"img", QString());
    img.SetAttribute(u"src", c.src);
    EXPECT_EQ(text_.ReadGraphic(img) != nullptr, c.found);
  }
  // without the folder of a file nothing is read
  text_.FileFolder.clear();
  // The same picture was found as "./p.png" above, so only the cleared folder can make the
  // difference.
  XmlDocument doc;
  XmlNode img = AddElement(doc.Node(), u"img", QString());
  img.SetAttribute(u"src", u"p.png");
  EXPECT_EQ(text_.ReadGraphic(img), nullptr);
}

TEST_F(GAEBXMLTextTest, BitmapsAndIconsAreWrittenAsPngOrJpeg) {
  struct Case {
    QByteArray picture;
    bool lossless;
    QString type;
    TGraphicClass cls;
    int width, height;
  };
  const Case cases[] = {
      {MakeBmp(), true, u"image/png"_s, TPngImage::ClassInfo(), 3, 2},
      {MakeBmp(), false, u"image/jpeg"_s, TJPEGImage::ClassInfo(), 3, 2},
      {MakeIco(false), true, u"image/png"_s, TPngImage::ClassInfo(), 3, 2},
      {MakeIco(true), false, u"image/jpeg"_s, TJPEGImage::ClassInfo(), 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type.toStdString() << " " << c.width);
    // An icon starts with a zero word, so the letters "BM" are enough to tell the two kinds of
    // test data apart.
    const std::unique_ptr<TGraphic> bitmap =
        c.picture.startsWith("BM") ? ::Load<TBitmap>(c.picture) : ::Load<TIcon>(c.picture);
    XmlDocument doc;
    XmlNode p = AddElement(doc.Node(), u"p", QString());
    text_.WriteLossLessGraphics = c.lossless;
    // With true the data stands in the returned element itself, so ReadGraphic can take that
    // element directly, without a store.
    const XmlNode written = text_.WriteGraphic(p, bitmap.get(), true);
    EXPECT_EQ(written.Name(), u"image"_s);
    EXPECT_EQ(written.Attribute("Type"), c.type);
    EXPECT_EQ(written.Attribute("Encoding"), u"base64"_s);
    // reads back as a picture of that kind and size
    const std::unique_ptr<TGraphic> back = text_.ReadGraphic(written);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->ClassType(), c.cls);
    EXPECT_EQ(back->Width(), c.width);
    // The icon made from the bitmap states 4 rows, colour and mask together, and must come back
    // with 2.
    EXPECT_EQ(back->Height(), c.height);
  }
}

TEST_F(GAEBXMLTextTest, PicturesOf20GoToTheStore) {
  XmlDocument doc;
  XmlNode root = AddElement(doc.Node(), u"GAEB", QString());
  XmlNode text = AddElement(root, u"Text", QString());
  text_.SetGraphicRefParent(root);
  text_.PrefixImage = u"IM_"_s;
  const std::unique_ptr<TGraphic> png = ::Load<TPngImage>(Base64DecodeStr(kPngBase64));
  const XmlNode first = text_.WriteGraphic(text, png.get(), false);
  // Writing the same picture again makes a second store entry with the next number; equal pictures
  // are not merged.
  const XmlNode second = text_.WriteGraphic(text, png.get(), false);
  EXPECT_EQ(first.Name(), u"Image"_s);
  // The root had no "Images" element, so the first write created it.
  EXPECT_EQ(first.Parent().Name(), u"Images"_s);
  EXPECT_EQ(first.Attribute("ID"), u"IM_1"_s);
  EXPECT_EQ(second.Attribute("ID"), u"IM_2"_s);
  EXPECT_EQ(first.FirstChild().Type(), XmlNodeType::kCData);
  const std::vector<XmlNode> refs = text.ChildElements("img");
  ASSERT_EQ(refs.size(), 2u);
  EXPECT_EQ(refs[1].Attribute("RefImage"), u"IM_2"_s);
  const std::unique_ptr<TGraphic> back = text_.ReadGraphic(refs[1]);
  ASSERT_NE(back, nullptr);
  // A PNG goes into the store byte for byte and is not encoded anew.
  EXPECT_EQ(back->Data(), png->Data());
}

TEST_F(GAEBXMLTextTest, LongDataIsWrittenIn76CharacterLines) {
  XmlDocument doc;
  XmlNode p = AddElement(doc.Node(), u"p", QString());
  text_.WriteLossLessGraphics = true;
  const std::unique_ptr<TGraphic> bitmap = ::Load<TBitmap>(MakeBmp());
  const QStringList lines = text_.WriteGraphic(p, bitmap.get(), false).Text().split(u'\n');
  // With a single line the loop below would check nothing, so more than one is required first.
  ASSERT_GT(lines.size(), 1);
  // Every line but the last is full; 76 base64 characters carry 57 bytes. The exact length also
  // shows that no carriage return is left before the line feed.
  for (qsizetype i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 76);
  EXPECT_LE(lines.back().size(), 76);
}

TEST_F(GAEBXMLTextTest, MetafilesCannotBeConvertedForWriting) {
  const std::unique_ptr<TGraphic> wmf = ::Load<TMetafile>(MakeWmf());
  XmlDocument doc;
  XmlNode p = AddElement(doc.Node(), u"p", QString());
  // Caught by hand instead of with EXPECT_THROW, because the message is checked too: it names the
  // class and the size in pixels. One inch by half an inch gives 96 by 48 at 96 pixels per inch.
  try {
    text_.WriteGraphic(p, wmf.get(), false);
    ADD_FAILURE() << "no error";
  } catch (const EInvalidGraphic& e) {
    EXPECT_TRUE(e.Message().contains(u"\r\nTMetafile\r\nH=48\r\nW=96"_s)) << e.Message().toStdString();
  }
  // The error has to come before anything is added, so a failed write leaves the paragraph as it
  // was.
  EXPECT_FALSE(p.HasChildNodes());
  // A null picture is no error: nothing is written and a null node comes back.
  EXPECT_FALSE(text_.WriteGraphic(p, nullptr, false));
}

TEST_F(GAEBXMLTextTest, DeeplyNestedTextDoesNotCrash) {
  QString xml;
  // Deep enough that a converter calling itself once for each level without a limit would be
  // likely to exhaust the stack.
  const int depth = 100000;
  for (int i = 0; i < depth; ++i) xml += u"<span>"_s;
  xml += u"x"_s;
  for (int i = 0; i < depth; ++i) xml += u"</span>"_s;
  // Plain also expects the parser to accept this depth; the converted text itself is not compared.
  QString plain = Plain(u"<Text>"_s + xml + u"</Text>"_s);
  QString rtf;
  QStringList pictures;
  // doc_ still holds the nested document loaded by Plain, which is now converted to RTF with the
  // standard-text flag set as well.
  text_.GetText(doc_.DocumentElement(), pictures, rtf, false, true, true, complements_);
  // Checks nothing by itself: the test passes by getting this far.
  SUCCEED();
}

}  // namespace
