// Values in which empty means null: five small records (amount, float, date, 32- and 64-bit count)
// that carry a has-data flag beside the value, so a value never entered stays distinct from zero and
// is written as an empty text or a database null. An empty record always holds the value 0. A plain
// value converts into a record with data; a record converts back only explicitly (Value(), or a
// cast), so arithmetic never reads an empty record as 0 by accident. Also the
// nullable objects with a change event, the e-mail address record and ExtractLastName.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <type_traits>

#include <QString>
#include <QVariant>

#include "foundation/Currency.h"
#include "foundation/DateTime.h"
#include "foundation/Exceptions.h"

// The common part of the nullable records; `Derived` keeps the records from comparing across kinds.
template <typename T, typename Derived>
class NullableRecord {
 public:
  bool FHasData = false;
  T FValue{};

  constexpr NullableRecord() = default;
  // A record with data.
  constexpr NullableRecord(T value) : FHasData(true), FValue(value) {}  // NOLINT: implicit by design
  // Empty (value 0) when bIsNull, else holding the value.
  constexpr NullableRecord(bool bIsNull, T value) : FHasData(!bIsNull), FValue(bIsNull ? T{} : value) {}

  [[nodiscard]] constexpr bool IsNull() const { return !FHasData; }
  // true empties the record and zeroes the value; false marks it as holding its value.
  constexpr void SetIsNull(bool is_null) {
    FHasData = !is_null;
    if (is_null) FValue = T{};
  }
  constexpr void Clear() { SetIsNull(true); }
  // The value; 0 for an empty record.
  [[nodiscard]] constexpr T Value() const { return FHasData ? FValue : T{}; }
  // Value(), only when asked for by name: an empty record must never turn into 0 unseen inside a
  // sum or a comparison, so a caller decides with IsNull() first.
  constexpr explicit operator T() const { return Value(); }

  // Both empty, or both with data and equal values.
  [[nodiscard]] friend constexpr bool operator==(const Derived& a, const Derived& b) {
    return a.FHasData == b.FHasData && (!a.FHasData || a.FValue == b.FValue);
  }
  // A record with data equal to the plain value; an empty record equals no value, not even 0.
  [[nodiscard]] friend constexpr bool operator==(const Derived& a, T value) { return a.FHasData && a.FValue == value; }
};

// Amount: Variant kind currency (QVariant holding a Currency).
class TCurrency : public NullableRecord<Currency, TCurrency> {
 public:
  using NullableRecord::NullableRecord;
  // A null or invalid Variant gives an empty record; any other is converted (texts with the program
  // settings), raising EVariantTypeCastError when it holds no value of the record's kind. The same
  // holds for the Variant constructors of the other records.
  explicit TCurrency(const QVariant& value);
  [[nodiscard]] QVariant ToVariant() const;
  // Empty: takes the value; else adds it (EOverflow outside the currency range).
  void Add(Currency value);
};

// Float: Variant kind double; texts in the general float format of the program settings.
class TDouble : public NullableRecord<double, TDouble> {
 public:
  using NullableRecord::NullableRecord;
  explicit TDouble(const QVariant& value);
  [[nodiscard]] QVariant ToVariant() const;
  void Add(double value);  // summed in extended precision
  // "" when empty, else FloatToStr with ProgramFormatSettings().
  [[nodiscard]] QString ToString() const;
  // Trimmed first; an empty text gives an empty record, any other text must be a float
  // (EConvertError "'<text>' ist kein gültiger Gleitkommawert").
  [[nodiscard]] static TDouble FromString(const QString& text);
  // empty - empty = empty; empty - y = -y; x - empty = x.
  friend TDouble operator-(const TDouble& a, const TDouble& b);
};

// Date and time: Variant kind date (a QDateTime carrying the wall-clock value with Qt::UTC, so that
// no time-zone rule shifts it).
class TDateVal : public NullableRecord<TDateTime, TDateVal> {
 public:
  using NullableRecord::NullableRecord;
  explicit TDateVal(const QVariant& value);
  [[nodiscard]] QVariant ToVariant() const;
  // -1, 0 or 1; a record with data is greater than an empty one, two empty ones are equal.
  [[nodiscard]] int Compare(const TDateVal& Right) const;
};

// 32-bit count: Variant kind int.
class TInteger : public NullableRecord<int32_t, TInteger> {
 public:
  using NullableRecord::NullableRecord;
  explicit TInteger(const QVariant& value);
  [[nodiscard]] QVariant ToVariant() const;
  void Add(int32_t value);                 // EOverflow outside the 32-bit range
  [[nodiscard]] QString ToString() const;  // "" when empty
  // Not trimmed; a text that is no 32-bit integer (the empty one included) gives an empty record.
  [[nodiscard]] static TInteger FromString(const QString& text);
};

