/*
 * Checks the SVG pictures that explain the formulas, from the drawing code up to the function
 * objects. TypesetFormula turns a TeX-like description into a typeset formula, and DrawSketch
 * turns lines of drawing commands into a sketch; the first tests feed both with short texts. The
 * later tests go through a parser filled by AddFuncs and ask its functions for help text, picture
 * and sketch, or draw the descriptions under ":/formula" directly. The SVG is never rendered: the
 * checks search its text for elements, labels and positions, so they depend on how the markup is
 * written.
 */
#include "formula/internal/FormulaPictures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QStringList>

#include "formula/MPREBM.h"
#include "formula/MParse.h"
#include "formula/internal/Resources.h"
#include "foundation/Exceptions.h"
#include "foundation/Stream.h"

using namespace Qt::StringLiterals;

namespace formula_pictures_test {

// The y value of the first <text> holding `text`, or a large number when there is none.
double TextY(const QString& svg, const QString& text) {
  // The pattern needs x and y as the first two attributes, in this order, and `text` as the whole
  // content of the element. `text` is escaped, so a character with a meaning in patterns stands
  // for itself. In SVG y grows downwards: a smaller result is higher in the picture.
  const QRegularExpression re(u"<text x=\"[-0-9.]+\" y=\"([-0-9.]+)\"[^>]*>"_s + QRegularExpression::escape(text) +
                              u"</text>"_s);
  const QRegularExpressionMatch m = re.match(svg);
  return m.hasMatch() ? m.captured(1).toDouble() : 1e9;
}

// Counts a piece of markup, not parsed elements, so `what` has to be long enough to tell them
// apart: "<polygon points" and "<polygon fill" are counted separately below.
int Count(const QString& svg, const QString& what) { return static_cast<int>(svg.count(what)); }

QString Svg(const QByteArray& bytes) { return QString::fromUtf8(bytes); }

}  // namespace formula_pictures_test

TEST(FormulaPictures, FractionsRootsIndicesAndGreekLetters) {
  namespace t = formula_pictures_test;
  const QString frac = t::Svg(formula::internal::TypesetFormula(u"\\frac{a}{b}"_s));
  EXPECT_TRUE(frac.startsWith(u"<svg"_s));
  EXPECT_LT(t::TextY(frac, u"a"_s), t::TextY(frac, u"b"_s));  // the numerator above the denominator
  EXPECT_EQ(t::Count(frac, u"<line"_s), 1);                   // the fraction bar

  const QString root = t::Svg(formula::internal::TypesetFormula(u"\\sqrt{x}"_s));
  EXPECT_EQ(t::Count(root, u"<line"_s), 4);  // the radical's three strokes and the bar over x

  // TextY measures the first r only. The 1 belongs to the second r, so its check relies on both
  // letters standing on the same base line.
  const QString power = t::Svg(formula::internal::TypesetFormula(u"r^2 r_1"_s));
  EXPECT_LT(t::TextY(power, u"2"_s), t::TextY(power, u"r"_s));  // raised
  EXPECT_GT(t::TextY(power, u"1"_s), t::TextY(power, u"r"_s));  // lowered
  EXPECT_TRUE(power.contains(u"font-style=\"italic\">r<"_s));

  const QString greek = t::Svg(formula::internal::TypesetFormula(u"\\alpha \\cdot \\pi < 2"_s));
  EXPECT_TRUE(greek.contains(u"\u03B1"_s));
  EXPECT_TRUE(greek.contains(u"\u03C0"_s));
  EXPECT_TRUE(greek.contains(u"&lt;"_s));  // escaped in the picture

  // A nested fraction is taller than a flat one.
  auto height = [](const QString& text) {
    const QString svg = t::Svg(formula::internal::TypesetFormula(text));
    // Takes the first height attribute in the text. With no match the captured text is empty and
    // converts to 0, and a comparison of 0 with 0 fails EXPECT_GT.
    const QRegularExpressionMatch m = QRegularExpression(u"height=\"([0-9.]+)\""_s).match(svg);
    return m.captured(1).toDouble();
  };
  EXPECT_GT(height(u"\\frac{\\frac{a}{b}}{c}"_s), height(u"\\frac{a}{c}"_s));
  EXPECT_GT(height(u"\\frac{a}{c}"_s), height(u"a c"_s));

  // In turn: a group left open, a closing brace without a group, an unknown command, a raised
  // index with nothing behind it, and a fraction without its denominator. Each must throw instead
  // of giving a partial picture.
  const char16_t* const broken[] = {u"\\frac{a}{b", u"a}", u"\\wurzel{x}", u"x^", u"\\frac{a}"};
  for (const char16_t* text : broken) {
    SCOPED_TRACE(QString::fromUtf16(text).toStdString());
    EXPECT_THROW((void)formula::internal::TypesetFormula(QString::fromUtf16(text)), EConvertError);
  }
}

