/*
 * Checks the lists that store one price per kind, for a position's estimate view and for bidders.
 * Entries are put in one by one, as a reader does, so a kind can occur twice or have no value;
 * SetUPs and SetUPNs then tidy the kinds named in a mask, and the getters have to cope with
 * whatever is there. Lists are compared as text in list order, so a wrong position fails as well
 * as a wrong price.
 */
#include "model/RUZU.DB.Project.BQ.UP.h"

#include <gtest/gtest.h>

#include "model/RUZU.DB.Project.BQ.h"
#include "model/tests/BQFixture.h"
#include "model/tests/Money.h"
#include "testsupport/TestSupport.h"

namespace {

// The unit-price list of a position's estimate view; entries are added as a reader adds them.
class ItemUPListTest : public BQTest {
 protected:
  // Builds a BQ, a section and a position just to reach the list.
  ItemUPListTest() : list_(Child(Child(NewBQ(), ikStruct), ikPosition)->GetCalcData(TBQItem::ckEstimate)->UPList()) {}

  TBQItemUP* Put(TUPKind kind, const char* value) {
    TBQItemUP* e = list_->Add();
    e->SetUPKind(kind);
    // Without a value the price field is left alone, which makes an entry whose price is null.
    if (value) e->FUP().SetAsCurrency(Money(value));
    e->Post();
    return e;
  }
  // The list as "kind=value" in list order, "kind=-" for a null value.
  QString Entries() const {
    QStringList out;
    for (TBQItemUP* e = list_->FirstChild(); e; e = e->NextSibling())
      out << QStringLiteral("%1=%2")
                 .arg(int(e->UPKind()))
                 .arg(e->FUP().IsNull() ? QStringLiteral("-") : e->FUP().AsNeutralString());
    return out.join(u' ');
  }

  TBQItemUPList* list_;  // owned by the view
};

}  // namespace

