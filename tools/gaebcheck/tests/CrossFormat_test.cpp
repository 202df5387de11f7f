// One small tender written by hand as a GAEB 90 D83 (numbers padded with blanks), a GAEB 2000 P83
// (padded with zeros) and a DA XML 3.3 X83: the three readers must understand the same BQ. The dumps
// of the tool are compared on the fields all three formats carry.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.h"
#include "testsupport/TestSupport.h"
#include "tools/gaebcheck/tests/Edited.h"

using namespace Qt::StringLiterals;

namespace {

using gaebcheck::Edited;
using gaebcheck::Edits;

// The BQ items of the dump of one file, as the fields the formats share: the comparable number,
// kind, quantity, unit, short and long text with line breaks folded to blanks; `up` for the two
// formats whose tenders carry unit prices.
QStringList Items(const QString& fixture, bool up) {
  testsupport::TempFolder tmp;
  const QString file = tmp.Write(u"tender"_s, testsupport::ReadTestData(fixture));
  QProcess process;
  process.start(QStringLiteral(GAEBCHECK_PATH), {u"dump"_s, file});
  EXPECT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
  const QJsonObject dump = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
  EXPECT_TRUE(dump.value(u"errors").toArray().isEmpty()) << fixture.toStdString();
  QStringList items;
  for (const QJsonValue& value : dump.value(u"items").toArray()) {
    const QJsonObject item = value.toObject();
    QStringList fields = {TCustomGAEBdevice::MakeCNo(item.value(u"oz").toString()),
                          item.value(u"kind").toString(),
                          item.value(u"quantity").toString(),
                          item.value(u"unit").toString(),
                          item.value(u"shortText").toString().simplified(),
                          item.value(u"longText").toString().simplified()};
    if (up) fields << item.value(u"estimate").toObject().value(u"up").toString();
    items << fields.join(u" | "_s);
  }
  return items;
}

// The tool's dump of `bytes` read as a tender, which must end 0, and its messages ("kind | message").
struct TenderDump {
  QJsonObject dump;
  QStringList errors;
};

TenderDump DumpTender(const QByteArray& bytes) {
  testsupport::TempFolder tmp;
  QProcess process;
  process.start(QStringLiteral(GAEBCHECK_PATH), {u"dump"_s, tmp.Write(u"tender"_s, bytes)});
  TenderDump result;
  EXPECT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
  result.dump = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
  for (const QJsonValue& error : result.dump.value(u"errors").toArray())
    result.errors << error.toObject().value(u"kind").toString() + u" | "_s +
                         error.toObject().value(u"message").toString();
  return result;
}

TEST(CrossFormat, TheThreeReadersUnderstandTheSameTender) {
  const QStringList d83 = Items(u"gaebcheck/crosscheck/tender.d83"_s, false);
  ASSERT_EQ(d83.size(), 12);
  EXPECT_EQ(d83[3],
            u"1.1.10. | position | 125.5 | m3 | Baugrube ausheben und seitlich lagern | "
            u"Boden der Klasse 3 bis 5 lösen."_s);
  EXPECT_EQ(Items(u"gaebcheck/crosscheck/tender.p83"_s, false), d83);
  EXPECT_EQ(Items(u"gaebcheck/crosscheck/tender.x83"_s, false), d83);
  // A DA XML tender carries no unit prices; the other two do.
  EXPECT_EQ(Items(u"gaebcheck/crosscheck/tender.p83"_s, true), Items(u"gaebcheck/crosscheck/tender.d83"_s, true));
}

// A tender's unit price whose total the money range cannot hold (10 million m3 at 99999999,00) left
// its position with an empty total, out of every sum, without a word (in GAEB 2000 and DA XML; GAEB 90
// too). Each reader names it now and does not take the price.
TEST(CrossFormat, ATendersPriceWhoseTotalOverflowsIsNamedAndNotTaken) {
  struct Case {
    const char* format;
    QString fixture;
    QByteArray after;  // the price goes in after this text of the fixture
    QByteArray price;
  };
  const Case cases[] = {
      {"GAEB 90", u"gaebcheck/readback/tender.d83"_s, "000013\r\n",  // the short text of 01.01.0020
       "2301010020  99999999000" + QByteArray(51, ' ') + "000013\r\n"},
      {"GAEB 2000", u"gaebcheck/readback/tender.p83"_s, "[OZ]01010020[end]\r\n",
       "            [EP]99999999,00[end]\r\n"},
      {"DA XML", u"gaebcheck/readback/tender.x83"_s, "<QU>m3</QU>", "<UP>99999999.00</UP>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    QByteArray bytes = testsupport::ReadTestData(c.fixture);
    ASSERT_EQ(bytes.count(c.after), 1);
    bytes.replace(c.after, c.after + c.price);
    const TenderDump dumped = DumpTender(bytes);
    const QJsonObject& dump = dumped.dump;
    EXPECT_EQ(dumped.errors, QStringList{u"itemError | Position 01.01.0020.: Der EP 99999999,00 ergibt mit der Menge "
                                         u"10000000,00 einen zu großen Gesamtpreis und wurde nicht übernommen!"_s});
    for (const QJsonValue& value : dump.value(u"items").toArray()) {
      const QJsonObject item = value.toObject();
      if (item.value(u"oz").toString() != u"01.01.0020."_s) continue;
      EXPECT_TRUE(item.value(u"estimate").toObject().value(u"up").isNull());
      EXPECT_TRUE(item.value(u"estimate").toObject().value(u"tp").isNull());
    }
  }
}

// ---- Reading a bid back ----

// What the tool says of one bid read back: its exit code, the messages of the read-back (kind and
// line), the statistics' numbers by kind, the bidder's name and every item's bid values.
struct ReadBackResult {
  int code = -1;
  QStringList messages;
  QStringList numbers;  // "notRead 01.01.0010.", ...
  QString bidder;
  QStringList values;  // "01.01.0010. | 10.00 | 200.00"
  QStringList totals;  // a section's and the BQ's total and total after discount: "01.01. | 11520.00 | 12096.00"
};

ReadBackResult ReadBackBytes(const QByteArray& tender, const QByteArray& bid) {
  testsupport::TempFolder tmp;
  const QString tender_file = tmp.Write(u"tender"_s, tender);
  const QString bid_file = tmp.Write(u"bid"_s, bid);
  QProcess process;
  process.start(QStringLiteral(GAEBCHECK_PATH), {u"readback"_s, tender_file, bid_file});
  ReadBackResult result;
  if (!process.waitForFinished(60000)) return result;
  result.code = process.exitCode();
  const QJsonObject dump = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
  const QJsonObject read_back = dump.value(u"readBack").toObject();
  for (const QJsonValue& error : read_back.value(u"errors").toArray())
    result.messages << error.toObject().value(u"kind").toString() + u" | "_s +
                           error.toObject().value(u"message").toString();
  for (const char16_t* kind : {u"notRead", u"notFound", u"readTwice"}) {
    for (const QJsonValue& entry : read_back.value(kind).toArray())
      result.numbers << QString::fromUtf16(kind) + u' ' + entry.toObject().value(u"no").toString();
  }
  result.bidder = dump.value(u"header").toObject().value(u"bidder").toObject().value(u"name1").toString();
  for (const QJsonValue& value : dump.value(u"items").toArray()) {
    const QJsonObject item = value.toObject();
    const QJsonObject bid_values = item.value(u"bid").toObject();
    QStringList fields = {item.value(u"oz").toString()};
    for (const char16_t* key : {u"up", u"tp", u"total", u"discount"}) {
      const QJsonValue field = bid_values.value(key);
      fields << (field.isObject()
                     ? field.toObject().value(u"kind").toString() + u' ' + field.toObject().value(u"value").toString()
                     : field.toString());
    }
    result.values << fields.join(u" | "_s);
    if (bid_values.contains(u"totalDiscounted"))
      result.totals << QStringList{item.value(u"oz").toString(), bid_values.value(u"total").toString(),
                                   bid_values.value(u"totalDiscounted").toString()}
                           .join(u" | "_s);
  }
  return result;
}

ReadBackResult ReadBack(const QString& tender, const QString& bid) {
  return ReadBackBytes(testsupport::ReadTestData(tender), testsupport::ReadTestData(bid));
}

// A bid the tool writes (its "bid" command) for `tender` with the values of the prices file `prices`:
// the exit code, whether it says the bid was written, the messages of the save, the bytes written and
// what the tool said on its error output.
struct SavedBid {
  int code = -1;
  bool written = false;
  QStringList log;
  QByteArray bytes;
  QString err;
};

SavedBid SaveBid(const QByteArray& tender, const QByteArray& prices) {
  testsupport::TempFolder tmp;
  const QString bid_file = tmp.File(u"bid"_s);
  QProcess process;
  process.start(QStringLiteral(GAEBCHECK_PATH),
                {u"bid"_s, tmp.Write(u"tender"_s, tender), tmp.Write(u"prices.json"_s, prices), bid_file});
  SavedBid saved;
  if (!process.waitForFinished(60000)) return saved;
  saved.code = process.exitCode();
  saved.err = QString::fromUtf8(process.readAllStandardError()).trimmed();
  const QJsonObject result = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
  saved.written = result.value(u"written").toBool();
  for (const QJsonValue& line : result.value(u"errors").toArray()) saved.log << line.toString();
  QFile file(bid_file);
  if (file.open(QIODevice::ReadOnly)) saved.bytes = file.readAll();
  return saved;
}

struct FormatFiles {
  const char* format;
  QString tender;
  QString bid;
};

// The bid of another project and BQ with a number twice, a price whose total the money range cannot
// hold, entries of another kind than the tender's items (a position numbered like a section among
// them), an item it lacks and an entry the tender lacks, written alike in the three formats. The
// read-back said different things in each: the repeated number was only "mehrfach vorhanden" (not
// counted, no prices named), entries of another kind vanished and counted as taken, the other project
// went unsaid, the overflowing price left a position out of every sum in silence. Then the refused
// price was not counted and the run ended 0, the position it left without price went unnamed, a
// position the tender never priced was named as "jetzt ohne Preis", and a position numbered like a
// section was "im LV nicht vorhanden" in GAEB 2000 and GAEB 90. Now each format gives the same report,
// values and exit.
TEST(CrossFormat, TheThreeReadBacksOfTheSameBidSayTheSame) {
  const FormatFiles formats[] = {
      {"GAEB 90", u"gaebcheck/readback/tender.d83"_s, u"gaebcheck/readback/bid.d84"_s},
      {"GAEB 2000", u"gaebcheck/readback/tender.p83"_s, u"gaebcheck/readback/bid.p84"_s},
      {"DA XML", u"gaebcheck/readback/tender.x83"_s, u"gaebcheck/readback/bid.x84"_s},
  };
  const QStringList messages = {
      u"error | Das Angebot gehört zum Projekt \"Anderes Projekt\", geöffnet ist das Projekt \"Neubau Bauhof\"."_s,
      u"error | Das Angebot gehört zum LV \"LV-99\", geöffnet ist das LV \"LV-07\"."_s,
      u"error | Die Werte des Angebots wurden trotzdem übernommen, mit dem Bieter \"Pflasterbau Kern\" und dem "
      u"Nachlass auf das LV: 2,00 (Prozent)."_s,
      u"comment | Angebot eingelesen. Gelesene Einträge: 8, davon Positionen: 8. Nicht übernommen: 6, mehrfach "
      u"zugeordnet: 0. Einträge des LVs nicht im Angebot: 1."_s,
      u"itemError | Position 01.01.0020.: Der EP 99999999,00 ergibt mit der Menge 10000000,00 einen zu großen "
      u"Gesamtpreis und wurde nicht übernommen!"_s,
      u"criticalItemError | Position 01.01.0020.: Der Eintrag des Angebots wurde nicht übernommen, die Position ist "
      u"jetzt ohne Preis."_s,
      u"error | Position 01.01. des Angebots (EP 4,00) ist im LV eine Gliederungsstufe und wurde nicht übernommen."_s,
      // Two entries of one number with different prices: either may be the damaged one.
      u"criticalError | Position 01.01.0010. ist im Angebot mehrfach vorhanden: Es gilt der erste Eintrag (EP 10,00), "
      u"der weitere (EP 99,00) wurde nicht übernommen."_s,
      u"error | Zuschlagsposition 01.01.0030. des Angebots (Zuschlag 5 %) ist im LV eine Position und wurde nicht "
      u"übernommen."_s,
      u"error | Position 01.01.0060. des Angebots ist im LV nicht vorhanden und wurde nicht übernommen."_s,
      u"error | Position 01.01.9000. des Angebots (EP 3,00) ist im LV eine Zuschlagsposition und wurde nicht "
      u"übernommen."_s,
      u"comment | Nicht im Angebot gefunden und wie zuvor ohne Preis: 1 Position(en)."_s,
  };
  const QStringList numbers = {u"notRead 01.01.0020."_s, u"notRead 01.01."_s,      u"notRead 01.01.0010."_s,
                               u"notRead 01.01.0030."_s, u"notRead 01.01.0060."_s, u"notRead 01.01.9000."_s,
                               u"notFound 01.01.0040."_s};
  // No sum leaves a priced position out: 01.01.0020 is without a price, as its message says.
  const QStringList values = {
      u"LV-07 |  |  | 250.00 | percent 2"_s, u"01. |  |  | 250.00 | "_s,
      u"01.01. |  |  | 250.00 | "_s,         u"01.01.0010. | 10.00 | 200.00 |  | "_s,
      u"01.01.0020. |  |  |  | "_s,          u"01.01.0030. |  |  |  | "_s,
      u"01.01.0040. |  |  |  | "_s,          u"01.01.0050. | 25.00 | 50.00 |  | "_s,
      u"01.01.9000. |  |  |  | "_s,
  };
  for (const FormatFiles& f : formats) {
    SCOPED_TRACE(f.format);
    const ReadBackResult result = ReadBack(f.tender, f.bid);
    EXPECT_EQ(result.code, 1);  // a price not taken is critical, as one taken rounded
    EXPECT_EQ(result.messages, messages);
    EXPECT_EQ(result.numbers, numbers);
    EXPECT_EQ(result.bidder, u"Pflasterbau Kern"_s);
    EXPECT_EQ(result.values, values);
  }
}

// The program's own bid of a tender whose BQ number is longer than DA XML's 20 characters and whose
// project name holds a vertical tab: the writer cut the one and blanked the other, and the read-back
// compared the bid with the tender's names as they were: "Das Angebot gehört zum LV "Geräteschuppen
// Bauho", geöffnet ist das LV "Geräteschuppen Bauhof"", and the values "trotzdem übernommen". Now the
// tender's names are compared as the bid's format carries them: the own bid says nothing of another
// project, in every format.
TEST(CrossFormat, TheProgramsOwnBidIsTheTendersOwn) {
  struct Case {
    const char* format;
    QString tender;
    QByteArray bq_no, bq_no_long, project, project_vt;
  };
  const Case cases[] = {
      {"GAEB 90", u"gaebcheck/readback/tender.d83"_s, "83LLV-07       ", "83LLV-07-LANG-1", "02Neubau Bauhof",
       "02Neubau\x0B"
       "Bauhof"},
      {"GAEB 2000", u"gaebcheck/readback/tender.p83"_s, "[Name]LV-07[end]", "[Name]Ger\xE4teschuppen Bauhof[end]",
       "[Bez]Neubau Bauhof[end]",
       "[Bez]Neubau\x0B"
       "Bauhof[end]"},
      {"DA XML", u"gaebcheck/readback/tender.x83"_s, "<Name>LV-07</Name>", "<Name>Ger\xC3\xA4teschuppen Bauhof</Name>",
       "<LblPrj>Neubau Bauhof</LblPrj>", "<LblPrj>Neubau&#11;Bauhof</LblPrj>"},
  };
  const QByteArray prices = R"({"bidder": {"name": "Pflasterbau Kern", "zip": "54321"},
                                "items": [{"oz": "01.01.0010.", "up": "10.00"}]})";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const QByteArray tender =
        Edited(testsupport::ReadTestData(c.tender), {{c.bq_no, c.bq_no_long}, {c.project, c.project_vt}});
    const SavedBid bid = SaveBid(tender, prices);
    ASSERT_EQ(bid.code, 0) << bid.log.join(u'\n').toStdString();
    const ReadBackResult result = ReadBackBytes(tender, bid.bytes);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.messages, QStringList{}) << result.messages.join(u'\n').toStdString();
    EXPECT_TRUE(result.values.contains(u"01.01.0010. | 10.00 | 200.00 |  | "_s));
  }
}

