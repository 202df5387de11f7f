/*
 * Converts between calendar fields, text and a TDateTime, which counts days from 1899-12-30 and
 * holds the time of day as a fraction. Formatting decodes the value once and then walks a format
 * string; parsing scans the text from left to right and encodes what it found. Both take names,
 * separators and field order from a FormatSettings, and the overloads without one use
 * ProgramFormatSettings(). The current time goes through a replaceable hook, which parsing also
 * uses to fill in missing years and centuries.
 */
#include "foundation/DateTime.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include <QDateTime>
#include <QString>

#include "foundation/Exceptions.h"

namespace {

// Days from 0001-01-01 to 1899-12-30.
constexpr int64_t kDelta = 693594;

// Row 0 holds common years, row 1 leap years; the column is the month minus one.
constexpr int kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                   {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

// A double, so that dividing by it yields a fraction of a day.
constexpr double kMsPerDay = 86400000.0;

}  // namespace

// 2024 and 2000 are leap years, 1900 is not.
bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  // Zero days for a month that does not exist, which also keeps the table index in range.
  if (month < 1 || month > 12) return 0;
  return kMonthDays[IsLeapYear(year) ? 1 : 0][month - 1];
}

std::optional<TDateTime> TryEncodeDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    return std::nullopt;
  // 0001-01-01 counts as day 1, which makes 1899-12-30 day 693594 and thus value 0. For 1900-01-01
  // the sum is 1 + 693595 = 693596, so the result is 2.
  int64_t days = day;
  for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
  const int64_t y = year - 1;
  days += y * 365 + y / 4 - y / 100 + y / 400;
  return static_cast<TDateTime>(days - kDelta);
}

std::optional<TDateTime> TryEncodeTime(int hour, int minute, int second, int msec) {
  // Midnight at the end of a day is a whole day; 24 with anything after it is refused below.
  if (hour == 24 && minute == 0 && second == 0 && msec == 0) return 1.0;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
    return std::nullopt;
  // 18:00 is 64800000 ms, which gives 0.75.
  return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / kMsPerDay;
}

TDateTime EncodeDate(int year, int month, int day) {
  const std::optional<TDateTime> d = TryEncodeDate(year, month, day);
  if (!d) throw EConvertError(QStringLiteral("Ungültiges Argument für Datumskodierung"));
  return *d;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  const std::optional<TDateTime> t = TryEncodeTime(hour, minute, second, msec);
  if (!t) throw EConvertError(QStringLiteral("Ungültiges Argument für Zeitkodierung"));
  return *t;
}

// Truncation goes toward zero, so -1.25 belongs to day -1. The day number is then split into
// cycles of 400, 100, 4 and 1 years, each step working on the remainder of the one before.
DateParts DecodeDate(TDateTime value) {
  int64_t t = static_cast<int64_t>(std::trunc(value)) + kDelta;  // days since 0001-01-01 minus one
  if (t <= 0) return {};
  // From here on the count starts at 0, as the divisions below need.
  --t;
  int64_t y = 1;
  while (t >= 146097) {
    t -= 146097;
    y += 400;
  }
  int64_t i = t / 36524;
  int64_t d = t % 36524;
  // The fourth century of a cycle is one day longer than 36524, so its last day would open a
  // fifth. For 2000-12-31 the remainder is 146096, giving i = 4 and d = 0, corrected to 3 and
  // 36524.
  if (i == 4) {
    i = 3;
    d += 36524;
  }
  y += i * 100;
  i = d / 1461;
  d = d % 1461;
  y += i * 4;
  i = d / 365;
  d = d % 365;
  // The same correction for the last day of a leap year, day 365 counted from 0, which would
  // otherwise fall into a fifth year.
  if (i == 4) {
    i = 3;
    d += 365;
  }
  y += i;
  DateParts parts;
  parts.year = static_cast<int>(y);
  const int leap = IsLeapYear(parts.year) ? 1 : 0;
  int m = 0;
  // Ends within the table because d is below the length of the year.
  while (d >= kMonthDays[leap][m]) {
    d -= kMonthDays[leap][m];
    ++m;
  }
  parts.month = m + 1;
  parts.day = static_cast<int>(d) + 1;
  return parts;
}

