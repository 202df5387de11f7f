// The pictures of the formula catalogue, made from data: a formula's text typeset as an SVG picture
// (fractions, roots, raised and lowered indices, Greek letters), and a sketch of the formula's body
// drawn from a small vector description by one painter, also as SVG. Both are pure functions of
// their text; no fonts or windows are needed, so they run wherever the formula engine runs.
//
// Formula text: characters stand for themselves (a blank only separates, two or more set two
// formulas apart; operators get their own room); "{...}" groups; "^x" and "_x" raise and lower the
// next character or group; "\frac{a}{b}", "\sqrt{x}"; "\alpha", "\beta", "\gamma", "\delta",
// "\pi", "\rho", "\sigma", "\varphi", "\Delta", "\sum", "\cdot", "\times", "\pm", "\le", "\ge". Single
// Latin letters are set in italics.
//
// Sketch description, one command per line (coordinates in drawing units, y pointing down; "#"
// starts a comment line):
//   L x1 y1 x2 y2            a line
//   O x1 y1 x2 y2 ...        an open polyline
//   P x1 y1 x2 y2 ...        a closed outline
//   H x1 y1 x2 y2            a hidden (dashed) edge
//   C cx cy r                a circle
//   A cx cy r from sweep     an arc, angles in degrees counter-clockwise from the x axis
//   D x1 y1 x2 y2 off text   a dimension: parallel to the edge, shifted by `off` to its left, with
//                            arrows and the text in the middle
//   T x y text               a label
#pragma once

#include <QByteArray>
#include <QString>

namespace formula::internal {

// The SVG picture of a formula text. Raises EConvertError "Formel: ..." for an unknown command or
// an unbalanced brace.
[[nodiscard]] QByteArray TypesetFormula(const QString& text);
// The SVG picture of a sketch description. Raises EConvertError "Skizze, Zeile %d: ..." for an
// unknown command or missing or wrong numbers.
[[nodiscard]] QByteArray DrawSketch(const QString& description);

}  // namespace formula::internal
