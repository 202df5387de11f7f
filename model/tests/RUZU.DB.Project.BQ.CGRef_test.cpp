/*
 * Tests how cost-group bookings on BQ items are checked, ordered, looked up and converted from
 * text. The fixture builds a project with two cost-group systems, and the tests book groups of
 * them on fresh child items through the item's reference list. Posting a booking makes the list
 * sort itself and recompute the states of its bookings, so tests read State or walk the siblings
 * right afterwards, unless sorting is held back or the list is asked explicitly. The remaining
 * tests cover defaults of new references, lists that must survive without storage, and the column
 * moves of a table upgrade.
 */
#include "model/RUZU.DB.Project.BQ.CGRef.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/RUZU.DB.Project.CG.h"
#include "model/tests/BQFixture.h"
#include "model/tests/Nullable.h"
#include "testsupport/TestSupport.h"

namespace {

// Each set holds one state for each of the three calculation kinds. A booking made only in the
// estimate is still expected to carry all three, because the contract and billed kinds then have
// no bookings of their own.
constexpr TCGRefStates kOverrun{crsValueOverrunEst, crsValueOverrunCon, crsValueOverrunBill};
constexpr TCGRefStates kUnderrun{crsValueUnderrunEst, crsValueUnderrunCon, crsValueUnderrunBill};
constexpr TCGRefStates kMismatch{crsUnitMismatchEst, crsUnitMismatchCon, crsUnitMismatchBill};

// The loop relies on crsCGNotFound and crsValueUnderrunBill being the first and last states: a
// state added outside these bounds would be skipped unnoticed. An empty members set gives true.
bool ContainsAll(TCGRefStates states, TCGRefStates members) {
  for (int s = crsCGNotFound; s <= crsValueUnderrunBill; ++s) {
    const auto member = static_cast<TCGRefState>(s);
    if (members.Contains(member) && !states.Contains(member)) return false;
  }
  return true;
}
// This is not the negation of ContainsAll: a booking with just one of the three overrun states
// fails both, so a partly set group cannot pass either way.
bool ContainsNone(TCGRefStates states, TCGRefStates members) {
  for (int s = crsCGNotFound; s <= crsValueUnderrunBill; ++s) {
    const auto member = static_cast<TCGRefState>(s);
    if (members.Contains(member) && states.Contains(member)) return false;
  }
  return true;
}

// A BQ whose project has two cost-group systems: DIN 276 (ID din_) with the groups 300 > 310, 320
// and 400, and a locality system (ID locality_) without groups.
class CGRefTest : public BQTest {
 protected:
  CGRefTest() : root_(NewBQ()) {
    TCGList* cgs = Content().CGs();
    TCG* din = cgs->Add();
    din->SetAssignType(TCG::cgtPriceAblePos);
    din->SetTyp(cgtDIN276);
    din->Post();
    TCGItem* kg300 = AddGroup(din->Items(), u"300");
    AddGroup(kg300, u"310");
    AddGroup(kg300, u"320");
    AddGroup(din->Items(), u"400");
    // This system gets no groups on purpose. Bookings on it use an empty number, or a number such
    // as "x" that must be reported as not found.
    TCG* locality = cgs->Add();
    locality->SetAssignType(TCG::cgtPriceAblePos);
    locality->SetTyp(cgtLocality);
    locality->Post();
    din_ = din->FID().AsLargeInt();
    locality_ = locality->FID().AsLargeInt();
  }
  // A template, because a group is added either to a system's top-level list or below another
  // group; both only need an Add() that returns the new group.
  template <class Parent>
  static TCGItem* AddGroup(Parent* parent, const char16_t* no) {
    TCGItem* item = parent->Add();
    item->FNo().SetAsString(QString::fromUtf16(no));
    item->Post();
    return item;
  }
  TBQItem* Position(TItemKind kind = ikPosition) { return Child(root_, kind); }
  // The meaning of value follows kind: a percentage for cgtPercent, an amount in the item's unit
  // for cgtQuantity. Without calc_kind the booking belongs to the estimate.
  static TBQCGRef* Book(TBQItem* item, const char16_t* no, TCGSplittType kind, double value, int64_t cg_id,
                        TBQItem::TCalcKind calc_kind = TBQItem::ckEstimate) {
    return item->CGs()->AddEntry(QString::fromUtf16(no), kind, TInt64(), calc_kind, nullptr, value, cg_id);
  }
  // Writes all three kinds, since the quantity tests expect the overrun and underrun states of
  // every kind at once.
  static void SetQuantity(TBQItem* item, double quantity) {
    for (auto kind : {TBQItem::ckEstimate, TBQItem::ckContract, TBQItem::ckBilled}) {
      TBQCalcData* data = item->GetCalcData(kind);
      data->Edit();
      data->FQuantity().SetAsFloat(quantity);
      data->Post();
    }
  }

