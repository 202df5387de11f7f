/*
 * Converts nullable numbers and dates to and from QVariant and text, and adds them up without
 * confusing "no value" with zero. The constructors from QVariant leave a null variant as no data
 * and send the rest through shared helpers, which raise a cast error naming both types when a
 * value does not fit. Separate from these plain values, the TNullAbleValue classes hold a null
 * flag and report its changes through a callback. A helper that takes the last name out of a text
 * closes the code.
 */
#include "foundation/Utils.ZVBtypes.h"

#include <cmath>
#include <limits>
#include <typeinfo>

#include <QDateTime>

#include "foundation/FormatSettings.h"

namespace {

bool IsNullVariant(const QVariant& value) { return !value.isValid() || value.isNull(); }

[[noreturn]] void ThrowCast(const QVariant& value, const char* target) {
  // A variant can lack a type name; "?" then stands in, since the message needs some text.
  const char* source = value.typeName();
  throw EVariantTypeCastError(QStringLiteral("Variante des Typs (%1) konnte nicht in Typ (%2) konvertiert werden")
                                  .arg(QString::fromLatin1(source ? source : "?"), QString::fromLatin1(target)));
}

// Texts must be told apart before any numeric conversion, because QVariant's own one would not
// apply the program's number format.
bool IsText(const QVariant& value) {
  const int id = value.metaType().id();
  return id == QMetaType::QString || id == QMetaType::QByteArray || id == QMetaType::QChar;
}

// Converts numbers and booleans; texts are read with the program's settings as a user typed them.
Extended VariantToExtended(const QVariant& value, const char* target) {
  // Currency is handled first, so the amount goes straight to Extended without passing through
  // double.
  if (value.metaType() == QMetaType::fromType<Currency>()) return value.value<Currency>().ToExtended();
  if (IsText(value)) {
    Extended x = 0;
    if (!TryStrToFloat(value.toString(), x)) ThrowCast(value, target);
    return x;
  }
  bool ok = false;
  const double d = value.toDouble(&ok);
  if (!ok) ThrowCast(value, target);
  return d;
}

// Whole numbers take QVariant's integer conversion at the end and not the floating-point path,
// because a double cannot hold every 64-bit value exactly.
int64_t VariantToInt64(const QVariant& value, const char* target) {
  if (IsText(value)) {
    int64_t v = 0;
    if (!TryStrToInt64(value.toString().trimmed(), v)) ThrowCast(value, target);
    return v;
  }
  const int id = value.metaType().id();
  if (id == QMetaType::Double || id == QMetaType::Float || value.metaType() == QMetaType::fromType<Currency>()) {
    // Floats round to the nearest integer, ties to even, and must fit.
    const Extended x = std::nearbyint(VariantToExtended(value, target));
    // The upper bound is exclusive because 2^63 itself no longer fits. The negated form also
    // rejects NaN, for which both comparisons are false; casting such values would be undefined.
    if (!(x >= -9223372036854775808.0L && x < 9223372036854775808.0L)) ThrowCast(value, target);
    return static_cast<int64_t>(x);
  }
  bool ok = false;
  const qlonglong v = value.toLongLong(&ok);
  if (!ok) ThrowCast(value, target);
  return v;
}

[[noreturn]] void ThrowIntegerOverflow() { throw EOverflow(QStringLiteral("Integerüberlauf")); }

}  // namespace

// ---- TCurrency

TCurrency::TCurrency(const QVariant& value) {
  if (IsNullVariant(value)) return;
  if (value.metaType() == QMetaType::fromType<Currency>()) {
    *this = TCurrency(value.value<Currency>());
  } else if (IsText(value)) {
    Currency c;
    // Text is parsed directly as Currency, avoiding the binary floating-point step that other
    // numbers take below.
    if (!TryStrToCurr(value.toString(), c)) ThrowCast(value, "Currency");
    *this = TCurrency(c);
  } else {
    const std::optional<Currency> c = Currency::TryFromExtended(VariantToExtended(value, "Currency"));
    if (!c) ThrowCast(value, "Currency");
    *this = TCurrency(*c);
  }
}

QVariant TCurrency::ToVariant() const { return FHasData ? QVariant::fromValue(FValue) : QVariant(); }

// The first amount replaces the null, so a total to which nothing was added stays null and remains
// distinguishable from a total of 0.
void TCurrency::Add(Currency value) {
  if (!FHasData) {
    *this = TCurrency(value);
    return;
  }
  FValue += value;
}

// ---- TDouble

