/*
 * Evaluates formula texts against a table of functions and a table of variables. SetExpression
 * runs Calculate, which builds a TParseNode or TWParser tree and takes its value. ParseExpression
 * handles one function call: SplittParams cuts the bracket text into parameters, their number is
 * checked, and Parse computes the result, with GetParamValue and CheckFlScope as helpers that may
 * start a nested TWParser on the same parser. Both tables are sorted without regard to case and
 * share one name space, so entries must go in through the Add methods. Columns are 1-based and
 * count from the start of the whole formula, also inside nested parameters.
 */
#include "formula/MParse.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

#include "formula/MParserF.h"
#include "formula/MParserH.h"
#include "formula/MParserHN.h"
#include "formula/internal/Arith.h"
#include "formula/internal/Messages.h"
#include "formula/internal/Resources.h"
#include "formula/internal/Scanner.h"
#include "foundation/ErrorLog.h"
#include "foundation/FormatSettings.h"
#include "foundation/Stream.h"

using namespace formula::internal;

// Both sets are global: a change applies to every parser at once, for the name checks as well as
// for ScanVar and ScanObj. Names already in a variable table are not checked again.
TCharSet VarFirstChars = kDefaultVarFirstChars;
TCharSet VarNextChars = kDefaultVarNextChars;
// Selects the evaluator in Calculate: true takes the TParseNode tree, false the TWParser.
bool UseParseNodes = true;

namespace {

// Expects the level after the brace at `column` has been counted. kMaxCommentLevel itself is still
// allowed; a negative level means a closing brace without an opening one.
void CheckCommentLevel(int level, int32_t column) {
  if (level > kMaxCommentLevel) throw EParserParseError(MsgCommentLevel(kMaxCommentLevel), column);
  if (level < 0) throw EParserParseError(MsgTooManyClosingComments(), column);
}

void CheckBracketLevel(int level, int32_t column) {
  if (level < 0) throw EParserParseError(MsgTooManyClosingBrackets(), column);
  if (level > kMaxBracketLevel) throw EParserParseError(MsgTooManyBrackets(kMaxBracketLevel), column);
}

// For the end of the text: a level other than 0 there means a comment is still open.
void CheckCommentClosed(int level, int32_t column) {
  if (level != 0) throw EParserParseError(MsgClosingCommentMissing(), column);
}

void CheckBracketClosed(int level, int32_t column) {
  if (level != 0) throw EParserParseError(MsgClosingBracketMissing(), column);
}

}  // namespace

// ---- TCustomMathParser ---------------------------------------------------------------------------

TCustomMathParser::TCustomMathParser() = default;

TCustomMathParser::~TCustomMathParser() {
  // Must be set before the tables are emptied, so that code asking Destroying() during the
  // teardown does not fill them again, as TMathParser::ClearVars otherwise would.
  FDestroying = true;
  ClearFuncs();
  TCustomMathParser::ClearVars(0);
}

// The text is stored before it is evaluated, so after an exception FExpression holds the new,
// failing formula.
void TCustomMathParser::SetExpression(const QString& value) {
  FExpression = value;
  Calculate();
}

void TCustomMathParser::Calculate() {
  // Reset first: if the build below throws, the value is 0 and not the result of the previous
  // formula.
  FValue = 0;
  if (UseParseNodes) {
    const std::unique_ptr<TParseNode> tree = BuildNParser(FExpression, false);
    if (tree) FValue = tree->Value();
  } else {
    const std::unique_ptr<TWParser> tree = BuildWParser(FExpression, false);
    if (tree) FValue = tree->Value();
  }
}

// Returns the root node, owned by the caller and tied to this parser. FError describes the latest
// build: it is cleared at the start and set on any exception, which still reaches the caller.
std::unique_ptr<TParseNode> TCustomMathParser::BuildNParser(const QString& sExpression, bool bKeepWhiteSpace) {
  CheckDecimalSeparator();
  FError = false;
  auto root = std::make_unique<TParseNode>(this, nullptr);
  root->SetStarts(1);
  root->SetKeepWhiteSpace(bKeepWhiteSpace);
  try {
    root->SetExpression(sExpression);
    // Evaluates once while still inside the try, so that a MathFault from the arithmetic sets
    // FError and leaves as an EParserParseError at column 1, just like a fault met while parsing.
    root->Value();
  } catch (const MathFault& fault) {
    FError = true;
    throw EParserParseError(fault.Message(), 1);
  } catch (...) {
    FError = true;
    throw;
  }
  return root;
}

// Counterpart of BuildNParser with the same error handling, but it does not ask for the value; the
// caller does that on the returned object.
std::unique_ptr<TWParser> TCustomMathParser::BuildWParser(const QString& sExpression, bool bKeepWhiteSpace) {
  CheckDecimalSeparator();
  FError = false;
  auto root = std::make_unique<TWParser>(this, nullptr);
  root->SetStarts(1);
  root->SetKeepWhiteSpace(bKeepWhiteSpace);
  try {
    root->SetExpression(sExpression);
  } catch (const MathFault& fault) {
    FError = true;
    throw EParserParseError(fault.Message(), 1);
  } catch (...) {
    FError = true;
    throw;
  }
  return root;
}

