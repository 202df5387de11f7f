/*
 * Checks the conversions between numbers and text in both directions under explicit settings, so
 * the results don't depend on the machine's locale. Values are formatted by mask or by a named
 * format, and currency amounts are compared to their last digit. Parsing comes in three kinds: the
 * strict notation of the settings, decimal text from files, and numbers typed with grouping and a
 * currency sign. Outputs are filled beforehand in several tests to show that a refused text does
 * not change them, and the raising variants are checked for their German message.
 */
#include "foundation/FormatSettings.h"

#include <cmath>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "foundation/Exceptions.h"
#include "testsupport/TestSupport.h"

namespace {

// Decimal comma, point between thousands, and the euro sign after the amount with a blank, as the
// expected texts below show.
const FormatSettings kGerman = FormatSettings::German();

// Shared by the mask test and the FloatToStr test; the latter leaves the mask empty and doesn't
// read it.
struct MaskCase {
  const char16_t* mask;
  Extended value;
  const char16_t* expected;
};

TEST(FormatFloat, MasksUnderGermanSettings) {
  // Optional # digits vanish when they are zero, while 0 digits are padded. Literals inside a mask
  // don't disturb the digits, so 000-000 splits 123456 into 123-456. Up to three sections serve
  // positive, negative and zero values, and the choice takes rounding into account: -0.01 at one
  // place is zero, so it uses the third section, or the first where there is none. A negative
  // section writes no minus sign of its own, hence (1,3).
  const MaskCase cases[] = {
      {u"0.00", 1234.5L, u"1234,50"},
      {u",0.00", 1234.5L, u"1.234,50"},
      {u"#,##0.00", -1234567.891L, u"-1.234.567,89"},
      {u",0", 999999.5L, u"1.000.000"},
      {u"0.##", 1.5L, u"1,5"},
      {u"0.##", 1.0L, u"1"},
      {u"0.00##", 1.23456L, u"1,2346"},
      {u"0.00", 0.125L, u"0,13"},  // half away from zero
      {u"0", 2.5L, u"3"},
      {u"0", -2.5L, u"-3"},
      {u"#", 0.0L, u""},
      {u"#.##", 0.5L, u",5"},
      {u".00", 12.5L, u"12,50"},
      {u"00000", 42.0L, u"00042"},
      {u"000-000", 123456.0L, u"123-456"},
      {u"0", 1e20L, u"100000000000000000000"},
      {u"'EUR' 0.00", 5.0L, u"EUR 5,00"},
      {u"0.00 \"€\"", -5.0L, u"-5,00 €"},
      {u"0.00E+00", 1234.5L, u"1,23E+03"},
      {u"0.0E-0", 0.00012L, u"1,2E-4"},
      {u"0.0E-0", 1200.0L, u"1,2E3"},
      {u"0.0e-00", 0.00012L, u"1,2e-04"},  // the mask's letter is kept
      {u"0.00", -0.001L, u"0,00"},         // a value that rounds to zero has no minus sign
      {u"0.0;(0.0);'null'", -1.25L, u"(1,3)"},
      {u"0.0;(0.0);'null'", 0.0L, u"null"},
      {u"0.0;(0.0);'null'", -0.01L, u"null"},
      {u"0.0;(0.0)", -0.01L, u"0,0"},
      {u"0.0;;'null'", -2.0L, u"-2,0"},  // an empty negative section falls back to the first
      {u"", 1.5L, u"1,5"},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.mask).toStdString());
    EXPECT_EQ(FormatFloat(QString::fromUtf16(c.mask), c.value, kGerman), QString::fromUtf16(c.expected));
  }
  EXPECT_EQ(FormatFloat(QStringLiteral("#,##0.00"), 1234.5L, FormatSettings::Invariant()), QStringLiteral("1,234.50"));
  // NaN and the infinities have no digits to place, so the mask is ignored and a fixed word is
  // written.
  EXPECT_EQ(FormatFloat(QStringLiteral("0.00"), std::numeric_limits<double>::quiet_NaN(), kGerman),
            QStringLiteral("NAN"));
  EXPECT_EQ(FormatFloat(QStringLiteral("0.00"), -std::numeric_limits<double>::infinity(), kGerman),
            QStringLiteral("-INF"));
}

