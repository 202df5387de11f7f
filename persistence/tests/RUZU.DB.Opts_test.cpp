/*
 * Checks the option object that ZVBOpts() returns: how its numbers read, which keys and default
 * texts it carries, and whether the declaration table matches its members. A fixture brings
 * persistence up before each test and down after it. The tests run without a store, so they see
 * defaults or empty text, and a write leaves no trace.
 */
#include "persistence/RUZU.DB.Opts.h"

#include <gtest/gtest.h>

#include "foundation/FormatSettings.h"
#include "persistence/Initialize.h"
#include "testsupport/TestSupport.h"

namespace {

class OptsTest : public testing::Test {
 protected:
  OptsTest() { persistence::initialize(); }
  ~OptsTest() override {
    // The format settings apply to the whole program, so a test that switched them must not pass
    // them on to the next one.
    SetProgramFormatSettings(FormatSettings::German());
    persistence::finalize();
  }
};

// Changes nothing but the two separators, so a difference between the two passes can only come
// from them.
FormatSettings English() {
  FormatSettings settings = FormatSettings::German();
  settings.DecimalSeparator = u'.';
  settings.ThousandSeparator = u',';
  return settings;
}

}  // namespace

TEST_F(OptsTest, NumbersReadTheSameUnderEverySetting) {
  for (const FormatSettings& settings : {FormatSettings::German(), English()}) {
    SetProgramFormatSettings(settings);
    SCOPED_TRACE(QString(settings.DecimalSeparator).toStdString());
    EXPECT_EQ(ZVBOpts().ODVAT.GetAsFloatVal(), TDouble(19.0));
    EXPECT_EQ(ZVBOpts().BMMaxCount.GetAsFloatVal(), TDouble(20.0));
    EXPECT_TRUE(ZVBOpts().CORetention.GetAsFloatVal().IsNull());
    EXPECT_TRUE(ZVBOpts().BQUPUnits.GetAsFloatVal().IsNull());  // text that is no number
  }
}

TEST_F(OptsTest, DefaultsAndKeys) {
  const TZVBOpts& opts = ZVBOpts();
  EXPECT_EQ(opts.BQUPUnits.FDefaultValue,
            QStringLiteral("m\r\nm2\r\nm3\r\nStck\r\nPsch\r\nkg\r\nto\r\nlfdm\r\ncm\r\nmm\r\nh"));
  EXPECT_EQ(opts.BQOZNames.FDefaultValue, QStringLiteral("Bereich\tTitel\r\nTitel\r\n\r\n"));
  EXPECT_EQ(opts.ODVAT.FKeyName, QStringLiteral("OD.VAT"));
  EXPECT_EQ(opts.ODVAT.FStoreKind, TZVBOpts::skDB);
  EXPECT_EQ(opts.ODVAT.FNameSpace, pnsCommon);
  EXPECT_EQ(opts.SurfaceFontHeightMap.FKeyName, QStringLiteral("Surface.Font.HeigthMap"));
  EXPECT_EQ(opts.TapiPrefix.FKeyName, QStringLiteral("Tapi.Prefix."));
  // No store: values read empty and writes change nothing.
  opts.HDLocation.SetValue(QStringLiteral("Bayern"));
  EXPECT_TRUE(opts.HDLocation.GetValue().isEmpty());

  // An empty part adds no dot of its own: a, empty and b give ".a.b", not ".a..b".
  EXPECT_EQ(opts.BQOZNames.GetName({QStringLiteral("a"), QString(), QStringLiteral("b")}),
            QStringLiteral("BQ.OZ.Names.a.b"));
  EXPECT_EQ(opts.BQOZNames.GetName({}), QStringLiteral("BQ.OZ.Names"));
}

TEST_F(OptsTest, TheTableDeclaresEveryMemberOnce) {
  int shared = 0;
  int database = 0;
  int local = 0;
  QStringList keys;
  std::vector<const TZVBOpts::TZVBOptsValue*> members;
  for (const TZVBOpts::Declaration& d : TZVBOpts::Declarations()) {
    shared += d.store_kind == TZVBOpts::skShared;
    database += d.store_kind == TZVBOpts::skDB;
    local += d.store_kind == TZVBOpts::skLocal;
    keys << d.key.toString();
    // Applying the member pointer to the one option object gives an address, so two declarations
    // of the same member show up as equal addresses.
    members.push_back(&(ZVBOpts().*d.member));
    EXPECT_EQ((ZVBOpts().*d.member).FKeyName, d.key.toString());
  }
  // The three store kinds below must add up to this total: 44 + 14 + 13 = 71.
  EXPECT_EQ(members.size(), 71u);
  EXPECT_EQ(shared, 44);
  EXPECT_EQ(database, 14);
  EXPECT_EQ(local, 13);
  keys.removeDuplicates();
  EXPECT_EQ(keys.size(), 71);
  // std::unique finds only neighbouring duplicates, so the addresses are sorted first.
  std::sort(members.begin(), members.end());
  EXPECT_EQ(std::unique(members.begin(), members.end()), members.end());
  // Members lie in declaration order.
  const auto& table = TZVBOpts::Declarations();
  for (size_t i = 1; i < table.size(); ++i) {
    EXPECT_LT(&(ZVBOpts().*table[i - 1].member), &(ZVBOpts().*table[i].member)) << i;
  }
}
