/*
 * Tests how formulas on quantity lines become line values and then the quantity of their position.
 * The fixture keeps the rules in the properties of the BQ, AddLines fills a list and has it
 * calculated once, and Value and Quantity read the results back. The rules take effect during the
 * calculation, so a test that needs others calls SetRules before it adds lines. Later tests edit
 * and delete lines, recalculate in bulk through a scope, and follow links from lines to bookings,
 * marked-up items and bills.
 */
#include "model/RUZU.DB.Project.BQ.QuantityCalc.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/RUZU.DB.Project.BQ.CGRef.h"
#include "model/tests/BQFixture.h"
#include "model/tests/Nullable.h"
#include "testsupport/TestSupport.h"

namespace {

// Kind and formula are enough for most lines; the other two members have defaults. The members are
// filled by position, so a line with a factor but no variable name must pass u"" in between. An
// empty factor means that the line has none.
struct LineDef {
  TQuantityLineKind kind;
  const char16_t* formula;
  const char16_t* var_name = u"";
  TDouble factor = {};
};

// A BQ with positions whose estimate quantities come from quantity lines, under the rules of one
// quantity standard (REB 23.003 of 2009 unless a test sets others). Decimals: quantity (2,3).
class QuantityLinesTest : public BQTest {
 protected:
  // SetRules dereferences root_, so it has to run in the body, after the initialiser has created
  // the BQ.
  QuantityLinesTest() : root_(NewBQ()) { SetRules(QuantityCompatibilityKindsOf(qcREB_23003_2009)); }

  // The rules of the current BQ, in its properties.
  void SetRules(TQuantityCompatibilityKinds kinds) {
    // root_ is read at the time of the call. A test that puts another BQ there has to call
    // SetRules again, as the rules belong to the properties of one BQ.
    TBQprops* props = root_->BQData()->Props();
    props->Edit();
    props->SetQuantityCompatibilityKinds(TBQItem::ckEstimate, kinds);
    props->Post();
  }
  // Without a parent the position hangs directly under the root.
  TBQItem* Position(TBQItem* parent = nullptr) { return Child(parent ? parent : root_, ikPosition); }
  static TBQQuantityLineList* Lines(TBQItem* position) {
    return position->GetCalcData(TBQItem::ckEstimate)->QuantityLines();
  }
  // Adds the lines in one bracket, then recalculates the list once.
  static std::vector<TBQQuantityLine*> AddLines(TBQItem* position, const std::vector<LineDef>& defs) {
    TBQQuantityLineList* list = Lines(position);
    // Holds plain pointers in the order of defs, so lines[i] in a test is the line made from
    // defs[i]. The vector does not own the lines; an entry must not be used after Delete has been
    // called on it.
    std::vector<TBQQuantityLine*> lines;
    // The calculation waits for CalcEnd, when the whole list is in place. A formula such as b*2
    // may stand above the line that defines b, and calculating after each added line would look
    // for b too early.
    list->CalcBegin();
    for (const LineDef& def : defs) {
      lines.push_back(list->AddLine_(QString(), QString::fromUtf16(def.var_name), nullptr, TInt64(), TDouble(),
                                     def.factor, TBillRec(), def.kind, QString::fromUtf16(def.formula)));
    }
    list->CalcEnd(true);
    return lines;
  }
  // A null field becomes an empty TDouble instead of 0, so that a test can tell "no quantity" from
  // "quantity zero".
  static TDouble Quantity(TBQItem* position) {
    const TOPField quantity = position->GetCalcData(TBQItem::ckEstimate)->FQuantity();
    return quantity.IsNull() ? TDouble() : TDouble(quantity.AsFloat());
  }
  // Maps null in the same way: an empty result means that the line has no value, as after a
  // formula error or on a comment line.
  static TDouble Value(const TBQQuantityLine* line) {
    return line->FValue_().IsNull() ? TDouble() : TDouble(line->FValue_().AsFloat());
  }

