/*
 * Converts numbers, dates, times and codes to fixed-width column text and back, and puts that text
 * at the columns a field table assigns. When writing, a record starts as its type text plus
 * blanks; each setter fetches the field's spec, formats the value and overwrites its columns. A
 * number or code that does not fit leaves blanks and returns a fault carrying the refused text.
 * When reading, a view cuts the columns out of a line and passes them to the parse functions,
 * which answer unreadable numbers with nothing and unreadable dates or times with 0.
 */
#include "gaeb/internal/Gaeb90Fields.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <string>

#include "foundation/FormatSettings.h"
#include "foundation/Utils.MathFct.h"
#include "foundation/Utils.StrFct.h"

namespace gaeb::internal {

namespace {

// Values inside the file never follow the user's settings.
const FormatSettings& FileNumberSettings() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const FormatSettings settings = FormatSettings::Invariant();
  return settings;
}

// 10^0 .. 10^18, exact in long double.
constexpr int kMaxNumberDigits = 18;
// Entry n holds 10^n, so a count of digits or decimals is used directly as the index and must not
// exceed 18.
constexpr auto kPowersOfTen = [] {
  std::array<Extended, kMaxNumberDigits + 1> powers{};
  Extended p = 1;
  for (Extended& power : powers) {
    power = p;
    p *= 10;
  }
  return powers;
}();

// ASCII digits only: the parsers subtract '0' and convert to Latin-1, which would go wrong with
// digits of other scripts.
bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool IsBlank(QChar c) { return c.unicode() <= u' '; }  // what trimming removes, tabs and controls included

// Like Trim and Slice, this returns a view into the caller's characters, valid only as long as
// they are.
QStringView TrimRight(QStringView s) {
  while (!s.isEmpty() && IsBlank(s.back())) s.chop(1);
  return s;
}

QStringView Trim(QStringView s) {
  s = TrimRight(s);
  while (!s.isEmpty() && IsBlank(s.front())) s = s.sliced(1);
  return s;
}

// An empty view passes too. ParseGaeb90Number relies on that for a blank integer or decimal part;
// whoever needs a digit tests for emptiness first.
bool AllDigits(QStringView s) {
  for (QChar c : s) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

// Characters `from` (0-based) .. `from + count - 1` of `s` as far as it reaches.
QStringView Slice(QStringView s, qsizetype from, qsizetype count) {
  // sliced() demands a range inside the text, so both ends are clamped here. With 10 characters,
  // from 8 and count 5 give the last two, and from 10 gives an empty view; a record cut short thus
  // reads as blank columns.
  if (from >= s.size() || count <= 0) return {};
  return s.sliced(from, std::min(count, s.size() - from));
}

// A whole number of 1..2 digits after trimming; -1 otherwise.
int SmallNumber(QStringView s) {
  // " 7" and "07" both give 7, while "", "1a" and "123" give -1.
  s = Trim(s);
  if (s.isEmpty() || s.size() > 2 || !AllDigits(s)) return -1;
  return s.size() == 1 ? s[0].unicode() - u'0' : (s[0].unicode() - u'0') * 10 + (s[1].unicode() - u'0');
}

// Dates the program can write: 0001-01-01 .. 9999-12-31 in days since 1899-12-30.
constexpr double kFirstDate = -693593.0;
// Exclusive bound: 9999-12-31 is day 2958465, and times during that day carry a fraction that must
// still pass.
constexpr double kEndOfLastDate = 2958466.0;

bool IsWritableDate(std::optional<TDateTime> value) {
  return value && std::isfinite(*value) && *value >= kFirstDate && *value < kEndOfLastDate;
}

// Keeps just the last two digits, 7 as "07" and 123 as "23". The value must not be negative, or
// the characters would fall below '0'.
QString TwoDigits(int value) {
  const QChar digits[] = {QChar(u'0' + value / 10 % 10), QChar(u'0' + value % 10)};
  return QString(digits, 2);
}

}  // namespace

// ---- Numbers ----------------------------------------------------------------------------------------

Gaeb90Number FormatGaeb90Number(std::optional<Extended> value, int digits, int decimals, bool is_signed) {
  // The limit of 18 digits keeps the scaled integer within long long and both counts inside the
  // table of powers.
  assert(digits >= 1 && decimals >= 0 && digits + decimals <= kMaxNumberDigits);
  const int width = (is_signed ? 1 : 0) + digits + decimals;
  // A missing value is blanks over the full width, sign column included, and no fault; zero is
  // written as digits instead.
  if (!value) return {Blanks(width), std::nullopt};
  if (!std::isfinite(*value)) return {FormatFloat(QString(), *value, FileNumberSettings()), Gaeb90Fault::kNotFinite};

  // Rounded on the decimal value first: 1.005 is stored just below 1.005 and must still give 1.01.
  const Extended rounded = RoundToDecs(decimals, *value);
  // The width is tested on the rounded value. With 3 digits and 2 decimals, 999.996 becomes
  // 1000.00 and is too wide, though the unrounded value is below 1000.
  const Extended magnitude = std::fabs(rounded);
  QString text;
  if (magnitude < kPowersOfTen[digits]) {
    // Fits: the digits are those of an integer below 10^18, exact after the rounding above.
    const long long scaled = std::llround(magnitude * kPowersOfTen[decimals]);
    // The decimal point is implied by the columns: 12.5 with 5 digits and 2 decimals is scaled to
    // 1250 and padded to "0001250".
    text = PadLeftZeros(QString::number(scaled), digits + decimals);
    if (scaled != 0 && rounded < 0) text.prepend(u'-');  // a value rounding to 0 has no "-"
  } else {
    // Too wide: the whole value as the mask would write it, for the report.
    QString mask(digits, u'0');
    if (decimals > 0) mask += u'.' + QString(decimals, u'0');
    text = FormatFloat(mask, rounded, FileNumberSettings());
    // The reported text drops the point as well, so it has the same shape as a field: 123456.78 is
    // reported as "12345678".
    if (const qsizetype dot = text.indexOf(u'.'); dot >= 0) text.remove(dot, 1);
  }

  const bool negative = text.startsWith(u'-');
  // Tested before the width, so a negative value in an unsigned field is reported as negative even
  // when it is also too wide.
  if (!is_signed && negative) return {text, Gaeb90Fault::kNegative};
  // The sign column holds a blank for positive values; without it the digits would start one
  // column too early.
  if (is_signed && !negative) text.prepend(u' ');
  if (text.size() != width) return {text, Gaeb90Fault::kTooWide};
  return {text, std::nullopt};
}

// The sign may stand in its own column or directly before the integer digits. If both places hold
// one, the second fails the digit test and nothing is returned.
std::optional<Extended> ParseGaeb90Number(QStringView sign, QStringView integer, QStringView fraction) {
  sign = Trim(sign);
  integer = Trim(integer);
  fraction = Trim(fraction);
  bool negative = false;
  if (!sign.isEmpty()) {
    if (sign.size() != 1 || (sign[0] != u'-' && sign[0] != u'+')) return std::nullopt;
    negative = sign[0] == u'-';
  } else if (!integer.isEmpty() && (integer[0] == u'-' || integer[0] == u'+')) {
    negative = integer[0] == u'-';
    integer = integer.sliced(1);
  }
  // Blank columns mean no value, not zero; a sign without digits counts as blank too.
  if (integer.isEmpty() && fraction.isEmpty()) return std::nullopt;
  if (!AllDigits(integer) || !AllDigits(fraction)) return std::nullopt;

  // The digits are ASCII, so the Latin-1 form is exact; from_chars rounds once, to the nearest value.
  std::string text = integer.isEmpty() ? std::string("0") : integer.toLatin1().toStdString();
  // Decimals count from the left after trimming: integer "00012" with fraction "5 " becomes
  // "00012.5", which is 12.5.
  if (!fraction.isEmpty()) text += '.' + fraction.toLatin1().toStdString();
  Extended value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value == 0) return Extended(0);  // never a negative zero
  return negative ? -value : value;
}

