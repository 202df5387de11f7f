// Bills of a contract: the 4-byte identity of a bill (kind and number) with its short text form
// ("3.AZ", "SZ"), deductions, guarantees and the period of a guarantee.
#pragma once

#include <cstdint>
#include <functional>

#include <QString>

#include "foundation/Utils.ZVBtypes.h"

// Scoped: its member bkSingle would collide with the border kind of the RTF helpers.
enum class TBillKind : uint8_t { bkInvalid, bkFinish, bkFinishPart, bkPart, bkSingle, bkDeduction, bkWarranty };

// The identity of a bill, stored as one signed 32-bit integer: kind in the top byte, number in the
// low 16 bits, the byte between them always 0.
struct TBillRec {
  uint16_t FNr = 0;
  uint8_t FReserved = 0;
  TBillKind FKind = TBillKind::bkInvalid;

  using Comparer = std::function<int(const TBillRec&, const TBillRec&)>;

  void Clear() { *this = TBillRec(); }
  void Init(TBillKind kind, uint16_t nr);
  [[nodiscard]] static TBillRec Create(const QString& text);
  [[nodiscard]] static TBillRec Create(TBillKind kind, uint16_t nr);
  [[nodiscard]] static TBillRec Create(int32_t packed);

  [[nodiscard]] TBillKind GetKind() const { return FKind; }
  void SetKind(TBillKind kind) { FKind = kind; }
  [[nodiscard]] uint16_t GetNr() const { return FNr; }
  void SetNr(uint16_t nr) { FNr = nr; }
  [[nodiscard]] int32_t GetAsInteger() const;
  void SetAsInteger(int32_t value);  // the reserved byte is cleared
  // "" for an invalid identity; else the number and "." when it is not 0, then the short kind name.
  [[nodiscard]] QString GetAsStr() const;
  // Reads the text form: blanks and control characters are dropped, leading digits give the number
  // (0..65535), one "." may follow, the rest is the short kind name ("3", "3AZ", "3 AZ" and "3.AZ"
  // are on-account bill 3; "0" and "SZ" the final bill). A final bill has number 0; every other kind
  // needs a number other than 0, else the record stays invalid.
  void SetAsStr(const QString& text);
  // The short name ignoring ASCII case; no match clears the record, bkFinish also sets number 0.
  void SetKindStr(const QString& name);
  // Kind 1..6, number 0 for a final bill and not 0 for every other kind.
  [[nodiscard]] bool GetIsValid() const;
  [[nodiscard]] bool GetIsKindValid() const;
  [[nodiscard]] QString GetKindShortStr() const;  // "" for an invalid kind

  // The kind whose short, else long, name equals the text ignoring case; bkInvalid otherwise.
  [[nodiscard]] static TBillKind GetKindFromStr(const QString& text);
  [[nodiscard]] static QString GetKindStrShort_(TBillKind kind);  // "AZ"; "" for bkInvalid
  [[nodiscard]] static QString GetKindStr_(TBillKind kind);       // "Abschlagsrechnung"
  // The characters a bill text may hold: ".", the digits and the letters of "AZ", "TSZ", "SZ".
  [[nodiscard]] static QString GetValidChars();
  // The older numbering 1..6 (final, on-account, single, deduction, warranty, partial final).
  [[nodiscard]] static TBillKind ConvertFromOldType(int old_type);
  // Negative, 0 or positive: by kind (final before partial final before on-account ...), then number.
  [[nodiscard]] static int Compare(const TBillRec& a, const TBillRec& b);
  [[nodiscard]] static Comparer CreateComparer() { return &TBillRec::Compare; }

  // The left identity must be valid; two invalid identities are not equal.
  [[nodiscard]] bool operator==(const TBillRec& other) const;
};
static_assert(sizeof(TBillRec) == 4, "a bill identity is stored as 4 bytes");

struct TDeductionRec {
  int64_t ID = 0;
  QString No;
  QString Cap;
  bool IsPercent = false;
  TDouble Value;
  bool IsFromBill = false;
  TBillRec Bill;

  void Clear() { *this = TDeductionRec(); }
};

struct TDateDuration {
  TDateVal Begin_;
  TDateVal End_;
  TDouble PeriodYears;

  void Clear() { *this = TDateDuration(); }
  // Completes the third of begin, end and period from the other two; a missing begin becomes
  // `default_begin` when it is set and the other two cannot give it. With begin and end set the
  // period is recomputed in years of 365 days.
  void CheckDate(TDateVal default_begin);
};

struct TGuaranteeRec {
  TInt64 ID;
  TBillRec Bill;
  bool BankGuarantee = false;
  TDouble ValuePerc;
  TDateDuration Date;
  QString Notice;

  void Clear() { *this = TGuaranteeRec(); }
};
