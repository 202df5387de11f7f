// The fixed German messages of the formula engine (they do not go through the text lookup).
// Arguments are substituted in one pass, so a name containing "%1" stays as typed.
#pragma once

#include <QString>

namespace formula::internal {

inline QString MsgEmptyExpression() { return QStringLiteral("Ausdruck ist leer."); }
// Scanner::Next raises this for a ")" it meets itself. A matching one never gets that far, because
// ScanBracketsLen takes a whole group from "(" to its ")" in one step.
inline QString MsgTooManyClosingBrackets() { return QStringLiteral("Zu viele schließende Klammern."); }
// ScanBracketsLen reports this at the column of the outermost opening bracket, not at the end of
// the text where the search gave up.
inline QString MsgClosingBracketMissing() { return QStringLiteral("Schließende Klammer fehlt."); }
// The scanner passes kMaxCommentLevel here. It raises the message at any "{" met inside an open
// comment, so comments cannot be nested.
inline QString MsgCommentLevel(int max_level) {
  return QStringLiteral("Zu hoher Kommentarlevel. Maximal %1 öffnende Kommentarklammer(n) möglich.").arg(max_level);
}
inline QString MsgTooManyClosingComments() { return QStringLiteral("Zu viele schließende Kommentarklammern."); }
// Reported at the column of the "{" that was left open, which both ScanBracketsLen and
// Scanner::Next remember for this purpose.
inline QString MsgClosingCommentMissing() { return QStringLiteral("Schließende Kommentarklammer fehlt."); }
inline QString MsgTooManyBrackets(int max_level) {
  return QStringLiteral("Zu viele Klammern. Maximal %1 Klammerlevel möglich.").arg(max_level);
}
// The scanner passes everything from the unreadable position to the end of the text, without
// trailing blanks, so the quoted part can be much longer than the faulty word.
inline QString MsgInvalidExpression(const QString& rest) {
  return QStringLiteral("Unzulässiger Ausdruck \"%1\".").arg(rest);
}
inline QString MsgNoResult(const QString& text) {
  return QStringLiteral("Ausdruck \"%1\" hat kein Ergebnis.").arg(text);
}
inline QString MsgMissingVar(const QString& name) {
  return QStringLiteral("Variable \"%1\" nicht gefunden.").arg(name);
}
inline QString MsgMissingFunc(const QString& name) {
  return QStringLiteral("Funktion \"%1\" nicht gefunden.").arg(name);
}
inline QString MsgMissingParser() { return QStringLiteral("Kein Parser zugewiesen."); }
// Both operators go into one arg call. With a = "%2" and b = "*" the message shows "%2" "*"; two
// chained calls would replace the inserted "%2" as well and show "*" "*".
inline QString MsgOperatorSequence(const QString& a, const QString& b) {
  return QStringLiteral("Unzulässige Operatoren-Folge \"%1\" \"%2\".").arg(a, b);
}
// The overload for three operators in a row follows the same rule: all three are passed together,
// so none is searched for placeholders.
inline QString MsgOperatorSequence(const QString& a, const QString& b, const QString& c) {
  return QStringLiteral("Unzulässige Operatoren-Folge \"%1\" \"%2\" \"%3\".").arg(a, b, c);
}
inline QString MsgOperatorHere(const QString& op) {
  return QStringLiteral("Unzulässiger Operator \"%1\" an dieser Stelle.").arg(op);
}
inline QString MsgInvalidSign(const QString& op) { return QStringLiteral("Unzulässiges Vorzeichen \"%1\".").arg(op); }
inline QString MsgNoOperator() { return QStringLiteral("Kein Operator zugewiesen."); }
inline QString MsgOperatorWithoutValue(const QString& op) {
  return QStringLiteral("Operator \"%1\" ohne nachfolgenden Wert.").arg(op);
}
inline QString MsgTooManyOperators() { return QStringLiteral("Zu viele Operatoren hintereinander."); }
inline QString MsgDecimalSeparator(const QString& sep) {
  return QStringLiteral("Der eingestellte Dezimalseparator \"%1\" kann nicht verarbeitet werden.").arg(sep);
}
inline QString MsgEmptyName() { return QStringLiteral("Der Bezeichner ist leer."); }
inline QString MsgFuncFirstChar(const QString& name) {
  return QStringLiteral("Das erste Zeichen von \"%1\" ist für einen Bezeichner nicht zulässig.(A-Z,_)").arg(name);
}
inline QString MsgFuncChars(const QString& name) {
  return QStringLiteral("Der Bezeichner \"%1\" enthält unzulässige Zeichen.(0-9,A-Z,_)").arg(name);
}
// The allowed characters come from the caller and appear on a line of their own after the line
// break. They may contain "%" because name and list are substituted together.
inline QString MsgVarFirstChar(const QString& name, const QString& allowed) {
  return QStringLiteral(
             "Das erste Zeichen von \"%1\" ist für einen Variablenbezeichner nicht zulässig. "
             "Mögliche Zeichen:\n%2")
      .arg(name, allowed);
}
inline QString MsgVarChars(const QString& name, const QString& allowed) {
  return QStringLiteral("Der Variablenbezeichner \"%1\" enthält unzulässige Zeichen. Mögliche Zeichen:\n%2")
      .arg(name, allowed);
}
inline QString MsgObjChars(const QString& name, const QString& allowed) {
  return QStringLiteral("Der Bezeichner \"%1\" enthält unzulässige Zeichen. Mögliche Zeichen:\n%2").arg(name, allowed);
}
inline QString MsgNameInUse(const QString& name) {
  return QStringLiteral("Der Bezeichner \"%1\" ist bereits vergeben.").arg(name);
}
inline QString MsgReservedName(const QString& name) {
  return QStringLiteral("Der Bezeichner \"%1\" ist ein geschützter Bezeichner.").arg(name);
}
// The limit is turned into a string first because the arg overload for several values takes
// strings only. A separate arg call for the number would also replace a "%2" inside the function
// name.
inline QString MsgTooManyParams(const QString& func, qint64 max) {
  return QStringLiteral("Zu viele Parameter. Funktion \"%1\", Maximale Anzahl Parameter: %2")
      .arg(func, QString::number(max));
}
inline QString MsgTooFewParams(const QString& func, qint64 min) {
  return QStringLiteral("Zu wenig Parameter. Funktion \"%1\", Minimale Anzahl Parameter: %2")
      .arg(func, QString::number(min));
}
// The scope is free text that the caller words, and the value is passed as text, so it can be
// quoted as the caller holds it. The parameter number is printed as given; nothing is added to it
// here.
inline QString MsgInvalidValueScope(const QString& func, int param, const QString& value, const QString& scope) {
  return QStringLiteral("Unzulässiger Wert Funktion \"%1\", Parameter %2, Wert \"%3\", zulässiger Wertebereich \"%4\".")
      .arg(func, QString::number(param), value, scope);
}
// A fragment without capital or full stop, unlike the whole sentences around it, so it can stand
// inside another message.
inline QString MsgNoFraction() { return QStringLiteral("keine Nachkommastellen erlaubt"); }
inline QString MsgTimeParam(const QString& func, int param, const QString& value) {
  return QStringLiteral("Unzulässiger Zeitparameter Funktion \"%1\", Parameter \"%2\", Wert \"%3\", Format: hh:mm:ss")
      .arg(func, QString::number(param), value);
}
// The two adjacent literals are joined by the compiler before QStringLiteral sees them, so the
// placeholders %1 to %3 count across both parts.
inline QString MsgDateParam(const QString& func, int param, const QString& value) {
  return QStringLiteral(
             "Unzulässiger Datumsparameter Funktion \"%1\", Parameter \"%2\", Wert \"%3\", Format: TT.MM.JJJJ")
      .arg(func, QString::number(param), value);
}
// The number is meant for the reader and counts from one: CoordinateLength adds 1 to its
// zero-based parameter index before calling.
inline QString MsgParamSequence(const QString& func, int param) {
  return QStringLiteral("Unzulässige Parameterfolge Funktion \"%1\", Parameter %2.").arg(func, QString::number(param));
}

// Arithmetic faults, worded as the platform's floating-point and integer exceptions.
inline QString MsgZeroDivide() { return QStringLiteral("Gleitkommadivision durch Null"); }
inline QString MsgInvalidOp() { return QStringLiteral("Ungültige Gleitkommaoperation"); }
inline QString MsgOverflow() { return QStringLiteral("Gleitkommaüberlauf"); }
// Integer division has its own wording, without "Gleitkomma", so the user can tell it from the
// floating-point fault of MsgZeroDivide.
inline QString MsgIntDivByZero() { return QStringLiteral("Division durch Null"); }
inline QString MsgIntOverflow() { return QStringLiteral("Integerüberlauf"); }

}  // namespace formula::internal
