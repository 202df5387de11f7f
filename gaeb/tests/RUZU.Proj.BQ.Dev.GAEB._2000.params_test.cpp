// Standard-text parameters of GAEB 2000 item texts and the cost groups of a tender: read from a
// tender, written again and read back from a bid.
#include <gtest/gtest.h>

#include "gaeb/RUZU.Proj.BQ.Dev.GAEB._2000.h"
#include "gaeb/tests/Gaeb2000Fixture.h"
#include "model/RUZU.DB.Project.BQ.CGRef.h"
#include "model/RUZU.DB.Project.CG.h"
#include "text/RTFContainer.h"
#include "text/RUZU.Lib.TextParams.DBD.h"
#include "text/RUZU.Lib.TextParams.StL.h"
#include "text/RUZU.Lib.TextParams.Std.h"

namespace {

using namespace Qt::StringLiterals;

// A tender of one section "01" holding `positions` (tagged text of "Position" sections).
QByteArray Tender(const QByteArray& positions, const QByteArray& date = "02.05.2011") {
  // The two "LVGlied" lengths decide how a number is split: with 2 digits for the section and 4
  // for the position, "010010" reads as "01.0010.". Positions passed in must therefore carry the
  // section's "01" in front. `date` is open because the cost group test expects a DIN 276 title
  // for a given file date.
  return "#begin[GAEB]\r\n"
         "#begin[GAEBInfo]\r\n[Version]1.1[end]\r\n[Datum]" +
         date +
         "[end]\r\n#end[GAEBInfo]\r\n"
         "#begin[PrjInfo]\r\n[Name]P-1[end]\r\n[Wae]EUR[end]\r\n#end[PrjInfo]\r\n"
         "#begin[Vergabe]\r\n[DP]83[end]\r\n"
         "#begin[LV]\r\n#begin[LVInfo]\r\n[Name]LV-1[end]\r\n[Bez]Rohbau[end]\r\n"
         "#begin[LVGlied]\r\n[Typ]LVStufe[end]\r\n[Laenge]2[end]\r\n#end[LVGlied]\r\n"
         "#begin[LVGlied]\r\n[Typ]Position[end]\r\n[Laenge]4[end]\r\n#end[LVGlied]\r\n"
         "#end[LVInfo]\r\n"
         "#begin[LVBereich]\r\n[OZ]01[end]\r\n[Bez]Mauerarbeiten[end]\r\n" +
         positions + "#end[LVBereich]\r\n#end[LV]\r\n#end[Vergabe]\r\n#end[GAEB]\r\n";
}

// `oz` is the whole number without dots, and the quantity is fixed at 10 m2. `more` goes in front
// of the description, where cost groups and quantity splits stand. Both `more` and `description`
// must end with their own line break, since the next tag is appended directly.
QByteArray Position(const QByteArray& oz, const QByteArray& description, const QByteArray& more = {}) {
  return "#begin[Position]\r\n[OZ]" + oz + "[end]\r\n[Menge]10,000[end]\r\n[ME]m2[end]\r\n" + more +
         "#begin[Beschreibung]\r\n" + description + "#end[Beschreibung]\r\n#end[Position]\r\n";
}

// A line with a gap as a GAEB 2000 writer marks it: "Feld" + number around the value, "TA"/"TB" +
// number around its line.
QByteArray Gap(const QByteArray& kind, const QByteArray& no, const QByteArray& lead, const QByteArray& value) {
  // The inner bookmark spans the value alone and the outer one spans lead and value, so a reader
  // can tell the gap from its label. Gap("TB", "13", "Fabrikat: ", "......") gives TB13 around
  // "Fabrikat: ......" and Feld13 around the dots. The paragraph end stays outside both.
  return "{\\*\\bkmkstart " + kind + no + "}" + lead + "{\\*\\bkmkstart Feld" + no + "}" + value +
         "{\\*\\bkmkend Feld" + no + "}{\\*\\bkmkend " + kind + no + "}\\par ";
}

// The space after "\fs20" only ends the control word and is no text. Without it a body starting
// with a digit would change the font size.
QByteArray Rtf(const QByteArray& body) {
  return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard\\f0\\fs20 " + body + "}";
}

