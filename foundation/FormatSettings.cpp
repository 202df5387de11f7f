/*
 * Converts numbers to text and back under a set of locale settings: floating-point values and
 * currency amounts by way of decimal digits, integers directly. Formatting turns a value into a
 * Decimal, rounds it with RoundAt, then lays the digits out through a mask or one of the fixed
 * formats. Parsing runs the other way: ParseDecimal builds a Decimal, and DecimalToFloat or
 * DecimalToCurrency turns it into a value, while FileNumber keeps the digits themselves. Overloads
 * without a settings argument read one process-wide object, which SetProgramFormatSettings
 * replaces, so it should be set before the first conversion that depends on it.
 */
#include "foundation/FormatSettings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Exceptions.h"

namespace {

// Built on first use, so it also exists for calls made while other files' static objects are being
// initialized. It holds the German settings until someone assigns others.
FormatSettings& Program() {
  static FormatSettings settings = FormatSettings::German();
  return settings;
}

}  // namespace

FormatSettings FormatSettings::German() {
  // Only the name tables are filled below; separators, patterns and currency fields keep the
  // values a default-constructed FormatSettings has.
  FormatSettings fs;
  const char16_t* short_months[12] = {u"Jan", u"Feb", u"Mrz", u"Apr", u"Mai", u"Jun",
                                      u"Jul", u"Aug", u"Sep", u"Okt", u"Nov", u"Dez"};
  const char16_t* long_months[12] = {u"Januar", u"Februar", u"März",      u"April",   u"Mai",      u"Juni",
                                     u"Juli",   u"August",  u"September", u"Oktober", u"November", u"Dezember"};
  // Day tables begin with Sunday at index 0, here and in Invariant(), so an index means the same
  // day in both.
  const char16_t* short_days[7] = {u"So", u"Mo", u"Di", u"Mi", u"Do", u"Fr", u"Sa"};
  const char16_t* long_days[7] = {u"Sonntag",    u"Montag",  u"Dienstag", u"Mittwoch",
                                  u"Donnerstag", u"Freitag", u"Samstag"};
  for (int i = 0; i < 12; ++i) {
    fs.ShortMonthNames[i] = QString::fromUtf16(short_months[i]);
    fs.LongMonthNames[i] = QString::fromUtf16(long_months[i]);
  }
  for (int i = 0; i < 7; ++i) {
    fs.ShortDayNames[i] = QString::fromUtf16(short_days[i]);
    fs.LongDayNames[i] = QString::fromUtf16(long_days[i]);
  }
  return fs;
}

