/*
 * Checks the parameter set of catalogue texts: its identifiers, the values entered for its
 * complements, and the ways it is stored and read back, which are record 79 lines, option lines,
 * XML and hierarchical folders, GAEB 90 text and bookmarked RTF. Most tests build a set from the
 * helpers Complement and Property, send it through one of these forms and compare a second set or
 * the resulting text. A complement is an identifier with a negative PropID, or one with a data
 * type, and its places in the text count lines and columns from 1. Entries, numbers and text infos
 * are addressed by the identifier's index in the set, which starts at 0, and not by its PropID.
 * The fixture initializes the text library before each test and finalizes it afterwards.
 */
#include "text/RUZU.Lib.TextParams.DBD.h"

#include <gtest/gtest.h>

#include "foundation/FormatSettings.h"
#include "foundation/Utils.XML.Simple.h"
#include "foundation/tests/HierParsTestParser.h"
#include "text/Initialize.h"
#include "text/RUZU.Lib.TextParams.Std.h"
#include "text/RichDocument.h"
#include "text/Utils.RTF.Std.h"
#include "text/Utils.Text.Access.FmtEditor.h"
#include "text/Utils.Text.Access.Strings.h"
#include "text/Utils.Text.Access.h"

using namespace Qt::StringLiterals;

namespace {

// A complement `nr` with its place in the text.
TDBDIdentifier Complement(int nr, bool bidder, int speech, int line, int col, int end_line, int post_line,
                          int col_post = 0) {
  TDBDTextInfo ti;
  ti.Complement = true;
  ti.Bidder = bidder;
  ti.ID = nr;
  ti.LineBeginSpeech = speech;
  ti.LineBeginCompl = line;
  // The column of the value's first character: in "Dicke: 24 cm" the value starts at column 8.
  // Lead-in and value may start on different lines, which is why the lead-in's line is passed
  // separately.
  ti.ColBeginCompl = col;
  ti.LineEndCompl = end_line;
  ti.LineEndPost = post_line;
  // The column just behind the value, 13 for "24 cm" starting at 8. With the default 0 no tail is
  // placed on that line and the value runs to the line's end.
  ti.ColBeginPost = col_post;
  TDBDIdentifier id;
  id.PropID = static_cast<int16_t>(-nr);
  // The extended form has to be chosen before the text info is set, since the packed form has no
  // room for the place of the tail.
  id.SetExtended(true);
  id.SetTextInfo(ti);
  return id;
}

// Builds the packed form: index and value are stored as they are, also for a negative id, where
// they stand for a complement without readable places of its own. All three are narrowed to 16
// bits, so arguments have to stay within -32768 to 32767.
TDBDIdentifier Property(int id, int idx, int value) {
  TDBDIdentifier p;
  p.PropID = static_cast<int16_t>(id);
  p.PropIdx = static_cast<int16_t>(idx);
  p.PropValue = static_cast<int16_t>(value);
  return p;
}

class DBDParams : public testing::Test {
 protected:
  void SetUp() override { text::initialize(); }
  void TearDown() override { text::finalize(); }
  // Fills the heading fields that labels and record 79 need. The number is a string, so its
  // leading zero counts.
  static void Catalogue(TDBDParams& set, const char* cat = "STLB-Bau") {
    set.SetKatalog(QString::fromLatin1(cat));
    set.SetYear(2023);
    set.SetMonth(4);
    set.SetLBNr(u"012"_s);
    set.SetTLG(5);
  }
};

TEST_F(DBDParams, RegisteredFirstUnderItsTypeName) {
  // The lookup ignores case: the type is registered as "DBD" and found as "dbd".
  const TTextParamsClass* cls = TTextParams::FindForType(u"dbd"_s);
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(cls->class_name, u"TDBDParams"_s);
  EXPECT_EQ(RegisteredTextParamsClasses().front().type_name, u"DBD"_s);
  auto set = TTextParams::CreateForType(u"DBD"_s);
  // The cast below is only valid because the type name creates a TDBDParams, so a null result has
  // to stop the test first.
  ASSERT_NE(set, nullptr);
  EXPECT_TRUE(static_cast<TDBDParams&>(*set).IsComplete());
}

TEST_F(DBDParams, Record79WritesAndReadsBack) {
  TDBDParams set;
  Catalogue(set);
  // The short number is padded to three digits on writing, as the month is to two, so the second
  // set reads "012" where this one was given "12".
  set.SetLBNr(u"12"_s);
  set.AddId(Property(-3, 10012, 2315));
  const QString text = set.GAEBText();
  // The catalogue name fills ten columns after the 79, here eight characters and two blanks. The
  // heading has one line, and each identifier gets a line with PropID behind BM, PropIdx behind
  // BMI and PropValue behind AP.
  EXPECT_EQ(text, u"79STLB-Bau  VJ 2023 VM 04 LB 012 TLG 5\r\n79STLB-Bau  BM -3 BMI 10012 AP 2315\r\n"_s);

  TDBDParams read;
  read.SetGAEBText(text);
  EXPECT_TRUE(read.IsSetFromText());
  EXPECT_EQ(read.Katalog(), u"STLB-Bau"_s);
  EXPECT_EQ(read.Year(), 2023);
  EXPECT_EQ(read.Month(), 4);
  EXPECT_EQ(read.LBNr(), u"012"_s);
  EXPECT_EQ(read.TLG(), 5);
  ASSERT_EQ(read.IDCount(), 1);
  EXPECT_EQ(read.GetIDs(0).PropID, -3);
  EXPECT_EQ(read.GetIDs(0).PropIdx, 10012);
  EXPECT_EQ(read.GetIDs(0).PropValue, 2315);
}

TEST_F(DBDParams, Record79ForeignAndBrokenLines) {
  struct Case {
    QString lines;
    int id_count;
    const char* cat;
    int tlg;
  };
  // The first usable line settles the catalogue, and identifier lines of another one are skipped.
  // That leaves one identifier in the second row, whose lower-case line still matches. An
  // unreadable year does not end the scan, so the TLG behind it is kept.
  const Case cases[] = {
      {u"79          VJ 2023 VM 04 LB 012 TLG 5\r\n"_s, 0, "", 0},  // blank catalogue columns
      {u"79STLB-Bau  VJ 2023 VM 04 LB 012 TLG 5\r\n79Anderer   BM -9 BMI 1 AP 1\r\n"
       u"79stlb-bau  bm -3 bmi 7 ap 8\r\n"_s,
       1, "STLB-Bau", 5},                                                       // other catalogue ignored, case ignored
      {u"79STLB-Bau  VJ x VM 04 LB 012 TLG 5\nBM -1\r\n"_s, 0, "STLB-Bau", 5},  // non-numeric year, line not 79
      {u"79STLB-Bau  VJ 2023 VM 04\r\n"_s, 0, "STLB-Bau", 0},                   // scan ends at the missing LB
      {u"Kein Satz\r\n"_s, 0, "", 0},
  };
  for (const Case& c : cases) {
    TDBDParams set;
    set.SetGAEBText(c.lines);
    EXPECT_EQ(set.IDCount(), c.id_count) << c.lines.toStdString();
    EXPECT_EQ(set.Katalog(), QString::fromLatin1(c.cat)) << c.lines.toStdString();
    EXPECT_EQ(set.TLG(), c.tlg) << c.lines.toStdString();
  }
}

TEST_F(DBDParams, LabelWithTextPartsAndComplementKinds) {
  TDBDParams set;
  Catalogue(set, "STLB-BauZ");
  TDBDIdentifier t1 = Property(10, 1, 1);
  // Both identifiers begin with the part "10"; the label names it once and continues with the "20"
  // of the second.
  t1.T = QStringList{u"10"_s};
  TDBDIdentifier t2 = Property(11, 1, 1);
  t2.T = QStringList{u"10"_s, u"20"_s};
  set.AddId(t1);
  set.AddId(t2);
  set.AddId(Complement(1, true, 1, 1, 5, 1, 1));
  set.AddId(Complement(2, false, 2, 2, 5, 2, 2));
  // TA stands for the complement that is not the bidder's and TB for the bidder's. The closing 5
  // is the TLG, which Display leaves out.
  EXPECT_EQ(set.GetKennung(true), u"STLB-BauZ 2023-04 012.10.20 TA TB 5"_s);
  EXPECT_EQ(set.Display(), u"STLB-BauZ 2023-04 012.10.20 TA TB"_s);
  // The text parts count from 1: index 2 gives "20", and 0 or an index past the last part gives an
  // empty string instead of an error.
  EXPECT_EQ(set.GetTNr(0), QString());
  EXPECT_EQ(set.GetTNr(2), u"20"_s);
  EXPECT_EQ(set.GetTNr(3), QString());
}

TEST_F(DBDParams, PositionOptionsRoundTrip) {
  TDBDParams set;
  Catalogue(set);
  set.SetLB(u"Mauerarbeiten"_s);
  // Three kinds of identifier go through one set: a packed complement, an extended one with a data
  // type, and a plain property. Each has fields the others leave unset, so a mix-up while reading
  // would show.
  TDBDIdentifier packed = Property(-2, 3, 105);
  packed.FGUID = u"{g-1}"_s;
  packed.T = QStringList{u"a"_s, u"b"_s};
  packed.OutlTextPart = true;
  set.AddId(packed);
  TDBDIdentifier ext = Complement(7, true, 3, 4, 12, 5, 6, 9);
  ext.DataType = ctFloat;
  ext.FGUID = u"{g-2}"_s;
  set.AddId(ext);
  set.AddId(Property(55, 1, 2));
  set.SetBPprice(1.5);
  set.SetBPfactor(1.25);
  set.SetBPRepId(3);
  set.SetBPcurrency(u"EUR"_s);

  const QString opts = set.PosOpts();
  EXPECT_FALSE(opts.contains(u"=\n"_s) || opts.endsWith(u'='));  // no pair without a value
  // No region was set, so its key must not appear at all.
  EXPECT_FALSE(opts.contains(u"RGID"_s));
  // Prices are written with a comma as the decimal separator and without closing zeros.
  EXPECT_TRUE(opts.contains(u"BP=1,5\n"_s)) << opts.toStdString();
  EXPECT_TRUE(opts.contains(u"BF=1,25\n"_s));

  TDBDParams read;
  read.SetPosOpts(opts);
  EXPECT_TRUE(read.IsSetFromText());
  // Writing the read set again has to give the same lines, which also covers fields that the loop
  // below does not compare one by one.
  EXPECT_EQ(read.PosOpts(), opts);
  ASSERT_EQ(read.IDCount(), 3);
  for (int i = 0; i < 3; ++i) {
    const TDBDIdentifier a = set.GetIDs(i), b = read.GetIDs(i);
    EXPECT_EQ(b.PropID, a.PropID);
    EXPECT_EQ(b.PropIdx, a.PropIdx);
    EXPECT_EQ(b.PropValue, a.PropValue);
    // The form itself is part of what is stored: a packed identifier must not come back extended,
    // although both could give the same places.
    EXPECT_EQ(b.GetIsExtended(), a.GetIsExtended());
    EXPECT_EQ(b.FGUID, a.FGUID);
    EXPECT_EQ(b.T, a.T);
    EXPECT_EQ(b.OutlTextPart, a.OutlTextPart);
    EXPECT_EQ(b.DataType, a.DataType);
    EXPECT_EQ(read.IDTextInfo(i).LineEndPost, set.IDTextInfo(i).LineEndPost);
    EXPECT_EQ(read.IDTextInfo(i).ColBeginPost, set.IDTextInfo(i).ColBeginPost);
  }
  EXPECT_DOUBLE_EQ(read.BPprice(), 1.5);
  EXPECT_EQ(read.BPcurrency(), u"EUR"_s);

  // non-numeric values read 0, a missing count no identifier
  TDBDParams bad;
  // ID0 is a valid line, but without a readable IDC nothing is expected and it is passed over. BP
  // works differently: its mere presence makes the set one with a price, even though "abc" reads
  // as 0.
  bad.SetPosOpts(u"KAT=X\nY=zwei\nIDC=x\nID0=-1|2\nBP=abc"_s);
  EXPECT_EQ(bad.Year(), 0);
  EXPECT_EQ(bad.IDCount(), 0);
  EXPECT_TRUE(bad.IsBaupreis());
  EXPECT_EQ(bad.BPprice(), 0.0);
}

TEST_F(DBDParams, PriceFormsIgnoreTheProgramSettings) {
  // The settings belong to the whole program, so they are put back at the end; otherwise later
  // tests would run with the separators of the last pass.
  const FormatSettings saved = ProgramFormatSettings();
  for (const bool german : {true, false}) {
    FormatSettings fs = saved;
    fs.DecimalSeparator = german ? u',' : u'.';
    fs.ThousandSeparator = german ? u'.' : u',';
    SetProgramFormatSettings(fs);
    TDBDParams set;
    Catalogue(set);
    set.SetBPprice(1.5);
    // The option lines use a comma and the XML attribute below a point, in both passes. Data
    // written under one setting could not be read under the other if either form followed the
    // program.
    EXPECT_TRUE(set.PosOpts().contains(u"BP=1,5"_s));
    auto root = TXMLNode::Create();
    root->SetNodeType(ntElement);
    root->SetNodeName(u"params");
    // The folder carries an XML node or a hierarchical entry, and the other one stays null. Here
    // the set creates its own "dbd" element below the given node.
    set.WriteToFolder(TTextParamsFolder{root.get(), nullptr}, false);
    EXPECT_EQ(root->SelectNode(u"dbd/cp")->GetAttrValue(u"cp"), u"1.5"_s);
  }
  SetProgramFormatSettings(saved);
}

TEST_F(DBDParams, BuildingPriceReadsWithoutChangingTheSet) {
  TDBDParams set;
  int fired = 0;
  set.OnModify = [&fired](TTextParams&) { ++fired; };
  set.SetModified(false);
  // Resetting the modified flag may call the handler itself, so counting starts after it.
  fired = 0;
  EXPECT_FALSE(set.IsBaupreis());
  EXPECT_FALSE(set.Modified());
  EXPECT_EQ(fired, 0);
  // Asking for a price that does not exist gives an empty record, whose price is null and not 0,
  // and must not create one in the set.
  const TDBDPrice empty = set.BPPriceRec();
  EXPECT_TRUE(empty.Price.IsNull());
  EXPECT_EQ(empty.GroupID, 0);
  TDBDPrice p;
  p.Price = TDouble(12.5);
  p.Caption = u"Nord"_s;
  set.SetBPPriceRec(p);
  EXPECT_TRUE(set.Modified());
  EXPECT_TRUE(set.IsBaupreis());
  EXPECT_EQ(set.RegionCap(), u"Nord"_s);
  // Switching the price off drops its value; the price reads 0 afterwards.
  set.SetIsBaupreis(false);
  EXPECT_EQ(set.BPprice(), 0.0);
}

TEST_F(DBDParams, XMLFolderRoundTripAndBidderCopy) {
  TDBDParams set;
  Catalogue(set);
  set.AddId(Property(12, 1, 3));
  set.AddId(Complement(1, false, 1, 1, 5, 1, 2));
  set.AddId(Complement(2, true, 3, 3, 1, 4, 4, 3));
  // The 1 is the index of the complement with PropID -1: the property at index 0 takes a place
  // too.
  set.SetEntry(1, u"Planer"_s);
  set.SetEntry(2, u"Bieter"_s);
  set.SetGUIDs(2, u"{g}"_s);
  set.SetBPprice(7.25);
  set.SetBPfactor(2);
  set.SetRegionID(u"R1"_s);
  auto root = TXMLNode::Create();
  root->SetNodeType(ntElement);
  root->SetNodeName(u"params");
  set.WriteToFolder(TTextParamsFolder{root.get(), nullptr}, false);
  TDBDParams read;
  ASSERT_TRUE(read.ReadFromFolder(TTextParamsFolder{root.get(), nullptr}));
  // Comparing the option lines checks the identifiers and their places in one go. The entries are
  // compared separately below.
  EXPECT_EQ(read.PosOpts(), set.PosOpts());
  EXPECT_EQ(read.GetEntry(2), u"Bieter"_s);
  EXPECT_DOUBLE_EQ(read.BPprice(), 7.25);
  EXPECT_DOUBLE_EQ(read.BPfactor(), 2.0);

  // The bidder's copy goes to the same node as the full one before it. It has to replace that
  // record, as a leftover "cp" element would hand the price to the bidder.
  set.WriteToFolder(TTextParamsFolder{root.get(), nullptr}, true);
  EXPECT_EQ(root->SelectNode(u"dbd/cp"), nullptr);
  TDBDParams bidder;
  ASSERT_TRUE(bidder.ReadFromFolder(TTextParamsFolder{root.get(), nullptr}));
  // Only the bidder's complement is in the copy, so the value and GUID that had index 2 are now at
  // index 0.
  ASSERT_EQ(bidder.IDCount(), 1);
  EXPECT_EQ(bidder.GetEntry(0), u"Bieter"_s);
  EXPECT_EQ(bidder.GetGUIDs(0), u"{g}"_s);
  EXPECT_FALSE(bidder.IsBaupreis());

  // an invalid record leaves the set as it was
  auto broken = TXMLNode::Create();
  broken->SetNodeType(ntElement);
  TXMLNode::CreateElement(*broken, u"dbd")->SetAttrValue(u"cat", u"X");
  // The record has a catalogue name but lacks the rest. A failed read answers false before
  // anything in the set is replaced.
  EXPECT_FALSE(bidder.ReadFromFolder(TTextParamsFolder{broken.get(), nullptr}));
  EXPECT_EQ(bidder.IDCount(), 1);
}

TEST_F(DBDParams, HierarchicalFolderRoundTrip) {
  TDBDParams set;
  Catalogue(set);
  // Data type, outline flag and GUID are set together so that the folder form has to carry the
  // fields a plain complement leaves empty.
  TDBDIdentifier typed = Complement(4, true, 2, 2, 3, 2, 3, 7);
  typed.DataType = ctInteger;
  typed.OutlTextPart = true;
  typed.FGUID = u"{h}"_s;
  set.AddId(Property(9, 1, 1));
  set.AddId(typed);
  set.SetEntry(1, u"12"_s);
  set.SetBPprice(3.5);
  hierpars_test::TTestParser parser;
  TCustomEntry* folder = parser.AddFolder(u"Params"_s);
  // The same call as for XML; the filled second member of the folder selects the hierarchical
  // form.
  set.WriteToFolder(TTextParamsFolder{nullptr, folder}, false);
  TDBDParams read;
  ASSERT_TRUE(read.ReadFromFolder(TTextParamsFolder{nullptr, folder}));
  EXPECT_EQ(read.PosOpts(), set.PosOpts());
  EXPECT_EQ(read.GetEntry(1), u"12"_s);
}

TEST_F(DBDParams, AssignEqualAcrossKinds) {
  TDBDParams own;
  own.AddId(Complement(3, false, 1, 1, 1, 1, 1));
  own.AddId(Complement(5, true, 2, 2, 1, 2, 2));
  own.AddId(Property(20, 1, 1));

  TDBDParams other;
  other.AddId(Complement(5, true, 1, 1, 1, 1, 1));
  other.AddId(Complement(3, false, 2, 2, 1, 2, 2));
  other.SetEntry(0, u"fünf"_s);
  other.SetEntry(1, u"drei"_s);
  // The source lists the complements in the opposite order, so the result shows that values go by
  // number: 3 takes "drei" although it comes second there.
  EXPECT_EQ(own.AssignEqual(&other, false), 2);
  EXPECT_EQ(own.GetEntry(0), u"drei"_s);
  EXPECT_EQ(own.GetEntry(1), u"fünf"_s);

  TStdTextParams stt;
  stt.AddVarNr(u"3"_s, false);
  stt.SetEntry(0, u"aus STT"_s);
  // The other kind of set names its variable "3", which matches the complement with PropID -3. The
  // complement 5 has no partner, and its old value is emptied instead of kept.
  EXPECT_EQ(own.AssignEqual(&stt, false), 1);
  EXPECT_EQ(own.GetEntry(own.FindID(-3)), u"aus STT"_s);
  EXPECT_EQ(own.GetEntry(1), QString());

  TStdTextParams unmatched;
  unmatched.AddVarNr(u"90"_s, false);
  unmatched.AddVarNr(u"91"_s, false);
  unmatched.SetEntry(0, u"erste"_s);
  unmatched.SetEntry(1, u"zweite"_s);
  // 90 and 91 match none of the set's numbers, so the values are handed out in order: the first to
  // index 0, the second to index 1. The property at index 2 takes no part.
  EXPECT_EQ(own.AssignEqual(&unmatched, false), 2);
  EXPECT_EQ(own.GetEntry(0), u"erste"_s);
  EXPECT_EQ(own.GetEntry(1), u"zweite"_s);
}

// Ten lines, the bidder's complement on lines 4-6, its speech from line 3.
TDBDParams& TenLineSet(TDBDParams& set, const QString& knr) {
  set.AddId(Complement(7, true, 3, 4, 1, 6, 6));
  set.SetKNr(0, knr);
  return set;
}
const QString kTenLines = u"l1\r\nl2\r\nl3\r\nl4\r\nl5\r\nl6\r\nl7\r\nl8\r\nl9\r\nl10"_s;

TEST_F(DBDParams, TextPartsAndGAEB90Lines) {
  TDBDParams set;
  TenLineSet(set, u"7"_s);
  // A width of 0 keeps the lines as they are; the layout to a width is tested further down.
  const TDBDParams::TDBDText parts = TDBDParams::TDBDText::Create(set, kTenLines, 0);
  ASSERT_EQ(parts.GetCount(), 3);
  const std::pair<int, int> ranges[] = {{0, 1}, {2, 5}, {6, 9}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(parts.Items[i].iBegin, ranges[i].first);
    EXPECT_EQ(parts.Items[i].iEnd, ranges[i].second);
  }
  ASSERT_TRUE(parts.Items[1].IsCompl());
  EXPECT_EQ(parts.Items[1].TI.front().LineBeginSpeech, 1);
  EXPECT_EQ(parts.Items[1].GetCompl().Speech, u"l3\r\n"_s);  // value from column 1: an empty last line
  EXPECT_EQ(parts.Items[1].GetCompl().Body, u"l4\r\nl5\r\nl6"_s);

  const QStringList lines = parts.GetGAEB90Text(false).split(u"\r\n"_s);
  ASSERT_EQ(lines.size(), 10);
  for (int i = 0; i < 10; ++i) {
    // Each line starts with 26 and three columns for the complement: two digits of its number and
    // B for the bidder, or blanks. The lead-in's line is marked as well, hence four lines from
    // index 2 to 5.
    EXPECT_EQ(lines[i].left(5), i >= 2 && i <= 5 ? u"2607B"_s : u"26   "_s) << i;
  }
  // With the flag set only the lines of complements are given.
  EXPECT_EQ(parts.GetGAEB90Text(true), u"2607Bl3\r\n2607Bl4\r\n2607Bl5\r\n2607Bl6"_s);
}

// A GAEB 90 tender's complement whose lead-in stands on a line of its own ("Erzeugnis", then the
// value's lines) went into the bid as "Erzeugnis'Klinker rot'": laid out to the line width, the value
// joined the lead-in's line. It keeps the line of its own; a value after its lead-in on one line stays.
TEST_F(DBDParams, AValueThatBeginsItsLineKeepsItWhenLaidOut) {
  struct Case {
    const char* name;
    int col;  // where the value begins on its line
    QString text;
    QString lines;
  };
  const Case cases[] = {
      {"a line of its own", 1, u"Erzeugnis\r\nKlinker rot\r\nvom Bieter"_s,
       u"2607BErzeugnis\r\n2607BKlinker rot\r\n26   vom Bieter"_s},
      {"after the lead-in", 11, u"Erzeugnis Klinker rot\r\nvom Bieter"_s,
       u"2607BErzeugnis Klinker rot\r\n26   vom Bieter"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDBDParams set;
    // A value in column 1 stands on the line below its lead-in. With column 11 it follows
    // "Erzeugnis " on the same line, which takes ten columns.
    const int value_line = c.col == 1 ? 2 : 1;
    set.AddId(Complement(7, true, 1, value_line, c.col, value_line, value_line));
    set.SetKNr(0, u"7"_s);  // as the GAEB 90 reader numbers it
    // The width of 55 would let lead-in and value share one line in the first case, so the break
    // between them survives only because the value begins in column 1.
    EXPECT_EQ(TDBDParams::TDBDText::Create(set, c.text, 55).GetGAEB90Text(false), c.lines);
  }
}

TEST_F(DBDParams, ComplementNumbersOfGAEB90Lines) {
  TDBDParams set;
  set.AddId(Complement(1, false, 1, 1, 1, 1, 1));
  set.AddId(Complement(2, false, 2, 2, 1, 2, 2));
  set.AddId(Complement(3, true, 3, 3, 1, 3, 3));
  set.AddId(Complement(4, true, 4, 4, 1, 4, 4));
  set.SetKNr(1, u"12"_s);
  set.SetKNr(3, u"100"_s);
  const QStringList lines =
      TDBDParams::TDBDText::Create(set, u"a\r\nb\r\nc\r\nd"_s, 0).GetGAEB90Text(false).split(u"\r\n"_s);
  // A complement without a number takes the one after its predecessor: 01 for the first, 13 after
  // the given 12. A number like 100 does not fit the two digits, so they stay blank while the
  // letter remains, and the number is reported as invalid below.
  EXPECT_EQ(lines, (QStringList{u"2601Aa"_s, u"2612Ab"_s, u"2613Bc"_s, u"26  Bd"_s}));
  EXPECT_EQ(set.GetInvalidGAEB90Nrs(false), u"100"_s);
}

TEST_F(DBDParams, OverlongComplementsAreCounted) {
  QStringList text;
  for (int i = 1; i <= 22; ++i) text << u"z"_s + QString::number(i);
  TDBDParams set;
  // This complement covers 12 lines and the next one, from 13 to 21, exactly 9. With a limit of 9
  // only the first is over it.
  set.AddId(Complement(1, true, 1, 1, 1, 12, 12));
  set.AddId(Complement(2, false, 13, 13, 1, 21, 21));
  EXPECT_EQ(TDBDParams::TDBDText::Create(set, text.join(u"\r\n"_s), 0).GetTEOverCount(9), 1);
}

TEST_F(DBDParams, MarkingPutsOneLineComplementsBetweenApostrophes) {
  TDBDParams set;
  set.AddId(Complement(1, true, 1, 1, 7, 1, 1, 12));
  const QString marked = TDBDParams::TDBDText::MarkVarsForGaeb90(set, u"Dicke 24 cm  Rest"_s);
  EXPECT_EQ(marked, u"Dicke '24 cm  Rest'"_s);
  // Marking also works on the set it is given: the two apostrophes move the start of the tail from
  // column 12 to 14. Without that the set's places would no longer match the marked text.
  EXPECT_EQ(set.IDTextInfo(0).ColBeginPost, 14);
  // a set without complements leaves the text
  TDBDParams none;
  EXPECT_EQ(TDBDParams::TDBDText::MarkVarsForGaeb90(none, u"a'b"_s), u"a'b"_s);
}

TEST_F(DBDParams, MarkedLongTextReadsBackFromABid) {
  TDBDParams set;
  set.SetMarkGAEB90Vars(true);
  // No tail column is given, so the value is the rest of the line from column 7, and the closing
  // apostrophe lands at its end.
  set.AddId(Complement(1, true, 2, 2, 7, 2, 2));
  set.SetKNr(0, u"1"_s);
  const QString text = u"Mauerwerk aus Kalksandstein\r\nDicke 24 cm\r\nEnde"_s;
  const QByteArray lines = set.BuildGAEB90Text(text, false, false, 40);
  EXPECT_TRUE(lines.contains("2601BDicke '24 cm'")) << lines.constData();
  // The count of values that had to be shortened for this text.
  EXPECT_EQ(set.LastVariablesCutted(), 0);
  EXPECT_TRUE(set.GetIDs(0).GetIsExtended());  // the set itself keeps its form

  // The lines numbered 01B belong to the bidder's complement and are taken out, their value
  // without the apostrophes. The line of plain text and the one of a complement this set does not
  // have are returned to the caller.
  const QString rest = set.ExtractGAEB_90_84_Vars(u"2601BDicke 'Wert'\r\n26   Ende\r\n2602Anicht"_s);
  EXPECT_EQ(set.GetEntry(0), u"Wert"_s);
  EXPECT_EQ(rest, u"26   Ende\r\n2602Anicht"_s);
}

TEST_F(DBDParams, BreakVarKeepsTenLines) {
  const QString long_text = QString(u"wort "_s).repeated(200);
  const QStringList lines = TDBDParams::BreakVar(long_text, 10, 20).split(u"\r\n"_s);
  // The first line may hold 10 characters and the following ones 20, so ten lines take at most 190
  // of the 1000 given. The rest is cut; an eleventh line must not appear.
  EXPECT_EQ(lines.size(), 10);
  EXPECT_LE(lines[0].size(), 10);
  for (const QString& l : lines) EXPECT_LE(l.size(), 20);
}

TEST_F(DBDParams, EditorOperations) {
  TStringList list(QStringList{u"Kopf"_s, u"Dicke: 24 cm"_s, u"Ende"_s});
  TTextAccessorStrings ed(list);
  TDBDParams none;
  ed.SetSelStart(2);
  // -1 means no complement at the caret, which is the only answer for an empty set.
  EXPECT_EQ(none.IsEntrySelected(ed), -1);

  TDBDParams set;
  set.AddId(Complement(1, true, 2, 2, 8, 2, 2, 13));
  // With the last argument false just the value is selected, columns 8 to 12. With true the
  // lead-in comes along.
  ASSERT_TRUE(set.SelectEntry(ed, 0, false));
  EXPECT_EQ(ed.SelText(), u"24 cm"_s);
  EXPECT_EQ(set.GetSpeech(ed, 0), u"Dicke: "_s);
  EXPECT_EQ(set.ExtractEntries(ed, true), 1);
  EXPECT_EQ(set.GetEntry(0), u"24 cm"_s);
  // Position 10 lies in the lead-in "Dicke: ", in front of the value, and still counts as being in
  // the complement.
  ed.SetSelStart(10);
  EXPECT_EQ(set.IsEntrySelected(ed), 0);

  set.SetEntry(0, u"36,5 cm"_s);
  // The new value is two characters longer, so the tail moves from column 13 to 15. The set's
  // places follow the text, or a second replacement would cut into it.
  EXPECT_EQ(set.ReplaceEntries(ed, true), 1);
  EXPECT_EQ(ed.Text(), u"Kopf\r\nDicke: 36,5 cm\r\nEnde"_s);
  EXPECT_EQ(set.IDTextInfo(0).ColBeginPost, 15);

  // a line beyond the text means the last line; nothing raises
  TDBDParams far;
  far.AddId(Complement(2, false, 3, 9, 1, 9, 9));
  EXPECT_TRUE(far.SelectEntry(ed, 0, true));

  // bidder-only reduction without a bidder value
  set.SetEntry(0, QString());
  // No bidder value is left to keep, so the reduction empties both the text and the set.
  set.Reduce(ed, true);
  EXPECT_TRUE(ed.Text().isEmpty());
  EXPECT_EQ(set.IDCount(), 0);
}

// A value in RTF, as the addition editor stores it and a DA XML bid brings it back, went into the
// text as its RTF code. An editor takes it with its formatting, a plain text as its plain text, and
// the places of the tail and of the complements below follow what was written.
TEST_F(DBDParams, RTFValuesGoInAsTheirText) {
  struct Case {
    const char* name;
    QString value;
    QString line;    // the complement's line afterwards
    QString second;  // the second value's line afterwards (one line further down after a two-line value)
    bool bold;       // "Knauf" is bold in the editor
  };
  // The plain text of this value is just the two apostrophes, so the line must look as it did
  // before the replacement.
  const QString official =
      u"{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fnil Arial;}}{\\colortbl;\\red0\\green0\\blue0;}"
      u"{\\*\\defchp\\fs20}\\pard {\\f0\\fs20\\cf1 ''}}"_s;
  const Case cases[] = {
      {"issue", official, u"Erzeugnis '' vom Bieter"_s, u"Dicke: 30 cm Ende"_s, false},
      {"bold", u"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard\\f0\\fs20 {\\b Knauf} Diamant\\par}"_s,
       u"Erzeugnis Knauf Diamant vom Bieter"_s, u"Dicke: 30 cm Ende"_s, true},
      {"two lines", u"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard\\f0\\fs20 {\\b Knauf}\\line Diamant}"_s,
       u"Erzeugnis Knauf"_s, u"Dicke: 30 cm Ende"_s, true},
      {"plain", u"Knauf"_s, u"Erzeugnis Knauf vom Bieter"_s, u"Dicke: 30 cm Ende"_s, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDBDParams set;
    // The two apostrophes take columns 11 and 12, and the tail starts at 13.
    set.AddId(Complement(1, true, 2, 2, 11, 2, 2, 13));  // "Erzeugnis '' vom Bieter"
    set.AddId(Complement(2, true, 3, 3, 8, 3, 3, 13));   // "Dicke: 24 cm Ende"
    set.SetEntry(0, c.value);
    // The closing \par of a value ends its paragraph and must not add an empty line, or the "Ende"
    // behind it would slip to the next line.
    set.SetEntry(1, u"{\\rtf1\\ansi\\pard 30 cm\\par}"_s);

    auto container = CreateRTFEditor();
    auto ed = TTextAccessor::CreateAccessor(container.get(), true, false);
    ed->SetText(u"Kopf\r\nErzeugnis '' vom Bieter\r\nDicke: 24 cm Ende\r\nFuß"_s);
    EXPECT_EQ(set.ReplaceEntries(*ed, true), 2);
    const QString text = ed->Text();
    EXPECT_FALSE(text.contains(u"rtf1"_s) || text.contains(u'{') || text.contains(u'\\')) << text.toStdString();
    const QStringList lines = text.split(u"\r\n"_s);
    ASSERT_GE(lines.size(), 4) << text.toStdString();
    EXPECT_EQ(lines[1], c.line) << text.toStdString();
    // Counted from the end because the two-line value pushes this line down by one: index 2 in
    // most rows, 3 there.
    EXPECT_EQ(lines[lines.size() - 2], c.second) << text.toStdString();
    EXPECT_EQ(lines.back(), u"Fuß"_s);
    RichDocument doc;
    doc.LoadRTF(ed->NativeText());
    bool bold = false;
    for (const Paragraph& p : doc.paragraphs)
      for (const Inline& in : p.inlines) bold = bold || (in.format.bold && in.text.contains(u"Knauf"_s));
    EXPECT_EQ(bold, c.bold);
    // The places follow the values: each value is selected as it was written.
    ASSERT_TRUE(set.SelectEntry(*ed, 1, false));
    EXPECT_EQ(ed->SelText(), u"30 cm"_s);
    ASSERT_TRUE(set.SelectEntry(*ed, 0, true));
    EXPECT_TRUE(ed->SelText().startsWith(u"Erzeugnis "_s)) << ed->SelText().toStdString();

    // The string form writes plain text.
    TDBDParams plain;
    plain.AddId(Complement(1, true, 1, 1, 11, 1, 1, 13));
    plain.SetEntry(0, c.value);
    QString line = u"Erzeugnis '' vom Bieter"_s;
    EXPECT_EQ(plain.ReplaceEntries(line, true), 1);
    EXPECT_FALSE(line.contains(u"rtf1"_s) || line.contains(u'{')) << line.toStdString();
    // Compares the first two words only: the lead-in and the first word of the value are the same
    // however the plain form treats the value's line break.
    EXPECT_TRUE(line.startsWith(c.line.section(u' ', 0, 1))) << line.toStdString();
  }
}

// A bid carries only the complements the bidder filled in, and this program's bids number them anew
// (the identifier goes in ArtChrIdent): one that left out the first complement gave the second
// one's value to the first. Numbers that name no identifier still pair the complements in order.
TEST_F(DBDParams, TextPartsOfABidGoToTheComplementsTheyName) {
  // An ArtChrIdent of -2 names the identifier with PropID -2, and 0 names none, which leaves the
  // pairing to KNr.
  const auto part = [](int knr, int art_chr_ident, const char* body) {
    TTextPart p;
    p.Complement = true;
    p.Bidder = true;
    p.KNr = knr;
    p.ArtChrIdent = art_chr_ident;
    p.Body = QString::fromLatin1(body);
    return p;
  };
  struct Case {
    const char* name;
    TTextParts parts;
    QStringList entries;  // of the complements 1, 2 and 3
  };
  // In the first row KNr 1 and ArtChrIdent -2 disagree and the identifier wins, so the value goes
  // to complement 2. In the third there is only KNr, which names 2 and 3. In the last 7 and 8 name
  // nothing, so the values fill complements 1 and 2 in order.
  const Case cases[] = {
      {"renumbered, the first left out", {part(1, -2, "C30/37")}, {u""_s, u"C30/37"_s, u""_s}},
      {"renumbered, all", {part(1, -1, "a"), part(2, -2, "b"), part(3, -3, "c")}, {u"a"_s, u"b"_s, u"c"_s}},
      {"by number, the first left out", {part(2, 0, "b"), part(3, 0, "c")}, {u""_s, u"b"_s, u"c"_s}},
      {"numbers naming no complement", {part(7, 0, "a"), part(8, 0, "b")}, {u"a"_s, u"b"_s, u""_s}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDBDParams set;
    set.AddId(Complement(1, true, 1, 1, 7, 1, 1));
    set.AddId(Complement(2, true, 2, 2, 7, 2, 2));
    set.AddId(Complement(3, true, 3, 3, 7, 3, 3));
    int filled = 0;
    for (const QString& e : c.entries) filled += e.isEmpty() ? 0 : 1;
    // The call answers how many complements received a value, which is the number of expected
    // entries that are not empty.
    EXPECT_EQ(set.AssignTextParts(c.parts, true), filled);
    EXPECT_EQ((QStringList{set.GetEntry(0), set.GetEntry(1), set.GetEntry(2)}), c.entries);
  }
}

TEST_F(DBDParams, ShortRTFOnlyLosesItsBookmarks) {
  auto container = CreateRTFEditor();
  auto ed = TTextAccessor::CreateAccessor(container.get(), true, false);
  ed->SetText(u"Dicke: 24 cm"_s);
  TDBDParams set;
  set.AddId(Complement(1, true, 1, 1, 8, 1, 1, 13));
  // Both flags are results. They start as true so that the false for TA proves it was written and
  // not just left alone.
  bool ta = true, tb = true;
  const QByteArray marked = set.BuildRTF(*ed, ta, tb, false);
  EXPECT_TRUE(tb);
  EXPECT_FALSE(ta);
  // One complement makes two bookmarks.
  EXPECT_EQ(marked.count("bkmkstart"), 2) << marked.constData();
  EXPECT_TRUE(marked.contains("TB1"));
  // The marked text goes back into the editor first. The short form is then built from a text that
  // really contains bookmarks, and has to remove them instead of merely adding none.
  ed->SetNativeText(marked);
  const QByteArray short_rtf = set.BuildRTF(*ed, ta, tb, true);
  EXPECT_FALSE(short_rtf.contains("bkmk"));
  EXPECT_FALSE(tb);
  EXPECT_EQ(RTFToText(QString::fromLatin1(short_rtf), false).trimmed(), u"Dicke: 24 cm"_s);
}

// A rich editor counts a paragraph break once while its Text joins lines with CR LF: the parts are
// taken at the editor's positions, on every line.
TEST_F(DBDParams, TextPartsOfARichEditorBelowTheFirstLine) {
  auto container = CreateRTFEditor();
  auto ed = TTextAccessor::CreateAccessor(container.get(), true, false);
  ed->SetText(u"Kopf\r\nDicke: 24 cm\r\nZwischen\r\nFabrikat: KS 20\r\nEnde"_s);
  TDBDParams set;
  set.AddId(Complement(1, false, 2, 2, 8, 2, 2, 13));
  set.AddId(Complement(2, true, 4, 4, 11, 4, 4, 16));
  const TTextParts parts = set.GetTextParts(*ed, false);
  // Text before, between and after the complements makes parts of its own: three of them and two
  // complements. The count has to be right before the elements are read.
  ASSERT_EQ(parts.size(), 5u);
  // The parts of plain text may carry the breaks next to the complements, so they are compared
  // trimmed. Lead-in and value of a complement are compared exactly.
  EXPECT_EQ(parts[0].Body.trimmed(), u"Kopf"_s);
  EXPECT_EQ(parts[1].Caption, u"Dicke: "_s);
  EXPECT_EQ(parts[1].Body, u"24 cm"_s);
  EXPECT_EQ(parts[2].Body.trimmed(), u"Zwischen"_s);
  EXPECT_EQ(parts[3].Caption, u"Fabrikat: "_s);
  EXPECT_EQ(parts[3].Body, u"KS 20"_s);
  EXPECT_TRUE(parts[3].Bidder);
  EXPECT_EQ(parts[4].Body.trimmed(), u"Ende"_s);
}

TEST_F(DBDParams, BookmarkedRTFGivesBackThePositions) {
  TFmtEdit editor;
  TTextAccessor& ed = editor.ED();
  const QString plain = u"Kopf\r\nDicke: 24 cm, Rest\r\nFarbe: weiß\r\nMenge\r\nwie folgt\r\nEnde"_s;
  ed.SetText(plain);
  TDBDParams set;
  set.AddId(Complement(1, true, 2, 2, 8, 2, 2, 13));
  set.AddId(Complement(2, false, 3, 3, 8, 3, 3));
  set.AddId(Complement(3, true, 4, 5, 1, 5, 6));
  set.AddId(Property(30, 1, 1));
  bool ta = false, tb = false;
  QString rtf = QString::fromLatin1(set.BuildRTF(ed, ta, tb, false));
  // The set holds complements of both kinds, so both flags come back true.
  EXPECT_TRUE(ta && tb);

  TDBDParams read;
  // The reading set knows only the numbers of its complements. Their places are 0, so what the
  // loop compares can only come from the bookmarks.
  read.AddId(Property(-1, 0, 0));
  read.AddId(Property(-2, 0, 0));
  read.AddId(Property(-3, 0, 0));
  read.AddId(Property(30, 1, 1));
  // AdjustToRTF changes its argument, so the RTF is copied for the message of a failed check.
  const QString built = rtf;
  // The answer is the number of complements found, and the bookmarks are taken out of the text on
  // the way.
  EXPECT_EQ(read.AdjustToRTF(rtf, false), 3) << built.toStdString();
  EXPECT_FALSE(rtf.contains(u"bkmk"_s));
  EXPECT_FALSE(rtf.contains(u"Q"_s + u"N1K"_s));
  for (int i = 0; i < 3; ++i) {
    const TDBDTextInfo a = set.IDTextInfo(i), b = read.IDTextInfo(i);
    SCOPED_TRACE(i);
    EXPECT_EQ(b.Bidder, a.Bidder);
    EXPECT_EQ(b.LineBeginSpeech, a.LineBeginSpeech);
    EXPECT_EQ(b.LineBeginCompl, a.LineBeginCompl);
    EXPECT_EQ(b.ColBeginCompl, a.ColBeginCompl);
    EXPECT_EQ(b.LineEndCompl, a.LineEndCompl);
    EXPECT_EQ(b.ColBeginPost, a.ColBeginPost);
    EXPECT_EQ(b.LineEndPost, a.LineEndPost);
  }
  // Writing and removing the bookmarks must leave the text itself as it was, line breaks included.
  EXPECT_EQ(RTFToText(rtf, true), plain);

  // one stray complement bookmark: reported, removed, the identifiers stay
  QString stray = u"{\\rtf1 a{\\*\\bkmkstart TA9}b}"_s;
  TDBDParams nine;
  nine.AddId(Complement(9, false, 1, 1, 2, 1, 1));
  EXPECT_EQ(nine.AdjustToRTF(stray, false), -1);
  EXPECT_FALSE(stray.contains(u"bkmk"_s));
  EXPECT_EQ(nine.IDTextInfo(0).ColBeginCompl, 2);
}

TEST_F(DBDParams, PlainTextTakesTheGAEB2000Marks) {
  TDBDParams set;
  set.AddId(Property(-12, 0, 0));
  set.SetEntry(0, u"bleibt"_s);
  QString text = u"Satz\r\n[TB12 Menge [v] ]"_s;
  // The flag lets marks in plain text count. The answer is still 0, as there are no bookmarks, so
  // it cannot be used to tell whether places were found.
  EXPECT_EQ(set.AdjustToRTF(text, true), 0);
  const TDBDTextInfo ti = set.IDTextInfo(0);
  // The letters TB make it the bidder's, the 12 finds the identifier with PropID -12 and becomes
  // its number, and the value entered before is kept.
  EXPECT_TRUE(ti.Bidder);
  EXPECT_EQ(ti.LineBeginSpeech, 2);
  EXPECT_EQ(ti.ColBeginCompl, 8);
  EXPECT_EQ(set.GetKNr(0), u"12"_s);
  EXPECT_EQ(set.GetEntry(0), u"bleibt"_s);
  TDBDParams untouched;
  untouched.AddId(Property(-12, 0, 0));
  const TDBDIdentifier before = untouched.GetIDs(0);
  // With false, an identifier that has no places keeps its raw index and value.
  EXPECT_EQ(untouched.AdjustToRTF(text, false), 0);
  EXPECT_EQ(untouched.GetIDs(0).PropIdx, before.PropIdx);
  EXPECT_EQ(untouched.GetIDs(0).PropValue, before.PropValue);
}

TEST_F(DBDParams, ReadLongTextGetsItsComplementsBack) {
  TDBDParams set;
  set.AddId(Complement(4, true, 1, 1, 1, 1, 1));
  set.AddId(Complement(5, false, 9, 9, 1, 9, 9));
  set.SetEntry(0, u"alt"_s);
  const QString text = u"Kopf\r\nDicke '24\r\ncm'\r\nFarbe 'rot'\r\nEnde"_s;
  // One line for each line of the text, with three columns holding the number and A or B, or
  // blanks where no complement stands. Two equal lines in a row are one complement that runs over
  // two lines.
  const QString knrs = u"   \r\n07B\r\n07B\r\n08A\r\n   "_s;
  EXPECT_EQ(set.CorrectGAEB90Text(text, knrs), u"Kopf\r\nDicke 24\r\ncm\r\nFarbe rot\r\nEnde"_s);
  const TDBDTextInfo bidder = set.IDTextInfo(0);
  EXPECT_TRUE(bidder.Bidder);
  EXPECT_EQ(bidder.LineBeginSpeech, 2);
  EXPECT_EQ(bidder.ColBeginCompl, 7);
  EXPECT_EQ(bidder.LineEndCompl, 3);
  EXPECT_EQ(bidder.LineEndPost, 3);
  // The number comes from the text and loses its leading zero; the identifier's own 4 plays no
  // part in it.
  EXPECT_EQ(set.GetKNr(0), u"7"_s);
  EXPECT_EQ(set.GetEntry(0), QString());  // rebuilt from the positions alone
  EXPECT_EQ(set.IDTextInfo(1).LineBeginSpeech, 4);
  EXPECT_FALSE(set.IDTextInfo(1).Bidder);

  // no line of a complement, or a set without complements: the text stays
  TDBDParams other;
  other.AddId(Complement(1, true, 1, 1, 1, 1, 1));
  EXPECT_EQ(other.CorrectGAEB90Text(text, u"   \r\n   "_s), text);
  TDBDParams none;
  EXPECT_EQ(none.CorrectGAEB90Text(text, knrs), text);
}

TEST_F(DBDParams, IdentifierObject) {
  TDBDIdentifierEx ex;
  ex.ID = Complement(3, true, 2, 3, 4, 3, 5);
  ex.Text = u"Wert"_s;
  ex.KNr = u"03"_s;
  TDBDId id(ex);
  EXPECT_TRUE(id.AutoExtent());
  EXPECT_TRUE(id.IsBidder());
  EXPECT_FALSE(id.IsPlaner());
  // Planner and bidder exclude each other, so setting one clears the other.
  id.SetIsPlaner(true);
  EXPECT_FALSE(id.IsBidder());
  // The number is given beside the identifier, but the text info of the object includes it.
  EXPECT_EQ(id.TextInfo().KNr, u"03"_s);
  EXPECT_EQ(id.TextInfo().LineEndPost, 5);
  EXPECT_EQ(id.IDEx().Text, u"Wert"_s);

  TDBDParams set;
  set.AddId(ex.ID);
  TDBDTextInfo ti = set.IDTextInfo(0);
  ti.LineEndPost = 8;
  ti.KNr = u"9"_s;
  // Writes the places and the number together, so the number set in the info can be read through
  // GetKNr.
  set.SetIDTextInfo(0, ti);
  EXPECT_EQ(set.IDTextInfo(0).LineEndPost, 8);
  EXPECT_EQ(set.GetKNr(0), u"9"_s);
  // An index outside the set gives an empty string, or an empty identifier below, instead of an
  // exception.
  EXPECT_EQ(set.GetKNr(5), QString());
  EXPECT_EQ(set.GetIDs(-1).PropID, 0);
}

}  // namespace

namespace dbd_id_test {

using Getter = int32_t (TDBDId::*)() const;
using Setter = void (TDBDId::*)(int32_t);
// Pairs the getter and setter of one position with its expected behaviour, so that a single loop
// can run the same checks on each of them.
struct PositionProperty {
  const char* name;
  Getter get;
  Setter set;
  bool packed;  // the packed form holds a small value of this position
};
// Positions marked true fit into the packed form; those of the tail, marked false, exist only in
// the extended one.
const PositionProperty kPositions[] = {
    {"LineBeginSpeech", &TDBDId::LineBeginSpeech, &TDBDId::SetLineBeginSpeech, true},
    {"ColBeginCompl", &TDBDId::ColBeginCompl, &TDBDId::SetColBeginCompl, true},
    {"CLineBeginCompl", &TDBDId::CLineBeginCompl, &TDBDId::SetCLineBeginCompl, true},
    {"CLineEndCompl", &TDBDId::CLineEndCompl, &TDBDId::SetCLineEndCompl, true},
    {"CLineEndPost", &TDBDId::CLineEndPost, &TDBDId::SetCLineEndPost, false},
    {"ColBeginPost", &TDBDId::ColBeginPost, &TDBDId::SetColBeginPost, false},
    {"ColEndPost", &TDBDId::ColEndPost, &TDBDId::SetColEndPost, false},
};

}  // namespace dbd_id_test

TEST_F(DBDParams, IdentifierObjectReadsAndWritesEachPosition) {
  for (const dbd_id_test::PositionProperty& p : dbd_id_test::kPositions) {
    SCOPED_TRACE(p.name);
    TDBDId id;
    id.SetPropID(-3);  // a complement
    ASSERT_TRUE(id.AutoExtent());
    (id.*p.set)(7);
    EXPECT_EQ((id.*p.get)(), 7);
    // Extending happens by itself on the first value that needs it. The positions that fit have to
    // stay packed, as the form is stored with the identifier.
    EXPECT_EQ(id.IsExtended(), !p.packed);  // a value the packed form cannot hold extends it
    EXPECT_EQ(id.ID().GetIsExtended(), !p.packed);

    TDBDId fixed;
    fixed.SetPropID(-3);
    fixed.SetAutoExtent(false);
    (fixed.*p.set)(7);
    // The getter answers 0 afterwards, so a caller that forbids extending has to read the value
    // back to learn whether it was kept.
    EXPECT_EQ((fixed.*p.get)(), p.packed ? 7 : 0);  // dropped when extending is not allowed
    EXPECT_FALSE(fixed.IsExtended());

    TDBDId extended;
    extended.SetPropID(-3);
    // Extended beforehand, each position holds 1234 as well, including those that the packed form
    // limits to small values.
    extended.SetIsExtended(true);
    (extended.*p.set)(1234);
    EXPECT_EQ((extended.*p.get)(), 1234);
  }
}

TEST_F(DBDParams, IdentifierObjectStartsEmptyAndCarriesItsFields) {
  TDBDId empty;
  EXPECT_EQ(empty.ID().PropID, 0);
  EXPECT_FALSE(empty.IsBaseComplement());
  EXPECT_EQ(empty.LineBeginSpeech(), -1);  // not a complement: no position
  // A set without effect: the object does not turn into a complement because a position is written
  // to it.
  empty.SetLineBeginSpeech(5);
  EXPECT_EQ(empty.LineBeginSpeech(), -1);
  EXPECT_TRUE(empty.Text.isEmpty() && empty.KNr.isEmpty());

  TDBDId typed;
  typed.SetDataType(ctFloat);  // a typed entry has positions although its PropID is not negative
  typed.SetOutlTextPart(true);
  // The data type has to be set before this line. Without it the position would be ignored, as for
  // the empty object above.
  typed.SetLineBeginSpeech(4);
  EXPECT_TRUE(typed.IsBaseComplement());
  EXPECT_EQ(typed.LineBeginSpeech(), 4);
  const TDBDIdentifier copy = typed.ID();
  EXPECT_EQ(copy.DataType, ctFloat);
  EXPECT_TRUE(copy.OutlTextPart);
  // Type and outline flag are part of the identifier, so they survive the way through a plain copy
  // into a new object.
  TDBDId again(copy);
  EXPECT_EQ(again.DataType(), ctFloat);
  EXPECT_TRUE(again.OutlTextPart());
}

namespace dbd_ext_posopts_test {

// The extension infos as one comparable text.
QString Dump(const std::vector<TDBDExtInfo>& infos) {
  QStringList out;
  for (const TDBDExtInfo& i : infos) {
    // The three texts are filled in by one call, so a percent sign with a digit inside a caption
    // is not taken for a further placeholder.
    out << u"info %1 %2 [%3] [%4] [%5]"_s.arg(i.IsValid ? 1 : 0)
               .arg(i.IsComlete ? 1 : 0)
               .arg(i.WCtgCaption, i.GroupCaption, i.QuantityLine);
    for (const TDBDExtraInfo& e : i.ExtraInfos) out << u"extra [%1] [%2] [%3]"_s.arg(e.Caption, e.sType, e.Link);
    for (const TDBDError& e : i.Errors) out << u"error [%1] [%2]"_s.arg(e.sType, e.sMessage);
  }
  return out.join(u'\n');
}

TDBDExtInfo Info(const QString& wctg, const QString& group, const QString& quantity) {
  TDBDExtInfo info;
  info.IsValid = true;
  info.WCtgCaption = wctg;
  info.GroupCaption = group;
  info.QuantityLine = quantity;
  return info;
}

}  // namespace dbd_ext_posopts_test

// The catalogue's extension infos travel in the option lines, whatever characters their texts hold.
TEST_F(DBDParams, ExtensionInfosInThePositionOptions) {
  using dbd_ext_posopts_test::Dump;
  using dbd_ext_posopts_test::Info;
  TDBDParams set;
  Catalogue(set);
  set.AddId(Property(100, 1, 5));
  // The texts hold what the option lines use themselves or would lose: the separator bar,
  // backslashes, line breaks, a tab, and blanks at both ends.
  TDBDExtInfo first = Info(u" Mauer|arbeiten "_s, u"Stürze C:\\Daten\\n"_s, u"15*1\r\n+2\t"_s);
  first.IsComlete = true;
  // The second entry is empty throughout. It has to come back as an entry, or the number of infos
  // would shrink with each round.
  first.ExtraInfos = {{u"Merkblatt"_s, u"Doc"_s, u"http://x/a?b=1|2"_s}, {QString(), QString(), QString()}};
  first.Errors = {{u"Hinweis"_s, u"Auflagerlänge prüfen; [Wert] = 3"_s}};
  TDBDExtInfo second = Info(QString(), QString(), QString());
  second.IsValid = false;
  set.SetExtInfos({first, second});

  const QString opts = set.PosOpts();
  // A line that begins or ends with a blank would be changed by trimming, so blanks at the ends of
  // a text have to be written in another form.
  for (const QString& line : opts.split(u'\n')) EXPECT_EQ(line, line.trimmed()) << line.toStdString();
  TDBDParams read;
  read.SetPosOpts(opts);
  EXPECT_EQ(Dump(read.ExtInfos()), Dump(set.ExtInfos()));
  EXPECT_EQ(read.PosOpts(), opts);
  // The lines of the infos stand among those of the identifiers and must not be read as
  // identifiers.
  EXPECT_EQ(read.IDCount(), 1);
  // The item's option store trims its values and splits at every line break: the lines as it gives
  // them back (CR LF, blanks at the ends dropped) read the same.
  QStringList stored;
  for (const QString& line : opts.split(u'\n')) stored << line.trimmed();
  TDBDParams again;
  again.SetPosOpts(stored.join(u"\r\n"_s) + u"\r\n"_s);
  EXPECT_EQ(Dump(again.ExtInfos()), Dump(set.ExtInfos()));

  // Lines written before the infos were kept, and damaged ones, give what they can.
  struct Case {
    QString lines;
    QString infos;
  };
  // The count decides first: with EXC unreadable the valid EX0 is ignored. With EXC=3 only EX1
  // exists, and the gaps around it give no empty infos. Its counts 5 and 1 promise more than there
  // is, so one extra and one error are read and absent fields stay empty. In the last row
  // unreadable flags read as 0, the impossible counts give no entries, and the lone backslash at
  // the end does no harm.
  const Case cases[] = {
      {u"KAT=STLB-Bau\nIDC=0"_s, QString()},
      {u"KAT=STLB-Bau\nEXC=abc\nEX0=1|1|0|0|A|B|C"_s, QString()},
      {u"EXC=3\nEX1=1|0|5|1|A\nEXI1_0=Cap|Typ\nEXE1_0=Fehler"_s,
       u"info 1 0 [A] [] []\nextra [Cap] [Typ] []\nerror [Fehler] []"_s},
      {u"EXC=1\nEX0=x|y|-4|99999999999\\"_s, u"info 0 0 [] [] []"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.toStdString());
    TDBDParams p;
    p.SetPosOpts(c.lines);
    EXPECT_EQ(Dump(p.ExtInfos()), c.infos);
  }
}
