// Calculation views: total prices, discounts, section sums and markup items, to the cent, and how
// they follow a change.
#include <gtest/gtest.h>

#include "model/RUZU.DB.Project.BQ.QuantityLine.h"
#include "model/RUZU.DB.Project.BQ.UP.h"
#include "model/RUZU.DB.Project.BQ.h"
#include "model/tests/BQFixture.h"
#include "model/tests/Money.h"
#include "testsupport/TestSupport.h"

namespace {

using CK = TBQItem::TCalcKind;
constexpr CK kEstimate = TBQItem::ckEstimate;
constexpr CK kContract = TBQItem::ckContract;
constexpr CK kBilled = TBQItem::ckBilled;

TCurrency Null() { return {}; }

// A BQ in a project whose decimal places are: quantity (2,3), UP and TP (2,2), discount (2,3),
// markup (2,2). Values are written into the views of the kinds a test names, as a reader or the
// grid writes them, and posted.
class CalcTest : public BQTest {
 protected:
  CalcTest() {
    Project().SetLoadedDecs(TProject::dkUP, TDecs(2, 2));
    Project().SetLoadedDecs(TProject::dkTP, TDecs(2, 2));
  }

  static void Write(TBQItem* item, std::initializer_list<CK> kinds, TDouble quantity, TCurrency up,
                    TDouble discount = TDouble()) {
    for (CK kind : kinds) {
      TBQCalcData* view = item->GetCalcData(kind);
      view->Edit();
      if (quantity.IsNull())
        view->FQuantity().Clear();
      else
        view->FQuantity().SetAsFloat(quantity.Value());
      if (up.IsNull())
        view->FUPC().Clear();
      else
        view->FUPC().SetAsCurrency(up.Value());
      if (discount.IsNull())
        view->FDiscount().Clear();
      else
        view->FDiscount().SetAsFloat(discount.Value());
      view->Post();
    }
  }
  static void Discount(TBQItem* item, std::initializer_list<CK> kinds, TDiscountKind kind, TDouble value) {
    for (CK k : kinds) {
      TBQCalcData* view = item->GetCalcData(k);
      view->Edit();
      view->SetDiscountKind(kind);
      if (value.IsNull())
        view->FDiscount().Clear();
      else
        view->FDiscount().SetAsFloat(value.Value());
      view->Post();
    }
  }
  static TBQItem* Position(TBQItem* parent, std::initializer_list<CK> kinds, TDouble quantity, TCurrency up,
                           TDouble discount = TDouble()) {
    TBQItem* item = Child(parent, ikPosition);
    Write(item, kinds, quantity, up, discount);
    return item;
  }
  static TBQItem* Markup(TBQItem* parent, TBQItem::TMarkupKind kind, std::initializer_list<CK> kinds, TDouble percent) {
    TBQItem* item = Child(parent, ikMarkup);
    item->SetMarkupKind(kind);
    item->Post();
    Write(item, kinds, percent, TCurrency());
    return item;
  }
  static TCurrency Value(const TOPField& field) { return field.IsNull() ? TCurrency() : TCurrency(field.AsCurrency()); }
  static TCurrency TP(TBQItem* item, CK kind) { return Value(item->GetCalcData(kind)->FTP()); }
  static TCurrency TPDiscounted(TBQItem* item, CK kind) { return Value(item->GetCalcData(kind)->FTPDiscounted()); }
  static TCurrency UPC(TBQItem* item, CK kind) { return Value(item->GetCalcData(kind)->FUPC()); }
  static TCurrency TotalSum(TBQItem* item, CK kind) { return Value(item->GetCalcData(kind)->FTotalSum()); }
  static TCurrency Cleared(TBQItem* item, CK kind) { return Value(item->GetCalcData(kind)->FTotalSumCleared()); }
  static TCurrency Discounted(TBQItem* item, CK kind) { return Value(item->GetCalcData(kind)->FTotalSumDiscounted()); }
};

const std::initializer_list<CK> kAll = {kEstimate, kContract, kBilled};

}  // namespace