TEST(FormulaPictures, SketchesDrawTheirCommandsAndNameTheFaultyLine) {
  namespace t = formula_pictures_test;
  // A comment line and six commands, each used once, so the counts below can be traced back to
  // single commands. Only the dimension (D) adds the two black polygons.
  const QString svg = t::Svg(formula::internal::DrawSketch(
      u"# Rechteck\nP 0 0 80 0 80 40 0 40\nH 0 0 80 40\nC 40 20 5\nA 40 20 10 0 90\nD 0 40 80 40 -8 a\nT 90 20 b"_s));
  EXPECT_EQ(t::Count(svg, u"<polygon points"_s), 1);
  EXPECT_EQ(t::Count(svg, u"stroke-dasharray"_s), 1);
  EXPECT_EQ(t::Count(svg, u"<circle"_s), 1);
  EXPECT_EQ(t::Count(svg, u"<path"_s), 1);
  EXPECT_EQ(t::Count(svg, u"<polygon fill=\"black\""_s), 2);  // the dimension's arrows
  // The dimension runs along the edge at y = 40. With its offset of -8 the label must land between
  // 40 and 60, since larger y values are lower.
  EXPECT_GT(t::TextY(svg, u"a"_s), 40);  // a negative offset puts the dimension below the bottom edge
  EXPECT_LT(t::TextY(svg, u"a"_s), 60);
  EXPECT_TRUE(svg.contains(u">b</text>"_s));

  struct Case {
    const char16_t* text;
    const char16_t* message;
  };
  // Lines count from 1. The second case has a correct first line, which shows that the number
  // follows the faulty line. A text with only a comment is a fault of the whole sketch and names
  // no line.
  const Case cases[] = {{u"L 0 0 10\n", u"Skizze, Zeile 1: zu wenige Zahlen"},
                        {u"L 0 0 1 1\nX 1 2", u"Skizze, Zeile 2: unbekannter Befehl \"X\""},
                        {u"C 0 0 -1", u"Skizze, Zeile 1: Radius nicht positiv"},
                        {u"D 0 0 10 0 5", u"Skizze, Zeile 1: Maßtext fehlt"},
                        {u"L 0 0 a 1", u"Skizze, Zeile 1: \"a\" ist keine Zahl"},
                        {u"# nur ein Kommentar", u"Skizze: keine Zeichnung"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    // EXPECT_THROW would check only the type; the message has to be compared as well.
    try {
      (void)formula::internal::DrawSketch(QString::fromUtf16(c.text));
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), QString::fromUtf16(c.message));
    }
  }
}

TEST(FormulaPictures, EveryFormulaAnswersWithHelpAndPicture) {
  TMathParser parser;
  TREBFunc::AddFuncs(parser);
  QStringList sketches;
  int formulas = 0;
  for (int i = 0; i < parser.FuncCount(); ++i) {
    TCustomFunction* f = parser.GetFuncs(i);
    // The parser also holds its own built-in functions, which are not part of this check.
    if (dynamic_cast<TREBFunc*>(f) == nullptr) continue;
    const QString name = f->GetNames(0);
    // These three are no numbered formulas; RHO, for one, has no picture.
    if (name == u"RHO" || name == u"Tag" || name == u"Sec") continue;
    SCOPED_TRACE(name.toStdString());
    const QString help = f->GetHelpStr(name);
    ++formulas;
    // GetHelpStr falls back to the display name when a formula has no help text, so equal texts
    // would mean that the help is missing.
    EXPECT_NE(help, f->GetDisplayStr(name));  // a text of its own, not the display name
    EXPECT_GT(help.size(), 30);
    MemoryStream picture;
    ASSERT_TRUE(f->GetFormula(name, picture));
    EXPECT_TRUE(picture.Bytes().startsWith("<svg"));
    MemoryStream sketch;
    // A sketch is optional, unlike the picture above. The names that have one are collected for
    // the check at the end.
    if (f->GetGraphic(name, sketch)) {
      EXPECT_TRUE(sketch.Bytes().startsWith("<svg"));
      sketches << name;
    }
  }
  // 92 is 67+25, the two larger groups counted in CatalogueIsRegisteredInItsOrder. A new formula
  // changes both tests.
  EXPECT_EQ(formulas, 92);
  // A line, an area and a volume, with the short forms that borrow their sketches.
  for (const char* name : {"GAEB130", "GAEB220", "GAEB320", "REB04", "REB06"})
    EXPECT_TRUE(sketches.contains(QString::fromLatin1(name))) << name;
}

