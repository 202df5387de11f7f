/*
 * Checks the window that lists a bid's totals, and the function that turns stored column widths
 * into usable ones. The window tests load a small tender into a temporary settings folder, enter
 * three unit prices through the bidder's data, then call SetProject and ShowSums to fill the list.
 * Closing the window writes the column widths to the settings and constructing one reads them
 * back, so the settings entry is state that passes from one window to the next.
 */
#include "app/widgets/USums.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "app/UGlobals.h"
#include "app/UProject.h"
#include "app/tests/FolderSettings.h"
#include "app/widgets/tests/MainTestApp.h"
#include "foundation/Utils.HierPars.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "testsupport/TestSupport.h"

using namespace Qt::StringLiterals;

namespace {

// Two rules at different levels: a list whose length differs from the column count is dropped
// whole, while in a list of the right length each entry stands for itself. So "abc" falls back to
// 150 and the empty entry to 375, yet the 200 between them is used.
TEST(SumsColumns, StoredWidthsApplyOnlyWhenTheyFitTheColumns) {
  const std::vector<int> design = {150, 125, 375, 175};
  struct Case {
    const char* name;
    QStringList stored;
    std::vector<int> widths;
  };
  const Case cases[] = {
      {"one entry per column", {u"10"_s, u"20"_s, u"30"_s, u"40"_s}, {10, 20, 30, 40}},
      {"under 5 becomes 5", {u"2"_s, u"0"_s, u"-7"_s, u"5"_s}, {5, 5, 5, 5}},
      {"no number keeps the width", {u"abc"_s, u"200"_s, QString(), u"175"_s}, {150, 200, 375, 175}},
      {"three entries keep the design", {u"10"_s, u"20"_s, u"30"_s}, design},
      {"five entries keep the design", {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s}, design},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ColumnWidthsFromSetting(c.stored, design), c.widths);
  }
}

// The sums window over the tests' DA XML tender with the bidder's prices: 01 {25.5 x 10.00,
// 3 x 20.00}, 02 {120 x 1.00}.
class SumsWindowTest : public testing::Test {
 protected:
  SumsWindowTest() {
    MainTestApp();
    apptest::UseFolderSettings(tmp_);
    proj_.Load(tmp_.Write(u"t.X83"_s, testsupport::ReadTestData(u"project/tender-3.3.X83"_s)));
    Price(u"01.0010"_s, 10);
    Price(u"01.0020"_s, 20);
    Price(u"02.0010"_s, 1);
  }
  // Runs before the members are destroyed, so the settings leave the folder while tmp_ still
  // exists.
  ~SumsWindowTest() override {
    SetSettingsLocation(ProgramSettingsLocation());
    FinalizeSettings();
  }
  // A void function of its own because ASSERT_NE returns from the function it stands in and cannot
  // be used in a constructor.
  void Price(const QString& no, int up) {
    TBQItem* item = Find(proj_.BQ(), no);
    ASSERT_NE(item, nullptr) << no.toStdString();
    TBQBiddData* bid = item->GetBiddData(proj_.BidderID().Value());
    bid->FUP().SetAsCurrency(Currency::FromInt(up));
    bid->Post();
  }
  // Searches depth first, testing an item before its children, and returns null if nothing
  // matches. Dots are removed on both sides, so "01.0010" is compared as "010010"; the copy of no
  // is needed because remove changes the string in place.
  static TBQItem* Find(TBQItem* item, const QString& no) {
    for (TBQItem* c = item->FirstChild(); c != nullptr; c = c->NextSibling()) {
      if (c->FNo().AsString().remove(u'.') == QString(no).remove(u'.')) return c;
      if (TBQItem* found = Find(c, no)) return found;
    }
    return nullptr;
  }
  static QStringList Row(const QTreeWidget& list, int row) {
    QStringList texts;
    for (int column = 0; column < 4; ++column) texts << list.topLevelItem(row)->text(column);
    return texts;
  }

  testsupport::TempFolder tmp_;
  TDProject proj_;
};