  TBQItem* root_;
  // Bookings name their system by this ID. AddEntry takes it as a number, while SetEntry takes it
  // as decimal text.
  int64_t din_ = 0;
  int64_t locality_ = 0;
};

TEST_F(CGRefTest, PercentBookingsOverrunAndUnderrun) {
  TBQItem* position = Position();
  TBQCGRef* first = Book(position, u"310", cgtPercent, 60, din_);
  TBQCGRef* second = Book(position, u"320", cgtPercent, 50, din_);
  // Bookings of one system are added up in list order: 60 stays within 100 percent, and 60 + 50 =
  // 110 exceeds it at the second booking. Only the booking that crosses the limit is marked, and
  // the first is not short because another of its system follows.
  EXPECT_TRUE(ContainsNone(first->State, kOverrun) && ContainsNone(first->State, kUnderrun));
  EXPECT_TRUE(ContainsAll(second->State, kOverrun));
  EXPECT_TRUE(ContainsNone(second->State, kUnderrun));  // an overrun group is not also short

  // Each system is totalled on its own. Summed together, 100 and 80 would be an overrun; apart,
  // the first system is complete and the second is 20 percent short.
  TBQItem* alone = Position();
  TBQCGRef* whole = Book(alone, u"300", cgtPercent, 100, din_);
  TBQCGRef* short_last = Book(alone, u"", cgtPercent, 80, locality_);  // the list's last group
  EXPECT_TRUE(ContainsNone(whole->State, kUnderrun));
  EXPECT_TRUE(ContainsAll(short_last->State, kUnderrun));
  EXPECT_TRUE(ContainsNone(short_last->State, kOverrun));
}

TEST_F(CGRefTest, QuantityBookingsAgainstTheItemsQuantity) {
  TBQItem* position = Position();
  SetQuantity(position, 10);
  TBQCGRef* first = Book(position, u"310", cgtQuantity, 4, din_);
  TBQCGRef* second = Book(position, u"320", cgtQuantity, 4, din_);
  EXPECT_TRUE(ContainsAll(second->State, kUnderrun));  // 8 of 10
  TBQCGRef* third = Book(position, u"400", cgtQuantity, 3, din_);
  EXPECT_TRUE(ContainsAll(third->State, kOverrun));  // 11 of 10
  // A new booking also refreshes the states of the earlier ones: the second was short while it was
  // the last of its system, and loses that mark once the third follows it.
  EXPECT_TRUE(ContainsNone(second->State, kUnderrun));
  EXPECT_TRUE(ContainsNone(first->State, kOverrun));
}

TEST_F(CGRefTest, MixedUnitsAndMarkupItems) {
  TBQItem* position = Position();
  Book(position, u"310", cgtPercent, 30, din_);
  TBQCGRef* quantity = Book(position, u"320", cgtQuantity, 2, din_);
  // The mismatch is reported on the booking whose unit differs from the one before it in the same
  // system.
  EXPECT_TRUE(ContainsAll(quantity->State, kMismatch));

  TBQItem* markup = Position(ikMarkup);
  TBQCGRef* first = Book(markup, u"310", cgtPercent, 100, din_);
  TBQCGRef* second = Book(markup, u"320", cgtPercent, 100, din_);
  // Two bookings of one system on a markup item: the first stays valid and the second is refused,
  // whatever its percentage.
  EXPECT_FALSE(first->State.Contains(crsNotValidForItem));
  EXPECT_TRUE(second->State.Contains(crsNotValidForItem));
  TBQCGRef* half = Book(markup, u"", cgtQuantity, 50, locality_);
  EXPECT_TRUE(ContainsAll(half->State, kMismatch));  // a markup item books only percentages
  // A unit mismatch does not suppress the sum check, so the booking carries both marks.
  EXPECT_TRUE(ContainsAll(half->State, kUnderrun));
}

TEST_F(CGRefTest, EntriesOfTheNearestKind) {
  TBQItem* position = Position();
  Book(position, u"310", cgtPercent, 100, din_);
  Book(position, u"", cgtPercent, 100, locality_);  // without a number: not handed out
  TBQCGRefList* refs = position->CGs();
  // The billed kind has no bookings, nor has the contract, so the lookup falls back to the
  // estimate.
  const std::vector<TCGPosEntry> billed = refs->GetCGEntries(TBQItem::ckBilled);
  ASSERT_EQ(billed.size(), 1u);
  EXPECT_EQ(billed[0].CG, QStringLiteral("310"));
  EXPECT_EQ(billed[0].ID, din_);
  EXPECT_EQ(billed[0].Value, TDouble(100.0));

  // Once the contract has a booking, it is nearer to the billed kind than the estimate and
  // replaces it entirely: one entry, not two. The estimate still sees only its own.
  Book(position, u"320", cgtPercent, 100, din_, TBQItem::ckContract);
  ASSERT_EQ(refs->GetCGEntries(TBQItem::ckBilled).size(), 1u);
  EXPECT_EQ(refs->GetCGEntries(TBQItem::ckBilled)[0].CG, QStringLiteral("320"));
  EXPECT_EQ(refs->GetCGEntries(TBQItem::ckEstimate)[0].CG, QStringLiteral("310"));
  QString no;
  EXPECT_TRUE(refs->FindCGFull(TBQItem::ckEstimate, no, din_));
  EXPECT_EQ(no, QStringLiteral("310"));
}

TEST_F(CGRefTest, SetEntryKeepsForeignInput) {
  TBQItem* position = Position();
  TBQCGRefList* refs = position->CGs();
  const QString guid = QStringLiteral("{6F9619FF-8B86-D011-B42D-00CF4FC964FF}");
  const QString name = QStringLiteral("Bauabschnitt 1");
  TBQCGRef* by_guid =
      refs->AddEntry(QStringLiteral("310"), cgtPercent, TInt64(), TBQItem::ckEstimate, &guid, TDouble(50.0), din_);
  TBQCGRef* by_name =
      refs->AddEntry(QStringLiteral("320"), cgtPercent, TInt64(), TBQItem::ckEstimate, &name, TDouble(50.0), din_);
  // The braced text has 38 characters; without its two braces and four hyphens 32 remain. Reading
  // the entry back restores the braced form, whereas a plain name passes through unchanged both
  // ways.
  EXPECT_EQ(by_guid->FGroup().AsString().size(), 32);  // the field's GUID form
  EXPECT_EQ(by_guid->GetCGPosEntry().Group, guid);
  EXPECT_EQ(by_name->FGroup().AsString(), name);
  EXPECT_EQ(by_name->GetCGPosEntry().Group, name);

  TBQCGRef* foreign = refs->Add();
  // The system ID arrives as text, and "x1" is no number. Such input must leave the ID null
  // instead of throwing, and a null value must stay null rather than become 0 or the default of
  // 100.
  EXPECT_NO_THROW(foreign->SetEntry(QStringLiteral("x1"), QStringLiteral("999"), TInt64(), TBQItem::ckEstimate, nullptr,
                                    TDouble(), cgtPercent));
  EXPECT_TRUE(foreign->FCGID().IsNull());
  EXPECT_TRUE(foreign->FValueC().IsNull());
}

TEST_F(CGRefTest, SplittTypeTexts) {
  struct Case {
    const char16_t* text;
    TCGSplittType kind;
  };
  // Case is ignored and a shortened text is enough. "mengenz" begins like "Menge" but must select
  // the quantity line, so the letters after the common part decide. Empty or unrelated text gives
  // cstUnknown.
  const Case cases[] = {
      {u"Prozent", cgtPercent},      {u"prozent", cgtPercent}, {u"me", cgtQuantity},   {u"Menge", cgtQuantity},
      {u"mengenz", cgtQuantityLine}, {u"", cstUnknown},        {u"Stück", cstUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    EXPECT_EQ(TBQCGRef::GetCGSplittTyp(QString::fromUtf16(c.text)), c.kind);
  }
  EXPECT_TRUE(TBQCGRef::GetCGSplittTypText(static_cast<TCGSplittType>(4)).isEmpty());

  TBQCGRef* ref = Book(Position(), u"310", cgtPercent, 100, din_);
  TOPField kind = ref->FKind();
  // An abbreviation typed into the field is stored as the kind, so the display shows the full word
  // and not what was typed.
  ref->SetFieldText(kind, QStringLiteral("men"));
  EXPECT_EQ(ref->Kind(), cgtQuantity);
  EXPECT_EQ(ref->FKind().DisplayText(), QStringLiteral("Menge"));
}

TEST_F(CGRefTest, ComparerOrdersBySystemNumberAndID) {
  TBQItem* position = Position();
  // Booked in scrambled order, so that the expected order can only come from sorting. The group
  // 310 appears twice to exercise the tie on ID, and 9998 and 9999 are IDs of no system in the
  // project.
  TBQCGRef* kg400 = Book(position, u"400", cgtPercent, 10, din_);
  TBQCGRef* kg310_first = Book(position, u"310", cgtPercent, 10, din_);
  TBQCGRef* unknown_b = Book(position, u"b", cgtPercent, 10, 9999);
  TBQCGRef* local = Book(position, u"x", cgtPercent, 10, locality_);
  TBQCGRef* kg310_second = Book(position, u"310", cgtPercent, 10, din_);
  TBQCGRef* unknown_a = Book(position, u"A", cgtPercent, 10, 9998);

  std::vector<TBQCGRef*> order;
  for (TBQCGRef* ref = position->CGs()->FirstChild(); ref; ref = ref->NextSibling()) order.push_back(ref);
  // Missing systems first (position -1), among themselves by number text; then DIN 276 by the
  // numbers' tree order, equal numbers by ID; then the locality system.
  const std::vector<TBQCGRef*> expected{unknown_a, unknown_b, kg310_first, kg310_second, kg400, local};
  // Compares pointers, not contents, which is what tells the two equal 310 bookings apart.
  EXPECT_EQ(order, expected);
  EXPECT_TRUE(unknown_a->State.Contains(crsCGNotFound));
  EXPECT_FALSE(kg400->State.Contains(crsCGNotFound));
  EXPECT_FALSE(kg400->State.Contains(crsCGItemNotFound));
  EXPECT_TRUE(local->State.Contains(crsCGItemNotFound));  // "x" is no group of the system
}

// Each booking posted had the list sort and check all bookings, n*n for n bookings of one item: a
// reader keeps the list from sorting while it adds, and the list sorts and checks once it may again.
TEST_F(CGRefTest, AListKeptFromSortingSortsOnlyWhenAskedAgain) {
  TBQItem* position = Position();
  TBQCGRefList& list = *position->CGs();
  list.SetIsPreventSort(true);
  TBQCGRef* kg400 = Book(position, u"400", cgtPercent, 10, din_);
  TBQCGRef* local = Book(position, u"x", cgtPercent, 10, locality_);
  TBQCGRef* kg310 = Book(position, u"310", cgtPercent, 10, din_);
  // Walks the list anew on each call, so the same lambda reads the order before and after sorting.
  const auto order = [&list] {
    std::vector<TBQCGRef*> refs;
    for (TBQCGRef* ref = list.FirstChild(); ref; ref = ref->NextSibling()) refs.push_back(ref);
    return refs;
  };
  EXPECT_EQ(order(), (std::vector<TBQCGRef*>{kg400, local, kg310}));
  EXPECT_FALSE(local->State.Contains(crsCGItemNotFound));  // not checked yet
  list.SetIsPreventSort(false);
  list.Sort();
  EXPECT_EQ(order(), (std::vector<TBQCGRef*>{kg310, kg400, local}));
  EXPECT_TRUE(local->State.Contains(crsCGItemNotFound));
}

TEST_F(CGRefTest, CalcKindsKeepReferencesWithoutStorage) {
  TBQItem* position = Position();
  Book(position, u"310", cgtPercent, 100, din_, TBQItem::ckEstimate);
  TBQCGRefList* refs = position->CGs();
  refs->SetCalcKinds({TBQItem::ckContract});
  EXPECT_EQ(refs->Count(), 1);  // a reload under a storage that keeps nothing would empty the list
  EXPECT_EQ(refs->CalcKind(), TBQItem::ckContract);
  EXPECT_EQ(refs->CalcCount(), 1);
  EXPECT_TRUE(refs->MustCopyCalcKind());
}

TEST_F(CGRefTest, NewReferenceDefaults) {
  TBQItem* position = Position();
  TBQCGRefList* refs = position->CGs();
  refs->SetCalcKinds({TBQItem::ckBilled});
  TBQCGRef* ref = refs->Add();
  EXPECT_EQ(ref->Kind(), cgtPercent);
  EXPECT_DOUBLE_EQ(ref->FValueC().AsFloat(), 100.0);
  EXPECT_DOUBLE_EQ(ref->FValue_().AsFloat(), 100.0);
  EXPECT_EQ(ref->CalcKind(), TBQItem::ckBilled);
  // A stored number that is no calculation kind reads as the estimate.
  ref->FCalcKind().SetAsInteger(7);
  EXPECT_EQ(ref->CalcKind(), TBQItem::ckEstimate);
}

TEST_F(CGRefTest, ItemsWithoutCostGroupsMarkTheirReferences) {
  TBQItem* section = Position(ikStruct);
  TBQCGRefList* refs = TBQCGRefList::Create(section, section->Context());
  TBQCGRef* ref = refs->Add();
  ref->SetEntry(QString::number(din_), QStringLiteral("310"), TInt64(), TBQItem::ckEstimate, nullptr, 40.0, cgtPercent);
  // On a section, 40 percent is not reported as short: a booking that is invalid for its item is
  // left out of the sum check.
  refs->CalcState();
  EXPECT_TRUE(ref->State.Contains(crsNotValidForItem));
  EXPECT_TRUE(ContainsNone(ref->State, kUnderrun));
}

// A storage that records the column moves of a table upgrade.
class ColumnRecorder : public TOPNullProvider {
 public:
  using TOPNullProvider::TOPNullProvider;
  void UpdateColumns(const TOPClass& cls, const std::vector<std::pair<QString, QString>>& pairs) override {
    (void)cls;
    updated = pairs;
  }
  void RemoveColumns(const TOPClass& cls, const QStringList& columns) override {
    (void)cls;
    removed = columns;
  }
  // Each pair is the new column first, then the former column its values come from.
  std::vector<std::pair<QString, QString>> updated;
  QStringList removed;
};

TEST(BQCGRefMigration, MovesFormerColumnsOnlyWhenAllNewColumnsCame) {
  ColumnRecorder provider(nullptr);
  TOPPtr<TBQCGRef> ref(TBQCGRef::Create(nullptr, nullptr));  // made for the call, as a back end does
  // Two of the three new columns are not enough: the upgrade is incomplete and nothing may be
  // moved yet.
  ref->DBObjFieldsNew(&provider, {QStringLiteral("Kind"), QStringLiteral("Value_")});
  EXPECT_TRUE(provider.updated.empty());
  // The different spelling shows that column names are matched without regard to case.
  ref->DBObjFieldsNew(&provider, {QStringLiteral("kind"), QStringLiteral("VALUE_"), QStringLiteral("CalcKind")});
  ASSERT_EQ(provider.updated.size(), 3u);
  EXPECT_EQ(provider.updated[0], std::make_pair(QStringLiteral("Kind"), QStringLiteral("TypEst")));
  EXPECT_EQ(provider.removed.size(), 9);
  EXPECT_TRUE(provider.removed.contains(QStringLiteral("UUIDBill")));
}

}  // namespace

namespace {

TEST_F(CGRefTest, ClearingKeepsReferencesWithoutStorage) {
  TBQItem* position = Position();
  Book(position, u"310", cgtPercent, 100, din_);
  TBQCGRefList* refs = position->CGsEstimate();
  position->ClearCGRefs();
  position->RefreshCGs();
  // The same list object must remain after clearing and refreshing, so a pointer taken earlier
  // stays usable.
  EXPECT_EQ(position->CGs(), refs);  // the writer still finds what the reader added
  EXPECT_EQ(position->CGs()->GetCGEntries(TBQItem::ckEstimate).size(), 1u);
}

}  // namespace
