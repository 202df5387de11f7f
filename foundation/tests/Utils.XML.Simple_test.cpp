/*
 * Builds XML trees from bytes, decoded text and fixtures, then checks them by path lookups and by
 * the exact text or bytes they write. The usual path is a fresh document node, a load, a
 * SelectNode and a save, often followed by a second load to prove the round trip. The document is
 * held by a unique_ptr while its nodes are handed out as raw pointers, so a node pointer is usable
 * just as long as its document lives. Further tests cover error positions, tolerance for broken
 * markup, tree edits, nesting depth and buffered output.
 */
#include "foundation/Utils.XML.Simple.h"

#include <gtest/gtest.h>

#include <QDir>

#include "testsupport/TestSupport.h"

namespace {

// Starts with enUnknown, so the encoding has to come from the input. The stream ends with this
// function while the tree is returned, so nodes must not depend on it. A parse error leaves
// through here and takes the half-built document with it.
std::unique_ptr<TXMLNode> Parse(const QByteArray& bytes, XmlDialect dialect = XmlDialect::kStandard) {
  auto doc = TXMLNode::CreateDoc(enUnknown);
  MemoryStream stream(bytes);
  doc->LoadFromStream(stream, dialect);
  return doc;
}

// Takes text that is already decoded, so an encoding named in the declaration changes no character
// here. Tests that inspect a tree after a parse error can't use this helper, because the document
// is lost with the exception.
std::unique_ptr<TXMLNode> ParseText(const QString& text) {
  auto doc = TXMLNode::CreateDoc(enUnknown);
  doc->SetAsWideString(text);
  return doc;
}

// With enUnknown the document picks the encoding: the declared one, or UTF-8 if none usable is
// declared. Asking for a BOM does not force one, since ANSI output has none.
QByteArray Save(TXMLNode& node, bool bom, TXMLEncoding encoding) {
  MemoryStream stream;
  node.SaveToStream(stream, bom, encoding);
  return stream.Bytes();
}

TEST(XmlSimpleTest, SameTreeFromEveryEncoding) {
  const char* files[] = {"sample-utf8.xml",    "sample-utf8-bom.xml",      "sample-utf16le.xml",
                         "sample-utf16be.xml", "sample-utf16le-nobom.xml", "sample-latin1.xml"};
  // Compared with the root element alone, so declarations and byte order marks, which differ
  // between the files, stay out of it.
  const QByteArray expected = QStringLiteral(
                                  "<root a=\"x &amp; y\" b=\"&lt;A&gt;\">\n <item n=\"1\">Grüße € \U0001F600</item>"
                                  "<!--note--><![CDATA[a<b]]><empty/></root>")
                                  .toUtf8();
  for (const char* file : files) {
    auto doc = Parse(testsupport::ReadTestData(QStringLiteral("xml/") + QLatin1String(file)));
    const TXMLNode* root = doc->SelectNode(u"root");
    ASSERT_NE(root, nullptr) << file;
    EXPECT_EQ(root->AsUTF8String(), expected) << file;
    EXPECT_EQ(root->SelectNode(u"item")->NodeValue(), QStringLiteral("Grüße € \U0001F600")) << file;
    EXPECT_EQ(root->GetAttrValue(u"a"), u"x & y") << file;
  }
}

TEST(XmlSimpleTest, WriterOutputIsByteExact) {
  auto doc = TXMLNode::CreateDoc(enUTF8);
  TXMLNode* comment = TXMLNode::Create(*doc);
  comment->SetNodeType(ntComment);
  comment->SetNodeValue(u"Kommentar");
  TXMLNode* bid = TXMLNode::CreateElement(*doc, u"bid");
  bid->SetAttrValue(u"id", u"7");
  bid->SetAttrValue(u"name", u"A & B \"x\" 'y' <>");
  // Tab and line feed are written as they are, while the control character 7 becomes the reference
  // &#7; and must read back as the same character.
  TXMLNode::CreateElement(*bid, u"text", QStringLiteral("\t\n<\x07Maß"));
  TXMLNode::CreateElement(*bid, u"empty", u"");
  TXMLNode* cdata = TXMLNode::Create(*bid);
  cdata->SetNodeType(ntCData);
  cdata->SetNodeValue(u"1 > 0 < 2");
  TXMLNode* price = TXMLNode::CreateElement(*bid, u"price");
  price->SetNodeAsFloat(12.5);
  TXMLNode::CreateAttr(*price, u"currency", u"EUR");
  EXPECT_EQ(Save(*doc, false, enUnknown), testsupport::ReadTestData(QStringLiteral("xml/written.xml")));
  // AsBytes puts the UTF-8 byte order mark in front of the same bytes that Save gave without one.
  EXPECT_EQ(doc->AsBytes(), QByteArray("\xEF\xBB\xBF") + testsupport::ReadTestData(QStringLiteral("xml/written.xml")));

  // Read back, the tree writes the same bytes again.
  auto again = Parse(testsupport::ReadTestData(QStringLiteral("xml/written.xml")));
  EXPECT_EQ(again->AsUTF8String(), testsupport::ReadTestData(QStringLiteral("xml/written.xml")));
  EXPECT_EQ(again->SelectNode(u"bid/text")->NodeValue(), QStringLiteral("\t\n<\x07Maß"));
  EXPECT_DOUBLE_EQ(again->SelectNode(u"bid/price")->NodeAsFloat(), 12.5);
}

// Catches exactly E, so a parse error of another class escapes and fails the test. Position counts
// from 0, line and column from 1: position 3 on the first line is column 4.
template <typename E>
void ExpectError(const char* file, qsizetype position, int line, int column) {
  SCOPED_TRACE(file);
  try {
    Parse(testsupport::ReadTestData(QStringLiteral("xml/errors/") + QLatin1String(file)));
    ADD_FAILURE() << "no exception";
  } catch (const E& e) {
    EXPECT_EQ(e.Message(), E::Text());
    EXPECT_EQ(e.Position(), position);
    EXPECT_EQ(e.Line(), line);
    EXPECT_EQ(e.Column(), column);
  }
}

TEST(XmlSimpleTest, UnclosedConstructsRaiseWithPosition) {
  ExpectError<EXMLErrorElementNotClosed>("element.xml", 3, 1, 4);
  ExpectError<EXMLErrorAttributeNotClosed>("attribute.xml", 3, 1, 4);
  ExpectError<EXMLErrorPCDATANotClosed>("pcdata.xml", 3, 1, 4);
  ExpectError<EXMLErrorCommentNotClosed>("comment.xml", 3, 1, 4);
  ExpectError<EXMLErrorProcInstrNotClosed>("procinstr.xml", 0, 1, 1);
  ExpectError<EXMLErrorDocTypeNotClosed>("doctype.xml", 0, 1, 1);
  EXPECT_EQ(EXMLErrorElementNotClosed::Text(), u"Element not closed");
  EXPECT_EQ(EXMLErrorProcInstrNotClosed::Text(), u"Process Instruction not closed");
  EXPECT_EQ(EXMLErrorDocTypeNotClosed::Text(), u"Document Type not closed");

  // The nodes built before the error stay in the document.
  auto doc = TXMLNode::CreateDoc(enUnknown);
  // Loads into a document made outside the throwing call, which is what keeps the partial tree
  // reachable afterwards.
  EXPECT_THROW(doc->SetAsWideString(u"<a><b>text"), EXMLErrorElementNotClosed);
  EXPECT_EQ(doc->SelectNode(u"a/b")->NodeValue(), u"text");
  // The position is counted in lines of the decoded text.
  try {
    ParseText(QStringLiteral("<a>\n  <b x=\"1\n"));
    ADD_FAILURE();
  } catch (const EXMLError& e) {
    EXPECT_EQ(e.Line(), 2);
    EXPECT_EQ(e.Column(), 6);
  }
}

TEST(XmlSimpleTest, EntityDecoding) {
  // Entity names match in any case, and whatever can't be decoded stays as literal text: unknown
  // names, missing digits or semicolon, surrogates and values above 0x10FFFF. 65601 is 0x10041;
  // cut to 16 bits it would be 0x41, a plain "A".
  const std::pair<QString, QString> cases[] = {
      {u"x&#65;&#66;y"_qs, u"xABy"_qs},
      {u"&#x41;"_qs, u"A"_qs},
      {u"&LT;&Amp;&quot;&apos;&gt;"_qs, u"<&\"'>"_qs},
      {u"&nbsp;"_qs, u"&nbsp;"_qs},
      {u"&#;"_qs, u"&#;"_qs},
      {u"&#x;"_qs, u"&#x;"_qs},
      {u"&#65"_qs, u"&#65"_qs},
      {u"a & b"_qs, u"a & b"_qs},
      {u"&#128512;&#x1F600;"_qs, QStringLiteral("\U0001F600\U0001F600")},
      {u"&#65601;"_qs, QStringLiteral("\U00010041")},  // not cut to its low 16 bits
      {u"&#xD800;&#x110000;"_qs, u"&#xD800;&#x110000;"_qs},
      {u"&#0;"_qs, QString(QChar(0))},
  };
  for (const auto& [text, value] : cases) {
    auto doc = ParseText(u"<a>"_qs + text + u"</a>"_qs);
    EXPECT_EQ(doc->SelectNode(u"a")->NodeValue(), value) << text.toStdString();
    // Written and read again, the value survives.
    auto again = ParseText(doc->AsWideString());
    // Holds for literal text such as "&nbsp;" because the writer escapes its ampersand to
    // "&amp;nbsp;" and the reader decodes just once. A second decoding pass would break such
    // values.
    EXPECT_EQ(again->SelectNode(u"a")->NodeValue(), value) << text.toStdString();
  }
}

TEST(XmlSimpleTest, EscapingForTheWriter) {
  EXPECT_EQ(TXMLNode::ConvToXML("\t\n<\x07", false), "\t\n&lt;&#7;");
  // With true, ">" is the one character of these that gets escaped; with false all five markup
  // characters are. Callers passing true must expect "<" and "&" to go through untouched.
  EXPECT_EQ(TXMLNode::ConvToXML("a<>&\"'", true), "a<&gt;&\"'");
  EXPECT_EQ(TXMLNode::ConvToXML("a<>&\"'\r", false), "a&lt;&gt;&amp;&quot;&apos;\r");
  // A broken multi-byte sequence cannot hide a markup character from the escaping.
  EXPECT_EQ(TXMLNode::ConvToXML("\xC3<", false), "\xC3&lt;");
  QByteArray in_place("x>y");
  TXMLNode::ConvertToXML(in_place, true);
  EXPECT_EQ(in_place, "x&gt;y");
}

TEST(XmlSimpleTest, TolerantParsing) {
  // A close tag of another name is skipped; the element ends at its own.
  auto doc = ParseText(u"<a>1</b>2</a>"_qs);
  // The text before and after the skipped tag joins into one value, "1" and "2" giving "12".
  EXPECT_EQ(doc->SelectNode(u"a")->NodeValue(), u"12");
  EXPECT_EQ(doc->AsWideString(), u"<a>12</a>");
  // Unknown markup and stray close tags in the document are skipped; blanks stay as text nodes.
  doc = ParseText(u"<!ELEMENT x></z> <r/>"_qs);
  EXPECT_EQ(doc->AsWideString(), u" <r/>");
  // Other markup is skipped up to its ">"; a lone "<" at the end is passed over.
  doc = ParseText(u"<a>x < > y</a><"_qs);
  // The skipped "< >" leaves the blank on either side of it, hence two blanks between x and y.
  EXPECT_EQ(doc->SelectNode(u"a")->NodeValue(), u"x  y");
  // Declarations become processing instructions with attributes.
  doc = ParseText(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>"_qs);
  EXPECT_EQ(doc->FirstChild()->NodeName(), u"xml");
  EXPECT_EQ(doc->FirstChild()->GetAttrValue(u"encoding"), u"UTF-16");
  EXPECT_EQ(doc->Encoding(), enUTF16);
  // Doc type: its text is kept as a child and written back.
  doc = ParseText(u"<!DOCTYPE note><note/>"_qs);
  EXPECT_EQ(doc->FirstChild()->NodeType(), ntDocType);
  // The writer's output has two blanks before the name and one after it, so a doc type does not
  // come back byte for byte.
  EXPECT_EQ(doc->AsWideString(), u"<!DOCTYPE  note ><note/>");
}

TEST(XmlSimpleTest, LanguageFileDialectSkipsDocType) {
  auto doc = Parse("<!DOCTYPE lang><lang><t k=\"a\">Text</t></lang>", XmlDialect::kLanguageFile);
  EXPECT_EQ(doc->FirstChild()->NodeName(), u"lang");
  EXPECT_EQ(doc->SelectNode(u"lang/t")->NodeValue(), u"Text");
  TXMLNode* doctype = TXMLNode::Create(*doc);
  doctype->SetNodeType(ntDocType);
  doctype->SetNodeName(u"lang");
  MemoryStream out;
  // The dialect drops doc types on reading, but one added by hand is still written, here last
  // because it was created after the parsed nodes.
  doc->SaveToStream(out, false, enUTF8, XmlDialect::kLanguageFile);
  EXPECT_TRUE(out.Bytes().endsWith("<!DOCTYPE lang >"));
}

TEST(XmlSimpleTest, PathSelection) {
  auto doc = ParseText(u"<a><x/><b>1</b><b>2</b></a>"_qs);
  const TXMLNode* first_b = doc->SelectNode(u"a/b");
  ASSERT_NE(first_b, nullptr);
  EXPECT_EQ(first_b->NodeValue(), u"1");
  // Leading and doubled slashes and a single trailing one are ignored, whereas two trailing
  // slashes select nothing.
  for (const char16_t* path : {u"/a//b", u"a/b/"}) EXPECT_EQ(doc->SelectNode(path), first_b);
  EXPECT_EQ(doc->SelectNode(u"a/b//"), nullptr);
  EXPECT_EQ(doc->SelectNode(u"a/c"), nullptr);
  EXPECT_EQ(doc->SelectNode(u"A/b"), nullptr);  // names compare exactly
  EXPECT_EQ(doc->SelectNode(u""), nullptr);

  // The list carries its own cursor: nextNode gives null once past the end and reset starts over.
  // An index out of range also gives null instead of raising.
  IXMLNodeList list = doc->SelectNodes(u"a/b");
  ASSERT_EQ(list->Count(), 2);
  EXPECT_EQ(list->nextNode()->NodeValue(), u"1");
  EXPECT_EQ(list->nextNode()->NodeValue(), u"2");
  EXPECT_EQ(list->nextNode(), nullptr);
  list->reset();
  EXPECT_EQ(list->nextNode(), first_b);
  EXPECT_EQ(list->GetItems(5), nullptr);
  EXPECT_EQ(doc->SelectNodes(u"a/b//")->Count(), 0);
  EXPECT_EQ(doc->SelectNodes(u"q/b")->Count(), 0);
  MemoryStream out;
  list->SaveToStream(out);
  EXPECT_EQ(out.Bytes(), "<b>1</b><b>2</b>");

  // Empty parts are kept, so "/a//b" splits into "", "a", "" and "b". Unlike the node list, an
  // index past the end raises.
  const TPWPathList parts(u"/a//b");
  ASSERT_EQ(parts.Count(), 4);
  EXPECT_TRUE(parts.GetItem(0).isNull());
  EXPECT_EQ(parts.GetItemLen(3), 1);
  EXPECT_THROW((void)parts.GetItem(4), Exception);
}

TEST(XmlSimpleTest, SavingFollowsTheDeclaredEncoding) {
  // Read from UTF-16 big-endian with BOM, saved with enUnknown: the declared encoding.
  auto doc = Parse(testsupport::ReadTestData(QStringLiteral("xml/sample-utf16be.xml")));
  const QByteArray utf16 = Save(*doc, true, enUnknown);
  // FF FE marks little-endian, so the byte order of the big-endian source is not carried over to
  // the output.
  EXPECT_TRUE(utf16.startsWith("\xFF\xFE<\0?\0"));
  EXPECT_EQ(Parse(utf16)->AsUTF8String(), doc->AsUTF8String());
  // Without a declared encoding: UTF-8.
  doc = ParseText(u"<r>ä</r>"_qs);
  EXPECT_EQ(Save(*doc, false, enUnknown), "<r>\xC3\xA4</r>");
  // An unknown declared encoding is rewritten to UTF-8.
  doc = ParseText(u"<?xml version=\"1.0\" encoding=\"EBCDIC\"?><r/>"_qs);
  EXPECT_EQ(doc->Encoding(), enUnknown);
  EXPECT_EQ(Save(*doc, false, enUnknown), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>");
  // Saving in another encoding than declared makes the declaration name it, so it reads back.
  doc = ParseText(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>€ü</r>"_qs);
  const QByteArray ansi = Save(*doc, true, enANSI_1252);
  // Windows-1252 is declared as ISO-8859-1, yet the euro sign is written as 0x80, a value it has
  // in 1252. The reader must therefore decode that declared name as 1252, or the next check fails.
  EXPECT_EQ(ansi, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\x80\xFC</r>");
  EXPECT_EQ(Parse(ansi)->SelectNode(u"r")->NodeValue(), u"€ü");
  // An empty document in UTF-16 writes nothing at all.
  EXPECT_EQ(Save(*TXMLNode::CreateDoc(enUnknown), true, enUTF16), QByteArray());
  // AsAnsiString and back.
  doc = ParseText(u"<r>€</r>"_qs);
  EXPECT_EQ(doc->AsAnsiString(), "<r>\x80</r>");
  auto copy = TXMLNode::CreateDoc(enUnknown);
  copy->SetAsAnsiString("<r>\x80</r>");
  EXPECT_EQ(copy->SelectNode(u"r")->NodeValue(), u"€");
  // Loading replaces the earlier content: r is gone, and the leading byte order mark does not turn
  // into text.
  copy->SetAsUTF8String("\xEF\xBB\xBF<q/>");
  EXPECT_EQ(copy->AsWideString(), u"<q/>");
}

TEST(XmlSimpleTest, ValuesAndAttributes) {
  auto doc = TXMLNode::CreateDoc(enUnknown);
  TXMLNode* e = TXMLNode::CreateElement(*doc, u"e", u"v");
  // An empty value removes the text child instead of keeping an empty one, which is why the
  // element is written in its short form.
  e->SetNodeValue(u"");
  EXPECT_EQ(e->FirstChild(), nullptr);
  EXPECT_EQ(doc->AsWideString(), u"<e/>");
  e->SetAttrValue(u"a", u"1");
  e->SetAttrValue(u"b", u"2");
  // Setting an existing attribute changes it in place, so a stays ahead of b and no duplicate
  // appears.
  e->SetAttrValue(u"a", u"3");
  EXPECT_EQ(doc->AsWideString(), u"<e a=\"3\" b=\"2\"/>");
  e->DeleteAttr(u"a");
  e->DeleteAttr(u"zz");
  EXPECT_EQ(e->FirstAttr()->NodeName(), u"b");
  // Deleting the first attribute must also clear the back link of its successor.
  EXPECT_EQ(e->FirstAttr()->PrevSibling(), nullptr);
  EXPECT_EQ(e->GetAttrValue(u"a"), QString());
  // Text nodes have no name; setting one does nothing.
  TXMLNode* t = TXMLNode::CreateText(*e, u"x");
  t->SetNodeName(u"n");
  EXPECT_EQ(t->NodeName(), QString());
  EXPECT_EQ(t->Level(), 2);
  // Float values: "." and the program's "," both read, "." written; junk gives 0.
  const std::pair<const char16_t*, double> floats[] = {
      {u"1.5", 1.5}, {u"1,5", 1.5}, {u"-2e3", -2000}, {u"abc", 0}, {u"1.2.3", 0}};
  for (const auto& [text, value] : floats) {
    e->SetNodeValue(text);
    EXPECT_DOUBLE_EQ(e->NodeAsFloat(), value) << QString::fromUtf16(text).toStdString();
  }
  e->SetNodeAsFloat(1.5e-7);
  EXPECT_EQ(e->NodeValue(), u"1.5E-7");
  e->SetNodeAsFloat(1.0 / 3.0);
  // Fifteen significant digits are written, so a float read back may differ slightly from the one
  // that was set.
  EXPECT_EQ(e->NodeValue(), u"0.333333333333333");
}

TEST(XmlSimpleTest, TreeOperations) {
  auto doc = ParseText(u"<r><a/><b/><c/></r>"_qs);
  TXMLNode* r = doc->SelectNode(u"r");
  TXMLNode* a = r->SelectNode(u"a");
  TXMLNode* c = r->SelectNode(u"c");
  // Move takes a parent and the sibling to follow. A null sibling means the front; with a null
  // parent, the sibling decides the place.
  c->Move(r, nullptr);  // to the front
  EXPECT_EQ(doc->AsWideString(), u"<r><c/><a/><b/></r>");
  c->Move(nullptr, r->SelectNode(u"b"));  // after b, at the end
  EXPECT_EQ(doc->AsWideString(), u"<r><a/><b/><c/></r>");
  EXPECT_EQ(c->PrevSibling()->NodeName(), u"b");
  r->Move(a, nullptr);  // into its own child: refused
  EXPECT_EQ(doc->AsWideString(), u"<r><a/><b/><c/></r>");
  a->Move(c, nullptr);
  EXPECT_EQ(doc->AsWideString(), u"<r><b/><c><a/></c></r>");

  QStringList seen;
  doc->Enum(
      [&](TXMLNode& n) {
        seen << n.NodeName();
        return n.NodeName() != u"c";
      },
      false);
  // Parents come before their children, and a below c is missing because the callback returned
  // false for c.
  EXPECT_EQ(seen, (QStringList{u"r"_qs, u"b"_qs, u"c"_qs}));

  // Deleting a node unlinks it from its parent, so the siblings need no separate repair.
  delete r->SelectNode(u"b");
  EXPECT_EQ(doc->AsWideString(), u"<r><c><a/></c></r>");
  r->ClearChilds();
  EXPECT_EQ(doc->AsWideString(), u"<r/>");

  // A bare node loaded with text becomes a document and lists what it holds.
  auto bare = TXMLNode::Create();
  bare->SetAsWideString(u"<a/>");
  EXPECT_EQ(bare->NodeType(), ntDocument);
  EXPECT_EQ(bare->AsWideString(), u"<a/>");

  auto empty = TXMLNode::CreateDoc(enUnknown);
  MemoryStream nothing;
  empty->LoadFromStream(nothing);
  EXPECT_EQ(empty->FirstChild(), nullptr);
}

TEST(XmlSimpleTest, DeepNestingStopsWithAnError) {
  QString deep;
  for (int i = 0; i < 100000; ++i) deep += u"<a>";
  // None of the elements is closed either, so the depth limit has to strike on the way down,
  // before the end of input is reached.
  EXPECT_THROW(ParseText(deep), EXMLErrorTooDeep);
  QString fine;
  // Exactly kXmlMaxDepth levels are still accepted; the limit is inclusive.
  for (int i = 0; i < kXmlMaxDepth; ++i) fine += u"<a>";
  for (int i = 0; i < kXmlMaxDepth; ++i) fine += u"</a>";
  EXPECT_NO_THROW(ParseText(fine));
}

TEST(XmlSimpleTest, LongRunsOfBrokenMarkupStayFast) {
  // Each lone "<" searches for a ">"; a megabyte of them must not take quadratic time.
  const QString lone = u"<a>"_qs + QString(1 << 20, u'<');
  EXPECT_THROW(ParseText(lone), EXMLErrorElementNotClosed);
  // Outside any element the same run is no error and leaves no nodes.
  EXPECT_EQ(ParseText(QString(1 << 20, u'<'))->FirstChild(), nullptr);
}

TEST(XmlSimpleTest, BufferedWriterPassesLargeOutput) {
  MemoryStream stream;
  {
    // The inner scope matters: nothing flushes explicitly, so the stream is checked after the
    // writer is destroyed. 5000 writes of 10 bytes plus one UTF-16 character of 2 bytes make
    // 50002.
    TBufferedStreamWriter writer(stream);
    for (int i = 0; i < 5000; ++i) writer.Write("0123456789");
    writer.SetConvertToUTF8(false);
    writer.WriteWide(u"ä");
  }
  EXPECT_EQ(stream.Size(), 50002);
  EXPECT_TRUE(stream.Bytes().endsWith("\xE4\x00"_qba));
}

// Inputs the fuzz target once failed on (testdata/xml/fuzz/): each must load or raise a parse error.
TEST(XmlSimpleTest, FuzzFindingsStayFixed) {
  const QDir dir(testsupport::TestDataPath(u"xml/fuzz"_qs));
  const QStringList files = dir.entryList(QDir::Files, QDir::Name);
  // Without this check a missing folder would let the loop run zero times and pass.
  ASSERT_FALSE(files.isEmpty()) << "no fixtures in " << dir.path().toStdString();
  for (const QString& name : files) {
    SCOPED_TRACE(name.toStdString());
    auto doc = TXMLNode::CreateDoc(enUnknown);
    MemoryStream in(testsupport::ReadTestData(u"xml/fuzz/"_qs + name));
    try {
      doc->LoadFromStream(in);
    } catch (const EXMLError&) {
    }
    auto again = TXMLNode::CreateDoc(enUnknown);
    try {
      // Runs even after a failed load, so a partly built tree must also be writable. Exceptions
      // other than EXMLError are not caught and fail the test.
      again->SetAsUTF8String(doc->AsUTF8String());
    } catch (const EXMLError&) {
    }
  }
}

}  // namespace
