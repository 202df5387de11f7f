/*
 * Tests the project header, a tree of named folders and values addressed by backslash paths, and
 * the typed sections laid over it. The sections for addresses, project and tender data write
 * through to the header's texts, so two sections over one header see each other's changes. Typed
 * values are stored in a fixed, locale-independent form and shown in the user's form. The last
 * tests fill a header from a project, with and without an address book, and need the persistence
 * and model layers initialised around them.
 */
#include "gaeb/RUZU.Proj.BQ.Dev.Head.h"

#include <gtest/gtest.h>

#include <clocale>

#include <QLocale>

#include "foundation/Currency.h"
#include "foundation/DateTime.h"
#include "foundation/Exceptions.h"
#include "foundation/FormatSettings.h"
#include "foundation/Stream.h"
#include "model/Initialize.h"
#include "model/RUZU.DB.Project.BQObj.h"
#include "model/RUZU.DB.Project.CG.h"
#include "model/RUZU.DB.Project.h"
#include "model/suite/RUZU.DB.Address.h"
#include "persistence/Initialize.h"
#include "testsupport/StoringProvider.h"
#include "testsupport/TestSupport.h"

using namespace Qt::StringLiterals;

namespace {

// Names of the values of that name in the folder at `folder_path`, in order, as "name=value".
QStringList ValuesIn(const TProjectHeader& header, const QString& folder_path) {
  // Folders appear as "[Name]", which tells them apart from values of the same name. A missing
  // folder gives "<missing>", so it cannot be mistaken for an empty one.
  QStringList result;
  const TCustomEntry* folder = header.Parser().FindPath(folder_path);
  if (folder == nullptr) return {u"<missing>"_s};
  for (const TCustomEntry* entry : folder->Entrys()) {
    result << (entry->IsFolder() ? u"["_s + entry->Name() + u"]"_s : entry->Name() + u"="_s + entry->Value());
  }
  return result;
}

// Returns the tree as the parser would save it, decoded from UTF-8, so layout and line ends can be
// compared exactly.
QString Written(TCustomParser& parser) {
  MemoryStream stream;
  parser.SaveToStream(stream);
  return QString::fromUtf8(stream.Bytes());
}

// Sets the program's format settings, Qt's default locale and the C numeric locale for one test.
class LocaleScope {
 public:
  // The old settings are copied in the initialiser, before the body replaces them.
  LocaleScope(const FormatSettings& settings, const QLocale& locale, const char* c_locale)
      : saved_settings_(ProgramFormatSettings()) {
    SetProgramFormatSettings(settings);
    QLocale::setDefault(locale);
    // Passing nullptr only asks for the current locale. The text belongs to the C library and a
    // later setlocale may overwrite it, so it is copied before the next call.
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    saved_c_locale_ = current != nullptr ? current : "C";
    std::setlocale(LC_NUMERIC, c_locale);  // may be missing on the machine: then "C" stays
  }
  ~LocaleScope() {
    SetProgramFormatSettings(saved_settings_);
    // Qt's default returns to the C locale and not to a remembered one, so code after the scope
    // runs with C.
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_NUMERIC, saved_c_locale_.c_str());
  }
  // A copy would restore the settings a second time when it ends.
  LocaleScope(const LocaleScope&) = delete;
  LocaleScope& operator=(const LocaleScope&) = delete;

 private:
  FormatSettings saved_settings_;
  std::string saved_c_locale_;
};

// Puts the month before the day and uses a 12-hour clock, so a text stored in the user's form
// would read back differently here than under the German settings.
FormatSettings UsSettings() {
  FormatSettings us = FormatSettings::Invariant();
  us.ShortDateFormat = u"m/d/yyyy"_s;
  us.LongTimeFormat = u"h:nn:ss AMPM"_s;
  return us;
}

TEST(ProjectHeader, IndexedValuesAreAppendedUpToTheIndex) {
  TProjectHeader header;
  header.SetValue(u"LV\\Other"_s, u"o"_s);
  // Index 2 in an empty list first appends two empty values, which gives three in all. The
  // unrelated value "Other" stays in front of them.
  header.SetValueIdx(u"LV\\Text"_s, 2, u"third"_s);
  EXPECT_EQ(header.GetValueCount(u"LV\\Text"_s), 3);
  EXPECT_EQ(ValuesIn(header, u"LV"_s), (QStringList{u"Other=o"_s, u"Text="_s, u"Text="_s, u"Text=third"_s}));
  EXPECT_EQ(header.GetValueIdx(u"LV\\Text"_s, 2), u"third"_s);
  // Reading past the end gives an empty text and appends nothing.
  EXPECT_EQ(header.GetValueIdx(u"LV\\Text"_s, 3), u""_s);

  header.SetValueIdx(u"LV\\Text"_s, -1, u"x"_s);  // nothing
  // Shrinking cuts from the end: "third" goes and the first, empty value remains.
  header.SetValueCount(u"LV\\Text"_s, 1);
  EXPECT_EQ(ValuesIn(header, u"LV"_s), (QStringList{u"Other=o"_s, u"Text="_s}));
  // A negative count works like 0 and removes all values of that name.
  header.SetValueCount(u"LV\\Text"_s, -4);
  EXPECT_EQ(ValuesIn(header, u"LV"_s), (QStringList{u"Other=o"_s}));

  // A count of 0 or a read makes no folder; a positive count does.
  header.SetValueCount(u"New\\Text"_s, 0);
  EXPECT_EQ(header.GetValue(u"New\\Deeper\\Text"_s), u""_s);
  EXPECT_EQ(header.Parser().FindPath(u"New"_s), nullptr);
  header.SetValueCount(u"New\\Text"_s, 2);
  EXPECT_EQ(ValuesIn(header, u"New"_s), (QStringList{u"Text="_s, u"Text="_s}));
  // Removes one of the two equal names, not both.
  header.DelValue(u"New\\Text"_s);
  EXPECT_EQ(header.GetValueCount(u"New\\Text"_s), 1);
}

