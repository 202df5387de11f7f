/*
 * Checks the currency tables, the currency list with its entries, the conversion through the euro
 * and the storage in ini text. A list starts with default currencies and a system currency taken
 * from the program's format settings; Force and Add put further entries into it. Conversion
 * depends on euro factors, which for ordinary currencies count only on the day they were set, so
 * the tests control the clock. One list can be the main list, and that one also writes the active
 * currency back to the program settings. This global state is why most tests share a fixture that
 * puts it back.
 */
#include <gtest/gtest.h>

#include "foundation/FormatSettings.h"
#include "foundation/Utils.Curr.ISO.h"
#include "foundation/Utils.CurrFct.h"
#include "foundation/Utils.MemIni.h"

using namespace Qt::StringLiterals;

namespace {

// Pins the clock and the program's format settings; makes the main list again afterwards, as the
// start-up left it.
class CurrTest : public testing::Test {
 protected:
  // The member initializer copies the settings before the body replaces them with the German ones.
  CurrTest() : saved_(ProgramFormatSettings()) {
    SetProgramFormatSettings(FormatSettings::German());
    SetNowHook([this] { return now_; });
  }
  ~CurrTest() override {
    // The order matters. The main list goes first because it can write to the program settings,
    // the hook is removed because it captures this object, and the settings are restored before
    // CreateMain, which takes the system currency from them.
    TCurrList::FreeMain();
    SetNowHook(nullptr);
    SetProgramFormatSettings(saved_);
    TCurrList::CreateMain();
  }
  // The hook reads this member at each call, so a test moves the clock by changing it; adding 1 is
  // one day.
  TDateTime now_ = EncodeDate(2024, 5, 6) + EncodeTime(10, 0, 0, 0);
  FormatSettings saved_;
};

std::unique_ptr<TModIni> EmptyIni() { return std::make_unique<TModIni>(QString()); }

}  // namespace

TEST(TCurrISORec, FindsRowsInAllTables) {
  struct Case {
    const char16_t* code;
    uint16_t no;
    uint16_t sub;
    const char16_t* after;
    double factor;
  };
  // Sub is the number of minor units in one unit: 1000 for three decimals, 5 for MGA, 0 where
  // there is none. Withdrawn codes carry the number 0 and may name a successor, with the factor
  // that leads to it: 1.95583 DEM are 1 EUR.
  const Case cases[] = {
      {u"EUR", 978, 100, u"", 0},        {u"usd", 840, 100, u"", 0},  // ISO 4217: two decimals
      {u"SLL", 694, 100, u"", 0},                                     // neighbours in code order
      {u"SLE", 925, 100, u"", 0},        {u"KWD", 414, 1000, u"", 0},
      {u"MGA", 969, 5, u"", 0},          {u"XXX", 999, 0, u"", 0},  // special codes
      {u"BRE", 0, 100, u"BRR", 0},                                  // withdrawn
      {u"DEM", 0, 100, u"EUR", 1.95583}, {u"XEU", 0, 100, u"EUR", 1},
      {u"GHP", 0, 100, u"GHC", 0},  // the first of two rows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.code).toStdString());
    TCurrISORec rec;
    ASSERT_TRUE(TCurrISORec::Find(QString::fromUtf16(c.code), rec));
    EXPECT_EQ(rec.ISO, QString::fromUtf16(c.code).toUpper());
    EXPECT_EQ(rec.No, c.no);
    EXPECT_EQ(rec.Sub, c.sub);
    EXPECT_EQ(rec.ISOAfter, QString::fromUtf16(c.after));
    EXPECT_EQ(rec.ChangeFactor, c.factor);
  }
  TCurrISORec rec;
  // A failed search must leave the caller's record as it was, so a marker is put in first.
  rec.ISO = u"keep"_s;
  EXPECT_FALSE(TCurrISORec::Find(u"ABC"_s, rec));
  EXPECT_FALSE(TCurrISORec::Find(QString(), rec));
  EXPECT_EQ(rec.ISO, u"keep"_s);
}

