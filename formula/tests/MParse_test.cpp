/*
 * Checks the formula parser from the outside: which names it accepts, how it resolves variables,
 * how it cuts parameter lists and comments, how it reads numbers and how its function table grows
 * and shrinks. A typical test registers variables or functions on the fixture's parser, hands it a
 * text through SetExpression and then reads Value. Splitting, stripping, scanning and number
 * conversion are static and are called without a parser. Faults are compared by their full German
 * text and partly by column, so a changed wording breaks tests here. The identifier sets and
 * format settings are shared by the whole process, which is why the fixture resets them after each
 * test.
 */
#include "formula/MParse.h"

#include <locale.h>
#include <stdlib.h>

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "formula/MParserF.h"
#include "formula/MParserH.h"
#include "formula/MParserHN.h"
#include "foundation/FormatSettings.h"
#include "testsupport/TestSupport.h"

namespace {

// Turns a fault into a comparable string. The marker returned when nothing was thrown matches no
// expected message, so a missing fault shows up as an ordinary failed comparison. Exceptions not
// derived from EParserException pass through to the test framework.
QString Message(const std::function<void()>& action) {
  try {
    action();
  } catch (const EParserException& e) {
    return e.Message();
  }
  return QStringLiteral("<no fault>");
}

// Keeps the process-wide identifier sets and format settings as each test found them.
class MathParserTest : public ::testing::Test {
 protected:
  // Runs even when a failed ASSERT leaves the test body early, so a widened set or a changed
  // separator cannot leak into the next test. It assigns the defaults and the German settings
  // rather than saved copies.
  ~MathParserTest() override {
    VarFirstChars = kDefaultVarFirstChars;
    VarNextChars = kDefaultVarNextChars;
    SetProgramFormatSettings(FormatSettings::German());
  }
  static void WidenForGerman() {
    // The Latin-1 codes of Ä, Ö, Ü, ß, ä, ö and ü. Both sets need them: Öffnungsmaß starts with
    // one, while Länge has one further inside.
    for (int code : {196, 214, 220, 223, 228, 246, 252}) {
      VarFirstChars.Include(code);
      VarNextChars.Include(code);
    }
  }
  // Starts from the German settings on each call, so two calls in a row differ in the decimal
  // separator and nothing else.
  static void SetDecimalSeparator(QChar sep) {
    FormatSettings fs = FormatSettings::German();
    fs.DecimalSeparator = sep;
    SetProgramFormatSettings(fs);
  }

