// The program's own bid, written by the tool for one tender in its three formats and then damaged as
// a file is damaged by hand or on its way: a digit of a figure changed, a line lost, two lines
// swapped. Each damaged bid is read back as the window reads it: either it is refused, or it reads
// with a critical message (exit 1), or every price comes back as written. None may come back with a
// price changed or lost that a total of the bid shows and exit 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "app/Initialize.h"
#include "testsupport/TestSupport.h"
#include "tools/gaebcheck/Commands.h"
#include "tools/gaebcheck/tests/Edited.h"

using namespace Qt::StringLiterals;

namespace gaebcheck {
namespace {

// The tender: two titles of one lot, positions of equal quantity (01.01.0010 and 0020), a lump sum, a
// position without quantity, a discount on a position, one on a title and an amount off the lot.
const QByteArray kPrices = R"({"bidder": {"name": "Pflasterbau Kern", "zip": "54321"}, "vat": "19",
  "items": [{"oz": "01.01.0010.", "up": "17.50", "discount": "3"}, {"oz": "01.01.0020.", "up": "12.40"},
            {"oz": "01.01.0030.", "up": "850.00"}, {"oz": "01.01.0040.", "up": "45.00"},
            {"oz": "01.01.0050.", "up": "120.00"}, {"oz": "01.02.0010.", "up": "33.35"},
            {"oz": "01.02.0020.", "up": "410.00"}, {"oz": "01.02.", "discount": "2"},
            {"oz": "01.", "discount": {"kind": "amount", "value": "50"}}]})";

enum class Format { kGaeb90, kGaeb2000, kDaXml };

struct FormatCase {
  Format format;
  const char* name;
  QString tender;
};

const FormatCase kFormats[] = {
    {Format::kGaeb90, "GAEB 90", u"gaebcheck/damage/tender.d83"_s},
    {Format::kGaeb2000, "GAEB 2000", u"gaebcheck/damage/tender.p83"_s},
    {Format::kDaXml, "DA XML", u"gaebcheck/damage/tender.x83"_s},
};

// The same tender with an alternative group: the title 01.02 is its base, the titles 01.03 and 01.04
// its alternatives, which no sum adds. The bid gives the title 01.01 and its position 01.01.0050 a
// surcharge of 5 %, the alternative 01.03 (850,00) 3 % and 01.04 (480,00) 25,00 off.
const QByteArray kSurchargePrices = R"({"bidder": {"name": "Pflasterbau Kern", "zip": "54321"}, "vat": "19",
  "items": [{"oz": "01.01.0010.", "up": "17.50", "discount": "3"}, {"oz": "01.01.0020.", "up": "12.40"},
            {"oz": "01.01.0030.", "up": "850.00"}, {"oz": "01.01.0040.", "up": "45.00"},
            {"oz": "01.01.0050.", "up": "120.00", "discount": "-5"}, {"oz": "01.01.", "discount": "-5"},
            {"oz": "01.02.0010.", "up": "33.35"}, {"oz": "01.02.0020.", "up": "410.00"},
            {"oz": "01.02.", "discount": "2"}, {"oz": "01.03.0010.", "up": "30.00"},
            {"oz": "01.03.0020.", "up": "100.00"}, {"oz": "01.03.", "discount": "3"},
            {"oz": "01.04.0010.", "up": "48.00"}, {"oz": "01.04.", "discount": {"kind": "amount", "value": "25"}},
            {"oz": "01.", "discount": {"kind": "amount", "value": "50"}}]})";

const FormatCase kAlternativeFormats[] = {
    {Format::kGaeb90, "GAEB 90", u"gaebcheck/alternatives/tender.d83"_s},
    {Format::kGaeb2000, "GAEB 2000", u"gaebcheck/alternatives/tender.p83"_s},
    {Format::kDaXml, "DA XML", u"gaebcheck/alternatives/tender.x83"_s},
};

// What a read-back of the tool ended with.
struct ReadBackEnd {
  int code = -1;
  bool refused = false;  // the bid was not taken (no result printed)
  QStringList messages;  // "kind | message" of the read-back
  // every item's bid values, the BQ first: "oz | up | tp | total | total after discount | discount"
  QStringList prices;
  QString bidder;  // the bidder's name the bid gives
};

// The same damage done by hand in each format, where the format has it.
struct HandDamage {
  const char* what;
  Edits edits[3];        // GAEB 90, GAEB 2000, DA XML (the order of the formats); none: the format has no such damage
  QStringList named[3];  // the critical lines; none: the bid is refused
};

