/*
 * Reads date and time texts into TDateTime values and moves such values between local time and
 * UTC. A text is first cut at its date-time separator and zone suffix; the readers then fill in
 * the day and add the time of day to it, and the suffix is applied last. The value is treated as a
 * signed day number whose fraction is the time of day, so one helper joins day and time and
 * another splits them the same way. Zone shifts go through QDateTime, which brings in the system's
 * clock-change rules.
 */
#include "persistence/OP.Utils.h"

#include <QDateTime>
#include <QTimeZone>
#include <cmath>

#include "foundation/Exceptions.h"

namespace {

constexpr double kMsPerDay = 86400000.0;

// Whole number in the sense of the reader: optional sign and decimal digits, nothing else.
bool ReadInt(const QString& text, int& out) {
  // QString::toInt alone would also accept surrounding blanks; the digit test rules them out and
  // leaves toInt to catch overflow. A lone sign such as "+" does not read. On these early returns
  // `out` keeps its old value.
  if (text.isEmpty()) return false;
  qsizetype i = (text[0] == u'+' || text[0] == u'-') ? 1 : 0;
  if (i == text.size()) return false;
  for (qsizetype k = i; k < text.size(); ++k)
    if (text[k] < u'0' || text[k] > u'9') return false;
  bool ok = false;
  out = text.toInt(&ok);
  return ok;
}

int IntOrZero(const QString& text) {
  int v = 0;
  return ReadInt(text, v) ? v : 0;
}

// The time counts away from zero on both sides of day 0: day -2 with a time of 0.25 becomes -2.25,
// not -1.75. ToQDateTime depends on this when it takes the absolute fraction. A time of day
// already in `value` is dropped.
TDateTime WithTimeOfDay(TDateTime value, TDateTime time) {
  const double day = std::trunc(value);
  return day >= 0 ? day + time : day - time;
}

bool ReadISODate(const QString& raw, TDateTime& value) {
  const QString s = raw.trimmed();
  int y = 0, m = 0, d = 0;
  const qsizetype first = s.indexOf(u'-');
  if (first >= 0) {
    const qsizetype second = s.indexOf(u'-', first + 1);
    if (second < 0) return false;
    y = IntOrZero(s.left(first));
    m = IntOrZero(s.mid(first + 1, second - first - 1));
    d = IntOrZero(s.mid(second + 1));
  } else {
    if (s.size() != 8) return false;
    y = IntOrZero(s.left(4));
    m = IntOrZero(s.mid(4, 2));
    d = IntOrZero(s.mid(6, 2));
  }
  const std::optional<TDateTime> date = TryEncodeDate(y, m, d);
  if (!date) return false;
  value = *date;
  return true;
}

// The digits are a decimal fraction, so they are filled up on the right: "5" means 500 ms, not 5,
// and "1234567" is cut to 123 without rounding.
QString MillisecondText(const QString& fraction) {
  return fraction.size() < 4 ? fraction.leftJustified(3, u'0') : fraction.left(3);
}

bool ReadISOTime(const QString& raw, TDateTime& value) {
  const QString s = raw.trimmed();
  int h = 0, n = 0, sec = 0, ms = 0;
  const qsizetype first = s.indexOf(u':');
  if (first >= 0) {
    h = IntOrZero(s.left(first).trimmed());
    const qsizetype second = s.indexOf(u':', first + 1);
    if (second >= 0) {
      n = IntOrZero(s.mid(first + 1, second - first - 1));
      qsizetype mark = s.indexOf(u'.', second + 1);
      if (mark < 0) mark = s.indexOf(u':', second + 1);
      if (mark < 0) {
        sec = IntOrZero(s.mid(second + 1));
      } else {
        sec = IntOrZero(s.mid(second + 1, mark - second - 1));
        ms = IntOrZero(MillisecondText(s.mid(mark + 1)));
      }
    } else {
      n = IntOrZero(s.mid(first + 1).trimmed());
    }
  } else {
    if (!ReadInt(s.left(2), h) || s.size() < 2 || h >= 25) return false;
    if (s.size() < 4 || !ReadInt(s.mid(2, 2), n) || n >= 60) return false;
    if (s.size() >= 6 && ReadInt(s.mid(4, 2), sec) && sec < 60) {
      if (s.size() > 6) ms = IntOrZero(MillisecondText(s.mid(6, 3)));
    } else {
      // ReadInt may have stored a value such as 75 before the range test failed. Seconds out of
      // range are dropped; the hour and minute still count.
      sec = 0;
    }
  }
  const std::optional<TDateTime> t = TryEncodeTime(h, n, sec, ms);
  if (!t) return false;
  value = WithTimeOfDay(value, *t);
  return true;
}

// Reads "hh", "hh:mm" or "hhmm" as a fraction of a day.
bool ReadZoneOffset(const QString& text, double& days) {
  const QString s = text.trimmed();
  int h = 0, m = 0;
  const qsizetype colon = s.indexOf(u':');
  if (colon >= 0) {
    if (!ReadInt(s.left(colon), h) || !ReadInt(s.mid(colon + 1), m)) return false;
  } else if (s.size() == 4) {
    // Four characters are hhmm: "0530" gives 330 / 1440 of a day. Read as one number it would be
    // 530 hours and fail the range test below.
    if (!ReadInt(s.left(2), h) || !ReadInt(s.mid(2), m)) return false;
  } else if (!ReadInt(s, h)) {
    return false;
  }
  if (h < 0 || h > 23 || m < 0 || m > 59) return false;
  days = (h * 60.0 + m) / 1440.0;
  return true;
}

QDateTime ToQDateTime(TDateTime value, Qt::TimeSpec time_spec) {
  const DateParts d = DecodeDate(value);
  // Rounded, since a double cannot hold most day fractions exactly: 08:00 is stored as about
  // 0.3333 and has to give 28800000 ms.
  qint64 ms = std::llround(std::fabs(value - std::trunc(value)) * kMsPerDay);
  QDate date(d.year, d.month, d.day);
  if (ms >= 86400000) {  // a fraction that rounds up to the next midnight
    ms -= 86400000;
    date = date.addDays(1);
  }
  // Wall-clock time of that date, not an offset from midnight: days with a clock change have
  // 23 or 25 hours.
  return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)), time_spec);
}

