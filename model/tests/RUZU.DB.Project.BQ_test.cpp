/*
 * Exercises item values whose long text spills into a second field, and the change notes that are
 * kept for BQs with a stored bidder. The first two tests run on a null context, where a lookup
 * finds nothing. The last one needs a storing context, because IsBidded() has to find a posted
 * TBQBidder there. Notify() then takes a batch of change records, and IsChanged() tells which of
 * them left a note.
 */
#include "model/RUZU.DB.Project.BQ.h"

#include <gtest/gtest.h>

#include "model/Initialize.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "testsupport/StoringProvider.h"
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
  // Of the 100 characters the first 40 stay in FValue_. The other 60, ten 'a' and fifty 'b', go to
  // FValueLong, and Value() joins both parts again.
  value->SetValue(hundred);
  EXPECT_EQ(value->FValue_().AsString(), QString(40, u'a'));
  EXPECT_TRUE(value->FValueOverflow().AsBoolean());
  EXPECT_EQ(value->FValueLong().AsString().size(), 60);
  EXPECT_EQ(value->Value(), hundred);
  // A short value after a long one has to clear flag and memo, or the old tail would remain stored
  // beside it.
  value->SetValue(QStringLiteral("0123456789"));
  EXPECT_FALSE(value->FValueOverflow().AsBoolean());
  EXPECT_TRUE(value->FValueLong().IsNull());
  EXPECT_EQ(value->Value(), QStringLiteral("0123456789"));

  // The third argument decides whether a missing value is made: true gave a new one above, false
  // gives null.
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

// Changes are noted only for a BQ that a stored bidder prices.
TEST(BQBiddNotify, NotesChangesOfBiddedBQsOnly) {
  model::initialize();
  {
    // The inner block ends the life of context and bidder before model::finalize() is called.
    TOPPtr<testsupport::StoringContext> context = testsupport::StoringContext::Create();
    TOPPtr<TBQBidder> bidder = TBQBidder::Create(nullptr, context.get());
    bidder->FBQID().SetAsLargeInt(5);
    bidder->Post();
    EXPECT_TRUE(TBQBiddNotifyList::IsBidded(context.get(), 5, 1));
    EXPECT_FALSE(TBQBiddNotifyList::IsBidded(context.get(), 6, 1));

    TBQBiddNotifyList::TPosChangeRec bidded;
    bidded.BQID = 5;
    bidded.Changes = {TBQBiddNotifyList::pckPosMove};
    TBQBiddNotifyList::TPosChangeRec other = bidded;
    other.BQID = 6;
    TBQBiddNotifyList::Notify(context.get(), {bidded, other}, 1);
    EXPECT_TRUE(TBQBiddNotifyList::IsChanged(context.get(), 5, 1));
    EXPECT_FALSE(TBQBiddNotifyList::IsChanged(context.get(), 6, 1));
  }
  model::finalize();
}
