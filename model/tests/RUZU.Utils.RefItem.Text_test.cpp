/*
 * Checks a converter that finds link tokens such as <P=12> in a text, offers each to a handler and
 * puts the handler's answer in their place. The main cases run on a kept text and on an editor,
 * and both must give the same result. Position tokens are visited in a first pass and perform
 * tokens in a second, so an index into the token list follows the passes and not the place in the
 * text. Listing tokens, rewriting them and finding the one at the selection all share this order.
 */
#include "model/RUZU.Utils.RefItem.Text.h"

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"
#include "text/Utils.Text.Access.FmtEditor.h"
#include "text/Utils.Text.Access.Strings.h"

namespace {

// Key 12 becomes "01.0010"; every other token stays.
TRefItemKind KeyTwelve(TPosVerwConv&, TRefItemKind kind, QString& id) {
  // rikNone leaves the token as it stands. The id arrives without surrounding blanks, which is why
  // <P= 12 > matches too.
  if (kind != rikPos || id != u"12") return rikNone;
  id = QStringLiteral("01.0010");
  return rikPos;
}

const QString kText = QStringLiteral("siehe <P=12> und <A=7>");

// Both forms the converter works on: the kept text and an editor (a string list).
struct Subject {
  // The converter works on this list through a pointer, so it is declared before conv and
  // destroyed after it. It stays empty for the kept text.
  TStringList lines;
  std::unique_ptr<TPosVerwConv> conv;
  explicit Subject(bool editor, const QString& text) {
    if (editor) {
      lines.SetText(text);
      conv = std::make_unique<TPosVerwConv>(&lines);
    } else {
      conv = TPosVerwConv::CreateText();
      conv->SetText(text);
    }
  }
};

class PosVerwConvTest : public testing::TestWithParam<bool> {};

TEST_P(PosVerwConvTest, ReplaceAsksTheHandlerPerToken) {
  struct Case {
    QString text;
    QString expected;
    // Counts the tokens the handler changed, not those found: a declined <P=13> adds nothing.
    int replaced;
  };
  const Case cases[] = {
      {kText, QStringLiteral("siehe 01.0010 und <A=7>"), 1},
      // Letter case of the marker does not matter in either pass.
      {QStringLiteral("<p=12>, <P= 12 >"), QStringLiteral("01.0010, 01.0010"), 2},
      {QStringLiteral("a <P=12> b <P=13> c <P=12>"), QStringLiteral("a 01.0010 b <P=13> c 01.0010"), 2},
      // An opening marker without ">" after it, and a blank key, stay.
      {QStringLiteral("siehe <P=12"), QStringLiteral("siehe <P=12"), 0},
      {QStringLiteral("siehe <P= > und <P=>"), QStringLiteral("siehe <P= > und <P=>"), 0},
      {QString(), QString(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    Subject s(GetParam(), c.text);
    s.conv->SetOnFind(KeyTwelve);
    EXPECT_EQ(s.conv->Replace(), c.replaced);
    EXPECT_EQ(s.conv->Text(), c.expected);
  }
}

TEST_P(PosVerwConvTest, WithoutHandlerNothingIsReplaced) {
  Subject s(GetParam(), kText);
  EXPECT_EQ(s.conv->Replace(), 0);
  EXPECT_EQ(s.conv->Text(), kText);
}

TEST_P(PosVerwConvTest, PosVerwsListsPositionTokensFirstAndKeepsTheText) {
  Subject s(GetParam(), QStringLiteral("<A=7> siehe <P=12> und <a=8>"));
  // This handler would turn <P=12> into 01.0010. The Ref and the text checked below stay as they
  // were, so listing must not apply it.
  s.conv->SetOnFind(KeyTwelve);
  const std::vector<TPosVerwConv::TPosVerwEx> list = s.conv->PosVerws();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].RL.Kind, rikPos);
  EXPECT_EQ(list[0].RL.Ref, u"12");
  // Start counts from 0 and Len includes the brackets: <A=7>, siehe and two blanks fill 0 to 11,
  // so this token begins at 12 with a length of 6.
  EXPECT_EQ(list[0].Start, 12);
  EXPECT_EQ(list[0].Len, 6);
  EXPECT_EQ(list[1].RL.Kind, rikPerform);
  EXPECT_EQ(list[1].RL.Ref, u"7");
  EXPECT_EQ(list[1].Start, 0);
  EXPECT_EQ(list[1].Len, 5);
  EXPECT_EQ(list[2].Start, 23);
  EXPECT_EQ(s.conv->Text(), u"<A=7> siehe <P=12> und <a=8>");
  // The handler in place before is back.
  EXPECT_EQ(s.conv->Replace(), 1);
}

TEST_P(PosVerwConvTest, PosVerwsOfTheSampleText) {
  Subject s(GetParam(), kText);
  const std::vector<TPosVerwConv::TPosVerwEx> list = s.conv->PosVerws();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Start, 6);
  EXPECT_EQ(list[0].Len, 6);
  EXPECT_EQ(list[1].Start, 17);
  EXPECT_EQ(list[1].Len, 5);
}

