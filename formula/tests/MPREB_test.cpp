/*
 * Checks the REB and GAEB functions that TREBFunc::AddFuncs registers with a parser. Expressions
 * go in through SetExpression, which evaluates at once, so a fault leaves that call as an
 * exception with message and column. Other tests call the helpers behind the functions directly:
 * the date and time readers, the naming of parameters, and the access to texts and pictures in the
 * resources. Messages and names are compared word for word in German, so a changed wording has to
 * be changed here too.
 */
#include "formula/MPREBM.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include "formula/MPREB0.h"
#include "formula/MParse.h"
#include "foundation/Stream.h"
#include "testsupport/TestSupport.h"

namespace {

// Gives each test its own parser with the functions already registered. A test that counts
// registrations therefore needs another, empty parser.
class REBTest : public ::testing::Test {
 protected:
  REBTest() { TREBFunc::AddFuncs(parser_); }

  // Value() is reached only when SetExpression accepts the text; a faulty one throws before.
  Extended Eval(const QString& text) {
    parser_.SetExpression(text);
    return parser_.Value();
  }

  TMathParser parser_;
};

TEST_F(REBTest, FaultsOfTheFormulasNameTheCallAndTheParameter) {
  struct Case {
    const char16_t* text;
    const char16_t* message;
    int column;
  };
  // A value fault quotes the parameter as typed, with its result in braces: "2-2{=0}". Faults
  // between parameters or about signs quote the text alone. Parameter 0 means the combined value
  // of the line: 2;-;6 gives 2-6 = -4, reported at the first parameter. Columns count in the whole
  // expression: in GAEB211(2;3;150) the name and bracket take 8, "2;3;" four more, so 150 starts
  // at 13. A missing parameter is reported behind the last one: column 14 for GAEB102(0;0;3).
  // REB25 takes groups of four, so nine values leave one over.
  const Case cases[] = {
      // value scopes
      {u"GAEB211(2;3;150)",
       u"Unzulässiger Wert Funktion \"GAEB211\", Parameter 3, Wert \"150{=150}\", zulässiger Wertebereich \"x<=100\".",
       13},
      {u"GAEB235(2;0)",
       u"Unzulässiger Wert Funktion \"GAEB235\", Parameter 2, Wert \"0{=0}\", zulässiger Wertebereich \"0<x<200\".",
       11},
      {u"GAEB131(1;2-2;2)",
       u"Unzulässiger Wert Funktion \"GAEB131\", Parameter 2, Wert \"2-2{=0}\", zulässiger Wertebereich \"x<>[0]\".",
       11},
      {u"GAEB134(1;200)",
       u"Unzulässiger Wert Funktion \"GAEB134\", Parameter 2, Wert \"200{=200}\", zulässiger Wertebereich \"x<200\".",
       11},
      {u"GAEB101(3;-;5)",
       u"Unzulässiger Wert Funktion \"GAEB101\", Parameter 1, Wert \"3\", zulässiger Wertebereich \"Param1>=Param2\".",
       9},
      {u"GAEB101(3;*;4)",
       u"Unzulässiger Wert Funktion \"GAEB101\", Parameter 2, Wert \"*\", zulässiger Wertebereich \"+,-\".", 11},
      {u"GAEB099(2;^;3)",
       u"Unzulässiger Wert Funktion \"GAEB099\", Parameter 2, Wert \"^\", zulässiger Wertebereich \"+, -, *, /\".", 11},
      {u"GAEB030(-4)",
       u"Unzulässiger Wert Funktion \"GAEB030\", Parameter 0, Wert \"-4\", zulässiger Wertebereich \">=0\".", 9},
      {u"GAEB030(2;-;6)",
       u"Unzulässiger Wert Funktion \"GAEB030\", Parameter 0, Wert \"-4\", zulässiger Wertebereich \">=0\".", 9},
      {u"GAEB305(2;1;4;5)",
       u"Unzulässiger Wert Funktion \"GAEB305\", Parameter 3, Wert \"4;5\", zulässiger Wertebereich "
       u"\"Param3>=Param4\".",
       13},
      {u"GAEB070(01.01.2024;15.03.2024;31)",
       u"Unzulässiger Wert Funktion \"GAEB070\", Parameter 3, Wert \"31{=31}\", zulässiger Wertebereich \"0<=x<=30\".",
       31},
      {u"GAEB070(01.01.2024;15.03.2024;1,5)",
       u"Unzulässiger Wert Funktion \"GAEB070\", Parameter 3, Wert \"1,5{=1,5}\", zulässiger Wertebereich "
       u"\"keine Nachkommastellen erlaubt\".",
       31},
      {u"REB02(2;3;150)",
       u"Unzulässiger Wert Funktion \"REB02\", Parameter 3, Wert \"150{=150}\", zulässiger Wertebereich \"x<=100\".",
       11},
      // counts against the formula's or the short form's own limits
      {u"GAEB102(0;0;3)", u"Zu wenig Parameter. Funktion \"GAEB102\", Minimale Anzahl Parameter: 4", 14},
      {u"REB01(4)", u"Zu wenig Parameter. Funktion \"REB01\", Minimale Anzahl Parameter: 2", 8},
      {u"REB01(1;2;3;4)", u"Zu viele Parameter. Funktion \"REB01\", Maximale Anzahl Parameter: 3", 14},
      {u"GAEB220(1)", u"Zu wenig Parameter. Funktion \"GAEB220\", Minimale Anzahl Parameter: 2", 10},
      // structure of coordinate lines, polygons and stations
      {u"GAEB102(0;0;3;4;5)", u"Unzulässige Parameterfolge Funktion \"GAEB102\", Parameter 5.", 17},
      {u"GAEB102(0;0;3;-;0;0;1;1)", u"Unzulässige Parameterfolge Funktion \"GAEB102\", Parameter 4.", 15},
      {u"GAEB203(0;0;0;4;3)", u"Unzulässige Parameterfolge Funktion \"GAEB203\", Parameter 5.", 17},
      {u"GAEB303(0;0;0;4;3;4;3;0)", u"Unzulässige Parameterfolge Funktion \"GAEB303\", Parameter 8.", 23},
      {u"GAEB700(0;10;-;20;-)", u"Es sind zu wenig Stationen/Strecken angegeben. Aktuell: 1 Minimum: 2", 16},
      {u"GAEB700(0;10;-;-;20;12)", u"Es sind zu wenig Stationen/Strecken angegeben. Aktuell: 0 Minimum: 2", 9},
      {u"GAEB700(0;10;5;6;7)", u"Es sind zu wenig Stationen angegeben. Aktuell: 1 Minimum: 2", 9},
      {u"GAEB800(0;10;-;20;-)", u"Es sind zu wenig Stationen/Flächen angegeben. Aktuell: 1 Minimum: 2", 16},
      {u"REB23(0;10;-;20;-)", u"Es sind zu wenig Stationen/Strecken/Flächen angegeben. Aktuell: 1 Minimum: 2", 14},
      {u"REB25(0;1;2;2;10;1;4;4;5)", u"Die Trapezflächen sind nicht vollständig angegeben.", 7},
      // date and time texts
      {u"Sec(24:00)", u"Unzulässiger Zeitparameter Funktion \"Sec\", Parameter \"1\", Wert \"24:00\", Format: hh:mm:ss",
       5},
      {u"Tag(29.02.2023)",
       u"Unzulässiger Datumsparameter Funktion \"Tag\", Parameter \"1\", Wert \"29.02.2023\", Format: TT.MM.JJJJ", 5},
      {u"Tag(1.13.2024)",
       u"Unzulässiger Datumsparameter Funktion \"Tag\", Parameter \"1\", Wert \"1.13.2024\", Format: TT.MM.JJJJ", 5},
      {u"GAEB070(01.01.2024;31.02.2024)",
       u"Unzulässiger Datumsparameter Funktion \"GAEB070\", Parameter \"2\", Wert \"31.02.2024\", Format: TT.MM.JJJJ",
       20},
      {u"GAEB073(08:00;8.30)",
       u"Unzulässiger Zeitparameter Funktion \"GAEB073\", Parameter \"2\", Wert \"8.30\", Format: hh:mm:ss", 15},
      // arithmetic faults at the call
      {u"1+GAEB335(2;0;3)", u"Gleitkommadivision durch Null", 3},
      {u"GAEB212(1;1;5)", u"Ungültige Gleitkommaoperation", 1},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    SCOPED_TRACE(text.toStdString());
    try {
      // No call of Value() is needed, since setting the text already evaluates it. The handler
      // also receives EParserParamError, which derives from EParserParseError, so the class itself
      // is checked in the next test.
      parser_.SetExpression(text);
      ADD_FAILURE() << "no fault";
    } catch (const EParserParseError& e) {
      EXPECT_EQ(e.Message(), QString::fromUtf16(c.message));
      EXPECT_EQ(e.Column(), c.column);
    }
  }
}

// A bad date in GAEB070 and a bad time in Sec raise the more specific EParserParamError, while
// GAEB072 and Tag raise a plain EParserParseError.
TEST_F(REBTest, DateAndTimeFaultsHaveTheirDocumentedClasses) {
  EXPECT_THROW(Eval(QStringLiteral("GAEB070(1.1.2024;x)")), EParserParamError);
  EXPECT_THROW(Eval(QStringLiteral("Sec(8)")), EParserParamError);
  // EXPECT_THROW with EParserParseError would also accept the derived EParserParamError. The
  // handler for the derived class therefore stands first and fails the test. FAIL() returns from
  // the whole test, so the Tag part runs only when this part has passed.
  try {
    Eval(QStringLiteral("GAEB072(1.1.2024;x)"));
    FAIL();
  } catch (const EParserParamError&) {
    FAIL() << "a day count fault is a plain parse error";
  } catch (const EParserParseError&) {
  }
  try {
    Eval(QStringLiteral("Tag(x)"));
    FAIL();
  } catch (const EParserParamError&) {
    FAIL() << "a day fault is a plain parse error";
  } catch (const EParserParseError&) {
  }
}

TEST_F(REBTest, DateAndTimeTexts) {
  struct DateCase {
    const char16_t* text;
    bool ok;
  };
  // Blanks around the date are accepted, blanks within it are not. A sign, a missing year, a year
  // of five digits and day 0 are refused. 29.02. passes for the leap year 2024 and fails for 2023.
  const DateCase dates[] = {
      {u"29.02.2024", true}, {u" 1.3.2024", true},  {u"01.01.2024  ", true}, {u"29.02.2023", false},
      {u"1.13.2024", false}, {u"0.1.2024", false},  {u"1.1.10000", false},   {u"a.1.2024", false},
      {u"1.1", false},       {u"1 .1.2024", false}, {u"+1.1.2024", false},   {u"", false},
  };
  for (const DateCase& c : dates) {
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    TDateTime date = -1;
    EXPECT_EQ(TREBFunc0::GetREBDate(QString::fromUtf16(c.text), date), c.ok);
  }
  struct TimeCase {
    const char16_t* text;
    int seconds;  // -1: no time
  };
  // Single digits are enough: "8:5" is 8*3600+5*60 = 29100. The seconds may be missing, even after
  // a second colon, and then count as 0: "12:30:" gives 45000. The last time of a day is 23:59:59,
  // so 24:00 is refused, as is 60 for minutes or seconds.
  const TimeCase times[] = {
      {u"08:30", 30600},  {u"08:30:15", 30615}, {u"8:5", 29100}, {u" 08:30 ", 30600},
      {u"12:30:", 45000}, {u"23:59:59", 86399}, {u"24:00", -1},  {u"12:60", -1},
      {u"12:30:60", -1},  {u"08 :30", -1},      {u"0830", -1},   {u"", -1},
  };
  for (const TimeCase& c : times) {
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    int32_t seconds = -1;
    // A negative entry in the table means that the text must be refused; the number is compared
    // only for accepted texts.
    EXPECT_EQ(TREBFunc0::GetREBSeconds(QString::fromUtf16(c.text), seconds), c.seconds >= 0);
    if (c.seconds >= 0) {
      EXPECT_EQ(seconds, c.seconds);
    }
  }
  // A time is a fraction of a day, so 12:00 is 0.5, which a binary number holds exactly. In the
  // sum at the end Tag gives the day of the month, 29, and Sec(00:01) gives 60, together 89.
  TDateTime noon = 0;
  ASSERT_TRUE(TREBFunc0::GetREBTime(QStringLiteral("12:00"), noon));
  EXPECT_EQ(noon, 0.5);
  // Time texts reach the functions unparsed, also with a comment and inside another call.
  EXPECT_EQ(Eval(QStringLiteral("Sec(08:30{Beginn})")), 30600);
  EXPECT_EQ(Eval(QStringLiteral("Tag(29.02.2024)+Sec(00:01)")), 89);
}

TEST_F(REBTest, ShortFormsNameTheirParametersLikeTheChosenFormula) {
  // Splits the parameter text the way a call does and asks the function for names that fit this
  // split. The names depend on the parameters given, not only on the function, so each check needs
  // a complete parameter list.
  const auto names = [&](const char16_t* call, const char16_t* params) {
    const QString name = QString::fromUtf16(call);
    const TParams split = TCustomMathParser::SplittParams(name, QString::fromUtf16(params), 1, false);
    QStringList result;
    for (const TParamName& n : parser_.FindFunc(name)->TrueParamNames(name, split)) result.append(n.Name);
    return result.join(u',');
  };
  // The sign chooses the names: with "-" the first value is the long side c, and the result is one
  // of the other two.
  EXPECT_EQ(names(u"GAEB101", u"5;-;3"), QStringLiteral("c,Sign,a/b"));
  EXPECT_EQ(names(u"REB20", u"3;+;4"), QStringLiteral("a,Sign,b"));
  // A "-" between coordinates is a parameter too, named Sep, and the numbering of the points
  // starts again behind it.
  EXPECT_EQ(names(u"GAEB102", u"0;0;3;4;-;1;1;2;2"), QStringLiteral("Y1,Z1,Y2,Z2,Sep,Y1,Z1,Y2,Z2"));
  // Five values are two pairs and one left over, which takes the name B. In the same way the
  // seventh value of REB22 behind three pairs becomes D, and there Z comes before Y.
  EXPECT_EQ(names(u"REB21", u"0;0;3;4;2"), QStringLiteral("Y1,Z1,Y2,Z2,B"));
  EXPECT_EQ(names(u"REB22", u"0;0;0;4;3;4;2"), QStringLiteral("Z1,Y1,Z2,Y2,Z3,Y3,D"));
  // Stations are numbered through, while the lengths belonging to a station start again at S1.
  EXPECT_EQ(names(u"GAEB700", u"0;10;-;20;12;3"), QStringLiteral("St1,S1,Sep,St2,S1,S2"));
  EXPECT_EQ(names(u"GAEB800", u"0;10;-;20;12"), QStringLiteral("St1,F1,Sep,St2,F1"));
  EXPECT_EQ(names(u"GAEB099", u"1;+;2"), QStringLiteral("W1,RZ1,W2"));
  EXPECT_EQ(names(u"GAEB400", u"10;2;3"), QStringLiteral("D(mm),L1(m),L2(m)"));
  EXPECT_EQ(names(u"REB25", u"0;1;2;2;10;1;4;4"), QStringLiteral("St1,h1,a1,b1,St2,h2,a2,b2"));
}

TEST_F(REBTest, DisplayNamesAndHelpTextsFromTheResources) {
  // The texts can be asked for by any spelling of the case, as "gaeb203" shows, but only by a name
  // of the function itself: "Sin" gets an empty text here. REB00 has no display text and answers
  // with its own name.
  TCustomFunction* root = parser_.FindFunc(u"GAEB030");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetDisplayStr(QStringLiteral("GAEB030")), QStringLiteral("Wurzel"));
  EXPECT_EQ(root->GetDisplayStr(QStringLiteral("Sin")), QString());  // a foreign name
  EXPECT_EQ(parser_.FindFunc(u"GAEB203")->GetDisplayStr(QStringLiteral("gaeb203")), QStringLiteral("Vieleck (Fläche)"));
  EXPECT_EQ(parser_.FindFunc(u"REB00")->GetDisplayStr(QStringLiteral("REB00")), QStringLiteral("REB00"));
  EXPECT_EQ(parser_.FindFunc(u"REB09")->GetDisplayStr(QStringLiteral("REB09")),
            QStringLiteral("Parabelsegment/Parabelsegmentkörper"));
  // A formula without a help text answers with its display name; a name without one with itself.
  // A formula without a help text of its own answers with its display name.
  struct NoHelp : TREBFunc {
    // The made-up name has no resource, so both fallbacks run one after the other: from the help
    // text to the display name, and from there to the name itself.
    NoHelp() { Declare(u"GAEB999", {}); }
  } no_help;
  EXPECT_EQ(no_help.GetHelpStr(QStringLiteral("GAEB999")), QStringLiteral("GAEB999"));
  EXPECT_EQ(parser_.FindFunc(u"Tag")->GetDisplayStr(QStringLiteral("Tag")), QStringLiteral("Tag"));
  EXPECT_EQ(parser_.FindFunc(u"RHO")->GetHelpStr(QStringLiteral("RHO")), QStringLiteral("RHO= Vollkreis(400) / Pi/ 2"));
  EXPECT_EQ(parser_.FindFunc(u"PH")->GetHelpStr(QStringLiteral("ph")),
            QStringLiteral("Die Funktion gibt für den Eingabeparameter x das Ergebnis von 2*pi * (x / (2/pi)-round(x / "
                           "(2/pi))) zurück."));
  EXPECT_EQ(parser_.FindFunc(u"SinG")->GetHelpStr(QStringLiteral("SinG")),
            QStringLiteral("Die Funktion gibt für den Winkel x (in Gon) den Sinus zurück."));
  EXPECT_EQ(parser_.FindFunc(u"Arg")->GetHelpStr(QStringLiteral("Arg")), QString());  // not supplied
  EXPECT_EQ(TCustomMathParser::GetStrRes(QStringLiteral("MPHLP_TESTBOM")), QStringLiteral("Fläche in m²"));
  // A name with a path in it gets an empty text, although GAEB030 does have a display name.
  EXPECT_EQ(TCustomMathParser::GetStrRes(QStringLiteral("../MPDP_GAEB030")), QString());
}

