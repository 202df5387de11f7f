// The formula parser: a table of functions and a table of variables, an expression text in, an
// 80-bit value out. Whole expressions are evaluated by the parse tree (MParserHN.h) or, when
// `UseParseNodes` is false, by the immediate evaluator (MParserH.h); both share the scanner and the
// arithmetic, so they give identical values. Every arithmetic fault (division by zero, invalid
// operation, overflow) is checked explicitly; nothing relies on processor traps.
// Main thread only. The identifier sets and `UseParseNodes` are process-wide and written only
// during start-up and before a parser is created.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QStringView>

#include "foundation/Exceptions.h"
#include "foundation/Extended.h"
#include "foundation/Stream.h"

class TCustomFunction;
class TCustomMathParser;
class TParseNode;
class TWParser;

// ---- Exceptions ----------------------------------------------------------------------------------

class EParserException : public Exception {
 public:
  using Exception::Exception;
};
// A name is empty, ill-formed, reserved or taken; or the decimal separator cannot be used.
class EParserInvalidNameSpace : public EParserException {
 public:
  using EParserException::EParserException;
};
class EParserMissingParser : public EParserException {
 public:
  using EParserException::EParserException;
};
class EParserMissingFunc : public EParserException {
 public:
  using EParserException::EParserException;
};
class EParserMissingVar : public EParserException {
 public:
  using EParserException::EParserException;
};
// A fault in the expression; `Column` is the 1-based column of the fault in the whole expression.
class EParserParseError : public EParserException {
 public:
  EParserParseError(QString message, int32_t column) : EParserException(std::move(message)), FColumn(column) {}
  [[nodiscard]] int32_t Column() const { return FColumn; }

 private:
  int32_t FColumn;
};
// A parameter out of scope, too many or too few parameters, a parameter without a result.
class EParserParamError : public EParserParseError {
 public:
  using EParserParseError::EParserParseError;
};
// A piece of text that is no valid token.
class EParserInvalidExpression : public EParserParseError {
 public:
  using EParserParseError::EParserParseError;
};

// ---- Records and events --------------------------------------------------------------------------

struct TPVarRec {
  Extended Value = 0;
  int32_t Flag = 0;  // the caller's tag of where the variable came from (1 project, 4 local/global)
};

// Answers true when it supplied the variable `sName` (fills `VarRec.Value`, may set `VarRec.Flag`).
using TVarSearchEvent = std::function<bool(TCustomMathParser* Sender, const QString& sName, TPVarRec& VarRec)>;
// Fired before a function is evaluated, with its name and the raw text between its brackets.
using TFuncCallEvent = std::function<void(TCustomMathParser* Sender, const QString& sName, const QString& sParams)>;

// One call parameter: its text and the 1-based column of that text in the whole expression.
struct TParam {
  QString Param;
  int32_t iStart = 0;
};
using TParams = std::vector<TParam>;

// ---- Identifier character sets -------------------------------------------------------------------

// A set over the 8-bit character codes 0..255; a character above 255 is never a member.
class TCharSet {
 public:
  constexpr TCharSet() = default;
  // Every code of the inclusive ranges, e.g. {{'A', 'Z'}, {'_', '_'}}.
  constexpr TCharSet(std::initializer_list<std::pair<char16_t, char16_t>> ranges) {
    for (const auto& [first, last] : ranges) {
      for (int c = first; c <= last; ++c) Include(c);
    }
  }
  [[nodiscard]] constexpr bool Contains(char16_t c) const { return c < 256 && ((bits_[c >> 6] >> (c & 63)) & 1u) != 0; }
  constexpr void Include(int code) {
    if (code >= 0 && code < 256) bits_[code >> 6] |= uint64_t{1} << (code & 63);
  }
  constexpr void Exclude(int code) {
    if (code >= 0 && code < 256) bits_[code >> 6] &= ~(uint64_t{1} << (code & 63));
  }
  friend constexpr bool operator==(const TCharSet&, const TCharSet&) = default;

