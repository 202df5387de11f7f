/*
 * Checks the unit price kinds: sorting prices by kind, mapping stored numbers and component
 * numbers to kinds, and finding the name group of a component. The mapping functions report
 * failure by their result and write the kind through a reference.
 */
#include "persistence/RUZU.DB.Types.UP.h"

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

TEST(UPTypes, SortUPsOrdersByKind) {
  std::vector<TUP> ups = {TUP::Create(ukUP3, Currency::FromInt(7)), TUP::Create(ukUP1, Currency::FromInt(5)),
                          TUP::Create(ukUP2, Currency::FromInt(6))};
  TUPUtils::SortUPs(ups);
  ASSERT_EQ(ups.size(), 3u);
  EXPECT_EQ(ups[0].Kind, ukUP1);
  EXPECT_EQ(ups[1].Kind, ukUP2);
  EXPECT_EQ(ups[2].Kind, ukUP3);
  EXPECT_EQ(ups[0].Value, Currency::FromInt(5));  // values travel with their kinds
}

TEST(UPTypes, StoredNumbersMapToKindsAndComponents) {
  // ukMax serves as a marker: if it is still there after a failed call, the output was not
  // touched.
  TUPKind kind = ukMax;
  EXPECT_TRUE(IntToUPKind(0, kind));
  EXPECT_EQ(kind, ukUP);
  EXPECT_TRUE(IntToUPKind(10, kind));
  EXPECT_EQ(kind, ukUP6);
  for (const int bad : {-1, 11, 255}) {
    kind = ukMax;
    EXPECT_FALSE(IntToUPKind(bad, kind)) << bad;
    EXPECT_EQ(kind, ukMax);
  }

  EXPECT_TRUE(UPComponentToUPKind(0, kind));
  EXPECT_EQ(kind, ukUP1);
  EXPECT_TRUE(UPComponentToUPKind(5, kind));
  EXPECT_EQ(kind, ukUP6);
  EXPECT_FALSE(UPComponentToUPKind(6, kind));
  EXPECT_FALSE(UPComponentToUPKind(-1, kind));
  for (int c = 0; c < 6; ++c) {
    ASSERT_TRUE(UPComponentToUPKind(c, kind));
    EXPECT_EQ(UPKindToComponent(kind), c);
    // Components start five places into the kinds: component 0 is ukUP1 with index 5, and
    // component 5 is ukUP6 with index 10, the stored number used above.
    EXPECT_EQ(UPKindToIndex(kind), c + 5);
  }
}

TEST(UPTypes, ComponentNamesAreFoundIgnoringCaseAndUmlauts) {
  struct Case {
    const char16_t* name;
    std::optional<UPNameGroup> group;
  };
  // The whole name must match, so "Lohnkosten" does not count as "Lohn". Case is ignored for
  // umlauts too, but the spelling "Loehne" is not taken for "Löhne".
  const Case cases[] = {
      {u"Lohn", UPNameGroup::kWages},
      {u"LÖHNE", UPNameGroup::kWages},
      {u"löhne", UPNameGroup::kWages},
      {u"GERÄTE", UPNameGroup::kPlant},
      {u"maschineneinsatz", UPNameGroup::kPlant},
      {u"Stoffe", UPNameGroup::kMaterials},
      {u"materialien", UPNameGroup::kMaterials},
      {u"SONSTIGES", UPNameGroup::kOther},
      // no match: partial names, other spellings, empty
      {u"Loehne", std::nullopt},
      {u"Lohnkosten", std::nullopt},
      {u"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.name).toStdString());
    EXPECT_EQ(FindUPNameGroup(QStringView(c.name)), c.group);
  }
}