// A unit price of 9,3e14, beyond the money range, in the program's own bid: it was named, but the
// summary said "Nicht übernommen: 0", nothing said that the position is now without price, and the
// run ended 0, while a price taken rounded by 0,003 ended 1. GAEB 90's columns cannot carry it.
TEST(CrossFormat, APriceBeyondTheMoneyRangeIsCountedAsNotTaken) {
  struct Case {
    const char* format;
    QString tender;
    QByteArray price, edited;
  };
  const Case cases[] = {
      {"GAEB 2000", u"gaebcheck/readback/tender.p83"_s, "[EP]10,000[end]", "[EP]930000000000000[end]"},
      {"DA XML", u"gaebcheck/readback/tender.x83"_s, "<UP>10.000</UP>", "<UP>930000000000000</UP>"},
  };
  const QByteArray prices = R"({"bidder": {"name": "Pflasterbau Kern", "zip": "54321"},
                                "items": [{"oz": "01.01.0010.", "up": "10.00"}]})";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const QByteArray tender = testsupport::ReadTestData(c.tender);
    const SavedBid bid = SaveBid(tender, prices);
    ASSERT_EQ(bid.code, 0) << bid.log.join(u'\n').toStdString();
    const ReadBackResult result = ReadBackBytes(tender, Edited(bid.bytes, {{c.price, c.edited}}));
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.messages,
              (QStringList{u"comment | Angebot eingelesen. Gelesene Einträge: 6, davon Positionen: 6. Nicht "
                           u"übernommen: 1, mehrfach zugeordnet: 0. Einträge des LVs nicht im Angebot: 0."_s,
                           u"itemError | Position 01.01.0010.: Der Wert \"930000000000000\" (EP) ist zu groß und "
                           u"wurde nicht übernommen!"_s,
                           u"criticalItemError | Position 01.01.0010.: Der Eintrag des Angebots wurde nicht "
                           u"übernommen, die Position ist jetzt ohne Preis."_s}));
    EXPECT_EQ(result.numbers, QStringList{u"notRead 01.01.0010."_s});
    EXPECT_TRUE(result.values.contains(u"01.01.0010. |  |  |  | "_s)) << result.values.join(u'\n').toStdString();
  }
}

// The tender prices 01.01.0040 at 300,00 and 01.01.0050 at 12,00; the bid lacks the one and gives the
// other no price. The position the bid lacked was named "jetzt ohne Preis" without the price it had,
// the one whose entry had no price went without a word. Now each is named with the price it had.
TEST(CrossFormat, APriceTheBidLeavesOutIsNamedWithThePriceItHad) {
  struct Case {
    const char* format;
    QString tender, bid;
    Edits tender_edits, bid_edits;
  };
  const Case cases[] = {
      {"GAEB 90",
       u"gaebcheck/readback/tender.d83"_s,
       u"gaebcheck/readback/bid.d84"_s,
       {{"000017\r\n", "000017\r\n2301010040  00000300000" + QByteArray(51, ' ') + "000017\r\n"},
        {"000019\r\n", "000019\r\n2301010050  00000012000" + QByteArray(51, ' ') + "000019\r\n"}},
       {{"2301010050  00000025000", "2301010050             "}}},
      {"GAEB 2000",
       u"gaebcheck/readback/tender.p83"_s,
       u"gaebcheck/readback/bid.p84"_s,
       {{"[Menge]3,000[end]", "[Menge]3,000[end][EP]300,00[end]"},
        {"[Menge]2,000[end]", "[Menge]2,000[end][EP]12,00[end]"}},
       {{"[EP]25,00[end]", ""}}},
      {"DA XML",
       u"gaebcheck/readback/tender.x83"_s,
       u"gaebcheck/readback/bid.x84"_s,
       {{"<Qty>3.000</Qty>", "<Qty>3.000</Qty><UP>300.00</UP>"},
        {"<Qty>2.000</Qty>", "<Qty>2.000</Qty><UP>12.00</UP>"}},
       {{"<UP>25.00</UP>", ""}}},
  };
  QStringList first;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const ReadBackResult result = ReadBackBytes(Edited(testsupport::ReadTestData(c.tender), c.tender_edits),
                                                Edited(testsupport::ReadTestData(c.bid), c.bid_edits));
    EXPECT_TRUE(result.messages.contains(
        u"itemError | Position 01.01.0040.: Nicht im Angebot gefunden, war 300,00 €, ist jetzt ohne Preis."_s))
        << result.messages.join(u'\n').toStdString();
    EXPECT_TRUE(result.messages.contains(
        u"itemError | Position 01.01.0050.: Das Angebot nennt keinen Preis, war 12,00 €, ist jetzt ohne Preis."_s))
        << result.messages.join(u'\n').toStdString();
    // Every position the bid lacks had a price: none is only counted.
    EXPECT_FALSE(result.messages.join(u'\n').contains(u"wie zuvor ohne Preis"_s));
    EXPECT_TRUE(result.values.contains(u"01.01.0050. |  |  |  | "_s));
    if (first.isEmpty())
      first = result.messages;
    else
      EXPECT_EQ(result.messages, first);
  }
}

