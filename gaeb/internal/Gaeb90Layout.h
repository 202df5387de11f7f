// The record layout of GAEB 90 files: every field of every record, declared once in one table. Readers
// and writers reach a field only through its entry here, so no column is ever counted by hand.
// A line is 80 characters: the record type in columns 1-2, data in 3-74, the running record number in
// 75-80. All columns are 1-based, as the format describes them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include <QString>
#include <QStringView>

namespace gaeb::internal {

// ---- Record types ---------------------------------------------------------------------------------

// The type of a record as a number: 0..99 for the numbered records, then the pre-remark records and
// two codes for lines that carry no known type.
inline constexpr int kGaeb90T0 = 100;      // start of a pre-remark block
inline constexpr int kGaeb90T1 = 101;      // pre-remark text line
inline constexpr int kGaeb90T9 = 109;      // end of the pre-remark blocks
inline constexpr int kGaeb90Blank = -1;    // columns 1-2 blank (or missing): skipped silently
inline constexpr int kGaeb90Unknown = -2;  // anything else: reported by the reader

// Columns 1-2, upper-cased: two digits give their number, "T0", "T1" and "T9" the codes above.
[[nodiscard]] int ParseGaeb90Type(QStringView line);
// "00".."99", "T0", "T1", "T9"; requires a type of those.
[[nodiscard]] QString Gaeb90TypeText(int type);
// True for 0..99 (the types the header scan and the bid read-back take).
[[nodiscard]] constexpr bool IsGaeb90Number(int type) { return type >= 0 && type <= 99; }

// Records 22 and 42 have no fields of their own: 22 uses the layout of 23 (its discount stays blank),
// 42 that of 20.
[[nodiscard]] constexpr int Gaeb90LayoutOf(int type) { return type == 22 ? 23 : type == 42 ? 20 : type; }

// ---- Field forms ----------------------------------------------------------------------------------

enum class Gaeb90Form : uint8_t {
  kText,       // left-aligned, blank-padded; a longer text is cut to the width
  kTextWhole,  // as kText, but a longer text runs on over the columns after it (a record's last field)
  kTextRight,  // right-aligned with blanks; of a longer text only its first characters
  kChar,       // one letter or marker, blank for none; read upper-cased
  kSigned,     // sign column (blank or "-"), then i integer and d decimal digits, "0"-padded, no separator
  kUnsigned,   // i integer and d decimal digits; a negative value does not fit
  kDate,       // "dd.mm.yy"
  kTime,       // "hh:mm"
  kOZ,         // item number in the fixed-width form of the numbering mask, blank-padded, never cut
  kStLNo,      // standard-text number in its 17-character form, blank-padded, never cut
  kMask,       // numbering mask, padded on the right with "0", never cut
  kIntRight,   // integer right-aligned with blanks, never cut
  kIntZero,    // integer padded on the left with "0", never cut
  kIntLast,    // integer right-aligned; of a longer number only its last digits
};

// Who uses a field. Write-only fields are not read by any reader; read-only fields are ranges that a
// reader takes across or instead of written fields (they may overlap them, even the type columns).
enum class Gaeb90Use : uint8_t { kBoth, kWrite, kRead };

// How a text read from a field is trimmed.
enum class Gaeb90Trim : uint8_t { kNone, kRight, kBoth };

// ---- The fields -----------------------------------------------------------------------------------

// One entry per field, named after the record whose layout holds it. Order = table order.
enum class Gaeb90Field : uint8_t {
  // 00 file header
  kR00Phase,
  kR00TextKind,
  kR00ClientAwardNo,
  kR00ClientDvNo,
  kR00BidderNo,
  kR00BidderAwardNo,
  kR00BidderDvNo,
  kR00Mask,
  kR00Version,
  // 01 BQ caption and dates
  kR01Caption,
  kR01CreateDate,
  kR01SubmissionDate,
  kR01SubmissionTime,
  kR01AwardPeriodEnd,
  kR01Prices,
  // 02 project name, 03 client's name, 04 bidder's name
  kR02ProjectName,
  kR03ClientName,
  kR04BidderName,
  // 06 unit-price component names
  kR06Count,
  kR06Name1,
  kR06Name2,
  kR06Name3,
  kR06Name4,
  // 08 currency
  kR08CurrencyShort,
  kR08CurrencyLabel,
  // 11 section start, 12 section caption line
  kR11OZ,
  kR11PriceKind,
  kR11BaseNo,
  kR11AlterNo,
  kR11LevelLabel,
  kR12CaptionLine,
  // 20 text header (also 42)
  kR20AMarker,
  kR20BMarker,
  kR20StLKind,
  kR20StLNo,
  // 21 position or markup item
  kR21OZ,
  kR21PriceKind,
  kR21Provisional,
  kR21SumDescr,
  kR21BaseNo,
  kR21AlterNo,
  kR21UPSplit,
  kR21Markup,
  kR21Reference,
  kR21FreeQuantity,
  kR21Quantity,
  kR21Unit,
  kR21AddNo,
  kR21AMarker,
  kR21BMarker,
  kR21StLKind,
  kR21StLNo,
  kR21Removed,
  // 23 position prices and discount (also 22)
  kR23OZ,
  kR23UnitPrice,
  kR23TotalPrice,
  kR23FreeQuantity,
  kR23DiscountFactor,
  kR23MarkupPercent,
  kR23MarkupAmount,
  // 24 sub-description
  kR24Number,
  kR24Quantity,
  kR24Unit,
  kR24AMarker,
  kR24BMarker,
  kR24StLKind,
  kR24StLNo,
  // 25 short-text line
  kR25Text,
  kR25ComplementNo,
  // 26 long-text line
  kR26BidLine,
  kR26ComplementNo,
  kR26ComplementRef,
  kR26ComplementKind,
  kR26Text,
  // 27 cost-group assignment
  kR27Din276,
  kR27Share,
  kR27Locality,
  kR27WorkCategory,
  // 28 reference
  kR28RefOZ,
  kR28PerformDescrNo,
  // 30 unit time and unit-price components
  kR30UnitTime,
  kR30Component1,
  kR30Component2,
  kR30Component3,
  kR30Component4,
  // 31 section end, 32 section total and discount
  kR31OZ,
  kR32OZ,
  kR32Total,
  kR32DiscountFactor,
  kR32DiscountAbsolute,
  kR32DiscountLumpSum,
  // 41 performance description
  kR41Number,
  kR41Caption,
  // 75 price range, cost group and time (read only)
  kR75LowestUP,
  kR75UnitPrice,
  kR75HighestUP,
  kR75Din276,
  kR75UnitTime,
  // 79 DBD parameter line
  kR79Line,
  // 99 file end
  kR99Total,
  kR99DiscountFactor,
  kR99Vat,
  kR99Gross,
  kR99DiscountAbsolute,
  kR99DiscountLumpSum,
  kR99CashDiscount,
  kR99CashDiscountDays,
  kR99ItemCount,
  // T1 pre-remark text line
  kT1Text,
  kCount_
};

inline constexpr std::size_t kGaeb90FieldCount = static_cast<std::size_t>(Gaeb90Field::kCount_);

struct Gaeb90FieldSpec {
  Gaeb90Field field;
  int16_t record;  // the record type whose layout holds the field
  uint8_t column;  // first column, 1-based
  uint8_t width;   // columns; for numbers 1 + i + d (signed) or i + d
  Gaeb90Form form;
  uint8_t digits;    // numbers: integer digits i
  uint8_t decimals;  // numbers: decimal digits d
  Gaeb90Use use;
  Gaeb90Trim trim;  // texts as read (kNone: padded with blanks to the width); other forms ignore it
  [[nodiscard]] constexpr int Last() const { return column + width - 1; }
};

namespace gaeb90_detail {
using F = Gaeb90Field;
using Form = Gaeb90Form;
using U = Gaeb90Use;
using Tr = Gaeb90Trim;
constexpr Gaeb90FieldSpec Text(F f, int r, int col, int w, Tr trim, U use = U::kBoth) {
  return {f, static_cast<int16_t>(r), static_cast<uint8_t>(col), static_cast<uint8_t>(w), Form::kText, 0, 0, use, trim};
}
constexpr Gaeb90FieldSpec Of(F f, int r, int col, int w, Form form, U use = U::kBoth, Tr trim = Tr::kBoth) {
  return {f, static_cast<int16_t>(r), static_cast<uint8_t>(col), static_cast<uint8_t>(w), form, 0, 0, use, trim};
}
constexpr Gaeb90FieldSpec Num(F f, int r, int col, bool is_signed, int i, int d, U use = U::kBoth) {
  return {f,
          static_cast<int16_t>(r),
          static_cast<uint8_t>(col),
          static_cast<uint8_t>((is_signed ? 1 : 0) + i + d),
          is_signed ? Form::kSigned : Form::kUnsigned,
          static_cast<uint8_t>(i),
          static_cast<uint8_t>(d),
          use,
          Tr::kBoth};
}
constexpr bool kSigned = true;
constexpr bool kUnsigned = false;
}  // namespace gaeb90_detail

// The layout. Within a record the fields stand in column order; read-only ranges stand before the
// written fields they cover.
// clang-format off
inline constexpr std::array<Gaeb90FieldSpec, kGaeb90FieldCount> kGaeb90Fields = [] {
  using namespace gaeb90_detail;
  return std::array<Gaeb90FieldSpec, kGaeb90FieldCount>{{
    Text(F::kR00Phase,             0, 11,  2, Tr::kBoth),           // "81".."86"
    Of  (F::kR00TextKind,          0, 13,  1, Form::kChar),         // "L" long texts, "K" short texts only
    Text(F::kR00ClientAwardNo,     0, 14, 15, Tr::kBoth),
    Text(F::kR00ClientDvNo,        0, 29,  8, Tr::kBoth),
    Text(F::kR00BidderNo,          0, 37,  3, Tr::kBoth),
    Text(F::kR00BidderAwardNo,     0, 40, 15, Tr::kBoth),
    Text(F::kR00BidderDvNo,        0, 55,  8, Tr::kBoth),
    Of  (F::kR00Mask,              0, 63,  9, Form::kMask, U::kBoth, Tr::kRight),
    Text(F::kR00Version,           0, 72,  2, Tr::kBoth),           // "90"

    Text(F::kR01Caption,           1,  3, 40, Tr::kRight),
    Of  (F::kR01CreateDate,        1, 43,  8, Form::kDate),
    Of  (F::kR01SubmissionDate,    1, 51,  8, Form::kDate),
    Of  (F::kR01SubmissionTime,    1, 59,  5, Form::kTime),
    Of  (F::kR01AwardPeriodEnd,    1, 64,  8, Form::kDate),
    Of  (F::kR01Prices,            1, 72,  1, Form::kChar, U::kWrite),

    Of  (F::kR02ProjectName,       2,  3, 60, Form::kTextWhole),    // reported, not cut, when longer
    Text(F::kR03ClientName,        3,  3, 60, Tr::kBoth),
    Text(F::kR04BidderName,        4,  3, 60, Tr::kBoth),

    Of  (F::kR06Count,             6,  3,  1, Form::kIntZero),      // names written, at most 4
    Text(F::kR06Name1,             6, 18, 14, Tr::kBoth),
    Text(F::kR06Name2,             6, 32, 14, Tr::kBoth),
    Text(F::kR06Name3,             6, 46, 14, Tr::kBoth),
    Text(F::kR06Name4,             6, 60, 14, Tr::kBoth),

    Text(F::kR08CurrencyShort,     8,  3,  6, Tr::kBoth),
    Text(F::kR08CurrencyLabel,     8,  9, 50, Tr::kBoth),

    Of  (F::kR11OZ,               11,  3,  9, Form::kOZ, U::kBoth, Tr::kNone),
    Of  (F::kR11PriceKind,        11, 12,  1, Form::kChar),         // "G" base, "A" alternative, "N"
    Of  (F::kR11BaseNo,           11, 13,  3, Form::kTextRight),
    Of  (F::kR11AlterNo,          11, 16,  1, Form::kTextRight),
    Text(F::kR11LevelLabel,       11, 17, 14, Tr::kRight),
    Text(F::kR12CaptionLine,      12,  3, 40, Tr::kRight),

    Of  (F::kR20AMarker,          20,  3,  1, Form::kChar),
    Of  (F::kR20BMarker,          20,  4,  1, Form::kChar),
    Of  (F::kR20StLKind,          20,  5,  1, Form::kChar),
    Of  (F::kR20StLNo,            20,  6, 17, Form::kStLNo, U::kBoth, Tr::kNone),

    Of  (F::kR21OZ,               21,  3,  9, Form::kOZ, U::kBoth, Tr::kNone),
    Of  (F::kR21PriceKind,        21, 12,  1, Form::kChar),         // "G", "A", "N"
    Of  (F::kR21Provisional,      21, 13,  1, Form::kChar),         // "M", "E", "N"
    Of  (F::kR21SumDescr,         21, 14,  1, Form::kChar, U::kWrite),  // "L", "N"
    Of  (F::kR21BaseNo,           21, 15,  3, Form::kTextRight),
    Of  (F::kR21AlterNo,          21, 18,  1, Form::kTextRight),
    Of  (F::kR21UPSplit,          21, 19,  1, Form::kChar),         // "X"
    Of  (F::kR21Markup,           21, 20,  1, Form::kChar),         // "Z" markup item, "E" marked for markup
    Of  (F::kR21Reference,        21, 21,  1, Form::kChar),         // "A", "B", "W"
    Of  (F::kR21FreeQuantity,     21, 22,  1, Form::kChar),         // "X"
    Num (F::kR21Quantity,         21, 23, kSigned, 8, 3),
    Text(F::kR21Unit,             21, 35,  4, Tr::kRight),
    Of  (F::kR21AddNo,            21, 39,  3, Form::kIntRight),
    Of  (F::kR21AMarker,          21, 42,  1, Form::kChar),
    Of  (F::kR21BMarker,          21, 43,  1, Form::kChar),
    Of  (F::kR21StLKind,          21, 44,  1, Form::kChar),
    Of  (F::kR21StLNo,            21, 45, 17, Form::kStLNo, U::kBoth, Tr::kNone),
    Of  (F::kR21Removed,          21, 62,  1, Form::kChar),         // "R"

    Of  (F::kR23OZ,               23,  3,  9, Form::kOZ, U::kBoth, Tr::kNone),
    Num (F::kR23UnitPrice,        23, 12, kSigned, 8, 3),
    Num (F::kR23TotalPrice,       23, 24, kSigned, 10, 2),
    Num (F::kR23FreeQuantity,     23, 37, kSigned, 8, 3),
    Num (F::kR23DiscountFactor,   23, 49, kUnsigned, 1, 6),         // 1 - discount / 100
    Num (F::kR23MarkupPercent,    23, 56, kSigned, 3, 2),
    Num (F::kR23MarkupAmount,     23, 62, kSigned, 10, 2),

    Of  (F::kR24Number,           24,  3,  2, Form::kIntLast),
    Num (F::kR24Quantity,         24,  5, kSigned, 8, 3),
    Text(F::kR24Unit,             24, 17,  4, Tr::kBoth),
    Of  (F::kR24AMarker,          24, 21,  1, Form::kChar),
    Of  (F::kR24BMarker,          24, 22,  1, Form::kChar),
    Of  (F::kR24StLKind,          24, 23,  1, Form::kChar),
    Of  (F::kR24StLNo,            24, 24, 17, Form::kStLNo, U::kBoth, Tr::kNone),

    Text(F::kR25Text,             25,  3, 70, Tr::kRight),
    Text(F::kR25ComplementNo,     25, 73,  2, Tr::kBoth),

    Text(F::kR26BidLine,          26,  1, 60, Tr::kRight, U::kRead),    // the bid read-back's text record
    Of  (F::kR26ComplementNo,     26,  3,  2, Form::kIntRight, U::kWrite),
    Text(F::kR26ComplementRef,    26,  3,  3, Tr::kRight, U::kRead),    // number and kind as one reference
    Of  (F::kR26ComplementKind,   26,  5,  1, Form::kChar, U::kWrite),  // "A" tendering party, "B" bidder
    Text(F::kR26Text,             26,  6, 55, Tr::kRight),

    Text(F::kR27Din276,           27,  3,  9, Tr::kBoth),
    Num (F::kR27Share,            27, 32, kSigned, 8, 3),
    Text(F::kR27Locality,         27, 44, 12, Tr::kBoth),
    Text(F::kR27WorkCategory,     27, 64,  3, Tr::kBoth),

    Of  (F::kR28RefOZ,            28, 58,  9, Form::kOZ, U::kBoth, Tr::kNone),
    Text(F::kR28PerformDescrNo,   28, 67,  4, Tr::kBoth),

    Num (F::kR30UnitTime,         30,  3, kUnsigned, 6, 4),         // hours
    Num (F::kR30Component1,       30, 13, kUnsigned, 8, 2),
    Num (F::kR30Component2,       30, 23, kUnsigned, 8, 2),
    Num (F::kR30Component3,       30, 33, kUnsigned, 8, 2),
    Num (F::kR30Component4,       30, 43, kUnsigned, 8, 2),

    Of  (F::kR31OZ,               31,  3,  9, Form::kOZ, U::kBoth, Tr::kNone),

    Of  (F::kR32OZ,               32,  3,  9, Form::kOZ, U::kBoth, Tr::kNone),
    Num (F::kR32Total,            32, 12, kSigned, 10, 2),
    Num (F::kR32DiscountFactor,   32, 25, kUnsigned, 1, 6),
    Num (F::kR32DiscountAbsolute, 32, 32, kSigned, 10, 2),
    Num (F::kR32DiscountLumpSum,  32, 45, kSigned, 10, 2),

    Text(F::kR41Number,           41,  3,  4, Tr::kBoth),
    Text(F::kR41Caption,          41,  7, 55, Tr::kRight),

    Num (F::kR75LowestUP,         75, 13, kUnsigned, 8, 2, U::kRead),
    Num (F::kR75UnitPrice,        75, 24, kUnsigned, 8, 2, U::kRead),
    Num (F::kR75HighestUP,        75, 35, kUnsigned, 8, 2, U::kRead),
    Text(F::kR75Din276,           75, 46,  3, Tr::kBoth, U::kRead),
    Num (F::kR75UnitTime,         75, 50, kUnsigned, 6, 2, U::kRead),  // hours

    Text(F::kR79Line,             79,  1, 74, Tr::kRight, U::kRead),    // written as built, type included

    Num (F::kR99Total,            99,  3, kUnsigned, 10, 2),
    Num (F::kR99DiscountFactor,   99, 15, kUnsigned, 1, 6),
    Num (F::kR99Vat,              99, 22, kUnsigned, 2, 2),
    Num (F::kR99Gross,            99, 26, kUnsigned, 10, 2),
    Num (F::kR99DiscountAbsolute, 99, 38, kSigned, 10, 2),
    Num (F::kR99DiscountLumpSum,  99, 51, kSigned, 10, 2),
    Num (F::kR99CashDiscount,     99, 64, kUnsigned, 2, 2),
    Num (F::kR99CashDiscountDays, 99, 68, kUnsigned, 2, 0),
    Of  (F::kR99ItemCount,        99, 70,  5, Form::kIntZero),      // positions and markup items

    Text(F::kT1Text,       kGaeb90T1,  3, 72, Tr::kRight),
  }};
}();
// clang-format on

[[nodiscard]] constexpr const Gaeb90FieldSpec& Gaeb90Spec(Gaeb90Field field) {
  return kGaeb90Fields[static_cast<std::size_t>(field)];
}

// The fields of one record's layout (22 and 42 give those of 23 and 20), in column order; empty for a
// type without fields.
[[nodiscard]] std::span<const Gaeb90FieldSpec> Gaeb90FieldsOf(int type);

// ---- Checks of the table, made by the compiler ----------------------------------------------------

namespace gaeb90_detail {

constexpr int kFirstDataColumn = 3;
constexpr int kLastDataColumn = 74;
constexpr int kLineWidth = 80;

constexpr bool WidthMatchesForm(const Gaeb90FieldSpec& s) {
  switch (s.form) {
    case Gaeb90Form::kSigned:
      return s.digits >= 1 && s.width == 1 + s.digits + s.decimals && s.digits + s.decimals <= 18;
    case Gaeb90Form::kUnsigned:
      return s.digits >= 1 && s.width == s.digits + s.decimals && s.width <= 18;
    case Gaeb90Form::kChar:
      return s.width == 1;
    case Gaeb90Form::kDate:
      return s.width == 8;
    case Gaeb90Form::kTime:
      return s.width == 5;
    case Gaeb90Form::kOZ:
    case Gaeb90Form::kMask:
      return s.width == 9;
    case Gaeb90Form::kStLNo:
      return s.width == 17;
    case Gaeb90Form::kIntRight:
    case Gaeb90Form::kIntZero:
    case Gaeb90Form::kIntLast:
      return s.width >= 1 && s.width <= 18;
    default:
      return s.width >= 1;
  }
}

constexpr bool IsWritten(const Gaeb90FieldSpec& s) { return s.use != Gaeb90Use::kRead; }

constexpr bool TableIsSound() {
  for (std::size_t i = 0; i < kGaeb90Fields.size(); ++i) {
    const Gaeb90FieldSpec& s = kGaeb90Fields[i];
    if (static_cast<std::size_t>(s.field) != i) return false;  // entry i describes field i
    if (s.column < 1 || s.Last() > kLineWidth || !WidthMatchesForm(s)) return false;
    if (IsWritten(s) && (s.column < kFirstDataColumn || s.Last() > kLastDataColumn)) return false;
    if (Gaeb90LayoutOf(s.record) != s.record) return false;  // 22 and 42 borrow, they own nothing
    if (i == 0) continue;
    const Gaeb90FieldSpec& prev = kGaeb90Fields[i - 1];
    if (prev.record > s.record) return false;  // records ascending, so each one's fields are contiguous
    if (prev.record == s.record && prev.column > s.column) return false;  // columns ascending
  }
  // Written fields of one record never share a column, and a text that runs on stands last.
  for (std::size_t i = 0; i < kGaeb90Fields.size(); ++i) {
    const Gaeb90FieldSpec& s = kGaeb90Fields[i];
    if (!IsWritten(s)) continue;
    for (std::size_t j = i + 1; j < kGaeb90Fields.size() && kGaeb90Fields[j].record == s.record; ++j) {
      const Gaeb90FieldSpec& t = kGaeb90Fields[j];
      if (!IsWritten(t)) continue;
      if (t.column <= s.Last()) return false;
      if (s.form == Gaeb90Form::kTextWhole) return false;
    }
  }
  return true;
}

static_assert(TableIsSound(), "GAEB 90 field table: order, widths or columns are inconsistent");

}  // namespace gaeb90_detail

}  // namespace gaeb::internal
