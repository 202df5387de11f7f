/*
 * Date helpers on TDateTime values, where the whole part counts days and the fraction is the time
 * of day: year and ISO week arithmetic, date orders, ISO text in both directions, and conversion
 * between UTC and the system zone. Reading ISO text first cuts off the zone, then parses date and
 * time separately, joins them with CombineDateTime and finally shifts the result to local time.
 * The internal parsers report failure as an empty optional, which the functions at the end of the
 * file turn into false, 0 or the unchanged input. Nothing is kept between calls.
 */
#include "foundation/Utils.DateFct.h"

#include <cmath>

#include <QDateTime>
#include <QTimeZone>

namespace {

// Weekday offsets of the ISO week calculation, Sunday first.
constexpr int kYearStartOffset[7] = {-1, 0, 1, 2, 3, -3, -2};
// Added to the day number, the entry for a weekday gives the day number of the Wednesday in the
// same Monday-to-Sunday week: Monday +2, Sunday -4.
constexpr int kWeekEndOffset[7] = {-4, 2, 1, 0, -1, -2, -3};

int DaysInYear(int year) { return IsLeapYear(year) ? 366 : 365; }

QString Pad(int value, int digits) { return QStringLiteral("%1").arg(value, digits, 10, QLatin1Char('0')); }

// Delphi's IncMonth: the day is clamped to the length of the target month, the time kept.
TDateTime IncMonth(TDateTime date, int months) {
  const DateParts d = DecodeDate(date);
  // Counting months from zero lets the year carry fall out of one division. 31 January 2023 plus 1
  // gives 2023 * 12 + 0 + 1 = 24277, so year 2023, remainder 1, month 2, and the day is cut from
  // 31 to 28.
  int64_t month_index = int64_t{d.year} * 12 + (d.month - 1) + months;
  int year = static_cast<int>(month_index / 12);
  int month = static_cast<int>(month_index % 12) + 1;
  const std::optional<TDateTime> day = TryEncodeDate(year, month, std::min(d.day, DaysInMonth(year, month)));
  // A target that cannot be encoded leaves the date as it was; the caller gets no sign of it.
  if (!day) return date;
  return CombineDateTime(date, *day);
}

// Number of the text, or 0 when it is no number (the ISO reader counts bad numbers as 0).
int NumberOrZero(QStringView text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  return ok ? value : 0;
}

// Unlike NumberOrZero, keeps "no number" apart from 0, so that callers can reject the text.
std::optional<int> Number(QStringView text) {
  bool ok = false;
  const int value = text.toInt(&ok);
  if (!ok) return std::nullopt;
  return value;
}

// Milliseconds from the digits of a fraction: right-padded with "0" to three digits or cut to three.
int FractionMsec(QString digits) {
  digits = digits.trimmed();
  // Cuts without rounding: "1234" becomes 123, while "5" is padded to "500" and means 500 ms, not
  // 5.
  if (digits.size() > 3) digits.truncate(3);
  while (digits.size() < 3) digits.append(u'0');
  return NumberOrZero(digits);
}

// Accepts parts separated by two "-" or exactly eight characters without any "-" as yyyymmdd. A
// part that is no number goes on as 0, so TryEncodeDate has the last word on validity.
std::optional<TDateTime> ParseIsoDate(QStringView text) {
  text = text.trimmed();
  int year = 0, month = 0, day = 0;
  if (text.count(u'-') == 2) {
    const qsizetype a = text.indexOf(u'-');
    const qsizetype b = text.indexOf(u'-', a + 1);
    year = NumberOrZero(text.left(a));
    month = NumberOrZero(text.mid(a + 1, b - a - 1));
    day = NumberOrZero(text.mid(b + 1));
  } else if (!text.contains(u'-') && text.size() == 8) {
    year = NumberOrZero(text.left(4));
    month = NumberOrZero(text.mid(4, 2));
    day = NumberOrZero(text.mid(6, 2));
  } else {
    return std::nullopt;
  }
  return TryEncodeDate(year, month, day);
}

// The form with colons is lenient: a missing or unreadable part counts as 0, and the fraction may
// follow a point or stand as a fourth part, so "10:20:30.5" and "10:20:30:5" both give 500 ms. The
// compact form insists on readable hours and minutes but lets bad seconds pass as 0.
std::optional<TDateTime> ParseIsoTime(QStringView text) {
  text = text.trimmed();
  int hour = 0, minute = 0, second = 0, msec = 0;
  if (text.contains(u':')) {
    const QList<QStringView> parts = text.split(u':');
    hour = NumberOrZero(parts.value(0));
    minute = NumberOrZero(parts.value(1));
    if (parts.size() > 2) {
      QStringView seconds = parts[2];
      const qsizetype point = seconds.indexOf(u'.');
      if (point >= 0) {
        msec = FractionMsec(seconds.mid(point + 1).toString());
        seconds = seconds.left(point);
      } else if (parts.size() > 3) {
        msec = FractionMsec(parts[3].toString());
      }
      second = NumberOrZero(seconds);
    }
  } else {
    // Compact form hhnn[ss[fff]]; a decimal sign before the fraction is skipped.
    const std::optional<int> h = text.size() >= 2 ? Number(text.left(2)) : std::nullopt;
    const std::optional<int> m = text.size() >= 4 ? Number(text.mid(2, 2)) : std::nullopt;
    // Number accepts a sign, hence the checks against negative values. Hour 24 passes here and is
    // left to TryEncodeTime to judge.
    if (!h || !m || *h < 0 || *h > 24 || *m < 0 || *m > 59) return std::nullopt;
    hour = *h;
    minute = *m;
    const std::optional<int> s = Number(text.mid(4, 2));
    second = (s && *s >= 0 && *s <= 59) ? *s : 0;
    QStringView fraction = text.mid(6);
    if (!fraction.isEmpty() && (fraction.front() == u'.' || fraction.front() == u',')) fraction = fraction.mid(1);
    if (!fraction.isEmpty()) msec = FractionMsec(fraction.left(3).toString());
  }
  return TryEncodeTime(hour, minute, second, msec);
}

// An offset "hh:mm", "hhmm" or "hh" as a fraction of a day.
std::optional<TDateTime> ParseZoneOffset(QStringView text) {
  text = text.trimmed();
  // Only the minutes start at 0, so "hh" alone is complete, while a text of any other unsupported
  // length leaves the hour empty and is rejected below.
  std::optional<int> hour, minute = 0;
  if (text.contains(u':')) {
    const qsizetype colon = text.indexOf(u':');
    hour = Number(text.left(colon));
    minute = Number(text.mid(colon + 1));
  } else if (text.size() == 4) {
    hour = Number(text.left(2));
    minute = Number(text.mid(2));
  } else if (text.size() <= 2) {
    hour = Number(text);
  }
  if (!hour || !minute || *hour < 0 || *hour > 23 || *minute < 0 || *minute > 59) return std::nullopt;
  // "05:30" gives 330 / 1440, about 0.229 of a day. The sign is not part of the text; the caller
  // applies it.
  return (*hour * 60.0 + *minute) / 1440.0;
}

// Returns an invalid QDateTime when the day is outside what QDate accepts; ConvertZone relies on
// that.
QDateTime ToQDateTime(TDateTime value, const QTimeZone& zone) {
  const DateParts d = DecodeDate(value);
  QDate date(d.year, d.month, d.day);
  if (!date.isValid()) return {};
  TimeParts t = DecodeTime(value);
  if (t.hour >= 24) {  // a time rounded up to midnight belongs to the next day
    date = date.addDays(1);
    t = TimeParts{};
  }
  // Built from the wall clock, so that a local time is read as written also on a switch day.
  return QDateTime(date, QTime(t.hour, t.minute, t.second, t.msec), zone);
}

std::optional<TDateTime> FromQDateTime(const QDateTime& value) {
  if (!value.isValid()) return std::nullopt;
  const QDate d = value.date();
  const QTime t = value.time();
  const std::optional<TDateTime> date = TryEncodeDate(d.year(), d.month(), d.day());
  const std::optional<TDateTime> time = TryEncodeTime(t.hour(), t.minute(), t.second(), t.msec());
  if (!date || !time) return std::nullopt;
  return CombineDateTime(*time, *date);
}

// Falls back to the unchanged value when either direction of the conversion fails. The result
// carries no offset, so two UTC times in the hour repeated at the end of summer time give the same
// local value and cannot be told apart afterwards.
TDateTime ConvertZone(TDateTime value, const QTimeZone& from, const QTimeZone& to) {
  const QDateTime in = ToQDateTime(value, from);
  if (!in.isValid()) return value;
  return FromQDateTime(in.toTimeZone(to)).value_or(value);
}

}  // namespace

