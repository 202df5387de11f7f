/*
 * Converts amounts and quantities to and from the file notation without the locale. Both parsers
 * first send their text through one syntax check, which returns plain ASCII bytes or nothing, and
 * then convert those bytes with from_chars. Amounts stay in integer ten-thousandths throughout,
 * while quantities go through double. Bad input yields an empty optional or an empty string, not
 * an exception.
 */
#include "tools/gaebcheck/Decimals.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace gaebcheck {

namespace {

// The ASCII bytes of a text in the file notation; nothing when it holds anything else.
std::optional<std::string> NotationBytes(QStringView text) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(text.size()));
  bool digits = false;
  bool point = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c >= u'0' && c <= u'9') {
      digits = true;
    } else if (c == u'-' && i == 0) {
    } else if (c == u'.' && !point && digits) {
      point = true;
      // A point needs a digit on both sides: ".5" and "-.5" already fail the test for an earlier
      // digit.
      if (i + 1 == text.size()) return std::nullopt;  // "12." is no number of the notation
    } else {
      return std::nullopt;
    }
    bytes.push_back(static_cast<char>(c));
  }
  // Refuses the empty text and a lone "-", so ParseAmount may call front() on the result.
  if (!digits) return std::nullopt;
  return bytes;
}

}  // namespace

QString AmountText(Currency value) {
  const int64_t raw = value.Raw();
  // The magnitude as unsigned, so the smallest int64_t has one too.
  const uint64_t magnitude = raw < 0 ? 0 - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
  const uint64_t scale = static_cast<uint64_t>(Currency::kScale);
  QString text = QString::number(magnitude / scale);
  // The padding keeps leading zeros: raw 10050 leaves remainder 50, becomes "0050", and ends as
  // "1.005" rather than "1.50".
  QString fraction = QString::number(magnitude % scale).rightJustified(4, u'0');
  while (fraction.size() > 2 && fraction.endsWith(u'0')) fraction.chop(1);
  text += u'.' + fraction;
  return raw < 0 ? u'-' + text : text;
}

QString DecimalText(double value) {
  if (!std::isfinite(value)) return {};
  char digits[400];  // enough for the fixed form of any finite double
  const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed);
  if (result.ec != std::errc()) return {};
  QString text = QString::fromLatin1(digits, result.ptr - digits);
  return text == u"-0" ? QStringLiteral("0") : text;
}

std::optional<Currency> ParseAmount(QStringView text) {
  const std::optional<std::string> bytes = NotationBytes(text);
  if (!bytes) return std::nullopt;
  const bool negative = bytes->front() == '-';
  const size_t start = negative ? 1 : 0;
  const size_t point = bytes->find('.');
  const std::string whole = bytes->substr(start, point == std::string::npos ? std::string::npos : point - start);
  std::string fraction = point == std::string::npos ? std::string() : bytes->substr(point + 1);
  // Further places are refused rather than rounded, even zeros: "1.23450" gives nothing.
  if (fraction.size() > 4) return std::nullopt;
  // Padding to four places makes the joined digits the raw value: "-12.5" gives "12" and "5000",
  // so 125000, negated at the end.
  fraction.resize(4, '0');
  const std::string digits = whole + fraction;
  int64_t raw = 0;
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), raw);
  if (result.ec != std::errc() || result.ptr != digits.data() + digits.size()) return std::nullopt;
  return Currency::FromRaw(negative ? -raw : raw);
}

std::optional<double> ParseDecimal(QStringView text) {
  const std::optional<std::string> bytes = NotationBytes(text);
  if (!bytes) return std::nullopt;
  double value = 0;
  const auto result = std::from_chars(bytes->data(), bytes->data() + bytes->size(), value);
  // A number too large for a double is reported through ec, so it gives nothing instead of
  // infinity.
  if (result.ec != std::errc() || result.ptr != bytes->data() + bytes->size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

}  // namespace gaebcheck