TEST(TCurrISORec, EveryCurrentRowIsFoundAndListsSort) {
  const std::vector<TCurrISORec> list = TCurrISORec::GetList(TCurrISORec::TSortKind::ISO);
  EXPECT_EQ(list.size(), 166u);
  for (const TCurrISORec& row : list) {  // binary search needs the table in code order
    TCurrISORec found;
    ASSERT_TRUE(TCurrISORec::Find(row.ISO, found)) << row.ISO.toStdString();
    EXPECT_EQ(found.No, row.No);
  }
  const std::vector<TCurrISORec> by_no = TCurrISORec::GetList(TCurrISORec::TSortKind::No);
  // Equal neighbours are allowed, so this checks the order and not that the numbers are unique.
  for (size_t i = 1; i < by_no.size(); ++i) EXPECT_LE(by_no[i - 1].No, by_no[i].No);
  const std::vector<TCurrISORec> by_name = TCurrISORec::GetList(TCurrISORec::TSortKind::Curr);
  EXPECT_EQ(by_name.front().Curr, u"Afghani"_s);  // "Ägyptisches Pfund" sorts as "Agyptisches"
  EXPECT_EQ(by_name[1].Curr, u"Ägyptisches Pfund"_s);
}

TEST_F(CurrTest, ForceFillsFromTheIsoTables) {
  TCurrList list;
  // Force returns the entry for a code and adds it when the list lacks it. The second call further
  // down, in lower case, must return the same pointer and not a second entry.
  TCurr* usd = list.Force(u"USD"_s);
  EXPECT_EQ(usd->Display(), u"Dollar"_s);
  EXPECT_EQ(usd->CurrShort(), u"$"_s);
  EXPECT_EQ(usd->CurrShorts(1), u"USD"_s);
  EXPECT_EQ(usd->CurrDecimals(), 2);  // ISO 4217's minor unit
  EXPECT_EQ(usd->Kind(), ckUser);
  EXPECT_EQ(usd->ISOKind(), TCurr::TCurrEWUISO::ISO);
  EXPECT_EQ(usd->CurrencyMask(), u",0.00 $"_s);
  EXPECT_EQ(list.Force(u"usd"_s), usd);

  TCurr* kwd = list.Force(u"KWD"_s);
  // The decimals follow from the minor units in the table: 1000 gives 3, and the 5 of MGA still
  // needs 1.
  EXPECT_EQ(kwd->CurrDecimals(), 3);
  EXPECT_EQ(kwd->EPDecimals(), 3);
  EXPECT_EQ(list.Force(u"MGA"_s)->CurrDecimals(), 1);
  EXPECT_EQ(list.Force(u"CLF"_s)->CurrDecimals(), 2);  // no minor unit: the default

  // A code found in none of the tables still gets an entry, with the code itself as display and
  // short name and the default of 2 decimals.
  TCurr* xyz = list.Force(u"XYZ"_s);
  EXPECT_EQ(xyz->Display(), u"XYZ"_s);
  EXPECT_EQ(xyz->CurrShort(), u"XYZ"_s);
  EXPECT_EQ(xyz->CurrDecimals(), 2);
  EXPECT_EQ(list.Force(u"SLL"_s)->Display(), u"Leone"_s);
  EXPECT_EQ(list.Force(u"BRE"_s)->Display(), u"Cruzeiro"_s);
}

TEST_F(CurrTest, KnownCurrBySignCodeShortAndDisplay) {
  TCurrList list;
  struct Case {
    const char16_t* names;
    const char16_t* iso;  // empty: none
  };
  const Case cases[] = {
      {u"€", u"EUR"},        {u"euro", u"EUR"}, {u"Deutsche Mark", u"DEM"}, {u"XYZ\nDM", u"DEM"},
      {u"oes\nDEM", u"DEM"},  // codes before short names
      {u"SYS", u"EUR"},       // the system currency's sign, "€"
      {u"XYZ", u""},         {u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.names).toStdString());
    // The names are separated by line feeds, and those that fit nothing are passed over: in the
    // fourth case XYZ is unknown and DM then leads to DEM. A null result is compared as an empty
    // code.
    const TCurr* curr = list.KnownCurr(QString::fromUtf16(c.names));
    EXPECT_EQ(curr != nullptr ? curr->ISO() : QString(), QString::fromUtf16(c.iso));
  }
  EXPECT_EQ(list.Find(u"sys"_s), list.SysCurr());
  // Find returns the system entry itself, while FindReal goes on to the real currency behind it.
  EXPECT_EQ(list.FindReal(u"SYS"_s), list.FindEuro());
  EXPECT_EQ(list.FindDisp(u"griechische drachmen"_s)->ISO(), u"GRD"_s);
  // The second argument is an entry to leave out of the search. Without DEM nobody else uses DM,
  // so the result is null.
  EXPECT_EQ(list.FindShort(u"DM"_s, list.Find(u"DEM"_s)), nullptr);
}

