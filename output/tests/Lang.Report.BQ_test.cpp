/*
 * Checks the text tables of three output units against the getters that serve them. The first test
 * installs a hook that replaces each text with the key it was asked for, so a getter's result
 * shows which key it used. The second runs with no hook and compares built-in German texts, filled
 * and unfilled. The hook is shared state, so the first test must remove it before the second runs.
 */
#include "output/Lang.Report.BQ.h"

#include <gtest/gtest.h>

#include <QSet>

#include "foundation/Utils.LangText.h"
#include "output/ULangLvToSpreadSheet.h"
#include "output/ULangPreview.h"
#include "testsupport/TestSupport.h"

using namespace Qt::StringLiterals;

namespace {

// Installs a language hook for one test; restores "no hook" afterwards.
class LangHookScope {
 public:
  explicit LangHookScope(LangGetTextHook hook) { SetLangTextHooks({}, std::move(hook)); }
  // Clears the hooks instead of putting earlier ones back, so scopes must not be nested: the end
  // of an inner one would leave the outer without its hook.
  ~LangHookScope() { SetLangTextHooks({}, {}); }
  LangHookScope(const LangHookScope&) = delete;
  LangHookScope& operator=(const LangHookScope&) = delete;
};

struct Unit {
  const char* name;
  QString prefix;
  // A view of the unit's table, not a copy; the rows must outlive it.
  std::span<const LangTextRow> rows;
};

std::vector<Unit> OutputUnits() {
  return {{"LangReportLV", LangReportLVPrefix(), LangReportLVTexts()},
          {"ULangLvToSpreadSheet", ULangLvToSpreadSheetPrefix(), ULangLvToSpreadSheetTexts()},
          {"ULangPreview", ULangPreviewPrefix(), ULangPreviewTexts()}};
}

TEST(OutputTexts, EveryGetterAsksForItsOwnFullKeyOnce) {
  const LangHookScope hook([](const QString& key, const QString&, QString& text) { text = u"["_s + key + u"]"_s; });
  for (const Unit& unit : OutputUnits()) {
    SCOPED_TRACE(unit.name);
    // Fresh for each unit: a key may recur in another unit, where the prefix tells them apart.
    QSet<QString> keys;
    for (const LangTextRow& row : unit.rows) {
      const QString key = QString::fromUtf16(row.key);
      EXPECT_FALSE(keys.contains(key)) << key.toStdString();
      keys.insert(key);
      EXPECT_EQ(row.get(), u"["_s + unit.prefix + key + u"]"_s);
    }
  }
  // The loop takes its expected prefix from these same functions, so only literals notice a
  // changed prefix.
  EXPECT_EQ(LangReportLVPrefix(), u"LangReportLV."_s);
  EXPECT_EQ(ULangLvToSpreadSheetPrefix(), u"ULangLvToSpreadSheet."_s);
  EXPECT_EQ(ULangPreviewPrefix(), u"ULangPreview."_s);
}

TEST(OutputTexts, TemplatesFillAsThePrintoutsShowThem) {
  struct Case {
    QString filled;
    QString expected;
  };
  const Case cases[] = {
      {LangReportLV::sMSG_WriteFile({u"x.rtf"_s}), u"Datei \"x.rtf\" schreiben"_s},
      // the printouts' VAT line and the sums window's VAT caption are two texts with the percent sign
      {LangReportLV::sCAP_PLUS_VAT_1s({u"19"_s}), u"zzgl. 19 % MwSt."_s},
      {LangReportLV::sCAP_VAT_1s({u"19"_s}), u"MwSt. 19 %"_s},
      {LangReportLV::sCAP_DISCOUNT_LINE_P_4s({u"Summe"_s, u"1.000,00"_s, u"3"_s, u"970,00"_s}),
       u"Summe 1.000,00 abzgl. 3 % Nachlass= 970,00"_s},
      {LangReportLV::sSTYLE_UPPart_1s({u"Lohn"_s}), u"EP-Anteil_Lohn"_s},
      {ULangPreview::sCAP_PageFmt_1d({int64_t(12)}), u"von 12"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.toStdString());
    EXPECT_EQ(c.filled, c.expected);
  }
  // Unfilled, the templates keep their directives for the caller.
  EXPECT_EQ(LangReportLV::sCAP_VAT_1s(), u"MwSt. %s %%"_s);
  EXPECT_EQ(LangReportLV::sCAP_SignLine(), u"Ort/Datum/Stempel/rechtsverbindliche Unterschrift"_s);
  EXPECT_EQ(ULangLvToSpreadSheet::sCAP_SS_COL_STLNo(), u"StLb- Nr."_s);
}

}  // namespace
