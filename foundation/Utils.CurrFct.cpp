/*
 * Keeps the program's currencies and converts amounts between them by way of the euro. A TCurr
 * holds one currency's record with the number masks derived from it, a TCurrList owns the TCurr
 * objects plus one for the system's currency, and a TCurrCalc looks two of them up and converts.
 * CreateMain() must run before CurrList() is used: it saves the program's format settings in
 * g_locale and then builds the main list. While that list exists, its active currency is written
 * into the program's settings, and destroying the list puts the saved ones back. INI sections
 * named by currency code carry the changes made to the built-in values.
 */
#include "foundation/Utils.CurrFct.h"

#include <cmath>
#include <optional>

#include "foundation/ErrorLog.h"
#include "foundation/FormatSettings.h"
#include "foundation/Utils.Curr.ISO.h"
#include "foundation/Utils.MemIni.h"
#include "foundation/Utils.StrFct.h"

namespace {

// ---- Program-wide state (main thread only) ----

TCurrList* g_main = nullptr;
// The system currency is derived from this copy, because the live settings get overwritten as soon
// as a currency of the main list becomes active.
std::optional<FormatSettings> g_locale;  // the program's settings when the main list was created
// Empty until a currency of the main list is applied; EPCurrencyDecimals() then falls back to the
// locale's currency decimals.
std::optional<int> g_ep_decimals;        // unit-price decimals of the active currency

// Returns a reference so that the setter can assign through it. The function is empty until then,
// and TCurrCalc tests for that before calling it.
TCurrCalc::FindUnknownCurrFunc& FindUnknownHook() {
  static TCurrCalc::FindUnknownCurrFunc hook;
  return hook;
}

TCurrCalc::ConfirmEuroFaktorFunc& ConfirmHook() {
  static TCurrCalc::ConfirmEuroFaktorFunc hook;
  return hook;
}

// ---- Built-in Euro-zone currencies, in the order of TCurrEWUISO from EUR on ----

struct EuroRow {
  const char16_t* shorts;  // ";"-separated, the first is the sign
  const char16_t* display;
  const char16_t* country;
  // Units of this currency per euro, so ToEuro() divides by it and FromEuro() multiplies.
  double factor;
  int year, month, day;  // day the factor was fixed
};

// A row is found by its position, kind minus kFirstEuro. A new currency therefore needs its row at
// the same place as its enum member; the static_assert below compares the counts but cannot notice
// swapped rows.
constexpr EuroRow kEuroRows[] = {
    {u"€;EUR;Euro", u"Euro", u"Europäische Union", 1, 1999, 1, 1},
    {u"DM;DEM", u"Deutsche Mark", u"Deutschland", 1.95583, 1999, 1, 1},
    {u"ATS;oeS", u"Österreichische Schilling", u"Österreich", 13.7603, 1999, 1, 1},
    {u"BEF;bfr", u"Belgische Franken", u"Belgien", 40.3399, 1999, 1, 1},
    {u"ESP;Pts;pta", u"Spanische Peseten", u"Spanien, Andorra", 166.386, 1999, 1, 1},
    {u"FIM;Fmk", u"Finnische Mark", u"Finnland", 5.94573, 1999, 1, 1},
    {u"FRF;FF", u"Französische Franken", u"Frankreich", 6.55957, 1999, 1, 1},
    {u"GRD;₯;Dr", u"Griechische Drachmen", u"Griechenland", 340.75, 1999, 1, 1},
    {u"IEP;Ir", u"Irische Pfund", u"Irland", 0.787564, 1999, 1, 1},
    {u"ITL;Lit", u"Italienische Lire", u"Italien, San Marino, Vatikanstadt", 1936.27, 1999, 1, 1},
    {u"LUF;lfr", u"Luxemburgische Franken", u"Luxemburg", 40.3399, 1999, 1, 1},
    {u"NLG;hfl", u"Niederlaendische Gulden", u"Niederlande", 2.20371, 1999, 1, 1},
    {u"PTE;esc", u"Portugiesische Escudos", u"Portugal", 200.482, 1999, 1, 1},
    {u"SIT", u"Slowenischer Tolar", u"Slowenien", 239.64, 2007, 1, 1},
    {u"MTL;Lm", u"Maltesische Lira", u"Malta", 0.4293, 2007, 7, 10},
    {u"CYP;C£", u"Zypriotische Pfund", u"Zypern", 0.585274, 2007, 6, 21},
    {u"LTL;Lt", u"Litauischer Litas", u"Litauen", 3.4528, 2007, 12, 1},
    {u"SKK;Sk", u"Slowakische Krone", u"Slowakei", 30.126, 2007, 12, 1},
    {u"EEK;Kr", u"Estnische Krone", u"Estland", 15.6466, 2011, 1, 1},
    {u"LVL;Ls", u"Lettischer Lats", u"Lettland", 0.702804, 2014, 1, 1},
    {u"HRK;Kn", u"Kroatischer Kuna", u"Kroatien", 7.5345, 2023, 1, 1},
    {u"ADP", u"Andorranische Peseta", u"Andorra", 166.386, 1999, 1, 1},
};

constexpr int kFirstEuro = static_cast<int>(TCurr::TCurrEWUISO::EUR);
constexpr int kLastEuro = static_cast<int>(TCurr::TCurrEWUISO::ADP);
static_assert(std::size(kEuroRows) == kLastEuro - kFirstEuro + 1);

QString EuroCode(int kind) {
  // The first short name is the code, except for EUR (the sign) and DEM ("DM").
  if (kind == static_cast<int>(TCurr::TCurrEWUISO::EUR)) return QStringLiteral("EUR");
  if (kind == static_cast<int>(TCurr::TCurrEWUISO::DEM)) return QStringLiteral("DEM");
  // For example "ATS;oeS" gives "ATS". A new row whose first short name is not its code needs a
  // special case above, or look-ups by code will miss it.
  return QString::fromUtf16(kEuroRows[kind - kFirstEuro].shorts).section(u';', 0, 0);
}

// Ignores case. A code outside the table, such as "USD", gives nullopt, which CreateDef() turns
// into a plain default record.
std::optional<TCurr::TCurrEWUISO> KindOfCode(const QString& code) {
  if (code.compare(u"SYS", Qt::CaseInsensitive) == 0) return TCurr::TCurrEWUISO::SYS;
  for (int kind = kFirstEuro; kind <= kLastEuro; ++kind) {
    if (EuroCode(kind).compare(code, Qt::CaseInsensitive) == 0) return static_cast<TCurr::TCurrEWUISO>(kind);
  }
  return std::nullopt;
}

// Accepts both LF and CRLF line ends. Empty lines stay in the result, and an empty text gives one
// empty line, so callers that cannot use them must drop them.
QStringList SplitLines(const QString& text) {
  QStringList lines = text.split(u'\n');
  for (QString& line : lines) {
    if (line.endsWith(u'\r')) line.chop(1);
  }
  return lines;
}

TDateTime Today() { return DateOf(Now()); }

// An amount in ten-thousandths rounded to the nearest ten-thousandth with ties to even (the default
// rounding mode of nearbyint).
Currency RoundedRaw(long double exact_raw) {
  const long double raw = std::nearbyint(exact_raw);
  // 9.2e18 lies just below the int64_t limit of about 9.223e18. Casting a value beyond that limit,
  // an infinity or a NaN would be undefined, so the check has to precede the cast.
  if (!std::isfinite(raw) || std::fabs(raw) >= 9.2e18L) throw EOverflow(QStringLiteral("Gleitkommaüberlauf"));
  return Currency::FromRaw(static_cast<int64_t>(raw));
}

// Saves an INI after currency writes: always, unless it is a TModIni without unsaved changes.
void SaveIfNeeded(TMemIniFile& ini) {
  const auto* mod = dynamic_cast<TModIni*>(&ini);
  if (mod == nullptr || mod->Modified()) ini.UpdateFile();
}

// Stores a value that differs from the default and deletes the key otherwise. Without the
// deletion, a value set back to its default would leave the old text in the INI, and the next read
// would bring it back.
void PutKey(TMemIniFile& ini, const QString& section, const QString& key, const QString& value,
            const QString& default_value) {
  if (value == default_value) {
    ini.DeleteKey(section, key);
  } else {
    ini.WriteString(section, key, value);
  }
}

// Settings are replaced as a whole, so the change is made on a copy of the current ones and the
// fields it does not touch keep their values.
void UpdateProgramSettings(const std::function<void(FormatSettings&)>& change) {
  FormatSettings settings = ProgramFormatSettings();
  change(settings);
  SetProgramFormatSettings(settings);
}

}  // namespace