void TCustomMathParser::CheckDecimalSeparator() {
  const QChar sep = ProgramFormatSettings().DecimalSeparator;
  // The semicolon separates parameters in SplittParams. As a decimal separator it would make "1;5"
  // both one number and two parameters, so no formula is built with such a setting.
  if (sep == u';') {
    FError = true;
    throw EParserInvalidNameSpace(MsgDecimalSeparator(QString(sep)));
  }
}

// ---- Function table ------------------------------------------------------------------------------

int TCustomMathParser::FuncIndex(QStringView sName, bool& found) const {
  // Binary search that relies on the table being sorted by the same case-insensitive comparison.
  // If the name is absent, the returned index is the place where it has to be inserted to keep
  // that order; it may equal the table size.
  auto it = std::lower_bound(FFuncs.begin(), FFuncs.end(), sName, [](const FuncEntry& e, QStringView name) {
    return QStringView(e.name).compare(name, Qt::CaseInsensitive) < 0;
  });
  found = it != FFuncs.end() && QStringView(it->name).compare(sName, Qt::CaseInsensitive) == 0;
  return int(it - FFuncs.begin());
}

// Takes ownership of FC and enters the function once under each of its names. A null pointer is
// ignored, a function without names is refused. `dotted` also admits names such as "a.b".
void TCustomMathParser::AddFuncChecked(std::unique_ptr<TCustomFunction> FC, bool dotted) {
  if (!FC) return;
  if (FC->NameCount() == 0) throw EParserInvalidNameSpace(MsgEmptyName());
  TCustomFunction* func = FC.get();
  // The function is owned before its names are checked, so the table entries can hold plain
  // pointers. The catch branch has to release it again if no entry was made.
  FOwnedFuncs.push_back(std::move(FC));
  func->SetParser(this);
  try {
    for (int32_t i = 0; i < func->NameCount(); ++i) {
      const QString name = func->GetNames(i);
      if (dotted) {
        CheckObjFuncSpace(name);
      } else {
        CheckFuncSpace(name);
      }
      // The check above has ruled out an existing entry, so the index is purely the insert
      // position. It must be found anew for each name because the previous insert shifted the
      // table.
      bool found = false;
      const int at = FuncIndex(name, found);
      FFuncs.insert(FFuncs.begin() + at, FuncEntry{name, func});
    }
  } catch (...) {
    // Names entered before the failing one stay registered and keep the function alive. Only if
    // the very first name fails is the function destroyed here.
    ReleaseIfUnused(func);
    throw;
  }
}

void TCustomMathParser::AddFunc(std::unique_ptr<TCustomFunction> FC) { AddFuncChecked(std::move(FC), false); }

void TCustomMathParser::AddObjFunc(std::unique_ptr<TCustomFunction> FC) { AddFuncChecked(std::move(FC), true); }

// Destroys the function once no table entry points to it. One function may stand in the table
// under several names, so call this after removing an entry and do not use `func` afterwards.
void TCustomMathParser::ReleaseIfUnused(TCustomFunction* func) {
  for (const FuncEntry& e : FFuncs) {
    if (e.func == func) return;
  }
  FOwnedFuncs.erase(std::remove_if(FOwnedFuncs.begin(), FOwnedFuncs.end(),
                                   [func](const std::unique_ptr<TCustomFunction>& p) { return p.get() == func; }),
                    FOwnedFuncs.end());
}

TCustomFunction* TCustomMathParser::FindFunc(QStringView sName) const {
  bool found = false;
  const int at = FuncIndex(sName, found);
  return found ? FFuncs[size_t(at)].func : nullptr;
}

// Removes a single name. Other names of the same function go on working; an unknown name is
// ignored.
void TCustomMathParser::DeleteFunc(QStringView sName) {
  bool found = false;
  const int at = FuncIndex(sName, found);
  if (!found) return;
  TCustomFunction* func = FFuncs[size_t(at)].func;
  FFuncs.erase(FFuncs.begin() + at);
  ReleaseIfUnused(func);
}

void TCustomMathParser::ClearFuncs(const std::function<bool(const TCustomFunction&)>& of_class) {
  // Runs backwards so that erasing an entry does not move those still to be visited. A function
  // with several names lives until its last entry goes, so the pointer handed to of_class is valid
  // each time. An empty of_class removes everything.
  for (size_t i = FFuncs.size(); i-- > 0;) {
    TCustomFunction* func = FFuncs[i].func;
    if (of_class && !of_class(*func)) continue;
    FFuncs.erase(FFuncs.begin() + ptrdiff_t(i));
    ReleaseIfUnused(func);
  }
}

void TCustomMathParser::ClearUserFuncs() {
  ClearFuncs([](const TCustomFunction& f) { return dynamic_cast<const TUserFunction*>(&f) != nullptr; });
}

QString TCustomMathParser::GetFuncName(int i) const {
  return i >= 0 && size_t(i) < FFuncs.size() ? FFuncs[size_t(i)].name : QString();
}

TCustomFunction* TCustomMathParser::GetFuncs(int i) const {
  return i >= 0 && size_t(i) < FFuncs.size() ? FFuncs[size_t(i)].func : nullptr;
}

QString TCustomMathParser::FuncList() const {
  QStringList names;
  for (const FuncEntry& e : FFuncs) names.append(e.name);
  return names.join(u'\n');
}