TEST(ProjectHeader, ForcedFoldersAreAppendedOnceUpToTheIndex) {
  TProjectHeader header;
  // A value and folders may share a name in the same parent; the counts and deletions of folders
  // below must not touch this value.
  header.SetValue(u"Own\\Katalog"_s, u"a value of the same name"_s);
  TCustomEntry* first = header.GetFolder(u"Own\\Katalog"_s, 0, true);
  ASSERT_NE(first, nullptr);
  TCustomEntry* second = header.GetFolder(u"Own\\Katalog"_s, 1, true);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  // Forcing an index that exists returns the same folder, so repeated calls do not add more.
  EXPECT_EQ(header.GetFolder(u"Own\\Katalog"_s, 1, true), second);
  EXPECT_EQ(header.GetFolderCount(u"Own\\Katalog"_s), 2);
  // Without force, an index past the end gives nullptr; a negative one gives nullptr even with
  // force.
  EXPECT_EQ(header.GetFolder(u"Own\\Katalog"_s, 2), nullptr);
  EXPECT_EQ(header.GetFolder(u"Own\\Katalog"_s, -1, true), nullptr);

  // Below a missing parent: the parent and the folder are made.
  TCustomEntry* bank = header.GetFolder(u"Bidder\\Address\\Bank"_s, 0, true);
  ASSERT_NE(bank, nullptr);
  // Path() names the parent's path, without the folder's own name.
  EXPECT_EQ(bank->Path(), u"Bidder\\Address"_s);
  // Counting and unforced reading must not create the parent, which the FindPath check below
  // confirms.
  EXPECT_EQ(header.GetFolderCount(u"Missing\\Bank"_s), 0);
  EXPECT_EQ(header.GetFolder(u"Missing\\Bank"_s, 0), nullptr);
  EXPECT_EQ(header.Parser().FindPath(u"Missing"_s), nullptr);

  header.SetFolderCount(u"Own\\Katalog"_s, 3);
  EXPECT_EQ(header.GetFolderCount(u"Own\\Katalog"_s), 3);
  // Removes the three folders but leaves the value of the same name.
  header.SetFolderCount(u"Own\\Katalog"_s, 0);
  EXPECT_EQ(header.GetFolderCount(u"Own\\Katalog"_s), 0);
  EXPECT_EQ(ValuesIn(header, u"Own"_s), (QStringList{u"Katalog=a value of the same name"_s}));

  // Top-level folders are counted and deleted like any others.
  header.SetFolderCount(u"Info"_s, 2);
  EXPECT_EQ(header.GetFolderCount(u"Info"_s), 2);
  header.DelFolder(u"Info"_s, 0);
  EXPECT_EQ(header.GetFolderCount(u"Info"_s), 1);
  // Takes the whole branch with it, including the Address and Bank folders made above.
  header.DelFolders(u"Bidder"_s);
  EXPECT_EQ(header.Parser().FindPath(u"Bidder"_s), nullptr);
}

TEST(ProjectHeader, RootAndNamesInAnyCase) {
  TProjHeader settings;  // a parser of the caller's, borrowed
  {
    // The inner block ends the header before its parser is read, which shows that the data lives
    // in the caller's parser and survives the header.
    TProjectHeader header(&settings);
    // The root is put before each path: "Bidder\\Address\\Name1" lands below "Kalmex32\\Default",
    // as the search by full path confirms after the block.
    header.SetRoot(u"Kalmex32\\Default"_s);
    header.SetValue(u"Bidder\\Address\\Name1"_s, u"Muster GmbH"_s);
    // Lookup ignores case in folder names and in the value's name.
    EXPECT_EQ(header.GetValue(u"bidder\\ADDRESS\\name1"_s), u"Muster GmbH"_s);
    EXPECT_FALSE(header.GetIsEmpty(u"Bidder"_s));
    EXPECT_TRUE(header.GetIsEmpty(u"Planer"_s));
  }
  const TCustomEntry* name = settings.FindPath(u"Kalmex32\\Default\\Bidder\\Address\\Name1"_s);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->Value(), u"Muster GmbH"_s);
}

TEST(ProjectHeader, DateTimesAreStoredInOneFixedForm) {
  struct Case {
    TDateTime value;
    QString stored;
  };
  const TDateTime date = EncodeDate(2024, 3, 5);
  const TDateTime time = EncodeTime(13, 45, 10, 0);
  // A date-time counts days, with the time as a fraction. Before day 0 the fraction still runs
  // forward from midnight, so 1899-12-29 13:45:10 is -1 - 0.573 = -1.573, which is why the time is
  // subtracted there. The value 0 is stored as an empty text and therefore reads as null.
  const Case cases[] = {
      {date, u"2024-03-05"_s},
      {time, u"13:45:10"_s},
      {date + time, u"2024-03-05 13:45:10"_s},
      {EncodeDate(1899, 12, 29) - time, u"1899-12-29 13:45:10"_s},  // before day 0
      {0, u""_s},
  };
  TProjectHeader header;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.toStdString());
    header.SetAsDateTime(u"LV\\Date"_s, c.value);
    EXPECT_EQ(header.GetValue(u"LV\\Date"_s), c.stored);
    // The tolerance is in days; 1e-9 is less than a tenth of a millisecond.
    EXPECT_NEAR(header.GetAsDateTime(u"LV\\Date"_s), c.value, 1e-9);
    EXPECT_EQ(header.GetIsNull(u"LV\\Date"_s), c.stored.isEmpty());
  }
}