  // The test framework builds a new fixture for each test, so variables, functions and handlers
  // set on this parser end with the test.
  TMathParser parser_;
};

TEST_F(MathParserTest, VariableNamesFollowTheNameRules) {
  // Registered in upper case so that the case "x" below collides with it, which shows that names
  // are compared without regard to case.
  parser_.AddVar(QStringLiteral("X"), 0, 1);
  const QString digits_letters = QStringLiteral(
      "0,1,2,3,4,5,6,7,8,9,A,B,C,D,E,F,G,H,I,J,K,L,M,N,O,P,Q,R,S,T,U,V,W,X,Y,Z,_,a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,"
      "q,r,s,t,u,v,w,x,y,z");
  struct Case {
    const char16_t* name;
    QString message;
  };
  // The cases cover reserved words, a name taken by a function, one taken by a variable, empty and
  // blank names, a forbidden character inside a name and a forbidden first one. The last message
  // lists no digits, because a digit may follow but not lead.
  const Case cases[] = {
      {u"DIV", QStringLiteral("Der Bezeichner \"DIV\" ist ein geschützter Bezeichner.")},
      {u"mod", QStringLiteral("Der Bezeichner \"mod\" ist ein geschützter Bezeichner.")},
      {u"Sin", QStringLiteral("Der Bezeichner \"Sin\" ist bereits vergeben.")},
      {u"x", QStringLiteral("Der Bezeichner \"x\" ist bereits vergeben.")},
      {u"", QStringLiteral("Der Bezeichner ist leer.")},
      {u"  ", QStringLiteral("Der Bezeichner ist leer.")},
      {u"Länge", QStringLiteral("Der Variablenbezeichner \"Länge\" enthält unzulässige Zeichen. Mögliche Zeichen:\n") +
                     digits_letters},
      {u"1a", QStringLiteral("Das erste Zeichen von \"1a\" ist für einen Variablenbezeichner nicht zulässig. "
                             "Mögliche Zeichen:\nA,B,C,D,E,F,G,H,I,J,K,L,M,N,O,P,Q,R,S,T,U,V,W,X,Y,Z,_,a,b,c,d,e,"
                             "f,g,h,i,j,k,l,m,n,o,p,q,r,s,t,u,v,w,x,y,z")},
  };
  for (const Case& c : cases) {
    const QString name = QString::fromUtf16(c.name);
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(Message([&] { parser_.AddVar(name, 0, 1); }), c.message);
  }
  // None of the refused names may leave an entry behind.
  EXPECT_EQ(parser_.VarList(), QStringLiteral("X"));
}

TEST_F(MathParserTest, UmlautNamesOnlyAfterWideningTheSets) {
  EXPECT_THROW(parser_.AddVar(QStringLiteral("Länge"), 1, 2), EParserInvalidNameSpace);
  WidenForGerman();
  parser_.AddVar(QStringLiteral("Länge"), 1, 2);
  parser_.AddVar(QStringLiteral("Öffnungsmaß"), 1, 3);
  // Gives 2*3+2 = 8. LÄNGE must find the variable added as Länge, so ignoring case has to work for
  // umlauts as well as for A to Z.
  parser_.SetExpression(QStringLiteral("Länge*Öffnungsmaß+LÄNGE"));
  EXPECT_EQ(parser_.Value(), 8);
  // A character above 255 is never part of a name.
  EXPECT_THROW(parser_.AddVar(QStringLiteral("Fläche€"), 1, 2), EParserInvalidNameSpace);
}

TEST_F(MathParserTest, DottedObjectNames) {
  parser_.AddObj(QStringLiteral("Raum1.Flaeche"), 1, 12.5L);
  parser_.SetExpression(QStringLiteral("Raum1.Flaeche*2"));
  EXPECT_EQ(parser_.Value(), 25);
  // Only the first 50 characters are compared, which ends inside the word "Zeichen", so the list
  // of allowed characters for object names is not pinned here.
  EXPECT_EQ(Message([&] { parser_.AddObj(QStringLiteral("Raum1..F"), 1, 1); }).left(50),
            QStringLiteral("Der Bezeichner \"Raum1..F\" enthält unzulässige Zeichen. Mögliche Zeichen:\n0,1").left(50));
  EXPECT_THROW(parser_.AddObj(QStringLiteral("raum1.flaeche"), 1, 1), EParserInvalidNameSpace);
  EXPECT_EQ(TCustomMathParser::ScanObj(u"a.b.c+1"), QStringLiteral("a.b.c"));
  // A dot must be followed by another name part. If it is not, the whole result is empty instead
  // of the valid beginning "a".
  EXPECT_EQ(TCustomMathParser::ScanObj(u"a.+1"), QString());
  EXPECT_EQ(TCustomMathParser::ScanObj(u"1a"), QString());
}

TEST_F(MathParserTest, ClearVarsByFlagAndCompatibilityVariables) {
  parser_.AddVar(QStringLiteral("p1"), 1, 1);
  parser_.AddVar(QStringLiteral("p2"), 1, 2);
  parser_.AddVar(QStringLiteral("l1"), 4, 3);
  // Removes p1 and p2, which carry flag 1, and leaves l1 with its flag 4.
  parser_.ClearVars(1);
  EXPECT_EQ(parser_.VarList(), QStringLiteral("l1"));
  // Flag 0 clears without regard to the flag, so l1 goes as well.
  parser_.ClearVars(0);
  EXPECT_EQ(parser_.VarCount(), 0);

  parser_.SetBeCompatible(true);
  parser_.AddVar(QStringLiteral("Z1"), 1, 5);
  parser_.ClearVars(0);
  // Z1 is gone, but the seven single-letter variables that come with compatibility mode survive
  // even a full clear.
  EXPECT_EQ(parser_.VarList(), QStringLiteral("A\nB\nC\nD\nT\nX\nY"));
  parser_.SetVars(QStringLiteral("a"), 4);
  parser_.DeleteVar(QStringLiteral("a"));  // the compatibility variables stay
  EXPECT_EQ(parser_.GetVars(QStringLiteral("A")), 4);
  // T was never assigned and counts as 0, so the result is 4*2+0 = 8.
  parser_.SetExpression(QStringLiteral("A*2+T"));
  EXPECT_EQ(parser_.Value(), 8);
}

TEST_F(MathParserTest, VarSearchIsAskedForUnknownNamesAndAFailingHandlerMeansNotFound) {
  QStringList asked;
  parser_.SetOnVarSearch([&](TCustomMathParser*, const QString& name, TPVarRec& rec) {
    asked.append(name);
    // The handler receives the name as it is spelled in the formula, so ignoring case is the
    // handler's own task.
    if (name.compare(u"hoehe", Qt::CaseInsensitive) == 0) {
      rec.Value = 2.5L;
      rec.Flag = 4;
      return true;
    }
    if (name == u"kaputt") throw Exception(QStringLiteral("handler fault"));
    return false;
  });
  parser_.SetExpression(QStringLiteral("Hoehe*4"));
  EXPECT_EQ(parser_.Value(), 10);
  // Exactly one request although the expression was both parsed and evaluated: evaluation does not
  // ask again for a variable already found.
  EXPECT_EQ(asked, QStringList{QStringLiteral("Hoehe")});

  Extended value = 0;
  int32_t flag = 0;
  EXPECT_TRUE(parser_.FindVarEx(QStringLiteral("HOEHE"), value, flag));
  EXPECT_EQ(flag, 4);
  // The handler throws for this name, and the caller sees a plain "not found" instead of the
  // exception.
  EXPECT_FALSE(parser_.FindVarEx(QStringLiteral("kaputt"), value, flag));
  // An unknown name is an invalid expression: a variable is recognised only when it is found.
  EXPECT_EQ(Message([&] { parser_.SetExpression(QStringLiteral("2*kaputt")); }),
            QStringLiteral("Unzulässiger Ausdruck \"kaputt\"."));
}

TEST_F(MathParserTest, ChainedVarSearchHandlersAskThePreviousOneFirst) {
  QStringList calls;
  parser_.SetOnVarSearch([&](TCustomMathParser*, const QString& name, TPVarRec& rec) {
    calls.append(QStringLiteral("project:") + name);
    if (name == u"shared") {
      rec.Value = 1;
      return true;
    }
    if (name == u"broken") throw Exception(QStringLiteral("fault"));
    return false;
  });
  {
    // The hook puts its handler behind the one already set and gives the earlier state back when
    // the block ends.
    VarSearchHook room(parser_, [&](TCustomMathParser*, const QString& name, TPVarRec& rec) {
      calls.append(QStringLiteral("room:") + name);
      // Answers "shared" with 2 where the project handler says 1, so the value alone tells which
      // of the two was used.
      rec.Value = name == u"shared" ? 2 : 3;
      return name == u"shared" || name == u"broken" || name == u"raum";
    });
    EXPECT_EQ(parser_.GetVars(QStringLiteral("shared")), 1);  // the earlier handler wins
    EXPECT_EQ(parser_.GetVars(QStringLiteral("raum")), 3);
    EXPECT_EQ(parser_.GetVars(QStringLiteral("broken")), 3);  // a failing earlier handler does not block
    // There is no "room:shared" entry, because a hit in the earlier handler ends the search. The
    // other two names reach the room handler after the project handler returned false or threw.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("project:shared"), QStringLiteral("project:raum"),
                                  QStringLiteral("room:raum"), QStringLiteral("project:broken"),
                                  QStringLiteral("room:broken")}));
  }
  calls.clear();
  // GetVars answers 0 for a name nobody knows; it does not throw.
  EXPECT_EQ(parser_.GetVars(QStringLiteral("raum")), 0);  // released: the project handler alone again
  EXPECT_EQ(calls, QStringList{QStringLiteral("project:raum")});
}

