/*
 * Assembles SQL statements by appending pieces to one string, FSB, and all text reaches it through
 * the private Add, whose returned reference lets calls chain. Keywords, operators and type words
 * go in as fixed text, so the caller sets the order of the pieces and puts _() between words.
 * Table and QuotedValue pass their argument through Enclose, with quote characters read from
 * FScriptDescr at the moment of the call. Changing the descriptor therefore affects later pieces
 * and leaves text already in FSB as it is.
 */
#include "persistence/OP.SQL.h"

namespace {

// Doubles each occurrence of the closing quote and leaves the opening one alone, since only the
// closing one can end the text: a]b[c between [ and ] becomes [a]]b[c]. The replacement does not
// scan its own output, so nothing is doubled twice.
QString Enclose(const QString& text, const QString& open, const QString& close) {
  QString inner = text;
  if (!close.isEmpty()) inner.replace(close, close + close);
  return open + inner + close;
}

// Tests UTF-16 units one by one. Letters and digits of any script in the basic plane pass, while a
// surrogate pair does not, so such a name gets quoted. The dot passes so that a qualified name
// like SALES.ORDERS stays in one piece. An empty name is not plain.
bool IsPlainName(const QString& name) {
  if (name.isEmpty()) return false;
  for (const QChar c : name)
    if (!(c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'.')) return false;
  return true;
}

}  // namespace

// Only the value quote is set here; SetScriptDescr later replaces the whole descriptor, this quote
// included.
TSQLBuilder::TSQLBuilder() { FScriptDescr.QuoteChar = QStringLiteral("'"); }

// The characters are copied into FSB, so a view of a temporary string, as DT_Char passes, need not
// outlive the call.
TSQLBuilder& TSQLBuilder::Add(QStringView text) {
  FSB += text;
  return *this;
}