// The bidder's name as GAEB 2000 and GAEB 90 carry it: characters the code page lacks became "?",
// tabs and DEL were written as they are (into GAEB 90's fixed columns too, while the log spoke of
// blanks), a name of two lines came back from GAEB 2000 with a third line break, a GAEB 90 name of more
// than 60 characters was cut, each without a word. Now the save names each text with what it became,
// and what the read-back finds is that, never more.
// A name of several lines in GAEB 2000 was kept so, while the save said of such a text that its
// control characters had become blanks: the file now holds what the save says, as GAEB 90's does.
// DA XML wrote line breaks, tabs and DEL as they were, without a word, and the carriage return was
// lost on the read-back; now it writes blanks and says so, as the other two formats.
TEST(CrossFormat, TheBiddersNameComesBackAsTheSaveSaysItWasWritten) {
  struct Case {
    const char* what;
    QString tender;
    QByteArray name;  // as JSON
    QString typed;
    QString read;  // what the bid gives back
    QString log;   // the save's line on it; empty: none
  };
  const QString gaeb2000 = u"gaebcheck/readback/tender.p83"_s;
  const QString gaeb90 = u"gaebcheck/readback/tender.d83"_s;
  const QString da_xml = u"gaebcheck/readback/tender.x83"_s;
  const QByteArray emoji = R"("\u0141\u00f3d\u017a \u2013 Bau \u20ac \ud83d\ude00 GmbH")";
  const QString typed = u"Łódź – Bau € 😀 GmbH"_s;
  const QString long_name = u"Pflasterbau und Tiefbau Kern und Söhne Gesellschaft mit beschränkter Haftung"_s;
  const Case cases[] = {
      {"GAEB 2000, a code page", gaeb2000, emoji, typed, u"?ód? – Bau € ? GmbH"_s,
       u"Der Text \"Łódź – Bau € 😀 GmbH\" enthält Zeichen, die der Zeichensatz der Datei nicht kennt; in der "
       u"Datei steht \"?ód? – Bau € ? GmbH\"."_s},
      {"GAEB 90, a code page", gaeb90, emoji, typed, u"?ód? ? Bau € ? GmbH"_s,
       u"Der Text \"Łódź – Bau € 😀 GmbH\" enthält Zeichen, die der Zeichensatz der Datei nicht kennt; in der "
       u"Datei steht \"?ód? ? Bau € ? GmbH\"."_s},
      {"GAEB 2000, tab and DEL", gaeb2000, R"("Bau\tGmbH\u007f")", u"Bau\tGmbH\x7F"_s, u"Bau GmbH "_s,
       u"Der Text \"Bau GmbH \" enthielt Steuerzeichen, die in der Datei nicht stehen dürfen; sie wurden durch "
       u"Leerzeichen ersetzt."_s},
      {"GAEB 90, tab and DEL", gaeb90, R"("Bau\tGmbH\u007f")", u"Bau\tGmbH\x7F"_s, u"Bau GmbH"_s,
       u"Der Text \"Bau GmbH\" enthielt Steuerzeichen, die in der Datei nicht stehen dürfen; sie wurden durch "
       u"Leerzeichen ersetzt."_s},
      // A name is one line of the address, as in GAEB 90: a line break is written as blanks, and said.
      {"GAEB 2000, two lines", gaeb2000, R"("Bau\r\nGmbH")", u"Bau\r\nGmbH"_s, u"Bau  GmbH"_s,
       u"Der Text \"Bau  GmbH\" enthielt Steuerzeichen, die in der Datei nicht stehen dürfen; sie wurden durch "
       u"Leerzeichen ersetzt."_s},
      // The log said the line break had become a blank, while "[Name1]" kept it and the name came back
      // as "Probe\r\nBau GmbH ".
      {"GAEB 2000, a line break, tab and DEL", gaeb2000, R"("Probe\r\nBau\tGmbH\u007f")", u"Probe\r\nBau\tGmbH\x7F"_s,
       u"Probe  Bau GmbH "_s,
       u"Der Text \"Probe  Bau GmbH \" enthielt Steuerzeichen, die in der Datei nicht stehen dürfen; sie wurden "
       u"durch Leerzeichen ersetzt."_s},
      {"GAEB 90, two lines", gaeb90, R"("Bau\r\nGmbH")", u"Bau\r\nGmbH"_s, u"Bau  GmbH"_s,
       u"Der Text \"Bau  GmbH\" enthielt Steuerzeichen, die in der Datei nicht stehen dürfen; sie wurden durch "
       u"Leerzeichen ersetzt."_s},
      {"GAEB 2000, a long name", gaeb2000, "\"" + long_name.toUtf8() + "\"", long_name, long_name, QString()},
      {"GAEB 90, a long name", gaeb90, "\"" + long_name.toUtf8() + "\"", long_name, long_name.left(60),
       u"Der Wert "_s + long_name + u" ist zu lang (max. 60: Name des Bieters)!"_s},
      // DA XML carries every character of the code page test; its names are one line too.
      {"DA XML, any character", da_xml, emoji, typed, typed, QString()},
      {"DA XML, tab and DEL", da_xml, R"("Bau\tGmbH\u007f")", u"Bau\tGmbH\x7F"_s, u"Bau GmbH "_s,
       u"Der Text \"Bau GmbH \" enthielt Steuerzeichen, die in der Datei nicht stehen dürfen; sie wurden durch "
       u"Leerzeichen ersetzt."_s},
      {"DA XML, two lines", da_xml, R"("Bau\r\nGmbH")", u"Bau\r\nGmbH"_s, u"Bau  GmbH"_s,
       u"Der Text \"Bau  GmbH\" enthielt Steuerzeichen, die in der Datei nicht stehen dürfen; sie wurden durch "
       u"Leerzeichen ersetzt."_s},
      {"DA XML, a line break, tab and DEL", da_xml, R"("Probe\r\nBau\tGmbH\u007f")", u"Probe\r\nBau\tGmbH\x7F"_s,
       u"Probe  Bau GmbH "_s,
       u"Der Text \"Probe  Bau GmbH \" enthielt Steuerzeichen, die in der Datei nicht stehen dürfen; sie wurden "
       u"durch Leerzeichen ersetzt."_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QByteArray tender = testsupport::ReadTestData(c.tender);
    const SavedBid bid = SaveBid(tender, R"({"bidder": {"name": )" + c.name + R"(, "zip": "54321"}})");
    ASSERT_EQ(bid.code, 0) << bid.log.join(u'\n').toStdString();
    QStringList named = bid.log.filter(u"Der Text"_s) + bid.log.filter(u"Der Wert"_s);
    EXPECT_EQ(named, c.log.isEmpty() ? QStringList() : QStringList{c.log});
    const ReadBackResult result = ReadBackBytes(tender, bid.bytes);
    EXPECT_EQ(result.bidder, c.read);
    EXPECT_LE(result.bidder.size(), c.typed.size());
  }
}

// Values the GAEB 90 columns cannot carry, in the other two formats: a unit price with six places
// was named twice in DA XML (critical, and as taken rounded) and once in GAEB 2000, so the same bid
// ended 1 in one format and 0 in the other; GAEB 2000 read large prices through a double
// (99999999999999 came back as 99999999999999,0020) and one beyond the money range as 0,00 without a
// word, and in both a price whose total overflowed left its position out of every sum in silence.
// Then the two prices not taken counted as taken ("Nicht übernommen: 0"), and the positions the
// tender never priced were named as "jetzt ohne Preis".
TEST(CrossFormat, LargeAndOverlongValuesReadBackAlikeInDAXMLAndGAEB2000) {
  const FormatFiles formats[] = {
      {"GAEB 2000", u"gaebcheck/readback/tender.p83"_s, u"gaebcheck/readback/bid-values.p84"_s},
      {"DA XML", u"gaebcheck/readback/tender.x83"_s, u"gaebcheck/readback/bid-values.x84"_s},
  };
  const QStringList messages = {
      u"comment | Angebot eingelesen. Gelesene Einträge: 4, davon Positionen: 4. Nicht übernommen: 2, mehrfach "
      u"zugeordnet: 0. Einträge des LVs nicht im Angebot: 2."_s,
      u"criticalItemError | Position 01.01.0010.: Der Wert \"22,123456\" (EP) des Angebots hat mehr "
      u"Nachkommastellen als das Projekt und wurde als 22,123 übernommen."_s,
      u"itemError | Position 01.01.0030.: Der EP 461168601842738,80 ergibt mit der Menge 5,00 einen zu großen "
      u"Gesamtpreis und wurde nicht übernommen!"_s,
      u"itemError | Position 01.01.0050.: Der Wert \"922337203685478\" (EP) ist zu groß und wurde nicht "
      u"übernommen!"_s,
      u"criticalItemError | Position 01.01.0030.: Der Eintrag des Angebots wurde nicht übernommen, die Position "
      u"ist jetzt ohne Preis."_s,
      u"criticalItemError | Position 01.01.0050.: Der Eintrag des Angebots wurde nicht übernommen, die Position "
      u"ist jetzt ohne Preis."_s,
      u"comment | Nicht im Angebot gefunden und wie zuvor ohne Preis: 2 Position(en)."_s,
  };
  const QStringList values = {
      u"LV-07 |  |  | 300000000000439.46 | "_s,
      u"01. |  |  | 300000000000439.46 | "_s,
      u"01.01. |  |  | 300000000000439.46 | "_s,
      u"01.01.0010. | 22.123 | 442.46 |  | "_s,
      u"01.01.0020. |  |  |  | "_s,
      u"01.01.0030. |  |  |  | "_s,
      u"01.01.0040. | 99999999999999.00 | 299999999999997.00 |  | "_s,
      u"01.01.0050. |  |  |  | "_s,
      u"01.01.9000. |  |  |  | "_s,
  };
  for (const FormatFiles& f : formats) {
    SCOPED_TRACE(f.format);
    const ReadBackResult result = ReadBack(f.tender, f.bid);
    EXPECT_EQ(result.code, 1);  // a value taken rounded is critical, as a save with one is
    EXPECT_EQ(result.messages, messages);
    EXPECT_EQ(result.values, values);
  }
}

// The messages of the tool on a tender (dump), or on a bid read back into it when `bid` is given:
// each "kind | line".
QStringList ToolMessages(const QByteArray& tender, const QByteArray& bid = {}) {
  testsupport::TempFolder tmp;
  const QString tender_file = tmp.Write(u"tender"_s, tender);
  const QStringList arguments = bid.isNull() ? QStringList{u"dump"_s, tender_file}
                                             : QStringList{u"readback"_s, tender_file, tmp.Write(u"bid"_s, bid)};
  QProcess process;
  process.start(QStringLiteral(GAEBCHECK_PATH), arguments);
  if (!process.waitForFinished(60000)) return {u"the tool did not finish"_s};
  const QJsonObject dump = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
  const QJsonArray errors =
      bid.isNull() ? dump.value(u"errors").toArray() : dump.value(u"readBack").toObject().value(u"errors").toArray();
  QStringList messages;
  for (const QJsonValue& error : errors)
    messages << error.toObject().value(u"kind").toString() + u" | "_s + error.toObject().value(u"message").toString();
  return messages;
}

// A value of 100,000 digits or places, a text of 1 MB where a number or a caption belongs: the
// messages of the tender readers and of the read-back quoted it whole, one message of a megabyte.
// Each quote of the file's text is now a line's worth at most: 80 characters, the last "…". GAEB 90
// carries none of these, its columns bound every value to a few characters.
TEST(CrossFormat, MessagesQuoteALinesWorthOfTheFilesText) {
  const QByteArray digits(100000, '9');
  const QByteArray places(100000, '1');  // behind "22," or "22."
  const QByteArray megabyte(1 << 20, 'X');
  const QString quoted_digits = QString(79, u'9') + u'…';
  // A number of more than 40 digits is quoted as the file writes it.
  const QString quoted_places = QString(76, u'1') + u'…';
  const QString quoted_megabyte = QString(79, u'X') + u'…';
  struct Case {
    const char* what;
    QString tender;       // fixtures of testdata/
    QString bid;          // empty: the tender is read alone
    QByteArray from, to;  // the text of the tender (without bid) or the bid that is replaced, and by what
    QString message;      // one of the messages, whole
  };
  const Case cases[] = {
      // Tenders.
      // Named "keine Zahl" before: a number too long for a double is too large.
      {"GAEB 2000 tender, a price of 100,000 digits",
       u"gaebcheck/readback/tender.p83"_s,
       {},
       "[OZ]01010020[end]\r\n",
       "[OZ]01010020[end]\r\n[EP]" + digits + "[end]\r\n",
       u"itemError | Position 01.01.0020.: Der Wert \""_s + quoted_digits +
           u"\" (EP) ist zu groß und wurde nicht übernommen!"_s},
      {"DA XML tender, a price of 100,000 digits",
       u"gaebcheck/readback/tender.x83"_s,
       {},
       "<QU>m3</QU>",
       "<QU>m3</QU><UP>" + digits + "</UP>",
       u"itemError | Position 01.01.0020.: Der Wert \""_s + quoted_digits +
           u"\" (EP) ist zu groß und wurde nicht übernommen!"_s},
      // Bids read back: values.
      {"GAEB 2000 bid, a price of 100,000 digits", u"gaebcheck/readback/tender.p83"_s,
       u"gaebcheck/readback/bid-values.p84"_s, "[EP]922337203685478[end]", "[EP]" + digits + "[end]",
       u"itemError | Position 01.01.0050.: Der Wert \""_s + quoted_digits +
           u"\" (EP) ist zu groß und wurde nicht übernommen!"_s},
      {"DA XML bid, a price of 100,000 digits", u"gaebcheck/readback/tender.x83"_s,
       u"gaebcheck/readback/bid-values.x84"_s, "<UP>922337203685478</UP>", "<UP>" + digits + "</UP>",
       u"itemError | Position 01.01.0050.: Der Wert \""_s + quoted_digits +
           u"\" (EP) ist zu groß und wurde nicht übernommen!"_s},
      {"GAEB 2000 bid, a price of 100,000 places", u"gaebcheck/readback/tender.p83"_s,
       u"gaebcheck/readback/bid-values.p84"_s, "[EP]22,123456[end]", "[EP]22," + places + "[end]",
       u"criticalItemError | Position 01.01.0010.: Der Wert \"22,"_s + quoted_places +
           u"\" (EP) des Angebots hat mehr Nachkommastellen als das Projekt und wurde als 22,111 übernommen."_s},
      {"DA XML bid, a price of 100,000 places", u"gaebcheck/readback/tender.x83"_s,
       u"gaebcheck/readback/bid-values.x84"_s, "<UP>22.123456</UP>", "<UP>22." + places + "</UP>",
       u"criticalItemError | Position 01.01.0010.: Der Wert \"22."_s + quoted_places +
           u"\" (EP) des Angebots hat mehr Nachkommastellen als das Projekt und wurde als 22,111 übernommen."_s},
      {"GAEB 2000 bid, a megabyte where the price belongs", u"gaebcheck/readback/tender.p83"_s,
       u"gaebcheck/readback/bid-values.p84"_s, "[EP]99999999999999[end]", "[EP]" + megabyte + "[end]",
       u"itemError | Position 01.01.0040.: Der Wert \""_s + quoted_megabyte +
           u"\" (EP) ist keine Zahl und wurde nicht übernommen!"_s},
      {"DA XML bid, a megabyte where the price belongs", u"gaebcheck/readback/tender.x83"_s,
       u"gaebcheck/readback/bid-values.x84"_s, "<UP>99999999999999</UP>", "<UP>" + megabyte + "</UP>",
       u"itemError | Position 01.01.0040.: Der Wert \""_s + quoted_megabyte +
           u"\" (EP) ist keine Zahl und wurde nicht übernommen!"_s},
      // Bids read back: the report.
      {"GAEB 2000 bid, a project caption of 1 MB", u"gaebcheck/readback/tender.p83"_s, u"gaebcheck/readback/bid.p84"_s,
       "[Bez]Anderes Projekt[end]", "[Bez]" + megabyte + "[end]",
       u"error | Das Angebot gehört zum Projekt \""_s + quoted_megabyte +
           u"\", geöffnet ist das Projekt \"Neubau Bauhof\"."_s},
      {"DA XML bid, a project caption of 1 MB", u"gaebcheck/readback/tender.x83"_s, u"gaebcheck/readback/bid.x84"_s,
       "<LblPrj>Anderes Projekt</LblPrj>", "<LblPrj>" + megabyte + "</LblPrj>",
       u"error | Das Angebot gehört zum Projekt \""_s + quoted_megabyte +
           u"\", geöffnet ist das Projekt \"Neubau Bauhof\"."_s},
      {"GAEB 2000 bid, a repeated number's price of 100,000 digits", u"gaebcheck/readback/tender.p83"_s,
       u"gaebcheck/readback/bid.p84"_s, "[EP]99,00[end]", "[EP]" + digits + "[end]",
       u"criticalError | Position 01.01.0010. ist im Angebot mehrfach vorhanden: Es gilt der erste Eintrag (EP 10,00), "
       u"der weitere (EP "_s +
           QString(76, u'9') + u"…) wurde nicht übernommen."_s},
      {"DA XML bid, a repeated number's price of 100,000 digits", u"gaebcheck/readback/tender.x83"_s,
       u"gaebcheck/readback/bid.x84"_s, "<UP>99.00</UP>", "<UP>" + digits + "</UP>",
       u"criticalError | Position 01.01.0010. ist im Angebot mehrfach vorhanden: Es gilt der erste Eintrag (EP 10,00), "
       u"der weitere (EP "_s +
           QString(76, u'9') + u"…) wurde nicht übernommen."_s},
      {"GAEB 2000 bid, a markup rate of 100,000 digits where the tender has a position",
       u"gaebcheck/readback/tender.p83"_s, u"gaebcheck/readback/bid.p84"_s, "[Zuschlag]5[end]",
       "[Zuschlag]" + digits + "[end]",
       u"error | Zuschlagsposition 01.01.0030. des Angebots (Zuschlag "_s + QString(70, u'9') +
           u"…) ist im LV eine Position und wurde nicht übernommen."_s},
      {"DA XML bid, a markup rate of 100,000 digits where the tender has a position",
       u"gaebcheck/readback/tender.x83"_s, u"gaebcheck/readback/bid.x84"_s, "<Markup>5</Markup>",
       "<Markup>" + digits + "</Markup>",
       u"error | Zuschlagsposition 01.01.0030. des Angebots (Zuschlag "_s + QString(70, u'9') +
           u"…) ist im LV eine Position und wurde nicht übernommen."_s},
      {"DA XML bid, a number of 100,000 digits the tender lacks", u"gaebcheck/readback/tender.x83"_s,
       u"gaebcheck/readback/bid.x84"_s, "RNoPart=\"0060\"", "RNoPart=\"" + digits + "\"",
       u"error | Position 01.01."_s + QString(73, u'9') +
           u"… des Angebots ist im LV nicht vorhanden und wurde nicht "
           u"übernommen."_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QByteArray tender = testsupport::ReadTestData(c.tender);
    QByteArray bid = c.bid.isEmpty() ? QByteArray() : testsupport::ReadTestData(c.bid);
    QByteArray& changed = c.bid.isEmpty() ? tender : bid;
    ASSERT_EQ(changed.count(c.from), 1);
    changed.replace(c.from, c.to);
    const QStringList messages = ToolMessages(tender, bid);
    EXPECT_TRUE(messages.contains(c.message)) << messages.join(u'\n').left(2000).toStdString();
    // Every message of the run: its template and its quotes of a line each.
    for (const QString& message : messages) EXPECT_LT(message.size(), 400) << message.left(200).toStdString();
  }
}

// ---- Totals a bid file cannot carry ----

// A section whose total is beyond the money range (50.000.000 m3 at 10.000.000,00 and 5 St at
// 90.000.000.000.000,00): GAEB 2000 wrote the bid with "[Summe]0,00" for the section, the lot, the BQ
// and the gross, DA XML and GAEB 90 named only the positions' totals the file cannot hold. Now the
// same edited bid gives the same message, naming the section, and exit in every format, and no file.
TEST(CrossFormat, ASectionBeyondTheMoneyRangeIsNamedAndNoBidIsWritten) {
  const QString tenders[] = {u"gaebcheck/readback/tender.d83"_s, u"gaebcheck/readback/tender.p83"_s,
                             u"gaebcheck/readback/tender.x83"_s};
  const QByteArray prices = R"({"bidder": {"name": "Pflasterbau Kern", "zip": "54321"},
                                "items": [{"oz": "01.01.0010.", "up": "10"},
                                          {"oz": "01.01.0020.", "up": "50000000"},
                                          {"oz": "01.01.0030.", "up": "90000000000000"}]})";
  for (const QString& tender : tenders) {
    SCOPED_TRACE(tender.toStdString());
    const SavedBid bid = SaveBid(testsupport::ReadTestData(tender), prices);
    EXPECT_EQ(bid.code, 1);
    EXPECT_TRUE(bid.bytes.isEmpty());
    ASSERT_EQ(bid.log.size(), 1) << bid.log.join(u'\n').toStdString();
    // The tenders name their levels in their own words ("Titel", "Gliederungsstufe").
    EXPECT_TRUE(
        bid.log[0].endsWith(u" 01.01.: Die Summe ist zu groß: Sie übersteigt 922.337.203.685.477,58, den "
                            u"größten Betrag, den das Programm rechnen kann; die Datei wurde nicht "
                            u"geschrieben!"_s))
        << bid.log[0].toStdString();
  }
}