// ---- Variable table ------------------------------------------------------------------------------

int TCustomMathParser::VarIndex(QStringView sName, bool& found) const {
  auto it = std::lower_bound(FVars.begin(), FVars.end(), sName, [](const VarEntry& e, QStringView name) {
    return QStringView(e.name).compare(name, Qt::CaseInsensitive) < 0;
  });
  found = it != FVars.end() && QStringView(it->name).compare(sName, Qt::CaseInsensitive) == 0;
  return int(it - FVars.begin());
}

// Adds a new variable and throws if the name is malformed or taken; SetVars is the way to
// overwrite. iFlag is a group mark by which ClearVars can later remove the variable.
void TCustomMathParser::AddVar(const QString& sName, int32_t iFlag, Extended Value) {
  CheckVarSpace(sName);
  bool found = false;
  const int at = VarIndex(sName, found);
  FVars.insert(FVars.begin() + at, VarEntry{sName, TPVarRec{Value, iFlag}});
}

void TCustomMathParser::AddObj(const QString& sName, int32_t iFlag, Extended Value) {
  CheckObjSpace(sName);
  bool found = false;
  const int at = VarIndex(sName, found);
  FVars.insert(FVars.begin() + at, VarEntry{sName, TPVarRec{Value, iFlag}});
}

// An existing variable gets only a new value and keeps its flag. A new one is created with flag 0
// and has to pass the name checks of AddVar.
void TCustomMathParser::SetVars(const QString& sName, Extended Value) {
  bool found = false;
  const int at = VarIndex(sName, found);
  if (found) {
    FVars[size_t(at)].rec.Value = Value;
  } else {
    AddVar(sName, 0, Value);
  }
}

// An unknown name gives 0, the same as a variable holding 0. Use FindVarEx where the difference
// matters.
Extended TCustomMathParser::GetVars(const QString& sName) {
  Extended value = 0;
  return FindVarEx(sName, value) ? value : 0;
}

// The table has priority; the OnVarSearch handler is asked only for names missing there. What it
// delivers is not stored, so it is asked again at the next lookup.
bool TCustomMathParser::FindVarEx(const QString& sName, Extended& Value, int32_t& Flag) {
  bool found = false;
  const int at = VarIndex(sName, found);
  if (found) {
    Value = FVars[size_t(at)].rec.Value;
    Flag = FVars[size_t(at)].rec.Flag;
    return true;
  }
  if (!FOnVarSearch) return false;
  // The handler writes to a local record, so Value and Flag keep their contents if it reports
  // failure or throws.
  TPVarRec rec;
  try {
    if (!FOnVarSearch(this, sName, rec)) return false;
  } catch (...) {
    LogDroppedException("TCustomMathParser::OnVarSearch");
    return false;  // a handler that fails has not found the name
  }
  Value = rec.Value;
  Flag = rec.Flag;
  return true;
}

bool TCustomMathParser::FindVarEx(const QString& sName, Extended& Value) {
  int32_t flag = 0;
  return FindVarEx(sName, Value, flag);
}

bool TCustomMathParser::FindVarEx(const QString& sName) {
  Extended value = 0;
  return FindVarEx(sName, value);
}

// Flag 0 is a wildcard and removes all variables; any other flag removes just the variables
// carrying it.
void TCustomMathParser::ClearVars(int32_t iFlag) {
  for (size_t i = FVars.size(); i-- > 0;) {
    if (iFlag == 0 || FVars[i].rec.Flag == iFlag) FVars.erase(FVars.begin() + ptrdiff_t(i));
  }
}

void TCustomMathParser::DeleteVar(const QString& sName) {
  bool found = false;
  const int at = VarIndex(sName, found);
  if (found) FVars.erase(FVars.begin() + at);
}

QString TCustomMathParser::VarList() const {
  QStringList names;
  for (const VarEntry& e : FVars) names.append(e.name);
  return names.join(u'\n');
}

// ---- Name checks ---------------------------------------------------------------------------------

void TCustomMathParser::CheckFuncSpace(const QString& sName) const {
  if (TrimBlanks(sName).isEmpty()) throw EParserInvalidNameSpace(MsgEmptyName());
  if (!kFuncFirstChars.Contains(sName[0].unicode())) throw EParserInvalidNameSpace(MsgFuncFirstChar(sName));
  // Starts at the first character, unlike CheckVarSpace: the first character of a function name
  // must belong to both sets.
  for (QChar c : sName) {
    if (!kFuncNextChars.Contains(c.unicode())) throw EParserInvalidNameSpace(MsgFuncChars(sName));
  }
  CheckNameInUse(sName);
}

void TCustomMathParser::CheckVarSpace(const QString& sName) const {
  if (TrimBlanks(sName).isEmpty()) throw EParserInvalidNameSpace(MsgEmptyName());
  if (!VarFirstChars.Contains(sName[0].unicode())) {
    throw EParserInvalidNameSpace(MsgVarFirstChar(sName, CharSetToStr(VarFirstChars)));
  }
  for (qsizetype i = 1; i < sName.size(); ++i) {
    if (!VarNextChars.Contains(sName[i].unicode())) {
      throw EParserInvalidNameSpace(MsgVarChars(sName, CharSetToStr(VarNextChars)));
    }
  }
  CheckNameInUse(sName);
}

