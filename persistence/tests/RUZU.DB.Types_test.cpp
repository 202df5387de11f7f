/*
 * Checks bill records, date durations and the clearing of a guarantee record. A bill is a kind and
 * a number that can be read from text, written back, packed into an integer, sorted and compared,
 * and the tests make sure these forms agree with each other. A duration completes whichever of
 * begin, end and period is missing from the other two.
 */
#include "persistence/RUZU.DB.Types.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "foundation/DateTime.h"
#include "testsupport/TestSupport.h"

TEST(BillRec, ReadsAndWritesTheTextForm) {
  struct Case {
    const char16_t* text;
    TBillKind kind;
    uint16_t nr;
    const char16_t* written;
  };
  // A bare number is an on-account bill unless it is 0, which means the final bill: "3" is written
  // back as "3.AZ" and "0" as "SZ". Case, surrounding blanks and leading zeros do not matter, and
  // the dot may be missing, but two dots spoil the text.
  const Case cases[] = {
      // on-account bill 3, however it is written
      {u"3.AZ", TBillKind::bkPart, 3, u"3.AZ"},
      {u"3 AZ", TBillKind::bkPart, 3, u"3.AZ"},
      {u"3AZ", TBillKind::bkPart, 3, u"3.AZ"},
      {u"3", TBillKind::bkPart, 3, u"3.AZ"},
      {u" 0003.az\t", TBillKind::bkPart, 3, u"3.AZ"},
      // final bills carry no number
      {u"0", TBillKind::bkFinish, 0, u"SZ"},
      {u"SZ", TBillKind::bkFinish, 0, u"SZ"},
      {u"7.SZ", TBillKind::bkFinish, 0, u"SZ"},
      {u"2.TSZ", TBillKind::bkFinishPart, 2, u"2.TSZ"},
      // the other kinds keep their number, so what GetAsStr writes reads back
      {u"5.EZ", TBillKind::bkSingle, 5, u"5.EZ"},
      {u"65535.ABZ", TBillKind::bkDeduction, 65535, u"65535.ABZ"},
      {u"1.gwl", TBillKind::bkWarranty, 1, u"1.GWL"},
      // invalid: number 0 where one is needed, no number, unknown kinds, numbers beyond 16 bits
      {u"0.AZ", TBillKind::bkInvalid, 0, u""},
      {u"EZ", TBillKind::bkInvalid, 0, u""},
      {u"", TBillKind::bkInvalid, 0, u""},
      {u"99999.AZ", TBillKind::bkInvalid, 0, u""},
      {u"65536", TBillKind::bkInvalid, 0, u""},
      {u"3.XY", TBillKind::bkInvalid, 0, u""},
      {u"3..AZ", TBillKind::bkInvalid, 0, u""},
      {u"Schlussrechnung", TBillKind::bkInvalid, 0, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    const TBillRec bill = TBillRec::Create(QString::fromUtf16(c.text));
    EXPECT_EQ(bill.GetKind(), c.kind);
    EXPECT_EQ(bill.GetNr(), c.nr);
    EXPECT_EQ(bill.GetIsValid(), c.kind != TBillKind::bkInvalid);
    EXPECT_EQ(bill.GetAsStr(), QString::fromUtf16(c.written));
    // This byte is part of the packed integer, so leftovers in it would give equal bills different
    // numbers.
    EXPECT_EQ(bill.FReserved, 0);
  }
}

TEST(BillRec, ShownTextsReadBackAsTheSameBill) {
  for (int kind = 1; kind <= 6; ++kind) {
    for (const uint16_t nr : {uint16_t{0}, uint16_t{1}, uint16_t{42}, uint16_t{65535}}) {
      const TBillRec bill = TBillRec::Create(static_cast<TBillKind>(kind), nr);
      SCOPED_TRACE(bill.GetAsStr().toStdString());
      // Some kinds need a number, so the pairing with 0 gives no valid bill there and has no text
      // to read back.
      if (!bill.GetIsValid()) {
        EXPECT_TRUE(bill.GetAsStr().isEmpty());
        continue;
      }
      // The bill read back stands on the left, where equality demands a valid one, so a failed
      // read cannot slip through.
      EXPECT_TRUE(TBillRec::Create(bill.GetAsStr()) == bill);
    }
  }
}

TEST(BillRec, EveryCutOfATextGivesAValidBillOrNone) {
  const QString texts[] = {QStringLiteral(" 65535.TSZ\t"), QStringLiteral("12.abz"), QStringLiteral("0.GWL.7"),
                           QStringLiteral("\u00A0Ä3.AZ")};
  for (const QString& text : texts) {
    // Runs from the empty text to the full one. A cut may well give another valid bill: "12.abz"
    // shortened to "12" is on-account bill 12.
    for (qsizetype length = 0; length <= text.size(); ++length) {
      const TBillRec bill = TBillRec::Create(text.left(length));
      SCOPED_TRACE(text.left(length).toStdString());
      if (bill.GetIsValid()) {
        EXPECT_TRUE(TBillRec::Create(bill.GetAsStr()) == bill);
      } else {
        // A failed read leaves no kind or number behind, so the packed value is 0.
        EXPECT_EQ(bill.GetAsInteger(), 0);
      }
    }
  }
}

TEST(BillRec, PackedIntegerHoldsKindInTheTopByte) {
  const TBillRec bill = TBillRec::Create(TBillKind::bkPart, 3);
  // Kind 3 sits in bits 24 to 31 and the number in the low 16 bits: 3 * 0x1000000 + 3.
  EXPECT_EQ(bill.GetAsInteger(), 0x03000003);
  // Create with a plain integer unpacks it: 04 is the kind, 12 the reserved byte and FFFF the
  // number. Writing it back gives 0x0400FFFF.
  TBillRec read = TBillRec::Create(0x0412FFFF);  // the reserved byte is dropped
  EXPECT_EQ(read.GetKind(), TBillKind::bkSingle);
  EXPECT_EQ(read.GetNr(), 0xFFFF);
  EXPECT_EQ(read.FReserved, 0);
  EXPECT_EQ(read.GetAsInteger(), 0x0400FFFF);
  // A kind byte outside 1..6 stays as stored and is invalid.
  read.SetAsInteger(static_cast<int32_t>(0xFF000001u));
  EXPECT_FALSE(read.GetIsValid());
  // The value is negative as an int32_t, and the top byte must still survive the way in and out
  // bit for bit.
  EXPECT_EQ(read.GetAsInteger(), static_cast<int32_t>(0xFF000001u));
  EXPECT_TRUE(read.GetAsStr().isEmpty());
  EXPECT_TRUE(read.GetKindShortStr().isEmpty());
}

TEST(BillRec, SortsFinalThenPartialFinalThenOnAccount) {
  std::vector<TBillRec> bills = {TBillRec::Create(QStringLiteral("2.AZ")), TBillRec::Create(QStringLiteral("3.TSZ")),
                                 TBillRec::Create(QStringLiteral("1.AZ")), TBillRec::Create(QStringLiteral("SZ")),
                                 TBillRec::Create(QStringLiteral("1.TSZ"))};
  const TBillRec::Comparer compare = TBillRec::CreateComparer();
  // The comparer returns a signed result, while std::sort wants a yes or no for "comes before".
  std::sort(bills.begin(), bills.end(), [&](const TBillRec& a, const TBillRec& b) { return compare(a, b) < 0; });
  QStringList order;
  for (const TBillRec& bill : bills) order << bill.GetAsStr();
  // The kind decides first and the number only within a kind, so 3.TSZ comes before 1.AZ.
  EXPECT_EQ(order.join(u' '), QStringLiteral("SZ 1.TSZ 3.TSZ 1.AZ 2.AZ"));
}

TEST(BillRec, EqualityNeedsAValidLeftSide) {
  const TBillRec a = TBillRec::Create(TBillKind::bkPart, 3);
  EXPECT_TRUE(a == TBillRec::Create(QStringLiteral("3.AZ")));
  EXPECT_FALSE(a == TBillRec::Create(TBillKind::bkPart, 4));
  EXPECT_FALSE(a == TBillRec::Create(TBillKind::bkFinishPart, 3));
  const TBillRec invalid;
  // An invalid bill is not even equal to itself, so a search with == never finds one; ask
  // GetIsValid instead.
  EXPECT_FALSE(invalid == invalid);
}

TEST(BillRec, KindNames) {
  struct Case {
    const char16_t* text;
    TBillKind kind;
  };
  // Short and long names are both accepted in any case, but a word that is merely part of a long
  // name, such as "Rechnung", is not.
  const Case cases[] = {
      {u"az", TBillKind::bkPart},
      {u"Teilschlussrechnung", TBillKind::bkFinishPart},
      {u"EINZELRECHNUNG", TBillKind::bkSingle},
      {u"gwl", TBillKind::bkWarranty},
      {u"", TBillKind::bkInvalid},
      {u"Rechnung", TBillKind::bkInvalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    EXPECT_EQ(TBillRec::GetKindFromStr(QString::fromUtf16(c.text)), c.kind);
  }
  EXPECT_EQ(TBillRec::GetKindStr_(TBillKind::bkDeduction), QStringLiteral("Abzug"));
  EXPECT_EQ(TBillRec::GetKindStrShort_(TBillKind::bkFinishPart), QStringLiteral("TSZ"));
  EXPECT_TRUE(TBillRec::GetKindStr_(TBillKind::bkInvalid).isEmpty());

  // Indexed by the old type number. The new kinds are numbered differently, so old values cannot
  // be cast; 0 and 7 mark the ends of the range and give no kind.
  const TBillKind old_order[] = {TBillKind::bkInvalid,    TBillKind::bkFinish,    TBillKind::bkPart,
                                 TBillKind::bkSingle,     TBillKind::bkDeduction, TBillKind::bkWarranty,
                                 TBillKind::bkFinishPart, TBillKind::bkInvalid};
  for (int old_type = 0; old_type <= 7; ++old_type) {
    EXPECT_EQ(TBillRec::ConvertFromOldType(old_type), old_order[old_type]) << old_type;
  }
}

TEST(DateDuration, CompletesBeginEndAndPeriod) {
  const TDateVal jan1_2024(EncodeDate(2024, 1, 1));
  const TDateVal jan1_2026(EncodeDate(2026, 1, 1));
  const TDateVal given(EncodeDate(2020, 6, 15));

  TDateDuration d;
  // Begin and period are known. Two years make 24 whole months, so the end falls on the same day
  // of the year and the leap day in 2024 does not shift it.
  d.Begin_ = jan1_2024;
  d.PeriodYears = TDouble(2.0);
  d.CheckDate(TDateVal());
  EXPECT_EQ(d.End_, jan1_2026);

  // Begin and end recompute the period, in years of 365 days.
  d.PeriodYears = TDouble(5.0);
  d.CheckDate(given);
  // 2024 has 366 days and 2025 has 365, together 731. The dates win over the period of 5 set
  // before, and the default begin is ignored because a begin exists.
  EXPECT_DOUBLE_EQ(d.PeriodYears.Value(), 731.0 / 365.0);
  EXPECT_EQ(d.Begin_, jan1_2024);

  // End and period give the begin.
  TDateDuration back;
  back.End_ = jan1_2026;
  back.PeriodYears = TDouble(2.0);
  // The default begin must not be used here, since end and period already determine the begin.
  back.CheckDate(given);
  EXPECT_EQ(back.Begin_, jan1_2024);

  // A period that makes no whole months counts 365 days a year: 0.1 years are 36 days.
  TDateDuration days;
  days.Begin_ = jan1_2024;
  // 0.1 years are 1.2 months, so days are counted: 0.1 * 365 = 36.5, cut to 36. From 1 January
  // that leads to 6 February.
  days.PeriodYears = TDouble(0.1);
  days.CheckDate(TDateVal());
  EXPECT_EQ(days.End_, TDateVal(EncodeDate(2024, 2, 6)));

  // The default begin fills in when the others cannot give it.
  TDateDuration defaulted;
  defaulted.PeriodYears = TDouble(1.0);
  // The default has to become the begin before the end is worked out, because the end is counted
  // from it.
  defaulted.CheckDate(given);
  EXPECT_EQ(defaulted.Begin_, given);
  EXPECT_EQ(defaulted.End_, TDateVal(EncodeDate(2021, 6, 15)));

  TDateDuration empty;
  // With nothing given and no default there is nothing to compute, and all three stay null.
  empty.CheckDate(TDateVal());
  EXPECT_TRUE(empty.Begin_.IsNull() && empty.End_.IsNull() && empty.PeriodYears.IsNull());
}

TEST(BillRecords, ClearEmptiesEverything) {
  TGuaranteeRec g;
  g.ID = TInt64(4);
  g.Bill = TBillRec::Create(TBillKind::bkWarranty, 2);
  g.BankGuarantee = true;
  g.ValuePerc = TDouble(5.0);
  g.Date.Begin_ = TDateVal(EncodeDate(2024, 1, 1));
  g.Notice = QStringLiteral("n");
  // Clearing has to reach into the nested bill and duration as well as the plain fields, which is
  // why both were filled above.
  g.Clear();
  EXPECT_TRUE(g.ID.IsNull());
  EXPECT_EQ(g.Bill.GetAsInteger(), 0);
  EXPECT_FALSE(g.BankGuarantee);
  EXPECT_TRUE(g.ValuePerc.IsNull());
  EXPECT_TRUE(g.Date.Begin_.IsNull());
  EXPECT_TRUE(g.Notice.isEmpty());
}
