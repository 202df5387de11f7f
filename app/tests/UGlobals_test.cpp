/*
 * Checks where the settings file is read from and saved to, how single values, recent-file lists
 * and form placements are stored in its tree, and how pixel values scale with the DPI. A test puts
 * its files on disk first and then calls Start, which sets a new settings location; the free
 * functions such as WriteSetting and SaveSettings then work on that shared state. Calling Start
 * again acts as the next program start, so what is read afterwards comes from disk. Expected
 * values differ from the defaults passed in, so a silent fallback shows.
 */
#include "app/UGlobals.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "foundation/Exceptions.h"
#include "foundation/Utils.HierPars.h"
#include "gaeb/Utils.HierPars.GAEB2000.h"
#include "testsupport/TestSupport.h"

using namespace Qt::StringLiterals;

namespace {

// A settings file in GAEB 2000 syntax with one root "Kalmex32" holding `body` (lines of values).
QByteArray SettingsText(const QByteArray& body) { return "#begin[Kalmex32]\r\n" + body + "#end[Kalmex32]1|1"; }

// Settings in a temporary folder: the program lives in <tmp>/prog, the per-user base folder is
// <tmp>/config. Verbs: PutLocal, PutUser, Start (with the program folder writable or not), Local,
// User. Restores the program's own location afterwards without loading it.
class SettingsTest : public testing::Test {
 protected:
  SettingsTest() { QDir().mkpath(tmp_.File(u"prog"_s)); }
  ~SettingsTest() override {
    // The location set by Start holds a callback that captures this fixture, so it has to be
    // replaced before the members are destroyed.
    SetSettingsLocation(ProgramSettingsLocation());
    FinalizeSettings();
  }

  QString LocalPath() const { return tmp_.File(u"prog/ruzodadarizadid.cfg"_s); }
  QString UserPath() const { return tmp_.File(u"config/VELDMAR/ruzodadarizadid/ruzodadarizadid.cfg"_s); }
  void PutLocal(const QByteArray& bytes) { tmp_.Write(u"prog/ruzodadarizadid.cfg"_s, bytes); }
  void PutUser(const QByteArray& bytes) {
    QDir().mkpath(tmp_.File(u"config/VELDMAR/ruzodadarizadid"_s));
    tmp_.Write(u"config/VELDMAR/ruzodadarizadid/ruzodadarizadid.cfg"_s, bytes);
  }
  // An empty `config_dir` means the usual <tmp>/config; a test passes another one to make the
  // per-user folder unusable.
  void Start(bool program_folder_writable, const QString& config_dir = QString()) {
    SettingsLocation location;
    location.program_file = tmp_.File(u"prog/ruzodadarizadid"_s);
    location.user_config_dir = config_dir.isEmpty() ? tmp_.File(u"config"_s) : config_dir;
    // Gives the same answer for whatever place is asked about and records the place, so a test can
    // check both what was asked and how often. The flag is captured by value because the callback
    // outlives this call.
    location.may_write = [program_folder_writable, this](const QString& place, uint32_t) {
      places_asked_ << place;
      return program_folder_writable;
    };
    SetSettingsLocation(std::move(location));
  }
  // The marker keeps a file that cannot be opened apart from an empty one, which reads as no
  // bytes.
  static QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  QByteArray Local() const { return Read(LocalPath()); }
  QByteArray User() const { return Read(UserPath()); }

