/*
 * Checks the text accessors, which give string lists, rich-text containers and other accessors one
 * common interface. The fixture starts the library before a test and stops it afterwards; starts
 * are counted, and the test main holds one of its own. Tests obtain an accessor from the factory
 * or build it directly, edit through it, and then look at the object underneath to see what
 * arrived. The registry and the accessor clipboard are shared by the whole process, so a test that
 * changes them must put them back before it ends.
 */
#include "text/Utils.Text.Access.h"

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"
#include "text/Initialize.h"
#include "text/RTFEditWPT.h"
#include "text/Utils.RTF.Std.h"
#include "text/Utils.Text.Access.FmtEditor.h"
#include "text/Utils.Text.Access.Strings.h"
#include "text/Utils.Text.Access.WPT.h"

using namespace Qt::StringLiterals;

namespace {

// Every test runs with the text library started, as the program does.
class TextAccess : public testing::Test {
 protected:
  // The test main has already started the library once, so this adds a second start and TearDown
  // takes it away again. The registry therefore stays filled between tests.
  void SetUp() override { text::initialize(); }
  void TearDown() override { text::finalize(); }

  // Returns the message of the exception raised by the factory, or an empty string when an
  // accessor was made. That accessor is dropped at once, so the helper suits checks of refusals.
  static QString ErrorOf(const EditorHandle& ed, bool rich) {
    try {
      TTextAccessor::CreateAccessor(ed, false, rich);
    } catch (const Exception& e) {
      return e.Message();
    }
    return {};
  }
};

// A type that no registered accessor class accepts. Its name is part of the expected message, so
// renaming the struct means changing that text too.
struct NotAnEditor {
  int x = 0;
};

TEST_F(TextAccess, CreateAccessorPicksTheClassAndNamesTheUnsupported) {
  EXPECT_EQ(ErrorOf(nullptr, false), u"Die Klasse \"nil\" wird von TTextAccessor nicht unterstützt."_s);
  NotAnEditor other;
  EXPECT_EQ(ErrorOf(&other, false), u"Die Klasse \"NotAnEditor\" wird von TTextAccessor nicht unterstützt."_s);

  TStringList list;
  // The list itself is supported, but the third argument demands an editor with formatting. The
  // refusal comes after the class has been picked, which is why the message names the accessor
  // class and not TStringList.
  EXPECT_EQ(ErrorOf(&list, true), u"Die Klasse \"TTextAccessorStrings\" ist kein Editor mit Formatierungen."_s);
  auto on_list = TTextAccessor::CreateAccessor(&list, false, false);
  EXPECT_EQ(on_list->ClassName(), u"TTextAccessorStrings"_s);

  auto container = CreateRTFEditor();
  // The container and the editor inside it are both accepted as handles and lead to the same
  // accessor class.
  EXPECT_EQ(TTextAccessor::CreateAccessor(container.get(), false, true)->ClassName(), u"TTextAccessorWPT"_s);
  EXPECT_EQ(TTextAccessor::CreateAccessor(&container->Editor(), false, false)->ClassName(), u"TTextAccessorWPT"_s);

  // An accessor is wrapped; freeing the wrapper keeps the wrapped one working.
  {
    auto wrapper = TTextAccessor::CreateAccessor(on_list.get(), false, false);
    EXPECT_EQ(wrapper->ClassName(), u"TTextAccessorThis"_s);
    wrapper->SetText(u"ab"_s);
    EXPECT_TRUE(on_list->Modified());
    EXPECT_FALSE(wrapper->AppendGraphic(RtfGraphic{PictureFormat::kPng, "x", 2, 2, 0}, -1, -1, {}));
  }
  EXPECT_EQ(on_list->Text(), u"ab"_s);
}

// The memo class registers last but is expected second, so the listing follows the rank and not
// the time of registration. Its predicate accepts no handle, so the entry is there just to be
// listed.
TEST_F(TextAccess, RegistryKeepsItsOrderWhoeverRegistersFirst) {
  // a widget library registering its classes after the text library
  const TTextAccessorClass memo{u"TTextAccessorMemo"_s, TextAccessorRank::kMemo, false,
                                [](const EditorHandle&) { return false; }, nullptr};
  RegisterTextAccessor(memo);
  text::initialize();  // a second start-up registers nothing again
  QStringList names;
  for (const TTextAccessorClass& c : RegisteredTextAccessors()) names << c.name;
  EXPECT_EQ(names, QStringList({u"TTextAccessorStrings"_s, u"TTextAccessorMemo"_s, u"TTextAccessorWPT"_s,
                                u"TTextAccessorThis"_s}));
  // The registry outlives this test, and later tests count its entries, so the extra class has to
  // go. The finalize below balances the second initialize above; TearDown still balances the one
  // from SetUp.
  UnregisterTextAccessor(memo.name);
  text::finalize();
  EXPECT_EQ(RegisteredTextAccessors().size(), 3u);  // still started once
}

// Uses TEST and not the fixture, because SetUp would add a start and a single finalize could then
// not bring the count to zero. The count runs 1, 0, 2, 0 and ends at 1 again.
TEST(TextStartup, FinalizeBalancingTheFirstStartEmptiesTheRegistry) {
  text::finalize();  // balances the test main's start-up
  ASSERT_TRUE(RegisteredTextAccessors().empty());
  text::initialize();
  text::initialize();
  EXPECT_EQ(RegisteredTextAccessors().size(), 3u);
  // Start-up also sets the default numbering bullet, so the character and its font are checked
  // while the library is running.
  EXPECT_EQ(CurrentSimpleNumberingBullet().character, u'\xAD');
  EXPECT_EQ(CurrentSimpleNumberingBullet().font, u"Symbol"_s);
  text::finalize();
  text::finalize();
  EXPECT_TRUE(RegisteredTextAccessors().empty());
  text::finalize();  // one too many does no harm
  EXPECT_TRUE(RegisteredTextAccessors().empty());
  text::initialize();  // started again, as the test main left it
}

// --- string lists ---

TEST_F(TextAccess, StringListPositionsWithCrLf) {
  TStringList list({u"ab"_s, u"cd"_s});
  TTextAccessorStrings ed(list);
  EXPECT_EQ(ed.Text(), u"ab\r\ncd"_s);
  EXPECT_EQ(ed.TextLen(), 6);
  const int lines[] = {0, 0, 0, -1, 1, 1, 1};
  for (int pos = 0; pos <= 6; ++pos) EXPECT_EQ(ed.LineFromChar(pos), lines[pos]) << "position " << pos;
  EXPECT_EQ(ed.LineFromChar(7), -1);
  EXPECT_EQ(ed.LineIndex(1), 4);
  EXPECT_EQ(ed.LineIndex(2), -1);
  // LineLength takes a character position, not a line number: 5 lies in "cd", which has two
  // characters. Position 3 is inside the break and gives 0.
  EXPECT_EQ(ed.LineLength(5), 2);
  EXPECT_EQ(ed.LineLength(3), 0);

  ed.SetSelStart(1);
  ed.SetSelLength(4);
  EXPECT_EQ(ed.SelText(), u"b\r\nc"_s);
  // The end position is exclusive: 1 to 3 covers the characters 1 and 2, that is "b" and the CR.
  EXPECT_EQ(ed.GetTextRange(1, 3), u"b\r"_s);
  EXPECT_EQ(ed.GetTextRange(5, 5), u""_s);
  EXPECT_EQ(ed.SelStart(), 1);  // the selection is kept
  EXPECT_EQ(ed.SelLength(), 4);
  EXPECT_EQ(ed.CaretPos(), (TPoint{1, 1}));

  // a typed LF becomes the list's break; the inserted text stays selected
  ed.SetSelText(u"x\ny"_s);
  EXPECT_EQ(list.Items(), QStringList({u"ax"_s, u"yd"_s}));
  EXPECT_EQ(ed.SelStart(), 1);
  EXPECT_EQ(ed.SelLength(), 4);
  EXPECT_EQ(ed.SelText(), u"x\r\ny"_s);
  EXPECT_TRUE(ed.Modified());
  EXPECT_EQ(ed.TextLen(), 6);
}

TEST_F(TextAccess, StringListLineEndsBelongToTheirLineWithAOneCharacterBreak) {
  // Regression: with LF a line's end and an empty line belonged to no line.
  TStringList list({u"ab"_s, u""_s, u"cd"_s});
  list.SetLineBreak(u"\n"_s);
  TTextAccessorStrings ed(list);
  struct Case {
    int pos, line;
  };
  const Case cases[] = {{0, 0}, {2, 0}, {3, 1}, {4, 2}, {6, 2}, {7, -1}, {-2, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "position " << c.pos);
    EXPECT_EQ(ed.LineFromChar(c.pos), c.line);
  }
  EXPECT_EQ(ed.LineIndex(2), 4);
  ed.SetSelStart(3);
  EXPECT_EQ(ed.LineIndex(-1), 3);  // the caret's line
  ed.GotoEnd();
  EXPECT_EQ(ed.SelStart(), 6);
}

TEST_F(TextAccess, StringListSelectionEdges) {
  TStringList empty;
  TTextAccessorStrings on_empty(empty);
  // A start beyond the text is pulled back to its end, which is 0 for an empty list.
  on_empty.SetSelStart(5);
  EXPECT_EQ(on_empty.SelStart(), 0);
  EXPECT_EQ(on_empty.TextLen(), 0);
  EXPECT_TRUE(on_empty.IsEmpty());

  TStringList list({u"abc"_s});
  TTextAccessorStrings ed(list);
  ed.SetSelStart(1);
  ed.SetSelLength(TTextAccessor::kSelectToEnd);
  EXPECT_EQ(ed.SelText(), u"bc"_s);
  ed.SetSelStart(3);
  ed.SetSelLength(-2);  // a backward selection reads forward
  EXPECT_EQ(ed.SelStart(), 1);
  EXPECT_EQ(ed.SelLength(), 2);
  // a break typed at the very end makes an empty last line
  ed.SetSelStart(3);
  ed.SetSelText(u"\r\n"_s);
  EXPECT_EQ(list.Items(), QStringList({u"abc"_s, u""_s}));
  // Breaks stand between lines and not after the last one, so the closing CR LF here is the sign
  // of the empty second line.
  EXPECT_EQ(ed.Text(), u"abc\r\n"_s);
}

TEST_F(TextAccess, StringListAddLineAndNativeText) {
  TStringList list({u"a"_s});
  TTextAccessorStrings ed(list);
  ed.AddLine(u""_s);
  // Text with a break in it is split into separate lines, and the empty text before it still adds
  // a line of its own.
  ed.AddLine(u"b\r\nc"_s);
  EXPECT_EQ(list.Items(), QStringList({u"a"_s, u""_s, u"b"_s, u"c"_s}));
  // The text is "a", an empty line, "b", "c": 1 + 2 + 0 + 2 + 1 + 2 = 8 characters stand before
  // the "c". The search starts at the given position and does not wrap round, so "a" is not found
  // from 1.
  EXPECT_EQ(ed.Find(u"c"_s, 0), 8);
  EXPECT_EQ(ed.Find(u"a"_s, 1), -1);

  // A string list cannot hold formatting, so RTF is reduced to its text and the paragraph mark
  // becomes a line break. Text that is not RTF, as further down, is taken as it stands.
  ed.SetNativeTextW(u"{\\rtf1\\ansi {\\b fett}\\par zwei}"_s);
  EXPECT_EQ(list.Items(), QStringList({u"fett"_s, u"zwei"_s}));
  EXPECT_EQ(ed.Find(u"zwei"_s, 0), 6);  // the search copy follows the change
  ed.SetNativeTextW(u"nur Text"_s);
  EXPECT_EQ(ed.Text(), u"nur Text"_s);
  EXPECT_EQ(ed.NativeTextW(), u"nur Text"_s);

  // lines changed through Lines reach the list and mark the accessor
  TStringList other({u"x"_s, u""_s, u""_s});
  TTextAccessorStrings ed2(other);
  // Both empty lines at the end go, which leaves one item; index 3 below is then out of range.
  ed2.TrimRight();
  EXPECT_EQ(other.Items(), QStringList({u"x"_s}));
  EXPECT_TRUE(ed2.Modified());
  EXPECT_THROW(ed2.Lines().Get(3), EListError);
  try {
    ed2.Lines().Delete(7);
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), u"Listenindex außerhalb des gültigen Bereichs (7)"_s);
  }
}

