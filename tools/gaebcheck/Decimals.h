// Exact decimal texts of amounts and quantities, in the file notation ("-1234.5": "." as decimal
// point, no grouping), independent of the locale. Amounts are Currency (ten-thousandths), so their
// text is exact; a quantity is a double and is written as the shortest text that reads back as the
// same double.
#pragma once

#include <optional>

#include <QString>
#include <QStringView>

#include "foundation/Currency.h"

namespace gaebcheck {

// At least two places, further places only where they are not zero: "45.25", "1234.567", "100.00".
[[nodiscard]] QString AmountText(Currency value);
// The shortest fixed-point text of the double ("12.5", "1234.5", "0.001"); empty for NaN and infinity.
[[nodiscard]] QString DecimalText(double value);

// Reads "-?digits(.digits)?": at most four places for an amount (more could not be kept exactly);
// nothing for any other text or a value outside the currency range.
[[nodiscard]] std::optional<Currency> ParseAmount(QStringView text);
// Reads the same notation with any number of places into the nearest double.
[[nodiscard]] std::optional<double> ParseDecimal(QStringView text);

}  // namespace gaebcheck
