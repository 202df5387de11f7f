// Files cut short or broken in transfer: each reader refuses them whole, with a German message that
// says where reading stopped, instead of opening a part of the tender; what a reader leaves out of a
// file it opens is reported.
#include <gtest/gtest.h>

#include <functional>

#include <QFile>
#include <QRegularExpression>

#include "foundation/Stream.h"
#include "foundation/Utils.HierPars.h"
#include "gaeb/RUZU.Proj.BQ.Dev.Errors.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB.XML.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB._2000.h"
#include "gaeb/RUZU.Proj.BQ.Dev.GAEB._90.h"
#include "gaeb/internal/XmlTextsAhead.h"
#include "model/tests/BQFixture.h"
#include "testsupport/CutFile.h"
#include "testsupport/TestSupport.h"
#include "text/RTFContainer.h"

namespace gaeb_incomplete_test {

using namespace Qt::StringLiterals;

using testsupport::FirstLines;

// `bytes` up to and without the first occurrence of `marker`.
QByteArray CutBefore(const QByteArray& bytes, const QByteArray& marker) {
  const qsizetype at = bytes.indexOf(marker);
  return at < 0 ? bytes : bytes.left(at);
}

class IncompleteFileTest : public BQTest {
 protected:
  QString Put(const QString& name, const QByteArray& bytes) { return folder_.Write(name, bytes); }

  // What the header probe of the registered devices says about the file: the damage message, or
  // empty when a device recognised it (`kind`) or none did.
  QString Probe(const QString& file, TGAEBKind* kind = nullptr) {
    const GAEBProbeResult result = ProbeGAEBFile(&Project(), file);
    if (kind != nullptr) *kind = result.kind;
    return result.damaged;
  }

  // The message a full read of the file raises as damaged; empty when it raised nothing.
  template <class Device>
  QString ReadRaises(const QString& file) {
    Device device(&Project());
    try {
      (void)device.ReadHeader(file);  // as the controller's probe does before the device reads
      device.SetFileName(file);
      (void)device.ReadBQ();
    } catch (const EGAEBFileDamaged& e) {
      EXPECT_EQ(BQs().Count(), 0) << "a part of the tender stayed in the project";
      return e.Message();
    }
    return {};
  }

  // Positions and markup items of the GAEB 2000 tender fixture as it stands.
  int FixturePositions() {
    TGAEB2000Device device(&Project());
    device.SetFileName(
        Put(QStringLiteral("fixture.P83"), testsupport::ReadTestData(QStringLiteral("gaeb2000/tender.P83"))));
    TBQItem* bq = device.ReadBQ();
    return bq == nullptr ? -1 : bq->GetTotalKindCount(TItemKinds{ikPosition, ikMarkup});
  }