// Four positions with gaps: text additions, a standard-text number, STLB-Bau, and "01.0040."
// whose gap the bidder leaves empty.
QByteArray ParamsTender() {
  // The number is built by TStLParams from the library number, so the tender carries whatever form
  // that class writes and the tests can compare with the same class.
  TStLParams stl;
  stl.SetLibNo(QStringLiteral("04/11.012.01.02.03"));
  // The gaps are marked in two ways. The first, second and fourth position use bookmarks in RTF;
  // the third uses "[TB12 ...]" in plain text and so needs the "LangtextTB" flag, without which
  // such marks are read as ordinary text.
  const QByteArray positions =
      Position("010010", "[Kurztext]Mauerwerk[end]\r\n[LangtextTA]J[end]\r\n[LangtextTB]J[end]\r\n[Langtext]" +
                             Rtf("Mauerwerk aus Kalksandstein\\par " + Gap("TA", "12", "Format: ", "NF") +
                                 Gap("TB", "13", "Fabrikat: ", "......") + "Fugen glatt\\par ") +
                             "[end]\r\n") +
      Position("010020", "[StLNr]" + stl.AsGAEBNo().toLatin1() + "[end]\r\n[Kurztext]Beton[end]\r\n[Langtext]" +
                             Rtf("Beton C25/30\\par " + Gap("TB", "05", "Hersteller: ", "......")) + "[end]\r\n") +
      Position("010030",
               "#begin[STLBBau]\r\n[STLBBauKat]STLB-Bau|04|2011|012|3[end]\r\n[STLBBauIdent]100|1|7[end]\r\n"
               "[STLBBauIdent]-12|0|0[end]\r\n#end[STLBBau]\r\n[Kurztext]Putz[end]\r\n[LangtextTB]J[end]\r\n"
               "[Langtext]Putz innen\r\n[TB12 Fabrikat: [......] ][end]\r\n") +
      Position("010040",
               "[Kurztext]Dach[end]\r\n[Langtext]" + Rtf(Gap("TB", "20", "Ziegel: ", "......")) + "[end]\r\n");
  return Tender(positions);
}

// The tests follow one path: a tender is read, Enter puts values into a bidder's data,
// WriteBidBytes turns them into a bid, and ReadBack takes that bid into a tender again. The static
// helpers turn the results into strings, so that whole tenders can be compared at once.
class GAEB2000ParamsTest : public Gaeb2000Test {
 protected:
  GAEB2000ParamsTest() { TStdTextParams::SetSavePosOpts(true); }  // as the program sets it at start-up
  // The option is static and outlives the fixture, so it is switched off again for tests that run
  // later in the same process.
  ~GAEB2000ParamsTest() override { TStdTextParams::SetSavePosOpts(false); }

