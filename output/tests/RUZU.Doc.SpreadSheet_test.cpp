/*
 * Checks the parts of the spreadsheet facade that work without writing a workbook: the registry of
 * driver classes, number and currency masks, the clean-up of texts, header and footer codes, and
 * file names. The registry is shared by the whole program, so its tests start from an emptied one,
 * fill it with fake classes and look these up by index or name; the fixture registers the two real
 * classes again afterwards. The mask test depends on that, because it finds its drivers by name in
 * the same registry. It also changes the program's format settings and puts them back at its end.
 */
#include "output/RUZU.Doc.SpreadSheet.h"

#include <gtest/gtest.h>

#include "foundation/Exceptions.h"
#include "foundation/FormatSettings.h"
#include "foundation/Utils.CurrFct.h"
#include "output/RUZU.Doc.SpreadSheet.MSExcel.h"
#include "output/RUZU.Doc.SpreadSheet.OpenCalc.h"
#include "output/internal/MemorySheet.h"
#include "testsupport/TestSupport.h"

namespace {

// A driver class whose installation and version the test decides.
class FakeDriver final : public output::internal::MemorySheetDriver {
 public:
  FakeDriver(const TSpreadSheetDriverClass& cls, TSpreadSheet* parent, QString version)
      : MemorySheetDriver(cls, parent, QStringLiteral(".x")), version_(std::move(version)) {}
  QString GetVersion() override { return version_; }

 protected:
  // No test here shows or opens a workbook, so reading and writing have nothing to do.
  void WriteFile(const QString&) override {}
  void ReadFile(const QString&, output::internal::LoadedBook&) override {}
  int OpenedSheet(int) const override { return 0; }

 private:
  QString version_;
};

// A driver class with a fixed answer to whether its program is installed. It is registered by
// address and a look-up returns that same address, so an object has to live as long as the test
// looks drivers up.
class FakeDriverClass final : public TSpreadSheetDriverClass {
 public:
  FakeDriverClass(const char* name, int installed)
      : TSpreadSheetDriverClass(QString::fromLatin1(name)), installed_(installed) {}
  int IsInstalled() const override {
    // Mutable, as the question is const. The count shows when the registry filters and that it
    // keeps the answer.
    ++asked;
    return installed_;
  }
  std::unique_ptr<TSpreadSheetDriver> Create(TSpreadSheet* parent) const override {
    // The driver gets its own copy of the version text, so a change to the field reaches only
    // drivers created afterwards.
    return std::make_unique<FakeDriver>(*this, parent, version);
  }
  bool HasAbillity(TSpreadSheetAbillity) const override { return false; }
  QStringList GetFileExtensions() const override { return {}; }

  QString version;
  mutable int asked = 0;

