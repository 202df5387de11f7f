/*
 * Checks how a text is looked up by key: an installed hook may supply a translation, otherwise the
 * default passed by the caller is used. SetLangTextHooks stores the hook globally, GetLangText
 * asks it, and FormatLangText then fills in the numbered placeholders.
 */
#include "foundation/Utils.LangText.h"

#include <QHash>

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

namespace {

class LangTextTest : public testing::Test {
 protected:
  // The hooks capture local variables of a test by reference, so one left installed would point at
  // dead objects in the next test.
  ~LangTextTest() override { SetLangTextHooks(nullptr, nullptr); }
};

TEST_F(LangTextTest, WithoutAHookEveryTextIsItsDefault) {
  EXPECT_EQ(GetLangText(QStringLiteral("Lang.OP.sERRORLocked"), QStringLiteral("Gesperrt")),
            QStringLiteral("Gesperrt"));
  // The old value must be overwritten even though the default is empty.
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
  // The hook is asked once for each call, also for a key it does not know.
  EXPECT_EQ(asked, QStringList({QStringLiteral("LangMain.sCAPSave"), QStringLiteral("LangMain.sCAPOpen")}));

  SetLangTextHooks(nullptr, nullptr);  // back to the defaults
  EXPECT_EQ(GetLangText(QStringLiteral("LangMain.sCAPSave"), QStringLiteral("Speichern")), QStringLiteral("Speichern"));
}

TEST_F(LangTextTest, EmptyLangTextClears) {
  QString text = QStringLiteral("x");
  EmptyLangText(text);
  EXPECT_TRUE(text.isEmpty());
}

TEST_F(LangTextTest, FormattedTextsFallBackWhenATranslationNamesUnknownPlaceholders) {
  const QString key = QStringLiteral("LangMain.sERRORFile");
  const QString german = QStringLiteral("Datei %1 in %2 nicht gefunden (100%)");
  // The first argument contains %2 itself. It must appear as it is, so inserted text is not
  // searched for placeholders again. The lone percent sign in "(100%)" also stays.
  const QStringList args = {QStringLiteral("a%2.txt"), QStringLiteral("/tmp")};
  EXPECT_EQ(FormatLangText(key, german, args), QStringLiteral("Datei a%2.txt in /tmp nicht gefunden (100%)"));

  QString translation;
  SetLangTextHooks(nullptr, [&translation](const QString&, const QString&, QString& text) { text = translation; });
  // Placeholders go by number, so a translation may change their order.
  translation = QStringLiteral("File %2: %1 not found");
  EXPECT_EQ(FormatLangText(key, german, args), QStringLiteral("File /tmp: a%2.txt not found"));
  translation = QStringLiteral("File %1 not found");  // fewer placeholders are fine
  EXPECT_EQ(FormatLangText(key, german, args), QStringLiteral("File a%2.txt not found"));
  translation = QStringLiteral("File %1 %3 not found");  // %3 is unknown: the German default is used
  EXPECT_EQ(FormatLangText(key, german, args), QStringLiteral("Datei a%2.txt in /tmp nicht gefunden (100%)"));
  // If the default itself names more placeholders than there are arguments, the surplus one stays
  // visible.
  EXPECT_EQ(FormatLangText(key, QStringLiteral("%1 und %2"), {QStringLiteral("x")}), QStringLiteral("x und %2"));
}

}  // namespace
