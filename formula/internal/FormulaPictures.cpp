/*
 * Produces SVG pictures from two small text languages. TypesetFormula reads a formula in a
 * LaTeX-like notation: Typesetter descends recursively with one shared read position, each step
 * returns a Box of marks relative to its baseline, and the finished box is written out with the y
 * axis flipped. DrawSketch reads one drawing command per line: Painter appends SVG elements to a
 * body and widens the bounds alongside, so the header can be written only at the end. Both share
 * number formatting and escaping, and both report bad input as EConvertError with its position.
 */
#include "formula/internal/FormulaPictures.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include <QStringList>

#include "foundation/Exceptions.h"

using namespace Qt::StringLiterals;

namespace formula::internal {

namespace typeset {

constexpr double kBaseSize = 18.0;  // pixels of the main font
constexpr double kScriptScale = 0.7;

// One mark of the picture, in layout units with y pointing up from the baseline.
struct Mark {
  bool is_text = false;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // a line from (x1, y1) to (x2, y2); text at (x1, y1)
  QString text;
  // For a text mark this is the font size; for a line it sets the stroke width, which is size /
  // 18.
  double size = kBaseSize;
  bool italic = false;
};

// A laid-out piece of formula. Ascent and descent are both measured away from the baseline, so a
// descent is positive when the box reaches below it.
struct Box {
  double width = 0, ascent = 0, descent = 0;
  std::vector<Mark> marks;  // relative to the box's origin on its baseline
  // Copies the marks with an offset but leaves width, ascent and descent alone; the caller has to
  // enlarge them.
  void Add(const Box& other, double dx, double dy) {
    for (Mark m : other.marks) {
      m.x1 += dx, m.x2 += dx, m.y1 += dy, m.y2 += dy;
      marks.push_back(std::move(m));
    }
  }
};

// Advance of a character as a share of the font size (a sans-serif estimate, which is all a
// formula picture needs).
double Advance(QChar c) {
  if (c == u' ') return 0.3;
  if (c.isDigit()) return 0.56;
  if (c == u'(' || c == u')' || c == u'[' || c == u']' || c == u'|') return 0.36;
  if (c == u'.' || c == u',' || c == u';' || c == u':') return 0.3;
  // Glyphs recognises operators by this exact value of 0.75, so another character given the same
  // width would also get operator spacing.
  if (c == u'+' || c == u'-' || c == u'=' || c == u'\u2212' || c == u'\u00B1' || c == u'\u00D7' || c == u'\u2264' ||
      c == u'\u2265')
    return 0.75;
  if (c == u'\u00B7') return 0.4;
  if (c.isUpper()) return 0.68;
  if (c == u'i' || c == u'l' || c == u'j' || c == u't' || c == u'f' || c == u'r') return 0.34;
  if (c == u'm' || c == u'w') return 0.82;
  return 0.55;
}

// An empty result means the name is unknown, and Atom turns that into an error.
QString Symbol(const QString& name) {
  static const std::pair<const char16_t*, const char16_t*> kSymbols[] = {
      {u"alpha", u"\u03B1"}, {u"beta", u"\u03B2"},  {u"gamma", u"\u03B3"},  {u"delta", u"\u03B4"}, {u"pi", u"\u03C0"},
      {u"rho", u"\u03C1"},   {u"sigma", u"\u03C3"}, {u"varphi", u"\u03C6"}, {u"Delta", u"\u0394"}, {u"cdot", u"\u00B7"},
      {u"times", u"\u00D7"}, {u"pm", u"\u00B1"},    {u"le", u"\u2264"},     {u"ge", u"\u2265"},    {u"sum", u"\u2211"}};
  for (const auto& [word, symbol] : kSymbols)
    if (name == QStringView(word)) return QString::fromUtf16(symbol);
  return {};
}

// Recursive-descent reader for formulas. It holds only a reference to the text, which must outlive
// it.
class Typesetter {
 public:
  explicit Typesetter(const QString& text) : text_(text) {}

