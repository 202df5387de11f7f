/*
 * Implements rounded 64-bit arithmetic, a result-code test and fixed code page numbers as free
 * functions that share no state.
 */
#include "foundation/Utils.OsFct.h"

#include <cstdlib>
#include <limits>

#include "foundation/internal/CodePageTables.h"

int32_t OsMulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  const int64_t product = int64_t{a} * b;
  const int64_t divisor = c;
  int64_t quotient = product / divisor;
  const int64_t remainder = product % divisor;
  // The division truncates toward zero, so a remainder of at least half the divisor moves the
  // quotient one step outward: 5 * 1 / 2 gives 2, then 3, and -5 gives -3.
  if (std::llabs(remainder) * 2 >= std::llabs(divisor)) quotient += ((product < 0) != (divisor < 0)) ? -1 : 1;
  if (quotient > std::numeric_limits<int32_t>::max() || quotient < std::numeric_limits<int32_t>::min()) return -1;
  return static_cast<int32_t>(quotient);
}

uint32_t OsSucceeded(int32_t hresult) { return hresult >= 0 ? 0xFFFFFFFFu : 0u; }

uint32_t OsGetOEMCP() { return 858; }

uint32_t OsGetACP() { return 1252; }

bool OsIsValidCodePage(uint32_t code_page) {
  return code_page <= 0xFFFF && foundation::internal::CodePageFromNumber(static_cast<int>(code_page)).has_value();
}

void FixThreadLocale() {}