 private:
  int installed_;
};

// Empties the registry for the test and puts the program's two drivers back afterwards.
class RegistryTest : public testing::Test {
 protected:
  // Clearing must also undo an earlier look-up: the tests expect their classes to be unasked,
  // whichever test ran before.
  RegistryTest() { TSpreadSheet::ClearDriverRegistry(); }
  ~RegistryTest() override {
    // The classes local to the test body are destroyed by now, so their addresses have to leave
    // the registry before the real ones go in.
    TSpreadSheet::ClearDriverRegistry();
    TSpreadSheet::RegisterDriver(&TSS_MSExcelDriver::ClassType());
    TSpreadSheet::RegisterDriver(&TSS_OpenCalcDriver::ClassType());
  }
  static QStringList Names() {
    QStringList names;
    // Asking for the count is already a look-up, so the first call sets off the filtering.
    for (int i = 0; i < TSpreadSheet::GetDriverCount(); ++i) names << TSpreadSheet::GetDriverIdx(i)->GetName();
    return names;
  }
};

TEST_F(RegistryTest, FiltersOnFirstLookUpKeepingTheOrderOfTheLastRegistration) {
  FakeDriverClass excel("Excel", 1), calc("OpenCalc", 1), absent("Absent", 0);
  TSpreadSheet::RegisterDriver(&excel);
  TSpreadSheet::RegisterDriver(&calc);
  TSpreadSheet::RegisterDriver(&absent);
  TSpreadSheet::RegisterDriver(&excel);  // twice: one entry, at the later place
  TSpreadSheet::RegisterDriver(nullptr);
  EXPECT_EQ(excel.asked, 0);  // nothing is asked before the first look-up
  // The second registration moved Excel behind OpenCalc and Absent, Absent was filtered out, and
  // the null pointer added no entry.
  EXPECT_EQ(Names(), (QStringList{QStringLiteral("OpenCalc"), QStringLiteral("Excel")}));
  EXPECT_EQ(excel.asked, 1);
  EXPECT_EQ(Names().size(), 2);
  EXPECT_EQ(excel.asked, 1);  // asked once per process

  // Names are compared without regard to case. A class that was filtered out is no longer found by
  // name, and an index outside 0 .. count - 1 gives null.
  EXPECT_EQ(TSpreadSheet::GetDriver(QStringLiteral("excel")), &excel);
  EXPECT_EQ(TSpreadSheet::GetDriver(QStringLiteral("Absent")), nullptr);
  EXPECT_EQ(TSpreadSheet::GetDriverIdx(-1), nullptr);
  EXPECT_EQ(TSpreadSheet::GetDriverIdx(TSpreadSheet::GetDriverCount()), nullptr);
  // The default is the first driver left in the list.
  EXPECT_EQ(TSpreadSheet::GetDefDriver(), QStringLiteral("OpenCalc"));

  // After the look-up a registration is tested at once.
  FakeDriverClass late("Late", 1), late_absent("LateAbsent", 0);
  TSpreadSheet::RegisterDriver(&late);
  TSpreadSheet::RegisterDriver(&late_absent);
  EXPECT_EQ(Names().back(), QStringLiteral("Late"));
  // OpenCalc, Excel and Late; LateAbsent was refused on registration.
  EXPECT_EQ(Names().size(), 3);
  TSpreadSheet::UnRegisterDriver(&calc);
  EXPECT_EQ(Names(), (QStringList{QStringLiteral("Excel"), QStringLiteral("Late")}));
}

// Drivers write their files without the program: when none is installed, all are usable, also those
// registered later.
TEST_F(RegistryTest, WithoutAnyProgramInstalledEveryDriverIsUsable) {
  FakeDriverClass excel("Excel", 0), calc("OpenCalc", 0);
  TSpreadSheet::RegisterDriver(&excel);
  TSpreadSheet::RegisterDriver(&calc);
  EXPECT_EQ(Names(), (QStringList{QStringLiteral("Excel"), QStringLiteral("OpenCalc")}));
  FakeDriverClass late("Late", 0);
  // With an installed program in the registry this class would be refused, as LateAbsent is in the
  // test above.
  TSpreadSheet::RegisterDriver(&late);
  EXPECT_EQ(Names().back(), QStringLiteral("Late"));
  EXPECT_NO_THROW(TSpreadSheet(QStringLiteral("excel")));
}

TEST_F(RegistryTest, EmptyRegistryAnswersNothingAndNeverRaisesForMasks) {
  EXPECT_EQ(TSpreadSheet::GetDefDriver(), QString());
  EXPECT_EQ(TSpreadSheet::GetDriverCount(), 0);
  const QString x = QStringLiteral("X");
  // The static functions answer an unknown driver with an empty mask or the plain quote sign; only
  // constructing a facade raises.
  EXPECT_EQ(TSpreadSheet::GetFloatMask(x, 2), QString());
  EXPECT_EQ(TSpreadSheet::GetCurrMask(x, QStringLiteral("EUR"), 2, 2), QString());
  EXPECT_EQ(TSpreadSheet::GetMaskQuoteSign(x), QChar(u'"'));
  try {
    TSpreadSheet ss(x);
    FAIL() << "a facade without driver";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Die Tabellenkalkulation \"X\" konnte nicht gefunden werden!"));
  }
}

