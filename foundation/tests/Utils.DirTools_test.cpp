/*
 * Checks how temporary files and directories are cleaned up. TEraseDir holds a tree of registered
 * paths and removes the empty directories among them when it is destroyed, so those tests keep it
 * in an inner block and look at the disk afterwards. TFileLogger keeps a log file inside the
 * program temporary directory; RemoveLoggedFiles works through the entries, deletes what they name
 * and drops the log once nothing is pending. The logger is used through static calls and depends
 * on SetProgramTempDir, so the fixture sets that directory first and clears it last.
 */
#include "foundation/Utils.DirTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "foundation/Utils.FileTools.h"
#include "testsupport/TestSupport.h"

namespace {

// Sets the program temporary directory for one test and works the log off afterwards.
class FileLoggerTest : public testing::Test {
 protected:
  FileLoggerTest() : temp_(folder_.File(QStringLiteral("apptemp/"))) { SetProgramTempDir(temp_); }
  // The log has to be worked off while the directory is still set, as the logger does nothing
  // without one. folder_ is destroyed after this body, so its files are still there to be deleted.
  ~FileLoggerTest() override {
    TFileLogger::RemoveLoggedFiles();
    SetProgramTempDir(QString());
  }

  // QFile does not create missing directories, hence the mkpath. The check is an EXPECT because
  // ASSERT macros cannot be used in a function that returns a value.
  QString Put(const QString& relative, const QByteArray& bytes = "x") {
    const QString path = folder_.File(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
  QString LogFile() const { return TFileLogger::LogFileName(); }

  // Has to be declared before temp_, whose initialiser calls folder_.File().
  testsupport::TempFolder folder_;
  const QString temp_;
};

}  // namespace

TEST(TEraseDir, RemovesRegisteredDirectoriesDeepestFirst) {
  testsupport::TempFolder folder;
  const QString a = folder.File(QStringLiteral("a"));
  QDir().mkpath(a + QStringLiteral("/b/c"));
  QStringList removed;
  {
    TEraseDir root;
    root.SetOnDelete([&](TEraseDir& node) { removed << node.Path(); });
    root.ForceDirEntrys(a + QStringLiteral("/b"));
    root.ForceDirEntrys(a + QStringLiteral("/b/c/"));
    ASSERT_EQ(root.Count(), 1);
    EXPECT_TRUE(root.GetDirs(0)->IsDrive());
    EXPECT_EQ(root.GetDirs(0)->Path(), QStringLiteral("/"));
  }
  // Directory a lies on the way to both entries but was not registered itself, so it is neither
  // reported nor removed. Paths are reported with a trailing slash, however they were entered.
  EXPECT_EQ(removed, (QStringList{a + QStringLiteral("/b/c/"), a + QStringLiteral("/b/")}));
  EXPECT_TRUE(DirExists(a));
  EXPECT_FALSE(DirExists(a + QStringLiteral("/b")));
}

TEST(TEraseDir, NamesDifferingInCaseAreTwoDirectories) {
  testsupport::TempFolder folder;
  QDir().mkpath(folder.File(QStringLiteral("A")));
  QDir().mkpath(folder.File(QStringLiteral("a")));
  {
    TEraseDir root(folder.File(QStringLiteral("A")));
    // If names were compared without regard to case, this entry would fall together with A and the
    // directory a would stay behind.
    root.ForceDirEntrys(folder.File(QStringLiteral("a")));
  }
  EXPECT_FALSE(DirExists(folder.File(QStringLiteral("A"))));
  EXPECT_FALSE(DirExists(folder.File(QStringLiteral("a"))));
}

TEST(TEraseDir, DirectoryThatKeepsAFileKeepsItsParents) {
  testsupport::TempFolder folder;
  const QString a = folder.File(QStringLiteral("a"));
  QDir().mkpath(a + QStringLiteral("/b/c"));
  folder.Write(QStringLiteral("a/b/c/keep.txt"), "x");
  {
    TEraseDir root(a + QStringLiteral("/b"));
    root.ForceDirEntrys(a + QStringLiteral("/b/c"));
  }
  EXPECT_TRUE(QFileInfo::exists(a + QStringLiteral("/b/c/keep.txt")));
  EXPECT_TRUE(DirExists(a + QStringLiteral("/b")));
}

TEST(TEraseDir, LeavesTheCurrentDirectoryBeforeRemovingIt) {
  testsupport::TempFolder folder;
  const QString b = folder.File(QStringLiteral("a/b"));
  QDir().mkpath(b);
  const QString before = GetCurrentDirEx();
  ASSERT_TRUE(SetCurrentDirEx(b));
  { TEraseDir root(b); }
  EXPECT_FALSE(DirExists(b));
  EXPECT_EQ(GetCurrentDirEx(), folder.File(QStringLiteral("a")));
  // The current directory belongs to the whole process, so it is put back for the tests that
  // follow.
  SetCurrentDirEx(before);
}

TEST(TFileLogger, ScrambledEntriesReadBack) {
  const QByteArray key = QByteArrayLiteral("0123456789abcdefghijklmnopqrstuvwxyzAB");
  const QByteArray one = "F:/tmp/app/TFS1A.tmp\n";
  const QByteArray two = "D:/tmp/app/sub/\n";
  // The entries, 21 and 16 bytes long, are scrambled separately and then joined, so Unscramble has
  // to cope with a new entry starting in the middle of its input.
  const QByteArray scrambled = TFileLogger::Scramble(one, key) + TFileLogger::Scramble(two, key);
  EXPECT_NE(scrambled.left(one.size()), one);
  EXPECT_EQ(TFileLogger::Unscramble(scrambled, key), one + two);
}

TEST(TFileLogger, InactiveWithoutProgramTempDir) {
  testsupport::TempFolder folder;
  SetProgramTempDir(QString());
  const QString file = folder.Write(QStringLiteral("a.tmp"), "x");
  TFileLogger::AddFile(file, true);
  TFileLogger::RemoveLoggedFiles();
  EXPECT_TRUE(QFileInfo::exists(file));
  EXPECT_TRUE(TFileLogger::LogFileName().isEmpty());
  EXPECT_EQ(QDir(folder.Path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(FileLoggerTest, RemovesLoggedFilesAndDirectories) {
  const QString logged = MakeTempFileName(QStringLiteral("TFS"), QStringLiteral("tmp"), QString(), true);
  EXPECT_TRUE(logged.startsWith(temp_));
  EXPECT_TRUE(QFileInfo::exists(LogFile()));
  const QString sub = temp_ + QStringLiteral("work/deep/");
  QDir().mkpath(sub);
  Put(QStringLiteral("apptemp/work/deep/x.rtf"));
  // x.rtf is not logged by name, so work can vanish only if AddTree also covers the file and the
  // directory deep around it.
  TFileLogger::AddTree(temp_ + QStringLiteral("work"));
  const QString unlogged = Put(QStringLiteral("apptemp/other.txt"));

  TFileLogger::RemoveLoggedFiles();
  EXPECT_FALSE(QFileInfo::exists(logged));
  EXPECT_FALSE(DirExists(temp_ + QStringLiteral("work")));
  EXPECT_TRUE(QFileInfo::exists(unlogged));
  EXPECT_TRUE(DirExists(temp_));               // the program temporary directory itself stays
  EXPECT_FALSE(QFileInfo::exists(LogFile()));  // nothing pending: the log goes too
}

TEST_F(FileLoggerTest, NeverDeletesOutsideTheTemporaryDirectory) {
  const QString outside = Put(QStringLiteral("precious/bid.d84"));
  QDir().mkpath(folder_.File(QStringLiteral("precious/empty")));
  // Forced entries, a path that climbs out and a link inside that points out.
  TFileLogger::AddFile(outside, true);
  // Starts with temp_ as text but resolves to precious/bid.d84 beside it, so comparing prefixes
  // alone would let it through.
  TFileLogger::AddFile(temp_ + QStringLiteral("../precious/bid.d84"), false);
  TFileLogger::AddDir(folder_.File(QStringLiteral("precious/empty")));
  QDir().mkpath(temp_);
  ASSERT_TRUE(QFile::link(folder_.File(QStringLiteral("precious")), temp_ + QStringLiteral("link")));
  TFileLogger::AddFile(temp_ + QStringLiteral("link/bid.d84"), false);
  TFileLogger::AddDir(temp_ + QStringLiteral("link/empty"));
  // A name with a line feed would read back as two entries, the second one outside.
  TFileLogger::AddFile(temp_ + QStringLiteral("x\nF:") + outside, false);

  TFileLogger::RemoveLoggedFiles();
  EXPECT_TRUE(QFileInfo::exists(outside));
  EXPECT_TRUE(DirExists(folder_.File(QStringLiteral("precious/empty"))));
}

TEST_F(FileLoggerTest, LaterRunWorksOffALeftLog) {
  const QString first = MakeTempFileName(QStringLiteral("abc"), QStringLiteral("tmp"), QString(), true);
  TFileLogger::Flush();
  // A crash leaves the log behind: copy it, clean up, put it back as the next run would find it.
  const QString saved = folder_.File(QStringLiteral("saved.log"));
  ASSERT_TRUE(QFile::copy(LogFile(), saved));
  TFileLogger::RemoveLoggedFiles();
  // The file was deleted together with the log, so it is made again under the same name for the
  // restored log to find. QFile::copy does not overwrite, which is why the log had to be gone
  // before the copy is put back.
  Put(QStringLiteral("apptemp/") + QFileInfo(first).fileName());
  ASSERT_TRUE(QFile::copy(saved, LogFile()));

  TFileLogger::RemoveLoggedFiles();
  EXPECT_FALSE(QFileInfo::exists(first));
  EXPECT_FALSE(QFileInfo::exists(LogFile()));
}

TEST_F(FileLoggerTest, GoneFilesAreDroppedAndABrokenLogIsRestarted) {
  const QString name = MakeTempFileName(QStringLiteral("abc"), QStringLiteral("tmp"), QString(), true);
  QFile::remove(name);
  // An entry whose file has already gone counts as done; were it kept as pending, the log would
  // stay.
  TFileLogger::RemoveLoggedFiles();
  EXPECT_FALSE(QFileInfo::exists(LogFile()));

  // A log that does not start with the header is emptied, not read.
  Put(QStringLiteral("apptemp/") + TFileLogger::LogFileName().section(u'/', -1), "garbage\nF:/etc/passwd\n");
  const QString kept = Put(QStringLiteral("apptemp/keep.txt"));
  TFileLogger::RemoveLoggedFiles();
  EXPECT_TRUE(QFileInfo::exists(kept));
}