TEST_F(TextAccess, ReadOnlyCutCopiesAndKeepsTheText) {
  MemoryClipboard clipboard;
  // The accessors keep a pointer to this local object, so it must be taken back with nullptr
  // before the test returns.
  SetAccessorClipboard(&clipboard);
  TStringList list({u"abc"_s});
  TTextAccessorStrings ed(list);
  ed.SetReadOnly(true);
  ed.SetSelStart(1);
  ed.SetSelLength(1);
  ed.CutToClipboard();
  EXPECT_EQ(clipboard.GetText(), u"b"_s);
  EXPECT_EQ(ed.Text(), u"abc"_s);
  // There is text on the clipboard by now, so it is the read-only state that forbids pasting.
  EXPECT_FALSE(ed.CanPaste());

  auto container = CreateRTFEditor();
  auto rich = TTextAccessor::CreateAccessor(container.get(), false, false);
  rich->SetText(u"xyz"_s);
  rich->SetReadOnly(true);
  rich->SelectAll();
  rich->CutToClipboard();
  EXPECT_EQ(rich->Text(), u"xyz"_s);
  EXPECT_TRUE(IsRTFTextA(clipboard.GetRTF()));
  rich->SetReadOnly(false);
  // The caret goes to the end first; otherwise the paste would replace the text selected by
  // SelectAll instead of being appended.
  rich->SetSelStart(3);
  rich->PasteFromClipboard();
  EXPECT_EQ(rich->Text(), u"xyzxyz"_s);
  SetAccessorClipboard(nullptr);
}

