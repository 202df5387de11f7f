/*
 * Keeps a process-wide registry of driver classes and builds number masks, currency masks and
 * header and footer codes. Registrations are collected until the first look-up, which sorts out
 * the usable classes; that one-time step also decides how later registrations are treated. A
 * TSpreadSheet finds its class by name, lets it create the driver and then works through that
 * driver. Activating it calls InitFormats, which stores in the driver class the separators that
 * the mask methods read. The static mask functions go through the same look-up and give an empty
 * string for an unknown driver, where the constructor throws.
 */
#include "output/RUZU.Doc.SpreadSheet.h"

#include <algorithm>

#include "foundation/Exceptions.h"
#include "foundation/FormatSettings.h"
#include "foundation/Utils.CurrFct.h"
#include "foundation/Utils.StrFct.h"

namespace {

// The registry. Before the first look-up every registration goes to `registered`; the first look-up
// moves the installed classes to `usable`, where later registrations go directly when installed. When
// no class is installed, all are usable: the drivers write their files without the program.
struct Registry {
  // The pointers are not owned: nothing here deletes a class, so it has to outlive its
  // registration.
  std::vector<const TSpreadSheetDriverClass*> registered;
  std::vector<const TSpreadSheetDriverClass*> usable;
  // Says which list is in force: `registered` while false, `usable` once true.
  bool filtered = false;
  bool none_installed = false;  // every class is usable
};

// The local static is built on first use, so a driver may register itself from a static
// initialiser of another unit, whatever the order of initialisation.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// Does nothing when the class is not in the list. RegisterDriver calls it before appending, which
// keeps the lists free of duplicates.
void RemoveAll(std::vector<const TSpreadSheetDriverClass*>& list, const TSpreadSheetDriverClass* cls) {
  list.erase(std::remove(list.begin(), list.end(), cls), list.end());
}

void FilterInstalledDrivers() {
  Registry& r = TheRegistry();
  if (r.filtered) return;
  // Must be set before the loop below: RegisterDriver looks at this flag and would otherwise put
  // the classes back into `registered`.
  r.filtered = true;
  const std::vector<const TSpreadSheetDriverClass*> registered = std::move(r.registered);
  r.registered.clear();
  for (const TSpreadSheetDriverClass* cls : registered) TSpreadSheet::RegisterDriver(cls);
  // Second pass for the case that no class passed IsInstalled: with none_installed set,
  // RegisterDriver takes them without asking, in their old order. With no registrations at all the
  // flag stays false, so a class registered later still has to be installed.
  if (r.usable.empty() && !registered.empty()) {
    r.none_installed = true;
    for (const TSpreadSheetDriverClass* cls : registered) TSpreadSheet::RegisterDriver(cls);
  }
}

QString TextDriverNotFound(const QString& name) {
  return SafeFormat(QStringLiteral("Die Tabellenkalkulation \"%s\" konnte nicht gefunden werden!"), {name});
}

}  // namespace

// ---- TSpreadSheetDriverClass ------------------------------------------------------------------------

TSpreadSheetDriverClass::TSpreadSheetDriverClass(QString name) : FName(std::move(name)) {}

TSpreadSheetDriverClass::~TSpreadSheetDriverClass() = default;

// The mask separators are fixed and do not follow the program's format settings.
void TSpreadSheetDriverClass::InitFormats(bool /*full_init*/) const {
  FThousandSeparator = u',';
  FDecimalSeparator = u'.';
}

// With the separators set by InitFormats, 2 decimals give #,##0.00 and 0 decimals give #,##0
// without a decimal separator.
QString TSpreadSheetDriverClass::GetFloatMask(uint8_t decs) const {
  QString mask = QStringLiteral("#") + FThousandSeparator + QStringLiteral("##0");
  if (decs > 0) mask += FDecimalSeparator + QString(decs, u'0');
  return mask;
}

// Digits up to min_decs are forced with 0, the rest up to max_decs are optional with #: 1 and 3
// give #,##0.0##. A max_decs below min_decs has no effect.
QString TSpreadSheetDriverClass::GetFloatMask(uint8_t min_decs, uint8_t max_decs, const QString& unit,
                                              bool quote_space_sep) const {
  QString mask = GetFloatMask(min_decs);
  if (min_decs < max_decs) {
    // The shorter overload leaves the separator out for 0 decimals, so it is added here before the
    // optional digits: 0 and 2 give #,##0.##.
    if (min_decs == 0) mask += FDecimalSeparator;
    mask += QString(max_decs - min_decs, u'#');
  }
  if (!unit.isEmpty()) {
    // For the unit kg the mask ends in a plain blank and "kg", or in a quoted blank followed by
    // "kg" when quote_space_sep is set.
    mask += quote_space_sep ? QStringLiteral("\" \"") : QStringLiteral(" ");
    mask += u'"' + unit + u'"';
  }
  return mask;
}