TEST_P(PosVerwConvTest, WritingPosVerwsRewritesTheTokensInPassOrder) {
  Subject s(GetParam(), kText);
  std::vector<TPosVerwConv::TPosVerwEx> list = s.conv->PosVerws();
  ASSERT_EQ(list.size(), 2u);
  // Entries are matched to tokens by their index, so the list must keep the order PosVerws gave
  // it. Unlike Replace, this writes the new key inside the markers.
  list[0].RL = TRefLink::Create(rikPos, QStringLiteral("01.0010"));
  // A default link leaves its token in the text instead of removing it.
  list[1].RL = TRefLink{};
  s.conv->SetPosVerws(list);
  EXPECT_EQ(s.conv->Text(), u"siehe <P=01.0010> und <A=7>");
}

// Every case of the fixture runs twice, and the lambda names the two runs, which have to be unique
// within the suite.
INSTANTIATE_TEST_SUITE_P(KeptTextAndEditor, PosVerwConvTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Editor" : "KeptText"; });

TEST(PosVerwConv, MarkedIndexFindsTheTokenAtTheSelection) {
  struct Case {
    int sel_start;
    int sel_len;
    int expected;
  };
  // In this text <P=12> covers 6 to 11 and <A=7> covers 17 to 21. The selection 3+5 covers 3 to 7
  // and so overlaps the first token.
  const Case cases[] = {
      {19, 0, 1},   // inside "<A=7>": counted after the P token
      {8, 0, 0},    // inside "<P=12>"
      {3, 5, 0},    // a selection reaching into "<P=12>"
      {13, 2, -1},  // between the tokens
      {0, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "selection " << c.sel_start << "+" << c.sel_len);
    TStringList lines;
    lines.SetText(kText);
    // A string list keeps no selection: the editor is an accessor that holds it.
    TTextAccessorStrings editor(lines);
    editor.SetSelStart(c.sel_start);
    editor.SetSelLength(c.sel_len);
    TPosVerwConv conv(&editor);
    EXPECT_EQ(conv.IsInPosVerw(), c.expected >= 0);
    EXPECT_EQ(conv.MarkedIndex(false), c.expected);
    // With false the lookup only reports the index; the caret has to be where it was.
    EXPECT_EQ(editor.SelStart(), c.sel_start);
  }
}

TEST(PosVerwConv, MarkSelectsTheWholeToken) {
  TStringList lines;
  lines.SetText(kText);
  TTextAccessorStrings editor(lines);
  editor.SetSelStart(19);
  TPosVerwConv conv(&editor);
  // With true the token is selected as well: the caret at 19 becomes a selection of five
  // characters from 17.
  EXPECT_EQ(conv.MarkedIndex(true), 1);
  EXPECT_EQ(editor.SelStart(), 17);
  EXPECT_EQ(editor.SelText(), u"<A=7>");
  EXPECT_EQ(conv.Text(), kText);
}

TEST(PosVerwConv, ReplacesInARichTextOverSeveralParagraphs) {
  TFmtEdit edit;
  // Each replacement turns six characters into seven, so what follows it moves by one. The
  // paragraph break and the declined <A=7> must come through unchanged.
  edit.ED().SetText(QStringLiteral("Zeile 1 <p=12>\r\nZeile 2 <A=7> <P=12>"));
  TPosVerwConv conv(&edit.IntEd());
  conv.SetOnFind(KeyTwelve);
  EXPECT_EQ(conv.Replace(), 2);
  EXPECT_EQ(edit.ED().Text(), u"Zeile 1 01.0010\r\nZeile 2 <A=7> 01.0010");
}

TEST(PosVerwConv, RTFOfAPlainTextIsRTFAndItsPlainTextIsKept) {
  auto conv = TPosVerwConv::CreateRTF();
  conv->SetText(kText);
  const QString rtf = conv->RTF();
  EXPECT_TRUE(rtf.startsWith(u"{\\rtf"));
  conv->SetRTF(rtf);
  // Trimming keeps blank space or a line end gained on the way through RTF from failing the
  // comparison.
  EXPECT_EQ(conv->Text().trimmed(), kText);
}

}  // namespace