FormatSettings FormatSettings::Invariant() {
  FormatSettings fs;
  fs.DecimalSeparator = u'.';
  fs.ThousandSeparator = u',';
  fs.DateSeparator = u'/';
  fs.TimeSeparator = u':';
  fs.ShortDateFormat = QStringLiteral("MM/dd/yyyy");
  fs.LongDateFormat = QStringLiteral("dddd, dd MMMMM yyyy");
  fs.ShortTimeFormat = QStringLiteral("hh:nn");
  fs.LongTimeFormat = QStringLiteral("hh:nn:ss");
  // U+00A4 is the generic currency sign, tied to no country. With both format fields at 0 it
  // stands directly before the amount, and negative amounts go in parentheses.
  fs.CurrencyString = QString(QChar(0xA4));
  fs.CurrencyFormat = 0;
  fs.NegCurrFormat = 0;
  fs.CurrencyDecimals = 2;
  const char* short_months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const char* long_months[12] = {"January", "February", "March",     "April",   "May",      "June",
                                 "July",    "August",   "September", "October", "November", "December"};
  const char* short_days[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  const char* long_days[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  for (int i = 0; i < 12; ++i) {
    fs.ShortMonthNames[i] = QString::fromLatin1(short_months[i]);
    fs.LongMonthNames[i] = QString::fromLatin1(long_months[i]);
  }
  for (int i = 0; i < 7; ++i) {
    fs.ShortDayNames[i] = QString::fromLatin1(short_days[i]);
    fs.LongDayNames[i] = QString::fromLatin1(long_days[i]);
  }
  return fs;
}

// Hands out the shared object itself, not a copy: a reference kept by a caller shows the new
// values after SetProgramFormatSettings.
const FormatSettings& ProgramFormatSettings() { return Program(); }

// Assigns into the existing object, so references obtained earlier stay valid. The assignment
// takes no lock; concurrent readers have to be excluded by the caller.
void SetProgramFormatSettings(const FormatSettings& settings) { Program() = settings; }

namespace {

// A finite number as decimal digits: value = 0.d1d2d3... * 10^exponent. `digits` holds neither
// leading nor trailing zeros; empty digits mean zero.
struct Decimal {
  // Can be true while the digits are empty, for example after -0.001 was rounded to two decimals.
  // Code that writes a minus therefore tests IsZero() as well.
  bool negative = false;
  std::string digits;
  // Position of the decimal point relative to the first digit: 1234.5 is "12345" with exponent 4,
  // and 0.05 is "5" with exponent -1.
  int exponent = 0;
  [[nodiscard]] bool IsZero() const { return digits.empty(); }
};

// Restores the no-outer-zeros rule after digits were built or changed. Dropping a leading zero
// lowers the exponent, dropping a trailing one does not: "00120" with exponent 3 becomes "12" with
// exponent 1, still 1.2. The sign is left alone, even for zero.
void Normalize(Decimal& d) {
  const size_t lead = d.digits.find_first_not_of('0');
  if (lead == std::string::npos) {
    d.digits.clear();
    d.exponent = 0;
    return;
  }
  d.digits.erase(0, lead);
  d.exponent -= static_cast<int>(lead);
  d.digits.resize(d.digits.find_last_not_of('0') + 1);
}

// Requires a finite value. `significant` digits, correctly rounded from the binary value.
Decimal DecimalFromExtended(Extended value, int significant) {
  // Callers ask for 18 or 40 digits, which fit the buffer together with point and exponent.
  // `significant` must be at least 1, since one digit always stands before the point.
  Decimal d;
  // A negative zero compares as not less than zero, so it loses its sign here.
  d.negative = value < 0;
  char buffer[96];
  const std::to_chars_result r =
      std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, significant - 1);
  const std::string_view text(buffer, static_cast<size_t>(r.ptr - buffer));
  const size_t e = text.find('e');
  for (const char c : text.substr(0, e))
    if (c != '.') d.digits += c;
  size_t p = e + 1;
  const bool exp_negative = text[p] == '-';
  // The sign is skipped by hand because from_chars does not accept a leading '+'.
  if (text[p] == '-' || text[p] == '+') ++p;
  int exp10 = 0;
  std::from_chars(text.data() + p, text.data() + text.size(), exp10);
  // Scientific text has one digit before the point, Decimal has none, hence the extra 1: 1.25e+02
  // gives digits "125" and exponent 3.
  d.exponent = (exp_negative ? -exp10 : exp10) + 1;
  Normalize(d);
  return d;
}

// The raw value counts ten-thousandths, so the point sits four digits from the right. 12.5 has raw
// 125000: six digits, exponent 2, and Normalize shortens the digits to "125".
Decimal DecimalFromCurrency(Currency value) {
  Decimal d;
  const int64_t raw = value.Raw();
  d.negative = raw < 0;
  // Negating in unsigned arithmetic also covers the smallest int64_t, whose magnitude does not fit
  // the signed type.
  const uint64_t magnitude = raw < 0 ? uint64_t{0} - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
  d.digits = std::to_string(magnitude);
  d.exponent = static_cast<int>(d.digits.size()) - 4;
  Normalize(d);
  return d;
}

// Keeps the first `keep` digits, rounding half away from zero on the dropped ones.
void RoundAt(Decimal& d, int keep) {
  if (d.IsZero() || keep >= static_cast<int>(d.digits.size())) return;
  // The value lies below a tenth of the last place kept, so the first dropped digit is an implied
  // zero and the result is zero. With keep equal to 0 the first digit can still round up to 1.
  if (keep < 0) {
    d.digits.clear();
    d.exponent = 0;
    return;
  }
  // One digit decides, since anything from 5 upwards rounds up whatever follows. The digits are a
  // magnitude, so up means away from zero for both signs.
  const bool up = d.digits[static_cast<size_t>(keep)] >= '5';
  d.digits.resize(static_cast<size_t>(keep));
  if (up) {
    int i = keep - 1;
    while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') {
      d.digits[static_cast<size_t>(i)] = '0';
      --i;
    }
    // The carry ran through all kept digits: "996" cut to two digits becomes "00", then "100" with
    // the exponent one higher, and Normalize reduces it to "1". The same branch handles keep equal
    // to 0, where no digits are left.
    if (i < 0) {
      d.digits.insert(d.digits.begin(), '1');
      ++d.exponent;
    } else {
      ++d.digits[static_cast<size_t>(i)];
    }
  }
  Normalize(d);
}

// The exponent counts the digits before the point, so adding the decimals gives the digits to
// keep: 1.256 has exponent 1, two decimals keep three digits, and the result is 1.26.
void RoundToDecimals(Decimal& d, int decimals) { RoundAt(d, d.exponent + decimals); }

// Digits before the decimal point without leading zeros ("" for values below one).
std::string IntegerDigits(const Decimal& d) {
  if (d.exponent <= 0) return {};
  const size_t count = static_cast<size_t>(d.exponent);
  std::string s = d.digits.substr(0, count);
  // Fills in places the trimmed digits no longer show: "12" with exponent 4 yields "1200".
  s.append(count - s.size(), '0');
  return s;
}

// The first `count` digits after the decimal point.
std::string FractionDigits(const Decimal& d, int count) {
  std::string s;
  for (int j = 0; j < count; ++j) {
    // Negative for the zeros between the point and the first digit, and past the end for trimmed
    // trailing zeros; both read as '0'. For 0.05 with two places the indexes are -1 and 0, giving
    // "05". Nothing is rounded, so callers round first.
    const int p = d.exponent + j;
    s += (p >= 0 && p < static_cast<int>(d.digits.size())) ? d.digits[static_cast<size_t>(p)] : '0';
  }
  return s;
}

// Catches the values DecimalFromExtended cannot take. Masks, precision and settings have no
// influence on this text.
QString SpecialText(Extended value) {
  if (std::isnan(value)) return QStringLiteral("NAN");
  return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// ---- float-format masks

struct MaskToken {
  enum class Kind : uint8_t { kDigit, kPoint, kLiteral, kExponent };
  Kind kind = Kind::kLiteral;
  bool fraction = false;  // kDigit: placeholder after the decimal point
  QString text;           // kLiteral: the text; kExponent: the letter
  // Set by "E+", which writes a plus before non-negative exponents; "E-" writes only a minus.
  bool sign_always = false;
  // Number of zeros after the exponent sign in the mask, counted up to four; shorter exponents are
  // padded to this width.
  int exp_digits = 0;
};

struct MaskSection {
  // In mask order; RenderSection walks them once and fills the digits in as it meets the
  // placeholders.
  std::vector<MaskToken> tokens;
  // Set by a comma anywhere outside quotes in the section, not only between placeholders.
  bool thousands = false;
  bool scientific = false;
  int int_placeholders = 0;
  int int_min = 0;  // digits always written before the point
  int frac_placeholders = 0;
  int frac_min = 0;  // digits always written after the point
};

// Cuts a mask at semicolons outside quotes. The quotes stay in the section text because
// ParseSection needs them to recognize literals. At least one section is returned, possibly an
// empty one.
std::vector<QString> SplitSections(const QString& format) {
  std::vector<QString> sections(1);
  QChar quote;
  for (const QChar c : format) {
    if (!quote.isNull()) {
      // Only the character that opened the quote closes it, so an apostrophe inside double quotes
      // is ordinary text.
      if (c == quote) quote = QChar();
    } else if (c == u'"' || c == u'\'') {
      quote = c;
    } else if (c == u';') {
      // Three sections are the limit; the rest of the mask from the third semicolon on is ignored.
      if (sections.size() == 3) break;
      sections.emplace_back();
      continue;
    }
    sections.back() += c;
  }
  return sections;
}

// Turns one section into tokens and counts its placeholders in the same pass. Characters without a
// meaning at their position, such as a second point or a digit placeholder after the exponent,
// become literal text.
MaskSection ParseSection(const QString& section) {
  MaskSection m;
  bool seen_point = false;
  int first_int_zero = -1;
  const qsizetype n = section.size();
  auto add_literal = [&m](const QString& text) {
    if (!m.tokens.empty() && m.tokens.back().kind == MaskToken::Kind::kLiteral) {
      m.tokens.back().text += text;
      return;
    }
    MaskToken t;
    t.text = text;
    m.tokens.push_back(t);
  };
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = section[i];
    if (c == u'"' || c == u'\'') {
      const qsizetype close = section.indexOf(c, i + 1);
      // An unclosed quote extends to the end of the section. Setting i to the closing quote lets
      // the loop's increment step over it.
      const qsizetype end = close < 0 ? n : close;
      add_literal(section.mid(i + 1, end - i - 1));
      i = end;
    } else if ((c == u'0' || c == u'#') && !m.scientific) {
      MaskToken t;
      t.kind = MaskToken::Kind::kDigit;
      t.fraction = seen_point;
      if (seen_point) {
        ++m.frac_placeholders;
        // Remembers the position of the last '0', which makes any '#' before it mandatory too:
        // ".#0" always writes two decimals.
        if (c == u'0') m.frac_min = m.frac_placeholders;
      } else {
        if (c == u'0' && first_int_zero < 0) first_int_zero = m.int_placeholders;
        ++m.int_placeholders;
      }
      m.tokens.push_back(t);
    } else if (c == u'.' && !seen_point && !m.scientific) {
      seen_point = true;
      MaskToken t;
      t.kind = MaskToken::Kind::kPoint;
      m.tokens.push_back(t);
    } else if (c == u',') {
      // The comma produces no token, so its place in the mask does not show in the output.
      m.thousands = true;
    } else if ((c == u'E' || c == u'e') && !m.scientific && i + 1 < n &&
               (section[i + 1] == u'+' || section[i + 1] == u'-')) {
      MaskToken t;
      t.kind = MaskToken::Kind::kExponent;
      t.text = QString(c);
      t.sign_always = section[i + 1] == u'+';
      i += 2;
      while (i < n && section[i] == u'0' && t.exp_digits < 4) {
        ++t.exp_digits;
        ++i;
      }
      // The scan stopped one character past the exponent, and the loop will increment again.
      --i;
      m.scientific = true;
      m.tokens.push_back(t);
    } else {
      add_literal(QString(c));
    }
  }
  // Everything from the first '0' to the point is mandatory. In "#,##0" the first zero has index 3
  // of 4 placeholders, so one digit is always written; "0##" always writes three.
  m.int_min = first_int_zero < 0 ? 0 : m.int_placeholders - first_int_zero;
  return m;
}

void RoundForSection(const MaskSection& m, Decimal& d) {
  // An exponent mask fixes the number of significant digits, a plain mask the number of decimals.
  // The lower bound keeps one digit even when the mask has no placeholder.
  if (m.scientific)
    RoundAt(d, std::clamp(m.int_placeholders + m.frac_placeholders, 1, 18));
  else
    RoundToDecimals(d, m.frac_placeholders);
}

// "E-5", "e+05": the letter, "-" for a negative exponent ("+" too when `sign_always`), then at
// least `min_digits` digits.
QString ExponentText(QChar letter, int exponent, bool sign_always, int min_digits) {
  QString out(letter);
  if (exponent < 0)
    out += u'-';
  else if (sign_always)
    out += u'+';
  QString digits = QString::number(std::abs(exponent));
  if (digits.size() < min_digits) digits.prepend(QString(min_digits - digits.size(), u'0'));
  return out + digits;
}

// Writes the magnitude of an already rounded value through the section.
QString RenderSection(const MaskSection& m, const Decimal& d, const FormatSettings& settings) {
  // Expects RoundForSection to have run for this section; leftover digits would be cut off, not
  // rounded. The sign is the caller's business.
  std::string int_digits;
  std::string frac;
  int exponent = 0;
  if (m.scientific) {
    if (!d.IsZero()) {
      const size_t k = static_cast<size_t>(m.int_placeholders);
      int_digits = d.digits.substr(0, k);
      int_digits.append(k - int_digits.size(), '0');
      // All integer placeholders are filled with significant digits and the exponent makes up for
      // them. With "0.00E+00", 1234.5 is rounded to "123" with exponent 4, so "1" goes before the
      // point, "23" after it, and the exponent shown is 3.
      exponent = d.exponent - m.int_placeholders;
      frac = d.digits.size() > k ? d.digits.substr(k) : std::string();
    }
    // Brings the fraction to exactly the placeholder count, which the trimming loop below relies
    // on when it indexes from the end.
    frac.resize(static_cast<size_t>(m.frac_placeholders), '0');
  } else {
    int_digits = IntegerDigits(d);
    frac = FractionDigits(d, m.frac_placeholders);
  }
  if (static_cast<int>(int_digits.size()) < m.int_min)
    int_digits.insert(0, static_cast<size_t>(m.int_min) - int_digits.size(), '0');
  // Optional decimals disappear from the right while they are zero: "0.0##" shows 1.5 with one
  // decimal, though three digits were prepared.
  int frac_len = m.frac_placeholders;
  while (frac_len > m.frac_min && frac[static_cast<size_t>(frac_len - 1)] == '0') --frac_len;

  const int length = static_cast<int>(int_digits.size());
  QString out;
  // Positions count from the units digit, 0 upwards, so a separator follows positions 3, 6 and so
  // on: 1234567 is split after the 1 and after the 4.
  auto emit_digit = [&](int pos_from_right) {
    out += QLatin1Char(int_digits[static_cast<size_t>(length - 1 - pos_from_right)]);
    if (m.thousands && pos_from_right > 0 && pos_from_right % 3 == 0) out += settings.ThousandSeparator;
  };
  int int_index = 0;
  int frac_index = 0;
  for (const MaskToken& t : m.tokens) {
    switch (t.kind) {
      case MaskToken::Kind::kDigit:
        if (t.fraction) {
          if (frac_index < frac_len) out += QLatin1Char(frac[static_cast<size_t>(frac_index)]);
          ++frac_index;
        } else {
          const int pos = m.int_placeholders - 1 - int_index;
          // The first integer placeholder also takes the digits the mask has no room for. With
          // "00-00", 12345 writes "12" at the first placeholder and one digit at each of the
          // others, giving "123-45".
          if (int_index == 0) {
            for (int p = length - 1; p >= pos; --p) emit_digit(p);
          } else if (pos < length) {
            emit_digit(pos);
          }
          ++int_index;
        }
        break;
      case MaskToken::Kind::kPoint:
        // In a mask such as ".00" no placeholder would write the integer part, so it goes out just
        // before the point.
        if (m.int_placeholders == 0)
          for (int p = length - 1; p >= 0; --p) emit_digit(p);
        // No separator is written when all decimals were optional and zero: "0.##" shows 3 as "3".
        if (frac_len > 0) out += settings.DecimalSeparator;
        break;
      case MaskToken::Kind::kLiteral:
        out += t.text;
        break;
      case MaskToken::Kind::kExponent:
        out += ExponentText(t.text.front(), exponent, t.sign_always, t.exp_digits);
        break;
    }
  }
  return out;
}

QString GeneralText(Decimal d, int precision, int exp_digits, const FormatSettings& settings);

QString FormatDecimal(const QString& format, const Decimal& value, const FormatSettings& settings) {
  if (format.isEmpty()) return GeneralText(value, 15, 0, settings);
  const std::vector<QString> sections = SplitSections(format);
  // An empty section counts as absent, so "0.00;;" uses the first section for all values.
  auto has = [&sections](size_t i) { return sections.size() > i && !sections[i].isEmpty(); };
  // Section 0 is the default, 1 serves negative values and 2 zero.
  size_t index = 0;
  if (value.IsZero() && has(2))
    index = 2;
  else if (value.negative && !value.IsZero() && has(1))
    index = 1;
  MaskSection section = ParseSection(sections[index]);
  Decimal rounded = value;
  RoundForSection(section, rounded);
  // Rounding can turn a nonzero value into zero, which changes the section. With "0.00;(0.00)",
  // -0.004 starts in section 1, becomes zero and is written by section 0 as a plain zero.
  // `rounded` needs no second rounding for the new section because it is already zero.
  if (rounded.IsZero() && index != 2) {
    if (has(2)) {
      index = 2;
      section = ParseSection(sections[2]);
    } else if (index == 1) {
      index = 0;
      section = ParseSection(sections[0]);
    }
  }
  QString out;
  // A section for negative values has to bring its own minus or parentheses; only the default
  // section gets an automatic sign.
  if (index == 0 && rounded.negative && !rounded.IsZero()) out += u'-';
  out += RenderSection(section, rounded, settings);
  return out;
}

// ---- FloatToStrF formats

QString PlainDigits(const Decimal& d, int decimals, bool thousands, const FormatSettings& settings) {
  std::string int_digits = IntegerDigits(d);
  // Values below one have no integer digits, but a zero is still wanted before the separator.
  if (int_digits.empty()) int_digits.push_back('0');
  QString out;
  const int length = static_cast<int>(int_digits.size());
  for (int i = 0; i < length; ++i) {
    out += QLatin1Char(int_digits[static_cast<size_t>(i)]);
    const int pos_from_right = length - 1 - i;
    if (thousands && pos_from_right > 0 && pos_from_right % 3 == 0) out += settings.ThousandSeparator;
  }
  if (decimals > 0) {
    out += settings.DecimalSeparator;
    // Cuts or pads to `decimals` without rounding, so the Decimal must already be rounded.
    out += QLatin1String(FractionDigits(d, decimals));
  }
  return out;
}

// "d,dddE+xx" with exactly `precision` significant digits.
QString ScientificText(Decimal d, int precision, int exp_digits, const FormatSettings& settings) {
  // `precision` has to be at least 1, as digits[0] is read below; FloatToStrF clamps it,
  // CurrToStrF passes 18.
  RoundAt(d, precision);
  std::string digits = d.digits;
  // Puts back trailing zeros that Normalize removed, and gives zero its digits.
  digits.resize(static_cast<size_t>(precision), '0');
  QString out = d.negative && !d.IsZero() ? QStringLiteral("-") : QString();
  out += QLatin1Char(digits[0]);
  if (precision > 1) {
    out += settings.DecimalSeparator;
    out += QLatin1String(digits.substr(1));
  }
  // One digit stands before the point, so the exponent shown is one less than the Decimal's:
  // 1234.5 with three digits has exponent 4 and shows 1.23 with exponent 3.
  return out + ExponentText(u'E', d.IsZero() ? 0 : d.exponent - 1, true, exp_digits);
}

QString GeneralText(Decimal d, int precision, int exp_digits, const FormatSettings& settings) {
  RoundAt(d, precision);
  if (d.IsZero()) return QStringLiteral("0");
  QString out = d.negative ? QStringLiteral("-") : QString();
  // Plain notation is kept down to 0.00001, whose exponent is -4; 0.000001 becomes "1E-6". At the
  // upper end, a precision of 15 still writes 15 integer digits, while 10^15 turns into "1E15".
  if (d.exponent > precision || d.exponent < -4) {
    out += QLatin1Char(d.digits[0]);
    if (d.digits.size() > 1) {
      out += settings.DecimalSeparator;
      out += QLatin1String(d.digits.substr(1));
    }
    return out + ExponentText(u'E', d.exponent - 1, false, exp_digits);
  }
  // Shows exactly the digits present: "125" with exponent 1 needs two decimals. Whole numbers give
  // zero or less, hence the lower bound.
  const int decimals = std::max(0, static_cast<int>(d.digits.size()) - d.exponent);
  return out + PlainDigits(d, decimals, false, settings);
}

// `amount` is the magnitude without a minus. NegCurrFormat alone decides how minus or parentheses,
// currency string and blank are arranged; values outside 0 to 14 take the last form.
QString CurrencyText(const QString& amount, bool negative, const FormatSettings& settings) {
  const QString& sign = settings.CurrencyString;
  if (!negative) return PlaceCurrencySign(amount, sign, settings.CurrencyFormat);
  switch (settings.NegCurrFormat) {
    case 0:
      return u'(' + sign + amount + u')';
    case 1:
      return u'-' + sign + amount;
    case 2:
      return sign + u'-' + amount;
    case 3:
      return sign + amount + u'-';
    case 4:
      return u'(' + amount + sign + u')';
    case 5:
      return u'-' + amount + sign;
    case 6:
      return amount + u'-' + sign;
    case 7:
      return amount + sign + u'-';
    case 8:
      return u'-' + amount + u' ' + sign;
    case 9:
      return u'-' + sign + u' ' + amount;
    case 10:
      return amount + u' ' + sign + u'-';
    case 11:
      return sign + u' ' + amount + u'-';
    case 12:
      return sign + u' ' + u'-' + amount;
    case 13:
      return amount + u'-' + u' ' + sign;
    case 14:
      return u'(' + sign + u' ' + amount + u')';
    default:
      return u'(' + amount + u' ' + sign + u')';
  }
}

QString DecimalToStrF(Decimal d, TFloatFormat format, int precision, int digits, const FormatSettings& settings) {
  switch (format) {
    case ffGeneral:
      // `digits` changes meaning with the format: here and for ffExponent it is the minimum width
      // of the exponent, for the fixed forms the number of decimals.
      return GeneralText(d, precision, std::clamp(digits, 0, 4), settings);
    case ffExponent:
      return ScientificText(d, precision, std::clamp(digits, 0, 4), settings);
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
      // More integer digits than the precision allows cannot be shown honestly in fixed form;
      // GeneralText then switches to an exponent under the same condition.
      if (d.exponent > precision) return GeneralText(d, precision, 0, settings);
      const int decimals = std::clamp(digits, 0, 18);
      // Precision and decimals are applied in one rounding, the stricter one winning. 1234.567
      // with precision 5 and two decimals keeps five digits, 1234.6, and is written with a padding
      // zero as 1234.60.
      RoundAt(d, std::min(precision, d.exponent + decimals));
      const QString amount = PlainDigits(d, decimals, format != ffFixed, settings);
      // Determined after rounding, so -0.001 with two decimals is written without a minus.
      const bool negative = d.negative && !d.IsZero();
      if (format == ffCurrency) return CurrencyText(amount, negative, settings);
      return negative ? u'-' + amount : amount;
    }
  }
  // Reached only for an enum value outside the cases above.
  return {};
}

