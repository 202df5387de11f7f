// The tool as a user runs it: the built gaebcheck on fixtures of testdata/, its output compared with
// expected files checked in under testdata/gaebcheck/.
#include "tools/gaebcheck/Commands.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>

#include "testsupport/TestSupport.h"
#include "tools/gaebcheck/Decimals.h"

using namespace Qt::StringLiterals;

namespace gaebcheck {
namespace {

struct Output {
  int code = -1;  // -1: the tool did not end normally (crash, time-out)
  QByteArray out;
  QByteArray err;
};

class GaebCheckTest : public testing::Test {
 protected:
  // Copies a fixture of testdata/ into the test's folder as `name`; returns `name`.
  QString Put(const QString& fixture, const QString& name) {
    tmp_.Write(name, testsupport::ReadTestData(fixture));
    return name;
  }
  QString PutBytes(const QString& name, const QByteArray& bytes) {
    tmp_.Write(name, bytes);
    return name;
  }
  QByteArray Read(const QString& name) const {
    QFile file(tmp_.File(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  bool Exists(const QString& name) const { return QFile::exists(tmp_.File(name)); }

  // Runs the tool in the test's folder, so file names in its messages are the names given here.
  Output Run(const QStringList& args) const {
    QProcess process;
    process.setWorkingDirectory(tmp_.Path());
    process.start(QStringLiteral(GAEBCHECK_PATH), args);
    Output output;
    if (!process.waitForFinished(120000)) {
      process.kill();
      process.waitForFinished();
      return output;
    }
    output.out = process.readAllStandardOutput();
    output.err = process.readAllStandardError();
    if (process.exitStatus() == QProcess::NormalExit) output.code = process.exitCode();
    return output;
  }

  static QJsonObject Json(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << "at " << error.offset << ": " << bytes.left(2000).constData();
    return doc.object();
  }

  testsupport::TempFolder tmp_;
};

// The line where two texts first differ, with its neighbours, so a failed comparison shows the field.
std::string FirstDifference(const QByteArray& actual, const QByteArray& expected) {
  const QList<QByteArray> a = actual.split('\n');
  const QList<QByteArray> e = expected.split('\n');
  for (qsizetype i = 0; i < std::max(a.size(), e.size()); ++i) {
    if (a.value(i) == e.value(i)) continue;
    std::string text = "line " + std::to_string(i + 1) + "\n";
    for (qsizetype j = std::max<qsizetype>(0, i - 3); j <= i; ++j) text += "  " + a.value(j).toStdString() + "\n";
    return text + "expected:\n  " + e.value(i).toStdString();
  }
  return {};
}

// ---- dump ----

struct DumpCase {
  const char* name;
  QString fixture;   // below testdata/
  QString file;      // the name the tool is given
  QString expected;  // below testdata/gaebcheck/
};
void PrintTo(const DumpCase& c, std::ostream* os) { *os << c.name; }

class DumpTest : public GaebCheckTest, public testing::WithParamInterface<DumpCase> {};

// What the program understood of each reader's hand-made fixtures, field by field.
TEST_P(DumpTest, PrintsWhatTheProgramUnderstood) {
  const DumpCase& c = GetParam();
  const Output output = Run({u"dump"_s, Put(c.fixture, c.file)});
  EXPECT_EQ(output.code, kExitOk) << output.err.constData();
  EXPECT_TRUE(output.err.isEmpty()) << output.err.constData();
  const QByteArray expected = testsupport::ReadTestData(u"gaebcheck/"_s + c.expected);
  EXPECT_TRUE(output.out == expected) << FirstDifference(output.out, expected);
}

const DumpCase kDumpCases[] = {
    {"Gaeb90", u"gaeb90/tender.d83"_s, u"tender.d83"_s, u"dump-tender.d83.json"_s},
    {"Gaeb90Oddities", u"gaeb90/oddities.d83"_s, u"oddities.d83"_s, u"dump-oddities.d83.json"_s},
    {"Gaeb2000", u"gaeb2000/tender.P83"_s, u"tender.P83"_s, u"dump-tender.P83.json"_s},
    {"Gaeb2000Version12", u"project/tender-1.2.X83"_s, u"tender.X83"_s, u"dump-tender-1.2.X83.json"_s},
    {"DAXML", u"gaebxml/tender-3.3.X83"_s, u"tender.X83"_s, u"dump-tender-3.3.X83.json"_s},
};
INSTANTIATE_TEST_SUITE_P(Fixtures, DumpTest, testing::ValuesIn(kDumpCases),
                         [](const testing::TestParamInfo<DumpCase>& info) { return std::string(info.param.name); });

TEST_F(GaebCheckTest, RefusesWhatIsNoTenderWithAGermanMessage) {
  struct Case {
    const char* name;
    QStringList args;
    QByteArray message;  // part of standard error
  };
  PutBytes(u"empty.d83"_s, {});
  PutBytes(u"noise.X83"_s, QByteArray("\x00\x01\x02GAEB\xff\xfe", 9).repeated(50));
  Put(u"gaebxml/bid-3.3.X84"_s, u"bid.X84"_s);
  Put(u"gaebxml/tender-3.3.X83"_s, u"tender.X83"_s);
  Put(u"gaeb2000/small-ansi.P83"_s, u"snippet.P83"_s);
  const Case cases[] = {
      {"missing file", {u"dump"_s, u"fehlt.d83"_s}, "Das System kann die angegebene Datei nicht finden."},
      {"folder", {u"dump"_s, u"."_s}, "\".\" ist ein Ordner und keine Datei."},
      {"empty file", {u"dump"_s, u"empty.d83"_s}, "kein bekanntes GAEB"},
      {"binary noise", {u"dump"_s, u"noise.X83"_s}, "kein bekanntes GAEB"},
      {"a tagged text that is no GAEB", {u"dump"_s, u"snippet.P83"_s}, "kein bekanntes GAEB"},
      {"a bid opened as tender", {u"dump"_s, u"bid.X84"_s}, "bid.X84"},
      {"a tender read back as bid", {u"readback"_s, u"tender.X83"_s, u"tender.X83"_s}, "tender.X83"},
      {"a missing bid", {u"readback"_s, u"tender.X83"_s, u"fehlt.X84"_s}, "nicht finden"},
      {"a missing prices file", {u"bid"_s, u"tender.X83"_s, u"fehlt.json"_s, u"out.X84"_s}, "Preisdatei"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Output output = Run(c.args);
    EXPECT_EQ(output.code, kExitFailed);
    EXPECT_TRUE(output.out.isEmpty()) << output.out.left(300).constData();
    EXPECT_TRUE(output.err.contains(c.message)) << output.err.constData();
  }
  EXPECT_FALSE(Exists(u"out.X84"_s));
}

TEST_F(GaebCheckTest, WrongCallsShowTheUsage) {
  const QStringList calls[] = {
      {}, {u"dump"_s}, {u"dump"_s, u"a"_s, u"b"_s}, {u"bid"_s, u"a"_s, u"b"_s}, {u"readback"_s, u"a"_s}, {u"pruefen"_s},
  };
  for (const QStringList& args : calls) {
    SCOPED_TRACE(args.join(u' ').toStdString());
    const Output output = Run(args);
    EXPECT_EQ(output.code, kExitUsage);
    EXPECT_TRUE(output.out.isEmpty());
    EXPECT_TRUE(output.err.startsWith("Aufruf:")) << output.err.constData();
  }
}

// A file cut anywhere gives a dump of what could be read or a clean refusal, never a crash.
TEST_F(GaebCheckTest, CutFilesGiveADumpOrARefusal) {
  for (const QString& fixture : {u"gaeb90/tender.d83"_s, u"gaeb2000/tender.P83"_s, u"gaebxml/tender-3.3.X83"_s}) {
    const QByteArray whole = testsupport::ReadTestData(fixture);
    for (int part = 1; part < 16; ++part) {
      if (!testsupport::InSweepSample(size_t(part), 3)) continue;
      const qsizetype size = whole.size() * part / 16;
      SCOPED_TRACE(fixture.toStdString() + " cut at " + std::to_string(size));
      const Output output = Run({u"dump"_s, PutBytes(u"cut"_s, whole.left(size))});
      ASSERT_TRUE(output.code == kExitOk || output.code == kExitFailed) << output.err.constData();
      if (output.code == kExitOk)
        EXPECT_TRUE(Json(output.out).contains(u"items"_s));
      else
        EXPECT_FALSE(output.err.isEmpty());
    }
  }
}

// A tender with one long text of 3 MB opens with the rest: the text is cut to 1 MiB and the item
// named with the cut in the messages, for a DA XML text and a GAEB 2000 text in RTF.
TEST_F(GaebCheckTest, OverlongTextsAreCutAndTheirItemsNamed) {
  QByteArray xml = testsupport::ReadTestData(u"gaebxml/tender-3.3.X83"_s);
  QByteArray xml_text = "<p><span>Anfang ";
  while (xml_text.size() < 3 * 1024 * 1024) xml_text += "Zeile mit Text ";
  xml.insert(xml.indexOf("<p><span>Boden der Klasse"), xml_text + "ENDE</span></p>");
  QByteArray p83 = testsupport::ReadTestData(u"gaeb2000/tender.P83"_s);
  QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Anfang\\par ";
  while (rtf.size() < 3 * 1024 * 1024) rtf += "{\\b Zeile} mit Text\\par ";
  const qsizetype at = p83.indexOf("[Langtext]\r\n") + 10;
  p83.replace(at, p83.indexOf("[end]", at) - at, rtf + "ENDE}");
  struct Case {
    QString file;
    QByteArray bytes;
    qsizetype least;  // characters of the text kept at least: RTF has a third of its size in marks
  };
  const Case cases[] = {{u"big.X83"_s, xml, 1000000}, {u"big.P83"_s, p83, 650000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    const Output output = Run({u"dump"_s, PutBytes(c.file, c.bytes)});
    ASSERT_EQ(output.code, kExitOk) << output.err.constData();
    const QJsonObject dump = Json(output.out);
    QString no;
    for (const QJsonValue& error : dump.value(u"errors"_s).toArray()) {
      const QString message = error.toObject().value(u"message"_s).toString();
      if (!message.contains(u"abgeschnitten"_s)) continue;
      EXPECT_TRUE(no.isEmpty()) << "a second cut: " << message.toStdString();
      no = error.toObject().value(u"no"_s).toString();
      EXPECT_EQ(error.toObject().value(u"kind"_s).toString(), u"itemError"_s);
      EXPECT_TRUE(
          message.contains(QRegularExpression(u"Der Langtext ist mit \\d+ Zeichen zu lang und wurde nach "
                                              u"\\d+ Zeichen abgeschnitten\\.$"_s)))
          << message.toStdString();
    }
    ASSERT_FALSE(no.isEmpty());
    bool found = false;
    for (const QJsonValue& value : dump.value(u"items"_s).toArray()) {
      const QJsonObject item = value.toObject();
      if (item.value(u"oz"_s).toString() != no) continue;
      found = true;
      const QString text = item.value(u"longText"_s).toString();
      EXPECT_TRUE(text.startsWith(u"Anfang"_s)) << text.left(80).toStdString();
      EXPECT_GT(text.size(), c.least);
      EXPECT_LE(text.size(), 1048576);
      EXPECT_FALSE(text.contains(u"ENDE"_s));
    }
    EXPECT_TRUE(found) << no.toStdString();
  }
}

// ---- bid and readback ----

struct RoundTrip {
  const char* name;
  QString fixture;  // the tender below testdata/
  QString tender;   // its name for the tool
  QString bid;      // the bid the tool writes
  QString prices;   // below testdata/gaebcheck/
};
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

// A number of a prices file, which may be a text or a JSON number.
QString NumberText(const QJsonValue& value) {
  return value.isString() ? value.toString() : QString::number(value.toDouble(), 'f', QLocale::FloatingPointShortest);
}

class RoundTripTest : public GaebCheckTest, public testing::WithParamInterface<RoundTrip> {
 protected:
  // Every value of the prices file, compared with the item of the same number in the read-back dump.
  static void ExpectItemValues(const QJsonObject& wanted, const QJsonObject& item) {
    const QString oz = wanted.value(u"oz").toString();
    SCOPED_TRACE(oz.toStdString());
    ASSERT_FALSE(item.isEmpty()) << "no item";
    const QJsonObject bid = item.value(u"bid").toObject();
    const auto amount = [](const QJsonValue& v) { return ParseAmount(NumberText(v)); };
    if (wanted.contains(u"up")) {
      EXPECT_EQ(amount(bid.value(u"up")), amount(wanted.value(u"up")));
    }
    if (wanted.contains(u"upComponents")) {
      const QJsonArray want = wanted.value(u"upComponents").toArray();
      const QJsonArray got = bid.value(u"upComponents").toArray();
      ASSERT_EQ(got.size(), want.size());
      for (qsizetype i = 0; i < want.size(); ++i) EXPECT_EQ(amount(got[i]), amount(want[i])) << "component " << i;
    }
    if (wanted.contains(u"quantity")) {
      EXPECT_EQ(ParseDecimal(bid.value(u"quantity").toString()), ParseDecimal(wanted.value(u"quantity").toString()));
    }
    if (wanted.contains(u"discount")) {
      const QJsonValue want = wanted.value(u"discount");
      const QJsonObject got = bid.value(u"discount").toObject();
      const QString kind = want.isObject() ? want.toObject().value(u"kind").toString() : u"percent"_s;
      const QString value = want.isObject() ? want.toObject().value(u"value").toString() : want.toString();
      EXPECT_EQ(got.value(u"kind").toString(), kind);
      EXPECT_EQ(ParseDecimal(got.value(u"value").toString()), ParseDecimal(value));
    }
    for (const QJsonValue& text : wanted.value(u"texts").toArray()) {
      const QString no = text.toObject().value(u"no").toString();
      QString got = u"<none>"_s;
      for (const QJsonValue& entry : bid.value(u"texts").toArray()) {
        if (entry.toObject().value(u"no").toString() == no) got = entry.toObject().value(u"value").toString();
      }
      EXPECT_EQ(got, text.toObject().value(u"value").toString()) << "text " << no.toStdString();
    }
    if (wanted.contains(u"note")) {
      EXPECT_EQ(bid.value(u"note").toString(), wanted.value(u"note").toString());
    }
  }
};

// What the bidder entered comes back from the written bid, value by value, with nothing left over.
TEST_P(RoundTripTest, ReadBackGivesBackEveryValueOfThePricesFile) {
  const RoundTrip& c = GetParam();
  const QString tender = Put(c.fixture, c.tender);
  const QString prices = Put(u"gaebcheck/"_s + c.prices, u"prices.json"_s);
  const Output saved = Run({u"bid"_s, tender, prices, c.bid});
  ASSERT_EQ(saved.code, kExitOk) << saved.err.constData();
  const QJsonObject report = Json(saved.out);
  EXPECT_TRUE(report.value(u"written").toBool());
  EXPECT_EQ(report.value(u"errors").toArray().size(), 0) << saved.out.constData();

  const Output read = Run({u"readback"_s, tender, c.bid});
  ASSERT_EQ(read.code, kExitOk) << read.err.constData();
  const QJsonObject dump = Json(read.out);
  const QJsonObject stats = dump.value(u"readBack").toObject();
  for (const char16_t* key : {u"notRead", u"notFound", u"readTwice", u"errors"})
    EXPECT_TRUE(stats.value(key).toArray().isEmpty()) << QString::fromUtf16(key).toStdString();

  const QJsonObject wanted = Json(testsupport::ReadTestData(u"gaebcheck/"_s + c.prices));
  const QJsonObject header = dump.value(u"header").toObject();
  EXPECT_EQ(header.value(u"bidder").toObject().value(u"name1"), wanted.value(u"bidder").toObject().value(u"name"));
  const QJsonValue vat = wanted.value(u"vat");
  EXPECT_EQ(ParseDecimal(header.value(u"vat").toString()), ParseDecimal(NumberText(vat)));
  QHash<QString, QJsonObject> items;
  for (const QJsonValue& item : dump.value(u"items").toArray())
    items.insert(item.toObject().value(u"oz").toString(), item.toObject());
  for (const QJsonValue& item : wanted.value(u"items").toArray())
    ExpectItemValues(item.toObject(), items.value(item.toObject().value(u"oz").toString()));
}

const RoundTrip kRoundTrips[] = {
    {"DAXML", u"gaebxml/tender-3.3.X83"_s, u"t.X83"_s, u"t.X84"_s, u"prices-daxml.json"_s},
    {"Gaeb2000", u"gaeb2000/bid-tender.P83"_s, u"t.P83"_s, u"t.P84"_s, u"prices-gaeb2000.json"_s},
    {"Gaeb90", u"gaeb90/bidtender.d83"_s, u"t.d83"_s, u"t.D84"_s, u"prices-gaeb90.json"_s},
    // numbers padded with blanks (" 1 1  10 "): the bid must keep them in their columns
    {"Gaeb90PaddedWithBlanks", u"gaebcheck/crosscheck/tender.d83"_s, u"t.d83"_s, u"t.D84"_s,
     u"prices-crosscheck.json"_s},
};
INSTANTIATE_TEST_SUITE_P(Formats, RoundTripTest, testing::ValuesIn(kRoundTrips),
                         [](const testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

// The reading device's statistics and the bid's values, as read back into the tender.
TEST_F(GaebCheckTest, ReadBackPrintsTheResultAndTheStatistics) {
  const Output output =
      Run({u"readback"_s, Put(u"gaebxml/tender-3.3.X83"_s, u"t.X83"_s), Put(u"gaebxml/bid-3.3.X84"_s, u"t.X84"_s)});
  EXPECT_EQ(output.code, kExitOk) << output.err.constData();
  const QByteArray expected = testsupport::ReadTestData(u"gaebcheck/readback-3.3.X84.json"_s);
  EXPECT_TRUE(output.out == expected) << FirstDifference(output.out, expected);
}

// ---- Tenders that bend the rules ----

// The items of a dump by number.
QHash<QString, QJsonObject> ItemsByNumber(const QJsonObject& dump) {
  QHash<QString, QJsonObject> items;
  for (const QJsonValue& item : dump.value(u"items").toArray())
    items.insert(item.toObject().value(u"oz").toString(), item.toObject());
  return items;
}
QString BidValue(const QJsonObject& item, const char16_t* key) {
  return item.value(u"bid").toObject().value(key).toString();
}

// Declared "11PPPPI", numbered "01.02.0010": the bid was refused with a critical mask error. The BQ
// is named "01" like its first section "01.", whose discount the tool refused as ambiguous.
// A bid of another program with a number twice (its writer lost an index letter) and one with a unit
// price of six places: the JSON lists the device's messages beside the statistics, with their kinds;
// a critical one makes the tool fail as a save with one does, after the JSON. The number given twice
// with two prices was a plain error and the run ended 0, though the title's total the bid states
// (697,40) showed that 01.0010.A lost its 55,00: both are critical now.
TEST_F(GaebCheckTest, ReadBackListsWhatTheBidChanged) {
  const QString tender = Put(u"gaebxml/readback-tender-3.3.X83"_s, u"t.X83"_s);
  struct Case {
    const char* name;
    QString bid;
    int code;
    QStringList messages;  // kind, then the message
    QString up_0020;       // what 01.0020. takes, and its total
    QString tp_0020;
  };
  const Case cases[] = {
      {"number twice",
       u"gaebxml/readback-duplicate-3.3.X84"_s,
       kExitFailed,
       {u"comment|Angebot eingelesen. Gelesene Einträge: 3, davon Positionen: 3. Nicht übernommen: 1, mehrfach "
        u"zugeordnet: 0. Einträge des LVs nicht im Angebot: 1."_s,
        u"criticalItemError|Gliederungsstufe 01.: Die Datei nennt als Summe 697,40, die gelesenen Werte ergeben "
        u"642,40."_s,
        u"criticalError|Position 01.0010. ist im Angebot mehrfach vorhanden: Es gilt der erste Eintrag (EP 10,00), der "
        u"weitere (EP 11,00) wurde nicht übernommen."_s,
        // 01.0010.A had no price before the bid either: counted, not named.
        u"comment|Nicht im Angebot gefunden und wie zuvor ohne Preis: 1 Position(en)."_s},
       u"22.12"_s,
       u"442.40"_s},
      {"six places",
       u"gaebxml/readback-places-3.3.X84"_s,
       kExitFailed,
       {u"comment|Angebot eingelesen. Gelesene Einträge: 3, davon Positionen: 3. Nicht übernommen: 0, mehrfach "
        u"zugeordnet: 0. Einträge des LVs nicht im Angebot: 0."_s,
        u"criticalItemError|Position 01.0020.: Der Wert \"22,123456\" (EP) des Angebots hat mehr Nachkommastellen als "
        u"das Projekt und wurde als 22,123 übernommen."_s},
       u"22.123"_s,
       u"442.46"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Output output = Run({u"readback"_s, tender, Put(c.bid, u"b.X84"_s)});
    EXPECT_EQ(output.code, c.code) << output.err.constData();
    const QJsonObject dump = Json(output.out);
    QStringList messages;
    for (const QJsonValue& error : dump.value(u"readBack"_s).toObject().value(u"errors"_s).toArray()) {
      messages << error.toObject().value(u"kind"_s).toString() + u'|' + error.toObject().value(u"message"_s).toString();
    }
    EXPECT_EQ(messages, c.messages);
    for (const QJsonValue& value : dump.value(u"items"_s).toArray()) {
      const QJsonObject item = value.toObject();
      if (item.value(u"oz"_s).toString() != u"01.0020."_s) continue;
      EXPECT_EQ(item.value(u"bid"_s).toObject().value(u"up"_s).toString(), c.up_0020);
      EXPECT_EQ(item.value(u"bid"_s).toObject().value(u"tp"_s).toString(), c.tp_0020);
    }
    if (c.code == kExitFailed) {
      EXPECT_TRUE(output.err.endsWith("Das Angebot \"b.X84\" wurde eingelesen, enthält aber kritische Fehler.\n"))
          << output.err.constData();
    } else {
      EXPECT_TRUE(output.err.isEmpty()) << output.err.constData();
    }
  }
}

TEST_F(GaebCheckTest, BidOfABreakdownItsNumbersDoNotFollowIsWrittenWithAWarning) {
  const QString tender = Put(u"gaebxml/bkdn-two-levels-3.3.X83"_s, u"t.X83"_s);
  const QString prices = PutBytes(u"p.json"_s, R"({"bidder": {"name": "Dachbau Roth", "street": "Am Hang 5",
      "zip": "55765", "city": "Birkenfeld"}, "items": [{"oz": "01.", "discount": "2"},
      {"oz": "01.02.0010.", "up": "25.5"}, {"oz": "01.02.0020.", "up": "140"}, {"oz": "", "discount": "1"}]})");
  const Output saved = Run({u"bid"_s, tender, prices, u"t.X84"_s});
  ASSERT_EQ(saved.code, kExitOk) << saved.err.constData();
  const QJsonObject report = Json(saved.out);
  EXPECT_TRUE(report.value(u"written").toBool());
  const QJsonArray errors = report.value(u"errors").toArray();
  EXPECT_TRUE(
      errors.contains(u"Die OZ-Maske \"11PPPPI\" der Ausschreibung passt nicht zu ihrer Nummerierung. "
                      u"Geschrieben wurde die aus der Nummerierung errechnete OZ-Maske \"1122PPPP\"."_s))
      << saved.out.constData();
  // Written, as "written" says, and not among the findings.
  EXPECT_FALSE(errors.contains(u"Die Datei wurde geschrieben"_s)) << saved.out.constData();

  const Output read = Run({u"readback"_s, tender, u"t.X84"_s});
  ASSERT_EQ(read.code, kExitOk) << read.err.constData();
  const QJsonObject dump = Json(read.out);
  for (const char16_t* key : {u"notRead", u"notFound", u"readTwice", u"errors"})
    EXPECT_TRUE(dump.value(u"readBack").toObject().value(key).toArray().isEmpty()) << read.out.constData();
  const QHash<QString, QJsonObject> items = ItemsByNumber(dump);
  EXPECT_EQ(BidValue(items.value(u"01.02.0010."_s), u"up"), u"25.50"_s) << read.out.constData();
  EXPECT_EQ(BidValue(items.value(u"01.02.0020."_s), u"up"), u"140.00"_s);
  EXPECT_EQ(items.value(u"01."_s).value(u"kind").toString(), u"section"_s);
  EXPECT_EQ(items.value(u"01."_s).value(u"bid").toObject().value(u"discount").toObject().value(u"value"), u"2"_s);
  EXPECT_EQ(items.value(u"01."_s).value(u"bid").toObject().value(u"total"), u"4180.00"_s);
  // The BQ itself, named "01", by the empty number.
  EXPECT_EQ(items.value(u"01"_s).value(u"kind").toString(), u"bq"_s);
  EXPECT_EQ(items.value(u"01"_s).value(u"bid").toObject().value(u"discount").toObject().value(u"value"), u"1"_s);
}

// A free quantity with the predefined quantity 10 and no quantity: a bid stating 300.00 for it and a
// BQ total including it read back 300.00 short.
TEST_F(GaebCheckTest, FreeQuantityReadsBackWithTheTotalTheBidStates) {
  const QString tender = Put(u"gaebxml/free-quantity-3.3.X83"_s, u"t.X83"_s);
  const Output read = Run({u"readback"_s, tender, Put(u"gaebxml/free-quantity-3.3.X84"_s, u"b.X84"_s)});
  ASSERT_EQ(read.code, kExitOk) << read.err.constData();
  QHash<QString, QJsonObject> items = ItemsByNumber(Json(read.out));
  EXPECT_EQ(BidValue(items.value(u"01.0020."_s), u"quantity"), u"10"_s) << read.out.constData();
  EXPECT_EQ(BidValue(items.value(u"01.0020."_s), u"tp"), u"300.00"_s);
  EXPECT_EQ(BidValue(items.value(u"LV-41"_s), u"total"), u"1300.00"_s);

  // The tool's own bid carries the quantity it computes with and reads back the same.
  const QString prices = PutBytes(u"p.json"_s, R"({"bidder": {"name": "Pflasterbau Jung", "street": "Am Bach 2",
      "zip": "55765", "city": "Birkenfeld"},
      "items": [{"oz": "01.0010.", "up": "20"}, {"oz": "01.0020.", "up": "30"}]})");
  const Output saved = Run({u"bid"_s, tender, prices, u"t.X84"_s});
  ASSERT_EQ(saved.code, kExitOk) << saved.err.constData();
  const Output again = Run({u"readback"_s, tender, u"t.X84"_s});
  ASSERT_EQ(again.code, kExitOk) << again.err.constData();
  items = ItemsByNumber(Json(again.out));
  EXPECT_EQ(BidValue(items.value(u"01.0020."_s), u"tp"), u"300.00"_s) << again.out.constData();
  EXPECT_EQ(BidValue(items.value(u"LV-41"_s), u"total"), u"1300.00"_s);
}

// The GAEB 90 writer rejects a unit price too wide for its field only at the end of its walk.
TEST_F(GaebCheckTest, FailedBidKeepsTheOldFile) {
  const QString tender = Put(u"gaeb90/bidtender.d83"_s, u"t.d83"_s);
  PutBytes(u"t.D84"_s, "alter Stand");
  const QString prices =
      PutBytes(u"p.json"_s, R"({"bidder": {"name": "X"}, "items": [{"oz": "01.02.0020.", "up": "123000000"}]})");
  const Output output = Run({u"bid"_s, tender, prices, u"t.D84"_s});
  EXPECT_EQ(output.code, kExitFailed);
  EXPECT_EQ(Read(u"t.D84"_s), "alter Stand");
  EXPECT_FALSE(Json(output.out).value(u"written").toBool(true));
  EXPECT_TRUE(output.err.contains("123000000")) << output.err.constData();
  EXPECT_TRUE(output.err.contains("wurde nicht geschrieben")) << output.err.constData();
}

// A prices file the tender cannot take is refused before anything is written.
TEST_F(GaebCheckTest, RefusesPricesTheTenderCannotTake) {
  struct Case {
    QByteArray prices;
    QByteArray message;  // part of standard error
  };
  const Case cases[] = {
      // what the items take
      {R"({"items": [{"oz": "9.9.", "up": "1"}]})",
       "keine Position und keinen Abschnitt mit der Ordnungszahl \"9.9.\""},
      {R"({"items": [{"oz": "01.02.", "up": "1"}]})", "\"01.02.\" nimmt keinen Einheitspreis an."},
      {R"({"items": [{"oz": "01.02.0010.", "up": "1"}]})", "Summe seiner Anteile"},
      {R"({"items": [{"oz": "01.02.0010.", "upComponents": ["1", "2", "3", "4"]}]})", "keinen 4. Einheitspreisanteil"},
      {R"({"items": [{"oz": "01.02.0020.", "quantity": "1"}]})", "keine freie Menge"},
      {R"({"items": [{"oz": "01.02.0020.", "discount": {"kind": "amount", "value": "5"}}]})",
       "nur ein Nachlass in Prozent"},
      {R"({"items": [{"oz": "01.02.0010.", "texts": [{"no": "7", "value": "x"}]}]})",
       "keine Textergänzung des Bieters mit der Nummer \"7\""},
      {R"({"items": [{"oz": "01.02.0020.", "texts": [{"no": "1", "value": "x"}]}]})",
       "keine Textergänzungen eintragen"},
      {R"({"items": [{"oz": "01.02.0020.", "note": "x"}]})", "keine Anmerkung"},
      {R"({"items": [{"oz": "01.02.0020.", "up": "1"}]})", "fehlt der Name des Bieters"},
      // the file itself
      {R"({"items": [{"oz": "01.02.0020.", "up": "12,5"}]})", "\"12,5\" in \"items[0].up\" ist kein Betrag"},
      {R"({"items": [{"oz": "01.02.0020.", "up": "0.00001"}]})", "höchstens vier Nachkommastellen"},
      {R"({"items": [{"oz": "01.02.0020.", "preis": "1"}]})", "unbekannten Eintrag \"items[0].preis\""},
      {R"({"items": [{"oz": "01.02.0020.", "discount": {"kind": "rabatt", "value": "1"}}]})", "items[0].discount.kind"},
      {R"({"items": {"oz": "01.02.0020."}})", "\"items\" eine Liste"},
      {R"({"items": [)", "kein gültiges JSON"},
      {R"([])", "ein Objekt"},
  };
  const QString tender = Put(u"gaeb90/bidtender.d83"_s, u"t.d83"_s);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prices.constData());
    const Output output = Run({u"bid"_s, tender, PutBytes(u"p.json"_s, c.prices), u"t.D84"_s});
    EXPECT_EQ(output.code, kExitFailed);
    EXPECT_TRUE(output.err.contains(c.message)) << output.err.constData();
    EXPECT_FALSE(Exists(u"t.D84"_s));
  }
}

// ---- print ----

// The long and the short list of a tender, alone and with a bid read back.
TEST_F(GaebCheckTest, PrintWritesTheListsOfATenderAndOfItsBid) {
  Put(QStringLiteral("gaebxml/tender-3.3.X83"), QStringLiteral("tender.X83"));
  Put(QStringLiteral("gaebxml/bid-3.3.X84"), QStringLiteral("bid.X84"));
  for (const char* kind : {"--long", "--short"}) {
    SCOPED_TRACE(kind);
    for (const bool with_bid : {false, true}) {
      QStringList args{QStringLiteral("print"), QStringLiteral("tender.X83")};
      if (with_bid) args << QStringLiteral("--bid") << QStringLiteral("bid.X84");
      args << QString::fromLatin1(kind) << QStringLiteral("out.rtf");
      const Output output = Run(args);
      ASSERT_EQ(output.code, kExitOk) << output.err.constData();
      const QByteArray rtf = Read(QStringLiteral("out.rtf"));
      EXPECT_TRUE(rtf.startsWith("{\\rtf1")) << rtf.left(100).constData();
      EXPECT_TRUE(rtf.endsWith('}'));
      EXPECT_TRUE(rtf.contains("Gesamt brutto"));
    }
  }
}

// A bid whose building-data addition came as RTF printed it as its code ("Erzeugnis {\rtf1\ansi..."),
// escaped into the page; both lists print each addition as its text.
TEST_F(GaebCheckTest, PrintShowsTheAdditionsOfABidAsText) {
  Put(u"gaebxml/additions-3.3.X83"_s, u"tender.X83"_s);
  Put(u"gaebxml/additions-3.3.X84"_s, u"bid.X84"_s);
  struct Case {
    const char* kind;
    const char* addition;  // the short list holds plain text
  };
  for (const Case& c :
       {Case{"--long", "Plattentyp: {\\b Knauf} Diamant"}, Case{"--short", "Plattentyp: Knauf Diamant"}}) {
    SCOPED_TRACE(c.kind);
    const Output output =
        Run({u"print"_s, u"tender.X83"_s, u"--bid"_s, u"bid.X84"_s, QString::fromLatin1(c.kind), u"out.rtf"_s});
    ASSERT_EQ(output.code, kExitOk) << output.err.constData();
    const QByteArray rtf = Read(u"out.rtf"_s);
    EXPECT_FALSE(rtf.contains("\\\\rtf1")) << rtf.constData();
    EXPECT_TRUE(rtf.contains(c.addition)) << rtf.constData();
    EXPECT_TRUE(rtf.contains("Fermacell")) << rtf.constData();
  }
}

// A building-data addition the bidder filled in lost the tender's words after it in the long list of a
// bid read back ("vom Bieter einzutragen."): the list filled the filled text in once more. Each list
// keeps the tender's words around the additions, each value in its own addition, in the three formats.
TEST_F(GaebCheckTest, PrintOfABidKeepsTheTendersWordsAroundItsAdditions) {
  const struct {
    const char* tender;
    const char* file;
    const char* bid;
    const char* a;  // the building-data position
    const char* b;  // the ordinary one
  } cases[] = {
      {"gaebxml/bidder-additions-3.3.X83", "t.X83", "b.X84", "01.0010.", "01.0020."},
      {"gaeb2000/bidder-additions.P83", "t.P83", "b.P84", "01.0010.", "01.0020."},
      {"gaeb90/bidder-additions.d83", "t.d83", "b.d84", "01.02.0010.", "01.02.0020."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Put(QString::fromLatin1(c.tender), QString::fromLatin1(c.file));
    PutBytes(u"prices.json"_s, QByteArray(R"({"bidder": {"name": "Bau GmbH", "zip": "10115"}, "items": [)") +
                                   R"({"oz": ")" + c.a + R"(", "texts": [{"no": "7", "value": "Klinker rot"}]},)" +
                                   R"({"oz": ")" + c.b + R"(", "texts": [{"no": "2", "value": "Recycling RC"}]}]})");
    const Output bid = Run({u"bid"_s, QString::fromLatin1(c.file), u"prices.json"_s, QString::fromLatin1(c.bid)});
    ASSERT_EQ(bid.code, kExitOk) << bid.out.constData() << bid.err.constData();
    for (const char* kind : {"--long", "--short"}) {
      SCOPED_TRACE(kind);
      const Output print = Run({u"print"_s, QString::fromLatin1(c.file), u"--bid"_s, QString::fromLatin1(c.bid),
                                QString::fromLatin1(kind), u"out.rtf"_s});
      ASSERT_EQ(print.code, kExitOk) << print.err.constData();
      const QByteArray rtf = Read(u"out.rtf"_s);
      const qsizetype a = rtf.indexOf("Klinker rot");
      const qsizetype b = rtf.indexOf("Recycling RC");
      ASSERT_GE(a, 0) << rtf.constData();
      ASSERT_GE(b, 0) << rtf.constData();
      // The value stands after its lead-in, in place of the placeholder.
      const qsizetype lead = rtf.lastIndexOf("Erzeugnis", a);
      EXPECT_GE(lead, 0) << rtf.constData();
      EXPECT_FALSE(rtf.mid(lead, a - lead).contains("....")) << rtf.constData();
      if (kind == std::string("--long")) {
        const qsizetype after_a = rtf.indexOf("vom Bieter einzutragen.");
        EXPECT_GT(after_a, a) << rtf.constData();
        EXPECT_LT(after_a, b) << rtf.constData();
        EXPECT_FALSE(rtf.mid(a, after_a - a).contains("....")) << rtf.constData();
        // The tendering party's addition keeps its value, the bidder's takes the bidder's after it.
        const qsizetype owner = rtf.indexOf("Kies-Sand-Gemisch 0/32");
        EXPECT_GT(owner, a) << rtf.constData();
        EXPECT_LT(owner, b) << rtf.constData();
        EXPECT_GT(rtf.indexOf("verdichten.", b), b) << rtf.constData();
      }
    }
  }
}

// A DA XML text whose paragraph carries CSS margins of several centimetres prints in its column: the
// indents of the long list's text style (20 mm left, the rest of the 98 mm column right) grow by
// at most the bounded share of the column (about 15 mm left, 5 mm right).
TEST_F(GaebCheckTest, PrintBoundsTheMarginsOfATendersText) {
  QByteArray tender = testsupport::ReadTestData(u"gaebxml/tender-3.3.X83"_s);
  const QByteArray paragraph = "<p><span>Boden der Klasse 3";
  ASSERT_TRUE(tender.contains(paragraph));
  tender.replace(paragraph, "<p style=\"margin-left:7cm;margin-right:5cm;text-indent:-1cm\"><span>Boden der Klasse 3");
  PutBytes(u"margins.X83"_s, tender);
  const Output output = Run({u"print"_s, u"margins.X83"_s, u"--long"_s, u"out.rtf"_s});
  ASSERT_EQ(output.code, kExitOk) << output.err.constData();
  const QByteArray rtf = Read(u"out.rtf"_s);
  ASSERT_TRUE(rtf.contains("Boden der Klasse 3"));
  const QRegularExpression indent(u"\\\\(li|ri|fi)(-?\\d+)"_s);
  int words = 0;
  for (auto it = indent.globalMatch(QString::fromLatin1(rtf)); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const int value = m.captured(2).toInt();
    const QString word = m.captured(1);
    ++words;
    if (word == u"li") {
      EXPECT_LE(value, 1133 + 850) << "\\li" << value;
    }
    if (word == u"ri") {
      EXPECT_LE(value, 2948 + 290) << "\\ri" << value;
    }
    if (word == u"fi") {
      EXPECT_GE(value, -850) << "\\fi" << value;
    }
  }
  EXPECT_GT(words, 0);
}

TEST_F(GaebCheckTest, PrintRefusesWrongCallsAndUnreadableFilesWithAGermanMessage) {
  Put(QStringLiteral("gaebxml/tender-3.3.X83"), QStringLiteral("tender.X83"));
  Put(QStringLiteral("gaebxml/bid-3.3.X84"), QStringLiteral("bid.X84"));
  struct Case {
    QStringList args;
    int code;
    QByteArray message;
  };
  const Case cases[] = {
      {{u"print"_s, u"tender.X83"_s, u"out.rtf"_s}, kExitUsage, "Aufruf:"},
      {{u"print"_s, u"fehlt.X83"_s, u"--long"_s, u"out.rtf"_s}, kExitFailed, "fehlt.X83"},
      {{u"print"_s, u"bid.X84"_s, u"--long"_s, u"out.rtf"_s}, kExitFailed, "bid.X84"},
      {{u"print"_s, u"tender.X83"_s, u"--bid"_s, u"fehlt.X84"_s, u"--long"_s, u"out.rtf"_s}, kExitFailed, "fehlt.X84"},
      {{u"print"_s, u"tender.X83"_s, u"--long"_s, u"fehlt/out.rtf"_s}, kExitFailed, "fehlt/out.rtf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(u' ').toStdString());
    const Output output = Run(c.args);
    EXPECT_EQ(output.code, c.code);
    EXPECT_TRUE(output.err.contains(c.message)) << output.err.constData();
  }
  EXPECT_FALSE(Exists(u"out.rtf"_s));
}

}  // namespace
}  // namespace gaebcheck