// A discount of 15 percent gives 0.85; a negative percent acts as a surcharge, -5 giving 1.05.
Extended Gaeb90FactorOfDiscount(Extended percent) { return 1 - percent / 100; }

std::optional<Extended> Gaeb90DiscountOfFactor(std::optional<Extended> factor) {
  if (!factor) return std::nullopt;
  // Factors carry six decimals, so the percent has at most four; rounding there drops the float noise.
  const Extended percent = RoundToDecs(4, (1 - *factor) * 100);
  // Factor 1 means no discount and is returned as no value, so 0 percent does not survive a round
  // trip.
  if (percent == 0) return std::nullopt;
  return percent;
}

// ---- Dates and times --------------------------------------------------------------------------------

QString FormatGaeb90Date(std::optional<TDateTime> value) {
  if (!IsWritableDate(value)) return Blanks(8);
  const DateParts date = DecodeDate(*value);
  // Only two digits of the year are written, so the century is lost and ParseGaeb90Date has to
  // restore it through ExpandYear.
  return TwoDigits(date.day) + u'.' + TwoDigits(date.month) + u'.' + TwoDigits(date.year % 100);
}

QString FormatGaeb90Time(std::optional<TDateTime> value) {
  if (!IsWritableDate(value)) return Blanks(5);
  const TimeParts time = DecodeTime(*value);
  return TwoDigits(time.hour) + u':' + TwoDigits(time.minute);
}

