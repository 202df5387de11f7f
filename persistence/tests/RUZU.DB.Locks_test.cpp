/*
 * Tests record locks that are kept as files in a shared lock folder, between two processes and
 * between two contexts of one process. Helper starts a second program and drives it over pipes,
 * one command and one reply line at a time, so the order of lock steps is fixed without pauses.
 * The fixture holds the context of Anna and reads the lock files directly, to compare the holders
 * listed there with what the locker reports. The last tests cover the naming of lock files and a
 * folder that cannot be created.
 */
#include "persistence/RUZU.DB.Locks.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSysInfo>

#include "foundation/Utils.FileTools.h"
#include "persistence/tests/LockTestClasses.h"
#include "testsupport/TestSupport.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the helper
// runs in the same environment as the test.
extern char** environ;

namespace {

// How long an answer of the helper may take before the test gives up on it (a bound, not a pause).
constexpr int kAnswerTimeoutMs = 20000;

// The second process: the helper program, driven one command per line over a pipe.
class Helper {
 public:
  Helper(const QString& lock_folder, const QString& user) {
    int to_child[2];
    int from_child[2];
    // With no pipes there is no process: pid_ stays -1 and Ask answers "not running", which fails
    // the comparison in the test.
    if (pipe(to_child) != 0 || pipe(from_child) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
    // The child must not keep the parent's ends. With a copy of the writing end of its own input
    // it would never see that input end, and the destructor would wait forever.
    posix_spawn_file_actions_addclose(&actions, to_child[1]);
    posix_spawn_file_actions_addclose(&actions, from_child[0]);
    // The three byte arrays are named variables because argv only points into them; they have to
    // live until posix_spawn has returned.
    const QByteArray program = RUZU_LOCK_HELPER;
    const QByteArray folder = QFile::encodeName(lock_folder);
    const QByteArray name = user.toUtf8();
    char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(folder.constData()),
                    const_cast<char*>(name.constData()), nullptr};
    // posix_spawn returns an error number rather than setting errno, and pid_ is unspecified after
    // a failure, so it is set back to -1.
    if (posix_spawn(&pid_, program.constData(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up the child's ends. If it kept the writing end of the reply pipe open,
    // reading after the helper's death would run into the timeout instead of reporting the end.
    close(to_child[0]);
    close(from_child[1]);
    in_ = to_child[1];
    out_ = from_child[0];
  }
  // A copy would close the same descriptors and wait for the same process a second time.
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;
  ~Helper() {
    // This has to come before waitpid: the helper waits for commands until its input closes, so
    // the other order would block both sides.
    if (in_ >= 0) close(in_);  // the helper ends at the end of its input
    // Collects the ended process so that no zombie remains; after Kill there is nothing left to
    // wait for.
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    if (out_ >= 0) close(out_);
  }

  // Sends one command and answers the helper's reply line ("timeout" when none comes).
  QString Ask(const QString& command) {
    const QByteArray line = command.toUtf8() + '\n';
    // A line written only in part counts as a failure too, since the helper would wait for the
    // rest of it.
    if (pid_ <= 0 || write(in_, line.constData(), static_cast<size_t>(line.size())) != line.size())
      return QStringLiteral("not running");
    QByteArray reply;
    for (;;) {
      // Reads one byte at a time up to the line end, so nothing of a later reply is taken from the
      // pipe and lost.
      pollfd pfd{out_, POLLIN, 0};
      // The time limit applies to each byte, not to the whole line. A result of 0 means that it
      // ran out; a failed poll gives the same answer.
      if (poll(&pfd, 1, kAnswerTimeoutMs) <= 0) return QStringLiteral("timeout");
      char c;
      // End of file here means that the helper has exited or closed its output.
      if (read(out_, &c, 1) != 1) return QStringLiteral("ended");
      if (c == '\n') return QString::fromUtf8(reply);
      reply.append(c);
    }
  }

  // Ends the helper without giving it a chance to release anything.
  void Kill() {
    if (pid_ <= 0) return;
    // SIGKILL cannot be caught, so the helper's lines stay in the lock files just as after a
    // crash. Waiting makes sure the process is really gone before the test goes on, and pid_ = -1
    // keeps the destructor from waiting again.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;   // its stdin
  int out_ = -1;  // its stdout
};

class RecordLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is only named here, not created; the first lock does that.
    // NoFolderSetLocksNothing relies on it being absent.
    lock_folder_ = temp_.Path() + QStringLiteral("/Lock/");
    anna_ = TLockTestContext::Create(lock_folder_, QStringLiteral("Anna"));
  }
  // Gives back whatever a test left locked for Anna, while the temporary folder still exists.
  // Other contexts have to be released by the test that made them.
  void TearDown() override { TZVBDBLocker::UnLockContext(anna_.get()); }

  void Lock(TOPContext* context, const QString& id, bool exclusive) {
    TZVBDBLocker::LockObj(context, TLockTestItem::ClassType(), {id}, exclusive, TZVBDBLocker::lsNone);
  }
  void Unlock(TOPContext* context, const QString& id) {
    TZVBDBLocker::UnLockObj(context, TLockTestItem::ClassType(), {id}, false, TZVBDBLocker::lsNone);
  }
  [[nodiscard]] bool Held(TOPContext* context, const QString& id) {
    return TZVBDBLocker::IsLockedObj(context, TLockTestItem::ClassType(), {id}, TZVBDBLocker::lsNone);
  }
  [[nodiscard]] QString File(const QString& id) const {
    return lock_folder_ + QStringLiteral("RL/BQItem.") + id + QStringLiteral(".adl");
  }
  // The holders the file lists, as computer "/" user.
  [[nodiscard]] QStringList Holders(const QString& id) const {
    QFile file(File(id));
    if (!file.open(QIODevice::ReadOnly)) return {QStringLiteral("no file")};
    QStringList holders;
    // Each Computer= line opens a new entry and a User= line completes the last one, so a computer
    // without a user stays as "PC9/". Trimming removes the carriage return, and U+FEFF is the byte
    // order mark that may start the file. The 9 and 5 are the lengths of the two prefixes.
    for (QString line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
      line = line.trimmed().remove(QChar(0xFEFF));
      if (line.startsWith(QLatin1String("Computer="))) holders.append(line.mid(9) + QLatin1Char('/'));
      if (line.startsWith(QLatin1String("User=")) && !holders.isEmpty()) holders.last() += line.mid(5);
    }
    return holders;
  }
  // The helper runs on the same machine, so its holder entries carry this host name as well.
  [[nodiscard]] static QString Me(const char* user) {
    return QSysInfo::machineHostName() + QLatin1Char('/') + QLatin1String(user);
  }
  // The message of the refused lock, or "granted".
  QString TryLock(TOPContext* context, const QString& id, bool exclusive) {
    // Only a refusal by another holder is turned into text; any other exception gets through and
    // fails the test.
    try {
      Lock(context, id, exclusive);
      return QStringLiteral("granted");
    } catch (const EDBRecordLocked& e) {
      EXPECT_FALSE(e.IsLocalLocked());
      return e.Message();
    }
  }
  // The message lists one holder per line, in the order of the file.
  [[nodiscard]] static QString Refused(const QStringList& holders) {
    return QStringLiteral("Der Datensatz ist bereits von einem anderen Benutzer gesperrt: ") +
           holders.join(QLatin1Char('\n'));
  }

  testsupport::TempFolder temp_;
  QString lock_folder_;
  // Declared after temp_ and therefore destroyed before it, so the folder outlives the fixture's
  // hold on the context.
  TOPPtr<TLockTestContext> anna_;
};

TEST_F(RecordLockTest, SharedLocksOfTwoProcessesAndARefusedUpgrade) {
  Helper bernd(lock_folder_, QStringLiteral("Bernd"));
  // Anna locks first, which fixes the order of the holders in every list compared below.
  Lock(anna_.get(), QStringLiteral("4711"), false);
  ASSERT_EQ(bernd.Ask(QStringLiteral("lock 4711 shared")), QStringLiteral("ok"));
  EXPECT_EQ(Holders(QStringLiteral("4711")), QStringList({Me("Anna"), Me("Bernd")}));

  // Refused upgrade: the message names both holders, and Anna still holds her shared lock.
  EXPECT_EQ(TryLock(anna_.get(), QStringLiteral("4711"), true), Refused({Me("Anna"), Me("Bernd")}));
  EXPECT_TRUE(Held(anna_.get(), QStringLiteral("4711")));
  // The helper separates holders with "|" because its reply has to fit on one line.
  EXPECT_EQ(bernd.Ask(QStringLiteral("lock 4711 exclusive")),
            QStringLiteral("locked ") + Me("Anna") + QLatin1Char('|') + Me("Bernd"));

  // Once Bernd has let go, the same request is granted in place.
  ASSERT_EQ(bernd.Ask(QStringLiteral("unlock 4711")), QStringLiteral("ok"));
  EXPECT_EQ(TryLock(anna_.get(), QStringLiteral("4711"), true), QStringLiteral("granted"));
  // The upgrade changes Anna's entry instead of adding a second one.
  EXPECT_EQ(Holders(QStringLiteral("4711")), QStringList({Me("Anna")}));
}

TEST_F(RecordLockTest, FileStaysWhileAnyoneHoldsIt) {
  Helper bernd(lock_folder_, QStringLiteral("Bernd"));
  // Locks are counted per context: after two requests the first Unlock leaves one, and only the
  // second really lets go.
  Lock(anna_.get(), QStringLiteral("4711"), false);
  Lock(anna_.get(), QStringLiteral("4711"), false);
  ASSERT_EQ(bernd.Ask(QStringLiteral("lock 4711 shared")), QStringLiteral("ok"));
  Unlock(anna_.get(), QStringLiteral("4711"));
  EXPECT_TRUE(Held(anna_.get(), QStringLiteral("4711")));
  // Now the other process leaves first; the file must stay because Anna still has one lock left.
  ASSERT_EQ(bernd.Ask(QStringLiteral("unlock 4711")), QStringLiteral("ok"));
  EXPECT_TRUE(QFile::exists(File(QStringLiteral("4711"))));
  Unlock(anna_.get(), QStringLiteral("4711"));
  EXPECT_FALSE(Held(anna_.get(), QStringLiteral("4711")));
  EXPECT_FALSE(QFile::exists(File(QStringLiteral("4711"))));

  // Given back by Anna while Bernd still holds it: the file is Bernd's now and stays.
  Lock(anna_.get(), QStringLiteral("4711"), false);
  ASSERT_EQ(bernd.Ask(QStringLiteral("lock 4711 shared")), QStringLiteral("ok"));
  Unlock(anna_.get(), QStringLiteral("4711"));
  EXPECT_TRUE(QFile::exists(File(QStringLiteral("4711"))));
  ASSERT_EQ(bernd.Ask(QStringLiteral("unlock 4711")), QStringLiteral("ok"));
  EXPECT_FALSE(QFile::exists(File(QStringLiteral("4711"))));
}

TEST_F(RecordLockTest, KilledHolderNeverBlocks) {
  {
    Helper bernd(lock_folder_, QStringLiteral("Bernd"));
    Lock(anna_.get(), QStringLiteral("4711"), false);
    ASSERT_EQ(bernd.Ask(QStringLiteral("lock 4711 shared")), QStringLiteral("ok"));
    // Bernd's line is still in the file, but no living process stands behind it any more.
    bernd.Kill();
  }
  // An exclusive lock needs Anna to be the only living holder, so this is granted only if the dead
  // entry is ignored.
  EXPECT_EQ(TryLock(anna_.get(), QStringLiteral("4711"), true), QStringLiteral("granted"));
  EXPECT_EQ(Holders(QStringLiteral("4711")), QStringList({Me("Anna")}));
  Unlock(anna_.get(), QStringLiteral("4711"));

  // A file left by a holder that died alone: the next one takes it and its stale lines go.
  {
    Helper bernd(lock_folder_, QStringLiteral("Bernd"));
    ASSERT_EQ(bernd.Ask(QStringLiteral("lock 815 exclusive")), QStringLiteral("ok"));
    bernd.Kill();
  }
  // Makes sure there is a leftover file at all; without it the next request would be an ordinary
  // first lock.
  ASSERT_TRUE(QFile::exists(File(QStringLiteral("815"))));
  EXPECT_EQ(TryLock(anna_.get(), QStringLiteral("815"), false), QStringLiteral("granted"));
  EXPECT_EQ(Holders(QStringLiteral("815")), QStringList({Me("Anna")}));
}

TEST_F(RecordLockTest, HolderListWithoutUserAndTwice) {
  Helper bernd(lock_folder_, QStringLiteral("Bernd"));
  ASSERT_EQ(bernd.Ask(QStringLiteral("lock 4711 shared")), QStringLiteral("ok"));
  QFile file(File(QStringLiteral("4711")));
  ASSERT_TRUE(file.open(QIODevice::Append));
  // Adds a computer without a user, and Bernd a second time with key and name in lower case. Of
  // the three entries two must remain, since the repeated one differs from the first only in case.
  file.write("Computer=PC9\r\nComputer=" + QSysInfo::machineHostName().toUtf8() + "\r\nuser=bernd\r\n");
  file.close();
  try {
    Lock(anna_.get(), QStringLiteral("4711"), true);
    ADD_FAILURE() << "granted";
  } catch (const EDBRecordLocked& e) {
    ASSERT_EQ(e.Users().size(), 2u);
    EXPECT_EQ(e.Users()[1].Computer, QStringLiteral("PC9"));
    EXPECT_EQ(e.Users()[1].User, QString());
    EXPECT_EQ(e.Message(), Refused({Me("Bernd"), QStringLiteral("PC9/")}));
  }
  // A refused first request must not leave Anna registered as a holder.
  EXPECT_FALSE(Held(anna_.get(), QStringLiteral("4711")));
}

TEST_F(RecordLockTest, TwoContextsOfOneProcessCompeteLikeTwoProcesses) {
  // Both contexts live in this process, so the locker must tell holders apart by context and not
  // by process alone.
  const TOPPtr<TLockTestContext> bernd = TLockTestContext::Create(lock_folder_, QStringLiteral("Bernd"));
  Lock(anna_.get(), QStringLiteral("1"), true);
  EXPECT_EQ(TryLock(bernd.get(), QStringLiteral("1"), false), Refused({Me("Anna")}));
  // A refused exclusive request leaves the holder's file as it was.
  EXPECT_EQ(TryLock(bernd.get(), QStringLiteral("1"), true), Refused({Me("Anna")}));
  EXPECT_EQ(Holders(QStringLiteral("1")), QStringList({Me("Anna")}));
  EXPECT_FALSE(Held(bernd.get(), QStringLiteral("1")));
  Lock(anna_.get(), QStringLiteral("1"), true);  // counted again, still exclusive
  // Takes the count from two to one, so Bernd is still refused; the second Unlock brings it to
  // zero and lets him in.
  Unlock(anna_.get(), QStringLiteral("1"));
  EXPECT_NE(TryLock(bernd.get(), QStringLiteral("1"), false), QStringLiteral("granted"));
  Unlock(anna_.get(), QStringLiteral("1"));
  EXPECT_EQ(TryLock(bernd.get(), QStringLiteral("1"), false), QStringLiteral("granted"));
  // TearDown releases only Anna's context, so Bernd's is released here. He was the last holder,
  // and the file goes with him.
  TZVBDBLocker::UnLockContext(bernd.get());
  EXPECT_FALSE(QFile::exists(File(QStringLiteral("1"))));
}

TEST_F(RecordLockTest, ObjectLocksUseTheIDFields) {
  const TOPPtr<TLockTestItem> item(TLockTestItem::Create(nullptr, anna_.get()));
  // The ID field supplies the name part of the lock file: 4711 leads to the same BQItem.4711.adl
  // that the calls by class and ID list use.
  item->FID().SetAsLargeInt(4711);
  EXPECT_EQ(TZVBDBLocker::GetObjIDS(*item), QStringList({QStringLiteral("4711")}));
  TZVBDBLocker::LockObj(*item, TZVBDBLocker::lsNone, false);
  EXPECT_TRUE(TZVBDBLocker::IsLockedObj(*item, TZVBDBLocker::lsNone));
  EXPECT_TRUE(QFile::exists(File(QStringLiteral("4711"))));
  TZVBDBLocker::UnLockObj(*item, TZVBDBLocker::lsNone, false);
  EXPECT_FALSE(QFile::exists(File(QStringLiteral("4711"))));
}

TEST_F(RecordLockTest, NoFolderSetLocksNothing) {
  const TOPPtr<TOPContextNull> plain = TOPContextNull::Create();
  // A context without a lock folder lets even an exclusive request pass without an error. That it
  // did not throw is therefore no proof of a lock, as Held shows on the next line.
  EXPECT_NO_THROW(Lock(plain.get(), QStringLiteral("4711"), true));
  EXPECT_FALSE(Held(plain.get(), QStringLiteral("4711")));
  EXPECT_FALSE(QDir(lock_folder_).exists());
}

TEST(RecordLockNames, FileNamesStayInsideTheLockFolder) {
  struct Case {
    TZVBDBLocker::TLockSpecial kind;
    const char* table;
    QStringList ids;
    const char* expected;  // below "/L/"; nullptr: refused
  };
  // The kind selects the subfolder, and two of the kinds lie directly in the lock folder. Table
  // and IDs are joined by dots: BQ with 1 and 2 gives BQ.1.2.adl. An ID of ".." is harmless inside
  // a longer name, while a slash would lead to another folder and a zero character would cut the
  // path short in system calls, so those are refused.
  const Case cases[] = {
      {TZVBDBLocker::lsNone, "BQItem", {QStringLiteral("4711")}, "RL/BQItem.4711.adl"},
      {TZVBDBLocker::lsBQNo, "BQ", {QStringLiteral("1"), QStringLiteral("2")}, "BQNo/BQ.1.2.adl"},
      {TZVBDBLocker::lsProjectOpen, "Project", {QStringLiteral("7")}, "ProjOp/Project.7.adl"},
      {TZVBDBLocker::lsProjectRights, "Project", {QStringLiteral("7")}, "ProjRig/Project.7.adl"},
      {TZVBDBLocker::lsResource, "Res", {}, "Resource/Res.adl"},
      {TZVBDBLocker::lsBQRoot, "BQ", {QStringLiteral("3")}, "BQ.3.adl"},
      {TZVBDBLocker::lsBidder, "Bidder", {QStringLiteral("..")}, "Bidder....adl"},  // one name, no folder step
      {TZVBDBLocker::lsNone, "BQItem", {QStringLiteral("../../etc/passwd")}, nullptr},
      {TZVBDBLocker::lsNone, "a/b", {QStringLiteral("1")}, nullptr},
      {TZVBDBLocker::lsNone, "BQItem", {QStringLiteral("1") + QChar(0) + QStringLiteral("x")}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    if (c.expected == nullptr) {
      EXPECT_THROW((void)TZVBDBLocker::LockFileName(QStringLiteral("/L"), QLatin1String(c.table), c.ids, c.kind),
                   EOPError);
    } else {
      EXPECT_EQ(TZVBDBLocker::LockFileName(QStringLiteral("/L"), QLatin1String(c.table), c.ids, c.kind),
                QStringLiteral("/L/") + QLatin1String(c.expected));
    }
  }
}

TEST(RecordLockFolder, UnusableLockFolderRaisesWithThePath) {
  testsupport::TempFolder temp;
  // A plain file stands where a folder is needed, so nothing can be created below it, whatever
  // rights the test runs with.
  const QString blocker = temp.Write(QStringLiteral("file"), "not a folder");
  const TOPPtr<TLockTestContext> context = TLockTestContext::Create(blocker + QStringLiteral("/Lock/"), {});
  try {
    TZVBDBLocker::LockObj(context.get(), TLockTestItem::ClassType(), {QStringLiteral("1")}, false,
                          TZVBDBLocker::lsNone);
    ADD_FAILURE() << "no error";
  } catch (const EOSError& e) {
    // The message must name the full folder including the RL/ of this lock kind, so that a user
    // can see which path failed.
    EXPECT_TRUE(e.Message().contains(blocker + QStringLiteral("/Lock/RL/"))) << e.what();
  }
  // The failed attempt must not be remembered as a lock in the context.
  EXPECT_FALSE(TZVBDBLocker::IsLockedObj(context.get(), TLockTestItem::ClassType(), {QStringLiteral("1")},
                                         TZVBDBLocker::lsNone));
}

}  // namespace
