// A text value kept in three fields: a short string field that holds what fits, an overflow flag and
// a memo with the rest. Used by the project values and the item values.
#pragma once

#include <QString>

#include "persistence/OP.Core.h"

namespace model::internal {

// The short field, followed by the memo when the overflow flag is set.
[[nodiscard]] QString JoinedValue(const TOPField& short_field, const TOPField& overflow, const TOPField& rest);
// Stores `value`: the short field keeps what its size allows (without trailing blanks and control
// characters); whatever it did not keep goes to the memo, so the value reads back exactly.
void SetSplitValue(TOPField short_field, TOPField overflow, TOPField rest, const QString& value);

}  // namespace model::internal
