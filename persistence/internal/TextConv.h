// Text readings the persistence layer needs beyond the shared number and date texts.
#pragma once

#include <QString>

namespace persistence::internal {

// Boolean texts: "True"/"False" in any case, or a number (non-zero is true); raises
// EConvertError "'%s' ist kein gültiger Boolescher Wert" otherwise.
[[nodiscard]] bool StrToBool(const QString& text);

}  // namespace persistence::internal
