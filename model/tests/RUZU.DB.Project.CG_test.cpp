/*
 * Covers cost group systems from their generated titles up to budgets, estimates and saves. The
 * simple tests keep systems in memory on a null context. The planning tests hang one system below
 * a project, enter amounts by Edit, a field setter and Post, and read the derived sums from the
 * groups above. The stored tests post to a back end that keeps its rows and read them back through
 * separate lists. Budgets and estimates belong to the save that is active when they are posted, so
 * the order of selecting a save and posting a record matters.
 */
#include "model/RUZU.DB.Project.CG.h"

#include <gtest/gtest.h>

#include "model/RUZU.DB.Project.BQObj.h"
#include "model/RUZU.DB.Project.h"
#include "model/tests/Money.h"
#include "model/tests/ProjectFixture.h"
#include "testsupport/StoringProvider.h"
#include "testsupport/TestSupport.h"

namespace {

// A title is put together from the norm name of the type, the kind as "-1" or "-4", and the
// edition. DIN 276 shows only the year, so the month 12 of the first row leaves no trace.
TEST(CGTitles, FollowTypeKindAndEdition) {
  struct Case {
    TCGType typ;
    int kind;
    int year;
    int month;
    const char16_t* title;
    const char16_t* title_short;
  };
  // Values out of range are dropped instead of printed: a year of 0 or -1 gives no edition, and
  // month 13 leaves just the year 2008.
  const Case cases[] = {
      {cgtDIN276, 1, 2008, 12, u"Kostengruppen nach DIN 276-1 2008", u"KG DIN 276-1 2008"},
      // The 2018 edition has no parts; a year of two digits is one of this century.
      {cgtDIN276, 1, 2018, 12, u"Kostengruppen nach DIN 276 2018", u"KG DIN 276 2018"},
      {cgtDIN276, 4, 8, 3, u"Kostengruppen nach DIN 276-4 2008", u"KG DIN 276-4 2008"},
      {cgtDIN276, 0, 0, 0, u"Kostengruppen nach DIN 276", u"KG DIN 276"},
      {cgtDIN276, 1, -1, -1, u"Kostengruppen nach DIN 276-1", u"KG DIN 276-1"},
      // Other types show a month; without a norm name the appendix keeps its leading blank.
      {cgtCPV, 0, 2008, 5, u"CPV  05/2008", u"CPV  05/2008"},
      {cgtCPV, 0, 2008, 13, u"CPV  2008", u"CPV  2008"},
      {cgtBIM, 3, 0, 0, u"BIM", u"BIM"},  // a kind counts only with a norm name
      {cgtMisc, 1, 0, 0, u"", u""},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message, since all rows share the two expectations below.
    SCOPED_TRACE(testing::Message() << int(c.typ) << " " << c.kind << " " << c.year << " " << c.month);
    EXPECT_EQ(TCG::GetDispTitle(c.typ, c.kind, c.year, c.month), QString::fromUtf16(c.title));
    EXPECT_EQ(TCG::GetDispTitleShort(c.typ, c.kind, c.year, c.month), QString::fromUtf16(c.title_short));
  }
  // The caption takes type and kind but no edition; the main titles depend on the type alone.
  EXPECT_EQ(TCG::GetDispCaption(cgtDIN276, 1), QStringLiteral("Kostengruppen nach DIN 276-1"));
  EXPECT_EQ(TCG::GetDispMain(cgtCostUnit), QStringLiteral("Kostenträger"));
  EXPECT_EQ(TCG::GetDispMainShort(cgtWorkCategory), QStringLiteral("LB"));
}

// Fixture with a list that has no parent, on a null context. Systems can be added, posted and
// compared in memory, but there is no project above them and nothing can be loaded back.
class CGListTest : public testing::Test {
 protected:
  CGListTest() : context_(TOPContextNull::Create()), list_(TCGList::Create(nullptr, context_.get())) {}

  // Adds a posted system that stays in list_. A year or month of 0 leaves the field null instead
  // of storing a zero, so such a system has no edition at all.
  TCG* AddSystem(TCGType typ, uint8_t kind, int year, int month, TCG::TCGAssignType assign = TCG::cgtPriceAblePos) {
    TCG* cg = list_->Add();
    cg->SetAssignType(assign);
    cg->SetTyp(typ);
    cg->SetDIN276Kind(kind);
    if (year != 0) cg->FYear().SetAsInteger(year);
    if (month != 0) cg->FMonth().SetAsInteger(month);
    cg->Post();
    return cg;
  }