TEST(ProjectHeader, TypedValuesReadBackUnderAnotherLocale) {
  const TDateTime stamp = EncodeDate(2024, 12, 31) + EncodeTime(23, 59, 58, 0);
  TProjectHeader header;
  {
    const LocaleScope german(FormatSettings::German(), QLocale(QLocale::German, QLocale::Germany), "de_DE.UTF-8");
    header.SetAsFloat(u"LV\\VAT"_s, 19.5);
    header.SetAsFloat(u"LV\\Big"_s, 1234567.125);
    // The sum 0.1 + 0.2 is not the double 0.3, so the exact comparison below holds only if enough
    // digits are stored.
    header.SetAsFloat(u"LV\\Tiny"_s, 0.1 + 0.2);
    header.SetAsDateTime(u"LV\\Stamp"_s, stamp);
    // One beyond 2^53 in size, which a double cannot hold; a detour through floating point would
    // change the last digit.
    header.SetAsInt64(u"LV\\ID"_s, -9007199254740993);
    header.SetAsBool(u"LV\\Flag"_s, true);
  }
  // The German scope has ended, and the raw texts show a point as decimal separator and the date
  // with the year first.
  EXPECT_EQ(header.GetValue(u"LV\\VAT"_s), u"19.5"_s);
  EXPECT_EQ(header.GetValue(u"LV\\Stamp"_s), u"2024-12-31 23:59:58"_s);
  EXPECT_EQ(header.GetValue(u"LV\\Flag"_s), u"1"_s);
  // Reading under US settings must give the same values, so neither the decimal separator nor the
  // order of day and month may come from the locale.
  const LocaleScope us(UsSettings(), QLocale(QLocale::English, QLocale::UnitedStates), "en_US.UTF-8");
  EXPECT_EQ(header.GetAsFloat(u"LV\\VAT"_s), 19.5);
  EXPECT_EQ(header.GetAsFloat(u"LV\\Big"_s), 1234567.125);
  EXPECT_EQ(header.GetAsFloat(u"LV\\Tiny"_s), 0.1 + 0.2);
  EXPECT_EQ(header.GetAsDateTime(u"LV\\Stamp"_s), stamp);
  EXPECT_EQ(header.GetAsInt64(u"LV\\ID"_s), -9007199254740993);
  EXPECT_TRUE(header.GetAsBool(u"LV\\Flag"_s));
}

TEST(ProjectHeader, ReadsTheUsersFormsAndGarbageAsZero) {
  const LocaleScope german(FormatSettings::German(), QLocale(QLocale::German, QLocale::Germany), "C");
  struct Case {
    QString stored;
    double as_float;
    int as_integer;
    TDateTime as_date_time;
  };
  // Each text is read as three types. Both "1,5" and "1.5" give 1.5 as a float, but as an integer
  // they give 0 and are not cut to 1. "1e3" is likewise 1000 or 0, and 99999999999 fits a double
  // but not a 32-bit integer, so that reads as 0. "2024-03-05 x" is refused as a whole, without
  // keeping its valid date.
  const Case cases[] = {
      {u" 7 "_s, 7, 7, 0},
      {u"1,5"_s, 1.5, 0, 0},
      {u"1.5"_s, 1.5, 0, 0},
      {u"1e3"_s, 1000, 0, 0},
      {u"05.03.2024"_s, 0, 0, EncodeDate(2024, 3, 5)},
      {u"05.03.2024 10:30:00"_s, 0, 0, EncodeDate(2024, 3, 5) + EncodeTime(10, 30, 0, 0)},
      // garbage reads as 0
      {u"abc"_s, 0, 0, 0},
      {u"2024-13-45"_s, 0, 0, 0},
      {u"12:75"_s, 0, 0, 0},
      {u"99999999999"_s, 99999999999.0, 0, 0},
      {u"2024-03-05 x"_s, 0, 0, 0},
  };
  TProjectHeader header;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.toStdString());
    header.SetValue(u"X\\V"_s, c.stored);
    EXPECT_EQ(header.GetAsFloat(u"X\\V"_s), c.as_float);
    EXPECT_EQ(header.GetAsInteger(u"X\\V"_s), c.as_integer);
    EXPECT_NEAR(header.GetAsDateTime(u"X\\V"_s), c.as_date_time, 1e-9);
  }
  // A value or folder that does not exist reads like an empty one: false or 0.
  EXPECT_FALSE(header.GetAsBool(u"X\\Missing"_s));
  EXPECT_EQ(header.GetAsInt64(u"Missing\\V"_s), 0);
}

TEST(ProjectHeader, WritesNameAndTextWithLinesOneLevelDeeper) {
  TProjectHeader header;
  header.SetValue(u"Project\\No"_s, u"4711"_s);
  header.SetValue(u"Project\\Descr"_s, u"first line\r\nsecond line"_s);
  header.SetValue(u"Project\\Empty"_s, u""_s);
  // A text of one line follows its name directly. One with line breaks starts on the next line,
  // two blanks deeper than its name, and an empty value still keeps the blank after the colon.
  EXPECT_EQ(Written(header.Parser()),
            u"Project: \r\n  No: 4711\r\n  Descr: \r\n    first line\r\n    second line\r\n  Empty: \r\n"_s);
}

