// Cost-group systems: their kinds, the DIN 276 editions, the description of a system, the reading of
// a norm text ("DIN 276-1:2008-12") and the split of a position over cost groups.
#pragma once

#include <cstdint>
#include <vector>

#include <QString>

#include "foundation/Utils.ZVBtypes.h"
#include "persistence/OP.Core.h"

enum TCGType : uint8_t { cgtUnknown, cgtDIN276, cgtLocality, cgtWorkCategory, cgtCostUnit, cgtMisc, cgtCPV, cgtBIM };
using TCGTypes = TOPSet<TCGType>;

// Editions of DIN 276 part 1; dk1981 .. dk2018 index the edition table.
enum TDIN2761Kind : uint8_t { dkNot, dk1981, dk1993, dk2006, dk2008, dk2018, dkAbove };
using TKnownDIN2761Kind = TDIN2761Kind;  // dk1981 .. dk2018

struct TDIN2761Rslt {
  TDIN2761Kind Kind = dkNot;
  uint16_t Year = 0;
};

// How a position's share in a cost group is given.
enum TCGSplittType : uint8_t { cstUnknown, cgtPercent, cgtQuantity, cgtQuantityLine };

enum TCGRefState : uint8_t {
  crsCGNotFound,
  crsCGItemNotFound,
  crsNotValidForItem,
  crsUnitMismatchEst,
  crsUnitMismatchCon,
  crsUnitMismatchBill,
  crsValueOverrunEst,
  crsValueOverrunCon,
  crsValueOverrunBill,
  crsValueUnderrunEst,
  crsValueUnderrunCon,
  crsValueUnderrunBill
};
using TCGRefStates = TOPSet<TCGRefState>;

enum TCGBudgetKind : uint8_t { bkParent, bkProject, bkFixed, bkCalculated };

// Year and month of a DIN 276 edition.
struct DIN276Edition {
  uint16_t Year;
  uint8_t Month;
};
// The edition of part 1 that a known kind stands for (1981 April .. 2018 December).
[[nodiscard]] DIN276Edition DIN2761Edition(TKnownDIN2761Kind kind);

struct TCGPosEntry;

// The result of reading a norm text.
struct TCGNormRec {
  TCGType CGType = cgtUnknown;  // cgtUnknown or cgtDIN276
  TInteger Year;
  TInteger Month;
  uint8_t Part = 0;  // 1 or 4 for a DIN 276 text

  void Clear();
  [[nodiscard]] TInteger GetYear() const { return Year; }
  // Sets the year; for a DIN 276 text an edition of the part with exactly that year also sets the month.
  void SetYear(TInteger year);
  [[nodiscard]] TInteger GetMonth() const { return Month; }
  void SetMonth(TInteger month) { Month = month; }
  [[nodiscard]] uint8_t GetPart() const { return Part; }
  void SetPart(uint8_t part) { Part = part; }
  // Reads a text such as "DIN 276-1:2008-12", "DIN 276/93" or "din 276 03/2021". A text without the
  // words "DIN" and "276" leaves the record clear; any text is accepted, none raises.
  void Parse(const QString& text);
};

// Description of a cost-group system.
struct TCGFullRec {
  TCGType CGType = cgtUnknown;
  uint8_t CGSubType = 0;  // the part of DIN 276, 1 or 4
  QString CGCaption;
  TInteger CGYear;
  TInteger CGMonth;
  int64_t ID = 0;

  void Clear();
  // DIN 276 part 1 of that edition with the given ID.
  void Init(TKnownDIN2761Kind kind, int64_t id);
  // Type, part, year and month read from a norm text; the caption stays empty.
  void SetFromStr(const QString& text);
  // Type, sub-type, year and month equal (two null values are equal); for types other than DIN 276
  // and CPV also the captions, ignoring case.
  [[nodiscard]] bool IsEqual(const TCGFullRec& other) const;
  // Whether cost groups of the other system may be used for this one.
  [[nodiscard]] bool IsCompatible(const TCGFullRec& other) const;
  // The entries whose ID is this system's, in their order.
  [[nodiscard]] std::vector<TCGPosEntry> GetCGIDEntries(const std::vector<TCGPosEntry>& entries) const;
};

// One assignment of a position to a cost group.
struct TCGPosEntry {
  int64_t ID = 0;  // the cost group's ID
  QString CG;      // the cost group's number
  TCGSplittType PosType = cstUnknown;
  TDouble Value;  // the share
  QString Group;  // name of a split group
  TCGRefStates State;
  TInt64 QuantityID;  // a quantity line that carries the share

  // ID 0, empty number, 100 percent.
  void Init();
  void InitOne(const QString& cg, int64_t id);
  [[nodiscard]] static TCGPosEntry Create(const QString& cg, int64_t id);
  // 100 percent.
  [[nodiscard]] bool IsWhole() const;
  [[nodiscard]] static std::vector<TCGPosEntry> GetCGIDEntries(const std::vector<TCGPosEntry>& entries, int64_t id);
};

// Entries of one position that belong together.
struct TCGPosGroup {
  bool FMarkedAs100Percent = false;  // the one group of whole entries for distinct cost groups
  TCGSplittType PosType = cstUnknown;
  TDouble Value;
  QString Group;
  TInt64 QuantityID;
  std::vector<TCGPosEntry> PEs;

  // Groups by quantity line, then by group name, gathers whole entries of distinct cost groups into
  // one group marked 100 percent, and puts the rest into groups of equal kind and share that hold
  // each cost group once.
  [[nodiscard]] static std::vector<TCGPosGroup> GetCGGroupedEntries(const std::vector<TCGPosEntry>& entries);
  // Groups by name alone (ignoring case); groups of unnamed entries go to the front.
  [[nodiscard]] static std::vector<TCGPosGroup> GetCGGroupedEntries_(const std::vector<TCGPosEntry>& entries);
  // The group stands for the whole quantity.
  [[nodiscard]] bool IsWhole() const;
  [[nodiscard]] bool IsSplit() const { return !IsWhole(); }
};