  // Has to stand before list_: members are built in this order and destroyed in reverse, so the
  // context exists before the list is created with it and outlives it.
  TOPPtr<TOPContextNull> context_;
  TOPPtr<TCGList> list_;
};

TEST_F(CGListTest, CalculatedTitlesAndCaption) {
  TCG* cg = AddSystem(cgtDIN276, 1, 2008, 12);
  EXPECT_EQ(cg->FDisplayTitle().AsString(), QStringLiteral("Kostengruppen nach DIN 276-1 2008"));
  EXPECT_EQ(cg->FDisplayCap().AsString(), QStringLiteral("Kostengruppen nach DIN 276-1 2008"));
  EXPECT_EQ(cg->FDisplayTitleShort().AsString(), QStringLiteral("KG DIN 276-1 2008"));
  EXPECT_EQ(cg->FDisplayMain().AsString(), QStringLiteral("Kostengruppen"));

  // A caption replaces every generated title, also when the titles were read before.
  cg->Edit();
  cg->FCap().SetAsString(QStringLiteral("Eigene"));
  cg->Post();
  // The casts to TOPField give the initializer list a single element type; the field name in the
  // message tells which of the four failed.
  for (const TOPField& field : {TOPField(cg->FDisplayTitle()), TOPField(cg->FDisplayCap()),
                                TOPField(cg->FDisplayTitleShort()), TOPField(cg->FDisplayMain())}) {
    EXPECT_EQ(field.AsString(), QStringLiteral("Eigene")) << field.Name().toStdString();
  }
  // With nothing estimated the sum is null, not zero.
  EXPECT_TRUE(cg->FEstimateSum().IsNull());
}

TEST_F(CGListTest, EnumerationsReadForeignNumbersAsFirstMember) {
  TCG* cg = list_->Add();
  // The raw fields are written past the typed setters to plant numbers that no enumeration member
  // has. Type 9 must read as cgtUnknown and assign type 6 as cgtNone, instead of being cast to
  // members that do not exist.
  cg->FTyp_().SetAsInteger(9);
  cg->FAssignType_().SetAsInteger(6);
  EXPECT_EQ(cg->Typ(), cgtUnknown);
  EXPECT_EQ(cg->AssignType(), TCG::cgtNone);

  cg->FTyp_().SetAsInteger(cgtLocality);
  // The kind is filtered when it is read, not when it is stored. The 1 stays in FSubType_ while
  // the type is a locality, reads as 0 there, and counts as soon as the type is set to DIN 276.
  cg->FSubType_().SetAsInteger(1);
  EXPECT_EQ(cg->GetDIN276Kind(), 0);  // a kind only counts for DIN 276
  cg->SetTyp(cgtDIN276);
  EXPECT_EQ(cg->GetDIN276Kind(), 1);
  // Even for DIN 276 a stored 3 is not accepted as a kind and reads as 0.
  cg->FSubType_().SetAsInteger(3);
  EXPECT_EQ(cg->GetDIN276Kind(), 0);

  // The first members and every other DIN 276 kind are stored as null.
  cg->SetTyp(cgtUnknown);
  cg->SetAssignType(TCG::cgtNone);
  cg->SetDIN276Kind(2);
  EXPECT_TRUE(cg->FTyp_().IsNull());
  EXPECT_TRUE(cg->FAssignType_().IsNull());
  EXPECT_TRUE(cg->FSubType_().IsNull());
}

TEST_F(CGListTest, FullRecRoundTrip) {
  TCG* cg = AddSystem(cgtDIN276, 4, 2008, 12);
  // FullRec() copies the system into a plain record that can be changed without touching the
  // system, until SetFullRec() writes it back.
  TCGFullRec rec = cg->FullRec();
  EXPECT_EQ(rec.CGType, cgtDIN276);
  EXPECT_EQ(rec.CGSubType, 4);
  EXPECT_EQ(rec.CGYear, TInteger(2008));
  EXPECT_EQ(rec.ID, cg->FID().AsLargeInt());

  // The sub type stays 4 in the record, yet the kind reads 0 after the write, because the type is
  // no longer DIN 276. The cleared year becomes null in the field, while the month, which is not
  // changed here, remains 12.
  rec.CGType = cgtLocality;
  rec.CGCaption = QStringLiteral("Haus A");
  rec.CGYear.Clear();
  rec.ID = 4711;  // never written
  const int64_t id = cg->FID().AsLargeInt();
  cg->SetFullRec(rec);
  EXPECT_EQ(cg->Typ(), cgtLocality);
  EXPECT_EQ(cg->GetDIN276Kind(), 0);
  EXPECT_TRUE(cg->FYear().IsNull());
  EXPECT_EQ(cg->FMonth().AsInteger(), 12);
  EXPECT_EQ(cg->FCap().AsString(), QStringLiteral("Haus A"));
  EXPECT_EQ(cg->FID().AsLargeInt(), id);
}

TEST_F(CGListTest, FindersOnEmptyListFindNothing) {
  TCGFullRec rec;
  rec.Init(dk2008, 1);
  EXPECT_EQ(list_->FindID(1), nullptr);
  EXPECT_EQ(list_->FindEqual(rec, nullptr), nullptr);
  EXPECT_EQ(list_->FindCompatible(rec), nullptr);
  EXPECT_TRUE(list_->CGRecs().empty());
}

TEST_F(CGListTest, FindersSkipTheSystemAsked) {
  TCG* first = AddSystem(cgtDIN276, 1, 2008, 12);
  // The overload for a system uses it both as the pattern and as the one to skip. The overload for
  // a record takes the system to skip as its second argument, and null skips none.
  EXPECT_EQ(list_->FindEqual(*first), nullptr);  // never the system itself
  EXPECT_EQ(list_->FindEqual(first->FullRec(), nullptr), first);
  TCG* second = AddSystem(cgtDIN276, 1, 2008, 12);
  // With two equal systems in the list each one finds the other, so a match does not depend on
  // which was added first.
  EXPECT_EQ(list_->FindEqual(*first), second);
  EXPECT_EQ(list_->FindEqual(*second), first);
  TCG* locality = AddSystem(cgtLocality, 0, 0, 0);
  EXPECT_EQ(list_->FindID(locality->FID().AsLargeInt()), locality);
  TCGFullRec edition_2006;
  edition_2006.Init(dk2006, 0);
  // FindEqual() wants the same edition, so a record of 2006 finds nothing among systems of 2008.
  // FindCompatible() is looser and, with two fitting systems in the list, returns the earlier one.
  EXPECT_EQ(list_->FindEqual(edition_2006, nullptr), nullptr);
  EXPECT_EQ(list_->FindCompatible(edition_2006), first);  // later editions of part 1 fit each other
  EXPECT_EQ(list_->CGRecs().size(), 3u);
}

// CheckIsDouble() compares the values of a planned system with those in the list and puts a text
// with the title into message on a hit. Its first argument is a system to leave out of the
// comparison, or null.
TEST_F(CGListTest, CheckIsDoubleByTypeAndEdition) {
  AddSystem(cgtDIN276, 1, 2008, 12);
  AddSystem(cgtMisc, 0, 0, 0);
  AddSystem(cgtCPV, 0, 2008, 0);
  TCG* locality = AddSystem(cgtLocality, 0, 0, 0);
  // The message must be emptied when there is no hit. The rows below share this variable, so the
  // second one starts with the text of the first still in it and has to end with an empty string.
  QString message = QStringLiteral("stale");

  struct Case {
    TCGType typ;
    uint8_t kind;
    int year;
    int month;
    TCG::TCGAssignType assign;
    bool doubled;
    const char16_t* message;
  };
  // Rows two to four each change one trait of the stored DIN 276-1 2008: part 4, edition 2018, or
  // assign type cgtContract. Each of these alone is enough to make the system a different one.
  const Case cases[] = {
      {cgtDIN276, 1, 2008, 3, TCG::cgtPriceAblePos, true,  // the month takes no part
       u"Das Kostengruppensystem \"Kostengruppen nach DIN 276-1 2008\" ist bereits vorhanden."},
      {cgtDIN276, 4, 2008, 12, TCG::cgtPriceAblePos, false, u""},
      {cgtDIN276, 1, 2018, 12, TCG::cgtPriceAblePos, false, u""},
      {cgtDIN276, 1, 2008, 12, TCG::cgtContract, false, u""},
      {cgtLocality, 0, 0, 0, TCG::cgtPriceAblePos, true,
       u"Das Kostengruppensystem \"Lokalitäten\" ist bereits vorhanden."},
      {cgtMisc, 0, 0, 0, TCG::cgtPriceAblePos, false, u""},
      {cgtCPV, 0, 2008, 0, TCG::cgtPriceAblePos, false, u""},  // not checked unless switched on
      {cgtWorkCategory, 0, 0, 0, TCG::cgtPriceAblePos, false, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.typ) << " " << int(c.kind) << " " << c.year);
    EXPECT_EQ(list_->CheckIsDouble(nullptr, c.assign, c.typ, c.kind, c.year, c.month, message), c.doubled);
    EXPECT_EQ(message, QString::fromUtf16(c.message));
  }

