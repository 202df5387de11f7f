// Step-by-step SQL text: each operation appends one piece and answers the builder, so calls chain.
// The builder adds no blanks of its own (`_()` appends one). Quoted values and quoted names always
// come out as closed literals and identifiers: the quote character inside is doubled, so no value
// or name can end its quotes early and change what the statement does. Field(), Value() and
// RawText() append their text unchanged and must only be given program-made text.
#pragma once

#include <QString>
#include <QStringList>

#include "persistence/OP.Core.h"  // TScriptDescr

class TSQLBuilder {
 public:
  // Values are quoted with the apostrophe, standard SQL's string literal.
  TSQLBuilder();

  [[nodiscard]] const TScriptDescr& ScriptDescr() const { return FScriptDescr; }
  void SetScriptDescr(const TScriptDescr& value) { FScriptDescr = value; }
  [[nodiscard]] QString QuoteCharValue() const { return FScriptDescr.QuoteChar; }
  void SetQuoteCharValue(const QString& value) { FScriptDescr.QuoteChar = value; }
  [[nodiscard]] QString QuoteIdentPrefix() const { return FScriptDescr.QuotePrefix; }
  void SetQuoteIdentPrefix(const QString& value) { FScriptDescr.QuotePrefix = value; }
  [[nodiscard]] QString QuoteIdentSuffix() const { return FScriptDescr.QuoteSuffix; }
  void SetQuoteIdentSuffix(const QString& value) { FScriptDescr.QuoteSuffix = value; }

  void Clear() { FSB.clear(); }
  [[nodiscard]] int Length() const { return static_cast<int>(FSB.size()); }
  [[nodiscard]] QString ToString() const { return FSB; }
  TSQLBuilder& ThisSQLBuilder() { return *this; }

  // Keywords and fixed pieces.
  TSQLBuilder& AddColumn();
  TSQLBuilder& AlterColumn();
  TSQLBuilder& AlterTable();
  TSQLBuilder& And_();
  TSQLBuilder& Case_When();
  TSQLBuilder& Containing();
  TSQLBuilder& CountBegin();
  TSQLBuilder& CreateTable();
  TSQLBuilder& Delete_From();
  TSQLBuilder& Descending();
  TSQLBuilder& DropColumn();
  TSQLBuilder& Exists();
  TSQLBuilder& For_Update();
  TSQLBuilder& From();
  TSQLBuilder& GroupBy();
  TSQLBuilder& Having();
  TSQLBuilder& Insert_Into();
  TSQLBuilder& In_();
  TSQLBuilder& Is_Null();
  TSQLBuilder& Is_Not_Null();
  TSQLBuilder& Like();
  TSQLBuilder& MergeInto();
  TSQLBuilder& Not_();
  TSQLBuilder& Null();
  TSQLBuilder& On_();
  TSQLBuilder& Order_By();
  TSQLBuilder& Or_();
  TSQLBuilder& Select();
  TSQLBuilder& Set_();
  TSQLBuilder& StartingWith();
  TSQLBuilder& Type_();
  TSQLBuilder& Update();
  TSQLBuilder& Values();
  TSQLBuilder& Upper();
  TSQLBuilder& Where();
  TSQLBuilder& Using();
  TSQLBuilder& WithLock();
  TSQLBuilder& WhenMatched();
  TSQLBuilder& WhenNotMatched();
  TSQLBuilder& AllFields();
  TSQLBuilder& BracketOpen();
  TSQLBuilder& BracketClose();
  TSQLBuilder& EndStatement();
  TSQLBuilder& ParamPlaceHolder();
  TSQLBuilder& Equal();
  TSQLBuilder& FieldAssign();
  TSQLBuilder& NotEqual();
  TSQLBuilder& FieldSeparator();
  TSQLBuilder& Greater();
  TSQLBuilder& FieldValueSeparator();
  TSQLBuilder& GreaterEqual();
  TSQLBuilder& Lesser();
  TSQLBuilder& LesserEqual();
  TSQLBuilder& _();  // one blank
  TSQLBuilder& NewLine();

  // Data type words. DT_Blob, DT_DateTime and DT_Decimal append nothing.
  TSQLBuilder& DT_BigInt();
  TSQLBuilder& DT_SmallInt();
  TSQLBuilder& DT_Integer();
  TSQLBuilder& DT_Double();
  TSQLBuilder& DT_Date();
  TSQLBuilder& DT_Time();
  TSQLBuilder& DT_Char(int size);
  TSQLBuilder& DT_WChar(int size);
  TSQLBuilder& DT_Blob(int type);
  TSQLBuilder& DT_DateTime();
  TSQLBuilder& DT_Decimal(int scale, int precision);

  // Program-made text, appended unchanged.
  TSQLBuilder& Field(const QString& name);
  TSQLBuilder& Value(const QString& text);
  TSQLBuilder& RawText(const QString& text);
  // The name between QuotePrefix and QuoteSuffix, each suffix character inside doubled. Without
  // quote characters a plain name (letters, digits, "_", "$", ".") is written as it is and any
  // other name between double quotes.
  TSQLBuilder& Table(const QString& name);
  // The text between quote characters, each quote character inside doubled.
  TSQLBuilder& QuotedValue(const QString& text);
  TSQLBuilder& AsFieldAlias(const QString& alias);
  TSQLBuilder& AsFieldAlias(const QString& alias, const QString& field);
  TSQLBuilder& AsTableAlias(const QString& alias);
  TSQLBuilder& AsTableAlias(const QString& alias, const QString& table);
  TSQLBuilder& Count(const QString& expression);
  TSQLBuilder& Max(const QString& field);
  TSQLBuilder& ThenElseEnd(const QString& if_true, const QString& if_false);

 private:
  TSQLBuilder& Add(QStringView text);

  QString FSB;
  TScriptDescr FScriptDescr;
};
