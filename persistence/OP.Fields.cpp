/*
 * Implements the value side of a persistent field: a typed handle whose data lives in a slot and a
 * flag byte, with conversions between the field's type and the type the caller asks for. Getters
 * load the value first and then decode the slot, going through text where no direct conversion
 * exists. Setters convert the other way and end in StoreNumber, StoreText, StoreBytes or Clear,
 * which skip unchanged values and otherwise run Changing, the slot update and Changed in that
 * order. The flags ffLoading and ffWriting switch parts of that protocol off while the owner
 * loads, calculates or writes through a value.
 */
#include "persistence/OP.Fields.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <zip.h>

#include "foundation/DateTime.h"
#include "foundation/FormatSettings.h"
#include "foundation/Utils.DateFct.h"
#include "foundation/Utils.StrFct.h"
#include "persistence/OP.Utils.h"
#include "persistence/internal/BlobSlot.h"
#include "persistence/internal/TextConv.h"

using namespace persistence::internal;

namespace {

// Shared by AsCompressedBytes and SetAsCompressedBytes: a packed value can be unpacked again only
// while both use the same entry name.
constexpr const char* kZipEntryName = "OP9348D4439D624288BE143A6F878BB504";
// Smallest size in bytes that gets packed: 204 bytes come back from AsCompressedBytes as they are,
// 205 become an archive.
constexpr int kCompressFrom = 205;
// Largest unpacked size accepted, 512 MiB. An entry that declares more is not unpacked, and the
// input is stored as it came.
constexpr zip_uint64_t kMaxUncompressed = 512ull << 20;

// Text slots hold a pointer to one block: the length, then the UTF-16 units (or bytes).
struct TextRep {
  // Counts UTF-16 units for text and bytes for ansi text. No terminator is stored, so readers must
  // pass this size along.
  int32_t size;
  [[nodiscard]] char16_t* Units() { return reinterpret_cast<char16_t*>(this + 1); }
  [[nodiscard]] char* Bytes() { return reinterpret_cast<char*>(this + 1); }
};

// Texts of at most 7 Latin-1 characters (units, short numbers) live in the slot itself: the low
// bit is set (heap blocks are 16-byte aligned), bits 1..3 hold the length, bytes 1..7 the text.
constexpr int kInlineMax = 7;

// A slot of 0 means null and is not inline, so callers have to sort out 0 before they treat the
// other slots as pointers.
bool IsInline(uint64_t slot) { return slot & 1u; }
int InlineSize(uint64_t slot) { return static_cast<int>((slot >> 1) & 7u); }
uint8_t InlineByte(uint64_t slot, int i) { return static_cast<uint8_t>(slot >> (8 * (i + 1))); }

// Packs the text or returns nullopt when it needs a heap block. "AB" gives 1 | (2 << 1) = 5 in the
// lowest byte, then 0x41 and 0x42 in the next two, so the slot is 0x424105.
std::optional<uint64_t> TryInline(QStringView text) {
  if (text.size() > kInlineMax) return std::nullopt;
  uint64_t slot = 1u | (static_cast<uint64_t>(text.size()) << 1);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    // One byte per character is all the slot offers, so a single character above 0xFF sends the
    // whole text to the heap.
    if (c > 0xFF) return std::nullopt;
    slot |= static_cast<uint64_t>(c) << (8 * (i + 1));
  }
  return slot;
}

// Same layout for bytes, where the length alone decides because any byte value fits.
std::optional<uint64_t> TryInline(QByteArrayView bytes) {
  if (bytes.size() > kInlineMax) return std::nullopt;
  uint64_t slot = 1u | (static_cast<uint64_t>(bytes.size()) << 1);
  for (qsizetype i = 0; i < bytes.size(); ++i)
    slot |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[i])) << (8 * (i + 1));
  return slot;
}

// Compares without building a QString. The slot must not be 0: a null slot would be taken for a
// heap pointer.
bool TextEquals(uint64_t slot, QStringView text) {
  if (IsInline(slot)) {
    if (InlineSize(slot) != text.size()) return false;
    for (qsizetype i = 0; i < text.size(); ++i)
      if (text[i].unicode() != InlineByte(slot, static_cast<int>(i))) return false;
    return true;
  }
  auto* rep = reinterpret_cast<TextRep*>(slot);
  return QStringView(rep->Units(), rep->size) == text;
}

// Returns a slot the caller owns and must release through FreeSlot. Even an empty text yields a
// non-zero slot, so the stores turn empty input into Clear before they come here.
uint64_t MakeText(QStringView text) {
  if (const std::optional<uint64_t> inline_slot = TryInline(text)) return *inline_slot;
  auto* rep = static_cast<TextRep*>(std::malloc(sizeof(TextRep) + sizeof(char16_t) * text.size()));
  if (!rep) throw std::bad_alloc();
  rep->size = static_cast<int32_t>(text.size());
  std::memcpy(rep->Units(), text.data(), sizeof(char16_t) * text.size());
  return reinterpret_cast<uint64_t>(rep);
}

// Counterpart of MakeText for ansi text: the size is in bytes, and the block is read back through
// Bytes().
uint64_t MakeBytes(QByteArrayView bytes) {
  if (const std::optional<uint64_t> inline_slot = TryInline(bytes)) return *inline_slot;
  auto* rep = static_cast<TextRep*>(std::malloc(sizeof(TextRep) + bytes.size()));
  if (!rep) throw std::bad_alloc();
  rep->size = static_cast<int32_t>(bytes.size());
  std::memcpy(rep->Bytes(), bytes.data(), bytes.size());
  return reinterpret_cast<uint64_t>(rep);
}

bool IsTextType(TOPFieldDataType t) { return t == fdtString; }
bool IsAnsiType(TOPFieldDataType t) { return t == fdtAnsiString; }
bool IsBlobType(TOPFieldDataType t) { return t == fdtBlob || t == fdtMemo || t == fdtAnsiMemo || t == fdtBin; }

// Reinterprets the bits without converting the value, so a double survives the way through a slot
// unchanged. StoreNumber compares these bits: 0.0 and -0.0 count as different values.
uint64_t Bits(double v) { return std::bit_cast<uint64_t>(v); }
double Dbl(uint64_t bits) { return std::bit_cast<double>(bits); }
uint64_t Bits(int64_t v) { return static_cast<uint64_t>(v); }

template <class T>
QByteArray LittleEndian(T v) {
  QByteArray out(sizeof(T), '\0');
  std::memcpy(out.data(), &v, sizeof(T));  // x86-64 is little-endian
  return out;
}

// The caller must have checked that the array holds at least sizeof(T) bytes; any bytes behind
// them are ignored.
template <class T>
T FromLittleEndian(const QByteArray& b) {
  T v;
  std::memcpy(&v, b.constData(), sizeof(T));
  return v;
}

QString Pad(int value, int width) { return QString::number(value).rightJustified(width, u'0'); }

QString IsoDate(TDateTime v) { return DateTimeToISOText(1, false, v); }