TEST(FormulaPictures, EveryPictureAndSketchOfTheProgramDraws) {
  int pictures = 0, sketches = 0;
  // Works on the resource directory itself and so finds descriptions that no function asks for.
  // The prefix decides which drawing function reads the description.
  for (const QString& name : QDir(u":/formula"_s).entryList(QDir::Files)) {
    const bool sketch = name.startsWith(u"MPGRP_"_s);
    if ((!sketch && !name.startsWith(u"MPFM_"_s)) || name.contains(u"TEST"_s)) continue;  // the tests' own
    SCOPED_TRACE(name.toStdString());
    const QString description = QString::fromUtf8(formula::internal::ResourceBytes(name));
    // Drawn straight, so a fault names its line.
    EXPECT_NO_THROW(
        (void)(sketch ? formula::internal::DrawSketch(description) : formula::internal::TypesetFormula(description)));
    ++(sketch ? sketches : pictures);
  }
  // The exact counts fail when a resource is lost or added, and also when the directory is empty
  // and the loop above checks nothing.
  EXPECT_EQ(pictures, 92);
  EXPECT_EQ(sketches, 60);
}

TEST(FormulaPictures, EveryBuiltInNameHasItsHelpText) {
  TMathParser parser;
  TREBFunc::AddFuncs(parser);
  for (int i = 0; i < parser.FuncCount(); ++i) {
    TCustomFunction* f = parser.GetFuncs(i);
    // Goes through each name of a function, not just the first, and includes the built-in
    // functions. RHO is let through below because its text starts with "RHO=".
    for (int32_t n = 0; n < f->NameCount(); ++n) {
      const QString name = f->GetNames(n);
      SCOPED_TRACE(name.toStdString());
      if (name.compare(u"Arg"_s, Qt::CaseInsensitive) == 0) continue;  // has none
      EXPECT_TRUE(f->GetHelpStr(name).startsWith(u"Die Funktion"_s) || f->GetHelpStr(name).startsWith(u"Kurzform"_s) ||
                  name == u"RHO"_s);
    }
  }
}

TEST(FormulaPictures, ThreeFormulasOfDifferentKindsShowTheirPictureAndSketch) {
  namespace t = formula_pictures_test;
  TMathParser parser;
  TREBFunc::AddFuncs(parser);
  // The search texts carry ">" and "</text>" where a whole label is meant, so a letter elsewhere
  // in the markup cannot match.
  struct Case {
    const char* name;
    QString in_picture;  // something the typeset formula shows
    QString in_sketch;   // a label of the sketch
  };
  const Case cases[] = {{"GAEB130", u"\u03C0"_s, u">r</text>"_s},      // the length of an arc
                        {"GAEB212", u"<line"_s, u">c</text>"_s},       // a triangle's area by its sides
                        {"GAEB337", u">3</text>"_s, u">r</text>"_s}};  // a sphere's volume
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString name = QString::fromLatin1(c.name);
    TCustomFunction* f = parser.FindFunc(name);
    ASSERT_NE(f, nullptr);
    MemoryStream picture, sketch;
    ASSERT_TRUE(f->GetFormula(name, picture));
    ASSERT_TRUE(f->GetGraphic(name, sketch));
    EXPECT_TRUE(t::Svg(picture.Bytes()).contains(c.in_picture));
    EXPECT_TRUE(t::Svg(sketch.Bytes()).contains(c.in_sketch));
  }
  // A resource that is no picture of ours: an empty stream for an unknown number.
  EXPECT_EQ(TResStream::CreateFromID(4711)->Size(), 0);
}
