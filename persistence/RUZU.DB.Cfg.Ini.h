// The suite's configuration file "VelCfg.ini" beside the programs: the database connection (driver,
// database, and the user name and password, both enciphered under the configuration key) and the
// folder keys of the installation. An enciphered value that does not decipher under the key raises
// instead of answering garbage.
#pragma once

#include <QString>

#include "foundation/Utils.MemIni.h"

class TZVBCfgFile : public TModIni {
 public:
  // Loads the file (a missing one gives an empty configuration). A non-empty connection modifier is
  // INI text whose values (every key with a name, in every section) replace those of the file in
  // memory.
  TZVBCfgFile(const QString& file_name, const QString& connection_modifier);
  // "VelCfg.ini" in the folder of the running program.
  TZVBCfgFile();

  [[nodiscard]] QString DriverName() const;
  void SetDriverName(const QString& value);
  [[nodiscard]] QString Database() const;
  void SetDatabase(const QString& value);
  // Deciphered; raises ECipherError naming the key when the stored text does not decipher.
  [[nodiscard]] QString UserName() const;
  void SetUserName(const QString& value);
  [[nodiscard]] QString Password() const;
  void SetPassword(const QString& value);
  [[nodiscard]] bool IsDBPathRelative() const;
  void SetIsDBPathRelative(bool value);
  [[nodiscard]] bool PreventImportCorvanComplete() const;
  void SetPreventImportCorvanComplete(bool value);
  // The whole INI text.
  [[nodiscard]] QString AsString() const { return Text(); }
  void SetAsString(const QString& value) { SetText(value); }

  // Folder keys of the section "VADazed"; GetPath answers the value trimmed.
  [[nodiscard]] QString GetPath(const QString& key) const;
  void SetPath(const QString& key, const QString& value);
  void DeletePath(const QString& key);
  void DeleteUser();
  void DeletePassword();

  // The 32-character key of the enciphered values: a setting of the installation, set at start-up.
  [[nodiscard]] static QString ConfigKey();
  static void SetConfigKey(const QString& key);

 private:
  [[nodiscard]] QString ReadCrypted(const QString& ident) const;
  void WriteCrypted(const QString& ident, const QString& value);
};
