/*
 * Converts, pads, joins, searches, formats and wraps text, both as UTF-16 and as single-byte
 * strings, and keeps a sorted list of named values. The joining functions for UTF-16 text all end
 * in JoinLines, and the wrapping functions take their input from SplitLines. The printf-style
 * templates are handled by two parsers with one grammar: FormatChecked builds the text,
 * FormatDirectives only collects the arguments asked for. Text positions given to or returned by
 * the search and line functions are 1-based, with 0 for not found, while list indexes are 0-based
 * and a parameter called high is the last index included.
 */
#include "foundation/Utils.StrFct.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <utility>

#include <QtEndian>

#include "foundation/DateTime.h"
#include "foundation/FormatSettings.h"
#include "foundation/Stream.h"
#include "foundation/internal/CodePageTables.h"

namespace {

using foundation::internal::CodePage;

}  // namespace

// ---- Encodings ----

const TASCIIEncoding& OemEncoding() {
  static const TASCIIEncoding encoding;
  return encoding;
}

std::unique_ptr<TASCIIEncoding> OemCodePageEncoding() { return std::make_unique<TASCIIEncoding>(); }

std::unique_ptr<TANSIEncoding> AnsiCodePageEncoding() { return std::make_unique<TANSIEncoding>(); }

bool IsCodePageValid(int code_page) { return TEncoding::GetEncoding(code_page) != nullptr; }

QByteArray StrToOemStr(QStringView text) { return foundation::internal::Encode(text, CodePage::kCp858); }

QString OemStrToStr(QByteArrayView bytes) { return foundation::internal::Decode(bytes, CodePage::kCp858); }

QByteArray AnsiToOemStr(QByteArrayView ansi) {
  return foundation::internal::Encode(foundation::internal::Decode(ansi, CodePage::kCp1252), CodePage::kCp858);
}

QByteArray StrToAnsiStr(QStringView text) { return foundation::internal::Encode(text, CodePage::kCp1252); }

QString AnsiStrToStr(QByteArrayView ansi) { return foundation::internal::Decode(ansi, CodePage::kCp1252); }

int AnsiCharToByte(QChar ch) { return foundation::internal::EncodeChar(ch.unicode(), CodePage::kCp1252); }

QChar AnsiByteToChar(char byte) {
  // The cast comes first because char may be signed; a byte from 0x80 up would otherwise arrive as
  // a negative number.
  return QChar(foundation::internal::DecodeByte(static_cast<uint8_t>(byte), CodePage::kCp1252));
}

// ---- Helpers ----

namespace {

// Everything up to U+0020 counts as blank, so tabs, line breaks and other control characters at
// the end go too.
QString TrimRightStr(const QString& s) {
  qsizetype end = s.size();
  while (end > 0 && s[end - 1].unicode() <= ' ') --end;
  return end == s.size() ? s : s.left(end);
}

// Compares as unsigned char: where char is signed, bytes from 0x80 up would be below ' ' and
// accented letters at the end would be cut off.
AnsiString TrimRightAnsi(const AnsiString& s) {
  qsizetype end = s.size();
  while (end > 0 && static_cast<unsigned char>(s[end - 1]) <= ' ') --end;
  return end == s.size() ? s : s.left(end);
}

QString TrimStr(const QString& s) {
  qsizetype begin = 0;
  qsizetype end = s.size();
  while (begin < end && s[begin].unicode() <= ' ') ++begin;
  while (end > begin && s[end - 1].unicode() <= ' ') --end;
  return s.mid(begin, end - begin);
}

bool IsBreakChar(QChar ch) { return ch == u'\r' || ch == u'\n'; }

// Splits at CR, LF, CR LF (each one break); a final line without break counts, a final break adds
// no empty line; an empty text gives no lines.
QStringList SplitLines(const QString& text) {
  QStringList lines;
  const qsizetype size = text.size();
  qsizetype i = 0;
  while (i < size) {
    const qsizetype start = i;
    while (i < size && !IsBreakChar(text[i])) ++i;
    lines.append(text.mid(start, i - start));
    // Testing CR before LF makes CR LF one break. LF CR counts as two here, unlike in BreakEnd:
    // "a\n\rb" gives "a", "" and "b".
    if (i < size && text[i] == u'\r') ++i;
    if (i < size && text[i] == u'\n') ++i;
  }
  return lines;
}

// The end of the break that starts at 0-based index i (a CR LF or LF CR pair is one break).
qsizetype BreakEnd(QStringView s, qsizetype i) {
  const QChar ch = s[i];
  // Only two different break characters form a pair; two equal ones, such as LF LF, are two breaks
  // with an empty line between them.
  if (i + 1 < s.size() && IsBreakChar(s[i + 1]) && s[i + 1] != ch) return i + 2;
  return i + 1;
}

// The range test must come first, as the set is indexed by character code; a character above 255
// is never a member.
bool InSet(const TSysCharSet& set, QChar ch) { return ch.unicode() <= 255 && set.test(ch.unicode()); }

const QString kCRLF = QStringLiteral("\r\n");
const QString kBlank = QStringLiteral(" ");

}  // namespace