// Milliseconds after a colon, unlike the ISO text: the stored and neutral form of time fields.
QString IsoTime(TDateTime v) {
  // Five past one and nine seconds with 7 ms becomes 13:05:09:007.
  const TimeParts t = DecodeTime(v);
  return Pad(t.hour, 2) + u':' + Pad(t.minute, 2) + u':' + Pad(t.second, 2) + u':' + Pad(t.msec, 3);
}

// Doubles the quote characters inside the text before wrapping it: O'Brien with an apostrophe
// becomes 'O''Brien'.
QString Quote(const QString& text, QChar q) {
  QString out = text;
  out.replace(q, QString(2, q));
  return q + out + q;
}

QString ReplaceFirst(QString text, QChar from, QChar to) {
  const qsizetype i = text.indexOf(from);
  if (i >= 0) text[i] = to;
  return text;
}

const FormatSettings& Fs() { return ProgramFormatSettings(); }

int64_t DayNumber(TDateTime v) { return 693594 + static_cast<int64_t>(std::trunc(v)); }
int64_t MsOfDay(TDateTime v) { return std::llround(std::fabs(v - std::trunc(v)) * 86400000.0); }
// Puts the two parts together again. For days before 693594 the time is subtracted, since the
// fraction carries the sign of the day: 693593 and 21600000 ms give -1 - 0.25 = -1.25.
TDateTime FromDayAndMs(int64_t day, int64_t ms) {
  const double d = static_cast<double>(day - 693594);
  const double t = static_cast<double>(ms) / 86400000.0;
  return d >= 0 ? d + t : d - t;
}

// Restores a field flag on scope exit.
class FlagScope {
 public:
  // Remembers the earlier state of the bit instead of assuming it was clear, so scopes can nest:
  // ClearLoading inside a running load leaves ffLoading set when it ends. The restore also happens
  // when the guarded code throws.
  FlagScope(uint8_t& flags, int bit, bool value) : flags_(flags), bit_(bit), old_((flags >> bit) & 1u) { Set(value); }
  ~FlagScope() { Set(old_); }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  void Set(bool v) { flags_ = v ? (flags_ | (1u << bit_)) : (flags_ & ~(1u << bit_)); }
  uint8_t& flags_;
  int bit_;
  bool old_;
};

}  // namespace

namespace persistence::internal {
// Releases what the slot owns and leaves it 0, so a second call does nothing. The type must be the
// one the slot was filled under, because it decides between freeing a text block and deleting a
// blob stream.
void FreeSlot(TOPFieldDataType type, uint64_t& slot) {
  if (slot == 0) return;
  // Inline texts own no memory; their bits must not reach free() as if they were an address.
  if (IsInline(slot)) {
    slot = 0;
    return;
  }
  if (IsTextType(type) || IsAnsiType(type)) {
    std::free(reinterpret_cast<void*>(slot));
  } else if (IsBlobType(type)) {
    FreeBlobSlot(slot);
  } else {
    return;
  }
  slot = 0;
}
}  // namespace persistence::internal

// ---------------------------------------------------------------------------------------------
// Plumbing

void TOPField::NoField() { throw EOPAccessError(QStringLiteral("Cannot access a field that does not exist.")); }

// The reference points into the owner's slot buffer, so assigning to it changes the field in
// place. It does not load the value; that is up to the caller.
uint64_t& TOPField::Slot() const { return *reinterpret_cast<uint64_t*>(FParent->FSlots + Info().Offset()); }

// Writes the value only; the null flag and the change reports are left to StoreNumber.
void TOPField::SetNumBits(uint64_t bits) {
  const TOPFieldInfo& info = Info();
  // Int types get a four-byte write, as an eight-byte one would also overwrite the four bytes
  // behind the value.
  if (IsIntType(info.DataType()))
    *reinterpret_cast<int32_t*>(FParent->FSlots + info.Offset()) = static_cast<int32_t>(static_cast<int64_t>(bits));
  else
    *reinterpret_cast<uint64_t*>(FParent->FSlots + info.Offset()) = bits;
}

// Either the field's own flag or a read-only owner is enough.
bool TOPField::IsReadOnly() const { return GetIsFlagSet(ffReadOnly) || FParent->IsReadOnly(); }

// Does not return. Getters such as AsBytes rely on this, since their default branch has no return
// value of its own.
void TOPField::AccessError(const char* type_word) const {
  throw EOPAccessError(QStringLiteral("Cannot access attribute %1('%2') as type: %3")
                           .arg(ClassName(), Name(), QString::fromLatin1(type_word)));
}

// Looks at the slot or flag as it stands, without loading. Numbers need the flag because any bit
// pattern is a valid value; a blob counts as null when its stream is empty, even though the stream
// still exists.
bool TOPField::RawIsNull() const {
  const TOPFieldDataType t = DataType();
  if (IsNumericType(t)) return GetIsFlagSet(ffNull);
  if (IsBlobType(t)) return BlobSlotIsEmpty(Slot());
  return Slot() == 0;
}

// Requires a loaded text field. Inline bytes widen to UTF-16 directly, because Latin-1 codes equal
// the first 256 Unicode code points.
QString TOPField::RawText() const {
  const uint64_t s = Slot();
  if (!s) return {};
  if (IsInline(s)) {
    QString out(InlineSize(s), Qt::Uninitialized);
    for (int i = 0; i < out.size(); ++i) out[i] = QChar(char16_t(InlineByte(s, i)));
    return out;
  }
  auto* rep = reinterpret_cast<TextRep*>(s);
  return QString(reinterpret_cast<const QChar*>(rep->Units()), rep->size);
}

QByteArray TOPField::RawBytes() const {
  const uint64_t s = Slot();
  if (!s) return {};
  // Has to come before the text decoding: a blob slot points to a stream link, not to a TextRep.
  if (IsBlobType(DataType())) return BlobSlotBytes(s);
  if (IsInline(s)) {
    QByteArray out(InlineSize(s), Qt::Uninitialized);
    for (int i = 0; i < out.size(); ++i) out[i] = static_cast<char>(InlineByte(s, i));
    return out;
  }
  auto* rep = reinterpret_cast<TextRep*>(s);
  return QByteArray(rep->Bytes(), rep->size);
}

// Null test for text, ansi and blob types; other types raise. Loading comes first, since an
// unloaded slot says nothing about the real value.
bool TOPField::IsNullOther() const {
  if (!IsTextType(DataType()) && !IsAnsiType(DataType()) && !IsBlobType(DataType())) AccessError("Null");
  EnsureLoaded();
  return RawIsNull();
}

// ---------------------------------------------------------------------------------------------
// Value protocol

void TOPField::Changing() {
  // While a value is being loaded or calculated the field is filled from inside, so a read-only
  // field must accept it.
  if (GetIsFlagSet(ffLoading)) return;
  // Runs before the slot is touched, so a refused change leaves the old value in place.
  if (IsReallyData() && IsReadOnly())
    throw EOPFieldIsReadOnlyError(QStringLiteral("Field \"%1\" is read only.").arg(Name()));
}

