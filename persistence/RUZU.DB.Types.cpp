/*
 * Packs a bill's kind and number into an integer or a short text, reads both forms back, and
 * completes the dates of a guarantee period. Text input runs through SetAsStr, which splits off
 * the number and leaves the kind to SetKindStr; the names come from one table indexed by kind.
 * Packed integers and Init take their values unchecked, so GetIsValid decides whether a record
 * names a bill, and GetAsStr and the equality test ask it first.
 */
#include "persistence/RUZU.DB.Types.h"

#include <array>

#include "foundation/Utils.DateFct.h"

namespace {

struct KindNames {
  const char16_t* short_name;
  const char16_t* long_name;
};
// Indexed by TBillKind.
constexpr std::array<KindNames, 7> kKindNames = {{{u"", u""},
                                                  {u"SZ", u"Schlussrechnung"},
                                                  {u"TSZ", u"Teilschlussrechnung"},
                                                  {u"AZ", u"Abschlagsrechnung"},
                                                  {u"EZ", u"Einzelrechnung"},
                                                  {u"ABZ", u"Abzug"},
                                                  {u"GWL", u"GWL"}}};

size_t KindIndex(TBillKind kind) { return static_cast<size_t>(kind); }
// Relies on bkFinish and bkWarranty being the first and last real kinds. It must pass before a
// kind indexes kKindNames, because SetAsInteger can leave any byte value in FKind.
bool IsKnownKind(TBillKind kind) { return kind >= TBillKind::bkFinish && kind <= TBillKind::bkWarranty; }

}  // namespace

void TBillRec::Init(TBillKind kind, uint16_t nr) {
  FNr = nr;
  FReserved = 0;
  FKind = kind;
}

TBillRec TBillRec::Create(const QString& text) {
  TBillRec bill;
  bill.SetAsStr(text);
  return bill;
}

TBillRec TBillRec::Create(TBillKind kind, uint16_t nr) {
  TBillRec bill;
  bill.Init(kind, nr);
  return bill;
}

TBillRec TBillRec::Create(int32_t packed) {
  TBillRec bill;
  bill.SetAsInteger(packed);
  return bill;
}

// On-account bill 7 has kind 3 and gives 0x03000007.
int32_t TBillRec::GetAsInteger() const { return static_cast<int32_t>((static_cast<uint32_t>(FKind) << 24) | FNr); }

void TBillRec::SetAsInteger(int32_t value) {
  // The unsigned copy makes the later shift fill with zeros, so a negative value still yields a
  // kind between 0 and 255.
  const auto bits = static_cast<uint32_t>(value);
  FNr = static_cast<uint16_t>(bits & 0xFFFFu);
  FReserved = 0;
  FKind = static_cast<TBillKind>(bits >> 24);
}

bool TBillRec::GetIsKindValid() const { return IsKnownKind(FKind); }

bool TBillRec::GetIsValid() const {
  if (!GetIsKindValid()) return false;
  // The final bill is the one kind without a number, so "SZ" needs 0 and an on-account bill needs
  // at least 1.
  return FKind == TBillKind::bkFinish ? FNr == 0 : FNr != 0;
}

QString TBillRec::GetKindShortStr() const { return GetKindStrShort_(FKind); }

QString TBillRec::GetAsStr() const {
  if (!GetIsValid()) return QString();
  const QString name = GetKindShortStr();
  return FNr == 0 ? name : QString::number(FNr) + u'.' + name;
}

void TBillRec::SetKindStr(const QString& name) {
  // The search starts behind bkInvalid, whose empty name would otherwise match an empty text.
  for (size_t k = KindIndex(TBillKind::bkFinish); k < kKindNames.size(); ++k) {
    if (name.compare(QString::fromUtf16(kKindNames[k].short_name), Qt::CaseInsensitive) == 0) {
      FKind = static_cast<TBillKind>(k);
      if (FKind == TBillKind::bkFinish) FNr = 0;
      return;
    }
  }
  // Clearing also drops the number, so SetAsStr has to keep its own copy until the kind is
  // settled.
  Clear();
}

