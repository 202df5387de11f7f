#include "text/Utils.XML.h"

#include <gtest/gtest.h>

#include "foundation/Exceptions.h"
#include "foundation/FileText.h"
#include "foundation/Stream.h"
#include "testsupport/TestSupport.h"

using namespace Qt::StringLiterals;

namespace {

std::unique_ptr<XmlDocument> Load(const QByteArray& bytes) {
  auto doc = std::make_unique<XmlDocument>();
  const XmlParseResult result = doc->LoadFromBytes(bytes);
  EXPECT_TRUE(result.ok) << result.reason.toStdString();
  return doc;
}

TEST(UtilsXML, EncodingFromDeclaration) {
  struct Case {
    const char* xml;
    const char* encoding;
  };
  const Case cases[] = {
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>", "ISO-8859-1"},
      {"<?xml version=\"1.0\"?><a/>", "UTF-8"},
      {"<a/>", "UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    auto doc = Load(c.xml);
    EXPECT_EQ(XMLGetEncoding(doc.get()), QString::fromLatin1(c.encoding));
  }
  EXPECT_EQ(XMLGetEncoding(nullptr), QString());
}

TEST(UtilsXML, CreateDocumentWritesDeclaration) {
  auto doc = XMLCreateDocument(true, QStringLiteral("UTF-8"), false);
  XMLCreateNode(doc->Node(), u"GAEB", QString(), XmlNodeType::kElement, false, XmlNode());
  EXPECT_EQ(doc->Xml(), QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><GAEB/>"));

  auto standalone = XMLCreateDocument(true, QStringLiteral("UTF-8"), true);
  EXPECT_TRUE(standalone->Xml().startsWith(u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"));
  EXPECT_EQ(XMLCreateDocument(false, QString(), false)->Xml(), QString());
}

TEST(UtilsXML, SetDeclarationChangesInPlace) {
  auto doc = Load("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>");
  XMLSetDeclaration(*doc, QStringLiteral("UTF-8"), false);
  EXPECT_EQ(doc->Xml(), QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>"));
  XMLSetDeclaration(*doc, QString(), false);
  EXPECT_EQ(doc->Xml(), QStringLiteral("<?xml version=\"1.0\"?><a/>"));
  EXPECT_EQ(XMLGetEncoding(doc.get()), QStringLiteral("UTF-8"));

  // A document without declaration gets it in front of the root.
  auto plain = Load("<a/>");
  XMLSetDeclaration(*plain, QStringLiteral("UTF-8"), true);
  EXPECT_EQ(plain->Xml(), QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><a/>"));
}

TEST(UtilsXML, IsXMLTextNeedsExactOpener) {
  EXPECT_TRUE(IsXMLText(u"<?xml version=\"1.0\"?>"));
  EXPECT_FALSE(IsXMLText(u" <?xml version=\"1.0\"?>"));
  EXPECT_FALSE(IsXMLText(u"<?XML version=\"1.0\"?>"));
  EXPECT_TRUE(IsXMLTextA("<?xml"));
  EXPECT_FALSE(IsXMLTextA("<?xm"));
}

TEST(UtilsXML, FormatDocumentIndentsAndKeepsListedElements) {
  auto doc = Load("<root><a/><b/></root>");
  XMLFormatDocument(doc.get(), 2, {});
  EXPECT_EQ(doc->Xml(), QStringLiteral("<root>\n  <a/>\n  <b/>\n</root>"));

  auto mixed = Load("<root><x><y/></x><Text><p>a<span>b</span></p></Text></root>");
  XMLFormatDocument(mixed.get(), 1, {QStringLiteral("text")});
  EXPECT_EQ(mixed->Xml(), QStringLiteral("<root>\n <x>\n  <y/>\n </x>\n <Text><p>a<span>b</span></p></Text>\n</root>"));

  auto untouched = Load("<root><a/></root>");
  XMLFormatDocument(untouched.get(), 0, {});
  EXPECT_EQ(untouched->Xml(), QStringLiteral("<root><a/></root>"));
  XMLFormatDocument(nullptr, 2, {});
}

TEST(UtilsXML, CreateNodePlacement) {
  auto doc = Load("<r><a/><b/></r>");
  const XmlNode root = doc->DocumentElement();
  const XmlNode b = root.ChildElement("b");
  XMLCreateNode(root, u"after", QString(), XmlNodeType::kElement, true, b);
  XMLCreateNode(root, u"before", QString(), XmlNodeType::kElement, false, b);
  XMLCreateNode(root, u"first", QString(), XmlNodeType::kElement, false, root.FirstChild());
  const XmlNode attr = XMLCreateAttribute(root, u"ID", QString());
  attr.SetText(u"7");
  EXPECT_EQ(doc->Xml(), QStringLiteral("<r ID=\"7\"><first/><a/><before/><b/><after/></r>"));
}

TEST(UtilsXML, CreatedElementsCarryTheNamespace) {
  const QString ns = QStringLiteral("http://www.gaeb.de/GAEB_DA_XML/DA84/3.3");
  auto doc = XMLCreateDocument(false, QString(), false);
  const XmlNode root = XMLCreateNode(doc->Node(), u"GAEB", ns, XmlNodeType::kElement, false, XmlNode());
  const XmlNode child = XMLCreateNode(root, u"GAEBInfo", ns, XmlNodeType::kElement, false, XmlNode());
  XMLCreateAttribute(child, u"ID", ns).SetText(u"1");
  XMLCreateNode(child, u"x", QString(), XmlNodeType::kElement, false, XmlNode());
  EXPECT_EQ(doc->Xml(),
            QStringLiteral("<GAEB xmlns=\"%1\"><GAEBInfo ID=\"1\"><x xmlns=\"\"/></GAEBInfo></GAEB>").arg(ns));
}

TEST(UtilsXML, ReadingHelpersWithDefaults) {
  auto doc = Load("<r a=\"1\"><x>one<y>two</y></x><z/></r>");
  const XmlNode root = doc->DocumentElement();
  EXPECT_EQ(XMLGetChildText(root, "x"), QStringLiteral("onetwo"));
  EXPECT_EQ(XMLGetChildText(root, "x/y"), QStringLiteral("two"));
  EXPECT_EQ(XMLGetChildText(root, "missing"), QString());
  EXPECT_EQ(XMLGetChildText(XmlNode(), "x"), QString());
  EXPECT_EQ(XMLGetText(root.ChildElement("z"), QStringLiteral("d")), QString());
  EXPECT_EQ(XMLGetText(XmlNode(), QStringLiteral("d")), QStringLiteral("d"));
  EXPECT_EQ(XMLGetAttr(root, u"a", QStringLiteral("d")), QStringLiteral("1"));
  EXPECT_EQ(XMLGetAttr(root, u"b", QStringLiteral("d")), QStringLiteral("d"));
  EXPECT_EQ(XMLGetAttr(XmlNode(), u"a", QStringLiteral("d")), QStringLiteral("d"));
  EXPECT_TRUE(XMLHasElementChild(root));
  EXPECT_FALSE(XMLHasElementChild(root.ChildElement("z")));
  EXPECT_FALSE(XMLHasElementChild(XmlNode()));
}

TEST(UtilsXML, FileValuesReachXPathOnlyAsVariables) {
  auto doc = Load("<r><Image ID=\"a'b\">1</Image><Image ID=\"x\">2</Image></r>");
  const XmlNode found = doc->DocumentElement().SelectSingleNode("Image[@ID=$id]", {{"id", QStringLiteral("a'b")}});
  EXPECT_EQ(found.Text(), QStringLiteral("1"));
  EXPECT_THROW((void)doc->DocumentElement().SelectSingleNode("Image[@ID="), EXMLDocumentError);
}

TEST(UtilsXML, WhiteSpaceAndTextsSurvive) {
  auto doc = Load("<p>a <span>b</span> c\xe2\x82\xac</p>");
  EXPECT_EQ(doc->DocumentElement().Text(), QStringLiteral("a b c\u20ac"));
  EXPECT_EQ(doc->DocumentElement().FirstChild().Type(), XmlNodeType::kText);
}

TEST(UtilsXML, ExternalEntitiesAreNeverFetched) {
  testsupport::TempFolder folder;
  const QString secret = folder.Write(QStringLiteral("secret.txt"), "SECRET");
  const QByteArray xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY ext SYSTEM \"file://" + secret.toUtf8() +
                         "\"><!ENTITY web SYSTEM \"http://example.invalid/x\">]>\n<r>&ext;&web;<a>1</a></r>";
  XmlDocument doc;
  const XmlParseResult result = doc.LoadFromBytes(xml);
  ASSERT_TRUE(result.ok) << result.reason.toStdString();
  EXPECT_FALSE(doc.DocumentElement().Text().contains(u"SECRET"));
  EXPECT_EQ(XMLGetChildText(doc.DocumentElement(), "a"), QStringLiteral("1"));
}

TEST(UtilsXML, BrokenAndOversizedInputGiveReasons) {
  struct Case {
    const char* xml;
    int64_t offset;
  };
  const Case cases[] = {
      {"<r><a></r>", 8},
      {"<r a=1/>", 5},
      {"", 0},
      {"<r>", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    XmlDocument doc;
    const XmlParseResult result = doc.LoadFromBytes(QByteArray(c.xml));
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.reason.isEmpty());
    EXPECT_EQ(result.offset, c.offset);
    EXPECT_TRUE(doc.DocumentElement().IsNull());
  }
  XmlDocument doc;
  EXPECT_FALSE(doc.LoadFromBytes("<r>0123456789</r>", 10).ok);
  MemoryStream stream(QByteArray("<r>0123456789</r>"));
  EXPECT_FALSE(doc.LoadFromStream(stream, 10).ok);
}

// A document cut short said "Endtag passt nicht zum Starttag", though there was no end tag: input that
// ends before the document is complete says so. A broken document with markup after the fault does not.
TEST(UtilsXML, InputThatEndsEarlySaysSo) {
  struct Case {
    const char* xml;
    bool ends_early;
  };
  const Case cases[] = {
      // cut after a start tag, in a text, in an end tag, in a tag, an attribute, a comment, a section
      {"<r><a>", true},
      {"<r>\n  <a>\n", true},
      {"<r><a>Tex", true},
      {"<r><a>x</a></", true},
      {"<r><a>x</a></r", true},
      {"<r><a", true},
      {"<r><a b=\"1", true},
      {"<r><!-- note", true},
      {"<r><![CDATA[x", true},
      // broken, with more after it: an end tag that does not match, a tag without its ">"
      {"<r><a></b></r>", false},
      {"<r><a>t</r>", false},
      {"<r><a b=1/></r>", false},
      {"<r><a</a></r>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    XmlDocument doc;
    const XmlParseResult result = doc.LoadFromBytes(QByteArray(c.xml));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.ends_early, c.ends_early);
    EXPECT_EQ(result.reason == u"Die Datei endet, bevor das XML-Dokument vollständig ist."_s, c.ends_early)
        << result.reason.toStdString();
  }
}

// A Latin-1 document broken near its end with umlauts before the fault was said to end before it was
// complete, and a UTF-16 document cut short was not: the parser tells the fault's place in the UTF-8 it
// makes of them, not in the file's bytes. Both say what happened, as a UTF-8 document does.
TEST(UtilsXML, InputThatEndsEarlySaysSoInEveryEncoding) {
  const QString body = u"<r><t>"_s + QString(1000, QChar(0xC4)) + u"</t><a b=\"1\"/><c>"_s + QString(80, u'x');
  const QString whole = body + u"</c></r>"_s;
  const QString broken = QString(whole).replace(u"b=\"1\""_s, u"b=1"_s);
  const auto latin1 = [](const QString& xml) {
    return (u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"_s + xml).toLatin1();
  };
  const auto utf16 = [](const QString& xml, bool bom) {
    const QString text = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>"_s + xml;
    QByteArray bytes = bom ? QByteArray("\xFF\xFE", 2) : QByteArray();
    bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return bytes;
  };
  struct Case {
    const char* name;
    QByteArray bytes;
    bool ok;
    bool ends_early;
  };
  const Case cases[] = {
      {"Latin-1 whole", latin1(whole), true, false},
      {"Latin-1 cut", latin1(body), false, true},
      {"Latin-1 broken", latin1(broken), false, false},
      {"UTF-16 whole", utf16(whole, true), true, false},
      {"UTF-16 cut", utf16(body, true), false, true},
      {"UTF-16 without mark cut", utf16(body, false), false, true},
      {"UTF-16 broken", utf16(broken, true), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XmlDocument doc;
    const XmlParseResult result = doc.LoadFromBytes(c.bytes);
    EXPECT_EQ(result.ok, c.ok) << result.reason.toStdString();
    EXPECT_EQ(result.ends_early, c.ends_early) << result.reason.toStdString();
    if (c.ok) {
      EXPECT_EQ(doc.DocumentElement().FirstChild().Text(), QString(1000, QChar(0xC4)));
    }
  }
}

// A value with a control character was written as a character reference XML 1.0 forbids ("&#11;"),
// and a NUL cut it: both are blanks, the rest stays, and the value is noted for the writer to name.
TEST(UtilsXML, ValuesAreStoredAsXmlCanCarryThem) {
  foundation::FixedTextLog log;
  const std::unique_ptr<XmlDocument> doc = XMLCreateDocument(true, u"UTF-8"_s, false);
  XmlNode root = doc->Node().AppendNewChild(XmlNodeType::kElement, "r");
  QString name = u"Maler\u000BSchmidt_GmbH\uFFFF"_s;
  name[13] = QChar(0);
  root.AppendNewChild(XmlNodeType::kElement, "a").SetText(name);
  root.SetAttribute("b", u"x\u0001y"_s);
  root.AppendNewChild(XmlNodeType::kText, "").SetValueUtf8(QByteArrayView("p\x00q\x1Fr", 5));
  root.AppendNewChild(XmlNodeType::kComment, "").SetText(u"c\u0002"_s);
  root.AppendNewChild(XmlNodeType::kElement, "ok").SetText(u"Zeile 1\r\nZeile 2\tEnde"_s);
  const QByteArray saved = doc->SaveToBytes();
  EXPECT_TRUE(saved.contains("<a>Maler Schmidt GmbH </a>")) << saved.constData();
  EXPECT_TRUE(saved.contains("b=\"x y\"")) << saved.constData();
  EXPECT_TRUE(saved.contains("p q r")) << saved.constData();
  EXPECT_TRUE(saved.contains("<!--c -->")) << saved.constData();
  EXPECT_FALSE(saved.contains("&#1;") || saved.contains("&#11;") || saved.contains("&#31;"));
  // Only the changed values are noted, as they were written.
  EXPECT_EQ(log.Texts(), (std::vector<QString>{u"Maler Schmidt GmbH "_s, u"x y"_s, u"p q r"_s, u"c "_s}));
  XmlDocument again;
  EXPECT_TRUE(again.LoadFromBytes(saved).ok);
}

// Bytes handed over are parsed in place: the document keeps its texts after the caller's copy is gone,
// and bytes the caller still shares stay as they were.
TEST(UtilsXML, BytesHandedOverAreParsedInPlace) {
  struct Case {
    const char* name;
    QByteArray bytes;
    QString text;
  };
  static const char16_t kUtf16[] = u"\ufeff<r a=\"x&amp;y\">\u00e4 &lt;b&gt;</r>";
  const QByteArray utf16(reinterpret_cast<const char*>(kUtf16), sizeof(kUtf16) - sizeof(char16_t));
  const Case cases[] = {
      {"UTF-8", "<r a=\"x&amp;y\">\xc3\xa4 &lt;b&gt;</r>", u"\u00e4 <b>"_s},
      {"windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r a=\"x&amp;y\">\x80 &lt;b&gt;</r>",
       u"\u20ac <b>"_s},
      {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"x&amp;y\">\xe4 &lt;b&gt;</r>",
       u"\u00e4 <b>"_s},
      {"UTF-16", utf16, u"\u00e4 <b>"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray original(c.bytes.constData(), c.bytes.size());  // a copy of its own
    const QByteArray kept = c.bytes;                                 // shares its data with the copy handed over
    XmlDocument doc;
    {
      QByteArray handed = kept;
      ASSERT_TRUE(doc.LoadFromOwnBytes(std::move(handed)).ok);
    }
    EXPECT_EQ(kept, original);
    EXPECT_EQ(doc.DocumentElement().Text(), c.text);
    EXPECT_EQ(doc.DocumentElement().Attribute("a"), u"x&y"_s);

    MemoryStream stream(c.bytes);
    XmlDocument from_stream;
    ASSERT_TRUE(from_stream.LoadFromStream(stream).ok);
    EXPECT_EQ(from_stream.DocumentElement().Text(), c.text);
    // A failed load leaves the document empty; a later one holds only its own bytes.
    EXPECT_FALSE(from_stream.LoadFromOwnBytes("<r>").ok);
    EXPECT_TRUE(from_stream.DocumentElement().IsNull());
    ASSERT_TRUE(from_stream.LoadFromOwnBytes("<s>neu</s>").ok);
    EXPECT_EQ(from_stream.DocumentElement().Text(), u"neu"_s);
  }
}

TEST(UtilsXML, EightBitEncodingsReadAndWrite) {
  // windows-1252: 0x80 is the euro sign.
  auto doc = Load("<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>\x80 \xe4</r>");
  EXPECT_EQ(doc->DocumentElement().Text(), QStringLiteral("\u20ac \u00e4"));
  EXPECT_EQ(doc->SaveToBytes(), QByteArray("<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>\x80 \xe4</r>"));

  auto latin = Load("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xe4</r>");
  EXPECT_EQ(latin->DocumentElement().Text(), QStringLiteral("\u00e4"));
  latin->DocumentElement().SetText(u"\u00e4\u20ac");
  EXPECT_EQ(latin->SaveToBytes(), QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xe4&#8364;</r>"));

  auto other = Load("<?xml version=\"1.0\" encoding=\"EBCDIC\"?><r/>");
  EXPECT_THROW((void)other->SaveToBytes(), EXMLDocumentError);
}

// UTF-16 of `text` in the byte order asked for, with its byte-order mark.
QByteArray Utf16(std::u16string_view text, bool big_endian) {
  QByteArray bytes = big_endian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
  for (const char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    bytes.append(big_endian ? high : low).append(big_endian ? low : high);
  }
  return bytes;
}

// Bytes the encoding they are read in does not allow were read as U+FFFD (or, in UTF-16, dropped) in
// silence. They are still read leniently, and the load notes how many there were and the line of the
// first, or the encoding name it does not know.
TEST(UtilsXML, LenientDecodingIsNoted) {
  struct Case {
    const char* name;
    QByteArray bytes;
    QString text;  // of the root element
    QString unknown_encoding;
    QString encoding;
    int64_t replaced;
    int64_t first_line;
  };
  const QString r = QString(QChar::ReplacementCharacter);
  const Case cases[] = {
      // Nothing to note: valid UTF-8 (a U+FFFD the bytes spell is text), the 8-bit code pages.
      {"valid UTF-8",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>\xC3\xA4\xEF\xBF\xBD</r>",
       u"ä"_s + r,
       {},
       {},
       0,
       0},
      {"windows-1252", "<?xml version=\"1.0\" encoding=\"Windows-1252\"?><r>\x81\xE4</r>", u"\u0081ä"_s, {}, {}, 0, 0},
      {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xE4</r>", u"ä"_s, {}, {}, 0, 0},
      // Latin-1 bytes in a UTF-8 file: each one read as U+FFFD, counted with the first line.
      {"declared UTF-8",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>\n\nGr\xF6\xDF"
       "e \xE4\n\xFC</r>",
       u"\n\nGr"_s + r + r + u"e "_s + r + u"\n"_s + r,
       {},
       u"UTF-8"_s,
       4,
       4},
      {"no declaration", "<r>a\xE4\xB8</r>", u"a"_s + r + r, {}, u"UTF-8"_s, 2, 1},
      {"declared ASCII",
       "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><r>\xC3\xA4\x80</r>",
       u"ä"_s + r,
       {},
       u"UTF-8"_s,
       1,
       1},
      // UTF-16 with a surrogate standing alone: read as U+FFFD instead of being dropped.
      {"UTF-16 LE",
       Utf16(u"<r>a\n\xD800"
             u"b\xD83D\xDE00</r>",
             false),
       u"a\n"_s + r + u"b\U0001F600"_s,
       {},
       u"UTF-16"_s,
       1,
       2},
      {"UTF-16 BE", Utf16(u"<r>\xDC00</r>", true), r, {}, u"UTF-16"_s, 1, 1},
      // A name the reader does not know: read as UTF-8, and named.
      {"unknown", "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><r>\xE4</r>", r, u"ISO-8859-15"_s, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool own : {false, true}) {
      XmlDocument doc;
      const XmlParseResult result = own ? doc.LoadFromOwnBytes(c.bytes) : doc.LoadFromBytes(c.bytes);
      ASSERT_TRUE(result.ok) << result.reason.toStdString();
      EXPECT_EQ(doc.DocumentElement().Text(), c.text);
      EXPECT_EQ(result.decoding.unknown_encoding, c.unknown_encoding);
      EXPECT_EQ(result.decoding.encoding, c.encoding);
      EXPECT_EQ(result.decoding.replaced, c.replaced);
      EXPECT_EQ(result.decoding.first_line, c.first_line);
    }
  }
}

// The count is taken piece by piece; it must be what the reader of texts makes of the whole, also
// for a line of megabytes with broken sequences at every distance from the ends of the pieces.
TEST(UtilsXML, ReplacedCharactersAreCountedAsTheTextsAreRead) {
  QByteArray body;
  for (int i = 0; body.size() < 3 * 1024 * 1024; ++i) {
    body += "Text \xC3\xA4 ";
    body += QByteArray("\xE2\x82\xAC\xF0\x9F\x98\x80\xE4\xB8\xFF\x80\xC0\xAF").left(i % 14);
  }
  XmlDocument doc;
  const XmlParseResult result = doc.LoadFromBytes("<r>" + body + "</r>");
  ASSERT_TRUE(result.ok) << result.reason.toStdString();
  const QString text = doc.DocumentElement().Text();
  EXPECT_EQ(result.decoding.replaced, text.count(QChar::ReplacementCharacter));
  EXPECT_EQ(text, QString::fromUtf8(body));
  EXPECT_EQ(result.decoding.first_line, 1);
}

// A large file is checked in parts at once: a byte that breaks a sequence where one part ends and the
// next begins is found as anywhere else, and a valid file stays without a note.
TEST(UtilsXML, LargeFilesAreCheckedWholeInParts) {
  QByteArray body;
  while (body.size() < 40 * 1024 * 1024) body += "Text \xC3\xA4 \xE2\x82\xAC und \xF0\x9F\x98\x80.\n";
  const QByteArray valid = "<r>" + body + "</r>";
  XmlDocument doc;
  XmlParseResult result = doc.LoadFromBytes(valid);
  ASSERT_TRUE(result.ok) << result.reason.toStdString();
  EXPECT_EQ(result.decoding.replaced, 0);
  // Around each quarter of the file (where the parts meet) a sequence loses its last byte.
  QByteArray broken = valid;
  int64_t expected = 0;
  for (int quarter = 1; quarter <= 3; ++quarter) {
    const qsizetype at = broken.indexOf("\xE2\x82\xAC", broken.size() / 4 * quarter - 2);
    broken[at + 2] = 'x';
    ++expected;
  }
  result = doc.LoadFromBytes(broken);
  ASSERT_TRUE(result.ok) << result.reason.toStdString();
  EXPECT_EQ(result.decoding.replaced, QString::fromUtf8(broken).count(QChar::ReplacementCharacter));
  EXPECT_GE(result.decoding.replaced, expected);
  EXPECT_EQ(result.decoding.first_line, broken.left(broken.indexOf("\xE2\x82x")).count('\n') + 1);
}

QByteArray Repeated(const QByteArray& unit, int count) { return unit.repeated(count); }

// A file of nothing but tiny elements, attributes or nesting took sixteen times its size and more for
// its nodes, without limit. A load keeps to three times the input beyond a free allowance: it stops at
// the node beyond and says where it stood; a document of texts of the same size loads.
TEST(UtilsXML, NodesKeepToTheBudgetOfTheInput) {
  constexpr int64_t kFree = 64 * 1024;
  constexpr int kCount = 50000;
  struct Case {
    const char* name;
    QByteArray xml;
    QString element;  // the path, or for the deep one its start and end
    int64_t min_depth;
  };
  const Case cases[] = {
      {"empty elements", "<r><a>" + Repeated("<x/>", kCount) + "</a></r>", u"r/a/x"_s, 3},
      {"attributes", "<r><a" + Repeated(" b=\"\"", kCount) + "/></r>", u"r/a"_s, 2},
      {"nesting", Repeated("<a>", kCount) + Repeated("</a>", kCount), u"a/a/a/.../a/a/a"_s, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XmlDocument doc;
    const XmlParseResult result = doc.LoadFromBytes(c.xml, XmlDocument::kDefaultMaxBytes, kFree);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.too_many_nodes);
    EXPECT_FALSE(result.ends_early);
    EXPECT_EQ(result.element, c.element);
    EXPECT_GE(result.depth, c.min_depth);
    if (c.min_depth < 1000) {
      EXPECT_EQ(result.depth, c.min_depth);
    }
    EXPECT_GT(result.offset, 0);
    EXPECT_LT(result.offset, c.xml.size() / 2);  // stopped long before the end
    EXPECT_TRUE(result.reason.startsWith(u"Das XML-Dokument hat mehr Elemente und Attribute"_s))
        << result.reason.toStdString();
    EXPECT_TRUE(doc.DocumentElement().IsNull());
    // In place the same.
    const XmlParseResult in_place = doc.LoadFromOwnBytes(QByteArray(c.xml), XmlDocument::kDefaultMaxBytes, kFree);
    EXPECT_TRUE(in_place.too_many_nodes);
    EXPECT_EQ(in_place.offset, result.offset);
    EXPECT_EQ(in_place.element, result.element);
  }
  const QByteArray texts = "<r>" + Repeated("<t>" + QByteArray(200, 'x') + "</t>", kCount / 25) + "</r>";
  XmlDocument doc;
  const XmlParseResult result = doc.LoadFromBytes(texts, XmlDocument::kDefaultMaxBytes, kFree);
  EXPECT_TRUE(result.ok) << result.reason.toStdString();
  EXPECT_FALSE(result.too_many_nodes);
  EXPECT_EQ(doc.DocumentElement().ChildElements("t").size(), size_t{kCount / 25});
}

// Where a parsed element begins its name, whether the bytes were parsed in place or copied.
TEST(UtilsXML, SourceOffsetOfParsedElements) {
  const QByteArray xml = "<?xml version=\"1.0\"?>\n<r>\n  <a x=\"1\">text</a>\n  <b/>\n</r>\n";
  XmlDocument copied;
  ASSERT_TRUE(copied.LoadFromBytes(xml).ok);
  XmlDocument in_place;
  ASSERT_TRUE(in_place.LoadFromOwnBytes(QByteArray(xml)).ok);
  for (XmlDocument* doc : {&copied, &in_place}) {
    const XmlNode root = doc->DocumentElement();
    EXPECT_EQ(doc->SourceOffset(root), xml.indexOf("<r>") + 1);
    EXPECT_EQ(doc->SourceOffset(root.ChildElement("a")), xml.indexOf("<a ") + 1);
    EXPECT_EQ(doc->SourceOffset(root.ChildElement("b")), xml.indexOf("<b/>") + 1);
    EXPECT_EQ(doc->SourceOffset(XmlNode()), -1);
  }
  const XmlNode added = copied.DocumentElement().AppendNewChild(XmlNodeType::kElement, "c");
  EXPECT_EQ(copied.SourceOffset(added), -1);
}

TEST(UtilsXML, SaveToFileReplacesOnlyOnSuccess) {
  testsupport::TempFolder folder;
  const QString path = folder.Write(QStringLiteral("bid.x84"), "old");
  auto doc = Load("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>\xc3\xa4</r>");
  doc->SaveToFile(path);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>\xc3\xa4</r>"));
  // A file that cannot be saved is a failed save, not a broken document.
  EXPECT_THROW(doc->SaveToFile(folder.File(QStringLiteral("missing/bid.x84"))), EFileSaveError);
}

}  // namespace