// A bid whose net fits the money range and whose gross at 19 % does not (20 m2 at 40.000.000.000.000,00:
// 800.000.000.000.000,00 net): each writer wrote it without a gross, and GAEB 2000 and GAEB 90 with a
// VAT and a total, as if the bid had no gross; DA XML refused it for the schema's digits only. Now the
// same bid gives the same message, naming the BQ, and exit in every format, and no file, as a section
// beyond the money range does. The message named "die Summe", which stands whole: it names the gross.
TEST(CrossFormat, AGrossBeyondTheMoneyRangeIsNamedAndNoBidIsWritten) {
  const QString tenders[] = {u"gaebcheck/readback/tender.d83"_s, u"gaebcheck/readback/tender.p83"_s,
                             u"gaebcheck/readback/tender.x83"_s};
  const QByteArray prices = R"({"bidder": {"name": "Pflasterbau Kern", "zip": "54321"}, "vat": "19",
                                "items": [{"oz": "01.01.0010.", "up": "40000000000000"}]})";
  for (const QString& tender : tenders) {
    SCOPED_TRACE(tender.toStdString());
    const SavedBid bid = SaveBid(testsupport::ReadTestData(tender), prices);
    EXPECT_EQ(bid.code, 1);
    EXPECT_TRUE(bid.bytes.isEmpty());
    EXPECT_EQ(bid.log,
              QStringList{u"LV LV-07: Das Brutto ist zu groß: Es übersteigt 922.337.203.685.477,58, den größten "
                          u"Betrag, den das Programm rechnen kann; die Datei wurde nicht geschrieben!"_s});
  }
}

// ---- Unit-price components on the places of the file ----

// Components 20,005 / 1,001 / 0,009 from a prices file: GAEB 90's record 30 carries two places, so
// they were written as 20,01 / 1,00 / 0,01, but the unit price as 21,015 and the totals as 262,69 in
// records 23, 32 and 99; read back, the same file gave 21,02 and 262,75, and nothing was said. Now the
// components are taken on two places, as typing takes them, with the note typing gives; the unit price
// is their sum, the totals come from it, and the read-back finds the same.
TEST(CrossFormat, GAEB90ComponentsAreTakenOnTheirRecordsPlaces) {
  const QByteArray tender = testsupport::ReadTestData(u"gaeb90/bidtender.d83"_s);
  const SavedBid bid = SaveBid(tender, R"({"bidder": {"name": "Bau Schmidt GmbH", "zip": "12345"},
      "items": [{"oz": "01.02.0010.", "upComponents": ["20.005", "1.001", "0.009"]}]})");
  ASSERT_EQ(bid.code, 0) << bid.log.join(u'\n').toStdString();
  const QString note =
      u"Position 01.02.0010.: Der Wert \"%1\" (%2) hat mehr Nachkommastellen, als die "
      u"Angebotsdatei aufnimmt, und wurde als %3 übernommen."_s;
  EXPECT_EQ(bid.log,
            (QStringList{note.arg(u"20,005"_s, u"Lohn"_s, u"20,01"_s), note.arg(u"1,001"_s, u"Stoffe"_s, u"1,00"_s),
                         note.arg(u"0,009"_s, u"Geräte"_s, u"0,01"_s)}));
  // 12,5 m2 at 21,02 (20,01 + 1,00 + 0,01): 262,75, in the position, its sections and the BQ.
  EXPECT_TRUE(bid.bytes.contains("2301020010  00000021020 000000026275 ")) << bid.bytes.constData();
  EXPECT_TRUE(bid.bytes.contains("30          000000200100000001000000000001 ")) << bid.bytes.constData();
  EXPECT_TRUE(bid.bytes.contains("320102      000000026275 ")) << bid.bytes.constData();
  EXPECT_TRUE(bid.bytes.contains("99000000026275 ")) << bid.bytes.constData();
  const ReadBackResult result = ReadBackBytes(tender, bid.bytes);
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.messages, QStringList{}) << result.messages.join(u'\n').toStdString();
  EXPECT_TRUE(result.values.contains(u"01.02.0010. | 21.02 | 262.75 |  | "_s))
      << result.values.join(u'\n').toStdString();
}

// A bid of another format read back into a GAEB 90 tender: a GAEB 2000 bid gives the components
// 20,005 / 1,001 / 0,009, with three places, which the GAEB 90 bid of the tender cannot carry. They are
// taken on its two places, as typing takes them, and named critically; the unit price is their sum
// (21,02) and the totals come from it: what the next save writes.
TEST(CrossFormat, ComponentsOfABidReadBackAreTakenOnThePlacesOfTheTendersBid) {
  QByteArrayList lines = {"#begin[GAEB]",
                          "  #begin[GAEBInfo]",
                          "    [Version]1.1[end]",
                          "    [VersMon]11[end]",
                          "    [VersJahr]2000[end]",
                          "    [Zeichensatz]ANSI[end]",
                          "  #end[GAEBInfo]",
                          "  #begin[PrjInfo]",
                          "    [Bez]Neubau Lagerhalle[end]",
                          "    [Wae]EUR[end]",
                          "    [WaeBez]Euro[end]",
                          "  #end[PrjInfo]",
                          "  #begin[Vergabe]",
                          "    [DP]84[end]",
                          "    #begin[AN]",
                          "      #begin[Adresse]",
                          "        [Name1]Bau Schmidt GmbH[end]",
                          "      #end[Adresse]",
                          "    #end[AN]",
                          "    #begin[LV]",
                          "      #begin[LVInfo]",
                          "        [Name]V-123[end]",
                          "        [Bez]Rohbau Halle 3[end]"};
  for (const auto& [type, length] : {std::pair{"LVStufe", "2"}, {"LVStufe", "2"}, {"Position", "4"}, {"Index", "1"}}) {
    lines << "        #begin[LVGlied]" << QByteArray("          [Typ]") + type + "[end]"
          << QByteArray("          [Laenge]") + length + "[end]"
          << "        #end[LVGlied]";
  }
  lines << "      #end[LVInfo]"
        << "      #begin[LVBereich]"
        << "        [OZ]01[end]"
        << "        #begin[LVBereich]"
        << "          [OZ]0102[end]"
        << "          #begin[Position]"
        << "            [OZ]01020010[end]"
        << "            [EP]21,015[end]"
        << "            [EPAnteil1]20,005[end]"
        << "            [EPAnteil2]1,001[end]"
        << "            [EPAnteil3]0,009[end]"
        << "          #end[Position]"
        << "        #end[LVBereich]"
        << "      #end[LVBereich]"
        << "    #end[LV]"
        << "  #end[Vergabe]"
        << "#end[GAEB]";
  const ReadBackResult result =
      ReadBackBytes(testsupport::ReadTestData(u"gaeb90/bidtender.d83"_s), lines.join("\r\n") + "\r\n");
  EXPECT_EQ(result.code, 1);
  const QString note =
      u"criticalItemError | Position 01.02.0010.: Der Wert \"%1\" (%2) hat mehr Nachkommastellen, als die "
      u"Angebotsdatei aufnimmt, und wurde als %3 übernommen."_s;
  EXPECT_EQ(result.messages.filter(u"Nachkommastellen"_s),
            (QStringList{note.arg(u"20,005"_s, u"Lohn"_s, u"20,01"_s), note.arg(u"1,001"_s, u"Stoffe"_s, u"1,00"_s),
                         note.arg(u"0,009"_s, u"Geräte"_s, u"0,01"_s)}))
      << result.messages.join(u'\n').toStdString();
  // 12,5 m2 at 21,02 (20,01 + 1,00 + 0,01): 262,75, in the position, its sections and the BQ.
  EXPECT_TRUE(result.values.contains(u"01.02.0010. | 21.02 | 262.75 |  | "_s))
      << result.values.join(u'\n').toStdString();
  EXPECT_TRUE(result.values.contains(u"01.02. |  |  | 262.75 | "_s)) << result.values.join(u'\n').toStdString();
}

// Components that each fit the money range but whose sum, the unit price, does not (two of
// 600.000.000.000.000,00): the prices file wrote a bid whose position had no price at all, exit 0. It is
// refused as a total beyond the range is, in every format, and nothing is written.
TEST(CrossFormat, ComponentsWhoseSumLeavesTheMoneyRangeAreRefused) {
  const std::pair<QString, QString> formats[] = {{u"gaeb90/bidtender.d83"_s, u"01.02.0010."_s},
                                                 {u"gaeb2000/bid-tender.P83"_s, u"01.0020."_s},
                                                 {u"gaebxml/tender-3.3.X83"_s, u"1.01.01.0020.A"_s}};
  for (const auto& [tender, oz] : formats) {
    SCOPED_TRACE(tender.toStdString());
    const QString prices =
        u"{\"bidder\": {\"name\": \"Bau Schmidt GmbH\", \"zip\": \"12345\"}, \"items\": [{\"oz\": \""_s + oz +
        u"\", \"upComponents\": [\"600000000000000\", \"600000000000000\"]}]}"_s;
    testsupport::TempFolder tmp;
    const QString bid_file = tmp.File(u"bid"_s);
    QProcess process;
    process.start(QStringLiteral(GAEBCHECK_PATH), {u"bid"_s, tmp.Write(u"tender"_s, testsupport::ReadTestData(tender)),
                                                   tmp.Write(u"prices.json"_s, prices.toUtf8()), bid_file});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()).trimmed(),
              u"Die Einheitspreisanteile von \""_s + oz +
                  u"\" wurden nicht übernommen: Ihre Summe übersteigt 922.337.203.685.477,58, den größten Betrag, "
                  u"den das Programm rechnen kann."_s);
    EXPECT_FALSE(QFile::exists(bid_file));
  }
}

