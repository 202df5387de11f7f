/*
 * Checks how single values travel into and out of the fixed columns of GAEB 90 records. The format
 * and parse functions for numbers, dates and times are tested first on bare text, then
 * Gaeb90RecordBuilder and Gaeb90RecordView on whole records of 74 columns. Both find a field's
 * place and form through the shared field table, so several tests compare against records spelled
 * out by hand, where an error common to writer and reader cannot cancel out. Values that do not
 * fit come back as a fault with the full text. Date tests depend on a pinned clock, because
 * two-digit years are resolved against the current one.
 */
#include "gaeb/internal/Gaeb90Fields.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "foundation/DateTime.h"
#include "testsupport/TestSupport.h"

namespace gaeb::internal {
namespace {

using F = Gaeb90Field;

// ---- Numbers ----------------------------------------------------------------------------------------

TEST(Gaeb90Number, WritesRoundedDigitsWithoutSeparator) {
  struct Case {
    std::optional<Extended> value;
    int digits;
    int decimals;
    bool is_signed;
    const char16_t* text;
  };
  // The value is scaled by the decimals, rounded and padded with zeros: 1234.5 with 8 digits and 3
  // decimals becomes 1234500, then 00001234500, and the sign column brings the width to 12. A
  // missing value gives blanks over the same width, 12 with a sign column and 7 for 1 + 6 unsigned
  // digits, so it stays distinct from a written zero.
  const Case cases[] = {
      {1234.5L, 8, 3, true, u" 00001234500"},
      {-1234.5L, 8, 3, true, u"-00001234500"},
      {std::nullopt, 8, 3, true, u"            "},
      {std::nullopt, 1, 6, false, u"       "},
      {0.95L, 1, 6, false, u"0950000"},     // the factor of a 5 % discount
      {1.005, 8, 2, false, u"0000000101"},  // the double just below 1.005 still rounds up
      {2.675, 3, 2, true, u" 00268"},
      {-2.675, 3, 2, true, u"-00268"},          // half away from zero on both sides
      {-0.0004L, 8, 3, true, u" 00000000000"},  // rounds to zero: no minus sign
      {0, 2, 0, false, u"00"},
      {14.4L, 2, 0, false, u"14"},
      {99999999.999L, 8, 3, true, u" 99999999999"},  // the widest value that fits
      {12345678.9995L, 8, 3, true, u" 12345679000"},
      {0.25L, 6, 4, false, u"0000002500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    const Gaeb90Number number = FormatGaeb90Number(c.value, c.digits, c.decimals, c.is_signed);
    EXPECT_EQ(number.text, QString::fromUtf16(c.text));
    EXPECT_FALSE(number.fault.has_value());
  }
}

// A number that does not fit is still formatted whole, so a message can show it. 123000000 needs 9
// integer digits where 8 are allowed, and its text grows to 13 characters. A negative value in an
// unsigned field gets a minus sign that has no column of its own there.
TEST(Gaeb90Number, ReportsWhatDoesNotFitWholeAndSigned) {
  struct Case {
    Extended value;
    int digits;
    int decimals;
    bool is_signed;
    Gaeb90Fault fault;
    const char16_t* text;
  };
  // The limit applies to the rounded value: 99.995 with 2 decimals becomes 100.00, which needs
  // three integer digits and so no longer fits into two.
  const Case cases[] = {
      {123000000.0L, 8, 3, true, Gaeb90Fault::kTooWide, u" 123000000000"},
      {-123000000.0L, 8, 3, true, Gaeb90Fault::kTooWide, u"-123000000000"},
      {99999999.9995L, 8, 3, true, Gaeb90Fault::kTooWide, u" 100000000000"},  // rounding adds a digit
      {99.995L, 2, 2, false, Gaeb90Fault::kTooWide, u"10000"},
      {-5, 2, 2, false, Gaeb90Fault::kNegative, u"-0500"},
      {-0.01L, 1, 6, false, Gaeb90Fault::kNegative, u"-0010000"},  // a discount above 100 %
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    const Gaeb90Number number = FormatGaeb90Number(c.value, c.digits, c.decimals, c.is_signed);
    EXPECT_EQ(number.fault, c.fault);
    EXPECT_EQ(number.text, QString::fromUtf16(c.text));
  }
  // NaN and infinity have no digits to write, so the fault alone is checked here and the text is
  // left open.
  for (Extended odd : {std::numeric_limits<Extended>::quiet_NaN(), std::numeric_limits<Extended>::infinity()}) {
    EXPECT_EQ(FormatGaeb90Number(odd, 8, 3, true).fault, Gaeb90Fault::kNotFinite);
  }
}

TEST(Gaeb90Number, ReadsItsPartsOrNothing) {
  struct Case {
    const char16_t* sign;
    const char16_t* integer;
    const char16_t* fraction;
    std::optional<Extended> value;
  };
  // Sign, integer and fraction arrive as separate texts and one bad part voids the whole number. A
  // missing integer or fraction counts as zero as long as the other holds digits, so "" and "5"
  // give 0.5. The sign may stand in its own part or lead the integer, but "-" together with "-12"
  // is refused.
  const Case cases[] = {
      {u" ", u"00001234", u"500", 1234.5L},
      {u"-", u"00001234", u"500", -1234.5L},
      {u"", u"0", u"950000", 0.95L},
      {u"+", u"12", u"", 12},
      {u"", u"  12", u"5  ", 12.5L},  // each part trimmed
      {u"", u"", u"5", 0.5L},
      {u"", u"-12", u"5", -12.5L},  // a sign may lead the integer part
      {u"", u"1000000", u"", 1000000},
      {u" ", u"        ", u"   ", std::nullopt},  // blank
      {u"-", u"", u"", std::nullopt},
      {u"-", u"-12", u"0", std::nullopt},
      {u"", u"1 2", u"0", std::nullopt},  // blank inside
      {u"", u"1E5", u"", std::nullopt},
      {u"", u"12", u"5-", std::nullopt},
      {u"", u"0x1", u"0", std::nullopt},
      {u"x", u"1", u"0", std::nullopt},
      {u"", u"1,5", u"", std::nullopt},
      {u"", u"\u0661", u"", std::nullopt},  // only ASCII digits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.integer).toStdString() + "|" + QString::fromUtf16(c.fraction).toStdString());
    const std::optional<Extended> value =
        ParseGaeb90Number(QString::fromUtf16(c.sign), QString::fromUtf16(c.integer), QString::fromUtf16(c.fraction));
    EXPECT_EQ(value, c.value);
  }
  const std::optional<Extended> zero = ParseGaeb90Number(u"-", u"00000000", u"000");
  ASSERT_TRUE(zero.has_value());
  // The sign bit is tested because -0.0 compares equal to 0, so a plain comparison would not
  // notice a negative zero.
  EXPECT_FALSE(std::signbit(*zero));
}

TEST(Gaeb90Number, EveryNumberFieldOfTheTableKeepsItsWidestValues) {
  // Whatever the table says about a field, what the builder writes there the view reads back.
  for (const Gaeb90FieldSpec& def : kGaeb90Fields) {
    // Fields marked kRead are left out because the loop below writes through the builder.
    if (def.use == Gaeb90Use::kRead) continue;
    if (def.form != Gaeb90Form::kSigned && def.form != Gaeb90Form::kUnsigned) continue;
    SCOPED_TRACE(static_cast<int>(def.field));
    // With 8 digits and 3 decimals this is 100000000 - 0.001 = 99999999.999, nines in all columns.
    // The smallest step, 0.001, is tried as well, since it shows a decimal count that is off by
    // one.
    const Extended widest = std::pow(10.0L, def.digits) - std::pow(10.0L, -def.decimals);
    std::vector<Extended> values = {widest, 0, std::pow(10.0L, -def.decimals)};
    if (def.form == Gaeb90Form::kSigned) values.push_back(-widest);
    for (Extended value : values) {
      Gaeb90RecordBuilder builder(def.record);
      ASSERT_FALSE(builder.SetNumber(def.field, value).has_value());
      const Gaeb90RecordView view(builder.Text());
      const std::optional<Extended> read = view.Number(def.field);
      ASSERT_TRUE(read.has_value());
      // The tolerance is relative to the value, so for 0 it is 0 and the zero has to come back
      // exactly.
      EXPECT_NEAR(static_cast<double>(*read), static_cast<double>(value), std::abs(static_cast<double>(value)) * 1e-15);
    }
    // One unit more does not fit.
    Gaeb90RecordBuilder builder(def.record);
    // Ten to the power of the digit count is the smallest whole number with one digit too many,
    // for example 100 in a field of 2 digits.
    const auto fault = builder.SetNumber(def.field, std::pow(10.0L, def.digits));
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->fault, Gaeb90Fault::kTooWide);
    EXPECT_EQ(fault->field, def.field);
    EXPECT_EQ(fault->width, def.width);
  }
}

TEST(Gaeb90Number, DiscountsTravelAsFactors) {
  // The factor is 1 minus the percentage over 100: 5 gives 0.95, and with one integer digit and
  // six decimals that is written as 0950000.
  EXPECT_EQ(FormatGaeb90Number(Gaeb90FactorOfDiscount(5), 1, 6, false).text, u"0950000"_qs);
  EXPECT_EQ(FormatGaeb90Number(Gaeb90FactorOfDiscount(12.5L), 1, 6, false).text, u"0875000"_qs);
  struct Case {
    const char16_t* field;
    std::optional<Extended> percent;
  };
  const Case cases[] = {
      {u"0950000", 5},
      {u"0875000", 12.5L},
      {u"0000000", 100},
      {u"1000000", std::nullopt},  // a factor of 1 is no discount
      {u"       ", std::nullopt},
      {u"1050000", -5},  // a surcharge stays what it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.field).toStdString());
    const QStringView field(c.field);
    // The split repeats the layout of the writer, one integer column and then six decimals.
    // "1050000" reads as 1.05 and turns into (1 - 1.05) * 100 = -5.
    EXPECT_EQ(Gaeb90DiscountOfFactor(ParseGaeb90Number({}, field.first(1), field.sliced(1))), c.percent);
  }
}

// ---- Dates and times --------------------------------------------------------------------------------

class Gaeb90Date : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed "now" in 2026 keeps the year window still. With the real clock the expected
    // centuries below would shift as the years pass.
    SetNowHook([] { return EncodeDate(2026, 12, 14) + EncodeTime(10, 0, 0, 0); });
  }
  // An empty hook replaces the fixed one, so tests that run later do not inherit the date of 2026.
  void TearDown() override { SetNowHook({}); }
};

