// Saving a file whole or not at all: a save that fails part way (the file-size limit of the process
// standing for a full disk), a target that is no regular file, permissions, symbolic links.
#include "foundation/AtomicSave.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "foundation/Exceptions.h"
#include "foundation/Stream.h"
#include "testsupport/FileLimits.h"
#include "testsupport/TestSupport.h"

namespace atomic_save_test {

using namespace Qt::StringLiterals;

class AtomicSaveTest : public testing::Test {
 protected:
  // The target holds `bytes` before the save.
  void PutOldFile(const QByteArray& bytes) { folder_.Write(u"bid.X84"_s, bytes); }
  // Saves `bytes` as the target in writes of `piece` bytes (0: one write); the message of the failure,
  // or "" when the save succeeded.
  QString Save(const QByteArray& bytes, qsizetype piece = 0, const QString& target = {}) {
    try {
      AtomicSaveStream file(target.isEmpty() ? Target() : target);
      if (piece == 0) piece = bytes.size();
      for (qsizetype at = 0; at < bytes.size(); at += piece) file.WriteBytes(bytes.mid(at, piece));
      file.Commit();
    } catch (const EFileSaveError& e) {
      return e.Message();
    }
    return {};
  }
  [[nodiscard]] QString Target() const { return folder_.File(u"bid.X84"_s); }
  [[nodiscard]] QByteArray Read(const QString& path) const {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  // Names in the folder: a failed save leaves no new file behind.
  [[nodiscard]] QStringList Names() const {
    return QDir(folder_.Path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
  }

  testsupport::TempFolder folder_;
};

// The cut bid was renamed over the earlier one: a short write during the buffered flush at the end
// counted as success. Each write is checked now, whether it comes whole or gathered from small ones.
TEST_F(AtomicSaveTest, AWriteThatFailsPartWayKeepsTheEarlierFileByteForByte) {
  const QByteArray old_bid(3500, 'o');
  struct Case {
    const char* name;
    bool earlier;     // an earlier file is there
    qsizetype size;   // of the new file; the limit is half of it
    qsizetype piece;  // bytes per write; 0: one write
    QString tail;
  };
  const Case cases[] = {
      {"a bid of a few kilobytes", true, 8 * 1024, 0, u"Die bisherige Datei ist unverändert."_s},
      {"one large write", true, 200 * 1024, 0, u"Die bisherige Datei ist unverändert."_s},
      {"small writes gathered", true, 200 * 1024, 100, u"Die bisherige Datei ist unverändert."_s},
      {"no earlier file", false, 8 * 1024, 0, u"Es wurde keine Datei angelegt."_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(Target());
    if (c.earlier) PutOldFile(old_bid);
    const QByteArray new_bid(c.size, 'n');
    QString message;
    {
      const testsupport::FileSizeLimit limit(c.size / 2);
      message = Save(new_bid, c.piece);
    }
    EXPECT_EQ(message, u"Die Datei \""_s + Target() +
                           u"\" konnte nicht vollständig geschrieben werden: Die Datei wäre größer, als der "
                           u"Datenträger oder die Grenze für Dateigrößen erlaubt. "_s +
                           c.tail);
    if (c.earlier) {
      EXPECT_EQ(Read(Target()), old_bid);
      EXPECT_EQ(Names(), QStringList{u"bid.X84"_s});
    } else {
      EXPECT_TRUE(Names().isEmpty()) << Names().join(u' ').toStdString();
    }
  }
  // Without the limit the same save goes through.
  const QByteArray new_bid(200 * 1024, 'n');
  EXPECT_EQ(Save(new_bid, 100), QString());
  EXPECT_EQ(Read(Target()), new_bid);
  EXPECT_EQ(Names(), QStringList{u"bid.X84"_s});
}

// Saving as root onto a device path replaced the device node; a pipe or a folder must not be
// replaced either. Each is refused with its kind, and stays what it was.
TEST_F(AtomicSaveTest, ATargetThatIsNoRegularFileIsRefusedAndStays) {
  ASSERT_TRUE(QDir(folder_.Path()).mkdir(u"folder"_s));
  ASSERT_EQ(mkfifo(QFile::encodeName(folder_.File(u"pipe"_s)).constData(), 0644), 0);
  struct Case {
    QString name;
    QString kind;
    mode_t type;
  };
  std::vector<Case> cases = {
      {u"folder"_s, u"ein Ordner"_s, S_IFDIR},
      {u"pipe"_s, u"eine benannte Pipe"_s, S_IFIFO},
  };
  // A device node of its own (the null device's numbers) needs root; elsewhere /dev/null is looked at
  // only, since no one but root could replace it.
  const bool own_device = geteuid() == 0 && mknod(QFile::encodeName(folder_.File(u"device"_s)).constData(),
                                                  S_IFCHR | 0666, makedev(1, 3)) == 0;
  cases.push_back({own_device ? u"device"_s : u"/dev/null"_s, u"ein Gerät"_s, S_IFCHR});
  for (const Case& c : cases) {
    const QString target = c.name.startsWith(u'/') ? c.name : folder_.File(c.name);
    SCOPED_TRACE(target.toStdString());
    EXPECT_EQ(Save("new bid", 0, target), u"Die Datei \""_s + target + u"\" wurde nicht gespeichert: Das Ziel ist "_s +
                                              c.kind + u", keine gewöhnliche Datei, und wird nicht ersetzt."_s);
    struct stat st {};
    ASSERT_EQ(lstat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, c.type);
  }
  EXPECT_EQ(Names().size(), own_device ? 3 : 2);  // no new file left beside them
}

TEST_F(AtomicSaveTest, TheReplacedFileKeepsItsPermissionsAndANewOneWhatTheUmaskGives) {
  const mode_t saved_mask = umask(027);
  PutOldFile("old");
  ASSERT_EQ(chmod(QFile::encodeName(Target()).constData(), 0604), 0);
  EXPECT_EQ(Save("new"), QString());
  const QString fresh = folder_.File(u"fresh.X84"_s);
  EXPECT_EQ(Save("fresh", 0, fresh), QString());
  umask(saved_mask);
  struct stat st {};
  ASSERT_EQ(stat(QFile::encodeName(Target()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  ASSERT_EQ(stat(QFile::encodeName(fresh).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);  // 0666 under the umask, not the 0600 of a temporary file
  EXPECT_EQ(Read(Target()), QByteArray("new"));
}

// A symbolic link is written through: the file it names gets the bid, the link stays a link (also
// one relative to its folder, and one whose file is not there yet).
TEST_F(AtomicSaveTest, ASymbolicLinkIsWrittenThrough) {
  ASSERT_TRUE(QDir(folder_.Path()).mkdir(u"share"_s));
  const QString real = folder_.Write(u"share/bid.X84"_s, "old");
  ASSERT_TRUE(QFile::link(u"share/bid.X84"_s, Target()));  // relative to the link's folder
  const QString dangling = folder_.File(u"later.X84"_s);
  ASSERT_TRUE(QFile::link(folder_.File(u"share/later.X84"_s), dangling));
  EXPECT_EQ(Save("new"), QString());
  EXPECT_EQ(Save("later", 0, dangling), QString());
  EXPECT_TRUE(QFileInfo(Target()).isSymLink());
  EXPECT_TRUE(QFileInfo(dangling).isSymLink());
  EXPECT_EQ(Read(real), QByteArray("new"));
  EXPECT_EQ(Read(folder_.File(u"share/later.X84"_s)), QByteArray("later"));
  EXPECT_EQ(QDir(folder_.File(u"share"_s)).entryList(QDir::Files).size(), 2);
}

TEST_F(AtomicSaveTest, AFileTheUserMayNotWriteIsNotReplaced) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  PutOldFile("old");
  ASSERT_EQ(chmod(QFile::encodeName(Target()).constData(), 0444), 0);
  EXPECT_EQ(Save("new"), u"Die Datei \""_s + Target() +
                             u"\" konnte nicht gespeichert werden: Die Datei ist schreibgeschützt. Die bisherige "
                             u"Datei ist unverändert."_s);
  EXPECT_EQ(Read(Target()), QByteArray("old"));
}

// An abandoned save (an exception between the writes, or Discard) leaves the target and no new file.
TEST_F(AtomicSaveTest, AnUncommittedSaveLeavesNothingBehind) {
  PutOldFile("old");
  {
    AtomicSaveStream file(Target());
    file.WriteBytes(QByteArray(100 * 1024, 'x'));
  }
  {
    AtomicSaveStream file(Target());
    file.WriteBytes("y");
    file.Discard();
  }
  EXPECT_EQ(Read(Target()), QByteArray("old"));
  EXPECT_EQ(Names(), QStringList{u"bid.X84"_s});
  // A folder that is not there: nothing made.
  const QString missing = folder_.File(u"fehlt/bid.X84"_s);
  EXPECT_EQ(Save("new", 0, missing), u"Die Datei \""_s + missing +
                                         u"\" konnte nicht geschrieben werden, denn im Ordner \""_s +
                                         folder_.File(u"fehlt"_s) +
                                         u"\" kann keine neue Datei angelegt werden: Der Ordner existiert nicht. Es "
                                         u"wurde keine Datei angelegt."_s);
}

}  // namespace atomic_save_test