// --- the rich-text container ---

TEST_F(TextAccess, RichSelectionTextAndNativeText) {
  auto container = CreateRTFEditor();
  auto ed = TTextAccessor::CreateAccessor(container.get(), false, false);
  EXPECT_EQ(ed->Abilities(), TextAbility(taFormatedText) | TextAbility(taGraphic) | TextAbility(taExtendedGraphic));
  ed->SetNativeTextW(u"{\\rtf1\\ansi eins\\par {\\b zwei}}"_s);
  EXPECT_EQ(ed->Text(), u"eins\r\nzwei"_s);
  EXPECT_TRUE(ed->SelAttributes().FontBold() == false);
  // Repeated calls hand out the same object, not a new one per call.
  EXPECT_EQ(&ed->SelAttributes(), &ed->SelAttributes());

  ed->SetSelStart(1);
  ed->SetSelLength(2);
  ed->SetSelText(u""_s);
  EXPECT_EQ(ed->Text(), u"es\r\nzwei"_s);
  EXPECT_EQ(ed->SelLength(), 0);
  // Nothing is selected, so this inserts at the caret. The inserted text ends up selected, as it
  // does in a string list.
  ed->SetSelText(u"x"_s);
  EXPECT_EQ(ed->Text(), u"exs\r\nzwei"_s);
  EXPECT_EQ(ed->SelStart(), 1);
  EXPECT_EQ(ed->SelLength(), 1);
  EXPECT_EQ(ed->SelText(), u"x"_s);

  // In the rich container a paragraph break takes up one position, though it is written as CR LF.
  // The three positions 2 to 4 hold "s", the break and "z" and give four characters of text.
  EXPECT_EQ(ed->GetTextRange(2, 5), u"s\r\nz"_s);
  EXPECT_EQ(ed->SelStart(), 1);
  EXPECT_EQ(ed->SelLength(), 1);

  ed->SetNativeTextW(u"nur Text"_s);
  EXPECT_EQ(ed->Text(), u"nur Text"_s);
  EXPECT_TRUE(ed->Modified());
}