  Box Run() {
    Box box = Sequence(kBaseSize, false);
    // Sequence stops at a "}" without consuming it, so text left over at the top level means a
    // closing brace that was never opened.
    if (pos_ < text_.size()) Fail(u"\"}\" ohne \"{\""_s);
    return box;
  }

 private:
  [[noreturn]] void Fail(const QString& what) const {
    throw EConvertError(u"Formel: %1 an Stelle %2 in \"%3\""_s.arg(what).arg(pos_ + 1).arg(text_));
  }

  // Sets items side by side on a common baseline until a "}" or the end of the text. The "}" is
  // left for Group to consume; inside a group the end of the text is an error.
  Box Sequence(double size, bool in_group) {
    Box box;
    while (pos_ < text_.size()) {
      if (text_[pos_] == u'}') return box;
      if (text_[pos_] == u' ') {
        // A blank only separates; a run of blanks sets two formulas apart.
        qsizetype run = 0;
        while (pos_ < text_.size() && text_[pos_] == u' ') ++pos_, ++run;
        // A single blank adds no width, while two or more add one font size in total, however many
        // there are.
        if (run > 1) box.width += size;
        continue;
      }
      Box item = Scripted(size);
      box.Add(item, box.width, 0);
      box.width += item.width;
      box.ascent = std::max(box.ascent, item.ascent);
      box.descent = std::max(box.descent, item.descent);
    }
    if (in_group) Fail(u"\"{\" ohne \"}\""_s);
    return box;
  }

  // A script covers one atom only, so "x^10" raises just the 1 and "x^{10}" both digits. Several
  // scripts follow one another to the right instead of being stacked.
  Box Scripted(double size) {
    Box base = Atom(size);
    while (pos_ < text_.size() && (text_[pos_] == u'^' || text_[pos_] == u'_')) {
      const bool up = text_[pos_] == u'^';
      ++pos_;
      if (pos_ >= text_.size()) Fail(u"Index fehlt"_s);
      const Box script = Atom(size * kScriptScale);
      // At size 18 a plain letter has ascent 12.96, so its superscript is raised by 12.96 - 6.3 =
      // 6.66, while a subscript is lowered by 4.5.
      const double shift = up ? base.ascent - 0.35 * size : -0.25 * size;
      base.Add(script, base.width, shift);
      base.width += script.width;
      base.ascent = std::max(base.ascent, shift + script.ascent);
      base.descent = std::max(base.descent, script.descent - shift);
    }
    return base;
  }

  // Reads the argument of a command: a braced sequence or, without braces, one atom, so "\frac12"
  // equals "\frac{1}{2}". It calls Atom only when no "{" is next, which keeps the two from calling
  // each other endlessly.
  Box Group(double size) {
    if (pos_ < text_.size() && text_[pos_] == u'{') {
      ++pos_;
      Box inner = Sequence(size, true);
      if (pos_ >= text_.size() || text_[pos_] != u'}') Fail(u"\"{\" ohne \"}\""_s);
      ++pos_;
      return inner;
    }
    if (pos_ >= text_.size()) Fail(u"Gruppe fehlt"_s);
    return Atom(size);
  }

  // Reads one character, group or command. The position must be inside the text; each caller
  // checks that first.
  Box Atom(double size) {
    const QChar c = text_[pos_];
    if (c == u'{') return Group(size);
    if (c == u'}') Fail(u"\"}\" ohne \"{\""_s);
    if (c != u'\\') {
      ++pos_;
      QString shown(c);
      // The typed hyphen and asterisk are shown as a real minus sign and a centred dot. ASCII
      // letters are set in italics as variables, digits and signs upright.
      if (c == u'-') shown = QString(QChar(0x2212));
      if (c == u'*') shown = QString(QChar(0x00B7));
      return Glyphs(shown, size, c.isLetter() && c.unicode() < 0x80);
    }
    ++pos_;
    const qsizetype start = pos_;
    while (pos_ < text_.size() && text_[pos_].isLetter()) ++pos_;
    // The name takes in all letters that follow, so "\pi x" needs its blank: "\pix" would be read
    // as one unknown command.
    const QString word = text_.mid(start, pos_ - start);
    if (word == u"frac") return Fraction(size);
    if (word == u"sqrt") return Root(size);
    const QString symbol = Symbol(word);
    if (symbol.isEmpty()) Fail(u"unbekannter Befehl \"\\%1\""_s.arg(word));
    return Glyphs(symbol, size, symbol.at(0).isLower());
  }