// ---- parsing

// Reads "[sign]digits[sep digits][(e|E)[sign]digits]" with blanks around; false for anything else.
// `other_separator`, when set, serves as the decimal separator as well.
bool ParseDecimal(QStringView text, QChar decimal_separator, Decimal& out, QChar other_separator = QChar()) {
  const QStringView s = text.trimmed();
  const qsizetype n = s.size();
  qsizetype i = 0;
  Decimal d;
  if (i < n && (s[i] == u'+' || s[i] == u'-')) d.negative = s[i++] == u'-';
  int mantissa_digits = 0;
  int int_digits = 0;
  while (i < n && s[i] >= u'0' && s[i] <= u'9') {
    // The comparison admits ASCII digits only, which is what makes the narrowing cast exact.
    d.digits += static_cast<char>(s[i++].unicode());
    ++mantissa_digits;
    ++int_digits;
  }
  if (i < n && (s[i] == decimal_separator || (!other_separator.isNull() && s[i] == other_separator))) {
    ++i;
    while (i < n && s[i] >= u'0' && s[i] <= u'9') {
      d.digits += static_cast<char>(s[i++].unicode());
      ++mantissa_digits;
    }
  }
  // ".5" and "5." pass, a lone separator does not.
  if (mantissa_digits == 0) return false;
  int64_t exponent = 0;
  if (i < n && (s[i] == u'e' || s[i] == u'E')) {
    ++i;
    bool exp_negative = false;
    if (i < n && (s[i] == u'+' || s[i] == u'-')) exp_negative = s[i++] == u'-';
    if (i == n || s[i] < u'0' || s[i] > u'9') return false;
    while (i < n && s[i] >= u'0' && s[i] <= u'9') {
      // Stops accumulating at seven digits, so a long exponent cannot overflow, while the loop
      // still consumes its remaining digits.
      if (exponent < 1000000) exponent = exponent * 10 + (s[i].unicode() - u'0');
      ++i;
    }
    if (exp_negative) exponent = -exponent;
  }
  if (i != n) return false;
  // Together with the capped exponent this keeps the sum below within int.
  if (int_digits > 1000000) return false;
  // "12.5e3" has two integer digits and exponent 3, so "125" gets exponent 5, which is 12500.
  d.exponent = static_cast<int>(int_digits + exponent);
  Normalize(d);
  // Written only on success; the caller's Decimal is untouched when parsing fails.
  out = d;
  return true;
}