// ---- TCurrRec ----

void TCurr::TCurrRec::InitEU(TCurrEWUISO kind) {
  // Comes before the range check, so a kind outside the table leaves a freshly initialised record
  // and no remains of the previous currency.
  Init();
  const int k = static_cast<int>(kind);
  if (kind == TCurrEWUISO::SYS) {
    InitFromSys(CurrLocaleSettings());
    return;
  }
  if (k < kFirstEuro || k > kLastEuro) return;
  const EuroRow& row = kEuroRows[k - kFirstEuro];
  ISOKind = kind;
  ISO = EuroCode(k);
  Kind = ckDefault;
  // A frozen factor does not expire at the end of the day in FaktorSet(), and ReadFromIni() does
  // not replace it.
  Frozen = true;
  FaktorSet = true;
  CurrShorts = QString::fromUtf16(row.shorts).split(u';');
  Display = QString::fromUtf16(row.display);
  Country = QString::fromUtf16(row.country);
  EuroFaktor = row.factor;
  LastFaktorSet = EncodeDate(row.year, row.month, row.day);
}

// Builds the record from the locale alone. The factor 1 is a placeholder and counts as not set;
// UpdateFromSys() fills in a real one if the list knows a currency with the locale's sign.
void TCurr::TCurrRec::InitFromSys(const FormatSettings& locale) {
  Init();
  ISOKind = TCurrEWUISO::SYS;
  ISO = QStringLiteral("SYS");
  Kind = ckSystem;
  CurrShorts = QStringList{locale.CurrencyString};
  CurrDecimals = locale.CurrencyDecimals;
  EPDecimals = locale.CurrencyDecimals;
  CurrFormat = locale.CurrencyFormat;
  NegCurrFormat = locale.NegCurrFormat;
  EuroFaktor = 1;
  FaktorSet = false;
  Frozen = false;
  Display = QStringLiteral("Windows Systemwährung");
}

// ---- TCurr ----

TCurr::TCurr(TCurrList* owner) : FOwner(owner) { CalcMask(); }

// Copies the record, masks included, but not the owner: the copy goes on reporting to its own
// list.
void TCurr::Assign(const TCurr& other) { FData = other.FData; }

// Digits up to `minimum` become "0", those from there to `maximum` become "#". With 2 and 4 the
// edit mask is "0.00##" and the display mask ",0.00##"; with 0 and 0 there is no decimal point. A
// minimum above the maximum is cut down to it, so 3 and 2 give "0.00".
QString TCurr::GetMask(bool edit, int minimum, int maximum) {
  const int m = std::min(minimum, maximum);
  QString mask = QStringLiteral("0");
  if (m > 0 || maximum > 0) {
    mask += u'.' + QString(std::max(m, 0), u'0') + QString(std::max(maximum - std::max(m, 0), 0), u'#');
  }
  return edit ? mask : u',' + mask;
}