TimeParts DecodeTime(TDateTime value) {
  // The sign is dropped: -1.25 and 1.25 both stand for 06:00.
  const double fraction = std::fabs(value - std::trunc(value));
  // Rounded rather than cut, since most milliseconds have no exact binary fraction and cutting
  // could show one too few.
  int64_t ms = static_cast<int64_t>(std::llround(fraction * kMsPerDay));
  // A fraction just below 1 can round up to a full day. It is held at 23:59:59.999, because the
  // date is decoded separately and would not move on with it.
  if (ms >= static_cast<int64_t>(kMsPerDay)) ms = static_cast<int64_t>(kMsPerDay) - 1;
  TimeParts parts;
  parts.msec = static_cast<int>(ms % 1000);
  ms /= 1000;
  parts.second = static_cast<int>(ms % 60);
  ms /= 60;
  parts.minute = static_cast<int>(ms % 60);
  parts.hour = static_cast<int>(ms / 60);
  return parts;
}

int DayOfWeek(TDateTime value) {
  const int64_t days = static_cast<int64_t>(std::trunc(value)) + kDelta;  // 0001-01-01 was a Monday
  // 1 is Sunday and 7 Saturday: value 0 gives 693594 % 7 = 6, so 7. Adding 7 before the second
  // remainder keeps days before year 1 within 1 to 7, which the formatter needs for its index into
  // the day names.
  return static_cast<int>(((days % 7) + 7) % 7) + 1;
}

TDateTime DateOf(TDateTime value) { return std::trunc(value); }

// Always a magnitude, also for dates before 1899-12-30; Combine is the counterpart that puts the
// sign back.
TDateTime TimeOf(TDateTime value) { return std::fabs(value - std::trunc(value)); }

// ---- clock

namespace {

// A local static is built on first use, so code that runs during static initialisation can ask for
// the time too. The language synchronises that construction but not later access, so a hook must
// be set while no other thread reads the clock.
NowHook& NowHookCell() {
  static NowHook hook;
  return hook;
}

TDateTime SystemNow() {
  // The C library reads the zone rules once; QDateTime::currentDateTime() asks the file system for
  // them on every call, and a price entered or read stamps its date through here.
  timespec now{};
  tm local{};
  if (clock_gettime(CLOCK_REALTIME, &now) == 0 && localtime_r(&now.tv_sec, &local)) {
    // tm counts years from 1900 and months from 0. A leap second is reported as 60, which
    // EncodeTime would refuse with an exception, hence the cap at 59.
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), static_cast<int>(now.tv_nsec / 1000000));
  }
  // Reached only when one of the two C calls fails.
  const QDateTime qt_now = QDateTime::currentDateTime();
  const QDate date = qt_now.date();
  const QTime time = qt_now.time();
  return EncodeDate(date.year(), date.month(), date.day()) +
         EncodeTime(time.hour(), time.minute(), time.second(), time.msec());
}

}  // namespace

// ScanDate takes the current year from here as well, so a hook also settles how short dates are
// read.
TDateTime Now() {
  const NowHook& hook = NowHookCell();
  return hook ? hook() : SystemNow();
}

// An empty hook brings the system clock back.
void SetNowHook(NowHook hook) { NowHookCell() = std::move(hook); }

// ---- formatting

