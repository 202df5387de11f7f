/*
 * Converts quantity-line values between stored, displayed and computed forms: rule sets to and
 * from a byte or a standard, line kinds to and from captions, addresses to and from text, and a
 * position in a joined formula to its part. TQuantityAddress stores nothing but its text; the
 * getters parse that from the end on each call, comparison and stepping build on the getters, and
 * SetValues writes the parts back. The caption functions share one table indexed by the enum
 * value. Input that cannot be interpreted yields a default value instead of an error.
 */
#include "model/RUZU.DB.Types.Quantity.h"

#include <algorithm>
#include <array>

namespace {

// These two are bits 6 and 7 of the stored byte, above the mask in QuantityCompatibilityOf, so
// they belong to each row without influencing which standard is recognised.
constexpr TQuantityCompatibilityKinds kRoundingKinds{qckmRoundBeforeFactor, qckmRoundVar};

// Long and short captions, indexed by kind; qlkUnknown has none.
struct KindCaption {
  const char16_t* long_caption;
  const char16_t* short_caption;
};
// The row order must follow TQuantityLineKind, because the enum value is the index. Searches start
// at qlkNormal, so the empty first row is not a candidate.
constexpr std::array<KindCaption, 8> kKindCaptions{{
    {u"", u""},
    {u"Normal", u"N"},
    {u"Variable", u"V"},
    {u"Kommentar", u"K"},
    {u"Zeilenumbruch", u"Z"},
    {u"Zwischensumme", u"ZS"},
    {u"Positionssumme", u"PS"},
    {u"Gelöscht", u"L"},
}};

QString LongCaption(int kind) { return QString::fromUtf16(kKindCaptions[kind].long_caption); }
QString ShortCaption(int kind) { return QString::fromUtf16(kKindCaptions[kind].short_caption); }

// Long caption equal, else (when asked) short caption equal, else a long caption that begins with
// the text; all ignoring case. Nothing for an empty text.
TQuantityLineKind MatchKind(const QString& text, bool try_short) {
  if (text.isEmpty()) return qlkNormal;
  for (int k = qlkNormal; k <= qlkDeleted; ++k) {
    if (LongCaption(k).compare(text, Qt::CaseInsensitive) == 0) return static_cast<TQuantityLineKind>(k);
  }
  // With short captions "L" gives qlkDeleted; without them it falls through to qlkNormal, because
  // no long caption begins with "L".
  if (try_short) {
    for (int k = qlkNormal; k <= qlkDeleted; ++k) {
      if (ShortCaption(k).compare(text, Qt::CaseInsensitive) == 0) return static_cast<TQuantityLineKind>(k);
    }
  }
  // Table order settles ambiguous prefixes: "Z" meets "Zeilenumbruch" first, so "Zw" is the
  // shortest prefix that reaches "Zwischensumme".
  for (int k = qlkNormal; k <= qlkDeleted; ++k) {
    if (LongCaption(k).startsWith(text, Qt::CaseInsensitive)) return static_cast<TQuantityLineKind>(k);
  }
  return qlkNormal;
}

bool IsAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool IsAsciiLetter(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

}  // namespace

uint8_t QuantityCompatibilityKindsToByte(TQuantityCompatibilityKinds kinds) {
  uint8_t bits = 0;
  // The enum values are the bit numbers of the stored byte, so reordering members changes the
  // meaning of stored data, and a ninth member would not fit.
  for (int k = qckSearchVarInOtherPos; k <= qckmRoundVar; ++k) {
    if (kinds.Contains(static_cast<TQuantityCompatibilityKind>(k))) bits |= static_cast<uint8_t>(1u << k);
  }
  return bits;
}

TQuantityCompatibilityKinds QuantityCompatibilityKindsFromByte(int64_t value) {
  TQuantityCompatibilityKinds kinds;
  for (int k = qckSearchVarInOtherPos; k <= qckmRoundVar; ++k) {
    // The unsigned cast keeps the shift free of sign extension for negative values; -1 gives all
    // eight kinds.
    if ((static_cast<uint64_t>(value) >> k) & 1u) kinds.Include(static_cast<TQuantityCompatibilityKind>(k));
  }
  return kinds;
}

TQuantityCompatibilityKinds QuantityCompatibilityKindsOf(TQuantityCompatibility compatibility) {
  TQuantityCompatibilityKinds kinds = kRoundingKinds;
  switch (compatibility) {
    case qcREB_23003:
      for (auto k : {qckSearchVarInOtherPos, qckAddressVar, qckAddressREB23003}) kinds.Include(k);
      break;
    case qcREB_23003_2009:
      for (auto k : {qckSearchVarInOtherPos, qckSearchVarForward, qckAddressVar, qckAddressREB23003}) kinds.Include(k);
      break;
    case qcGAEB_23004:
      for (auto k : {qckSearchVarInOtherPos, qckSearchVarForward, qckAddressVar, qckAddressGAEB23004}) kinds.Include(k);
      break;
    default:
      break;
  }
  // qckFactor joins after the switch and so is in the qcFree row too. The rows as bytes are 0xE0
  // for qcFree, 0xED for qcREB_23003, 0xEF for qcREB_23003_2009 and 0xF7 for qcGAEB_23004.
  kinds.Include(qckFactor);
  return kinds;
}

TQuantityCompatibility QuantityCompatibilityOf(TQuantityCompatibilityKinds kinds) {
  constexpr uint8_t kLowSix = 0x3F;
  // The mask removes the rounding kinds: 0x2D and 0xED both give qcREB_23003. The other six bits
  // must match exactly, so a set lacking qckFactor gives qcFree.
  const uint8_t bits = QuantityCompatibilityKindsToByte(kinds) & kLowSix;
  for (TQuantityCompatibility c : {qcREB_23003, qcREB_23003_2009, qcGAEB_23004}) {
    if ((QuantityCompatibilityKindsToByte(QuantityCompatibilityKindsOf(c)) & kLowSix) == bits) return c;
  }
  return qcFree;
}

// ---------------------------------------------------------------------------------------------------

namespace quantity_line_kinds {

TQuantityLineKind KindFromInt(int64_t value) {
  return value >= qlkUnknown && value <= qlkDeleted ? static_cast<TQuantityLineKind>(value) : qlkUnknown;
}

QString KindStrFromKind(TQuantityLineKind kind) { return kind <= qlkDeleted ? LongCaption(kind) : QString(); }

QString KindStrFromKindShort(TQuantityLineKind kind) { return kind <= qlkDeleted ? ShortCaption(kind) : QString(); }

QStringList KindStrs() {
  QStringList captions;
  for (int k = qlkNormal; k <= qlkDeleted; ++k) captions << LongCaption(k);
  return captions;
}

TQuantityLineKind KindFromKindStr(const QString& text) { return MatchKind(text, true); }

TQuantityLineKind KindFromLongStr(const QString& text) { return MatchKind(text, false); }

}  // namespace quantity_line_kinds

// ---------------------------------------------------------------------------------------------------

TQuantityAddress TQuantityAddress::OfKind(int kind) {
  TQuantityAddress address;
  if (kind == 1) address.FText = QStringLiteral("0A0");
  if (kind == 2) address.FText = QStringLiteral("000");
  return address;
}

void TQuantityAddress::SetValues(uint32_t number, QChar character, uint32_t index) {
  const bool letter = IsAsciiLetter(character);
  if (letter) character = character.toUpper();
  // The caps match the limits in GetKind, so an address built here from an ASCII letter or digit
  // has a kind. For example 12345, "a", 12 becomes "9999A9". A mark is not carried over, since the
  // text is built anew.
  number = std::min<uint32_t>(number, letter ? 9999 : 99999);
  index = std::min<uint32_t>(index, 9);
  FText = (QString::number(number) + character + QChar(u'0' + index)).left(kMaxLength);
}

void TQuantityAddress::FromString(const QString& text) {
  QString rest = text;
  // One leading letter goes and the rest is stored unchecked. Unlike SetValues this keeps the
  // case: "A12a3" becomes "12a3", which Compare does not treat as equal to "12A3".
  if (rest.startsWith(u'A') || rest.startsWith(u'a')) rest.remove(0, 1);
  FText = rest.left(kMaxLength);
}

bool TQuantityAddress::GetIsMarked() const { return FText.endsWith(u'_'); }

int TQuantityAddress::GetIndex() const {
  // All parts are located backwards from this end, which leaves out the mark. For "12A3_" it is 4:
  // the index is at 3, the character at 2, and the number is the two characters before it.
  const int end = FText.size() - (GetIsMarked() ? 1 : 0);
  if (end < 1 || !IsAsciiDigit(FText[end - 1])) return 0;
  return FText[end - 1].unicode() - u'0';
}

QChar TQuantityAddress::GetChar() const {
  const int end = FText.size() - (GetIsMarked() ? 1 : 0);
  return end >= 2 ? FText[end - 2] : QChar(u' ');
}

int TQuantityAddress::GetNumber() const {
  const int end = FText.size() - (GetIsMarked() ? 1 : 0);
  if (end < 3) return 0;
  const QStringView digits = QStringView(FText).left(end - 2);
  int number = 0;
  for (QChar c : digits) {
    // One character that is no digit makes the whole number 0, not just the part after it.
    if (!IsAsciiDigit(c)) return 0;
    number = number * 10 + (c.unicode() - u'0');  // at most eight digits: no overflow
  }
  return number;
}

int TQuantityAddress::GetKind() const {
  const QChar c = GetChar();
  const int number = GetNumber();
  if (IsAsciiDigit(c) && number < 100000) return 2;
  if (IsAsciiLetter(c) && number < 10000) return 1;
  return 0;
}

bool TQuantityAddress::IsVarAddress(const QString& text) {
  if (!(text.startsWith(u'A') || text.startsWith(u'a'))) return false;
  const int kind = TQuantityAddress(text).GetKind();
  return kind == 1 || kind == 2;
}

bool TQuantityAddress::IsAddressPartEqual(const TQuantityAddress& other) const {
  return GetNumber() == other.GetNumber() && GetChar() == other.GetChar() && GetIndex() == other.GetIndex();
}

int TQuantityAddress::Compare(const TQuantityAddress& other) const {
  // Comparing the numbers as values puts "9A0" before "12A0", which a comparison of the texts
  // would reverse. Characters compare by code, so digits come before letters.
  if (GetNumber() != other.GetNumber()) return GetNumber() < other.GetNumber() ? -1 : 1;
  if (GetChar() != other.GetChar()) return GetChar() < other.GetChar() ? -1 : 1;
  if (GetIndex() != other.GetIndex()) return GetIndex() < other.GetIndex() ? -1 : 1;
  return static_cast<int>(GetIsMarked()) - static_cast<int>(other.GetIsMarked());
}

void TQuantityAddress::IncAddress() {
  const QChar c = GetChar();
  const uint32_t number = static_cast<uint32_t>(GetNumber());
  if (IsAsciiDigit(c)) {
    if (c == u'9') {
      // The carry moves into the number: "1293" has number 12, character "9" and index 3, and
      // becomes "1300". Likewise "12Z3" becomes "13A0" below.
      SetValues(number + 1, u'0', 0);
    } else {
      SetValues(number, QChar(c.unicode() + 1), 0);
    }
  } else if (IsAsciiLetter(c)) {
    const QChar upper = c.toUpper();
    if (upper == u'Z') {
      SetValues(number + 1, u'A', 0);
    } else {
      SetValues(number, QChar(upper.unicode() + 1), 0);
    }
  } else {
    // A character that is neither letter nor digit has no successor, so the number and character
    // stay and the index returns to 0.
    SetValues(number, c, 0);
  }
}

void TQuantityAddress::IncPage() {
  const QChar c = GetChar();
  // "12C3" becomes "13A0" and "1253" becomes "1300". An address without a digit character
  // continues with letters, so an empty one becomes "1A0".
  SetValues(static_cast<uint32_t>(GetNumber()) + 1, IsAsciiDigit(c) ? QChar(u'0') : QChar(u'A'), 0);
}

// ---------------------------------------------------------------------------------------------------

int TQuantityExpr::Add(const TQuantityInfo& info) {
  Lines.push_back(info);
  return Count() - 1;
}

void TQuantityExpr::AddFirst(const TQuantityInfo& info) { Lines.insert(Lines.begin(), info); }

void TQuantityExpr::Delete(int index) {
  if (index >= 0 && index < Count()) Lines.erase(Lines.begin() + index);
}

QString TQuantityExpr::GetExpr(QChar separator) const {
  QString text;
  for (int i = 0; i < Count(); ++i) {
    if (i > 0) text += separator;
    text += Lines[i].Expr;
  }
  return text;
}

int TQuantityExpr::FindExpr(int& position) const {
  int64_t id = 0;
  int32_t line = 0;
  return GetLineInfo(position, id, line);
}

int TQuantityExpr::GetLineInfo(int& position, int64_t& id, int32_t& line) const {
  int rest = position;  // 1-based position counted from the start of part i
  // A position below 1 does not enter the loop and ends in the -1 result.
  for (int i = 0; rest >= 1 && i < Count(); ++i) {
    const int length = Lines[i].Expr.size();
    if (rest <= length) {
      position = rest;
      id = Lines[i].ID;
      line = Lines[i].Line;
      return i;
    }
    rest -= length;  // now 1 on the separator after part i
    // With the parts "ab" and "cd", position 3 is the separator: 3 - 2 leaves 1, so the result is
    // part 1, position 1. After the last part there is no separator, so the same remainder falls
    // out of the loop as outside.
    if (rest == 1 && i + 1 < Count()) {
      position = 1;
      id = Lines[i + 1].ID;
      line = Lines[i + 1].Line;
      return i + 1;
    }
    // Steps over the separator: position 4 of the same example leaves 2 after "ab", then 1, the
    // "c" of part 1.
    rest -= 1;
  }
  position = 0;
  id = 0;
  line = 0;
  return -1;
}
