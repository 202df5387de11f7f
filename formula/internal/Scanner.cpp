/*
 * Cuts formula text into tokens, one for each call of Scanner::Next. The free functions measure
 * how much of the text's beginning belongs to a number, name, operator or bracket group, mostly
 * answering 0 for no match; Next tries them in a fixed order and moves pos_ past the match. A
 * bracket group becomes a single token that records where its inside lies, so the inside is not
 * tokenised here. Comments yield no token, and comment_start_ holds the place of an open one.
 * Faults are thrown with their column.
 */
#include "formula/internal/Scanner.h"

#include <locale.h>
#include <stdlib.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "formula/MParse.h"
#include "formula/internal/Messages.h"
#include "foundation/FormatSettings.h"

namespace formula::internal {

namespace {

constexpr char16_t kSuperTwo = 0x00B2;
constexpr char16_t kSuperThree = 0x00B3;

// ASCII digits only. QChar::isDigit would also accept digits of other scripts, which the
// conversion to char and the subtraction of u'0' below cannot handle.
bool IsDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

bool IsDecimalSeparator(QChar c) { return c == u',' || c == u'.' || c == ProgramFormatSettings().DecimalSeparator; }

// The C locale, made once, so the conversion never depends on the process locale.
locale_t CLocale() {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return c_locale;
}

// Being noreturn, it may end a switch case without a break and a function without a return value,
// as ScanBracketsLen does.
[[noreturn]] void Fail(const QString& message, int32_t column) { throw EParserParseError(message, column); }

}  // namespace

// The result is a view into the caller's text, not a copy, so that text must outlive it.
QStringView TrimBlanks(QStringView s) {
  qsizetype b = 0;
  qsizetype e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.sliced(b, e - b);
}

QStringView TrimRightBlanks(QStringView s) {
  qsizetype e = s.size();
  while (e > 0 && IsBlank(s[e - 1])) --e;
  return s.first(e);
}

// Not TryStrToFloat of FormatSettings: the formula syntax differs (either "," or "." is the
// separator, no blanks around the number), and this conversion sits in the inner loop of every
// quantity line (bench_formula BM_EvalQuantityLine, BM_GetFloatBaseline). Its fast path for short
// numbers avoids the decimal-string detour of the general parser.
bool ConvertPlainNumber(QStringView s, Extended& value) {
  // Syntax of the platform's text-to-float conversion: [sign] digits [sep digits] [E [sign] digits],
  // at least one mantissa digit. The first "," or "." becomes the decimal separator; after that only
  // the program's own separator may still stand for it.
  const QChar locale_sep = ProgramFormatSettings().DecimalSeparator;
  const qsizetype n = s.size();
  if (n == 0 || n > 4096) return false;
  char stack_buf[64];
  std::string heap_buf;
  char* buf = stack_buf;
  // One place is kept for the closing null: 63 characters still fit the stack buffer, 64 move to
  // the heap.
  if (n + 1 > qsizetype(sizeof stack_buf)) {
    heap_buf.resize(size_t(n) + 1);
    buf = heap_buf.data();
  }
  qsizetype len = 0;
  qsizetype i = 0;
  bool negative = false;
  if (s[i] == u'+' || s[i] == u'-') {
    negative = s[i] == u'-';
    buf[len++] = char(s[i++].unicode());
  }
  // Whole and fraction digits also gather into an integer for the fast path below.
  uint64_t mantissa = 0;
  int mantissa_digits = 0;
  int fraction_digits = 0;
  while (i < n && IsDigit(s[i])) {
    // Beyond 19 digits this may wrap around, which is well defined for unsigned values and
    // harmless, since the fast path is then not taken and buf holds every digit.
    mantissa = mantissa * 10 + (s[i].unicode() - u'0');
    buf[len++] = char(s[i++].unicode());
    ++mantissa_digits;
  }
  if (i < n && (s[i] == u',' || s[i] == u'.' || s[i] == locale_sep)) {
    // Whichever separator was typed, the buffer gets ".", the only one strtold_l accepts in the C
    // locale.
    buf[len++] = '.';
    ++i;
    while (i < n && IsDigit(s[i])) {
      mantissa = mantissa * 10 + (s[i].unicode() - u'0');
      buf[len++] = char(s[i++].unicode());
      ++mantissa_digits;
      ++fraction_digits;
    }
  }
  // Digits on one side of the separator are enough: "5," and ",5" pass, while "," and "-" alone
  // fail.
  if (mantissa_digits == 0) return false;
  bool has_exponent = false;
  if (i < n && (s[i] == u'e' || s[i] == u'E')) {
    has_exponent = true;
    buf[len++] = 'e';
    ++i;
    if (i < n && (s[i] == u'+' || s[i] == u'-')) buf[len++] = char(s[i++].unicode());
    int exponent_digits = 0;
    while (i < n && IsDigit(s[i])) {
      buf[len++] = char(s[i++].unicode());
      ++exponent_digits;
    }
    if (exponent_digits == 0) return false;
  }
  // Everything must be used up, so a trailing blank or a second separator makes the conversion
  // fail. On failure value stays unchanged.
  if (i != n) return false;
  if (!has_exponent && mantissa_digits <= 19) {
    // Up to 19 digits fit the 64-bit mantissa exactly, and 10^k (k <= 19) is exact in extended, so
    // one division rounds correctly: the same value as the full conversion, much faster.
    static constexpr Extended kPowers[20] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
                                             1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L};
    // Example: "-12,5" gathers the mantissa 125 with one fraction digit, 125 / 10 gives 12.5, and
    // the sign is applied last.
    const Extended v = Extended(mantissa) / kPowers[fraction_digits];
    value = negative ? -v : v;
    return true;
  }
  buf[len] = '\0';
  char* end = nullptr;
  const long double v = strtold_l(buf, &end, CLocale());
  if (end != buf + len) return false;
  if (!std::isfinite(v)) return false;  // too large for extended
  value = v;
  return true;
}

