// Both evaluators over one table of expressions, and the faults they report.
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "formula/MPREBM.h"
#include "formula/MParse.h"
#include "formula/MParserH.h"
#include "formula/MParserHN.h"
#include "formula/tests/ExpressionTable.h"
#include "testsupport/TestSupport.h"

namespace {

using formula::testing::kREBExpressions;
using formula::testing::kValidExpressions;
using formula::testing::ValidExpression;

// Fixture with one parser that both evaluators share. GoogleTest builds a new fixture for each
// test, so an expression or a fault left in the parser by one test does not reach the next. A
// switch outside the parser, such as UseParseNodes, is not reset this way.
class EnginesTest : public ::testing::Test {
 protected:
  // The expected values of the tables are worked out from these numbers: x*a must give 21 and
  // Raum1.Flaeche*2 must give 25. A changed value or name here breaks rows in ExpressionTable.h.
  EnginesTest() {
    TREBFunc::AddFuncs(parser_);
    parser_.AddVar(QStringLiteral("x"), 0, 3);
    parser_.AddVar(QStringLiteral("a"), 0, 7);
    parser_.AddObj(QStringLiteral("Raum1.Flaeche"), 1, 12.5L);
  }

  // Building and evaluating happen in one call, so a fault of either step, a missing bracket as
  // well as a division by zero, reaches FaultOf the same way.
  Extended Tree(const QString& text) { return parser_.BuildNParser(text, false)->Value(); }
  Extended Immediate(const QString& text) { return parser_.BuildWParser(text, false)->Value(); }

  // What FaultOf caught. Columns of the text count from 1; -1 marks a parser fault that carries no
  // column, and 0 with an empty message an evaluation that raised nothing.
  struct Fault {
    QString message;
    int column = 0;
  };
  // Runs one evaluator and turns its exception into plain data that can be compared. The handlers
  // are tried in order, so the one that can read a column has to stand before the general one. An
  // exception of another type passes through and fails the test.
  template <typename Eval>
  Fault FaultOf(const QString& text, Eval eval) {
    try {
      eval(text);
    } catch (const EParserParseError& e) {
      return {e.Message(), e.Column()};
    } catch (const EParserException& e) {
      return {e.Message(), -1};
    }
    // FAIL() returns without a value and cannot be used in a function that has a result, hence
    // ADD_FAILURE. The test goes on with the empty Fault.
    ADD_FAILURE() << "no fault for " << text.toStdString();
    return {};
  }
  Fault TreeFault(const QString& text) {
    return FaultOf(text, [this](const QString& t) { return Tree(t); });
  }
  Fault ImmediateFault(const QString& text) {
    return FaultOf(text, [this](const QString& t) { return Immediate(t); });
  }