// The library start-up the program runs, around the tests of this file: the commands run in process.
class DamagedBid : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    app::initialize();
    UseProgramDefaults();
  }
  static void TearDownTestSuite() { app::finalize(); }

  // The tool's bid of `tender` with `prices`; fails the test when it is not written without message.
  QByteArray WriteBid(const QByteArray& tender, const QByteArray& prices = kPrices) {
    const QString tender_file = tmp_.Write(u"tender"_s, tender);
    const QString prices_file = tmp_.Write(u"prices.json"_s, prices);
    const QString bid_file = tmp_.File(u"written"_s);
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    EXPECT_EQ(Bid(tender_file, prices_file, bid_file, out, err), kExitOk) << err.data().constData();
    QFile file(bid_file);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  ReadBackEnd Read(const QByteArray& tender, const QByteArray& bid) {
    const QString tender_file = tmp_.Write(u"tender"_s, tender);
    const QString bid_file = tmp_.Write(u"bid"_s, bid);
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    ReadBackEnd end;
    end.code = ReadBack(tender_file, bid_file, out, err);
    const QJsonObject dump = QJsonDocument::fromJson(out.data()).object();
    end.refused = dump.isEmpty();
    end.bidder = dump.value(u"header").toObject().value(u"bidder").toObject().value(u"name1").toString();
    for (const QJsonValue& error : dump.value(u"readBack").toObject().value(u"errors").toArray())
      end.messages << error.toObject().value(u"kind").toString() + u" | "_s +
                          error.toObject().value(u"message").toString();
    for (const QJsonValue& value : dump.value(u"items").toArray()) {
      const QJsonObject item = value.toObject();
      const QJsonObject bid_values = item.value(u"bid").toObject();
      QStringList fields = {item.value(u"oz").toString()};
      for (const char16_t* key : {u"up", u"tp", u"total", u"totalDiscounted", u"discount"}) {
        const QJsonValue field = bid_values.value(key);
        fields << (field.isObject()
                       ? field.toObject().value(u"kind").toString() + u' ' + field.toObject().value(u"value").toString()
                       : field.toString());
      }
      end.prices << fields.join(u" | "_s);
    }
    return end;
  }

  // Reads back the tool's bid with `prices` for the tender of each of `formats`, edited by each of
  // `cases`: each read-back ends 1 and is refused or names the case's critical lines.
  void ReadEachHandDamage(const FormatCase (&formats)[3], const QByteArray& prices, std::span<const HandDamage> cases);

  // Reads back every single damage (DamagesOf; under the sanitizers a fixed sample) of the tool's bid
  // with `prices` for the tender of each of `formats`: none may end 0 with a price changed or lost that a total the bid
  // states shows. Prints how many ended in which way, and the damages that changed a price no figure of the bid shows.
  void DamageEveryFigure(const FormatCase (&formats)[3], const QByteArray& prices);

  testsupport::TempFolder tmp_;
};

// ---- Damaged by hand ----

// The lines of `bytes`, each with its line end.
QByteArrayList LinesOf(const QByteArray& bytes) {
  QByteArrayList lines;
  qsizetype start = 0;
  while (start < bytes.size()) {
    qsizetype end = bytes.indexOf('\n', start);
    end = end < 0 ? bytes.size() : end + 1;
    lines << bytes.mid(start, end - start);
    start = end;
  }
  return lines;
}

// The critical lines of a read-back.
QStringList Critical(const QStringList& messages) {
  QStringList critical;
  for (const QString& message : messages)
    if (message.startsWith(u"critical"_s)) critical << message;
  return critical;
}

void DamagedBid::ReadEachHandDamage(const FormatCase (&formats)[3], const QByteArray& prices,
                                    std::span<const HandDamage> cases) {
  QByteArray tenders[3];
  QByteArray bids[3];
  for (size_t i = 0; i < std::size(formats); ++i) {
    tenders[i] = testsupport::ReadTestData(formats[i].tender);
    bids[i] = WriteBid(tenders[i], prices);
    ASSERT_FALSE(bids[i].isEmpty());
  }
  for (const HandDamage& c : cases) {
    SCOPED_TRACE(c.what);
    for (size_t i = 0; i < std::size(formats); ++i) {
      SCOPED_TRACE(formats[i].name);
      if (c.edits[i].empty()) continue;
      const ReadBackEnd end = Read(tenders[i], Edited(bids[i], c.edits[i]));
      EXPECT_EQ(end.code, kExitFailed);
      EXPECT_EQ(end.refused, c.named[i].isEmpty());
      EXPECT_EQ(Critical(end.messages), c.named[i]) << end.messages.join(u'\n').toStdString();
    }
  }
}