 private:
  uint64_t bits_[4] = {0, 0, 0, 0};
};

// Characters allowed first in a variable or object name; default A..Z, _, a..z. The project model
// adds 196, 214, 220, 223, 228, 246, 252 (Ä Ö Ü ß ä ö ü) to both sets before it creates its parser.
extern TCharSet VarFirstChars;
// Characters allowed after the first; default 0..9, A..Z, _, a..z.
extern TCharSet VarNextChars;
// The fixed sets of function names.
inline constexpr TCharSet kFuncFirstChars{{u'A', u'Z'}, {u'_', u'_'}, {u'a', u'z'}};
inline constexpr TCharSet kFuncNextChars{{u'0', u'9'}, {u'A', u'Z'}, {u'_', u'_'}, {u'a', u'z'}};
inline constexpr TCharSet kDefaultVarFirstChars = kFuncFirstChars;
inline constexpr TCharSet kDefaultVarNextChars = kFuncNextChars;

// True: whole expressions are evaluated by the parse tree; false: by the immediate evaluator.
extern bool UseParseNodes;

// ---- Parameter descriptions of function objects --------------------------------------------------

enum TParamKind : uint8_t {
  pkFloat,
  pkInteger,
  pkDate,
  pkTime,
  pkAlphaNum,
  pkAngle,
  pkPlus,
  pkMinus,
  pkMultiplier,
  pkDivider
};

// A set of TParamKind (bit n for the n-th member).
class TParamKinds {
 public:
  constexpr TParamKinds() = default;
  constexpr TParamKinds(std::initializer_list<TParamKind> kinds) {
    for (TParamKind k : kinds) bits_ |= uint16_t(1u << k);
  }
  [[nodiscard]] constexpr bool Contains(TParamKind k) const { return (bits_ >> k) & 1u; }
  [[nodiscard]] constexpr bool Empty() const { return bits_ == 0; }
  friend constexpr bool operator==(TParamKinds, TParamKinds) = default;

 private:
  uint16_t bits_ = 0;
};

struct TParamMM {
  Extended Value = 0;
  bool Inclusive = false;
};
struct TParamConstraint {
  std::vector<TParamMM> MinValue;  // at most one
  std::vector<TParamMM> MaxValue;  // at most one
  std::vector<Extended> NoValues;  // values that are not allowed
};
struct TParamDesc {
  QString Name;
  int32_t Index = 0;
  TParamKinds Kinds;
  std::vector<TParamConstraint> Constraints;  // only the first element is checked
};
struct TParamName {
  QString Name;
};

// ---- The parser ----------------------------------------------------------------------------------

class TCustomMathParser {
 public:
  TCustomMathParser();
  virtual ~TCustomMathParser();
  TCustomMathParser(const TCustomMathParser&) = delete;
  TCustomMathParser& operator=(const TCustomMathParser&) = delete;

  // Evaluation. Assigning stores the text and evaluates it at once; a fault leaves `Value` 0,
  // `Error` true and reaches the caller as an EParserException (EParserParseError with `Column`).
  [[nodiscard]] const QString& Expression() const { return FExpression; }
  void SetExpression(const QString& value);
  [[nodiscard]] Extended Value() const { return FValue; }
  [[nodiscard]] bool Error() const { return FError; }

  // Parse and evaluate with the named engine; the caller owns the tree. Raise on any fault.
  std::unique_ptr<TParseNode> BuildNParser(const QString& sExpression, bool bKeepWhiteSpace);
  std::unique_ptr<TWParser> BuildWParser(const QString& sExpression, bool bKeepWhiteSpace);
  // Raises EParserInvalidNameSpace when the program's decimal separator is ";".
  void CheckDecimalSeparator();

