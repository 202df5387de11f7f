// The one explicit set of formatting rules the program formats and parses user-visible numbers,
// amounts and dates with. Nothing here reads or changes the C/C++ global locale. Values inside files
// are written and read with `FormatSettings::Invariant()` or with the fixed file notations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <QChar>
#include <QString>
#include <QStringView>

#include "foundation/Currency.h"
#include "foundation/Extended.h"

struct FormatSettings {
  QChar DecimalSeparator = u',';
  QChar ThousandSeparator = u'.';
  QChar DateSeparator = u'.';
  QChar TimeSeparator = u':';
  QString ShortDateFormat = QStringLiteral("dd.mm.yyyy");  // masks of FormatDateTime
  QString LongDateFormat = QStringLiteral("dddd, d. mmmm yyyy");
  QString ShortTimeFormat = QStringLiteral("hh:nn");
  QString LongTimeFormat = QStringLiteral("hh:nn:ss");
  QString CurrencyString = QStringLiteral("€");
  // 0: "€1", 1: "1€", 2: "€ 1", 3: "1 €"
  uint8_t CurrencyFormat = 3;
  // negative currency formats 0..15 of FloatToStrF(ffCurrency); 8 is "-1 €"
  uint8_t NegCurrFormat = 8;
  uint8_t CurrencyDecimals = 2;
  // Two-digit years in date texts land within the 100 years that start this many years before the
  // current year; 0 puts them into the current century.
  uint16_t TwoDigitYearCenturyWindow = 50;
  QString ShortMonthNames[12];
  QString LongMonthNames[12];
  QString ShortDayNames[7];  // Sunday first
  QString LongDayNames[7];

  // German defaults: "," decimal, "." thousands, dd.mm.yyyy, "€" after the amount.
  [[nodiscard]] static FormatSettings German();
  // Locale-free form: "." decimal, no thousands separator, English month names, ISO-like dates.
  [[nodiscard]] static FormatSettings Invariant();
};

// The program's settings for user-visible texts. Set during start-up on the main thread only;
// read everywhere afterwards. Starts as FormatSettings::German().
[[nodiscard]] const FormatSettings& ProgramFormatSettings();
void SetProgramFormatSettings(const FormatSettings& settings);

// ---------------------------------------------------------------------------------------------------
// Number texts. Every function formats and parses with the given settings; the overloads without
// settings use ProgramFormatSettings(). Floats are taken as 80-bit Extended; a double widens exactly.
// Rounding in the formatters is half away from zero on the value's 18 significant decimal digits
// (15 for the general format), so 0.125 with two places becomes 0.13.
// Not-a-number and infinities are written "NAN", "INF" and "-INF" by every float formatter.

enum TFloatFormat : uint8_t { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// Float-format masks: "0" digit or zero, "#" optional digit, "." decimal separator (the first one),
// "," anywhere asks for thousands separators, "E+"/"E-"/"e+"/"e-" followed by up to four "0" for a
// scientific exponent, text in single or double quotes and any other character is copied, ";"
// separates the sections for positive, negative and zero values. An empty mask writes the general
// format. A value that rounds to zero never gets a minus sign.
[[nodiscard]] QString FormatFloat(const QString& format, Extended value, const FormatSettings& settings);
[[nodiscard]] QString FormatFloat(const QString& format, Extended value);
// The same masks applied to the exact decimal digits of a currency amount.
[[nodiscard]] QString FormatCurr(const QString& format, Currency value, const FormatSettings& settings);
[[nodiscard]] QString FormatCurr(const QString& format, Currency value);

// General format with 15 significant digits: fixed notation unless the value has more than 15
// integer digits or is below 1e-5 ("1E20", "1,5E-7"); trailing zeros removed.
[[nodiscard]] QString FloatToStr(Extended value, const FormatSettings& settings);
[[nodiscard]] QString FloatToStr(Extended value);
// precision: significant digits (ffGeneral, ffExponent; clamped to 1..18); digits: decimals for
// ffFixed, ffNumber and ffCurrency (clamped to 0..18), minimum exponent digits for ffExponent (0..4).
// ffCurrency places CurrencyString by CurrencyFormat / NegCurrFormat.
[[nodiscard]] QString FloatToStrF(Extended value, TFloatFormat format, int precision, int digits,
                                  const FormatSettings& settings);
[[nodiscard]] QString FloatToStrF(Extended value, TFloatFormat format, int precision, int digits);
// Decimal text of the exact amount, trailing zeros removed, no thousands separators ("-1234,5").
[[nodiscard]] QString CurrToStr(Currency value, const FormatSettings& settings);
[[nodiscard]] QString CurrToStr(Currency value);
// As FloatToStrF on the exact amount; ffGeneral and ffExponent behave as for floats.
[[nodiscard]] QString CurrToStrF(Currency value, TFloatFormat format, int digits, const FormatSettings& settings);
[[nodiscard]] QString CurrToStrF(Currency value, TFloatFormat format, int digits);
// `number` with the currency sign placed by a positive currency format: 0 "€1", 1 "1€", 2 "€ 1",
// any other value "1 €". An empty sign is placed like any other (formats 2 and 3 keep their blank).
[[nodiscard]] QString PlaceCurrencySign(const QString& number, const QString& sign, int format);

// Float texts: blanks around the number are skipped; an optional sign, digits with the settings'
// decimal separator (no thousands separators) and an optional exponent ("1,5E3"). The Try forms
// return false for any other text and for values beyond the target type's range (the target is
// then unchanged); the others raise EConvertError "'<text>' ist kein gültiger Gleitkommawert".
[[nodiscard]] bool TryStrToFloat(const QString& text, Extended& value, const FormatSettings& settings);
[[nodiscard]] bool TryStrToFloat(const QString& text, Extended& value);
[[nodiscard]] bool TryStrToFloat(const QString& text, double& value, const FormatSettings& settings);
[[nodiscard]] bool TryStrToFloat(const QString& text, double& value);
[[nodiscard]] Extended StrToFloat(const QString& text, const FormatSettings& settings);
[[nodiscard]] Extended StrToFloat(const QString& text);
// Same syntax; the exact decimal value is rounded to four places (ties to even) and must lie in the
// currency range. StrToCurr raises the float message above.
[[nodiscard]] bool TryStrToCurr(const QString& text, Currency& value, const FormatSettings& settings);
[[nodiscard]] bool TryStrToCurr(const QString& text, Currency& value);
[[nodiscard]] Currency StrToCurr(const QString& text, const FormatSettings& settings);
[[nodiscard]] Currency StrToCurr(const QString& text);

// A number as an exchange file writes it, read digit by digit and never through a binary float, so an
// amount taken from it is exactly the text's: blanks around it, an optional sign, digits with at most
// one decimal point ("." or ","; no grouping) and an optional exponent ("1.5E3").
class FileNumber {
 public:
  explicit FileNumber(QStringView text);
  // The same syntax with `decimal_separator` as the only decimal point.
  FileNumber(QStringView text, QChar decimal_separator);