int32_t ScanIdentLen(QStringView s, const TCharSet& first, const TCharSet& next) {
  if (s.isEmpty() || !first.Contains(s[0].unicode())) return 0;
  int32_t i = 1;
  while (i < s.size() && next.Contains(s[i].unicode())) ++i;
  return i;
}

// Each part after a dot must be an identifier again. With letters allowed, "ab.cd" measures 2 and
// then 1 + 2 more, giving 5; "ab." or "ab.1" gives 0 for the whole name, not 2, if digits may not
// come first.
int32_t ScanDottedLen(QStringView s, const TCharSet& first, const TCharSet& next) {
  int32_t len = ScanIdentLen(s, first, next);
  if (len == 0) return 0;
  while (len < s.size() && s[len] == u'.') {
    const int32_t part = ScanIdentLen(s.sliced(len + 1), first, next);
    if (part == 0) return 0;
    len += 1 + part;
  }
  return len;
}

// Finds the longest piece that looks like a number, then lets GetFloat convert it; 0 means no
// number, and *value is set only on success. Next has already taken a leading sign as an operator,
// so the sign accepted here matters to other callers only.
int32_t ScanNrLen(QStringView s, Extended* value) {
  const qsizetype n = s.size();
  qsizetype i = 0;
  if (i < n && (s[i] == u'+' || s[i] == u'-')) ++i;
  const qsizetype digits_start = i;
  while (i < n && IsDigit(s[i])) ++i;
  if (i == digits_start) {
    // A decimal separator followed by digits.
    if (i >= n || !IsDecimalSeparator(s[i])) return 0;
    ++i;
    const qsizetype frac_start = i;
    while (i < n && IsDigit(s[i])) ++i;
    if (i == frac_start) return 0;
  } else if (i < n && IsDecimalSeparator(s[i])) {
    ++i;
    while (i < n && IsDigit(s[i])) ++i;
  }
  if (i < n && (s[i] == u'e' || s[i] == u'E')) {
    qsizetype j = i + 1;
    if (j < n && (s[j] == u'+' || s[j] == u'-')) ++j;
    const qsizetype exp_start = j;
    while (j < n && IsDigit(s[j])) ++j;
    // The exponent counts only if it has digits and no separator follows them. In "2e" and "2e3,5"
    // the number ends after "2", and the "e" is left for the next token.
    if (j > exp_start && !(j < n && IsDecimalSeparator(s[j]))) i = j;
  }
  Extended v = 0;
  if (!TCustomMathParser::GetFloat(s.first(i), v)) return 0;
  if (value) *value = v;
  return int32_t(i);
}