TEST_F(MathParserTest, SplittParamsKeepsBracketsAndComments) {
  const TParams params = TCustomMathParser::SplittParams(u"F", u"1;(2;3);{a;b}4", 1, false);
  ASSERT_EQ(params.size(), 3u);
  EXPECT_EQ(params[0].Param, QStringLiteral("1"));
  // Columns count from 1 and include the name and its bracket: with the call at column 1, "F("
  // takes 1 and 2, so the first parameter starts at 3. The later ones sit at offsets 2 and 8 of
  // the text and therefore start at 5 and 11.
  EXPECT_EQ(params[0].iStart, 3);
  EXPECT_EQ(params[1].Param, QStringLiteral("(2;3)"));
  EXPECT_EQ(params[1].iStart, 5);
  EXPECT_EQ(params[2].Param, QStringLiteral("{a;b}4"));
  EXPECT_EQ(params[2].iStart, 11);
  // An empty text means no parameters at all, whereas a single semicolon already makes two, one of
  // them empty.
  EXPECT_TRUE(TCustomMathParser::SplittParams(u"F", u"", 1, false).empty());
  const TParams trailing = TCustomMathParser::SplittParams(u"F", u"1;", 1, false);
  ASSERT_EQ(trailing.size(), 2u);
  EXPECT_EQ(trailing[1].Param, QString());
  const TParams leading = TCustomMathParser::SplittParams(u"F", u";1", 1, false);
  ASSERT_EQ(leading.size(), 2u);
  EXPECT_EQ(leading[0].Param, QString());
  EXPECT_EQ(leading[1].Param, QStringLiteral("1"));
  // tabs are dropped outside comments, control codes always
  EXPECT_EQ(TCustomMathParser::SplittParams(u"F", u"1\t2\x01", 1, false)[0].Param, QStringLiteral("12"));
  EXPECT_EQ(Message([] { (void)TCustomMathParser::SplittParams(u"F", u"(1;2", 1, false); }),
            QStringLiteral("Schließende Klammer fehlt."));
  EXPECT_EQ(Message([] { (void)TCustomMathParser::SplittParams(u"F", u"1)", 1, false); }),
            QStringLiteral("Zu viele schließende Klammern."));
}