// A name without a dot follows the plain variable rules. A dotted one is valid only if the scan
// consumes it completely; a shorter scan length means a character or a dot in a wrong place.
void TCustomMathParser::CheckObjSpace(const QString& sName) const {
  if (!sName.contains(u'.')) {
    CheckVarSpace(sName);
    return;
  }
  if (ScanDottedLen(sName, VarFirstChars, VarNextChars) != sName.size()) {
    throw EParserInvalidNameSpace(MsgObjChars(sName, CharSetToStr(VarNextChars)));
  }
  CheckNameInUse(sName);
}

void TCustomMathParser::CheckObjFuncSpace(const QString& sName) const {
  if (!sName.contains(u'.')) {
    CheckFuncSpace(sName);
    return;
  }
  if (ScanDottedLen(sName, kFuncFirstChars, kFuncNextChars) != sName.size()) {
    throw EParserInvalidNameSpace(MsgObjChars(sName, CharSetToStr(kFuncNextChars)));
  }
  CheckNameInUse(sName);
}

// Functions and variables exclude each other's names, since a name in a formula must have one
// meaning. DIV and MOD are refused in any case spelling because they are operators. The
// OnVarSearch handler is not asked, so a name it knows can still be added.
void TCustomMathParser::CheckNameInUse(const QString& sName) const {
  bool found = false;
  (void)VarIndex(sName, found);
  if (found || FindFunc(sName)) throw EParserInvalidNameSpace(MsgNameInUse(sName));
  if (CompareID(sName, u"DIV") || CompareID(sName, u"MOD")) throw EParserInvalidNameSpace(MsgReservedName(sName));
}

// Lists the set for error texts, separated by commas: a set of A, B and C gives "A,B,C". Codes
// from 256 up are not listed.
QString TCustomMathParser::CharSetToStr(const TCharSet& set) {
  QString result;
  for (int c = 0; c < 256; ++c) {
    if (!set.Contains(char16_t(c))) continue;
    if (!result.isEmpty()) result.append(u',');
    result.append(QChar(c));
  }
  return result;
}

// ---- Text helpers --------------------------------------------------------------------------------

