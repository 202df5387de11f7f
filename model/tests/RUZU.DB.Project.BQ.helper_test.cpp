/*
 * Checks helpers that work on BQ items outside the usual editing: queries that count or locate
 * stored items, and the step that turns a flat list of rows into trees. The queries run with
 * nothing stored, which pins down how each one reports an empty result.
 */
#include "model/RUZU.DB.Project.BQ.helper.h"

#include <gtest/gtest.h>

#include "model/tests/BQFixture.h"
#include "testsupport/TestSupport.h"

using namespace Qt::Literals::StringLiterals;

TEST_F(BQTest, ItemCountsWithoutStoredItems) {
  int64_t bq_id = 0;
  // Filled beforehand to show that the call empties the vector even when it returns false.
  std::vector<int64_t> ids{1, 2};
  EXPECT_FALSE(TBQItemCountList::GetBQID(context_.get(), bq_id, 5, 1));
  EXPECT_FALSE(TBQItemCountList::GetParentIDs(context_.get(), ids, 5, 1));
  EXPECT_TRUE(ids.empty());
  // Without a context the count is -1, so callers can tell that no count was possible from a true
  // count of 0.
  EXPECT_EQ(TBQItemCountList::GetItemCount(nullptr, {}, 5, 1), -1);
  EXPECT_EQ(TBQItemCountList::GetItemCount(context_.get(), {}, 5, 1), 0);
  EXPECT_EQ(TBQItemCountList::GetItemCount(nullptr, 1), -1);
  EXPECT_EQ(TBQItemCountList::GetItemCount(context_.get(), 1), 0);
  // No item to start from is an error of its own kind.
  EXPECT_THROW(TBQItemCountList::Enum(
                   context_.get(), TBQItemCountList::ecBQ, [](TBQItem*) {}, {}, TBQItemCountList::etkReadOnly, 5, 1),
               EBQItemCountNotFound);
  TOPPtr<TBQItem> item;
  EXPECT_FALSE(TBQItem::CreateItem(context_.get(), item, 5, 1));
  EXPECT_EQ(item, nullptr);
  // With no items the result is still a list, just an empty one.
  EXPECT_EQ(TCustomBQSum::GetFullProjectBQsForSumFast(context_.get(), {TBQItem::ckEstimate}, 1)->FirstChild(), nullptr);
}

TEST_F(BQTest, FlatItemsBecomeTrees) {
  TOPPtr<TBQItemList> flat(TBQItemList::Create(nullptr, context_.get()));
  struct Row {
    int64_t id;
    int64_t parent;  // 0: root
    int32_t sort;
    const char16_t* no;
  };
  // Children before their parents, out of order; 9 hangs below a parent that is not there.
  const Row rows[] = {{11, 10, 2, u"1.2"}, {12, 11, 1, u"1.2.1"}, {10, 0, 1, u"1"},   {13, 10, 1, u"1.1"},
                      {20, 0, 2, u"2"},    {21, 20, 1, u"2.1"},   {9, 99, 1, u"lost"}};
  for (const Row& r : rows) {
    TBQItem* item = flat->Add();
    item->FID().SetAsLargeInt(r.id);
    if (r.parent != 0)
      item->FParentID().SetAsLargeInt(r.parent);
    else
      item->FParentID().Clear();
    item->FSortID().SetAsInteger(r.sort);
    item->FNo().SetAsString(QString::fromUtf16(r.no));
  }
  // Works in place: afterwards the same list holds only the roots, with the other rows hung below
  // them.
  TCustomBQSum::BuildTrees(*flat);
  QStringList order;
  for (TBQItem* root = flat->FirstChild(); root; root = root->NextSibling())
    root->Enum([&](TBQItem* item) { order << QString::number(item->Level()) + u':' + item->FNo().AsString(); }, false);
  // Siblings follow the sort number, not the row order: 13 has sort 1 and 11 has sort 2, so 1.1
  // comes before 1.2.
  EXPECT_EQ(order, (QStringList{u"0:1"_s, u"1:1.1"_s, u"1:1.2"_s, u"2:1.2.1"_s, u"0:2"_s, u"1:2.1"_s}));
  EXPECT_EQ(flat->FindItem(12)->ParentItem(), flat->FindItem(11));
  // The row whose parent 99 does not exist is dropped, not turned into a root.
  EXPECT_EQ(flat->FindItem(9), nullptr);
}