  // The same values were a duplicate in the table above. Here the only locality in the list is the
  // one left out, so it does not collide with itself.
  EXPECT_FALSE(list_->CheckIsDouble(locality, TCG::cgtPriceAblePos, cgtLocality, 0, 0, 0, message));
  TCGList::SetDoubleCheck(cgtCPV, true);
  // For CPV the edition takes no part in the check: year 0 still collides with the stored system
  // of 2008. The title in the message is that of the planned system and so shows no year.
  EXPECT_TRUE(list_->CheckIsDouble(nullptr, TCG::cgtPriceAblePos, cgtCPV, 0, 0, 0, message));
  EXPECT_EQ(message, QStringLiteral("Das Kostengruppensystem \"CPV\" ist bereits vorhanden."));
  TCGList::SetDoubleCheck(cgtMisc, true);  // a catalogue of its own is never a duplicate
  EXPECT_FALSE(list_->CheckIsDouble(nullptr, TCG::cgtPriceAblePos, cgtMisc, 0, 0, 0, message));
  // The switches are static and would outlive this test, so both are turned off again for the
  // tests that run after it.
  TCGList::SetDoubleCheck(cgtCPV, false);
  TCGList::SetDoubleCheck(cgtMisc, false);
  // Type 9 lies outside the enumeration. Setting its switch has to be ignored and reading it has
  // to give false, without reaching beyond the known types.
  TCGList::SetDoubleCheck(static_cast<TCGType>(9), true);
  EXPECT_FALSE(TCGList::GetDoubleCheck(static_cast<TCGType>(9)));
  EXPECT_TRUE(TCGList::GetDoubleCheck(cgtCostUnit));
}