TSQLBuilder& TSQLBuilder::AddColumn() { return Add(u"ADD"); }
TSQLBuilder& TSQLBuilder::AlterColumn() { return Add(u"ALTER COLUMN"); }
TSQLBuilder& TSQLBuilder::AlterTable() { return Add(u"ALTER TABLE"); }
TSQLBuilder& TSQLBuilder::And_() { return Add(u"AND"); }
// The condition comes next from the caller, and ThenElseEnd completes the expression.
TSQLBuilder& TSQLBuilder::Case_When() { return Add(u"CASE WHEN"); }
TSQLBuilder& TSQLBuilder::Containing() { return Add(u"CONTAINING"); }
// Leaves the bracket open for a longer expression; the caller ends it with BracketClose. Count
// writes both brackets itself.
TSQLBuilder& TSQLBuilder::CountBegin() { return Add(u"COUNT("); }
TSQLBuilder& TSQLBuilder::CreateTable() { return Add(u"CREATE TABLE"); }
TSQLBuilder& TSQLBuilder::Delete_From() { return Add(u"DELETE FROM"); }
TSQLBuilder& TSQLBuilder::Descending() { return Add(u"DESC"); }
TSQLBuilder& TSQLBuilder::DropColumn() { return Add(u"DROP COLUMN"); }
TSQLBuilder& TSQLBuilder::Exists() { return Add(u"EXISTS"); }
TSQLBuilder& TSQLBuilder::For_Update() { return Add(u"FOR UPDATE"); }
TSQLBuilder& TSQLBuilder::From() { return Add(u"FROM"); }
TSQLBuilder& TSQLBuilder::GroupBy() { return Add(u"GROUP BY"); }
TSQLBuilder& TSQLBuilder::Having() { return Add(u"HAVING"); }
TSQLBuilder& TSQLBuilder::Insert_Into() { return Add(u"INSERT INTO"); }
TSQLBuilder& TSQLBuilder::In_() { return Add(u"IN"); }
TSQLBuilder& TSQLBuilder::Is_Null() { return Add(u"IS NULL"); }
TSQLBuilder& TSQLBuilder::Is_Not_Null() { return Add(u"IS NOT NULL"); }
TSQLBuilder& TSQLBuilder::Like() { return Add(u"LIKE"); }
TSQLBuilder& TSQLBuilder::MergeInto() { return Add(u"MERGE INTO"); }
TSQLBuilder& TSQLBuilder::Not_() { return Add(u"NOT"); }
TSQLBuilder& TSQLBuilder::Null() { return Add(u"NULL"); }
TSQLBuilder& TSQLBuilder::On_() { return Add(u"ON"); }
TSQLBuilder& TSQLBuilder::Order_By() { return Add(u"ORDER BY"); }
TSQLBuilder& TSQLBuilder::Or_() { return Add(u"OR"); }
TSQLBuilder& TSQLBuilder::Select() { return Add(u"SELECT"); }
TSQLBuilder& TSQLBuilder::Set_() { return Add(u"SET"); }
TSQLBuilder& TSQLBuilder::StartingWith() { return Add(u"STARTING WITH"); }
TSQLBuilder& TSQLBuilder::Type_() { return Add(u"TYPE"); }
TSQLBuilder& TSQLBuilder::Update() { return Add(u"UPDATE"); }
TSQLBuilder& TSQLBuilder::Values() { return Add(u"VALUES"); }
TSQLBuilder& TSQLBuilder::Upper() { return Add(u"UPPER"); }
TSQLBuilder& TSQLBuilder::Where() { return Add(u"WHERE"); }
TSQLBuilder& TSQLBuilder::Using() { return Add(u"USING"); }
TSQLBuilder& TSQLBuilder::WithLock() { return Add(u"WITH LOCK"); }
TSQLBuilder& TSQLBuilder::WhenMatched() { return Add(u"WHEN MATCHED THEN"); }
TSQLBuilder& TSQLBuilder::WhenNotMatched() { return Add(u"WHEN NOT MATCHED THEN"); }
TSQLBuilder& TSQLBuilder::AllFields() { return Add(u"*"); }
TSQLBuilder& TSQLBuilder::BracketOpen() { return Add(u"("); }
TSQLBuilder& TSQLBuilder::BracketClose() { return Add(u")"); }
TSQLBuilder& TSQLBuilder::EndStatement() { return Add(u";"); }
TSQLBuilder& TSQLBuilder::ParamPlaceHolder() { return Add(u"?"); }
TSQLBuilder& TSQLBuilder::Equal() { return Add(u"="); }
TSQLBuilder& TSQLBuilder::FieldAssign() { return Add(u"="); }
TSQLBuilder& TSQLBuilder::NotEqual() { return Add(u"<>"); }
TSQLBuilder& TSQLBuilder::FieldSeparator() { return Add(u","); }
TSQLBuilder& TSQLBuilder::Greater() { return Add(u">"); }
TSQLBuilder& TSQLBuilder::FieldValueSeparator() { return Add(u","); }
TSQLBuilder& TSQLBuilder::GreaterEqual() { return Add(u">="); }
TSQLBuilder& TSQLBuilder::Lesser() { return Add(u"<"); }
TSQLBuilder& TSQLBuilder::LesserEqual() { return Add(u"<="); }
TSQLBuilder& TSQLBuilder::_() { return Add(u" "); }
TSQLBuilder& TSQLBuilder::NewLine() { return Add(u"\r\n"); }