// A position whose unit price the item forms from its components: the unit price the bid states
// beside them was not read, so a damaged one (22,75 where the components give 21,75, the total left
// as they give it) read back with exit 0 and no word. It is compared with the components' sum, as
// every figure the bid states, in each format.
TEST(CrossFormat, AUnitPriceThatDiffersFromItsComponentsIsNamed) {
  struct Format {
    const char* format;
    QString tender;
    QByteArray prices;
    QByteArray up, changed;  // the unit price as the program writes it, and made 22,75
    QString position;
  };
  const Format formats[] = {
      {"GAEB 90", u"gaeb90/bidtender.d83"_s, R"({"oz": "01.02.0010.", "upComponents": ["20.00", "1.50", "0.25"]})",
       "2301020010  00000021750", "2301020010  00000022750", u"01.02.0010."_s},
      {"GAEB 2000", u"gaeb2000/bid-tender.P83"_s,
       R"({"oz": "01.0020.", "upComponents": ["20.00", "1.50", "0.25", "0"]})", "[EP]21,750[end]", "[EP]22,750[end]",
       u"01.0020."_s},
      {"DA XML", u"gaebxml/tender-3.3.X83"_s, R"({"oz": "1.01.01.0020.A", "upComponents": ["20.00", "1.75"]})",
       "<UP>21.750</UP>", "<UP>22.750</UP>", u"1.01.01.0020.A"_s},
  };
  for (const Format& f : formats) {
    SCOPED_TRACE(f.format);
    const QByteArray tender = testsupport::ReadTestData(f.tender);
    const SavedBid bid =
        SaveBid(tender, R"({"bidder": {"name": "Bau Schmidt GmbH", "zip": "12345"}, "items": [)" + f.prices + "]}");
    ASSERT_EQ(bid.code, 0) << bid.log.join(u'\n').toStdString();
    ASSERT_TRUE(bid.bytes.contains(f.up)) << bid.bytes.constData();
    const ReadBackResult written = ReadBackBytes(tender, bid.bytes);
    EXPECT_EQ(written.code, 0);
    EXPECT_EQ(written.messages, QStringList{}) << written.messages.join(u'\n').toStdString();

    const ReadBackResult result = ReadBackBytes(tender, Edited(bid.bytes, {{f.up, f.changed}}));
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.messages.filter(u"critical"_s),
              QStringList{u"criticalItemError | Position "_s + f.position +
                          u": Die Datei nennt als EP 22,75, die gelesenen Werte ergeben 21,75."_s})
        << result.messages.join(u'\n').toStdString();
  }
}

// ---- Discounts and VAT rates no bid can mean ----

// The program's own bid prices 01.01.0010 at 10,00 with a discount of 15 % under a VAT of 19 %, and
// takes 50,00 off its section 01.01 (170,00) and 100,00 off the lot 01; the bid is then edited by hand. A discount of
// 150 % and a VAT of -5 % were taken without a word and exit 0 (a negative total after discount, a negative gross),
// and the bid could be saved again with them. (A discount of -5 % is a surcharge: ASurchargeIsTakenAsTheBidStatesIt.)
// Now each read-back refuses the value, names it critically with its position, and ends 1, alike in the three formats;
// the bid keeps no discount (no VAT) there. 5.000,00 off the section was taken too, as the read-back knew no totals
// while it read the sections: DA XML said nothing and ended 0 with a section of -4.830,00, GAEB 2000 and GAEB 90 named
// only the total their file states. Now it is judged once all values are read, the inner section first: the lot's
// 100,00 off what 01.01 then gives is taken.
TEST(CrossFormat, ADiscountOrVATNoBidCanMeanIsNamedAndNotTaken) {
  struct Format {
    const char* format;
    QString tender;
    // the fields as the program writes 15 %, 19 % and 50,00 off the section
    QByteArray discount, vat, amount;
    QString level;  // how the tender names the level of 01.01 in its messages
  };
  const Format formats[] = {
      {"GAEB 90", u"gaebcheck/readback/tender.d83"_s, "0850000", "       1900000000002380", "-000000005000",
       u"Gliederungsstufe"_s},
      {"GAEB 2000", u"gaebcheck/readback/tender.p83"_s, "[NachlassProz]15,00[end]", "[USt]19,00[end]",
       "[NachlassAbs]50,00[end]", u"Titel"_s},
      {"DA XML", u"gaebcheck/readback/tender.x83"_s, "<DiscountPcnt>15.00</DiscountPcnt>", "<VAT>19.00</VAT>",
       "<DiscountAmt>50.00</DiscountAmt>", u"Titel"_s},
  };
  enum class Field { kDiscount, kVAT, kAmount };
  struct Case {
    const char* what;
    QByteArray edits[3];  // GAEB 90, GAEB 2000, DA XML
    Field field;          // the field edited
    QString message;      // "%1": the tender's name of the level
    QString kept;         // the values of the bid that show the edited value not taken
  };
  const Case cases[] = {
      {"a discount of 150 %",
       {"-500000", "[NachlassProz]150,00[end]", "<DiscountPcnt>150.00</DiscountPcnt>"},
       Field::kDiscount,
       u"criticalItemError | Position 01.01.0010.: Der Nachlass \"150,00\" wurde nicht übernommen: ein Nachlass in "
       u"Prozent beträgt höchstens 100 %."_s,
       u"01.01.0010. | 10.00 | 200.00 |  | "_s},
      {"a VAT of -5 %",
       {"       -500000000002380", "[USt]-5,00[end]", "<VAT>-5.00</VAT>"},
       Field::kVAT,
       u"criticalError | Die MwSt. \"-5,00\" wurde nicht übernommen: ein MwSt.-Satz liegt zwischen 0 und unter "
       u"100 %."_s,
       u"01.01.0010. | 10.00 | 200.00 |  | percent 15"_s},
      {"5.000,00 off a section of 170,00",
       {"-000000500000", "[NachlassAbs]5000,00[end]", "<DiscountAmt>5000.00</DiscountAmt>"},
       Field::kAmount,
       u"criticalItemError | %1 01.01.: Der Nachlass \"5000,00\" wurde nicht übernommen: die Summe würde damit "
       u"negativ."_s,
       u"01.01. |  |  | 200.00 | "_s},
  };
  const QByteArray prices = R"({"bidder": {"name": "Pflasterbau Kern", "zip": "54321"}, "vat": "19",
                                "items": [{"oz": "01.01.0010.", "up": "10.00", "discount": "15"},
                                          {"oz": "01.01.", "discount": {"kind": "amount", "value": "50"}},
                                          {"oz": "01.", "discount": {"kind": "amount", "value": "100"}}]})";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (size_t i = 0; i < std::size(formats); ++i) {
      const Format& f = formats[i];
      SCOPED_TRACE(f.format);
      const QByteArray tender = testsupport::ReadTestData(f.tender);
      const SavedBid bid = SaveBid(tender, prices);
      ASSERT_EQ(bid.code, 0) << bid.log.join(u'\n').toStdString();
      const QByteArray& field = c.field == Field::kVAT ? f.vat : c.field == Field::kAmount ? f.amount : f.discount;
      const ReadBackResult result = ReadBackBytes(tender, Edited(bid.bytes, {{field, c.edits[i]}}));
      EXPECT_EQ(result.code, 1);
      EXPECT_EQ(result.messages,
                (QStringList{u"comment | Angebot eingelesen. Gelesene Einträge: 8, davon Positionen: 6. Nicht "
                             u"übernommen: 0, mehrfach zugeordnet: 0. Einträge des LVs nicht im Angebot: 0."_s,
                             QString(c.message).replace(u"%1"_s, f.level)}));
      EXPECT_EQ(result.numbers, QStringList{});
      // The price is taken, and every value but the one edited.
      EXPECT_TRUE(result.values.contains(c.kept)) << result.values.join(u'\n').toStdString();
      EXPECT_TRUE(result.values.contains(u"01. |  |  | 200.00 | amount 100"_s))
          << result.values.join(u'\n').toStdString();
      if (c.field != Field::kAmount) {
        EXPECT_TRUE(result.values.contains(u"01.01. |  |  | 200.00 | amount 50"_s))
            << result.values.join(u'\n').toStdString();
      }
    }
  }
}

// Official bids give a section "-5.00" % on 11.520,00 and 12.096,00 after it: a surcharge of 5 %,
// stated consistently (a GAEB 90 factor of 1,05). The prices file refused it, and so did the
// read-back ("ein Nachlass in Prozent liegt zwischen 0 und 100 %"), exit 1, with the BQ 576,00 below
// what the bid states. Now each writer writes it with the figures it gives, and each read-back takes
// it as stated, exit 0, without a word; on a position alike.
TEST(CrossFormat, ASurchargeIsTakenAsTheBidStatesIt) {
  struct Format {
    const char* format;
    QString tender;
    QByteArrayList section, position;  // what the bid holds, with the surcharge on the section or the position
  };
  const Format formats[] = {
      {"GAEB 90",
       u"gaebcheck/readback/tender.d83"_s,
       {"320101      0000011520001050000", "3201        000001209600", "99000001209600"},
       {"2301010010  00000576000 000001152000            1050000", "99000001209600"}},
      {"GAEB 2000",
       u"gaebcheck/readback/tender.p83"_s,
       {"[Summe]11520,00[end]", "[NachlassProz]-5,00[end]", "[SummeNachNL]12096,00[end]"},
       {"[EP]576,000[end]\r\n            [NachlassProz]-5,00[end]", "[Summe]12096,00[end]"}},
      {"DA XML",
       u"gaebcheck/readback/tender.x83"_s,
       {"<Total>11520.00</Total>", "<DiscountPcnt>-5.00</DiscountPcnt>", "<TotAfterDisc>12096.00</TotAfterDisc>"},
       {"<DiscountPcnt>-5.00</DiscountPcnt>", "<IT>12096.00</IT>"}},
  };
  struct Case {
    const char* what;
    QByteArray prices;
    QByteArrayList Format::*written;
    QString value;  // the read-back's values of the item that carries it
  };
  // The BQ, 01. and 01.01.: the sum of the totals before and after every discount below.
  const QStringList totals = {u"LV-07 | 11520.00 | 12096.00"_s, u"01. | 11520.00 | 12096.00"_s,
                              u"01.01. | 11520.00 | 12096.00"_s};
  const Case cases[] = {
      {"on a section",
       R"({"bidder": {"name": "Pflasterbau Kern", "zip": "54321"},
           "items": [{"oz": "01.01.0010.", "up": "576.00"}, {"oz": "01.01.", "discount": "-5"}]})",
       &Format::section, u"01.01. |  |  | 11520.00 | percent -5"_s},
      {"on a position",
       R"({"bidder": {"name": "Pflasterbau Kern", "zip": "54321"},
           "items": [{"oz": "01.01.0010.", "up": "576.00", "discount": "-5"}]})",
       &Format::position, u"01.01.0010. | 576.00 | 11520.00 |  | percent -5"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const Format& f : formats) {
      SCOPED_TRACE(f.format);
      const QByteArray tender = testsupport::ReadTestData(f.tender);
      const SavedBid bid = SaveBid(tender, c.prices);
      ASSERT_EQ(bid.code, 0) << bid.log.join(u'\n').toStdString();
      EXPECT_EQ(bid.log.filter(u"Nachlass"_s), QStringList{}) << bid.log.join(u'\n').toStdString();
      for (const QByteArray& written : f.*c.written) EXPECT_TRUE(bid.bytes.contains(written)) << written.constData();
      const ReadBackResult result = ReadBackBytes(tender, bid.bytes);
      EXPECT_EQ(result.code, 0);
      EXPECT_EQ(result.messages, QStringList{}) << result.messages.join(u'\n').toStdString();
      EXPECT_TRUE(result.values.contains(c.value)) << result.values.join(u'\n').toStdString();
      EXPECT_EQ(result.totals, totals);
    }
  }
}

// A bid read back with 10^16 taken off a section of 600,00 was taken without a word, exit 0, and the
// section's total after discount was then empty; 10^8 was refused rightly as a total below 0. A lump
// sum of 10^17 and a surcharge of 10^17 were taken silently too. Each is now named as the discount it
// is, with its position and value, and not taken, alike in DA XML and GAEB 2000 (GAEB 90's columns
// hold no such amount).
TEST(CrossFormat, ADiscountBeyondTheMoneyRangeIsNamedAndNotTaken) {
  struct Format {
    const char* format;
    QString tender;
    QByteArray amount;     // 50,00 off 01.01 as the program writes it
    const char* edits[3];  // 10^16 off it, a surcharge of 10^17, a lump sum of 10^17
  };
  const Format formats[] = {
      {"GAEB 2000",
       u"gaebcheck/readback/tender.p83"_s,
       "[NachlassAbs]50,00[end]",
       {"[NachlassAbs]10000000000000000,00[end]", "[NachlassAbs]-100000000000000000,00[end]",
        "[SummePsch]100000000000000000,00[end]"}},
      {"DA XML",
       u"gaebcheck/readback/tender.x83"_s,
       "<DiscountAmt>50.00</DiscountAmt>",
       {"<DiscountAmt>10000000000000000.00</DiscountAmt>", "<DiscountAmt>-100000000000000000.00</DiscountAmt>",
        "<TotalLSUM>100000000000000000.00</TotalLSUM>"}},
  };
  const QString values[] = {u"10000000000000000,00"_s, u"-100000000000000000,00"_s, u"100000000000000000,00"_s};
  const QByteArray prices = R"({"bidder": {"name": "Pflasterbau Kern", "zip": "54321"},
                                "items": [{"oz": "01.01.0010.", "up": "30.00"},
                                          {"oz": "01.01.", "discount": {"kind": "amount", "value": "50"}}]})";
  for (size_t i = 0; i < std::size(values); ++i) {
    SCOPED_TRACE(values[i].toStdString());
    for (const Format& f : formats) {
      SCOPED_TRACE(f.format);
      const QByteArray tender = testsupport::ReadTestData(f.tender);
      const SavedBid bid = SaveBid(tender, prices);
      ASSERT_EQ(bid.code, 0) << bid.log.join(u'\n').toStdString();
      const ReadBackResult result = ReadBackBytes(tender, Edited(bid.bytes, {{f.amount, f.edits[i]}}));
      EXPECT_EQ(result.code, 1);
      EXPECT_EQ(result.messages,
                (QStringList{u"comment | Angebot eingelesen. Gelesene Einträge: 7, davon Positionen: 6. Nicht "
                             u"übernommen: 0, mehrfach zugeordnet: 0. Einträge des LVs nicht im Angebot: 0."_s,
                             u"criticalItemError | Titel 01.01.: Der Nachlass \""_s + values[i] +
                                 u"\" wurde nicht übernommen: Er oder die Summe nach ihm übersteigt "
                                 u"922.337.203.685.477,58, den größten Betrag, den das Programm rechnen kann."_s}));
      EXPECT_TRUE(result.values.contains(u"01.01. |  |  | 600.00 | "_s)) << result.values.join(u'\n').toStdString();
      EXPECT_TRUE(result.totals.contains(u"01.01. | 600.00 | 600.00"_s)) << result.totals.join(u'\n').toStdString();
    }
  }
}

