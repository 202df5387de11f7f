#include "text/Utils.RTF.Tree.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "testsupport/TestSupport.h"

using namespace Qt::StringLiterals;

namespace {

// A compact picture of a subtree: groups in braces, controls with a backslash, text in quotes,
// binary as <n>.
QByteArray Dump(const TRTFItem& item) {
  switch (item.Kind()) {
    case rikText:
      return '"' + item.Text() + '"';
    case rikControl:
      return '\\' + item.Text();
    case rikBinary:
      return '<' + QByteArray::number(item.Text().size()) + '>';
    case rikGroup:
      break;
  }
  QByteArray out = "{";
  for (int i = 0; i < item.Count(); ++i) {
    if (i > 0) out += ' ';
    out += Dump(*item.Items(i));
  }
  return out + '}';
}

QByteArray DumpRtf(const QByteArray& rtf) {
  TRTFTree tree;
  tree.SetRTF(rtf);
  return tree.Item() ? Dump(*tree.Item()) : QByteArray("<none>");
}

TEST(RtfTree, ReadsDocumentedExample) {
  TRTFTree tree;
  tree.SetRTF("{\\rtf1\\ansi Hello\\par World}");
  EXPECT_EQ(Dump(*tree.Item()), "{\\rtf1 \\ansi \"Hello\" \\par \"World\"}");
  EXPECT_EQ(tree.RTF(), "{\\rtf1\\ansi Hello\\par\r\nWorld}");
  EXPECT_EQ(tree.Plain(), u"Hello\r\nWorld");
  EXPECT_TRUE(tree.Item()->Closed());
}

TEST(RtfTree, ReadsTokens) {
  struct Case {
    const char* rtf;
    const char* dump;
  };
  const Case cases[] = {
      // hex escapes: two digits, either case; none gives a blank
      {"{\\rtf1 a\\'e4\\'C4b}", "{\\rtf1 \"a\xe4\xc4\x62\"}"},
      {"{\\rtf1 a\\'xb}", "{\\rtf1 \"a xb\"}"},
      // control words with negative parameters, the minus only before a digit
      {"{\\rtf1\\li-360\\fi-x}", "{\\rtf1 \\li-360 \\fi \"-x\"}"},
      // escaped characters join the text, symbols are controls, a blank after them is text
      {"{\\rtf1 a\\\\b\\{c\\}\\~ d\\-e}", "{\\rtf1 \"a\\b{c}\" \\~ \" d\" \\- \"e\"}"},
      // a backslash before a line break is a paragraph
      {"{\\rtf1 a\\\r\nb}", "{\\rtf1 \"a\" \\par \"b\"}"},
      // backslash and blank: a control without text that consumes the blank
      {"{\\rtf1 a\\ b}", "{\\rtf1 \"a\" \\ \"b\"}"},
      // line breaks in the RTF are no text
      {"{\\rtf1 a\r\nb}", "{\\rtf1 \"ab\"}"},
      // binary data, including braces and backslashes
      {"{\\rtf1{\\pict\\bin4 {\\}x}y}", "{\\rtf1 {\\pict \\bin4 <4>} \"y\"}"},
      // nested destinations
      {"{\\rtf1{\\*\\bkmkstart A}x}", "{\\rtf1 {\\* \\bkmkstart \"A\"} \"x\"}"},
      // texts that start with an escape, and escapes between pieces
      {"{\\rtf1\\'e4bc\\par\\{x\r\ny\\}}", "{\\rtf1 \"\xe4\x62\x63\" \\par \"{xy}\"}"},
      // only the word "bin" starts binary data
      {"{\\rtf1\\binx1 ab\\bin ab}", "{\\rtf1 \\binx1 \"ab\" \\bin <0> \"ab\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rtf);
    EXPECT_EQ(DumpRtf(c.rtf), QByteArray(c.dump));
  }
}

TEST(RtfTree, ControlValues) {
  TRTFTree tree;
  tree.SetRTF("{\\rtf1\\li-360\\b\\b0\\fs24x\\u-4000\\fs99999999999}");
  const TRTFItem& root = *tree.Item();
  const TRTFItem* li = root.Items(1);
  EXPECT_EQ(li->Control(), "li");
  EXPECT_EQ(li->ValueStr(), "-360");
  EXPECT_EQ(li->Value(), -360);
  EXPECT_TRUE(root.Items(2)->IsValueOn());
  EXPECT_FALSE(root.Items(2)->HasValue());
  EXPECT_FALSE(root.Items(3)->IsValueOn());
  EXPECT_EQ(root.Items(4)->Value(), 24);
  EXPECT_FALSE(root.Items(5)->IsValueOn());  // the text "x" is no control
  EXPECT_EQ(root.Items(6)->Value(), -4000);
  EXPECT_EQ(root.Items(7)->Value(), 0);  // beyond 32 bits reads as 0
  TRTFItem* fs = root.Items(4);
  fs->SetValue(20);
  EXPECT_EQ(fs->Text(), "fs20");
}

TEST(RtfTree, DestinationsGiveNoPlainText) {
  const QByteArray rtf =
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}{\\stylesheet{\\s0 Normal;}}"
      "{\\info{\\title T}}{\\*\\generator G;}{\\pict\\pngblip 89}{\\object x}A{\\b B}}";
  TRTFTree tree;
  tree.SetRTF(rtf);
  EXPECT_EQ(tree.Plain(), u"AB");
  EXPECT_EQ(tree.Item()->Items(2)->Special(), rsFontTbl);
  EXPECT_EQ(tree.Item()->Items(2)->Items(1)->Special(), rsFontTbl);  // children read before the word take it
  EXPECT_EQ(tree.Item()->Items(3)->Special(), rsColorTbl);
  EXPECT_EQ(tree.Item()->Items(6)->Special(), rsComment);
}

TEST(RtfTree, BookmarkNamesAreNoText) {
  // Regression: "{\\bkmkstart name}" without "\\*", the form our own helpers write, gave its name as text.
  const char* const cases[] = {
      "{\\rtf1 a{\\bkmkstart POS1}b{\\bkmkend POS1}c}",
      "{\\rtf1 a{\\*\\bkmkstart POS1}b{\\*\\bkmkend POS1}c}",
  };
  for (const char* rtf : cases) {
    SCOPED_TRACE(rtf);
    TRTFTree tree;
    tree.SetRTF(rtf);
    EXPECT_EQ(tree.Plain(), u"abc");
    EXPECT_EQ(tree.RTF(), QByteArray(rtf));  // kept as they came
  }
}

TEST(RtfTree, PlainTextOfControls) {
  TRTFTree tree;
  tree.SetRTF(
      "{\\rtf1 a\\tab b\\line c\\emdash\\endash\\_\\~\\emspace\\-\\bullet\\lquote\\rquote\\ldblquote\\rdblquote"
      "\\cell\\row}");
  EXPECT_EQ(tree.Plain(), QString::fromUtf16(u"a\tb\r\nc---  \u00ad\u2022\u2018\u2019\u201c\u201d\t\r\n"));
}

// \u is followed by \uc replacement characters for readers without Unicode: they must not show.
TEST(RtfTree, UnicodeHonoursSkipCount) {
  struct Case {
    const char* rtf;
    const char16_t* plain;
  };
  const Case cases[] = {
      {"{\\rtf1 \\u8364?}", u"€"},           {"{\\rtf1 \\u8364\\'80 x}", u"€ x"}, {"{\\rtf1\\uc2 \\u8364??x}", u"€x"},
      {"{\\rtf1 {\\uc0\\u8364}?}", u"€?"},   {"{\\rtf1\\uc0 \\u8364?}", u"€?"},   {"{\\rtf1 \\u-3913?}", u"\xf0b7"},
      {"{\\rtf1 {\\uc2\\u8364}??}", u"€??"},  // the count is scoped to its group
      {"{\\rtf1 \\u252\\'fcber}", u"über"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rtf);
    TRTFTree tree;
    tree.SetRTF(c.rtf);
    EXPECT_EQ(tree.Plain(), QString::fromUtf16(c.plain));
  }
}

TEST(RtfTree, CodePage1252Text) {
  TRTFTree tree;
  tree.SetRTF("{\\rtf1\\ansi\\ansicpg1252 \\'80 \\'e4\\'df}");
  EXPECT_EQ(tree.Plain(), u"€ äß");
  EXPECT_EQ(tree.CodePage(), 1252);
}

TEST(RtfTree, WritesControlSpacing) {
  struct Case {
    const char* rtf;
    const char* written;
  };
  const Case cases[] = {
      {"{\\rtf1 a\\tab b}", "{\\rtf1 a\\tab b}"},
      {"{\\rtf1 \\b bold\\b0 }", "{\\rtf1\\b bold\\b0}"},
      {"{\\rtf1\\b  two}", "{\\rtf1\\b  two}"},
      {"{\\rtf1 a\\~b}", "{\\rtf1 a\\~b}"},
      {"{\\rtf1 a\\-b}", "{\\rtf1 a\\-b}"},
      {"{\\rtf1 a\\ b}", "{\\rtf1 a\\ b}"},
      {"{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}}", "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}}"},
      {"{\\rtf1 \\'e4\\{\\\\}", "{\\rtf1 \\'e4\\{\\\\}"},
      {"{\\rtf1{\\pict\\bin3 abc}x}", "{\\rtf1{\\pict\\bin3 abc}x}"},
      {"{\\rtf1 open", "{\\rtf1 open}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rtf);
    TRTFTree tree;
    tree.SetRTF(c.rtf);
    EXPECT_EQ(tree.RTF(), QByteArray(c.written));
  }
}

// WriteRTF appends behind what the caller has, for leaves and for groups larger than any first guess.
TEST(RtfTree, WriteRtfAppends) {
  QByteArray body;
  for (int i = 0; i < 500; ++i) body += "\\b x\\'e4\\{\\tab\\b0 y\\par\r\n";
  TRTFTree tree;
  tree.SetRTF("{\\rtf1 " + body + "}");
  QByteArray out = "head";
  tree.Item()->WriteRTF(out);
  EXPECT_EQ(out, "head{\\rtf1" + body + "}");
  out = "head";
  tree.Item()->Items(1)->WriteRTF(out);
  EXPECT_EQ(out, "head\\b ");
  out.clear();
  tree.Item()->Items(2)->WriteRTF(out);
  EXPECT_EQ(out, "x\\'e4\\{");
}

// The bytes after \bin data belong to the text; a blank there must not be lost.
TEST(RtfTree, BinaryDataKeepsFollowingBlank) {
  TRTFTree tree;
  tree.SetRTF("{\\rtf1{\\pict\\bin2 ab} x}");
  EXPECT_EQ(tree.Plain(), u" x");
  tree.SetRTF("{\\rtf1\\bin2 ab c}");
  EXPECT_EQ(Dump(*tree.Item()), "{\\rtf1 \\bin2 <2> \" c\"}");
}

// A "\bin" count beyond the end of the text added closing braces to the data on every write: the
// count written is the size of the data the tree holds, and a second write changes nothing.
TEST(RtfTree, BinaryCountMatchesDataWritten) {
  struct Case {
    const char* rtf;
    const char* written;
  };
  const Case cases[] = {
      {"{\\rtf1 {\\bin99 ab}}", "{\\rtf1{\\bin4 ab}}}}"},    {"{\\rtf1\\bin3 abc}", "{\\rtf1\\bin3 abc}"},
      {"{\\rtf1\\bin-5 abc}", "{\\rtf1\\bin0 abc}"},         {"{\\rtf1\\bin abc}", "{\\rtf1\\bin abc}"},
      {"{\\rtf1\\bin999999999 abc}", "{\\rtf1\\bin4 abc}}"}, {"{\\rtf1\\bin", "{\\rtf1\\bin }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rtf);
    TRTFTree first;
    first.SetRTF(c.rtf);
    const QByteArray once = first.RTF();
    EXPECT_EQ(once, QByteArray(c.written));
    TRTFTree second;
    second.SetRTF(once);
    EXPECT_EQ(second.RTF(), once);
  }
  // A tree made in code: the count follows the data, and a control without data counts none.
  TRTFTree made;
  made.Item()->AddControl("bin99");
  made.Item()->AddItem(rikBinary)->SetText("xy");
  made.Item()->AddControl("bin7");
  made.Item()->AddText(u"z"_s);
  EXPECT_EQ(made.RTF(), "{\\bin2 xy\\bin0 z}");
}

TEST(RtfTree, RoundTripsFixtures) {
  const QDir dir(testsupport::TestDataPath(QStringLiteral("rtf")));
  const QStringList files = dir.entryList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name);
  ASSERT_FALSE(files.isEmpty());
  for (const QString& name : files) {
    SCOPED_TRACE(name.toStdString());
    const QByteArray rtf = testsupport::ReadTestData(QStringLiteral("rtf/") + name);
    TRTFTree first;
    first.SetRTF(rtf);
    const QByteArray written = first.RTF();
    TRTFTree second;
    second.SetRTF(written);
    EXPECT_EQ(Dump(*second.Item()), Dump(*first.Item()));
    EXPECT_EQ(second.RTF(), written);
    EXPECT_EQ(second.Plain(), first.Plain());
  }
}

TEST(RtfTree, PlainWriteBuildsControls) {
  TRTFTree tree;
  tree.SetPlain(u"a\tb"_s);
  EXPECT_EQ(Dump(*tree.Item()), "{\\rtf1 \"a\" \\tab \"b\"}");
  EXPECT_EQ(tree.RTF(), "{\\rtf1 a\\tab b}");
  tree.SetPlain(u"x{y}\\ €\r\nz"_s);
  EXPECT_EQ(tree.Plain(), u"x{y}\\ €\r\nz");
}

// RTF as a string is code page 1252: 7-bit RTF and RTF with raw 8-bit bytes (in controls or
// binary data, or from a hand-written string) both convert exactly.
TEST(RtfTree, RtfAsStringIsCodePage1252) {
  TRTFTree tree;
  tree.SetRTFW(u"{\\rtf1 a\\'80b}"_s);
  EXPECT_EQ(tree.Plain(), u"a€b");
  EXPECT_EQ(tree.RTFW(), u"{\\rtf1 a\\'80b}");
  tree.SetRTFW(u"{\\rtf1 a€ä}"_s);  // raw characters: read as their cp1252 bytes
  EXPECT_EQ(tree.Plain(), u"a€ä");
  tree.SetRTF("{\\rtf1{\\pict\\bin2 \x80\xe4}x}");
  EXPECT_EQ(tree.RTFW(), u"{\\rtf1{\\pict\\bin2 €ä}x}");
}

TEST(RtfTree, NonRtfTextIsPlain) {
  TRTFTree tree;
  tree.SetRTF("just \xe4 text");
  EXPECT_EQ(tree.Plain(), u"just ä text");
  tree.SetRTFW(u"{\\rtf1 \\'e4}"_s);
  EXPECT_EQ(tree.Plain(), u"ä");
  tree.SetRTF("x\\rtf1 without brace");
  EXPECT_EQ(tree.Item(), nullptr);
  EXPECT_EQ(tree.RTF(), QByteArray());
  EXPECT_EQ(tree.FindCtrl("rtf"), nullptr);
}

TEST(RtfTree, TextAfterRootIsIgnored) {
  TRTFTree tree;
  tree.SetRTF("{\\rtf1 a}{\\b b}");
  EXPECT_EQ(tree.RTF(), "{\\rtf1 a}");
}

TEST(RtfTree, EnsureColor) {
  TRTFTree tree;
  tree.SetRTF("{\\rtf1{\\colortbl;\\red0\\green0\\blue0;}}");
  EXPECT_EQ(tree.EnsureColor(0xFFFFFF), 2);
  EXPECT_EQ(tree.EnsureColor(0), 0);
  EXPECT_EQ(tree.EnsureColor(0xFFFFFF), 2);
  EXPECT_EQ(tree.RTF(), "{\\rtf1{\\colortbl;\\red0\\green0\\blue0;\\red255\\green255\\blue255;}}");
  EXPECT_EQ(tree.GetColor(2, 7), 0xFFFFFFu);
  EXPECT_EQ(tree.GetColor(3, 7), 7u);
}

// An entry that omits a component has 0 there, for reading and for adding alike.
TEST(RtfTree, ColorTableReadAndEnsureAgree) {
  TRTFTree tree;
  tree.SetRTF("{\\rtf1{\\colortbl;\\red255\\green255\\blue255;\\red255;}}");
  EXPECT_EQ(tree.GetColor(2, 7), 0x0000FFu);
  EXPECT_EQ(tree.EnsureColor(0x0000FF), 2);
  EXPECT_EQ(tree.EnsureColor(0x00FF00), 3);
  EXPECT_EQ(tree.GetColor(3, 7), 0x00FF00u);
  // a system colour (window text) resolves to its RGB value
  EXPECT_EQ(tree.EnsureColor(0xFF000008), 0);
}

TEST(RtfTree, EnsureFont) {
  TRTFTree tree;
  tree.Clear();
  EXPECT_EQ(tree.EnsureFont("arial"), 0);
  EXPECT_EQ(tree.EnsureFont("ARIAL"), 0);
  EXPECT_EQ(tree.EnsureFont("Symbol"), 1);
  EXPECT_EQ(tree.EnsureFont("Wingdings"), 2);
  EXPECT_EQ(tree.RTF(), "{{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fnil\\fcharset2 Symbol;}{\\f2\\fnil Wingdings;}}}");
  EXPECT_EQ(tree.Font(1), "Symbol");
  EXPECT_EQ(tree.Font(9), "Arial");
  tree.SetRTF("{\\rtf1{\\fonttbl{\\f3\\froman Times New Roman{\\*\\panose 0};}}}");
  EXPECT_EQ(tree.Font(3), "Times New Roman");
  EXPECT_EQ(tree.EnsureFont("times new roman"), 3);
  EXPECT_EQ(tree.EnsureFont("Courier New"), 4);
}

TEST(RtfTree, StandardHead) {
  TRTFTree tree;
  tree.SetDefFontName("Verdana");
  tree.AddStdRTF();
  EXPECT_EQ(tree.RTF(),
            "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fswiss Verdana;}}"
            "{\\colortbl\\red0\\green0\\blue0;\\red255\\green255\\blue255;}\\deff1}");
}

TEST(RtfTree, FindCtrlInDocumentOrder) {
  TRTFTree tree;
  tree.SetRTF("{\\rtf1{\\b{\\fs20}}\\fs24}");
  ASSERT_NE(tree.FindCtrl("fs"), nullptr);
  EXPECT_EQ(tree.FindCtrl("fs")->Value(), 20);
  EXPECT_EQ(tree.Item()->FindCtrl("fs")->Value(), 24);
  EXPECT_EQ(tree.FindCtrl("f"), nullptr);
}

TEST(RtfTree, EditingItems) {
  TRTFTree tree;
  TRTFItem* root = tree.Item();
  root->AddControl("rtf1");
  TRTFItem* group = root->AddGroup();
  group->AddControl("b");
  group->AddText(u"x"_s);
  root->AddText(u"y"_s);
  EXPECT_EQ(tree.RTF(), "{\\rtf1{\\b x}y}");
  EXPECT_EQ(group->Level(), 1);
  EXPECT_EQ(group->Index(), 1);
  EXPECT_EQ(group->NextSibling()->Text(), "y");
  group->SetIndex(0);
  EXPECT_EQ(tree.RTF(), "{{\\b x}\\rtf1 y}");
  group->Free();
  EXPECT_EQ(tree.RTF(), "{\\rtf1 y}");
  group = root->AddGroup();
  group->SetSpecial(rsComment);
  EXPECT_EQ(group->AddControl("x")->Special(), rsComment);
  int children = 0;
  for (const auto& child : *root) children += child ? 1 : 0;
  EXPECT_EQ(children, 3);
  root->Clear();
  EXPECT_EQ(root->Count(), 0);
}

// Index and the sibling steps follow every change of the parent's list (checked against the list).
TEST(RtfTree, SiblingsFollowEdits) {
  TRTFTree tree;
  tree.SetRTF("{\\rtf1 a{\\b b}\\par c{\\i d}\\tab e}");
  TRTFItem* root = tree.Item();
  auto check = [root] {
    for (int i = 0; i < root->Count(); ++i) {
      SCOPED_TRACE(testing::Message() << "child " << i);
      const TRTFItem* item = root->Items(i);
      EXPECT_EQ(item->Index(), i);
      EXPECT_EQ(item->PrevSibling(), i > 0 ? root->Items(i - 1) : nullptr);
      EXPECT_EQ(item->NextSibling(), i + 1 < root->Count() ? root->Items(i + 1) : nullptr);
    }
  };
  check();
  root->Items(3)->Free();  // \par
  check();
  root->Items(1)->SetIndex(5);
  check();
  root->Items(5)->SetIndex(0);
  check();
  root->AddControl("line");
  check();
  root->Items(0)->Free();
  check();
  EXPECT_EQ(tree.RTF(), "{\\rtf1{\\b b}c{\\i d}\\tab e\\line\r\n}");
  EXPECT_EQ(tree.Item()->PrevSibling(), nullptr);
  EXPECT_EQ(tree.Item()->NextSibling(), nullptr);
}

// Hostile input ends in a tree, never in a crash or a stack overflow.
TEST(RtfTree, HostileInput) {
  {
    QByteArray deep = "{\\rtf1 ";
    deep += QByteArray(100000, '{') + "x" + QByteArray(100000, '}') + "}";
    TRTFTree tree;
    tree.SetRTF(deep);
    EXPECT_EQ(tree.Plain(), u"x");
    EXPECT_EQ(tree.RTF(), deep.replace("{\\rtf1 ", "{\\rtf1"));
    EXPECT_EQ(tree.FindCtrl("nothing"), nullptr);
  }
  {
    QByteArray unclosed = "{\\rtf1 " + QByteArray(100000, '{');
    TRTFTree tree;
    tree.SetRTF(unclosed);
    EXPECT_FALSE(tree.Item()->Closed());
  }
  const char* const inputs[] = {
      "{\\rtf1\\bin999999999 abc}",
      "{\\rtf1\\bin-5 abc}",
      "{\\rtf1\\bin",
      "{\\rtf1\\'",
      "{\\rtf1\\'4",
      "{\\rtf1\\",
      "{\\rtf1\\u",
      "{\\rtf1\\u99999999999999",
      "{\\rtf1}}}}}",
  };
  for (const char* input : inputs) {
    SCOPED_TRACE(input);
    TRTFTree tree;
    tree.SetRTF(input);
    TRTFTree again;
    again.SetRTF(tree.RTF());
    (void)again.Plain();
  }
  TRTFTree tree;
  tree.SetRTF("{\\rtf1\\bin999999999 abc}");
  EXPECT_EQ(tree.Item()->Items(2)->Text(), "abc}");
  tree.SetRTF("{\\rtf1\\bin-5 abc}");
  EXPECT_EQ(tree.Plain(), u"abc");
}

TEST(RtfTree, TruncatedFixturesNeverCrash) {
  const QByteArray rtf = testsupport::ReadTestData(QStringLiteral("rtf/formatting.rtf"));
  for (qsizetype n = 0; n <= rtf.size(); ++n) {
    TRTFTree tree;
    tree.SetRTF(rtf.left(n));
    (void)tree.Plain();
    (void)tree.RTF();
  }
}

}  // namespace
