// The `print` command as a user runs it: the built gaebcheck writes the long or the short list of a
// fixture tender (with a bid read back) into an RTF file; wrong calls and unreadable files end with
// the exit codes and German messages of the other commands.
#include "tools/gaebcheck/PrintCommand.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "testsupport/TestSupport.h"
#include "tools/gaebcheck/Commands.h"

namespace print_command_test {

using namespace Qt::StringLiterals;

struct Output {
  int code = -1;  // -1: the tool did not end normally
  QByteArray err;
};

class PrintCommandTest : public testing::Test {
 protected:
  QString Put(const QString& fixture, const QString& name) {
    tmp_.Write(name, testsupport::ReadTestData(fixture));
    return name;
  }
  QByteArray Read(const QString& name) const {
    QFile file(tmp_.File(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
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
    output.err = process.readAllStandardError();
    if (process.exitStatus() == QProcess::NormalExit) output.code = process.exitCode();
    return output;
  }

  testsupport::TempFolder tmp_;
};

TEST(PrintArgs, TakeTheTenderTheBidTheListAndTheTarget) {
  struct Case {
    QStringList args;
    bool valid;
    bool short_list;
    const char* bid;
  };
  const Case cases[] = {
      {{u"t.X83"_s, u"--long"_s, u"out.rtf"_s}, true, false, ""},
      {{u"t.X83"_s, u"--short"_s, u"out.rtf"_s}, true, true, ""},
      {{u"t.X83"_s, u"--bid"_s, u"b.X84"_s, u"--short"_s, u"out.rtf"_s}, true, true, "b.X84"},
      {{u"--long"_s, u"t.X83"_s, u"out.rtf"_s, u"--bid"_s, u"b.X84"_s}, true, false, "b.X84"},
      {{u"t.X83"_s, u"out.rtf"_s}, false, false, ""},                             // no list kind
      {{u"t.X83"_s, u"--long"_s, u"--short"_s, u"out.rtf"_s}, false, false, ""},  // two kinds
      {{u"t.X83"_s, u"--long"_s}, false, false, ""},                              // no target
      {{u"t.X83"_s, u"--long"_s, u"out.rtf"_s, u"more"_s}, false, false, ""},
      {{u"t.X83"_s, u"--long"_s, u"out.rtf"_s, u"--bid"_s}, false, false, ""},  // the bid is missing
      {{u"t.X83"_s, u"--blank"_s, u"out.rtf"_s}, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(u' ').toStdString());
    gaebcheck::PrintRequest request;
    ASSERT_EQ(gaebcheck::ParsePrintArgs(c.args, request), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(request.tender, QStringLiteral("t.X83"));
    EXPECT_EQ(request.target, QStringLiteral("out.rtf"));
    EXPECT_EQ(request.short_list, c.short_list);
    EXPECT_EQ(request.bid, QString::fromLatin1(c.bid));
  }
}

TEST_F(PrintCommandTest, WritesTheListsOfATenderAndOfItsBid) {
  Put(QStringLiteral("gaebxml/tender-3.3.X83"), QStringLiteral("tender.X83"));
  Put(QStringLiteral("gaebxml/bid-3.3.X84"), QStringLiteral("bid.X84"));
  for (const char* kind : {"--long", "--short"}) {
    SCOPED_TRACE(kind);
    for (const bool with_bid : {false, true}) {
      QStringList args{QStringLiteral("print"), QStringLiteral("tender.X83")};
      if (with_bid) args << QStringLiteral("--bid") << QStringLiteral("bid.X84");
      args << QString::fromLatin1(kind) << QStringLiteral("out.rtf");
      const Output output = Run(args);
      ASSERT_EQ(output.code, gaebcheck::kExitOk) << output.err.constData();
      const QByteArray rtf = Read(QStringLiteral("out.rtf"));
      EXPECT_TRUE(rtf.startsWith("{\\rtf1")) << rtf.left(100).constData();
      EXPECT_TRUE(rtf.endsWith('}'));
      EXPECT_TRUE(rtf.contains("Gesamt brutto"));
    }
  }
}

TEST_F(PrintCommandTest, RefusesWrongCallsAndUnreadableFilesWithAGermanMessage) {
  Put(QStringLiteral("gaebxml/tender-3.3.X83"), QStringLiteral("tender.X83"));
  Put(QStringLiteral("gaebxml/bid-3.3.X84"), QStringLiteral("bid.X84"));
  struct Case {
    QStringList args;
    int code;
    QByteArray message;
  };
  const Case cases[] = {
      {{u"print"_s, u"tender.X83"_s, u"out.rtf"_s}, gaebcheck::kExitUsage, "Aufruf:"},
      {{u"print"_s, u"fehlt.X83"_s, u"--long"_s, u"out.rtf"_s}, gaebcheck::kExitFailed, "fehlt.X83"},
      {{u"print"_s, u"bid.X84"_s, u"--long"_s, u"out.rtf"_s}, gaebcheck::kExitFailed, "bid.X84"},
      {{u"print"_s, u"tender.X83"_s, u"--bid"_s, u"fehlt.X84"_s, u"--long"_s, u"out.rtf"_s},
       gaebcheck::kExitFailed,
       "fehlt.X84"},
      {{u"print"_s, u"tender.X83"_s, u"--long"_s, u"fehlt/out.rtf"_s}, gaebcheck::kExitFailed, "fehlt/out.rtf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(u' ').toStdString());
    const Output output = Run(c.args);
    EXPECT_EQ(output.code, c.code);
    EXPECT_TRUE(output.err.contains(c.message)) << output.err.constData();
  }
  EXPECT_FALSE(QFile::exists(tmp_.File(QStringLiteral("out.rtf"))));
}

}  // namespace print_command_test
