// Computations that several REB formulas share: lengths of coordinate lines, polygon areas and
// station profiles. Parameters whose text is "-" separate polylines or stations.
#pragma once

#include <QString>

#include "formula/MParse.h"

namespace formula::internal {

// True when the parameter's text (comments removed, trimmed) is the separator "-".
bool IsSeparator(const TParam& param);

// Sum of the straight distances between consecutive Y, Z points of every polyline in
// params[0, count). Each polyline needs an even number of at least four values.
Extended CoordinateLength(TCustomFunction& func, const QString& sCall, const TParams& params, size_t count);

// Half the sum of (Z_k + Z_k+1) * (Y_k - Y_k+1) over the Z, Y pairs in params[0, count).
Extended PolygonArea(TCustomFunction& func, const QString& sCall, const TParams& params, size_t count);

// Station profile: stations separated by "-", each a chainage followed by its part values.
// `parts_message` gives the text for a station without parts (0 for an empty station).
Extended StationProfile(TCustomFunction& func, const QString& sCall, const TParams& params,
                        QString (*parts_message)(int));

QString MsgTooFewStations(int count);
QString MsgTooFewStationsLengths(int count);
QString MsgTooFewStationsAreas(int count);
QString MsgTooFewStationsLengthsAreas(int count);

}  // namespace formula::internal
