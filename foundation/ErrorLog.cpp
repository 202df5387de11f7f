/*
 * Rethrows the exception being handled inside a local try, because its type and message can only
 * be read from a matching handler.
 */
#include "foundation/ErrorLog.h"

#include <exception>

#include <QtGlobal>

void LogDroppedException(const char* where) noexcept {
  try {
    const std::exception_ptr current = std::current_exception();
    if (!current) {
      qWarning("%s: no exception to log", where);
      return;
    }
    // An exception from these handlers reaches the outer catch-all; leaving a noexcept function
    // would terminate the program.
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      qWarning("%s: dropped: %s", where, e.what());
    } catch (...) {
      qWarning("%s: dropped an exception that is no std::exception", where);
    }
  } catch (...) {  // NOLINT(bugprone-empty-catch): the log itself failed; nothing is left to tell
  }
}