// ---- Padding and repetition ----

QString StringOfCharEx(QChar ch, int count) { return count <= 0 ? QString() : QString(count, ch); }

AnsiString AnsiStringOfCharEx(char ch, int count) { return count <= 0 ? AnsiString() : AnsiString(count, ch); }

QString Blanks(int count) { return StringOfCharEx(u' ', count); }

AnsiString AnsiBlanks(int count) { return AnsiStringOfCharEx(' ', count); }

// Takes no account of a sign: "-5" padded to 4 becomes "00-5". FormatChecked therefore pads the
// bare digits and puts the sign in front afterwards.
QString PadLeftZeros(const QString& s, int length) { return StringOfCharEx(u'0', length - int(s.size())) + s; }

AnsiString PadLeftZerosAnsi(const AnsiString& s, int length) {
  return AnsiStringOfCharEx('0', length - int(s.size())) + s;
}

// With right set the blanks go after the text, which aligns it to the left. A text that is already
// long enough is never cut.
QString PadStr(const QString& s, int length, bool right) {
  const QString blanks = Blanks(length - int(s.size()));
  return right ? s + blanks : blanks + s;
}

AnsiString PadAnsiStr(const AnsiString& s, int length, bool right) {
  const AnsiString blanks = AnsiBlanks(length - int(s.size()));
  return right ? s + blanks : blanks + s;
}

// ---- Joining ----

void JoinLines(QString& s, const QString& text, const QString& separator) {
  // An empty part leaves no trace, not even a separator: joining "a", "" and "b" with "," gives
  // "a,b".
  if (text.isEmpty()) return;
  if (s.isEmpty()) {
    s = text;
  } else {
    s += separator;
    s += text;
  }
}

QString JoinWith(const QString& a, const QString& b, const QString& separator) {
  QString result = a;
  JoinLines(result, b, separator);
  return result;
}

void JoinWithCRLF(QString& s, const QString& text) { JoinLines(s, text, kCRLF); }

void JoinBlank(QString& s, const QString& text) { JoinLines(s, text, kBlank); }

QString JoinCRLF(const QString& a, const QString& b) { return JoinWith(a, b, kCRLF); }

QString JoinWithBlank(const QString& a, const QString& b) { return JoinWith(a, b, kBlank); }

AnsiString JoinWithAnsi(const AnsiString& a, const AnsiString& b, const AnsiString& separator) {
  if (b.isEmpty()) return a;
  if (a.isEmpty()) return b;
  return a + separator + b;
}

void JoinCRLFAnsi(AnsiString& s, const AnsiString& text) { s = JoinWithAnsi(s, text, "\r\n"); }

void JoinBlankAnsiVar(AnsiString& s, const AnsiString& text) { s = JoinWithAnsi(s, text, " "); }

AnsiString JoinBlankAnsi(const AnsiString& a, const AnsiString& b) { return JoinWithAnsi(a, b, " "); }

void JoinArrayWith(QString& s, const QStringList& items, int high, const QString& separator) {
  // Clamping to the list size lets a caller pass a high beyond the end; a high of -1 or an empty
  // list joins nothing and leaves s as it was.
  const int last = std::min(high, int(items.size()) - 1);
  for (int i = 0; i <= last; ++i) JoinLines(s, items[i], separator);
}

void JoinArrayCRLFVar(QString& s, const QStringList& items, int high) { JoinArrayWith(s, items, high, kCRLF); }

void JoinArrayBlankVar(QString& s, const QStringList& items, int high) { JoinArrayWith(s, items, high, kBlank); }

QString JoinArray(const QStringList& items, int high, const QString& separator) {
  QString result;
  JoinArrayWith(result, items, high, separator);
  return result;
}

QString JoinArrayCRLF(const QStringList& items, int high) { return JoinArray(items, high, kCRLF); }

QString JoinArrayBlank(const QStringList& items, int high) { return JoinArray(items, high, kBlank); }

// ---- Searching ----

int PosStrEx(QStringView sub, QStringView s, int start) {
  if (start < 1) start = 1;
  // An empty search text is reported as not found, whereas indexOf would match it at the start
  // position.
  if (sub.isEmpty() || start > s.size()) return 0;
  // Converts between 1-based positions and 0-based indexes: "b" in "abcb" from 3 searches from
  // index 2, finds index 3 and returns 4. The -1 for no match becomes 0.
  return int(s.indexOf(sub, start - 1)) + 1;
}

int AnsiPosStrEx(QByteArrayView sub, QByteArrayView s, int start) {
  if (start < 1) start = 1;
  if (sub.isEmpty() || start > s.size()) return 0;
  return int(s.indexOf(sub, start - 1)) + 1;
}