int YearOfDate(TDateTime date) { return DecodeDate(date).year; }

// The fallback 0 is itself a date, 1899-12-30, and not a marker for "no date".
TDateTime StartOfYearDate(TDateTime date) { return TryEncodeDate(YearOfDate(date), 1, 1).value_or(0); }

TDateTime EndOfYearDate(TDateTime date) { return TryEncodeDate(YearOfDate(date), 12, 31).value_or(0); }

// Both values are truncated towards zero because the time of a negative date is counted away from
// zero: -1.75 belongs to day -1. 1 January gives 1.
int DayOfYearNo(TDateTime date) { return static_cast<int>(std::trunc(date) - std::trunc(StartOfYearDate(date))) + 1; }

int WeekOfYearISO(TDateTime date) {
  // Outside 0001-01-01..9999-12-31 there is no calendar week.
  if (!std::isfinite(date) || date < -693593 || date >= 2958466) return 0;
  const TDateTime jan1 = StartOfYearDate(date);
  const int d = DayOfYearNo(date);
  // Renumbers the days so that the Monday of week 1 is 1. If 1 January is a Thursday, the offset 3
  // makes it 4, and Monday 5 January becomes 8, which is week (8 - 1) / 7 + 1 = 2.
  const int a = d + kYearStartOffset[DayOfWeek(jan1) - 1];
  // These first days of January still belong to the last week of the old year, so 31 December is
  // asked instead. 2021-01-01, a Friday, has a = 1 - 3 = -2 and gets week 53 of 2020. The
  // recursion goes one level deep, as a is far above 0 on 31 December.
  if (a <= 0) return WeekOfYearISO(jan1 - 1);
  // A week belongs to the year of its Thursday, so its Wednesday must come before the last day of
  // the year. Monday 2024-12-30 is day 365; 365 + 2 = 367 is not below 366, hence week 1 of the
  // next year.
  if (d + kWeekEndOffset[DayOfWeek(date) - 1] < DaysInYear(YearOfDate(date))) return (a - 1) / 7 + 1;
  return 1;
}

