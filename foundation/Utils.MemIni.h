// The program's INI file: sections of name=value lines held in memory, loaded and saved as whole
// files (with retries), with change tracking and fixed locale-free texts for floats, dates and times,
// so a file written under one locale reads the same under any other. Saving goes through a temporary
// file renamed over the target. An optional scrambled form is marked by a header line.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/AnsiString.h"
#include "foundation/DateTime.h"
#include "foundation/Extended.h"

class Stream;
class TEncoding;

// The plain in-memory INI file. Section and key names are matched without case; values are kept as
// written. Lines that are blank or start with ";" are skipped when the text is read.
class TMemIniFile {
 public:
  explicit TMemIniFile(const QString& file_name);
  TMemIniFile(const TMemIniFile&) = delete;
  TMemIniFile& operator=(const TMemIniFile&) = delete;
  virtual ~TMemIniFile();

  [[nodiscard]] const QString& FileName() const { return FFileName; }
  // The content differs from what was last loaded or saved.
  [[nodiscard]] bool Modified() const { return FModified; }
  void SetModified(bool value) { FModified = value; }

  [[nodiscard]] bool SectionExists(const QString& section) const;
  [[nodiscard]] bool ValueExists(const QString& section, const QString& ident) const;
  [[nodiscard]] QStringList ReadSections() const;
  [[nodiscard]] QStringList ReadSection(const QString& section) const;        // the key names
  [[nodiscard]] QStringList ReadSectionValues(const QString& section) const;  // "name=value" lines

  [[nodiscard]] virtual QString ReadString(const QString& section, const QString& ident,
                                           const QString& default_value) const;
  virtual void WriteString(const QString& section, const QString& ident, const QString& value);
  // Decimal or hexadecimal ("$", "0x") text; anything else gives the default.
  [[nodiscard]] int32_t ReadInteger(const QString& section, const QString& ident, int32_t default_value) const;
  void WriteInteger(const QString& section, const QString& ident, int32_t value);
  // An integer text other than 0 is true; written as "1" or "0".
  [[nodiscard]] bool ReadBool(const QString& section, const QString& ident, bool default_value) const;
  void WriteBool(const QString& section, const QString& ident, bool value);
  // The program's user-visible text forms (ProgramFormatSettings); unreadable text gives the default.
  [[nodiscard]] virtual Extended ReadFloat(const QString& section, const QString& ident, Extended default_value) const;
  virtual void WriteFloat(const QString& section, const QString& ident, Extended value);
  [[nodiscard]] virtual TDateTime ReadDate(const QString& section, const QString& ident, TDateTime default_value) const;
  virtual void WriteDate(const QString& section, const QString& ident, TDateTime value);
  [[nodiscard]] virtual TDateTime ReadTime(const QString& section, const QString& ident, TDateTime default_value) const;
  virtual void WriteTime(const QString& section, const QString& ident, TDateTime value);
  [[nodiscard]] virtual TDateTime ReadDateTime(const QString& section, const QString& ident,
                                               TDateTime default_value) const;
  virtual void WriteDateTime(const QString& section, const QString& ident, TDateTime value);

  virtual void EraseSection(const QString& section);
  virtual void DeleteKey(const QString& section, const QString& ident);
  // Writes the content to the file (nothing without a file name).
  virtual void UpdateFile();
  void Clear();

  // One line per entry: "[section]", "name=value" lines, an empty line after each section.
  [[nodiscard]] QStringList GetStrings() const;
  // Replaces the content by the sections and values of the lines.
  void SetStrings(const QStringList& lines);
  [[nodiscard]] int SectionCount() const { return static_cast<int>(FSections.size()); }

 protected:
  struct Entry {
    QString name;
    QString value;
  };
  struct Section {
    QString name;
    std::vector<Entry> entries;
  };
  [[nodiscard]] const Section* FindSection(const QString& section) const;
  [[nodiscard]] Section* FindSection(const QString& section);
  [[nodiscard]] const Entry* FindEntry(const QString& section, const QString& ident) const;

  QString FFileName;
  bool FModified = false;
  std::vector<Section> FSections;  // in file order
};

class TModIni : public TMemIniFile {
 public:
  enum TIniType : uint8_t { itString, itBool, itInteger, itFloat, itDate, itTime, itDateTime };

  // An empty INI with that file name, then LoadFile.
  explicit TModIni(const QString& file_name);