  // Function table. The parser owns the function objects; one object may stand under several names.
  // AddFunc registers `FC` under each of its names; on failure the object is freed unless an entry
  // already refers to it, and the exception passes on.
  void AddFunc(std::unique_ptr<TCustomFunction> FC);
  void AddObjFunc(std::unique_ptr<TCustomFunction> FC);              // dotted names allowed
  [[nodiscard]] TCustomFunction* FindFunc(QStringView sName) const;  // nullptr when unknown
  [[nodiscard]] bool FuncExists(QStringView sName) const { return FindFunc(sName) != nullptr; }
  void DeleteFunc(QStringView sName);
  // Removes every entry whose object `of_class` accepts (every entry when empty), last to first.
  void ClearFuncs(const std::function<bool(const TCustomFunction&)>& of_class = {});
  void ClearUserFuncs();
  [[nodiscard]] int FuncCount() const { return int(FFuncs.size()); }
  [[nodiscard]] QString GetFuncName(int i) const;
  [[nodiscard]] TCustomFunction* GetFuncs(int i) const;
  [[nodiscard]] QString FuncList() const;  // all names, one per line

  // Variable table.
  void AddVar(const QString& sName, int32_t iFlag, Extended Value);
  void AddObj(const QString& sName, int32_t iFlag, Extended Value);  // dotted names allowed
  void SetVars(const QString& sName, Extended Value);
  [[nodiscard]] Extended GetVars(const QString& sName);  // 0 when not found
  // The variable table first, then `OnVarSearch` (a handler that raises counts as "not found").
  bool FindVarEx(const QString& sName, Extended& Value, int32_t& Flag);
  bool FindVarEx(const QString& sName, Extended& Value);
  bool FindVarEx(const QString& sName);
  bool VarExists(const QString& sName) { return FindVarEx(sName); }
  virtual void ClearVars(int32_t iFlag);  // 0: every variable, else only those with that flag
  virtual void DeleteVar(const QString& sName);
  [[nodiscard]] int VarCount() const { return int(FVars.size()); }
  [[nodiscard]] QString VarList() const;

  [[nodiscard]] const TVarSearchEvent& OnVarSearch() const { return FOnVarSearch; }
  void SetOnVarSearch(TVarSearchEvent handler) { FOnVarSearch = std::move(handler); }
  [[nodiscard]] const TFuncCallEvent& OnCallFunc() const { return FOnCallFunc; }
  void SetOnCallFunc(TFuncCallEvent handler) { FOnCallFunc = std::move(handler); }

  // Name checks; all raise EParserInvalidNameSpace (without column).
  void CheckFuncSpace(const QString& sName) const;
  void CheckVarSpace(const QString& sName) const;
  void CheckObjSpace(const QString& sName) const;
  void CheckObjFuncSpace(const QString& sName) const;
  void CheckNameInUse(const QString& sName) const;
  [[nodiscard]] static QString CharSetToStr(const TCharSet& set);  // members ascending, joined by ","

  // Identifier and text helpers shared by both engines.
  [[nodiscard]] static bool CompareID(QStringView a, QStringView b);  // equal ignoring case
  [[nodiscard]] static QChar WUpCase(QChar c);
  [[nodiscard]] static QString ScanFunc(QStringView pExpr);
  [[nodiscard]] static QString ScanObjFunc(QStringView pExpr);
  [[nodiscard]] static QString ScanVar(QStringView pExpr);
  [[nodiscard]] static QString ScanObj(QStringView pExpr);
  [[nodiscard]] static QString ScanNr(QStringView pExpr);  // empty when no number starts here
  static bool ExtractDIVOPFromID(QString& sID);
  static bool ExtractMODOPFromID(QString& sID);
  // The bracket group starting with "(" at the first character (brackets included), or empty.
  // `iBegin` is the column of "("; raises EParserParseError for unbalanced brackets or comments.
  [[nodiscard]] static QString ScanBrackets(QStringView pExpr, int32_t iBegin);
  [[nodiscard]] static TParams SplittParams(QStringView sCall, QStringView sParams, int32_t iBegin,
                                            bool bKeepWhiteSpace);
  [[nodiscard]] static QString StripParam(const TParam& Param, bool bCheck);
  [[nodiscard]] static QString StripParam(const QString& sParam, bool bCheck);
  [[nodiscard]] static std::vector<QString> StripComments(const QString& sFormula, bool bCheck);
  [[nodiscard]] static QString GetCurrFuncName(const QString& sLine, int32_t& iPos);
  static bool GetCurrFunc(const QString& sLine, int32_t& iPos, int32_t& iLen, TParams& Params, QString& sCall);
  // A plain number ("," or "." as decimal separator) or a^b of two plain numbers. Never raises;
  // leaves `Value` unchanged on failure.
  static bool GetFloat(QStringView sVal, Extended& Value);

