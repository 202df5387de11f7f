// Data of a whole BQ: numbering mask parts, unit-price component names, properties.
#include <gtest/gtest.h>

#include "model/RUZU.DB.Project.BQ.h"
#include "model/tests/BQFixture.h"
#include "testsupport/TestSupport.h"

using namespace Qt::Literals::StringLiterals;

// Exercises the data object that the root item of a BQ hands out through BQData(), and the mask
// list, unit-price name list and property record reached from it. The fixture tests build a fresh
// BQ with NewBQ(), write through one accessor and read back through another, so a value that is
// stored but misread shows up. Raw field accessors such as Kind_() or BidKind_() plant numbers
// that the typed getters must turn into a fallback. Static helpers such as GetDefStructNames and
// CountUPs are called on the class, without a list.
TEST_F(BQTest, BQDataBelongsToTheRootAndIsMadeOnce) {
  TBQItem* root = NewBQ();
  TBQOptBQData* data = root->BQData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(root->BQData(), data);
  EXPECT_EQ(data->Item(), root);
  EXPECT_EQ(data->OZInfos(), data->OZInfos());
  EXPECT_EQ(data->Props(), data->Props());
  EXPECT_EQ(Child(root, ikStruct)->BQData(), nullptr);
  // Freed with the item (the sanitizer build checks that nothing is left or freed twice).
  root->Delete();
}

TEST(BQOZinfoList, DefaultStructureNames) {
  struct Case {
    int levels;
    QStringList names;
  };
  // The names for up to three levels are no prefix of the longer ones: going from 3 to 4 levels
  // moves "Bereich" from the first level to the third. Five names is the ceiling, so 9 levels give
  // the same list as 5, and a negative count gives the empty list of 0.
  const Case cases[] = {
      {0, {}},
      {1, {u"Bereich"_s}},
      {2, {u"Bereich"_s, u"Titel"_s}},
      {3, {u"Bereich"_s, u"Titel"_s, u"Untertitel"_s}},
      {4, {u"Kapitel"_s, u"Abschnitt"_s, u"Bereich"_s, u"Titel"_s}},
      {5, {u"Kapitel"_s, u"Abschnitt"_s, u"Bereich"_s, u"Titel"_s, u"Untertitel"_s}},
      {9, {u"Kapitel"_s, u"Abschnitt"_s, u"Bereich"_s, u"Titel"_s, u"Untertitel"_s}},
      {-2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.levels);
    EXPECT_EQ(TBQOZinfoList::GetDefStructNames(c.levels), c.names);
  }
}

