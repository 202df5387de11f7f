/*
 * Exercises TNRichEdit through its own calls and through Qt events sent to the inner text widget.
 * Results are compared in up to three places: the values read back, the RTF written, and the Qt
 * document that shows the text. Several tests load the written RTF into a second control and
 * expect the same values and the same bytes again. Positions count a paragraph break once although
 * NText() gives it as CR LF, so expected offsets are not indexes into that string. Attribute
 * objects answer for the current selection unless a read batch is open, which is why tests move
 * the selection between checks.
 */
#include "text/widgets/NRichEd.h"

#include <functional>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QTextTable>

#include <gtest/gtest.h>

#include "foundation/Stream.h"
#include "foundation/Utils.WStrFct.h"
#include "foundation/widgets/FormsEx.h"
#include "testsupport/TestSupport.h"
#include "text/widgets/QtRichEditor.h"
#include "text/widgets/tests/TestApplication.h"

using namespace Qt::StringLiterals;
using testsupport::ReadTestData;

namespace {

// Presses and releases the left button just right of the character at Qt position `pos`.
void ClickOnCharacter(QTextEdit& text, int pos) {
  QTextCursor c(text.document());
  c.setPosition(pos);
  // cursorRect gives the boundary in front of the character, in viewport coordinates. Two pixels
  // to the right puts the point on the character itself, and the events must go to the viewport
  // for the same coordinates to hold.
  const QPoint p = text.cursorRect(c).center() + QPoint(2, 0);
  QMouseEvent press(QEvent::MouseButtonPress, p, text.viewport()->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(text.viewport(), &press);
  // The button that caused the release is the left one, but the set of buttons still held is empty
  // by then.
  QMouseEvent release(QEvent::MouseButtonRelease, p, text.viewport()->mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(text.viewport(), &release);
}

class NRichEditTest : public testing::Test {
 protected:
  void SetUp() override { text::widgets::testenv::Application(); }
  // The test framework builds a new fixture for each test, so every test starts with an empty
  // control of its own.
  TNRichEdit edit_;
};

// The default is shared by all controls and read when one is built. edit_ existed before the
// change and answers 3; `newer` was built under ureRTF4 and keeps 4, although the default is
// already set back when it is asked. Setting it back keeps the change from reaching later tests.
TEST_F(NRichEditTest, VersionFollowsTheLibraryAsked) {
  EXPECT_EQ(edit_.Version(), 3);
  TCustomNRichEdit::SetDefaultUseRichEdit(ureRTF4);
  TNRichEdit newer;
  TCustomNRichEdit::SetDefaultUseRichEdit(ureRTF23);
  EXPECT_EQ(newer.Version(), 4);
}

TEST_F(NRichEditTest, StreamingTextAndRtf) {
  // Without the RTF header at its start the input is plain text, braces and backslash included.
  edit_.SetRTF("kein RTF {\\b}");
  EXPECT_EQ(edit_.NText(), u"kein RTF {\\b}"_s);
  edit_.SetRTF("{\\rtf1\\ansi eins {\\b zwei} drei}");
  EXPECT_EQ(edit_.NText(), u"eins zwei drei"_s);
  // In "eins zwei drei" the five positions from 4 are the blank and "zwei", so deleting them
  // leaves a single blank between the other words.
  edit_.SetSelPosLen(4, 5);
  edit_.StreamIn(QByteArray(), true);  // an empty stream into the selection deletes it
  EXPECT_EQ(edit_.NText(), u"eins drei"_s);
  // Positions 5 to 8 of "eins drei" are "drei". Only these are replaced, and position 6 then lies
  // inside "vier".
  edit_.SetSelPosLen(5, 4);
  edit_.SetSelRTF("{\\rtf1\\ansi {\\i vier}}");
  EXPECT_EQ(edit_.NText(), u"eins vier"_s);
  EXPECT_EQ(edit_.WordAt(6), u"vier"_s);
}

TEST_F(NRichEditTest, LinesKeepLongLinesAndIgnoreTheFinalEmptyOne) {
  // Without word wrap one line is one paragraph, whatever the width of the control. With it the
  // 5,000 characters below would be split into display lines.
  edit_.SetWordWrap(false);
  edit_.SetRTF("{\\rtf1\\ansi eins\\par zwei\\par}");
  EXPECT_EQ(edit_.Lines().Count(), 2);  // the final empty line is not counted
  // The counted lines are 0 and 1 and the final empty one is 2, so index 3 has no place in the
  // text.
  edit_.Lines().Insert(3, u"x"_s);      // past the empty last line: nothing
  EXPECT_EQ(edit_.NText(), u"eins\r\nzwei\r\n"_s);

  // A line longer than any buffer comes back whole (it was once cut at 4,096 characters).
  const QString long_line = QString(5000, u'y') + u"z"_s;
  edit_.SetNText(long_line + u"\r\nende"_s);
  EXPECT_EQ(edit_.Lines().Get(0), long_line);
  // Writing a line back onto itself must change nothing. If Get returned a shortened line or Put
  // replaced too little, the text compared next would differ.
  edit_.Lines().Put(0, edit_.Lines().Get(0));
  EXPECT_EQ(edit_.NText(), long_line + u"\r\nende"_s);
}

TEST_F(NRichEditTest, LinesAreAssignedAddedAndStreamedWithTheirEncodings) {
  int selection_changes = 0;
  // Counts the calls while lines are assigned and appended. It has to stay at 0: the handler is
  // not told about the selection moves the control needs for its own work.
  edit_.Engine().OnSelChange = [&selection_changes] { ++selection_changes; };
  edit_.SetLines({u"eins"_s, u"zwei"_s});
  edit_.Lines().AddStrings({u"drei"_s});
  EXPECT_EQ(edit_.NText(), u"eins\r\nzwei\r\ndrei"_s);
  EXPECT_EQ(selection_changes, 0);
  ASSERT_TRUE(edit_.Engine().OnSelChange);  // given back afterwards
  edit_.Lines().SetText(u"neu"_s);
  EXPECT_EQ(edit_.NText(), u"neu"_s);

  // These letters and the euro sign have different bytes in ANSI, UTF-8 and UTF-16, so a wrongly
  // chosen encoding shows up as a different text.
  const QString words = u"Gr\u00FC\u00DFe \u20AC"_s;
  struct Case {
    const char* name;
    QByteArray bytes;
    const TEncoding* encoding;
    QString text;
  };
  // With no encoding given the mark at the start decides, and without a mark the bytes are ANSI.
  // With an encoding given, a matching mark is skipped and does not end up in the text. The RTF
  // cases show that the mark is removed before the RTF header is looked for, and that characters
  // outside the ANSI code page survive the loading.
  const Case cases[] = {
      {"ANSI without mark", TEncoding::ANSI().GetBytes(words), nullptr, words},
      {"UTF-16 by its mark", TEncoding::Unicode().GetPreamble() + TEncoding::Unicode().GetBytes(words), nullptr, words},
      {"UTF-8 by its mark", TEncoding::UTF8().GetPreamble() + TEncoding::UTF8().GetBytes(words), nullptr, words},
      {"UTF-8 asked, mark skipped", TEncoding::UTF8().GetPreamble() + TEncoding::UTF8().GetBytes(words),
       &TEncoding::UTF8(), words},
      {"UTF-8 asked, no mark", TEncoding::UTF8().GetBytes(words), &TEncoding::UTF8(), words},
      {"RTF in UTF-8",
       TEncoding::UTF8().GetPreamble() + TEncoding::UTF8().GetBytes(u"{\\rtf1\\ansi {\\b "_s + words + u"}}"_s),
       nullptr, words},
      {"RTF in UTF-16 with a character beyond the ANSI code page",
       TEncoding::Unicode().GetPreamble() + TEncoding::Unicode().GetBytes(u"{\\rtf1\\ansi \u0141\u00F3d\u017A}"_s),
       nullptr, u"\u0141\u00F3d\u017A"_s},
      {"only a mark", TEncoding::UTF8().GetPreamble(), nullptr, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Old text is put in first, so each case also proves that loading replaces it. This matters
    // most for the stream holding only a mark, whose expected text is empty.
    edit_.SetNText(u"alt"_s);
    MemoryStream in(c.bytes);
    edit_.Lines().LoadFromStream(in, c.encoding);
    EXPECT_EQ(edit_.NText(), c.text);
  }
  // This text, with bold and two escaped characters, is also what the loop below saves and reads
  // back.
  edit_.SetRTF("{\\rtf1\\ansi {\\b fett} Gr\\'fc\\'dfe}");
  EXPECT_TRUE(edit_.NSelAttributes().Bold());

  // Saved with the mark of the encoding asked, once; read back the same.
  const std::pair<const TEncoding*, QByteArray> outputs[] = {
      {nullptr, QByteArray()}, {&TEncoding::UTF8(), "\xEF\xBB\xBF"}, {&TEncoding::Unicode(), "\xFF\xFE"}};
  for (const auto& [encoding, mark] : outputs) {
    SCOPED_TRACE(mark.toHex().constData());
    MemoryStream out;
    edit_.Lines().SaveToStream(out, encoding);
    const QByteArray bytes = out.Bytes();
    // The opening brace must follow the mark directly, so a mark written twice would fail. In
    // UTF-16 the brace takes two bytes, the second of them zero, and the explicit length of 2
    // keeps that zero in the byte array.
    EXPECT_TRUE(bytes.startsWith(mark + (encoding == &TEncoding::Unicode() ? QByteArray("{\0", 2) : "{")));
    TNRichEdit again;
    MemoryStream in(bytes);
    again.Lines().LoadFromStream(in, nullptr);
    EXPECT_EQ(again.NText(), edit_.NText());
    EXPECT_EQ(again.RTF(), edit_.RTF());
  }
}

// Behind the picture stand three blanks and two paragraph breaks, which are all removed. The
// picture is no white space and stops the trimming, so the blank in front of it stays. The picture
// itself gives no character in NText().
TEST_F(NRichEditTest, TrimRightStopsAtAPicture) {
  edit_.SetRTF("{\\rtf1\\ansi Text {\\pict\\pngblip\\picwgoal300\\pichgoal300 " +
               ReadTestData(u"rtf/pixel.png"_s).toHex() + "}   \\par\\par}");
  edit_.TrimRight();
  EXPECT_EQ(edit_.Engine().GraphicCount(), 1);
  EXPECT_EQ(edit_.NText(), u"Text "_s);
}

TEST_F(NRichEditTest, CtrlMinusTypesASoftHyphen) {
  edit_.SetNText(u"Wort"_s);
  edit_.SetSelPosLen(2, 0);
  // The key event goes to the inner text widget, where the control has to catch it. With the caret
  // at 2 the soft hyphen lands between "Wo" and "rt".
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Minus, Qt::ControlModifier, u"-"_s);
  QApplication::sendEvent(edit_.Engine().Edit(), &press);
  EXPECT_EQ(edit_.NText(), u"Wo\u00ADrt"_s);
  // With soft breaks switched off the same key press must add nothing, so the one soft hyphen from
  // before is still the only one.
  edit_.SetAllowSoftBreak(false);
  QApplication::sendEvent(edit_.Engine().Edit(), &press);
  EXPECT_EQ(edit_.NText().count(QChar(0x00AD)), 1);
}

TEST_F(NRichEditTest, WordAtTakesASoftHyphenInsideAWord) {
  // Faulty: a soft hyphen ended the word, so WordAt(1) on "Wo-rt" answered "Wo" (0..2).
  const QString hyphenated = u"Wo\u00ADrt"_s;
  // `pos` is where the search starts; `start` and `end` bound the word found, with `end` just
  // behind its last character. In "eins zwei" position 4 is the blank, so the search moves on to 5
  // and ends at 9. In the text with two paragraphs position 4 is the break, counted once, which
  // gives the same numbers.
  struct Case {
    const char* name;
    QString text;
    int pos;
    bool found;
    int start;
    int end;
  };
  const Case cases[] = {
      {"inside a word", u"eins zwei"_s, 2, true, 0, 4},
      {"blanks before the next word", u"eins zwei"_s, 4, true, 5, 9},
      {"letters, digits and underscores", u"(a_1) b"_s, 0, true, 1, 4},
      {"the next paragraph's word", u"eins\r\nzwei"_s, 4, true, 5, 9},
      // The soft hyphen joins both parts, whichever part the position is in.
      {"before the soft hyphen", hyphenated, 1, true, 0, 5},
      {"after the soft hyphen", hyphenated, 3, true, 0, 5},
      {"soft hyphen at the word's end", u"Wort\u00AD ist"_s, 0, true, 0, 5},
      // At the position itself a soft hyphen is no word character, and no word starts with it.
      {"on the soft hyphen", hyphenated, 2, false, 0, 0},
      // Nothing follows, or the position lies outside the text.
      {"end of the text", u"eins zwei"_s, 9, false, 0, 0},
      {"only blanks follow", u"eins  "_s, 4, false, 0, 0},
      {"negative", u"eins"_s, -1, false, 0, 0},
      {"past the end", u"eins"_s, 5, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    edit_.SetNText(c.text);
    QString word;
    // No case expects -7, so a value written by a failed search would be noticed.
    int start = -7, end = -7;
    ASSERT_EQ(edit_.WordAt(c.pos, word, start, end), c.found);
    if (!c.found) {
      // The short form of WordAt has no result flag and reports a failure as an empty string.
      EXPECT_EQ(edit_.WordAt(c.pos), QString());
      EXPECT_EQ(start, -7);  // untouched
      continue;
    }
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
    // Ties WordAt to GetTextRange: the bounds it reports must cut exactly the word it returns,
    // soft hyphen included.
    EXPECT_EQ(word, edit_.GetTextRange(c.start, c.end));
    EXPECT_EQ(edit_.WordAt(c.pos), word);
  }
}

TEST_F(NRichEditTest, SelectNextWordStartsAtTheCaretOrTheSelectionsEnd) {
  // Faulty: a caret at 3 in "eins zwei" selected "zwei"; the word under the caret comes first.
  struct Case {
    const char* name;
    int sel_start;
    int sel_length;
    bool found;
    int new_start;
    int new_length;
  };
  // With nothing selected the search starts at the caret and takes the word the caret is in. With
  // a selection it starts at the selection's end: 0 to 4 ends on the blank, so "zwei" at 5
  // follows. From 5 to 9 the end is also the end of the text, the answer is false and the
  // selection stays as it was.
  const Case cases[] = {
      {"caret inside a word", 3, 0, true, 0, 4},
      {"caret at a word's start", 0, 0, true, 0, 4},
      {"caret on the blank", 4, 0, true, 5, 4},
      {"a word selected: the next one", 0, 4, true, 5, 4},
      {"the last word selected: nothing, selection kept", 5, 4, false, 5, 4},
      {"caret at the end", 9, 0, false, 9, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    edit_.SetNText(u"eins zwei"_s);
    edit_.SetSelPosLen(c.sel_start, c.sel_length);
    EXPECT_EQ(edit_.SelectNextWord(), c.found);
    EXPECT_EQ(edit_.SelStart(), c.new_start);
    EXPECT_EQ(edit_.SelLength(), c.new_length);
  }
}

TEST_F(NRichEditTest, GetTextRangeReadsToTheEndForMinusOneOrAPositionPastIt) {
  // Faulty: a `to` of -1 or past the end gave an empty text instead of the rest of the text.
  edit_.SetNText(u"eins\r\nzwei"_s);  // nine positions: "eins", the paragraph break, "zwei"
  struct Case {
    int from;
    int to;
    QString text;
  };
  // The range gives a paragraph break as a single CR, so the text has as many characters as the
  // range has positions. From 2 to 100 the end is brought back to 9, which leaves "ns", the break
  // and "zwei". Of the negative ends only -1 means the end of the text.
  const Case cases[] = {
      {0, -1, u"eins\rzwei"_s},
      {5, -1, u"zwei"_s},
      {2, 100, u"ns\rzwei"_s},
      {0, 9, u"eins\rzwei"_s},
      {1, 3, u"in"_s},
      // Empty: nothing between, reversed, before the text, from the end, other negative ends.
      {3, 3, QString()},
      {4, 2, QString()},
      {-1, 3, QString()},
      {9, -1, QString()},
      {0, -2, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << ".." << c.to);
    EXPECT_EQ(edit_.GetTextRange(c.from, c.to), c.text);
  }
}

TEST_F(NRichEditTest, GetTextRangeKeepsTheCharactersAsTheTextHoldsThem) {
  // Faulty: the range took the engine's rule and gave an en dash as a hyphen-minus.
  edit_.SetRTF("{\\rtf1\\ansi a\\endash b\\line c\\par d}");
  // A soft line break comes back as a vertical tab and a paragraph break as CR, one position each.
  // That puts "a" at 0, the dash at 1, "b" at 2, the line break at 3 and "c" at 4, the position
  // asked for in the next check.
  EXPECT_EQ(edit_.GetTextRange(0, -1), u"a\u2013b\vc\rd"_s);
  EXPECT_EQ(edit_.WordAt(4), u"c"_s);  // the soft line break parts words
}

TEST_F(NRichEditTest, ParagraphAttributesReadBack) {
  edit_.SetNText(u"Absatz"_s);
  TNParaAttributes& par = edit_.NParagraph();
  // Stops are numbered from 0, so 31 is the last valid index. Reading index 32 gives 0, and
  // writing to it leaves the count alone.
  EXPECT_EQ(par.Tab(32), 0);
  par.SetTab(32, 500);  // beyond the 32 stops: ignored
  EXPECT_EQ(par.TabCount(), 0);
  // Setting stop 1 on a paragraph without stops makes the count 2, because stop 0 comes into being
  // along with it.
  par.SetTab(1, 1440);  // raises the count
  EXPECT_EQ(par.TabCount(), 2);
  EXPECT_EQ(par.Tab(1), 1440);

  par.SetTableStyle(tsTableCell);
  EXPECT_EQ(par.TableStyle(), tsTableCell);
  par.SetNumberingStyle(nsPeriod);
  EXPECT_EQ(par.NumberingStyle(), nsPeriod);
  // Turning numbering on gives the paragraph a left indent of at least 200 to make room for the
  // number. Turning it off has to take that indent back to 0.
  par.SetNumbering(nsArabicNumbers);
  EXPECT_GE(par.LeftIndent(), 200);
  par.SetNumbering(nsNone);
  EXPECT_EQ(par.LeftIndent(), 0);
}

// The numbering of a paragraph was kept beside the text only: a bulleted paragraph saved without
// its bullet, read back as none, and the editor showed none.
TEST_F(NRichEditTest, NumberingIsWrittenReadAndShown) {
  // One kind of numbering, what its RTF group must contain, and how Qt has to show it. `rtf` lists
  // fragments that may stand anywhere in the written text, so their order is not tested.
  struct Case {
    const char* name;
    TNNumbering numbering;
    TNNumberingStyle style;
    int start, tab;
    std::vector<QByteArray> rtf;  // in the written group
    QTextListFormat::Style shown;
    QString prefix, suffix;  // around a shown number
  };
  const Case cases[] = {
      {"bullet",
       nsBullet,
       nsRightParenthesis,
       1,
       360,
       {"\\pnlvlblt", "\\pnindent360", "{\\pntxtb \\'b7}"},
       QTextListFormat::ListDisc,
       {},
       {}},
      {"1)",
       nsArabicNumbers,
       nsRightParenthesis,
       3,
       240,
       {"\\pndec", "\\pnstart3", "{\\pntxta )}"},
       QTextListFormat::ListDecimal,
       {},
       u")"_s},
      {"(a)",
       nsLoCaseLetter,
       nsParenthesis,
       1,
       0,
       {"\\pnlcltr", "{\\pntxtb (}{\\pntxta )}"},
       QTextListFormat::ListLowerAlpha,
       u"("_s,
       u")"_s},
      {"A.",
       nsUpCaseLetter,
       nsPeriod,
       1,
       0,
       {"\\pnucltr", "{\\pntxta .}"},
       QTextListFormat::ListUpperAlpha,
       {},
       u"."_s},
      {"i", nsLoCaseRoman, nsEnclosed, 2, 0, {"\\pnlcrm", "\\pnstart2"}, QTextListFormat::ListLowerRoman, {}, {}},
      {"IV.", nsUpCaseRoman, nsPeriod, 4, 0, {"\\pnucrm"}, QTextListFormat::ListUpperRoman, {}, u"."_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TNRichEdit edit;
    edit.SetRTF("{\\rtf1\\ansi eins\\par zwei\\par drei}");
    // "eins" covers 0 to 3, its break is 4 and "zwei" ends at 9. The selection therefore reaches
    // both paragraphs but not "drei", which starts at 10 and serves as the unnumbered counterpart
    // below.
    edit.SetSelPosLen(0, 9);  // the first two paragraphs
    TNParaAttributes& par = edit.NParagraph();
    // The batch sends the four values as one change, so the paragraphs do not pass through
    // half-set numbering on the way.
    par.BeginWrite();
    par.SetNumbering(c.numbering);
    par.SetNumberingStyle(c.style);
    par.SetNumberingStart(c.start);
    par.SetNumberingTab(c.tab);
    par.PostWrite();
    EXPECT_EQ(par.Numbering(), c.numbering);
    const QByteArray rtf = edit.RTF();
    for (const QByteArray& part : c.rtf) EXPECT_TRUE(rtf.contains(part)) << part.constData() << "\n" << rtf.constData();
    // The bullet is a character of the Symbol font. Without that font in the font table the code
    // written for it would stand for another character.
    if (c.numbering == nsBullet) {
      EXPECT_TRUE(rtf.contains("Symbol;")) << "the bullet's font";
    }

    TNRichEdit again;
    again.SetRTF(rtf);
    // Position 5 is the start of the second paragraph, so this shows that the numbering was
    // written for each paragraph and not for the first alone.
    again.SetSelPosLen(5, 0);
    TNParaAttributes& read = again.NParagraph();
    EXPECT_EQ(read.Numbering(), c.numbering);
    // A bullet has no number to decorate or to start from, so style and start are compared for the
    // numbered kinds only.
    if (c.numbering != nsBullet) {
      EXPECT_EQ(read.NumberingStyle(), c.style);
      EXPECT_EQ(read.NumberingStart(), c.start);
    }
    EXPECT_EQ(read.NumberingTab(), c.tab);
    // Saving what was just loaded must give the same bytes, which catches a value that is read in
    // a slightly different form from the one written.
    EXPECT_EQ(again.RTF(), rtf);
    // `read` belongs to the control and not to a fixed paragraph. With the caret moved to 12,
    // inside "drei", the same object answers for that paragraph.
    again.SetSelPosLen(12, 0);
    EXPECT_EQ(read.Numbering(), nsNone);

    // Shown: the two paragraphs are the items of one list, the third is none.
    const QTextDocument& doc = again.Engine().Document();
    const QTextList* list = doc.begin().textList();
    // Stops the test here if there is no list, because the pointer is used below.
    ASSERT_NE(list, nullptr);
    // The same list object for both paragraphs means that the second goes on counting; two lists
    // would each start anew.
    EXPECT_EQ(doc.begin().next().textList(), list);
    EXPECT_EQ(doc.lastBlock().textList(), nullptr);
    EXPECT_EQ(list->format().style(), c.shown);
    EXPECT_EQ(list->format().numberPrefix(), c.prefix);
    EXPECT_EQ(list->format().numberSuffix(), c.suffix);
  }

  // Turned off again: the group goes, the list too.
  edit_.SetRTF("{\\rtf1\\ansi{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}Punkt}");
  EXPECT_EQ(edit_.NParagraph().Numbering(), nsBullet);
  ASSERT_NE(edit_.Engine().Document().begin().textList(), nullptr);
  edit_.NParagraph().SetNumbering(nsNone);
  EXPECT_EQ(edit_.Engine().Document().begin().textList(), nullptr);
  EXPECT_FALSE(edit_.RTF().contains("\\pn"));
  // No number of its own: the list goes on, nothing is drawn.
  edit_.NParagraph().SetNumbering(nsArabicNumbers);
  edit_.NParagraph().SetNumberingStyle(nsSimple);
  EXPECT_EQ(edit_.NParagraph().NumberingStyle(), nsSimple);
  EXPECT_TRUE(edit_.RTF().contains("\\pnlvlcont"));
  EXPECT_EQ(edit_.Engine().Document().begin().textList(), nullptr);
}

// A heading style and a place in a table were kept beside the text only.
TEST_F(NRichEditTest, HeadingAndTableStylesAreWrittenReadAndShown) {
  edit_.SetRTF("{\\rtf1\\ansi Titel\\par eins\\par zwei\\par danach}");
  TNParaAttributes& par = edit_.NParagraph();
  // The styles run downward from -2 for heading 1, so -3 is heading 2. Qt counts heading levels
  // from 1 and gives 2, while the RTF outline level counts from 0 and gives 1.
  par.SetHeadingStyle(-3);  // heading 2
  EXPECT_EQ(par.HeadingStyle(), -3);
  EXPECT_EQ(edit_.Engine().Document().begin().blockFormat().headingLevel(), 2);
  EXPECT_TRUE(edit_.RTF().contains("\\outlinelevel1 Titel"));
  // A value outside the heading styles resets the paragraph to 0 instead of being kept.
  par.SetHeadingStyle(7);  // no heading style of the rich edit
  EXPECT_EQ(par.HeadingStyle(), 0);
  par.SetHeadingStyle(-2);

  // "Titel" covers 0 to 4, "eins" 6 to 9 and "zwei" 11 to 14, each followed by one break. The
  // positions 8 to 13 touch the two middle paragraphs, and the whole of both becomes table text
  // although they are only partly selected.
  edit_.SetSelPosLen(8, 6);  // "ins" and "zw": two paragraphs
  par.SetTableStyle(tsTableCell);
  // Moving the paragraphs into a Qt table rebuilds that part of the document. Start and length of
  // the selection must come out of it unchanged.
  EXPECT_EQ(edit_.SelStart(), 8);
  EXPECT_EQ(edit_.SelLength(), 6);
  EXPECT_EQ(par.TableStyle(), tsTableCell);
  EXPECT_NE(edit_.Engine().Cursor().currentTable(), nullptr);
  // The later cell is marked as the end of the row and the earlier one as the end of a cell only,
  // which puts both into one row of two cells.
  edit_.SetSelPosLen(11, 0);  // "zwei" ends its cell and its row
  par.SetTableStyle(tsTableRow);
  edit_.SetSelPosLen(6, 0);  // "eins" ends a cell, its row goes on
  par.SetTableStyle(tsTableCellEnd);
  EXPECT_EQ(par.TableStyle(), tsTableCellEnd);

  const QByteArray rtf = edit_.RTF();
  // A cell ends with \cell and a row with an extra \row, so only "zwei" carries both.
  EXPECT_TRUE(rtf.contains("\\intbl eins\\cell")) << rtf.constData();
  EXPECT_TRUE(rtf.contains("\\intbl zwei\\cell\\row")) << rtf.constData();
  TNRichEdit again;
  again.SetRTF(rtf);
  // One position in each paragraph of the text read back: "Titel" at 0, "eins" at 6, "zwei" at 11
  // and "danach" at 17. The outer two must not have been drawn into the table.
  const std::pair<int, TParaTableStyle> read[] = {{0, tsNone}, {6, tsTableCellEnd}, {11, tsTableRow}, {17, tsNone}};
  for (const auto& [pos, style] : read) {
    SCOPED_TRACE(pos);
    again.SetSelPosLen(pos, 0);
    EXPECT_EQ(again.NParagraph().TableStyle(), style);
  }
  again.SetSelPosLen(0, 0);
  EXPECT_EQ(again.NParagraph().HeadingStyle(), -2);
  EXPECT_EQ(again.NText(), edit_.NText());

  // Out of the table again.
  again.SetSelPosLen(6, 6);
  // Takes both cells out in one step. The text has to stay the same, which also means that no
  // break is lost or added where the cells ended.
  again.NParagraph().SetTableStyle(tsNone);
  EXPECT_FALSE(again.RTF().contains("\\intbl"));
  EXPECT_EQ(again.NText(), edit_.NText());
}

// In a control laid out from right to left, left goes in and right comes out, in the attribute as
// well as in the RTF with \qr. Centred text has no side and stays. Once the layout is left to
// right again the value is kept as given.
TEST_F(NRichEditTest, AlignmentOfARightToLeftControlSwapsLeftAndRight) {
  edit_.SetNText(u"Absatz"_s);
  edit_.setLayoutDirection(Qt::RightToLeft);
  edit_.NParagraph().SetAlignment(paLeftJustify);
  EXPECT_EQ(edit_.NParagraph().Alignment(), paRightJustify);
  EXPECT_TRUE(edit_.RTF().contains("\\qr"));
  edit_.NParagraph().SetAlignment(paCenter);
  EXPECT_EQ(edit_.NParagraph().Alignment(), paCenter);
  edit_.setLayoutDirection(Qt::LeftToRight);
  edit_.NParagraph().SetAlignment(paRightJustify);
  EXPECT_EQ(edit_.NParagraph().Alignment(), paRightJustify);
}

TEST_F(NRichEditTest, CharacterAttributesReadBack) {
  edit_.SetNText(u"Zeichen"_s);
  edit_.SetSelPosLen(0, 3);
  TNTextAttributes& attr = edit_.NSelAttributes();
  // The window colour has to read back as itself and not as the colour it currently resolves to.
  attr.SetBackColor(clWindow);
  EXPECT_EQ(attr.BackColor(), clWindow);
  attr.SetBackColor(0x0000FF);
  EXPECT_EQ(attr.BackColor(), 0x0000FFu);
  // Font names are limited to 31 characters: 40 go in and the first 31 come back.
  attr.SetName(QString(40, u'F'));
  EXPECT_EQ(attr.Name(), QString(31, u'F'));
  attr.SetSubscriptStyle(sstSuperscript);
  attr.SetAnimation(aniBlink);
  EXPECT_EQ(attr.SubscriptStyle(), sstSuperscript);
  EXPECT_EQ(attr.Animation(), aniBlink);
  EXPECT_TRUE(edit_.RTF().contains("\\super"));
}

TEST_F(NRichEditTest, BatchesReadOnceAndWriteOnce) {
  // \fs counts half points, so 40 is the size 20 expected below.
  edit_.SetRTF("{\\rtf1\\ansi {\\b\\fs40 gross} klein}");
  edit_.SetSelPosLen(0, 3);
  TNTextAttributes& attr = edit_.NSelAttributes();
  // BeginRead takes the values once, for the bold "gross". Until EndRead they stay fixed, even
  // with the selection moved to 7, inside the plain "klein"; after it the attributes are read live
  // again.
  attr.BeginRead();
  edit_.SetSelPosLen(7, 3);  // the batch keeps answering for the old selection
  EXPECT_TRUE(attr.Bold());
  EXPECT_EQ(attr.Size(), 20);
  attr.EndRead();
  EXPECT_FALSE(attr.Bold());

  // Between BeginWrite and PostWrite the values are only collected, so reading still shows the
  // state of the text.
  attr.BeginWrite();
  attr.SetItalic(true);
  attr.SetSize(14);
  EXPECT_FALSE(attr.Italic());  // nothing sent before PostWrite
  attr.PostWrite();
  EXPECT_TRUE(attr.Italic());
  EXPECT_EQ(attr.Size(), 14);
  // CancelWrite throws the collected values away, so the strike-out never reaches the text.
  attr.BeginWrite();
  attr.SetStrikeOut(true);
  attr.CancelWrite();
  EXPECT_FALSE(attr.StrikeOut());
}

TEST_F(NRichEditTest, ExtendedCharacterAttributesReadBackAndSurviveLaterChanges) {
  edit_.SetNText(u"Zeichen"_s);
  edit_.SetSelPosLen(0, 4);
  TNTextAttributes& attr = edit_.NSelAttributes();
  // 400 is the weight of plain text and the value that switching bold off must return to.
  EXPECT_EQ(attr.Weight(), 400);
  attr.SetSpacing(40);
  attr.SetKerning(24);
  attr.SetOffset(-60);
  attr.SetWeight(600);  // semi-bold counts as bold
  EXPECT_EQ(attr.Weight(), 600);
  EXPECT_TRUE(attr.Bold());
  // A later change of another attribute keeps them.
  attr.SetItalic(true);
  // Bold and weight are two views of one value: clearing bold also takes the weight of 600 back to
  // 400. Spacing, kerning and offset have to come through both changes untouched.
  attr.SetBold(false);
  EXPECT_EQ(attr.Weight(), 400);
  EXPECT_EQ(attr.Spacing(), 40);
  EXPECT_EQ(attr.Kerning(), 24);
  EXPECT_EQ(attr.Offset(), -60);
  attr.SetWeight(700);
  EXPECT_TRUE(attr.Bold());
  // Reads the RTF with the document class directly, which shows that a weight of 700 was written
  // as bold and is not just remembered by the control.
  RichDocument written;
  written.LoadRTF(edit_.RTF());
  EXPECT_TRUE(written.CharFormatAt(0).bold);
  // Positions 5 and 6 of "Zeichen" lie behind the four characters formatted above, so every value
  // must still be the default there.
  edit_.SetSelPosLen(5, 2);  // the rest of the text has none of them
  EXPECT_EQ(attr.Spacing(), 0);
  EXPECT_EQ(attr.Offset(), 0);
  EXPECT_EQ(attr.Weight(), 400);
}

TEST_F(NRichEditTest, CharacterEffectsAndSpacingSurviveSavingAsRTF) {
  // `set` applies one attribute and `check` tells whether it is present. The same check runs on
  // the original, on the text loaded again and, expecting false, on a word that was not touched.
  struct Case {
    const char* name;
    std::function<void(TNTextAttributes&)> set;
    std::function<bool(TNTextAttributes&)> check;
    QByteArray rtf;
  };
  const Case cases[] = {
      {"caps", [](TNTextAttributes& a) { a.SetAllCaps(true); }, [](TNTextAttributes& a) { return a.AllCaps(); },
       "\\caps"},
      {"scaps", [](TNTextAttributes& a) { a.SetSmallCaps(true); }, [](TNTextAttributes& a) { return a.SmallCaps(); },
       "\\scaps"},
      {"hidden", [](TNTextAttributes& a) { a.SetHidden(true); }, [](TNTextAttributes& a) { return a.Hidden(); }, "\\v"},
      {"outline", [](TNTextAttributes& a) { a.SetOutline(true); }, [](TNTextAttributes& a) { return a.Outline(); },
       "\\outl"},
      {"shadow", [](TNTextAttributes& a) { a.SetShadow(true); }, [](TNTextAttributes& a) { return a.Shadow(); },
       "\\shad"},
      {"emboss", [](TNTextAttributes& a) { a.SetEmboss(true); }, [](TNTextAttributes& a) { return a.Emboss(); },
       "\\embo"},
      {"imprint", [](TNTextAttributes& a) { a.SetImprint(true); }, [](TNTextAttributes& a) { return a.Imprint(); },
       "\\impr"},
      {"word underline", [](TNTextAttributes& a) { a.SetUnderlineType(utWord); },
       [](TNTextAttributes& a) { return a.UnderlineType() == utWord && a.Underlined(); }, "\\ulw"},
      {"double underline", [](TNTextAttributes& a) { a.SetUnderlineType(utDouble); },
       [](TNTextAttributes& a) { return a.UnderlineType() == utDouble; }, "\\uldb"},
      {"dotted underline", [](TNTextAttributes& a) { a.SetUnderlineType(utDotted); },
       [](TNTextAttributes& a) { return a.UnderlineType() == utDotted; }, "\\uld"},
      {"wave underline", [](TNTextAttributes& a) { a.SetUnderlineType(utWave); },
       [](TNTextAttributes& a) { return a.UnderlineType() == utWave && a.Underlined(); }, "\\ulwave"},
      {"spacing", [](TNTextAttributes& a) { a.SetSpacing(40); }, [](TNTextAttributes& a) { return a.Spacing() == 40; },
       "\\expndtw40"},
      {"kerning", [](TNTextAttributes& a) { a.SetKerning(24); }, [](TNTextAttributes& a) { return a.Kerning() == 24; },
       "\\kerning24"},
      {"raised", [](TNTextAttributes& a) { a.SetOffset(60); }, [](TNTextAttributes& a) { return a.Offset() == 60; },
       "\\up6"},
      {"lowered", [](TNTextAttributes& a) { a.SetOffset(-40); }, [](TNTextAttributes& a) { return a.Offset() == -40; },
       "\\dn4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TNRichEdit edit;
    edit.SetNText(u"eins zwei drei"_s);
    // Selects "zwei" only, which leaves a plain word on either side to compare with.
    edit.SetSelPosLen(5, 4);
    c.set(edit.NSelAttributes());
    EXPECT_TRUE(c.check(edit.NSelAttributes()));
    const QByteArray rtf = edit.RTF();
    EXPECT_TRUE(rtf.contains(c.rtf)) << rtf.toStdString();
    // No control word may stand between "eins" and its blanks, so the format must start at the
    // selected word and not earlier.
    EXPECT_TRUE(rtf.contains(" eins ")) << "the other words keep the plain format";
    TNRichEdit again;
    again.SetRTF(rtf);
    again.SetSelPosLen(5, 4);
    EXPECT_TRUE(c.check(again.NSelAttributes()));
    again.SetSelPosLen(0, 4);
    EXPECT_FALSE(c.check(again.NSelAttributes()));
    EXPECT_EQ(again.RTF(), rtf);
  }
}

TEST_F(NRichEditTest, StyleHeightPitchCharsetAndFontAssignment) {
  edit_.SetNText(u"eins zwei"_s);
  edit_.SetSelPosLen(0, 4);
  TNTextAttributes& attr = edit_.NSelAttributes();
  attr.SetStyle(fsBold | fsUnderline);
  EXPECT_EQ(attr.Style(), fsBold | fsUnderline);
  EXPECT_TRUE(attr.Bold());
  EXPECT_EQ(attr.UnderlineType(), utSolid);
  // SetStyle replaces the whole set. Bold and underline go because they are not in the new one,
  // and the underline type has to follow to utNone.
  attr.SetStyle(fsItalic);
  EXPECT_EQ(attr.Style(), fsItalic);
  EXPECT_EQ(attr.UnderlineType(), utNone);

  attr.SetSize(12);
  // The height is in pixels: at 96 dots per inch 12 points are 16. Doubling it to 32 must give 24
  // points, so the conversion has to work in both directions.
  EXPECT_EQ(attr.Height(), 12 * edit_.ScreenLogPixels() / 72);
  attr.SetHeight(attr.Height() * 2);
  EXPECT_EQ(attr.Size(), 24);

  attr.SetCharset(238);
  attr.SetPitch(fpFixed);
  attr.SetDisabled(true);
  attr.SetLink(true);
  EXPECT_EQ(attr.Charset(), 238);
  EXPECT_EQ(attr.Pitch(), fpFixed);
  EXPECT_TRUE(attr.Disabled());
  EXPECT_TRUE(attr.Link());
  // "zwei" was outside the selection, so it must still have the default character set and no link.
  edit_.SetSelPosLen(5, 4);
  EXPECT_EQ(attr.Charset(), 0);
  EXPECT_FALSE(attr.Link());

  // The separate flags of the QFont have to arrive as one style set and its fixed pitch as
  // fpFixed. The colour is a parameter of its own because a QFont has none.
  QFont font(u"Courier New"_s, 10);
  font.setBold(true);
  font.setStrikeOut(true);
  font.setFixedPitch(true);
  attr.Assign(font, 0x0000FF);
  EXPECT_EQ(attr.Name(), u"Courier New"_s);
  EXPECT_EQ(attr.Size(), 10);
  EXPECT_EQ(attr.Style(), fsBold | fsStrikeOut);
  EXPECT_EQ(attr.Color(), 0x0000FF);
  EXPECT_EQ(attr.Pitch(), fpFixed);

  TNParaAttributes& par = edit_.NParagraph();
  // The numbering's start and tab are kept and read back even though no numbering is switched on.
  par.SetNumberingStart(3);
  par.SetNumberingTab(360);
  EXPECT_EQ(par.NumberingStart(), 3);
  EXPECT_EQ(par.NumberingTab(), 360);
}

TEST_F(NRichEditTest, CaretMovesOverLinesAndTheTextsEnd) {
  edit_.SetWordWrap(false);
  edit_.SetRTF("{\\rtf1\\ansi eins\\par zweite\\par drei\\par}");
  struct Case {
    int line;
    bool ok;
    int begin, end;  // caret after BeginOfLine and EndOfLine; the selection of SelectLine
  };
  const Case cases[] = {{0, true, 0, 4}, {1, true, 5, 11}, {2, true, 12, 16}, {7, false, -1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    edit_.SetSelPosLen(1, 0);
    EXPECT_EQ(edit_.BeginOfLine(c.line), c.ok);
    if (c.ok) {
      EXPECT_EQ(edit_.SelStart(), c.begin);
    }
    EXPECT_EQ(edit_.EndOfLine(c.line), c.ok);
    if (c.ok) {
      EXPECT_EQ(edit_.SelStart(), c.end);
    }
    EXPECT_EQ(edit_.SelectLine(c.line), c.ok);
    if (c.ok) {
      EXPECT_EQ(edit_.SelStart(), c.begin);
      EXPECT_EQ(edit_.SelLength(), c.end - c.begin);
    }
  }
  // The caret at 7 is in "zweite", so the start of that line is 5.
  edit_.SetSelPosLen(7, 0);  // a negative line is the caret's
  EXPECT_TRUE(edit_.BeginOfLine(-1));
  EXPECT_EQ(edit_.SelStart(), 5);

  edit_.SetSelPosLen(0, 0);
  // The end of the control lies behind the final break, at 17, and the end of the text in front of
  // it, at 16. ClearEnd removes what lies between the two, here the one break.
  edit_.EndOfCtrl();
  EXPECT_EQ(edit_.SelStart(), 17);
  edit_.EndOfText();  // the end of "drei": the final empty line is not counted
  EXPECT_EQ(edit_.SelStart(), 16);
  edit_.ClearEnd();
  EXPECT_EQ(edit_.NText(), u"eins\r\nzweite\r\ndrei"_s);

  edit_.SetSelPosLen(5, 6);
  // Room for four characters including the closing null, so three of the six selected are copied
  // and 3 is returned. With a size of 0 nothing can be written and the answer is 0.
  QChar buffer[4];
  EXPECT_EQ(edit_.GetSelTextBuf(buffer, 4), 3);
  EXPECT_EQ(QString(buffer, 3), u"zwe"_s);
  EXPECT_TRUE(buffer[3].isNull());
  EXPECT_EQ(edit_.GetSelTextBuf(buffer, 0), 0);

  // Without any text there is no last line to go to, and the caret has to stay at 0.
  TNRichEdit empty;
  empty.EndOfText();
  EXPECT_EQ(empty.SelStart(), 0);
}

// ClearEnd once deleted nothing: the text's end was taken behind the final paragraph break.
TEST_F(NRichEditTest, ClearEndRemovesTrailingEmptyLines) {
  edit_.SetWordWrap(false);
  // Three breaks give lines starting at 0, 5, 6 and 7, the last of them not counted.
  edit_.SetRTF("{\\rtf1\\ansi eins\\par\\par\\par}");
  struct Step {
    QString text;
    int caret;  // the end of the last line counted
  };
  // Each call removes one break and leaves the caret at the end of the last line that then counts:
  // 5 after the first call, 4 after the second. The fourth finds nothing to remove and must change
  // neither text nor caret.
  const Step steps[] = {{u"eins\r\n\r\n"_s, 5}, {u"eins\r\n"_s, 4}, {u"eins"_s, 4}, {u"eins"_s, 4}};
  for (const Step& step : steps) {
    edit_.ClearEnd();
    EXPECT_EQ(edit_.NText(), step.text);
    EXPECT_EQ(edit_.SelStart(), step.caret);
  }
  // A text made of a single break has to end up empty, although there is no line with characters
  // to stop at.
  edit_.SetNText(u"\r\n"_s);
  edit_.ClearEnd();
  EXPECT_EQ(edit_.NText(), QString());
}

TEST_F(NRichEditTest, PointsObjectsLinksAndTheFormattingRectangle) {
  edit_.resize(400, 200);
  // The control is given a size and shown, because the checks below turn positions into points and
  // back and need a finished layout.
  edit_.show();
  // The picture takes a position of its own: "a" and "b" are 0 and 1, the picture 2, "c" 3 and "d"
  // 4, and the address starts at 6. Position 8 is therefore inside the address and 1 is plain
  // text.
  edit_.SetRTF("{\\rtf1\\ansi ab{\\pict\\pngblip\\picwgoal300\\pichgoal300 " +
               ReadTestData(u"rtf/pixel.png"_s).toHex() + "}cd www.example.de ef}");
  EXPECT_FALSE(edit_.IsObject(0));
  EXPECT_TRUE(edit_.IsObject(2));  // the picture stands in front of "c"
  EXPECT_FALSE(edit_.IsObject(3));
  EXPECT_FALSE(edit_.IsObject(99));

  const QRect rect = edit_.EditRect();
  EXPECT_TRUE(edit_.rect().contains(rect));
  EXPECT_FALSE(rect.isEmpty());
  const QPoint c = edit_.PosAtChar(3);
  EXPECT_TRUE(rect.contains(c));
  // A third of a line below the top, together with one pixel to the right, gives a point on the
  // character and not on the edge it shares with its neighbours.
  const int line_height = QFontMetrics(edit_.Engine().Edit()->font()).height();
  EXPECT_EQ(edit_.CharAtPos(c.x() + 1, c.y() + line_height / 3), 3);
  EXPECT_EQ(edit_.CaretAtPos(QPoint(c.x() + 1, c.y() + line_height / 3)), (TPoint{3, 0}));

  edit_.SetAutoURLDetect(true);
  const QPoint url = edit_.PosAtChar(8);
  const QPoint plain = edit_.PosAtChar(1);
  EXPECT_TRUE(edit_.IsURLAt(url.x() + 1, url.y() + line_height / 3));
  EXPECT_FALSE(edit_.IsURLAt(plain.x() + 1, plain.y() + line_height / 3));

  // Resting on the address asks for the cursor; without a handler that sets it, the pointing hand.
  QWidget* viewport = edit_.Engine().Edit()->viewport();
  QString asked;
  bool handled = false;
  // The handler's answer tells whether it has set a cursor itself. With false the control shows
  // the pointing hand, with true it leaves the cursor alone.
  edit_.OnURLSetCursor = [&asked, &handled](const QString& link, int, int, int) {
    asked = link;
    return handled;
  };
  // PosAtChar answers in the control's coordinates, but the mouse event goes to the viewport
  // inside it, so the point has to be mapped first.
  auto move_to = [&](const QPoint& at) {
    const QPoint local = viewport->mapFrom(&edit_, QPoint(at.x() + 1, at.y() + line_height / 3));
    QMouseEvent move(QEvent::MouseMove, local, viewport->mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
  };
  move_to(url);
  EXPECT_EQ(asked, u"www.example.de"_s);
  EXPECT_EQ(viewport->cursor().shape(), Qt::PointingHandCursor);
  move_to(plain);
  EXPECT_EQ(viewport->cursor().shape(), Qt::IBeamCursor);
  // The previous move left the I-beam. If it is still there after moving back onto the address,
  // the control did not put its hand over the handler's choice.
  handled = true;
  asked.clear();
  move_to(url);
  EXPECT_EQ(asked, u"www.example.de"_s);
  EXPECT_EQ(viewport->cursor().shape(), Qt::IBeamCursor);  // the handler's own choice stays
}

TEST_F(NRichEditTest, SingleLineControlTakesNoReturn) {
  EXPECT_TRUE(edit_.MultiLine());
  edit_.SetNText(u"ab"_s);
  edit_.SetSelPosLen(1, 0);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, u"\r"_s);
  QApplication::sendEvent(edit_.Engine().Edit(), &enter);
  EXPECT_EQ(edit_.NText(), u"a\r\nb"_s);
  // As a single line the control must ignore the Return key that split the text a moment ago. Word
  // wrap goes off with it.
  edit_.SetMultiLine(false);
  EXPECT_FALSE(edit_.MultiLine());
  QKeyEvent again(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, u"\r"_s);
  QApplication::sendEvent(edit_.Engine().Edit(), &again);
  EXPECT_EQ(edit_.NText(), u"a\r\nb"_s);
  EXPECT_FALSE(edit_.WordWrap());
}

TEST_F(NRichEditTest, ConsistentAttributesNameWhatTheWholeSelectionShares) {
  edit_.SetRTF("{\\rtf1\\ansi {\\b ab}cd{\\pict\\pngblip\\picwgoal300\\pichgoal300 " +
               ReadTestData(u"rtf/pixel.png"_s).toHex() + "}}");
  TNTextAttributes& attr = edit_.NSelAttributes();
  // The set has one bit for each attribute, at the position given by its enumeration value.
  const auto has = [](TNConsistentAttributes set, TNConsistentAttribute a) { return (set & (1u << a)) != 0; };
  edit_.SetSelPosLen(0, 2);
  EXPECT_TRUE(has(attr.ConsistentAttributes(), caBold));
  edit_.SetSelPosLen(0, 4);
  // The first two characters are bold and the next two are not, so neither bold nor weight is
  // shared. Italic and font name are the same throughout and must still be reported.
  const TNConsistentAttributes mixed = attr.ConsistentAttributes();
  EXPECT_FALSE(has(mixed, caBold));
  EXPECT_FALSE(has(mixed, caWeight));
  EXPECT_TRUE(has(mixed, caItalic));
  EXPECT_TRUE(has(mixed, caFace));
  edit_.SetSelPosLen(2, 2);  // "cd" and the picture behind it: the picture does not count
  EXPECT_TRUE(has(attr.ConsistentAttributes(), caBold));
  // The default attributes belong to no selection, so there is nothing to agree and the set is
  // empty.
  EXPECT_EQ(edit_.NDefAttributes().ConsistentAttributes(), 0);
}

TEST_F(NRichEditTest, LineSpacingRulesReadBackAndReachTheText) {
  struct Case {
    TLineSpacingRule rule;
    int32_t value;
    int32_t read_value;
    QByteArray rtf;           // what the written text holds ("" for no line spacing)
    TLineSpacingRule reread;  // the rule of the saved text loaded again
  };
  // In RTF a line is 240 with \slmult1, so one and a half lines are 360 and two are 480. A
  // multiple is counted in twentieths of a line: 50 gives 50 * 240 / 20 = 600. 30 gives 360, the
  // same as one and a half lines, so it is read back as that rule. An exact height is written as a
  // negative number, a minimum height as a positive one.
  const Case cases[] = {
      {lsSpecifiedOrMore, 400, 400, "\\sl400", lsSpecifiedOrMore}, {lsSpecified, 300, 300, "\\sl-300", lsSpecified},
      {lsOneAndHalf, 0, 0, "\\sl360\\slmult1", lsOneAndHalf},      {lsDouble, 0, 0, "\\sl480\\slmult1", lsDouble},
      {lsMultiple, 30, 30, "\\sl360\\slmult1", lsOneAndHalf},  // one and a half lines in twentieths
      {lsMultiple, 50, 50, "\\sl600\\slmult1", lsMultiple},        {lsSingle, 0, 0, "", lsSingle},
  };
  edit_.SetNText(u"Absatz"_s);
  TNParaAttributes& par = edit_.NParagraph();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rule " << int(c.rule));
    par.BeginWrite();
    par.SetLineSpacingRule(c.rule);
    par.SetLineSpacing(c.value);
    par.PostWrite();
    EXPECT_EQ(par.LineSpacingRule(), c.rule);
    EXPECT_EQ(par.LineSpacing(), c.read_value);
    const QByteArray rtf = edit_.RTF();
    if (c.rtf.isEmpty())
      EXPECT_FALSE(rtf.contains("\\sl"));
    else
      EXPECT_TRUE(rtf.contains(c.rtf)) << rtf.toStdString();
    TNRichEdit again;
    again.SetRTF(rtf);
    EXPECT_EQ(again.NParagraph().LineSpacingRule(), c.reread);
    // If loading names the spacing by another rule, its value is on another scale and cannot be
    // compared with the one set.
    if (c.reread == c.rule) {
      EXPECT_EQ(again.NParagraph().LineSpacing(), c.read_value);
    }
    EXPECT_EQ(again.RTF(), rtf);
  }
  // Outside a batch the value written first waits for its rule.
  par.SetLineSpacing(280);
  par.SetLineSpacingRule(lsSpecified);
  EXPECT_EQ(par.LineSpacing(), 280);
  EXPECT_TRUE(edit_.RTF().contains("\\sl-280"));

  par.SetHeadingStyle(-3);
  EXPECT_EQ(par.HeadingStyle(), -3);
  EXPECT_EQ(par.LineSpacingRule(), lsSpecified);  // other paragraph values stay
}

TEST_F(NRichEditTest, DefaultAttributesKeepEveryValue) {
  edit_.SetNText(u"Vorgabe"_s);
  TNTextAttributes& def = edit_.NDefAttributes();
  def.BeginWrite();
  def.SetName(u"Courier New"_s);
  def.SetSize(14);
  // Colours keep red in the lowest byte, so 0x0000FF is red and has to appear in the widget's
  // palette as QColor(255, 0, 0).
  def.SetColor(0x0000FF);
  def.SetBackColor(0x00FF00);
  def.SetProtected(true);
  def.SetOffset(40);
  def.SetSpacing(20);
  def.SetAnimation(aniSparkle);
  def.PostWrite();
  EXPECT_EQ(def.Name(), u"Courier New"_s);
  EXPECT_EQ(def.Size(), 14);
  EXPECT_EQ(def.Color(), 0x0000FFu);
  EXPECT_EQ(def.BackColor(), 0x00FF00u);
  EXPECT_TRUE(def.Protected());
  EXPECT_EQ(def.Offset(), 40);
  EXPECT_EQ(def.Spacing(), 20);
  EXPECT_EQ(def.Animation(), aniSparkle);
  // Text without a colour of its own is shown in the default colour; the text itself is unchanged.
  EXPECT_EQ(edit_.Engine().Edit()->palette().color(QPalette::Text), QColor(255, 0, 0));
  EXPECT_FALSE(edit_.RTF().contains("\\cf"));
  // The system's text colour must come back as that constant, not as the colour it stands for at
  // the moment.
  def.SetColor(clWindowText);
  EXPECT_EQ(def.Color(), clWindowText);
  def.SetWeight(700);
  EXPECT_TRUE(def.Bold());
  EXPECT_EQ(def.Weight(), 700);
}

TEST_F(NRichEditTest, AssigningParagraphAttributesCopiesTabs) {
  TNRichEdit other;
  other.SetNText(u"Quelle"_s);
  // Two stops that differ in position, alignment and leader, so a copy that carried over the
  // positions alone would be noticed.
  other.NParagraph().SetTabs({{720, tbaRight, tblDotted}, {2000, tbaCenter, tblNone}});
  other.NParagraph().SetLeftIndent(300);
  edit_.SetNText(u"Ziel"_s);
  // The source is the paragraph object of another control. Values are taken from its paragraph and
  // written to this one's, and the indent shows that more than the stops is copied.
  edit_.NParagraph().Assign(other.NParagraph());
  EXPECT_EQ(edit_.NParagraph().Tabs(), other.NParagraph().Tabs());
  EXPECT_EQ(edit_.NParagraph().LeftIndent(), 300);
  EXPECT_EQ(edit_.NParagraph().GetTabStyle(0).Leader, tblDotted);
}

TEST_F(NRichEditTest, AddressesFireTheURLEvents) {
  edit_.resize(400, 100);
  edit_.show();
  edit_.SetNText(u"siehe www.example.de/a bitte"_s);
  QString down, up;
  edit_.OnURLMouseDown = [&down](const QString& url, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { down = url; };
  edit_.OnURLMouseUp = [&up](const QString& url, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { up = url; };
  QTextEdit* text = edit_.Engine().Edit();
  struct Case {
    int pos;
    bool detect;
    QString url;
  };
  // "siehe" covers 0 to 4 and the address starts at 6. Position 9 is on the address and 2 beside
  // it; the last case clicks the address again with detection switched off, and then no event may
  // come.
  const Case cases[] = {{9, true, u"www.example.de/a"_s}, {2, true, QString()}, {9, false, QString()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "position " << c.pos << (c.detect ? " detected" : " off"));
    edit_.SetAutoURLDetect(c.detect);
    // The handlers only write when they are called, so the strings are emptied to keep the address
    // of an earlier click from counting for this one.
    down.clear();
    up.clear();
    ClickOnCharacter(*text, c.pos);
    EXPECT_EQ(down, c.url);
    EXPECT_EQ(up, c.url);
  }
  EXPECT_FALSE(edit_.RTF().contains("\\ul"));  // the link marks are no format of the text
}

// A handler's exception once crossed Qt's event loop, which ends the program.
TEST_F(NRichEditTest, AURLHandlersExceptionIsShownAndTheClickGoesOn) {
  edit_.resize(400, 100);
  edit_.show();
  edit_.SetNText(u"siehe www.example.de bitte"_s);
  edit_.SetAutoURLDetect(true);
  QStringList shown;
  // Collects the messages instead of showing them. The presenter applies to the whole program and
  // refers to the local `shown`, so it is reset before the test ends.
  TFormEx::SetErrorPresenter([&shown](QWidget*, const QString& message) { shown << message; });
  QString up;
  edit_.OnURLMouseDown = [](const QString&, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    throw Exception(u"Fehler im Handler"_s);
  };
  // The release is a separate event. Its handler must still receive the address after the one for
  // the press has thrown.
  edit_.OnURLMouseUp = [&up](const QString& url, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { up = url; };
  ClickOnCharacter(*edit_.Engine().Edit(), 9);
  TFormEx::SetErrorPresenter(nullptr);
  EXPECT_EQ(shown, QStringList{u"Fehler im Handler"_s});
  EXPECT_EQ(up, u"www.example.de"_s);
}

TEST_F(NRichEditTest, PrintsWithoutPrinterDoNothing) {
  // No printer given and, on a test machine, none installed: nothing happens and nothing breaks.
  edit_.SetNText(u"Druck"_s);
  // The call has to return normally, and the text being unchanged is the one effect that can be
  // checked here.
  edit_.Print(u"Titel"_s);
  EXPECT_EQ(edit_.NText(), u"Druck"_s);
}

}  // namespace