// 64-bit count: Variant kind long long.
class TInt64 : public NullableRecord<int64_t, TInt64> {
 public:
  using NullableRecord::NullableRecord;
  explicit TInt64(const QVariant& value);
  [[nodiscard]] QVariant ToVariant() const;
  void Add(int64_t value);                 // EOverflow outside the 64-bit range
  [[nodiscard]] QString ToString() const;  // "" when empty
  // Trimmed first; an empty text gives an empty record, any other text must be an integer
  // (EConvertError "'<text>' ist kein gültiger Integerwert").
  [[nodiscard]] static TInt64 FromString(const QString& text);
};

// ---------------------------------------------------------------------------------------------------
// Nullable objects with a change event. OnChanged fires only when the null state really changes
// (SetIsNull, Clear, a failed SetAsString); value changes are silent.

class TNullAbleValue {
 public:
  using ChangedEvent = std::function<void(TNullAbleValue& sender)>;

  TNullAbleValue() = default;
  TNullAbleValue(const TNullAbleValue&) = delete;
  TNullAbleValue& operator=(const TNullAbleValue&) = delete;
  virtual ~TNullAbleValue();

  [[nodiscard]] QString AsString() const { return GetAsString(); }
  virtual void SetAsString(const QString& value) = 0;
  [[nodiscard]] bool IsNull() const { return GetIsNull(); }
  virtual void SetIsNull(bool value) = 0;
  [[nodiscard]] const ChangedEvent& OnChanged() const { return FOnChanged; }
  void SetOnChanged(ChangedEvent event) { FOnChanged = std::move(event); }

  // Takes the value of `val` (nullptr counts as null).
  virtual void Assign(const TNullAbleValue* val) = 0;
  virtual void Clear();
  // `nav` is given, of exactly the same class and equally null.
  [[nodiscard]] virtual bool IsEqual(const TNullAbleValue* nav) const;

 protected:
  [[nodiscard]] virtual QString GetAsString() const = 0;
  [[nodiscard]] virtual bool GetIsNull() const = 0;
  void DoChanged();

 private:
  ChangedEvent FOnChanged;
};

class TNullAbleNumeric : public TNullAbleValue {
 public:
  TNullAbleNumeric() = default;  // starts null
  void SetIsNull(bool value) override;

 protected:
  [[nodiscard]] bool GetIsNull() const override { return FIsNull; }
  // Changes the flag without clearing or notifying (for silent value changes).
  void SetNullFlag(bool value) { FIsNull = value; }

 private:
  bool FIsNull = true;
};

// Requires an integral T: texts are decimal integers.
template <typename T>
class TNullAbleNumericGeneric : public TNullAbleNumeric {
  static_assert(std::is_integral_v<T>, "texts of nullable objects are integers");

 public:
  TNullAbleNumericGeneric() = default;
  explicit TNullAbleNumericGeneric(T value) { SetValue(value); }

  [[nodiscard]] T Value() const { return FValue; }
  // Not null with the value; no change event.
  void SetValue(T value);
  // A text that converts to the integer (blanks around it allowed) sets the value silently; any
  // other text makes the object null.
  void SetAsString(const QString& value) override;
  void Assign(const TNullAbleValue* val) override;
  void Clear() override;
  [[nodiscard]] bool IsEqual(const TNullAbleValue* nav) const override;

 protected:
  [[nodiscard]] QString GetAsString() const override;

 private:
  T FValue{};
};

class TInt64Obj : public TNullAbleNumericGeneric<int64_t> {
 public:
  using TNullAbleNumericGeneric::TNullAbleNumericGeneric;
};

extern template class TNullAbleNumericGeneric<int64_t>;

// ---------------------------------------------------------------------------------------------------

enum TEMailKind : uint8_t { ekUnknown, ekSender, ekFrom, ekTo, ekCC, ekBCC };
enum TMatchKind : uint8_t { mkName, mkFullAddress, mkDomain, mkID, mkTemp };

// A set of TMatchKind.
class TMatchKinds {
 public:
  constexpr TMatchKinds() = default;
  constexpr TMatchKinds(std::initializer_list<TMatchKind> kinds) {
    for (const TMatchKind k : kinds) Include(k);
  }
  [[nodiscard]] constexpr bool Contains(TMatchKind kind) const { return (bits_ >> kind) & 1u; }
  constexpr void Include(TMatchKind kind) { bits_ = static_cast<uint8_t>(bits_ | (1u << kind)); }
  constexpr void Exclude(TMatchKind kind) { bits_ = static_cast<uint8_t>(bits_ & ~(1u << kind)); }
  [[nodiscard]] constexpr bool IsEmpty() const { return bits_ == 0; }
  constexpr bool operator==(const TMatchKinds&) const = default;

 private:
  uint8_t bits_ = 0;
};

struct TEMailAddress {
  QString Name;
  QString Address;
  QString Addition;
  QString Zip;
  QString City;
  TEMailKind Kind = ekUnknown;
  int64_t ID = 0;
  TMatchKinds Match;

  void Clear();  // empty strings, ekUnknown, ID 0, no match kinds
};

// The part before the last comma when that comma is not the first character ("Meier, Anna" ->
// "Meier"); otherwise the part after the last blank ("Anna Meier" -> "Meier"); otherwise the text.
[[nodiscard]] QString ExtractLastName(const QString& text);
