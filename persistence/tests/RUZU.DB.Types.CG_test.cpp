/*
 * Checks three layers of cost group data: norm texts parsed into type, part, year and month, full
 * system records compared for equality and compatibility, and the entries of one position gathered
 * into groups. Small builders make records that differ only in the fields a case is about. Most
 * tests run a table of cases and name the current one in the failure trace.
 */
#include "persistence/RUZU.DB.Types.CG.h"

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

namespace {

// Stands for a missing year or month in the case tables. Opt turns it into a null TInteger, which
// works because no case needs a real -1.
constexpr int kNull = -1;

// Puts the four fields into one text, so a single comparison covers them all and a failure prints
// both records readably.
std::string Describe(const TCGNormRec& norm) {
  return "type " + std::to_string(norm.CGType) + ", part " + std::to_string(norm.Part) + ", year " +
         (norm.Year.IsNull() ? std::string("null") : std::to_string(norm.Year.Value())) + ", month " +
         (norm.Month.IsNull() ? std::string("null") : std::to_string(norm.Month.Value()));
}

TInteger Opt(int value) { return value == kNull ? TInteger() : TInteger(value); }

// All entries share the text "300", so the tests tell them apart by id and percentage alone.
TCGPosEntry Entry(int64_t id, double percent) {
  TCGPosEntry entry = TCGPosEntry::Create(QStringLiteral("300"), id);
  entry.Value = TDouble(percent);
  return entry;
}

// Month and ID are not set here, so the comparison tests rest on type, part, year and caption.
TCGFullRec System(TCGType type, uint8_t part, int year, const char16_t* caption = u"") {
  TCGFullRec rec;
  rec.CGType = type;
  rec.CGSubType = part;
  rec.CGYear = Opt(year);
  rec.CGCaption = QString::fromUtf16(caption);
  return rec;
}

}  // namespace

