/*
 * Checks the holiday calendar against small plug-ins built for the tests, from loading the library
 * to the answers drawn from it. A build is copied into a folder of its own with chosen
 * permissions, a calendar is made on that path, and its answers are compared with the plug-in's
 * fixed data: the states BY and NW, and the holidays 1 January and 1 May. The plug-in folder and
 * the registered calendar are shared by the whole program, so a test that sets them has to leave
 * them cleared.
 */
#include "model/suite/Utils.ZVBHolidays.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QFile>

#include "foundation/DateTime.h"
#include "testsupport/TestSupport.h"

namespace {

// Copies a built plug-in into a fresh folder as "ZVBHD.hpl" with the given permissions, so the
// checks on the file do not depend on the build folder's umask.
class PluginFolder {
 public:
  // The mode is set after the copy, because QFile::copy brings its own permissions along. The
  // checks are EXPECT, since a fatal ASSERT returns from its function and cannot stand in a
  // constructor.
  PluginFolder(const char* built, mode_t mode) {
    path_ = folder_.File(QStringLiteral("ZVBHD.hpl"));
    EXPECT_TRUE(QFile::copy(QString::fromUtf8(built), path_));
    EXPECT_EQ(chmod(path_.toUtf8().constData(), mode), 0);
  }
  [[nodiscard]] const QString& Path() const { return path_; }
  [[nodiscard]] QString Dir() const { return folder_.Path() + u'/'; }

 private:
  testsupport::TempFolder folder_;
  QString path_;
};

// Resets the program-wide folder after a test that sets it.
struct PluginDirGuard {
  ~PluginDirGuard() { THolidays::SetPluginDir(QString()); }
};

// The expected answers of a calendar with no library behind it: empty texts, zero counts, -1 for
// what is not found, and province 1 as the default. 1 January is a holiday in the test plug-in, so
// "false" for it here comes from the missing library and not from the date.
void ExpectWithoutPlugin(const THolidays& h) {
  EXPECT_FALSE(h.HasPlugin());
  EXPECT_EQ(h.SelState(), QString());
  EXPECT_EQ(h.SelLand(), 1);
  EXPECT_EQ(h.StateCount(), 0);
  EXPECT_EQ(h.DayCount(), 0);
  EXPECT_EQ(h.State(0), QString());
  EXPECT_EQ(h.Land(QStringLiteral("BY"), 0), -1);
  EXPECT_FALSE(h.IsValid());
  EXPECT_FALSE(h.IsHoliday(EncodeDate(2024, 1, 1)));
  EXPECT_FALSE(h.IsHolidayFree(EncodeDate(2024, 1, 1)));
  EXPECT_EQ(h.SelStateIndex(), -1);
}

}  // namespace

TEST(THolidays, WithoutUsablePluginAnswersEmpty) {
  PluginDirGuard guard;
  {
    SCOPED_TRACE("no file in the configured folder");
    testsupport::TempFolder empty;
    THolidays::SetPluginDir(empty.Path() + u'/');
    ExpectWithoutPlugin(THolidays());
  }
  {
    SCOPED_TRACE("plug-in lacking HDIsHolidayFree");
    // Mode 0644 also serves the copy that loads in the next test, so the refusal here is due to
    // the missing export.
    PluginFolder folder(HD_PLUGIN_NOFREE, 0644);
    ExpectWithoutPlugin(THolidays(folder.Path()));
  }
  {
    SCOPED_TRACE("a file that is no library");
    testsupport::TempFolder dir;
    const QString path = dir.Write(QStringLiteral("ZVBHD.hpl"), QByteArray("not a library"));
    // Gives the file acceptable permissions, so that its content is what gets it refused.
    chmod(path.toUtf8().constData(), 0644);
    ExpectWithoutPlugin(THolidays(path));
  }
}

