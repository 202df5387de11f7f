/*
 * Checks the display texts of TCOInfo and the setters for its reasons and number. The texts pass
 * through a language lookup that a test can redirect with a hook; the fixture removes the hook
 * again after each test.
 */
#include "persistence/RUZU.DB.Types.CO.h"

#include <gtest/gtest.h>

#include "foundation/Utils.LangText.h"
#include "testsupport/TestSupport.h"

namespace {

class COInfoTest : public testing::Test {
 protected:
  // The hook is shared by the whole program and holds a reference to a local list of the test, so
  // it must not outlive the test.
  ~COInfoTest() override { SetLangTextHooks(nullptr, nullptr); }
};

}  // namespace

TEST_F(COInfoTest, DisplayTextsComeFromTheLookup) {
  EXPECT_EQ(TCOInfo::GetCOStateStr(cosApproved), QStringLiteral("genehmigt"));
  EXPECT_EQ(TCOInfo::GetCOStateStr(cosObjToRecj), QStringLiteral("Widerspruch zur Ablehnung"));
  EXPECT_EQ(TCOInfo::GetCOPaseStr(copCallChangOrder), QStringLiteral("Angebotsaufforderung zum Nachtrag"));
  EXPECT_EQ(TCOInfo::GetCOInitStr(coiContractor), QStringLiteral("Auftragnehmer"));

  QStringList asked;
  // Replaces one text and hands back the default for the rest, so both paths are seen while the
  // list records each key asked for.
  SetLangTextHooks(nullptr, [&asked](const QString& key, const QString& default_text, QString& text) {
    asked << key;
    text = key.endsWith(u"Approved") ? QStringLiteral("approved") : default_text;
  });
  EXPECT_EQ(TCOInfo::GetCOStateStr(cosApproved), QStringLiteral("approved"));
  EXPECT_EQ(TCOInfo::GetCOStateStr(cosRecog), QStringLiteral("erkannt"));
  EXPECT_EQ(TCOInfo::GetCOPaseStr(copCallChangOrder), QStringLiteral("Angebotsaufforderung zum Nachtrag"));
  // One lookup per call, in call order. The last key is spelled differently from its enumerator,
  // and translations are found by the key's spelling.
  EXPECT_EQ(asked, QStringList({QStringLiteral("Lang.RUZU.DB.Types.CO.sCAP_CAState_Approved"),
                                QStringLiteral("Lang.RUZU.DB.Types.CO.sCAP_CAState_Recog"),
                                QStringLiteral("Lang.RUZU.DB.Types.CO.sCAP_CAPhase_CallChangsOrder")}));

  // Unknown members and values outside the enumerations have no text and ask nothing.
  asked.clear();
  EXPECT_TRUE(TCOInfo::GetCOStateStr(cosUnknown).isEmpty());
  EXPECT_TRUE(TCOInfo::GetCOPaseStr(copUnknown).isEmpty());
  EXPECT_TRUE(TCOInfo::GetCOInitStr(coiUnknown).isEmpty());
  EXPECT_TRUE(TCOInfo::GetCOStateStr(static_cast<TCOState>(200)).isEmpty());
  EXPECT_TRUE(asked.isEmpty());
}

TEST_F(COInfoTest, ReasonsAndNumber) {
  TCOInfo info;
  info.SetCOReasNotice(QStringLiteral("Notiz"));
  // The notice lives at index 1, so setting it first puts an empty caption at index 0. The caption
  // later fills that place without moving the notice.
  EXPECT_EQ(info.COReas, QStringList({QString(), QStringLiteral("Notiz")}));
  info.SetCOReasCap(QStringLiteral("Grund"));
  EXPECT_EQ(info.COReas, QStringList({QStringLiteral("Grund"), QStringLiteral("Notiz")}));

  struct Case {
    const char16_t* text;
    uint16_t number;
  };
  const Case cases[] = {{u"12", 12}, {u" 7 ", 7}, {u"65535", 65535}, {u"", 0}, {u"12a", 0}, {u"-1", 0}, {u"70000", 0}};
  for (const Case& c : cases) {
    // Starts from 99, so a 0 afterwards proves that a bad text resets the number and does not just
    // leave it alone.
    info.CONo = 99;
    info.SetCONoStr(QString::fromUtf16(c.text));
    EXPECT_EQ(info.CONo, c.number) << QString::fromUtf16(c.text).toStdString();
  }

  info.CODate = TDateVal(1.0);
  info.ZVBValue = TCurrency(Currency::FromInt(3));
  info.Clear();
  EXPECT_TRUE(info.CODate.IsNull());
  EXPECT_TRUE(info.ZVBValue.IsNull());
  EXPECT_TRUE(info.COReas.isEmpty());
}