TEST(CGNormRec, ParsesNormTexts) {
  struct Case {
    const char16_t* text;
    TCGType type;
    int part;
    int year;
    int month;
  };
  // A text that names no part gets part 1. Two-digit years gain their century, so 93 reads as 1993
  // and 19 as 2019. The month then depends on the year: 1993 is a known edition and brings month
  // 6, while 2019 is none for part 1 and stays without a month unless the text gives one, as
  // "03/2021" does. For part 4, 2009 is known and brings month 8.
  const Case cases[] = {
      // edition with part, year and month
      {u"DIN 276-1:2008-12", cgtDIN276, 1, 2008, 12},
      {u"DIN 276-4:2009-08", cgtDIN276, 4, 2009, 8},
      {u"DIN 276-1:2018-12", cgtDIN276, 1, 2018, 12},
      // a known year fills the edition's month
      {u"DIN 276/93", cgtDIN276, 1, 1993, 6},
      {u"DIN 276 1981", cgtDIN276, 1, 1981, 4},
      {u"Kostengruppen nach DIN 276 (2006)", cgtDIN276, 1, 2006, 11},
      // a year after the newest edition keeps the month found beside it, or none
      {u"din 276 03/2021", cgtDIN276, 1, 2021, 3},
      {u"DIN 276 2021-05", cgtDIN276, 1, 2021, 5},
      {u"DIN 276 19", cgtDIN276, 1, 2019, kNull},
      // empty words after "276" are skipped before the part
      {u"DIN 276 - 4 - 2009", cgtDIN276, 4, 2009, 8},
      // an older year that names no edition is ignored
      {u"DIN 276 2000", cgtDIN276, 1, kNull, kNull},
      {u"DIN 276", cgtDIN276, 1, kNull, kNull},
      {u"DIN 276-4", cgtDIN276, 4, kNull, kNull},
      // no DIN 276 text
      {u"DIN 18960", cgtUnknown, 0, kNull, kNull},
      {u"276 DIN 2008", cgtUnknown, 0, kNull, kNull},
      {u"DIN276", cgtUnknown, 0, kNull, kNull},
      {u"", cgtUnknown, 0, kNull, kNull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    TCGNormRec norm;
    norm.Year = TInteger(1);  // Parse starts from a clear record
    norm.Parse(QString::fromUtf16(c.text));
    TCGNormRec expected;
    expected.CGType = c.type;
    expected.Part = static_cast<uint8_t>(c.part);
    expected.Year = Opt(c.year);
    expected.Month = Opt(c.month);
    EXPECT_EQ(Describe(norm), Describe(expected));
  }
}

TEST(CGNormRec, SetYearFillsTheMonthOfAKnownEdition) {
  TCGNormRec norm;
  // The text names no year, so the month checked below can only come from SetYear.
  norm.Parse(QStringLiteral("DIN 276-1"));
  norm.SetYear(TInteger(2006));
  EXPECT_EQ(norm.Month, TInteger(11));
  norm.Parse(QStringLiteral("DIN 276-4"));
  norm.SetYear(TInteger(2006));  // no edition of part 4
  EXPECT_TRUE(norm.Month.IsNull());
  norm.Parse(QStringLiteral("Ö-Norm"));
  norm.SetYear(TInteger(2008));  // no DIN 276 text
  EXPECT_TRUE(norm.Month.IsNull());
  // The year is stored even where the type is unknown; only the month lookup needs a recognised
  // norm.
  EXPECT_EQ(norm.Year, TInteger(2008));
}

TEST(CGNormRec, AnyTextReadsWithoutFault) {
  const QString texts[] = {QStringLiteral("DIN 276-1:2008-12"), QStringLiteral("din 276 03/2021"),
                           QStringLiteral("DIN\t276\u00A0//4::99999999999999-13-00")};
  for (const QString& text : texts) {
    // The upper bound is included, so each text is tried from the empty string up to its full
    // length, with a break at every possible place.
    for (qsizetype length = 0; length <= text.size(); ++length) {
      TCGNormRec norm;
      norm.Parse(text.left(length));
      // An unrecognised text must leave nothing behind: a part or year found before parsing gave
      // up would make the record differ from a new one.
      if (norm.CGType == cgtUnknown) {
        EXPECT_EQ(Describe(norm), Describe(TCGNormRec())) << text.left(length).toStdString();
      }
      // The third text contains 13 where a month could stand and a digit run too long for an int.
      // Neither may end up as a month outside 1 to 12.
      if (!norm.Month.IsNull()) {
        EXPECT_GE(norm.Month.Value(), 1);
        EXPECT_LE(norm.Month.Value(), 12);
      }
    }
  }
}

TEST(CGFullRec, InitAndSetFromStrDescribeTheEdition) {
  TCGFullRec rec;
  rec.Init(dk2018, 42);
  EXPECT_EQ(rec.CGType, cgtDIN276);
  EXPECT_EQ(rec.CGSubType, 1);
  EXPECT_EQ(rec.CGYear, TInteger(2018));
  EXPECT_EQ(rec.CGMonth, TInteger(12));
  EXPECT_EQ(rec.ID, 42);

  TCGFullRec read;
  // Set beforehand to show that SetFromStr also clears the caption, which the norm text does not
  // supply.
  read.CGCaption = QStringLiteral("alt");
  read.SetFromStr(QStringLiteral("DIN 276-1:2018-12"));
  EXPECT_TRUE(read.CGCaption.isEmpty());
  // The two records match although rec carries ID 42 and read was never given one, so the ID takes
  // no part in equality.
  EXPECT_TRUE(read.IsEqual(rec));
}

TEST(CGFullRec, CompatibleSystems) {
  struct Case {
    const char* what;
    TCGFullRec a;
    TCGFullRec b;
    bool compatible;
  };
  // For part 1 the years 1993, 2006, 2008 and 2018 mix freely in these rows, while 1981 goes only
  // with itself and a missing year does not go with 1993. Part 4 needs the same year on both
  // sides. Locality and CPV systems match whatever their year and caption, misc systems by caption
  // without regard to case. Part 2, BIM and unknown systems are not even compatible with an
  // identical record.
  const Case cases[] = {
      {"part 1, 1993 and 2018", System(cgtDIN276, 1, 1993), System(cgtDIN276, 1, 2018), true},
      {"part 1, 2008 and 2006", System(cgtDIN276, 1, 2008), System(cgtDIN276, 1, 2006), true},
      {"part 1, 1981 and 1981", System(cgtDIN276, 1, 1981), System(cgtDIN276, 1, 1981), true},
      {"part 1, 1981 and 1993", System(cgtDIN276, 1, 1981), System(cgtDIN276, 1, 1993), false},
      {"part 1, no year and 1993", System(cgtDIN276, 1, kNull), System(cgtDIN276, 1, 1993), false},
      {"part 4, same year", System(cgtDIN276, 4, 2009), System(cgtDIN276, 4, 2009), true},
      {"part 4, other year", System(cgtDIN276, 4, 2009), System(cgtDIN276, 4, 2018), false},
      {"part 1 against part 4", System(cgtDIN276, 1, 2009), System(cgtDIN276, 4, 2009), false},
      {"another part", System(cgtDIN276, 2, 2009), System(cgtDIN276, 2, 2009), false},
      {"locality", System(cgtLocality, 0, kNull, u"a"), System(cgtLocality, 0, 2000, u"b"), true},
      {"CPV", System(cgtCPV, 0, 1, u"a"), System(cgtCPV, 0, 2, u"b"), true},
      {"misc, caption in other case", System(cgtMisc, 0, kNull, u"Gewerke Ö"), System(cgtMisc, 0, kNull, u"GEWERKE ö"),
       true},
      {"misc, other caption", System(cgtMisc, 0, kNull, u"a"), System(cgtMisc, 0, kNull, u"b"), false},
      {"BIM", System(cgtBIM, 0, kNull), System(cgtBIM, 0, kNull), false},
      {"unknown", System(cgtUnknown, 0, kNull), System(cgtUnknown, 0, kNull), false},
      {"different types", System(cgtLocality, 0, kNull), System(cgtCostUnit, 0, kNull), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.a.IsCompatible(c.b), c.compatible);
    // Asked the other way round as well, because the answer must not depend on which system comes
    // first.
    EXPECT_EQ(c.b.IsCompatible(c.a), c.compatible);
  }
}

TEST(CGFullRec, EqualityComparesCaptionsOnlyWhereTheyName) {
  // The type and part already name a DIN 276 system, so different captions do not matter. A misc
  // system has nothing but its caption to name it, which is why the next two lines depend on it.
  EXPECT_TRUE(System(cgtDIN276, 1, 2008, u"a").IsEqual(System(cgtDIN276, 1, 2008, u"b")));
  EXPECT_TRUE(System(cgtMisc, 0, kNull, u"Bauteile").IsEqual(System(cgtMisc, 0, kNull, u"BAUTEILE")));
  EXPECT_FALSE(System(cgtMisc, 0, kNull, u"a").IsEqual(System(cgtMisc, 0, kNull, u"b")));
  // A missing year is a value of its own here and does not act as a wildcard.
  EXPECT_FALSE(System(cgtDIN276, 1, kNull).IsEqual(System(cgtDIN276, 1, 2008)));
}

TEST(CGPosGroup, GroupsTheEntriesOfAPosition) {
  struct Case {
    const char* what;
    std::vector<TCGPosEntry> entries;
    std::vector<size_t> group_sizes;
    std::vector<bool> whole;
  };
  TCGPosEntry by_line_a = Entry(1, 30);
  by_line_a.QuantityID = TInt64(7);
  TCGPosEntry by_line_b = Entry(2, 70);
  by_line_b.QuantityID = TInt64(7);
  // The names differ in case only and must still form one group.
  TCGPosEntry named_a = Entry(3, 50);
  named_a.Group = QStringLiteral("Nord");
  TCGPosEntry named_b = Entry(4, 50);
  named_b.Group = QStringLiteral("NORD");
  // Two different position types, which grouping has to treat as the same kind.
  TCGPosEntry by_quantity = Entry(5, 50);
  by_quantity.PosType = cgtQuantity;
  TCGPosEntry by_quantity_line = Entry(6, 50);
  by_quantity_line.PosType = cgtQuantityLine;

  // Without a quantity line or a name, entries join when their shares are equal and their cost
  // groups differ: 50 of group 1 and 50 of group 2 give one group, but twice 50 of group 1 gives
  // two. A group is whole only as a collective of full shares, so a lone entry of 100 is not. In
  // the last case 1 and 2 form the collective, and since 3 occurs twice, both of its entries stand
  // alone, giving sizes 2, 1, 1.
  const Case cases[] = {
      {"three whole entries of three cost groups", {Entry(1, 100), Entry(2, 100), Entry(3, 100)}, {3}, {true}},
      {"two halves of two cost groups", {Entry(1, 50), Entry(2, 50)}, {2}, {false}},
      {"two halves of one cost group", {Entry(1, 50), Entry(1, 50)}, {1, 1}, {false, false}},
      {"whole entries of one cost group are no collective group",
       {Entry(1, 100), Entry(1, 100)},
       {1, 1},
       {false, false}},
      {"different shares", {Entry(1, 40), Entry(2, 60)}, {1, 1}, {false, false}},
      {"quantity line and group name", {by_line_a, named_a, by_line_b, named_b}, {2, 2}, {false, false}},
      {"both quantity kinds count as one", {by_quantity, by_quantity_line}, {2}, {false}},
      {"collective group stays apart",
       {Entry(1, 100), Entry(2, 100), Entry(3, 100), Entry(3, 100)},
       {2, 1, 1},
       {true, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<TCGPosGroup> groups = TCGPosGroup::GetCGGroupedEntries(c.entries);
    std::vector<size_t> sizes;
    std::vector<bool> whole;
    for (const TCGPosGroup& group : groups) {
      sizes.push_back(group.PEs.size());
      whole.push_back(group.IsWhole());
      // Split and whole are exact opposites, so a group is always one of the two.
      EXPECT_EQ(group.IsSplit(), !group.IsWhole());
    }
    EXPECT_EQ(sizes, c.group_sizes);
    EXPECT_EQ(whole, c.whole);
  }
}

TEST(CGPosGroup, GroupingByNameAloneFrontsTheUnnamed) {
  TCGPosEntry a = Entry(1, 50);
  a.Group = QStringLiteral("Süd");
  TCGPosEntry b = Entry(2, 50);
  TCGPosEntry c = Entry(3, 50);
  c.Group = QStringLiteral("SÜD");
  // Its share of 25 differs from the 50 of b, which shows that this variant looks at the name and
  // nothing else.
  TCGPosEntry d = Entry(4, 25);
  const std::vector<TCGPosGroup> groups = TCGPosGroup::GetCGGroupedEntries_({a, b, c, d});
  ASSERT_EQ(groups.size(), 2u);
  // The unnamed group leads although the named entry a came first in the input.
  EXPECT_TRUE(groups[0].Group.isEmpty());
  EXPECT_EQ(groups[0].PEs.size(), 2u);  // b and d share the empty name
  // The group keeps the spelling of its first entry, "Süd", and not that of c.
  EXPECT_EQ(groups[1].Group, QStringLiteral("Süd"));
  EXPECT_EQ(groups[1].PEs.size(), 2u);
}

TEST(CGPosEntry, WholeAndLookupByID) {
  TCGPosEntry entry;
  entry.Init();
  EXPECT_TRUE(entry.IsWhole());
  // Nothing is rounded: 99.99 is already less than whole, and so is a null value below.
  entry.Value = TDouble(99.99);
  EXPECT_FALSE(entry.IsWhole());
  entry.Value.Clear();
  EXPECT_FALSE(entry.IsWhole());

  const std::vector<TCGPosEntry> entries = {Entry(1, 10), Entry(2, 20), Entry(1, 30)};
  const std::vector<TCGPosEntry> found = TCGPosEntry::GetCGIDEntries(entries, 1);
  ASSERT_EQ(found.size(), 2u);
  // The matches keep their input order, so the second one is the entry with 30.
  EXPECT_EQ(found[1].Value, TDouble(30.0));
  TCGFullRec system;
  system.ID = 2;
  // The record searches by its own ID, here 2, which only the entry with 20 has.
  EXPECT_EQ(system.GetCGIDEntries(entries).size(), 1u);
}
