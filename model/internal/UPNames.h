// The names of the unit-price components of an item's BQ, index = component number (0 for ukUP1).
#pragma once

#include <QStringList>

class TBQItem;

namespace model::internal {

// Empty when the item lies in no BQ or the BQ names no components.
[[nodiscard]] QStringList BQUPNames(TBQItem& item);

}  // namespace model::internal
