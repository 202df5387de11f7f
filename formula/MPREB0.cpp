/*
 * Computes roots and sums of free arithmetic, two kinds of mean, and spans between dates or times.
 * Dates, times and operators are read from the stripped parameter text, while ordinary numbers
 * come evaluated through CheckFlScope or arrive in Compute. The span functions share TimeSpan,
 * which gets days or seconds from ReadDateOrTime and divides them into periods. Free arithmetic
 * collects all terms first and then applies them in two passes, so that multiplication and
 * division bind tighter. No state is kept between calls.
 */
#include "formula/MPREB0.h"

#include <cmath>

#include "formula/internal/Arith.h"
#include "formula/internal/Messages.h"
#include "formula/internal/Scanner.h"
#include "foundation/FormatSettings.h"

using namespace formula::internal;

namespace {

// A whole number of plain digits within [low, high].
bool ReadNumber(QStringView text, int low, int high, int& value) {
  // Six digits at most keep v within int. The limit counts leading zeros too: "000012" is read as
  // 12, "0000012" is refused.
  if (text.isEmpty() || text.size() > 6) return false;
  int v = 0;
  for (QChar c : text) {
    // Signs, inner blanks and digits of other scripts all fail here, since only 0 to 9 of ASCII
    // pass.
    if (c < u'0' || c > u'9') return false;
    v = v * 10 + (c.unicode() - u'0');
  }
  if (v < low || v > high) return false;
  // Written only on success, so a refused text leaves the caller's variable as it was.
  value = v;
  return true;
}

QStringView TrimLeftBlanks(QStringView s) {
  qsizetype b = 0;
  while (b < s.size() && IsBlank(s[b])) ++b;
  return s.sliced(b);
}

enum class SpanKind { kMonths, kWeeks, kHours };

// A date or time parameter, read as text; `as_param_error` selects EParserParamError.
Extended ReadDateOrTime(const QString& sCall, const TParams& params, int index, bool time, bool as_param_error) {
  // The index counts from 0, the messages from 1. Dates come back in days and times in seconds, so
  // a caller must divide by a period in the matching unit.
  const TParam& param = params[size_t(index)];
  const QString text = TCustomMathParser::StripParam(param, true);
  if (time) {
    int32_t seconds = 0;
    if (TREBFunc0::GetREBSeconds(text, seconds)) return seconds;
  } else {
    TDateTime date = 0;
    if (TREBFunc0::GetREBDate(text, date)) return date;
  }
  const QString shown = TrimBlanks(param.Param).toString();
  const QString message = time ? MsgTimeParam(sCall, index + 1, shown) : MsgDateParam(sCall, index + 1, shown);
  if (as_param_error) throw EParserParamError(message, param.iStart);
  throw EParserParseError(message, param.iStart);
}

// Counts periods of 30 days, 7 days or 3600 seconds from begin to end; an end before the begin
// gives a negative count, so 22:00 to 06:00 is -16 hours. For 45 days in months, no verge gives 1,
// verge 0 gives 1.5, and verge 15 gives 2 because the 15 days left over reach it.
Extended TimeSpan(TCustomFunction& func, const QString& sCall, const TParams& params, SpanKind kind) {
  const bool time = kind == SpanKind::kHours;
  const Extended begin = ReadDateOrTime(sCall, params, 0, time, true);
  const Extended end = ReadDateOrTime(sCall, params, 1, time, true);
  const Extended d = end - begin;
  const int64_t period = kind == SpanKind::kMonths ? 30 : (kind == SpanKind::kWeeks ? 7 : 3600);
  // A blank third parameter counts as left out, which is not the same as 0: left out cuts off the
  // fraction, 0 keeps it.
  if (params.size() < 3 || TrimBlanks(TCustomMathParser::StripParam(params[2], true)).isEmpty()) {
    return std::trunc(d / Extended(period));
  }
  const Extended verge = func.CheckFlScope(sCall, 2, params);
  if (verge == 0) return d / Extended(period);
  const int64_t whole = TruncInt64(d);
  int64_t periods = whole / period;
  // The remainder takes the sign of the span: -45 days give -1 period and -15 days, and with verge
  // 15 the result is -2, the mirror image of +45.
  const int64_t remainder = whole % period;
  // From 08:00 to 10:29:59 leaves 1799 seconds, which is 29 minutes, so verge 30 still gives 2
  // hours; 10:30 gives 3.
  const int64_t measured = time ? remainder / 60 : remainder;  // hours round by whole minutes
  if (Extended(measured < 0 ? -measured : measured) >= verge) periods += remainder < 0 ? -1 : 1;
  return Extended(periods);
}

}  // namespace

