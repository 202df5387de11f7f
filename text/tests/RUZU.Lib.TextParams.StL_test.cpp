/*
 * Exercises TStLNo, a library number with several written forms, and TStLParams, a set of
 * K-numbered gaps that belongs to such a number. The number tests parse one form and compare what
 * the other forms give. The set tests add gaps through AddKNr or Init, push their values into
 * plain text, an editor, RTF, GAEB 90 lines or a folder, and in part read them back. Each test
 * runs between text::initialize and text::finalize, called by the fixture or, in the last test, by
 * the test itself.
 */
#include "text/RUZU.Lib.TextParams.StL.h"

#include <gtest/gtest.h>

#include "foundation/DateTime.h"
#include "foundation/Utils.XML.Simple.h"
#include "foundation/tests/HierParsTestParser.h"
#include "testsupport/TestSupport.h"
#include "text/Initialize.h"
#include "text/RUZU.Lib.TextParams.Std.h"
#include "text/Utils.RTF.Std.h"
#include "text/Utils.Text.Access.h"

using namespace Qt::StringLiterals;

namespace {

class StLParams : public testing::Test {
 protected:
  void SetUp() override { text::initialize(); }
  void TearDown() override {
    // The hook is global, so a clock pinned by one test would still be in force in the next one.
    SetNowHook(nullptr);
    text::finalize();
  }
  // Results of AddKNr are dropped here. A number that is rejected, or whose first two characters
  // are already present, adds no entry, and later indexes then differ from the positions in the
  // list.
  static std::unique_ptr<TStLParams> Set(const char* lib_no, std::initializer_list<const char*> knrs) {
    auto set = std::make_unique<TStLParams>();
    set->SetLibNo(QString::fromLatin1(lib_no));
    for (const char* k : knrs) set->AddKNr(QString::fromLatin1(k));
    return set;
  }
};

// The kind follows from the value of the LB: "34" is padded to "034" before it is stored, while a
// blank becomes empty and has no known kind. Four digits or letters are kept as given but stay
// stUnknown.
TEST_F(StLParams, NumberKindsFromTheLB) {
  struct Case {
    const char* lb;
    const char* stored;
    TStLType type;
  };
  const Case cases[] = {{"34", "034", stSTLB},  {"650", "650", stSTLBZ},     {"950", "950", stRLK},
                        {"150", "150", stSTLK}, {"1000", "1000", stUnknown}, {"abc", "abc", stUnknown},
                        {" ", "", stUnknown}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lb);
    TStLNo no;
    no.SetLB(QString::fromLatin1(c.lb));
    EXPECT_EQ(no.FLB, QString::fromLatin1(c.stored));
    EXPECT_EQ(no.FTyp, c.type);
  }
}

TEST_F(StLParams, NumberForms) {
  TStLNo no;
  no.SetLibNo(u"04/12/034.120.10"_s);
  EXPECT_EQ(no.Month, u"04"_s);
  EXPECT_EQ(no.Year, u"12"_s);
  EXPECT_EQ(no.FLB, u"034"_s);
  EXPECT_EQ(no.T, QStringList({u"120"_s, u"10"_s}));
  EXPECT_EQ(no.GetLibNo(), u"04/12/034.120.10"_s);
  EXPECT_EQ(no.GetCompactNo(), u"04/1203412010"_s);
  // The GAEB form has fixed columns: "12", "034", "120" and "10" fill ten places, six blanks
  // follow, and the version stands in place 17. The month has no column, so the number read back
  // starts with the year.
  no.FVersion = u"2"_s;
  EXPECT_EQ(no.GetGAEBNo(), u"1203412010      2"_s);
  TStLNo back;
  back.SetGAEBNo(no.GetGAEBNo());
  EXPECT_EQ(back.GetLibNo(), u"12/034.120.10"_s);
  EXPECT_EQ(back.FVersion, u"2"_s);
  TStLNo compact;
  compact.SetCompactNo(u"04/1203412010"_s);
  EXPECT_EQ(compact.GetLibNo(), u"04/12/034.120.10"_s);

  // This kind has neither month nor year. Its compact form marks that with a leading blank and
  // another one before the last part, and its GAEB form is empty, so a round trip works through
  // the compact form alone.
  TStLNo stut;
  stut.SetLibNo(u"1.23.4567"_s);
  EXPECT_EQ(stut.FTyp, stStutLB);
  EXPECT_EQ(stut.GetCompactNo(), u" 123 4567"_s);
  EXPECT_EQ(stut.GetGAEBNo(), u""_s);
  EXPECT_EQ(stut.GetLibNo(), u"1.23.4567"_s);
  TStLNo old;
  old.SetCompactNo(u" 123 4567"_s);
  EXPECT_EQ(old, stut);

  // Without a year in front the text is no number, and the object must stay equal to a fresh one
  // instead of being half filled.
  TStLNo none;
  none.SetLibNo(u"034.120"_s);
  EXPECT_EQ(none, TStLNo());
  EXPECT_FALSE(none.IsValid());
}