TEST_F(CurrTest, DefaultsAndSystemCurrency) {
  TCurrList list;
  EXPECT_EQ(list.Count(), 22);
  EXPECT_EQ(list.Items(0)->ISO(), u"EUR"_s);
  EXPECT_EQ(list.Items(1)->CurrShortList(), u"DM\nDEM"_s);
  EXPECT_EQ(list.Items(7)->CurrShortList(), u"GRD\n₯\nDr"_s);
  TCurr* sys = list.SysCurr();
  ASSERT_NE(sys, nullptr);
  EXPECT_EQ(list.Active(), sys);
  EXPECT_EQ(sys->ISO(), u"SYS"_s);
  EXPECT_EQ(sys->Display(), u"Euro"_s);  // taken from the currency of the same sign
  EXPECT_EQ(sys->ISOKind(), TCurr::TCurrEWUISO::EUR);
  sys->SetCurrDecimals(4);  // ignored for the system currency
  EXPECT_EQ(sys->CurrDecimals(), 2);
  // The result does not say whether something was removed. Index 0 and an index past the end both
  // give true with the list unchanged, and false is what a default currency gives.
  EXPECT_TRUE(list.Delete(0));  // the first entry stays
  EXPECT_EQ(list.Count(), 22);
  EXPECT_FALSE(list.Delete(1));  // a default currency stays
  EXPECT_TRUE(list.Delete(99));
  list.Add(u"ABC"_s);
  EXPECT_TRUE(list.DeleteName(u"ABC"_s));
  EXPECT_EQ(list.Find(u"ABC"_s), nullptr);
}

TEST_F(CurrTest, SettersKeepNamesAndMasksConsistent) {
  TCurrList list;
  TCurr* c = list.Add(u"ABC"_s);
  EXPECT_EQ(c->Display(), u"ABC"_s);
  c->SetISO(u"DEM"_s);  // taken by another currency: ignored
  EXPECT_EQ(c->ISO(), u"ABC"_s);
  c->SetISO(u"ABD"_s);  // the display follows the code
  EXPECT_EQ(c->Display(), u"ABD"_s);

  // Setting the whole list drops empty names but keeps a and A side by side. Only SetCurrShort,
  // below, removes duplicates, and only those of the name it puts in front: b goes, while a and A
  // stay.
  c->SetCurrShortList(u"a\n\nb\nA"_s);
  EXPECT_EQ(c->CurrShortList(), u"a\nb\nA"_s);
  c->SetCurrShort(u"B"_s);  // duplicates without case go
  EXPECT_EQ(c->CurrShortList(), u"B\na\nA"_s);
  // An index past the end appends. With three names present, index 7 lands at position 3, and no
  // gap is filled.
  c->SetCurrShorts(7, u"z"_s);
  EXPECT_EQ(c->CurrShorts(3), u"z"_s);
  EXPECT_EQ(c->CurrShorts(9), QString());
  // The count can only cut the list. Asking for 9 leaves the 4 names, asking for 2 drops the last
  // two.
  c->SetCurrShortCount(9);
  EXPECT_EQ(c->CurrShortCount(), 4);
  c->SetCurrShortCount(2);
  EXPECT_EQ(c->CurrShortList(), u"B\na"_s);

  // EPDecimals may not be below CurrDecimals, so raising the latter to 3 pulls the former up from
  // 2. The other way round nothing follows: 4 EPDecimals leave CurrDecimals at 3, and the extra
  // place shows as an optional digit in the EP masks.
  c->SetCurrDecimals(3);
  EXPECT_EQ(c->EPDecimals(), 3);
  EXPECT_EQ(c->CurrencyMask(), u",0.000 B"_s);
  c->SetEPDecimals(4);
  EXPECT_EQ(c->CurrDecimals(), 3);
  EXPECT_EQ(c->CurrencyMask(), u",0.000 B"_s);
  EXPECT_EQ(c->EPCurrencyMask(), u",0.000# B"_s);
  EXPECT_EQ(c->EPEditMask(), u"0.000#"_s);
  c->SetCurrFormat(0);
  EXPECT_EQ(c->CurrencyMask(), u"B,0.000"_s);

  // The first argument asks for an edit mask, which has no thousands separator. Then come the
  // fixed and the largest number of decimals; when the fixed number is greater, it is cut to the
  // largest, so 3 and 2 give two places.
  EXPECT_EQ(TCurr::GetMask(true, 0, 0), u"0"_s);
  EXPECT_EQ(TCurr::GetMask(false, 2, 3), u",0.00#"_s);
  EXPECT_EQ(TCurr::GetMask(false, 3, 2), u",0.00"_s);
  EXPECT_EQ(TCurr::AddSign(u"0"_s, u"€"_s, 2), u"€ 0"_s);
  EXPECT_EQ(TCurr::AddSign(u"0"_s, u"€"_s, 1), u"0€"_s);
}

