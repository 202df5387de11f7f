// The shared table of valid expressions: every row must give the same value in the parse tree and
// in the immediate evaluator, and that value must match `expected` within `tolerance`.
// Variables of the fixture: x = 3, a = 7, Raum1.Flaeche = 12.5.
#pragma once

#include "foundation/Extended.h"

namespace formula::testing {

struct ValidExpression {
  const char16_t* text;
  Extended expected;
  Extended tolerance = 0;  // 0: exact
};

inline constexpr Extended kPiValue = 3.1415926535897932385L;

inline const ValidExpression kValidExpressions[] = {
    // numbers with either decimal separator, exponents, blanks and comments
    {u"7", 7},
    {u"  7  ", 7},
    {u"2*3,5+4", 11},
    {u"1,5+1.5", 3},
    {u",5+.5", 1},
    {u"2.", 2},
    {u"1e3+1", 1001},
    {u"2,5E-1", 0.25L},
    {u"2 {Fläche} * 3", 6},
    {u"{Kommentar}4", 4},
    {u"2\t*\n3", 6},
    {u"12,5*3,2+2*(4,1-0,3)", 47.6L, 1e-15L},
    // precedence: a sign binds tighter than ^, ^ and // group from the left before * and /
    {u"-2^2", 4},
    {u"0-2^2", -4},
    {u"2^-2", 0.25L},
    {u"2^3^2", 64},
    {u"2*3^2", 18},
    {u"2-2^2", -2},
    {u"4-2-1", 1},
    {u"16/4/2", 2},
    {u"2+3*4-6/2", 11},
    {u"2*(3+4)*5", 70},
    {u"10/4", 2.5L},
    {u"((2))", 2},
    {u"(-2)", -2},
    {u"-(-2)", 2},
    {u"-2*3", -6},
    // signs after an operator
    {u"2--2", 4},
    {u"2-+2", 0},
    {u"2*-3", -6},
    {u"2^+3", 8},
    // roots, whole-number division and remainder
    {u"3//8", 2},
    {u"2//9", 3},
    {u"8 DIV 3", 2},
    {u"8div3", 2},
    {u"8 MOD 3", 2},
    {u"7.9 DIV 2", 3},
    {u"-7 MOD 3", -1},
    {u"100 MOD 7 * 2", 4},
    {u"2DIV3", 0},
    {u"2^0,5", 1.4142135623730950488L, 1e-18L},
    // superscripts
    {u"x²", 9},
    {u"x³", 27},
    {u"2²³", 8388608},
    {u"x²+1", 10},
    // variables, dotted names and DIV/MOD glued to a name
    {u"x*a", 21},
    {u"aMOD3", 1},
    {u"aDIV2", 3},
    {u"2*-x", -6},
    {u"Raum1.Flaeche*2", 25},
    {u"raum1.flaeche", 12.5L},
    // functions
    {u"PI*2", 2 * kPiValue},
    {u"PI()*2", 2 * kPiValue},
    {u"-Sin(PI/2)", -1, 1e-18L},
    {u"Sqrt(16)+Abs(-3)", 7},
    {u"Sqrt (16)", 4},
    {u"Max(1;2;3;4)", 4},
    {u"Min(3;-1;2)", -1},
    {u"If(0;1;2)", 2},
    {u"If(0;1)", 0},
    {u"If(1;5;1/0)", 5},
    {u"RoundK(1,005;2)", 1.01L, 1e-18L},
    {u"SinD(30)", 0.5L, 1e-18L},
    {u"Sin(x)^2+Cos(x)^2", 1, 1e-18L},
    {u"Max(2*3;x²)", 9},
    {u"Sqrt(Sqrt(16))*2", 4},
    {u"e", 2.718282L},
};

}  // namespace formula::testing