TEST_F(TextAccess, RichLinesEndAtSoftBreaks) {
  auto container = CreateRTFEditor();
  auto ed = TTextAccessor::CreateAccessor(container.get(), false, false);
  ed->SetText(u"ab\vcd\r\nef"_s);
  TStrings& lines = ed->Lines();
  ASSERT_EQ(lines.Count(), 3);
  EXPECT_EQ(lines.Get(1), u"cd"_s);
  EXPECT_EQ(ed->LineLength(0), 2);  // the soft break is not counted
  EXPECT_EQ(ed->LineIndex(1), 3);
  EXPECT_EQ(ed->LineIndex(2), 6);
  EXPECT_EQ(ed->LineIndex(3), -1);
  EXPECT_EQ(ed->LineFromChar(2), 0);
  EXPECT_EQ(ed->LineFromChar(3), 1);
  EXPECT_EQ(ed->LineFromChar(8), 2);
  EXPECT_EQ(ed->LineFromChar(9), -1);
  EXPECT_EQ(ed->LineFromChar(-1), -1);
  EXPECT_EQ(ed->LineLength(99), 0);

  // inserting at a line that continues its paragraph adds a soft break, not a paragraph
  lines.Insert(1, u"z"_s);
  EXPECT_EQ(ed->Text(), u"ab\r\nz\r\ncd\r\nef"_s);
  // Text writes soft breaks and paragraph breaks alike as CR LF, so the two can be told apart only
  // in the document's paragraphs.
  auto& doc = dynamic_cast<TRTFEditorWPT&>(container->Editor()).Document();
  ASSERT_EQ(doc.paragraphs.size(), 2u);
  EXPECT_EQ(doc.paragraphs[0].PlainText(), u"ab\vz\vcd"_s);
  lines.Insert(3, u"neu"_s);  // a first line: a new paragraph before it
  EXPECT_EQ(doc.paragraphs.size(), 3u);
  EXPECT_EQ(doc.paragraphs[1].PlainText(), u"neu"_s);
  lines.Delete(1);
  EXPECT_EQ(doc.paragraphs[0].PlainText(), u"ab\vcd"_s);
  // The line removed is the last of its paragraph, so the soft break before it has to go too; the
  // paragraph must not end in an empty line.
  lines.Delete(1);
  EXPECT_EQ(doc.paragraphs[0].PlainText(), u"ab"_s);
  EXPECT_THROW(lines.Put(5, u"x"_s), EListError);
}