// Cuts at the first two dots; a third dot ends up in the year and fails there. Blanks around the
// month are refused, and the year is taken as written, so 24 is not completed to 2024.
bool TREBFunc0::GetREBDate(const QString& sDate, TDateTime& Date) {
  const qsizetype first = sDate.indexOf(u'.');
  if (first < 0) return false;
  const qsizetype second = sDate.indexOf(u'.', first + 1);
  if (second < 0) return false;
  const QStringView text(sDate);
  int day = 0;
  int month = 0;
  int year = 0;
  if (!ReadNumber(TrimLeftBlanks(text.first(first)), 1, 31, day) ||
      !ReadNumber(text.sliced(first + 1, second - first - 1), 1, 12, month) ||
      !ReadNumber(TrimRightBlanks(text.sliced(second + 1)), 1, 9999, year)) {
    return false;
  }
  // The ranges above let 31.04. through; only the encoding knows the length of each month and the
  // leap years.
  const std::optional<TDateTime> date = TryEncodeDate(year, month, day);
  if (!date) return false;
  Date = *date;
  return true;
}

// Single digits are enough, so "7:5" gives 7 * 3600 + 5 * 60 = 25500. The hour ends at 23, which
// refuses "24:00". `Seconds` is set only on success.
bool TREBFunc0::GetREBSeconds(const QString& sTime, int32_t& Seconds) {
  const qsizetype first = sTime.indexOf(u':');
  if (first < 0) return false;
  const qsizetype second = sTime.indexOf(u':', first + 1);
  const QStringView text(sTime);
  int hour = 0;
  int minute = 0;
  int second_value = 0;
  if (!ReadNumber(TrimLeftBlanks(text.first(first)), 0, 23, hour)) return false;
  // Trailing blanks are allowed only after the last piece, which is the minute when there is no
  // second colon.
  if (second < 0) {
    if (!ReadNumber(TrimRightBlanks(text.sliced(first + 1)), 0, 59, minute)) return false;
  } else {
    if (!ReadNumber(text.sliced(first + 1, second - first - 1), 0, 59, minute)) return false;
    const QStringView rest = TrimRightBlanks(text.sliced(second + 1));
    // Nothing after the second colon counts as 0 seconds, so "12:30:" equals "12:30".
    if (!rest.isEmpty() && !ReadNumber(rest, 0, 59, second_value)) return false;
  }
  Seconds = hour * 3600 + minute * 60 + second_value;
  return true;
}

// "12:00" gives 43200 / 86400 = 0.5; the result stays below 1 because the latest time read is
// 23:59:59.
bool TREBFunc0::GetREBTime(const QString& sTime, TDateTime& Time) {
  int32_t seconds = 0;
  if (!GetREBSeconds(sTime, seconds)) return false;
  Time = TDateTime(seconds) / 86400.0;
  return true;
}

// Each function object is handed over to the parser as a unique_ptr, so nothing here keeps a
// pointer to it.
void TREBFunc0::AddFuncs(TCustomMathParser& Parser) {
  Parser.AddFunc(std::make_unique<TREB030>());
  Parser.AddFunc(std::make_unique<TREB031>());
  Parser.AddFunc(std::make_unique<TREB032>());
  Parser.AddFunc(std::make_unique<TREB070>());
  Parser.AddFunc(std::make_unique<TREB071>());
  Parser.AddFunc(std::make_unique<TREB072>());
  Parser.AddFunc(std::make_unique<TREB073>());
  Parser.AddFunc(std::make_unique<TREB099>());
}

// ---- Free arithmetic -----------------------------------------------------------------------------

