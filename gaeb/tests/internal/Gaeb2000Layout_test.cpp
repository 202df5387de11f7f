/*
 * Checks the lookups and text converters for the GAEB 2000 layout with fixed inputs, sharing no
 * state between tests. Entries are looked up by enum value for their group, name and phases; a
 * phase number picks the main section, and that section picks its info section. The converters
 * turn field text into a phase, a flag or a code, and signal unusable text in different ways: 0,
 * -1, false, an empty optional or a fallback kind. The last test covers the decision, made from
 * the first bytes, whether data is in this format at all.
 */
#include "gaeb/internal/Gaeb2000Layout.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "testsupport/TestSupport.h"

namespace gaeb::internal {
namespace {

TEST(Gaeb2000Layout, NamesAreUniqueWithinTheirGroup) {
  // A duplicate name in one group would make the reader find the first entry for both meanings.
  std::set<std::pair<int, QString>> seen;
  // The key pairs the group with the lower-cased name. The same name may therefore occur in two
  // groups, while two names in one group that differ merely in case make the insert return false.
  for (const Da2Row& row : Da2Layout()) {
    SCOPED_TRACE(row.name.toString().toStdString());
    EXPECT_TRUE(seen.insert({static_cast<int>(row.group), row.name.toString().toLower()}).second);
  }
}

TEST(Gaeb2000Layout, ItemSectionsListOnlyEntriesAnItemCarries) {
  for (Da2 section :
       {Da2::kLVBereich, Da2::kPosition, Da2::kZuschlPosition, Da2::kHinweis, Da2::kAusfBeschr, Da2::kUnterBeschr}) {
    SCOPED_TRACE(Da2Name(section).toStdString());
    // Without this stop an empty list would skip the inner loop and the section would pass
    // unchecked.
    ASSERT_FALSE(Da2ItemEntries(section).empty());
    for (Da2 entry : Da2ItemEntries(section)) {
      const Da2Group group = Da2Of(entry).group;
      EXPECT_TRUE(group == Da2Group::kItem || group == Da2Group::kLV) << Da2Name(entry).toStdString();
    }
  }
  EXPECT_TRUE(Da2ItemEntries(Da2::kLVInfo).empty());
}

// The info section follows from the main section, not directly from the phase: 89 leads to
// kRechnung and from there to kReInfo.
TEST(Gaeb2000Layout, MainSectionFollowsThePhase) {
  EXPECT_EQ(Da2MainSection(80), Da2::kLVKatalog);
  EXPECT_EQ(Da2InfoSection(Da2::kLVKatalog), Da2::kLVKatInfo);
  for (int phase : {81, 83, 84, 86, 88}) EXPECT_EQ(Da2MainSection(phase), Da2::kVergabe) << phase;
  EXPECT_EQ(Da2InfoSection(Da2::kVergabe), Da2::kVergabeInfo);
  EXPECT_EQ(Da2MainSection(89), Da2::kRechnung);
  EXPECT_EQ(Da2InfoSection(Da2::kRechnung), Da2::kReInfo);
  // A reader tries "Vergabe" first: a file carrying two main sections reads as a tender.
  ASSERT_EQ(Da2MainReadOrder().size(), 3u);
  EXPECT_EQ(Da2MainReadOrder()[0], Da2::kVergabe);
}

// Phase 0, which Da2PhaseFromText returns for unreadable text, does not even contain kOZ, so the
// phase has to be settled before entries are looked up by it.
TEST(Gaeb2000Layout, PhasesOfWrittenEntries) {
  EXPECT_TRUE(Da2InPhase(Da2::kArt, 83));
  EXPECT_FALSE(Da2InPhase(Da2::kArt, 84));
  EXPECT_TRUE(Da2InPhase(Da2::kAN, 84));
  EXPECT_FALSE(Da2InPhase(Da2::kAG, 84));
  EXPECT_TRUE(Da2InPhase(Da2::kBeauftragt, 86));
  EXPECT_FALSE(Da2InPhase(Da2::kBeauftragt, 83));
  EXPECT_TRUE(Da2InPhase(Da2::kOZ, 80));
  EXPECT_FALSE(Da2InPhase(Da2::kOZ, 90));
  EXPECT_FALSE(Da2InPhase(Da2::kOZ, 0));
}

TEST(Gaeb2000Layout, PhaseFromDP) {
  struct Case {
    const char16_t* dp;
    int phase;
  };
  // Outer blanks are dropped, then exactly two digits must remain: " 83 " gives 83, while "8",
  // "830" and "8x" give 0. "90" has the right shape and still gives 0, so the range counts as
  // well.
  const Case cases[] = {
      {u"83", 83}, {u" 83 ", 83}, {u"89", 89}, {u"80", 80}, {u"87", 87},  // 87 is a phase, just not supported
      {u"", 0},    {u"8", 0},     {u"830", 0}, {u"90", 0},  {u"8x", 0},  {u"D83", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.dp).toStdString());
    EXPECT_EQ(Da2PhaseFromText(QString::fromUtf16(c.dp)), c.phase);
  }
}

// The whole trimmed text must be the one letter. "ja" and "JJ" begin with it and are still false.
TEST(Gaeb2000Layout, OnlyJIsTrue) {
  for (const char16_t* yes : {u"J", u"j", u" J "}) EXPECT_TRUE(Da2Flag(QString::fromUtf16(yes)));
  for (const char16_t* no : {u"N", u"ja", u"", u"1", u"Y", u"JJ"}) {
    EXPECT_FALSE(Da2Flag(QString::fromUtf16(no))) << QString::fromUtf16(no).toStdString();
  }
}

TEST(Gaeb2000Layout, CodedValues) {
  // Award kinds: known codes in either case, empty 0, anything else -1.
  EXPECT_EQ(Da2RowialAwardKind(u"IH"), 1);
  EXPECT_EQ(Da2RowialAwardKind(u"rv"), 2);
  EXPECT_EQ(Da2RowialAwardKind(u"RI"), 3);
  EXPECT_EQ(Da2RowialAwardKind(u""), 0);
  EXPECT_EQ(Da2RowialAwardKind(u"XX"), -1);
  // Writing a kind and reading it back must return the same number, so a code changed in one
  // direction alone fails here.
  for (int kind = 1; kind <= 3; ++kind) EXPECT_EQ(Da2RowialAwardKind(Da2RowialAwardText(kind)), kind);

  EXPECT_EQ(Da2BranchIndex(u"handwerk"), 0);
  EXPECT_EQ(Da2BranchIndex(u"Sonstige"), 4);
  EXPECT_EQ(Da2BranchIndex(u"Landwirtschaft"), -1);

  // Markup kinds by the first character; an empty value keeps the kind.
  EXPECT_EQ(Da2MarkupKind(u"A"), TBQItem::mkMarkupAll);
  EXPECT_EQ(Da2MarkupKind(u"p"), TBQItem::mkMarkupListed);
  EXPECT_EQ(Da2MarkupKind(u"Z"), TBQItem::mkMarkupMarked);
  EXPECT_EQ(Da2MarkupKind(u"Alle"), TBQItem::mkMarkupAll);
  EXPECT_EQ(Da2MarkupKind(u"X"), TBQItem::mkMarkupMarked);
  // Empty and unknown text part ways: "X" falls back to mkMarkupMarked, while empty text gives no
  // value, which lets a caller leave the kind it already has.
  EXPECT_EQ(Da2MarkupKind(u""), std::nullopt);
  for (auto kind : {TBQItem::mkMarkupAll, TBQItem::mkMarkupListed, TBQItem::mkMarkupMarked}) {
    EXPECT_EQ(Da2MarkupKind(Da2MarkupKindText(kind)), kind);
  }

  // The result is the upper-case letter itself, taken after trimming, so " e" gives 'E'. An
  // unknown letter gives 0.
  EXPECT_EQ(Da2ProvisKind(u"M"), 'M');
  EXPECT_EQ(Da2ProvisKind(u" e"), 'E');
  EXPECT_EQ(Da2ProvisKind(u"X"), 0);

  EXPECT_EQ(Da2CatalogueKind(u"katkgr"), 0);
  EXPECT_EQ(Da2CatalogueKind(u"KatKtr"), 3);
  EXPECT_EQ(Da2CatalogueKind(u""), -1);

  EXPECT_EQ(Da2CharSet(u"oem"), 2);
  EXPECT_EQ(Da2CharSet(u"UTF8"), 0);

  EXPECT_EQ(Da2LevelTypeOf(u" lvstufe"), Da2LevelType::kLevel);
  EXPECT_EQ(Da2LevelTypeOf(u"Los"), Da2LevelType::kLot);
  EXPECT_EQ(Da2LevelTypeOf(u"POSITION"), Da2LevelType::kPosition);
  EXPECT_EQ(Da2LevelTypeOf(u"Index"), Da2LevelType::kIndex);
  EXPECT_EQ(Da2LevelTypeOf(u"Gruppe"), Da2LevelType::kOther);
}

TEST(Gaeb2000Layout, VersionsWithTheirYears) {
  // Numbers without an entry give an empty string: 0 has no text and 4 has no year.
  EXPECT_EQ(Da2VersionText(0), QString());
  EXPECT_EQ(Da2VersionText(1), u"1.0");
  EXPECT_EQ(Da2VersionYear(1), u"1999");
  EXPECT_EQ(Da2VersionText(3), u"1.2");
  EXPECT_EQ(Da2VersionYear(3), u"2001");
  EXPECT_EQ(Da2VersionYear(4), QString());
}

TEST(Gaeb2000Recognise, LooksForBeginAndTheRootSection) {
  const QByteArray utf8_mark("\xEF\xBB\xBF");
  struct Case {
    const char* name;
    QByteArray head;
    bool recognised;
  };
  // The UTF-16 head passes its length because a QByteArray built from a bare literal ends at the
  // first NUL: 2 bytes of mark plus 12 characters of 2 bytes make 26. In the last case the root
  // tag starts at offset 6 + 1100 = 1106, beyond the searched 1024 bytes.
  const Case cases[] = {
      {"plain", "#begin[GAEB]\r\n", true},
      {"lower case after a UTF-8 mark", utf8_mark + "#begin[gaeb]\n", true},
      {"upper case tag", "  #BEGIN[Gaeb]", true},
      {"text before", "Ausschreibung\r\n#begin[GAEB]", true},
      {"UTF-16 with mark", QByteArray("\xFF\xFE#\0b\0e\0g\0i\0n\0[\0G\0A\0E\0B\0]\0", 26), true},
      {"no begin", "[GAEB]", false},
      {"root before begin", "[GAEB]#begin[X]", false},
      {"empty", "", false},
      {"GAEB 90", "00        83L                                                                 000001", false},
      {"DA XML", "<?xml version=\"1.0\"?><GAEB xmlns=\"http://www.gaeb.de/GAEB_DA_XML/DA83/3.3\">", false},
      {"root past the first 1024 bytes", "#begin" + QByteArray(1100, ' ') + "[GAEB]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Da2Recognise(c.head), c.recognised);
  }
}

}  // namespace
}  // namespace gaeb::internal
