// The text units of the application and the printouts, looked up through the main language server
// as the program does after start-up.
#include <gtest/gtest.h>

#include <QFile>

#include "app/Lang.UProject.h"
#include "app/ULangCommunication.h"
#include "app/ULangHelp.h"
#include "app/ULangMain.h"
#include "app/ULangServer.h"
#include "app/ULangStLEdit.h"
#include "foundation/LangFileSave.h"
#include "gaeb/LangDevTexts.h"
#include "model/Lang.ZVBDBcon.h"
#include "output/Lang.Report.BQ.h"
#include "output/ULangLvToSpreadSheet.h"
#include "output/ULangPreview.h"
#include "testsupport/TestSupport.h"

using namespace Qt::StringLiterals;

namespace {

// One text unit: `rows` only views the unit's table, where a row pairs a getter with its German
// default in UTF-16.
struct Unit {
  const char* name;
  QString prefix;
  std::span<const LangTextRow> rows;
};

// The test of the German defaults walks this list, so a unit that is not entered here goes
// unchecked there.
std::vector<Unit> Units() {
  return {{"Lang.UProject", LangUProjectPrefix(), LangUProjectTexts()},
          {"ULangMain", ULangMainPrefix(), ULangMainTexts()},
          {"ULangCommunication", ULangCommunicationPrefix(), ULangCommunicationTexts()},
          {"ULangHelp", ULangHelpPrefix(), ULangHelpTexts()},
          {"ULangStLEdit", ULangStLEditPrefix(), ULangStLEditTexts()},
          {"LangReportLV", LangReportLVPrefix(), LangReportLVTexts()},
          {"ULangLvToSpreadSheet", ULangLvToSpreadSheetPrefix(), ULangLvToSpreadSheetTexts()},
          {"ULangPreview", ULangPreviewPrefix(), ULangPreviewTexts()},
          {"LangGAEB", LangGAEBPrefix(), LangGAEBTexts()},
          {"LangFileSave", LangFileSavePrefix(), LangFileSaveTexts()}};
}

// The main server reads `file` for one test; afterwards it reads the program's default file again.
class LanguageFileTest : public testing::Test {
 protected:
  // The server outlives the test, so a file name left set would carry over into the next one. This
  // body runs before `tmp_` is destroyed, so the server has let go of the temporary file by the
  // time its folder goes.
  ~LanguageFileTest() override { Server().SetFileName(QString()); }

  static TLangServer& Server() { return LangMainServer()->LangServer(); }
  // Writes a language file holding `consts` (XML of "const" elements) in one nameless language.
  void UseConsts(const QByteArray& consts) {
    // `consts` is inserted as it stands, so callers must escape it themselves. Because the
    // language has no name, it is found without a call to SetLanguage.
    Use("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<languages><language><consts>" + consts +
        "</consts></language></languages>");
  }
  // The path is the same on every call within a test. Tests that call this in a loop rely on
  // SetFileName making the server read the new content even though the name has not changed.
  void Use(const QByteArray& bytes) { Server().SetFileName(tmp_.Write(u"test.lng"_s, bytes)); }

