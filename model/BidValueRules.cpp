#include "model/BidValueRules.h"

bool DiscountMakesTotalNegative(TDiscountKind kind, Currency amount, Currency before) {
  if (kind == dkLumpSum) return amount < Currency();
  return kind == dkAbsolute && amount > Currency() && amount > before;
}