TEST_F(RegistryTest, MainVersionIsTheWholeNumberBeforeTheFirstPoint) {
  FakeDriverClass fake("Fake", 1);
  TSpreadSheet::RegisterDriver(&fake);
  const struct {
    const char* version;
    int main;
  } cases[] = {{"16.0", 16}, {"7", 7}, {"x.1", 0}, {".5", 0}, {"", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    // Set before the facade is created, since its driver copies the text. "16.0" gives 16 and "7"
    // counts as a whole; "x" before the point is no number and gives 0.
    fake.version = QString::fromLatin1(c.version);
    TSpreadSheet ss(QStringLiteral("Fake"));
    EXPECT_EQ(ss.MainVersion(), c.main);
    // Filled beforehand so that the emptying can be seen.
    QString d = QStringLiteral("d"), p = QStringLiteral("p"), t = QStringLiteral("t");
    EXPECT_FALSE(ss.GetFormulaSeparators(d, p, t));  // the base answer, texts emptied
    EXPECT_TRUE(d.isEmpty() && p.isEmpty() && t.isEmpty());
  }
}

// Masks use the notation of the files whatever the program's format settings say.
TEST(SpreadSheetMasks, FloatAndCurrencyMasksOfBothDrivers) {
  FormatSettings english = ProgramFormatSettings();
  // Copied before anything is changed, for putting the settings back after the loop.
  const FormatSettings saved = english;
  english.DecimalSeparator = u'.';
  english.ThousandSeparator = u',';
  SetProgramFormatSettings(FormatSettings::German());
  for (const char* driver : {"Excel", "OpenCalc"}) {
    SCOPED_TRACE(driver);
    const QString d = QString::fromLatin1(driver);
    TSpreadSheet::InitFormats(d);
    EXPECT_EQ(TSpreadSheet::GetFloatMask(d, 2), QStringLiteral("#,##0.00"));
    EXPECT_EQ(TSpreadSheet::GetFloatMask(d, 0), QStringLiteral("#,##0"));
    EXPECT_EQ(TSpreadSheet::GetFloatMask(d, 0, 2, QString()), QStringLiteral("#,##0.##"));
    // The first number is the decimals always shown, as "0"; the second is the most allowed, the
    // rest as "#". So 2 and 3 give ".00#", and 0 and 2 give ".##". The unit follows in quotes
    // after a blank.
    EXPECT_EQ(TSpreadSheet::GetFloatMask(d, 2, 3, QStringLiteral("%")), QStringLiteral("#,##0.00# \"%\""));
    EXPECT_EQ(TSpreadSheet::GetFloatMask(d, 0, 2, QStringLiteral("%")), QStringLiteral("#,##0.## \"%\""));
    const TSpreadSheetDriverClass* cls = TSpreadSheet::GetDriver(d);
    ASSERT_NE(cls, nullptr);
    // With the last argument true the blank is quoted as well, as a piece of its own before the
    // unit.
    EXPECT_EQ(cls->GetFloatMask(0, 2, QStringLiteral("%"), true), QStringLiteral("#,##0.##\" \"\"%\""));
    // EUR: two decimals, format 3, sign "€" in the program's currency list.
    EXPECT_EQ(TSpreadSheet::GetCurrMask(d, QStringLiteral("EUR"), -1, -1), QStringLiteral("#,##0.00 \"€\""));
    // Decimals given here override those of the currency list, which -1 asks for.
    EXPECT_EQ(TSpreadSheet::GetCurrMask(d, QStringLiteral("EUR"), 2, 3), QStringLiteral("#,##0.00# \"€\""));
    const struct {
      uint8_t format;
      const char* mask;
    } placements[] = {{0, "\"EUR\"#,##0.00"}, {1, "#,##0.00\"EUR\""}, {2, "\"EUR\" #,##0.00"}, {3, "#,##0.00 \"EUR\""}};
    // Formats 0 and 2 put the sign in front, 1 and 3 behind; 2 and 3 add a blank, which stays
    // outside the quotes.
    for (const auto& p : placements)
      EXPECT_EQ(TSpreadSheet::GetCurrMask(d, 2, 2, p.format, QStringLiteral("EUR")), QString::fromUtf8(p.mask));
    EXPECT_EQ(TSpreadSheet::GetCurrMask(d, 2, 2, 0, QString()), QStringLiteral("#,##0.00"));
    EXPECT_EQ(TSpreadSheet::GetMaskQuoteSign(d), QChar(u'"'));
  }
  SetProgramFormatSettings(saved);
}

TEST(SpreadSheetTexts, CorrectLongTextAndHeaderCodes) {
  EXPECT_EQ(TSpreadSheet::CorrectLongText(QString()), QString());
  // The blank in front keeps the text from being taken for a formula.
  EXPECT_EQ(TSpreadSheet::CorrectLongText(QStringLiteral("=1+1")), QStringLiteral(" =1+1"));
  // CR LF becomes one line break, not two; a single CR or a form feed becomes one as well, and a
  // tab becomes a blank.
  EXPECT_EQ(TSpreadSheet::CorrectLongText(QStringLiteral("a\r\nb\tc\rd\fe")), QStringLiteral("a\nb c\nd\ne"));
  // An ampersand starts a code in headers and footers, so a literal one is doubled.
  EXPECT_EQ(TSpreadSheet::StrToExH(QStringLiteral("A&B")), QStringLiteral("A&&B"));
  EXPECT_EQ(TSpreadSheet::ExHFontStyle(0), QString());
  EXPECT_EQ(TSpreadSheet::ExHFontStyle(fsBold | fsUnderline), QStringLiteral("&B&U"));
  EXPECT_EQ(TSpreadSheet::ExHFontStyle(fsBold | fsItalic | fsUnderline | fsStrikeOut), QStringLiteral("&B&I&U&S"));
  EXPECT_EQ(TSpreadSheet::ExHAlign(TAlignment::taCenter), QStringLiteral("&C"));
  EXPECT_EQ(TSpreadSheet::ExHAlign(TAlignment::taRightJustify), QStringLiteral("&R"));
  EXPECT_EQ(TSpreadSheet::ExHFont(QStringLiteral("Arial")), QStringLiteral("&\"Arial\""));
  EXPECT_EQ(TSpreadSheet::ExHFontSize(12), QStringLiteral("&12"));
}

// The code language of headers and footers as .ods fields.
TEST(SpreadSheetTexts, OdsHeaderFooterCodes) {
  const struct {
    const char* codes;
    const char* xml;
  } cases[] = {
      {"&CSeite &P", "Seite<text:s/><text:page-number text:select-page=\"current\">1</text:page-number>"},
      {"&P&3", "<text:page-number text:select-page=\"current\" text:page-adjust=\"3\">1</text:page-number>"},
      {"a&bc", "ac"},  // lower-case codes are dropped with their ampersand
      {"A&&B <x>", "A&amp;B &lt;x&gt;"},
      // Blanks between fields are kept as blanks the file cannot collapse.
      {"&N &D &T &F &A",
       "<text:page-count>1</text:page-count><text:s/><text:date/><text:s/><text:time/><text:s/>"
       "<text:file-name text:display=\"name-and-extension\"/><text:s/>"},
      {"&Bfett&B normal", "<text:span text:style-name=\"HF1\">fett</text:span><text:s/>normal"},
      {"&\"Arial\"&12x", "<text:span text:style-name=\"HF1\">x</text:span>"},
      {"end&", "end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codes);
    // A fresh list for each case, so the first style is HF1 every time.
    QList<QByteArray> styles;
    EXPECT_EQ(TSS_OpenCalcDriver::HeaderFooterTextXml(QString::fromUtf8(c.codes), styles), QByteArray(c.xml));
  }
  // The codes switch a style on and off in turn: "a" is bold and italic, "b" is plain after both
  // are switched off, "c" is bold again. Plain text needs no style.
  QList<QByteArray> styles;
  (void)TSS_OpenCalcDriver::HeaderFooterTextXml(QStringLiteral("&B&Ia&I&Bb&Bc"), styles);
  EXPECT_EQ(styles.size(), 2);  // bold italic, then bold: one style per combination
}

// Slashes, backslashes and control characters become "_", then dots and blanks in front go:
// "../../etc/passwd" turns into ".._.._etc_passwd" and ends as "_.._etc_passwd". A name with
// nothing left becomes "Export".
TEST(SpreadSheetFileNames, SafeNamesStayInsideTheFolder) {
  using output::internal::SafeFileBaseName;
  const struct {
    QString in;
    QString out;
  } cases[] = {
      {QStringLiteral("Rohbau"), QStringLiteral("Rohbau")},
      {QStringLiteral("../../etc/passwd"), QStringLiteral("_.._etc_passwd")},
      {QStringLiteral(".hidden"), QStringLiteral("hidden")},
      {QStringLiteral("a\nb\x01"
                      "c"),
       QStringLiteral("a_b_c")},
      {QStringLiteral("C:\\x"), QStringLiteral("C:_x")},
      {QString(), QStringLiteral("Export")},
      {QStringLiteral(" . "), QStringLiteral("Export")},
      // The whole name, up to 200 bytes of UTF-8; a character is never split.
      {QString(150, u'x'), QString(150, u'x')},
      {QString(300, u'x'), QString(200, u'x')},
      {QString(150, u'\u00e4'), QString(100, u'\u00e4')},
      {QString(99, u'\u00e4') + QStringLiteral("\U0001F600"), QString(99, u'\u00e4')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.toStdString());
    // The limit counts bytes: "ä" takes two, so 150 of them are cut to 100. After 99 of them, 198
    // bytes, the four-byte emoji would reach 202 and is dropped whole.
    EXPECT_EQ(SafeFileBaseName(c.in), c.out);
  }
}

}  // namespace
