/*
 * Exercises the RTF editor, its container and the free conversion functions by comparing their
 * results with fixed texts, and by loading the RTF they write into a separate RichDocument where a
 * format has to be checked that the plain text does not show. Editor positions start at 0 and
 * count a paragraph break as one character, while Text() joins the lines with CR LF, so a position
 * cannot be read off a Text() string below the first line. CharFormatAt counts characters from 1.
 * The editors belong to containers made inside the test, so no test relies on what another one
 * left behind.
 */
#include "text/RTFEditWPT.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "foundation/Stream.h"
#include "testsupport/TestSupport.h"
#include "text/RTFContainer.h"
#include "text/RichDocument.h"
#include "text/Utils.RTF.Std.h"

using namespace Qt::StringLiterals;

namespace {

TEST(RTFEditor, IsRTF) {
  struct Case {
    const char* text;
    bool rtf;
  };
  // The fifth and sixth rows fix how far the search for \rtf goes: a brace and 16 digits put it at
  // index 17, too late, while a brace and 15 digits put it at index 16, which is still accepted.
  const Case cases[] = {
      {"{\\rtf1 x}", true},
      {" {\\rtf1 x}", true},  // one character before the brace
      {"\\rtf1{ x}", false},  // \rtf before the first brace
      {"", false},
      {"{0123456789012345\\rtf", false},  // \rtf starts after the 17th character
      {"{012345678901234\\rtf", true},
      {"plain text", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TRTFEditor::IsRTF(QByteArray(c.text)), c.rtf);
    EXPECT_EQ(TRTFEditor::IsRTF(QString::fromLatin1(c.text)), c.rtf);
  }
  MemoryStream stream(QByteArray("xx{\\rtf1 a}"));
  // Detection starts at the stream's current position, here behind the "xx", and has to put the
  // position back, so that a caller can load from the same place afterwards.
  stream.SetPosition(2);
  EXPECT_TRUE(TRTFEditor::IsRTF(stream));
  EXPECT_EQ(stream.Position(), 2);
  MemoryStream empty;
  EXPECT_FALSE(TRTFEditor::IsRTF(empty));
}

// The editor's conversions round, the helpers' truncate: the two sets differ.
TEST(RTFEditor, RoundingConversions) {
  // 1440 twips and 25400 TMM both make an inch, so 1000 TMM are 1000 * 1440 / 25400 = 56.69 twips:
  // 57 when rounded, 56 when truncated. Swapping one set of functions for the other would shift
  // stored measures by one.
  EXPECT_EQ(TRTFEditor::TMMToTwips(1000), 57);
  EXPECT_EQ(TMMToTwips(1000), 56);
  EXPECT_EQ(TRTFEditor::TMMToTwips(25400), 1440);
  EXPECT_EQ(TRTFEditor::TwipsToTMM(1440), 25400);
  // A resolution of 0 is taken as 96 pixels per inch, so 96 pixels give a full inch instead of a
  // division by zero.
  EXPECT_EQ(TRTFEditor::PixelsToTMM(96, 0), 25400);
  EXPECT_EQ(TRTFEditor::TMMToPixels(25400, 96), 96);
  EXPECT_EQ(TRTFEditor::TwipsToPixels(1440, 96), 96);
  EXPECT_EQ(TRTFEditor::PixelsToTwips(1, 96), 15);
  // -10 twips are -0.67 pixels; truncation would give 0.
  EXPECT_EQ(TRTFEditor::TwipsToPixels(-10, 96), -1);  // half away from zero
}

TEST(RTFEditor, ConversionsOfTextThatIsNoRtf) {
  // Text that is not RTF passes through as it is, and the flag only decides whether the blanks at
  // its end go.
  EXPECT_EQ(TRTFContainer::RTFToText(u"plain  "_s, false), u"plain  ");
  EXPECT_EQ(TRTFContainer::RTFToText(u"plain  "_s, true), u"plain");
  // In the other direction input that is already RTF comes back unchanged, for the string and the
  // byte overload alike; escaping it again would show its control words as text.
  EXPECT_EQ(TRTFContainer::TextToRTF(u"{\\rtf1 x}"_s, QByteArray(), false), "{\\rtf1 x}");
  EXPECT_EQ(TRTFContainer::TextToRTF(QByteArray("{\\rtf1 \\'e4}"), QByteArray(), false), "{\\rtf1 \\'e4}");
}

TEST(RTFEditor, RTFToTextWithAndWithoutTrim) {
  const QByteArray rtf = "{\\rtf1\\ansi Zeile 1\\par Zeile \\u8364?  \\par  \\par}";
  EXPECT_EQ(RTFToTextA(rtf, false), u"Zeile 1\r\nZeile €  \r\n \r\n");
  EXPECT_EQ(RTFToTextA(rtf, true), u"Zeile 1\r\nZeile €");
  EXPECT_EQ(RTFToText(QString::fromLatin1(rtf), true), u"Zeile 1\r\nZeile €");
}

TEST(RTFEditor, TextToRTF) {
  // Braces, umlauts, the tab and the euro sign need escaping in RTF, so reading the result back is
  // the check that the escapes match. \fs20 counts half points, which makes the default size 10
  // points.
  const QByteArray rtf = TextToRTF(u"Größe\r\n{x}\t€"_s, QByteArray(), false);
  EXPECT_TRUE(TRTFEditor::IsRTF(rtf));
  EXPECT_TRUE(rtf.contains("Arial"));
  EXPECT_TRUE(rtf.contains("\\defchp\\fs20"));
  EXPECT_EQ(RTFToTextA(rtf, false), u"Größe\r\n{x}\t€");
  // a template gives its format to the text
  const QByteArray bold = TextToRTF(u"neu"_s, "{\\rtf1{\\fonttbl{\\f0 Verdana;}}\\f0\\b alt}", false);
  RichDocument doc;
  doc.LoadRTF(bold);
  EXPECT_EQ(doc.Text(), u"neu");
  EXPECT_TRUE(doc.CharFormatAt(1).bold);
}

TEST(RTFEditor, ResetFlattensTable) {
  auto container = CreateRTFEditorWithRTF(testsupport::ReadTestData(u"rtf/table.rtf"_s));
  // Reset turns each table row into a line with tabs between the cells, then puts the one font on
  // the text; the selection's attributes show that font afterwards.
  TRTFEditor& ed = container->Editor();
  EXPECT_TRUE(ed.Reset(u"Courier New"_s, 11));
  EXPECT_EQ(ed.Text(), u"Vor der Tabelle\r\nA1\tA2\tA3\r\nB1\tB2\tB3\r\nNach der Tabelle\r\n");
  EXPECT_EQ(ed.SelAttr().Name(), u"Courier New");
  EXPECT_EQ(ed.SelAttr().Size(), 11);
  QByteArray result;
  // The page break goes without leaving a line of its own: x and y end up one break apart.
  EXPECT_TRUE(TRTFContainer::ResetTextFormat("{\\rtf1{\\b x}\\page\\par y}", u"Arial"_s, 10, {}, result));
  EXPECT_EQ(RTFToTextA(result, false), u"x\r\ny");
}

TEST(RTFEditor, SelectionAndTextRange) {
  auto container = CreateRTFEditorForText(u"Erste Zeile\r\nZweite Zeile mit Wort"_s);
  TRTFEditor& ed = container->Editor();
  // "Erste Zeile" takes positions 0 to 10, the break 11, and the second line starts at 12. The
  // range 6 to 16 excludes its end: five characters, one \r and "Zwei".
  EXPECT_EQ(ed.GetTextRange(6, 16), u"Zeile\rZwei");
  ed.SetSelPosLen(6, 5);
  EXPECT_EQ(ed.SelText(), u"Zeile");
  // The new text stays selected after the replacement, so start 6 and length 5 are those of
  // "Reihe".
  ed.SetSelText(u"Reihe"_s);
  EXPECT_EQ(ed.Text(), u"Erste Reihe\r\nZweite Zeile mit Wort");
  EXPECT_EQ(ed.SelStart(), 6);
  EXPECT_EQ(ed.SelLength(), 5);
  // The second line starts at 12 and "Wort" stands 17 characters into it, hence 29. A hit is also
  // selected; a miss answers -1.
  EXPECT_EQ(ed.Find(u"Wort"_s, 0, true), 29);
  EXPECT_EQ(ed.SelText(), u"Wort");
  EXPECT_EQ(ed.Find(u"fehlt"_s, 0, false), -1);
  QString word;
  int start = 0, end = 0;
  // The end is exclusive: "Zweite" covers 12 to 17 and ends at 18. The text is 33 characters long,
  // so position 34 below finds no word.
  ASSERT_TRUE(ed.WordAt(14, word, start, end));
  EXPECT_EQ(word, u"Zweite");
  EXPECT_EQ(start, 12);
  EXPECT_EQ(end, 18);
  ASSERT_TRUE(ed.WordAt(11, word, start, end));  // on the break: the next word
  EXPECT_EQ(word, u"Zweite");
  EXPECT_FALSE(ed.WordAt(34, word, start, end));  // beyond the end
  ed.SetSelPosLen(13, 0);
  // Both parts of the caret position count from 0: position 13 is the second character of the
  // second line.
  EXPECT_EQ(ed.CaretPos(), (TPoint{1, 1}));
  EXPECT_TRUE(ed.GotoBeginOfLine(1));
  EXPECT_EQ(ed.SelStart(), 12);
  EXPECT_EQ(ed.Lines().Count(), 2);
  EXPECT_EQ(ed.Lines().Get(1), u"Zweite Zeile mit Wort");
  EXPECT_THROW(ed.Lines().Get(5), EListError);
}

// Regression: line edits changed the text without telling anyone, and left the selection beyond it.
TEST(RTFEditor, LineEditsReportTheChangeAndKeepTheSelection) {
  struct Case {
    const char* name;
    void (*edit)(TRTFLines& lines);
    const char16_t* text;
  };
  const Case cases[] = {
      {"put", [](TRTFLines& l) { l.Put(1, u"z"_s); }, u"erste\r\nz\r\ndritte"},
      {"delete", [](TRTFLines& l) { l.Delete(2); }, u"erste\r\nzweite"},
      {"insert", [](TRTFLines& l) { l.Insert(0, u"neu"_s); }, u"neu\r\nerste\r\nzweite\r\ndritte"},
      {"add", [](TRTFLines& l) { l.Add(u"vierte"_s); }, u"erste\r\nzweite\r\ndritte\r\nvierte"},
      {"clear", [](TRTFLines& l) { l.Clear(); }, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto container = CreateRTFEditorForText(u"erste\r\nzweite\r\ndritte"_s);
    TRTFEditor& ed = container->Editor();
    int changes = 0;
    // The counter is attached after the text was loaded and the modified flag cleared before the
    // edit, so what is checked further down comes from the edit alone. Changing the selection must
    // not count as a change either.
    container->OnChange = [&changes] { ++changes; };
    ed.SetModified(false);
    // The text is 19 characters long, so 13 + 7 already reaches past its end. Deleting the last
    // line leaves 12 characters and clearing leaves none, which puts even the start outside unless
    // the edit pulls it back.
    ed.SetSelPosLen(13, 7);  // "dritte" and beyond
    c.edit(ed.Lines());
    EXPECT_EQ(ed.Text(), QString::fromUtf16(c.text));
    EXPECT_TRUE(ed.Modified());
    EXPECT_EQ(changes, 1);
    const int length = ed.TextLength();
    EXPECT_LE(ed.SelStart(), length);
    EXPECT_LE(ed.SelStart() + ed.SelLength(), length);
  }
}

// Reset answers false only for an empty text without a font; flattening a text that has nothing
// to flatten changes nothing.
TEST(RTFEditor, ResetAnswer) {
  struct Case {
    const char* rtf;
    const char16_t* font;
    int size;
    bool answer;
  };
  // A size alone is enough for the answer true: the third row has neither text nor font name. The
  // last row shows that text alone is enough too.
  const Case cases[] = {
      {"", u"", 0, false},
      {"", u"Arial", 0, true},
      {"", u"", 10, true},
      {"{\\rtf1 x}", u"", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rtf);
    auto container = CreateRTFEditorWithRTF(QByteArray(c.rtf));
    EXPECT_EQ(container->Editor().Reset(QString::fromUtf16(c.font), c.size), c.answer);
  }
  // Two plain paragraphs hold nothing to flatten, so a line break by itself does not make Flatten
  // report a change.
  RichDocument plain;
  plain.LoadText(u"a\r\nb"_s);
  EXPECT_FALSE(plain.Flatten());
  RichDocument table;
  table.LoadRTF(testsupport::ReadTestData(u"rtf/table.rtf"_s));
  EXPECT_TRUE(table.Flatten());
}

// An engine that counts how it was made, to see the exchange at work.
class CountingEngine : public TRTFEditorWPT {
 public:
  explicit CountingEngine(TRTFContainer* container) : TRTFEditorWPT(container) { ++made; }
  // Shared by all engines of this class, so a test has to set it to 0 before it counts.
  static inline int made = 0;
};

TEST(RTFEditor, ExchangingTheEngineCarriesTextSelectionAndEvents) {
  auto container = CreateRTFEditorWithRTF("{\\rtf1 ab{\\b cd}ef\\par zwei}");
  TRTFEditor& old = container->Editor();
  int sel_changes = 0;
  old.OnSelChange = [&sel_changes] { ++sel_changes; };
  old.SetSelPosLen(2, 3);
  old.SetWordWrap(false);
  old.SetScrollBars(ssVertical);
  old.SetViewOptions(1u << voShowTAB);
  old.SetReadOnly(true);
  // Taken before the exchange as the yardstick for the new engine. The selection of 3 from
  // position 2 spans bold and plain text.
  const QByteArray rtf = old.RTF();

  // nullptr and the current class change nothing
  container->SetEditorClass(nullptr);
  container->SetEditorClass(TRTFContainer::GetDefEditorClass());
  EXPECT_EQ(&container->Editor(), &old);

  CountingEngine::made = 0;
  container->SetEditorClass(&MakeRTFEditor<CountingEngine>);
  // The editor has to be fetched again, because Editor() now answers with the new engine.
  TRTFEditor& engine = container->Editor();
  EXPECT_EQ(CountingEngine::made, 1);
  EXPECT_NE(dynamic_cast<CountingEngine*>(&engine), nullptr);
  EXPECT_EQ(engine.RTF(), rtf);
  EXPECT_EQ(engine.SelStart(), 2);
  EXPECT_EQ(engine.SelLength(), 3);
  EXPECT_TRUE(engine.ReadOnly());
  EXPECT_FALSE(engine.WordWrap());
  EXPECT_EQ(engine.ScrollBars(), ssVertical);
  EXPECT_EQ(engine.ViewOptions(), 1u << voShowTAB);
  // Setting up the selection and exchanging the engine may have fired the handler. From 0 on, the
  // single move from 2 to 0 must reach the handler that was set on the old engine.
  sel_changes = 0;
  engine.SetSelStart(0);
  EXPECT_EQ(sel_changes, 1);
}

TEST(RTFEditor, ContainerMayRefuseClearingTheSelection) {
  class KeepingContainer : public TRTFContainer {
   public:
    bool CanSaveChanging() override { return false; }
  } keeping;
  TRTFEditor& ed = keeping.Editor();
  // Setting the whole text does not depend on the container's consent; clearing the selection
  // does.
  ed.SetText(u"bleibt"_s);
  ed.SetSelPosLen(0, 3);
  ed.ClearSelection();
  EXPECT_EQ(ed.Text(), u"bleibt");
  // A refused change must not leave the editor marked as changing.
  EXPECT_FALSE(ed.Changing());
  TRTFContainer normal;
  normal.Editor().SetText(u"weg"_s);
  normal.Editor().SelectAll();
  normal.Editor().ClearSelection();
  EXPECT_EQ(normal.Editor().Text(), u"");
}

TEST(RTFEditor, SelRtfKeepsFormats) {
  auto container = CreateRTFEditorWithRTF("{\\rtf1 ab{\\b cd}ef}");
  TRTFEditor& ed = container->Editor();
  ed.SetSelPosLen(1, 3);
  const QByteArray part = ed.SelRTF();
  EXPECT_EQ(RTFToTextA(part, false), u"bcd");
  ed.SetSelPosLen(6, 0);
  ed.SetSelRTF(part);
  EXPECT_EQ(ed.Text(), u"abcdefbcd");
  // The inserted part is selected afterwards, not merely passed by the caret.
  EXPECT_EQ(ed.SelLength(), 3);
  RichDocument doc;
  doc.LoadRTF(ed.RTF());
  // Character 9 is the inserted "d", bold in the source, and 7 the inserted "b", which was plain
  // there: the formats travel per character, not as one format for the whole part.
  EXPECT_TRUE(doc.CharFormatAt(9).bold);
  EXPECT_FALSE(doc.CharFormatAt(7).bold);
}

TEST(RTFEditor, SelectionAttributes) {
  auto container = CreateRTFEditorForText(u"abc def"_s);
  TRTFEditor& ed = container->Editor();
  ed.SetSelPosLen(0, 3);
  ed.SelAttr().SetStyle(fsBold | fsUnderline);
  ed.SelAttr().SetColor(0x0000FF);
  EXPECT_EQ(ed.SelAttr().Style(), fsBold | fsUnderline);
  ed.SetSelPosLen(4, 3);
  EXPECT_EQ(ed.SelAttr().Style(), 0);
  // Text without a colour of its own answers clNone, so the colour given to "abc" did not spread
  // to "def".
  EXPECT_EQ(ed.SelAttr().Color(), clNone);
  // typing after a format change at the caret takes the new format
  ed.SetSelPosLen(7, 0);
  // Nothing is selected here, so no existing character can take the format; it waits for the next
  // typed text.
  ed.SelAttr().SetItalic(true);
  ed.TypeText(u"!"_s);
  RichDocument doc;
  doc.LoadRTF(ed.RTF());
  EXPECT_TRUE(doc.CharFormatAt(8).italic);
  EXPECT_FALSE(doc.CharFormatAt(7).italic);
  EXPECT_EQ(doc.CharFormatAt(2).color, 0x0000FF);

  TRTFSelPar& par = ed.SelPar();
  par.SetAlignment(paCenter);
  par.SetIndentLeft(567);
  // Growing the count fills in tabs 720 twips apart, half an inch each.
  par.SetTabCount(3);
  EXPECT_EQ(par.Alignment(), paCenter);
  EXPECT_EQ(par.IndentLeft(), 567);
  EXPECT_EQ(par.Tabs(), (TTabs{{720, tbaLeft, tblNone}, {1440, tbaLeft, tblNone}, {2160, tbaLeft, tblNone}}));
  par.SetTabCount(0);
  par.SetTabStyle(0, {3000, tbaRight, tblDotted});
  par.SetTabStyle(1, {1000, tbaCenter, tblNone});
  // Tabs are kept sorted by position and a position occurs once. The second call put 1000 in front
  // of 3000; this one names an index behind both, but its position 3000 is taken, so it replaces
  // that tab instead of adding a third.
  par.SetTabStyle(2, {3000, tbaDecimal, tblNone});
  EXPECT_EQ(par.Tabs(), (TTabs{{1000, tbaCenter, tblNone}, {3000, tbaDecimal, tblNone}}));
}

TEST(RTFEditor, CachedAttributeBracketsReachHookOnce) {
  struct Counting : TRTFSelAttr {
    using TRTFSelAttr::TRTFSelAttr;
    int hooks = 0;
    bool b = false;
    // Counts only the call that opens a write bracket; reads and closing calls add 0.
    void CacheHook(bool read, bool end) override { hooks += !read && !end; }
    bool Bold() override { return b; }
    bool Italic() override { return false; }
    bool Underline() override { return false; }
    void SetBold(bool v) override {
      BeginWrite();
      b = v;
      EndWrite();
    }
    void SetItalic(bool) override {}
    void SetUnderline(bool) override {}
    bool Protected() override { return false; }
    bool StrikeOut() override { return false; }
    void SetProtected(bool) override {}
    void SetStrikeOut(bool) override {}
    QString Name() override { return {}; }
    void SetName(const QString&) override {}
    int Size() override { return 0; }
    void SetSize(int) override {}
    TColor Color() override { return 0; }
    void SetColor(TColor) override {}
    TColor BackColor() override { return 0; }
    void SetBackColor(TColor) override {}
  } attr(nullptr);
  // SetBold opens a bracket of its own, so the calls below nest inside this one. Only the
  // outermost bracket may reach the hook, or each nested setter would count again.
  attr.BeginWrite();
  attr.SetStyle(fsBold);
  attr.SetBold(true);
  attr.EndWrite();
  EXPECT_EQ(attr.hooks, 1);
}

TEST(RTFEditor, Pictures) {
  auto container = CreateRTFEditor();
  TRTFEditor& ed = container->Editor();
  const RtfGraphic png = RtfGraphic::FromBytes(testsupport::ReadTestData(u"rtf/pixel.png"_s));
  EXPECT_FALSE(ed.AppendGraphic(RtfGraphic(), 100, 100, u"leer"_s));
  // -1 asks for the picture's natural size: 5 pixels * 1440 / 96 = 75 twips. The empty graphic
  // before it was refused without being counted.
  ASSERT_TRUE(ed.AppendGraphic(png, -1, -1, u"bild"_s));
  EXPECT_EQ(ed.GraphicCount(), 1);
  RichDocument doc;
  doc.LoadRTF(ed.RTF());
  ASSERT_EQ(doc.PictureCount(), 1);
  const TWPOImage& image = *doc.paragraphs.back().inlines[0].picture;
  EXPECT_EQ(image.Graphic().bytes, png.bytes);
  EXPECT_EQ(image.WidthTwips, 75);  // 5 pixels at 96 per inch

  // a GIF is written as a PNG blip
  const RtfGraphic gif = RtfGraphic::FromBytes(testsupport::ReadTestData(u"rtf/pixel.gif"_s));
  ASSERT_TRUE(ed.AppendGraphic(gif, 1000, 1000, u"gif"_s));
  const QByteArray rtf = ed.RTF();
  // Loading replaces the document's earlier content, so 2 is the number of pictures in the editor
  // and not a sum over both loads.
  doc.LoadRTF(rtf);
  EXPECT_EQ(doc.PictureCount(), 2);
  EXPECT_EQ(doc.paragraphs.back().inlines[0].picture->Graphic().format, PictureFormat::kPng);
}

// Conversions build their own document: eight threads at once give the same results.
TEST(RTFEditor, ConversionsRunConcurrently) {
  const QByteArray rtf = testsupport::ReadTestData(u"rtf/formatting.rtf"_s);
  const QString expected_text = RTFToTextA(rtf, true);
  const QByteArray expected_rtf = TextToRTF(expected_text, QByteArray(), false);
  // One counter for each thread: no two threads write the same element, so neither a lock nor an
  // atomic is needed. The expected results are computed before the threads start and only read by
  // them.
  std::vector<int> failures(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The loop variable is captured by value because it moves on while the thread runs. The rest
    // is captured by reference and stays alive until the joins below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        if (RTFToTextA(rtf, true) != expected_text) ++failures[static_cast<size_t>(t)];
        if (TextToRTF(expected_text, QByteArray(), false) != expected_rtf) ++failures[static_cast<size_t>(t)];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(8, 0));
}

}  // namespace