QString TSpreadSheetDriverClass::GetCurrMask(uint8_t min_decs, uint8_t max_decs, uint8_t curr_fmt,
                                             const QString& currency) const {
  const QString number = GetFloatMask(min_decs, max_decs, QString(), false);
  if (currency.isEmpty()) return number;
  const QString quoted = u'"' + currency + u'"';
  // The codes are those of CurrencyFormat in the format settings: 0 sign before the number, 1 sign
  // after it, 2 and 3 the same with a blank between. Values above 3 are treated like 3.
  switch (curr_fmt) {
    case 0:
      return quoted + number;
    case 1:
      return number + quoted;
    case 2:
      return quoted + u' ' + number;
    default:
      return number + u' ' + quoted;
  }
}

QString TSpreadSheetDriverClass::GetCurrMask(const QString& currency, int min_decs, int max_decs) const {
  const TCurr* curr = CurrListExists() ? CurrList().Find(currency) : nullptr;
  const FormatSettings& fs = ProgramFormatSettings();
  // A negative count means "not given" and takes the other one: 2 and -1 become 2 and 2, -1 and 3
  // become 3 and 3. If both are negative, the currency's own decimals apply, or the program's when
  // the currency is not in the list.
  if (max_decs < 0) max_decs = min_decs;
  if (min_decs < 0) min_decs = max_decs;
  if (min_decs < 0) {
    min_decs = curr ? curr->CurrDecimals() : fs.CurrencyDecimals;
    max_decs = min_decs;
  }
  // The cap also keeps the casts to uint8_t below from wrapping; 300 would otherwise turn into 44.
  min_decs = std::min(min_decs, 20);
  max_decs = std::min(max_decs, 20);
  const uint8_t format = curr ? curr->CurrFormat() : fs.CurrencyFormat;
  // A currency missing from the list is used as its own sign; an empty one falls back to the
  // program's currency sign.
  const QString sign = curr ? curr->CurrShort() : (currency.isEmpty() ? fs.CurrencyString : currency);
  return GetCurrMask(static_cast<uint8_t>(min_decs), static_cast<uint8_t>(max_decs), format, sign);
}

QString TSpreadSheetDriverClass::GetCurrencyMask() const {
  const FormatSettings& fs = ProgramFormatSettings();
  return GetCurrMask(fs.CurrencyDecimals, fs.CurrencyDecimals, fs.CurrencyFormat, fs.CurrencyString);
}

// ---- TSpreadSheetDriver -----------------------------------------------------------------------------

TSpreadSheetDriver::TSpreadSheetDriver(const TSpreadSheetDriverClass& cls, TSpreadSheet* parent)
    : FClass(cls), FParent(parent) {}

TSpreadSheetDriver::~TSpreadSheetDriver() = default;

QString TSpreadSheetDriver::GetDecimalSeparator() { return QString(ProgramFormatSettings().DecimalSeparator); }

bool TSpreadSheetDriver::GetFormulaSeparators(QString& decimal, QString& param, QString& table) {
  decimal.clear();
  param.clear();
  table.clear();
  return false;
}

// ---- TSpreadSheet -----------------------------------------------------------------------------------

TSpreadSheet::TSpreadSheet(const QString& driver_name) : FDriverName(driver_name) {
  // This look-up may be the program's first and then fixes which classes are usable, so drivers
  // have to be registered before the first spreadsheet object is made.
  const TSpreadSheetDriverClass* cls = GetDriver(driver_name);
  if (cls == nullptr) throw Exception(TextDriverNotFound(driver_name));
  // FDriver is not assigned until Create returns, so a driver's constructor may keep the parent
  // pointer but must not call methods that go through FDriver.
  FDriver = cls->Create(this);
}

TSpreadSheet::~TSpreadSheet() = default;

void TSpreadSheet::SetActive(bool value) {
  FDriver->SetActive(value);
  if (value) InitFormats(FDriver->ClassInfo().GetName());
}