TEST_F(Gaeb90Date, ReadsTwoDigitYearsInAWindowFromTheClock) {
  struct Case {
    const char16_t* text;
    TDateTime date;
  };
  // The window spans 100 years, 1956 to 2055, so a two-digit year has one meaning: 56 is 1956 and
  // 55 is 2055. Blanks may stand for leading zeros, as in " 1. 2.27". Text of another length, or a
  // day the calendar does not have, gives 0.
  const Case cases[] = {
      {u"31.12.99", EncodeDate(1999, 12, 31)},
      {u"01.01.55", EncodeDate(2055, 1, 1)},  // 70 years back from 2026 starts in 1956
      {u"01.01.56", EncodeDate(1956, 1, 1)},
      {u"29.02.24", EncodeDate(2024, 2, 29)},
      {u" 1. 2.27", EncodeDate(2027, 2, 1)},
      {u"31.02.99", 0},  // no such day
      {u"00.01.99", 0},
      {u"        ", 0},
      {u"", 0},
      {u"31.12", 0},  // cut short
      {u"1.1.1999", 0},
      {u"ab.cd.ef", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    EXPECT_EQ(ParseGaeb90Date(QString::fromUtf16(c.text)), c.date);
  }
}

TEST_F(Gaeb90Date, WritesDayMonthAndTwoDigitYear) {
  EXPECT_EQ(FormatGaeb90Date(EncodeDate(1999, 12, 31)), u"31.12.99"_qs);
  // The time of day is dropped, not rounded: one minute before midnight still belongs to the same
  // day.
  EXPECT_EQ(FormatGaeb90Date(EncodeDate(2055, 1, 1) + EncodeTime(23, 59, 0, 0)), u"01.01.55"_qs);
  EXPECT_EQ(FormatGaeb90Date(EncodeDate(2007, 3, 4)), u"04.03.07"_qs);
  EXPECT_EQ(FormatGaeb90Date(std::nullopt), u"        "_qs);
  // Values that are no calendar date are treated like a missing one and give eight blanks, which
  // keeps the width of the field.
  EXPECT_EQ(FormatGaeb90Date(1e12), u"        "_qs);  // no date of the calendar
  EXPECT_EQ(FormatGaeb90Date(std::numeric_limits<double>::quiet_NaN()), u"        "_qs);
  // What is written reads back.
  for (TDateTime date : {EncodeDate(1956, 1, 1), EncodeDate(2026, 12, 14), EncodeDate(2055, 12, 31)}) {
    // The first and last year of the window are included, since a date outside it would come back
    // in another century.
    EXPECT_EQ(ParseGaeb90Date(FormatGaeb90Date(date)), date);
  }
}

TEST(Gaeb90Time, HoursAndMinutes) {
  // Seconds are cut off, so 09:05:59 is written as 09:05 and not as 09:06.
  EXPECT_EQ(FormatGaeb90Time(EncodeDate(2026, 1, 2) + EncodeTime(9, 5, 59, 0)), u"09:05"_qs);
  EXPECT_EQ(FormatGaeb90Time(std::nullopt), u"     "_qs);
  EXPECT_EQ(ParseGaeb90Time(u"14:30"), EncodeTime(14, 30, 0, 0));
  EXPECT_EQ(ParseGaeb90Time(u" 9: 5"), EncodeTime(9, 5, 0, 0));
  for (const char16_t* invalid : {u"25:00", u"12:60", u"     ", u"12", u"ab:cd"}) {
    EXPECT_EQ(ParseGaeb90Time(invalid), 0) << QString::fromUtf16(invalid).toStdString();
  }
}

// ---- Records ----------------------------------------------------------------------------------------

// Record 21 as the format describes it, column by column.
const QString kPosition =
    u"21"                 // 1-2 type
    u"0102 0030"          // 3-11 numbering
    u"G"                  // 12 base position
    u"N"                  // 13 not provisional
    u"N"                  // 14 no sum description
    u" 12"                // 15-17 base number
    u" "                  // 18 alternative number
    u"X"                  // 19 unit price split
    u" "                  // 20 no markup
    u"W"                  // 21 repeats a position
    u" "                  // 22 no free quantity
    u" 00001234500"       // 23-34 quantity 1234.5
    u"m2  "               // 35-38 unit
    u"  7"                // 39-41 addendum number
    u"X"                  // 42 "A" marker
    u" "                  // 43 "B" marker
    u"1"                  // 44 standard-text kind
    u"12345678901234567"  // 45-61 standard-text number
    u"R"                  // 62 removed
    u"            "_qs;   // 63-74

TEST(Gaeb90Record, PositionMatchesTheFormatColumnByColumn) {
  // The length is checked first, because a slip in the literal above would otherwise show up as a
  // wrong column in the builder or the view.
  ASSERT_EQ(kPosition.size(), 74);
  // The builder starts from the record type and blanks, so fields that are not set here, such as
  // kR21AlterNo and kR21Markup, stay blank. Alignment comes from the field: base number "12"
  // becomes " 12", unit "m2" becomes "m2  ".
  Gaeb90RecordBuilder record(21);
  EXPECT_FALSE(record.SetCode(F::kR21OZ, u"0102 0030").has_value());
  record.SetChar(F::kR21PriceKind, u'G');
  record.SetChar(F::kR21Provisional, u'N');
  record.SetChar(F::kR21SumDescr, u'N');
  record.SetText(F::kR21BaseNo, u"12");
  record.SetChar(F::kR21UPSplit, u'X');
  record.SetChar(F::kR21Reference, u'W');
  EXPECT_FALSE(record.SetNumber(F::kR21Quantity, 1234.5L).has_value());
  record.SetText(F::kR21Unit, u"m2");
  EXPECT_FALSE(record.SetInteger(F::kR21AddNo, 7).has_value());
  record.SetChar(F::kR21AMarker, u'X');
  record.SetChar(F::kR21StLKind, u'1');
  EXPECT_FALSE(record.SetCode(F::kR21StLNo, u"12345678901234567").has_value());
  record.SetChar(F::kR21Removed, u'R');
  EXPECT_EQ(record.Text(), kPosition);

  // The view reads the literal, not the builder's output, so a column that is wrong for both would
  // still be noticed.
  const Gaeb90RecordView view(kPosition);
  EXPECT_EQ(view.Type(), 21);
  EXPECT_EQ(view.Text(F::kR21OZ), u"0102 0030"_qs);
  EXPECT_EQ(view.Char(F::kR21PriceKind), u'G');
  // The base number was set as text and is read as an integer here; the columns hold digits either
  // way, and the leading blank does not matter.
  EXPECT_EQ(view.Integer(F::kR21BaseNo), 12);
  EXPECT_EQ(view.Text(F::kR21AlterNo), QString());
  EXPECT_EQ(view.Char(F::kR21UPSplit), u'X');
  EXPECT_EQ(view.Char(F::kR21Markup), u' ');
  EXPECT_EQ(view.Number(F::kR21Quantity), 1234.5L);
  EXPECT_EQ(view.Text(F::kR21Unit), u"m2"_qs);
  EXPECT_EQ(view.Integer(F::kR21AddNo), 7);
  EXPECT_EQ(view.Text(F::kR21StLNo), u"12345678901234567"_qs);
  EXPECT_EQ(view.Char(F::kR21Removed), u'R');
}

TEST(Gaeb90Record, PricesHeaderAndEndReadTheirColumns) {
  const QString prices =
      u"23"
      u"01  0001 "          // 3-11
      u"-00000012345"       // 12-23 unit price -12.345
      u" 000000150050"      // 24-36 total 1500.50
      u"            "       // 37-48 no free quantity
      u"0950000"            // 49-55 factor of 5 %
      u"      "             // 56-61
      u"             "_qs;  // 62-74
  ASSERT_EQ(prices.size(), 74);
  const Gaeb90RecordView r23(prices);
  // The sign column is followed by 8 integer digits and 3 decimals: 00000012345 is 12.345, and the
  // minus makes it -12.345. The total has 10 integer digits and 2 decimals, so 000000150050 is
  // 1500.50.
  EXPECT_EQ(r23.Number(F::kR23UnitPrice), -12.345L);
  EXPECT_EQ(r23.Number(F::kR23TotalPrice), 1500.5L);
  // Blank columns read as no value, not as 0, so a missing quantity can be told from a quantity of
  // zero.
  EXPECT_EQ(r23.Number(F::kR23FreeQuantity), std::nullopt);
  EXPECT_EQ(Gaeb90DiscountOfFactor(r23.Number(F::kR23DiscountFactor)), 5);
  EXPECT_EQ(r23.Number(F::kR23MarkupPercent), std::nullopt);

  const QString end =
      u"99"
      u"000001234567"   // 3-14 total 12345.67
      u"       "        // 15-21 no factor
      u"1900"           // 22-25 VAT 19 %
      u"000001469125"   // 26-37 gross 14691.25
      u"-000000025000"  // 38-50 absolute discount -250
      u"             "  // 51-63
      u"0200"           // 64-67 cash discount 2 %
      u"14"             // 68-69 days
      u"00042"_qs;      // 70-74 items
  ASSERT_EQ(end.size(), 74);
  const Gaeb90RecordView r99(end);
  EXPECT_EQ(r99.Number(F::kR99Total), 12345.67L);
  EXPECT_EQ(r99.Number(F::kR99DiscountFactor), std::nullopt);
  EXPECT_EQ(r99.Number(F::kR99Vat), 19);
  EXPECT_EQ(r99.Number(F::kR99Gross), 14691.25L);
  // One sign column and twelve digits, the last two of them decimals: 000000025000 is 250.00.
  EXPECT_EQ(r99.Number(F::kR99DiscountAbsolute), -250);
  EXPECT_EQ(r99.Number(F::kR99CashDiscount), 2);
  EXPECT_EQ(r99.Number(F::kR99CashDiscountDays), 14);
  EXPECT_EQ(r99.Integer(F::kR99ItemCount), 42);

  Gaeb90RecordBuilder header(0);
  header.SetText(F::kR00Phase, u"83");
  header.SetChar(F::kR00TextKind, u'L');
  header.SetText(F::kR00ClientAwardNo, u"V-2026/17");
  header.SetText(F::kR00BidderNo, u"5");
  // The code has 7 characters for 9 columns. It is accepted and filled up with "0" at the end,
  // unlike the text fields here, which are filled with blanks.
  EXPECT_FALSE(header.SetCode(F::kR00Mask, u"11PPPPI").has_value());
  header.SetText(F::kR00Version, u"90");
  const QString expected =
      u"00"
      u"        "         // 3-10
      u"83"               // 11-12
      u"L"                // 13
      u"V-2026/17      "  // 14-28
      u"        "         // 29-36
      u"5  "              // 37-39
      u"               "  // 40-54
      u"        "         // 55-62
      u"11PPPPI00"        // 63-71 mask padded with "0"
      u"90"               // 72-73
      u" "_qs;            // 74
  ASSERT_EQ(expected.size(), 74);
  EXPECT_EQ(header.Text(), expected);
  const Gaeb90RecordView r00(expected);
  EXPECT_EQ(r00.Text(F::kR00ClientAwardNo), u"V-2026/17"_qs);
  EXPECT_EQ(r00.Text(F::kR00BidderNo), u"5"_qs);
  // The filling zeros of the mask are part of what is read back: the view cannot tell them from
  // zeros that were set. Blanks behind the award number and the bidder number are trimmed.
  EXPECT_EQ(r00.Text(F::kR00Mask), u"11PPPPI00"_qs);
}

TEST_F(Gaeb90Date, CaptionRecordCarriesDatesAndTime) {
  Gaeb90RecordBuilder record(1);
  record.SetText(F::kR01Caption, u"Neubau Halle 3");
  record.SetDate(F::kR01CreateDate, EncodeDate(2026, 11, 30));
  // Date and time come from the same combined value, and each setter takes its own part: 15.01.27
  // goes into one field and 10:30 into the other.
  record.SetDate(F::kR01SubmissionDate, EncodeDate(2027, 1, 15) + EncodeTime(10, 30, 0, 0));
  record.SetTime(F::kR01SubmissionTime, EncodeDate(2027, 1, 15) + EncodeTime(10, 30, 0, 0));
  record.SetDate(F::kR01AwardPeriodEnd, std::nullopt);
  record.SetChar(F::kR01Prices, u'X');
  // The parts add up to the record width: 2 + 40 + 8 + 8 + 5 + 8 + 1 + 2 = 74. The missing award
  // period end leaves 8 blanks, so the marker behind it keeps its column.
  EXPECT_EQ(record.Text(), u"01"_qs + QStringLiteral("Neubau Halle 3").leftJustified(40) + u"30.11.26"_qs +
                               u"15.01.27"_qs + u"10:30"_qs + QString(8, u' ') + u"X"_qs + u"  "_qs);
  const Gaeb90RecordView view(record.Text());
  EXPECT_EQ(view.Text(F::kR01Caption), u"Neubau Halle 3"_qs);
  EXPECT_EQ(view.Date(F::kR01CreateDate), EncodeDate(2026, 11, 30));
  // Adding the two parts gives the full moment back, because the date field carries whole days and
  // the time field a fraction of a day.
  EXPECT_EQ(view.Date(F::kR01SubmissionDate) + view.Time(F::kR01SubmissionTime),
            EncodeDate(2027, 1, 15) + EncodeTime(10, 30, 0, 0));
  EXPECT_EQ(view.Date(F::kR01AwardPeriodEnd), 0);
}

TEST(Gaeb90Record, TextsAreCutPaddedOrKeptAsTheirFormSays) {
  Gaeb90RecordBuilder r41(41);
  r41.SetText(F::kR41Number, u"123456");  // cut to 4
  // Of 60 characters 55 are kept: 2 for the type, 4 for the number, 55 for the caption and 13
  // blanks make 74.
  r41.SetText(F::kR41Caption, QString(60, u'c'));
  EXPECT_EQ(r41.Text(),
            u"41"
            u"1234"_qs +
                QString(55, u'c') + u"             "_qs);

  // The project name is written whole, over the end of the data columns if need be.
  const QString name = QString(70, u'n') + u"-über"_qs;
  Gaeb90RecordBuilder r02(2);
  // The name has 75 characters, so the record grows to 77 instead of 74. Reading stays within the
  // field and returns the first 60, which means a long name does not come back whole.
  r02.SetText(F::kR02ProjectName, name);
  EXPECT_EQ(r02.Text(), u"02"_qs + name);
  EXPECT_EQ(Gaeb90RecordView(r02.Text()).Text(F::kR02ProjectName), name.left(60));
  Gaeb90RecordBuilder short02(2);
  short02.SetText(F::kR02ProjectName, u"Schule");
  EXPECT_EQ(short02.Text(),
            u"02"
            u"Schule"_qs +
                QString(66, u' '));

  // Base numbers right-aligned, only their first digits.
  Gaeb90RecordBuilder r11(11);
  // Three columns take "123" of "1234", and the single column of kR11AlterNo takes "3" of "35".
  // This differs from SetInteger and SetCode, which report a fault for some values that are too
  // wide.
  r11.SetText(F::kR11BaseNo, u"1234");
  r11.SetText(F::kR11AlterNo, u"35");
  r11.SetText(F::kR11LevelLabel, u"Bauabschnitt und Los");
  const Gaeb90RecordView view(r11.Text());
  EXPECT_EQ(view.Columns(Gaeb90Spec(F::kR11BaseNo)), u"123");
  EXPECT_EQ(view.Text(F::kR11AlterNo), u"3"_qs);
  EXPECT_EQ(view.Text(F::kR11LevelLabel), u"Bauabschnitt u"_qs);
  // Setting a field again replaces all its columns: "  7" shows nothing left of the earlier "123".
  r11.SetText(F::kR11BaseNo, u"7");
  EXPECT_EQ(Gaeb90RecordView(r11.Text()).Columns(Gaeb90Spec(F::kR11BaseNo)), u"  7");
}

TEST(Gaeb90Record, CodesAndCountsAreNeverCut) {
  struct Case {
    Gaeb90Field field;
    std::optional<int64_t> value;
    const char16_t* columns;  // what stands in the field afterwards
    std::optional<Gaeb90Fault> fault;
  };
  // For most of these fields a value that is too wide leaves blanks and a fault, since a shortened
  // count would read as a different number. kR24Number is the exception: 123 is written as 23
  // without a fault. Padding depends on the field too, with zeros for kR99ItemCount and blanks for
  // kR21AddNo.
  const Case cases[] = {
      {F::kR21AddNo, 999, u"999", std::nullopt},
      {F::kR21AddNo, 1000, u"   ", Gaeb90Fault::kTooWide},
      {F::kR21AddNo, std::nullopt, u"   ", std::nullopt},
      {F::kR99ItemCount, 42, u"00042", std::nullopt},
      {F::kR99ItemCount, 100000, u"     ", Gaeb90Fault::kTooWide},
      {F::kR99ItemCount, -1, u"     ", Gaeb90Fault::kNegative},
      {F::kR24Number, 3, u" 3", std::nullopt},
      {F::kR24Number, 123, u"23", std::nullopt},  // sub-description numbers keep their last digits
      {F::kR26ComplementNo, 60, u"60", std::nullopt},
      {F::kR26ComplementNo, 100, u"  ", Gaeb90Fault::kTooWide},
  };
  for (const Case& c : cases) {
    const Gaeb90FieldSpec& def = Gaeb90Spec(c.field);
    SCOPED_TRACE(static_cast<int>(c.field));
    Gaeb90RecordBuilder record(def.record);
    const auto fault = record.SetInteger(c.field, c.value);
    EXPECT_EQ(Gaeb90RecordView(record.Text()).Columns(def), QString::fromUtf16(c.columns));
    // This must stop the test on a mismatch: the block below reads *c.fault, which is empty if a
    // fault comes where none is expected.
    ASSERT_EQ(fault.has_value(), c.fault.has_value());
    if (fault) {
      EXPECT_EQ(fault->fault, *c.fault);
      // The fault carries the full value although the field is blank, for example "1000" for a
      // field of 3 columns.
      EXPECT_EQ(fault->text, QString::number(*c.value));
      EXPECT_EQ(fault->width, def.width);
    }
  }

  Gaeb90RecordBuilder r21(21);
  // Ten characters do not fit into the 9 columns of the numbering. Cutting them would name another
  // position, so the field stays blank and the fault holds the whole code.
  const auto long_oz = r21.SetCode(F::kR21OZ, u"0102003004");
  ASSERT_TRUE(long_oz.has_value());
  EXPECT_EQ(long_oz->text, u"0102003004"_qs);
  EXPECT_FALSE(r21.SetCode(F::kR21StLNo, u"0123456789ABCDEFG   ").has_value());  // trailing padding is no part
  // The numbering is read without trimming, so a blank field gives 9 blanks and not an empty
  // string.
  EXPECT_EQ(Gaeb90RecordView(r21.Text()).Text(F::kR21OZ), QString(9, u' '));
  EXPECT_EQ(Gaeb90RecordView(r21.Text()).Text(F::kR21StLNo), u"0123456789ABCDEFG"_qs);

  // A number that does not fit leaves its field blank and the rest of the record as it was.
  Gaeb90RecordBuilder r23(23);
  // The total is set before the failing price, so the checks below can show that the failure
  // leaves it untouched.
  EXPECT_FALSE(r23.SetNumber(F::kR23TotalPrice, 10).has_value());
  const auto price = r23.SetNumber(F::kR23UnitPrice, 123000000.0L);
  ASSERT_TRUE(price.has_value());
  EXPECT_EQ(price->field, F::kR23UnitPrice);
  EXPECT_EQ(price->text, u" 123000000000"_qs);
  // The width is that of the field, 12 columns, while the text has 13 characters; a message can
  // name both.
  EXPECT_EQ(price->width, 12);
  const Gaeb90RecordView view(r23.Text());
  EXPECT_EQ(view.Number(F::kR23UnitPrice), std::nullopt);
  EXPECT_EQ(view.Number(F::kR23TotalPrice), 10);
  EXPECT_EQ(r23.Text().size(), 74);
}

TEST(Gaeb90Record, ShortLinesReadAsBlank) {
  // A record cut after column 40: everything from column 41 on is blank.
  const QString line = kPosition.left(40);
  const Gaeb90RecordView view(line);
  // The quantity ends at column 34 and the unit at 38, so both lie before the cut and read as
  // usual.
  EXPECT_EQ(view.Number(F::kR21Quantity), 1234.5L);
  EXPECT_EQ(view.Text(F::kR21Unit), u"m2"_qs);
  EXPECT_EQ(view.Integer(F::kR21AddNo), std::nullopt);  // "  " of "  7"
  EXPECT_EQ(view.Char(F::kR21AMarker), u' ');
  EXPECT_EQ(view.Text(F::kR21StLNo), QString(17, u' '));
  EXPECT_EQ(view.Char(F::kR21Removed), u' ');

  const Gaeb90RecordView empty(u"");
  // Even without type columns the view can be asked for fields of other records. The answers are
  // those of a blank line: blanks, no number and the date 0.
  EXPECT_EQ(empty.Type(), kGaeb90Blank);
  EXPECT_EQ(empty.Text(F::kR21OZ), QString(9, u' '));
  EXPECT_EQ(empty.Number(F::kR99Total), std::nullopt);
  EXPECT_EQ(empty.Date(F::kR01CreateDate), 0);
}

TEST(Gaeb90Record, ReadsLettersInAnyCaseAndTrimsAsTheTableSays) {
  // Two type columns and 16 blanks put "x" into column 19 and "z" into column 20.
  const QString line = u"21"_qs + QString(16, u' ') + u"xz"_qs + QString(54, u' ');
  const Gaeb90RecordView view(line);
  EXPECT_EQ(view.Char(F::kR21UPSplit), u'X');
  EXPECT_EQ(view.Char(F::kR21Markup), u'Z');

  // Fields may overlap: kR26BidLine covers the line from column 1 on, type included, while the
  // reference takes columns 3 to 5 and the text starts at column 6.
  const Gaeb90RecordView r26(u"26 5B  Text mit Einzug   ");
  EXPECT_EQ(r26.Text(F::kR26ComplementRef), u" 5B"_qs);       // right-trimmed only
  EXPECT_EQ(r26.Text(F::kR26Text), u"  Text mit Einzug"_qs);  // leading blanks are part of the text
  EXPECT_EQ(r26.Text(F::kR26BidLine), u"26 5B  Text mit Einzug"_qs);
  const Gaeb90RecordView r03(u"03   Stadt Musterhausen   ");
  // The client name is trimmed on both sides, unlike the text of record 26, where the indent is
  // kept.
  EXPECT_EQ(r03.Text(F::kR03ClientName), u"Stadt Musterhausen"_qs);
}

}  // namespace
}  // namespace gaeb::internal