// The same damage done by hand in each format, where the format has it: each bid is refused (a
// GAEB 90 bid that lost or swapped a record, by its record numbers) or read with a critical message
// that names the position or section whose figure differs, both figures, and for a position its
// quantity and unit price. Before, the unit prices, lines and section lines changed read back with
// exit 0 and no message (DA XML), or only when nothing else was named and only by the BQ's total
// (GAEB 2000 and GAEB 90); values that are no number were dropped without a word or named without
// failing the read-back.
TEST_F(DamagedBid, EachDamageIsRefusedOrNamedWithTheFigureItConcerns) {
  const QString p10 = u"criticalItemError | Position 01.01.0010.: "_s;
  const QString tp10 = p10 + u"Die Datei nennt als GP 350,00, die gelesenen Werte ergeben "_s;
  const QString it10 = p10 + u"Die Datei nennt als GP 339,50, die gelesenen Werte ergeben "_s;
  const QString p20 =
      u"criticalItemError | Position 01.01.0020.: Die Datei nennt als GP 248,00, die gelesenen Werte "
      u"ergeben 350,00 (Menge 20,00, EP 17,50)."_s;
  const QString p50 =
      u"criticalItemError | Position 01.01.0050.: Die Datei nennt als GP 600,00, die gelesenen Werte "
      u"ergeben 605,00 (Menge 5,00, EP 121,00)."_s;
  const QString repeated =
      u"criticalError | Position 01.01.0020. ist im Angebot mehrfach vorhanden: Es gilt der "
      u"erste Eintrag (EP 17,50), der weitere (EP 12,40) wurde nicht übernommen."_s;
  // A title's total as GAEB 90 (whose tender names only the lot's level) and the others name it.
  const auto title = [](const QString& no, const QString& figures) {
    return QStringList{u"criticalItemError | Gliederungsstufe "_s + no + u".: Die Datei nennt als "_s + figures,
                       u"criticalItemError | Titel "_s + no + u".: Die Datei nennt als "_s + figures};
  };
  const QStringList moved = title(u"01.01"_s, u"Summe 2.037,50, die gelesenen Werte ergeben 1.698,00."_s);
  const QStringList taken = title(u"01.01"_s, u"Summe 2.037,50, die gelesenen Werte ergeben 1.789,50."_s);
  const QStringList higher = title(u"01.01"_s, u"Summe 2.137,50, die gelesenen Werte ergeben 2.037,50."_s);
  const QString total =
      u"criticalError | Die Datei nennt als Summe des LV 0,00, die gelesenen Positionen ergeben "
      u"3.601,44."_s;
  const QString gross =
      u"criticalItemError | LV LV-11: Die Datei nennt als Brutto 4.385,71, die gelesenen Werte ergeben 4.285,71."_s;
  const QString after_discount =
      u"criticalItemError | Titel 01.02.: Die Datei nennt als Summe nach Nachlass "
      u"1.613,94, die gelesenen Werte ergeben 1.597,47."_s;
  const QString no_number = u" ist keine Zahl und wurde nicht übernommen!"_s;
  const QByteArray rec_0010 = "2301010010  00000017500 000000035000            0970000                   000007\r\n";
  const QByteArray rec_title = "320101      000000203750                                                  000012\r\n";
  const QByteArray rec_next = "2301020010  00000033350 000000041688                                      000013\r\n";
  const HandDamage cases[] = {
      {"a digit of a unit price",
       {{{"2301010010  00000017500", "2301010010  00000016500"}},
        {{"[EP]17,500[end]", "[EP]16,500[end]"}},
        {{"<UP>17.500</UP>", "<UP>16.500</UP>"}}},
       {{tp10 + u"330,00 (Menge 20,00, EP 16,50)."_s},
        {tp10 + u"330,00 (Menge 20,00, EP 16,50)."_s},
        {it10 + u"320,10 (Menge 20,00, EP 16,50)."_s}}},
      {"the line of a unit price lost",
       {{{rec_0010, ""}}, {{"            [EP]17,500[end]\r\n", ""}}, {{"          <UP>17.500</UP>\n", ""}}},
       {{},
        {p10 + u"Die Datei nennt als GP 350,00, die gelesenen Werte ergeben keinen Betrag."_s},
        {p10 + u"Die Datei nennt als GP 339,50, die gelesenen Werte ergeben keinen Betrag."_s}}},
      {"the unit prices of two positions of equal quantity exchanged",
       {{{"00000017500 ", "00000099999 "}, {"00000012400 ", "00000017500 "}, {"00000099999 ", "00000012400 "}},
        {{"[EP]17,500[end]", "[EP]X[end]"}, {"[EP]12,400[end]", "[EP]17,500[end]"}, {"[EP]X[end]", "[EP]12,400[end]"}},
        {{"<UP>17.500</UP>", "<UP>X</UP>"}, {"<UP>12.400</UP>", "<UP>17.500</UP>"}, {"<UP>X</UP>", "<UP>12.400</UP>"}}},
       {{tp10 + u"248,00 (Menge 20,00, EP 12,40)."_s, p20},
        {tp10 + u"248,00 (Menge 20,00, EP 12,40)."_s, p20},
        {it10 + u"240,56 (Menge 20,00, EP 12,40)."_s, p20}}},
      // In DA XML the title 01.02 is closed at once and its positions lose their prices to the lot (six
      // were lost with exit 0 before); its body, now a second one of 01.01, repeats 01.01's numbers. In
      // GAEB 2000 the title 01.01 holds the figures of 01.02 beside its own.
      {"the end of a title and the begin of the next swapped",
       {{{rec_title + rec_next, rec_next + rec_title}},
        {{"        #end[LVBereich]\r\n        #begin[LVBereich]\r\n",
          "        #begin[LVBereich]\r\n        #end[LVBereich]\r\n"}},
        {{"      </BoQCtgy>\n      <BoQCtgy ID=\"T0102\" RNoPart=\"02\">\n",
          "      <BoQCtgy ID=\"T0102\" RNoPart=\"02\">\n      </BoQCtgy>\n"}}},
       {{},
        {u"criticalItemError | Titel 01.01.: Die Datei nennt als Summe 1.646,88, die gelesenen Werte ergeben "
         u"2.037,50."_s},
        {u"criticalItemError | Los 01.: Die Datei nennt als Summe 3.651,44, die gelesenen Werte ergeben 2.037,50."_s,
         u"criticalError | Position 01.01.0010. ist im Angebot mehrfach vorhanden: Es gilt der erste Eintrag "
         u"(EP 17,50), der weitere (EP 33,35) wurde nicht übernommen."_s,
         u"criticalError | Position 01.01.0020. ist im Angebot mehrfach vorhanden: Es gilt der erste Eintrag "
         u"(EP 12,40), der weitere (EP 410,00) wurde nicht übernommen."_s}}},
      {"a digit of a position's number",
       {{{"2301010010  ", "2301010011  "}},
        {{"[OZ]01010010 [end]", "[OZ]01010011 [end]"}},
        {{"ID=\"I1\" RNoPart=\"0010\"", "ID=\"I1\" RNoPart=\"0011\""}}},
       {{moved[0]}, {moved[1]}, {moved[1]}}},
      // The next position took the damaged one's price: "Es gilt der erste Eintrag" was all it said.
      {"a position's number made the next one's",
       {{{"2301010010  ", "2301010020  "}},
        {{"[OZ]01010010 [end]", "[OZ]01010020 [end]"}},
        {{"ID=\"I1\" RNoPart=\"0010\"", "ID=\"I1\" RNoPart=\"0020\""}}},
       {{taken[0], repeated}, {taken[1], repeated}, {taken[1], repeated}}},
      {"a title's total 100,00 higher",
       {{{"320101      000000203750", "320101      000000213750"}},
        {{"[Summe]2037,50[end]", "[Summe]2137,50[end]"}},
        {{"<Total>2037.50</Total>", "<Total>2137.50</Total>"}}},
       {{higher[0]}, {higher[1]}, {higher[1]}}},
      {"the BQ's total 0",
       {{{"99000000360144", "99000000000000"}},
        {{"        [Summe]3601,44[end]\r\n        [USt]", "        [Summe]0,00[end]\r\n        [USt]"}},
        {{"<Total>3601.44</Total>\n     <VAT>", "<Total>0.00</Total>\n     <VAT>"}}},
       {{total}, {total}, {total}}},
      {"a digit of the gross",
       {{{"1900000000428571", "1900000000438571"}},
        {{"[SummeBrutto]4285,71[end]", "[SummeBrutto]4385,71[end]"}},
        {{"<TotalGross>4285.71</TotalGross>", "<TotalGross>4385.71</TotalGross>"}}},
       {{gross}, {gross}, {gross}}},
      // GAEB 90 states no total after a discount: the lot's total shows it.
      {"a title's discount changed",
       {{{"0000001646880980000", "0000001646880970000"}},
        {{"[NachlassProz]2,00[end]", "[NachlassProz]3,00[end]"}},
        {{"<DiscountPcnt>2.00</DiscountPcnt>", "<DiscountPcnt>3.00</DiscountPcnt>"}}},
       {{u"criticalItemError | Los 01.: Die Datei nennt als Summe 3.651,44, die gelesenen Werte ergeben 3.634,97."_s},
        {after_discount},
        {after_discount}}},
      {"a VAT that is no number",
       {{{"       1900000000428571", "       19x0000000428571"}},
        {{"[USt]19,00[end]", "[USt]19x[end]"}},
        {{"<VAT>19.00</VAT>", "<VAT>NaN</VAT>"}}},
       {{u"criticalError | Der Wert \"19x0\" (MwSt)"_s + no_number},
        {u"criticalError | Der Wert \"19x\" (MwSt)"_s + no_number},
        {u"criticalError | Der Wert \"NaN\" (MwSt)"_s + no_number}}},
      // GAEB 90's columns hold neither.
      {"a VAT beyond any number",
       {{}, {{"[USt]19,00[end]", "[USt]1e400[end]"}}, {{"<VAT>19.00</VAT>", "<VAT>1e400</VAT>"}}},
       {{},
        {u"criticalError | Der Wert \"1e400\" (MwSt) ist zu groß und wurde nicht übernommen!"_s},
        {u"criticalError | Der Wert \"1e400\" (MwSt) ist zu groß und wurde nicht übernommen!"_s}}},
      {"a VAT without value",
       {{}, {{"[USt]19,00[end]", "[USt][end]"}}, {{"<VAT>19.00</VAT>", "<VAT></VAT>"}}},
       {{},
        {u"criticalError | Der Wert \"\" (MwSt)"_s + no_number},
        {u"criticalError | Der Wert \"\" (MwSt)"_s + no_number}}},
      // The discount that is no number was named, but not critically; a second price changed in the
      // same bid was then not named at all.
      {"a discount that is no number and a second price changed",
       {{{"0970000", "09x0000"}, {"00000120000", "00000121000"}},
        {{"[NachlassProz]3,00[end]", "[NachlassProz]NaN[end]"}, {"[EP]120,000[end]", "[EP]121,000[end]"}},
        {{"<DiscountPcnt>3.00</DiscountPcnt>", "<DiscountPcnt>NaN</DiscountPcnt>"},
         {"<UP>120.000</UP>", "<UP>121.000</UP>"}}},
       {{p10 + u"Der Wert \"09x0000\" (Nachlass)"_s + no_number, p50},
        {p10 + u"Der Wert \"NaN\" (Nachlass)"_s + no_number, p50},
        {p10 + u"Der Wert \"NaN\" (Nachlass)"_s + no_number, p50}}},
  };
  ReadEachHandDamage(kFormats, kPrices, cases);
}

