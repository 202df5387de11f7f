#include "app/widgets/UMain.Grid.h"

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <vector>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "app/UGlobals.h"
#include "app/UProject.h"
#include "app/tests/FolderSettings.h"
#include "app/widgets/UMain.Tree.h"
#include "app/widgets/tests/ItemEditInfos.h"
#include "app/widgets/tests/MainTestApp.h"
#include "foundation/Exceptions.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/tests/BQFixture.h"
#include "testsupport/TestSupport.h"
#include "text/Utils.RTF.Std.h"

using namespace Qt::StringLiterals;

namespace {

// ---- Which cells take typed values ----

struct EditCase {
  const char* what;
  TItemEditInfo info;
  TItemEntryKind row_kind;
  bool write_test_failed;
  bool editable[kItemGridColumnCount];
};

TEST(ItemCellEditableTest, OnlyQuantityUnitPriceAndDiscountOfAnItemsOwnRow) {
  const ItemEditInfos k;
  //                                                                 0  1  2  3  4  5  6  7  8  9
  const EditCase cases[] = {
      {"position", k.position, iekItem, false, {0, 0, 0, 0, 0, 0, 1, 0, 1, 0}},
      {"free quantity", k.free_quantity, iekItem, false, {0, 0, 0, 0, 1, 0, 1, 0, 1, 0}},
      {"split unit price", k.split, iekItem, false, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
      {"removed (own or parent)", k.Removed(k.free_quantity), iekItem, false, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"markup item", k.markup, iekItem, false, {0, 0, 0, 0, 1, 0, 0, 0, 1, 0}},
      {"section", k.section, iekItem, false, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
      {"section's sum row", k.section, iekSum, false, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"BQ's VAT row", k.section, iekVAT, false, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"BQ's gross row", k.section, iekGross, false, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"sub-description without free quantity", k.sub_descr, iekItem, false, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"remark", k.remark, iekItem, false, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"after a failed write test", k.free_quantity, iekItem, true, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"markup after a failed write test", k.markup, iekItem, true, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const EditCase& c : cases) {
    for (int column = -1; column <= kItemGridColumnCount; ++column) {
      const bool expected = column >= 0 && column < kItemGridColumnCount && c.editable[column];
      EXPECT_EQ(IsItemCellEditable(c.info, c.row_kind, column, c.write_test_failed), expected)
          << c.what << ", column " << column;
    }
  }
}

// ---- Tree and grid over an opened tender ----

// The DA XML tender (BQ; section 01 with two positions and a markup item on all; section 02 with one
// position) opened by the controller on settings of its own; Tree and Grid are built from it.
class ItemGridTest : public testing::Test {
 protected:
  ItemGridTest() {
    MainTestApp();
    apptest::UseFolderSettings(tmp_);
    proj_ = std::make_unique<TDProject>();
    proj_->Load(tmp_.Write(u"t.X83"_s, testsupport::ReadTestData(u"project/tender-3.3.X83"_s)));
    tree_.Build(proj_->Project());
  }
  ~ItemGridTest() override {
    grid_.reset();
    tree_.Clear();
    proj_.reset();
    SetSettingsLocation(ProgramSettingsLocation());
    FinalizeSettings();
  }
  TItemGridModel& Grid() {
    if (!grid_) {
      grid_ = std::make_unique<TItemGridModel>(*proj_, tree_);
      grid_->Build();
    }
    return *grid_;
  }
  // "kind no" of each grid row: "I 01.0010.", "S 01.", "V LV-43", "G LV-43".
  QStringList RowLayout() {
    QStringList rows;
    for (const TItemRec& rec : Grid().Items()) {
      static const char* const kKinds[] = {"I", "S", "V", "G"};
      rows << QString::fromLatin1(kKinds[rec.Kind]) + u' ' + rec.Item->FNo().AsString();
    }
    return rows;
  }
  TBQItem* Row(int index) { return Grid().GetRowItem(index); }

  testsupport::TempFolder tmp_;
  std::unique_ptr<TDProject> proj_;
  TBQTreeModel tree_;
  std::unique_ptr<TItemGridModel> grid_;
};

TEST_F(ItemGridTest, TreeFollowsTheBQAndPassesTheModelTester) {
  QAbstractItemModelTester tester(&tree_, QAbstractItemModelTester::FailureReportingMode::Fatal);
  ASSERT_EQ(tree_.rowCount(), 1);
  const QModelIndex bq = tree_.index(0, 0);
  ASSERT_EQ(tree_.rowCount(bq), 2);
  const QModelIndex s01 = tree_.index(0, 0, bq);
  EXPECT_EQ(tree_.rowCount(s01), 3);
  EXPECT_EQ(tree_.rowCount(tree_.index(1, 0, bq)), 1);
  // parent() gives back the index the child came from, at every level.
  const QModelIndex markup = tree_.index(2, 0, s01);
  EXPECT_EQ(tree_.parent(markup), s01);
  EXPECT_EQ(tree_.parent(s01), bq);
  EXPECT_FALSE(tree_.parent(bq).isValid());
  EXPECT_EQ(tree_.IndexOf(tree_.ItemOf(markup)), markup);
  // Number and short text joined by one blank; sections semi-bold, positions in the plain font.
  EXPECT_EQ(tree_.data(tree_.index(0, 0, s01)).toString(), u"01.0010. Wand aus Gipskarton"_s);
  EXPECT_EQ(tree_.data(s01, Qt::FontRole).value<QFont>().weight(), QFont::DemiBold);
  EXPECT_FALSE(tree_.data(markup, Qt::FontRole).isValid());
  EXPECT_EQ(tree_.TotalItemCount(), 7);
  EXPECT_EQ(tree_.StructItemCount(), 3);
  EXPECT_EQ(tree_.LVItemCount(), 1);
  // Outside indexes give nothing rather than crash.
  EXPECT_FALSE(tree_.index(5, 0).isValid());
  EXPECT_FALSE(tree_.index(0, 1, bq).isValid());
}

TEST_F(ItemGridTest, GridRowsAreItemsWithSumRowsAfterSectionsAndVATAndGrossAfterTheBQ) {
  QAbstractItemModelTester tester(&Grid(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  const QStringList expected = {u"I LV-43"_s,    u"I 01."_s,   u"I 01.0010."_s, u"I 01.0020."_s,
                                u"I 01.9000."_s, u"S 01."_s,   u"I 02."_s,      u"I 02.0010."_s,
                                u"S 02."_s,      u"S LV-43"_s, u"V LV-43"_s,    u"G LV-43"_s};
  EXPECT_EQ(RowLayout(), expected);
  EXPECT_EQ(Grid().columnCount(), kItemGridColumnCount);
  // Only the item's own row is in the dictionary; rows outside give no item.
  EXPECT_EQ(Grid().GetItemRow(Row(5)), 1);
  EXPECT_EQ(Grid().GetItemRow(Row(11)), 0);
  EXPECT_EQ(Grid().GetItemRow(nullptr), -1);
  EXPECT_EQ(Grid().GetRowItem(-1), nullptr);
  EXPECT_EQ(Grid().GetRowItem(12), nullptr);
  EXPECT_EQ(Grid().headerData(igcUP, Qt::Horizontal).toString(), u"EP"_s);
  EXPECT_EQ(Grid().headerData(igcAfterDiscount, Qt::Horizontal).toString(), u"nach Nachl."_s);
}

TEST_F(ItemGridTest, CellTextsOfTheOpenedTender) {
  Grid();
  EXPECT_EQ(Grid().CellText(2, igcRecognition), QString());  // positions show no kind
  EXPECT_EQ(Grid().CellText(2, igcNo), u"01.0010."_s);
  EXPECT_EQ(Grid().CellText(2, igcCaption), u"Wand aus Gipskarton"_s);
  EXPECT_EQ(Grid().CellText(2, igcQuantity), u"25,50"_s);
  EXPECT_EQ(Grid().CellText(2, igcUnit), u"m2"_s);
  EXPECT_EQ(Grid().CellText(2, igcUP), QString());  // no price yet
  EXPECT_EQ(Grid().CellText(2, igcTotal), QString());
  EXPECT_EQ(Grid().CellText(5, igcCaption), u"Trockenbau"_s);  // the sum row repeats its section
  EXPECT_EQ(Grid().CellText(11, igcRecognition), u"Brutto"_s);
  EXPECT_EQ(Grid().CellText(99, igcNo), QString());
}

TEST_F(ItemGridTest, FlagsAndColourFollowTheEditabilityOfTheRowsItem) {
  Grid();
  const auto editable = [this](int row, int column) {
    return Grid().flags(Grid().index(row, column)).testFlag(Qt::ItemIsEditable);
  };
  EXPECT_TRUE(editable(2, igcUP));
  EXPECT_TRUE(editable(2, igcDiscount));
  EXPECT_FALSE(editable(2, igcTotal));
  EXPECT_TRUE(editable(4, igcQuantity));   // the markup percentage
  EXPECT_FALSE(editable(5, igcDiscount));  // the section's sum row
  // The sum row shows the section's discount cell in the window colour all the same.
  const QBrush sum = Grid().data(Grid().index(5, igcDiscount), Qt::BackgroundRole).value<QBrush>();
  const QBrush fixed = Grid().data(Grid().index(5, igcTotal), Qt::BackgroundRole).value<QBrush>();
  EXPECT_NE(sum.color(), fixed.color());
}

// ---- Changes of the BQ's structure ----

// Tree and grid built anew after each change of the BQ's child lists agree with the lists: every
// item at its sibling place under its parent (index, parent, ChildrenOf, ParentOf), the grid rows
// in depth-first order with their sum, VAT and gross rows, and each item's own row.
class ItemGridStructureTest : public ItemGridTest {
 protected:
  void Rebuild() {
    tree_.Build(proj_->Project());
    Grid().Build();
  }
  void ExpectFollowsTheBQ() {
    std::vector<TItemRec> rows;
    int items = 0;
    std::function<void(TBQItem*, const QModelIndex&)> walk = [&](TBQItem* item, const QModelIndex& index) {
      ++items;
      ASSERT_EQ(tree_.ItemOf(index), item);
      EXPECT_EQ(tree_.IndexOf(item), index);
      EXPECT_EQ(Grid().GetItemRow(item), static_cast<int>(rows.size()));
      rows.push_back({item, iekItem});
      const std::span<TBQItem* const> children = tree_.ChildrenOf(item);
      int row = 0;
      for (TBQItem* child = item->FirstChild(); child != nullptr; child = child->NextSibling(), ++row) {
        const QModelIndex child_index = tree_.index(row, 0, index);
        ASSERT_LT(static_cast<size_t>(row), children.size());
        EXPECT_EQ(children[static_cast<size_t>(row)], child);
        EXPECT_EQ(tree_.parent(child_index), index);
        EXPECT_EQ(tree_.ParentOf(child), item);
        walk(child, child_index);
      }
      EXPECT_EQ(tree_.rowCount(index), row);
      EXPECT_EQ(children.size(), static_cast<size_t>(row));
      if (item->IsBQorStruct()) rows.push_back({item, iekSum});
      if (item->IsBQ()) {
        rows.push_back({item, iekVAT});
        rows.push_back({item, iekGross});
      }
    };
    int row = 0;
    for (TBQItem* bq = proj_->BQ(); bq != nullptr; bq = bq->NextSibling(), ++row) {
      EXPECT_EQ(tree_.ParentOf(bq), nullptr);
      walk(bq, tree_.index(row, 0));
    }
    EXPECT_EQ(tree_.rowCount(), row);
    EXPECT_EQ(tree_.TotalItemCount(), items);
    ASSERT_EQ(Grid().Items().size(), rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
      EXPECT_EQ(Grid().Items()[r].Item, rows[r].Item) << "row " << r;
      EXPECT_EQ(Grid().Items()[r].Kind, rows[r].Kind) << "row " << r;
    }
  }
  TBQItem* Child(TBQItem* parent, int index) {
    TBQItem* child = parent->FirstChild();
    for (; index > 0; --index) child = child->NextSibling();
    return child;
  }
};

TEST_F(ItemGridStructureTest, InsertedRemovedAndMovedItemsTakeTheirPlaceAtTheNextBuild) {
  QAbstractItemModelTester tree_tester(&tree_, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QAbstractItemModelTester grid_tester(&Grid(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  TBQItem* bq = proj_->BQ();
  TBQItem* s01 = Child(bq, 0);
  TBQItem* s02 = Child(bq, 1);
  struct Change {
    const char* what;
    std::function<void()> apply;
  };
  const Change changes[] = {
      {"as opened", [] {}},
      {"a position appended to 01", [&] { s01->Add(ikPosition); }},
      {"a position inserted before the second of 01", [&] { s01->Add(ikPosition)->MoveDirect(Child(s01, 1), s01); }},
      {"sub-descriptions below the first position (a third level)",
       [&] {
         Child(s01, 0)->Add(ikSubDescr);
         Child(s01, 0)->Add(ikSubDescr);
       }},
      {"the middle position of 01 removed", [&] { Child(s01, 2)->Delete(); }},
      {"02's position moved to the front of 01, 02 left empty",
       [&] { Child(s02, 0)->MoveDirect(s01->FirstChild(), s01); }},
      {"a section of 300 positions",
       [&] {
         TBQItem* s03 = bq->Add(ikStruct);
         for (int i = 0; i < 300; ++i) s03->Add(ikPosition);
       }},
      {"a second BQ with a section and a position",
       [&] { bq->CreateRelationItem(ikBQ)->Add(ikStruct)->Add(ikPosition); }},
      {"the first section moved behind the second", [&] { s01->MoveDirect(Child(bq, 2), bq); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    change.apply();
    Rebuild();
    ExpectFollowsTheBQ();
  }
  EXPECT_EQ(tree_.LVItemCount(), 2);
  // An item taken out of the BQ is no longer found.
  TBQItem* taken = Child(s01, 0);
  taken->Detach();
  Rebuild();
  ExpectFollowsTheBQ();
  EXPECT_FALSE(tree_.IndexOf(taken).isValid());
  EXPECT_EQ(tree_.ParentOf(taken), nullptr);
  EXPECT_TRUE(tree_.ChildrenOf(taken).empty());
  EXPECT_FALSE(tree_.IsComplete(taken));
  EXPECT_EQ(Grid().GetItemRow(taken), -1);
  taken->Free();
}

TEST_F(ItemGridStructureTest, ATenderOpenedAgainIsShownAndAClosedOneLeavesNothing) {
  QAbstractItemModelTester tester(&tree_, QAbstractItemModelTester::FailureReportingMode::Fatal);
  Grid();
  TBQItem* old_bq = proj_->BQ();
  tree_.Clear();
  Grid().Clear();
  EXPECT_EQ(tree_.rowCount(), 0);
  EXPECT_FALSE(tree_.IndexOf(old_bq).isValid());
  EXPECT_TRUE(tree_.ChildrenOf(nullptr).empty());
  EXPECT_EQ(Grid().rowCount(), 0);
  EXPECT_EQ(Grid().GetItemRow(old_bq), -1);
  // The other tender of the tests, opened by the same controller.
  proj_->Close();
  proj_->Load(tmp_.Write(u"c.X83"_s, testsupport::ReadTestData(u"project/calc-3.3.X83"_s)));
  Rebuild();
  ExpectFollowsTheBQ();
  EXPECT_EQ(Grid().rowCount(), 16);
}

// ---- Price entry ----

TEST_F(ItemGridTest, AUnitPriceTypedIntoColumn6IsPostedAndTheTotalsFollow) {
  QSignalSpy changed(&Grid(), &QAbstractItemModel::dataChanged);
  ASSERT_TRUE(Grid().PostEdit(2, igcUP, u" 12,5 "_s));
  EXPECT_EQ(Grid().EditText(2, igcUP), u"12,50"_s);
  EXPECT_EQ(Grid().CellText(2, igcTotal), u"318,75 €"_s);  // 25,5 m2 x 12,50
  EXPECT_EQ(Grid().CellText(5, igcTotal), u"318,75 €"_s);  // section 01
  EXPECT_EQ(Grid().CellText(9, igcTotal), u"318,75 €"_s);  // the BQ
  // The repaint covers the price and total columns of every row.
  ASSERT_FALSE(changed.isEmpty());
  const QModelIndex last_top = changed.last().at(0).value<QModelIndex>();
  const QModelIndex last_bottom = changed.last().at(1).value<QModelIndex>();
  EXPECT_EQ(last_top, Grid().index(0, igcUP));
  EXPECT_EQ(last_bottom, Grid().index(Grid().rowCount() - 1, igcAfterDiscount));
  // An empty text clears the price again.
  ASSERT_TRUE(Grid().PostEdit(2, igcUP, QString()));
  EXPECT_EQ(Grid().EditText(2, igcUP), QString());
  EXPECT_EQ(Grid().CellText(2, igcTotal), QString());
}

TEST_F(ItemGridTest, ATypedUnitPriceIsStoredRoundedAsItIsShown) {
  // The tender allows three unit-price decimals: the fourth is rounded away commercially.
  ASSERT_TRUE(Grid().PostEdit(2, igcUP, u"12,3445"_s));
  EXPECT_EQ(Grid().EditText(2, igcUP).toStdString(), "12,345");       // not 12,344: half rounds up
  EXPECT_EQ(Grid().CellText(2, igcTotal).toStdString(), "314,80 €");  // 25,5 x 12,345 = 314,7975
}

// A typed unit price went through four places first and was rounded again to the places taken:
// "12,34549" became 12,3455 and then 12,346 where three are taken. It is rounded once, half away
// from zero, from the digits typed, and the status bar names the value taken.
TEST_F(ItemGridTest, ATypedUnitPriceIsRoundedOnceFromTheDigitsTyped) {
  struct Case {
    QString typed;
    QString taken;  // the editor's text afterwards
    QString note;   // empty: nothing was lost
  };
  const QString note =
      u"Position 01.0010.: Der Wert \"%1\" (EP) hat mehr Nachkommastellen als das Projekt und wurde "
      u"als %2 übernommen."_s;
  const Case cases[] = {
      {u"12,34549"_s, u"12,345"_s, note.arg(u"12,34549"_s, u"12,345"_s)},
      {u"1.234,56749 €"_s, u"1234,567"_s, note.arg(u"1.234,56749 €"_s, u"1234,567"_s)},
      {u"-12,34549"_s, u"-12,345"_s, note.arg(u"-12,34549"_s, u"-12,345"_s)},
      {u"12,3445"_s, u"12,345"_s, note.arg(u"12,3445"_s, u"12,345"_s)},  // a tie: away from zero
      {u"1,234549E1"_s, u"12,345"_s, note.arg(u"1,234549E1"_s, u"12,345"_s)},
      {u"12,3450000"_s, u"12,345"_s, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    ASSERT_TRUE(Grid().PostEdit(2, igcUP, c.typed));
    EXPECT_EQ(Grid().EditText(2, igcUP), c.taken);
    EXPECT_EQ(TypedUPRoundedNote(*proj_, *Row(2), c.typed, u"EP"_s), c.note);
  }
}

// A typed price beyond the money range was refused as if it were no number ("'922337203685478' ist
// kein gültiger Gleitkommawert"): it is named as too large, and the price before stays.
TEST_F(ItemGridTest, APriceBeyondTheMoneyRangeIsNamedAsTooLarge) {
  ASSERT_TRUE(Grid().PostEdit(2, igcUP, u"20"_s));
  for (const QString& typed : {u"922.337.203.685.478"_s, u"1E20"_s, u"-922337203685478"_s}) {
    SCOPED_TRACE(typed.toStdString());
    QString message;
    try {
      Grid().PostEdit(2, igcUP, typed);
    } catch (const EConvertError& e) {
      message = e.Message();
    }
    EXPECT_EQ(message, u"Der Wert \""_s + typed + u"\" (EP) ist zu groß und wurde nicht übernommen."_s);
    EXPECT_EQ(Grid().EditText(2, igcUP), u"20,00"_s);
    EXPECT_EQ(Grid().CellText(9, igcTotal), u"510,00 €"_s);  // the BQ
  }
}

// A section's discount amount or lump sum was read through a double: "12,34499999999" was taken as
// 12,35 (the rounding's tolerance), and 1E20 was taken and left the section out of the BQ's sums.
// It is read as every typed amount is: exactly, rounded once, too large named.
TEST_F(ItemGridTest, ASectionsLumpSumIsReadAsEveryTypedAmount) {
  ASSERT_TRUE(Grid().PostEdit(2, igcUP, u"20"_s));  // section 01: 510,00
  TBQBiddData* section =
      Row(1)->BiddDataList()->GetBiddData(TBQBiddData::bdlkStandard, false, proj_->BidderID().Value());
  ASSERT_NE(section, nullptr);
  section->SetDiscountKind(dkLumpSum);
  ASSERT_TRUE(Grid().PostEdit(1, igcDiscount, u"12,34499999999"_s));
  EXPECT_EQ(Grid().EditText(1, igcDiscount), u"12,34"_s);
  EXPECT_EQ(Grid().TakeEntryNote(),
            u"Der Nachlass wurde auf 12,34 gerundet: mehr Nachkommastellen nimmt das Projekt nicht auf."_s);
  EXPECT_EQ(Grid().CellText(9, igcAfterDiscount), u"12,34 €"_s);  // the BQ: the lump sum replaces 510,00
  QString message;
  try {
    Grid().PostEdit(1, igcDiscount, u"1E20"_s);
  } catch (const EConvertError& e) {
    message = e.Message();
  }
  EXPECT_EQ(message, u"Der Wert \"1E20\" (Nachlass) ist zu groß und wurde nicht übernommen."_s);
  EXPECT_EQ(Grid().EditText(1, igcDiscount), u"12,34"_s);
  EXPECT_EQ(Grid().CellText(9, igcAfterDiscount), u"12,34 €"_s);
}

TEST_F(ItemGridTest, ATextThatIsNoNumberChangesNothing) {
  ASSERT_TRUE(Grid().PostEdit(2, igcUP, u"20"_s));
  for (const QString& typed : {u"abc"_s, u"12.5"_s, u"1,2,3"_s, u"1,234.5"_s}) {
    QString message;
    try {
      Grid().PostEdit(2, igcUP, typed);
    } catch (const EConvertError& e) {
      message = e.Message();
    }
    EXPECT_EQ(message,
              u"Position 01.0010., EP: \""_s + typed + u"\" ist keine Zahl. Eine Zahl wird so geschrieben: 1.234,50"_s);
    EXPECT_EQ(Grid().EditText(2, igcUP), u"20,00"_s) << typed.toStdString();
  }
}

// A discount of three places (3,125 %) was taken whole and a GAEB 2000 bid wrote it with two, while
// its totals took three: read back, every total moved. A discount is taken on the places the bid's
// format carries (a DA XML bid all three), and the grid says when it rounded what was typed, and
// why: the bid file, or the project's own three places (the note named the bid file for both).
TEST_F(ItemGridTest, DiscountIsTakenOnThePlacesTheBidCarriesAndSaysSo) {
  struct Case {
    const char* fixture;
    const char* file;
    int row;  // a position's row
    const char* typed;
    const char* shown;
    const char* note;  // "" when nothing was rounded
  };
  const Case cases[] = {
      {"project/tender-3.3.X83", "t.X83", 2, "3,125", "3,125 %", ""},
      {"project/tender-3.3.X83", "t.X83", 2, "3,1254", "3,125 %",
       "Der Nachlass wurde auf 3,125 % gerundet: mehr Nachkommastellen nimmt das Projekt nicht auf."},
      {"money/money.P83", "t.P83", 2, "3,125", "3,13 %",
       "Der Nachlass wurde auf 3,13 % gerundet: mehr Nachkommastellen nimmt die Angebotsdatei nicht auf."},
      // A GAEB 90 bid carries four places: the project's three are what rounds.
      {"money/money.d83", "t.d83", 2, "3,1254", "3,125 %",
       "Der Nachlass wurde auf 3,125 % gerundet: mehr Nachkommastellen nimmt das Projekt nicht auf."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fixture << " " << c.typed);
    grid_.reset();
    tree_.Clear();
    proj_->Load(tmp_.Write(QString::fromLatin1(c.file), testsupport::ReadTestData(QString::fromLatin1(c.fixture))));
    tree_.Build(proj_->Project());
    ASSERT_TRUE(Row(c.row)->IsUPAble());
    ASSERT_TRUE(Grid().PostEdit(c.row, igcDiscount, QString::fromLatin1(c.typed)));
    EXPECT_EQ(Grid().CellText(c.row, igcDiscount), QString::fromUtf8(c.shown));
    EXPECT_EQ(Grid().TakeEntryNote(), QString::fromUtf8(c.note));
    EXPECT_TRUE(Grid().TakeEntryNote().isEmpty());  // taken once
  }
}

// A price whose total the money range cannot hold left the position with an empty total, out of
// the section's and the BQ's sums without a word: it is refused now, and the price before stays. The
// message named no position, and the price without grouping: it names both as the grid shows them.
TEST_F(ItemGridTest, APriceWhoseTotalOverflowsIsRefusedAndThePriceBeforeStays) {
  ASSERT_TRUE(Grid().PostEdit(2, igcUP, u"20"_s));
  // The message names the position, and the price as the grid shows it.
  for (const QString& typed : {u"461.168.601.842.738,80"_s, u"922337203685477"_s}) {
    SCOPED_TRACE(typed.toStdString());
    QString message;
    try {
      Grid().PostEdit(2, igcUP, typed);
    } catch (const Exception& e) {
      message = e.Message();
    }
    EXPECT_EQ(message, u"Position 01.0010.: Der EP "_s + (typed.contains(u'.') ? typed : u"922.337.203.685.477,00"_s) +
                           u" ergibt mit der Menge 25,50 einen zu großen Gesamtpreis und wurde nicht übernommen."_s);
    EXPECT_EQ(Grid().EditText(2, igcUP), u"20,00"_s);
    EXPECT_EQ(Grid().CellText(2, igcTotal), u"510,00 €"_s);
    EXPECT_EQ(Grid().CellText(9, igcTotal), u"510,00 €"_s);  // the BQ
  }
  // A large price whose total fits is taken.
  ASSERT_TRUE(Grid().PostEdit(2, igcUP, u"1.000.000.000,00"_s));
  EXPECT_EQ(Grid().CellText(2, igcTotal), u"25.500.000.000,00 €"_s);
}

// A listed markup item charges its items wherever they stand, but a price typed for a listed item
// of another section left the markup item's row and the sums of its section and the BQ at their old
// amounts until the whole bid was re-totalled. They follow at once.
TEST_F(ItemGridTest, AListedMarkupFollowsAPriceTypedInAnotherSectionAtOnce) {
  grid_.reset();
  tree_.Clear();
  proj_->Load(tmp_.Write(u"l.X83"_s, testsupport::ReadTestData(u"project/listed-markup-3.3.X83"_s)));
  tree_.Build(proj_->Project());
  const auto row = [this](const QString& no) {
    for (int r = 0; r < Grid().rowCount(); ++r)
      if (Grid().Items()[size_t(r)].Kind == iekItem && Row(r)->FNo().AsString() == no) return r;
    ADD_FAILURE() << "no row " << no.toStdString();
    return 0;
  };
  const int markup = row(u"02.9000."_s);
  const int markup_section = Grid().GetSumRow(Row(row(u"02."_s)));
  const int bq = Grid().GetSumRow(Row(0));
  ASSERT_TRUE(Row(markup)->IsMarkupPos());
  ASSERT_TRUE(Grid().PostEdit(markup, igcQuantity, u"10"_s));
  ASSERT_TRUE(Grid().PostEdit(row(u"01.0010."_s), igcUP, u"20"_s));   // 10 m2: 200,00
  ASSERT_TRUE(Grid().PostEdit(row(u"01.0020."_s), igcUP, u"50"_s));   // not listed: 100,00
  ASSERT_TRUE(Grid().PostEdit(row(u"03.0010."_s), igcUP, u"100"_s));  // 3 St: 300,00
  struct Step {
    const char* no;
    const char* typed;
    const char* markup;  // 10 % of the listed items' totals
    const char* bq;
  };
  const Step steps[] = {
      {"", "", "50,00 €", "650,00 €"},
      {"01.0010.", "30", "60,00 €", "760,00 €"},   // the section before the markup item's
      {"03.0010.", "110", "63,00 €", "793,00 €"},  // the section after it
      {"01.0020.", "60", "63,00 €", "813,00 €"},   // not listed
      {"03.0010.", "", "30,00 €", "450,00 €"},     // the price taken away
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.no + std::string(" ") + step.typed);
    if (*step.no != '\0') {
      ASSERT_TRUE(Grid().PostEdit(row(QString::fromLatin1(step.no)), igcUP, QString::fromLatin1(step.typed)));
    }
    EXPECT_EQ(Grid().CellText(markup, igcTotal), QString::fromUtf8(step.markup));
    EXPECT_EQ(Grid().CellText(markup_section, igcTotal), QString::fromUtf8(step.markup));
    EXPECT_EQ(Grid().CellText(bq, igcTotal), QString::fromUtf8(step.bq));
  }
}

TEST_F(ItemGridTest, MarkupPercentageAndDiscountsGoToTheirCells) {
  ASSERT_TRUE(Grid().PostEdit(2, igcUP, u"20"_s));
  ASSERT_TRUE(Grid().PostEdit(4, igcQuantity, u"5"_s));  // the markup item
  EXPECT_EQ(Grid().EditText(4, igcQuantity), u"5,00"_s);
  EXPECT_EQ(Grid().CellText(4, igcTotal).toStdString(), "25,50 €");  // 5 % of 510,00
  ASSERT_TRUE(Grid().PostEdit(2, igcDiscount, u"3"_s));
  EXPECT_EQ(Grid().CellText(2, igcDiscount), u"3,00 %"_s);
  EXPECT_EQ(Grid().CellText(2, igcAfterDiscount), u"494,70 €"_s);
  // Cells that take nothing: a total, the sum row's discount, a quantity that is not free.
  EXPECT_FALSE(Grid().PostEdit(2, igcTotal, u"1"_s));
  EXPECT_FALSE(Grid().PostEdit(5, igcDiscount, u"1"_s));
  EXPECT_FALSE(Grid().PostEdit(2, igcQuantity, u"1"_s));
  EXPECT_FALSE(Grid().PostEdit(99, igcUP, u"1"_s));
}

// Discounts no bid can mean were taken: 150 % on the LV and on a position, an amount off a section
// larger than its total; the bid carried a negative gross and its GAEB 90 file could not be written.
// They are refused where they are typed, naming the item and the value as typed, and the discount
// before stays. A discount below 0 is a surcharge, which bids carry: it is taken, unless it takes the
// total beyond the money range. 100,0001 %, 510,004 off 510,00 and a lump sum of -0,001 were taken as
// kept (100,00 %, 510,00, 0,00): a discount is judged as typed too.
TEST_F(ItemGridTest, ADiscountNoBidCanMeanIsRefusedAndTheOneBeforeStays) {
  ASSERT_TRUE(Grid().PostEdit(2, igcUP, u"20"_s));  // section 01: 510,00
  const auto bid = [&](int row) {
    return Row(row)->BiddDataList()->GetBiddData(TBQBiddData::bdlkStandard, false, proj_->BidderID().Value());
  };
  struct Case {
    const char* what;
    int row;
    TDiscountKind kind;
    QString typed;
    QString message;  // empty: taken
  };
  const Case cases[] = {
      {"150 % on the LV", 0, dkPercent, u"150"_s,
       u"LV LV-43: Der Nachlass \"150\" wurde nicht übernommen: ein Nachlass in Prozent beträgt höchstens "
       u"100 %."_s},
      {"a surcharge of 5 % on the LV", 0, dkPercent, u"-5"_s, QString()},
      {"150 % on a position", 2, dkPercent, u"150,00"_s,
       u"Position 01.0010.: Der Nachlass \"150,00\" wurde nicht übernommen: ein Nachlass in Prozent beträgt "
       u"höchstens 100 %."_s},
      {"a surcharge of 5 % on a position", 2, dkPercent, u"-5"_s, QString()},
      {"a surcharge off a section that takes it beyond the money range", 1, dkAbsolute, u"-922.337.203.685.000"_s,
       u"Titel 01.: Der Nachlass \"-922.337.203.685.000\" wurde nicht übernommen: Er oder die Summe nach ihm "
       u"übersteigt 922.337.203.685.477,58, den größten Betrag, den das Programm rechnen kann."_s},
      {"a surcharge off a section", 1, dkAbsolute, u"-922.337.203.684.000"_s, QString()},
      {"100 % on a position", 2, dkPercent, u"100"_s, QString()},
      {"0 % on the LV", 0, dkPercent, u"0"_s, QString()},
      {"an amount larger than the section", 1, dkAbsolute, u"510,01"_s,
       u"Titel 01.: Der Nachlass \"510,01\" wurde nicht übernommen: die Summe 510,00 € würde damit negativ."_s},
      {"the section's whole total", 1, dkAbsolute, u"510"_s, QString()},
      {"a lump sum below 0", 1, dkLumpSum, u"-1"_s,
       u"Titel 01.: Der Nachlass \"-1\" wurde nicht übernommen: die Summe 510,00 € würde damit negativ."_s},
      {"100,0001 % on a position", 2, dkPercent, u"100,0001"_s,
       u"Position 01.0010.: Der Nachlass \"100,0001\" wurde nicht übernommen: ein Nachlass in Prozent beträgt "
       u"höchstens 100 %."_s},
      {"100,0001 % on the LV", 0, dkPercent, u"100,0001"_s,
       u"LV LV-43: Der Nachlass \"100,0001\" wurde nicht übernommen: ein Nachlass in Prozent beträgt höchstens "
       u"100 %."_s},
      {"an amount less than a cent larger than the section", 1, dkAbsolute, u"510,004"_s,
       u"Titel 01.: Der Nachlass \"510,004\" wurde nicht übernommen: die Summe 510,00 € würde damit negativ."_s},
      {"a lump sum less than a cent below 0", 1, dkLumpSum, u"-0,001"_s,
       u"Titel 01.: Der Nachlass \"-0,001\" wurde nicht übernommen: die Summe 510,00 € würde damit negativ."_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TBQBiddData* data = bid(c.row);
    ASSERT_NE(data, nullptr);
    data->SetDiscountKind(c.kind);
    data->FDiscount().SetAsFloat(1);
    data->Post();
    QString message;
    try {
      EXPECT_TRUE(Grid().PostEdit(c.row, igcDiscount, c.typed));
    } catch (const Exception& e) {
      message = e.Message();
    }
    EXPECT_EQ(message, c.message);
    if (!c.message.isEmpty()) {
      EXPECT_EQ(bid(c.row)->FDiscount().AsFloat(), 1.0);
    }
    bid(c.row)->FDiscount().Clear();
    bid(c.row)->SetDiscountKind(dkPercent);
    bid(c.row)->Post();
  }
}

// Section 02 made an alternative group (not summed), 120 St at 7,50 (900,00) with 3 % off: its
// "nach Nachl." was empty, as if the alternative were offered at nothing. It shows 873,00, in
// brackets as its total does, and the LV leaves it out. A surcharge of 5 % on section 01 (510,00)
// shows as typed, with 535,50 after it.
TEST_F(ItemGridTest, AnAlternativeGroupAndASurchargeShowTheirTotalsAfterDiscount) {
  TBQItem* group = Row(6);
  ASSERT_EQ(group->FNo().AsString(), u"02."_s);
  group->FBaseNo().SetAsInteger(1);
  group->FAlterNo().SetAsInteger(1);
  group->Post();
  grid_.reset();
  ASSERT_TRUE(Grid().PostEdit(2, igcUP, u"20"_s));    // 25,5 m2: 510,00
  ASSERT_TRUE(Grid().PostEdit(7, igcUP, u"7,50"_s));  // 120 St: 900,00
  ASSERT_TRUE(Grid().PostEdit(6, igcDiscount, u"3"_s));
  ASSERT_TRUE(Grid().PostEdit(1, igcDiscount, u"-5"_s));
  EXPECT_EQ(Grid().CellText(1, igcDiscount), u"-5,00 %"_s);
  EXPECT_EQ(Grid().CellText(5, igcTotal), u"510,00 €"_s);
  EXPECT_EQ(Grid().CellText(5, igcAfterDiscount), u"535,50 €"_s);
  EXPECT_EQ(Grid().CellText(8, igcTotal), u"(900,00 €)"_s);
  EXPECT_EQ(Grid().CellText(8, igcAfterDiscount), u"(873,00 €)"_s);
  EXPECT_EQ(Grid().CellText(9, igcAfterDiscount), u"535,50 €"_s);  // the LV
}

// 02.0010 at 6.666.666.666.666,67 (120 St): a net of 800.000.000.000.000,40, whose gross at 19 % the
// money range cannot hold. The gross row showed nothing, as if the bid had no gross; it says that the
// gross is too large, as the grid says it of a section too large, and the VAT stands as it is.
TEST_F(ItemGridTest, AGrossBeyondTheMoneyRangeIsSaidToBeTooLarge) {
  ASSERT_TRUE(Grid().PostEdit(7, igcUP, u"6666666666666,67"_s));
  EXPECT_EQ(Grid().CellText(9, igcTotal), u"800.000.000.000.000,40 €"_s);
  EXPECT_EQ(Grid().CellText(10, igcTotal), u"152.000.000.000.000,08 €"_s);
  EXPECT_EQ(Grid().CellText(11, igcTotal), u"zu groß"_s);
  EXPECT_EQ(Grid().CellText(11, igcAfterDiscount), u"zu groß"_s);
}

// 01.0010 and 01.0020 priced at 800 and 600 trillion: section 01's total is beyond the money range.
// An amount typed off it was judged against 0 and refused ("die Summe 0,00 € würde damit negativ"),
// and "Eingaben überprüfen" named one taken so; no discount is judged against a sum the program cannot
// hold: it is taken, and the section's sums say that they are too large, as before. A lump sum below
// 0, refused by itself, names that sum as the window does, not as 0,00 €.
TEST_F(ItemGridTest, AnAmountOffASectionBeyondTheMoneyRangeIsNotJudgedAgainstNothing) {
  ASSERT_TRUE(Grid().PostEdit(2, igcUP, u"31372549019607,84"_s));  // 25,5 m2: 799.999.999.999.999,92
  ASSERT_TRUE(Grid().PostEdit(3, igcUP, u"200000000000000"_s));    // 3 St: 600.000.000.000.000,00
  ASSERT_EQ(Grid().CellText(5, igcTotal), u"zu groß"_s);
  TBQBiddData* section =
      Row(1)->BiddDataList()->GetBiddData(TBQBiddData::bdlkStandard, false, proj_->BidderID().Value());
  ASSERT_NE(section, nullptr);
  section->SetDiscountKind(dkAbsolute);
  section->FDiscount().SetAsFloat(50);  // as a file or an earlier project gives it
  section->Post();
  EXPECT_TRUE(proj_->GetImpossibleDiscounts().empty());
  EXPECT_TRUE(Grid().PostEdit(1, igcDiscount, u"100"_s));
  EXPECT_EQ(section->FDiscount().AsFloat(), 100.0);
  EXPECT_EQ(Grid().CellText(5, igcTotal), u"zu groß"_s);
  EXPECT_EQ(Grid().CellText(5, igcAfterDiscount), u"zu groß"_s);
  EXPECT_TRUE(proj_->GetImpossibleDiscounts().empty());
  section->SetDiscountKind(dkLumpSum);
  section->Post();
  QString message;
  try {
    Grid().PostEdit(1, igcDiscount, u"-1"_s);
  } catch (const Exception& e) {
    message = e.Message();
  }
  EXPECT_EQ(message,
            u"Titel 01.: Der Nachlass \"-1\" wurde nicht übernommen: die Summe zu groß würde damit negativ."_s);
}

// A markup rate typed with three places (7,125) was used as 7,13 everywhere without a word. It is
// taken on the markup places where it is typed, and the note says so.
TEST_F(ItemGridTest, AMarkupRateOfMorePlacesIsRoundedWhereItIsTypedAndSaysSo) {
  ASSERT_TRUE(Grid().PostEdit(2, igcUP, u"20"_s));
  ASSERT_TRUE(Row(4)->IsMarkupPos());
  ASSERT_TRUE(Grid().PostEdit(4, igcQuantity, u"7,125"_s));
  EXPECT_EQ(Grid().EditText(4, igcQuantity), u"7,13"_s);
  EXPECT_EQ(Row(4)
                ->BiddDataList()
                ->GetBiddData(TBQBiddData::bdlkStandard, false, proj_->BidderID().Value())
                ->Quantity()
                .AsFloat(),
            7.13);
  EXPECT_EQ(
      Grid().TakeEntryNote(),
      u"Zuschlagsposition 01.9000.: Der Wert \"7,125\" (Zuschlag) hat mehr Nachkommastellen als das Projekt und wurde "
      u"als 7,13 übernommen."_s);
  ASSERT_TRUE(Grid().PostEdit(4, igcQuantity, u"7,5"_s));
  EXPECT_TRUE(Grid().TakeEntryNote().isEmpty());
}

// A free quantity typed with more places than the project takes was stored as typed and rounded in
// every total and file without a word. It is taken on the quantity places where it is typed (rounded
// once, from the digits typed), and the note says so; a quantity that loses nothing says nothing.
TEST_F(ItemGridTest, AFreeQuantityOfMorePlacesIsRoundedWhereItIsTypedAndSaysSo) {
  TBQItem* item = Row(2);
  ASSERT_TRUE(item->IsUPAble());
  item->SetIsOptSet(TBQItem::ioFreeQuantity, true);
  item->Post();
  ASSERT_TRUE(item->IsFreeQuantity());
  struct Case {
    QString typed;
    double stored;
    QString shown;  // in the editor
    QString note;
  };
  const Case cases[] = {
      {u"12,3456"_s, 12.346, u"12,346"_s,
       u"Position 01.0010.: Der Wert \"12,3456\" (Menge) hat mehr Nachkommastellen als das Projekt und wurde als "
       u"12,346 übernommen."_s},
      {u"2,00049"_s, 2.0, u"2,00"_s,
       u"Position 01.0010.: Der Wert \"2,00049\" (Menge) hat mehr Nachkommastellen als das Projekt und wurde als "
       u"2,00 übernommen."_s},
      {u"12,3450"_s, 12.345, u"12,345"_s, QString()},
      {u"1.250,5"_s, 1250.5, u"1250,50"_s, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    ASSERT_TRUE(Grid().PostEdit(2, igcQuantity, c.typed));
    EXPECT_EQ(Grid().EditText(2, igcQuantity), c.shown);
    EXPECT_EQ(item->BiddDataList()
                  ->GetBiddData(TBQBiddData::bdlkStandard, false, proj_->BidderID().Value())
                  ->Quantity()
                  .AsFloat(),
              c.stored);
    EXPECT_EQ(Grid().TakeEntryNote(), c.note);
  }
}

// ---- The line a remark shows ----

// The line is asked for at each paint of the row, and was converted from the whole text each time:
// a pre-remark of 125 MB kept the window empty for minutes, one of a megabyte made each paint wait.
// The head of a long text is looked at first; the whole text only when the head holds no line.
class RemarkLineTest : public BQTest {};

TEST_F(RemarkLineTest, TheHeadOfALongTextGivesTheLine) {
  TBQItem* remark = Child(NewBQ(), ikPreRemark);
  const auto line_of = [remark](const QByteArray& rtf) {
    remark->FText().SetAsAnsiString(rtf);
    return RemarkTextLine(*remark);
  };
  const auto rtf = [](const QString& text) { return TextToRTF(text, {}, false); };
  const QString lines = u"Zeile\r\n"_s.repeated(200000);
  EXPECT_EQ(line_of(rtf(u"\r\n  Erste Zeile  \r\n"_s + lines)), u"Erste Zeile"_s);
  EXPECT_EQ(line_of(rtf(u"Kurz\r\n"_s + QString(kRemarkLineHead, u' ') + u"\r\nweiter"_s)), u"Kurz"_s);
  EXPECT_EQ(line_of(rtf(QString(200000, u'y'))), QString(119, u'y') + u'…');
  // A line that begins beyond the head, after blank lines or a picture, is found in the whole text.
  EXPECT_EQ(line_of(rtf(u"\r\n"_s.repeated(kRemarkLineHead) + u"Weiter hinten"_s)), u"Weiter hinten"_s);
  const QByteArray picture =
      "{\\rtf1\\ansi{\\pict\\pngblip " + QByteArray(2 * kRemarkLineHead, 'a') + "}\\par Nach dem Bild\\par}";
  EXPECT_EQ(line_of(picture), u"Nach dem Bild"_s);
}

}  // namespace