  // Each glyph box gets the same ascent and descent for its size, whatever the character. An
  // operator gains 0.2 of the size in width and is moved right by half of that, so it stays
  // centred.
  static Box Glyphs(const QString& text, double size, bool italic) {
    Box box;
    for (const QChar ch : text) box.width += Advance(ch) * size;
    const bool op = text.size() == 1 && Advance(text[0]) == 0.75;
    if (op) box.width += 0.2 * size;  // room around operators
    box.ascent = 0.72 * size;
    box.descent = 0.22 * size;
    Mark m;
    m.is_text = true;
    m.x1 = op ? 0.1 * size : 0;
    m.text = text;
    m.size = size;
    m.italic = italic;
    box.marks.push_back(std::move(m));
    return box;
  }

  Box Fraction(double size) {
    const double inner = size * 0.9;
    // Numerator and denominator must be read in this order, as both advance the same position.
    const Box num = Group(inner);
    const Box den = Group(inner);
    const double axis = 0.3 * size, gap = 0.12 * size, pad = 0.15 * size;
    Box box;
    box.width = std::max(num.width, den.width) + 2 * pad;
    // Both parts keep the same gap to the bar. At size 18 the bar lies at 5.4 and the gap is 2.16;
    // a plain numerator with descent 3.564 gets its baseline at 5.4 + 2.16 + 3.564 = 11.124.
    const double num_base = axis + gap + num.descent;
    const double den_base = axis - gap - den.ascent;
    box.Add(num, (box.width - num.width) / 2, num_base);
    box.Add(den, (box.width - den.width) / 2, den_base);
    box.marks.push_back(Mark{false, pad / 2, axis, box.width - pad / 2, axis, {}, size, false});
    box.ascent = num_base + num.ascent;
    // den_base is normally below zero, so subtracting it adds the depth of the denominator's
    // baseline to its own descent.
    box.descent = den.descent - den_base;
    return box;
  }

  // Draws the radical to fit the radicand: the bar runs a little above its ascent and the lower
  // tip reaches its descent, so tall contents stretch the sign.
  Box Root(double size) {
    const Box inner = Group(size);
    const double top = inner.ascent + 0.12 * size;
    const double bottom = -inner.descent;
    const double hook = 0.55 * size;
    Box box;
    box.Add(inner, hook + 0.05 * size, 0);
    // The radical: a short rise, the long stroke down and up to the bar over the radicand.
    const double x0 = 0, x1 = 0.18 * size, x2 = 0.32 * size, x3 = hook;
    const double ymid = (top + bottom) * 0.45;
    box.marks.push_back(Mark{false, x0, ymid, x1, ymid + 0.08 * size, {}, size, false});
    box.marks.push_back(Mark{false, x1, ymid + 0.08 * size, x2, bottom, {}, size, false});
    box.marks.push_back(Mark{false, x2, bottom, x3, top, {}, size, false});
    box.width = hook + 0.1 * size + inner.width;
    box.marks.push_back(Mark{false, x3, top, box.width, top, {}, size, false});
    box.ascent = top + 0.05 * size;
    box.descent = inner.descent;
    return box;
  }