int PosCharEx(QChar ch, QStringView s, int start) {
  if (start < 1) start = 1;
  if (start > s.size()) return 0;
  return int(s.indexOf(ch, start - 1)) + 1;
}

int AnsiPosCharEx(char ch, QByteArrayView s, int start) {
  if (start < 1) start = 1;
  if (start > s.size()) return 0;
  return int(s.indexOf(ch, start - 1)) + 1;
}

int PosCharFromEx(QChar ch, QStringView s, int start) { return PosCharEx(ch, s, start); }

int LastCharPos(QChar ch, QStringView s) { return int(s.lastIndexOf(ch)) + 1; }

int IndexOfTextInArray(const QString& s, const QStringList& items, int high) {
  const int last = std::min(high, int(items.size()) - 1);
  for (int i = 0; i <= last; ++i) {
    // Equality is decided by UserLocaleCompare, the same comparison that orders TNamedValuesR;
    // among several equal items the first index is returned.
    if (UserLocaleCompare(items[i], s, false) == 0) return i;
  }
  return -1;
}

bool TextInArray(const QString& s, const QStringList& items, int high) {
  return IndexOfTextInArray(s, items, high) >= 0;
}

QString ArrayItemOrEmpty(int index, const QStringList& items, int high) {
  // Both bounds are needed: high may be smaller than the list, or larger than what the list really
  // holds.
  if (index < 0 || index > high || index >= items.size()) return {};
  return items[index];
}

// ---- Other text operations ----

TSysCharSet MakeCharSet(std::string_view chars) {
  TSysCharSet set;
  // Without the cast a signed char from 0x80 up would turn into a huge index.
  for (char ch : chars) set.set(static_cast<unsigned char>(ch));
  return set;
}

QString ReplaceChar(const QString& s, QChar old_char, QChar new_char) {
  if (old_char == new_char || s.isEmpty()) return s;
  QString result = s;
  result.replace(old_char, new_char);
  return result;
}

void RemoveTrailingCRLF(QString& s) {
  // Removes one CR LF pair at most; a lone CR or LF at the end stays.
  if (s.endsWith(kCRLF)) s.chop(2);
}

QString RemoveCharsInSet(const QString& s, const TSysCharSet& set) {
  QString result;
  result.reserve(s.size());
  for (QChar ch : s) {
    if (!InSet(set, ch)) result.append(ch);
  }
  return result;
}

QString KeepCharsInSet(const QString& s, const TSysCharSet& set) {
  QString result;
  result.reserve(s.size());
  for (QChar ch : s) {
    if (InSet(set, ch)) result.append(ch);
  }
  return result;
}

QString FixDecimalSeparator(const QString& s) {
  // Searching from the end means that only the last comma or point is replaced; with a point as
  // the separator "1,5" becomes "1.5". A text with neither comes back unchanged.
  for (qsizetype i = s.size() - 1; i >= 0; --i) {
    if (s[i] == u',' || s[i] == u'.') {
      QString result = s;
      result[i] = ProgramFormatSettings().DecimalSeparator;
      return result;
    }
  }
  return s;
}

// Touches only A to Z, whose small letters lie 32 codes higher; accented letters pass through,
// independent of any locale.
QChar LowerCaseLatin(QChar ch) { return ch >= u'A' && ch <= u'Z' ? QChar(ch.unicode() + 32) : ch; }

bool IsIntStr(const QString& s) {
  int32_t value = 0;
  return TryStrToInt(s, value);
}

// Latin-1 maps each byte to exactly one character, so no byte is lost before the check.
bool IsIntAnsiStr(const AnsiString& s) { return IsIntStr(QString::fromLatin1(s)); }

namespace {

// Everything up to and including the first blank goes (a caption before the number).
QString AfterFirstBlank(const QString& s) {
  const qsizetype blank = s.indexOf(u' ');
  return blank < 0 ? s : s.mid(blank + 1);
}

}  // namespace

QStringList SplitDottedNumber(const QString& s) {
  // Empty parts are dropped, so "1..2." gives "1" and "2". Leading zeros stay, unlike in
  // NormalizeDottedNumber.
  QStringList parts = AfterFirstBlank(s).split(u'.', Qt::SkipEmptyParts);
  return parts;
}

QString NormalizeDottedNumber(const QString& s) {
  QString result;
  for (const QString& part : AfterFirstBlank(s).split(u'.', Qt::SkipEmptyParts)) {
    // The loop stops before the last character so that a part of zeros keeps one: "01.002.000"
    // becomes "1.2.0". Skipping empty parts guarantees that each part has a last character.
    qsizetype zeros = 0;
    while (zeros < part.size() - 1 && part[zeros] == u'0') ++zeros;
    JoinLines(result, part.mid(zeros), QStringLiteral("."));
  }
  return result;
}