TParamDesc TREBFunc0RZ::RZParams(int32_t iIndex) {
  TParamDesc desc;
  desc.Index = iIndex;
  // Indices 0, 1, 2, 3 give W1, RZ1, W2, RZ2. The index must not be negative, which GetParams
  // checks before calling.
  if (iIndex % 2 == 0) {
    desc.Name = QStringLiteral("W%1").arg(iIndex / 2 + 1);
    desc.Kinds = {pkFloat};
  } else {
    desc.Name = QStringLiteral("RZ%1").arg(iIndex / 2 + 1);
    desc.Kinds = {pkPlus, pkMinus, pkMultiplier, pkDivider};
  }
  return desc;
}

TParamDesc TREBFunc0RZ::GetParams(const QString&, int32_t iIndex) {
  // The sign is tested first because -1 cast to unsigned would be the largest index. An index out
  // of range gets an empty description.
  if (iIndex < 0 || uint32_t(iIndex) >= FMaxParams) return {};
  return RZParams(iIndex);
}

// For 2 + 3 * 4 - 5 the terms are (2,+), (3,*), (4,-), (5,none). Folding leaves (2,+), (12,-),
// (5,none), and the last loop gives 2 + 12 - 5 = 9.
Extended TREBFunc0RZ::EvalRZ(TCustomFunction& func, const QString& sCall, const TParams& Params) {
  struct Term {
    Extended value;
    TOperKind op;  // the operator after the value
    int32_t column;
  };
  std::vector<Term> terms;
  for (size_t i = 0; i < Params.size(); i += 2) {
    Term term{func.CheckFlScope(sCall, int32_t(i), Params), okUnknown, Params[i].iStart};
    if (i + 1 < Params.size()) {
      const TParam& op_param = Params[i + 1];
      const QString text = TrimBlanks(TCustomMathParser::StripParam(op_param, true)).toString();
      if (text == u"+") {
        term.op = okPlus;
      } else if (text == u"-") {
        term.op = okMinus;
      } else if (text == u"*") {
        term.op = okMultiply;
      } else if (text == u"/") {
        term.op = okDivide;
      } else {
        // The parameter number counts from 1 and the operator sits at i + 1, hence i + 2: the
        // first operator is reported as parameter 2.
        TCustomMathParser::ErrInvalidValueScope(sCall, TrimBlanks(op_param.Param).toString(),
                                                QStringLiteral("+, -, *, /"), op_param.iStart, int32_t(i) + 2);
      }
    }
    terms.push_back(term);
  }
  // "*" and "/" fold into the value before them, which takes over the operator of the folded one.
  std::vector<Term> sums;
  for (const Term& t : terms) {
    // Folding into the last entry keeps the order from the left: 8 / 2 * 3 becomes 4 * 3 = 12, not
    // 8 / 6.
    if (!sums.empty() && (sums.back().op == okMultiply || sums.back().op == okDivide)) {
      sums.back().value = Apply(sums.back().op, sums.back().value, t.value);
      sums.back().op = t.op;
    } else {
      sums.push_back(t);
    }
  }
  // Needs at least one parameter, which the minimum of 1 set in the constructor stands for.
  Extended result = sums[0].value;
  for (size_t i = 1; i < sums.size(); ++i) {
    // The operator between two sums is stored with the left one, hence i - 1.
    result = Apply(sums[i - 1].op == okMinus ? okMinus : okPlus, result, sums[i].value);
  }
  return result;
}

// 9 + 16 gives 5. For 3 - 7 the message shows the computed -4 with parameter number 0, at the
// column of the first parameter, since the value comes from the whole call.
Extended TREBFunc0RZ::EvalRZRoot(TCustomFunction& func, const QString& sCall, const TParams& Params) {
  const Extended radicand = EvalRZ(func, sCall, Params);
  if (radicand < 0) {
    TCustomMathParser::ErrInvalidValueScope(sCall, FloatToStr(radicand), QStringLiteral(">=0"), Params[0].iStart, 0);
  }
  return std::sqrt(radicand);
}

// GAEB099 uses this as it is; GAEB030 overrides it to take the root.
Extended TREBFunc0RZ::Parse(const QString& sCall, const TParams& Params) { return EvalRZ(*this, sCall, Params); }

TREB030::TREB030() { AddName(QStringLiteral("GAEB030")); }
Extended TREB030::Parse(const QString& sCall, const TParams& Params) { return EvalRZRoot(*this, sCall, Params); }