// Credit positions (negative unit prices) take a section below 0, which a bid may carry; a bid whose
// total is below 0 was written by the DA XML and GAEB 2000 writers (a BQ total of -9.042,43, a gross
// of -10.760,49) while GAEB 90 refused it. A section of credits is written by every writer and read
// back as written; a bid below 0 is refused by every writer alike, naming the BQ, and nothing is
// written.
TEST(CrossFormat, ASectionOfCreditsIsWrittenAndABidBelowZeroIsRefusedByEveryWriter) {
  struct Format {
    const char* format;
    QString tender;
    QByteArray credits;  // the section of credits as the bid holds it
    QString section;     // its number as the format gives it
  };
  const Format formats[] = {
      {"GAEB 90", u"gaebcheck/crosscheck/tender.d83"_s, "32 1 1     -000001010000", u"1.1."_s},
      {"GAEB 2000", u"gaebcheck/crosscheck/tender.p83"_s, "[Summe]-10100,00[end]", u"01.01."_s},
      {"DA XML", u"gaebcheck/crosscheck/tender.x83"_s, "<Total>-10100.00</Total>", u"01.01."_s},
  };
  // 125,5 m3 at -200,00 and 1 psch at 15.000,00: -10.100,00 in 1.1, -3.100,00 in the lot 1, 36.802,50 in
  // all; at -10.000,00 the bid is -1.193.097,50.
  const QByteArray credits = R"({"bidder": {"name": "Pflasterbau Kern", "zip": "54321"},
      "items": [{"oz": "1.1.10.", "up": "-200.00"}, {"oz": "1.1.20.", "up": "15000.00"},
                {"oz": "1.2.10.", "up": "87.50"}, {"oz": "2.1.10.", "up": "1850.00"},
                {"oz": "2.1.20.", "up": "4205.00"}]})";
  const QByteArray below_zero = QByteArray(credits).replace("-200.00", "-10000.00");
  for (const Format& f : formats) {
    SCOPED_TRACE(f.format);
    const QByteArray tender = testsupport::ReadTestData(f.tender);
    const SavedBid bid = SaveBid(tender, credits);
    ASSERT_EQ(bid.code, 0) << bid.log.join(u'\n').toStdString();
    EXPECT_TRUE(bid.bytes.contains(f.credits)) << f.credits.constData();
    const ReadBackResult result = ReadBackBytes(tender, bid.bytes);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.messages, QStringList{}) << result.messages.join(u'\n').toStdString();
    EXPECT_TRUE(result.totals.contains(f.section + u" | -10100.00 | -10100.00"_s))
        << result.totals.join(u'\n').toStdString();
    EXPECT_TRUE(result.totals.contains(u"KP-5 | 36802.50 | 36802.50"_s)) << result.totals.join(u'\n').toStdString();

    const SavedBid refused = SaveBid(tender, below_zero);
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.bytes.isEmpty());
    // Beside what the format says of the tender itself (GAEB 2000 and DA XML: no project number).
    EXPECT_EQ(refused.log.filter(u"Summe"_s),
              QStringList{u"LV KP-5: Der Wert Summe darf nicht negativ sein (-1.193.097,50)!"_s});
  }
}

// A P84 or D84 read back whose positions add up beyond the money range (two of 10.000.000 St at
// 50.000.000,00) was named as "… die gelesenen Positionen ergeben 0,00". It says that their sum is
// too large.
TEST(CrossFormat, AStatedTotalOfPositionsBeyondTheMoneyRangeIsNamedAsTooLarge) {
  struct Format {
    const char* format;
    QString tender;
    QByteArray quantity, more;  // 01.01.0030's quantity, made 10.000.000
    QByteArray up20, up30;      // the unit prices 1,00 and 2,00 as the program writes them
    QByteArray more20, more30;  // made 50.000.000,00
  };
  const Format formats[] = {
      {"GAEB 90", u"gaebcheck/readback/tender.d83"_s, "2101010030 NNN         00000005000St",
       "2101010030 NNN         10000000000St", "2301010020  00000001000", "2301010030  00000002000",
       "2301010020  50000000000", "2301010030  50000000000"},
      {"GAEB 2000", u"gaebcheck/readback/tender.p83"_s, "[Menge]5,000[end]", "[Menge]10000000,000[end]",
       "[EP]1,000[end]", "[EP]2,000[end]", "[EP]50000000,000[end]", "[EP]50000000,000[end]"},
  };
  const QByteArray prices = R"({"bidder": {"name": "Pflasterbau Kern", "zip": "54321"},
                                "items": [{"oz": "01.01.0020.", "up": "1.00"}, {"oz": "01.01.0030.", "up": "2.00"}]})";
  for (const Format& f : formats) {
    SCOPED_TRACE(f.format);
    const QByteArray tender = Edited(testsupport::ReadTestData(f.tender), {{f.quantity, f.more}});
    const SavedBid bid = SaveBid(tender, prices);
    ASSERT_EQ(bid.code, 0) << bid.log.join(u'\n').toStdString();
    const ReadBackResult result = ReadBackBytes(tender, Edited(bid.bytes, {{f.up20, f.more20}, {f.up30, f.more30}}));
    EXPECT_EQ(result.code, 1);
    // The stated 30.000.000,00 as each format's places give it.
    const QStringList named =
        result.messages.filter(u"criticalError | Die Datei nennt als Summe des LV 30.000.000,00"_s);
    ASSERT_EQ(named.size(), 1) << result.messages.join(u'\n').toStdString();
    EXPECT_TRUE(
        named[0].endsWith(u", die gelesenen Positionen ergeben eine zu große Summe: Sie übersteigt "
                          u"922.337.203.685.477,58, den größten Betrag, den das Programm rechnen kann."_s))
        << named[0].toStdString();
  }
}

// A prices file with a discount or a VAT rate no bid can mean wrote an X84 or P84 with negative totals
// and ended 0, while the GAEB 90 writer refused it. Now the prices file is refused as the window
// refuses such a value typed, in every format, and nothing is written; so is a price the money range
// cannot hold on the project's places or with its quantity.
TEST(CrossFormat, APricesFileWithADiscountOrVATNoBidCanMeanIsRefused) {
  struct Case {
    QByteArray prices;
    QString message;
  };
  const Case cases[] = {
      {R"({"items": [{"oz": "01.01.0010.", "up": "10.00", "discount": "150"}]})",
       u"Der Nachlass \"150\" auf \"01.01.0010.\" wurde nicht übernommen: ein Nachlass in Prozent beträgt "
       u"höchstens 100 %."_s},
      // Judged against the total once every value is entered, whatever comes first in the file.
      {R"({"items": [{"oz": "01.01.", "discount": {"kind": "amount", "value": "5000"}},
                     {"oz": "01.01.0010.", "up": "10.00"}]})",
       u"Der Nachlass \"5000\" auf \"01.01.\" wurde nicht übernommen: die Summe würde damit negativ."_s},
      // Refused as "Die Summe ist zu groß" by the writers, not as the discount it is.
      {R"({"items": [{"oz": "01.01.0010.", "up": "30.00"},
                     {"oz": "01.01.", "discount": {"kind": "amount", "value": "10000000000000000.00"}}]})",
       u"Der Nachlass \"10000000000000000.00\" auf \"01.01.\" wurde nicht übernommen: Er oder die Summe nach ihm "
       u"übersteigt 922.337.203.685.477,58, den größten Betrag, den das Programm rechnen kann."_s},
      // Dropped without a word: the P84 and the D84 were written with the position unpriced.
      {R"({"items": [{"oz": "01.01.0050.", "up": "922337203685477.5805"}]})",
       u"Der Wert \"922337203685477.5805\" (EP) von \"01.01.0050.\" wurde nicht übernommen: Auf die "
       u"Nachkommastellen des Projekts gerundet übersteigt er 922.337.203.685.477,58, den größten Betrag, den das "
       u"Programm rechnen kann."_s},
      // 2 St: a total beyond the range; the P84 was written with "[GB]0,00".
      {R"({"items": [{"oz": "01.01.0050.", "up": "500000000000000"}]})",
       u"Der Einheitspreis \"500000000000000.00\" von \"01.01.0050.\" wurde nicht übernommen: Er ergibt mit der "
       u"Menge 2 einen Gesamtpreis, der 922.337.203.685.477,58 übersteigt, den größten Betrag, den das Programm "
       u"rechnen kann."_s},
      {R"({"items": [{"oz": "01.", "discount": {"kind": "lumpSum", "value": "-20"}}]})",
       u"Der Nachlass \"-20\" auf \"01.\" wurde nicht übernommen: die Summe würde damit negativ."_s},
      {R"({"vat": "-5", "items": [{"oz": "01.01.0010.", "up": "10.00"}]})",
       u"Die MwSt. \"-5\" wurde nicht übernommen: ein MwSt.-Satz liegt zwischen 0 und unter 100 %."_s},
      {R"({"vat": "100", "items": [{"oz": "01.01.0010.", "up": "10.00"}]})",
       u"Die MwSt. \"100\" wurde nicht übernommen: ein MwSt.-Satz liegt zwischen 0 und unter 100 %."_s},
      // Below 100 as given, but kept on two places as 100,00: written so, and every bid's gross twice its net.
      {R"({"vat": "99.999", "items": [{"oz": "01.01.0010.", "up": "10.00"}]})",
       u"Die MwSt. \"99.999\" wurde nicht übernommen: Sie würde auf 100,00 % gerundet, ein MwSt.-Satz liegt aber "
       u"zwischen 0 und unter 100 %."_s},
  };
  size_t swept = 0;
  for (const QString& fixture :
       {u"gaebcheck/readback/tender.d83"_s, u"gaebcheck/readback/tender.p83"_s, u"gaebcheck/readback/tender.x83"_s}) {
    SCOPED_TRACE(fixture.toStdString());
    for (const Case& c : cases) {
      if (!testsupport::InSweepSample(swept++, 2)) continue;
      SCOPED_TRACE(c.prices.constData());
      testsupport::TempFolder tmp;
      const QString bid_file = tmp.File(u"bid"_s);
      QProcess process;
      process.start(QStringLiteral(GAEBCHECK_PATH),
                    {u"bid"_s, tmp.Write(u"tender"_s, testsupport::ReadTestData(fixture)),
                     tmp.Write(u"prices.json"_s, c.prices), bid_file});
      ASSERT_TRUE(process.waitForFinished(60000));
      EXPECT_EQ(process.exitCode(), 1);
      EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()).trimmed(), c.message);
      EXPECT_FALSE(QFile::exists(bid_file));
    }
  }
}