QString ExpandYear(const QString& s) {
  if (s.isEmpty() || s.size() > 2) return s;
  for (QChar ch : s) {
    if (ch < u'0' || ch > u'9') return s;
  }
  const int value = s.toInt();
  // Two-digit years fall into a window of 100 years that starts 70 years before the current one.
  // In 2030 it starts at 1960: "60" stays 1960, while "59" gives 1959, lies before the start and
  // becomes 2059.
  const int window_start = DecodeDate(Now()).year - 70;
  int year = (window_start / 100) * 100 + value;
  if (year < window_start) year += 100;
  return QString::number(year);
}

QUuid NewGUID() { return QUuid::createUuid(); }

QString GUIDToStrEx(const QUuid& guid, bool without_braces) {
  return guid.toString(without_braces ? QUuid::WithoutBraces : QUuid::WithBraces).toUpper();
}

bool TryStrToGUIDEx(const QString& s, QUuid& guid) {
  // Only the two exact forms: QUuid alone would also take other spellings.
  const bool braced = s.size() == 38 && s.front() == u'{' && s.back() == u'}';
  if (!braced && s.size() != 36) return false;
  const QStringView body = braced ? QStringView(s).mid(1, 36) : QStringView(s);
  for (qsizetype i = 0; i < body.size(); ++i) {
    const bool dash_place = i == 8 || i == 13 || i == 18 || i == 23;
    const QChar ch = body[i];
    // Characters above 127 are replaced by 0, which is no hex digit. Narrowing them directly would
    // let U+0141 pass as 0x41, the letter A.
    if (dash_place ? ch != u'-' : !std::isxdigit(static_cast<unsigned char>(ch.unicode() <= 127 ? ch.unicode() : 0))) {
      return false;
    }
  }
  const QUuid parsed = QUuid::fromString(body);
  // A null QUuid means either a failed parse or the valid all-zero GUID, so the text itself has to
  // decide. The caller's guid is written only on success.
  if (parsed.isNull() && body != u"00000000-0000-0000-0000-000000000000") return false;
  guid = parsed;
  return true;
}

AnsiString XorScramble(const AnsiString& s, const AnsiString& key) {
  // Returning here also keeps the modulo below from dividing by zero.
  if (key.isEmpty()) return s;
  AnsiString result = s;
  for (qsizetype i = 0; i < result.size(); ++i) {
    const auto k = static_cast<unsigned char>(key[i % key.size()]);
    // The mask is the key byte plus the position, modulo 256, so a repeated key byte gives
    // changing masks: key byte 65 at index 2 gives 67. XOR undoes itself, so a second call with
    // the same key restores the input.
    result[i] = static_cast<char>(static_cast<unsigned char>(result[i]) ^ static_cast<unsigned char>((i + k) % 256));
  }
  return result;
}

// ---- SafeFormat ----