TEST_F(CGListTest, CostGroupIndexInPreOrder) {
  TCG* cg = AddSystem(cgtDIN276, 1, 2008, 12);
  TCGItemList* items = cg->Items();
  // The generic parent lets the lambda add both to the list and to a group. The groups are not
  // posted, so the index has to be made from the tree in memory.
  auto add = [](auto* parent, const char16_t* no) {
    TCGItem* item = parent->Add();
    item->FNo().SetAsString(QString::fromUtf16(no));
    return item;
  };
  TCGItem* kg300 = add(items, u"300");
  add(kg300, u"310");
  TCGItem* kg320 = add(kg300, u"320");
  TCGItem* kg321a = add(kg320, u"321a");
  add(items, u"400");
  add(items, u"320");  // a second group of the same number: the first one counts

  // In pre-order a group comes before its children, and these before its next sibling. Group 320
  // therefore has position 2, its child 321a position 3, and only then follows 400 at 4. The
  // second 320 keeps an entry of its own at 5, though a search by number stops at 2.
  const std::unique_ptr<CGItemIndex> index = items->CreateCGIdx();
  ASSERT_EQ(index->Count(), 6);
  const QStringList expected{QStringLiteral("300"),  QStringLiteral("310"), QStringLiteral("320"),
                             QStringLiteral("321a"), QStringLiteral("400"), QStringLiteral("320")};
  for (int i = 0; i < index->Count(); ++i) EXPECT_EQ(index->No(i), expected[i]);
  EXPECT_EQ(index->IndexOf(QStringLiteral("320")), 2);
  // The search ignores case: "321A" finds the group entered as "321a".
  EXPECT_EQ(index->IndexOf(QStringLiteral("321A")), 3);
  EXPECT_EQ(index->Item(3), kg321a);
  EXPECT_EQ(index->IndexOf(QStringLiteral("500")), -1);

  EXPECT_EQ(kg321a->CG(), cg);
  // A group without a parent has neither system nor project above it and answers null to both
  // questions.
  TOPPtr<TCGItem> loose(TCGItem::Create(nullptr, context_.get()));
  EXPECT_EQ(loose->CG(), nullptr);
  EXPECT_EQ(loose->Project(), nullptr);
}

// GetCap() and FindKey() do not look at the groups in memory. Group 300 is there and posted, but
// the null context has kept nothing, so both miss it.
TEST_F(CGListTest, LookupsWithoutStorageFindNothing) {
  TCG* cg = AddSystem(cgtDIN276, 1, 2008, 12);
  TCGItem* kg300 = cg->Items()->Add();
  kg300->FNo().SetAsString(QStringLiteral("300"));
  kg300->FCap().SetAsString(QStringLiteral("Bauwerk"));
  kg300->Post();

  QString caption = QStringLiteral("stale");
  // A failed lookup also empties the caption, so that a caller who ignores the result does not go
  // on with an old text.
  EXPECT_FALSE(TCGItemList::GetCap(context_.get(), cg->FID().AsLargeInt(), QStringLiteral("300"), caption));
  EXPECT_TRUE(caption.isEmpty());
  EXPECT_EQ(cg->Items()->FindKey(QStringLiteral("300")), nullptr);
  TOPPtr<TCGItemList> orphan(TCGItemList::Create(nullptr, context_.get()));
  EXPECT_EQ(orphan->FindKey(QStringLiteral("300")), nullptr);
}

// Project() has to work from every level, so list, system and group are each created below the one
// before, with the project at the top.
TEST(CGProject, SystemsFindTheirProject) {
  TOPPtr<TOPContextNull> context = TOPContextNull::Create();
  TOPPtr<TProject> project(TProject::Create(nullptr, context.get()));
  TCGList* list = TCGList::Create(project.get(), context.get());
  TCG* cg = list->Add();
  TCGItem* item = cg->Items()->Add();
  EXPECT_EQ(list->Project(), project.get());
  EXPECT_EQ(cg->Project(), project.get());
  EXPECT_EQ(item->Project(), project.get());
}

// ---------------------------------------------------------------------------------------------------
// Planning data: budgets, estimates, saves

// A field's amount; null stays null.
TCurrency Amount(const TOPField& field) { return field.IsNull() ? TCurrency() : TCurrency(field.AsCurrency()); }

// Fixture with one posted DIN 276 system below the project. The project matters here: amounts are
// rounded to its decimals, and formulas of estimate lines are not calculated without it.
class CGPlanningTest : public ProjectTest {
 protected:
  CGPlanningTest() {
    cg_ = Project().Content()->CGs()->Add();
    cg_->SetTyp(cgtDIN276);
    cg_->Post();
  }

  // The parent is either cg_, for a group at the top, or another group. The cast is unchecked, so
  // passing any other object is undefined behaviour.
  TCGItem* AddGroup(TOPObjectBase* parent, const char16_t* no) {
    TCGItem* item = parent == cg_ ? cg_->Items()->Add() : static_cast<TCGItem*>(parent)->Add();
    item->FNo().SetAsString(QString::fromUtf16(no));
    item->Post();
    return item;
  }
  // FUP is the amount that counts while a budget is fixed, as new budgets are. Posting also gives
  // the record the ID of the active budget save.
  static void SetBudget(TCGItem* item, const char* amount) {
    TCGCalc* calc = item->Calc();
    calc->Edit();
    calc->FUP().SetAsCurrency(Money(amount));
    calc->Post();
  }
  // Sets the group's own amount only; the estimates of its child groups come on top of it in FSum.
  static void SetOwnEstimate(TCGItem* item, const char* amount) {
    TCGEstimate* estimate = item->Estimate();
    estimate->Edit();
    estimate->FBudget().SetAsCurrency(Money(amount));
    estimate->Post();
  }

  TCG* cg_ = nullptr;
};