  testsupport::TempFolder folder_;
};

// Every refusal names the file, says it is incomplete or damaged and where reading ended.
void ExpectRefusal(const QString& message, const QString& file, int line, const QString& reason) {
  EXPECT_TRUE(message.startsWith(u"Die Datei \""_s + file + u"\" ist unvollständig oder beschädigt."_s))
      << message.toStdString();
  EXPECT_TRUE(message.contains(QStringLiteral("Das Lesen endete in Zeile %1:").arg(line))) << message.toStdString();
  EXPECT_TRUE(message.contains(reason)) << message.toStdString();
}

// ---- Files that are no text ----

// Bytes the process has read through read calls so far; -1 where the system does not count them.
int64_t BytesReadSoFar() {
  QFile io(QStringLiteral("/proc/self/io"));
  if (!io.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : io.readAll().split('\n')) {
    if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
  }
  return -1;
}

// A 2 GB file of zero bytes with a GAEB extension was read whole by each format's probe before it was
// refused. Each decides from the file's start; a file that is no text, or no GAEB text, is refused
// having read a few kilobytes of it.
TEST_F(IncompleteFileTest, AFileThatIsNoGAEBTextIsRefusedFromItsStart) {
  if (BytesReadSoFar() < 0) GTEST_SKIP() << "the system does not count the bytes read";
  struct Case {
    const char* name;
    QString file;
  };
  QFile zeros(folder_.File(QStringLiteral("nullen.X83")));
  ASSERT_TRUE(zeros.open(QIODevice::WriteOnly));
  ASSERT_TRUE(zeros.resize(qint64{64} << 20));  // a hole in the file system: no disk space, all zeros
  zeros.close();
  QByteArray lines;
  while (lines.size() < 8 << 20) lines += "Eine Zeile Text, die zu keinem GAEB-Format geh\xF6rt.\r\n";
  const Case cases[] = {
      {"64 MB of zero bytes", zeros.fileName()},
      {"8 MB of text of no format", Put(QStringLiteral("text.P83"), lines)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t before = BytesReadSoFar();
    TGAEBKind kind = gkD83;
    EXPECT_EQ(Probe(c.file, &kind), QString());
    EXPECT_EQ(kind, gkUnknown);
    EXPECT_LT(BytesReadSoFar() - before, 256 * 1024);
  }
  // A real file with a stray control byte before its start is still taken, also when it is long.
  const QByteArray tender = testsupport::ReadTestData(QStringLiteral("gaebxml/tender-3.3.X83"));
  const QByteArray stray = "\x1A" + tender + "<!-- " + QByteArray(100000, '-').replace("--", "- ") + " -->";
  TGAEBKind kind = gkUnknown;
  EXPECT_EQ(Probe(Put(QStringLiteral("stray.X83"), stray), &kind), QString());
  EXPECT_EQ(kind, gkD83);
}

// ---- GAEB 2000 ----

TEST_F(IncompleteFileTest, Gaeb2000CutOrUnbalancedIsRefusedWhole) {
  const QByteArray whole = testsupport::ReadTestData(QStringLiteral("gaeb2000/tender.P83"));
  struct Case {
    const char* name;
    QByteArray bytes;
    int line;
    QString reason;
  };
  QByteArray renamed = whole;
  renamed.replace("      #end[LVInfo]", "      #end[LVInfx]");
  const int lv_info_end = int(CutBefore(whole, "      #end[LVInfo]").count('\n')) + 1;
  // 400 zero bytes in the middle, as a crash or a bad disk leaves them: the sections around them
  // stayed balanced, a value lost its text.
  QByteArray zeros = whole;
  const qsizetype zeros_at = whole.indexOf("[Kurztext]Baustelle einrichten[end]") + 12;
  zeros.replace(zeros_at, 400, QByteArray(400, '\0'));
  const int zeros_line = int(whole.left(zeros_at).count('\n')) + 1;
  // Zero bytes inside a value alone: the tender opened with them in its short text.
  QByteArray few_zeros = whole;
  few_zeros.replace(zeros_at + 4, 6, QByteArray(6, '\0'));
  const Case cases[] = {
      // Cut after the second position of the first section: the sections around it stay open.
      {"cut between positions", FirstLines(whole, 99), 99,
       QStringLiteral("Der Abschnitt \"LVBereich\" wird nicht abgeschlossen.")},
      // Cut inside a value.
      {"cut inside a value", CutBefore(whole, "[end]\r\n            #end[Beschreibung]"), 86,
       QStringLiteral("endet nicht mit \"[end]\"")},
      // Everything there but the document's own closing line.
      {"without the closing line", CutBefore(whole, "#end[GAEB]"), int(whole.count('\n')) - 1,
       QStringLiteral("Der Abschnitt \"GAEB\" wird nicht abgeschlossen.")},
      {"a block closed by another name", renamed, lv_info_end,
       QStringLiteral("\"#end[LVInfx]\" schließt den Abschnitt \"LVInfo\" nicht ab.")},
      {"400 zero bytes", zeros, zeros_line, QStringLiteral("Die Zeile enthält Nullbytes.")},
      {"zero bytes in a short text", few_zeros, zeros_line, QStringLiteral("Die Zeile enthält Nullbytes.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = Put(QStringLiteral("cut.P83"), c.bytes);
    ExpectRefusal(Probe(file), file, c.line, c.reason);
    ExpectRefusal(ReadRaises<TGAEB2000Device>(file), file, c.line, c.reason);
  }
  // The whole file opens.
  const QString file = Put(QStringLiteral("whole.P83"), whole);
  TGAEBKind kind = gkUnknown;
  EXPECT_EQ(Probe(file, &kind), QString());
  EXPECT_EQ(kind, gkD83);
}

TEST_F(IncompleteFileTest, Gaeb2000SectionsNestedTooDeepAreLeftOutWithAnItemError) {
  // 1,500 sections in one position's text block: the parser keeps 1,000 levels and passes over the
  // rest, which is named with the position and the line where it began; the sections after it read.
  QByteArray bytes = testsupport::ReadTestData(QStringLiteral("gaeb2000/tender.P83"));
  QByteArray deep;
  const int depth = 1500;
  for (int i = 0; i < depth; ++i) deep += "#begin[Tief]\r\n";
  for (int i = 0; i < depth; ++i) deep += "#end[Tief]\r\n";
  const QByteArray anchor = "            #end[Beschreibung]\r\n          #end[Position]";
  const qsizetype at = bytes.indexOf(anchor);
  ASSERT_GE(at, 0);
  // The text block of the position lies at level 6 below the root (level 0): levels 7 to 999 are
  // kept, the first section left out is the 994th.
  const int kept = kMaxEntryLevel - 1 - 6;
  const int line = int(bytes.left(at).count('\n')) + 1 + kept;
  bytes.insert(at, deep);
  TGAEB2000Device device(&Project());
  device.SetFileName(Put(QStringLiteral("deep.P83"), bytes));
  QStringList reported;
  device.SetOnVerifyError([&](TProjectDevice&, TItemErrors& errors) {
    for (int i = 0; i < errors.FullCount(); ++i) reported << errors.GetItem(i).Error();
  });
  TBQItem* bq = device.ReadBQ();
  ASSERT_NE(bq, nullptr);
  EXPECT_EQ(device.Errors().CriticalCount(), 0);
  // The fixture's own unreadable quantity is reported as ever; the sections left out once.
  reported = reported.filter(QStringLiteral("Ebenen"));
  ASSERT_EQ(reported.size(), 1) << reported.join(u'\n').toStdString();
  EXPECT_TRUE(reported[0].contains(u"Position 01.02.0010.")) << reported[0].toStdString();
  EXPECT_TRUE(reported[0].contains(QStringLiteral("tiefer als 1000 Ebenen"))) << reported[0].toStdString();
  EXPECT_TRUE(reported[0].contains(QStringLiteral("%1 Abschnitte ab Zeile %2 fehlen").arg(depth - kept).arg(line)))
      << reported[0].toStdString();
  // Everything after the deep block is there: the last position and the closing remark.
  EXPECT_EQ(bq->GetTotalKindCount(TItemKinds{ikPosition, ikMarkup}), FixturePositions());
}

// ---- GAEB 90 ----

TEST_F(IncompleteFileTest, Gaeb90TenderNeedsItsEndRecordAndItsCount) {
  const QByteArray whole = testsupport::ReadTestData(QStringLiteral("gaeb90/tender.d83"));
  const int lines = int(whole.count('\n'));
  QByteArray counted = whole;
  const qsizetype end = counted.lastIndexOf("\r\n99");
  ASSERT_GE(end, 0);
  counted.replace(end + 2 + 69, 5, "00002");
  QByteArray overcounted = counted;
  overcounted.replace(end + 2 + 69, 5, "00005");

  const QString cut = Put(QStringLiteral("cut.d83"), FirstLines(whole, 20));
  ExpectRefusal(ReadRaises<TGaeb90Device>(cut), cut, 20, QStringLiteral("Der Endesatz 99 fehlt."));
  // The probe reads the header only: the tender's end is checked when it is read.
  TGAEBKind kind = gkUnknown;
  EXPECT_EQ(Probe(cut, &kind), QString());
  EXPECT_EQ(kind, gkD83);

  const QString over = Put(QStringLiteral("over.d83"), overcounted);
  ExpectRefusal(ReadRaises<TGaeb90Device>(over), over, lines,
                QStringLiteral("Der Endesatz 99 nennt 5 Positionen, gelesen wurden 2."));
  // A count that fits, and a blank one, open.
  EXPECT_EQ(ReadRaises<TGaeb90Device>(Put(QStringLiteral("counted.d83"), counted)), QString());
  EXPECT_EQ(ReadRaises<TGaeb90Device>(Put(QStringLiteral("whole.d83"), whole)), QString());
}

TEST_F(IncompleteFileTest, Gaeb90BidWithoutItsEndRecordIsRefusedByTheProbe) {
  const QByteArray whole = testsupport::ReadTestData(QStringLiteral("gaeb90/golden/bid.d84"));
  const QString cut = Put(QStringLiteral("cut.d84"), FirstLines(whole, 12));
  ExpectRefusal(Probe(cut), cut, 12, QStringLiteral("Der Endesatz 99 fehlt."));
  TGAEBKind kind = gkUnknown;
  EXPECT_EQ(Probe(Put(QStringLiteral("whole.d84"), whole), &kind), QString());
  EXPECT_EQ(kind, gkD84);
}

// The lines of `bytes` (CR LF each), changed by `edit`, joined again.
QByteArray EditLines(const QByteArray& bytes, const std::function<void(QList<QByteArray>&)>& edit) {
  QList<QByteArray> lines = bytes.split('\n');
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  for (QByteArray& line : lines) line.chop(1);  // the CR
  edit(lines);
  QByteArray joined;
  for (const QByteArray& line : lines) joined += line + "\r\n";
  return joined;
}

// A bid damaged as a crash or a bad disk damages files (a block of zero bytes, a control byte, lines
// lost or cut short) read back as a whole one. What no writer of the format writes refuses it before
// anything is taken, with the line; what other programs write stays readable.
TEST_F(IncompleteFileTest, Gaeb90BidHoldingWhatNoWriterWritesIsRefusedByTheProbe) {
  const QByteArray whole = testsupport::ReadTestData(QStringLiteral("gaeb90/golden/bid.d84"));
  ASSERT_EQ(whole.count('\n'), 15);
  const testsupport::ZeroBlock zeros = testsupport::WithZeroBlock(whole);
  QByteArray control = whole;
  control.replace("frei Baustelle", "frei Bau\x01stelle");
  struct Case {
    const char* name;
    QByteArray bytes;
    int line;
    QString reason;
  };
  const Case cases[] = {
      {"400 zero bytes", zeros.bytes, zeros.line, QStringLiteral("Die Zeile enthält Nullbytes.")},
      {"a control byte in a note", control, 11,
       QStringLiteral("Die Zeile enthält Steuerzeichen, die in keiner GAEB-Datei stehen.")},
      {"two records lost", EditLines(whole, [](QList<QByteArray>& l) { l.remove(8, 2); }), 9,
       QStringLiteral("Die Satznummer springt von 000008 auf 000011.")},
      {"a record cut short", EditLines(whole, [](QList<QByteArray>& l) { l[9].truncate(40); }), 10,
       QStringLiteral("Der Satz ist abgeschnitten: Ihm fehlt die Satznummer 000010.")},
      {"a blank line between records", EditLines(whole, [](QList<QByteArray>& l) { l.insert(12, QByteArray()); }), 13,
       QStringLiteral("Der Satz ist abgeschnitten: Ihm fehlt die Satznummer 000013.")},
      {"an end-of-file mark before the end",
       EditLines(whole, [](QList<QByteArray>& l) { l.insert(12, QByteArray("\x1A")); }), 13,
       QStringLiteral("Die Zeile enthält Steuerzeichen, die in keiner GAEB-Datei stehen.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = Put(QStringLiteral("damaged.d84"), c.bytes);
    ExpectRefusal(Probe(file), file, c.line, c.reason);
  }
  // Files of other programs: without record numbers and trailing blanks, with blanks after the
  // numbers, ended by a DOS end-of-file mark or by blank lines.
  const QByteArray readable[] = {
      EditLines(whole,
                [](QList<QByteArray>& l) {
                  for (QByteArray& line : l) {
                    line.truncate(74);
                    while (line.endsWith(' ')) line.chop(1);
                  }
                }),
      EditLines(whole,
                [](QList<QByteArray>& l) {
                  for (QByteArray& line : l) line += "   ";
                }),
      whole + "\x1A",
      whole + "\r\n   \r\n\x1A",
  };
  for (const QByteArray& bytes : readable) {
    TGAEBKind kind = gkUnknown;
    EXPECT_EQ(Probe(Put(QStringLiteral("other.d84"), bytes), &kind), QString());
    EXPECT_EQ(kind, gkD84);
  }
}

// Zero bytes in a tender: its reader took the lines around them as blanks and opened what was left.
// Other control bytes, which programs put into texts, are named and read as blanks (below).
TEST_F(IncompleteFileTest, Gaeb90TenderWithZeroBytesIsRefusedWhole) {
  QByteArray bytes = testsupport::ReadTestData(QStringLiteral("gaeb90/tender.d83"));
  const qsizetype at = bytes.size() / 2;
  bytes.replace(at, 100, QByteArray(100, '\0'));
  const int line = int(bytes.left(at).count('\n')) + 1;
  const QString file = Put(QStringLiteral("zeros.d83"), bytes);
  ExpectRefusal(ReadRaises<TGaeb90Device>(file), file, line, QStringLiteral("Die Zeile enthält Nullbytes."));
}

TEST_F(IncompleteFileTest, Gaeb90RecordMessagesNameTheirLine) {
  QByteArray bytes = testsupport::ReadTestData(QStringLiteral("gaeb90/tender.d83"));
  const qsizetype end = bytes.lastIndexOf("\r\n99");
  const int end_line = int(bytes.left(end).count('\n')) + 2;
  // An unknown record, a record of 90 columns and one with a control byte, twice each: one message
  // per kind, with the first line.
  const QByteArray unknown = "5X" + QByteArray(72, ' ') + "000000\r\n";
  const QByteArray long_record = "20" + QByteArray(88, ' ') + "\r\n";
  const QByteArray control = "20Text\x01mit Steuerzeichen" + QByteArray(50, ' ') + "\r\n";
  bytes.insert(end + 2, unknown + long_record + control + long_record + control);
  TGaeb90Device device(&Project());
  device.SetFileName(Put(QStringLiteral("odd.d83"), bytes));
  ASSERT_NE(device.ReadBQ(), nullptr);
  QStringList messages;
  for (int i = 0; i < device.Errors().FullCount(); ++i) messages << device.Errors().GetItem(i).Error();
  EXPECT_EQ(messages,
            (QStringList{
                QStringLiteral("Unbekannte Zeilenart: \"5X\" (Zeile %1)").arg(end_line),
                QStringLiteral("Zeilenart \"20\": Zeilen mit 90 statt höchstens 80 Zeichen, zuerst in Zeile %1.")
                    .arg(end_line + 1),
                QStringLiteral("Zeilenart \"20\": Steuerzeichen außerhalb des Textbereichs der Codepage, "
                               "zuerst in Zeile %1.")
                    .arg(end_line + 2),
            }));
}

// A name from the file went into the message whole, however long: a message quotes a line's worth.
TEST_F(IncompleteFileTest, MessagesQuoteALinesWorthOfTheFile) {
  const QString long_name = QString(300, u'x');
  const QString quoted = QString(79, u'x') + u'…';
  // A section whose name runs on for 300 characters and that never closes.
  QByteArray bytes = testsupport::ReadTestData(QStringLiteral("gaeb2000/tender.P83"));
  bytes = bytes.left(bytes.indexOf("#begin[LV]")) + "#begin[" + long_name.toLatin1() + "]\r\n[Text]a[end]\r\n";
  const QString file = Put(QStringLiteral("name.P83"), bytes);
  const QString message = ReadRaises<TGAEB2000Device>(file);
  EXPECT_TRUE(message.endsWith(u"Der Abschnitt \""_s + quoted + u"\" wird nicht abgeschlossen."_s))
      << message.toStdString();
  // An encoding named at length in the declaration of a DA XML file.
  QByteArray xml = testsupport::ReadTestData(QStringLiteral("gaebxml/tender-3.3.X83"));
  xml.replace("encoding=\"UTF-8\"", "encoding=\"" + long_name.toLatin1() + "\"");
  TGAEBXMLDevice device(&Project());
  (void)device.ReadHeader(Put(QStringLiteral("encoding.X83"), xml));
  ASSERT_EQ(device.Errors().FullCount(), 1);
  EXPECT_TRUE(device.Errors().GetItem(0).Error().startsWith(u"Die Kodierung \""_s + quoted + u"\" der Datei"_s))
      << device.Errors().GetItem(0).Error().toStdString();
}

// ---- DA XML ----

TEST_F(IncompleteFileTest, DaXmlCutOrNotWellFormedIsCalledSoWithItsLine) {
  const QByteArray whole = testsupport::ReadTestData(QStringLiteral("gaebxml/tender-3.3.X83"));
  // Cut in the middle of a tag, or after one: the file ends before the document is complete (said
  // "an end tag does not match the start tag", though there was no end tag).
  for (const QByteArray& end : {QByteArray("<BoQBody>").left(5), QByteArray("<BoQBody>")}) {
    const qsizetype at = whole.indexOf("<BoQBody>") + end.size();
    const QByteArray cut = whole.left(at);
    const int line = int(cut.count('\n')) + 1;
    const QString file = Put(QStringLiteral("cut.X83"), cut);
    EXPECT_EQ(Probe(file), u"Die Datei \""_s + file +
                               u"\" ist unvollständig oder beschädigt. Das Lesen endete in Zeile "_s +
                               QString::number(line) + u": Die Datei endet, bevor das XML-Dokument vollständig ist."_s);
  }

  // A broken tag in the middle; the root element, the namespace or the extension tell DA XML.
  QByteArray broken = whole;
  broken.replace("<LblBoQBkdn>Titel</LblBoQBkdn>", "<LblBoQBkdn>Titel</LblBoQBkdn");
  const int broken_line = int(whole.left(whole.indexOf("<LblBoQBkdn>Titel")).count('\n')) + 2;
  EXPECT_TRUE(Probe(Put(QStringLiteral("broken.xml"), broken))
                  .contains(QStringLiteral("Das XML ist in Zeile %1, Spalte").arg(broken_line)));
  EXPECT_NE(Probe(Put(QStringLiteral("bare.X84"), "<?xml version=\"1.0\"?>\n<Angebot>\n  <Teil>")), QString());
  EXPECT_NE(Probe(Put(QStringLiteral("prefixed.txt"), "<g:GAEB xmlns:g=\"urn:x\">\n  <g:Award>")), QString());

  // XML of something else, and text, are no GAEB file at all.
  TGAEBKind kind = gkD81;
  EXPECT_EQ(Probe(Put(QStringLiteral("other.xml"), "<?xml version=\"1.0\"?>\n<Rechnung>\n  <Teil>"), &kind), QString());
  EXPECT_EQ(kind, gkUnknown);
  EXPECT_EQ(Probe(Put(QStringLiteral("text.X83"), "Liebe Kollegen,\r\nanbei das LV.\r\n")), QString());
  // A GAEB 2000 file named like DA XML is still read by its own device.
  EXPECT_EQ(
      Probe(Put(QStringLiteral("p.X83"), testsupport::ReadTestData(QStringLiteral("gaeb2000/tender.P83"))), &kind),
      QString());
  EXPECT_EQ(kind, gkD83);
}

// ---- Texts beyond the readers' bounds ----

// The messages a device reported through its verification handler.
QStringList Messages(const TItemErrors& errors) {
  QStringList messages;
  for (int i = 0; i < errors.FullCount(); ++i) messages << errors.GetItem(i).Error();
  return messages;
}

TEST_F(IncompleteFileTest, OverlongTextsAreCutWithAnItemErrorAndTheFileOpens) {
  QByteArray bytes = testsupport::ReadTestData(QStringLiteral("gaeb2000/tender.P83"));
  // A short text of one 2 MB line and a long text of 2 MB, both plain.
  const QByteArray huge_short(2 * 1024 * 1024, 'k');
  QByteArray huge_long;
  for (int i = 0; i < 40000; ++i) huge_long += "Zeile mit fünfzig Zeichen Text, die sich wiederholt\r\n";
  bytes.replace("[Kurztext]Baustelle einrichten[end]", "[Kurztext]" + huge_short + "[end]");
  const qsizetype at = bytes.indexOf("[Langtext]\r\n");
  bytes.insert(at + 12, huge_long);
  TGAEB2000Device device(&Project());
  device.SetFileName(Put(QStringLiteral("huge.P83"), bytes));
  TBQItem* bq = device.ReadBQ();
  ASSERT_NE(bq, nullptr);
  // The fixture's own unreadable quantity is reported as ever.
  const QStringList messages = Messages(device.Errors()).filter(QStringLiteral("abgeschnitten"));
  ASSERT_EQ(messages.size(), 2) << messages.join(u'\n').toStdString();
  EXPECT_TRUE(messages[0].contains(u"Der Langtext ist mit ")) << messages[0].toStdString();
  EXPECT_TRUE(messages[0].contains(u"wurde nach 1048576 Zeichen abgeschnitten.")) << messages[0].toStdString();
  EXPECT_TRUE(
      messages[1].contains(u"Der Kurztext ist mit 2097152 Zeichen zu lang und wurde nach 4096 Zeichen "
                           u"abgeschnitten."))
      << messages[1].toStdString();
  int longest = 0;
  // The caption keeps its first 70 characters apart: the text holds 4096 of them.
  bq->Enum([&](TBQItem* item) { longest = std::max<int>(longest, int(item->CapFull().remove(u"\r\n"_s).size())); },
           true);
  EXPECT_EQ(longest, 4096);
  EXPECT_EQ(bq->GetTotalKindCount(TItemKinds{ikPosition, ikMarkup}), FixturePositions());
}

// The longest value of a tree, as the parser holds it.
qsizetype LongestValue(TCustomEntry* section) {
  qsizetype longest = 0;
  for (TCustomEntry* entry : *section) {
    longest = std::max(longest, entry->IsFolder() ? LongestValue(entry) : entry->GetRawValue().size());
  }
  return longest;
}

// A long text of 200 MB was read whole into the tree before it was cut: 42 s and 1 GB. The parser keeps
// the start of every value (twice what a reader takes of a text) and counts the rest; the texts are
// cut as before with their full length in the message, a pre-remark like a long text, and any other
// value cut is named with its line.
TEST_F(IncompleteFileTest, Gaeb2000ValuesAreNeverReadWholeBeyondTheBound) {
  QByteArray bytes = testsupport::ReadTestData(QStringLiteral("gaeb2000/tender.P83"));
  const QByteArray huge(5 * 1024 * 1024, 'x');
  const qsizetype at = bytes.indexOf("[Langtext]\r\n");
  bytes.replace(at, bytes.indexOf("[end]", at) - at, "[Langtext]" + huge);
  bytes.replace("[Text]Vorbemerkung zum Projekt[end]", "[Text]Vorbemerkung " + huge + "[end]");
  bytes.replace("[Kommunikation]Wie lang ist die Bauzeit?|[end]", "[Kommunikation]" + huge + "?|[end]");
  TGAEB2000Device device(&Project());
  const QString file = Put(QStringLiteral("huge.P83"), bytes);
  ASSERT_EQ(device.ReadHeader(file), gkD83);
  // The header read's parse, which the BQ read takes over and frees when done.
  ASSERT_FALSE(device.Parser().FolderList().empty());
  EXPECT_LE(LongestValue(device.Parser().FolderList().front()), 2 * 1048576);
  device.SetFileName(file);
  TBQItem* bq = device.ReadBQ();
  ASSERT_NE(bq, nullptr);
  EXPECT_EQ(device.Errors().CriticalCount(), 0);

  const QStringList messages = Messages(device.Errors()).filter(QStringLiteral("abgeschnitten"));
  const QString text_cut =
      QStringLiteral("Der Langtext ist mit %1 Zeichen zu lang und wurde nach 1048576 Zeichen abgeschnitten.");
  EXPECT_EQ(messages.filter(text_cut.arg(huge.size())).size(), 1) << messages.join(u'\n').toStdString();
  EXPECT_EQ(messages.filter(text_cut.arg(huge.size() + 13)).size(), 1) << messages.join(u'\n').toStdString();
  EXPECT_EQ(messages
                .filter(QStringLiteral("Der Eintrag \"[Kommunikation]\" in Zeile 16 ist mit %1 Zeichen zu lang und "
                                       "wurde nach 2097152 Zeichen abgeschnitten.")
                            .arg(huge.size() + 2))
                .size(),
            1)
      << messages.join(u'\n').toStdString();
  TBQItem* remark = nullptr;
  bq->Enum([&](TBQItem* item) { remark = remark == nullptr && item->Kind() == ikPreRemark ? item : remark; }, true);
  ASSERT_NE(remark, nullptr);
  const QString plain = TRTFContainer::RTFToText(remark->FText().AsAnsiString(), true);
  EXPECT_TRUE(plain.startsWith(u"Vorbemerkung xxx"_s)) << plain.left(80).toStdString();
  EXPECT_EQ(plain.size(), 1048576);
  EXPECT_EQ(bq->GetTotalKindCount(TItemKinds{ikPosition, ikMarkup}), FixturePositions());
}

TEST_F(IncompleteFileTest, DaXmlTextNestedDeeperThanReadIsReported) {
  QByteArray bytes = testsupport::ReadTestData(QStringLiteral("gaebxml/tender-3.3.X83"));
  QByteArray deep = "<p>";
  const int depth = 100000;
  for (int i = 0; i < depth; ++i) deep += "<span>x";
  for (int i = 0; i < depth; ++i) deep += "</span>";
  deep += "</p>";
  const QByteArray anchor = "<p><span>Preis je m";
  bytes.insert(bytes.indexOf(anchor), deep);
  // Measured by the reader itself, or by the workers converting the texts ahead: the same message.
  struct Restore {
    ~Restore() { gaeb::internal::SetTextThreadsForTesting(0); }
  } restore;
  for (int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    gaeb::internal::SetTextThreadsForTesting(threads);
    TGAEBXMLDevice device(&Project());
    device.SetFileName(Put(QStringLiteral("deep.X83"), bytes));
    ASSERT_EQ(device.ReadHeader(device.GetFileName()), gkD83);
    TBQItem* bq = device.ReadBQ();
    ASSERT_NE(bq, nullptr);
    EXPECT_EQ(device.Errors().CriticalCount(), 0);
    const QStringList messages = Messages(device.Errors());
    ASSERT_EQ(messages.size(), 1) << messages.join(u'\n').toStdString();
    // 100,000 "x"; the 197 within 200 levels below "DetailTxt" ("Text" 1, "p" 2, the first "span" 3,
    // its "x" 4) are read.
    EXPECT_TRUE(messages[0].contains(u"Der Text ist zu tief verschachtelt (mehr als 200 Ebenen): "))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(u"0010")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(QString::number(depth - 197))) << messages[0].toStdString();
  }
}

// An RTF text is cut where it stays whole: between characters of a text run, never in an escape, a
// control word, the data of "\bin", a picture or a destination; the groups open there are closed.
TEST(RtfCut, KeepsTheRtfWholeAtTheCut) {
  struct Case {
    const char* name;
    QString rtf;
    qsizetype limit;
    QString cut;
  };
  const Case cases[] = {
      {"in a text run", uR"({\rtf1 abcdef})"_s, 10, uR"({\rtf1 abc})"_s},
      {"in an escape", uR"({\rtf1 ab\'e4cd})"_s, 10, uR"({\rtf1 ab})"_s},
      {"after an escape", uR"({\rtf1 ab\'e4cd})"_s, 14, uR"({\rtf1 ab\'e4c})"_s},
      {"in a control word", uR"({\rtf1 ab\par cd})"_s, 11, uR"({\rtf1 ab})"_s},
      {"in a nested group", uR"({\rtf1 {\b fett} rest})"_s, 13, uR"({\rtf1 {\b fe}})"_s},
      {"in a picture", uR"({\rtf1 ab{\pict\pngblip 89504e470d0a}cd})"_s, 30, uR"({\rtf1 ab})"_s},
      {"in a bookmark", uR"({\rtf1 a{\*\bkmkstart Feld1}bc})"_s, 20, uR"({\rtf1 a})"_s},
      {"in binary data", uR"({\rtf1 a\bin6 }}}}}} b})"_s, 15, uR"({\rtf1 a})"_s},
      {"behind a picture", uR"({\rtf1 {\pict 00}abcdef})"_s, 20, uR"({\rtf1 {\pict 00}abc})"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString rtf = c.rtf;
    qsizetype kept = -1;
    EXPECT_EQ(CutRTF(rtf, c.limit, kept), c.rtf.size());
    EXPECT_EQ(rtf, c.cut);
    // Kept: the cut text without the braces that close it.
    EXPECT_EQ(kept, c.cut.lastIndexOf(QRegularExpression(u"[^}]"_s)) + 1);
  }
  QString whole = uR"({\rtf1 ab})"_s;
  qsizetype kept = -1;
  EXPECT_EQ(CutRTF(whole, whole.size(), kept), 0);
  EXPECT_EQ(whole, uR"({\rtf1 ab})"_s);
}

TEST_F(IncompleteFileTest, Gaeb2000RtfLongTextOverTheBoundIsCutWhole) {
  QByteArray bytes = testsupport::ReadTestData(QStringLiteral("gaeb2000/tender.P83"));
  // 3 MB of formatted lines and a picture after them.
  QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard\\f0\\fs20 Anfang\\par ";
  while (rtf.size() < 3 * 1024 * 1024) rtf += "{\\b Zeile} mit \\'e4 und Text\\par ";
  rtf += "{\\pict\\pngblip 89504e47}ENDE}";
  const qsizetype at = bytes.indexOf("[Langtext]\r\n");
  const qsizetype end = bytes.indexOf("[end]", at);
  bytes.replace(at + 10, end - at - 10, rtf);
  TGAEB2000Device device(&Project());
  device.SetFileName(Put(QStringLiteral("rtf.P83"), bytes));
  TBQItem* bq = device.ReadBQ();
  ASSERT_NE(bq, nullptr);
  EXPECT_EQ(device.Errors().CriticalCount(), 0);
  const QStringList messages = Messages(device.Errors()).filter(QStringLiteral("abgeschnitten"));
  ASSERT_EQ(messages.size(), 1) << messages.join(u'\n').toStdString();
  const QRegularExpressionMatch match =
      QRegularExpression(
          u"^Position 01\\.02\\.0010\\.: Der Langtext ist mit (\\d+) Zeichen zu lang und wurde nach (\\d+) Zeichen "
          u"abgeschnitten\\.$"_s)
          .match(messages[0]);
  ASSERT_TRUE(match.hasMatch()) << messages[0].toStdString();
  EXPECT_EQ(match.captured(1).toLongLong(), rtf.size());
  const qsizetype kept = match.captured(2).toLongLong();
  EXPECT_LE(kept, 1048576);
  EXPECT_GT(kept, 1048576 - 40);
  TBQItem* item = nullptr;
  bq->Enum([&](TBQItem* i) { item = item == nullptr && i->FText().AsAnsiString().contains("Anfang") ? i : item; },
           true);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->FNo().AsString(), u"01.02.0010."_s);
  const QByteArray stored = item->FText().AsAnsiString();
  EXPECT_LT(stored.size(), 1100000);
  EXPECT_FALSE(stored.contains("ENDE"));
  EXPECT_FALSE(stored.contains("pict"));
  // Whole RTF: the plain text ends with whole lines of the original.
  const QString plain = TRTFContainer::RTFToText(stored, true);
  EXPECT_TRUE(plain.startsWith(u"Anfang"_s)) << plain.left(80).toStdString();
  EXPECT_GT(plain.count(u"Zeile mit ä und Text"_s), 30000);
  EXPECT_EQ(bq->GetTotalKindCount(TItemKinds{ikPosition, ikMarkup}), FixturePositions());
}

// The shown characters of the first "DetailTxt" in `xml` at or after `from`: its text without tags.
qsizetype ShownChars(const QByteArray& xml, qsizetype from) {
  const qsizetype begin = xml.indexOf("<DetailTxt>", from);
  const qsizetype end = xml.indexOf("</DetailTxt>", begin);
  QString text = QString::fromUtf8(xml.mid(begin + 11, end - begin - 11));
  text.remove(QRegularExpression(u"<[^>]*>"_s));
  return text.size();
}

// One long text of 3 MB: cut to the bound with an error of its item, the same on one thread as with
// workers converting ahead; the rest of the tender is read as ever.
TEST_F(IncompleteFileTest, DaXmlLongTextOverTheBoundIsCutWithAnItemError) {
  struct Restore {
    ~Restore() { gaeb::internal::SetTextThreadsForTesting(0); }
  } restore;
  QByteArray bytes = testsupport::ReadTestData(QStringLiteral("gaebxml/tender-3.3.X83"));
  const int positions = [&] {
    TGAEBXMLDevice device(&Project());
    device.SetFileName(Put(QStringLiteral("plain.X83"), bytes));
    TBQItem* bq = device.ReadBQ();
    return bq == nullptr ? -1 : bq->GetTotalKindCount(TItemKinds{ikPosition, ikMarkup});
  }();
  QByteArray big = "<p><span>Anfang</span></p><p><span>";
  while (big.size() < 3 * 1024 * 1024) big += "Zeile mit Text und Umlaut \xC3\xA4 ";
  big += "</span></p><p><span>ENDE</span><image Type=\"image/png\" Encoding=\"base64\">iVBORw0K</image></p>";
  const QByteArray anchor = "<p><span>Boden der Klasse";
  bytes.insert(bytes.indexOf(anchor), big);
  const qsizetype length = ShownChars(bytes, bytes.indexOf("RNoPart=\"0010\"")) - 8;  // "iVBORw0K" is no text
  for (int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    gaeb::internal::SetTextThreadsForTesting(threads);
    TGAEBXMLDevice device(&Project());
    device.SetFileName(Put(QStringLiteral("big.X83"), bytes));
    ASSERT_EQ(device.ReadHeader(device.GetFileName()), gkD83);
    TBQItem* bq = device.ReadBQ();
    ASSERT_NE(bq, nullptr);
    EXPECT_EQ(device.Errors().CriticalCount(), 0);
    TBQItem* item = nullptr;
    bq->Enum([&](TBQItem* i) { item = item == nullptr && i->FText().AsAnsiString().contains("Anfang") ? i : item; },
             true);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(Messages(device.Errors()),
              QStringList{QStringLiteral("Position 1.01.01.0010.: Der Langtext ist mit %1 Zeichen zu lang und wurde "
                                         "nach 1048576 Zeichen abgeschnitten.")
                              .arg(length)});
    EXPECT_TRUE(device.Errors().GetItem(0).Item() == item);
    EXPECT_TRUE(item->FNo().AsString().contains(u"0010"_s)) << item->FNo().AsString().toStdString();
    const QString plain = TRTFContainer::RTFToText(item->FText().AsAnsiString(), true);
    EXPECT_TRUE(plain.startsWith(u"Anfang"_s)) << plain.left(80).toStdString();
    EXPECT_GT(plain.size(), 1000000);
    EXPECT_LE(plain.size(), 1048576);
    EXPECT_FALSE(plain.contains(u"ENDE"_s));
    EXPECT_FALSE(plain.contains(u"Boden der Klasse"_s));
    EXPECT_EQ(item->CapFull(), u"Baugrubenaushub"_s);
    EXPECT_EQ(bq->GetTotalKindCount(TItemKinds{ikPosition, ikMarkup}), positions);
  }
}

// An additional text after the BQ is bound the same way: the remark item it makes carries the error.
TEST_F(IncompleteFileTest, DaXmlAdditionalTextOverTheBoundIsCutWithAnItemError) {
  QByteArray bytes = testsupport::ReadTestData(QStringLiteral("gaebxml/tender-3.3.X83"));
  QByteArray text = "<p><span>Anfang ";
  while (text.size() < 3 * 1024 * 1024) text += "Zeile mit Text ";
  text += "ENDE</span></p>";
  bytes.insert(bytes.lastIndexOf("</GAEB>"),
               "<AddText><OutlineAddText><p><span>Schluss</span></p></OutlineAddText><DetailAddText>" + text +
                   "</DetailAddText></AddText>");
  TGAEBXMLDevice device(&Project());
  device.SetFileName(Put(QStringLiteral("add.X83"), bytes));
  TBQItem* bq = device.ReadBQ();
  ASSERT_NE(bq, nullptr);
  const QStringList messages = Messages(device.Errors());
  ASSERT_EQ(messages.size(), 1) << messages.join(u'\n').toStdString();
  EXPECT_TRUE(messages[0].endsWith(QStringLiteral("Der Langtext ist mit %1 Zeichen zu lang und wurde nach 1048576 "
                                                  "Zeichen abgeschnitten.")
                                       .arg(text.size() - 20)))
      << messages[0].toStdString();
  TBQItem* remark = device.Errors().GetItem(0).Item();
  ASSERT_NE(remark, nullptr);
  EXPECT_EQ(remark->CapFull(), u"Schluss"_s);
  const QString plain = TRTFContainer::RTFToText(remark->FText().AsAnsiString(), true);
  EXPECT_TRUE(plain.startsWith(u"Anfang"_s)) << plain.left(80).toStdString();
  EXPECT_EQ(plain.size(), 1048576);
}

}  // namespace gaeb_incomplete_test
