// Text without its trailing white space (Unicode spaces, tabs, line breaks), for the plain-text
// results of the rich-text conversions.
#pragma once

#include <QString>

namespace text::internal {

[[nodiscard]] inline QString TrimmedRight(QString s) {
  qsizetype n = s.size();
  while (n > 0 && s.at(n - 1).isSpace()) --n;
  s.truncate(n);
  return s;
}

}  // namespace text::internal
