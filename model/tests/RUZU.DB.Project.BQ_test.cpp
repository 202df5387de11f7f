#include "model/RUZU.DB.Project.BQ.h"

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

TEST(BQItemValue, LongValuesSpillIntoTheMemo) {
  TOPPtr<TOPContextNull> context = TOPContextNull::Create();
  TOPPtr<TBQItemValue> value = TBQItemValue::FindItem(context.get(), QStringLiteral("Note"), true, 17);
  ASSERT_TRUE(value);
  EXPECT_TRUE(value->IsNew());
  EXPECT_EQ(value->FItemID().AsLargeInt(), 17);
  EXPECT_EQ(value->FName().AsString(), QStringLiteral("Note"));
  EXPECT_EQ(value->Parent(), nullptr);

  const QString hundred = QString(50, u'a') + QString(50, u'b');
  value->SetValue(hundred);
  EXPECT_EQ(value->FValue_().AsString(), QString(40, u'a'));
  EXPECT_TRUE(value->FValueOverflow().AsBoolean());
  EXPECT_EQ(value->FValueLong().AsString().size(), 60);
  EXPECT_EQ(value->Value(), hundred);
  value->SetValue(QStringLiteral("0123456789"));
  EXPECT_FALSE(value->FValueOverflow().AsBoolean());
  EXPECT_TRUE(value->FValueLong().IsNull());
  EXPECT_EQ(value->Value(), QStringLiteral("0123456789"));

  EXPECT_EQ(TBQItemValue::FindItem(context.get(), QStringLiteral("Note"), false, 17), nullptr);
}

TEST(BQBiddNotify, WithoutStorageNothingIsNoted) {
  TOPPtr<TOPContextNull> context = TOPContextNull::Create();
  TBQBiddNotifyList::TPosChangeRec rec;
  rec.BQID = 5;
  rec.Changes = {TBQBiddNotifyList::pckPosMove};
  TBQBiddNotifyList::Notify(context.get(), {rec}, 1);
  EXPECT_FALSE(TBQBiddNotifyList::IsBidded(context.get(), 5, 1));
  EXPECT_FALSE(TBQBiddNotifyList::IsChanged(context.get(), 5, 1));
  TBQBiddNotifyList::RemoveChanges(context.get(), 5, 1);
  EXPECT_FALSE(TBQBiddNotifyList::IsChanged(nullptr, 5, 1));
}