namespace {

// One pass over a printf-style template; nullopt on any error, so SafeFormat can fall back.
std::optional<QString> FormatChecked(const QString& format, const FormatArg* args, size_t count) {
  QString result;
  // Index of the argument the next directive takes. An explicit index moves it and later
  // directives go on from there: "%1:s %s" uses arguments 1 and 2.
  size_t next_arg = 0;
  const qsizetype size = format.size();
  qsizetype i = 0;
  const auto read_number = [&](int& value) {
    // digits or "*" (taken from the next integer argument)
    if (i < size && format[i] == u'*') {
      ++i;
      if (next_arg >= count || !std::holds_alternative<int64_t>(args[next_arg])) return false;
      // The clamp bounds the padding a "*" can ask for. A negative width then pads nothing, and a
      // negative precision is raised to 0 below.
      value = int(std::clamp<int64_t>(std::get<int64_t>(args[next_arg++]), -100000, 100000));
      return true;
    }
    // -1 stands for no digits at all, which the caller must be able to tell from an explicit 0.
    value = -1;
    // isDigit also accepts the digits of other scripts; their codes lie above '9', so the second
    // test leaves only ASCII.
    while (i < size && format[i].isDigit() && format[i].unicode() <= '9') {
      value = std::max(value, 0) * 10 + (format[i].unicode() - '0');
      // Checking after each digit keeps value far below the int limit, since it can reach 1000009
      // at most before the loop is left.
      if (value > 100000) return false;
      ++i;
    }
    return true;
  };
  while (i < size) {
    const QChar ch = format[i++];
    if (ch != u'%') {
      result.append(ch);
      continue;
    }
    if (i >= size) return std::nullopt;
    if (format[i] == u'%') {
      result.append(u'%');
      ++i;
      continue;
    }
    int number = -1;
    // Whether this number is an argument index or a width is known only once the next character
    // has been seen; a colon makes it an index and the width is read anew.
    if (!read_number(number)) return std::nullopt;
    if (i < size && format[i] == u':') {  // argument index
      // A colon without a number means argument 0, so "%:s" starts again at the first argument.
      if (number < 0) number = 0;
      next_arg = size_t(number);
      ++i;
      if (!read_number(number)) return std::nullopt;
    }
    bool left = false;
    if (i < size && format[i] == u'-') {
      left = true;
      ++i;
      if (!read_number(number)) return std::nullopt;
    }
    const int width = number;
    int precision = -1;
    if (i < size && format[i] == u'.') {
      ++i;
      if (!read_number(precision)) return std::nullopt;
      // A point without digits counts as precision 0, so "%.s" gives an empty text; a missing
      // point leaves -1, which selects the defaults below.
      if (precision < 0) precision = 0;
    }
    // Also catches an explicit index beyond the arguments, before args is read.
    if (i >= size || next_arg >= count) return std::nullopt;
    const char16_t type = QChar(format[i++]).toLower().unicode();
    const FormatArg& arg = args[next_arg++];
    QString text;
    switch (type) {
      case u'd':
      case u'u':
      case u'x': {
        if (!std::holds_alternative<int64_t>(arg)) return std::nullopt;
        const int64_t value = std::get<int64_t>(arg);
        // A negative 32-bit value shows as its unsigned 32-bit form, as the 32-bit integers of the templates do.
        const uint64_t unsigned_value = value < 0 && value >= INT32_MIN ? uint64_t(uint32_t(value)) : uint64_t(value);
        QString digits;
        if (type == u'd') {
          // Negating value + 1 and adding 1 as unsigned avoids the overflow that -value would have
          // for the smallest int64_t.
          digits = QString::number(value < 0 ? -(value + 1) + uint64_t(1) : uint64_t(value));
        } else {
          // The result is upper case for both x and X, as the type letter was folded before: -1
          // gives FFFFFFFF.
          digits = QString::number(unsigned_value, type == u'x' ? 16 : 10).toUpper();
        }
        // For integers the precision is the minimum number of digits, not counting the sign: -5
        // with "%.4d" gives "-0005".
        if (precision > digits.size()) digits = PadLeftZeros(digits, precision);
        text = (type == u'd' && value < 0 ? QStringLiteral("-") : QString()) + digits;
        break;
      }
      case u'e':
      case u'f':
      case u'g':
      case u'n':
      case u'm': {
        // No conversion between kinds takes place: an integer passed for a floating-point
        // directive makes the whole template fail.
        if (!std::holds_alternative<Extended>(arg)) return std::nullopt;
        const Extended value = std::get<Extended>(arg);
        const FormatSettings& settings = ProgramFormatSettings();
        // For e and g the precision of the template goes in as the third argument, 15 by default.
        // For f, n and m that one is fixed at 18 and the precision goes in as the fourth, by
        // default 2 or, for m, CurrencyDecimals.
        switch (type) {
          case u'e':
            text = FloatToStrF(value, ffExponent, precision < 0 ? 15 : precision, 3, settings);
            break;
          case u'f':
            text = FloatToStrF(value, ffFixed, 18, precision < 0 ? 2 : precision, settings);
            break;
          case u'g':
            text = FloatToStrF(value, ffGeneral, precision < 0 ? 15 : precision, 3, settings);
            break;
          case u'n':
            text = FloatToStrF(value, ffNumber, 18, precision < 0 ? 2 : precision, settings);
            break;
          default:
            text = FloatToStrF(value, ffCurrency, 18, precision < 0 ? settings.CurrencyDecimals : precision, settings);
            break;
        }
        break;
      }
      case u's': {
        if (!std::holds_alternative<QString>(arg)) return std::nullopt;
        text = std::get<QString>(arg);
        // For text the precision is a maximum length: "%.3s" with "abcdef" gives "abc".
        if (precision >= 0 && precision < text.size()) text.truncate(precision);
        break;
      }
      default:
        return std::nullopt;
    }
    // The width is only a minimum. A "-" puts the blanks after the text, so "%-5s" with "ab" gives
    // "ab" and three blanks.
    if (width > text.size()) text = PadStr(text, width, left);
    result += text;
  }
  return result;
}

}  // namespace

// On any error the template itself comes back, never a partly filled text. A caller that must
// notice the error uses TrySafeFormat instead.
QString SafeFormat(const QString& format, std::initializer_list<FormatArg> args) {
  return FormatChecked(format, args.begin(), args.size()).value_or(format);
}

QString SafeFormat(const QString& format, const std::vector<FormatArg>& args) {
  return FormatChecked(format, args.data(), args.size()).value_or(format);
}

std::optional<QString> TrySafeFormat(const QString& format, const std::vector<FormatArg>& args) {
  return FormatChecked(format, args.data(), args.size());
}

