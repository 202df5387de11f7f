/*
 * Checks the texts of the groups LangProjObj and LangGAEB: their German defaults, their keys, and
 * how a language hook and fill values change what the getters return. A getter called without
 * values returns the template with its placeholders; called with values it returns the filled
 * text. The tables LangProjObjTexts and LangGAEBTexts pair a key and a German default with the
 * getter, so whole groups are checked in loops. A hook set through SetLangTextHooks stays until it
 * is cleared, so tests that need one hold it in a LangHookScope.
 */
#include "gaeb/LangDevTexts.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QSet>

#include "foundation/FormatSettings.h"
#include "foundation/Utils.LangText.h"
#include "testsupport/TestSupport.h"

using namespace Qt::StringLiterals;

namespace {

// Installs a language hook for one test that knows the given full keys; every other key keeps its
// default. Restores "no hook" afterwards.
class LangHookScope {
 public:
  // The hook owns the table by move, so the caller's hash need not outlive the scope. A key
  // missing from the table yields the German default passed in.
  explicit LangHookScope(QHash<QString, QString> known) {
    SetLangTextHooks({}, [known = std::move(known)](const QString& key, const QString& german, QString& text) {
      text = known.value(key, german);
    });
  }
  // For a hook that computes its answer from the key instead of looking it up in a table.
  explicit LangHookScope(LangGetTextHook hook) { SetLangTextHooks({}, std::move(hook)); }
  // Clears the hook instead of bringing back an earlier one, so scopes must not be nested: the end
  // of an inner one would leave the outer without its hook.
  ~LangHookScope() { SetLangTextHooks({}, {}); }
  // A copy's destructor would clear the hook while the first scope still needs it.
  LangHookScope(const LangHookScope&) = delete;
  LangHookScope& operator=(const LangHookScope&) = delete;
};

TEST(LangDevTexts, DefaultsReadAsTheUserSeesThem) {
  struct Case {
    QString text;
    QString expected;
  };
  // The getters run while this array is built, with no hook set, so the texts are the defaults
  // with their placeholders unfilled.
  const Case cases[] = {
      // misspellings mended in the German defaults; the keys keep theirs
      {LangProjObj::sERROR_AB_WITHOUT_AT(), u"Ausführungsbeschreibung ohne Ausführungstexte."_s},
      {LangGAEB::sERROR_BQCapToLongCutted_1dd(),
       u"Die LV- Bezeichnung ist zu lang, wurde abgeschnitten (%d), max. %d"_s},
      {LangGAEB::sERORR_QuantitySplittCGUnitChanged(),
       u"Die Einheit des Mengensplittings muss für alle Kostensystematiken gleich sein, Prozent oder Menge."_s},
      {LangGAEB::sERROR_QuantitySplittCGQuantityOverrun_nn(),
       u"Die max. Menge der Position von %1:n wird mit %0:n beim Mengensplitting überschritten."_s},
      // inner quotes and indexed placeholders
      {LangGAEB::sERROR_QuantitySplittCGItemNotFound_2s(),
       u"\"%1:s\" wurde in der Kostensystematik \"%0:s\" nicht gefunden"_s},
      {LangGAEB::sERROR_AdditionKind_Not_Allowed(),
       u"Es kann nur die Zuschlagsart \"Alle markierten Positionen bezuschlagen\" übergeben werden!"_s},
      {LangGAEB::sCAP_GAEB_Filter_AllGAEBFiles(), u"GAEB- Dateien"_s},
      // the two texts with keys of their own
      {LangProjObj::sERROR_NoPartsMismatch_1s(),
       u"Die einzelnen Stellen der Nummer passen nicht zur darüber liegenden Gliederung (\"%s\")."_s},
      {LangGAEB::sERROR_NO_GAEB_FILE_DA84_1s(),
       u"Die Datei \"%s\" enthält die Datenaustausch Phase 84.\r\nUm die Datei zu verarbeiten muss zuerst die "
       u"zugehörige GAEB- Datei DA 81, 82, oder 83 geöffnet werden."_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.toStdString());
    EXPECT_EQ(c.text, c.expected);
  }
  // The prefix includes the dot: prefix plus row key is the full key a hook receives, such as
  // "LangGAEB.sVAL_EP".
  EXPECT_EQ(LangProjObjPrefix(), u"LangProjObj."_s);
  EXPECT_EQ(LangGAEBPrefix(), u"LangGAEB."_s);
}

TEST(LangDevTexts, EveryGetterAsksForItsOwnFullKey) {
  // The answer is the bracketed key itself, so a getter wired to another row's key shows up even
  // where both share the same German text.
  const LangHookScope hook(
      LangGetTextHook([](const QString& key, const QString&, QString& text) { text = u"["_s + key + u"]"_s; }));
  for (const DevText& row : LangProjObjTexts()) {
    EXPECT_EQ(row.get(), u"[LangProjObj."_s + QString::fromUtf16(row.key) + u"]"_s);
  }
  for (const DevText& row : LangGAEBTexts()) {
    EXPECT_EQ(row.get(), u"[LangGAEB."_s + QString::fromUtf16(row.key) + u"]"_s);
  }
}

TEST(LangDevTexts, AHookChangesOnlyTheTextsItKnows) {
  // The two texts that share a German default with another key are translated by themselves.
  const LangHookScope hook(QHash<QString, QString>{{u"LangGAEB.sVAL_EP"_s, u"UP"_s},
                                                   {u"LangGAEB.sMSG_SEARCH_STL_POS_1s"_s, u"Search %s"_s},
                                                   {u"LangGAEB.sERROR_STRUKT_TO_MUCH_LINES_2dd"_s, u"Lines %d/%d"_s}});
  // Short keys as the rows hold them, without the group prefix that the hook's table needs. Both
  // lists must name the same texts.
  const QSet<QString> changed = {u"sVAL_EP"_s, u"sMSG_SEARCH_STL_POS_1s"_s, u"sERROR_STRUKT_TO_MUCH_LINES_2dd"_s};
  for (const DevText& row : LangProjObjTexts()) EXPECT_EQ(row.get(), QString::fromUtf16(row.german));
  for (const DevText& row : LangGAEBTexts()) {
    const QString key = QString::fromUtf16(row.key);
    SCOPED_TRACE(key.toStdString());
    // Comparing the two truth values checks both directions: a listed text that stays German
    // fails, and so does an unlisted one that changes.
    EXPECT_EQ(row.get() != QString::fromUtf16(row.german), changed.contains(key));
  }
  EXPECT_EQ(LangGAEB::sVAL_EP(), u"UP"_s);
  // Its key differs from the translated sMSG_SEARCH_STL_POS_1s, so it must stay German.
  EXPECT_EQ(LangGAEB::sMSG_SEARCH_STL_1s(), u"Suche StL.- Position %s"_s);
  EXPECT_EQ(LangGAEB::sERROR_TO_MUCH_LINES_SHORT_TEXT_2dd(), u"Zu viele Zeilen im Kurztext (%d), max. %d"_s);
}

TEST(LangDevTexts, KeysAreUniqueWithinEachGroup) {
  for (const auto& group : {LangProjObjTexts(), LangGAEBTexts()}) {
    // A new set for each group: the prefix keeps the groups apart, so the same short key may occur
    // in both.
    QSet<QString> keys;
    for (const DevText& row : group) {
      const QString key = QString::fromUtf16(row.key);
      EXPECT_FALSE(keys.contains(key)) << key.toStdString();
      keys.insert(key);
    }
  }
  // The phase-84 refusal must not share the key of the general "no GAEB file" text.
  const LangHookScope hook(QHash<QString, QString>{{u"LangGAEB.sERROR_NO_GAEB_FILE_1s"_s, u"No GAEB: %s"_s}});
  EXPECT_TRUE(LangGAEB::sERROR_NO_GAEB_FILE_DA84_1s().startsWith(u"Die Datei \"%s\" enthält die Datenaustausch"_s));
}

TEST(LangDevTexts, FilledTemplatesFallBackToTheGermanDefault) {
  struct Case {
    const char* what;
    QString translation;  // empty: no translation
    QString expected;
  };
  const Case cases[] = {
      {"no translation", u""_s, u"Die Nr. ist zu lang (12, max. 9)!"_s},
      {"fitting translation", u"Number too long (%d, max %d)"_s, u"Number too long (12, max 9)"_s},
      {"fewer placeholders still fit", u"Number too long"_s, u"Number too long"_s},
      {"text where a number stands", u"Number %s too long"_s, u"Die Nr. ist zu lang (12, max. 9)!"_s},
      {"more placeholders than values", u"%d %d %d"_s, u"Die Nr. ist zu lang (12, max. 9)!"_s},
      {"unknown conversion", u"%q"_s, u"Die Nr. ist zu lang (12, max. 9)!"_s},
      {"lone percent at the end", u"100 %"_s, u"Die Nr. ist zu lang (12, max. 9)!"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QHash<QString, QString> known;
    // An empty translation is left out of the table; inserted, it would reach the getter as an
    // empty text instead of the default.
    if (!c.translation.isEmpty()) known.insert(u"LangProjObj.sERROR_PD_NR_TO_LONG_2dd"_s, c.translation);
    // Lives for one pass of the loop, so its hook is cleared before the next case installs
    // another.
    const LangHookScope hook(known);
    // With 12 and 9, "%d, max %d" fits, and a template with no placeholder ignores both values.
    // "%s" finds a number where it wants text, so the German default is filled instead.
    EXPECT_EQ(LangProjObj::sERROR_PD_NR_TO_LONG_2dd({int64_t(12), int64_t(9)}), c.expected);
  }
  // Indexed placeholders take the values by position; "%n" uses the program's number format.
  const FormatSettings saved = ProgramFormatSettings();
  // The number format is program-wide state; the expected separators below, as in 1.234,50, depend
  // on it.
  SetProgramFormatSettings(FormatSettings::German());
  // The template names %1:n before %0:n, so the second value, 1000, appears first in the sentence.
  EXPECT_EQ(LangGAEB::sERROR_QuantitySplittCGQuantityOverrun_nn({Extended(1234.5L), Extended(1000)}),
            u"Die max. Menge der Position von 1.000,00 wird mit 1.234,50 beim Mengensplitting überschritten."_s);
  EXPECT_EQ(LangGAEB::sERROR_QuantitySplittCGItemNotFound_2s({u"DIN 276"_s, u"300"_s}),
            u"\"300\" wurde in der Kostensystematik \"DIN 276\" nicht gefunden"_s);
  // Reached even when a comparison above fails, since EXPECT_EQ does not end the test; later tests
  // get the former format back.
  SetProgramFormatSettings(saved);
}

}  // namespace