  // Replaces the content by the whole file when the name is set and the file exists (else empties it); a failing
  // read is retried after 50 ms, ReadRetrys() + 1 attempts in all; the last failure propagates and
  // leaves the content as it was.
  virtual void LoadFile();
  // Replaces the content by the stream from its position to its end (unscrambled when it is
  // scrambled; a byte-order mark selects the encoding, else cp1252). A failing read keeps the content.
  void LoadFromStream(Stream& stream);
  // Appends the file image: the lines (with Crypt() the header first) in the encoding (none: cp1252
  // without mark), scrambled with Crypt().
  void SaveToStream(Stream& stream, const TEncoding* encoding = nullptr) const;
  // Creates the folder, writes the file image (retried after 50 ms, WriteRetrys() + 1 attempts in all;
  // the last failure propagates); no unsaved changes afterwards. Nothing without a file name.
  void UpdateFile() override;
  void Rename(const QString& file_name, bool reload);
  void SetFileName(const QString& file_name) { FFileName = file_name; }

  [[nodiscard]] QString Text() const;
  void SetText(const QString& text);  // takes the lines as they are, never unscrambles
  [[nodiscard]] AnsiString DataStr() const;
  void SetDataStr(const AnsiString& data);

  void WriteString(const QString& section, const QString& ident, const QString& value) override;
  void EraseSection(const QString& section) override;
  void DeleteKey(const QString& section, const QString& ident) override;

  // Unless UseStandard(): dates "MM/DD/YYYY", times "hh:mm:ss", date-times both with a blank, floats
  // "0.00######" with "." whatever the program's settings. Reading also accepts "DD.MM.YYYY" and
  // "YYYY-MM-DD" dates; unreadable text gives the default, except that a date with a part that is no
  // number raises EConvertError.
  [[nodiscard]] Extended ReadFloat(const QString& section, const QString& ident, Extended default_value) const override;
  void WriteFloat(const QString& section, const QString& ident, Extended value) override;
  [[nodiscard]] TDateTime ReadDate(const QString& section, const QString& ident,
                                   TDateTime default_value) const override;
  void WriteDate(const QString& section, const QString& ident, TDateTime value) override;
  [[nodiscard]] TDateTime ReadTime(const QString& section, const QString& ident,
                                   TDateTime default_value) const override;
  void WriteTime(const QString& section, const QString& ident, TDateTime value) override;
  [[nodiscard]] TDateTime ReadDateTime(const QString& section, const QString& ident,
                                       TDateTime default_value) const override;
  void WriteDateTime(const QString& section, const QString& ident, TDateTime value) override;

  // Erases the section, then writes the convertible lines under "1", "2", ... and "Count" when
  // anything was written. Numbers, dates and times are read in the program's user-visible forms.
  static void SaveStrings(TModIni& ini, const QString& section, const QStringList& lines, TIniType type);
  // The key names of the section that are non-negative whole numbers, highest first.
  [[nodiscard]] static QStringList GetSortedNrs(const TMemIniFile& ini, const QString& section);

  // The scramble key new INI objects start with: a setting of the installation.
  [[nodiscard]] static QString DefaultCryptKey();
  static void SetDefaultCryptKey(const QString& key);

  [[nodiscard]] bool Crypt() const { return FCrypt && !FCryptKey.isEmpty(); }
  void SetCrypt(bool value) { FCrypt = value; }
  [[nodiscard]] const QString& CryptHeader() const { return FCryptHeader; }
  void SetCryptHeader(const QString& value) { FCryptHeader = value; }
  [[nodiscard]] const QString& CryptKey() const { return FCryptKey; }
  void SetCryptKey(const QString& value) { FCryptKey = value; }
  [[nodiscard]] bool UseStandard() const { return FUseStandard; }
  void SetUseStandard(bool value) { FUseStandard = value; }
  [[nodiscard]] int ReadRetrys() const { return FReadRetrys; }
  void SetReadRetrys(int value) { FReadRetrys = value; }
  [[nodiscard]] int WriteRetrys() const { return FWriteRetrys; }
  void SetWriteRetrys(int value) { FWriteRetrys = value; }
  [[nodiscard]] bool ForceDecrypt() const { return FForceDecrypt; }
  void SetForceDecrypt(bool value) { FForceDecrypt = value; }

 protected:
  // One attempt at reading or writing the whole file; raise on failure. Writing replaces the file
  // atomically.
  [[nodiscard]] virtual QByteArray ReadFileBytes(const QString& path);
  virtual void WriteFileBytes(const QString& path, const QByteArray& bytes);
  // The wait between two attempts: 50 ms.
  virtual void RetryPause();

 private:
  [[nodiscard]] AnsiString KeyBytes() const;

  bool FCrypt = false;
  QString FCryptHeader;
  QString FCryptKey;
  bool FUseStandard = false;
  int FReadRetrys = 0;
  int FWriteRetrys = 0;
  bool FForceDecrypt = false;
};
