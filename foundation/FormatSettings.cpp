#include "foundation/FormatSettings.h"

namespace {

FormatSettings& Program() {
  static FormatSettings settings = FormatSettings::German();
  return settings;
}

}  // namespace

FormatSettings FormatSettings::German() {
  FormatSettings fs;
  const char16_t* short_months[12] = {u"Jan", u"Feb", u"Mrz", u"Apr", u"Mai", u"Jun",
                                      u"Jul", u"Aug", u"Sep", u"Okt", u"Nov", u"Dez"};
  const char16_t* long_months[12] = {u"Januar", u"Februar", u"März",     u"April",   u"Mai",      u"Juni",
                                     u"Juli",   u"August",  u"September", u"Oktober", u"November", u"Dezember"};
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
  fs.CurrencyString = QString(QChar(0xA4));
  fs.CurrencyFormat = 0;
  fs.NegCurrFormat = 0;
  fs.CurrencyDecimals = 2;
  const char* short_months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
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

const FormatSettings& ProgramFormatSettings() { return Program(); }

void SetProgramFormatSettings(const FormatSettings& settings) { Program() = settings; }
