/*
 * Checks the value types behind quantity lines: addresses, line kind captions, compatibility sets
 * and expressions joined from parts. Addresses are built from parts, parsed back from text,
 * ordered and stepped. Captions and sets are converted to their kind or standard, with a fixed
 * fallback for input that matches nothing. An expression joins its parts with a separator, and a
 * position in the joined text is traced back to the part it came from.
 */
#include "model/RUZU.DB.Types.Quantity.h"

#include <gtest/gtest.h>

namespace {

using namespace quantity_line_kinds;

TEST(QuantityAddress, BuildsCappedText) {
  struct Case {
    uint32_t number;
    char16_t character;
    uint32_t index;
    const char16_t* text;
  };
  // Parts beyond their range are capped, not rejected. A lowercase letter comes out in upper case,
  // and zero still writes a digit, so the last row gives three of them.
  const Case cases[] = {
      {12, u'a', 3, u"12A3"},
      {123456, u'b', 12, u"9999B9"},  // letter: number capped at 9999, index at 9
      {123456, u'7', 1, u"9999971"},  // digit character: number capped at 99999
      {0, u'0', 0, u"000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    EXPECT_EQ(TQuantityAddress(c.number, QChar(c.character), c.index).AsString(), QString::fromUtf16(c.text));
  }
}

TEST(QuantityAddress, ReadsPartsOfText) {
  struct Case {
    const char16_t* text;
    const char16_t* stored;
    // True for a text that ends in an underscore, which stays in the stored text but belongs to
    // none of the parts.
    bool marked;
    int number;
    char16_t character;
    int index;
    // 1 where the character is a letter, 2 where it is a digit, 0 where there is none.
    int kind;
  };
  // Parts are read from the right: in 5073 the last digit 3 is the index, the 7 before it the
  // character, and the remaining 50 the number.
  const Case cases[] = {
      {u"12A3_", u"12A3_", true, 12, u'A', 3, 1},
      {u"a12B4", u"12B4", false, 12, u'B', 4, 1},  // a leading "A" is no part of the address
      {u"5073", u"5073", false, 50, u'7', 3, 2},
      {u"12AX", u"12AX", false, 12, u'A', 0, 1},  // no index digit
      {u"1", u"1", false, 0, u' ', 1, 0},         // too short for a character
      {u"x1A2", u"x1A2", false, 0, u'A', 2, 1},   // no number before the character
      {u"", u"", false, 0, u' ', 0, 0},
      {u"12345678901", u"12345678901", false, 0, u' ', 0, 0},  // cut to 10 below
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    SCOPED_TRACE(text.toStdString());
    const TQuantityAddress address(text);
    // The parts are compared only for texts that fit. The row with eleven characters takes the
    // other branch, so its remaining columns are not looked at.
    if (text.size() <= TQuantityAddress::kMaxLength) {
      EXPECT_EQ(address.AsString(), QString::fromUtf16(c.stored));
      EXPECT_EQ(address.GetIsMarked(), c.marked);
      EXPECT_EQ(address.GetNumber(), c.number);
      EXPECT_EQ(address.GetChar(), QChar(c.character));
      EXPECT_EQ(address.GetIndex(), c.index);
      EXPECT_EQ(address.GetKind(), c.kind);
    } else {
      EXPECT_EQ(address.AsString(), text.left(TQuantityAddress::kMaxLength));
    }
  }
}

TEST(QuantityAddress, KindsVarAddressesAndOrder) {
  // Kind 1 begins at the first letter address, kind 2 at the first one made of digits; 3 gives an
  // empty address.
  EXPECT_EQ(TQuantityAddress::OfKind(1).AsString(), QStringLiteral("0A0"));
  EXPECT_EQ(TQuantityAddress::OfKind(2).AsString(), QStringLiteral("000"));
  EXPECT_TRUE(TQuantityAddress::OfKind(3).IsEmpty());

  // Here the leading A decides, in either case, whereas the constructor drops it: a12B4 is stored
  // as 12B4.
  EXPECT_TRUE(TQuantityAddress::IsVarAddress(QStringLiteral("A12B3")));
  EXPECT_TRUE(TQuantityAddress::IsVarAddress(QStringLiteral("a1203")));
  EXPECT_FALSE(TQuantityAddress::IsVarAddress(QStringLiteral("12B3")));  // no leading A
  EXPECT_FALSE(TQuantityAddress::IsVarAddress(QStringLiteral("Laenge")));

  // The mark is ignored by IsAddressPartEqual but counts in Compare, which puts the plain address
  // before the marked one.
  const TQuantityAddress plain(QStringLiteral("12A3"));
  const TQuantityAddress marked(QStringLiteral("12A3_"));
  EXPECT_TRUE(plain.IsAddressPartEqual(marked));
  EXPECT_LT(plain.Compare(marked), 0);
  EXPECT_GT(marked.Compare(plain), 0);
  // The number is compared by value, so 9Z9 comes before 10A0, although a text comparison would
  // put it after.
  EXPECT_LT(TQuantityAddress(QStringLiteral("9Z9")).Compare(TQuantityAddress(QStringLiteral("10A0"))), 0);
  EXPECT_LT(TQuantityAddress(QStringLiteral("12A3")).Compare(TQuantityAddress(QStringLiteral("12B0"))), 0);
  EXPECT_EQ(plain.Compare(TQuantityAddress(QStringLiteral("12A3"))), 0);
}

TEST(QuantityAddress, IncrementsAddressAndPage) {
  struct Case {
    const char16_t* from;
    const char16_t* next_address;
    const char16_t* next_page;
  };
  // IncAddress moves the character on and sets the index to 0. After Z or 9 the character starts
  // again and the number goes up, so 12Z5 becomes 13A0 and 1295 becomes 1300. IncPage goes
  // straight to the next number and keeps the kind, letter or digit.
  const Case cases[] = {
      {u"12A3", u"12B0", u"13A0"},
      {u"12Z5", u"13A0", u"13A0"},
      {u"1205", u"1210", u"1300"},
      {u"1295", u"1300", u"1300"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.from).toStdString());
    TQuantityAddress address(QString::fromUtf16(c.from));
    address.IncAddress();
    EXPECT_EQ(address.AsString(), QString::fromUtf16(c.next_address));
    // Both calls change the address in place, so the page step needs a fresh object from the same
    // start.
    TQuantityAddress page(QString::fromUtf16(c.from));
    page.IncPage();
    EXPECT_EQ(page.AsString(), QString::fromUtf16(c.next_page));
  }
}

TEST(QuantityLineKinds, ReadsCaptions) {
  struct Case {
    const char16_t* text;
    TQuantityLineKind with_short;
    TQuantityLineKind long_only;
  };
  const Case cases[] = {
      {u"Zwischensumme", qlkSubTotal, qlkSubTotal},
      {u"zwischensumme", qlkSubTotal, qlkSubTotal},
      {u"zw", qlkSubTotal, qlkSubTotal},  // the first caption that begins with the text
      {u"PS", qlkPosTotal, qlkNormal},    // short captions only in KindFromKindStr
      {u"ZS", qlkSubTotal, qlkNormal},
      {u"Z", qlkLF, qlkLF},  // short "Z"; "Zeilenumbruch" is the first long caption with "Z" too
      {u"gel", qlkDeleted, qlkDeleted},
      {u"", qlkNormal, qlkNormal},
      {u"Unsinn", qlkNormal, qlkNormal},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    SCOPED_TRACE(text.toStdString());
    // Both functions ignore case and accept the beginning of a caption; this one knows the short
    // captions as well. Text that fits no caption gives qlkNormal, not qlkUnknown.
    EXPECT_EQ(KindFromKindStr(text), c.with_short);
    EXPECT_EQ(KindFromLongStr(text), c.long_only);
  }
  EXPECT_EQ(KindStrs().size(), 7);
  EXPECT_EQ(KindStrFromKindShort(qlkPosTotal), QStringLiteral("PS"));
  EXPECT_TRUE(KindStrFromKind(qlkUnknown).isEmpty());
  // Numbers outside the kinds give qlkUnknown, unlike unreadable text, which gives qlkNormal.
  EXPECT_EQ(KindFromInt(8), qlkUnknown);
  EXPECT_EQ(KindFromInt(-1), qlkUnknown);
  EXPECT_EQ(KindFromInt(5), qlkSubTotal);
}

TEST(QuantityCompatibility, RowsAndTheirStandard) {
  for (TQuantityCompatibility c : {qcFree, qcREB_23003, qcREB_23003_2009, qcGAEB_23004}) {
    SCOPED_TRACE(int(c));
    // The standard is found again from its row alone, so two rows must still differ once the
    // rounding members are taken out.
    const TQuantityCompatibilityKinds row = QuantityCompatibilityKindsOf(c);
    EXPECT_TRUE(row.Contains(qckFactor));
    EXPECT_TRUE(row.Contains(qckmRoundBeforeFactor));
    EXPECT_TRUE(row.Contains(qckmRoundVar));
    EXPECT_EQ(QuantityCompatibilityOf(row), c);
    // The two rounding members take no part in telling the standards apart.
    TQuantityCompatibilityKinds without_rounding = row;
    without_rounding.Exclude(qckmRoundBeforeFactor);
    without_rounding.Exclude(qckmRoundVar);
    EXPECT_EQ(QuantityCompatibilityOf(without_rounding), c);
    EXPECT_EQ(QuantityCompatibilityKindsFromByte(QuantityCompatibilityKindsToByte(row)), row);
  }
  EXPECT_FALSE(QuantityCompatibilityKindsOf(qcREB_23003).Contains(qckSearchVarForward));
  EXPECT_TRUE(QuantityCompatibilityKindsOf(qcREB_23003_2009).Contains(qckSearchVarForward));
  EXPECT_TRUE(QuantityCompatibilityKindsOf(qcGAEB_23004).Contains(qckAddressGAEB23004));
  // Each row above contains qckFactor, so neither the empty set nor this single member matches
  // one, and both fall back to qcFree.
  EXPECT_EQ(QuantityCompatibilityOf({}), qcFree);
  EXPECT_EQ(QuantityCompatibilityOf({qckSearchVarInOtherPos}), qcFree);
  // 0x81 is bit 7 and bit 0, one for each of the two members. The literal is needed because the
  // round trip above would not notice bits that moved in both directions.
  EXPECT_EQ(QuantityCompatibilityKindsToByte({qckSearchVarInOtherPos, qckmRoundVar}), 0x81);
  EXPECT_TRUE(QuantityCompatibilityKindsFromByte(0x100).IsEmpty());  // only the low byte counts
}

TEST(QuantityExpr, FindsPartOfPosition) {
  TQuantityExpr expr;
  expr.Add({QStringLiteral("2*3"), 11, 0});
  expr.Add({QStringLiteral("+4"), 12, 1});
  expr.AddFirst({QStringLiteral("a"), 10, 5});
  ASSERT_EQ(expr.GetExpr(u'|'), QStringLiteral("a|2*3|+4"));

  struct Case {
    int position;
    int part;
    int in_part;
    int64_t id;
  };
  // Positions count from 1 over a|2*3|+4: a is at 1, the separators at 2 and 6, 2*3 at 3 to 5 and
  // +4 at 7 and 8. Position 5 is therefore the third character of part 1.
  const Case cases[] = {
      {1, 0, 1, 10}, {2, 1, 1, 11},  // on a separator: the next part's first character
      {3, 1, 1, 11}, {5, 1, 3, 11},  {6, 2, 1, 12}, {8, 2, 2, 12}, {9, -1, 0, 0},  // past the end
      {0, -1, 0, 0}, {-3, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    // GetLineInfo overwrites the position with the place inside the part, so each case passes a
    // copy. The ID starts at -1 to show that a miss sets it to 0.
    int position = c.position;
    int64_t id = -1;
    int32_t line = -1;
    EXPECT_EQ(expr.GetLineInfo(position, id, line), c.part);
    EXPECT_EQ(position, c.in_part);
    EXPECT_EQ(id, c.id);
  }
  expr.Delete(7);  // outside: nothing
  // Parts count from 0 in their present order, so this removes the a that AddFirst put in front,
  // not the part added first.
  expr.Delete(0);
  EXPECT_EQ(expr.GetExpr(u' '), QStringLiteral("2*3 +4"));
}

}  // namespace
