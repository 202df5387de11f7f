#include "model/RUZU.DB.Project.CG.h"

#include <gtest/gtest.h>

#include "model/RUZU.DB.Project.h"
#include "testsupport/TestSupport.h"

namespace {

TEST(CGTitles, FollowTypeKindAndEdition) {
  struct Case {
    TCGType typ;
    int kind;
    int year;
    int month;
    const char16_t* title;
    const char16_t* title_short;
  };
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
    SCOPED_TRACE(testing::Message() << int(c.typ) << " " << c.kind << " " << c.year << " " << c.month);
    EXPECT_EQ(TCG::GetDispTitle(c.typ, c.kind, c.year, c.month), QString::fromUtf16(c.title));
    EXPECT_EQ(TCG::GetDispTitleShort(c.typ, c.kind, c.year, c.month), QString::fromUtf16(c.title_short));
  }
  EXPECT_EQ(TCG::GetDispCaption(cgtDIN276, 1), QStringLiteral("Kostengruppen nach DIN 276-1"));
  EXPECT_EQ(TCG::GetDispMain(cgtCostUnit), QStringLiteral("Kostenträger"));
  EXPECT_EQ(TCG::GetDispMainShort(cgtWorkCategory), QStringLiteral("LB"));
}

class CGListTest : public testing::Test {
 protected:
  CGListTest() : context_(TOPContextNull::Create()), list_(TCGList::Create(nullptr, context_.get())) {}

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
  for (const TOPField& field : {TOPField(cg->FDisplayTitle()), TOPField(cg->FDisplayCap()),
                                TOPField(cg->FDisplayTitleShort()), TOPField(cg->FDisplayMain())}) {
    EXPECT_EQ(field.AsString(), QStringLiteral("Eigene")) << field.Name().toStdString();
  }
  EXPECT_TRUE(cg->FEstimateSum().IsNull());
}

TEST_F(CGListTest, EnumerationsReadForeignNumbersAsFirstMember) {
  TCG* cg = list_->Add();
  cg->FTyp_().SetAsInteger(9);
  cg->FAssignType_().SetAsInteger(6);
  EXPECT_EQ(cg->Typ(), cgtUnknown);
  EXPECT_EQ(cg->AssignType(), TCG::cgtNone);

  cg->FTyp_().SetAsInteger(cgtLocality);
  cg->FSubType_().SetAsInteger(1);
  EXPECT_EQ(cg->GetDIN276Kind(), 0);  // a kind only counts for DIN 276
  cg->SetTyp(cgtDIN276);
  EXPECT_EQ(cg->GetDIN276Kind(), 1);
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
  TCGFullRec rec = cg->FullRec();
  EXPECT_EQ(rec.CGType, cgtDIN276);
  EXPECT_EQ(rec.CGSubType, 4);
  EXPECT_EQ(rec.CGYear, TInteger(2008));
  EXPECT_EQ(rec.ID, cg->FID().AsLargeInt());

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
  EXPECT_EQ(list_->FindEqual(*first), nullptr);  // never the system itself
  EXPECT_EQ(list_->FindEqual(first->FullRec(), nullptr), first);
  TCG* second = AddSystem(cgtDIN276, 1, 2008, 12);
  EXPECT_EQ(list_->FindEqual(*first), second);
  EXPECT_EQ(list_->FindEqual(*second), first);
  TCG* locality = AddSystem(cgtLocality, 0, 0, 0);
  EXPECT_EQ(list_->FindID(locality->FID().AsLargeInt()), locality);
  TCGFullRec edition_2006;
  edition_2006.Init(dk2006, 0);
  EXPECT_EQ(list_->FindEqual(edition_2006, nullptr), nullptr);
  EXPECT_EQ(list_->FindCompatible(edition_2006), first);  // later editions of part 1 fit each other
  EXPECT_EQ(list_->CGRecs().size(), 3u);
}

TEST_F(CGListTest, CheckIsDoubleByTypeAndEdition) {
  AddSystem(cgtDIN276, 1, 2008, 12);
  AddSystem(cgtMisc, 0, 0, 0);
  AddSystem(cgtCPV, 0, 2008, 0);
  TCG* locality = AddSystem(cgtLocality, 0, 0, 0);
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

  EXPECT_FALSE(list_->CheckIsDouble(locality, TCG::cgtPriceAblePos, cgtLocality, 0, 0, 0, message));
  TCGList::SetDoubleCheck(cgtCPV, true);
  EXPECT_TRUE(list_->CheckIsDouble(nullptr, TCG::cgtPriceAblePos, cgtCPV, 0, 0, 0, message));
  EXPECT_EQ(message, QStringLiteral("Das Kostengruppensystem \"CPV\" ist bereits vorhanden."));
  TCGList::SetDoubleCheck(cgtMisc, true);  // a catalogue of its own is never a duplicate
  EXPECT_FALSE(list_->CheckIsDouble(nullptr, TCG::cgtPriceAblePos, cgtMisc, 0, 0, 0, message));
  TCGList::SetDoubleCheck(cgtCPV, false);
  TCGList::SetDoubleCheck(cgtMisc, false);
  TCGList::SetDoubleCheck(static_cast<TCGType>(9), true);
  EXPECT_FALSE(TCGList::GetDoubleCheck(static_cast<TCGType>(9)));
  EXPECT_TRUE(TCGList::GetDoubleCheck(cgtCostUnit));
}

TEST_F(CGListTest, CostGroupIndexInPreOrder) {
  TCG* cg = AddSystem(cgtDIN276, 1, 2008, 12);
  TCGItemList* items = cg->Items();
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

  const std::unique_ptr<CGItemIndex> index = items->CreateCGIdx();
  ASSERT_EQ(index->Count(), 6);
  const QStringList expected{QStringLiteral("300"),  QStringLiteral("310"), QStringLiteral("320"),
                             QStringLiteral("321a"), QStringLiteral("400"), QStringLiteral("320")};
  for (int i = 0; i < index->Count(); ++i) EXPECT_EQ(index->No(i), expected[i]);
  EXPECT_EQ(index->IndexOf(QStringLiteral("320")), 2);
  EXPECT_EQ(index->IndexOf(QStringLiteral("321A")), 3);
  EXPECT_EQ(index->Item(3), kg321a);
  EXPECT_EQ(index->IndexOf(QStringLiteral("500")), -1);

  EXPECT_EQ(kg321a->CG(), cg);
  TOPPtr<TCGItem> loose(TCGItem::Create(nullptr, context_.get()));
  EXPECT_EQ(loose->CG(), nullptr);
  EXPECT_EQ(loose->Project(), nullptr);
}

TEST_F(CGListTest, LookupsWithoutStorageFindNothing) {
  TCG* cg = AddSystem(cgtDIN276, 1, 2008, 12);
  TCGItem* kg300 = cg->Items()->Add();
  kg300->FNo().SetAsString(QStringLiteral("300"));
  kg300->FCap().SetAsString(QStringLiteral("Bauwerk"));
  kg300->Post();

  QString caption = QStringLiteral("stale");
  EXPECT_FALSE(TCGItemList::GetCap(context_.get(), cg->FID().AsLargeInt(), QStringLiteral("300"), caption));
  EXPECT_TRUE(caption.isEmpty());
  EXPECT_EQ(cg->Items()->FindKey(QStringLiteral("300")), nullptr);
  TOPPtr<TCGItemList> orphan(TCGItemList::Create(nullptr, context_.get()));
  EXPECT_EQ(orphan->FindKey(QStringLiteral("300")), nullptr);
}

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

}  // namespace