namespace {

// The arguments a template asks for, as (argument index, kind) with kind 'd', 'f' or 's'; nullopt
// when the template does not parse. Follows the grammar of FormatChecked.
std::optional<std::set<std::pair<size_t, char>>> FormatDirectives(const QString& format) {
  // A set, so an argument used twice with the same kind counts once and the order in the template
  // does not matter; its sorting is also what std::includes in FormatFitsTemplate relies on.
  std::set<std::pair<size_t, char>> directives;
  size_t next_arg = 0;
  const qsizetype size = format.size();
  qsizetype i = 0;
  const auto read_number = [&](int& value) {
    if (i < size && format[i] == u'*') {
      ++i;
      // A "*" uses up an integer argument of its own, so it is recorded like a directive of kind
      // 'd'.
      directives.emplace(next_arg++, 'd');
      value = 0;
      return;
    }
    value = -1;
    while (i < size && format[i].isDigit() && format[i].unicode() <= '9' && value <= 100000) {
      value = std::max(value, 0) * 10 + (format[i].unicode() - '0');
      ++i;
    }
  };
  while (i < size) {
    if (format[i++] != u'%') continue;
    if (i >= size) return std::nullopt;
    if (format[i] == u'%') {
      ++i;
      continue;
    }
    int number = -1;
    read_number(number);
    if (i < size && format[i] == u':') {
      next_arg = size_t(std::max(number, 0));
      ++i;
      read_number(number);
    }
    if (i < size && format[i] == u'-') {
      ++i;
      read_number(number);
    }
    if (i < size && format[i] == u'.') {
      ++i;
      read_number(number);
    }
    if (i >= size) return std::nullopt;
    char kind = 0;
    switch (QChar(format[i++]).toLower().unicode()) {
      case u'd':
      case u'u':
      case u'x':
        // Types that read the same alternative of FormatArg share one kind, so a template may use
        // x where the reference has d.
        kind = 'd';
        break;
      case u'e':
      case u'f':
      case u'g':
      case u'n':
      case u'm':
        kind = 'f';
        break;
      case u's':
        kind = 's';
        break;
      default:
        return std::nullopt;
    }
    directives.emplace(next_arg++, kind);
  }
  return directives;
}

}  // namespace

bool FormatFitsTemplate(const QString& format, const QString& reference) {
  const auto asked = FormatDirectives(format);
  const auto allowed = FormatDirectives(reference);
  if (!asked || !allowed) return false;
  // Every argument asked for must occur in the reference with the same kind, but some may be left
  // out. Against "%s %d" the format "%1:d" fits, while "%d" does not, because it reads argument 0
  // as an integer.
  return std::includes(allowed->begin(), allowed->end(), asked->begin(), asked->end());
}

// ---- Streams and bytes ----

AnsiString StreamToAnsiStr(Stream& stream) { return stream.ReadAll(); }

QByteArray StreamToBytes(Stream& stream) { return stream.ReadAll(); }

QString StreamToStrBOM(Stream& stream) { return AnsiBytesToStrBOM(StreamToAnsiStr(stream)); }

AnsiString StreamToAnsiStrBOM(Stream& stream) {
  const AnsiString bytes = StreamToAnsiStr(stream);
  // Bytes without a byte order mark are passed on untouched; only marked ones are decoded and
  // encoded again as 1252.
  if (DetectBOMKind(bytes) == 0) return bytes;
  return StrToAnsiStr(AnsiBytesToStrBOM(bytes));
}

void AnsiStrToStream(MemoryStream& stream, const AnsiString& s) {
  const int64_t position = stream.Position();
  stream.SetBytes(s);
  // The earlier position is restored but limited to the new size, so that shorter content does not
  // leave it beyond the end.
  stream.SetPosition(std::min<int64_t>(position, s.size()));
}

void StrToStreamUTF16(Stream& stream, QStringView s) {
  stream.SetSize(0);
  stream.SetPosition(0);
  if (s.isEmpty()) return;
  // No second mark is written when the text already starts with one, in either byte order. An
  // empty text has returned before and leaves the stream empty, without a mark.
  if (s.front() != QChar(0xFEFF) && s.front() != QChar(0xFFFE)) WriteWordToStream(stream, 0xFEFF);
  WriteStrToStream(stream, s);
}

void AppendAnsiToStream(Stream& stream, const AnsiString& s) { stream.WriteBytes(s); }

void AnsiStrToMemStream(Stream& stream, const AnsiString& s) { stream.WriteBytes(s); }

void WriteStrToStream(Stream& stream, QStringView s) { stream.WriteBytes(TEncoding::Unicode().GetBytes(s)); }

void WriteWordToStream(Stream& stream, uint16_t value) {
  char bytes[2];
  // Fixes the byte order whatever the machine uses: 0xFEFF is written as FF FE.
  qToLittleEndian<quint16>(value, bytes);
  stream.WriteBuffer(bytes, 2);
}

// A count of 0 makes CopyFrom copy the whole source from its start.
void CopyStreamReplace(Stream& dest, Stream& source) {
  // Emptying dest first leaves no tail of longer old content. The two must be different streams,
  // as this would otherwise discard the source.
  dest.SetSize(0);
  dest.SetPosition(0);
  dest.CopyFrom(source, 0);
}

// Takes the source first and the destination second, the reverse of CopyStreamReplace.
void CopyStreamAppend(Stream& source, Stream& dest) { dest.CopyFrom(source, 0); }

AnsiString BytesToAnsiStr(const QByteArray& bytes) { return bytes; }