TEST(ProjectHeader, PathsDeeperThanTheParserAllowsRaise) {
  TProjectHeader header;
  QStringList names;
  // Runs kMaxEntryLevel + 2 times, so the folders alone already exceed the depth limit before the
  // value's name is added.
  for (int i = 0; i <= kMaxEntryLevel + 1; ++i) names << u"F"_s;
  names << u"Value"_s;
  EXPECT_THROW(header.SetValue(TProjectHeader::BuildPath(names), u"x"_s), Exception);
  // Reading creates nothing, so the same path that raises on writing simply gives an empty text.
  EXPECT_EQ(header.GetValue(TProjectHeader::BuildPath(names)), u""_s);
  EXPECT_THROW(header.GetFolder(TProjectHeader::BuildPath(names), 0, true), Exception);
}

TEST(ProjectHeader, AssignCopiesTheTreeAndTheInMemoryParserCannotLoad) {
  TProjectHeader source;
  source.SetValue(u"LV\\No"_s, u"1"_s);
  TProjectHeader copy;
  copy.SetValue(u"Old\\No"_s, u"2"_s);
  // Replaces the tree instead of merging into it: "Old\\No" is gone afterwards.
  copy.Assign(source);
  EXPECT_EQ(copy.GetValue(u"LV\\No"_s), u"1"_s);
  EXPECT_EQ(copy.GetValue(u"Old\\No"_s), u""_s);
  MemoryStream stream(QByteArray("Other: x\r\n"));
  // Loading leaves the tree as it was; the old number is still there below.
  copy.Parser().LoadFromStream(stream);
  EXPECT_EQ(copy.GetValue(u"LV\\No"_s), u"1"_s);
}

// ---- Typed sections ----

TEST(ProjAddress, AccessorsShareValuesAndKeepTheirRules) {
  THeadedProjObj obj;
  TProjAddress& bidder = obj.AN();
  // Zusatz and Name2 are two accessors for one stored value, so each setter changes what the other
  // returns.
  bidder.SetZusatz(u"z"_s);
  EXPECT_EQ(bidder.Name2(), u"z"_s);
  bidder.SetName2(u"y"_s);
  EXPECT_EQ(bidder.Zusatz(), u"y"_s);
  EXPECT_EQ(obj.Header().GetValue(u"Bidder\\Address\\Name2"_s), u"y"_s);

  // A negative number is stored as 0, and a text that is no number, written past the accessor,
  // also reads as 0.
  bidder.SetBranche(-5);
  EXPECT_EQ(obj.Header().GetValue(u"Bidder\\Address\\Branche"_s), u"0"_s);
  obj.Header().SetValue(u"Bidder\\Address\\Branche"_s, u"abc"_s);
  EXPECT_EQ(bidder.Branche(), 0);

  // A second section over the same header sees the same data at once; the kind picks the root.
  TProjAddress other(&obj.Header(), akAG);
  EXPECT_EQ(other.Name2(), u""_s);
  // Switching the kind moves the section to another root in the same header, so the bidder's data
  // shows without any copying.
  other.SetKind(akAN);
  EXPECT_EQ(other.Name2(), u"y"_s);
  // A kind outside the enumeration falls back to the client's address.
  EXPECT_EQ(&obj.Address(static_cast<TAddressKind>(7)), &obj.AG());
  EXPECT_NE(&obj.AG(), &obj.AN());
}

TEST(ProjAddress, ClearAdrKeepsWhatLiesOutsideTheAddressFolder) {
  THeadedProjObj obj;
  TProjAddress& client = obj.AG();
  client.SetName1(u"Stadt Musterhausen"_s);
  client.Banks().SetName(0, u"Sparkasse"_s);
  client.SetDVNr(u"dv"_s);
  client.SetVergNr(u"v"_s);
  client.SetBidderNo(u"b"_s);
  // 2^40 needs more than 32 bits, so the check below would catch a narrower conversion.
  client.SetPreferedBidder(int64_t(1) << 40);
  client.SetSCType(u"sc"_s);
  client.Cats().SetKey(0, u"K1"_s);
  // Empties the names and the banks. The numbers, the preferred bidder, the type and the catalogue
  // keys set above must survive.
  client.ClearAdr();
  EXPECT_EQ(client.Name1(), u""_s);
  EXPECT_EQ(client.Banks().Count(), 0);
  EXPECT_EQ(client.DVNr(), u"dv"_s);
  EXPECT_EQ(client.VergNr(), u"v"_s);
  EXPECT_EQ(client.BidderNo(), u"b"_s);
  EXPECT_EQ(client.PreferedBidder(), int64_t(1) << 40);
  EXPECT_EQ(client.SCType(), u"sc"_s);
  EXPECT_EQ(client.Cats().Key(0), u"K1"_s);

  // Only postal and contact data and banks make an address non-empty.
  EXPECT_TRUE(client.IsEmptyAdr());
  // State, debtor number and ID are filled in, yet the address still counts as empty.
  client.SetStaat(u"NRW"_s);
  client.SetDebKreNr(u"D-1"_s);
  client.SetID(u"17"_s);
  EXPECT_TRUE(client.IsEmptyAdr());
  client.Banks().SetKonto(0, u"123"_s);
  EXPECT_FALSE(client.IsEmptyAdr());
  // The banks go first, so that the tax number alone decides the next check.
  client.Banks().Clear();
  client.SetUSTID(u"DE1"_s);
  EXPECT_FALSE(client.IsEmptyAdr());
}