TEST(THolidays, LoadsNativeCodeOnlyFromATrustedAbsolutePath) {
  PluginDirGuard guard;
  struct Case {
    const char* name;
    mode_t mode;
    bool relative;
    bool loads;
  };
  // The modes differ from 0644 by a single write bit: 0664 adds the group's, 0646 that of others.
  // The last case has a good file but passes its bare name.
  const Case cases[] = {
      {"owner-writable file", 0644, false, true},
      {"group-writable file", 0664, false, false},
      {"world-writable file", 0646, false, false},
      {"relative name", 0644, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PluginFolder folder(HD_PLUGIN_FULL, c.mode);
    const QString name = c.relative ? QStringLiteral("ZVBHD.hpl") : folder.Path();
    THolidays h(name);
    EXPECT_EQ(h.HasPlugin(), c.loads);
    EXPECT_EQ(h.StateCount(), c.loads ? 2 : 0);
  }
  {
    SCOPED_TRACE("a folder named like the plug-in");
    testsupport::TempFolder dir;
    const QString path = dir.File(QStringLiteral("ZVBHD.hpl"));
    // 0755 gives write permission to the owner alone, so the mode is no reason for refusal. ASSERT
    // ends the test if the folder is not there to be tried.
    ASSERT_EQ(mkdir(path.toUtf8().constData(), 0755), 0);
    EXPECT_FALSE(THolidays(path).HasPlugin());
  }
  {
    SCOPED_TRACE("configured folder");
    PluginFolder folder(HD_PLUGIN_FULL, 0755);
    THolidays::SetPluginDir(folder.Dir());
    EXPECT_TRUE(THolidays().HasPlugin());
  }
}

TEST(THolidays, BufferLengthFollowsThePlugin) {
  struct Case {
    const char* built;
    int32_t expected;
  };
  // The full build's length of 32 is taken as it is, while the other build has to end at 256.
  // Either holds "Nordrhein-Westfalen", which has 19 characters.
  const Case cases[] = {{HD_PLUGIN_FULL, 32}, {HD_PLUGIN_ZEROBUF, 256}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.built);
    PluginFolder folder(c.built, 0644);
    THolidays h(folder.Path());
    EXPECT_TRUE(h.HasPlugin());
    EXPECT_EQ(h.BufferLength(), c.expected);
    EXPECT_EQ(h.StateStr(1), QStringLiteral("Nordrhein-Westfalen"));
  }
}

TEST(THolidays, SelectsStatesAndProvinces) {
  // Declared before the calendar and so destroyed after it: the file stays in place while the
  // library is in use.
  PluginFolder folder(HD_PLUGIN_FULL, 0644);
  THolidays h(folder.Path());
  // The constructor selects the first state.
  EXPECT_EQ(h.SelState(), QStringLiteral("BY"));
  EXPECT_EQ(h.LandCount(QStringLiteral("BY")), 2);
  // The second argument is a position counted from 0, the result the plug-in's own province
  // number: position 1 of BY holds number 3, and position 2 is past the end.
  EXPECT_EQ(h.Land(QStringLiteral("BY"), 1), 3);
  EXPECT_EQ(h.LandStr(QStringLiteral("BY"), 1), QStringLiteral("Oberpfalz"));
  EXPECT_EQ(h.Land(QStringLiteral("BY"), 2), -1);
  EXPECT_EQ(h.LandStr(QStringLiteral("XX"), 0), QString());
  EXPECT_EQ(h.DayCount(), 2);
  EXPECT_EQ(h.Day(1), QStringLiteral("Tag der Arbeit"));

  // The plug-in compares codes exactly, so ignoring case is up to the calendar.
  h.SetSelState(QStringLiteral("nw"));
  EXPECT_EQ(h.SelStateIndex(), 1);  // "nw" finds "NW"
  h.SetSelLand(5);
  h.SetSelState(QStringLiteral("BY"));
  EXPECT_EQ(h.SelLand(), 1);  // a new state resets the province
  h.SetSelStateIndex(1);
  EXPECT_EQ(h.SelState(), QStringLiteral("NW"));
  EXPECT_EQ(h.SelLand(), 1);
  h.SetSelState(QStringLiteral("XY"));
  EXPECT_EQ(h.SelStateIndex(), -1);

  // Sets state and province together; the 3 must survive the reset that a change of state brings.
  h.SetLocation({QStringLiteral("BY"), 3});
  EXPECT_EQ(h.SelState(), QStringLiteral("BY"));
  EXPECT_EQ(h.SelLand(), 3);
}