// Returns the length from the "(" at s[0] to its matching ")", both included; brackets inside
// comments do not count. "(a{)}b)c" gives 7. The column is that of s[0], so errors point into the
// full text.
int32_t ScanBracketsLen(QStringView s, int32_t column) {
  if (s.isEmpty() || s[0] != u'(') return 0;
  int32_t level = 0;
  int32_t comment_start = -1;
  for (qsizetype i = 0; i < s.size(); ++i) {
    const char16_t c = s[i].unicode();
    if (comment_start >= 0) {
      if (c == u'{') Fail(MsgCommentLevel(kMaxCommentLevel), column + int32_t(i));
      if (c == u'}') comment_start = -1;
      continue;
    }
    switch (c) {
      case u'(':
        if (++level > kMaxBracketLevel) Fail(MsgTooManyBrackets(kMaxBracketLevel), column + int32_t(i));
        break;
      case u')':
        if (--level == 0) return int32_t(i + 1);
        break;
      case u'{':
        comment_start = int32_t(i);
        break;
      case u'}':
        Fail(MsgTooManyClosingComments(), column + int32_t(i));
      default:
        break;
    }
  }
  // Checked before the missing bracket, because an open comment may have swallowed the ")" and is
  // then the real cause.
  if (comment_start >= 0) Fail(MsgClosingCommentMissing(), column + comment_start);
  Fail(MsgClosingBracketMissing(), column);
}

// The length is set even when the result is okUnknown, so the kind has to be checked before the
// length is used. "//" is tested before "/", otherwise it would read as two divisions.
TOperKind ScanOperator(QStringView s, bool with_words, int32_t& length) {
  length = 1;
  if (s.isEmpty()) return okUnknown;
  switch (s[0].unicode()) {
    case u'+':
      return okPlus;
    case u'-':
      return okMinus;
    case u'*':
      return okMultiply;
    case u'^':
      return okEXP;
    case u'/':
      if (s.size() > 1 && s[1] == u'/') {
        length = 2;
        return okRAD;
      }
      return okDivide;
    default:
      break;
  }
  // Only the first three characters are compared, so "DIVX" matches as well. That is why Next asks
  // for words only after functions and variables have failed.
  if (with_words && s.size() >= 3) {
    length = 3;
    const QStringView word = s.first(3);
    if (word.compare(u"DIV", Qt::CaseInsensitive) == 0) return okDIV;
    if (word.compare(u"MOD", Qt::CaseInsensitive) == 0) return okMOD;
  }
  return okUnknown;
}

// Leaves the token untouched when nothing matches, so Next can offer the same token to the
// following attempts.
bool Scanner::ScanOperatorToken(QStringView rest, bool with_words, Token& token) {
  int32_t len = 0;
  const TOperKind op = ScanOperator(rest, with_words, len);
  if (op == okUnknown) return false;
  token.kind = TokenKind::kOperator;
  token.op = op;
  token.length = len;
  return true;
}

// Takes the longest dotted name. If it is unknown, a DIV or MOD written without blanks may be part
// of it, so the name is tried again with that operator cut off. The length then follows the
// shorter name, and the remaining text is left for the next call.
bool Scanner::ScanFunction(Token& token) {
  const QStringView rest = text_.sliced(pos_);
  int32_t len = ScanDottedLen(rest, kFuncFirstChars, kFuncNextChars);
  if (len == 0) return false;
  QString name = rest.first(len).toString();
  TCustomFunction* func = parser_->FindFunc(name);
  if (!func) {
    QString cut = name;
    if (TCustomMathParser::ExtractDIVOPFromID(cut) && (func = parser_->FindFunc(cut))) {
      // The copy is renewed before the MOD attempt because the DIV attempt may have shortened it.
      name = cut;
    } else if (cut = name; TCustomMathParser::ExtractMODOPFromID(cut) && (func = parser_->FindFunc(cut))) {
      name = cut;
    } else {
      return false;
    }
    len = int32_t(name.size());
  }
  token.kind = TokenKind::kFunction;
  token.func = func;
  token.name = std::move(name);
  int32_t end = pos_ + len;
  int32_t after = end;
  while (after < text_.size() && IsBlank(text_[after]) && text_[after].unicode() != 0) ++after;
  // The brackets are optional, and blanks may precede them. For "f (1;2)" the group starts at 2
  // and is 5 long, so the inside starts at 3 with length 3 and the token is 7 long.
  if (after < text_.size() && text_[after] == u'(') {
    const int32_t group = ScanBracketsLen(text_.sliced(after), column_ + after);
    token.inner_pos = after + 1;
    token.inner_length = group - 2;
    end = after + group;
  }
  token.length = end - pos_;
  return true;
}

