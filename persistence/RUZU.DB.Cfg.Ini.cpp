/*
 * Gives typed access to an INI file held in memory, with some of its values enciphered. The main
 * section names the driver, and that name is in turn the section holding the database, user name
 * and password, so the driver decides which connection the other accessors see. Enciphered values
 * pass through one reading and one writing routine, which share the process-wide key and a leading
 * mark that shows whether deciphering worked. Overrides given to the constructor are merged after
 * the file is loaded and then read like its own entries.
 */
#include "persistence/RUZU.DB.Cfg.Ini.h"

#include <algorithm>

#include <QFileInfo>
#include <QStringList>

#include "foundation/Utils.Crypt.h"
#include "foundation/Utils.FileTools.h"

namespace {

const QString kMainSection = QStringLiteral("RADOZ");
const QString kPathSection = QStringLiteral("VADazed");
const QString kUserKey = QStringLiteral("User_Name");
const QString kPasswordKey = QStringLiteral("Password");

// Values are padded to this many bytes, so a short password does not show its length.
constexpr int kPadLength = 20;
// Put in front of every enciphered value: a text deciphered under another key does not start with
// it, so a wrong key is reported instead of answering garbage.
const QByteArray kValueMark = QByteArrayLiteral("ZVB1");

// One setting for all configuration objects of the process, created on first use. Changing it does
// not touch texts already stored: values written under the old key have to be written again to be
// readable.
QString& ConfigKeySetting() {
  static QString key = QStringLiteral("Ruzu.Config.Value.Key.32-chars.!");  // 32 characters
  return key;
}

QString TextValueNotDeciphered(const QString& ident) {
  return QStringLiteral("Der verschlüsselte Wert \"%1\" der Konfigurationsdatei lässt sich nicht entschlüsseln.")
      .arg(ident);
}

}  // namespace

TZVBCfgFile::TZVBCfgFile(const QString& file_name, const QString& connection_modifier) : TModIni(file_name) {
  if (connection_modifier.isEmpty()) return;
  TMemIniFile modifier(QString{});
  // The second INI object serves only to parse the modifier. With "[RADOZ]\nDriver=X" the driver
  // becomes X, and Database() then reads from section "X". A user name or password given this way
  // must already be enciphered, as ReadCrypted deciphers whatever is stored.
  modifier.SetStrings(connection_modifier.split(QLatin1Char('\n')));
  for (const QString& section : modifier.ReadSections()) {
    for (const QString& ident : modifier.ReadSection(section)) {
      if (ident.isEmpty()) continue;
      WriteString(section, ident, modifier.ReadString(section, ident, QString()));
    }
  }
}

TZVBCfgFile::TZVBCfgFile()
    : TZVBCfgFile(IncludeTrailingDelim(QFileInfo(GetModuleFileNameEx()).absolutePath()) + QStringLiteral("VelCfg.ini"),
                  QString()) {}

QString TZVBCfgFile::ConfigKey() { return ConfigKeySetting(); }
void TZVBCfgFile::SetConfigKey(const QString& key) { ConfigKeySetting() = key; }

QString TZVBCfgFile::DriverName() const { return ReadString(kMainSection, QStringLiteral("Driver"), QString()); }
void TZVBCfgFile::SetDriverName(const QString& value) { WriteString(kMainSection, QStringLiteral("Driver"), value); }

QString TZVBCfgFile::Database() const { return ReadString(DriverName(), QStringLiteral("Database"), QString()); }
// Goes into the section of the current driver, so SetDriverName has to come first when both
// change; otherwise the database lands under the old driver. The same holds for the user name and
// password.
void TZVBCfgFile::SetDatabase(const QString& value) { WriteString(DriverName(), QStringLiteral("Database"), value); }

QString TZVBCfgFile::UserName() const { return ReadCrypted(kUserKey); }
void TZVBCfgFile::SetUserName(const QString& value) { WriteCrypted(kUserKey, value); }
QString TZVBCfgFile::Password() const { return ReadCrypted(kPasswordKey); }
void TZVBCfgFile::SetPassword(const QString& value) { WriteCrypted(kPasswordKey, value); }

bool TZVBCfgFile::IsDBPathRelative() const {
  return ReadBool(kMainSection, QStringLiteral("DatabaseIsRelative"), false);
}
void TZVBCfgFile::SetIsDBPathRelative(bool value) {
  WriteBool(kMainSection, QStringLiteral("DatabaseIsRelative"), value);
}

bool TZVBCfgFile::PreventImportCorvanComplete() const {
  return ReadBool(kMainSection, QStringLiteral("PrevImpCorvanCompl"), false);
}
void TZVBCfgFile::SetPreventImportCorvanComplete(bool value) {
  WriteBool(kMainSection, QStringLiteral("PrevImpCorvanCompl"), value);
}

QString TZVBCfgFile::GetPath(const QString& key) const { return ReadString(kPathSection, key, QString()).trimmed(); }
void TZVBCfgFile::SetPath(const QString& key, const QString& value) { WriteString(kPathSection, key, value); }
void TZVBCfgFile::DeletePath(const QString& key) { DeleteKey(kPathSection, key); }
void TZVBCfgFile::DeleteUser() { DeleteKey(DriverName(), kUserKey); }
void TZVBCfgFile::DeletePassword() { DeleteKey(DriverName(), kPasswordKey); }

QString TZVBCfgFile::ReadCrypted(const QString& ident) const {
  const QString stored = ReadString(DriverName(), ident, QString()).trimmed();
  if (stored.isEmpty()) return {};
  AnsiString key = ConfigKey().toUtf8();
  AnsiString plain;
  try {
    plain = CryptStr(stored.toLatin1(), key, false, true, 0);
  } catch (const ECipherError&) {
    WipeAnsiStrBuf(key);
    throw ECipherError(TextValueNotDeciphered(ident));
  }
  WipeAnsiStrBuf(key);
  // CryptStr may return without raising and still give the wrong text; the mark tells. It also
  // guarantees the length that sliced() needs below.
  if (!plain.startsWith(kValueMark)) {
    WipeAnsiStrBuf(plain);
    throw ECipherError(TextValueNotDeciphered(ident));
  }
  QString value = QString::fromUtf8(QByteArrayView(plain).sliced(kValueMark.size()));
  WipeAnsiStrBuf(plain);
  return value;
}

void TZVBCfgFile::WriteCrypted(const QString& ident, const QString& value) {
  const QString trimmed = value.trimmed();
  // A blank value is stored in plain form; ReadCrypted trims it to empty and returns before
  // deciphering.
  if (trimmed.isEmpty()) {
    WriteString(DriverName(), ident, value);
    return;
  }
  AnsiString plain = kValueMark + trimmed.toUtf8();
  AnsiString key = ConfigKey().toUtf8();
  // Padded to at least 20 bytes of value; a longer name or password is kept whole, never cut.
  const int pad_length =
      std::max<int>(static_cast<int>(kValueMark.size()) + kPadLength, static_cast<int>(plain.size()));
  // The 4-byte mark counts too: a 5-byte password makes 9 bytes and is padded to 24, a 30-byte one
  // makes 34 and sets the length itself. Lengths are UTF-8 bytes, so an umlaut counts as two.
  const AnsiString cipher = CryptStr(plain, key, true, true, pad_length);
  WipeAnsiStrBuf(plain);
  WipeAnsiStrBuf(key);
  WriteString(DriverName(), ident, QString::fromLatin1(cipher));
}