  [[nodiscard]] bool IsNumber() const { return is_number_; }
  // The places behind the decimal point, trailing zeros not counted ("12.500" has 1, "5E-3" has 3);
  // 0 for no number.
  [[nodiscard]] int Places() const;
  // The value rounded once, on its decimal digits, to `places` (clamped to 0..4) half away from zero,
  // as commercial rounding does: never a rounding of a rounded value. Empty for no number and for a
  // value that lies outside the currency range once rounded.
  [[nodiscard]] std::optional<Currency> ToCurrency(int places = 4) const;
  // The exact value with the settings' decimal separator, without grouping, with all its places but
  // at least `min_places` ("22,123456", "-0,50", "125,5" for 0). A number too long for a message
  // (more than 40 digits before or behind the point) comes as the text was given, trimmed; empty for
  // no number.
  [[nodiscard]] QString ToText(int min_places, const FormatSettings& settings) const;

 private:
  FileNumber(QStringView text, QChar decimal_separator, QChar other_separator);

  // The value is 0.digits_ x 10^exponent_; digits_ has neither leading nor trailing zeros (empty: 0).
  QString text_;
  std::string digits_;
  int exponent_ = 0;
  bool negative_ = false;
  bool is_number_ = false;
};

// A number as a user types it, in the plain form StrToFloat and StrToCurr read: blanks around it and
// a trailing currency sign (the settings' or "€", with or without a blank before it) are dropped, and
// thousands separators are removed when they group the integer digits by three ("1.250,50 €" gives
// "1250,50"). Any other text comes back trimmed but otherwise unchanged, so a misplaced separator
// ("1.25,5", "12.50") still fails the conversion with its usual message.
[[nodiscard]] QString TypedNumberText(const QString& text, const FormatSettings& settings);
// A typed number read: StrToFloat of TypedNumberText, raising its message with the text as
// TypedNumberText leaves it ("'1.25,5' ist kein gültiger Gleitkommawert").
[[nodiscard]] Extended TypedStrToFloat(const QString& text, const FormatSettings& settings);
// A typed number read exactly: the text TypedNumberText leaves, taken digit by digit with the
// settings' decimal separator (and no other), so that an amount is rounded once from the digits
// typed (ToCurrency). Raises the message of TypedStrToFloat for a text that is no number; a number
// beyond the currency range is a number whose ToCurrency is empty.
[[nodiscard]] FileNumber TypedStrToNumber(const QString& text, const FormatSettings& settings);

// How a number with thousands and decimal separators is written under `settings`, for the messages
// that refuse a typed text: "1.234,50".
[[nodiscard]] QString NumberExample(const FormatSettings& settings);

// Raise EConvertError "'<text>' ist kein gültiger Gleitkommawert" and "'<text>' ist kein gültiger
// Integerwert": the messages of every conversion of a text that is no number.
[[noreturn]] void ThrowInvalidFloat(const QString& text);
[[noreturn]] void ThrowInvalidInteger(const QString& text);

[[nodiscard]] QString IntToStr(int64_t value);
// Integer texts: optional sign, then decimal digits or hexadecimal digits after "$" or "0x". No
// blanks, no separators. False / EConvertError "'<text>' ist kein gültiger Integerwert" for any
// other text and for values outside the target type.
[[nodiscard]] bool TryStrToInt(const QString& text, int32_t& value);
[[nodiscard]] int32_t StrToInt(const QString& text);
[[nodiscard]] bool TryStrToInt64(const QString& text, int64_t& value);
[[nodiscard]] int64_t StrToInt64(const QString& text);