// Parts are taken by position, dd at 0, mm at 3 and yy at 6; the separators between them are not
// checked, so "15/03/24" is read like "15.03.24".
TDateTime ParseGaeb90Date(QStringView text) {
  const int day = SmallNumber(Slice(text, 0, 2));
  const int month = SmallNumber(Slice(text, 3, 2));
  const QStringView year_text = Trim(Slice(text, 6, 2));
  if (day < 0 || month < 0 || SmallNumber(year_text) < 0) return 0;
  bool ok = false;
  const int year = ExpandYear(year_text.toString()).toInt(&ok);
  if (!ok) return 0;
  // Parts that TryEncodeDate refuses give 0, the same answer as for missing or non-numeric parts.
  return TryEncodeDate(year, month, day).value_or(0);
}

TDateTime ParseGaeb90Time(QStringView text) {
  const int hour = SmallNumber(Slice(text, 0, 2));
  const int minute = SmallNumber(Slice(text, 3, 2));
  if (hour < 0 || minute < 0) return 0;
  return TryEncodeTime(hour, minute, 0, 0).value_or(0);
}

// ---- Writing a record -------------------------------------------------------------------------------

Gaeb90RecordBuilder::Gaeb90RecordBuilder(int type)
    : text_(Gaeb90TypeText(type) + Blanks(gaeb90_detail::kLastDataColumn - 2)), layout_(Gaeb90LayoutOf(type)) {}

// Each setter passes through here. The assertion catches a field of another record type, whose
// columns would overwrite unrelated data, and a field meant for reading only.
const Gaeb90FieldSpec& Gaeb90RecordBuilder::Def(Gaeb90Field field) const {
  const Gaeb90FieldSpec& def = Gaeb90Spec(field);
  assert(def.record == layout_ && def.use != Gaeb90Use::kRead);
  return def;
}

void Gaeb90RecordBuilder::Put(const Gaeb90FieldSpec& def, QStringView text) {
  // Columns in the specs count from 1, string positions from 0.
  const qsizetype at = def.column - 1;
  // The record grows with blanks first, so the replacement below always covers existing characters
  // and shifts nothing behind it.
  if (at + text.size() > text_.size()) text_.resize(at + text.size(), u' ');
  text_.replace(at, text.size(), text.data(), text.size());
}

void Gaeb90RecordBuilder::SetText(Gaeb90Field field, QStringView text) {
  const Gaeb90FieldSpec& def = Def(field);
  switch (def.form) {
    case Gaeb90Form::kText:
      Put(def, PadStr(text.left(def.width).toString(), def.width, true));
      break;
    case Gaeb90Form::kTextWhole:
      // Passed on uncut, unlike the other two text forms; Put lengthens the record if the result
      // reaches past its end.
      Put(def, PadStr(text.toString(), def.width, true));
      break;
    case Gaeb90Form::kTextRight:
      // Right alignment still keeps the start of a long text: "ABCDE" in width 3 gives "ABC", not
      // "CDE".
      Put(def, PadStr(text.left(def.width).toString(), def.width, false));
      break;
    default:
      assert(false && "SetText needs a text field");
  }
}

void Gaeb90RecordBuilder::SetChar(Gaeb90Field field, QChar letter) {
  const Gaeb90FieldSpec& def = Def(field);
  assert(def.form == Gaeb90Form::kChar);
  // A null character means no letter and is written as a blank, so no U+0000 gets into the record.
  const QChar c = letter.isNull() ? QChar(u' ') : letter;
  Put(def, QStringView(&c, 1));
}

