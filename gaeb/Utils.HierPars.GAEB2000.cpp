#include "gaeb/Utils.HierPars.GAEB2000.h"

#include <cstdint>
#include <optional>

#include <QStringView>

namespace {

// Characters that would be read as syntax inside a value, with their entity codes.
bool IsSyntaxChar(QChar c) { return c == u'#' || c == u'&' || c == u'[' || c == u']' || c == u'|'; }

// A run of decimal digits as a non-negative number; empty for no digits or anything else. Long runs
// saturate instead of overflowing (the caller only needs to know that the code is out of range).
std::optional<int64_t> ParseDigits(QStringView text) {
  if (text.isEmpty()) return std::nullopt;
  int64_t value = 0;
  for (const QChar c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    if (value < INT64_C(1) << 40) value = value * 10 + (c.unicode() - u'0');
  }
  return value;
}

bool IsCharacterCode(int64_t code) { return code >= 1 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF); }

}  // namespace

QString EncodeDA2Value(const QString& value) {
  qsizetype special = 0;
  for (const QChar c : value) special += IsSyntaxChar(c) ? 1 : 0;
  if (special == 0) return value;
  QString out;
  out.reserve(value.size() + special * 5);
  for (const QChar c : value) {
    if (IsSyntaxChar(c)) {
      out += u"&#";
      out += QString::number(c.unicode());
      out += u';';
    } else {
      out += c;
    }
  }
  return out;
}

QString DecodeDA2Value(const QString& raw, bool is_struct) {
  if (!raw.contains(u'&') && !(is_struct && raw.contains(u'\\'))) return raw;
  QString out;
  out.reserve(raw.size());
  const qsizetype n = raw.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = raw[i];
    if (c == u'&' && i + 1 < n && raw[i + 1] == u'#') {
      qsizetype end = i + 2;
      while (end < n && raw[end] >= u'0' && raw[end] <= u'9') ++end;
      if (end < n && raw[end] == u';') {
        const std::optional<int64_t> code = ParseDigits(QStringView(raw).mid(i + 2, end - i - 2));
        if (!code) {
          i = end + 1;  // "&#;" carries nothing
          continue;
        }
        if (IsCharacterCode(*code)) {
          const char32_t ucs4 = static_cast<char32_t>(*code);
          out += QString::fromUcs4(&ucs4, 1);
        } else {
          out += QStringView(raw).mid(i, end + 1 - i);  // no character: kept as written
        }
        i = end + 1;
        continue;
      }
    } else if (is_struct && c == u'\\' && i + 1 < n && raw[i + 1] == u'|') {
      out += u'|';
      i += 2;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

QString JoinDA2Struct(const QStringList& values) {
  QString out;
  for (qsizetype i = 0; i < values.size(); ++i) {
    if (i > 0) out += u'|';
    out += EncodeDA2Value(values[i]);
  }
  return out;
}

QStringList SplitDA2Struct(const QString& raw) {
  QStringList out;
  const qsizetype n = raw.size();
  qsizetype start = 0;
  for (qsizetype i = 0; i < n; ++i) {
    if (raw[i] == u'|' && (i == 0 || raw[i - 1] != u'\\')) {
      out.append(DecodeDA2Value(raw.mid(start, i - start), true));
      start = i + 1;
    }
  }
  if (start < n) out.append(DecodeDA2Value(raw.mid(start), true));
  return out;
}

QString DA2DateToStr(TDateTime date) {
  const DateParts d = DecodeDate(date);
  return QStringLiteral("%1.%2.%3")
      .arg(d.day, 2, 10, QChar(u'0'))
      .arg(d.month, 2, 10, QChar(u'0'))
      .arg(d.year, 4, 10, QChar(u'0'));
}

TDateTime DA2StrToDate(const QString& text) {
  const QStringView view(text);
  if (view.size() < 10) return 0;
  const std::optional<int64_t> day = ParseDigits(view.mid(0, 2));
  const std::optional<int64_t> month = ParseDigits(view.mid(3, 2));
  const std::optional<int64_t> year = ParseDigits(view.mid(6, 4));
  if (!day || !month || !year) return 0;
  return TryEncodeDate(int(*year), int(*month), int(*day)).value_or(0);
}

QString DA2TimeToStr(TDateTime time) {
  const TimeParts t = DecodeTime(time);
  return QStringLiteral("%1:%2").arg(t.hour, 2, 10, QChar(u'0')).arg(t.minute, 2, 10, QChar(u'0'));
}

TDateTime DA2StrToTime(const QString& text) {
  const QStringList parts = text.trimmed().split(u':');
  if (parts.size() < 2) return 0;
  const std::optional<int64_t> hour = ParseDigits(parts[0]);
  const std::optional<int64_t> minute = ParseDigits(parts[1]);
  if (!hour || !minute || *hour > 24 || *minute > 59) return 0;
  const auto optional_part = [&parts](qsizetype index) {
    if (index >= parts.size()) return 0;
    const std::optional<int64_t> value = ParseDigits(parts[index]);
    return value && *value < 1000 ? int(*value) : 0;
  };
  return TryEncodeTime(int(*hour), int(*minute), optional_part(2), optional_part(3)).value_or(0);
}
