#include "foundation/Utils.LangText.h"

#include <QHash>

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

namespace {

class LangTextTest : public testing::Test {
 protected:
  ~LangTextTest() override { SetLangTextHooks(nullptr, nullptr); }
};

TEST_F(LangTextTest, WithoutAHookEveryTextIsItsDefault) {
  EXPECT_EQ(GetLangText(QStringLiteral("Lang.OP.sERRORLocked"), QStringLiteral("Gesperrt")),
            QStringLiteral("Gesperrt"));
  QString text = QStringLiteral("alt");
  GetLangText(QStringLiteral("Lang.OP.sCAPEmpty"), QString(), text);
  EXPECT_TRUE(text.isEmpty());
}

TEST_F(LangTextTest, TheHookTranslatesKnownKeysAndKeepsTheDefaultOtherwise) {
  const QHash<QString, QString> english = {{QStringLiteral("LangMain.sCAPSave"), QStringLiteral("Save")}};
  QStringList asked;
  SetLangTextHooks(nullptr, [&](const QString& key, const QString& default_text, QString& text) {
    asked << key;
    text = english.value(key, default_text);
  });
  EXPECT_EQ(GetLangText(QStringLiteral("LangMain.sCAPSave"), QStringLiteral("Speichern")), QStringLiteral("Save"));
  EXPECT_EQ(GetLangText(QStringLiteral("LangMain.sCAPOpen"), QStringLiteral("Öffnen")), QStringLiteral("Öffnen"));
  EXPECT_EQ(asked, QStringList({QStringLiteral("LangMain.sCAPSave"), QStringLiteral("LangMain.sCAPOpen")}));

  SetLangTextHooks(nullptr, nullptr);  // back to the defaults
  EXPECT_EQ(GetLangText(QStringLiteral("LangMain.sCAPSave"), QStringLiteral("Speichern")), QStringLiteral("Speichern"));
}

TEST_F(LangTextTest, EmptyLangTextClears) {
  QString text = QStringLiteral("x");
  EmptyLangText(text);
  EXPECT_TRUE(text.isEmpty());
}

}  // namespace