// A GAEB 90 bid of a program that writes no record numbers loses the record of the position without
// quantity: no total shows its price, but record 99 counts the records 23 of the bid.
TEST_F(DamagedBid, ARecordLostFromAGaeb90BidWithoutRecordNumbersIsNamed) {
  const QByteArray tender = testsupport::ReadTestData(kFormats[0].tender);
  QByteArray unnumbered;
  for (const QByteArray& line : LinesOf(WriteBid(tender))) {
    if (line.startsWith("2301010040")) continue;
    unnumbered += line.left(74) + "\r\n";
  }
  const ReadBackEnd end = Read(tender, unnumbered);
  EXPECT_EQ(end.code, kExitFailed);
  EXPECT_EQ(Critical(end.messages),
            QStringList{u"criticalError | Der Endesatz 99 nennt 7 Positionen, gelesen wurden 6."_s})
      << end.messages.join(u'\n').toStdString();
}

// A GAEB 2000 bid in the ANSI code page behind a UTF-8 mark, as an editor saves it: the bidder
// "Müller" came back as "M\uFFFDller" without a word.
TEST_F(DamagedBid, AMarkBeforeAnAnsiBidReadsItsNamesRight) {
  const QByteArray tender = testsupport::ReadTestData(kFormats[1].tender);
  const QByteArray bid = Edited(WriteBid(tender), {{"[Name1]Pflasterbau Kern[end]",
                                                    "[Name1]Pflasterbau M\xFC"
                                                    "ller[end]"}});
  const ReadBackEnd end = Read(tender, "\xEF\xBB\xBF" + bid);
  EXPECT_EQ(end.code, kExitOk);
  EXPECT_EQ(end.messages, QStringList{}) << end.messages.join(u'\n').toStdString();
  EXPECT_EQ(end.bidder, u"Pflasterbau Müller"_s);
}