  testsupport::TempFolder tmp_;
};

TEST_F(LanguageFileTest, WithoutALanguageFileEveryTextIsItsGermanDefault) {
  ASSERT_NE(LangMainServer(), nullptr);  // made by the start-up
  // File() only forms the path; nothing is created there.
  Server().SetFileName(tmp_.File(u"missing.lng"_s));
  for (const Unit& unit : Units()) {
    SCOPED_TRACE(unit.name);
    // The getter goes through the server and must come back with the default from the same row.
    for (const LangTextRow& row : unit.rows) EXPECT_EQ(row.get(), QString::fromUtf16(row.german));
  }
  // Looking up texts must not create the file that was not found.
  EXPECT_FALSE(QFile::exists(tmp_.File(u"missing.lng"_s)));
  // The default file is the program's name with ".lng" beside it.
  Server().SetFileName(QString());
  EXPECT_TRUE(Server().IntFileName().endsWith(u"/app_tests.lng"_s)) << Server().IntFileName().toStdString();
}

TEST_F(LanguageFileTest, DefaultsKeepTheirExactCharacters) {
  // Line breaks are part of the text: this one uses a bare \n, the next one \r\n, and neither may
  // be normalised.
  EXPECT_EQ(ULangMain::sERROR_DATA_NEEDED_1s({u"Bietername\nWährung"_s}),
            u"Folgende Daten werden noch benötigt:\n\nBietername\nWährung"_s);
  EXPECT_EQ(ULangMain::sMSG_NewBiddPrgVersionFound_s({u"Corvan 28.0"_s}),
            u"Es wurde eine neuere Version der Corvan 28.0 gefunden.\r\n\r\nNeue Version herunterladen?"_s);
  // The result holds a literal percent sign beside the filled-in name, so formatting must leave
  // "100 %" intact.
  EXPECT_EQ(ULangMain::sERROR_WRITE_TEST_1sd_({u"a.X83"_s}),
            u"ACHTUNG! Die Datei \"a.X83\" ist nicht zu 100 % GAEB kompatibel.\n\nDie von Ihnen eingegebenen Daten "
            u"können nicht abgespeichert werden.\n\nDie Datei ist nicht GAEB konform."_s);
  EXPECT_EQ(LangUProject::sListDlgTitleBQShort(), u"Leistungsverzeichnis mit Preisen, nur Kurztext"_s);
  EXPECT_EQ(ULangHelp::sCAP_MAIN_CAPTION(), u"Inhalt"_s);
  EXPECT_EQ(ULangCommunication::sERROR_NO_QUESTION_FOR_ANSWER(), u"Eine Antwort ohne Frage ist nicht möglich!"_s);
}

TEST_F(LanguageFileTest, KeysMatchIgnoringCaseAndEmptyTranslationsCount) {
  // Element, attribute and key are each written in a different case from the usual one. The key
  // that occurs twice has an empty text first, and that first entry has to win.
  UseConsts(
      "<const name=\"langreportlv.scap_sum\">Total</const>"
      "<CONST NAME=\"ULangMain.sCAP_BANK\"></CONST>"
      "<const name=\"ULangMain.sCAP_BANK\">second of a key: not used</const>");
  EXPECT_EQ(LangReportLV::sCAP_Sum(), u"Total"_s);
  EXPECT_EQ(LangReportLV::sSTYLE_Sum(), u"Summe"_s);  // same German text, other key
  // An entry with empty text counts as a translation; only a missing entry brings back the German
  // default.
  EXPECT_EQ(ULangMain::sCAP_BANK(), u""_s);
  QString text;
  EXPECT_TRUE(LangMainGetConstStr(u"ULANGMAIN.SCAP_BANK"_s, text));
  // The key looked for merely begins like one in the file, and a partial match must not count.
  EXPECT_FALSE(LangMainGetConstStr(u"ULangMain.sCAP_BANK_ID"_s, text));
}

TEST_F(LanguageFileTest, TranslatedTemplatesThatDoNotFitFallBack) {
  struct Case {
    QByteArray translation;
    QString expected;
  };
  // One argument is passed, so index 0 is the only valid one: "%0:s" fits and "%1:s" does not. A
  // template that does not fit is dropped as a whole in favour of the German one. In the last row
  // precision 3 cuts "x.rtf" to "x.r", and width 10 with the minus sign adds seven spaces on the
  // right before the bar.
  const Case cases[] = {
      {"Schreibe %s", u"Schreibe x.rtf"_s},
      {"%0:s wird geschrieben", u"x.rtf wird geschrieben"_s},
      {"Schreibe %d", u"Datei \"x.rtf\" schreiben"_s},  // a number where a text stands
      {"%s, %s", u"Datei \"x.rtf\" schreiben"_s},       // an argument the default does not have
      {"%1:s", u"Datei \"x.rtf\" schreiben"_s},
      {"%x", u"Datei \"x.rtf\" schreiben"_s},
      {"100 %", u"Datei \"x.rtf\" schreiben"_s},  // a lone percent sign
      {"%*s", u"Datei \"x.rtf\" schreiben"_s},    // a width taken from the arguments
      {"%q", u"Datei \"x.rtf\" schreiben"_s},     // an unknown directive
      {"%-10.3s|", u"x.r       |"_s},             // width and precision are the translator's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.translation.data());
    UseConsts("<const name=\"LangReportLV.sMSG_WriteFile\">" + c.translation + "</const>");
    EXPECT_EQ(LangReportLV::sMSG_WriteFile({u"x.rtf"_s}), c.expected);
  }
}

TEST_F(LanguageFileTest, TheLanguageIsChosenByName) {
  Use("<languages>"
      "<language><consts><const name=\"ULangHelp.sCAP_MAIN_CAPTION\">Contents</const></consts></language>"
      "<language name=\"Français\"><consts><const name=\"ULangHelp.sCAP_MAIN_CAPTION\">Sommaire</const>"
      "</consts></language></languages>");
  EXPECT_EQ(ULangHelp::sCAP_MAIN_CAPTION(), u"Contents"_s);  // no language set: the first one
  // The capital Ç has to match the small one in the file, so ignoring case must reach beyond
  // ASCII.
  Server().SetLanguage(u"FRANÇAIS"_s);
  EXPECT_EQ(ULangHelp::sCAP_MAIN_CAPTION(), u"Sommaire"_s);
  // A language that the file lacks gives the German default, not the first language in the file.
  Server().SetLanguage(u"English"_s);
  EXPECT_EQ(ULangHelp::sCAP_MAIN_CAPTION(), u"Inhalt"_s);
  // The fixture's destructor resets only the file name; without this line later tests would go on
  // looking for "English".
  Server().SetLanguage(QString());
}

TEST_F(LanguageFileTest, AFileCutAtAnyLengthTranslatesOrKeepsTheDefault) {
  // The typographic quotes take three bytes each in UTF-8, so some of the cuts fall inside a
  // character.
  const QByteArray full =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<languages><language name=\"Deutsch\"><consts>"
      "<const name=\"LangReportLV.sMSG_WriteFile\">Schreibe „%s“</const></consts></language></languages>";
  // Runs from the empty file at 0 up to and including the complete one.
  for (qsizetype length = 0; length <= full.size(); ++length) {
    SCOPED_TRACE(length);
    Use(full.left(length));
    const QString text = LangReportLV::sMSG_WriteFile({u"x.rtf"_s});
    // Just two results are allowed: the whole translation or the whole default. A fragment such as
    // "Schreibe" alone would mean that a half-read text got through.
    EXPECT_TRUE(text == u"Schreibe „x.rtf“"_s || text == u"Datei \"x.rtf\" schreiben"_s) << text.toStdString();
  }
  Use(full);
  // The loop would also pass if nothing were ever translated, so the complete file is checked once
  // more for the translation itself.
  EXPECT_EQ(LangReportLV::sMSG_WriteFile({u"x.rtf"_s}), u"Schreibe „x.rtf“"_s);
}

TEST_F(LanguageFileTest, BadFilesTranslateNothingAndFetchNothing) {
  // The external entity below points at this file. If its word turned up in a caption, the parser
  // would have fetched the content.
  const QString secret = tmp_.Write(u"secret.txt"_s, "geheim");
  struct Case {
    const char* what;
    QByteArray bytes;
  };
  QByteArray binary(2048, '\0');
  // A fixed pattern, so that each run sees the same bytes: 7, 98, 189, then 280 & 0xFF = 24. As 91
  // is odd, every byte value occurs once in 256 steps, zero included.
  for (int i = 0; i < binary.size(); ++i) binary[i] = char((i * 91 + 7) & 0xFF);
  const Case cases[] = {
      {"not XML", "Summe=Total"},
      {"cut off", "<languages><language><consts><const name=\"LangReportLV.sCAP_Sum\">Total"},
      {"binary", binary},
      {"empty", ""},
      {"external entity", "<?xml version=\"1.0\"?>\n<!DOCTYPE languages [<!ENTITY x SYSTEM \"file://" +
                              secret.toUtf8() +
                              "\">]>\n<languages><language><consts><const name=\"LangReportLV.sCAP_Sum\">&x;</const>"
                              "</consts></language></languages>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Use(c.bytes);
    EXPECT_FALSE(LangReportLV::sCAP_Sum().contains(u"geheim"_s));
    // For the entity case only the absence of the secret word is required; what the caption shows
    // instead is left open. The string_view makes this a comparison of characters, not of
    // pointers.
    if (std::string_view(c.what) != "external entity") {
      EXPECT_EQ(LangReportLV::sCAP_Sum(), u"Summe"_s);
    }
  }
  // A file beyond the size cap is not read, whatever it holds.
  UseConsts("<const name=\"LangReportLV.sCAP_Sum\">Total</const>");
  // Shows that the file is read while small, so the default seen after it has grown is due to the
  // change in the file.
  EXPECT_EQ(LangReportLV::sCAP_Sum(), u"Total"_s);
  QFile file(Server().IntFileName());
  ASSERT_TRUE(file.resize(50 * 1024 * 1024));
  // Setting the same name again makes the server turn to the file anew; otherwise it could go on
  // answering from what it had already loaded.
  Server().SetFileName(Server().FileName());
  EXPECT_EQ(LangReportLV::sCAP_Sum(), u"Summe"_s);
}

}  // namespace