void TOPField::Changed() {
  // Set even during loading: CheckLoaded looks at this flag afterwards to learn whether the owner
  // delivered a value.
  SetIsFlagSet(ffLoaded, true);
  if (GetIsFlagSet(ffLoading)) return;
  if (IsReallyData()) {
    SetIsFlagSet(ffModified, true);
    FParent->FieldChanged(this);
  } else if (IsPermeable()) {
    // The write-through may read the field. ffWriting makes CheckLoaded return at once then, so
    // the new value is not replaced by a freshly calculated one.
    FlagScope writing(Flags(), ffWriting, true);
    FParent->WritePermeableField(*this);
    FParent->FieldChanged(this);
  }
}

// Fetches the value in one of two ways: real data through LoadField, other fields by calculation
// through CalcFieldData. In both cases the field ends up loaded, with null standing in when the
// owner set nothing.
void TOPField::CheckLoaded() const {
  auto* self = const_cast<TOPField*>(this);
  if (IsReallyData()) {
    FParent->LoadField(*self);
    if (!GetIsFlagSet(ffLoaded)) {
      self->ClearLoading();
      self->SetIsFlagSet(ffLoaded, true);
    }
    return;
  }
  // The value in the slot is the one being written right now; calculating here would overwrite it.
  if (GetIsFlagSet(ffWriting)) return;
  // Makes the stores done by CalcFieldData skip the read-only check, the text adjustment and the
  // reports of a change.
  FlagScope loading(Flags(), ffLoading, true);
  // Cleared first, so that the test after the calculation can tell whether a value was stored and
  // so that no store is skipped as equal to the previous result.
  self->SetIsFlagSet(ffLoaded, false);
  FParent->CalcFieldData(*self);
  if (!GetIsFlagSet(ffLoaded)) {
    self->Clear();
    self->SetIsFlagSet(ffLoaded, true);
  }
}

// Drops the value without reporting a change, so that a later access can load it again. Does
// nothing during a load or when nothing is loaded.
void TOPField::UnLoad() {
  if (GetIsFlagSet(ffLoading) || !GetIsFlagSet(ffLoaded)) return;
  ClearLoading();
  // Has to follow the clearing, because Clear ends in Changed, which sets ffLoaded again.
  SetIsFlagSet(ffLoaded, false);
}

void TOPField::ClearLoading() {
  FlagScope loading(Flags(), ffLoading, true);
  Clear();
}

// A null pointer and a handle that tests false are both treated as a null value.
void TOPField::Assign(const TOPField* from) {
  if (!from || !*from)
    Clear();
  else
    AssignValue(*from);
}

// Assigns as if the value came from the owner: no read-only check, no modified mark, and text is
// taken without trimming or cutting.
void TOPField::AssignLoading(const TOPField* from) {
  FlagScope loading(Flags(), ffLoading, true);
  Assign(from);
}