TEST_F(TextAccess, RichLinePutKeepsPicturesAndBookmarks) {
  auto container = CreateRTFEditor();
  auto ed = TTextAccessor::CreateAccessor(container.get(), false, false);
  ed->SetNativeText(
      "{\\rtf1\\ansi Text {\\*\\bkmkstart marke}mit{\\*\\bkmkend marke} {\\pict\\pngblip\\picw5\\pich2 "
      "89504e470d0a1a0a0000000d4948445200000005000000020806000000906a165d000000017352474200aece1ce900000016494441540899"
      "636460e3119240032c15151515e8820061c8050a1a3f55c70000000049454e44ae426082} Ende\\par zwei}");
  auto& wpt = dynamic_cast<TRTFEditorWPT&>(container->Editor());
  ASSERT_EQ(wpt.GraphicCount(), 1);
  // Put replaces the words of the line, but the picture and the bookmark standing among them must
  // survive. Get returns just the words, so the kept picture does not show in the line's text.
  ed->Lines().Put(0, u"neu"_s);
  EXPECT_EQ(ed->Lines().Get(0), u"neu"_s);
  EXPECT_EQ(wpt.GraphicCount(), 1);
  const QByteArray rtf = ed->NativeText();
  EXPECT_TRUE(rtf.contains("\\bkmkstart marke")) << rtf.constData();
}

