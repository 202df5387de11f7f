#include "gaeb/RUZU.Proj.BQ.Dev.Errors.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/Utils.LangText.h"
#include "gaeb/RUZU.Proj.BQ.Dev.Head.h"
#include "model/RUZU.DB.Project.BQ.Bidd.h"
#include "model/tests/BQFixture.h"
#include "testsupport/TestSupport.h"

namespace {

class ItemErrorsTest : public BQTest {
 protected:
  TItemErrors errors_;
};

TEST_F(ItemErrorsTest, LineNamesTheItemAndKindMovesToItsItemForm) {
  TBQItem* bq = NewBQ();
  TBQItem* section = Child(bq, ikStruct, QStringLiteral("01"));
  TBQItem* position = Child(section, ikPosition, QStringLiteral(" 01.0010 "));

  const TItemError& with_item = errors_.AddCriticalError(position, QStringLiteral("Die Menge ist 0!"));
  EXPECT_EQ(with_item.Error(), QStringLiteral("Position 01.0010: Die Menge ist 0!"));
  EXPECT_EQ(with_item.Kind(), iekCriticalItemError);
  EXPECT_EQ(with_item.Item(), position);
  EXPECT_EQ(with_item.ID(), position->FID().AsLargeInt());

  const TItemError& without = errors_.AddCriticalError(nullptr, QStringLiteral("Die Menge ist 0!"));
  EXPECT_EQ(without.Error(), QStringLiteral("Die Menge ist 0!"));
  EXPECT_EQ(without.Kind(), iekCriticalError);
  EXPECT_EQ(without.Item(), nullptr);
  EXPECT_EQ(without.ID(), 0);

  EXPECT_EQ(errors_.AddError(position, QStringLiteral("x")).Kind(), iekItemError);
  EXPECT_EQ(errors_.AddComment(position, QStringLiteral("y")).Kind(), iekComment);
  EXPECT_EQ(errors_.AddEntry(iekItemError, nullptr, QStringLiteral("z"), {}).Kind(), iekError);
  EXPECT_EQ(errors_.AddComment(QStringLiteral("note")).Error(), QStringLiteral("note"));

  EXPECT_EQ(errors_.FullCount(), 6);
  EXPECT_EQ(errors_.CriticalCount(), 2);
  EXPECT_EQ(errors_.ErrorCount(), 4);
  EXPECT_EQ(errors_.ItemErrorCount(), 2);
  EXPECT_EQ(errors_.CommentCount(), 2);
  EXPECT_TRUE(
      errors_.Errors().startsWith(QStringLiteral("Position 01.0010: Die Menge ist 0!\r\nDie Menge ist 0!\r\n")));
  EXPECT_TRUE(errors_.Errors().endsWith(QStringLiteral("note\r\n")));
}

TEST_F(ItemErrorsTest, PrefixGivesContextForItemsWithoutOwnNumber) {
  TBQItem* bq = NewBQ();
  TBQItem* first_remark = Child(bq, ikRemark);  // no sibling before it, an unnumbered parent
  TBQItem* section = Child(bq, ikStruct, QStringLiteral("01"));
  Child(section, ikPosition, QStringLiteral("01.0020"));
  TBQItem* remark = Child(section, ikRemark);
  TBQItem* perform = Child(bq, ikPerformMain, QStringLiteral("0012"));
  Child(perform, ikPerformText);
  Child(perform, ikPerformText);
  TBQItem* third = Child(perform, ikPerformText);
  TBQItem* sum = Child(section, ikPosition, QStringLiteral("01.0030"));
  TBQItem* sub = Child(sum, ikSubDescr, QStringLiteral("1"));

  struct Case {
    TBQItem* item;
    QString line;
  };
  const Case cases[] = {
      {remark, QStringLiteral("Hinweistext (Vorher: Position 01.0020): m")},
      {first_remark, QStringLiteral("Hinweistext: m")},
      {third, QStringLiteral("Ausführungstext 3 (Ab 0012): m")},
      {sub, QStringLiteral("Unterbeschreibung 1 (Lb 01.0030): m")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.toStdString());
    EXPECT_EQ(errors_.AddError(c.item, QStringLiteral("m")).Error(), c.line);
  }
}

TEST_F(ItemErrorsTest, EntryOutlivesItsItemWithIDAndWithoutDanglingPointer) {
  TBQItem* bq = NewBQ();
  TBQItem* position = Child(bq, ikPosition, QStringLiteral("0010"));
  const int64_t id = position->FID().AsLargeInt();
  errors_.AddCriticalError(position, QStringLiteral("a"));
  errors_.AddError(position, QStringLiteral("b"));
  const std::unique_ptr<TItemErrors> copy = errors_.Clone();

  position->Delete();

  for (const TItemErrors* list : {&errors_, copy.get()}) {
    ASSERT_EQ(list->FullCount(), 2);
    EXPECT_EQ(list->GetItem(0).Item(), nullptr);
    EXPECT_EQ(list->GetItem(0).ID(), id);
    const auto recs = list->GetErrorList({TItemErrors::feID, TItemErrors::feItem});
    EXPECT_EQ(recs[1].ID, id);
    EXPECT_EQ(recs[1].Item, nullptr);
    EXPECT_TRUE(recs[1].IsError);
  }
  // The project goes while the log still holds entries of it.
  project_.reset();
  EXPECT_EQ(errors_.GetItem(1).Item(), nullptr);
}

TEST_F(ItemErrorsTest, TemplatesFormatSafely) {
  struct Case {
    QString templ;
    std::vector<FormatArg> args;
    QString expected;
  };
  const Case cases[] = {
      {QStringLiteral("Nr. %s zu lang (%d)"), {QStringLiteral("01"), int64_t{3}}, QStringLiteral("Nr. 01 zu lang (3)")},
      // A translation that asks for more or other arguments than the caller gives is kept as it is.
      {QStringLiteral("Nr. %s %s %s"), {QStringLiteral("01")}, QStringLiteral("Nr. %s %s %s")},
      {QStringLiteral("Wert %d"), {QStringLiteral("abc")}, QStringLiteral("Wert %d")},
      {QStringLiteral("%"), {int64_t{1}}, QStringLiteral("%")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.templ.toStdString());
    EXPECT_EQ(errors_.AddError(c.templ, c.args).Error(), c.expected);
  }
}

TEST_F(ItemErrorsTest, InsertAddAndCloneKeepOrderAndKinds) {
  errors_.AddError(QStringLiteral("b"));
  errors_.InsertErrorComment(QStringLiteral("a"), 0);
  errors_.InsertCritcalError(QStringLiteral("c"), 99);
  errors_.InsertError(QStringLiteral("%s"), 1);  // stored unformatted
  errors_.Add(errors_);
  EXPECT_EQ(errors_.Errors(), QStringLiteral("a\r\n%s\r\nb\r\nc\r\na\r\n%s\r\nb\r\nc\r\n"));
  EXPECT_EQ(errors_.CriticalCount(), 2);
  EXPECT_EQ(errors_.CommentCount(), 2);
  const auto clone = errors_.Clone();
  EXPECT_EQ(clone->Errors(), errors_.Errors());
  EXPECT_EQ(clone->GetItem(3).Kind(), iekCriticalError);
  errors_.Clear();
  EXPECT_EQ(errors_.FullCount(), 0);
  EXPECT_EQ(errors_.CriticalCount(), 0);
  EXPECT_TRUE(errors_.GetErrorList({}).empty());
}

// A reader bounds its messages: beyond the bound they are counted, not kept; critical ones are kept
// all the same, and the adder's entry is there to be set (and forgotten).
TEST_F(ItemErrorsTest, EntriesBeyondTheBoundAreCountedAndCriticalOnesKept) {
  TBQItem* item = Child(NewBQ(), ikPosition, QStringLiteral("01."));
  errors_.SetMaxEntries(2);
  errors_.AddError(QStringLiteral("eins"));
  errors_.AddComment(item, QStringLiteral("zwei"));
  errors_.AddError(item, QStringLiteral("drei")).SetField(QStringLiteral("EP"));
  errors_.AddComment(QStringLiteral("vier"));
  errors_.AddCriticalError(item, QStringLiteral("kritisch"));
  EXPECT_EQ(errors_.DroppedCount(), 2);
  ASSERT_EQ(errors_.FullCount(), 3);
  EXPECT_EQ(errors_.GetItem(1).Kind(), iekComment);
  EXPECT_EQ(errors_.GetItem(2).Kind(), iekCriticalItemError);
  EXPECT_EQ(errors_.CriticalCount(), 1);
  // Without a bound every entry is kept again; Clear forgets the count.
  errors_.SetMaxEntries(0);
  errors_.AddError(QStringLiteral("fünf"));
  EXPECT_EQ(errors_.FullCount(), 4);
  errors_.Clear();
  EXPECT_EQ(errors_.DroppedCount(), 0);
}

TEST_F(ItemErrorsTest, ReadDataCountsRepeatedNumbersOnce) {
  TBQItem* bq = NewBQ();
  TBQItem* p10 = Child(bq, ikPosition, QStringLiteral("10"));
  TBQItem* p20 = Child(bq, ikPosition, QStringLiteral("20"));
  TItemReadDataErrors read;
  for (TBQItem* item : {p10, p20, p10, p10}) read.AddReaded(*item);
  ASSERT_EQ(read.Count(), 1);
  EXPECT_EQ(read.GetItem(0).Kind(), rdeMultiRead);
  EXPECT_EQ(read.GetItem(0).No(), QStringLiteral("10"));
  EXPECT_EQ(read.GetItem(0).ReadCount(), 2);
  EXPECT_EQ(read.GetItem(0).ID(), p10->FID().AsLargeInt());

  read.AddNoRead(QStringLiteral("30"), ikPosition);
  read.AddNotFound(*p20);
  read.AddCount(ikPosition);
  read.AddCount(ikPosition);
  read.AddCount(ikStruct);
  EXPECT_EQ(read.GetReadCount({ikPosition, ikStruct}), 3);
  EXPECT_EQ(read.GetErrorCount({ikPosition}, rdeNotFound), 1);
  EXPECT_EQ(read.GetErrorCount({ikPosition}, TItemReadDataErrorKinds{rdeNoRead, rdeMultiRead}), 2);
  EXPECT_EQ(read.GetErrorCount({ikStruct}, TItemReadDataErrorKinds{rdeNoRead, rdeMultiRead, rdeNotFound}), 0);
  read.Clear();
  EXPECT_EQ(read.Count(), 0);
  EXPECT_EQ(read.ReadCount(ikPosition), 0);
  read.AddReaded(*p10);
  EXPECT_EQ(read.Count(), 0);  // the index was emptied too
}

// The report of a read-back: the lines on the bid's origin, a summary, the device's messages, then
// one line per entry of the statistics; an item freed since is named by the number it had. Nothing at
// all for a clean one. The summary counted "nicht übernommen: 0" beside a repeated number that was not
// taken, and "Gelesene Positionen" beside entries of other kinds; it now counts the entries. An entry
// whose price its item could not take was not counted and not named as leaving the position without
// a price; a price the bid's entry left out went in silence; every position the bid lacked was named
// as "jetzt ohne Preis", also one that never had a price. Now each position that loses its price is
// named with the price it had, an entry not taken is critical, and the positions that had no price
// and have none are counted once.
TEST_F(ItemErrorsTest, ReadBackReportCountsThenNamesEachEntry) {
  TItemReadDataErrors read;
  EXPECT_FALSE(AddReadBackReport(errors_, read));
  EXPECT_EQ(errors_.FullCount(), 0);

  TBQItem* bq = NewBQ();
  TBQItem* p10 = Child(bq, ikPosition, QStringLiteral("01.0010."));
  TBQItem* p20 = Child(bq, ikPosition, QStringLiteral("01.0020."));
  TBQItem* sub = Child(p20, ikSubDescr, QStringLiteral("   1"));
  TBQItem* p30 = Child(bq, ikPosition, QStringLiteral("01.0030."));
  TBQItem* p50 = Child(bq, ikPosition, QStringLiteral("01.0050."));
  TBQItem* p60 = Child(bq, ikPosition, QStringLiteral("01.0060."));
  TBQItem* p70 = Child(bq, ikPosition, QStringLiteral("01.0070."));
  TBQItem* p80 = Child(bq, ikPosition, QStringLiteral("01.0080."));
  for (int i = 0; i < 4; ++i) read.AddCount(ikPosition);
  read.AddCount(ikMarkup);
  read.AddCount(ikSubDescr);
  read.AddCount(ikStruct);
  read.AddNotFound(*p10);
  read.AddNoRead(QStringLiteral("01.0040."), ikMarkup);
  read.AddRepeated(QStringLiteral("01.0020."), ikPosition, QStringLiteral("EP 12,50"), QStringLiteral("EP 99,00"));
  read.AddMultiRead(*p20, 2);
  read.AddNotFound(*sub);
  read.AddNotFound(*p30);
  read.AddRefused(*p50);
  read.AddRefused(*p60);
  read.AddNotFound(*p80);
  p30->Delete();
  errors_.AddError(QStringLiteral("eine Meldung des Lesens"));
  const std::vector<TLostBidPrice> lost = {
      {p10, QStringLiteral("300,00 €")}, {p60, QStringLiteral("5,00 €")}, {p70, QStringLiteral("12,00 €")}};
  EXPECT_TRUE(AddReadBackReport(errors_, read, {QStringLiteral("Herkunft")}, lost));
  EXPECT_EQ(errors_.Errors(),
            QStringLiteral("Herkunft\r\n"
                           "Angebot eingelesen. Gelesene Einträge: 7, davon Positionen: 5. Nicht übernommen: 4, "
                           "mehrfach zugeordnet: 1. Einträge des LVs nicht im Angebot: 4.\r\n"
                           "eine Meldung des Lesens\r\n"
                           "Position 01.0010.: Nicht im Angebot gefunden, war 300,00 €, ist jetzt ohne Preis.\r\n"
                           "Zuschlagsposition 01.0040. des Angebots ist im LV nicht vorhanden und wurde nicht "
                           "übernommen.\r\n"
                           "Position 01.0020. ist im Angebot mehrfach vorhanden: Es gilt der erste Eintrag "
                           "(EP 12,50), der weitere (EP 99,00) wurde nicht übernommen.\r\n"
                           "Position 01.0020.: Die Nummer steht 2-mal im LV, die Werte des Angebots hat nur der "
                           "erste Eintrag übernommen.\r\n"
                           "Unterbeschreibung 1 (Lb 01.0020.): Nicht im Angebot gefunden, die Angaben des Bieters "
                           "sind jetzt leer.\r\n"
                           "Position 01.0050.: Der Eintrag des Angebots wurde nicht übernommen, die Position ist "
                           "jetzt ohne Preis.\r\n"
                           "Position 01.0060.: Der Eintrag des Angebots wurde nicht übernommen, war 5,00 €, ist "
                           "jetzt ohne Preis.\r\n"
                           "Position 01.0070.: Das Angebot nennt keinen Preis, war 12,00 €, ist jetzt ohne Preis.\r\n"
                           "Nicht im Angebot gefunden und wie zuvor ohne Preis: 2 Position(en).\r\n"));
  EXPECT_EQ(errors_.GetItem(0).Kind(), iekError);
  EXPECT_EQ(errors_.GetItem(1).Kind(), iekComment);
  EXPECT_EQ(errors_.GetItem(3).Item(), p10);
  // Two entries of one number with different prices: either may be the damaged one.
  EXPECT_EQ(errors_.GetItem(5).Kind(), iekCriticalError);
  EXPECT_EQ(errors_.GetItem(8).Kind(), iekCriticalItemError);
  EXPECT_EQ(errors_.GetItem(9).Kind(), iekCriticalItemError);
  EXPECT_EQ(errors_.GetItem(10).Item(), p70);
  EXPECT_EQ(errors_.GetItem(11).Kind(), iekComment);
  EXPECT_EQ(errors_.CriticalCount(), 3);
}

// A number the bid gives twice with the same price loses nothing; with different prices either entry
// may be the one damaged (a digit of a number changed moves a price onto the next position), and the
// report says so critically.
TEST_F(ItemErrorsTest, ANumberGivenTwiceIsCriticalWhereItsEntriesDiffer) {
  struct Case {
    QString kept, dropped;
    TItemErrorKind kind;
  };
  const Case cases[] = {
      {QStringLiteral("EP 12,50"), QStringLiteral("EP 12,50"), iekError},
      {QStringLiteral("EP 12,50"), QStringLiteral("EP 17,50"), iekCriticalError},
      {QStringLiteral("EP 12,50"), QStringLiteral("ohne Preis"), iekCriticalError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dropped.toStdString());
    TItemReadDataErrors read;
    read.AddRepeated(QStringLiteral("01.0020."), ikPosition, c.kept, c.dropped);
    TItemErrors errors;
    EXPECT_TRUE(AddReadBackReport(errors, read));
    ASSERT_EQ(errors.FullCount(), 2);
    EXPECT_EQ(errors.GetItem(1).Kind(), c.kind);
    EXPECT_TRUE(errors.GetItem(1).Error().contains(c.dropped));
  }
}

// Only what the bid of the bidder before had and the bid read lacks is lost: a unit price, or a
// markup item's rate; an item the read-back never gave bid data counts as without price.
TEST_F(ItemErrorsTest, LostBidPricesAreThePricesTheNewBidLacks) {
  TBQItem* bq = NewBQ();
  TBQBidder* before = bq->BQData()->Bidders()->Add();
  before->Post();
  TBQBidder* after = bq->BQData()->Bidders()->Add();
  after->Post();
  const int64_t old_id = before->FID().AsLargeInt();
  const int64_t new_id = after->FID().AsLargeInt();
  TBQItem* kept = Child(bq, ikPosition, QStringLiteral("01.0010."));
  TBQItem* lost = Child(bq, ikPosition, QStringLiteral("01.0020."));
  TBQItem* never = Child(bq, ikPosition, QStringLiteral("01.0030."));
  TBQItem* untouched = Child(bq, ikPosition, QStringLiteral("01.0040."));
  TBQItem* markup = Child(bq, ikMarkup, QStringLiteral("01.9000."));
  const auto price = [](TBQItem* item, int64_t bidder, double up) {
    TBQBiddData* data = item->GetBiddData(bidder);
    data->FUP().SetAsCurrency(Currency::FromDouble(up));
    data->Post();
  };
  price(kept, old_id, 10);
  price(kept, new_id, 11);
  price(lost, old_id, 300);
  (void)lost->GetBiddData(new_id);
  (void)never->GetBiddData(old_id);
  price(untouched, old_id, 7.5);
  TBQBiddData* rate = markup->GetBiddData(old_id);
  rate->Quantity().SetAsFloat(5);
  rate->Post();
  const std::vector<TLostBidPrice> found = LostBidPrices(
      *bq, old_id, new_id, [](Currency up) { return QString::number(up.Raw()) + QStringLiteral(" Raw"); });
  ASSERT_EQ(found.size(), 3U);
  EXPECT_EQ(found[0].item, lost);
  EXPECT_EQ(found[0].before, QStringLiteral("3000000 Raw"));
  EXPECT_EQ(found[1].item, untouched);
  EXPECT_EQ(found[2].item, markup);
  EXPECT_TRUE(found[2].before.endsWith(QStringLiteral(" %"))) << found[2].before.toStdString();
  EXPECT_EQ(untouched->BiddDataListIfMade()->GetBiddData(TBQBiddData::bdlkStandard, false, new_id), nullptr);
}

// A bid of another project or BQ was taken without a word. The report's first lines name what differs
// (a value either side leaves empty is no difference; of number and caption only the one that
// differs) and what was taken over all the same.
TEST_F(ItemErrorsTest, BidOriginLinesNameWhatDiffersAndWhatWasTakenOver) {
  TBQItem* bq = NewBQ();
  TBQBidder* bidder = bq->BQData()->Bidders()->Add();
  bidder->FName().SetAsString(QStringLiteral("Bau Kern"));
  bidder->Post();
  const int64_t id = bidder->FID().AsLargeInt();
  struct Case {
    const char* name;
    QString bid_no, bid_cap, bid_bq;  // the bid's project number and caption, BQ number
    QStringList lines;
  };
  const QString taken_none = QStringLiteral(
      "Die Werte des Angebots wurden trotzdem übernommen, mit dem Bieter \"Bau Kern\" und dem Nachlass auf das "
      "LV: keiner.");
  const Case cases[] = {
      {"the tender's", QStringLiteral("P-1"), QStringLiteral("Halle"), QStringLiteral("LV-1"), {}},
      {"nothing given", QString(), QString(), QString(), {}},
      {"another caption",
       QStringLiteral("P-1"),
       QStringLiteral("Lager"),
       QString(),
       {QStringLiteral("Das Angebot gehört zum Projekt \"Lager\", geöffnet ist das Projekt \"Halle\"."), taken_none}},
      {"another project and BQ",
       QStringLiteral("P-2"),
       QStringLiteral("Lager"),
       QStringLiteral("LV-9"),
       {QStringLiteral("Das Angebot gehört zum Projekt \"P-2 Lager\", geöffnet ist das Projekt \"P-1 Halle\"."),
        QStringLiteral("Das Angebot gehört zum LV \"LV-9\", geöffnet ist das LV \"LV-1\"."), taken_none}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    THeadedProjObj tender;
    tender.ProjInfo().SetNo(QStringLiteral("P-1"));
    tender.ProjInfo().SetCap(QStringLiteral("Halle"));
    tender.LVInfo().No().SetValue(QStringLiteral("LV-1"));
    THeadedProjObj bid;
    bid.ProjInfo().SetNo(c.bid_no);
    bid.ProjInfo().SetCap(c.bid_cap);
    bid.LVInfo().No().SetValue(c.bid_bq);
    EXPECT_EQ(BidOriginLines(tender, bid, *bq, id), c.lines);
  }
  // The tender's own bid carries its names as the bid's format writes them: cut (here the BQ's number
  // to five characters) and with a control character blanked. Such a bid read as one of another
  // project and BQ; a bid that is another's still does, naming the tender's names as they are.
  THeadedProjObj named;
  const TCarriedBidName carried = [&named](TBidName name) {
    switch (name) {
      case TBidName::kProjectNo:
        return named.ProjInfo().No();
      case TBidName::kProjectCap:
        return QString(named.ProjInfo().Cap()).replace(u'\v', u' ');
      case TBidName::kBQNo:
        return named.LVInfo().No().Value().left(5);
      case TBidName::kBQCap:
        return named.LVInfo().Cap().Value();
    }
    return QString();
  };
  named.ProjInfo().SetCap(QStringLiteral("Neubau\vHalle"));
  named.LVInfo().No().SetValue(QStringLiteral("LV-01-Nord"));
  THeadedProjObj own;
  own.ProjInfo().SetCap(QStringLiteral("Neubau Halle"));
  own.LVInfo().No().SetValue(QStringLiteral("LV-01"));
  EXPECT_EQ(BidOriginLines(named, own, *bq, id, carried), QStringList());
  EXPECT_EQ(BidOriginLines(named, own, *bq, id).size(), 3);  // compared as they are
  THeadedProjObj other;
  other.ProjInfo().SetCap(QStringLiteral("Neubau Halle"));
  other.LVInfo().No().SetValue(QStringLiteral("LV-02"));
  EXPECT_EQ(BidOriginLines(named, other, *bq, id, carried),
            (QStringList{QStringLiteral("Das Angebot gehört zum LV \"LV-02\", geöffnet ist das LV \"LV-01-Nord\"."),
                         taken_none}));
  // The BQ's discount as the bid gives it.
  TBQBiddData* root = bq->GetBiddData(id);
  root->FDiscount().SetAsFloat(2);
  root->Post();
  THeadedProjObj tender;
  tender.ProjInfo().SetCap(QStringLiteral("Halle"));
  THeadedProjObj bid;
  bid.ProjInfo().SetCap(QStringLiteral("Lager"));
  EXPECT_EQ(BidOriginLines(tender, bid, *bq, id).value(1),
            QStringLiteral("Die Werte des Angebots wurden trotzdem übernommen, mit dem Bieter \"Bau Kern\" und dem "
                           "Nachlass auf das LV: 2,00 (Prozent)."));
}

}  // namespace