  // Parameter scopes of function objects.
  [[noreturn]] static void ErrInvalidValueScope(const QString& sFunction, const QString& sValue,
                                                const QString& sValueScope, int32_t iBegin, int32_t iParam);
  static void SetMinParam(bool bInclusive, TParamDesc& PD, Extended Min);
  static void SetMaxParam(bool bInclusive, TParamDesc& PD, Extended Max);
  static void AddNoValueParam(std::initializer_list<Extended> values, TParamDesc& PD);

  // Formula resources: the text of a resource (empty when missing), and the inflated bytes of a
  // zlib-compressed resource written into `stream` (false when nothing was written). Never raise.
  [[nodiscard]] static QString GetStrRes(const QString& sName);
  static bool GetCompressedRes(const QString& sName, Stream& stream);

 protected:
  void Calculate();
  [[nodiscard]] bool Destroying() const { return FDestroying; }

 private:
  struct FuncEntry {
    QString name;
    TCustomFunction* func;  // owned through FOwnedFuncs
  };
  struct VarEntry {
    QString name;
    TPVarRec rec;
  };
  void AddFuncChecked(std::unique_ptr<TCustomFunction> FC, bool dotted);
  void ReleaseIfUnused(TCustomFunction* func);
  [[nodiscard]] int FuncIndex(QStringView sName, bool& found) const;
  [[nodiscard]] int VarIndex(QStringView sName, bool& found) const;

  Extended FValue = 0;
  QString FExpression;
  bool FError = false;
  std::vector<FuncEntry> FFuncs;  // sorted by name, ignoring case
  std::vector<std::unique_ptr<TCustomFunction>> FOwnedFuncs;
  std::vector<VarEntry> FVars;  // sorted by name, ignoring case
  bool FDestroying = false;
  TVarSearchEvent FOnVarSearch;
  TFuncCallEvent FOnCallFunc;
};

// The parser with every built-in function registered.
class TMathParser : public TCustomMathParser {
 public:
  TMathParser();
  ~TMathParser() override;

  // Compatibility mode: ClearVars(0) puts back A, B, C, D, X, Y, T (value 0), DeleteVar keeps them.
  [[nodiscard]] bool BeCompatible() const { return FBeCompatible; }
  void SetBeCompatible(bool value) { FBeCompatible = value; }
  void Loaded() { ClearVars(0); }

  void ClearVars(int32_t iFlag) override;
  void DeleteVar(const QString& sName) override;

 private:
  bool FBeCompatible = false;
};

// Installs a handler on a parser's OnVarSearch and keeps the handler installed before it: the
// previous handler is asked first (a previous handler that raises counts as "not found"), then
// `handler`. The destructor puts the previous handler back; release hooks in reverse order of
// installation. Borrows the parser, which must outlive the hook.
class VarSearchHook {
 public:
  VarSearchHook(TCustomMathParser& parser, TVarSearchEvent handler);
  ~VarSearchHook();
  VarSearchHook(const VarSearchHook&) = delete;
  VarSearchHook& operator=(const VarSearchHook&) = delete;

 private:
  TCustomMathParser& parser_;
  TVarSearchEvent previous_;
};

// ---- Function objects ----------------------------------------------------------------------------