TEST_F(TextAccess, RichRemoveContinuousIndents) {
  struct Case {
    int32_t first, second;
    int32_t first_after, second_after;
  };
  const Case cases[] = {
      {10, 20, 0, 10},  // the smallest comes off
      {10, 10, 0, 0},   // a common indent goes entirely
      {0, 20, 0, 20},   // nothing to take off
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << "/" << c.second);
    auto container = CreateRTFEditor();
    // The text is loaded into the editor before the accessor exists, so Modified below reports the
    // removal alone. The \pard resets the paragraph format, so the second paragraph does not start
    // from the first one's indent.
    container->Editor().SetRTF(QByteArray("{\\rtf1\\ansi \\li") + QByteArray::number(c.first) + " a\\par\\pard\\li" +
                               QByteArray::number(c.second) + " b}");
    auto ed = TTextAccessor::CreateAccessor(container.get(), false, false);
    ed->RemoveContinuousIndents(true, false);
    const auto& doc = dynamic_cast<TRTFEditorWPT&>(container->Editor()).Document();
    EXPECT_EQ(doc.paragraphs[0].format.indent_left, c.first_after);
    EXPECT_EQ(doc.paragraphs[1].format.indent_left, c.second_after);
    // The accessor counts as modified only if an indent really changed; with 0 and 20 the smallest
    // is 0 and the flag stays clear.
    EXPECT_EQ(ed->Modified(), c.first != c.first_after || c.second != c.second_after);
  }
}

TEST_F(TextAccess, AppendGraphicSizes) {
  // Regression: one negative size went into the picture as it was.
  const RtfGraphic picture{PictureFormat::kPng, "png bytes", 200, 100, 0};
  // A size of -1 is to be worked out. The picture is 200 wide and 100 high, so a width of 5000
  // gives a height of 2500, and a height of 1000 gives a width of 2000. With both at -1 the pixel
  // size is converted by the logical resolution.
  struct Case {
    int32_t height, width;
    int32_t twips_height, twips_width;
  };
  const Case cases[] = {
      {-1, 5000, TRTFEditor::TMMToTwips(2500), TRTFEditor::TMMToTwips(5000)},
      {1000, -1, TRTFEditor::TMMToTwips(1000), TRTFEditor::TMMToTwips(2000)},
      {-1, -1, TRTFEditor::TMMToTwips(TRTFEditor::PixelsToTMM(100, TRTFEditor::GetLogPixY())),
       TRTFEditor::TMMToTwips(TRTFEditor::PixelsToTMM(200, TRTFEditor::GetLogPixX()))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.height << " x " << c.width);
    auto container = CreateRTFEditor();
    auto ed = TTextAccessor::CreateAccessor(container.get(), false, false);
    // The call takes the height before the width, whereas the picture above is given width first.
    ASSERT_TRUE(ed->AppendGraphic(picture, c.height, c.width, u"bild"_s));
    const auto& doc = dynamic_cast<TRTFEditorWPT&>(container->Editor()).Document();
    const Inline& in = doc.paragraphs.back().inlines.back();
    ASSERT_EQ(in.kind, InlineKind::kPicture);
    EXPECT_EQ(in.picture->HeightTwips, c.twips_height);
    EXPECT_EQ(in.picture->WidthTwips, c.twips_width);
  }
  auto container = CreateRTFEditor();
  auto ed = TTextAccessor::CreateAccessor(container.get(), false, false);
  EXPECT_FALSE(ed->AppendGraphic(RtfGraphic{}, -1, -1, {}));
  EXPECT_FALSE(ed->Modified());
}

