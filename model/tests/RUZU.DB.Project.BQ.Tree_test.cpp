// The BQ item tree: where new items go, walking, finding by ID and by number, deleting.
#include <gtest/gtest.h>

#include "model/RUZU.DB.Project.BQ.h"
#include "model/tests/BQFixture.h"
#include "testsupport/TestSupport.h"

using namespace Qt::Literals::StringLiterals;

// Each case compares the whole answer set, so one possibility too many fails just like one too
// few. An empty set means the kind fits neither beside nor below the item asked.
TEST_F(BQTest, NewItemPossibilities) {
  using P = TBQItem::TNewItemPossibilities;
  TBQItem* root = NewBQ();
  // Every call goes one level deeper, so s1 to s5 sit on levels 1 to 5 and the cases can probe the
  // limit from both sides.
  TBQItem* s1 = Child(root, ikStruct);
  TBQItem* s2 = Child(s1, ikStruct);
  TBQItem* s3 = Child(s2, ikStruct);
  TBQItem* s4 = Child(s3, ikStruct);
  TBQItem* s5 = Child(s4, ikStruct);
  // The position and the remark turn s5 into a section that holds positions, which is what the
  // cases on mixing sections and positions rely on.
  TBQItem* position = Child(s5, ikPosition);
  TBQItem* remark = Child(s5, ikRemark);
  struct Case {
    const char* name;
    TBQItem* self;
    TItemKind kind;
    P expected;
  };
  // Take a new section: s4 accepts it as a sibling on level 4 or as a child on level 5, while s5
  // accepts only a sibling, as a child there would land on level 6.
  const Case cases[] = {
      {"unknown", root, ikUnknown, {}},
      {"BQ beside BQ", root, ikBQ, {TBQItem::nipRoot, TBQItem::nipSibling}},
      {"BQ beside position", position, ikBQ, {TBQItem::nipRoot}},
      {"section in BQ holding sections", root, ikStruct, {TBQItem::nipChild}},
      {"section in section at level 4", s4, ikStruct, {TBQItem::nipSibling, TBQItem::nipChild}},
      {"section at level 5", s5, ikStruct, {TBQItem::nipSibling}},
      {"section beside position", position, ikStruct, {}},
      {"position in section holding positions", s5, ikPosition, {TBQItem::nipChild}},
      {"position in BQ holding sections", root, ikPosition, {}},
      {"position beside remark", remark, ikMarkup, {TBQItem::nipSibling}},
      {"remark in section", s1, ikRemark, {TBQItem::nipChild}},
      {"remark beside position", position, ikPreRemark, {TBQItem::nipSibling}},
      {"sub-description", position, ikSubDescr, {TBQItem::nipChild}},
      {"sub-description beside remark", remark, ikSubDescr, {}},
      {"closing remark in BQ", root, ikSumRemark, {TBQItem::nipChild}},
      {"closing remark beside top section", s1, ikSumRemark, {TBQItem::nipSibling}},
      {"closing remark deeper", s2, ikSumRemark, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.self->IsNewItemPossible(c.kind), c.expected);
  }
  // Proves the premise of the level cases: the root counts as level 0, so the fifth nested section
  // is on level 5.
  EXPECT_EQ(s5->Level(), 5);
}

// The caller names only a kind; CreateRelationItem decides from the item it is called on whether
// the new one becomes a sibling, a child or a root.
TEST_F(BQTest, CreateRelationItemFindsThePlace) {
  TBQItem* root = NewBQ();
  TBQItem* section = Child(root, ikStruct);
  TBQItem* remark = Child(section, ikRemark);
  // A remark is no parent for a position, so the new item goes beside it and becomes the last
  // child of the section.
  TBQItem* position = remark->CreateRelationItem(ikPosition);
  EXPECT_EQ(position->ParentItem(), section);
  EXPECT_EQ(section->LastChild(), position);
  EXPECT_EQ(position->Kind(), ikPosition);

  // A root holding a section takes the position as its last child, against the rules.
  TBQItem* misplaced = root->CreateRelationItem(ikPosition);
  EXPECT_EQ(misplaced->ParentItem(), root);
  EXPECT_EQ(root->LastChild(), misplaced);
  // The check looks at the item's own children. The root now mixes a section with a position and
  // fails, while the section below it, holding a remark and a position, still passes.
  EXPECT_FALSE(root->IsHierachieValid());
  EXPECT_TRUE(section->IsHierachieValid());

  // A BQ asked of a position becomes a new root of the list.
  TBQItem* second = position->CreateRelationItem(ikBQ);
  // A root has no parent item, yet its Parent() is the list itself, so code that climbs the tree
  // must not treat the two calls as the same.
  EXPECT_EQ(second->ParentItem(), nullptr);
  EXPECT_EQ(second->Parent(), &BQs());
  EXPECT_EQ(BQs().LastChild(), second);
  EXPECT_EQ(second->Kind(), ikBQ);
}

TEST_F(BQTest, HierarchyValidity) {
  TBQItem* root = NewBQ();
  TBQItem* section = Child(root, ikStruct);
  Child(section, ikRemark);
  Child(section, ikPosition);
  EXPECT_TRUE(section->IsHierachieValid());
  Child(section, ikStruct);  // a section after a position
  EXPECT_FALSE(section->IsHierachieValid());
  // The bad order sits among the children of the section, and the root does not report it. To
  // check a whole tree, each item has to be asked.
  EXPECT_TRUE(root->IsHierachieValid());
}