TDateTime AddYears(double count, TDateTime date) {
  if (count == 0) return date;
  const double months = count * 12;
  // Whole months go through the calendar: 1.25 years are 15 months. Other counts become whole days
  // of a 365-day year, so 0.1 adds 36 days. The limit also keeps the cast to int in range.
  if (months == std::trunc(months) && std::fabs(months) < 120000) return IncMonth(date, static_cast<int>(months));
  return date + std::trunc(count * 365);
}

// Positive when date1 is the later one. Leap days are not evened out: from 2024-01-01 to
// 2025-01-01 is 366 / 365, slightly more than 1.
double YearSpan365(TDateTime date1, TDateTime date2) { return (date1 - date2) / 365; }

// Mind the order: time first, then date. The day part of the time and the time part of the date
// are dropped. For days below 0 the fraction is subtracted, so day -2 at 06:00 is -2.25, not
// -1.75.
TDateTime CombineDateTime(TDateTime time, TDateTime date) {
  const double day = std::trunc(date);
  const double fraction = std::fabs(time - std::trunc(time));
  return day < 0 ? day - fraction : day + fraction;
}

// The first of the letters D, E, Y or M decides: 0 is month first, 1 day first, 2 year first. A
// format with none of them counts as day first.
int GetShortDateOrder(const FormatSettings& settings) {
  const QString format = settings.ShortDateFormat.toUpper();
  for (const QChar c : format) {
    if (c == u'D') return 1;
    if (c == u'E' || c == u'Y') return 2;
    if (c == u'M') return 0;
  }
  return 1;
}

QString GetShortDateOrderFormat(const FormatSettings& settings) {
  switch (GetShortDateOrder(settings)) {
    case 0:
      return QStringLiteral("mm/dd/yyyy");
    case 2:
      return QStringLiteral("yyyy/mm/dd");
    default:
      return QStringLiteral("dd/mm/yyyy");
  }
}

QString FormatDateTimeKW(const QString& format, TDateTime date, const FormatSettings& settings) {
  QString text = format;
  QChar quote;
  qsizetype i = 0;
  while (i < text.size()) {
    const QChar c = text.at(i);
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
      ++i;
    } else if (c == u'"' || c == u'\'') {
      quote = c;
      ++i;
    } else if (c == u'K' || c == u'k') {
      const bool two = i + 1 < text.size() && (text.at(i + 1) == u'K' || text.at(i + 1) == u'k');
      // The week number is put in quotes so that FormatDateTime copies it as literal text; "kk"
      // gives "05" where "k" gives "5". The index then jumps behind the inserted text, so its
      // quotes are not scanned again.
      const QString week = u'"' + Pad(WeekOfYearISO(date), two ? 2 : 1) + u'"';
      text.replace(i, two ? 2 : 1, week);
      i += week.size();
    } else {
      ++i;
    }
  }
  return FormatDateTime(text, date, settings);
}

