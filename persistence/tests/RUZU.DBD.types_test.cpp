/*
 * Checks how a TDBDIdentifier stores the position of a text complement and converts it to and from
 * a TDBDTextInfo. The packed form keeps the values as decimal digits of PropIdx and PropValue; the
 * extended form takes values too large for those digits, and setters switch to it unless
 * SetCanExtend(false) forbids that. Most tests start from the same packed complement, change it
 * and compare one-line descriptions made by two helpers. The last tests cover the text array T,
 * its index limit and the independence of clones.
 */
#include "persistence/RUZU.DBD.types.h"

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

namespace {

// Complement 3 of the bidder: line 12, column 15, complement from line 15 (3 below) to 17 (2 below).
TDBDIdentifier PackedBidderComplement() {
  TDBDIdentifier id;
  // A negative PropID marks a complement; its number is the value without the sign, here 3.
  id.PropID = -3;
  id.PropIdx = 10012;
  // Read from the left: 2 lines to the end, 3 lines to the beginning, column 15.
  id.PropValue = 2315;
  return id;
}

// Puts the raw getter values on one line, with line counts relative to one another. "planner" only
// means that GetIsBidder is false, so it also appears for an invalid identifier.
std::string Positions(const TDBDIdentifier& id) {
  return "line " + std::to_string(id.GetLineBeginSpeech()) + " col " + std::to_string(id.GetColBeginCompl()) +
         " begin " + std::to_string(id.GetBeginCompl()) + " end " + std::to_string(id.GetEndCompl()) + " post " +
         std::to_string(id.GetEndPost()) + " cols " + std::to_string(id.GetColBeginPost()) + "-" +
         std::to_string(id.GetColEndPost()) + (id.GetIsBidder() ? " bidder" : " planner");
}

// Shows the absolute lines of a text info, in contrast to the relative counts of Positions. KNr is
// not part of the text and has to be compared separately.
std::string Describe(const TDBDTextInfo& info) {
  return std::to_string(info.ID) + (info.Complement ? " compl" : "") + (info.Bidder ? " bidder" : "") + " lines " +
         std::to_string(info.LineBeginSpeech) + "/" + std::to_string(info.LineBeginCompl) + "-" +
         std::to_string(info.LineEndCompl) + "/" + std::to_string(info.LineEndPost) + " cols " +
         std::to_string(info.ColBeginCompl) + "," + std::to_string(info.ColBeginPost) + "-" +
         std::to_string(info.ColEndPost) + " idx " + std::to_string(info.IDX);
}

}  // namespace

TEST(DBDIdentifier, ReadsThePackedDigits) {
  const TDBDIdentifier id = PackedBidderComplement();
  EXPECT_TRUE(id.GetIsValid());
  EXPECT_TRUE(id.GetIsComplement());
  EXPECT_FALSE(id.GetIsExtended());
  EXPECT_FALSE(id.GetIsPlannerComplement());
  EXPECT_EQ(Positions(id), "line 12 col 15 begin 3 end 2 post 0 cols 0-0 bidder");

  const TDBDTextInfo info = id.GetTextInfo();
  // The relative counts add up: 12 + 3 = 15 for the beginning, 15 + 2 = 17 for the end, 17 + 0 =
  // 17 for the end of the post text.
  EXPECT_EQ(Describe(info), "3 compl bidder lines 12/15-17/17 cols 15,0-0 idx -1");

  TDBDIdentifier planner = id;
  planner.PropIdx = 12;  // no bidder digit
  EXPECT_TRUE(planner.GetIsPlannerComplement());
  EXPECT_FALSE(planner.GetIsBidder());
}

TEST(DBDIdentifier, InvalidIdentifiersAnswerMinusOneAndIgnoreSetters) {
  TDBDIdentifier id;
  id.PropID = 5;
  id.PropIdx = 12;
  EXPECT_FALSE(id.GetIsValid());
  EXPECT_EQ(Positions(id), "line -1 col -1 begin -1 end -1 post -1 cols 0-0 planner");
  id.SetLineBeginSpeech(4);
  // 200 would not fit into two digits, yet an invalid identifier does not switch to the extended
  // form either.
  id.SetColBeginCompl(200);
  EXPECT_EQ(id.PropIdx, 12);
  EXPECT_FALSE(id.GetIsExtended());
  // The text info of an invalid identifier holds zeros, not the -1 of the getters.
  EXPECT_EQ(Describe(id.GetTextInfo()), "0 lines 0/0-0/0 cols 0,0-0 idx -1");

  // A typed entry with a non-negative PropID is valid, but no complement and no bidder entry.
  id.DataType = ctFloat;
  EXPECT_TRUE(id.GetIsValid());
  EXPECT_TRUE(id.GetIsNumericEntry());
  EXPECT_FALSE(id.GetIsComplement());
  // PropIdx has been 12 all along; the data type alone decides whether the line is answered.
  EXPECT_EQ(id.GetLineBeginSpeech(), 12);
}

