/*
 * Checks how filters collect search criteria, either one by one through Add or from the fields of
 * an example object. An item takes its name, value, criterion, case kind and operator when it is
 * added, and some of these are adjusted on the way in to suit the data type or a null value. Items
 * are shared and may outlive their filter, so the tests also follow the plain parent pointer
 * through Delete, Clear and the filter's end. The last test clones a filter with a nested one and
 * compares both levels.
 */
#include <gtest/gtest.h>

#include "persistence/OP.Fields.h"
#include "persistence/OP.Filter.h"
#include "persistence/tests/TestClasses.h"
#include "testsupport/TestSupport.h"

namespace {

// A record that names one of its fields for the user.
class TTestLabelled : public TOPObject {
  OP_CLASS(TTestLabelled, TOPObject)
  OP_FIELD(TOPLargeIntField, FID, OPFieldInfoDataKind(fdkID))
  OP_FIELD(TOPStringField, FTotal, OPFieldInfoSize(20))

 public:
  // Returning false leaves the label to the caller, and the filter then falls back to the field
  // name, as it does for ID in the label test.
  bool GetDisplayLabel(const TOPFieldInfo& info, QString& label) const override {
    if (info.Name() != u"Total") return false;
    label = QStringLiteral("Gesamtbetrag");
    return true;
  }
};

}  // namespace

TEST(TOPFilter, CaseKindHoldsForTextTypesOnly) {
  const IOPFilterPtr filter = CreateOPFilter();
  struct Case {
    TOPFieldDataType type;
    TOPFilterCase stored;
  };
  // Each type is asked for case-insensitive and keeps that just if it counts as text. Bin and
  // unknown types do count, while a blob does not and is stored as case-sensitive like the
  // numbers.
  const Case cases[] = {
      {fdtString, fcCaseInSensitive},   {fdtAnsiString, fcCaseInSensitive}, {fdtMemo, fcCaseInSensitive},
      {fdtAnsiMemo, fcCaseInSensitive}, {fdtBin, fcCaseInSensitive},        {fdtUnknown, fcCaseInSensitive},
      {fdtInteger, fcCaseSensitive},    {fdtInt64, fcCaseSensitive},        {fdtCurrency, fcCaseSensitive},
      {fdtBlob, fcCaseSensitive},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(DataTypeName(c.type).toStdString());
    const IOPFilterItemPtr item =
        filter->Add(QStringLiteral("F"), QStringLiteral("1"), c.type, fcCaseInSensitive, foOr, fcGreater);
    EXPECT_EQ(item->GetCaseKind(), c.stored);
    EXPECT_EQ(item->GetOperator_(), foOr);
    EXPECT_EQ(item->GetCriteria(), fcGreater);
    EXPECT_EQ(item->GetDataType(), c.type);
    EXPECT_EQ(item->GetParent(), filter.get());
  }
}

TEST(TOPFilter, FromAnExampleObjectTakesItsLoadedDataFields) {
  auto rec = TOPPtr<TTestRecord>(TTestRecord::Create(nullptr, nullptr));
  // A new object whose only loaded field is its null ID: one "is null" criterion.
  rec->FID().SetIsFlagSet(TOPField::ffLoaded, true);
  IOPFilterPtr filter = CreateFilterFromObject(*rec, foAnd);
  ASSERT_EQ(filter->GetCount(), 1);
  EXPECT_EQ(filter->GetItem(0)->GetName(), u"ID");
  EXPECT_EQ(filter->GetItem(0)->GetCriteria(), fcIsNull);
  EXPECT_EQ(filter->GetItem(0)->GetValue(), QString());
  EXPECT_EQ(filter->GetOPClass(), &TTestRecord::ClassType());

  // Set fields become equality criteria with their SQL text; calculated fields stay out.
  rec->FName().SetAsString(QStringLiteral("O'Neil"));
  rec->FCount().SetAsInteger(7);
  // Total carries the loaded flag too, so being calculated is what keeps it out. ID, Name and
  // Count remain, which makes 3.
  rec->FTotal().SetIsFlagSet(TOPField::ffLoaded, true);
  filter = CreateFilterFromObject(*rec, foOr);
  ASSERT_EQ(filter->GetCount(), 3);
  EXPECT_EQ(filter->GetItem(1)->GetName(), u"Name");
  // The value is ready-made SQL with quotes added and the inner quote doubled, so it must not be
  // quoted again.
  EXPECT_EQ(filter->GetItem(1)->GetValue(), u"'O''Neil'");
  EXPECT_EQ(filter->GetItem(1)->GetCaseKind(), fcCaseInSensitive);
  EXPECT_EQ(filter->GetItem(1)->GetOperator_(), foOr);
  EXPECT_EQ(filter->GetItem(2)->GetName(), u"Count");
  EXPECT_EQ(filter->GetItem(2)->GetValue(), u"7");
  EXPECT_EQ(filter->GetItem(2)->GetCaseKind(), fcCaseSensitive);
  EXPECT_EQ(filter->GetItem(2)->GetCriteria(), fcEqual);
}