TDouble::TDouble(const QVariant& value) {
  if (IsNullVariant(value)) return;
  const Extended x = VariantToExtended(value, "Double");
  const double d = static_cast<double>(x);
  // Only a finite number that became infinite by narrowing is refused; an infinity or NaN already
  // in the source is kept.
  if (std::isfinite(x) && !std::isfinite(d)) ThrowCast(value, "Double");  // beyond the double range
  *this = TDouble(d);
}

QVariant TDouble::ToVariant() const { return FHasData ? QVariant(FValue) : QVariant(); }

void TDouble::Add(double value) {
  if (!FHasData) {
    *this = TDouble(value);
    return;
  }
  // The sum is formed in Extended and narrowed once when stored.
  FValue = static_cast<double>(static_cast<Extended>(FValue) + value);
}

QString TDouble::ToString() const { return FHasData ? FloatToStr(FValue) : QString(); }

// Blank text means null, while other text that is no number raises an error. TInteger::FromString
// differs: it turns unreadable text into null.
TDouble TDouble::FromString(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return {};
  double value = 0;
  if (!TryStrToFloat(trimmed, value)) ThrowInvalidFloat(trimmed);
  return TDouble(value);
}

// A null operand counts as 0 unless both are null: 5 - null is 5, null - 3 is -3, and null - null
// stays null.
TDouble operator-(const TDouble& a, const TDouble& b) {
  TDouble result = a;
  if (!b.FHasData) return result;
  if (!a.FHasData) return TDouble(-b.FValue);
  result.FValue = a.FValue - b.FValue;
  return result;
}

// ---- TDateVal

TDateVal::TDateVal(const QVariant& value) {
  if (IsNullVariant(value)) return;
  const int id = value.metaType().id();
  if (id == QMetaType::QDateTime || id == QMetaType::QDate) {
    const QDateTime dt = value.toDateTime();
    const QDate d = dt.date();
    const QTime t = dt.time();
    const std::optional<TDateTime> date = TryEncodeDate(d.year(), d.month(), d.day());
    if (!date) ThrowCast(value, "Date");
    // The fraction of a TDateTime counts away from zero, so the time is subtracted for days before
    // day 0: 06:00 on day -2 is -2.25, not -1.75, which would be 18:00 on day -1.
    const TDateTime time = EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
    *this = TDateVal(*date >= 0 ? *date + time : *date - time);
  } else if (IsText(value)) {
    TDateTime dt = 0;
    if (!TryStrToDateTime(value.toString(), dt)) ThrowCast(value, "Date");
    *this = TDateVal(dt);
  } else {
    *this = TDateVal(static_cast<double>(VariantToExtended(value, "Date")));
  }
}

QVariant TDateVal::ToVariant() const {
  if (!FHasData) return QVariant();
  const DateParts d = DecodeDate(FValue);
  const TimeParts t = DecodeTime(FValue);
  // UTC serves only as a neutral label: the clock time is stored as it stands, and no
  // daylight-saving gap can make it invalid. The constructor likewise reads date and time without
  // converting zones.
  return QVariant(QDateTime(QDate(d.year, d.month, d.day), QTime(t.hour, t.minute, t.second, t.msec), Qt::UTC));
}

// Null sorts before every value, and two nulls are equal.
int TDateVal::Compare(const TDateVal& Right) const {
  if (FHasData != Right.FHasData) return FHasData ? 1 : -1;
  if (!FHasData) return 0;
  const double diff = FValue - Right.FValue;
  return diff > 0 ? 1 : (diff < 0 ? -1 : 0);
}

// ---- TInteger

TInteger::TInteger(const QVariant& value) {
  if (IsNullVariant(value)) return;
  const int64_t v = VariantToInt64(value, "Integer");
  // The range is checked while the value is still 64 bits wide, so 2147483648 raises a cast error
  // instead of wrapping to a negative number.
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) ThrowCast(value, "Integer");
  *this = TInteger(static_cast<int32_t>(v));
}

QVariant TInteger::ToVariant() const { return FHasData ? QVariant(FValue) : QVariant(); }

void TInteger::Add(int32_t value) {
  if (!FHasData) {
    *this = TInteger(value);
    return;
  }
  int32_t sum = 0;
  // The sum goes to a local first, so on overflow, such as 2147483647 + 1, the error leaves FValue
  // as it was.
  if (__builtin_add_overflow(FValue, value, &sum)) ThrowIntegerOverflow();
  FValue = sum;
}

