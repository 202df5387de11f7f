/*
 * Checks a registry of named properties that are read and written through callbacks, and the
 * constants and version details of the application. Registering the first property creates the
 * registry; lookups on an absent one just fail. A get or set finds the descriptor by name,
 * ignoring case, and hands the parameters to the callback, whose return value decides the outcome.
 */
#include "foundation/Utils.GlobalProps.h"

#include <gtest/gtest.h>

#include "foundation/ZVBConst.h"
#include "testsupport/TestSupport.h"

namespace {

using Props = TGlobalProperties;

class GlobalPropsTest : public testing::Test {
 protected:
  // The registry is shared by the whole process, so it is dropped before and after each test.
  // Otherwise IsActive would depend on what ran earlier.
  GlobalPropsTest() { Props::FreeInstance(); }
  ~GlobalPropsTest() override { Props::FreeInstance(); }
};

}  // namespace

TEST_F(GlobalPropsTest, NothingRegisteredAnswersEmptyWithoutCreatingTheRegistry) {
  QVariant value = 7;
  EXPECT_FALSE(Props::GetProp(QStringLiteral("Pathes.StL"), {}, value));
  EXPECT_EQ(Props::GetProp(QStringLiteral("Pathes.StL")), QString());
  EXPECT_FALSE(Props::SetProp(QStringLiteral("Pathes.StL"), QStringLiteral("/x")));
  EXPECT_FALSE(Props::IsActive());
  Props::RegisterProperty(QString(), {}, Props::vkString, nullptr, nullptr);  // an empty name is ignored
  EXPECT_FALSE(Props::IsActive());
}

TEST_F(GlobalPropsTest, RegisteringAgainReplacesTheCallbacks) {
  QString stored;
  Props::RegisterProperty(QStringLiteral("Pathes.StL"), {}, Props::vkString, nullptr,
                          [](const QString&, const Props::TPropParams&, QVariant& value) {
                            value = QStringLiteral("first");
                            return true;
                          });
  Props::RegisterProperty(
      QStringLiteral("PATHES.STL"),
      {Props::TPropParamDesc::Create(QStringLiteral("Kind"), Props::vkString, false, Props::pprRequired, 0)},
      Props::vkString,
      [&](const QString&, const Props::TPropParams& params, const QVariant& value) {
        // The parameter is passed as Kind and asked for as kind here and KIND below, so parameter
        // names ignore case as well.
        stored = value.toString() + u'|' + Props::GetParamValue(params, QStringLiteral("kind"));
        return true;
      },
      [](const QString&, const Props::TPropParams& params, QVariant& value) {
        value = QStringLiteral("second ") + Props::GetParamValue(params, QStringLiteral("KIND"));
        return true;
      });
  EXPECT_TRUE(Props::IsActive());
  const Props::TPropDesc* desc = Props::Find(QStringLiteral("pathes.stl"));
  ASSERT_NE(desc, nullptr);
  EXPECT_EQ(desc->Name(), QStringLiteral("Pathes.StL"));  // one descriptor under the first spelling
  // The first registration had no parameters, so a count of 1 shows that the parameter list was
  // replaced along with the callbacks.
  EXPECT_EQ(desc->Params().size(), 1u);
  // The list is read as name and value in turn.
  const Props::TPropParams params = Props::GetPropParams({QStringLiteral("Kind"), QStringLiteral("STLB")});
  EXPECT_EQ(Props::GetProp(QStringLiteral("Pathes.StL"), params), QStringLiteral("second STLB"));
  EXPECT_TRUE(Props::SetProp(QStringLiteral("pathes.stl"), QStringLiteral("/data"), params));
  EXPECT_EQ(stored, QStringLiteral("/data|STLB"));

  Props::UnRegisterProperty(QStringLiteral("PATHES.stl"));
  EXPECT_EQ(Props::Find(QStringLiteral("Pathes.StL")), nullptr);
  EXPECT_FALSE(Props::SetProp(QStringLiteral("Pathes.StL"), QStringLiteral("/data")));
}

TEST_F(GlobalPropsTest, MissingCallbackOrRefusalIsFalse) {
  Props::RegisterProperty(QStringLiteral("ReadOnly"), {}, Props::vkInteger, nullptr,
                          [](const QString&, const Props::TPropParams&, QVariant&) { return false; });
  QVariant value;
  EXPECT_FALSE(Props::GetProp(QStringLiteral("ReadOnly"), {}, value));
  // No setter was registered, so this fails without any call, while the getter above is called and
  // refuses.
  EXPECT_FALSE(Props::SetProp(QStringLiteral("ReadOnly"), 1));
  EXPECT_EQ(Props::GetParamValue(Props::GetPropParams({QStringLiteral("a")}), QStringLiteral("b")), QString());
}

TEST(ZVBConst, TablesAndVersionInfo) {
  EXPECT_EQ(GetModuleTitle(0), QString());
  EXPECT_EQ(GetModuleTitle(23), QString());
  EXPECT_EQ(GetModuleTitle(-1), QString());
  EXPECT_TRUE(IsValidAppID(22));
  EXPECT_FALSE(IsValidAppID(23));
  EXPECT_TRUE(ACMErrors().empty());

  const TAppVerInfo own = TAppVerInfo::CreateApp();
  // The name comes from the running test program, so renaming that program breaks this check.
  EXPECT_EQ(own.App, QStringLiteral("foundation_tests"));
  EXPECT_FALSE(own.Version.isEmpty());
  EXPECT_EQ(own.Title, QString());

  testsupport::TempFolder folder;
  const TAppVerInfo other = TAppVerInfo::Create(folder.Write(QStringLiteral("tool.v2.exe"), "MZ"));
  // Only the last extension is cut off, so tool.v2.exe gives tool.v2. With no version data in the
  // file, the title falls back to that name and the version stays empty.
  EXPECT_EQ(other.App, QStringLiteral("tool.v2"));
  EXPECT_EQ(other.Title, QStringLiteral("tool.v2"));
  EXPECT_EQ(other.Version, QString());
  EXPECT_EQ(TAppVerInfo::CreateMain().Version, QString());
}