  // Latin-1 maps each stored byte to the character of the same value, so the RTF reaches the
  // converter unchanged, escapes such as \'df included.
  static QString PlainLong(TBQItem& item) {
    return TRTFContainer::RTFToText(QString::fromLatin1(item.FText().AsAnsiString()), true);
  }
  // The bidder fills in entry `idx` of the item's parameters.
  static void Enter(TBQItem& bq, const QString& no, int64_t bidder, int idx, const QString& value) {
    // A failed ASSERT leaves only this helper, not the test that called it; the test goes on
    // without the entry.
    TBQItem* item = Find(bq, no);
    ASSERT_NE(item, nullptr) << no.toStdString();
    std::unique_ptr<TTextParams> params = item->CreateTextParams();
    ASSERT_NE(params, nullptr) << no.toStdString();
    // `idx` counts all entries of the item, those of the tendering side too. In "01.0010." entry 0
    // is TA12, which a bidder must not fill, and entry 1 is TB13.
    ASSERT_TRUE(params->GetIsBidderEntry(idx)) << no.toStdString();
    params->SetEntry(idx, value);
    // The parameters come from the item's text but are written to the bidder's data, so the gaps
    // in the tender's own text stay as they were. WriteParams gets a plain pointer; `params` keeps
    // ownership.
    TBQBiddData& bid = Bid(bq, no, bidder);
    bid.WriteParams(params.get());
    bid.Post();
  }
  // The indexes differ because the entries in front do. "01.0010." has TA12 before TB13,
  // "01.0020." has TB05 alone, and in "01.0030." the entries follow the STLB-Bau identifiers,
  // where -12 is the second. "01.0040." is left out on purpose, to keep one gap empty.
  static void EnterAll(TBQItem& bq, int64_t bidder) {
    Enter(bq, u"01.0010."_s, bidder, 1, u"Muster KS"_s);
    Enter(bq, u"01.0020."_s, bidder, 0, u"Beton AG"_s);
    Enter(bq, u"01.0030."_s, bidder, 1, u"Putz GmbH"_s);
  }
  // The bid of a bidder who filled in the entries of EnterAll on a read of ParamsTender.
  QByteArray EnteredBid(TBQItem*& bq, int64_t& bidder) {
    // `bq` and `bidder` are results. If the tender can't be read, `bq` is null, `bidder` keeps its
    // old value and the bytes are empty, so callers check `bq` before using anything else. An
    // ASSERT is not possible here because the method returns a value.
    bq = ReadTender(ParamsTender());
    if (bq == nullptr) return {};
    bidder = AddBidder(*bq);
    EnterAll(*bq, bidder);
    return WriteBidBytes(*bq, bidder);
  }
  // Reads `p84` back into `bq` as the controller does, for a new bidder or into the calculation.
  std::unique_ptr<TGAEB2000Device> ReadBack(TBQItem& bq, const QByteArray& p84, bool for_bidder) {
    // Everything is set before ReadBQ, which does the work. Without dckBidder the device keeps its
    // default kind and the entries go into the item texts. The device is returned because it holds
    // the new bidder's ID and the read errors.
    auto dev = NewDevice();
    dev->SetFileName(folder_.Write(u"lv.P84"_s, p84));
    dev->SetDPKind(gkD84);
    if (for_bidder) dev->SetDevCalcKind(TProjectDevice::dckBidder);
    dev->ReadBQ(bq);
    return dev;
  }
  // The bidder's entries of every item, "number: entry|entry".
  static QStringList BidderEntries(TBQItem& bq, int64_t bidder) {
    QStringList out;
    bq.Enum(
        [&](TBQItem* item) {
          // Items without parameters for this bidder add no line. That is why "01.0040.", whose
          // gap was left empty, does not appear in the lists the tests expect.
          std::unique_ptr<TTextParams> params = item->GetBiddData(bidder)->CreateParams();
          if (params == nullptr) return;
          QStringList entries;
          for (int i = 0; i < params->EntryCount(); ++i) {
            // Entries may hold RTF, so they are compared as plain text; gaps of the tendering side
            // are passed over.
            if (params->GetIsBidderEntry(i)) entries << TRTFContainer::RTFToText(params->GetEntry(i), true);
          }
          out << item->FNo().AsString() + u": "_s + entries.join(u'|');
        },
        false);
    return out;
  }
  // The text of the item section whose "OZ" is `oz`.
  static QString ItemSection(const QString& file, const QString& oz) {
    // The slice starts at the number and stops before the end tag of the same position, so a match
    // can't come from a neighbouring item. A number that is not in the file gives an empty string.
    const qsizetype at = file.indexOf(u"[OZ]"_s + oz + u"[end]"_s);
    if (at < 0) return {};
    return file.mid(at, file.indexOf(u"#end[Position]"_s, at) - at);
  }
};

// ---- Reading a tender ----