  testsupport::TempFolder tmp_;
  QStringList places_asked_;
};

TEST_F(SettingsTest, WritableProgramFolderGetsTheFileBesideTheProgram) {
  Start(true);
  EXPECT_FALSE(Settings().Modified());
  WriteSetting({u"wnMain"_s}, u"Page"_s, u"2"_s);
  SaveSettings();
  EXPECT_EQ(SettingsFileName(), LocalPath());
  // The exact list also shows that reading, writing and saving together ask just once.
  EXPECT_EQ(places_asked_, QStringList({tmp_.File(u"prog/"_s)}));  // no file yet: its folder is tested
  const QByteArray written = Local();
  // Each level of the tree is indented by one more blank.
  EXPECT_TRUE(written.startsWith("#begin[Kalmex32]\r\n #begin[wnMain]\r\n  [Page]2[end]\r\n")) << written.data();
  EXPECT_FALSE(QFile::exists(UserPath()));
  EXPECT_FALSE(Settings().Modified());

  // The next start reads it back.
  Start(true);
  EXPECT_EQ(ReadSetting({u"wnMain"_s}, u"Page"_s, u"0"_s), u"2"_s);
}

TEST_F(SettingsTest, ReadOnlyProgramFolderSavesOnlyThePerUserFile) {
  const QByteArray local = SettingsText(" [WriteCheck]0[end]\r\n");
  PutLocal(local);
  Start(false);
  EXPECT_EQ(Settings().ReadInteger(u"Kalmex32"_s, u"WriteCheck"_s, 1), 0);  // the local file is the start
  // With a local file present, the question is about the file itself, not its folder.
  EXPECT_EQ(places_asked_, QStringList({LocalPath()}));
  EXPECT_EQ(SettingsFileName(), UserPath());
  WriteSetting({u"wnMain"_s}, u"Page"_s, u"3"_s);
  SaveSettings();
  EXPECT_EQ(Local(), local);
  // The per-user file receives the whole tree, including the value that came from the local file,
  // not just the changed one.
  EXPECT_TRUE(User().contains("[WriteCheck]0[end]"));
  EXPECT_TRUE(User().contains("[Page]3[end]"));
}

TEST_F(SettingsTest, LocalFileAsksForThePerUserFile) {
  // LFA set to 1 sends the save to the per-user file although the program folder is writable.
  const QByteArray local = SettingsText(" [LFA]1[end]\r\n [WriteCheck]0[end]\r\n");
  PutLocal(local);
  Start(true);
  EXPECT_EQ(Settings().ReadInteger(u"Kalmex32"_s, u"WriteCheck"_s, 1), 0);
  EXPECT_EQ(SettingsFileName(), UserPath());
  WriteSetting({u"wnMain"_s}, u"Page"_s, u"4"_s);
  SaveSettings();
  EXPECT_EQ(Local(), local);
  const QByteArray user = User();
  EXPECT_TRUE(user.contains("[LFA]1[end]") && user.contains("[WriteCheck]0[end]") && user.contains("[Page]4[end]"))
      << user.data();
}

TEST_F(SettingsTest, ThePerUserFileWinsOverTheLocalOne) {
  PutLocal(SettingsText(" [WriteCheck]0[end]\r\n"));
  // The three possible sources give three different numbers: 0 from the local file, 5 from the
  // per-user file, 1 from the default.
  PutUser(SettingsText(" [WriteCheck]5[end]\r\n"));
  Start(false);
  EXPECT_EQ(Settings().ReadInteger(u"Kalmex32"_s, u"WriteCheck"_s, 1), 5);
}

TEST_F(SettingsTest, BrokenFilesReadAsEmptyAndUnchangedTreesWriteNothing) {
  struct Case {
    const char* what;
    QByteArray bytes;
  };
  QByteArray binary(4096, '\0');
  // 37 is odd, so each run of 256 bytes holds every byte value once, NUL and control characters
  // included; i = 7 gives 259, stored as 3.
  for (int i = 0; i < binary.size(); ++i) binary[i] = char((i * 37) & 0xFF);
  const Case cases[] = {
      {"empty", QByteArray()},
      {"binary", binary},
      {"no section", "[WriteCheck]0[end]"},
      {"cut off", "#begin[Kalmex32]\r\n [WriteCheck]0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PutLocal(c.bytes);
    Start(true);
    // Two of the texts carry a WriteCheck of 0, one outside the root section and one without its
    // [end]; neither may count, so the default 1 comes back.
    EXPECT_EQ(Settings().ReadInteger(u"Kalmex32"_s, u"WriteCheck"_s, 1), 1);
    (void)SettingsRoot();  // making the root marks nothing
    SaveSettings();
    // Saving an unmodified tree must leave even an unreadable file byte for byte as it was.
    EXPECT_EQ(Local(), c.bytes);
  }
  // Nothing modified and no file yet: no file appears.
  QFile::remove(LocalPath());
  // Looking up a value that does not exist must not mark the tree as modified either.
  Start(true);
  (void)ReadSetting({u"wnMain"_s}, u"Page"_s, QString());
  SaveSettings();
  EXPECT_FALSE(QFile::exists(LocalPath()));
}

TEST_F(SettingsTest, AnOversizedFileIsNotRead) {
  PutLocal(SettingsText(" [WriteCheck]0[end]\r\n"));
  QFile file(LocalPath());
  // The valid text stays at the front of the enlarged file, so reading it would give 0; the
  // default 1 shows that the size alone kept it out.
  ASSERT_TRUE(file.resize(50 * 1024 * 1024));  // sparse: quick to make
  Start(true);
  EXPECT_EQ(Settings().ReadInteger(u"Kalmex32"_s, u"WriteCheck"_s, 1), 1);
}

TEST_F(SettingsTest, AFileCutAtAnyLengthReadsAsFarAsItGoes) {
  const QByteArray full = SettingsText(
      " [WriteCheck]0[end]\r\n #begin[History]\r\n  #begin[File]\r\n   #begin[D8x4]\r\n"
      "    [File]t.X83&#124;b.X84[end]\r\n   #end[D8x4]\r\n  #end[File]\r\n #end[History]\r\n");
  // Runs from the empty file up to and including the complete one.
  for (qsizetype length = 0; length <= full.size(); ++length) {
    SCOPED_TRACE(length);
    PutLocal(full.left(length));
    Start(true);
    const int write_check = Settings().ReadInteger(u"Kalmex32"_s, u"WriteCheck"_s, 1);
    // Either the stored 0 or the default 1 is fine; anything else would be a half-read value.
    EXPECT_TRUE(write_check == 0 || write_check == 1);
    QStringList pairs;
    LoadHistory(pairs, hkPair);
    // A pair comes back whole or not at all, never shortened. The file holds its bar as a
    // character reference, which a cut can also split.
    EXPECT_TRUE(pairs.isEmpty() || pairs == QStringList({u"t.X83|b.X84"_s}));
  }
  // Without this check on the complete file the loop would also pass if nothing were ever read.
  PutLocal(full);
  Start(true);
  QStringList pairs;
  LoadHistory(pairs, hkPair);
  EXPECT_EQ(pairs, QStringList({u"t.X83|b.X84"_s}));
}

TEST_F(SettingsTest, AFailedSaveRaisesAGermanErrorAndKeepsEverything) {
  const QByteArray local = SettingsText(" [WriteCheck]0[end]\r\n");
  PutLocal(local);
  // A plain file in the place of a parent folder makes creating the per-user folder fail whatever
  // rights the test runs with.
  tmp_.Write(u"blocker"_s, "a file where a folder should be");
  Start(false, tmp_.File(u"blocker/config"_s));
  WriteSetting({u"wnMain"_s}, u"Page"_s, u"5"_s);
  try {
    SaveSettings();
    FAIL() << "the save went through";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains(u"konnte nicht gespeichert werden: Ein Teil des Pfads ist kein Ordner."_s))
        << e.Message().toStdString();
  }
  // The tree stays marked as modified, so the change is still due to be saved.
  EXPECT_TRUE(Settings().Modified());
  EXPECT_EQ(Local(), local);
  EXPECT_EQ(ReadSetting({u"wnMain"_s}, u"Page"_s, QString()), u"5"_s);
}

TEST_F(SettingsTest, IntegersReadLeniently) {
  Start(true);
  struct Case {
    QString text;
    int expected;
  };
  // Hexadecimal is accepted (0x1F is 16 + 15 = 31) and surrounding blanks are ignored. A bare
  // prefix, letters and an empty text give the default 7.
  const Case cases[] = {
      {u"0x1F"_s, 31}, {u" 12 "_s, 12}, {u"-3"_s, -3}, {u"0x"_s, 7}, {u"abc"_s, 7}, {u""_s, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    WriteSetting({u"wnMain"_s}, u"Value"_s, c.text);
    // Settings() takes the full path with the root, while WriteSetting adds the root itself.
    EXPECT_EQ(Settings().ReadInteger(u"Kalmex32\\wnMain"_s, u"Value"_s, 7), c.expected);
  }
}

TEST_F(SettingsTest, ComponentSettingsLiveBelowTheirFormAndScaleWithItsDPI) {
  Start(true);
  EXPECT_EQ(GetCompSettingsPath({u"wnMain"_s, u"lvItems"_s}), u"Kalmex32\\wnMain\\lvItems"_s);
  // An empty form name is left out of the path instead of leaving an empty step.
  EXPECT_EQ(GetCompSettingsPath({QString(), u"dmLogo"_s}), u"Kalmex32\\dmLogo"_s);
  EXPECT_EQ(ReadSetting({u"wnMain"_s, u"lvItems"_s}, u"Col0"_s, u"def"_s), u"def"_s);

  WriteSetting({u"wnMain"_s, u"lvItems"_s}, u"Col0"_s, u"100"_s);
  WriteSetting({u"wnMain"_s, u"lvItems"_s}, u"Name"_s, u"x"_s);
  EXPECT_EQ(ReadSettingScaled({u"wnMain"_s, u"lvItems"_s}, u"Col0"_s, 5, 144), 100);  // no DPI stored
  WriteSetting({u"wnMain"_s}, u"DPI"_s, u"96"_s);
  // The DPI is stored at the form, not at the component: 100 * 144 / 96 = 150.
  EXPECT_EQ(ReadSettingScaled({u"wnMain"_s, u"lvItems"_s}, u"Col0"_s, 5, 144), 150);
  EXPECT_EQ(ReadSettingScaled({u"wnMain"_s, u"lvItems"_s}, u"Name"_s, 5, 144), 5);  // no integer: default unscaled
  EXPECT_EQ(ReadSettingScaled({u"wnMain"_s, u"lvItems"_s}, u"Missing"_s, 5, 144), 5);

  TCustomEntry* entry = nullptr;
  EXPECT_TRUE(TryGetSettingsEntryStr(u"wnMain\\lvItems\\Col0"_s, entry));
  EXPECT_EQ(entry->GetValue(), u"100"_s);
  EXPECT_FALSE(TryGetSettingsEntry({u"wnMain"_s, u"nothing"_s}, entry));
  // The lookups that must find nothing come before the call with true, which creates the missing
  // folder.
  EXPECT_EQ(SettingsPathStr(u"wnMain\\nothing"_s, false), nullptr);
  EXPECT_NE(SettingsPath({u"wnMain"_s, u"nothing"_s}, true), nullptr);
}

TEST(ScaleByDPI, RoundsToTheNearestPixel) {
  struct Case {
    int value, from, to, expected;
  };
  // 7 * 96 / 120 is 5.6 and gives 6, and -7 gives -6, so negative values round to the nearest as
  // well instead of being cut to -5. A DPI of zero or below leaves the value unchanged.
  const Case cases[] = {
      {100, 96, 144, 150}, {7, 120, 96, 6}, {55, 96, 96, 55}, {-7, 120, 96, -6}, {10, 0, 96, 10}, {10, 96, -1, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " " << c.from << "->" << c.to);
    EXPECT_EQ(ScaleByDPI(c.value, c.from, c.to), c.expected);
  }
}

TEST(PlaceForm, FollowsStoredValuesMonitorsAndDPI) {
  // Two monitors side by side, the second starting at x = 1920 with a DPI of 144. In each, the
  // second rectangle is 40 pixels less high than the first.
  const MonitorInfo monitors[] = {{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), 96},
                                  {QRect(1920, 0, 2560, 1440), QRect(1920, 0, 2560, 1400), 144}};
  struct Case {
    const char* what;
    StoredPlacement stored;
    QRect expected;
  };
  // Centring uses the monitor's first rectangle: (1920 - 800) / 2 = 560 and (1080 - 600) / 2 =
  // 240, where the height of 1040 would give 220. From 96 to 144 DPI position and size both grow
  // by half, so 2000 becomes 3000 and 800 becomes 1200. An x of 5000 lies beyond the right edge at
  // 1920 + 2560 = 4480.
  const Case cases[] = {
      {"nothing stored: centred on the form's monitor", {}, QRect(560, 240, 800, 600)},
      {"stored at 96 DPI, now on a 144 DPI monitor", {2000, 100, 800, 600, 0, 96}, QRect(3000, 150, 1200, 900)},
      {"a DPI of 71 or less is no DPI", {2000, 100, 800, 600, 0, 70}, QRect(2000, 100, 800, 600)},
      {"same DPI", {100, 100, 800, 600, 0, 96}, QRect(100, 100, 800, 600)},
      {"on no monitor: centred on its own", {5000, 100, 800, 600, 0, std::nullopt}, QRect(560, 240, 800, 600)},
      {"only a size", {std::nullopt, std::nullopt, 1000, 500, std::nullopt, std::nullopt}, QRect(460, 290, 1000, 500)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FormPlacement placement = PlaceForm(c.stored, QRect(10, 10, 800, 600), true, false, monitors, 0);
    EXPECT_EQ(placement.bounds, c.expected);
    EXPECT_FALSE(placement.maximized);
  }
  StoredPlacement maximized;
  maximized.window_state = 1;
  EXPECT_TRUE(PlaceForm(maximized, QRect(10, 10, 800, 600), true, false, monitors, 0).maximized);
  // With nothing stored, the fourth argument alone decides that the form is maximised.
  EXPECT_TRUE(PlaceForm({}, QRect(10, 10, 800, 600), true, true, monitors, 0).maximized);
  // A control that is no form keeps its position and is never maximised.
  const FormPlacement control = PlaceForm(maximized, QRect(10, 20, 300, 200), false, false, monitors, 0);
  EXPECT_EQ(control.bounds, QRect(10, 20, 300, 200));
  EXPECT_FALSE(control.maximized);
}

TEST_F(SettingsTest, StoredPlacementReadsBackAndReplacesTheDPI) {
  Start(true);
  StoreFormPlacement({u"wnMain"_s}, QRect(10, 20, 800, 600), true, 144);
  // Every number differs from the first call, so a value left over from it would show below.
  StoreFormPlacement({u"wnMain"_s}, QRect(11, 21, 801, 601), false, std::nullopt);
  const StoredPlacement stored = ReadStoredPlacement({u"wnMain"_s});
  EXPECT_EQ(stored.left, 11);
  EXPECT_EQ(stored.top, 21);
  EXPECT_EQ(stored.width, 801);
  EXPECT_EQ(stored.height, 601);
  EXPECT_EQ(stored.window_state, 0);
  EXPECT_EQ(stored.dpi, std::nullopt);  // the old DPI went with the new placement
  // A form without stored values reads as having none, not as standing at 0.
  EXPECT_EQ(ReadStoredPlacement({u"wnOther"_s}).left, std::nullopt);
}

// ---- Recent files ----

class HistoryTest : public SettingsTest {
 protected:
  HistoryTest() { Start(true); }
  static QStringList List(THistoryKind kind) {
    // The entry put in beforehand shows that LoadHistory replaces the list and does not append to
    // it.
    QStringList list{u"stale"_s};
    LoadHistory(list, kind);
    return list;
  }
  // Counts the values in the tree itself, because a limit applied while loading could hide surplus
  // ones from List. A folder that does not exist counts as 0.
  static int StoredFileValues(THistoryKind kind) {
    TCustomEntry* folder = nullptr;
    if (!TryGetSettingsEntryStr(u"History\\File\\"_s + HistoryKindName(kind), folder)) return 0;
    return int(folder->GetPropList(u"File"_s).size());
  }
};

TEST_F(HistoryTest, AddingMovesToTheTopAndTakesTheNewSpelling) {
  SaveHistory({u"a.X83"_s, u"b.X83"_s}, hkTender);
  // Names match regardless of case, so no second entry appears. The result is true although the
  // entry was already on top, because its spelling changed; repeating the call below changes
  // nothing and gives false.
  EXPECT_TRUE(AddToHistory(u"A.X83"_s, hkTender));
  EXPECT_EQ(List(hkTender), QStringList({u"A.X83"_s, u"b.X83"_s}));
  EXPECT_FALSE(AddToHistory(u"A.X83"_s, hkTender));
  EXPECT_TRUE(AddToHistory(u"b.X83"_s, hkTender));
  EXPECT_EQ(List(hkTender), QStringList({u"b.X83"_s, u"A.X83"_s}));
  EXPECT_TRUE(AddToHistory(u"c.X83"_s, hkTender));
  EXPECT_EQ(List(hkTender), QStringList({u"c.X83"_s, u"b.X83"_s, u"A.X83"_s}));
  EXPECT_TRUE(List(hkBid).isEmpty());  // the lists are separate
}

TEST_F(HistoryTest, TheLimitCutsTheOldestEntries) {
  Settings().WriteInteger(u"Kalmex32\\History\\File"_s, u"MC"_s, 2);
  // The empty name is skipped without using up a place, so a and b fill the limit of 2 and c is
  // dropped. The result is the number stored.
  EXPECT_EQ(SaveHistory({u"a.X84"_s, QString(), u"b.X84"_s, u"c.X84"_s}, hkBid), 2);
  EXPECT_EQ(StoredFileValues(hkBid), 2);
  EXPECT_EQ(List(hkBid), QStringList({u"a.X84"_s, u"b.X84"_s}));
  EXPECT_TRUE(AddToHistory(u"d.X84"_s, hkBid));
  EXPECT_EQ(List(hkBid), QStringList({u"d.X84"_s, u"a.X84"_s}));
}

TEST_F(HistoryTest, RemovingPairsByTenderOrByBid) {
  const QStringList pairs = {u"t.X83|b1.X84"_s, u"T.x83|b2.X84"_s, u"u.X83|b1.X84"_s};
  struct Case {
    QString name;
    bool removed;
    QStringList left;
  };
  // A pair is "tender|bid". With no bid part, with or without the bar, the tender alone decides
  // and takes both pairs of t.X83. In the third case no tender is called x, and the bid part
  // removes the first and third pairs. Case never matters.
  const Case cases[] = {
      {u"t.x83|"_s, true, {u"u.X83|b1.X84"_s}},
      {u"t.x83"_s, true, {u"u.X83|b1.X84"_s}},
      {u"x|B1.x84"_s, true, {u"T.x83|b2.X84"_s}},
      {u"v.X83"_s, false, pairs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    SaveHistory(pairs, hkPair);
    // SaveHistory has just changed the tree; without this reset the check of Modified() below
    // could not tell whether the removal did.
    Settings().SetModified(false);
    EXPECT_EQ(RemoveFromHistory(c.name, hkPair), c.removed);
    EXPECT_EQ(List(hkPair), c.left);
    EXPECT_EQ(Settings().Modified(), c.removed);  // nothing saved when nothing went
  }
  // Plain lists compare whole names.
  SaveHistory({u"a.X83"_s, u"A.x83"_s, u"b.X83"_s}, hkTender);
  // Both spellings of the name go in one call.
  EXPECT_TRUE(RemoveFromHistory(u"a.x83"_s, hkTender));
  EXPECT_EQ(List(hkTender), QStringList({u"b.X83"_s}));
}

TEST_F(HistoryTest, ListsSurviveTheFileWithBarsInNames) {
  SaveHistory({u"t.X83|b1.X84"_s}, hkPair);
  SaveSettings();
  // Starting again makes the list come from the saved file instead of from memory.
  Start(true);
  EXPECT_EQ(List(hkPair), QStringList({u"t.X83|b1.X84"_s}));
}

}  // namespace