  const QString& text_;
  qsizetype pos_ = 0;
};

// Rounds to two decimals. QString::number writes a decimal point whatever the system locale, as
// SVG requires.
QString Num(double v) { return QString::number(std::round(v * 100) / 100, 'f', 2); }

QString Escaped(const QString& text) {
  QString s = text;
  // The ampersand must be replaced first; otherwise the "&" of the entities inserted below would
  // be escaped again.
  s.replace(u'&', u"&amp;"_s);
  s.replace(u'<', u"&lt;"_s);
  s.replace(u'>', u"&gt;"_s);
  s.replace(u'"', u"&quot;"_s);
  return s;
}

}  // namespace typeset

// An empty text gives an empty picture of 8 by 8, the margins alone. A single "x" is 9.9 wide and
// 16.92 high, so its picture measures 17.9 by 24.92.
QByteArray TypesetFormula(const QString& text) {
  using namespace typeset;
  const Box box = Typesetter(text).Run();
  const double margin = 4;
  const double width = box.width + 2 * margin, height = box.ascent + box.descent + 2 * margin;
  const double baseline = margin + box.ascent;  // y of the baseline, pointing down
  QString svg = u"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" viewBox=\"0 0 %1 %2\">\n"_s.arg(
      Num(width), Num(height));
  svg += u"<g fill=\"black\" stroke=\"black\" font-family=\"sans-serif\">\n"_s;
  for (const Mark& m : box.marks) {
    if (m.is_text) {
      // The marks point up and SVG points down, hence the subtraction from the baseline. Passing
      // all values in one arg call keeps a "%1" inside the formula text from being taken for a
      // placeholder.
      svg += u"<text x=\"%1\" y=\"%2\" font-size=\"%3\" stroke=\"none\"%4>%5</text>\n"_s.arg(
          Num(margin + m.x1), Num(baseline - m.y1), Num(m.size), m.italic ? u" font-style=\"italic\""_s : QString(),
          Escaped(m.text));
    } else {
      svg += u"<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke-width=\"%5\"/>\n"_s.arg(
          Num(margin + m.x1), Num(baseline - m.y1), Num(margin + m.x2), Num(baseline - m.y2), Num(m.size / 18.0));
    }
  }
  svg += u"</g>\n</svg>\n"_s;
  return svg.toUtf8();
}

namespace sketch {

// Starts inside out, so the first point taken sets all four sides.
struct Bounds {
  double x1 = 1e300, y1 = 1e300, x2 = -1e300, y2 = -1e300;
  void Take(double x, double y) {
    x1 = std::min(x1, x), y1 = std::min(y1, y), x2 = std::max(x2, x), y2 = std::max(y2, y);
  }
};

// Draws one sketch. Body and bounds only grow and are not reset by Paint, so each picture needs a
// new Painter.
class Painter {
 public:
  QByteArray Paint(const QString& description) {
    const QStringList lines = description.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
      // Blank and comment lines count too, so the number in an error message matches the line in
      // the description.
      line_ = i + 1;
      const QString line = lines[i].trimmed();
      if (line.isEmpty() || line.startsWith(u'#')) continue;
      Command(line);
    }
    // Each command that writes to the body also widens the bounds, so a body with content means
    // that the bounds hold real values.
    if (body_.isEmpty()) throw EConvertError(u"Skizze: keine Zeichnung"_s);
    const double m = 6;
    const double w = bounds_.x2 - bounds_.x1 + 2 * m, h = bounds_.y2 - bounds_.y1 + 2 * m;
    QString svg =
        u"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" viewBox=\"%3 %4 %1 %2\">\n"_s.arg(
            typeset::Num(w), typeset::Num(h), typeset::Num(bounds_.x1 - m), typeset::Num(bounds_.y1 - m));
    svg += u"<g fill=\"none\" stroke=\"black\" stroke-width=\"1.2\" font-family=\"sans-serif\" font-size=\"9\">\n"_s;
    svg += body_;
    svg += u"</g>\n</svg>\n"_s;
    return svg.toUtf8();
  }

 private:
  [[noreturn]] void Fail(const QString& what) const {
    throw EConvertError(u"Skizze, Zeile %1: %2"_s.arg(line_).arg(what));
  }

  std::vector<double> Numbers(const QStringList& parts, qsizetype from, qsizetype count) const {
    std::vector<double> v;
    for (qsizetype i = from; i < from + count; ++i) {
      if (i >= parts.size()) Fail(u"zu wenige Zahlen"_s);
      bool ok = false;
      const double d = parts[i].toDouble(&ok);
      if (!ok || !std::isfinite(d)) Fail(u"\"%1\" ist keine Zahl"_s.arg(parts[i]));
      v.push_back(d);
    }
    return v;
  }