// ---- Lines and positions ----

int NextLineBreak(QStringView s, int pos) {
  const int length = int(s.size());
  // The inner max keeps the upper bound at 1 for an empty text, since std::clamp requires that it
  // is not below the lower one. The loop then finds nothing and 1 is returned.
  pos = std::clamp(pos, 1, std::max(length, 1));
  for (int i = pos; i <= length; ++i) {
    if (IsBreakChar(s[i - 1])) return i;
  }
  return length + 1;
}

int NextLineStart(QStringView s, int pos) {
  const int at = NextLineBreak(s, pos);
  if (at > s.size()) return at;
  // BreakEnd gives the 0-based index after the break, and adding 1 makes it a position: in
  // "ab\r\ncd" from 1 the break is at 3, its end index is 4 and the result is 5, the "c".
  return int(BreakEnd(s, at - 1)) + 1;
}

int LineStart(QStringView s, int pos) {
  const qsizetype length = s.size();
  pos = std::clamp(pos, 1, int(length) + 1);
  qsizetype start = 0;  // 0-based
  qsizetype i = 0;
  // Walks from the start of the text rather than back from pos, because which break characters
  // form a pair depends on the ones before them.
  while (i < length && i < pos - 1) {
    if (IsBreakChar(s[i])) {
      const qsizetype end = BreakEnd(s, i);
      if (pos - 1 < end) return int(start) + 1;  // on the break that ends this line
      start = end;
      i = end;
    } else {
      ++i;
    }
  }
  return int(start) + 1;
}

void GetTextPosInfo(QStringView s, int pos, TTextPosInfo& info) {
  const qsizetype length = s.size();
  info = TTextPosInfo();
  info.Pos = pos;
  info.InText = pos >= 1 && pos <= length;
  // Below 1 only Pos and InText are set; Line and Col keep the defaults of TTextPosInfo.
  if (pos < 1) return;
  int line = 1;
  int64_t column = 0;
  qsizetype i = 0;  // 0-based index of the next character
  while (i < length && i < pos) {
    if (IsBreakChar(s[i])) {
      const qsizetype end = BreakEnd(s, i);
      if (pos - 1 < end) {  // on the break itself: it ends this line
        column += pos - i;
        i = pos;
        break;
      }
      ++line;
      column = 0;
      i = end;
    } else {
      ++column;
      ++i;
    }
  }
  // Beyond the end the column runs on as if the last line were longer: position 5 in "ab" gives
  // column 5.
  if (pos > length) column += pos - length;
  info.Line = line;
  info.Col = int(std::min<int64_t>(column, INT32_MAX));
}

// ---- Word wrapping ----

namespace {

const TSysCharSet& AnsiWrapBreaks() {
  static const TSysCharSet set = [] {
    TSysCharSet breaks = MakeCharSet(" !)+,-./:;?}");
    breaks.set(0xAD);  // soft hyphen
    return breaks;
  }();
  return set;
}

}  // namespace

std::unique_ptr<TAnsiStringList> WrapToAnsiLines(const QString& text, int width) {
  // A width below 1 is raised to 1, as the loop below would otherwise cut off nothing and never
  // end.
  const qsizetype n = std::max(width, 1);
  auto lines = std::make_unique<TAnsiStringList>();
  const TSysCharSet& breaks = AnsiWrapBreaks();
  for (QString source : SplitLines(TrimRightStr(text))) {
    source.replace(u'\t', u' ');
    // Encoding before wrapping makes the width count 1252 bytes, which is also how the break set
    // is indexed.
    AnsiString line = TrimRightAnsi(StrToAnsiStr(source));
    if (line.isEmpty()) {
      lines->Add(AnsiBlanks(int(n)));
      continue;
    }
    while (!line.isEmpty()) {
      if (line.size() <= n) {
        lines->Add(PadAnsiStr(line, int(n), true));
        break;
      }
      // When a blank follows directly after a full line, that blank is swallowed: "Hello world" at
      // width 5 gives "Hello" and "world".
      if (line[n] == ' ') {
        lines->Add(line.left(n));
        line.remove(0, n + 1);
        continue;
      }
      // Otherwise the cut comes after the last break character within the width, or at the full
      // width if there is none. "ab cdefgh" at width 6 gives "ab", padded to 6, and "cdefgh".
      qsizetype cut = n;
      for (qsizetype k = n - 1; k >= 0; --k) {
        if (breaks.test(static_cast<unsigned char>(line[k]))) {
          cut = k + 1;
          break;
        }
      }
      lines->Add(PadAnsiStr(line.left(cut), int(n), true));
      line.remove(0, cut);
    }
  }
  // Blank lines inside the text stay as rows of blanks; those at the end are removed.
  while (lines->Count() > 0 && TrimRightAnsi(lines->Strings(lines->Count() - 1)).isEmpty()) {
    lines->Delete(lines->Count() - 1);
  }
  return lines;
}