// An engine that lays out wrapped lines: every line holds at most four characters.
class WrappingEngine : public TRTFEditorWPT {
 public:
  using TRTFEditorWPT::TRTFEditorWPT;
  bool WrapsLines() override { return true; }
  int LineCount() override { return static_cast<int>(Spans().size()); }
  // A line number out of range gives an empty span instead of an exception.
  LineSpan LineAt(int line) override {
    const auto spans = Spans();
    return line >= 0 && line < static_cast<int>(spans.size()) ? spans[static_cast<size_t>(line)] : LineSpan{};
  }

 private:
  // Worked out afresh from the layout on each call, so the spans follow edits without a cache to
  // invalidate.
  std::vector<LineSpan> Spans() {
    std::vector<LineSpan> spans;
    for (const LineInfo& l : LineLayout()) {
      // The test for o == 0 gives an empty line one span of length 0; without it the line would
      // vanish. A line of 14 characters gives spans of 4, 4, 4 and 2.
      for (int32_t o = 0; o == 0 || o < l.length; o += 4) spans.push_back({l.start + o, std::min(4, l.length - o)});
    }
    return spans;
  }
};

TEST_F(TextAccess, UnwrapWorksOnACopyAndWritesBackOnlyChanges) {
  TRTFContainer container;
  WrappingEngine engine(&container);
  engine.SetText(u"eins zwei drei\r\nvier"_s);
  engine.SetModified(false);
  engine.SetSelPosLen(5, 4);
  const QByteArray before = engine.RTF();
  {
    // The copy is handed back when the accessor is destroyed, so the blocks matter: the engine can
    // be checked only after the closing brace.
    TTextAccessorWPT ed(engine, true);
    // The engine itself shows five lines here, four for the first paragraph and one for the
    // second.
    EXPECT_EQ(ed.Lines().Count(), 2);  // one line per paragraph
    EXPECT_EQ(ed.SelText(), u"zwei"_s);
    ed.SetSelStart(1);
  }
  EXPECT_EQ(engine.RTF(), before);  // unchanged: only the selection comes back
  EXPECT_EQ(engine.SelStart(), 1);
  EXPECT_EQ(engine.SelLength(), 0);
  {
    TTextAccessorWPT ed(engine, true);
    ed.Lines().Put(1, u"fünf"_s);
    ed.SetSelStart(2);
    ed.SetSelLength(3);
  }
  EXPECT_EQ(engine.Text(), u"eins zwei drei\r\nfünf"_s);
  EXPECT_EQ(engine.SelStart(), 2);
  EXPECT_EQ(engine.SelLength(), 3);
  {
    engine.SetReadOnly(true);
    TTextAccessorWPT ed(engine, true);
    // The copy accepts the change, but nothing is written back to a read-only engine.
    ed.Lines().Put(0, u"weg"_s);
  }
  EXPECT_EQ(engine.Text(), u"eins zwei drei\r\nfünf"_s);  // a read-only editor keeps its text
  {
    TTextAccessorWPT ed(engine, false);  // without unwrapping the wrapped lines show
    EXPECT_EQ(ed.LineIndex(1), 4);
  }
}

TEST_F(TextAccess, FmtEditStartsEmptyAndHidden) {
  TFmtEdit fmt;
  EXPECT_TRUE(fmt.ED().Text().isEmpty());
  EXPECT_TRUE(fmt.ED().IsEmpty());
  EXPECT_FALSE(fmt.Visible());
  // The editor stays hidden even when asked to show itself.
  fmt.SetVisible(true);
  EXPECT_FALSE(fmt.Visible());
  EXPECT_TRUE(fmt.IsExtendedGraphicAble());
  EXPECT_EQ(fmt.ED().ClassName(), u"TTextAccessorWPT"_s);
  fmt.ED().SetNativeTextW(u"{\\rtf1 Text}"_s);
  // Text set through ED is read back through IntEd, so both reach the same editor.
  EXPECT_EQ(fmt.IntEd().Editor().Text(), u"Text"_s);
}

}  // namespace
