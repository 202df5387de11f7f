/*
 * Exercises an INI store that works in memory and can load from and save to a file. Values are
 * written and read back by section and name, then the stored text is compared, to show that
 * numbers and dates keep fixed forms whatever the program's format settings are, unless
 * UseStandard is on. Further tests cover the text and scrambled forms, encoding on disk, retries
 * on a locked file and the helpers for numbered lists. Tests that switch the program-wide format
 * settings do so through a scope object, which puts them back for the next test.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <memory>

#include "foundation/Exceptions.h"
#include "foundation/FormatSettings.h"
#include "foundation/Stream.h"
#include "foundation/Utils.MemIni.h"
#include "foundation/Utils.StrFct.h"
#include "testsupport/TestSupport.h"

using namespace Qt::StringLiterals;

namespace {

// Restores the program's format settings after a test that switches them.
class ScopedFormatSettings {
 public:
  // The current settings are copied in the initializer list, before the body replaces them; the
  // other way round the destructor would restore the new ones.
  explicit ScopedFormatSettings(const FormatSettings& settings) : saved_(ProgramFormatSettings()) {
    SetProgramFormatSettings(settings);
  }
  // Runs on each way out of the scope, including an early return or an exception, so the switched
  // settings cannot leak into other tests.
  ~ScopedFormatSettings() { SetProgramFormatSettings(saved_); }

 private:
  FormatSettings saved_;
};

// Builds a store with no file name whose content comes from the text alone. The caller owns the
// result.
std::unique_ptr<TModIni> FromText(const QString& text) {
  auto ini = std::make_unique<TModIni>(QString());
  ini->SetText(text);
  return ini;
}

}  // namespace

TEST(TModIni, ChangeTrackingMarksRealChangesOnly) {
  TModIni ini{QString()};
  EXPECT_FALSE(ini.Modified());
  ini.WriteString(u"S"_s, u"a"_s, u"1"_s);
  EXPECT_TRUE(ini.Modified());
  // The flag stays set once a change was made, so it is cleared here to see whether the next calls
  // set it again.
  ini.SetModified(false);
  ini.WriteString(u"s"_s, u"A"_s, u"1"_s);  // same value, names without case
  EXPECT_FALSE(ini.Modified());
  // Deleting a key or section that does not exist changes nothing, so it must not cause a save.
  ini.DeleteKey(u"S"_s, u"missing"_s);
  ini.EraseSection(u"Missing"_s);
  EXPECT_FALSE(ini.Modified());
  ini.DeleteKey(u"S"_s, u"a"_s);
  EXPECT_TRUE(ini.Modified());
}

TEST(TModIni, FloatsAreLocaleFree) {
  TModIni ini{QString()};
  {
    // The block ends the German settings before the values are read back, so writing happens under
    // a decimal comma and reading under other settings.
    ScopedFormatSettings german(FormatSettings::German());
    // 1234.5 is filled up to two decimals, while 0.1234567891 in the next line is rounded to
    // eight.
    ini.WriteFloat(u"S"_s, u"f"_s, 1234.5);
    ini.WriteFloat(u"S"_s, u"g"_s, 0.1234567891);
  }
  EXPECT_EQ(ini.ReadString(u"S"_s, u"f"_s, {}), u"1234.50"_s);
  EXPECT_EQ(ini.ReadString(u"S"_s, u"g"_s, {}), u"0.12345679"_s);
  ScopedFormatSettings invariant(FormatSettings::Invariant());
  EXPECT_EQ(ini.ReadFloat(u"S"_s, u"f"_s, 0), 1234.5L);
  // A comma is not accepted as decimal sign in the fixed form, so the default 7 comes back, just
  // as for a missing key.
  ini.WriteString(u"S"_s, u"bad"_s, u"1,5"_s);
  EXPECT_EQ(ini.ReadFloat(u"S"_s, u"bad"_s, 7), 7.0L);
  EXPECT_EQ(ini.ReadFloat(u"S"_s, u"missing"_s, 8), 8.0L);
}

TEST(TModIni, DatesAndTimesInFixedForms) {
  TModIni ini{QString()};
  // The date has no time part and the time no date part, so their sum is the combined moment used
  // below.
  const TDateTime day = EncodeDate(2024, 3, 7);
  const TDateTime time = EncodeTime(9, 5, 4, 0);
  ini.WriteDate(u"S"_s, u"d"_s, day);
  ini.WriteTime(u"S"_s, u"t"_s, time);
  ini.WriteDateTime(u"S"_s, u"dt"_s, day + time);
  EXPECT_EQ(ini.ReadString(u"S"_s, u"d"_s, {}), u"03/07/2024"_s);
  EXPECT_EQ(ini.ReadString(u"S"_s, u"t"_s, {}), u"09:05:04"_s);
  EXPECT_EQ(ini.ReadString(u"S"_s, u"dt"_s, {}), u"03/07/2024 09:05:04"_s);
  EXPECT_EQ(ini.ReadDateTime(u"S"_s, u"dt"_s, 0), day + time);

  struct Case {
    const char16_t* text;
    TDateTime date;
  };
  // The separator tells the order of the parts: slash, dot and hyphen each stand for one form. The
  // default -1 marks text from which no date was read.
  const Case dates[] = {
      {u"03/07/2024", day},  // month/day/year
      {u"07.03.2024", day},  // day.month.year
      {u"2024-03-07", day},  // year-month-day
      {u"02/30/2024", -1},   // no such day in any form
      {u"", -1},
  };
  for (const Case& c : dates) {
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    ini.WriteString(u"S"_s, u"x"_s, QString::fromUtf16(c.text));
    EXPECT_EQ(ini.ReadDate(u"S"_s, u"x"_s, -1), c.date);
  }
  ini.WriteString(u"S"_s, u"x"_s, u"a/b/c"_s);
  // Three parts that are not numbers raise an error, unlike 02/30/2024 above, which has numbers
  // but no such day and gives the default.
  EXPECT_THROW((void)ini.ReadDate(u"S"_s, u"x"_s, -1), EConvertError);

  // The date field of Case holds a time of day here. A fourth part is read as milliseconds; an
  // hour alone or an hour of 25 gives the default.
  const Case times[] = {
      {u"09:05", EncodeTime(9, 5, 0, 0)},
      {u"09:05:04:250", EncodeTime(9, 5, 4, 250)},
      {u"09:05:xx", EncodeTime(9, 5, 0, 0)},  // unreadable seconds count as 0
      {u"9", -1},
      {u"25:00", -1},
  };
  for (const Case& c : times) {
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    ini.WriteString(u"S"_s, u"x"_s, QString::fromUtf16(c.text));
    EXPECT_EQ(ini.ReadTime(u"S"_s, u"x"_s, -1), c.date);
  }

  // A "T" or a blank separates date and time. If the date part cannot be read, the time alone
  // remains; text without a separator is tried as a date first and then as a time.
  const Case date_times[] = {
      {u"2024-03-07T09:05:04", day + time},
      {u"xx 09:05:04", time},  // only the time is valid
      {u"07.03.2024", day},    // no separator: a date
      {u"09:05:04", time},     // ... else a time
  };
  for (const Case& c : date_times) {
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    ini.WriteString(u"S"_s, u"x"_s, QString::fromUtf16(c.text));
    EXPECT_EQ(ini.ReadDateTime(u"S"_s, u"x"_s, -1), c.date);
  }
}

TEST(TModIni, UseStandardTakesTheProgramForms) {
  ScopedFormatSettings german(FormatSettings::German());
  TModIni ini{QString()};
  // From here on both directions use the program's settings: 1.5 is stored as "1,5" without
  // filling up decimals, and ReadFloat accepts the comma again.
  ini.SetUseStandard(true);
  ini.WriteFloat(u"S"_s, u"f"_s, 1.5);
  ini.WriteDate(u"S"_s, u"d"_s, EncodeDate(2024, 3, 7));
  EXPECT_EQ(ini.ReadString(u"S"_s, u"f"_s, {}), u"1,5"_s);
  EXPECT_EQ(ini.ReadString(u"S"_s, u"d"_s, {}), u"07.03.2024"_s);
  EXPECT_EQ(ini.ReadFloat(u"S"_s, u"f"_s, 0), 1.5L);
}

TEST(TModIni, TextFormAndSections) {
  // The written text is normalised: the comment line is gone, the blanks around "=" are removed
  // and a blank line follows each section, the last one too.
  const auto holder = FromText(u"; comment\r\n[A]\r\nx = 1\r\ny=two\r\n\r\n[B]\r\nz=3\r\n"_s);
  TModIni& ini = *holder;
  EXPECT_EQ(ini.SectionCount(), 2);
  EXPECT_EQ(ini.ReadString(u"a"_s, u"X"_s, {}), u"1"_s);
  EXPECT_EQ(ini.ReadInteger(u"B"_s, u"z"_s, 0), 3);
  // "two" is no integer, so the default comes back and no error is raised.
  EXPECT_EQ(ini.ReadInteger(u"A"_s, u"y"_s, -1), -1);
  EXPECT_EQ(ini.Text(), u"[A]\r\nx=1\r\ny=two\r\n\r\n[B]\r\nz=3\r\n\r\n"_s);
}

TEST(TModIni, ScrambledFormIsRecognisedByItsHeader) {
  TModIni writer{QString()};
  writer.SetCrypt(true);
  writer.WriteString(u"Sec"_s, u"Name"_s, u"Wert äöü"_s);
  const AnsiString scrambled = writer.DataStr();
  EXPECT_FALSE(scrambled.contains("Name"));

  TModIni reader{QString()};  // Crypt off: the header still tells the form
  reader.SetDataStr(scrambled);
  EXPECT_EQ(reader.ReadString(u"Sec"_s, u"Name"_s, {}), u"Wert äöü"_s);
  // The header only marks the form and is not kept as a section of the content.
  EXPECT_FALSE(reader.SectionExists(u"MODINIFILE"_s));

  // A plain file that starts with the header line stays plain.
  TModIni plain{QString()};
  plain.SetDataStr("[MODINIFILE]\r\n[Sec]\r\nName=1\r\n");
  EXPECT_TRUE(plain.SectionExists(u"MODINIFILE"_s));
  EXPECT_EQ(plain.ReadString(u"Sec"_s, u"Name"_s, {}), u"1"_s);

  // Another key does not recognise it; an empty key switches scrambling off.
  TModIni other{QString()};
  other.SetCryptKey(u"another key"_s);
  other.SetDataStr(scrambled);
  // Content scrambled under a different key yields no sections of its own and raises no error.
  EXPECT_FALSE(other.SectionExists(u"Sec"_s));
  writer.SetCryptKey(QString());
  EXPECT_FALSE(writer.Crypt());
  EXPECT_TRUE(writer.DataStr().startsWith("[Sec]"));
}

TEST(TModIni, FileRoundTripWithEncodingMark) {
  testsupport::TempFolder folder;
  const QString path = folder.File(u"sub/dir/test.ini"_s);
  {
    TModIni ini(path);
    ini.WriteString(u"S"_s, u"k"_s, u"€uro"_s);
    ini.UpdateFile();
    // A successful save clears the flag.
    EXPECT_FALSE(ini.Modified());
  }
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The file is written in code page 1252 without a mark, where the euro sign is the single byte
  // 0x80.
  EXPECT_EQ(file.readAll(), QByteArray("[S]\r\nk=\x80uro\r\n\r\n"));
  file.close();
  TModIni again(path);
  EXPECT_EQ(again.ReadString(u"S"_s, u"k"_s, {}), u"€uro"_s);

  // UTF-8 with mark
  folder.Write(u"utf8.ini"_s, QByteArray("\xEF\xBB\xBF[S]\nk=\xE2\x82\xAC\n"));
  // The mark switches reading to UTF-8, so three bytes become one euro sign. Lines ending in a
  // bare LF are read as well.
  TModIni utf8(folder.File(u"utf8.ini"_s));
  EXPECT_EQ(utf8.ReadString(u"S"_s, u"k"_s, {}), u"€"_s);

  // A file that does not exist gives an empty store, not an error.
  TModIni missing(folder.File(u"none.ini"_s));
  EXPECT_EQ(missing.SectionCount(), 0);
}

namespace {

// Fails the first `failures` reads or writes, as a file held open by another program would.
class FlakyIni : public TModIni {
 public:
  // Built without a file name because virtual calls made during the base constructor would not
  // reach the overrides below.
  FlakyIni() : TModIni(QString()) {}
  // Attempts are numbered from 1 and those up to this number fail: with 2, the first two throw and
  // the third goes through. Reset attempts to 0 before reusing the object, or the old count uses
  // up the failures.
  int failures = 0;
  int attempts = 0;
  int pauses = 0;

 protected:
  QByteArray ReadFileBytes(const QString& path) override {
    if (++attempts <= failures) throw EFOpenError(u"locked"_s);
    return TModIni::ReadFileBytes(path);
  }
  void WriteFileBytes(const QString& path, const QByteArray& bytes) override {
    if (++attempts <= failures) throw EFCreateError(u"locked"_s);
    TModIni::WriteFileBytes(path, bytes);
  }
  // Counts the pause in place of waiting, which keeps the test fast.
  void RetryPause() override { ++pauses; }
};

}  // namespace

TEST(TModIni, RetriesLockedFile) {
  testsupport::TempFolder folder;
  FlakyIni ini;
  ini.SetFileName(folder.File(u"a.ini"_s));
  ini.WriteString(u"S"_s, u"k"_s, u"v"_s);
  // Two retries mean up to three attempts, so two failures are just survived. The total of 3 also
  // shows that neither SetFileName nor WriteString went through the counted file access.
  ini.SetWriteRetrys(2);
  ini.failures = 2;
  ini.UpdateFile();
  EXPECT_EQ(ini.attempts, 3);
  EXPECT_EQ(ini.pauses, 2);  // a pause between attempts, none after the last

  ini.attempts = 0;
  ini.failures = 3;
  EXPECT_THROW(ini.UpdateFile(), EFCreateError);  // the last failure propagates
  EXPECT_EQ(ini.attempts, 3);

  ini.attempts = 0;
  ini.failures = 1;
  ini.SetReadRetrys(-1);  // a single attempt
  ini.WriteString(u"S"_s, u"unsaved"_s, u"x"_s);
  EXPECT_THROW(ini.LoadFile(), EFOpenError);
  // A failed load keeps the content, so saving afterwards cannot empty the file.
  EXPECT_EQ(ini.ReadString(u"S"_s, u"unsaved"_s, {}), u"x"_s);
  // failures is still 1, so the first read throws and the single retry succeeds. The loaded
  // content is what the first UpdateFile saved.
  ini.attempts = 0;
  ini.SetReadRetrys(1);
  ini.LoadFile();
  EXPECT_EQ(ini.ReadString(u"S"_s, u"k"_s, {}), u"v"_s);
}

TEST(TModIni, SaveStringsSkipsUnconvertibleLines) {
  ScopedFormatSettings german(FormatSettings::German());
  TModIni ini{QString()};
  // If no line converts, nothing is written, not even Count.
  TModIni::SaveStrings(ini, u"L"_s, {u"a"_s, u"b"_s}, TModIni::itInteger);
  EXPECT_FALSE(ini.SectionExists(u"L"_s));

  // Input is read in the program's German form and stored in the fixed one, "1,5" as 1.50. The
  // skipped "x" leaves no gap in the numbering: "2" becomes entry 2, and Count holds the lines
  // kept.
  TModIni::SaveStrings(ini, u"L"_s, {u"1,5"_s, u"x"_s, u"2"_s}, TModIni::itFloat);
  EXPECT_EQ(ini.ReadSectionValues(u"L"_s), (QStringList{u"1=1.50"_s, u"2=2.00"_s, u"Count=2"_s}));

  // A number other than 1 is stored as 0 here, while "ja" does not convert and is left out.
  TModIni::SaveStrings(ini, u"L"_s, {u"1"_s, u"7"_s, u"ja"_s}, TModIni::itBool);
  EXPECT_EQ(ini.ReadSectionValues(u"L"_s), (QStringList{u"1=1"_s, u"2=0"_s, u"Count=2"_s}));

  TModIni::SaveStrings(ini, u"L"_s, {u"07.03.2024"_s}, TModIni::itDate);
  EXPECT_EQ(ini.ReadString(u"L"_s, u"1"_s, {}), u"03/07/2024"_s);
}

TEST(TModIni, GetSortedNrsHighestFirst) {
  // Names are compared as numbers, so 10 comes before 2, which text order would reverse. Names
  // that are no number, and -1, are left out.
  const auto ini = FromText(u"[S]\n2=a\n10=b\nx=c\n-1=d\n1=e\nCount=3\n"_s);
  EXPECT_EQ(TModIni::GetSortedNrs(*ini, u"S"_s), (QStringList{u"10"_s, u"2"_s, u"1"_s}));
}
