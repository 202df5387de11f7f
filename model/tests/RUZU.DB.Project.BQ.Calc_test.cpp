/*
 * Checks the arithmetic of a project's bill items: how a discount of each kind turns an amount
 * into a base, a discount and a discounted value, and how a list of entries adds up to totals and
 * a markup. The discount tests build a TBQCalcDiscount and run CalcR on one amount; the sum tests
 * fill a TItemMarkupRec and ask GetSum for each kind. Null means "no value" throughout and is kept
 * apart from 0. An amount too large raises in the discount but leaves the sums null.
 */
#include "model/RUZU.DB.Project.BQ.Calc.h"

#include <gtest/gtest.h>

#include "foundation/Exceptions.h"
#include "model/tests/Money.h"
#include "testsupport/TestSupport.h"

namespace {

TItemMarkup Entry(TDouble quantity, TCurrency up, TDouble discount, bool tp_able = true) {
  TItemMarkup entry;
  entry.Quantity = quantity;
  entry.UP = up;
  entry.Discount = discount;
  entry.IsTPAble = tp_able;
  entry.TPDecs = TDecs(2, 2);
  return entry;
}

}  // namespace

TEST(BQCalcDiscount, AppliesEachKindToARoundedAmount) {
  struct Case {
    const char* name;
    TDiscountKind kind;
    TDouble value;
    const char* amount;
    const char* ammount;
    const char* discount;
    const char* discounted;
  };
  // A percentage keeps the amount and rounds the discount to two places: 33.33 * 2.5 % = 0.83325
  // gives 0.83, and -0.05 * 10 % = -0.005 gives -0.01, so a half moves away from zero. A null
  // value acts as no discount, except for the lump sum, where it makes the whole result 0.
  const Case cases[] = {
      {"3 percent", dkPercent, 3.0, "100.00", "100.00", "3.00", "97.00"},
      {"2.5 percent rounds the discount half up", dkPercent, 2.5, "33.33", "33.33", "0.83", "32.50"},
      {"percent of a negative amount", dkPercent, 10.0, "-0.05", "-0.05", "-0.01", "-0.04"},
      {"0 percent", dkPercent, 0.0, "12.34", "12.34", "0", "12.34"},
      {"no percent", dkPercent, TDouble(), "12.34", "12.34", "0", "12.34"},
      {"absolute 50", dkAbsolute, 50.0, "237.83", "237.83", "50.00", "187.83"},
      {"absolute on nothing goes negative", dkAbsolute, 50.0, "0", "0", "50.00", "-50.00"},
      {"no absolute amount", dkAbsolute, TDouble(), "237.83", "237.83", "0", "237.83"},
      // The lump sum replaces the amount.
      {"lump sum 500", dkLumpSum, 500.0, "1234.56", "500.00", "0", "500.00"},
      {"no lump sum", dkLumpSum, TDouble(), "1234.56", "0", "0", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TBQCalcDiscount d =
        TBQCalcDiscount::Create(c.kind, c.value.IsNull(), c.value.Value(), TDecs(2, 3), TDecs(2, 2));
    const TDiscountRec rec = d.CalcR(Money(c.amount));
    EXPECT_EQ(rec.Ammount, Money(c.ammount));
    EXPECT_EQ(rec.Discount, Money(c.discount));
    EXPECT_EQ(rec.Discounted, Money(c.discounted));
  }
}

TEST(BQCalcDiscount, ClearGivesPercentWithDefaultPlaces) {
  // Every argument differs from what Clear must leave, so an untouched member would show up below.
  TBQCalcDiscount d = TBQCalcDiscount::Create(dkLumpSum, false, 5, TDecs(0, 0), TDecs(0, 0));
  d.Clear();
  EXPECT_EQ(d.Kind, dkPercent);
  EXPECT_TRUE(d.Value.IsNull());
  EXPECT_EQ(d.Decs, TDecs(2, 3));
  EXPECT_EQ(d.TPDecs, TDecs(2, 2));
}

TEST(BQCalcDiscount, AHugeValueFromAFileRaisesInsteadOfWrapping) {
  for (TDiscountKind kind : {dkPercent, dkAbsolute, dkLumpSum}) {
    SCOPED_TRACE(int(kind));
    // Create accepts the value without complaint, as it runs outside EXPECT_THROW; the range is
    // enforced only when CalcR computes.
    const TBQCalcDiscount d = TBQCalcDiscount::Create(kind, false, 1e300, TDecs(2, 3), TDecs(2, 2));
    EXPECT_THROW((void)d.CalcR(Money("100")), EOverflow);
  }
}

TEST(ItemMarkupRec, SumsBaseAndMarkupOfTheEntriesThatCount) {
  TItemMarkupRec rec;
  rec.Clear();
  // Only the first two entries count: 10 * 20.00 + 2.5 * 13.00 = 232.50. The 3 % on the first
  // takes off 6.00, which leaves 226.50.
  rec.Items = {
      Entry(10.0, Money("20.00"), 3.0),
      Entry(2.5, Money("13.00"), TDouble()),
      Entry(4.0, TCurrency(), TDouble()),                          // no unit price: adds nothing
      Entry(TDouble(), Money("7.00"), TDouble()),                  // no quantity: adds nothing
      Entry(1.0, Money("1000.00"), TDouble(), /*tp_able=*/false),  // alternative: does not count
  };
  rec.Markup = 5.0;
  rec.Discount = 10.0;
  struct Case {
    int kind;
    TCurrency expected;
  };
  // Each step works on the rounded result of the one before. 5 % of 226.50 is 11.325, rounded to
  // 11.33; 10 % of that is 1.13, which leaves 10.20, whereas the unrounded 11.325 would end at
  // 10.19. Kinds outside 0 to 4 give an empty value and do not raise.
  const Case cases[] = {
      {TItemMarkupRec::kTotals, Money("232.50")},
      {TItemMarkupRec::kDiscountedTotals, Money("226.50")},
      {TItemMarkupRec::kMarkupOfTotals, Money("11.63")},  // 11.625 rounds half up
      {TItemMarkupRec::kMarkupOfDiscounted, Money("11.33")},
      {TItemMarkupRec::kMarkupLessDiscount, Money("10.20")},
      {5, TCurrency()},
      {-1, TCurrency()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(rec.GetSum(c.kind), c.expected);
  }
}

TEST(ItemMarkupRec, SumsAreNullWithoutAnEntryThatCounts) {
  TItemMarkupRec rec;
  rec.Clear();
  rec.Markup = 5.0;
  for (int kind = 0; kind <= 4; ++kind) EXPECT_TRUE(rec.GetSum(kind).IsNull()) << kind;
  // A quantity without a unit price leaves the sum null, so "nothing to add" stays distinct from a
  // total of 0.
  rec.Items = {Entry(3.0, TCurrency(), TDouble())};
  for (int kind = 0; kind <= 4; ++kind) EXPECT_TRUE(rec.GetSum(kind).IsNull()) << kind;
  // A null markup percentage counts as 0.
  rec.Items = {Entry(3.0, Money("1.00"), TDouble())};
  rec.Markup.Clear();
  EXPECT_EQ(rec.GetSum(TItemMarkupRec::kMarkupOfTotals), Money("0"));
}

TEST(ItemMarkupRec, AProductBeyondTheCurrencyRangeGivesNoSum) {
  TItemMarkupRec rec;
  rec.Clear();
  rec.Markup = 5.0;
  // The second entry alone would sum to 1.00. One overflowing product voids the whole sum, so that
  // no partial total can pass for a complete one.
  rec.Items = {Entry(1e300, Money("1.00"), TDouble()), Entry(1.0, Money("1.00"), TDouble())};
  for (int kind = 0; kind <= 4; ++kind) EXPECT_TRUE(rec.GetSum(kind).IsNull()) << kind;
}