  TMathParser parser_;
};

// The engines are compared with each other exactly, even in rows with a tolerance: the tolerance
// only covers the distance to the rounded number in the table.
TEST_F(EnginesTest, ValidExpressionsGiveTheSameValueInBothEngines) {
  for (const ValidExpression& row : kValidExpressions) {
    const QString text = QString::fromUtf16(row.text);
    SCOPED_TRACE(text.toStdString());
    const Extended tree = Tree(text);
    const Extended immediate = Immediate(text);
    EXPECT_EQ(tree, immediate);
    if (row.tolerance == 0) {
      EXPECT_EQ(tree, row.expected);
    } else {
      // Both sides are narrowed to double here. Neighbouring doubles near 1.4 lie about 2.2e-16
      // apart, so a tolerance of 1e-18, as for 2^0,5, demands that both values round to the same
      // double.
      EXPECT_NEAR(double(tree), double(row.expected), double(row.tolerance));
    }
  }
}

// Each formula is evaluated three times: as a tree, immediately, and wrapped as a parameter of
// Max. Max takes at least two parameters, so it gets -1E300 as the second, a number low enough to
// lose, and must hand the result of the formula through unchanged.
TEST_F(EnginesTest, EveryREBFormulaGivesTheSameValueInBothEngines) {
  for (const ValidExpression& row : kREBExpressions) {
    const QString text = QString::fromUtf16(row.text);
    SCOPED_TRACE(text.toStdString());
    const Extended tree = Tree(text);
    EXPECT_EQ(tree, Immediate(text));
    EXPECT_NEAR(double(tree), double(row.expected), double(row.tolerance));
    // Inside a parameter the call goes through the immediate evaluator.
    EXPECT_EQ(Tree(QStringLiteral("Max(%1;-1E300)").arg(text)), tree);
  }
}

// Checks both outcomes on one parser: 2*3,5+4 gives 7+4 = 11, then the faulty "2+" throws. After
// the throw the parser keeps the new text but not the old 11; its value is 0 and the error flag is
// set.
TEST_F(EnginesTest, ExpressionSetterUsesTheTreeAndKeepsTheValue) {
  parser_.SetExpression(QStringLiteral("2*3,5+4"));
  EXPECT_EQ(parser_.Value(), 11);
  EXPECT_FALSE(parser_.Error());
  EXPECT_THROW(parser_.SetExpression(QStringLiteral("2+")), EParserParseError);
  EXPECT_EQ(parser_.Expression(), QStringLiteral("2+"));
  EXPECT_EQ(parser_.Value(), 0);
  EXPECT_TRUE(parser_.Error());
}

TEST_F(EnginesTest, ImmediateEvaluatorServesWholeExpressionsWhenSwitched) {
  // The switch is not a member of the fixture and would outlast this test, so it goes back to true
  // right after the call. The value is read only after that: -6 has to be the result SetExpression
  // worked out, since the tree rejects this text.
  UseParseNodes = false;
  parser_.SetExpression(QStringLiteral("+-2*3"));  // only this evaluator accepts two leading signs
  UseParseNodes = true;
  EXPECT_EQ(parser_.Value(), -6);
}

// Faults that both engines report with the same message and column.
TEST_F(EnginesTest, FaultsNameMessageAndColumn) {
  struct Case {
    const char16_t* text;
    const char16_t* message;
    int column;
  };
  // 300 bracket pairs exceed kMaxBracketLevel (256). The text is kept out of the table because it
  // is built at run time.
  const QString deep = QString(300, u'(') + u'1' + QString(300, u')');
  // The column shows what a fault is tied to. An operator fault points at the operator and a fault
  // inside a function at the start of the call: "2+Ln(0)" gives 3. A scope fault points at the
  // parameter: in "1+Sqrt(-4)" that is 8. A count fault points behind the last parameter: "Max(3)"
  // gives 6, and plain "Sin" gives 5, as if empty brackets followed. In the long product the
  // sixteenth operator, at 6*16 = 96, would take 1e4800 to 1e5100, which is out of range.
  const Case cases[] = {
      // empty texts
      {u"", u"Ausdruck ist leer.", 1},
      {u"   ", u"Ausdruck ist leer.", 1},
      {u"2*()", u"Ausdruck ist leer.", 4},
      // brackets and comments
      {u"(2+3", u"Schließende Klammer fehlt.", 1},
      {u"2*(3", u"Schließende Klammer fehlt.", 3},
      {u"2+3)", u"Zu viele schließende Klammern.", 4},
      {u"2 {a {b} }", u"Zu hoher Kommentarlevel. Maximal 1 öffnende Kommentarklammer(n) möglich.", 6},
      {u"2 }", u"Zu viele schließende Kommentarklammern.", 3},
      {u"2 {x", u"Schließende Kommentarklammer fehlt.", 3},
      {u"(2 {x)", u"Schließende Kommentarklammer fehlt.", 4},
      // tokens
      {u"abc", u"Unzulässiger Ausdruck \"abc\".", 1},
      {u"2+abc  ", u"Unzulässiger Ausdruck \"abc\".", 3},
      {u"Foo(2)", u"Unzulässiger Ausdruck \"Foo(2)\".", 1},
      {u"1e5000", u"Unzulässiger Ausdruck \"1e5000\".", 1},
      {u"2 ; 3", u"Unzulässiger Ausdruck \"; 3\".", 3},
      {u"08:30", u"Unzulässiger Ausdruck \":30\".", 3},
      // juxtaposition
      {u"2x", u"Kein Operator zugewiesen.", 2},
      {u"2 3", u"Kein Operator zugewiesen.", 3},
      {u"2(3)", u"Kein Operator zugewiesen.", 3},
      // parameter counts and scopes
      {u"Sin", u"Zu wenig Parameter. Funktion \"Sin\", Minimale Anzahl Parameter: 1", 5},
      {u"PI(1)", u"Zu viele Parameter. Funktion \"PI\", Maximale Anzahl Parameter: 0", 5},
      {u"Max(3)", u"Zu wenig Parameter. Funktion \"Max\", Minimale Anzahl Parameter: 2", 6},
      {u"1+Sqrt(-4)",
       u"Unzulässiger Wert Funktion \"Sqrt\", Parameter 1, Wert \"-4{=-4}\", "
       u"zulässiger Wertebereich \"0<=x\".",
       8},
      {u"Sqrt(2;3)", u"Zu viele Parameter. Funktion \"Sqrt\", Maximale Anzahl Parameter: 1", 9},
      // arithmetic faults, at the operator or the call
      {u"1/0", u"Gleitkommadivision durch Null", 2},
      {u"0/0", u"Ungültige Gleitkommaoperation", 2},
      {u"5 DIV 0", u"Division durch Null", 3},
      {u"5 MOD 0", u"Division durch Null", 3},
      {u"1e300*1e300*1e300*1e300*1e300*1e300*1e300*1e300*1e300*1e300*1e300*1e300*1e300*1e300*1e300*1e300*1e300",
       u"Gleitkommaüberlauf", 96},
      {u"10^5000", u"Gleitkommaüberlauf", 3},
      {u"(-8)^(1/3)", u"Ungültige Gleitkommaoperation", 5},
      {u"0^-1", u"Gleitkommadivision durch Null", 2},
      {u"1e30 DIV 1", u"Ungültige Gleitkommaoperation", 6},
      {u"2+Ln(0)", u"Gleitkommadivision durch Null", 3},
      {u"2+Ln(-1)", u"Ungültige Gleitkommaoperation", 3},
      {u"Exp(100000)", u"Gleitkommaüberlauf", 1},
      {u"CoTan(0)", u"Gleitkommadivision durch Null", 1},
      {u"LogN(1;5)", u"Gleitkommadivision durch Null", 1},
      // a single operator has no value (it is no quantity of 0)
      {u"+", u"Operator \"+\" ohne nachfolgenden Wert.", 1},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    SCOPED_TRACE(text.toStdString());
    const Fault tree = TreeFault(text);
    EXPECT_EQ(tree.message, QString::fromUtf16(c.message));
    EXPECT_EQ(tree.column, c.column);
    // The immediate evaluator is held against the tree's actual fault, not against the table, so
    // this pair of checks is about agreement alone.
    const Fault immediate = ImmediateFault(text);
    EXPECT_EQ(immediate.message, tree.message);
    EXPECT_EQ(immediate.column, tree.column);
  }
  // The text starts with nothing but "(", so the first bracket over the limit, number 257, is also
  // at column 257.
  const Fault too_deep = TreeFault(deep);
  EXPECT_EQ(too_deep.message, QStringLiteral("Zu viele Klammern. Maximal 256 Klammerlevel möglich."));
  EXPECT_EQ(too_deep.column, 257);
  EXPECT_EQ(ImmediateFault(deep).message, too_deep.message);
}

// Nested calls evaluate their parameters through further evaluators; the bracket limit keeps that
// recursion within the stack.
TEST_F(EnginesTest, DeepestNestingOfCallsAndBrackets) {
  QString calls;
  // Each round opens one bracket, so the calls nest 255 deep, one level below the limit. The
  // innermost pair is Max(1;2), and its 2 wins on each level up to the outermost call.
  for (int i = 0; i < 255; ++i) calls += QStringLiteral("Max(1;");
  calls += u'2' + QString(255, u')');
  EXPECT_EQ(Tree(calls), 2);
  EXPECT_EQ(Immediate(calls), 2);
  // Exactly 256 levels must still work; the extra pair further down makes 257 and must throw.
  // Together they pin the limit from both sides.
  const QString brackets = QString(256, u'(') + u'7' + QString(256, u')');
  EXPECT_EQ(Tree(brackets), 7);
  EXPECT_EQ(Immediate(brackets), 7);
  EXPECT_THROW(Tree(u'(' + brackets + u')'), EParserParseError);
}

// Faulty operator sequences, where the two engines word or place the fault differently.
TEST_F(EnginesTest, OperatorSequenceFaultsOfEachEngine) {
  // One text with the fault of each engine. A null immediate_message means that the immediate
  // evaluator accepts the text and returns a value.
  struct Case {
    const char16_t* text;
    const char16_t* tree_message;
    int tree_column;
    const char16_t* immediate_message;
    int immediate_column;
  };
  // For "*2" the tree reports column 2, behind the operator, and the immediate evaluator column 1,
  // the operator itself. This is no general offset: "2+" gives 1 against 2, and "2*(+-3)" gives 6
  // in both. The row "+-2*3" is the one that only the tree rejects, while "+-2" alone fails in
  // both.
  const Case cases[] = {
      {u"--2", u"Unzulässige Operatoren-Folge \"-\" \"-\".", 3, u"Unzulässige Operatoren-Folge \"-\" \"-\".", 1},
      {u"2+*3", u"Unzulässiges Vorzeichen \"*\".", 4, u"Unzulässige Operatoren-Folge \"+\" \"*\".", 3},
      {u"2+--3", u"Unzulässige Operatoren-Folge \"+\" \"-\" \"-\".", 5, u"Zu viele Operatoren hintereinander.", 4},
      {u"2+---3", u"Unzulässiger Operator \"?\" an dieser Stelle.", 6, u"Zu viele Operatoren hintereinander.", 4},
      {u"2+", u"Operator \"+\" ohne nachfolgenden Wert.", 1, u"Operator \"+\" ohne nachfolgenden Wert.", 2},
      {u"2*(*3)", u"Unzulässiges Vorzeichen \"*\".", 5, u"Unzulässiger Operator \"*\" an dieser Stelle.", 4},
      {u"*2", u"Unzulässiges Vorzeichen \"*\".", 2, u"Unzulässiges Vorzeichen \"*\".", 1},
      {u"+-2*3", u"Unzulässige Operatoren-Folge \"+\" \"-\".", 3, nullptr, 0},
      {u"+-2", u"Unzulässige Operatoren-Folge \"+\" \"-\".", 3, u"Unzulässige Operatoren-Folge \"+\" \"-\".", 1},
      {u"2*(+-3)", u"Unzulässige Operatoren-Folge \"+\" \"-\".", 6, u"Unzulässige Operatoren-Folge \"+\" \"-\".", 6},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    SCOPED_TRACE(text.toStdString());
    const Fault tree = TreeFault(text);
    EXPECT_EQ(tree.message, QString::fromUtf16(c.tree_message));
    EXPECT_EQ(tree.column, c.tree_column);
    if (c.immediate_message) {
      const Fault immediate = ImmediateFault(text);
      EXPECT_EQ(immediate.message, QString::fromUtf16(c.immediate_message));
      EXPECT_EQ(immediate.column, c.immediate_column);
    } else {
      EXPECT_EQ(Immediate(text), -6);  // accepted by the immediate evaluator: the child takes both signs
    }
  }
}

// The parts of a line hang as siblings below its root in the order of the text: value, operator,
// bracket. The bracket has children of its own for x+1. With x = 3 the line gives 2*(3+1) = 8.
TEST_F(EnginesTest, TreeOfAQuantityLine) {
  const auto tree = parser_.BuildNParser(QStringLiteral("2*(x+1)"), false);
  // The null checks must be ASSERTs, because the lines after them go through the pointer.
  const TParseNode* first = tree->FirstChild();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->NodeKind(), TParseNode::nkValue);
  const TParseNode* op = first->NextSibling();
  EXPECT_EQ(op->NodeKind(), TParseNode::nkOperator);
  EXPECT_EQ(op->OperatorKind(), okMultiply);
  const TParseNode* bracket = op->NextSibling();
  EXPECT_EQ(bracket->NodeKind(), TParseNode::nkBracket);
  EXPECT_EQ(bracket->Expression(), QStringLiteral("x+1"));
  EXPECT_EQ(bracket->Starts(), 4);  // the column of the text inside the brackets
  EXPECT_EQ(bracket->FirstChild()->NodeKind(), TParseNode::nkVar);
  EXPECT_EQ(bracket->PrevSibling(), op);
  EXPECT_EQ(tree->Value(), 8);