TEST(TOPFilter, NullFieldBecomesAnIsNullCriterion) {
  auto rec = TOPPtr<TTestRecord>(TTestRecord::Create(nullptr, nullptr));
  const IOPFilterPtr filter = CreateOPFilter();
  struct Case {
    TOPFilterCriteria asked;
    TOPFilterCriteria stored;
  };
  // In SQL a comparison with NULL is never true, so a null field turns the question into a null
  // test. Not-equal becomes "is not null", and even greater-than becomes "is null".
  const Case cases[] = {
      {fcEqual, fcIsNull}, {fcNotEqual, fcNotIsNull}, {fcNotIsNull, fcNotIsNull}, {fcGreater, fcIsNull}};
  for (const Case& c : cases) {
    const IOPFilterItemPtr item = filter->Add(rec->FCount(), c.asked, fcCaseInSensitive, foAnd);
    EXPECT_EQ(item->GetCriteria(), c.stored);
    EXPECT_TRUE(item->GetValue().isEmpty());
    // The integer mark comes from the field's type, so it holds although there is no value.
    EXPECT_TRUE(item->GetIsInteger());
  }
}

TEST(TOPFilter, IndexOfDeleteAndInsert) {
  const IOPFilterPtr filter = CreateOPFilter();
  filter->Add(QStringLiteral("Total"), QStringLiteral("1"), fdtCurrency, fcCaseSensitive, foAnd, fcEqual);
  filter->Add(QStringLiteral("Name"), QStringLiteral("'a'"), fdtString, fcCaseSensitive, foAnd, fcLike);
  EXPECT_EQ(filter->IndexOf(QStringLiteral("total")), 0);
  EXPECT_EQ(filter->IndexOf(QStringLiteral("NAME")), 1);
  EXPECT_EQ(filter->IndexOf(QStringLiteral("Qty")), -1);
  // Inserting at 1 moves Name to 2 and leaves Total at 0.
  filter->Insert(1, QStringLiteral("Qty"), QStringLiteral("2"), fdtFloat, fcCaseSensitive, foOr, fcLesser);
  EXPECT_EQ(filter->IndexOf(QStringLiteral("Qty")), 1);

  // Holding the item keeps it alive after Delete, so its cleared parent can be checked. Without a
  // parent its label is its own name.
  const IOPFilterItemPtr removed = filter->GetItem(0);
  filter->Delete(0);
  EXPECT_EQ(filter->GetCount(), 2);
  EXPECT_EQ(removed->GetParent(), nullptr);
  EXPECT_EQ(removed->GetDisplayLabel(), u"Total");
  // Changing the list at a bad index raises an error, while GetItem below answers a bad index with
  // null.
  EXPECT_THROW(filter->Delete(5), EListError);
  EXPECT_THROW(filter->InsertItem(-1), EListError);
  EXPECT_EQ(filter->GetItem(9), nullptr);

  const IOPFilterItemPtr kept = filter->GetItem(0);
  filter->Clear();
  EXPECT_EQ(filter->GetCount(), 0);
  EXPECT_EQ(kept->GetParent(), nullptr);
}

TEST(TOPFilter, ItemsOutliveTheirFilterWithoutParent) {
  IOPFilterItemPtr item;
  {
    const IOPFilterPtr filter = CreateOPFilter();
    // The outer variable keeps the item alive beyond the block. The filter has to clear the parent
    // pointer as it goes, or the item would point to freed memory.
    item = filter->AddItem();
  }
  EXPECT_EQ(item->GetParent(), nullptr);
}

TEST(TOPFilter, DisplayLabelComesFromTheClass) {
  auto obj = TOPPtr<TTestLabelled>(TTestLabelled::Create(nullptr, nullptr));
  const IOPFilterPtr filter = CreateOPFilter();
  // Adding by field info also tells the filter its class, which it needs to ask for labels. The
  // third item comes by name alone and matches no field, so its label is that name.
  filter->Add(obj->FTotal().Info(), QStringLiteral("'x'"), fcCaseInSensitive, foAnd, fcEqual);
  filter->Add(obj->FID().Info(), QStringLiteral("1"), fcCaseInSensitive, foAnd, fcEqual);
  filter->Add(QStringLiteral("Missing"), QString(), fdtString, fcCaseInSensitive, foAnd, fcEqual);
  EXPECT_EQ(filter->GetOPClass(), &TTestLabelled::ClassType());
  EXPECT_EQ(filter->GetDisplayLabel(0), u"Gesamtbetrag");
  EXPECT_EQ(filter->GetDisplayLabel(1), u"ID");
  EXPECT_EQ(filter->GetDisplayLabel(2), u"Missing");
  EXPECT_EQ(filter->GetItem(1)->GetCaseKind(), fcCaseSensitive);  // not a string type
}

