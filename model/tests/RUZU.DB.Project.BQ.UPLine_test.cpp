/*
 * Checks the lines from which a unit price is built up: how typed text selects a line's kind, how
 * a formula becomes a factor that multiplies the price, and how component lines stand for the
 * parts of a price. The fixture makes one list per test, and a line is filled first and posted
 * afterwards, after which its factor and total are read. Order in the list matters, since a
 * formula sees only variables defined above it.
 */
#include "model/RUZU.DB.Project.BQ.UPLine.h"

#include <gtest/gtest.h>

#include "formula/MParse.h"
#include "model/tests/Money.h"
#include "model/tests/ProjectFixture.h"
#include "testsupport/TestSupport.h"

namespace {

// Unit-price lines in a project; each helper posts its line as a user's edit would.
class UPLineTest : public ProjectTest {
 protected:
  // The base fixture is constructed first, so the project and the context already exist when the
  // list is made.
  UPLineTest() : lines_(TBQUPLineList::Create(project_.get(), context_.get())) {}

  TBQUPLine* Line(const QString& formula, const QString& var_name = QString(),
                  TBQUPLine::TUPLineKind kind = TBQUPLine::ulkNormal) {
    TBQUPLine* line = lines_->Add();
    line->SetKind(kind);
    line->FVarName().SetAsString(var_name);
    line->FFormula().SetAsString(formula);
    line->Post();
    return line;
  }

  TBQUPLineList* lines_;  // owned by the project
};

}  // namespace