TEST_F(CurrTest, EuroFactorCountsOnTheDayItWasSet) {
  TCurrList list;
  TCurr* c = list.Add(u"ABC"_s);
  EXPECT_FALSE(c->FaktorSet());
  // A factor of 0 could not be divided by, so it is stored as 1, and the call still counts as
  // setting the factor for today.
  c->SetEuroFaktor(0);
  EXPECT_EQ(c->EuroFaktor(), 1);
  EXPECT_TRUE(c->FaktorSet());
  now_ += 1;
  EXPECT_FALSE(c->FaktorSet());
  const TCurr* dem = list.Find(u"DEM"_s);
  // The factor of DEM stays valid although its date lies far before the pinned clock, since it is
  // fixed for good.
  EXPECT_TRUE(dem->FaktorSet());
  EXPECT_EQ(dem->LastFaktorSet(), EncodeDate(1999, 1, 1));
}

TEST_F(CurrTest, EuroConversionRoundsToFourPlacesHalfEven) {
  TCurrList list;
  const TCurr* dem = list.Find(u"DEM"_s);
  const Currency euro = dem->ToEuro(Currency::FromInt(100));
  // Raw values are ten-thousandths: 100 / 1.95583 = 51.12918..., stored as 511292. Multiplied back
  // this gives 100.00002, which rounds to exactly 100.
  EXPECT_EQ(euro.Raw(), 511292);
  EXPECT_EQ(dem->FromEuro(euro).Raw(), 1000000);
  TCurr* half = list.Add(u"HLF"_s);
  half->SetEuroFaktor(2);
  EXPECT_EQ(half->ToEuro(Currency::FromRaw(5)).Raw(), 2);  // 2.5 -> 2
  EXPECT_EQ(half->ToEuro(Currency::FromRaw(7)).Raw(), 4);  // 3.5 -> 4
  EXPECT_EQ(list.FindEuro()->ToEuro(Currency::FromRaw(12345)).Raw(), 12345);

  // The euro amount in the middle is itself rounded to four places before the second step. Without
  // that rounding the result would end in 3855 and not 3856.
  EXPECT_EQ(TCurrCalc::Calc(list.Find(u"DEM"_s), list.Find(u"FRF"_s), Currency::FromInt(100)).Raw(),
            3353856);  // 51.1292 EUR -> 335.38557 FRF
  TCurrCalc same(list, u"dm"_s, u"DM"_s);
  EXPECT_FALSE(same.MustCalc());
}

