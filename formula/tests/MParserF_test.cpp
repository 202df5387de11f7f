/*
 * Pins the values, faults, parameter descriptions and number of the functions a new parser brings
 * along. Values go through Eval, which parses and evaluates, while faults go through Fault, which
 * parses only and hands back the exception for a check of message and column. Most of the checks
 * are tables of expression and expected result, so a new case usually needs just another row.
 */
#include "formula/MParserF.h"

#include <cmath>

#include <gtest/gtest.h>

#include "formula/MParse.h"
#include "testsupport/TestSupport.h"

namespace {

class BuiltInTest : public ::testing::Test {
 protected:
  // A fault in the text leaves as an exception and fails the running test.
  Extended Eval(const QString& text) {
    parser_.SetExpression(text);
    return parser_.Value();
  }
  // Only SetExpression is called, so even arithmetic faults such as a division by zero must
  // surface there and not first in Value. The exception is returned as a copy because the caught
  // object ends with the handler. Without a fault the test is marked as failed and an empty
  // exception lets the table go on.
  EParserParseError Fault(const QString& text) {
    try {
      parser_.SetExpression(text);
    } catch (const EParserParseError& e) {
      return e;
    }
    ADD_FAILURE() << "no fault for " << text.toStdString();
    return EParserParseError(QString(), 0);
  }