namespace {

// Pads 7 to "07"; a longer number is not cut.
QString TwoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

QString Padded(int value, int width) { return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')); }

// Case-insensitive test for `word` at `pos`.
bool At(const QString& text, qsizetype pos, QLatin1StringView word) {
  // Near the end of the text mid() returns a shorter view, which cannot equal the word, so callers
  // need no length check.
  return QStringView(text).mid(pos, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

// Holds the decoded fields of one value and collects the output in out_, to which nested formats
// append as well. The settings are kept by reference and must outlive the object.
class DateTimeFormatter {
 public:
  DateTimeFormatter(TDateTime value, const FormatSettings& settings)
      : date_(DecodeDate(value)), time_(DecodeTime(value)), day_of_week_(DayOfWeek(value)), settings_(settings) {}

  void Append(const QString& format, int depth) {
    // The caller's format has depth 0 and may nest two levels; a third writes nothing.
    if (depth > 2) return;  // a date format that names itself
    const qsizetype n = format.size();
    // Looked up ahead because the marker usually follows the hour it affects. Each nested format
    // decides this for itself.
    const bool twelve_hours = HasAmPm(format);
    // Tells minutes from months for the letter M. Separators, quoted text and AM/PM markers leave
    // it alone, so in "hh:mm" the M still follows an H.
    QChar last_letter;
    qsizetype i = 0;
    while (i < n) {
      const QChar c = format[i];
      const QChar up = c.toUpper();
      // A run counts equal letters regardless of case, and its length selects the form of the
      // field.
      qsizetype count = 1;
      while (i + count < n && format[i + count].toUpper() == up) ++count;
      // Quoted text is copied without being interpreted. If the closing quote is missing, the rest
      // of the format is taken as text.
      if (c == u'"' || c == u'\'') {
        const qsizetype close = format.indexOf(c, i + 1);
        const qsizetype end = close < 0 ? n : close;
        out_ += format.mid(i + 1, end - i - 1);
        i = end + 1;
        continue;
      }
      // Handled before the switch because the marker's length, not the run of equal letters,
      // decides how far to move on.
      if (up == u'A') {
        i += AppendAmPm(format, i);
        continue;
      }
      bool letter = true;
      switch (up.unicode()) {
        case u'C':
          // Each C stands for itself, so the rest of a run is not swallowed.
          count = 1;
          Append(settings_.ShortDateFormat, depth + 1);
          // A value at exactly midnight shows the date alone.
          if (time_.hour != 0 || time_.minute != 0 || time_.second != 0 || time_.msec != 0) {
            out_ += u' ';
            Append(settings_.LongTimeFormat, depth + 1);
          }
          break;
        case u'D':
          // For the 5th: "d" writes 5, "dd" 05, three and four letters the weekday's name, five
          // the short date format and more the long one.
          if (count == 1)
            out_ += QString::number(date_.day);
          else if (count == 2)
            out_ += TwoDigits(date_.day);
          else if (count == 3)
            out_ += settings_.ShortDayNames[day_of_week_ - 1];
          else if (count == 4)
            out_ += settings_.LongDayNames[day_of_week_ - 1];
          else if (count == 5)
            Append(settings_.ShortDateFormat, depth + 1);
          else
            Append(settings_.LongDateFormat, depth + 1);
          break;
        case u'Y':
          // The year 2005 gives "05" for one or two letters and "2005" for more.
          out_ += count <= 2 ? TwoDigits(date_.year % 100) : Padded(date_.year, 4);
          break;
        case u'M':
          // Directly after an hour, one or two letters mean minutes; three or more are a month
          // name even there. The tests for month >= 1 further down keep the name index from going
          // below 0.
          if (last_letter == u'H' && count <= 2)
            out_ += count == 1 ? QString::number(time_.minute) : TwoDigits(time_.minute);
          else if (count == 1)
            out_ += QString::number(date_.month);
          else if (count == 2)
            out_ += TwoDigits(date_.month);
          else if (date_.month >= 1 && count == 3)
            out_ += settings_.ShortMonthNames[date_.month - 1];
          else if (date_.month >= 1)
            out_ += settings_.LongMonthNames[date_.month - 1];
          break;
        case u'H': {
          int hour = time_.hour;
          // On the twelve-hour clock 0 becomes 12 and 13 becomes 1.
          if (twelve_hours) {
            hour %= 12;
            if (hour == 0) hour = 12;
          }
          out_ += count == 1 ? QString::number(hour) : TwoDigits(hour);
          break;
        }
        case u'N':
          out_ += count == 1 ? QString::number(time_.minute) : TwoDigits(time_.minute);
          break;
        case u'S':
          out_ += count == 1 ? QString::number(time_.second) : TwoDigits(time_.second);
          break;
        case u'Z':
          // 7 ms is "7" for one or two letters and "007" from three on.
          out_ += count >= 3 ? Padded(time_.msec, 3) : QString::number(time_.msec);
          break;
        case u'T':
          Append(count == 1 ? settings_.ShortTimeFormat : settings_.LongTimeFormat, depth + 1);
          break;
        default:
          // Anything else is handled one character at a time and does not count as the last
          // letter.
          letter = false;
          count = 1;
          if (c == u'/')
            out_ += settings_.DateSeparator;
          else if (c == u':')
            out_ += settings_.TimeSeparator;
          else
            out_ += c;
      }
      if (letter) last_letter = up;
      i += count;
    }
  }

  [[nodiscard]] const QString& Text() const { return out_; }

 private:
  static bool HasAmPm(const QString& format) {
    for (qsizetype i = 0; i < format.size(); ++i)
      if (At(format, i, QLatin1StringView("am/pm")) || At(format, i, QLatin1StringView("a/p")) ||
          At(format, i, QLatin1StringView("ampm")))
        return true;
    return false;
  }

  // Writes the AM/PM marker at `pos` and returns the number of format characters used.
  qsizetype AppendAmPm(const QString& format, qsizetype pos) {
    // Noon is PM, midnight AM.
    const bool pm = time_.hour >= 12;
    if (At(format, pos, QLatin1StringView("am/pm"))) {
      // The case of the marker's first letter decides for the whole output.
      const bool lower = format[pos].isLower();
      out_ += pm ? (lower ? QStringLiteral("pm") : QStringLiteral("PM"))
                 : (lower ? QStringLiteral("am") : QStringLiteral("AM"));
      return 5;
    }
    if (At(format, pos, QLatin1StringView("a/p"))) {
      const bool lower = format[pos].isLower();
      out_ += pm ? (lower ? QStringLiteral("p") : QStringLiteral("P"))
                 : (lower ? QStringLiteral("a") : QStringLiteral("A"));
      return 3;
    }
    if (At(format, pos, QLatin1StringView("ampm"))) {
      out_ += pm ? QStringLiteral("PM") : QStringLiteral("AM");
      return 4;
    }
    // An A that starts no marker is ordinary text.
    out_ += format[pos];
    return 1;
  }

  const DateParts date_;
  const TimeParts time_;
  const int day_of_week_;
  const FormatSettings& settings_;
  QString out_;
};

}  // namespace

QString FormatDateTime(const QString& format, TDateTime value, const FormatSettings& settings) {
  // Tested before the formatter is built, because decoding casts to int64_t, which is undefined
  // for NaN and infinity.
  if (!std::isfinite(value) || value < -693594.0 || value >= 2958466.0) return QString();  // outside 0001..9999
  DateTimeFormatter formatter(value, settings);
  formatter.Append(format.isEmpty() ? QStringLiteral("c") : format, 0);
  return formatter.Text();
}

QString FormatDateTime(const QString& format, TDateTime value) {
  return FormatDateTime(format, value, ProgramFormatSettings());
}

QString DateToStr(TDateTime value, const FormatSettings& settings) {
  // Five letters select ShortDateFormat.
  return FormatDateTime(QStringLiteral("ddddd"), value, settings);
}

QString DateToStr(TDateTime value) { return DateToStr(value, ProgramFormatSettings()); }

QString TimeToStr(TDateTime value, const FormatSettings& settings) {
  // Two letters select LongTimeFormat.
  return FormatDateTime(QStringLiteral("tt"), value, settings);
}

QString TimeToStr(TDateTime value) { return TimeToStr(value, ProgramFormatSettings()); }

QString DateTimeToStr(TDateTime value, const FormatSettings& settings) {
  return FormatDateTime(QStringLiteral("c"), value, settings);
}

QString DateTimeToStr(TDateTime value) { return DateTimeToStr(value, ProgramFormatSettings()); }

// ---- parsing

namespace {

// Reads forward through one text, with pos_ shared by all the scan methods. A failed scan may
// leave pos_ in the middle, so another attempt needs a new scanner. Text and settings are
// references and must outlive it.
class DateTimeScanner {
 public:
  DateTimeScanner(const QString& text, const FormatSettings& settings) : text_(text), settings_(settings) {}

  [[nodiscard]] bool AtEnd() {
    // Blanks after the last field are thus accepted, and pos_ stands at the start of whatever
    // follows.
    SkipBlanks();
    return pos_ >= text_.size();
  }

  bool ScanDate(TDateTime& value) {
    enum class Order : uint8_t { kDMY, kMDY, kYMD };
    Order order = Order::kDMY;
    // The first of D, M or Y in the short date format settles the order: "dd.mm.yyyy" is day
    // first, "yyyy-mm-dd" year first.
    for (const QChar c : settings_.ShortDateFormat) {
      const QChar up = c.toUpper();
      if (up == u'D') break;
      if (up == u'M') {
        order = Order::kMDY;
        break;
      }
      if (up == u'Y') {
        order = Order::kYMD;
        break;
      }
    }
    int n1 = 0, n2 = 0, n3 = 0, l1 = 0, l2 = 0, l3 = 0;
    SkipBlanks();
    // Two numbers with a separator between them are the least a date needs.
    if (!ScanNumber(n1, l1) || !ScanChar(settings_.DateSeparator) || !ScanNumber(n2, l2)) return false;
    int year = 0, month = 0, day = 0, year_length = 0;
    // A separator after the last number is allowed: "24.12." is day and month.
    if (ScanChar(settings_.DateSeparator) && ScanNumber(n3, l3)) {
      ScanChar(settings_.DateSeparator);
      if (order == Order::kYMD) {
        year = n1;
        year_length = l1;
        month = n2;
        day = n3;
      } else {
        year = n3;
        year_length = l3;
        month = order == Order::kMDY ? n1 : n2;
        day = order == Order::kMDY ? n2 : n1;
      }
    } else {
      // Without a third number the current year is used. Only day and month remain to be ordered,
      // so both other orders read the month first. The length of 4 skips the century step.
      year = DecodeDate(Now()).year;
      year_length = 4;
      month = order == Order::kDMY ? n2 : n1;
      day = order == Order::kDMY ? n1 : n2;
    }
    // Counts the digits typed, so "0033" stays the year 33. With the current year 2024 and a
    // window of 50 the base is 1974: 80 becomes 1980, while 24 becomes 1924, lies below the base
    // and moves to 2024. With a window of 0 the current century is taken as it is.
    if (year_length <= 2) {
      const int window = settings_.TwoDigitYearCenturyWindow;
      const int century_base = DecodeDate(Now()).year - window;
      year += century_base / 100 * 100;
      if (window > 0 && year < century_base) year += 100;
    }
    // Rejects impossible days such as 31.02. before value is touched.
    const std::optional<TDateTime> date = TryEncodeDate(year, month, day);
    if (!date) return false;
    value = *date;
    return true;
  }

  bool ScanTime(TDateTime& value) {
    // The marker may stand before the time or, if none was found here, after it.
    int base_hour = ScanAmPm();
    SkipBlanks();
    int hour = 0, minute = 0, second = 0, msec = 0, length = 0;
    if (!ScanNumber(hour, length)) return false;
    // Minutes and seconds are optional, so "8" is 08:00, but a separator must be followed by its
    // number.
    if (ScanChar(settings_.TimeSeparator)) {
      if (!ScanNumber(minute, length)) return false;
      if (ScanChar(settings_.TimeSeparator)) {
        if (!ScanNumber(second, length)) return false;
        // The digits are a count of milliseconds, not a decimal fraction: 5 after the separator
        // means 5 ms.
        if (ScanChar(settings_.DecimalSeparator) && !ScanNumber(msec, length)) return false;
      }
    }
    if (base_hour < 0) {
      SkipBlanks();
      base_hour = ScanAmPm();
    }
    if (base_hour >= 0) {
      // With a marker only 1 to 12 are valid hours. 12 AM becomes 0, 12 PM stays 12 and 3 PM
      // becomes 15.
      if (hour == 0 || hour > 12) return false;
      if (hour == 12) hour = 0;
      hour += base_hour;
    }
    const std::optional<TDateTime> time = TryEncodeTime(hour, minute, second, msec);
    if (!time) return false;
    value = *time;
    return true;
  }

 private:
  void SkipBlanks() {
    while (pos_ < text_.size() && text_[pos_].isSpace()) ++pos_;
  }

  // At most four digits, so no component can overflow.
  bool ScanNumber(int& value, int& length) {
    const qsizetype start = pos_;
    int v = 0;
    while (pos_ < text_.size() && text_[pos_] >= u'0' && text_[pos_] <= u'9') {
      // A fifth digit makes the number fail instead of being left for the next field.
      if (pos_ - start == 4) return false;
      v = v * 10 + (text_[pos_].unicode() - u'0');
      ++pos_;
    }
    if (pos_ == start) return false;
    value = v;
    length = static_cast<int>(pos_ - start);
    return true;
  }

  bool ScanChar(QChar c) {
    // Blanks on both sides of the character are skipped, so "24. 12. 2024" reads like
    // "24.12.2024". Without a match the position goes back to before the blanks.
    const qsizetype saved = pos_;
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      SkipBlanks();
      return true;
    }
    pos_ = saved;
    return false;
  }

  // 0 for AM, 12 for PM, -1 when neither stands at the position.
  int ScanAmPm() {
    if (At(text_, pos_, QLatin1StringView("AM"))) {
      pos_ += 2;
      return 0;
    }
    if (At(text_, pos_, QLatin1StringView("PM"))) {
      pos_ += 2;
      return 12;
    }
    return -1;
  }

  const QString& text_;
  const FormatSettings& settings_;
  qsizetype pos_ = 0;
};

// Before 1899-12-30 the time moves the value away from zero: day -2 at 06:00 is -2.25, which
// DecodeDate and DecodeTime split into -2 and 0.25 again.
TDateTime Combine(TDateTime date, TDateTime time) { return date >= 0 ? date + time : date - time; }

[[noreturn]] void ThrowInvalid(const char16_t* message, const QString& text) {
  throw EConvertError(QString::fromUtf16(message).arg(text));
}

}  // namespace

bool TryStrToDate(const QString& text, TDateTime& value, const FormatSettings& settings) {
  DateTimeScanner scanner(text, settings);
  TDateTime date = 0;
  // The whole text must be used up; on failure the caller's value stays as it was.
  if (!scanner.ScanDate(date) || !scanner.AtEnd()) return false;
  value = date;
  return true;
}

bool TryStrToDate(const QString& text, TDateTime& value) { return TryStrToDate(text, value, ProgramFormatSettings()); }

TDateTime StrToDate(const QString& text, const FormatSettings& settings) {
  TDateTime value = 0;
  if (!TryStrToDate(text, value, settings)) ThrowInvalid(u"'%1' ist kein gültiges Datum", text);
  return value;
}

TDateTime StrToDate(const QString& text) { return StrToDate(text, ProgramFormatSettings()); }

bool TryStrToTime(const QString& text, TDateTime& value, const FormatSettings& settings) {
  DateTimeScanner scanner(text, settings);
  TDateTime time = 0;
  // As for dates, leftover text is an error and leaves value unchanged.
  if (!scanner.ScanTime(time) || !scanner.AtEnd()) return false;
  value = time;
  return true;
}

bool TryStrToTime(const QString& text, TDateTime& value) { return TryStrToTime(text, value, ProgramFormatSettings()); }

TDateTime StrToTime(const QString& text, const FormatSettings& settings) {
  TDateTime value = 0;
  if (!TryStrToTime(text, value, settings)) ThrowInvalid(u"'%1' ist keine gültige Zeit", text);
  return value;
}

TDateTime StrToTime(const QString& text) { return StrToTime(text, ProgramFormatSettings()); }

bool TryStrToDateTime(const QString& text, TDateTime& value, const FormatSettings& settings) {
  DateTimeScanner scanner(text, settings);
  TDateTime date = 0;
  TDateTime time = 0;
  // A date may stand alone or be followed by a time. AtEnd has already skipped the blanks between
  // them when ScanTime starts. A time of 24:00 counts as 1.0 and so gives midnight of the next
  // day.
  if (scanner.ScanDate(date) && (scanner.AtEnd() || (scanner.ScanTime(time) && scanner.AtEnd()))) {
    value = Combine(date, time);
    return true;
  }
  // Text that is no date is tried from its start as a time alone, giving a value with no day part.
  return TryStrToTime(text, value, settings);
}

bool TryStrToDateTime(const QString& text, TDateTime& value) {
  return TryStrToDateTime(text, value, ProgramFormatSettings());
}

TDateTime StrToDateTime(const QString& text, const FormatSettings& settings) {
  TDateTime value = 0;
  if (!TryStrToDateTime(text, value, settings)) ThrowInvalid(u"'%1' ist kein gültiges Datum und Uhrzeit", text);
  return value;
}

TDateTime StrToDateTime(const QString& text) { return StrToDateTime(text, ProgramFormatSettings()); }