int TSpreadSheet::MainVersion() {
  const QString version = Version();
  const qsizetype dot = version.indexOf(u'.');
  bool ok = false;
  // "1.0" gives 1, and a version without a dot is converted whole. Empty or non-numeric text gives
  // 0.
  const int main = (dot < 0 ? version : version.left(dot)).toInt(&ok);
  return ok ? main : 0;
}

QString TSpreadSheet::LastErrorLines() const { return LastErrors().join(QStringLiteral("\r\n")); }

bool TSpreadSheet::Open() {
  SetActive(true);
  return Active();
}

// Styles are switched on but not off: one missing from the set leaves the cell as it was.
void TSpreadSheet::CellFontStyles(int column, int row, TFontStyles styles) {
  if (styles & fsBold) CellBold(column, row, true);
  if (styles & fsItalic) CellItalic(column, row, true);
  if (styles & fsUnderline) CellUnderline(column, row, true);
}

QVariantList TSpreadSheet::GetCellValues(const std::vector<int>& columns, int row) {
  QVariantList values;
  values.reserve(static_cast<qsizetype>(columns.size()));
  for (int column : columns) values.append(GetCellValue(column, row));
  return values;
}

bool TSpreadSheet::GetFormulaSeparators(QString& decimal, QString& param, QString& table) {
  // Cleared before the call, so the caller gets empty strings even if a driver returns false
  // without touching them.
  decimal.clear();
  param.clear();
  table.clear();
  return FDriver->GetFormulaSeparators(decimal, param, table);
}

void TSpreadSheet::RegisterDriver(const TSpreadSheetDriverClass* cls) {
  if (cls == nullptr) return;
  Registry& r = TheRegistry();
  if (!r.filtered) {
    RemoveAll(r.registered, cls);
    // Registering a class again moves it to the end: A, B, A leaves B, A. The order matters
    // because GetDefDriver takes the first usable class.
    r.registered.push_back(cls);
  } else if (r.none_installed || cls->IsInstalled() > 0) {
    RemoveAll(r.usable, cls);
    r.usable.push_back(cls);
  }
}

void TSpreadSheet::UnRegisterDriver(const TSpreadSheetDriverClass* cls) {
  if (cls == nullptr) return;
  Registry& r = TheRegistry();
  // After the first look-up a class that was sorted out is no longer in any list, so removing it
  // has no effect.
  RemoveAll(r.filtered ? r.usable : r.registered, cls);
}

// The comparison ignores case, and the first match in registration order wins.
const TSpreadSheetDriverClass* TSpreadSheet::GetDriver(const QString& name) {
  FilterInstalledDrivers();
  for (const TSpreadSheetDriverClass* cls : TheRegistry().usable)
    if (cls->GetName().compare(name, Qt::CaseInsensitive) == 0) return cls;
  return nullptr;
}

int TSpreadSheet::GetDriverCount() {
  FilterInstalledDrivers();
  return static_cast<int>(TheRegistry().usable.size());
}

// Indexes run from 0 to GetDriverCount() - 1 and shift when a class is registered again or
// removed.
const TSpreadSheetDriverClass* TSpreadSheet::GetDriverIdx(int index) {
  FilterInstalledDrivers();
  const auto& usable = TheRegistry().usable;
  if (index < 0 || index >= static_cast<int>(usable.size())) return nullptr;
  return usable[static_cast<size_t>(index)];
}

QString TSpreadSheet::GetDefDriver() {
  const TSpreadSheetDriverClass* cls = GetDriverIdx(0);
  return cls ? cls->GetName() : QString();
}

// Also resets the flags, so the next look-up asks IsInstalled again; the classes themselves have
// to be registered anew.
void TSpreadSheet::ClearDriverRegistry() { TheRegistry() = Registry{}; }

void TSpreadSheet::InitFormats(const QString& driver_name) {
  if (const TSpreadSheetDriverClass* cls = GetDriver(driver_name)) cls->InitFormats(true);
}

QString TSpreadSheet::GetCurrencyMask(const QString& driver_name) {
  const TSpreadSheetDriverClass* cls = GetDriver(driver_name);
  return cls ? cls->GetCurrencyMask() : QString();
}

