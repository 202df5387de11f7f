/*
 * Turns the first two columns of a line into a record type and back, and finds a type's fields as
 * a view into the constant table.
 */
#include "gaeb/internal/Gaeb90Layout.h"

#include <algorithm>
#include <cassert>

namespace gaeb::internal {

namespace {

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool IsBlank(QChar c) { return c.unicode() <= u' '; }  // as trimming sees it: tabs count too

}  // namespace

int ParseGaeb90Type(QStringView line) {
  // A missing column counts as a blank, so an empty line gives kGaeb90Blank but a lone digit
  // kGaeb90Unknown.
  const QChar first = line.size() > 0 ? line[0] : QChar(u' ');
  const QChar second = line.size() > 1 ? line[1] : QChar(u' ');
  if (IsDigit(first) && IsDigit(second)) return (first.unicode() - u'0') * 10 + (second.unicode() - u'0');
  if (first == u'T' || first == u't') {
    if (second == u'0') return kGaeb90T0;
    if (second == u'1') return kGaeb90T1;
    if (second == u'9') return kGaeb90T9;
  }
  if (IsBlank(first) && IsBlank(second)) return kGaeb90Blank;
  return kGaeb90Unknown;
}

QString Gaeb90TypeText(int type) {
  assert(IsGaeb90Number(type) || type == kGaeb90T0 || type == kGaeb90T1 || type == kGaeb90T9);
  // The T codes are 100 plus their digit: 109 gives "T9".
  if (type >= kGaeb90T0) return QStringLiteral("T") + QChar(u'0' + (type - kGaeb90T0));
  const QChar digits[] = {QChar(u'0' + type / 10), QChar(u'0' + type % 10)};
  return QString(digits, 2);
}

std::span<const Gaeb90FieldSpec> Gaeb90FieldsOf(int type) {
  const int layout = Gaeb90LayoutOf(type);
  // The binary search needs records in ascending order, which TableIsSound checks at compile time.
  const auto* begin = std::lower_bound(kGaeb90Fields.begin(), kGaeb90Fields.end(), layout,
                                       [](const Gaeb90FieldSpec& s, int r) { return s.record < r; });
  // For type 5 the search lands on record 6, so the span is empty.
  const auto* end =
      std::find_if(begin, kGaeb90Fields.end(), [&](const Gaeb90FieldSpec& s) { return s.record != layout; });
  return {begin, end};
}

}  // namespace gaeb::internal