TEST_F(StLParams, NumberBuiltPartByPartAndCompactNumbersFormatted) {
  TStLNo no;
  no.FTyp = stRLK;
  no.T << u"99"_s;
  // The kind and the part "99" set above must both vanish, or the number would come out with a
  // stray part before 120.
  no.Create(u"04/12/034"_s, u"3"_s);  // clears what was there
  no.AddT(u"120"_s);
  no.AddT(u"10"_s);
  EXPECT_EQ(no.FTyp, stSTLB);
  EXPECT_EQ(no.GetLibNo(), u"04/12/034.120.10"_s);
  EXPECT_EQ(no.GetGAEBNo(), u"1203412010      3"_s);
  TStLNo stut;
  stut.Create(u"1.23.4567"_s, u""_s);
  EXPECT_EQ(stut.FTyp, stStutLB);

  struct Case {
    const char* compact;
    const char* formatted;
  };
  const Case cases[] = {
      {"04/1203412010", "04/12/034.120.10"}, {"1203412010", "12/034.120.10"}, {" 123 4567", "1.23.4567"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.compact);
    EXPECT_EQ(TStLNo::CorvanToFMTNo(QString::fromLatin1(c.compact)), QString::fromLatin1(c.formatted));
  }
}

// Two-digit years switch century between 70 and 71: "70" gives 2070 and "71" gives 1971, while
// four digits are taken as they are. The day is the first of the month.
TEST_F(StLParams, EditionDateOfTheNumber) {
  struct Case {
    const char* month;
    const char* year;
    bool ok;
    int y, m;
  };
  const Case cases[] = {{"04", "12", true, 2012, 4},   {"12", "70", true, 2070, 12}, {"1", "71", true, 1971, 1},
                        {"02", "2012", true, 2012, 2}, {"13", "12", false, 0, 0},    {"0", "12", false, 0, 0},
                        {"", "12", false, 0, 0},       {"04", "", false, 0, 0},      {"x", "12", false, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.month) + "/" + c.year);
    TStLNo no;
    no.Month = QString::fromLatin1(c.month);
    no.Year = QString::fromLatin1(c.year);
    // A start value that no valid case yields shows whether a failed call wrote to the date.
    TDateTime date = -1;
    EXPECT_EQ(no.TryGetDate(date), c.ok);
    if (c.ok) {
      EXPECT_EQ(date, EncodeDate(c.y, c.m, 1));
    } else {
      EXPECT_EQ(date, -1);  // left alone
    }
  }
}

