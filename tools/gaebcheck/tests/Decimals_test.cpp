/*
 * Checks the conversion between file text and two kinds of number: amounts, held as a 64-bit count
 * of ten-thousandths, and quantities, held as doubles. Amounts must survive exactly and come back
 * in one normal form, while quantities must return to the same double. Both readers refuse the
 * same malformed texts, but only amounts have a limit on decimal places.
 */
#include "tools/gaebcheck/Decimals.h"

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

namespace gaebcheck {
namespace {

TEST(Decimals, AmountsReadAndWriteExactly) {
  struct Case {
    const char16_t* text;
    int64_t raw;           // ten-thousandths
    // At least two places are written and leading zeros go: 100 returns as 100.00, 007.10 as 7.10.
    const char16_t* back;  // as written again
  };
  const Case cases[] = {
      {u"45.25", 452500, u"45.25"},    {u"1234.567", 12345670, u"1234.567"},
      {u"100", 1000000, u"100.00"},    {u"0.0001", 1, u"0.0001"},
      {u"-250", -2500000, u"-250.00"}, {u"-0.5", -5000, u"-0.50"},
      {u"007.10", 71000, u"7.10"},     {u"922337203685477.5807", INT64_MAX, u"922337203685477.5807"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    const std::optional<Currency> amount = ParseAmount(QString::fromUtf16(c.text));
    ASSERT_TRUE(amount.has_value());
    EXPECT_EQ(amount->Raw(), c.raw);
    EXPECT_EQ(AmountText(*amount), QString::fromUtf16(c.back));
  }
  // The lowest raw value has no positive counterpart in int64_t, so negating it before writing the
  // digits would overflow.
  EXPECT_EQ(AmountText(Currency::FromRaw(INT64_MIN)), QStringLiteral("-922337203685477.5808"));
}

TEST(Decimals, RefusesWhatIsNoNumberOfTheFileNotation) {
  // Amounts keep at most four places; quantities take any number.
  EXPECT_FALSE(ParseAmount(u"1.23456").has_value());
  EXPECT_EQ(ParseDecimal(u"1.23456"), 1.23456);
  for (const char16_t* text : {u"", u"-", u".5", u"5.", u"12,5", u"1.234,5", u" 1", u"1 ", u"1e3", u"--1", u"+1",
                               u"0x10", u"922337203685477.5808", u"nan", u"inf"}) {
    SCOPED_TRACE(QString::fromUtf16(text).toStdString());
    EXPECT_FALSE(ParseAmount(QString::fromUtf16(text)).has_value());
    // This text is well formed but one ten-thousandth above INT64_MAX, so only the amount must
    // refuse it.
    if (QStringView(text) != u"922337203685477.5808") {
      EXPECT_FALSE(ParseDecimal(QString::fromUtf16(text)).has_value());
    }
  }
}

TEST(Decimals, QuantitiesAreTheShortestTextOfTheirDouble) {
  EXPECT_EQ(DecimalText(12.5), QStringLiteral("12.5"));
  EXPECT_EQ(DecimalText(0.1), QStringLiteral("0.1"));
  EXPECT_EQ(DecimalText(1234.5), QStringLiteral("1234.5"));
  EXPECT_EQ(DecimalText(100), QStringLiteral("100"));
  EXPECT_EQ(DecimalText(-0.0), QStringLiteral("0"));
  EXPECT_EQ(DecimalText(1e21), QStringLiteral("1000000000000000000000"));  // never an exponent
  EXPECT_EQ(DecimalText(std::numeric_limits<double>::infinity()), QString());
  // The comparison is exact, without tolerance. 5e-7 has to be written out as plain digits, since
  // ParseDecimal refuses exponents.
  for (const double value : {0.3, 1.0 / 3.0, 12345.678901, 5e-7})
    EXPECT_EQ(ParseDecimal(DecimalText(value)), value) << DecimalText(value).toStdString();
}

}  // namespace
}  // namespace gaebcheck
