/*
 * Exercises the file helpers with real files in temporary folders: version numbers, path texts,
 * directory copies, reserved temporary names, streams opened with Windows-style flags on a Unix
 * system, and starting the desktop's opener. ReadFile reads content back with a plain QFile,
 * independent of the stream under test. Some helpers act on state of the whole process, namely the
 * current directory, TMPDIR and the configured opener, so the tests that change one save the old
 * value and put it back. The opener tests write small shell scripts and judge them by the files
 * they leave or the reason that comes back.
 */
#include "foundation/Utils.FileTools.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include "foundation/Utils.DateFct.h"
#include "foundation/Utils.StrFct.h"
#include "testsupport/TestSupport.h"

namespace {

// A file that cannot be opened reads as empty, just like an empty file. The callers compare with
// content that is not empty, so a missing file still fails their checks.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// Points the system temporary directory at a test folder while it lives.
class ScopedTmpDir {
 public:
  // Both members are filled before qputenv overwrites the variable. An instance has to be declared
  // after the folder it points to, so that the old value is back before the folder goes.
  explicit ScopedTmpDir(const QString& dir) : old_(qgetenv("TMPDIR")), had_(qEnvironmentVariableIsSet("TMPDIR")) {
    qputenv("TMPDIR", QFile::encodeName(dir));
  }
  ~ScopedTmpDir() {
    if (had_)
      qputenv("TMPDIR", old_);
    else
      qunsetenv("TMPDIR");
  }

 private:
  QByteArray old_;
  // Tells an unset variable from one set to an empty text, since qgetenv gives an empty array for
  // both and only the first may be unset again.
  bool had_;
};

}  // namespace

TEST(FileTools, ComparesVersionsAsNumbers) {
  struct Case {
    const char* a;
    const char* b;
    int result;
  };
  const Case cases[] = {
      {"10.0.0.0", "9.9.9.9", 1}, {"1.2.3.4", "1.2.3.4", 0},     {"1.2.3.4", "1.2.3.10", -1},
      {"1.2", "1.2.0.0", 0},      {"65535.0.0.0", "1.0.0.0", 1},  // parts are unsigned
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
    const FileVersion a = StrToVersion(QString::fromLatin1(c.a));
    const FileVersion b = StrToVersion(QString::fromLatin1(c.b));
    EXPECT_EQ(CompareVersions(a, b), c.result);
    // Swapping the arguments has to flip the sign, which tests each row in both directions.
    EXPECT_EQ(CompareVersions(b, a), -c.result);
    EXPECT_EQ(VersionIsNewer(a, b), c.result > 0);
  }
}