std::optional<Gaeb90FieldFault> Gaeb90RecordBuilder::SetNumber(Gaeb90Field field, std::optional<Extended> value) {
  const Gaeb90FieldSpec& def = Def(field);
  assert(def.form == Gaeb90Form::kSigned || def.form == Gaeb90Form::kUnsigned);
  Gaeb90Number number = FormatGaeb90Number(value, def.digits, def.decimals, def.form == Gaeb90Form::kSigned);
  // A number that does not fit is never cut, since the remaining digits would read as another
  // valid amount. The field stays blank and the caller gets the full text to report.
  if (number.fault) {
    Put(def, Blanks(def.width));
    return Gaeb90FieldFault{field, *number.fault, std::move(number.text), def.width};
  }
  Put(def, number.text);
  return std::nullopt;
}

std::optional<Gaeb90FieldFault> Gaeb90RecordBuilder::SetInteger(Gaeb90Field field, std::optional<int64_t> value) {
  const Gaeb90FieldSpec& def = Def(field);
  assert(def.form == Gaeb90Form::kIntRight || def.form == Gaeb90Form::kIntZero || def.form == Gaeb90Form::kIntLast);
  if (!value) {
    Put(def, Blanks(def.width));
    return std::nullopt;
  }
  QString text = QString::number(*value);
  std::optional<Gaeb90Fault> fault;
  if (*value < 0) {
    fault = Gaeb90Fault::kNegative;
  } else if (text.size() > def.width) {
    if (def.form == Gaeb90Form::kIntLast) {
      // This form keeps the last digits without a fault: 1234567 in width 4 becomes "4567".
      text = text.right(def.width);
    } else {
      fault = Gaeb90Fault::kTooWide;
    }
  }
  if (fault) {
    Put(def, Blanks(def.width));
    return Gaeb90FieldFault{field, *fault, std::move(text), def.width};
  }
  // With width 4, 42 becomes "0042" in the zero-filled form and "  42" in the other two.
  Put(def, def.form == Gaeb90Form::kIntZero ? PadLeftZeros(text, def.width) : PadStr(text, def.width, false));
  return std::nullopt;
}

std::optional<Gaeb90FieldFault> Gaeb90RecordBuilder::SetCode(Gaeb90Field field, QStringView code) {
  const Gaeb90FieldSpec& def = Def(field);
  assert(def.form == Gaeb90Form::kOZ || def.form == Gaeb90Form::kStLNo || def.form == Gaeb90Form::kMask);
  code = TrimRight(code);  // padding the caller already added is no part of the code
  // A shortened code could denote a different entry, so one that is too long is refused as a
  // whole.
  if (code.size() > def.width) {
    Put(def, Blanks(def.width));
    return Gaeb90FieldFault{field, Gaeb90Fault::kTooWide, code.toString(), def.width};
  }
  // Masks are filled up with zeros, the other codes with blanks: "12" in width 4 becomes "1200" or
  // "12  ".
  const QChar pad = def.form == Gaeb90Form::kMask ? QChar(u'0') : QChar(u' ');
  Put(def, code.toString() + QString(def.width - code.size(), pad));
  return std::nullopt;
}

void Gaeb90RecordBuilder::SetDate(Gaeb90Field field, std::optional<TDateTime> value) {
  const Gaeb90FieldSpec& def = Def(field);
  assert(def.form == Gaeb90Form::kDate);
  Put(def, FormatGaeb90Date(value));
}

void Gaeb90RecordBuilder::SetTime(Gaeb90Field field, std::optional<TDateTime> value) {
  const Gaeb90FieldSpec& def = Def(field);
  assert(def.form == Gaeb90Form::kTime);
  Put(def, FormatGaeb90Time(value));
}

// ---- Reading a record -------------------------------------------------------------------------------

QStringView Gaeb90RecordView::Columns(const Gaeb90FieldSpec& def) const {
  return Slice(line_, def.column - 1, def.width);
}

QString Gaeb90RecordView::Text(Gaeb90Field field) const {
  const Gaeb90FieldSpec& def = Gaeb90Spec(field);
  const QStringView columns = Columns(def);
  switch (def.trim) {
    case Gaeb90Trim::kRight:
      return TrimRight(columns).toString();
    case Gaeb90Trim::kBoth:
      return Trim(columns).toString();
    case Gaeb90Trim::kNone:
      break;
  }
  // Untrimmed fields are padded back to full width, so positions inside them hold even when the
  // line ended early.
  return PadStr(columns.toString(), def.width, true);
}

QChar Gaeb90RecordView::Char(Gaeb90Field field) const {
  const QStringView columns = Columns(Gaeb90Spec(field));
  // A column beyond the end of the line reads as a blank, and letters come back in upper case, so
  // callers compare with capitals only.
  return columns.isEmpty() ? QChar(u' ') : columns[0].toUpper();
}