// ---- Surcharges and an alternative group ----

// The program's own bid with a surcharge on the title 01.01 and on its position 01.01.0050, and an
// alternative group whose alternatives carry 3 % (01.03, 850,00) and 25,00 off (01.04, 480,00). Each
// writer states the alternatives' totals after discount where its format has them (the DA XML writer
// wrote 0.00 before), the lot's total leaves them out, and each read-back takes the bid as written,
// exit 0, without a word.
TEST_F(DamagedBid, ABidWithSurchargesAndAnAlternativeGroupReadsBackAsWritten) {
  // What each format states of them: GAEB 90 a position's total before its own discount (record 23),
  // a section's before its own (record 32, a factor of 1,05 a surcharge), the BQ's after (record 99);
  // GAEB 2000 a position's before, a section's before and after; DA XML a position's after, a
  // section's before and after.
  const QByteArrayList written[] = {
      {"2301010050  00000120000 000000060000            1050000", "320101      0000002067501050000",
       "320103      0000000850000970000", "320104      000000048000       -000000002500",
       "3201        000000378482       -000000005000", "99000000373482"},
      {"[EP]120,000[end]\r\n            [NachlassProz]-5,00[end]\r\n            [GB]600,00[end]",
       "[Summe]2067,50[end]\r\n          [NachlassProz]-5,00[end]\r\n          [SummeNachNL]2170,88[end]",
       "[Summe]850,00[end]\r\n          [NachlassProz]3,00[end]\r\n          [SummeNachNL]824,50[end]",
       "[Summe]480,00[end]\r\n          [NachlassAbs]25,00[end]\r\n          [SummeNachNL]455,00[end]",
       "[Summe]3784,82[end]\r\n        [NachlassAbs]50,00[end]\r\n        [SummeNachNL]3734,82[end]"},
      {"<DiscountPcnt>-5.00</DiscountPcnt>\n          <IT>630.00</IT>",
       "<Total>2067.50</Total>\n        <DiscountPcnt>-5.00</DiscountPcnt>\n        "
       "<TotAfterDisc>2170.88</TotAfterDisc>",
       "<Total>850.00</Total>\n        <DiscountPcnt>3.00</DiscountPcnt>\n        <TotAfterDisc>824.50</TotAfterDisc>",
       "<Total>480.00</Total>\n        <DiscountAmt>25.00</DiscountAmt>\n        <TotAfterDisc>455.00</TotAfterDisc>",
       "<Total>3784.82</Total>\n      <DiscountAmt>50.00</DiscountAmt>\n      <TotAfterDisc>3734.82</TotAfterDisc>"},
  };
  // Every item's values; a section's "total" is before every discount below it, its "total after
  // discount" after them and its own. The lot adds 01.01 with its surcharge (2.067,50 + 5 %) and the
  // base 01.02, not the alternatives.
  const QStringList prices = {
      u"LV-11 |  |  | 3694.88 | 3734.82 | "_s,
      u"01. |  |  | 3694.88 | 3734.82 | amount 50"_s,
      u"01.01. |  |  | 2048.00 | 2170.88 | percent -5"_s,
      u"01.01.0010. | 17.50 | 350.00 |  |  | percent 3"_s,
      u"01.01.0020. | 12.40 | 248.00 |  |  | "_s,
      u"01.01.0030. | 850.00 | 850.00 |  |  | "_s,
      u"01.01.0040. | 45.00 |  |  |  | "_s,
      u"01.01.0050. | 120.00 | 600.00 |  |  | percent -5"_s,
      u"01.02. |  |  | 1646.88 | 1613.94 | percent 2"_s,
      u"01.02.0010. | 33.35 | 416.88 |  |  | "_s,
      u"01.02.0020. | 410.00 | 1230.00 |  |  | "_s,
      u"01.03. |  |  | 850.00 | 824.50 | percent 3"_s,
      u"01.03.0010. | 30.00 | 750.00 |  |  | "_s,
      u"01.03.0020. | 100.00 | 100.00 |  |  | "_s,
      u"01.04. |  |  | 480.00 | 455.00 | amount 25"_s,
      u"01.04.0010. | 48.00 | 480.00 |  |  | "_s,
  };
  for (size_t i = 0; i < std::size(kAlternativeFormats); ++i) {
    const FormatCase& f = kAlternativeFormats[i];
    SCOPED_TRACE(f.name);
    const QByteArray tender = testsupport::ReadTestData(f.tender);
    const QByteArray bid = WriteBid(tender, kSurchargePrices);
    for (const QByteArray& figures : written[i]) EXPECT_EQ(bid.count(figures), 1) << figures.constData();
    if (f.format == Format::kDaXml) {
      EXPECT_TRUE(testsupport::MatchesSchema(tmp_.Write(u"bid.X84"_s, bid), u"GAEB_DA_XML_84_3.3_2021-05.xsd"_s));
    }
    const ReadBackEnd end = Read(tender, bid);
    EXPECT_EQ(end.code, kExitOk);
    EXPECT_EQ(end.messages, QStringList{}) << end.messages.join(u'\n').toStdString();
    EXPECT_EQ(end.prices, prices);
  }
}

