// The ISO 4217 currencies as three constant tables (current, withdrawn, special codes) with German
// names, and a look-up by code. The tables are compiled in; nothing is read at run time.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

struct TCurrISORec {
  // Scoped: the members carry the names of the fields they sort by.
  enum class TSortKind : uint8_t { ISO, No, Curr, Country };

  QString ISO;              // alphabetic code
  uint16_t No = 0;          // numeric code; 0 for withdrawn currencies
  QString Curr;             // German name
  QString Sign;             // currency sign, mostly empty
  uint16_t Sub = 0;         // minor units per unit; 0 = none
  QString SubCurr;          // name of the minor unit
  QString Country;          // German country or area names
  QString Valid;            // introduced: "YYYY", "YYYY-MM" or "YYYY-MM-DD"; "?" when open
  QString InValid;          // withdrawn, same forms
  QString ISOAfter;         // successor code
  double ChangeFactor = 0;  // units of the old currency per unit of the successor; 0 when none

  // Looks the code up (without case) in the current, then the special, then the withdrawn table;
  // false (and `rec` unchanged) when no table holds it.
  static bool Find(const QString& code, TCurrISORec& rec);
  // A copy of the current table sorted by the key.
  [[nodiscard]] static std::vector<TCurrISORec> GetList(TSortKind kind);
  // ISO without case, No numerically, Curr and Country in the program's collation without case.
  static void SortList(std::vector<TCurrISORec>& list, TSortKind kind);
  void Clear() { *this = TCurrISORec(); }
};