  // A text that is a single call has the function itself as its root, with one child for each
  // parameter. Column 7 of the x counts from the start of the whole expression: "Max(" takes four
  // columns, "1;" two more.
  const auto call = parser_.BuildNParser(QStringLiteral("Max(1;x)"), false);
  EXPECT_EQ(call->NodeKind(), TParseNode::nkFunction);
  ASSERT_NE(call->FirstChild(), nullptr);
  EXPECT_EQ(call->FirstChild()->NodeKind(), TParseNode::nkParam);
  EXPECT_EQ(call->FirstChild()->NextSibling()->Expression(), QStringLiteral("x"));
  EXPECT_EQ(call->FirstChild()->NextSibling()->Starts(), 7);
  EXPECT_THROW(call->FirstChild()->Value(), EParserParamError);  // a parameter has no result of its own
}

// A faulty expression must raise a parser fault, never crash or hang; any valid one must give the
// same value in both engines. Random texts from the formula alphabet make both cases.
TEST_F(EnginesTest, RandomTextsAgreeOrFailCleanly) {
  // The fixed seed and the plain modulo, instead of a library distribution, give the same texts
  // with each standard library, so a failing text can be reproduced.
  std::mt19937 random(20240229);
  // A character that occurs more than once here, such as the blank, is drawn more often. The array
  // ends with a terminating zero; the size below leaves it out so that it never gets into a text.
  const char16_t alphabet[] = u"0123456789,.+-*/^() {}xaE²;DIVMODSinMax  PI";
  const int alphabet_size = int(std::size(alphabet)) - 1;
  int valid = 0;
  for (int round = 0; round < 20000; ++round) {
    QString text;
    const int length = 1 + int(random() % 14);
    for (int i = 0; i < length; ++i) text.append(QChar(alphabet[random() % alphabet_size]));
    Extended tree = 0;
    bool tree_ok = true;
    // Only parser faults count as a clean failure. Any other exception leaves the loop and fails
    // the test.
    try {
      tree = Tree(text);
    } catch (const EParserException&) {
      tree_ok = false;
    }
    Extended immediate = 0;
    bool immediate_ok = true;
    try {
      immediate = Immediate(text);
    } catch (const EParserException&) {
      immediate_ok = false;
    }
    // The check goes one way on purpose: what the tree accepts, the immediate evaluator must
    // accept too. The reverse does not hold, as "+-2*3" shows.
    if (tree_ok) {
      ++valid;
      SCOPED_TRACE(text.toStdString());
      ASSERT_TRUE(immediate_ok);
      ASSERT_EQ(tree, immediate);
    }
  }
  // Without a minimum of valid texts the test would also pass if each text failed and nothing was
  // ever compared.
  EXPECT_GT(valid, 100);
}

}  // namespace