  // Not fixed for the whole test: VariablesOfTheSameList puts a new BQ here for each case, and
  // SetRules and Position then follow it.
  TBQItem* root_;
};

TEST_F(QuantityLinesTest, ContinuationSubtotalsAndEmptyFormula) {
  TBQItem* continued = Position();
  // The formula runs on from the qlkLF line to the next one, and the result stands on the line
  // that closes it. The first line stays null, so nothing is counted twice.
  auto lines = AddLines(continued, {{qlkLF, u"2*3"}, {qlkNormal, u"+4"}});
  EXPECT_EQ(Value(lines[1]), TDouble(10.0));  // "2*3", CR LF, "+4" on the normal line
  EXPECT_TRUE(Value(lines[0]).IsNull());
  EXPECT_EQ(Quantity(continued), TDouble(10.0));

  TBQItem* empty = Position();
  lines = AddLines(empty, {{qlkNormal, u""}});
  EXPECT_TRUE(Value(lines[0]).IsNull());
  EXPECT_EQ(Quantity(empty), TDouble(0.0));  // a list of normal lines gives a quantity

  TBQItem* totals = Position();
  // Subtotals and the position total have values but add nothing to the quantity: 5 + 2 gives 7,
  // whereas the sum of all line values would be 5 + 5 + 2 + 2 + 7 = 21. The total covers the whole
  // list, not just the part since the last subtotal.
  lines = AddLines(totals, {{qlkNormal, u"5"},
                            {qlkSubTotal, u""},
                            {qlkNormal, u"2"},
                            {qlkSubTotal, u""},
                            {qlkComment, u"Text"},
                            {qlkPosTotal, u""}});
  EXPECT_EQ(Value(lines[1]), TDouble(5.0));
  EXPECT_EQ(Value(lines[3]), TDouble(2.0));  // only the lines since the last subtotal
  EXPECT_EQ(Value(lines[5]), TDouble(7.0));
  EXPECT_TRUE(Value(lines[4]).IsNull());
  EXPECT_EQ(Quantity(totals), TDouble(7.0));
}

TEST_F(QuantityLinesTest, VariablesOfTheSameList) {
  struct Case {
    const char* name;
    TQuantityCompatibilityKinds rules;
    std::vector<LineDef> lines;
    // Needs one entry for each line, as the loop below indexes it by line number. An empty TDouble
    // expects a line without a value.
    std::vector<TDouble> values;
    TDouble quantity;
  };
  // Variable lines have a value but do not count in the quantity: in the first case b is 4, so b*2
  // gives 8 and the quantity is 8 + 1 = 9, not 13. A normal line with a name does both: x is 2,
  // x+1 is 3, and the quantity is 5. Lines whose formula fails are left out of the sum, and the
  // others still count.
  const std::vector<Case> cases = {
      {"defined below, forward search",
       QuantityCompatibilityKindsOf(qcREB_23003_2009),
       {{qlkNormal, u"b*2"}, {qlkNormal, u"1"}, {qlkVar, u"4", u"b"}},
       {8.0, 1.0, 4.0},
       9.0},
      {"defined below, no forward search",
       QuantityCompatibilityKindsOf(qcREB_23003),
       {{qlkNormal, u"b*2"}, {qlkNormal, u"1"}, {qlkVar, u"4", u"b"}},
       {TDouble(), 1.0, 4.0},
       1.0},
      {"names ignore case",
       QuantityCompatibilityKindsOf(qcREB_23003),
       {{qlkVar, u"3", u"Laenge"}, {qlkNormal, u"LAENGE*2"}},
       {3.0, 6.0},
       6.0},
      {"a normal line names a value too",
       QuantityCompatibilityKindsOf(qcREB_23003),
       {{qlkNormal, u"2", u"x"}, {qlkNormal, u"x+1"}, {qlkComment, u"x", u"y"}, {qlkNormal, u"y"}},
       {2.0, 3.0, TDouble(), TDouble()},  // a comment defines nothing
       5.0},
      {"a formula error leaves the line null",
       QuantityCompatibilityKindsOf(qcREB_23003),
       {{qlkNormal, u"2*("}, {qlkNormal, u"1/0"}, {qlkNormal, u"3"}},
       {TDouble(), TDouble(), 3.0},
       3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    root_ = NewBQ();  // no variables of the cases before
    SetRules(c.rules);
    TBQItem* position = Position();
    const auto lines = AddLines(position, c.lines);
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(Value(lines[i]), c.values[i]) << "line " << i;
    EXPECT_EQ(Quantity(position), c.quantity);
  }
}

TEST_F(QuantityLinesTest, FactorRoundsBeforeAndIsIgnoredWithoutRules) {
  TBQItem* position = Position();
  // The comma is the decimal sign. The formula result 1.23456 is first rounded to three decimals,
  // 1.235, and then multiplied: 1.8525. The line keeps this value, and the quantity is rounded to
  // 1.853. Multiplying first would give 1.85184 and a quantity of 1.852, so the two orders can be
  // told apart.
  auto lines = AddLines(position, {{qlkNormal, u"1,23456", u"", TDouble(1.5)}});
  EXPECT_DOUBLE_EQ(Value(lines[0]).Value(), 1.235 * 1.5);  // 1.8525
  EXPECT_EQ(Quantity(position), TDouble(1.853));

  // With the rules gone, both the factor and the rounding of the line value drop out. The quantity
  // is still rounded to its three decimals, from 1.23456 to 1.235.
  root_->BQData()->Props()->InitQuantityCompatibility();
  TBQItem* plain = Position();
  lines = AddLines(plain, {{qlkNormal, u"1,23456", u"", TDouble(1.5)}});
  EXPECT_DOUBLE_EQ(Value(lines[0]).Value(), 1.23456);
  EXPECT_EQ(Quantity(plain), TDouble(1.235));
}

TEST_F(QuantityLinesTest, CheckSyntaxRaisesWithColumn) {
  TBQItem* position = Position();
  // Calculating the broken formula raises nothing and just leaves the value null; CheckSyntax is
  // the call that reports the error. Columns count from 1, so the bracket in "2*(" is at 3.
  auto lines = AddLines(position, {{qlkNormal, u"1"}, {qlkNormal, u"2*("}});
  try {
    lines[1]->CheckSyntax();
    FAIL() << "no error";
  } catch (const EParserParseError& error) {
    EXPECT_EQ(error.Column(), 3);  // the bracket that is never closed
  }
  EXPECT_TRUE(Value(lines[1]).IsNull());
  EXPECT_NO_THROW(lines[0]->CheckSyntax());
}

TEST_F(QuantityLinesTest, EditingALineRecalculatesTheQuantity) {
  TBQItem* position = Position();
  auto lines = AddLines(position, {{qlkNormal, u"2"}, {qlkNormal, u"3"}});
  ASSERT_EQ(Quantity(position), TDouble(5.0));
  // Setting the formula changes the value of the line while it is still being edited. The quantity
  // is checked after Post: 2 + 30 = 32, and 30 once the first line is deleted.
  lines[1]->Edit();
  lines[1]->SetFormula(QStringLiteral("30"));
  EXPECT_EQ(Value(lines[1]), TDouble(30.0));  // shown at once
  lines[1]->Post();
  EXPECT_EQ(Quantity(position), TDouble(32.0));
  lines[0]->Delete();
  EXPECT_EQ(Quantity(position), TDouble(30.0));
}

// Variables of other positions: the index of a bulk recalculation answers as the walk over the
// tree does, for names defined before, after, in sections and in other BQs.
TEST_F(QuantityLinesTest, OtherPositionsIndexAnswersAsTheWalk) {
  TBQItem* section = Child(root_, ikStruct);
  TBQItem* p1 = Position(section);
  TBQItem* p2 = Position(section);
  TBQItem* p3 = Position();
  TBQItem* p4 = Position();
  TBQItem* other_bq = NewBQ();
  TBQItem* p5 = Child(other_bq, ikPosition);
  // The order in the tree is p1, p2, p3, p4. p1 defines a twice and its last line, 3, wins. p2 has
  // a only on a comment, which defines nothing, so p3 looking backwards still finds the 3 of p1.
  AddLines(p1, {{qlkVar, u"2", u"a"}, {qlkVar, u"3", u"a"}, {qlkVar, u"7", u"c"}});
  AddLines(p2, {{qlkNormal, u"10", u"b"}, {qlkComment, u"", u"a"}});
  AddLines(p4, {{qlkVar, u"5", u"a"}, {qlkVar, u"6", u"d"}});
  AddLines(p5, {{qlkVar, u"100", u"e"}});

  struct Case {
    const char* name;
    TQuantityCompatibilityKinds rules;
    TBQItem* position;
    const char16_t* formula;
  };
  // The table has no expected values, since each case compares two ways of finding the same
  // answer. For p3, b+c is 10 + 7 = 17, from p2 and p1. For p2, a is the earlier 3 of p1, not the
  // later 5 of p4. Where the name is out of reach, both ways must give null.
  const Case cases[] = {
      {"nearest earlier position, its last line", QuantityCompatibilityKindsOf(qcREB_23003), p3, u"a"},
      {"earlier section", QuantityCompatibilityKindsOf(qcREB_23003), p3, u"b+c"},
      {"later only with forward search", QuantityCompatibilityKindsOf(qcREB_23003), p3, u"d"},
      {"later with forward search", QuantityCompatibilityKindsOf(qcGAEB_23004), p3, u"d"},
      {"earlier before later", QuantityCompatibilityKindsOf(qcGAEB_23004), p2, u"a"},
      {"not in another BQ", QuantityCompatibilityKindsOf(qcGAEB_23004), p3, u"e"},
      {"not without the rule", QuantityCompatibilityKindsOf(qcFree), p3, u"a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetRules(c.rules);
    TBQQuantityLine* line = AddLines(c.position, {{qlkNormal, c.formula}})[0];
    // Taken before the scope exists, so this is the answer of the walk.
    const TDouble walked = Value(line);
    {
      // The block ends the scope before the value is compared. None of the formulas gives the
      // planted -1, so a line that the scope passed over would be noticed, also where the right
      // answer is null.
      QuantityRecalcScope scope(*root_, TBQItem::ckEstimate);
      line->Edit();
      line->FValue_().SetAsFloat(-1);  // stale: the scope's recalculation must compute it again
      line->Post();
      scope.RecalcAll();
    }
    EXPECT_EQ(Value(line), walked);
    // Takes the line out again, so that the next case finds the position as the setup left it.
    line->Delete();
  }
  // The walk's own answers, so the comparison above compares something.
  SetRules(QuantityCompatibilityKindsOf(qcGAEB_23004));
  // a is 3 from p1 and d is 6 from p4, the latter found by the forward search: 3 * 100 + 6 = 306.
  EXPECT_EQ(Value(AddLines(p3, {{qlkNormal, u"a*100+d"}})[0]), TDouble(306.0));
}

TEST_F(QuantityLinesTest, QuantityLineBookingReadsTheLineValue) {
  TBQItem* position = Position();
  auto lines = AddLines(position, {{qlkNormal, u"12,5"}});
  // The value argument is left empty: the booking names the line by its ID and takes the 12.5 from
  // there. The way back works too, as GetCGRef finds the booking from the line.
  TBQCGRef* ref = position->CGs()->AddEntry(QStringLiteral("300"), cgtQuantityLine, lines[0]->FID().AsLargeInt(),
                                            TBQItem::ckEstimate, nullptr, TDouble(), 1);
  EXPECT_EQ(ref->FKind().AsInteger(), 2);  // stored as a quantity booking with a line
  EXPECT_EQ(ref->Kind(), cgtQuantityLine);
  EXPECT_DOUBLE_EQ(ref->FValueC().AsFloat(), 12.5);
  EXPECT_EQ(lines[0]->GetCGRef(1), ref);
}

}  // namespace

namespace {

TEST_F(QuantityLinesTest, LongFormulaIsSplitNeverCut) {
  // 40 terms "+1": 80 characters and more go on in the memo and still count.
  QString formula = QStringLiteral("0");
  // Gives 1 + 45 * 2 = 91 characters, 11 more than the short field takes. The first 80 end with a
  // "+" that has no operand, so a formula cut there could not give 45.
  for (int i = 0; i < 45; ++i) formula += QStringLiteral("+1");
  ASSERT_GT(formula.size(), 80);
  TBQItem* position = Position();
  TBQQuantityLine* line = AddLines(position, {{qlkNormal, u""}})[0];
  line->Edit();
  // Written through the field, not through SetFormula, so the split has to work on this way as
  // well.
  line->FFormula().SetAsString(formula + QStringLiteral("   "));
  line->Post();
  EXPECT_EQ(line->FFormulaShort().AsString(), formula.left(80));
  EXPECT_TRUE(line->FFormulaOver().AsBoolean());
  EXPECT_EQ(line->Formula(), formula);  // the rest right-trimmed
  EXPECT_EQ(Value(line), TDouble(45.0));
  EXPECT_EQ(Quantity(position), TDouble(45.0));
}

TEST_F(QuantityLinesTest, FormulaOverSeveralLines) {
  TBQItem* position = Position();
  // The first three lines form one formula and the fourth is a formula of its own. The factor
  // stands on the closing line but applies to the whole joined expression, not just to "+4".
  auto lines = AddLines(
      position,
      {{qlkLF, u"2*"}, {qlkLF, u"3"}, {qlkNormal, u"+4", u"", TDouble(2.0)}, {qlkNormal, u"1", u"", TDouble(1.0)}});
  EXPECT_EQ(Value(lines[2]), TDouble(20.0));  // (2*3+4) * 2
  EXPECT_EQ(lines[2]->FullFormula(), QStringLiteral("2*\r\n3\r\n+4"));
  // Looks ahead to the line that closes the formula and gives its kind.
  EXPECT_EQ(lines[0]->LastKind(), qlkNormal);

  using Kinds = TBQQuantityLine::TLineFactorKinds;
  // The factor 2 is stored on the third line alone, yet all three lines it covers report their
  // place in that span.
  EXPECT_EQ(lines[0]->LineFactorKinds(), (Kinds{TBQQuantityLine::lfkBegin}));
  EXPECT_EQ(lines[1]->LineFactorKinds(), (Kinds{TBQQuantityLine::lfkMiddle}));
  EXPECT_EQ(lines[2]->LineFactorKinds(), (Kinds{TBQQuantityLine::lfkEnd}));
  EXPECT_EQ(lines[3]->LineFactorKinds(), Kinds{});  // a factor of 1 is none

  // Asked from the middle line, the expression still starts at the first one. Line counts from 0
  // within the expression, and ID leads back to the quantity line.
  const TQuantityExpr expr = lines[1]->CurrExpr();
  ASSERT_EQ(expr.Count(), 3);
  EXPECT_EQ(expr.GetExpr(u'|'), QStringLiteral("2*|3|+4"));
  EXPECT_EQ(expr.Lines[2].ID, lines[2]->FID().AsLargeInt());
  EXPECT_EQ(expr.Lines[2].Line, 2);

  std::vector<TBQQuantityLine*> visited;
  // The callback returns true to go on and false to stop.
  const auto collect = [&visited](TBQQuantityLine& line) {
    visited.push_back(&line);
    return true;
  };
  lines[0]->EnumLines(collect, TBQQuantityLine::qekAll);
  EXPECT_EQ(visited, lines);
  visited.clear();
  // The three modes differ in where they start and end: qekAll takes the whole list,
  // qekFormulaFromHere runs from this line to the end of its formula, and qekCurrExpr goes back to
  // the start of the formula even when called on its last line.
  lines[1]->EnumLines(collect, TBQQuantityLine::qekFormulaFromHere);
  EXPECT_EQ(visited, (std::vector<TBQQuantityLine*>{lines[1], lines[2]}));
  visited.clear();
  lines[2]->EnumLines(collect, TBQQuantityLine::qekCurrExpr);
  EXPECT_EQ(visited, (std::vector<TBQQuantityLine*>{lines[0], lines[1], lines[2]}));
  visited.clear();
  // The comma operator records the line first and then returns false, so exactly one visit is
  // expected.
  lines[0]->EnumLines([&visited](TBQQuantityLine& line) { return visited.push_back(&line), false; },
                      TBQQuantityLine::qekAll);
  EXPECT_EQ(visited.size(), 1u);  // stops when told
}

TEST_F(QuantityLinesTest, MarkupLineNamesAnEarlierPosition) {
  // The order of creation matters: one position stands before the markup item and one after it. A
  // markup line names its target by the ID written as text.
  TBQItem* section = Child(root_, ikStruct);
  TBQItem* before = Position(section);
  TBQItem* markup = Child(root_, ikMarkup);
  TBQItem* after = Position();
  TBQQuantityLineList* lines = markup->GetCalcData(TBQItem::ckEstimate)->QuantityLines();
  TBQQuantityLine* earlier = lines->AddMarkupLine(QString::number(before->FID().AsLargeInt()), QString(), TDouble());
  TBQQuantityLine* later = lines->AddMarkupLine(QString::number(after->FID().AsLargeInt()), QString(), TDouble());
  TBQQuantityLine* of_section =
      lines->AddMarkupLine(QString::number(section->FID().AsLargeInt()), QString(), TDouble());
  EXPECT_EQ(earlier->MarkupedItem(), before);
  EXPECT_EQ(later->MarkupedItem(), nullptr);       // only earlier items are marked up
  EXPECT_EQ(of_section->MarkupedItem(), nullptr);  // a section cannot be marked up
  EXPECT_EQ(Lines(before)->AddMarkupLine(QStringLiteral("1"), QString(), TDouble())->MarkupedItem(), nullptr);
}

TEST_F(QuantityLinesTest, BillLinkOnlyInTheBilledView) {
  TBQItem* position = Position();
  TBQQuantityLine* estimate = AddLines(position, {{qlkNormal, u"1"}})[0];
  TBQQuantityLine* billed = position->GetCalcData(TBQItem::ckBilled)->QuantityLines()->Add();
  const TBillRec bill = TBillRec::Create(QStringLiteral("3 AZ"));
  // Has to hold before the links are set; with an invalid bill, the null field of the estimate
  // line below would prove nothing.
  ASSERT_TRUE(bill.GetIsValid());
  // The call on the estimate line is ignored without an error, and its field stays null.
  estimate->SetBillLink(bill);
  billed->SetBillLink(bill);
  EXPECT_TRUE(estimate->FBillLink().IsNull());
  EXPECT_EQ(billed->BillLink().GetNr(), 3);
  EXPECT_EQ(billed->FBillLink().DisplayText(), bill.GetAsStr());
  TOPField link = billed->FBillLink();
  billed->SetFieldText(link, QStringLiteral("Unsinn"));
  EXPECT_TRUE(billed->FBillLink().IsNull());  // an invalid identity clears the link
}

}  // namespace