TEST_F(GAEB2000ParamsTest, BookmarkedGapsBecomeTextAdditions) {
  // The text's own apostrophe goes (apostrophes mark gaps), an escaped byte stays; a bookmark named
  // twice and bookmarks of other names give no entry.
  const QByteArray text = Rtf("Mauerwerk des Herstellers' Wahl, Ma\\'dfe nach Plan\\par " +
                              Gap("TA", "12", "Steinformat: ", "NF") + Gap("TB", "13", "Fabrikat: ", "......") +
                              "{\\*\\bkmkstart TB13}{\\*\\bkmkend TB13}{\\*\\bkmkstart _Toc1}Ende{\\*\\bkmkend _Toc1}");
  TBQItem* bq = ReadTender(Tender(Position("010010", "[Kurztext]Mauerwerk[end]\r\n[Langtext]" + text + "[end]\r\n")));
  ASSERT_NE(bq, nullptr);
  TBQItem* item = Find(*bq, QStringLiteral("01.0010."));
  ASSERT_NE(item, nullptr);

  const QString plain = PlainLong(*item);
  // Had the apostrophe after "Herstellers" stayed, it would pair with the one before NF and shift
  // the gaps that follow. The escaped byte \'df is the letter ß.
  EXPECT_TRUE(plain.contains(u"Mauerwerk des Herstellers Wahl, Ma\u00dfe nach Plan")) << plain.toStdString();
  EXPECT_TRUE(plain.contains(u"Steinformat: 'NF'")) << plain.toStdString();
  EXPECT_TRUE(plain.contains(u"Fabrikat: '......'")) << plain.toStdString();
  // The bookmarks are gone from the stored text. Their numbers live on in the parameters, checked
  // below, while the text marks each gap by apostrophes.
  EXPECT_FALSE(item->FText().AsAnsiString().contains("bkmk"));

  std::unique_ptr<TTextParams> params = item->CreateTextParams();
  ASSERT_NE(params, nullptr);
  EXPECT_EQ(params->TypeName(), u"STT");
  ASSERT_EQ(params->EntryCount(), 2);
  // TA12 becomes entry 0, which is not the bidder's, and TB13 becomes entry 1, which is. The
  // numbers are kept as text and the order is that of the gaps in the text.
  EXPECT_EQ(params->GetVarNr(0), u"12");
  EXPECT_FALSE(params->GetIsBidderEntry(0));
  EXPECT_EQ(params->GetVarNr(1), u"13");
  EXPECT_TRUE(params->GetIsBidderEntry(1));
  EXPECT_EQ(params->BidderEntryCount(), 1);
}

TEST_F(GAEB2000ParamsTest, MarkedPlainTextsAndTextsWithoutGaps) {
  // `numbers` lists the entries in text order, each with its gap number and B for a bidder's entry
  // or A for another. TB14 before TA15 gives "14B 15A", which shows that a bidder's gap may come
  // first.
  struct Case {
    const char* name;
    QByteArray description;
    QString type;  // empty: no parameters
    QString numbers;
  };
  const Case cases[] = {
      {"plain marks with the flag",
       "[LangtextTB]J[end]\r\n[Langtext]Abdichtung\r\n[TB14 Fabrikat: [......] ]\r\n[TA15 Farbe: [grau] ][end]\r\n",
       u"STT"_s, u"14B 15A"_s},
      {"plain marks without the flag are text", "[Langtext]Abdichtung [TB14 Fabrikat: [......] ][end]\r\n", {}, {}},
      {"RTF without gap bookmarks", "[Langtext]" + Rtf("Putz, auch 'innen'") + "[end]\r\n", {}, {}},
      {"plain text", "[Langtext]Putz innen[end]\r\n", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBQItem* bq = ReadTender(Tender(Position("010010", "[Kurztext]Abdichtung[end]\r\n" + c.description)));
    ASSERT_NE(bq, nullptr);
    TBQItem* item = Find(*bq, QStringLiteral("01.0010."));
    ASSERT_NE(item, nullptr);
    std::unique_ptr<TTextParams> params = item->CreateTextParams();
    // A text without gaps gives no parameter object at all, not one with zero entries, so callers
    // of CreateTextParams must expect null.
    if (c.type.isEmpty()) {
      EXPECT_EQ(params, nullptr);
      continue;
    }
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->TypeName(), c.type);
    QStringList numbers;
    for (int i = 0; i < params->EntryCount(); ++i) {
      numbers << params->GetVarNr(i) + (params->GetIsBidderEntry(i) ? u"B"_s : u"A"_s);
    }
    EXPECT_EQ(numbers.join(u' '), c.numbers);
  }
  // The marks became gaps of the text.
  TBQItem* bq = ReadTender(Tender(Position("010010", cases[0].description)));
  const QString plain = PlainLong(*Find(*bq, QStringLiteral("01.0010.")));
  // The mark "[TB14 Fabrikat: [......] ]" leaves only its label and value in the text, as
  // "Fabrikat: '......'"; number and brackets are taken out.
  EXPECT_TRUE(plain.contains(u"Fabrikat: '......'")) << plain.toStdString();
  EXPECT_FALSE(plain.contains(u"[TB")) << plain.toStdString();
}

