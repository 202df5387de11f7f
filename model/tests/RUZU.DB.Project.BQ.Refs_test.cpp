// References between items: by key or by ID, the candidates a reference may name, the items that
// refer to a position.
#include <gtest/gtest.h>

#include "model/RUZU.DB.Project.BQ.h"
#include "model/tests/BQFixture.h"
#include "testsupport/TestSupport.h"

using namespace Qt::Literals::StringLiterals;

class BQRefTest : public BQTest {
 protected:
  BQRefTest() {
    root_ = NewBQ();
    section_ = Child(root_, ikStruct, u"01"_s);
    perform_ = Child(section_, ikPerformMain, u"A1"_s);
    first_ = Child(section_, ikPosition, u"01.0010"_s);
    second_ = Child(section_, ikPosition, u"01.0020"_s);
    third_ = Child(section_, ikPosition, u"01.0030"_s);
  }
  TBQItem* root_;
  TBQItem* section_;
  TBQItem* perform_;
  TBQItem* first_;
  TBQItem* second_;
  TBQItem* third_;
};

TEST_F(BQRefTest, ReferenceByKeyOrByID) {
  first_->FRefKey().SetAsString(u"K1"_s);
  third_->SetRefPosition(first_);
  EXPECT_EQ(third_->RefItemKind(), rikPos);
  EXPECT_EQ(third_->FRefID().AsString(), u"K1");
  EXPECT_TRUE(third_->GetIsOptSet(TBQItem::ioRefToPos));
  EXPECT_EQ(third_->RefPosition(), first_);
  EXPECT_TRUE(first_->GetIsOptSet(TBQItem::ioRefFromOther));

  // Without a key the reference holds the target's ID.
  second_->SetRefPosition(nullptr);
  TBQItem* fourth = Child(section_, ikPosition, u"01.0040"_s);
  fourth->SetRefPosition(second_);
  EXPECT_EQ(fourth->FRefID().AsString(), QString::number(second_->FID().AsLargeInt()));
  EXPECT_EQ(fourth->RefPosition(), second_);

  // Removing a reference keeps the former target's mark.
  third_->SetRefPosition(nullptr);
  EXPECT_EQ(third_->RefItemKind(), rikNone);
  EXPECT_TRUE(third_->FRefID().IsNull());
  EXPECT_EQ(third_->RefPosition(), nullptr);
  EXPECT_TRUE(first_->GetIsOptSet(TBQItem::ioRefFromOther));

  third_->SetRefPerformDescr(perform_);
  EXPECT_EQ(third_->RefItemKind(), rikPerform);
  EXPECT_EQ(third_->RefPerformDescr(), perform_);
  EXPECT_EQ(third_->RefPosition(), nullptr);
  EXPECT_TRUE(perform_->IsPerformReferenced());
}

TEST_F(BQRefTest, RefPositionRefusesWhatTheWalkDoesNotReach) {
  second_->SetRefPosition(first_);
  struct Case {
    const char* name;
    TBQItem* from;
    TBQItem* target;
  };
  const Case cases[] = {
      {"a position that refers itself", third_, second_},
      {"a performance description as position", third_, perform_},
      {"a position of another section", Child(Child(root_, ikStruct, u"02"_s), ikPosition, u"02.0010"_s), first_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString before = c.from->FRefID().AsString();
    c.from->SetRefPosition(c.target);
    EXPECT_EQ(c.from->FRefID().AsString(), before);
    EXPECT_NE(c.from->RefPosition(), c.target);
  }
  // A remark cannot refer at all.
  TBQItem* remark = Child(section_, ikRemark);
  remark->SetRefPosition(first_);
  EXPECT_TRUE(remark->FRefID().IsNull());
}

// A file may name a target that stands after the reference (DA XML refers by ID in any order): a
// later position of the section and a later performance description of the BQ are taken, and the
// target knows the earlier item refers to it.
TEST_F(BQRefTest, ReferenceMayNameATargetAfterIt) {
  first_->SetRefPosition(third_);
  EXPECT_EQ(first_->RefPosition(), third_);
  EXPECT_TRUE(third_->IsRefPos());
  std::vector<TBQItem*> referring;
  third_->EnumRefToMeItems([&](TBQItem* item) {
    referring.push_back(item);
    return true;
  });
  EXPECT_EQ(referring, std::vector<TBQItem*>{first_});

  TBQItem* later_section = Child(root_, ikStruct, u"02"_s);
  TBQItem* later_perform = Child(later_section, ikPerformMain, u"A2"_s);
  second_->SetRefPerformDescr(later_perform);
  EXPECT_EQ(second_->RefPerformDescr(), later_perform);
  EXPECT_TRUE(later_perform->IsPerformReferenced());

  // A position of a later section stays out of reach.
  TBQItem* later_position = Child(later_section, ikPosition, u"02.0010"_s);
  third_->SetRefPosition(later_position);
  EXPECT_EQ(third_->RefPosition(), nullptr);
}

// A position referenced by its key read as not referenced: the referring items were compared with
// a link holding the ID as key.
TEST_F(BQRefTest, PositionReferencedByKeyIsReferenced) {
  first_->FRefKey().SetAsString(u"K1"_s);
  EXPECT_FALSE(first_->IsRefPos());
  third_->SetRefPosition(first_);
  ASSERT_EQ(third_->FRefID().AsString(), u"K1");
  EXPECT_TRUE(first_->IsRefPos());
  std::vector<TBQItem*> referring;
  first_->EnumRefToMeItems([&](TBQItem* item) {
    referring.push_back(item);
    return true;
  });
  EXPECT_EQ(referring, std::vector<TBQItem*>{third_});
  // By ID as well.
  TRefLink by_id;
  by_id.Kind = rikPos;
  by_id.ID = QString::number(first_->FID().AsLargeInt());
  second_->SetRefLink(by_id);
  EXPECT_EQ(second_->FRefID().AsString(), by_id.ID);
  EXPECT_EQ(second_->RefPosition(), first_);
  referring.clear();
  first_->EnumRefToMeItems([&](TBQItem* item) {
    referring.push_back(item);
    return true;
  });
  EXPECT_EQ(referring, (std::vector<TBQItem*>{second_, third_}));
  EXPECT_FALSE(second_->IsRefPos());
}

TEST_F(BQRefTest, RefLinkWritesKeyOrIDAndOptions) {
  TRefLink link = TRefLink::Create(rikPos, QString());
  link.ID = u"4711"_s;
  third_->SetRefLink(link);
  EXPECT_EQ(third_->FRefID().AsString(), u"4711");
  EXPECT_EQ(third_->RefLink().Kind, rikPos);
  perform_->FRefKey().SetAsString(u"A1"_s);
  third_->SetRefLink(TRefLink::Create(rikPerform, u"a1"_s));
  EXPECT_FALSE(third_->GetIsOptSet(TBQItem::ioRefToPos));
  EXPECT_TRUE(third_->GetIsOptSet(TBQItem::ioRefToPerformDescr));
  EXPECT_EQ(third_->RefPerformDescr(), perform_);
  // A link without key and ID removes the reference whatever its kind.
  third_->SetRefLink(TRefLink::Create(rikPos, QString()));
  EXPECT_EQ(third_->RefItemKind(), rikNone);
  EXPECT_TRUE(third_->FRefID().IsNull());
  EXPECT_EQ(first_->RefToMeLink().ID, QString::number(first_->FID().AsLargeInt()));
  EXPECT_EQ(section_->RefToMeLink().Kind, rikNone);
}