// A prices file that named one position twice was taken entry by entry, the last one written: 3,12345 %
// and then 3 % wrote 3,00 % while `errors` named 3,12345 % as taken as 3,123; 10,00 and then 77,00 wrote
// 77,00 without a word; a first entry no bid can mean refused the bid although the one that would be
// written was fine. Which entry the bidder meant is not to be guessed: a file that names one item twice,
// by the item its number finds ("1.1.10." and "01.01.0010." are one), is refused, naming the item and both
// places, and nothing is written.
TEST(CrossFormat, APricesFileThatNamesOneItemTwiceIsRefused) {
  struct Format {
    const char* format;
    QString tender;
    QString section;  // how the messages name section 01.01.
  };
  const Format formats[] = {
      {"DA XML", u"gaebcheck/readback/tender.x83"_s, u"Titel"_s},
      {"GAEB 2000", u"gaebcheck/readback/tender.p83"_s, u"Titel"_s},
      {"GAEB 90", u"gaebcheck/readback/tender.d83"_s, u"Gliederungsstufe"_s},
  };
  struct Case {
    const char* what;
    QByteArray items;
    QString item;  // the item named; "%1": the section's kind
    int first;
    QString first_oz;
    int second;
    QString second_oz;
  };
  const Case cases[] = {
      {"a discount given twice, the first taken rounded",
       R"({"oz": "01.01.0010.", "up": "10.00", "discount": "3.12345"},
          {"oz": "01.01.0010.", "up": "10.00", "discount": "3"})",
       u"Position 01.01.0010."_s, 0, u"01.01.0010."_s, 1, u"01.01.0010."_s},
      {"two prices, two spellings, an entry between",
       R"({"oz": "1.1.10.", "up": "10.00"}, {"oz": "01.01.0020.", "up": "5.00"}, {"oz": "01.01.0010.", "up": "77.00"})",
       u"Position 01.01.0010."_s, 0, u"1.1.10."_s, 2, u"01.01.0010."_s},
      {"a first entry no bid can mean", R"({"oz": "01.01.0010.", "up": "10.00", "discount": "150"},
          {"oz": "01.01.0010.", "discount": "3"})",
       u"Position 01.01.0010."_s, 0, u"01.01.0010."_s, 1, u"01.01.0010."_s},
      {"a section", R"({"oz": "01.01.", "discount": "2"}, {"oz": "1.1.", "discount": "3"})", u"%1 01.01."_s, 0,
       u"01.01."_s, 1, u"1.1."_s},
      {"the BQ by the empty number", R"({"oz": "", "discount": "1"}, {"oz": "", "discount": "2"})", u"LV LV-07"_s, 0,
       QString(), 1, QString()},
  };
  for (const Format& f : formats) {
    const QByteArray tender = testsupport::ReadTestData(f.tender);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << f.format << ", " << c.what);
      const SavedBid bid =
          SaveBid(tender, R"({"bidder": {"name": "Pflasterbau Kern", "zip": "54321"}, "items": [)" + c.items + "]}");
      EXPECT_EQ(bid.code, 1);
      EXPECT_EQ(bid.err, u"Die Preisdatei nennt "_s + (c.item.contains(u"%1") ? c.item.arg(f.section) : c.item) +
                             u" zweimal: in \"items[%1]\" als \"%2\" und in \"items[%3]\" als \"%4\". Welcher "
                             u"Eintrag gilt, ist nicht zu entscheiden: bitte nur einen angeben."_s.arg(c.first)
                                 .arg(c.first_oz)
                                 .arg(c.second)
                                 .arg(c.second_oz));
      EXPECT_TRUE(bid.log.isEmpty()) << bid.log.join(u'\n').toStdString();
      EXPECT_TRUE(bid.bytes.isEmpty());
    }
  }
}

// A prices file with a value taken rounded gave "Die Datei wurde geschrieben" as the first line of
// `errors`, a line of success among the findings, and so did every save that had something to say.
// `errors` holds what is wrong or was changed; "written" says that the bid was written.
TEST(CrossFormat, ABidsErrorsHoldNoLineOfSuccess) {
  struct Format {
    const char* format;
    QString tender;
    QString rounded;       // 3,12345 % taken rounded, as the note names it
    QStringList findings;  // what the save finds in the tender
  };
  const QString note = u"Position 01.01.0010.: Der Wert \"3,12345\" (Nachlass) hat mehr Nachkommastellen"_s;
  const Format formats[] = {
      {"DA XML", u"gaebcheck/readback/tender.x83"_s, note + u" als das Projekt und wurde als 3,123 übernommen."_s, {}},
      {"GAEB 2000",
       u"gaebcheck/readback/tender.p83"_s,
       note + u", als die Angebotsdatei aufnimmt, und wurde als 3,12 übernommen."_s,
       {u"Das Projekt hat keine Nummer!"_s}},
      {"GAEB 90", u"gaebcheck/readback/tender.d83"_s, note + u" als das Projekt und wurde als 3,123 übernommen."_s, {}},
  };
  for (const Format& f : formats) {
    const QByteArray tender = testsupport::ReadTestData(f.tender);
    for (const bool rounded : {false, true}) {
      SCOPED_TRACE(testing::Message() << f.format << (rounded ? ", a value taken rounded" : ", nothing rounded"));
      const SavedBid bid = SaveBid(tender, R"({"bidder": {"name": "Pflasterbau Kern", "zip": "54321"}, "items": [
          {"oz": "01.01.0010.", "up": "10.00", "discount": ")" +
                                               QByteArray(rounded ? "3.12345" : "3") + R"("}]})");
      ASSERT_EQ(bid.code, 0) << bid.err.toStdString();
      EXPECT_TRUE(bid.written);
      EXPECT_EQ(bid.log, (rounded ? QStringList{f.rounded} : QStringList()) + f.findings)
          << bid.log.join(u'\n').toStdString();
    }
  }
}

// An apostrophe in a prices file's text addition went into a GAEB 90 bid, and into every text-addition
// text, as a double quote without a word (the file marks additions with apostrophes): the bid held
// another text than the file gave. The change is named where it is made; a building-data value of
// DA XML and GAEB 2000 keeps its apostrophe.
TEST(CrossFormat, AnApostropheATextAdditionCannotKeepIsNamed) {
  struct Format {
    const char* format;
    QString tender;
    const char* a;  // the building-data position (addition 7)
    const char* b;  // the ordinary one (addition 2)
    bool a_quoted;  // whether the building-data value takes a double quote
  };
  const Format formats[] = {
      {"DA XML", u"gaebxml/bidder-additions-3.3.X83"_s, "01.0010.", "01.0020.", false},
      {"GAEB 2000", u"gaeb2000/bidder-additions.P83"_s, "01.0010.", "01.0020.", false},
      {"GAEB 90", u"gaeb90/bidder-additions.d83"_s, "01.02.0010.", "01.02.0020.", true},
  };
  const QString note =
      u"\" steht jeder Apostroph als Anführungszeichen: Die Angebotsdatei kennzeichnet "
      u"Textergänzungen mit Apostrophen."_s;
  for (const Format& f : formats) {
    SCOPED_TRACE(f.format);
    const SavedBid bid = SaveBid(testsupport::ReadTestData(f.tender),
                                 QByteArray(R"({"bidder": {"name": "Bau GmbH", "zip": "10115"}, "items": [)") +
                                     R"({"oz": ")" + f.a + R"(", "texts": [{"no": "7", "value": "Klinker 'rot'"}]},)" +
                                     R"({"oz": ")" + f.b + R"(", "texts": [{"no": "2", "value": "5' Rohr"}]}]})");
    ASSERT_EQ(bid.code, 0) << bid.err.toStdString();
    QStringList expected;
    if (f.a_quoted) expected << u"Position "_s + QString::fromLatin1(f.a) + u": In der Textergänzung \"7"_s + note;
    expected << u"Position "_s + QString::fromLatin1(f.b) + u": In der Textergänzung \"2"_s + note;
    EXPECT_EQ(bid.log, expected) << bid.log.join(u'\n').toStdString();
    EXPECT_EQ(bid.bytes.contains("Klinker 'rot'"), !f.a_quoted) << bid.bytes.toStdString();
    EXPECT_TRUE(bid.bytes.contains("5\" Rohr") || bid.bytes.contains("5&quot; Rohr")) << bid.bytes.toStdString();
  }
}

// A discount of 100,0001 % in a prices file was written as 100,00 % (the item then cost nothing) with
// exit 0 and no word, on a position, a section and the BQ, in every format, while 100,004 % was refused
// and the read-back names 100,0001 % critically: the prices file judged the discount only as it is kept.
// 3,12345 % was written as 3,123 % (GAEB 2000: 3,12 %) without a word, and a lump sum of -0,001 as 0,00.
// A discount is now judged as given and as kept: what either way no bid can mean is refused, naming the
// entry, and one taken rounded is named with the figure kept, the bid still written.
TEST(CrossFormat, APricesFilesDiscountIsJudgedAsGivenAndAsKept) {
  struct Format {
    const char* format;
    QString tender;
    QString section;  // how the messages name section 01.01.
    QString places;   // what set the places a percentage is kept on, as the note says it
    QString kept;     // 3,12345 % as kept
  };
  const Format formats[] = {
      {"DA XML", u"gaebcheck/readback/tender.x83"_s, u"Titel"_s, u" als das Projekt"_s, u"3,123"_s},
      {"GAEB 2000", u"gaebcheck/readback/tender.p83"_s, u"Titel"_s, u", als die Angebotsdatei aufnimmt,"_s, u"3,12"_s},
      {"GAEB 90", u"gaebcheck/readback/tender.d83"_s, u"Gliederungsstufe"_s, u" als das Projekt"_s, u"3,123"_s},
  };
  struct Place {
    const char* what;
    QString oz;
    bool position;
  };
  const Place places[] = {
      {"a position", u"01.01.0010."_s, true}, {"a section", u"01.01."_s, false}, {"the BQ", u"01."_s, false}};
  struct Value {
    QByteArray discount;    // as the prices file gives it
    QString refusal;        // the reason it is refused; empty: taken
    bool positions = true;  // a position takes it (only a percentage)
  };
  const Value values[] = {
      {R"("100.0001")", u"ein Nachlass in Prozent beträgt höchstens 100 %."_s},
      {R"("3.12345")", QString()},
      {R"({"kind": "lumpSum", "value": "-0.001"})", u"die Summe würde damit negativ."_s, false},
  };
  size_t swept = 0;
  for (const Format& f : formats) {
    const QByteArray tender = testsupport::ReadTestData(f.tender);
    for (const Place& p : places) {
      for (const Value& v : values) {
        if (p.position && !v.positions) continue;
        if (!testsupport::InSweepSample(swept++, 3)) continue;
        SCOPED_TRACE(testing::Message() << f.format << ", " << p.what << ", " << v.discount.constData());
        const QByteArray discount = R"({"oz": ")" + p.oz.toUtf8() + R"(", "discount": )" + v.discount + "}";
        const QByteArray prices =
            R"({"bidder": {"name": "Pflasterbau Kern", "zip": "54321"}, "items": [)" +
            (p.position ? R"({"oz": "01.01.0010.", "up": "10.00", "discount": )" + v.discount + "}"
                        : R"({"oz": "01.01.0010.", "up": "10.00"}, )" + discount) +
            "]}";
        const SavedBid bid = SaveBid(tender, prices);
        const QString given = QString::fromUtf8(v.discount).section(u'"', -2, -2);
        if (!v.refusal.isEmpty()) {
          EXPECT_EQ(bid.code, 1);
          EXPECT_EQ(bid.err, u"Der Nachlass \""_s + given + u"\" auf \""_s + p.oz + u"\" wurde nicht übernommen: "_s +
                                 v.refusal);
          EXPECT_TRUE(bid.bytes.isEmpty());
          continue;
        }
        ASSERT_EQ(bid.code, 0) << bid.err.toStdString();
        const QString item = p.position ? u"Position"_s : p.oz == u"01."_s ? u"Los"_s : f.section;
        EXPECT_EQ(bid.log.filter(u"(Nachlass)"_s),
                  QStringList{item + u' ' + p.oz + u": Der Wert \"3,12345\" (Nachlass) hat mehr Nachkommastellen"_s +
                              f.places + u" und wurde als "_s + f.kept + u" übernommen."_s})
            << bid.log.join(u'\n').toStdString();
        // Written as kept: the read-back finds nothing to say.
        const ReadBackResult read = ReadBackBytes(tender, bid.bytes);
        EXPECT_EQ(read.code, 0);
        EXPECT_EQ(read.messages, QStringList{}) << read.messages.join(u'\n').toStdString();
      }
    }
  }
}

// A unit price of 12,5005, a component of 1,0005, a free quantity of 250,5005, a VAT of 19,005 % and an
// amount of 50,005 off a section were written as 12,501, 1,001, 250,501, 19,01 % and 50,01 without a
// word, while the read-back names each such rounding. Each value the prices file takes rounded is named
// with the figure kept, as typing names it; the bid is written as the notes say, and reads back clean.
TEST(CrossFormat, EveryValueAPricesFileTakesRoundedIsNamed) {
  const QByteArray tender = testsupport::ReadTestData(u"gaeb2000/bid-tender.P83"_s);
  const SavedBid bid = SaveBid(tender, R"({"bidder": {"name": "Maler Schmidt GmbH", "zip": "10115"}, "vat": "19.005",
      "items": [{"oz": "01.0010.", "up": "12.5005"},
                {"oz": "01.0020.", "upComponents": ["1.0005", "2.00", "3.50", "0.25"]},
                {"oz": "01.0030.", "up": "4.75", "quantity": "250.5005"},
                {"oz": "02.0010.", "up": "99.999", "discount": "1.505"},
                {"oz": "02.", "discount": {"kind": "amount", "value": "50.005"}}]})");
  ASSERT_EQ(bid.code, 0) << bid.err.toStdString();
  const QString note = u"Der Wert \"%1\" (%2) hat mehr Nachkommastellen als das Projekt und wurde als %3 übernommen."_s;
  EXPECT_EQ(bid.log,
            (QStringList{note.arg(u"19,005"_s, u"MwSt"_s, u"19,01"_s),
                         u"Position 01.0010.: "_s + note.arg(u"12,5005"_s, u"EP"_s, u"12,501"_s),
                         u"Position 01.0020.: "_s + note.arg(u"1,0005"_s, u"Lohn"_s, u"1,001"_s),
                         u"Position 01.0030.: "_s + note.arg(u"250,5005"_s, u"Menge"_s, u"250,501"_s),
                         u"Position 02.0010.: Der Wert \"1,505\" (Nachlass) hat mehr Nachkommastellen, als die "
                         u"Angebotsdatei aufnimmt, und wurde als 1,51 übernommen."_s,
                         u"Titel 02.: "_s + note.arg(u"50,005"_s, u"Nachlass"_s, u"50,01"_s)}));
  for (const char* kept : {"[USt]19,01[end]", "[EP]12,501[end]", "[EPAnteil1]1,001[end]", "[Menge]250,501[end]",
                           "[NachlassProz]1,51[end]", "[NachlassAbs]50,01[end]"})
    EXPECT_TRUE(bid.bytes.contains(kept)) << kept;
  const ReadBackResult read = ReadBackBytes(tender, bid.bytes);
  EXPECT_EQ(read.code, 0);
  EXPECT_EQ(read.messages, QStringList{}) << read.messages.join(u'\n').toStdString();
}

