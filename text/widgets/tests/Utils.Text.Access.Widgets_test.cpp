/*
 * Checks which accessor TTextAccessor::CreateAccessor() hands out for a widget, and how reads and
 * edits through it reach that widget. The fixture sets up the accessor registry before each test
 * and tears it down afterwards, so a test that changes the registry puts it back itself. Where the
 * memo and rich edit tests pass true as the second argument, the accessor works on an unwrapped
 * copy. Those accessors live in inner blocks, because the widget is examined only after the
 * accessor has been destroyed.
 */
#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include "text/Initialize.h"
#include "text/Utils.Text.Access.h"
#include "text/widgets/Initialize.h"
#include "text/widgets/NRichEd.h"
#include "text/widgets/Utils.Text.Access.Edit.h"
#include "text/widgets/Utils.Text.Access.Memo.h"
#include "text/widgets/Utils.Text.Access.RichEd.h"
#include "text/widgets/tests/TestApplication.h"

using namespace Qt::StringLiterals;

namespace {

class WidgetAccessorTest : public testing::Test {
 protected:
  // The application has to exist before a test body constructs a widget. TearDown() finalizes in
  // the reverse order of the two initialize() calls.
  void SetUp() override {
    text::widgets::testenv::Application();
    text::initialize();
    text::widgets::initialize();
  }
  void TearDown() override {
    text::widgets::finalize();
    text::finalize();
  }
};

TEST_F(WidgetAccessorTest, EachWidgetGetsItsAccessor) {
  QLineEdit line;
  QPlainTextEdit memo;
  TNRichEdit rich;
  QWidget panel;
  auto* child = new TNRichEdit(&panel);
  QWidget outer;
  QWidget* inner = new QWidget(&outer);
  new TNRichEdit(inner);

  EXPECT_EQ(TTextAccessor::CreateAccessor(&line, false, false)->ClassName(), u"TTextAccessorEdit"_s);
  EXPECT_EQ(TTextAccessor::CreateAccessor(&memo, false, false)->ClassName(), u"TTextAccessorMemo"_s);
  EXPECT_EQ(TTextAccessor::CreateAccessor(&rich, false, true)->ClassName(), u"TTextAccessorRichEd"_s);
  // The panel is no editor itself; the accessor serves the rich edit that is its direct child.
  auto through_panel = TTextAccessor::CreateAccessor(&panel, false, false);
  EXPECT_EQ(through_panel->Editor(), EditorHandle(static_cast<QObject*>(child)));
  // A grandchild is not looked for.
  EXPECT_THROW((void)TTextAccessor::CreateAccessor(&outer, false, false), Exception);
}

TEST_F(WidgetAccessorTest, TheLaterRegisteredKindServesAnObjectTwoKindsCanServe) {
  // The list is in order of registration, while the choice of an accessor goes from the latest
  // registration back.
  QStringList order;
  for (const TTextAccessorClass& c : RegisteredTextAccessors()) order << c.name;
  EXPECT_EQ(order, QStringList({u"TTextAccessorStrings"_s, u"TTextAccessorEdit"_s, u"TTextAccessorMemo"_s,
                                u"TTextAccessorRichEd"_s, u"TTextAccessorWPT"_s, u"TTextAccessorThis"_s}));

  // A line edit that holds a rich edit: the edit accessor and the rich edit accessor both can serve
  // it; the rich edit accessor, registered later, is asked first.
  QLineEdit line;
  auto* rich = new TNRichEdit(&line);
  EXPECT_TRUE(TTextAccessorEdit::Class().CanHandle(EditorHandle(static_cast<QObject*>(&line))));
  auto accessor = TTextAccessor::CreateAccessor(&line, false, false);
  EXPECT_EQ(accessor->ClassName(), u"TTextAccessorRichEd"_s);
  EXPECT_EQ(accessor->Editor(), EditorHandle(static_cast<QObject*>(rich)));

  // Without the rich edit accessor the edit accessor takes it.
  UnregisterTextAccessor(TTextAccessorRichEd::Class().name);
  EXPECT_EQ(TTextAccessor::CreateAccessor(&line, false, false)->ClassName(), u"TTextAccessorEdit"_s);
  // Registered again so that finalize() in TearDown() finds the class in the registry.
  RegisterTextAccessor(TTextAccessorRichEd::Class());
}

TEST_F(WidgetAccessorTest, OnlyThePlainMemoIsServed) {
  // The subclass adds nothing, so only its type can be the reason for the refusal.
  class DerivedMemo : public QPlainTextEdit {};
  DerivedMemo memo;
  try {
    (void)TTextAccessor::CreateAccessor(&memo, false, false);
    FAIL() << "a derived memo was served";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains(u"wird von TTextAccessor nicht unterstützt"_s));
  }
}