// Returns false when the magnitude is too large for Float, leaving `value` unchanged; magnitudes
// too small become zero and count as success.
template <typename Float>
bool DecimalToFloat(const Decimal& d, Float& value) {
  if (d.IsZero()) {
    // Keeps the sign of a typed "-0".
    value = d.negative ? -Float(0) : Float(0);
    return true;
  }
  if (d.exponent > 10000) return false;
  if (d.exponent < -10000) {
    value = 0;  // far below the smallest denormal: underflows to zero
    return true;
  }
  // Always uses '.', because from_chars ignores locales. It rounds once, directly to the target
  // type.
  const std::string text = "0." + d.digits + "e" + std::to_string(d.exponent);
  Float result{};
  const std::from_chars_result r = std::from_chars(text.data(), text.data() + text.size(), result);
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars reports the same error for too large and too small, so the exponent has to tell
    // them apart.
    if (d.exponent > 0) return false;
    result = 0;  // underflow
  } else if (r.ec != std::errc() || !std::isfinite(result)) {
    return false;
  }
  value = d.negative ? -result : result;
  return true;
}

// Accepts an optional sign and decimal digits, or hexadecimal ones after '$' or "0x". Blanks are
// rejected. `value` is written only on success.
bool ParseInteger(const QString& text, int64_t min, int64_t max, int64_t& value) {
  const qsizetype n = text.size();
  qsizetype i = 0;
  bool negative = false;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  int base = 10;
  if (i < n && text[i] == u'$') {
    base = 16;
    ++i;
  } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }
  if (i == n) return false;
  // Wider than the result, so that the magnitude of the smallest int64_t, 2^63, can be held before
  // the sign is applied.
  unsigned __int128 magnitude = 0;
  for (; i < n; ++i) {
    const char16_t c = text[i].unicode();
    int digit = -1;
    if (c >= u'0' && c <= u'9')
      digit = c - u'0';
    else if (base == 16 && c >= u'a' && c <= u'f')
      digit = c - u'a' + 10;
    else if (base == 16 && c >= u'A' && c <= u'F')
      digit = c - u'A' + 10;
    if (digit < 0) return false;
    magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    // Checked at each digit, so even very long input cannot overflow the 128 bits.
    if (magnitude > (static_cast<unsigned __int128>(1) << 64)) return false;
  }
  // Hexadecimal text is a magnitude, not a bit pattern: "$FFFFFFFF" means 4294967295 and falls
  // outside a 32-bit range.
  const __int128 signed_value = negative ? -static_cast<__int128>(magnitude) : static_cast<__int128>(magnitude);
  if (signed_value < min || signed_value > max) return false;
  value = static_cast<int64_t>(signed_value);
  return true;
}