TEST(DBDIdentifier, PackedSettersReplaceOnlyTheirDigits) {
  TDBDIdentifier id = PackedBidderComplement();
  // PropIdx goes from 10012 to 10999. PropValue goes from 2315 to 2301, 2901 and finally 901, as
  // each setter replaces its own digits.
  id.SetLineBeginSpeech(999);
  id.SetColBeginCompl(1);
  id.SetBeginCompl(9);
  id.SetEndCompl(0);
  id.SetEndPost(0);  // no change: stays packed
  EXPECT_FALSE(id.GetIsExtended());
  EXPECT_EQ(id.PropIdx, 10999);
  EXPECT_EQ(id.PropValue, 901);
  id.SetIsBidder(false);
  EXPECT_EQ(id.PropIdx, 999);
  // Values below the minimum are ignored.
  id.SetLineBeginSpeech(0);
  // The smallest line and column are 1, while the counts of lines may be 0, as SetEndCompl(0)
  // above shows.
  id.SetColBeginCompl(0);
  id.SetBeginCompl(-1);
  EXPECT_EQ(Positions(id), "line 999 col 1 begin 9 end 0 post 0 cols 0-0 planner");
}

TEST(DBDIdentifier, ValuesBeyondThePackedFormExtendOrAreDropped) {
  struct Case {
    const char* what;
    void (*set)(TDBDIdentifier&);
    const char* extended;  // positions after extending
  };
  // The first three values are too large for their digits. The post line and post column have no
  // digits in the packed form, so there even a small value other than 0 needs the extended form.
  const Case cases[] = {
      {"column 120", [](TDBDIdentifier& id) { id.SetColBeginCompl(120); },
       "line 12 col 120 begin 3 end 2 post 0 cols 0-0 bidder"},
      {"line 1000", [](TDBDIdentifier& id) { id.SetLineBeginSpeech(1000); },
       "line 1000 col 15 begin 3 end 2 post 0 cols 0-0 bidder"},
      {"begin 10", [](TDBDIdentifier& id) { id.SetBeginCompl(10); },
       "line 12 col 15 begin 10 end 2 post 0 cols 0-0 bidder"},
      {"post line 1", [](TDBDIdentifier& id) { id.SetEndPost(1); },
       "line 12 col 15 begin 3 end 2 post 1 cols 0-0 bidder"},
      {"post column 4", [](TDBDIdentifier& id) { id.SetColEndPost(4); },
       "line 12 col 15 begin 3 end 2 post 0 cols 0-4 bidder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TDBDIdentifier id = PackedBidderComplement();
    c.set(id);
    EXPECT_TRUE(id.GetIsExtended());
    // The packed numbers are cleared once the positions are kept elsewhere; the bidder mark moves
    // along with them.
    EXPECT_EQ(id.PropIdx, 0);
    EXPECT_EQ(id.PropValue, 0);
    EXPECT_EQ(Positions(id), c.extended);

    TDBDIdentifier fixed = PackedBidderComplement();
    // Without permission to extend, the setter drops the value and keeps the old one instead of
    // cutting it to fit.
    fixed.SetCanExtend(false);
    c.set(fixed);
    EXPECT_FALSE(fixed.GetIsExtended());
    EXPECT_EQ(Positions(fixed), Positions(PackedBidderComplement()));
  }
}

TEST(DBDIdentifier, SwitchingFormsCarriesWhatFits) {
  TDBDIdentifier id = PackedBidderComplement();
  id.SetCanExtend(false);
  // SetCanExtend(false) stops only the switch a setter would make by itself; asking for the
  // extended form directly still works.
  id.SetExtended(true);
  EXPECT_TRUE(id.GetIsExtended());
  EXPECT_FALSE(id.GetCanExtend());  // the flag survives the switch
  EXPECT_EQ(Positions(id), Positions(PackedBidderComplement()));
  id.SetColBeginCompl(120);
  id.SetEndPost(2);
  // Going back to the packed form turns a column that does not fit into 0 instead of cutting it to
  // its last digits: PropValue becomes 2300, not 2320.
  id.SetExtended(false);
  EXPECT_FALSE(id.GetIsExtended());
  EXPECT_EQ(Positions(id), "line 12 col 0 begin 3 end 2 post 0 cols 0-0 bidder") << "120 and 2 do not fit";
  EXPECT_EQ(id.PropIdx, 10012);
  EXPECT_EQ(id.PropValue, 2300);
}

TEST(DBDIdentifier, TextInfoRoundTripsBothForms) {
  TDBDIdentifier packed = PackedBidderComplement();
  TDBDIdentifier extended = PackedBidderComplement();
  extended.SetExtended(true);
  extended.SetLineBeginSpeech(1200);
  extended.SetEndPost(3);
  extended.SetColBeginPost(5);
  extended.SetColEndPost(60);
  for (const TDBDIdentifier& original : {packed, extended}) {
    SCOPED_TRACE(Positions(original));
    const TDBDTextInfo info = original.GetTextInfo();
    TDBDIdentifier copy = original;
    // Setting the text info an identifier has just given must change nothing, not even the choice
    // of form.
    copy.SetTextInfo(info);
    EXPECT_EQ(copy.PropID, original.PropID);
    EXPECT_EQ(copy.PropIdx, original.PropIdx);
    EXPECT_EQ(copy.PropValue, original.PropValue);
    EXPECT_EQ(Positions(copy), Positions(original));
    EXPECT_EQ(Describe(copy.GetTextInfo()), Describe(info));
  }
  EXPECT_EQ(Describe(extended.GetTextInfo()), "3 compl bidder lines 1200/1203-1205/1208 cols 15,5-60 idx -1");

  // A fresh identifier takes a text info that needs the extended form.
  TDBDTextInfo info = extended.GetTextInfo();
  // Moves the four lines together, 1200/1203-1205/1208 to 200/203-205/208, and leaves the columns
  // alone.
  info.MovePos(-1000);
  TDBDIdentifier fresh;
  fresh.SetTextInfo(info);
  EXPECT_TRUE(fresh.GetIsExtended());
  EXPECT_EQ(Describe(fresh.GetTextInfo()), "3 compl bidder lines 200/203-205/208 cols 15,5-60 idx -1");

  TDBDIdentifierEx ex;
  ex.ID = packed;
  ex.KNr = QStringLiteral("3B");
  EXPECT_EQ(ex.GetTextInfo().KNr, QStringLiteral("3B"));
}

TEST(DBDIdentifier, TextsByIndex) {
  TDBDIdentifier id;
  id.SetT(5, QStringLiteral("x"));
  // Writing index 5 fills the places before it with empty texts, so the size is 6.
  ASSERT_EQ(id.T.size(), 6);
  EXPECT_EQ(id.GetT(5), QStringLiteral("x"));
  EXPECT_EQ(id.GetT(0), QString());
  EXPECT_EQ(id.GetT(6), QString());
  EXPECT_EQ(id.GetT(-1), QString());
  id.SetT(1, QStringLiteral("a"));
  id.SetT(-1, QStringLiteral("ignored"));
  // Clearing the last entry also removes the empty ones before it, back to "a" at index 1.
  id.SetT(5, QString());
  EXPECT_EQ(id.T, QStringList({QString(), QStringLiteral("a")}));  // empty entries at the end dropped
  id.SetT(1, QString());
  EXPECT_TRUE(id.T.isEmpty());
  id.SetT(3, QString());  // clearing beyond the end does nothing
  EXPECT_TRUE(id.T.isEmpty());
}

// An index a file names never grows the array past what a file can carry.
TEST(DBDIdentifier, RefusesTextIndexesNoFileCanCarry) {
  TDBDIdentifier id;
  EXPECT_TRUE(id.SetT(TDBDIdentifier::kMaxTIndex, QStringLiteral("last")));
  EXPECT_EQ(id.T.size(), TDBDIdentifier::kMaxTIndex + 1);
  // A refused index returns false and leaves the array as it was, so 2000000000 does not cause an
  // allocation.
  for (int index : {-1, TDBDIdentifier::kMaxTIndex + 1, 2000000000}) {
    SCOPED_TRACE(index);
    EXPECT_FALSE(id.SetT(index, QStringLiteral("x")));
    EXPECT_EQ(id.T.size(), TDBDIdentifier::kMaxTIndex + 1);
  }
  // The entries below the last one were only filler, so clearing it empties the whole array.
  EXPECT_TRUE(id.SetT(TDBDIdentifier::kMaxTIndex, QString()));
  EXPECT_TRUE(id.T.isEmpty());
}

TEST(DBDIdentifier, ClonesOwnTheirArrays) {
  TDBDIdentifier id = PackedBidderComplement();
  id.SetT(0, QStringLiteral("a"));
  id.Ext.emplace_back();
  // The nested text part has to exist before cloning; the change made through the clone below then
  // shows whether the inner arrays are separate as well.
  id.Ext[0].Text.push_back(TTextPart{});
  TDBDIdentifier clone = id.Clone();
  clone.SetT(0, QStringLiteral("b"));
  clone.Ext[0].Text[0].Body = QStringLiteral("changed");
  clone.SetExtended(true);
  EXPECT_EQ(id.GetT(0), QStringLiteral("a"));
  EXPECT_TRUE(id.Ext[0].Text[0].Body.isEmpty());
  EXPECT_FALSE(id.GetIsExtended());
}