void TOPField::AssignValue(const TOPField& from) {
  if (from.IsNull()) {
    Clear();
    return;
  }
  const TOPFieldDataType t = from.DataType();
  // Different types meet in text form, written and parsed with the program's format settings, so
  // text that the target type cannot parse fails in its conversion.
  if (t != DataType()) {
    SetAsString(from.AsString());
    return;
  }
  switch (t) {
    case fdtAnsiString:
    case fdtAnsiMemo:
      SetAsAnsiString(from.AsAnsiString());
      break;
    case fdtSmallInt:
    case fdtInteger:
      SetAsInteger(from.AsInteger());
      break;
    case fdtInt64:
      SetAsLargeInt(from.AsLargeInt());
      break;
    case fdtFloat:
      SetAsFloat(from.AsFloat());
      break;
    case fdtCurrency:
      SetAsCurrency(from.AsCurrency());
      break;
    case fdtDateTime:
    case fdtDate:
    case fdtTime:
      SetAsDateTime(from.AsDateTime());
      break;
    case fdtBlob:
    case fdtBin:
      SetAsBytes(from.AsBytes());
      break;
    // Takes string, memo and bool; a bool travels as its number in text form.
    default:
      SetAsString(from.AsString());
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// Stores

void TOPField::StoreNumber(uint64_t bits) {
  uint8_t& f = Flags();
  // Skipping an equal value keeps the field from being marked modified. Permeable fields are
  // excluded because a store has to reach WritePermeableField even when the value is the same.
  const bool same = !IsPermeable() && (f & (1u << ffLoaded)) && !(f & (1u << ffNull)) && NumBits() == bits;
  if (same) return;
  Changing();
  SetNumBits(bits);
  // Cleared before Changed, so that whoever is notified already sees a non-null field.
  Flags() &= ~(1u << ffNull);
  Changed();
}

void TOPField::StoreText(const QString& value) {
  // Values being loaded are kept exactly as delivered; only values set from outside are cut and
  // trimmed.
  const QString text = GetIsFlagSet(ffLoading) ? value : AdjustStr(value);
  // Tested after the adjustment: a text of blanks alone is trimmed to nothing and therefore stored
  // as null.
  if (text.isEmpty()) {
    Clear();
    return;
  }
  if (!IsPermeable() && GetIsFlagSet(ffLoaded) && Slot() != 0 && TextEquals(Slot(), text)) return;
  Changing();
  // Built before the old block is freed, so a failed allocation leaves the slot with its old,
  // valid text.
  const uint64_t fresh = MakeText(text);
  FreeSlot(fdtString, Slot());
  Slot() = fresh;
  Changed();
}

// Serves ansi text and the blob family. Ansi text is adjusted and replaced as a new block, as in
// StoreText; blobs are stored unadjusted into their stream.
void TOPField::StoreBytes(const QByteArray& value) {
  const TOPFieldDataType t = DataType();
  if (IsAnsiType(t)) {
    const QByteArray bytes = GetIsFlagSet(ffLoading) ? value : AdjustStr(value);
    if (bytes.isEmpty()) {
      Clear();
      return;
    }
    if (!IsPermeable() && GetIsFlagSet(ffLoaded) && Slot() != 0 && RawBytes() == bytes) return;
    Changing();
    const uint64_t fresh = MakeBytes(bytes);
    FreeSlot(t, Slot());
    Slot() = fresh;
    Changed();
    return;
  }
  // Blob family: null when empty.
  if (value.isEmpty()) {
    Clear();
    return;
  }
  // Reads the whole stream for the comparison; an equal value costs that read but causes no write
  // and no modified mark.
  if (!IsPermeable() && GetIsFlagSet(ffLoaded) && Slot() != 0 && BlobSlotBytes(Slot()) == value) return;
  Changing();
  // The stream stays quiet during this store, so the Changing and Changed calls around it are the
  // only reports.
  BlobSlotStore(*this, Slot(), value);
  Changed();
}

// Sets the field to null under the same protocol as a store. A loaded field that is already null
// is left alone unless it is permeable.
void TOPField::Clear() {
  const TOPFieldDataType t = DataType();
  if (IsNumericType(t)) {
    if (!IsPermeable() && GetIsFlagSet(ffLoaded) && GetIsFlagSet(ffNull)) return;
    Changing();
    Flags() |= (1u << ffNull);
    Changed();
    return;
  }
  if (IsTextType(t) || IsAnsiType(t) || IsBlobType(t)) {
    if (!IsPermeable() && GetIsFlagSet(ffLoaded) && RawIsNull()) return;
    Changing();
    if (IsBlobType(t))
      BlobSlotClear(Slot());  // the stream stays: a caller may hold it through Data()
    else
      FreeSlot(t, Slot());
    Changed();
    return;
  }
  AccessError("Clear");
}

// Brings a text into the form the field can hold: cut to the declared size, trailing blanks and
// control characters removed, then shortened to the provider's UTF-8 limit if there is one. Types
// other than the two string types come back unchanged.
QString TOPField::AdjustStr(const QString& value) const {
  // The size of an ansi field counts bytes, so the limit is applied to the converted bytes and the
  // result is turned back into text.
  if (DataType() == fdtAnsiString) return AnsiStrToStr(AdjustStr(StrToAnsiStr(value)));
  if (DataType() != fdtString) return value;
  QString s = value;
  const uint32_t size = Info().DataSize();
  // A size of 0 means unlimited: a field declared without a size keeps its text.
  if (size > 0 && s.size() > static_cast<qsizetype>(size)) {
    // The cut precedes the trimming, so blanks that end up at the cut vanish too: with size 5,
    // "abc  def" becomes "abc  " and then "abc". A high surrogate left without its partner is
    // dropped as well.
    s.truncate(size);
    if (!s.isEmpty() && std::as_const(s).back().isHighSurrogate()) s.chop(1);
  }
  auto strip = [&s] {
    while (!s.isEmpty() && std::as_const(s).back().unicode() <= 32) s.chop(1);
  };
  strip();
  TOPProvider* prov = FParent ? FParent->Provider() : nullptr;
  if (prov && prov->GetIsAnsiStrFieldIsUTF8()) {
    // A limit of 0 or less means no limit.
    const qsizetype limit = prov->GetUTF8StrFieldSize(*this);
    bool dropped = false;
    // Removes whole characters from the end until the encoded form fits. With a limit of 4, "abcé"
    // takes 5 bytes, loses its last character and fits with 3.
    while (limit > 0 && !s.isEmpty() && s.toUtf8().size() > limit) {
      // A surrogate pair is one character and goes as a unit; removing half of it would leave
      // invalid text.
      s.chop(s.size() >= 2 && std::as_const(s).back().isLowSurrogate() && s.at(s.size() - 2).isHighSurrogate() ? 2 : 1);
      dropped = true;
    }
    // Dropping characters can expose blanks that stood inside the text before.
    if (dropped) strip();
  }
  return s;
}

// Byte version for ansi fields: the size limits bytes, and the cut again comes before the
// trimming.
QByteArray TOPField::AdjustStr(const QByteArray& value) const {
  if (DataType() != fdtAnsiString) return value;
  QByteArray s = value;
  const uint32_t size = Info().DataSize();
  if (size > 0 && s.size() > static_cast<qsizetype>(size)) s.truncate(size);
  while (!s.isEmpty() && static_cast<unsigned char>(std::as_const(s).back()) <= 32) s.chop(1);
  return s;
}

// ---------------------------------------------------------------------------------------------
// Getters

QString TOPField::AsString() const {
  const TOPFieldDataType t = DataType();
  switch (t) {
    case fdtString:
      EnsureLoaded();
      return RawText();
    case fdtAnsiString:
    case fdtBlob:
    case fdtAnsiMemo:
    case fdtBin:
      EnsureLoaded();
      return AnsiStrToStr(RawBytes());
    case fdtMemo: {
      EnsureLoaded();
      const QByteArray b = RawBytes();
      // A memo holds UTF-16 units as raw bytes. A last odd byte is ignored: 5 bytes give 2 units.
      return QString(reinterpret_cast<const QChar*>(b.constData()), b.size() / 2);
    }
    default:
      break;
  }
  if (!IsNumericType(t)) AccessError("String");
  if (IsNull()) return {};
  const uint64_t s = NumBits();
  switch (t) {
    case fdtInteger:
    case fdtSmallInt:
    case fdtBool:
    case fdtInt64:
      // A bool reads as its number, not as a word.
      return QString::number(static_cast<int64_t>(s));
    case fdtFloat:
      return FloatToStr(static_cast<Extended>(Dbl(s)), Fs());
    case fdtCurrency:
      return CurrToStr(Currency::FromRaw(static_cast<int64_t>(s)), Fs());
    case fdtDateTime:
      return DateTimeToStr(AsDateTime(), Fs());
    case fdtDate:
      return DateToStr(AsDateTime(), Fs());
    default:
      return TimeToStr(AsDateTime(), Fs());
  }
}

// An int64 value keeps its low 32 bits here: 4294967297 reads as 1. Types without a direct path
// are parsed from their text and fail if it is not a number.
int32_t TOPField::AsIntegerConverted() const {
  const TOPFieldDataType t = DataType();
  if (IsIntType(t) || t == fdtInt64) return IsNull() ? 0 : static_cast<int32_t>(static_cast<int64_t>(NumBits()));
  if (IsNull()) return 0;
  return StrToInt(AsString());
}

int64_t TOPField::AsLargeIntConverted() const {
  const TOPFieldDataType t = DataType();
  if (IsIntType(t) || t == fdtInt64) return IsNull() ? 0 : static_cast<int64_t>(NumBits());
  if (IsNull()) return 0;
  return StrToInt64(AsString());
}

bool TOPField::AsBoolean() const {
  const TOPFieldDataType t = DataType();
  if (IsIntType(t)) return !IsNull() && static_cast<int64_t>(NumBits()) != 0;
  if (IsNull()) return false;
  return StrToBool(AsString());
}

double TOPField::AsFloatConverted() const {
  const TOPFieldDataType t = DataType();
  if (t == fdtFloat) return IsNull() ? 0.0 : Dbl(NumBits());
  // Raw currency counts ten-thousandths: 12345 stands for 1.2345.
  if (t == fdtCurrency) return IsNull() ? 0.0 : Currency::FromRaw(static_cast<int64_t>(NumBits())).ToDouble();
  if (IsNull()) return 0.0;
  return static_cast<double>(StrToFloat(AsString(), Fs()));
}

Currency TOPField::AsCurrencyConverted() const {
  const TOPFieldDataType t = DataType();
  if (t == fdtCurrency) return IsNull() ? Currency() : Currency::FromRaw(static_cast<int64_t>(NumBits()));
  if (t == fdtFloat) return IsNull() ? Currency() : Currency::FromDouble(Dbl(NumBits()));
  if (IsNull()) return {};
  return StrToCurr(AsString(), Fs());
}

// fdtDateTime is stored in UTC and handed out in local time; fdtDate and fdtTime are stored and
// returned without any shift.
TDateTime TOPField::AsDateTime() const {
  const TOPFieldDataType t = DataType();
  if (t == fdtDateTime) {
    if (IsNull()) return 0;
    return UTCToLocal(Dbl(NumBits()));  // the conversion falls back to the stored value itself
  }
  if (t == fdtDate || t == fdtTime) return IsNull() ? 0 : Dbl(NumBits());
  if (IsNull()) return 0;
  return StrToDateTime(AsString(), Fs());
}

// Date types return the stored number itself, which spares fdtDateTime a conversion to local time
// and back.
TDateTime TOPField::AsUTC() const {
  if (IsDateType(DataType())) return IsNull() ? 0 : Dbl(NumBits());
  return LocalToUTC(AsDateTime());
}

TDateTime TOPField::AsDate() const {
  // The value is returned whole: a field with date and time keeps its time part here.
  if (IsDateType(DataType())) return AsDateTime();
  if (IsNull()) return 0;
  return StrToDate(AsString(), Fs());
}

TDateTime TOPField::AsTime() const {
  if (IsDateType(DataType())) return AsDateTime();
  if (IsNull()) return 0;
  return StrToTime(AsString(), Fs());
}

QByteArray TOPField::AsAnsiString() const {
  const TOPFieldDataType t = DataType();
  if (IsAnsiType(t) || t == fdtBlob || t == fdtAnsiMemo || t == fdtBin) {
    EnsureLoaded();
    return RawBytes();
  }
  return StrToAnsiStr(AsString());
}

// Fixed binary form per type, which SetAsBytes reads back: strings as UTF-16 units, numbers
// little-endian in 2, 4 or 8 bytes, currency and date values as doubles. A small int of 300 gives
// the bytes 2C 01.
QByteArray TOPField::AsBytes() const {
  const TOPFieldDataType t = DataType();
  switch (t) {
    case fdtString: {
      const QString s = AsString();
      return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    }
    case fdtAnsiString:
    case fdtBlob:
    case fdtMemo:
    case fdtAnsiMemo:
    case fdtBin:
      EnsureLoaded();
      return RawBytes();
    case fdtInteger:
      return LittleEndian<int32_t>(AsInteger());
    case fdtSmallInt:
    case fdtBool:
      return LittleEndian<int16_t>(static_cast<int16_t>(AsInteger()));
    case fdtInt64:
      return LittleEndian<int64_t>(AsLargeInt());
    case fdtFloat:
    case fdtCurrency:
      return LittleEndian<double>(AsFloat());
    case fdtDateTime:
    case fdtDate:
    case fdtTime:
      return LittleEndian<double>(AsDateTime());
    default:
      AccessError("Bytes");
  }
}

QVariant TOPField::AsVariant() const {
  const TOPFieldDataType t = DataType();
  switch (t) {
    case fdtString:
    case fdtMemo:
      return IsNull() ? QVariant() : QVariant(AsString());
    case fdtAnsiString:
    case fdtAnsiMemo:
      return IsNull() ? QVariant() : QVariant(AsAnsiString());
    case fdtInteger:
      return IsNull() ? QVariant() : QVariant(AsInteger());
    case fdtSmallInt:
    case fdtBool:
      return IsNull() ? QVariant() : QVariant(AsInteger() != 0);
    case fdtInt64:
      return QVariant(static_cast<qlonglong>(AsLargeInt()));  // null reads as the number 0
    case fdtFloat:
    case fdtCurrency:
      return IsNull() ? QVariant() : QVariant(AsFloat());
    case fdtDateTime:
    case fdtDate:
    case fdtTime:
      return IsNull() ? QVariant() : QVariant(AsDateTime());
    case fdtBlob:
    case fdtBin:
      return IsNull() ? QVariant() : QVariant(AsBytes());
    default:
      AccessError("Variant");
  }
}

// Renders the value as a literal for an SQL statement, quoted where the type needs it. Null gives
// an empty string, which the caller has to handle.
QString TOPField::AsSQLText() const {
  const TOPFieldDataType t = DataType();
  switch (t) {
    case fdtString:
    case fdtAnsiString:
    case fdtAnsiMemo:
      return IsNull() ? QString() : Quote(AsString(), GetQuoteChar());
    case fdtMemo: {
      if (IsNull()) return {};
      QString s = AsString();
      // The literal ends before the first zero character; the rest of the memo is left out.
      const qsizetype zero = s.indexOf(QChar(0));
      if (zero >= 0) s.truncate(zero);
      return Quote(s, GetQuoteChar());
    }
    case fdtInteger:
    case fdtSmallInt:
    case fdtBool:
    case fdtInt64:
      return AsString();
    case fdtFloat:
    case fdtCurrency:
      // The text uses the program's decimal separator while SQL expects a point: "1,5" becomes
      // "1.5".
      return IsNull() ? QString() : ReplaceFirst(AsString(), Fs().DecimalSeparator, u'.');
    case fdtDateTime:
    case fdtDate:
    case fdtTime: {
      if (IsNull()) return {};
      // Takes the stored number, so an fdtDateTime literal is in UTC, unlike the local time of
      // AsDateTime.
      const TDateTime v = Dbl(NumBits());
      const QString text = t == fdtDate ? IsoDate(v) : t == fdtTime ? IsoTime(v) : IsoDate(v) + u' ' + IsoTime(v);
      return Quote(text, GetQuoteChar());
    }
    default:
      AccessError("SQLText");
  }
}

// Builds the buffer form that SetAsDBBuffer reads. Blob and memo types return nothing here and are
// ignored there, so their content has to travel another way.
QByteArray TOPField::AsDBBuffer() const {
  const TOPFieldDataType t = DataType();
  switch (t) {
    case fdtString:
    case fdtAnsiString: {
      if (IsNull()) return {};
      QByteArray b = AsBytes();
      const qsizetype size = Info().BufferSize();
      // Short strings are filled with zeros up to the buffer size; longer ones are not cut.
      // SetAsBytes drops the filling again by stopping at the first zero.
      if (b.size() < size) b.append(size - b.size(), '\0');
      return b;
    }
    case fdtDateTime: {
      if (IsNull()) return {};
      const TDateTime v = AsDateTime();
      // One count of milliseconds, held in a double. The value 1.5 is day 693595 plus 43200000 ms,
      // which gives 59926651200000.
      return LittleEndian<double>(static_cast<double>(DayNumber(v) * 86400000 + MsOfDay(v)));
    }
    case fdtDate:
      return IsNull() ? QByteArray() : LittleEndian<int32_t>(static_cast<int32_t>(DayNumber(AsDateTime())));
    case fdtTime:
      return IsNull() ? QByteArray() : LittleEndian<int32_t>(static_cast<int32_t>(MsOfDay(AsDateTime())));
    case fdtBlob:
    case fdtMemo:
    case fdtAnsiMemo:
      return {};
    default:
      return AsBytes();
  }
}

// Asks the owner for a currency rounding first, then for a float rounding, and falls back to the
// plain value. Float fields go to AsRoundedFloat, which sends only currency fields back here, so
// the two cannot call each other endlessly.
Currency TOPField::AsRoundedCurrency() const {
  if (DataType() == fdtFloat) return Currency::FromDouble(AsRoundedFloat());
  Currency c;
  if (FParent->RoundFieldCurrency(*this, c)) return c;
  double f = 0;
  // Scales to ten-thousandths and rounds to the nearest: 1.23456 becomes 12346, that is 1.2346.
  if (FParent->RoundFieldFloat(*this, f)) return Currency::FromRaw(std::llround(f * 10000.0));
  return AsCurrency();
}

double TOPField::AsRoundedFloat() const {
  if (DataType() == fdtCurrency) return AsRoundedCurrency().ToDouble();
  double f = 0;
  if (FParent->RoundFieldFloat(*this, f)) return f;
  Currency c;
  if (FParent->RoundFieldCurrency(*this, c)) return c.ToDouble();
  return AsFloat();
}

// Valid bits are 0 to 31; outside that range the answer is false, and SetAsBit does nothing.
bool TOPField::GetAsBit(int index) const {
  if (index < 0 || index > 31) return false;
  return (static_cast<uint32_t>(AsInteger()) >> index) & 1u;
}

void TOPField::SetAsBit(int index, bool value) {
  if (index < 0 || index > 31) return;
  // Works on an unsigned copy, so that bit 31 can be shifted and masked like the others. Clearing
  // bit 0 of 5 gives 4.
  uint32_t v = static_cast<uint32_t>(AsInteger());
  v = value ? (v | (1u << index)) : (v & ~(1u << index));
  SetAsInteger(static_cast<int32_t>(v));
}

// ---------------------------------------------------------------------------------------------
// Setters

void TOPField::SetAsString(const QString& value) {
  const TOPFieldDataType t = DataType();
  switch (t) {
    case fdtString:
      StoreText(value);
      return;
    case fdtAnsiString:
      SetAsAnsiString(StrToAnsiStr(value));
      return;
    case fdtBlob:
    case fdtAnsiMemo:
    case fdtBin:
      StoreBytes(StrToAnsiStr(value));
      return;
    case fdtMemo:
      // Stores the UTF-16 units as they lie in memory, two bytes each, which is what AsString
      // expects of a memo.
      StoreBytes(QByteArray(reinterpret_cast<const char*>(value.utf16()), value.size() * 2));
      return;
    default:
      break;
  }
  if (!IsNumericType(t)) AccessError("String");
  // Empty text means null for a numeric field; it is not passed to the parsers.
  if (value.isEmpty()) {
    Clear();
    return;
  }
  switch (t) {
    case fdtInteger:
    case fdtSmallInt:
    case fdtBool:
      StoreNumber(Bits(static_cast<int64_t>(StrToInt(value))));
      break;
    case fdtInt64:
      StoreNumber(Bits(StrToInt64(value)));
      break;
    case fdtFloat:
      StoreNumber(Bits(static_cast<double>(StrToFloat(value, Fs()))));
      break;
    case fdtCurrency:
      StoreNumber(Bits(StrToCurr(value, Fs()).Raw()));
      break;
    case fdtDateTime:
      SetAsDateTime(StrToDateTime(value, Fs()));
      break;
    case fdtDate:
      SetAsDateTime(StrToDate(value, Fs()));
      break;
    default:
      SetAsDateTime(StrToTime(value, Fs()));
      break;
  }
}

void TOPField::SetAsInteger(int32_t value) {
  const TOPFieldDataType t = DataType();
  if (IsIntType(t) || t == fdtInt64)
    StoreNumber(Bits(static_cast<int64_t>(value)));
  else
    SetAsString(QString::number(value));
}

// Int fields keep the low 32 bits, so 4294967297 is stored as 1; only fdtInt64 takes the full
// range.
void TOPField::SetAsLargeInt(int64_t value) {
  const TOPFieldDataType t = DataType();
  if (IsIntType(t))
    StoreNumber(Bits(static_cast<int64_t>(static_cast<int32_t>(value))));
  else if (t == fdtInt64)
    StoreNumber(Bits(value));
  else
    SetAsString(QString::number(value));
}

void TOPField::SetAsBoolean(bool value) {
  if (IsIntType(DataType()))
    StoreNumber(Bits(static_cast<int64_t>(value ? 1 : 0)));
  else
    SetAsString(value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TOPField::SetAsFloat(double value) {
  const TOPFieldDataType t = DataType();
  if (t == fdtFloat)
    StoreNumber(Bits(value));
  else if (t == fdtCurrency)
    StoreNumber(Bits(Currency::FromDouble(value).Raw()));
  else
    SetAsString(FloatToStr(static_cast<Extended>(value), Fs()));
}

void TOPField::SetAsCurrency(Currency value) {
  const TOPFieldDataType t = DataType();
  if (t == fdtCurrency)
    StoreNumber(Bits(value.Raw()));
  else if (t == fdtFloat)
    StoreNumber(Bits(static_cast<double>(value.Raw()) / 10000.0));
  else
    SetAsString(CurrToStr(value, Fs()));
}

// Expects local time. Only fdtDateTime is shifted to UTC for storage, the reverse of AsDateTime; a
// date or a time alone is stored as given.
void TOPField::SetAsDateTime(TDateTime value) {
  const TOPFieldDataType t = DataType();
  if (t == fdtDateTime)
    StoreNumber(Bits(LocalToUTC(value)));
  else if (t == fdtDate || t == fdtTime)
    StoreNumber(Bits(value));
  else
    SetAsString(DateTimeToStr(value, Fs()));
}

// Date types take the number unshifted, because it is already in the stored form.
void TOPField::SetAsUTC(TDateTime value) {
  if (IsDateType(DataType()))
    StoreNumber(Bits(value));
  else
    SetAsDateTime(UTCToLocal(value));
}

void TOPField::SetAsDate(TDateTime value) {
  if (IsDateType(DataType()))
    SetAsDateTime(value);
  else
    SetAsString(DateToStr(value, Fs()));
}

void TOPField::SetAsTime(TDateTime value) {
  if (IsDateType(DataType()))
    SetAsDateTime(value);
  else
    SetAsString(TimeToStr(value, Fs()));
}

// Types that store single bytes take the value directly. String, memo and numeric fields go
// through converted text.
void TOPField::SetAsAnsiString(const QByteArray& value) {
  const TOPFieldDataType t = DataType();
  if (IsAnsiType(t) || t == fdtBlob || t == fdtAnsiMemo || t == fdtBin)
    StoreBytes(value);
  else
    SetAsString(AnsiStrToStr(value));
}

// Reads the layout AsBytes writes. Strings end at the first zero, and numbers accept surplus bytes
// but turn null when the input is too short.
void TOPField::SetAsBytes(const QByteArray& value) {
  const TOPFieldDataType t = DataType();
  switch (t) {
    case fdtString: {
      QString s(reinterpret_cast<const QChar*>(value.constData()), value.size() / 2);
      const qsizetype zero = s.indexOf(QChar(0));
      if (zero >= 0) s.truncate(zero);
      SetAsString(s);
      return;
    }
    case fdtAnsiString: {
      const qsizetype zero = value.indexOf('\0');
      SetAsAnsiString(zero >= 0 ? value.left(zero) : value);
      return;
    }
    case fdtBlob:
    case fdtMemo:
    case fdtAnsiMemo:
    case fdtBin:
      StoreBytes(value);
      return;
    default:
      break;
  }
  // Number of bytes the type needs: 4 for an integer, 2 for a small int or bool, 8 for the others.
  const qsizetype need = t == fdtInteger ? 4 : (t == fdtSmallInt || t == fdtBool) ? 2 : 8;
  if (!IsNumericType(t)) AccessError("Bytes");
  if (value.size() < need) {
    Clear();
    return;
  }
  switch (t) {
    case fdtInteger:
      SetAsInteger(FromLittleEndian<int32_t>(value));
      break;
    case fdtSmallInt:
    case fdtBool:
      SetAsInteger(FromLittleEndian<int16_t>(value));
      break;
    case fdtInt64:
      SetAsLargeInt(FromLittleEndian<int64_t>(value));
      break;
    case fdtFloat:
    case fdtCurrency:
      SetAsFloat(FromLittleEndian<double>(value));
      break;
    default:
      SetAsDateTime(FromLittleEndian<double>(value));
      break;
  }
}

// Converts by the field's type, not by the variant's. An invalid or null variant clears the field,
// while one that cannot be converted to the number needed raises an error.
void TOPField::SetAsVariant(const QVariant& value) {
  if (!value.isValid() || value.isNull()) {
    Clear();
    return;
  }
  switch (DataType()) {
    case fdtString:
    case fdtMemo:
      SetAsString(value.toString());
      break;
    case fdtAnsiString:
    case fdtAnsiMemo:
      // Raw bytes are stored without a character conversion; anything else is first read as text.
      if (value.typeId() == QMetaType::QByteArray)
        SetAsAnsiString(value.toByteArray());
      else
        SetAsString(value.toString());
      break;
    case fdtInteger:
    case fdtSmallInt:
    case fdtBool: {
      bool ok = false;
      // The flag is needed because a failed conversion also returns 0, which would otherwise be
      // stored as a real value.
      const int v = value.toInt(&ok);
      if (!ok) ThrowInvalidInteger(value.toString());
      SetAsInteger(v);
      break;
    }
    case fdtInt64: {
      bool ok = false;
      const qlonglong v = value.toLongLong(&ok);
      if (!ok) ThrowInvalidInteger(value.toString());
      SetAsLargeInt(v);
      break;
    }
    case fdtFloat:
    case fdtCurrency:
    case fdtDateTime:
    case fdtDate:
    case fdtTime: {
      bool ok = false;
      const double v = value.toDouble(&ok);
      if (!ok) ThrowInvalidFloat(value.toString());
      // Date values arrive as plain day numbers, and fdtDateTime takes them as local time,
      // matching AsVariant.
      if (IsDateType(DataType()))
        SetAsDateTime(v);
      else
        SetAsFloat(v);
      break;
    }
    case fdtBlob:
    case fdtBin:
      SetAsBytes(value.toByteArray());
      break;
    default:
      AccessError("Variant");
  }
}

void TOPField::SetAsDBBuffer(const QByteArray& value) {
  switch (DataType()) {
    case fdtDateTime:
      if (value.size() < 8) {
        Clear();
      } else {
        const auto ms = static_cast<int64_t>(FromLittleEndian<double>(value));
        // Quotient and remainder recover day and time: 59926651200000 gives day 693595 and
        // 43200000 ms, which is 1.5 again.
        SetAsDateTime(FromDayAndMs(ms / 86400000, ms % 86400000));
      }
      return;
    case fdtDate:
      if (value.size() < 4)
        Clear();
      else
        SetAsDateTime(FromDayAndMs(FromLittleEndian<int32_t>(value), 0));
      return;
    case fdtTime:
      if (value.size() < 4)
        Clear();
      else
        SetAsDateTime(FromDayAndMs(693594, FromLittleEndian<int32_t>(value)));
      return;
    case fdtBlob:
    case fdtMemo:
    case fdtAnsiMemo:
      return;
    default:
      SetAsBytes(value);
  }
}

// ---------------------------------------------------------------------------------------------
// Neutral, hexadecimal, GUID and compressed forms

QString TOPField::AsNeutralString() const {
  const TOPFieldDataType t = DataType();
  if (t == fdtUnknown || IsNull()) return {};
  switch (t) {
    case fdtFloat:
    case fdtCurrency:
      return ReplaceFirst(AsString(), Fs().DecimalSeparator, u'.');
    case fdtDateTime: {
      const TDateTime v = AsDateTime();
      return IsoDate(v) + u'T' + IsoTime(v);
    }
    case fdtDate:
      return IsoDate(AsDate());
    case fdtTime:
      return IsoTime(AsDateTime());
    case fdtBlob:
    case fdtBin:
      return QString::fromLatin1(AsHex());
    default:
      return AsString();
  }
}

void TOPField::SetAsNeutralString(const QString& value) {
  const TOPFieldDataType t = DataType();
  if (t == fdtUnknown) return;
  if (value.isEmpty()) {
    Clear();
    return;
  }
  switch (t) {
    case fdtFloat:
    case fdtCurrency:
      // The parser behind SetAsString expects the program's separator, so the neutral point is
      // replaced first.
      SetAsString(ReplaceFirst(value, u'.', Fs().DecimalSeparator));
      break;
    case fdtDateTime:
      SetAsDateTime(ISOStrToDateTime(value, 2));
      break;
    case fdtDate:
      SetAsDate(ISOStrToDateTime(value, 1));
      break;
    case fdtTime:
      SetAsTime(ISOStrToDateTime(value, 0));
      break;
    case fdtBlob:
    case fdtBin:
      SetAsHex(StrToAnsiStr(value));
      break;
    default:
      SetAsString(value);
      break;
  }
}

QByteArray TOPField::AsHex() const { return AsBytes().toHex().toUpper(); }

// Decodes pairs of digits in either case, with an odd last digit ignored: "1F0" gives the single
// byte 31.
void TOPField::SetAsHex(const QByteArray& value) {
  const qsizetype n = value.size() / 2;
  if (n == 0) {
    Clear();
    return;
  }
  QByteArray bytes;
  bytes.reserve(n);
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (qsizetype i = 0; i < n; ++i) {
    const int hi = nibble(value[2 * i]);
    const int lo = nibble(value[2 * i + 1]);
    // The first invalid pair ends the decoding, and the bytes read so far are stored: "0AG1" keeps
    // just 0A.
    if (hi < 0 || lo < 0) break;
    bytes += static_cast<char>(hi * 16 + lo);
  }
  SetAsBytes(bytes);
}

QUuid TOPField::AsGUID() const {
  switch (DataType()) {
    case fdtString:
    case fdtAnsiString:
    case fdtMemo:
    case fdtAnsiMemo:
      return IsNull() ? QUuid() : TOPProvider::GetUUIDStrToGuid(AsString());
    case fdtBlob:
    case fdtBin: {
      const QByteArray b = AsBytes();
      if (b.isEmpty()) return {};
      // The length tells the form: 64 bytes hold 32 UTF-16 digits, 32 bytes hold 32 ansi digits,
      // and 16 bytes are the binary value. The longest is tested first because it would pass the
      // shorter tests too; 1 to 15 bytes raise.
      if (b.size() >= 64)
        return TOPProvider::GetUUIDStrToGuid(QString(reinterpret_cast<const QChar*>(b.constData()), b.size() / 2));
      if (b.size() >= 32) return TOPProvider::GetUUIDStrToGuid(AnsiStrToStr(b));
      if (b.size() >= 16) {
        // Windows layout: the first three parts little-endian.
        QUuid g;
        std::memcpy(&g.data1, b.constData(), 4);
        std::memcpy(&g.data2, b.constData() + 4, 2);
        std::memcpy(&g.data3, b.constData() + 6, 2);
        std::memcpy(g.data4, b.constData() + 8, 8);
        return g;
      }
      AccessError("GUID");
    }
    default:
      AccessError("GUID");
  }
}

void TOPField::SetAsGUID(const QUuid& value) {
  switch (DataType()) {
    case fdtString:
    case fdtAnsiString: {
      const uint32_t size = Info().DataSize();
      // Fewer than 32 characters cannot hold the digits; without this test the store would cut the
      // text. Size 0 means unlimited.
      if (size < 32 && size != 0) AccessError("GUID");
      // Picks the longest form that fits: 38 characters with brackets and dashes, 36 with dashes,
      // otherwise the 32 digits alone.
      const TOPProvider::TUUIDType type = size == 0 || size >= 38 ? TOPProvider::utBracketsMinus
                                          : size >= 36            ? TOPProvider::utMinus
                                                                  : TOPProvider::utMinimum;
      SetAsString(TOPProvider::GetUUIDToStr(value, type));
      return;
    }
    case fdtBlob:
    case fdtBin: {
      // Same byte order as AsGUID reads, so a binary value comes back unchanged.
      QByteArray b(16, '\0');
      std::memcpy(b.data(), &value.data1, 4);
      std::memcpy(b.data() + 4, &value.data2, 2);
      std::memcpy(b.data() + 6, &value.data3, 2);
      std::memcpy(b.data() + 8, value.data4, 8);
      SetAsBytes(b);
      return;
    }
    case fdtMemo:
    case fdtAnsiMemo:
      SetAsString(TOPProvider::GetUUIDToStr(value, TOPProvider::utBracketsMinus));
      return;
    default:
      AccessError("GUID");
  }
}

// Returns short values as they are and packs longer ones into a zip archive in memory with a
// single entry. SetAsCompressedBytes accepts both forms.
QByteArray TOPField::AsCompressedBytes() const {
  const QByteArray bytes = AsBytes();
  if (bytes.size() < kCompressFrom) return bytes;
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &err);
  if (!buffer) throw EOPError(QStringLiteral("Cannot compress field \"%1\".").arg(Name()));
  // The archive gives up its reference to the buffer when it is closed; this extra one keeps the
  // result readable afterwards.
  zip_source_keep(buffer);
  QByteArray out;
  bool ok = false;
  if (zip_t* za = zip_open_from_source(buffer, ZIP_TRUNCATE, &err)) {
    // libzip refers to the bytes without copying them and reads them during zip_close, so the
    // local array has to live until then.
    zip_source_t* data = zip_source_buffer(za, bytes.constData(), bytes.size(), 0);
    const zip_int64_t idx = data ? zip_file_add(za, kZipEntryName, data, ZIP_FL_OVERWRITE) : -1;
    // A successful zip_file_add hands the data source to the archive; it is freed here only if
    // that did not happen.
    if (idx < 0 && data) zip_source_free(data);
    if (idx >= 0 && zip_set_file_compression(za, idx, ZIP_CM_DEFLATE, 0) == 0 && zip_close(za) == 0) {
      ok = true;
    } else {
      // zip_close leaves the archive open when it fails, so this releases it for a failure at any
      // of the steps.
      zip_discard(za);
    }
  }
  if (ok && zip_source_open(buffer) == 0) {
    // The position at the end gives the size of the finished archive; it is rewound before
    // reading.
    zip_source_seek(buffer, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(buffer);
    zip_source_seek(buffer, 0, SEEK_SET);
    out.resize(size > 0 ? size : 0);
    ok = size > 0 && zip_source_read(buffer, out.data(), size) == size;
    zip_source_close(buffer);
  } else {
    ok = false;
  }
  zip_source_free(buffer);
  zip_error_fini(&err);
  if (!ok) throw EOPError(QStringLiteral("Cannot compress field \"%1\".").arg(Name()));
  return out;
}

// Unpacks an archive made by AsCompressedBytes. Input that is no archive, lacks the entry or does
// not read completely is stored unchanged, which is also how short, unpacked values get back in.
void TOPField::SetAsCompressedBytes(const QByteArray& value) {
  if (value.isEmpty()) {
    SetAsBytes(value);
    return;
  }
  QByteArray unpacked;
  bool found = false;
  zip_error_t err;
  zip_error_init(&err);
  if (zip_source_t* src = zip_source_buffer_create(value.constData(), value.size(), 0, &err)) {
    if (zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &err)) {
      zip_stat_t st;
      zip_stat_init(&st);
      // The declared size has to be present and within the limit before the buffer is allocated
      // from it.
      if (zip_stat(za, kZipEntryName, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && st.size <= kMaxUncompressed) {
        if (zip_file_t* zf = zip_fopen_index(za, st.index, 0)) {
          unpacked.resize(static_cast<qsizetype>(st.size));
          const zip_int64_t got = zip_fread(zf, unpacked.data(), st.size);
          // A partial read does not count: the original input is stored rather than a cut-off
          // value.
          found = got == static_cast<zip_int64_t>(st.size);
          zip_fclose(zf);
        }
      }
      zip_discard(za);  // frees the source too
    } else {
      zip_source_free(src);
    }
  }
  zip_error_fini(&err);
  SetAsBytes(found ? unpacked : value);
}

// ---------------------------------------------------------------------------------------------
// Owner services

QString TOPField::DisplayText() const {
  QString text;
  (void)Info();  // a nil handle raises here
  FParent->GetFieldText(*this, true, text);
  return text;
}

QString TOPField::Text() const {
  QString text;
  (void)Info();
  FParent->GetFieldText(*this, false, text);
  return text;
}

void TOPField::SetText(const QString& value) {
  (void)Info();
  FParent->SetFieldText(*this, value);
}
bool TOPField::GetDecs(TOPDecs& decs) const {
  (void)Info();
  return FParent->GetFieldDecs(*this, decs);
}
bool TOPField::GetCurrFmt(TCurrencyFormat& fmt) const {
  (void)Info();
  return FParent->GetFieldCurrFmt(*this, fmt);
}

// Works without an owner or provider and then falls back to the apostrophe.
QChar TOPField::GetQuoteChar() const {
  TOPProvider* prov = FParent ? FParent->Provider() : nullptr;
  return prov ? prov->GetDataQuoteChar() : QChar(u'\'');
}