TEST_F(GAEB2000ParamsTest, StandardTextNumberTakesTheGapNumbers) {
  const QByteArray text =
      Rtf("Beton C25/30\\par " + Gap("TA", "01", "Dicke: ", "24 cm") + Gap("TB", "05", "Hersteller: ", "......"));
  TStLParams expected;
  expected.SetLibNo(u"04/11.012.01.02.03"_s);
  // The long text marks its gaps by bookmarks and the short text by plain marks with the
  // "KurztextTA" flag, so one item tests both ways together.
  const QByteArray description = "[StLNr]" + expected.AsGAEBNo().toLatin1() + "[end]\r\n[Langtext]" + text +
                                 "[end]\r\n[KurztextTA]J[end]\r\n[Kurztext]Wand [TA02 d=[24] cm][end]\r\n";
  TBQItem* bq = ReadTender(Tender(Position("010010", description)));
  ASSERT_NE(bq, nullptr);
  TBQItem* item = Find(*bq, QStringLiteral("01.0010."));
  ASSERT_NE(item, nullptr);
  std::unique_ptr<TTextParams> params = item->CreateTextParams();
  // The cast gives null for a missing object as well as for another parameter class, so the one
  // assertion below covers both.
  auto* stl = dynamic_cast<TStLParams*>(params.get());
  ASSERT_NE(stl, nullptr);
  EXPECT_EQ(stl->LibNo(), expected.LibNo());
  EXPECT_EQ(stl->FullKNrs(), u"01A\n05B");  // the digits as written: K-numbers are two digits
  EXPECT_FALSE(stl->GetIsBidderEntry(0));
  EXPECT_TRUE(stl->GetIsBidderEntry(1));
  // The short text's gap TA02 is kept in a list of its own and does not appear among the numbers
  // of the long text above.
  EXPECT_EQ(stl->KNrShorts(), u"02");
  EXPECT_TRUE(item->CapFull().contains(u"d='24' cm")) << item->CapFull().toStdString();
}

TEST_F(GAEB2000ParamsTest, STLBBauGivesDBDParameters) {
  // The third identifier has two values instead of three and must be dropped without harming the
  // two before it.
  const QByteArray description =
      "#begin[STLBBau]\r\n[STLBBauKat]STLB-Bau|04|2011|012|3[end]\r\n"
      "[STLBBauIdent]100|1|7[end]\r\n[STLBBauIdent]-12|0|0[end]\r\n[STLBBauIdent]5|1[end]\r\n#end[STLBBau]\r\n"
      "[LangtextTB]J[end]\r\n[Langtext]Mauerwerk\r\n  [TB12 Fabrikat: [......] ][end]\r\n";
  TBQItem* bq = ReadTender(Tender(Position("010010", description)));
  ASSERT_NE(bq, nullptr);
  TBQItem* item = Find(*bq, QStringLiteral("01.0010."));
  ASSERT_NE(item, nullptr);
  std::unique_ptr<TTextParams> params = item->CreateTextParams();
  auto* dbd = dynamic_cast<TDBDParams*>(params.get());
  ASSERT_NE(dbd, nullptr);
  EXPECT_EQ(dbd->Katalog(), u"STLB-Bau");
  EXPECT_EQ(dbd->Month(), 4);
  EXPECT_EQ(dbd->Year(), 2011);
  EXPECT_EQ(dbd->LBNr(), u"012");
  EXPECT_EQ(dbd->TLG(), 3);
  ASSERT_EQ(dbd->IDCount(), 2);  // an identifier of two values is none
  EXPECT_EQ(dbd->GetIDs(0).PropID, 100);
  // The value is the last of the three fields: "100|1|7" gives PropID 100 and PropValue 7.
  EXPECT_EQ(dbd->GetIDs(0).PropValue, 7);
  EXPECT_EQ(dbd->GetIDs(1).PropID, -12);
  // Entry 1 belongs to the identifier -12, and the mark TB12 in the text makes it the bidder's.
  EXPECT_TRUE(dbd->GetIsBidderEntry(1));
  // The text keeps its indent, the complement's place refers to it.
  const QString plain = PlainLong(*item);
  // Here the dots stand without apostrophes, unlike the gaps of text additions. They count as
  // nothing filled in, so the entry is empty.
  EXPECT_TRUE(plain.contains(u"  Fabrikat: ......")) << plain.toStdString();
  EXPECT_EQ(dbd->GetEntry(1), QString());
}

// ---- Cost groups ----

