// Readable test output for the nullable float record: "null" or the value.
#pragma once

#include <ostream>

#include "foundation/Utils.ZVBtypes.h"

inline void PrintTo(const TDouble& value, std::ostream* os) {
  if (value.IsNull()) {
    *os << "null";
  } else {
    *os << value.Value();
  }
}
