#include "text/internal/RtfControls.h"

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"
#include "text/RichDocument.h"
#include "text/Utils.RTF.Tree.h"
#include "text/Utils.RTF.XHTML.h"

using namespace Qt::StringLiterals;
using text::internal::LookupRtfControl;
using text::internal::RtfControl;
using text::internal::SplitRtfControl;

namespace {

// The three readers of RTF: the tree's plain text, the document model and the XHTML written from a tree.
QString TreeText(const QByteArray& rtf) {
  TRTFTree tree;
  tree.SetRTF(rtf);
  QString plain = tree.Plain();
  while (plain.endsWith(u"\r\n")) plain.chop(2);
  return plain;
}

QString ModelText(const QByteArray& rtf) {
  RichDocument doc;
  doc.LoadRTF(rtf);
  QString text = doc.Text();
  while (text.endsWith(u"\r\n")) text.chop(2);
  return text;
}

// The XHTML written for the RTF, and its characters alone.
QString Xhtml(const QByteArray& rtf, QString* characters = nullptr) {
  auto doc = XMLCreateDocument(false, QString(), false);
  const XmlNode target = XMLCreateNode(doc->Node(), u"Text", QString(), XmlNodeType::kElement, false, XmlNode());
  TXHTMLconv conv;
  conv.SetRTF(QString::fromLatin1(rtf));
  conv.SetTargetNode(target);
  if (characters) *characters = target.Text();
  return target.Xml();
}

QString XhtmlText(const QByteArray& rtf) {
  QString characters;
  Xhtml(rtf, &characters);
  return characters;
}

TEST(RtfControls, TableEntries) {
  struct Case {
    const char* text;
    RtfControl control;
    int value;
    bool on;
  };
  const Case cases[] = {
      {"b", RtfControl::kBold, 0, true},
      {"b0", RtfControl::kBold, 0, false},
      {"li-360", RtfControl::kIndentLeft, -360, true},
      {"uldb", RtfControl::kUnderline, 0, true},
      {"ul0", RtfControl::kUnderline, 0, false},
      {"ulc0", RtfControl::kUnknown, 0, false},  // the underline colour is no underline
      {"ulnone", RtfControl::kUnderlineNone, 0, true},
      {"bkmkstart", RtfControl::kDestination, 0, true},
      {"~", RtfControl::kSymbol, 0, true},
      {"fs99999999999", RtfControl::kFontSize, 0, true},  // beyond 32 bits: no number
      {"", RtfControl::kUnknown, 0, true},
      {"nonsense12", RtfControl::kUnknown, 12, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parts = SplitRtfControl(QByteArrayView(c.text));
    EXPECT_EQ(parts.Control(), c.control);
    EXPECT_EQ(parts.value, c.value);
    EXPECT_EQ(parts.IsOn(), c.on);
  }
  EXPECT_EQ(LookupRtfControl("emdash").character, u'\u2014');
  EXPECT_EQ(LookupRtfControl("fonttbl").destination, rsFontTbl);
}

// Plain text, the document model and XHTML read bookmarks and the fallback after "\u" alike.
TEST(RtfControls, ReadersAgreeOnBookmarksAndUnicodeFallbacks) {
  struct Case {
    const char* rtf;
    const char16_t* text;
  };
  const Case cases[] = {
      {"{\\rtf1 a{\\bkmkstart X}b{\\*\\bkmkend X}c\\par}", u"abc"},
      {"{\\rtf1 \\u8364?x\\par}", u"\u20acx"},  // one fallback character without "\uc"
      {"{\\rtf1\\uc2 \\u8364??x\\par}", u"\u20acx"},
      {"{\\rtf1\\uc0\\u8364 x\\par}", u"\u20acx"},
      {"{\\rtf1 {\\uc2\\u8364??}\\u8364?x\\par}", u"\u20ac\u20acx"},  // "\uc" ends with its group
      {"{\\rtf1\\uc3 \\u8364{x}\\par}", u"\u20acx"},                  // a group ends the fallback
      {"{\\rtf1 \\u228\\'e4x\\par}", u"\u00e4x"},                     // an escaped fallback byte
      {"{\\rtf1 \\u8364\\tab x\\par}", u"\u20acx"},                   // a control as fallback
      {"{\\rtf1 \\u-4064?\\par}", u"\uf020"},                         // negative: above 32767
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rtf);
    const QString expected = QString::fromUtf16(c.text);
    EXPECT_EQ(TreeText(c.rtf), expected);
    EXPECT_EQ(ModelText(c.rtf), expected);
    EXPECT_EQ(XhtmlText(c.rtf), expected);
  }
}

// The fixtures' bookmarks, fonts and colours read the same in the model and in XHTML.
TEST(RtfControls, ReadersAgreeOnFixtures) {
  const QByteArray marks = testsupport::ReadTestData(u"rtf/bookmarks.rtf"_s);
  EXPECT_EQ(TreeText(marks), ModelText(marks));
  EXPECT_FALSE(XhtmlText(marks).contains(u"POS1"));

  const QByteArray formatting = testsupport::ReadTestData(u"rtf/formatting.rtf"_s);
  RichDocument doc;
  doc.LoadRTF(formatting);
  const QString xhtml = Xhtml(formatting);
  auto format_of = [&doc](const QString& word) {
    for (const Paragraph& p : doc.paragraphs) {
      for (const Inline& in : p.inlines) {
        if (in.kind == InlineKind::kText && in.text.contains(word)) return in.format;
      }
    }
    return CharFormat();
  };
  EXPECT_EQ(format_of(u"Gr"_s).font_name, u"Times New Roman");
  const qsizetype times = xhtml.indexOf(u"<div style=\"font-family:Times New Roman;font-size:14pt;");
  EXPECT_GT(times, 0) << xhtml.toStdString();
  EXPECT_EQ(xhtml.indexOf(u"<span>Gr\u00f6\u00dfe"), xhtml.indexOf(u'>', times) + 1) << xhtml.toStdString();
  EXPECT_EQ(format_of(u"rot"_s).color, 0x0000FF);
  EXPECT_TRUE(xhtml.contains(u"<span style=\"color:red;\">rot</span>")) << xhtml.toStdString();
  // The background the model writes as a highlight reaches XHTML too.
  EXPECT_EQ(format_of(u"hinterlegt"_s).back_color, 0xFF0000);
  EXPECT_TRUE(xhtml.contains(u"<span style=\"background:blue;\">hinterlegt</span>")) << xhtml.toStdString();
  RichDocument saved;
  saved.LoadRTF(doc.SaveRTF());
  EXPECT_TRUE(Xhtml(saved.SaveRTF()).contains(u"<span style=\"background:blue;\">hinterlegt</span>"));
}

}  // namespace