  TMathParser parser_;
};

TEST_F(BuiltInTest, ValuesOfTheBuiltInFunctions) {
  struct Case {
    const char16_t* text;
    Extended expected;
    Extended tolerance;
  };
  // A tolerance of 0 asks for the exact value. Fractions in whole-number parameters are cut off:
  // RoundK(2,5;0,9) rounds to 0 digits and gives 3, and IntPower(2;-2,7) is 2^-2 = 0.25. Negative
  // digits round before the decimal point, so 1234 with -2 becomes 1200. A condition as small as
  // 1E-17 counts as false in If. The constant e holds 2.718282 and so differs from Exp(1).
  const Case cases[] = {
      // angle units by the last letter of the called name
      {u"ArcSinD(1)", 90, 1e-16L},
      {u"ArcSinG(1)", 100, 1e-16L},
      {u"SinD(30)", 0.5L, 1e-18L},
      {u"SinG(100)", 1, 0},
      {u"sing(100)", 1, 0},
      {u"CosG(200)", -1, 0},
      {u"TanD(45)", 1, 1e-18L},
      {u"CoTanD(45)", 1, 1e-18L},
      {u"ArcTan2D(1;1)", 45, 1e-16L},
      {u"ArcTan2(0;-1)", 3.1415926535897932385L, 1e-18L},
      {u"ArcCotD(1)", 45, 1e-16L},
      {u"ArcCosG(0)", 100, 1e-16L},
      {u"SinHD(0)", 0, 0},
      {u"RadToDeg(PI)", 180, 1e-15L},
      {u"GradToRad(200)", 3.1415926535897932385L, 1e-18L},
      {u"DegToRad(180)", 3.1415926535897932385L, 1e-18L},
      {u"RadToGrad(PI)", 200, 1e-15L},
      // rounding: the magnitude rounded half up with a tolerance, sign put back
      {u"Round(2.5)", 3, 0},
      {u"Round(-2.5)", -3, 0},
      {u"Round(2.4999999999)", 3, 0},
      {u"Round(2.4999)", 2, 0},
      {u"RoundK(1,005;2)", 1.01L, 1e-18L},
      {u"RoundK(1234;-2)", 1200, 0},
      {u"RoundK(-1,235;2)", -1.24L, 1e-18L},
      {u"RoundK(0,9999;2)", 1, 0},
      {u"RoundK(2,5;0,9)", 3, 0},
      {u"RoundK(1,5;5000)", 1.5L, 0},
      {u"RoundK(1,5;-5000)", 0, 0},
      {u"Ceil(-1.5)", -1, 0},
      {u"Ceil(1.2)", 2, 0},
      {u"Floor(-1.5)", -2, 0},
      {u"Floor(1.5)", 1, 0},
      {u"Trunc(-1.5)", -1, 0},
      {u"Int(2.7)", 2, 0},
      {u"Frac(-2.25)", -0.25L, 0},
      // plain functions
      {u"Sqr(-3)", 9, 0},
      {u"Sqrt(2)", 1.4142135623730950488L, 1e-18L},
      {u"Abs(-4,5)", 4.5L, 0},
      {u"Exp(1)", 2.7182818284590452354L, 1e-18L},
      {u"Ln(Exp(2))", 2, 1e-18L},
      {u"Log10(1000)", 3, 1e-18L},
      {u"Log2(8)", 3, 0},
      {u"LogN(2;8)", 3, 1e-18L},
      {u"Heav(-1)", 0, 0},
      {u"Heav(0)", 1, 0},
      {u"Sign(-7)", -1, 0},
      {u"Sign(0)", 0, 0},
      {u"Zero(0)", 0, 0},
      {u"Zero(3)", 1, 0},
      {u"PH(0,6366197723675813431)", 0, 1e-18L},
      {u"Power(2;10)", 1024, 0},
      {u"Power(-2;3)", -8, 0},
      {u"Power(2;0,5)", 1.4142135623730950488L, 1e-18L},
      {u"IntPower(2;-2,7)", 0.25L, 0},
      {u"IntPower(3;3)", 27, 0},
      {u"Eex(3)", 1000, 0},
      {u"Arg(0;1)", 3.1415926535897932385L / 2, 1e-18L},
      {u"Arg(0;-1)", -3.1415926535897932385L / 2, 1e-18L},
      {u"Arg(-1;0)", 3.1415926535897932385L, 1e-18L},
      {u"Max(1;2;3;4)", 4, 0},
      {u"Min(1;-2;3)", -2, 0},
      {u"e", 2.718282L, 0},
      {u"PI", 3.1415926535897932385L, 0},
      // If: the branch not taken is never evaluated
      {u"If(0;1;2)", 2, 0},
      {u"If(0;1)", 0, 0},
      {u"If(1;5;1/0)", 5, 0},
      {u"If(1E-17;5;6)", 6, 0},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    SCOPED_TRACE(text.toStdString());
    const Extended value = Eval(text);
    if (c.tolerance == 0) {
      EXPECT_EQ(value, c.expected);
    } else {
      // Both sides are narrowed to double first. Near 1 neighbouring doubles lie about 2.2e-16
      // apart, so a tolerance of 1e-18 there asks for the same double.
      EXPECT_NEAR(double(value), double(c.expected), double(c.tolerance));
    }
  }
}

TEST_F(BuiltInTest, RandomNumbersStayInRangeAndIgnoreTheirParameter) {
  for (int i = 0; i < 100; ++i) {
    // The parameter 1/0 would raise a division fault if it were evaluated, so a result at all
    // shows that it is skipped.
    const Extended r = Eval(QStringLiteral("Random(1/0)"));
    EXPECT_GE(r, 0);
    EXPECT_LT(r, 1);
    // The upper bound checked below is 10, the whole part of 10,9.
    const Extended n = Eval(QStringLiteral("Rnd(10,9)"));
    EXPECT_GE(n, 0);
    EXPECT_LT(n, 10);
  }
}

TEST_F(BuiltInTest, ScopeAndCountFaults) {
  struct Case {
    const char16_t* text;
    const char16_t* message;
    int column;
  };
  // Columns count from 1. Range faults point at the start of the parameter and show its text with
  // the computed value in braces, as in "2*1{=2}". Count faults point just behind the last
  // parameter: in Max(3) that is the closing bracket at 6. A bare Sin reports 5, where its first
  // parameter would begin if there were a bracket.
  const Case cases[] = {
      {u"Sqrt(-4)",
       u"Unzulässiger Wert Funktion \"Sqrt\", Parameter 1, Wert \"-4{=-4}\", zulässiger Wertebereich \"0<=x\".", 6},
      {u"ArcSin(2*1)",
       u"Unzulässiger Wert Funktion \"ArcSin\", Parameter 1, Wert \"2*1{=2}\", zulässiger Wertebereich \"-1<=x<=1\".",
       8},
      {u"ArcCosD(-1,5)",
       u"Unzulässiger Wert Funktion \"ArcCosD\", Parameter 1, Wert \"-1,5{=-1,5}\", zulässiger Wertebereich "
       u"\"-1<=x<=1\".",
       9},
      {u"Max(3)", u"Zu wenig Parameter. Funktion \"Max\", Minimale Anzahl Parameter: 2", 6},
      {u"PI(1)", u"Zu viele Parameter. Funktion \"PI\", Maximale Anzahl Parameter: 0", 5},
      {u"If(1)", u"Zu wenig Parameter. Funktion \"If\", Minimale Anzahl Parameter: 2", 5},
      {u"Random(1;2)", u"Zu viele Parameter. Funktion \"Random\", Maximale Anzahl Parameter: 1", 11},
      {u"Sin", u"Zu wenig Parameter. Funktion \"Sin\", Minimale Anzahl Parameter: 1", 5},
      // faults inside a parameter keep the column of the parameter text
      {u"Sqrt(2+)", u"Operator \"+\" ohne nachfolgenden Wert.", 7},
      {u"Sin(1;)", u"Zu viele Parameter. Funktion \"Sin\", Maximale Anzahl Parameter: 1", 7},
      {u"Max(1;)", u"Ausdruck ist leer.", 7},
      {u"Max(1;abc)", u"Unzulässiger Ausdruck \"abc\".", 7},
      {u"Max(1;08:30)", u"Unzulässiger Ausdruck \":30\".", 9},
      // arithmetic faults inside a call are reported at the call
      {u"2+LogN(0;5)", u"Gleitkommadivision durch Null", 3},
      {u"2+Power(-8;1/3)", u"Ungültige Gleitkommaoperation", 3},
      {u"2*Sqr(1e4000/1e-1000)", u"Gleitkommaüberlauf", 13},  // found by the parameter's evaluator
      {u"2*Sqr(1e5000)", u"Unzulässiger Ausdruck \"1e5000\".", 7},
      {u"2*Sqr(1e3000)", u"Gleitkommaüberlauf", 3},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    SCOPED_TRACE(text.toStdString());
    const EParserParseError e = Fault(text);
    EXPECT_EQ(e.Message(), QString::fromUtf16(c.message));
    EXPECT_EQ(e.Column(), c.column);
  }
}

TEST_F(BuiltInTest, ParameterDescriptions) {
  TCustomFunction* roundk = parser_.FindFunc(u"RoundK");
  // Ends the test here, since the pointer is used in the next lines.
  ASSERT_NE(roundk, nullptr);
  EXPECT_EQ(roundk->GetParams(QStringLiteral("RoundK"), 1).Name, QStringLiteral("Digits"));
  EXPECT_TRUE(roundk->GetParams(QStringLiteral("RoundK"), 1).Kinds.Contains(pkInteger));
  TCustomFunction* max = parser_.FindFunc(u"Max");
  const TParams params = TCustomMathParser::SplittParams(u"Max", u"1;2;3", 1, false);
  // Max takes any number of values, so its names depend on the actual call: three parameters give
  // three names.
  const std::vector<TParamName> names = max->TrueParamNames(QStringLiteral("Max"), params);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[2].Name, QStringLiteral("C"));
  // The index counts from 0 but the generated name from 1, so index 30 becomes P31.
  EXPECT_EQ(max->GetParams(QStringLiteral("Max"), 30).Name, QStringLiteral("P31"));
  EXPECT_EQ(parser_.FindFunc(u"Sin")->GetParams(QStringLiteral("SinD"), 0).Name, QStringLiteral("X"));
  EXPECT_TRUE(parser_.FindFunc(u"Sin")->GetParams(QStringLiteral("SinD"), 0).Kinds.Contains(pkAngle));
  // The name comes back in the caller's spelling, and a name that belongs to another function
  // gives an empty text.
  EXPECT_EQ(parser_.FindFunc(u"Sin")->GetDisplayStr(QStringLiteral("sinG")), QStringLiteral("sinG"));
  EXPECT_EQ(parser_.FindFunc(u"Sin")->GetDisplayStr(QStringLiteral("Cos")), QString());
}

TEST_F(BuiltInTest, RegistersFortyThreeObjectsInTheirOrder) {
  std::vector<TCustomFunction*> objects;
  for (int i = 0; i < parser_.FuncCount(); ++i) {
    TCustomFunction* f = parser_.GetFuncs(i);
    // FuncCount runs over names, so an object with several names turns up repeatedly and is
    // collected only the first time.
    if (std::find(objects.begin(), objects.end(), f) == objects.end()) objects.push_back(f);
  }
  EXPECT_EQ(objects.size(), 43u);
  // Each object is counted once in the 43. The angle functions add two further names each and the
  // conversion object three, which makes 43+24+3 = 70 names.
  EXPECT_EQ(parser_.FuncCount(), 43 + 2 * 12 + 3);  // 12 angle functions with D and G, 4 conversion names
}

}  // namespace