TEST_F(GAEB2000ParamsTest, SystemsMadeHereGetTheirGroups) {
  // The second position names its groups only inside the quantity splits, 40 % to 340 and 60 % to
  // 330. Group 340 occurs nowhere else, so it is found only if splits are read too.
  const QByteArray split =
      "#begin[Mengensplit]\r\n[MengeProz]40,00[end]\r\n[KatZuord]KatKgr||340[end]\r\n"
      "#end[Mengensplit]\r\n#begin[Mengensplit]\r\n[MengeProz]60,00[end]\r\n"
      "[KatZuord]KatKgr||330[end]\r\n#end[Mengensplit]\r\n";
  // "KatKgr||330" gives a kind but no name, and its system gets the DIN title. "|Bauteile|W1"
  // gives a name but no kind and becomes a system under that name.
  const QByteArray positions =
      Position("010010", "[Kurztext]Wand[end]\r\n", "[KatZuord]KatKgr||330[end]\r\n[KatZuord]|Bauteile|W1[end]\r\n") +
      Position("010020", "[Kurztext]Decke[end]\r\n", split);
  TBQItem* bq = ReadTender(Tender(positions, "01.03.2010"));
  ASSERT_NE(bq, nullptr);
  QStringList systems;
  for (TCG* cg = Content().CGs()->FirstChild(); cg != nullptr; cg = cg->NextSibling()) {
    QStringList groups;
    const std::unique_ptr<CGItemIndex> index = cg->Items()->CreateCGIdx();
    for (int i = 0; i < index->Count(); ++i) groups << index->No(i);
    systems << cg->FDisplayTitle().AsString() + u": "_s + groups.join(u',');
  }
  // Group 330 is named by both positions but is listed once.
  EXPECT_EQ(systems.join(u" / "), u"Kostengruppen nach DIN 276-1 2008: 330,340 / Bauteile: W1");

  // A second tender into the same project adds only what is missing.
  ASSERT_NE(ReadTender(Tender(Position("010010", "[Kurztext]Wand[end]\r\n", "[KatZuord]KatKgr||350[end]\r\n"))),
            nullptr);
  TCG* din = Content().CGs()->FirstChild();
  const std::unique_ptr<CGItemIndex> index = din->Items()->CreateCGIdx();
  // The first system held 330 and 340; 350 joins them there, which makes 3. A second DIN system
  // would have left the count at 2.
  EXPECT_EQ(index->Count(), 3);
}

TEST_F(GAEB2000ParamsTest, TenderWithCostGroupsIsWrittenAgain) {
  const QByteArray positions = Position("010010", "[Kurztext]Wand[end]\r\n", "[KatZuord]KatKgr||330[end]\r\n") +
                               Position("010020", "[Kurztext]Decke[end]\r\n", "[KatZuord]KatKgr||350[end]\r\n");
  TBQItem* bq = ReadTender(Tender(positions, "01.03.2010"));
  ASSERT_NE(bq, nullptr);
  auto dev = Writer(0, gkD83);
  MemoryStream out;
  dev->SetStream(&out);
  dev->WriteBQ(*bq);
  EXPECT_EQ(reported_, QString());
  const QString p83 = DecodeAnsi(out.Bytes());
  // The name field was empty in the tender read; the writer fills it with the title of the system
  // that was made for it.
  EXPECT_TRUE(p83.contains(u"[KatZuord]KatKgr|Kostengruppen nach DIN 276-1 2008|330[end]")) << p83.toStdString();
  EXPECT_TRUE(p83.contains(u"|350[end]")) << p83.toStdString();
}

// ---- Bids ----