AnsiString WrapTextToStr(const QString& text, int width) {
  const std::unique_ptr<TAnsiStringList> lines = WrapToAnsiLines(text, width);
  return TrimRightAnsi(lines->Text());
}

void SplitFirstLine(QString& text, QString& rest, int width, bool trim, const TSysCharSet& break_set) {
  const qsizetype n = std::max(width, 1);
  QStringList lines = SplitLines(trim ? TrimRightStr(text) : text);
  if (lines.isEmpty()) {
    text.clear();
    rest.clear();
    return;
  }
  QString first = lines.takeFirst();
  // The remaining lines are joined again with CR LF, whatever breaks the text had.
  rest = lines.join(kCRLF);
  if (trim) rest = TrimRightStr(rest);
  if (first.size() > n) {
    // 1-based search start: n, or n + 1 when a breaking blank follows the first n characters
    qsizetype from = n;
    if (trim && first[n] == u' ' && InSet(break_set, u' ')) from = n + 1;
    qsizetype head = n;  // characters kept in the first line
    qsizetype tail = n;  // where the cut-off end starts
    for (qsizetype k = from; k >= 1; --k) {
      if (InSet(break_set, first[k - 1])) {
        // With trim the blank at the break belongs to neither part, otherwise it stays at the end
        // of the first line. tail is at least 1 either way, so repeated splitting of the rest
        // always gets shorter.
        head = (trim && first[k - 1] == u' ') ? k - 1 : k;
        tail = k;
        break;
      }
    }
    // The end must be taken before first is truncated. It becomes a line of its own in front of
    // the rest.
    rest = JoinWith(first.mid(tail), rest, kCRLF);
    first.truncate(head);
  }
  text = first;
}

void WrapText(const QString& text, int width, const TSysCharSet& break_set, QString& result, bool raw,
              bool trim_pieces) {
  const qsizetype n = std::max(width, 1);
  const auto finish_piece = [&](const QString& piece) {
    // trim_pieces takes precedence over raw and strips both sides; raw alone keeps every blank.
    if (trim_pieces) return TrimStr(piece);
    return raw ? piece : TrimRightStr(piece);
  };
  QStringList out;
  for (QString line : SplitLines(raw ? text : TrimRightStr(text))) {
    if (!raw) line = TrimRightStr(line);
    if (line.isEmpty()) {
      out.append(QString());
      continue;
    }
    while (line.size() > n) {
      qsizetype cut = n;
      if (!raw && line[n] == u' ' && InSet(break_set, u' ')) {
        // The piece takes one character more than the width, but that is a blank which
        // finish_piece strips again. In raw mode it would stay and make the piece too long, hence
        // the test for raw.
        cut = n + 1;
      } else {
        for (qsizetype k = n - 1; k >= 0; --k) {
          if (InSet(break_set, line[k])) {
            cut = k + 1;
            break;
          }
        }
      }
      out.append(finish_piece(line.left(cut)));
      line.remove(0, cut);
    }
    if (!line.isEmpty()) out.append(finish_piece(line));
  }
  // Raw output keeps empty lines at the end, yet a single final break is lost, because SplitLines
  // reports no line for it.
  if (raw) {
    result = out.join(kCRLF);
    return;
  }
  while (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
  result = TrimRightStr(out.join(kCRLF));
}

// ---- TNamedValuesR ----

bool TNamedValuesR::NamedValuesFind(const QString& name, int& index) const {
  int low = 0;
  int high = int(FNamedValues.size()) - 1;
  while (low <= high) {
    const int middle = low + (high - low) / 2;
    const int comparison = UserLocaleCompare(FNamedValues[middle].Name, name, false);
    if (comparison < 0) {
      low = middle + 1;
    } else if (comparison > 0) {
      high = middle - 1;
    } else {
      index = middle;
      return true;
    }
  }
  index = low;
  return false;
}

bool TNamedValuesR::NamedValuesExists(const QString& name) const {
  int index = 0;
  return NamedValuesFind(name, index);
}

QString TNamedValuesR::NamedValuesGet(const QString& name) const {
  int index = 0;
  // A missing name and an empty value look alike here; NamedValuesExists tells them apart.
  return NamedValuesFind(name, index) ? FNamedValues[index].Value : QString();
}

void TNamedValuesR::NamedValuesSet(const QString& name, const QString& value) {
  // With DeleteEmpties set, storing an empty value removes the entry, or does nothing if there is
  // none.
  if (DeleteEmpties && value.isEmpty()) {
    Delete(name);
    return;
  }
  int index = 0;
  if (NamedValuesFind(name, index)) {
    // Only the value is replaced; the name keeps the spelling it was first stored with.
    FNamedValues[index].Value = value;
  } else {
    FNamedValues.insert(FNamedValues.begin() + index, TNamedValue{name, value});
  }
}

void TNamedValuesR::Delete(const QString& name) {
  int index = 0;
  if (NamedValuesFind(name, index)) FNamedValues.erase(FNamedValues.begin() + index);
}