TREB099::TREB099() { AddName(QStringLiteral("GAEB099")); }

// ---- Means ---------------------------------------------------------------------------------------

TREB031::TREB031() { Declare(u"GAEB031", {}, 2, 2147483647u); }
QString TREB031::VariadicName(int32_t iIndex) { return QStringLiteral("a%1").arg(iIndex + 1); }
// The arithmetic mean: 2, 4 and 9 give 5. Every partial sum goes through Checked, and the declared
// minimum of two values keeps the divisor from being 0.
Extended TREB031::Compute(const std::vector<Extended>& v) {
  Extended sum = 0;
  for (Extended x : v) sum = Checked(sum + x);
  return sum / Extended(v.size());
}

TREB032::TREB032() { Declare(u"GAEB032", {}, 2, 2147483647u); }
QString TREB032::VariadicName(int32_t iIndex) { return QStringLiteral("a%1").arg(iIndex + 1); }
// The quadratic mean: 3 and 4 give the root of 25 / 2, about 3.54. Squares and partial sums are
// checked separately.
Extended TREB032::Compute(const std::vector<Extended>& v) {
  Extended sum = 0;
  for (Extended x : v) sum = Checked(sum + Checked(x * x));
  return std::sqrt(sum / Extended(v.size()));
}

// ---- Time spans ----------------------------------------------------------------------------------

namespace {

TParamDesc SpanParams(TParamDesc desc, int32_t iIndex, TParamKind kind) {
  // Only begin and end become dates or times; the verge keeps the kind it was declared with.
  if (iIndex < 2) desc.Kinds = {kind};
  return desc;
}

}  // namespace

// Verge is in days and may be left out. At 30 it never rounds up, since at most 29 days can
// remain; 7 for the weeks and 60 for the hours act the same way.
TREB070::TREB070() { Declare(u"GAEB070", {P(u"Begin"), P(u"End"), IntRange(u"Verge", 0, 30)}, 2, 3); }
TParamDesc TREB070::GetParams(const QString& sCall, int32_t iIndex) {
  return SpanParams(TREBFunc0::GetParams(sCall, iIndex), iIndex, pkDate);
}
Extended TREB070::Parse(const QString& sCall, const TParams& Params) {
  return TimeSpan(*this, sCall, Params, SpanKind::kMonths);
}

TREB071::TREB071() { Declare(u"GAEB071", {P(u"Begin"), P(u"End"), IntRange(u"Verge", 0, 7)}, 2, 3); }
TParamDesc TREB071::GetParams(const QString& sCall, int32_t iIndex) {
  return SpanParams(TREBFunc0::GetParams(sCall, iIndex), iIndex, pkDate);
}
// Weeks are blocks of seven days counted from Begin, whatever its weekday: 10 days with verge 3
// give 2.
Extended TREB071::Parse(const QString& sCall, const TParams& Params) {
  return TimeSpan(*this, sCall, Params, SpanKind::kWeeks);
}

TREB072::TREB072() { Declare(u"GAEB072", {P(u"Begin"), P(u"End")}); }
TParamDesc TREB072::GetParams(const QString& sCall, int32_t iIndex) {
  return SpanParams(TREBFunc0::GetParams(sCall, iIndex), iIndex, pkDate);
}
// The plain difference in days, without counting the first day extra: 01.03. to 31.03. gives 30.
// Unlike in the other spans, an unreadable date raises EParserParseError here.
Extended TREB072::Parse(const QString& sCall, const TParams& Params) {
  const Extended begin = ReadDateOrTime(sCall, Params, 0, false, false);
  const Extended end = ReadDateOrTime(sCall, Params, 1, false, false);
  return end - begin;
}

TREB073::TREB073() { Declare(u"GAEB073", {P(u"Begin"), P(u"End"), IntRange(u"Verge", 0, 60)}, 2, 3); }
TParamDesc TREB073::GetParams(const QString& sCall, int32_t iIndex) {
  return SpanParams(TREBFunc0::GetParams(sCall, iIndex), iIndex, pkTime);
}
// Verge is in minutes here, although the span itself is measured in seconds.
Extended TREB073::Parse(const QString& sCall, const TParams& Params) {
  return TimeSpan(*this, sCall, Params, SpanKind::kHours);
}