TEST_F(GAEB2000ParamsTest, BidCarriesTheBidderEntriesOnly) {
  TBQItem* bq = nullptr;
  int64_t bidder = 0;
  // EnteredBid sets `bq` and `bidder` through its references, so the check for null has to follow
  // this call.
  const QString p84 = DecodeAnsi(EnteredBid(bq, bidder));
  ASSERT_NE(bq, nullptr);
  EXPECT_EQ(reported_, QString());

  const QString additions = ItemSection(p84, u"010010"_s);
  // The tender set both flags for this position. Its bid keeps only the bidder's gap, so only the
  // TB flag is left.
  EXPECT_TRUE(additions.contains(u"[LangtextTB]J[end]")) << additions.toStdString();
  EXPECT_FALSE(additions.contains(u"[LangtextTA]")) << additions.toStdString();
  EXPECT_TRUE(additions.contains(u"Muster KS")) << additions.toStdString();
  EXPECT_TRUE(additions.contains(u"bkmkstart TB13")) << additions.toStdString();
  // Reduced to the lines of the bidder's entries.
  EXPECT_FALSE(additions.contains(u"Kalksandstein")) << additions.toStdString();
  // "Format" labels the gap TA12. The line of a gap that is not the bidder's is dropped along with
  // the ordinary text.
  EXPECT_FALSE(additions.contains(u"Format")) << additions.toStdString();

  const QString stl = ItemSection(p84, u"010020"_s);
  EXPECT_TRUE(stl.contains(u"[StLNr]")) << stl.toStdString();
  EXPECT_TRUE(stl.contains(u"Beton AG")) << stl.toStdString();
  const QString dbd = ItemSection(p84, u"010030"_s);
  EXPECT_TRUE(dbd.contains(u"[STLBBauKat]STLB-Bau|04|2011|012|3[end]")) << dbd.toStdString();
  EXPECT_TRUE(dbd.contains(u"Putz GmbH")) << dbd.toStdString();
  // Gaps left empty: no text at all.
  EXPECT_FALSE(ItemSection(p84, u"010040"_s).contains(u"Langtext")) << p84.toStdString();
  EXPECT_FALSE(p84.contains(u"Kurztext"));
}

TEST_F(GAEB2000ParamsTest, BidReadBackRestoresTheBidderEntries) {
  TBQItem* bq = nullptr;
  int64_t bidder = 0;
  const QByteArray p84 = EnteredBid(bq, bidder);
  ASSERT_NE(bq, nullptr);
  TBQItem* fresh = ReadTender(ParamsTender());
  ASSERT_NE(fresh, nullptr);
  auto dev = ReadBack(*fresh, p84, true);
  ASSERT_FALSE(dev->BidderID().IsNull());
  EXPECT_EQ(dev->ReadErrors().Count(), 0);
  // Comparing the two lists would also succeed if both were empty; the literal below pins what was
  // entered.
  EXPECT_EQ(BidderEntries(*fresh, dev->BidderID().Value()), BidderEntries(*bq, bidder));
  EXPECT_EQ(BidderEntries(*bq, bidder).join(u'\n'), u"01.0010.: Muster KS\n01.0020.: Beton AG\n01.0030.: Putz GmbH"_s);
}

TEST_F(GAEB2000ParamsTest, EntriesOfTheCalculationGoBackIntoTheText) {
  // Without a bidder the entries live in the gaps of the item's own text.
  TBQItem* bq = nullptr;
  int64_t bidder = 0;
  const QByteArray p84 = EnteredBid(bq, bidder);
  ASSERT_NE(bq, nullptr);
  TBQItem* fresh = ReadTender(ParamsTender());
  ASSERT_NE(fresh, nullptr);
  // The returned device can go at once, since the entries are already in the texts of `fresh`.
  ReadBack(*fresh, p84, false);
  const QString plain = PlainLong(*Find(*fresh, u"01.0010."_s));
  EXPECT_TRUE(plain.contains(u"Fabrikat: 'Muster KS'")) << plain.toStdString();
  // Only the gap TB13 is filled; the value of TA12 beside it must survive the rewriting of the
  // text.
  EXPECT_TRUE(plain.contains(u"Format: 'NF'")) << plain.toStdString();
}

