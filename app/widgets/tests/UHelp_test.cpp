/*
 * Covers the help window with its topic tree and text pane, the license and about windows, and the
 * rule for the stored tree width. Apart from that rule's table, the tests share a fixture that
 * points the settings at a temporary folder and shows an owner widget for the windows. Selecting a
 * tree item fills or empties the pane, and the tree's width passes from one help window to the
 * next through the settings key TW.
 */
#include "app/widgets/UHelp.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <QTreeWidget>

#include "app/UGlobals.h"
#include "app/tests/FolderSettings.h"
#include "app/widgets/UAbout.h"
#include "app/widgets/ULicense.h"
#include "app/widgets/tests/MainTestApp.h"
#include "foundation/Utils.FileTools.h"
#include "testsupport/TestSupport.h"
#include "text/widgets/RichTextControl.h"

using namespace Qt::StringLiterals;

namespace {

// Surrounding blanks are ignored, and 90 is accepted although it is below the titles' 140, so 140
// is the fallback and not a minimum. Too small a number such as 12, a negative one, an empty value
// and a word all give 140.
TEST(HelpTreeWidth, StoredWidthTooNarrowToReadGivesTheTitlesWidth) {
  struct Case {
    QString stored;
    int width;
  };
  const Case cases[] = {{u"180"_s, 180}, {u" 90 "_s, 90},  {u"12"_s, 140},
                        {u"-3"_s, 140},  {QString(), 140}, {u"breit"_s, 140}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.toStdString());
    EXPECT_EQ(HelpTreeWidth(c.stored, 140), c.width);
  }
}

// The help window and its neighbours of the help menu on settings of the test's own.
class HelpWindowTest : public testing::Test {
 protected:
  HelpWindowTest() {
    MainTestApp();
    apptest::UseFolderSettings(tmp_);
    owner_.resize(800, 600);
    owner_.show();
  }
  ~HelpWindowTest() override {
    // The location goes back first, while tmp_ still exists, since members are destroyed only
    // after this body. Tests that run later then no longer use the temporary folder.
    SetSettingsLocation(ProgramSettingsLocation());
    FinalizeSettings();
  }

  QApplication& app_ = MainTestApp();  // before any widget member
  testsupport::TempFolder tmp_;
  QWidget owner_;
};

TEST_F(HelpWindowTest, OpenedTwiceIsOneWindowWithEveryTopic) {
  QPointer<TwnHelp> first = TwnHelp::ShowML(owner_);
  TwnHelp* second = TwnHelp::ShowML(owner_);
  EXPECT_EQ(first.data(), second);
  EXPECT_EQ(owner_.findChildren<TwnHelp*>().size(), 1);
  const QTreeWidgetItem* root = first->Tree->topLevelItem(0);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->text(0), u"Inhalt"_s);
  ASSERT_EQ(root->childCount(), 14);
  EXPECT_EQ(root->child(0)->text(0), u"Bieterprogramm Corvan"_s);
  EXPECT_EQ(root->child(13)->text(0), u"Einheitspreisanteile (Lohn, Material, Maschinen)"_s);
  // Every topic has a text of its own, and the first is shown at once.
  EXPECT_EQ(first->Tree->currentItem(), root->child(0));
  EXPECT_TRUE(first->reHelp->Editor().Text().contains(u"Angebot"_s));
  for (int i = 0; i < 14; ++i) {
    // Changing the current item is what loads the pane, and the text has to open with the item's
    // own caption, so a topic paired with another's text fails here.
    first->Tree->setCurrentItem(root->child(i));
    SCOPED_TRACE(i);
    EXPECT_TRUE(first->reHelp->Editor().Text().startsWith(root->child(i)->text(0)));
  }
  first->close();
  QApplication::processEvents();
  // processEvents need not carry out a deleteLater issued outside an event loop, so the deferred
  // deletion is sent by hand before the pointer is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());  // freed on close
}

TEST_F(HelpWindowTest, TheRootEmptiesThePane) {
  TwnHelp* help = TwnHelp::ShowML(owner_);
  ASSERT_FALSE(help->reHelp->Editor().Text().isEmpty());
  help->Tree->setCurrentItem(help->Tree->topLevelItem(0));
  EXPECT_TRUE(help->reHelp->Editor().Text().trimmed().isEmpty());
  help->close();
}

TEST_F(HelpWindowTest, TreeWidthIsKeptInTheSettings) {
  // A sliver stored by an older run gives way to a list as wide as its longest title.
  WriteSetting({u"wnHelp"_s}, u"TW"_s, u"12"_s);
  {
    // Lives only in this block: once it is destroyed, the 210 set on its splitter has to be in the
    // settings for the second window to read.
    TwnHelp help(&owner_);
    help.show();
    const int longest = help.Tree->fontMetrics().horizontalAdvance(TwnHelp::TopicCaption(13));
    EXPECT_GT(help.Splitter1->sizes().value(0), longest);
    EXPECT_GT(help.Splitter1->sizes().value(1), help.width() / 3) << "the text keeps most of the room";
    help.Splitter1->setSizes({210, 500});
  }
  EXPECT_EQ(ReadSetting({u"wnHelp"_s}, u"TW"_s, QString()), u"210"_s);
  TwnHelp again(&owner_);
  again.show();
  EXPECT_EQ(again.Splitter1->sizes().value(0), 210);
}

TEST_F(HelpWindowTest, TermsOfUseCarryTheirFiveHeadings) {
  TwnLicense license(&owner_);
  license.show();
  const QString text = license.reLicense->Editor().Text();
  for (const QString& heading : {u"1. Kostenlose Software zur Angebotserfassung"_s, u"2. Weitergabe an Dritte"_s,
                                 u"3. Verlinkung von Ihrer Homepage"_s, u"4. Verbesserungen / Erweiterungen"_s,
                                 u"5. Gewährleistungsausschluss / Haftungsbegrenzung"_s}) {
    EXPECT_TRUE(text.contains(heading)) << heading.toStdString();
  }
  EXPECT_TRUE(license.reLicense->Editor().ReadOnly());
  // A right click remembers the link for the menu; a click with Ctrl does nothing.
  license.LinkClick(u"https://example.org/a"_s, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_EQ(license.URL(), u"https://example.org/a"_s);
  license.PopupLink->hide();
  license.LinkClick(u"https://example.org/b"_s, Qt::RightButton, Qt::ControlModifier, QPoint(10, 10));
  EXPECT_EQ(license.URL(), u"https://example.org/a"_s);
}

TEST_F(HelpWindowTest, AboutShowsTheProgramVersionAndBuild) {
  TwnAbout about(&owner_);
  const QString version = GetFileVersionStr(GetModuleFileNameEx());
  // An empty version would let the next comparison pass on the bare prefix, so it is ruled out
  // first.
  ASSERT_FALSE(version.isEmpty());
  EXPECT_EQ(about.lbBuild->text(), u"Build: "_s + version);
  EXPECT_TRUE(about.lbVersion->text().startsWith(u"Version "_s));
  EXPECT_TRUE(about.lbWeb->text().isEmpty());  // no address before the settings name one
}

}  // namespace