  // Formatting a point also takes it into the bounds, so callers need no separate Take.
  QString Pt(double x, double y) {
    bounds_.Take(x, y);
    return typeset::Num(x) + u',' + typeset::Num(y);
  }

  // The text is centred on x with y as its baseline. Four characters at x = 50 are counted as 20
  // wide, from 40 to 60.
  void Text(double x, double y, const QString& text) {
    // The label's extent, estimated, counts into the picture.
    const double w = 5.0 * text.size();
    bounds_.Take(x - w / 2, y - 9), bounds_.Take(x + w / 2, y + 3);
    body_ += u"<text x=\"%1\" y=\"%2\" text-anchor=\"middle\" fill=\"black\" stroke=\"none\">%3</text>\n"_s.arg(
        typeset::Num(x), typeset::Num(y), typeset::Escaped(text));
  }

  // Draws a filled triangle with its tip at (x, y), pointing along (dx, dy). A tip at (10, 0)
  // pointing right has its other corners at (6, -1.6) and (6, 1.6).
  void Arrow(double x, double y, double dx, double dy) {
    const double len = std::hypot(dx, dy);
    if (len == 0) return;
    const double ux = dx / len, uy = dy / len, s = 4;
    body_ += u"<polygon fill=\"black\" stroke=\"none\" points=\"%1 %2 %3\"/>\n"_s.arg(
        Pt(x, y), Pt(x - s * ux + s * 0.4 * uy, y - s * uy - s * 0.4 * ux),
        Pt(x - s * ux - s * 0.4 * uy, y - s * uy + s * 0.4 * ux));
  }

