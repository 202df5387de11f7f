// A bid that cannot be written whole, in each of the three formats: the tool exits with 1, reports
// "written": false with the German message, and the bid saved there before stays byte for byte.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "testsupport/FileLimits.h"
#include "testsupport/TestSupport.h"

using namespace Qt::StringLiterals;

namespace gaebcheck_save_failure_test {

struct Format {
  const char* name;
  QString tender_fixture;
  QString tender;
  QString bid;
  QString prices;
};

const Format kFormats[] = {
    {"DA XML", u"gaebxml/tender-3.3.X83"_s, u"t.X83"_s, u"t.X84"_s, u"prices-daxml.json"_s},
    {"GAEB 2000", u"gaeb2000/bid-tender.P83"_s, u"t.P83"_s, u"t.P84"_s, u"prices-gaeb2000.json"_s},
    {"GAEB 90", u"gaeb90/bidtender.d83"_s, u"t.d83"_s, u"t.D84"_s, u"prices-gaeb90.json"_s},
};

struct Result {
  int code = -1;  // -1: the tool did not end normally
  QJsonObject json;
  QString err;
};

// The tool as a normal user may run it: a copy in a folder anyone may enter, for a build folder that
// lies in one only its owner may (a clone in a folder made by mktemp -d).
class ToolCopy {
 public:
  ToolCopy() {
    EXPECT_EQ(chmod(QFile::encodeName(folder_.Path()).constData(), 0755), 0);
    EXPECT_TRUE(QFile::copy(QStringLiteral(GAEBCHECK_PATH), Path()));
    EXPECT_EQ(chmod(QFile::encodeName(Path()).constData(), 0755), 0);
  }
  [[nodiscard]] QString Path() const { return folder_.File(u"gaebcheck"_s); }

 private:
  testsupport::TempFolder folder_;
};

// Runs `gaebcheck bid` in `folder`, saving the bid as `target`; `in_child` runs in the tool's process
// before it starts.
Result RunBid(const testsupport::TempFolder& folder, const Format& format, const QString& target,
              const std::function<void()>& in_child = {}) {
  static const ToolCopy tool;
  QProcess process;
  process.setWorkingDirectory(folder.Path());
  if (in_child) process.setChildProcessModifier(in_child);
  process.start(tool.Path(), {u"bid"_s, format.tender, format.prices, target});
  Result result;
  if (!process.waitForFinished(120000)) {
    process.kill();
    process.waitForFinished();
    return result;
  }
  result.json = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
  result.err = QString::fromUtf8(process.readAllStandardError());
  if (process.exitStatus() == QProcess::NormalExit) result.code = process.exitCode();
  return result;
}

QByteArray Read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList Errors(const QJsonObject& json) {
  QStringList lines;
  for (const QJsonValue& line : json.value(u"errors"_s).toArray()) lines << line.toString();
  return lines;
}

// The cut bid of a full disk was renamed over the earlier one and called written; a pipe was replaced;
// a folder the user may not write to had no say. Each refuses the save now, in every format.
TEST(GaebCheckSaveFailure, ABidNotWrittenWholeFailsAndKeepsTheEarlierBid) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    testsupport::TempFolder folder;
    // As root the tool runs as a normal user in the locked folder's case: it must read its inputs.
    ASSERT_EQ(chmod(QFile::encodeName(folder.Path()).constData(), 0755), 0);
    folder.Write(format.tender, testsupport::ReadTestData(format.tender_fixture));
    folder.Write(format.prices, testsupport::ReadTestData(u"gaebcheck/"_s + format.prices));
    const Result good = RunBid(folder, format, format.bid);
    ASSERT_EQ(good.code, 0) << good.err.toStdString();
    const QByteArray earlier = Read(folder.File(format.bid));
    ASSERT_GT(earlier.size(), 1000);

    // The folder's file is writable, the folder is not: no new file can be made beside it.
    ASSERT_TRUE(QDir(folder.Path()).mkdir(u"locked"_s));
    const QString locked_bid = u"locked/"_s + format.bid;
    folder.Write(locked_bid, earlier);
    ASSERT_EQ(chmod(QFile::encodeName(folder.File(locked_bid)).constData(), 0666), 0);
    ASSERT_EQ(chmod(QFile::encodeName(folder.File(u"locked"_s)).constData(), 0555), 0);
    const QString pipe = u"pipe."_s + QFileInfo(format.bid).suffix();
    ASSERT_EQ(mkfifo(QFile::encodeName(folder.File(pipe)).constData(), 0644), 0);
    const int64_t half = earlier.size() / 2;

    struct Case {
      const char* name;
      QString target;
      std::function<void()> in_child;
      QString message;
    };
    const Case cases[] = {
        {"a write that fails part way", format.bid, [half] { testsupport::LimitFileSizeInChild(half); },
         u"Die Datei \""_s + format.bid +
             u"\" konnte nicht vollständig geschrieben werden: Die Datei wäre größer, als der Datenträger oder die "
             u"Grenze für Dateigrößen erlaubt. Die bisherige Datei ist unverändert."_s},
        {"a folder without write permission", locked_bid, [] { testsupport::BecomeNormalUserInChild(); },
         u"Die Datei \""_s + locked_bid + u"\" konnte nicht geschrieben werden, denn im Ordner \""_s +
             folder.File(u"locked"_s) +
             u"\" kann keine neue Datei angelegt werden: Die Berechtigung dazu fehlt. Die bisherige Datei ist "
             u"unverändert."_s},
        {"a pipe as target",
         pipe,
         {},
         u"Die Datei \""_s + pipe +
             u"\" wurde nicht gespeichert: Das Ziel ist eine benannte Pipe, keine gewöhnliche Datei, und wird nicht "
             u"ersetzt."_s},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const Result result = RunBid(folder, format, c.target, c.in_child);
      EXPECT_EQ(result.code, 1) << result.err.toStdString();
      EXPECT_EQ(result.json.value(u"written"_s), QJsonValue(false));
      const QStringList errors = Errors(result.json);
      EXPECT_TRUE(errors.contains(c.message)) << errors.join(u'\n').toStdString();
      EXPECT_EQ(errors.value(errors.size() - 1), u"Das Angebot wurde nicht gespeichert."_s);
      EXPECT_TRUE(result.err.contains(c.message)) << result.err.toStdString();
    }
    EXPECT_EQ(Read(folder.File(format.bid)), earlier);
    EXPECT_EQ(Read(folder.File(locked_bid)), earlier);
    struct stat st {};
    ASSERT_EQ(lstat(QFile::encodeName(folder.File(pipe)).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // No new file left behind anywhere.
    EXPECT_EQ(QDir(folder.Path()).entryList(QDir::Files | QDir::System).size(), 4);  // tender, prices, bid, pipe
    EXPECT_EQ(QDir(folder.File(u"locked"_s)).entryList(QDir::Files).size(), 1);
    ASSERT_EQ(chmod(QFile::encodeName(folder.File(u"locked"_s)).constData(), 0755), 0);  // for the clean-up
  }
}

}  // namespace gaebcheck_save_failure_test