TEST_F(CurrTest, CalcAbortsWithoutConfirmation) {
  TCurrList list;
  TCurr* abc = list.Add(u"ABC"_s);
  // The constructor itself refuses: first for a name the list does not know, then for a known
  // currency whose factor nobody has confirmed.
  EXPECT_THROW(TCurrCalc(list, u"XYZ"_s, u"EUR"_s), EAbort);
  EXPECT_THROW(TCurrCalc(list, u"ABC"_s, u"EUR"_s), EAbort);  // factor not confirmed today
  int asked = 0;
  // The hook is global and captures a local variable, so it is removed again right after the
  // constructor has used it. It sets the factor to 4, which turns 10 ABC into 2.5 EUR, raw 25000.
  TCurrCalc::SetConfirmEuroFaktorHook([&](TCurr& curr) {
    ++asked;
    curr.SetEuroFaktor(4);
    return true;
  });
  TCurrCalc calc(list, u"ABC"_s, u"€"_s);
  TCurrCalc::SetConfirmEuroFaktorHook(nullptr);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(calc.MustCalc());
  EXPECT_EQ(calc.SourceCurr(), u"ABC"_s);
  EXPECT_EQ(calc.TargetCurr(), u"EUR"_s);
  EXPECT_EQ(calc.Calc(Currency::FromInt(10)), Currency::FromRaw(25000));
  EXPECT_TRUE(abc->FaktorSet());
}

TEST_F(CurrTest, IniTextWritesOnlyChanges) {
  TCurrList list;
  auto ini = EmptyIni();
  // The defaults are not written, so a fresh list leaves the ini without any section.
  list.WriteToIni(*ini);
  EXPECT_EQ(ini->SectionCount(), 0);

  list.FindEuro()->SetEPDecimals(3);
  list.WriteToIni(*ini);
  EXPECT_EQ(ini->Text(), u"[EUR]\r\nEPDec=3\r\n\r\n"_s);

  TCurr* abc = list.Add(u"ABC"_s);
  abc->SetCurrShortList(u"A$\nAbc"_s);
  abc->SetEuroFaktor(1.5);
  list.WriteToIni(*ini);
  // The short names are joined with semicolons, and the factor is written with a point although
  // the German settings are active. Decimals and formats still have their defaults and are left
  // out.
  EXPECT_EQ(ini->ReadSectionValues(u"ABC"_s),
            (QStringList{u"Short=A$;Abc"_s, u"Display=ABC"_s, u"EuroFactor=1.50"_s, u"EWU=0"_s}));

  list.FindEuro()->SetEPDecimals(2);  // back to the default: the key goes
  list.WriteToIni(*ini);
  EXPECT_FALSE(ini->ValueExists(u"EUR"_s, u"EPDec"_s));
}

TEST_F(CurrTest, IniTextReading) {
  TCurrList list;
  auto ini = EmptyIni();
  // Both 1,5 and 1.5 must read as a factor. Values out of range, such as EPDec=9 or NegFormat=16,
  // fall back to a usable value, a factor of 0 becomes 1, and EWU=1 freezes the entry.
  ini->SetText(
      u"[eur]\nDecimals=4\n"  // not three capitals: ignored
      u"[ABC]\nShort=;\nDisplay=Abc-Geld\nDecimals=3\nEPDec=9\nEuroFactor=1,5\n"
      u"[ABD]\nEuroFactor=1.5\nFormat=0\nNegFormat=16\n"
      u"[ABE]\nEuroFactor=0\nEWU=1\n"
      u"[DEM]\nEuroFactor=3\nShort=DM;D-Mark\n"  // frozen: the factor stays
      u"[SYS]\nDecimals=0\n"_s);
  list.ReadFromIni(*ini);
  EXPECT_EQ(list.FindEuro()->CurrDecimals(), 2);
  const TCurr* abc = list.Find(u"ABC"_s);
  ASSERT_NE(abc, nullptr);
  EXPECT_EQ(abc->Kind(), ckUser);
  EXPECT_EQ(abc->CurrShortList(), u"ABC"_s);  // no names left: the code
  EXPECT_EQ(abc->Display(), u"Abc-Geld"_s);
  EXPECT_EQ(abc->CurrDecimals(), 3);
  EXPECT_EQ(abc->EPDecimals(), 3);  // 9 is out of range
  EXPECT_EQ(abc->EuroFaktor(), 1.5);
  // Reading a factor does not confirm it for today, so a conversion would still have to ask.
  EXPECT_FALSE(abc->FaktorSet());
  const TCurr* abd = list.Find(u"ABD"_s);
  EXPECT_EQ(abd->EuroFaktor(), 1.5);
  EXPECT_EQ(abd->CurrFormat(), 0);
  EXPECT_EQ(abd->NegCurrFormat(), 8);
  const TCurr* abe = list.Find(u"ABE"_s);
  EXPECT_EQ(abe->EuroFaktor(), 1);
  EXPECT_TRUE(abe->Frozen());
  const TCurr* dem = list.Find(u"DEM"_s);
  EXPECT_EQ(dem->EuroFaktor(), 1.95583);
  EXPECT_EQ(dem->CurrShortList(), u"DM\nD-Mark"_s);
  EXPECT_EQ(list.SysCurr()->CurrDecimals(), 2);

  // A factor written under decimal point settings reads the same under the German ones.
  SetProgramFormatSettings(FormatSettings::Invariant());
  auto written = EmptyIni();
  list.WriteToIni(*written);
  SetProgramFormatSettings(FormatSettings::German());
  TCurrList other;
  other.ReadFromIni(*written);
  EXPECT_EQ(other.Find(u"ABD"_s)->EuroFaktor(), 1.5);

  TCurrList::WriteEuroShort(*ini, false);
  EXPECT_EQ(ini->ReadString(u"EUR"_s, u"Short"_s, {}), u"EUR;€;Euro"_s);
}