TEST_F(MathParserTest, StripParamReplacesEachCommentByOneBlank) {
  // The three blanks are the two that stood around the comment and the one that replaces it.
  EXPECT_EQ(TCustomMathParser::StripParam(QStringLiteral("x {comment} y"), true), QStringLiteral("x   y"));
  try {
    (void)TCustomMathParser::StripParam(TParam{QStringLiteral("x {a"), 10}, true);
    FAIL();
  } catch (const EParserParseError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Schließende Kommentarklammer fehlt."));
    // The column is the end of the text, not the open bracket: the parameter starts at 10 and is 4
    // characters long, giving 14.
    EXPECT_EQ(e.Column(), 14);
  }
  const std::vector<QString> comments = TCustomMathParser::StripComments(QStringLiteral("2{Länge}*3{Breite}"), true);
  EXPECT_EQ(comments, (std::vector<QString>{QStringLiteral("Länge"), QStringLiteral("Breite")}));
}

TEST_F(MathParserTest, GetFloatAcceptsBothSeparatorsUnderAnySetting) {
  struct Case {
    const char16_t* text;
    bool ok;
    Extended value;
  };
  // The sign belongs to the base, so -2^2 is 4. One power is allowed but not a chain, and
  // thousands separators, inner blanks and values beyond the range of Extended are refused, while
  // outer blanks and a trailing separator are accepted.
  const Case cases[] = {
      {u"1,5", true, 1.5L},   {u"1.5", true, 1.5L}, {u" 7 ", true, 7},       {u"-2", true, -2},
      {u"2^3", true, 8},      {u"-2^2", true, 4},   {u"2^-1", true, 0.5L},   {u"1e3", true, 1000},
      {u"1.000,5", false, 0}, {u"2^3^2", false, 0}, {u"abc", false, 0},      {u"", false, 0},
      {u"1e5000", false, 0},  {u"1,", true, 1},     {u"(-8)^0,5", false, 0}, {u"1 5", false, 0},
  };
  for (QChar sep : {QChar(u','), QChar(u'.')}) {
    SetDecimalSeparator(sep);
    for (const Case& c : cases) {
      SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
      // A value no case expects: after a failed conversion it must still be there, so GetFloat may
      // not touch its output on failure.
      Extended value = -99;
      EXPECT_EQ(TCustomMathParser::GetFloat(QString::fromUtf16(c.text), value), c.ok);
      EXPECT_EQ(value, c.ok ? c.value : -99);
    }
  }
}