TEST_F(WidgetAccessorTest, EditTakesALineOnlyWhenEmpty) {
  QLineEdit line;
  line.setText(u"da"_s);
  auto ed = TTextAccessor::CreateAccessor(&line, false, false);
  // The text is not empty, so the line is dropped and Modified() stays false.
  ed->AddLine(u"neu"_s);
  EXPECT_EQ(line.text(), u"da"_s);
  EXPECT_FALSE(ed->Modified());
  line.clear();
  ed->AddLine(u"neu"_s);
  EXPECT_EQ(line.text(), u"neu"_s);
  EXPECT_TRUE(ed->Modified());
  // Positions count from 0: from 1 to the end of "neu" is "eu".
  ed->SetSelStart(1);
  ed->SetSelLength(TTextAccessor::kSelectToEnd);
  EXPECT_EQ(ed->SelText(), u"eu"_s);
}

TEST_F(WidgetAccessorTest, MemoCountsLineBreaksTwiceAndUnwrapsOnACopy) {
  QPlainTextEdit memo;
  memo.resize(40, 200);
  memo.setLineWrapMode(QPlainTextEdit::WidgetWidth);
  memo.setPlainText(u"ab\ncd"_s);
  {
    auto ed = TTextAccessor::CreateAccessor(&memo, true, false);
    EXPECT_EQ(ed->Text(), u"ab\r\ncd"_s);
    EXPECT_EQ(ed->TextLen(), 6);
    EXPECT_EQ(ed->Lines().Count(), 2);
    EXPECT_EQ(ed->LineIndex(1), 4);
    EXPECT_EQ(ed->LineFromChar(5), 1);
    // Four characters from 1 are "b", \r, \n and "c"; replacing them with X joins the two lines to
    // "aXd".
    ed->SetSelStart(1);
    ed->SetSelLength(4);
    EXPECT_EQ(ed->SelText(), u"b\r\nc"_s);
    ed->SetSelText(u"X"_s);
  }
  EXPECT_EQ(memo.toPlainText(), u"aXd"_s);

  memo.setReadOnly(true);
  {
    auto ed = TTextAccessor::CreateAccessor(&memo, true, false);
    // The new text stays on the copy. The selection of one character at 1 is applied to the
    // unchanged "aXd" and so covers "X".
    ed->SetText(u"neu"_s);
    ed->SetSelStart(1);
    ed->SetSelLength(1);
  }
  EXPECT_EQ(memo.toPlainText(), u"aXd"_s);  // read-only: only the selection comes back
  EXPECT_EQ(memo.textCursor().selectedText(), u"X"_s);
}

TEST_F(WidgetAccessorTest, RichEditUnwrapsOnACopyAndGivesBackWhatChanged) {
  TNRichEdit rich;
  rich.resize(60, 300);
  rich.SetWordWrap(true);
  rich.SetRTF("{\\rtf1\\ansi {\\b eins zwei drei vier fuenf sechs}\\par}");
  const QByteArray before = rich.RTF();
  {
    auto ed = TTextAccessor::CreateAccessor(&rich, true, false);
    EXPECT_EQ(ed->Lines().Count(), 1);  // one line per paragraph on the copy
    // "eins " takes positions 0 to 4, so four characters from 5 are "zwei".
    ed->SetSelStart(5);
    ed->SetSelLength(4);
  }
  // Moving the selection alone must leave the RTF identical to the byte, bold run included.
  EXPECT_EQ(rich.RTF(), before);
  EXPECT_EQ(rich.SelText(), u"zwei"_s);
  {
    auto ed = TTextAccessor::CreateAccessor(&rich, true, false);
    ed->SetSelStart(0);
    ed->SetSelLength(4);
    ed->SetSelText(u"EINS"_s);
  }
  EXPECT_TRUE(rich.NText().startsWith(u"EINS zwei"_s));
  // The selection that comes back covers the replacement text, not an empty caret behind it.
  EXPECT_EQ(rich.SelText(), u"EINS"_s);
}

TEST_F(WidgetAccessorTest, RemoveContinuousIndentsOnTheRichEdit) {
  TNRichEdit rich;
  rich.SetRTF("{\\rtf1\\ansi\\pard\\li567\\ri200 eins\\par zwei\\par}");
  auto ed = TTextAccessor::CreateAccessor(&rich, false, false);
  // The first argument clears the left indent and the second would clear the right one, so 567
  // becomes 0 and 200 stays.
  ed->RemoveContinuousIndents(true, false);
  rich.SetSelPosLen(0, 0);
  EXPECT_EQ(rich.NParagraph().LeftIndent(), 0);
  EXPECT_EQ(rich.NParagraph().RightIndent(), 200);
  ed->SelAttributes().SetFontBold(true);
  EXPECT_TRUE(ed->SelAttributes().FontBold());
  EXPECT_EQ(ed->Abilities(), TextAbility(taFormatedText) | TextAbility(taGraphic));
}

}  // namespace