TEST_F(CGPlanningTest, BudgetsReportWhatIsLeftAndWhatIsOverDistributed) {
  TCGItem* root = AddGroup(cg_, u"300");
  TCGItem* a = AddGroup(root, u"310");
  TCGItem* b = AddGroup(root, u"320");
  TCGItem* a1 = AddGroup(a, u"311");
  TCGItem* a2 = AddGroup(a, u"312");
  SetBudget(root, "1000");
  SetBudget(a, "299.996");  // counts rounded to the project's decimals
  SetBudget(b, "500");
  SetBudget(a1, "100");
  SetBudget(a2, "100");
  EXPECT_EQ(root->Calc()->BudgetKind(), bkFixed);  // new budgets are fixed

  TCGCalc* top = root->Calc();
  // 299.996 rounds to 300, so the children take 300 + 500 = 800 of the 1000. Only direct children
  // count in FChildSum, whereas FUndistributedSum adds up what is left at every level: 200 in 300,
  // and 300 - 100 - 100 = 100 in 310.
  EXPECT_EQ(Amount(top->FChildSum()), TCurrency(Money("800")));
  EXPECT_EQ(Amount(top->FUndistributed()), TCurrency(Money("200")));
  EXPECT_EQ(Amount(top->FUndistributedSum()), TCurrency(Money("300")));  // 200 here, 100 in 310
  EXPECT_EQ(Amount(top->FExceededSum()), TCurrency());
  // A group without children has nothing to distribute, so its rest is null and not its whole
  // budget of 100. Otherwise the sum above would count the leaves as well.
  EXPECT_EQ(Amount(a1->Calc()->FUndistributed()), TCurrency());  // a leaf
  EXPECT_EQ(Amount(a1->Calc()->FChildSum()), TCurrency());

  // A child raised beyond the budget: the change reaches the sums above it.
  SetBudget(b, "900");
  // The children now take 300 + 900 = 1200, which is 200 more than the budget. FUndistributed
  // shows this as a negative rest, FExceededSum as a positive amount. FUndistributedSum keeps the
  // 100 of group 310: excess and rest are not set off against each other.
  EXPECT_EQ(Amount(top->FUndistributed()), TCurrency(Money("-200")));
  EXPECT_EQ(Amount(top->FExceededSum()), TCurrency(Money("200")));
  EXPECT_EQ(Amount(top->FUndistributedSum()), TCurrency(Money("100")));

  // Fully distributed: nothing is left over.
  SetBudget(a, "200");
  SetBudget(b, "800");
  // 100 + 100 uses up the 200 of group 310, and 200 + 800 the 1000 of group 300. A rest of exactly
  // zero reads as null.
  EXPECT_EQ(Amount(a->Calc()->FUndistributed()), TCurrency());
  EXPECT_EQ(Amount(top->FUndistributed()), TCurrency());
  EXPECT_EQ(Amount(top->FUndistributedSum()), TCurrency());
  EXPECT_EQ(Amount(top->FExceededSum()), TCurrency());
}

TEST_F(CGPlanningTest, BudgetKindChoosesTheAmount) {
  TCGItem* root = AddGroup(cg_, u"300");
  TCGItem* child = AddGroup(root, u"310");
  SetBudget(root, "1000");
  TCGCalc* calc = child->Calc();
  calc->Edit();
  calc->FUP().SetAsCurrency(Money("900"));
  calc->FTP().SetAsCurrency(Money("400"));
  calc->SetBudgetKind(bkCalculated);  // not fixed: the calculated amount counts
  calc->Post();
  // The calculated 400 counts and leaves 1000 - 400 = 600. Had the fixed amount of 900 been taken,
  // the rest would be 100.
  EXPECT_EQ(Amount(root->Calc()->FUndistributed()), TCurrency(Money("600")));
  // A number that is no budget kind has to read as bkParent.
  calc->FBudgetKind().SetAsInteger(7);
  EXPECT_EQ(calc->BudgetKind(), bkParent);
}

TEST_F(CGPlanningTest, EstimateLineValues) {
  TCGItem* item = AddGroup(cg_, u"300");
  TCGEstLineList* lines = item->Estimate()->Lines();
  struct Case {
    const char16_t* formula;
    const char* value;  // nullptr: null
  };
  // The text up to the first colon is a label and the rest is the formula. For "a: b: 7" that
  // leaves "b: 7", which cannot be calculated. Empty, incomplete and undefined formulas give null,
  // so they cannot be mistaken for an amount of 0.
  const Case cases[] = {
      {u"Wände: 2*3", "6"},      {u"2*3", "6"},  {u"a: b: 7", nullptr},  // only the text after the first colon counts
      {u"Fläche:  4 * 2 ", "8"}, {u"", nullptr}, {u"Nur Text:", nullptr}, {u"2*(", nullptr}, {u"1/0", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.formula).toStdString());
    TCGEstLine* line = lines->Add();
    line->FValue_().SetAsCurrency(Money("99"));  // a failing formula clears an old value
    line->Formula().SetAsString(QString::fromUtf16(c.formula));
    EXPECT_EQ(Amount(line->Value()), c.value ? TCurrency(Money(c.value)) : TCurrency());
  }
  // 6 + 6 + 8 = 20: lines whose value is null add nothing and do not make the sum null.
  EXPECT_EQ(lines->Sum(), TCurrency(Money("20")));

  // Without a project above nothing is calculated.
  TOPPtr<TCGList> loose(TCGList::Create(nullptr, context_.get()));
  // Builds system, group, estimate and line below a list without a parent, so the search for a
  // project ends without one.
  TCGEstLine* line = loose->Add()->Items()->Add()->Estimate()->Lines()->Add();
  line->Formula().SetAsString(QStringLiteral("2*3"));
  EXPECT_TRUE(line->Value().IsNull());
  // If no line has a value, the sum is null as well.
  EXPECT_EQ(line->Parent()->Sum(), TCurrency());
}

