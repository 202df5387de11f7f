// Values of GAEB 90 fields: numbers, dates, times, numberings, standard-text numbers, codes and texts,
// put into a record and taken from a line by the field table (Gaeb90Layout.h). Independent of the
// user's settings and the process locale. Reading never fails: what cannot be read is empty. Writing
// never cuts a number, a numbering, a standard-text number or a mask and never drops a sign: a value
// that does not fit is reported and its field left blank, so no reader can take a wrong value from it.
#pragma once

#include <cstdint>
#include <optional>

#include <QString>
#include <QStringView>

#include "foundation/DateTime.h"
#include "foundation/Extended.h"
#include "gaeb/internal/Gaeb90Layout.h"

namespace gaeb::internal {

// Why a value does not fit its field.
enum class Gaeb90Fault : uint8_t {
  kTooWide,    // more integer digits (or characters) than the field has
  kNegative,   // a negative value for an unsigned field
  kNotFinite,  // not a number or infinite
};

// A value the writer refused. The caller turns it into its message (field name, width, text).
struct Gaeb90FieldFault {
  Gaeb90Field field;
  Gaeb90Fault fault;
  QString text;  // the value as it would have stood: whole, with its sign
  int width;     // the width of the field
};

// ---- Numbers ----------------------------------------------------------------------------------------

struct Gaeb90Number {
  QString text;                      // the field; on a fault the whole text that did not fit
  std::optional<Gaeb90Fault> fault;  // empty when `text` has exactly the field's width
};

// A number field of `digits` integer and `decimals` decimal digits (signed: one sign column before
// them). The value is rounded commercially to `decimals` places (half away from zero, RoundToDecs),
// then written with leading zeros and no decimal separator; a signed field carries "-" or a blank in
// front. An empty value gives blanks over the whole width. Requires digits >= 1, decimals >= 0.
[[nodiscard]] Gaeb90Number FormatGaeb90Number(std::optional<Extended> value, int digits, int decimals, bool is_signed);

// A number read from its parts: the sign column ("-", "+" or blank; empty for unsigned fields), the
// integer digits and the decimal digits. Each part is trimmed; a sign may also lead the integer part.
// Empty when both digit parts are blank or when anything but digits remains.
[[nodiscard]] std::optional<Extended> ParseGaeb90Number(QStringView sign, QStringView integer, QStringView fraction);

// Discounts travel as factors: 1 - percent / 100 (5 % is the factor 0.95).
[[nodiscard]] Extended Gaeb90FactorOfDiscount(Extended percent);
// The percent discount of a factor; empty for an empty factor and for a factor of exactly 1.
[[nodiscard]] std::optional<Extended> Gaeb90DiscountOfFactor(std::optional<Extended> factor);

// ---- Dates and times --------------------------------------------------------------------------------

// "dd.mm.yy" and "hh:mm"; blanks for an empty value and for one that is no date of the years 1-9999.
[[nodiscard]] QString FormatGaeb90Date(std::optional<TDateTime> value);
[[nodiscard]] QString FormatGaeb90Time(std::optional<TDateTime> value);
// Day from characters 1-2, month 4-5, year 7-8 expanded by ExpandYear (a window of 70 years back from
// the clock's year); 0 for a blank or invalid date. Time: hour 1-2, minute 4-5; 0 when invalid.
[[nodiscard]] TDateTime ParseGaeb90Date(QStringView text);
[[nodiscard]] TDateTime ParseGaeb90Time(QStringView text);

// ---- Writing a record -------------------------------------------------------------------------------

// One record being built: the type in columns 1-2, blanks up to column 74, fields set by the table.
// Each setter requires a field of the record's layout and of the setter's forms.
class Gaeb90RecordBuilder {
 public:
  explicit Gaeb90RecordBuilder(int type);

  // kText and kTextWhole: left-aligned (kText cut to the width, kTextWhole running on over the columns
  // after it); kTextRight: right-aligned, a longer text keeps its first characters.
  void SetText(Gaeb90Field field, QStringView text);
  // kChar: the letter, or a blank for a null character.
  void SetChar(Gaeb90Field field, QChar letter);
  // kSigned, kUnsigned. On a fault the field stays blank.
  [[nodiscard]] std::optional<Gaeb90FieldFault> SetNumber(Gaeb90Field field, std::optional<Extended> value);
  // kIntRight, kIntZero, kIntLast; empty gives blanks. A negative value is a fault; too many digits
  // are a fault except for kIntLast, which keeps the last ones. On a fault the field stays blank.
  [[nodiscard]] std::optional<Gaeb90FieldFault> SetInteger(Gaeb90Field field, std::optional<int64_t> value);
  // kOZ, kStLNo (padded with blanks) and kMask (padded with "0"). A longer code is a fault and the
  // field stays blank.
  [[nodiscard]] std::optional<Gaeb90FieldFault> SetCode(Gaeb90Field field, QStringView code);
  // kDate, kTime.
  void SetDate(Gaeb90Field field, std::optional<TDateTime> value);
  void SetTime(Gaeb90Field field, std::optional<TDateTime> value);

  // Columns 1-74; longer only after a kTextWhole field ran on.
  [[nodiscard]] const QString& Text() const { return text_; }

 private:
  const Gaeb90FieldSpec& Def(Gaeb90Field field) const;
  void Put(const Gaeb90FieldSpec& def, QStringView text);

  QString text_;
  int layout_;
};

// ---- Reading a record -------------------------------------------------------------------------------

// Fields of one line, taken by the table. A line shorter than a field yields blanks for the missing
// part. Borrows the line, which must outlive the view.
class Gaeb90RecordView {
 public:
  explicit Gaeb90RecordView(QStringView line) : line_(line) {}

  [[nodiscard]] int Type() const { return ParseGaeb90Type(line_); }
  [[nodiscard]] QStringView Line() const { return line_; }

  // The columns of a field as far as the line reaches.
  [[nodiscard]] QStringView Columns(const Gaeb90FieldSpec& def) const;
  // Text-like forms (texts, numberings, standard-text numbers, masks), trimmed as the table says.
  [[nodiscard]] QString Text(Gaeb90Field field) const;
  // kChar, upper-cased; a blank when missing.
  [[nodiscard]] QChar Char(Gaeb90Field field) const;
  // kSigned, kUnsigned: empty when blank or unreadable.
  [[nodiscard]] std::optional<Extended> Number(Gaeb90Field field) const;
  // Any field read as a whole number (trimmed, optional sign); empty when it is none.
  [[nodiscard]] std::optional<int64_t> Integer(Gaeb90Field field) const;
  // kDate, kTime: 0 when blank or invalid.
  [[nodiscard]] TDateTime Date(Gaeb90Field field) const;
  [[nodiscard]] TDateTime Time(Gaeb90Field field) const;

 private:
  QStringView line_;
};

// Reads every field of the line's layout by its form and returns how many hold a value (a non-blank
// text, a number, a date or time other than 0). Lets a check run arbitrary lines through all the
// column rules at once.
[[nodiscard]] int CountGaeb90Values(QStringView line);

// A number field's text as it stands: the integer columns (sign included) and the decimal columns,
// each trimmed, joined with "." when there are decimals; empty when both are blank. The form the
// decimal checks count and a bid index keeps.
[[nodiscard]] QString Gaeb90NumberText(const Gaeb90RecordView& rec, Gaeb90Field field);
// The value of such a text; empty for an empty text and for one that is no number.
[[nodiscard]] std::optional<Extended> ParseGaeb90NumberText(const QString& text);

}  // namespace gaeb::internal
