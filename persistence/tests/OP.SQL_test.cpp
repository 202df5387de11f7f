/*
 * Exercises the fluent SQL text builder by chaining calls on it and comparing the finished string
 * with the text expected. The table-driven test hands a fresh builder to a small function per case
 * and then checks text and length together. Keywords bring no blanks around themselves, so the
 * chains place every separating blank with _(). The later cases cover quoting of values and names,
 * whose settings live in the builder and must be made before the piece that uses them.
 */
#include <gtest/gtest.h>

#include <functional>

#include "persistence/OP.SQL.h"
#include "testsupport/TestSupport.h"

TEST(TSQLBuilder, ChainsPiecesWithoutBlanksOfItsOwn) {
  struct Case {
    const char* name;
    std::function<void(TSQLBuilder&)> build;
    const char16_t* expected;
  };
  // No quote marks for names are set in most cases, so plain names such as Items appear bare.
  // Values are quoted in any case, as Name='Beton' shows.
  const Case cases[] = {
      {"select all",
       [](TSQLBuilder& b) {
         b.SetQuoteIdentPrefix(QStringLiteral("\""));
         b.SetQuoteIdentSuffix(QStringLiteral("\""));
         b.Select()._().AllFields()._().From()._().Table(QStringLiteral("T"));
       },
       u"SELECT * FROM \"T\""},
      {"where with value",
       [](TSQLBuilder& b) {
         b.Select()._().Count(QStringLiteral("*"))._().From()._().Table(QStringLiteral("Items"))._().Where()._();
         b.Field(QStringLiteral("Name")).Equal().QuotedValue(QStringLiteral("Beton"))._().And_()._();
         b.Field(QStringLiteral("Qty")).GreaterEqual().ParamPlaceHolder().EndStatement();
       },
       u"SELECT COUNT(*) FROM Items WHERE Name='Beton' AND Qty>=?;"},
      {"alter table",
       [](TSQLBuilder& b) {
         b.AlterTable()._().Table(QStringLiteral("P"))._().AddColumn()._().Field(QStringLiteral("X"))._().DT_Char(20);
         // NewLine gives a carriage return plus line feed, whatever the platform, and no blank of
         // its own.
         b.NewLine().AlterTable()._().Table(QStringLiteral("P"))._().AddColumn()._().Field(QStringLiteral("Y"))._();
         b.DT_WChar(20).FieldSeparator().DT_Blob(1).DT_DateTime().DT_Decimal(18, 4);
       },
       u"ALTER TABLE P ADD X CHAR(20)\r\nALTER TABLE P ADD Y NCHAR(20),"},
      {"case and aliases",
       [](TSQLBuilder& b) {
         // Both alias calls take the alias first but place it differently: ("a", "F") becomes a.F,
         // while ("a", "Tab") becomes Tab AS a.
         b.Case_When()._().AsFieldAlias(QStringLiteral("a"), QStringLiteral("F"))._().Is_Null()._();
         b.ThenElseEnd(QStringLiteral("0"), QStringLiteral("1"))
             ._()
             .AsTableAlias(QStringLiteral("a"), QStringLiteral("Tab"));
         b._().Max(QStringLiteral("ID"));
       },
       u"CASE WHEN a.F IS NULL THEN 0 ELSE 1 END Tab AS a MAX(ID)"},
      {"merge",
       [](TSQLBuilder& b) {
         b.MergeInto()._().WhenMatched()._().WhenNotMatched()._().Using()._().On_()._().StartingWith()._();
         b.Containing()._().WithLock()._().For_Update()._().Delete_From()._().Insert_Into()._().Values();
       },
       u"MERGE INTO WHEN MATCHED THEN WHEN NOT MATCHED THEN USING ON STARTING WITH CONTAINING WITH LOCK FOR "
       u"UPDATE DELETE FROM INSERT INTO VALUES"},
      // Quotes inside quoted values and names are doubled: they cannot close the literal early.
      {"value with apostrophe", [](TSQLBuilder& b) { b.QuotedValue(QStringLiteral("x'; DROP TABLE T; --")); },
       u"'x''; DROP TABLE T; --'"},
      {"value with the descriptor's quote",
       [](TSQLBuilder& b) {
         b.SetQuoteCharValue(QStringLiteral("\"`"));  // only the first character counts
         b.QuotedValue(QStringLiteral("say \"hi\""));
       },
       u"\"say \"\"hi\"\"\""},
      {"empty quote character falls back to the apostrophe",
       [](TSQLBuilder& b) {
         // An empty text must not switch quoting off, or the apostrophe in it's would end up bare
         // in the statement.
         b.SetQuoteCharValue(QString());
         b.QuotedValue(QStringLiteral("it's"));
       },
       u"'it''s'"},
      {"name with closing quote",
       [](TSQLBuilder& b) {
         // With different opening and closing marks only the closing one is doubled, since it
         // alone can end the name: a] becomes [a]].
         b.SetQuoteIdentPrefix(QStringLiteral("["));
         b.SetQuoteIdentSuffix(QStringLiteral("]"));
         b.Table(QStringLiteral("a]; DROP TABLE b"));
       },
       u"[a]]; DROP TABLE b]"},
      {"unquoted odd name gets standard quotes", [](TSQLBuilder& b) { b.Table(QStringLiteral("x\"; DELETE FROM y")); },
       u"\"x\"\"; DELETE FROM y\""},
      {"unquoted plain name stays", [](TSQLBuilder& b) { b.Table(QStringLiteral("dbo.Pos_2$")); }, u"dbo.Pos_2$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new builder for each case keeps quote settings and text of one case out of the next.
    TSQLBuilder b;
    c.build(b);
    EXPECT_EQ(b.ToString(), QString::fromUtf16(c.expected));
    EXPECT_EQ(b.Length(), b.ToString().size());
  }
}

TEST(TSQLBuilder, DefaultsAndClear) {
  TSQLBuilder b;
  EXPECT_EQ(b.QuoteCharValue(), u"'");
  EXPECT_TRUE(b.QuoteIdentPrefix().isEmpty());
  // Puts some text in first, so that the zero length after Clear proves something.
  b.Update()._().Set_();
  EXPECT_EQ(&b.ThisSQLBuilder(), &b);
  b.Clear();
  EXPECT_EQ(b.Length(), 0);
}
