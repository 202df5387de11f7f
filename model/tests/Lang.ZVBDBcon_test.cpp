/*
 * Checks the default German texts, their formatting through SafeFormat, and their replacement by a
 * language hook. The hooks are program-wide, so the fixture removes them after each test.
 */
#include "model/Lang.ZVBDBcon.h"

#include <gtest/gtest.h>

#include "foundation/Utils.LangText.h"
#include "foundation/Utils.StrFct.h"
#include "testsupport/TestSupport.h"

namespace {

class LangZVBDBconTest : public testing::Test {
 protected:
  // Runs even when an expectation fails, so no hook leaks into the next test.
  ~LangZVBDBconTest() override { SetLangTextHooks(nullptr, nullptr); }
};

}  // namespace

TEST_F(LangZVBDBconTest, DefaultsFormatSafely) {
  EXPECT_EQ(SafeFormat(LangZVBDBcon::sCAP_VAT_1s(), {QStringLiteral("19")}), QStringLiteral("19 % MwSt."));
  EXPECT_EQ(SafeFormat(LangZVBDBcon::sTXT_MarkupPos_Range_2ss(), {QStringLiteral("01.001"), QStringLiteral("01.009")}),
            QStringLiteral("Die Positionen von 01.001 bis 01.009 werden bezuschlagt."));
  const QString list = LangZVBDBcon::sTXT_MarkupPos_List();
  EXPECT_EQ(list.count(QStringLiteral("\r\n")), 1);
  // One CR LF pair with one CR and one LF in total means that no stray line break exists.
  EXPECT_EQ(list.count(u'\r'), 1);
  EXPECT_EQ(list.count(u'\n'), 1);
  // Three tabs separate the four column captions.
  EXPECT_EQ(list.count(u'\t'), 3);
  EXPECT_TRUE(list.endsWith(QStringLiteral("Nr.\tMenge\tEP\tGP")));
  EXPECT_EQ(LangZVBDBcon::sCAP_BT_Close(), QStringLiteral("&Schließen"));
}

TEST_F(LangZVBDBconTest, AHookReplacesOnlyItsKey) {
  SetLangTextHooks(nullptr, [](const QString& key, const QString& default_text, QString& text) {
    // The hook must fill the text for other keys too, so it hands back their default.
    text = key == u"LangZVBDBcon.sCAP_GROSS" ? QStringLiteral("Gross") : default_text;
  });
  EXPECT_EQ(LangZVBDBcon::sCAP_GROSS(), QStringLiteral("Gross"));
  EXPECT_EQ(LangZVBDBcon::sCAP_DISCOUNT_LUMP(), QStringLiteral("Pauschal"));
  // A translated template with a foreign placeholder stays harmless text.
  SetLangTextHooks(nullptr, [](const QString&, const QString&, QString& text) { text = QStringLiteral("%s %d %n"); });
  // The "19" appears nowhere, since the template has no placeholder that SafeFormat fills.
  EXPECT_EQ(SafeFormat(LangZVBDBcon::sCAP_VAT_1s(), {QStringLiteral("19")}), QStringLiteral("%s %d %n"));
}
