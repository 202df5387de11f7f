// The program's currency model: currencies with short names, decimals, sign placement, number masks
// and Euro factors; a list with the built-in Euro-zone currencies and the system currency, look-ups by
// code, short name and display name, and an INI text form; conversion between two currencies through
// their Euro factors. Main thread only. The main list `CurrList()` keeps the program's FormatSettings
// (never the C locale) in step with its active currency.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/Currency.h"
#include "foundation/DateTime.h"
#include "foundation/Exceptions.h"

class TCurrList;
class TMemIniFile;
struct FormatSettings;

enum TCurrKind : uint8_t { ckUser = 0, ckDefault = 1, ckSystem = 2 };

class TCurr {
 public:
  // Where a currency's data came from. Scoped: the members carry codes that are also member names.
  enum class TCurrEWUISO : uint8_t {
    Unknown,
    ISO,
    SYS,
    EUR,
    DEM,
    ATS,
    BEF,
    ESP,
    FIM,
    FRF,
    GRD,
    IEP,
    ITL,
    LUF,
    NLG,
    PTE,
    SIT,
    MTL,
    CYP,
    LTL,
    SKK,
    EEK,
    LVL,
    HRK,
    ADP
  };

  struct TCurrRec {
    TCurrEWUISO ISOKind = TCurrEWUISO::Unknown;
    QString ISO;
    TCurrKind Kind = ckUser;
    QStringList CurrShorts;  // the first is the sign used in masks
    bool Frozen = false;     // fixed Euro factor (Euro-zone currency)
    double EuroFaktor = 1;   // units of this currency per Euro
    bool FaktorSet = false;
    TDateTime LastFaktorSet = 0;
    uint8_t CurrDecimals = 2;
    uint8_t CurrFormat = 3;
    uint8_t NegCurrFormat = 8;
    uint8_t EPDecimals = 2;
    QString Display;
    QString Country;
    QString CurrencyMask, CurrencyMaskNoSign, EditMask, EPCurrencyMask, EPCurrencyMaskNoSign, EPEditMask;

    void Init() { *this = TCurrRec(); }
    // The built-in Euro-zone data of `kind`; SYS the system currency; Unknown and ISO give the defaults.
    void InitEU(TCurrEWUISO kind);
    // The system currency from the locale's settings.
    void InitFromSys(const FormatSettings& locale);
  };

  // A new currency with the record defaults. `owner` may be null; the list adds it itself.
  explicit TCurr(TCurrList* owner);
  TCurr(const TCurr&) = delete;
  TCurr& operator=(const TCurr&) = delete;

  void Assign(const TCurr& other);  // the whole record
  [[nodiscard]] const TCurrRec& Data() const { return FData; }

  // mask: "0" or "0." + min(minimum, maximum) zeros + the rest as "#"; a display mask starts with ",".
  [[nodiscard]] static QString GetMask(bool edit, int minimum, int maximum);
  // Display mask with `name` placed by the format of the currency CurrList() knows by it (3 when none).
  [[nodiscard]] static QString GetMask(const QString& name, int minimum, int maximum);
  // 0: sign + mask; 1: mask + sign; 2: sign + " " + mask; 3 and above: mask + " " + sign.
  [[nodiscard]] static QString AddSign(const QString& mask, const QString& sign, int format);
  // The built-in record of the code (EUR..ADP, without case), else the record defaults.
  [[nodiscard]] static TCurrRec CreateDef(const QString& code);

  [[nodiscard]] const QString& ISO() const { return FData.ISO; }
  void SetISO(const QString& value);  // ignored when the list already has that code
  [[nodiscard]] QString CurrShort() const;
  void SetCurrShort(const QString& value);
  [[nodiscard]] QString CurrShorts(int index) const;  // empty outside the range
  void SetCurrShorts(int index, const QString& value);
  [[nodiscard]] int CurrShortCount() const { return static_cast<int>(FData.CurrShorts.size()); }
  void SetCurrShortCount(int value);
  [[nodiscard]] QString CurrShortList() const;  // joined by line feeds
  void SetCurrShortList(const QString& value);
  int AddCurrShort(const QString& name);
  [[nodiscard]] int FindShort(const QString& name) const;  // -1 when absent

  [[nodiscard]] uint8_t CurrDecimals() const { return FData.CurrDecimals; }
  void SetCurrDecimals(uint8_t value);  // sets EPDecimals too
  [[nodiscard]] uint8_t EPDecimals() const { return FData.EPDecimals; }
  void SetEPDecimals(uint8_t value);
  [[nodiscard]] uint8_t CurrFormat() const { return FData.CurrFormat; }
  void SetCurrFormat(uint8_t value);
  [[nodiscard]] uint8_t NegCurrFormat() const { return FData.NegCurrFormat; }
  void SetNegCurrFormat(uint8_t value);
  [[nodiscard]] const QString& Display() const { return FData.Display; }
  void SetDisplay(const QString& value);
  [[nodiscard]] const QString& Country() const { return FData.Country; }
  [[nodiscard]] TCurrKind Kind() const { return FData.Kind; }
  void SetKind(TCurrKind value) { FData.Kind = value; }
  [[nodiscard]] bool Frozen() const { return FData.Frozen; }
  void SetFrozen(bool value) { FData.Frozen = value; }
  [[nodiscard]] TCurrEWUISO ISOKind() const { return FData.ISOKind; }
  [[nodiscard]] TCurrList* Parent() const { return FOwner; }

