// The one explicit set of formatting rules the program formats and parses user-visible numbers,
// amounts and dates with. Nothing here reads or changes the C/C++ global locale. Values inside files
// are written and read with `FormatSettings::Invariant()` or with the fixed file notations.
#pragma once

#include <cstdint>

#include <QChar>
#include <QString>

struct FormatSettings {
  QChar DecimalSeparator = u',';
  QChar ThousandSeparator = u'.';
  QChar DateSeparator = u'.';
  QChar TimeSeparator = u':';
  QString ShortDateFormat = QStringLiteral("dd.mm.yyyy");  // Delphi-style masks: d, m, y, h, n, s, z
  QString LongDateFormat = QStringLiteral("dddd, d. mmmm yyyy");
  QString ShortTimeFormat = QStringLiteral("hh:nn");
  QString LongTimeFormat = QStringLiteral("hh:nn:ss");
  QString CurrencyString = QStringLiteral("€");
  // 0: "€1", 1: "1€", 2: "€ 1", 3: "1 €"
  uint8_t CurrencyFormat = 3;
  // Delphi's negative currency formats 0..15; 8 is "-1 €"
  uint8_t NegCurrFormat = 8;
  uint8_t CurrencyDecimals = 2;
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