TEST(FileTools, ReadsVersionTexts) {
  struct Case {
    const char* text;
    bool ok;
    const char* value;  // what StrToVersion gives, written back
  };
  const Case cases[] = {
      {"1.2.3.4", true, "1.2.3.4"}, {"7", true, "7.0.0.0"},     {"1.2.3.4.5", true, "1.2.3.4"},
      {"1.x.3", false, "1.0.3.0"},  {"1..3", false, "1.0.3.0"}, {"70000.1", false, "0.1.0.0"},
      {"", false, "0.0.0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FileVersion version{9, 9, 9, 9};
    EXPECT_EQ(TryStrToVersion(QString::fromLatin1(c.text), version), c.ok);
    if (c.ok) {
      EXPECT_EQ(FileVersionToStr(version), QString::fromLatin1(c.value));
    }
    EXPECT_EQ(FileVersionToStr(StrToVersion(QString::fromLatin1(c.text))), QString::fromLatin1(c.value));
  }
  // Other files carry no version; the program's own file carries the program's.
  EXPECT_EQ(GetFileVersionStr(QStringLiteral("/bin/sh")), QString());
  EXPECT_FALSE(GetFileVersionStr(GetModuleFileNameEx()).isEmpty());
  TNamedValuesR strings;
  const QStringList names{QStringLiteral("ProductVersion"), QStringLiteral("LegalCopyright")};
  // Two names are asked for and 1 comes back, with ProductVersion filled in. A file that carries
  // no version gives 0.
  EXPECT_EQ(GetFileVersionInfoStrs(GetModuleFileNameEx(), names, strings), 1);
  EXPECT_EQ(strings.NamedValuesGet(QStringLiteral("ProductVersion")), GetFileVersionStr(GetModuleFileNameEx()));
  EXPECT_EQ(GetFileVersionInfoStrs(QStringLiteral("/bin/sh"), names, strings), 0);
}

TEST(FileTools, PathHelpers) {
  EXPECT_EQ(IncludeTrailingDelim(QStringLiteral("/a")), QStringLiteral("/a/"));
  // Repeated delimiters at the end all go, but the root directory keeps its single slash, as an
  // empty text would no longer name it.
  EXPECT_EQ(ExcludeTrailingDelim(QStringLiteral("/a//")), QStringLiteral("/a"));
  EXPECT_EQ(ExcludeTrailingDelim(QStringLiteral("/")), QStringLiteral("/"));
  EXPECT_EQ(RemoveLongPathPrefix(QStringLiteral("\\\\?\\UNC\\srv\\share")), QStringLiteral("\\\\srv\\share"));
  EXPECT_EQ(RemoveLongPathPrefix(QStringLiteral("\\\\?\\C:\\x")), QStringLiteral("C:\\x"));
  const QString long_relative(300, u'a');
  // The prefix is not for relative paths: even 300 characters, well past the classic Windows limit
  // of 260, come back unchanged.
  EXPECT_EQ(AddLongPathPrefix(long_relative), long_relative);
  EXPECT_TRUE(IsAbsolutePath(QStringLiteral("/x")));
  EXPECT_FALSE(IsAbsolutePath(QStringLiteral("x/y")));

  testsupport::TempFolder folder;
  const QString before = GetCurrentDirEx();
  EXPECT_EQ(GetFullPathFrom(folder.Path(), QStringLiteral("a/../b.txt")), folder.Path() + QStringLiteral("/b.txt"));
  EXPECT_EQ(GetCurrentDirEx(), before);  // the current directory is not touched
  // None of x, y and z exists, so the search climbs three levels to the folder and returns it with
  // a trailing slash.
  EXPECT_EQ(FindExistingDir(folder.Path() + QStringLiteral("/x/y/z")), folder.Path() + u'/');
  EXPECT_EQ(FindExistingDir(QStringLiteral("/")), QStringLiteral("/"));
}

TEST(FileTools, FileQueries) {
  testsupport::TempFolder folder;
  const QString file = folder.Write(QStringLiteral("a.txt"), QByteArrayLiteral("12345"));
  EXPECT_TRUE(FileExistsNoDir(file));
  EXPECT_FALSE(FileExistsNoDir(folder.Path()));
  EXPECT_TRUE(DirExists(folder.Path()));
  EXPECT_EQ(GetFileSizeEx(file), 5);
  // Directories and missing files give -1, which cannot be mistaken for the size of an empty file.
  EXPECT_EQ(GetFileSizeEx(folder.Path()), -1);
  EXPECT_EQ(GetFileSizeEx(folder.File(QStringLiteral("missing"))), -1);
  EXPECT_FALSE(IsReadOnlyFile(file));
  EXPECT_TRUE(IsReadOnlyFile(folder.File(QStringLiteral("missing"))));  // cannot be examined
  ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
  EXPECT_TRUE(IsReadOnlyFile(file));
  EXPECT_TRUE(HasFileAccess(file, GENERIC_READ));
  EXPECT_FALSE(HasFileAccess(folder.File(QStringLiteral("missing")), GENERIC_READ));

  // An empty path raises instead of returning false, whereas a directory that already exists, such
  // as the root, counts as success.
  EXPECT_THROW(ForceDirectoriesEx(QString()), EInOutError);
  EXPECT_TRUE(ForceDirectoriesEx(QStringLiteral("/")));
  EXPECT_TRUE(ForceDirectoriesEx(folder.File(QStringLiteral("x/y/z/"))));
  const QString before = GetCurrentDirEx();
  ASSERT_TRUE(SetCurrentDirEx(folder.Path()));
  EXPECT_TRUE(ForceDirectoriesEx(QStringLiteral("q")));  // a short relative name is made too
  EXPECT_TRUE(DirExists(folder.File(QStringLiteral("q"))));
  SetCurrentDirEx(before);
  EXPECT_TRUE(DirExists(folder.File(QStringLiteral("x/y/z"))));
}

TEST(FileTools, FindsEntriesByMask) {
  testsupport::TempFolder folder;
  folder.Write(QStringLiteral("a.x84"), "1");
  folder.Write(QStringLiteral("b.X83"), "22");
  folder.Write(QStringLiteral("c.txt"), "333");
  QStringList names;
  TFindRec find;
  // FindFirstEx already fills the record with the first match, so the name is taken before
  // FindNextEx is asked for another.
  if (FindFirstEx(find, folder.Path() + QStringLiteral("/*.x8?"))) {
    do names << find.Name;
    while (FindNextEx(find));
  }
  FindCloseEx(find);
  // A directory lists its entries in no fixed order. The mask ignores case, since b.X83 matches a
  // pattern with a small x.
  names.sort();
  EXPECT_EQ(names, (QStringList{QStringLiteral("a.x84"), QStringLiteral("b.X83")}));
  EXPECT_TRUE(FindFirstNotDot(folder.Path() + QStringLiteral("/*.*")));
  EXPECT_FALSE(FindFirstNotDot(folder.Path() + QStringLiteral("/*.pdf")));
  EXPECT_FALSE(FindFirstNotDot(folder.Path() + QStringLiteral("/missing/*")));
}

TEST(FileTools, CopiesDirectoryTrees) {
  testsupport::TempFolder folder;
  QDir().mkpath(folder.File(QStringLiteral("src/sub")));
  folder.Write(QStringLiteral("src/a.txt"), "new a");
  folder.Write(QStringLiteral("src/sub/b.txt"), "new b");
  QDir().mkpath(folder.File(QStringLiteral("dst")));
  folder.Write(QStringLiteral("dst/a.txt"), "old a");

  TCopyDirRslt result;
  // The third argument decides whether subdirectories are entered and the last one whether
  // existing files are replaced. Here a.txt and sub/b.txt are found, but the a.txt already in the
  // target is kept, so one file is copied.
  CopyDirTree(folder.File(QStringLiteral("src")), folder.File(QStringLiteral("dst")), true, result, false);
  EXPECT_EQ(result.Found, 2);
  EXPECT_EQ(result.Copied, 1);
  EXPECT_TRUE(result.Errors.empty());  // the kept target file is no failure
  EXPECT_EQ(ReadFile(folder.File(QStringLiteral("dst/a.txt"))), QByteArrayLiteral("old a"));
  EXPECT_EQ(ReadFile(folder.File(QStringLiteral("dst/sub/b.txt"))), QByteArrayLiteral("new b"));

  // The same result object is passed again and its counts start afresh: without subdirectories
  // just a.txt is found, giving 1 and not 3.
  CopyDirTree(folder.File(QStringLiteral("src")), folder.File(QStringLiteral("dst")), false, result, true);
  EXPECT_EQ(result.Found, 1);
  EXPECT_EQ(result.Copied, 1);
  EXPECT_EQ(ReadFile(folder.File(QStringLiteral("dst/a.txt"))), QByteArrayLiteral("new a"));

  // A target that cannot be made is one failure and nothing is copied.
  folder.Write(QStringLiteral("blocker"), "x");
  // blocker is a plain file, so no directory can be made below it.
  CopyDirTree(folder.File(QStringLiteral("src")), folder.File(QStringLiteral("blocker/dst")), true, result, true);
  ASSERT_EQ(result.Errors.size(), 1u);
  EXPECT_EQ(result.Copied, 0);
}

TEST(FileTools, CopyStopsAtLoopsAndAtATargetInsideTheSource) {
  testsupport::TempFolder folder;
  QDir().mkpath(folder.File(QStringLiteral("src/sub")));
  folder.Write(QStringLiteral("src/sub/a.txt"), "a");
  // The link up leads from src/sub back to src, so a walk that followed it blindly would go round
  // without end.
  ASSERT_TRUE(QFile::link(folder.File(QStringLiteral("src")), folder.File(QStringLiteral("src/sub/up"))));
  TCopyDirRslt result;
  // The target lies inside the source, so the walk through src/sub also meets the files it has
  // just written. One copied file shows that it does not copy its own output again.
  CopyDirTree(folder.File(QStringLiteral("src")), folder.File(QStringLiteral("src/sub/copy")), true, result, true);
  EXPECT_EQ(result.Copied, 1);
  EXPECT_EQ(ReadFile(folder.File(QStringLiteral("src/sub/copy/sub/a.txt"))), QByteArrayLiteral("a"));
  EXPECT_FALSE(DirExists(folder.File(QStringLiteral("src/sub/copy/sub/copy/sub"))));
  ASSERT_FALSE(result.Errors.empty());
  EXPECT_EQ(result.Errors.front().ErrorCode, static_cast<uint32_t>(ELOOP));
}

TEST(FileTools, TempFileNamesAreReservedAndUnique) {
  testsupport::TempFolder folder;
  // The prefix is trimmed and cut to three characters, so a leading blank and abcdef leave abc.
  // One to five upper-case hex digits follow, which allows about a million names for each prefix.
  const QRegularExpression pattern(QStringLiteral("^abc[0-9A-F]{1,5}\\.txt$"));
  QSet<QString> names;
  for (int i = 0; i < 50; ++i) {
    const QString name = MakeTempFileName(QStringLiteral(" abcdef"), QStringLiteral("txt"), folder.Path());
    EXPECT_EQ(QFileInfo(name).path(), folder.Path());
    EXPECT_TRUE(pattern.match(QFileInfo(name).fileName()).hasMatch()) << name.toStdString();
    EXPECT_TRUE(FileExistsNoDir(name));  // reserved: nobody else gets it
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 50);
  // The directory is created when missing; an extension with a point keeps one point.
  const QString nested =
      MakeTempFileName(QStringLiteral("x"), QStringLiteral(".d84"), folder.File(QStringLiteral("n/m")));
  EXPECT_TRUE(nested.endsWith(QStringLiteral(".d84")) && !nested.endsWith(QStringLiteral("..d84")));
  EXPECT_TRUE(FileExistsNoDir(nested));
  // A directory that cannot be made raises instead of looping.
  folder.Write(QStringLiteral("file"), "x");
  EXPECT_THROW(
      (void)MakeTempFileName(QStringLiteral("x"), QStringLiteral("tmp"), folder.File(QStringLiteral("file/sub"))),
      EInOutError);
}

TEST(FileTools, TempStreamVanishesWhenFreed) {
  testsupport::TempFolder folder;
  // Sends the stream's file into the test folder, where its name and its removal can be checked.
  ScopedTmpDir tmp(folder.Path());
  QString name;
  {
    TTempStream stream;
    name = stream.FileName();
    EXPECT_EQ(QFileInfo(name).path(), folder.Path());
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^TFS[0-9A-F]{1,5}\\.tmp$")).match(QFileInfo(name).fileName()).hasMatch())
        << name.toStdString();
    stream.WriteBytes(QByteArrayLiteral("scratch data"));
    EXPECT_EQ(stream.ReadAll(), QByteArrayLiteral("scratch data"));
    EXPECT_FALSE(stream.ReadOnly());
    TTempStream second;
    EXPECT_NE(second.FileName(), name);
  }
  EXPECT_FALSE(QFileInfo::exists(name));
  // Hidden entries are included, so neither stream may leave anything behind, whatever it is
  // called.
  EXPECT_TRUE(QDir(folder.Path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

TEST(FileTools, FileStreamExOpenErrorsNameThePath) {
  testsupport::TempFolder folder;
  const QString missing = folder.File(QStringLiteral("missing.d83"));
  try {
    TFileStreamEx stream(missing, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    FAIL() << "opened a missing file";
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode(), ENOENT);
    EXPECT_TRUE(e.Message().endsWith(QStringLiteral(" (2)\r\n") + missing)) << e.Message().toStdString();
  }
  // Linux lets a directory be opened for reading, so the stream has to refuse it itself.
  EXPECT_THROW(TFileStreamEx(folder.Path(), fmOpenRead), EOSError);  // a directory
  const QString existing = folder.Write(QStringLiteral("x"), "x");
  EXPECT_THROW(TFileStreamEx(existing, GENERIC_WRITE, 0, CREATE_NEW, 0), EOSError);
}

TEST(FileTools, ExclusiveStreamKeepsOthersOut) {
  testsupport::TempFolder folder;
  const QString path = folder.File(QStringLiteral("lock.adl"));
  {
    TFileStreamEx owner(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    owner.WriteBytes(QByteArrayLiteral("held"));
    try {
      // CREATE_ALWAYS would empty the file, so the hold of the first stream has to be noticed
      // before anything is truncated. Sharing for reading on this side does not help, because
      // owner shares nothing.
      TFileStreamEx other(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
      FAIL() << "second open succeeded";
    } catch (const EOSError& e) {
      EXPECT_EQ(e.ErrorCode(), 32);
      EXPECT_TRUE(e.Message().contains(path));
    }
    // A plain QFile gets in while owner still holds the file, so the exclusion works between
    // TFileStreamEx objects and not against other ways of opening. It also shows that the written
    // bytes reach the file before the stream is closed.
    EXPECT_EQ(ReadFile(path), QByteArrayLiteral("held"));  // the refused open did not truncate it
  }
  // Shared readers do not exclude each other.
  TFileStreamEx a(path, fmOpenRead | fmShareDenyWrite);
  TFileStreamEx b(path, fmOpenRead | fmShareDenyNone);
  EXPECT_EQ(b.ReadAll(), QByteArrayLiteral("held"));
  EXPECT_TRUE(a.ReadOnly());
}

TEST(FileTools, DeleteOnCloseRemovesTheFile) {
  testsupport::TempFolder folder;
  const QString path = folder.File(QStringLiteral("paged.tmp"));
  {
    TFileStreamEx stream(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE);
    stream.WriteBytes("x");
    EXPECT_TRUE(QFileInfo::exists(path));  // others can see it while it is held
  }
  EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(FileTools, FileTimes) {
  testsupport::TempFolder folder;
  TFileStreamEx stream(folder.File(QStringLiteral("t")), fmCreate);
  // The time ends in 2 seconds because DOS time counts seconds in steps of two, so they pack as 1
  // below. The year packs as 2024 - 1980 = 44.
  const TDateTime utc = EncodeDate(2024, 7, 10) + EncodeTime(12, 0, 2, 0);
  stream.SetFileTimes(nullptr, &utc, &utc);
  // The times are in days, so the tolerance of 1e-8 is a little under a millisecond.
  EXPECT_NEAR(stream.LastWriteTime(), utc, 1e-8);
  EXPECT_NEAR(stream.LastAccessTime(), utc, 1e-8);
  EXPECT_NEAR(stream.LocalLastWriteTime(), utc + 2.0 / 24, 1e-8);  // Berlin summer time
  // DOS time of 14:00:02 local on 2024-07-10.
  EXPECT_EQ(stream.Age(), (44u << 25) | (7u << 21) | (10u << 16) | (14u << 11) | (0u << 5) | 1u);
  // The same value is now taken as local time, so 12:00:02 in Berlin is stored as 10:00:02 UTC,
  // two hours earlier. This and the checks above need the process to run in that time zone.
  stream.SetLocalFileTimes(0, utc, utc);
  EXPECT_NEAR(stream.LastWriteTime(), utc - 2.0 / 24, 1e-8);
  EXPECT_GT(stream.CreationTime(), 0);
}

TEST(FileTools, BufferedReader) {
  testsupport::TempFolder folder;
  QByteArray content;
  // Neighbouring bytes differ by 7 and the values repeat only after 256 bytes, so a read that is
  // one byte off at a buffer border shows up.
  for (int i = 0; i < 5000; ++i) content.append(static_cast<char>(i * 7));
  const QString path = folder.Write(QStringLiteral("big.bin"), content);
  TBufReader reader(path, 10);  // at least 1024 bytes of buffer
  EXPECT_EQ(reader.Size(), 5000);
  // Reads across buffer borders agree with the content.
  const int64_t starts[] = {0, 1023, 1024, 1025, 3333, 4990};
  for (const int64_t start : starts) {
    SCOPED_TRACE(start);
    reader.SetPosition(start);
    QByteArray chunk(2000, '\0');
    const int64_t n = reader.Read(chunk.data(), chunk.size());
    // From 0 to 1025 the full 2000 bytes are there, more than one buffer of 1024 holds. From 3333
    // only 1667 are left and from 4990 only 10, and Read returns that shorter count.
    EXPECT_EQ(n, std::min<int64_t>(2000, 5000 - start));
    EXPECT_EQ(chunk.left(n), content.mid(start, n));
  }
  // A position before the start is clamped to 0. One beyond the end is accepted, and reading there
  // gives 0 bytes without raising.
  EXPECT_EQ(reader.Seek(-10, SeekOrigin::kBeginning), 0);
  char c = 0;
  EXPECT_EQ(reader.Read(&c, 1), 1);
  EXPECT_EQ(c, content.at(0));
  reader.Seek(0, SeekOrigin::kEnd);
  EXPECT_EQ(reader.Read(&c, 1), 0);
  reader.Seek(10, SeekOrigin::kEnd);
  EXPECT_EQ(reader.Read(&c, 1), 0);
  EXPECT_THROW(reader.Write("x", 1), EStreamError);
  EXPECT_THROW(reader.SetSize(0), EStreamError);
  EXPECT_THROW(TBufReader(folder.File(QStringLiteral("missing"))), EOSError);
}

TEST(FileTools, LoadsAndSavesWholeFiles) {
  testsupport::TempFolder folder;
  const QString source = folder.Write(QStringLiteral("in"), "content");
  TFileStreamEx stream(folder.File(QStringLiteral("work")), fmCreate);
  // Longer than the text loaded next, so without cutting the file to 7 bytes the tail of the old
  // content would still be there.
  stream.WriteBytes("much longer old content");
  stream.LoadFromFile(source);
  EXPECT_EQ(stream.ReadAll(), QByteArrayLiteral("content"));
  stream.SaveToFile(folder.File(QStringLiteral("out")));
  EXPECT_EQ(ReadFile(folder.File(QStringLiteral("out"))), QByteArrayLiteral("content"));
  EXPECT_THROW(stream.LoadFromFile(folder.File(QStringLiteral("missing"))), EOSError);
}

TEST(FileTools, OpenerGetsThePathAsOneArgument) {
  testsupport::TempFolder folder;
  const QString log = folder.File(QStringLiteral("args.log"));
  // The script writes the argument count and each argument to a side file and then renames it to
  // the log. A rename shows the finished file at once, so the waiting loop cannot read half a log.
  const QString opener =
      folder.Write(QStringLiteral("fake-opener"),
                   "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"[$a]\"; done; } > \"$0.tmp\"\n"
                   "mv \"$0.tmp\" \"" +
                       QFile::encodeName(log) + "\"\n");
  ASSERT_EQ(::chmod(QFile::encodeName(opener).constData(), 0755), 0);
  const QString previous = ShellOpener();
  SetShellOpener(opener);
  // Blanks, quotes, a semicolon and a command substitution would fall apart or be run if the path
  // went through a shell command line.
  const QString document = folder.File(QStringLiteral("Angebot; rm -rf $(HOME) 'x'.rtf"));
  // Neither the verb nor the extra parameter reaches the opener: the log has to show a count of 1
  // and just the path.
  EXPECT_EQ(ShellExecuteVerb(nullptr, document, QStringLiteral("print"), QStringLiteral("--extra param"), true), 0);
  for (int i = 0; i < 500 && !QFileInfo::exists(log); ++i) QThread::msleep(10);
  EXPECT_EQ(ReadFile(log), "1\n[" + QFile::encodeName(document) + "]\n");
  // Otherwise the next loop would end at once on the old log.
  QFile::remove(log);
  // A name that looks like an option stays a name.
  EXPECT_EQ(ShellOpen(nullptr, QStringLiteral("-n.pdf"), false), 0);
  for (int i = 0; i < 500 && !QFileInfo::exists(log); ++i) QThread::msleep(10);
  EXPECT_EQ(ReadFile(log), QByteArrayLiteral("1\n[./-n.pdf]\n"));

  SetShellOpener(folder.File(QStringLiteral("no-such-opener")));
  EXPECT_NE(ShellOpen(nullptr, document, false), 0);
  SetShellOpener(previous);
}

// The opener outlives the call: it runs in a session of its own, and once it ends nothing is left of
// it (a child never waited for would stay behind as a zombie until the program ends).
TEST(FileTools, OpenerRunsInItsOwnSessionAndIsReaped) {
  testsupport::TempFolder folder;
  const QString log = folder.File(QStringLiteral("ids.log"));
  // Prints the script's own process id and the sixth field of its stat entry, which is the session
  // id. Splitting at blanks works because the second field holds the program name, and that has no
  // blank here.
  const QString opener =
      folder.Write(QStringLiteral("fake-opener"),
                   "#!/bin/sh\necho \"$$ $(cut -d' ' -f6 /proc/$$/stat)\" > \"$0.tmp\"\nmv \"$0.tmp\" \"" +
                       QFile::encodeName(log) + "\"\n");
  ASSERT_EQ(::chmod(QFile::encodeName(opener).constData(), 0755), 0);
  const QString previous = ShellOpener();
  SetShellOpener(opener);
  EXPECT_EQ(ShellOpen(nullptr, folder.File(QStringLiteral("Angebot.xlsx")), false), 0);
  SetShellOpener(previous);
  for (int i = 0; i < 500 && !QFileInfo::exists(log); ++i) QThread::msleep(10);
  const QList<QByteArray> ids = ReadFile(log).trimmed().split(' ');
  // Stops the test here when no log appeared, as an empty text splits into one part and ids[1]
  // would not exist.
  ASSERT_EQ(ids.size(), 2);
  const pid_t pid = ids[0].toInt();
  ASSERT_GT(pid, 0);
  EXPECT_NE(ids[1].toInt(), ::getsid(0)) << "the opener runs in a session of its own";
  const QString proc = QStringLiteral("/proc/") + QString::number(pid);
  // A zombie keeps its entry under /proc until its parent has waited for it, so the entry going
  // away within 5 seconds proves that the child was reaped.
  for (int i = 0; i < 500 && QFileInfo::exists(proc); ++i) QThread::msleep(10);
  EXPECT_FALSE(QFileInfo::exists(proc)) << "the ended opener is left as a zombie";
}

// An opener that gives up (no program for the type, the program failing) used to read as success:
// only its error output told. The checked open says why, with the opener's last message; an opener
// that runs on past the wait (it shows the document itself) counts as having opened it.
TEST(FileTools, CheckedOpenTellsWhyTheOpenerFailed) {
  testsupport::TempFolder folder;
  const QString previous = ShellOpener();
  struct Case {
    const char* what;
    QByteArray script;  // the opener's body; empty: no opener installed
    QString failure;    // what the reason begins with; empty: opened
    QString message;    // the opener's message in it
  };
  // Exit codes 3 and 4 have texts of their own, any other code is quoted as a number, and ending
  // by a signal is told apart from both. Where the script writes two error lines, the quoted
  // message must begin with the second.
  const Case cases[] = {
      {"opened", "exit 0", QString(), QString()},
      // Its output let go: the test's runner would wait for it as well.
      {"still running after the wait", "exec >/dev/null\nsleep 2", QString(), QString()},
      {"no program for the type",
       "echo 'www-browser: not found' >&2\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3",
       QStringLiteral("Auf diesem Desktop ist kein Programm f\u00FCr diesen Dateityp eingerichtet."),
       QStringLiteral("\u201Exdg-open: no method available for opening '")},
      {"the program failed", "echo 'gio: Failed to execute child process' >&2\nexit 4",
       QStringLiteral("Das Programm des Desktops meldete einen Fehler."),
       QStringLiteral("\u201Egio: Failed to execute child process\u201C")},
      {"another code, no message", "exit 7",
       QStringLiteral("Das Programm zum \u00D6ffnen (\u201Eopener\u201C) endete mit dem Fehlercode 7."), QString()},
      {"killed", "kill -9 $$", QStringLiteral("Das Programm zum \u00D6ffnen (\u201Eopener\u201C) wurde abgebrochen."),
       QString()},
      {"not installed", QByteArray(),
       QStringLiteral("Das Programm zum \u00D6ffnen (\u201Eopener\u201C) ist nicht installiert."), QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString opener = folder.File(QStringLiteral("opener"));
    // Clears the script of the previous case, so that the case without a script really finds no
    // opener.
    QFile::remove(opener);
    if (!c.script.isEmpty()) {
      folder.Write(QStringLiteral("opener"), "#!/bin/sh\n" + c.script + "\n");
      ASSERT_EQ(::chmod(QFile::encodeName(opener).constData(), 0755), 0);
    }
    SetShellOpener(opener);
    // The wait of 500 ms is long enough for the short scripts and ends well before the one that
    // sleeps for 2 seconds, which therefore counts as opened.
    const QString failure = ShellOpenChecked(folder.File(QStringLiteral("Angebot.xlsx")), 500);
    if (c.failure.isEmpty()) {
      EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    } else {
      EXPECT_TRUE(failure.startsWith(c.failure)) << failure.toStdString();
      EXPECT_EQ(failure.contains(QStringLiteral(" Meldung: ")), !c.message.isEmpty()) << failure.toStdString();
      if (!c.message.isEmpty()) {
        EXPECT_TRUE(failure.contains(c.message)) << failure.toStdString();
      }
    }
  }
  SetShellOpener(previous);
}

TEST(FileTools, SpecialFolders) {
  QString path;
  // A folder that is not available gives false and an empty path; the raising variant reports the
  // same number with the folder's name in the message.
  EXPECT_FALSE(GetSpecialFolder(9, path));
  EXPECT_TRUE(path.isEmpty());
  try {
    GetSpecialFolderOrRaise(9, path);
    FAIL();
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Der Ordner \"CD Brennordner\" konnte nicht gefunden werden!"));
  }
  EXPECT_FALSE(GetSpecialFolderPath(42, path, false));
}