TEST_F(BQTest, NumberingMaskRoundTrip) {
  TBQItem* root = NewBQ();
  TBQOZinfoList* list = root->BQData()->OZInfos();
  using R = TBQOZinfo::TOZrec;
  std::vector<R> mask = {
      {TBQOZinfo::ozkStruct, 1, u"Los"_s, 2, false, TBQOZinfo::oaRight, 0},
      {TBQOZinfo::ozkStruct, 2, u"Titel"_s, 2, true, TBQOZinfo::oaLeft, 0},
      {TBQOZinfo::ozkPosition, 0, u"Position"_s, 4, false, TBQOZinfo::oaRight, 0},
      {TBQOZinfo::ozkIndex, 0, QString(), 1, true, TBQOZinfo::oaNone, 0},
  };
  list->SetOZMask(mask);
  mask[2].Name.clear();  // a position part carries no label
  EXPECT_EQ(list->OZMask(), mask);
  EXPECT_EQ(list->OZStructNames(), (QStringList{u"Los"_s, u"Titel"_s}));
  QString label;
  // Levels count from 1. The mask has two structure parts, so level 3 returns false.
  EXPECT_TRUE(list->GetStructLabel(2, label));
  EXPECT_EQ(label, u"Titel");
  EXPECT_FALSE(list->GetStructLabel(3, label));
  // A section reads the label of its level.
  TBQItem* section = Child(root, ikStruct);
  TBQItem* title = Child(section, ikStruct);
  EXPECT_EQ(section->FKindStr().AsString(), u"Los");
  EXPECT_EQ(title->FKindStr().AsString(), u"Titel");
  // This section is on the third level, for which the mask has no label, so the general word takes
  // its place.
  EXPECT_EQ(Child(title, ikStruct)->FKindStr().AsString(), u"Gliederungsstufe");

  // Stored numbers outside the enumerations.
  TBQOZinfo* part = list->FirstChild();
  // The numbers go in past the typed setters. The typed getters must not cast them blindly: 7
  // reads as ozkStruct and -1 as oaNone.
  part->Kind_().SetAsInteger(7);
  part->Align_().SetAsInteger(-1);
  EXPECT_EQ(part->Kind(), TBQOZinfo::ozkStruct);
  EXPECT_EQ(part->Align(), TBQOZinfo::oaNone);

  std::vector<R> unsorted = {{TBQOZinfo::ozkIndex, 0, {}, 1, false, TBQOZinfo::oaNone, 0},
                             {TBQOZinfo::ozkStruct, 2, u"b"_s, 2, false, TBQOZinfo::oaNone, 0},
                             {TBQOZinfo::ozkPosition, 0, {}, 4, false, TBQOZinfo::oaNone, 0},
                             {TBQOZinfo::ozkStruct, 1, u"a"_s, 2, false, TBQOZinfo::oaNone, 0}};
  // The sorted order is structure parts by level, then the position, then the index. The input
  // index, level 2, position, level 1 therefore becomes a, b, position, index.
  TBQOZinfoList::SortMask(unsorted);
  EXPECT_EQ(unsorted[0].Name, u"a");
  EXPECT_EQ(unsorted[1].Name, u"b");
  EXPECT_EQ(unsorted[2].Kind, TBQOZinfo::ozkPosition);
  EXPECT_EQ(unsorted[3].Kind, TBQOZinfo::ozkIndex);
}

TEST_F(BQTest, CheckOZNameRewritesOrAdds) {
  TBQItem* root = NewBQ();
  TBQOZinfoList* list = root->BQData()->OZInfos();
  ASSERT_TRUE(list->SetOZStructNames({u"Los"_s, u"Titel"_s}));
  // The level passed in counts from 1 and the returned index from 0, so level 2 answers 1. An
  // equal name changes nothing, a different one replaces the label, and the level after the last
  // one appends a part.
  EXPECT_EQ(list->CheckOZName(u"Titel"_s, 2), 1);
  EXPECT_EQ(list->OZStructNames(), (QStringList{u"Los"_s, u"Titel"_s}));
  EXPECT_EQ(list->CheckOZName(u"titel"_s, 2), 1);  // exact comparison: rewritten
  EXPECT_EQ(list->OZStructNames(), (QStringList{u"Los"_s, u"titel"_s}));
  EXPECT_EQ(list->CheckOZName(u"Untertitel"_s, 3), 2);
  EXPECT_EQ(list->OZStructNames(), (QStringList{u"Los"_s, u"titel"_s, u"Untertitel"_s}));
}

TEST_F(BQTest, UnitPriceNamesKeepSix) {
  TBQItem* root = NewBQ();
  TBQUPNameList* names = root->BQData()->UPNames();
  EXPECT_EQ(names->UPCount(), 0);
  EXPECT_TRUE(names->UPComponents().IsEmpty());
  // Seven names go in, but there are only the components ukUP1 to ukUP6, so the last name is
  // dropped.
  names->SetUPNames({u"Lohn"_s, u"Stoff"_s, u"Geräte"_s, u"Sonstiges"_s, u"NU"_s, u"Fremd"_s, u"Siebter"_s});
  EXPECT_EQ(names->UPCount(), 6);
  EXPECT_EQ(names->UPNames().size(), 6);
  EXPECT_EQ(names->UPComponents(), TUPKinds({ukUP1, ukUP2, ukUP3, ukUP4, ukUP5, ukUP6}));
  EXPECT_EQ(names->GetUPName_(ukUP3), u"Geräte");
  // ukUP stands for no single component and index 6 lies behind the last name, as GetUPName counts
  // from 0. Both give an empty string instead of failing.
  EXPECT_EQ(names->GetUPName_(ukUP), QString());
  EXPECT_EQ(names->GetUPName(6), QString());
  // A shorter list replaces the old one completely. Merging would leave the components 3 to 6 in
  // the set.
  names->SetUPNames({u"Lohn"_s, u"Stoff"_s});
  EXPECT_EQ(names->UPComponents(), TUPKinds({ukUP1, ukUP2}));
  // Only ukUP2 and ukUP6 are numbered components; ukUP and ukMax are not counted.
  EXPECT_EQ(TBQUPNameList::CountUPs({ukUP, ukUP2, ukUP6, ukMax}), 2);
}