TEST_F(StLParams, KNumberSourceIsKeptClassWide) {
  EXPECT_FALSE(TStLParams::GetKVarNrsProc());
  TStLParams::RegisterGetKVarNrsProc([](const QString& lib_no) { return lib_no + u"\n601"_s; });
  ASSERT_TRUE(TStLParams::GetKVarNrsProc());
  EXPECT_EQ(TStLParams::GetKVarNrsProc()(u"x"_s), u"x\n601"_s);
  // The source is static and survives the test, so it has to be unregistered for the first
  // expectation to hold when the tests are repeated in one process.
  TStLParams::RegisterGetKVarNrsProc(nullptr);
  EXPECT_FALSE(TStLParams::GetKVarNrsProc());
}

TEST_F(StLParams, YearFullFollowsTheWindowAndThePinnedClock) {
  // With the clock fixed in 2026, "99" has to resolve to 1999; the result must not depend on the
  // day the tests run.
  SetNowHook([] { return EncodeDate(2026, 6, 1); });
  auto set = Set("04/12/034.120.10", {});
  EXPECT_EQ(set->YearFull(), 2012);
  set->SetYear(u"99"_s);
  EXPECT_EQ(set->YearFull(), 1999);
  set->SetYear(u"1980"_s);
  EXPECT_EQ(set->YearFull(), 1980);
  set->SetYear(u"x"_s);
  EXPECT_EQ(set->YearFull(), -1);
}

TEST_F(StLParams, KNumbersAndRoles) {
  TStLParams set;
  EXPECT_EQ(set.AddKNr(u"601"_s), 0);
  // Entries are matched by the two-character number without the role, so "60B" finds the entry
  // made by "601" and returns its index 0. That entry keeps its first spelling.
  EXPECT_EQ(set.AddKNr(u"60B"_s), 0);
  EXPECT_EQ(set.GetFullKNr(0), u"601"_s);
  EXPECT_EQ(set.AddKNr(u"6"_s), -1);
  EXPECT_EQ(set.AddKNr(u"6 1"_s), -1);

  struct Case {
    const char* knr;
    bool bidder;
  };
  // The third character decides the role: 1, 2 or B makes a bidder entry. A bare number, another
  // digit or a fourth character does not.
  const Case cases[] = {{"601", true}, {"602", true}, {"60B", true}, {"60", false}, {"603", false}, {"6010", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.knr);
    TStLParams one;
    one.AddKNr(QString::fromLatin1(c.knr));
    EXPECT_EQ(one.GetIsBidderEntry(0), c.bidder);
  }
  auto pos = Set("04/12/034.120.10", {"601", "62"});
  EXPECT_EQ(pos->PosOpts(), u"StL=04/12/034.120.10\nK=601|62"_s);
  pos->SetGUIDs(1, u"g2"_s);
  pos->AddKNrShort(u"70"_s);
  auto read = Set("04/12/034.120.10", {});
  // GUIDs and short-text numbers travel in the option string along with the K-numbers, so a set
  // with the same library number can be restored from it.
  read->SetPosOpts(pos->PosOpts());
  EXPECT_EQ(read->PosOpts(), pos->PosOpts());
  EXPECT_EQ(read->IndexOf(u"62A"_s), 1);
  EXPECT_EQ(read->GetGUIDs(1), u"g2"_s);
}

TEST_F(StLParams, InitNumbersGapsOfStutLBTextsUpTo99) {
  // Regression: gap 41 and later got three-digit K-numbers that read as roles.
  auto stut = Set("1.23.4567", {});
  EXPECT_EQ(stut->Init(u"a 'x' b 'y'"_s), 3);
  EXPECT_EQ(stut->FullKNrs(), u"60\n61\n62"_s);
  // Numbers run from 60 to 99, so 40 entries are the limit although 50 apostrophes offer more
  // gaps. The three entries of the first call are replaced, not kept.
  EXPECT_EQ(stut->Init(QString(50, u'\'')), 40);
  EXPECT_EQ(stut->EntryCount(), 40);
  EXPECT_EQ(stut->GetFullKNr(39), u"99"_s);
  for (int i = 0; i < stut->EntryCount(); ++i) EXPECT_EQ(stut->GetFullKNr(i).size(), 2);

  // For this kind of number the K-numbers are given from outside; Init finds two gaps in the text
  // yet adds nothing and leaves "62" in place.
  auto other = Set("04/12/034.120.10", {"62"});
  EXPECT_EQ(other->Init(u"'a' 'b'"_s), 0);
  EXPECT_EQ(other->FullKNrs(), u"62"_s);
}