TEST_F(REBTest, PicturesAreInflatedOrAnswerFalse) {
  // The stream starts with content and stands at its end, so anything written by a refused call
  // would show up behind "kept".
  MemoryStream stream(QByteArray("kept"));
  stream.Seek(0, SeekOrigin::kEnd);
  // A formula without a sketch or picture answers false and leaves the stream alone.
  EXPECT_FALSE(parser_.FindFunc(u"GAEB031")->GetGraphic(QStringLiteral("GAEB031"), stream));
  EXPECT_FALSE(parser_.FindFunc(u"REB31")->GetGraphic(QStringLiteral("REB31"), stream));
  EXPECT_FALSE(parser_.FindFunc(u"RHO")->GetFormula(QStringLiteral("RHO"), stream));
  EXPECT_EQ(stream.Bytes(), QByteArray("kept"));

  MemoryStream picture;
  // The lower-case name shows that the lookup ignores case.
  ASSERT_TRUE(TCustomMathParser::GetCompressedRes(QStringLiteral("mpfm_testformel"), picture));
  // The length is given because the bytes contain zeros, at which a plain C string would end. With
  // nine runs of all 256 byte values the whole is 4+9*256 = 2308 bytes, so a cut or shifted result
  // cannot compare equal.
  QByteArray expected("\x01\x00\x00\x00", 4);
  for (int i = 0; i < 9; ++i) {
    for (int b = 0; b < 256; ++b) expected.append(char(b));
  }
  EXPECT_EQ(picture.Bytes(), expected);
  // Data that cannot be inflated must answer false and leave nothing in the stream, not even a
  // first part.
  MemoryStream broken;
  EXPECT_FALSE(TCustomMathParser::GetCompressedRes(QStringLiteral("MPGRP_TESTBROKEN"), broken));
  EXPECT_EQ(broken.Size(), 0);

  // TResStream hands out the bytes as they are stored. It can only be read: Write reports 0 bytes
  // written. An unknown name gives an empty stream and no exception.
  TResStream raw(QStringLiteral("MPDP_GAEB220"));
  EXPECT_EQ(raw.ReadAll(), QByteArray("Rechteck"));
  EXPECT_EQ(raw.Write("x", 1), 0);
  EXPECT_EQ(TResStream(QStringLiteral("MPDP_NOSUCH")).Size(), 0);
}

TEST_F(REBTest, CatalogueIsRegisteredInItsOrder) {
  // The parser of the fixture already holds the catalogue, so the functions a parser brings along
  // can only be counted on a new one, before AddFuncs runs.
  TMathParser fresh;
  const int built_in = fresh.FuncCount();
  TREBFunc::AddFuncs(fresh);
  EXPECT_EQ(fresh.FuncCount() - built_in, 3 + 67 + 25);
  // The constant is 200/pi cut to six decimals. Formulas calculate with this rounded number, so
  // the more exact quotient would fail the comparison.
  EXPECT_EQ(REBRho, 63.661977L);
  EXPECT_EQ(Eval(QStringLiteral("RHO")), 63.661977L);
}

}  // namespace