// Kind 0 is the time, 1 the date, 2 both with a space, 3 both with "T"; other kinds give an empty
// text. The value is written as it stands, without a zone mark.
QString DateTimeToISOText(int kind, bool with_msec, TDateTime date) {
  const DateParts d = DecodeDate(date);
  const TimeParts t = DecodeTime(date);
  const QString date_text = QStringLiteral("%1-%2-%3").arg(Pad(d.year, 4), Pad(d.month, 2), Pad(d.day, 2));
  QString time_text = QStringLiteral("%1:%2:%3").arg(Pad(t.hour, 2), Pad(t.minute, 2), Pad(t.second, 2));
  if (with_msec) time_text += u'.' + Pad(t.msec, 3);
  switch (kind) {
    case 0:
      return time_text;
    case 1:
      return date_text;
    case 2:
      return date_text + u' ' + time_text;
    case 3:
      return date_text + u'T' + time_text;
    default:
      return {};
  }
}

bool ISOTextToDateTime(const QString& text, TDateTime& date, int kind) {
  // Set before any check, so a caller that ignores the result false finds 0 and not its old value.
  date = 0;
  QString s = text.trimmed();

  // The date-time separator decides where a "-" starts a zone instead of separating date parts.
  auto separator_of = [](const QString& value) {
    qsizetype sep = value.indexOf(u' ');
    if (sep < 0) sep = value.indexOf(u'T');
    if (sep < 0) sep = value.indexOf(u't');
    return sep;
  };
  enum class Zone { kNone, kUtc, kPlus, kMinus };
  Zone zone = Zone::kNone;
  QString zone_text;
  qsizetype zone_at = s.indexOf(u'Z');
  if (zone_at < 0) zone_at = s.indexOf(u'z');
  if (zone_at >= 0) {
    zone = Zone::kUtc;
  } else if ((zone_at = s.indexOf(u'+')) >= 0) {
    zone = Zone::kPlus;
  } else {
    // A negative offset follows the time: behind the separator, or anywhere in a text that is
    // read as a time only.
    const qsizetype sep = separator_of(s);
    // For a time alone the search starts at 1, so "10:00-05:00" has an offset. A date without a
    // separator gets -1, which keeps the dashes of "2024-05-01" from being taken for one.
    const qsizetype time_start = sep >= 0 ? sep + 1 : (kind == 0 ? 1 : -1);
    if (time_start >= 0) zone_at = s.indexOf(u'-', time_start);
    if (zone_at >= 0) zone = Zone::kMinus;
  }
  if (zone != Zone::kNone) {
    zone_text = s.mid(zone_at + 1);
    s.truncate(zone_at);
  }

  const qsizetype sep = separator_of(s);
  // Without a separator both views cover the whole text, so a lone date or a lone time reaches its
  // parser. They point into s, which must not change from here on.
  const QStringView before = sep >= 0 ? QStringView(s).left(sep) : QStringView(s);
  const QStringView after = sep >= 0 ? QStringView(s).mid(sep + 1) : QStringView(s);
  TDateTime value = 0;
  bool ok = false;
  switch (kind) {
    case 0:
      if (const auto time = ParseIsoTime(after)) {
        value = *time;
        ok = true;
      }
      break;
    case 1:
      if (const auto day = ParseIsoDate(before)) {
        value = *day;
        ok = true;
      }
      break;
    case 2:
    case 3:
      if (const auto day = ParseIsoDate(before)) {
        value = *day;
        ok = true;
        // A date alone is accepted and means midnight, but once a separator is there the time must
        // be readable. Kinds 2 and 3 read alike, with either separator.
        if (sep >= 0) {
          const auto time = ParseIsoTime(after);
          ok = time.has_value();
          if (ok) value = CombineDateTime(*time, *day);
        }
      }
      break;
    default:
      break;
  }
  if (!ok) return false;

  // A zone that does not read is ignored; the value stays as written.
  if (zone == Zone::kUtc) {
    value = UTCToLocalDateTime(value);
  } else if (zone == Zone::kPlus || zone == Zone::kMinus) {
    if (const auto offset = ParseZoneOffset(zone_text)) {
      // A plus offset is ahead of UTC and is therefore subtracted: 12:00+02:00 is 10:00 UTC, which
      // the next step turns into local time.
      value = zone == Zone::kPlus ? value - *offset : value + *offset;
      value = UTCToLocalDateTime(value);
    }
  }
  date = value;
  return true;
}

TDateTime UTCToLocalDateTime(TDateTime date) {
  return ConvertZone(date, QTimeZone::utc(), QTimeZone::systemTimeZone());
}

TDateTime LocalToUTCDateTime(TDateTime date) {
  return ConvertZone(date, QTimeZone::systemTimeZone(), QTimeZone::utc());
}
