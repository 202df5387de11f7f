/*
 * Turns the parameter lists of REB formulas into lengths, areas and volumes-like sums.
 * CoordinateLength and StationProfile first cut the list into index ranges at the "-" parameters
 * and reject a bad structure, and only then evaluate the values; PolygonArea knows no separators
 * and reads its values straight away. Each number comes from the calling function's CheckFlScope,
 * and the running sums pass through Checked at every step. The message functions at the top share
 * one signature, so a caller can hand one of them to StationProfile as its parts_message.
 */
#include "formula/internal/REBShared.h"

#include <cmath>
#include <vector>

#include "formula/internal/Arith.h"
#include "formula/internal/Messages.h"
#include "formula/internal/Scanner.h"

namespace formula::internal {

// The whole text must be "-" after trimming, so " - " separates while "-5" remains a value.
bool IsSeparator(const TParam& param) { return TrimBlanks(TCustomMathParser::StripParam(param, true)) == u"-"; }

QString MsgTooFewStations(int count) {
  return QStringLiteral("Es sind zu wenig Stationen angegeben. Aktuell: %1 Minimum: 2").arg(count);
}
QString MsgTooFewStationsLengths(int count) {
  return QStringLiteral("Es sind zu wenig Stationen/Strecken angegeben. Aktuell: %1 Minimum: 2").arg(count);
}
QString MsgTooFewStationsAreas(int count) {
  return QStringLiteral("Es sind zu wenig Stationen/Flächen angegeben. Aktuell: %1 Minimum: 2").arg(count);
}
QString MsgTooFewStationsLengthsAreas(int count) {
  return QStringLiteral("Es sind zu wenig Stationen/Strecken/Flächen angegeben. Aktuell: %1 Minimum: 2").arg(count);
}

// Example: 0, 0, 3, 4, -, 1, 1, 1, 2 gives the ranges [0, 4) and [5, 9) with lengths 5 and 1, so
// the result is 6. The count must not exceed the size of params.
Extended CoordinateLength(TCustomFunction& func, const QString& sCall, const TParams& params, size_t count) {
  // The structure is checked before any value is evaluated.
  struct Line {
    size_t first;
    size_t end;
  };
  std::vector<Line> lines;
  size_t start = 0;
  // The extra pass with i == count closes the last polyline, which has no separator after it. A
  // trailing "-" therefore leaves an empty last polyline, which is rejected below.
  for (size_t i = 0; i <= count; ++i) {
    const bool separator = i < count && IsSeparator(params[i]);
    if (i < count && !separator) continue;
    const size_t values = i - start;
    // A polyline ends at its separator, or at its last parameter.
    const size_t end_param = separator ? i : (i > 0 ? i - 1 : 0);
    if (values < 4 || values % 2 != 0) {
      throw EParserParamError(MsgParamSequence(sCall, int(end_param) + 1), params[end_param].iStart);
    }
    lines.push_back(Line{start, i});
    start = i + 1;
  }
  Extended length = 0;
  for (const Line& line : lines) {
    Extended y0 = func.CheckFlScope(sCall, int32_t(line.first), params);
    Extended z0 = func.CheckFlScope(sCall, int32_t(line.first + 1), params);
    // Starts at the second point. Each line reads its own first point, so the gap between two
    // polylines is never measured.
    for (size_t k = line.first + 2; k + 1 < line.end; k += 2) {
      const Extended y1 = func.CheckFlScope(sCall, int32_t(k), params);
      const Extended z1 = func.CheckFlScope(sCall, int32_t(k + 1), params);
      const Extended dy = Checked(y1 - y0);
      const Extended dz = Checked(z1 - z0);
      length = Checked(length + std::sqrt(Checked(dy * dy + dz * dz)));
      y0 = y1;
      z0 = z1;
    }
  }
  return length;
}

// The sign follows the direction of travel, and the last point is not joined to the first. The Z,
// Y pairs 0,0, 2,0, 2,3, 0,3, 0,0 give the sum -12 and the result -6; in reverse order the result
// is 6.
Extended PolygonArea(TCustomFunction& func, const QString& sCall, const TParams& params, size_t count) {
  std::vector<Extended> v;
  v.reserve(count);
  for (size_t i = 0; i < count; ++i) v.push_back(func.CheckFlScope(sCall, int32_t(i), params));
  Extended sum = 0;
  // Written as k + 3 < count because count - 3 would wrap around for fewer than three unsigned
  // values. With fewer than two pairs the loop does not run and the area is 0.
  for (size_t k = 0; k + 3 < count; k += 2) {
    const Extended z0 = v[k];
    const Extended y0 = v[k + 1];
    const Extended z1 = v[k + 2];
    const Extended y1 = v[k + 3];
    sum = Checked(sum + Checked((z0 + z1) * (y0 - y1)));
  }
  return sum / 2;
}

// Adds up the mean of neighbouring part sums times the chainage difference. For 0, 4, -, 10, 2, 4
// the sums are 4 and 6, so the result is (4 + 6) / 2 * 10 = 50. Falling chainages count
// negatively.
Extended StationProfile(TCustomFunction& func, const QString& sCall, const TParams& params,
                        QString (*parts_message)(int)) {
  struct Station {
    size_t first;
    size_t end;  // one past the last part
  };
  std::vector<Station> stations;
  size_t start = 0;
  for (size_t i = 0; i <= params.size(); ++i) {
    if (i < params.size() && !IsSeparator(params[i])) continue;
    stations.push_back(Station{start, i});
    start = i + 1;
  }
  const int32_t first_column = params.empty() ? 0 : params[0].iStart;
  if (stations.size() < 2) throw EParserParamError(MsgTooFewStations(int(stations.size())), first_column);
  for (const Station& s : stations) {
    // An empty station has no parameter of its own, and after a trailing "-" its index lies past
    // the end of params, so the first column is reported instead.
    if (s.end == s.first) throw EParserParamError(parts_message(0), first_column);
    if (s.end - s.first < 2) throw EParserParamError(parts_message(1), params[s.first].iStart);
  }
  Extended result = 0;
  Extended previous_chainage = 0;
  Extended previous_sum = 0;
  for (size_t n = 0; n < stations.size(); ++n) {
    const Station& s = stations[n];
    const Extended chainage = func.CheckFlScope(sCall, int32_t(s.first), params);
    Extended sum = 0;
    for (size_t k = s.first + 1; k < s.end; ++k) sum = Checked(sum + func.CheckFlScope(sCall, int32_t(k), params));
    // The first station only supplies the starting chainage and sum; there is no section before
    // it.
    if (n > 0) {
      result = Checked(result + Checked((sum + previous_sum) / 2 * (chainage - previous_chainage)));
    }
    previous_chainage = chainage;
    previous_sum = sum;
  }
  return result;
}

}  // namespace formula::internal
