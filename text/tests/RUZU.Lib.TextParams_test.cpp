/*
 * Covers what the text parameter classes share (the registry, copying between sets, GAEB 90 and
 * GAEB 2000 conversion) and then TStdTextParams, whose gaps are the quoted places in a text, one
 * per line. A set gets its entries by AddVarNr, Init or a folder, and an entry's index ties it to
 * the gap at the same position. Values flow from the set into strings, editors, RTF or GAEB lines
 * and back through the extract calls. Option saving and the first automatic number are static
 * settings, so the fixture sets or restores them around each test.
 */
#include "text/RUZU.Lib.TextParams.h"

#include <gtest/gtest.h>

#include "foundation/Utils.XML.Simple.h"
#include "testsupport/TestSupport.h"
#include "text/Initialize.h"
#include "text/RUZU.Lib.TextParams.Std.h"
#include "text/Utils.RTF.Std.h"
#include "text/Utils.Text.Access.Strings.h"
#include "text/Utils.Text.Access.h"

using namespace Qt::StringLiterals;

namespace {

class TextParams : public testing::Test {
 protected:
  void SetUp() override {
    text::initialize();
    // With saving off, PosOpts gives an empty string, and the comparisons of option strings below
    // would fail.
    TStdTextParams::SetSavePosOpts(true);
  }
  void TearDown() override {
    TStdTextParams::SetSavePosOpts(false);
    // One test moves the start number; without the reset, automatic numbers in later tests would
    // no longer begin at 60.
    TStdTextParams::SetVarStart(60);
    text::finalize();
  }
  // A set of text additions with entries (number, bidder) in order.
  static std::unique_ptr<TStdTextParams> Set(std::initializer_list<std::pair<const char*, bool>> entries) {
    auto set = std::make_unique<TStdTextParams>();
    for (const auto& [nr, bidder] : entries) set->AddVarNr(QString::fromLatin1(nr), bidder);
    return set;
  }
};

// Type names are found regardless of case, and an empty or unknown name gives null.
TEST_F(TextParams, RegistryFindsKindsByTypeName) {
  const TTextParamsClass* stt = TTextParams::FindForType(u"stt"_s);
  ASSERT_NE(stt, nullptr);
  EXPECT_EQ(stt->class_name, u"TStdTextParams"_s);
  EXPECT_EQ(TTextParams::FindForType(QString()), nullptr);
  EXPECT_EQ(TTextParams::FindForType(u"XYZ"_s), nullptr);
  // The class is already known at this point; registering it again must not produce a second entry
  // for "STT".
  RegisterTextParamsClass(TStdTextParams::Class());
  int count = 0;
  for (const TTextParamsClass& c : RegisteredTextParamsClasses()) count += c.type_name == u"STT"_s ? 1 : 0;
  EXPECT_EQ(count, 1);
  // after start-up a new set numbers its first automatic gap 60
  auto set = TTextParams::CreateForType(u"Stt"_s);
  ASSERT_NE(set, nullptr);
  set->Init(u"Farbe 'rot'"_s);
  EXPECT_EQ(set->GetVarNr(0), u"60"_s);
}

// Comparison is by numeric value after trimming: "012" and " 12b " both find 12. A trailing A or B
// is accepted as a role letter and does not have to match the entry's role, but C makes the text
// no number.
TEST_F(TextParams, IndexOfComparesNumbers) {
  auto set = Set({{"10", true}, {"12", false}});
  struct Case {
    const char* nr;
    int index;
  };
  const Case cases[] = {{"12", 1}, {"12A", 1}, {" 12b ", 1}, {"012", 1}, {"12C", -1}, {"", -1}, {"13", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nr);
    EXPECT_EQ(set->IndexOf(QString::fromLatin1(c.nr)), c.index);
  }
}

TEST_F(TextParams, EntriesAndCopies) {
  auto set = Set({{"", true}, {"", false}});
  // SetTrueEntry stores the value unchanged. Dots, blanks, underscores and apostrophes are mere
  // filling, so the entry does not count as having text.
  set->SetTrueEntry(0, TStdTextParams::TEntry{true, {}, u". _ '"_s, {}});
  EXPECT_FALSE(set->GetIsTextInEntry(0));
  set->SetEntry(0, u". _ '"_s);
  // Apostrophes delimit gaps in the text, so SetEntry turns one inside a value into a double
  // quote; otherwise the value would end its gap early.
  EXPECT_EQ(set->GetEntry(0), u". _ \""_s);
  set->SetEntry(1, u"Jo's"_s);
  EXPECT_EQ(set->GetEntry(1), u"Jo\"s"_s);
  set->SetEntry(0, u"{\\rtf1 x\\'e4\\par}"_s);  // an RTF escape keeps its apostrophe
  // The closing \par is removed, so that inserting the value does not break the line.
  EXPECT_EQ(set->GetEntry(0), u"{\\rtf1 x\\'e4}"_s);
  EXPECT_TRUE(set->GetIsTextInEntry(0));
  EXPECT_EQ(set->BidderEntryCount(), 1);
  EXPECT_TRUE(set->BidderEntrysModified());

  int modified = 0;
  set->OnModify = [&modified](TTextParams&) { ++modified; };
  auto copy = set->Clone();
  ASSERT_NE(copy, nullptr);
  // A clone starts unmodified even though its source has been changed.
  EXPECT_FALSE(copy->Modified());
  EXPECT_EQ(copy->GetEntry(1), u"Jo\"s"_s);

  // bidder-only copies go by number and role
  auto target = Set({{"61", false}, {"60", true}});
  EXPECT_EQ(target->AssignEqual(set.get(), true), 1);
  EXPECT_EQ(target->GetEntry(1), u"{\\rtf1 x\\'e4}"_s);
  EXPECT_EQ(target->GetEntry(0), u""_s);
  EXPECT_EQ(target->AssignEqual(nullptr, false), 0);

  TTextParts parts(2);
  parts[0].Complement = true;
  parts[0].Bidder = true;
  parts[0].KNr = 60;
  parts[0].Body = u"aus Teil"_s;
  // Not being marked as a complement, this part is passed over, and the call below reports one
  // assignment.
  parts[1].Body = u"kein Ergänzungsteil"_s;
  EXPECT_EQ(target->AssignTextParts(parts, false), 1);
  EXPECT_EQ(target->GetEntry(1), u"aus Teil"_s);
}

// Full lines are checked: a long-text line has 5 characters of prefix and 55 of text, 60 in all,
// and a short-text line has 2 and 70, 72 in all. The text of 150 characters forces a wrap in both.
TEST_F(TextParams, BaseGAEB90Lines) {
  const QString text = QString(u"Wort "_s).repeated(30);
  struct Case {
    bool short_text;
    bool bidder_only;
    const char* prefix;
    int width;
  };
  const Case cases[] = {{false, false, "26   ", 55}, {true, false, "25", 70}, {false, true, "", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    TStdTextParams none;  // without entries the base lines
    const QByteArray out = none.BuildGAEB90Text(text, c.short_text, c.bidder_only, 0);
    if (c.bidder_only) {
      EXPECT_TRUE(out.isEmpty());
      continue;
    }
    EXPECT_TRUE(out.endsWith("\r\n"));
    // The closing line break is cut off first, or split would deliver an empty last line without a
    // prefix. The other lines still carry their '\r'.
    for (const QByteArray& line : out.chopped(2).split('\n')) {
      const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
      EXPECT_TRUE(l.startsWith(c.prefix)) << l.constData();
      EXPECT_EQ(l.size(), qsizetype(strlen(c.prefix)) + c.width) << l.constData();
    }
  }
}

// A mark "[TB12 Menge [v] ]" is taken apart into caption, value and tail, and its number is
// reported as "12B". With the flag set, the value is put between apostrophes, which makes it a gap
// for the other calls.
TEST_F(TextParams, GAEB2000ComplementMarks) {
  struct Case {
    const char* in;
    bool mark;
    const char* out;
    const char* numbers;
  };
  const Case cases[] = {
      {"[TB12 Menge [v] ]", false, " Menge v ", "12B"},
      {"[TB12 Menge [v] ]", true, " Menge 'v' ", "12B"},
      {"[TA3 L\xc3\xa4nge [ ] m]", true, " L\xc3\xa4nge ' ' m", "3A"},
      {"[TB1 a [b] ]c", false, " a b \r\nc", "1B"},
      {"[TA2 x ['it's'] ]", true, " x 'it\"s' ", "2A"},
      // broken marks stay
      {"[TB5 Menge [v", false, "[TB5 Menge [v", ""},
      {"[TX5 a [b] ]", false, "[TX5 a [b] ]", ""},
      {"[TB a [b] ]", false, "[TB a [b] ]", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    QString text = QString::fromUtf8(c.in);
    EXPECT_EQ(TTextParams::GAEB2000TextKNr(text, c.mark), QString::fromUtf8(c.numbers));
    EXPECT_EQ(text, QString::fromUtf8(c.out));
  }
  QString text = u"Satz\r\n[TB12 Menge [v] ]"_s;
  const auto infos = TTextParams::GAEB2000TextVarInfos(text, false);
  ASSERT_EQ(infos.size(), 1u);
  // Lines and columns count from 1 and refer to the text after the marks are removed. The second
  // line is then " Menge v ", with the blank in column 1, "v" in column 8 and the last blank in
  // column 9.
  EXPECT_EQ(infos[0].LineSpeechBegin, 2);
  EXPECT_EQ(infos[0].ColumnSpeechBegin, 1);
  EXPECT_EQ(infos[0].ColumnVarBegin, 8);
  EXPECT_EQ(infos[0].ColumnVarEnd, 8);
  EXPECT_EQ(infos[0].ColumnSpeechEnd, 9);
}

// --- text additions ---

TEST_F(TextParams, StdInitScansOneGapPerLine) {
  TStdTextParams set;
  // Zero means success. The second line holds two quoted places but counts as one gap, which gives
  // two entries in all, and Init makes them bidder entries.
  EXPECT_EQ(set.Init(u"Farbe 'rot'\r\nMaß 'x' und 'y'"_s), 0);
  EXPECT_EQ(set.EntryCount(), 2);
  EXPECT_TRUE(set.GetIsBidderEntry(1));
  // An apostrophe without a partner is an error, and the entries of the previous scan are gone
  // afterwards.
  EXPECT_EQ(set.Init(u"Farbe 'rot"_s), 1);
  EXPECT_EQ(set.EntryCount(), 0);
  EXPECT_EQ(set.InitRTF("{\\rtf1\\ansi a 'b'\\par c 'd'}"), 0);
  EXPECT_EQ(set.EntryCount(), 2);
}

TEST_F(TextParams, StdNumbersAndPosOpts) {
  auto set = Set({{"", true}, {"12", true}, {"", true}});
  EXPECT_EQ(set->GetVarNr(0), u"60"_s);
  EXPECT_EQ(set->GetVarNr(1), u"12"_s);
  // An automatic number is one more than that of the entry before it: 12 is followed by 13, not by
  // 62. The first entry falls back to the start number 60.
  EXPECT_EQ(set->GetVarNr(2), u"13"_s);
  EXPECT_EQ(set->GetVarNr(3), u""_s);

  // Unnumbered bidder entries are the default and need no option string. As soon as something
  // differs, entries are written as number;role;GUID, separated by "|", with empty trailing fields
  // left out.
  EXPECT_EQ(Set({{"", true}, {"", true}, {"", true}})->PosOpts(), u""_s);
  EXPECT_EQ(Set({{"", false}, {"", false}, {"", false}})->PosOpts(), u"V=;0|;0|;0"_s);
  auto read = Set({{"", true}, {"", true}});
  // The foreign line "X=1" is skipped and the "V=" line is still found.
  read->SetPosOpts(u"X=1\nV=61;1;g-1|;0"_s);
  EXPECT_EQ(read->TrueEntry(0), (TStdTextParams::TEntry{true, u"61"_s, {}, u"g-1"_s}));
  EXPECT_FALSE(read->GetIsBidderEntry(1));
  TStdTextParams::SetSavePosOpts(false);
  EXPECT_EQ(read->PosOpts(), u""_s);

  struct Case {
    int value, result;
  };
  // The start number is held within 1 to 90: 0 becomes 1 and 95 becomes 90.
  for (const Case& c : {Case{0, 1}, Case{95, 90}, Case{60, 60}}) {
    TStdTextParams::SetVarStart(c.value);
    EXPECT_EQ(TStdTextParams::GetVarStart(), c.result) << c.value;
  }
  TStdTextParams::SetVarStart(60);
  EXPECT_EQ(Set({{"", true}, {"x", true}})->GetInvalidGAEB90Nrs(false), u"x"_s);
}

TEST_F(TextParams, StdReplaceSelectAndExtractThroughAnAccessor) {
  const QString text = u"Farbe 'rot'\r\nMaß 'x' und 'y'\r\nEnde"_s;
  auto set = Set({{"", false}, {"", true}});
  set->SetEntry(0, u"grün"_s);
  set->SetEntry(1, u"10 cm"_s);
  QString replaced = text;
  EXPECT_EQ(set->ReplaceEntries(replaced, true), 1);
  // The bidder-only call leaves 'rot' alone, and 'y' stays because the line's first quoted place
  // is its gap.
  EXPECT_EQ(replaced, u"Farbe 'rot'\r\nMaß '10 cm' und 'y'\r\nEnde"_s);

  auto container = CreateRTFEditor();
  auto ed = TTextAccessor::CreateAccessor(container.get(), true, false);
  ed->SetText(text);
  // From here on the editor holds the replaced text, on which the selections and the extraction
  // below depend.
  EXPECT_EQ(set->ReplaceEntries(*ed, false), 2);
  EXPECT_EQ(ed->Text(), u"Farbe 'grün'\r\nMaß '10 cm' und 'y'\r\nEnde"_s);
  ASSERT_TRUE(set->SelectEntry(*ed, 1, false));
  EXPECT_EQ(ed->SelText(), u"10 cm"_s);
  EXPECT_EQ(set->IsEntrySelected(*ed), 1);
  ASSERT_TRUE(set->SelectEntry(*ed, 1, true));
  EXPECT_EQ(ed->SelText(), u"Maß '10 cm' und 'y'"_s);
  EXPECT_FALSE(set->SelectEntry(*ed, 2, false));
  EXPECT_EQ(set->GetSpeech(*ed, 1), u"Maß "_s);
  EXPECT_EQ(set->GetSpeech(text, 0), u"Farbe "_s);
  // Line indexes start at 0, so this is "Ende", a line without a gap.
  ed->SetSelStart(ed->LineIndex(2));
  EXPECT_EQ(set->IsEntrySelected(*ed), -1);

  auto fresh = Set({{"", false}, {"", true}});
  EXPECT_EQ(fresh->ExtractEntries(*ed, true), 1);
  // Values taken from the editor arrive as RTF and are converted before the comparison.
  EXPECT_EQ(RTFToText(fresh->GetEntry(1), true), u"10 cm"_s);
  EXPECT_EQ(fresh->GetEntry(0), u""_s);

  // The string form takes plain text and RTF alike.
  QByteArray rtf = "{\\rtf1\\ansi Farbe 'rot'\\par}";
  EXPECT_EQ(set->ReplaceEntries(rtf, false), 1);
  EXPECT_EQ(RTFToTextA(rtf, true), u"Farbe 'grün'"_s);
}

TEST_F(TextParams, StdTextPartsAndReduce) {
  auto container = CreateRTFEditor();
  auto ed = TTextAccessor::CreateAccessor(container.get(), true, false);
  ed->SetText(u"Kopf\r\nFarbe 'rot' hell\r\nMitte\r\nMaß 'x'\r\nFuß"_s);
  auto set = Set({{"", false}, {"", true}});
  // Each line yields one part here. A line with a gap is split into caption, body and tail, and
  // the others carry their text in the body alone, so the part index equals the line index.
  const TTextParts parts = set->GetTextParts(*ed, false);
  ASSERT_EQ(parts.size(), 5u);
  EXPECT_EQ(parts[0].Body, u"Kopf"_s);
  EXPECT_TRUE(parts[1].Complement);
  EXPECT_EQ(parts[1].Caption, u"Farbe "_s);
  EXPECT_EQ(parts[1].Body, u"rot"_s);
  EXPECT_EQ(parts[1].Tail, u" hell"_s);
  EXPECT_EQ(parts[1].KNr, 60);
  EXPECT_FALSE(parts[1].Bidder);
  EXPECT_EQ(parts[3].KNr, 61);
  EXPECT_TRUE(parts[3].Bidder);
  EXPECT_EQ(parts[4].Body, u"Fuß"_s);
  EXPECT_EQ(set->GetTextParts(*ed, true).size(), 1u);

  set->SetEntry(1, u"5 m"_s);
  // Reducing to the bidder's part changes both sides: the editor keeps the one bidder line with
  // its value filled in, and the set loses the other entry, so indexes still match the text.
  set->Reduce(*ed, true);
  EXPECT_EQ(ed->Text(), u"Maß '5 m'"_s);
  EXPECT_EQ(set->EntryCount(), 1);

  auto empty = Set({{"", true}});
  ed->SetText(u"a 'b'"_s);
  // The bidder entry has no value, so neither its line nor its entry survives.
  empty->Reduce(*ed, true);
  EXPECT_TRUE(ed->Text().isEmpty());
  EXPECT_EQ(empty->EntryCount(), 0);
}

TEST_F(TextParams, StdBuildRTFMarksGapsWithBookmarks) {
  auto container = CreateRTFEditor();
  auto ed = TTextAccessor::CreateAccessor(container.get(), true, false);
  ed->SetText(u"Farbe 'rot'\r\nMaß 'x' m"_s);
  auto set = Set({{"", false}, {"7h", true}});  // a number from a file: only letters and digits other than "h"
  bool ta = false, tb = false;
  const QByteArray rtf = set->BuildRTF(*ed, ta, tb, false);
  EXPECT_TRUE(ta);
  EXPECT_TRUE(tb);
  // The outer bookmark spans the whole line with its caption and carries the role letter, while
  // the inner one covers just the value. For "7h" the "h" is left out of the name, giving TB7.
  for (const char* group : {"{\\bkmkstart TA60}Farbe {\\bkmkstart Feld60}rot{\\bkmkend Feld60}{\\bkmkend TA60}",
                            "{\\bkmkstart TB7}", "{\\bkmkend TB7}"}) {
    EXPECT_TRUE(rtf.contains(group)) << group << "\n" << rtf.constData();
  }
  EXPECT_FALSE(rtf.contains("hhbkmk")) << rtf.constData();
  // The apostrophes give way to the bookmarks, which do not show up as text.
  EXPECT_EQ(RTFToTextA(rtf, true), u"Farbe rot\r\nMaß x m"_s);
}

TEST_F(TextParams, StdFolderFormsRoundTrip) {
  auto set = Set({{"61", true}, {"", false}});
  set->SetEntry(0, u"Wert <1>"_s);
  set->SetGUIDs(1, u"{guid}"_s);
  auto root = TXMLNode::Create();
  root->SetNodeType(ntElement);
  root->SetNodeName(u"params");
  set->WriteToFolder(TTextParamsFolder{root.get(), nullptr}, false);
  set->WriteToFolder(TTextParamsFolder{root.get(), nullptr}, false);  // replaces the first
  TStdTextParams read;
  ASSERT_TRUE(read.ReadFromFolder(TTextParamsFolder{root.get(), nullptr}));
  // Two writes must still give two entries; appending would have given four.
  ASSERT_EQ(read.EntryCount(), 2);
  EXPECT_EQ(read.TrueEntry(0), set->TrueEntry(0));
  EXPECT_EQ(read.TrueEntry(1), set->TrueEntry(1));

  set->WriteToFolder(TTextParamsFolder{root.get(), nullptr}, true);
  ASSERT_TRUE(read.ReadFromFolder(TTextParamsFolder{root.get(), nullptr}));
  EXPECT_EQ(read.EntryCount(), 1);  // bidder entries only

  auto other = TXMLNode::Create();
  EXPECT_FALSE(read.ReadFromFolder(TTextParamsFolder{other.get(), nullptr}));
  // With neither an XML node nor a folder to read from, the call fails cleanly by returning false.
  EXPECT_FALSE(read.ReadFromFolder(TTextParamsFolder{}));
}

TEST_F(TextParams, StdGAEB90LinesOfABidderGap) {
  const QString value = u"eins zwei drei vier fünf sechs sieben acht neun zehn elf zwölf dreizehn vierzehn"_s;
  const QString text = u"Vorher "_s + u"'"_s + value + u"'"_s + u"\r\nAnbieter 'x'"_s;
  auto set = Set({{"", true}, {"", false}});
  const QByteArray lines = set->BuildGAEB90Text(text, false, false, 40);
  const QList<QByteArray> all = lines.split('\n');
  ASSERT_GE(all.size(), 4);
  EXPECT_FALSE(lines.endsWith("\r\n"));
  int marked = 0;
  // The last line is left out of the count because it belongs to the second gap and is checked on
  // its own below.
  for (qsizetype i = 0; i + 1 < all.size(); ++i) {
    if (all[i].startsWith("2660B")) ++marked;
  }
  EXPECT_EQ(marked, 3);
  EXPECT_TRUE(all[0].startsWith("2660B") && all[0].contains('\''));
  EXPECT_TRUE(all.last().startsWith("2661A"));

  const QByteArray bidder = set->BuildGAEB90Text(text, false, true, 40);
  for (const QByteArray& line : bidder.split('\n')) EXPECT_TRUE(line.startsWith("2660B")) << line.constData();
  // The opening and closing apostrophe appear once each, not on every wrapped line; that is how
  // reading back can tell where the value begins and ends.
  EXPECT_EQ(bidder.count('\''), 2);

  // the bid's lines give the value back; other lines stay
  const QString rest = set->ExtractGAEB_90_84_Vars(QString::fromLatin1(lines) + u"\r\n2699B 'fremd'"_s);
  EXPECT_EQ(rest.count(u"\r\n"_s), 1);
  EXPECT_TRUE(rest.startsWith(u"2661A"_s));
  EXPECT_EQ(set->GetEntry(0).simplified(), value);
}

}  // namespace