// Short numbers take an exact integer-division path; it must agree with the full conversion.
TEST_F(MathParserTest, ShortNumbersConvertExactlyAsTheFullConversion) {
  // The fixed seed makes a failing number come up again on the next run.
  std::mt19937_64 random(7);
  // strtold_l takes the decimal point from the locale; the C locale makes it "." whatever the
  // process has set.
  const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  for (int round = 0; round < 20000; ++round) {
    // One to 19 digits; even 19 nines still fit into an unsigned 64-bit integer.
    const int digits = 1 + int(random() % 19);
    std::string text;
    for (int i = 0; i < digits; ++i) text.push_back(char('0' + random() % 10));
    // Three quarters of the numbers get a point, which may also stand before the first or after
    // the last digit, as in ".5" or "5.".
    if (random() % 4 != 0) text.insert(text.begin() + qsizetype(random() % (digits + 1)), '.');
    if (text == ".") continue;
    SCOPED_TRACE(text);
    Extended fast = 0;
    ASSERT_TRUE(TCustomMathParser::GetFloat(QString::fromLatin1(text.c_str()), fast));
    // Compared without a tolerance: both ways must give the same Extended value.
    EXPECT_EQ(fast, strtold_l(text.c_str(), nullptr, c_locale));
  }
  freelocale(c_locale);
}

TEST_F(MathParserTest, SemicolonAsDecimalSeparatorCannotBeUsed) {
  // The semicolon already separates parameters. The setting is refused for any expression, even
  // "1+1", which contains neither a fraction nor a parameter list.
  SetDecimalSeparator(u';');
  EXPECT_EQ(Message([&] { parser_.SetExpression(QStringLiteral("1+1")); }),
            QStringLiteral("Der eingestellte Dezimalseparator \";\" kann nicht verarbeitet werden."));
  EXPECT_TRUE(parser_.Error());
}

TEST_F(MathParserTest, FunctionTable) {
  // Compares pointers: several names lead to one function object, and case plays no part.
  EXPECT_EQ(parser_.FindFunc(u"SIND"), parser_.FindFunc(u"sin"));
  EXPECT_NE(parser_.FindFunc(u"sin"), nullptr);
  EXPECT_EQ(parser_.FindFunc(u"nosuch"), nullptr);
  const int count = parser_.FuncCount();
  // The list holds one name per line, so the line breaks plus one must equal the count.
  EXPECT_EQ(parser_.FuncList().count(u'\n') + 1, count);

  // A function whose second name is taken is refused whole; the parser keeps no entry of it.
  auto twice = std::make_unique<TUserFunction>();
  twice->AddName(QStringLiteral("Neu"));
  twice->AddName(QStringLiteral("Cos"));
  EXPECT_EQ(Message([&] { parser_.AddFunc(std::move(twice)); }),
            QStringLiteral("Der Bezeichner \"Cos\" ist bereits vergeben."));
  EXPECT_NE(parser_.FindFunc(u"Neu"), nullptr);  // the entry made before the fault stays
  // Removing the name brings the table back to its earlier size, which the next check relies on.
  parser_.DeleteFunc(u"Neu");
  EXPECT_EQ(parser_.FuncCount(), count);

  auto bad = std::make_unique<TUserFunction>();
  bad->AddName(QStringLiteral("2x"));
  EXPECT_EQ(Message([&] { parser_.AddFunc(std::move(bad)); }),
            QStringLiteral("Das erste Zeichen von \"2x\" ist für einen Bezeichner nicht zulässig.(A-Z,_)"));
  parser_.DeleteFunc(u"Sin");
  EXPECT_EQ(parser_.FindFunc(u"Sin"), nullptr);
  EXPECT_NE(parser_.FindFunc(u"SinD"), nullptr);  // the object stays under its other names
}