  // Splits at blanks, with the command letter first and its numbers after it. The line must not be
  // empty, since parts[0] is read unchecked.
  void Command(const QString& line) {
    const QStringList parts = line.split(u' ', Qt::SkipEmptyParts);
    const QString cmd = parts[0];
    if (cmd == u"L" || cmd == u"H") {
      const auto v = Numbers(parts, 1, 4);
      body_ += u"<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\"%5/>\n"_s.arg(
          typeset::Num(v[0]), typeset::Num(v[1]), typeset::Num(v[2]), typeset::Num(v[3]),
          cmd == u"H" ? u" stroke-dasharray=\"4 3\""_s : QString());
      bounds_.Take(v[0], v[1]), bounds_.Take(v[2], v[3]);
    } else if (cmd == u"O" || cmd == u"P") {
      // The letter and two points make five parts, and the number of coordinates must be even. P
      // closes the outline, O leaves it open.
      if (parts.size() < 5 || (parts.size() - 1) % 2 != 0) Fail(u"Punkte paarweise, mindestens zwei"_s);
      const auto v = Numbers(parts, 1, parts.size() - 1);
      QStringList points;
      for (size_t i = 0; i + 1 < v.size(); i += 2) points << Pt(v[i], v[i + 1]);
      body_ += u"<%1 points=\"%2\"/>\n"_s.arg(cmd == u"P" ? u"polygon"_s : u"polyline"_s, points.join(u' '));
    } else if (cmd == u"C") {
      const auto v = Numbers(parts, 1, 3);
      if (v[2] <= 0) Fail(u"Radius nicht positiv"_s);
      body_ +=
          u"<circle cx=\"%1\" cy=\"%2\" r=\"%3\"/>\n"_s.arg(typeset::Num(v[0]), typeset::Num(v[1]), typeset::Num(v[2]));
      bounds_.Take(v[0] - v[2], v[1] - v[2]), bounds_.Take(v[0] + v[2], v[1] + v[2]);
    } else if (cmd == u"A") {
      const auto v = Numbers(parts, 1, 5);
      if (v[2] <= 0) Fail(u"Radius nicht positiv"_s);
      const double cx = v[0], cy = v[1], r = v[2];
      const double a1 = v[3] * std::numbers::pi / 180, a2 = (v[3] + v[4]) * std::numbers::pi / 180;
      // Angles run counter-clockwise from the right. As y points down, the sine is subtracted:
      // centre (0, 0), radius 10, start 0 and extent 90 go from (10, 0) to (0, -10).
      const double x1 = cx + r * std::cos(a1), y1 = cy - r * std::sin(a1);
      const double x2 = cx + r * std::cos(a2), y2 = cy - r * std::sin(a2);
      const int large = std::abs(v[4]) > 180 ? 1 : 0;
      const int sweep = v[4] > 0 ? 0 : 1;  // counter-clockwise on the screen
      body_ += u"<path d=\"M %1 A %2 %2 0 %3 %4 %5\"/>\n"_s.arg(Pt(x1, y1), typeset::Num(r))
                   .arg(large)
                   .arg(sweep)
                   .arg(Pt(x2, y2));
      // The points of the arc count into the picture.
      for (int k = 0; k <= 16; ++k) {
        // The end points alone would miss a bulge between them, so 17 evenly spaced points
        // estimate the arc's extent.
        const double a = a1 + (a2 - a1) * k / 16;
        bounds_.Take(cx + r * std::cos(a), cy - r * std::sin(a));
      }
    } else if (cmd == u"D") {
      const auto v = Numbers(parts, 1, 5);
      // The letter and five numbers take up parts 0 to 5; the rest is the label, with runs of
      // blanks reduced to one.
      const QString text = parts.mid(6).join(u' ');
      if (text.isEmpty()) Fail(u"Maßtext fehlt"_s);
      const double dx = v[2] - v[0], dy = v[3] - v[1], len = std::hypot(dx, dy);
      if (len == 0) Fail(u"Maßlinie ohne Länge"_s);
      // Left of the direction of travel on the screen (y down): (dy, -dx).
      const double nx = dy / len * v[4], ny = -dx / len * v[4];
      const double x1 = v[0] + nx, y1 = v[1] + ny, x2 = v[2] + nx, y2 = v[3] + ny;
      body_ += u"<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke-width=\"0.6\"/>\n"_s.arg(
          typeset::Num(x1), typeset::Num(y1), typeset::Num(x2), typeset::Num(y2));
      // With an offset, thin lines join the two measured points to the shifted dimension line;
      // without one they would have no length.
      if (v[4] != 0) {
        body_ += u"<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke-width=\"0.4\"/>\n"_s.arg(
            typeset::Num(v[0]), typeset::Num(v[1]), typeset::Num(x1), typeset::Num(y1));
        body_ += u"<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke-width=\"0.4\"/>\n"_s.arg(
            typeset::Num(v[2]), typeset::Num(v[3]), typeset::Num(x2), typeset::Num(y2));
      }
      bounds_.Take(x1, y1), bounds_.Take(x2, y2);
      // The arrowheads sit at the two ends and point outwards, away from each other.
      Arrow(x1, y1, -dx, -dy);
      Arrow(x2, y2, dx, dy);
      // The label goes on the side to which the line was shifted. From (0, 0) to (100, 0) with
      // offset 10 the line lies at y = -10 and the label's baseline at -10 - 5 + 3 = -12.
      const double off = v[4] >= 0 ? 5 : -5;
      Text((x1 + x2) / 2 + dy / len * off, (y1 + y2) / 2 - dx / len * off + 3, text);
    } else if (cmd == u"T") {
      const auto v = Numbers(parts, 1, 2);
      const QString text = parts.mid(3).join(u' ');
      if (text.isEmpty()) Fail(u"Text fehlt"_s);
      Text(v[0], v[1], text);
    } else {
      Fail(u"unbekannter Befehl \"%1\""_s.arg(cmd));
    }
  }

  QString body_;
  Bounds bounds_;
  int line_ = 0;
};

}  // namespace sketch

// Uses a fresh Painter for each call, so nothing carries over from an earlier sketch.
QByteArray DrawSketch(const QString& description) { return sketch::Painter().Paint(description); }

}  // namespace formula::internal