TEST(ProjAddress, InitAndAssignAdrCopyOnlyTheirFields) {
  THeadedProjObj obj;
  TProjAddress& client = obj.AG();
  // Left over on purpose: Init has to clear old address data instead of leaving it beside the new.
  client.SetFax(u"old fax"_s);
  client.SetDVNr(u"stays"_s);
  ProjAddressRecord record;
  record.ID = 42;
  record.FirstName = u"Erika"_s;
  record.Name = u"Muster"_s;
  record.Street = u"Weg 1"_s;
  record.ZIP = u"12345"_s;
  record.City = u"Musterstadt"_s;
  record.Bank = u"Bank"_s;
  // With false, the ID, the name and the postcode are taken over; street and bank stay empty
  // although the record has them. With true, the city and the bank follow as well.
  EXPECT_TRUE(client.Init(&record, false));
  EXPECT_EQ(client.ID(), u"42"_s);
  EXPECT_EQ(client.Name1(), u"Erika Muster"_s);
  EXPECT_EQ(client.PLZ(), u"12345"_s);
  EXPECT_EQ(client.Strasse(), u""_s);
  EXPECT_EQ(client.Fax(), u""_s);
  EXPECT_EQ(client.Banks().Count(), 0);
  EXPECT_EQ(client.DVNr(), u"stays"_s);
  EXPECT_TRUE(client.Init(&record, true));
  EXPECT_EQ(client.Ort(), u"Musterstadt"_s);
  EXPECT_EQ(client.Banks().Name(0), u"Bank"_s);
  record.FirstName.clear();
  EXPECT_TRUE(client.Init(&record, false));
  // Without a first name the name stands alone, with no blank in front.
  EXPECT_EQ(client.Name1(), u"Muster"_s);
  // Without a record Init reports false but still clears the address, as the next check shows.
  EXPECT_FALSE(client.Init(nullptr, true));
  EXPECT_TRUE(client.IsEmptyAdr());

  TProjAddress& bidder = obj.AN();
  bidder.SetDVNr(u"own"_s);
  // Index 2 makes three banks. After the copy there is one, so the list is replaced and not
  // merged.
  bidder.Banks().SetName(2, u"three banks"_s);
  client.SetName1(u"Client"_s);
  client.Banks().SetBLZ(0, u"100"_s);
  client.SetDVNr(u"not copied"_s);
  bidder.AssignAdr(client);
  EXPECT_EQ(bidder.Name1(), u"Client"_s);
  EXPECT_EQ(bidder.Banks().Count(), 1);
  EXPECT_EQ(bidder.Banks().BLZ(0), u"100"_s);
  EXPECT_EQ(bidder.DVNr(), u"own"_s);
}

TEST(HeaderCollections, SetValueMakesEntriesOnlyForText) {
  THeadedProjObj obj;
  TInfos& infos = obj.ProjInfo().Descrip();
  // An empty text at a missing index creates neither entries nor the folder, while a real text at
  // index 3 creates four entries, the first three empty.
  infos.SetText(3, u""_s);
  EXPECT_EQ(infos.Count(), 0);
  EXPECT_EQ(obj.Header().Parser().FindPath(u"Project\\Info"_s), nullptr);
  infos.SetText(3, u"x"_s);
  EXPECT_EQ(infos.Count(), 4);
  EXPECT_EQ(infos.Text(0), u""_s);
  EXPECT_EQ(infos.Text(3), u"x"_s);
  // Adding an empty text is ignored too, so the next one lands at index 4.
  infos.AddText(u""_s);
  EXPECT_EQ(infos.Count(), 4);
  infos.AddText(u"y"_s);
  EXPECT_EQ(infos.Text(4), u"y"_s);
  // The entries behind move up, so "x" goes from index 3 to 2.
  infos.Delete(0);
  EXPECT_EQ(infos.Text(2), u"x"_s);
  infos.SetCount(1);
  EXPECT_EQ(infos.Count(), 1);
  infos.Clear();
  EXPECT_EQ(infos.Count(), 0);

  TInsurAs& insurance = obj.AN().InsureAs();
  // An entry that does not exist reads as date 0.
  EXPECT_EQ(insurance.Date(0), 0);
  insurance.SetDate(1, EncodeDate(2025, 1, 31));
  EXPECT_EQ(insurance.Count(), 2);
  EXPECT_EQ(insurance.Date(1), EncodeDate(2025, 1, 31));
}

TEST(Communication, AddAndMergeBringBackTheBidsAnswers) {
  THeadedProjObj project;
  TCommunication& own = project.ProjInfo().Communication();
  own.Add(u"A"_s, u""_s, false);
  own.Add(u"B"_s, u"user's"_s, true);
  own.Add(u""_s, u""_s, false);  // nothing
  EXPECT_EQ(own.Count(), 2);
  THeadedProjObj bid;
  TCommunication& file = bid.ProjInfo().Communication();
  file.Add(u"a"_s, u"answered"_s, false);
  file.Add(u"C"_s, u"c answer"_s, false);

  // "a" matches "A" in any case: the own spelling stays and the answer is taken over. "B", a user
  // question the file lacks, is dropped. "C" is new and is appended as a user question. The
  // matched entry is removed from the file's list, which therefore keeps just "C".
  own.Merge(&file);
  ASSERT_EQ(own.Count(), 2);
  EXPECT_EQ(own.Question(0), u"A"_s);
  EXPECT_EQ(own.Answer(0), u"answered"_s);
  EXPECT_FALSE(own.UserQuestion(0));
  EXPECT_EQ(own.Question(1), u"C"_s);
  EXPECT_EQ(own.Answer(1), u"c answer"_s);
  EXPECT_TRUE(own.UserQuestion(1));
  ASSERT_EQ(file.Count(), 1);
  EXPECT_EQ(file.Question(0), u"C"_s);
  EXPECT_EQ(own.IndexOf(u"c"_s), 1);
  EXPECT_EQ(own.IndexOf(u"B"_s), -1);

  own.Clear();
  // The same empty pair was ignored without the user flag. With the flag it makes an entry that
  // holds nothing but UD=1.
  own.Add(u""_s, u""_s, true);
  ASSERT_EQ(own.Count(), 1);
  const TCustomEntry* entry = project.Header().GetFolder(u"Project\\Communication"_s, 0);
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(entry->Count(), 1);
  EXPECT_EQ(entry->Entrys()[0]->Name(), u"UD"_s);
  EXPECT_EQ(entry->Entrys()[0]->Value(), u"1"_s);
}

