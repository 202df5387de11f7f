/*
 * Checks the types that pair a plain value with a null flag: records such as TInteger and
 * TCurrency, and objects such as TInt64Obj that also raise a change event. One rule runs through
 * the tests: a null holds zero inside, but zero with data is a different value, and code has to
 * ask explicitly to get the zero. Texts use the program's German settings, so a comma is the
 * decimal sign. The final test covers last names and the clearing of a mail address.
 */
#include "foundation/Utils.ZVBtypes.h"

#include <limits>
#include <type_traits>

#include <QDateTime>
#include <QStringList>

#include <gtest/gtest.h>

#include "foundation/Exceptions.h"
#include "testsupport/TestSupport.h"

namespace {

TEST(NullableRecords, EmptyRecordsAreEqualAndHoldZero) {
  // The constructor drops a value passed along with the null flag; otherwise 5 and 7 would make
  // two unequal nulls.
  EXPECT_EQ(TCurrency(true, Currency::FromRaw(5)), TCurrency(true, Currency::FromRaw(7)));
  EXPECT_EQ(TCurrency(true, Currency::FromRaw(5)), TCurrency());
  EXPECT_EQ(TCurrency(true, Currency::FromRaw(5)).FValue.Raw(), 0);
  EXPECT_NE(TCurrency(Currency()), TCurrency());  // zero with data is not empty
  EXPECT_EQ(TCurrency(false, Currency::FromRaw(5)).Value().Raw(), 5);

  TInteger i = 42;
  EXPECT_FALSE(i.IsNull());
  EXPECT_EQ(i, 42);
  i.SetIsNull(true);
  EXPECT_EQ(i.FValue, 0);
  EXPECT_EQ(static_cast<int32_t>(i), 0);
  // The 42 was wiped when the flag was set, so lifting the flag yields 0 and not the old value.
  i.SetIsNull(false);
  EXPECT_EQ(i, 0);
  EXPECT_NE(TInt64(3), TInt64());
  EXPECT_EQ(TDouble(true, 1.0), TDouble());
}

// An empty record once converted to 0 on its own: TInteger() == 0 was false, TInteger() + 0 == 0
// true, so a total could count a value never entered as 0 without anybody asking.
TEST(NullableRecords, EmptyNeverTurnsIntoZeroUnseen) {
  // is_convertible_v looks at implicit conversion alone. The explicit casts in these tests still
  // compile, while a conversion operator that loses its explicit breaks the build here.
  static_assert(!std::is_convertible_v<TInteger, int32_t>);
  static_assert(!std::is_convertible_v<TInt64, int64_t>);
  static_assert(!std::is_convertible_v<TDouble, double>);
  static_assert(!std::is_convertible_v<TDateVal, TDateTime>);
  static_assert(!std::is_convertible_v<TCurrency, Currency>);
  static_assert(std::is_convertible_v<int32_t, TInteger>);  // a plain value is a record with data
  static_assert(!std::is_convertible_v<TInteger, TInt64>);  // no detour over the plain type

  EXPECT_FALSE(TInteger() == 0);
  EXPECT_FALSE(0 == TInteger());
  EXPECT_TRUE(TInteger(0) == 0);
  EXPECT_FALSE(TCurrency() == Currency());
  EXPECT_EQ(TInteger().Value(), 0);  // asked for by name
  EXPECT_EQ(static_cast<double>(TDouble(2.5)), 2.5);
}

// Unusable text has two outcomes: TInteger turns it into a null, while TInt64 and TDouble throw
// EConvertError and keep null for text that is empty after trimming.
TEST(NullableRecords, TextConversionsPerType) {
  // Not trimmed for TInteger; trimmed for TInt64 and TDouble.
  EXPECT_TRUE(TInteger::FromString(QStringLiteral(" 12")).IsNull());
  EXPECT_EQ(TInt64::FromString(QStringLiteral(" 12")), 12);
  EXPECT_EQ(TDouble::FromString(QStringLiteral(" 12")), 12.0);
  EXPECT_EQ(TInteger::FromString(QStringLiteral("12")), 12);
  // 2147483648 is one above the int32_t maximum and becomes a null instead of wrapping.
  for (const char16_t* bad : {u"", u"x", u"2147483648", u"1,5"}) {
    SCOPED_TRACE(QString::fromUtf16(bad).toStdString());
    const TInteger empty = TInteger::FromString(QString::fromUtf16(bad));
    EXPECT_TRUE(empty.IsNull());
    EXPECT_EQ(empty.FValue, 0);
  }
  EXPECT_TRUE(TDouble::FromString(QStringLiteral("  ")).IsNull());
  EXPECT_TRUE(TInt64::FromString(QString()).IsNull());
  EXPECT_EQ(TDouble::FromString(QStringLiteral("1,5")), 1.5);  // program settings: German

  EXPECT_EQ(TDouble().ToString(), QString());
  EXPECT_EQ(TDouble(1.5).ToString(), QStringLiteral("1,5"));
  EXPECT_EQ(TInteger().ToString(), QString());
  EXPECT_EQ(TInteger(-7).ToString(), QStringLiteral("-7"));
  EXPECT_EQ(TInt64(std::numeric_limits<int64_t>::min()).ToString(), QStringLiteral("-9223372036854775808"));

  TDouble d = 3.0;
  // FromString throws before the assignment takes place, so d keeps 3.0; 1e400 is well formed but
  // beyond the range of a double.
  EXPECT_THROW(d = TDouble::FromString(QStringLiteral("abc")), EConvertError);
  EXPECT_THROW(d = TDouble::FromString(QStringLiteral("1e400")), EConvertError);
  EXPECT_EQ(d, 3.0);  // unchanged
  TInt64 n = 4;
  EXPECT_THROW(n = TInt64::FromString(QStringLiteral("1,5")), EConvertError);
  EXPECT_EQ(n, 4);
}

TEST(NullableRecords, SubtractionAddAndCompare) {
  // With one null operand the null counts as 0, so null minus 5 is -5; the result is null when
  // both are.
  EXPECT_TRUE((TDouble() - TDouble()).IsNull());
  EXPECT_EQ(TDouble() - TDouble(5.0), TDouble(-5.0));
  EXPECT_EQ(TDouble(5.0) - TDouble(), TDouble(5.0));
  EXPECT_EQ(TDouble(5.0) - TDouble(2.0), TDouble(3.0));

  TInteger i;
  // Adding even 0 ends the null state, so a sum that is 0 can be told from a sum nothing was added
  // to.
  i.Add(0);
  EXPECT_FALSE(i.IsNull());
  EXPECT_EQ(i, 0);
  i.Add(5);
  EXPECT_EQ(i, 5);
  TInteger big = std::numeric_limits<int32_t>::max();
  EXPECT_THROW(big.Add(1), EOverflow);
  EXPECT_EQ(big, std::numeric_limits<int32_t>::max());  // a failed Add keeps the sum as it was
  TCurrency amount = Currency::FromRaw(std::numeric_limits<int64_t>::max());
  EXPECT_THROW(amount.Add(Currency::FromRaw(1)), EOverflow);
  EXPECT_EQ(amount.Value().Raw(), std::numeric_limits<int64_t>::max());
  TInt64 n;
  n.Add(-3);
  EXPECT_EQ(n, -3);
  TCurrency c;
  c.Add(Currency::FromRaw(15000));
  c.Add(Currency::FromRaw(5000));
  EXPECT_EQ(c.Value().Raw(), 20000);
  TDouble d;
  d.Add(0.1);
  d.Add(0.2);
  // 0.1 + 0.2 is not exactly the double 0.3, hence a comparison with a small tolerance.
  EXPECT_DOUBLE_EQ(d.Value(), 0.3);

  struct Case {
    TDateVal left, right;
    int expected;
  };
  // A null sorts before a date, even before the negative -5.0, and two nulls compare as equal.
  const Case cases[] = {
      {TDateVal(), TDateVal(), 0},       {TDateVal(1.0), TDateVal(), 1},     {TDateVal(), TDateVal(-5.0), -1},
      {TDateVal(2.5), TDateVal(2.5), 0}, {TDateVal(2.0), TDateVal(2.5), -1}, {TDateVal(3.0), TDateVal(2.5), 1},
  };
  for (const Case& k : cases) EXPECT_EQ(k.left.Compare(k.right), k.expected);
}

TEST(NullableRecords, VariantConversions) {
  EXPECT_FALSE(TDouble().ToVariant().isValid());
  EXPECT_FALSE(TCurrency().ToVariant().isValid());
  EXPECT_TRUE(TDouble(QVariant()).IsNull());
  // This variant has a type but no value: isValid() is true although isNull() is too, so a check
  // of validity alone would read it as 0.
  EXPECT_TRUE(TInt64(QVariant(QMetaType::fromType<qlonglong>())).IsNull());

  EXPECT_EQ(TDouble(QVariant(2.5)), 2.5);
  EXPECT_EQ(TDouble(QVariant(QStringLiteral("1,5"))), 1.5);
  EXPECT_EQ(TInteger(QVariant(7)).ToVariant().metaType().id(), QMetaType::Int);
  EXPECT_EQ(TInt64(QVariant(qlonglong(1) << 40)), int64_t{1} << 40);
  EXPECT_EQ(TInt64(TInt64(-9).ToVariant()), -9);
  EXPECT_EQ(TInteger(QVariant(2.5)), 2);  // floats round to even
  const TCurrency amount(Currency::FromRaw(123456));
  EXPECT_EQ(TCurrency(amount.ToVariant()), amount);
  EXPECT_EQ(TCurrency(QVariant(QStringLiteral("12,5"))).Value().Raw(), 125000);

  // Wall-clock values survive the round trip, even in the hour skipped by daylight saving time.
  for (const TDateTime value : {EncodeDate(2026, 3, 29) + EncodeTime(2, 30, 0, 0), -1.25, 45000.0}) {
    EXPECT_EQ(TDateVal(TDateVal(value).ToVariant()), value);
  }
  EXPECT_EQ(TDateVal(QVariant(QDate(2026, 12, 14))), EncodeDate(2026, 12, 14));

  // A value that does not fit or cannot be read throws here. The text abc, a null in
  // TInteger::FromString, is an error when it arrives in a variant.
  EXPECT_THROW((void)TInteger(QVariant(qlonglong(1) << 40)), EVariantTypeCastError);
  EXPECT_THROW((void)TInteger(QVariant(QStringLiteral("abc"))), EVariantTypeCastError);
  EXPECT_THROW((void)TDouble(QVariant(QStringList{QStringLiteral("a")})), EVariantTypeCastError);
  EXPECT_THROW((void)TCurrency(QVariant(1e30)), EVariantTypeCastError);
  EXPECT_THROW((void)TDateVal(QVariant(QStringLiteral("morgen"))), EVariantTypeCastError);
}

// Another nullable class with the same value type.
class TOtherObj : public TNullAbleNumericGeneric<int64_t> {
 public:
  using TNullAbleNumericGeneric::TNullAbleNumericGeneric;
};

// The class counts as well as the value: two 7s differ when one sits in TOtherObj, from whichever
// side the call is made.
TEST(NullableObjects, EqualityByClassNullAndText) {
  TInt64Obj a(7), b(7), c(8), null1, null2;
  TOtherObj other(7);
  EXPECT_TRUE(a.IsEqual(&b));
  EXPECT_FALSE(a.IsEqual(&c));
  EXPECT_FALSE(a.IsEqual(&other));
  EXPECT_FALSE(other.IsEqual(&a));
  EXPECT_FALSE(a.IsEqual(&null1));
  EXPECT_TRUE(null1.IsEqual(&null2));
  EXPECT_FALSE(a.IsEqual(nullptr));
  EXPECT_EQ(a.AsString(), QStringLiteral("7"));
  EXPECT_EQ(null1.AsString(), QString());
}

TEST(NullableObjects, ChangeEventsOnlyWhenTheNullStateChanges) {
  TInt64Obj obj;
  EXPECT_TRUE(obj.IsNull());
  std::vector<int64_t> seen;  // the value at each event
  // The cast holds because the handler is attached to a TInt64Obj. Storing the value at the moment
  // of the event shows that the change is complete when the handler runs.
  obj.SetOnChanged([&seen](TNullAbleValue& sender) { seen.push_back(static_cast<TInt64Obj&>(sender).Value()); });

  obj.Clear();  // already null
  EXPECT_TRUE(seen.empty());
  // SetValue ends the null state without an event; Clear, unreadable text and SetIsNull are what
  // raise one below.
  obj.SetValue(5);
  obj.SetAsString(QStringLiteral(" 12 "));
  EXPECT_TRUE(seen.empty());  // value changes are silent
  EXPECT_EQ(obj.Value(), 12);
  EXPECT_FALSE(obj.IsNull());

  obj.Clear();
  EXPECT_EQ(seen, std::vector<int64_t>{0});  // one event, after the value was zeroed
  EXPECT_TRUE(obj.IsNull());

  obj.SetValue(3);
  // The unreadable text makes the object null, without an exception, and adds the second event;
  // the SetValue before it added none.
  obj.SetAsString(QStringLiteral("drei"));
  EXPECT_TRUE(obj.IsNull());
  EXPECT_EQ(seen.size(), 2u);

  obj.SetIsNull(false);
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(obj.Value(), 0);
  obj.SetIsNull(false);
  EXPECT_EQ(seen.size(), 3u);
}

TEST(NullableObjects, AssignFromNullSameAndOtherClasses) {
  TInt64Obj target(1);
  TInt64Obj source(9);
  target.Assign(&source);
  EXPECT_EQ(target.Value(), 9);
  TOtherObj other(-4);
  target.Assign(&other);
  EXPECT_EQ(target.Value(), -4);
  TInt64Obj null;
  target.Assign(&null);
  EXPECT_TRUE(target.IsNull());
  // Gives the target data again; after the null source it would already be null and the nullptr
  // case would prove nothing.
  target.SetValue(2);
  target.Assign(nullptr);
  EXPECT_TRUE(target.IsNull());
}

TEST(EMailAddress, ExtractLastNameAndClear) {
  struct Case {
    const char16_t* text;
    const char16_t* expected;
  };
  // The part before a comma wins, otherwise the last word is taken; with nothing before the comma,
  // Anna is the answer.
  const Case cases[] = {
      {u"Meier, Anna", u"Meier"},    {u"Anna Meier", u"Meier"}, {u", Anna", u"Anna"}, {u"Meier", u"Meier"}, {u"", u""},
      {u"Dr. Anna Meier", u"Meier"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExtractLastName(QString::fromUtf16(c.text)), QString::fromUtf16(c.expected));

  TEMailAddress address;
  address.Name = QStringLiteral("Anna Meier");
  address.Address = QStringLiteral("anna@example.org");
  address.Kind = ekCC;
  address.ID = 17;
  address.Match = {mkName, mkDomain};
  EXPECT_TRUE(address.Match.Contains(mkDomain));
  EXPECT_FALSE(address.Match.Contains(mkID));
  address.Clear();
  EXPECT_TRUE(address.Name.isEmpty());
  EXPECT_TRUE(address.Address.isEmpty());
  EXPECT_EQ(address.Kind, ekUnknown);
  EXPECT_EQ(address.ID, 0);
  EXPECT_TRUE(address.Match.IsEmpty());
}

}  // namespace
