/*
 * Checks how the typed fields of a test record convert, store and refuse values. The fixture hands
 * each test a new record under German settings and attaches an observer before the test body runs,
 * so the change counter starts at zero and counts what the test itself causes. The tests mostly
 * write through one form, such as neutral text, bytes, hex or currency, and read back through
 * another, which brings out rounding, cutting, time zones and the handling of null. Expected texts
 * with a decimal comma or a date like 05.03.2024 rest on those German settings.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/FormatSettings.h"
#include "persistence/OP.Fields.h"
#include "persistence/OP.Utils.h"
#include "persistence/tests/TestClasses.h"
#include "testsupport/TestSupport.h"

namespace {

// A free-standing record under German settings, with an observer counting change notices.
class FieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgramFormatSettings(FormatSettings::German());
    rec_ = TOPPtr<TTestRecord>(TTestRecord::Create(nullptr, nullptr));
    // Notices of other kinds pass uncounted, so tests can compare changes_ with an exact number of
    // Changed notices.
    watch_.OnNotify = [this](TOPLink*, TOPObjectBase*, TOPLinkNotify kind, void*) {
      if (kind == Changed) ++changes_;
    };
    rec_->AddLink(&watch_);
  }
  TTestRecord& Rec() { return *rec_; }

  TOPPtr<TTestRecord> rec_;
  TOPLinkDelegate watch_;
  int changes_ = 0;
};

QString Q(const char16_t* s) { return QString::fromUtf16(s); }

}  // namespace

// The typed accessors turn null into the zero of their own type, so a caller who must tell null
// from a stored 0 has to ask IsNull.
TEST_F(FieldTest, NullFieldsReadAsZero) {
  EXPECT_TRUE(Rec().FCount().IsNull());
  EXPECT_EQ(Rec().FCount().AsInteger(), 0);
  EXPECT_EQ(Rec().FQty().AsFloat(), 0.0);
  EXPECT_EQ(Rec().FPrice().AsCurrency(), Currency());
  EXPECT_FALSE(Rec().FDone().AsBoolean());
  EXPECT_EQ(Rec().FStamp().AsDateTime(), 0.0);
  EXPECT_EQ(Rec().FName().AsString(), QString());
  for (int i = 0; i < Rec().FieldCount(); ++i) {
    TOPField f = Rec().GetFieldByIdx(i);
    // For a number the neutral text keeps null apart from zero: null gives an empty text where
    // AsInteger gives 0.
    if (f.Info().DataKind() == fdkData) {
      EXPECT_EQ(f.AsNeutralString(), QString()) << f.Name().toStdString();
    }
  }
  EXPECT_EQ(changes_, 0);  // reading never counts as a change
}

TEST_F(FieldTest, NeutralTextsRoundTripUnderGermanSettings) {
  struct Case {
    const char16_t* field;
    const char16_t* neutral;
    const char16_t* local;  // AsString under German settings
  };
  // The ID value is 2^53 + 1, which a detour through double would round to ...992. Stamp keeps its
  // milliseconds in the neutral text but drops them in the local one, and both show the same hour.
  // Data turns each hex pair into one byte, and AsString shows each byte as one character.
  const Case cases[] = {
      {u"Qty", u"1.5", u"1,5"},
      {u"Qty", u"-1234567.125", u"-1234567,125"},
      {u"Price", u"1234.5678", u"1234,5678"},
      {u"Price", u"-0.01", u"-0,01"},
      {u"Count", u"-42", u"-42"},
      {u"Kind", u"7", u"7"},
      {u"Done", u"1", u"1"},
      {u"ID", u"9007199254740993", u"9007199254740993"},
      {u"Name", u"Wand", u"Wand"},
      {u"Code", u"\u00c4b", u"\u00c4b"},
      {u"Day", u"2024-03-05", u"05.03.2024"},
      {u"Stamp", u"2024-03-05T14:07:09:042", u"05.03.2024 14:07:09"},
      {u"Stamp", u"2024-07-31T23:59:59:999", u"31.07.2024 23:59:59"},
      {u"Data", u"01ABFF", u"\u0001\u00ab\u00ff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Q(c.field).toStdString() + " " + Q(c.neutral).toStdString());
    TOPField f = Rec().FieldByName(Q(c.field));
    f.SetAsNeutralString(Q(c.neutral));
    EXPECT_EQ(f.AsNeutralString(), Q(c.neutral));
    EXPECT_EQ(f.AsString(), Q(c.local));
  }
  // Qty still holds -1234567.125 from the table, so null here proves that an empty neutral text
  // clears the field.
  Rec().FQty().SetAsNeutralString(QString());
  EXPECT_TRUE(Rec().FQty().IsNull());
}

TEST_F(FieldTest, WrongNeutralTextsRaiseConversionErrors) {
  struct Case {
    const char16_t* field;
    const char16_t* text;
    const char16_t* message;
  };
  // The Qty message quotes '1,5.3' for the input 1.5.3: the first point has already become the
  // German comma when parsing fails. The other messages quote the input as it was given.
  const Case cases[] = {
      {u"Qty", u"1.5.3", u"'1,5.3' ist kein gültiger Gleitkommawert"},
      {u"Count", u"4x", u"'4x' ist kein gültiger Integerwert"},
      {u"Day", u"2024-02-30", u"'2024-02-30' ist kein gültiges Datum"},
      {u"Stamp", u"2024-03-05T26:00", u"'2024-03-05T26:00' ist keine gültige Datums- und Uhrzeitangabe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Q(c.text).toStdString());
    TOPField f = Rec().FieldByName(Q(c.field));
    try {
      f.SetAsNeutralString(Q(c.text));
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), Q(c.message));
    }
    // Each case uses a different field of the new record, so null means that the failed conversion
    // stored nothing, not even the part before the error.
    EXPECT_TRUE(f.IsNull());  // the field stays unchanged
  }
}

TEST_F(FieldTest, HexForm) {
  Rec().FData().SetAsBytes(QByteArray("\x01\xab\xff", 3));
  EXPECT_EQ(Rec().FData().AsHex(), QByteArray("01ABFF"));
  // Lower-case digits are accepted. 01 and ab are stored, ZZ ends the reading, and the valid pair
  // 33 behind it is never reached.
  Rec().FData().SetAsHex("01abZZ33");
  EXPECT_EQ(Rec().FData().AsBytes(), QByteArray("\x01\xab", 2));  // stops at the first pair that is no hex
  // A single digit makes no pair, so no bytes result, and the field becomes null instead of
  // keeping 01 AB.
  Rec().FData().SetAsHex("1");
  EXPECT_TRUE(Rec().FData().IsNull());
}

TEST_F(FieldTest, GUIDTextFormFollowsTheFieldSize) {
  const QUuid g = QUuid::fromString(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));
  // Without braces the text has 32 digits and 4 hyphens, 36 characters in all. Name, with its size
  // of 10, refuses the GUID with an access error instead of cutting it, while Data takes the 16
  // raw bytes.
  Rec().FGuid36().SetAsGUID(g);
  EXPECT_EQ(Rec().FGuid36().AsString(), u"6F9619FF-8B86-D011-B42D-00C04FC964FF");
  EXPECT_EQ(Rec().FGuid36().AsGUID(), g);
  try {
    Rec().FName().SetAsGUID(g);  // size 10
    ADD_FAILURE() << "no error";
  } catch (const EOPAccessError& e) {
    EXPECT_EQ(e.Message(), u"Cannot access attribute TOPStringField('Name') as type: GUID");
  }
  Rec().FData().SetAsGUID(g);
  EXPECT_EQ(Rec().FData().AsBytes().size(), 16);
  EXPECT_EQ(Rec().FData().AsGUID(), g);
  // Note may be read as a GUID, so a text that is none raises a conversion error, not the access
  // error that Name gave for its size.
  Rec().FNote().SetAsString(QStringLiteral("no guid"));
  EXPECT_THROW((void)Rec().FNote().AsGUID(), EConvertError);
}

TEST_F(FieldTest, CompressedBytesFromTwoHundredFiveBytesOn) {
  const QByteArray small(204, 'x');
  Rec().FData().SetAsBytes(small);
  EXPECT_EQ(Rec().FData().AsCompressedBytes(), small);
  QByteArray big;
  // The bytes repeat 0 to 6, so they pack well and the size comparison below holds.
  for (int i = 0; i < 5000; ++i) big += static_cast<char>(i % 7);
  Rec().FData().SetAsBytes(big);
  const QByteArray packed = Rec().FData().AsCompressedBytes();
  EXPECT_TRUE(packed.startsWith("PK\x03\x04"));
  EXPECT_LT(packed.size(), big.size());
  // Clearing first makes sure that the bytes compared next come from the unpacked archive and not
  // from the earlier write.
  Rec().FData().Clear();
  Rec().FData().SetAsCompressedBytes(packed);
  EXPECT_EQ(Rec().FData().AsBytes(), big);
  Rec().FData().SetAsCompressedBytes("PK broken");  // no archive: stored as it is
  EXPECT_EQ(Rec().FData().AsBytes(), QByteArray("PK broken"));
}

TEST_F(FieldTest, StringsAreCutToTheirSizeAndLoseTrailingBlanks) {
  Rec().FName().SetAsString(QStringLiteral("abc \t\n"));
  EXPECT_EQ(Rec().FName().AsString(), u"abc");
  // The text is cut to 10 characters first, giving "123456789 ", and loses its trailing blank
  // after that, which leaves 9. Trimming before cutting would keep the blank.
  Rec().FName().SetAsString(QStringLiteral("123456789 12"));
  EXPECT_EQ(Rec().FName().AsString(), u"123456789");
  Rec().FCode().SetAsString(QStringLiteral("ABCDEF"));
  EXPECT_EQ(Rec().FCode().AsAnsiString(), QByteArray("ABCD"));
}

TEST_F(FieldTest, StringFieldWithoutSizeKeepsItsText) {
  // A string field declared without a size once kept nothing at all.
  const QString long_text(5000, u'w');
  Rec().FNote().SetAsString(long_text);
  EXPECT_EQ(Rec().FNote().AsString(), long_text);
}

TEST_F(FieldTest, SameValueNotifiesOnceButPermeableEveryTime) {
  Rec().FCount().SetAsInteger(5);
  Rec().FCount().SetAsInteger(5);
  EXPECT_EQ(changes_, 1);
  // Echo passes its value on to Count. The first write gives two notices, Count going from 5 to 6
  // and Echo itself; the second finds Count already at 6 and gives Echo's alone. With the one from
  // above that makes 1 + 2 + 1 = 4.
  Rec().FEcho().SetAsInteger(6);
  Rec().FEcho().SetAsInteger(6);
  EXPECT_EQ(Rec().write_calls, 2);
  EXPECT_EQ(changes_, 4);                    // the first write also changed Count
  EXPECT_EQ(Rec().FCount().AsInteger(), 6);  // written through the owner
  EXPECT_EQ(Rec().FEcho().AsInteger(), 6);   // read through the owner
}

TEST_F(FieldTest, VariantsOfNullAndSmallFields) {
  // A null ID goes out as the number 0, while a null Count gives an invalid variant.
  EXPECT_EQ(Rec().FID().AsVariant(), QVariant(qlonglong(0)));
  EXPECT_FALSE(Rec().FCount().AsVariant().isValid());
  Rec().FKind().SetAsInteger(7);
  // The variant of Kind carries a truth value: 7 comes out as true, so the number can't be
  // regained from it.
  EXPECT_EQ(Rec().FKind().AsVariant(), QVariant(true));
  Rec().FCount().SetAsVariant(QVariant());
  EXPECT_TRUE(Rec().FCount().IsNull());
}

TEST_F(FieldTest, Bits) {
  Rec().FCount().SetAsInteger(8);
  // 8 is 2^3, so bit 3 is set. Bit 32 lies beyond a 32-bit value and reads as false.
  EXPECT_TRUE(Rec().FCount().GetAsBit(3));
  EXPECT_FALSE(Rec().FCount().GetAsBit(32));
  Rec().FKind().SetAsBit(0, true);
  EXPECT_EQ(Rec().FKind().AsInteger(), 1);
  // A position out of range is ignored. A shift that wraps at 32 would set bit 8 instead and turn
  // 8 into 264.
  Rec().FCount().SetAsBit(40, true);
  EXPECT_EQ(Rec().FCount().AsInteger(), 8);
}

TEST_F(FieldTest, ByteForms) {
  Rec().FPrice().SetAsCurrency(Currency::FromDouble(1.5));
  const QByteArray b = Rec().FPrice().AsBytes();
  double d = 0;
  ASSERT_EQ(b.size(), 8);
  // The byte form of a currency is a double in memory order, not the scaled integer that FromRaw
  // takes.
  std::memcpy(&d, b.constData(), 8);
  EXPECT_EQ(d, 1.5);
  Rec().FPrice().Clear();
  Rec().FPrice().SetAsBytes(b);
  EXPECT_EQ(Rec().FPrice().AsCurrency(), Currency::FromDouble(1.5));
  // Read with the low byte first, FE FF is 0xFFFE, which is -2 as a signed 16-bit number.
  Rec().FKind().SetAsBytes(QByteArray("\xfe\xff", 2));
  EXPECT_EQ(Rec().FKind().AsInteger(), -2);
  Rec().FCount().SetAsBytes(QByteArray("\x01", 1));  // too short
  EXPECT_TRUE(Rec().FCount().IsNull());
  // The bytes are 16-bit characters a, b, 0, c. The text ends at the zero character, so c is
  // dropped. The length 8 must be given, because the literal itself contains zero bytes.
  Rec().FName().SetAsBytes(QByteArray("a\0b\0\0\0c\0", 8));
  EXPECT_EQ(Rec().FName().AsString(), u"ab");
}

TEST_F(FieldTest, DateTimeKeepsUTCAndShowsLocalTime) {
  // Europe/Berlin in January is one hour east of UTC.
  const TDateTime noon = EncodeDate(2024, 1, 15) + EncodeTime(12, 0, 0, 0);
  Rec().FStamp().SetAsDateTime(noon);
  // The setter takes local time and AsUTC gives back one hour less, 11:00 for noon. The SQL text
  // below uses the UTC value too, unlike AsString, which shows local time.
  EXPECT_DOUBLE_EQ(Rec().FStamp().AsUTC(), EncodeDate(2024, 1, 15) + EncodeTime(11, 0, 0, 0));
  EXPECT_DOUBLE_EQ(Rec().FStamp().AsDateTime(), noon);
  EXPECT_EQ(Rec().FStamp().AsSQLText(), u"'2024-01-15 11:00:00:000'");
  Rec().FDay().SetAsDateTime(noon);  // a date field converts nothing
  EXPECT_DOUBLE_EQ(Rec().FDay().AsUTC(), noon);
}

TEST_F(FieldTest, SQLTexts) {
  Rec().FName().SetAsString(QStringLiteral("O'Neil"));
  EXPECT_EQ(Rec().FName().AsSQLText(), u"'O''Neil'");
  Rec().FQty().SetAsFloat(2.25);
  EXPECT_EQ(Rec().FQty().AsSQLText(), u"2.25");
  // A null field gives an empty text and not the word NULL, so code that builds SQL has to handle
  // null itself.
  EXPECT_EQ(Rec().FPrice().AsSQLText(), QString());
  try {
    (void)Rec().FData().AsSQLText();
    ADD_FAILURE() << "no error";
  } catch (const EOPAccessError& e) {
    EXPECT_EQ(e.Message(), u"Cannot access attribute TOPBlobField('Data') as type: SQLText");
  }
}

TEST_F(FieldTest, BadTextLeavesTheFieldUnchanged) {
  Rec().FCount().SetAsInteger(3);
  EXPECT_THROW(Rec().FCount().SetAsString(QStringLiteral("drei")), EConvertError);
  // The same text is valid for SetAsNeutralString, which expects a point under any settings.
  EXPECT_THROW(Rec().FQty().SetAsString(QStringLiteral("1.5")), EConvertError);  // German needs ","
  EXPECT_EQ(Rec().FCount().AsInteger(), 3);
  EXPECT_TRUE(Rec().FQty().IsNull());
}

TEST_F(FieldTest, ReadOnlyFieldRefusesChangesButLoadingPasses) {
  Rec().FName().SetIsReadOnly(true);
  try {
    Rec().FName().SetAsString(QStringLiteral("x"));
    ADD_FAILURE() << "no error";
  } catch (const EOPFieldIsReadOnlyError& e) {
    EXPECT_EQ(e.Message(), u"Field \"Name\" is read only.");
  }
  EXPECT_EQ(Rec().FName().AsString(), QString());
  auto other = TOPPtr<TTestRecord>(TTestRecord::Create(nullptr, nullptr));
  other->FName().SetAsString(QStringLiteral("loaded"));
  TOPField from = other->FName();
  // Loading gets past the read-only flag, and it neither marks the field or the record as modified
  // nor notifies observers. The count of 0 below covers the refused write as well.
  Rec().FName().AssignLoading(&from);
  EXPECT_EQ(Rec().FName().AsString(), u"loaded");
  EXPECT_FALSE(Rec().FName().IsModified());
  EXPECT_FALSE(Rec().IsModified());
  EXPECT_EQ(changes_, 0);
  // A read-only object makes every field read-only.
  Rec().SetIsReadOnly(true);
  EXPECT_THROW(Rec().FCount().SetAsInteger(1), EOPFieldIsReadOnlyError);
}

TEST_F(FieldTest, AssignCopiesValuesAcrossTypes) {
  auto other = TOPPtr<TTestRecord>(TTestRecord::Create(nullptr, nullptr));
  other->FPrice().SetAsCurrency(Currency::FromDouble(2.5));
  TOPField price = other->FPrice();
  Rec().FPrice().Assign(&price);
  EXPECT_EQ(Rec().FPrice().AsCurrency(), Currency::FromDouble(2.5));
  // The text taken over is the local one, so 2.5 arrives with a comma.
  Rec().FName().Assign(&price);  // different type: through the text
  EXPECT_EQ(Rec().FName().AsString(), u"2,5");
  Rec().FName().Assign(nullptr);
  EXPECT_TRUE(Rec().FName().IsNull());
}

TEST_F(FieldTest, MissingFieldRaisesInsteadOfCrashing) {
  EXPECT_FALSE(Rec().GetFieldByName(QStringLiteral("Nope")));
  try {
    (void)Rec().FieldByName(QStringLiteral("Nope"));
    ADD_FAILURE() << "no error";
  } catch (const EOPFieldInfoNotFound& e) {
    EXPECT_EQ(e.Message(), u"FieldInfo \"Nope\" not found.");
  }
  // An index out of range gives an empty field, as GetFieldByName does for an unknown name. Using
  // it raises an access error, so callers may test it first or let the call fail.
  TOPField nil = Rec().GetFieldByIdx(99);
  EXPECT_THROW((void)nil.AsString(), EOPAccessError);
  EXPECT_THROW(nil.SetAsInteger(1), EOPAccessError);
  EXPECT_THROW((void)nil.DisplayText(), EOPAccessError);
  EXPECT_THROW((void)nil.IsReadOnly(), EOPAccessError);
  EXPECT_THROW((void)nil.AsRoundedCurrency(), EOPAccessError);
}

TEST_F(FieldTest, DisplayTextUsesDecimalsAndCurrency) {
  Rec().FPrice().SetAsCurrency(Currency::FromRaw(12345678));  // 1234,5678
  EXPECT_EQ(Rec().FPrice().Text(), u"1234,57");               // decimals apply, grouping and sign only for display
  EXPECT_EQ(Rec().FPrice().DisplayText(), QString::fromUtf16(u"1.234,57 \u20ac"));  // locale currency decimals
  Rec().FQty().SetAsFloat(1.5);
  EXPECT_EQ(Rec().FQty().DisplayText(), u"1,5");  // no decimals known for floats
  // Rounding to two decimals turns 1234,5678 into 1234,57, which is 12345700 in ten-thousandths.
  // The stored value keeps its four decimals; Text and DisplayText round just their output.
  EXPECT_EQ(Rec().FPrice().AsRoundedCurrency(), Currency::FromRaw(12345700));
}