TEST_F(CurrTest, MainListDrivesTheProgramSettingsOnly) {
  TCurrList::FreeMain();  // the start-up's list; made again below from these settings
  FormatSettings settings = FormatSettings::German();
  settings.CurrencyString = u"EUR"_s;
  SetProgramFormatSettings(settings);
  TCurrList::CreateMain();
  TCurrList& main = CurrList();
  EXPECT_TRUE(main.IsMain());
  EXPECT_EQ(main.SysCurr()->CurrShort(), u"EUR"_s);
  TCurr* usd = main.Force(u"USD"_s);
  // Activating an entry of the main list copies its sign into the program settings; deactivating
  // it makes the system currency active again and copies that one's sign.
  usd->SetActive(true);
  EXPECT_EQ(ProgramFormatSettings().CurrencyString, u"$"_s);
  usd->SetEPDecimals(3);
  EXPECT_EQ(EPCurrencyDecimals(), 3);
  usd->SetCurrDecimals(1);
  EXPECT_EQ(ProgramFormatSettings().CurrencyDecimals, 1);
  EXPECT_EQ(EPCurrencyDecimals(), 3);  // the implied change is not passed on
  usd->SetActive(false);
  EXPECT_EQ(main.Active(), main.SysCurr());
  EXPECT_EQ(ProgramFormatSettings().CurrencyString, u"EUR"_s);

  TCurrList side;  // another list never touches the settings
  side.Force(u"GBP"_s)->SetActive(true);
  EXPECT_EQ(ProgramFormatSettings().CurrencyString, u"EUR"_s);

  main.Force(u"GBP"_s)->SetActive(true);
  // GBP is still active here, so freeing the list has to put the system currency's sign and
  // decimals back. The list is gone afterwards, and the checks below use free functions in place
  // of the reference.
  TCurrList::FreeMain();
  EXPECT_FALSE(CurrListExists());
  EXPECT_THROW((void)CurrList(), Exception);  // never made on first use
  EXPECT_EQ(ProgramFormatSettings().CurrencyString, u"EUR"_s);
  EXPECT_EQ(EPCurrencyDecimals(), 2);
}

TEST(CurrFct, UnitFunctions) {
  EXPECT_EQ(GetCurrISOOrSys(u"usd"_s), u"USD"_s);
  EXPECT_EQ(GetCurrISOOrSys(u"US$"_s), u"SYS"_s);
  EXPECT_EQ(GetCurrISOOrSys(u"EURO"_s), u"SYS"_s);
  // Only the form counts, three capitals from A to Z. ABC passes although the currency tables do
  // not have it.
  EXPECT_TRUE(IsISOCode(u"ABC"_s));
  EXPECT_FALSE(IsISOCode(u"AbC"_s));
  EXPECT_FALSE(IsISOCode(u"ÄBC"_s));
}