TEST_F(SumsWindowTest, ListsTheBidTotalsWithTheBQRowsBold) {
  TwnSums form;
  form.SetProject(&proj_);
  form.ShowSums();
  const QTreeWidget& list = *form.lvSums;
  // Row dereferences topLevelItem, which is null for a row that does not exist, so the count is
  // asserted first.
  ASSERT_EQ(list.topLevelItemCount(), 5);
  // 25.5 x 10.00 + 3 x 20.00 = 255 + 60 = 315; with the 120 of the second section the BQ total in
  // row 2 is 435.
  EXPECT_EQ(Row(list, 0).mid(2), (QStringList{u"Trockenbau"_s, u"315,00 €"_s}));
  EXPECT_EQ(Row(list, 1).mid(2), (QStringList{u"Malerarbeiten"_s, u"120,00 €"_s}));
  EXPECT_EQ(Row(list, 2)[3], u"435,00 €"_s);
  EXPECT_EQ(Row(list, 4)[0], u"Brutto"_s);
  for (int row = 0; row < 5; ++row) {
    const bool bold = row == 2 || row == 4;
    SCOPED_TRACE(row);
    EXPECT_EQ(list.topLevelItem(row)->font(3).bold(), bold);
    EXPECT_EQ(list.topLevelItem(row)->data(0, Qt::UserRole).toBool(), bold);
    EXPECT_EQ(list.topLevelItem(row)->textAlignment(3) & Qt::AlignRight, Qt::AlignRight);
  }
  EXPECT_EQ(form.windowTitle(), u"Summen P-43 Umbau Schule"_s);
}

// A large tender: the totals at the end of the list are in view when the window opens; the button and
// Escape close it and keep its widths.
TEST_F(SumsWindowTest, TheTotalsAreInViewAndTheWindowClosesByButtonOrEscape) {
  for (const bool by_escape : {false, true}) {
    SCOPED_TRACE(by_escape ? "Escape" : "button");
    TwnSums form;
    form.SetProject(&proj_);
    form.ShowSums();
    // Inserting at index 0 pushes the real rows down, so the gross total remains the last row, far
    // below what a window 400 pixels high can show at once.
    for (int i = 0; i < 300; ++i)  // the rows of many sections before the totals
      form.lvSums->insertTopLevelItem(0,
                                      new QTreeWidgetItem({u"Summe Titel"_s, QString::number(i), u"T"_s, u"1,00 €"_s}));
    form.resize(846, 400);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QApplication::processEvents();
    QTreeWidgetItem* gross = form.lvSums->topLevelItem(form.lvSums->topLevelItemCount() - 1);
    ASSERT_EQ(gross->text(0), u"Brutto"_s);
    // The rectangle is in viewport coordinates: a negative top means scrolled out above, a bottom
    // beyond the viewport height means below.
    const QRect shown = form.lvSums->visualItemRect(gross);
    EXPECT_GE(shown.top(), 0);
    EXPECT_LE(shown.bottom(), form.lvSums->viewport()->height()) << "the gross total is in view";
    form.lvSums->setColumnWidth(2, 333);
    if (by_escape) {
      QTest::keyClick(form.lvSums, Qt::Key_Escape);
    } else {
      ASSERT_NE(form.btClose->button(QDialogButtonBox::Close), nullptr);
      EXPECT_EQ(form.btClose->button(QDialogButtonBox::Close)->text(), u"Schließen"_s);
      form.btClose->button(QDialogButtonBox::Close)->click();
    }
    EXPECT_FALSE(form.isVisible());
    TCustomEntry* cols = nullptr;
    ASSERT_TRUE(TryGetSettingsEntry({u"wnSums"_s, u"lvSums"_s, u"Cols"_s}, cols));
    EXPECT_EQ(cols->GetAsStruct().value(2), u"333"_s);
    // An empty list does not match four columns, so the second pass starts from the design widths
    // and its 333 cannot be left over from the first.
    cols->SetAsStruct({});
  }
}

TEST_F(SumsWindowTest, ColumnWidthsComeBackFromTheSettings) {
  {
    TwnSums form;
    // The window is neither filled nor shown; closing it must still store all four widths, the
    // three untouched ones at their design values.
    form.lvSums->setColumnWidth(2, 222);
    form.close();
  }
  TCustomEntry* cols = nullptr;
  ASSERT_TRUE(TryGetSettingsEntry({u"wnSums"_s, u"lvSums"_s, u"Cols"_s}, cols));
  EXPECT_EQ(cols->GetAsStruct(), (QStringList{u"150"_s, u"125"_s, u"222"_s, u"175"_s}));
  // Covers each rule on the way back in: 2 is raised to 5, "x" keeps the design width 125, and 300
  // and 90 are taken as they are.
  cols->SetAsStruct({u"2"_s, u"x"_s, u"300"_s, u"90"_s});
  TwnSums again;
  EXPECT_EQ(again.lvSums->columnWidth(0), 5);
  EXPECT_EQ(again.lvSums->columnWidth(1), 125);
  EXPECT_EQ(again.lvSums->columnWidth(2), 300);
  EXPECT_EQ(again.lvSums->columnWidth(3), 90);
}

}  // namespace