namespace gaeb::internal {
namespace {

TEST(Gaeb90Record, AnyLineReadsWithoutHarm) {
  struct Case {
    QString line;
    int values;
  };
  // A field counts when it yields a value. The position has 14 filled fields; its blank ones, such
  // as the alternative number and the markup, do not count. In the line of nines the unsigned
  // numbers read, but the absolute discount has a "9" in its sign column and drops out. An unknown
  // type such as "ZZ" has no fields, so its digits count for nothing.
  const Case cases[] = {
      {kPosition, 14},
      {u"23"_qs + QString(72, u'x'), 1},  // only the numbering holds text, no number reads
      {u"99"_qs + QString(72, u'9'), 7},  // a "9" in a sign column is no sign
      {u"01"_qs + QString(40, u' ') + u"ab.cd.ef99.99.99xx:yy"_qs, 0},
      {u"32"_qs + QString(5000, u'-'), 1},
      {u"30"_qs + QString(3, QChar(0)) + QString(2, QChar(0xD800)), 0},  // NULs and a lone surrogate
      {u"T1"_qs, 0},
      {QString(), 0},
      {u"ZZ"_qs + QString(78, u'1'), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.left(20).toStdString());
    EXPECT_EQ(CountGaeb90Values(c.line), c.values);
  }
}

}  // namespace
}  // namespace gaeb::internal