// The name passed in is itself used as the sign; the known currency supplies just the sign's
// position, with format 3 when the name is unknown. Needs the main list, since CurrList() throws
// without it.
QString TCurr::GetMask(const QString& name, int minimum, int maximum) {
  const TCurr* curr = CurrList().KnownCurr(name);
  return AddSign(GetMask(false, minimum, maximum), name, curr != nullptr ? curr->CurrFormat() : 3);
}

QString TCurr::AddSign(const QString& mask, const QString& sign, int format) {
  return PlaceCurrencySign(mask, sign, format);
}

TCurr::TCurrRec TCurr::CreateDef(const QString& code) {
  TCurrRec rec;
  if (const auto kind = KindOfCode(code)) rec.InitEU(*kind);
  return rec;
}

// The setters ask this before writing to the program's settings, so changes to a currency that is
// not active, or that belongs to another list, stay inside its record.
bool TCurr::IsActiveMain() const { return FOwner != nullptr && FOwner->IsMain() && FOwner->FActive == this; }

void TCurr::NotifyChanged() {
  if (FOwner != nullptr) FOwner->Changed(this);
}

// The masks are stored, not computed on reading, so this has to run after every change to the
// sign, the decimals or the sign's position.
void TCurr::CalcMask() {
  const int d = FData.CurrDecimals;
  const int e = FData.EPDecimals;
  const QString s = CurrShort();
  FData.EditMask = GetMask(true, d, d);
  FData.CurrencyMaskNoSign = GetMask(false, d, d);
  FData.CurrencyMask = AddSign(FData.CurrencyMaskNoSign, s, FData.CurrFormat);
  // Unit prices show at least as many decimals as amounts do, as far as their own maximum allows:
  // 2 amount and 4 unit-price decimals give "0.00##", while 2 and 1 give "0.0".
  const int m = std::min(e, d);
  FData.EPEditMask = GetMask(true, m, e);
  FData.EPCurrencyMaskNoSign = GetMask(false, m, e);
  FData.EPCurrencyMask = AddSign(FData.EPCurrencyMaskNoSign, s, FData.CurrFormat);
}

QString TCurr::EPMaskFull() const { return AddSign(FData.EPCurrencyMaskNoSign, CurrShort(), FData.CurrFormat); }

void TCurr::SetISO(const QString& value) {
  if (IsSys() || value == FData.ISO) return;
  // Keeps codes unique within the list: a code that Find() already knows is ignored silently.
  // Callers that need to know must compare ISO() afterwards.
  if (FOwner != nullptr && FOwner->Find(value) != nullptr) return;
  // A display name that merely repeats the code follows it to the new one; a name of its own
  // stays.
  if (FData.Display == FData.ISO) FData.Display = value;
  FData.ISO = value;
  NotifyChanged();
}

QString TCurr::CurrShort() const { return FData.CurrShorts.isEmpty() ? QString() : FData.CurrShorts.first(); }

// Makes the name the sign by moving it to the front. Entries equal to it but for case are removed
// first, so "EUR" on "€;EUR;Euro" gives "EUR;€;Euro" with no duplicate. An empty name is ignored.
void TCurr::SetCurrShort(const QString& value) {
  if (IsSys() || value.isEmpty() || value == CurrShort()) return;
  FData.CurrShorts.removeIf([&](const QString& s) { return s.compare(value, Qt::CaseInsensitive) == 0; });
  FData.CurrShorts.prepend(value);
  CalcMask();
  NotifyChanged();
  if (IsActiveMain()) UpdateProgramSettings([&](FormatSettings& fs) { fs.CurrencyString = value; });
}

QString TCurr::CurrShorts(int index) const {
  return index >= 0 && index < FData.CurrShorts.size() ? FData.CurrShorts[index] : QString();
}

// Index 0 and below go through SetCurrShort(), because the first name is the sign and affects
// masks and program settings. An index past the end appends: 7 on a list of three names stores the
// name at 3.
void TCurr::SetCurrShorts(int index, const QString& value) {
  if (index <= 0) {
    SetCurrShort(value);
    return;
  }
  if (index >= FData.CurrShorts.size()) {
    FData.CurrShorts.append(value);
  } else {
    FData.CurrShorts[index] = value;
  }
  NotifyChanged();
}

// Can shorten the list but not extend it. Zero or less removes all names and with them the sign,
// which is why the masks are rebuilt.
void TCurr::SetCurrShortCount(int value) {
  if (value >= CurrShortCount()) return;
  FData.CurrShorts = value <= 0 ? QStringList() : FData.CurrShorts.mid(0, value);
  CalcMask();
  NotifyChanged();
}

QString TCurr::CurrShortList() const { return FData.CurrShorts.join(u'\n'); }

// Takes one name per line and skips empty lines; the first usable line becomes the sign.
void TCurr::SetCurrShortList(const QString& value) {
  FData.CurrShorts.clear();
  for (const QString& line : SplitLines(value)) {
    if (!line.isEmpty()) AddCurrShort(line);
  }
  // Matters when no usable line was found: no setter has rebuilt the masks then, and they would
  // still show the old sign.
  CalcMask();
  NotifyChanged();
}

// Returns the index of the name. The first one goes through SetCurrShort() because it becomes the
// sign; later ones are appended without a check for duplicates.
int TCurr::AddCurrShort(const QString& name) {
  if (FData.CurrShorts.isEmpty()) {
    SetCurrShort(name);
    return 0;
  }
  FData.CurrShorts.append(name);
  NotifyChanged();
  return static_cast<int>(FData.CurrShorts.size()) - 1;
}