// Base of every parser function: names, parameter counts, parameter descriptions with value scopes,
// evaluation of a call. Parameters are evaluated only when `Parse` asks for them.
class TCustomFunction {
 public:
  TCustomFunction();
  virtual ~TCustomFunction();
  TCustomFunction(const TCustomFunction&) = delete;
  TCustomFunction& operator=(const TCustomFunction&) = delete;

  virtual void SetNames(int32_t iIndex, const QString& Value);
  virtual QString GetHelpStr(const QString& sCall);
  virtual TParamDesc GetParams(const QString& sCall, int32_t iIndex);
  virtual void SetParams(const QString& sCall, int32_t iIndex, const TParamDesc& Value);
  virtual QString GetDisplayStr(const QString& sCall);
  virtual void SetFormulaStr(const QString& sCall, const QString& Value);
  virtual QString GetFormulaStr(const QString& sCall);
  // The value of a call: splits `sExpression` (the text between the brackets), checks the count and
  // runs Parse. Faults other than EParserParseError become EParserParseError at `iBegin`.
  // `iParamsColumn` is the column of the first character after "(" (0: iBegin + length of sCall + 1).
  virtual Extended ParseExpression(const QString& sCall, const QString& sExpression, int32_t iBegin,
                                   int32_t iParamsColumn = 0);
  virtual Extended Parse(const QString& sCall, const TParams& Params) = 0;
  virtual bool GetGraphic(const QString& sCall, Stream& stream);
  virtual bool GetFormula(const QString& sCall, Stream& stream);
  virtual std::vector<TParamName> TrueParamNames(const QString& sCall, const TParams& Params);

  void AddName(const QString& s) { FNames.push_back(s); }
  [[nodiscard]] QString GetNames(int32_t i) const;
  [[nodiscard]] int32_t NameCount() const { return int32_t(FNames.size()); }
  [[nodiscard]] bool HasCall(QStringView sCall) const;
  [[nodiscard]] uint32_t MinParams() const { return FMinParams; }
  [[nodiscard]] uint32_t MaxParams() const { return FMaxParams; }
  [[nodiscard]] TCustomMathParser* Parser() const { return FParser; }
  void SetParser(TCustomMathParser* parser) { FParser = parser; }

  // The value of one parameter: a plain number directly, anything else through the immediate
  // evaluator at the parameter's column.
  Extended GetParamValue(const TParam& Param);
  Extended EvalParamText(const QString& sText, int32_t iColumn);
  // The value of parameter `iParam` (0-based) checked against its description (GetParams).
  Extended CheckFlScope(const QString& sCall, int32_t iParam, const TParams& Params);

 protected:
  void SetParamCount(uint32_t min_params, uint32_t max_params) {
    FMinParams = min_params;
    FMaxParams = max_params;
  }
  TCustomMathParser& RequireParser() const;  // raises EParserMissingParser

  uint32_t FMinParams = 0;
  uint32_t FMaxParams = 0;
  std::vector<QString> FNames;

 private:
  TCustomMathParser* FParser = nullptr;  // set by AddFunc; not owned
};

// Formula pictures and sketches are written as the resource holds them (a compressed picture) or,
// for the program's own resources, as SVG made from their description (formula/internal/
// FormulaPictures.h).
// Reads the named formula resource's picture of `name_index` of a function made by `make`.
bool GetClassGraphic(const std::function<std::unique_ptr<TCustomFunction>()>& make, Stream& stream, int32_t name_index);

// A stream over the bytes of a formula resource; empty when the resource does not exist. Read only:
// Write moves nothing.
class TResStream final : public Stream {
 public:
  explicit TResStream(const QString& ResName);
  // The resource stored under a number: its name is "#" and the number in decimals.
  static std::unique_ptr<TResStream> CreateFromID(int32_t ResID);

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  void SetSize(int64_t size) override;
  int64_t Size() override { return FBytes.size(); }

 private:
  QByteArray FBytes;
  int64_t FPosition = 0;
};
