#include "app/widgets/PrintForms.h"

#include <gtest/gtest.h>

#include "app/UGlobals.h"
#include "app/tests/FolderSettings.h"
#include "app/widgets/tests/MainTestApp.h"
#include "foundation/Utils.HierPars.h"
#include "gaeb/Utils.HierPars.GAEB2000.h"
#include "testsupport/TestSupport.h"

namespace printforms_test {

using namespace Qt::StringLiterals;

class ProgramFormSettingsTest : public ::testing::Test {
 protected:
  ProgramFormSettingsTest() {
    MainTestApp();
    apptest::UseFolderSettings(tmp_);
  }
  ~ProgramFormSettingsTest() override {
    SetSettingsLocation(ProgramSettingsLocation());
    FinalizeSettings();
  }
  testsupport::TempFolder tmp_;
};

// The window start-up hands the program's settings to the printout and export forms: their values are
// the program's values, a component's folder is its folder below "Kalmex32", and a change made in a
// folder marks the settings for saving.
TEST_F(ProgramFormSettingsTest, TheFormsKeepTheirSettingsInTheProgramSettings) {
  output::widgets::FormSettings& settings = output::widgets::CurrentFormSettings();
  ASSERT_EQ(&settings, &app::widgets::ProgramFormSettings());

  settings.Write({u"wnExpToWP"_s}, u"SEx"_s, u"0"_s);
  EXPECT_EQ(ReadSetting({u"wnExpToWP"_s}, u"SEx"_s, QString()), u"0"_s);
  WriteSetting({u"RTF"_s, u"Exp"_s}, u"LWF"_s, u"lv.rtf"_s);
  EXPECT_EQ(settings.Read({u"RTF"_s, u"Exp"_s}, u"LWF"_s, QString()), u"lv.rtf"_s);
  EXPECT_EQ(settings.Read({u"RTF"_s, u"Exp"_s}, u"UJP"_s, u"<none>"_s), u"<none>"_s);

  const QStringList list{u"wnLVtoSpreadSheet"_s, u"lvFields"_s};
  EXPECT_EQ(settings.Folder(list, false), nullptr);
  TCustomEntry* folder = settings.Folder(list, true);
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(settings.Folder(list, false), folder);
  EXPECT_EQ(SettingsPath(list, false), folder);
  EXPECT_EQ(Settings().FindPath(u"Kalmex32\\wnLVtoSpreadSheet\\lvFields"_s), folder);

  Settings().SetModified(false);
  settings.Changed();
  EXPECT_TRUE(Settings().Modified());
}

}  // namespace printforms_test