TEST_F(CalcTest, TotalPriceRoundsUnitPriceAndQuantityFirst) {
  Project().SetProjValue(QStringLiteral("Decs.Quantity"), QStringLiteral("Estimate.Pos=m=2"));
  TBQItem* section = Child(NewBQ(), ikStruct);
  struct Case {
    const char* name;
    TDouble quantity;
    TCurrency up;
    const char* unit;
    TCurrency tp;
  };
  const Case cases[] = {
      {"quantity rule of the unit: 3.33 x 10.01", 3.333, Money("10.005"), "m", Money("33.33")},
      {"unit price rounded first: 8 x 0.13", 8.0, Money("0.125"), "", Money("1.04")},
      {"half away from zero", -0.5, Money("0.25"), "", Money("-0.13")},
      {"zero quantity", 0.0, Money("5.00"), "", Money("0.00")},
      {"no quantity", TDouble(), Money("10.00"), "", Null()},
      {"no unit price", 2.0, TCurrency(), "", Null()},
      // A quantity from a file whose product leaves the currency range gives no total.
      {"product beyond the currency range", 1e300, Money("10.00"), "", Null()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBQItem* position = Child(section, ikPosition);
    position->FUPUnit().SetAsString(QString::fromLatin1(c.unit));
    Write(position, {kEstimate}, c.quantity, c.up);
    EXPECT_EQ(TP(position, kEstimate), c.tp);
  }
}

TEST_F(CalcTest, PositionDiscountCountsInEstimateAndContract) {
  TBQItem* section = Child(NewBQ(), ikStruct);
  TBQItem* hundred = Position(section, kAll, 1.0, Money("100.00"), 3.0);
  TBQItem* odd = Position(section, kAll, 1.0, Money("33.33"), 2.5);
  TBQItem* none = Position(section, kAll, 1.0, Money("33.33"));
  struct Case {
    TBQItem* item;
    CK kind;
    TCurrency expected;
  };
  const Case cases[] = {
      {hundred, kEstimate, Money("97.00")}, {hundred, kContract, Money("97.00")}, {hundred, kBilled, Money("100.00")},
      {odd, kEstimate, Money("32.50")},     {odd, kBilled, Money("33.33")},       {none, kContract, Money("33.33")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "TP " << c.item->GetCalcData(c.kind)->FTP().AsString().toStdString() << ", kind "
                                    << c.kind);
    EXPECT_EQ(TPDiscounted(c.item, c.kind), c.expected);
  }
}

// The example BQ: section 01 (absolute 50) {10 x 20.00 with 3 %, 2.5 x 13.00, markup on all
// positions 5 %}; 02 (10 %) {1 x 1000.00}; 03 (lump sum 400) {base 3 x 150.00, alternative
// 1 x 99.00}; the root 2 %. The same values in the estimate and the contract view.
class ExampleBQTest : public CalcTest {
 protected:
  ExampleBQTest() {
    const std::initializer_list<CK> both = {kEstimate, kContract};
    root = NewBQ();
    s01 = Child(root, ikStruct, QStringLiteral("01"));
    Position(s01, both, 10.0, Money("20.00"), 3.0);
    Position(s01, both, 2.5, Money("13.00"));
    markup = Markup(s01, TBQItem::mkMarkupAll, both, 5.0);
    s02 = Child(root, ikStruct, QStringLiteral("02"));
    Position(s02, both, 1.0, Money("1000.00"));
    s03 = Child(root, ikStruct, QStringLiteral("03"));
    TBQItem* base = Position(s03, both, 3.0, Money("150.00"));
    base->FBaseNo().SetAsInteger(1);
    base->Post();
    TBQItem* alternative = Position(s03, both, 1.0, Money("99.00"));
    alternative->FBaseNo().SetAsInteger(1);
    alternative->FAlterNo().SetAsInteger(1);
    alternative->Post();
    Discount(s01, both, dkAbsolute, 50.0);
    Discount(s02, both, dkPercent, 10.0);
    Discount(s03, both, dkLumpSum, 400.0);
    Discount(root, both, dkPercent, 2.0);
  }
  TBQItem* root;
  TBQItem* s01;
  TBQItem* s02;
  TBQItem* s03;
  TBQItem* markup;
};

TEST_F(ExampleBQTest, TotalsOfBothViews) {
  struct Case {
    const char* name;
    std::function<TCurrency(CK)> value;
    TCurrency estimate;
    TCurrency contract;
  };
  const Case cases[] = {
      {"markup base", [&](CK k) { return UPC(markup, k); }, Money("232.50"), Money("226.50")},
      {"markup TP", [&](CK k) { return TP(markup, k); }, Money("11.63"), Money("11.33")},
      {"01 TotalSum", [&](CK k) { return TotalSum(s01, k); }, Money("244.13"), Money("243.83")},
      {"01 Cleared", [&](CK k) { return Cleared(s01, k); }, Money("238.13"), Money("237.83")},
      {"01 Discounted", [&](CK k) { return Discounted(s01, k); }, Money("238.13"), Money("187.83")},
      {"02 Discounted", [&](CK k) { return Discounted(s02, k); }, Money("1000.00"), Money("900.00")},
      {"03 Discounted", [&](CK k) { return Discounted(s03, k); }, Money("450.00"), Money("400.00")},
      {"root TotalSum", [&](CK k) { return TotalSum(root, k); }, Money("1694.13"), Money("1693.83")},
      {"root Cleared", [&](CK k) { return Cleared(root, k); }, Money("1688.13"), Money("1487.83")},
      {"root Discounted", [&](CK k) { return Discounted(root, k); }, Money("1688.13"), Money("1458.07")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.value(kEstimate), c.estimate);
    EXPECT_EQ(c.value(kContract), c.contract);
  }
}

TEST_F(ExampleBQTest, APostedPriceChangeReachesTheRoot) {
  ASSERT_EQ(Discounted(root, kContract), TCurrency(Money("1458.07")));
  ASSERT_EQ(TP(markup, kContract), TCurrency(Money("11.33")));
  // 2.5 x 13.00 becomes 2.5 x 17.00: +10.00 in 01, the markup base 236.50 gives 11.83.
  TBQItem* second = s01->FirstChild()->NextSibling();
  Write(second, {kContract}, 2.5, Money("17.00"));
  EXPECT_EQ(TP(markup, kContract), TCurrency(Money("11.83")));
  EXPECT_EQ(Discounted(s01, kContract), TCurrency(Money("198.33")));
  // 198.33 + 900.00 + 400.00 = 1498.33 less 2 %: 1468.3634.
  EXPECT_EQ(Discounted(root, kContract), TCurrency(Money("1468.36")));
  // Toggling the alternative in the contract puts it into 03's sums.
  TBQItem* alternative = s03->LastChild();
  alternative->SetPriceKinds(kContract, {ipkToggleBaseAlter});
  alternative->Post();
  EXPECT_EQ(TotalSum(s03, kContract), TCurrency(Money("549.00")));
  EXPECT_EQ(Discounted(s03, kContract), TCurrency(Money("400.00")));
}

TEST_F(CalcTest, SectionDiscountsAndTheNullRule) {
  TBQItem* root = NewBQ();
  TBQItem* empty = Child(root, ikStruct);
  Discount(empty, {kEstimate, kContract}, dkAbsolute, 50.0);
  TBQItem* lump = Child(root, ikStruct);
  Position(lump, {kContract}, 1.0, Money("1000.00"));
  Discount(lump, {kContract}, dkLumpSum, TDouble());
  TBQItem* alternatives = Child(root, ikStruct);
  TBQItem* alternative = Position(alternatives, {kEstimate}, 1.0, Money("5.00"));
  alternative->FBaseNo().SetAsInteger(2);
  alternative->FAlterNo().SetAsInteger(1);
  alternative->Post();
  TBQItem* removed = Child(root, ikStruct);
  TBQItem* gone = Position(removed, {kEstimate}, 1.0, Money("5.00"));
  gone->SetIsRemoved(kEstimate, true);
  gone->Post();

  EXPECT_EQ(Discounted(empty, kContract), TCurrency(Money("-50.00")));
  EXPECT_EQ(Discounted(empty, kEstimate), Null());
  EXPECT_EQ(Cleared(empty, kContract), Null());
  EXPECT_EQ(Discounted(lump, kContract), TCurrency(Money("1000.00")));  // no lump sum: the cleared sum
  EXPECT_EQ(TotalSum(alternatives, kEstimate), Null());
  EXPECT_EQ(Cleared(alternatives, kEstimate), Null());
  EXPECT_EQ(TotalSum(removed, kEstimate), Null());
  // 1000 + the empty section's -50 in the contract; the empty one counts nothing in the estimate.
  EXPECT_EQ(Cleared(root, kContract), TCurrency(Money("950.00")));
}

TEST_F(CalcTest, MarkupItemsFindTheirPositions) {
  TBQItem* root = NewBQ();
  TBQItem* earlier = Child(root, ikStruct);
  TBQItem* far_position = Position(earlier, {kEstimate}, 2.0, Money("10.00"));
  TBQItem* section = Child(root, ikStruct);
  TBQItem* first = Markup(section, TBQItem::mkMarkupAll, {kEstimate}, 5.0);
  TBQItem* marked = Position(section, {kEstimate}, 1.0, Money("100.00"));
  marked->SetIsFlagSet(TBQItem::ifMarkuped, true);
  marked->Post();
  Position(section, {kEstimate}, 1.0, Money("50.00"));
  TBQItem* on_marked = Markup(section, TBQItem::mkMarkupMarked, {kEstimate}, 10.0);
  TBQItem* listed = Markup(section, TBQItem::mkMarkupListed, {kEstimate}, 10.0);
  TBQQuantityLineList* lines = listed->GetCalcData(kEstimate)->QuantityLines();
  lines->AddMarkupLine(QString::number(far_position->FID().AsLargeInt()), QString(), TDouble());
  lines->AddMarkupLine(QString::number(marked->FID().AsLargeInt()), QStringLiteral("0.5"), 0.5);
  listed->GetCalcData(kEstimate)->Calculate();

  EXPECT_EQ(UPC(first, kEstimate), Null());  // nothing before it
  EXPECT_EQ(TP(first, kEstimate), Null());
  EXPECT_EQ(UPC(on_marked, kEstimate), TCurrency(Money("100.00")));
  EXPECT_EQ(TP(on_marked, kEstimate), TCurrency(Money("10.00")));
  // The listed markup counts the position of the earlier section whole and half of the marked one.
  EXPECT_EQ(UPC(listed, kEstimate), TCurrency(Money("70.00")));

  const TBQItem::TItemMarkupRec rec = listed->GetMarkupedPos(kEstimate);
  // The walk meets the sibling first and the earlier section's position last; reversed, the earliest
  // position comes first.
  ASSERT_EQ(rec.Count(), 2);
  EXPECT_EQ(rec.Items[0].Item, far_position);
  EXPECT_FALSE(rec.Items[0].DefinesQuantity);
  EXPECT_EQ(rec.Items[1].Item, marked);
  EXPECT_EQ(rec.Items[1].Quantity, TDouble(0.5));
  EXPECT_TRUE(rec.Items[1].DefinesQuantity);
  EXPECT_EQ(rec.GetSum(TItemMarkupRec::kMarkupOfTotals), TCurrency(Money("7.00")));
}

// A listed markup charged only the listed items before it: the enumeration walked backwards, so an
// item listed after the markup item (here in its own section and in a later one) never reached the
// base, and the total was short without a word.
TEST_F(CalcTest, ListedMarkupChargesItemsWhereverTheyStand) {
  TBQItem* root = NewBQ();
  TBQItem* section = Child(root, ikStruct);
  TBQItem* before = Position(section, {kEstimate}, 2.0, Money("10.00"));
  TBQItem* listed = Markup(section, TBQItem::mkMarkupListed, {kEstimate}, 10.0);
  TBQItem* after = Position(section, {kEstimate}, 1.0, Money("100.00"));
  TBQItem* later = Position(Child(root, ikStruct), {kEstimate}, 1.0, Money("1000.00"));
  TBQQuantityLineList* lines = listed->GetCalcData(kEstimate)->QuantityLines();
  for (TBQItem* position : {later, before, after})
    lines->AddMarkupLine(QString::number(position->FID().AsLargeInt()), QString(), TDouble());
  listed->GetCalcData(kEstimate)->Calculate();

  EXPECT_EQ(UPC(listed, kEstimate), TCurrency(Money("1120.00")));
  EXPECT_EQ(TP(listed, kEstimate), TCurrency(Money("112.00")));
  const TBQItem::TItemMarkupRec rec = listed->GetMarkupedPos(kEstimate);
  ASSERT_EQ(rec.Count(), 3);  // in the order of the BQ
  EXPECT_EQ(rec.Items[0].Item, before);
  EXPECT_EQ(rec.Items[1].Item, after);
  EXPECT_EQ(rec.Items[2].Item, later);
  // A new price of the item after the markup reaches its base.
  Write(after, {kEstimate}, 1.0, Money("200.00"));
  EXPECT_EQ(UPC(listed, kEstimate), TCurrency(Money("1220.00")));
}

// A listed markup charges its items wherever they stand, but a new price of a listed item in another
// section re-totalled only that item's sections: the markup item kept its old base and total, and its
// own section its old sum, until the whole BQ was re-totalled.
TEST_F(CalcTest, ListedMarkupFollowsAPriceInAnotherSectionAtOnce) {
  // In the project's list of BQs, whose index finds the listing, and in a tree of its own.
  const TOPPtr<TBQItem> own_tree(TBQItem::Create(nullptr, context_.get()));
  own_tree->SetKind(ikBQ);
  own_tree->Post();
  for (TBQItem* root : {NewBQ(), own_tree.get()}) {
    SCOPED_TRACE(root == own_tree.get() ? "a tree of its own" : "a BQ of the project");
    TBQItem* first = Child(root, ikStruct);
    TBQItem* before = Position(first, {kEstimate}, 2.0, Money("10.00"));
    TBQItem* own = Child(root, ikStruct);
    TBQItem* listed = Markup(own, TBQItem::mkMarkupListed, {kEstimate}, 10.0);
    TBQItem* after = Position(Child(root, ikStruct), {kEstimate}, 1.0, Money("100.00"));
    TBQQuantityLineList* lines = listed->GetCalcData(kEstimate)->QuantityLines();
    for (TBQItem* position : {before, after})
      lines->AddMarkupLine(QString::number(position->FID().AsLargeInt()), QString(), TDouble());
    EXPECT_EQ(TP(listed, kEstimate), TCurrency(Money("12.00")));
    EXPECT_EQ(TotalSum(own, kEstimate), TCurrency(Money("12.00")));
    EXPECT_EQ(TotalSum(root, kEstimate), TCurrency(Money("132.00")));

    Write(before, {kEstimate}, 2.0, Money("20.00"));  // the section before the markup's
    EXPECT_EQ(UPC(listed, kEstimate), TCurrency(Money("140.00")));
    EXPECT_EQ(TP(listed, kEstimate), TCurrency(Money("14.00")));
    EXPECT_EQ(TotalSum(own, kEstimate), TCurrency(Money("14.00")));
    EXPECT_EQ(TotalSum(root, kEstimate), TCurrency(Money("154.00")));
    Write(after, {kEstimate}, 3.0, Money("100.00"));  // the section after it, its quantity
    EXPECT_EQ(TP(listed, kEstimate), TCurrency(Money("34.00")));
    EXPECT_EQ(TotalSum(own, kEstimate), TCurrency(Money("34.00")));
    EXPECT_EQ(TotalSum(root, kEstimate), TCurrency(Money("374.00")));
  }
}

// The markup sum without discounts, which nothing called, was removed although it belongs to the
// markup item: each charged position's unit price times the quantity counted, never discounted.
// The markup base (the markup item's unit price) is the same in the estimate kind but takes each
// position after its own discount in the contract kind: the two are different figures.
TEST_F(CalcTest, MarkupSumCountsEveryChargedPositionWithoutDiscount) {
  TBQItem* root = NewBQ();
  TBQItem* section = Child(root, ikStruct);
  TBQItem* first = Markup(section, TBQItem::mkMarkupAll, {kEstimate, kContract}, 10.0);
  TBQItem* rounded = Position(section, {kEstimate, kContract}, 2.0, Money("10.005"), 3.0);  // 2 x 10.01
  TBQItem* marked = Position(section, {kEstimate, kContract}, 1.0, Money("100.00"), 5.0);
  marked->SetIsFlagSet(TBQItem::ifMarkuped, true);
  marked->Post();
  TBQItem* no_quantity = Position(section, {kEstimate, kContract}, TDouble(), Money("50.00"));
  Position(section, {kEstimate, kContract}, 3.0, TCurrency());  // no unit price
  TBQItem* all = Markup(section, TBQItem::mkMarkupAll, {kEstimate, kContract}, 10.0);
  TBQItem* on_marked = Markup(section, TBQItem::mkMarkupMarked, {kEstimate, kContract}, 10.0);
  TBQItem* listed = Markup(section, TBQItem::mkMarkupListed, {kEstimate, kContract}, 10.0);
  for (CK kind : {kEstimate, kContract}) {
    TBQQuantityLineList* lines = listed->GetCalcData(kind)->QuantityLines();
    // Half of the first position, more than the whole of the marked one, the one without quantity.
    lines->AddMarkupLine(QString::number(rounded->FID().AsLargeInt()), QStringLiteral("0.5"), 0.5);
    lines->AddMarkupLine(QString::number(marked->FID().AsLargeInt()), QStringLiteral("5"), 5.0);
    lines->AddMarkupLine(QString::number(no_quantity->FID().AsLargeInt()), QString(), TDouble());
    listed->GetCalcData(kind)->Calculate();
  }

  struct Case {
    const char* name;
    TBQItem* markup;
    CK kind;
    TCurrency sum;   // GetMarkupSum
    TCurrency base;  // the markup item's unit price
  };
  const Case cases[] = {
      {"all, estimate: the base without discount too", all, kEstimate, Money("120.02"), Money("120.02")},
      // 20.02 x 0.97 = 19.4194 and 100.00 x 0.95 in the base.
      {"all, contract", all, kContract, Money("120.02"), Money("114.42")},
      {"marked, contract", on_marked, kContract, Money("100.00"), Money("95.00")},
      // 0.5 x 10.01 = 5.005 -> 5.01 (4.86 after 3 %), the marked position whole: 1, not 5.
      {"listed, estimate", listed, kEstimate, Money("105.01"), Money("105.01")},
      {"listed, contract", listed, kContract, Money("105.01"), Money("99.86")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool is_null = true;
    Currency sum;
    EXPECT_TRUE(c.markup->GetMarkupSum(c.kind, is_null, sum));
    EXPECT_FALSE(is_null);
    EXPECT_EQ(TCurrency(sum), c.sum);
    EXPECT_EQ(UPC(c.markup, c.kind), c.base);
  }

  // Nothing before the first markup item: a markup item without a sum.
  bool is_null = false;
  Currency sum = Money("1.00");
  EXPECT_TRUE(first->GetMarkupSum(kContract, is_null, sum));
  EXPECT_TRUE(is_null);
  EXPECT_EQ(sum, Currency());
  EXPECT_FALSE(marked->GetMarkupSum(kContract, is_null, sum));  // no markup item
  EXPECT_TRUE(is_null);
}

TEST_F(CalcTest, DiscountKindFromText) {
  TBQItem* section = Child(NewBQ(), ikStruct);
  TBQItem* position = Child(section, ikPosition);
  struct Case {
    const char* text;
    TDiscountKind section_kind;
  };
  const Case cases[] = {
      {"Pauschalbetrag", dkLumpSum}, {"2", dkLumpSum},      {"absolut", dkAbsolute}, {"1", dkAbsolute},
      {"Prozent", dkPercent},        {"Pausch", dkPercent}, {"", dkPercent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    for (TBQItem* item : {section, position}) {
      TBQCalcData* view = item->GetCalcData(kContract);
      view->Edit();
      TOPField kind_field = view->FDiscountKind();
      view->SetFieldText(kind_field, QString::fromUtf8(c.text));
      EXPECT_EQ(view->DiscountKind(), item == section ? c.section_kind : dkPercent);
    }
  }
  TBQCalcData* view = section->GetCalcData(kContract);
  view->SetDiscountKind(dkAbsolute);
  QString text;
  view->GetFieldText(view->FDiscountKind(), true, text);
  EXPECT_EQ(text, QStringLiteral("Absolut"));
  // A position's record is a percentage whatever is stored.
  position->GetCalcData(kContract)->FDiscountKind().SetAsInteger(dkAbsolute);
  EXPECT_EQ(position->GetCalcData(kContract)->DiscountRec().Kind, dkPercent);
}

TEST_F(CalcTest, UnitPricesByKind) {
  TBQItem* section = Child(NewBQ(), ikStruct);
  TBQItem* position = Position(section, {kEstimate}, 2.0, Money("7.50"));
  TBQCalcData* view = position->GetCalcData(kEstimate);
  view->SetUPVal(ukMin, Money("5.00"));
  view->SetUPVal(ukMax, Money("9.00"));
  view->SetUPVal(ukUPMarkupCleared, Money("1.00"));  // not in a position's mask
  EXPECT_EQ(view->UPList()->Count(), 2);
  std::vector<TUP> ups = view->UPs();
  ASSERT_EQ(ups.size(), 3u);
  EXPECT_EQ(ups[0].Kind, ukUP);
  EXPECT_EQ(ups[0].Value, Money("7.50"));
  EXPECT_EQ(ups[2].Kind, ukMax);
  // Only a unit price given: min and max go, the unit price is the new one.
  view->SetUPs({TUP::Create(ukUP, Money("8.00"))});
  ups = view->UPs();
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_EQ(ups[0].Value, Money("8.00"));
  EXPECT_EQ(TP(position, kEstimate), TCurrency(Money("16.00")));
  EXPECT_TRUE(view->GetUPValIsNull(ukMin));
  view->SetUPValIsNull(ukUP, true);
  EXPECT_TRUE(view->FUPC().IsNull());
  EXPECT_EQ(TP(position, kEstimate), Null());
}

TEST(PriceKindsShort, LettersOfThePriceKinds) {
  struct Case {
    TItemPriceKinds kinds;
    const char* letters;
  };
  const Case cases[] = {
      {{ipkBase}, "G"},
      {{ipkAlternate, ipkToggleBaseAlter, ipkProvisTP}, "AbBz"},
      {{ipkBase, ipkProvisNoTP, ipkToggleProvis}, "GE"},
      {{ipkBase, ipkToggleBaseAlter, ipkPriceRequest}, "GzPb"},
      {{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TBQItem::GetPriceKindsShortStr(c.kinds), QString::fromLatin1(c.letters));
}

// The components a position can split its unit price into are the ones its BQ names.
TEST_F(CalcTest, ComponentsFollowTheNamesOfTheBQ) {
  TBQItem* bq = NewBQ();
  TBQItem* position = Position(Child(bq, ikStruct), {kEstimate}, 1.0, Money("10.00"));
  EXPECT_TRUE(position->UPCompsMask().IsEmpty());
  position->SetIsUPSplitt(true);
  EXPECT_FALSE(position->IsUPSplitt());  // nothing named, nothing to split into

  bq->BQData()->UPNames()->SetUPNames({QStringLiteral("Lohn"), QStringLiteral("Stoffe"), QStringLiteral("Geräte")});
  EXPECT_EQ(position->UPCompsMask(), TUPcomponents({ukUP1, ukUP2, ukUP3}));
  position->SetIsUPSplitt(true);
  EXPECT_TRUE(position->IsUPSplitt());
  EXPECT_EQ(position->UPComponents(), TUPcomponents({ukUP1, ukUP2, ukUP3}));
  EXPECT_TRUE(position->GetCalcData(kEstimate)->UPMask().Contains(ukUP3));
  EXPECT_FALSE(position->GetCalcData(kEstimate)->UPMask().Contains(ukUP4));
}
