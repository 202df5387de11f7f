/*
 * Feeds keys, pastes and mouse events to the program's small controls, or sets their properties,
 * and reads back text, notes, geometry, visibility or painted pixels. Events are sent directly to
 * the widget, so their effect can be checked on the next line without an event loop; only menus
 * and modal windows need a timer to close them. Every test reaches MainTestApp() before it makes a
 * widget, the tool bar tests through a member of their fixture. The decimal separator and the
 * settings location are program-wide: the two tests that change them put them back before they
 * end.
 */
#include <optional>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include "app/UGlobals.h"
#include "app/tests/FolderSettings.h"
#include "app/widgets/AlEdit.h"
#include "app/widgets/QZToolBar.h"
#include "app/widgets/QZToolPanelConfig.h"
#include "app/widgets/SbtEx.h"
#include "app/widgets/TPSpacer.h"
#include "app/widgets/Utils.Vcl.Fct.h"
#include "app/widgets/tests/MainTestApp.h"
#include "foundation/FormatSettings.h"
#include "testsupport/TestSupport.h"

using namespace Qt::StringLiterals;

namespace {

// ---- Numeric edit ----

void Type(QWidget& w, QChar c) {
  // The key code is 0, so the edit can judge the key only by its text, the one character given
  // here.
  QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
  QCoreApplication::sendEvent(&w, &press);
}

TEST(AlNumEdit, KeepsOnlyTheCharactersOfItsKind) {
  MainTestApp();
  struct Case {
    TValueKind kind;
    QString typed, kept;
  };
  // The filter judges single characters, not the number they form. As vkInt "1,5e-3" loses the
  // comma and the e but keeps the minus, which leaves "15-3"; vkCardinal drops the sign as well,
  // so "-12,E3" becomes "123".
  const Case cases[] = {
      {vkFloat, u"1,5"_s, u"1,5"_s},
      {vkFloat, u"-2e3x"_s, u"-2e3"_s},
      {vkFloat, u"1.250,50 €"_s, u"1.250,50 €"_s},  // as the grid shows an amount
      {vkFloat, u"12a,5b"_s, u"12,5"_s},
      {vkInt, u"1.000"_s, u"1000"_s},
      {vkInt, u"1,5e-3"_s, u"15-3"_s},
      {vkInt, u"+7€"_s, u"+7"_s},
      {vkCardinal, u"-12,E3"_s, u"123"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    // A new edit for each case, since typing adds to the text already there.
    TAlNumEdit edit;
    edit.SetValueKind(c.kind);
    for (const QChar ch : c.typed) Type(edit, ch);
    EXPECT_EQ(edit.text(), c.kept);
  }
}

TEST(AlNumEdit, DecimalSeparatorComesFromTheProgramSettings) {
  MainTestApp();
  // Kept for the end of the test: a changed separator would otherwise reach every later test in
  // this process that types or pastes a number.
  const FormatSettings saved = ProgramFormatSettings();
  FormatSettings dot = saved;
  dot.DecimalSeparator = u'.';
  SetProgramFormatSettings(dot);
  TAlNumEdit edit;
  // With the dot as decimal separator the comma is dropped as it is typed: 1, 5, dot and 2 remain.
  for (const QChar ch : u"1,5.2"_s) Type(edit, ch);
  SetProgramFormatSettings(saved);
  EXPECT_EQ(edit.text(), u"15.2"_s);
}

// Two spreadsheet cells pasted into a unit price became one number: "12,50<Tab>3" gave 12,503, the
// filter having dropped the separator; a text with letters was pasted with its letters dropped and
// then quoted so. A paste is one value, taken whole, or refused with a note that quotes it as pasted;
// the edit keeps its text.
TEST(AlNumEdit, APasteIsOneValueTakenWholeOrRefusedWithANote) {
  MainTestApp();
  struct Case {
    const char* what;
    TValueKind kind;
    QString pasted;
    QString text;  // the edit's text afterwards; it held "9" with nothing selected
    QString note;  // empty: none
  };
  // A line break at the end does not make a second value: "12,50\r\n" is pasted as 12,50, and
  // "12,50\n7\n" counts as two values, not three. The note shows the tab or line break between two
  // values as " | ". What is refused leaves the "9" alone, what is taken goes in behind it.
  const Case cases[] = {
      {"a copied cell: its line break dropped", vkFloat, u"12,50\r\n"_s, u"912,50"_s, QString()},
      {"blanks around it", vkFloat, u" 1.250,50 € "_s, u"91.250,50 €"_s, QString()},
      {"two cells of a row", vkFloat, u"12,50\t3"_s, u"9"_s,
       u"Der eingefügte Text \"12,50 | 3\" enthält mehr als einen Wert und wurde nicht übernommen. Bitte einen "
       u"Wert einfügen."_s},
      {"two cells of a column", vkFloat, u"12,50\n7\n"_s, u"9"_s,
       u"Der eingefügte Text \"12,50 | 7\" enthält mehr als einen Wert und wurde nicht übernommen. Bitte einen "
       u"Wert einfügen."_s},
      {"letters", vkFloat, u"ca. 12,50 EUR"_s, u"9"_s,
       u"Der eingefügte Text \"ca. 12,50 EUR\" ist keine Zahl und wurde nicht übernommen. Eine Zahl wird so "
       u"geschrieben: 1.234,50"_s},
      {"a letter among the digits of an integer", vkInt, u"12a3"_s, u"9"_s,
       u"Der eingefügte Text \"12a3\" ist keine Zahl und wurde nicht übernommen. Eine Zahl wird so geschrieben: "
       u"1.234,50"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TAlNumEdit edit;
    edit.SetValueKind(c.kind);
    // setText leaves the cursor behind the 9 with nothing selected, so an accepted paste is
    // appended: 9 and 12,50 give "912,50".
    edit.setText(u"9"_s);
    QStringList notes;
    QObject::connect(&edit, &TPasteEdit::PasteNote, [&notes](const QString& note) { notes << note; });
    edit.Paste(c.pasted);
    EXPECT_EQ(edit.text(), c.text);
    EXPECT_EQ(notes, c.note.isEmpty() ? QStringList() : QStringList{c.note});
  }

  // Ctrl+V takes the same way.
  QApplication::clipboard()->setText(u"12,50\t3"_s);
  // Where the clipboard does not give back what was put in, Ctrl+V would prove nothing. The cases
  // above have already run by then, so the skip leaves out only the keyboard part.
  if (QApplication::clipboard()->text() != u"12,50\t3"_s) GTEST_SKIP() << "no clipboard on this platform";
  TAlNumEdit pasted;
  int notes = 0;
  QObject::connect(&pasted, &TPasteEdit::PasteNote, [&notes] { ++notes; });
  QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QString());
  QCoreApplication::sendEvent(&pasted, &paste);
  // This edit started empty, so a refused paste leaves it empty; without the refusal the filter
  // would have left 12,503.
  EXPECT_EQ(pasted.text(), QString());
  EXPECT_EQ(notes, 1);
}

// A field of the cover sheet stops at the length the bid file takes: a paste was cut there without
// a word ("+49 (0)221 / 123 456-0" lost its "-0"). What is left out is said.
TEST(PasteEdit, APasteCutToTheFieldsLengthSaysWhatWasLeftOut) {
  MainTestApp();
  TPasteEdit edit;
  // The number without its extension has exactly 20 characters and just fits; with "-0" it has 22,
  // so the last two are cut.
  edit.setMaxLength(20);
  QStringList notes;
  QObject::connect(&edit, &TPasteEdit::PasteNote, [&notes](const QString& note) { notes << note; });
  edit.Paste(u"+49 (0)221 / 123 456"_s);
  EXPECT_EQ(edit.text(), u"+49 (0)221 / 123 456"_s);
  EXPECT_TRUE(notes.isEmpty());
  // The field is full now. With everything selected the second paste replaces the 20 characters;
  // without the selection there would be no room for any of it.
  edit.selectAll();
  edit.Paste(u"+49 (0)221 / 123 456-0"_s);
  EXPECT_EQ(edit.text(), u"+49 (0)221 / 123 456"_s);
  EXPECT_EQ(notes, QStringList{u"Das Feld nimmt höchstens 20 Zeichen auf: vom eingefügten Text \"+49 (0)221 / 123 "
                               u"456-0\" wurde \"-0\" weggelassen."_s});
}

// ---- Speed button ----

TEST(SpeedButtonEx, ArrowOpensTheMenuWithoutTheClick) {
  MainTestApp();
  QWidget parent;
  QMenu menu;
  menu.addAction(u"Eintrag"_s);
  QAction action(u"Öffnen"_s);
  int triggered = 0, shown = 0;
  QObject::connect(&action, &QAction::triggered, [&] { ++triggered; });
  auto* button = new TSpeedButtonEx(&parent);
  button->SetAction(&action);
  button->SetMenu(&menu);
  button->OnShowMenu = [&](TSpeedButtonEx&) { ++shown; };
  button->setFixedSize(40, 25);
  parent.show();
  // The menu runs its own loop: close it as soon as it is up.
  QObject::connect(&menu, &QMenu::aboutToShow, &menu, [&] { QTimer::singleShot(0, &menu, &QMenu::close); });
  // Three pixels from the right edge: x is 37 of 40 and y is 12 of 25, inside the strip that opens
  // the menu.
  const QPoint arrow(button->width() - 3, button->height() / 2);
  QMouseEvent press(QEvent::MouseButtonPress, arrow, button->mapToGlobal(arrow), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(button, &press);
  // The release belongs to the check as well: an action could fire on press or on release, and the
  // count of 0 below covers both.
  QMouseEvent release(QEvent::MouseButtonRelease, arrow, button->mapToGlobal(arrow), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(button, &release);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(triggered, 0);
  // click() carries no mouse position, so it triggers the action and leaves the menu closed.
  button->click();  // the main part
  EXPECT_EQ(triggered, 1);
  EXPECT_EQ(shown, 1);
}

TEST(SpeedButtonEx, TakesOnlyTheAllowedAndChangedPropertiesOfItsAction) {
  MainTestApp();
  QAction action(u"Drucken"_s);
  action.setToolTip(u"Drucken"_s);
  TSpeedButtonEx button;
  button.setToolTip(u"Eigener Hinweis"_s);  // set before linking: kept
  button.SetAction(&action);
  EXPECT_EQ(button.toolTip(), u"Eigener Hinweis"_s);
  EXPECT_TRUE(button.text().isEmpty()) << "the caption is not linked by default";
  // The action reports a change without saying which property changed. The button has to compare
  // for itself, or its own hint would be overwritten here by "Drucken".
  action.setEnabled(false);
  EXPECT_FALSE(button.isEnabled());
  EXPECT_EQ(button.toolTip(), u"Eigener Hinweis"_s) << "only what changed is taken over";
  action.setToolTip(u"Neu"_s);
  EXPECT_EQ(button.toolTip(), u"Neu"_s);
  // The new set replaces the old one, so the caption is now the only linked property. The button
  // was disabled while that link still held, and stays so although the action is enabled again
  // below.
  button.SetAllowActionChange(AacBit(aacCaption));
  action.setText(u"Druck"_s);
  action.setEnabled(true);
  EXPECT_EQ(button.text(), u"Druck"_s);
  EXPECT_FALSE(button.isEnabled()) << "enabled is no longer linked";
}

// ---- Spacer ----

TEST(Spacer, DrawsOnlyAsADividerWideEnough) {
  MainTestApp();
  struct Case {
    bool divider, flat;
    int width;
    bool draws;
  };
  // Being a divider is not enough: a flat one still draws at a width of 2, one that is not flat
  // draws nothing at 1. Without the divider property even a width of 12 stays empty.
  const Case cases[] = {
      {true, false, 12, true}, {true, true, 2, true}, {true, false, 1, false}, {false, false, 12, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "divider " << c.divider << " flat " << c.flat << " width " << c.width);
    TSpacer spacer;
    spacer.SetDivider(c.divider);
    spacer.SetFlat(c.flat);
    spacer.resize(c.width, 25);
    QImage image(spacer.size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; cleared to transparent, any alpha other than 0 must
    // come from the spacer.
    image.fill(Qt::transparent);
    // Empty flags leave out the window background, which render() paints by default and which
    // would make every case look drawn.
    spacer.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    bool painted = false;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) painted |= qAlpha(image.pixel(x, y)) != 0;
    }
    EXPECT_EQ(painted, c.draws);
  }
}

// ---- Tool bar ----

// A bar on a panel of its own; Add puts a fixed-size control in, Place lays the panel out at a width.
class ToolBarTest : public testing::Test {
 protected:
  ToolBarTest() { bar_ = new TQZ_ToolBar(&panel_); }
  // Controls are numbered in the order they are added, from 0; the tests reach them by that number
  // through Items().
  QWidget* Add(int w, int h, TToolPosition position = tpTop, int32_t group = 0) {
    auto* control = new QWidget(&panel_);
    control->setFixedSize(w, h);
    bar_->AddControl(control, position, group);
    return control;
  }
  // Lays out at once without showing the panel. As the panel is not shown, the tests ask
  // isHidden(), which tells a control's own state; isVisible() would be false for all of them.
  void Place(int width) { bar_->setGeometry(QRect(0, 0, width, 200)); }
  QApplication& app_ = MainTestApp();  // before the first widget
  QWidget panel_;
  TQZ_ToolBar* bar_;
};

TEST_F(ToolBarTest, PlacesControlsAcrossTheRow) {
  // The row is 30 high and the controls 20, so 10 are left over: none above the top one, 5 above
  // the centred one, 10 above the bottom one.
  bar_->SetRowMinSize(30);
  QWidget* top = Add(20, 20, tpTop);
  QWidget* centre = Add(20, 20, tpCenter);
  QWidget* bottom = Add(20, 20, tpBottom);
  Place(300);
  EXPECT_EQ(top->geometry(), QRect(0, 0, 20, 20));
  EXPECT_EQ(centre->geometry(), QRect(20, 5, 20, 20));
  EXPECT_EQ(bottom->geometry(), QRect(40, 10, 20, 20));
}

TEST_F(ToolBarTest, WrapsOnlyWhenAsked) {
  bar_->SetRowDistance(2);
  QWidget* a = Add(40, 20);
  QWidget* b = Add(40, 20);
  QWidget* wide = Add(200, 20);
  // Without Wrap: one row however narrow.
  Place(50);
  EXPECT_EQ(b->y(), 0);
  EXPECT_EQ(wide->geometry(), QRect(80, 0, 200, 20));
  // With Wrap: b moves down; the control wider than the bar stands alone in its row.
  bar_->SetWrap(true);
  Place(50);
  EXPECT_EQ(a->pos(), QPoint(0, 0));
  EXPECT_EQ(b->pos(), QPoint(0, 22));
  EXPECT_EQ(wide->pos(), QPoint(0, 44));
  // Three rows of 20 and two distances of 2 make 64. At 400 the widths 40 + 40 + 200 = 280 fit
  // into one row of 20.
  EXPECT_EQ(bar_->heightForWidth(50), 64);
  EXPECT_EQ(bar_->heightForWidth(400), 20);
  // An item that asks for a new row gets one even without Wrap.
  bar_->SetWrap(false);
  // Item 1 is b. The break comes before it, and the wide control follows it in the same row at x =
  // 40.
  bar_->Items(1).Wrap = true;
  Place(400);
  EXPECT_EQ(b->pos(), QPoint(0, 22));
  EXPECT_EQ(wide->pos(), QPoint(40, 22));
}

TEST_F(ToolBarTest, GroupSpacerFollowsItsGroup) {
  QWidget* first = Add(20, 20, tpTop, 1);
  auto* spacer = new TSpacer(&panel_);
  bar_->AddControl(spacer, tpTop, 1);
  QWidget* fixed = Add(20, 20);
  bar_->Items(2).MayInvisible = false;
  first->hide();
  fixed->hide();
  // Visibility is settled during layout, so each change of it needs another Place before the
  // check. The spacer's only companion in group 1 is hidden; the third control is in group 0 and
  // has no say in it.
  Place(300);
  EXPECT_TRUE(spacer->isHidden());
  EXPECT_FALSE(fixed->isHidden()) << "a control that may not be hidden is shown again";
  first->show();
  Place(300);
  EXPECT_FALSE(spacer->isHidden());
  EXPECT_EQ(bar_->VisibleItemsStr(), QString());  // the controls have no names
}

TEST_F(ToolBarTest, VisibleItemsByName) {
  QWidget* a = Add(20, 20);
  a->setObjectName(u"sbtA"_s);
  QWidget* b = Add(20, 20);
  b->setObjectName(u"sbtB"_s);
  // Names are matched without regard to case and unknown ones are passed over. What the list does
  // not name is hidden, so an empty list hides both; the list read back has the control's own
  // spelling.
  bar_->SetVisibleItemsStr(u"SBTB;unbekannt"_s);
  EXPECT_TRUE(a->isHidden());
  EXPECT_FALSE(b->isHidden());
  EXPECT_EQ(bar_->VisibleItemsStr(), u"sbtB"_s);
  bar_->SetVisibleItemsStr(QString());
  EXPECT_TRUE(b->isHidden());
}

TEST_F(ToolBarTest, BackgroundKindsGoOnThePanelsPalette) {
  panel_.resize(100, 40);
  EXPECT_EQ(bar_->PaintKind(), pkDefault);
  EXPECT_EQ(bar_->GradientStart(), QColor(Qt::white));
  bar_->SetGradientStart(QColor(255, 0, 0));
  bar_->SetPaintKind(pkGradient);
  EXPECT_TRUE(panel_.autoFillBackground());
  const QImage shot = panel_.grab().toImage();
  // Asked of the application, not of the panel, whose own palette the bar has just changed. This
  // is the colour the gradient has to end in.
  const QColor window = QApplication::palette(&panel_).color(QPalette::Window);
  const QColor top = shot.pixelColor(50, 0);
  const QColor bottom = shot.pixelColor(50, shot.height() - 1);
  EXPECT_GT(top.red(), 240);
  EXPECT_LT(top.green(), 40);
  // The last of the 40 rows lies just short of the gradient's end, hence a tolerance instead of
  // equality.
  EXPECT_NEAR(bottom.red(), window.red(), 12);
  EXPECT_NEAR(bottom.green(), window.green(), 12);
  bar_->SetPaintKind(pkThemed);
  EXPECT_EQ(panel_.palette().window().gradient()->stops().front().second,
            panel_.style()->standardPalette().color(QPalette::Light));
  bar_->SetPaintKind(pkDefault);
  EXPECT_FALSE(panel_.autoFillBackground()) << "the parent shows through";
  EXPECT_EQ(panel_.palette().window().gradient(), nullptr);
}

TEST_F(ToolBarTest, ConfigurationListsWhatMayBeHiddenAndAppliesTheChecks) {
  testsupport::TempFolder tmp;
  apptest::UseFolderSettings(tmp);
  QWidget* a = Add(20, 20, tpTop, 1);
  a->setObjectName(u"sbtA"_s);
  a->setToolTip(u"Öffnen"_s);
  QWidget* b = Add(20, 20, tpTop, 1);
  b->setObjectName(u"sbtB"_s);
  b->setToolTip(u"Speichern"_s);
  auto* spacer = new TSpacer(&panel_);
  bar_->AddControl(spacer, tpTop, 1);
  QWidget* fixed = Add(20, 20);
  fixed->setObjectName(u"sbtFest"_s);
  bar_->Items(3).MayInvisible = false;
  bar_->SetSettingsKey({u"wnProbe"_s}, u"ToolBar"_s);  // nothing stored: all stays as it is
  EXPECT_FALSE(a->isHidden());

  TwnQZToolPosConfig window;
  window.SetToolBar(bar_);
  ASSERT_EQ(window.lvSBT->count(), 2) << "no spacer and no control that must stay";
  EXPECT_EQ(window.lvSBT->item(0)->text(), u"Öffnen"_s);
  EXPECT_EQ(window.lvSBT->item(0)->checkState(), Qt::Checked);
  EXPECT_FALSE(window.lvSBT->item(0)->icon().isNull());
  int changed = 0;
  window.SetOnChanged([&] { ++changed; });
  window.lvSBT->item(0)->setCheckState(Qt::Unchecked);
  window.lvSBT->item(1)->setCheckState(Qt::Unchecked);
  window.btOk->click();
  // Two boxes were unchecked, but the callback comes once, for the OK.
  EXPECT_EQ(changed, 1);
  EXPECT_TRUE(a->isHidden());
  EXPECT_TRUE(b->isHidden());
  EXPECT_TRUE(spacer->isHidden()) << "a group without visible controls hides its spacer";
  EXPECT_FALSE(fixed->isHidden());
  // The default "-" tells a stored empty list from a missing entry. The control that must stay is
  // visible and yet not in the list.
  EXPECT_EQ(ReadSetting({u"wnProbe"_s}, u"ToolBar"_s, u"-"_s), QString());

  // The choice comes back from the settings; Cancel changes nothing.
  WriteSetting({u"wnProbe"_s}, u"ToolBar"_s, u"sbtB"_s);
  // Setting the same key again reads the stored list anew and applies it.
  bar_->SetSettingsKey({u"wnProbe"_s}, u"ToolBar"_s);
  EXPECT_TRUE(a->isHidden());
  EXPECT_FALSE(b->isHidden());
  TwnQZToolPosConfig cancelled;
  cancelled.SetToolBar(bar_);
  cancelled.lvSBT->item(1)->setCheckState(Qt::Unchecked);
  cancelled.Button2->click();
  EXPECT_FALSE(b->isHidden());

  // Modal: OK from the window that comes up.
  QTimer::singleShot(0, [] {
    // The two windows above still exist and are top-level as well, but were never shown;
    // isVisible() picks the modal one. The timer has to be set first, because ConfigureModal does
    // not return until its window is closed.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* open = qobject_cast<TwnQZToolPosConfig*>(w); open && open->isVisible()) open->btOk->click();
  });
  EXPECT_TRUE(bar_->ConfigureModal());
  // Puts the program-wide location back while the temporary folder still exists, so that no later
  // test reads or writes there.
  SetSettingsLocation(ProgramSettingsLocation());
  FinalizeSettings();
}

// ---- Dialog helpers ----

TEST(MessageDialogs, CheckBoxAsksToShowTheMessageAgain) {
  MainTestApp();
  auto box =
      CreateCheckBoxDialog(u"Nachlass"_s, mtInformation, QMessageBox::Ok, -1, -1, QMessageBox::Ok, QString(), true);
  EXPECT_EQ(box->windowTitle(), u"Information"_s);
  ASSERT_NE(box->checkBox(), nullptr);
  EXPECT_EQ(box->checkBox()->text(), u"Diese Information wieder anzeigen?"_s);
  EXPECT_TRUE(box->checkBox()->isChecked());
  // The position is given as top, then left: 10 and 20 put the window at x = 20, y = 10. A text of
  // its own replaces the standard one, which an empty string selects above.
  auto own = CreateCheckBoxDialog(u"x"_s, mtWarning, QMessageBox::Ok, 10, 20, QMessageBox::Ok, u"Nie wieder"_s, false);
  EXPECT_EQ(own->windowTitle(), u"Warnung"_s);
  EXPECT_EQ(own->checkBox()->text(), u"Nie wieder"_s);
  EXPECT_EQ(own->pos(), QPoint(20, 10));
  EXPECT_EQ(MsgDlgTypeCaption(mtError), u"Fehler"_s);
  EXPECT_EQ(MsgDlgTypeCaption(mtConfirmation), u"Bestätigen"_s);
  EXPECT_TRUE(CreateLogo().isNull());
}

}  // namespace