// The same bid with a figure of a surcharge or an alternative changed: each is named critically with
// its section (or position) and both figures, exit 1, alike where the format states the figure. The
// total after a section's discount is stated by DA XML ("TotAfterDisc") and GAEB 2000 ("SummeNachNL");
// GAEB 90 states a section's total before its discount only (record 32), so the title's surcharge shows
// in the lot's total and an alternative's discount in no figure. A position's total after its own
// discount only DA XML states ("IT"). No sum adds an alternative: where its number was damaged, or
// the end of the section before it swapped with its begin, its discount (GAEB 2000, GAEB 90) or its
// positions with their prices (DA XML) were lost with exit 0; the section the tender lacks is now named
// critically where it carries a discount, and the entries and figures a section takes over from the
// next one are compared as its own.
TEST_F(DamagedBid, AChangedFigureOfASurchargeOrAnAlternativeIsNamedWithBothFigures) {
  const auto figure = [](const QString& line) { return QStringList{u"criticalItemError | "_s + line}; };
  const QStringList alt_after =
      figure(u"Titel 01.03.: Die Datei nennt als Summe nach Nachlass 0,00, die gelesenen Werte ergeben 824,50."_s);
  const QStringList amount_after =
      figure(u"Titel 01.04.: Die Datei nennt als Summe nach Nachlass 456,00, die gelesenen Werte ergeben 455,00."_s);
  const QStringList alt_discount =
      figure(u"Titel 01.03.: Die Datei nennt als Summe nach Nachlass 824,50, die gelesenen Werte ergeben 816,00."_s);
  const QStringList surcharge_after = figure(
      u"Titel 01.01.: Die Datei nennt als Summe nach Nachlass 2.171,88, die gelesenen Werte ergeben 2.170,88."_s);
  const QStringList surcharge = figure(
      u"Titel 01.01.: Die Datei nennt als Summe nach Nachlass 2.170,88, die gelesenen Werte ergeben 2.191,55."_s);
  const QByteArray rec_base = "320102      0000001646880980000                                           000015\r\n";
  const QByteArray rec_alternative =
      "2301030010  00000030000 000000075000                                      000016\r\n";
  const QStringList lost = {
      u"criticalError | Gliederungsstufe 1.13. des Angebots ist im LV nicht vorhanden und "
      u"wurde nicht übernommen."_s};
  const HandDamage cases[] = {
      {"the total after 3 % off the alternative 01.03 as written before (0,00)",
       {{},
        {{"[SummeNachNL]824,50[end]", "[SummeNachNL]0,00[end]"}},
        {{"<TotAfterDisc>824.50</TotAfterDisc>", "<TotAfterDisc>0.00</TotAfterDisc>"}}},
       {{}, alt_after, alt_after}},
      {"the total after 25,00 off the alternative 01.04 1,00 higher",
       {{},
        {{"[SummeNachNL]455,00[end]", "[SummeNachNL]456,00[end]"}},
        {{"<TotAfterDisc>455.00</TotAfterDisc>", "<TotAfterDisc>456.00</TotAfterDisc>"}}},
       {{}, amount_after, amount_after}},
      {"the discount on the alternative 01.03 made 4 %",
       {{},
        {{"[Summe]850,00[end]\r\n          [NachlassProz]3,00", "[Summe]850,00[end]\r\n          [NachlassProz]4,00"}},
        {{"<Total>850.00</Total>\n        <DiscountPcnt>3.00", "<Total>850.00</Total>\n        <DiscountPcnt>4.00"}}},
       {{}, alt_discount, alt_discount}},
      // The tender of GAEB 90 names only the lot's level.
      {"the total of the alternative 01.03 1,00 higher",
       {{{"320103      000000085000", "320103      000000085100"}},
        {{"[Summe]850,00[end]", "[Summe]851,00[end]"}},
        {{"<Total>850.00</Total>", "<Total>851.00</Total>"}}},
       {figure(u"Gliederungsstufe 01.03.: Die Datei nennt als Summe 851,00, die gelesenen Werte ergeben 850,00."_s),
        figure(u"Titel 01.03.: Die Datei nennt als Summe 851,00, die gelesenen Werte ergeben 850,00."_s),
        figure(u"Titel 01.03.: Die Datei nennt als Summe 851,00, die gelesenen Werte ergeben 850,00."_s)}},
      {"the total after the surcharge on 01.01 1,00 higher",
       {{{"3201        000000378482", "3201        000000378582"}},
        {{"[SummeNachNL]2170,88[end]", "[SummeNachNL]2171,88[end]"}},
        {{"<TotAfterDisc>2170.88</TotAfterDisc>", "<TotAfterDisc>2171.88</TotAfterDisc>"}}},
       {figure(u"Los 01.: Die Datei nennt als Summe 3.785,82, die gelesenen Werte ergeben 3.784,82."_s),
        surcharge_after, surcharge_after}},
      {"the surcharge on 01.01 made 6 %",
       {{{"0000002067501050000", "0000002067501060000"}},
        {{"[Summe]2067,50[end]\r\n          [NachlassProz]-5,00",
          "[Summe]2067,50[end]\r\n          [NachlassProz]-6,00"}},
        {{"<Total>2067.50</Total>\n        <DiscountPcnt>-5.00",
          "<Total>2067.50</Total>\n        <DiscountPcnt>-6.00"}}},
       {figure(u"Los 01.: Die Datei nennt als Summe 3.784,82, die gelesenen Werte ergeben 3.805,49."_s), surcharge,
        surcharge}},
      {"the total after the surcharge on 01.01.0050 1,00 higher",
       {{}, {}, {{"<IT>630.00</IT>", "<IT>631.00</IT>"}}},
       {{},
        {},
        figure(u"Position 01.01.0050.: Die Datei nennt als GP 631,00, die gelesenen Werte ergeben 630,00 (Menge "
               u"5,00, EP 120,00)."_s)}},
      {"the number of the alternative 01.03 made 01.13",
       {{{"320103      ", "320113      "}},
        {{"[OZ]0103     [end]", "[OZ]0113     [end]"}},
        {{"RNoPart=\"03\"", "RNoPart=\"13\""}}},
       {lost, lost, lost}},
      // GAEB 90 has no end of a section; its records exchanged are refused by their numbers.
      {"the end of the base 01.02 and the begin of the alternative 01.03 swapped",
       {{{rec_base + rec_alternative, rec_alternative + rec_base}},
        {{"        #end[LVBereich]\r\n        #begin[LVBereich]\r\n          [OZ]0103",
          "        #begin[LVBereich]\r\n        #end[LVBereich]\r\n          [OZ]0103"}},
        {{"      </BoQCtgy>\n      <BoQCtgy ID=\"T0103\" RNoPart=\"03\">\n",
          "      <BoQCtgy ID=\"T0103\" RNoPart=\"03\">\n      </BoQCtgy>\n"}}},
       {{},
        figure(u"Titel 01.02.: Die Datei nennt als Summe 850,00, die gelesenen Werte ergeben 1.646,88."_s),
        {u"criticalError | Position 01.02.0010. ist im Angebot mehrfach vorhanden: Es gilt der erste Eintrag "
         u"(EP 33,35), der weitere (EP 30,00) wurde nicht übernommen."_s,
         u"criticalError | Position 01.02.0020. ist im Angebot mehrfach vorhanden: Es gilt der erste Eintrag "
         u"(EP 410,00), der weitere (EP 100,00) wurde nicht übernommen."_s}}},
  };
  ReadEachHandDamage(kAlternativeFormats, kSurchargePrices, cases);
}