  [[nodiscard]] const QString& CurrencyMask() const { return FData.CurrencyMask; }
  [[nodiscard]] const QString& CurrencyMaskNoSign() const { return FData.CurrencyMaskNoSign; }
  [[nodiscard]] const QString& EditMask() const { return FData.EditMask; }
  [[nodiscard]] const QString& EPCurrencyMask() const { return FData.EPCurrencyMask; }
  [[nodiscard]] const QString& EPCurrencyMaskNoSign() const { return FData.EPCurrencyMaskNoSign; }
  [[nodiscard]] const QString& EPEditMask() const { return FData.EPEditMask; }
  [[nodiscard]] QString EPMaskFull() const;

  [[nodiscard]] double EuroFaktor() const { return FData.EuroFaktor; }
  // 0 becomes 1; marks the factor as set today.
  void SetEuroFaktor(double value);
  // Frozen: the stored flag; otherwise only on the day the factor was set.
  [[nodiscard]] bool FaktorSet() const;
  [[nodiscard]] TDateTime LastFaktorSet() const;  // 1999-01-01 for a frozen currency

  // Amounts in ten-thousandths; a factor of exactly 1 returns the amount, otherwise amount / factor
  // (ToEuro) or amount x factor (FromEuro), rounded to 1/10,000 with ties to even.
  [[nodiscard]] Currency ToEuro(Currency amount) const;
  [[nodiscard]] Currency FromEuro(Currency amount) const;

  [[nodiscard]] bool Active() const;
  void SetActive(bool value);

  // INI text of one currency (user and default currencies only; see TCurrList for the keys).
  // Reading swallows every failure; keys that are missing keep the current value.
  void ReadFromIni(const TMemIniFile& ini, const QString& section = {});
  void ReadFromIni(const QString& file_name, const QString& section = {});
  void WriteToIni(TMemIniFile& ini, const QString& section = {}, bool update = false) const;
  void WriteToIni(const QString& file_name, const QString& section = {}) const;
  void WriteEPDecimals(TMemIniFile& ini, const QString& section = {}, bool update = false) const;

  // Refreshes a system currency from the locale and from the list's currency of the same sign.
  void UpdateFromSys();
  // Writes sign, decimals and formats into the program's FormatSettings and EPCurrencyDecimals.
  void ApplyToFormatSettings() const;
  void CalcMask();

 private:
  friend class TCurrList;
  [[nodiscard]] bool IsSys() const { return FData.Kind == ckSystem; }
  [[nodiscard]] bool IsActiveMain() const;
  void NotifyChanged();

  TCurrList* FOwner;  // back pointer to the owning list, or null
  TCurrRec FData;
};

class TCurrList {
 public:
  // A list with the Euro-zone defaults and a fresh system currency (active).
  TCurrList();
  TCurrList(const TCurrList&) = delete;
  TCurrList& operator=(const TCurrList&) = delete;
  ~TCurrList();

  void CreateDefaults(bool clear);
  void Clear();  // no currency and no system currency afterwards
  void Assign(const TCurrList& other);

  [[nodiscard]] int Count() const { return static_cast<int>(FItems.size()); }
  [[nodiscard]] TCurr* Items(int index) const { return FItems.at(index).get(); }
  [[nodiscard]] int IndexOf(const TCurr* curr) const;

  // The currency of that code, or a new user currency with the code appended. Owned by the list.
  TCurr* Add(const QString& code);
  // Index below 1 or beyond the list: nothing, true. Not a user currency: stays, false.
  bool Delete(int index);
  bool DeleteName(const QString& code);

  // Look-ups return borrowed pointers (null when nothing matches); comparisons ignore case.
  [[nodiscard]] TCurr* Find(const QString& code) const;  // "SYS" gives the system currency
  [[nodiscard]] TCurr* FindEuro() const { return Find(QStringLiteral("EUR")); }
  [[nodiscard]] TCurr* FindDisp(const QString& display) const;
  [[nodiscard]] TCurr* FindShort(const QString& name, const TCurr* skip = nullptr) const;
  [[nodiscard]] TCurr* FindReal(const QString& code) const;
  [[nodiscard]] QString FindRealS(const QString& code) const;
  [[nodiscard]] bool IsSysCurr(const QString& names) const;
  // Names separated by line feeds: the system currency's sign (for "SYS"), then codes, short names
  // and display names, each tried name by name.
  [[nodiscard]] TCurr* KnownCurr(const QString& names) const;
  // The currency of the code, created when absent (filled from the ISO tables when they know it).
  TCurr* Force(const QString& code);