TEST(FormatFloat, CurrencyMasksUseTheExactAmount) {
  EXPECT_EQ(FormatCurr(QStringLiteral(",0.00"), Currency::FromRaw(12345000), kGerman), QStringLiteral("1.234,50"));
  // The smallest raw value can't be negated in 64 bits, so its digits can't come from a plain sign
  // flip. It ends in ,5808 and rounds to ,58.
  EXPECT_EQ(FormatCurr(QStringLiteral("0.00"), Currency::FromRaw(std::numeric_limits<int64_t>::min()), kGerman),
            QStringLiteral("-922337203685477,58"));
  // Nineteen digits are more than a double can hold, so a detour through one would change the last
  // places.
  EXPECT_EQ(FormatCurr(QStringLiteral(",0.0000"), Currency::FromRaw(std::numeric_limits<int64_t>::max()), kGerman),
            QStringLiteral("922.337.203.685.477,5807"));
  // Raw 125 is 0.0125, which lies nearer to 0.01 than to 0.02.
  EXPECT_EQ(FormatCurr(QStringLiteral("0.00"), Currency::FromRaw(125), kGerman), QStringLiteral("0,01"));
  EXPECT_EQ(FormatCurr(QString(), Currency::FromRaw(-15000), kGerman), QStringLiteral("-1,5"));
}

TEST(FloatToStr, GeneralFormatWithFifteenDigits) {
  // Fifteen significant digits hide the binary error of 0.1 + 0.2. 1e14 has exactly 15 integer
  // digits and is written out, while 1e15 has 16 and changes to exponent form. Small values change
  // too: 0.00001 is still written out, 1.5e-7 is not.
  const MaskCase cases[] = {
      {u"", 1.5L, u"1,5"},
      {u"", 100.0L, u"100"},
      {u"", -0.0L, u"0"},
      {u"", 0.1 + 0.2, u"0,3"},
      {u"", 1.0L / 3.0L, u"0,333333333333333"},
      {u"", 0.00001L, u"0,00001"},
      {u"", 1.5e-7L, u"1,5E-7"},
      {u"", 1e14L, u"100000000000000"},
      {u"", 1e15L, u"1E15"},  // more integer digits than the precision
      {u"", 1e20L, u"1E20"},
      {u"", 123456789012345678.0L, u"1,23456789012346E17"},
      {u"", -2.5e-300L, u"-2,5E-300"},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.expected).toStdString());
    EXPECT_EQ(FloatToStr(c.value, kGerman), QString::fromUtf16(c.expected));
  }
  EXPECT_EQ(FloatToStr(std::numeric_limits<Extended>::infinity(), kGerman), QStringLiteral("INF"));
  EXPECT_EQ(FloatToStr(1.5L, FormatSettings::Invariant()), QStringLiteral("1.5"));
}

TEST(FloatToStr, FixedNumberCurrencyAndExponentForms) {
  EXPECT_EQ(FloatToStrF(1234.5L, ffFixed, 15, 2, kGerman), QStringLiteral("1234,50"));
  EXPECT_EQ(FloatToStrF(1234.5L, ffNumber, 15, 2, kGerman), QStringLiteral("1.234,50"));
  EXPECT_EQ(FloatToStrF(1234.5L, ffCurrency, 15, 2, kGerman), QStringLiteral("1.234,50 €"));
  EXPECT_EQ(FloatToStrF(-1234.5L, ffCurrency, 15, 2, kGerman), QStringLiteral("-1.234,50 €"));
  EXPECT_EQ(FloatToStrF(-0.001L, ffFixed, 15, 2, kGerman), QStringLiteral("0,00"));
  // In exponent form the first number counts significant digits and the second gives the least
  // number of exponent digits: 1234.5 with 4 and 2 becomes 1,235E+03, and zero with 3 and 0
  // becomes 0,00E+0.
  EXPECT_EQ(FloatToStrF(1234.5L, ffExponent, 4, 2, kGerman), QStringLiteral("1,235E+03"));
  EXPECT_EQ(FloatToStrF(0.0L, ffExponent, 3, 0, kGerman), QStringLiteral("0,00E+0"));
  // Positive and negative amounts have separate layouts. Both set to 0 put the sign in front
  // without a blank, and the negative one uses brackets in place of the minus.
  FormatSettings prefix = kGerman;
  prefix.CurrencyFormat = 0;
  prefix.NegCurrFormat = 0;
  EXPECT_EQ(FloatToStrF(-3.0L, ffCurrency, 15, 2, prefix), QStringLiteral("(€3,00)"));
  EXPECT_EQ(FloatToStrF(3.0L, ffCurrency, 15, 2, prefix), QStringLiteral("€3,00"));
}