TEST_F(ItemUPListTest, SetUPsLeavesOneEntryPerKindOfTheMask) {
  struct Case {
    const char* name;
    std::vector<std::pair<TUPKind, const char*>> stored;
    TUPKinds mask;
    std::vector<TUP> ups;
    const char* expected;
    bool deletes_only = false;
  };
  // The expected text holds enum numbers: 0 ukUP, 1 ukMin, 2 ukMax, 5 ukUP1, 6 ukUP2. In the
  // second case the mask covers ukUP1 to ukUP3 but only ukUP2 has a value, so the entries for
  // ukUP1 and ukUP3 go, 6=7.5 is appended, and 1=1 stays because ukMin is outside the mask.
  const Case cases[] = {
      {"second entry of a kind goes", {{ukUP1, "1"}, {ukUP1, "2"}}, {ukUP1}, {TUP::Create(ukUP1, Money("5"))}, "5=5"},
      {"kinds of the mask without value go, others stay",
       {{ukMin, "1"}, {ukUP1, "2"}, {ukUP3, "3"}},
       {ukUP1, ukUP2, ukUP3},
       {TUP::Create(ukUP2, Money("7.5"))},
       "1=1 6=7.5"},
      {"empty mask changes nothing", {{ukUP1, "1"}, {ukUP1, "2"}}, {}, {TUP::Create(ukUP1, Money("9"))}, "5=1 5=2"},
      {"a value outside the mask is not stored", {}, {ukMax}, {TUP::Create(ukMin, Money("9"))}, ""},
      {"missing kinds are appended in array order",
       {{ukUP, "3"}},
       {ukUP, ukMin, ukMax},
       {TUP::Create(ukMax, Money("4")), TUP::Create(ukMin, Money("1")), TUP::Create(ukUP, Money("2"))},
       "0=2 2=4 1=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one list, so each has to start from an empty one.
    list_->Clear();
    for (const auto& [kind, value] : c.stored) Put(kind, value);
    EXPECT_TRUE(list_->SetUPs(c.mask, c.ups));
    EXPECT_EQ(Entries(), QString::fromLatin1(c.expected));
  }
}

// Fault: SetUPs reloaded the list first, and the null provider reloads nothing, so storing one kind
// lost every entry a reader had added.
TEST_F(ItemUPListTest, SetUPsKeepsWhatAReaderAddedUnderTheNullProvider) {
  Put(ukMin, "10");
  EXPECT_TRUE(list_->SetUPs({ukMax}, {TUP::Create(ukMax, Money("20"))}));
  EXPECT_EQ(Entries(), QStringLiteral("1=10 2=20"));
}

// Fault: a failing SetUPs was rolled back but reported nothing.
TEST_F(ItemUPListTest, AFailedSetUPsAnswersFalse) {
  // The read-only entry makes the change fail; the caller learns this from the result, not from an
  // exception, and the old price stays.
  Put(ukMin, "10")->SetIsReadOnly(true);
  EXPECT_FALSE(list_->SetUPs({ukMin}, {TUP::Create(ukMin, Money("11"))}));
  EXPECT_EQ(Entries(), QStringLiteral("1=10"));
}

TEST_F(ItemUPListTest, ReadersTakeTheFirstEntryOfAKindRounded) {
  // Sets two decimal places, so that 10.005 reads as 10.01 below.
  Project().SetLoadedDecs(TProject::dkUP, TDecs(2, 2));
  Put(ukUP2, nullptr);
  Put(ukUP1, "10.005");
  Put(ukUP1, "99");
  Put(ukMax, "3");
  const std::vector<TUP> ups = list_->GetUPs({ukUP1, ukUP2, ukUP3, ukMax});
  // The null ukUP2 and the absent ukUP3 are left out. The rest follows the order of the kinds, not
  // of the list: ukMax was added last but comes first.
  ASSERT_EQ(ups.size(), 2u);
  EXPECT_EQ(ups[0].Kind, ukMax);
  EXPECT_EQ(ups[1].Kind, ukUP1);
  EXPECT_EQ(ups[1].Value, Money("10.01"));

  const std::vector<TUPn> upns = list_->GetUPns({ukUP1, ukUP2, ukUP3});
  // GetUPns, in contrast, returns an element for each requested kind, null where the entry has no
  // price or does not exist.
  ASSERT_EQ(upns.size(), 3u);
  EXPECT_EQ(upns[0].Value, TCurrency(Money("10.01")));
  EXPECT_TRUE(upns[1].Value.IsNull());
  EXPECT_TRUE(upns[2].Value.IsNull());
  EXPECT_TRUE(list_->GetUPs({ukUP4}).empty());
  // GetUP hands out the stored entry itself, so its price is not rounded.
  EXPECT_EQ(list_->GetUP(ukUP1)->FUP().AsCurrency(), Money("10.005"));
  EXPECT_EQ(list_->GetUP(ukUP6), nullptr);
}

TEST_F(ItemUPListTest, SetUPNsRemovesTheKindsOfNullElements) {
  Put(ukUP1, "1");
  Put(ukUP2, "2");
  TUPn up1{TCurrency(), ukUP1};
  TUPn up2{TCurrency(Money("8")), ukUP2};
  // A null element counts as no value: the entry for ukUP1 goes, and the one for ukUP2 changes
  // from 2 to 8.
  EXPECT_TRUE(list_->SetUPNs({ukUP1, ukUP2}, {up1, up2}));
  EXPECT_EQ(Entries(), QStringLiteral("6=8"));
}

TEST_F(ItemUPListTest, StoredKindsOutsideTheRangeReadAsUnitPrice) {
  TBQItemUP* e = Put(ukUP3, "1");
  for (int stored : {12, -1, 11}) {
    // Written straight to the field, past SetUPKind, as a stored number would arrive.
    e->FUPKind().SetAsInteger(stored);
    EXPECT_EQ(e->UPKind(), ukUP) << stored;
  }
  e->FUPKind().Clear();
  EXPECT_EQ(e->UPKind(), ukUP);
}

TEST_F(ProjectTest, BiddUPListFindsOrMakesAnEntry) {
  TBQBiddUPList* list = TBQBiddUPList::Create(project_.get(), context_.get());
  EXPECT_EQ(list->FindUP(ukUP2, false), nullptr);
  TBQBiddUP* made = list->FindUP(ukUP2, true);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->UPKind(), ukUP2);
  EXPECT_TRUE(made->FUP().IsNull());
  // An entry made by a mere lookup must not count as changed.
  EXPECT_FALSE(made->IsModified());
  EXPECT_TRUE(list->GetUPVal(ukUP2).IsNull());
  EXPECT_EQ(list->FindUP(ukUP2, true), made);
  made->FUP().SetAsCurrency(Money("4.255"));
  EXPECT_EQ(list->GetUPVal(ukUP2), TCurrency(Money("4.26")));  // read rounded to the currency's places

  // ukUP2 is in the mask without a value, so its entry is removed and made must not be used from
  // here on.
  EXPECT_TRUE(list->SetUPs({ukUP2, ukUP3}, {TUP::Create(ukUP3, Money("1"))}));
  EXPECT_EQ(list->GetUP(ukUP2), nullptr);
  EXPECT_EQ(list->GetUPVal(ukUP3), TCurrency(Money("1")));
}