std::optional<Extended> Gaeb90RecordView::Number(Gaeb90Field field) const {
  const Gaeb90FieldSpec& def = Gaeb90Spec(field);
  assert(def.form == Gaeb90Form::kSigned || def.form == Gaeb90Form::kUnsigned);
  // The only place where a number field is cut into its sign, integer and decimal columns.
  const qsizetype at = def.column - 1;
  // For a signed field at column 11 with 3 digits and 2 decimals, the sign is at index 10, the
  // integer at 11 to 13 and the decimals at 14 and 15. An unsigned field gets an empty sign part.
  const qsizetype sign_width = def.form == Gaeb90Form::kSigned ? 1 : 0;
  return ParseGaeb90Number(Slice(line_, at, sign_width), Slice(line_, at + sign_width, def.digits),
                           Slice(line_, at + sign_width + def.digits, def.decimals));
}

std::optional<int64_t> Gaeb90RecordView::Integer(Gaeb90Field field) const {
  QStringView text = Trim(Columns(Gaeb90Spec(field)));
  const bool negative = !text.isEmpty() && text[0] == u'-';
  if (!text.isEmpty() && (text[0] == u'-' || text[0] == u'+')) text = text.sliced(1);
  // Eighteen digits always fit into int64_t, so the loop below cannot overflow. Longer input, a
  // lone sign or any other character gives nothing.
  if (text.isEmpty() || text.size() > 18 || !AllDigits(text)) return std::nullopt;
  int64_t value = 0;
  for (QChar c : text) value = value * 10 + (c.unicode() - u'0');
  return negative ? -value : value;
}

TDateTime Gaeb90RecordView::Date(Gaeb90Field field) const {
  assert(Gaeb90Spec(field).form == Gaeb90Form::kDate);
  return ParseGaeb90Date(Columns(Gaeb90Spec(field)));
}

TDateTime Gaeb90RecordView::Time(Gaeb90Field field) const {
  assert(Gaeb90Spec(field).form == Gaeb90Form::kTime);
  return ParseGaeb90Time(Columns(Gaeb90Spec(field)));
}

// Counts the fields of the line's record type that hold a readable value. A number counts even
// when it is 0, but a date or time of 0 does not, because 0 is also the answer for unreadable
// text.
int CountGaeb90Values(QStringView line) {
  const Gaeb90RecordView view(line);
  int count = 0;
  for (const Gaeb90FieldSpec& def : Gaeb90FieldsOf(view.Type())) {
    switch (def.form) {
      case Gaeb90Form::kSigned:
      case Gaeb90Form::kUnsigned:
        count += view.Number(def.field).has_value();
        break;
      case Gaeb90Form::kDate:
        count += view.Date(def.field) != 0;
        break;
      case Gaeb90Form::kTime:
        count += view.Time(def.field) != 0;
        break;
      case Gaeb90Form::kChar:
        count += view.Char(def.field) != u' ';
        break;
      default:
        count += !Trim(view.Text(def.field)).isEmpty() || view.Integer(def.field).has_value();
        break;
    }
  }
  return count;
}

QString Gaeb90NumberText(const Gaeb90RecordView& rec, Gaeb90Field field) {
  const Gaeb90FieldSpec& def = kGaeb90Fields[static_cast<std::size_t>(field)];
  const QStringView cols = rec.Columns(def);
  // The integer part includes the sign column: "-0001250" with 2 decimals gives "-00012.50".
  // Nothing is validated here; ParseGaeb90NumberText does that.
  const qsizetype int_width = def.width - def.decimals;
  const QString integer = cols.left(int_width).trimmed().toString();
  const QString fraction = cols.size() > int_width ? cols.mid(int_width).trimmed().toString() : QString();
  return fraction.isEmpty() ? integer : integer + u'.' + fraction;
}

std::optional<Extended> ParseGaeb90NumberText(const QString& text) {
  const qsizetype dot = text.indexOf(u'.');
  if (dot < 0) return ParseGaeb90Number({}, text, {});
  // Splits at the first point, so a second one lands in the fraction and makes the text
  // unreadable. A sign stays with the integer part, and an empty integer part is accepted: ".50"
  // gives 0.5.
  return ParseGaeb90Number({}, QStringView(text).left(dot), QStringView(text).mid(dot + 1));
}

}  // namespace gaeb::internal
