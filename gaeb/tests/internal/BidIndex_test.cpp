#include "gaeb/internal/BidIndex.h"

#include <gtest/gtest.h>

#include "model/tests/BQFixture.h"
#include "testsupport/TestSupport.h"

using namespace Qt::StringLiterals;

namespace {

using gaeb::internal::BidChain;
using gaeb::internal::BidPosRecord;
using gaeb::internal::BidRecord;
using gaeb::internal::ChainAt;

// Small records in the shape a format gives them.
struct Sub : BidRecord, BidChain<Sub> {
  QString ub_nr;
  [[nodiscard]] QString ReportUbNr() const { return ub_nr; }
};
struct Pos : BidPosRecord<Sub> {
  bool markup = false;
  QString as_read;  // empty: report the comparable number
  QString value = u"ohne Preis"_s;
  [[nodiscard]] QString ReportNo(const QString& cno) const { return as_read.isEmpty() ? cno : as_read; }
  [[nodiscard]] TItemKind ReportKind() const { return markup ? ikMarkup : ikPosition; }
  [[nodiscard]] QString ReportValue() const { return value; }
};
struct Text : BidRecord, BidChain<Text> {};
struct Section : BidRecord {
  bool discounted = true;
  [[nodiscard]] bool IsAnalyzed() const { return discounted; }
};
using Index = gaeb::internal::BidIndex<Pos, Text, Section>;

struct ReadEntry {
  TItemReadDataErrorKind kind;
  QString no;
  TItemKind item_kind;
  int32_t count;
  bool operator==(const ReadEntry&) const = default;
};
std::vector<ReadEntry> Entries(const TItemReadDataErrors& errors) {
  std::vector<ReadEntry> out;
  for (int i = 0; i < errors.Count(); ++i) {
    const TItemReadDataError& e = errors.GetItem(i);
    out.push_back({e.Kind(), e.No(), e.ItemKind(), e.ReadCount()});
  }
  return out;
}
void PrintTo(const ReadEntry& e, std::ostream* os) {
  *os << int(e.kind) << " " << e.no.toStdString() << " " << int(e.item_kind) << " " << e.count;
}

class BidIndexTest : public BQTest {
 protected:
  Index index_;
};

TEST_F(BidIndexTest, LooksUpByComparableNumberAndKeepsRepeatsApart) {
  Pos* pos = &index_.AddPos(u"01.0010."_s);
  EXPECT_FALSE(pos->IsRepeat());
  // Leading zeros, blanks, the final point and letter case do not make another number.
  EXPECT_EQ(index_.GetPos(u"1.10"_s), pos);
  EXPECT_EQ(index_.GetPos(u" 01. 0010."_s), pos);
  Pos* alpha = &index_.AddPos(u"01.00A0."_s);
  EXPECT_EQ(index_.GetPos(u"1.a0."_s), alpha);
  EXPECT_TRUE(index_.AddPos(u"1.10."_s).IsRepeat());
  EXPECT_TRUE(index_.AddPos(u"01.00a0"_s).IsRepeat());
  EXPECT_EQ(index_.GetPos(u"01.0010."_s), pos);  // the first record stays
  EXPECT_EQ(index_.GetPos(u"01.0020."_s), nullptr);
  EXPECT_EQ(index_.PosCount(), 2);

  // The three lists are separate: a section may carry a position's number.
  EXPECT_NE(index_.AddStruct(u"01.0010."_s), nullptr);
  EXPECT_NE(index_.AddAB(u"0012"_s), nullptr);
  EXPECT_EQ(index_.GetABData(u"12"_s), index_.GetABData(u"0012"_s));
  EXPECT_EQ(index_.GetStruct(u"1.10."_s), index_.Structs().begin()->second.get());
  // A repeated section or performance description is refused with a message.
  EXPECT_EQ(index_.AddStruct(u"1.10"_s), nullptr);
  EXPECT_EQ(index_.AddAB(u"12"_s), nullptr);

  ASSERT_EQ(index_.ErrorCount(), 2);
  EXPECT_EQ(index_.GetError(0), u"Die Pos.Nr. 1.10 ist mehrfach vorhanden."_s);  // the number as given
  EXPECT_EQ(index_.GetError(1), u"Die Pos.Nr. 12 ist mehrfach vorhanden."_s);

  index_.Clear();
  EXPECT_EQ(index_.PosCount() + index_.ABCount() + index_.StructCount() + index_.ErrorCount(), 0);
  EXPECT_EQ(index_.GetPos(u"1.10."_s), nullptr);
}

TEST_F(BidIndexTest, RecordKeepsFirstItemAndCountsEveryTaking) {
  TBQItem* bq = NewBQ();
  TBQItem* first = Child(bq, ikPosition, u"0010"_s);
  TBQItem* second = Child(bq, ikPosition, u"0010"_s);
  Pos& pos = index_.AddPos(u"0010"_s);
  EXPECT_EQ(pos.Item(), nullptr);
  pos.MarkReaded(*first);
  pos.MarkReaded(*second);
  EXPECT_EQ(pos.Readed(), 2);
  EXPECT_EQ(pos.Item(), first);
}

TEST_F(BidIndexTest, ChainsKeepFileOrderAndAreWalkedByIndex) {
  Pos& pos = index_.AddPos(u"0010"_s);
  EXPECT_EQ(pos.UBdata(), nullptr);
  Sub* link = &pos.Add();
  EXPECT_EQ(&pos.Add(), link);  // Add hands out the existing head
  link->ub_nr = u"   1"_s;
  for (int i = 2; i <= 3; ++i) {
    link = &link->Add();
    link->ub_nr = u"   "_s + QString::number(i);
  }
  EXPECT_EQ(ChainAt(pos.UBdata(), 0)->ub_nr, u"   1"_s);
  EXPECT_EQ(ChainAt(pos.UBdata(), 2)->ub_nr, u"   3"_s);
  EXPECT_EQ(ChainAt(pos.UBdata(), 3), nullptr);
  EXPECT_EQ(ChainAt(pos.UBdata(), -1), nullptr);
  EXPECT_EQ(ChainAt<Sub>(nullptr, 0), nullptr);
}

TEST_F(BidIndexTest, VeryLongChainIsFreedWithoutDeepRecursion) {
  // A hostile bid may hold a million sub-descriptions under one position; freeing them one inside
  // the other would overflow the stack.
  auto pos = std::make_unique<Pos>();
  Sub* link = &pos->Add();
  for (int i = 0; i < 1'000'000; ++i) link = &link->Add();
  pos.reset();
  SUCCEED();
}

TEST_F(BidIndexTest, AnalyzeReportsUntakenAndTwiceTakenRecordsInListOrder) {
  TBQItem* bq = NewBQ();
  TBQItem* a = Child(bq, ikPosition, u"0010"_s);
  TBQItem* b = Child(bq, ikPosition, u"0010"_s);
  TBQItem* sub_item = Child(a, ikSubDescr);
  TBQItem* section = Child(bq, ikStruct, u"02"_s);

  // Added out of order: the report follows the sorted numbers.
  Pos& markup = index_.AddPos(u"0030"_s);
  markup.markup = true;
  Pos& twice = index_.AddPos(u"0010"_s);
  twice.MarkReaded(*a);
  twice.MarkReaded(*b);
  Sub& ub1 = twice.Add();
  ub1.ub_nr = u"   1"_s;
  ub1.MarkReaded(*sub_item);
  ub1.MarkReaded(*sub_item);
  Sub& ub2 = ub1.Add();
  ub2.ub_nr = u"   2"_s;
  Pos& as_read = index_.AddPos(u"0020"_s);
  as_read.as_read = u"0020"_s;
  as_read.Add().ub_nr = u"3"_s;

  index_.AddStruct(u"01"_s);                      // carries a discount, never taken
  index_.AddStruct(u"03"_s)->discounted = false;  // no discount: never reported
  Section& taken_twice = *index_.AddStruct(u"02"_s);
  taken_twice.MarkReaded(*section);
  taken_twice.MarkReaded(*section);
  index_.AddAB(u"5"_s);  // performance descriptions are never reported

  TItemReadDataErrors errors;
  index_.Analyze(errors);
  const std::vector<ReadEntry> expected = {
      {rdeMultiRead, u"0010"_s, ikPosition, 2},  // the first item names the entry
      {rdeMultiRead, QString(), ikSubDescr, 2},  // the sub-description item has no number
      {rdeNoRead, u"10.:    2"_s, ikSubDescr, 0}, {rdeNoRead, u"0020"_s, ikPosition, 0},
      {rdeNoRead, u"0020: 3"_s, ikSubDescr, 0},   {rdeNoRead, u"30."_s, ikMarkup, 0},
      {rdeNoRead, u"1."_s, ikStruct, 0},          {rdeMultiRead, u"02"_s, ikStruct, 2},
  };
  EXPECT_EQ(Entries(errors), expected);
  EXPECT_EQ(index_.PosNotReaded(), 2);
  EXPECT_EQ(index_.PosMultiReaded(), 1);
  EXPECT_EQ(index_.UBnotReaded(), 2);
  EXPECT_EQ(index_.UBMultiReaded(), 1);

  // A second run starts the counters from 0.
  TItemReadDataErrors again;
  index_.Analyze(again);
  EXPECT_EQ(index_.PosNotReaded(), 2);
}

// A repeated number was reported only as a message: the statistics counted the dropped entry
// neither as not taken nor at all, and no line said which price stood. An entry that met a tender
// item of another kind was dropped and counted as taken.
TEST_F(BidIndexTest, RepeatsAndEntriesOfAnotherKindAreEntriesNotTaken) {
  TBQItem* bq = NewBQ();
  TBQItem* item = Child(bq, ikPosition, u"0010"_s);
  Pos& first = index_.AddPos(u"0010"_s);
  first.value = u"EP 10,00"_s;
  first.MarkReaded(*item);
  Pos& repeat = index_.AddPos(u"10"_s);
  repeat.value = u"EP 99,00"_s;
  Pos& other = index_.AddPos(u"0020"_s);
  other.value = u"EP 3,00"_s;
  other.SetOtherKind(ikMarkup);
  index_.AddPos(u"0020"_s).value = u"EP 4,00"_s;  // the repeat of an entry of another kind

  TItemReadDataErrors errors;
  index_.Analyze(errors);
  ASSERT_EQ(errors.Count(), 3);
  EXPECT_EQ(errors.GetItem(0).Kind(), rdeNoRead);
  EXPECT_EQ(errors.GetItem(0).No(), u"10."_s);
  EXPECT_EQ(errors.GetItem(0).Detail(),
            u"Position 10. ist im Angebot mehrfach vorhanden: Es gilt der erste Eintrag (EP 10,00), der weitere "
            u"(EP 99,00) wurde nicht übernommen."_s);
  EXPECT_EQ(errors.GetItem(1).Detail(),
            u"Position 20. des Angebots (EP 3,00) ist im LV eine Zuschlagsposition und wurde nicht übernommen."_s);
  EXPECT_EQ(errors.GetItem(2).Kind(), rdeNoRead);
  EXPECT_EQ(errors.GetItem(2).No(), u"20."_s);
  EXPECT_EQ(index_.PosNotReaded(), 3);
  EXPECT_EQ(index_.ErrorCount(), 0);
}

}  // namespace