TEST_F(BQTest, PropertiesReadFallbacks) {
  TBQItem* root = NewBQ();
  TBQprops* props = root->BQData()->Props();
  EXPECT_TRUE(props->IsNew());
  EXPECT_FALSE(props->FEntryUPComps().AsBoolean());
  // 12 is no valid bid kind, so the typed getter answers acNone while a valid kind is stored by
  // its number, as acOpenCall is by 4.
  props->BidKind_().SetAsInteger(12);
  EXPECT_EQ(props->BidKind(), TBQprops::acNone);
  props->SetBidKind(TBQprops::acOpenCall);
  EXPECT_EQ(props->BidKind_().AsInteger(), 4);
  // acNone is stored as null, not as a number, so "not set" has one form in the field.
  props->SetBidKind(TBQprops::acNone);
  EXPECT_TRUE(props->BidKind_().IsNull());
  props->SpecBidKind_().SetAsInteger(5);
  EXPECT_EQ(props->SpecBidKind(), TBQprops::astNone);
  props->Post();
  EXPECT_EQ(props->FBQID().AsLargeInt(), root->FID().AsLargeInt());
  EXPECT_EQ(props->ParentObj(), root);
  TOPPtr<TBQprops> none;
  EXPECT_FALSE(TBQprops::CreateForBQ(context_.get(), none, false, root->FID().AsLargeInt()));
}

TEST_F(BQTest, QuantityCompatibilityOfTheProperties) {
  TBQItem* root = NewBQ();
  TBQprops* props = root->BQData()->Props();
  // Nothing stored: the free row; a stored standard gives its row.
  EXPECT_EQ(props->GetQuantityCompatibilityKinds(TBQItem::ckEstimate), QuantityCompatibilityKindsOf(qcFree));
  props->FQuCompEst().SetAsInteger(1);
  EXPECT_EQ(props->GetQuantityCompatibilityKinds(TBQItem::ckEstimate), QuantityCompatibilityKindsOf(qcREB_23003));
  EXPECT_EQ(props->GetQuantityCompatibility(TBQItem::ckEstimate), qcREB_23003);
  props->FQuCompBill().SetAsInteger(9);  // out of range: free
  EXPECT_EQ(props->GetQuantityCompatibility(TBQItem::ckBilled), qcFree);
  // After the initialisation no rule applies at all, not even the free row's.
  props->InitQuantityCompatibility();
  EXPECT_TRUE(props->GetQuantityCompatibilityKinds(TBQItem::ckEstimate).IsEmpty());
  EXPECT_TRUE(props->GetQuantityCompatibilityKinds(TBQItem::ckBilled).IsEmpty());
  EXPECT_TRUE(props->FQuCompEst().IsNull());
  EXPECT_TRUE(props->FQuCompBill().IsNull());
  // An explicit set stores its standard; the contract kind stores nothing.
  props->SetQuantityCompatibilityKinds(TBQItem::ckBilled, QuantityCompatibilityKindsOf(qcGAEB_23004));
  EXPECT_EQ(props->FQuCompBill().AsInteger(), qcGAEB_23004);
  props->SetQuantityCompatibilityKinds(TBQItem::ckContract, QuantityCompatibilityKindsOf(qcGAEB_23004));
  EXPECT_EQ(props->GetQuantityCompatibility(TBQItem::ckContract), qcFree);
}