// An alternative without a discount whose number in an X84 was damaged to one the tender lacks: its
// positions, numbered by their sections there, found no item either, so their prices were lost with
// only notes and exit 0, as no sum adds an alternative. Now the section is named critically where
// positions numbered within it found no item. GAEB 2000 and GAEB 90 number a position whole: its
// price is taken, and the section the tender lacks states nothing lost.
TEST_F(DamagedBid, ASectionTheTenderLacksIsNamedWhereThePricesOfItsPositionsAreLost) {
  QByteArray prices = kSurchargePrices;
  prices.replace(R"({"oz": "01.04.", "discount": {"kind": "amount", "value": "25"}},)", "");
  const QByteArray edits[3] = {"320104      ", "[OZ]0104     [end]", "RNoPart=\"04\""};
  const QByteArray to[3] = {"320114      ", "[OZ]0114     [end]", "RNoPart=\"14\""};
  for (size_t i = 0; i < std::size(kAlternativeFormats); ++i) {
    const FormatCase& f = kAlternativeFormats[i];
    SCOPED_TRACE(f.name);
    const QByteArray tender = testsupport::ReadTestData(f.tender);
    const QByteArray bid = WriteBid(tender, prices);
    ASSERT_FALSE(bid.isEmpty());
    const ReadBackEnd end = Read(tender, Edited(bid, {{edits[i], to[i]}}));
    const bool lost = f.format == Format::kDaXml;
    EXPECT_EQ(end.code, lost ? kExitFailed : kExitOk) << end.messages.join(u'\n').toStdString();
    EXPECT_EQ(Critical(end.messages),
              lost ? QStringList{u"criticalError | Gliederungsstufe 1.14. des Angebots ist im LV nicht vorhanden und "
                                 u"wurde nicht übernommen."_s}
                   : QStringList{})
        << end.messages.join(u'\n').toStdString();
    const bool priced = std::any_of(end.prices.begin(), end.prices.end(),
                                    [](const QString& line) { return line.startsWith(u"01.04.0010. | 48.00 |"_s); });
    EXPECT_EQ(priced, !lost) << end.prices.join(u'\n').toStdString();
  }
}

// ---- The damages ----

struct Damage {
  QString what;
  QByteArray bytes;
};

// The spans of a line that hold a figure of the bid, as [begin, end) of its bytes: the values of the
// elements and entries that carry numbers, a number attribute, and in GAEB 90 the columns of the
// records that carry prices and totals.
std::vector<std::pair<qsizetype, qsizetype>> FigureSpans(Format format, const QByteArray& line) {
  std::vector<std::pair<qsizetype, qsizetype>> spans;
  if (format == Format::kGaeb90) {
    const QByteArray type = line.left(2);
    if (type == "23" || type == "32" || type == "99") spans.emplace_back(2, std::min<qsizetype>(line.size(), 72));
    return spans;
  }
  static const QRegularExpression xml(
      uR"re(<(UP|IT|Qty|DiscountPcnt|DiscountAmt|Total|TotAfterDisc|VAT|TotalGross)>([^<]*)<|RNoPart="([^"]*)")re"_s);
  static const QRegularExpression da2(
      uR"re(\[(EP|GB|NachlassProz|NachlassAbs|Summe|SummeNachNL|USt|SummeBrutto|OZ)\]([^\[]*)\[end\])re"_s);
  const QString text = QString::fromLatin1(line);
  for (const QRegularExpressionMatch& match : (format == Format::kDaXml ? xml : da2).globalMatch(text)) {
    const int group = match.capturedStart(2) >= 0 ? 2 : 3;
    spans.emplace_back(match.capturedStart(group), match.capturedEnd(group));
  }
  return spans;
}

// Every single damage of `bid`: each line dropped, each pair of neighbouring lines swapped, each digit
// of each figure changed by one.
std::vector<Damage> DamagesOf(Format format, const QByteArray& bid) {
  const QByteArrayList lines = LinesOf(bid);
  std::vector<Damage> damages;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    QByteArrayList kept = lines;
    kept.removeAt(i);
    damages.push_back({u"line %1 lost"_s.arg(i + 1), kept.join()});
  }
  for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] == lines[i + 1]) continue;
    QByteArrayList swapped = lines;
    swapped.swapItemsAt(i, i + 1);
    damages.push_back({u"lines %1 and %2 swapped"_s.arg(i + 1).arg(i + 2), swapped.join()});
  }
  for (qsizetype i = 0; i < lines.size(); ++i) {
    for (const auto& [begin, end] : FigureSpans(format, lines[i])) {
      for (qsizetype at = begin; at < end; ++at) {
        const char digit = lines[i][at];
        if (digit < '0' || digit > '9') continue;
        QByteArrayList changed = lines;
        changed[i][at] = static_cast<char>('0' + (digit - '0' + 1) % 10);
        damages.push_back(
            {u"line %1, digit %2 of \"%3\""_s.arg(i + 1).arg(at + 1).arg(QString::fromLatin1(lines[i].trimmed())),
             changed.join()});
      }
    }
  }
  return damages;
}

