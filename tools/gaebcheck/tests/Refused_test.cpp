// The tool on files that must not open: tenders cut short or damaged, a tender whose reading reports
// a critical error and a cut bid. It exits with 1 and says why, and prints no result.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "testsupport/CutFile.h"
#include "testsupport/TestSupport.h"

namespace gaebcheck_refused_test {

using namespace Qt::StringLiterals;

struct Result {
  int code = -1;  // -1: the tool did not end normally
  QByteArray out;
  QString err;
};

// Runs the built tool in `folder` with `args`.
Result RunTool(const testsupport::TempFolder& folder, const QStringList& args) {
  QProcess process;
  process.setWorkingDirectory(folder.Path());
  process.start(QStringLiteral(GAEBCHECK_PATH), args);
  Result result;
  if (!process.waitForFinished(120000)) {
    process.kill();
    process.waitForFinished();
    return result;
  }
  result.out = process.readAllStandardOutput();
  result.err = QString::fromUtf8(process.readAllStandardError());
  if (process.exitStatus() == QProcess::NormalExit) result.code = process.exitCode();
  return result;
}

// The first `count` lines of a fixture of testdata/.
QByteArray FirstLines(const QString& fixture, int count) {
  return testsupport::FirstLines(testsupport::ReadTestData(fixture), count);
}

TEST(GaebCheckRefused, DamagedAndCriticalTendersExitWithOneAndSayWhy) {
  testsupport::TempFolder folder;
  const QByteArray xml = testsupport::ReadTestData(QStringLiteral("gaebxml/tender-3.3.X83"));
  QByteArray deep = xml;
  QByteArray nested;
  for (int i = 0; i < 250; ++i) nested += "<BoQCtgy RNoPart=\"9\"><BoQBody>";
  for (int i = 0; i < 250; ++i) nested += "</BoQBody></BoQCtgy>";
  deep.insert(deep.indexOf("<BoQBody>") + 9, nested);
  folder.Write(QStringLiteral("cut.P83"), FirstLines(QStringLiteral("gaeb2000/tender.P83"), 99));
  folder.Write(QStringLiteral("cut.d83"), FirstLines(QStringLiteral("gaeb90/tender.d83"), 20));
  folder.Write(QStringLiteral("cut.X83"), xml.left(xml.indexOf("<BoQBody>") + 5));
  folder.Write(QStringLiteral("deep.X83"), deep);
  struct Case {
    QString file;
    QStringList lines;  // each a line of what the tool says, in order
  };
  const Case cases[] = {
      {QStringLiteral("cut.P83"),
       {QStringLiteral("Die Datei \"cut.P83\" ist unvollständig oder beschädigt. Das Lesen endete in Zeile 99: Der "
                       "Abschnitt \"LVBereich\" wird nicht abgeschlossen.")}},
      {QStringLiteral("cut.d83"),
       {QStringLiteral("Die Datei \"cut.d83\" ist unvollständig oder beschädigt. Das Lesen endete in Zeile 20: Der "
                       "Endesatz 99 fehlt.")}},
      {QStringLiteral("deep.X83"),
       {QStringLiteral("Die Datei ist zu tief verschachtelt (mehr als 200 Ebenen) und wurde nicht weiter gelesen."),
        QStringLiteral("Die Datei \"deep.X83\" wurde wegen kritischer Fehler nicht geöffnet.")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    const Result result = RunTool(folder, {QStringLiteral("dump"), c.file});
    EXPECT_EQ(result.code, 1);
    EXPECT_TRUE(result.out.isEmpty()) << result.out.left(200).constData();
    EXPECT_EQ(result.err.trimmed().split(u'\n'), c.lines) << result.err.toStdString();
  }
  const Result cut_xml = RunTool(folder, {QStringLiteral("dump"), QStringLiteral("cut.X83")});
  EXPECT_EQ(cut_xml.code, 1);
  // Cut short: the file ends before the document is complete (no end tag fails to match).
  EXPECT_TRUE(
      cut_xml.err.startsWith(u"Die Datei \"cut.X83\" ist unvollständig oder beschädigt. Das Lesen endete in Zeile "))
      << cut_xml.err.toStdString();
  EXPECT_TRUE(cut_xml.err.trimmed().endsWith(u": Die Datei endet, bevor das XML-Dokument vollständig ist."))
      << cut_xml.err.toStdString();
}

TEST(GaebCheckRefused, ACutBidIsNotReadBack) {
  testsupport::TempFolder folder;
  folder.Write(QStringLiteral("tender.X83"), testsupport::ReadTestData(QStringLiteral("gaebxml/tender-3.3.X83")));
  const QByteArray bid = testsupport::ReadTestData(QStringLiteral("gaebxml/bid-3.3.X84"));
  folder.Write(QStringLiteral("cut.X84"), bid.left(bid.size() / 2));
  const Result result =
      RunTool(folder, {QStringLiteral("readback"), QStringLiteral("tender.X83"), QStringLiteral("cut.X84")});
  EXPECT_EQ(result.code, 1);
  EXPECT_TRUE(result.out.isEmpty());
  EXPECT_TRUE(
      result.err.startsWith(u"Die Datei \"cut.X84\" ist unvollständig oder beschädigt. Das Lesen endete in Zeile "))
      << result.err.toStdString();
  EXPECT_TRUE(result.err.trimmed().endsWith(u": Die Datei endet, bevor das XML-Dokument vollständig ist."))
      << result.err.toStdString();
}

// The program's own bids with a block of 400 zero bytes in the middle, as a crash or a bad disk
// leaves it: GAEB 2000 and GAEB 90 read back with exit 0, four positions silently without their
// prices. Each format refuses such a bid as damaged, with its line, and takes nothing of it.
TEST(GaebCheckRefused, ABidWithABlockOfZeroBytesIsNotReadBack) {
  struct Case {
    const char* format;
    QString tender_fixture, tender, prices, bid;
    QString reason;  // the end of the message; empty: the format's own (DA XML's parser)
  };
  const Case cases[] = {
      {"GAEB 2000", u"gaeb2000/bid-tender.P83"_s, u"t.P83"_s, u"gaebcheck/prices-gaeb2000.json"_s, u"t.P84"_s,
       u"Die Zeile enthält Nullbytes."_s},
      {"GAEB 90", u"gaeb90/bidtender.d83"_s, u"t.d83"_s, u"gaebcheck/prices-gaeb90.json"_s, u"t.D84"_s,
       u"Die Zeile enthält Nullbytes."_s},
      {"DA XML", u"gaebxml/tender-3.3.X83"_s, u"t.X83"_s, u"gaebcheck/prices-daxml.json"_s, u"t.X84"_s, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    testsupport::TempFolder folder;
    folder.Write(c.tender, testsupport::ReadTestData(c.tender_fixture));
    folder.Write(u"prices.json"_s, testsupport::ReadTestData(c.prices));
    const Result saved = RunTool(folder, {u"bid"_s, c.tender, u"prices.json"_s, c.bid});
    ASSERT_EQ(saved.code, 0) << saved.err.toStdString();
    QFile file(folder.File(c.bid));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const testsupport::ZeroBlock zeros = testsupport::WithZeroBlock(file.readAll());
    const int line = zeros.line;
    const QString damaged = u"z"_s + c.bid;
    folder.Write(damaged, zeros.bytes);
    const Result result = RunTool(folder, {u"readback"_s, c.tender, damaged});
    EXPECT_EQ(result.code, 1);
    EXPECT_TRUE(result.out.isEmpty()) << result.out.left(200).constData();
    const QString message = result.err.trimmed();
    EXPECT_TRUE(message.startsWith(u"Die Datei \""_s + damaged + u"\" ist "_s)) << message.toStdString();
    EXPECT_TRUE(message.contains(u"beschädigt"_s)) << message.toStdString();
    EXPECT_TRUE(message.contains(u"Zeile %1"_s.arg(line))) << message.toStdString();
    if (!c.reason.isEmpty()) {
      EXPECT_EQ(message, u"Die Datei \""_s + damaged + u"\" ist unvollständig oder beschädigt. Das Lesen endete in "_s +
                             u"Zeile %1: "_s.arg(line) + c.reason);
    }
  }
}

}  // namespace gaebcheck_refused_test