TEST_F(GAEB2000ParamsTest, TenderWrittenAgainKeepsItsParameters) {
  TBQItem* bq = ReadTender(ParamsTender());
  ASSERT_NE(bq, nullptr);
  auto dev = Writer(0, gkD83);
  // The gaps stand in the long texts, so the parameters could not be read again from a file
  // written without them.
  dev->WriteLongText = true;
  MemoryStream out;
  dev->SetStream(&out);
  dev->WriteBQ(*bq);
  EXPECT_EQ(reported_, QString());
  const QString p83 = DecodeAnsi(out.Bytes());
  EXPECT_TRUE(ItemSection(p83, u"010010"_s).contains(u"[LangtextTA]J[end]")) << p83.toStdString();

  // Parameters of every item: kind, numbers, text.
  auto describe = [](TBQItem& root) {
    QStringList out;
    root.Enum(
        [&](TBQItem* item) {
          std::unique_ptr<TTextParams> params = item->CreateTextParams();
          if (params == nullptr) return;
          QStringList numbers;
          for (int i = 0; i < params->EntryCount(); ++i) {
            numbers << params->GetVarNr(i) + (params->GetIsBidderEntry(i) ? u"B"_s : u"A"_s);
          }
          // simplified() folds runs of spaces and line breaks into one space, so a different line
          // layout after writing does not count as a difference.
          out << item->FNo().AsString() + u' ' + params->TypeName() + u' ' + params->Display() + u' ' +
                     numbers.join(u',') + u' ' + PlainLong(*item).simplified();
        },
        false);
    return out;
  };
  TBQItem* again = ReadTender(out.Bytes());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(describe(*again), describe(*bq));
  // All four positions carry parameters, so the comparison above can't succeed on two empty lists.
  EXPECT_EQ(describe(*bq).size(), 4);
}

TEST_F(GAEB2000ParamsTest, GapsNumberedByTheirPlaceKeepTheirNumbersInABid) {
  // Text additions without numbers of their own are numbered by their place; a bid drops the gaps the
  // bidder left empty, which must not renumber the ones after them.
  TBQItem* bq = ReadTender(Tender(Position("010010", "[Kurztext]Wand[end]\r\n[Langtext]Wand[end]\r\n")));
  ASSERT_NE(bq, nullptr);
  TBQItem* item = Find(*bq, u"01.0010."_s);
  ASSERT_NE(item, nullptr);
  // The apostrophes are put in directly, without bookmarks or marks, so no gap brings a number
  // along.
  item->FText().SetAsAnsiString(Rtf("Stein: '......'\\par Fuge: '......'\\par Farbe: '......'\\par "));
  TStdTextParams numbered_by_place;
  // Init finds the gaps in the plain text: three pairs of apostrophes give three entries. They are
  // written to the item before the bidder fills in the last one.
  numbered_by_place.Init(PlainLong(*item));
  ASSERT_EQ(numbered_by_place.EntryCount(), 3);
  item->WriteTextParams(&numbered_by_place);
  item->Post();
  const int64_t bidder = AddBidder(*bq);
  Enter(*bq, u"01.0010."_s, bidder, 2, u"grau"_s);
  const QByteArray p84 = WriteBidBytes(*bq, bidder);

  // The bid goes back into the same tender for a new bidder, so `item` stays usable and the entry
  // of the first bidder is not what is read below.
  auto dev = ReadBack(*bq, p84, true);
  ASSERT_FALSE(dev->BidderID().IsNull());
  std::unique_ptr<TTextParams> read = item->GetBiddData(dev->BidderID().Value())->CreateParams();
  ASSERT_NE(read, nullptr) << DecodeAnsi(p84).toStdString();
  // The bid carries only the third gap, yet three entries must come back, the first two empty. If
  // the gaps were counted anew in the bid, "grau" would land in entry 0.
  ASSERT_EQ(read->EntryCount(), 3);
  EXPECT_EQ(TRTFContainer::RTFToText(read->GetEntry(0), true), QString());
  EXPECT_EQ(TRTFContainer::RTFToText(read->GetEntry(1), true), QString());
  EXPECT_EQ(TRTFContainer::RTFToText(read->GetEntry(2), true), u"grau"_s) << DecodeAnsi(p84).toStdString();
}

TEST_F(GAEB2000ParamsTest, CutTendersWithParametersNeverCrash) {
  const QByteArray full = ParamsTender();
  // Steps of 7 bytes let the cuts fall inside tags, values and RTF groups without reading the file
  // once per byte. The first cut is an empty file; the whole file is never reached.
  for (qsizetype cut = 0; cut < full.size(); cut += 7) {
    SCOPED_TRACE(cut);
    auto dev = NewDevice();
    MemoryStream in(full.left(cut));
    dev->SetStream(&in);
    dev->CompleteCGs = true;
    // A cut may be read or refused with EGAEBFileDamaged; the result does not matter. Any other
    // exception leaves the loop and fails the test.
    try {
      (void)dev->ReadBQ();
    } catch (const EGAEBFileDamaged&) {  // cut: refused whole
    }
  }
}

}  // namespace