bool TCustomMathParser::CompareID(QStringView a, QStringView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QChar TCustomMathParser::WUpCase(QChar c) { return c.unicode() < 256 ? c.toUpper() : c; }

// The four scan helpers return the name at the very start of the text, or an empty string if none
// starts there. The Obj variants also take dotted names.
QString TCustomMathParser::ScanFunc(QStringView pExpr) {
  return pExpr.first(ScanIdentLen(pExpr, kFuncFirstChars, kFuncNextChars)).toString();
}

QString TCustomMathParser::ScanObjFunc(QStringView pExpr) {
  return pExpr.first(ScanDottedLen(pExpr, kFuncFirstChars, kFuncNextChars)).toString();
}

QString TCustomMathParser::ScanVar(QStringView pExpr) {
  return pExpr.first(ScanIdentLen(pExpr, VarFirstChars, VarNextChars)).toString();
}

QString TCustomMathParser::ScanObj(QStringView pExpr) {
  return pExpr.first(ScanDottedLen(pExpr, VarFirstChars, VarNextChars)).toString();
}

QString TCustomMathParser::ScanNr(QStringView pExpr) { return pExpr.first(ScanNrLen(pExpr, nullptr)).toString(); }

// Cuts an identifier before an operator written without blanks: "xDIV2" becomes "x" with result
// true. At position 0 there is no left operand, so the text stays unchanged and the result is
// false.
bool TCustomMathParser::ExtractDIVOPFromID(QString& sID) {
  const qsizetype at = sID.indexOf(u"DIV", 0, Qt::CaseInsensitive);
  if (at <= 0) return false;
  sID.truncate(at);
  return true;
}

bool TCustomMathParser::ExtractMODOPFromID(QString& sID) {
  const qsizetype at = sID.indexOf(u"MOD", 0, Qt::CaseInsensitive);
  if (at <= 0) return false;
  sID.truncate(at);
  return true;
}

QString TCustomMathParser::ScanBrackets(QStringView pExpr, int32_t iBegin) {
  return pExpr.first(ScanBracketsLen(pExpr, iBegin)).toString();
}

// Splits the text between the brackets of a call at the semicolons outside nested brackets and
// comments: "1;F(2;3)" gives "1" and "F(2;3)". Comments stay in the parameter text. An empty text
// gives no parameter, while "1;" gives two, the second one empty.
TParams TCustomMathParser::SplittParams(QStringView sCall, QStringView sParams, int32_t iBegin, bool bKeepWhiteSpace) {
  TParams result;
  if (sParams.isEmpty()) return result;
  // iBegin is the column of the call name, and the opening bracket is taken to follow it directly.
  // For "SIN(1;2)" at column 1 this is 1 + 3 + 1 = 5, the column of the "1".
  const int32_t first_column = iBegin + int32_t(sCall.size()) + 1;
  int bracket = 0;
  int comment = 0;
  for (qsizetype i = 0; i < sParams.size(); ++i) {
    const char16_t c = sParams[i].unicode();
    const int32_t column = first_column + int32_t(i);
    // These control characters are dropped even in comments and with bKeepWhiteSpace. Tab, line
    // breaks and code 31 go only outside comments and without that flag. The blank, code 32, is
    // always kept.
    if (c <= 8 || (c >= 14 && c <= 30)) continue;
    if ((c >= 9 && c <= 13) || c == 31) {
      if (!bKeepWhiteSpace && comment == 0) continue;
    } else if (c == u'(' || c == u')') {
      // Brackets within a comment are plain text and must not change the nesting.
      if (comment > 0) continue;
      bracket += c == u'(' ? 1 : -1;
      CheckBracketLevel(bracket, column);
    } else if (c == u'{' || c == u'}') {
      comment += c == u'{' ? 1 : -1;
      CheckCommentLevel(comment, column);
    } else if (c == u';' && bracket == 0 && comment == 0) {
      // A leading ";" still ends a (then empty) first parameter: "(;1)" has two parameters.
      if (result.empty()) result.push_back(TParam{QString(), column});
      // The next parameter is created as soon as its separator is met, so an empty last parameter
      // counts too. It starts one column after the semicolon.
      result.push_back(TParam{QString(), column + 1});
      continue;
    }
    if (result.empty()) result.push_back(TParam{QString(), column});
    result.back().Param.append(QChar(c));
  }
  const int32_t last_column = first_column + int32_t(sParams.size()) - 1;
  CheckBracketClosed(bracket, last_column);
  CheckCommentClosed(comment, last_column);
  return result;
}

// Removes comments and puts a blank at each opening brace, so that the text on both sides does not
// grow together: "1{a}2" becomes "1 2". With bCheck, wrong nesting throws with the column derived
// from iStart.
QString TCustomMathParser::StripParam(const TParam& Param, bool bCheck) {
  QString result;
  result.reserve(Param.Param.size());
  int level = 0;
  for (qsizetype i = 0; i < Param.Param.size(); ++i) {
    const QChar c = Param.Param[i];
    if (c == u'{') {
      ++level;
      result.append(u' ');
      if (bCheck) CheckCommentLevel(level, Param.iStart + int32_t(i));
    } else if (c == u'}') {
      --level;
      if (bCheck) CheckCommentLevel(level, Param.iStart + int32_t(i));
    } else if (level == 0) {
      result.append(c);
    }
  }
  if (bCheck) CheckCommentClosed(level, Param.iStart + int32_t(Param.Param.size()));
  return result;
}

QString TCustomMathParser::StripParam(const QString& sParam, bool bCheck) {
  return StripParam(TParam{sParam, 1}, bCheck);
}

// Collects the texts of the outermost comments in order. Nested ones stay inside with their
// braces: "1{a{b}}+2{c}" gives "a{b}" and "c".
std::vector<QString> TCustomMathParser::StripComments(const QString& sFormula, bool bCheck) {
  std::vector<QString> result;
  int level = 0;
  for (qsizetype i = 0; i < sFormula.size(); ++i) {
    const QChar c = sFormula[i];
    if (c == u'{') {
      if (++level == 1) result.emplace_back();
      if (bCheck) CheckCommentLevel(level, int32_t(i) + 1);
      if (level == 1) continue;
    } else if (c == u'}') {
      --level;
      if (bCheck) CheckCommentLevel(level, int32_t(i) + 1);
      if (level == 0) continue;
    }
    if (level > 0 && !result.empty()) result.back().append(c);
  }
  if (bCheck) CheckCommentClosed(level, int32_t(sFormula.size()) + 1);
  return result;
}

// Finds the function name at or directly before the 1-based position iPos and moves iPos to its
// start. In "1+SIN(2)" the positions 4 and 6 both lead to 3 and "SIN". iPos can be changed even if
// the result is empty.
QString TCustomMathParser::GetCurrFuncName(const QString& sLine, int32_t& iPos) {
  if (iPos < 1 || iPos > sLine.size()) return {};
  while (iPos > 1 && kFuncNextChars.Contains(sLine[iPos - 2].unicode())) --iPos;
  // The loop stopped on a character that is no part of a name, so the name can begin one place
  // further right at the earliest.
  if (!kFuncNextChars.Contains(sLine[iPos - 1].unicode())) ++iPos;
  if (iPos > sLine.size()) return {};
  return ScanFunc(QStringView(sLine).sliced(iPos - 1));
}

// Returns the call around iPos. iLen covers the name alone, or everything up to the closing
// bracket if a balanced group follows: "SIN (2)" at 1 gives 4 + 3 - 0 = 7. The result is true even
// without a parameter list.
bool TCustomMathParser::GetCurrFunc(const QString& sLine, int32_t& iPos, int32_t& iLen, TParams& Params,
                                    QString& sCall) {
  sCall = GetCurrFuncName(sLine, iPos);
  if (sCall.isEmpty()) return false;
  qsizetype at = iPos - 1 + sCall.size();
  while (at < sLine.size() && sLine[at].unicode() < 33) ++at;
  iLen = int32_t(sCall.size());
  Params.clear();
  if (at < sLine.size() && sLine[at] == u'(') {
    try {
      const int32_t group = ScanBracketsLen(QStringView(sLine).sliced(at), int32_t(at) + 1);
      iLen = int32_t(at + group - (iPos - 1));
      // SplittParams expects the bracket right behind the name. This start column allows for
      // blanks between them: it adds up to at + 2, the 1-based column after the bracket.
      Params = SplittParams(sCall, QStringView(sLine).sliced(at + 1, group - 2),
                            int32_t(at) - int32_t(sCall.size()) + 1, false);
    } catch (const EParserException&) {
      // An unbalanced group leaves the name without parameters.
    }
  }
  return true;
}

// Reads a plain number or one power of two plain numbers, such as "2^3" for 8. False means the
// text needs the full evaluator, which is also the outcome if Power raises a MathFault.
bool TCustomMathParser::GetFloat(QStringView sVal, Extended& Value) {
  const QStringView text = TrimBlanks(sVal);
  const qsizetype caret = text.indexOf(u'^');
  if (caret < 0) return ConvertPlainNumber(text, Value);
  Extended base = 0;
  Extended exponent = 0;
  if (!ConvertPlainNumber(TrimBlanks(text.first(caret)), base) ||
      !ConvertPlainNumber(TrimBlanks(text.sliced(caret + 1)), exponent)) {
    return false;
  }
  try {
    Value = Power(base, exponent);
  } catch (const MathFault&) {
    return false;
  }
  return true;
}

// Never returns. iParam is the 1-based number for the message, so callers with an index add 1.
void TCustomMathParser::ErrInvalidValueScope(const QString& sFunction, const QString& sValue,
                                             const QString& sValueScope, int32_t iBegin, int32_t iParam) {
  throw EParserParamError(MsgInvalidValueScope(sFunction, iParam, sValue, sValueScope), iBegin);
}

// The three constraint helpers work on the first constraint entry, the one CheckFlScope reads, and
// create it if needed. A second call for the minimum or maximum replaces the bound, whereas
// AddNoValueParam adds to the excluded values.
void TCustomMathParser::SetMinParam(bool bInclusive, TParamDesc& PD, Extended Min) {
  if (PD.Constraints.empty()) PD.Constraints.emplace_back();
  PD.Constraints[0].MinValue = {TParamMM{Min, bInclusive}};
}

void TCustomMathParser::SetMaxParam(bool bInclusive, TParamDesc& PD, Extended Max) {
  if (PD.Constraints.empty()) PD.Constraints.emplace_back();
  PD.Constraints[0].MaxValue = {TParamMM{Max, bInclusive}};
}

void TCustomMathParser::AddNoValueParam(std::initializer_list<Extended> values, TParamDesc& PD) {
  if (PD.Constraints.empty()) PD.Constraints.emplace_back();
  for (Extended v : values) PD.Constraints[0].NoValues.push_back(v);
}

QString TCustomMathParser::GetStrRes(const QString& sName) { return ReadTextResource(sName); }

bool TCustomMathParser::GetCompressedRes(const QString& sName, Stream& stream) {
  return ReadCompressedResource(sName, stream);
}

// ---- TMathParser ---------------------------------------------------------------------------------

TMathParser::TMathParser() { AddBuildInFuncs(*this); }

TMathParser::~TMathParser() = default;

namespace {
// The variables that exist permanently in compatible mode: ClearVars creates them again with 0 and
// DeleteVar leaves them alone.
const char16_t* const kCompatibleVars[] = {u"A", u"B", u"C", u"D", u"X", u"Y", u"T"};
}

void TMathParser::ClearVars(int32_t iFlag) {
  TCustomMathParser::ClearVars(iFlag);
  // Only a complete clear brings the fixed variables back, and not while the parser is being
  // destroyed.
  if (!FBeCompatible || iFlag != 0 || Destroying()) return;
  for (const char16_t* name : kCompatibleVars) {
    try {
      AddVar(QString::fromUtf16(name), 0, 0);
    } catch (const EParserException&) {
      // a name that is taken stays as it is
    }
  }
}

void TMathParser::DeleteVar(const QString& sName) {
  // The request is dropped without an error, for lower case spellings too.
  if (FBeCompatible && sName.size() == 1) {
    for (const char16_t* name : kCompatibleVars) {
      if (sName[0].toUpper() == QChar(name[0])) return;
    }
  }
  TCustomMathParser::DeleteVar(sName);
}

// ---- VarSearchHook -------------------------------------------------------------------------------

VarSearchHook::VarSearchHook(TCustomMathParser& parser, TVarSearchEvent handler)
    : parser_(parser), previous_(parser.OnVarSearch()) {
  // Chains the handlers: the one installed before is asked first, and the new one only if that
  // finds nothing. The lambda holds its own copy of the previous handler and does not depend on
  // the hook object.
  parser_.SetOnVarSearch([previous = previous_, handler = std::move(handler)](TCustomMathParser* sender,
                                                                              const QString& name, TPVarRec& rec) {
    if (previous) {
      // The previous handler works on a copy, so a failed attempt leaves no traces in the record
      // that the new handler receives.
      TPVarRec asked = rec;
      bool found = false;
      try {
        found = previous(sender, name, asked);
      } catch (...) {
        LogDroppedException("VarSearchHook: the previous handler");
        found = false;
      }
      if (found) {
        rec = asked;
        return true;
      }
    }
    return handler && handler(sender, name, rec);
  });
}

// Puts back the handler found at construction, whatever is installed now. Nested hooks must
// therefore end in reverse order of their creation, and the parser has to outlive them.
VarSearchHook::~VarSearchHook() { parser_.SetOnVarSearch(previous_); }

// ---- TCustomFunction -----------------------------------------------------------------------------

TCustomFunction::TCustomFunction() = default;
TCustomFunction::~TCustomFunction() = default;

void TCustomFunction::SetNames(int32_t, const QString&) {}

QString TCustomFunction::GetHelpStr(const QString& sCall) {
  return HasCall(sCall) ? TCustomMathParser::GetStrRes(QStringLiteral("MPHLP_") + sCall) : QString();
}

// Default description: unconstrained float parameters. A single parameter is called "X"; otherwise
// the indexes 0 to 24 give "A" to "Y" and index 25 gives "P26". An index outside the maximum count
// returns an untouched description.
TParamDesc TCustomFunction::GetParams(const QString&, int32_t iIndex) {
  TParamDesc desc;
  if (iIndex < 0 || uint32_t(iIndex) >= FMaxParams) return desc;
  desc.Kinds = {pkFloat};
  desc.Index = iIndex;
  if (FMaxParams == 1) {
    desc.Name = QStringLiteral("X");
  } else if (iIndex < 25) {
    desc.Name = QString(QChar(u'A' + iIndex));
  } else {
    desc.Name = QStringLiteral("P%1").arg(iIndex + 1);
  }
  return desc;
}

void TCustomFunction::SetParams(const QString&, int32_t, const TParamDesc&) {}

QString TCustomFunction::GetDisplayStr(const QString& sCall) { return HasCall(sCall) ? sCall : QString(); }

void TCustomFunction::SetFormulaStr(const QString&, const QString&) {}

QString TCustomFunction::GetFormulaStr(const QString&) { return {}; }

// Evaluates one call from its name and bracket text. iParamsColumn is the column after the opening
// bracket; with 0 or less the bracket is taken to follow the name directly.
Extended TCustomFunction::ParseExpression(const QString& sCall, const QString& sExpression, int32_t iBegin,
                                          int32_t iParamsColumn) {
  if (iParamsColumn <= 0) iParamsColumn = iBegin + int32_t(sCall.size()) + 1;
  // Subtracting the name length and 1 cancels what SplittParams adds, so the first parameter
  // starts exactly at iParamsColumn even if blanks precede the bracket.
  const TParams params =
      TCustomMathParser::SplittParams(sCall, sExpression, iParamsColumn - int32_t(sCall.size()) - 1, false);
  const int32_t after_call = iParamsColumn + int32_t(sExpression.size());
  if (params.size() > FMaxParams) throw EParserParamError(MsgTooManyParams(sCall, FMaxParams), after_call);
  if (params.size() < FMinParams) throw EParserParamError(MsgTooFewParams(sCall, FMinParams), after_call);
  try {
    // A parse error from a nested parameter already has its exact column and passes unchanged. Any
    // other Exception is turned into a parse error at the start of this call.
    return Parse(sCall, params);
  } catch (const EParserParseError&) {
    throw;
  } catch (const Exception& e) {
    throw EParserParseError(e.Message(), iBegin);
  }
}

bool TCustomFunction::GetGraphic(const QString& sCall, Stream& stream) {
  return HasCall(sCall) && ReadPictureResource(QStringLiteral("MPGRP_") + sCall, stream, true);
}

bool TCustomFunction::GetFormula(const QString& sCall, Stream& stream) {
  return HasCall(sCall) && ReadPictureResource(QStringLiteral("MPFM_") + sCall, stream, false);
}

// Asks GetParams once per parameter actually passed, so the list follows the length of the call
// and not the declared count.
std::vector<TParamName> TCustomFunction::TrueParamNames(const QString& sCall, const TParams& Params) {
  std::vector<TParamName> names;
  names.reserve(Params.size());
  for (size_t i = 0; i < Params.size(); ++i) names.push_back(TParamName{GetParams(sCall, int32_t(i)).Name});
  return names;
}

QString TCustomFunction::GetNames(int32_t i) const {
  return i >= 0 && size_t(i) < FNames.size() ? FNames[size_t(i)] : QString();
}

bool TCustomFunction::HasCall(QStringView sCall) const {
  for (const QString& name : FNames) {
    if (TCustomMathParser::CompareID(name, sCall)) return true;
  }
  return false;
}

// The parser is set when the function is added by AddFunc or AddObjFunc; needing one earlier
// throws.
TCustomMathParser& TCustomFunction::RequireParser() const {
  if (!FParser) throw EParserMissingParser(MsgMissingParser());
  return *FParser;
}

// Plain numbers are converted directly and need no parser. Anything else is evaluated as an
// expression, with iStart keeping error columns relative to the whole formula.
Extended TCustomFunction::GetParamValue(const TParam& Param) {
  Extended value = 0;
  if (TCustomMathParser::GetFloat(Param.Param, value)) return value;
  return EvalParamText(Param.Param, Param.iStart);
}

Extended TCustomFunction::EvalParamText(const QString& sText, int32_t iColumn) {
  TWParser evaluator(&RequireParser(), nullptr);
  evaluator.SetStarts(iColumn);
  evaluator.SetExpression(sText);
  return evaluator.Value();
}

namespace {

QString ScopeNumber(Extended v) { return FloatToStr(v); }

}  // namespace

// Evaluates parameter iParam, a 0-based index, and checks it against the description from
// GetParams. Returns the value or throws. Parameters that are neither float, integer nor angle are
// returned unchecked.
Extended TCustomFunction::CheckFlScope(const QString& sCall, int32_t iParam, const TParams& Params) {
  const TParam& param = Params.at(size_t(iParam));
  const Extended value = GetParamValue(param);
  const TParamDesc desc = GetParams(sCall, iParam);
  const bool is_float = desc.Kinds.Contains(pkFloat);
  const bool is_integer = desc.Kinds.Contains(pkInteger);
  const bool is_angle = desc.Kinds.Contains(pkAngle);
  if (!is_float && !is_integer && !is_angle) return value;
  const auto value_text = [&] {
    // Shows the text as written together with its value, for example "2+1{=3}".
    return TrimBlanks(param.Param).toString() + QStringLiteral("{=") + ScopeNumber(value) + u'}';
  };
  // Whole numbers in the 32-bit range are demanded only if integer is the sole numeric kind; a
  // parameter that may also be a float or an angle accepts fractions.
  if (is_integer && !is_float && !is_angle) {
    if (value != std::trunc(value)) {
      TCustomMathParser::ErrInvalidValueScope(sCall, value_text(), MsgNoFraction(), param.iStart, iParam + 1);
    }
    if (value < -2147483648.0L || value > 2147483647.0L) {
      TCustomMathParser::ErrInvalidValueScope(sCall, value_text(), QStringLiteral("-2147483648<=x<=2147483647"),
                                              param.iStart, iParam + 1);
    }
  }
  if (desc.Constraints.empty()) return value;
  const TParamConstraint& c = desc.Constraints[0];
  bool failed = false;
  for (const TParamMM& mm : c.MinValue) {
    // An inclusive bound rejects only values beyond it, an exclusive one also the bound itself.
    // With an exclusive minimum of 0, the value 0 fails.
    if (mm.Inclusive ? value < mm.Value : value <= mm.Value) failed = true;
  }
  for (const TParamMM& mm : c.MaxValue) {
    if (mm.Inclusive ? value > mm.Value : value >= mm.Value) failed = true;
  }
  for (Extended excluded : c.NoValues) {
    if (value == excluded) failed = true;
  }
  if (!failed) return value;
  // Builds the readable scope: an exclusive minimum 0, an inclusive maximum 400 and the excluded
  // value 200 give "0<x<=400 x<>[200]".
  QString scope;
  for (const TParamMM& mm : c.MinValue) {
    scope += ScopeNumber(mm.Value) + u'<' + (mm.Inclusive ? QStringLiteral("=") : QString());
  }
  if (!c.MinValue.empty() || !c.MaxValue.empty()) scope += u'x';
  for (const TParamMM& mm : c.MaxValue) {
    scope += QStringLiteral("<") + (mm.Inclusive ? QStringLiteral("=") : QString()) + ScopeNumber(mm.Value);
  }
  if (!c.NoValues.empty()) {
    if (!scope.isEmpty()) scope += u' ';
    QStringList values;
    for (Extended v : c.NoValues) values.append(ScopeNumber(v));
    scope += QStringLiteral("x<>[") + values.join(u';') + u']';
  }
  // This call throws, which is why no return follows.
  TCustomMathParser::ErrInvalidValueScope(sCall, value_text(), scope, param.iStart, iParam + 1);
}

// Creates a temporary function just to reach its picture, so no parser is involved. A null result
// from `make` gives false.
bool GetClassGraphic(const std::function<std::unique_ptr<TCustomFunction>()>& make, Stream& stream,
                     int32_t name_index) {
  const std::unique_ptr<TCustomFunction> func = make();
  return func && func->GetGraphic(func->GetNames(name_index), stream);
}

// ---- TResStream ----------------------------------------------------------------------------------

TResStream::TResStream(const QString& ResName) : FBytes(ResourceBytes(ResName)) {}

// Numeric resources are addressed by text: the ID 17 becomes the name "#17".
std::unique_ptr<TResStream> TResStream::CreateFromID(int32_t ResID) {
  return std::make_unique<TResStream>(u'#' + QString::number(ResID));
}

int64_t TResStream::Read(void* buffer, int64_t count) {
  // Clamped to the bytes left. Seek may have put the position behind the end, which makes the
  // difference negative; the outer max turns that into a read of 0 bytes.
  const int64_t n = std::max<int64_t>(0, std::min<int64_t>(count, FBytes.size() - FPosition));
  if (n > 0) std::memcpy(buffer, FBytes.constData() + FPosition, size_t(n));
  FPosition += n;
  return n;
}

int64_t TResStream::Seek(int64_t offset, SeekOrigin origin) {
  int64_t target = offset;
  if (origin == SeekOrigin::kCurrent) target += FPosition;
  if (origin == SeekOrigin::kEnd) target += FBytes.size();
  // Checked before FPosition is assigned, so a failed seek leaves the position as it was. Targets
  // behind the end are accepted.
  if (target < 0) throw EStreamError(QStringLiteral("Ungültige Stream-Position"));
  FPosition = target;
  return FPosition;
}

void TResStream::SetSize(int64_t) { throw EStreamError(QStringLiteral("Ressourcen-Stream ist schreibgeschützt")); }