TEST_F(BQTest, NewItemsGetProjectAndParentIDs) {
  Project().Post();
  TBQItem* root = NewBQ();
  TBQItem* section = Child(root, ikStruct);
  TBQItem* position = Child(section, ikPosition);
  EXPECT_EQ(position->FProjectID().AsLargeInt(), Project().FID().AsLargeInt());
  EXPECT_EQ(position->FParentID().AsLargeInt(), section->FID().AsLargeInt());
  // A root is marked by a null parent ID, not by 0.
  EXPECT_TRUE(root->FParentID().IsNull());
  EXPECT_EQ(position->BQObj(), &Content());
  EXPECT_EQ(position->Project(), &Project());
  EXPECT_EQ(position->BQ(), root);
  EXPECT_EQ(BQs().Project(), &Project());
}

// FindItem reaches every depth, whereas FindRootItem answers only for the roots: the position is
// found by the first and gives null with the second.
TEST_F(BQTest, FindItemByIDFollowsTheTree) {
  TBQItem* root = NewBQ();
  TBQItem* section = Child(root, ikStruct);
  TBQItem* position = Child(section, ikPosition);
  TBQItem* other = NewBQ();
  TBQItem* moved = Child(other, ikPosition);
  // The IDs are copied now because the pointers can no longer be used once the section that holds
  // the items is deleted.
  const int64_t position_id = position->FID().AsLargeInt();
  const int64_t moved_id = moved->FID().AsLargeInt();
  EXPECT_EQ(BQs().FindItem(position_id), position);
  EXPECT_EQ(BQs().FindItem(root->FID().AsLargeInt()), root);
  EXPECT_EQ(BQs().FindRootItem(other->FID().AsLargeInt()), other);
  EXPECT_EQ(BQs().FindRootItem(position_id), nullptr);
  // Neither 0 nor an ID nobody has raises an error; both simply give null.
  EXPECT_EQ(BQs().FindItem(0), nullptr);
  EXPECT_EQ(BQs().FindItem(987654321), nullptr);

  // A new item is found once it has its ID; a moved one stays found.
  TBQItem* fresh = section->Add(ikPosition);
  EXPECT_TRUE(fresh->FID().IsNull());
  fresh->Post();
  EXPECT_EQ(BQs().FindItem(fresh->FID().AsLargeInt()), fresh);
  // The item leaves the tree of other and goes under section, which is why the Delete of section
  // below takes it away too.
  moved->MoveDirect(nullptr, section);
  EXPECT_EQ(BQs().FindItem(moved_id), moved);

  // Deleted items, and the items below them, are gone.
  section->Delete();
  EXPECT_EQ(BQs().FindItem(position_id), nullptr);
  EXPECT_EQ(BQs().FindItem(moved_id), nullptr);
  EXPECT_EQ(BQs().FindItem(root->FID().AsLargeInt()), root);

  // Detached from the list, an item is no longer the list's.
  const int64_t other_id = other->FID().AsLargeInt();
  // Detach only unlinks the item and does not destroy it, so the test has to free it afterwards.
  other->Detach();
  EXPECT_EQ(BQs().FindItem(other_id), nullptr);
  other->Free();
}

TEST_F(BQTest, EnumVisitsDepthFirstAndSurvivesMoves) {
  TBQItem* root = NewBQ(u"r"_s);
  TBQItem* a = Child(root, ikStruct, u"a"_s);
  Child(a, ikPosition, u"a1"_s);
  TBQItem* b = Child(root, ikStruct, u"b"_s);
  TBQItem* b1 = Child(b, ikPosition, u"b1"_s);
  QStringList seen;
  root->Enum([&](TBQItem* item) { seen << item->FNo().AsString(); }, true);
  // A parent comes before its children, the starting item is visited as well, and siblings follow
  // in list order.
  EXPECT_EQ(seen, (QStringList{u"r"_s, u"a"_s, u"a1"_s, u"b"_s, u"b1"_s}));
  // The walk goes on with the former next sibling of a visited item that moves away.
  seen.clear();
  root->Enum(
      [&](TBQItem* item) {
        seen << item->FNo().AsString();
        // Here b1 jumps in front of a, a part already walked, so it is not seen twice. It had no
        // next sibling, so the walk ends there and the order matches the first run.
        if (item == b1) b1->MoveDirect(a, nullptr);
      },
      false);
  EXPECT_EQ(seen, (QStringList{u"r"_s, u"a"_s, u"a1"_s, u"b"_s, u"b1"_s}));
  EXPECT_EQ(root->FirstChild(), b1);
  // The starting item is not counted: b1, a, a1 and b make 4, of which a1 and b1 are the 2
  // positions.
  EXPECT_EQ(root->TotalCount(), 4);
  EXPECT_EQ(root->GetTotalKindCount({ikPosition}), 2);
  EXPECT_FALSE(root->HasOnlyItems({ikStruct}));
  EXPECT_TRUE(root->HasOnlyItems({ikStruct, ikPosition}));
  // With no items below it, a leaf satisfies even the empty set of kinds.
  EXPECT_TRUE(a->FirstChild()->HasOnlyItems({}));
}

TEST_F(BQTest, DeletingAnItemRemovesItsSubtree) {
  TBQItem* root = NewBQ();
  TBQItem* section = Child(root, ikStruct);
  Child(section, ikPosition);
  // This position also carries estimate data, so the deletion has to cope with more than bare
  // items.
  Child(section, ikPosition)->CalcDataEstimate()->FQuantity().SetAsFloat(2);
  EXPECT_EQ(root->TotalCount(), 3);
  section->Delete();
  EXPECT_EQ(root->TotalCount(), 0);
  root->Delete();
  EXPECT_EQ(BQs().FirstChild(), nullptr);
}
