// Value types of quantity take-offs: the kinds of a quantity line, the rules of the quantity-
// determination standards (REB 23.003, GAEB 23.004) that a BQ applies per calculation kind, the
// address of a quantity line ("12A3", marked "12A3_") and a formula spread over several lines.
// Plain values without the persistence layer; nothing here raises.
#pragma once

#include <cstdint>
#include <vector>

#include <QString>
#include <QStringList>

#include "persistence/OP.Core.h"

enum TQuantityLineKind : uint8_t {
  qlkUnknown,
  qlkNormal,
  qlkVar,
  qlkComment,
  qlkLF,  // continuation line: its formula goes on in the next line
  qlkSubTotal,
  qlkPosTotal,
  qlkDeleted
};

enum TQuantityCompatibility : uint8_t { qcFree, qcREB_23003, qcREB_23003_2009, qcGAEB_23004 };

enum TQuantityCompatibilityKind : uint8_t {
  qckSearchVarInOtherPos,
  qckSearchVarForward,
  qckAddressVar,
  qckAddressREB23003,
  qckAddressGAEB23004,
  qckFactor,
  qckmRoundBeforeFactor,
  qckmRoundVar
};
// Stored as one byte: bit n for the n-th member.
using TQuantityCompatibilityKinds = TOPSet<TQuantityCompatibilityKind>;

enum TQuantityCalcKind : uint8_t { qckNone, qckREB, qckGAEB };

// The set's byte, and the set of a stored byte (only its low eight bits count).
[[nodiscard]] uint8_t QuantityCompatibilityKindsToByte(TQuantityCompatibilityKinds kinds);
[[nodiscard]] TQuantityCompatibilityKinds QuantityCompatibilityKindsFromByte(int64_t value);

// The rules a standard stands for when a BQ stores no explicit set; every row also carries
// qckmRoundBeforeFactor and qckmRoundVar. A value outside the enumeration gives the qcFree row.
[[nodiscard]] TQuantityCompatibilityKinds QuantityCompatibilityKindsOf(TQuantityCompatibility compatibility);
// The first standard (qcREB_23003, qcREB_23003_2009, qcGAEB_23004) whose row has the same low six
// bits as `kinds`; qcFree when none has.
[[nodiscard]] TQuantityCompatibility QuantityCompatibilityOf(TQuantityCompatibilityKinds kinds);

// ---------------------------------------------------------------------------------------------------
// Captions of the line kinds: long ("Zwischensumme") and short ("ZS") for the kinds 1 to 7;
// qlkUnknown and numbers outside the enumeration have none.

namespace quantity_line_kinds {
// 0..7 as its kind, anything else qlkUnknown.
[[nodiscard]] TQuantityLineKind KindFromInt(int64_t value);
[[nodiscard]] QString KindStrFromKind(TQuantityLineKind kind);       // long caption
[[nodiscard]] QString KindStrFromKindShort(TQuantityLineKind kind);  // short caption
[[nodiscard]] QStringList KindStrs();                                // the seven long captions in kind order
// Empty text: qlkNormal; else a long caption equal to the text ignoring case, then a short caption
// equal to it, then the first long caption that begins with it (ignoring case); else qlkNormal.
[[nodiscard]] TQuantityLineKind KindFromKindStr(const QString& text);
// As KindFromKindStr without the short captions: "PS" gives qlkNormal.
[[nodiscard]] TQuantityLineKind KindFromLongStr(const QString& text);
}  // namespace quantity_line_kinds

// ---------------------------------------------------------------------------------------------------
// The address of a quantity line: number, address character (letter or digit), index digit and an
// optional mark "_", at most 10 characters ("12A3", "12A3_"). The parts are read from the text.

class TQuantityAddress {
 public:
  static constexpr int kMaxLength = 10;

  TQuantityAddress() = default;
  // A letter is upper-cased; the number is capped at 9999 for a letter and 99999 for a digit, the
  // index at 9.
  TQuantityAddress(uint32_t number, QChar character, uint32_t index) { SetValues(number, character, index); }
  // A leading "A" or "a" is removed; the rest is kept, cut to 10 characters.
  explicit TQuantityAddress(const QString& text) { FromString(text); }
  // Kind 1: "0A0"; kind 2: "000"; any other: empty.
  [[nodiscard]] static TQuantityAddress OfKind(int kind);

  void SetValues(uint32_t number, QChar character, uint32_t index);
  void FromString(const QString& text);
  void Clear() { FText.clear(); }
  [[nodiscard]] const QString& AsString() const { return FText; }
  [[nodiscard]] bool IsEmpty() const { return FText.isEmpty(); }

  [[nodiscard]] bool GetIsMarked() const;  // the last character is "_"
  [[nodiscard]] int GetIndex() const;      // the digit before the mark (or at the end); 0 when none
  [[nodiscard]] QChar GetChar() const;     // the character before the index; a space when too short
  [[nodiscard]] int GetNumber() const;     // the digits before the character; 0 when they are none
  // 2 for a digit character with a number below 100000, 1 for a letter with a number below 10000,
  // else 0.
  [[nodiscard]] int GetKind() const;
  // The text begins with "A" or "a" and the rest is an address of kind 1 or 2.
  [[nodiscard]] static bool IsVarAddress(const QString& text);

  // Number, character and index equal; the mark does not count.
  [[nodiscard]] bool IsAddressPartEqual(const TQuantityAddress& other) const;
  // Negative, 0 or positive: by number, character, index, then unmarked before marked.
  [[nodiscard]] int Compare(const TQuantityAddress& other) const;
  // The next character of the same kind with index 0; after "Z" or "9" the first one ("A", "0")
  // with the number + 1.
  void IncAddress();
  // Number + 1, the first character of the kind, index 0.
  void IncPage();

 private:
  QString FText;
};

// ---------------------------------------------------------------------------------------------------
// A formula spread over several lines: the text of each line with its ID and list index.

struct TQuantityInfo {
  QString Expr;
  int64_t ID = 0;
  int32_t Line = 0;
};

class TQuantityExpr {
 public:
  std::vector<TQuantityInfo> Lines;

  int Add(const TQuantityInfo& info);  // its index
  void AddFirst(const TQuantityInfo& info);
  void Clear() { Lines.clear(); }
  void Delete(int index);  // nothing outside the range
  [[nodiscard]] int Count() const { return static_cast<int>(Lines.size()); }
  // The texts joined by `separator`.
  [[nodiscard]] QString GetExpr(QChar separator) const;
  // For a 1-based position in the joined text (one separator between parts): the index of the part
  // that holds it, with `position` made relative to that part; a position on a separator counts as
  // the first character of the next part. Outside: -1 with position, ID and line 0.
  int FindExpr(int& position) const;
  int GetLineInfo(int& position, int64_t& id, int32_t& line) const;
};
