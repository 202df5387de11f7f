/*
 * Checks how the folder set is derived from the program folder and VelCfg.ini, and how the
 * configuration file stores enciphered values. The folder tests write a configuration into a
 * temporary installation, build a TZVBPath from it and compare the resulting paths as text. The
 * cipher tests write and read values through TZVBCfgFile, whose key is set by a static call and
 * therefore holds for objects that already exist. A test that changes the key has to put it back.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "foundation/Utils.Crypt.h"
#include "persistence/RUZU.DB.Cfg.Ini.h"
#include "persistence/RUZU.DB.Cfg.Path.h"
#include "testsupport/TestSupport.h"

namespace {

// An installation folder T with the programs in T/bin/ and, when given, a configuration file there.
class FolderSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The expected paths are compared as plain text, so links in the temporary path are resolved
    // once here and the closing slash is added.
    root_ = QDir(temp_.Path()).canonicalPath() + QLatin1Char('/');
    ASSERT_TRUE(QDir().mkpath(root_ + QStringLiteral("bin")));
  }
  void PutConfig(const QByteArray& text) { temp_.Write(QStringLiteral("bin/VelCfg.ini"), text); }
  // The empty second argument means no connection modifier, which leaves the file and the defaults
  // to decide.
  TZVBPath Init() { return TZVBPath(root_ + QStringLiteral("bin/"), QString()); }
  [[nodiscard]] QString T(const char* relative) const { return root_ + QLatin1String(relative); }

  testsupport::TempFolder temp_;
  QString root_;  // T/
};

TEST_F(FolderSetTest, DefaultsWithoutKeys) {
  // The pass without a file has to come first, because the file written in the second pass stays
  // in the folder.
  for (bool with_file : {false, true}) {
    SCOPED_TRACE(with_file ? "file without keys" : "no file");
    // This text has neither the section nor a key that the folder set reads, so the result must
    // equal that of no file at all.
    if (with_file) PutConfig("[RADOZ]\r\nDriver=Firebird\r\n");
    const TZVBPath path = Init();
    EXPECT_EQ(path.FExe, T("bin/"));
    EXPECT_EQ(path.FRoot, T(""));
    EXPECT_EQ(path.FData, T("Data/"));
    EXPECT_EQ(path.FDocuments, T("Data/Document/"));
    EXPECT_EQ(path.FTemplates, T("Data/"));
    EXPECT_EQ(path.FDocTemplates, T("Data/DocTmpl/"));
    EXPECT_EQ(path.FDocPreTemplates, T("Data/DocTmpl/Template/"));
    EXPECT_EQ(path.FRegTemplates, T("Data/RegTmpl/"));
    EXPECT_EQ(path.FProjTemplates, T("Data/ProjTmpl/"));
    EXPECT_EQ(path.FProjBackup, T("Data/ProjBak/"));
    EXPECT_EQ(path.FCentralCfg, T("Data/Cfg/"));
    EXPECT_EQ(path.FLock, T("Data/Lock/"));
    EXPECT_EQ(path.FProjectData, T("Data/Project/"));
    EXPECT_EQ(path.FCfgFile, T("bin/VelCfg.ini"));
    // The one folder here without a default: it stays empty instead of being placed below Data.
    EXPECT_EQ(path.FOCLinkRoot, QString());
    EXPECT_TRUE(path.FLocalDir.endsWith(QStringLiteral("/VELDMAR/ZOD/")));
    // The project number becomes a folder name of its own: 42 gives Data/Project/42/.
    EXPECT_EQ(path.GetProjectDir(42), T("Data/Project/42/"));
    EXPECT_EQ(path.GetRoomMediaDir(42), T("Data/Project/42/RoomMed/"));
  }
}

TEST_F(FolderSetTest, KeysMoveTheFoldersBelowThem) {
  const QString shared = root_ + QStringLiteral("Shared");  // written without "/"
  struct Case {
    const char* name;
    QByteArray keys;
    QString data;
    QString documents;
    QString lock;
  };
  // Root moves Data and what lies below it, Data moves its subfolders, and Lock moves only itself.
  // A relative root counts from the program folder: ..\Other seen from T/bin/ is T/Other/.
  // Backslashes are turned into slashes, a missing closing slash is added, and an empty key counts
  // as not given.
  const Case cases[] = {
      {"data elsewhere", "Data=" + shared.toUtf8(), shared + QLatin1String("/"), shared + QLatin1String("/Document/"),
       shared + QLatin1String("/Lock/")},
      {"data with backslashes", "Data=" + QString(shared).replace(u'/', u'\\').toUtf8(), shared + QLatin1String("/"),
       shared + QLatin1String("/Document/"), shared + QLatin1String("/Lock/")},
      {"empty data", "Data=", T("Data/"), T("Data/Document/"), T("Data/Lock/")},
      {"relative root", "Root=..\\Other", T("Other/Data/"), T("Other/Data/Document/"), T("Other/Data/Lock/")},
      {"own lock folder", "Lock=/srv/locks", T("Data/"), T("Data/Document/"), QStringLiteral("/srv/locks/")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutConfig("[VADazed]\n" + c.keys + "\n");
    const TZVBPath path = Init();
    EXPECT_EQ(path.FData, c.data);
    EXPECT_EQ(path.FDocuments, c.documents);
    EXPECT_EQ(path.FLock, c.lock);
    // These folders have no key in the cases above, so they must follow Data wherever it went,
    // even when the lock folder has been moved away.
    EXPECT_EQ(path.FProjBackup, c.data + QLatin1String("ProjBak/"));
    EXPECT_EQ(path.FCentralCfg, c.data + QLatin1String("Cfg/"));
    EXPECT_EQ(path.FProjectData, c.data + QLatin1String("Project/"));
    EXPECT_EQ(path.FTemplates, c.data);
  }
  PutConfig("[VADazed]\nRoot=../Other\n");
  EXPECT_EQ(Init().FRoot, T("Other/"));
}

TEST_F(FolderSetTest, ConnectionModifierOverridesTheFile) {
  // File and modifier set the same key to different folders, so the result shows which of the two
  // wins.
  PutConfig("[VADazed]\nData=/from/file\n");
  const TZVBPath path(root_ + QStringLiteral("bin/"), QStringLiteral("[VADazed]\nData=/from/modifier\n"));
  EXPECT_EQ(path.FData, QStringLiteral("/from/modifier/"));
}

TEST(CfgFile, EncipheredValuesReadBackWhole) {
  testsupport::TempFolder temp;
  const QString file = temp.File(QStringLiteral("VelCfg.ini"));
  // The texts differ in length, and the last has characters of several bytes in UTF-8, so a value
  // cut at a block end or counted in characters would not read back whole.
  const QString passwords[] = {QStringLiteral("geheim"), QStringLiteral("ein Passwort mit 30 Zeichen..."),
                               QStringLiteral("Überlänge: äöüß€ und noch viel mehr Text")};
  for (const QString& password : passwords) {
    SCOPED_TRACE(password.toStdString());
    {
      // The writer lives only in this block. What is checked below is read by a second object from
      // the file, not from memory still held here.
      TZVBCfgFile cfg(file, QString());
      // User name and password are kept in a section named after the driver, so the driver has to
      // be set before them.
      cfg.SetDriverName(QStringLiteral("Firebird"));
      // The blanks around the name are not part of it: it reads back as Anna.
      cfg.SetUserName(QStringLiteral("  Anna  "));
      cfg.SetPassword(password);
      cfg.UpdateFile();
      EXPECT_FALSE(cfg.AsString().contains(password));
    }
    const TZVBCfgFile cfg(file, QString());
    EXPECT_EQ(cfg.UserName(), QStringLiteral("Anna"));
    EXPECT_EQ(cfg.Password(), password);
  }
}

TEST(CfgFile, ValueThatDoesNotDecipherNamesItsKey) {
  // Without a file name the configuration is used purely in memory; UpdateFile is not called in
  // this test.
  TZVBCfgFile cfg(QString{}, QString{});
  cfg.SetDriverName(QStringLiteral("Firebird"));
  cfg.SetPassword(QStringLiteral("geheim"));
  // ReadString gives the value as stored, still enciphered, where Password() would decipher it.
  // The text is kept for use under another key and for the way back.
  const QString stored = cfg.ReadString(QStringLiteral("Firebird"), QStringLiteral("Password"), QString());

  struct Case {
    const char* name;
    QString stored;
  };
  const Case cases[] = {
      {"not Base64", QStringLiteral("geheim!")},
      {"too short", QStringLiteral("QUJD")},
      {"written under another key", stored},
  };
  // From here on the value in stored no longer fits the key, although cfg was created before the
  // change.
  TZVBCfgFile::SetConfigKey(QStringLiteral("Another installation, 32 chars.."));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Writes the raw text past SetPassword, which would encipher it and so make it readable again.
    cfg.WriteString(QStringLiteral("Firebird"), QStringLiteral("Password"), c.stored);
    try {
      (void)cfg.Password();
      ADD_FAILURE() << "no error";
    } catch (const ECipherError& e) {
      EXPECT_TRUE(e.Message().contains(QStringLiteral("\"Password\""))) << e.what();
    }
  }
  // The key is shared by the whole process, so it is put back for later tests. The stored value
  // then deciphers again, which shows that the failures came from the key and not from damage to
  // the text.
  TZVBCfgFile::SetConfigKey(QStringLiteral("Ruzu.Config.Value.Key.32-chars.!"));
  cfg.WriteString(QStringLiteral("Firebird"), QStringLiteral("Password"), stored);
  EXPECT_EQ(cfg.Password(), QStringLiteral("geheim"));
  // A missing password is not an error: it reads as empty text, unlike one that cannot be
  // deciphered.
  cfg.DeletePassword();
  EXPECT_EQ(cfg.Password(), QString());
}

}  // namespace