TEST(PlaceCurrencySign, PositiveFormatsAndTheirBlanks) {
  struct Case {
    int format;
    const char16_t* sign;
    const char16_t* expected;
  };
  // 0 and 1 put the sign before or after the amount, 2 and 3 do the same with a blank between.
  // Values outside 0 to 3 are treated as 3.
  const Case cases[] = {
      {0, u"€", u"€1,00"},   {1, u"€", u"1,00€"},  {2, u"EUR", u"EUR 1,00"},
      {3, u"€", u"1,00 €"},  {7, u"€", u"1,00 €"},  // unknown formats write the German form
      {-1, u"€", u"1,00 €"}, {2, u"", u" 1,00"},    // an empty sign keeps the blank, as the float formats do
      {3, u"", u"1,00 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format);
    EXPECT_EQ(PlaceCurrencySign(QStringLiteral("1,00"), QString::fromUtf16(c.sign), c.format),
              QString::fromUtf16(c.expected));
  }
}

TEST(CurrToStr, WritesTheExactAmountWithoutTrailingZeros) {
  EXPECT_EQ(CurrToStr(Currency::FromRaw(12345000), kGerman), QStringLiteral("1234,5"));
  EXPECT_EQ(CurrToStr(Currency::FromRaw(-1), kGerman), QStringLiteral("-0,0001"));
  EXPECT_EQ(CurrToStr(Currency(), kGerman), QStringLiteral("0"));
  EXPECT_EQ(CurrToStr(Currency::FromRaw(std::numeric_limits<int64_t>::max()), kGerman),
            QStringLiteral("922337203685477,5807"));
  // Raw 12345678 is 1234.5678, rounded here to two places, whereas CurrToStr writes all the places
  // that are not trailing zeros.
  EXPECT_EQ(CurrToStrF(Currency::FromRaw(12345678), ffCurrency, 2, kGerman), QStringLiteral("1.234,57 €"));
}

TEST(StrToFloat, AcceptsTheSettingsNotationOnly) {
  struct Case {
    const char16_t* text;
    bool ok;
    double value;
  };
  // Blanks around the number are allowed, but thousands separators are not, even where they group
  // correctly as in 1.000,5. Too small and too large differ: 1e-400 is read as 0, while 1e400
  // doesn't fit in a double and is refused.
  const Case cases[] = {
      {u"1,5", true, 1.5},    {u" 1,5 ", true, 1.5}, {u"-1,5E3", true, -1500}, {u",5", true, 0.5},
      {u"5,", true, 5},       {u"+2", true, 2},      {u"1e-400", true, 0},     {u"1.5", false, 0},
      {u"1.000,5", false, 0}, {u"", false, 0},       {u"  ", false, 0},        {u"abc", false, 0},
      {u"1e", false, 0},      {u"--1", false, 0},    {u"1,5x", false, 0},      {u"1e400", false, 0},
      {u"E5", false, 0},      {u",", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    // Stays 42 when the text is refused, which separates a refusal from a number read as 0.
    double value = 42;
    EXPECT_EQ(TryStrToFloat(QString::fromUtf16(c.text), value, kGerman), c.ok);
    EXPECT_EQ(value, c.ok ? c.value : 42);
  }
  Extended wide = 0;
  // The same text fails for a double above, so the range that counts is that of the output's type.
  // 1e5000 is beyond the 80-bit format as well.
  EXPECT_TRUE(TryStrToFloat(QStringLiteral("1e400"), wide, kGerman));  // fits the 80-bit range
  EXPECT_FALSE(TryStrToFloat(QStringLiteral("1e5000"), wide, kGerman));
  EXPECT_EQ(StrToFloat(QStringLiteral("0.25"), FormatSettings::Invariant()), 0.25L);
  try {
    (void)StrToFloat(QStringLiteral("abc"), kGerman);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("'abc' ist kein gültiger Gleitkommawert"));
  }
}

TEST(StrToCurr, RoundsTheExactDecimalToFourPlaces) {
  struct Case {
    const char16_t* text;
    bool ok;
    int64_t raw;
  };
  // 1,23455 is 12345.5 raw units and goes to the even 12346; 1,23465 is 12346.5 and also goes to
  // 12346. One more digit in 1,234651 breaks the tie and gives 12347.
  const Case cases[] = {
      {u"1,23455", true, 12346},  // ties to even
      {u"1,23465", true, 12346},
      {u"1,234651", true, 12347},
      {u"0,00005", true, 0},
      {u"0,00015", true, 2},
      {u"1e3", true, 10000000},
      {u"-922337203685477,5807", true, -std::numeric_limits<int64_t>::max()},
      {u"922337203685477,5807", true, std::numeric_limits<int64_t>::max()},
      {u"922337203685477,5808", false, 0},
      {u"1e20", false, 0},
      {u"x", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    // A raw value that no case expects, so an output written in spite of a refusal would show.
    Currency value = Currency::FromRaw(7);
    EXPECT_EQ(TryStrToCurr(QString::fromUtf16(c.text), value, kGerman), c.ok);
    EXPECT_EQ(value.Raw(), c.ok ? c.raw : 7);
  }
  EXPECT_THROW((void)StrToCurr(QStringLiteral("1.5"), kGerman), EConvertError);
}

// Amounts of exchange files went through a double: 461168601842738,80 came back as ...738,79 and
// 99999999999999 as 99999999999999,0020; one beyond the range read as 0.
TEST(FileNumber, ReadsAmountsExactlyFromTheirDecimalText) {
  struct Case {
    const char16_t* text;
    int places;                  // rounded to
    std::optional<int64_t> raw;  // ten-thousandths; empty: no amount
    // Decimal places the number really needs, after the exponent is applied and trailing zeros are
    // dropped: 12.50 needs 1, 25e-2 needs 2, 1.5E3 needs none. A text that is no number has 0.
    int own_places;
    const char16_t* shown;  // ToText(2)
  };
  // Rounding happens once, on the decimal digits: 22.12349 at 3 places is 22.123, whereas going
  // through 4 places would make it 22.1235 and then 22.124. The 2 passed to ToText is a minimum,
  // so 12.50 is padded to 12,50 but 22.123456 keeps its six places. 922337203685477.58075 fits as
  // written and leaves the range just through rounding up to ...5808.
  const Case cases[] = {
      // plain amounts, both decimal points, sign and blanks
      {u"12.50", 4, 125000, 1, u"12,50"},
      {u" -12,5 ", 4, -125000, 1, u"-12,50"},
      {u"+0.5", 4, 5000, 1, u"0,50"},
      {u".25", 4, 2500, 2, u"0,25"},
      {u"7.", 4, 70000, 0, u"7,00"},
      {u"1.5E3", 4, 15000000, 0, u"1500,00"},
      {u"25e-2", 4, 2500, 2, u"0,25"},
      // large amounts stay exact
      {u"461168601842738,80", 4, 4611686018427388000, 1, u"461168601842738,80"},
      {u"99999999999999", 4, 999999999999990000, 0, u"99999999999999,00"},
      {u"922337203685477.5807", 4, std::numeric_limits<int64_t>::max(), 4, u"922337203685477,5807"},
      {u"-922337203685477.5807", 4, -std::numeric_limits<int64_t>::max(), 4, u"-922337203685477,5807"},
      // rounded once on the digits, half away from zero
      {u"22.123456", 3, 221230, 6, u"22,123456"},
      {u"22.12349", 3, 221230, 5, u"22,12349"},
      {u"0.0005", 3, 10, 4, u"0,0005"},
      {u"-0.0005", 3, -10, 4, u"-0,0005"},
      {u"2.00005", 4, 20001, 5, u"2,00005"},
      {u"0.00004", 4, 0, 5, u"0,00004"},
      {u"1E-30", 4, 0, 30, u"0,000000000000000000000000000001"},
      {u"922337203685476", 4, 9223372036854760000, 0, u"922337203685476,00"},
      // beyond the range, also when only the rounding leaves it
      {u"922337203685478", 4, std::nullopt, 0, u"922337203685478,00"},
      {u"922337203685477.58075", 4, std::nullopt, 5, u"922337203685477,58075"},
      {u"1E300", 4, std::nullopt, 0, u"1E300"},
      // no number
      {u"12,5x", 4, std::nullopt, 0, u""},
      {u"1.234,56", 4, std::nullopt, 0, u""},
      {u"", 4, std::nullopt, 0, u""},
      {u"-", 4, std::nullopt, 0, u""},
      {u"1 000", 4, std::nullopt, 0, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    const FileNumber number(QString::fromUtf16(c.text));
    const std::optional<Currency> value = number.ToCurrency(c.places);
    EXPECT_EQ(value.has_value(), c.raw.has_value());
    // A mismatch has already been reported above; the guard keeps the test from reading an empty
    // optional.
    if (value && c.raw) {
      EXPECT_EQ(value->Raw(), *c.raw);
    }
    EXPECT_EQ(number.Places(), c.own_places);
    EXPECT_EQ(number.ToText(2, kGerman), QString::fromUtf16(c.shown));
  }
  // An empty amount has two causes, told apart here: the first text is no number, the second is a
  // number beyond the currency range.
  EXPECT_FALSE(FileNumber(u"12,5x").IsNumber());
  EXPECT_TRUE(FileNumber(u"1E300").IsNumber());
  EXPECT_EQ(FileNumber(u"125.500").ToText(0, kGerman), u"125,5");
  // Zero loses its minus sign along with its trailing zeros.
  EXPECT_EQ(FileNumber(u"-0.00").ToText(0, kGerman), u"0");
}

TEST(TypedStrToFloat, ReadsNumbersAsGermansTypeThem) {
  struct Case {
    const char16_t* typed;
    std::optional<double> value;    // none: the conversion refuses the text
    // The text left after the outer blanks and one trailing euro sign are removed. From " 12 €€"
    // one sign goes, so the message names "12 €"; a euro sign in front, or alone, stays in place.
    const char16_t* refused = u"";  // the text its message names
  };
  // A point counts as a thousands separator if every group after the first has exactly three
  // digits and there is a group before it. So 1.234 is 1234, while 12.50 is refused and not
  // silently read as 1250.
  const Case cases[] = {
      // plain and grouped by three
      {u"1250,5", 1250.5},
      {u"1.250,50", 1250.5},
      {u"-1.000.000", -1e6},
      {u"1.234", 1234},
      {u"999,9", 999.9},
      // a trailing currency sign, with or without a blank, and blanks around
      {u"1.250,50 €", 1250.5},
      {u" 12,5€ ", 12.5},
      {u"1,5E3", 1500},
      // separators that do not group by three stay and are refused
      {u"1.25,5", std::nullopt, u"1.25,5"},
      {u"12.50", std::nullopt, u"12.50"},
      {u"1.2345", std::nullopt, u"1.2345"},
      {u"1..250", std::nullopt, u"1..250"},
      {u".250", std::nullopt, u".250"},
      {u"1.250,5.0", std::nullopt, u"1.250,5.0"},
      {u"1.25,5 €", std::nullopt, u"1.25,5"},
      {u"€ 12", std::nullopt, u"€ 12"},
      {u"€", std::nullopt, u"€"},
      {u" 12 €€", std::nullopt, u"12 €"},
  };
  for (const Case& c : cases) {
    const QString typed = QString::fromUtf16(c.typed);
    SCOPED_TRACE(typed.toStdString());
    if (c.value) {
      EXPECT_DOUBLE_EQ(static_cast<double>(TypedStrToFloat(typed, kGerman)), *c.value);
      // The amount takes its own path from the typed digits, so it is checked separately from the
      // floating-point result.
      EXPECT_EQ(TypedStrToNumber(typed, kGerman).ToCurrency(), Currency::FromDouble(*c.value));
      continue;
    }
    // Both conversions must refuse the text with the same message. ADD_FAILURE, unlike FAIL,
    // doesn't leave the test, so the second conversion is still tried after the first goes wrong.
    for (const bool as_amount : {false, true}) {
      try {
        if (as_amount)
          (void)TypedStrToNumber(typed, kGerman);
        else
          (void)TypedStrToFloat(typed, kGerman);
        ADD_FAILURE() << "read as a number";
      } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("'%1' ist kein gültiger Gleitkommawert").arg(QString::fromUtf16(c.refused)));
      }
    }
  }
}

// A typed amount went through four places first ("12,34549" became 12,3455) and was rounded again
// to the places taken, 12,346 where three are taken. It is rounded once from the digits typed.
TEST(TypedStrToNumber, RoundsTheDigitsTypedOnce) {
  const FileNumber number = TypedStrToNumber(QStringLiteral(" 12,34549 €"), kGerman);
  EXPECT_EQ(number.ToCurrency(3), Currency::FromRaw(123450));
  // The same number object is rounded again from its full digits: 12,34549 at two places is 12,35,
  // unaffected by the call for three places before it.
  EXPECT_EQ(number.ToCurrency(2), Currency::FromRaw(123500));
  EXPECT_EQ(number.Places(), 5);
  EXPECT_EQ(TypedStrToNumber(QStringLiteral("1.250,5"), kGerman).ToCurrency(2), Currency::FromRaw(12505000));
  // Beyond the currency range: a number, but no amount.
  EXPECT_FALSE(TypedStrToNumber(QStringLiteral("922.337.203.685.478"), kGerman).ToCurrency().has_value());
  // Only the settings' decimal separator is a decimal point ("12,5" under a point is no number).
  FormatSettings english = FormatSettings::Invariant();
  // With a comma between thousands and a point for decimals, 1,250.5 is grouped correctly, but the
  // comma in 12,5 is followed by a single digit and the text is refused.
  english.ThousandSeparator = u',';
  EXPECT_EQ(TypedStrToNumber(QStringLiteral("1,250.5"), english).ToCurrency(1), Currency::FromRaw(12505000));
  EXPECT_THROW((void)TypedStrToNumber(QStringLiteral("12,5"), english), EConvertError);
}

TEST(StrToInt, DecimalAndHexadecimalWithinTheTargetRange) {
  struct Case {
    const char16_t* text;
    bool ok32;
    bool ok64;
    int64_t value;
  };
  // Hexadecimal is marked by $ or 0x, and a sign may stand before the mark, so -$10 is -16. The
  // smallest 64-bit value has a magnitude one above the largest positive one, so the sign must be
  // known before the range is judged. Blanks are refused here, unlike in StrToFloat.
  const Case cases[] = {
      {u"12", true, true, 12},
      {u"-2147483648", true, true, -2147483648LL},
      {u"2147483648", false, true, 2147483648LL},
      {u"$FF", true, true, 255},
      {u"0x1f", true, true, 31},
      {u"-$10", true, true, -16},
      {u"9223372036854775807", false, true, std::numeric_limits<int64_t>::max()},
      {u"-9223372036854775808", false, true, std::numeric_limits<int64_t>::min()},
      {u"9223372036854775808", false, false, 0},
      {u"99999999999999999999999", false, false, 0},
      {u" 12", false, false, 0},
      {u"12 ", false, false, 0},
      {u"", false, false, 0},
      {u"-", false, false, 0},
      {u"$", false, false, 0},
      {u"1,5", false, false, 0},
      {u"$G", false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    // Both widths are tried on the same text, since 2147483648 is too large for 32 bits and fits
    // in 64. The results are compared only after a success.
    int32_t v32 = 5;
    int64_t v64 = 5;
    EXPECT_EQ(TryStrToInt(QString::fromUtf16(c.text), v32), c.ok32);
    EXPECT_EQ(TryStrToInt64(QString::fromUtf16(c.text), v64), c.ok64);
    if (c.ok32) {
      EXPECT_EQ(v32, c.value);
    }
    if (c.ok64) {
      EXPECT_EQ(v64, c.value);
    }
  }
  EXPECT_EQ(IntToStr(-42), QStringLiteral("-42"));
  try {
    (void)StrToInt(QStringLiteral("x1"));
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("'x1' ist kein gültiger Integerwert"));
  }
  // An empty string raises as well and doesn't count as 0.
  EXPECT_THROW((void)StrToInt64(QString()), EConvertError);
}

}  // namespace
