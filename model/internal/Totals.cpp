#include "model/internal/Totals.h"

#include "foundation/Utils.MathFct.h"

namespace model::internal {

std::optional<Currency> TotalPrice(double quantity, Currency up, int up_places, int tp_places, bool percentage) {
  const Currency price = RoundCurrencyDecs(up_places, up);
  Extended factor = quantity;
  if (percentage) factor /= 100;
  return TryRoundCurrToDecs(tp_places, factor * price.ToExtended());
}

std::optional<Currency> LessPercent(Currency amount, double percent, int places) {
  return TryRoundCurrToDecs(places, amount.ToExtended() * (1 - static_cast<Extended>(percent) / 100));
}

}  // namespace model::internal