// Exact decimal to ten-thousandths, ties to even; false outside the currency range.
bool DecimalToCurrency(const Decimal& d, Currency& value) {
  if (d.IsZero()) {
    value = Currency();
    return true;
  }
  const int length = static_cast<int>(d.digits.size());
  const int kept = d.exponent + 4;  // digits that land before the fourth decimal
  // Twenty digits mean at least 10^19 ten-thousandths, more than int64_t holds. Returning here
  // also bounds the padding loop.
  if (kept > 19) return false;
  __int128 raw = 0;
  for (int i = 0; i < std::min(kept, length); ++i) raw = raw * 10 + (d.digits[static_cast<size_t>(i)] - '0');
  // Replaces trimmed trailing zeros: for 1200 the digits "12" are followed by six zeros, giving
  // raw 12000000.
  for (int i = length; i < kept; ++i) raw *= 10;
  if (kept >= 0 && kept < length) {
    const char first = d.digits[static_cast<size_t>(kept)];
    const bool more = kept + 1 < length;  // the digits have no trailing zeros
    // An exact half goes to the even neighbour: 0.00015 has raw 1 and becomes 0.0002, while
    // 0.00005 has raw 0 and stays zero. Any further digit puts the value above the half.
    if (first > '5' || (first == '5' && (more || raw % 2 != 0))) ++raw;
  }
  if (d.negative) raw = -raw;
  // The limits are symmetric, so the smallest int64_t is refused although it could be stored.
  if (raw > std::numeric_limits<int64_t>::max() || raw < -std::numeric_limits<int64_t>::max()) return false;
  value = Currency::FromRaw(static_cast<int64_t>(raw));
  return true;
}

}  // namespace