TEST_F(CGPlanningTest, EstimatesAddUpToTheSystem) {
  TCGItem* root = AddGroup(cg_, u"300");
  TCGItem* a = AddGroup(root, u"310");
  TCGItem* b = AddGroup(root, u"320");
  TCGItem* other = AddGroup(cg_, u"400");
  EXPECT_TRUE(cg_->FEstimateSum().IsNull());  // nothing estimated yet
  EXPECT_TRUE(a->Estimate()->FStatePerc().IsNull());

  SetOwnEstimate(root, "100");
  SetOwnEstimate(a, "250");
  SetOwnEstimate(b, "150");
  SetOwnEstimate(other, "500");
  // Group 300 has 100 of its own and 250 + 150 = 400 from its children, together 500. With the 500
  // of group 400 the system comes to 1000.
  EXPECT_EQ(Amount(root->Estimate()->FChildSum()), TCurrency(Money("400")));
  EXPECT_EQ(Amount(root->Estimate()->FSum()), TCurrency(Money("500")));
  EXPECT_EQ(Amount(cg_->FEstimateSum()), TCurrency(Money("1000")));
  EXPECT_EQ(Amount(a->Estimate()->FRootSum()), TCurrency(Money("1000")));
  // The share is the group's full sum measured against the root sum: 250 of 1000 is 25 percent,
  // and 300 with its children reaches 500 of 1000, or 50 percent.
  EXPECT_DOUBLE_EQ(a->Estimate()->FStatePerc().AsFloat(), 25.0);
  EXPECT_DOUBLE_EQ(root->Estimate()->FStatePerc().AsFloat(), 50.0);

  // A system whose estimates cancel out has no shares.
  SetOwnEstimate(other, "-500");
  // 500 - 500 gives a real 0, unlike the null of a system with no estimates. A share of it would
  // be a division by zero, so FStatePerc is null.
  EXPECT_EQ(Amount(cg_->FEstimateSum()), TCurrency(Money("0")));
  EXPECT_TRUE(a->Estimate()->FStatePerc().IsNull());
  // An estimate outside a system has neither root sum nor share.
  TOPPtr<TCGItem> loose(TCGItem::Create(nullptr, context_.get()));
  EXPECT_TRUE(loose->Estimate()->RootSumVal().IsNull());
  EXPECT_TRUE(loose->Estimate()->StatePercVal().IsNull());
}

// GetSaveSelected() gives only what was selected explicitly. GetSaveActive() prefers that save and
// otherwise falls back on GetSaveDefault(), which makes the save if there is none yet.
TEST_F(CGPlanningTest, SavesDefaultSelectedAndForgotten) {
  EXPECT_EQ(cg_->GetSaveSelected(TCG::cgskBudget), nullptr);
  TCGSave* budget = cg_->GetSaveActive(TCG::cgskBudget);  // made and posted on first use
  ASSERT_NE(budget, nullptr);
  EXPECT_FALSE(budget->FID().IsNull());
  EXPECT_TRUE(budget->FKind().IsNull());  // a budget save is stored as null
  EXPECT_EQ(cg_->GetSaveDefault(TCG::cgskBudget), budget);
  TCGSave* estimate = cg_->GetSaveDefault(TCG::cgskEstimate);
  EXPECT_NE(estimate, budget);
  EXPECT_EQ(estimate->FKind().AsInteger(), TCG::cgskEstimate);

  // Records take the ID of the active save of their kind when posted.
  TCGItem* item = AddGroup(cg_, u"300");
  SetBudget(item, "10");
  SetOwnEstimate(item, "20");
  EXPECT_EQ(item->Calc()->FSaveID().AsLargeInt(), budget->FID().AsLargeInt());
  EXPECT_EQ(item->Estimate()->FSaveID().AsLargeInt(), estimate->FID().AsLargeInt());

  // No kind is set, and a null kind stands for a budget, so this save can be selected as one.
  TCGSave* second = cg_->Saves()->Add();
  second->Post();
  cg_->SetSaveSelected(TCG::cgskBudget, second);
  EXPECT_EQ(cg_->GetSaveActive(TCG::cgskBudget), second);
  // A save of another system is not taken.
  TCG* other = Project().Content()->CGs()->Add();
  other->Post();
  // The save offered has the right kind but sits in the list of another system. The call has no
  // effect and second stays selected.
  cg_->SetSaveSelected(TCG::cgskBudget, other->GetSaveDefault(TCG::cgskBudget));
  EXPECT_EQ(cg_->GetSaveSelected(TCG::cgskBudget), second);

  TOPObjectBase* sub = nullptr;
  // The list of saves is the sub-object at index 0 of a system.
  ASSERT_TRUE(cg_->EnumSubs(0, sub, false));
  EXPECT_EQ(sub, cg_->Saves());
  // A selected save that goes is forgotten; so are all when the list goes.
  second->Delete();
  // Without this the system would keep a pointer to a save that is gone. The active save falls
  // back on the default one made at the beginning.
  EXPECT_EQ(cg_->GetSaveSelected(TCG::cgskBudget), nullptr);
  EXPECT_EQ(cg_->GetSaveActive(TCG::cgskBudget), budget);
  cg_->SetSaveSelected(TCG::cgskEstimate, estimate);
  // Freeing the list takes the saves with it, so the pointers budget and estimate must not be
  // followed after this line.
  cg_->Saves()->Free();
  EXPECT_EQ(cg_->GetSaveSelected(TCG::cgskEstimate), nullptr);
}

// ---------------------------------------------------------------------------------------------------
// Planning data against a back end that keeps what is posted