TSQLBuilder& TSQLBuilder::DT_BigInt() { return Add(u"BIGINT"); }
TSQLBuilder& TSQLBuilder::DT_SmallInt() { return Add(u"SMALLINT"); }
TSQLBuilder& TSQLBuilder::DT_Integer() { return Add(u"INTEGER"); }
TSQLBuilder& TSQLBuilder::DT_Double() { return Add(u"DOUBLE"); }
TSQLBuilder& TSQLBuilder::DT_Date() { return Add(u"DATE"); }
TSQLBuilder& TSQLBuilder::DT_Time() { return Add(u"TIME"); }
TSQLBuilder& TSQLBuilder::DT_Char(int size) { return Add(QStringLiteral("CHAR(%1)").arg(size)); }
TSQLBuilder& TSQLBuilder::DT_WChar(int size) { return Add(QStringLiteral("NCHAR(%1)").arg(size)); }
TSQLBuilder& TSQLBuilder::DT_Blob(int type) {
  (void)type;
  return *this;
}
TSQLBuilder& TSQLBuilder::DT_DateTime() { return *this; }
TSQLBuilder& TSQLBuilder::DT_Decimal(int scale, int precision) {
  (void)scale;
  (void)precision;
  return *this;
}

TSQLBuilder& TSQLBuilder::Field(const QString& name) { return Add(name); }
TSQLBuilder& TSQLBuilder::Value(const QString& text) { return Add(text); }
TSQLBuilder& TSQLBuilder::RawText(const QString& text) { return Add(text); }

// With no prefix and suffix set, ORDERS stays ORDERS and My Table becomes "My Table".
TSQLBuilder& TSQLBuilder::Table(const QString& name) {
  const QString& prefix = FScriptDescr.QuotePrefix;
  const QString& suffix = FScriptDescr.QuoteSuffix;
  if (prefix.isEmpty() && suffix.isEmpty()) {
    if (IsPlainName(name)) return Add(name);
    return Add(Enclose(name, QStringLiteral("\""), QStringLiteral("\"")));
  }
  // A quoted name ends at the suffix: doubling it inside keeps the name closed. A lone prefix
  // without suffix closes nothing, so it is used on both sides.
  const QString& close = suffix.isEmpty() ? prefix : suffix;
  // With the double quote as prefix and no suffix, a"b comes out as "a""b".
  return Add(Enclose(name, prefix, close));
}

TSQLBuilder& TSQLBuilder::QuotedValue(const QString& text) {
  // Keeps one character, because Enclose would double a longer quote only where its whole sequence
  // occurs. With the apostrophe, O'Brien becomes 'O''Brien'. A null string gives '' like an empty
  // one, so SQL NULL needs Null() instead.
  const QString quote = FScriptDescr.QuoteChar.isEmpty() ? QStringLiteral("'") : FScriptDescr.QuoteChar.left(1);
  return Add(Enclose(text, quote, quote));
}

// Ends with the dot, so the field name must follow directly, without _().
TSQLBuilder& TSQLBuilder::AsFieldAlias(const QString& alias) { return Add(alias).Add(u"."); }
TSQLBuilder& TSQLBuilder::AsFieldAlias(const QString& alias, const QString& field) {
  return Add(alias).Add(u".").Add(field);
}
TSQLBuilder& TSQLBuilder::AsTableAlias(const QString& alias) { return Add(u"AS ").Add(alias); }
// The alias comes first in the arguments but last in the text: c and CUSTOMER give CUSTOMER AS c.
// Only the table name goes through the quoting of Table; the alias is appended unchanged.
TSQLBuilder& TSQLBuilder::AsTableAlias(const QString& alias, const QString& table) {
  return Table(table).Add(u" AS ").Add(alias);
}
TSQLBuilder& TSQLBuilder::Count(const QString& expression) { return Add(u"COUNT(").Add(expression).Add(u")"); }
TSQLBuilder& TSQLBuilder::Max(const QString& field) { return Add(u"MAX(").Add(field).Add(u")"); }
// Arguments 1 and 0 give THEN 1 ELSE 0 END. No blank precedes THEN, so the caller adds one after
// the condition.
TSQLBuilder& TSQLBuilder::ThenElseEnd(const QString& if_true, const QString& if_false) {
  return Add(u"THEN ").Add(if_true).Add(u" ELSE ").Add(if_false).Add(u" END");
}
