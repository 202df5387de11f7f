#include "text/widgets/RichDocumentBridge.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"
#include "text/widgets/tests/TestApplication.h"

using namespace Qt::StringLiterals;
using testsupport::ReadTestData;

namespace text::widgets {
namespace {

RichDocument Load(const QByteArray& rtf) {
  RichDocument doc;
  doc.LoadRTF(rtf);
  return doc;
}

RichDocument RoundTrip(const RichDocument& doc) {
  QTextDocument qt;
  RichDocumentToQt(doc, qt);
  return RichDocumentFromQt(qt);
}

// Tables at both ends of the text, rows of different widths, a cell of two paragraphs, a soft break,
// tab stops with leaders, a picture whose bytes decode to nothing, objects next to each other.
const char kEdgeRtf[] =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}"
    "\\trowd\\cellx1000\\cellx2000\\cellx3000 \\pard\\intbl A\\cell B\\par B2\\cell C\\cell\\row"
    "\\trowd\\cellx1500 \\pard\\intbl D\\cell\\row"
    "\\pard\\tqr\\tldot\\tx4000\\tx5000 x\\tab y\\line z{\\*\\bkmkstart M}{\\*\\bkmkend M}"
    "%1{\\*\\unknowndest kept}\\par"
    "\\trowd\\cellx2000 \\pard\\intbl E\\cell\\row"
    "}";

TEST(RichDocumentBridge, FixturesComeBackUnchanged) {
  const char* const files[] = {"rtf/bookmarks.rtf", "rtf/fields.rtf",  "rtf/formatting.rtf",
                               "rtf/lists.rtf",     "rtf/picture.rtf", "rtf/table.rtf"};
  for (const char* file : files) {
    SCOPED_TRACE(file);
    const RichDocument doc = Load(ReadTestData(QString::fromUtf8(file)));
    const RichDocument back = RoundTrip(doc);
    EXPECT_EQ(back.Text(), doc.Text());
    EXPECT_TRUE(back == doc);
    EXPECT_EQ(back.SaveRTF(), doc.SaveRTF());
  }
}

// kEdgeRtf with the PNG fixture as its picture.
QByteArray EdgeRtf() {
  const QByteArray picture =
      "{\\pict\\pngblip\\picwgoal300\\pichgoal200 " + ReadTestData(u"rtf/pixel.png"_s).toHex() + "}";
  QByteArray rtf(kEdgeRtf);
  return rtf.replace("%1", picture);
}

// Numbered and bulleted paragraphs are shown as Qt lists; paragraphs of one group that follow each
// other count on in one list. A paragraph Qt takes out of its list (Backspace at its start) loses
// its number in the model too.
TEST(RichDocumentBridge, NumberingIsShownAsListsAndTakenBack) {
  testenv::Application();
  const RichDocument doc = Load(ReadTestData(u"rtf/lists.rtf"_s));
  QTextDocument qt;
  RichDocumentToQt(doc, qt);
  std::vector<QTextList*> lists;
  for (QTextBlock b = qt.begin(); b.isValid(); b = b.next()) lists.push_back(b.textList());
  ASSERT_EQ(lists.size(), 9u);  // the eight paragraphs and the final empty one
  ASSERT_NE(lists[0], nullptr);
  EXPECT_EQ(lists[0]->format().style(), QTextListFormat::ListDisc);
  EXPECT_EQ(lists[1], lists[0]);
  EXPECT_EQ(lists[2], nullptr);  // "Zwischentext"
  ASSERT_NE(lists[3], nullptr);
  EXPECT_EQ(lists[3]->format().style(), QTextListFormat::ListDecimal);
  EXPECT_EQ(lists[3]->format().numberSuffix(), u"."_s);
  EXPECT_EQ(lists[4], lists[3]);
  EXPECT_EQ(lists[3]->itemText(qt.findBlockByNumber(4)), u"2."_s);
  ASSERT_NE(lists[5], nullptr);
  EXPECT_EQ(lists[5]->format().style(), QTextListFormat::ListUpperRoman);
  ASSERT_NE(lists[6], nullptr);
  EXPECT_EQ(lists[6]->format().style(), QTextListFormat::ListLowerAlpha);
  EXPECT_EQ(lists[6]->format().numberSuffix(), u")"_s);
  EXPECT_EQ(lists[7], nullptr);

  lists[4]->remove(qt.findBlockByNumber(4));  // what Backspace at the start of "Zweitens" does
  const RichDocument back = RichDocumentFromQt(qt);
  EXPECT_TRUE(back.paragraphs[4].format.numbering.isEmpty());
  EXPECT_EQ(back.paragraphs[3].format.numbering, doc.paragraphs[3].format.numbering);
  EXPECT_EQ(back.Text(), doc.Text());
}

TEST(RichDocumentBridge, EdgeShapesComeBackUnchanged) {
  const RichDocument doc = Load(EdgeRtf());
  ASSERT_EQ(doc.rows.size(), 3u);
  ASSERT_EQ(doc.PictureCount(), 1);
  const RichDocument back = RoundTrip(doc);
  EXPECT_EQ(back.Text(), doc.Text());
  EXPECT_TRUE(back == doc);
  EXPECT_EQ(back.SaveRTF(), doc.SaveRTF());
}

TEST(RichDocumentBridge, PositionsMatchTheModel) {
  const QByteArray sources[] = {EdgeRtf(), ReadTestData(u"rtf/table.rtf"_s), ReadTestData(u"rtf/bookmarks.rtf"_s),
                                ReadTestData(u"rtf/picture.rtf"_s)};
  for (const QByteArray& rtf : sources) {
    const RichDocument doc = Load(rtf);
    QTextDocument qt;
    RichDocumentToQt(doc, qt);
    const PositionMap map(qt);
    ASSERT_EQ(map.ModelLength(), doc.Length());
    const QString model_text = doc.TextRange(0, doc.Length());
    for (int p = 0; p <= doc.Length(); ++p) {
      SCOPED_TRACE(testing::Message() << "position " << p);
      const int before = map.ToQt(p);
      const int after = map.ToQt(p, true);
      EXPECT_LE(before, after);
      EXPECT_EQ(map.ToModel(before), p);
      EXPECT_EQ(map.ToModel(after), p);
      if (p < doc.Length()) {
        // The character behind the position is the model's one (a break is a separator in Qt).
        const QChar qt_char = qt.characterAt(after);
        const QChar model_char = model_text.at(p);
        if (model_char == u'\r') {
          EXPECT_TRUE(qt_char == QChar::ParagraphSeparator || qt_char.unicode() == 0xFDD0 ||
                      qt_char.unicode() == 0xFDD1);
        } else if (model_char == u'\n') {  // a soft line break
          EXPECT_EQ(qt_char, QChar(QChar::LineSeparator));
        } else if (model_char != u'-') {  // the model's range reads an en dash as hyphen-minus
          EXPECT_EQ(qt_char, model_char);
        }
      }
    }
  }
}

TEST(RichDocumentBridge, EditsInQtReachTheModelAndKeptFormatsStay) {
  RichDocument doc = Load(
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard\\li567{\\*\\pn\\pnlvlblt{\\pntxtb x}}\\tldot\\tx1000 "
      "ab{\\protect cd}ef\\par}");
  QTextDocument qt;
  RichDocumentToQt(doc, qt);
  const PositionMap map(qt);
  QTextCursor cursor(&qt);
  cursor.setPosition(map.ToQt(1));
  cursor.setPosition(map.ToQt(3), QTextCursor::KeepAnchor);
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  cursor.mergeCharFormat(bold);
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  cursor.mergeBlockFormat(centred);

  const RichDocument back = RichDocumentFromQt(qt);
  ASSERT_EQ(back.paragraphs.size(), 2u);
  const Paragraph& p = back.paragraphs[0];
  EXPECT_EQ(p.format.alignment, paCenter);
  EXPECT_EQ(p.format.indent_left, 567);                               // not touched: exact twips kept
  EXPECT_EQ(p.format.numbering, doc.paragraphs[0].format.numbering);  // no Qt field, kept
  ASSERT_EQ(p.format.tabs.size(), 1u);
  EXPECT_EQ(p.format.tabs[0].Leader, tblDotted);
  // The format of the character in front of each position: a b c d e f, "bc" bold, "cd" protected.
  const struct {
    int pos;
    bool bold, protect;
  } chars[] = {{1, false, false}, {2, true, false}, {3, true, true}, {4, false, true}, {5, false, false}};
  for (const auto& c : chars) {
    SCOPED_TRACE(testing::Message() << "character " << c.pos - 1);
    EXPECT_EQ(back.CharFormatAt(c.pos).bold, c.bold);
    EXPECT_EQ(back.CharFormatAt(c.pos).protect, c.protect);
  }
  EXPECT_EQ(back.paragraphs[0].PlainText(), u"abcdef"_s);
}

TEST(RichDocumentBridge, TabStopsStayAtTheirPlaceFromTheMargin) {
  // Qt measures stops from the start of the line, RTF from the margin; the hanging first line also
  // stops at the left indent. None of that reaches the model: it keeps the stops it had, also when
  // the indent is changed in Qt.
  RichDocument doc = Load(
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard\\li1133\\tx3401 a\\tab b\\par"
      "\\pard\\fi-283\\li1416 -\\tab c\\par}");
  QTextDocument qt;
  RichDocumentToQt(doc, qt);
  const QTextBlock first = qt.begin();
  const QTextBlock hanging = first.next();
  ASSERT_EQ(first.blockFormat().tabPositions().size(), 1);
  EXPECT_NEAR(first.blockFormat().tabPositions()[0].position, (3401 - 1133) / 15.0, 0.01);  // pixels of 15 twips
  ASSERT_EQ(hanging.blockFormat().tabPositions().size(), 1);  // the hanging indent, 283 past the dash
  EXPECT_NEAR(hanging.blockFormat().tabPositions()[0].position, 283 / 15.0, 0.01);
  EXPECT_TRUE(RoundTrip(doc) == doc);

  QTextCursor cursor(first);
  QTextBlockFormat moved = first.blockFormat();
  moved.setLeftMargin(0);
  cursor.setBlockFormat(moved);
  const RichDocument back = RichDocumentFromQt(qt);
  EXPECT_EQ(back.paragraphs[0].format.indent_left, 0);
  EXPECT_EQ(back.paragraphs[0].format.tabs, doc.paragraphs[0].format.tabs);
  EXPECT_TRUE(back.paragraphs[1].format.tabs.empty());
}

TEST(RichDocumentBridge, TextTypedIntoTheBlockBeforeALeadingTableBecomesAParagraph) {
  const RichDocument doc = Load("{\\rtf1\\ansi\\trowd\\cellx1000 \\pard\\intbl A\\cell\\row\\pard B\\par}");
  QTextDocument qt;
  RichDocumentToQt(doc, qt);
  EXPECT_EQ(PositionMap(qt).ModelLength(), doc.Length());
  QTextCursor cursor(&qt);
  cursor.insertText(u"vorne"_s);
  const RichDocument back = RichDocumentFromQt(qt);
  ASSERT_EQ(back.paragraphs.size(), doc.paragraphs.size() + 1);
  EXPECT_EQ(back.paragraphs[0].PlainText(), u"vorne"_s);
  EXPECT_EQ(back.paragraphs[0].row, -1);
  EXPECT_EQ(back.paragraphs[1].row, 0);
}

}  // namespace
}  // namespace text::widgets