QString FormatFloat(const QString& format, Extended value, const FormatSettings& settings) {
  if (!std::isfinite(value)) return SpecialText(value);
  // Rounding happens twice, to 18 significant digits here and to the mask's places later. A value
  // a hair below a half can therefore reach the mask as a half and be rounded up.
  return FormatDecimal(format, DecimalFromExtended(value, 18), settings);
}

QString FormatFloat(const QString& format, Extended value) {
  return FormatFloat(format, value, ProgramFormatSettings());
}

QString FormatCurr(const QString& format, Currency value, const FormatSettings& settings) {
  // FormatDecimal would cut an empty mask to 15 digits; CurrToStr keeps all digits of an amount.
  if (format.isEmpty()) return CurrToStr(value, settings);
  return FormatDecimal(format, DecimalFromCurrency(value), settings);
}

QString FormatCurr(const QString& format, Currency value) { return FormatCurr(format, value, ProgramFormatSettings()); }

QString FloatToStr(Extended value, const FormatSettings& settings) {
  return FloatToStrF(value, ffGeneral, 15, 0, settings);
}

QString FloatToStr(Extended value) { return FloatToStr(value, ProgramFormatSettings()); }

QString FloatToStrF(Extended value, TFloatFormat format, int precision, int digits, const FormatSettings& settings) {
  if (!std::isfinite(value)) return SpecialText(value);
  // The lower bound matters to ScientificText, which reads the first digit unconditionally.
  precision = std::clamp(precision, 1, 18);
  // The general and exponent forms round half away from zero on the (practically) exact expansion;
  // the fixed forms on 18 digits, like the masks.
  const int significant = (format == ffGeneral || format == ffExponent) ? 40 : 18;
  return DecimalToStrF(DecimalFromExtended(value, significant), format, precision, digits, settings);
}