TEST(LVInfo, AwardKindsAreClampedOnWriteButReadAsStored) {
  THeadedProjObj obj;
  TLVInfo& lv = obj.LVInfo();
  struct Case {
    QString stored;  // empty: written through Value
    int write;
    int value;
    QString text;
  };
  // Written through the accessor, 12 is limited to 8 and -3 to 0. A 12 already in the header reads
  // back as 12 but has no text, and "x" reads as 0.
  const Case cases[] = {
      {u""_s, 12, 8, u"Unbekannt"_s},
      {u""_s, -3, 0, u""_s},
      {u""_s, 4, 4, u"Öffentliche Ausschreibung"_s},
      {u"12"_s, 0, 12, u""_s},
      {u"7"_s, 0, 7, u"Intern. NATO – Ausschreibung"_s},
      {u"x"_s, 0, 0, u""_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString() + " " + std::to_string(c.write));
    if (c.stored.isEmpty()) {
      lv.AwardKind().SetValue(c.write);
    } else {
      obj.Header().SetValue(u"LV\\AwardKind"_s, c.stored);
    }
    EXPECT_EQ(lv.AwardKind().Value(), c.value);
    EXPECT_EQ(lv.AwardKindStr(), c.text);
  }
  lv.AwardSpecialKind().SetValue(9);
  EXPECT_EQ(lv.AwardSpecialKindStr(), u"Unbekannt"_s);
  // No bounds: any number is stored as it is.
  lv.SkontoDays().SetValue(-123456);
  EXPECT_EQ(lv.SkontoDays().Value(), -123456);
  // The smallest 64-bit number has no positive counterpart, which makes it a good test of sign
  // handling in both directions.
  lv.ID().SetValue(INT64_MIN);
  EXPECT_EQ(lv.ID().Value(), INT64_MIN);
}

TEST(NullableValues, AsStringIsTheUsersFormAndBadTextsKeepTheValue) {
  const LocaleScope german(FormatSettings::German(), QLocale(QLocale::German, QLocale::Germany), "C");
  THeadedProjObj obj;
  TLVInfo& lv = obj.LVInfo();
  EXPECT_TRUE(lv.VAT().IsNull());
  EXPECT_EQ(lv.VAT().AsString(), u""_s);
  // The user's comma becomes a point in the raw text and a comma again on display.
  lv.VAT().SetAsString(u"19,5"_s);
  EXPECT_EQ(lv.VAT().AsRawString(), u"19.5"_s);
  EXPECT_EQ(lv.VAT().AsString(), u"19,5"_s);
  lv.Submission().SetAsString(u"05.03.2024 10:30:00"_s);
  EXPECT_EQ(lv.Submission().AsRawString(), u"2024-03-05 10:30:00"_s);
  EXPECT_EQ(lv.Submission().AsString(), u"05.03.2024 10:30:00"_s);
  // Changes the time and keeps the date: 10:30 becomes 08:00 on the same day.
  lv.Submission().ReplaceTime(EncodeTime(8, 0, 0, 0));
  EXPECT_EQ(lv.Submission().AsRawString(), u"2024-03-05 08:00:00"_s);
  EXPECT_EQ(lv.Submission().AsDate(), EncodeDate(2024, 3, 5));

  struct Bad {
    TPHNullAbleValue* value;
    QString text;
  };
  // Gives the integers a value first, so that the loop can tell a kept value from one reset to
  // null.
  lv.SkontoDays().SetValue(10);
  lv.ID().SetValue(5);
  // Each text fails for its own reason: "1e400" is beyond the largest double, about 1.8e308,
  // 99999999999 is beyond 32 bits, "1.5" is no whole number, and day 32 in month 13 does not
  // exist.
  const Bad bad[] = {
      {&lv.VAT(), u"19%"_s},
      {&lv.VAT(), u"1e400"_s},
      {&lv.Submission(), u"32.13.2024"_s},
      {&lv.SkontoDays(), u"zehn"_s},
      {&lv.SkontoDays(), u"99999999999"_s},
      {&lv.ID(), u"1.5"_s},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.text.toStdString());
    const QString before = b.value->AsRawString();
    try {
      b.value->SetAsString(b.text);
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
      EXPECT_TRUE(QString::fromUtf8(e.what()).contains(u"ist kein gültiger"_s) ||
                  QString::fromUtf8(e.what()).contains(u"Datum"_s))
          << e.what();
    }
    // The stored text must be untouched after the error, so conversion has to succeed before
    // anything is written.
    EXPECT_EQ(b.value->AsRawString(), before);
  }
  // Unlike a bad text, an empty one is accepted and makes the value null.
  lv.VAT().SetAsString(u""_s);
  EXPECT_TRUE(lv.VAT().IsNull());

  // Assign copies only between values of the same class.
  lv.Cap().SetValue(u"caption"_s);
  lv.No().Assign(&lv.Cap());
  EXPECT_EQ(lv.No().Value(), u"caption"_s);
  // A source of another class clears the target instead of leaving "caption" in it; nullptr does
  // the same below.
  lv.No().Assign(&lv.SkontoDays());
  EXPECT_TRUE(lv.No().IsNull());
  lv.Cap().Assign(nullptr);
  EXPECT_TRUE(lv.Cap().IsNull());
}