TEST(THolidays, IsValidAsksTheProvinceIndex) {
  PluginFolder folder(HD_PLUGIN_FULL, 0644);
  THolidays h(folder.Path());
  // The province number is used as a position in the list: 1 reaches the second of BY's two
  // entries.
  h.SetLocation({QStringLiteral("BY"), 1});
  EXPECT_TRUE(h.IsValid());
  h.SetLocation({QStringLiteral("BY"), 2});  // the plug-in is asked for index 2: none
  EXPECT_FALSE(h.IsValid());
  h.SetLocation({QStringLiteral("ZZ"), 0});
  EXPECT_FALSE(h.IsValid());
}

TEST(THolidays, AnswersHolidaysAndFreeDays) {
  PluginFolder folder(HD_PLUGIN_FULL, 0644);
  THolidays h(folder.Path());
  struct Case {
    int year, month, day;
    // Position in the plug-in's holiday list plus one; 0 means no holiday.
    int32_t holiday;
    bool free;
  };
  const Case cases[] = {
      {2024, 1, 1, 1, true},
      {2024, 5, 1, 2, true},
      {2023, 5, 1, 2, false},  // the year reaches the plug-in
      {2024, 5, 2, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
    // Adds 18 hours, as the time of day must not move the date: the plug-in rounds the day count
    // down.
    const TDateTime date = EncodeDate(c.year, c.month, c.day) + 0.75;
    EXPECT_EQ(h.GetHoliday(date), c.holiday);
    EXPECT_EQ(h.IsHoliday(date), c.holiday > 0);
    EXPECT_EQ(h.IsHolidayFree(date), c.free);
  }
  // A day that is no holiday is not free, and the plug-in is not asked.
  void* lib = dlopen(folder.Path().toUtf8().constData(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(lib, nullptr);
  const auto free_calls = reinterpret_cast<int32_t (*)()>(dlsym(lib, "HDFreeCalls"));
  // The loop above has already raised the counter, so it is compared with this value and not with
  // 0.
  const int32_t before = free_calls();
  EXPECT_FALSE(h.IsHolidayFree(EncodeDate(2024, 3, 3)));
  EXPECT_EQ(free_calls(), before);
  dlclose(lib);
}

TEST(THolidaysLocation, ParsesAndWritesItsTextForm) {
  struct Case {
    const char16_t* text;
    const char16_t* state;
    int32_t land;
  };
  // Covers both line ends, keys in any case and order, and values that themselves hold "=":
  // "State=A=B" is split at the first one. A province that is missing, empty or not a number
  // becomes 1.
  const Case cases[] = {
      {u"State=BY\r\nProvince=3", u"BY", 3},
      {u"state=NW\nPROVINCE=2", u"NW", 2},
      {u"State=BY", u"BY", 1},
      {u"Province=x\r\nState=BY", u"BY", 1},
      {u"Province=4", u"", 4},
      {u"State=A=B\r\nProvince=", u"A=B", 1},
      {u"", u"", 1},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    SCOPED_TRACE(text.toStdString());
    const THolidays::TLocation location = THolidays::TLocation::Create(text);
    EXPECT_EQ(location.State, QString::fromUtf16(c.state));
    EXPECT_EQ(location.Land, c.land);
    // Writing a location and parsing it again must give the same location, also with an empty
    // state.
    EXPECT_EQ(THolidays::TLocation::Create(location.ToText()), location);
  }
  EXPECT_EQ((THolidays::TLocation{QStringLiteral("BY"), 3}).ToText(), QStringLiteral("State=BY\r\nProvince=3"));
}

TEST(THolidays, DestroyingTheRegisteredCalendarClearsTheRegistration) {
  auto* h = new THolidays(QStringLiteral("/nonexistent/ZVBHD.hpl"));
  THolidays::SetRegistered(h);
  delete h;
  EXPECT_EQ(THolidays::Registered(), nullptr);
  // This calendar is not deleted here; FreeGlobals has to clear the registration and the folder
  // set below.
  THolidays::SetRegistered(new THolidays(QStringLiteral("/nonexistent/ZVBHD.hpl")));
  THolidays::SetPluginDir(QStringLiteral("/x/"));
  THolidays::FreeGlobals();
  EXPECT_EQ(THolidays::Registered(), nullptr);
  EXPECT_EQ(THolidays::PluginDir(), QString());
}
