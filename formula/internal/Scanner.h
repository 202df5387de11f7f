// The one scanner of the formula language, used by the parse tree and by the immediate evaluator
// alike, so both read every text the same way. Token order at a position outside a comment:
// white space, "(" group, ")", comment braces, superscripts, operators without DIV/MOD, number,
// known function, known variable, DIV/MOD, anything else is an invalid expression.
#pragma once

#include <cstdint>

#include <QString>
#include <QStringView>

#include "formula/MParserHN.h"
#include "foundation/Extended.h"

class TCharSet;
class TCustomFunction;
class TCustomMathParser;

namespace formula::internal {

// Deepest bracket nesting a formula may have. Both engines recurse per level, so the limit keeps
// the stack bounded (see MsgTooManyBrackets).
inline constexpr int32_t kMaxBracketLevel = 256;
inline constexpr int32_t kMaxCommentLevel = 1;

// Lengths of the identifier, dotted identifier and number starting at s[0]; 0 when none starts.
int32_t ScanIdentLen(QStringView s, const TCharSet& first, const TCharSet& next);
int32_t ScanDottedLen(QStringView s, const TCharSet& first, const TCharSet& next);
// A number converts with GetFloat; its value is stored in `value` when given.
int32_t ScanNrLen(QStringView s, Extended* value);
// Length of the bracket group that starts with "(" at s[0] (0 when s[0] is no "("); `column` is
// the column of s[0]. Raises EParserParseError for unbalanced brackets or comments.
int32_t ScanBracketsLen(QStringView s, int32_t column);
// Operator at s[0] ("+", "-", "*", "/", "//", "^", and with `with_words` also "DIV", "MOD");
// okUnknown when none. `length` receives its length.
TOperKind ScanOperator(QStringView s, bool with_words, int32_t& length);
// White space in the sense of the trimming helpers: codes 0..32.
inline bool IsBlank(QChar c) { return c.unicode() <= 32; }
QStringView TrimBlanks(QStringView s);
QStringView TrimRightBlanks(QStringView s);
// "1,5" and "1.5" alike: the first "," or "." counts as the program's decimal separator.
bool ConvertPlainNumber(QStringView s, Extended& value);

enum class TokenKind : uint8_t { kEnd, kWhiteSpace, kBracket, kSuperscript, kOperator, kNumber, kFunction, kVariable };

struct Token {
  TokenKind kind = TokenKind::kEnd;
  int32_t pos = 0;     // 0-based index of the token in the scanned text
  int32_t length = 0;  // length of the whole token (a function: name, blanks and bracket group)
  TOperKind op = okUnknown;
  Extended value = 0;               // number and variable
  TCustomFunction* func = nullptr;  // function
  QString name;                     // function or variable name as typed; superscript digits
  int32_t inner_pos = -1;           // bracket group or function brackets: index after "("
  int32_t inner_length = 0;         // ... and the length of the text between the brackets
};

class Scanner {
 public:
  // `column` is the column of text[0] in the whole expression. Borrows parser and text.
  Scanner(TCustomMathParser* parser, QStringView text, int32_t column)
      : parser_(parser), text_(text), column_(column) {}

  // The next token; kEnd at the end of the text. Raises EParserParseError for stray closing
  // brackets, comment faults and invalid text, with the column of the fault.
  Token Next();
  [[nodiscard]] int32_t Column(int32_t pos) const { return column_ + pos; }
  [[nodiscard]] QStringView Text() const { return text_; }

 private:
  // The Scan* helpers fill `token` and return true when their kind of token starts at pos_.
  bool ScanOperatorToken(QStringView rest, bool with_words, Token& token);
  bool ScanFunction(Token& token);
  bool ScanVariable(Token& token);

  TCustomMathParser* parser_;
  QStringView text_;
  int32_t column_;
  int32_t pos_ = 0;
  int32_t comment_start_ = -1;  // position of an open "{", -1 outside a comment
};

}  // namespace formula::internal