QString TSpreadSheet::GetCurrMask(const QString& driver_name, const QString& currency, int min_decs, int max_decs) {
  const TSpreadSheetDriverClass* cls = GetDriver(driver_name);
  return cls ? cls->GetCurrMask(currency, min_decs, max_decs) : QString();
}

QString TSpreadSheet::GetCurrMask(const QString& driver_name, uint8_t min_decs, uint8_t max_decs, uint8_t curr_fmt,
                                  const QString& currency) {
  const TSpreadSheetDriverClass* cls = GetDriver(driver_name);
  return cls ? cls->GetCurrMask(min_decs, max_decs, curr_fmt, currency) : QString();
}

QString TSpreadSheet::GetFloatMask(const QString& driver_name, uint8_t decs) {
  const TSpreadSheetDriverClass* cls = GetDriver(driver_name);
  return cls ? cls->GetFloatMask(decs) : QString();
}

QString TSpreadSheet::GetFloatMask(const QString& driver_name, uint8_t min_decs, uint8_t max_decs,
                                   const QString& unit) {
  const TSpreadSheetDriverClass* cls = GetDriver(driver_name);
  return cls ? cls->GetFloatMask(min_decs, max_decs, unit, false) : QString();
}

QChar TSpreadSheet::GetMaskQuoteSign(const QString& driver_name) {
  const TSpreadSheetDriverClass* cls = GetDriver(driver_name);
  return cls ? cls->GetMaskQuoteSign() : QChar(u'"');
}

QString TSpreadSheet::CorrectLongText(const QString& text) {
  QString out = UniformLineBreaks(text);
  // The blank keeps the text from starting with the sign that introduces a formula: "=A1" becomes
  // " =A1".
  if (out.startsWith(u'=')) out.prepend(u' ');
  return out;
}

QString TSpreadSheet::UniformLineBreaks(const QString& text) {
  // Long texts pass here cell by cell: one scan, and the text shared as it is when nothing changes.
  const auto* p = reinterpret_cast<const char16_t*>(text.constData());
  const char16_t* const end = p + text.size();
  const auto special = [](char16_t c) { return c == u'\r' || c == u'\t' || c == u'\f'; };
  const char16_t* first = std::find_if(p, end, special);
  if (first == end) return text;
  // Each input character yields at most one output character, so the input's length is enough
  // room.
  QString out(text.size(), Qt::Uninitialized);
  char16_t* o = std::copy(p, first, reinterpret_cast<char16_t*>(out.data()));
  for (p = first; p < end; ++p) {
    switch (*p) {
      case u'\r':
        *o++ = u'\n';
        // CR LF counts as one line break, hence the skipped LF; the bounds test covers a CR as the
        // last character.
        if (p + 1 < end && p[1] == u'\n') ++p;
        break;
      case u'\t':
        *o++ = u' ';
        break;
      case u'\f':
        *o++ = u'\n';
        break;
      default:
        *o++ = *p;
        break;
    }
  }
  // Cuts off one place per CR LF pair: a, CR, LF, b has 4 characters and leaves 3.
  out.truncate(o - reinterpret_cast<const char16_t*>(out.constData()));
  return out;
}

QString TSpreadSheet::ExHAlign(TAlignment alignment) {
  switch (alignment) {
    case TAlignment::taRightJustify:
      return QStringLiteral("&R");
    case TAlignment::taCenter:
      return QStringLiteral("&C");
    default:
      return QStringLiteral("&L");
  }
}

QString TSpreadSheet::ExHFont(const QString& font) { return QStringLiteral("&\"") + font + u'"'; }

// A digit directly after this code would be read as part of the size: size 12 followed by the text
// 3 looks like 123.
QString TSpreadSheet::ExHFontSize(int size) { return u'&' + QString::number(size); }

// The codes switch a style, so the same string placed after the text ends it again.
QString TSpreadSheet::ExHFontStyle(TFontStyles styles) {
  QString out;
  if (styles & fsBold) out += QStringLiteral("&B");
  if (styles & fsItalic) out += QStringLiteral("&I");
  if (styles & fsUnderline) out += QStringLiteral("&U");
  if (styles & fsStrikeOut) out += QStringLiteral("&S");
  return out;
}

// "R&D" becomes "R&&D", which shows one ampersand. Apply it to plain text before codes are added,
// since it would also turn "&P" into literal text.
QString TSpreadSheet::StrToExH(const QString& text) {
  QString out = text;
  out.replace(u'&', QStringLiteral("&&"));
  return out;
}