bool Scanner::ScanVariable(Token& token) {
  const QStringView rest = text_.sliced(pos_);
  const int32_t len = ScanDottedLen(rest, VarFirstChars, VarNextChars);
  if (len == 0) return false;
  QString name = rest.first(len).toString();
  Extended value = 0;
  // The value is looked up now and travels in the token, so a later change of the variable does
  // not reach a token already read.
  if (!parser_->FindVarEx(name, value)) {
    QString cut = name;
    if (TCustomMathParser::ExtractDIVOPFromID(cut) && parser_->FindVarEx(cut, value)) {
      name = cut;
    } else if (cut = name; TCustomMathParser::ExtractMODOPFromID(cut) && parser_->FindVarEx(cut, value)) {
      name = cut;
    } else {
      return false;
    }
  }
  token.kind = TokenKind::kVariable;
  // Must come before the move in the next line, which may leave name empty.
  token.length = int32_t(name.size());
  token.name = std::move(name);
  token.value = value;
  return true;
}

Token Scanner::Next() {
  const int32_t n = int32_t(text_.size());
  while (pos_ < n) {
    const char16_t c = text_[pos_].unicode();
    if (comment_start_ >= 0) {
      if (c == u'{') Fail(MsgCommentLevel(kMaxCommentLevel), Column(pos_));
      if (c == u'}') comment_start_ = -1;
      ++pos_;
      continue;
    }
    Token token;
    token.pos = pos_;
    // A null character is skipped without a token, and it also ends a run of white space.
    if (c == 0) {
      ++pos_;
      continue;
    }
    if (c <= 32) {
      int32_t end = pos_ + 1;
      while (end < n && text_[end].unicode() >= 1 && text_[end].unicode() <= 32) ++end;
      token.kind = TokenKind::kWhiteSpace;
      token.length = end - pos_;
      pos_ = end;
      return token;
    }
    switch (c) {
      case u'(': {
        const int32_t group = ScanBracketsLen(text_.sliced(pos_), Column(pos_));
        token.kind = TokenKind::kBracket;
        token.length = group;
        token.inner_pos = pos_ + 1;
        token.inner_length = group - 2;
        pos_ += group;
        return token;
      }
      case u')':
        Fail(MsgTooManyClosingBrackets(), Column(pos_));
      case u'{':
        // Keeps the position of the "{" so that a comment still open at the end of the text can be
        // reported there.
        comment_start_ = pos_++;
        continue;
      case u'}':
        Fail(MsgTooManyClosingComments(), Column(pos_));
      case kSuperTwo:
      case kSuperThree: {
        // A run of raised digits forms one exponent: "²³" gives the name "23" with the operator
        // okEXP, not two powers in a row.
        int32_t end = pos_;
        QString digits;
        while (end < n && (text_[end].unicode() == kSuperTwo || text_[end].unicode() == kSuperThree)) {
          digits.append(text_[end].unicode() == kSuperTwo ? u'2' : u'3');
          ++end;
        }
        token.kind = TokenKind::kSuperscript;
        token.op = okEXP;
        token.name = std::move(digits);
        token.length = end - pos_;
        pos_ = end;
        return token;
      }
      default:
        break;
    }
    const QStringView rest = text_.sliced(pos_);
    // Symbols come before numbers, so "-5" yields a minus token and then the number 5. Word
    // operators are held back here because they could be the start of a name.
    if (ScanOperatorToken(rest, false, token)) {
      pos_ += token.length;
      return token;
    }
    if (const int32_t len = ScanNrLen(rest, &token.value); len > 0) {
      token.kind = TokenKind::kNumber;
      token.length = len;
      pos_ += len;
      return token;
    }
    // The order decides who wins: a function hides a variable of the same name, and both hide DIV
    // or MOD at the start of the text.
    if (ScanFunction(token) || ScanVariable(token) || ScanOperatorToken(rest, true, token)) {
      pos_ += token.length;
      return token;
    }
    throw EParserInvalidExpression(MsgInvalidExpression(TrimRightBlanks(rest).toString()), Column(pos_));
  }
  if (comment_start_ >= 0) Fail(MsgClosingCommentMissing(), Column(comment_start_));
  // Once the text is used up, pos_ no longer moves, so further calls return this same empty token
  // at the end position.
  Token end;
  end.pos = n;
  return end;
}

}  // namespace formula::internal