int TCurr::FindShort(const QString& name) const {
  for (int i = 0; i < FData.CurrShorts.size(); ++i) {
    if (FData.CurrShorts[i].compare(name, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

// Also resets the unit-price decimals to the same value, so a differing number for them has to be
// set afterwards.
void TCurr::SetCurrDecimals(uint8_t value) {
  if (IsSys()) return;
  FData.CurrDecimals = value;
  FData.EPDecimals = value;
  CalcMask();
  if (IsActiveMain()) UpdateProgramSettings([&](FormatSettings& fs) { fs.CurrencyDecimals = value; });
}

void TCurr::SetEPDecimals(uint8_t value) {
  FData.EPDecimals = value;
  CalcMask();
  // Unit-price decimals are kept beside the program's settings, whose CurrencyDecimals field holds
  // the decimals for amounts.
  if (IsActiveMain()) g_ep_decimals = value;
}

void TCurr::SetCurrFormat(uint8_t value) {
  if (IsSys()) return;
  FData.CurrFormat = value;
  CalcMask();
  if (IsActiveMain()) UpdateProgramSettings([&](FormatSettings& fs) { fs.CurrencyFormat = value; });
}

void TCurr::SetNegCurrFormat(uint8_t value) {
  if (IsSys()) return;
  FData.NegCurrFormat = value;
  CalcMask();
  if (IsActiveMain()) UpdateProgramSettings([&](FormatSettings& fs) { fs.NegCurrFormat = value; });
}

void TCurr::SetDisplay(const QString& value) {
  FData.Display = value;
  NotifyChanged();
}

// Zero becomes 1 because ToEuro() divides by the factor. The date stamp makes a factor that is not
// frozen count as set for the rest of today.
void TCurr::SetEuroFaktor(double value) {
  FData.EuroFaktor = value == 0 ? 1 : value;
  FData.FaktorSet = true;
  FData.LastFaktorSet = Today();
}

// A factor that is not frozen is a daily rate: one entered at 23:00 counts as unset an hour later,
// and a TCurrCalc made from names then asks for confirmation again.
bool TCurr::FaktorSet() const {
  if (FData.Frozen) return FData.FaktorSet;
  return FData.FaktorSet && DateOf(FData.LastFaktorSet) == Today();
}

TDateTime TCurr::LastFaktorSet() const { return FData.Frozen ? EncodeDate(1999, 1, 1) : FData.LastFaktorSet; }

Currency TCurr::ToEuro(Currency amount) const {
  if (FData.EuroFaktor == 1) return amount;
  return RoundedRaw(static_cast<long double>(amount.Raw()) / static_cast<long double>(FData.EuroFaktor));
}

// The reverse of ToEuro(): 10.0000 euro is raw 100000, times 1.95583 gives 195583 or 19.5583 DM.
// Throws EOverflow when the product does not fit.
Currency TCurr::FromEuro(Currency amount) const {
  if (FData.EuroFaktor == 1) return amount;
  return RoundedRaw(static_cast<long double>(amount.Raw()) * static_cast<long double>(FData.EuroFaktor));
}

bool TCurr::Active() const { return FOwner != nullptr && FOwner->FActive == this; }

void TCurr::SetActive(bool value) {
  if (FOwner == nullptr) return;
  if (value) {
    FOwner->SetActive(this);
  } else if (Active()) {
    // Switching the active currency off hands over to the system currency. Switching off one that
    // is not active changes nothing.
    FOwner->SetActive(nullptr);
  }
}

// Writes the four currency fields in one update and leaves the program's other settings alone.
// Callers make sure that this currency belongs to the main list.
void TCurr::ApplyToFormatSettings() const {
  UpdateProgramSettings([&](FormatSettings& fs) {
    fs.CurrencyString = CurrShort();
    fs.CurrencyDecimals = FData.CurrDecimals;
    fs.CurrencyFormat = FData.CurrFormat;
    fs.NegCurrFormat = FData.NegCurrFormat;
  });
  g_ep_decimals = FData.EPDecimals;
}

void TCurr::UpdateFromSys() {
  FData.InitFromSys(CurrLocaleSettings());
  if (FOwner != nullptr) {
    // Looks for a listed currency that uses the locale's sign. With "€" that is EUR, whose factor,
    // frozen state and display name are taken over, while the code "SYS" and the locale's decimals
    // and formats stay. Without a match the placeholder factor remains unset.
    if (const TCurr* known = FOwner->KnownCurr(CurrShort()); known != nullptr && known != this) {
      FData.ISOKind = known->FData.ISOKind;
      FData.Frozen = known->FData.Frozen;
      FData.EuroFaktor = known->FData.EuroFaktor;
      FData.FaktorSet = known->FaktorSet();
      FData.LastFaktorSet = known->LastFaktorSet();
      FData.Display = known->FData.Display;
    }
  }
  CalcMask();
}

void TCurr::ReadFromIni(const TMemIniFile& ini, const QString& section) {
  // The system currency comes from the locale, so INI values do not apply to it.
  if (FData.Kind != ckUser && FData.Kind != ckDefault) return;
  const QString sec = section.isEmpty() ? FData.ISO : section;
  try {
    // A missing key keeps the present value, and so does one outside 0 to `high`; the default of
    // -1 fails that same check.
    const auto read_range = [&](const QString& key, int high, auto&& set) {
      if (!ini.ValueExists(sec, key)) return;
      const int value = ini.ReadInteger(sec, key, -1);
      if (value >= 0 && value <= high) set(static_cast<uint8_t>(value));
    };
    if (ini.ValueExists(sec, QStringLiteral("Short"))) {
      QString shorts = ini.ReadString(sec, QStringLiteral("Short"), {});
      // The INI separates names with ";", while SetCurrShortList() expects one per line.
      shorts.replace(u';', u'\n');
      SetCurrShortList(shorts);
      // A text without any usable name, such as ";", would leave the currency without a sign, so
      // its code takes that place.
      if (CurrShortCount() == 0) SetCurrShort(FData.ISO);
    }
    if (ini.ValueExists(sec, QStringLiteral("Display"))) SetDisplay(ini.ReadString(sec, QStringLiteral("Display"), {}));
    read_range(QStringLiteral("Decimals"), 4, [&](uint8_t v) { SetCurrDecimals(v); });
    // Has to follow "Decimals", whose setter overwrites the unit-price decimals: "Decimals" 2 and
    // "EPDec" 4 end as 2 and 4, but in the reverse order as 2 and 2.
    read_range(QStringLiteral("EPDec"), 4, [&](uint8_t v) { SetEPDecimals(v); });
    read_range(QStringLiteral("Format"), 3, [&](uint8_t v) { SetCurrFormat(v); });
    read_range(QStringLiteral("NegFormat"), 15, [&](uint8_t v) { SetNegCurrFormat(v); });
    // Fixed factors cannot be changed from an INI; this covers the built-in euro currencies and
    // those already marked by "EWU".
    if (!FData.Frozen) {
      if (ini.ValueExists(sec, QStringLiteral("EuroFactor"))) {
        // Written with "." by the program; older or hand-edited texts may carry a decimal comma.
        const QString text = FixDecimalSeparator(ini.ReadString(sec, QStringLiteral("EuroFactor"), {}).trimmed());
        Extended factor = 0;
        // Written as a negated comparison so that NaN is rejected too. The test on the double
        // catches a value that fits Extended but becomes infinite when narrowed.
        if (!TryStrToFloat(text, factor) || !(factor > 0) || !std::isfinite(static_cast<double>(factor))) factor = 1;
        // Stored without SetEuroFaktor(), which would stamp today's date and make an old rate from
        // the file pass as set today.
        FData.EuroFaktor = static_cast<double>(factor);
      }
      if (ini.ValueExists(sec, QStringLiteral("EWU"))) FData.Frozen = ini.ReadBool(sec, QStringLiteral("EWU"), false);
    }
  } catch (const Exception&) {
    // Reading currency text keeps whatever was read before the fault.
    LogDroppedException("TCurr::ReadFromIni");
  }
}

void TCurr::ReadFromIni(const QString& file_name, const QString& section) {
  const TModIni ini(file_name);
  ReadFromIni(ini, section);
}

void TCurr::WriteToIni(TMemIniFile& ini, const QString& section, bool update) const {
  if (FData.Kind != ckUser && FData.Kind != ckDefault) return;
  const QString sec = section.isEmpty() ? FData.ISO : section;
  // Built-in codes are compared with their table row, others with an empty default record. An
  // unchanged DEM therefore leaves none of the keys below in its section.
  const TCurrRec def = CreateDef(FData.ISO);
  PutKey(ini, sec, QStringLiteral("Short"), FData.CurrShorts.join(u';'), def.CurrShorts.join(u';'));
  PutKey(ini, sec, QStringLiteral("Display"), FData.Display, def.Display);
  PutKey(ini, sec, QStringLiteral("Decimals"), QString::number(FData.CurrDecimals), QString::number(def.CurrDecimals));
  PutKey(ini, sec, QStringLiteral("EPDec"), QString::number(FData.EPDecimals), QString::number(def.EPDecimals));
  PutKey(ini, sec, QStringLiteral("Format"), QString::number(FData.CurrFormat), QString::number(def.CurrFormat));
  PutKey(ini, sec, QStringLiteral("NegFormat"), QString::number(FData.NegCurrFormat),
         QString::number(def.NegCurrFormat));
  // A user currency has no table row to restore its factor from, so the factor is written even if
  // it is 1. For built-in ones the table decides, and stray keys are removed.
  if (FData.Kind == ckUser) {
    ini.WriteFloat(sec, QStringLiteral("EuroFactor"), FData.EuroFaktor);
    ini.WriteBool(sec, QStringLiteral("EWU"), FData.Frozen);
  } else {
    ini.DeleteKey(sec, QStringLiteral("EuroFactor"));
    ini.DeleteKey(sec, QStringLiteral("EWU"));
  }
  if (update) SaveIfNeeded(ini);
}

void TCurr::WriteToIni(const QString& file_name, const QString& section) const {
  TModIni ini(file_name);
  WriteToIni(ini, section, true);
}

// Writes the value even if it equals the default, unlike WriteToIni(), and leaves the other keys
// of the section as they are.
void TCurr::WriteEPDecimals(TMemIniFile& ini, const QString& section, bool update) const {
  if (FData.Kind != ckUser && FData.Kind != ckDefault) return;
  ini.WriteInteger(section.isEmpty() ? FData.ISO : section, QStringLiteral("EPDec"), FData.EPDecimals);
  if (update) SaveIfNeeded(ini);
}

// ---- TCurrList ----

TCurrList::TCurrList() { CreateDefaults(true); }

TCurrList::~TCurrList() {
  FActive = nullptr;
  FItems.clear();
  FSysCurr.reset();
  if (g_main == this) {
    g_main = nullptr;
    // Undoes what active currencies wrote into the program's settings. The saved copy is dropped
    // afterwards, so CurrLocaleSettings() reads the live settings again. Destroying a list other
    // than the main one touches none of this.
    if (g_locale) SetProgramFormatSettings(*g_locale);
    g_locale.reset();
    g_ep_decimals.reset();
  }
}

bool TCurrList::IsMain() const { return g_main == this; }

void TCurrList::Changed(TCurr* /*curr*/) {}

// With `clear` the list is rebuilt from nothing. Without it, Add() returns the entries already
// there and they are reset in place, so pointers to them stay valid and user currencies survive.
void TCurrList::CreateDefaults(bool clear) {
  if (clear) Clear();
  for (int kind = kFirstEuro; kind <= kLastEuro; ++kind) {
    TCurr* curr = nullptr;
    if (clear) {
      FItems.push_back(std::make_unique<TCurr>(this));
      curr = FItems.back().get();
    } else {
      curr = Add(EuroCode(kind));
    }
    curr->FData.InitEU(static_cast<TCurr::TCurrEWUISO>(kind));
    curr->CalcMask();
  }
  // Comes after the loop because UpdateFromSys() searches the listed currencies for the locale's
  // sign.
  FSysCurr = std::make_unique<TCurr>(this);
  FSysCurr->FData.InitFromSys(CurrLocaleSettings());
  FSysCurr->UpdateFromSys();
  // Also needed when the list was not cleared: FActive may still point to the system currency
  // object that was just replaced.
  SetActive(FSysCurr.get());
}

// Leaves neither an active nor a system currency; until new ones are set, the list's decimals and
// masks come from the locale.
void TCurrList::Clear() {
  FActive = nullptr;
  FItems.clear();
  FSysCurr.reset();
}

// Copies the listed currencies, but not the system currency or the choice of the active one.
// `other` must be a different list, since Clear() would empty it before the copying.
void TCurrList::Assign(const TCurrList& other) {
  Clear();
  for (const auto& item : other.FItems) {
    FItems.push_back(std::make_unique<TCurr>(this));
    FItems.back()->Assign(*item);
  }
}

// Gives -1 for nullptr and for the system currency, which is held outside FItems; DeleteName()
// relies on this.
int TCurrList::IndexOf(const TCurr* curr) const {
  for (int i = 0; i < Count(); ++i) {
    if (FItems[i].get() == curr) return i;
  }
  return -1;
}

// Returns the existing currency if the code is known, so a call can be repeated without creating
// duplicates. "SYS" gives the system currency.
TCurr* TCurrList::Add(const QString& code) {
  if (TCurr* found = Find(code)) return found;
  FItems.push_back(std::make_unique<TCurr>(this));
  TCurr* curr = FItems.back().get();
  curr->SetISO(code);
  return curr;
}

void TCurrList::Forget(const TCurr* curr) {
  if (FActive == curr) FActive = nullptr;
}

// False means that the currency may not be deleted because it is not a user currency. Index 0 and
// indexes outside the list remove nothing and still return true.
bool TCurrList::Delete(int index) {
  if (index < 1 || index >= Count()) return true;
  if (FItems[index]->Kind() != ckUser) return false;
  // FActive is a plain pointer and would dangle after the erase. If the active currency is
  // deleted, none is active afterwards and the masks come from the locale.
  Forget(FItems[index].get());
  FItems.erase(FItems.begin() + index);
  return true;
}

bool TCurrList::DeleteName(const QString& code) {
  const TCurr* curr = Find(code);
  const int index = IndexOf(curr);
  return index < 0 || Delete(index);
}

TCurr* TCurrList::Find(const QString& code) const {
  for (const auto& item : FItems) {
    if (item->ISO().compare(code, Qt::CaseInsensitive) == 0) return item.get();
  }
  // The system currency is not in FItems, so its code is handled apart. The result is nullptr if
  // the list has been cleared.
  if (code.compare(u"SYS", Qt::CaseInsensitive) == 0) return FSysCurr.get();
  return nullptr;
}

TCurr* TCurrList::FindDisp(const QString& display) const {
  for (const auto& item : FItems) {
    if (item->Display().compare(display, Qt::CaseInsensitive) == 0) return item.get();
  }
  return nullptr;
}

// `skip` lets a caller ask whether another currency already uses a name that its own currency
// carries.
TCurr* TCurrList::FindShort(const QString& name, const TCurr* skip) const {
  for (const auto& item : FItems) {
    if (item.get() != skip && item->FindShort(name) >= 0) return item.get();
  }
  return nullptr;
}

// Replaces the system currency by the listed one with the same sign, so the caller gets a real
// code instead of "SYS"; nullptr if no listed currency has that sign.
TCurr* TCurrList::FindReal(const QString& code) const {
  TCurr* curr = Find(code);
  if (curr != nullptr && curr == FSysCurr.get()) return KnownCurr(QStringLiteral("SYS"));
  return curr;
}

QString TCurrList::FindRealS(const QString& code) const {
  const TCurr* curr = FindReal(code);
  return curr != nullptr ? curr->ISO() : QString();
}

bool TCurrList::IsSysCurr(const QString& names) const {
  if (!FSysCurr) return false;
  for (const QString& name : SplitLines(names)) {
    if (name.compare(u"SYS", Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

// Takes one name per line. "SYS" on any line is tried first through the locale's sign; then codes,
// short names and display names follow, each pass over all lines. The kind of match thus outranks
// the order of the names: "Lm" followed by "DEM" finds DEM, although "Lm" alone finds MTL.
TCurr* TCurrList::KnownCurr(const QString& names) const {
  if (IsSysCurr(names)) {
    const QString sign = FSysCurr->CurrShort();
    for (const auto& item : FItems) {
      if (!sign.isEmpty() && item->FindShort(sign) >= 0) return item.get();
    }
  }
  QStringList lines = SplitLines(names);
  // An empty line would otherwise match a currency whose code or display name is empty.
  lines.removeAll(QString());
  for (const QString& name : lines) {
    for (const auto& item : FItems) {
      if (item->ISO().compare(name, Qt::CaseInsensitive) == 0) return item.get();
    }
  }
  for (const QString& name : lines) {
    for (const auto& item : FItems) {
      if (item->FindShort(name) >= 0) return item.get();
    }
  }
  for (const QString& name : lines) {
    for (const auto& item : FItems) {
      if (item->Display().compare(name, Qt::CaseInsensitive) == 0) return item.get();
    }
  }
  return nullptr;
}

// Returns a known currency unchanged; anything else is created as a user currency, even if the ISO
// tables do not hold its code.
TCurr* TCurrList::Force(const QString& code) {
  if (TCurr* found = Find(code)) return found;
  TCurr* curr = Add(code);
  curr->SetCurrShort(code);
  curr->FData.Kind = ckUser;
  TCurrISORec rec;
  if (TCurrISORec::Find(code, rec)) {
    curr->FData.ISOKind = TCurr::TCurrEWUISO::ISO;
    // The sign goes in front of the code set above, which remains as the second short name and can
    // still be found.
    if (!rec.Sign.isEmpty()) curr->SetCurrShort(rec.Sign);
    curr->SetDisplay(rec.Curr);
    curr->FData.Country = rec.Country;
    // Picks the decimals needed to write one minor unit: 5 to the unit is 0.2 and needs 1, 100
    // needs 2, 1000 needs 3. Values below 2 or above 10000 stay at 2.
    uint8_t decimals = 2;
    if (rec.Sub < 2) {
      decimals = 2;
    } else if (rec.Sub <= 10) {
      decimals = 1;
    } else if (rec.Sub <= 100) {
      decimals = 2;
    } else if (rec.Sub <= 1000) {
      decimals = 3;
    } else if (rec.Sub <= 10000) {
      decimals = 4;
    }
    curr->SetCurrDecimals(decimals);
  }
  curr->CalcMask();
  return curr;
}

// nullptr selects the system currency. The list keeps the bare pointer, so `curr` has to live as
// long as it is active. Lists other than the main one leave the program's settings alone.
void TCurrList::SetActive(TCurr* curr) {
  FActive = curr != nullptr ? curr : FSysCurr.get();
  if (FActive == nullptr) {
    UpdateSysSettings();
  } else if (IsMain()) {
    FActive->ApplyToFormatSettings();
  }
}

void TCurrList::UpdateSysSettings() {
  if (IsMain()) {
    // The saved settings are put back first and the active currency applied on top at the end, so
    // nothing from a previously active currency remains.
    if (g_locale) SetProgramFormatSettings(*g_locale);
    g_ep_decimals.reset();
  }
  if (FSysCurr) FSysCurr->UpdateFromSys();
  if (IsMain() && FActive != nullptr) FActive->ApplyToFormatSettings();
}

int TCurrList::CurrDecs() const {
  return FActive != nullptr ? FActive->CurrDecimals() : CurrLocaleSettings().CurrencyDecimals;
}

int TCurrList::EPCurrDecs() const {
  return FActive != nullptr ? FActive->EPDecimals() : CurrLocaleSettings().CurrencyDecimals;
}

QString TCurrList::CurrMask() const { return FActive != nullptr ? FActive->CurrencyMask() : GetSysCurrMask(true); }
QString TCurrList::CurrMaskNoSign() const {
  return FActive != nullptr ? FActive->CurrencyMaskNoSign() : GetSysCurrMask(false);
}
QString TCurrList::EditMask() const { return FActive != nullptr ? FActive->EditMask() : GetSysEditMask(); }
QString TCurrList::EPCurrMask() const { return FActive != nullptr ? FActive->EPCurrencyMask() : GetSysCurrMask(true); }
QString TCurrList::EPCurrMaskNoSign() const {
  return FActive != nullptr ? FActive->EPCurrencyMaskNoSign() : GetSysCurrMask(false);
}
QString TCurrList::EPEditMask() const { return FActive != nullptr ? FActive->EPEditMask() : GetSysEditMask(); }
QString TCurrList::EPCurrMaskFull() const { return FActive != nullptr ? FActive->EPMaskFull() : GetSysCurrMask(true); }

void TCurrList::ReadFromIni(const TMemIniFile& ini) {
  try {
    for (const QString& section : ini.ReadSections()) {
      // An INI may hold other sections too; those not named by three capital letters are passed
      // over.
      if (!IsISOCode(section)) continue;
      TCurr* curr = Find(section);
      // "SYS" has the form of a code and would otherwise be taken for a currency to read.
      if (curr != nullptr && curr->Kind() == ckSystem) continue;
      if (curr == nullptr) curr = Add(section);
      curr->ReadFromIni(ini, section);
    }
  } catch (const Exception&) {
    // Currency text keeps what was read before the fault.
    LogDroppedException("TCurrList::ReadFromIni");
  }
}

void TCurrList::ReadFromIni(const QString& file_name) {
  const TModIni ini(file_name);
  ReadFromIni(ini);
}

void TCurrList::WriteToIni(TMemIniFile& ini, bool update) const {
  for (const auto& item : FItems) {
    // Codes of another form are left out, because ReadFromIni() would not recognise their
    // sections.
    if ((item->Kind() == ckUser || item->Kind() == ckDefault) && IsISOCode(item->ISO())) {
      // Passes false so that the file is saved once at the end and not after each currency.
      item->WriteToIni(ini, item->ISO(), false);
    }
  }
  if (update) SaveIfNeeded(ini);
}

void TCurrList::WriteToIni(const QString& file_name) const {
  TModIni ini(file_name);
  WriteToIni(ini, true);
}

void TCurrList::WriteCurrShorts(TMemIniFile& ini, const QString& code, const QStringList& names) {
  ini.WriteString(code, QStringLiteral("Short"), names.join(u';'));
}

// Decides whether the sign or the code is shown for the euro, since the first name serves as the
// sign. Changes the INI in memory; saving is left to the caller, and a loaded list notices it at
// its next ReadFromIni().
void TCurrList::WriteEuroShort(TMemIniFile& ini, bool euro_sign_first) {
  ini.WriteString(QStringLiteral("EUR"), QStringLiteral("Short"),
                  euro_sign_first ? QStringLiteral("€;EUR;Euro") : QStringLiteral("EUR;€;Euro"));
}

void TCurrList::FreeMain() {
  delete g_main;  // the destructor clears g_main and restores the settings
}

// ---- Unit functions ----

void TCurrList::CreateMain() {
  if (g_main != nullptr) return;
  // Must precede the construction: the list's constructor reads the locale through
  // CurrLocaleSettings(), and the call below overwrites the program's settings.
  g_locale = ProgramFormatSettings();
  g_main = new TCurrList();
  // g_main was still null while the constructor ran, so IsMain() was false and SetActive() did not
  // apply the currency; that is made up for here.
  if (g_main->Active() != nullptr) g_main->Active()->ApplyToFormatSettings();
}

TCurrList& CurrList() {
  if (g_main == nullptr) throw Exception(QStringLiteral("The main currency list is made by foundation::initialize()."));
  return *g_main;
}

bool CurrListExists() { return g_main != nullptr; }

int EPCurrencyDecimals() { return g_ep_decimals.value_or(CurrLocaleSettings().CurrencyDecimals); }

// While the main list exists this is the saved copy, so an active foreign currency is not mistaken
// for the system's own.
FormatSettings CurrLocaleSettings() { return g_locale ? *g_locale : ProgramFormatSettings(); }

// Checks the form alone, three capitals from A to Z; "XYZ" passes whether or not such a currency
// exists.
bool IsISOCode(const QString& text) {
  if (text.size() != 3) return false;
  for (QChar ch : text) {
    if (ch < u'A' || ch > u'Z') return false;
  }
  return true;
}

QString GetCurrISOOrSys(const QString& text) {
  const QString upper = text.toUpper();
  // The length of the original text is tested as well because toUpper() can lengthen it: "ßa" has
  // two characters but becomes "SSA", which has the form of a code.
  return IsISOCode(upper) && text.size() == 3 ? upper : QStringLiteral("SYS");
}

QString GetCurrDisplayByNames(const QString& name1, const QString& name2) {
  // Joins both names into lines for KnownCurr(), so a code in `name2` wins over a short name in
  // `name1`.
  const TCurr* curr = CurrList().KnownCurr(name1 + u'\n' + name2);
  return curr != nullptr ? curr->Display() : QString();
}

QString GetSysCurrMask(bool with_sign) {
  const FormatSettings locale = CurrLocaleSettings();
  const QString mask = TCurr::GetMask(false, locale.CurrencyDecimals, locale.CurrencyDecimals);
  return with_sign ? TCurr::AddSign(mask, locale.CurrencyString, locale.CurrencyFormat) : mask;
}

QString GetSysEditMask() {
  const FormatSettings locale = CurrLocaleSettings();
  return TCurr::GetMask(true, locale.CurrencyDecimals, locale.CurrencyDecimals);
}

// ---- TCurrCalc ----

TCurrCalc::TCurrCalc(const QString& source, const QString& target) : FSourceStr(source), FTargetStr(target) {
  Init(CurrList());
}

TCurrCalc::TCurrCalc(TCurrList& list, const QString& source, const QString& target)
    : FSourceStr(source), FTargetStr(target) {
  Init(list);
}

// Does no look-up and asks for no confirmation, so the caller answers for the factors. Either
// pointer may be null, and amounts then pass through unchanged.
TCurrCalc::TCurrCalc(TCurr* source, TCurr* target) : FSource(source), FTarget(target) { UpdateMustCalc(); }

void TCurrCalc::Init(TCurrList& list) {
  // Equal names need no factor, so nothing is looked up, no hook is called and even an unknown
  // code raises no error.
  if (FSourceStr.compare(FTargetStr, Qt::CaseInsensitive) == 0) return;
  const auto find = [&](const QString& name, bool as_target) {
    TCurr* curr = list.KnownCurr(name);
    // The hook is the last chance to supply a currency for an unknown name. Without a hook, or if
    // it returns nullptr, EAbort leaves the constructor and no object comes into being.
    if (curr == nullptr && FindUnknownHook()) curr = FindUnknownHook()(name, as_target);
    if (curr == nullptr) throw EAbort();
    return curr;
  };
  FSource = find(FSourceStr, false);
  FTarget = find(FTargetStr, true);
  for (TCurr* curr : {FSource, FTarget}) {
    if (curr->FaktorSet()) continue;
    // Each currency whose factor is neither fixed nor set today has to be confirmed. With no hook
    // installed the conversion is refused, not done with a stale rate.
    if (!ConfirmHook() || !ConfirmHook()(*curr)) throw EAbort();
  }
  UpdateMustCalc();
}

void TCurrCalc::UpdateMustCalc() {
  // Equal factors are treated like equal currencies: BEF and LUF both have 40.3399, so amounts
  // pass unchanged and are spared two roundings. The result is stored, and Calc() does not compare
  // the factors again.
  FMustCalc =
      FSource != nullptr && FTarget != nullptr && FSource != FTarget && FSource->EuroFaktor() != FTarget->EuroFaktor();
}

Currency TCurrCalc::Calc(Currency amount) const {
  if (!FMustCalc) return amount;
  // Rounds twice, once at the euro amount and once at the target. 100 DEM is raw 1000000, divided
  // by 1.95583 gives 511292 (51.1292 euro), and times 13.7603 gives 7035531, or 703.5531 ATS.
  return FTarget->FromEuro(FSource->ToEuro(amount));
}

Currency TCurrCalc::Calc(TCurr* source, TCurr* target, Currency amount) {
  return TCurrCalc(source, target).Calc(amount);
}

Currency TCurrCalc::Calc(const QString& source, const QString& target, Currency amount) {
  return TCurrCalc(source, target).Calc(amount);
}

QString TCurrCalc::SourceCurr() const { return FSource != nullptr ? FSource->ISO() : FSourceStr; }

QString TCurrCalc::TargetCurr() const { return FTarget != nullptr ? FTarget->ISO() : FTargetStr; }

// The hook applies to every TCurrCalc created from names afterwards. Passing an empty function
// removes it, and unknown names then end in EAbort again.
void TCurrCalc::SetFindUnknownCurrHook(FindUnknownCurrFunc hook) { FindUnknownHook() = std::move(hook); }

void TCurrCalc::SetConfirmEuroFaktorHook(ConfirmEuroFaktorFunc hook) { ConfirmHook() = std::move(hook); }