QString TInteger::ToString() const { return FHasData ? IntToStr(FValue) : QString(); }

TInteger TInteger::FromString(const QString& text) {
  int32_t value = 0;
  if (!TryStrToInt(text, value)) return {};
  return TInteger(value);
}

// ---- TInt64

TInt64::TInt64(const QVariant& value) {
  if (IsNullVariant(value)) return;
  *this = TInt64(VariantToInt64(value, "Int64"));
}

// The cast picks one QVariant constructor; on platforms where int64_t is long, the call could
// otherwise be ambiguous.
QVariant TInt64::ToVariant() const { return FHasData ? QVariant(static_cast<qlonglong>(FValue)) : QVariant(); }

void TInt64::Add(int64_t value) {
  if (!FHasData) {
    *this = TInt64(value);
    return;
  }
  int64_t sum = 0;
  if (__builtin_add_overflow(FValue, value, &sum)) ThrowIntegerOverflow();
  FValue = sum;
}

QString TInt64::ToString() const { return FHasData ? IntToStr(FValue) : QString(); }

TInt64 TInt64::FromString(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return {};
  return TInt64(StrToInt64(trimmed));
}

// ---- nullable objects

TNullAbleValue::~TNullAbleValue() = default;

void TNullAbleValue::Clear() { SetIsNull(true); }

// Equality here covers only the exact class and the null state; derived classes add the comparison
// of values.
bool TNullAbleValue::IsEqual(const TNullAbleValue* nav) const {
  return nav != nullptr && typeid(*nav) == typeid(*this) && nav->IsNull() == IsNull();
}

void TNullAbleValue::DoChanged() {
  if (FOnChanged) FOnChanged(*this);
}

void TNullAbleNumeric::SetIsNull(bool value) {
  if (value == FIsNull) return;
  // The flag must be set before Clear(), which calls SetIsNull(true) again; that inner call then
  // finds no change and returns, ending the recursion. DoChanged() runs last, once the state is
  // complete.
  FIsNull = value;
  if (value) Clear();
  DoChanged();
}

template <typename T>
void TNullAbleNumericGeneric<T>::SetValue(T value) {
  // Not through SetIsNull: a value change is silent.
  SetNullFlag(false);
  FValue = value;
}

// Text that is no integer or lies outside the range of T makes the value null instead of raising
// an error.
template <typename T>
void TNullAbleNumericGeneric<T>::SetAsString(const QString& value) {
  int64_t v = 0;
  if (TryStrToInt64(value.trimmed(), v) && v >= std::numeric_limits<T>::min() && v <= std::numeric_limits<T>::max())
    SetValue(static_cast<T>(v));
  else
    Clear();
}

// Only an object of exactly the same class hands over its number directly. Others go through their
// text, so one that reads "abc" leaves this value null.
template <typename T>
void TNullAbleNumericGeneric<T>::Assign(const TNullAbleValue* val) {
  if (val == nullptr || val->IsNull())
    Clear();
  else if (typeid(*val) == typeid(*this))
    SetValue(static_cast<const TNullAbleNumericGeneric<T>*>(val)->FValue);
  else
    SetAsString(val->AsString());
}

template <typename T>
void TNullAbleNumericGeneric<T>::Clear() {
  TNullAbleNumeric::Clear();
  FValue = T{};
}

template <typename T>
bool TNullAbleNumericGeneric<T>::IsEqual(const TNullAbleValue* nav) const {
  // The base check comes first because it rules out a null pointer and a different class before
  // AsString() is called on the other object.
  return TNullAbleNumeric::IsEqual(nav) && (IsNull() || AsString() == nav->AsString());
}

template <typename T>
QString TNullAbleNumericGeneric<T>::GetAsString() const {
  return IsNull() ? QString() : QString::number(FValue);
}

// The template bodies live here, so another T needs its own instantiation line or it will not
// link.
template class TNullAbleNumericGeneric<int64_t>;

// ---- e-mail addresses

void TEMailAddress::Clear() { *this = TEMailAddress(); }

// A comma marks the "last name, first name" order: "Muster, Eva" gives "Muster". Otherwise the
// word after the last blank is taken, so "Eva Muster" gives the same. A comma at the very start
// does not count, as nothing stands before it.
QString ExtractLastName(const QString& text) {
  const qsizetype comma = text.lastIndexOf(u',');
  if (comma > 0) return text.left(comma);
  const qsizetype blank = text.lastIndexOf(u' ');
  if (blank >= 0) return text.mid(blank + 1);
  return text;
}