TEST_F(StLParams, PairAndLineScansCountGapsDifferently) {
  auto set = Set("04/12/034.120.10", {"601", "62"});
  set->SetEntry(0, u"A"_s);
  set->SetEntry(1, u"B"_s);
  QString text = u"Maß 'x' und 'y'"_s;
  // The string form goes by pairs of apostrophes, so both gaps of the one line are filled.
  EXPECT_EQ(set->ReplaceEntries(text, false), 2);
  EXPECT_EQ(text, u"Maß 'A' und 'B'"_s);

  auto container = CreateRTFEditor();
  auto ed = TTextAccessor::CreateAccessor(container.get(), true, false);
  ed->SetText(u"Maß 'x' und 'y'"_s);
  ASSERT_TRUE(set->SelectEntry(*ed, 1, false));
  EXPECT_EQ(ed->SelText(), u"y"_s);
  EXPECT_EQ(RTFToText(set->GetSpeech(*ed, 1), false), u"Maß 'x' und "_s);  // native text
  EXPECT_EQ(set->GetTextParts(*ed, false).size(), 1u);
  // The selected "y" belongs to entry 1 by pairs, but this call counts a line as one gap and
  // answers 0. The text parts above follow the same rule.
  EXPECT_EQ(set->IsEntrySelected(*ed), 0);
  bool ta = false, tb = false;
  const QByteArray rtf = set->BuildRTF(*ed, ta, tb, false);
  EXPECT_TRUE(tb);  // "1": a bidder entry with a value
  EXPECT_FALSE(ta);
  // One gap takes two bookmarks, an outer one and one for the value; a second gap on the line
  // would have raised the count to four.
  EXPECT_EQ(rtf.count("bkmkstart"), 2) << rtf.constData();
}

TEST_F(StLParams, FolderFormsRoundTrip) {
  auto set = Set("04/12/034.120.10", {"601", "62", "6310"});
  set->SetEntry(0, u"Wert"_s);
  set->SetEntry(1, u"vom Planer"_s);
  set->SetGUIDs(2, u"g3"_s);
  set->AddKNrShort(u"70"_s);
  set->SetEntryShort(0, u"kurz"_s);
  auto root = TXMLNode::Create();
  root->SetNodeType(ntElement);
  root->SetNodeName(u"params");
  set->WriteToFolder(TTextParamsFolder{root.get(), nullptr}, false);
  TStLParams read;
  ASSERT_TRUE(read.ReadFromFolder(TTextParamsFolder{root.get(), nullptr}));
  EXPECT_EQ(read.PosOpts(), set->PosOpts());
  EXPECT_EQ(read.GetEntry(1), u"vom Planer"_s);
  EXPECT_EQ(read.GetEntryShort(0), u"kurz"_s);

  // bidder-only: the bidder's and the switchable entries, no short text
  set->WriteToFolder(TTextParamsFolder{root.get(), nullptr}, true);
  ASSERT_TRUE(read.ReadFromFolder(TTextParamsFolder{root.get(), nullptr}));
  // "62" is dropped, while "6310" stays as switchable although it is not a bidder entry. Reading
  // into the used object also clears the short entries of the earlier read.
  EXPECT_EQ(read.FullKNrs(), u"601\n6310"_s);
  EXPECT_EQ(read.EntryShortCount(), 0);
  auto empty = TXMLNode::Create();
  EXPECT_FALSE(read.ReadFromFolder(TTextParamsFolder{empty.get(), nullptr}));
}