TEST(HeadedProjObj, BidderIdFollowsTheStoredText) {
  THeadedProjObj obj;
  EXPECT_TRUE(obj.BidderID().IsNull());
  // The text is kept as given, but "12a" is no number, so the ID reads as null.
  obj.SetBieterDBID(u"12a"_s);
  EXPECT_EQ(obj.Header().GetValue(u"Project\\BieterDBID"_s), u"12a"_s);
  EXPECT_TRUE(obj.BidderID().IsNull());
  obj.SetBidderID(TInt64(false, 4711));
  EXPECT_EQ(obj.BieterDBID(), u"4711"_s);
  EXPECT_EQ(obj.BidderID().Value(), 4711);
  // The first argument marks the ID as null, which is stored as an empty text.
  obj.SetBidderID(TInt64(true, 0));
  EXPECT_EQ(obj.BieterDBID(), u""_s);

  // A header handed in is borrowed and keeps what was set through the object.
  TProjectHeader header;
  {
    THeadedProjObj borrowing(&header);
    // The ID is written straight into the borrowed header, so it is still there when the object
    // has gone.
    borrowing.SetBidderID(TInt64(false, 9));
  }
  EXPECT_EQ(header.GetValue(u"Project\\BieterDBID"_s), u"9"_s);
}

TEST(HeadedProjObj, AssignCopiesHeaderSystemsAndSections) {
  THeadedProjObj source;
  source.AN().SetName1(u"Bieter"_s);
  source.AN().Cats().SetKey(0, u"K"_s);
  source.SetBidderID(TInt64(false, 3));
  const TOPPtr<TOPContextNull> context = TOPContextNull::Create();
  const TOPPtr<TCGList> systems(TCGList::Create(nullptr, context.get()));
  std::vector<int64_t> ids;
  // DIN 276 occurs twice, so the choice below also has to deal with a duplicate kind; BIM is not
  // among the kinds asked for.
  for (TCGType typ : {cgtDIN276, cgtLocality, cgtDIN276, cgtBIM}) {
    TCG* cg = systems->Add();
    cg->SetTyp(typ);
    cg->Post();
    ids.push_back(cg->FID().AsLargeInt());
  }
  // Of the four systems, ids[0] and ids[1] remain. ids[2] is the second DIN 276 and ids[3] is of a
  // kind not wanted.
  source.AssignCGs(*systems, TCGTypes{cgtDIN276, cgtLocality}, true);
  EXPECT_EQ(source.CGIDs(), (std::vector<int64_t>{ids[0], ids[1]}));  // the first of each kind
  EXPECT_TRUE(source.ShouldWriteCG(ids[1]));
  EXPECT_FALSE(source.ShouldWriteCG(ids[2]));

  THeadedProjObj copy;
  copy.Assign(&source);
  EXPECT_EQ(copy.AN().Name1(), u"Bieter"_s);
  EXPECT_EQ(copy.BidderID().Value(), 3);
  EXPECT_EQ(copy.CGIDs(), source.CGIDs());

  // The bidder's whole section, under another root of another header.
  THeadedProjObj settings;
  settings.Header().SetRoot(u"Kalmex32\\Default"_s);
  settings.SetAddress(akAN, source.AN());
  // The catalogue key lies beside the address folder, so finding it here shows that the whole
  // section was copied and that the target's root was applied.
  EXPECT_EQ(settings.Header().Parser().FindPath(u"Kalmex32\\Default\\Bidder\\Katalog\\Nr."_s)->Value(), u"K"_s);
  // Source and target are the same section here; clearing the target before reading the source
  // would lose the data.
  settings.SetAddress(akAN, settings.AN());  // a copy of itself changes nothing
  EXPECT_EQ(settings.AN().Name1(), u"Bieter"_s);
  // Source and target lie in one header under different roots, so the bidder's data is copied into
  // the client's section.
  settings.AG().Assign(&settings.AN());
  EXPECT_EQ(settings.AG().Name1(), u"Bieter"_s);

  // Assigning nullptr empties the object: the address, the bidder ID and the list of systems.
  copy.Assign(nullptr);
  EXPECT_TRUE(copy.AN().IsEmptyAdr());
  EXPECT_TRUE(copy.BidderID().IsNull());
  EXPECT_TRUE(copy.CGIDs().empty());
}

