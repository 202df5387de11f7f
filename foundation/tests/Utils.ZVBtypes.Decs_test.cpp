/*
 * Pins down how TDecs, a minimum and maximum number of decimals, corrects itself, rounds numbers
 * and turns them into German-style text. Rounding runs through two exchangeable functions that the
 * tests share, so a result depends on what is installed at that moment. The defaults round ties to
 * even; CommercialRounding switches to ties away from zero for as long as it lives.
 */
#include "foundation/Utils.ZVBtypes.Decs.h"

#include <limits>

#include <gtest/gtest.h>

#include "foundation/Exceptions.h"
#include "foundation/FormatSettings.h"
#include "foundation/Utils.MathFct.h"
#include "testsupport/TestSupport.h"

namespace {

// Installs commercial rounding as the running program does, and restores the defaults.
class CommercialRounding {
 public:
  CommercialRounding() {
    SetDecsFloatRoundFunc(&RoundToDecs);
    SetDecsCurrRoundFunc(&RoundCurrencyDecs);
  }
  // Runs however the scope is left, so later tests find the defaults, which nullptr brings back.
  ~CommercialRounding() {
    SetDecsFloatRoundFunc(nullptr);
    SetDecsCurrRoundFunc(nullptr);
  }
};

TEST(TDecs, ConstructionAndCorrection) {
  TDecs d(5, 3);
  EXPECT_EQ(d.Min, 5);
  EXPECT_EQ(d.Max, 3);
  // Correct lowers Min to Max, here 5 to 3, and caps both at 20: 30 and 40 become 20 and 20.
  d.Correct();
  EXPECT_EQ(d, TDecs(3, 3));
  TDecs wide(30, 40);
  wide.Correct();
  EXPECT_EQ(wide, TDecs(20));
  EXPECT_NE(TDecs(2, 3), TDecs(2, 4));
  EXPECT_EQ(TDecs(), TDecs(0, 0));
}

TEST(TDecs, RoundsThroughTheExchangeableFunctions) {
  EXPECT_EQ(TDecs(0).Round(0.5), 0.0);  // defaults: ties to even
  EXPECT_EQ(TDecs(0).Round(2.5), 2.0);
  EXPECT_EQ(TDecs(0).Round(Currency::FromRaw(25000)).Raw(), 20000);
  // Raw counts ten-thousandths: 12250 is 1.2250, a tie between 1.22 and 1.23, and the even 1.22
  // wins.
  EXPECT_EQ(TDecs(2).Round(Currency::FromRaw(12250)).Raw(), 12200);
  {
    const CommercialRounding commercial;
    EXPECT_EQ(TDecs(2, 2).Round(2.345), 2.35);
    EXPECT_EQ(TDecs(2, 2).Round(-2.345), -2.35);
    EXPECT_EQ(TDecs(0).Round(0.5), 1.0);
    EXPECT_EQ(TDecs(0).Round(2.5), 3.0);
    EXPECT_EQ(TDecs(0).Round(Extended{2.5L}), 3.0L);
    EXPECT_EQ(TDecs(2).Round(Currency::FromRaw(12250)).Raw(), 12300);
    // Places beyond 20 round as with 20 until Correct clamps them.
    EXPECT_EQ(TDecs(0, 200).Round(Extended{1.5L}), 1.5L);
  }
  EXPECT_EQ(TDecs(0).Round(2.5), 2.0);  // nullptr restored the default
}

TEST(TDecs, DefaultCurrencyRoundingReportsOverflow) {
  // Rounding to tens means multiples of 100000 raw; the largest int64_t ends in 775807 and would
  // go up to 800000, past the range.
  EXPECT_THROW((void)DefaultRoundCurr(-1, Currency::FromRaw(std::numeric_limits<int64_t>::max())), EOverflow);
  EXPECT_EQ(DefaultRoundCurr(9, Currency::FromRaw(12345)).Raw(), 12345);
  // Negative places round left of the point: 1250 lies between 12 and 13 hundreds and goes to the
  // even 12, 1350 to 14.
  EXPECT_EQ(DefaultRoundFloat(-2, 1250.0L), 1200.0L);
  EXPECT_EQ(DefaultRoundFloat(-2, 1350.0L), 1400.0L);
}

TEST(TDecs, FormatMaskAndTexts) {
  EXPECT_EQ(TDecs(2, 4).DecsFormatMask(true), QStringLiteral(",0.00##"));
  EXPECT_EQ(TDecs(0, 3).DecsFormatMask(false), QStringLiteral("0.###"));
  EXPECT_EQ(TDecs(0).DecsFormatMask(false), QStringLiteral("0"));
  EXPECT_EQ(TDecs(0).DecsFormatMask(true), QStringLiteral(",0"));

  const CommercialRounding commercial;
  EXPECT_EQ(TDecs(0, 2).Fmt(1.5, false), QStringLiteral("1,5"));
  EXPECT_EQ(TDecs(0, 2).Fmt(1.0, false), QStringLiteral("1"));
  // The double nearest 1.005 lies just below it, yet the text must come out as if the tie were
  // exact.
  EXPECT_EQ(TDecs(0, 2).Fmt(1.005, false), QStringLiteral("1,01"));
  EXPECT_EQ(TDecs(2, 2).Fmt(1234.5, true), QStringLiteral("1.234,50"));
  EXPECT_EQ(TDecs(2, 2).Fmt(1234.5, false), QStringLiteral("1234,50"));
  // A value that rounds to zero loses its minus sign.
  EXPECT_EQ(TDecs(1, 3).Fmt(Extended{-0.00001L}, false), QStringLiteral("0,0"));
  EXPECT_EQ(TDecs(2, 2).Fmt(Currency::FromRaw(12350), false), QStringLiteral("1,24"));

  const Currency amount = Currency::FromRaw(12345000);
  const QString euro = QStringLiteral("€");
  EXPECT_EQ(TDecs(2).Fmt(amount, euro, 0), QStringLiteral("€1.234,50"));
  EXPECT_EQ(TDecs(2).Fmt(amount, euro, 1), QStringLiteral("1.234,50€"));
  EXPECT_EQ(TDecs(2).Fmt(amount, euro, 2), QStringLiteral("€ 1.234,50"));
  EXPECT_EQ(TDecs(2).Fmt(amount, euro, 3), QStringLiteral("1.234,50 €"));
  EXPECT_EQ(TDecs(2).Fmt(amount, euro, 9), QStringLiteral("1.234,50 €"));
  EXPECT_EQ(TDecs(2).Fmt(amount, QString(), 2), QStringLiteral("1.234,50"));
  EXPECT_EQ(TDecs(2).Fmt(-amount, euro, 3), QStringLiteral("-1.234,50 €"));
}

}  // namespace