TEST_F(StLParams, GAEB90LinesOfABidderGapAndTheirReadBack) {
  // The value has 80 characters, so at a width argument of 40 it must wrap.
  const QString value = u"eins zwei drei vier fünf sechs sieben acht neun zehn elf zwölf dreizehn vierzehn"_s;
  const QString text = u"Vorher '"_s + value + u"'\r\nPlaner '' und Satz 'x' Ende"_s;
  auto set = Set("04/12/034.120.10", {"601", "62", "6310"});
  const QByteArray lines = set->BuildGAEB90Text(text, false, false, 40);
  const QList<QByteArray> all = lines.split('\n');
  int bidder_lines = 0;
  // The prefix is made of "26", the K-number 60 and the role letter B, so counting it counts the
  // lines of the first gap.
  for (const QByteArray& l : all) bidder_lines += l.startsWith("2660B") ? 1 : 0;
  EXPECT_EQ(bidder_lines, 3) << lines.constData();
  EXPECT_TRUE(all[0].startsWith("2660B") && all[0].contains('\''));
  EXPECT_FALSE(lines.endsWith("\r\n"));

  const QByteArray bidder = set->BuildGAEB90Text(text, false, true, 40);
  // The switchable "6310", kept by the bidder-only folder form, yields no line here.
  for (const QByteArray& l : bidder.split('\n')) EXPECT_TRUE(l.startsWith("2660B")) << l.constData();
  EXPECT_TRUE(set->BuildGAEB90Text(text, true, true, 0).isEmpty());

  const QString rest = set->ExtractGAEB_90_84_Vars(QString::fromLatin1(lines));
  // Wrapping may leave extra blanks inside the value, hence the comparison after simplified().
  EXPECT_EQ(set->GetEntry(0).simplified(), value);
  EXPECT_FALSE(rest.contains(u"60B"_s));
  EXPECT_TRUE(rest.startsWith(u"2662A"_s));
}

TEST(TextParamsFolders, HierarchicalFormsRoundTrip) {
  text::initialize();
  hierpars_test::TTestParser parser;
  TCustomEntry* folder = parser.AddFolder(u"Params"_s);
  // Both kinds are written to the same folder and must find their own data there again. The "|" in
  // the value matters because the option string separates entries with it.
  TStdTextParams std_set;
  std_set.AddVarNr(u"61"_s, true);
  std_set.AddVarNr(QString(), false);
  std_set.SetEntry(0, u"Wert | mit Strich"_s);
  std_set.SetGUIDs(1, u"g2"_s);
  std_set.WriteToFolder(TTextParamsFolder{nullptr, folder}, false);
  TStLParams stl_set;
  stl_set.SetLibNo(u"04/12/034.120.10"_s);
  stl_set.AddKNr(u"601"_s);
  stl_set.AddKNrShort(u"70"_s);
  stl_set.SetEntry(0, u"lang"_s);
  stl_set.SetEntryShort(0, u"kurz"_s);
  stl_set.WriteToFolder(TTextParamsFolder{nullptr, folder}, false);

  TStdTextParams std_read;
  ASSERT_TRUE(std_read.ReadFromFolder(TTextParamsFolder{nullptr, folder}));
  ASSERT_EQ(std_read.EntryCount(), 2);
  EXPECT_EQ(std_read.TrueEntry(0), std_set.TrueEntry(0));
  EXPECT_EQ(std_read.TrueEntry(1), std_set.TrueEntry(1));
  TStLParams stl_read;
  ASSERT_TRUE(stl_read.ReadFromFolder(TTextParamsFolder{nullptr, folder}));
  EXPECT_EQ(stl_read.PosOpts(), stl_set.PosOpts());
  EXPECT_EQ(stl_read.GetEntry(0), u"lang"_s);
  EXPECT_EQ(stl_read.GetEntryShort(0), u"kurz"_s);
  text::finalize();
}

}  // namespace