TDateTime FromQDateTime(const QDateTime& dt) {
  const QDate date = dt.date();
  const std::optional<TDateTime> day = TryEncodeDate(date.year(), date.month(), date.day());
  if (!day) return 0;
  return WithTimeOfDay(*day, dt.time().msecsSinceStartOfDay() / kMsPerDay);
}

}  // namespace

TDateTime LocalToUTC(TDateTime value) {
  const QDateTime local = ToQDateTime(value, Qt::LocalTime);
  if (!local.isValid()) return value;
  return FromQDateTime(local.toUTC());
}

TDateTime UTCToLocal(TDateTime value) {
  const QDateTime utc = ToQDateTime(value, Qt::UTC);
  if (!utc.isValid()) return value;
  return FromQDateTime(utc.toLocalTime());
}

bool TryISOStrToDateTime(const QString& text, TDateTime& value, int kind) {
  value = 0;
  QString s = text.trimmed();
  // Date-time separator first, so that a "-" after it can be told from the hyphens of the date.
  qsizetype sep = s.indexOf(u' ');
  if (sep < 0) sep = s.indexOf(u'T');
  if (sep < 0) sep = s.indexOf(u't');
  qsizetype zone = s.indexOf(u'Z');
  if (zone < 0) zone = s.indexOf(u'z');
  if (zone < 0) zone = s.indexOf(u'+');
  // A negative offset ("-05:00") can only stand in a time: after the separator, or anywhere in a
  // plain time text. Taking it as part of the seconds would shift the value by hours.
  if (zone < 0) {
    const qsizetype from = sep >= 0 ? sep + 1 : (kind == 0 ? 0 : -1);
    if (from >= 0) {
      // In "2024-03-05T10:00-05:00" the search starts at index 11 and finds the minus at 16. For
      // kind 0 a minus at the very start is not taken as a zone, since no time stands before it.
      const qsizetype minus = s.indexOf(u'-', from);
      if (minus > from || (minus == from && kind != 0)) zone = minus;
    }
  }
  QString zone_text;
  if (zone >= 0) {
    zone_text = s.mid(zone);
    s = s.left(zone);
    // A separator behind the zone mark was cut off with it: "10:00Z x" leaves "10:00", where the
    // old index would point past the end.
    if (sep >= zone) sep = -1;
  }
  bool ok = false;
  switch (kind) {
    case 0:
      ok = ReadISOTime(sep < 0 ? s : s.mid(sep + 1), value);
      break;
    case 1:
      ok = ReadISODate(sep < 0 ? s : s.left(sep), value);
      break;
    default:
      if (sep < 0) {
        ok = ReadISODate(s, value);
      } else {
        ok = ReadISODate(s.left(sep), value);
        if (ok) ok = ReadISOTime(s.mid(sep + 1), value);
      }
      break;
  }
  if (ok && !zone_text.isEmpty()) {
    const QChar mark = zone_text[0];
    bool shift_ok = true;
    if (mark == u'+' || mark == u'-') {
      double offset = 0;
      shift_ok = ReadZoneOffset(zone_text.mid(1), offset);
      // The offset tells how far the text is ahead of UTC: 10:00+02:00 is 08:00 UTC, so "+"
      // subtracts. UTCToLocal then takes the result to local time; a "Z" text goes there directly.
      if (shift_ok) value = mark == u'+' ? value - offset : value + offset;
    }
    if (shift_ok) value = UTCToLocal(value);
  }
  return ok;
}

TDateTime ISOStrToDateTime(const QString& text, int kind) {
  TDateTime value = 0;
  if (TryISOStrToDateTime(text, value, kind)) return value;
  switch (kind) {
    case 0:
      throw EConvertError(QStringLiteral("'%1' ist keine gültige Uhrzeit").arg(text));
    case 1:
      throw EConvertError(QStringLiteral("'%1' ist kein gültiges Datum").arg(text));
    default:
      throw EConvertError(QStringLiteral("'%1' ist keine gültige Datums- und Uhrzeitangabe").arg(text));
  }
}