TEST(HeadedProjObj, InitFillsTheHeaderFromTheProject) {
  // Persistence is initialised before the model and finalised after it. The inner block makes sure
  // that the context, the project and the header object are gone before either is finalised.
  persistence::initialize();
  model::initialize();
  {
    const TOPPtr<TOPContextNull> context = TOPContextNull::Create();
    const TOPPtr<TProject> project(TProject::Create(nullptr, context.get()));
    project->FCurrency().SetAsString(u"EUR"_s);
    project->FNo().SetAsString(u"P-1"_s);
    project->FCap().SetAsString(u"Neubau Schule"_s);
    project->FBuildOwner().SetAsString(u"Stadt Musterhausen"_s);
    project->FBuildOwnerID().SetAsLargeInt(77);
    project->FPlaner().SetAsString(u"Büro Plan"_s);
    project->FVAT().SetAsFloat(19);

    TCG* din = project->Content()->CGs()->Add();
    din->SetTyp(cgtDIN276);
    din->Post();
    TCG* own = project->Content()->CGs()->Add();
    own->SetTyp(cgtMisc);
    own->Post();

    THeadedProjObj obj;
    // Has to disappear in Init, which clears the address even when no record is found for ID 77.
    obj.AG().SetFax(u"from an earlier file"_s);
    obj.Init(*project);
    // Every system of the project, whatever its kind.
    EXPECT_EQ(obj.CGIDs(), (std::vector<int64_t>{din->FID().AsLargeInt(), own->FID().AsLargeInt()}));
    EXPECT_EQ(obj.ProjInfo().ID(), project->FID().AsLargeInt());
    EXPECT_EQ(obj.ProjInfo().No(), u"P-1"_s);
    EXPECT_EQ(obj.ProjInfo().Cap(), u"Neubau Schule"_s);
    // Compared with the project's own currency object, so the test does not depend on the names or
    // decimals defined for EUR.
    EXPECT_EQ(obj.ProjInfo().Cur(), project->Curr()->CurrShort());
    EXPECT_EQ(obj.ProjInfo().CurLbl(), project->Curr()->Display());
    EXPECT_EQ(obj.ProjInfo().DictatedUPDecs().Value(), project->Curr()->EPDecimals());
    EXPECT_EQ(obj.LVInfo().VAT().Value(), 19.0);
    // No address book here: the addresses are cleared and take the project's names.
    EXPECT_EQ(obj.AG().Name1(), u"Stadt Musterhausen"_s);
    EXPECT_EQ(obj.AG().Fax(), u""_s);
    EXPECT_EQ(obj.Planung().Name1(), u"Büro Plan"_s);

    // A project without VAT leaves the header's VAT as it is.
    project->FVAT().Clear();
    // A second Init on the same object: the 19 from the first run stays, because a null VAT in the
    // project is not carried over.
    obj.Init(*project);
    EXPECT_EQ(obj.LVInfo().VAT().Value(), 19.0);
  }
  model::finalize();
  persistence::finalize();
}

// In a context with an address book the owner and the planner are looked up by the project's IDs:
// the ID and the postcode of the record (the rest of it only for a full address), the names of the
// project over them; an ID the book lacks clears the address.
TEST(HeadedProjObj, InitTakesOwnerAndPlannerFromTheAddressBook) {
  persistence::initialize();
  model::initialize();
  {
    const TOPPtr<testsupport::StoringContext> context = testsupport::StoringContext::Create();
    // Stores one address through a list of its own and returns the ID, which is read after Post.
    // The list ends with the call, so later lookups have to find the address through the context.
    const auto store = [&](const QString& name, const QString& zip) {
      TOPPtr<TAddressList> list = TAddressList::Create(nullptr, context.get());
      TAddress* address = list->Add();
      address->FFirstName().SetAsString(u"Anna"_s);
      address->FName().SetAsString(name);
      address->FStreet().SetAsString(u"Rathausplatz 1"_s);
      address->FZIP().SetAsString(zip);
      address->FCity().SetAsString(u"Musterhausen"_s);
      address->FTelefax().SetAsString(u"0123 45"_s);
      address->Post();
      return address->FID().AsLargeInt();
    };
    const int64_t owner = store(u"Bauamt"_s, u"12345"_s);
    const int64_t planner = store(u"Plan GmbH"_s, u"54321"_s);
    const TOPPtr<TProject> project(TProject::Create(nullptr, context.get()));
    project->FBuildOwner().SetAsString(u"Stadt Musterhausen"_s);
    project->FBuildOwnerID().SetAsLargeInt(owner);
    project->FPlaner().SetAsString(u"Büro Plan"_s);
    project->FPlanerID().SetAsLargeInt(planner);

    // The lookup itself returns the full record, with street, city and fax. That these are missing
    // from the header below is therefore the choice of Init.
    const std::unique_ptr<ProjAddressRecord> record = FindProjAddressRecord(context.get(), owner);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(
        record->FirstName + u' ' + record->Name + u'|' + record->Street + u'|' + record->City + u'|' + record->Telefax,
        u"Anna Bauamt|Rathausplatz 1|Musterhausen|0123 45"_s);

    THeadedProjObj obj;
    // The book does have a city, but Init takes over just the ID and the postcode, so this older
    // city is cleared and not replaced.
    obj.AG().SetOrt(u"from an earlier file"_s);
    obj.Init(*project);
    EXPECT_EQ(obj.AG().ID(), QString::number(owner));
    EXPECT_EQ(obj.AG().PLZ(), u"12345"_s);
    // The project's name wins over "Anna Bauamt" from the book.
    EXPECT_EQ(obj.AG().Name1(), u"Stadt Musterhausen"_s);
    EXPECT_EQ(obj.AG().Ort(), QString());
    EXPECT_EQ(obj.AG().Fax(), QString());
    EXPECT_EQ(obj.Planung().ID(), QString::number(planner));
    EXPECT_EQ(obj.Planung().PLZ(), u"54321"_s);
    EXPECT_EQ(obj.Planung().Name1(), u"Büro Plan"_s);

    // An ID that neither stored address has. The planner's ID and postcode from the first Init
    // must go, while the name still comes from the project.
    project->FPlanerID().SetAsLargeInt(planner + 100);
    obj.Init(*project);
    EXPECT_EQ(obj.Planung().ID(), QString());
    EXPECT_EQ(obj.Planung().PLZ(), QString());
    EXPECT_EQ(obj.Planung().Name1(), u"Büro Plan"_s);
    // Without a context there is no book to search, and the result is nullptr.
    EXPECT_EQ(FindProjAddressRecord(nullptr, owner), nullptr);
  }
  model::finalize();
  persistence::finalize();
}

}  // namespace