TEST(TOPFilter, CloneCopiesCriteriaAndSubFiltersButNotRowLimits) {
  auto filter = std::make_shared<TOPFilter>();
  filter->SetOPClass(&TTestRecord::ClassType());
  filter->SetSortFields(QStringLiteral("Name(D)"));
  filter->SetFields(QStringLiteral("ID"));
  filter->SetKind(sfkMax);
  filter->SetValue(QStringLiteral("3"));
  filter->SetMaxRows(10);
  filter->SetStartAtRow(20);
  filter->SetSuppressAskForChildren(true);
  filter->SetFieldsOverride({QStringLiteral("Name")});
  const IOPFilterItemPtr item =
      filter->Add(QStringLiteral("Name"), QStringLiteral("'a'"), fdtString, fcCaseInSensitive, foOr, fcStartsWith);
  item->SetGroup(2);
  item->SetHasSubFilter(true);
  // Remembered to show that a second SetHasSubFilter(true) keeps the sub-filter and does not
  // replace it with an empty one.
  const std::shared_ptr<IOPSubFilter> sub = item->GetSubFilter();
  item->SetHasSubFilter(true);  // already there: kept
  EXPECT_EQ(item->GetSubFilter(), sub);
  sub->SetKind(sfkCount);
  sub->SetMaxRows(5);
  sub->Add(QStringLiteral("ID"), QStringLiteral("1"), fdtInt64, fcCaseSensitive, foAnd, fcIn);

  const IOPFilterPtr copy = filter->Clone();
  // Clone returns the general filter interface, while fields, kind and value are read through the
  // sub-filter one. The pointer owns nothing and is valid as long as copy lives.
  const auto* sub_copy_owner = dynamic_cast<IOPSubFilter*>(copy.get());
  ASSERT_NE(sub_copy_owner, nullptr);
  EXPECT_EQ(copy->GetOPClass(), &TTestRecord::ClassType());
  EXPECT_EQ(copy->GetSortFields(), u"Name(D)");
  EXPECT_EQ(sub_copy_owner->GetFields(), u"ID");
  EXPECT_EQ(sub_copy_owner->GetKind(), sfkMax);
  EXPECT_EQ(sub_copy_owner->GetValue(), u"3");
  // Row limits, the suppress flag and the field override fall back to their defaults in the copy,
  // so a caller who wants them has to set them again.
  EXPECT_EQ(copy->GetMaxRows(), 0u);
  EXPECT_EQ(copy->GetStartAtRow(), 0u);
  EXPECT_FALSE(copy->GetSuppressAskForChildren());
  EXPECT_TRUE(copy->GetFieldsOverride().isEmpty());
  ASSERT_EQ(copy->GetCount(), 1);
  const IOPFilterItemPtr twin = copy->GetItem(0);
  EXPECT_NE(twin, item);
  EXPECT_EQ(twin->GetParent(), copy.get());
  EXPECT_EQ(twin->GetName(), u"Name");
  EXPECT_EQ(twin->GetValue(), u"'a'");
  EXPECT_EQ(twin->GetOperator_(), foOr);
  EXPECT_EQ(twin->GetCriteria(), fcStartsWith);
  EXPECT_EQ(twin->GetCaseKind(), fcCaseInSensitive);
  EXPECT_EQ(twin->GetGroup(), 2u);
  ASSERT_TRUE(twin->GetHasSubFilter());
  EXPECT_NE(twin->GetSubFilter(), sub);
  EXPECT_EQ(twin->GetSubFilter()->GetKind(), sfkCount);
  // The limit of 5 is dropped on the nested level too, while the kind and the items are kept.
  EXPECT_EQ(twin->GetSubFilter()->GetMaxRows(), 0u);
  EXPECT_EQ(twin->GetSubFilter()->GetItem(0)->GetCriteria(), fcIn);

  // Removing the original's sub-filter must leave the twin's in place, which holds because the
  // clone made its own.
  item->SetHasSubFilter(false);
  EXPECT_FALSE(item->GetHasSubFilter());
  EXPECT_TRUE(twin->GetHasSubFilter());
}