QString FloatToStrF(Extended value, TFloatFormat format, int precision, int digits) {
  return FloatToStrF(value, format, precision, digits, ProgramFormatSettings());
}

QString CurrToStr(Currency value, const FormatSettings& settings) { return CurrToStrF(value, ffGeneral, 0, settings); }

QString CurrToStr(Currency value) { return CurrToStr(value, ProgramFormatSettings()); }

QString CurrToStrF(Currency value, TFloatFormat format, int digits, const FormatSettings& settings) {
  // An int64_t has at most 19 digits, so with 19 the precision never shortens an amount. The
  // exponent form is limited to 18.
  return DecimalToStrF(DecimalFromCurrency(value), format, format == ffExponent ? 18 : 19, digits, settings);
}

QString CurrToStrF(Currency value, TFloatFormat format, int digits) {
  return CurrToStrF(value, format, digits, ProgramFormatSettings());
}

// Also used by CurrencyText for non-negative amounts. Values other than 0 to 2 put the sign last,
// after a blank.
QString PlaceCurrencySign(const QString& number, const QString& sign, int format) {
  switch (format) {
    case 0:
      return sign + number;
    case 1:
      return number + sign;
    case 2:
      return sign + u' ' + number;
    default:
      return number + u' ' + sign;
  }
}

// Also raised for failed currency conversions. The wording is German whatever the settings are.
void ThrowInvalidFloat(const QString& text) {
  throw EConvertError(QStringLiteral("'%1' ist kein gültiger Gleitkommawert").arg(text));
}

void ThrowInvalidInteger(const QString& text) {
  throw EConvertError(QStringLiteral("'%1' ist kein gültiger Integerwert").arg(text));
}

// Group separators are not accepted here; TypedNumberText removes them for typed input. On failure
// `value` keeps what it held.
bool TryStrToFloat(const QString& text, Extended& value, const FormatSettings& settings) {
  Decimal d;
  return ParseDecimal(text, settings.DecimalSeparator, d) && DecimalToFloat(d, value);
}

bool TryStrToFloat(const QString& text, Extended& value) { return TryStrToFloat(text, value, ProgramFormatSettings()); }

// Converts straight to double instead of going through Extended, which avoids a second rounding.
bool TryStrToFloat(const QString& text, double& value, const FormatSettings& settings) {
  Decimal d;
  return ParseDecimal(text, settings.DecimalSeparator, d) && DecimalToFloat(d, value);
}

bool TryStrToFloat(const QString& text, double& value) { return TryStrToFloat(text, value, ProgramFormatSettings()); }

Extended StrToFloat(const QString& text, const FormatSettings& settings) {
  Extended value = 0;
  if (!TryStrToFloat(text, value, settings)) ThrowInvalidFloat(text);
  return value;
}

Extended StrToFloat(const QString& text) { return StrToFloat(text, ProgramFormatSettings()); }

// Digits past the fourth decimal are rounded with ties to even, unlike FileNumber::ToCurrency,
// which rounds halves away from zero.
bool TryStrToCurr(const QString& text, Currency& value, const FormatSettings& settings) {
  Decimal d;
  return ParseDecimal(text, settings.DecimalSeparator, d) && DecimalToCurrency(d, value);
}

bool TryStrToCurr(const QString& text, Currency& value) { return TryStrToCurr(text, value, ProgramFormatSettings()); }

Currency StrToCurr(const QString& text, const FormatSettings& settings) {
  Currency value;
  if (!TryStrToCurr(text, value, settings)) ThrowInvalidFloat(text);
  return value;
}

Currency StrToCurr(const QString& text) { return StrToCurr(text, ProgramFormatSettings()); }

// ---- numbers of files

FileNumber::FileNumber(QStringView text) : FileNumber(text, u'.', u',') {}

FileNumber::FileNumber(QStringView text, QChar decimal_separator) : FileNumber(text, decimal_separator, QChar()) {}

// The other constructors end up here. With both '.' and ',' given, either one is the decimal
// separator, so "1,234" is a little over one, and text containing both is no number.
FileNumber::FileNumber(QStringView text, QChar decimal_separator, QChar other_separator)
    : text_(text.trimmed().toString()) {
  Decimal d;
  is_number_ = ParseDecimal(text, decimal_separator, d, other_separator);
  if (!is_number_) return;
  digits_ = std::move(d.digits);
  exponent_ = d.exponent;
  negative_ = d.negative;
}

int FileNumber::Places() const {
  if (!is_number_) return 0;
  // Counts significant decimals only: "12.50" is stored as "125" with exponent 2 and has one
  // place.
  return std::max(0, static_cast<int>(digits_.size()) - exponent_);
}