// "3.AZ" splits into the number 3 and the rest "AZ", which gives kind bkPart with number 3. "AZ"
// alone has no number and ends cleared, while "5.SZ" becomes the final bill with number 0.
void TBillRec::SetAsStr(const QString& text) {
  Clear();
  QString s;
  for (const QChar ch : text) {
    if (ch.unicode() > 32) s += ch;
  }
  qsizetype digits = 0;
  while (digits < s.size() && s[digits] >= u'0' && s[digits] <= u'9') ++digits;
  bool number_read = false;
  qulonglong number = 0;
  if (digits > 0) {
    number = QStringView(s).left(digits).toULongLong(&number_read);
    // The conversion reports failure for digits beyond 64 bits; the second test rejects values
    // such as 70000 that do not fit FNr.
    number_read = number_read && number <= 0xFFFF;
  }
  qsizetype rest_start = digits;
  if (rest_start < s.size() && s[rest_start] == u'.') ++rest_start;
  const QString rest = s.mid(rest_start).trimmed();

  SetKindStr(rest);
  if (FKind == TBillKind::bkInvalid) {
    // A bare number gets its kind here: "3" becomes on-account bill 3 and "0" the final bill. An
    // unknown name such as "3.XY" or an unusable number leaves the record cleared.
    if (!rest.isEmpty() || !number_read) return;
    FKind = number != 0 ? TBillKind::bkPart : TBillKind::bkFinish;
  }
  if (FKind == TBillKind::bkFinish) {
    FNr = 0;
  } else if (number_read && number != 0) {
    // Every kind but the final bill carries its number, so the text GetAsStr writes for a single
    // bill, a deduction or a warranty ("5.EZ") reads back as the same identity.
    FNr = static_cast<uint16_t>(number);
  } else {
    Clear();
  }
}

TBillKind TBillRec::GetKindFromStr(const QString& text) {
  if (text.isEmpty()) return TBillKind::bkInvalid;
  // The short names of all kinds are tried before the first long name.
  for (const bool use_long : {false, true}) {
    for (size_t k = KindIndex(TBillKind::bkFinish); k < kKindNames.size(); ++k) {
      const char16_t* name = use_long ? kKindNames[k].long_name : kKindNames[k].short_name;
      if (text.compare(QString::fromUtf16(name), Qt::CaseInsensitive) == 0) return static_cast<TBillKind>(k);
    }
  }
  return TBillKind::bkInvalid;
}

QString TBillRec::GetKindStrShort_(TBillKind kind) {
  return IsKnownKind(kind) ? QString::fromUtf16(kKindNames[KindIndex(kind)].short_name) : QString();
}

QString TBillRec::GetKindStr_(TBillKind kind) {
  return IsKnownKind(kind) ? QString::fromUtf16(kKindNames[KindIndex(kind)].long_name) : QString();
}

QString TBillRec::GetValidChars() { return QStringLiteral(".0123456789ASTZastz"); }

TBillKind TBillRec::ConvertFromOldType(int old_type) {
  constexpr std::array<TBillKind, 6> kOld = {TBillKind::bkFinish,    TBillKind::bkPart,     TBillKind::bkSingle,
                                             TBillKind::bkDeduction, TBillKind::bkWarranty, TBillKind::bkFinishPart};
  // The old numbers start at 1, so the index is one less: old type 2 reads entry 1, bkPart.
  return old_type >= 1 && old_type <= 6 ? kOld[old_type - 1] : TBillKind::bkInvalid;
}

// The number decides only between equal kinds, so "9.AZ" comes before "1.EZ". The mask leaves the
// top bit of the kind byte out of the order. Validity is not asked: two cleared records compare as
// 0 here although operator== calls them unequal.
int TBillRec::Compare(const TBillRec& a, const TBillRec& b) {
  const int kind_a = static_cast<uint8_t>(a.FKind) & 0x7F;
  const int kind_b = static_cast<uint8_t>(b.FKind) & 0x7F;
  if (kind_a != kind_b) return kind_a < kind_b ? -1 : 1;
  if (a.FNr != b.FNr) return a.FNr < b.FNr ? -1 : 1;
  return 0;
}

bool TBillRec::operator==(const TBillRec& other) const {
  return GetIsValid() && FKind == other.FKind && FNr == other.FNr;
}

// ---------------------------------------------------------------------------------------------------

void TDateDuration::CheckDate(TDateVal default_begin) {
  // The default steps in only when period and end cannot give the begin together. It comes first
  // so that the steps below can work with it: with just a period set, the begin becomes the
  // default and the end follows from both.
  if (Begin_.IsNull() && (PeriodYears.IsNull() || End_.IsNull()) && !default_begin.IsNull()) {
    Begin_ = default_begin;
  }
  if (Begin_.IsNull() && !PeriodYears.IsNull() && !End_.IsNull()) {
    Begin_ = TDateVal(AddYears(-PeriodYears.Value(), End_.Value()));
  }
  // This also runs after the begin was derived above, so a given period is replaced whenever both
  // dates are known; 730 days give 2.
  if (!Begin_.IsNull() && !End_.IsNull()) {
    PeriodYears = TDouble(YearSpan365(End_.Value(), Begin_.Value()));
  }
  if (End_.IsNull() && !Begin_.IsNull() && !PeriodYears.IsNull()) {
    End_ = TDateVal(AddYears(PeriodYears.Value(), Begin_.Value()));
  }
}
