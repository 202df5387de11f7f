/*
 * Checks the two lookups that reading a GAEB 90 line starts with: the record type from columns 1
 * and 2, and from that type the list of fields in the shared table. Types are plain numbers for
 * two digits and named constants for the T records, blank and unknown columns, and the text form
 * must lead back to the same type.
 */
#include "gaeb/internal/Gaeb90Layout.h"

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

namespace gaeb::internal {
namespace {

TEST(Gaeb90Type, ReadsColumnsOneAndTwo) {
  struct Case {
    const char16_t* line;
    int type;
  };
  const Case cases[] = {
      {u"00        83L", 0},
      {u"21", 21},
      {u"99000", 99},
      {u"05", 5},
      {u"T1Vorbemerkung", kGaeb90T1},
      {u"t1", kGaeb90T1},  // the letter in any case
      {u"T0", kGaeb90T0},
      {u"T9", kGaeb90T9},
      {u"  text", kGaeb90Blank},
      {u"", kGaeb90Blank},  // an empty line has blank type columns too
      {u"\t ", kGaeb90Blank},
      {u"X9", kGaeb90Unknown},
      {u"T2", kGaeb90Unknown},
      {u" 5", kGaeb90Unknown},  // one digit is no type
      {u"5", kGaeb90Unknown},
      {u"\u0662\u0661", kGaeb90Unknown},  // digits of another script are no digits here
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.line).toStdString());
    EXPECT_EQ(ParseGaeb90Type(QString::fromUtf16(c.line)), c.type);
  }
}

TEST(Gaeb90Type, TextGoesBackToTheType) {
  // All two-digit types are tried, so those below 10 need their leading zero: "7" alone would read
  // as unknown.
  for (int type = 0; type <= 99; ++type) EXPECT_EQ(ParseGaeb90Type(Gaeb90TypeText(type)), type);
  EXPECT_EQ(Gaeb90TypeText(7), u"07"_qs);
  EXPECT_EQ(Gaeb90TypeText(kGaeb90T0), u"T0"_qs);
  EXPECT_EQ(Gaeb90TypeText(kGaeb90T1), u"T1"_qs);
  EXPECT_EQ(Gaeb90TypeText(kGaeb90T9), u"T9"_qs);
}

TEST(Gaeb90Layout, FieldsOfARecordAreItsOwnOrThoseItBorrows) {
  const auto r23 = Gaeb90FieldsOf(23);
  ASSERT_FALSE(r23.empty());
  EXPECT_EQ(r23.front().field, Gaeb90Field::kR23OZ);
  EXPECT_EQ(r23.back().field, Gaeb90Field::kR23MarkupAmount);
  // Comparing the data pointers shows that record 22 uses the very entries of record 23, not a
  // copy with equal contents.
  EXPECT_EQ(Gaeb90FieldsOf(22).data(), r23.data());
  EXPECT_EQ(Gaeb90FieldsOf(22).size(), r23.size());
  EXPECT_EQ(Gaeb90FieldsOf(42).data(), Gaeb90FieldsOf(20).data());
  ASSERT_EQ(Gaeb90FieldsOf(31).size(), 1u);
  EXPECT_EQ(Gaeb90FieldsOf(31).front().field, Gaeb90Field::kR31OZ);
  ASSERT_EQ(Gaeb90FieldsOf(kGaeb90T1).size(), 1u);
  EXPECT_EQ(Gaeb90FieldsOf(kGaeb90T1).front().field, Gaeb90Field::kT1Text);
  // Types without fields of their own.
  for (int type : {7, 10, 98, kGaeb90T0, kGaeb90T9, kGaeb90Blank, kGaeb90Unknown}) {
    EXPECT_TRUE(Gaeb90FieldsOf(type).empty()) << type;
  }
  // Every field is found under its record.
  for (const Gaeb90FieldSpec& def : kGaeb90Fields) {
    const auto fields = Gaeb90FieldsOf(def.record);
    // The reference matters, since a copy of the entry would have another address. The check holds
    // as long as the entries of one record stand next to each other in the table.
    EXPECT_TRUE(&def >= fields.data() && &def < fields.data() + fields.size()) << static_cast<int>(def.field);
  }
}

}  // namespace
}  // namespace gaeb::internal