// Matching ignores case and accepts a full caption, a component name with or without "EP", the
// start of either, or a number. Text that fits nothing gives ulkUnknown with part 0, while empty
// or blank text means a normal line.
TEST(UPLineKind, ReadsTheKindAUserTypes) {
  const QStringList names{QStringLiteral("Lohn"), QStringLiteral("Stoffe")};
  struct Case {
    const char* text;
    TBQUPLine::TUPLineKind kind;
    uint8_t part;
  };
  // Typed numbers count from 1 but UPPart counts from 0: "2" selects the second name, Stoffe, and
  // yields part 1. With two names, "0" and "3" are both out of range.
  const Case cases[] = {
      {"Normal", TBQUPLine::ulkNormal, 0},  {"VARIABLE", TBQUPLine::ulkVariable, 0},
      {"EP Lohn", TBQUPLine::ulkUPPart, 0}, {"ep stoffe", TBQUPLine::ulkUPPart, 1},
      {"2", TBQUPLine::ulkUPPart, 1},                                            // the n-th component name
      {"stoffe", TBQUPLine::ulkUPPart, 1},  {"var", TBQUPLine::ulkVariable, 0},  // the start of a caption
      {"No", TBQUPLine::ulkNormal, 0},      {"Lo", TBQUPLine::ulkUPPart, 0},     // the start of a component name
      {"", TBQUPLine::ulkNormal, 0},        {" ", TBQUPLine::ulkNormal, 0},
      {"3", TBQUPLine::ulkUnknown, 0},  // only two names
      {"0", TBQUPLine::ulkUnknown, 0},      {"EP Holz", TBQUPLine::ulkUnknown, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TBQUPLine::TUPLineKindRec rec = TBQUPLine::KindFromKindStr(QString::fromUtf8(c.text), names);
    EXPECT_EQ(rec.Kind, c.kind);
    EXPECT_EQ(rec.UPPart, c.part);
  }
  EXPECT_EQ(TBQUPLine::KindStrs(names), QStringList({QStringLiteral("Normal"), QStringLiteral("Variable"),
                                                     QStringLiteral("EP Lohn"), QStringLiteral("EP Stoffe")}));
}

TEST_F(UPLineTest, ANewLineCountsOnceAtItsPrice) {
  // A fresh line starts with the formula "1", so entering just a price is enough: 1 times 12.50
  // gives 12.50.
  TBQUPLine* line = lines_->Add();
  EXPECT_EQ(line->Kind(), TBQUPLine::ulkNormal);
  EXPECT_EQ(line->FFormula().AsString(), QStringLiteral("1"));
  line->FUP().SetAsCurrency(Money("12.50"));
  line->Post();
  EXPECT_EQ(line->FValue_().AsFloat(), 1.0);
  EXPECT_EQ(line->FTP().AsCurrency(), Money("12.50"));
  Currency sum;
  // Starts as true so that the check below proves GetSum really wrote to it.
  bool is_null = true;
  EXPECT_TRUE(lines_->GetSum(sum, is_null));
  EXPECT_FALSE(is_null);
  EXPECT_EQ(sum, Money("12.50"));
}

TEST_F(UPLineTest, LinesUseTheVariablesOfTheLinesAboveThem) {
  TBQUPLine* a = Line(QStringLiteral("3"), QStringLiteral("a"), TBQUPLine::ulkVariable);
  // Variable names ignore case: A finds a, and 3 times 2 gives 6.
  TBQUPLine* uses_a = Line(QStringLiteral("A*2"));
  EXPECT_EQ(uses_a->FValue_().AsFloat(), 6.0);
  // A variable defined below is not found: the factor stays null.
  TBQUPLine* before_b = lines_->Insert(a);
  before_b->FFormula().SetAsString(QStringLiteral("b+1"));
  before_b->Post();
  Line(QStringLiteral("5"), QStringLiteral("b"), TBQUPLine::ulkVariable);
  EXPECT_TRUE(before_b->FValue_().IsNull());
  EXPECT_TRUE(before_b->FTP().IsNull());
  // A formula error leaves the factor null; checking its syntax raises with the column.
  TBQUPLine* broken = Line(QStringLiteral("2*("));
  EXPECT_TRUE(broken->FValue_().IsNull());
  EXPECT_THROW(broken->CheckSyntax(), EParserParseError);
}

TEST_F(UPLineTest, ALongFormulaIsSplitAndReadBackWhole) {
  // The text has 2 + 40 + 3 + 70 = 115 characters, well past the 30 that the short field takes.
  const QString formula = QStringLiteral("1+") + QString(40, u'2') + QStringLiteral("*3+") + QString(70, u'4');
  TBQUPLine* line = lines_->Add();
  line->FFormula().SetAsString(formula);  // through the field, as the grid writes it
  EXPECT_EQ(line->FFormulaShort().AsString().size(), 30);
  EXPECT_TRUE(line->FFormulaOver().AsBoolean());
  EXPECT_EQ(line->FFormula().AsString(), formula);
  EXPECT_EQ(line->Formula(), formula);
  line->SetFormula(QStringLiteral("2"));
  // Going back to a short formula has to reset the flag and empty the long field together, or
  // parts of the old text would stay stored.
  EXPECT_FALSE(line->FFormulaOver().AsBoolean());
  EXPECT_TRUE(line->FFormulaLong().IsNull());
  EXPECT_EQ(line->FFormula().AsString(), QStringLiteral("2"));
}

TEST_F(UPLineTest, ComponentLinesCarryTheParts) {
  int posts = 0;
  TOPLinkDelegate counter;
  // The comparison adds 1 for AfterPost and 0 for any other notification, so posts counts finished
  // posts only.
  counter.OnNotify = [&posts](TOPLink*, TOPObjectBase*, TOPLinkNotify kind, void*) { posts += kind == AfterPost; };

  // The list is still empty, so setting a component creates its line. Part numbers start at 0,
  // hence ukUP2 is stored as 1.
  lines_->SetUPPart(ukUP2, Money("4.5"));
  TBQUPLine* part = lines_->FirstChild();
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->Kind(), TBQUPLine::ulkUPPart);
  EXPECT_EQ(part->FUPPartNr().AsInteger(), 1);
  EXPECT_EQ(lines_->GetUPPart(ukUP2), TCurrency(Money("4.5")));
  EXPECT_TRUE(lines_->GetUPPart(ukUP1).IsNull());
  EXPECT_EQ(lines_->UPParts(), TUPcomponents({ukUP2}));

  // Linked only now, so that the post which created the line is not counted.
  part->AddLink(&counter);
  lines_->SetUPPart(ukUP2, Money("4.5"));  // the same value again: nothing is posted
  EXPECT_EQ(posts, 0);
  lines_->SetUPPart(ukUP2, Money("5"));
  EXPECT_EQ(posts, 1);
  // The counter is a local variable while the line belongs to the project's list, so the link must
  // go before the counter does.
  part->RemoveLink(&counter);

  // A second line of the component goes when the component is set.
  lines_->AddLine(QString(), TCurrency(Money("1")), 1, QStringLiteral("2"), TBQUPLine::ulkUPPart);
  lines_->SetUPPart(ukUP2, Money("6"));
  EXPECT_EQ(lines_->Count(), 1);
  EXPECT_EQ(lines_->GetUPPart(ukUP2), TCurrency(Money("6")));
}