class CGStoredTest : public testing::Test {
 protected:
  CGStoredTest() : context_(testsupport::StoringContext::Create()) {
    persistence::initialize();
    model::initialize();
    section_ = TProjectObj::Create(nullptr, context_.get());
    project_ = section_->Projects()->Add();
    project_->Post();
  }
  // The order is fixed: first the objects, then the context they use, then the model. Left to the
  // member destructors, the first two would go only after finalize() had run.
  ~CGStoredTest() override {
    section_.reset();
    context_.reset();
    model::finalize();
  }

  int64_t ProjectID() const { return project_->FID().AsLargeInt(); }
  TCG* AddSystem(TCG::TCGAssignType assign) {
    TCG* cg = project_->Content()->CGs()->Add();
    cg->SetAssignType(assign);
    cg->SetTyp(cgtLocality);
    cg->Post();
    return cg;
  }
  // A null parent puts the group at the top of the system. The sort number decides its place among
  // its siblings when the groups are loaded.
  static TCGItem* AddGroup(TCG* cg, TCGItem* parent, const char16_t* no, int sort) {
    TCGItem* item = parent ? parent->Add() : cg->Items()->Add();
    item->FNo().SetAsString(QString::fromUtf16(no));
    item->FSortID().SetAsInteger(sort);
    item->Post();
    return item;
  }
  // A fresh copy of the system as stored, in a list of its own.
  TOPPtr<TCGList> Reloaded(TCG::TCGAssignTypes types = {TCG::cgtPriceAblePos}) {
    return TCGList::CreateCGs(context_.get(), ProjectID(), types);
  }

  TOPPtr<testsupport::StoringContext> context_;
  TOPPtr<TProjectObj> section_;
  // Lives in the project list of section_ and is invalid once section_ has been reset.
  TProject* project_ = nullptr;
};

TEST_F(CGStoredTest, SystemsByAssignTypeAndTheirCostGroups) {
  TCG* priced = AddSystem(TCG::cgtPriceAblePos);
  TCG* bq = AddSystem(TCG::cgtBQ);
  AddSystem(TCG::cgtContract);
  TCGItem* kg300 = AddGroup(priced, nullptr, u"300", 1);
  AddGroup(priced, kg300, u"310", 1);
  AddGroup(bq, nullptr, u"A", 1);

  // An empty set of assign types gives a null pointer, while a set that matches nothing gives an
  // empty list. Callers have to test the pointer before they ask for Count().
  EXPECT_EQ(TCGList::CreateCGs(context_.get(), ProjectID(), {}), nullptr);
  const TOPPtr<TCGList> two = TCGList::CreateCGs(context_.get(), ProjectID(), {TCG::cgtPriceAblePos, TCG::cgtBQ});
  ASSERT_EQ(two->Count(), 2);
  EXPECT_EQ(TCGList::CreateCGs(context_.get(), ProjectID() + 1, {TCG::cgtBQ})->Count(), 0);

  // Groups are counted at every depth: 300 and its child 310 in the first system and A in the
  // second make 3.
  EXPECT_EQ(TCGList::GetCGItemCount(context_.get(), ProjectID(), {TCG::cgtPriceAblePos, TCG::cgtBQ}), 3);
  EXPECT_EQ(TCGList::GetCGItemCount(context_.get(), ProjectID(), {TCG::cgtContract}), 0);
  EXPECT_EQ(TCGList::GetCGItemCount(context_.get(), ProjectID(), {}), 0);
  EXPECT_FALSE(context_->Storage().GetIsInTransaction());  // the count's transaction is closed
  const TOPPtr<TOPContextNull> null_context = TOPContextNull::Create();
  EXPECT_EQ(TCGList::GetCGItemCount(null_context.get(), ProjectID(), {TCG::cgtBQ}), 0);
}

TEST_F(CGStoredTest, ContractSystemIsMadeOnlyWhenAskedAndOnlyForAStoredProject) {
  int64_t id = -1;
  // Although the system may be made here, nothing is written for a project that is not stored, and
  // id keeps its value.
  EXPECT_FALSE(TCGList::GetContractCGID(context_.get(), ProjectID() + 100, true, id));  // no such project
  EXPECT_EQ(id, -1);
  EXPECT_EQ(context_->Storage().RowCount(QStringLiteral("CG")), 0);
  EXPECT_FALSE(TCGList::GetContractCGID(context_.get(), ProjectID(), false, id));
  EXPECT_EQ(context_->Storage().RowCount(QStringLiteral("CG")), 0);

  ASSERT_TRUE(TCGList::GetContractCGID(context_.get(), ProjectID(), true, id));
  const TOPPtr<TCGList> stored = Reloaded({TCG::cgtContract});
  ASSERT_EQ(stored->Count(), 1);
  EXPECT_EQ(stored->FirstChild()->FID().AsLargeInt(), id);
  EXPECT_EQ(stored->FirstChild()->FCap().AsString(), QStringLiteral("Kostengruppen für Aufträge"));
  EXPECT_EQ(stored->FirstChild()->Typ(), cgtMisc);
  // The second call may create a system too, but it finds the stored one and returns its ID, so
  // there is still one row.
  int64_t again = -1;
  EXPECT_TRUE(TCGList::GetContractCGID(context_.get(), ProjectID(), true, again));
  EXPECT_EQ(again, id);
  EXPECT_EQ(context_->Storage().RowCount(QStringLiteral("CG")), 1);
}