// How a damaged bid ended.
enum class Ending {
  kRefused,   // not taken (the read-back ends 1 without a result)
  kCritical,  // taken with a critical message (ends 1)
  kIntact,    // ends 0 with every price as written
  // Ends 0 with a unit price (or a discount) other than written while every figure the bid states of
  // positions, sections and the BQ stays as written: a price that no figure of the bid depends on (the
  // price of a position without quantity, a last place of a unit price whose total does not move, the
  // discount of an alternative in a format that states no total after it), which a bid states once and
  // no reader can tell from another bid.
  kUnseen,
  kChanged,  // ends 0 with a price changed or lost that a total shows: must never happen
};

// The totals of the bid values of ReadBackEnd::prices that a bid of `format` states: each position's
// total and each section's and the BQ's total before and after its discount. GAEB 90 states the
// BQ's total after discount only (record 99); a section's after its discount shows in the total of
// the section above it, an alternative's nowhere.
QStringList TotalsOf(Format format, const QStringList& prices) {
  QStringList totals;
  for (qsizetype i = 0; i < prices.size(); ++i) {
    const QStringList fields = prices[i].split(u" | "_s);
    QString line = fields.value(0) + u' ' + fields.value(2) + u' ' + fields.value(3);
    if (format != Format::kGaeb90 || i == 0) line += u' ' + fields.value(4);
    totals << line;
  }
  return totals;
}

void DamagedBid::DamageEveryFigure(const FormatCase (&formats)[3], const QByteArray& prices) {
  for (const FormatCase& f : formats) {
    SCOPED_TRACE(f.name);
    const QByteArray tender = testsupport::ReadTestData(f.tender);
    const QByteArray bid = WriteBid(tender, prices);
    ASSERT_FALSE(bid.isEmpty());
    const ReadBackEnd written = Read(tender, bid);
    ASSERT_EQ(written.code, kExitOk);
    ASSERT_EQ(written.messages, QStringList{}) << written.messages.join(u'\n').toStdString();
    std::map<Ending, int> counts;
    QStringList unseen;
    QStringList changed;
    const std::vector<Damage> damages = DamagesOf(f.format, bid);
    // Under the sanitizers a fixed sample: every fourth damage, each format from another first one,
    // so that lost and swapped lines and changed digits are all among them.
    const size_t stride = testsupport::kUnderSanitizers ? 4 : 1;
    const size_t first = static_cast<size_t>(&f - formats) % stride;
    size_t read = 0;
    for (size_t i = first; i < damages.size(); i += stride, ++read) {
      const Damage& damage = damages[i];
      const ReadBackEnd end = Read(tender, damage.bytes);
      Ending ending = Ending::kIntact;
      if (end.code != kExitOk)
        ending = end.refused ? Ending::kRefused : Ending::kCritical;
      else if (end.prices != written.prices)
        ending =
            TotalsOf(f.format, end.prices) == TotalsOf(f.format, written.prices) ? Ending::kUnseen : Ending::kChanged;
      ++counts[ending];
      if (ending != Ending::kUnseen && ending != Ending::kChanged) continue;
      QStringList differ;
      for (qsizetype i = 0; i < std::max(end.prices.size(), written.prices.size()); ++i)
        if (end.prices.value(i) != written.prices.value(i))
          differ << written.prices.value(i) + u" -> "_s + end.prices.value(i);
      (ending == Ending::kUnseen ? unseen : changed) << damage.what + u": "_s + differ.join(u"; "_s);
    }
    std::cout << f.name << ": " << read << " of " << damages.size() << " damaged bids: " << counts[Ending::kRefused]
              << " refused, " << counts[Ending::kCritical] << " read with a critical message (exit 1), "
              << counts[Ending::kIntact] << " exit 0 with every price as written, " << counts[Ending::kUnseen]
              << " exit 0 with a price no figure of the bid shows, " << counts[Ending::kChanged]
              << " exit 0 with a price changed or lost\n";
    for (const QString& line : unseen) std::cout << "  " << line.toStdString() << '\n';
    EXPECT_EQ(changed, QStringList{}) << changed.join(u'\n').toStdString();
  }
}

TEST_F(DamagedBid, NoSingleDamageReadsBackWithAChangedPriceAndExitZero) { DamageEveryFigure(kFormats, kPrices); }

// The same with a bid that carries surcharges and an alternative group with discounts.
TEST_F(DamagedBid, NoSingleDamageOfABidWithSurchargesAndAlternativesReadsBackWithAChangedPriceAndExitZero) {
  DamageEveryFigure(kAlternativeFormats, kSurchargePrices);
}

}  // namespace
}  // namespace gaebcheck