// A DA XML bid carries a discount with six places (the schema's); the project takes three. 3,123456 %
// was used as 3,123 % without a word: on 8.040,00 EUR that is 7.788,91 instead of 7.788,87. Now the
// read-back names it as it names a unit price with more places, critically.
TEST(CrossFormat, ADiscountWithMorePlacesThanTheProjectTakesIsNamed) {
  const QByteArray tender = testsupport::ReadTestData(u"gaebcheck/readback/tender.x83"_s);
  const QByteArray prices = R"({"bidder": {"name": "Pflasterbau Kern", "zip": "54321"},
                                "items": [{"oz": "01.01.0010.", "up": "10.00", "discount": "3"}]})";
  const SavedBid bid = SaveBid(tender, prices);
  ASSERT_EQ(bid.code, 0) << bid.log.join(u'\n').toStdString();
  const ReadBackResult result = ReadBackBytes(
      tender, Edited(bid.bytes, {{"<DiscountPcnt>3.00</DiscountPcnt>", "<DiscountPcnt>3.123456</DiscountPcnt>"}}));
  EXPECT_EQ(result.code, 1);
  EXPECT_TRUE(
      result.messages.contains(u"criticalItemError | Position 01.01.0010.: Der Wert \"3,123456\" (Nachlass) "
                               u"des Angebots hat mehr Nachkommastellen als das Projekt und wurde als 3,123 "
                               u"übernommen."_s))
      << result.messages.join(u'\n').toStdString();
}

// A tender whose VAT has three places opened as 16,13 % without a word; one whose VAT no bid can mean
// (150 %) opened with it, and every bid then failed its write test. Now the opening log names the
// rounding as the cover sheet names a typed rate rounded, and leaves an impossible rate out, naming it.
TEST(CrossFormat, ATendersVATRoundedOrRefusedIsNamedWhenItOpens) {
  struct Case {
    QByteArray x83, p83;  // the VAT as each format gives it
    QString message;
  };
  const Case cases[] = {
      {"<Totals><VAT>16.125</VAT></Totals>", "[USt]16,125[end]",
       u"error | Der Wert \"16,125\" (MwSt) der Ausschreibung hat mehr Nachkommastellen als das Projekt und wurde "
       u"als 16,13 übernommen."_s},
      {"<Totals><VAT>150</VAT></Totals>", "[USt]150[end]",
       u"error | Die MwSt. \"150,00\" wurde nicht übernommen: ein MwSt.-Satz liegt zwischen 0 und unter 100 %."_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.toStdString());
    const QByteArray p83 = Edited(testsupport::ReadTestData(u"gaebcheck/readback/tender.p83"_s),
                                  {{"      #end[LVInfo]", "        " + c.p83 + "\r\n      #end[LVInfo]"}});
    const QByteArray x83 =
        Edited(testsupport::ReadTestData(u"gaebcheck/readback/tender.x83"_s), {{"</BoQInfo>", c.x83 + "</BoQInfo>"}});
    EXPECT_EQ(DumpTender(p83).errors, QStringList{c.message});
    EXPECT_EQ(DumpTender(x83).errors, QStringList{c.message});
  }
}

// ---- Totals that count into no sum ----

// The figures of one position of a bid, as the bid of its format states them: `before` what its entry
// gives ahead of the total (its unique unit price, and its discount), `total` the total as a plain
// amount ("450.00"), empty for none.
QByteArray StatedTotal(int format, const QByteArray& before, const QByteArray& total) {
  switch (format) {
    case 0: {  // GAEB 90: record 23, the total's twelve digits after its sign, blank for none
      QByteArray digits = total;
      digits.replace(".", "");
      return before + (total.isEmpty() ? QByteArray(12, ' ') : digits.rightJustified(12, '0'));
    }
    case 1: {  // GAEB 2000: an entry of its own
      QByteArray amount = total;
      amount.replace('.', ',');
      return before + (total.isEmpty() ? QByteArray() : "\r\n            [GB]" + amount + "[end]");
    }
    default:  // DA XML: an element of its own
      return before + (total.isEmpty() ? QByteArray() : "\n                    <IT>" + total + "</IT>");
  }
}

// An official bid states 0,00 for an alternative position, an independent library's for a contingency
// without total; other bids state the full total, some none. Each was read back as "Die Datei nennt als
// GP 0,00, die gelesenen Werte ergeben 14.940,00", critical, exit 1, though the figure counts into no
// sum and the unit price, which does, was stated and agreed. Now a stated 0 of a total that counts into
// no sum is no total stated, in every format; the full total is compared, any other figure is critical,
// and a position that counts states 0 critically as before. The bids of the fixtures state 0 for each
// position that counts into no sum; a tender in DA XML or GAEB 2000 leaves out a position not
// applicable (as the program opens them), so that position is read from the bids of each format into
// the GAEB 90 tender. The program's own bid states no total for them (GAEB 90 the full one for the
// position not applicable) and reads back as written.
TEST(CrossFormat, AStatedZeroOfATotalThatCountsIntoNoSumIsNoTotalStated) {
  const char* names[] = {"GAEB 90", "GAEB 2000", "DA XML"};
  const QString tenders[] = {u"gaebcheck/nosum/tender.d83"_s, u"gaebcheck/nosum/tender.p83"_s,
                             u"gaebcheck/nosum/tender.x83"_s};
  const QString bids[] = {u"gaebcheck/nosum/bid.d84"_s, u"gaebcheck/nosum/bid.p84"_s, u"gaebcheck/nosum/bid.x84"_s};
  // The position not applicable, which the GAEB 90 bid carries, for the other two.
  const Edits not_applicable[] = {
      {},
      {{"          #begin[Position]\r\n            [OZ]01010060[end]",
        "          #begin[Position]\r\n            [OZ]01010050[end]\r\n            [EP]8,00[end]\r\n            "
        "[GB]0,00[end]\r\n          #end[Position]\r\n          #begin[Position]\r\n            [OZ]01010060[end]"}},
      {{"                  <Item ID=\"B6\"",
        "                  <Item ID=\"B5\" RNoPart=\"0050\">\n                    <UP>8.00</UP>\n                    "
        "<IT>0.00</IT>\n                  </Item>\n                  <Item ID=\"B6\""}},
  };
  // Every bid's BQ, with what counts: 01.01.0010, the base 01.01.0020 and the contingency with total
  // 01.01.0060.
  const QString bq = u"LV-12 |  |  | 610.00 | "_s;

  // The program's own bid.
  const QByteArray prices = R"({"bidder": {"name": "Tiefbau Brandt", "zip": "54321"}, "vat": "19",
    "items": [{"oz": "01.01.0010.", "up": "12.50"}, {"oz": "01.01.0020.", "up": "30.00"},
              {"oz": "01.01.0030.", "up": "45.00", "discount": "10"}, {"oz": "01.01.0040.", "up": "50.00"},
              {"oz": "01.01.0050.", "up": "8.00"}, {"oz": "01.01.0060.", "up": "20.00"}]})";
  const QByteArrayList written[] = {
      {"2301010030  00000045000                         0900000", "2301010040  00000050000             ",
       "2301010050  00000008000 000000004000"},
      {"[EP]45,000[end]\r\n            [NachlassProz]10,00[end]\r\n          #end[Position]",
       "[EP]50,000[end]\r\n          #end[Position]"},
      {"<DiscountPcnt>10.00</DiscountPcnt>\n         </Item>", "<UP>50.000</UP>\n         </Item>"},
  };
  for (int f = 0; f < 3; ++f) {
    SCOPED_TRACE(names[f]);
    QByteArray own_prices = prices;
    // Only GAEB 90 opens the position not applicable.
    if (f > 0) own_prices.replace(R"({"oz": "01.01.0050.", "up": "8.00"}, )", "");
    const QByteArray tender = testsupport::ReadTestData(tenders[f]);
    const SavedBid bid = SaveBid(tender, own_prices);
    ASSERT_EQ(bid.code, 0) << bid.log.join(u'\n').toStdString();
    for (const QByteArray& figures : written[f]) EXPECT_EQ(bid.bytes.count(figures), 1) << figures.constData();
    const ReadBackResult result = ReadBackBytes(tender, bid.bytes);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.messages, QStringList{}) << result.messages.join(u'\n').toStdString();
    EXPECT_TRUE(result.values.contains(bq)) << result.values.join(u'\n').toStdString();
  }

  struct Row {
    const char* what;
    QString no;
    QByteArray before[3];  // the entry ahead of its total in the bid of each format
    QByteArray full[3];    // the full total in each format's form
    bool counts;           // whether the position counts into its section's sum
    QString values;        // its values read back: "oz | up | tp | total | discount"
    QString program;       // the program's figure a wrong one is named with: "450,00 (Menge 10,00, EP 45,00)"
  };
  const Row rows[] = {
      {"an alternative position with a discount of 10 %",
       u"01.01.0030."_s,
       {"2301010030  00000045000 ", "[EP]45,00[end]\r\n            [NachlassProz]10,00[end]",
        "<UP>45.00</UP>\n                    <DiscountPcnt>10.00</DiscountPcnt>"},
       // DA XML states a position's total after its discount.
       {"450.00", "450.00", "405.00"},
       false,
       u"01.01.0030. | 45.00 | 450.00 |  | percent 10"_s,
       u"450,00 (Menge 10,00, EP 45,00)"_s},
      {"a contingency without total",
       u"01.01.0040."_s,
       {"2301010040  00000050000 ", "[EP]50,00[end]", "<UP>50.00</UP>"},
       {"100.00", "100.00", "100.00"},
       false,
       u"01.01.0040. | 50.00 | 100.00 |  | "_s,
       u"100,00 (Menge 2,00, EP 50,00)"_s},
      {"a position not applicable",
       u"01.01.0050."_s,
       {"2301010050  00000008000 ", "[EP]8,00[end]", "<UP>8.00</UP>"},
       {"40.00", "40.00", "40.00"},
       false,
       u"01.01.0050. | 8.00 | 40.00 |  | "_s,
       u"40,00 (Menge 5,00, EP 8,00)"_s},
      {"a contingency with total, which counts",
       u"01.01.0060."_s,
       {"2301010060  00000020000 ", "[EP]20,00[end]", "<UP>20.00</UP>"},
       {"60.00", "60.00", "60.00"},
       true,
       u"01.01.0060. | 20.00 | 60.00 |  | "_s,
       u"60,00 (Menge 3,00, EP 20,00)"_s},
      {"a position that counts",
       u"01.01.0010."_s,
       {"2301010010  00000012500 ", "[EP]12,50[end]", "<UP>12.50</UP>"},
       {"250.00", "250.00", "250.00"},
       true,
       u"01.01.0010. | 12.50 | 250.00 |  | "_s,
       u"250,00 (Menge 20,00, EP 12,50)"_s},
  };
  size_t swept = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const bool removed = row.no == u"01.01.0050."_s;
    for (int f = 0; f < 3; ++f) {
      SCOPED_TRACE(names[f]);
      const QByteArray tender = testsupport::ReadTestData(removed ? tenders[0] : tenders[f]);
      const QByteArray fixture = Edited(testsupport::ReadTestData(bids[f]), removed ? not_applicable[f] : Edits{});
      // The fixture states 0 where the position counts into no sum, else the full total.
      const QByteArray as_stated = row.counts ? row.full[f] : "0.00";
      for (const QByteArray& total : {QByteArray("0.00"), row.full[f], QByteArray(), QByteArray("1.00")}) {
        if (!testsupport::InSweepSample(swept++, 3)) continue;
        SCOPED_TRACE(total.isNull() ? "none" : total.constData());
        const ReadBackResult result = ReadBackBytes(
            tender,
            Edited(fixture, {{StatedTotal(f, row.before[f], as_stated), StatedTotal(f, row.before[f], total)}}));
        const bool agrees = total == row.full[f] || total.isEmpty() || (total == "0.00" && !row.counts);
        QStringList named;
        for (const QString& message : result.messages)
          if (!message.startsWith(u"comment | "_s)) named << message;
        EXPECT_EQ(result.code, agrees ? 0 : 1);
        EXPECT_EQ(named, agrees
                             ? QStringList{}
                             : QStringList{u"criticalItemError | Position "_s + row.no +
                                           u": Die Datei nennt als GP "_s + (total == "0.00" ? u"0,00"_s : u"1,00"_s) +
                                           u", die gelesenen Werte ergeben "_s + row.program + u"."_s})
            << result.messages.join(u'\n').toStdString();
        // The unit price is taken whatever the total, and the sums add what counts.
        EXPECT_TRUE(result.values.contains(row.values)) << result.values.join(u'\n').toStdString();
        EXPECT_TRUE(result.values.contains(bq)) << result.values.join(u'\n').toStdString();
      }
    }
  }
}

}  // namespace