TEST_F(CGStoredTest, RecordsOfTheActiveSaveAreLoadedBackAndPreFetched) {
  TCG* cg = AddSystem(TCG::cgtPriceAblePos);
  TCGItem* kg300 = AddGroup(cg, nullptr, u"300", 1);
  // 320 is added before 310, and 200 last of all, against their sort numbers. The order seen after
  // loading can therefore only come from FSortID.
  TCGItem* kg320 = AddGroup(cg, kg300, u"320", 2);
  TCGItem* kg310 = AddGroup(cg, kg300, u"310", 1);
  TCGItem* kg200 = AddGroup(cg, nullptr, u"200", 0);
  for (auto [item, amount] : {std::pair{kg300, "1000"}, {kg310, "300"}, {kg320, "500"}}) {
    TCGCalc* calc = item->Calc();
    calc->Edit();
    calc->FUP().SetAsCurrency(Money(amount));
    calc->Post();
  }
  (void)kg200;
  // A budget of another save of the same group is not taken.
  TCGSave* other_save = cg->Saves()->Add();
  other_save->Post();
  // From here on other_save is the active budget save, so the record posted next takes its ID.
  cg->SetSaveSelected(TCG::cgskBudget, other_save);
  // The Calc() of this group already holds the 300 of the default save. A second record is made by
  // hand beside it, and only the object is freed at the end; its row stays in the storage.
  TCGCalc* other = TCGCalc::Create(kg310, context_.get());  // a record of the other save
  other->InitNew();
  other->FUP().SetAsCurrency(Money("7"));
  other->Post();
  other->Free();

  // One group asked by itself finds its stored budget of the default save.
  TOPPtr<TCGList> fresh = Reloaded();
  TCG* cg2 = fresh->FirstChild();
  TCGItem* root = cg2->Items()->FirstChild();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->FNo().AsString(), QStringLiteral("200"));  // siblings in their stored order
  // Steps over group 200, which has no budget, to group 300.
  root = root->NextSibling();
  EXPECT_FALSE(root->Calc()->IsNew());
  EXPECT_EQ(Amount(root->Calc()->FUP()), TCurrency(Money("1000")));
  EXPECT_EQ(Amount(root->FirstChild()->Calc()->FUP()), TCurrency(Money("300")));  // not the other save's 7

  // The whole tree with every budget in one go.
  TOPPtr<TCGList> bulk = Reloaded();
  // The second call asks for cgpfkNone and still gets the same list, so a system has one
  // prefetched tree and later calls do not load it anew.
  TCGItemList* items = bulk->FirstChild()->GetPreFetchedItems(TCG::cgpfkBudget);
  EXPECT_EQ(bulk->FirstChild()->GetPreFetchedItems(TCG::cgpfkNone), items);  // made once
  ASSERT_EQ(items->Count(), 2);
  TCGItem* top = items->FirstChild()->NextSibling();
  ASSERT_EQ(top->FNo().AsString(), QStringLiteral("300"));
  ASSERT_EQ(top->Count(), 2);
  EXPECT_EQ(top->FirstChild()->FNo().AsString(), QStringLiteral("310"));
  EXPECT_EQ(Amount(top->FirstChild()->Calc()->FUP()), TCurrency(Money("300")));
  // 1000 - 300 - 500 = 200: the sums work on the prefetched records as they do on budgets entered
  // by hand.
  EXPECT_EQ(Amount(top->Calc()->FUndistributed()), TCurrency(Money("200")));
  TCGItem* leaf_200 = items->FirstChild();
  EXPECT_TRUE(leaf_200->Calc()->IsNew());  // none stored: a new, fixed, unmodified budget of the save
  EXPECT_FALSE(leaf_200->Calc()->IsModified());
  EXPECT_EQ(leaf_200->Calc()->BudgetKind(), bkFixed);
  EXPECT_FALSE(leaf_200->Calc()->FSaveID().IsNull());
  EXPECT_FALSE(context_->Storage().GetIsInTransaction());
}

TEST_F(CGStoredTest, BudgetNetIsAProjectValue) {
  TCG* priced = AddSystem(TCG::cgtPriceAblePos);
  TCG* contract = AddSystem(TCG::cgtContract);
  // No value is stored yet, so the assign type decides: net for cgtPriceAblePos, not net for
  // cgtContract. Both are then set to the opposite, so that a default cannot pass for a stored
  // value.
  EXPECT_TRUE(priced->IsBudgetNet());
  EXPECT_FALSE(contract->IsBudgetNet());
  priced->SetIsBudgetNet(false);
  contract->SetIsBudgetNet(true);
  EXPECT_EQ(project_->GetProjValue(QStringLiteral("CG[%1].IsNet").arg(priced->FID().AsLargeInt())),
            QStringLiteral("0"));
  EXPECT_FALSE(priced->IsBudgetNet());
  EXPECT_TRUE(contract->IsBudgetNet());
  // Boolean words of other writers read as well; anything else falls back on the default.
  for (auto [text, expected] : {std::pair{u"True", true}, {u"false", false}, {u"vielleicht", true}}) {
    // Goes past SetIsBudgetNet() to store texts which that setter does not write here. The same
    // system object is asked each time, so it has to follow the project value and not an answer
    // kept from before. "vielleicht" is no boolean and gives true, the default of this assign
    // type.
    TProject::SetProjValue(context_.get(), QStringLiteral("CG[%1].IsNet").arg(priced->FID().AsLargeInt()),
                           QString::fromUtf16(text), ProjectID());
    EXPECT_EQ(priced->IsBudgetNet(), expected) << QString::fromUtf16(text).toStdString();
  }
}

}  // namespace