  [[nodiscard]] TCurr* Active() const { return FActive; }
  void SetActive(TCurr* curr);
  [[nodiscard]] TCurr* SysCurr() const { return FSysCurr.get(); }
  [[nodiscard]] bool IsMain() const;

  [[nodiscard]] int CurrDecs() const;
  [[nodiscard]] int EPCurrDecs() const;
  [[nodiscard]] QString CurrMask() const;
  [[nodiscard]] QString CurrMaskNoSign() const;
  [[nodiscard]] QString EditMask() const;
  [[nodiscard]] QString EPCurrMask() const;
  [[nodiscard]] QString EPCurrMaskNoSign() const;
  [[nodiscard]] QString EPEditMask() const;
  [[nodiscard]] QString EPCurrMaskFull() const;

  // Keys per section (named by the code): "Short" (names joined by ";"), "Display", "Decimals",
  // "EPDec", "Format", "NegFormat", "EuroFactor", "EWU". Sections whose name is not three capitals
  // are ignored on reading; failures are swallowed.
  void ReadFromIni(const TMemIniFile& ini);
  void ReadFromIni(const QString& file_name);
  void WriteToIni(TMemIniFile& ini, bool update = false) const;
  void WriteToIni(const QString& file_name) const;
  static void WriteCurrShorts(TMemIniFile& ini, const QString& code, const QStringList& names);
  static void WriteEuroShort(TMemIniFile& ini, bool euro_sign_first);

  // Refreshes the system currency from the locale settings (for the main list the program's
  // settings are reset first and the active currency is applied again afterwards).
  void UpdateSysSettings();
  // The change hook of code, display and short names; does nothing.
  void Changed(TCurr* curr);

  // Makes the main list (start-up, foundation::initialize()): remembers ProgramFormatSettings() as
  // the locale settings and applies the active currency to them. Nothing when it exists.
  static void CreateMain();
  // Frees the main list and restores the remembered settings (shut-down).
  static void FreeMain();

 private:
  friend class TCurr;
  void Forget(const TCurr* curr);

  std::vector<std::unique_ptr<TCurr>> FItems;
  TCurr* FActive = nullptr;         // one of FItems, FSysCurr, or null
  std::unique_ptr<TCurr> FSysCurr;  // owned, not one of the items
};

// The program-wide main list made by TCurrList::CreateMain(); raises Exception when there is none.
// Main thread only.
[[nodiscard]] TCurrList& CurrList();
[[nodiscard]] bool CurrListExists();
// The unit-price decimals of the active currency (the locale's currency decimals without CurrList).
[[nodiscard]] int EPCurrencyDecimals();

// The settings the system currency is read from: the program's settings as they were when the main
// list was created (the program's current settings while it doesn't exist).
[[nodiscard]] FormatSettings CurrLocaleSettings();

[[nodiscard]] bool IsISOCode(const QString& text);  // exactly three of "A".."Z"
[[nodiscard]] QString GetCurrISOOrSys(const QString& text);
[[nodiscard]] QString GetCurrDisplayByNames(const QString& name1, const QString& name2);
[[nodiscard]] QString GetSysCurrMask(bool with_sign);
[[nodiscard]] QString GetSysEditMask();

// Converts amounts from one currency to another through their Euro factors.
class TCurrCalc {
 public:
  // Finds the currencies by name in `list` (CurrList() for the short form); unknown names go to
  // FindUnknownCurrHook, unconfirmed factors to ConfirmEuroFaktorHook. Raises EAbort when a currency
  // stays unknown or a factor unconfirmed. Equal names (without case): no conversion.
  TCurrCalc(const QString& source, const QString& target);
  TCurrCalc(TCurrList& list, const QString& source, const QString& target);
  // Takes the two currencies as they are (borrowed; may be null).
  TCurrCalc(TCurr* source, TCurr* target);

  [[nodiscard]] Currency Calc(Currency amount) const;
  [[nodiscard]] static Currency Calc(TCurr* source, TCurr* target, Currency amount);
  [[nodiscard]] static Currency Calc(const QString& source, const QString& target, Currency amount);
  [[nodiscard]] bool MustCalc() const { return FMustCalc; }
  [[nodiscard]] QString SourceCurr() const;
  [[nodiscard]] QString TargetCurr() const;

  // Installed by the dialogs' library at start-up. Without a hook a name stays unknown and a factor
  // unconfirmed.
  using FindUnknownCurrFunc = std::function<TCurr*(const QString& names, bool as_target)>;
  using ConfirmEuroFaktorFunc = std::function<bool(TCurr& curr)>;
  static void SetFindUnknownCurrHook(FindUnknownCurrFunc hook);
  static void SetConfirmEuroFaktorHook(ConfirmEuroFaktorFunc hook);

 private:
  void Init(TCurrList& list);
  void UpdateMustCalc();

  TCurr* FSource = nullptr;  // borrowed from the list
  TCurr* FTarget = nullptr;
  QString FSourceStr;
  QString FTargetStr;
  bool FMustCalc = false;
};