TEST_F(MathParserTest, UserFunctionTakesItsParametersFromTheFormula) {
  auto user = std::make_unique<TUserFunction>();
  user->AddName(QStringLiteral("Flaeche"));
  // AddFunc takes over ownership, so this plain pointer is kept to set the formula afterwards. It
  // may be used only while the function stays registered.
  TUserFunction* f = user.get();
  parser_.AddFunc(std::move(user));
  // Parameters are the unknown names of the formula in order of appearance: a, b and c. Sqr is a
  // function and the comment text is skipped, so neither adds one.
  f->SetFormulaStr(QStringLiteral("Flaeche"), QStringLiteral("a*b {Breite b} + Sqr(c)"));
  EXPECT_EQ(f->MaxParams(), 3u);
  EXPECT_EQ(f->GetParams(QStringLiteral("Flaeche"), 2).Name, QStringLiteral("c"));
  // Gives (2*3 + Sqr(-1))*2 = 14.
  parser_.SetExpression(QStringLiteral("Flaeche(2;3;-1)*2"));
  EXPECT_EQ(parser_.Value(), 14);
  // Fractions and values written with an exponent go into the formula text and read back alike.
  parser_.SetExpression(QStringLiteral("Flaeche(2,5;0,00000015;1E20)"));
  EXPECT_NEAR(double(parser_.Value() / 1e40L), 1.0, 1e-15);
  // With c = 0 the small product 2.5*1.5e-7 = 3.75e-7 becomes visible; in the call before it was
  // lost beside 1e40.
  parser_.SetExpression(QStringLiteral("Flaeche(2,5;0,00000015;0)"));
  EXPECT_NEAR(double(parser_.Value()), 3.75e-7, 1e-21);
  parser_.ClearUserFuncs();
  EXPECT_EQ(parser_.FindFunc(u"Flaeche"), nullptr);
}

TEST_F(MathParserTest, FunctionAroundAPositionOfAnEditorLine) {
  const QString line = QStringLiteral("2*RoundK(x; 2)+1");
  int32_t pos = 6;  // inside "RoundK"
  int32_t len = 0;
  TParams params;
  QString call;
  ASSERT_TRUE(TCustomMathParser::GetCurrFunc(line, pos, len, params, call));
  EXPECT_EQ(call, QStringLiteral("RoundK"));
  // The position is input and output: it comes back as the column where the call starts, so it has
  // to be set again before each further query. The length 12 spans "RoundK(x; 2)" including the
  // closing bracket.
  EXPECT_EQ(pos, 3);
  EXPECT_EQ(len, 12);
  ASSERT_EQ(params.size(), 2u);
  EXPECT_EQ(params[1].Param, QStringLiteral(" 2"));
  EXPECT_EQ(params[1].iStart, 12);
  pos = 8;  // at the end of the name
  EXPECT_EQ(TCustomMathParser::GetCurrFuncName(line, pos), QStringLiteral("RoundK"));
  pos = 2;  // after the number 2: a number is no name
  EXPECT_EQ(TCustomMathParser::GetCurrFuncName(line, pos), QString());
  // Beyond the end of the 16-character line, where no call can be found.
  pos = 40;
  EXPECT_FALSE(TCustomMathParser::GetCurrFunc(line, pos, len, params, call));
}

TEST_F(MathParserTest, KeptWhiteSpaceChangesNoValue) {
  const QString text = QStringLiteral(" 2 *\t( 3 + 4 ) ");
  const auto tree = parser_.BuildNParser(text, true);
  EXPECT_EQ(tree->Value(), 14);
  ASSERT_NE(tree->FirstChild(), nullptr);
  // The text starts with a blank, and keeping white space turns it into a node of its own. Code
  // looking for the first operand must therefore use FirstChildNotWS.
  EXPECT_EQ(tree->FirstChild()->NodeKind(), TParseNode::nkWhiteSpace);
  EXPECT_EQ(tree->FirstChildNotWS()->NodeKind(), TParseNode::nkValue);
  const auto immediate = parser_.BuildWParser(text, true);
  EXPECT_EQ(immediate->Value(), 14);
  EXPECT_TRUE(immediate->GetChilds(0)->IsWhiteSpace());
  // The operand at index 1 still counts as the first one, although a white space node stands
  // before it.
  EXPECT_TRUE(immediate->GetChilds(1)->IsFirst());
}

TEST_F(MathParserTest, OnCallFuncSeesNameAndRawParameters) {
  QStringList calls;
  parser_.SetOnCallFunc(
      [&](TCustomMathParser*, const QString& name, const QString& params) { calls.append(name + u'|' + params); });
  parser_.SetExpression(QStringLiteral("max(1; 2)+PI"));
  // Parameters arrive as written, with the blank after the semicolon, and a name without brackets
  // reports an empty text. The calls come in the order of the expression.
  EXPECT_EQ(calls, (QStringList{QStringLiteral("max|1; 2"), QStringLiteral("PI|")}));
}

}  // namespace
