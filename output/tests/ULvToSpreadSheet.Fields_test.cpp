/*
 * Checks how the spreadsheet export's field list gets its defaults, is loaded from a settings tree
 * and is stored back there. The tests run against an in-memory parser tree, and the defaults serve
 * both as the base that loading fills up from and as the yardstick that decides whether a list
 * needs storing.
 */
#include "output/ULvToSpreadSheet.Fields.h"

#include <gtest/gtest.h>

#include "gaeb/Utils.HierPars.GAEB2000.h"

namespace {

QStringList Captions(const TFieldItems& items) {
  QStringList out;
  for (const TFieldItem& f : items) out << f.Caption;
  return out;
}

// The settings tree of the tests: "Kalmex32\wnLVtoSpreadSheet\lvFields" holds the list.
class FieldListTest : public testing::Test {
 protected:
  TCustomEntry& ListFolder() { return *parser_.ForcePath(QStringLiteral("Kalmex32\\wnLVtoSpreadSheet\\lvFields")); }
  // Null while no items folder exists, yet the call itself creates the path above it through
  // ForcePath.
  TCustomEntry* Items() { return ListFolder().FindFolder(FieldItemsFolderName()); }
  // The values are the caption, then "1" for ticked or "0" for not.
  void Store(const char* name, const QStringList& values) {
    ListFolder().ForceFolder(FieldItemsFolderName())->AddPropStruct(QString::fromLatin1(name), values);
  }

  TGAEB2000Parser parser_;
  const TFieldItems defaults_ = DefaultFieldItems({QStringLiteral("Lohn"), QStringLiteral("Stoffe")});
};

TEST_F(FieldListTest, DefaultsTickEverythingAndGreyMissingPriceParts) {
  ASSERT_EQ(defaults_.size(), 20u);
  for (const TFieldItem& f : defaults_) EXPECT_TRUE(f.Checked);
  EXPECT_EQ(defaults_[efkEP1].Caption, QStringLiteral("EP Lohn"));
  EXPECT_EQ(defaults_[efkEP2].Caption, QStringLiteral("EP Stoffe"));
  EXPECT_TRUE(defaults_[efkEP2].Enabled);
  // Two names were given, so parts 3 to 6 are disabled though still ticked, and numbered from
  // efkEP1: efkEP3 gives "EP 3".
  for (int k = efkEP3; k <= efkEP6; ++k) {
    EXPECT_FALSE(defaults_[static_cast<size_t>(k)].Enabled);
    EXPECT_EQ(defaults_[static_cast<size_t>(k)].Caption, QStringLiteral("EP ") + QString::number(k - efkEP1 + 1));
  }
  EXPECT_EQ(defaults_[efkBez].Caption, QStringLiteral("Bez."));
  EXPECT_EQ(LoadFieldItems(defaults_, nullptr), defaults_);
}

TEST_F(FieldListTest, StoredFieldsComeFirstThenTheOthersInFieldOrder) {
  Store("efkNr", {QStringLiteral("Pos"), QStringLiteral("1")});
  Store("efkBez", {QString(), QStringLiteral("0")});
  Store("efkNr", {QStringLiteral("again"), QStringLiteral("0")});  // a second one is ignored
  Store("foo", {QStringLiteral("x"), QStringLiteral("1")});        // no field kind: skipped
  Store("efkEP1", {QStringLiteral("old name"), QStringLiteral("1")});
  Store("efkMenge", {});  // no values: not ticked, default caption
  const TFieldItems items = LoadFieldItems(defaults_, Items());
  ASSERT_EQ(items.size(), 20u);
  // The empty stored caption falls back to "Bez.", and a price part keeps its default caption over
  // the stored "old name".
  EXPECT_EQ(Captions(items).mid(0, 4), (QStringList{QStringLiteral("Pos"), QStringLiteral("Bez."),
                                                    QStringLiteral("EP Lohn"), QStringLiteral("Menge")}));
  EXPECT_TRUE(items[0].Checked);
  EXPECT_FALSE(items[1].Checked);
  EXPECT_FALSE(items[3].Checked);
  EXPECT_EQ(items[4].Kind, efkGliederung);  // then the rest in field order
  EXPECT_EQ(items[6].Kind, efkStLB);
  EXPECT_EQ(items.back().Kind, efkGPafterDiscount);
}

TEST_F(FieldListTest, DefaultListStoresNothingAndRemovesEmptyFolders) {
  // A neighbour with content, to show that the clean-up below stops at Kalmex32.
  parser_.ForcePath(QStringLiteral("Kalmex32\\Other"))->AddProp(QStringLiteral("Keep"), QStringLiteral("1"));
  TFieldItems items = defaults_;
  std::swap(items[0], items[1]);
  StoreFieldItems(items, defaults_, ListFolder());
  ASSERT_NE(Items(), nullptr);
  EXPECT_EQ(LoadFieldItems(defaults_, Items()), items);
  // Moved back, and a price part's caption does not count.
  std::swap(items[0], items[1]);
  // Indexing by kind works only because the swap back restored field order.
  items[efkEP1].Caption = QStringLiteral("anders");
  StoreFieldItems(items, defaults_, ListFolder());
  // Looked up with FindPath, since ListFolder() or Items() would create the path again.
  EXPECT_EQ(parser_.FindPath(QStringLiteral("Kalmex32\\wnLVtoSpreadSheet")), nullptr);
  EXPECT_NE(parser_.FindPath(QStringLiteral("Kalmex32\\Other")), nullptr);
  // An unticked field is no default list.
  items[efkText].Checked = false;
  EXPECT_FALSE(IsDefaultFieldList(items, defaults_));
}

}  // namespace