std::optional<Currency> FileNumber::ToCurrency(int places) const {
  if (!is_number_) return std::nullopt;
  if (digits_.empty()) return Currency();
  // Currency stores four decimals, so more places cannot be kept.
  places = std::clamp(places, 0, 4);
  const int length = static_cast<int>(digits_.size());
  const int kept = exponent_ + places;  // digits that land before the last place kept
  if (kept > 19) return std::nullopt;   // 10^19 ten-thousandths and more: beyond any amount
  // 128 bits leave room for 19 digits plus the scaling by up to 10^4 below, so the range check can
  // wait until the end.
  __int128 raw = 0;
  for (int i = 0; i < std::min(kept, length); ++i) raw = raw * 10 + (digits_[static_cast<size_t>(i)] - '0');
  for (int i = std::max(length, 0); i < kept; ++i) raw *= 10;
  // The first digit dropped decides, half away from zero; a value below half the last place is 0.
  if (kept >= 0 && kept < length && digits_[static_cast<size_t>(kept)] >= '5') ++raw;
  // Scales from the chosen place to ten-thousandths. For 12.345 with two places, raw is 1234,
  // rounded to 1235, then 123500, which is 12.35.
  for (int i = places; i < 4; ++i) raw *= 10;
  if (raw > std::numeric_limits<int64_t>::max()) return std::nullopt;
  return Currency::FromRaw(static_cast<int64_t>(negative_ ? -raw : raw));
}

QString FileNumber::ToText(int min_places, const FormatSettings& settings) const {
  if (!is_number_) return {};
  constexpr int kMaxDigits = 40;
  // `min_places` only adds zeros; existing decimals are never rounded away.
  const int places = std::max(Places(), std::max(min_places, 0));
  // Something like "1e500" would turn into a long run of zeros, so the trimmed source text is
  // returned, without the separator of the settings.
  if (exponent_ > kMaxDigits || places > kMaxDigits) return text_;
  QString text;
  if (negative_ && !digits_.empty()) text += u'-';
  const int length = static_cast<int>(digits_.size());
  const auto digit = [&](int i) {
    return QChar(i >= 0 && i < length ? static_cast<char16_t>(digits_[static_cast<size_t>(i)]) : u'0');
  };
  if (exponent_ <= 0) text += u'0';
  for (int i = 0; i < exponent_; ++i) text += digit(i);
  if (places > 0) {
    text += settings.DecimalSeparator;
    // For small values the index starts below zero and digit() supplies the zeros: 0.05 has
    // exponent -1 and yields "05".
    for (int i = 0; i < places; ++i) text += digit(exponent_ + i);
  }
  return text;
}

// Prepares typed input for the parser by removing one trailing currency sign and the group
// separators. Groups that are not well formed are left in place, so the parser rejects the text
// instead of reading a different number.
QString TypedNumberText(const QString& text, const FormatSettings& settings) {
  QString number = text.trimmed();
  // The euro sign is accepted even if the settings name another currency.
  for (const QString& sign : {settings.CurrencyString, QStringLiteral("€")}) {
    if (!sign.isEmpty() && number.endsWith(sign)) {
      number = number.chopped(sign.size()).trimmed();
      if (number.isEmpty()) return text.trimmed();  // a sign alone is no number (and no empty entry)
      break;
    }
  }
  const QChar group = settings.ThousandSeparator;
  // If both separators are the same character, groups cannot be told from decimals, so nothing is
  // removed.
  if (group.isNull() || group == settings.DecimalSeparator || !number.contains(group)) return number;
  // The integer digits run from after the sign to the decimal separator or the exponent.
  qsizetype begin = number.startsWith(u'+') || number.startsWith(u'-') ? 1 : 0;
  qsizetype end = begin;
  while (end < number.size() && number.at(end) != settings.DecimalSeparator && number.at(end) != u'e' &&
         number.at(end) != u'E')
    ++end;
  if (number.indexOf(group, end) >= 0) return number;  // a separator among the decimals
  // Groups of three behind a lead of one to three digits.
  qsizetype digits = 0;
  bool first_group = true;
  for (qsizetype i = begin; i < end; ++i) {
    const QChar c = number.at(i);
    if (c == group) {
      // The first group may have one to three digits, later ones exactly three: "12.34.567" is
      // returned unchanged when '.' groups.
      if (digits == 0 || digits > 3 || (!first_group && digits != 3)) return number;
      first_group = false;
      digits = 0;
    } else if (c.isDigit()) {
      ++digits;
    } else {
      return number;
    }
  }
  // The last group has no separator behind it and is checked here. With '.' as group separator,
  // "1.50" keeps its point and fails to parse, rather than becoming 150.
  if (digits != 3) return number;
  QString plain = number.left(end);
  plain.remove(group);
  return plain + number.mid(end);
}

Extended TypedStrToFloat(const QString& text, const FormatSettings& settings) {
  // An error message shows the text after stripping, not the text as typed.
  return StrToFloat(TypedNumberText(text, settings), settings);
}

FileNumber TypedStrToNumber(const QString& text, const FormatSettings& settings) {
  const QString plain = TypedNumberText(text, settings);
  // Only the decimal separator of the settings counts here; the one-argument constructor would
  // also take the other of '.' and ','.
  FileNumber number(plain, settings.DecimalSeparator);
  if (!number.IsNumber()) ThrowInvalidFloat(plain);
  return number;
}

// A sample of input that TypedNumberText and the parser understand, such as "1.234,50" with
// German-style separators.
QString NumberExample(const FormatSettings& settings) {
  QString example = QStringLiteral("1");
  if (!settings.ThousandSeparator.isNull()) example += settings.ThousandSeparator;
  return example + QStringLiteral("234") + settings.DecimalSeparator + QStringLiteral("50");
}

QString IntToStr(int64_t value) { return QString::number(value); }

bool TryStrToInt(const QString& text, int32_t& value) {
  int64_t v = 0;
  // Parsed in 64 bits against the 32-bit limits, so the narrowing cast below cannot lose anything.
  if (!ParseInteger(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), v)) return false;
  value = static_cast<int32_t>(v);
  return true;
}

int32_t StrToInt(const QString& text) {
  int32_t value = 0;
  if (!TryStrToInt(text, value)) ThrowInvalidInteger(text);
  return value;
}

bool TryStrToInt64(const QString& text, int64_t& value) {
  return ParseInteger(text, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), value);
}

int64_t StrToInt64(const QString& text) {
  int64_t value = 0;
  if (!TryStrToInt64(text, value)) ThrowInvalidInteger(text);
  return value;
}
